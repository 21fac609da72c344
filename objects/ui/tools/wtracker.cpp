// Drag trackers: the threshold, rectangles (rubber band, move, scale), rotate and skew
// by a handle, and the centre mark.
#include "objects/ui/tools/wtracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graphics/geometry/geometry.h"
#include "classlib/classlib.h"
#include "base/base.h"
#include "objects/objects.h"

namespace {

// Turns a mouse drag into a new rectangle, transform or point, with inverted feedback on the way.
// WDragTracker holds back until the pointer has moved far enough, then calls BeginDrag, Drag and
// EndDrag, which the derived trackers override. Feedback is removed by drawing it a second time
// from the same state, so that state may change only between the erasing and the next drawing.
// Rectangle trackers keep the dragged rectangle in client pixels and convert it to world units on
// commit. A drag ends in PopWith, which pops the tracker from its dispatcher and tells whether the
// work was completed.
const double kInchesPerUnit = 3.937008e-6;
// 1800 / pi, since angles here are in tenths of a degree.
const double kTenthsPerRadian = 572.9577951308232;
// In tenths of a degree: 150 is 15 degrees. Zero or less turns the Ctrl stepping off.
int32_t g_rotateStep = 150;

// A prompt from its string resource, a format of one or two values; none without it.
void ShowFormatted(WGraphicViewSite *site, UINT id, double a, double b) {
    if (site == nullptr) return;
    const char *format = LoadStr(id);
    if (format == nullptr || *format == '\0') return;
    char text[256];
    // Both values go in as doubles, so the resource format may hold at most two floating-point
    // fields; with one field the second value is ignored. Text past 255 characters is cut.
    std::snprintf(text, sizeof text, format, a, b);
    site->ShowPrompt(text);
}

// Dotted blue pen, not-xor-pen, no brush: drawing twice restores the pixels.
class InvertingDC {
public:
    InvertingDC(WGraphicViewSite *site, bool dotted) : m_dc(site != nullptr ? site->CreateClientDC() : nullptr) {
        if (hdc() == nullptr) return;
        // Only the dotted pen is created and owned. The solid one is a stock object, so m_pen
        // stays null and there is nothing to delete.
        m_pen = dotted ? ::CreatePen(PS_DOT, 1, RGB(0, 0, 255)) : nullptr;
        m_oldPen = ::SelectObject(hdc(), dotted ? m_pen : ::GetStockObject(BLACK_PEN));
        m_oldBrush = ::SelectObject(hdc(), ::GetStockObject(NULL_BRUSH));
        m_oldRop = ::SetROP2(hdc(), dotted ? R2_NOTXORPEN : R2_NOT);
        // A transparent background leaves the pixels between the dots alone.
        m_oldBk = ::SetBkMode(hdc(), TRANSPARENT);
    }
    ~InvertingDC() {
        if (hdc() != nullptr) {
            ::SelectObject(hdc(), m_oldPen);
            ::SelectObject(hdc(), m_oldBrush);
            ::SetROP2(hdc(), m_oldRop);
            ::SetBkMode(hdc(), m_oldBk);
            // The old pen is selected back before this, because GDI does not delete a pen that is
            // still selected into a DC.
            if (m_pen != nullptr) ::DeleteObject(m_pen);
        }
        delete m_dc;
    }
    HDC hdc() const { return CDC::GetSafeHdc(m_dc); }

private:
    CDC *m_dc;
    HPEN m_pen = nullptr;
    HGDIOBJ m_oldPen = nullptr, m_oldBrush = nullptr;
    int m_oldRop = 0, m_oldBk = 0;
};

// Handles run from 1 at (left, top) through the top middle and on around the rectangle to 8 at the
// left middle; any other number, such as 0, gives the centre. The rectangle is not normalised, so
// the numbers follow its fields as they stand.
POINT HandleOn(const RECT &r, int n) {
    // Summed in 64 bits, as two large world coordinates could overflow 32.
    const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2);
    const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2);
    switch (n) {
    case 1: return POINT{r.left, r.top};
    case 2: return POINT{cx, r.top};
    case 3: return POINT{r.right, r.top};
    case 4: return POINT{r.right, cy};
    case 5: return POINT{r.right, r.bottom};
    case 6: return POINT{cx, r.bottom};
    case 7: return POINT{r.left, r.bottom};
    case 8: return POINT{r.left, cy};
    default: return POINT{cx, cy};
    }
}

