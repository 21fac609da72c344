/*
 * Lets the user edit the character formatting of a text record on a property sheet with a font
 * page and an optional alignment page. RunCharFormatSheet copies the caller's record into the
 * sheet, both pages edit that one work copy in place, and the copy goes back only when the sheet
 * ends with OK. On the way in, the record's mask bits become an entry mask that tells which values
 * are defined, and undefined ones are shown blank. The work copy's own mask then starts empty and
 * gathers a bit for what the user touches. CopyIn must therefore run before the sheet is shown,
 * since the pages fill their controls from the work copy.
 */
#include "text/dialogs/charsheet.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "text/dialogs/fontlist.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "text/textengine.h"
#include "base/base.h"
#include "text/dialogs/dlgshared.h"

IMPLEMENT_DYNAMIC(CDlgFontTab, WPropertyPage)
IMPLEMENT_DYNAMIC(CDlgAlgTab, WPropertyPage)
IMPLEMENT_DYNAMIC(CPSheetChar, WPropertySheet)

namespace {

constexpr DWORD kCharBoxStyle = NBX_NOUNITMENU;
// Private message in the WM_USER range. OnInitDialog posts it rather than setting the focus
// itself, so that WindowProc moves the focus after the dialog's own start-up focus handling is
// over.
constexpr UINT kFocusFaceList = 0x464;

/* Field of the style word for a list control: shift and width. */
struct StyleField {
    int id;
    int shift;
    // A mask of the field before shifting, not a number of bits: 7 covers three bits and 3 covers
    // two.
    uint32_t width;
    // Bit of groupMask set when the user picks a value. It differs from entryBit, which is tested
    // against the sheet's m_entryMask to see whether the value was defined on entry.
    int maskBit;
    uint32_t entryBit;
    UINT firstString;
    int count;
};
// The fields lie side by side in bits 18 to 30 of the style word. The list index is the stored
// code itself, so picking index 2 for the position stores 2 << 27.
const StyleField kStyleFields[] = {
    {IDC_CHAR_UNDERLINE, 18, 7, 4, CHAR_ENTRY_UNDERLINE, IDS_CHAR_LINE_TYPE_FIRST, 7},
    {IDC_CHAR_OVERLINE, 21, 7, 5, CHAR_ENTRY_OVERLINE, IDS_CHAR_LINE_TYPE_FIRST, 7},
    {IDC_CHAR_STRIKE, 24, 7, 6, CHAR_ENTRY_STRIKE, IDS_CHAR_LINE_TYPE_FIRST, 7},
    {IDC_CHAR_POSITION, 27, 3, 7, CHAR_ENTRY_POSITION, IDS_CHAR_POSITION_FIRST, 3},
    {IDC_CHAR_CAPITALS, 29, 3, 8, CHAR_ENTRY_CAPITALS, IDS_CHAR_CAPITALS_FIRST, 3},
};

// When set, these run the sheet and the dialogs in place of DoModal; their result is treated just
// like DoModal's.
CharSheetRunner g_sheetRunner = nullptr;
CharDialogRunner g_dialogRunner = nullptr;

int RunCharSheet(CPropertySheet &sheet) { return g_sheetRunner ? g_sheetRunner(sheet) : static_cast<int>(sheet.DoModal()); }
int RunCharDialog(CDialog &dialog) { return g_dialogRunner ? g_dialogRunner(dialog) : static_cast<int>(dialog.DoModal()); }

// Callers test the result for null before using it.
WNumbox *Box(HWND page, int id) { return NumboxFromItem(page, id); }


void HideItems(HWND page, const int *ids, int count) {
    for (int i = 0; i < count; ++i) ::ShowWindow(::GetDlgItem(page, ids[i]), SW_HIDE);
}

// The strings must have consecutive resource ids in code order, because callers take the list
// index as the stored code. A list that sorts its entries would break that.
void FillStrings(HWND page, int id, UINT first, int count) {
    ::SendDlgItemMessageA(page, id, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        ::SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(first + i)));
}

}  // namespace

/* ---- Plain helpers ---- */

