/* Paragraph measuring and character formatting: advances with pair kerning inside
 * runs of one font, the metrics of attribute entries, formatting single cells, the
 * bullet cell, moving shared formatting into the style, and path placements. */
#include <cmath>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "fills/fills.h"
#include "text/text.h"
#include "text/txtstyle.h"
#include "base/base.h"

namespace {

/* The style-word bits of each style-word group, 0x8 .. 0x200. */
const struct {
    // The masks do not overlap and together cover all 32 bits of the style word.
    uint32_t group;
    uint32_t bits;
} kStyleFields[] = {
    {TF_STYLE_FACE, 0x3ffff},        {TF_STYLE_UNDERLINE, 0x1c0000}, {TF_STYLE_OVERLINE, 0xe00000},
    {TF_STYLE_STRIKE, 0x7000000},    {TF_STYLE_SCRIPT, 0x18000000},  {TF_STYLE_CAPITALS, 0x60000000},
    {TF_STYLE_BIT31, 0x80000000u},
};

// The flag doubles as the mark of ownership: a handle is deleted only while its flag is set, and
// the flag goes last.
void DropHandle(TextCharAttr *e, uint32_t flag) {
    if (flag == CA_FILL) {
        if (e->attrFlags & CA_FILL) delete e->fill;
        e->fill = nullptr;
    } else {
        if (e->attrFlags & CA_OUTLINE) delete e->outline;
        e->outline = nullptr;
    }
    e->attrFlags &= ~flag;
}

/* An entry's fill or outline when a format is applied: a copy of the format's when the format
   sets one (unless it is the style's and not forced), else a copy of the entry's own override. */
template <class Handle>
void ApplyHandle(bool set, const Handle *format, const Handle *style, const TextCharAttr *old, const Handle *own,
                 int force, uint32_t flag, Handle **out, uint32_t *attrFlags) {
    // A format that sets the group with a null handle still raises the flag, which makes "none" an
    // override of its own. When a copy cannot be made the flag stays clear, so the entry falls
    // back to the style.
    if (set) {
        if (force || !Handle::IsSameAs(format, style)) {
            *out = format ? Handle::ConstructCopy(nullptr, format) : nullptr;
            if (*out || !format) *attrFlags |= flag;
        }
    } else if ((old->attrFlags & flag) && own) {
        *out = Handle::ConstructCopy(nullptr, own);
        if (*out) *attrFlags |= flag;
    }
}

/* Drops every override of an entry that equals the style's value. */
void DropEqualOverrides(TextCharAttr *e, const TextFormatRecord *s) {
    // For plain values clearing the flag is enough, since readers then take the style's value.
    // Handles are owned by the entry and go through DropHandle.
    if ((e->attrFlags & CA_FACE) && e->face == s->font.face) e->attrFlags &= ~CA_FACE;
    if ((e->attrFlags & CA_SIZE) && e->size == s->font.size) e->attrFlags &= ~CA_SIZE;
    if ((e->attrFlags & CA_STYLE) && e->styleWord == s->font.styleWord) e->attrFlags &= ~CA_STYLE;
    if ((e->attrFlags & CA_ANGLE) && e->charAngle == s->charAngle) e->attrFlags &= ~CA_ANGLE;
    if ((e->attrFlags & CA_HSHIFT) && e->horizontalShift == s->horizontalShift) e->attrFlags &= ~CA_HSHIFT;
    if ((e->attrFlags & CA_VSHIFT) && e->verticalShift == s->verticalShift) e->attrFlags &= ~CA_VSHIFT;
    if ((e->attrFlags & CA_FILL) && WFillHandle::IsSameAs(e->fill, s->fill)) DropHandle(e, CA_FILL);
    if ((e->attrFlags & CA_OUTLINE) && WOutlineHandle::IsSameAs(e->outline, s->outline)) DropHandle(e, CA_OUTLINE);
}

/* Metrics of an entry from an open font, or estimated from the style's size. */
int MeasureAttrMetrics(FontHandle font, TextCharAttr *e, const TextFormatRecord *s) {
    if (font) {
        // The 'M' supplies the ascent and descent, the other three only widths. Without a leader
        // character in the tabs a space is measured in its place.
        uint16_t codes[4] = {'M', '-', ' ', static_cast<uint16_t>(s->tabs.leaderChar ? s->tabs.leaderChar : ' ')};
        CharBox boxes[4];
        std::memset(boxes, 0, sizeof boxes);
        if (FMGetCharBoxes(font, codes, 4, boxes)) {
            e->mAscent = boxes[0].ascent;
            e->mDescent = boxes[0].descent;
            e->hyphenWidth = boxes[1].width;
            e->spaceWidth = boxes[2].width;
            e->leaderCharWidth = boxes[3].width;
            return 1;
        }
    }
    // Reached without a font or when the boxes cannot be read. A style size of 100 gives ascent
    // 70, descent 30 and widths of 50; the 0 returned tells the caller that these are estimates.
    e->mAscent = s->font.size * 7 / 10;
    e->mDescent = s->font.size * 3 / 10;
    e->hyphenWidth = e->spaceWidth = e->leaderCharWidth = s->font.size / 2;
    return 0;
}

}  // namespace

// Joins the masks of the requested groups: TF_STYLE_FACE with TF_STYLE_UNDERLINE gives 0x1fffff.
// Groups that are not style-word groups add nothing.
uint32_t StyleWordBitsOfGroups(uint32_t groups) {
    uint32_t bits = 0;
    for (const auto &f : kStyleFields)
        if (groups & f.group) bits |= f.bits;
    return bits;
}

