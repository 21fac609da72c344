/*
 * Paints an image from the context's fill: one colour, a repeated tile, an image made by a
 * callback, or one of four gradients. A gradient runs in two stages: a geometry writes a level
 * number for each pixel into a map, then a ramp built from the fill's steps turns levels into
 * pixel values under the image's mask and region. Monochrome and indexed images take a detour
 * through a grey or RGB temporary. The map and the ramp must be made for the same level count, and
 * the padded fill that BmpRenderFill may install has to be swapped out again afterwards.
 */
#include "graphics/bitmap/bmpareafill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/bmpxfer.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292522222223;
constexpr double kDegreesPerRadian = 57.29577950560105;

/* Channels of a colour record of the ramp's model, as integers. */
int ChannelCount(int model)
{
    return model == CLR_RGB ? 3 : model == CLR_CMYK255 ? 4 : 1;
}

void Channels(int *out, const ClrColor *colour, int model)
{
    // This model keeps its value as one long instead of component bytes, so it travels whole in
    // slot 0; FromChannels does the reverse.
    if (model == CLR_BLACKWHITE) {
        out[0] = ClrGetLong(colour);
        return;
    }
    for (int c = 0; c < ChannelCount(model); ++c)
        out[c] = colour->comp[c];
}

ClrColor FromChannels(const int *in, int model)
{
    ClrColor r{};
    r.model = static_cast<uint16_t>(model);
    r.paletteType = 5;
    if (model == CLR_BLACKWHITE) {
        ClrSetLong(&r, in[0]);
        return r;
    }
    for (int c = 0; c < ChannelCount(model); ++c)
        r.comp[c] = static_cast<uint8_t>(in[c]);
    return r;
}

ClrColor InModel(const ClrColor *colour, int model)
{
    ClrColor out{};
    if (colour->model == model)
        out = *colour;
    else
        ClrConvert(&out, model, colour);
    return out;
}

// Truncates a fractional level and holds it in 0 .. levels - 1: with 256 levels, -0.3 gives 0,
// 97.8 gives 97 and 256.0 gives 255. The negated test also sends a NaN to 0. Needs at least one
// level, since levels - 1 would wrap at zero.
uint32_t Clamp(double v, uint32_t levels)
{
    const double t = std::trunc(v);
    if (!(t > 0))
        return 0;
    return t >= levels ? levels - 1 : static_cast<uint32_t>(t);
}

} // namespace

/* ---- colours and the clip record -------------------------------------------------- */

int BmpDestroyContextClip(void *record)
{
    if (!record)
        return 1;
    BmpContextClip *clip = static_cast<BmpContextClip *>(record);
    // Both start as 1 so that a record without an image counts as success. A failure in either is
    // reported, but the record itself is freed regardless.
    int regionGone = 1, imageGone = 1;
    if (clip->image) {
        // The region is detached and destroyed while the image still exists; the image goes after
        // it.
        regionGone = BmpDestroyRegion(BmpSetRegion(clip->image, nullptr));
        imageGone = BmpDestroy(clip->image);
    }
    BmpFree(clip);
    return regionGone && imageGone ? 1 : 0;
}

void BmpColorToPixel(ClrColor *out, const BmpImage *image, const ClrColor *colour)
{
    if (!out || !image || !colour)
        return;
    int model = 0;
    switch (image->type) {
    case BMP_RGB:
    case BMP_INDEXED: model = CLR_RGB; break;
    case BMP_CMYK: model = CLR_CMYK255; break;
    case 4: model = CLR_HSB; break;
    case BMP_GREY: model = CLR_GREY; break;
    case BMP_MONO: model = CLR_BLACKWHITE; break;
    // An image type not listed leaves the output untouched, so a caller should start from an
    // initialised record, as BmpFillUniform does.
    default: return;
    }
    if (colour->model == model)
        *out = *colour;
    else
        ClrConvert(out, model, colour);
}

void BmpPixelColorFor(ClrColor *out, const BmpImage *image, const ClrColor *colour)
{
    if (!out || !image || !colour)
        return;
    // An indexed pixel holds a palette index, so the colour is looked up in the image's palette
    // rather than converted to a model.
    if (image->type == BMP_INDEXED)
        BmpColorToIndex(out, image->palette, colour);
    else
        BmpColorToPixel(out, image, colour);
}

