// Rectangle, ellipse and star geometries under a transform, and free curves.
#include "objects/wgeopoly.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/cgi/cgi.h"
#include "classlib/core/clscore.h"
#include "graphics/geometry/geometry.h"
#include "objects/wpagekit.h"
#include "objects/wpickrect.h"

namespace {

// Left, top, right, bottom with y up, so the top is 1000. Ellipses and stars are built in this
// square, and their transform alone carries size, place and rotation.
const RECT kLocalSquare = {0, 1000, 1000, 0};
// Length of the two stack arrays in WGeoEllipse::BuildPath; the same number is passed to the
// library call that fills them.
const int kEllipseRoom = 50;
const int64_t kFullTurn = 360000000;  // millionths of a degree
// Two degrees. An ellipse whose wrapped start and end angles differ by no more than this is drawn
// whole.
const int32_t kWholeTolerance = 2000000;
int32_t g_defaultStarPoints = 5;
// A new star's inner corners lie this far from the centre of its 1000-unit square: the
// ratio of the regular five-pointed star (sin 18 / sin 54 of the outer 500). With the
// sides' middles on the outline the shape would be a plain polygon.
const int32_t kStarInnerRadius = 191;
WGeoCurve::EditorFactory g_curveEditorFactory = nullptr;

// Puts the smaller x left and the larger y on top. Left 10, top 0, right 0, bottom 20 becomes 0,
// 20, 10, 0.
RECT NormalisedRect(const RECT &r) {
    RECT n = r;
    if (n.left > n.right) std::swap(n.left, n.right);
    if (n.bottom > n.top) std::swap(n.top, n.bottom);
    return n;
}

// The transform that carries the local 1000-unit square onto the rectangle.
WTransform2D SquareToRect(const RECT &r) {
    // Scaling about the origin keeps the square's lower left corner at 0,0, so the shift
    // afterwards is simply the rectangle's lower left corner. For left 100, top 500, right 300,
    // bottom 100 the scales are 0.2 and 0.4 and the shift is 100,100, which takes 1000,1000 to
    // 300,500. The sides are subtracted as doubles because the difference of two int32 values can
    // overflow.
    WTransform2D t;
    t.ScaleAbout(static_cast<float>(std::abs(static_cast<double>(r.right) - r.left) * 0.001),
                 static_cast<float>(std::abs(static_cast<double>(r.bottom) - r.top) * 0.001), 0, 0);
    t.Translate(std::min(r.left, r.right), std::min(r.top, r.bottom));
    return t;
}

// Throws, so a Serialize that calls it does not go on with the values it has read.
void Refuse() { AfxThrowArchiveException(CArchiveException::badIndex); }

}  // namespace

// ---- WGeoPolygon ----

IMPLEMENT_SERIAL(WGeoPolygon, WGeoShape, 1)

WGeoPolygon::WGeoPolygon() : m_rect{0, 0, 0, 0}, m_editPath(nullptr), m_selected(-1) {}

WGeoPolygon::WGeoPolygon(const RECT &rect)
    : WGeoShape(rect), m_rect(NormalisedRect(rect)), m_editPath(nullptr), m_selected(-1) {}

// The edit path and the picked handle stay behind: the copy starts outside editing, and two
// objects must not delete the same m_editPath.
WGeoPolygon::WGeoPolygon(const WGeoPolygon &other)
    : WGeoShape(other), m_rect(other.m_rect), m_transform(other.m_transform), m_editPath(nullptr), m_selected(-1) {}

WGeoPolygon::~WGeoPolygon() { delete m_editPath; }

// The order is the stored format: bounds, rectangle, transform, then whatever a derived class
// adds. Edit state is not stored.
void WGeoPolygon::Serialize(CArchive &ar) {
    WGeoShape::Serialize(ar);
    if (ar.IsStoring())
        ar << m_rect;
    else
        ar >> m_rect;
    m_transform.Serialize(ar);
}

