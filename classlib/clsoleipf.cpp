/* The in-place frame, the wrappers of the container's windows and the resize border. */
#include "classlib/clsole.h"

#include "classlib/clsapp.h"
#include "classlib/clsgdi.h"

namespace {

// Sends the layout message to the bars of this program among the children of hWndParent,
// in z-order, as a frame's layout does: the bars take their room off rect. hDWP null
// asks only.
void LayoutOwnBars(HWND hWndParent, CRect &rect, HDWP *phDWP) {
    // The measuring and the moving pass share this routine. With a null hDWP a bar only reports
    // the room it needs, and with a real one it also queues its move. Each bar works on what the
    // bars before it left in params.rect, so z-order decides who gets the outer edge.
    CSizeParentParams params = {};
    params.hDWP = phDWP != nullptr ? *phDWP : nullptr;
    params.rect = rect;
    params.bStretch = TRUE;
    DWORD dwThread = ::GetCurrentThreadId();
    for (HWND h = ::GetWindow(hWndParent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // Children of the container that run on other threads are skipped before the message goes
        // out: it carries a raw pointer to params, which means something only to this program's
        // own bars.
        if (::GetWindowThreadProcessId(h, nullptr) != dwThread) continue;
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CControlBar))) continue;
        ::SendMessageA(h, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&params));
    }
    // Deferring a move can return a different handle, or null on failure, so the latest one goes
    // back to the caller, who has to end the batch with it.
    rect = params.rect;
    if (phDWP != nullptr) *phDWP = params.hDWP;
}

// EnumThreadWindows hands its callback a single LPARAM, so the owner to look for and the list to
// fill travel together in this struct.
struct OwnedWindows {
    HWND hWndOwner;
    std::vector<HWND> *pFound;
};

// Adds top-level windows whose owner is the given window. These are not children, so a walk over
// GW_CHILD would miss them. Returning TRUE keeps the enumeration going to the last window.
BOOL CALLBACK CollectOwned(HWND h, LPARAM lParam) {
    auto *p = reinterpret_cast<OwnedWindows *>(lParam);
    if (::GetWindow(h, GW_OWNER) == p->hWndOwner) p->pFound->push_back(h);
    return TRUE;
}

// RecalcLayout uses this to choose between asking the container for border space and giving all of
// it back. Hidden bars count as absent.
BOOL HasVisibleOwnBar(HWND hWndParent) {
    DWORD dwThread = ::GetCurrentThreadId();
    for (HWND h = ::GetWindow(hWndParent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (::GetWindowThreadProcessId(h, nullptr) != dwThread || !::IsWindowVisible(h)) continue;
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar))) return TRUE;
    }
    return FALSE;
}

}  // namespace

// ==== COleCntrFrameWnd ===================================================================================

IMPLEMENT_DYNAMIC(COleCntrFrameWnd, CFrameWnd)

COleCntrFrameWnd::COleCntrFrameWnd(COleIPFrameWnd *pInPlaceFrame) : m_pInPlaceFrame(pInPlaceFrame) {}

// Lets go of the container's window first, so that the base destructors no longer hold a handle to
// it.
COleCntrFrameWnd::~COleCntrFrameWnd() { DetachContainer(); }

// Wraps an existing window and takes a reference on its interface. lpUIWindow may be null, in
// which case border negotiation falls back to the base class.
BOOL COleCntrFrameWnd::AttachContainer(HWND hWnd, IOleInPlaceUIWindow *lpUIWindow) {
    if (hWnd == nullptr || !Attach(hWnd)) return FALSE;
    // The new pointer is referenced before the old one is released, so passing the interface
    // already held cannot drop its last reference in between.
    if (lpUIWindow != nullptr) lpUIWindow->AddRef();
    if (m_lpUIWindow != nullptr) m_lpUIWindow->Release();
    m_lpUIWindow = lpUIWindow;
    return TRUE;
}

