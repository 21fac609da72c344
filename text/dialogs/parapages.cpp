// The spacing and indents pages of the paragraph format sheet.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "text/dialogs/charsheet.h"
#include "text/dialogs/fontlist.h"
#include "base/base.h"
#include "ui/framework/framework.h"
#include "text/dialogs/parasheet.h"
#include "resources/resource.h"
#include "text/dialogs/dlgshared.h"

IMPLEMENT_DYNAMIC(CPageSpacing, WPropertyPage)
IMPLEMENT_DYNAMIC(CPageIndents, WPropertyPage)
IMPLEMENT_DYNAMIC(CPageEffects, WPropertyPage)

namespace {

/* Control ids of the spacing page (template IDD_PARA_SPACING). */
enum : int {
    SP_ALIGN_FIRST = 189, SP_ALIGN_LAST = 194,
    SP_CHAR = 176, SP_WORD = 179, SP_BOUNDARY = 208, SP_LINE = 182, SP_MODE = 183, SP_BEFORE = 185, SP_AFTER = 187,
    SP_LIMIT1 = 216, SP_LIMIT2 = 213, SP_LIMIT3 = 210,
    SP_HYPHENATE = 206, SP_CAPITALS = 204, SP_HYPH3 = 173, SP_HYPH4 = 200, SP_HYPH5 = 202,
    SP_ZONE = 195, SP_ZONE_UNITS = 196, SP_LABEL_BEFORE = 175, SP_LABEL_AFTER = 174,
};

/* Control ids of the indents page (template IDD_PARA_INDENTS). */
enum : int { IN_THIRD = 221, IN_UNITS = 222, IN_FOURTH = 224, IN_SECOND = 227, IN_LABEL1 = 225, IN_LABEL2 = 220 };

struct PercentBox {
    int id;
    size_t offset;  // of the 32-bit field in the record
    int bit;
    double min;
};
const PercentBox kPercentBoxes[] = {
    {SP_CHAR, offsetof(TextFormatRecord, charSpacing), 15, -100},
    {SP_WORD, offsetof(TextFormatRecord, wordSpacing), 17, 0},
    {SP_BOUNDARY, offsetof(TextFormatRecord, boundarySpacing), 16, 0},
    {SP_LIMIT1, offsetof(TextFormatRecord, maxCharSpacing), 22, -100},
    {SP_LIMIT2, offsetof(TextFormatRecord, minWordSpacing), 23, 0},
    {SP_LIMIT3, offsetof(TextFormatRecord, maxWordSpacing), 24, 0},
};
const PercentBox kModeBoxes[] = {
    {SP_LINE, offsetof(TextFormatRecord, lineSpacing), 18, 0},
    {SP_BEFORE, offsetof(TextFormatRecord, spaceBefore), 19, 0},
    {SP_AFTER, offsetof(TextFormatRecord, spaceAfter), 20, 0},
};

int32_t &Field(TextFormatRecord &r, size_t offset) {
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&r) + offset);
}

void NoValue(HWND page, int id) {
    if (WNumbox *b = NumboxFromItem(page, id)) b->SetHasValue(FALSE);
}

void EnableRange(HWND page, int first, int last, bool on) {
    for (int id = first; id <= last; ++id) ::EnableWindow(::GetDlgItem(page, id), on);
}

void EnableIds(HWND page, std::initializer_list<int> ids, bool on) {
    for (int id : ids) ::EnableWindow(::GetDlgItem(page, id), on);
}

/* The two labels that name a page's length unit. */
void ShowUnitName(HWND page, UnitKind unit, int label1, int label2) {
    const char *name = UnitGetName(unit, UNIT_NAME_FIRST);
    ::SetDlgItemTextA(page, label1, name);
    ::SetDlgItemTextA(page, label2, name);
}

/* The unit chosen in a page's unit combo, kept in *shown; the labels name it and the
   boxes, blank ones too, show their values in it. UNIT_NONE (nothing changed) when none
   is chosen. */
UnitKind TakeChosenUnit(HWND page, int combo, uint8_t *shown, int label1, int label2,
                        std::initializer_list<int> boxes) {
    const UnitKind unit = UnitGetSelectedKind(page, combo, kTextDlgLengthUnits, UNIT_CTL_COMBO);
    if (unit == UNIT_NONE) return unit;
    *shown = static_cast<uint8_t>(unit);
    ShowUnitName(page, unit, label1, label2);
    for (int id : boxes)
        if (WNumbox *box = NumboxFromItem(page, id)) {
            box->SelectUnit(unit);
            if (!box->m_bHasValue) box->SetHasValue(TRUE);
        }
    return unit;
}

/* Alignment code of radio buttons 189..194. */
const uint32_t kAlignmentOfButton[6] = {1, 2, 3, 5, 4, 0};

}  // namespace

/* ---- Spacing page ---- */

CPageSpacing::CPageSpacing(CPSheetPara *sheet) : ParaSheetPage(IDD_PARA_SPACING, sheet) {}

int CPageSpacing::ButtonForAlignment(uint32_t code) {
    switch (code) {
    case 1: return 189;
    case 2: return 190;
    case 3: return 191;
    case 4: return 193;
    case 5: return 192;
    default: return 194;
    }
}

