/*
 * Clips a segment to a rectangle exactly, using integers only. The segment runs from t = 0 to t =
 * 1; each edge gives a fraction that either raises the entry parameter or lowers the exit one, and
 * the segment misses when entry passes exit. Fractions are compared by cross products in 128 bits,
 * since these can outgrow 64. The surviving parameters are then turned into points, with one
 * division for each computed coordinate.
 */
#include "bmpclip.h"

#include <cstdint>

namespace {

/* Signed 128-bit values as sign and magnitude, enough for products of two 33-bit
 * differences and the divisions of the edge formulas. */
struct Wide {
    // Never set for zero, so that Compare sees just one zero.
    bool negative;
    uint64_t high, low;
};

Wide Mul(int64_t a, int64_t b)
{
    bool negative = (a < 0) != (b < 0);
    uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t x0 = x & 0xFFFFFFFFu, x1 = x >> 32, y0 = y & 0xFFFFFFFFu, y1 = y >> 32;
    uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    // Sums three values below 2^32, so it cannot overflow, and its upper half carries into high.
    // For (2^32 + 2)(2^32 + 3), middle is 5, low is 5 * 2^32 + 6 and high is 1.
    uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    Wide w;
    w.low = (p00 & 0xFFFFFFFFu) | (middle << 32);
    w.high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    w.negative = negative && (w.high | w.low);
    return w;
}

int CompareMagnitude(const Wide &a, const Wide &b)
{
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
        return a.low < b.low ? -1 : 1;
    return 0;
}

int Compare(const Wide &a, const Wide &b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int c = CompareMagnitude(a, b);
    // Among negatives the larger magnitude is the smaller value: -5 sorts before -3.
    return a.negative ? -c : c;
}

/* a / b truncated toward zero, b != 0; the quotient fits 64 bits for the callers. */
int64_t Divide(const Wide &a, int64_t b)
{
    uint64_t d = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t quotient = 0, remainder = 0;
    // Binary long division, one dividend bit per step from the top.
    for (int bit = 127; bit >= 0; --bit) {
        uint64_t next = bit >= 64 ? (a.high >> (bit - 64)) & 1 : (a.low >> bit) & 1;
        bool carry = remainder >> 63;
        remainder = remainder << 1 | next;
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    int64_t q = static_cast<int64_t>(quotient);
    // The sign is applied after dividing magnitudes, which gives the truncation: -7 / 2 is -3.
    return a.negative != (b < 0) ? -q : q;
}

/* A parameter t = num / den of the segment, den > 0, with the edge that set it. */
struct Param {
    int64_t num, den;
    int edge; // -1 none, 0 vertical edge, 1 horizontal edge
    // The edge's own coordinate, copied to the output so that the point lies exactly on the edge.
    int64_t at;
};

int CompareParam(const Param &a, const Param &b)
{
    // Cross multiplying keeps the order only because both denominators are positive: 1/3 against
    // 2/5 compares 5 with 6.
    return Compare(Mul(a.num, b.den), Mul(b.num, a.den));
}

BmpPoint PointAt(const Param &p, int64_t x1, int64_t y1, int64_t dx, int64_t dy, const BmpPoint *end)
{
    BmpPoint out;
    if (p.edge < 0) {
        out = *end;
    } else if (p.edge == 0) {
        out.x = static_cast<int32_t>(p.at);
        // dx is not 0 here, since a vertical edge is recorded only when the segment moves in x.
        // From (0, 0) to (10, 5), edge X = 4 gives y = 4 * 5 / 10 = 2.
        out.y = static_cast<int32_t>(y1 + Divide(Mul(p.at - x1, dy), dx));
    } else {
        out.y = static_cast<int32_t>(p.at);
        out.x = static_cast<int32_t>(x1 + Divide(Mul(p.at - y1, dx), dy));
    }
    return out;
}

} // namespace

int BmpClipLine(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                const BmpRect *rect)
{
    if (!first || !second || !rect)
        return 0;
    const int64_t x1 = first->x, y1 = first->y, dx = static_cast<int64_t>(second->x) - x1,
                  dy = static_cast<int64_t>(second->y) - y1;
    // Constraints p t <= q, in the order left, right, bottom, top.
    const int64_t p[4] = {-dx, dx, -dy, dy};
    const int64_t q[4] = {x1 - rect->left, rect->right - x1, y1 - rect->bottom, rect->top - y1};
    const int64_t edge[4] = {rect->left, rect->right, rect->bottom, rect->top};
    Param enter{0, 1, -1, 0}, leave{1, 1, -1, 0};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this edge: it is either wholly outside or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return 0;
            continue;
        }
        // Signs are flipped to keep den positive. With x1 = 0, dx = 10 and left = 4, p = -10 and q
        // = -4 become 4/10.
        Param r{p[i] < 0 ? -q[i] : q[i], p[i] < 0 ? -p[i] : p[i], i / 2, edge[i]};
        if (p[i] < 0) {
            // Strict comparison keeps edge -1 on a tie, so an end point lying on an edge is
            // returned unchanged.
            if (CompareParam(r, enter) > 0)
                enter = r;
        } else if (CompareParam(r, leave) < 0) {
            leave = r;
        }
    }
    if (CompareParam(enter, leave) > 0)
        return 0;
    // Both points are computed before either output is written, so the outputs may be the input
    // points themselves.
    const BmpPoint a = PointAt(enter, x1, y1, dx, dy, first), b = PointAt(leave, x1, y1, dx, dy, second);
    if (outFirst)
        *outFirst = a;
    if (outSecond)
        *outSecond = b;
    return 1;
}
