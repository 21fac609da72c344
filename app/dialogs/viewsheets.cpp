/*
 * Carries the settings of the zoom, layout preset, background and graticule dialogs between public
 * members and controls. The zoom step and preset dialogs close on OK only once their text has
 * passed a check; a refused text keeps them open. On the pages, the buttons run a colour or font
 * dialog, store its answer in a member that has no control of its own, switch the matching option
 * on and refresh the controls. Both sheets own their pages as members and add them in a fixed
 * order. The hatch list paints its items from their data instead of from strings.
 */
#include "app/dialogs/viewsheets.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "classlib/classlib.h"
#include "app/dlgseam.h"
#include "app/dialogs/mappages.h"
#include "app/dialogs/dlgshared.h"

namespace {

// The leading decimal digits of the text (no sign, no blanks); FALSE without any.
// Digits beyond the int range keep the largest int.
BOOL LeadingNumber(const CString &text, int *value) {
    // Reading stops at the first other character, so "150%" gives 150 and "3  name" gives 3. On
    // failure *value keeps what the caller put there.
    const char *p = text;
    if (p == nullptr || !std::isdigit(static_cast<unsigned char>(*p))) return FALSE;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        n = n * 10 + (*p - '0');
        // Capping at every digit keeps n * 10 + 9 far inside long long, however long the text is:
        // "99999999999" ends as 2147483647.
        if (n > INT_MAX) n = INT_MAX;
    }
    *value = static_cast<int>(n);
    return TRUE;
}

// A zoom step dialog's OK: an untouched or empty text is no new step; a changed one
// must be a percentage from least to most, else it is refused naming the field and the
// range, and the dialog stays.
BOOL ZoomStepAccepted(CWnd &dialog, int comboId, const CString &shown, const CString &typed, int least, int most) {
    // The comparison comes before any parsing, so the text the dialog opened with passes whatever
    // it says.
    if (typed.IsEmpty() || typed == shown) return TRUE;
    const char *begin = typed;
    char *end = nullptr;
    // strtod reads the number at the start and ignores the rest, so a percent sign does no harm.
    // With the limits 100 and 999, "250%" passes, "1000%" is out of range, and "abc" leaves end at
    // begin and is refused. Fractions count too: "99.5" is below 100.
    const double percent = std::strtod(begin, &end);
    if (end != begin && percent >= least && percent <= most) return TRUE;
    CString message;
    // The resource string has to take its arguments in this order: field name, typed text, least
    // and most.
    message.Format(LoadStr(IDS_ZOOM_STEP_RANGE), static_cast<LPCSTR>(DlgFieldName(::GetDlgItem(dialog.m_hWnd, comboId))),
                   static_cast<LPCSTR>(typed), least, most);
    DlgRefuseField(dialog, comboId, message);
    return FALSE;
}

// The colour dialog over the page, starting at `start`; on OK the chosen colour.
BOOL PickColour(CWnd *pPage, COLORREF start, COLORREF *chosen) {
    // The start colour comes by value, so callers may pass the same member as start and as target;
    // Cancel leaves it unchanged.
    CColorDialog dialog(start, 0, pPage);
    if (AppRunDialog(dialog) != IDOK) return FALSE;
    *chosen = dialog.GetColor();
    return TRUE;
}

}  // namespace

/* ---- Zoom dialogs ------------------------------------------------------------------ */

CZoomStepDialog::CZoomStepDialog(UINT nIDTemplate, int comboId, LPCSTR initialText, int least, int most,
                                 int maxChars, CWnd *pParent)
    : WProdDialog(nIDTemplate, 0, nullptr, FALSE, pParent),
      m_percentText(initialText),
      m_comboId(comboId),
      m_least(least),
      m_most(most),
      m_maxChars(maxChars) {}

void CZoomStepDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, m_comboId, m_combo);
    DDX_CBString(pDX, m_comboId, m_percentText);
    // The limit is checked after the text has been exchanged, and 0 skips it, as the zoom-in
    // dialog does.
    if (m_maxChars > 0) DDV_MaxChars(pDX, m_percentText, m_maxChars);
}

