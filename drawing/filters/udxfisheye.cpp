// The fish-eye and wireframe lens devices.
#include "drawing/filters/udxfisheye.h"

#include <cmath>
#include <new>

#include "graphics/geometry/geometry.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/fonts/fonts.h"
#include "drawing/udxfront.h"

namespace {

// Two lens devices that change drawing on its way to the next device; while inactive they pass it
// on untouched. The fish-eye changes geometry: paths and path clips are cut at the lens circle,
// turned into curves and have their points moved, and text joins the same route as glyph paths
// that return through PolyCurve. The wireframe leaves geometry alone and swaps or removes the fill
// and outline in Apply, except that an image is replaced by its rectangle. Both keep their results
// in members, so what they hand on is overwritten by a later call.
const double kHalfPi = 1.5707963267948966;

// The top two bits give the node's kind. Below, 1 is the end of a line and 2 the end node of a
// curve, whose other three points come just before it.
uint8_t Kind(uint8_t node) { return static_cast<uint8_t>(node >> 6); }

// A quick test of the points' box, grown by one unit at the left and bottom, against the square
// round the lens. Touching counts. It may accept a segment that passes a corner of the square
// outside the circle; Crossings then finds nothing. The 64-bit sums keep a lens near the
// coordinate limits from overflowing.
bool MeetsLens(const UdxFishEye *lens, const POINT *p, int n) {
    WorldRect box;
    MtxBoundsOfPoints(p, n, &box);
    --box.left;
    --box.bottom;
    const int64_t l = int64_t(lens->centreX) - lens->radius, r = int64_t(lens->centreX) + lens->radius;
    const int64_t t = int64_t(lens->centreY) + lens->radius, b = int64_t(lens->centreY) - lens->radius;
    return box.left <= r && box.right >= l && box.bottom <= t && box.top >= b;
}

// The ends themselves do not count, so a segment that starts or stops exactly on the circle gains
// no piece of zero length.
bool StrictlyBetween(double v, double a, double b) { return (a < v && v < b) || (b < v && v < a); }

// The segment's crossings with the lens circle, in the order it runs.
int Crossings(const UdxFishEye *lens, POINT from, POINT to, POINT out[2]) {
    const double R = lens->radius;
    const double x0 = double(from.x) - lens->centreX, y0 = double(from.y) - lens->centreY;
    const double x1 = double(to.x) - lens->centreX, y1 = double(to.y) - lens->centreY;
    double xs[2], ys[2];
    int n = 0;
    // A vertical segment has no slope and is solved directly: with radius 100 and x0 = 60, the
    // circle is met at y = -80 and y = 80. A line that only touches the circle's side gives none.
    if (x0 == x1) {
        if (!(-R < x0 && x0 < R)) return 0;
        const double h = std::trunc(std::sqrt(R * R - x0 * x0));
        for (double y : {-h, h})
            if (StrictlyBetween(y, y0, y1)) xs[n] = x0, ys[n++] = y;
    } else {
        // The line y = m x + b is put into the circle's equation, which leaves a quadratic in x.
        // For the level line y = 60 and radius 100, A is 1, B is 0 and disc is 25600, so x is -80
        // and 80.
        const double m = (y1 - y0) / (x1 - x0), b = y0 - m * x0;
        const double A = m * m + 1, B = 2 * m * b;
        const double disc = B * B - 4 * A * (b * b - R * R);
        if (disc < 0) return 0;
        const double root = std::sqrt(disc);
        for (double x : {(-B - root) / (2 * A), (-B + root) / (2 * A)})
            if (StrictlyBetween(x, x0, x1)) xs[n] = x, ys[n++] = m * x + b;
    }
    // In the segment's direction.
    if (n == 2 && (std::fabs(xs[1] - x0) + std::fabs(ys[1] - y0) < std::fabs(xs[0] - x0) + std::fabs(ys[0] - y0))) {
        std::swap(xs[0], xs[1]);
        std::swap(ys[0], ys[1]);
    }
    for (int i = 0; i < n; ++i)
        out[i] = {static_cast<LONG>(std::trunc(xs[i]) + lens->centreX), static_cast<LONG>(std::trunc(ys[i]) + lens->centreY)};
    return n;
}

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, so points mirrored about the
// lens centre stay mirrored.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

// Prepares a path for bending by giving it nodes where it enters and leaves the lens. Bending
// moves only points inside the circle, so a line that crossed it uncut would be distorted outside
// the lens as well. Curves that meet the lens become eight lines first. Both vectors grow in place
// and stay equally long.
void UdxFishEyeSubdivide(const UdxFishEye *lens, std::vector<POINT> *points, std::vector<uint8_t> *nodes) {
    std::vector<POINT> &p = *points;
    std::vector<uint8_t> &n = *nodes;
    // The size is read afresh on each round because the body inserts points.
    for (size_t i = 1; i < p.size(); ++i) {
        const uint8_t kind = Kind(n[i]);
        if (kind == 2 && i >= 3) {
            // A curve away from the lens stays a curve and keeps its four points.
            if (!MeetsLens(lens, &p[i - 3], 4)) continue;
            POINT split[9];
            if (BezSplitBezier(&p[i - 3], split, 8) < 0) continue;
            // The inner pieces become lines with the start node's low flags, less 0x08. The last
            // piece takes the curve end's own flags, so whatever was marked there still sits on
            // the final node.
            const uint8_t inner = static_cast<uint8_t>(((n[i - 3] & 0x3F) & ~0x08) | 0x40);
            const uint8_t last = static_cast<uint8_t>((n[i] & 0x3F) | 0x40);
            // Four points become nine, so five places open up behind the curve's end. The loop
            // then fills i - 2 to i + 5 and leaves the start point as it was.
            p.insert(p.begin() + long(i) + 1, 5, POINT{});
            n.insert(n.begin() + long(i) + 1, 5, 0);
            for (int k = 1; k <= 8; ++k) {
                p[i - 3 + k] = split[k];
                n[i - 3 + k] = k == 8 ? last : inner;
            }
            // With the loop's own step this resumes at i - 2, the first new line. The pieces are
            // of kind 1 now, so the curve branch does not take them again.
            i -= 3;  // the new lines are examined too
        } else if (kind == 1) {
            if (!MeetsLens(lens, &p[i - 1], 2)) continue;
            POINT cross[2];
            const int c = Crossings(lens, p[i - 1], p[i], cross);
            if (!c) continue;
            // The crossings go in before the line's end node, which moves up with its flags
            // intact. The index follows it, so the pieces just cut are not examined again.
            p.insert(p.begin() + long(i), cross, cross + c);
            n.insert(n.begin() + long(i), size_t(c), uint8_t(0x40));
            i += size_t(c);
        }
    }
}

// Moves points along the ray from the lens centre: a positive strength pushes them outward, a
// negative one pulls them inward. The centre, and points on or outside the circle, stay put, which
// keeps the drawing joined at the rim.
void UdxFishEyeBendPoints(const UdxFishEye *lens, POINT *points, int count) {
    const double R = lens->radius;
    if (lens->strength == 0 || lens->radius <= 0) return;
    for (int i = 0; i < count; ++i) {
        const double dx = double(points[i].x) - lens->centreX, dy = double(points[i].y) - lens->centreY;
        if (dx == 0 && dy == 0) continue;
        // The angle is kept in whole thousandths of a radian, and the distance below in whole
        // units.
        const double angle = std::trunc(std::atan2(dy, dx) * 1000);
        double r = std::trunc(std::hypot(dx, dy));
        if (r >= R) continue;
        double k = lens->strength * 0.01;
        if (k > 0) {
            // Strength is used up in passes of at most 100 per cent, so 150 makes one full pass
            // and one of half weight on the result. With radius 1000, a point at distance 500 goes
            // to 707 at strength 100, since the sine of 45 degrees is 0.7071, and to 603 at
            // strength 50.
            while (k > 0) {
                const double w = k < 1 ? k : 1, t = r / R;
                double f = t + (std::sin(t * kHalfPi) - t) * w;
                if (f > 1) f = 1;
                r = std::trunc(R * f);
                k -= 1;
            }
        } else {
            // The arcsine undoes the sine of the other branch: at strength -100 the distance 500
            // becomes 333.
            while (k < 0) {
                const double w = -k < 1 ? -k : 1, t = r / R;
                double f = t + (std::asin(t) / kHalfPi - t) * w;
                if (f < 0) f = 0;
                r = std::trunc(R * f);
                k += 1;
            }
        }
        const double theta = angle * 0.001;
        points[i] = {static_cast<LONG>(lens->centreX + RoundAway(std::cos(theta) * r)),
                     static_cast<LONG>(lens->centreY + RoundAway(std::sin(theta) * r))};
    }
}

// The order matters. Subdividing needs lines to cut at the circle, and only after that are lines
// made into curves, because a line with two moved ends would still be straight. The control points
// are bent along with the nodes.
void UdxFishEyeBendPath(const UdxFishEye *lens, const POINT *points, const uint8_t *nodes, int count,
                        std::vector<POINT> *outPoints, std::vector<uint8_t> *outNodes) {
    std::vector<POINT> p(points, points + count);
    std::vector<uint8_t> n(nodes, nodes + count);
    UdxFishEyeSubdivide(lens, &p, &n);
    // Every line becomes a curve of three nodes at most.
    const size_t capacity = p.size() * 3;
    outPoints->assign(capacity, POINT{});
    outNodes->assign(capacity, 0);
    // The return value is the number of nodes really made; both vectors shrink to it from their
    // largest possible size.
    const int made = GduLinesToCurves(p.data(), n.data(), int(p.size()), outPoints->data(), outNodes->data(),
                                      int(capacity));
    outPoints->resize(size_t(made));
    outNodes->resize(size_t(made));
    UdxFishEyeBendPoints(lens, outPoints->data(), made);
}

// ---- Fish-eye device ----

UdxFishEyeDevice::UdxFishEyeDevice(UdxFront *owner, UdxDevice *next, const UdxFishEye *lens, uint32_t key)
    : UdxLensDevice(owner, next, lens, key) {}

// Covers a device destroyed in the middle of a text group, with its font still held.
UdxFishEyeDevice::~UdxFishEyeDevice() { ReleaseFont(); }

void UdxFishEyeDevice::ReleaseFont() {
    if (font_) FMReleaseFont(font_);
    font_ = 0;
}

int UdxFishEyeDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                const WorldRect *bounds, WorldRect *drawn) {
    if (!active_ || count <= 0 || !points || !nodes)
        return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    WorldRect b;
    if (bounds) {
        // The sum is taken in 64 bits, as two large coordinates of the same sign would overflow
        // 32.
        const int32_t mx = int32_t((int64_t(bounds->left) + bounds->right) / 2);
        const int32_t my = int32_t((int64_t(bounds->top) + bounds->bottom) / 2);
        POINT edge[8] = {{bounds->left, bounds->top},    {mx, bounds->top},     {bounds->right, bounds->top},
                         {bounds->right, my},            {bounds->right, bounds->bottom}, {mx, bounds->bottom},
                         {bounds->left, bounds->bottom}, {bounds->left, my}};
        // The corners alone would not do: when they lie outside the circle they do not move, while
        // an edge's middle may be inside and bulge past the old bounds. Eight points follow the
        // frame more closely.
        UdxFishEyeBendPoints(&lens_, edge, 8);
        MtxBoundsOfPoints(edge, 8, &b);
    }
    UdxFishEyeBendPath(&lens_, points, nodes, count, &points_, &nodes_);
    // The path lives in points_ and nodes_, which AddClippingRegion uses as well, so the pointers
    // hold only until the next path or clip is bent.
    return next_->PolyCurve(style, int(points_.size()), points_.data(), nodes_.data(), bounds ? &b : nullptr, drawn);
}