/* ---- the index map ---------------------------------------------------------------- */

BmpFillMap *BmpCreateFillMap(int32_t width, int32_t height, uint32_t levels)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Level numbers run from 0 to levels - 1, so up to 256 levels fit in one byte and 257 or more
    // take two.
    const int32_t bytes = levels < 257 ? 1 : 2;
    // Rows are padded to a multiple of four values, not bytes: a width of 5 becomes 8 values,
    // which is 8 or 16 bytes.
    const int64_t stride = ((static_cast<int64_t>(width) + 3) / 4 * 4) * bytes;
    const int64_t total = stride * height + static_cast<int64_t>(sizeof(BmpFillMap));
    // The size is worked out in 64 bits and refused above the signed 32-bit range, which also
    // makes the later narrowing of the stride lossless.
    if (total > 0x7FFFFFFF)
        return nullptr;
    BmpFillMap *map = static_cast<BmpFillMap *>(BmpAlloc(static_cast<uint32_t>(total)));
    if (!map)
        return nullptr;
    map->width = width;
    map->height = height;
    map->bytesPerValue = bytes;
    map->stride = static_cast<int32_t>(stride);
    // Header and values share one allocation, so freeing the map frees both and the pointer must
    // never be freed by itself.
    map->values = reinterpret_cast<uint8_t *>(map + 1);
    // BmpAlloc does not clear its memory; after this, a pixel that a geometry does not write reads
    // as level 0.
    std::memset(map->values, 0, static_cast<size_t>(stride * height));
    return map;
}

int BmpDestroyFillMap(BmpFillMap *map)
{
    return BmpFree(map);
}

// Coordinates are not checked, so the caller must stay inside the map. Two-byte values are read
// low byte first, the order BmpFillMapSet writes.
uint32_t BmpFillMapGet(const BmpFillMap *map, int32_t x, int32_t y)
{
    const uint8_t *p = map->values + static_cast<int64_t>(y) * map->stride + static_cast<int64_t>(x) * map->bytesPerValue;
    return map->bytesPerValue == 1 ? p[0] : static_cast<uint32_t>(p[0] | p[1] << 8);
}

// Only the low one or two bytes are kept. A geometry called with more levels than the map was
// created for would therefore store wrapped numbers.
void BmpFillMapSet(BmpFillMap *map, int32_t x, int32_t y, uint32_t value)
{
    uint8_t *p = map->values + static_cast<int64_t>(y) * map->stride + static_cast<int64_t>(x) * map->bytesPerValue;
    p[0] = static_cast<uint8_t>(value);
    if (map->bytesPerValue == 2)
        p[1] = static_cast<uint8_t>(value >> 8);
}

/* ---- geometries ------------------------------------------------------------------- */

int BmpFillMapLinear(BmpFillMap *map, int32_t angle, uint32_t levels)
{
    const int32_t W = map->width, H = map->height;
    // Brings any angle, negative ones included, into 0 .. 359: -90 becomes 270 and 450 becomes 90.
    const int32_t A = ((angle % 360) + 360) % 360;
    const double L = levels;
    // Values reaching L at the far corner are held at L - 1.
    if (A % 90 == 0) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                double v;
                switch (A) {
                // Levels are taken at pixel centres, hence the half. With W = 4 and L = 256 the
                // columns get 32, 96, 160 and 224; the 180 degree case runs the same values
                // backwards.
                case 0: v = (x + 0.5) * L / W; break;
                case 90: v = (y + 0.5) * L / H; break;
                case 180: v = L - (x + 0.5) * L / W; break;
                default: v = L - (y + 0.5) * L / H; break;
                }
                BmpFillMapSet(map, x, y, Clamp(v, levels));
            }
        return 1;
    }
    const double radians = A * kRadiansPerDegree;
    // The length of the image measured along the gradient's direction, over which the levels are
    // spread: 100 x 100 at 45 degrees gives 141. It cannot fall below 1 for a map of at least one
    // pixel, so the divisions below are defined.
    const double D = std::trunc(W * std::fabs(std::cos(radians)) + H * std::fabs(std::sin(radians)));
    // The angle within its quadrant. Sine and cosine swap roles between dx and dy in every second
    // quadrant.
    const double m = (A % 90) * kRadiansPerDegree, s = std::sin(m), c = std::cos(m);
    double dx, dy, offset = 0;
    bool fromTop = false;
    if (A < 90) {
        // dx and dy are the level change per column and per row walked. Each quadrant starts at
        // the left corner where the level is lowest or highest: bottom left at 0 here, top left at
        // L for the next, then bottom left at L, and top left at 0 for the last.
        dx = L * c / D, dy = L * s / D;
    } else if (A < 180) {
        dx = -L * s / D, dy = -L * c / D, offset = L, fromTop = true;
    } else if (A < 270) {
        dx = -L * c / D, dy = -L * s / D, offset = L;
    } else {
        dx = L * s / D, dy = L * c / D, fromTop = true;
    }
    for (int32_t k = 0; k < H; ++k) {
        const int32_t y = fromTop ? H - 1 - k : k;
        // Half a step in both directions puts the first sample at the centre of the row's first
        // pixel; the row then only adds dx.
        double v = offset + (k + 0.5) * dy + 0.5 * dx;
        for (int32_t x = 0; x < W; ++x) {
            BmpFillMapSet(map, x, y, Clamp(v, levels));
            v += dx;
        }
    }
    return 1;
}

