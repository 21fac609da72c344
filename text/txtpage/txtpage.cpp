// The text property page. Every change on the page writes the working record at once and
// marks its group; Apply (or GetData) makes the working record the saved one.
#include "text/txtpage/txtpage.h"

#include <cmath>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(WTextPage, WPropertyPage)

namespace {

constexpr int kStyleNameFirst = IDS_TEXT_STYLE_NAME_FIRST;
constexpr int kLineModes = 3;
const int32_t kSizeUnits[] = {1, 2, 3, 4, 12, 13, -1};  // inch, mm, pica, point, cicero, didot
constexpr double kSizeMinimum = 3, kSizeMaximum = 10583333, kSizeStep = 3527;  // 3000 pt, 1 pt
constexpr int kUnscaledUnit = 21;

// One alignment button: its control id, the alignment it stores and its picture. Command handling,
// drawing and repainting share the table below, so a new button needs a row there and an id within
// the range WindowProc tests.
struct AlignmentButton {
    int id;
    uint32_t value;
    int row, column;  // cell of the button bitmap, 16 x 16
};
const AlignmentButton kAlignment[] = {
    {IDC_TEXT_ALIGN_LEFT_OVERHANG, 1, 15, 6}, {IDC_TEXT_ALIGN_CENTRE, 2, 15, 7}, {IDC_TEXT_ALIGN_RIGHT, 3, 15, 8},
    {IDC_TEXT_ALIGN_FULL, 5, 15, 9},          {IDC_TEXT_ALIGN_JUSTIFY, 4, 16, 0}, {IDC_TEXT_ALIGN_LEFT, 0, 16, 1},
};

const AlignmentButton *AlignmentOf(int id) {
    for (const AlignmentButton &b : kAlignment)
        if (b.id == id) return &b;
    return nullptr;
}

void ShowItem(HWND page, int id, bool show) { ShowWindow(GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE); }

}  // namespace

WTextPage::WTextPage() : WPropertyPage(IDD_TEXT_PAGE) {
    // The masks tell SetTextFormatDefaults what to write: every group but fill and outline, plus
    // trailer and decorations. They stay set afterwards; it is SetFormatRecord that clears them
    // for a loaded record.
    workingFormat.groupMask = ~(TF_FILL | TF_OUTLINE);
    workingFormat.recordFlags = TF_REC_TRAILER | TF_REC_DECORATIONS;
    SetTextFormatDefaults(&workingFormat, 0);
    savedFormat = workingFormat;
    savedExtraRecord = extraRecord;
    NumboxRegisterClass();
}

WTextPage::~WTextPage() {
    if (fontCombo) {
        if (fontCombo->m_hWnd) fontCombo->DestroyWindow();
        delete fontCombo;
    }
    if (imageList) Ui3DTerm(imageList);
    NumboxUnregisterClass();
}

void WTextPage::DoDataExchange(CDataExchange *pDX) { WPropertyPage::DoDataExchange(pDX); }