/* ---- Style access ---- */

TextStyleAccess::TextStyleAccess(const TextParagraph *paragraph, int32_t number)
    : paragraph_(paragraph), number_(number), client_(false) {
    // The record stays zeroed when the style is not found, so readers see zeros instead of stale
    // data.
    std::memset(&format_, 0, sizeof format_);
    const TextFormatRecord *f = paragraph->GetStyleFormat(number);
    client_ = paragraph->ClientStyles() != 0;
    // This copies the record but not the fill and outline it points to, so those handles still
    // belong to the style.
    if (f) format_ = *f;
}

// Releases the number stored at construction, which stays right even if the paragraph's
// styleNumber has changed since.
TextStyleAccess::~TextStyleAccess() { paragraph_->ReleaseStyleFormat(number_); }

// Styles come from the client when it keeps them, otherwise from the environment's table. A client
// lookup has to be paired with ReleaseStyleFormat, which is why callers go through
// TextStyleAccess. The result is null without an environment or a table.
const TextFormatRecord *TextParagraph::GetStyleFormat(int32_t number) const {
    TextEnvironment *env = Environment();
    if (!env) return nullptr;
    if (ClientStyles()) {
        int32_t data[4] = {static_cast<int32_t>(env->descriptor.clientData), number,
                           frameRecord && (frameRecord->frameFlags & FRAME_FREE_TEXT) ? -1 : 0, 0};
        TextAskClient(env, TEXT_ASK_RESOLVE_STYLE, data);
        return reinterpret_cast<const TextFormatRecord *>(static_cast<intptr_t>(data[3]));
    }
    return env->styleTable ? FindTextStyle(env->styleTable, number) : nullptr;
}

void TextParagraph::ReleaseStyleFormat(int32_t number) const {
    TextEnvironment *env = Environment();
    // Table styles are not counted by a lookup, so there is nothing to give back for them.
    if (!env || !ClientStyles()) return;
    int32_t data[2] = {static_cast<int32_t>(env->descriptor.clientData), number};
    TextAskClient(env, TEXT_ASK_RELEASE_STYLE, data);
}

// Moves the paragraph to a style that is its current one plus the groups set in the record. On
// failure it returns -1 and styleNumber keeps its old value.
int32_t TextParagraph::DeriveStyle(const TextFormatRecord *record) {
    TextEnvironment *env = Environment();
    if (!env) return -1;
    if (ClientStyles()) {
        // The last slot starts as the current number and is read back as the answer, with -1
        // standing for a refusal.
        int32_t data[4] = {static_cast<int32_t>(env->descriptor.clientData), styleNumber,
                           static_cast<int32_t>(reinterpret_cast<intptr_t>(record)), styleNumber};
        TextAskClient(env, TEXT_ASK_APPLY_STYLE, data);
        if (data[3] == -1) return -1;
        styleNumber = data[3];
        return styleNumber;
    }
    if (!env->styleTable) return -1;
    const int32_t n = DeriveStyleInTable(env->styleTable, styleNumber, record);
    if (n < 0) return -1;
    // The old style is released only after the new one has been derived from it and stored; the
    // local copy lets ReleaseStyle work without touching styleNumber.
    int32_t old = styleNumber;
    styleNumber = n;
    ReleaseStyle(env->styleTable, &old);
    return n;
}

int TextParagraph::JapaneseMode() const {
    const TextEnvironment *env = Environment();
    return env && (env->envFlags & TEXT_ENV_JAPANESE);
}

const TextFormatRecord *TextParagraph::ActiveOverride() const {
    // The pointer counts only while the frame's flag is set; callers get null otherwise.
    if (!frameRecord || !(frameRecord->frameFlags & FRAME_ACTIVE_OVERRIDE)) return nullptr;
    return frameRecord->activeOverride;
}

/* ---- Effective values ---- */

int32_t TextParagraph::EffFace(int32_t i, const TextFormatRecord *s) const {
    // An index outside the text falls back to entry 0, which also serves an empty paragraph. The
    // entry's value wins when its flag is set, else the style's; EffStyleWord and EffSize follow
    // the same rule.
    const TextCharAttr *e = (i >= 0 && i < charCount) ? CellEntry(i) : &attrs[0];
    return (e->attrFlags & CA_FACE) ? e->face : s->font.face;
}

uint32_t TextParagraph::EffStyleWord(int32_t i, const TextFormatRecord *s) const {
    const TextCharAttr *e = (i >= 0 && i < charCount) ? CellEntry(i) : &attrs[0];
    return (e->attrFlags & CA_STYLE) ? e->styleWord : s->font.styleWord;
}

int32_t TextParagraph::EffSize(int32_t i, const TextFormatRecord *s) const {
    const TextCharAttr *e = (i >= 0 && i < charCount) ? CellEntry(i) : &attrs[0];
    return (e->attrFlags & CA_SIZE) ? e->size : s->font.size;
}

// Lays the frame's active override over values already resolved from entry and style. With
// keepFace only the size can change, which keeps bullets and symbol faces on their own glyphs.
void TextParagraph::ApplyOverrideFont(int32_t *face, uint32_t *styleWord, int32_t *size, int keepFace) const {
    const TextFormatRecord *ov = ActiveOverride();
    if (!ov) return;
    const int32_t oldFace = *face;
    const uint32_t oldStyle = *styleWord;
    if (!keepFace) {
        if (ov->groupMask & TF_FACE) *face = ov->font.face;
        const uint32_t bits = StyleWordBitsOfGroups(ov->groupMask);
        *styleWord = (*styleWord & ~bits) | (ov->font.styleWord & bits);
    }
    if (ov->groupMask & TF_SIZE) *size = ov->font.size;
    // The style word is matched to the face again only if one of the two changed, so an override
    // of size alone leaves it as it was.
    if (*face != oldFace || *styleWord != oldStyle) FMMatchFaceStyle(*face, styleWord);
}

