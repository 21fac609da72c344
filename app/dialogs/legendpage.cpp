// The map property sheet's legend page: ranges in six scrolling rows, six hatch rows,
// the colour menu with the default colours and the colour ramp, and the row edits'
// Tab handling.
#include <cstring>

#include "app/dialogs/dlgshared.h"
#include "app/dlgseam.h"
#include "app/dialogs/mappages.h"
#include "resources/resource.h"
#include "app/textblock.h"

namespace {

// The four tables are indexed by screen row from the top, so entry r of each one belongs to the
// same row r; a change in one order must be made in its partner too.
const int kRangeGrid[CLegendPage::ROWS] = {IDC_LEG_RANGE_COLOR0, IDC_LEG_RANGE_COLOR1, IDC_LEG_RANGE_COLOR2,
                                           IDC_LEG_RANGE_COLOR3, IDC_LEG_RANGE_COLOR4, IDC_LEG_RANGE_COLOR5};
const int kRangeLabel[CLegendPage::ROWS] = {IDC_LEG_RANGE_LABEL0, IDC_LEG_RANGE_LABEL1, IDC_LEG_RANGE_LABEL2,
                                            IDC_LEG_RANGE_LABEL3, IDC_LEG_RANGE_LABEL4, IDC_LEG_RANGE_LABEL5};
const int kHatchGrid[CLegendPage::ROWS] = {IDC_LEG_HATCH0, IDC_LEG_HATCH1, IDC_LEG_HATCH2,
                                           IDC_LEG_HATCH3, IDC_LEG_HATCH4, IDC_LEG_HATCH5};
const int kHatchLabel[CLegendPage::ROWS] = {IDC_LEG_HATCH_LABEL0, IDC_LEG_HATCH_LABEL1, IDC_LEG_HATCH_LABEL2,
                                            IDC_LEG_HATCH_LABEL3, IDC_LEG_HATCH_LABEL4, IDC_LEG_HATCH_LABEL5};

// Ids that the page has no control for are skipped, so callers can pass fixed lists of ids.
void Enable(CWnd *pPage, int id, BOOL on) {
    if (CWnd *pItem = pPage->GetDlgItem(id)) pItem->EnableWindow(on);
}

// Gives an empty string for a null pointer or a control without a window, so row reads need no
// check of their own.
CString WindowText(CWnd *pWnd) {
    CString text;
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != nullptr) pWnd->GetWindowText(text);
    return text;
}

// A COLORREF holds red in the lowest byte: shift 0 gives red, 8 green and 16 blue. For RGB(200,
// 100, 50) a shift of 8 gives 100.
int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

/* ---- Row edits ------------------------------------------------------------------------------ */

LRESULT CLegendRowEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without DLGC_WANTTAB the dialog manager would take Tab for itself and the edit would never
    // get the WM_CHAR handled below.
    if (message == WM_GETDLGCODE) return CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTTAB;
    // From here on the message is a Tab character. It ends with return 0 and never reaches CEdit,
    // so no tab gets into the label.
    if (message != WM_CHAR || wParam != '\t') return CEdit::WindowProc(message, wParam, lParam);

    HWND page = ::GetParent(m_hWnd);
    HWND bar = page != nullptr ? ::GetDlgItem(page, IDC_LEG_SCROLL) : nullptr;
    // A hidden bar (six ranges or fewer) has nothing to scroll, whatever range it holds.
    const BOOL scrolling = bar != nullptr && ::IsWindowVisible(bar);
    if (page == nullptr) return 0;
    // The answer depends on which end of the rows this edit sits at and on the bar, which is
    // passed as null when it is hidden.
    switch (DlgGridEdgeTab(m_bTop != 0, scrolling ? bar : nullptr)) {
        // With lParam 0, WM_NEXTDLGCTL reads wParam as a direction: 0 moves the focus to the next
        // control, 1 to the previous one.
        case DLG_GRID_TAB_NEXT: ::SendMessageA(page, WM_NEXTDLGCTL, 0, 0); break;
        case DLG_GRID_TAB_PREVIOUS: ::SendMessageA(page, WM_NEXTDLGCTL, 1, 0); break;
        // The message runs the page's OnVScroll before it returns: the rows are stored, the
        // position moves by a line and the rows are refilled. The focus then goes to this same
        // edit, which now shows the neighbouring range.
        case DLG_GRID_TAB_SCROLL_DOWN:
            ::SendMessageA(page, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
            ::SetFocus(m_hWnd);
            break;
        case DLG_GRID_TAB_SCROLL_UP:
            ::SendMessageA(page, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar));
            ::SetFocus(m_hWnd);
            break;
    }
    return 0;
}