int BmpFillMapRadial(BmpFillMap *map, int32_t cx, int32_t cy, uint32_t levels)
{
    const int32_t W = map->width, H = map->height;
    // Distances from the centre towards the farther side in each direction: with W = 100, a centre
    // at 30 gives 70 and one at 70 gives 71. The diagonal of the two sets how many whole-pixel
    // radii the table holds.
    const int64_t len = cx > W / 2 ? cx + 1 : W - cx, ext = cy < H / 2 ? H - cy : cy + 1;
    const int64_t n = static_cast<int64_t>(std::sqrt(static_cast<double>(len * len + ext * ext)));
    if (n <= 0)
        return 1;
    uint32_t *table = static_cast<uint32_t *>(BmpAlloc(static_cast<uint32_t>(n) * sizeof(uint32_t)));
    if (!table)
        return 0;
    // Level by radius, highest at the centre and 0 at the rim: with n = 10 and 256 levels, radius
    // 0 gives 230 and radius 9 gives 0.
    for (int64_t j = 0; j < n; ++j)
        table[j] = static_cast<uint32_t>(((n - 1 - j) * static_cast<int64_t>(levels)) / n);
    // One quadrant's distances, mirrored about the centre.
    for (int32_t y = 0; y < H; ++y) {
        const int64_t ry = y > cy ? y - cy : cy - y;
        for (int32_t x = 0; x < W; ++x) {
            const int64_t rx = x > cx ? x - cx : cx - x;
            int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(rx * rx + ry * ry)));
            // The radius can reach n when the centre sits at half an even width. On a 100 x 1 map
            // with the centre at column 50, n is 50 and column 0 is also 50 away, so it uses entry
            // 49.
            if (r > n - 1)
                r = n - 1;
            BmpFillMapSet(map, x, y, table[r]);
        }
    }
    BmpFree(table);
    return 1;
}

