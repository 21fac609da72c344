/* Reading and applying formats: the complete format at a character, the format that
 * marked characters share, character, bullet and paragraph formats, spacing units and
 * the small per-character lookups that drawing uses. */
#include <cstring>

#include "fills/fills.h"
#include "text/text.h"
#include "text/textcommon.h"

namespace {

// Reads formats out of a paragraph and writes them back, with the group mask and record flags of a
// record saying which of its fields count. Reading starts from the paragraph's style and lays the
// character's own attributes over it. Character formats go to cells chosen by work marks or by one
// index, while paragraph and bullet formats go through DeriveStyle to a style for the whole
// paragraph. Spacing values pass through ConvertSpacingUnits first, and changes end with the
// bullet brought into step by SyncBullet.
constexpr uint32_t kParagraphGroups = 0xffffc000u;
constexpr uint32_t kFirstSet = TF_ALIGNMENT | TF_CHAR_SPACING | TF_BOUNDARY_SPACING | TF_WORD_SPACING |
                               TF_LINE_SPACING | TF_SPACING_UNIT;
// The paragraph groups left after the first set, so no bit is in both and each set can be marked
// alone.
constexpr uint32_t kSecondSet = kParagraphGroups & ~kFirstSet;

// The order must stay that of the `chosen` array in GetCharStyleWord, which uses the same index
// for both.
const uint32_t kStyleGroups[7] = {TF_STYLE_FACE,   TF_STYLE_UNDERLINE, TF_STYLE_OVERLINE, TF_STYLE_STRIKE,
                                  TF_STYLE_SCRIPT, TF_STYLE_CAPITALS,  TF_STYLE_BIT31};

/* Clears the paragraph fields of a record. */
void ClearParagraphFields(TextFormatRecord *r) {
    r->alignment = 0;
    r->charSpacing = r->boundarySpacing = r->wordSpacing = 0;
    r->lineSpacing = r->spaceBefore = r->spaceAfter = 0;
    r->maxCharSpacing = r->minWordSpacing = r->maxWordSpacing = 0;
    r->spacingUnit = 0;
    std::memset(r->decorations, 0, sizeof r->decorations);
    std::memset(&r->tabs, 0, sizeof r->tabs);
    std::memset(&r->bullet, 0, sizeof r->bullet);
    std::memset(r->indents, 0, sizeof r->indents);
    std::memset(&r->hyphenation, 0, sizeof r->hyphenation);
    std::memset(r->trailer, 0, sizeof r->trailer);
}

}  // namespace

// Changes only the marks, not the values; the mask bits and the decorations flag are kept in step.
void MarkSpacingGroups(TextFormatRecord *r, int on) {
    if (on) {
        r->groupMask |= kFirstSet;
        r->recordFlags |= TF_REC_DECORATIONS;
    } else {
        r->groupMask &= ~kFirstSet;
        r->recordFlags &= ~static_cast<uint32_t>(TF_REC_DECORATIONS);
    }
}

// With keepFirstSet the spacing groups stay as they were; otherwise both sets are switched
// together.
void MarkParagraphGroups(TextFormatRecord *r, int on, int keepFirstSet) {
    if (on) {
        r->groupMask |= kSecondSet;
        r->recordFlags |= TF_REC_TRAILER;
    } else {
        r->groupMask &= ~kSecondSet;
        r->recordFlags &= ~static_cast<uint32_t>(TF_REC_TRAILER);
    }
    if (!keepFirstSet) MarkSpacingGroups(r, on);
}

int DefinesFontGroups(const TextFormatRecord *r) { return (r->groupMask & TF_ANY_FONT) != 0; }

