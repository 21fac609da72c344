// The curve tool and the freehand tracker.
#include "objects/ui/tools/wcurvetool.h"

#include <cstdlib>

#include "classlib/classlib.h"
#include "graphics/curves/curves.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "objects/ui/tools/wcurveedit.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolangle.h"

namespace {
// Draws new curves by hand or as straight lines and joins them to the open ends of the selected
// curve. WCurveTool lists those ends on each press and pushes a freehand tracker; if that does not
// complete, a line tracker takes over from the same point. Both trackers fill the stroke and use
// the end list, which the tool owns and which must outlive them. Commit then joins the stroke to
// the selected path or makes a new shape, and keeps a path that is still open for the next stroke.
const int32_t kEraseTolerance = 2;
const int kFitFlatness = 5, kFitTolerance = 10, kFitCorner = 5;

// Picks the open end under a client point as the stroke's start or end.
bool PickEnd(WGraphicViewSite *site, CrvEndList *ends, POINT device, int which) {
    // Without open ends there is nothing to pick, so no pick area is worked out.
    if (CrvEndListIsEmpty(ends)) return false;
    WorldRect rect;
    MakeViewPickRect(site, device, kEndPickSize, &rect);
    return CrvEndListPick(ends, &rect, which) != 0;
}

}  // namespace

// ---- WFreehandTracker ----

WFreehandTracker::WFreehandTracker(WGeoPath *stroke, CrvEndList *ends)
    : m_points(nullptr), m_stroke(stroke), m_ends(ends) {}

// Frees only the point list; the stroke and the end list belong to the tool.
WFreehandTracker::~WFreehandTracker() { CrvPointListFree(m_points); }

// Inverts the segments from point `first` to the end; twice restores the screen.
void WFreehandTracker::DrawFrom(WGraphicViewSite *site, int first) {
    // A single segment needs two points, so a start at the last point draws nothing. The points
    // are in device coordinates and go to GDI unconverted.
    if (m_points == nullptr || site == nullptr || first + 1 >= m_points->count) return;
    CDC *dc = site->CreateClientDC();
    const HDC hdc = CDC::GetSafeHdc(dc);
    if (hdc != nullptr) {
        const int oldRop = ::SetROP2(hdc, R2_NOT);
        const HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
        // LineTo leaves out its last pixel, so neighbouring segments do not invert their shared
        // point twice. Drawing piece by piece and erasing the whole stroke therefore touch the
        // same pixels.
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

void WFreehandTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    CrvPointListFree(m_points);
    m_points = CrvPointListCreate(3001, 100);
    // If the press picked an open end, the stroke starts at that node instead of under the
    // pointer. The node is in world units and the list in pixels, hence the conversion.
    if (CrvEndListPickPoint(m_ends, CRV_PICK_START, &point) && site != nullptr) site->WorldToDevicePoint(&point);
    if (m_points != nullptr) CrvPointListAdd(m_points, point.x, point.y);
    m_feedbackShown = 1;
}

void WFreehandTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (m_points == nullptr || m_points->count == 0) return;
    if (flags & MK_SHIFT) {
        // With Shift held the stroke is wound back. The search runs from the newest point, so
        // where the stroke crosses itself the shortest tail is removed.
        for (int i = m_points->count - 1; i >= 0; --i) {
            const POINT p = m_points->points[i];
            // The comparison is strict, so a point matches when it is at most one pixel away in
            // both directions.
            if (std::abs(p.x - point.x) < kEraseTolerance && std::abs(p.y - point.y) < kEraseTolerance) {
                // The tail must be erased before the count is cut, since DrawFrom stops at the
                // count. With 8 points and a match at index 5, segments 5-6 and 6-7 vanish and 6
                // points remain.
                DrawFrom(site, i);
                m_points->count = i + 1;
                break;
            }
        }
        return;
    }
    const int before = m_points->count;
    // Draws only what was added: with 5 points before, it starts at index 4 and draws the segment
    // to the new point. A call that does not raise the count draws nothing.
    if (CrvPointListAdd(m_points, point.x, point.y) && m_points->count > before) DrawFrom(site, before - 1);
}