// Only path shapes can be bent; a region of another kind, or an empty one, goes on as it is.
int UdxFishEyeDevice::AddClippingRegion(const GduShape *region, int combine, int flag) {
    if (!active_ || !region || region->kind != GDU_SHAPE_PATH || region->count <= 0)
        return next_->AddClippingRegion(region, combine, flag);
    UdxFishEyeBendPath(&lens_, region->points, region->nodes, region->count, &points_, &nodes_);
    GduShape bent = {};
    bent.kind = GDU_SHAPE_PATH;
    bent.count = int32_t(points_.size());
    bent.points = points_.data();
    bent.nodes = nodes_.data();
    return next_->AddClippingRegion(&bent, combine, flag);
}

int UdxFishEyeDevice::QueryCapability(int code, const void *argument) {
    if (active_ && (code == 7 || code == 8 || code == 9 || code == 21)) return 0;
    return next_->QueryCapability(code, argument);
}

// While the lens is active the next device never hears of the group. The values are only stored,
// for SetTextStyle and DrawChars to use.
int UdxFishEyeDevice::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (!active_) return next_->BeginTextGroup(style, matrix, rect);
    textStyle_ = style ? *style : UdxStyle{};
    if (matrix) textMatrix_ = *matrix;
    else MtxIdentity(&textMatrix_);
    textRect_ = rect ? *rect : WorldRect{};
    greeked_ = 0;
    return 0;
}

