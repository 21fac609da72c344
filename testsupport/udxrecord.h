// A driver that records the geometry of what it is asked to draw, with configurable
// answers: shared by the tests of the clip filter, the outline and the text routines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"

namespace udxrec {

// One record shape serves all operations, so some fields change meaning with op: SetTextStyle
// keeps the size in kind and the face in fillType, and DrawChars keeps its character codes in
// nodes.
struct Call {
    std::string op;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    ClrColor color{};
    int kind = 0;
    // -1 says there was no fill, which keeps it apart from a fill of type 0; outlineFlags works
    // the same way.
    int fillType = -1;
    int outlineFlags = -1;
    WorldRect rect{};
    AffineMatrix matrix{};
};

// Each recorded override appends a Call through Add and then fills in further fields through the
// reference it gets back. Tests set the public members to steer the answers and read calls
// afterwards, mostly through Of and Ops.
class Recorder : public UdxOutputDriver {
public:
    // Looked at in its own pixels, as the screen: a hairline dashes in them.
    Recorder() : UdxOutputDriver(nullptr) { answers[UDX_CAP_PIXEL_DASHES] = 1; }

    std::vector<Call> calls;
    std::map<int, int> answers;  // capability -> answer; others 0
    int acceptClip = 0;          // SetClippingRegion: 0 takes it, else that result
    // Goes up for each region SetClippingRegion accepts and down by one for each ClearClipping, so
    // it shows whether the two balance.
    int held = 0;                // regions the device holds
    double unitsPerPixel = 2540; // ToDeviceUnits divides by this
    int nativeLimit = 1;
    // Nearly the whole plane, yet inside the signed 32-bit range that ends at 2147483647. A test
    // narrows it to have rectangles judged invisible.
    WorldRect visible = {-2000000000, 2000000000, 2000000000, -2000000000};
    // Set through SetHostCallbacks; PolyCurve calls its draw member for vector fills.
    UdxHostCallbacks host{};

