/* Graphic list box: message dispatch, the private messages, mouse work, the cell
 * menu, drag reordering and the in-place label editor. */
#include <cstring>

#include "ui/controls/glistbox.h"
#include "ui/framework/framework.h"

IMPLEMENT_DYNAMIC(CGraphicListEdit, CEdit)

/* Signed client coordinates of a mouse message. */
static int PointX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
// The cast through short keeps the sign. A captured drag above the client area gives a high word
// such as 0xFFFB, which must read as -5 and not as 65531.
static int PointY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Messages ------------------------------------------------------------------------------

LRESULT CGraphicListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Private messages go straight to OnMessage and skip the mouse code and the list box. 0x42B is
    // held out of the range test and takes the ordinary path below.
    if (message >= GLM_TOGGLECELL && message <= GLM_GETLABELBUF && message != 0x42B)
        return OnMessage(message, wParam, lParam);
    LRESULT result = 0;
    // OnMouse sees each remaining message first. TRUE means it is finished and result holds the
    // answer; FALSE lets the switch and then CListBox handle it as well.
    if (OnMouse(message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_NCCREATE: {
            // The requested low word is this control's style; the list box gets its own.
            CREATESTRUCTA *cs = reinterpret_cast<CREATESTRUCTA *>(lParam);
            // The style has to be read here, because cs->style is overwritten further down. The
            // rest of the class tests m_style, not the window's own style bits.
            m_style = cs->style & 0xFFFF;
            m_multiSelect = FALSE;
            DWORD style = 0x50310111;
            // If both selection styles are requested, GLS_MULTIPLESEL wins. Either one sets
            // m_multiSelect, which decides later whether LB_SETSEL may be used to clear the
            // selection.
            if (m_style & GLS_MULTIPLESEL) {
                style |= LBS_MULTIPLESEL;
                m_multiSelect = TRUE;
            } else if (m_style & GLS_EXTENDEDSEL) {
                style |= LBS_EXTENDEDSEL;
                m_multiSelect = TRUE;
            }
            if (m_style & GLS_DISABLENOSCROLL) style |= LBS_DISABLENOSCROLL;
            cs->style = static_cast<LONG>(style);
            cs->dwExStyle |= WS_EX_CLIENTEDGE;
            ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
            ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, ::GetWindowLongA(m_hWnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
            break;
        }
        // The list box must finish its own creation before it can take a row height. A result of
        // -1 means creation failed, so the height is left alone.
        case WM_CREATE:
            result = CListBox::WindowProc(message, wParam, lParam);
            // The row height does not depend on the parent answering WM_MEASUREITEM.
            if (result != -1) ::SendMessageA(m_hWnd, LB_SETITEMHEIGHT, 0, m_itemHeight);
            return result;
        case WM_DESTROY:
            // The editor goes first and without storing its text. Its m_item refers to a row, and
            // the records behind the rows are freed on the next line.
            m_editor.Discard();
            FreeAllItems();
            break;
        case WM_SIZE:
            // The list box handles the new size first, so that PlaceEditor reads row rectangles
            // that already fit it.
            result = CListBox::WindowProc(message, wParam, lParam);
            if ((m_style & GLS_EDITLABELS) && m_editor.m_hWnd != nullptr) PlaceEditor();
            Invalidate(TRUE);
            return result;
        case WM_ERASEBKGND: {
            // Rows paint their whole width; only the part below the last row is erased.
            RECT client, last;
            GetClientRect(&client);
            const int count = GetCount();
            // With a client area from 0 to 200 and a last row ending at 120, the strip 120 to 200
            // is filled. If the last row ends at 200 or lower down, nothing is left to erase. An
            // empty list is erased whole.
            if (count > 0 &&
                ::SendMessageA(m_hWnd, LB_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last)) !=
                    LB_ERR &&
                last.bottom > client.top)
                client.top = last.bottom;
            if (client.top < client.bottom)
                FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
            // A nonzero answer tells Windows that the background is done, so the rows are not
            // wiped before they paint and do not flicker.
            return 1;
        }
        case WM_CONTEXTMENU: {
            // An lParam of -1 means the menu was asked for from the keyboard. There is no point to
            // test against the rows, so the parent gets the message unchanged.
            if (lParam == -1) return ::SendMessageA(::GetParent(m_hWnd), WM_CONTEXTMENU, wParam, lParam);
            POINT pt = {PointX(lParam), PointY(lParam)};
            ::ScreenToClient(m_hWnd, &pt);
            const int row = ItemFromY(pt.x, pt.y);
            if (row >= 0 && InCells(pt.x)) {
                ShowCellMenu(pt.x, pt.y);
                return 0;
            }
            // A right click on an unselected row first makes that row the sole selection, so the
            // parent's menu applies to what was clicked. A click on a selected row keeps the whole
            // selection. LB_GETSEL gives a positive value just for selected rows.
            if (row >= 0 && m_multiSelect && ::SendMessageA(m_hWnd, LB_GETSEL, row, 0) <= 0) {
                ::SendMessageA(m_hWnd, LB_SETSEL, FALSE, -1);
                SelectItem(row);
            }
            return ::SendMessageA(::GetParent(m_hWnd), WM_CONTEXTMENU, wParam, lParam);
        }
        case WM_COMMAND:
            // A zero lParam marks a menu command rather than a control's notification. The command
            // does not say which cell it is for, so row and column are worked out again from
            // m_menuPoint, which ShowCellMenu stored.
            if (lParam == 0 && LOWORD(wParam) >= GLIST_CMD_TOGGLE && LOWORD(wParam) <= GLIST_CMD_SELECTED) {
                const int row = ItemFromY(m_menuPoint.x, m_menuPoint.y);
                if (row < 0) return 0;
                const int column = ColumnFromX(m_menuPoint.x, m_menuPoint.y);
                // Columns count from 1 here, left and right ones together, while cells[] and
                // m_columns[] count from 0. Column 0 and columns past the last have no cell.
                if (column < 1 || column > m_leftCount + m_rightCount) return 0;
                // The two column commands write the opposite of the clicked cell to their rows. If
                // the clicked cell holds 0, the rows get 1, whatever they held before; they are
                // not toggled one by one.
                const int value = Item(row)->cells[column - 1].value == 0 ? 1 : 0;
                if (LOWORD(wParam) == GLIST_CMD_TOGGLE)
                    ClickCell(column, row);
                else if (LOWORD(wParam) == GLIST_CMD_ALL)
                    SetColumnForAll(column, value);
                else
                    SetColumnForSelected(column, value);
                return 0;
            }
            break;
        default:
            break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

/* 1/0 of an operation as the 1/-1 of a write message. */
static LRESULT OneOrMinus(int result) { return result ? 1 : -1; }

// Unpacks a private message and passes it to a method of the class or to the matching list box
// message. Answers come back as the called method gives them, except where a write message is
// mapped to 1 or -1.
LRESULT CGraphicListBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that name a cell carry two 16-bit numbers in wParam. Messages that name one row use
    // the whole of wParam as a signed index, so -1 arrives as -1.
    const int lo = LOWORD(wParam), hi = HIWORD(wParam);
    const int index = static_cast<int>(wParam);
    auto lb = [this](UINT msg, WPARAM w, LPARAM l) { return ::SendMessageA(m_hWnd, msg, w, l); };
    switch (message) {
        case GLM_TOGGLECELL:
            return OneOrMinus(ToggleCell(lo, hi));
        case GLM_ADDITEM:
            return AddItem(reinterpret_cast<const char *>(lParam));
        case GLM_DELETEITEM:
            return RemoveItem(index);
        case GLM_GETCOUNT:
            return lb(LB_GETCOUNT, 0, 0);
        case GLM_GETCURSEL:
            return lb(LB_GETCURSEL, 0, 0);
        case GLM_GETHORIZONTALEXTENT:
            return lb(LB_GETHORIZONTALEXTENT, 0, 0);
        case GLM_GETITEMHEIGHT:
            return lb(LB_GETITEMHEIGHT, 0, 0);
        case GLM_GETITEMRECT:
            return lb(LB_GETITEMRECT, wParam, lParam);
        case GLM_GETSEL:
            return lb(LB_GETSEL, wParam, 0);
        case GLM_GETLABEL:
            // This message has no room for a size, so the caller's buffer must hold
            // GLIST_LABEL_MAX + 1 bytes. GLM_GETLABELBUF is the form that passes a size.
            return GetLabel(index, reinterpret_cast<char *>(lParam), GLIST_LABEL_MAX + 1);
        case GLM_GETLABELLEN:
            return GetLabelLength(index);
        case GLM_GETTOPINDEX:
            return lb(LB_GETTOPINDEX, 0, 0);
        case GLM_INSERTITEM:
            return InsertItem(reinterpret_cast<const char *>(lParam), index);
        case GLM_RESET:
            Reset();
            return 0;
        case GLM_SETCURSEL:
            return lb(LB_SETCURSEL, wParam, 0);
        case GLM_SETHORIZONTALEXTENT:
            lb(LB_SETHORIZONTALEXTENT, wParam, 0);
            return 0;
        case GLM_SETTOPINDEX:
            return lb(LB_SETTOPINDEX, wParam, 0);
        case GLM_SETCELL:
            return OneOrMinus(SetCellValue(lo, hi, static_cast<int>(lParam)));
        case GLM_SETCELLENABLED:
            return OneOrMinus(SetCellEnabled(lo, hi, static_cast<BOOL>(lParam)));
        case GLM_ADDITEMS:
            return AddItems(reinterpret_cast<const char *const *>(wParam), static_cast<int>(lParam));
        case GLM_SETEXCLUSIVE:
            return SetColumnExclusive(index);
        case GLM_GETCELL:
            return GetCellValue(index, static_cast<int>(lParam));
        case GLM_GETCELLENABLED:
            return GetCellEnabled(index, static_cast<int>(lParam));
        case GLM_SETITEMDATA:
            // The row and the third argument share wParam, 16 bits for one and 16 for the other,
            // so neither can exceed 65535.
            return SetItemData(lo, reinterpret_cast<const void *>(lParam), hi);
        case GLM_GETITEMDATA: {
            // The caller sized the destination from GLM_GETITEMDATALEN.
            const int length = GetItemDataLength(index);
            return length < 0 ? -1 : GetItemData(index, reinterpret_cast<void *>(lParam), length);
        }
        case GLM_SETLABEL:
            return SetLabel(index, reinterpret_cast<const char *>(lParam));
        case GLM_GETCOLUMNWIDTH:
            return GetColumnWidth(index);
        case GLM_SETPICTUREWIDTH:
            return SetPictureWidth(index);
        case GLM_GETPICTUREWIDTH:
            return GetPictureWidth();
        case GLM_SETPICTUREHEIGHT:
            return SetPictureHeight(index);
        case GLM_GETPICTUREHEIGHT:
            return GetPictureHeight();
        case GLM_SETITEMVALUE:
            return SetItemValue(index, static_cast<int>(lParam));
        case GLM_GETITEMVALUE:
            return GetItemValue(index);
        case GLM_SETSTYLE:
            SetStyleBits(static_cast<DWORD>(wParam));
            return 0;
        case GLM_GETSTYLE:
            return GetStyleBits();
        case GLM_DELETEALLITEMS:
            DeleteAllItems();
            return 0;
        case GLM_SETCELLTEXT:
            return SetCellText(lo, hi, reinterpret_cast<const char *>(lParam));
        case GLM_GETCELLTEXT: {
            // The caller sized the buffer from GLM_GETCELLTEXTLEN.
            const int length = GetCellTextLength(lo, hi);
            // One byte more than the text length leaves room for the terminator. A negative length
            // means there is no such text, and the buffer is not touched.
            return length < 0 ? -1 : GetCellText(lo, hi, reinterpret_cast<char *>(lParam), length + 1);
        }
        case GLM_GETCELLTEXTLEN:
            return GetCellTextLength(index, static_cast<int>(lParam));
        case GLM_EDITLABEL:
            return EditLabel(index);
        case GLM_SETLABELEDITABLE:
            return SetLabelEditable(index, static_cast<BOOL>(lParam));
        case GLM_GETLABELEDITABLE:
            return GetLabelEditable(index);
        case GLM_SETSEL:
            // LB_SETSEL wants the flag in wParam and the row in lParam, the reverse of this
            // message, so the two are swapped.
            return lb(LB_SETSEL, static_cast<WPARAM>(lParam), wParam);
        case GLM_GETCARETINDEX:
            return lb(LB_GETCARETINDEX, 0, 0);
        case GLM_SETCARETINDEX:
            return lb(LB_SETCARETINDEX, wParam, LOWORD(lParam));
        case GLM_GETSELCOUNT:
            return lb(LB_GETSELCOUNT, 0, 0);
        case GLM_GETSELITEMS:
            return lb(LB_GETSELITEMS, wParam, lParam);
        // The low word of lParam must be the smaller row. For rows 2 to 5, a nonzero wParam sends
        // (2, 5) and selects them, and zero sends (5, 2) and deselects them.
        case GLM_SELITEMRANGE:
            // LB_SELITEMRANGEEX deselects when its first argument is the larger.
            return wParam ? lb(LB_SELITEMRANGEEX, LOWORD(lParam), HIWORD(lParam))
                          : lb(LB_SELITEMRANGEEX, HIWORD(lParam), LOWORD(lParam));
        case GLM_SETANCHORINDEX:
            lb(LB_SETANCHORINDEX, wParam, 0);
            return 0;
        case GLM_GETANCHORINDEX:
            return lb(LB_GETANCHORINDEX, 0, 0);
        case GLM_GETITEMDATALEN:
            return GetItemDataLength(index);
        case GLM_ITEMFROMPOINT:
            // The point is packed into wParam and its halves are sign-extended, so a point left of
            // or above the client area stays negative.
            return ItemFromY(static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam)));
        case GLM_SETCOLUMNLINE:
            return SetColumnLine(index, static_cast<BOOL>(lParam));
        case GLM_REPAINT:
            // RDW_UPDATENOW makes the list paint before this call returns instead of waiting for
            // the next WM_PAINT.
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            return 0;
        case GLM_GETCELLTEXTBUF:
        case GLM_GETITEMDATABUF:
        case GLM_GETLABELBUF: {
            // These three take the buffer and its size in one structure, so the caller need not
            // ask for the length first. A null structure gives -1.
            GraphicListBuffer *b = reinterpret_cast<GraphicListBuffer *>(lParam);
            if (b == nullptr) return -1;
            if (message == GLM_GETCELLTEXTBUF)
                return GetCellText(lo, hi, static_cast<char *>(b->buffer), b->size);
            if (message == GLM_GETITEMDATABUF) return GetItemData(index, b->buffer, b->size);
            return GetLabel(index, static_cast<char *>(b->buffer), b->size);
        }
        default:
            return 0;  // 0x411, 0x412 and 0x41E do nothing
    }
}