int UdxFishEyeDevice::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                   int32_t rotation) {
    if (!active_) return next_->SetTextStyle(style, face, styleBits, size, rotation);
    request_.face = face;
    request_.style = styleBits;
    request_.size = size;
    request_.rotation = rotation;
    // Both the size test and the font depend on the group's matrix, so BeginTextGroup must have
    // run before this.
    greeked_ = UdxTextTooSmall(next_, &request_, &textMatrix_, 10);
    ReleaseFont();
    font_ = FMCreateFont(nullptr, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, 0);
    return 0;
}

int UdxFishEyeDevice::DrawChar(uint32_t code, const POINT *point) {
    const uint16_t c = static_cast<uint16_t>(code);
    // The qualified name calls this class's own DrawChars even if a derived class overrides it.
    return UdxFishEyeDevice::DrawChars(1, &c, point);
}

int UdxFishEyeDevice::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    if (!active_) return next_->DrawChars(count, codes, points);
    if (!textStyle_.fill && !textStyle_.outline) return 0;
    if (greeked_) {
        // Greeked text goes straight to the next device and so is not bent.
        UdxDrawGreekedText(next_, font_, &request_, codes, count, points, &textMatrix_, request_.rotation, &textStyle_);
        return 0;
    }
    UdxStyle copy = textStyle_;
    // The glyph paths come back through this device's PolyCurve and are bent there.
    return UdxDrawGlyphText(this, font_, &request_, codes, count, points, &textMatrix_, request_.rotation, &copy,
                            &textRect_, nullptr)
               ? 0
               : UDX_ERR_FAILED;
}

