// Affine resampling: axis-aligned matrices go through the scaling transfer and in-place
// mirrors; everything else is an incremental scan in 1/16384 fixed point over a table of
// row spans, with per-type row samplers. Numerators are 64-bit so that large offsets or
// sizes never wrap (a wrapped numerator would let the unchecked middle of a row read
// outside the source).
#include "graphics/bitmap/bmpaffine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/kernels/bmpdivide.h"

namespace {

constexpr double kFixed = 16384.0;

int64_t Trunc64(double v) { return static_cast<int64_t>(std::trunc(v)); }

// Truncation that saturates: a far corner or edge of a huge or tiny matrix stays a far
// 32-bit value instead of an undefined conversion.
int32_t Trunc32(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(std::trunc(v));
}

enum SampleKind { SAMPLE_NONE, SAMPLE_RGB, SAMPLE_CMYK, SAMPLE_BYTE, SAMPLE_NIBBLE, SAMPLE_BIT, SAMPLE_INDEX };

// The row sampler's kind for a source; bilinear is honoured only where a blend exists.
SampleKind KindFor(const BmpImage *image, bool bilinear, bool *smooth) {
    *smooth = false;
    switch (image->type) {
    case BMP_RGB: *smooth = bilinear; return SAMPLE_RGB;
    case BMP_CMYK: *smooth = bilinear; return SAMPLE_CMYK;
    case BMP_GREY: *smooth = bilinear; return SAMPLE_BYTE;
    case BMP_MONO: return SAMPLE_BIT;
    case BMP_INDEXED:
        if (image->bitsPerPixel == 8) {
            *smooth = bilinear;
            return bilinear ? SAMPLE_INDEX : SAMPLE_BYTE;
        }
        if (image->bitsPerPixel == 4) return SAMPLE_NIBBLE;
        if (image->bitsPerPixel == 1) return SAMPLE_BIT;
        return SAMPLE_NONE;
    default: return SAMPLE_NONE;
    }
}

bool HasMatcher(const BmpPalette *palette) {
    return palette != nullptr && palette->lookupKind == 1 && palette->lookup != nullptr;
}

struct Sampler {
    SampleKind kind;
    bool smooth;
    const BmpImage *src;
    BmpImage *dst;
    int64_t D;     // divisor (sign kept)
    int64_t absD;  // weight scale of the blends
    int32_t W, H;
};

inline bool Inside(const Sampler &s, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < s.W && y < s.H; }

inline const uint8_t *Row(const BmpImage *image, int64_t y) { return image->pixels + y * image->stride; }

inline int64_t Frac(int64_t num, int64_t absD) {
    const int64_t r = num % absD;
    return r < 0 ? -r : r;
}

inline int Blend(const Sampler &s, int p00, int p01, int p10, int p11, int64_t fx, int64_t fy) {
    const int64_t D = s.absD;
    const int64_t left = ((D - fy) * p00 + fy * p01) / D;
    const int64_t right = ((D - fy) * p10 + fy * p11) / D;
    return static_cast<int>(((D - fx) * left + fx * right) / D);
}

// Whether the blend may use the right and upper neighbours of (x, y).
inline bool CanBlend(const Sampler &s, int64_t x, int64_t y) {
    if (x + 1 >= s.W || y + 1 >= s.H) return false;
    const BmpMask *m = s.src->mask;
    if (m == nullptr || m->data == nullptr) return true;
    if (x + 1 >= m->width || y + 1 >= m->height) return false;
    const uint8_t *r0 = m->data + y * m->stride, *r1 = r0 + m->stride;
    return r0[x + 1] != 0 && r1[x] != 0 && r1[x + 1] != 0;
}

// Writes destination pixel X of row dstRow from the source point num / D.
void SamplePixel(const Sampler &s, uint8_t *dstRow, int32_t X, int64_t nx, int64_t ny) {
    const int64_t x = nx / s.D, y = ny / s.D;
    const uint8_t *row = Row(s.src, y);
    switch (s.kind) {
    case SAMPLE_RGB:
    case SAMPLE_CMYK: {
        const int n = s.kind == SAMPLE_RGB ? 3 : 4;
        uint8_t *out = dstRow + static_cast<int64_t>(X) * n;
        const uint8_t *p = row + x * n;
        if (s.smooth && CanBlend(s, x, y)) {
            const uint8_t *up = p + s.src->stride;
            const int64_t fx = Frac(nx, s.absD), fy = Frac(ny, s.absD);
            for (int k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(Blend(s, p[k], up[k], p[n + k], up[n + k], fx, fy));
        } else {
            for (int k = 0; k < n; ++k) out[k] = p[k];
        }
        break;
    }
    case SAMPLE_BYTE: {
        const uint8_t *p = row + x;
        if (s.smooth && CanBlend(s, x, y)) {
            const uint8_t *up = p + s.src->stride;
            dstRow[X] = static_cast<uint8_t>(Blend(s, p[0], up[0], p[1], up[1], Frac(nx, s.absD), Frac(ny, s.absD)));
        } else {
            dstRow[X] = p[0];
        }
        break;
    }
    case SAMPLE_INDEX: {
        const uint8_t *p = row + x;
        BmpPalette *pal = s.src->palette;
        if (pal != nullptr && CanBlend(s, x, y)) {
            const uint8_t *up = p + s.src->stride;
            const int64_t fx = Frac(nx, s.absD), fy = Frac(ny, s.absD);
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = Blend(s, pal->entries[3 * p[0] + k], pal->entries[3 * up[0] + k], pal->entries[3 * p[1] + k],
                             pal->entries[3 * up[1] + k], fx, fy);
            dstRow[X] = static_cast<uint8_t>(BmpPaletteNearest(pal, c[2], c[1], c[0]));
        } else {
            dstRow[X] = p[0];
        }
        break;
    }
    case SAMPLE_NIBBLE: {
        const int v = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        uint8_t &o = dstRow[X >> 1];
        o = (X & 1) ? static_cast<uint8_t>((o & 0xF0) | v) : static_cast<uint8_t>((o & 0x0F) | (v << 4));
        break;
    }
    case SAMPLE_BIT: {
        const int v = (row[x >> 3] >> (7 - (x & 7))) & 1;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (X & 7));
        uint8_t &o = dstRow[X >> 3];
        o = v ? static_cast<uint8_t>(o | bit) : static_cast<uint8_t>(o & ~bit);
        break;
    }
    case SAMPLE_NONE: break;
    }
}

// A source coordinate num / D walked along a destination row without dividing: the floor
// quotient q and remainder r (0 <= r < |D|) of num x sign(D) by |D|, stepped by the same
// split of the step. Whole() and Part() give num / D truncated and |num % D|, as the
// divisions of SamplePixel do.
struct Walk {
    int32_t q, r, stepQ, stepR, absD;
};

Walk StartWalk(int64_t num, int64_t step, int64_t D, int64_t absD) {
    auto split = [absD](int64_t n, int32_t *q, int32_t *r) {
        int64_t whole = n / absD, rest = n % absD;
        if (rest < 0) rest += absD, --whole;
        *q = static_cast<int32_t>(whole), *r = static_cast<int32_t>(rest);
    };
    Walk w;
    w.absD = static_cast<int32_t>(absD);
    split(D < 0 ? -num : num, &w.q, &w.r);
    split(D < 0 ? -step : step, &w.stepQ, &w.stepR);
    return w;
}

inline void Advance(Walk &w) {
    w.q += w.stepQ;
    w.r += w.stepR;
    if (w.r >= w.absD) w.r -= w.absD, ++w.q;
}

inline int32_t Whole(const Walk &w) { return w.q < 0 && w.r != 0 ? w.q + 1 : w.q; }
inline uint32_t Part(const Walk &w) { return static_cast<uint32_t>(w.q < 0 && w.r != 0 ? w.absD - w.r : w.r); }

// The inside stretch of a row of 1-, 3- or 4-byte pixels: Blend's arithmetic in 32 bits
// where 255 |D| fits (the numerators stay below it).
template <int N, bool Smooth>
void InsideRun(const Sampler &s, uint8_t *out, int32_t count, Walk wx, Walk wy) {
    const uint32_t D = static_cast<uint32_t>(s.absD);
    const BmpDivider32 over(D);
    const int64_t stride = s.src->stride;
    for (int32_t i = 0; i < count; ++i, out += N, Advance(wx), Advance(wy)) {
        const int32_t x = Whole(wx), y = Whole(wy);
        const uint8_t *p = s.src->pixels + y * stride + static_cast<int64_t>(x) * N;
        if (Smooth && CanBlend(s, x, y)) {
            const uint8_t *up = p + stride;
            const uint32_t fx = Part(wx), fy = Part(wy);
            for (int k = 0; k < N; ++k) {
                const uint32_t left = over((D - fy) * p[k] + fy * up[k]);
                const uint32_t right = over((D - fy) * p[N + k] + fy * up[N + k]);
                out[k] = static_cast<uint8_t>(over((D - fx) * left + fx * right));
            }
        } else {
            for (int k = 0; k < N; ++k) out[k] = p[k];
        }
    }
}

// Truncating division by a power of two.
struct ShiftDivider {
    int shift;
    uint32_t operator()(uint32_t n) const { return n >> shift; }
};

// The inside stretch of a smooth row whose every pixel has its right and upper neighbours,
// from a source without a mask: Blend's quotients as a + floor(f (b - a) / D), the numerator
// kept positive by a bias of 255 D and below 2^31 (D under 2^22), so a shift (D a power of
// two, as for a plain turn) or one product and a shift divide it. The six vertical blends
// of a pixel are written out: as a loop the compiler keeps them in memory.
template <int N, typename Divider>
void BlendRun(const Sampler &s, uint8_t *out, int32_t count, Walk wx, Walk wy, Divider over) {
    const int32_t bias = 255 * static_cast<int32_t>(s.absD);
    const uint8_t *pixels = s.src->pixels;
    const int32_t stride = s.src->stride;
    auto mix = [&](int32_t a, int32_t b, int32_t f) {
        return a + static_cast<int32_t>(over(static_cast<uint32_t>(f * (b - a) + bias))) - 255;
    };
    for (int32_t i = 0; i < count; ++i, out += N, Advance(wx), Advance(wy)) {
        const uint8_t *p = pixels + static_cast<ptrdiff_t>(Whole(wy)) * stride + static_cast<ptrdiff_t>(Whole(wx)) * N;
        const uint8_t *up = p + stride;
        const int32_t fx = static_cast<int32_t>(Part(wx)), fy = static_cast<int32_t>(Part(wy));
        if (N == 1) {
            out[0] = static_cast<uint8_t>(mix(mix(p[0], up[0], fy), mix(p[1], up[1], fy), fx));
            continue;
        }
        const int32_t l0 = mix(p[0], up[0], fy), l1 = mix(p[1], up[1], fy), l2 = mix(p[2], up[2], fy);
        const int32_t r0 = mix(p[N], up[N], fy), r1 = mix(p[N + 1], up[N + 1], fy), r2 = mix(p[N + 2], up[N + 2], fy);
        out[0] = static_cast<uint8_t>(mix(l0, r0, fx));
        out[1] = static_cast<uint8_t>(mix(l1, r1, fx));
        out[2] = static_cast<uint8_t>(mix(l2, r2, fx));
        if (N == 4) out[3] = static_cast<uint8_t>(mix(mix(p[3], up[3], fy), mix(p[7], up[7], fy), fx));
    }
}

template <int N>
void BlendRun(const Sampler &s, uint8_t *out, int32_t count, const Walk &wx, const Walk &wy) {
    const uint32_t D = static_cast<uint32_t>(s.absD);
    if ((D & (D - 1)) == 0) {
        int shift = 0;
        while ((1u << shift) < D) ++shift;
        BlendRun<N>(s, out, count, wx, wy, ShiftDivider{shift});
    } else {
        BlendRun<N>(s, out, count, wx, wy, BmpDivider31(D));
    }
}

// Whether BlendRun serves the smooth stretch from numerators (ax, ay) over count pixels:
// the truncated source points move monotonically, so the two ends decide.
bool BlendsWhole(const Sampler &s, int64_t ax, int64_t ay, int64_t stepX, int64_t stepY, int32_t count) {
    if (!s.smooth || s.absD < 2 || s.absD >= (1 << 22) || (s.src->mask != nullptr && s.src->mask->data != nullptr))
        return false;
    const int64_t bx = ax + (count - 1) * stepX, by = ay + (count - 1) * stepY;
    return CanBlend(s, ax / s.D, ay / s.D) && CanBlend(s, bx / s.D, by / s.D);
}

// Whether InsideRun serves the sampler: whole-byte pixels and a divisor small enough.
bool Walkable(const Sampler &s) {
    return (s.kind == SAMPLE_RGB || s.kind == SAMPLE_CMYK || s.kind == SAMPLE_BYTE) && s.absD < (1 << 24);
}

void RunInside(const Sampler &s, uint8_t *out, int32_t count, const Walk &wx, const Walk &wy, bool blends) {
    if (blends)
        s.kind == SAMPLE_RGB    ? BlendRun<3>(s, out, count, wx, wy)
        : s.kind == SAMPLE_CMYK ? BlendRun<4>(s, out, count, wx, wy)
                                : BlendRun<1>(s, out, count, wx, wy);
    else if (s.kind == SAMPLE_RGB)
        s.smooth ? InsideRun<3, true>(s, out, count, wx, wy) : InsideRun<3, false>(s, out, count, wx, wy);
    else if (s.kind == SAMPLE_CMYK)
        s.smooth ? InsideRun<4, true>(s, out, count, wx, wy) : InsideRun<4, false>(s, out, count, wx, wy);
    else
        s.smooth ? InsideRun<1, true>(s, out, count, wx, wy) : InsideRun<1, false>(s, out, count, wx, wy);
}

// One destination row: the guarded stretches first .. P and Q .. last test every source
// point; the middle P + 1 .. Q - 1 is known to lie inside.
void SampleRow(const Sampler &s, uint8_t *dstRow, int32_t first, int32_t last, int32_t P, int32_t Q, int64_t nx,
               int64_t ny, int64_t stepX, int64_t stepY) {
    auto guarded = [&](int32_t from, int32_t to) {
        for (int32_t X = from; X <= to; ++X) {
            const int64_t ax = nx + (X - first) * stepX, ay = ny + (X - first) * stepY;
            if (Inside(s, ax / s.D, ay / s.D)) SamplePixel(s, dstRow, X, ax, ay);
        }
    };
    guarded(first, P);
    int64_t ax = nx + static_cast<int64_t>(P + 1 - first) * stepX, ay = ny + static_cast<int64_t>(P + 1 - first) * stepY;
    // Two inside pixels or more: then the step joins two source points and fits the walk's
    // 32 bits; one alone may come with any step.
    if (Q - 2 > P && Walkable(s)) {
        const int32_t n = s.kind == SAMPLE_RGB ? 3 : s.kind == SAMPLE_CMYK ? 4 : 1;
        RunInside(s, dstRow + static_cast<int64_t>(P + 1) * n, Q - 1 - P, StartWalk(ax, stepX, s.D, s.absD),
                  StartWalk(ay, stepY, s.D, s.absD), BlendsWhole(s, ax, ay, stepX, stepY, Q - 1 - P));
    } else {
        for (int32_t X = P + 1; X <= Q - 1; ++X, ax += stepX, ay += stepY) SamplePixel(s, dstRow, X, ax, ay);
    }
    guarded(Q > P ? Q : P + 1, last);
}

int TransformAxisAligned(BmpContext *ctx, BmpImage *src, BmpImage *dst, const BmpRect *rect, double a, double tx,
                         double d, double ty) {
    if (a == 0.0 || d == 0.0) return 0;
    BmpRect whole, r;
    BmpGetImageRect(&whole, dst);
    if (!BmpIntersectRect(&r, rect, &whole)) return 0;
    BmpRect back = {Trunc32((r.left - tx) / a), Trunc32((r.top - ty) / d), Trunc32((r.right - tx) / a),
                    Trunc32((r.bottom - ty) / d)};
    BmpRect norm, srcWhole, srcRect;
    BmpNormalizeRect(&norm, &back);
    BmpGetImageRect(&srcWhole, src);
    if (!BmpIntersectRect(&srcRect, &norm, &srcWhole)) return 0;
    if (!BmpRectEqual(&srcRect, &norm)) {
        const BmpRect fwd = {Trunc32(tx + a * srcRect.left), Trunc32(ty + d * srcRect.top),
                             Trunc32(tx + a * srcRect.right), Trunc32(ty + d * srcRect.bottom)};
        BmpNormalizeRect(&r, &fwd);
    }
    const int32_t w = r.right - r.left + 1, h = r.top - r.bottom + 1;
    int ok = BmpBlit(ctx, dst, r.left, r.bottom, w, h, src, srcRect.left, srcRect.bottom,
                     srcRect.right - srcRect.left + 1, srcRect.top - srcRect.bottom + 1, BMP_BLIT_COPY);
    if (ok && a < 0) ok = BmpBlit(ctx, dst, r.left, r.bottom, w, h, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL);
    if (ok && d < 0) ok = BmpBlit(ctx, dst, r.left, r.bottom, w, h, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL);
    return ok ? 1 : 0;
}

struct SpanTable {
    int32_t left, right, bottom, top;
    int32_t low, high;
    std::vector<int32_t> first, last;
};

// Records the destination columns an edge of the source quadrilateral reaches per row.
void ScanQuadEdge(SpanTable *t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    auto note = [t](int32_t y, int64_t x) {
        const int32_t cx = static_cast<int32_t>(x < t->left ? t->left : x > t->right ? t->right : x);
        const size_t i = static_cast<size_t>(y - t->bottom);
        if (cx < t->first[i]) t->first[i] = cx;
        if (cx > t->last[i]) t->last[i] = cx;
        if (y < t->low) t->low = y;
        if (y > t->high) t->high = y;
    };
    const int32_t ylo = y0 < y1 ? y0 : y1, yhi = y0 < y1 ? y1 : y0;
    const int32_t from = ylo > t->bottom ? ylo : t->bottom, to = yhi < t->top ? yhi : t->top;
    for (int32_t y = from; y <= to; ++y) {
        if (y0 == y1) {
            note(y, x0);
            note(y, x1);
        } else {
            note(y, x0 + (static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y) - y0) /
                        (static_cast<int64_t>(y1) - y0));
        }
    }
}

