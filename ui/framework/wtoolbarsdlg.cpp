/*
 * Fills a list with a row for each listed toolbar of a frame and carries the edited rows back to
 * the toolbars on OK. OnInitDialog decides whether editing is allowed, then FillList builds the
 * rows through AddRow; a row's item data is its toolbar, or null for one still to be made. The
 * notification handlers change the rows, while deleted toolbars wait in m_doomed. OnOK deletes
 * those, applies size, visibility and title row by row, then creates toolbars for the null rows.
 * RunToolBarsDialog has to set m_pFrame before DoModal, since the list is filled from it.
 */
#include "ui/framework/wtoolbarsdlg.h"

#include <algorithm>
#include <vector>

#include "resources/resource.h"
#include "ui/framework/wprodinfo.h"
#include "ui/framework/wtoolsys.h"

IMPLEMENT_DYNAMIC(WToolBarsDialog, WProdDialog)
IMPLEMENT_DYNCREATE(WCategory, CObject)

BEGIN_MESSAGE_MAP(WToolBarsDialog, WProdDialog)
ON_BN_CLICKED(WIDC_TOOLBARS_NEW, OnNew)
ON_BN_CLICKED(WIDC_TOOLBARS_DELETE, OnDeleteOrReset)
ON_BN_CLICKED(WID_TOOLBARS_CUSTOMISE, OnCustomise)
ON_NOTIFY(NM_CLICK, WIDC_TOOLBARS_LIST, OnListClick)
ON_NOTIFY(LVN_BEGINLABELEDITA, WIDC_TOOLBARS_LIST, OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDITA, WIDC_TOOLBARS_LIST, OnEndLabelEdit)
ON_NOTIFY(LVN_ITEMCHANGED, WIDC_TOOLBARS_LIST, OnItemChanged)
ON_NOTIFY(LVN_KEYDOWN, WIDC_TOOLBARS_LIST, OnListKeyDown)
END_MESSAGE_MAP()

namespace {

// The bits of a list item's state that hold its state image index. INDEXTOSTATEIMAGEMASK shifts an
// index up by 12, so a checked row (3) reads 0x3000 and an unchecked one (2) reads 0x2000.
constexpr UINT kStateMask = 0xF000;

CString LoadText(UINT nID) {
    CString str;
    str.LoadString(nID);
    return str;
}

}  // namespace

WToolBarsDialog::WToolBarsDialog(CWnd *pParentWnd) : WProdDialog(WIDD_TOOLBARS, 0, nullptr, TRUE, pParentWnd) {}

WToolBarsDialog::~WToolBarsDialog() = default;

HINSTANCE WToolBarsDialog::GetTemplateInstance() { return WGetResourceInstance(); }

// Ties the members to their controls; m_list and the radio buttons have no window to work on until
// this has run.
void WToolBarsDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, WIDC_TOOLBARS_LIST, m_list);
    DDX_Control(pDX, WIDC_TOOLBARS_SMALL, m_small);
    DDX_Control(pDX, WIDC_TOOLBARS_MEDIUM, m_medium);
    DDX_Control(pDX, WIDC_TOOLBARS_LARGE, m_large);
    DDX_Control(pDX, WIDC_TOOLBARS_DELETE, m_deleteOrReset);
}