int UdxFishEyeDevice::EndTextGroup() {
    if (!active_) return next_->EndTextGroup();
    // While active there is no group open further down, so only the font has to be cleared up.
    ReleaseFont();
    greeked_ = 0;
    return 0;
}

int UdxFishEyeDevice::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                     int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                     const uint16_t *codes, int count, const WorldRect *rect) {
    if (!active_)
        return next_->SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
    // A negative count stands for codes that end with a zero, and null codes count as none.
    if (count < 0) {
        count = 0;
        while (codes && codes[count]) ++count;
    }
    int32_t tag = 0;
    int result = BeginTextObject(&tag);
    if (!result) result = UdxFishEyeDevice::BeginTextGroup(style, matrix, rect);
    if (!result) result = UdxFishEyeDevice::SetTextStyle(style, face, styleBits, size, rotation);
    if (!result) result = UdxFishEyeDevice::DrawChars(count, codes, points);
    // Runs after a failed step too, which does no harm: while active it only releases the font and
    // clears a flag.
    UdxFishEyeDevice::EndTextGroup();
    EndTextObject();
    return result;
}

// ---- Wireframe device ----

UdxWireframeDevice::UdxWireframeDevice(UdxFront *owner, UdxDevice *next, const UdxWireframe *record, uint32_t key)
    : UdxLensDevice(owner, next, record, key) {
    // Mode 2 puts the lens's own pen or fill in place of the object's, and mode 1 removes it. The
    // replacements are built once here, because Apply hands out pointers to them.
    if (lens_.outlineMode == 2) {
        outline_.flags = 2;
        outline_.width = 1;
        outline_.color = lens_.outlineColor;
    }
    if (lens_.fillMode == 2) {
        fill_.type = FILL_UNIFORM;
        fill_.uniform.color = lens_.fillColor;
        fill_.uniform.screen.angle = 45000000;
        fill_.uniform.screen.frequency = 60;
    }
}