// Copies the style's record, then lets the cell's own format replace the character fields. All
// character groups are marked as present, because every field has a value by then, from the cell
// or from the style.
void TextParagraph::GetFormatAt(TextFormatRecord *out, int32_t index, int withParagraph) const {
    TextStyleAccess s(this, styleNumber);
    const TextFormatRecord *p = s.Get();
    *out = *p;
    out->groupMask = TF_FILL | TF_OUTLINE | TF_FACE | TF_STYLE_PARTS | TF_SIZE | TF_ANGLE | TF_HSHIFT | TF_VSHIFT;
    out->recordFlags = TF_REC_KERNING;
    out->kerning = 0;
    if (charCount > 0) {
        // An index outside the text is moved to the nearest character: in a text of 5, -1 reads
        // character 0 and 12 reads character 4. An empty paragraph gives the style alone.
        const int32_t i = index < 0 ? 0 : index >= charCount ? charCount - 1 : index;
        GetCellFormat(i, p, out);
    }
    if (withParagraph) {
        out->groupMask |= kParagraphGroups;
        out->recordFlags |= TF_REC_TRAILER | TF_REC_DECORATIONS;
    } else {
        ClearParagraphFields(out);
    }
}

// The first selected character supplies the full record, and every later one can only take groups
// away. Sizes 12, 12 and 14 lose TF_SIZE at the third. With nothing selected the record stays zero
// and defines no group.
void TextParagraph::GetCommonFormat(TextFormatRecord *out) {
    std::memset(out, 0, sizeof *out);
    int32_t selected = 0;
    for (int32_t i = 0; i < charCount; i++) {
        TextCell *c = Cell(i);
        if (c->cellFlags & CELL_WORK_MARK) {
            // The range mark is a working copy that the loop below uses up; the work marks of the
            // selection stay.
            c->cellFlags |= CELL_RANGE_MARK;
            selected++;
        } else {
            c->cellFlags &= ~CELL_RANGE_MARK;
        }
    }
    // A bullet selected along with text does not count, or its own look would remove groups the
    // text shares.
    if (selected > 1 && CellKind(Cell(0)) == CELL_KIND_BULLET) Cell(0)->cellFlags &= ~CELL_RANGE_MARK;
    const bool caretMode = frameRecord && (frameRecord->editMode & 7) == 1;
    bool first = true;
    for (int32_t i = 0; i < charCount; i++) {
        TextCell *c = Cell(i);
        if (!(c->cellFlags & CELL_RANGE_MARK)) continue;
        c->cellFlags &= ~CELL_RANGE_MARK;
        if (first) {
            GetFormatAt(out, i, 1);
            first = false;
        } else {
            TextFormatRecord t;
            GetFormatAt(&t, i, 0);
            uint32_t &g = out->groupMask;
            if ((g & TF_FACE) && t.font.face != out->font.face) g &= ~TF_FACE;
            if ((g & TF_SIZE) && t.font.size != out->font.size) g &= ~TF_SIZE;
            // Each style part is compared by its own bits, so a difference in underline does not
            // remove the face style.
            for (int k = 0; k < 7; k++)
                if ((g & kStyleGroups[k]) && ((t.font.styleWord ^ out->font.styleWord) & StyleWordBitsOfGroups(kStyleGroups[k])))
                    g &= ~kStyleGroups[k];
            if ((g & TF_HSHIFT) && t.horizontalShift != out->horizontalShift) g &= ~TF_HSHIFT;
            if ((g & TF_VSHIFT) && t.verticalShift != out->verticalShift) g &= ~TF_VSHIFT;
            if ((g & TF_ANGLE) && t.charAngle != out->charAngle) g &= ~TF_ANGLE;
            if ((g & TF_FILL) && !WFillHandle::IsSameAs(t.fill, out->fill)) g &= ~TF_FILL;
            if ((g & TF_OUTLINE) && !WOutlineHandle::IsSameAs(t.outline, out->outline)) g &= ~TF_OUTLINE;
            // Kerning is compared only in this edit mode, and only for a character whose left
            // neighbour is selected too.
            if (caretMode && (out->recordFlags & TF_REC_KERNING) && i > 0 &&
                (Cell(i - 1)->cellFlags & CELL_WORK_MARK) && t.kerning != out->kerning)
                out->recordFlags &= ~static_cast<uint32_t>(TF_REC_KERNING);
        }
        // Later characters with the same entry and kerning cannot differ.
        const uint32_t same = c->cellFlags & (CELL_ATTR_MASK | CELL_KERN_MASK);
        for (int32_t j = i + 1; j < charCount; j++) {
            TextCell *d = Cell(j);
            if ((d->cellFlags & CELL_RANGE_MARK) && (d->cellFlags & (CELL_ATTR_MASK | CELL_KERN_MASK)) == same)
                d->cellFlags &= ~CELL_RANGE_MARK;
        }
    }
}