BOOL WToolBarsDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    if (m_checkImages.Create(WIDB_TOOLBARS_CHECKS, 15, 7, RGB(0, 0, 0xFF))) {
        m_checkImages.SetBkColor(::GetSysColor(COLOR_WINDOW));
        m_list.SetImageList(&m_checkImages, LVSIL_STATE);
    }
    // Settled before the first row is selected, which sets up the delete button.
    const BOOL bLocked = IsToolBarSystemLocked();
    const int editIds[] = {WIDC_TOOLBARS_NEW, WIDC_TOOLBARS_DELETE, WID_TOOLBARS_CUSTOMISE};
    if (bLocked) {
        for (int nID : editIds) {
            if (CWnd *pWnd = GetDlgItem(nID)) {
                // Moved far outside the dialog as well as hidden, with size, z-order and
                // activation left as they were.
                pWnd->SetWindowPos(nullptr, 10000, 10000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                pWnd->ShowWindow(SW_HIDE);
            }
        }
    }
    // Customising belongs to whoever handles its command where the dialog was opened.
    CWnd *pCustomise = GetDlgItem(WID_TOOLBARS_CUSTOMISE);
    CWnd *pTarget = GetParent();
    if (pCustomise != nullptr) {
        // Puts the button through the command update a menu item would get. With TRUE as the
        // second argument, DoUpdate disables it when the target has no handler for the command.
        CCmdUI state;
        state.m_nID = WID_TOOLBARS_CUSTOMISE;
        state.m_pOther = pCustomise;
        if (pTarget != nullptr)
            state.DoUpdate(pTarget, TRUE);
        else
            pCustomise->EnableWindow(FALSE);
    }
    // The Customise button's state decides for New and Delete too: if it is missing or disabled,
    // the three are switched off together. OnItemChanged reads this flag later, so that selecting
    // a row cannot enable Delete again.
    m_bEditable = !bLocked && pCustomise != nullptr && pCustomise->IsWindowEnabled();
    if (!m_bEditable) {
        for (int nID : editIds)
            if (CWnd *pWnd = GetDlgItem(nID)) pWnd->EnableWindow(FALSE);
    }
    m_list.InsertColumn(0, "", LVCFMT_LEFT);
    FillList(TRUE);
    if (m_list.GetItemCount() > 0) {
        m_list.SetFocus();
        SelectRow(0);
        m_list.RedrawItems(0, 0);
    }
    // The focus went to the list.
    return m_list.GetItemCount() > 0 ? FALSE : TRUE;
}

// Rows -------------------------------------------------------------------------------------------

void WToolBarsDialog::FillList(BOOL bRadios) {
    // Builds the rows from the frame's toolbars; a null list leaves the dialog's list empty. The
    // first toolbar's mode is the reference for the size buttons, and a listed toolbar that
    // differs from it makes the set mixed.
    ToolBarList *pBars = GetFrameToolBars(m_pFrame);
    const int nReference = pBars != nullptr && pBars->GetSize() > 0 ? pBars->GetAt(0)->m_nLayoutMode : 0;
    BOOL bMixed = FALSE;
    m_list.DeleteAllItems();
    for (INT_PTR i = 0; pBars != nullptr && i < pBars->GetSize(); ++i) {
        WNorvaToolBar *pBar = pBars->GetAt(i);
        const BOOL bVisible = pBar->IsVisible();
        // A hidden toolbar with this flag gets no row, so row numbers and positions in the frame's
        // list can differ. Code that needs the toolbar goes through RowToolBar, not the row index.
        if (!bVisible && pBar->m_bListedWhenVisible) continue;
        CString strTitle;
        pBar->GetWindowText(strTitle);
        AddRow(strTitle, bVisible, pBar);
        if (pBar->m_nLayoutMode != nReference) bMixed = TRUE;
    }
    AutoSizeColumn();
    if (!bRadios) return;
    CButton *radios[] = {&m_small, &m_medium, &m_large};
    for (CButton *pRadio : radios) pRadio->SetCheck(0);
    // A mixed set leaves the three buttons clear, which OnOK takes as leaving the sizes alone. The
    // range test keeps an unexpected mode from indexing past the array.
    if (!bMixed && nReference >= 0 && nReference < 3) radios[nReference]->SetCheck(1);
}

