// Mouse work of the map view. The left button either goes to the annotation tools or
// works the layout: selecting, moving and sizing the three areas, and the map tools
// zoom in, zoom out, pan and distance measure, chosen by the document's tool mode.
#include "app/orsyleview.h"

#include <algorithm>
#include <cstdlib>

#include "app/orsyledoc.h"
#include "app/viewcmds.h"
#include "resources/resource.h"
#include "app/viewundo.h"

namespace {

// A rubber band narrower or lower than this is a click, not a zoom rectangle.
const int kMinZoomBand = 10;
// A pan or measure press and release closer than this in both directions is a click.
const int kPanClick = 3;
// Width of the tracker handles' band along an area's inside edges.
const int kHandleBand = 5;

// The map tools' own cursors over the map area.
struct ModeCursor {
    int mode;
    UINT cursor;
};
// SetLayoutCursor searches this by mode. A mode without a row leaves the plain arrow over the map,
// so a new map tool needs a row here to get its own cursor.
const ModeCursor kModeCursors[] = {
    {MODE_ZOOM_IN, IDC_VIEW_ZOOM_IN},
    {MODE_ZOOM_OUT, IDC_VIEW_ZOOM_OUT},
    {MODE_PAN, IDC_VIEW_PAN},
    {MODE_MEASURE, IDC_VIEW_MEASURE},
};

// The system cursor over each tracker handle, by hit code: the four corners, then the
// top, right, bottom and left edges.
const LPCSTR kHandleCursors[] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW,
                                 IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE};
// The hit code indexes the table directly, and the corner and edge codes run from hitTopLeft, 0,
// to hitLeft, 7. hitMiddle and hitNothing lie outside it, so callers check the range first.
static_assert(sizeof kHandleCursors / sizeof *kHandleCursors == CRectTracker::hitLeft + 1, "one per handle");

bool HasMap(const COrsyleDoc *pDoc) { return pDoc->m_domainCount > 0; }

// Null when nothing is selected (-1) or the index is past the list. The pointer is borrowed from
// the document's array.
CLayoutArea *SelectedArea(COrsyleDoc *pDoc) {
    const int i = pDoc->m_selectedArea;
    return i >= 0 && i < pDoc->m_areas.GetCount() ? pDoc->m_areas.GetAt(i) : nullptr;
}

// The map point under a client point, through the map area as the map was drawn.
void ClientToMap(COrsyleDoc *pDoc, CDC *pDC, CPoint point, double *x, double *y) {
    CZrMap &map = pDoc->m_engineMap;
    // The engine converts through its own copy of the map rectangle, so that copy is brought up to
    // the current layout before the conversion.
    if (pDoc->m_areas.GetCount() > DOC_AREA_MAP) map.m_areaRect = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    // The device context is lent for this one conversion. Callers pass a CClientDC that dies with
    // their block, so the pointer is cleared again below and the map does not keep a dead one.
    map.m_pDC = pDC;
    double mx = 0, my = 0;  // the outputs may be the map's own centre
    map.ViewToMap(point.x, point.y, &mx, &my);
    map.m_pDC = nullptr;
    *x = mx;
    *y = my;
}

}  // namespace

// Marks the map's rectangle for repainting with its background erased. Without a document, a
// window or a map area it does nothing, so callers need no checks of their own.
void COrsyleView::InvalidateMapArea() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || GetSafeHwnd() == nullptr || pDoc->m_areas.GetCount() <= DOC_AREA_MAP) return;
    InvalidateRect(&pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect, TRUE);
}

// Null means the message is finished, either taken by the annotation tools or, without a document,
// passed to the base handler here. The caller then returns at once; calling the base class again
// would handle the message twice in the second case.
COrsyleDoc *COrsyleView::LayoutMouseDocument(UINT message, UINT nFlags, CPoint point,
                                             void (CView::*viewHandler)(UINT, CPoint)) {
    if (RouteMouseToTools(message, nFlags, point)) return nullptr;
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) (this->*viewHandler)(nFlags, point);
    return pDoc;
}