/* ---- Measuring ---- */

int TextParagraph::Measure(int32_t first, int32_t last) {
    TextStyleAccess s(this, styleNumber);
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    // A last of -1 passes through the clamp above and means the end of the text to MeasureCells.
    // PARA_MEASURED then records whether the measuring succeeded in full.
    const int r = MeasureCells(s.Get(), first, last);
    if (r) paraFlags |= PARA_MEASURED;
    else paraFlags &= ~PARA_MEASURED;
    return r;
}

// Measures one entry on its own, without looking at cells. Unless keep is set, overrides equal to
// the style go first, which leaves the resolved font the same. If no font can be opened the entry
// still gets estimated metrics and the result is 0.
int TextParagraph::MeasureAttr(TextCharAttr *entry, const TextFormatRecord *style, int keep) {
    if (!keep) DropEqualOverrides(entry, style);
    int32_t face = (entry->attrFlags & CA_FACE) ? entry->face : style->font.face;
    uint32_t sw = (entry->attrFlags & CA_STYLE) ? entry->styleWord : style->font.styleWord;
    int32_t size = (entry->attrFlags & CA_SIZE) ? entry->size : style->font.size;
    FaceInfo info;
    std::memset(&info, 0, sizeof info);
    // A symbol face is exempt from the override's face and style, since its codes would show other
    // glyphs in a text face.
    const int symbol = FMGetFaceInfo(face, &info) && (info.infoFlags & INFO_SYMBOL);
    ApplyOverrideFont(&face, &sw, &size, symbol);
    const FontHandle font = FMCreateFont(nullptr, face, sw, size, nullptr, 0, 1);
    const int r = MeasureAttrMetrics(font, entry, style);
    if (font) FMReleaseFont(font);
    return r;
}

// Walks the cells with one font open for as long as neighbours share it, storing an advance per
// cell and metrics per entry. A negative last means the end of the text. Returns 0 when a font
// cannot be opened or a width cannot be read.
int TextParagraph::MeasureCells(const TextFormatRecord *style, int32_t first, int32_t last) {
    // An empty paragraph has no advances, but entry 0 still needs metrics for the height of its
    // line.
    if (charCount == 0) {
        MeasureAttr(&attrs[0], style);
        MergeEqualAttrs();
        return 1;
    }
    if (first < 0) first = 0;
    if (last < 0 || last > charCount - 1) last = charCount - 1;
    // Within this method CA_IN_RANGE means "already measured in this pass", so an entry used by
    // many cells is measured once. Old marks must be cleared first or the entry would be skipped.
    for (int32_t i = 0; i < attrCount; i++) attrs[i].attrFlags &= ~CA_IN_RANGE;
    int result = 1;
    FontHandle font = 0;
    // The font values of a cell with the override applied.
    auto fontOf = [&](int32_t i, int32_t *face, uint32_t *sw, int32_t *size) {
        *face = EffFace(i, style);
        *sw = EffStyleWord(i, style);
        *size = EffSize(i, style);
        ApplyOverrideFont(face, sw, size, CellKind(Cell(i)) == CELL_KIND_BULLET);
    };
    for (int32_t e = first; e <= last; e++) {
        TextCell *c = Cell(e);
        int32_t face, size;
        uint32_t sw;
        if (!font) {
            fontOf(e, &face, &sw, &size);
            font = FMCreateFont(nullptr, face, sw, size, nullptr, 0, 1);
            if (!font) return 0;
        }
        TextCharAttr *entry = CellEntry(e);
        if (!(entry->attrFlags & CA_IN_RANGE)) {
            MeasureAttrMetrics(font, entry, style);
            entry->attrFlags |= CA_IN_RANGE;
        }
        // Two cells share a font when they are of one kind and have the same entry, or entries
        // whose resolved fonts agree. Text that differs just in fill is therefore still kerned
        // across the change. The look ahead may pass last, so the final advance takes the
        // following cell into account.
        bool shares = false;
        if (e + 1 < charCount) {
            const TextCell *n = Cell(e + 1);
            if (CellKind(n) == CellKind(c)) {
                if (CellAttr(n) == CellAttr(c)) {
                    shares = true;
                } else {
                    int32_t f1, s1, f2, s2;
                    uint32_t w1, w2;
                    fontOf(e, &f1, &w1, &s1);
                    fontOf(e + 1, &f2, &w2, &s2);
                    shares = f1 == f2 && s1 == s2 && w1 == w2;
                }
            }
        }
        const int kind = CellKind(c);
        // Cells of kinds 3 and 4 keep the advance they already have.
        if (kind != 3 && kind != 4) {
            if (c->code < 32) {
                // Control codes take no room, except the tab (9), whose advance is left as it is.
                if (c->code != 9) c->advance = 0;
            } else {
                int32_t w = 0;
                // Inside a run the advance comes from the pair with the next character, so
                // changing a character also makes the advance of the cell before it out of date.
                // At the end of a run the plain width is used. A failed lookup is noted and the
                // loop goes on.
                const int ok = shares ? FMGetKernPair(font, c->code, Cell(e + 1)->code, &w)
                                      : FMGetCharWidths(font, &c->code, 1, &w);
                if (!ok) result = 0;
                c->advance = w;
            }
        }
        // The run ends here; clearing the font makes the next cell open its own.
        if (!shares) {
            FMReleaseFont(font);
            font = 0;
        }
        if ((e - first) % 51 == 50) WaitCursorStep();
    }
    // Still open when the last cell of the range shares its font with the cell after it.
    if (font) FMReleaseFont(font);
    MergeEqualAttrs();
    return result;
}