// Moves the window and its interface from one wrapper to another. This wrapper must not have a
// window yet. The reference changes hands with the pointer, so there is no AddRef or Release, and
// if attaching fails both are put back into pOther.
BOOL COleCntrFrameWnd::AttachContainerFrom(COleCntrFrameWnd *pOther) {
    if (pOther == nullptr || pOther == this || pOther->m_hWnd == nullptr || m_hWnd != nullptr) return FALSE;
    IOleInPlaceUIWindow *lpUIWindow = pOther->m_lpUIWindow;
    pOther->m_lpUIWindow = nullptr;
    HWND hWnd = pOther->Detach();
    BOOL bAttached = Attach(hWnd);
    if (bAttached) {
        m_lpUIWindow = lpUIWindow;
    } else {
        pOther->Attach(hWnd);
        pOther->m_lpUIWindow = lpUIWindow;
    }
    return bAttached;
}

// Undoes AttachContainer: releases the interface, destroys this program's windows inside the
// container's window, then gives up the handle and returns it. With no window attached it returns
// null, so a second call does no harm.
HWND COleCntrFrameWnd::DetachContainer() {
    if (m_lpUIWindow != nullptr) {
        m_lpUIWindow->Release();
        m_lpUIWindow = nullptr;
    }
    if (m_hWnd == nullptr) return nullptr;
    // Whatever this program made in the container's window goes: bars, dock bars and
    // the floating frames they own.
    DWORD dwThread = ::GetCurrentThreadId();
    // The handles are collected first and destroyed afterwards, because destroying a window during
    // the walk would break the GW_HWNDNEXT chain.
    std::vector<HWND> ours;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        if (::GetWindowThreadProcessId(h, nullptr) == dwThread) ours.push_back(h);
    OwnedWindows owned = {m_hWnd, &ours};
    ::EnumThreadWindows(dwThread, CollectOwned, reinterpret_cast<LPARAM>(&owned));
    // Destroying one window takes its children and owned windows with it, so a later entry may
    // already be gone; hence the IsWindow test.
    for (HWND h : ours)
        if (::IsWindow(h)) ::DestroyWindow(h);
    m_listControlBars.RemoveAll();
    return Detach();
}

void COleCntrFrameWnd::PostNcDestroy() {
    // The container's window is never this program's to delete.
}

// Maps the frame's three border commands onto the container's IOleInPlaceUIWindow.
// m_rectBorderTaken keeps the widths last accepted and m_bBorderSet whether the last borderSet
// succeeded.
BOOL COleCntrFrameWnd::NegotiateBorderSpace(UINT nBorderCmd, LPRECT lpRectBorder) {
    if (m_lpUIWindow == nullptr) return CFrameWnd::NegotiateBorderSpace(nBorderCmd, lpRectBorder);
    switch (nBorderCmd) {
        case borderGet: {
            if (lpRectBorder == nullptr) return FALSE;
            RECT rect = {};
            if (FAILED(m_lpUIWindow->GetBorder(&rect))) return FALSE;
            *lpRectBorder = rect;
            return TRUE;
        }
        case borderRequest: {
            // A request without a rectangle asks for nothing, so it is granted without troubling
            // the container.
            if (lpRectBorder == nullptr) return TRUE;
            // BORDERWIDTHS has the layout of a RECT, but its members are thicknesses at the four
            // sides, not coordinates.
            BORDERWIDTHS widths = *lpRectBorder;
            return m_lpUIWindow->RequestBorderSpace(&widths) == S_OK;
        }
        case borderSet: {
            HRESULT hr;
            // A null width set tells the container that the object has no tools here, so that it
            // may keep its own in place.
            if (lpRectBorder == nullptr) {
                hr = m_lpUIWindow->SetBorderSpace(nullptr);
                m_rectBorderTaken.SetRectEmpty();
            } else {
                BORDERWIDTHS widths = *lpRectBorder;
                hr = m_lpUIWindow->SetBorderSpace(&widths);
                if (SUCCEEDED(hr)) m_rectBorderTaken = *lpRectBorder;
            }
            m_bBorderSet = SUCCEEDED(hr);
            return SUCCEEDED(hr);
        }
        default:
            return FALSE;
    }
}