// TRUE means the layout must leave the message alone. With m_layoutFirst clear, an active tool
// takes every message passed in; with it set, the press decides who owns the moves and the release
// that follow.
BOOL COrsyleView::RouteMouseToTools(UINT message, UINT nFlags, CPoint point) {
    if (!m_toolActive) return FALSE;
    if (!m_layoutFirst) {
        switch (message) {
            case WM_LBUTTONDOWN:
                m_toolDispatcher.OnButtonDown(m_viewSite, nFlags, point);
                break;
            case WM_MOUSEMOVE:
                m_toolDispatcher.OnMouseMove(m_viewSite, nFlags, point);
                break;
            case WM_LBUTTONUP:
                m_toolDispatcher.OnButtonUp(m_viewSite, nFlags, point);
                // The label tool places one label and hands back to the selection.
                if (m_toolDispatcher.GetActiveCommand() == ID_TOOL_ONE_SHOT) OnDrawTool(ID_TOOL_SELECT);
                break;
            case WM_LBUTTONDBLCLK:
                m_toolDispatcher.OnButtonDblClk(m_viewSite, nFlags, point);
                break;
            default:
                break;
        }
        return TRUE;
    }

    // The layout comes first: only work that starts on an annotation object or on a
    // handle of the active tool belongs to the tool.
    COrsyleDoc *pDoc = GetDocument();
    switch (message) {
        case WM_LBUTTONDOWN: {
            // The object search works in graphics coordinates, so a copy is converted. The handle
            // test and the tool itself still get the untouched client point.
            POINT at = point;
            DeviceToGraphicsPoint(at);
            const SIZE tolerance = WSelectTool::GetHandleExtent(m_viewSite);
            const BOOL onObject = pDoc != nullptr && pDoc->FindGraphicNear(at, tolerance) != nullptr;
            if (onObject || WHandleTracker::IsOnHandle(m_toolDispatcher.GetActiveTool(), point)) {
                // Remembers that the tool owns this press. The moves and the release then go to it
                // even when the pointer has left the object or handle it started on.
                m_annotationPress = 1;
                m_toolDispatcher.OnButtonDown(m_viewSite, nFlags, point);
                return TRUE;
            }
            // A press on neither object nor handle drops the annotation selection before the
            // layout gets the message, so the two kinds of selection do not stay active together
            // after it.
            if (pDoc != nullptr && pDoc->GetGraphicSelection() != nullptr) pDoc->GetGraphicSelection()->DeselectAll(0);
            m_annotationPress = 0;
            return FALSE;
        }
        case WM_MOUSEMOVE:
            // The handle test also lets moves without a press through, so the tool can react while
            // the pointer merely hovers over one of its handles.
            if (m_annotationPress || WHandleTracker::IsOnHandle(m_toolDispatcher.GetActiveTool(), point)) {
                m_toolDispatcher.OnMouseMove(m_viewSite, nFlags, point);
                return TRUE;
            }
            return FALSE;
        case WM_LBUTTONUP:
            // A release is the tool's only if its press was. The flag is cleared before the tool
            // is called, so the next move starts from a clean state.
            if (m_annotationPress) {
                m_annotationPress = 0;
                m_toolDispatcher.OnButtonUp(m_viewSite, nFlags, point);
                return TRUE;
            }
            return FALSE;
        // Double clicks end up here too, so in this mode they go to the layout even over an
        // annotation.
        default:
            return FALSE;
    }
}

