// The selection tool.
#include "objects/ui/tools/wselecttool.h"

#include <algorithm>
#include <cstdlib>

#include "classlib/classlib.h"
#include "base/base.h"
#include "objects/ui/tools/wtracker.h"

namespace {

// Picks, moves, scales, rotates and nudges the selection through short-lived trackers. A press is
// matched against the handles, then the selected objects, then other objects, and falls back to a
// rubber band; the tracker is pushed and receives the same press. Trackers get the address of
// m_working, m_transform or m_centreDrag, and a Done callback turns the result into one call on
// the selection site. BeginTracking and EndTracking bracket the drag, with the next handle set
// waiting in m_pendingMode.
const int kMarkCount = 9;
const int32_t kMarkIds[kMarkCount] = {25602, 25605, 25603, 25606, 25601, 25605, 25600, 25606, 25604};
HBITMAP g_marks[kMarkCount] = {};
int g_liveTools = 0;

void LoadMarks() {
    const HMODULE module = UtilGetResourceModule();
    for (int i = 0; i < kMarkCount; ++i) {
        g_marks[i] = module != nullptr ? ::LoadBitmapA(module, MAKEINTRESOURCEA(kMarkIds[i])) : nullptr;
    }
}

void FreeMarks() {
    for (auto &mark : g_marks) {
        if (mark != nullptr) ::DeleteObject(mark);
        mark = nullptr;
    }
}

}  // namespace

HBITMAP WSelectTool::GetHandleBitmap(int n) { return n >= 1 && n <= kMarkCount ? g_marks[n - 1] : nullptr; }

WSelectTool::WSelectTool()
    : m_nudgeStep(2), m_handleMode(0), m_pendingMode(1), m_reference{0, 0}, m_screenReference{0, 0},
      m_bounds{0, 0, 0, 0}, m_screenBounds{0, 0, 0, 0}, m_working{0, 0, 0, 0}, m_centreDrag{0, 0}, m_haveSelection(0) {
    m_anchors.SetSize(0, 10);
    m_contextMenuId = 25601;
    // The marks are shared by the live tools: the first one constructed loads them and the last
    // one destroyed frees them.
    if (g_liveTools++ == 0) LoadMarks();
}

WSelectTool::~WSelectTool() {
    if (--g_liveTools == 0) FreeMarks();
}

int WSelectTool::IsSelectionEmpty(WGraphicViewSite *site) const {
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    return sel == nullptr || sel->GetCount() == 0;
}

// Numbers outside 1 to 8 fall through to the rotation centre, which is how handle 9 gets its
// position.
POINT WSelectTool::HandlePoint(int n) const {
    return n >= 1 && n <= 8 ? WSelectionHandlePoint(m_screenBounds, n) : m_screenReference;
}

RECT WSelectTool::HandleRect(int n) const {
    const POINT p = HandlePoint(n);
    return RECT{p.x - 4, p.y - 4, p.x + 4, p.y + 4};
}

// A rectangle is converted and its sides subtracted, because the view may be shifted or flipped:
// with 100 units a pixel and y up, differences of 500 and -500 both come out as 500.
SIZE WSelectTool::GetHandleExtent(WGraphicViewSite *site) {
    RECT r = {0, 0, 5, 5};
    if (site != nullptr) site->DeviceToWorldRect(&r);
    return SIZE{std::abs(r.right - r.left), std::abs(r.bottom - r.top)};
}

// Works on the positions cached by UpdateHandles. With grow 5 the half size of 4 becomes 9, so a
// handle at x 100 is hit from 91 to 108. Lower numbers win an overlap, so the centre gives way to
// the other eight.
int WSelectTool::HandleAtPoint(POINT point, int grow) {
    if (!m_haveSelection) return 0;
    for (int n = 1; n <= HandleCount(); ++n) {
        RECT r = HandleRect(n);
        ::InflateRect(&r, grow, grow);
        if (::PtInRect(&r, point)) return n;
    }
    return 0;
}

// Reads bounds, reference point and anchors in world units and keeps device copies of the first
// two; the anchors are converted in place. An empty selection leaves the old rectangles standing,
// so HandleAtPoint tests m_haveSelection first.
void WSelectTool::UpdateHandles(WGraphicViewSite *site) {
    m_haveSelection = !IsSelectionEmpty(site);
    if (!m_haveSelection) return;
    WGraphicSelectionSite *sel = site->GetSelectionSite();
    sel->GetBounds(&m_bounds);
    sel->GetReferencePoint(&m_reference);
    m_anchors.RemoveAll();
    sel->GetAnchorPoints(m_anchors);
    m_screenBounds = m_bounds;
    site->WorldToDeviceRect(&m_screenBounds);
    m_screenBounds = WNormaliseRect(m_screenBounds);
    m_screenReference = m_reference;
    site->WorldToDevicePoint(&m_screenReference);
    for (INT_PTR i = 0; i < m_anchors.GetSize(); ++i) site->WorldToDevicePoint(&m_anchors[i]);
}

