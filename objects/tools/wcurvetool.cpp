// The curve tool and the freehand tracker.
#include "wcurvetool.h"

#include <cstdlib>

#include "clsgdi.h"
#include "crvfit.h"
#include "wgeopoly.h"
#include "wtoolangle.h"

namespace {
// Compared with a strict less-than on each axis, so a point counts as hit when it is at most 1
// pixel away in x and in y.
const int32_t kEraseTolerance = 2;
// The fit runs on device points, before they are converted to world coordinates, so these values
// do not scale with the view.
const int kFitFlatness = 5, kFitTolerance = 10, kFitCorner = 5;
}  // namespace

// ---- WFreehandTracker ----

WFreehandTracker::WFreehandTracker(WGeoPath *stroke) : m_points(nullptr), m_stroke(stroke) {}

// Frees the point list only; the stroke is borrowed from the tool that created the tracker, which
// deletes it.
WFreehandTracker::~WFreehandTracker() { CrvPointListFree(m_points); }

// Inverts the segments from point `first` to the end; twice restores the screen.
void WFreehandTracker::DrawFrom(WGraphicViewSite *site, int first) {
    // A segment needs two points, so a list with a single point, or a start at the last point,
    // draws nothing.
    if (m_points == nullptr || site == nullptr || first + 1 >= m_points->count) return;
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        const int oldRop = ::SetROP2(hdc, R2_NOT);
        const HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
        for (int i = first; i + 1 < m_points->count; ++i) {
            ::MoveToEx(hdc, m_points->points[i].x, m_points->points[i].y, nullptr);
            ::LineTo(hdc, m_points->points[i + 1].x, m_points->points[i + 1].y);
        }
        ::SelectObject(hdc, oldPen);
        ::SetROP2(hdc, oldRop);
    }
    delete dc;
}

int WFreehandTracker::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    DrawFrom(site, 0);
    return 1;
}

void WFreehandTracker::BeginDrag(WGraphicViewSite *, UINT, POINT point) {
    // Drops the points of an earlier drag. The new list can be null, which is why the other
    // methods test m_points before using it.
    CrvPointListFree(m_points);
    m_points = CrvPointListCreate(3001, 100);
    if (m_points != nullptr) CrvPointListAdd(m_points, point.x, point.y);
    m_feedbackShown = 1;
}

void WFreehandTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (m_points == nullptr || m_points->count == 0) return;
    if (flags & MK_SHIFT) {
        // Shift erases back to the latest point under the pointer. With 10 points and a hit at
        // index 6, the three segments after it are inverted away and the count becomes 7, so point
        // 6 is the new end. DrawFrom must run before the count is cut, as it draws up to the
        // count.
        for (int i = m_points->count - 1; i >= 0; --i) {
            const POINT p = m_points->points[i];
            if (std::abs(p.x - point.x) < kEraseTolerance && std::abs(p.y - point.y) < kEraseTolerance) {
                DrawFrom(site, i);
                m_points->count = i + 1;
                break;
            }
        }
        return;
    }
    const int before = m_points->count;
    // Starts at the old last point, so just the new segment is inverted; going over the older ones
    // again would erase them from the screen.
    if (CrvPointListAdd(m_points, point.x, point.y) && m_points->count > before) DrawFrom(site, before - 1);
}

int WFreehandTracker::EndDrag(WGraphicViewSite *site, UINT, POINT point) {
    // Runs before the final point is added, because the segment to that point was never drawn and
    // inverting it would leave a mark.
    DrawFrom(site, 0);
    m_feedbackShown = 0;
    int result = 0;
    if (m_points != nullptr && m_stroke != nullptr) {
        CrvPointListAdd(m_points, point.x, point.y);
        if (m_stroke->FitFromPointList(m_points, kFitFlatness, kFitTolerance, kFitCorner) && site != nullptr) {
            POINT *pts = m_stroke->GetPoints();
            // The points are converted in place, behind the path's back, so the bounds have to be
            // computed again afterwards.
            for (int i = 0; i < m_stroke->GetCount(); ++i) site->DeviceToWorldPoint(&pts[i]);
            m_stroke->RecalcBounds();
        }
        result = 1;
    }
    CrvPointListFree(m_points);
    m_points = nullptr;
    // Popping comes last: after it only the local result is read, and no member.
    if (m_owner != nullptr) m_owner->PopTool(site, result);
    return result;
}

// ---- WLineTracker ----

WLineTracker::WLineTracker(WGeoPath *stroke) : m_begins(0), m_stroke(stroke) { SetConstrainAngleStep(15000000); }

// The stroke holds world points, so copies are converted to device coordinates here. Like the
// freehand feedback, a second call with the same ends removes the line.
void WLineTracker::DrawLine(WGraphicViewSite *site) {
    if (site == nullptr || m_stroke == nullptr || m_stroke->GetCount() < 2) return;
    POINT a = m_stroke->GetPoints()[0], b = m_stroke->GetPoints()[1];
    site->WorldToDevicePoint(&a);
    site->WorldToDevicePoint(&b);
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        const int oldRop = ::SetROP2(hdc, R2_NOT);
        const HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
        ::MoveToEx(hdc, a.x, a.y, nullptr);
        ::LineTo(hdc, b.x, b.y);
        ::SelectObject(hdc, oldPen);
        ::SetROP2(hdc, oldRop);
    }
    delete dc;
}