// Copies from s into d the groups that s marks and adds those marks to d's; fields s does not mark
// stay as they are. It serves both to lay page edits over the base record and to take a sheet's
// result back.
void WTextPage::MergeFormat(TextFormatRecord *d, const TextFormatRecord *s) {
    const uint32_t m = s->groupMask;
    if (m & TF_FILL) d->fill = s->fill;
    if (m & TF_OUTLINE) d->outline = s->outline;
    if (m & TF_FACE) d->font.face = s->font.face, d->font.face2 = s->font.face2, d->font.face3 = s->font.face3;
    if (m & TF_SIZE) d->font.size = s->font.size;
    // Style-word parts, each with its bits.
    static const struct {
        uint32_t group, bits;
    } parts[] = {{TF_STYLE_FACE, 0x3FFFF},        {TF_STYLE_UNDERLINE, 0x1C0000}, {TF_STYLE_OVERLINE, 0xE00000},
                 {TF_STYLE_STRIKE, 0x7000000},    {TF_STYLE_SCRIPT, 0x18000000},  {TF_STYLE_CAPITALS, 0x60000000},
                 {TF_STYLE_BIT31, 0x80000000u}};
    // The three style words change together, and only in the marked parts. For TF_STYLE_FACE a
    // word of 0x41000 merged with 0x2000 gives 0x42000: the 18 style bits are replaced, the
    // underline bit 0x40000 stays. The masks do not overlap and together cover all 32 bits.
    for (const auto &p : parts)
        if (m & p.group) {
            d->font.styleWord = (d->font.styleWord & ~p.bits) | (s->font.styleWord & p.bits);
            d->font.style2 = (d->font.style2 & ~p.bits) | (s->font.style2 & p.bits);
            d->font.style3 = (d->font.style3 & ~p.bits) | (s->font.style3 & p.bits);
        }
    if (m & TF_ANGLE) d->charAngle = s->charAngle;
    if (m & TF_HSHIFT) d->horizontalShift = s->horizontalShift;
    if (m & TF_VSHIFT) d->verticalShift = s->verticalShift;
    if (m & TF_ALIGNMENT) d->alignment = s->alignment;
    if (m & TF_CHAR_SPACING) d->charSpacing = s->charSpacing;
    if (m & TF_BOUNDARY_SPACING) d->boundarySpacing = s->boundarySpacing;
    if (m & TF_WORD_SPACING) d->wordSpacing = s->wordSpacing;
    if (m & TF_LINE_SPACING) d->lineSpacing = s->lineSpacing;
    if (m & TF_SPACE_BEFORE) d->spaceBefore = s->spaceBefore;
    if (m & TF_SPACE_AFTER) d->spaceAfter = s->spaceAfter;
    if (m & TF_SPACING_UNIT) d->spacingUnit = s->spacingUnit;
    if (m & TF_MAX_CHAR_SPACING) d->maxCharSpacing = s->maxCharSpacing;
    if (m & TF_MIN_WORD_SPACING) d->minWordSpacing = s->minWordSpacing;
    if (m & TF_MAX_WORD_SPACING) d->maxWordSpacing = s->maxWordSpacing;
    if (m & TF_TABS) d->tabs = s->tabs;
    if (m & TF_BULLET) d->bullet = s->bullet;
    // The four indent groups must be neighbouring bits in the order of the indents array, starting
    // at TF_INDENT_BULLET.
    for (int i = 0; i < 4; ++i)
        if (m & (TF_INDENT_BULLET << i)) d->indents[i] = s->indents[i];
    if (m & TF_HYPHENATION) d->hyphenation = s->hyphenation;
    // Fill and outline values are copied above but not marked here, so a merge alone does not
    // report them as changed.
    d->groupMask |= m & ~(TF_FILL | TF_OUTLINE);
    const uint32_t f = s->recordFlags;
    if (f & TF_REC_TRAILER) std::memcpy(d->trailer, s->trailer, sizeof d->trailer);
    if (f & TF_REC_DECORATIONS) std::memcpy(d->decorations, s->decorations, sizeof d->decorations);
    if (f & TF_REC_KERNING) d->kerning = s->kerning;
    d->recordFlags |= f & (TF_REC_TRAILER | TF_REC_DECORATIONS | TF_REC_KERNING);
}

// Starts a new round of editing. The base keeps the record whole, masks included, while the
// working copy starts unmarked, so later marks mean changes made on the page. With alwaysApply on,
// the incoming marks are kept.
void WTextPage::SetFormatRecord(const TextFormatRecord *record, int mode, const TextExtraRecord *extra) {
    if (!record) return;
    baseFormat = *record;
    workingFormat = *record;
    if (!alwaysApply) {
        workingFormat.groupMask = 0;
        workingFormat.recordFlags &= ~7u;
    }
    savedFormat = workingFormat;
    paragraphsDisabled = mode;
    appliedMode = mode;
    if (mode == 0 && extra) baseExtraRecord = extraRecord = savedExtraRecord = *extra;
    if (m_hWnd) Refresh();
}

void WTextPage::SetOptions(int newLineMode, int newSizeUnit, int option) {
    lineMode = (newLineMode < 0 || newLineMode >= kLineModes) ? 1 : newLineMode;
    // Kept as given, even a unit the box does not show; ShownUnit translates it for display, so
    // GetData hands back the caller's unit until the unit combo or the character sheet changes it.
    sizeUnit = static_cast<uint8_t>(newSizeUnit);
    fontComboOption = option;
    if (m_hWnd) Refresh();
}

void WTextPage::SetData(const TextPageData *data) {
    if (!data) return;
    SetFormatRecord(&data->format, data->appliedMode, &data->extra);
    SetOptions(data->lineMode, data->sizeUnit, data->fontComboOption);
}

// The working marks are not cleared, so each apply reports the changes since the record was
// loaded, not since the previous apply.
void WTextPage::ApplyChanges() {
    savedFormat = workingFormat;
    savedExtraRecord = extraRecord;
    appliedMode = paragraphsDisabled;
    if (m_hWnd) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TEXT_APPLY), FALSE);
}