int32_t RoundHalfAway(double value) {
    // Halves go away from zero on both sides: 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) =
    // -3. The result must fit 32 bits, as the cast does not check.
    return static_cast<int32_t>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

double RoundAdjustment(double value) {
    // Rounds to the nearest multiple of 5, halves away from zero: 7 gives trunc(9.5 / 5) * 5 = 5,
    // 7.5 gives 10 and -7.5 gives -10.
    return value > 0 ? std::trunc((value + 2.5) / 5) * 5 : std::trunc((value - 2.5) / 5) * 5;
}

// Works in place on a zero-terminated string. The write index never passes the read index, so no
// code is overwritten before it is read.
void SanitizeSampleCodes(uint16_t *codes) {
    int to = 0;
    for (int from = 0; codes[from] != 0; ++from) {
        uint16_t c = codes[from];
        // This comes before the test for control codes, which would otherwise drop tabs and
        // returns and join the words around them. A return followed by a line feed ends up as a
        // single space.
        if (c == '\t' || c == '\r') c = ' ';
        if (c < 32) continue;
        codes[to++] = c;
    }
    codes[to] = 0;
}

uint32_t CharEntryMask(uint32_t groupMask, uint32_t recordFlags) {
    // Entry bit i is taken from groupMask bit kFrom[i]; -1 marks the adjustment, which is kept in
    // recordFlags bit 2 instead. For example, the angle is groupMask bit 11 and becomes entry bit
    // 10. The entry bits in kAlignBoxes and DisableUndefined depend on this order.
    static const int kFrom[19] = {2, 10, 3, 4, 5, 6, 7, 8, 9, -1, 11, 12, 13, 14, 15, 17, 18, 16, 21};
    uint32_t entry = 0;
    for (int bit = 0; bit < 19; ++bit) {
        const bool set = kFrom[bit] < 0 ? (recordFlags & TextDlgBit(2)) != 0 : (groupMask & TextDlgBit(kFrom[bit])) != 0;
        if (set) entry |= TextDlgBit(bit);
    }
    return entry;
}

bool ConvertSpacingMode(int from, int to, double charHeight, double size, double *box, int32_t *before,
                        int32_t *after) {
    // Mode 1 holds absolute lengths; 0 and 2 are relative to the character height and to the font
    // size. Going between 0 and 2 leaves the numbers as they are and only their base changes.
    if (from == to || (from != 1 && to != 1)) return true;
    const double base = (from == 0 || to == 0) ? charHeight : size;
    // A zero base would divide by zero or wipe out the values, so they are left untouched and the
    // caller is told.
    if (base == 0) return false;
    // The box value is a percentage, while before and after count 1000000 as the whole base. With
    // a base of 200, a box value of 300 becomes 150 and a before of 50 becomes 250000; the other
    // branch turns them back into 300 and 50.
    if (from == 1) {
        *box = *box / base * 100;
        *before = RoundHalfAway(*before / base * 1000000);
        *after = RoundHalfAway(*after / base * 1000000);
    } else {
        *box = *box * base / 100;
        *before = RoundHalfAway(base * *before / 1000000);
        *after = RoundHalfAway(base * *after / 1000000);
    }
    return true;
}

double ConvertPlacementValue(double value, int toAbsolute, double size) {
    // Relative values are percentages of the size: at size 400, 5 becomes 20 and 20 becomes 5
    // again. With no size there is nothing to relate to, so the value stays.
    if (size == 0) return value;
    return toAbsolute ? size * value / 100 : value / size * 100;
}

// Returns the runner that was set before, so that a caller can put it back; null goes back to
// DoModal.
CharSheetRunner CharSetSheetRunner(CharSheetRunner runner) {
    return std::exchange(g_sheetRunner, runner);
}

CharDialogRunner CharSetDialogRunner(CharDialogRunner runner) {
    return std::exchange(g_dialogRunner, runner);
}

/* ---- The sheet ---- */

CPSheetChar::CPSheetChar(LPCSTR caption, CWnd *parent, int noAlignmentPage, UINT firstPage)
    : WPropertySheet(caption, parent, firstPage) {
    // Registered before the pages exist and unregistered at the very end of the destructor, so
    // that the class outlasts the boxes that use it.
    NumboxRegisterClass();
    m_fontPage = new CDlgFontTab(this);
    AddPage(m_fontPage);
    // Without this page m_alignPage is not assigned here, yet the destructor deletes it and
    // HelpContext compares it, so it has to start out null.
    if (!noAlignmentPage) {
        m_alignPage = new CDlgAlgTab(this);
        AddPage(m_alignPage);
    }
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
    SetButtonMask(WPS_BUTTON_OK | WPS_BUTTON_CANCEL | WPS_BUTTON_HELP);
}

CPSheetChar::~CPSheetChar() {
    // The window goes first, because its pages still draw from the sample object and belong to the
    // page objects deleted below.
    if (m_hWnd) DestroyWindow();
    DestroyTextObject(static_cast<TextObject *>(m_sampleObject));
    m_sampleObject = nullptr;
    delete m_fontPage;
    delete m_alignPage;
    NumboxUnregisterClass();
}

void CPSheetChar::CopyIn(const TextFormatRecord *record, const uint8_t *sizeUnit, int noShift, int noAdjustment,
                         const uint16_t *sample, void *environment, int restrict) {
    m_restrict = restrict;
    m_noShift = noShift;
    m_noAdjustment = noAdjustment;
    m_work = *record;
    // The alignment page hides the controls of these three fields when noShift is set, so they are
    // zeroed here rather than carrying values the user cannot see.
    if (noShift) m_work.verticalShift = m_work.horizontalShift = m_work.charAngle = 0;
    if (noAdjustment) m_work.kerning = 0;
    m_sizeUnit = sizeUnit ? *sizeUnit : static_cast<uint8_t>(UNIT_POINT);
    // Taken from the caller's record, whose masks say which values are defined. The work copy's
    // masks are then cleared and from here on mean "changed by the user".
    m_entryMask = CharEntryMask(record->groupMask, record->recordFlags);
    m_work.groupMask = 0;
    m_work.recordFlags &= ~(TextDlgBit(0) | TextDlgBit(1) | TextDlgBit(2));
    // Zero means that no unit has been shown yet; the font page replaces it with m_sizeUnit when
    // it opens.
    m_shownSizeUnit = 0;
    m_sample = sample;
    // The previews show at most 41 codes of the sample, control codes removed.
    int n = 0;
    // Room is needed for SAMPLE_CODES_MAX codes and the terminator. The cut is made before the
    // clean-up, so a dropped control code is not made up for by a later one.
    if (sample)
        for (; n < SAMPLE_CODES_MAX && sample[n]; ++n) m_sampleCodes[n] = sample[n];
    m_sampleCodes[n] = 0;
    SanitizeSampleCodes(m_sampleCodes);
    // Reached with no sample, an empty one, or one made only of dropped control codes; a sample of
    // spaces is kept.
    if (m_sampleCodes[0] == 0) SampleCodesFromString(IDS_CHAR_SAMPLE_TEXT, m_sampleCodes, SAMPLE_CODES_MAX + 1);
    // Frees the object of an earlier call, so that CopyIn can be repeated on the same sheet.
    DestroyTextObject(static_cast<TextObject *>(m_sampleObject));
    m_sampleObject = environment ? MakeSampleObject(static_cast<TextEnvironment *>(environment), m_sampleCodes)
                                 : nullptr;
}

// The caller owns the returned object and must free it with DestroyTextObject. Null means it could
// not be built, and the preview then falls back to a plain face sample.
void *CPSheetChar::MakeSampleObject(TextEnvironment *environment, const uint16_t *codes) {
    // A free text at the origin, identity placement, holding the sample in one paragraph.
    TextFlowFrame description;
    std::memset(&description, 0, sizeof description);
    description.flowFlags = FLOW_RECTANGULAR;
    description.frameId = -1;
    MtxIdentity(&description.placement);
    const int32_t style = environment->styleTable ? GetFreeTextStyle(environment->styleTable) : 0;
    TextObject *object = CreateTextObject(environment, &description, style, 1);
    bool made = object && object->valid && object->paragraphs.count > 0;
    if (made) {
        TextParagraph *paragraph = object->paragraphs.items[0];
        // Inserting at charCount appends. The first failed insertion ends the loop, and the
        // half-filled object is thrown away rather than shown.
        for (int i = 0; made && codes[i]; ++i) made = paragraph->InsertCell(paragraph->charCount, codes[i], 0) != 0;
    }
    if (made) return object;
    DestroyTextObject(object);
    return nullptr;
}

// The whole record is overwritten, masks included, so the caller gets groupMask listing what was
// changed in the sheet instead of what it passed in.
void CPSheetChar::CopyOut(TextFormatRecord *record, uint8_t *sizeUnit) {
    m_work.recordFlags &= ~TextDlgBit(3);
    *record = m_work;
    if (sizeUnit) *sizeUnit = m_sizeUnit;
}

UINT CPSheetChar::HelpContext() const {
    const CPropertyPage *page = GetActivePage();
    if (page && page == m_fontPage) return IDD_CHAR_FONT_PAGE;
    // The test of page matters here: with no active page and no alignment page both pointers are
    // null and would compare equal.
    if (page && page == m_alignPage) return IDD_CHAR_ALIGN_PAGE;
    return 0;
}

BOOL CPSheetChar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The command can arrive under the framework's ID_HELP or under the standard button id IDHELP;
    // both open the topic of the page in front.
    if (LOWORD(wParam) == ID_HELP || LOWORD(wParam) == IDHELP) {
        HelpShowContext(m_helpFile, m_hWnd, HelpContext());
        return TRUE;
    }
    return WPropertySheet::OnCommand(wParam, lParam);
}