// Replaces the 'M' metrics of the bullet's entry with the box of the bullet's own glyph, so it has
// to run after MeasureCells, which would overwrite them. Without a bullet there is nothing to do
// and it returns 1.
int TextParagraph::MeasureBulletMetrics(const TextFormatRecord *style) {
    if (charCount == 0 || CellKind(Cell(0)) != CELL_KIND_BULLET) return 1;
    int32_t face = EffFace(0, style), size = EffSize(0, style);
    uint32_t sw = EffStyleWord(0, style);
    ApplyOverrideFont(&face, &sw, &size, 1);
    const FontHandle font = FMCreateFont(nullptr, face, sw, size, nullptr, 0, 1);
    if (!font) return 0;
    CharBox box;
    std::memset(&box, 0, sizeof box);
    uint16_t code = Cell(0)->code;
    if (FMGetCharBoxes(font, &code, 1, &box)) {
        TextCharAttr *e = CellEntry(0);
        e->mAscent = box.ascent;
        e->mDescent = box.descent;
    }
    FMReleaseFont(font);
    return 1;
}

// NormaliseStyle comes first because it can change styleNumber; the style opened after it is then
// the one the cells are measured with.
int TextParagraph::Tidy(int cut) {
    NormaliseStyle();
    TextStyleAccess s(this, styleNumber);
    MergeEqualAttrs();
    CompactAttrs(cut);
    return MeasureCells(s.Get(), 0, -1);
}

// Finds the overrides that all the text shares. The bullet's entry is left out, as its format is
// its own. The fill and outline in the result are borrowed from the entry, not copied.
void TextParagraph::CollectCommonAttrs(TextFormatRecord *common) const {
    std::memset(common, 0, sizeof *common);
    // Entry 0 stands for the plain style; once cells use it, no override can be common to the
    // whole text.
    if (attrs[0].useCount > 1) return;
    const int32_t bulletEntry = (charCount > 0 && CellKind(Cell(0)) == CELL_KIND_BULLET) ? CellAttr(Cell(0)) : -1;
    uint32_t have = 0;
    const TextCharAttr *first = nullptr;
    for (int32_t i = 1; i < attrCount; i++) {
        const TextCharAttr *e = &attrs[i];
        if (e->useCount <= 0 || i == bulletEntry) continue;
        const uint32_t f = e->attrFlags & (CA_FACE | CA_SIZE | CA_FILL | CA_OUTLINE | CA_STYLE);
        if (!first) {
            first = e;
            have = f;
            continue;
        }
        // An override survives only if every entry in use sets it to the same value. With entries
        // of face 7, size 240 and face 7, size 300, the mask starts as face and size and ends as
        // face alone.
        have &= f;
        if ((have & CA_FACE) && e->face != first->face) have &= ~CA_FACE;
        if ((have & CA_SIZE) && e->size != first->size) have &= ~CA_SIZE;
        if ((have & CA_STYLE) && e->styleWord != first->styleWord) have &= ~CA_STYLE;
        if ((have & CA_FILL) && !WFillHandle::IsSameAs(e->fill, first->fill)) have &= ~CA_FILL;
        if ((have & CA_OUTLINE) && !WOutlineHandle::IsSameAs(e->outline, first->outline)) have &= ~CA_OUTLINE;
    }
    if (!first) return;
    if (have & CA_FACE) common->groupMask |= TF_FACE, common->font.face = first->face;
    if (have & CA_SIZE) common->groupMask |= TF_SIZE, common->font.size = first->size;
    if (have & CA_STYLE) common->groupMask |= TF_STYLE_PARTS, common->font.styleWord = first->styleWord;
    if (have & CA_FILL) common->groupMask |= TF_FILL, common->fill = first->fill;
    if (have & CA_OUTLINE) common->groupMask |= TF_OUTLINE, common->outline = first->outline;
}

// An entry left without overrides says the same as the plain style, so its cells move to entry 0.
// The bullet's entry is passed over because its overrides are to stay even when they equal the
// style.
void TextParagraph::DropAttrsEqualToStyle(const TextFormatRecord *style) {
    const int32_t bulletEntry = (charCount > 0 && CellKind(Cell(0)) == CELL_KIND_BULLET) ? CellAttr(Cell(0)) : -1;
    for (int32_t i = 1; i < attrCount; i++) {
        TextCharAttr *e = &attrs[i];
        if (e->useCount <= 0 || i == bulletEntry) continue;
        DropEqualOverrides(e, style);
        if (!(e->attrFlags & CA_OVERRIDES)) RemapCellAttrs(0, charCount, i, 0, 0, 0, 0, 0);
    }
}

// Moves formatting shared by all the text into the style. If the style has face 3 and all text
// overrides it with 7, the derived style has face 7, the overrides vanish and the cells return to
// entry 0.
int TextParagraph::NormaliseStyle() {
    TextFormatRecord common;
    CollectCommonAttrs(&common);
    const int32_t before = styleNumber;
    // Has to run before any override is dropped, because the common record points at handles that
    // the entries still own.
    if (common.groupMask) DeriveStyle(&common);
    {
        TextStyleAccess s(this, styleNumber);
        DropAttrsEqualToStyle(s.Get());
        // Measuring again is needed only if the paragraph really moved to another style.
        if (styleNumber != before) MeasureCells(s.Get(), 0, -1);
    }
    return 1;
}