int TransformGeneral(BmpContext *ctx, BmpImage *src, BmpImage *dst, const BmpRect *rect, const BmpMatrix &m,
                     int64_t D, SampleKind kind, bool smooth) {
    SpanTable t;
    t.left = rect->left, t.right = rect->right, t.bottom = rect->bottom, t.top = rect->top;
    t.low = INT32_MAX, t.high = INT32_MIN;
    const size_t rows = static_cast<size_t>(t.top - t.bottom + 1);
    try {
        t.first.assign(rows, t.right + 1);
        t.last.assign(rows, t.left - 1);
    } catch (...) {
        return 0;
    }
    BmpPoint c[4];
    BmpMatrixCorners(c, &m, src->width, src->height);
    for (int i = 0; i < 4; ++i) ScanQuadEdge(&t, c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y);
    if (t.low > t.high) return 1;  // nothing of the source lands in the rectangle

    const int64_t Y0 = t.low;
    const int64_t stepXx = Trunc64(kFixed * m.d), stepXy = Trunc64(-kFixed * m.c);
    const int64_t stepYx = Trunc64(-kFixed * m.b), stepYy = Trunc64(kFixed * m.a);
    int64_t nx0 = Trunc64(kFixed * (-m.d * m.tx - m.b * (Y0 - m.ty)));
    int64_t ny0 = Trunc64(kFixed * (m.a * (Y0 - m.ty) + m.c * m.tx));

    Sampler s = {kind, smooth, src, dst, D, D < 0 ? -D : D, src->width, src->height};
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, t.high - t.low + 1);
    for (int32_t Y = t.low; Y <= t.high; ++Y, nx0 += stepYx, ny0 += stepYy) {
        if (!BmpProgressStep(&progress)) return 0;
        const size_t i = static_cast<size_t>(Y - t.bottom);
        int32_t P = t.first[i] < t.right ? t.first[i] : t.right;
        int32_t Q = t.last[i] > t.left ? t.last[i] : t.left;
        const int32_t S = P - 1 > t.left ? P - 1 : t.left;
        const int32_t U = Q + 1 < t.right ? Q + 1 : t.right;
        if (smooth && Q > P) --Q;
        // The ends of the unguarded middle: its source points inside, with the neighbours a
        // blend reads. A row whose span ends on the source's last rows or columns gives up
        // only the pixels there (the points move in a line, so those that pass lie together).
        const bool neighbours = smooth && U > P;
        auto endPasses = [&](int32_t X, bool right) {
            const int64_t x = (nx0 + X * stepXx) / D, y = (ny0 + X * stepXy) / D;
            if (!Inside(s, x, y)) return false;
            return !neighbours || (y < s.H - 3 && (right ? Inside(s, x + 1, y + 1) : Inside(s, x, y + 1)));
        };
        while (P <= Q && !endPasses(P, false)) ++P;
        while (Q >= P && !endPasses(Q, true)) --Q;
        if (Q < P) P = Q = U;
        uint8_t *dstRow = dst->pixels + static_cast<int64_t>(Y) * dst->stride;
        SampleRow(s, dstRow, S, U, P, Q, nx0 + S * stepXx, ny0 + S * stepXy, stepXx, stepXy);
    }
    return 1;
}

}  // namespace