// Returns 1 when the user confirmed, and 0 on cancel, on a null record or when there are no screen
// faces. The caller's record and unit are written only in the first case.
int RunCharFormatSheet(TextFormatRecord *record, uint8_t *sizeUnit, int noShift, const uint16_t *sample,
                       HWND parent, void *environment, int noAlignmentPage, int restrict, int noAdjustment) {
    if (!record) return 0;
    if (FMGetScreenFaceCount() == 0) {
        UiMessageBox(parent, LoadStr(IDS_CHAR_NO_FACES), LoadStr(IDS_CHAR_NO_FACES_CAPTION),
                     MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const HINSTANCE savedModule = AfxGetResourceHandle();
    // Templates and strings are loaded from the utilities module while the sheet lives. The
    // previous module is put back only after the sheet is deleted; an early return placed between
    // the two would leave the wrong one set.
    AfxSetResourceHandle(UtilGetResourceModule());
    char caption[64];
    lstrcpynA(caption, LoadStr(IDS_CHAR_SHEET_CAPTION), sizeof caption);
    CPSheetChar *sheet = new CPSheetChar(caption, CWnd::FromHandle(parent), noAlignmentPage);
    sheet->CopyIn(record, sizeUnit, noShift, noAdjustment, sample, environment, restrict);
    const int result = RunCharSheet(*sheet);
    if (result == IDOK) sheet->CopyOut(record, sizeUnit);
    delete sheet;
    AfxSetResourceHandle(savedModule);
    return result == IDOK ? 1 : 0;
}

/* ---- Font page ---- */

CDlgFontTab::CDlgFontTab(CPSheetChar *sheet) : WPropertyPage(IDD_CHAR_FONT_PAGE), m_sheet(sheet) {}

BOOL CDlgFontTab::OnInitDialog() {
    WPropertyPage::OnInitDialog();
    m_page = m_hWnd;
    CPSheetChar &s = *m_sheet;
    TextFormatRecord &w = s.m_work;
    // A size typed out of range is brought into it with a message that names the field
    // and the range (0 became 0.001 pt without a word).
    if (!NumboxInitialize(m_page, IDC_CHAR_SIZE, kCharBoxStyle | NBX_RANGEBOX, IDC_CHAR_SIZE_LABEL, 0,
                          IDC_CHAR_SIZE_UNITS, nullptr) ||
        !NumboxInitialize(m_page, IDC_CHAR_ADJUST, kCharBoxStyle, 0, 0, 0, nullptr))
        return FALSE;
    // A unit outside 1 to 13 falls back to points before it reaches the box.
    if (s.m_sizeUnit == 0 || s.m_sizeUnit > 13) s.m_sizeUnit = UNIT_POINT;
    if (s.m_shownSizeUnit == 0) s.m_shownSizeUnit = s.m_sizeUnit;
    NumboxSetup(m_page, IDC_CHAR_SIZE, 3, 10583333, w.font.size, kTextDlgLengthUnits, s.m_shownSizeUnit, 0.0, 3527, -1);
    NumboxSetup(m_page, IDC_CHAR_ADJUST, -100, 10000, w.kerning, nullptr, UNIT_PLAIN_21, 0.0, 5, UNIT_PLAIN_21);
    // NumboxSetup has just put in a value, so blanking an undefined one has to come after it.
    if (!(s.m_entryMask & CHAR_ENTRY_ADJUSTMENT))
        if (WNumbox *b = Box(m_page, IDC_CHAR_ADJUST)) b->SetHasValue(FALSE);
    if (!(s.m_entryMask & CHAR_ENTRY_SIZE)) {
        if (WNumbox *b = Box(m_page, IDC_CHAR_SIZE)) b->SetHasValue(FALSE);
        ::SendDlgItemMessageA(m_page, IDC_CHAR_SIZE_UNITS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    for (const StyleField &f : kStyleFields) {
        FillStrings(m_page, f.id, f.firstString, f.count);
        // For the strike field this is (styleWord >> 24) & 7. An undefined field selects -1, which
        // leaves the list blank.
        const int code = static_cast<int>((w.font.styleWord >> f.shift) & f.width);
        ::SendDlgItemMessageA(m_page, f.id, CB_SETCURSEL, (s.m_entryMask & f.entryBit) ? code : -1, 0);
    }
    FontListFill(m_page, IDC_CHAR_FACE, 0, 0, 0);
    FontListSelectFace(m_page, IDC_CHAR_FACE, 0, w.font.face);
    FillStyleList();
    // FillStyleList has just selected a style, so an undefined one is blanked again here.
    if (!(s.m_entryMask & CHAR_ENTRY_STYLE))
        ::SendDlgItemMessageA(m_page, IDC_CHAR_STYLE, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (s.m_restrict) DisableUndefined();
    if (s.m_noAdjustment) {
        const int ids[] = {IDC_CHAR_ADJUST_LABEL, IDC_CHAR_ADJUST, IDC_CHAR_ADJUST_UNIT};
        HideItems(m_page, ids, 3);
    }
    ::PostMessageA(m_page, kFocusFaceList, IDC_CHAR_FACE, 0);
    return TRUE;
}

BOOL CDlgFontTab::OnKillActive() {
    // Typing not yet committed is committed as leaving the field would; a size brought
    // into range keeps the page, on its field, so that the user sees what it now holds.
    WNumbox *box = Box(m_page, IDC_CHAR_SIZE);
    if (box != nullptr) box->CommitPendingEdit();
    if (box != nullptr && box->HoldIfBroughtIntoRange()) return FALSE;
    return WPropertyPage::OnKillActive();
}

// Used in restricted mode, where a value that was undefined on entry may not be set. A value's
// label and placement button are listed with its box so that they follow it.
void CDlgFontTab::DisableUndefined() {
    TextDlgDisableUnset(m_page, m_sheet->m_entryMask,
                        {{CHAR_ENTRY_SIZE, {IDC_CHAR_SIZE, IDC_CHAR_SIZE_UNITS, IDC_CHAR_SIZE_LABEL}},
                         {CHAR_ENTRY_UNDERLINE, {IDC_CHAR_UNDERLINE, IDC_CHAR_UNDERLINE_LABEL, IDC_CHAR_UNDER_PLACE}},
                         {CHAR_ENTRY_OVERLINE, {IDC_CHAR_OVERLINE, IDC_CHAR_OVERLINE_LABEL, IDC_CHAR_OVER_PLACE}},
                         {CHAR_ENTRY_STRIKE, {IDC_CHAR_STRIKE, IDC_CHAR_STRIKE_LABEL, IDC_CHAR_STRIKE_PLACE}},
                         {CHAR_ENTRY_ADJUSTMENT, {IDC_CHAR_ADJUST, IDC_CHAR_ADJUST_LABEL, IDC_CHAR_ADJUST_UNIT}},
                         {CHAR_ENTRY_POSITION, {IDC_CHAR_POSITION, IDC_CHAR_POSITION_LABEL}},
                         {CHAR_ENTRY_CAPITALS, {IDC_CHAR_CAPITALS, IDC_CHAR_CAPITALS_LABEL}},
                         {CHAR_ENTRY_STYLE, {IDC_CHAR_STYLE, IDC_CHAR_STYLE_LABEL}}});
}

// Fills the style list for the current face and may also change font.styleWord without marking it
// in groupMask; OnFaceChange compares the word before and after the call to do the marking.
void CDlgFontTab::FillStyleList() {
    TextFontRecord &font = m_sheet->m_work.font;
    if (font.face < 0) return;
    HWND list = ::GetDlgItem(m_page, IDC_CHAR_STYLE);
    uint32_t styles = 0;
    if (!FMGetFaceStyles(font.face, &styles)) {
        ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
        return;
    }
    styles &= FM_STYLE_BITS;
    // When the face lacks the current style, its lowest available one is taken: styles & (~styles
    // + 1) keeps the lowest set bit, so binary 0110 gives 0010. The other bits of the style word,
    // such as the underline, stay.
    if (styles && !(font.styleWord & FM_STYLE_BITS & styles))
        font.styleWord = (font.styleWord & ~FM_STYLE_BITS) | (styles & (~styles + 1));
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    // The final count also decides whether the list and its label are enabled, since a single
    // style leaves nothing to choose.
    int count = 0, selected = -1;
    for (int k = 0; k < 18; ++k) {
        if (!(styles & TextDlgBit(k))) continue;
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(IDS_TEXT_STYLE_NAME_FIRST + k)));
        if (selected < 0 && (font.styleWord & TextDlgBit(k))) selected = count;
        ++count;
    }
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    ::EnableWindow(list, count > 1);
    ::EnableWindow(::GetDlgItem(m_page, IDC_CHAR_STYLE_LABEL), count > 1);
}

// The reverse of FillStyleList: it walks the face's style bits in the same order and returns the
// one at the given list position. With styles 0101, index 1 gives bit 2. The two loops must stay
// in step.
uint32_t CDlgFontTab::StyleFromIndex(int index, int face) {
    uint32_t styles = 0;
    if (!FMGetFaceStyles(face, &styles)) return FM_STYLE_PLAIN;
    int n = 0;
    for (int k = 0; k < 18; ++k) {
        if (!(styles & TextDlgBit(k))) continue;
        if (n++ == index) return TextDlgBit(k);
    }
    return FM_STYLE_PLAIN;
}

void CDlgFontTab::LoadPlacement(int decoration) {
    // A decoration has four consecutive entries, so decoration 2 starts at entry 8. The dialog
    // works on this copy, which is what makes cancelling possible.
    std::memcpy(m_placement, &m_sheet->m_work.decorations[decoration * 4], sizeof m_placement);
}

void CDlgFontTab::StorePlacement(int decoration) {
    std::memcpy(&m_sheet->m_work.decorations[decoration * 4], m_placement, sizeof m_placement);
}

void CDlgFontTab::OnFaceChange() {
    TextFormatRecord &w = m_sheet->m_work;
    const int face = FontListGetSelectedFace(m_page, IDC_CHAR_FACE, 0);
    // Nothing is selected, so the record keeps its face.
    if (face < 0) return;
    const uint32_t before = w.font.styleWord;
    w.font.face = face;
    FillStyleList();
    w.groupMask |= TextDlgBit(2);
    // The style counts as changed only if FillStyleList had to replace it because the new face
    // lacks it.
    if (w.font.styleWord != before) w.groupMask |= TextDlgBit(3);
    ::InvalidateRect(::GetDlgItem(m_page, IDC_CHAR_PREVIEW), nullptr, FALSE);
}

void CDlgFontTab::OnPlacementButton(int decoration) {
    static const UINT kTitles[3] = {IDS_CHAR_UNDERLINE_TITLE, IDS_CHAR_OVERLINE_TITLE, IDS_CHAR_STRIKE_TITLE};
    LoadPlacement(decoration);
    // The dialog edits m_placement directly, even before OK. The record stays as it was on cancel
    // because StorePlacement is then skipped.
    CDlgCharValues dialog(m_placement, m_sheet->m_work.font.size, LoadStr(kTitles[decoration]), this);
    if (RunCharDialog(dialog) != IDOK) return;
    StorePlacement(decoration);
    uint32_t &flags = m_sheet->m_work.recordFlags;
    if (decoration == 0)
        flags = dialog.m_changed ? (flags | TextDlgBit(1)) : (flags & ~TextDlgBit(1));
    else
        flags |= TextDlgBit(1);
}

BOOL CDlgFontTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    TextFormatRecord &w = m_sheet->m_work;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == NBXN_COMMIT && id == IDC_CHAR_SIZE) {
        TextDlgShowAgain(m_page, id);
        w.groupMask |= TextDlgBit(10);
        w.font.size = static_cast<int32_t>(NumboxGetValue(m_page, id, -1));
        // The unit is kept with the size, as the user may have typed or chosen another one;
        // CopyOut hands it to the caller.
        if (WNumbox *b = Box(m_page, id)) m_sheet->m_shownSizeUnit = m_sheet->m_sizeUnit = static_cast<uint8_t>(b->m_nUnit);
    } else if (code == NBXN_COMMIT && id == IDC_CHAR_ADJUST) {
        TextDlgShowAgain(m_page, id);
        // The adjustment is marked in recordFlags, not in groupMask, matching the -1 in
        // CharEntryMask.
        w.recordFlags |= TextDlgBit(2);
        const double v = RoundAdjustment(NumboxGetValue(m_page, id, UNIT_PLAIN_21));
        // The rounded value is put back into the box and read from there, so that the box and the
        // record agree: typing 7 shows and stores 5.
        NumboxSetValue(m_page, id, v, UNIT_PLAIN_21);
        w.kerning = static_cast<int32_t>(NumboxGetValue(m_page, id, UNIT_PLAIN_21));
    } else if (code == CBN_SELCHANGE && id == IDC_CHAR_STYLE) {
        const int at = static_cast<int>(::SendDlgItemMessageA(m_page, id, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is selected.
        if (at >= 0) {
            w.groupMask |= TextDlgBit(3);
            w.font.styleWord = (w.font.styleWord & ~FM_STYLE_BITS) | StyleFromIndex(at, w.font.face);
            ::InvalidateRect(::GetDlgItem(m_page, IDC_CHAR_PREVIEW), nullptr, FALSE);
        }
    } else if (code == LBN_SELCHANGE && id == IDC_CHAR_FACE) {
        // LBN_SELCHANGE and CBN_SELCHANGE have the same numeric value, so it is the id that tells
        // these branches apart.
        OnFaceChange();
    } else if (code == CBN_SELCHANGE && id == IDC_CHAR_SIZE_UNITS) {
        if (WNumbox *b = Box(m_page, IDC_CHAR_SIZE)) {
            b->SetUnitFromCombo(IDC_CHAR_SIZE_UNITS);
            // Only the unit in which the size is shown changes, so no groupMask bit is set.
            m_sheet->m_shownSizeUnit = m_sheet->m_sizeUnit = static_cast<uint8_t>(b->m_nUnit);
        }
    } else if (code == BN_CLICKED && (id == IDC_CHAR_UNDER_PLACE || id == IDC_CHAR_OVER_PLACE ||
                                      id == IDC_CHAR_STRIKE_PLACE)) {
        OnPlacementButton(id == IDC_CHAR_UNDER_PLACE ? 0 : id == IDC_CHAR_OVER_PLACE ? 1 : 2);
    } else if (code == CBN_SELCHANGE) {
        // This branch takes the remaining list selections, so the style and unit lists must be
        // handled above it.
        for (const StyleField &f : kStyleFields) {
            if (f.id != id) continue;
            const int at = static_cast<int>(::SendDlgItemMessageA(m_page, id, CB_GETCURSEL, 0, 0));
            if (at < 0) break;
            w.groupMask |= TextDlgBit(f.maskBit);
            // The field is cleared before the new code is put in, as a plain OR would mix it with
            // the old one.
            w.font.styleWord = (w.font.styleWord & ~(f.width << f.shift)) | (static_cast<uint32_t>(at) << f.shift);
            ::InvalidateRect(::GetDlgItem(m_page, IDC_CHAR_PREVIEW), nullptr, FALSE);
        }
    }
    return WPropertyPage::OnCommand(wParam, lParam);
}

void CDlgFontTab::DrawPreview() {
    const TextFormatRecord &w = m_sheet->m_work;
    FaceInfo info;
    if (!FMGetFaceInfo(w.font.face, &info)) return;
    ::SetDlgItemTextA(m_page, IDC_CHAR_TYPE_TEXT,
                      info.faceKind == 0 ? LoadStr(IDS_CHAR_TYPE_OUTLINE)
                                         : info.faceKind == 1 ? LoadStr(IDS_CHAR_TYPE_SYSTEM) : "");
    HWND preview = ::GetDlgItem(m_page, IDC_CHAR_PREVIEW);
    HDC dc = ::GetDC(preview);
    RECT r;
    ::GetClientRect(preview, &r);
    ::InflateRect(&r, -1, -1);
    const int saved = BeginSampleBox(dc, r);
    // The text engine's own layout is preferred; the plain sample of the face is drawn when there
    // is no sample object or a step of its layout fails.
    if (!DrawSampleObject(dc, r)) DrawFaceSample(dc, r, w.font.face, w.font.styleWord, m_sheet->m_sampleCodes);
    ::RestoreDC(dc, saved);
    ::ReleaseDC(preview, dc);
}

// The rectangle is passed by value, so the inset made here does not shrink the box used by the
// caller's fallback.
bool CDlgFontTab::DrawSampleObject(HDC dc, RECT r) {
    TextObject *object = static_cast<TextObject *>(m_sheet->m_sampleObject);
    if (!object || object->paragraphs.count < 1) return false;
    const TextFormatRecord &w = m_sheet->m_work;
    ::InflateRect(&r, -4, -7);
    const int32_t h = r.bottom - r.top;
    if (h <= 0) return false;
    // Character attributes only (no position, fill or outline), at the preview's height.
    TextFormatRecord format;
    std::memset(&format, 0, sizeof format);
    // Covers bits 2 to 6 and 8 to 18; bit 7, the position, is left out so that raised or lowered
    // text still sits on the line.
    format.groupMask = (0x1Fu << 2) | (0x7FFu << 8);
    format.recordFlags = TextDlgBit(1);
    SetTextFormatDefaults(&format, 0);
    // Set again because SetTextFormatDefaults was given the whole record and may have filled the
    // mask too.
    format.groupMask = (0x1Fu << 2) | (0x7FFu << 8);
    format.font = w.font;
    // The preview's height replaces the chosen size, so a very small or very large size still
    // gives a readable sample.
    format.font.size = h;
    SetDefaultDecorations(format.decorations);
    TextParagraph *paragraph = object->paragraphs.items[0];
    bool applied = true;
    {
        // The inner block ends this access to the paragraph's style before the text is measured.
        TextStyleAccess style(paragraph, paragraph->styleNumber);
        for (int32_t i = 0; applied && i < paragraph->charCount; ++i)
            applied = paragraph->ApplyFormatToCell(i, &format, style.Get(), 0) != 0;
    }
    if (!applied || !paragraph->Measure(0, paragraph->charCount - 1)) return false;
    MarkTextLines(object, 0, 3);
    if (!EnsureTextLayout(object, 0) || object->lines.count < 1) return false;
    const int32_t textWidth = object->lines.items[0]->width;
    const int width = r.right - r.left;
    const int saved = ::SaveDC(dc);
    // Stays at failure if no drawing context can be attached, which makes the function return
    // false and the caller draw the plain sample.
    int result = TEXT_DRAW_FAILED;
    if (CGIContext *ctx = CGIAttachDC(dc)) {
        // y grows upwards in the text; the frame's placement turns it over and puts the
        // first line's baseline 4 pixels above the bottom, the line centred when narrower.
        TextFlowFrame *frame = object->frames.items[0];
        // The frame belongs to the sample object, which is used again at the next repaint, so its
        // placement is put back after drawing.
        const AffineMatrix kept = frame->placement;
        MtxIdentity(&frame->placement);
        MtxSetLinear(&frame->placement, 1, 0, 0, -1);
        const int32_t baseline = object->lines.items[0]->baseline;
        // With the flip, a text height y lands at offset - y. For a bottom of 53 and a baseline of
        // -10 the offset is 39 and the baseline lands at 49, 4 above the bottom. A text 120 wide
        // in a box 200 wide starts 40 to the right of its left edge.
        MtxSetOffset(&frame->placement, textWidth < width ? r.left + (width - textWidth) / 2 : r.left,
                     r.bottom - 4 + baseline);
        result = DrawTextLines(object, ctx, 0, object->lines.count - 1, 0, 0);
        frame->placement = kept;
        CGIDetachDC(ctx);
    }
    ::RestoreDC(dc, saved);
    return result != TEXT_DRAW_FAILED;
}

LRESULT CDlgFontTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM:
        if (wParam == IDC_CHAR_PREVIEW) {
            DrawPreview();
            return TRUE;
        }
        if (wParam == IDC_CHAR_FACE) {
            DrawFontItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        }
        break;
    case WM_MEASUREITEM:
        if (wParam == IDC_CHAR_FACE) {
            MeasureFontItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
            return TRUE;
        }
        break;
    case WM_COMPAREITEM:
        if (wParam == IDC_CHAR_FACE) {
            // For WM_COMPAREITEM Windows takes the dialog procedure's return value as the answer,
            // so the order itself is returned and not TRUE.
            const LRESULT order = CompareFontItems(reinterpret_cast<const COMPAREITEMSTRUCT *>(lParam));
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, order);
            return order;
        }
        break;
    case WM_CHARTOITEM:
        // WM_CHARTOITEM carries the list's window handle in lParam and the typed character in the
        // low word of wParam, so the list is recognised by handle, not by id.
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, IDC_CHAR_FACE))
            return FontListFindString(m_hWnd, IDC_CHAR_FACE, 0, LOWORD(wParam));
        break;
    case kFocusFaceList: ::SetFocus(::GetDlgItem(m_hWnd, static_cast<int>(wParam))); return 0;
    default: break;
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}