// Never edits the cell's entry, which other cells may use. It changes a copy, has InternAttr find
// or add a matching entry, and points the cell at it. Groups absent from the format keep the
// cell's current values.
int TextParagraph::ApplyFormatToCell(int32_t i, const TextFormatRecord *f, const TextFormatRecord *s, int force) {
    if (i < 0 || i >= charCount) return 0;
    const TextCharAttr *old = CellEntry(i);
    TextCharAttr e = *old;
    e.attrFlags &= CA_OVERRIDES;
    e.useCount = 0;
    // The copied pointers still belong to the old entry. They are cleared here and ApplyHandle
    // fills them with copies of their own.
    e.fill = nullptr;
    e.outline = nullptr;
    e.attrFlags &= ~(CA_FILL | CA_OUTLINE);
    const uint32_t g = f->groupMask;
    // A value becomes an override only where it differs from the style, or when forced.
    auto setFlag = [&](uint32_t flag, bool differs) {
        if (differs || force) e.attrFlags |= flag;
        else e.attrFlags &= ~flag;
    };
    if (g & TF_FACE) {
        e.face = f->font.face;
        setFlag(CA_FACE, e.face != s->font.face);
    }
    const uint32_t partBits = StyleWordBitsOfGroups(g);
    // Starts from the resolved style word and replaces just the bits of the requested groups, so
    // bold text that is given an underline stays bold.
    e.styleWord = (EffStyleWord(i, s) & ~partBits) | (f->font.styleWord & partBits);
    setFlag(CA_STYLE, e.styleWord != s->font.styleWord);
    if (g & TF_SIZE) {
        e.size = f->font.size;
        setFlag(CA_SIZE, e.size != s->font.size);
    }
    if (g & TF_ANGLE) {
        const int32_t cur = (old->attrFlags & CA_ANGLE) ? old->charAngle : s->charAngle;
        // Record flag 0x8 makes the angle relative: it is added to the current one instead of
        // replacing it.
        e.charAngle = f->charAngle + ((f->recordFlags & 0x8) ? cur : 0);
        setFlag(CA_ANGLE, e.charAngle != s->charAngle);
    }
    // Read after the size group has been applied, so that shifts are converted with the new size.
    const int32_t size = (e.attrFlags & CA_SIZE) ? e.size : s->font.size;
    auto shift = [&](int32_t value, int32_t cur) {
        // Flag 0x10 says the shift is in text units, while entries hold percent of the size: 60 at
        // size 240 becomes 25. With flag 0x8 as well, a current shift of 5 makes it 30. Size 0
        // gives 0 and avoids the division.
        if (f->recordFlags & 0x10) value = size ? TextRound(static_cast<double>(value) / size * 100.0) : 0;
        if (f->recordFlags & 0x8) value += cur;
        return value;
    };
    if (g & TF_HSHIFT) {
        e.horizontalShift = shift(f->horizontalShift, (old->attrFlags & CA_HSHIFT) ? old->horizontalShift : s->horizontalShift);
        setFlag(CA_HSHIFT, e.horizontalShift != s->horizontalShift);
    }
    if (g & TF_VSHIFT) {
        e.verticalShift = shift(f->verticalShift, (old->attrFlags & CA_VSHIFT) ? old->verticalShift : s->verticalShift);
        setFlag(CA_VSHIFT, e.verticalShift != s->verticalShift);
    }
    ApplyHandle((g & TF_FILL) != 0, f->fill, s->fill, old, old->fill, force, CA_FILL, &e.fill, &e.attrFlags);
    ApplyHandle((g & TF_OUTLINE) != 0, f->outline, s->outline, old, old->outline, force, CA_OUTLINE, &e.outline,
                &e.attrFlags);
    // A style the face does not have falls back to the style's or the face's first.
    uint32_t faceStyles = 0;
    const int32_t face = (e.attrFlags & CA_FACE) ? e.face : s->font.face;
    if (FMGetFaceStyles(face, &faceStyles) && (faceStyles & FM_STYLE_BITS) &&
        !(e.styleWord & faceStyles & FM_STYLE_BITS)) {
        uint32_t bits = s->font.styleWord & faceStyles & FM_STYLE_BITS;
        // Isolates the lowest bit that the face offers: for 0b1100 it picks 0b0100. The test above
        // guarantees that there is at least one.
        if (!bits) bits = faceStyles & FM_STYLE_BITS & (0u - (faceStyles & FM_STYLE_BITS));
        e.styleWord = (e.styleWord & ~static_cast<uint32_t>(FM_STYLE_BITS)) | bits;
        setFlag(CA_STYLE, e.styleWord != s->font.styleWord);
    }
    // Forced overrides (the bullet's) stay even where the style has the same value.
    const int32_t slot = InternAttr(&e, s, force);
    // Without a slot the cell keeps its old entry.
    if (slot < 0) return 0;
    SetCellAttr(i, slot);
    paraFlags &= ~PARA_MEASURED;
    if (force) MeasureBulletMetrics(s);
    return 1;
}

