/* Paragraph-level editing steps: splitting at a typed paragraph break, joining across a
 * deleted paragraph end, deleting stretches, typing and appending single codes, switching
 * to vertical faces, and the deep copies of a text object's arrays. */
#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "text/text.h"

namespace {

/* Only deletion uses this mark, and only between marking and removing: kinds are 0..7,
 * so the top bit of the kind field is free for it meanwhile. */
constexpr uint32_t CELL_DELETE_MARK = 0x8;

// The range test comes before Cell, so a caller may pass an index that is negative or past the end
// and gets false. The mask keeps only the three kind bits, so the deletion mark does not disturb
// the test.
bool IsBullet(const TextParagraph *p, int32_t i) {
    return i >= 0 && i < p->charCount && (p->Cell(i)->cellFlags & 0x7) == CELL_KIND_BULLET;
}

}  // namespace

// An index inside the text copies the whole paragraph and trims both copies: with 10 cells and
// index 4 this one keeps 0..3 and the result holds 4..9. Other indexes give a new paragraph
// without cells. The caller owns the result; nullptr means that no second paragraph was made.
TextParagraph *TextParagraph::SplitAt(int32_t index) {
    const int32_t n = charCount;
    if (index >= 0 && index < n && n > 0) {
        TextParagraph *tail = new (std::nothrow) TextParagraph(*this, 1);
        if (!tail) return nullptr;
        // The copy is checked before this paragraph is cut, so a failed or short copy leaves the
        // text whole.
        if (!tail->Valid() || tail->charCount != n) {
            delete tail;
            return nullptr;
        }
        DeleteRange(index, n + 1);
        Tidy(0);
        AssistLastWord(charCount);
        tail->DeleteRange(0, index);
        tail->Tidy(0);
        SyncBullet(1, 0, 0);
        tail->SyncBullet(1, 0, 0);
        return tail;
    }
    AssistLastWord(n);
    TextParagraph *fresh = new (std::nothrow) TextParagraph(layoutContext, paraFrameRecord, nullptr, styleNumber);
    if (!fresh) return nullptr;
    if (!fresh->Valid()) {
        delete fresh;
        return nullptr;
    }
    // An empty paragraph, or one holding just its bullet, has no typed character whose format
    // could be carried on.
    if (n == 0 || (n == 1 && IsBullet(this, 0))) return fresh;
    // A paragraph begun at the end of another goes on in the format last typed.
    TextFormatRecord format;
    GetFormatAt(&format, n - 1, 1);
    // With all group bits set, the record offers every group of the last character's format to
    // DeriveStyle, not just those GetFormatAt may have flagged.
    format.groupMask = 0xffffffffu;
    format.recordFlags |= 0x7;
    fresh->DeriveStyle(&format);
    fresh->SyncBullet(1, 0, 0);
    return fresh;
}

// The cells of `next` are added behind this paragraph's own. `next` is not deleted here, so it
// stays with the caller. A null `next` gives 0.
int TextParagraph::Join(TextParagraph *next) {
    if (!next) return 0;
    if (charCount == 0) return Assign(*next) && (storeValid & 1);
    const int32_t oldEnd = charCount;
    const bool bullet = next->charCount > 0 && IsBullet(next, 0);
    int ok = AppendCellsFrom(*next);
    // The first appended cell stands at the old end, so with 5 cells before the join the bullet of
    // `next` is now cell 5. It is removed because a bullet belongs only at the start.
    if (ok && bullet) DeleteCell(oldEnd);
    Tidy(1);
    if (!Measure(0, charCount - 1)) ok = 0;
    return ok;
}

// Deletes the half-open range from..to after clamping it to the text, so SplitAt may pass n + 1 as
// the end. The result is 1 in every case, also for an empty range.
int TextParagraph::DeleteRange(int32_t from, int32_t to) {
    const bool measured = (paraFlags & PARA_MEASURED) != 0;
    // Old marks are cleared first, since DeleteMarked removes each cell that carries the bit,
    // inside the range or not.
    for (int32_t i = 0; i < charCount; i++) Cell(i)->cellFlags &= ~CELL_DELETE_MARK;
    const int32_t first = from < 0 ? 0 : from;
    const int32_t end = to > charCount ? charCount : to;
    for (int32_t i = first; i < end; i++) Cell(i)->cellFlags |= CELL_DELETE_MARK;
    DeleteMarked(0);
    // A paragraph that was measured on entry needs new measures only around the cut; otherwise the
    // whole text is measured.
    if (measured) Measure(from - 1 < 0 ? 0 : from - 1, from);
    else Measure(0, charCount - 1);
    return 1;
}

int TextParagraph::DeleteMarked(int measure) {
    int32_t i = 0;
    while (i < charCount) {
        // The index stays put after a deletion because the following cell moves into the gap. With
        // cells 2 and 3 marked, old cell 3 is at 2 when it is tested; stepping on would miss it.
        if (Cell(i)->cellFlags & CELL_DELETE_MARK) DeleteCell(i);
        else i++;
    }
    if (measure) Measure(0, charCount - 1);
    return 1;
}