BOOL CZoomStepDialog::OnInitDialog() {
    // Copied here and not in the constructor, because the view may set m_percentText between
    // construction and opening. OnOK compares against this copy to tell an untouched text.
    m_shownText = m_percentText;
    return WProdDialog::OnInitDialog();
}

void CZoomStepDialog::OnOK() {
    // A failed exchange leaves the dialog open. EndDialog is called directly because the exchange
    // that the base OnOK would do has already been done.
    if (!UpdateData(TRUE)) return;
    if (ZoomStepAccepted(*this, m_comboId, m_shownText, m_percentText, m_least, m_most)) EndDialog(IDOK);
}

CZoomInFactorDialog::CZoomInFactorDialog(CWnd *pParent)
    : CZoomStepDialog(IDD_ZOOM_IN_FACTOR, IDC_ZOOMIN_COMBO, "150%", ZOOM_IN_LEAST, ZOOM_IN_MOST, 0, pParent) {
}

CZoomOutFactorDialog::CZoomOutFactorDialog(CWnd *pParent)
    : CZoomStepDialog(IDD_ZOOM_OUT_FACTOR, IDC_ZOOMOUT_COMBO, "75%", ZOOM_OUT_LEAST, ZOOM_OUT_MOST, MAX_TEXT,
                      pParent) {}

CZoomPercentDialog::CZoomPercentDialog(CWnd *pParent)
    : WProdDialog(IDD_ZOOM_PERCENT, IDR_DOMAIN_MANAGER_MENU, DLG_NO_CONTROL_MENUS, FALSE, pParent) {}

// Writes no percent sign: 150 becomes "150".
void CZoomPercentDialog::SetPercent(int percent) { m_percentText.Format("%d", percent); }

int CZoomPercentDialog::GetPercent() const {
    int value = 0;
    // A text without a number and a text of "0" both give 0, so the caller cannot tell them apart.
    return LeadingNumber(m_percentText, &value) ? value : 0;
}

void CZoomPercentDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ZOOMPCT_COMBO, m_combo);
    DDX_CBString(pDX, IDC_ZOOMPCT_COMBO, m_percentText);
}

BOOL CZoomPercentDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    // The base call above has attached m_combo, so the list can be searched now. The match covers
    // the whole text, not a beginning: "75" does not find "75%".
    int at = m_combo.FindStringExact(-1, m_percentText);
    if (at == CB_ERR) {
        m_combo.AddString(m_percentText);
        // Searched again for the place where the new entry landed, which depends on whether the
        // box sorts.
        at = m_combo.FindStringExact(-1, m_percentText);
    }
    m_combo.SetCurSel(at);
    return TRUE;
}

/* ---- Layout preset number ----------------------------------------------------------- */

CNumberComboDialog::CNumberComboDialog(CWnd *pParent) : WProdDialog(IDD_NUMBER_COMBO, 0, nullptr, FALSE, pParent) {}

void CNumberComboDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NUMBER_COMBO, m_combo);
    DDX_CBString(pDX, IDC_NUMBER_COMBO, m_text);
}

BOOL CNumberComboDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    int shown = 0;
    // The number is taken from m_text, not from the box, which is emptied next. If it names no
    // preset, no entry is selected.
    const BOOL hasNumber = GetNumber(&shown);
    m_combo.ResetContent();
    for (int preset = DLG_FIRST_PRESET; preset <= DLG_LAST_PRESET; ++preset) {
        CString entry;
        entry.Format("%d  %s", preset, static_cast<LPCSTR>(DlgLayoutPresetText(preset)));
        // The returned index is used for the selection, as the presets need not start at 0 and so
        // the number is no list index.
        const int at = m_combo.AddString(entry);
        if (hasNumber && preset == shown) m_combo.SetCurSel(at);
    }
    return TRUE;
}

void CNumberComboDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    int preset = 0;
    // Only the leading digits decide, so a picked entry of number and name passes just like the
    // bare number. An empty text fails in GetNumber and a number outside the presets fails the
    // range test; both reach the refusal below.
    if (GetNumber(&preset) && preset >= DLG_FIRST_PRESET && preset <= DLG_LAST_PRESET) {
        EndDialog(IDOK);
        return;
    }
    CString message;
    message.Format(LoadStr(IDS_LAYOUT_PRESET_RANGE), static_cast<LPCSTR>(m_text), DLG_FIRST_PRESET,
                   DLG_LAST_PRESET);
    DlgRefuseField(*this, IDC_NUMBER_COMBO, message);
}

BOOL CNumberComboDialog::GetNumber(int *value) const { return LeadingNumber(m_text, value); }

/* ---- Hatch list ------------------------------------------------------------------------ */

void CHatchComboBox::FillHatches() {
    // Emptying first keeps a second call from doubling the items. Whether the box sorts through
    // CompareItem or keeps the order of insertion, the values run from -1 to 5.
    ResetContent();
    // Without CBS_HASSTRINGS the "string" is the item's data.
    for (int value = -1; value <= 5; ++value)
        SendMessage(CB_ADDSTRING, 0, static_cast<LPARAM>(value));
    // The items were measured before the box was ours.
    SetItemHeight(0, ITEM_HEIGHT);
    // Index 1 holds value 0, since index 0 is taken by -1.
    SetCurSel(1);
}

void CHatchComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) { lpMeasureItemStruct->itemHeight = ITEM_HEIGHT; }

int CHatchComboBox::CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    // The item data are unsigned and pointer-sized, so -1 is stored as a huge number. The cast to
    // int brings it back; without it the solid item would sort behind 5.
    const auto a = static_cast<int>(lpCompareItemStruct->itemData1);
    const auto b = static_cast<int>(lpCompareItemStruct->itemData2);
    return a == b ? 0 : (a < b ? -1 : 1);
}

void CHatchComboBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // An item number of -1 stands for an empty box, which has no item data to draw from.
    if (lpDrawItemStruct->itemID == static_cast<UINT>(-1)) return;
    HDC dc = lpDrawItemStruct->hDC;
    const RECT &rect = lpDrawItemStruct->rcItem;
    const int v = static_cast<int>(lpDrawItemStruct->itemData);
    const UINT action = lpDrawItemStruct->itemAction;
    const BOOL selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const COLORREF yellow = RGB(255, 255, 0), black = RGB(0, 0, 0);
    // The colour passed in matters only for -1; the hatches are black in any case. Each call
    // creates a new brush, which the caller must delete.
    auto hatchOr = [v](COLORREF solid) {
        return v == -1 ? ::CreateSolidBrush(solid) : ::CreateHatchBrush(v, RGB(0, 0, 0));
    };
    if (action & ODA_DRAWENTIRE) {
        HBRUSH brush = hatchOr(yellow);
        ::FillRect(dc, &rect, brush);
        ::DeleteObject(brush);
    }
    // Filling the whole item has painted over its frame, so a selected item needs the frame on a
    // full redraw as well as on a change of selection.
    if (selected && (action & (ODA_DRAWENTIRE | ODA_SELECT))) {
        HBRUSH brush = hatchOr(black);
        ::FrameRect(dc, &rect, brush);
        ::DeleteObject(brush);
    }
    // Losing the selection repaints only the frame. For -1 the yellow line covers the black one
    // and the item looks as it did after the fill.
    if (!selected && (action & ODA_SELECT)) {
        HBRUSH brush = hatchOr(yellow);
        ::FrameRect(dc, &rect, brush);
        ::DeleteObject(brush);
    }
}

/* ---- Area pages ------------------------------------------------------------------------ */

BEGIN_MESSAGE_MAP(CPropertyAreaPage, WProdPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_AREA_TITLE_COLOR, IDC_AREA_OBJECT_COLOR, OnButton)
ON_CONTROL_RANGE(CBN_SELENDOK, IDC_AREA_TITLE_HATCH, IDC_AREA_OBJECT_HATCH, OnHatchChosen)
END_MESSAGE_MAP()