void BmpMatrixSet(BmpMatrix *m, double a, double b, double tx, double c, double d, double ty) {
    if (m != nullptr) *m = {a, b, tx, c, d, ty};
}

void BmpMatrixTranslation(BmpMatrix *m, double tx, double ty) { BmpMatrixSet(m, 1, 0, tx, 0, 1, ty); }

void BmpMatrixRotation(BmpMatrix *m, double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    BmpMatrixSet(m, cs, -sn, 0, sn, cs, 0);
}

int BmpMatrixRightAngle(BmpMatrix *m, int degrees) {
    switch (degrees) {
    case 0:
    case 360: BmpMatrixSet(m, 1, 0, 0, 0, 1, 0); return 1;
    case 90: BmpMatrixSet(m, 0, -1, 0, 1, 0, 0); return 1;
    case 180: BmpMatrixSet(m, -1, 0, 0, 0, -1, 0); return 1;
    case 270: BmpMatrixSet(m, 0, 1, 0, -1, 0, 0); return 1;
    default: BmpMatrixSet(m, 1, 0, 0, 0, 1, 0); return 0;
    }
}

void BmpMatrixConcat(BmpMatrix *result, const BmpMatrix *first, const BmpMatrix *second) {
    if (result == nullptr || first == nullptr || second == nullptr) return;
    const BmpMatrix f = *first, s = *second;
    *result = {s.a * f.a + s.b * f.c,         s.a * f.b + s.b * f.d,         s.a * f.tx + s.b * f.ty + s.tx,
               s.c * f.a + s.d * f.c,         s.c * f.b + s.d * f.d,         s.c * f.tx + s.d * f.ty + s.ty};
}