// Four places on around the ring of eight: 1 gives 5, 2 gives 6, 8 gives 11 % 8 + 1 = 4.
int OppositeHandle(int n) { return (n + 3) % 8 + 1; }

}  // namespace

// Orders the fields numerically, whatever the direction of the y axis. A world rectangle with y
// running up therefore ends with the smaller y in top.
RECT WNormaliseRect(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Handles sit on the box grown by 5 pixels, so that their squares stay outside it: for a box
// starting at (100, 100) handle 1 is centred on (95, 95) and covers pixels 91 to 98.
POINT WSelectionHandlePoint(const RECT &box, int n) {
    const RECT grown = {box.left - 5, box.top - 5, box.right + 5, box.bottom + 5};
    return HandleOn(grown, n);
}

// Inverts the eight handle squares; a second call with the same box removes them.
void WInvertSelectionHandles(WGraphicViewSite *site, const RECT &box) {
    if (site == nullptr) return;
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        // The box is in pixels, so the view's own mapping mode is set aside while drawing.
        const int oldMode = ::SetMapMode(hdc, MM_TEXT);
        for (int n = 1; n <= 8; ++n) {
            const POINT p = WSelectionHandlePoint(box, n);
            const RECT r = {p.x - 4, p.y - 4, p.x + 4, p.y + 4};
            ::InvertRect(hdc, &r);
        }
        ::SetMapMode(hdc, oldMode);
    }
    delete dc;
}

// Outlines a small square at each point with R2_NOT, so a second call with the same points removes
// the marks. The points are used as pixels.
void WDrawAnchorMarks(WGraphicViewSite *site, const WPointArray &points) {
    if (site == nullptr || points.GetSize() == 0) return;
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        const int oldMode = ::SetMapMode(hdc, MM_TEXT);
        const int oldRop = ::SetROP2(hdc, R2_NOT);
        const HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
        const HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
        for (INT_PTR i = 0; i < points.GetSize(); ++i) {
            const POINT p = points[i];
            ::Rectangle(hdc, p.x - 2, p.y - 2, p.x + 2, p.y + 2);
        }
        ::SelectObject(hdc, oldPen);
        ::SelectObject(hdc, oldBrush);
        ::SetROP2(hdc, oldRop);
        ::SetMapMode(hdc, oldMode);
    }
    delete dc;
}

int32_t GetRotateStep() { return g_rotateStep; }
void SetRotateStep(int32_t step) { g_rotateStep = step; }

// XORs a 15 by 15 bitmap centred on the pixel (x, y), 7 pixels to each side; the same call again
// restores the view. The bitmap stays the caller's.
void WDrawHandleMark(WGraphicViewSite *site, HBITMAP mark, int32_t x, int32_t y) {
    if (site == nullptr || mark == nullptr) return;
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        const HDC mem = ::CreateCompatibleDC(hdc);
        const HGDIOBJ old = ::SelectObject(mem, mark);
        const int oldMode = ::SetMapMode(hdc, MM_TEXT);
        ::BitBlt(hdc, x - 7, y - 7, 15, 15, mem, 0, 0, SRCINVERT);
        ::SetMapMode(hdc, oldMode);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    delete dc;
}

// ---- WDragTracker ----

WDragTracker::WDragTracker() : m_threshold(1) {}

// With m_threshold at 0 the drag starts on the press itself; otherwise OnMouseMove starts it.
int WDragTracker::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnButtonDown(site, flags, point);
    if (m_threshold == 0) BeginDrag(site, flags, m_anchor);
    return 1;
}

int WDragTracker::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnMouseMove(site, flags, point);
    if (m_threshold) {
        // Movement must stay below the threshold on both axes to be held back; reaching it on one
        // is enough to start.
        if (std::abs(point.x - m_anchor.x) < kDragThreshold && std::abs(point.y - m_anchor.y) < kDragThreshold)
            return 1;
        // Cleared first, so BeginDrag runs once. The drag begins at the anchor, not at the current
        // point, and the Drag call below then catches up with the distance already covered.
        m_threshold = 0;
        BeginDrag(site, flags, m_anchor);
    }
    Drag(site, flags, point);
    return 1;
}