int WFreehandTracker::EndDrag(WGraphicViewSite *site, UINT, POINT point) {
    // The stroke is erased before the last point is added below, because the segment to that point
    // was never drawn and would be left on screen.
    DrawFrom(site, 0);
    m_feedbackShown = 0;
    int result = 0;
    if (m_points != nullptr && m_stroke != nullptr) {
        POINT last = point;
        // A release on an open end pulls the last point onto that node; otherwise the pointer
        // position stays.
        if (PickEnd(site, m_ends, point, CRV_PICK_END) && CrvEndListPickPoint(m_ends, CRV_PICK_END, &last) &&
            site != nullptr)
            site->WorldToDevicePoint(&last);
        CrvPointListAdd(m_points, last.x, last.y);
        // The fit runs on device points, so its tolerances are in pixels at any zoom. The fitted
        // nodes are turned into world units afterwards.
        if (m_stroke->FitFromPointList(m_points, kFitFlatness, kFitTolerance, kFitCorner) && site != nullptr) {
            POINT *pts = m_stroke->GetPoints();
            const int n = m_stroke->GetCount();
            for (int i = 0; i < n; ++i) site->DeviceToWorldPoint(&pts[i]);
            // Exactly on the picked ends, which pixels cannot express.
            if (n > 0) {
                // Relies on the call leaving the point as it is when no end was picked, so a free
                // end keeps its fitted place.
                CrvEndListPickPoint(m_ends, CRV_PICK_START, &pts[0]);
                CrvEndListPickPoint(m_ends, CRV_PICK_END, &pts[n - 1]);
            }
            m_stroke->RecalcBounds();
        }
        // Set even if the fit fails; Commit turns away a stroke with fewer than two nodes.
        result = 1;
    }
    CrvPointListFree(m_points);
    m_points = nullptr;
    return PopWith(site, result);
}

// ---- WLineTracker ----

WLineTracker::WLineTracker(WGeoPath *stroke, CrvEndList *ends) : m_begins(0), m_stroke(stroke), m_ends(ends) {
    SetConstrainAngleStep(15000000);
}

void WLineTracker::DrawLine(WGraphicViewSite *site) {
    // The stroke holds world coordinates here, unlike the freehand point list, so both ends are
    // converted on copies.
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
    // Counts the presses: the first starts the line, and the second is only noted, so that its
    // release finishes the line in EndDrag.
    if (m_begins++ != 0 || m_stroke == nullptr) return;
    POINT w = point;
    if (site != nullptr) site->DeviceToWorldPoint(&w);
    POINT start = w;
    // Starts from the pointer position, which remains the start if no open end was picked.
    CrvEndListPickPoint(m_ends, CRV_PICK_START, &start);
    m_stroke->Reset();
    m_stroke->MoveTo(start.x, start.y);
    // Both nodes exist from the first press, so Drag can simply overwrite the second one.
    m_stroke->LineTo(w.x, w.y);
    DrawLine(site);
    m_feedbackShown = 1;
}

void WLineTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    // Moves count only between the first and second press; after the second the end stays where it
    // is.
    if (m_begins != 1 || m_stroke == nullptr || m_stroke->GetCount() < 2) return;
    POINT p = point, a = m_anchor;
    if (site != nullptr) {
        site->DeviceToWorldPoint(&p);
        site->DeviceToWorldPoint(&a);
    }
    ConstrainAngle(flags, &p, a.x, a.y);
    // Erases the line at its old end before that end is overwritten, then draws it anew.
    DrawLine(site);
    m_stroke->GetPoints()[1] = p;
    DrawLine(site);
}

int WLineTracker::EndDrag(WGraphicViewSite *site, UINT, POINT point) {
    if (m_begins < 2) {
        // The first release: the line follows the pointer until the next click.
        if (site != nullptr) site->SetCapture();
        return 0;
    }
    // The line is erased while the stroke still holds the end that was drawn. Moving the end onto
    // a picked node first would invert a different line and leave the old one.
    DrawLine(site);
    m_feedbackShown = 0;
    if (m_stroke != nullptr && m_stroke->GetCount() >= 2) {
        if (PickEnd(site, m_ends, point, CRV_PICK_END))
            CrvEndListPickPoint(m_ends, CRV_PICK_END, &m_stroke->GetPoints()[m_stroke->GetCount() - 1]);
        m_stroke->RecalcBounds();
    }
    return PopWith(site, 1);
}

