// The map's sites of the graphic object model (see annotsites.h).
#include "app/annotations/annotsites.h"

#include <cstring>

#include "app/annotations/annotdoc.h"
#include "graphics/cgi/cgi.h"
#include "fills/fills.h"
#include "graphics/fonts/fonts.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "objects/ui/tools/objtools.h"

// Sites know the document only as a WUndoableObject, so the cast picks out the one kind of part
// that has a layer. A null part gives a null cast and hence a null layer, so callers need to test
// only the result.
CAnnotationLayer *AnnotLayerOf(WUndoableObject *part) {
    auto *own = dynamic_cast<CAnnotationPart *>(part);
    return own != nullptr ? own->GetLayer() : nullptr;
}

// ---- view site ----

CLayerViewSite::CLayerViewSite(COrsyleView *view, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection)
    : WGraphicViewSite(attributes, selection), m_defaultFace(-1), m_view(view) {
    const int count = FMGetScreenFaceCount();
    for (int i = 0; i < count; ++i) {
        FaceInfo info;
        std::memset(&info, 0, sizeof info);
        // The && order matters: a face whose info can't be read is skipped before its name is
        // compared. The first match ends the scan, and without one the -1 from the initialiser
        // stays.
        if (FMGetFaceInfo(i, &info) && ::lstrcmpiA(info.faceName, "Arial") == 0) {
            m_defaultFace = i;
            break;
        }
    }
}

CLayerViewSite::~CLayerViewSite() = default;

CWnd *CLayerViewSite::GetView() { return m_view; }

CWnd *CLayerViewSite::GetParentFrame() {
    // The view object can exist while its window does not (before creation, after destruction), so
    // the handle is tested as well as the pointer.
    return m_view != nullptr && m_view->GetSafeHwnd() != nullptr ? m_view->GetParentFrame() : nullptr;
}

void CLayerViewSite::GetClientRect(RECT *rect) {
    if (rect == nullptr) return;
    *rect = RECT{0, 0, 0, 0};
    // The :: is needed because the method's own name hides the Win32 function. The rectangle was
    // zeroed above, so a caller without a window still gets defined values.
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr) ::GetClientRect(m_view->GetSafeHwnd(), rect);
}

int CLayerViewSite::CanDragOut() { return 0; }

int CLayerViewSite::HasCapture() {
    return m_view != nullptr && m_view->GetSafeHwnd() != nullptr && ::GetCapture() == m_view->GetSafeHwnd();
}

int CLayerViewSite::SetCapture() {
    if (m_view == nullptr || m_view->GetSafeHwnd() == nullptr) return 0;
    // Win32 returns the window that held the capture before, so 0 is also the normal answer when
    // none did. It is no sign of failure; HasCapture tells whether the view holds it now.
    return ::SetCapture(m_view->GetSafeHwnd()) != nullptr ? 1 : 0;
}

CDC *CLayerViewSite::CreateClientDC() {
    // The caller owns the new context and must delete it, which gives the window's DC back.
    return m_view != nullptr && m_view->GetSafeHwnd() != nullptr ? new CClientDC(m_view) : nullptr;
}

CDC *CLayerViewSite::CreatePreparedDC() {
    CDC *dc = CreateClientDC();
    // A context exists only if CreateClientDC found a view with a window, so m_view needs no
    // second test here.
    if (dc != nullptr) m_view->OnPrepareDC(dc, nullptr);
    return dc;
}

CGIContext *CLayerViewSite::GetDrawContext() {
    if (m_view == nullptr || m_view->GetSafeHwnd() == nullptr) return nullptr;
    // This context is borrowed: it goes back through ReleaseDrawContext and is not deleted like
    // those of CreateClientDC. The mapping is set on each call, so callers can draw in annotation
    // units at once.
    CGIContext *ctx = CGIGetDC(m_view->GetSafeHwnd());
    if (ctx != nullptr) m_view->SetGraphicsMapping(ctx);
    return ctx;
}