/* ---- Alignment page ---- */

namespace {
/* Alignment code -> radio button. */
const int kAlignButtons[6] = {101, 96, 97, 98, 99, 100};

// One row drives showing, blanking and storing a box, with the member pointer naming the field it
// edits. The maskBit and entryBit of a row must agree with the table in CharEntryMask.
struct AlignBox {
    int id;
    int maskBit;
    uint32_t entryBit;
    int32_t TextFormatRecord::*field;
    // A scale of 1 also marks a length in internal units, while other rows are plain numbers. An
    // angle of 45 is stored as 45000000; the largest, 360, gives 360000000 and still fits 32 bits.
    double scale;  // stored = shown x scale
    double minimum, maximum, step;
    int decimals;
};
const AlignBox kAlignBoxes[] = {
    {IDC_CHAR_SHIFT1, 13, TextDlgBit(12), &TextFormatRecord::verticalShift, 1, -kTextDlgMaxLength, kTextDlgMaxLength, 1, 0},
    {IDC_CHAR_SHIFT2, 12, TextDlgBit(11), &TextFormatRecord::horizontalShift, 1, -kTextDlgMaxLength, kTextDlgMaxLength, 1, 0},
    {IDC_CHAR_ANGLE, 11, TextDlgBit(10), &TextFormatRecord::charAngle, 1000000, -180, 360, 5, 4},
    {IDC_CHAR_SPACING, 15, TextDlgBit(14), &TextFormatRecord::charSpacing, 10000, -100, 2000, 1, 4},
    {IDC_CHAR_WORD, 17, TextDlgBit(15), &TextFormatRecord::wordSpacing, 10000, 0, 2000, 1, 4},
    {IDC_CHAR_HIDDEN, 16, TextDlgBit(17), &TextFormatRecord::boundarySpacing, 10000, 0, 2000, 1, 4},
};
}  // namespace