int WDragTracker::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    ::ReleaseCapture();
    // A release before the threshold was passed is a plain click: nothing was drawn or changed,
    // and the tool is popped as not completed. EndDrag does its own pop.
    if (!m_threshold) return EndDrag(site, flags, point);
    return PopWith(site, 0);
}

void WDragTracker::BeginDrag(WGraphicViewSite *, UINT, POINT) {}
void WDragTracker::Drag(WGraphicViewSite *, UINT, POINT) {}
int WDragTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) { return PopWith(site, 1); }

// Removes the feedback and answers 1 only if a drag was running, which the EndDrag methods use as
// their completed flag.
int WDragTracker::StopDragging(WGraphicViewSite *site) {
    if (!m_dragging) return 0;
    // Must come before m_dragging is cleared: the DrawFeedback overrides draw only while it is
    // set, and this second drawing is what erases the shape.
    DrawFeedback(site, nullptr);
    m_feedbackShown = 0;
    m_dragging = 0;
    return 1;
}

// The done callback learns of the result through the pop, so targets must be written before this
// call. No member is read after PopTool, and callers should likewise touch nothing of the tracker
// afterwards.
int WDragTracker::PopWith(WGraphicViewSite *site, int completed) {
    if (m_owner != nullptr) m_owner->PopTool(site, completed);
    return completed;
}

// ---- WRectTracker ----

WRectTracker::WRectTracker(RECT *target)
    : m_target(target), m_startRect{0, 0, 0, 0}, m_rect{0, 0, 0, 0}, m_template(nullptr),
      m_templateRect{0, 0, 0, 0} {}

WRectTracker::~WRectTracker() { delete m_template; }

// Takes ownership of the path, which the destructor deletes; null goes back to the plain
// rectangle. Passing the path already held keeps it and only replaces its world rectangle.
void WRectTracker::SetTemplate(WGeoPath *path, const RECT &world) {
    if (path != m_template) delete m_template;
    m_template = path;
    m_templateRect = world;
}

int WRectTracker::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    if (m_dragging) DrawRect(site, m_rect);
    return 1;
}

void WRectTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    m_dragging = 1;
    // Normalised because the y axis may flip between world and device, leaving top below bottom.
    m_startRect = WNormaliseRect(InitialRect(site, point));
    DrawRect(site, m_startRect);
    // While dragging, m_rect is the rectangle on the screen; the next Drag erases exactly that.
    m_rect = m_startRect;
    m_feedbackShown = 1;
}

void WRectTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (!m_dragging) return;
    // Erase the old rectangle, compute the new one, draw it. Changing m_rect before the erasing
    // would leave the old outline behind.
    DrawRect(site, m_rect);
    m_rect = TrackRect(site, m_rect, flags, point);
    DrawRect(site, m_rect);
    OnRectChanged(site, m_rect);
}

// The release point is ignored: the rectangle of the last Drag is committed. Without a running
// drag the target stays as it was.
int WRectTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) {
    const int result = StopDragging(site);
    if (result) CommitRect(site, m_rect);
    return PopWith(site, result);
}

RECT WRectTracker::InitialRect(WGraphicViewSite *site, POINT) {
    RECT r = m_target != nullptr ? *m_target : RECT{0, 0, 0, 0};
    if (site != nullptr) site->WorldToDeviceRect(&r);
    return WNormaliseRect(r);
}

RECT WRectTracker::TrackRect(WGraphicViewSite *, const RECT &current, UINT, POINT) { return current; }

// Converts the pixels back to world units and writes the caller's rectangle, which until now still
// held its starting value.
void WRectTracker::CommitRect(WGraphicViewSite *site, const RECT &rect) {
    RECT r = rect;
    if (site != nullptr) site->DeviceToWorldRect(&r);
    if (m_target != nullptr) *m_target = r;
}

void WRectTracker::OnRectChanged(WGraphicViewSite *, const RECT &) {}

