/* A view for tool tests: a 200 by 200 pixel 32-bit bitmap standing for the client area
 * (filled with a pattern so that inverting feedback that is not removed shows), 100
 * world units per pixel with y up (world y = (200 - device y) * 100), and a document of
 * one four-cornered object with a selection and an undo history of labelled steps. */
#ifndef NORVA_OBJECTS_UI_TOOLS_TESTS_TOOL_HOST_H
#define NORVA_OBJECTS_UI_TOOLS_TESTS_TOOL_HOST_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "testsupport/testfiles.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolbase.h"

namespace tool_host {

const int kSize = 200;
const int kUnits = 100;

// Pixels that differ between two readings of the view.
inline int Changed(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// One path in the form node_paths.py reads: the count, then x, y and node byte.
inline void WritePath(FILE *f, const WGeoPath *p) {
    // Starts with a space and ends without a newline, so the caller can put text before it and
    // more fields after it on one line. The path must not be null.
    std::fprintf(f, " %d", p->GetCount());
    for (int i = 0; i < p->GetCount(); ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(p->GetPoints()[i].x), static_cast<long>(p->GetPoints()[i].y),
                     p->GetNodes()[i]);
}

// Rounds to the nearest pixel with halves away from zero. Integer division truncates toward zero,
// so a negative value is negated, rounded and negated back: 150 gives 2, 149 gives 1 and -150
// gives -2.
inline int32_t ToDevice(int32_t world) {
    return static_cast<int32_t>(world >= 0 ? (world + kUnits / 2) / kUnits : -((-world + kUnits / 2) / kUnits));
}

// Hands out the host's memory context; deleting the wrapper leaves the context alone.
class BorrowedDC : public CDC {
public:
    explicit BorrowedDC(HDC hdc) { m_hDC = m_hAttribDC = hdc; }
    // Runs before the CDC destructor, which then finds null handles and has no context to delete;
    // View still needs its dc for later calls.
    ~BorrowedDC() override { m_hDC = m_hAttribDC = nullptr; }
};

// One whole state of the object in world units. The selected flag is part of it, so undoing a step
// also brings back the selection of that moment.
struct Shape {
    POINT corners[4];
    POINT reference;
    bool selected;
};

class Selection : public WGraphicSelectionSite {
public:
    Shape shape{{{5000, 10000}, {10000, 10000}, {10000, 5000}, {5000, 5000}}, {7500, 7500}, true};
    std::vector<std::pair<int, Shape>> history;
    std::vector<WGeoShape *> created;

    RECT Bounds() const {
        RECT r = {shape.corners[0].x, shape.corners[0].y, shape.corners[0].x, shape.corners[0].y};
        for (const POINT &p : shape.corners) {
            r.left = std::min(r.left, p.x);
            r.right = std::max(r.right, p.x);
            r.bottom = std::min(r.bottom, p.y);
            r.top = std::max(r.top, p.y);
        }
        return r;  // y up: top is the larger
    }
    // Must run before the change, because it stores the shape as it is now and Undo copies that
    // back.
    void Step(int label) { history.emplace_back(label, shape); }
    bool Undo() {
        if (history.empty()) return false;
        shape = history.back().second;
        history.pop_back();
        return true;
    }

    int GetCount() override { return shape.selected ? 1 : 0; }
    RECT GetBounds(RECT *rect) override {
        const RECT r = Bounds();
        if (rect != nullptr) *rect = r;
        return r;
    }
    // Tests the bounding rectangle grown by dx and dy, edges included, not the outline: with dx
    // 300 the starting square is hit from x 4700 to 10300.
    bool Inside(int32_t x, int32_t y, int32_t dx, int32_t dy) const {
        const RECT b = Bounds();
        return x >= b.left - dx && x <= b.right + dx && y >= b.bottom - dy && y <= b.top + dy;
    }
    int IsSelectedNear(int32_t x, int32_t y, int32_t dx, int32_t dy) override {
        return shape.selected && Inside(x, y, dx, dy);
    }
    // A hit selects, or toggles when extend is set; a miss deselects unless extend is set. The
    // result is nonzero just when the object was hit and ends up selected, so an extending click
    // that deselects it returns 0.
    int SelectNear(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extend, int32_t) override {
        const bool hit = Inside(x, y, dx, dy);
        if (hit) shape.selected = extend ? !shape.selected : true;
        else if (!extend) shape.selected = false;
        return hit && shape.selected;
    }
    int SelectInRect(const RECT &world, int32_t) override {
        const RECT b = Bounds();
        // The rectangle may have been dragged in any direction, so its edges are sorted first,
        // with top as the larger y. The object must lie wholly inside, touching edges allowed, and
        // anything less deselects it.
        const RECT w = {std::min(world.left, world.right), std::max(world.top, world.bottom),
                        std::max(world.left, world.right), std::min(world.top, world.bottom)};
        shape.selected = b.left >= w.left && b.right <= w.right && b.bottom >= w.bottom && b.top <= w.top;
        return shape.selected;
    }
    void OffsetBy(int32_t dx, int32_t dy) override {
        Step(62528);
        for (POINT &p : shape.corners) p = POINT{p.x + dx, p.y + dy};
        shape.reference = POINT{shape.reference.x + dx, shape.reference.y + dy};
    }
    void Transform(const WTransform2D &t) override {
        Step(62529);
        t.TransformPoints(shape.corners, 4);
        t.TransformPoints(&shape.reference, 1);
    }
    int CanToggleHandles() override { return 1; }
    POINT GetReferencePoint(POINT *point) override {
        if (point != nullptr) *point = shape.reference;
        return shape.reference;
    }
    void SetReferencePoint(int32_t x, int32_t y) override {
        Step(62530);
        shape.reference = POINT{x, y};
    }
    int GetAnchorPoints(WPointArray &points) override {
        points.Add(shape.corners[0]);
        return 1;
    }
};

/* A document whose single object is a curve: the selection hands out copies of its
 * geometry and records every replacement as a step with its label. */
class CurveSelection : public Selection {
public:
    WGeoShape *curve = nullptr;
    std::vector<std::pair<int, WGeoShape *>> steps;  // label and the geometry before
    ~CurveSelection() override {
        delete curve;
        for (auto &step : steps) delete step.second;
    }
    WGeoShape *GetSingleGeometry() override { return shape.selected && curve != nullptr ? curve->Clone() : nullptr; }
    // The old geometry moves into the step instead of being deleted, and the argument is cloned,
    // so the caller keeps its own. Each geometry thus has one owner, curve or steps, and the
    // destructor frees it once.
    void ReplaceSingleGeometry(const WGeoShape *geometry) override {
        steps.emplace_back(62527, curve);
        curve = geometry->Clone();
    }
    void SelectNone() override { shape.selected = false; }
    bool UndoCurve() {
        if (steps.empty()) return false;
        // The current geometry is freed before the earlier one takes its place, so path pointers
        // taken from it must not be used afterwards. The inherited history is not touched.
        delete curve;
        curve = steps.back().second;
        steps.pop_back();
        return true;
    }
};

class Attributes : public WGraphicAttributeSite {
public:
    std::vector<WGeoShape *> shapes;
    std::vector<RECT> done, cancelled;
    ~Attributes() override {
        for (WGeoShape *g : shapes) delete g;
    }
    // Takes over the pointer without cloning; the destructor deletes it, so nobody else may.
    void CreateShapeObject(WGeoShape *geometry) override { shapes.push_back(geometry); }
    void OnRectDone(const RECT &world) override { done.push_back(world); }
    void OnRectCancelled(const RECT &world) override { cancelled.push_back(world); }
};

class View : public WGraphicViewSite {
public:
    testfiles::ResourceLibrary resources;  // cursors, marks and prompts of the tools
    Selection selection;
    Attributes attributes;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    std::vector<std::string> prompts;
    bool drawContexts = false;  // whether GetDrawContext gives the view's world mapping

    View() : View(nullptr) {}
    /* A view whose selection site is another one (none: its own). */
    explicit View(WGraphicSelectionSite *other) : WGraphicViewSite(&attributes, other != nullptr ? other : &selection) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kSize;
        // A negative height makes the rows run from the top, so bits[y * kSize + x] is device
        // pixel (x, y).
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *p = nullptr;
        bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        dc = ::CreateCompatibleDC(nullptr);
        old = ::SelectObject(dc, bitmap);
        // The product wraps modulo 2^32 and the mask keeps the two high bits of each colour byte,
        // so the colour varies with the index: 0 gives 0x00FFFFFF and 1 gives 0x00FFBF7F.
        for (int i = 0; i < kSize * kSize; ++i) bits[i] = 0x00FFFFFFu ^ static_cast<uint32_t>((i * 2654435761u) & 0x00C0C0C0u);
    }
    // Selects the old bitmap back first, since GDI does not delete a bitmap that is still selected
    // into a context.
    ~View() override {
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::DeleteObject(bitmap);
    }
    // GDI may batch drawing calls, so they are flushed before the bitmap memory is read directly.
    // The result is a copy and can be compared with a later reading.
    std::vector<uint32_t> Pixels() {
        ::GdiFlush();
        return std::vector<uint32_t>(bits, bits + kSize * kSize);
    }

    void GetClientRect(RECT *rect) override { *rect = RECT{0, 0, kSize, kSize}; }
    CDC *CreateClientDC() override { return new BorrowedDC(dc); }
    void DeviceToWorldRect(RECT *r) override {
        *r = RECT{r->left * kUnits, (kSize - r->top) * kUnits, r->right * kUnits, (kSize - r->bottom) * kUnits};
    }
    void DeviceToWorldPoint(POINT *p) override { *p = POINT{p->x * kUnits, (kSize - p->y) * kUnits}; }
    void WorldToDevicePoint(POINT *p) override { *p = POINT{ToDevice(p->x), kSize - ToDevice(p->y)}; }
    void WorldToDeviceRect(RECT *r) override {
        *r = RECT{ToDevice(r->left), kSize - ToDevice(r->top), ToDevice(r->right), kSize - ToDevice(r->bottom)};
    }
    CGIContext *GetDrawContext() override {
        if (!drawContexts) return nullptr;
        // One pixel per 100 world units with y reversed and the origin at device (0,200), which
        // agrees with WorldToDevicePoint: world (2000,18000) lands on (20,20).
        CGIContext *ctx = CGIAttachDC(dc);
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, kUnits, kUnits);
        CGISetViewportOrg(ctx, 0, kSize);
        CGISetViewportExt(ctx, 1, -1);
        return ctx;
    }
    int ReleaseDrawContext(CGIContext *ctx) override {
        // Accepts null because GetDrawContext returns null while drawContexts is off; otherwise it
        // ends the attachment and leaves dc itself to the destructor.
        if (ctx != nullptr) CGIDetachDC(ctx);
        return 1;
    }
    void ShowPrompt(LPCSTR text) override { prompts.emplace_back(text != nullptr ? text : ""); }
};

}  // namespace tool_host

#endif