// Selects the area under the point and returns the hit on the tracker as it stood before the call.
// A press that picks a new area outside the old tracker thus returns hitNothing, and a second call
// with the same point returns hitMiddle. OnLButtonDown relies on both answers.
int COrsyleView::SelectAreaAt(CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return CRectTracker::hitNothing;
    const int hit = pDoc->m_tracker.HitTest(point);
    // A handle belongs to the area already selected, so the selection stays as it is, even where
    // the handle overlaps another area.
    if (hit >= CRectTracker::hitTopLeft && hit <= CRectTracker::hitLeft) return hit;

    const int previous = pDoc->m_selectedArea;
    // Cleared first, so that a point outside all areas ends with no selection. Where areas
    // overlap, the lowest index wins, whatever the drawing order.
    pDoc->m_selectedArea = -1;
    const int count = pDoc->m_areas.GetCount();
    for (int i = 0; i < count; ++i) {
        const CRect &rect = pDoc->m_areas.GetAt(i)->m_rect;
        if (!rect.PtInRect(point)) continue;
        pDoc->m_selectedArea = i;
        pDoc->m_tracker.m_rect = rect;
        if (i != previous) {
            // Drawn last, so its tracker is not covered by the others.
            const int n = std::min(count, static_cast<int>(DOC_BG_ENTRIES));
            int at = 0;
            while (at < n && pDoc->m_areaOrder[at] != i) ++at;
            if (at < n) {
                // Closes the gap and puts the area at the end, keeping the others in order. With n
                // = 3, order 2, 0, 1 and area 0 selected, at is 1 and the result is 2, 1, 0.
                for (int k = at; k + 1 < n; ++k) pDoc->m_areaOrder[k] = pDoc->m_areaOrder[k + 1];
                pDoc->m_areaOrder[n - 1] = static_cast<uint16_t>(i);
            }
        }
        break;
    }
    return hit;
}

// Selects through the area's centre point, so the tracker and the drawing order are updated by the
// same code as for a click. An index out of range changes nothing.
void COrsyleView::SelectArea(int index) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || index < 0 || index >= pDoc->m_areas.GetCount()) return;
    const CRect &rect = pDoc->m_areas.GetAt(index)->m_rect;
    SelectAreaAt(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
}

// Handles come before the tool mode, so a sizing cursor shows at the edges in every mode. A tool's
// own cursor needs the map selected and the pointer inside its tracker; everywhere else the arrow
// stays.
void COrsyleView::SetLayoutCursor(CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    LPCSTR system = IDC_ARROW;
    UINT own = 0;
    const int hit = pDoc->m_tracker.HitTest(point);
    if (hit >= CRectTracker::hitTopLeft && hit <= CRectTracker::hitLeft) {
        system = kHandleCursors[hit];
    } else if (hit == CRectTracker::hitMiddle && pDoc->m_selectedArea == DOC_AREA_MAP) {
        for (const ModeCursor &c : kModeCursors)
            if (c.mode == pDoc->m_toolMode) own = c.cursor;
    }
    HCURSOR cursor = own != 0 ? ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(own)) : nullptr;
    // Reached when no tool cursor applies or its resource fails to load. In the second case system
    // still holds the arrow, since a tool cursor is chosen only away from the handles.
    if (cursor == nullptr) cursor = ::LoadCursorA(nullptr, system);
    ::SetCursor(cursor);
}

// Copies the tracker's rectangle to the selected area, holding the dragged edges within the page.
// Edges the handle does not move are left alone: with handle 4, the top edge, a top of -12 becomes
// 0 while a left of -5 stays. A hit outside 0..7 copies the rectangle unchanged.
void COrsyleView::ApplyTrackerToArea(int hit) {
    COrsyleDoc *pDoc = GetDocument();
    CLayoutArea *area = pDoc != nullptr ? SelectedArea(pDoc) : nullptr;
    if (area == nullptr) return;
    CRect r = pDoc->m_tracker.m_rect;
    // Edges moved by each handle 0..7: left, top, right, bottom.
    static const bool kMoves[8][4] = {
        {true, true, false, false},  {false, true, true, false}, {false, false, true, true},
        {true, false, false, true},  {false, true, false, false}, {false, false, true, false},
        {false, false, false, true}, {true, false, false, false},
    };
    if (hit >= 0 && hit < 8) {
        if (kMoves[hit][0] && r.left < 0) r.left = 0;
        if (kMoves[hit][1] && r.top < 0) r.top = 0;
        if (kMoves[hit][2] && r.right > pDoc->m_pageWidth) r.right = pDoc->m_pageWidth;
        if (kMoves[hit][3] && r.bottom > pDoc->m_pageHeight) r.bottom = pDoc->m_pageHeight;
    }
    area->m_rect = r;
}