// The toolbar pointer travels as the row's item data, with null marking a row that has no toolbar
// yet. Returns -1 if the control refuses the row.
int WToolBarsDialog::AddRow(LPCSTR lpszTitle, BOOL bChecked, WNorvaToolBar *pToolBar) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
    item.iItem = m_list.GetItemCount();
    item.pszText = const_cast<LPSTR>(lpszTitle);
    item.state = INDEXTOSTATEIMAGEMASK(bChecked ? WTOOLBARS_ROW_CHECKED : WTOOLBARS_ROW_UNCHECKED);
    item.stateMask = kStateMask;
    item.lParam = reinterpret_cast<LPARAM>(pToolBar);
    return m_list.InsertItem(&item);
}

// Compares case-sensitively and stops at the first match. The two outputs are optional and keep
// their old values when nothing matches.
int WToolBarsDialog::FindRow(LPCSTR lpszTitle, BOOL *pChecked, WNorvaToolBar **ppToolBar) const {
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (m_list.GetItemText(i, 0) != lpszTitle) continue;
        if (pChecked != nullptr) *pChecked = IsRowChecked(i);
        if (ppToolBar != nullptr) *ppToolBar = RowToolBar(i);
        return i;
    }
    return -1;
}

// Tries the base text with 1, 2, 3 and so on until no row has that title: with 1 and 2 taken the
// result ends in 3. The search ends at 999.
void WToolBarsDialog::MakeNewTitle(CString &rTitle) const {
    const CString strBase = LoadText(IDS_TOOLBARS_NEW_TITLE);
    for (int n = 1; n <= 999; ++n) {
        rTitle.Format("%s%d", static_cast<LPCSTR>(strBase), n);
        if (FindRow(rTitle, nullptr, nullptr) < 0) return;
    }
}

void WToolBarsDialog::AutoSizeColumn() {
    int nWidest = 0;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        nWidest = std::max(nWidest, m_list.GetStringWidth(m_list.GetItemText(i, 0)));
    // The extra width leaves room for the 15-pixel state image in front of the text: a widest
    // title of 120 pixels gives a column of 145.
    m_list.SetColumnWidth(0, nWidest + 25);
}

BOOL WToolBarsDialog::IsRowChecked(int nRow) const {
    return (m_list.GetItemState(nRow, kStateMask) >> 12) == WTOOLBARS_ROW_CHECKED;
}

WNorvaToolBar *WToolBarsDialog::RowToolBar(int nRow) const {
    return reinterpret_cast<WNorvaToolBar *>(m_list.GetItemData(nRow));
}

// Changes the row alone; the toolbar is shown or hidden in OnOK. The mask keeps the selection and
// focus bits out of the change.
void WToolBarsDialog::ToggleRow(int nRow) {
    const int nNew = IsRowChecked(nRow) ? WTOOLBARS_ROW_UNCHECKED : WTOOLBARS_ROW_CHECKED;
    m_list.SetItemState(nRow, INDEXTOSTATEIMAGEMASK(nNew), kStateMask);
    m_list.RedrawItems(nRow, nRow);
}

// Selecting a row that was not selected makes the control send LVN_ITEMCHANGED, so OnItemChanged
// has updated the delete button by the time this returns.
void WToolBarsDialog::SelectRow(int nRow) {
    m_list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(nRow, FALSE);
}

// Notifications --------------------------------------------------------------------------------------

void WToolBarsDialog::OnListClick(NMHDR *, LRESULT *pResult) {
    *pResult = 0;
    const DWORD dwPos = ::GetMessagePos();
    // The position is in screen coordinates, packed as two signed 16-bit values. The casts to
    // short keep the sign on monitors left of or above the primary one, where 0xFFF6 means -10.
    CPoint pt(static_cast<short>(LOWORD(dwPos)), static_cast<short>(HIWORD(dwPos)));
    m_list.ScreenToClient(&pt);
    UINT nFlags = 0;
    const int nRow = m_list.HitTest(pt, &nFlags);
    // A click on the title selects the row without changing its check box.
    if (nRow >= 0 && (nFlags & LVHT_ONITEMSTATEICON)) ToggleRow(nRow);
}