// Lays out this program's bars in the container's window in two passes: measure, ask for the
// space, then move. The flag stops a layout triggered by these very steps from starting another
// one.
void COleCntrFrameWnd::RecalcLayout(BOOL) {
    if (m_bInRecalcLayout || m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    // Cleared up front, so ClsIdleLayout does not repeat a layout that this call already performs.
    m_bDelayedLayout = FALSE;
    // The part of the container's window that it lends to tools.
    CRect rectBorder;
    // If the container does not report a border area, the whole client area stands in for it.
    if (!NegotiateBorderSpace(borderGet, &rectBorder)) GetClientRect(&rectBorder);
    if (!HasVisibleOwnBar(m_hWnd)) {
        // No tools of this object: the container keeps its own.
        NegotiateBorderSpace(borderSet, nullptr);
    } else {
        CRect rectLeft = rectBorder;
        LayoutOwnBars(m_hWnd, rectLeft, nullptr);
        // Turns the rectangle left over into widths per side. With a border area of 0,0,800,600
        // and one bar 28 high at the top, rectLeft is 0,28,800,600 and the widths are 0,28,0,0.
        CRect widths(rectLeft.left - rectBorder.left, rectLeft.top - rectBorder.top,
                     rectBorder.right - rectLeft.right, rectBorder.bottom - rectLeft.bottom);
        // The space has to be granted before it is claimed, and claimed before the bars move into
        // it.
        if (NegotiateBorderSpace(borderRequest, &widths) && NegotiateBorderSpace(borderSet, &widths)) {
            HDWP hDWP = ::BeginDeferWindowPos(8);
            // The second pass starts again from the full border area, since the bars take their
            // room off it anew. The 8 above is only an initial size for the batch.
            CRect rect = rectBorder;
            LayoutOwnBars(m_hWnd, rect, &hDWP);
            if (hDWP != nullptr) ::EndDeferWindowPos(hDWP);
        } else {
            // Refused: the bars stay out of sight rather than over the container's own.
            DWORD dwThread = ::GetCurrentThreadId();
            // Once hidden, these bars no longer count in HasVisibleOwnBar, so the next layout goes
            // straight to the branch that claims no space.
            for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
                if (::GetWindowThreadProcessId(h, nullptr) != dwThread) continue;
                CWnd *pWnd = CWnd::FromHandlePermanent(h);
                if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar))) ::ShowWindow(h, SW_HIDE);
            }
            NegotiateBorderSpace(borderSet, nullptr);
        }
    }
    m_bInRecalcLayout = FALSE;
}

// Carries out a layout that was postponed through m_bDelayedLayout. COleIPFrameWnd calls it from
// its idle handler for the wrapped windows.
void COleCntrFrameWnd::ClsIdleLayout() {
    if (m_bDelayedLayout) RecalcLayout(m_bDelayedLayoutNotify);
}

// ==== COleResizeBar ========================================================================================

IMPLEMENT_DYNAMIC(COleResizeBar, CControlBar)

BEGIN_MESSAGE_MAP(COleResizeBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParentResize)
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COleResizeBar::COleResizeBar() {
    // The handles lie outside the tracked rectangle, which is why the tracker is given the inner
    // rectangle and not the whole client area.
    m_tracker.m_nStyle = CRectTracker::hatchedBorder | CRectTracker::resizeOutside;
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

COleResizeBar::~COleResizeBar() = default;

BOOL COleResizeBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    // No bar style: the border is neither docked nor aligned.
    return CreateBar(pParentWnd, dwStyle & 0xFFFF0000u, nID);
}