int BmpFillMapRectangular(BmpFillMap *map, int32_t cx, int32_t cy, uint32_t levels)
{
    const int64_t W = map->width, H = map->height, L1 = static_cast<int64_t>(levels) - 1;
    // The row and column helpers cut their spans to the map and drop lines outside it, because
    // BmpFillMapSet checks nothing and the centre may lie beyond the edges.
    auto row = [&](int64_t y, int64_t from, int64_t to, int64_t v) {
        if (y < 0 || y >= H)
            return;
        for (int64_t x = std::max<int64_t>(from, 0); x <= std::min<int64_t>(to, W - 1); ++x)
            BmpFillMapSet(map, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint32_t>(v));
    };
    auto column = [&](int64_t x, int64_t from, int64_t to, int64_t v) {
        if (x < 0 || x >= W)
            return;
        for (int64_t y = std::max<int64_t>(from, 0); y <= std::min<int64_t>(to, H - 1); ++y)
            BmpFillMapSet(map, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint32_t>(v));
    };
    // Raises the start of the column spans by one row when there are rows below the centre, so
    // that the lower diagonals keep the values of the row pass.
    const int64_t f = H - cy - 1, d = W - cx - 1, lift = cy > 0 ? 1 : 0;
    // Four triangles meet at the centre, two made of rows and two of columns. On a 101 x 101 map
    // centred at 50 with 256 levels, row 25 covers columns 25 to 75 at level 25 * 255 / 50 = 127,
    // and column 25 continues with the same level.
    if (cy > 0)
        for (int64_t k = 0; k < cy; ++k)
            row(k, k * cx / cy, cx + (cy - k) * (W - cx - 1) / cy, k * L1 / cy);
    if (f > 0)
        for (int64_t i = H - 1; i >= cy + 1; --i)
            row(i, (H - 1 - i) * cx / f, cx + (i - cy) * (W - cx - 1) / f, (H - 1 - i) * L1 / f);
    if (cx > 0)
        for (int64_t k = 0; k < cx; ++k)
            column(k, lift + k * cy / cx, cy + (cx - k) * f / cx, k * L1 / cx);
    if (d > 0)
        for (int64_t j = W - 1; j >= cx + 1; --j)
            column(j, lift + (W - 1 - j) * cy / d, cy + (j - cx) * f / d, (W - 1 - j) * L1 / d);
    // No pass above reaches the centre pixel, since rows skip cy and columns skip cx, so it gets
    // the top level here.
    if (cx >= 0 && cx < W && cy >= 0 && cy < H)
        BmpFillMapSet(map, cx, cy, static_cast<uint32_t>(L1));
    return 1;
}

int BmpFillMapConical(BmpFillMap *map, int32_t angle, int32_t cx, int32_t cy, uint32_t levels)
{
    uint32_t table[360];
    const int32_t A = ((angle % 360) + 360) % 360;
    // One level per whole degree, mirrored about the given angle: 0 on both sides of it, rising to
    // levels - 1 on the opposite side. With angle 0 and 256 levels, degrees 0 and 359 get 0,
    // degree 90 gets 128, and degrees 179 and 180 get 255.
    for (int32_t k = 0; k < 180; ++k) {
        const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(k) * (static_cast<int64_t>(levels) - 1) / 179);
        table[(A + k) % 360] = v;
        table[((A - 1 - k) % 360 + 360) % 360] = v;
    }
    for (int32_t y = 0; y < map->height; ++y)
        for (int32_t x = 0; x < map->width; ++x) {
            int32_t g;
            // The centre column would divide by zero, so it is decided by hand; the centre pixel
            // itself counts as 270 degrees.
            if (x == cx) {
                g = y > cy ? 90 : 270;
            } else {
                g = static_cast<int32_t>(std::atan(static_cast<double>(y - cy) / (x - cx)) * kDegreesPerRadian);
                // The arctangent covers only the right half plane. Left of the centre half a turn
                // is added, so -45 becomes 135; on the right a negative angle wraps, so -45
                // becomes 315. The result stays a valid table index.
                g = x < cx ? g + 180 : (g + 360) % 360;
            }
            BmpFillMapSet(map, x, y, table[g]);
        }
    return 1;
}

/* ---- descriptors and ramps -------------------------------------------------------- */

void BmpFillCentre(int32_t *x, int32_t *y, const BmpFill *fill, int32_t width, int32_t height)
{
    *x = fill->centreX == 100 ? width - 1 : static_cast<int32_t>(static_cast<int64_t>(width) * fill->centreX / 100);
    *y = fill->centreY == 100 ? height - 1 : static_cast<int32_t>(static_cast<int64_t>(height) * fill->centreY / 100);
}

