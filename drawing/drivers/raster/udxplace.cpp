// The raster driver's image placement: an image handle under a placement matrix,
// resampled into the working image through destination tiles of at most 300 pixels.
#include <cmath>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/raster/udxplace.h"
#include "drawing/drivers/raster/udxraster.h"

namespace {

// Draws an image into the raster driver's working bitmap by walking destination pixels and looking
// up the source pixel under each. DrawImage joins mirroring, placement and world scale into one
// matrix, fetches a rendition fit for the final size and fills a Transfer. Run inverts the matrix
// and cuts the visible area into tiles, passing over those that cannot meet the source. Tile
// samples, builds a one-bit coverage where needed and combines the result with the target. The
// trace procedure and its user value are shared by the whole process.
UdxPlacementTrace g_trace = nullptr;
uintptr_t g_traceUser = 0;

// Both ends belong to the rectangle, so a width is right - left + 1 and an empty one shows as left
// > right.
struct Rect {
    int32_t left, bottom, right, top; // inclusive pixels
};

// The initialiser order is a, b, tx, c, d, ty, matching the way Apply uses the fields.
AffineMatrix Translation(double dx, double dy) { return {1, 0, dx, 0, 1, dy}; }
AffineMatrix Scaling(double sx, double sy) { return {sx, 0, 0, 0, sy, 0}; }

void Apply(const AffineMatrix &m, double x, double y, double *ox, double *oy) {
    *ox = m.a * x + m.b * y + m.tx;
    *oy = m.c * x + m.d * y + m.ty;
}

// Bounds of a rectangle's four corners under a matrix, outward to whole pixels.
Rect BoundsUnder(const AffineMatrix &m, double l, double b, double r, double t) {
    const double xs[4] = {l, r, r, l}, ys[4] = {b, b, t, t};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        Apply(m, xs[i], ys[i], &x, &y);
        minX = x < minX ? x : minX, maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY, maxY = y > maxY ? y : maxY;
    }
    // Converting a double outside the range of int32_t is undefined, so strongly enlarged corners
    // are limited to two thousand million first.
    auto clampInt = [](double v) { return static_cast<int32_t>(v < -2e9 ? -2e9 : v > 2e9 ? 2e9 : v); };
    // The upper ends are floored too because the rectangle is inclusive: a maximum of 9.3 lies in
    // pixel 9.
    return {clampInt(std::floor(minX)), clampInt(std::floor(minY)), clampInt(std::floor(maxX)), clampInt(std::floor(maxY))};
}

// Writes the result even when nothing is shared; only a true return makes it usable.
bool Intersect(Rect *out, const Rect &a, const Rect &b) {
    out->left = a.left > b.left ? a.left : b.left;
    out->bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
    out->right = a.right < b.right ? a.right : b.right;
    out->top = a.top < b.top ? a.top : b.top;
    return out->left <= out->right && out->bottom <= out->top;
}