// Gives -1 when the character cannot be inserted, formatted or measured, and in the last two cases
// takes the new cell out again. Otherwise the result is one more than what ApplyTypingAssist
// returns.
int TextParagraph::InsertTypedChar(int32_t index, uint16_t code, int kind, const TextFormatRecord *attributes,
                                   int measureNow) {
    if (kind == CELL_KIND_BULLET) {
        // A bullet is accepted only as the first cell of an empty paragraph.
        if (index != 0 || charCount != 0) return -1;
    } else if (index == 0 && IsBullet(this, 0)) {
        // Typing in front of a bullet goes behind it, so the bullet stays cell 0.
        index = 1;
    }
    const bool measured = (paraFlags & PARA_MEASURED) != 0;
    if (!InsertCell(index, code, kind)) return -1;
    bool applied = false;
    if (attributes) {
        if (!ApplyCharFormat(attributes, 0, index, 0)) {
            DeleteCell(index);
            return -1;
        }
        applied = true;
    } else if (JapaneseMode() && frameRecord && (frameRecord->japaneseFlags & 0x10)) {
        TextFormatRecord face;
        std::memset(&face, 0, sizeof face);
        face.groupMask = TF_FACE;
        const uint16_t c = code ? code : 32;
        // Codes from 128 up take face 1, digits face 2 and other codes face 0; the code for '7' is
        // 55 and so takes face 2.
        face.font.face = c >= 128 ? frameRecord->japaneseFaces[1]
                         : (c >= '0' && c <= '9') ? frameRecord->japaneseFaces[2]
                                                  : frameRecord->japaneseFaces[0];
        if (!ApplyCharFormat(&face, 0, index, 0)) {
            DeleteCell(index);
            return -1;
        }
        applied = true;
    }
    // Measuring just the new cell and the one before it is enough only if the rest was measured
    // and no format was applied. In the other cases the flag is dropped and measuring is left for
    // later.
    if (!measured || !measureNow || applied) {
        paraFlags &= ~PARA_MEASURED;
    } else if (!Measure(index - 1, index)) {
        DeleteCell(index);
        return -1;
    }
    return ApplyTypingAssist(this, index, 0) + 1;
}

int TextParagraph::AppendCode(uint16_t code, int baseAttributes, const TextFormatRecord *format, int bullet,
                              int option) {
    (void)option;
    // Dropped control codes count as success, so a caller feeding a stream goes on. Tab and return
    // pass, but a return cannot be the first cell.
    if (code < 32 && code != 9 && code != 13) return 1;
    if (code == 13 && charCount == 0) return 1;
    int32_t entry = 0;
    if (!baseAttributes && format) {
        TextCharAttr a;
        MakeCharAttrFromFormat(&a, format, 1);
        TextStyleAccess s(this, styleNumber);
        entry = InternAttr(&a, s.Get());
        if (entry < 0) return 0;
    }
    // The entry is held while the cell is made, so a fresh one is not freed in between.
    RetainAttr(entry);
    const int32_t at = charCount;
    if (!InsertCell(at, code, bullet ? static_cast<int>(CELL_KIND_BULLET) : 0)) {
        ReleaseAttr(entry);
        return 0;
    }
    SetCellAttr(at, entry);
    ReleaseAttr(entry);
    return 1;
}

// Runs the typing assistance when the index is on a word's last character or on the blank right
// after a word. In "ab " both index 1 and index 2 qualify; an index inside a word does nothing.
void TextParagraph::AssistLastWord(int32_t index) {
    if (charCount == 0) return;
    if (index > charCount - 1) index = charCount - 1;
    if (index < 0) index = 0;
    int32_t end;
    GetWordBounds(index, nullptr, &end);
    if (end == index && Cell(index)->code > 32) {
        ApplyTypingAssist(this, index, 1);
    } else if (index > 0 && Cell(index)->code <= 32 && Cell(index - 1)->code > 32) {
        ApplyTypingAssist(this, index, 1);
    }
}

int TextParagraph::SetVerticalWriting(int vertical) {
    const int anyFace = SetVerticalFaces(vertical);
    bool changed = false;
    TextFormatRecord format;
    std::memset(&format, 0, sizeof format);
    {
        TextStyleAccess s(this, styleNumber);
        format.font = s.Get()->font;
    }
    format.groupMask = TF_ANY_FONT;
    const int32_t twin = FMGetVerticalFace(format.font.face, vertical);
    if (twin != format.font.face) {
        format.font.face = twin;
        if (DeriveStyle(&format) == -1) return 0;
        changed = true;
    }
    if (changed || anyFace) Measure(0, charCount - 1);
    return 1;
}

// The two arrays must be different ones, because the old lines are deleted before the source is
// read. On failure the lines copied so far stay in the destination.
int CopyLineArray(TextPtrArray<TextLineRecord> *destination, const TextPtrArray<TextLineRecord> &source) {
    for (int32_t i = 0; i < destination->count; i++) delete destination->items[i];
    destination->count = 0;
    for (int32_t i = 0; i < source.count; i++) {
        TextLineRecord *line = new (std::nothrow) TextLineRecord(*source.items[i]);
        if (!line || !destination->Append(line)) {
            delete line;
            return 0;
        }
    }
    return 1;
}

int CopyParagraphArray(TextPtrArray<TextParagraph> *destination, const TextPtrArray<TextParagraph> &source,
                       int copyPlacements) {
    for (int32_t i = 0; i < destination->count; i++) delete destination->items[i];
    destination->count = 0;
    int ok = 1;
    for (int32_t i = 0; i < source.count; i++) {
        TextParagraph *p = new (std::nothrow) TextParagraph(*source.items[i], copyPlacements);
        if (!p) return 0;
        // An invalid copy is still appended, so that indexes match the source, but the result
        // becomes 0. Only a failed allocation or append ends the loop early.
        if (!p->Valid()) ok = 0;
        if (!destination->Append(p)) {
            delete p;
            return 0;
        }
    }
    return ok;
}