// Installs a copy of the context's fill whose end colours are held for a stretch: at both ends for
// a linear fill, only at the low end for the others. Returns the fill it displaced, which the
// caller must put back, or null when nothing was changed.
BmpFill *BmpPadFill(BmpContext *ctx)
{
    if (!ctx || !ctx->fill)
        return nullptr;
    const BmpFill *fill = ctx->fill;
    const int32_t a = fill->edgePad;
    const uint32_t n = fill->stepCount;
    // A pad of 50 would make the divisor below zero and a larger one would wrap it; equal or
    // reversed end positions leave no range to widen.
    if (n == 0 || a <= 0 || a >= 50)
        return nullptr;
    const uint32_t p0 = fill->stepPositions[0], pl = fill->stepPositions[n - 1];
    if (p0 >= pl)
        return nullptr;
    const bool linear = fill->kind == BMP_FILL_LINEAR;
    // Sized so that each band of a linear fill takes about the pad's percentage of the widened
    // range: positions 0 to 100 with a pad of 10 give 2000 / 160 = 12, close to a tenth of the new
    // total of 124.
    uint32_t e = static_cast<uint32_t>((static_cast<uint64_t>(pl - p0) * static_cast<uint32_t>(a) * 2) /
                                       (static_cast<uint32_t>(50 - a) * 4));
    const uint32_t limit = linear ? 65535u - 2u * pl : 65535u - pl;
    if (e > limit)
        e = limit;
    const uint32_t count = linear ? n + 2 : n + 1;
    // The added steps must fit the fixed step limit; a fill that is already too full is drawn
    // without padding.
    if (count > BMP_FILL_MAX_STEPS)
        return nullptr;
    ClrColor colours[BMP_FILL_MAX_STEPS + 2];
    uint32_t positions[BMP_FILL_MAX_STEPS + 2];
    colours[0] = fill->steps[0];
    positions[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        colours[i + 1] = fill->steps[i];
        positions[i + 1] = fill->stepPositions[i] + e;
    }
    if (linear) {
        colours[n + 1] = fill->steps[n - 1];
        positions[n + 1] = pl + 2 * e;
    }
    BmpFill *padded = BmpCreateFill(fill->kind, fill->levelCount, count, colours, positions, &fill->colourA,
                                    &fill->colourB, fill->angle, fill->centreX, fill->centreY, fill->edgePad,
                                    fill->tileImage, fill->imageCallback, fill->windingRule);
    if (!padded)
        return nullptr;
    // BmpCreateFill takes neither of these two as an argument, so they are carried over
    // separately.
    padded->midpoint = fill->midpoint;
    padded->callbackData = fill->callbackData;
    return BmpSetFill(ctx, padded);
}

// Works in two stages: first one averaged colour per fill level, then count entries picked evenly
// from those levels. Both callers here ask for exactly one entry per level.
int BmpBuildFillRamp(const BmpFill *fill, ClrColor *ramp, int model, uint32_t count)
{
    if (!fill || !ramp)
        return 0;
    const uint32_t L = fill->levelCount;
    uint32_t N = fill->stepCount;
    if (L == 0 || N == 0 || count == 0)
        return 0;
    const int channels = ChannelCount(model);
    // Steps as channel values, with a middle step for an off-centre midpoint.
    int values[BMP_FILL_MAX_STEPS + 1][4] = {};
    double positions[BMP_FILL_MAX_STEPS + 1];
    for (uint32_t i = 0; i < N; ++i) {
        const ClrColor c = InModel(&fill->steps[i], model);
        Channels(values[i], &c, model);
        positions[i] = fill->stepPositions[i];
    }
    // Only a fill of two steps uses the midpoint. The average of both colours becomes a third step
    // there, so channel values 0 and 200 with a midpoint of 30 reach 100 at position 30.
    if (N == 2 && fill->midpoint != 50) {
        int mid[4];
        for (int c = 0; c < channels; ++c)
            mid[c] = model == CLR_BLACKWHITE ? static_cast<int>((static_cast<int64_t>(values[0][c]) + values[1][c]) / 2)
                                             : (values[0][c] + values[1][c]) >> 1;
        // The last step moves up a slot before the middle one overwrites it; the arrays have one
        // spare entry for this.
        std::memcpy(values[2], values[1], sizeof values[1]);
        std::memcpy(values[1], mid, sizeof mid);
        positions[2] = positions[1];
        positions[1] = fill->midpoint;
        N = 3;
    }
    int *levels = static_cast<int *>(BmpAlloc(static_cast<uint32_t>(L) * 4 * sizeof(int)));
    if (!levels)
        return 0;
    // The first and last levels take the end colours exactly, without averaging. With a single
    // level both copies hit the same slot and the last step wins.
    std::memcpy(levels, values[0], sizeof values[0]);
    std::memcpy(levels + 4 * (L - 1), values[N - 1], sizeof values[0]);
    if (L > 2) {
        const double P = positions[N - 1], w = P / (L - 1);
        for (uint32_t j = 1; j + 1 < L; ++j) {
            // An inner level averages the ramp over a window one level wide around its position:
            // with P = 100 and L = 5, level 1 covers 12.5 to 37.5. A window that spans a step
            // collects a share from each segment.
            const double from = (j - 0.5) * w, to = (j + 0.5) * w;
            double sum[4] = {};
            for (uint32_t i = 0; i + 1 < N; ++i) {
                const double p = positions[i], q = positions[i + 1];
                if (q <= p) // a zero-length segment has nothing to integrate
                    continue;
                const double lo = std::max(from, p), hi = std::min(to, q);
                if (hi <= lo)
                    continue;
                const double a = lo - p, b = hi - p;
                for (int c = 0; c < channels; ++c) {
                    const double c0 = values[i][c], c1 = values[i + 1][c];
                    // The exact area under the straight line between two steps. For values 0 to
                    // 100 over positions 0 to 100 and the window 12.5 to 37.5, this is 50 * 25 / 2
                    // = 625, and dividing by w = 25 gives 25.
                    sum[c] += ((c1 - c0) / (q - p) * (a + b) + 2 * c0) * (b - a) / 2;
                }
            }
            // Rounding in the sums must not take a whole level off an exact average.
            for (int c = 0; c < channels; ++c)
                levels[4 * j + c] = static_cast<int>(std::trunc(sum[c] / w + 1e-9));
        }
    }
    const double step = static_cast<double>(L) / count;
    double at = 0;
    for (uint32_t k = 0; k < count; ++k, at += step) {
        uint32_t level = static_cast<uint32_t>(at);
        // The running sum may drift up to L through rounding, so the index is held at the last
        // level.
        if (level >= L)
            level = L - 1;
        ramp[k] = FromChannels(levels + 4 * level, model);
    }
    BmpFree(levels);
    return 1;
}

