// Fountain previews drawn with plain GDI shapes. Angles are millionths of a degree,
// counter-clockwise on the screen with 0 pointing right; the screen's y grows
// downwards, so a point at angle t from the centre lies at (cos t, -sin t).
#include "fills/ui/fountainpreview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "fills/fills.h"
#include "fills/ui/fillsuipriv.h"

namespace {

struct Frame {
    double cx, cy;
    double cosA, sinA;
    // The point x along the direction and y across it (to the direction's right on
    // the screen, i.e. clockwise from it), rounded half away from zero.
    POINT At(double x, double y) const {
        const double px = cx + x * cosA + y * sinA;
        const double py = cy - x * sinA + y * cosA;
        return POINT{static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))};
    }
};

Frame MakeFrame(double cx, double cy, double degrees) {
    const double a = degrees * FILL_PI / 180.0;
    return Frame{cx, cy, std::cos(a), std::sin(a)};
}

double Degrees(int32_t angle) { return angle / 1000000.0; }

// One band: a brush made for the colour, used once and deleted at once.
class Painter {
public:
    Painter(HDC dc, PalContext *context, const ClrColor *colours) : dc_(dc), context_(context), colours_(colours) {}
    void Polygon(int colour, const POINT *points, int count) const {
        Paint(colour, [&] { ::Polygon(dc_, points, count); });
    }
    void Circle(int colour, int cx, int cy, int r) const {
        Paint(colour, [&] { ::Ellipse(dc_, cx - r, cy - r, cx + r, cy + r); });
    }
    void Rect(int colour, const RECT &r) const {
        Paint(colour, [&] { ::Rectangle(dc_, r.left, r.top, r.right, r.bottom); });
    }

private:
    template <typename Draw>
    void Paint(int colour, Draw draw) const {
        HBRUSH brush = ClrCreateBrush(context_, dc_, &colours_[colour], 0);
        if (brush == nullptr) return;
        HGDIOBJ old = SelectObject(dc_, brush);
        draw();
        SelectObject(dc_, old);
        DeleteObject(brush);
    }
    HDC dc_;
    PalContext *context_;
    const ClrColor *colours_;
};

// Bands 0..n-1 of a linear fountain: the box B of the enlarged, turned rectangle, the
// blend squeezed into its middle by the edge pad, the band edges at even fractions.
void DrawLinear(const Painter &p, int n, const FountainFill &f, const RECT &r, double cx, double cy) {
    const Frame turn = MakeFrame(cx, cy, Degrees(f.angle));
    const double corners[4][2] = {{r.left - 2.0, r.top - 2.0},
                                  {r.right + 2.0, r.top - 2.0},
                                  {r.right + 2.0, r.bottom + 2.0},
                                  {r.left - 2.0, r.bottom + 2.0}};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const auto &c : corners) {
        // The rectangle turned about the centre, as screen points.
        const double dx = c[0] - cx, dy = c[1] - cy;
        const double x = cx + dx * turn.cosA + dy * turn.sinA;
        const double y = cy - dx * turn.sinA + dy * turn.cosA;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const double scale = 1.0 - f.edgePad * 0.02;
    const double blendLeft = cx + (minX - cx) * scale, blendRight = cx + (maxX - cx) * scale;
    auto edge = [&](int k) {
        if (k <= 0) return minX;
        if (k >= n) return maxX;
        return blendLeft + (blendRight - blendLeft) * k / n;
    };
    // The band's corners in the unturned frame, then turned with B about the centre.
    for (int i = 0; i < n; ++i) {
        const double x0 = edge(i) - cx, x1 = edge(i + 1) - cx, y0 = minY - cy, y1 = maxY - cy;
        const POINT quad[4] = {turn.At(x0, y0), turn.At(x1, y0), turn.At(x1, y1), turn.At(x0, y1)};
        p.Polygon(i, quad, 4);
    }
}

// The moved centre and the distance to the farthest corner of a radial, square or
// conical fountain.
struct Centre {
    int x, y;
    double reach;
};

Centre MoveCentre(const FountainFill &f, const RECT &r, int cx, int cy) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int shiftX = static_cast<int>(static_cast<int64_t>(f.centreX) * w / 100);
    const int shiftY = static_cast<int>(static_cast<int64_t>(f.centreY) * h / 100);
    const double reach = std::hypot(w / 2.0 + std::abs(shiftX), h / 2.0 + std::abs(shiftY));
    return Centre{cx + shiftX, cy - shiftY, reach};
}