// Zooms so that the band fills the map area as far as its shape allows, and returns 1. It returns
// 0, with the pending edit cancelled, when the band is too small, there is no zoom state or the
// zoom is already at its maximum; OnLButtonDown then treats the press as a click.
int COrsyleView::ZoomToRect(CRect band, CRect mapRect, int minSize) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return 0;
    band.NormalizeRect();
    CRect clipped;
    // A band wholly outside the map becomes zero by zero and fails the size test below, provided
    // minSize is above zero.
    if (!clipped.IntersectRect(&band, &mapRect)) clipped.SetRectEmpty();
    CZoomState *zoom = pDoc->m_zoomState;
    if (clipped.Width() < minSize || clipped.Height() < minSize || zoom == nullptr || zoom->m_zoom >= zoom->m_maxZoom) {
        CancelPendingEdit(pDoc);
        return 0;
    }
    // The smaller ratio keeps the whole band visible. A 200 by 100 band in a 600 by 400 map gives
    // 3 and 4, so the factor is 3; using 4 would cut off the band's sides. The size test above
    // keeps the divisors from being zero.
    const float factor = std::min(static_cast<float>(mapRect.Width()) / static_cast<float>(clipped.Width()),
                                  static_cast<float>(mapRect.Height()) / static_cast<float>(clipped.Height()));
    const CPoint centre((clipped.left + clipped.right) / 2, (clipped.top + clipped.bottom) / 2);

    // The pending edit, the graphics transaction and the anchoring all come before the centre and
    // zoom change, while the old map position is still in place.
    BeginPendingEdit(pDoc, PENDING_ZOOM);
    pDoc->AddGraphicTransaction(1);
    AnchorGraphicsToMap(1);
    // The band's centre as the user sees it, before the zoom changes what lies there.
    CClientDC dc(this);
    ClientToMap(pDoc, &dc, centre, &pDoc->m_engineMap.m_centreX, &pDoc->m_engineMap.m_centreY);
    zoom->ApplyFactor(factor);
    // The engine keeps its own zoom value. It is read back from the zoom state after the factor is
    // applied, so the two agree.
    pDoc->m_engineMap.m_zoom = zoom->m_zoom;
    pDoc->SetModifiedFlag();
    InvalidateMapArea();
    return 1;
}

// Moves the map by the step since the last drag point. With the centre at 300,200, the last point
// 100,100 and the pointer now at 120,90, the map point under 280,210 becomes the new centre, and
// the map shifts 20 right and 10 up with the pointer.
void COrsyleView::PanDrag(CDC *pDC, CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_areas.GetCount() <= DOC_AREA_MAP) return;
    const CRect &mapRect = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    const CPoint centre((mapRect.left + mapRect.right) / 2, (mapRect.top + mapRect.bottom) / 2);
    AnchorGraphicsToMap(1);
    const CPoint from(centre.x + m_lastDragPoint.x - point.x, centre.y + m_lastDragPoint.y - point.y);
    ClientToMap(pDoc, pDC, from, &pDoc->m_engineMap.m_centreX, &pDoc->m_engineMap.m_centreY);
    pDoc->SetModifiedFlag();
    InvalidateMapArea();
    // The next move measures from here. Left at the press point, each move would add the whole
    // distance again to a map that has already moved.
    m_lastDragPoint = point;
}