void CPageSpacing::SelectAlignment(int button) {
    for (int id = SP_ALIGN_FIRST; id <= SP_ALIGN_LAST; ++id) ::CheckDlgButton(m_page, id, BST_UNCHECKED);
    if (button) ::CheckDlgButton(m_page, button, BST_CHECKED);
    EnableRange(m_page, 210, 218, button == 192 || button == 193);
}

void CPageSpacing::EnableHyphenation(int on) {
    const bool enable = on && !m_block->noParagraph;
    EnableRange(m_page, 195, 198, enable);
    EnableIds(m_page, {173, 199, 200, 201, 202, 204}, enable);
    for (int id : {208, 209, 207}) ::ShowWindow(::GetDlgItem(m_page, id), SW_HIDE);
    if (m_block->noParagraph) EnableIds(m_page, {186, 185, 188, 187, 205, 206}, false);
}

void CPageSpacing::DisableUndefined() {
    TextDlgDisableUnset(m_page, m_block->entry.groupMask,
                        {{TextDlgBit(15), {176, 177, 178}},
                         {TextDlgBit(17), {179, 180, 181}},
                         {TextDlgBit(18), {182, 183, 184}},
                         {TextDlgBit(19), {185, 175, 186}},
                         {TextDlgBit(20), {187, 174, 188}},
                         {TextDlgBit(16), {208, 209, 207}},
                         {TextDlgBit(24), {210, 212, 211}},
                         {TextDlgBit(23), {213, 215, 214}},
                         {TextDlgBit(22), {216, 218, 217}},
                         {TextDlgBit(14), {189, 190, 191, 192, 193, 194}}});
}

void CPageSpacing::SetModeBoxes(int mode, const double values[3]) {
    for (int i = 0; i < 3; ++i) {
        const int id = kModeBoxes[i].id;
        if (mode == 1) {
            NumboxSetup(m_page, id, 0, kTextDlgMaxLength, values[i], kTextDlgPointUnit, UNIT_POINT, 0.0, kTextDlgPoint, -1);
            NumboxSetDecimals(m_page, id, 3);
        } else {
            NumboxSetup(m_page, id, 0, 2000, values[i], nullptr, UNIT_PLAIN_21, 0.0, 1, UNIT_PLAIN_21);
            NumboxSetDecimals(m_page, id, 4);
        }
    }
}

BOOL CPageSpacing::OnInitDialog() {
    ParaSheetPage::OnInitDialog();
    m_initialising = 1;
    ParaSheetBlock &b = *m_block;
    const TextFormatRecord &e = b.entry;
    m_hotZoneUnit = UNIT_INCH;
    m_openUnitMode = b.work.spacingUnit;
    static const int kBoxes[] = {176, 179, 182, 185, 187, 208, 200, 202, 210, 213, 216, 173};
    for (int id : kBoxes)
        if (!NumboxInitialize(m_page, id, 0x30, 0, 0, 0, nullptr)) return FALSE;
    if (!NumboxInitialize(m_page, SP_ZONE, 0x30, 0, 0, SP_ZONE_UNITS, nullptr)) return FALSE;
    TextFormatRecord entry = e;
    for (const PercentBox &p : kPercentBoxes) {
        NumboxSetup(m_page, p.id, p.min, 2000, Field(entry, p.offset) / 10000.0, nullptr, UNIT_PLAIN_21, 0.0, 1,
                    UNIT_PLAIN_21);
        NumboxSetDecimals(m_page, p.id, 4);
        if (!(e.groupMask & TextDlgBit(p.bit))) NoValue(m_page, p.id);
    }
    NumboxSetup(m_page, SP_ZONE, 0, kTextDlgMaxLength, TEXT_HALF_INCH, kTextDlgLengthUnits, m_hotZoneUnit, 0.0, 25400, -1);
    for (int id : {SP_HYPH3, SP_HYPH4, SP_HYPH5})
        NumboxSetup(m_page, id, 0, 2000, 0, nullptr, UNIT_PLAIN_21, 0.0, 1, UNIT_PLAIN_21);
    ::SendDlgItemMessageA(m_page, SP_MODE, CB_RESETCONTENT, 0, 0);
    for (UINT s = IDS_CHAR_UNIT_CHAR_HEIGHT; s <= IDS_CHAR_UNIT_SIZE; ++s)
        ::SendDlgItemMessageA(m_page, SP_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(s)));
    const int mode = e.spacingUnit <= 2 ? static_cast<int>(e.spacingUnit) : 0;
    if (e.groupMask & TF_SPACING_UNIT) {
        ::SendDlgItemMessageA(m_page, SP_MODE, CB_SETCURSEL, mode, 0);
        const char *text = LoadStr(IDS_CHAR_UNIT_CHAR_HEIGHT + mode);
        ::SetDlgItemTextA(m_page, SP_LABEL_BEFORE, text);
        ::SetDlgItemTextA(m_page, SP_LABEL_AFTER, text);
    } else {
        ::SendDlgItemMessageA(m_page, SP_MODE, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetDlgItemTextA(m_page, SP_LABEL_BEFORE, "");
        ::SetDlgItemTextA(m_page, SP_LABEL_AFTER, "");
    }
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const double stored = static_cast<uint32_t>(Field(entry, kModeBoxes[i].offset));
        values[i] = mode == 1 ? stored : stored / 10000;
    }
    SetModeBoxes(mode, values);
    for (const PercentBox &p : kModeBoxes)
        if (!(e.groupMask & TextDlgBit(p.bit))) NoValue(m_page, p.id);
    SelectAlignment((e.groupMask & TF_ALIGNMENT) ? ButtonForAlignment(e.alignment) : 0);
    const TextHyphenationRecord &h = e.hyphenation;
    if (b.noParagraph) {
        NumboxSetValue(m_page, SP_ZONE, TEXT_HALF_INCH, -1);
    } else if (e.groupMask & TF_HYPHENATION) {
        ::CheckDlgButton(m_page, SP_HYPHENATE, h.enabled ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_page, SP_CAPITALS, h.hyphenateCapitals ? BST_CHECKED : BST_UNCHECKED);
        NumboxSetValue(m_page, SP_HYPH3, h.minWord, UNIT_PLAIN_21);
        NumboxSetValue(m_page, SP_HYPH4, h.minBefore, UNIT_PLAIN_21);
        NumboxSetValue(m_page, SP_HYPH5, h.minAfter, UNIT_PLAIN_21);
        NumboxSetValue(m_page, SP_ZONE, h.zone, -1);
    } else {
        for (int id : {SP_ZONE, SP_HYPH3, SP_HYPH4, SP_HYPH5}) NoValue(m_page, id);
        ::SendDlgItemMessageA(m_page, SP_ZONE_UNITS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::CheckDlgButton(m_page, SP_HYPHENATE, BST_UNCHECKED);
        ::CheckDlgButton(m_page, SP_CAPITALS, BST_UNCHECKED);
    }
    EnableHyphenation(e.hyphenation.enabled);
    if (b.restrict) DisableUndefined();
    WinCenterOnParent(m_page);
    m_initialising = 0;
    return TRUE;
}

