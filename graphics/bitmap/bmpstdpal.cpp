/*
 * Finds entries of the fixed 16- and 236-colour palettes by arithmetic and entries of a given
 * palette by search, and turns colour records into index records and back. Both 16-colour
 * functions run the same template and differ only in how a difference is squared. The table for
 * BmpStd16Nearest has to be filled by BmpInitSquareTable first; without a table the squares are
 * computed.
 */
#include "graphics/bitmap/bmpstdpal.h"

#include "graphics/bitmap/bmppal.h"
#include "graphics/colour/colour.h"

int32_t *BmpInitSquareTable(int32_t *centre)
{
    for (int d = -255; d <= 255; ++d)
        centre[d] = d * d;
    return centre;
}

namespace {

template <class Square>
int Std16(Square square, int red, int green, int blue)
{
    const int v[3] = {red, green, blue}; // bit 0 red, bit 1 green, bit 2 blue
    int dark = 0, bright = 8, d1 = 0, d2 = 0, d3 = 0;
    for (int c = 0; c < 3; ++c) {
        int low = v[c] < 64 ? 0 : 128;
        if (low)
            dark |= 1 << c;
        d1 += square(v[c] - low);
        int high = v[c] < 128 ? 0 : 255;
        if (high)
            bright |= 1 << c;
        d2 += square(v[c] - high);
        d3 += square(v[c] - 192);
    }
    // Dark entries are 0 to 7, bright ones 8 plus the mask. Bright beats dark only if some
    // component is at least 128, so 8 itself is free for the grey of 192: 200, 200, 200 gives d1 =
    // 15552, d2 = 9075, d3 = 192, hence 8.
    if (d2 < d1)
        return d3 < d2 ? 8 : bright;
    return d3 < d1 ? 8 : dark;
}

} // namespace

int BmpStd16Nearest(const int32_t *squareCentre, int red, int green, int blue)
{
    if (!squareCentre)
        return BmpStd16NearestDirect(red, green, blue);
    return Std16([squareCentre](int d) { return d >= -255 && d <= 255 ? squareCentre[d] : d * d; }, red, green,
                 blue);
}

int BmpStd16NearestDirect(int red, int green, int blue)
{
    return Std16([](int d) { return d * d; }, red, green, blue);
}

int BmpStd236Index(int red, int green, int blue)
{
    if (red == green && green == blue) {
        if (red <= 0)
            return 0;
        if (red >= 255)
            return 215;
        int t = 5 * red + 33;
        // Levels 1 to 248 fall on the 20 greys 216 to 235; 249 gives t = 1278 and goes to the last
        // cube entry, 215.
        return t >= 1275 ? 215 : 216 + t / 67;
    }
    auto level = [](int v) {
        // Rounds to one of six levels 51 apart: 25 gives 0, 26 gives 1, and 255 is cut back to 255
        // after the addition and gives 5.
        v += 25;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        return v / 51;
    };
    return 36 * level(red) + 6 * level(green) + level(blue);
}

int BmpPaletteNearestGrey(const BmpPalette *palette, int level)
{
    if (!palette)
        return 1;
    int best = -1, bestDistance = 0;
    for (int i = 0; i < palette->count; ++i) {
        const uint8_t *t = palette->entries + 3 * i;
        if (t[0] != t[1] || t[1] != t[2])
            continue;
        int distance = (t[0] - level) * (t[0] - level);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best < 0 ? palette->count + 1 : best;
}

void BmpColorToIndex(ClrColor *out, BmpPalette *palette, const ClrColor *source)
{
    if (!out || !source)
        return;
    int index;
    if (source->model == CLR_PALETTE_INDEX) {
        index = source->comp[0] | source->comp[1] << 8;
    } else {
        ClrConvert(out, CLR_RGB, source);
        index = BmpPaletteNearest(palette, out->comp[CLR_RED], out->comp[CLR_GREEN], out->comp[CLR_BLUE]);
    }
    *out = ClrColor{};
    out->model = CLR_PALETTE_INDEX;
    out->paletteType = 5;
    out->comp[0] = static_cast<uint8_t>(index);
    out->comp[1] = static_cast<uint8_t>(index >> 8);
}

void BmpIndexToColor(ClrColor *out, const BmpPalette *palette, const ClrColor *source)
{
    if (!out || !source)
        return;
    if (source->model != CLR_PALETTE_INDEX) {
        ClrConvert(out, CLR_RGB, source);
        return;
    }
    // The index is read before out is cleared, so out may be the source record here.
    int index = source->comp[0] | source->comp[1] << 8;
    *out = ClrColor{};
    out->model = CLR_RGB;
    out->paletteType = 5;
    if (palette && index < BMP_PALETTE_MAX) {
        const uint8_t *t = palette->entries + 3 * index;
        out->comp[0] = t[0];
        out->comp[1] = t[1];
        out->comp[2] = t[2];
    }
}