// Formats the cells that carry CELL_RANGE_MARK and takes the mark off as it goes. A failure stops
// the loop and leaves the later marks in place, but the text is measured either way.
int TextParagraph::ApplyFormatToMarked(const TextFormatRecord *f, const TextFormatRecord *s) {
    int result = 1;
    for (int32_t i = 0; i < charCount; i++) {
        TextCell *c = Cell(i);
        c->cellFlags &= ~CELL_RUN_MARK;
        if (!(c->cellFlags & CELL_RANGE_MARK)) continue;
        const int32_t old = CellAttr(c);
        if (!ApplyFormatToCell(i, f, s, 0)) {
            result = 0;
            break;
        }
        c->cellFlags &= ~CELL_RANGE_MARK;
        const int32_t now = CellAttr(c);
        // If the cell changed entry, the same move from old to now is handed on for the cells
        // behind it.
        if (now != old) RemapCellAttrs(i + 1, charCount, old, now, 1, 0, 0, 0);
    }
    MeasureCells(s, 0, -1);
    return result;
}

// Fills only the groups requested in f->groupMask and leaves the rest of the record alone. Values
// are the resolved ones with the cell's placement added. Returns 0 for a bad index or when nothing
// was requested.
int TextParagraph::GetCellFormat(int32_t i, const TextFormatRecord *s, TextFormatRecord *f) const {
    if (i < 0 || i >= charCount) return 0;
    const TextCharAttr *e = CellEntry(i);
    const TextCharPlacement *pl = charPlacements ? Placement(i) : nullptr;
    const uint32_t g = f->groupMask;
    int filled = 0;
    if (g & TF_FACE) f->font.face = EffFace(i, s), filled = 1;
    if (g & TF_SIZE) f->font.size = EffSize(i, s), filled = 1;
    const uint32_t bits = StyleWordBitsOfGroups(g);
    if (bits) f->font.styleWord = (f->font.styleWord & ~bits) | (EffStyleWord(i, s) & bits), filled = 1;
    if (g & TF_ANGLE)
        f->charAngle = ((e->attrFlags & CA_ANGLE) ? e->charAngle : s->charAngle) + (pl ? pl->angle : 0), filled = 1;
    if (g & TF_HSHIFT)
        f->horizontalShift = ((e->attrFlags & CA_HSHIFT) ? e->horizontalShift : s->horizontalShift) +
                             (pl ? pl->horizontalShift : 0),
        filled = 1;
    if (g & TF_VSHIFT)
        f->verticalShift =
            ((e->attrFlags & CA_VSHIFT) ? e->verticalShift : s->verticalShift) + (pl ? pl->verticalShift : 0),
        filled = 1;
    // These are the entry's or the style's own handles, not copies, so the caller must not delete
    // them.
    if (g & TF_FILL) f->fill = (e->attrFlags & CA_FILL) ? e->fill : s->fill, filled = 1;
    if (g & TF_OUTLINE) f->outline = (e->attrFlags & CA_OUTLINE) ? e->outline : s->outline, filled = 1;
    // Cells store kerning in steps of five: a stored 3 is reported as 15.
    if (f->recordFlags & TF_REC_KERNING) f->kerning = 5 * CellKerning(Cell(i)), filled = 1;
    return filled;
}

void SetStyleWordMaskBits(TextFormatRecord *format, int on) {
    if (on) format->groupMask |= TF_STYLE_PARTS;
    else format->groupMask &= ~static_cast<uint32_t>(TF_STYLE_PARTS);
}

// Brings the bullet cell in line with the style: removes it, inserts it or formats it again.
// Returns -1 when it was removed, 1 when it is new, and 0 for an updated bullet, for no bullet at
// all or for a failed insertion.
int TextParagraph::SyncBullet(int keepFormat, int bulletFlag, int32_t bulletValue) {
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    bool isNew = false;
    {
        TextStyleAccess access(this, styleNumber);
        const TextFormatRecord *st = access.Get();
        const bool has = charCount > 0 && CellKind(Cell(0)) == CELL_KIND_BULLET;
        if (!st->bullet.present) {
            if (has) {
                DeleteCell(0);
                paraFlags &= ~PARA_MEASURED;
                return -1;
            }
            return 0;
        }
        TextBulletRecord b = st->bullet;
        // A code up to 32 has no visible glyph, so the default bullet is used. SetDefaultBullet
        // fills the whole record, hence the style's own present, value, fill and outline are saved
        // and put back.
        if (b.code <= 32) {
            const int32_t present = b.present, value = b.value;
            WFillHandle *fill = b.fill;
            WOutlineHandle *outline = b.outline;
            SetDefaultBullet(&b);
            b.present = present;
            b.value = value;
            b.fill = fill;
            b.outline = outline;
        }
        if (!has) {
            if (!InsertCell(0, b.code, CELL_KIND_BULLET)) return 0;
            isNew = true;
        }
        Cell(0)->code = b.code;
        r.font = b.font;
        r.verticalShift = b.verticalShift;
        r.charAngle = b.charAngle;
        r.horizontalShift = 0;
        r.groupMask = TF_FACE | TF_STYLE_PARTS | TF_SIZE | TF_ANGLE | TF_HSHIFT | TF_VSHIFT;
        // The bullet's shift is given in text units; this flag has ApplyFormatToCell turn it into
        // percent of the bullet's size.
        r.recordFlags = 0x10;
        // A new bullet needs colours; an existing one gets them again only if neither argument
        // asks to keep them. The bullet's own handle comes first, then the override of the first
        // text cell, then the style's.
        if (isNew || (!keepFormat && !bulletFlag)) {
            r.groupMask |= TF_FILL | TF_OUTLINE;
            const TextCharAttr *next = charCount > 1 ? CellEntry(1) : nullptr;
            r.fill = b.fill ? b.fill : (next && (next->attrFlags & CA_FILL)) ? next->fill : st->fill;
            r.outline = b.outline ? b.outline : (next && (next->attrFlags & CA_OUTLINE)) ? next->outline : st->outline;
        }
        // Forced, so the bullet keeps its own overrides even where they equal the style.
        ApplyFormatToCell(0, &r, st, 1);
        MeasureCells(st, 0, 0);
        if (!isNew) {
            // For an existing bullet the record is read back from the cell, so that it carries the
            // format really in effect. TF_VSHIFT is left out on purpose: reading it would replace
            // the text units in r with the percent stored in the entry.
            r.groupMask = (TF_FILL | TF_OUTLINE | TF_ANY_FONT | TF_ANGLE | TF_HSHIFT);
            r.recordFlags = TF_REC_KERNING;
            GetCellFormat(0, st, &r);
            // The shift stays in text units.
            r.groupMask |= TF_VSHIFT;
            r.recordFlags |= 0x10;
        }
    }
    ApplyBulletFormat(&r, bulletFlag, bulletValue);
    // Opened anew because the paragraph may have another style by now. The metrics come last,
    // after everything that affects the bullet's font.
    TextStyleAccess after(this, styleNumber);
    MeasureBulletMetrics(after.Get());
    return isNew ? 1 : 0;
}