// Measures the box of a space, ascent plus descent, in the given font. An unknown face or kind, a
// font that cannot be made or a failed measurement gives the font size instead.
int32_t GetCharHeight(const TextFontRecord &font) {
    FaceInfo info;
    if (!FMGetFaceInfo(font.face, &info) || (info.faceKind != 0 && info.faceKind != 1)) return font.size;
    const FontHandle handle = FMCreateFont(nullptr, font.face, font.styleWord, font.size, nullptr, 0, 1);
    if (!handle) return font.size;
    const uint16_t space = ' ';
    CharBox box;
    const int32_t height = FMGetCharBoxes(handle, &space, 1, &box) ? box.ascent + box.descent : font.size;
    // The font is released whether or not the measurement worked.
    FMReleaseFont(handle);
    return height;
}

CDlgAlgTab::CDlgAlgTab(CPSheetChar *sheet) : WPropertyPage(IDD_CHAR_ALIGN_PAGE), m_sheet(sheet) {}

// Sets the box up from m_lineValue, which must already be converted to the new mode. Afterwards
// the box's unit tells StoreLineSpacing how to scale the value.
void CDlgAlgTab::SetLineSpacingMode(int mode) {
    if (mode == 1)
        NumboxSetup(m_page, IDC_CHAR_LINE, 0, kTextDlgMaxLength, m_lineValue, kTextDlgPointUnit, UNIT_POINT, 0.0, kTextDlgPoint, -1);
    else
        NumboxSetup(m_page, IDC_CHAR_LINE, 0, 2000, m_lineValue, nullptr, UNIT_PLAIN_21, 0.0, 1, UNIT_PLAIN_21);
    NumboxSetDecimals(m_page, IDC_CHAR_LINE, mode == 1 ? 3 : 4);
}