void BmpMatrixCorners(BmpPoint corners[4], const BmpMatrix *m, int32_t width, int32_t height) {
    const double xs[4] = {0, 0, static_cast<double>(width - 1), static_cast<double>(width - 1)};
    const double ys[4] = {0, static_cast<double>(height - 1), static_cast<double>(height - 1), 0};
    for (int i = 0; i < 4; ++i) {
        corners[i].x = Trunc32(m->a * xs[i] + m->b * ys[i] + m->tx);
        corners[i].y = Trunc32(m->c * xs[i] + m->d * ys[i] + m->ty);
    }
}

void BmpRotationMatrix(int32_t *outWidth, int32_t *outHeight, BmpMatrix *m, int32_t width, int32_t height,
                       int degrees, int keepSize) {
    if (m == nullptr) return;
    const int angle = degrees % 360;
    BmpMatrix turn;
    if (!BmpMatrixRightAngle(&turn, angle)) BmpMatrixRotation(&turn, angle * 3.14159265 * 0.005555555555555556);
    BmpMatrix toCentre;
    BmpMatrixTranslation(&toCentre, -(width / 2), -(height / 2));
    BmpMatrixConcat(m, &toCentre, &turn);
    BmpMatrix back;
    if (keepSize) {
        BmpMatrixTranslation(&back, width / 2, height / 2);
        BmpMatrixConcat(m, m, &back);
        if (outWidth) *outWidth = width;
        if (outHeight) *outHeight = height;
        return;
    }
    BmpPoint c[4];
    BmpMatrixCorners(c, m, width, height);
    BmpRect box;
    BmpPointsBounds(&box, c, 4);
    if (outWidth) *outWidth = box.right - box.left + 1;
    if (outHeight) *outHeight = box.top - box.bottom + 1;
    BmpMatrixTranslation(&back, -box.left, -box.bottom);
    BmpMatrixConcat(m, m, &back);
}