void DrawRadialOrSquare(const Painter &p, int n, const FountainFill &f, const RECT &r, int cx, int cy) {
    const Centre c = MoveCentre(f, r, cx, cy);
    p.Rect(0, RECT{r.left - 1, r.top - 1, r.right + 2, r.bottom + 2});
    const int64_t reach = static_cast<int64_t>(c.reach);
    const int64_t d = (50 - f.edgePad) * reach * 2 / 100;
    const Frame turn = MakeFrame(c.x, c.y, Degrees(f.angle));
    for (int i = 0; i < n; ++i) {
        const int size = static_cast<int>((n - i) * d / n);
        if (f.kind == FOUNTAIN_SQUARE) {
            const POINT square[5] = {turn.At(-size, -size), turn.At(size, -size), turn.At(size, size),
                                     turn.At(-size, size), turn.At(-size, -size)};
            p.Polygon(i, square, 5);
        } else {
            p.Circle(i, c.x, c.y, size);
        }
    }
}

void DrawConical(const Painter &p, int n, const FountainFill &f, const RECT &r, int cx, int cy) {
    const Centre c = MoveCentre(f, r, cx, cy);
    const double reach = c.reach + 1.0;
    const double angle = Degrees(f.angle);
    if (n == 2) {
        // Two halves split across the angle's direction, the direction's half last.
        const Frame turn = MakeFrame(c.x, c.y, angle);
        const POINT first[4] = {turn.At(-reach, -reach), turn.At(0, -reach), turn.At(0, reach),
                                turn.At(-reach, reach)};
        const POINT last[4] = {turn.At(0, -reach), turn.At(reach, -reach), turn.At(reach, reach),
                               turn.At(0, reach)};
        p.Polygon(0, first, 4);
        p.Polygon(1, last, 4);
        return;
    }
    const int wedges = 2 * (n - 1);
    const double step = 180.0 / (n - 1);
    const double halfWidth = reach * std::tan(step / 2.0 * FILL_PI / 180.0);
    for (int j = 0; j < wedges; ++j) {
        const int away = std::min(j, wedges - j);
        const Frame turn = MakeFrame(c.x, c.y, angle + j * step);
        const POINT wedge[3] = {turn.At(0, 0), turn.At(reach, -halfWidth), turn.At(reach, halfWidth)};
        p.Polygon(n - 1 - away, wedge, 3);
    }
}

// A copy of the bytes the record uses: callers' records are allocated to their stop count.
FillRecord CopyOf(const FillRecord *fill) {
    FillRecord copy;
    std::memset(&copy, 0, sizeof copy);
    std::memcpy(&copy, fill, std::min<size_t>(FillRecordUsedSize(fill), sizeof copy));
    return copy;
}

void Draw(HDC dc, PalContext *context, const RECT &r, int bands, FillRecord work) {
    work.fountain.steps = static_cast<uint16_t>(bands);
    MemHandle colours = 0;
    if (!ClrBuildFountainColors(0, &work, bands, &colours)) return;
    const auto *list = static_cast<const ClrColor *>(MemLock(colours, 0));
    if (list != nullptr) {
        const int saved = SaveDC(dc);
        PalSelect(context, dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, GetStockObject(NULL_PEN));
        const Painter painter(dc, context, list);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        switch (work.fountain.kind) {
        case FOUNTAIN_RADIAL:
        case FOUNTAIN_SQUARE: DrawRadialOrSquare(painter, bands, work.fountain, r, cx, cy); break;
        case FOUNTAIN_CONICAL: DrawConical(painter, bands, work.fountain, r, cx, cy); break;
        default: DrawLinear(painter, bands, work.fountain, r, cx, cy); break;
        }
        RestoreDC(dc, saved);
    }
    MemUnlockFree(&colours);
}

}  // namespace

void FountainPreview(HDC dc, PalContext *context, int left, int top, int right, int bottom, int defaultSteps,
                     const FillRecord *fill) {
    if (dc == nullptr || fill == nullptr) return;
    const int steps = fill->fountain.steps != 0 ? fill->fountain.steps : defaultSteps;
    Draw(dc, context, RECT{left, top, right, bottom}, std::clamp(steps, 2, int{FOUNTAIN_PREVIEW_MAX_BANDS}),
         CopyOf(fill));
}

void FountainPreviewBar(HDC dc, PalContext *context, int left, int top, int right, int bottom, int,
                        const FillRecord *fill) {
    if (dc == nullptr || fill == nullptr) return;
    FillRecord bar = CopyOf(fill);
    bar.fountain.kind = FOUNTAIN_LINEAR;
    bar.fountain.angle = 0;
    bar.fountain.centreX = 0;
    bar.fountain.centreY = 0;
    Draw(dc, context, RECT{left, top, right, bottom}, FOUNTAIN_BAR_BANDS, bar);
}