// A tracker without a positive handle size falls back to 4. Layout, painting and hit testing all
// take the width from here, so the band reserved is the band drawn.
int COleResizeBar::GetBorderWidth() const {
    return m_tracker.m_nHandleSize > 0 ? m_tracker.m_nHandleSize : 4;
}

CRect COleResizeBar::GetInsideRect() const {
    CRect rect;
    GetClientRect(&rect);
    int n = GetBorderWidth();
    // Negative inflation shrinks the rectangle: with a width of 4, a client area of 0,0,108,58
    // gives 4,4,104,54.
    rect.InflateRect(-n, -n);
    return rect;
}

void COleResizeBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {}

// Unlike a docked bar, the border covers the whole remaining rectangle and then leaves its inside
// to the others. With a width of 4, 0,0,208,108 becomes 4,4,204,104. A hidden border takes no
// room.
LRESULT COleResizeBar::OnSizeParentResize(WPARAM, LPARAM lParam) {
    auto *pParams = reinterpret_cast<CSizeParentParams *>(lParam);
    if (pParams == nullptr || (GetStyle() & WS_VISIBLE) == 0) return 0;
    CRect rect = pParams->rect;
    // Without a batch handle this is a measuring pass, and the window must stay where it is.
    if (pParams->hDWP != nullptr)
        pParams->hDWP = ::DeferWindowPos(pParams->hDWP, m_hWnd, nullptr, rect.left, rect.top, rect.Width(),
                                         rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    int n = GetBorderWidth();
    pParams->rect.left += n;
    pParams->rect.top += n;
    pParams->rect.right -= n;
    pParams->rect.bottom -= n;
    return 0;
}

void COleResizeBar::DoPaint(CDC *pDC) {
    CRect rect;
    GetClientRect(&rect);
    // The whole client area is filled here because OnEraseBkgnd reports the background as done
    // without drawing it.
    pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_WINDOW));
    m_tracker.m_rect = GetInsideRect();
    m_tracker.Draw(pDC);
}

void COleResizeBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

BOOL COleResizeBar::OnEraseBkgnd(CDC *) { return TRUE; }

BOOL COleResizeBar::OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message) {
    // The tracker's rectangle is set afresh before each use, since the window may have been
    // resized and Track changes it.
    m_tracker.m_rect = GetInsideRect();
    if (pWnd == this && m_tracker.SetCursor(this, nHitTest)) return TRUE;
    return CControlBar::OnSetCursor(pWnd, nHitTest, message);
}

void COleResizeBar::OnLButtonDown(UINT, CPoint point) {
    m_tracker.m_rect = GetInsideRect();
    int nHit = m_tracker.HitTest(point);
    // A hit in the middle would move the rectangle; this border only resizes, so that and a miss
    // are ignored.
    if (nHit < 0 || nHit == CRectTracker::hitMiddle) return;
    CRect rectOld = m_tracker.m_rect;
    // Track runs its own mouse loop until the button is released, and a cancelled drag ends here
    // without telling the frame.
    if (!m_tracker.Track(this, point, FALSE, nullptr)) return;
    CRect rect = m_tracker.m_rect;
    rect.NormalizeRect();
    if (rect == rectOld) return;
    // The new rectangle of the item, in the frame's client coordinates.
    MapWindowPoints(GetParent(), &rect);
    // Handled by COleIPFrameWnd::OnSizeChild. SendMessage returns only after the handler is done,
    // so passing the address of a local is fine.
    if (CWnd *pParent = GetParent()) pParent->SendMessage(WM_SIZECHILD, 0, reinterpret_cast<LPARAM>(&rect));
}

// ==== COleIPFrameWnd
// ========================================================================================

IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(COleIPFrameWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_RECALCPARENT, OnRecalcParent)
ON_MESSAGE(WM_SIZECHILD, OnSizeChild)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIInPlace)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageStringInPlace)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_UPDATE_COMMAND_UI(ID_CONTEXT_HELP, OnUpdateContextHelp)
END_MESSAGE_MAP()

COleIPFrameWnd::COleIPFrameWnd() {
    memset(&m_frameInfo, 0, sizeof(m_frameInfo));
    m_frameInfo.cb = sizeof(m_frameInfo);
    memset(&m_menuWidths, 0, sizeof(m_menuWidths));
}

// The order matters: DestroySharedMenu still calls m_lpFrame to take the container's menus out, so
// the interfaces are released after it. The document's pointer is cleared only if it still refers
// to this frame.
COleIPFrameWnd::~COleIPFrameWnd() {
    DestroySharedMenu();
    ReleaseContainerFrames();
    if (m_lpFrame != nullptr) m_lpFrame->Release();
    if (m_lpDocFrame != nullptr) m_lpDocFrame->Release();
    m_lpFrame = nullptr;
    m_lpDocFrame = nullptr;
    if (m_pServerDoc != nullptr && m_pServerDoc->m_pInPlaceFrame == this)
        m_pServerDoc->m_pInPlaceFrame = nullptr;
}

void COleIPFrameWnd::ReleaseContainerFrames() {
    CFrameWnd *frames[2] = {m_pDocFrame, m_pMainFrame};
    // The members are cleared before the wrappers are taken apart, so a message arriving while
    // their bars are destroyed finds no half-dismantled frame.
    m_pDocFrame = m_pMainFrame = nullptr;
    for (CFrameWnd *pFrame : frames) {
        if (pFrame == nullptr) continue;
        if (pFrame->IsKindOf(RUNTIME_CLASS(COleCntrFrameWnd)))
            static_cast<COleCntrFrameWnd *>(pFrame)->DetachContainer();
        else
            pFrame->Detach();
        delete pFrame;
    }
}

BOOL COleIPFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // A child of the container's window, shown when activated; no frame of its own.
    cs.style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // For a child window this field holds the child identifier, not a menu; the object's menus
    // reach the user through BuildSharedMenu.
    cs.hMenu = nullptr;
    cs.dwExStyle &= ~(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_APPWINDOW | WS_EX_OVERLAPPEDWINDOW);
    return TRUE;
}

int COleIPFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    return 0;
}

void COleIPFrameWnd::OnDestroy() {
    if (CWinApp *pApp = AfxGetApp())
        if (pApp->m_pActiveWnd == this) pApp->m_pActiveWnd = nullptr;
    CFrameWnd::OnDestroy();
}

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd *, CFrameWnd *) { return TRUE; }

// Stores the container's new position and clip rectangles, a null one leaving the old value, and
// lays the frame out. A call that arrives during that layout only stores its rectangles.
void COleIPFrameWnd::RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    if (lpPosRect != nullptr) m_rectPos = *lpPosRect;
    if (lpClipRect != nullptr) m_rectClip = *lpClipRect;
    if (m_bInsideRecalc) return;
    m_bInsideRecalc = TRUE;
    RecalcLayout(TRUE);
    m_bInsideRecalc = FALSE;
}

void COleIPFrameWnd::RecalcLayout(BOOL) { LayoutInPlace(TRUE); }