// Mouse -----------------------------------------------------------------------------------

BOOL CGraphicListBox::OnMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    // Returns TRUE when the message is used up, with *result as its answer. The coordinates are
    // unpacked for each message that comes through here, but they mean something just in the mouse
    // cases.
    const int x = PointX(lParam), y = PointY(lParam);
    *result = 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            // An open editor has to take its text before the click may act. If the parent refuses
            // the text, Accept returns FALSE, the click is dropped and the editor stays open.
            if ((m_style & GLS_EDITLABELS) && m_editor.m_hWnd != nullptr && !m_editor.Accept()) return TRUE;
            // Presses on cells are swallowed so that the list box does not move the selection. The
            // cell reacts when the button is released.
            if (InCells(x) || ItemFromY(x, y) < 0) return TRUE;
            // The caret row is noted before the list box moves it. With the caret on row 3, a
            // click on row 5 stores 3 and just selects; a second click stores 5, matches the caret
            // on release and can open the editor.
            m_pressCaret = GetCaretIndex();
            *result = CListBox::WindowProc(message, wParam, lParam);
            // The press alone does not start a drag. It arms one from the row that now has the
            // caret, and WM_MOUSEMOVE begins it once the pointer leaves that row.
            if (m_style & GLS_DRAGROWS) {
                m_armed = TRUE;
                m_dragSource = GetCaretIndex();
            }
            return TRUE;
        // FALSE lets the list box see the move too. It shifts the caret while the button is down,
        // and DragOver and EndDrag take the caret row as the drop target.
        case WM_MOUSEMOVE:
            if (m_dragging)
                DragOver(x, y);
            else if (m_armed && (wParam & MK_LBUTTON) && ItemFromY(x, y) != m_dragSource)
                BeginDrag();
            return FALSE;
        case WM_LBUTTONUP: {
            m_armed = FALSE;
            // The list box gets the release first, so that its own mouse tracking is over before
            // EndDrag takes rows out and puts them back.
            if (m_dragging) {
                *result = CListBox::WindowProc(message, wParam, lParam);
                EndDrag();
                return TRUE;
            }
            const int row = ItemFromY(x, y);
            if (row < 0) return FALSE;
            // The release decides which cell is hit, not the press, and the list box does not see
            // it.
            if (InCells(x)) {
                ClickCell(ColumnFromX(x, y), row);
                return TRUE;
            }
            *result = CListBox::WindowProc(message, wParam, lParam);
            const GraphicListLayout lay = Layout();
            const int caret = GetCaretIndex();
            // The picture's hit zone lies strictly between box and box + P. With labelEnd 100, P
            // 16 and no GLS_PICTURELINE, box is 102 and x from 103 to 117 counts as a click on the
            // picture.
            const int box = lay.labelEnd + ((m_style & GLS_PICTURELINE) ? 3 : 2);
            if ((m_style & GLS_PICTURE) && x > box && x < box + lay.P) {
                GraphicListNotify record = NotifyRecord(caret);
                Notify(GLN_PICTURECLICK, &record);
            } else if ((m_style & GLS_EDITLABELS) && caret == m_pressCaret && Item(caret) != nullptr &&
                       Item(caret)->editable && m_editor.m_hWnd == nullptr) {
                BeginLabelEdit(Item(caret)->label, caret);
            }
            return TRUE;
        }
        case WM_LBUTTONDBLCLK:
            // In the cells the double click itself is swallowed, but its two releases still arrive
            // as WM_LBUTTONUP, so a quick double click acts on the cell twice.
            return InCells(x);
        case WM_RBUTTONUP:
            // Swallowing the release while the editor refuses its text also stops the default
            // handling, which would turn it into WM_CONTEXTMENU.
            return (m_style & GLS_EDITLABELS) && m_editor.m_hWnd != nullptr && !m_editor.Accept();
        default:
            return FALSE;
    }
}