void WSelectTool::DrawCentreMark(WGraphicViewSite *site) {
    WDrawHandleMark(site, GetHandleBitmap(9), m_screenReference.x, m_screenReference.y);
}

int WSelectTool::Enter(WGraphicViewSite *site) {
    m_handleMode = 0;
    return WFeedbackTool::Enter(site);
}

int WSelectTool::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    if (IsSelectionEmpty(site)) {
        m_haveSelection = 0;
        m_promptId = 25601;
        m_feedbackShown = 1;
        return 1;
    }
    UpdateHandles(site);
    if (m_handleMode == 0) {
        WInvertSelectionHandles(site, m_screenBounds);
    } else {
        CDC *dc = site->CreateClientDC();
        const HDC hdc = CDC::GetSafeHdc(dc);
        if (hdc != nullptr) {
            const int oldMode = ::SetMapMode(hdc, MM_TEXT);
            const HDC mem = ::CreateCompatibleDC(hdc);
            for (int n = 1; n <= 9; ++n) {
                const POINT p = HandlePoint(n);
                // The 15-pixel mark is centred on p and combined by XOR, so the same drawing
                // repeated in the same place removes it. The old bitmap goes back before DeleteDC
                // so that the shared mark is not left selected.
                const HGDIOBJ old = ::SelectObject(mem, GetHandleBitmap(n));
                ::BitBlt(hdc, p.x - 7, p.y - 7, 15, 15, mem, 0, 0, SRCINVERT);
                ::SelectObject(mem, old);
            }
            ::DeleteDC(mem);
            ::SetMapMode(hdc, oldMode);
        }
        delete dc;
    }
    WDrawAnchorMarks(site, m_anchors);
    m_promptId = 25602;
    m_feedbackShown = 1;
    return 1;
}

int WSelectTool::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnMouseMove(site, flags, point);
    if (IsSelectionEmpty(site)) return 1;
    const int n = HandleAtPoint(point, 5);
    int32_t cursor = 0;
    if (n == 9) cursor = 25611;
    else if (n == 2 || n == 6) cursor = m_handleMode ? 25604 : 25608;
    else if (n == 4 || n == 8) cursor = m_handleMode ? 25603 : 25607;
    else if (n != 0) cursor = m_handleMode ? 25602 : 25606;
    if (cursor != 0) {
        const HCURSOR c = ::LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(cursor));
        if (c != nullptr) ::SetCursor(c);
    }
    return 1;
}

// A centre drag touches just the centre mark, while other drags take the whole feedback down. The
// pending mode starts as the current one, so a caller that wants another must set it afterwards.
void WSelectTool::BeginTracking(WGraphicViewSite *site, int centreOnly) {
    UpdateHandles(site);
    if (centreOnly) DrawCentreMark(site);
    else Activate(site, 0);
    m_pendingMode = m_handleMode;
}

void WSelectTool::EndTracking(WGraphicViewSite *site, int centreOnly) {
    // The mode changes before Activate so that the handles return in the new set; the bounds are
    // read again because the callback may have changed the selection.
    m_handleMode = m_pendingMode;
    UpdateHandles(site);
    if (centreOnly) DrawCentreMark(site);
    else Activate(site, 1);
}

void WSelectTool::MoveDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WSelectTool *>(tool);
    if (completed && site->GetSelectionSite() != nullptr) {
        // m_bounds still holds the position from the start of the drag: left 1000 there and 1300
        // in m_working gives an offset of 300.
        site->GetSelectionSite()->OffsetBy(self->m_working.left - self->m_bounds.left,
                                           self->m_working.top - self->m_bounds.top);
        self->m_pendingMode = 0;
    }
    self->EndTracking(site, 0);
}

void WSelectTool::TransformDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WSelectTool *>(tool);
    if (completed && site->GetSelectionSite() != nullptr) site->GetSelectionSite()->Transform(self->m_transform);
    self->EndTracking(site, 0);
}

void WSelectTool::CentreDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WSelectTool *>(tool);
    if (completed && site->GetSelectionSite() != nullptr) {
        POINT p = self->m_centreDrag;
        site->DeviceToWorldPoint(&p);
        site->GetSelectionSite()->SetReferencePoint(p.x, p.y);
    }
    self->EndTracking(site, 1);
}

void WSelectTool::BandDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WSelectTool *>(tool);
    if (completed && site->GetSelectionSite() != nullptr) site->GetSelectionSite()->SelectInRect(self->m_working, 0);
    self->EndTracking(site, 0);
}