// Carries out what a press means in the current tool mode, once the selection is settled. Only
// measuring looks at hit; the other modes go by the selected area.
void COrsyleView::ApplyModePress(CDC *pDC, CPoint point, int hit) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    const int mode = pDoc->m_toolMode;
    const BOOL onMap = pDoc->m_selectedArea == DOC_AREA_MAP;
    CZrMap &map = pDoc->m_engineMap;

    switch (mode) {
        case MODE_SELECT:
            if (!onMap) return;
            // The feature lookup uses the map's device context, which is lent for the call and
            // taken back as in ClientToMap.
            map.m_pDC = pDC;
            pDoc->HighlightFeatureAt(point.x, point.y);
            map.m_pDC = nullptr;
            return;

        case MODE_ZOOM_IN:
        case MODE_ZOOM_OUT: {
            // Without a map there is nothing to zoom, and an edit that may already be pending must
            // not stay open.
            if (!HasMap(pDoc)) {
                CancelPendingEdit(pDoc);
                return;
            }
            CZoomState *zoom = pDoc->m_zoomState;
            if (!onMap || zoom == nullptr) return;
            BeginPendingEdit(pDoc, PENDING_ZOOM);
            pDoc->AddGraphicTransaction(1);
            AnchorGraphicsToMap(1);
            const bool in = mode == MODE_ZOOM_IN;
            const bool room = in ? zoom->m_zoom < zoom->m_maxZoom : zoom->m_zoom > zoom->m_minZoom;
            if (room) {
                // A zoom step that succeeds clears both limit flags, since moving away from one
                // end makes zooming possible again in that direction.
                m_zoomInLimit = 0;
                m_zoomOutLimit = 0;
                // The point under the cursor at the zoom the user clicked in.
                ClientToMap(pDoc, pDC, point, &map.m_centreX, &map.m_centreY);
                zoom->ApplyFactor(in ? zoom->m_zoomInFactor : zoom->m_zoomOutFactor);
                map.m_zoom = zoom->m_zoom;
            } else {
                // At the end of the range only the flag for the direction tried is set, and the
                // view returns to the select tool. The centre stays where it was.
                m_zoomInLimit = in ? 1 : 0;
                m_zoomOutLimit = in ? 0 : 1;
                ResetToSelectTool();
            }
            pDoc->SetModifiedFlag();
            InvalidateMapArea();
            return;
        }

        case MODE_PAN:
            if (!onMap) return;
            BeginPendingEdit(pDoc, PENDING_PAN);
            pDoc->AddGraphicTransaction(2);
            // The press moves nothing by itself. PanDrag follows the moves from m_lastDragPoint,
            // and OnLButtonUp compares the release with m_pressPoint to tell a click from a drag.
            m_dragging = 1;
            m_pressPoint = point;
            m_lastDragPoint = point;
            return;

        case MODE_MEASURE: {
            CDistanceMeasure *measure = pDoc->m_measure;
            // From OnLButtonDown, hit dates from before the press changed the selection. A press
            // outside the old tracker that selects the map therefore starts no line; the next one
            // does.
            if (!onMap || hit != CRectTracker::hitMiddle || !HasMap(pDoc) || measure == nullptr) return;
            RaiseMeasureWindow();
            m_dragging = 1;
            m_pressPoint = point;
            AddMeasurePoint(pDC, point);
            return;
        }

        default:
            return;
    }
}

// Clicks measure: the first starts the line, the pointer pulls its leg along, and each
// further click (or the release of a drag) fixes the leg and starts the next.
void COrsyleView::AddMeasurePoint(CDC *pDC, CPoint point) {
    // Neither the document nor the measure is tested here; callers must have checked both.
    CDistanceMeasure *measure = GetDocument()->m_measure;
    if (!measure->m_active) {
        measure->m_active = TRUE;
        measure->m_lastPoint = point;
        measure->m_currentPoint = point;
        measure->m_legLength = 0.0;
        return;
    }
    // A double click's second press lands on the corner it made.
    if (point == CPoint(measure->m_lastPoint)) return;
    // Brings the drawn line and the leg's length up to this exact point before the leg is stored,
    // as the last mouse move may have ended elsewhere.
    MoveMeasureLine(pDC, point);
    // Legs are stored as pairs of ends, so a corner between two legs appears twice: corners A, B
    // and C give A, B, B, C.
    measure->m_points.Add(measure->m_lastPoint);
    measure->m_points.Add(point);
    // The sum keeps its fractions and only the readings are cut to whole numbers. Legs of 12.6 and
    // 7.7 total 20.3 and read 20, where adding the cut readings would give 19.
    measure->m_totalLength += measure->m_legLength;
    m_toolHint.m_legReading = static_cast<int>(measure->m_legLength);
    m_toolHint.m_totalReading = static_cast<int>(measure->m_totalLength);
    // The leg is now part of the total and must be zeroed, or it would count twice. Both ends move
    // to the new corner, so the next leg starts with no length.
    measure->m_legLength = 0.0;
    measure->m_lastPoint = point;
    measure->m_currentPoint = point;
    m_toolHint.ShowModeText();
}

