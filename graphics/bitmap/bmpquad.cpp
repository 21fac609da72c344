// Mapping an image onto a quadrilateral. The destination shape is cut into pieces (one
// convex quadrilateral, or two triangles for folded and concave shapes); each piece is
// scanned row by row in quarter pixels, and every destination pixel solves the two
// bilinear parameters of its position (two quadratics in double precision) to find its
// source point. The job lives on the stack, so calls do not share state.
#include "graphics/bitmap/bmpquad.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpregion.h"

namespace {

// The line A*x + B*y + C = 0 through two points. A is zero for a horizontal edge, and all three
// are zero when the points coincide.
struct Line {
    int64_t A, B, C;
};

// Quarter pixels throughout the renderer; BmpPointInQuad and BmpIntersectEdges pass their callers'
// units unscaled.
struct QPoint {
    int64_t x, y;
};

Line EdgeLine(const QPoint &a, const QPoint &b) { return {b.y - a.y, a.x - b.x, b.x * a.y - a.x * b.y}; }

// A four-cornered shape prepared for Solve. e[i] runs from p[i] to the next corner, and q is the
// squared coefficient, the same for every point. r0, r1 and k belong to one row. g is the root to
// avoid when corners coincide, or 100 for none, which no clamped root can equal.
struct Piece {
    QPoint p[4];
    Line e[4];
    double q;
    int64_t r0, r1, k;
    double g;
};

// Solve reads these terms, so they must be set again for each new y before it is called on that
// row.
void RowTerms(Piece *pc, int64_t y) {
    pc->r0 = pc->p[0].y - y;
    pc->r1 = pc->p[1].y - y;
    pc->k = (pc->p[1].x - pc->p[2].x) * pc->r0 + (pc->p[3].x - pc->p[0].x) * pc->r1;
}

double Clamp01(double t) { return t < 0 ? 0 : t > 1 ? 1 : t; }

// Finds the t at which the points at fraction t along p[0]-p[3] and along p[1]-p[2] lie on one
// line with (x, y). Setting their cross product to zero gives q*t*t + b*t + d = 0. For the square
// (0,0), (40,0), (40,40), (0,40) and the point (10,20), q is 0, b is -1600 and d is 800, so t is
// 0.5.
bool Solve(const Piece &pc, int64_t x, double *t) {
    const double b = static_cast<double>(pc.k) - static_cast<double>(pc.e[1].A) * static_cast<double>(x - pc.p[0].x) -
                     static_cast<double>(pc.e[3].A) * static_cast<double>(x - pc.p[1].x);
    const double d = static_cast<double>(x - pc.p[1].x) * static_cast<double>(pc.r0) -
                     static_cast<double>(x - pc.p[0].x) * static_cast<double>(pc.r1);
    // The two guide edges are parallel, or one has no length, so the equation is linear. This
    // result is not clamped and can lie outside 0 .. 1.
    if (pc.q == 0) {
        if (b == 0) return false;
        *t = -d / b;
        return true;
    }
    const double disc = b * b - 4 * pc.q * d;
    if (disc < 0) return false;
    const double s = std::sqrt(disc);
    const double t1 = -(b + s) / (2 * pc.q), t2 = -(b - s) / (2 * pc.q);
    // A root strictly inside 0 .. 1 wins, t1 first. Otherwise the nearer root is clamped onto the
    // range, which keeps points that rounding put just off an edge, unless that gives g. Roots
    // -0.01 and 1.5 yield 0, but 1 when g is 0.
    if (t1 > 0 && t1 < 1) {
        *t = t1;
    } else if (t2 > 0 && t2 < 1) {
        *t = t2;
    } else {
        const double c1 = Clamp01(t1), c2 = Clamp01(t2);
        const double d1 = std::fabs(t1 - c1), d2 = std::fabs(t2 - c2);
        if (d2 > d1 && c1 != pc.g)
            *t = c1;
        else
            *t = c2 != pc.g ? c2 : c1;
    }
    return true;
}

void MakePiece(Piece *pc, const QPoint p[4]) {
    for (int i = 0; i < 4; ++i) pc->p[i] = p[i];
    for (int i = 0; i < 4; ++i) pc->e[i] = EdgeLine(p[i], p[(i + 1) % 4]);
    pc->q = static_cast<double>(pc->e[3].B) * static_cast<double>(pc->e[1].A) -
            static_cast<double>(pc->e[1].B) * static_cast<double>(pc->e[3].A);
    pc->g = 100;
    // If the guide edges share an end, its fraction solves the equation for every pixel and says
    // nothing about the pixel. Solving at the doubled corner itself, while g is still 100, finds
    // that fraction so that later calls can avoid it.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (p[i].x == p[j].x && p[i].y == p[j].y) {
                RowTerms(pc, p[i].y);
                double t;
                if (Solve(*pc, p[i].x, &t)) pc->g = t;
                return;
            }
}