// Works from the inside out: the position rectangle is the view's client area, the view's border
// is added around it, then the bars, and the sum is the frame. The clip rectangle is applied last.
void COleIPFrameWnd::LayoutInPlace(BOOL bMoveBarsAndView) {
    if (m_bInRecalcLayout || m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    m_bDelayedLayout = FALSE;

    // What the bars inside the frame take around the pane.
    const CRect rectBig(0, 0, 0x4000, 0x4000);
    CRect rectLeft;
    // The frame's size depends on the bars, so they are measured in a large dummy rectangle
    // without being moved. A toolbar 30 high at the top leaves rectLeft.top at 30, which makes
    // rectBars 0,30,0,0.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rectLeft, &rectBig);
    CRect rectBars(rectLeft.left - rectBig.left, rectLeft.top - rectBig.top, rectBig.right - rectLeft.right,
                   rectBig.bottom - rectLeft.bottom);

    // The view's client area is the position rectangle; its border lies around it.
    CRect rectView = m_rectPos;
    m_rectViewBorder.SetRectEmpty();
    if (CWnd *pView = GetDlgItem(AFX_IDW_PANE_FIRST)) {
        CRect rectAdjusted = rectView;
        ::AdjustWindowRectEx(
            &rectAdjusted, pView->GetStyle() & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME), FALSE,
            pView->GetExStyle() &
                (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME));
        // Kept as widths per side for OnSizeChild, which has to subtract them again. A border of 2
        // turns 10,10,210,110 into 8,8,212,112 and is stored as 2,2,2,2.
        m_rectViewBorder.SetRect(rectView.left - rectAdjusted.left, rectView.top - rectAdjusted.top,
                                 rectAdjusted.right - rectView.right, rectAdjusted.bottom - rectView.bottom);
        rectView = rectAdjusted;
    }
    CRect rectFrame(rectView.left - rectBars.left, rectView.top - rectBars.top,
                    rectView.right + rectBars.right, rectView.bottom + rectBars.bottom);

    // The frame shows only what the container's clip rectangle lets through.
    CRect rectVisible = rectFrame;
    // An empty clip rectangle means no clipping. If the frame lies wholly outside the clip, it
    // gets zero size at its own corner.
    if (!m_rectClip.IsRectEmpty() && !rectVisible.IntersectRect(&rectFrame, &m_rectClip))
        rectVisible.SetRect(rectFrame.left, rectFrame.top, rectFrame.left, rectFrame.top);
    ::SetWindowPos(m_hWnd, nullptr, rectVisible.left, rectVisible.top, rectVisible.Width(),
                   rectVisible.Height(), SWP_NOZORDER | SWP_NOACTIVATE);

    if (bMoveBarsAndView) {
        CRect rectClient = rectFrame;
        // Bars and view are laid out in the unclipped frame, shifted into client coordinates. With
        // the frame at 4,4 and the clip starting at 20,20, the client rectangle begins at -16,-16,
        // so the view keeps its place in the container instead of sliding into the visible part.
        rectClient.OffsetRect(-rectVisible.left, -rectVisible.top);
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposDefault, nullptr, &rectClient);
    }
    m_bInRecalcLayout = FALSE;
}

BOOL COleIPFrameWnd::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // The object's keys first, then the container's (its menus and accelerators).
        if (m_hAccelInPlace != nullptr && ::TranslateAcceleratorA(m_hWnd, m_hAccelInPlace, pMsg)) return TRUE;
        // The container is offered the key only while the object is UI active. A key that neither
        // side takes goes on to normal dispatch.
        if (m_lpFrame != nullptr && m_pServerDoc != nullptr && m_pServerDoc->IsUIActive() &&
            ::OleTranslateAccelerator(m_lpFrame, &m_frameInfo, pMsg) == S_OK)
            return TRUE;
        return FALSE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT COleIPFrameWnd::OnRecalcParent(WPARAM, LPARAM) {
    if (m_pMainFrame != nullptr) m_pMainFrame->RecalcLayout(TRUE);
    if (m_pDocFrame != nullptr) m_pDocFrame->RecalcLayout(TRUE);
    return 0;
}