// Applies first, so edits still waiting for the Apply button are included, even when data is null.
// Size unit, line mode and font option have no saved copy and go out as they currently stand.
int WTextPage::GetData(TextPageData *data) {
    ApplyChanges();
    if (data) {
        data->format = savedFormat;
        data->extra = savedExtraRecord;
        data->sizeUnit = sizeUnit;
        data->lineMode = lineMode;
        data->appliedMode = appliedMode;
        data->fontComboOption = fontComboOption;
    }
    return appliedMode;
}

// The sheet hears of the change too: its OK applies a changed page, whether or not the
// page's own Apply was pressed.
void WTextPage::EnableApply() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TEXT_APPLY), TRUE);
    SetModified(TRUE);
}

BOOL WTextPage::OnInitDialog() {
    WPropertyPage::OnInitDialog();
    if (!imageList) imageList = Ui3DInit(UtilGetResourceModule());
    return Refresh();
}

// Brings the controls in line with the working record: at creation, after new data and on
// WM_TEXTPAGE_REFRESH. The size box is bound and the combo made only until that has succeeded
// once; the rest is repeated each time.
BOOL WTextPage::Refresh() {
    HWND page = m_hWnd;
    if (!sizeBoxBound) sizeBoxBound = NumboxInitialize(page, IDC_TEXT_SIZE, 0, 0, 0, IDC_TEXT_SIZE_UNIT, nullptr) != 0;
    if (!fontCombo) {
        fontCombo = new WTextFontCombo();
        // Dialog units, turned into pixels by MapDialogRect; the 160 added afterwards is therefore
        // in pixels.
        RECT r = {38, 7, 146, 21};
        ::MapDialogRect(page, &r);
        r.bottom += 160;  // the drop-down list
        fontCombo->m_nControlId = IDC_TEXT_FONT;
        fontCombo->FillFaceList(this, r);
        if (!fontCombo->m_hWnd) {
            // Dropping the object lets the next Refresh try again instead of using a combo without
            // a window.
            delete fontCombo;
            fontCombo = nullptr;
            return FALSE;
        }
        ::SendMessageA(fontCombo->m_hWnd, WM_SETFONT, ::SendMessageA(page, WM_GETFONT, 0, 0), FALSE);
    }
    ShowItem(page, IDC_TEXT_APPLY, (buttonMask & TEXTPAGE_APPLY_BUTTON) != 0);
    ::EnableWindow(::GetDlgItem(page, IDC_TEXT_APPLY), alwaysApply != 0);
    ShowItem(page, IDC_TEXT_CHAR_SHEET, (buttonMask & TEXTPAGE_CHAR_BUTTON) != 0);
    ShowItem(page, IDC_TEXT_PARA_SHEET, (buttonMask & TEXTPAGE_PARA_BUTTON) && !paragraphsDisabled);
    ShowItem(page, IDC_TEXT_EXTRA, (buttonMask & TEXTPAGE_EXTRA_BUTTON) && !paragraphsDisabled);
    ShowItem(page, IDC_TEXT_ALWAYS_APPLY, false);
    fontCombo->SelectFontIndex(workingFormat.font.face);
    fontCombo->m_nOption = fontComboOption;
    FillStyleList();
    SetUpSizeBox();
    ::SendDlgItemMessageA(page, IDC_TEXT_LINE_MODE, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kLineModes; ++i)
        ::SendDlgItemMessageA(page, IDC_TEXT_LINE_MODE, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(LoadStr(IDS_TEXT_LINE_MODE_FIRST + i)));
    ::SendDlgItemMessageA(page, IDC_TEXT_LINE_MODE, CB_SETCURSEL, static_cast<WPARAM>(lineMode), 0);
    ::EnableWindow(::GetDlgItem(page, IDC_TEXT_LINE_MODE), !paragraphsDisabled);
    // The buttons take their pressed look from the working record, so a new alignment shows only
    // after a repaint.
    for (const AlignmentButton &b : kAlignment) ::InvalidateRect(::GetDlgItem(page, b.id), nullptr, TRUE);
    OnPageHook();
    return TRUE;
}

// Lists the styles of the current face and selects the one in use. When the face lacks that style
// it also changes the style word, without marking the group; a caller that must report this
// compares the word before and after, as OnCommand does.
void WTextPage::FillStyleList() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_TEXT_STYLE);
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    uint32_t mask = 0;
    if (!FMGetFaceStyles(workingFormat.font.face, &mask)) mask = 0;
    mask &= FM_STYLE_BITS;
    if (mask && !(workingFormat.font.styleWord & mask)) {
        // Keeps the lowest set bit: 0x3000 & 0xFFFFD000 is 0x1000. Bits above the style bits are
        // carried over.
        const uint32_t lowest = mask & (~mask + 1);
        workingFormat.font.styleWord = (workingFormat.font.styleWord & ~FM_STYLE_BITS) | lowest;
    }
    int count = 0, selected = -1;
    for (int bit = 0; bit < 18; ++bit) {
        if (!(mask & (1u << bit))) continue;
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(kStyleNameFirst + bit)));
        // The position counts listed entries, not bits: with mask 0x3000 and style 0x2000, bit 12
        // is entry 0 and bit 13 entry 1, so 1 is selected. With no styles it stays -1, which
        // clears the selection.
        if (selected < 0 && (workingFormat.font.styleWord & (1u << bit))) selected = count;
        ++count;
    }
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    ::EnableWindow(list, count >= 2);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TEXT_STYLE_LABEL), count >= 2);
}