/* ---- colouring -------------------------------------------------------------------- */

namespace {

/* Writes the ramp colours of the map's levels into a grey, RGB or CMYK image, under its
 * mask and inside its region. */
void WriteLevels(BmpImage *image, const BmpFillMap *map, const ClrColor *ramp, int bytes)
{
    const bool regioned = image->region && image->region->data;
    const BmpMask *mask = image->mask && image->mask->data ? image->mask : nullptr;
    // The map and the image may differ in size; only the part they share is written.
    const int32_t W = std::min(image->width, map->width), H = std::min(image->height, map->height);
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *regionRow = regioned ? BmpRegionRow(image->region, y) : nullptr;
        // With a region, a null row means nothing to paint. It has to be skipped here, because
        // null is also what an image without a region hands to the span walk.
        if (regioned && !regionRow)
            continue;
        uint8_t *row = image->pixels + static_cast<int64_t>(y) * image->stride;
        // A mask smaller than the image limits only what it covers; pixels beyond its height or
        // width are written in full.
        const uint8_t *maskRow = mask && y < mask->height ? mask->data + static_cast<int64_t>(y) * mask->stride : nullptr;
        BmpForEachSpanSegment(regionRow, 0, W, [&](int32_t from, int32_t n) {
            for (int32_t x = from; x < from + n; ++x) {
                const ClrColor &c = ramp[BmpFillMapGet(map, x, y)];
                uint8_t *p = row + static_cast<int64_t>(x) * bytes;
                if (maskRow && x < mask->width) {
                    const int m = maskRow[x];
                    // The mask value weighs new against old: a colour of 200 over 100 with mask 51
                    // gives (200 * 51 + 100 * 204) / 255 = 120.
                    for (int b = 0; b < bytes; ++b)
                        p[b] = static_cast<uint8_t>((c.comp[b] * m + p[b] * (255 - m)) / 255);
                } else {
                    std::memcpy(p, c.comp, static_cast<size_t>(bytes));
                }
            }
        });
    }
}

/* Renders into a temporary of another type, converts it to the image's type and
 * transfers it in. */