void COrsyleView::MoveMeasureLine(CDC *pDC, CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    CDistanceMeasure *measure = pDoc->m_measure;
    // Drawn inverted: the old line goes, the new one comes.
    CDistanceMeasure::DrawXorLine(pDC, measure->m_lastPoint.x, measure->m_lastPoint.y, measure->m_currentPoint.x,
                                  measure->m_currentPoint.y);
    CDistanceMeasure::DrawXorLine(pDC, measure->m_lastPoint.x, measure->m_lastPoint.y, point.x, point.y);
    measure->m_currentPoint = point;
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    ClientToMap(pDoc, pDC, measure->m_lastPoint, &lat1, &lon1);
    ClientToMap(pDoc, pDC, point, &lat2, &lon2);
    measure->m_legLength = measure->Distance(lat1, lon1, lat2, lon2);
    m_toolHint.m_legReading = static_cast<int>(measure->m_legLength);
    // Shows the total including the open leg without adding it to m_totalLength, which grows only
    // when AddMeasurePoint fixes the leg.
    m_toolHint.m_totalReading = static_cast<int>(measure->m_totalLength + measure->m_legLength);
    m_toolHint.ShowModeText();
}

// Settles the selection first, then lets the user drag a zoom band or the area's tracker where the
// mode allows it, and last applies the tool to the press. The tool step is skipped only when a
// band has already zoomed the map.
void COrsyleView::OnLButtonDown(UINT nFlags, CPoint point) {
    COrsyleDoc *pDoc = LayoutMouseDocument(WM_LBUTTONDOWN, nFlags, point, &CView::OnLButtonDown);
    if (pDoc == nullptr) return;
    CClientDC dc(this);
    const int previous = pDoc->m_selectedArea;
    // Taken as a copy before the selection changes: the same area may be moved below, and its old
    // place still has to be repainted.
    const CRect previousRect =
        previous >= 0 && previous < pDoc->m_areas.GetCount() ? pDoc->m_areas.GetAt(previous)->m_rect : CRect();
    const int hit = SelectAreaAt(point);

    // Nothing under the press, or an area that is not shown: nothing is selected,
    // and the handles of the area selected before go.
    const int sel = pDoc->m_selectedArea;
    if (sel < 0 || (sel < DOC_BG_ENTRIES && !pDoc->m_areaShown[sel])) {
        pDoc->m_selectedArea = -1;
        if (previous >= 0) {
            pDoc->HideAreaTracker();
            InvalidateRect(&previousRect, TRUE);
        }
        CView::OnLButtonDown(nFlags, point);
        return;
    }

    SetLayoutCursor(point);
    const int mode = pDoc->m_toolMode;
    BOOL zoomed = FALSE;
    // Track and TrackRubberBand run their own message loop until the button is released. Panning
    // and measuring need those moves and that release in OnMouseMove and OnLButtonUp, so they stay
    // out of this block.
    if (mode != MODE_PAN && mode != MODE_MEASURE) {
        // The first call may have moved the tracker to a new area. This one tests against the new
        // place, so a press inside it counts as the middle at once.
        const int again = SelectAreaAt(point);
        CLayoutArea *area = SelectedArea(pDoc);
        const BOOL allowInvert = pDoc->m_auxWord != 0;
        if (again == CRectTracker::hitMiddle && pDoc->m_selectedArea == DOC_AREA_MAP && mode == MODE_ZOOM_IN) {
            pDoc->ShowAreaTracker();
            // The band is what the user drags: a tracker's smallest size would turn
            // every click into a band zoom.
            CRectTracker band;
            band.m_sizeMin = CSize(0, 0);
            if (band.TrackRubberBand(this, point, allowInvert)) {
                band.m_rect.NormalizeRect();
                CRect meet;
                if (meet.IntersectRect(&band.m_rect, &pDoc->m_tracker.m_rect)) {
                    pDoc->m_tracker.m_nStyle ^= CRectTracker::resizeInside | CRectTracker::resizeOutside;
                    pDoc->SetModifiedFlag();
                    InvalidateMapArea();
                }
            }
            if (HasMap(pDoc)) {
                // Opened before the zoom is tried; ZoomToRect cancels it when it refuses the band.
                // A band of 4 by 3 is below 10, so zoomed stays FALSE and the press becomes a
                // click zoom further down.
                BeginPendingEdit(pDoc, PENDING_ZOOM);
                zoomed = ZoomToRect(band.m_rect, pDoc->m_tracker.m_rect, kMinZoomBand);
            } else {
                CancelPendingEdit(pDoc);
            }
        } else {
            BOOL tracked = FALSE;
            // Zoom out works by clicks alone, so its press does not drag the area. Track returns
            // TRUE only if the rectangle changed; a plain click falls to the branch for untracked
            // presses.
            if (area != nullptr && mode != MODE_ZOOM_OUT &&
                pDoc->m_tracker.Track(this, point, allowInvert, nullptr)) {
                tracked = TRUE;
                BeginPendingEdit(pDoc, PENDING_AREA);
                pDoc->SetModifiedFlag();
                if (previous >= 0 && previous != pDoc->m_selectedArea) {
                    pDoc->HideAreaTracker();
                    InvalidateGridFrame(kHandleBand, previousRect);
                }
                pDoc->ShowAreaTracker();
                // The area still has its old rectangle here, as Track changed only the tracker's.
                // The copy serves the size test, the repainting and the text scaling below.
                const CRect old = area->m_rect;
                if (pDoc->m_selectedArea == DOC_AREA_MAP) {
                    pDoc->AddGraphicTransaction(0);
                    // The annotations are anchored while the map is still in its old place, before
                    // its rectangle changes.
                    AnchorGraphicsToMap(1);
                }
                const CRect &t = pDoc->m_tracker.m_rect;
                // A handle drag that changed the size goes through the page limits; a move takes
                // the tracker's rectangle as it is.
                if (hit != CRectTracker::hitMiddle && (t.Width() != old.Width() || t.Height() != old.Height()))
                    ApplyTrackerToArea(hit);
                else
                    area->m_rect = t;
                const CRect &now = area->m_rect;
                // One rectangle around the old and new places clears the one and paints the other.
                // From 10,10,110,60 to 50,30,150,80 it is 10,10,150,80.
                CRect both(std::min(old.left, now.left), std::min(old.top, now.top), std::max(old.right, now.right),
                           std::max(old.bottom, now.bottom));
                InvalidateRect(&both, TRUE);
                pDoc->m_layoutPreset = 0;
                pDoc->RescaleAreaText(area->m_rect, old, pDoc->m_selectedArea);
            }
            if (!tracked) {
                pDoc->HideAreaTracker();
                if (area != nullptr) pDoc->ShowAreaTracker();
                // Nothing was dragged, so only the frames of the old and new selection need
                // repainting, and only if the selection changed.
                if (pDoc->m_selectedArea != previous) {
                    pDoc->SetModifiedFlag();
                    if (previous >= 0) InvalidateGridFrame(kHandleBand, previousRect);
                    if (area != nullptr) InvalidateGridFrame(kHandleBand, area->m_rect);
                }
            }
        }
    }

    if (!(mode == MODE_ZOOM_IN && zoomed)) ApplyModePress(&dc, point, hit);
}