void WToolBarsDialog::OnListKeyDown(NMHDR *pNMHDR, LRESULT *pResult) {
    *pResult = 0;
    if (reinterpret_cast<NMLVKEYDOWN *>(pNMHDR)->wVKey != VK_SPACE) return;
    const int nRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (nRow >= 0) ToggleRow(nRow);
}

void WToolBarsDialog::OnItemChanged(NMHDR *pNMHDR, LRESULT *pResult) {
    *pResult = 0;
    const NMLISTVIEW *pNote = reinterpret_cast<NMLISTVIEW *>(pNMHDR);
    // Check box changes arrive here as state changes too; the comparison of the old and new
    // selected bits below drops them, as it does pure focus changes.
    if (!(pNote->uChanged & LVIF_STATE) || pNote->iItem < 0) return;
    const BOOL bWas = (pNote->uOldState & LVIS_SELECTED) != 0, bIs = (pNote->uNewState & LVIS_SELECTED) != 0;
    if (bWas == bIs) return;
    UINT nText = IDS_TOOLBARS_DELETE;
    BOOL bEnable = FALSE;
    if (bIs) {
        WNorvaToolBar *pBar = RowToolBar(pNote->iItem);
        if (pBar != nullptr && pBar->m_bBuiltIn) nText = IDS_TOOLBARS_RESET;
        // A row without a toolbar can be deleted at will, while fixed contents rule out both
        // deleting and resetting.
        bEnable = pBar == nullptr || !pBar->m_bFixedContents;
    }
    m_deleteOrReset.SetWindowText(LoadText(nText));
    // Hidden or disabled by the start, the button stays unusable.
    m_deleteOrReset.EnableWindow(bEnable && m_bEditable);
}

void WToolBarsDialog::OnBeginLabelEdit(NMHDR *pNMHDR, LRESULT *pResult) {
    const NMLVDISPINFOA *pInfo = reinterpret_cast<NMLVDISPINFOA *>(pNMHDR);
    WNorvaToolBar *pBar = RowToolBar(pInfo->item.iItem);
    *pResult = 0;
    // A result of 1 stops the control from opening its editor. New rows have no toolbar and stay
    // editable.
    if (pBar != nullptr && pBar->m_bBuiltIn) {
        AfxMessageBox(IDS_TOOLBARS_NO_RENAME);
        *pResult = 1;
    }
}

void WToolBarsDialog::OnEndLabelEdit(NMHDR *pNMHDR, LRESULT *pResult) {
    const NMLVDISPINFOA *pInfo = reinterpret_cast<NMLVDISPINFOA *>(pNMHDR);
    // The row's text is set here, never by the control.
    *pResult = 0;
    // A null text means that the edit was cancelled, so the row keeps its title.
    if (pInfo->item.pszText == nullptr) return;
    const int nRow = pInfo->item.iItem;
    CString strTitle = pInfo->item.pszText;
    strTitle.Trim();
    CString strMessage;
    if (strTitle.IsEmpty()) {
        strMessage = LoadText(IDS_TOOLBARS_EMPTY_TITLE);
    } else {
        // Keeping a row's own title is no clash; another toolbar's or row's is.
        WNorvaToolBar *pOwn = RowToolBar(nRow);
        // Both searches are needed: a title changed in this dialog is in the rows but not yet on
        // its toolbar, and a toolbar left out of the list has no row.
        WNorvaToolBar *pNamed = FindToolBarByTitle(strTitle, m_pFrame);
        const int nSameRow = FindRow(strTitle, nullptr, nullptr);
        if ((pNamed != nullptr && pNamed != pOwn) || (nSameRow >= 0 && nSameRow != nRow))
            strMessage = LoadText(IDS_TOOLBARS_TITLE_TAKEN) + strTitle + LoadText(IDS_TOOLBARS_TITLE_TAKEN_END);
    }
    if (!strMessage.IsEmpty()) {
        AfxMessageBox(strMessage);
        // The editor has not closed yet: it opens again once it has.
        m_list.PostMessage(LVM_EDITLABELA, static_cast<WPARAM>(nRow), 0);
        return;
    }
    // Changes the row's text; OnOK compares it with the toolbar's own title and carries it over.
    m_list.SetItemText(nRow, 0, strTitle);
    AutoSizeColumn();
    m_list.EnsureVisible(nRow, FALSE);
}