int ColourThroughTemporary(BmpContext *ctx, BmpImage *image, const BmpFillMap *map, uint32_t tempType, int model)
{
    const uint32_t L = ctx->fill->levelCount;
    ClrColor *ramp = static_cast<ClrColor *>(BmpAlloc(L * sizeof(ClrColor)));
    // Each allocation is tried only if the one before succeeded, so a single cleanup path at the
    // end serves every outcome.
    BmpImage *rendered = ramp ? BmpCreate(tempType, map->width, map->height, 0, 0) : nullptr;
    BmpImage *converted = nullptr;
    if (rendered)
        converted = image->type == BMP_MONO ? BmpCreate(BMP_MONO, map->width, map->height, 0, 0)
                                            : BmpCreateImageLike(image, map->width, map->height);
    int result = 0;
    if (converted && BmpBuildFillRamp(ctx->fill, ramp, model, L)) {
        // The callers request only RGB and grey temporaries, hence three bytes or one.
        WriteLevels(rendered, map, ramp, tempType == BMP_RGB ? 3 : 1);
        if (BmpConvert(ctx, converted, 0, 0, rendered, 0, 0, map->width, map->height)) {
            BmpRect dst, src;
            if (BmpClipTransfer(image, 0, 0, map->width, map->height, &dst, converted, 0, 0, map->width, map->height,
                                &src))
                result = BmpBlitAuto(ctx, image, &dst, converted, &src);
        }
    }
    if (converted) {
        // The two creation calls above each have their own release function, and the choice here
        // must mirror the one made there.
        if (image->type == BMP_MONO)
            BmpDestroy(converted);
        else
            BmpDestroyImageLike(converted);
    }
    BmpDestroy(rendered);
    BmpFree(ramp);
    return result;
}

} // namespace

// The map's level numbers index the ramp directly and without a check, so the map must have been
// filled for the level count of the fill now in the context.
int BmpColorFillMap(BmpContext *ctx, BmpImage *image, const BmpFillMap *map)
{
    if (!ctx || !ctx->fill || !image || !image->pixels || !map)
        return 0;
    int model, bytes;
    switch (image->type) {
    case BMP_RGB: model = CLR_RGB, bytes = 3; break;
    case BMP_CMYK: model = CLR_CMYK255, bytes = 4; break;
    case BMP_GREY: model = CLR_GREY, bytes = 1; break;
    case BMP_MONO: return ColourThroughTemporary(ctx, image, map, BMP_GREY, CLR_GREY);
    case BMP_INDEXED: return ColourThroughTemporary(ctx, image, map, BMP_RGB, CLR_RGB);
    default: return 0;
    }
    const uint32_t L = ctx->fill->levelCount;
    ClrColor *ramp = static_cast<ClrColor *>(BmpAlloc(L * sizeof(ClrColor)));
    if (!ramp)
        return 0;
    const int result = BmpBuildFillRamp(ctx->fill, ramp, model, L);
    if (result)
        WriteLevels(image, map, ramp, bytes);
    BmpFree(ramp);
    return result;
}

/* ---- fills ------------------------------------------------------------------------ */

int BmpFillUniform(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t rows)
{
    if (!ctx || !ctx->fill || !image)
        return 0;
    ClrColor pixel{};
    // The colour is converted once, from the fill's first step, and reused for each row.
    BmpPixelColorFor(&pixel, image, &ctx->fill->steps[0]);
    for (int32_t r = 0; r < rows; ++r)
        BmpPaintRun(ctx, image, y + r, x, width, &pixel);
    return 1;
}

int BmpFillTiled(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!ctx || !ctx->fill || !image || !image->pixels)
        return 0;
    BmpImage *tile = ctx->fill->tileImage;
    if (!tile || !tile->pixels || tile->width <= 0 || tile->height <= 0 || width < 0 || height < 0)
        return 0;
    const int32_t tw = tile->width, th = tile->height;
    // One more than the whole tiles that fit, to hold the remainder: a width of 100 with tiles of
    // 40 gives three columns, the last 20 wide. At 80 the third column is empty and is skipped
    // below.
    const int64_t columns = width / tw + 1, rows = height / th + 1;
    const bool convert = tile->type != image->type;
    BmpProgressRange range;
    BmpProgressPushRange(&range, ctx, 1, static_cast<uint32_t>(columns * rows + (convert ? 1 : 0)));
    BmpImage *source = tile;
    int result = 1;
    // A tile of another pixel type is converted once up front instead of for each copy, and counts
    // as one extra progress step.
    if (convert) {
        source = BmpCreateImageLike(image, tw, th);
        result = source && BmpConvert(ctx, source, 0, 0, tile, 0, 0, tw, th);
        BmpProgressNextRange(&range, 1);
    }
    for (int64_t r = 0; r < rows && result; ++r)
        for (int64_t c = 0; c < columns; ++c) {
            const int64_t w = c + 1 < columns ? tw : width - c * tw, h = r + 1 < rows ? th : height - r * th;
            if (w > 0 && h > 0) {
                BmpRect dst, src;
                if (BmpClipTransfer(image, static_cast<int32_t>(x + c * tw), static_cast<int32_t>(y + r * th),
                                    static_cast<int32_t>(w), static_cast<int32_t>(h), &dst, source, 0, 0,
                                    static_cast<int32_t>(w), static_cast<int32_t>(h), &src))
                    result = BmpBlitAuto(ctx, image, &dst, source, &src);
            }
            // Advances for empty and clipped tiles too, so that the steps add up to the total
            // announced at the start.
            BmpProgressNextRange(&range, 1);
        }
    BmpProgressPopRange(&range, ctx);
    // Only the converted copy is released; the tile itself still belongs to the fill.
    if (convert && source)
        BmpDestroyImageLike(source);
    return result ? 1 : 0;
}