// Handles one cell for both the mouse and the menu's toggle command. A row or column outside the
// grid and a disabled cell are left alone without a notification.
void CGraphicListBox::ClickCell(int column, int row) {
    GraphicListItem *item = Item(row);
    if (item == nullptr || column < 1 || column > m_leftCount + m_rightCount) return;
    const int c = column - 1;
    if (!item->cells[c].enabled) return;
    if (m_columns[c].exclusive)
        MoveExclusive(c, row);
    else
        item->cells[c].value = item->cells[c].value == 0 ? 1 : 0;
    // The value is read back from the cell rather than worked out, so the parent is told what is
    // stored whether MoveExclusive or the plain toggle set it. It is already in place when
    // GLN_CELLCHANGE goes out.
    const int value = item->cells[c].value;
    NotifyAllow(GLN_CELLCHANGE, row, m_columns[c].key, value, 0);
    RedrawCells(row, c);
    NotifyAllow(GLN_CELLCHANGED, row, m_columns[c].key, value, 0);
}

// Sets one column in the enabled rows with a single pair of notifications, whose row is -1 because
// no one row is meant. If the parent refuses the first, no cell changes.
void CGraphicListBox::SetColumnForAll(int column, int value) {
    if (column < 1 || column > m_leftCount + m_rightCount) return;
    const int c = column - 1, key = m_columns[c].key;
    if (!NotifyAllow(GLN_CELLCHANGE, -1, key, value, 0)) return;
    const int count = GetCount();
    for (int row = 0; row < count; row++) {
        GraphicListItem *item = Item(row);
        // Disabled cells keep their value, so the column need not be uniform afterwards.
        if (item == nullptr || !item->cells[c].enabled) continue;
        item->cells[c].value = value;
        RedrawCells(row, c);
    }
    NotifyAllow(GLN_CELLCHANGED, -1, key, value, 0);
}