int BmpTransformImage(BmpContext *ctx, BmpImage *src, BmpImage *dst, const BmpRect *rect, double a, double b,
                      double tx, double c, double d, double ty) {
    if (src == nullptr || dst == nullptr || src->pixels == nullptr || dst->pixels == nullptr) return 0;
    if (src->type != dst->type) return 0;
    BmpRect r;
    if (rect != nullptr) {
        r = *rect;
        const int32_t xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
        for (int32_t x : xs)
            if (x < 0 || x >= dst->width) return 0;
        for (int32_t y : ys)
            if (y < 0 || y >= dst->height) return 0;
    } else {
        BmpGetImageRect(&r, dst);
    }
    const bool bilinear = ctx != nullptr && ctx->resampleMode == 2;
    bool smooth = false;
    SampleKind kind = KindFor(src, bilinear, &smooth);
    if (kind == SAMPLE_NONE) return 0;
    // Blended indexed pixels are matched back through the palette's nearest-colour
    // matcher, attached before the scan; without one the pixels are taken as they are.
    if (kind == SAMPLE_INDEX && !HasMatcher(src->palette) && !BmpPaletteAttachMatcher(src->palette, 1))
        kind = SAMPLE_BYTE, smooth = false;
    for (double v : {a, b, tx, c, d, ty})
        if (!std::isfinite(v)) return 0;
    // The scan's numerators run to the far corner of the destination in 64 bits.
    const double reachX = std::fabs(d) * (std::fabs(tx) + dst->width) + std::fabs(b) * (std::fabs(ty) + dst->height);
    const double reachY = std::fabs(a) * (std::fabs(ty) + dst->height) + std::fabs(c) * (std::fabs(tx) + dst->width);
    const double limit = 4611686018427387904.0;  // 2^62
    if (kFixed * reachX >= limit || kFixed * reachY >= limit || kFixed * std::fabs(a * d - c * b) >= limit) return 0;
    const int64_t D = Trunc64(kFixed * (a * d - c * b));
    if (D == 0) return 0;
    if (b == 0.0 && c == 0.0) return TransformAxisAligned(ctx, src, dst, &r, a, tx, d, ty);
    if (BmpRectIsEmpty(&r)) return 0;
    const BmpMatrix m = {a, b, tx, c, d, ty};
    return TransformGeneral(ctx, src, dst, &r, m, D, kind, smooth);
}
