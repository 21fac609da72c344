/* Bitmap palettes: the palette record, the standard contents by kind, classification,
 * entry access, copies, the nearest-colour lookup a palette may carry and palette
 * building from an image's pixels. */
#ifndef NORVA_BITMAP_BMPPAL_H
#define NORVA_BITMAP_BMPPAL_H

#include <cstdint>

struct BmpImage;
struct BmpMatcher;

enum BmpPaletteKind : uint16_t {
    BMP_PAL_BLACK_WHITE = 1, /* black then white */
    BMP_PAL_GREY = 2,        /* greys other than kinds 1 and 3 */
    BMP_PAL_GREY_RAMP = 3,   /* 256 entries, entry i = (i, i, i) */
    BMP_PAL_COLOUR = 4,
    BMP_PAL_STD236 = 5,      /* 6 x 6 x 6 cube then 20 greys */
    BMP_PAL_STD16 = 6,
};

constexpr int BMP_PALETTE_MAX = 256;

/* Entries are blue, green, red triples. Every palette has room for 256 of them: an
 * index at or past count (a DIB with a short table, say) reads black, never beyond
 * the record. */
struct BmpPalette {
    uint16_t kind;
    int16_t count;
    uint16_t lookupKind; /* 0 none, 1 a nearest-colour matcher */
    BmpMatcher *lookup;  /* owned by the palette */
    uint8_t entries[BMP_PALETTE_MAX * 3 + 1];
};

/* Pixel reader handed to the palette-building kernels. */
struct BmpPixelSource {
    int32_t width;
    int32_t height;
    int32_t stride;
    int (*seekRow)(BmpPixelSource *source, int x, int y);
    uint8_t *(*nextRow)(BmpPixelSource *source);
    int (*finish)(BmpPixelSource *source);
    BmpImage *image;
    uint8_t *current;
};

/* Kinds 1, 3, 5 and 6 ignore count and take their standard contents; kinds 2 and 4
 * take count entries (1-256), black until set. Null for another kind or count. */
BmpPalette *BmpCreatePalette(int kind, int count);
int BmpDestroyPalette(BmpPalette *palette);
int BmpGetPaletteKind(const BmpPalette *palette);
int BmpGetPaletteCount(const BmpPalette *palette);
int BmpSetPaletteEntry(BmpPalette *palette, int index, int red, int green, int blue);
int BmpGetPaletteEntry(const BmpPalette *palette, int *red, int *green, int *blue, int index);
int BmpPaletteClassify(BmpPalette *palette);
BmpPalette *BmpCopyPalette(const BmpPalette *palette);

int BmpPaletteAttachMatcher(BmpPalette *palette, int lookupKind);
int BmpPaletteDetachMatcher(BmpPalette *palette);
int BmpPaletteResetMatcher(BmpPalette *palette);
int BmpPaletteNearest(BmpPalette *palette, int red, int green, int blue);

/* Copies the first min(n, size) blue, green, red triples of the standard palette of
 * the kind into entries; returns how many (n itself when n < 1, 0 for no palette). */
int BmpCopyStandardEntries(uint8_t *entries, int n, int kind);

/* Building methods: 0 box splitting, 1 colour tree, 2 popularity. */
BmpPalette *BmpBuildPalette(BmpPixelSource *source, int method, int count);
BmpPalette *BmpMakeImagePalette(BmpImage *image, int method, int count);

/* Pads entries[produced .. count) with the standard 236 entries, then grey-ramp entries. */
void BmpPaletteFillUp(BmpPalette *palette, int produced);

#endif