// Applies the character groups and kerning of `record` to the cells with a work mark, or to the
// one at `index`. A record without such groups, or an index outside the text, counts as success
// and changes nothing.
int TextParagraph::ApplyCharFormat(const TextFormatRecord *record, int marked, int32_t index, int measure) {
    const bool kerning = (record->recordFlags & TF_REC_KERNING) != 0;
    if (!(record->groupMask & kTextCharGroups) && !kerning) return 1;
    if (!marked && (index < 0 || index >= charCount)) return 1;
    int ok = 1;
    bool recolour = false;
    if (marked) {
        int32_t selected = 0, firstSelected = -1;
        for (int32_t i = 0; i < charCount; i++) {
            TextCell *c = Cell(i);
            if (c->cellFlags & CELL_WORK_MARK) {
                c->cellFlags |= CELL_RANGE_MARK;
                if (!selected) firstSelected = i;
                selected++;
            } else {
                c->cellFlags &= ~CELL_RANGE_MARK;
            }
        }
        // With the bullet as the only selected cell, a fill is meant for it, and SyncBullet is
        // told so at the end.
        if (selected == 1 && firstSelected == 0 && CellKind(Cell(0)) == CELL_KIND_BULLET &&
            (record->groupMask & TF_FILL))
            recolour = true;
        else if (selected > 1 && CellKind(Cell(0)) == CELL_KIND_BULLET)
            Cell(0)->cellFlags &= ~CELL_RANGE_MARK;  // the bullet keeps its own format
        {
            TextStyleAccess s(this, styleNumber);
            ok &= ApplyFormatToMarked(record, s.Get());
        }
        if (kerning) {
            for (int32_t i = 0; i < charCount;) {
                if (!(Cell(i)->cellFlags & CELL_WORK_MARK)) {
                    i++;
                    continue;
                }
                // Kerning is set once for each unbroken run: marks on 2, 3, 4 and 7 give the
                // ranges 2 to 4 and 7 to 7, both ends included.
                int32_t j = i;
                while (j < charCount && (Cell(j)->cellFlags & CELL_WORK_MARK)) j++;
                ok &= SetCellKerning(this, i, j - 1, 1, 0, record->kerning, 0);
                i = j;
            }
        }
        // The marks are used up here, so a caller who wants to apply another format has to mark
        // the cells again.
        for (int32_t i = 0; i < charCount; i++) Cell(i)->cellFlags &= ~(CELL_WORK_MARK | CELL_RANGE_MARK);
        ok &= Tidy(0);
        if (measure) ok &= Measure(0, charCount - 1);
    } else {
        {
            TextStyleAccess s(this, styleNumber);
            ok &= ApplyFormatToCell(index, record, s.Get(), 0);
        }
        if (CellKind(Cell(index)) == CELL_KIND_BULLET && (record->groupMask & TF_FILL)) recolour = true;
        if (kerning) ok &= SetCellKerning(this, index, index, 1, 0, record->kerning, 0);
        if (measure) ok &= Measure(index - 1, index);
    }
    int fancyFill = 0;
    if (recolour && record->fill) {
        const FillRecord *f = WFillHandle::GetRecord(record->fill);
        // True for fill types other than 0 and 1; a fill without a record counts as plain.
        fancyFill = f && f->type != 0 && f->type != 1;
    }
    SyncBullet(1, recolour ? 1 : 0, fancyFill);
    return ok;
}

