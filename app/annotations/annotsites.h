/* The map's three sites of the graphic object model: how the annotation tools reach
 * the map view (window, capture, contexts, the annotation mapping), the document's
 * default attributes and new objects, and the document's selection. */
#ifndef NORVA_APP_ANNOTATIONS_ANNOTSITES_H
#define NORVA_APP_ANNOTATIONS_ANNOTSITES_H

#include <windows.h>

#include <cstdint>

#include "objects/ui/tools/objtools.h"

class CAnnotationLayer;
class COrsyleView;
class WFillHandle;
class WOutlineHandle;

/* The annotation layer behind a site's undoable part (set at the view's initial update). */
CAnnotationLayer *AnnotLayerOf(WUndoableObject *part);

class CLayerViewSite : public WGraphicViewSite {
public:
    CLayerViewSite(COrsyleView *view, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection);
    ~CLayerViewSite() override;

    CWnd *GetView() override;
    CWnd *GetParentFrame() override;
    void GetClientRect(RECT *rect) override;
    int CanDragOut() override;
    int HasCapture() override;
    /* 1 when a window had the capture before. */
    int SetCapture() override;
    CDC *CreateClientDC() override;
    CDC *CreatePreparedDC() override;
    /* A context of the view's window in the annotation mapping. */
    CGIContext *GetDrawContext() override;
    int ReleaseDrawContext(CGIContext *ctx) override;
    void ClientToScreenRect(RECT *rect) override;
    void ClientToScreenPoint(POINT *point) override;
    void DeviceToWorldRect(RECT *rect) override;
    void DeviceToWorldPoint(POINT *point) override;
    void WorldToDevicePoint(POINT *point) override;
    void WorldToDeviceRect(RECT *rect) override;
    void DeviceToGraphicsRect(RECT &rect) override;

    /* Index of the screen face "Arial" (any case), or -1. */
    int32_t GetDefaultFace() const { return m_defaultFace; }
    COrsyleView *GetMapView() const { return m_view; }

private:
    int32_t m_defaultFace;
    COrsyleView *m_view;
};

class CLayerAttributeSite : public WGraphicAttributeSite {
public:
    /* Blue shapes with a red outline of width 5; black texts without outline. */
    CLayerAttributeSite();
    ~CLayerAttributeSite() override;
    CLayerAttributeSite(const CLayerAttributeSite &) = delete;
    CLayerAttributeSite &operator=(const CLayerAttributeSite &) = delete;

    void CreateTextObject(WGeoShape *geometry) override;
    void CreateShapeObject(WGeoShape *geometry) override;
    WGraphicObject *HitTestNear(int32_t x, int32_t y, int32_t dx, int32_t dy) override;
    WGraphicObject *HitTest(int32_t x, int32_t y) override;

    /* Copies of the handles go to the object; the document adds it (step 62517) and
     * it becomes the selection. */
    void AddObject(WGraphicObject *object, const WFillHandle *fill, const WOutlineHandle *outline);

    const WFillHandle *GetShapeFill() const { return m_shapeFill; }
    const WOutlineHandle *GetShapeOutline() const { return m_shapeOutline; }
    const WFillHandle *GetTextFill() const { return m_textFill; }
    const WOutlineHandle *GetTextOutline() const { return m_textOutline; }

private:
    WFillHandle *m_shapeFill;
    WOutlineHandle *m_shapeOutline;
    WOutlineHandle *m_textOutline;
    WFillHandle *m_textFill;
};

class CLayerSelectionSite : public WGraphicSelectionSite {
public:
    int GetCount() override;
    RECT GetBounds(RECT *rect) override;
    int IsSelectedNear(int32_t x, int32_t y, int32_t dx, int32_t dy) override;
    int IsSelectedAt(int32_t x, int32_t y, int32_t hitFlag) override;
    void SelectNone() override;
    int SelectNear(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extend, int32_t enterGroups) override;
    int SelectAt(int32_t x, int32_t y, int32_t extend, int32_t enterGroups, int32_t hitFlag) override;
    int SelectInRect(const RECT &world, int32_t extend) override;
    void SelectNext() override;
    void SelectPrevious() override;
    int SingleGeometryIsKindOf(const CRuntimeClass *cls) override;
    WGeoShape *GetSingleGeometry() override;
    /* A geometry: step 62527 and the first member takes it; none: step 62518 and the
     * members leave their group. */
    void ReplaceSingleGeometry(const WGeoShape *geometry) override;
    void SetEditState(int32_t editing, WGeoShape *substitute) override;
    void OffsetBy(int32_t dx, int32_t dy) override;
    void Transform(const WTransform2D &t) override;
    int CanToggleHandles() override;
    POINT GetReferencePoint(POINT *point) override;
    void SetReferencePoint(int32_t x, int32_t y) override;
    int GetAnchorPoints(WPointArray &points) override;

private:
    CAnnotationLayer *Layer();
    WGraphicSelection *Sel();
};

#endif