// From 8 bits up the pixel goes to bytes and the return value is 0; below that the value itself is
// returned. In a one-bit row x = 10 is byte 1, shifted right by 5. There is no range check, so x
// and y must lie inside the image.
uint32_t ReadPixel(const BmpImage *image, int32_t x, int32_t y, uint8_t *bytes) {
    const uint8_t *row = image->pixels + static_cast<int64_t>(y) * image->stride;
    const int bits = image->bitsPerPixel;
    if (bits >= 8) {
        std::memcpy(bytes, row + static_cast<int64_t>(x) * (bits / 8), bits / 8);
        return 0;
    }
    if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Counterpart of ReadPixel: uses bytes from 8 bits up and value below. Packed pixels share a byte,
// so only the bits of this pixel are replaced.
void WritePixel(BmpImage *image, int32_t x, int32_t y, const uint8_t *bytes, uint32_t value) {
    uint8_t *row = image->pixels + static_cast<int64_t>(y) * image->stride;
    const int bits = image->bitsPerPixel;
    if (bits >= 8) {
        std::memcpy(row + static_cast<int64_t>(x) * (bits / 8), bytes, bits / 8);
    } else if (bits == 4) {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((value & 0x0F) << shift));
    } else {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    }
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    // A segment of no length gives t = 0 and so the distance to its one point. Limiting t to 0..1
    // measures to the nearer end for points beyond the segment.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// One drawing job. DrawImage fills in the matrix n (bitmap pixels to target pixels), the source
// rectangle and the pointers; Run derives the inverse and the corner points before Tile uses them.
// The pointers are borrowed and are not freed here.
struct Transfer {
    BmpContext *ctx;
    BmpImage *target;
    BmpImage *bitmap;
    BmpImage *mask;
    AffineMatrix n, inverse;
    Rect s;             /* source rectangle, bitmap pixels */
    bool aligned;       /* the placement is axis-aligned: no coverage of the outline */
    const ClrColor *twoColour;
    ClrChain *chain;    /* the image's own colour chain (tints), or null */

    // The quadrilateral of S in target pixels, for the coverage.
    double qx[4], qy[4];

    int Run(const Rect &db);
    void Tile(const Rect &h);
};

int Transfer::Run(const Rect &db) {
    inverse = n;
    // A placement that flattens the image has no inverse, and nothing is drawn.
    if (!MtxInvert(&inverse)) return 0;
    // The + 1 turns inclusive pixels into outer edges: a source of 16 pixels spans 0 to 16.
    const double xs[4] = {double(s.left), double(s.right + 1), double(s.right + 1), double(s.left)};
    const double ys[4] = {double(s.bottom), double(s.bottom), double(s.top + 1), double(s.top + 1)};
    for (int i = 0; i < 4; ++i) Apply(n, xs[i], ys[i], &qx[i], &qy[i]);
    // Strong reductions read large source windows: smaller tiles keep each step bounded.
    int32_t size = 300;
    // At half scale a tile of 300 reads about 600 by 600 source pixels, four times its own area.
    // The ratio stays about the same after halving, so the size falls through 150, 75 and 37 to
    // 18, where the loop ends.
    while (size >= 32) {
        const Rect v = BoundsUnder(inverse, 0, 0, size - 1, size - 1);
        const double area = (double(v.right) - v.left + 1) * (double(v.top) - v.bottom + 1);
        if (area <= double(size) * size) break;
        size /= 2;
    }
    // The counters are 64 bits wide so that the step past the last row or column cannot overflow.
    for (int64_t y = db.bottom; y <= db.top; y += size)
        for (int64_t x = db.left; x <= db.right; x += size) {
            Rect h;
            const Rect tile = {int32_t(x), int32_t(y), int32_t(x + size - 1), int32_t(y + size - 1)};
            if (!Intersect(&h, tile, db)) continue;
            Rect v = BoundsUnder(inverse, h.left, h.bottom, h.right + 1, h.top + 1);
            // Three pixels of slack keep rounding in the inverse from dropping a tile that only
            // just touches the source.
            v.left -= 3, v.bottom -= 3, v.right += 3, v.top += 3;
            Rect meet;
            if (!Intersect(&meet, v, s)) continue;
            if (g_trace) g_trace(h.left, h.bottom, h.right - h.left + 1, h.top - h.bottom + 1, g_traceUser);
            Tile(h);
        }
    return 1;
}

void Transfer::Tile(const Rect &h) {
    const int32_t w = h.right - h.left + 1, ht = h.top - h.bottom + 1;
    BmpImage *tile = BmpCreateImageLike(bitmap, w, ht);
    // An aligned image without a mask fills its tile completely, so the one-bit coverage is needed
    // only for a mask or for slanted edges.
    const bool covered = !aligned || mask;
    BmpImage *coverage = covered ? BmpCreate(BMP_MONO, w, ht, 0, 0) : nullptr;
    if (!tile || (covered && !coverage)) {
        BmpDestroy(tile);
        BmpDestroy(coverage);
        return;
    }
    BmpFillBytes(tile, 0);
    if (coverage) BmpFillBytes(coverage, 0);
    uint8_t bytes[4] = {};
    for (int32_t j = 0; j < ht; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // Samples at the pixel's centre: column 10 is looked up at 10.5.
            const double px = h.left + i + 0.5, py = h.bottom + j + 0.5;
            double sx, sy;
            Apply(inverse, px, py, &sx, &sy);
            int32_t ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
            const bool inside = ix >= s.left && ix <= s.right && iy >= s.bottom && iy <= s.top;
            if (aligned) {
                // Rounding at the image's own edges must not leave a seam.
                ix = ix < s.left ? s.left : ix > s.right ? s.right : ix;
                iy = iy < s.bottom ? s.bottom : iy > s.top ? s.top : iy;
            } else if (!inside) {
                // The coverage bit stays 0 for pixels beyond the source, which keeps the zeroed
                // tile pixel off the target.
                continue;
            }
            const uint32_t value = ReadPixel(bitmap, ix, iy, bytes);
            WritePixel(tile, i, j, bytes, value);
            if (!coverage) continue;
            bool on = true;
            if (!aligned) {
                // A turned image loses pixels whose centre is closer than 1.5 target pixels to its
                // outline. The index wraps with & 3, so edge 3 runs from the last corner back to
                // the first.
                for (int e = 0; e < 4 && on; ++e)
                    on = SegmentDistance(px, py, qx[e], qy[e], qx[(e + 1) & 3], qy[(e + 1) & 3]) >= 1.5;
            }
            // The mask is read at the bitmap's coordinates; where it is smaller than the bitmap,
            // the pixels beyond it count as shown. The tile pixel has been written by now, so
            // bytes can be reused.
            if (on && mask && ix < mask->width && iy < mask->height) on = ReadPixel(mask, ix, iy, bytes) != 0;
            if (on) WritePixel(coverage, i, j, bytes, 1);
        }
    if (bitmap->type == BMP_MONO && twoColour) {
        // Two colours: the bitmap's black pixels take the colour, white ones leave the target.
        BmpBlit(ctx, tile, 0, 0, w, ht, nullptr, 0, 0, w, ht, BMP_BLIT_INVERT);
        // Pixels that were skipped are 0 in the tile and became 1 through the inversion; without
        // this AND they would be painted in the colour.
        if (coverage) BmpBlit(ctx, tile, 0, 0, w, ht, coverage, 0, 0, w, ht, BMP_BLIT_AND);
        BmpPaintSpans(ctx, target, h.left, h.bottom, w, ht, tile, 0, 0, twoColour, 0);
    } else if (BmpImage *converted = BmpCreateImageLike(target, w, ht)) {
        // The image's colour chain acts on its colours as 24-bit rows, before the target's format.
        BmpImage *coloured = chain ? BmpCreate(BMP_RGB, w, ht, 0, 0) : nullptr;
        if (coloured && BmpConvert(ctx, coloured, 0, 0, tile, 0, 0, w, ht)) {
            // Goes row by row through BmpPixelAddress because rows may carry padding; w counts
            // pixels.
            for (int32_t j = 0; j < ht; ++j) ClrChainApplyRows(chain, BmpPixelAddress(coloured, 0, j), w);
        } else {
            // Without the 24-bit step the image is still drawn, only without its colour chain.
            BmpDestroy(coloured);
            coloured = nullptr;
        }
        if (BmpConvert(ctx, converted, 0, 0, coloured ? coloured : tile, 0, 0, w, ht)) {
            if (coverage) {
                // The coverage travels as the region of the source bitmap, and the blit below is
                // asked for AUTO in place of the plain copy used when there is no coverage.
                BmpSetRegion(converted, BmpRegionFromMono(coverage));
                BmpBlit(ctx, target, h.left, h.bottom, w, ht, converted, 0, 0, w, ht, BMP_BLIT_AUTO);
            } else {
                BmpBlit(ctx, target, h.left, h.bottom, w, ht, converted, 0, 0, w, ht, BMP_BLIT_COPY);
            }
        }
        BmpDestroy(converted);
        BmpDestroy(coloured);
    }
    BmpDestroy(coverage);
    BmpDestroy(tile);
}

}  // namespace

