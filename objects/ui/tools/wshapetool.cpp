// The shape creation tool.
#include "objects/ui/tools/wshapetool.h"

#include "objects/objects.h"
#include "objects/ui/tools/wtracker.h"

namespace {
// Creates a new object from a dragged rectangle. A press pushes a rubber band that shows the
// outline of the chosen kind and is given m_result to fill; Done then builds the final geometry
// from it and passes that to the attribute site. The REPORT kind creates nothing and reports the
// rectangle instead.
const RECT kTemplateRect = {0, 254000, 254000, 0};  // one inch square, y up
const int32_t kStarPoints = 5;
}  // namespace

WShapeCreateTool::WShapeCreateTool(int32_t kind) : m_result{0, 0, 0, 0}, m_kind(kind) {
    m_cursorId = 25601;
    m_promptId = 25603;
}

int WShapeCreateTool::DrawFeedback(WGraphicViewSite *site, CGIContext *) {
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    if (sel != nullptr && sel->GetCount() != 0) {
        // The shape just made is selected: it shows its sizing handles as the selection
        // tool would, or the user cannot tell that Cut and Delete act on it.
        RECT box;
        sel->GetBounds(&box);
        site->WorldToDeviceRect(&box);
        // Conversion to device units may swap top and bottom, so the box is put in order before
        // its handles are placed.
        WInvertSelectionHandles(site, WNormaliseRect(box));
        WPointArray anchors;
        sel->GetAnchorPoints(anchors);
        for (INT_PTR i = 0; i < anchors.GetSize(); ++i) site->WorldToDevicePoint(&anchors[i]);
        WDrawAnchorMarks(site, anchors);
    }
    m_feedbackShown = 1;
    return 1;
}

// Builds the drag outline or the final shape, which the caller then owns. REPORT has an outline
// but no final shape, and an unknown kind gives null for both.
WGeoShape *WShapeCreateTool::MakeGeometry(int32_t kind, const RECT &world, bool outline) {
    switch (kind) {
    case RECTANGLE: return new WGeoRect(world, 0);
    case ELLIPSE: return new WGeoEllipse(world);
    case STAR: return outline ? new WGeoStar(world) : new WGeoStar(world, kStarPoints);
    case ROUNDED: return new WGeoRect(world, 1);
    case REPORT: return outline ? new WGeoRect(world, 0) : nullptr;
    default: return nullptr;
    }
}

int WShapeCreateTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler::OnButtonDown(site, flags, point);
    Activate(site, 0);
    if (m_owner == nullptr) return 1;
    auto *tracker = new WRubberBandTracker(&m_result);
    tracker->SetCursorResource(25601, nullptr);
    if (WGeoShape *shape = MakeGeometry(m_kind, kTemplateRect, true)) {
        // The path is built in the template square, which goes along as its frame; the shape
        // itself is no longer needed afterwards.
        tracker->SetTemplate(shape->BuildPath(), kTemplateRect);
        delete shape;
    }
    m_owner->PushTool(site, tracker, &WShapeCreateTool::Done);
    m_owner->OnButtonDown(site, flags, point);
    return 1;
}

void WShapeCreateTool::Done(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WShapeCreateTool *>(tool);
    WGraphicAttributeSite *attributes = site != nullptr ? site->GetAttributeSite() : nullptr;
    if (attributes == nullptr) return;
    // Here a cancelled drag is reported too, whereas for the other kinds it leaves no trace.
    if (self->m_kind == REPORT) {
        if (completed) attributes->OnRectDone(self->m_result);
        else attributes->OnRectCancelled(self->m_result);
        return;
    }
    if (completed) {
        if (WGeoShape *shape = MakeGeometry(self->m_kind, self->m_result, false)) attributes->CreateShapeObject(shape);
    }
}