// A paragraph without a bullet in its first cell is left alone and reported as success.
int TextParagraph::ApplyBulletFormat(const TextFormatRecord *record, int setSecond, int32_t value) {
    if (charCount == 0 || CellKind(Cell(0)) != CELL_KIND_BULLET) return 1;
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    {
        TextStyleAccess s(this, styleNumber);
        // The bullet is a single group and replaces the old one as a whole, so it starts as a copy
        // of the style's; fields the record does not give keep their values.
        r.bullet = s.Get()->bullet;
    }
    r.groupMask = TF_BULLET;
    if (setSecond) r.bullet.value = value;
    if (record->groupMask & TF_SIZE) r.bullet.font.size = record->font.size;
    if (record->groupMask & TF_FILL) r.bullet.fill = record->fill;
    if (record->groupMask & TF_OUTLINE) r.bullet.outline = record->outline;
    if (record->groupMask & TF_VSHIFT) {
        int32_t v = record->verticalShift;
        // Without flag 0x10 the shift is a percentage of the bullet's size, which was set above
        // and may be the new one: 50 at size 240 gives 120. Flag 0x8 then adds it to the present
        // shift instead of replacing it.
        if (!(record->recordFlags & 0x10)) v = TextRound(v * 0.01 * r.bullet.font.size);
        if (record->recordFlags & 0x8) r.bullet.verticalShift += v;
        else r.bullet.verticalShift = v;
    }
    return DeriveStyle(&r) != -1;
}

// One unit serves all three distances. If a record changes the unit but does not give all three,
// the missing ones would be read in the wrong unit. The given values are therefore converted to
// the paragraph's present unit, and the unit change is dropped.
void TextParagraph::ConvertSpacingUnits(TextFormatRecord *record) const {
    const uint32_t three = TF_LINE_SPACING | TF_SPACE_BEFORE | TF_SPACE_AFTER;
    if (!(record->groupMask & TF_SPACING_UNIT) || (record->groupMask & three) == three) return;
    uint32_t unit;
    int32_t size;
    {
        TextStyleAccess s(this, styleNumber);
        unit = s.Get()->spacingUnit;
        size = EffSize(charCount - 1, s.Get());
    }
    const uint32_t given = record->spacingUnit;
    if (given == unit) return;
    // The ascent and descent read below are filled in by measuring.
    if (!(paraFlags & PARA_MEASURED)) const_cast<TextParagraph *>(this)->Measure(0, charCount - 1);
    const TextCharAttr *e = charCount > 0 ? CellEntry(charCount - 1) : &attrs[0];
    const int32_t heightDepth = e->mAscent + e->mDescent;
    uint32_t *values[3] = {&record->lineSpacing, &record->spaceBefore, &record->spaceAfter};
    const uint32_t bits[3] = {TF_LINE_SPACING, TF_SPACE_BEFORE, TF_SPACE_AFTER};
    for (int k = 0; k < 3; k++) {
        if (!(record->groupMask & bits[k])) continue;
        const double v = static_cast<int32_t>(*values[k]);
        // Relative to absolute: 1200000 millionths of a reference of 100 become 120, and the other
        // branch turns 120 back into 1200000. Between units 0 and 2 the number is kept, as both
        // hold millionths.
        if (unit == 1 && (given == 0 || given == 2)) {
            const int32_t d = given == 0 ? heightDepth : size;
            *values[k] = static_cast<uint32_t>(TextRound(v * 0.000001 * d));
        } else if ((unit == 0 || unit == 2) && given == 1) {
            const int32_t d = unit == 0 ? heightDepth : size;
            // A reference of 0 (nothing measured yet) leaves the value as given.
            if (d != 0) *values[k] = static_cast<uint32_t>(TextRound(v / d * 1000000.0));
        }
    }
    record->groupMask &= ~static_cast<uint32_t>(TF_SPACING_UNIT);
}

// The bullet comes first, since it can change the cells that are then measured. The results of
// measuring and tidying are not passed on; the return value is 1 in every case.
int TextParagraph::Refresh() {
    SyncBullet(0, 0, 0);
    Measure(0, charCount - 1);
    Tidy(1);
    return 1;
}