// Works like SetColumnForAll but takes just the selected rows and sends its own pair of
// notifications, with 0 in the row argument.
void CGraphicListBox::SetColumnForSelected(int column, int value) {
    if (column < 1 || column > m_leftCount + m_rightCount) return;
    const int c = column - 1, key = m_columns[c].key;
    if (!NotifyAllow(GLN_SELECTEDCOLUMNCHANGING, 0, key, value, 0)) return;
    const int count = GetCount();
    for (int row = 0; row < count; row++) {
        GraphicListItem *item = Item(row);
        if (item == nullptr || !item->cells[c].enabled || ::SendMessageA(m_hWnd, LB_GETSEL, row, 0) <= 0)
            continue;
        item->cells[c].value = value;
        RedrawCells(row, c);
    }
    NotifyAllow(GLN_SELECTEDCOLUMNCHANGED, 0, key, value, 0);
}

void CGraphicListBox::ShowCellMenu(int x, int y) {
    // WM_COMMAND finds the cell again from this point, so it must be stored before the menu can
    // send anything.
    m_menuPoint = {x, y};
    SetFocus();
    HMENU menu = ::LoadMenuA(WGetResourceInstance(), MAKEINTRESOURCEA(GLIST_MENU));
    if (menu == nullptr) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    // A single-selection list has no group of selected rows to act on, so the entry is removed and
    // not just grayed.
    if (!m_multiSelect) ::DeleteMenu(popup, GLIST_CMD_SELECTED, MF_BYCOMMAND);
    const int row = ItemFromY(x, y);
    const int column = ColumnFromX(x, y);
    if (popup != nullptr && row >= 0 && column >= 1 && column <= m_leftCount + m_rightCount) {
        const GraphicListCell &cell = Item(row)->cells[column - 1];
        const BOOL exclusive = m_columns[column - 1].exclusive;
        auto gray = [popup](UINT id, bool on) {
            if (on) ::EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
        };
        // An exclusive column cannot take one value in many rows, so the column commands are
        // grayed for it. Neither SetColumnForAll nor SetColumnForSelected tests for this; the
        // graying here is what keeps the menu from asking.
        gray(GLIST_CMD_ALL, exclusive || !cell.enabled);
        // In an exclusive column a set cell cannot be cleared by toggling it, while a cell that
        // holds 0 can still be chosen.
        gray(GLIST_CMD_TOGGLE, !cell.enabled || (exclusive && cell.value != 0));
        if (m_multiSelect)
            gray(GLIST_CMD_SELECTED,
                 ::SendMessageA(m_hWnd, LB_GETSEL, row, 0) <= 0 || exclusive || !cell.enabled);
        // TrackPopupMenu wants screen coordinates. The choice comes back to this window as
        // WM_COMMAND, which carries an id and not the menu, so the menu can be destroyed right
        // afterwards.
        POINT pt = {x, y};
        ::ClientToScreen(m_hWnd, &pt);
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    }
    ::DestroyMenu(menu);
}