BOOL CDlgAlgTab::OnInitDialog() {
    WPropertyPage::OnInitDialog();
    m_page = m_hWnd;
    const CPSheetChar &s = *m_sheet;
    const TextFormatRecord &w = s.m_work;
    // The boxes are all initialised before any is set up, and a failure ends the start-up at once.
    for (const AlignBox &b : kAlignBoxes)
        if (!NumboxInitialize(m_page, b.id, kCharBoxStyle, 0, 0, 0, nullptr)) return FALSE;
    if (!NumboxInitialize(m_page, IDC_CHAR_LINE, kCharBoxStyle, 0, 0, 0, nullptr)) return FALSE;
    for (const AlignBox &b : kAlignBoxes) {
        const double shown = (w.*b.field) / b.scale;
        if (b.scale == 1)
            NumboxSetup(m_page, b.id, b.minimum, b.maximum, shown, nullptr, UNIT_INTERNAL, 0.0, b.step, -1);
        else
            NumboxSetup(m_page, b.id, b.minimum, b.maximum, shown, nullptr, UNIT_PLAIN_21, 0.0, b.step, UNIT_PLAIN_21);
        NumboxSetDecimals(m_page, b.id, b.decimals);
        if (!(s.m_entryMask & b.entryBit))
            if (WNumbox *box = Box(m_page, b.id)) box->SetHasValue(FALSE);
    }
    FillStrings(m_page, IDC_CHAR_LINE_MODE, IDS_CHAR_UNIT_CHAR_HEIGHT, 3);
    const int mode = static_cast<int>(w.spacingUnit);
    // Relative line spacing is stored in ten-thousandths of a percent, so 1200000 is shown as 120;
    // in mode 1 the stored length is used as it is.
    m_lineValue = mode == 1 ? static_cast<double>(w.lineSpacing) : w.lineSpacing / 10000.0;
    ::SendDlgItemMessageA(m_page, IDC_CHAR_LINE_MODE, CB_SETCURSEL, (s.m_entryMask & TextDlgBit(18)) ? mode : -1, 0);
    if (mode == 1) {
        NumboxSetup(m_page, IDC_CHAR_LINE, 0, kTextDlgMaxLength, w.lineSpacing, kTextDlgPointUnit, UNIT_POINT, 0.0, kTextDlgPoint, -1);
        NumboxSetDecimals(m_page, IDC_CHAR_LINE, 3);
    } else {
        NumboxSetup(m_page, IDC_CHAR_LINE, 0, 2000, w.lineSpacing / 10000.0, nullptr, UNIT_PLAIN_21, 0.0, 1,
                    UNIT_PLAIN_21);
        NumboxSetDecimals(m_page, IDC_CHAR_LINE, 4);
    }
    if (!(s.m_entryMask & TextDlgBit(16)))
        if (WNumbox *box = Box(m_page, IDC_CHAR_LINE)) box->SetHasValue(FALSE);
    // The check keeps the index inside kAlignButtons; a larger code leaves the buttons as they
    // are.
    if (w.alignment <= 5) ::CheckRadioButton(m_page, 96, 101, kAlignButtons[w.alignment]);
    if (s.m_noShift) {
        // The controls of both shifts and the angle, the fields that CopyIn zeroes for noShift.
        const int ids[] = {77, 78, 110, 75, 76, 109, 79, 80, 81};
        HideItems(m_page, ids, 9);
    }
    // The boundary spacing controls are hidden in every case, although their box is set up with
    // the others.
    const int hidden[] = {122, 123, 74};
    HideItems(m_page, hidden, 3);
    if (s.m_restrict) DisableUndefined();
    WinCenterOnParent(m_page);
    return TRUE;
}