void CPageSpacing::StoreModeBoxes() {
    TextFormatRecord &w = m_block->work;
    const WNumbox *line = NumboxFromItem(m_page, SP_LINE);
    const bool points = line && line->m_nUnit == UNIT_POINT;
    for (const PercentBox &p : kModeBoxes) {
        const double v = points ? NumboxGetValue(m_page, p.id, -1) : NumboxGetValue(m_page, p.id, UNIT_PLAIN_21) * 10000;
        Field(w, p.offset) = RoundHalfAway(v);
    }
}

void CPageSpacing::OnUnitModeChange() {
    TextFormatRecord &w = m_block->work;
    char text[128] = "";
    const int at = static_cast<int>(::SendDlgItemMessageA(m_page, SP_MODE, CB_GETCURSEL, 0, 0));
    if (at >= 0) ::SendDlgItemMessageA(m_page, SP_MODE, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    int mode = 2;
    if (std::strcmp(text, LoadStr(IDS_CHAR_UNIT_CHAR_HEIGHT)) == 0) mode = 0;
    else if (std::strcmp(text, LoadStr(IDS_CHAR_UNIT_ABSOLUTE)) == 0) mode = 1;
    ::SendDlgItemMessageA(m_page, SP_MODE, CB_SETCURSEL, mode, 0);
    const char *name = LoadStr(IDS_CHAR_UNIT_CHAR_HEIGHT + mode);
    ::SetDlgItemTextA(m_page, SP_LABEL_BEFORE, name);
    ::SetDlgItemTextA(m_page, SP_LABEL_AFTER, name);
    for (const PercentBox &p : kModeBoxes) TextDlgShowAgain(m_page, p.id);
    const int from = static_cast<int>(w.spacingUnit);
    if (mode == from) return;
    const bool absolute = from == 1;
    double line = absolute ? NumboxGetValue(m_page, SP_LINE, -1) : NumboxGetValue(m_page, SP_LINE, UNIT_PLAIN_21);
    int32_t before = RoundHalfAway(absolute ? NumboxGetValue(m_page, SP_BEFORE, -1)
                                            : NumboxGetValue(m_page, SP_BEFORE, UNIT_PLAIN_21) * 10000);
    int32_t after = RoundHalfAway(absolute ? NumboxGetValue(m_page, SP_AFTER, -1)
                                           : NumboxGetValue(m_page, SP_AFTER, UNIT_PLAIN_21) * 10000);
    // A character height or size of 0 leaves the values as they were.
    ConvertSpacingMode(from, mode, GetCharHeight(m_block->entry.font), m_block->entry.font.size, &line, &before,
                       &after);
    const double values[3] = {line, mode == 1 ? static_cast<double>(before) : before / 10000.0,
                              mode == 1 ? static_cast<double>(after) : after / 10000.0};
    m_initialising = 1;
    SetModeBoxes(mode, values);
    m_initialising = 0;
    w.spacingUnit = static_cast<uint32_t>(mode);
    w.groupMask |= TF_SPACING_UNIT | TF_LINE_SPACING | TF_SPACE_BEFORE | TF_SPACE_AFTER;
    StoreModeBoxes();
}

BOOL CPageSpacing::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    TextFormatRecord &w = m_block->work;
    if (id >= SP_ALIGN_FIRST && id <= SP_ALIGN_LAST && code == BN_CLICKED) {
        w.alignment = kAlignmentOfButton[id - SP_ALIGN_FIRST];
        w.groupMask |= TF_ALIGNMENT;
        SelectAlignment(id);
    } else if (code == NBXN_COMMIT && !m_initialising) {
        TextDlgShowAgain(m_page, id);
        for (const PercentBox &p : kPercentBoxes)
            if (p.id == id) {
                Field(w, p.offset) = RoundHalfAway(NumboxGetValue(m_page, id, UNIT_PLAIN_21) * 10000);
                w.groupMask |= TextDlgBit(p.bit);
            }
        for (const PercentBox &p : kModeBoxes)
            if (p.id == id) {
                const WNumbox *line = NumboxFromItem(m_page, SP_LINE);
                const bool points = line && line->m_nUnit == UNIT_POINT;
                Field(w, p.offset) = RoundHalfAway(points ? NumboxGetValue(m_page, id, -1)
                                                          : NumboxGetValue(m_page, id, UNIT_PLAIN_21) * 10000);
                w.groupMask |= TextDlgBit(p.bit);
            }
        const struct {
            int id;
            int32_t *field;
        } hyph[] = {{SP_HYPH3, &w.hyphenation.minWord}, {SP_HYPH4, &w.hyphenation.minBefore},
                    {SP_HYPH5, &w.hyphenation.minAfter}};
        for (const auto &h : hyph)
            if (h.id == id) {
                *h.field = static_cast<int32_t>(NumboxGetValue(m_page, id, UNIT_PLAIN_21));
                w.groupMask |= TF_HYPHENATION;
            }
        if (id == SP_ZONE) {
            w.hyphenation.zone = static_cast<int32_t>(NumboxGetValue(m_page, id, -1));
            w.groupMask |= TF_HYPHENATION;
        }
    } else if (id == SP_MODE && code == CBN_SELCHANGE) {
        OnUnitModeChange();
    } else if (id == SP_HYPHENATE && code == BN_CLICKED) {
        const int on = ::IsDlgButtonChecked(m_page, id) == BST_CHECKED;
        EnableHyphenation(on);
        w.hyphenation.enabled = on;
        w.groupMask |= TF_HYPHENATION;
    } else if (id == SP_CAPITALS && code == BN_CLICKED) {
        w.hyphenation.hyphenateCapitals = ::IsDlgButtonChecked(m_page, id) == BST_CHECKED;
        w.groupMask |= TF_HYPHENATION;
    } else if (id == SP_ZONE_UNITS && code == CBN_SELCHANGE) {
        if (WNumbox *box = NumboxFromItem(m_page, SP_ZONE)) {
            box->SetUnitFromCombo(SP_ZONE_UNITS);
            m_hotZoneUnit = static_cast<uint8_t>(box->m_nUnit);
            if (!box->m_bHasValue) box->SetHasValue(TRUE);
        }
    }
    return WPropertyPage::OnCommand(wParam, lParam);
}