int TextParagraph::ApplyParagraphFormat(const TextFormatRecord *record) {
    // Works on a copy, because the unit conversion rewrites values and the caller's record is
    // const.
    TextFormatRecord copy = *record;
    // Angle and shifts are kept out of the derived style.
    copy.groupMask &= ~static_cast<uint32_t>(TF_ANGLE | TF_HSHIFT | TF_VSHIFT);
    ConvertSpacingUnits(&copy);
    int ok = DeriveStyle(&copy) != -1;
    // Kerning is held by the cells, not by the style, so it is set over the whole paragraph.
    if (record->recordFlags & TF_REC_KERNING) ok &= SetCellKerning(this, 0, charCount - 1, 1, 0, record->kerning, 0);
    ok &= Refresh();
    return ok;
}

// Applies only the paragraph groups and leaves character groups and kerning out. Unlike
// ApplyParagraphFormat it does not measure or tidy, so a caller that needs new metrics must see to
// that.
int TextParagraph::ApplyParagraphGroups(const TextFormatRecord *record) {
    if (!(record->groupMask & kParagraphGroups) && !(record->recordFlags & (TF_REC_TRAILER | TF_REC_DECORATIONS)))
        return 1;
    TextFormatRecord copy = *record;
    copy.groupMask &= kParagraphGroups;
    copy.recordFlags &= ~static_cast<uint32_t>(TF_REC_KERNING);
    ConvertSpacingUnits(&copy);
    if (DeriveStyle(&copy) == -1) return 0;
    SyncBullet(0, 0, 0);
    return 1;
}

int32_t TextParagraph::GetCharFace(int32_t index, const TextFormatRecord *format) const {
    if (index < 0 || index >= charCount) return format->font.face;
    // The character's own value counts only with its flag set; otherwise the field is not
    // meaningful and the format's value holds. The lookups below follow the same rule.
    const TextCharAttr *e = CellEntry(index);
    return (e->attrFlags & CA_FACE) ? e->face : format->font.face;
}

WOutlineHandle *TextParagraph::GetCharOutline(int32_t index, const TextFormatRecord *format) const {
    if (index < 0 || index >= charCount) return format->outline;
    const TextCharAttr *e = CellEntry(index);
    return (e->attrFlags & CA_OUTLINE) ? e->outline : format->outline;
}

int32_t TextParagraph::GetCharAngle(int32_t index, const TextFormatRecord *format, int withShaping) const {
    if (index < 0 || index >= charCount) return format->charAngle;
    const TextCharAttr *e = CellEntry(index);
    int32_t a = (e->attrFlags & CA_ANGLE) ? e->charAngle : format->charAngle;
    // The angle from shaping is added to the format's, and only when the paragraph has placements.
    if (withShaping && charPlacements) a += Placement(index)->angle;
    return a;
}

int32_t TextParagraph::GetCharVerticalShift(int32_t index, const TextFormatRecord *format, int withShaping) const {
    if (index < 0 || index >= charCount) return format->verticalShift;
    const TextCharAttr *e = CellEntry(index);
    int32_t v = (e->attrFlags & CA_VSHIFT) ? e->verticalShift : format->verticalShift;
    // Drawing wants the shift with the shaping offset; without the flag the result is the plain
    // format value.
    if (withShaping) v += ShapingOffset(index, 1);
    return v;
}

// Starts from the format's style word and takes over only the parts asked for, and only if the
// character has a style word of its own.
void TextParagraph::GetCharStyleWord(uint32_t *out, int32_t index, const TextFormatRecord *format, int face,
                                     int underline, int overline, int strike, int script, int capitals,
                                     int bit31) const {
    uint32_t w = format->font.styleWord;
    if (index >= 0 && index < charCount) {
        const TextCharAttr *e = CellEntry(index);
        if (e->attrFlags & CA_STYLE) {
            const int chosen[7] = {face, underline, overline, strike, script, capitals, bit31};
            for (int k = 0; k < 7; k++)
                if (chosen[k]) {
                    // Replaces just this part's bits: with bits 0x0F, w = 0x35 and a character
                    // word of 0x1A the result is 0x30 | 0x0A = 0x3A.
                    const uint32_t bits = StyleWordBitsOfGroups(kStyleGroups[k]);
                    w = (w & ~bits) | (e->styleWord & bits);
                }
        }
    }
    *out = w;
}