WGeoShape *WGeoPolygon::Clone() const { return new WGeoPolygon(*this); }
// Moves the transform and leaves m_rect alone. m_bounds catches up when BuildPath next runs
// Finish.
void WGeoPolygon::Offset(int32_t dx, int32_t dy) { m_transform.Translate(dx, dy); }
void WGeoPolygon::Transform(const WTransform2D &t) { m_transform.Multiply(t); }
BOOL WGeoPolygon::IsTransformed() const { return !m_transform.IsIdentity(); }

// For an ellipse or star this drops size and place as well, since both live in the transform; what
// remains is the 1000-unit square.
BOOL WGeoPolygon::ClearTransform() {
    m_transform.SetIdentity();
    return TRUE;
}

BOOL WGeoPolygon::GetTransform(WTransform2D *out) const {
    if (out != nullptr) out->Assign(m_transform);
    return TRUE;
}

// A path that is not null is what the mouse handlers and DrawMarks take as "being edited". The old
// one is deleted first, so a second call without EndEdit does not leak.
void WGeoPolygon::BeginEdit() {
    delete m_editPath;
    m_editPath = BuildPath();
    m_selected = -1;
}

void WGeoPolygon::EndEdit() {
    delete m_editPath;
    m_editPath = nullptr;
    m_selected = -1;
    WGeoShape::EndEdit();
}

BOOL WGeoPolygon::OnButtonUp(CGIContext *ctx) {
    if (m_editPath == nullptr) return FALSE;
    if (m_selected >= 0) {
        // Marks are drawn by inverting, so this call, made with the old selection, erases them and
        // the next one draws them with the new selection.
        DrawMarks(ctx);
        m_selected = -1;
        DrawMarks(ctx);
    }
    return TRUE;
}

BOOL WGeoPolygon::DragMove(CGIContext *ctx, int32_t, int32_t, int32_t x1, int32_t y1) {
    if (m_editPath == nullptr || m_selected < 0) return FALSE;
    // Must come before MoveHandle, which changes the handles and replaces the edit path: only the
    // old geometry inverts the same pixels back.
    DrawMarks(ctx);
    MoveHandle(m_selected, x1, y1);
    DrawMarks(ctx);
    return TRUE;
}

BOOL WGeoPolygon::SelectInRect(CGIContext *, int32_t, int32_t, int32_t, int32_t) { return FALSE; }

// With no handles the loops in FindHandle and DrawMarks do not run. Derived classes override this
// together with GetHandle and MoveHandle, which work in local and world coordinates respectively.
int WGeoPolygon::GetHandleCount() const { return -1; }

void WGeoPolygon::GetHandle(POINT *out, int) const {
    if (out != nullptr) *out = POINT{0, 0};
}

void WGeoPolygon::MoveHandle(int, int32_t, int32_t) {}

POINT WGeoPolygon::GetWorldHandle(int index) const {
    POINT p;
    GetHandle(&p, index);
    m_transform.TransformPoints(&p, 1);
    return p;
}

// Edges count as inside. Where handles coincide, the lowest index wins.
int WGeoPolygon::FindHandle(const RECT &r) const {
    const RECT n = NormalisedRect(r);
    for (int i = 0; i < GetHandleCount(); ++i) {
        const POINT p = GetWorldHandle(i);
        if (p.x >= n.left && p.x <= n.right && p.y >= n.bottom && p.y <= n.top) return i;
    }
    return -1;
}

BOOL WGeoPolygon::OnButtonDown(CGIContext *ctx, UINT, int32_t x, int32_t y) {
    if (m_editPath == nullptr) return FALSE;
    RECT pick;
    MakePickRect(ctx, x, y, &pick, 4);
    const int hit = FindHandle(pick);
    // A miss gives -1 and so drops the current selection. The marks are redrawn only if the
    // selection changes, and the result is TRUE only when a handle is picked.
    if (hit != m_selected) {
        DrawMarks(ctx);
        m_selected = hit;
        DrawMarks(ctx);
    }
    return m_selected >= 0;
}