// ---- WCurveTool ----

WCurveTool::WCurveTool() : m_selected(nullptr), m_stroke(nullptr), m_ends(nullptr), m_marks(new WNodeFeedback(4)) {
    m_cursorId = 25601;
}

WCurveTool::~WCurveTool() {
    // The tool owns the end list, the selected path, the stroke and the mark drawer, and gives up
    // all four here.
    DropEnds();
    delete m_selected;
    delete m_stroke;
    delete m_marks;
}

void WCurveTool::DropEnds() {
    CrvEndListFree(m_ends);
    m_ends = nullptr;
}

int WCurveTool::Enter(WGraphicViewSite *site) {
    // Entering again starts afresh, so a path kept from earlier strokes is replaced by the current
    // selection.
    delete m_selected;
    m_selected = nullptr;
    DropEnds();
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    WGeoShape *single = sel != nullptr ? sel->GetSingleGeometry() : nullptr;
    // A shape that is not a curve leaves m_selected null, and strokes then become shapes of their
    // own. The path is built before the geometry, which is the tool's to delete, goes away.
    if (auto *curve = dynamic_cast<WGeoCurve *>(single)) m_selected = curve->BuildPath();
    delete single;
    Activate(site, 1);
    return 1;
}

int WCurveTool::Leave(WGraphicViewSite *site) {
    // DrawFeedback reads the selected path for its marks, so the tool is deactivated before the
    // path is deleted.
    Activate(site, 0);
    delete m_selected;
    m_selected = nullptr;
    DropEnds();
    return 1;
}

int WCurveTool::DrawFeedback(WGraphicViewSite *, CGIContext *ctx) {
    if (m_selected != nullptr && ctx != nullptr) {
        const uint8_t *nodes = m_selected->GetNodes();
        for (int i = 0; i < m_selected->GetCount(); ++i)
            if (CrvIsOpenFigureEnd(nodes, m_selected->GetCount(), i)) m_marks->DrawLineEndMark(ctx, m_selected->GetPoints()[i]);
    }
    // Set even when there was no path to mark.
    m_feedbackShown = 1;
    return 1;
}

int WCurveTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnButtonDown(site, flags, point);
    if (m_owner == nullptr) return 1;
    DropEnds();
    // Built anew for each press, so the node numbers in it match the path as the last stroke left
    // it. Without a selected path the list has no ends, but it still exists.
    m_ends = m_selected != nullptr
                 ? CrvEndListFromCurve(m_selected->GetPoints(), m_selected->GetNodes(), m_selected->GetCount())
                 : CrvEndListFromCurve(nullptr, nullptr, 0);
    // Has to come before the tracker is pushed, since the tracker's BeginDrag asks the list for
    // the picked start.
    PickEnd(site, m_ends, point, CRV_PICK_START);
    delete m_stroke;
    m_stroke = new WGeoPath(10);
    m_owner->PushTool(site, new WFreehandTracker(m_stroke, m_ends), &WCurveTool::StrokeDone);
    // The press is sent through the owner once more, now that the tracker is on top, so the stroke
    // starts with this click and not with the next.
    m_owner->OnButtonDown(site, flags, point);
    return 1;
}

void WCurveTool::StrokeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    // The tool passed in is the curve tool that pushed the tracker, not the tracker itself.
    auto *self = static_cast<WCurveTool *>(tool);
    if (completed) {
        self->Commit(site);
        return;
    }
    // A click without a stroke draws a straight line to the next click.
    if (self->m_owner == nullptr) return;
    delete self->m_stroke;
    // The line gets an empty stroke but the same end list, so an open end picked by the first
    // press still counts as its start.
    self->m_stroke = new WGeoPath(10);
    self->m_owner->PushTool(site, new WLineTracker(self->m_stroke, self->m_ends), &WCurveTool::LineDone);
    // Replays the original press at the anchor, which makes it the first of the line tracker's two
    // presses.
    self->m_owner->OnButtonDown(site, 0, self->m_anchor);
}