bool LineIntersection(QPoint *out, const QPoint &a0, const QPoint &a1, const QPoint &b0, const QPoint &b1, bool bounded) {
    const Line l1 = EdgeLine(a0, a1), l2 = EdgeLine(b0, b1);
    // The products are rounded to float, so lines that are almost parallel can also give zero and
    // count as having no intersection.
    const float det = static_cast<float>(l1.A) * static_cast<float>(l2.B) - static_cast<float>(l2.A) * static_cast<float>(l1.B);
    if (det == 0) return false;
    const double x = (static_cast<double>(l1.B) * l2.C - static_cast<double>(l2.B) * l1.C) / det;
    const double y = (static_cast<double>(l2.A) * l1.C - static_cast<double>(l1.A) * l2.C) / det;
    const QPoint p = {static_cast<int64_t>(std::trunc(x)), static_cast<int64_t>(std::trunc(y))};
    // A bounded intersection must lie within both edges and, after truncation, differ from all
    // four end points, so edges that only touch at a corner do not count as crossing.
    if (bounded) {
        auto within = [](int64_t v, int64_t a, int64_t b) { return v >= (a < b ? a : b) && v <= (a < b ? b : a); };
        auto same = [](const QPoint &a, const QPoint &b) { return a.x == b.x && a.y == b.y; };
        if (!within(p.x, a0.x, a1.x) || !within(p.y, a0.y, a1.y) || !within(p.x, b0.x, b1.x) ||
            !within(p.y, b0.y, b1.y))
            return false;
        if (same(p, a0) || same(p, a1) || same(p, b0) || same(p, b1)) return false;
    }
    *out = p;
    return true;
}

// Even-odd test: counts the edges that pass the point's height to the left of it. An edge counts
// only if its ends lie strictly above and below, so horizontal edges drop out and A is not zero
// below.
bool InQuad(const QPoint &pt, const QPoint c[4]) {
    int odd = 0;
    for (int i = 0; i < 4; ++i) {
        const QPoint &a = c[i], &b = c[(i + 1) % 4];
        if (!((a.y < pt.y && pt.y < b.y) || (b.y < pt.y && pt.y < a.y))) continue;
        const Line l = EdgeLine(a, b);
        double side = static_cast<double>(l.A) * pt.x + static_cast<double>(l.B) * pt.y + static_cast<double>(l.C);
        // The sign of the line equation depends on the edge's direction. Flipping it for negative
        // A makes a positive value mean that the point is right of the edge, whichever way the
        // edge runs.
        if (l.A < 0) side = -side;
        if (side > 0) odd ^= 1;
    }
    return odd != 0;
}

// The point of the edge s0s1 at the fraction that x has along e0e1 (on its longer axis).
QPoint SplitPoint(const QPoint &x, const QPoint &e0, const QPoint &e1, const QPoint &s0, const QPoint &s1) {
    const int64_t dx = e1.x - e0.x, dy = e1.y - e0.y;
    // Dividing by the longer axis keeps the divisor away from zero; an edge without length gives
    // 0. On an edge from (0,0) to (40,10), a crossing at x = 10 gives t = 0.25.
    const double t = std::llabs(dx) >= std::llabs(dy) ? (dx != 0 ? static_cast<double>(x.x - e0.x) / dx : 0)
                                                      : static_cast<double>(x.y - e0.y) / dy;
    return {s0.x + static_cast<int64_t>(std::trunc(t * (s1.x - s0.x))),
            s0.y + static_cast<int64_t>(std::trunc(t * (s1.y - s0.y)))};
}