// Draws and erases alike, so it must give the same pixels for the same rectangle. Without a
// template it is a dotted rectangle, otherwise the template path in solid lines.
void WRectTracker::DrawRect(WGraphicViewSite *site, const RECT &rect) {
    if (m_template == nullptr) {
        InvertingDC dc(site, true);
        if (dc.hdc() != nullptr) ::Rectangle(dc.hdc(), rect.left, rect.top, rect.right, rect.bottom);
        return;
    }
    InvertingDC dc(site, false);
    if (dc.hdc() == nullptr) return;
    // The template stretched from its own world rectangle into the dragged one.
    RECT world = rect;
    site->DeviceToWorldRect(&world);
    world = WNormaliseRect(world);
    const RECT tr = WNormaliseRect(m_templateRect);
    const int64_t tw = static_cast<int64_t>(tr.right) - tr.left, th = static_cast<int64_t>(tr.bottom) - tr.top;
    // Scale and offset map the template's rectangle onto the dragged one: for 100..300 onto
    // 500..900 the factor is 2 and the offset 500 - 200 = 300, so 100 goes to 500 and 300 to 900.
    // A template without extent on an axis keeps factor 1 and is only moved.
    const float sx = tw != 0 ? static_cast<float>(world.right - world.left) / static_cast<float>(tw) : 1.0f;
    const float sy = th != 0 ? static_cast<float>(world.bottom - world.top) / static_cast<float>(th) : 1.0f;
    const WTransform2D t(sx, 0, world.left - tr.left * static_cast<double>(sx), 0, sy,
                         world.top - tr.top * static_cast<double>(sy));
    // Each redraw scales anew from the template, so rounding does not build up over a long drag.
    WGeoPath copy(*m_template);
    copy.Transform(t);
    const int n = copy.GetCount();
    POINT *pts = copy.GetPoints();
    const uint8_t *nodes = copy.GetNodes();
    for (int i = 0; i < n; ++i) site->WorldToDevicePoint(&pts[i]);
    POINT start = {0, 0}, last = {0, 0};
    for (int i = 0; i < n; ++i) {
        // The top two bits of a node give its kind: 0 starts a figure, 3 is the first of three
        // Bezier points, and the rest are line ends.
        const int kind = nodes[i] >> 6;
        if (kind == 0) {
            start = last = pts[i];
            ::MoveToEx(dc.hdc(), pts[i].x, pts[i].y, nullptr);
            continue;
        }
        if (kind == 3 && i + 2 < n) {
            const POINT seg[4] = {last, pts[i], pts[i + 1], pts[i + 2]};
            POINT flat[9];
            // Eight pieces make nine points. The first is the current position, so only the other
            // eight are drawn; any other count falls back to a straight line to the end point.
            if (BezSplitBezier(seg, flat, 8) == 9) ::PolylineTo(dc.hdc(), flat + 1, 8);
            else ::LineTo(dc.hdc(), pts[i + 2].x, pts[i + 2].y);
            // Steps to the curve's end point, so the closing flag below is read from that node and
            // not from a control point.
            i += 2;
        } else {
            ::LineTo(dc.hdc(), pts[i].x, pts[i].y);
        }
        last = pts[i];
        // Bit 0x08 closes the figure; the line back is left out when the figure already ends at
        // its start.
        if ((nodes[i] & 0x08) && (last.x != start.x || last.y != start.y)) {
            ::LineTo(dc.hdc(), start.x, start.y);
            last = start;
        }
    }
}

// ---- WRubberBandTracker ----

WRubberBandTracker::WRubberBandTracker(RECT *target) : WRectTracker(target) { m_cursorId = 25610; }

// Starts as an empty rectangle at the snapped anchor.
RECT WRubberBandTracker::InitialRect(WGraphicViewSite *site, POINT anchor) {
    if (site != nullptr) site->SnapDevicePoint(&anchor);
    return RECT{anchor.x, anchor.y, anchor.x, anchor.y};
}

// Shift grows the rectangle both ways from the anchor, Ctrl makes it a square of the smaller side.
// From (100, 100) to (160, 130): plain gives 100,100..160,130, Ctrl 100,100..130,130, Shift
// 40,70..160,130, and both 70,70..130,130.
RECT WRubberBandTracker::TrackRect(WGraphicViewSite *site, const RECT &, UINT flags, POINT p) {
    const POINT a = m_anchor;
    int32_t dx = std::abs(p.x - a.x), dy = std::abs(p.y - a.y);
    RECT r;
    if (flags & MK_SHIFT) {
        if (flags & MK_CONTROL) dx = dy = std::min(dx, dy);
        r = RECT{a.x - dx, a.y - dy, a.x + dx, a.y + dy};
    } else if (flags & MK_CONTROL) {
        const int32_t side = std::min(dx, dy);
        // The square keeps to the side of the anchor on which the pointer lies.
        r = RECT{a.x, a.y, p.x >= a.x ? a.x + side : a.x - side, p.y >= a.y ? a.y + side : a.y - side};
    } else {
        r = RECT{a.x, a.y, p.x, p.y};
    }
    r = WNormaliseRect(r);
    if (site != nullptr) site->SnapDeviceRect(&r);
    return r;
}