void WCurveTool::LineDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WCurveTool *>(tool);
    if (completed) self->Commit(site);
    else self->DropEnds();
}

void WCurveTool::Commit(WGraphicViewSite *site) {
    if (m_stroke == nullptr || m_stroke->GetCount() < 2 || site == nullptr) {
        DropEnds();
        return;
    }
    // Comes before the path changes, because the marks are drawn from the nodes it has now.
    Activate(site, 0);
    // Both node numbers must be read before the list is freed. A negative number means that no end
    // was picked.
    const int startNode = CrvEndListPickNode(m_ends, CRV_PICK_START);
    const int endNode = CrvEndListPickNode(m_ends, CRV_PICK_END);
    DropEnds();
    if (m_selected != nullptr && startNode < 0 && endNode < 0) {
        delete m_selected;  // the stroke touches no open end: it is a curve of its own
        m_selected = nullptr;
    }
    WGeoPath *path;
    bool joined = false;
    if (m_selected != nullptr) {
        path = m_selected;
        m_selected = nullptr;
        // The count before appending is the index the stroke's first node will get. A path of 4
        // nodes and a stroke of 4 give first = 4 and last = 7.
        const int first = path->GetCount();
        path->AppendFrom(*m_stroke, 0);
        const int last = path->GetCount() - 1;
        // Filled in after AppendFrom, so that the pointers and the count describe the longer path.
        CrvJoinRequest request = {path->GetPoints(), path->GetNodes(), path->GetCount(), {-1, -1, -1, -1}};
        int slot = 0;
        // Each picked end adds a pair: the node of the old path and the stroke's node that meets
        // it. With first = 4 and last = 7, a start on node 3 gives {3, 4, -1, -1}, and an end on
        // node 0 as well gives {3, 4, 0, 7}.
        if (startNode >= 0) {
            request.index[slot++] = startNode;
            request.index[slot++] = first;
        }
        if (endNode >= 0) {
            request.index[slot++] = endNode;
            request.index[slot++] = last;
        }
        const int n = CrvJoinByIndices(&request);
        if (n >= 0) path->SetCount(n);  // else the stroke stays appended as a figure of its own
        path->MarkEditableNodes();
        path->RecalcBounds();
        joined = true;
    } else {
        path = new WGeoPath(*m_stroke);
        POINT first = path->GetPoints()[0], last = path->GetPoints()[path->GetCount() - 1];
        site->WorldToDevicePoint(&first);
        site->WorldToDevicePoint(&last);
        // Measured in pixels, so what counts as closed depends on the zoom and matches what the
        // user sees. Only strokes that are not joined come here.
        if (std::abs(first.x - last.x) < kCloseDistance && std::abs(first.y - last.y) < kCloseDistance) {
            const POINT start = path->GetPoints()[0];
            // Adds a line back to the exact start, so the closed figure has no gap left by the
            // pixel tolerance.
            path->LineTo(start.x, start.y);
            path->CloseFigure();
        }
    }
    // The curve gets its own copy, as the path may stay behind as m_selected.
    auto *curve = new WGeoCurve(new WGeoPath(*path));
    if (joined) {
        if (WGraphicSelectionSite *sel = site->GetSelectionSite()) sel->ReplaceSingleGeometry(curve);
        // After a replacement the curve is still the tool's to delete, whereas one given to
        // CreateShapeObject is not deleted here.
        delete curve;
    } else if (WGraphicAttributeSite *attributes = site->GetAttributeSite()) {
        attributes->CreateShapeObject(curve);
    } else {
        delete curve;
    }
    // A path with open ends stays, so that the next stroke can be joined to it.
    if (CrvHasOpenFigure(path->GetNodes(), path->GetCount()))
        m_selected = path;
    else
        delete path;
    Activate(site, 1);
}