int CLayerViewSite::ReleaseDrawContext(CGIContext *ctx) {
    // A null context is accepted, so the result of a failed GetDrawContext can be passed on
    // unchecked.
    if (ctx == nullptr || m_view == nullptr) return 0;
    return CGIReleaseDC(m_view->GetSafeHwnd(), ctx);
}

void CLayerViewSite::ClientToScreenRect(RECT *rect) {
    // A RECT is laid out as two POINTs, left/top then right/bottom, and each corner is converted
    // by itself below. With the client origin at screen (100, 50), {0, 0, 20, 10} becomes {100,
    // 50, 120, 60}.
    if (rect == nullptr || m_view == nullptr || m_view->GetSafeHwnd() == nullptr) return;
    ::ClientToScreen(m_view->GetSafeHwnd(), reinterpret_cast<POINT *>(rect));
    ::ClientToScreen(m_view->GetSafeHwnd(), reinterpret_cast<POINT *>(rect) + 1);
}

void CLayerViewSite::ClientToScreenPoint(POINT *point) {
    if (point != nullptr && m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        ::ClientToScreen(m_view->GetSafeHwnd(), point);
}

void CLayerViewSite::DeviceToWorldRect(RECT *rect) {
    if (rect != nullptr && m_view != nullptr) m_view->DeviceToGraphicsRect(*rect);
}

void CLayerViewSite::DeviceToWorldPoint(POINT *point) {
    if (point != nullptr && m_view != nullptr) m_view->DeviceToGraphicsPoint(*point);
}

void CLayerViewSite::WorldToDevicePoint(POINT *point) {
    if (point != nullptr && m_view != nullptr) m_view->GraphicToClientPoint(*point);
}

void CLayerViewSite::WorldToDeviceRect(RECT *rect) {
    if (rect != nullptr && m_view != nullptr) m_view->GraphicToClientRect(*rect);
}

// Same conversion as DeviceToWorldRect, but by reference. Without a view the rectangle keeps its
// device values.
void CLayerViewSite::DeviceToGraphicsRect(RECT &rect) {
    if (m_view != nullptr) m_view->DeviceToGraphicsRect(rect);
}

// ---- attribute site ----

namespace {

ClrColor RgbColour(uint8_t red, uint8_t green, uint8_t blue) {
    ClrColor c;
    std::memset(&c, 0, sizeof c);
    c.model = CLR_RGB;
    c.paletteType = 5;
    // Components are stored blue first: RgbColour(255, 0, 0) gives comp[0] = 0, comp[1] = 0,
    // comp[2] = 255. The memset above clears whatever is not set here.
    c.comp[0] = blue;
    c.comp[1] = green;
    c.comp[2] = red;
    return c;
}

// The caller owns the returned handle. The record is a zeroed local, so only the type and the
// colour carry a choice.
WFillHandle *UniformFill(const ClrColor &colour) {
    FillRecord record;
    std::memset(&record, 0, sizeof record);
    record.type = FILL_UNIFORM;
    record.uniform.color = colour;
    return WFillHandle::ConstructFromRecord(nullptr, &record);
}

}  // namespace

CLayerAttributeSite::CLayerAttributeSite() {
    m_shapeFill = UniformFill(RgbColour(0, 0, 255));
    OutlineRecord outline;
    std::memset(&outline, 0, sizeof outline);
    outline.flags = 2;
    outline.width = 5;
    outline.stretch = 100;
    // The memset left the other terms of the transform 0, so a = d = 1 makes it the identity. Left
    // all zero, it would collapse every point into one.
    outline.transform.a = 1;
    outline.transform.d = 1;
    outline.color = RgbColour(255, 0, 0);
    m_shapeOutline = WOutlineHandle::ConstructFromRecord(nullptr, &outline);
    m_textOutline = WOutlineHandle::ConstructDefault(0, nullptr);
    if (m_textOutline != nullptr) m_textOutline->SetNone();
    m_textFill = UniformFill(RgbColour(0, 0, 0));
}

CLayerAttributeSite::~CLayerAttributeSite() {
    // The site owns its four handles. Objects received copies in AddObject, so they don't depend
    // on these.
    delete m_shapeFill;
    delete m_shapeOutline;
    delete m_textOutline;
    delete m_textFill;
}

// Takes over the caller's reference: the frame gets it through AddNewGraphic, or it is released
// here when there is no layer. A null fill or outline leaves the object's own in place. Both are
// set before the object joins the history and the observer, so they belong to its initial state
// and not to a later change.
void CLayerAttributeSite::AddObject(WGraphicObject *object, const WFillHandle *fill, const WOutlineHandle *outline) {
    CAnnotationLayer *layer = AnnotLayerOf(GetDocument());
    if (object == nullptr) return;
    if (fill != nullptr) object->SetFill(WFillHandle::ConstructCopy(nullptr, fill));
    if (outline != nullptr) object->SetOutline(WOutlineHandle::ConstructCopy(nullptr, outline));
    if (layer == nullptr) {
        object->Release();
        return;
    }
    layer->AddNewGraphic(object);
    // The object went into the frame, whatever group the selection had entered.
    layer->m_annotationSel->SelectObject(object, layer->m_annotations, 0);
}

void CLayerAttributeSite::CreateTextObject(WGeoShape *geometry) {
    if (geometry == nullptr) return;
    auto *text = new WGraphicText;
    text->ConstructWithGeometry(geometry, 1, nullptr, nullptr);
    // The text starts with null attributes; the site's defaults reach it as copies in AddObject,
    // which also takes the reference from new.
    text->InitFillAndOutline(nullptr, nullptr);
    AddObject(text, m_textFill, m_textOutline);
}

void CLayerAttributeSite::CreateShapeObject(WGeoShape *geometry) {
    if (geometry == nullptr) return;
    auto *shape = new WGraphicShape;
    shape->ConstructWithGeometry(geometry, 1, nullptr, nullptr);
    AddObject(shape, m_shapeFill, m_shapeOutline);
}

WGraphicObject *CLayerAttributeSite::HitTestNear(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    CAnnotationLayer *layer = AnnotLayerOf(GetDocument());
    return layer != nullptr ? layer->FindGraphicNear(POINT{x, y}, SIZE{dx, dy}) : nullptr;
}

// Fixed tolerance of 5 both ways: a test at (100, 80) searches with SIZE{5, 5} around that point.
WGraphicObject *CLayerAttributeSite::HitTest(int32_t x, int32_t y) { return HitTestNear(x, y, 5, 5); }

// ---- selection site ----

CAnnotationLayer *CLayerSelectionSite::Layer() { return AnnotLayerOf(GetDocument()); }

// Looked up afresh on each call, because the layer's selection is null before Create. A non-null
// result also implies that Layer() is non-null.
WGraphicSelection *CLayerSelectionSite::Sel() {
    CAnnotationLayer *layer = Layer();
    return layer != nullptr ? layer->m_annotationSel : nullptr;
}

int CLayerSelectionSite::GetCount() { return Sel() != nullptr ? Sel()->GetCount() : 0; }

RECT CLayerSelectionSite::GetBounds(RECT *rect) {
    // Without a selection the answer is the zero rectangle, which differs from the value
    // AnnotIsEmptyBounds recognises.
    const RECT r = Sel() != nullptr ? Sel()->GetBounds() : RECT{0, 0, 0, 0};
    if (rect != nullptr) *rect = r;
    return r;
}

int CLayerSelectionSite::IsSelectedNear(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    return Sel() != nullptr && Sel()->HitTestNear(POINT{x, y}, dx, dy) ? 1 : 0;
}

int CLayerSelectionSite::IsSelectedAt(int32_t x, int32_t y, int32_t hitFlag) {
    return Sel() != nullptr && Sel()->HitTest(POINT{x, y}, hitFlag) ? 1 : 0;
}

void CLayerSelectionSite::SelectNone() {
    // Passing the entered group back with a null object drops the members but stays inside that
    // group.
    if (Sel() != nullptr) Sel()->SelectObject(nullptr, Sel()->GetEnteredGroup(), 0);
}

int CLayerSelectionSite::SelectNear(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extend, int32_t enter) {
    return Sel() != nullptr && Sel()->SelectNear(POINT{x, y}, dx, dy, extend, enter) ? 1 : 0;
}

int CLayerSelectionSite::SelectAt(int32_t x, int32_t y, int32_t extend, int32_t enter, int32_t hitFlag) {
    return Sel() != nullptr && Sel()->SelectAt(POINT{x, y}, extend, enter, hitFlag) ? 1 : 0;
}

int CLayerSelectionSite::SelectInRect(const RECT &world, int32_t extend) {
    return Sel() != nullptr && Sel()->SelectInRect(world, extend) ? 1 : 0;
}

void CLayerSelectionSite::SelectNext() {}
void CLayerSelectionSite::SelectPrevious() {}

int CLayerSelectionSite::SingleGeometryIsKindOf(const CRuntimeClass *cls) {
    // An empty selection answers 0 without asking for a geometry. The count is tested only against
    // 0, so several members go to IsGeometryKindOf too.
    return Sel() != nullptr && Sel()->GetCount() > 0 && Sel()->IsGeometryKindOf(cls) ? 1 : 0;
}

WGeoShape *CLayerSelectionSite::GetSingleGeometry() {
    // The caller gets a clone, so editing it leaves the object alone until ReplaceSingleGeometry
    // puts it back.
    return Sel() != nullptr && Sel()->GetCount() > 0 ? Sel()->CloneGeometry() : nullptr;
}

void CLayerSelectionSite::ReplaceSingleGeometry(const WGeoShape *geometry) {
    CAnnotationLayer *layer = Layer();
    if (layer == nullptr || Sel()->GetCount() == 0) return;
    if (geometry != nullptr) {
        // The step must be open before the geometry changes, so that the change is recorded in it.
        // The empty selection has already returned, so it leaves no step behind.
        layer->BeginGraphicTransaction(IDS_GTOOL_UNDO_EDIT);
        Sel()->SetGeometry(geometry);
        return;
    }
    // The layer's clear: step 62518, the members leave their group.
    layer->OnEditClear();
}

void CLayerSelectionSite::SetEditState(int32_t editing, WGeoShape *substitute) {
    // Opens no undo step, unlike ReplaceSingleGeometry: this sets only the state shown during an
    // edit.
    if (Sel() != nullptr) Sel()->SetEditGeometry(editing, substitute);
}

void CLayerSelectionSite::OffsetBy(int32_t dx, int32_t dy) {
    if (Layer() == nullptr) return;
    // Each call opens its own step, before the move so that undo covers it. Ten small calls would
    // therefore make ten steps, where one call with the total offset makes one.
    Layer()->BeginGraphicTransaction(IDS_GTOOL_UNDO_MOVE);
    Sel()->OffsetBy(dx, dy);
}

void CLayerSelectionSite::Transform(const WTransform2D &t) {
    if (Layer() == nullptr) return;
    Layer()->BeginGraphicTransaction(IDS_GTOOL_UNDO_TRANSFORM);
    Sel()->Transform(t);
}

int CLayerSelectionSite::CanToggleHandles() { return 1; }

POINT CLayerSelectionSite::GetReferencePoint(POINT *point) {
    const POINT p = Sel() != nullptr ? Sel()->GetReferencePoint() : POINT{0, 0};
    if (point != nullptr) *point = p;
    return p;
}

void CLayerSelectionSite::SetReferencePoint(int32_t x, int32_t y) {
    if (Layer() == nullptr) return;
    // Moving the reference point is undoable like a move or a transform, so the step comes first
    // here too.
    Layer()->BeginGraphicTransaction(IDS_GTOOL_UNDO_CENTRE);
    Sel()->SetReferencePoint(x, y);
}

int CLayerSelectionSite::GetAnchorPoints(WPointArray &points) {
    return Sel() != nullptr && Sel()->AppendAnchorPoint(points) ? 1 : 0;
}