// Builds the changed style in style_ and leaves the caller's untouched. The returned pointer is
// good only until the next call. A missing fill or outline is not added, and a fill of type 0
// stays as it is; modes other than 1 and 2 change nothing.
const UdxStyle *UdxWireframeDevice::Apply(const UdxStyle *style) {
    if (!style) return nullptr;
    style_ = *style;
    if (style->fill && style->fill->type != 0) {
        if (lens_.fillMode == 2) style_.fill = &fill_;
        else if (lens_.fillMode == 1) style_.fill = nullptr;
    }
    if (style->outline) {
        if (lens_.outlineMode == 2) style_.outline = &outline_;
        else if (lens_.outlineMode == 1) style_.outline = nullptr;
    }
    return &style_;
}

int UdxWireframeDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                  const WorldRect *bounds, WorldRect *drawn) {
    return next_->PolyCurve(active_ ? Apply(style) : style, count, points, nodes, bounds, drawn);
}

int UdxWireframeDevice::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                  int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    return next_->Rectangle(active_ ? Apply(style) : style, cx, cy, width, height, radius, rotation, bounds, drawn);
}

int UdxWireframeDevice::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                                const WorldRect *bounds, WorldRect *drawn) {
    return next_->Ellipse(active_ ? Apply(style) : style, cx, cy, width, height, startAngle, endAngle, pie, rotation,
                          bounds, drawn);
}

int UdxWireframeDevice::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    // The text calls change only the style; characters and their positions are not altered by this
    // device.
    return next_->BeginTextGroup(active_ ? Apply(style) : style, matrix, rect);
}

int UdxWireframeDevice::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                     int32_t rotation) {
    return next_->SetTextStyle(active_ ? Apply(style) : style, face, styleBits, size, rotation);
}

int UdxWireframeDevice::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                       int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                       const uint16_t *codes, int count, const WorldRect *rect) {
    return next_->SimpleWideText(active_ ? Apply(style) : style, face, styleBits, size, rotation, matrix, points, codes,
                                 count, rect);
}

int UdxWireframeDevice::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                                  int32_t word2) {
    // Without bounds there is no rectangle to draw in the image's place, so the image itself is
    // forwarded.
    if (!active_ || !bounds) return next_->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    POINT rect[5];
    uint8_t rectNodes[5];
    WorldRect box;
    UdxPlacedRectPath(*bounds, placement, rect, rectNodes, &box);
    // The pixels are dropped: the placed rectangle is drawn as a closed path of five points in the
    // changed style, with its own box as the bounds.
    return next_->PolyCurve(Apply(style), 5, rect, rectNodes, &box, nullptr);
}