// These are entry bits as made by CharEntryMask, not groupMask bits: the alignment is 13 here but
// 14 in groupMask.
void CDlgAlgTab::DisableUndefined() {
    TextDlgDisableUnset(m_page, m_sheet->m_entryMask,
                        {{TextDlgBit(14), {86, 88, 89}},
                         {TextDlgBit(15), {90, 91, 92}},
                         {TextDlgBit(16), {93, 94, 95}},
                         {TextDlgBit(17), {122, 123, 74}},
                         {TextDlgBit(13), {101, 96, 98, 97, 99, 100}},
                         {TextDlgBit(11), {75, 76, 109}},
                         {TextDlgBit(12), {77, 78, 110}},
                         {TextDlgBit(10), {79, 80, 81}}});
}

void CDlgAlgTab::StoreLineSpacing() {
    TextFormatRecord &w = m_sheet->m_work;
    const WNumbox *box = Box(m_page, IDC_CHAR_LINE);
    // The scale follows the unit the box has now, not spacingUnit, so the box must be switched
    // before this is called. In percent, 120 is stored as 1200000.
    const bool points = box && box->m_nUnit == UNIT_POINT;
    w.lineSpacing = static_cast<uint32_t>(points ? RoundHalfAway(m_lineValue) : RoundHalfAway(m_lineValue * 10000));
}

BOOL CDlgAlgTab::OnCommand(WPARAM wParam, LPARAM lParam) {
    TextFormatRecord &w = m_sheet->m_work;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == NBXN_COMMIT) {
        TextDlgShowAgain(m_page, id);
        if (id == IDC_CHAR_LINE) {
            const WNumbox *box = Box(m_page, id);
            m_lineValue = NumboxGetValue(m_page, id, box && box->m_nUnit == UNIT_POINT ? -1 : UNIT_PLAIN_21);
            w.groupMask |= TextDlgBit(18);
            StoreLineSpacing();
        }
        for (const AlignBox &b : kAlignBoxes) {
            if (b.id != id) continue;
            w.groupMask |= TextDlgBit(b.maskBit);
            // Lengths are read in stored units and only rounded; other values are scaled first, so
            // a spacing of 12.5 is stored as 125000.
            w.*b.field = b.scale == 1 ? RoundHalfAway(NumboxGetValue(m_page, id, -1))
                                      : RoundHalfAway(NumboxGetValue(m_page, id, UNIT_PLAIN_21) * b.scale);
        }
    } else if (code == BN_CLICKED && id >= 96 && id <= 101) {
        // Finds the alignment code by searching the table backwards, because button order and code
        // order differ: button 101 is code 0 and 96 is code 1.
        for (uint32_t c = 0; c < 6; ++c)
            if (kAlignButtons[c] == id) w.alignment = c;
        w.groupMask |= TextDlgBit(14);
        ::CheckRadioButton(m_page, 96, 101, id);
    } else if (code == CBN_SELCHANGE && id == IDC_CHAR_LINE_MODE) {
        OnSpacingUnitChange();
    }
    return WPropertyPage::OnCommand(wParam, lParam);
}