void WGeoPolygon::DrawMarks(CGIContext *ctx) {
    if (m_editPath == nullptr || ctx == nullptr) return;
    HDC dc = ctx->hdc;
    // R2_NOT inverts the screen, so drawing the same marks twice restores it. Every change of
    // selection or shape relies on this by calling DrawMarks once before and once after.
    const int oldRop = ::SetROP2(dc, R2_NOT);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    for (int i = 0; i < GetHandleCount(); ++i) {
        const POINT p = GetWorldHandle(i);
        RECT square;
        MakePickRect(ctx, p.x, p.y, &square, 4);
        // Under R2_NOT colours do not matter, only which pixels are covered: the picked handle is
        // a filled square, the others are outlines.
        const bool picked = i == m_selected;
        ::SelectObject(dc, ::GetStockObject(picked ? BLACK_BRUSH : NULL_BRUSH));
        ::SelectObject(dc, ::GetStockObject(picked ? NULL_PEN : BLACK_PEN));
        CGIRectangle(ctx, square.left, square.top, square.right, square.bottom);
    }
    if (m_selected >= 0 && m_editPath->GetCount() > 1) {
        // The segments through their nodes, controls included, from the second node on.
        ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        CGIPolyline(ctx, m_editPath->GetPoints(), m_editPath->GetCount());
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SetROP2(dc, oldRop);
}

// Fails when the transform cannot be inverted, for instance after scaling to zero width. *local is
// then left unset, and the MoveHandle overrides return without changing anything.
bool WGeoPolygon::ToLocal(int32_t x, int32_t y, POINT *local) const {
    WTransform2D inverse(m_transform);
    if (!inverse.Invert()) return false;
    *local = POINT{x, y};
    inverse.TransformPoints(local, 1);
    return true;
}

// The last step of each BuildPath here: takes the path from local to world coordinates and stores
// its bounds in the shape. Building a path therefore also refreshes m_bounds. The same path is
// returned, and the caller owns it.
WGeoPath *WGeoPolygon::Finish(WGeoPath *path) {
    path->Transform(m_transform);
    SetBounds(path->GetBounds());
    return path;
}

void WGeoPolygon::RebuildEditPath() {
    delete m_editPath;
    m_editPath = BuildPath();
}

// ---- WGeoRect ----

IMPLEMENT_SERIAL(WGeoRect, WGeoPolygon, 1)

WGeoRect::WGeoRect() : m_radius(0), m_maxRadius(0) {}

WGeoRect::WGeoRect(const RECT &rect, int32_t rounded) : WGeoPolygon(rect) {
    const int64_t h = std::llabs(static_cast<int64_t>(rect.top) - rect.bottom);
    const int64_t w = std::llabs(static_cast<int64_t>(rect.right) - rect.left);
    // The radius limit is half the shorter side, and a rounded rectangle starts with an eighth of
    // it: 400 by 200 gives a limit of 100 and a radius of 25. The rounded argument is a flag, not
    // a radius.
    const int64_t m = std::min(h, w);
    m_maxRadius = static_cast<int32_t>(m >> 1);
    m_radius = rounded ? static_cast<int32_t>(m >> 3) : 0;
}

WGeoRect::WGeoRect(const WGeoRect &other)
    : WGeoPolygon(other), m_radius(other.m_radius), m_maxRadius(other.m_maxRadius) {}

void WGeoRect::Serialize(CArchive &ar) {
    WGeoPolygon::Serialize(ar);
    if (ar.IsStoring())
        ar << m_radius << m_maxRadius;
    else
        ar >> m_radius >> m_maxRadius;
}

WGeoShape *WGeoRect::Clone() const { return new WGeoRect(*this); }

// Unlike the ellipse and star, m_rect here keeps the rectangle's own size, so the radius is
// measured in those units before the transform applies.
WGeoPath *WGeoRect::BuildPath() {
    auto *path = new WGeoPath(20);
    if (m_radius != 0)
        path->AddRoundRect(m_rect, m_radius);
    else
        path->AddRect(m_rect);
    return Finish(path);
}

// Succeeds only if the result is still a plain rectangle: rounded corners or a transform that is
// not axis-aligned give FALSE and leave *rect as it was.
BOOL WGeoRect::TransformRect(RECT *rect) const {
    if (rect == nullptr || m_radius != 0 || !m_transform.IsAxisAligned()) return FALSE;
    POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    // The transform may mirror the corners, so the result is sorted again with the larger y on
    // top.
    m_transform.TransformPoints(p, 2);
    *rect = RECT{std::min(p[0].x, p[1].x), std::max(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::min(p[0].y, p[1].y)};
    return TRUE;
}

// At radius 0 handles 4 to 7 fall on the same corners as 0 to 3, and at small radii they lie close
// by, so the second four appear only from radius 11.
int WGeoRect::GetHandleCount() const { return m_radius < 11 ? 4 : 8; }

void WGeoRect::GetHandle(POINT *out, int i) const {
    if (out == nullptr) return;
    const int32_t r = m_radius, L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    // Two handles per corner, where the rounding meets the sides. With left 0, top 200 and radius
    // 25, handle 0 is at 25,200 and handle 7 at 0,175. MoveHandle's cases depend on this order.
    const POINT handles[8] = {{L + r, T}, {R, T - r}, {R - r, B}, {L, B + r},
                              {R - r, T}, {R, B + r}, {L + r, B}, {L, T - r}};
    *out = i >= 0 && i < 8 ? handles[i] : POINT{0, 0};
}

void WGeoRect::MoveHandle(int i, int32_t x, int32_t y) {
    POINT p;
    if (!ToLocal(x, y, &p)) return;
    int64_t r = 0;
    // Each handle slides along its own side: the radius is its distance from the corner, and the
    // other coordinate is ignored. Differences are taken in 64 bits.
    switch (i) {
        case 0: case 6: r = static_cast<int64_t>(p.x) - m_rect.left; break;
        case 1: case 7: r = static_cast<int64_t>(m_rect.top) - p.y; break;
        case 2: case 4: r = static_cast<int64_t>(m_rect.right) - p.x; break;
        case 3: case 5: r = static_cast<int64_t>(p.y) - m_rect.bottom; break;
        default: return;
    }
    // Dragging past the corner gives a square corner, and dragging too far stops at the limit: a
    // distance of 150 with a limit of 100 stores 100.
    if (r < 1) r = 0;
    m_radius = static_cast<int32_t>(std::min<int64_t>(r, m_maxRadius));
    RebuildEditPath();
}

// Scale of 0 to 50, where 50 is the largest radius. Both directions truncate, so radius 25 of 100
// reads as 12, and setting 12 gives 24.
int32_t WGeoRect::GetRoundness() const {
    return m_maxRadius == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(m_radius) * 50 / m_maxRadius);
}

void WGeoRect::SetRoundness(int32_t roundness) {
    m_radius = static_cast<int32_t>(static_cast<int64_t>(roundness) * m_maxRadius / 50);
}

// ---- WGeoEllipse ----

IMPLEMENT_SERIAL(WGeoEllipse, WGeoPolygon, 1)

WGeoEllipse::WGeoEllipse() : m_start(0), m_end(0), m_whole(1), m_pie(1) {}

WGeoEllipse::WGeoEllipse(const RECT &rect) : WGeoPolygon(rect), m_start(0), m_end(0), m_whole(1), m_pie(1) {
    // Replaces the rectangle the base constructor stored; its size and place go into the transform
    // instead.
    m_rect = kLocalSquare;
    m_transform = SquareToRect(rect);
}

WGeoEllipse::WGeoEllipse(const WGeoEllipse &other)
    : WGeoPolygon(other), m_start(other.m_start), m_end(other.m_end), m_whole(other.m_whole), m_pie(other.m_pie) {}

// m_whole is not stored. BuildPath derives it again from the angles, so GetHandleCount is right
// after loading only once a path has been built; BeginEdit does that.
void WGeoEllipse::Serialize(CArchive &ar) {
    WGeoPolygon::Serialize(ar);
    if (ar.IsStoring())
        ar << m_start << m_end << m_pie;
    else
        ar >> m_start >> m_end >> m_pie;
}

WGeoShape *WGeoEllipse::Clone() const { return new WGeoEllipse(*this); }

void WGeoEllipse::SetAngles(int32_t start, int32_t end, int32_t pie) {
    m_start = start;
    m_end = end;
    m_pie = pie;
}

WGeoPath *WGeoEllipse::BuildPath() {
    // Adding a full turn before the remainder brings a negative angle into range: -90000000
    // becomes 270000000. The sum is made in 64 bits because it can exceed int32.
    const int32_t e = static_cast<int32_t>((static_cast<int64_t>(m_end) + kFullTurn) % kFullTurn);
    int32_t s = static_cast<int32_t>((static_cast<int64_t>(m_start) + kFullTurn) % kFullTurn);
    int32_t pie = m_pie;
    if (std::llabs(static_cast<int64_t>(e) - s) > kWholeTolerance) {
        m_whole = 0;
    } else {
        // Only the local copies change, so m_start, m_end and m_pie survive and count again once
        // the angles move apart. Start 10 and end 11 degrees, for example, are drawn whole.
        m_whole = 1;
        s = e;
        pie = 0;
    }
    POINT points[kEllipseRoom];
    uint8_t nodes[kEllipseRoom];
    const int n = GduMakeEllipsePath(500, 500, 1000, 1000, 0, 0, s, e, 1, pie, 0, kEllipseRoom, points, nodes);
    auto *path = new WGeoPath(0);
    // A negative result from the library is treated as an empty path.
    path->SetPoints(points, nodes, std::max(n, 0));
    return Finish(path);
}

// A whole ellipse offers only the start handle. Dragging it more than two degrees from the end
// angle opens the ellipse, and the next build makes the count 2.
int WGeoEllipse::GetHandleCount() const { return m_whole ? 1 : 2; }

void WGeoEllipse::GetHandle(POINT *out, int i) const {
    if (out == nullptr) return;
    // The factor turns millionths of a degree into radians. Handles lie on the circle of radius
    // 500 about 500,500: 90000000 gives 500,1000.
    const double a = (i == 0 ? m_start : m_end) * 1.7453292519943e-8;
    *out = POINT{WRoundToInt32(std::cos(a) * 500) + 500, WRoundToInt32(std::sin(a) * 500) + 500};
}

void WGeoEllipse::MoveHandle(int i, int32_t x, int32_t y) {
    POINT p;
    if (!ToLocal(x, y, &p)) return;
    const double dx = static_cast<double>(p.x) - 500, dy = static_cast<double>(p.y) - 500;
    // The centre has no direction, so the angle stays as it is.
    if (dx == 0 && dy == 0) return;
    // atan2 covers -180 to 180 degrees, so the stored angle may be negative; a point straight
    // below the centre gives -90000000, which BuildPath wraps.
    const int32_t angle = static_cast<int32_t>(static_cast<int64_t>(std::atan2(dy, dx) * 57295779.513082325) % kFullTurn);
    if (i == 0)
        m_start = angle;
    else
        m_end = angle;
    // The pointer's distance chooses the form: 200 from the centre, inside the circle, sets m_pie
    // to 1, while 600 sets it to 0.
    m_pie = std::hypot(dx, dy) < 500 ? 1 : 0;
    RebuildEditPath();
}

// ---- WGeoStar ----

IMPLEMENT_SERIAL(WGeoStar, WGeoPolygon, 1)

WGeoStar::WGeoStar() : m_points(0), m_step(0), m_template(10) {}

WGeoStar::WGeoStar(const RECT &rect, int32_t points) : WGeoPolygon(rect), m_points(0), m_step(0), m_template(10) {
    // The template is one side of the star as three nodes, the middle one being the handle. Its
    // position here is provisional, since SetPointCount lays it from vertex 0 to vertex 1.
    m_template.MoveTo(0, 0);
    m_template.LineTo(0, 500);
    m_template.LineTo(0, 1000);
    m_rect = kLocalSquare;
    // A count out of range is refused, then clamped and set again, so m_step is valid for the
    // rotation below.
    if (!SetPointCount(points)) SetPointCount(std::min<int32_t>(std::max<int32_t>(points, MIN_POINTS), MAX_POINTS));
    // The middle of the side, its handle, drawn in to the inner corner between vertices
    // 0 and 1.
    POINT inner = {500, 500 + kStarInnerRadius};
    WTransform2D half;
    // Half a step points midway between the two vertices: with five points m_step is 720 tenths of
    // a degree, so the turn is 36 degrees.
    half.RotateAbout(m_step / 2, 500, 500);
    half.TransformPoints(&inner, 1);
    m_template.GetPoints()[1] = inner;
    m_template.RecalcBounds();
    m_transform = SquareToRect(rect);
}

WGeoStar::WGeoStar(const RECT &rect) : WGeoStar(rect, g_defaultStarPoints) {}

WGeoStar::WGeoStar(const WGeoStar &other)
    : WGeoPolygon(other), m_points(other.m_points), m_step(other.m_step), m_template(other.m_template) {}

void WGeoStar::SetDefaultPointCount(int32_t points) {
    if (points >= MIN_POINTS && points <= MAX_POINTS) g_defaultStarPoints = points;
}

bool WGeoStar::SetPointCount(int32_t points) {
    // One point would lay the template between two equal vertices; none divides by 0.
    if (points < MIN_POINTS || points > MAX_POINTS) return false;
    m_points = points;
    // Tenths of a degree, rounded down. Seven points give 514, and seven steps make 3598, not a
    // full turn; BuildPath allows for that.
    m_step = 3600 / points;
    // A template that already runs from vertex 0 to vertex 1 stays as it is: laying it
    // again would only add rounding, and a loaded star keeps the template it was
    // stored with.
    const POINT v0 = GetVertex(0), v1 = GetVertex(1);
    const int n = m_template.GetCount();
    if (n >= 2 && m_template.GetPoints()[0].x == v0.x && m_template.GetPoints()[0].y == v0.y &&
        m_template.GetPoints()[n - 1].x == v1.x && m_template.GetPoints()[n - 1].y == v1.y)
        return true;
    // With fewer than two nodes, as in a default-constructed star, there are no two ends to pin,
    // so the writes below must be skipped.
    if (n < 2) {
        m_template.FitBetween(v0, v1);
        return true;
    }
    m_template.FitBetween(v0, v1);
    // Its ends are put exactly on the two vertices, so that laying it again (after
    // loading) finds it in place.
    m_template.GetPoints()[0] = v0;
    m_template.GetPoints()[n - 1] = v1;
    m_template.RecalcBounds();
    return true;
}

// Vertex 0 is the top middle of the square. The others are turned from it directly, not from their
// neighbour, so rounding does not add up.
POINT WGeoStar::GetVertex(int index) const {
    POINT p = {500, 1000};
    if (index > 0) {
        WTransform2D t;
        t.RotateAbout(static_cast<int32_t>(static_cast<int64_t>(index) * m_step), 500, 500);
        t.TransformPoints(&p, 1);
    }
    return p;
}

void WGeoStar::Serialize(CArchive &ar) {
    WGeoPolygon::Serialize(ar);
    if (ar.IsStoring()) {
        m_template.Serialize(ar);
        ar << m_points;
        return;
    }
    // The template has to be read before the count, because SetPointCount compares it with the
    // vertices. m_step is not stored but follows from the count.
    m_template.Serialize(ar);
    int32_t points = 0;
    ar >> points;
    if (m_template.GetCount() < 2 || !SetPointCount(points)) Refuse();
}

WGeoShape *WGeoStar::Clone() const { return new WGeoStar(*this); }

WGeoPath *WGeoStar::BuildPath() {
    auto *path = new WGeoPath(10);
    if (m_points < MIN_POINTS || m_template.GetCount() < 2) return Finish(path);
    // A working copy, because FitBetween moves the path it is called on and m_template must stay
    // between vertices 0 and 1.
    WGeoPath side(m_template);
    const POINT v0 = GetVertex(0);
    path->MoveTo(v0.x, v0.y);
    for (int i = 1; i < m_points; ++i) {
        side.FitBetween(GetVertex(i - 1), GetVertex(i));
        // From node 1 on, since node 0 repeats the end of the side before. Five points with a
        // three-node template give 1 + 5 * 2 = 11 nodes.
        path->AppendFrom(side, 1);
    }
    // The last side runs to vertex 0 itself and not to GetVertex(m_points), which the rounded step
    // can leave short of it.
    side.FitBetween(GetVertex(m_points - 1), v0);
    path->AppendFrom(side, 1);
    // Puts the end exactly on the start before the figure is closed; as this writes the array
    // directly, the bounds need recalculating.
    path->GetPoints()[path->GetCount() - 1] = v0;
    path->RecalcBounds();
    path->CloseFigure();
    return Finish(path);
}

int WGeoStar::GetHandleCount() const { return m_points; }

// Handle 0 is node 1 of the template, and the others are that point turned by whole steps, one for
// each side.
void WGeoStar::GetHandle(POINT *out, int i) const {
    if (out == nullptr) return;
    *out = m_template.GetCount() >= 2 ? m_template.GetPoints()[1] : GetVertex(0);
    if (i > 0) {
        WTransform2D t;
        t.RotateAbout(static_cast<int32_t>(static_cast<int64_t>(i) * m_step), 500, 500);
        t.TransformPoints(out, 1);
    }
}

void WGeoStar::MoveHandle(int i, int32_t x, int32_t y) {
    POINT p;
    if (m_template.GetCount() < 2 || !ToLocal(x, y, &p)) return;
    // Turns the pointer back onto the first side, so any handle edits the one template and all
    // sides change alike. Handle 2 of a five-pointed star turns back by 144 degrees.
    if (i > 0) {
        WTransform2D t;
        t.RotateAbout(static_cast<int32_t>(-static_cast<int64_t>(i) * m_step), 500, 500);
        t.TransformPoints(&p, 1);
    }
    m_template.GetPoints()[1] = p;
    m_template.RecalcBounds();
    RebuildEditPath();
}

// ---- pages of the rectangle, ellipse and star: the page kit's ----

IMPLEMENT_KIT_PAGES(WGeoRect)
IMPLEMENT_KIT_PAGES(WGeoEllipse)
IMPLEMENT_KIT_PAGES(WGeoStar)

// ---- WGeoCurve ----

IMPLEMENT_SERIAL(WGeoCurve, WGeoShape, 1)

WGeoCurve::WGeoCurve() : m_path(new WGeoPath(10)) {}

// Takes ownership of the path, which the destructor deletes. Null gives an empty path, so m_path
// is not null after any of the constructors.
WGeoCurve::WGeoCurve(WGeoPath *path) : m_path(path != nullptr ? path : new WGeoPath(10)) {
    m_path->MarkEditableNodes();
    SetBounds(m_path->GetBounds());
}

// The path is copied in depth, so editing one curve leaves the other alone.
WGeoCurve::WGeoCurve(const WGeoCurve &other) : WGeoShape(other), m_path(new WGeoPath(*other.m_path)) {}

WGeoCurve::~WGeoCurve() {
    AttachEditor(nullptr);  // the editor works on the path
    delete m_path;
}

void WGeoCurve::Serialize(CArchive &ar) {
    WGeoShape::Serialize(ar);
    m_path->Serialize(ar);
}

WGeoShape *WGeoCurve::Clone() const { return new WGeoCurve(*this); }
// A copy the caller owns; changing it does not touch the curve.
WGeoPath *WGeoCurve::BuildPath() { return new WGeoPath(*m_path); }

// A curve has no transform of its own: moves and transforms rewrite its points, and the bounds are
// updated at once.
void WGeoCurve::Offset(int32_t dx, int32_t dy) {
    m_path->Offset(dx, dy);
    SetBounds(m_path->GetBounds());
}

void WGeoCurve::Transform(const WTransform2D &t) {
    m_path->Transform(t);
    SetBounds(m_path->GetBounds());
}

// AttachEditor deletes an editor left from before. Until a factory is set, a curve gets no editor
// here.
void WGeoCurve::BeginEdit() {
    if (g_curveEditorFactory != nullptr) AttachEditor(g_curveEditorFactory(this));
}

BOOL WGeoCurve::UsesDragConstraint() const { return TRUE; }

// One factory serves all curves. It takes effect at the next BeginEdit, and editors already
// attached stay.
void WGeoCurve::SetEditorFactory(EditorFactory factory) { g_curveEditorFactory = factory; }
WGeoCurve::EditorFactory WGeoCurve::GetEditorFactory() { return g_curveEditorFactory; }
