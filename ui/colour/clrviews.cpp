// Layout and point-colour mappings of the colour-model views.
#include "ui/colour/clrviews.h"

#include <cmath>
#include <cstdlib>

namespace {

// ClrCtrlLayout splits a control rectangle into the parts of several colour-model views and stores
// them in a ClrViewGeometry. The mappings read that geometry to turn a mouse position into colour
// components, or components into a pixel, so the layout has to run first and again whenever the
// rectangle changes. Integer division drops fractions, so a colour placed on screen and picked
// back can differ by a few units.
constexpr double kPi = 3.14159265358979323846;

// Angles run anticlockwise from the right because dyUp is positive upward; callers therefore
// subtract y from the centre. Two zeros give 0.
double AngleDegrees(int dx, int dyUp) {
    double a = std::atan2(static_cast<double>(dyUp), static_cast<double>(dx)) * 180.0 / kPi;
    if (a < 0) a += 360.0;
    return a;
}

// The component of a point on an axis, along the axis's dominant coordinate.
int AlongAxis(POINT o, POINT end, int x, int y) {
    const int dx = end.x - o.x, dy = end.y - o.y;
    // If dx is 0 here, dy is 0 too, so an axis without length gives 0 instead of a division by
    // zero.
    if (std::abs(dx) >= std::abs(dy)) return dx == 0 ? 0 : ClrViewClamp(255 * (x - o.x) / dx, 0, 255);
    return ClrViewClamp(255 * (y - o.y) / dy, 0, 255);
}

// Where the line through p with the slope of axis `through` meets the line of axis `onto`;
// slopes scaled by 10000. False for parallel lines.
bool MeetAxis(POINT o, POINT onto, POINT through, POINT p, int *x, int *y) {
    const int ondx = onto.x - o.x, ondy = onto.y - o.y, thdx = through.x - o.x, thdy = through.y - o.y;
    if (ondx == 0 || thdx == 0) {
        if (ondx == 0 && thdx == 0) return false;
        if (ondx == 0) {  // vertical target axis
            *x = o.x;
            *y = p.y + static_cast<int>(static_cast<int64_t>(thdy) * (o.x - p.x) / thdx);
        } else {  // vertical direction through p
            *x = p.x;
            *y = o.y + static_cast<int>(static_cast<int64_t>(ondy) * (p.x - o.x) / ondx);
        }
        return true;
    }
    const int64_t m1 = static_cast<int64_t>(ondy) * 10000 / ondx;
    const int64_t m2 = static_cast<int64_t>(thdy) * 10000 / thdx;
    if (m1 == m2) return false;
    // Solves o.y + m1 * (x - o.x) = p.y + m2 * (x - p.x) for x, with both slopes carrying the
    // factor 10000.
    const int64_t xs = (10000 * static_cast<int64_t>(p.y - o.y) + m1 * o.x - m2 * p.x) / (m1 - m2);
    *x = static_cast<int>(xs);
    *y = o.y + static_cast<int>(m1 * (xs - o.x) / 10000);
    return true;
}

}  // namespace

void ClrCtrlLayout(ClrViewGeometry *g, const RECT *rect) {
    const int W = rect->right - rect->left + 1, H = rect->bottom - rect->top + 1;
    g->viewWidth = W;
    g->viewHeight = H;
    const int r = (H - 10) / 2 < (W - 30) / 2 ? (H - 10) / 2 : (W - 30) / 2;
    g->maxRadius = r;
    g->centreX = r + 4;
    g->centreY = H / 2;
    const int d = W > H ? H / 2 - 10 : W / 2 - 8;
    g->triangleHalf = d;
    g->triangleCentre = {r + 12, H / 2};
    g->ringRadius = d / 2;
    g->ringCentre = {r + 12 + d / 2 + 5, H / 4 + 5};
    g->slider = {2 * r + 12, 6, W - 5, H - 6};
    // Caps the slider's width at 2r/7: a 200 by 100 view has r = 45, so 93 free pixels shrink to
    // 12 and right becomes 114.
    if (W - 2 * r - 17 > 2 * r / 7) g->slider.right = 2 * r + 12 + 2 * r / 7;
    const int c = (g->slider.right + 5) / 2;
    g->ramp = {c - 40, 5, c + 40, H - 6};
    // The cube corners make each face a parallelogram. At 200 by 100 the origin is (49, 50) and
    // the axes end at (49, 12), (9, 69) and (89, 69).
    const int q = (H - 24) / 2, s = q / 2;
    g->origin = {r + 4, q + 12};
    g->axis[0] = {r + 4, 12};
    g->axis[1] = {9, q + 12 + s};
    g->axis[2] = {2 * r - 1, q + 12 + s};
    g->bottomCorner = {r + 4, q + 12 + 2 * s};
    g->upperLeft = {9, s + 12};
    g->upperRight = {2 * r - 1, s + 12};
}