// How pixels are moved: ROW_BYTE serves grey and 8-bit indexed images, ROW_BIT mono and 1-bit
// indexed ones.
enum RowKind { ROW_RGB, ROW_CMYK, ROW_BYTE, ROW_BIT };

// The state of one call. span is the progress share of a piece, base the share already finished
// and total the full scale. source, own and transposed are rebuilt for each piece; own and
// transposed hold the same destination corners in two orders, one for each parameter.
struct Job {
    BmpContext *ctx;
    BmpImage *src, *dst;
    uint32_t total, span, base;
    bool bilinear;
    BmpImage *srcRegion, *dstRegion;  // one-bit pictures of the regions
    RowKind kind;
    Piece source, own, transposed;
};

// Bilinear weights in sixteenths for the four neighbours of a quarter-pixel position, in the order
// RenderRow lists them. For fx = 1 and fy = 2 they are 6, 2, 6 and 2, which add up to 16.
const uint8_t *QuarterWeights() {
    static uint8_t table[16][4];
    static bool built = false;
    if (!built) {
        for (int fx = 0; fx < 4; ++fx)
            for (int fy = 0; fy < 4; ++fy) {
                uint8_t *w = table[4 * fx + fy];
                w[0] = static_cast<uint8_t>((4 - fx) * (4 - fy));
                w[1] = static_cast<uint8_t>(fx * (4 - fy));
                w[2] = static_cast<uint8_t>(fy * (4 - fx));
                w[3] = static_cast<uint8_t>(fx * fy);
            }
        built = true;
    }
    return &table[0][0];
}

// Finds the source point for x on the row last set by RowTerms. U runs along edges 0-1 and 3-2, V
// along 0-3 and 1-2; the same fractions are marked on the source edges, and the lines joining
// opposite marks meet at the result.
bool SourcePoint(const Job &job, int64_t x, QPoint *out) {
    double u, v;
    if (!Solve(job.transposed, x, &u) || !Solve(job.own, x, &v)) return false;
    // Parameters and products are rounded to nearest in 16.16: truncating both would put
    // whole-pixel positions a quarter pixel short and shift an identity mapping by one.
    const int64_t U = std::llround(65536 * u), V = std::llround(65536 * v);
    const QPoint *P = job.source.p;
    auto along = [](const QPoint &a, const QPoint &b, int64_t f) {
        return QPoint{a.x + ((f * (b.x - a.x) + 32768) >> 16), a.y + ((f * (b.y - a.y) + 32768) >> 16)};
    };
    const QPoint e03 = along(P[0], P[3], V), e12 = along(P[1], P[2], V);
    const QPoint e01 = along(P[0], P[1], U), e32 = along(P[3], P[2], U);
    if (LineIntersection(out, e03, e12, e01, e32, false)) return true;
    // Joining two equal marks gives no line and a zero determinant, as happens at the tip of a
    // triangle. The shared mark is then the answer itself.
    if (e03.x == e12.x && e03.y == e12.y) return *out = e03, true;
    if (e01.x == e32.x && e01.y == e32.y) return *out = e01, true;
    return false;
}