    // Returns copies in call order, which stay valid when more calls are recorded.
    std::vector<Call> Of(const std::string &op) const {
        std::vector<Call> out;
        for (const Call &c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    std::vector<std::string> Ops() const {
        std::vector<std::string> out;
        for (const Call &c : calls) out.push_back(c.op);
        return out;
    }
    // The reference returned points into calls, and the next Add may move the vector's storage, so
    // finish with it before anything else can record.
    Call &Add(const std::string &op, const POINT *points = nullptr, int count = 0, const uint8_t *nodes = nullptr,
              const ClrColor *color = nullptr) {
        Call c;
        c.op = op;
        // Points and nodes are copied, since the caller's arrays need not outlive the call; a null
        // array or a zero count leaves them empty.
        if (points && count > 0) c.points.assign(points, points + count);
        if (nodes && count > 0) c.nodes.assign(nodes, nodes + count);
        if (color) c.color = *color;
        calls.push_back(c);
        return calls.back();
    }

    int QueryCapability(int code, const void *) override {
        auto it = answers.find(code);
        // An unlisted capability answers 0, so optional features are off unless a test turns them
        // on; the constructor turns on pixel dashes.
        return it == answers.end() ? 0 : it->second;
    }
    int IsRectVisible(const WorldRect *r) override {
        Add("IsRectVisible").rect = *r;
        // The intersection gets a copy as its writable argument, so visible keeps its value for
        // the next question.
        WorldRect v = visible;
        return WorldRectIntersect(&v, r);
    }
    int ToDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i)
            d[i] = {static_cast<LONG>(s[i].x / unitsPerPixel), static_cast<LONG>(s[i].y / unitsPerPixel)};
        return 1;
    }
    int FromDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i)
            d[i] = {static_cast<LONG>(s[i].x * unitsPerPixel), static_cast<LONG>(s[i].y * unitsPerPixel)};
        return 1;
    }
    int GetNativePenLimit() override { return nativeLimit; }
    int SetClippingRegion(const GduShape *shape) override {
        Call &c = Add("SetClippingRegion");
        c.kind = shape->kind;
        if (shape->kind == GDU_SHAPE_PATH) {
            c.points.assign(shape->points, shape->points + shape->count);
            c.nodes.assign(shape->nodes, shape->nodes + shape->count);
        } else if (shape->kind == GDU_SHAPE_RECT) {
            // The shape's coordinates are swapped in pairs to fit WorldRect's order: a, b, c, d of
            // 1, 2, 3, 4 give 2, 1, 4, 3. Other shape kinds leave just their kind in the record.
            c.rect = {shape->b, shape->a, shape->d, shape->c};
        }
        if (!acceptClip) ++held;
        return acceptClip;
    }
    int ClearClipping() override {
        Add("ClearClipping");
        // Clearing with nothing held is recorded too, but the count stays at 0.
        if (held) --held;
        return 0;
    }
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *b,
                  WorldRect *) override {
        Call &c = Add("PolyCurve", points, count, nodes);
        // All fields of c are set before the host draws below, because that drawing can record
        // more calls and leave the reference stale.
        c.fillType = style && style->fill ? style->fill->type : -1;
        c.outlineFlags = style && style->outline ? style->outline->flags : -1;
        if (b) c.rect = *b;
        // A vector fill is rendered through the host draw procedure, as a GDI driver does.
        if (style && style->fill && style->fill->type == 10 && host.draw) {
            // The temporary front lets the host draw the tile into this same recorder, so the
            // tile's calls follow the PolyCurve entry. RemoveNext unhooks the recorder before the
            // front goes out of scope.
            UdxFront tile(this);
            host.draw(&tile, style->fill->tiled.tileData, host.userData);
            tile.RemoveNext();
        }
        return 0;
    }
    int DrawImage(const UdxStyle *, UdxImage *, int kind, const WorldRect *, const AffineMatrix *placement,
                  const WorldRect *bounds, int32_t, int32_t) override {
        Call &c = Add("DrawImage");
        c.kind = kind;
        if (bounds) c.rect = *bounds;
        if (placement) c.matrix = *placement;
        return 0;
    }
    int DrawBitmap(const UdxStyle *, UdxImage *, int kind, int clipCount, const POINT *clipPoints,
                   const uint8_t *clipNodes, const WorldRect *, const WorldRect *, const AffineMatrix *,
                   int32_t) override {
        Add("DrawBitmap", clipPoints, clipCount, clipNodes).kind = kind;
        return 0;
    }
    int FillPolygon(const POINT *p, int n, const ClrColor *c) override {
        Add("FillPolygon", p, n, nullptr, c);
        return 0;
    }
    int DrawPolyline(const POINT *p, int n, const ClrColor *c) override {
        Add("DrawPolyline", p, n, nullptr, c);
        return 0;
    }
    int FillPath(const POINT *p, const uint8_t *nodes, int n, const ClrColor *c) override {
        Add("FillPath", p, n, nodes, c);
        return 0;
    }
    int StrokePath(const POINT *p, const uint8_t *nodes, int n, const ClrColor *c) override {
        Add("StrokePath", p, n, nodes, c);
        return 0;
    }
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override {
        Call &c = Add("DrawChars", points, count);
        // Codes are cut to their low byte: 0x0141 is kept as 0x41.
        for (int i = 0; i < count; ++i) c.nodes.push_back(static_cast<uint8_t>(codes[i]));
        return 0;
    }
    int SetTextStyle(const UdxStyle *, int32_t face, int32_t, int32_t size, int32_t) override {
        Call &c = Add("SetTextStyle");
        c.kind = size;
        c.fillType = face;
        return 0;
    }
    int SetFillRule(int rule) override {
        Add("SetFillRule").kind = rule;
        // The fill rule calls report success as 1, while the drawing calls here report it as 0.
        return 1;
    }
    int RestoreFillRule() override {
        Add("RestoreFillRule");
        return 1;
    }
    int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) override {
        // The old callbacks are handed out before the new ones replace them. Null callbacks change
        // nothing, so that form just asks for the current set.
        if (previous) *previous = host;
        if (callbacks) host = *callbacks;
        return 1;
    }
    int SetTextAttributes(const UdxStyle *) override { return 0; }
    int ClearHalftoneScreen() override { return 0; }
};

}  // namespace udxrec