int ClrViewSliderValue(const RECT *slider, int y) {
    const int span = slider->bottom - slider->top;
    if (span <= 0) return 0;
    y = ClrViewClamp(y, slider->top, slider->bottom);
    return 255 * (slider->bottom - y) / span;
}

int ClrViewSliderY(const RECT *slider, int value) {
    // The extra 1 puts value 255 one pixel above top, which ClrViewSliderValue clamps back to 255.
    return slider->bottom + value * (slider->top - slider->bottom - 1) / 255;
}

int ClrHsbHitPart(const ClrViewGeometry *g, int x, int y) {
    const int64_t dx = x - g->ringCentre.x, dy = y - g->ringCentre.y;
    const int64_t d2 = dx * dx + dy * dy;
    const int64_t R = g->ringRadius, inner = R - 8 > 0 ? R - 8 : 0;
    // Every point beyond the ring counts as the triangle part, even outside the triangle;
    // ClrHsbPickTriangle pulls such points onto it.
    if (d2 > R * R) return 1;
    if (d2 > inner * inner) return 3;
    return 0;
}

int ClrHsbHueAt(const ClrViewGeometry *g, int x, int y) {
    const int hue = static_cast<int>(AngleDegrees(x - g->ringCentre.x, g->ringCentre.y - y));
    return hue >= 360 ? hue - 360 : hue;
}

// Brightness falls from 255 at the left edge to 0 at the right corner, saturation from 255 at the
// bottom edge to 0 on the slanted one. With triangleHalf 40, l = 20 and m = 30 give saturation 255
// * 30 / 60 = 127 and brightness 255 * 60 / 80 = 191.
void ClrHsbPickTriangle(const ClrViewGeometry *g, int x, int y, int *saturation, int *brightness) {
    const int d2 = 2 * g->triangleHalf;
    const int l = ClrViewClamp(x - (g->triangleCentre.x - g->triangleHalf), 0, d2 > 0 ? d2 : 0);
    int m = ClrViewClamp((g->triangleCentre.y + g->triangleHalf) - y, 0, d2 > 0 ? d2 : 0);
    // Holds the point on or below the slanted edge; above it the saturation would turn negative.
    if (m > d2 - l) m = d2 - l;
    *saturation = d2 - l > 0 ? 255 * (d2 - l - m) / (d2 - l) : 0;
    *brightness = d2 > 0 ? 255 * (d2 - l) / d2 : 0;
}

// Reverses ClrHsbPickTriangle: k is the height of the triangle's column at this brightness, and
// saturation moves the point down that column.
POINT ClrHsbTrianglePoint(const ClrViewGeometry *g, int saturation, int brightness) {
    const int d = g->triangleHalf;
    const int k = brightness * 2 * d / 255;
    return {g->triangleCentre.x + d - k, g->triangleCentre.y + saturation * k / 255 + d - k};
}

POINT ClrHsbHuePoint(const ClrViewGeometry *g, int hue, int radius) {
    const double a = hue * kPi / 180.0;
    return {g->ringCentre.x + static_cast<LONG>(std::lround(std::cos(a) * radius)),
            g->ringCentre.y - static_cast<LONG>(std::lround(std::sin(a) * radius))};
}

