/* The three sites of the annotation tools over a real document: a root frame, its
 * selection and a history of one step (graphics_fixture::HostDocument), with every
 * undoable change opened as a labelled step the way the map document does it. The
 * view site is a 200 by 200 pixel window at 100 world units per pixel, y up. */
#ifndef NORVA_OBJECTS_UI_TOOLS_TESTS_DOC_SITES_H
#define NORVA_OBJECTS_UI_TOOLS_TESTS_DOC_SITES_H

#include <vector>

#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "objects/tests/graphics_fixture.h"
#include "objects/ui/tools/tests/tool_host.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolbase.h"

namespace doc_sites {

using graphics_fixture::HostDocument;

class DocAttributes : public WGraphicAttributeSite {
public:
    explicit DocAttributes(HostDocument *doc, std::vector<int> *labels) : m_doc(doc), m_labels(labels) {}
    // A null geometry leaves no label and no step. Otherwise the step is opened before the shape
    // is added, so that the addition falls inside it, and the new shape ends up selected.
    void CreateShapeObject(WGeoShape *geometry) override {
        if (geometry == nullptr) return;
        m_labels->push_back(62517);
        m_doc->Begin(62517);
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(geometry, 1, nullptr, nullptr);
        m_doc->Add(shape);
        m_doc->selection->SelectObject(shape, m_doc->root, 0);
    }
    WGraphicObject *HitTestNear(int32_t x, int32_t y, int32_t dx, int32_t dy) override {
        return m_doc->root->FindChildNear(POINT{x, y}, dx, dy);
    }
    // The tolerance is 5 world units, a twentieth of a pixel at this view's scale, so it is close
    // to an exact hit.
    WGraphicObject *HitTest(int32_t x, int32_t y) override { return HitTestNear(x, y, 5, 5); }

private:
    HostDocument *m_doc;
    std::vector<int> *m_labels;
};

// Queries and changes of what is selected go straight to the document's selection. Calls that
// alter the objects themselves first open a labelled step, and the shared label list records those
// steps in order for a test to check.
class DocSelection : public WGraphicSelectionSite {
public:
    explicit DocSelection(HostDocument *doc, std::vector<int> *labels) : m_doc(doc), m_labels(labels) {}
    WGraphicSelection *Sel() const { return m_doc->selection; }
    int GetCount() override { return Sel()->GetCount(); }
    // The bounds come back as the result, and also through the pointer when it is not null.
    RECT GetBounds(RECT *rect) override {
        const RECT r = Sel()->GetBounds();
        if (rect != nullptr) *rect = r;
        return r;
    }
    int IsSelectedNear(int32_t x, int32_t y, int32_t dx, int32_t dy) override {
        return Sel()->HitTestNear(POINT{x, y}, dx, dy) ? 1 : 0;
    }
    int IsSelectedAt(int32_t x, int32_t y, int32_t hitFlag) override {
        return Sel()->HitTest(POINT{x, y}, hitFlag) ? 1 : 0;
    }
    void SelectNone() override { Sel()->SelectObject(nullptr, nullptr, 0); }
    int SelectNear(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extend, int32_t enter) override {
        return Sel()->SelectNear(POINT{x, y}, dx, dy, extend, enter) ? 1 : 0;
    }
    int SelectAt(int32_t x, int32_t y, int32_t extend, int32_t enter, int32_t hitFlag) override {
        return Sel()->SelectAt(POINT{x, y}, extend, enter, hitFlag) ? 1 : 0;
    }
    int SelectInRect(const RECT &world, int32_t extend) override { return Sel()->SelectInRect(world, extend) ? 1 : 0; }
    int SingleGeometryIsKindOf(const CRuntimeClass *cls) override {
        return GetCount() == 1 && Sel()->IsGeometryKindOf(cls) ? 1 : 0;
    }
    // Hands out a clone, so changes made to it reach the document only through
    // ReplaceSingleGeometry. With nothing or several objects selected the result is null.
    WGeoShape *GetSingleGeometry() override { return GetCount() == 1 ? Sel()->CloneGeometry() : nullptr; }
    // A geometry replaces that of the selection; null instead deletes the selected objects, under
    // a label of its own.
    void ReplaceSingleGeometry(const WGeoShape *geometry) override {
        if (geometry != nullptr) {
            Open(62527);
            Sel()->SetGeometry(geometry);
            return;
        }
        Open(62518);
        std::vector<WGraphicObject *> members;
        // The members are copied out first because the next call empties the selection, which must
        // not go on pointing at objects about to be removed.
        Sel()->CopyMembersTo(members);
        SelectNone();
        for (WGraphicObject *m : members) {
            // A member the root does not contain is skipped, so it is neither removed nor released
            // here.
            if (!m_doc->root->Contains(m)) continue;
            m_doc->root->RemoveChild(m);
            // Released only after the removal, which still needs the pointer.
            m->Release();
        }
    }
    // Opens no step: switching the edit state is not recorded as an undoable change.
    void SetEditState(int32_t editing, WGeoShape *substitute) override { Sel()->SetEditGeometry(editing, substitute); }
    void OffsetBy(int32_t dx, int32_t dy) override {
        Open(62528);
        Sel()->OffsetBy(dx, dy);
    }
    void Transform(const WTransform2D &t) override {
        Open(62529);
        Sel()->Transform(t);
    }
    int CanToggleHandles() override { return 1; }
    POINT GetReferencePoint(POINT *point) override {
        const POINT p = Sel()->GetReferencePoint();
        if (point != nullptr) *point = p;
        return p;
    }
    void SetReferencePoint(int32_t x, int32_t y) override {
        Open(62530);
        Sel()->SetReferencePoint(x, y);
    }
    int GetAnchorPoints(WPointArray &points) override { return Sel()->AppendAnchorPoint(points) ? 1 : 0; }

private:
    // Must run before the change it labels, so that the change falls inside the new step.
    void Open(int label) {
        m_labels->push_back(label);
        m_doc->Begin(label);
    }
    HostDocument *m_doc;
    std::vector<int> *m_labels;
};

// A client-area context of the window, given back when deleted.
class WindowDC : public CDC {
public:
    explicit WindowDC(HWND hwnd) : m_wnd(hwnd) { m_hDC = m_hAttribDC = ::GetDC(hwnd); }
    ~WindowDC() override {
        ::ReleaseDC(m_wnd, m_hDC);
        // Both handles are cleared because the base destructor runs next and must not find a
        // context that has already been released.
        m_hDC = m_hAttribDC = nullptr;
    }

private:
    HWND m_wnd;
};

class WindowView : public WGraphicViewSite {
public:
    WindowView(HWND hwnd, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection)
        : WGraphicViewSite(attributes, selection), m_wnd(hwnd) {}
    void GetClientRect(RECT *rect) override { ::GetClientRect(m_wnd, rect); }
    // True only when this very window has the capture, not when another window of the thread holds
    // it.
    int HasCapture() override { return ::GetCapture() == m_wnd; }
    int SetCapture() override {
        ::SetCapture(m_wnd);
        return 1;
    }
    // The caller owns the new context and must delete it, which also gives it back to the window.
    CDC *CreateClientDC() override { return new WindowDC(m_wnd); }
    // Every context obtained here must go back through ReleaseDrawContext, which detaches the
    // device context and releases it to the window.
    CGIContext *GetDrawContext() override {
        CGIContext *ctx = CGIAttachDC(::GetDC(m_wnd));
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, tool_host::kUnits, tool_host::kUnits);
        CGISetViewportOrg(ctx, 0, tool_host::kSize);
        // With the origin on the bottom edge and y turned upwards, world (1000, 5000) falls on
        // pixel (10, 150), in step with the point conversions below.
        CGISetViewportExt(ctx, 1, -1);
        return ctx;
    }
    int ReleaseDrawContext(CGIContext *ctx) override {
        if (ctx != nullptr) ::ReleaseDC(m_wnd, CGIDetachDC(ctx));
        return 1;
    }
    void ClientToScreenPoint(POINT *p) override { ::ClientToScreen(m_wnd, p); }
    // The corners are not put in order: the full client area (0, 0, 200, 200) becomes left 0, top
    // 20000, right 20000, bottom 0, so the top is the larger value, as fits y up.
    void DeviceToWorldRect(RECT *r) override {
        POINT a = {r->left, r->top}, b = {r->right, r->bottom};
        DeviceToWorldPoint(&a);
        DeviceToWorldPoint(&b);
        *r = RECT{a.x, a.y, b.x, b.y};
    }
    // Pixel (10, 150) gives world (1000, 5000): 10 times 100, and 200 less 150 times 100.
    void DeviceToWorldPoint(POINT *p) override {
        *p = POINT{p->x * tool_host::kUnits, (tool_host::kSize - p->y) * tool_host::kUnits};
    }
    void WorldToDevicePoint(POINT *p) override {
        *p = POINT{tool_host::ToDevice(p->x), tool_host::kSize - tool_host::ToDevice(p->y)};
    }
    // Unlike the conversion to world units, this one sorts the edges. The flip of y would
    // otherwise leave top below bottom for some input, and Windows treats such a rectangle as
    // empty.
    void WorldToDeviceRect(RECT *r) override {
        POINT a = {r->left, r->top}, b = {r->right, r->bottom};
        WorldToDevicePoint(&a);
        WorldToDevicePoint(&b);
        *r = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

private:
    HWND m_wnd;
};

}  // namespace doc_sites

#endif