// Pixels are packed with the leftmost in the highest bit. Nothing is checked here, so x and y must
// already lie inside the image.
int Bit(const BmpImage *image, int64_t x, int64_t y) {
    return (image->pixels[y * image->stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// A region's picture has the region's own size, which need not be the source's: points
// past it are outside the region.
int RegionBit(const BmpImage *region, int64_t x, int64_t y) {
    return x < region->width && y < region->height ? Bit(region, x, y) : 0;
}

void SetImageBit(BmpImage *image, int64_t x, int64_t y, int on) {
    uint8_t &b = image->pixels[y * image->stride + (x >> 3)];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = on ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}

// Paints the pixels between two quarter-pixel limits, which ScanPiece has clipped to be
// non-negative. x keeps the fraction of left: from left = 6 it samples 6, 10 and 14 for pixels 1,
// 2 and 3. Pixels without a source point keep what the destination held.
void RenderRow(const Job &job, int64_t y, int64_t left, int64_t right) {
    const BmpImage *src = job.src;
    BmpImage *dst = job.dst;
    const int64_t row = y / 4;
    const BmpMask *sm = src->mask && src->mask->data ? src->mask : nullptr;
    BmpMask *dm = dst->mask && dst->mask->data ? dst->mask : nullptr;
    const int n = job.kind == ROW_RGB ? 3 : job.kind == ROW_CMYK ? 4 : 1;
    int64_t X = left / 4;
    for (int64_t x = left; x <= right; x += 4, ++X) {
        if (X >= dst->width) break;
        QPoint s;
        // The sign is tested before dividing by 4, because -3 / 4 is 0 and would pass as the first
        // column or row.
        if (!SourcePoint(job, x, &s) || s.x < 0 || s.y < 0) continue;
        const int64_t px = s.x / 4, py = s.y / 4;
        if (px >= src->width || py >= src->height) continue;
        const uint8_t *sp = src->pixels + py * src->stride;
        uint8_t *dp = dst->pixels + row * dst->stride;
        if (!job.bilinear) {
            if (job.kind == ROW_BIT) {
                SetImageBit(dst, X, row, Bit(src, px, py));
            } else {
                std::memcpy(dp + X * n, sp + px * n, n);
            }
            // A mask is checked against its own size, which may differ from that of its image.
            if (dm && sm && X < dm->width && row < dm->height && px < sm->width && py < sm->height)
                dm->data[row * dm->stride + X] = sm->data[py * sm->stride + px];
            if (job.dstRegion) SetImageBit(job.dstRegion, X, row, RegionBit(job.srcRegion, px, py));
            continue;
        }
        // Neighbours past the last column or row are left out and the sum is normalised
        // by the weights used, so every result stays within 0 .. 255.
        const uint8_t *w = QuarterWeights() + 4 * (4 * (s.x & 3) + (s.y & 3));
        const int64_t nx[4] = {px, px + 1, px, px + 1}, ny[4] = {py, py, py + 1, py + 1};
        bool use[4];
        int used = 0;
        for (int i = 0; i < 4; ++i) {
            // The first neighbour is the pixel already found inside the source and its weight is
            // at least 1, so used cannot be zero in the division below.
            use[i] = nx[i] < src->width && ny[i] < src->height;
            if (use[i]) used += w[i];
        }
        if (job.kind == ROW_BIT) {
            int set = 0;
            for (int i = 0; i < 4; ++i)
                if (use[i] && Bit(src, nx[i], ny[i])) set += w[i];
            // set reaches used only when every neighbour with a weight is set, so a single clear
            // one clears the result.
            SetImageBit(dst, X, row, set >= used);
        } else {
            for (int c = 0; c < n; ++c) {
                int sum = 0;
                for (int i = 0; i < 4; ++i)
                    if (use[i]) sum += w[i] * src->pixels[ny[i] * src->stride + nx[i] * n + c];
                dp[X * n + c] = static_cast<uint8_t>(sum / used);
            }
        }
        if (dm && sm && X < dm->width && row < dm->height) {
            // The weights are summed afresh because the mask may end before the image does. With
            // no neighbour inside the mask, the destination byte is left alone.
            int sum = 0, weight = 0;
            for (int i = 0; i < 4; ++i)
                if (use[i] && nx[i] < sm->width && ny[i] < sm->height)
                    sum += w[i] * sm->data[ny[i] * sm->stride + nx[i]], weight += w[i];
            if (weight) dm->data[row * dm->stride + X] = static_cast<uint8_t>(sum / weight);
        }
        if (job.dstRegion) {
            int any = 0;
            // One neighbour inside the region is enough, even one of zero weight.
            for (int i = 0; i < 4; ++i)
                if (use[i] && RegionBit(job.srcRegion, nx[i], ny[i])) any = 1;
            SetImageBit(job.dstRegion, X, row, any);
        }
    }
}

// Scans one piece from its highest y downwards, one pixel row at a time, pairing corner d[i] with
// s[i]. A triangle is passed as four corners with one doubled.
void ScanPiece(Job *job, const QPoint d[4], const QPoint s[4]) {
    MakePiece(&job->own, d);
    // Swapping corners 1 and 3 makes Solve measure along edges 0-1 and 3-2 instead of 0-3 and 1-2,
    // which gives the other parameter.
    const QPoint t[4] = {d[0], d[3], d[2], d[1]};
    MakePiece(&job->transposed, t);
    MakePiece(&job->source, s);
    int top = 0, bottom = 0;
    for (int i = 1; i < 4; ++i) {
        if (d[i].y > d[top].y) top = i;
        if (d[i].y < d[bottom].y) bottom = i;
    }
    const int64_t W4 = 4 * static_cast<int64_t>(job->dst->width), H4 = 4 * static_cast<int64_t>(job->dst->height);
    // Clips to the destination: with 100 rows the scan starts no higher than 399, the last quarter
    // of row 99.
    int64_t y = d[top].y < H4 - 1 ? d[top].y : H4 - 1;
    const int64_t floorY = d[bottom].y > 0 ? d[bottom].y : 0;
    const int64_t rows = d[top].y / 4 - d[bottom].y / 4 + 1;
    for (int64_t r = 0; r < rows && y >= floorY; ++r, y -= 4) {
        RowTerms(&job->own, y);
        RowTerms(&job->transposed, y);
        int64_t left = INT64_MAX, right = INT64_MIN;
        // Walks from the top corner both ways round, 3 being one step back modulo 4, and moves on
        // while the next corner is not below the row. The two edges reached bound the span: a
        // square from (0,0) to (40,40) gives 0 and 40 at y = 20.
        for (int dir : {1, 3}) {
            int cur = top, next = (top + dir) % 4;
            for (int steps = 0; steps < 3; ++steps) {
                const Line l = EdgeLine(d[cur], d[next]);
                if (d[next].y < y && !(l.A == 0 && l.B == 0)) break;
                cur = next;
                next = (cur + dir) % 4;
            }
            const Line l = EdgeLine(d[cur], d[next]);
            if (l.A != 0) {
                const int64_t x = -((l.B * y + l.C) / l.A);
                left = x < left ? x : left;
                right = x > right ? x : right;
            } else {
                for (const QPoint *p : {&d[cur], &d[next]}) {
                    left = p->x < left ? p->x : left;
                    right = p->x > right ? p->x : right;
                }
            }
        }
        if (left < 0) left = 0;
        if (right > W4 - 1) right = W4 - 1;
        if (left <= right && right / 4 < job->dst->width) RenderRow(*job, y, left, right);
        if (job->ctx->progress)
            job->ctx->progress(static_cast<uint32_t>(job->span * (r + 1) / rows + job->base), job->total,
                               job->ctx->progressData);
    }
    // The next piece reports from where this one ended.
    job->base += job->span;
}

// Where edge k[0]-k[1] of the quadrilateral crosses edge k[2]-k[3], scans the two pieces
// it cuts: the one on corners k[0] and k[3], then the one on k[1] and k[2] (the other way
// round when innerFirst). False when the edges do not cross.
bool ScanCrossedPieces(Job *job, const QPoint s[4], const QPoint d[4], const int k[4], bool innerFirst) {
    QPoint x;
    if (!LineIntersection(&x, d[k[0]], d[k[1]], d[k[2]], d[k[3]], true)) return false;
    // The crossing is one destination point but lies on two different source edges, so it has two
    // source points. With both edges cut in the middle, each triangle receives half of the source.
    const QPoint t1 = SplitPoint(x, d[k[0]], d[k[1]], s[k[0]], s[k[1]]);
    const QPoint t2 = SplitPoint(x, d[k[2]], d[k[3]], s[k[2]], s[k[3]]);
    const QPoint dOuter[4] = {d[k[0]], x, x, d[k[3]]}, sOuter[4] = {s[k[0]], t1, t2, s[k[3]]};
    const QPoint dInner[4] = {d[k[1]], x, x, d[k[2]]}, sInner[4] = {s[k[1]], t1, t2, s[k[2]]};
    ScanPiece(job, innerFirst ? dInner : dOuter, innerFirst ? sInner : sOuter);
    ScanPiece(job, innerFirst ? dOuter : dInner, innerFirst ? sOuter : sInner);
    return true;
}

void MapQuad(Job *job, QPoint s[4], QPoint d[4]) {
    const QPoint m1 = {(d[0].x + d[2].x) / 2, (d[0].y + d[2].y) / 2};
    const QPoint m2 = {(d[1].x + d[3].x) / 2, (d[1].y + d[3].y) / 2};
    // Edges 0-1 and 2-3 are tried first, then 3-0 and 1-2. innerFirst differs between the calls so
    // that the piece holding corner 0 is scanned first either way.
    static const int kFirstPair[4] = {0, 1, 2, 3}, kSecondPair[4] = {3, 0, 1, 2};
    if (ScanCrossedPieces(job, s, d, kFirstPair, false) || ScanCrossedPieces(job, s, d, kSecondPair, true)) return;
    // With no crossing edges, both diagonals' midpoints lie inside a convex shape, which is
    // scanned whole. A concave one contains just the diagonal from its inward corner.
    const bool in1 = InQuad(m1, d), in2 = InQuad(m2, d);
    if (in1 && in2) {
        job->total = 100;
        ScanPiece(job, d, s);
        return;
    }
    // The split below runs along diagonal 1-3. When 0-2 is the inner diagonal, the corners are
    // renumbered so that it becomes 1-3; s changes along with d to keep the pairs matched.
    if (in1) {
        std::swap(d[0], d[1]), std::swap(d[2], d[3]);
        std::swap(s[0], s[1]), std::swap(s[2], s[3]);
    }
    const QPoint da[4] = {d[1], d[0], d[0], d[3]}, sa[4] = {s[1], s[0], s[0], s[3]};
    const QPoint db[4] = {d[1], d[2], d[2], d[3]}, sb[4] = {s[1], s[2], s[2], s[3]};
    ScanPiece(job, da, sa);
    ScanPiece(job, db, sb);
}

}  // namespace

int BmpPointInQuad(const BmpPoint *point, const BmpPoint corners[4]) {
    if (point == nullptr || corners == nullptr) return 0;
    const QPoint c[4] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y},
                         {corners[3].x, corners[3].y}};
    return InQuad({point->x, point->y}, c) ? 1 : 0;
}