// The radius is 1 at lightness 0 and 255 and r at 127 and 128, so with r at least 1 ClrHlsPick
// does not divide by zero.
int ClrHlsRadius(const ClrViewGeometry *g, int lightness) {
    const int r = g->maxRadius;
    return lightness <= 127 ? lightness * (r - 1) / 127 + 1 : (255 - lightness) * (r - 1) / 127 + 1;
}

POINT ClrHlsPoint(const ClrViewGeometry *g, int hue, int lightness, int saturation) {
    const double a = hue * kPi / 180.0, rho = ClrHlsRadius(g, lightness);
    return {g->centreX + static_cast<LONG>(std::cos(a) * saturation * rho / 255),
            g->centreY - static_cast<LONG>(std::sin(a) * saturation * rho / 255)};
}

int ClrHlsPick(const ClrViewGeometry *g, int x, int y, int lightness, int *hue, int *saturation) {
    const int dx = x - g->centreX, dy = g->centreY - y;
    const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const int rho = ClrHlsRadius(g, lightness);
    // Outside the disc, hue and saturation are left unwritten.
    if (distance > rho) return 0;
    const int h = static_cast<int>(AngleDegrees(dx, dy));
    *hue = h >= 360 ? h - 360 : h;
    const int s = static_cast<int>(distance * 255 / rho);
    *saturation = s > 255 ? 255 : s;
    return 1;
}

RECT ClrPlaneRect(const ClrViewGeometry *g) {
    return {g->centreX - g->maxRadius, 5, g->centreX + g->maxRadius, g->viewHeight - 5};
}

// Results are not clamped; the edges of ClrPlaneRect give -128 and 127, and points beyond it go
// past them.
void ClrLabPixelValue(const ClrViewGeometry *g, int x, int y, int *a, int *b) {
    const int r = g->maxRadius, H = g->viewHeight;
    *a = r > 0 ? 255 * (x - (g->centreX - r)) / (2 * r) - 128 : 0;
    *b = H > 10 ? 255 * ((H - 5) - y) / (H - 10) - 128 : 0;
}

POINT ClrLabPoint(const ClrViewGeometry *g, int a, int b) {
    const int r = g->maxRadius, H = g->viewHeight;
    return {r * (a + 128) * 2 / 255 + g->centreX - r, H - (b + 128) * (H - 10) / 255 - 5};
}

// Each side of the centre has its own scale, 127 or 128, so the centre picks exactly 0, where
// ClrLabPixelValue gives -1 at r = 45.
void ClrLabPick(const ClrViewGeometry *g, int x, int y, int *a, int *b) {
    const RECT plane = ClrPlaneRect(g);
    x = ClrViewClamp(x, plane.left, plane.right);
    y = ClrViewClamp(y, plane.top, plane.bottom);
    const int r = g->maxRadius > 0 ? g->maxRadius : 1;
    // Odd heights round down here: at 101 the bottom edge gives -46 * 128 / 45 = -130, so the
    // result needs its clamp.
    const int half = (g->viewHeight - 10) / 2 > 0 ? (g->viewHeight - 10) / 2 : 1;
    const int dx = x - g->centreX, dy = g->centreY - y;
    *a = ClrViewClamp(dx * (dx >= 0 ? 127 : 128) / r, -128, 127);
    *b = ClrViewClamp(dy * (dy >= 0 ? 127 : 128) / half, -128, 127);
}

void ClrYiqPixelValue(const ClrViewGeometry *g, int x, int y, int *i, int *q) {
    const int r = g->maxRadius, H = g->viewHeight;
    *i = r > 0 ? 255 * (x - (g->centreX - r)) / (2 * r) : 0;
    *q = H > 10 ? 255 * ((H - 5) - y) / (H - 10) : 0;
}

POINT ClrYiqPoint(const ClrViewGeometry *g, int i, int q) {
    const int r = g->maxRadius, H = g->viewHeight;
    return {r * i * 2 / 255 + g->centreX - r, H - q * (H - 10) / 255 - 5};
}

void ClrYiqPick(const ClrViewGeometry *g, int x, int y, int *i, int *q) {
    const RECT plane = ClrPlaneRect(g);
    x = ClrViewClamp(x, plane.left, plane.right);
    y = ClrViewClamp(y, plane.top, plane.bottom);
    const int r = g->maxRadius > 0 ? g->maxRadius : 1, H = g->viewHeight;
    *i = ClrViewClamp((x - (g->centreX - r)) * 255 / (2 * r), 0, 255);
    *q = H > 10 ? ClrViewClamp(((H - 5) - y) * 255 / (H - 10), 0, 255) : 0;
}

