/*
 * Supplies the parts a toolbar is made of: push buttons, buttons that open a flyout bar,
 * separators and child windows, with the bitmap strips buttons are drawn from and the update
 * object that passes command state to them. Attach comes first, since it sets the toolbar and
 * command the other methods read. A press reaches a button in one of two ways: through the mouse
 * handlers while the item holds the bar's capture, or through OnTrackOver and OnTrackRelease while
 * the bar tracks the press. Either way the command is posted, not run directly. Flyout items share
 * the one open flyout bar kept by the toolbar class.
 */
#include "ui/framework/wtoolitem.h"

#include <new>

#include "ui/look/look.h"
#include "ui/framework/wprodinfo.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"

// Gives the whole button size for a layout mode. Mode 0 and unknown modes get the smallest, 24 by
// 22.
CSize WToolButtonSize(int nMode) {
    switch (nMode) {
        case 1: return CSize(32, 30);
        case 2: return CSize(40, 38);
        default: return CSize(24, 22);
    }
}

// WToolItem ------------------------------------------------------------------------------------

WToolItem::~WToolItem() = default;

int WToolItem::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                      int nImageRow, int nImageIndex, int, int) {
    m_pToolBar = pToolBar;
    m_bHorizontal = bHorizontal;
    m_nHorzCommand = nHorzCommand;
    m_nVertCommand = nVertCommand;
    m_nImageRow = nImageRow;
    m_nImageIndex = nImageIndex;
    // The command is picked once, by the orientation at this moment. A later SetHorizontal changes
    // only m_bHorizontal and leaves m_nCommand as it is.
    m_nCommand = bHorizontal ? nHorzCommand : nVertCommand;
    return 1;
}

// The defaults from here on describe an inert item: empty rectangle, not enabled, no mouse message
// handled. As the toolbar asks IsEnabled before it passes on the mouse, a derived class that keeps
// that default gets no presses.
BOOL WToolItem::WantsSeparators() const { return FALSE; }
BOOL WToolItem::IsSeparator() const { return FALSE; }
BOOL WToolItem::IsFocusable() const { return FALSE; }
DWORD WToolItem::IsTabStop() const { return 0; }
UINT WToolItem::GetId() const { return m_nCommand; }
UINT WToolItem::GetCommandId() const { return m_nCommand; }

// The command's string holds the prompt, a newline and the tip; without a newline
// neither exists.
static void SplitCommandString(UINT nId, CString *pPrompt, CString *pTip) {
    CString s;
    // Returns without touching the outputs, so the caller's string keeps what it held. A string
    // such as "Opens a file\nOpen" gives the prompt "Opens a file" and the tip "Open".
    if (nId == 0 || !s.LoadString(nId)) return;
    int nl = s.Find('\n');
    if (nl < 0) return;
    if (pPrompt != nullptr) *pPrompt = s.Left(nl);
    if (pTip != nullptr) *pTip = s.Mid(nl + 1);
}

