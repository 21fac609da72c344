// Image placement on GDI device contexts and the packed-DIB helpers.
//
// A placement works in device pixels. The drawing context keeps the GDI mapping of its
// device context at identity (only the metafile form leaves the viewport to the player),
// so its own mapping is the whole logical-to-device step and nothing of GDI's mapping
// has to be taken away and put back. The device rectangle of the bounds is cut into
// tiles; every device pixel of a tile is resampled once, nearest-neighbour, from the
// whole rendition through the inverse of the pixel-to-device matrix: one table per
// column and row for placements without rotation or shear; otherwise each device row's
// span of visible source points is solved in 32.32 fixed point and walked without a
// test. Masks (outside the rotated bounds, the rendition's mask, a mask image, a clip
// path) become one-bit tiles handed to GDI with raster operations, or runs of rows on
// printers, whose drivers seldom honour them. Displays blit a band of tiles at once, and
// an unscaled RGB source straight from its own rows.
#include "drawing/drivers/display/dispimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "print/job/job.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/cgi/cgi.h"

namespace {

constexpr DWORD kRopPaintBlack = 0x00B8074A;  // PSDPxax: the brush where the source is black

UdxPlacementProbe g_probe = {};

int DeviceCaps(HDC dc, int index) { return g_probe.caps ? g_probe.caps(dc, index) : GetDeviceCaps(dc, index); }

bool LargeBitmapsWanted() {
    return (g_probe.largeBitmaps ? g_probe.largeBitmaps() : PrintGetSettingInt(PRINT_SETTING_LARGE_BITMAPS)) != 0;
}

bool IsPrinterDc(HDC dc) {
    if (!dc) return false;
    const int t = DeviceCaps(dc, TECHNOLOGY);
    return t == DT_RASPRINTER || t == 11;
}

bool IsMetafileDc(HDC dc) {
    const DWORD type = GetObjectType(dc);
    return type == OBJ_METADC || type == OBJ_ENHMETADC;
}

// The context's logical-to-device mapping as a matrix.
AffineMatrix LogicalToDevice(CGIContext *cgi) {
    POINT wo, vo;
    SIZE we, ve;
    CGIGetWindowOrg(cgi, &wo);
    CGIGetWindowExt(cgi, &we);
    CGIGetViewportOrg(cgi, &vo);
    CGIGetViewportExt(cgi, &ve);
    AffineMatrix m;
    MtxIdentity(&m);
    const double a = we.cx ? static_cast<double>(ve.cx) / we.cx : 1.0;
    const double d = we.cy ? static_cast<double>(ve.cy) / we.cy : 1.0;
    m.a = a;
    m.d = d;
    m.tx = vo.x - wo.x * a;
    m.ty = vo.y - wo.y * d;
    return m;
}

// Bounds to image units to device: the placement about the bounds, then the mapping.
AffineMatrix Combined(const WorldRect &v, const AffineMatrix *placement, const AffineMatrix &l2d) {
    AffineMatrix m = UdxPlacementAbout(v, placement);
    MtxConcat(&m, &l2d);
    return m;
}

void Apply(const AffineMatrix &m, double x, double y, double *ox, double *oy) {
    *ox = m.a * x + m.b * y + m.tx;
    *oy = m.c * x + m.d * y + m.ty;
}

struct DRect {
    double left, top, right, bottom;  // device: top the smallest y
};

DRect MappedBounds(const AffineMatrix &m, double l, double b, double r, double t) {
    const double xs[2] = {l, r}, ys[2] = {b, t};
    DRect out = {1e300, 1e300, -1e300, -1e300};
    for (double x : xs)
        for (double y : ys) {
            double dx, dy;
            Apply(m, x, y, &dx, &dy);
            out.left = std::min(out.left, dx);
            out.right = std::max(out.right, dx);
            out.top = std::min(out.top, dy);
            out.bottom = std::max(out.bottom, dy);
        }
    return out;
}

DRect MappedBounds(const AffineMatrix &m, const WorldRect &r) {
    return MappedBounds(m, r.left, r.bottom, r.right, r.top);
}

inline int Bit(const BmpImage *img, int32_t x, int32_t y) {
    return (img->pixels[static_cast<intptr_t>(y) * img->stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

int32_t ClampInt(double v) { return static_cast<int32_t>(v < -2e9 ? -2e9 : v > 2e9 ? 2e9 : v); }

// 32.32 fixed point.
constexpr double kOne = 4294967296.0;
int64_t Fix(double v) {
    const double limit = 1e9;
    v = v < -limit ? -limit : v > limit ? limit : v;
    return static_cast<int64_t>(std::floor(v * kOne + 0.5));
}
inline int32_t Whole(int64_t f) { return static_cast<int32_t>(f >> 32); }

// Source pixels as blue, green, red: RGB rows as they are, CMYK by the plain complement,
// every other type through a table of its colours. The colour chain goes into the table
// once, or over each resampled row for RGB and CMYK.
struct Source {
    enum Kind { RGB, CMYK, TABLE8, TABLE4, TABLE1 };
    const BmpImage *img = nullptr;
    Kind kind = RGB;
    uint8_t table[256][3] = {};
    bool dark[2] = {true, false};  // which one-bit values a brush paints (before the chain)
    ClrChain *rowChain = nullptr;

    bool Init(const BmpImage *image, ClrChain *chain) {
        img = image;
        if (!image || !image->pixels || image->width < 1 || image->height < 1 || image->planes > 1) return false;
        switch (image->type) {
        case BMP_RGB:
            kind = RGB;
            break;
        case BMP_CMYK:
            kind = CMYK;
            break;
        case BMP_GREY:
            kind = TABLE8;
            for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = static_cast<uint8_t>(i);
            break;
        case BMP_MONO:
            kind = TABLE1;
            std::memset(table[1], 255, 3);
            break;
        case BMP_INDEXED: {
            const int bits = image->bitsPerPixel;
            if (bits != 1 && bits != 4 && bits != 8) return false;
            kind = bits == 8 ? TABLE8 : bits == 4 ? TABLE4 : TABLE1;
            const int n = image->palette ? std::min(256, BmpGetPaletteCount(image->palette)) : 0;
            for (int i = 0; i < n; ++i) {
                int r = 0, g = 0, b = 0;
                BmpGetPaletteEntry(image->palette, &r, &g, &b, i);
                table[i][0] = static_cast<uint8_t>(b), table[i][1] = static_cast<uint8_t>(g);
                table[i][2] = static_cast<uint8_t>(r);
            }
            for (int i = 0; i < 2; ++i) dark[i] = table[i][0] + table[i][1] + table[i][2] < 384;
            break;
        }
        default:
            return false;
        }
        if (chain && ClrChainCount(chain) > 0) {
            if (kind == RGB || kind == CMYK)
                rowChain = chain;
            else
                ClrChainApplyRows(chain, &table[0][0], 256);
        }
        return true;
    }
    bool Mono() const { return kind == TABLE1; }
    const uint8_t *Row(int32_t j) const { return img->pixels + static_cast<intptr_t>(j) * img->stride; }

    // Pixel i of a row as blue, green, red.
    inline void Get(const uint8_t *row, int32_t i, uint8_t *out) const {
        switch (kind) {
        case RGB:
            std::memcpy(out, row + 3 * i, 3);
            return;
        case CMYK: {
            const uint8_t *p = row + 4 * i;
            out[0] = static_cast<uint8_t>(255 - std::min(255, p[2] + p[3]));
            out[1] = static_cast<uint8_t>(255 - std::min(255, p[1] + p[3]));
            out[2] = static_cast<uint8_t>(255 - std::min(255, p[0] + p[3]));
            return;
        }
        case TABLE8:
            std::memcpy(out, table[row[i]], 3);
            return;
        case TABLE4:
            std::memcpy(out, table[(row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15], 3);
            return;
        case TABLE1:
            std::memcpy(out, table[(row[i >> 3] >> (7 - (i & 7))) & 1], 3);
            return;
        }
    }
    inline int Value1(const uint8_t *row, int32_t i) const { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

    // n pixels at columns cols (negative: left black) of one row.
    void Fetch(const int32_t *cols, int32_t row, int n, uint8_t *out) const {
        const uint8_t *line = Row(row);
        if (kind == RGB || kind == TABLE8) {
            const bool rgb = kind == RGB;
            for (int k = 0; k < n; ++k, out += 3) {
                const int32_t i = cols[k];
                const uint8_t *p = i < 0 ? kBlack : rgb ? line + 3 * i : table[line[i]];
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
            }
            return;
        }
        for (int k = 0; k < n; ++k, out += 3) {
            if (cols[k] < 0)
                out[0] = out[1] = out[2] = 0;
            else
                Get(line, cols[k], out);
        }
    }
    // n pixels from the 32.32 source point (fu, fv) stepped by (du, dv), every point
    // inside the image: no bounds test and no table of columns.
    void Walk(int64_t fu, int64_t fv, int64_t du, int64_t dv, int n, uint8_t *out) const {
        const uint8_t *pixels = img->pixels;
        const intptr_t stride = img->stride;
        if (kind == RGB) {
            for (int k = 0; k < n; ++k, out += 3, fu += du, fv += dv) {
                const uint8_t *p = pixels + Whole(fv) * stride + 3 * Whole(fu);
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
            }
        } else if (kind == TABLE8) {
            for (int k = 0; k < n; ++k, out += 3, fu += du, fv += dv) {
                const uint8_t *p = table[pixels[Whole(fv) * stride + Whole(fu)]];
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
            }
        } else {
            for (int k = 0; k < n; ++k, out += 3, fu += du, fv += dv) Get(Row(Whole(fv)), Whole(fu), out);
        }
    }
    static const uint8_t kBlack[3];
};
const uint8_t Source::kBlack[3] = {0, 0, 0};

// Narrows [*from, *to) to the k whose 32.32 point f + k d lies in [lo, hi), exactly as a
// test of each point would. The operands stay within 64 bits: Fix keeps f, lo and hi
// below 2^62 in size.
void NarrowSpan(int64_t f, int64_t d, int64_t lo, int64_t hi, int64_t *from, int64_t *to) {
    // Floor and ceiling of n / e for e > 0.
    auto floorDiv = [](int64_t n, int64_t e) -> int64_t { return n / e - (n % e != 0 && n < 0); };
    auto ceilDiv = [&](int64_t n, int64_t e) { return -floorDiv(-n, e); };
    if (d == 0) {
        if (f < lo || f >= hi) *to = *from;
    } else if (d > 0) {
        *from = std::max(*from, ceilDiv(lo - f, d));
        *to = std::min(*to, ceilDiv(hi - f, d));
    } else {
        *from = std::max(*from, floorDiv(f - hi, -d) + 1);
        *to = std::min(*to, floorDiv(f - lo, -d) + 1);
    }
}

// A clip path in device pixels: edges of its flattened figures, filled even-odd.
struct ClipPath {
    struct Edge {
        double x0, y0, x1, y1;
    };
    std::vector<Edge> edges;
    std::vector<double> crossings;

    // Curves in 32 pieces each, as the region of a clip path is made.
    bool Build(const POINT *points, const uint8_t *nodes, int count, const AffineMatrix &l2d) {
        std::vector<POINT> flat;
        for (int i = 0; i < count;) {
            const size_t start = flat.size();
            flat.push_back(points[i]);
            int j = i + 1;
            while (j < count && (nodes[j] & 0xC0) != 0) {
                if ((nodes[j] >> 6) == 3 && j + 2 < count) {
                    const POINT seg[4] = {points[j - 1], points[j], points[j + 1], points[j + 2]};
                    POINT out[33];
                    GduSubdivideBezierRounded(seg, out, 32);
                    flat.insert(flat.end(), out + 1, out + 33);
                    j += 3;
                } else {
                    flat.push_back(points[j++]);
                }
            }
            const size_t n = flat.size() - start;
            if (n >= 3)
                for (size_t k = 0; k < n; ++k) {
                    const POINT &a = flat[start + k], &b = flat[start + (k + 1) % n];
                    double ax, ay, bx, by;
                    Apply(l2d, a.x, a.y, &ax, &ay);
                    Apply(l2d, b.x, b.y, &bx, &by);
                    if (ay != by) edges.push_back({ax, ay, bx, by});
                }
            i = j;
        }
        return !edges.empty();
    }
    // Clears on[k] for the pixels of device row y, columns x0 + k, outside the path.
    void Cut(int y, int x0, int n, uint8_t *on) {
        const double yc = y + 0.5;
        crossings.clear();
        for (const Edge &e : edges)
            if ((e.y0 <= yc) != (e.y1 <= yc)) crossings.push_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
        std::sort(crossings.begin(), crossings.end());
        int k = 0;
        for (size_t c = 0; c + 1 < crossings.size() && k < n; c += 2) {
            const int from = std::max(0, std::min(n, static_cast<int>(std::ceil(crossings[c] - 0.5)) - x0));
            const int to = std::max(0, std::min(n, static_cast<int>(std::ceil(crossings[c + 1] - 0.5)) - x0));
            if (from > k) std::memset(on + k, 0, static_cast<size_t>(from - k));
            k = std::max(k, to);
        }
        if (k < n) std::memset(on + k, 0, static_cast<size_t>(n - k));
    }
};

// One placement: the device rectangle, the sampling and the blits.
struct Placement {
    UdxDeviceOptions *options = nullptr;
    HDC dc = nullptr;
    bool printer = false;
    bool metafile = false;  // no raster operations: recorders and players differ on them
    Source src;
    const BmpImage *bitmap = nullptr;
    const BmpImage *rmask = nullptr;  // the rendition's mask, same size as the bitmap
    const BmpImage *mask = nullptr;   // the caller's mask image over the whole image area
    ClipPath clip;
    bool clipped = false;
    HBRUSH brush = nullptr;      // one-bit images: paints the black pixels
    HBRUSH fillBrush = nullptr;  // one-bit images: a uniform fill under the placed area
    bool coloured = false;       // one-bit images drawn with the brushes above
    COLORREF brushColour = 0, fillColour = 0;

    AffineMatrix d2p;            // device to source pixels
    int64_t u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // visible source part, 32.32
    bool separable = false;
    bool needMask = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device pixels drawn: [x0, x1) x [y0, y1)
    std::vector<int32_t> colOf, rowOf, maskColOf, maskRowOf;
    double maskSx = 1, maskSy = 1;

    // The band of tiles being drawn: device rows [bandY0, bandY0 + bandH). Rotated and
    // sheared placements keep for each of its rows the 32.32 source point of pixel x0 (and
    // the mask image's) and the device columns [spanFrom, spanTo) whose points lie in the
    // visible source part; the tiles step from there by (du, dv) a pixel.
    int bandY0 = 0, bandH = 0;
    int64_t du = 0, dv = 0, mdu = 0, mdv = 0;
    std::vector<int64_t> startU, startV, startMU, startMV;
    std::vector<int32_t> spanFrom, spanTo;

    // Displays gather tiles and blit them together: into one DIB as wide as the placement
    // for each band (banded), or, for an unscaled RGB source whose rows GDI can read as
    // they are, straight from the source rows (direct; rowStep 1 where source rows run
    // down the device, -1 where up). Pending are the columns [pendingFrom, pendingTo) of
    // the band and, for direct blits, the whole rows [doneY0, doneY1) above it.
    bool banded = false, direct = false;
    int rowStep = 1;
    int pendingFrom = 0, pendingTo = 0;
    bool pendingAll = true;
    int doneY0 = 0, doneY1 = 0;
    int32_t bandStride = 0;
    std::vector<uint8_t> band, bandOn, columnAll;

    // Per tile scratch.
    std::vector<uint8_t> on, colour, bits1, bits2;

    bool Prepare();
    // One axis of the separable tables: the source index of each device pixel of
    // [from, to), source = scale * (pixel + 0.5) + offset; and the mask image's.
    void SourceTable(int from, int to, double scale, double offset, int64_t lo, int64_t hi, double maskScale,
                     int32_t maskSize, std::vector<int32_t> &of, std::vector<int32_t> &maskOf) const;
    void ChooseBlits(int tileSize);
    void BeginBand(int cy0, int th);
    bool TileMeetsSource(int cx0, int tw) const;
    void Tile(int cx0, int cy0, int tw, int th);
    void Pend(int cx0, int tw, bool all);
    void EndBand();
    void Flush();
    void DirectBlit(int left, int top, int right, int bottom);
    void BlitColour(int cx0, int cy0, int tw, int th, int32_t stride, bool all);
    void MaskedBlit(int x, int y, int w, int h, const uint8_t *drawn, ptrdiff_t drawnStride, const uint8_t *bits,
                    const BITMAPINFO *info, int xSrc);
    void BlitMono(int cx0, int cy0, int tw, int th, bool all);
    void StretchOneBit(int x, int y, int w, int h, int sw, int sh, const uint8_t *bits, DWORD rop);
    void LargeBitmap();
    void LargeBitmapInBounds();
};

bool Placement::Prepare() {
    // Visible part of the source in pixels, and whether it needs a per-pixel test.
    separable = d2p.b == 0 && d2p.c == 0;
    needMask = !separable || rmask || mask || clipped;
    if (mask) {
        maskSx = static_cast<double>(mask->width) / bitmap->width;
        maskSy = static_cast<double>(mask->height) / bitmap->height;
    }
    if (!separable) {
        du = Fix(d2p.a), dv = Fix(d2p.c);
        mdu = Fix(d2p.a * maskSx), mdv = Fix(d2p.c * maskSy);
        return true;
    }
    // Tables of source columns and rows; without a mask the edges are clamped so that
    // rounding at the image's own edges leaves no seam.
    SourceTable(x0, x1, d2p.a, d2p.tx, u0, u1, maskSx, mask ? mask->width : 0, colOf, maskColOf);
    SourceTable(y0, y1, d2p.d, d2p.ty, v0, v1, maskSy, mask ? mask->height : 0, rowOf, maskRowOf);
    return true;
}

void Placement::SourceTable(int from, int to, double scale, double offset, int64_t lo, int64_t hi,
                            double maskScale, int32_t maskSize, std::vector<int32_t> &of,
                            std::vector<int32_t> &maskOf) const {
    const int32_t first = Whole(lo), last = Whole(hi - 1);
    of.resize(static_cast<size_t>(to - from));
    if (mask) maskOf.resize(of.size());
    for (int p = from; p < to; ++p) {
        const double s = scale * (p + 0.5) + offset;
        const int64_t f = Fix(s);
        int32_t i = f >= lo && f < hi ? Whole(f) : -1;
        if (!needMask) i = std::min(last, std::max(first, Whole(f)));
        of[static_cast<size_t>(p - from)] = i;
        if (mask) maskOf[static_cast<size_t>(p - from)] = std::max(0, std::min(maskSize - 1, Whole(Fix(s * maskScale))));
    }
}

// Displays only: a coloured one-bit image keeps its two brushes tile by tile, and a band
// wider than this many bytes goes tile by tile too.
constexpr int64_t kBandBytes = 16 << 20;

void Placement::ChooseBlits(int tileSize) {
    if (printer || metafile || coloured) return;
    // GDI reads a source row as a DIB row when the stride is a DIB stride: whole 4-byte
    // words, whatever the pixels beyond the width.
    bool consecutive = separable && !needMask && src.kind == Source::RGB && !src.rowChain && bitmap->stride % 4 == 0;
    for (size_t k = 1; consecutive && k < colOf.size(); ++k) consecutive = colOf[k] == colOf[0] + static_cast<int32_t>(k);
    if (consecutive && rowOf.size() > 1) rowStep = rowOf[1] - rowOf[0];
    for (size_t k = 1; consecutive && k < rowOf.size(); ++k)
        consecutive = rowOf[k] == rowOf[0] + rowStep * static_cast<int32_t>(k);
    direct = consecutive && (rowStep == 1 || rowStep == -1);
    if (!direct) banded = (static_cast<int64_t>(x1 - x0) * 4 + 4) * tileSize <= kBandBytes;
}

// Rotated and sheared placements: each row's start and visible span, computed once for
// all the tiles of the band.
void Placement::BeginBand(int cy0, int th) {
    bandY0 = cy0, bandH = th;
    if (banded) {
        bandStride = ((x1 - x0) * 24 + 31) / 32 * 4;
        band.resize(static_cast<size_t>(bandStride) * th);
        if (needMask) bandOn.resize(static_cast<size_t>(x1 - x0) * th);
    }
    if (separable) return;
    const size_t n = static_cast<size_t>(th);
    startU.resize(n), startV.resize(n), spanFrom.resize(n), spanTo.resize(n);
    if (mask) startMU.resize(n), startMV.resize(n);
    for (int r = 0; r < th; ++r) {
        double u, v;
        Apply(d2p, x0 + 0.5, cy0 + r + 0.5, &u, &v);
        const int64_t fu = Fix(u), fv = Fix(v);
        startU[r] = fu, startV[r] = fv;
        if (mask) startMU[r] = Fix(u * maskSx), startMV[r] = Fix(v * maskSy);
        int64_t from = 0, to = x1 - x0;
        NarrowSpan(fu, du, u0, u1, &from, &to);
        NarrowSpan(fv, dv, v0, v1, &from, &to);
        if (to <= from) from = to = 0;  // an empty span's ends may lie anywhere
        spanFrom[r] = x0 + static_cast<int32_t>(from);
        spanTo[r] = x0 + static_cast<int32_t>(to);
    }
}

// Whether any pixel of the tile maps into the visible source (rotated placements leave
// tiles in the corners of their device rectangle empty).
bool Placement::TileMeetsSource(int cx0, int tw) const {
    if (separable) return true;
    for (int r = 0; r < bandH; ++r)
        if (spanFrom[r] < spanTo[r] && spanFrom[r] < cx0 + tw && spanTo[r] > cx0) return true;
    return false;
}

void Placement::Tile(int cx0, int cy0, int tw, int th) {
    if (direct) {
        Pend(cx0, tw, true);
        return;
    }
    const bool mono = coloured;
    // The tile's rows, top down: in a bottom-up DIB of its own, or in its columns of the
    // band's; and whether each pixel is drawn.
    int32_t stride = 0;
    uint8_t *colourTop = nullptr, *onTop = nullptr;
    ptrdiff_t colourStep = 0, onStep = tw;
    if (banded) {
        colourTop = &band[static_cast<size_t>(th - 1) * bandStride + 3 * static_cast<size_t>(cx0 - x0)];
        colourStep = -bandStride;
        if (needMask) onTop = &bandOn[static_cast<size_t>(cx0 - x0)], onStep = x1 - x0;
    } else {
        stride = ((tw * 24 + 31) / 32) * 4;
        if (!mono || metafile) {
            colour.resize(static_cast<size_t>(stride) * th);
            colourTop = &colour[static_cast<size_t>(th - 1) * stride];
            colourStep = -stride;
        }
        if (needMask || mono) {
            on.resize(static_cast<size_t>(tw) * th);
            onTop = on.data();
        }
    }
    bool all = true;
    for (int r = 0; r < th; ++r) {
        const int y = cy0 + r;
        uint8_t *o = onTop ? onTop + r * onStep : nullptr;
        uint8_t *out = colourTop ? colourTop + r * colourStep : nullptr;
        // Separable: a table of columns and one source row. Otherwise the pixels [ks, ke)
        // of the row's visible span, stepped from (fu, fv).
        const int32_t *c = nullptr;
        int32_t row = 0;
        int ks = 0, ke = tw;
        int64_t fu = 0, fv = 0;
        if (separable) {
            c = &colOf[static_cast<size_t>(cx0 - x0)];
            row = rowOf[static_cast<size_t>(y - y0)];
            if (o) std::memset(o, 1, static_cast<size_t>(tw));
            if (needMask) {
                const int32_t *mc = mask ? &maskColOf[static_cast<size_t>(cx0 - x0)] : nullptr;
                const int32_t maskRow = mask ? maskRowOf[static_cast<size_t>(y - y0)] : 0;
                for (int k = 0; k < tw; ++k) {
                    if (row < 0 || c[k] < 0) o[k] = 0;
                    else if (rmask && !Bit(rmask, c[k], row)) o[k] = 0;
                    else if (mask && !Bit(mask, mc[k], maskRow)) o[k] = 0;
                }
            }
        } else {
            const size_t i = static_cast<size_t>(r);
            ks = std::max(0, std::min(tw, spanFrom[i] - cx0));
            ke = std::max(ks, std::min(tw, spanTo[i] - cx0));
            // Points of the span lie in the visible part, so its first is within 64 bits.
            const int64_t k0 = cx0 + ks - x0;
            if (ke > ks) fu = startU[i] + k0 * du, fv = startV[i] + k0 * dv;
            std::fill(o, o + ks, 0);
            std::fill(o + ks, o + ke, 1);
            std::fill(o + ke, o + tw, 0);
            if ((rmask || mask) && ke > ks) {
                int64_t a = fu, b = fv;
                int64_t ma = mask ? startMU[i] + k0 * mdu : 0, mb = mask ? startMV[i] + k0 * mdv : 0;
                for (int k = ks; k < ke; ++k, a += du, b += dv, ma += mdu, mb += mdv) {
                    if (rmask && !Bit(rmask, Whole(a), Whole(b))) o[k] = 0;
                    else if (mask && !Bit(mask, std::max(0, std::min(mask->width - 1, Whole(ma))),
                                          std::max(0, std::min(mask->height - 1, Whole(mb)))))
                        o[k] = 0;
                }
            }
        }
        if (clipped) clip.Cut(y, cx0, tw, o);
        if (mono) {
            // The brush paints where the (visible) source is black.
            if (separable) {
                const uint8_t *line = row >= 0 ? src.Row(row) : nullptr;
                for (int k = 0; k < tw; ++k)
                    if (o[k]) o[k] = src.dark[src.Value1(line, c[k])] ? 3 : 1;
            } else {
                int64_t a = fu, b = fv;
                for (int k = ks; k < ke; ++k, a += du, b += dv)
                    if (o[k]) o[k] = src.dark[src.Value1(src.Row(Whole(b)), Whole(a))] ? 3 : 1;
            }
            if (metafile) {
                // In a metafile the two colours go into a colour tile drawn by runs.
                for (int k = 0; k < tw; ++k, out += 3) {
                    const COLORREF *paint = o[k] == 3 ? (brush ? &brushColour : fillBrush ? &fillColour : nullptr)
                                            : o[k] == 1 && fillBrush ? &fillColour
                                                                     : nullptr;
                    o[k] = paint ? 1 : 0;
                    all = all && paint;
                    out[0] = paint ? GetBValue(*paint) : 0;
                    out[1] = paint ? GetGValue(*paint) : 0;
                    out[2] = paint ? GetRValue(*paint) : 0;
                }
            }
            continue;
        }
        if (!separable) {
            std::fill(out, out + 3 * ks, 0);
            src.Walk(fu, fv, du, dv, ke - ks, out + 3 * ks);
            std::fill(out + 3 * ke, out + 3 * tw, 0);
            if (src.rowChain) ClrChainApplyRows(src.rowChain, out + 3 * ks, ke - ks);
            if (ks > 0 || ke < tw) all = false;
            if (!rmask && !mask && !clipped) continue;
        } else {
            if (row >= 0) {
                if (src.kind == Source::RGB && !needMask && tw > 1 && c[tw - 1] - c[0] == tw - 1 && c[1] - c[0] == 1) {
                    // Columns one for one (an unscaled copy): the row as it is.
                    std::memcpy(out, src.Row(row) + 3 * c[0], static_cast<size_t>(tw) * 3);
                } else {
                    src.Fetch(c, row, tw, out);
                }
            }
            if (src.rowChain) ClrChainApplyRows(src.rowChain, out, tw);
            if (!needMask) continue;
        }
        for (int k = ks; k < ke; ++k)
            if (!o[k]) {
                out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = 0;
                all = false;
            }
    }
    if (banded)
        Pend(cx0, tw, all);
    else if (mono && !metafile)
        BlitMono(cx0, cy0, tw, th, all);
    else
        BlitColour(cx0, cy0, tw, th, stride, all);
}

// A gathered tile: the band's tiles come from its right end leftward, one beside the last.
void Placement::Pend(int cx0, int tw, bool all) {
    if (pendingTo <= pendingFrom) pendingTo = cx0 + tw, pendingAll = true;
    pendingFrom = cx0;
    pendingAll = pendingAll && all;
}

// Direct blits keep whole bands to blit them with the next; anything else is blitted
// before the band's buffer takes the next band.
void Placement::EndBand() {
    if (direct && pendingFrom == x0 && pendingTo == x1 && (doneY1 <= doneY0 || doneY1 == bandY0)) {
        if (doneY1 <= doneY0) doneY0 = bandY0;
        doneY1 = bandY0 + bandH;
        pendingFrom = pendingTo = 0;
        return;
    }
    Flush();
}

void Placement::Flush() {
    if (doneY1 > doneY0) DirectBlit(x0, doneY0, x1, doneY1);
    doneY0 = doneY1 = 0;
    const int from = pendingFrom, to = pendingTo;
    pendingFrom = pendingTo = 0;
    if (to <= from) return;
    if (direct) {
        DirectBlit(from, bandY0, to, bandY0 + bandH);
        return;
    }
    const int bw = x1 - x0, h = bandH;
    BITMAPINFO info = {};
    UdxInitDibHeader(&info.bmiHeader, bw, h, 24);
    auto copy = [&](int a, int b) {
        if (b > a)
            StretchDIBits(dc, a, bandY0, b - a, h, a - x0, 0, b - a, h, band.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    };
    auto masked = [&](int a, int b) {
        if (b > a) MaskedBlit(a, bandY0, b - a, h, &bandOn[static_cast<size_t>(a - x0)], bw, band.data(), &info, a - x0);
    };
    if (pendingAll) {
        copy(from, to);
        return;
    }
    // Columns drawn in every row go as they are; the rest (where a rotated edge or a mask
    // crosses the band) through the mask.
    const size_t w = static_cast<size_t>(to - from);
    columnAll.assign(w, 1);
    for (int r = 0; r < h; ++r) {
        const uint8_t *o = &bandOn[static_cast<size_t>(r) * bw + (from - x0)];
        for (size_t k = 0; k < w; ++k) columnAll[k] &= o[k];
    }
    const auto begin = columnAll.begin(), end = columnAll.end();
    const auto first = std::find(begin, end, 1);
    const auto last = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(first), 1).base();
    if (first == end || std::find(first, last, 0) != last) {
        masked(from, to);
        return;
    }
    const int a = from + static_cast<int>(first - begin), b = from + static_cast<int>(last - begin);
    masked(from, a);
    copy(a, b);
    masked(b, to);
}

// Device pixels [left, right) x [top, bottom) straight from the source rows: a DIB row is a
// source row, as many pixels wide as the stride holds, top-down where source rows run
// down the device.
void Placement::DirectBlit(int left, int top, int right, int bottom) {
    const int w = right - left, h = bottom - top;
    const int32_t first = rowOf[static_cast<size_t>((rowStep > 0 ? top : bottom - 1) - y0)];
    BITMAPINFO info = {};
    UdxInitDibHeader(&info.bmiHeader, bitmap->stride / 3, rowStep > 0 ? -h : h, 24);
    StretchDIBits(dc, left, top, w, h, colOf[static_cast<size_t>(left - x0)], 0, w, h, src.Row(first), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void Placement::StretchOneBit(int x, int y, int w, int h, int sw, int sh, const uint8_t *bits, DWORD rop) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info = {};
    UdxInitDibHeader(&info.header, sw, sh, 1);
    info.colours[1] = {255, 255, 255, 0};
    StretchDIBits(dc, x, y, w, h, 0, 0, sw, sh, bits, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, rop);
}

void Placement::BlitColour(int cx0, int cy0, int tw, int th, int32_t stride, bool all) {
    BITMAPINFO info = {};
    if (all) {
        UdxInitDibHeader(&info.bmiHeader, tw, th, 24);
        StretchDIBits(dc, cx0, cy0, tw, th, 0, 0, tw, th, colour.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    if (printer || metafile) {
        // Printers and metafiles: whole rows together, other rows run by run, all with
        // source copy.
        int r = 0;
        while (r < th) {
            const uint8_t *o = &on[static_cast<size_t>(r) * tw];
            if (std::find(o, o + tw, 0) == o + tw) {
                int e = r + 1;
                while (e < th) {
                    const uint8_t *oe = &on[static_cast<size_t>(e) * tw];
                    if (std::find(oe, oe + tw, 0) != oe + tw) break;
                    ++e;
                }
                // DIB rows of device rows r .. e - 1 start at the one of e - 1.
                UdxInitDibHeader(&info.bmiHeader, tw, e - r, 24);
                StretchDIBits(dc, cx0, cy0 + r, tw, e - r, 0, 0, tw, e - r,
                              &colour[static_cast<size_t>(th - e) * stride], &info, DIB_RGB_COLORS, SRCCOPY);
                r = e;
                continue;
            }
            UdxInitDibHeader(&info.bmiHeader, tw, 1, 24);
            const uint8_t *row = &colour[static_cast<size_t>(th - 1 - r) * stride];
            for (int x = 0; x < tw;) {
                if (!o[x]) {
                    ++x;
                    continue;
                }
                int e = x;
                while (e < tw && o[e]) ++e;
                StretchDIBits(dc, cx0 + x, cy0 + r, e - x, 1, x, 0, e - x, 1, row, &info, DIB_RGB_COLORS, SRCCOPY);
                x = e;
            }
            ++r;
        }
        return;
    }
    UdxInitDibHeader(&info.bmiHeader, tw, th, 24);
    MaskedBlit(cx0, cy0, tw, th, on.data(), tw, colour.data(), &info, 0);
}

// Displays: the mask (black where drawn) ANDed in, then the colour DIB from column xSrc
// (black where not drawn) ORed on: two blits whatever the shape.
void Placement::MaskedBlit(int x, int y, int w, int h, const uint8_t *drawn, ptrdiff_t drawnStride,
                           const uint8_t *bits, const BITMAPINFO *info, int xSrc) {
    const int32_t stride1 = ((w + 31) / 32) * 4;
    bits1.assign(static_cast<size_t>(stride1) * h, 0);
    bool any = false;
    for (int r = 0; r < h; ++r) {
        const uint8_t *o = drawn + r * drawnStride;
        uint8_t *row = &bits1[static_cast<size_t>(h - 1 - r) * stride1];
        for (int k = 0; k < w; ++k) {
            if (o[k])
                any = true;
            else
                row[k >> 3] = static_cast<uint8_t>(row[k >> 3] | (0x80 >> (k & 7)));
        }
    }
    if (!any) return;
    StretchOneBit(x, y, w, h, w, h, bits1.data(), SRCAND);
    StretchDIBits(dc, x, y, w, h, xSrc, 0, w, h, bits, info, DIB_RGB_COLORS, SRCPAINT);
}

// One-bit tiles: on holds 0 (not drawn), 1 (drawn, white) or 3 (drawn, black).
void Placement::BlitMono(int cx0, int cy0, int tw, int th, bool) {
    const int32_t stride1 = ((tw + 31) / 32) * 4;
    bits1.assign(static_cast<size_t>(stride1) * th, 0xFF);  // the fill's: black where drawn
    bits2.assign(static_cast<size_t>(stride1) * th, 0xFF);  // the colour's: black where black
    bool anyDrawn = false, anyBlack = false;
    for (int r = 0; r < th; ++r) {
        const uint8_t *o = &on[static_cast<size_t>(r) * tw];
        uint8_t *f = &bits1[static_cast<size_t>(th - 1 - r) * stride1];
        uint8_t *b = &bits2[static_cast<size_t>(th - 1 - r) * stride1];
        for (int k = 0; k < tw; ++k) {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (k & 7));
            if (o[k]) f[k >> 3] = static_cast<uint8_t>(f[k >> 3] & ~bit), anyDrawn = true;
            if (o[k] == 3) b[k >> 3] = static_cast<uint8_t>(b[k >> 3] & ~bit), anyBlack = true;
        }
    }
    if (fillBrush && anyDrawn) {
        HGDIOBJ old = SelectObject(dc, fillBrush);
        StretchOneBit(cx0, cy0, tw, th, tw, th, bits1.data(), kRopPaintBlack);
        SelectObject(dc, old);
    }
    if (brush && anyBlack) {
        HGDIOBJ old = SelectObject(dc, brush);
        StretchOneBit(cx0, cy0, tw, th, tw, th, bits2.data(), kRopPaintBlack);
        SelectObject(dc, old);
    }
}

// Printers that take large bitmaps: the visible part of the source in one blit, in the
// device's orientation.
void Placement::LargeBitmap() {
    const int32_t iu0 = std::max(0, Whole(u0)), iu1 = std::min(bitmap->width, Whole(u1 - 1) + 1);
    const int32_t iv0 = std::max(0, Whole(v0)), iv1 = std::min(bitmap->height, Whole(v1 - 1) + 1);
    const int32_t sw = iu1 - iu0, sh = iv1 - iv0;
    if (sw < 1 || sh < 1) return;
    AffineMatrix p2d = d2p;
    MtxInvert(&p2d);
    const DRect d = MappedBounds(p2d, iu0, iv0, iu1, iv1);
    const int dl = static_cast<int>(std::floor(d.left + 0.5)), dt = static_cast<int>(std::floor(d.top + 0.5));
    const int dw = static_cast<int>(std::floor(d.right + 0.5)) - dl, dh = static_cast<int>(std::floor(d.bottom + 0.5)) - dt;
    if (dw < 1 || dh < 1) return;
    const bool flipX = p2d.a < 0, flipY = p2d.d > 0;  // a DIB's first row is its bottom
    std::vector<int32_t> c(static_cast<size_t>(sw));
    for (int32_t k = 0; k < sw; ++k) c[static_cast<size_t>(k)] = flipX ? iu1 - 1 - k : iu0 + k;
    if (coloured) {
        // One-bit: the fill under all of it, then the colour on the black pixels.
        const int32_t stride1 = ((sw + 31) / 32) * 4;
        bits1.assign(static_cast<size_t>(stride1) * sh, 0);
        bits2.assign(static_cast<size_t>(stride1) * sh, 0xFF);
        for (int32_t r = 0; r < sh; ++r) {
            const uint8_t *row = src.Row(flipY ? iv1 - 1 - r : iv0 + r);
            uint8_t *b = &bits2[static_cast<size_t>(r) * stride1];
            for (int32_t k = 0; k < sw; ++k)
                if (src.dark[src.Value1(row, c[static_cast<size_t>(k)])])
                    b[k >> 3] = static_cast<uint8_t>(b[k >> 3] & ~(0x80 >> (k & 7)));
        }
        if (fillBrush) {
            HGDIOBJ old = SelectObject(dc, fillBrush);
            StretchOneBit(dl, dt, dw, dh, sw, sh, bits1.data(), kRopPaintBlack);
            SelectObject(dc, old);
        }
        if (brush) {
            HGDIOBJ old = SelectObject(dc, brush);
            StretchOneBit(dl, dt, dw, dh, sw, sh, bits2.data(), kRopPaintBlack);
            SelectObject(dc, old);
        }
        return;
    }
    const int32_t stride = ((sw * 24 + 31) / 32) * 4;
    colour.resize(static_cast<size_t>(stride) * sh);
    for (int32_t r = 0; r < sh; ++r) {
        uint8_t *out = &colour[static_cast<size_t>(r) * stride];
        src.Fetch(c.data(), flipY ? iv1 - 1 - r : iv0 + r, sw, out);
        if (src.rowChain) ClrChainApplyRows(src.rowChain, out, sw);
    }
    BITMAPINFO info = {};
    UdxInitDibHeader(&info.bmiHeader, sw, sh, 24);
    StretchDIBits(dc, dl, dt, dw, dh, 0, 0, sw, sh, colour.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// Whole source pixels overhang bounds that cut through pixels: the device clip keeps the
// blit to the pixels of the bounds.
void Placement::LargeBitmapInBounds() {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, x0, y0, x1, y1);
    LargeBitmap();
    RestoreDC(dc, saved);
}

}  // namespace

UdxPlacementProbe UdxSetPlacementProbe(const UdxPlacementProbe &probe) {
    const UdxPlacementProbe previous = g_probe;
    g_probe = probe;
    return previous;
}

namespace {
// Whether UdxPlacementProgress calls the progress procedure for this tile.
bool ProgressDue(const UdxDeviceOptions *options, int tile, int tiles, int steps) {
    if (tile == 1) steps = 0;
    return options && options->progressProc && tiles >= 1 && steps < MulDiv(UDX_PROGRESS_STEPS, tile - 1, tiles);
}
}  // namespace

int UdxPlacementProgress(UdxDeviceOptions *options, int tile, int tiles, int *steps) {
    if (tile == 1) *steps = 0;
    if (!ProgressDue(options, tile, tiles, *steps)) return 0;
    const int target = MulDiv(UDX_PROGRESS_STEPS, tile - 1, tiles);
    UdxProgressProc proc = reinterpret_cast<UdxProgressProc>(options->progressProc);
    do {
        ++*steps;
        if (int r = proc(options->progressArg)) return r;
    } while (*steps <= target);
    return 0;
}

int UdxPlaceImageGdi(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                     const AffineMatrix *placement, const WorldRect *bounds, int32_t, const FillRecord *fill,
                     const FillRecord *colorFill, const BmpImage *mask, const POINT *clipPoints,
                     const uint8_t *clipNodes, int clipCount, int32_t) {
    if (!options || !options->cgi || !image || !imageRect) return 0;
    CGIContext *cgi = options->cgi;
    HDC dc = cgi->hdc;
    const int cms = CmsSetEnabled(options->palette, 1);
    Placement p;
    p.options = options;
    p.dc = dc;
    p.printer = IsPrinterDc(dc);
    p.metafile = IsMetafileDc(dc);
    // A metafile context has no clip box worth asking: it draws wherever it is played.
    const bool unbounded = p.printer || p.metafile;
    RECT clipBox = {};
    if (!unbounded && (GetClipBox(dc, &clipBox) == NULLREGION || clipBox.right <= clipBox.left ||
                       clipBox.bottom <= clipBox.top)) {
        CmsSetEnabled(options->palette, cms);
        return 1;
    }
    const WorldRect v = bounds ? *bounds : *imageRect;
    const AffineMatrix l2d = LogicalToDevice(cgi);
    const AffineMatrix c = Combined(v, placement, l2d);
    const DRect devImage = MappedBounds(c, *imageRect);
    const DRect devBounds = MappedBounds(c, v);
    // Device pixels whose centres can fall inside the bounds.
    p.x0 = ClampInt(std::ceil(devBounds.left - 0.5)), p.x1 = ClampInt(std::ceil(devBounds.right - 0.5));
    p.y0 = ClampInt(std::ceil(devBounds.top - 0.5)), p.y1 = ClampInt(std::ceil(devBounds.bottom - 0.5));
    if (!unbounded) {
        p.x0 = std::max<int>(p.x0, clipBox.left), p.x1 = std::min<int>(p.x1, clipBox.right);
        p.y0 = std::max<int>(p.y0, clipBox.top), p.y1 = std::min<int>(p.y1, clipBox.bottom);
    }
    const int32_t iw = imageRect->right - imageRect->left, ih = imageRect->top - imageRect->bottom;
    if (p.x1 <= p.x0 || p.y1 <= p.y0 || iw == 0 || ih == 0) {
        CmsSetEnabled(options->palette, cms);
        return 0;
    }
    const bool smallest = options->imageQuality == 4 && !p.printer;
    const int32_t wantW = smallest ? 1 : ClampInt(devImage.right - devImage.left) + 1;
    const int32_t wantH = smallest ? 1 : ClampInt(devImage.bottom - devImage.top) + 1;
    BmpImage *rmask = nullptr;
    const BmpImage *bitmap = UdxGetImageRendition(image, wantW, wantH, &rmask);
    if (!p.src.Init(bitmap, UdxGetImageColorChain(image))) {
        CmsSetEnabled(options->palette, cms);
        return 0;
    }
    p.bitmap = bitmap;
    p.rmask = rmask && rmask->pixels && rmask->width == bitmap->width && rmask->height == bitmap->height ? rmask
                                                                                                        : nullptr;
    p.mask = mask && mask->pixels && mask->width > 0 && mask->height > 0 ? mask : nullptr;
    // Pixel (u, v) lies at the image rectangle's lower-left corner plus u and v pixel sizes.
    AffineMatrix p2d;
    MtxIdentity(&p2d);
    p2d.a = static_cast<double>(iw) / bitmap->width;
    p2d.d = static_cast<double>(ih) / bitmap->height;
    p2d.tx = imageRect->left;
    p2d.ty = imageRect->bottom;
    MtxConcat(&p2d, &c);
    p.d2p = p2d;
    if (!MtxInvert(&p.d2p)) {
        CmsSetEnabled(options->palette, cms);
        return 0;
    }
    // The bounds in source pixels (an axis-aligned rectangle there whatever the placement).
    {
        const double sx = static_cast<double>(bitmap->width) / iw, sy = static_cast<double>(bitmap->height) / ih;
        double bu0 = (v.left - imageRect->left) * sx, bu1 = (v.right - imageRect->left) * sx;
        double bv0 = (v.bottom - imageRect->bottom) * sy, bv1 = (v.top - imageRect->bottom) * sy;
        if (bu0 > bu1) std::swap(bu0, bu1);
        if (bv0 > bv1) std::swap(bv0, bv1);
        p.u0 = Fix(std::max(0.0, bu0)), p.u1 = Fix(std::min<double>(bitmap->width, bu1));
        p.v0 = Fix(std::max(0.0, bv0)), p.v1 = Fix(std::min<double>(bitmap->height, bv1));
        if (p.u1 <= p.u0 || p.v1 <= p.v0) {
            CmsSetEnabled(options->palette, cms);
            return 0;
        }
    }
    if (clipCount > 0 && clipPoints && clipNodes) p.clipped = p.clip.Build(clipPoints, clipNodes, clipCount, l2d);

    const COLORREF oldBk = SetBkColor(dc, 0xFFFFFF);
    const int oldStretch = SetStretchBltMode(dc, COLORONCOLOR);
    bool draw = true;
    if (p.src.Mono() && (fill || colorFill)) {
        // One bit: the fill under the placed area, then the colour on the black pixels. A
        // uniform fill goes through the same tiles as the image (so a mask limits it too);
        // any other fill is drawn on the area's outline or the clip path.
        if (fill && fill->type == 1) {
            p.fillColour = ClrToRgbColorRef(&fill->uniform.color, options->brushMode == 2);
            p.fillBrush = CreateSolidBrush(p.fillColour);
        } else if (fill && fill->type != 0) {
            if (p.clipped) {
                GduDrawFilledPath(options, clipCount, clipPoints, clipNodes, fill, nullptr);
            } else {
                POINT quad[5] = {{v.left, v.bottom}, {v.right, v.bottom}, {v.right, v.top}, {v.left, v.top}, {v.left, v.bottom}};
                const AffineMatrix about = UdxPlacementAbout(v, placement);
                MtxTransformPoints(quad, &about, 5);
                uint8_t nodes[5];
                UdxMakeRectNodes(nodes);
                GduDrawFilledPath(options, 5, quad, nodes, fill, nullptr);
            }
        }
        if (colorFill && colorFill->type == 1) {
            p.brushColour = ClrToRgbColorRef(&colorFill->uniform.color, options->brushMode == 2);
            p.brush = CreateSolidBrush(p.brushColour);
        }
        p.coloured = p.brush || p.fillBrush;
        if (!p.coloured) draw = false;
    }
    int steps = 0;
    const bool large = draw && p.printer && !p.clipped && !p.rmask && !p.mask &&
                       (!placement || MtxIsAxisAligned(placement)) && p.d2p.b == 0 && p.d2p.c == 0 &&
                       (DeviceCaps(dc, RASTERCAPS) & RC_BITMAP64) && LargeBitmapsWanted();
    if (large) {
        p.separable = true;
        p.LargeBitmapInBounds();
        UdxPlacementProgress(options, 1, 1, &steps);
    } else if (draw && p.Prepare()) {
        const int tileSize = UDX_TILE_PIXELS - (p.printer ? UDX_PRINTER_TILE_MARGIN : 0);
        const int columns = (p.x1 - p.x0 + tileSize - 1) / tileSize, rows = (p.y1 - p.y0 + tileSize - 1) / tileSize;
        p.ChooseBlits(tileSize);
        int tile = 0;
        // Rows from the top down, each from its right end leftward. Gathered tiles are
        // blitted before progress is reported, so that a stop leaves what it always did.
        for (int ty = 0; ty < rows; ++ty) {
            const int cy0 = p.y0 + ty * tileSize, th = std::min(p.y1, cy0 + tileSize) - cy0;
            p.BeginBand(cy0, th);
            bool stop = false;
            for (int tx = columns - 1; tx >= 0; --tx) {
                const int cx0 = p.x0 + tx * tileSize, tw = std::min(p.x1, cx0 + tileSize) - cx0;
                if (p.TileMeetsSource(cx0, tw))
                    p.Tile(cx0, cy0, tw, th);
                else
                    p.Flush();
                ++tile;
                if (ProgressDue(options, tile, rows * columns, steps)) p.Flush();
                if (UdxPlacementProgress(options, tile, rows * columns, &steps)) {
                    stop = true;
                    break;
                }
            }
            if (stop) break;
            p.EndBand();
        }
        p.Flush();
    }
    if (p.brush) DeleteObject(p.brush);
    if (p.fillBrush) DeleteObject(p.fillBrush);
    SetStretchBltMode(dc, oldStretch);
    SetBkColor(dc, oldBk);
    CmsSetEnabled(options->palette, cms);
    return 0;
}

int UdxPlaceImageGdiNoClip(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill) {
    return UdxPlaceImageGdi(options, image, imageRect, placement, bounds, unused, fill, colorFill, nullptr, nullptr,
                            nullptr, 0, 0);
}

int UdxPlaceImageGdiMasked(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill, const BmpImage *mask) {
    return UdxPlaceImageGdi(options, image, imageRect, placement, bounds, unused, fill, colorFill, mask, nullptr,
                            nullptr, 0, 0);
}

int UdxPlaceImageMetafile(UdxDeviceOptions *options, UdxImage *image, int kind, const WorldRect *imageRect,
                          const AffineMatrix *placement, const WorldRect *bounds, const FillRecord *fill,
                          const FillRecord *colorFill) {
    BmpImage *mask = nullptr;
    BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
    if (!bitmap || !bitmap->pixels) return 200;
    const WorldRect v = bounds ? *bounds : *imageRect;
    const int32_t rw = imageRect->right - imageRect->left, rh = imageRect->top - imageRect->bottom;
    if (rw == 0 || rh == 0 || v.right == v.left || v.top == v.bottom) return 0;
    // The visible area in pixels; bounds that cut through pixels would stretch them.
    const double sx = static_cast<double>(bitmap->width) / rw, sy = static_cast<double>(bitmap->height) / rh;
    auto whole = [](double p) { return std::fabs(p - std::floor(p + 0.5)) < 1e-6; };
    Source src;
    const bool plain = src.Init(bitmap, UdxGetImageColorChain(image)) && !mask &&
                       (!placement || MtxIsAxisAligned(placement)) && !(src.Mono() && (fill || colorFill)) &&
                       whole((v.left - imageRect->left) * sx) && whole((v.right - imageRect->left) * sx) &&
                       whole((v.bottom - imageRect->bottom) * sy) && whole((v.top - imageRect->bottom) * sy);
    // Anything else (rotated, sheared, masked, coloured one-bit, cut bounds) is placed
    // tile by tile at the metafile's own resolution.
    if (!plain)
        return UdxPlaceImageGdi(options, image, imageRect, placement, bounds, 0, fill, colorFill, nullptr, nullptr,
                                nullptr, 0, 0);
    int32_t px0 = static_cast<int32_t>(std::floor((v.left - imageRect->left) * sx));
    int32_t px1 = static_cast<int32_t>(std::ceil((v.right - imageRect->left) * sx));
    int32_t py0 = static_cast<int32_t>(std::floor((v.bottom - imageRect->bottom) * sy));
    int32_t py1 = static_cast<int32_t>(std::ceil((v.top - imageRect->bottom) * sy));
    if (px0 > px1) std::swap(px0, px1);
    if (py0 > py1) std::swap(py0, py1);
    px0 = std::max(0, px0), py0 = std::max(0, py0);
    px1 = std::min(bitmap->width, px1), py1 = std::min(bitmap->height, py1);
    if (px1 <= px0 || py1 <= py0) return 0;
    const int32_t w = px1 - px0, h = py1 - py0;
    HGLOBAL block = UdxAllocDib(w, h, 24, nullptr, 0);
    if (!block) return 201;
    BITMAPINFOHEADER *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(block));
    uint8_t *bits = UdxDibBits(header);
    const int32_t stride = ((w * 24 + 31) / 32) * 4;
    std::vector<int32_t> cols(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) cols[static_cast<size_t>(x)] = px0 + x;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = bits + static_cast<intptr_t>(y) * stride;
        src.Fetch(cols.data(), py0 + y, w, row);
        if (src.rowChain) ClrChainApplyRows(src.rowChain, row, w);
    }
    // The destination: the bounds under the placement. The DIB's rows run up from the
    // image's first row, which the display draws at the bottom: its last row goes to
    // the top corner.
    POINT corners[2] = {{v.left, v.bottom}, {v.right, v.top}};
    const AffineMatrix about = UdxPlacementAbout(v, placement);
    MtxTransformPoints(corners, &about, 2);
    CGIContext *cgi = options->cgi;
    HGDIOBJ old = kind <= 2 ? SelectObject(cgi->hdc, GetStockObject(GRAY_BRUSH)) : nullptr;
    CGIStretchDIBits(cgi, corners[0].x, corners[1].y, corners[1].x - corners[0].x, corners[0].y - corners[1].y, 0, 0,
                     w, h, bits, reinterpret_cast<BITMAPINFO *>(header), DIB_RGB_COLORS, SRCCOPY);
    if (old) SelectObject(cgi->hdc, old);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

int UdxImageDeviceRect(CGIContext *context, int flag, const WorldRect *imageRect, const AffineMatrix *placement,
                       const WorldRect *bounds, WorldRect *out) {
    if (!out || !flag || !imageRect || !context) return 0;
    const WorldRect v = bounds ? *bounds : *imageRect;
    const DRect d = MappedBounds(Combined(v, placement, LogicalToDevice(context)), *imageRect);
    *out = {static_cast<int32_t>(std::floor(d.left)), static_cast<int32_t>(std::floor(d.top)),
            static_cast<int32_t>(std::ceil(d.right)), static_cast<int32_t>(std::ceil(d.bottom))};
    return 0;
}

int UdxMaskIsFull(const BmpImage *mask) {
    if (!mask || !mask->pixels || mask->width < 1) return 0;
    for (int32_t y = 0; y < mask->height; ++y)
        for (int32_t x = 0; x < mask->width; ++x)
            if (!Bit(mask, x, y)) return 0;
    return 1;
}

// ---- Packed DIBs ----

namespace {
bool IsCore(const BITMAPINFOHEADER *h) { return h->biSize == sizeof(BITMAPCOREHEADER); }
BITMAPCOREHEADER Core(const BITMAPINFOHEADER *h) {
    BITMAPCOREHEADER c;
    std::memcpy(&c, h, sizeof c);
    return c;
}
}  // namespace

int UdxDibColorCount(const BITMAPINFOHEADER *h) {
    if (!h) return 0;
    int bits;
    if (IsCore(h)) {
        bits = Core(h).bcBitCount;
    } else {
        if (h->biClrUsed) return static_cast<int>(h->biClrUsed);
        bits = h->biBitCount;
    }
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

int UdxDibColorTableSize(const BITMAPINFOHEADER *h) {
    return UdxDibColorCount(h) * (h && h->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4);
}

uint8_t *UdxDibBits(BITMAPINFOHEADER *h) {
    return reinterpret_cast<uint8_t *>(h) + h->biSize + UdxDibColorTableSize(h);
}

int32_t UdxDibWidth(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcWidth : h->biWidth;
}

int32_t UdxDibHeight(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcHeight : h->biHeight;
}

int UdxDibBitCount(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcBitCount : h->biBitCount;
}

void UdxInitDibHeader(BITMAPINFOHEADER *h, int32_t width, int32_t height, int bits) {
    std::memset(h, 0, sizeof *h);
    h->biSize = sizeof *h;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits < 2 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24);
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(((width * h->biBitCount + 31) / 32) * 4 * std::abs(height));
    if (h->biBitCount == 8) h->biClrUsed = h->biClrImportant = 236;
}

int UdxDibPaletteCount(const BITMAPINFOHEADER *h) {
    const int bits = UdxDibBitCount(h);
    return bits == 1 ? 2 : bits == 2 ? 4 : bits == 4 ? 16 : 236;
}

HGLOBAL UdxAllocDib(int32_t width, int32_t height, int bits, const BITMAPINFOHEADER *source, int copyColors) {
    if (width < 1 || height < 1) return nullptr;
    BITMAPINFOHEADER h;
    UdxInitDibHeader(&h, width, height, bits);
    const int colors = UdxDibColorCount(&h);
    const SIZE_T bytes = sizeof h + static_cast<SIZE_T>(colors) * 4 + h.biSizeImage;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) return nullptr;
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(block));
    std::memcpy(p, &h, sizeof h);
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(p + sizeof h);
    if (h.biBitCount == 1) {
        table[1] = {255, 255, 255, 0};
    } else if (colors && copyColors && source && h.biBitCount < 24) {
        const int n = std::min(colors, UdxDibColorCount(source));
        std::memcpy(table, reinterpret_cast<const uint8_t *>(source) + source->biSize, static_cast<size_t>(n) * 4);
    } else if (colors) {
        uint16_t *indices = reinterpret_cast<uint16_t *>(table);
        for (int i = 0; i < colors; ++i) indices[i] = static_cast<uint16_t>(i);
    }
    GlobalUnlock(block);
    return block;
}

HGLOBAL UdxImageToPackedDib(CGIContext *context, BmpContext *, const BmpImage *image) {
    if (!image || !image->pixels || image->width < 1 || image->height < 1) return nullptr;
    const bool mono = image->type == BMP_MONO;
    // Displays keep an indexed or grey image's own bits and colours; printers get 24 bits.
    const bool indexed = !mono && !UdxIsPrinterContext(context) && image->planes == 1 &&
                         ((image->type == BMP_INDEXED && image->palette &&
                           (image->bitsPerPixel == 4 || image->bitsPerPixel == 8)) ||
                          image->type == BMP_GREY);
    const int bits = mono ? 1 : indexed ? image->bitsPerPixel : 24;
    HGLOBAL block = UdxAllocDib(image->width, image->height, bits, nullptr, 0);
    if (!block) return nullptr;
    BITMAPINFOHEADER *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(block));
    if (indexed) {
        // The colour table holds the image's colours (greys for a grey image).
        h->biClrUsed = h->biClrImportant = 0;
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(h) + h->biSize);
        const int count = UdxDibColorCount(h);
        for (int i = 0; i < count; ++i) {
            int r = i, g = i, b = i;
            if (image->type == BMP_INDEXED) {
                r = g = b = 0;
                if (i < BmpGetPaletteCount(image->palette)) BmpGetPaletteEntry(image->palette, &r, &g, &b, i);
            }
            table[i] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
        }
    }
    uint8_t *dibBits = UdxDibBits(h);
    const int32_t stride = ((image->width * h->biBitCount + 31) / 32) * 4;
    // Rows in chunks of at most 64 KB, and never fewer than one row a chunk.
    const int32_t chunk = std::max<int32_t>(1, 65536 / std::max<int32_t>(1, stride));
    Source source;
    if (!mono && !indexed && !source.Init(image, nullptr)) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    std::vector<int32_t> cols(mono || indexed ? 0 : static_cast<size_t>(image->width));
    for (size_t x = 0; x < cols.size(); ++x) cols[x] = static_cast<int32_t>(x);
    for (int32_t y0 = 0; y0 < image->height; y0 += chunk) {
        const int32_t y1 = std::min(image->height, y0 + chunk);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t *row = dibBits + static_cast<intptr_t>(y) * stride;
            if (mono || indexed) {
                std::memcpy(row, image->pixels + static_cast<intptr_t>(y) * image->stride,
                            static_cast<size_t>((image->width * bits + 7) / 8));
            } else {
                source.Fetch(cols.data(), y, image->width, row);
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

void UdxNormalizeRect(WorldRect *r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top < r->bottom) std::swap(r->top, r->bottom);
}

void UdxQuadBounds(const POINT *p, WorldRect *out) {
    *out = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        out->left = std::min<int32_t>(out->left, p[i].x);
        out->right = std::max<int32_t>(out->right, p[i].x);
        out->top = std::max<int32_t>(out->top, p[i].y);
        out->bottom = std::min<int32_t>(out->bottom, p[i].y);
    }
}

void UdxMakeRectNodes(uint8_t *nodes) {
    const uint8_t rect[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    std::memcpy(nodes, rect, 5);
}

int UdxIsPrinterContext(CGIContext *context) { return context && IsPrinterDc(context->hdc) ? 1 : 0; }
