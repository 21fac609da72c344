// Shape paths for drivers and objects without rectangle or ellipse primitives.
#include "graphics/geometry/gdushape.h"

#include <cmath>
#include <cstring>

#include "graphics/geometry/georound.h"
#include "graphics/geometry/nodepath.h"
#include "base/base.h"

namespace {

// Angles are whole millionths of a degree held in 64 bits, so adding turns to any 32-bit input
// cannot overflow and the tests for quarter and full-turn boundaries are exact.
constexpr int64_t kTurn = 360000000;
constexpr int64_t kQuarter = 90000000;
constexpr double kPi = 3.14159265358979323846;

double Radians(int64_t millionths) { return static_cast<double>(millionths) * kPi / 180000000.0; }

// Replaces the type bits and keeps the rest of the node byte, so kind, closed and marked flags
// survive a change of type.
uint8_t WithType(uint8_t node, int type) { return static_cast<uint8_t>((node & ~NODE_TYPE_MASK) | (type << 4)); }

}  // namespace

// Builds the outline in three stages: arc pieces of at most a quarter on a circle of radius 256,
// then the optional second arc of a ring, then scaling, rotation and translation in one final
// pass. The output arrays may already be partly written when a capacity check returns 0, so their
// content counts only with a non-zero result.
int GduMakeEllipsePath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t innerWidth,
                       int32_t innerHeight, int32_t startAngle, int32_t endAngle, int direction, int pie,
                       int32_t rotation, int capacity, POINT *points, uint8_t *nodes) {
    if (capacity < 6) return 0;
    const bool ring = innerWidth > 0 && innerHeight > 0;
    double w = std::fabs(static_cast<double>(width)), h = std::fabs(static_cast<double>(height));
    double iw = std::fabs(static_cast<double>(innerWidth)), ih = std::fabs(static_cast<double>(innerHeight));
    // The first arc is drawn with w and h and the second is scaled from it by iw / w and ih / h.
    // Swapping the sizes makes the inner outline come first, which is how a ring is reversed.
    if (ring && direction == 0) {
        std::swap(w, iw);
        std::swap(h, ih);
    }

    int64_t start = startAngle, end = endAngle;
    // Adds just enough whole turns to make a negative start non-negative: -90000000 becomes
    // 270000000, and -360000000 becomes 0. The quarter arithmetic in the loop relies on this,
    // since integer division rounds towards zero.
    if (start < 0) start += ((-start + kTurn - 1) / kTurn) * kTurn;
    // Moves the end past the start by whole turns. A start of 270 and an end of 90 degrees give
    // 450, half a turn; equal angles give exactly one turn, the full ellipse.
    if (end <= start) end += ((start - end) / kTurn + 1) * kTurn;
    const bool full = end - start == kTurn;

    // The pie relies on this clearing: points[0] is never set before the ring stage and must be
    // the centre (0, 0). The whole capacity is cleared, not just the part that gets used.
    std::memset(points, 0, sizeof(POINT) * capacity);
    std::memset(nodes, 0, static_cast<size_t>(capacity));

    int j = 0;
    if (pie) {
        nodes[0] = NODE_MOVE | NODE_CLOSED;
        nodes[1] = NODE_LINE;
        j = 1;
    } else if (full) {
        nodes[0] = WithType(NODE_MOVE | NODE_CLOSED, start % kQuarter == 0 ? NODE_TYPE_SYMMETRIC : NODE_TYPE_SMOOTH);
    }
    const int arcStart = j;
    nodes[j] |= NODE_MARKED;

    // Cuts the arc at multiples of a quarter turn. A full ellipse starting at 0 takes 4 pieces and
    // 13 points; one starting at 45 degrees takes 5 pieces and 16 points, because its first and
    // last pieces are eighths.
    for (int64_t a0 = start; a0 < end;) {
        int64_t a1 = (a0 / kQuarter + 1) * kQuarter;
        if (a1 > end) a1 = end;
        if (j + 3 > capacity - 1) return 0;
        const double theta = Radians(a1 - a0);
        // The quotient equals tan(theta / 4), and 341.33 is 4/3 of the radius 256, the usual
        // handle length for a Bezier arc. A quarter gives 0.4142 * 341.33 = 141.4, cut to 141, so
        // the piece from (256, 0) to (0, 256) has controls (256, 141) and (141, 256).
        const int32_t k = GeoTruncate((1 - std::cos(theta / 2)) / std::sin(theta / 2) * 341.3333333333333);
        const POINT p0 = {GeoRound(256 * std::cos(Radians(a0))), GeoRound(256 * std::sin(Radians(a0)))};
        const POINT p3 = {GeoRound(256 * std::cos(Radians(a1))), GeoRound(256 * std::sin(Radians(a1)))};
        points[j] = p0;
        points[j + 1] = {p0.x - p0.y * k / 256, p0.y + p0.x * k / 256};
        points[j + 2] = {p3.x + p3.y * k / 256, p3.y - p3.x * k / 256};
        points[j + 3] = p3;
        nodes[j + 1] = NODE_CONTROL;
        nodes[j + 2] = NODE_CONTROL;
        // Handles are equally long on both sides of a joint only between two whole quarters; next
        // to a shorter piece the joint is merely smooth.
        const bool smoothOn = a1 - a0 == kQuarter && a1 + kQuarter <= end;
        nodes[j + 3] = WithType(NODE_CURVE, smoothOn ? NODE_TYPE_SYMMETRIC : NODE_TYPE_SMOOTH);
        j += 3;
        a0 = a1;
    }
    int last = j;
    nodes[last] |= NODE_MARKED;
    if (pie) {
        nodes[last] = WithType(nodes[last], NODE_TYPE_CUSP);
        if (last + 1 > capacity - 1) return 0;
        ++last;
        points[last] = {0, 0};
        nodes[last] = NODE_LINE | NODE_CLOSED;
    } else if (full) {
        // The last point coincides with the first in a full ellipse, so it carries the closed flag
        // and gives up the mark, which stays on the start node.
        nodes[last] = WithType(static_cast<uint8_t>((nodes[last] & ~NODE_MARKED) | NODE_CLOSED),
                               end % kQuarter == 0 ? NODE_TYPE_SYMMETRIC : NODE_TYPE_SMOOTH);
    }

    if (ring) {
        const int arcEnd = pie ? last - 1 : last;  // the outer arc without the centre points
        const int arcCount = arcEnd - arcStart + 1;
        const double sx = iw / w, sy = ih / h;
        auto inner = [&](int i) {
            return POINT{GeoTruncate(points[i].x * sx + 0.5), GeoTruncate(points[i].y * sy + 0.5)};
        };
        // Pie: the former centre point becomes the inner arc's first point.
        const int first = pie ? last : last + 1;
        if (first + arcCount > capacity) return 0;
        for (int k = 0; k < arcCount; ++k) {
            // Copies the arc backwards, so the two outlines of a ring run in opposite directions.
            // The node bytes are reversed with the points, which leaves the wrong kinds at both
            // ends; the lines below repair them.
            points[first + k] = inner(arcEnd - k);
            nodes[first + k] = nodes[arcEnd - k];
        }
        const int innerLast = first + arcCount - 1;
        nodes[innerLast] = static_cast<uint8_t>((nodes[innerLast] & NODE_TYPE_MASK) | NODE_CURVE | NODE_CLOSED);
        if (pie) {
            nodes[first] = static_cast<uint8_t>(NODE_LINE | (nodes[first] & NODE_MARKED));
            // A quarter pie ring uses points 1 to 4 for the first arc and 5 to 8 for the second.
            // Point 0 moves from the centre to point 8, so the figure closes along the arc's end.
            points[0] = points[innerLast];
        } else {
            nodes[first] = static_cast<uint8_t>((nodes[first] & ~(NODE_KIND_MASK | NODE_TYPE_MASK)) | NODE_MOVE);
        }
        last = innerLast;
    } else if (direction == 0) {
        // Swapping the points alone is enough for the kinds, since control points sit at the same
        // positions counted from either end.
        for (int a = 0, b = last; a < b; ++a, --b) std::swap(points[a], points[b]);
    }

    const double r = Radians(rotation), c = std::cos(r), s = std::sin(r);
    for (int i = 0; i <= last; ++i) {
        // Radius 256 stands for half the size, hence 512: with a width of 100, x = 256 becomes 50.
        const double x = points[i].x * w / 512, y = points[i].y * h / 512;
        points[i].x = GeoTruncate(cx + x * c + y * s + 0.5);
        points[i].y = GeoTruncate(cy - x * s + y * c + 0.5);
    }
    return last + 1;
}

int GduMakeRoundRectPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t rotation,
                         int capacity, POINT *points, uint8_t *nodes) {
    const int64_t w = width, h = height;
    int count;
    if (radius <= 0) {
        if (capacity < 5) return 0;
        count = 5;
        GduMakeRectPath(0, 0, width, height, points, nodes);
    } else {
        if (capacity < 17) return 0;
        count = 17;
        // A zero or negative side flips the sign of the radius on that axis, so the corners still
        // bend inwards from the edges.
        const int64_t rx = w <= 0 ? -static_cast<int64_t>(radius) : radius;
        const int64_t ry = h <= 0 ? -static_cast<int64_t>(radius) : radius;
        // Controls lie 0.45 of the radius from the corner. With radius 100, the curve leaving (w -
        // 100, 0) has controls (w - 45, 0) and (w, 45). The 64-bit product matters, as 9 * radius
        // passes the 32-bit range above 238609294.
        const int64_t hx = 9 * rx / 20, hy = 9 * ry / 20;
        const int64_t xy[17][2] = {{rx, 0},     {w - rx, 0}, {w - hx, 0}, {w, hy},      {w, ry},  {w, h - ry},
                                   {w, h - hy}, {w - hx, h}, {w - rx, h}, {rx, h},      {hx, h},  {0, h - hy},
                                   {0, h - ry}, {0, ry},     {0, hy},     {hx, 0},      {rx, 0}};
        for (int i = 0; i < 17; ++i) points[i] = {GeoSaturate(xy[i][0]), GeoSaturate(xy[i][1])};
        nodes[0] = 0x1C;
        for (int i = 0; i < 4; ++i) {
            nodes[1 + 4 * i] = 0x54;
            nodes[2 + 4 * i] = 0xC0;
            nodes[3 + 4 * i] = 0xC0;
            nodes[4 + 4 * i] = 0x94;
        }
        // Overrides the byte the loop has just stored here, because the last point repeats point 0
        // and ends the figure.
        nodes[16] = 0x98;
    }
    const double r = Radians(rotation), c = std::cos(r), s = std::sin(r);
    const double w2 = w / 2.0, h2 = h / 2.0;
    // Subtracts the rotated half-diagonal from the centre, so that the corner-based points turn
    // about (cx, cy) and not about their own origin.
    const double ox = cx + h2 * s - w2 * c, oy = cy - w2 * s - h2 * c;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        points[i].x = GeoTruncate(ox + x * c - y * s + 0.5);
        points[i].y = GeoTruncate(oy + x * s + y * c + 0.5);
    }
    return count;
}

// There is no capacity argument: the caller must provide room for five points, and five node bytes
// unless nodes is null. The corners keep the given order, so exchanging x1 and x2 reverses the
// direction of travel.
int GduMakeRectPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, POINT *points, uint8_t *nodes) {
    points[0] = {x1, y1};
    points[1] = {x2, y1};
    points[2] = {x2, y2};
    points[3] = {x1, y2};
    points[4] = {x1, y1};
    if (nodes) {
        const uint8_t rect[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
        std::memcpy(nodes, rect, 5);
    }
    return 1;
}

// Reads points[0] before looking at count, hence the need for at least one point.
void GduGetPointsBounds(const POINT *points, int count, WorldRect *bounds) {
    WorldRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        if (points[i].x < r.left) r.left = points[i].x;
        if (points[i].x > r.right) r.right = points[i].x;
        if (points[i].y > r.top) r.top = points[i].y;
        if (points[i].y < r.bottom) r.bottom = points[i].y;
    }
    *bounds = r;
}