void WTextPage::SetUpSizeBox() {
    NumboxSetup(m_hWnd, IDC_TEXT_SIZE, kSizeMinimum, kSizeMaximum, workingFormat.font.size, kSizeUnits,
                ShownUnit(sizeUnit), 0.0, kSizeStep, kUnscaledUnit);
}

// Reads the box in the record's units (-1) and rounds, so 36 points give 127000. The comparison
// matters because a unit change also comes here: an unchanged size must neither be marked nor
// enable Apply.
void WTextPage::ReadSize() {
    const double value = NumboxGetValue(m_hWnd, IDC_TEXT_SIZE, -1);
    const int32_t size = static_cast<int32_t>(std::lround(value));
    if (size != workingFormat.font.size) {
        workingFormat.font.size = size;
        workingFormat.groupMask |= TF_SIZE;
        EnableApply();
    }
}

// The starting record for a sheet: the loaded record with the page's edits on top, so fields the
// page has not marked keep the caller's values. Fill and outline are taken from the base.
TextFormatRecord WTextPage::SheetStart() const {
    TextFormatRecord start = baseFormat;
    TextFormatRecord changes = workingFormat;
    changes.groupMask &= ~(TF_FILL | TF_OUTLINE);
    MergeFormat(&start, &changes);
    return start;
}

void WTextPage::RunCharacterSheet() {
    TextFormatRecord record = SheetStart();
    uint8_t unit = static_cast<uint8_t>(ShownUnit(sizeUnit));
    if (!RunCharFormatSheet(&record, &unit, 1, nullptr, m_hWnd, nullptr, 0, 1, 1)) return;
    // These constants add up to bits 0-13 of the group mask; the ones in RunParagraphSheet add up
    // to bits 14-31, so each group belongs to exactly one of the two sheets.
    if ((record.groupMask & (0x3F8u | 0x404u | 0x3803u)) || (record.recordFlags & TF_REC_KERNING)) {
        MergeFormat(&workingFormat, &record);
        EnableApply();
    }
    // The unit is taken over even when nothing was marked. The merge has to come before the style
    // list is refilled, since that reads the new face.
    sizeUnit = static_cast<uint8_t>(unit);
    fontCombo->SelectFontIndex(workingFormat.font.face);
    FillStyleList();
    SetUpSizeBox();
}

void WTextPage::RunParagraphSheet() {
    TextFormatRecord record = SheetStart();
    if (!RunParaFormatSheet(&record, paragraphsDisabled, ShownUnit(sizeUnit), m_hWnd)) return;
    if ((record.groupMask & (0xF2004000u | 0x0C000000u | 0x01FF8000u)) || (record.recordFlags & 0x3)) {
        MergeFormat(&workingFormat, &record);
        EnableApply();
    }
}

void WTextPage::RunExtraSettings() {
    // The extra record carries no marks, so a copy is edited and compared byte by byte; accepting
    // without a change leaves Apply as it was.
    TextExtraRecord copy = extraRecord;
    if (!RunTextPageSubDialog(copy.bytes, m_hWnd)) return;
    if (std::memcmp(&copy, &extraRecord, sizeof copy) != 0) {
        extraRecord = copy;
        EnableApply();
    }
}