// Reverses the arithmetic of LayoutInPlace to turn a dragged border into a position request for
// the container. The frame itself is not moved here.
LRESULT COleIPFrameWnd::OnSizeChild(WPARAM, LPARAM lParam) {
    auto *pRect = reinterpret_cast<LPRECT>(lParam);
    if (pRect == nullptr || m_pServerDoc == nullptr) return 0;
    // From the frame's client area to the container's site window; the view's border
    // is not part of the item.
    CRect rect = *pRect;
    CRect rectWindow;
    GetWindowRect(&rectWindow);
    ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rectWindow), 2);
    // The frame has no border of its own, so its window corner is also its client origin. For a
    // frame at 20,30 and a view border of 2, 4,4,208,108 becomes 24,34,228,138 and then
    // 26,36,226,136, an item of 200 by 100.
    rect.OffsetRect(rectWindow.left, rectWindow.top);
    rect.left += m_rectViewBorder.left;
    rect.top += m_rectViewBorder.top;
    rect.right -= m_rectViewBorder.right;
    rect.bottom -= m_rectViewBorder.bottom;
    m_pServerDoc->RequestPositionChange(&rect);
    return 0;
}

LRESULT COleIPFrameWnd::OnIdleUpdateCmdUIInPlace(WPARAM wParam, LPARAM lParam) {
    // The bars in the container's windows follow this frame's commands.
    CFrameWnd *frames[2] = {m_pMainFrame, m_pDocFrame};
    for (CFrameWnd *pWrapper : frames) {
        if (pWrapper == nullptr || pWrapper->m_hWnd == nullptr) continue;
        if (pWrapper->IsKindOf(RUNTIME_CLASS(COleCntrFrameWnd)))
            static_cast<COleCntrFrameWnd *>(pWrapper)->ClsIdleLayout();
        DWORD dwThread = ::GetCurrentThreadId();
        for (HWND h = ::GetWindow(pWrapper->m_hWnd, GW_CHILD); h != nullptr;
             h = ::GetWindow(h, GW_HWNDNEXT)) {
            if (::GetWindowThreadProcessId(h, nullptr) != dwThread || !::IsWindowVisible(h)) continue;
            CWnd *pWnd = CWnd::FromHandlePermanent(h);
            if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar)))
                static_cast<CControlBar *>(pWnd)->OnUpdateCmdUI(this, static_cast<BOOL>(wParam));
        }
    }
    return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}

LRESULT COleIPFrameWnd::OnSetMessageStringInPlace(WPARAM wParam, LPARAM lParam) {
    // The container's status line shows the prompt.
    if (m_lpFrame != nullptr) {
        // Text in lParam takes precedence over a string identifier in wParam. With neither, the
        // string stays empty and clears the status line.
        CString str;
        if (lParam != 0)
            str = reinterpret_cast<LPCSTR>(lParam);
        else if (wParam != 0)
            GetMessageString(static_cast<UINT>(wParam), str);
        // An ANSI string yields at most one wide character per byte, so its length plus one for
        // the terminator is enough: "Ready" gets 6. The zero fill leaves an empty string if the
        // conversion fails.
        std::vector<WCHAR> wide(static_cast<size_t>(str.GetLength()) + 1, L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, str, -1, wide.data(), static_cast<int>(wide.size()));
        m_lpFrame->SetStatusText(wide.data());
        return 0;
    }
    return CFrameWnd::OnSetMessageString(wParam, lParam);
}

void COleIPFrameWnd::OnContextHelp() { CFrameWnd::OnContextHelp(); }