/* ---- Indents page ---- */

namespace {
/* Box of each indent value (the first is the bullet's, shown on the ruler only). */
const int kIndentBox[4] = {0, IN_SECOND, IN_THIRD, IN_FOURTH};
}  // namespace

CPageIndents::CPageIndents(CPSheetPara *sheet) : ParaRulerPage(IDD_PARA_INDENTS, sheet, true) {}

BOOL CPageIndents::OnInitDialog() {
    ParaSheetPage::OnInitDialog();
    m_initialising = 1;
    ParaSheetBlock &b = *m_block;
    const TextFormatRecord &e = b.entry;
    if (!NumboxInitialize(m_page, IN_THIRD, 0x230, 0, 0, IN_UNITS, nullptr) ||
        !NumboxInitialize(m_page, IN_FOURTH, 0x230, 0, 0, 0, nullptr) ||
        !NumboxInitialize(m_page, IN_SECOND, 0x230, 0, 0, 0, nullptr))
        return FALSE;
    if (b.shownRulerUnit == 0) b.shownRulerUnit = static_cast<uint8_t>(b.sheetUnit);
    for (int k = 1; k < 4; ++k)
        NumboxSetup(m_page, kIndentBox[k], 0, kTextDlgMaxLength, e.indents[k], kTextDlgLengthUnits, b.shownRulerUnit, 0.0, 2540, -1);
    if (e.groupMask & TF_INDENT_FIRST) {
        b.work.indents[2] = e.indents[2];
        ShowUnitName(m_page, static_cast<UnitKind>(b.shownRulerUnit), IN_LABEL1, IN_LABEL2);
    } else {
        NoValue(m_page, IN_THIRD);
        ::SendDlgItemMessageA(m_page, IN_UNITS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetDlgItemTextA(m_page, IN_LABEL1, "");
        ::SetDlgItemTextA(m_page, IN_LABEL2, "");
    }
    if (e.groupMask & TF_INDENT_LEFT) b.work.indents[3] = e.indents[3];
    else NoValue(m_page, IN_FOURTH);
    if (!(e.groupMask & TF_INDENT_RIGHT)) NoValue(m_page, IN_SECOND);
    std::memcpy(&m_rulerBlock[12], e.indents, sizeof e.indents);
    if (b.restrict)
        TextDlgDisableUnset(m_page, e.groupMask,
                            {{TF_INDENT_FIRST, {221, 223, 222}},
                             {TF_INDENT_LEFT, {224, 226, 225}},
                             {TF_INDENT_RIGHT, {227, 229, 220}}});
    m_initialising = 0;
    m_ruler.AttachIndents(m_page, b.shownRulerUnit, m_rulerBlock);
    WinCenterOnParent(m_page);
    return TRUE;
}

void CPageIndents::RefreshRuler() {
    std::memcpy(&m_rulerBlock[12], m_block->work.indents, sizeof m_block->work.indents);
    m_ruler.SetIndents(m_rulerBlock);
    const WNumbox *box = NumboxFromItem(m_page, IN_THIRD);
    m_ruler.SetUnit(box ? box->m_nUnit : m_block->shownRulerUnit);
}

BOOL CPageIndents::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    TextFormatRecord &w = m_block->work;
    if (code == NBXN_COMMIT && !m_initialising) {
        for (int k = 1; k < 4; ++k)
            if (kIndentBox[k] == id) {
                TextDlgShowAgain(m_page, id);
                w.indents[k] = static_cast<int32_t>(NumboxGetValue(m_page, id, -1));
                w.groupMask |= TextDlgBit(27 + k);
                RefreshRuler();
            }
    } else if (id == IN_UNITS && code == CBN_SELCHANGE) {
        const UnitKind unit = TakeChosenUnit(m_page, IN_UNITS, &m_block->shownRulerUnit, IN_LABEL1, IN_LABEL2,
                                             {kIndentBox[1], kIndentBox[2], kIndentBox[3]});
        if (unit != UNIT_NONE) m_ruler.SetUnit(unit);
    }
    return ParaRulerPage::OnCommand(wParam, lParam);
}

