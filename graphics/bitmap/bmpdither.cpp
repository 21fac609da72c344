/*
 * Prepares the lookup data that colour reduction and ordered dithering read, one heap block per
 * state. AreaFor turns the mode, palette kind and target into a kind of table area, AreaBytes
 * sizes it, and BmpCreateDither allocates header and area together and runs the matching builder.
 * Screen areas hold only a pointer to one of three constant descriptors, which BmpDitherGetScreen
 * recognises by address. The row of error terms is a separate block that its caller frees.
 */
#include "graphics/bitmap/bmpdither.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/colour/colour.h"

#include <cstring>

namespace {

const uint8_t kClustered16[64] = {
    15, 4,  8,  13, 15, 4,  8,  13, 10, 1,  2,  7,  10, 1,  2,  7,  6,  3,  0,  11, 6,  3,
    0,  11, 12, 9,  5,  14, 12, 9,  5,  14, 8,  13, 15, 4,  8,  13, 15, 4,  2,  7,  10, 1,
    2,  7,  10, 1,  0,  11, 6,  3,  0,  11, 6,  3,  5,  14, 12, 9,  5,  14, 12, 9,
};

const uint8_t kClustered64Rows[8][8] = {
    {63, 58, 50, 40, 41, 51, 59, 60}, {57, 33, 27, 18, 19, 28, 34, 52}, {49, 26, 13, 11, 12, 15, 29, 44},
    {39, 17, 4, 3, 2, 9, 20, 42},     {38, 16, 5, 0, 1, 10, 21, 43},    {48, 25, 8, 6, 7, 14, 30, 45},
    {56, 32, 24, 23, 22, 31, 35, 53}, {62, 55, 47, 37, 36, 46, 54, 61},
};

/* Rows 0-7: each pattern twice; rows 8-15: the same rows turned left by four. */
struct Clustered64 {
    uint8_t cells[256];
    Clustered64()
    {
        // Row 0 starts 63, 58, 50, 40; row 8 reads the same pattern four columns on and starts 41,
        // 51, 59, 60.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                cells[r * 16 + c] = kClustered64Rows[r % 8][(c + (r >= 8 ? 4 : 0)) % 8];
    }
};
const Clustered64 kClustered64;

// AREA_NONE makes BmpCreateDither return null, while AREA_UNUSED still yields a state that carries
// the mode over a zeroed area.
enum Area { AREA_NONE, AREA_UNUSED, AREA_SCREEN, AREA_CUBE_LOOKUP, AREA_CUBE_DITHER, AREA_FIVE_BIT, AREA_NEAREST };

Area AreaFor(int mode, int kind, int target)
{
    switch (mode) {
    case 1:
    case 2:
        if (target == BMP_DITHER_PALETTE)
            return kind == BMP_PAL_STD236 ? AREA_CUBE_LOOKUP : AREA_UNUSED;
        return target == BMP_DITHER_MONO || target == BMP_DITHER_DIRECT ? AREA_UNUSED : AREA_NONE;
    case 3:
        if (target == BMP_DITHER_MONO)
            return AREA_SCREEN;
        // A missing palette counts as kind 0, so BuildNearestOther is never reached with a null
        // palette.
        if (target == BMP_DITHER_PALETTE)
            return kind == BMP_PAL_STD236 ? AREA_CUBE_DITHER : kind != 0 ? AREA_NEAREST : AREA_NONE;
        return target == BMP_DITHER_DIRECT ? AREA_FIVE_BIT : AREA_NONE;
    case 4:
    case 5:
        return AREA_SCREEN;
    case 6:
        return target == BMP_DITHER_DIRECT ? AREA_NONE : AREA_SCREEN;
    default:
        return AREA_NONE;
    }
}

uint32_t AreaBytes(Area area)
{
    switch (area) {
    case AREA_CUBE_LOOKUP: return BMP_CUBE_LOOKUP_BYTES;
    case AREA_CUBE_DITHER: return BMP_CUBE_DITHER_BYTES;
    case AREA_FIVE_BIT: return BMP_FIVE_BIT_BYTES;
    case AREA_NEAREST: return BMP_NEAREST_OTHER_BYTES;
    // Unused and screen areas have room for one pointer, so BmpDitherGetScreen can read that many
    // bytes from whichever area it finds.
    default: return sizeof(const BmpScreenDescriptor *) < 4 ? 4 : sizeof(const BmpScreenDescriptor *);
    }
}

void BuildCubeLookup(uint8_t *t, const BmpPalette *palette)
{
    // One entry from each of the first three columns adds up to a cube index from 0 to 215: 200 /
    // 43 is 4, giving 144, 24 and 4. The fourth column holds the palette's nearest grey.
    for (int v = 0; v < 256; ++v) {
        t[v] = static_cast<uint8_t>(v / 43 * 36);
        t[256 + v] = static_cast<uint8_t>(v / 43 * 6);
        t[512 + v] = static_cast<uint8_t>(v / 43);
        t[768 + v] = static_cast<uint8_t>(BmpPaletteNearestGrey(palette, v));
    }
}

void BuildCubeDither(uint8_t *t)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            for (int v = 0; v < 256; ++v) {
                // For v = 100, q is 1 and f is 49, so f * 63 is 3087: threshold 60 gives 3060 and
                // level 2, threshold 61 gives 3111 and level 1. Exact multiples of 51 have f = 0
                // and keep their level.
                const int m = kClrBayer8[r * 8 + c], q = v / 51, f = v % 51;
                const int level = m * 51 >= f * 63 ? q : q + 1;
                t[r * 2048 + c * 256 + v] = static_cast<uint8_t>(level > 5 ? 5 : level);
            }
}