// Buttons ----------------------------------------------------------------------------------------------

void WToolBarsDialog::OnNew() {
    CString strTitle;
    MakeNewTitle(strTitle);
    const int nRow = AddRow(strTitle, TRUE, nullptr);
    if (nRow < 0) return;
    // The list needs the focus before EditLabel can open the editor. Cancelling the edit leaves
    // the row with its generated title.
    m_list.SetFocus();
    SelectRow(nRow);
    m_list.EditLabel(nRow);
}

// Handles three kinds of row: a built-in toolbar is reset after a question, a user's toolbar is
// put aside for OnOK, and a new row simply disappears.
void WToolBarsDialog::OnDeleteOrReset() {
    const int nRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (nRow < 0) return;
    WNorvaToolBar *pBar = RowToolBar(nRow);
    if (pBar != nullptr && pBar->m_bBuiltIn) {
        if (pBar->m_bFixedContents) return;
        const CString strAsk =
            LoadText(IDS_TOOLBARS_RESET_ASK) + m_list.GetItemText(nRow, 0) + LoadText(IDS_TOOLBARS_RESET_ASK_END);
        if (AfxMessageBox(strAsk, MB_OKCANCEL) == IDOK) pBar->ResetToDefinition();
        return;
    }
    if (pBar != nullptr) m_doomed.Add(pBar);
    m_list.DeleteItem(nRow);
    const int nCount = m_list.GetItemCount();
    // Selects the row that moved up into the gap, or the new last one. Deleting row 4 of rows 0 to
    // 4 leaves four rows, so row 3 is selected.
    if (nCount > 0) SelectRow(std::min(nRow, nCount - 1));
}

void WToolBarsDialog::OnCustomise() {
    // Customising implies OK: the changes are applied first, and RunToolBarsDialog acts on the
    // flag once the dialog has closed.
    m_bCustomiseRequested = TRUE;
    OnOK();
}