// Reordering ------------------------------------------------------------------------------

void CGraphicListBox::BeginDrag() {
    m_dragging = TRUE;
    // -1 means that no drop line is on the screen, so the first DrawDropLine has nothing to erase.
    // The capture keeps moves and the release coming when the pointer leaves the list.
    m_dropTarget = -1;
    ::SetCapture(m_hWnd);
}

/* The y of the drop line at a row's top or bottom edge. */
static int DropLineY(const RECT &row, BOOL above) { return above ? row.top : row.bottom - 1; }

void CGraphicListBox::DragOver(int, int y) {
    const int target = GetCaretIndex();
    RECT rect;
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, target, reinterpret_cast<LPARAM>(&rect)) == LB_ERR) return;
    // The line shows where EndDrag will put the row. Moving row 2 to target 4 lands it after the
    // old row 4, so the line goes below; moving it to target 1 lands it before row 1, so the line
    // goes above. Over the source row itself the pointer's half of the row decides.
    const BOOL below = m_dragSource < target || (target == m_dragSource && y > (rect.top + rect.bottom) / 2);
    if (target == m_dropTarget && (!below) == m_dropAbove) return;  // the line is there already
    if (DrawDropLine(DropLineY(rect, !below), target)) {
        m_dropTarget = target;
        m_dropAbove = !below;
    } else {
        // The old line has been erased but the new one fell below the client area, so there is no
        // line to erase next time.
        m_dropTarget = -1;
    }
}