void COrsyleView::OnMouseMove(UINT nFlags, CPoint point) {
    COrsyleDoc *pDoc = LayoutMouseDocument(WM_MOUSEMOVE, nFlags, point, &CView::OnMouseMove);
    if (pDoc == nullptr) return;
    SetLayoutCursor(point);
    // Panning and measuring follow the pointer only inside the tracker. A pan that leaves it
    // pauses with m_dragging still set and goes on when the pointer returns with the button down.
    if (pDoc->m_tracker.HitTest(point) == CRectTracker::hitMiddle && HasMap(pDoc)) {
        CDistanceMeasure *measure = pDoc->m_measure;
        if (pDoc->m_toolMode == MODE_PAN && pDoc->m_selectedArea == DOC_AREA_MAP && m_dragging) {
            CClientDC dc(this);
            PanDrag(&dc, point);
        } else if (pDoc->m_toolMode == MODE_MEASURE && measure != nullptr && measure->m_active) {
            // Between clicks as well as in a drag: the leg follows the pointer.
            CClientDC dc(this);
            MoveMeasureLine(&dc, point);
        }
    }
    if (pDoc->m_mapDrawn) ShowFeatureAtCursor(point);
    CView::OnMouseMove(nFlags, point);
}

void COrsyleView::OnLButtonUp(UINT nFlags, CPoint point) {
    COrsyleDoc *pDoc = LayoutMouseDocument(WM_LBUTTONUP, nFlags, point, &CView::OnLButtonUp);
    if (pDoc == nullptr) return;
    SetLayoutCursor(point);
    // The flag is cleared for every release that reaches the layout, whatever the mode, so a drag
    // cannot outlive its button. The tests below use the copy.
    const int wasDragging = m_dragging;
    m_dragging = 0;
    if (HasMap(pDoc)) {
        CDistanceMeasure *measure = pDoc->m_measure;
        if (pDoc->m_toolMode == MODE_MEASURE && measure != nullptr && measure->m_active) {
            // A drag's release is a corner as a click is; a click's release adds none.
            if (wasDragging && pDoc->m_tracker.HitTest(point) == CRectTracker::hitMiddle &&
                (std::abs(point.x - m_pressPoint.x) >= kPanClick || std::abs(point.y - m_pressPoint.y) >= kPanClick)) {
                CClientDC dc(this);
                AddMeasurePoint(&dc, point);
            }
        } else if (pDoc->m_toolMode == MODE_PAN && wasDragging && std::abs(point.x - m_pressPoint.x) < kPanClick &&
                   std::abs(point.y - m_pressPoint.y) < kPanClick) {
            // A click, not a drag: centre the map on it. Only after a pan press
            // on the map, or a release anywhere would centre on a stale press.
            AnchorGraphicsToMap(1);
            CClientDC dc(this);
            ClientToMap(pDoc, &dc, point, &pDoc->m_engineMap.m_centreX, &pDoc->m_engineMap.m_centreY);
            pDoc->SetModifiedFlag();
            InvalidateMapArea();
        }
    }
    CView::OnLButtonUp(nFlags, point);
}

// Windows sends a quick second press as a double click instead of a button down. Measuring passes
// it on as a press, or the second of two fast clicks would be lost; on the same point
// AddMeasurePoint drops it.
void COrsyleView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    COrsyleDoc *pDoc = LayoutMouseDocument(WM_LBUTTONDBLCLK, nFlags, point, &CView::OnLButtonDblClk);
    if (pDoc == nullptr) return;
    if (pDoc->m_toolMode == MODE_MEASURE && HasMap(pDoc) && pDoc->m_selectedArea == DOC_AREA_MAP) {
        const int hit = pDoc->m_tracker.HitTest(point);
        if (hit == CRectTracker::hitMiddle) {
            CClientDC dc(this);
            ApplyModePress(&dc, point, hit);
        }
    }
    CView::OnLButtonDblClk(nFlags, point);
}