void COleIPFrameWnd::OnUpdateContextHelp(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

// Merges the container's pop-ups and those of hMenuInPlace into one menu bar, with m_menuWidths
// counting the pop-ups in each of the six groups. Any earlier shared menu is taken down first. A
// null hMenuInPlace leaves just the container's groups.
BOOL COleIPFrameWnd::BuildSharedMenu(HMENU hMenuInPlace) {
    DestroySharedMenu();
    if (m_lpFrame == nullptr) return FALSE;
    m_hSharedMenu = ::CreateMenu();
    if (m_hSharedMenu == nullptr) return FALSE;
    memset(&m_menuWidths, 0, sizeof(m_menuWidths));
    // The container's groups: file (0), container (2), window (4).
    if (FAILED(m_lpFrame->InsertMenus(m_hSharedMenu, &m_menuWidths)))
        memset(&m_menuWidths, 0, sizeof(m_menuWidths));
    // The object's counts must start at zero, because the loop below both adds to them and
    // computes positions from them.
    m_menuWidths.width[1] = m_menuWidths.width[3] = m_menuWidths.width[5] = 0;
    // The object's groups: edit (1), object (3), help (5); a separator at the top level of
    // the in-place menu moves on to the next group.
    int nGroup = 1;
    int nItems = hMenuInPlace != nullptr ? ::GetMenuItemCount(hMenuInPlace) : 0;
    for (int i = 0; i < nItems; ++i) {
        MENUITEMINFOA mii = {};
        char szText[128] = "";
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        mii.dwTypeData = szText;
        mii.cch = sizeof(szText);
        if (!::GetMenuItemInfoA(hMenuInPlace, static_cast<UINT>(i), TRUE, &mii)) continue;
        if (mii.fType & MFT_SEPARATOR) {
            // Groups advance 1, 3, 5; further separators leave the rest in group 5.
            if (nGroup < 5) nGroup += 2;
            continue;
        }
        if (mii.hSubMenu == nullptr) continue;
        UINT nPos = 0;
        // The sum includes the current group, so a pop-up lands behind those already in it. With
        // container widths 1,0,2,0,1,0 the first edit pop-up goes to position 1; after that the
        // first object pop-up goes to 1+1+2+0, position 4.
        for (int g = 0; g <= nGroup; ++g) nPos += static_cast<UINT>(m_menuWidths.width[g]);
        if (::InsertMenuA(m_hSharedMenu, nPos, MF_BYPOSITION | MF_POPUP | MF_STRING,
                          reinterpret_cast<UINT_PTR>(mii.hSubMenu), szText)) {
            ++m_menuWidths.width[nGroup];
            // Remembered so that DestroySharedMenu can tell the object's pop-ups from the
            // container's.
            m_sharedPopups.push_back(mii.hSubMenu);
        }
    }
    // The descriptor is built from the final counts, by which OLE tells the container's menus from
    // the object's, so it has to come after the loop.
    m_hOleMenu = ::OleCreateMenuDescriptor(m_hSharedMenu, &m_menuWidths);
    return TRUE;
}

// Takes the menu apart in the reverse of how it was built: the container removes its items, the
// object's pop-ups are detached, and only then is the bare menu destroyed. DestroyMenu would
// otherwise destroy the submenus still attached. Without a shared menu it does nothing.
void COleIPFrameWnd::DestroySharedMenu() {
    if (m_hSharedMenu == nullptr) return;
    if (m_lpFrame != nullptr) m_lpFrame->RemoveMenus(m_hSharedMenu);
    // The pop-ups are the template's: taken out so that they outlive the shared menu.
    for (int i = ::GetMenuItemCount(m_hSharedMenu) - 1; i >= 0; --i) {
        // The loop runs from the last item down, so removing one does not shift the positions
        // still to be visited.
        HMENU hSub = ::GetSubMenu(m_hSharedMenu, i);
        for (HMENU hOurs : m_sharedPopups)
            if (hSub == hOurs) {
                ::RemoveMenu(m_hSharedMenu, static_cast<UINT>(i), MF_BYPOSITION);
                break;
            }
    }
    m_sharedPopups.clear();
    // Whatever the container left in is not destroyed with the menu.
    while (::GetMenuItemCount(m_hSharedMenu) > 0) ::RemoveMenu(m_hSharedMenu, 0, MF_BYPOSITION);
    ::DestroyMenu(m_hSharedMenu);
    m_hSharedMenu = nullptr;
    if (m_hOleMenu != nullptr) ::OleDestroyMenuDescriptor(m_hOleMenu);
    m_hOleMenu = nullptr;
}