// Erases the old line and draws the new one at y; a y of -1 just erases. It finds the old line
// through m_dropTarget and m_dropAbove, so callers must change those after the call. Returns
// whether a new line was drawn.
BOOL CGraphicListBox::DrawDropLine(int y, int) {
    RECT client;
    GetClientRect(&client);
    HDC dc = ::GetDC(m_hWnd);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // With XOR, drawing the same line a second time restores the pixels under it, so no repaint is
    // needed while dragging.
    SetROP2(dc, R2_XORPEN);
    RECT old;
    if (m_dropTarget != -1 &&
        ::SendMessageA(m_hWnd, LB_GETITEMRECT, m_dropTarget, reinterpret_cast<LPARAM>(&old)) != LB_ERR) {
        const int oy = DropLineY(old, m_dropAbove);
        MoveToEx(dc, 0, oy, nullptr);
        LineTo(dc, client.right, oy);
    }
    BOOL drawn = FALSE;
    if (y != -1 && y < client.bottom) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
        drawn = TRUE;
    }
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ::ReleaseDC(m_hWnd, dc);
    return drawn;
}

// Ends the drag, asks the parent with GLN_MOVEITEM and, if allowed, moves the row. The list is
// repainted and a row selected whether or not anything moved.
void CGraphicListBox::EndDrag() {
    m_dragging = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Dragging across a multiple-selection list may have selected rows on the way. They are
    // cleared so that just the row chosen at the end is selected.
    if (m_multiSelect) ::SendMessageA(m_hWnd, LB_SETSEL, FALSE, -1);
    const int target = GetCaretIndex();
    const int source = m_dragSource;
    const BOOL allow = NotifyAllow(GLN_MOVEITEM, source, 0, 0, target);
    // The erase needs m_dropTarget, so it comes before the reset on the next line, and before the
    // rows move and change the line's place.
    DrawDropLine(-1, -1);
    m_dropTarget = -1;
    int select = source;
    // The record is fetched before its row is deleted. The list holds the pointer itself, so the
    // same record is inserted again and nothing is copied.
    GraphicListItem *item = Item(source);
    if (allow && item != nullptr && target >= 0 && target != source) {
        ::SendMessageA(m_hWnd, LB_DELETESTRING, source, 0);
        // The index counts rows after the deletion. In A B C D E, moving C (2) to 4 leaves A B D E
        // and appends C; moving it to 1 gives A C B D E.
        LRESULT at = ::SendMessageA(m_hWnd, LB_INSERTSTRING, target, reinterpret_cast<LPARAM>(item));
        if (at < 0) {
            // The row goes back where it was rather than losing its record.
            at = ::SendMessageA(m_hWnd, LB_INSERTSTRING, source, reinterpret_cast<LPARAM>(item));
            // With both insertions failed no row refers to the record any more, so it is freed
            // here and nothing is selected.
            if (at < 0) FreeItem(item);
            select = at < 0 ? -1 : static_cast<int>(at);
        } else {
            select = static_cast<int>(at);
        }
    } else if (allow) {
        select = target;
    } else {
        m_pressCaret = target;
    }
    Invalidate(TRUE);
    SelectItem(select);
}