CPropertyAreaPage::CPropertyAreaPage(const AreaPageIds &ids) : WProdPage(ids.nTemplate), m_ids(ids) {}

CPropertyAreaPage::~CPropertyAreaPage() = default;

void CPropertyAreaPage::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    // The three buttons give 0, 1 or 2 by their order in the group. The hatch goes by list index,
    // so 3 means hatch value 2.
    DDX_Radio(pDX, m_ids.modeRadio, m_mode);
    DDX_CBIndex(pDX, m_ids.hatchList, m_hatchIndex);
}

// The list is filled after the exchange, so it shows value 0 whatever the area's
// hatch: a hatch is only taken back when the user picks one.
BOOL CPropertyAreaPage::OnInitDialog() {
    WProdPage::OnInitDialog();
    // The control may be subclassed only once, hence the test before it. If the template lacks the
    // control, the handle stays null and the filling is skipped.
    if (m_hatchList.m_hWnd == nullptr) m_hatchList.SubclassDlgItem(m_ids.hatchList, this);
    if (m_hatchList.m_hWnd != nullptr) m_hatchList.FillHatches();
    return TRUE;
}

void CPropertyAreaPage::OnButton(UINT nID) {
    // The message map sends a whole range of button ids here for every kind of area page, so each
    // page picks out its own.
    if (static_cast<int>(nID) != m_ids.colorButton) return;
    if (!PickColour(this, m_ids.dialogAtColor ? m_color : 0, &m_color)) return;
    // Choosing a colour implies the third radio button, own colour; the exchange at the end marks
    // it.
    m_mode = 2;
    // The refresh below fills the list from the member: take what the list shows first,
    // so that a hatch picked before the colour is not undone by it.
    if (m_hatchList.m_hWnd != nullptr) m_hatchIndex = m_hatchList.GetCurSel();
    UpdateData(FALSE);
}

void CPropertyAreaPage::OnHatchChosen(UINT nID) {
    // The box sends this notification for the user's pick but not for SetCurSel, so filling the
    // list does not count as a choice. Picking the entry already shown does count.
    if (static_cast<int>(nID) == m_ids.hatchList) m_hatchChanged = 1;
}

// The braces follow the field order of AreaPageIds. Of the four pages only this one passes TRUE
// and so opens the colour dialog at its present colour.
CPropertyTitleArea::CPropertyTitleArea()
    : CPropertyAreaPage({IDD_AREA_TITLE_PAGE, IDC_AREA_TITLE_MODE, IDC_AREA_TITLE_HATCH, IDC_AREA_TITLE_COLOR, TRUE}) {}
CPropertyLegendArea::CPropertyLegendArea()
    : CPropertyAreaPage(
          {IDD_AREA_LEGEND_PAGE, IDC_AREA_LEGEND_MODE, IDC_AREA_LEGEND_HATCH, IDC_AREA_LEGEND_COLOR, FALSE}) {}
CPropertyMapArea::CPropertyMapArea()
    : CPropertyAreaPage({IDD_AREA_MAP_PAGE, IDC_AREA_MAP_MODE, IDC_AREA_MAP_HATCH, IDC_AREA_MAP_COLOR, FALSE}) {}
CPropertyMapObj::CPropertyMapObj()
    : CPropertyAreaPage(
          {IDD_AREA_OBJECT_PAGE, IDC_AREA_OBJECT_MODE, IDC_AREA_OBJECT_HATCH, IDC_AREA_OBJECT_COLOR, FALSE}) {}

CPropSheet::CPropSheet(UINT nIDCaption, CWnd *pParent, UINT iSelectPage)
    : WProdSheet(nIDCaption, 0, nullptr, FALSE, 0, pParent, iSelectPage) {
    // The order must agree with Page(), which maps the same numbers to the members.
    AddPage(&m_titlePage);
    AddPage(&m_legendPage);
    AddPage(&m_mapPage);
    AddPage(&m_mapObjPage);
}

