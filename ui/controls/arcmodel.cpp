/*
 * Models small lit solids and paints them with GDI. Quaternions turn face normals and centres, the
 * lights turn normals into colours, and a viewport maps the result to pixels. Turning a cube or
 * ring makes its colours stale; Update recomputes them from an ArcLightSet and Draw refuses until
 * then, so a frame runs Rotate or Translate, Update, Draw. Depth is settled by sorting on z and
 * painting the nearest last.
 */
#include "ui/controls/arcmodel.h"

#include <algorithm>
#include <cmath>

namespace {

// Segments per radian: 64 per full turn.
constexpr double kSegmentsPerRadian = 10.18591635788063;
constexpr int kMaxSegments = 64;

double Clamp1(double c) { return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); }

// Maps 255 to exactly 256, so full light divided by 256 in ShadeChannel gives the base colour back
// unchanged.
int32_t LightChannel(BYTE c) { return static_cast<int32_t>(c) * 256 / 255; }

// One channel of a shaded colour: the light sum limited to 256, times the base.
BYTE ShadeChannel(int32_t sum, BYTE base) {
    // Two white lights can add up to 512. Without the limit a base of 200 would give 400, which a
    // BYTE cuts to 144.
    if (sum > 256) sum = 256;
    if (sum < 0) sum = 0;
    return static_cast<BYTE>(sum * base / 256);
}

COLORREF ShadeSum(const int32_t sum[3], COLORREF base) {
    return RGB(ShadeChannel(sum[0], GetRValue(base)), ShadeChannel(sum[1], GetGValue(base)),
               ShadeChannel(sum[2], GetBValue(base)));
}

// Insertion sort by z, nearest first: an entry moves before another only when it is
// strictly nearer, so equals keep their order from one frame to the next.
template <class Entry>
void SortNearestFirst(Entry *entries, int count) {
    for (int i = 1; i < count; i++) {
        Entry e = entries[i];
        int j = i;
        while (j > 0 && e.z > entries[j - 1].z) {
            entries[j] = entries[j - 1];
            j--;
        }
        entries[j] = e;
    }
}

}  // namespace