void WToolBarsDialog::OnOK() {
    for (INT_PTR i = 0; i < m_doomed.GetSize(); ++i) DeleteToolBar(static_cast<WNorvaToolBar *>(m_doomed[i]));
    m_doomed.RemoveAll();

    // Stays -1 if no size button is checked. Existing toolbars then keep their modes, and new ones
    // are made with mode 0.
    int nMode = -1;
    if (m_large.GetCheck() == 1)
        nMode = 2;
    else if (m_medium.GetCheck() == 1)
        nMode = 1;
    else if (m_small.GetCheck() == 1)
        nMode = 0;

    // Each row says which toolbar it stands for (none for a new row), so hidden
    // toolbars left out of the list do not shift rows onto the wrong toolbars.
    ToolBarList *pBars = GetFrameToolBars(m_pFrame);
    // Compares pointers without following them, so a row whose toolbar has left the frame's list
    // is passed over before its pointer is used.
    auto isListed = [pBars](WNorvaToolBar *pBar) {
        for (INT_PTR i = 0; pBars != nullptr && i < pBars->GetSize(); ++i)
            if (pBars->GetAt(i) == pBar) return true;
        return false;
    };
    std::vector<int> show, hide;
    for (int nRow = 0; nRow < m_list.GetItemCount(); ++nRow) {
        WNorvaToolBar *pBar = RowToolBar(nRow);
        if (pBar == nullptr || !isListed(pBar)) continue;
        if (nMode >= 0) pBar->SetLayoutMode(nMode);
        const BOOL bChecked = IsRowChecked(nRow);
        // Collects just the toolbars whose check differs from their present visibility; a checked
        // row with a hidden toolbar goes into show. Both sides must be TRUE or FALSE for the
        // comparison to hold.
        if (bChecked != (pBar->IsVisible() ? TRUE : FALSE)) (bChecked ? show : hide).push_back(pBar->m_nToolBarId);
        // A floating toolbar has a frame window around it, which needs the new title as well and a
        // new layout in case the button size changed.
        CWnd *pFloat = pBar->IsFloating() ? pBar->GetParentFrame() : nullptr;
        if (!pBar->m_bBuiltIn) {
            CString strOld;
            const CString strNew = m_list.GetItemText(nRow, 0);
            pBar->GetWindowText(strOld);
            if (strOld != strNew) {
                pBar->SetWindowText(strNew);
                if (pFloat != nullptr) pFloat->SetWindowText(strNew);
            }
        }
        if (pFloat != nullptr) static_cast<CFrameWnd *>(pFloat)->RecalcLayout();
    }
    // The arrays are passed without a length, so a 0 closes each of them, even an otherwise empty
    // one.
    show.push_back(0);
    hide.push_back(0);
    ShowFrameToolBars(show.data(), hide.data(), m_pFrame);

    const int nCaption = ::GetSystemMetrics(SM_CYSMCAPTION);
    const int cxFull = ::GetSystemMetrics(SM_CXFULLSCREEN), cyFull = ::GetSystemMetrics(SM_CYFULLSCREEN);
    int x = 100, y = 100;
    for (int nRow = 0; nRow < m_list.GetItemCount(); ++nRow) {
        if (RowToolBar(nRow) != nullptr) continue;
        // Cascades the new toolbars by one caption height. With a caption of 20 the first lands at
        // 120,120 and the next at 140,140. With a height of 700, y stops at 660, because 660 + 40
        // is no longer below 700, while x may go on growing.
        if (x + 2 * nCaption < cxFull) x += nCaption;
        if (y + 2 * nCaption < cyFull) y += nCaption;
        // A toolbar that cannot be made is left out.
        CreateUserToolBar(m_pFrame, m_list.GetItemText(nRow, 0), nMode >= 0 ? nMode : 0, x, y, IsRowChecked(nRow),
                          nullptr);
    }
    // EndDialog marks the dialog for closing and returns, so the frame is still laid out
    // afterwards with the new toolbars in place.
    EndDialog(IDOK);
    if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr) m_pFrame->RecalcLayout();
}

// Running it ----------------------------------------------------------------------------------------------

void RunToolBarsDialog() {
    CFrameWnd *pFrame = GetToolBarFrame();
    if (pFrame == nullptr) return;
    WToolBarsDialog dlg(pFrame);
    dlg.m_pFrame = pFrame;
    // Posted rather than sent, so the command is handled from the message queue after the dialog
    // object is gone.
    if (dlg.DoModal() == IDOK && dlg.m_bCustomiseRequested)
        pFrame->PostMessage(WM_COMMAND, MAKEWPARAM(WID_TOOLBARS_CUSTOMISE, 1), 0);
}

// Categories ---------------------------------------------------------------------------------------------

int WCategory::GetFirst() { return 0; }
void WCategory::SetFirst(int) {}
int WCategory::GetCurrent() { return -1; }
// With a count of 0, a loop over the default category has nothing to visit, so the 0 from GetAt
// stands for no real entry.
int WCategory::GetCount() { return 0; }
int WCategory::GetAt(int) { return 0; }
void WCategory::Select(int) {}
int WCategory::Find(int) { return 0; }
BOOL WCategory::IsEnabled() { return TRUE; }
// Takes over the item, which must have been made with new; null does nothing.
void WCategory::DestroyItem(WToolItem *pItem, int) { delete pItem; }