int TextParagraph::FindAttrMetrics(int32_t face, uint32_t styleWord, int32_t size, int32_t *ascent,
                                   int32_t *descent) const {
    TextStyleAccess s(this, styleNumber);
    // Only the face style and the script bits (0x18000000) have to match; underline, strike and
    // the like are ignored. The first matching entry in use wins, and without one the outputs are
    // left untouched.
    const uint32_t mask = FM_STYLE_BITS | 0x18000000u;
    for (int32_t i = 0; i < attrCount; i++) {
        const TextCharAttr *e = &attrs[i];
        if (e->useCount <= 0) continue;
        const int32_t f = (e->attrFlags & CA_FACE) ? e->face : s.Get()->font.face;
        const int32_t z = (e->attrFlags & CA_SIZE) ? e->size : s.Get()->font.size;
        const uint32_t w = (e->attrFlags & CA_STYLE) ? e->styleWord : s.Get()->font.styleWord;
        if (f == face && z == size && (w & mask) == (styleWord & mask)) {
            if (ascent) *ascent = e->mAscent;
            if (descent) *descent = e->mDescent;
            return 1;
        }
    }
    return 0;
}

// Marks the entries used by a range of cells and returns the largest ascent and descent among
// them. It shares CA_IN_RANGE with MeasureCells, so the marks last only until the next of these
// passes.
void TextParagraph::MarkRangeAttrs(int32_t first, int32_t last, int32_t *ascent, int32_t *descent) {
    for (int32_t i = 0; i < attrCount; i++) attrs[i].attrFlags &= ~CA_IN_RANGE;
    if (first < 0) first = 0;
    if (last > charCount - 1) last = charCount - 1;
    // An empty range, as in an empty paragraph, takes its height from entry 0.
    if (first > last) attrs[0].attrFlags |= CA_IN_RANGE;
    for (int32_t i = first; i <= last; i++) CellEntry(i)->attrFlags |= CA_IN_RANGE;
    int32_t a = 0, d = 0;
    bool any = false;
    for (int32_t i = 0; i < attrCount; i++) {
        if (!(attrs[i].attrFlags & CA_IN_RANGE)) continue;
        // The first entry is taken whatever its value, so negative metrics are not hidden by the
        // starting 0.
        if (!any || attrs[i].mAscent > a) a = attrs[i].mAscent;
        if (!any || attrs[i].mDescent > d) d = attrs[i].mDescent;
        any = true;
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
}

// Ends the use of per-character placements. With keep they are folded into the cells' entries: a
// shift of 10 with a placement of 15 becomes an override of 25. Otherwise they are discarded. The
// array is gone afterwards even if a cell could not be formatted.
int TextParagraph::FoldPlacements(int keep, const TextFormatRecord *style) {
    if (!charPlacements) return 1;
    int result = 1;
    if (keep) {
        // Effective values with the placements, read before the array goes.
        for (int32_t i = 0; i < charCount; i++) {
            TextFormatRecord r;
            std::memset(&r, 0, sizeof r);
            r.groupMask = TF_ANGLE | TF_HSHIFT | TF_VSHIFT;
            // The record flags are zero, so the sums read here are applied as absolute percent
            // values, neither converted nor added again.
            GetCellFormat(i, style, &r);
            TextGapArray *saved = charPlacements;
            charPlacements = nullptr;  // the record already carries the placement
            if (!ApplyFormatToCell(i, &r, style, 0)) result = 0;
            // Put back because GetCellFormat needs it for the next cell and the cleanup below
            // frees it.
            charPlacements = saved;
        }
    }
    std::free(charPlacements->data);
    delete charPlacements;
    charPlacements = nullptr;
    paraFlags &= ~PARA_MEASURED;
    return result;
}

int TextParagraph::GetPlacements(int32_t first, int32_t count, const TextFormatRecord *style,
                                 TextCharPlacement *out) const {
    // Without placements nothing is written to out. Otherwise all count records are filled, with
    // zeros for positions outside the text.
    if (!charPlacements) return 0;
    for (int32_t k = 0; k < count; k++) {
        const int32_t c = first + k;
        const bool inside = c >= 0 && c < charCount;
        const int32_t size = inside ? EffSize(c, style) : style->font.size;
        TextCharPlacement p;
        std::memset(&p, 0, sizeof p);
        if (inside) p = *Placement(c);
        out[k] = p;
        // Placements are stored in percent of the size and returned in text units: 25 at size 240
        // gives 60. Adding 0.5 before the floor rounds halves upwards, for negative shifts too.
        out[k].horizontalShift = static_cast<int32_t>(std::floor(size * p.horizontalShift * 0.01 + 0.5));
        out[k].verticalShift = static_cast<int32_t>(std::floor(size * p.verticalShift * 0.01 + 0.5));
    }
    return 1;
}

int TextParagraph::SetPlacements(int32_t first, int32_t count, const TextFormatRecord *style,
                                 const TextCharPlacement *in) {
    // The reverse of GetPlacements, but it does not create the array. Positions outside the text
    // are skipped, while in[k] still counts from the start of the request. Whole percents lose
    // small shifts: 4 at size 1000 is 0.4 percent and is stored as 0.
    if (!charPlacements) return 0;
    for (int32_t k = 0; k < count; k++) {
        const int32_t c = first + k;
        if (c < 0 || c >= charCount) continue;
        const int32_t size = EffSize(c, style);
        TextCharPlacement p = in[k];
        // A character of size 0 has no shift to express in percent.
        p.horizontalShift = size ? static_cast<int32_t>(std::floor(in[k].horizontalShift * 100.0 / size + 0.5)) : 0;
        p.verticalShift = size ? static_cast<int32_t>(std::floor(in[k].verticalShift * 100.0 / size + 0.5)) : 0;
        *Placement(c) = p;
    }
    return 1;
}

int TextParagraph::SetVerticalFaces(int vertical) {
    int any = 0;
    for (int32_t i = 0; i < attrCount; i++) {
        TextCharAttr *e = &attrs[i];
        // Text that takes its face from the style is not changed here. The result says that some
        // entry has a face of its own, even if the face turned out the same.
        if (e->useCount > 0 && (e->attrFlags & CA_FACE)) {
            e->face = FMGetVerticalFace(e->face, vertical);
            any = 1;
        }
    }
    if (any) paraFlags &= ~PARA_MEASURED;
    return any;
}

/* ---- Font hooks of loading and saving ---- */

int TextParagraph::RemapFonts(void *context, TextFontRemapProc font, TextFillRemapProc fill,
                              TextOutlineRemapProc outline, TextStyleNumberProc styleNumberProc) {
    // Runs first so that the style opened below is looked up by the new number.
    if (styleNumberProc && !styleNumberProc(&styleNumber, context)) return 0;
    if (!font && !fill && !outline) return 1;
    TextStyleAccess access(this, styleNumber);
    const TextFormatRecord *s = access.Get();
    for (int32_t i = 0; i < attrCount; i++) {
        TextCharAttr *e = &attrs[i];
        if (e->useCount <= 0) continue;
        // A hook that returns 0 ends the pass at once; entries already handled keep their new
        // values.
        if (fill && (e->attrFlags & CA_FILL) && !fill(&e->fill, context)) return 0;
        if (outline && (e->attrFlags & CA_OUTLINE) && !outline(&e->outline, context)) return 0;
        if (!font) continue;
        const bool face = (e->attrFlags & CA_FACE) != 0, style = (e->attrFlags & CA_STYLE) != 0;
        if (face && style) {
            if (!font(&e->face, &e->styleWord, context)) return 0;
        } else if (face || style) {
            // Hooks map face and style word together, so an entry that overrides one of them is
            // completed from the style, and the style's own pair is mapped for comparison.
            int32_t f = face ? e->face : s->font.face;
            uint32_t w = style ? e->styleWord : s->font.styleWord;
            int32_t sf = s->font.face;
            uint32_t sw = s->font.styleWord;
            if (!font(&f, &w, context) || !font(&sf, &sw, context)) return 0;
            if (face) {
                e->face = f;
                // The other half becomes an override only if its result differs from the style's.
                // If (5,1) maps to (9,2) and the style's (3,1) to (4,1), the entry gets face 9 and
                // also style word 2.
                if (w != sw) e->attrFlags |= CA_STYLE, e->styleWord = w;
            } else {
                e->styleWord = w;
                if (f != sf) e->attrFlags |= CA_FACE, e->face = f;
            }
        }
    }
    paraFlags &= ~PARA_MEASURED;
    return 1;
}

int TextParagraph::EnumFonts(void *user, TextFontEnumProc proc, TextStyleFontsProc styleProc, void *context) {
    int ok = 1;
    TextStyleAccess access(this, styleNumber);
    const TextFormatRecord *s = access.Get();
    // Reports the style once, by number if styleProc is given, else by its font. The != 0 matters:
    // a callback returning 2 would otherwise clear ok, as 1 & 2 is 0.
    if (styleProc) ok &= styleProc(styleNumber, context, user) != 0;
    else if (proc) ok &= proc(s->font.face, s->font.styleWord, context, user) != 0;
    if (!proc) return ok;
    for (int32_t i = 0; i < attrCount; i++) {
        const TextCharAttr *e = &attrs[i];
        if (e->useCount <= 0) continue;
        // An entry that overrides neither face nor style word has the style's font and is not
        // reported again. A failing callback turns the result to 0 but does not stop the loop.
        if (e->attrFlags & CA_FACE)
            ok &= proc(e->face, (e->attrFlags & CA_STYLE) ? e->styleWord : s->font.styleWord, context, user) != 0;
        else if (e->attrFlags & CA_STYLE)
            ok &= proc(s->font.face, e->styleWord, context, user) != 0;
    }
    return ok;
}