int BmpFillFromCallback(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!ctx || !ctx->fill || !ctx->fill->imageCallback)
        return 0;
    BmpFill *fill = ctx->fill;
    BmpImage *made = fill->imageCallback(fill->callbackData, width, height);
    if (!made)
        return 0;
    // The tiling code reads its image from the fill, so the made image is lent to the fill for one
    // call.
    BmpImage *savedTile = fill->tileImage;
    const uint32_t savedKind = fill->kind;
    fill->kind = BMP_FILL_TILED;
    fill->tileImage = made;
    // The tiling's own result: a failed transfer is reported as a failure.
    const int result = BmpFillTiled(ctx, image, x, y, width, height);
    // The fill gets its own values back before the made image is destroyed, so it is not left
    // pointing at a dead image.
    fill->kind = savedKind;
    fill->tileImage = savedTile;
    BmpDestroy(made);
    return result;
}

int BmpRenderFill(BmpContext *ctx, BmpImage *image)
{
    if (!ctx || !ctx->fill || !image || !image->pixels)
        return 0;
    const uint32_t kind = ctx->fill->kind;
    switch (kind) {
    case BMP_FILL_TILED: return BmpFillTiled(ctx, image, 0, 0, image->width, image->height);
    case BMP_FILL_UNIFORM: return BmpFillUniform(ctx, image, 0, 0, image->width, image->height);
    case BMP_FILL_CALLBACK: return BmpFillFromCallback(ctx, image, 0, 0, image->width, image->height);
    default: break;
    }
    // Only the four fountains colour a map. Other kinds (no fill among them) render
    // nothing and say so, so that no caller composes an image nothing was drawn into.
    if (kind < BMP_FILL_LINEAR || kind > BMP_FILL_CONICAL)
        return 0;
    // A gradient without levels or steps draws nothing yet counts as success. Leaving here also
    // keeps a zero level count away from the geometries, which subtract 1 from it.
    if (ctx->fill->levelCount == 0 || ctx->fill->stepCount == 0)
        return 1;
    BmpFill *replaced = BmpPadFill(ctx);
    // Read only after the padding, which may have replaced the context's fill; map, geometry and
    // ramp then agree on the same one.
    const BmpFill *fill = ctx->fill;
    int result = 0;
    BmpFillMap *map = BmpCreateFillMap(image->width, image->height, fill->levelCount);
    if (map) {
        int32_t cx, cy;
        BmpFillCentre(&cx, &cy, fill, image->width, image->height);
        switch (kind) {
        case BMP_FILL_LINEAR: result = BmpFillMapLinear(map, fill->angle, fill->levelCount); break;
        case BMP_FILL_RADIAL: result = BmpFillMapRadial(map, cx, cy, fill->levelCount); break;
        case BMP_FILL_RECTANGULAR: result = BmpFillMapRectangular(map, cx, cy, fill->levelCount); break;
        default: result = BmpFillMapConical(map, fill->angle, cx, cy, fill->levelCount); break;
        }
        if (result)
            result = BmpColorFillMap(ctx, image, map);
        BmpDestroyFillMap(map);
    }
    // Setting the original fill again returns the padded copy, which is destroyed on the spot.
    // This also runs when the map or the colouring failed.
    if (replaced)
        BmpDestroyFill(BmpSetFill(ctx, replaced));
    return result;
}
