#include "graphics/bitmap/kernels/bmpclip.h"

#include <cstdint>

namespace {

/* Signed 128-bit values as sign and magnitude, enough for products of two 34-bit
 * differences and the divisions of the edge formulas. */
struct Wide {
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
    return a.negative ? -c : c;
}

/* a / b truncated toward zero, b != 0; the quotient fits 64 bits for the callers. */
int64_t Divide(const Wide &a, int64_t b)
{
    uint64_t d = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    uint64_t quotient = 0, remainder = 0;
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
    return a.negative != (b < 0) ? -q : q;
}

/* Points and rectangles of the case analysis: 64-bit, so that the mirrors and the
 * quarter turn of any 32-bit input stay exact. */
struct Pt {
    int64_t x, y;
};

struct Box {
    int64_t xmin, ymax, xmax, ymin;
};

inline bool Inside(const Pt &p, const Box &r)
{
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

inline int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

/* The point of the segment on the vertical line x = X or the horizontal line y = Y,
 * computed from the first end point. */
Pt OnVertical(const Pt &a, const Pt &b, int64_t X)
{
    return Pt{X, a.y + Divide(Mul(X - a.x, b.y - a.y), b.x - a.x)};
}

Pt OnHorizontal(const Pt &a, const Pt &b, int64_t Y)
{
    return Pt{a.x + Divide(Mul(Y - a.y, b.x - a.x), b.y - a.y), Y};
}

/* Which edge the segment leaves by, its second end point being outside and the segment
 * known to meet the rectangle: the edges the point is beyond, and between a vertical and
 * a horizontal one the slope against the ray to their corner (the sooner crossing wins;
 * through the corner both formulas give the corner). */
Pt Exit(const Pt &a, const Pt &b, const Box &r)
{
    const bool right = b.x > r.xmax, left = b.x < r.xmin, top = b.y > r.ymax, bottom = b.y < r.ymin;
    const bool vertical = right || left, horizontal = top || bottom;
    const int64_t X = right ? r.xmax : r.xmin, Y = top ? r.ymax : r.ymin;
    if (vertical && horizontal) {
        // |Y - y1| / |dy| < |X - x1| / |dx|: the horizontal edge comes first.
        if (Compare(Mul(Abs(Y - a.y), Abs(b.x - a.x)), Mul(Abs(X - a.x), Abs(b.y - a.y))) < 0)
            return OnHorizontal(a, b, Y);
        return OnVertical(a, b, X);
    }
    return vertical ? OnVertical(a, b, X) : OnHorizontal(a, b, Y);
}

int CaseInside(Pt *o1, Pt *o2, const Pt &a, const Pt &b, const Box &r)
{
    if (!Inside(a, r))
        return 0;
    *o1 = a;
    *o2 = Inside(b, r) ? b : Exit(a, b, r);
    return 1;
}

/* First point left of the rectangle, y between: the segment enters by the left edge
 * unless it passes above the top-left or below the bottom-left corner. */
int CaseEdge(Pt *o1, Pt *o2, const Pt &a, const Pt &b, const Box &r)
{
    if (!(a.x < r.xmin && a.y >= r.ymin && a.y <= r.ymax))
        return 0;
    if (b.x < r.xmin)
        return 0;
    const int64_t dx = b.x - a.x, dy = b.y - a.y, run = r.xmin - a.x; // dx >= run > 0
    if (Compare(Mul(dy, run), Mul(r.ymax - a.y, dx)) > 0)
        return 0; // above the top-left corner and still climbing
    if (Compare(Mul(dy, run), Mul(r.ymin - a.y, dx)) < 0)
        return 0; // below the bottom-left corner and still falling
    *o1 = OnVertical(a, b, r.xmin);
    *o2 = Inside(b, r) ? b : Exit(a, b, r);
    return 1;
}

/* First point left of and above the rectangle: the segment enters by the left or the
 * top edge, whichever line it crosses later, unless it passes below the bottom-left or
 * right of the top-right corner. */
int CaseCorner(Pt *o1, Pt *o2, const Pt &a, const Pt &b, const Box &r)
{
    if (!(a.x < r.xmin && a.y > r.ymax))
        return 0;
    if (b.x < r.xmin || b.y > r.ymax)
        return 0;
    const int64_t dx = b.x - a.x, fall = a.y - b.y, run = r.xmin - a.x, drop = a.y - r.ymax; // all > 0
    if (Compare(Mul(run, fall), Mul(drop, dx)) >= 0) {
        // Reaches x min no sooner than y max: enters by the left edge, if not below it.
        if (Compare(Mul(run, fall), Mul(a.y - r.ymin, dx)) > 0)
            return 0;
        *o1 = OnVertical(a, b, r.xmin);
    } else {
        // Enters by the top edge, if not right of it.
        if (Compare(Mul(drop, dx), Mul(r.xmax - a.x, fall)) > 0)
            return 0;
        *o1 = OnHorizontal(a, b, r.ymax);
    }
    *o2 = Inside(b, r) ? b : Exit(a, b, r);
    return 1;
}

typedef int (*Case)(Pt *, Pt *, const Pt &, const Pt &, const Box &);

/* A map of the plane: an optional quarter turn (x, y) -> (y, -x), then mirrors. */
struct Map {
    bool turn, mirrorX, mirrorY;

    Pt Forward(Pt p) const
    {
        if (turn)
            p = Pt{p.y, -p.x};
        if (mirrorX)
            p.x = -p.x;
        if (mirrorY)
            p.y = -p.y;
        return p;
    }

    Pt Back(Pt p) const
    {
        if (mirrorX)
            p.x = -p.x;
        if (mirrorY)
            p.y = -p.y;
        if (turn)
            p = Pt{-p.y, p.x};
        return p;
    }

    Box Forward(Box r) const
    {
        if (turn)
            r = Box{r.ymin, -r.xmin, r.ymax, -r.xmax};
        if (mirrorX)
            r = Box{-r.xmax, r.ymax, -r.xmin, r.ymin};
        if (mirrorY)
            r = Box{r.xmin, -r.ymin, r.xmax, -r.ymax};
        return r;
    }
};

Pt ToPt(const BmpPoint &p)
{
    return Pt{p.x, p.y};
}

BmpPoint ToPoint(const Pt &p)
{
    return BmpPoint{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
}

Box ToBox(const BmpClipRect &r)
{
    return Box{r.left, r.top, r.right, r.bottom};
}

int RunCase(Case c, const Map &map, BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first,
            const BmpPoint *second, const BmpClipRect *rect)
{
    if (!first || !second || !rect)
        return 0;
    Pt o1{}, o2{};
    if (!c(&o1, &o2, map.Forward(ToPt(*first)), map.Forward(ToPt(*second)), map.Forward(ToBox(*rect))))
        return 0;
    if (outFirst)
        *outFirst = ToPoint(map.Back(o1));
    if (outSecond)
        *outSecond = ToPoint(map.Back(o2));
    return 1;
}

constexpr Map kSame{false, false, false};

} // namespace

int BmpClipLine(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                const BmpClipRect *rect)
{
    if (!first || !second || !rect)
        return 0;
    const int column = first->x < rect->left ? -1 : first->x > rect->right ? 1 : 0;
    const int row = first->y > rect->top ? 1 : first->y < rect->bottom ? -1 : 0;
    Case c = CaseCorner;
    Map map = kSame;
    if (column == 0) {
        // Above: a quarter turn puts it right of the rectangle, a mirror then left;
        // below: the quarter turn alone puts it left.
        c = row == 0 ? CaseInside : CaseEdge;
        map = Map{row != 0, row > 0, false};
    } else {
        map.mirrorX = column > 0;
        map.mirrorY = row < 0;
        c = row == 0 ? CaseEdge : CaseCorner;
    }
    return RunCase(c, map, outFirst, outSecond, first, second, rect);
}

int BmpClipLineInside(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                      const BmpClipRect *rect)
{
    return RunCase(CaseInside, kSame, outFirst, outSecond, first, second, rect);
}

int BmpClipLineEdge(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                    const BmpClipRect *rect)
{
    return RunCase(CaseEdge, kSame, outFirst, outSecond, first, second, rect);
}

int BmpClipLineCorner(BmpPoint *outFirst, BmpPoint *outSecond, const BmpPoint *first, const BmpPoint *second,
                      const BmpClipRect *rect)
{
    return RunCase(CaseCorner, kSame, outFirst, outSecond, first, second, rect);
}

void BmpClipRectTurn(BmpClipRect *out, const BmpClipRect *rect)
{
    if (!out || !rect)
        return;
    const BmpClipRect r = *rect;
    // Negation through 64 bits: only -(-2^31) wraps.
    out->left = r.bottom;
    out->top = static_cast<int32_t>(-static_cast<int64_t>(r.left));
    out->right = r.top;
    out->bottom = static_cast<int32_t>(-static_cast<int64_t>(r.right));
}