void CDlgAlgTab::OnSpacingUnitChange() {
    TextFormatRecord &w = m_sheet->m_work;
    char text[129] = {};
    const int at = static_cast<int>(::SendDlgItemMessageA(m_page, IDC_CHAR_LINE_MODE, CB_GETCURSEL, 0, 0));
    // The length test keeps the text and its terminator within the 129-byte buffer.
    if (at >= 0 && ::SendDlgItemMessageA(m_page, IDC_CHAR_LINE_MODE, CB_GETLBTEXTLEN, at, 0) < 128)
        ::SendDlgItemMessageA(m_page, IDC_CHAR_LINE_MODE, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    // The mode comes from the wording of the selected entry, not from its position; a text that
    // matches neither string counts as mode 2.
    const int mode = std::strcmp(text, LoadStr(IDS_CHAR_UNIT_CHAR_HEIGHT)) == 0 ? 0
                     : std::strcmp(text, LoadStr(IDS_CHAR_UNIT_ABSOLUTE)) == 0 ? 1 : 2;
    ::SendDlgItemMessageA(m_page, IDC_CHAR_LINE_MODE, CB_SETCURSEL, mode, 0);
    const int old = static_cast<int>(w.spacingUnit);
    if (mode == old) return;
    double value = m_lineValue;
    int32_t before = static_cast<int32_t>(w.spaceBefore), after = static_cast<int32_t>(w.spaceAfter);
    // The height is measured only when mode 0 takes part, as it needs a font to be created;
    // ConvertSpacingMode uses the font size otherwise.
    const double h = (old == 0 || mode == 0) ? GetCharHeight(w.font) : 0;
    ConvertSpacingMode(old, mode, h, w.font.size, &value, &before, &after);
    w.spaceBefore = static_cast<uint32_t>(before);
    w.spaceAfter = static_cast<uint32_t>(after);
    // The order matters: SetLineSpacingMode reads m_lineValue, and StoreLineSpacing at the end
    // reads the unit that SetLineSpacingMode gave the box.
    m_lineValue = value;
    SetLineSpacingMode(mode);
    NumboxSetValue(m_page, IDC_CHAR_LINE, value, mode == 1 ? -1 : UNIT_PLAIN_21);
    w.spacingUnit = static_cast<uint32_t>(mode);
    // The unit, the line spacing and the spaces before and after are marked together, because the
    // converted numbers make sense only with the new unit.
    w.groupMask |= TextDlgBit(21) | TextDlgBit(18) | TextDlgBit(19) | TextDlgBit(20);
    StoreLineSpacing();
}

/* ---- Decoration placement dialog ---- */

namespace {
// Thickness and position alternate, so even indexes are thicknesses; SetRanges and EntryIndex rely
// on this. Box 5 is the position of the third entry, integer 2 * 3 + 1 = 7, and integer 0 of an
// entry is its absolute flag.
const int kValueBoxes[8] = {IDC_CHAR_VAL_THICK1, IDC_CHAR_VAL_POS1, IDC_CHAR_VAL_THICK2, IDC_CHAR_VAL_POS2,
                            IDC_CHAR_VAL_THICK3, IDC_CHAR_VAL_POS3, IDC_CHAR_VAL_THICK4, IDC_CHAR_VAL_POS4};
/* Index into the twelve entry integers of box i: thickness at 2, position at 1. */
int EntryIndex(int i) { return (i / 2) * 3 + (i % 2 == 0 ? 2 : 1); }
}  // namespace

// The entries are not copied, and a change of mode alters them before OK. The caller must pass a
// copy it can throw away on cancel, and keep it alive while the dialog runs.
CDlgCharValues::CDlgCharValues(int32_t *entries, int32_t size, const char *title, CWnd *parent)
    : CDialog(IDD_CHAR_VALUES, parent), m_entries(entries), m_size(size) {
    lstrcpynA(m_title, title ? title : "", sizeof m_title);
}

void CDlgCharValues::SetRanges(int absolute) {
    for (int i = 0; i < 8; ++i) {
        // A thickness cannot go below zero, but a position may lie on either side.
        const bool thickness = i % 2 == 0;
        if (absolute)
            NumboxSetup(m_hWnd, kValueBoxes[i], thickness ? 0 : -kTextDlgMaxLength, kTextDlgMaxLength, m_values[i], kTextDlgPointUnit,
                        UNIT_POINT, 0.0, kTextDlgPoint, -1);
        else
            NumboxSetup(m_hWnd, kValueBoxes[i], thickness ? 0 : -999, 999, m_values[i], nullptr, UNIT_PLAIN_21, 0.0,
                        1, UNIT_PLAIN_21);
        NumboxSetDecimals(m_hWnd, kValueBoxes[i], 2);
    }
}

BOOL CDlgCharValues::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < 8; ++i) {
        if (!NumboxInitialize(m_hWnd, kValueBoxes[i], kCharBoxStyle, 0, 0, 0, nullptr)) {
            // Ends as a cancel, so the caller does not store the placement.
            EndDialog(IDCANCEL);
            return FALSE;
        }
        NumboxSetup(m_hWnd, kValueBoxes[i], -kTextDlgMaxLength, kTextDlgMaxLength, m_entries[EntryIndex(i)], nullptr,
                    UNIT_INTERNAL, 0.0, 1, -1);
    }
    ::SetWindowTextA(m_hWnd, m_title);
    // List index 0 is absolute here and 1 is relative, unlike the spacing modes of the alignment
    // page, where 1 is absolute.
    FillStrings(m_hWnd, IDC_CHAR_VAL_MODE, IDS_CHAR_UNIT_ABSOLUTE, 2);
    // The first entry's flag stands for all four; OnModeChange writes the four flags together.
    const int absolute = m_entries[0] != 0;
    ::SendDlgItemMessageA(m_hWnd, IDC_CHAR_VAL_MODE, CB_SETCURSEL, absolute ? 0 : 1, 0);
    // The dialog works in doubles: lengths as stored, and percentages at a ten-thousandth of the
    // stored number, so 50000 is shown as 5.
    for (int i = 0; i < 8; ++i) m_values[i] = m_entries[EntryIndex(i)] / (absolute ? 1.0 : 10000.0);
    SetRanges(absolute);
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
    return TRUE;
}

void CDlgCharValues::OnModeChange() {
    // Set before the comparison below, so choosing the same mode again also counts as a change.
    m_changed = 1;
    const int at = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CHAR_VAL_MODE, CB_GETCURSEL, 0, 0));
    const int absolute = m_entries[0] != 0;
    if ((at == 0) == (absolute != 0)) return;
    for (int e = 0; e < 4; ++e) m_entries[e * 3] = absolute ? 0 : 1;
    // absolute still holds the old mode, read before the flags were switched, so !absolute is the
    // direction of the conversion. The ranges are set after it because SetRanges shows the
    // converted values.
    for (int i = 0; i < 8; ++i) m_values[i] = ConvertPlacementValue(m_values[i], !absolute, m_size);
    SetRanges(!absolute);
}

BOOL CDlgCharValues::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == NBXN_COMMIT) {
        m_changed = 1;
        // The mode flag decides whether the box is read in stored length units or as a percentage;
        // the entries themselves are not touched until OK.
        for (int i = 0; i < 8; ++i)
            if (kValueBoxes[i] == id) m_values[i] = NumboxGetValue(m_hWnd, id, m_entries[0] ? -1 : UNIT_PLAIN_21);
    }
    if (id == IDC_CHAR_VAL_MODE && code == CBN_SELCHANGE) OnModeChange();
    if (id == IDC_CHAR_VAL_HELP && code == BN_CLICKED) HelpShowContext(m_helpFile, m_hWnd, IDD_CHAR_VALUES);
    // Passed on in every case, since the base class turns the OK button into the call of OnOK.
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgCharValues::OnOK() {
    const int absolute = m_entries[0] != 0;
    // Rounding to whole numbers happens only here, so switching the mode back and forth does not
    // pile up rounding errors.
    for (int i = 0; i < 8; ++i) m_entries[EntryIndex(i)] = RoundHalfAway(absolute ? m_values[i] : m_values[i] * 10000);
    EndDialog(IDOK);
}