// Works in the caller's units, with the result truncated towards zero. out is written only when 1
// is returned.
int BmpIntersectEdges(BmpPoint *out, const BmpPoint *a0, const BmpPoint *a1, const BmpPoint *b0, const BmpPoint *b1,
                      int bounded) {
    if (out == nullptr || a0 == nullptr || a1 == nullptr || b0 == nullptr || b1 == nullptr) return 0;
    QPoint p;
    if (!LineIntersection(&p, {a0->x, a0->y}, {a1->x, a1->y}, {b0->x, b0->y}, {b1->x, b1->y}, bounded != 0)) return 0;
    out->x = static_cast<int32_t>(p.x), out->y = static_cast<int32_t>(p.y);
    return 1;
}

// Returns dst, or a new image sized to the points when dst is null, and null on failure. A new
// image belongs to the caller on success and is destroyed on failure; a given dst is not
// destroyed.
BmpImage *BmpRenderTransformed(BmpContext *ctx, BmpImage *dst, BmpImage *src, const BmpRect *srcRect,
                               const BmpPoint points[4]) {
    if (ctx == nullptr || src == nullptr || src->pixels == nullptr || srcRect == nullptr || points == nullptr)
        return nullptr;
    if (dst != nullptr && dst->type == BMP_INDEXED) return nullptr;
    // The edge lines multiply quarter-pixel coordinates in 64 bits: 2^27 pixels keeps
    // every product and sum of them well inside.
    const int32_t limit = 1 << 27;
    auto beyond = [limit](int32_t v) { return v < -limit || v > limit; };
    for (int i = 0; i < 4; ++i)
        if (beyond(points[i].x) || beyond(points[i].y)) return nullptr;
    for (int32_t side : {srcRect->left, srcRect->top, srcRect->right, srcRect->bottom})
        if (beyond(side)) return nullptr;
    RowKind kind;
    const bool indexed = src->type == BMP_INDEXED;
    if (src->type == BMP_RGB) kind = ROW_RGB;
    else if (src->type == BMP_CMYK) kind = ROW_CMYK;
    else if (src->type == BMP_GREY || (indexed && src->bitsPerPixel == 8)) kind = ROW_BYTE;
    else if (src->type == BMP_MONO || (indexed && src->bitsPerPixel == 1)) kind = ROW_BIT;
    else return nullptr;
    // The types must match and an indexed dst was refused above, so indexed sources are rendered
    // only into a new image.
    if (dst != nullptr && (dst->type != src->type || dst->pixels == nullptr)) return nullptr;

    QPoint d[4];
    const bool regioned = src->region != nullptr && src->region->data != nullptr && src->region->size > 0;
    BmpImage *made = nullptr;
    if (dst == nullptr) {
        BmpRect box;
        BmpPointsBounds(&box, points, 4);
        // Both extremes are included: corners from 10 to 19 need a width of 10.
        const int32_t w = box.right - box.left + 1, h = box.top - box.bottom + 1;
        made = indexed ? BmpCreateIndexed(src->palette, w, h, src->bitsPerPixel, src->planes, src->xResolution,
                                          src->yResolution)
                       : BmpCreate(src->type, w, h, src->xResolution, src->yResolution);
        if (made == nullptr) return nullptr;
        // Pixels outside the shape get the foreground colour, through a fresh context so that the
        // caller's other settings play no part. With a region the fill is skipped, as unpainted
        // pixels stay out of the new region.
        if (!regioned) {
            BmpContext *painter = BmpCreateContext();
            const int ok = painter != nullptr && BmpFillRect(painter, made, 0, 0, w, h, &ctx->foreColor);
            BmpDestroyContext(painter);
            if (!ok) {
                BmpDestroy(made);
                return nullptr;
            }
        }
        dst = made;
        // Coordinates become relative to the box, so its left bottom corner falls on pixel (0, 0),
        // and are scaled to quarters: x = 12 with left = 10 gives 8.
        for (int i = 0; i < 4; ++i) d[i] = {4 * (static_cast<int64_t>(points[i].x) - box.left), 4 * (static_cast<int64_t>(points[i].y) - box.bottom)};
    } else {
        for (int i = 0; i < 4; ++i) d[i] = {4 * static_cast<int64_t>(points[i].x), 4 * static_cast<int64_t>(points[i].y)};
    }
    auto fail = [&]() -> BmpImage * {
        if (made != nullptr) BmpDestroy(made);
        return nullptr;
    };
    // The new mask starts at 0, so pixels the scan does not reach have no coverage.
    if (src->mask != nullptr && dst->mask == nullptr) {
        BmpMask *mask = BmpCreateMask(dst->width, dst->height);
        if (mask == nullptr) return fail();
        BmpFillMask(mask, 0);
        BmpSetMask(dst, mask);
    }
    Job job = {};
    job.ctx = ctx, job.src = src, job.dst = dst;
    // Two pieces of 100 each; MapQuad lowers total to 100 when it scans a single piece.
    job.total = 200, job.span = 100, job.base = 0;
    // Palette indexes are not averaged, since the mean of two indexes can name an unrelated
    // colour.
    job.bilinear = ctx->resampleMode == 2 && !indexed;
    job.kind = kind;
    if (regioned) {
        job.srcRegion = BmpRegionToMono(src->region);
        job.dstRegion = BmpCreate(BMP_MONO, dst->width, dst->height, 0, 0);
        if (job.srcRegion == nullptr || job.dstRegion == nullptr) {
            BmpDestroy(job.srcRegion);
            BmpDestroy(job.dstRegion);
            return fail();
        }
        // Starts with nothing in the region; RenderRow sets bits only for pixels it paints.
        BmpFillBytes(job.dstRegion, 0);
    }
    // The corner order fixes the mapping: points[0] receives the left top of the source rectangle,
    // then follow right top, right bottom and left bottom.
    QPoint s[4] = {{4 * static_cast<int64_t>(srcRect->left), 4 * static_cast<int64_t>(srcRect->top)},
                   {4 * static_cast<int64_t>(srcRect->right), 4 * static_cast<int64_t>(srcRect->top)},
                   {4 * static_cast<int64_t>(srcRect->right), 4 * static_cast<int64_t>(srcRect->bottom)},
                   {4 * static_cast<int64_t>(srcRect->left), 4 * static_cast<int64_t>(srcRect->bottom)}};
    MapQuad(&job, s, d);
    // The collected bits become the destination's region. The region that BmpSetRegion hands back
    // is destroyed here.
    if (job.dstRegion != nullptr) {
        BmpRegion *region = BmpRegionFromMono(job.dstRegion);
        if (region != nullptr) BmpDestroyRegion(BmpSetRegion(dst, region));
        BmpDestroy(job.srcRegion);
        BmpDestroy(job.dstRegion);
        if (region == nullptr) return fail();
    }
    return dst;
}