void WRubberBandTracker::OnRectChanged(WGraphicViewSite *site, const RECT &rect) {
    RECT w = rect;
    if (site != nullptr) site->DeviceToWorldRect(&w);
    // Width and height in inches: 254000 world units make one, so 508000 show as 2. The
    // subtraction is done in doubles to avoid overflow, and fabs covers a flipped axis.
    ShowFormatted(site, 25600, std::fabs(w.right - static_cast<double>(w.left)) * kInchesPerUnit,
                  std::fabs(w.bottom - static_cast<double>(w.top)) * kInchesPerUnit);
}

// ---- WMoveTracker ----

WMoveTracker::WMoveTracker(RECT *target) : WRectTracker(target) { m_cursorId = 25609; }

RECT WMoveTracker::TrackRect(WGraphicViewSite *site, const RECT &, UINT flags, POINT p) {
    int32_t dx = p.x - m_anchor.x, dy = p.y - m_anchor.y;
    // Ctrl holds the move to the axis with the larger distance; a tie stays horizontal.
    if (flags & MK_CONTROL) {
        if (std::abs(dy) > std::abs(dx)) dx = 0;
        else dy = 0;
    }
    POINT corner = {m_startRect.left + dx, m_startRect.top + dy};
    // Only the top left corner is snapped and the size is taken from the start rectangle, so
    // snapping cannot resize the objects. The offset is measured from the start each time, not
    // added to the last position.
    if (site != nullptr) site->SnapDevicePoint(&corner);
    return RECT{corner.x, corner.y, corner.x + (m_startRect.right - m_startRect.left),
                corner.y + (m_startRect.bottom - m_startRect.top)};
}

void WMoveTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (m_dragging && site != nullptr && site->CanDragOut()) {
        RECT client = {0, 0, 0, 0};
        site->GetClientRect(&client);
        if (!::PtInRect(&client, point)) {
            // Leaving the view hands the objects to the application's drag and drop.
            StopDragging(site);
            // Nothing has been committed, so this is still the rectangle from before the drag; the
            // distance moved goes along separately, in client pixels.
            RECT world = m_target != nullptr ? *m_target : RECT{0, 0, 0, 0};
            site->BeginDragOut(world, point.x - m_anchor.x, point.y - m_anchor.y, 0);
            ::ReleaseCapture();
            // Popped as not completed, since the target was not changed here. The return keeps the
            // ordinary Drag from running on a tracker that is already off the stack.
            PopWith(site, 0);
            return;
        }
    }
    WRectTracker::Drag(site, flags, point);
}

void WMoveTracker::OnRectChanged(WGraphicViewSite *site, const RECT &rect) {
    RECT w = rect;
    if (site != nullptr) site->DeviceToWorldRect(&w);
    const RECT t = m_target != nullptr ? *m_target : RECT{0, 0, 0, 0};
    // Signed distance in inches from the original position.
    ShowFormatted(site, 25607, (w.left - static_cast<double>(t.left)) * kInchesPerUnit,
                  (w.top - static_cast<double>(t.top)) * kInchesPerUnit);
}

// ---- WScaleTracker ----

WScaleTracker::WScaleTracker(WTransform2D *transform, RECT *target, int handle)
    : WRectTracker(target), m_transform(transform), m_handle(handle), m_scaleY(handle != 4 && handle != 8),
      m_scaleX(handle != 2 && handle != 6), m_factorY(1.0f), m_factorX(1.0f) {
    // Corner handles scale both axes, 4 and 8 only x, 2 and 6 only y; the cursor follows.
    m_cursorId = (m_scaleX && m_scaleY) ? 25606 : (m_scaleX ? 25607 : 25608);
}