BOOL WTextPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDC_TEXT_FONT:
        if (code == CBN_SELCHANGE && fontCombo) {
            const int face = fontCombo->UpdateSelectedFace();
            if (face >= 0) {
                // Remembered because FillStyleList may swap the style: on a face with only 0x1000,
                // 0x42000 becomes 0x41000 and the style group has to be marked too.
                const uint32_t style = workingFormat.font.styleWord;
                workingFormat.font.face = workingFormat.font.face2 = workingFormat.font.face3 = face;
                workingFormat.groupMask |= TF_FACE;
                FillStyleList();
                if (workingFormat.font.styleWord != style) workingFormat.groupMask |= TF_STYLE_FACE;
                EnableApply();
            }
        }
        return TRUE;
    case IDC_TEXT_STYLE:
        if (code == CBN_SELCHANGE) {
            uint32_t mask = 0;
            FMGetFaceStyles(workingFormat.font.face, &mask);
            const int index = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_TEXT_STYLE, CB_GETCURSEL, 0, 0));
            uint32_t bit = FM_STYLE_PLAIN;  // an index beyond the face's styles
            // Turns the list position back into a style bit by the same rising walk FillStyleList
            // uses; the two must stay in step. A position of -1 matches nothing and leaves plain.
            for (int b = 0, n = 0; b < 18; ++b)
                if ((mask & (1u << b)) && n++ == index) {
                    bit = 1u << b;
                    break;
                }
            workingFormat.font.styleWord = (workingFormat.font.styleWord & ~FM_STYLE_BITS) | bit;
            workingFormat.groupMask |= TF_STYLE_FACE;
            EnableApply();
        }
        return TRUE;
    case IDC_TEXT_LINE_MODE:
        if (code == CBN_SELCHANGE) {
            const int index = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_TEXT_LINE_MODE, CB_GETCURSEL, 0, 0));
            if (index >= 0 && index < kLineModes) lineMode = index;
            EnableApply();
        }
        return TRUE;
    case IDC_TEXT_SIZE:
        if (code == NBXN_COMMIT || code == NBXN_STEP) ReadSize();
        return TRUE;
    case IDC_TEXT_SIZE_UNIT:
        if (code == CBN_SELCHANGE) {
            WNumbox *box = NumboxFromItem(m_hWnd, IDC_TEXT_SIZE);
            if (box) {
                // The unit is switched first, so ReadSize sees the value as the box holds it in
                // the new unit.
                box->SetUnitFromCombo(IDC_TEXT_SIZE_UNIT);
                sizeUnit = static_cast<uint8_t>(box->m_nUnit);
            }
            ReadSize();
        }
        return TRUE;
    case IDC_TEXT_ALWAYS_APPLY:
        alwaysApply = !alwaysApply;
        ::InvalidateRect(::GetDlgItem(m_hWnd, id), nullptr, TRUE);
        EnableApply();
        return TRUE;
    case IDC_TEXT_CHAR_SHEET: RunCharacterSheet(); return TRUE;
    case IDC_TEXT_PARA_SHEET: RunParagraphSheet(); return TRUE;
    case IDC_TEXT_EXTRA: RunExtraSettings(); return TRUE;
    case IDC_TEXT_APPLY: ApplyChanges(); return TRUE;
    default: break;
    }
    if (const AlignmentButton *b = AlignmentOf(id)) {
        if (code == BN_CLICKED) {
            workingFormat.alignment = b->value;
            workingFormat.groupMask |= TF_ALIGNMENT;
            for (const AlignmentButton &other : kAlignment) ::InvalidateRect(::GetDlgItem(m_hWnd, other.id), nullptr, TRUE);
            EnableApply();
        }
        return TRUE;
    }
    return WPropertyPage::OnCommand(wParam, lParam);
}

// The pressed look comes from comparing the button's value with the working alignment, so at most
// one alignment button looks pressed. Bitmap offsets are cells times 16: row 15, column 7 starts
// at x 112, y 240.
void WTextPage::DrawAlignmentButton(const DRAWITEMSTRUCT *item) {
    int row = 27, column = alwaysApply ? 6 : 7;
    bool pushed = alwaysApply != 0;
    if (const AlignmentButton *b = AlignmentOf(static_cast<int>(item->CtlID))) {
        row = b->row;
        column = b->column;
        pushed = workingFormat.alignment == b->value;
    }
    uint32_t flags = pushed ? UI3D_CHECKED : 0;
    if (item->itemState & ODS_DISABLED) flags |= UI3D_DISABLED;
    Ui3DDrawBitmapButton(imageList, item->hDC, &item->rcItem, IDB_FRAMEWORK_BUTTONS_SMALL, column * 16, row * 16, 16,
                         16, flags);
    if (item->itemState & ODS_FOCUS) {
        RECT focus = item->rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item->hDC, &focus);
    }
}

LRESULT WTextPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TEXTPAGE_REFRESH) return Refresh();
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // Relies on the alignment ids lying between IDC_TEXT_ALIGN_LEFT_OVERHANG and
        // IDC_TEXT_ALIGN_LEFT; other owner-drawn items go to the base class.
        if (item && ((item->CtlID >= IDC_TEXT_ALIGN_LEFT_OVERHANG && item->CtlID <= IDC_TEXT_ALIGN_LEFT))) {
            DrawAlignmentButton(item);
            return TRUE;
        }
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}