// Procedure and user value change together, and the previous pair is forgotten, so a caller who
// wants it back must set it again.
void UdxSetPlacementTrace(UdxPlacementTrace proc, uintptr_t user) {
    g_trace = proc;
    g_traceUser = user;
}

// Returns 0 on every path, also when nothing is drawn. Kinds 0 to 2 are two-colour images painted
// in the outline's colour; other kinds keep the colours of the image.
int UdxRasterDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                               const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    if (!image || !imageRect || !bounds || !ready_) return 0;
    WorldRect a = *imageRect, b = *bounds;
    AffineMatrix m;
    MtxIdentity(&m);
    if (a.top < a.bottom) {
        // Drawn upright: mirrored about the rectangle's horizontal centre first. The
        // placement works relative to the visible rectangle's lower-left corner, so the
        // centre line is taken in those terms; about the absolute line the image would
        // land elsewhere whenever that corner is not at 0.
        const int32_t centre = a.top / 2 + a.bottom / 2 - (b.top < b.bottom ? b.top : b.bottom);
        m = Translation(0, -centre);
        const AffineMatrix flip = Scaling(1, -1), back = Translation(0, centre);
        MtxConcat(&m, &flip);
        MtxConcat(&m, &back);
        // From here on bottom is the lower edge; the mirroring now lives in m alone.
        std::swap(a.top, a.bottom);
        std::swap(b.top, b.bottom);
    }
    if (placement) MtxConcat(&m, placement);
    ClrColor twoColour = {};
    const bool twoColours = kind >= 0 && kind <= 2;
    if (twoColours) {
        const OutlineRecord *outline = style ? style->outline : nullptr;
        // A two-colour image has no colour of its own, so without an outline, or with the flag for
        // none, there is nothing to paint.
        if (!outline || (outline->flags & 0x0001)) return 0;
        twoColour = PixelColour(&outline->color);
    }
    // World to pixels as the raster context maps.
    const WorldRect &wr = target_->worldRect;
    // The world rectangle is inclusive, hence the + 1: a world of 0 to 9999 on 100 pixels scales
    // by 0.01.
    AffineMatrix w = Translation(-wr.left, -wr.bottom);
    const AffineMatrix toPixels = Scaling(double(work_->width) / (double(wr.right) - wr.left + 1),
                                          double(work_->height) / (double(wr.top) - wr.bottom + 1));
    MtxConcat(&w, &toPixels);
    // Order matters: move the visible rectangle's lower-left corner to the origin, apply mirroring
    // and placement there, move back, and only then go to pixels.
    AffineMatrix g = Translation(-b.left, -b.bottom);
    MtxConcat(&g, &m);
    const AffineMatrix backB = Translation(b.left, b.bottom);
    MtxConcat(&g, &backB);
    MtxConcat(&g, &w);

    // The size of the whole image in pixels, parts outside the visible area included, because it
    // decides which rendition is fetched.
    const Rect da = BoundsUnder(g, a.left, a.bottom, a.right, a.top);
    Rect db;
    const Rect imageArea = {0, 0, work_->width - 1, work_->height - 1};
    if (!Intersect(&db, BoundsUnder(g, b.left, b.bottom, b.right, b.top), imageArea)) return 0;
    BmpImage *mask = nullptr;
    BmpImage *bitmap = UdxGetImageRendition(image, da.right - da.left + 1, da.top - da.bottom + 1, &mask);
    if (!bitmap || !bitmap->pixels) return 0;
    const double bw = bitmap->width ? bitmap->width : 1, bh = bitmap->height ? bitmap->height : 1;

    Transfer t = {};
    t.ctx = ctx_;
    t.target = work_;
    t.bitmap = bitmap;
    t.mask = mask;
    t.twoColour = twoColours ? &twoColour : nullptr;
    ClrChain *chain = UdxGetImageColorChain(image);
    t.chain = chain && ClrChainCount(chain) > 0 ? chain : nullptr;
    // Testing m is enough, since the other parts of g only shift and scale.
    t.aligned = MtxIsAxisAligned(&m) != 0;
    if (t.aligned) {
        double p0x, p0y, p1x, p1y, p3x, p3y;
        Apply(g, a.left, a.bottom, &p0x, &p0y);
        Apply(g, a.left, a.top, &p1x, &p1y);
        Apply(g, a.right, a.bottom, &p3x, &p3y);
        // The signs are kept, so a mirrored image gets a negative scale. A zero extent becomes 1
        // to keep the matrix invertible.
        double dx = p3x - p0x, dy = p1y - p0y;
        if (dx == 0) dx = 1.0;
        if (dy == 0) dy = 1.0;
        // Seen from the target this adds 0.1 to the source position. At half scale the centre 0.5
        // comes back as 1.1, well inside source pixel 1, where 1.0 could round into pixel 0.
        t.n = Translation(-0.1, -0.1);
        const AffineMatrix scale = Scaling(dx / bw, dy / bh), to = Translation(p0x, p0y);
        MtxConcat(&t.n, &scale);
        MtxConcat(&t.n, &to);
        t.s = {0, 0, bitmap->width - 1, bitmap->height - 1};
    } else {
        double aw = double(a.right) - a.left, ah = double(a.top) - a.bottom;
        if (aw == 0) aw = 1;
        if (ah == 0) ah = 1;
        AffineMatrix toBitmap = Translation(-a.left, -a.bottom);
        const AffineMatrix scale = Scaling(bw / aw, bh / ah);
        MtxConcat(&toBitmap, &scale);
        // For a turned image the pixel rectangle cannot follow slanted edges, so the visible part
        // is cut in bitmap pixels and Tile rejects samples outside it.
        Rect s = BoundsUnder(toBitmap, b.left, b.bottom, b.right, b.top);
        const Rect whole = {0, 0, bitmap->width - 1, bitmap->height - 1};
        if (!Intersect(&t.s, s, whole)) return 0;
        // Bitmap pixels go to world units first and then through g, so the turn acts in world
        // space.
        t.n = Translation(-0.25, -0.25);
        const AffineMatrix back = Scaling(aw / bw, ah / bh), at = Translation(a.left, a.bottom);
        MtxConcat(&t.n, &back);
        MtxConcat(&t.n, &at);
        MtxConcat(&t.n, &g);
    }
    t.Run(db);
    return 0;
}