RECT WScaleTracker::TrackRect(WGraphicViewSite *site, const RECT &, UINT flags, POINT point) {
    POINT p = point;
    if (site != nullptr) {
        site->DeviceToWorldPoint(&p);
        site->SnapWorldPoint(&p);
    }
    const RECT t = m_target != nullptr ? *m_target : RECT{0, 0, 0, 0};
    // The fixed point is the opposite handle, or the centre with Shift. Handle numbers are read on
    // the target as stored, so its top must be the edge shown at the top of the screen.
    const POINT f = (flags & MK_SHIFT) ? HandleOn(t, 0) : HandleOn(t, OppositeHandle(m_handle));
    const POINT h = HandleOn(t, m_handle);
    // A side with no extent has no factor: it stays 1 rather than dividing by zero.
    m_factorY = 1.0f;
    m_factorX = 1.0f;
    // Factor = pointer distance from the fixed point over handle distance. For a target
    // 0,0..100,50 and handle 5 dragged to (150, 60), x gives 1.5 and y 1.2. Crossing the fixed
    // point makes the factor negative, a mirror image.
    if (m_scaleY && h.y != f.y)
        m_factorY = static_cast<float>((static_cast<double>(p.y) - f.y) / (static_cast<double>(h.y) - f.y));
    if (m_scaleX && h.x != f.x)
        m_factorX = static_cast<float>((static_cast<double>(p.x) - f.x) / (static_cast<double>(h.x) - f.x));
    if (m_scaleX && m_scaleY) {
        const float ay = std::fabs(m_factorY), ax = std::fabs(m_factorX);
        // Corners keep the proportions: the factor of smaller size wins, 1.2 for both in that
        // example, while each axis keeps its own sign.
        if (ax > ay) m_factorX = std::copysign(ay, m_factorX);
        else if (ay > ax) m_factorY = std::copysign(ax, m_factorY);
    }
    WTransform2D identity;
    // The caller's transform is rewritten on each move, not just at the end, so only the completed
    // flag tells whether it is to be used.
    WTransform2D &tr = m_transform != nullptr ? *m_transform : identity;
    tr.SetIdentity();
    tr.ScaleAbout(m_factorX, m_factorY, f.x, f.y);
    // Two opposite corners are enough, as scaling keeps the sides parallel to the axes; mirrored
    // corners are put in order at the end.
    POINT corners[2] = {{t.left, t.top}, {t.right, t.bottom}};
    tr.TransformPoints(corners, 2);
    RECT r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    if (site != nullptr) site->WorldToDeviceRect(&r);
    return WNormaliseRect(r);
}

void WScaleTracker::OnRectChanged(WGraphicViewSite *site, const RECT &) {
    // In percent. For a corner both factors have the same size, so one value is shown.
    if (m_scaleX && m_scaleY) ShowFormatted(site, 25604, m_factorY * 100.0, 0);
    else if (m_scaleY) ShowFormatted(site, 25605, m_factorY * 100.0, 0);
    else ShowFormatted(site, 25606, m_factorX * 100.0, 0);
}

// ---- WRotateTracker ----

WRotateTracker::WRotateTracker(WTransform2D *transform, const RECT *target, int handle, POINT reference)
    : m_target(target != nullptr ? *target : RECT{0, 0, 0, 0}), m_transform(transform), m_handle(handle),
      m_pivot(reference), m_pivotScreen{0, 0}, m_screenRect{0, 0, 0, 0}, m_startAngle(0), m_angle(0),
      m_change(0) {
    // Side handles skew about the middle of the opposite side.
    if (handle == 2 || handle == 4 || handle == 6 || handle == 8) m_pivot = HandleOn(m_target, OppositeHandle(handle));
    m_cursorId = (handle == 2 || handle == 6) ? 25604 : (handle == 4 || handle == 8) ? 25603 : 25602;
}

// Direction from the pivot in tenths of a degree, -1800 to 1800, cut towards zero. Device y runs
// down, so angles grow clockwise on the screen. On the pivot itself there is no direction and the
// answer is 0.
int32_t WRotateTracker::AngleAt(POINT p) const {
    const int32_t dx = p.x - m_pivotScreen.x, dy = p.y - m_pivotScreen.y;
    if (dx == 0 && dy == 0) return 0;
    return static_cast<int32_t>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kTenthsPerRadian);
}