int ClrPointInPolygon(const POINT *p, int n, int x, int y) {
    int inside = 0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        // Only edges with exactly one end below y count, which skips horizontal edges and keeps
        // the divisor below from being zero.
        if ((p[i].y > y) != (p[j].y > y)) {
            const double cx = p[j].x + static_cast<double>(p[i].x - p[j].x) * (y - p[j].y) / (p[i].y - p[j].y);
            // The strict comparison excludes points on a right-hand edge, so the vertical edge
            // shared by the upper faces belongs to face 2.
            if (x < cx) inside = !inside;
        }
    }
    return inside;
}

int ClrCubeFaceAt(const ClrViewGeometry *g, int x, int y) {
    const POINT upperLeft[4] = {g->axis[0], g->origin, g->axis[1], g->upperLeft};
    const POINT upperRight[4] = {g->axis[0], g->origin, g->axis[2], g->upperRight};
    const POINT lower[4] = {g->origin, g->axis[2], g->bottomCorner, g->axis[1]};
    if (ClrPointInPolygon(upperLeft, 4, x, y)) return 1;
    if (ClrPointInPolygon(upperRight, 4, x, y)) return 2;
    if (ClrPointInPolygon(lower, 4, x, y)) return 3;
    return 0;
}

int ClrCubePick(const ClrViewGeometry *g, int x, int y, int c[3]) {
    const int face = ClrCubeFaceAt(g, x, y);
    const POINT o = g->origin, a1 = g->axis[0], a2 = g->axis[1], a3 = g->axis[2];
    c[0] = c[1] = c[2] = 0;
    if (face == 1 || face == 2) {
        const POINT a = face == 1 ? a2 : a3;
        // Slides the point parallel to the slanted axis onto the vertical one. With the 200 by 100
        // layout, (29, 40) moves to yy = 31, giving c[0] = 255 * -19 / -38 = 127 and c[1] = 255 *
        // 20 / 40 = 127.
        const int yy = y + (a.y - o.y) * (o.x - x) / (a.x - o.x);
        c[0] = ClrViewClamp(255 * (yy - o.y) / (a1.y - o.y), 0, 255);
        c[face] = ClrViewClamp(255 * (o.x - x) / (o.x - a.x), 0, 255);
    } else if (face == 3) {
        const POINT p = {x, y};
        int mx, my;
        // Each component is found by moving parallel to the other axis: (49, 69) in that layout
        // meets axis 1 at (29, 59), which gives 127. If the axes are parallel the component stays
        // 0.
        if (MeetAxis(o, a2, a3, p, &mx, &my)) c[1] = AlongAxis(o, a2, mx, my);
        if (MeetAxis(o, a3, a2, p, &mx, &my)) c[2] = AlongAxis(o, a3, mx, my);
    }
    return face;
}

// Adds the two axis vectors to the origin, so u = v = 255 on axes 1 and 2 gives bottomCorner.
POINT ClrCubeFacePoint(const ClrViewGeometry *g, int axisA, int axisB, int u, int v) {
    const POINT o = g->origin, a = g->axis[axisA], b = g->axis[axisB];
    return {o.x + (a.x - o.x) * u / 255 + (b.x - o.x) * v / 255, o.y + (a.y - o.y) * u / 255 + (b.y - o.y) * v / 255};
}

POINT ClrCubeAxisPoint(const ClrViewGeometry *g, int axis, int value) {
    const POINT o = g->origin, a = g->axis[axis];
    return {o.x + (a.x - o.x) * value / 255, o.y + (a.y - o.y) * value / 255};
}

// A drag off the axis still gives a value, since only the axis's longer coordinate counts and the
// result is clamped to 0-255.
int ClrCubeAxisValue(const ClrViewGeometry *g, int axis, int x, int y) {
    return AlongAxis(g->origin, g->axis[axis], x, y);
}