void WSelectTool::BeginMoveDrag(WGraphicViewSite *site, UINT flags, POINT point) {
    BeginTracking(site, 0);
    m_working = m_bounds;
    if (m_owner == nullptr) return;
    // The tracker works on m_working, leaving m_bounds as the origin for MoveDone. It has to be
    // pushed before the press is sent through the owner again, or the press would not reach it.
    m_owner->PushTool(site, new WMoveTracker(&m_working), &WSelectTool::MoveDone);
    m_owner->OnButtonDown(site, flags, point);
}

int WSelectTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnButtonDown(site, flags, point);
    if (site == nullptr || m_owner == nullptr) return 1;
    WGraphicSelectionSite *sel = site->GetSelectionSite();
    POINT w = point;
    site->DeviceToWorldPoint(&w);
    const SIZE t = GetHandleExtent(site);
    const int empty = IsSelectionEmpty(site);
    const int n = empty ? 0 : HandleAtPoint(point, 5);
    if (n == 9) {
        BeginTracking(site, 1);
        m_centreDrag = m_screenReference;
        m_owner->PushTool(site, new WCentreTracker(GetHandleBitmap(9), &m_centreDrag, point), &WSelectTool::CentreDone);
        m_owner->OnButtonDown(site, flags, point);
        return 1;
    }
    if (n >= 1) {
        BeginTracking(site, 0);
        m_working = m_bounds;
        // Either tracker is given m_transform, which TransformDone applies. The cast gives the two
        // branches one pointer type.
        WToolHandler *tracker = m_handleMode ? static_cast<WToolHandler *>(new WRotateTracker(&m_transform, &m_working, n, m_reference))
                                             : new WScaleTracker(&m_transform, &m_working, n);
        m_owner->PushTool(site, tracker, &WSelectTool::TransformDone);
        m_owner->OnButtonDown(site, flags, point);
        return 1;
    }
    if (sel != nullptr && !empty && !(flags & (MK_SHIFT | MK_CONTROL)) && sel->IsSelectedNear(w.x, w.y, t.cx, t.cy)) {
        const int32_t mode = m_handleMode;
        // Comes before the pending mode is set, since BeginTracking inside it overwrites
        // m_pendingMode. From mode 0 a plain click leaves 1 pending, which EndTracking makes
        // current.
        BeginMoveDrag(site, flags, point);
        // A click that never becomes a move toggles the handles; a completed move
        // clears this in its callback.
        m_pendingMode = sel->CanToggleHandles() ? (mode == 0 ? 1 : 0) : 0;
        return 1;
    }
    // Reached by a miss on the selection or with Shift or Ctrl held. The old feedback goes before
    // SelectNear alters what it was drawn from.
    Activate(site, 0);
    if (sel != nullptr && sel->SelectNear(w.x, w.y, t.cx, t.cy, (flags & MK_SHIFT) ? 1 : 0, (flags & MK_CONTROL) ? 1 : 0)) {
        UpdateHandles(site);
        BeginMoveDrag(site, flags, point);
    } else {
        BeginTracking(site, 0);
        m_owner->PushTool(site, new WRubberBandTracker(&m_working), &WSelectTool::BandDone);
        m_owner->OnButtonDown(site, flags, point);
    }
    // Set after BeginTracking, which copied the current mode, so a fresh pick or band ends with
    // the scaling handles.
    m_pendingMode = 0;
    return 1;
}

int WSelectTool::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) { return OnButtonDown(site, flags, point); }

int WSelectTool::OnKeyDown(WGraphicViewSite *site, UINT key, UINT, UINT) {
    if (site == nullptr || site->GetSelectionSite() == nullptr) return 0;
    WGraphicSelectionSite *sel = site->GetSelectionSite();
    if (key == VK_TAB) {
        Activate(site, 0);
        if (::GetKeyState(VK_SHIFT) < 0) sel->SelectPrevious();
        else sel->SelectNext();
        UpdateHandles(site);
        Activate(site, 1);
        return 1;
    }
    POINT offset;
    switch (key) {
    case VK_LEFT: offset = POINT{-m_nudgeStep, 0}; break;
    case VK_UP: offset = POINT{0, -m_nudgeStep}; break;
    case VK_RIGHT: offset = POINT{m_nudgeStep, 0}; break;
    case VK_DOWN: offset = POINT{0, m_nudgeStep}; break;
    default: return 0;
    }
    POINT origin = {0, 0};
    // Arrow steps are device pixels, hence up is negative y. Converting the zero point as well and
    // subtracting removes the view's shift: at 100 units a pixel, a right nudge of 2 might give
    // 5200 - 5000 = 200.
    site->DeviceToWorldPoint(&origin);
    site->DeviceToWorldPoint(&offset);
    Activate(site, 0);
    sel->OffsetBy(offset.x - origin.x, offset.y - origin.y);
    UpdateHandles(site);
    Activate(site, 1);
    return 1;
}