void CPageIndents::RulerDropped() {
    m_ruler.GetIndents(m_rulerBlock);
    TextFormatRecord &w = m_block->work;
    for (int k : {1, 3, 2}) {
        if (m_rulerBlock[12 + k] == w.indents[k]) continue;
        w.indents[k] = m_rulerBlock[12 + k];
        w.groupMask |= TextDlgBit(27 + k);
        m_initialising = 1;
        NumboxSetValue(m_page, kIndentBox[k], w.indents[k], -1);
        TextDlgShowAgain(m_page, kIndentBox[k]);
        m_initialising = 0;
    }
}

/* ---- Effects page ---- */

namespace {

enum : int {
    EF_SIZE = 258, EF_INDENT = 259, EF_UNITS = 260, EF_SHIFT = 261, EF_CODE = 263, EF_GRID = 264, EF_SCROLL = 265,
    EF_INDENT_LABEL = 266, EF_FACE = 267, EF_BULLET = 269, EF_SECOND = 270, EF_NONE = 271, EF_UNIT_LABEL = 275,
};
constexpr int kGrid = 5;
constexpr uint32_t kPlainStyle = 64;

/* The second effect in the record's trailing block: on, size, shift, indent. */
enum : int { SECOND_ON = 0, SECOND_SIZE = 1, SECOND_SHIFT = 2, SECOND_INDENT = 3 };

}  // namespace

int ParaGridMaxTopRow(int first, int last) { return std::max(0, (last - first) / kGrid - kGrid + 1); }

int ParaGridScrollFor(int offset, int topLeft, int first, int last) {
    const int row = offset / kGrid, top = topLeft / kGrid;
    if (row >= top && row < top + kGrid) return topLeft;
    return std::min(row, ParaGridMaxTopRow(first, last)) * kGrid;
}

CPageEffects::CPageEffects(CPSheetPara *sheet) : ParaSheetPage(IDD_PARA_EFFECTS, sheet) {}

void CPageEffects::LoadGlyphRange(int face) {
    m_glyphs = ParaGlyphRange{face, 32, 32, 0};
    const FontHandle font = FMCreateFont(nullptr, face, kPlainStyle, TEXT_DEFAULT_SIZE, nullptr, 0, 1);
    if (!font) return;
    uint16_t first = 0, last = 0, fallback = 0;
    if (FMGetFontCharRange(font, &first, &last, &fallback)) {
        int f = std::max<int>(first, 33), l = last;
        while (f <= l && !FMFontHasChar(font, static_cast<uint16_t>(f))) ++f;
        while (l >= f && !FMFontHasChar(font, static_cast<uint16_t>(l))) --l;
        if (f <= l) {
            m_glyphs.first = f;
            m_glyphs.last = l;
        }
    }
    FaceInfo info = {};
    if (FMGetFaceInfo(face, &info)) m_glyphs.flags = static_cast<int>(info.infoFlags & 3);
    FMReleaseFont(font);
}

void CPageEffects::UpdateScrollBar() {
    const HWND bar = ::GetDlgItem(m_page, EF_SCROLL);
    // Fewer than 25 characters would give a negative range: it stays at 0.
    ::SetScrollRange(bar, SB_CTL, 0, ParaGridMaxTopRow(m_glyphs.first, m_glyphs.last), FALSE);
    ::SetScrollPos(bar, SB_CTL, m_grid.topLeft / kGrid, TRUE);
}

void CPageEffects::SetLabels() {
    const bool second = m_effect == EF_SECOND;
    ::SetDlgItemTextA(m_page, 272, LoadStr(second ? IDS_PARA_BULLET_SIZE : IDS_PARA_SECOND_SIZE));
    ::SetDlgItemTextA(m_page, 273, LoadStr(second ? IDS_PARA_BULLET_SHIFT : IDS_PARA_SECOND_SHIFT));
    ::SetDlgItemTextA(m_page, 274, LoadStr(IDS_PARA_EFFECT_INDENT));
}