ArcVector ArcCross(const ArcVector &a, const ArcVector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double ArcDot(const ArcVector &a, const ArcVector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double ArcLength(const ArcVector &v) { return std::sqrt(ArcDot(v, v)); }

int ArcNormalize(ArcVector *v) {
    double length = ArcLength(*v);
    if (length <= kArcEpsilon) return 0;
    v->x /= length;
    v->y /= length;
    v->z /= length;
    return 1;
}

double ArcAzimuth(const ArcVector &v) {
    if (v.x == 0.0 && v.y == 0.0) return 0.0;
    return std::atan2(v.y, v.x);
}

double ArcPolarAngle(const ArcVector &v) {
    double length = ArcLength(v);
    if (length <= kArcEpsilon) return 0.0;
    // Rounding can put z / length just past 1, where arccos has no value.
    return std::acos(Clamp1(v.z / length));
}

// For unit vectors t apart the cross product has length sin t and the dot product is cos t.
// ArcRotate turns by 2t with this quaternion, ArcStep by t.
ArcQuaternion ArcFromVectors(const ArcVector &a, const ArcVector &b) {
    ArcVector c = ArcCross(a, b);
    return {c.x, c.y, c.z, ArcDot(a, b)};
}

double ArcAngle(const ArcQuaternion &q) { return 2.0 * std::acos(Clamp1(q.w)); }

void ArcClean(ArcQuaternion *q) {
    if (std::fabs(q->x) < kArcCleanEpsilon) q->x = 0.0;
    if (std::fabs(q->y) < kArcCleanEpsilon) q->y = 0.0;
    if (std::fabs(q->z) < kArcCleanEpsilon) q->z = 0.0;
    if (std::fabs(q->w) < kArcEpsilon) q->w = 0.0;
}

ArcQuaternion ArcProduct(const ArcQuaternion &p, const ArcQuaternion &q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

int ArcNormalizeQuaternion(ArcQuaternion *q) {
    double length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (!(length > kArcEpsilon)) return 0;  // also refuses NaN
    q->x /= length;
    q->y /= length;
    q->z /= length;
    q->w /= length;
    return 1;
}

// A quaternion holding half the angle gives the full turn: (0, 0, sin 45°, cos 45°) takes (1, 0,
// 0) to (0, 1, 0). q must have unit length, because the result is scaled by its length squared.
ArcVector ArcRotate(const ArcQuaternion &q, const ArcVector &v) {
    ArcQuaternion r = ArcProduct(ArcProduct(q, {v.x, v.y, v.z, 0.0}), {-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}

// The turn is the angle whose cosine is w, not twice it as in ArcRotate. A part of v along the
// axis would be scaled by w instead of kept.
ArcVector ArcStep(const ArcQuaternion &q, const ArcVector &v) {
    ArcVector c = ArcCross({q.x, q.y, q.z}, v);
    return {q.w * v.x + c.x, q.w * v.y + c.y, q.w * v.z + c.z};
}

double ArcSnapAngle(double angle, int n) {
    if (angle == 0.0 || n <= 0) return angle;
    // With n = 4 the step is 0.785; an angle of 1.0 is 1.27 steps, rounds to 1 and returns 0.785.
    double step = kArcPi / n;
    return std::round(angle / step) * step;  // std::round takes halves away from zero
}

// Window y grows downwards and nothing is flipped here, so y up needs a negative scaleY. Neither
// scale may be 0.
ArcVector ArcToBall(const ArcViewport &vp, int px, int py) {
    return {(px - vp.centreX) / vp.scaleX, (py - vp.centreY) / vp.scaleY, 0.0};
}

POINT ArcToWindow(const ArcViewport &vp, const ArcVector &v) {
    POINT p;
    // Truncation comes before the centre is added, so mirrored points stay mirrored in pixels:
    // with scale 100, x of 0.567 and -0.567 lands 56 to either side.
    p.x = static_cast<LONG>(std::trunc(vp.scaleX * v.x)) + vp.centreX;
    p.y = static_cast<LONG>(std::trunc(vp.scaleY * v.y)) + vp.centreY;
    return p;
}

int ArcSegmentCount(double angle) {
    if (angle == 0.0 || !std::isfinite(angle)) return 0;
    // An angle of 1.0 gives 11.18, hence 11 segments; a full turn ends at 64. The limit is what
    // keeps ArcDrawArc inside its 65 points.
    double n = std::trunc(std::fabs(angle) * kSegmentsPerRadian + 1.0);
    return n > kMaxSegments ? kMaxSegments : static_cast<int>(n);
}

void ArcDrawArc(HDC dc, const ArcViewport &vp, const ArcVector &start, const ArcVector &axis, double angle) {
    int n = ArcSegmentCount(angle);
    if (n == 0) return;
    // This is the whole angle of one segment, since ArcStep does not double it. A negative angle
    // makes the sine negative, and the arc runs the other way. start must be perpendicular to
    // axis.
    double half = angle / n;
    ArcQuaternion step = {std::sin(half) * axis.x, std::sin(half) * axis.y, std::sin(half) * axis.z,
                          std::cos(half)};
    POINT points[kMaxSegments + 1];
    ArcVector p = start;
    points[0] = ArcToWindow(vp, p);
    for (int i = 1; i <= n; i++) {
        p = ArcStep(step, p);
        points[i] = ArcToWindow(vp, p);
    }
    Polyline(dc, points, n + 1);
}

void ArcDrawPolygon(HDC dc, const ArcViewport &vp, const ArcVector *points, int count) {
    POINT window[8];
    if (count <= 0 || count > 8) return;
    for (int i = 0; i < count; i++) window[i] = ArcToWindow(vp, points[i]);
    Polygon(dc, window, count);
}

// ---- Model objects ----------------------------------------------------------------

int32_t ArcModelObject::Translate(const ArcVector &) { return 1; }
int32_t ArcModelObject::Rotate(const ArcQuaternion &) { return 1; }
int32_t ArcModelObject::Draw(HDC, const ArcViewport &) { return -1; }
int32_t ArcModelObject::Update(const ArcLightSet &) { return -1; }

ArcAmbientLight::ArcAmbientLight() { SetColour(RGB(255, 255, 255)); }

void ArcAmbientLight::SetColour(COLORREF c) {
    colour[0] = LightChannel(GetRValue(c));
    colour[1] = LightChannel(GetGValue(c));
    colour[2] = LightChannel(GetBValue(c));
}

void ArcAmbientLight::Accumulate(int32_t sum[3]) const {
    for (int i = 0; i < 3; i++) sum[i] += colour[i];
}

ArcDirectionalLight::ArcDirectionalLight() {
    SetColour(RGB(255, 255, 255));
    double s = 1.0 / std::sqrt(3.0);
    SetDirection({-s, s, s});
}

void ArcDirectionalLight::SetColour(COLORREF c) {
    colour[0] = LightChannel(GetRValue(c));
    colour[1] = LightChannel(GetGValue(c));
    colour[2] = LightChannel(GetBValue(c));
}

// Both forms are set together here. Writing direction alone would leave AccumulateFixed working
// with the old light.
void ArcDirectionalLight::SetDirection(const ArcVector &d) {
    direction = d;
    fixedDirection[0] = static_cast<int32_t>(d.x * 128.0);
    fixedDirection[1] = static_cast<int32_t>(d.y * 128.0);
    fixedDirection[2] = static_cast<int32_t>(d.z * 128.0);
}

int32_t ArcDirectionalLight::Rotate(const ArcQuaternion &q) {
    SetDirection(ArcRotate(q, direction));
    return 1;
}

void ArcDirectionalLight::Accumulate(const ArcVector &normal, int32_t sum[3]) const {
    double d = ArcDot(direction, normal);
    // A face turned away gets nothing from this light; a negative share would darken the ambient
    // part.
    if (d <= 0.0) return;
    for (int i = 0; i < 3; i++) sum[i] += static_cast<int32_t>(d * colour[i]);
}

void ArcDirectionalLight::AccumulateFixed(const int32_t normal[3], int shift, int32_t sum[3]) const {
    // A shift of 7 brings the product of two x 128 values back to x 128. Direction (-73, 73, 73)
    // and normal (0, 0, 128) give 9344, then 73, and a colour of 256 adds 146.
    int32_t d = (fixedDirection[0] * normal[0] + fixedDirection[1] * normal[1] + fixedDirection[2] * normal[2]) >>
                shift;
    if (d <= 0) return;
    for (int i = 0; i < 3; i++) sum[i] += colour[i] * d / 128;
}

COLORREF ArcLightSet::ShadeWhite(const ArcVector &normal) const { return Shade(RGB(255, 255, 255), normal); }

COLORREF ArcLightSet::ShadeWhiteFixed(const int32_t normal[3]) const {
    return ShadeFixed(RGB(255, 255, 255), normal);
}

COLORREF ArcLightSet::Shade(COLORREF base, const ArcVector &normal) const {
    int32_t sum[3] = {0, 0, 0};
    ambient.Accumulate(sum);
    directional.Accumulate(normal, sum);
    return ShadeSum(sum, base);
}

COLORREF ArcLightSet::ShadeFixed(COLORREF base, const int32_t normal[3]) const {
    int32_t sum[3] = {0, 0, 0};
    ambient.Accumulate(sum);
    directional.AccumulateFixed(normal, 7, sum);  // normal x 128 times direction x 128
    return ShadeSum(sum, base);
}

// ---- Cube ---------------------------------------------------------------------------

ArcCube::ArcCube(double edge)
    : flags(kSortFaces | kShadeFaces),
      normals{{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}},
      position{0, 0, 0},
      halfEdge(edge / 2.0) {
    for (int i = 0; i < 6; i++) {
        order[i] = {i, normals[i].z};
        shaded[i] = RGB(128, 128, 128);
        base[i] = RGB(128, 128, 128);
    }
}

int32_t ArcCube::Translate(const ArcVector &v) {
    position.x += v.x;
    position.y += v.y;
    position.z += v.z;
    // A move changes no normal and shifts all faces alike in z, so it sets no flag; -1 only
    // reports an Update still due from before.
    return flags ? -1 : 1;
}

// The turn is about the origin, so a cube moved away from it swings round.
int32_t ArcCube::Rotate(const ArcQuaternion &q) {
    for (ArcVector &n : normals) n = ArcRotate(q, n);
    position = ArcRotate(q, position);
    flags = kSortFaces | kShadeFaces;
    return -1;
}

int32_t ArcCube::Update(const ArcLightSet &lights) {
    if (flags & kShadeFaces)
        for (int i = 0; i < 6; i++) shaded[i] = lights.Shade(base[i], normals[i]);
    if (flags & kSortFaces) {
        // Normal z suffices as depth, since all faces lie equally far from the cube's centre.
        // Starting from the last order keeps ties steady.
        for (int i = 0; i < 6; i++) order[i] = {order[i].face, normals[order[i].face].z};
        SortNearestFirst(order, 6);
    }
    flags = 0;
    return 1;
}

// Bit 0 of k picks +z or -z, bit 1 +y or -y, bit 2 +x or -x. k = 5 means -z, +y, -x: (-0.5, 0.5,
// -0.5) for an unturned cube of edge 1 at the origin.
ArcVector ArcCube::Corner(int k) const {
    const ArcVector &a = normals[0 + (k & 1)], &b = normals[2 + ((k >> 1) & 1)], &c = normals[4 + ((k >> 2) & 1)];
    return {position.x + halfEdge * (a.x + b.x + c.x), position.y + halfEdge * (a.y + b.y + c.y),
            position.z + halfEdge * (a.z + b.z + c.z)};
}

int32_t ArcCube::Draw(HDC dc, const ArcViewport &vp) {
    // Neighbours in a row differ in one bit of k, so the corners go round the face's outline;
    // another order could cross the quad.
    static const int kFaceCorners[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                           {2, 3, 7, 6}, {0, 2, 3, 1}, {4, 6, 7, 5}};
    if (flags) return -1;
    ArcVector corners[8];
    for (int k = 0; k < 8; k++) corners[k] = Corner(k);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Only the three faces nearest the viewer can be seen; the nearest goes last.
    for (int i = 2; i >= 0; i--) {
        int face = order[i].face;
        HBRUSH brush = CreateSolidBrush(shaded[face]);
        if (!brush) continue;
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        ArcVector quad[4];
        for (int c = 0; c < 4; c++) quad[c] = corners[kFaceCorners[face][c]];
        ArcDrawPolygon(dc, vp, quad, 4);
        // GDI does not delete a brush that is still selected, so the old one goes back first.
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    SelectObject(dc, oldPen);
    return 1;
}

// ---- Ring ---------------------------------------------------------------------------

ArcCubeRing::ArcCubeRing(double edge) : flag(1), templateA(edge), templateB(edge) {
    templateB.Rotate({0.0, 0.0, std::sin(kArcPi / 8.0), std::cos(kArcPi / 8.0)});
    // c is half a face's diagonal, which makes b equal to d times √2 and puts all seven centres
    // equally far out. With edge 0.375, c = 0.265, d = 0.453 and b = 0.640. The turned cube's
    // corner at (d - c, d) = (0.188, 0.453) meets the straight one's at (edge / 2, b - edge / 2).
    double c = edge / std::sqrt(2.0), d = c + edge / 2.0, b = edge + c;
    const ArcVector places[7] = {{d, d, 0}, {0, b, 0}, {-d, d, 0}, {-b, 0, 0}, {-d, -d, 0}, {0, -b, 0}, {d, -d, 0}};
    for (int i = 0; i < 7; i++) {
        positions[i] = places[i];
        order[i] = {i, places[i].z};
    }
    SortOrder();
}

void ArcCubeRing::SortOrder() {
    for (int i = 0; i < 7; i++) order[i].z = positions[order[i].index].z;
    SortNearestFirst(order, 7);
}

int32_t ArcCubeRing::Translate(const ArcVector &v) {
    for (ArcVector &p : positions) {
        p.x += v.x;
        p.y += v.y;
        p.z += v.z;
    }
    return flag ? -1 : 1;
}

int32_t ArcCubeRing::Rotate(const ArcQuaternion &q) {
    templateA.Rotate(q);
    templateB.Rotate(q);
    for (ArcVector &p : positions) p = ArcRotate(q, p);
    // Sorted here and not in Update, unlike the cube; flag then only asks for new colours.
    SortOrder();
    flag = 1;
    return -1;
}

int32_t ArcCubeRing::Update(const ArcLightSet &lights) {
    // Two shadings serve seven cubes: a directional light gives parallel faces the same colour
    // wherever they stand.
    templateA.Update(lights);
    templateB.Update(lights);
    flag = 0;
    return 1;
}

int32_t ArcCubeRing::Draw(HDC dc, const ArcViewport &vp) {
    if (flag) return -1;
    for (int i = 6; i >= 0; i--) {
        int index = order[i].index;
        // A copy is moved, so the template stays at the origin for the next cube. Even indices
        // stand on the diagonals and take the turned cube.
        ArcCube cube = (index % 2 == 0) ? templateB : templateA;
        cube.Translate(positions[index]);
        cube.Draw(dc, vp);
    }
    return 1;
}

void ArcCubeRing::SetColours(COLORREF a, COLORREF b) {
    for (ArcCube *cube : {&templateA, &templateB}) {
        for (COLORREF &c : cube->base) c = a;
        cube->base[1] = b;
        // The colours are written past the cube's own methods; without this flag its Update would
        // keep the old shading.
        cube->flags |= ArcCube::kShadeFaces;
    }
    flag = 1;
}

// ---- Off-screen context ---------------------------------------------------------------

CArcMemDC::~CArcMemDC() {
    // Members are destroyed before the CDC base, so End has to take the bitmap out of the context
    // first.
    if (m_hDC != nullptr) End();
}

BOOL CArcMemDC::Begin(CDC *pTarget, const RECT &rect) {
    if (pTarget == nullptr || m_hDC != nullptr) return FALSE;
    if (!CreateCompatibleDC(pTarget)) return FALSE;
    // Made from the target, because a new memory context holds a monochrome bitmap and would yield
    // another like it.
    if (!m_bitmap.CreateCompatibleBitmap(pTarget, rect.right - rect.left, rect.bottom - rect.top)) {
        DeleteDC();
        return FALSE;
    }
    m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
    m_pTarget = pTarget;
    m_rect = rect;
    return TRUE;
}

BOOL CArcMemDC::Transfer() {
    if (m_pTarget == nullptr || m_hDC == nullptr) return FALSE;
    return m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, this,
                             0, 0, SRCCOPY);
}

CDC *CArcMemDC::End() {
    CDC *pTarget = m_pTarget;
    if (m_hDC != nullptr) {
        // The bitmap can be deleted only once it is out of the context, hence the order: old
        // bitmap back, context deleted, bitmap deleted.
        if (m_hOldBitmap != nullptr) ::SelectObject(m_hDC, m_hOldBitmap);
        DeleteDC();
    }
    m_bitmap.DeleteObject();
    m_hOldBitmap = nullptr;
    m_pTarget = nullptr;
    m_rect = {0, 0, 1, 1};
    return pTarget;
}