void WToolItem::GetStatusText(CString &rText) const { SplitCommandString(GetId(), &rText, nullptr); }
void WToolItem::GetToolTipText(CString &rText) const { SplitCommandString(GetId(), nullptr, &rText); }
void WToolItem::Draw(CDC *) {}
void WToolItem::GetRect(RECT *pRect) const { ::SetRectEmpty(pRect); }
void WToolItem::SetPosition(int, int) {}
void WToolItem::SetHorizontal(BOOL bHorizontal) { m_bHorizontal = bHorizontal; }
void WToolItem::SetFont(CFont *) {}
void WToolItem::Show(BOOL) {}
void WToolItem::Enable(BOOL) {}
BOOL WToolItem::IsEnabled() const { return FALSE; }
void WToolItem::SetCheck(int) {}
void WToolItem::SetText(LPCSTR) {}
BOOL WToolItem::SetCurrentCommand(UINT) { return FALSE; }
void WToolItem::UpdateFromState() {}
BOOL WToolItem::Serialize(CArchive &) { return TRUE; }
BOOL WToolItem::OnContextMenu(int, int) { return FALSE; }
BOOL WToolItem::OnLButtonDown(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnLButtonUp(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnLButtonDblClk(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnRButtonDown(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnRButtonUp(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnRButtonDblClk(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnMouseMove(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnTrackOver(UINT, int, int) { return FALSE; }
BOOL WToolItem::OnTrackRelease(UINT, int, int) { return FALSE; }

BOOL WToolItem::ContainsPoint(int x, int y) const {
    RECT rc;
    GetRect(&rc);
    POINT pt = {x, y};
    // PtInRect leaves out the right and bottom edges: a button at x = 10 that is 24 wide covers 10
    // to 33, so neighbours that touch do not overlap. An empty rectangle contains no point.
    return ::PtInRect(&rc, pt);
}

// Only marks the area for a later WM_PAINT. State can thus be set on an item whose toolbar has no
// window yet, and nothing is drawn.
void WToolItem::Repaint(BOOL bErase) const {
    if (m_pToolBar == nullptr || m_pToolBar->m_hWnd == nullptr) return;
    RECT rc;
    GetRect(&rc);
    ::InvalidateRect(m_pToolBar->m_hWnd, &rc, bErase);
}

void WToolItem::PostCommand(HWND hWnd, UINT nCommand) {
    // Posted, so the mouse handler has returned before the command runs and perhaps changes the
    // toolbar. The high word 1 with a zero lParam is the form WM_COMMAND has for an accelerator.
    if (hWnd != nullptr) ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(nCommand, 1), 0);
}

// The window that gets a toolbar's commands: its owner, else its parent.
static HWND ToolBarOwner(WNorvaToolBar *pToolBar) {
    if (pToolBar == nullptr || pToolBar->m_hWnd == nullptr) return nullptr;
    CWnd *pOwner = pToolBar->GetOwner();
    return pOwner != nullptr ? pOwner->m_hWnd : ::GetParent(pToolBar->m_hWnd);
}

static BOOL OnFlyoutBar(const WToolItem *pItem) {
    return pItem->m_pToolBar != nullptr && pItem->m_pToolBar->m_bFlyoutBar;
}

// WToolButtonItem ------------------------------------------------------------------------------

int WToolButtonItem::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                            int nImageRow, int nImageIndex, int x, int y) {
    WToolItem::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    m_x = x;
    m_y = y;
    m_bEnabled = TRUE;
    // Replaces the whole state word, not only the press bits.
    m_nState = WTOOL_PRESS_UP;
    return 1;
}

void WToolButtonItem::GetRect(RECT *pRect) const {
    // The size is worked out from the bar's current layout mode at each call, so a change of mode
    // needs no update of the items. Without a bar, mode 0 applies.
    CSize size = WToolButtonSize(m_pToolBar != nullptr ? m_pToolBar->GetLayoutMode() : 0);
    ::SetRect(pRect, m_x, m_y, m_x + size.cx, m_y + size.cy);
}

// Stores the place without repainting; the caller has to see to that.
void WToolButtonItem::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
}

void WToolButtonItem::Enable(BOOL bEnable) {
    // Reduced to TRUE or FALSE so that the comparison below holds for any nonzero value. Equal
    // states return early, which spares a repaint when command updates repeat the same state.
    bEnable = bEnable ? TRUE : FALSE;
    if (bEnable == m_bEnabled) return;
    m_bEnabled = bEnable;
    Repaint(TRUE);
}

BOOL WToolButtonItem::IsEnabled() const { return m_bEnabled; }

void WToolButtonItem::SetCheck(int nCheck) {
    // The check takes two bits of the state word, so -1 is stored as 3 and GetCheck turns 3 back
    // into -1; 0, 1 and 2 are kept as they are.
    UINT nBits = static_cast<UINT>(nCheck) & 3u;
    if (((m_nState >> WTOOL_CHECK_SHIFT) & 3u) == nBits) return;
    m_nState = (m_nState & ~(3u << WTOOL_CHECK_SHIFT)) | (nBits << WTOOL_CHECK_SHIFT);
    Repaint(FALSE);
}

int WToolButtonItem::GetCheck() const {
    int n = static_cast<int>((m_nState >> WTOOL_CHECK_SHIFT) & 3u);
    return n == 3 ? -1 : n;
}

void WToolButtonItem::SetDown(BOOL bDown) {
    UINT nPress = bDown ? WTOOL_PRESS_DOWN : WTOOL_PRESS_UP;
    if ((m_nState & WTOOL_PRESS_MASK) == nPress) return;
    // Swaps only the press bits, so the check survives a press. An unchanged state causes no
    // repaint, which matters as mouse moves call this again and again.
    m_nState = (m_nState & ~WTOOL_PRESS_MASK) | nPress;
    Repaint(FALSE);
}

void WToolButtonItem::SetPressed(BOOL bPressed) { SetDown(bPressed); }

BOOL WToolButtonItem::HasFlyout() const { return FALSE; }

// Disabled outranks check and press. A button that is down shows as pressed instead of checked,
// and check value 2 is drawn with the flat disabled look.
UINT WToolButtonItem::GetDrawFlags() const {
    UINT nFlags = 0;
    if (!m_bEnabled) {
        nFlags = UI3D_DISABLED;
    } else {
        int nCheck = GetCheck();
        if (nCheck == 1) nFlags |= UI3D_CHECKED;
        else if (nCheck == 2) nFlags |= UI3D_DISABLED_FLAT;
        if (IsDown()) nFlags = (nFlags | UI3D_PRESSED) & ~UI3D_CHECKED;
    }
    if (HasFlyout()) nFlags |= UI3D_GLYPH_CORNER;
    return nFlags;
}

void WToolButtonItem::Draw(CDC *pDC) {
    WButtonImages *pImages = GetToolBarImages();
    if (pImages == nullptr || pDC == nullptr) return;
    RECT rc;
    GetRect(&rc);
    // Only layout mode 1 uses the large images. Mode 2 has the biggest buttons but takes the small
    // ones.
    BOOL bSmall = m_pToolBar == nullptr || m_pToolBar->GetLayoutMode() != 1;
    pImages->Draw(pDC, rc, m_nImageRow, m_nImageIndex, GetDrawFlags(), bSmall);
}

BOOL WToolButtonItem::OnLButtonDown(UINT, int, int) {
    // A press on a disabled button counts as handled but takes no capture, so the later move and
    // release are ignored.
    if (!m_bEnabled) return TRUE;
    if (m_pToolBar != nullptr) m_pToolBar->CaptureItem(this);
    SetDown(TRUE);
    return TRUE;
}

BOOL WToolButtonItem::OnMouseMove(UINT, int x, int y) {
    if (m_pToolBar == nullptr || m_pToolBar->GetCapturedItem() != this) return FALSE;
    // The button follows the pointer: up when it leaves, down again when it returns. OnLButtonUp
    // reads that state to decide whether the command goes out.
    SetDown(ContainsPoint(x, y));
    return TRUE;
}

BOOL WToolButtonItem::OnLButtonUp(UINT, int, int) {
    if (m_pToolBar == nullptr || m_pToolBar->GetCapturedItem() != this) return FALSE;
    m_pToolBar->ReleaseItemCapture();
    // Releasing the pointer off the button leaves it up, and so cancels the command.
    BOOL bWasDown = IsDown();
    if (OnFlyoutBar(this)) {
        // On a flyout bar the command goes to the bar's owner, on an ordinary bar to the bar's own
        // window. It is posted before the flyout closes, and the item is not used after that.
        if (bWasDown) PostCommand(ToolBarOwner(m_pToolBar), m_nCommand);
        WNorvaToolBar::CloseFlyout();
        return TRUE;
    }
    if (bWasDown) PostCommand(m_pToolBar->m_hWnd, m_nCommand);
    SetDown(FALSE);
    return TRUE;
}

BOOL WToolButtonItem::OnTrackOver(UINT, int, int) {
    SetDown(TRUE);
    return TRUE;
}

// Serves both when the pointer moves on to another item and when the button comes up. Only in the
// second case is the point inside, so only then is the command posted; in the first the button
// just pops up.
BOOL WToolButtonItem::OnTrackRelease(UINT, int x, int y) {
    if (ContainsPoint(x, y)) {
        if (IsDown()) PostCommand(ToolBarOwner(m_pToolBar), m_nCommand);
        if (OnFlyoutBar(this)) {
            WNorvaToolBar::CloseFlyout();
            return TRUE;
        }
    }
    SetDown(FALSE);
    return TRUE;
}

// WToolFlyoutItem ------------------------------------------------------------------------------

int WToolFlyoutItem::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                            int nImageRow, int nImageIndex, int x, int y) {
    int n = WToolButtonItem::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    // Kept as the key by which OpenFlyout looks up the flyout bar's id.
    m_nFlyoutCommand = m_nCommand;
    return n;
}

BOOL WToolFlyoutItem::HasFlyout() const { return TRUE; }

// Null also when a flyout is open that another item opened.
WNorvaToolBar *WToolFlyoutItem::GetOwnFlyout() const {
    return WNorvaToolBar::GetOpenFlyoutOwner() == this ? WNorvaToolBar::GetOpenFlyout() : nullptr;
}

void WToolFlyoutItem::OpenFlyout() {
    if (m_pToolBar == nullptr || m_pToolBar->m_hWnd == nullptr) return;
    int nBarId = 0;
    // Goes from the command to a bar id and from there to the bar's definition. If either step
    // fails, no flyout opens and nothing is reported.
    const ToolBarDefinition *pDef = GetFlyoutBarId(m_nFlyoutCommand, &nBarId) ? FindToolBarDefinition(nBarId) : nullptr;
    if (pDef == nullptr) return;
    CRect rcBar;
    m_pToolBar->GetWindowRect(&rcBar);
    RECT rc;
    GetRect(&rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Orientation is judged by the shape of the bar's window, not by m_bHorizontal; a square
    // window counts as vertical.
    BOOL bHorizontal = rcBar.Width() > rcBar.Height();
    // The flyout opens below the button on a horizontal bar and to its right on a vertical one,
    // overlapping it by one pixel. With the bar at (100, 50) and a 24 by 22 button at (10, 2), the
    // point is (110, 73) or (133, 52).
    CPoint pt = bHorizontal ? CPoint(rcBar.left + m_x, rcBar.top + m_y + h - 1)
                            : CPoint(rcBar.left + m_x + w - 1, rcBar.top + m_y);
    m_pToolBar->OpenFlyout(this, pt.x, pt.y, nBarId, bHorizontal, m_pToolBar->GetLayoutMode(), pDef->m_strTitle,
                           reinterpret_cast<const UINT *>(pDef->m_buttons.GetData()), pDef->m_nButtonCount);
}

BOOL WToolFlyoutItem::OnLButtonDown(UINT, int, int) {
    if (!m_bEnabled) return TRUE;
    if (m_pToolBar != nullptr) m_pToolBar->CaptureItem(this);
    OpenFlyout();
    SetDown(TRUE);
    return TRUE;
}

BOOL WToolFlyoutItem::OnMouseMove(UINT nFlags, int x, int y) {
    if (m_pToolBar == nullptr || m_pToolBar->GetCapturedItem() != this) return FALSE;
    WNorvaToolBar *pFlyout = WNorvaToolBar::GetOpenFlyout();
    // The press stays with the button while the pointer is still on it, while the open flyout is
    // missing or belongs to another item, or while the button is up.
    if (ContainsPoint(x, y) || pFlyout == nullptr || GetOwnFlyout() == nullptr || !IsDown()) return TRUE;
    // Dragging out of the button into the flyout picks a button there.
    m_pToolBar->ReleaseItemCapture();
    // The capture had to go first, because the flyout bar's TrackButtonPress refuses to start
    // while another window holds it. BeginButtonPress then runs its loop, so this handler returns
    // only after the tracking has ended.
    POINT pt = {x, y};
    ::MapWindowPoints(m_pToolBar->m_hWnd, pFlyout->m_hWnd, &pt, 1);
    pFlyout->BeginButtonPress(nFlags, pt.x, pt.y);
    return TRUE;
}

BOOL WToolFlyoutItem::OnLButtonUp(UINT, int x, int y) {
    if (m_pToolBar == nullptr || m_pToolBar->GetCapturedItem() != this) return FALSE;
    m_pToolBar->ReleaseItemCapture();
    WNorvaToolBar *pFlyout = WNorvaToolBar::GetOpenFlyout();
    if (pFlyout != nullptr) {
        POINT pt = {x, y};
        ::ClientToScreen(m_pToolBar->m_hWnd, &pt);
        CRect rcFlyout;
        pFlyout->GetWindowRect(&rcFlyout);
        // A release on the flyout or on the button leaves the flyout open with the focus, so a
        // button can be picked there with a second click. A release anywhere else closes it.
        if (rcFlyout.PtInRect(pt) || ContainsPoint(x, y))
            pFlyout->SetFocus();
        else
            WNorvaToolBar::CloseFlyout();
    }
    return TRUE;
}

BOOL WToolFlyoutItem::OnTrackOver(UINT, int, int) {
    // The down state marks the flyout as opened already, so the repeated calls during a tracked
    // press open it only once.
    if (IsDown()) return TRUE;
    SetDown(TRUE);
    OpenFlyout();
    // WM_PAINT waits until the queue holds nothing else, so both bars are painted at once to keep
    // up with a moving mouse.
    if (m_pToolBar != nullptr) m_pToolBar->UpdateWindow();
    if (WNorvaToolBar *pFlyout = WNorvaToolBar::GetOpenFlyout()) pFlyout->UpdateWindow();
    return TRUE;
}

// The point of a toolbar's client area in the open flyout bar's window, or in the item.
static BOOL InFlyoutOrItem(const WToolItem *pItem, int x, int y) {
    if (pItem->ContainsPoint(x, y)) return TRUE;
    WNorvaToolBar *pFlyout = WNorvaToolBar::GetOpenFlyout();
    if (pFlyout == nullptr || pItem->m_pToolBar == nullptr) return FALSE;
    POINT pt = {x, y};
    ::ClientToScreen(pItem->m_pToolBar->m_hWnd, &pt);
    CRect rc;
    pFlyout->GetWindowRect(&rc);
    return rc.PtInRect(pt);
}

BOOL WToolFlyoutItem::OnTrackRelease(UINT, int x, int y) {
    if (!IsDown()) return TRUE;
    // Moving from the button into its flyout must not close it, so the item stays down while the
    // pointer is in either of them.
    if (WNorvaToolBar::GetOpenFlyout() != nullptr && !InFlyoutOrItem(this, x, y)) {
        WNorvaToolBar::CloseFlyout();
        SetDown(FALSE);
    }
    if (m_pToolBar != nullptr) m_pToolBar->UpdateWindow();
    return TRUE;
}

// WToolCurrentFlyoutItem ------------------------------------------------------------------------

int WToolCurrentFlyoutItem::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand,
                                   UINT nVertCommand, int nImageRow, int nImageIndex, int x, int y) {
    WToolFlyoutItem::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    // The item's own command selects the flyout and its default command; the current command,
    // which gives the picture and is sent on a click, is kept apart from it.
    m_nOwnCommand = m_nCommand;
    UINT nDefault = 0;
    // Without a default command the button would have nothing to show or run, so Attach reports
    // failure with 0.
    if (!GetFlyoutDefaultCommand(m_nOwnCommand, &nDefault) || nDefault == 0) return 0;
    return SetCurrentCommand(nDefault);
}

// Returns the current command itself, which is nonzero, and so true, once one is set.
DWORD WToolCurrentFlyoutItem::IsTabStop() const { return m_nCurrentCommand; }

BOOL WToolCurrentFlyoutItem::SetCurrentCommand(UINT nCommand) {
    if (nCommand == m_nCurrentCommand) return TRUE;
    const ToolButtonDescriptor *pRow = FindButtonDescriptor(nCommand);
    // A command without a button descriptor is refused, and the old command and picture stay. The
    // descriptor's image replaces the one given to Attach.
    if (pRow == nullptr) return FALSE;
    m_nCurrentCommand = nCommand;
    m_nImageRow = pRow->nImageRow;
    m_nImageIndex = pRow->nImageIndex;
    Repaint(TRUE);
    return TRUE;
}

// A square at the bottom right whose side is a third of the button's width, rounded down: 8 pixels
// for a width of 24, 10 for 32.
CRect WToolCurrentFlyoutItem::GetCornerSquare() const {
    RECT rc;
    GetRect(&rc);
    int side = (rc.right - rc.left) / 3;
    return CRect(rc.right - side, rc.bottom - side, rc.right, rc.bottom);
}

void WToolCurrentFlyoutItem::RunCurrentCommand() {
    // A checked button stands for a command already in effect, so clicking it again posts nothing.
    // Otherwise the check is set at once, without waiting for the posted command to run.
    if (GetCheck() == 1) return;
    PostCommand(ToolBarOwner(m_pToolBar), m_nCurrentCommand);
    SetCheck(1);
}

BOOL WToolCurrentFlyoutItem::OnLButtonDown(UINT, int x, int y) {
    if (!m_bEnabled) return TRUE;
    if (m_pToolBar == nullptr) return FALSE;
    SetDown(TRUE);
    m_ptPress = CPoint(x, y);
    m_pToolBar->CaptureItem(this);
    // A press in the corner opens the flyout at once. Elsewhere the timer starts, so a short click
    // runs the current command and holding the button opens the flyout.
    if (GetCornerSquare().PtInRect(m_ptPress))
        OpenFlyout();
    else
        m_pToolBar->StartFlyoutTimer(this);
    return TRUE;
}

BOOL WToolCurrentFlyoutItem::OnMouseMove(UINT nFlags, int x, int y) {
    if (m_pToolBar == nullptr) return FALSE;
    // Once a flyout is open, moves belong to the flyout logic, which can hand the press over to
    // that bar.
    if (WNorvaToolBar::GetOpenFlyout() != nullptr || m_pToolBar->GetCapturedItem() != this)
        return WToolFlyoutItem::OnMouseMove(nFlags, x, y);
    BOOL bWasDown = IsDown();
    WToolButtonItem::OnMouseMove(nFlags, x, y);
    // The delay runs only while the button is down. Leaving the button stops it, and coming back
    // starts the full delay anew.
    if (IsDown() && !bWasDown)
        m_pToolBar->StartFlyoutTimer(this);
    else if (!IsDown() && bWasDown)
        m_pToolBar->StopFlyoutTimer();
    return TRUE;
}

BOOL WToolCurrentFlyoutItem::OnLButtonUp(UINT nFlags, int x, int y) {
    if (m_pToolBar == nullptr) return FALSE;
    // Stopped before anything else, so the flyout does not open after a short click.
    m_pToolBar->StopFlyoutTimer();
    // No open flyout means this was a click on the button itself. Its capture is released here, so
    // the base call at the end finds no captured item and does nothing; with a flyout open, that
    // call decides whether it stays.
    if (WNorvaToolBar::GetOpenFlyout() == nullptr) {
        if (m_pToolBar->GetCapturedItem() == this) m_pToolBar->ReleaseItemCapture();
        if (IsDown()) RunCurrentCommand();
        SetDown(FALSE);
        Repaint(FALSE);
    }
    return WToolFlyoutItem::OnLButtonUp(nFlags, x, y);
}

BOOL WToolCurrentFlyoutItem::OnTrackOver(UINT, int x, int y) {
    // Without this return each mouse move of the tracked press would restart the timer, and the
    // flyout would not open while the mouse keeps moving.
    if (IsDown()) return TRUE;
    SetDown(TRUE);
    if (m_pToolBar == nullptr) return TRUE;
    if (GetCornerSquare().PtInRect(CPoint(x, y)))
        OpenFlyout();
    else
        m_pToolBar->StartFlyoutTimer(this);
    m_pToolBar->UpdateWindow();
    return TRUE;
}

BOOL WToolCurrentFlyoutItem::OnTrackRelease(UINT, int x, int y) {
    if (!IsDown()) return TRUE;
    if (WNorvaToolBar::GetOpenFlyout() != nullptr) {
        // The flyout stays open and the button down while the pointer is in either.
        if (InFlyoutOrItem(this, x, y)) {
            if (m_pToolBar != nullptr) m_pToolBar->UpdateWindow();
            return TRUE;
        }
        WNorvaToolBar::CloseFlyout();
    } else {
        // No flyout has opened yet, so the pending one is cancelled. The command runs only if the
        // button came up here; when the pointer has merely moved on, the point lies outside.
        if (m_pToolBar != nullptr) m_pToolBar->StopFlyoutTimer();
        if (ContainsPoint(x, y)) RunCurrentCommand();
    }
    SetDown(FALSE);
    if (m_pToolBar != nullptr) m_pToolBar->UpdateWindow();
    return TRUE;
}

// WToolSeparatorItem ---------------------------------------------------------------------------

int WToolSeparatorItem::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                               int nImageRow, int nImageIndex, int x, int y) {
    WToolItem::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    m_x = x;
    m_y = y;
    return 1;
}

// The toolbar treats a separator like empty space: a press on it can drag the bar and a double
// click toggles docking.
BOOL WToolSeparatorItem::IsSeparator() const { return TRUE; }

void WToolSeparatorItem::GetRect(RECT *pRect) const {
    ::SetRect(pRect, m_x, m_y, m_x + WTOOL_SEPARATOR_WIDTH, m_y + WTOOL_SEPARATOR_HEIGHT);
}

void WToolSeparatorItem::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
}

// WToolWindowItem ------------------------------------------------------------------------------

static HWND ChildOf(const WToolWindowItem *pItem) {
    // Covers both a missing window object and one whose window is not yet created, so the methods
    // below do nothing in either case.
    return pItem->m_pChildWnd != nullptr ? pItem->m_pChildWnd->m_hWnd : nullptr;
}

// The toolbar's focus code relies on this answer when it casts an item to WToolWindowItem.
BOOL WToolWindowItem::IsFocusable() const { return TRUE; }

// Nothing is cached: the rectangle comes from the live window, in screen coordinates, and is
// mapped as two corner points into the bar's client area. A child that was resized is thus
// hit-tested correctly at once.
void WToolWindowItem::GetRect(RECT *pRect) const {
    HWND hWnd = ChildOf(this);
    if (hWnd == nullptr || m_pToolBar == nullptr) {
        ::SetRectEmpty(pRect);
        return;
    }
    ::GetWindowRect(hWnd, pRect);
    ::MapWindowPoints(nullptr, m_pToolBar->m_hWnd, reinterpret_cast<POINT *>(pRect), 2);
}

void WToolWindowItem::SetPosition(int x, int y) {
    if (HWND hWnd = ChildOf(this))
        ::SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WToolWindowItem::SetFont(CFont *pFont) {
    // A null font sends a zero handle, which makes the control use the system font. FALSE asks for
    // no immediate redraw.
    if (HWND hWnd = ChildOf(this))
        ::SendMessageA(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->m_hObject : nullptr), FALSE);
}

void WToolWindowItem::Show(BOOL bShow) {
    // SW_SHOWNA shows the window without activating it, so the focus stays where it was.
    if (HWND hWnd = ChildOf(this)) ::ShowWindow(hWnd, bShow ? SW_SHOWNA : SW_HIDE);
}

void WToolWindowItem::Enable(BOOL bEnable) {
    if (HWND hWnd = ChildOf(this)) ::EnableWindow(hWnd, bEnable);
}

BOOL WToolWindowItem::IsEnabled() const {
    HWND hWnd = ChildOf(this);
    return hWnd != nullptr && ::IsWindowEnabled(hWnd);
}

void WToolWindowItem::SetText(LPCSTR lpszText) {
    if (HWND hWnd = ChildOf(this)) ::SetWindowTextA(hWnd, lpszText != nullptr ? lpszText : "");
}

// Empty hooks for derived items. The toolbar calls OnEnterKey on Enter and also when Tab moves on
// to another item.
void WToolWindowItem::TakeFocus() {}
void WToolWindowItem::OnEnterKey() {}
void WToolWindowItem::OnEscapeKey() {}

// Creation functions ---------------------------------------------------------------------------

WToolItem *WCreateToolButtonItem() { return new (std::nothrow) WToolButtonItem; }
// Like the other creation functions it returns null when memory runs out instead of throwing, so
// the caller must check the result. The new item has no toolbar until Attach is called.
WToolItem *WCreateToolFlyoutItem() { return new (std::nothrow) WToolFlyoutItem; }
WToolItem *WCreateToolCurrentFlyoutItem() { return new (std::nothrow) WToolCurrentFlyoutItem; }
WToolItem *WCreateToolSeparatorItem() { return new (std::nothrow) WToolSeparatorItem; }

// WButtonImages --------------------------------------------------------------------------------

WButtonImages::WButtonImages() = default;

WButtonImages::~WButtonImages() {
    for (Strip &strip : m_strips) {
        // Each set obtained in Bind is given back here; zero marks a strip that was never bound.
        if (strip.set != 0) Ui3DTerm(strip.set);
        strip.set = 0;
    }
}

void WButtonImages::SetCellSizes(int cxLarge, int cyLarge, int cxSmall, int cySmall) {
    // Strips 0 and 1 are the application's large and small images, 2 and 3 the framework's. Both
    // sources share one cell size for large and one for small.
    m_strips[0].sizeCell = m_strips[2].sizeCell = CSize(cxLarge, cyLarge);
    m_strips[1].sizeCell = m_strips[3].sizeCell = CSize(cxSmall, cySmall);
}

void WButtonImages::Bind(Strip &strip, HINSTANCE hModule, UINT nBitmap) {
    // The old set is given back first, so Load can be called again without leaking one.
    if (strip.set != 0) Ui3DTerm(strip.set);
    strip.set = Ui3DInit(hModule);
    strip.nBitmap = nBitmap;
}

void WButtonImages::Load(UINT nAppLarge, UINT nAppSmall, UINT nFrameLarge, UINT nFrameSmall) {
    HINSTANCE hModule = AfxGetResourceHandle();
    Bind(m_strips[0], hModule, nAppLarge);
    Bind(m_strips[1], hModule, nAppSmall);
    // Zero for the large frame bitmap selects the framework's own bitmaps from its own resource
    // module, and nFrameSmall is then ignored.
    if (nFrameLarge == 0) {
        HINSTANCE hFramework = WGetResourceInstance();
        Bind(m_strips[2], hFramework, WIDB_FRAMEWORK_LARGE);
        Bind(m_strips[3], hFramework, WIDB_FRAMEWORK_SMALL);
    } else {
        Bind(m_strips[2], hModule, nFrameLarge);
        Bind(m_strips[3], hModule, nFrameSmall);
    }
}

void WButtonImages::Draw(CDC *pDC, const RECT &rect, int nRow, int nIndex, UINT nFlags, BOOL bSmall) const {
    nFlags |= UI3D_FLAT | UI3D_SQUARE;
    // Rows from 1000 up mean the framework's strips: row 1002 is row 2 there, while row 2 is taken
    // from the application's bitmap.
    BOOL bFramework = nRow >= 1000;
    if (bFramework) nRow -= 1000;
    const Strip &strip = GetStrip(bFramework, bSmall);
    // This look replaces all other flags, including the flat and square ones just added, so
    // pressed, checked and the corner glyph have no effect with it.
    if (nFlags & UI3D_DISABLED_FLAT) nFlags = UI3D_DISABLED_FLAT;
    Ui3DDrawBitmapButton(strip.set, pDC->m_hDC, &rect, strip.nBitmap, nIndex * strip.sizeCell.cx,
                         nRow * strip.sizeCell.cy, strip.sizeCell.cx, strip.sizeCell.cy, nFlags);
}

// WToolItemCmdUI -------------------------------------------------------------------------------

void WToolItemCmdUI::Enable(BOOL bOn) {
    // By the CCmdUI convention this records that a handler has set the enabled state, so the
    // update does not go on to disable the item for lack of a handler.
    m_bEnableChanged = TRUE;
    if (m_pItem != nullptr) m_pItem->Enable(bOn);
}

void WToolItemCmdUI::SetCheck(int nCheck) {
    if (m_pItem != nullptr) m_pItem->SetCheck(nCheck);
}

void WToolItemCmdUI::SetRadio(BOOL bOn) {
    // A toolbar has no separate radio look, so the button just shows checked or unchecked.
    if (m_pItem != nullptr) m_pItem->SetCheck(bOn ? 1 : 0);
}

void WToolItemCmdUI::SetText(LPCSTR lpszText) {
    if (m_pItem != nullptr) m_pItem->SetText(lpszText);
}

void WToolItemCmdUI::SetCurrentCommand(UINT nCommand) {
    // Has an effect on items that carry a current command. The base item answers FALSE, which is
    // dropped here.
    if (m_pItem != nullptr) m_pItem->SetCurrentCommand(nCommand);
}

// Lets an update handler tell a toolbar's update from one for a menu or another control. A null
// pointer and an update with m_nIndexMax at 0 both give FALSE.
BOOL WToolItemCmdUI::IsToolBarUpdate(const CCmdUI *pCmdUI) {
    return pCmdUI != nullptr && pCmdUI->m_pMenu == nullptr && pCmdUI->m_pSubMenu == nullptr &&
           pCmdUI->m_pOther == nullptr && pCmdUI->m_nIndexMax != 0;
}