// Label editor ----------------------------------------------------------------------------

/* Editor rectangle over a row's label: top and height from the default font of a
 * fresh client device context. */
static RECT EditorRect(HWND list, const GraphicListLayout &lay, const RECT &row, int right) {
    HDC dc = ::GetDC(list);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    ::ReleaseDC(list, dc);
    RECT r;
    r.left = lay.L + 5;
    r.right = right;
    // Centres the text height in the row, one pixel down. For a row from 0 to 20 and a text height
    // of 16, the top is 3 and the bottom 19.
    r.top = row.top + (row.bottom - row.top - tm.tmHeight) / 2 + 1;
    r.bottom = r.top + tm.tmHeight;
    return r;
}

// Opens the editor at the program's request. An editor that is already open is dropped without
// storing its text. Returns 0 if there is no such row, otherwise 1.
int CGraphicListBox::EditLabel(int item) {
    m_editor.Discard();
    GraphicListItem *record = Item(item);
    if (record == nullptr) return 0;
    if (m_multiSelect) ::SendMessageA(m_hWnd, LB_SETSEL, FALSE, -1);
    // The row needs the caret because PlaceEditor later positions the editor by the caret row, not
    // by m_item.
    if (item != GetCaretIndex()) SelectItem(item);
    BeginLabelEdit(record->label, item);
    return 1;
}

// Paints the row without its highlight, then creates the edit window over the label. A row without
// a rectangle leaves things as they were.
void CGraphicListBox::BeginLabelEdit(const char *text, int item) {
    RECT row;
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&row)) == LB_ERR) return;
    const GraphicListLayout lay = Layout();
    const RECT er = EditorRect(m_hWnd, lay, row, lay.labelEnd - 1);
    m_editor.m_item = item;
    // The row loses its highlight under the editor.
    HDC dc = ::GetDC(m_hWnd);
    RECT client;
    GetClientRect(&client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    HFONT font = Font();
    if (font != nullptr) SelectObject(dc, font);
    DrawLabel(dc, item, row, FALSE);
    // Text columns start at this x unless there is a picture; DrawPicture then returns where they
    // go on.
    int x = lay.Xr - lay.T;
    if (m_style & GLS_PICTURE) x = DrawPicture(dc, item, row, lay.labelEnd, FALSE);
    if (m_textCount > 0) DrawTextColumns(dc, item, row, x, FALSE);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_editor.CreateEx(0, "EDIT", nullptr, 0x50800080, er, this, GLIST_EDIT_ID)) {
        // -1 marks that no row is being edited, so a failed creation must not leave the row number
        // behind.
        m_editor.m_item = -1;
        return;
    }
    m_editor.m_item = item;
    if (font != nullptr && GetObjectType(font) == OBJ_FONT)
        m_editor.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    m_editor.SetWindowText(text);
    // The whole label is selected, so typing replaces it. The focus moves last, once font, text
    // and selection are set.
    m_editor.SendMessage(EM_SETSEL, 0, static_cast<LPARAM>(strlen(text)));
    m_editor.SendMessage(EM_SCROLLCARET, 0, 0);
    m_editor.SetFocus();
}

void CGraphicListBox::PlaceEditor() {
    RECT row;
    const int caret = GetCaretIndex();
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, caret, reinterpret_cast<LPARAM>(&row)) == LB_ERR) return;
    const GraphicListLayout lay = Layout();
    const RECT er = EditorRect(m_hWnd, lay, row, lay.labelEnd);
    m_editor.MoveWindow(er.left, er.top, er.right - er.left, er.bottom - er.top, TRUE);
}