// Rebuilt each time from the untouched start rectangle and m_change, so the same m_change erases
// what it drew.
void WRotateTracker::DrawOutline(WGraphicViewSite *site) {
    POINT pts[5] = {{m_screenRect.left, m_screenRect.top},
                    {m_screenRect.right, m_screenRect.top},
                    {m_screenRect.right, m_screenRect.bottom},
                    {m_screenRect.left, m_screenRect.bottom},
                    {m_screenRect.left, m_screenRect.top}};
    WTransform2D t;
    if (m_handle == 2 || m_handle == 6) t.Skew(m_change, 0, m_pivotScreen.x, m_pivotScreen.y);
    else if (m_handle == 4 || m_handle == 8) t.Skew(0, m_change, m_pivotScreen.x, m_pivotScreen.y);
    else t.RotateAbout(m_change, m_pivotScreen.x, m_pivotScreen.y);
    t.TransformPoints(pts, 5);
    InvertingDC dc(site, true);
    if (dc.hdc() != nullptr) ::Polygon(dc.hdc(), pts, 5);
}

int WRotateTracker::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    if (m_dragging) DrawOutline(site);
    return 1;
}

void WRotateTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    // Pivot and rectangle are kept in pixels for the feedback, while m_pivot stays in world units
    // for the final transform.
    m_screenRect = m_target;
    m_pivotScreen = m_pivot;
    if (site != nullptr) {
        site->WorldToDeviceRect(&m_screenRect);
        site->WorldToDevicePoint(&m_pivotScreen);
    }
    m_screenRect = WNormaliseRect(m_screenRect);
    m_startAngle = m_angle = AngleAt(point);
    m_change = 0;
    m_dragging = 1;
    DrawOutline(site);
    m_feedbackShown = 1;
}

void WRotateTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (!m_dragging) return;
    // Erased before m_change is altered, as the outline depends on it.
    DrawOutline(site);
    m_angle = AngleAt(point);
    m_change = m_angle - m_startAngle;
    // Whole steps with Ctrl: at a step of 150 a change of 230 gives 305 / 150 = 2 steps, that is
    // 300. The test for a positive step also keeps a zero out of the division.
    if ((flags & MK_CONTROL) && g_rotateStep > 0) m_change = (m_change + g_rotateStep / 2) / g_rotateStep * g_rotateStep;
    DrawOutline(site);
    // For the prompt only: a change of 1900 is shown as -170 degrees, the same turn the short way
    // round.
    const int32_t shown = m_change > 1800 ? m_change - 3600 : m_change;
    ShowFormatted(site, 25608, shown * 0.1, 0);
}

int WRotateTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) {
    const int result = StopDragging(site);
    if (result) {
        // The transform is written only here, after a real drag, with the last change shown, Ctrl
        // steps included.
        if (m_transform != nullptr) {
            // Device y runs down, world y up: the world turn is the opposite one.
            m_transform->SetIdentity();
            if (m_handle == 2 || m_handle == 6) m_transform->Skew(-m_change, 0, m_pivot.x, m_pivot.y);
            else if (m_handle == 4 || m_handle == 8) m_transform->Skew(0, -m_change, m_pivot.x, m_pivot.y);
            else m_transform->RotateAbout(-m_change, m_pivot.x, m_pivot.y);
        }
    }
    return PopWith(site, result);
}

// ---- WCentreTracker ----

WCentreTracker::WCentreTracker(HBITMAP mark, POINT *point, POINT)
    : m_mark(mark), m_point(point), m_offset{0, 0} {
    m_cursorId = 25611;
}

// The caller's point is itself the position of the mark, in client pixels, so it must outlive the
// tracker.
int WCentreTracker::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    if (m_dragging && m_point != nullptr) WDrawHandleMark(site, m_mark, m_point->x, m_point->y);
    return 1;
}

void WCentreTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    // Without a point the drag never starts: Drag does nothing and the release pops as not
    // completed.
    if (m_point == nullptr) return;
    *m_point = point;
    m_offset = POINT{0, 0};
    m_dragging = 1;
    WDrawHandleMark(site, m_mark, m_point->x, m_point->y);
    m_feedbackShown = 1;
}

void WCentreTracker::Drag(WGraphicViewSite *site, UINT, POINT point) {
    if (!m_dragging) return;
    // Erased at the old place before the point moves. The point is updated live and keeps its last
    // value after the drag.
    WDrawHandleMark(site, m_mark, m_point->x, m_point->y);
    *m_point = POINT{point.x - m_offset.x, point.y - m_offset.y};
    WDrawHandleMark(site, m_mark, m_point->x, m_point->y);
}

// StopDragging runs first, as the argument, so the mark is off the screen before the pop.
int WCentreTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) { return PopWith(site, StopDragging(site)); }