/* ---- Colour ramp dialog ------------------------------------------------------------------- */

CColorRampDialog::CColorRampDialog(CWnd *pParent) : WProdDialog(IDD_COLOR_RAMP, 0, nullptr, FALSE, pParent) {}

// The colours are set on the grids before the dialog runs, when they have no window yet. After
// Initialize the selected cell is therefore passed on to each control as its current value.
BOOL CColorRampDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    const struct {
        CColorDropDnGrid *grid;
        int id;
    } grids[] = {{&m_from, IDC_RAMP_FROM}, {&m_to, IDC_RAMP_TO}};
    for (const auto &g : grids) {
        // Subclassing a control that is already attached would be an error, hence the test for an
        // existing window.
        if (g.grid->m_hWnd == nullptr) g.grid->SubclassDlgItem(static_cast<UINT>(g.id), this);
        g.grid->Initialize(kMapPlainColorGrid);
        g.grid->SetCurSel(g.grid->GetSelectedCell(), FALSE);
    }
    return TRUE;
}

/* ---- The page -------------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CLegendPage, WProdPage)
ON_BN_CLICKED(IDC_LEG_FONT, OnChooseFont)
ON_BN_CLICKED(IDC_LEG_STYLE1, OnMarkModified)
ON_BN_CLICKED(IDC_LEG_STYLE2, OnMarkModified)
ON_BN_CLICKED(IDC_LEG_STYLE3, OnMarkModified)
ON_BN_CLICKED(IDC_LEG_PER_VALUE, OnMarkModified)
ON_BN_CLICKED(IDC_LEG_TYPED_COUNT, OnMarkModified)
ON_CBN_SELCHANGE(IDC_LEG_COUNT, OnMarkModified)
ON_BN_CLICKED(IDC_LEG_RESTORE, OnRestoreColors)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL0, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL1, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL2, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL3, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL4, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_HATCH_LABEL5, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL0, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL1, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL2, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL3, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL4, OnEditChanged)
ON_EN_CHANGE(IDC_LEG_RANGE_LABEL5, OnEditChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR0, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR1, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR2, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR3, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR4, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_RANGE_COLOR5, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH0, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH1, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH2, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH3, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH4, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_LEG_HATCH5, OnColorChanged)
ON_COMMAND(ID_LEGEND_DEFAULT_COLORS, OnDefaultColors)
ON_COMMAND(ID_LEGEND_COLOR_RAMP, OnColorRamp)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CLegendPage::CLegendPage() : WProdPage(IDD_MAP_LEGEND_PAGE, 0, nullptr, FALSE, 0) {
    // Both colour tables start black. m_initial gets its real content in OnInitDialog; m_defaults
    // is only read by the handlers here.
    m_entryFont = CTextBlock::DefaultFont();
    for (int i = 0; i < MAX_RANGES; ++i) m_defaults[i] = m_initial[i] = 0;
}

CLegendPage::~CLegendPage() = default;

// The first and last rows have edits of their own, because Tab can scroll the ranges there; rows 1
// to 4 use the element of m_rangeLabels with their own number.
CWnd *CLegendPage::RangeLabel(int row) {
    if (row == 0) return &m_topEdit;
    if (row == ROWS - 1) return &m_bottomEdit;
    return &m_rangeLabels[row];
}

void CLegendPage::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LEG_RESTORE, m_restoreButton);
    // Hatch labels are attached straight from their array, while range labels go through
    // RangeLabel so that the top and bottom rows attach to their special edits.
    for (int r = 0; r < ROWS; ++r) DDX_Control(pDX, kHatchLabel[r], m_hatchLabels[r]);
    DDX_Control(pDX, IDC_LEG_SCROLL, m_scrollBar);
    for (int r = 0; r < ROWS; ++r) DDX_Control(pDX, kRangeLabel[r], *RangeLabel(r));
    // IDC_LEG_PER_VALUE is the first button of its radio group, so m_nRadio is the position
    // counted from it, and -1 when none is checked.
    DDX_Radio(pDX, IDC_LEG_PER_VALUE, m_nRadio);
    DDX_CBString(pDX, IDC_LEG_COUNT, m_strCount);
    // The bar's position is exchanged as well, so m_nScrollPos and the bar must be changed
    // together, as ShowAndEnableRows and OnVScroll do.
    DDX_Scroll(pDX, IDC_LEG_SCROLL, m_nScrollPos);
}

BOOL CLegendPage::OnInitDialog() {
    // Setting text in an edit sends EN_CHANGE just as typing does. While this flag is set
    // OnEditChanged ignores it, so opening the page does not mark it modified.
    m_bFilling = TRUE;
    WProdPage::OnInitDialog();
    for (int r = 0; r < ROWS; ++r) {
        CColorDropDnGrid &range = m_rangeGrids[r];
        if (range.m_hWnd == nullptr) range.SubclassDlgItem(static_cast<UINT>(kRangeGrid[r]), this);
        range.Initialize(kMapPlainColorGrid);
        CHatchDropDnGrid &hatch = m_hatchGrids[r];
        if (hatch.m_hWnd == nullptr) hatch.SubclassDlgItem(static_cast<UINT>(kHatchGrid[r]), this);
        hatch.Initialize(kMapHatchGrid);
        // White is the colour that DrawCell replaces with black ink, so hatches in use show as
        // black lines on white.
        hatch.SetColor(RGB(255, 255, 255));
    }
    if (m_menuButton.m_hWnd == nullptr) m_menuButton.SubclassDlgItem(IDC_LEG_COLOR_MENU, this);
    if (m_menu.GetSafeHmenu() == nullptr) m_menu.LoadMenu(IDR_LEGEND_COLORS_MENU);
    // A loaded menu resource is a bar; the popup to drop down from the button is its first
    // submenu.
    m_menuButton.SetMenu(m_menu.GetSafeHmenu() != nullptr ? m_menu.GetSubMenu(0) : nullptr, this);
    // The order matters: ShowAndEnableRows sets the scroll position and clears the unused rows,
    // and DisplayRows then works out its indexes from that position.
    ShowAndEnableRows();
    DisplayRows();
    const int n = m_nRanges < MAX_RANGES ? m_nRanges : MAX_RANGES;
    // Keeps the colours the page opened with for OnRestoreColors. A range without a stored colour
    // is noted as 0, black.
    for (int i = 0; i < n; ++i) m_initial[i] = i < m_colors.GetSize() ? m_colors[i] : 0;
    m_bFilling = FALSE;
    return TRUE;
}

// Sets up the bar and the state of all rows from the counts of ranges and hatches. m_nScrollPos is
// 0 when everything fits, otherwise it counts from 1: the number of the range in the top row.
void CLegendPage::ShowAndEnableRows() {
    const int n = m_nRanges;
    // The flag is saved and put back rather than cleared, because OnInitDialog calls this while
    // its own filling is still going on.
    const BOOL filling = m_bFilling;
    m_bFilling = TRUE;
    if (m_scrollBar.m_hWnd != nullptr) {
        if (n > ROWS) {
            m_scrollBar.ShowScrollBar(TRUE);
            // The last position must show the last range in the bottom row. With 8 ranges the bar
            // runs from 1 to 3, and position 3 shows indexes 2 to 7.
            m_scrollBar.SetScrollRange(1, n - 5, FALSE);
            m_scrollBar.SetScrollPos(1, TRUE);
            m_nScrollPos = 1;
        } else {
            m_scrollBar.ShowScrollBar(FALSE);
            m_nScrollPos = 0;
        }
    } else {
        // Without a window the position still follows the same convention, so index calculations
        // agree with the number of ranges.
        m_nScrollPos = n > ROWS ? 1 : 0;
    }
    const BOOL any = n >= 1;
    for (int id : {IDC_LEG_COLOR_MENU, IDC_LEG_RESTORE, IDC_LEG_COUNT, IDC_LEG_TYPED_COUNT, IDC_LEG_FONT})
        Enable(this, id, any);
    // Choosing one colour per value needs both a range and the caller's permission in
    // m_bPerValueOffered.
    Enable(this, IDC_LEG_PER_VALUE, any && m_bPerValueOffered);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    for (int r = 0; r < ROWS; ++r) {
        const BOOL on = n > r;
        Enable(this, kRangeLabel[r], on);
        if (m_rangeGrids[r].GetSafeHwnd() != nullptr) m_rangeGrids[r].EnableWindow(on);
        // An unused row is painted in the dialog's face colour and its text is removed, so it
        // looks empty as well as disabled.
        if (!on) {
            m_rangeGrids[r].SelectColor(face);
            if (CWnd *pEdit = RangeLabel(r); pEdit->GetSafeHwnd() != nullptr) pEdit->SetWindowText("");
        }
        const BOOL hatchOn = m_nHatches > r;
        Enable(this, kHatchLabel[r], hatchOn);
        if (m_hatchGrids[r].GetSafeHwnd() != nullptr) m_hatchGrids[r].EnableWindow(hatchOn);
        // Style -1 selects the cell that is drawn as a solid fill, which in the face colour blends
        // into the dialog.
        if (!hatchOn) {
            m_hatchGrids[r].SelectHatch(-1);
            m_hatchGrids[r].SetColor(face);
        } else {
            m_hatchGrids[r].SetColor(RGB(255, 255, 255));
        }
    }
    m_bFilling = filling;
}

// Fills the visible rows from m_colors, m_labels and m_hatches; ReadRowsBack is the opposite
// direction and uses the same index rule.
void CLegendPage::DisplayRows() {
    const BOOL filling = m_bFilling;
    m_bFilling = TRUE;
    const int p = m_nScrollPos;
    for (int r = 0; r < ROWS; ++r) {
        // Turns a row into an index from 0. At position 3 row 0 shows index 2 and row 5 index 7;
        // at position 0 the index is the row itself.
        const int index = p != 0 ? p + r - 1 : r;
        if (index >= m_nRanges || index >= m_colors.GetSize()) continue;
        m_rangeGrids[r].SelectColor(m_colors[index]);
        if (CWnd *pEdit = RangeLabel(r); pEdit->GetSafeHwnd() != nullptr) pEdit->SetWindowText(LabelAt(index));
    }
    // Hatch rows do not scroll. Their labels follow those of the ranges in one list: with 8 ranges
    // the first hatch label has index 8.
    for (int r = 0; r < ROWS && r < m_nHatches && r < m_hatches.GetSize(); ++r) {
        // Styles are stored unsigned, so none is 0xFFFFFFFF; the signed cast turns it back into
        // the -1 that SelectHatch looks for.
        m_hatchGrids[r].SelectHatch(static_cast<int>(static_cast<int32_t>(m_hatches[r])));
        if (m_hatchLabels[r].GetSafeHwnd() != nullptr) m_hatchLabels[r].SetWindowText(LabelAt(m_nRanges + r));
    }
    m_bFilling = filling;
}

// Copies the visible rows into the arrays at the present scroll position, so it has to run before
// that position changes. On a page without a window the arrays already hold the truth and stay as
// they are.
void CLegendPage::ReadRowsBack() {
    if (m_hWnd == nullptr) return;
    const int p = m_nScrollPos;
    // The arrays only grow here, so each index written below exists and entries beyond the rows
    // are kept.
    if (m_colors.GetSize() < m_nRanges) m_colors.SetSize(m_nRanges);
    if (m_labels.GetSize() < m_nRanges + m_nHatches) m_labels.SetSize(m_nRanges + m_nHatches);
    for (int r = 0; r < ROWS; ++r) {
        const int index = p != 0 ? p + r - 1 : r;
        if (index >= m_nRanges) continue;
        m_colors[index] = m_rangeGrids[r].GetSelectedColor();
        m_labels[index] = WindowText(RangeLabel(r));
    }
    // Hatch classes beyond the sixth have no row: they keep their style and label.
    for (int r = 0; r < ROWS && r < m_nHatches && r < m_hatches.GetSize(); ++r) {
        m_hatches[r] = static_cast<DWORD>(m_hatchGrids[r].GetSelectedHatch());
        m_labels[m_nRanges + r] = WindowText(&m_hatchLabels[r]);
    }
}

void CLegendPage::OnOK() {
    ReadRowsBack();
    WProdPage::OnOK();
}

// Leaving the page stores the rows too, so the arrays are current while another page is active.
BOOL CLegendPage::OnKillActive() {
    ReadRowsBack();
    return WProdPage::OnKillActive();
}

void CLegendPage::OnChooseFont() {
    if (MapPageChooseFont(this, m_entryFont, m_entryColor)) SetModified(TRUE);
}

// Goes back to the colours noted in OnInitDialog, not to the defaults. m_nColorMode becomes 2, the
// same value as after a pick by hand; the default colours set 0 and the ramp sets 1.
void CLegendPage::OnRestoreColors() {
    const int n = m_nRanges < MAX_RANGES ? m_nRanges : MAX_RANGES;
    if (m_colors.GetSize() < n) m_colors.SetSize(n);
    for (int i = 0; i < n; ++i) m_colors[i] = m_initial[i];
    DisplayRows();
    SetModified(TRUE);
    m_nColorMode = 2;
}

// Serves the range and hatch grids alike. The new colour stays in its grid until ReadRowsBack
// collects it.
void CLegendPage::OnColorChanged() {
    SetModified(TRUE);
    m_nColorMode = 2;
}

void CLegendPage::OnEditChanged() {
    if (!m_bFilling) SetModified(TRUE);
}

// Ranges past MAX_RANGES have no entry in m_defaults and keep their colours.
void CLegendPage::OnDefaultColors() {
    m_nColorMode = 0;
    const int n = m_nRanges < MAX_RANGES ? m_nRanges : MAX_RANGES;
    if (m_colors.GetSize() < n) m_colors.SetSize(n);
    for (int i = 0; i < n; ++i) m_colors[i] = m_defaults[i];
    DisplayRows();
    SetModified(TRUE);
}

// Fills the colours between the first and the last in equal steps per channel; both end colours
// are left as they are.
void CLegendPage::ComputeRampPreview() {
    const int n = m_nRanges < MAX_RANGES ? m_nRanges : MAX_RANGES;
    // Fewer than three ranges have no colour between the first and the last.
    if (n < 3 || m_colors.GetSize() < n) return;
    const COLORREF first = m_colors[0], last = m_colors[n - 1];
    int step[3];
    // The division cuts towards zero, so no channel can pass its end value and leave 0 to 255. Red
    // from 10 to 100 over 5 ranges steps by 22: 32, 54, 76, then the untouched 100.
    for (int c = 0; c < 3; ++c) step[c] = (Channel(last, 8 * c) - Channel(first, 8 * c)) / (n - 1);
    for (int k = 1; k <= n - 2; ++k) {
        const int r = Channel(first, 0) + k * step[0];
        const int g = Channel(first, 8) + k * step[1];
        const int b = Channel(first, 16) + k * step[2];
        m_colors[k] = RGB(r, g, b);
    }
}

// Runs the ramp dialog on the two end colours and spreads the result over the ranges between them.
// Cancelling leaves the colours and the colour mode alone.
void CLegendPage::OnColorRamp() {
    const int n = m_nRanges < MAX_RANGES ? m_nRanges : MAX_RANGES;
    if (n < 1) return;
    if (m_colors.GetSize() < n) m_colors.SetSize(n);
    CColorRampDialog dialog(this);
    dialog.SetFromColor(m_colors[0]);
    dialog.SetToColor(m_colors[n - 1]);
    if (AppRunDialog(dialog) != IDOK) return;
    m_nColorMode = 1;
    m_colors[0] = dialog.GetFromColor();
    // With a single range both ends are the same entry, and the second colour, written last, is
    // the one that stays.
    m_colors[n - 1] = dialog.GetToColor();
    ComputeRampPreview();
    DisplayRows();
    SetModified(TRUE);
}

// Moves the range rows to the position the bar asks for. The hatch rows are refilled as well but
// keep their place.
void CLegendPage::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) {
    const bool fromBar = pScrollBar != nullptr && pScrollBar->GetSafeHwnd() != nullptr &&
                         pScrollBar->GetDlgCtrlID() == IDC_LEG_SCROLL;
    // Six ranges or fewer are all shown: there is no scrolled state to go to.
    if (fromBar && m_nRanges > ROWS) {
        const int c = m_nScrollPos;
        int next = DlgScrollTarget(nSBCode, nPos, c, 5, m_nRanges - 5, false);
        if (next != c) {
            // What was typed belongs to the old position, so it is stored before m_nScrollPos
            // changes; the other way round, labels and colours would land on the wrong ranges.
            ReadRowsBack();
            // Keeps the target within 1 and the number of ranges less 5: for 8 ranges a target of
            // 6 becomes 3, and one of 0 becomes 1.
            if (next > m_nRanges - 5) next = m_nRanges - 5;
            if (next < 1) next = 1;
            m_nScrollPos = next;
            m_scrollBar.SetScrollPos(next, TRUE);
        }
    }
    DisplayRows();
    WProdPage::OnVScroll(nSBCode, nPos, pScrollBar);
}