// Offers the edited text to the parent and stores it in the row's record. Returns 1 when the
// editor may close, which includes the case that the row no longer exists, and 0 when the parent
// refuses.
int CGraphicListBox::StoreEditedLabel() {
    GraphicListItem *item = Item(m_editor.m_item);
    if (item == nullptr) return 1;
    char buffer[GLIST_EDIT_BUFFER] = "";
    ::GetWindowTextA(m_editor.m_hWnd, buffer, sizeof buffer);
    GraphicListNotify record = NotifyRecord(m_editor.m_item);
    // The parent gets the local buffer and may change the text in place. The pointer is valid just
    // while the notification runs.
    record.text = buffer;
    Notify(GLN_ENDLABELEDIT, &record);
    // The parent may have rewritten the buffer without a terminator.
    buffer[GLIST_EDIT_BUFFER - 1] = '\0';
    if (!record.allow) return 0;
    // Text longer than GLIST_LABEL_MAX is cut. strncpy writes no terminator in that case, so the
    // next line adds it.
    strncpy(item->label, buffer, GLIST_LABEL_MAX);
    item->label[GLIST_LABEL_MAX] = '\0';
    return 1;
}

CGraphicListEdit::CGraphicListEdit() = default;
CGraphicListEdit::~CGraphicListEdit() = default;

// Closes the editor and throws its text away. Accept is the counterpart that stores it first.
void CGraphicListEdit::Discard() {
    if (m_hWnd == nullptr) return;
    // Losing the focus must not store the text on the way out.
    m_closing = TRUE;
    if (::GetFocus() == m_hWnd && m_pList != nullptr) ::SetFocus(m_pList->m_hWnd);
    DestroyWindow();
    // The object outlives its window and serves the next edit, so the flag is cleared again.
    m_closing = FALSE;
}

// TRUE means that no editor is in the way any more, also when there was none or it is already
// closing. FALSE means the parent refused the text; the editor then stays open with its text
// selected.
BOOL CGraphicListEdit::Accept() {
    if (m_hWnd == nullptr || m_pList == nullptr || m_closing) return TRUE;
    // Unchanged text closes the editor without asking the parent.
    if (::SendMessageA(m_hWnd, EM_GETMODIFY, 0, 0) == 0 || m_pList->StoreEditedLabel() == 1) {
        RECT row;
        // The row is invalidated while m_item still names it, since WM_DESTROY sets m_item to -1.
        if (::SendMessageA(m_pList->m_hWnd, LB_GETITEMRECT, m_item, reinterpret_cast<LPARAM>(&row)) != LB_ERR)
            ::InvalidateRect(m_pList->m_hWnd, &row, TRUE);
        // Moving the focus and destroying the window can raise WM_KILLFOCUS, which calls Accept
        // again. The flag makes that inner call return at once.
        m_closing = TRUE;
        // The focus goes back to the list rather than to nowhere.
        if (::GetFocus() == m_hWnd) ::SetFocus(m_pList->m_hWnd);
        DestroyWindow();
        m_closing = FALSE;
        return TRUE;
    }
    ::SendMessageA(m_hWnd, EM_SETSEL, 0, -1);
    ::SendMessageA(m_hWnd, EM_SCROLLCARET, 0, 0);
    return FALSE;
}

LRESULT CGraphicListEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Without this flag a dialog would take Enter and Esc for its default and cancel
            // buttons before the editor saw them.
            return CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                Accept();
                return 0;
            }
            if (wParam == VK_ESCAPE || wParam == VK_CANCEL) {
                // The cancel goes to the list's parent, as a dialog would have got it from the
                // key. The handler may close windows, so nothing here touches the editor
                // afterwards.
                HWND list = ::GetParent(m_hWnd);
                ::SendMessageA(::GetParent(list), WM_COMMAND, IDCANCEL, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // Enter and Esc were handled as keys; the edit would only beep at them.
            if (wParam == '\r' || wParam == 0x1B) return 0;
            break;
        case WM_KILLFOCUS: {
            const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
            // Focus that goes to the list itself does not store the text, because the list's own
            // button handling calls Accept. Focus that goes elsewhere does, unless the editor is
            // already closing.
            if (!m_closing && m_pList != nullptr && reinterpret_cast<HWND>(wParam) != m_pList->m_hWnd)
                Accept();
            return result;
        }
        case WM_DESTROY:
            m_item = -1;
            break;
        default:
            break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