int WLineTracker::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    DrawLine(site);
    return 1;
}

void WLineTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    // Counts the presses. The first one starts the line; the second changes nothing but the count,
    // which makes the next EndDrag finish.
    if (m_begins++ != 0 || m_stroke == nullptr) return;
    POINT w = point;
    if (site != nullptr) site->DeviceToWorldPoint(&w);
    m_stroke->Reset();
    m_stroke->MoveTo(w.x, w.y);
    // The second point starts on top of the first, so that Drag can move it without adding to the
    // path.
    m_stroke->LineTo(w.x, w.y);
    DrawLine(site);
    m_feedbackShown = 1;
}

void WLineTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    // After the second press the count is 2 and the end point stays where the last move put it.
    if (m_begins != 1 || m_stroke == nullptr || m_stroke->GetCount() < 2) return;
    POINT p = point, a = m_anchor;
    if (site != nullptr) {
        site->DeviceToWorldPoint(&p);
        // The anchor is converted as well, because the angle is constrained between two world
        // points.
        site->DeviceToWorldPoint(&a);
    }
    ConstrainAngle(flags, &p, a.x, a.y);
    // The old line has to be inverted away before its end point changes, since DrawLine reads the
    // ends from the stroke.
    DrawLine(site);
    m_stroke->GetPoints()[1] = p;
    DrawLine(site);
}

int WLineTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) {
    if (m_begins < 2) {
        // The first release: the line follows the pointer until the next click.
        if (site != nullptr) site->SetCapture();
        return 0;
    }
    DrawLine(site);
    m_feedbackShown = 0;
    // Drag wrote the end point straight into the path, so its bounds are out of date until now.
    if (m_stroke != nullptr) m_stroke->RecalcBounds();
    if (m_owner != nullptr) m_owner->PopTool(site, 1);
    return 1;
}

// ---- WCurveTool ----

WCurveTool::WCurveTool() : m_stroke(nullptr) { m_cursorId = 25601; }

WCurveTool::~WCurveTool() { delete m_stroke; }

int WCurveTool::Enter(WGraphicViewSite *site) {
    Activate(site, 1);
    return 1;
}

int WCurveTool::Leave(WGraphicViewSite *site) {
    Activate(site, 0);
    return 1;
}

int WCurveTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnButtonDown(site, flags, point);
    if (m_owner == nullptr) return 1;
    delete m_stroke;
    m_stroke = new WGeoPath(10);
    m_owner->PushTool(site, new WFreehandTracker(m_stroke), &WCurveTool::StrokeDone);
    // The press is sent again through the owner, so that the tracker just pushed starts its drag
    // from it.
    m_owner->OnButtonDown(site, flags, point);
    return 1;
}

// The tool passed in must be the curve tool that pushed the tracker, as the cast is not checked.
void WCurveTool::StrokeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WCurveTool *>(tool);
    if (completed) {
        self->Commit(site);
        return;
    }
    // A click without a stroke draws a straight line to the next click.
    if (self->m_owner == nullptr) return;
    // The freehand tracker borrowed this stroke, but its EndDrag no longer reads it once it calls
    // PopTool.
    delete self->m_stroke;
    self->m_stroke = new WGeoPath(10);
    self->m_owner->PushTool(site, new WLineTracker(self->m_stroke), &WCurveTool::LineDone);
    self->m_owner->OnButtonDown(site, 0, self->m_anchor);
}

void WCurveTool::LineDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    if (completed) static_cast<WCurveTool *>(tool)->Commit(site);
}

void WCurveTool::Commit(WGraphicViewSite *site) {
    if (m_stroke == nullptr || m_stroke->GetCount() < 2 || site == nullptr) return;
    Activate(site, 0);
    // The curve gets a copy, so the tool can delete or replace its own stroke without affecting
    // the finished shape.
    auto *path = new WGeoPath(*m_stroke);
    POINT first = path->GetPoints()[0], last = path->GetPoints()[path->GetCount() - 1];
    site->WorldToDevicePoint(&first);
    site->WorldToDevicePoint(&last);
    // Measured in device coordinates, so how near the ends must be depends on the screen and not
    // on the scale of the drawing. Both axes have to be close.
    if (std::abs(first.x - last.x) < kCloseDistance && std::abs(first.y - last.y) < kCloseDistance) {
        // Read again from the path, because first now holds device coordinates. It is copied
        // before LineTo, which may move the points in memory.
        const POINT start = path->GetPoints()[0];
        path->LineTo(start.x, start.y);
        path->CloseFigure();
    }
    WGraphicAttributeSite *attributes = site->GetAttributeSite();
    auto *curve = new WGeoCurve(path);
    // The attribute site takes over the curve; without one the curve is deleted, so it does not
    // leak.
    if (attributes != nullptr) attributes->CreateShapeObject(curve);
    else delete curve;
    Activate(site, 1);
}