void BuildFiveBit(uint8_t *t)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            for (int v = 0; v < 256; ++v) {
                const int m = kClrBayer8[r * 8 + c];
                // For v = 100 the remainder 4 gives 252, so thresholds up to 31 round up to 104
                // and the others down to 96. Values from 248 must stay at 248, since one step more
                // is 256, which wraps to 0 in a byte.
                const int up = m * 8 < v % 8 * 63 && v < 248 ? 1 : 0;
                t[r * 2048 + c * 256 + v] = static_cast<uint8_t>((v / 8 + up) * 8);
            }
}

/* An entry every other entry repeats has nothing at a positive distance: it names
 * itself, as do the bytes past the palette's count. */
void BuildNearestOther(uint8_t *t, const BmpPalette *palette)
{
    const int count = palette->count < 0 ? 0 : palette->count > 256 ? 256 : palette->count;
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < count; ++i) {
        const uint8_t *a = palette->entries + 3 * i;
        // Larger than any possible distance, 3 * 255 * 255 = 195075. The strict comparison below
        // keeps the lowest index among equally near entries.
        int32_t best = 196608;
        for (int j = 0; j < count; ++j) {
            const uint8_t *b = palette->entries + 3 * j;
            const int32_t d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
            const int32_t distance = d0 * d0 + d1 * d1 + d2 * d2;
            if (distance > 0 && distance < best) {
                best = distance;
                t[i] = static_cast<uint8_t>(j);
            }
        }
    }
}

} // namespace

// The addresses of these three descriptors serve as their identity in BmpDitherGetScreen, so a
// state must refer to them and not to copies.
const BmpScreenDescriptor kBmpBayerScreen = {8, 63, kClrBayer8, 0.01f};
const BmpScreenDescriptor kBmpClustered16Screen = {8, 16, kClustered16, 0.0f};
const BmpScreenDescriptor kBmpClustered64Screen = {16, 64, kClustered64.cells, 0.0f};

BmpDither *BmpCreateDither(BmpDitherMode mode, const BmpPalette *palette, int target)
{
    if (mode < 1 || mode > 6)
        return nullptr;
    const Area area = AreaFor(mode, palette ? palette->kind : 0, target);
    if (area == AREA_NONE)
        return nullptr;
    const uint32_t bytes = AreaBytes(area);
    auto *state = static_cast<BmpDither *>(BmpAlloc(static_cast<uint32_t>(sizeof(BmpDither)) + bytes));
    if (!state)
        return nullptr;
    state->mode = mode;
    // The area follows the header in the same block, so the single BmpFree in BmpDestroyDither
    // releases both.
    state->table = reinterpret_cast<uint8_t *>(state + 1);
    std::memset(state->table, 0, bytes);
    const BmpScreenDescriptor *screen = nullptr;
    switch (area) {
    case AREA_CUBE_LOOKUP: BuildCubeLookup(state->table, palette); break;
    case AREA_CUBE_DITHER: BuildCubeDither(state->table); break;
    case AREA_FIVE_BIT: BuildFiveBit(state->table); break;
    case AREA_NEAREST: BuildNearestOther(state->table, palette); break;
    case AREA_SCREEN:
        screen = mode == 4 ? &kBmpClustered16Screen : mode == 5 ? &kBmpClustered64Screen : &kBmpBayerScreen;
        // Copies the pointer itself into the byte area, not the descriptor it points to.
        std::memcpy(state->table, &screen, sizeof screen);
        break;
    default: break;
    }
    return state;
}

int BmpDestroyDither(BmpDither *state)
{
    if (!state)
        return 0;
    BmpFree(state);
    return 1;
}

BmpDitherMode BmpDitherGetMode(const BmpDither *state)
{
    return state ? state->mode : 0;
}

const BmpScreenDescriptor *BmpDitherGetScreen(const BmpDither *state)
{
    if (!state || state->mode < 3)
        return nullptr;
    const BmpScreenDescriptor *screen;
    // Mode 3 may have a lookup table here instead, so the bytes are only compared with the known
    // addresses and never followed before they match.
    std::memcpy(&screen, state->table, sizeof screen);
    return screen == &kBmpBayerScreen || screen == &kBmpClustered16Screen || screen == &kBmpClustered64Screen
               ? screen
               : nullptr;
}

int16_t *BmpAllocErrorRow(int32_t pixels)
{
    // Keeps 6 * pixels + 24 within a signed 32-bit integer; 100 pixels take 624 bytes, and zero
    // pixels still get the margin.
    if (pixels < 0 || pixels > (0x7fffffff - 24) / 6)
        return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(6 * pixels + 24);
    auto *row = static_cast<int16_t *>(BmpAlloc(bytes));
    if (row)
        std::memset(row, 0, bytes);
    return row;
}