CPropSheet::~CPropSheet() = default;

CPropertyAreaPage &CPropSheet::Page(int i) {
    switch (i) {
        case 0:
            return m_titlePage;
        case 1:
            return m_legendPage;
        case 2:
            return m_mapPage;
        // Takes 3 and any other number, so a reference is returned in every case.
        default:
            return m_mapObjPage;
    }
}

/* ---- Graticule pages ------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CGridFrame, WProdPage)
ON_BN_CLICKED(IDC_GRIDS_FRAME_COLOR, OnColor)
END_MESSAGE_MAP()

CGridFrame::CGridFrame() : WProdPage(IDD_GRID_FRAME_PAGE) {}

void CGridFrame::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_GRIDS_FRAME_SHOWN, m_frameShown);
}

void CGridFrame::OnColor() {
    // Cancel returns before the check box is touched, so colour and visibility change together or
    // not at all.
    if (!PickColour(this, m_frameColor, &m_frameColor)) return;
    m_frameShown = 1;
    UpdateData(FALSE);
}

BEGIN_MESSAGE_MAP(CGridDegree, WProdPage)
ON_BN_CLICKED(IDC_GRIDS_LABELS_FONT, OnFont)
END_MESSAGE_MAP()

CGridDegree::CGridDegree() : WProdPage(IDD_GRID_DEGREE_PAGE) { std::memset(&m_labelFont, 0, sizeof m_labelFont); }

void CGridDegree::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_GRIDS_LABELS_SHOWN, m_labelsShown);
}

void CGridDegree::OnFont() {
    if (!MapPageChooseFont(this, m_labelFont, m_labelColor)) return;
    // Set before the exchange, which writes the member into the check box and would otherwise
    // restore its old state.
    m_labelsShown = 1;
    UpdateData(FALSE);
}

BEGIN_MESSAGE_MAP(CGridGrid, WProdPage)
ON_BN_CLICKED(IDC_GRIDS_LINES_COLOR, OnColor)
END_MESSAGE_MAP()

CGridGrid::CGridGrid() : WProdPage(IDD_GRID_LINES_PAGE) {}

void CGridGrid::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    // The boxes are attached under the same ids that the text exchange below uses for the
    // intervals.
    DDX_Control(pDX, IDC_GRIDS_SECOND_INTERVAL, m_secondBox);
    DDX_Control(pDX, IDC_GRIDS_FIRST_INTERVAL, m_firstBox);
    DDX_Check(pDX, IDC_GRIDS_AUTOMATIC, m_automatic);
    DDX_Check(pDX, IDC_GRIDS_LINES_SHOWN, m_gridShown);
    DDX_Text(pDX, IDC_GRIDS_FIRST_INTERVAL, m_firstInterval);
    DDV_MaxChars(pDX, m_firstInterval, MAX_INTERVAL_TEXT);
    DDX_Text(pDX, IDC_GRIDS_SECOND_INTERVAL, m_secondInterval);
    DDV_MaxChars(pDX, m_secondInterval, MAX_INTERVAL_TEXT);
    // This check comes last because it needs both interval texts and the automatic setting, which
    // must all have been exchanged by then.
    MapPageCheckIntervals(pDX, m_automatic, IDC_GRIDS_FIRST_INTERVAL, m_firstInterval, IDC_GRIDS_SECOND_INTERVAL,
                          m_secondInterval);
}

void CGridGrid::OnColor() {
    if (!PickColour(this, m_gridColor, &m_gridColor)) return;
    m_gridShown = 1;
    UpdateData(FALSE);
}

CGridSheet::CGridSheet(UINT nIDCaption, CWnd *pParent, UINT iSelectPage)
    : WProdSheet(nIDCaption, 0, nullptr, FALSE, 0, pParent, iSelectPage) {
    // The pages are added by address, so they have to live as long as the sheet; being its
    // members, they do.
    AddPage(&m_frame);
    AddPage(&m_degree);
    AddPage(&m_grid);
}

CGridSheet::~CGridSheet() = default;