void CPageEffects::ShowValues() {
    const TextFormatRecord &e = m_block->entry, &w = m_block->work;
    double values[3];
    bool shown = false;
    if (m_effect == EF_BULLET && ((e.groupMask | w.groupMask) & TF_BULLET)) {
        values[0] = w.bullet.font.size, values[1] = w.bullet.verticalShift, values[2] = w.indents[0];
        shown = true;
    } else if (m_effect == EF_SECOND && ((e.recordFlags | w.recordFlags) & TF_REC_TRAILER)) {
        values[0] = w.trailer[SECOND_SIZE], values[1] = w.trailer[SECOND_SHIFT], values[2] = w.trailer[SECOND_INDENT];
        shown = true;
    }
    const int ids[3] = {EF_SIZE, EF_SHIFT, EF_INDENT};
    m_initialising = 1;
    for (int i = 0; i < 3; ++i) {
        if (shown) NumboxSetValue(m_page, ids[i], values[i], -1);
        if (WNumbox *b = NumboxFromItem(m_page, ids[i])) b->SetHasValue(shown);
    }
    m_initialising = 0;
    if (shown) {
        ShowUnitName(m_page, static_cast<UnitKind>(m_block->bulletSizeUnit), EF_UNIT_LABEL, EF_INDENT_LABEL);
        UnitSelectDlgItem(m_page, EF_UNITS, UNIT_NAME_FIRST | UNIT_CTL_COMBO,
                          static_cast<UnitKind>(m_block->bulletSizeUnit));
    } else {
        ::SendDlgItemMessageA(m_page, EF_UNITS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetDlgItemTextA(m_page, EF_UNIT_LABEL, "");
        ::SetDlgItemTextA(m_page, EF_INDENT_LABEL, "");
    }
}

void CPageEffects::EnableControls() {
    if (FMGetPrinterFaceCount() == 0) {
        UiMessageBox(m_page, LoadStr(IDS_PARA_NO_PRINTER_FACES), LoadStr(IDS_ACORRECT_NO_DIR_CAPTION),
                     MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const ParaSheetBlock &b = *m_block;
    const bool bulletDefined = (b.entry.groupMask & TF_BULLET) != 0;
    const bool secondDefined = (b.entry.recordFlags & TF_REC_TRAILER) != 0;
    const bool grid = m_effect == EF_BULLET && (!b.restrict || bulletDefined);
    EnableIds(m_page, {EF_FACE, 268, 262, EF_CODE, EF_GRID, EF_SCROLL}, grid);
    const bool boxes = (m_effect == EF_BULLET && (!b.restrict || bulletDefined)) ||
                       (m_effect == EF_SECOND && (!b.restrict || secondDefined));
    EnableIds(m_page, {258, 259, 260, 261, 266, 272, 273, 274, 275}, boxes);
}

void CPageEffects::WriteCode(int code, int byPage) {
    m_writing = byPage;
    ::SetDlgItemInt(m_page, EF_CODE, static_cast<UINT>(code), FALSE);
    m_writing = 0;
}

BOOL CPageEffects::OnInitDialog() {
    ParaSheetPage::OnInitDialog();
    m_initialising = 1;
    m_writing = 0;
    ParaSheetBlock &b = *m_block;
    TextFormatRecord &e = b.entry, &w = b.work;
    b.bulletSizeUnit = UNIT_POINT;
    if (!NumboxInitialize(m_page, EF_SIZE, 0x230, 0, 0, EF_UNITS, nullptr) ||
        !NumboxInitialize(m_page, EF_INDENT, 0x230, 0, 0, 0, nullptr) ||
        !NumboxInitialize(m_page, EF_SHIFT, 0x230, 0, 0, 0, nullptr))
        return FALSE;
    NumboxSetup(m_page, EF_SIZE, 3, 10583333, 0, kTextDlgLengthUnits, b.bulletSizeUnit, 0.0, kTextDlgPoint, -1);
    NumboxSetup(m_page, EF_SHIFT, -kTextDlgMaxLength, kTextDlgMaxLength, 0, kTextDlgLengthUnits, b.bulletSizeUnit, 0.0, kTextDlgPoint, -1);
    NumboxSetup(m_page, EF_INDENT, 0, kTextDlgMaxLength, 0, kTextDlgLengthUnits, b.bulletSizeUnit, 0.0, kTextDlgPoint, -1);
    FontListFill(m_page, EF_FACE, 1, 1, 0);
    int face = e.bullet.present ? e.bullet.font.face : FontListGetFirstFace(m_page, EF_FACE, 1);
    if (!e.bullet.present) e.bullet.font.face = face;
    FontListSelectFace(m_page, EF_FACE, 1, face);
    w.bullet.font.face = face;
    LoadGlyphRange(face);
    w.bullet.font.styleWord = e.bullet.font.styleWord = kPlainStyle;
    RECT gridRect;
    const HWND gridWindow = ::GetDlgItem(m_page, EF_GRID);
    ::GetWindowRect(gridWindow, &gridRect);
    ::MapWindowPoints(nullptr, m_page, reinterpret_cast<POINT *>(&gridRect), 2);
    const int cell = std::max(1, static_cast<int>(std::min(gridRect.right - gridRect.left, gridRect.bottom - gridRect.top)) / kGrid);
    m_grid = ParaGridState{cell, cell, 0, -1};
    const int side = kGrid * (cell + 1);
    ::MoveWindow(gridWindow, gridRect.left, gridRect.top, side, side, FALSE);
    RECT barRect;
    ::GetWindowRect(::GetDlgItem(m_page, EF_SCROLL), &barRect);
    ::MoveWindow(::GetDlgItem(m_page, EF_SCROLL), gridRect.left + side, gridRect.top, barRect.right - barRect.left, side,
                 FALSE);
    UpdateScrollBar();
    m_effect = e.bullet.present ? EF_BULLET : (e.trailer[SECOND_ON] ? EF_SECOND : EF_NONE);
    w.bullet.font.size = e.bullet.font.size;
    w.bullet.verticalShift = e.bullet.verticalShift;
    w.indents[0] = e.indents[0];
    w.trailer[SECOND_SIZE] = e.trailer[SECOND_SIZE];
    w.trailer[SECOND_SHIFT] = e.trailer[SECOND_SHIFT];
    ShowValues();
    if (e.bullet.present && e.bullet.code >= m_glyphs.first && e.bullet.code <= m_glyphs.last) {
        const int offset = e.bullet.code - m_glyphs.first;
        m_grid.topLeft = ParaGridScrollFor(offset, 0, m_glyphs.first, m_glyphs.last);
        m_grid.highlight = offset;
        WriteCode(e.bullet.code, 1);
    } else {
        m_grid.highlight = 0;
        WriteCode(m_glyphs.first, 1);
        w.bullet.code = e.bullet.code = static_cast<uint16_t>(m_glyphs.first);
    }
    UpdateScrollBar();
    ::CheckRadioButton(m_page, EF_BULLET, EF_NONE, m_effect);
    SetLabels();
    EnableControls();
    m_initialising = 0;
    return TRUE;
}

void CPageEffects::ChooseEffect(int button) {
    TextFormatRecord &w = m_block->work;
    if (button == EF_BULLET) {
        w.bullet.present = 1;
        w.groupMask |= TF_BULLET;
    } else if (button == EF_SECOND) {
        w.trailer[SECOND_ON] = 1;
        w.recordFlags |= TF_REC_TRAILER;
    } else {
        w.bullet.present = 0;
        w.trailer[SECOND_ON] = 0;
        w.groupMask |= TF_BULLET;
        w.recordFlags |= TF_REC_TRAILER;
    }
    m_effect = button;
    ShowValues();
    ::CheckRadioButton(m_page, EF_BULLET, EF_NONE, button);
    SetLabels();
    EnableControls();
}

void CPageEffects::ClickGrid(POINT point) {
    if (m_effect != EF_BULLET) return;
    const int row = point.y / m_grid.cellHeight, column = point.x / m_grid.cellWidth;
    if (row < 0 || row >= kGrid || column < 0 || column >= kGrid) return;
    const int offset = m_grid.topLeft + row * kGrid + column;
    if (offset > m_glyphs.last - m_glyphs.first) return;
    WriteCode(m_glyphs.first + offset, 1);
    m_grid.highlight = offset;
    ::InvalidateRect(::GetDlgItem(m_page, EF_GRID), nullptr, FALSE);
}

void CPageEffects::ScrollGrid(int code, int position) {
    const int maxTop = ParaGridMaxTopRow(m_glyphs.first, m_glyphs.last);
    int top = m_grid.topLeft / kGrid;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= kGrid; break;
    case SB_PAGEDOWN: top += kGrid; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = position; break;
    default: return;
    }
    m_grid.topLeft = std::max(0, std::min(top, maxTop)) * kGrid;
    UpdateScrollBar();
    ::InvalidateRect(::GetDlgItem(m_page, EF_GRID), nullptr, FALSE);
}

void CPageEffects::DrawGrid(HDC dc) {
    const int cw = m_grid.cellWidth, ch = m_grid.cellHeight;
    RECT all = {0, 0, kGrid * (cw + 1), kGrid * (ch + 1)};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    FaceInfo info = {};
    HFONT font = nullptr;
    if (FMGetFaceInfo(m_glyphs.face, &info))
        font = ::CreateFontA(-(ch * 8 / 10), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, info.faceName);
    const HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    const FontHandle fm = FMCreateFont(nullptr, m_glyphs.face, kPlainStyle, TEXT_DEFAULT_SIZE, nullptr, 0, 1);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    for (int cell = 0; cell < kGrid * kGrid; ++cell) {
        const int x = (cell % kGrid) * cw, y = (cell / kGrid) * ch;
        RECT r = {x, y, x + cw + 1, y + ch + 1};
        ::FrameRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        const int code = m_glyphs.first + m_grid.topLeft + cell;
        if (code > m_glyphs.last || (fm && !FMFontHasChar(fm, static_cast<uint16_t>(code)))) {
            ::MoveToEx(dc, x, y, nullptr);
            ::LineTo(dc, x + cw, y + ch);
            continue;
        }
        const char text[2] = {static_cast<char>(code), 0};
        SIZE size = {};
        ::GetTextExtentPoint32A(dc, text, 1, &size);
        ::ExtTextOutA(dc, x + (cw - size.cx) / 2, y + ch - ch * 2 / 10, ETO_CLIPPED, &r, text, 1, nullptr);
    }
    if (fm) FMReleaseFont(fm);
    if (font) {
        ::SelectObject(dc, oldFont);
        ::DeleteObject(font);
    }
    const int h = m_grid.highlight - m_grid.topLeft;
    if (m_grid.highlight >= 0 && h >= 0 && h < kGrid * kGrid) {
        const int x = (h % kGrid) * cw, y = (h / kGrid) * ch;
        const HPEN pen = ::CreatePen(PS_INSIDEFRAME, 2, RGB(0, 0, 0));
        const HGDIOBJ oldPen = ::SelectObject(dc, pen);
        const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        const int oldRop = ::SetROP2(dc, R2_NOT);
        ::Rectangle(dc, x + 2, y + 2, x + cw - 1, y + ch - 1);
        ::SetROP2(dc, oldRop);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    }
}

BOOL CPageEffects::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    TextFormatRecord &w = m_block->work;
    if (code == NBXN_COMMIT && !m_initialising && (id == EF_SIZE || id == EF_SHIFT || id == EF_INDENT)) {
        TextDlgShowAgain(m_page, id);
        const int32_t v = static_cast<int32_t>(NumboxGetValue(m_page, id, -1));
        if (m_effect == EF_BULLET) {
            if (id == EF_INDENT) {
                w.indents[0] = v;
                w.groupMask |= TF_INDENT_BULLET;
            } else {
                (id == EF_SIZE ? w.bullet.font.size : w.bullet.verticalShift) = v;
                w.groupMask |= TF_BULLET;
            }
        } else if (m_effect == EF_SECOND) {
            w.trailer[id == EF_SIZE ? SECOND_SIZE : id == EF_SHIFT ? SECOND_SHIFT : SECOND_INDENT] = v;
            w.recordFlags |= TF_REC_TRAILER;
        }
    } else if ((id == EF_BULLET || id == EF_SECOND || id == EF_NONE) && code == BN_CLICKED) {
        ChooseEffect(id);
    } else if (id == EF_FACE && code == CBN_SELCHANGE) {
        const int face = FontListGetSelectedFace(m_page, EF_FACE, 1);
        if (face >= 0 && face != w.bullet.font.face) {
            w.bullet.font.face = face;
            LoadGlyphRange(face);
            w.bullet.font.styleWord = kPlainStyle;
            w.bullet.code = static_cast<uint16_t>(m_glyphs.first);
            WriteCode(m_glyphs.first, 1);
            m_grid.topLeft = 0;
            m_grid.highlight = -1;
            UpdateScrollBar();
            ::InvalidateRect(::GetDlgItem(m_page, EF_GRID), nullptr, FALSE);
        }
        w.groupMask |= TF_BULLET;
    } else if (id == EF_CODE && code == EN_CHANGE && !m_initialising) {
        char text[9] = "";
        ::GetDlgItemTextA(m_page, EF_CODE, text, sizeof text);
        double value = 0;
        const bool valid = text[0] && UnitParse(text, UNIT_PLAIN_21, &value) && value >= m_glyphs.first &&
                           value <= m_glyphs.last;
        // The edit also reports its own text being set again: the same code changes nothing.
        if (valid && static_cast<int>(value) == w.bullet.code && m_grid.highlight == w.bullet.code - m_glyphs.first)
            return WPropertyPage::OnCommand(wParam, lParam);
        if (valid) {
            const int c = static_cast<int>(value);
            w.bullet.code = static_cast<uint16_t>(c);
            if (!m_writing) {
                const int offset = c - m_glyphs.first;
                m_grid.topLeft = ParaGridScrollFor(offset, m_grid.topLeft, m_glyphs.first, m_glyphs.last);
                m_grid.highlight = offset;
                UpdateScrollBar();
                ::InvalidateRect(::GetDlgItem(m_page, EF_GRID), nullptr, FALSE);
            }
        }
        w.groupMask |= TF_BULLET;
    } else if (id == EF_UNITS && code == CBN_SELCHANGE) {
        TakeChosenUnit(m_page, EF_UNITS, &m_block->bulletSizeUnit, EF_UNIT_LABEL, EF_INDENT_LABEL,
                       {EF_SIZE, EF_SHIFT, EF_INDENT});
    }
    return WPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CPageEffects::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::MapWindowPoints(m_page, ::GetDlgItem(m_page, EF_GRID), &p, 1);
        ClickGrid(p);
        break;
    }
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_page, EF_SCROLL)) {
            ScrollGrid(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return 0;
        }
        break;
    case WM_PAINT: {
        const LRESULT result = WPropertyPage::WindowProc(message, wParam, lParam);
        const HWND grid = ::GetDlgItem(m_page, EF_GRID);
        ::ValidateRect(grid, nullptr);
        const HDC dc = ::GetDC(grid);
        DrawGrid(dc);
        ::ReleaseDC(grid, dc);
        return result;
    }
    case WM_DRAWITEM:
        if (wParam == EF_FACE) {
            DrawFontItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        }
        break;
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
        if (item->CtlType != ODT_MENU && wParam == EF_FACE) {
            MeasureFontItem(item);
            return TRUE;
        }
        break;
    }
    case WM_COMPAREITEM:
        if (wParam == EF_FACE) return CompareFontItems(reinterpret_cast<const COMPAREITEMSTRUCT *>(lParam));
        break;
    default: break;
    }
    return ParaSheetPage::WindowProc(message, wParam, lParam);
}
