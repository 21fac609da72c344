/* The raster image: a fixed header describing the pixel layout, the pixel rows and
 * the optional palette, mask and region. Row 0 is the bottom row, as in a DIB. */
#ifndef NORVA_BITMAP_BMPIMAGE_H
#define NORVA_BITMAP_BMPIMAGE_H

#include <cstddef>
#include <cstdint>

struct BmpPalette;
struct BmpMask;
struct BmpRegion;

enum BmpPixelType : uint32_t {
    BMP_RGB = 1,      /* 24 bits: blue, green, red */
    BMP_CMYK = 3,     /* 32 bits: cyan, magenta, yellow, black; 255 is full ink */
    BMP_GREY = 5,     /* 8 bits: 0 black, 255 white */
    BMP_MONO = 6,     /* 1 bit, most significant bit first; 0 black, 1 white */
    BMP_REQ_STD236 = 8, /* creation request: 8-bit indexed on a new 236-colour palette */
    BMP_REQ_STD16 = 9,  /* creation request: 4-bit indexed on a new 16-colour palette */
    BMP_INDEXED = 10, /* 1, 4 or 8 bits through the palette */
};

/* Image flags. */
constexpr uint32_t BMP_PALETTE_NOT_OWNED = 1;

struct BmpImage {
    uint32_t type;
    uint32_t version;      /* always 1 */
    int32_t width;
    int32_t height;
    int32_t planes;
    int32_t bitsPerPixel;
    int32_t stride;        /* bytes per row, a multiple of 4 */
    uint32_t size;         /* stride x height x planes */
    uint32_t reserved;
    int32_t xResolution;   /* pixels per kilometre, 0 when not given */
    int32_t yResolution;
    BmpPalette *palette;
    uint8_t *pixels;       /* first byte of row 0 */
    void *pixelBlock;      /* freed with the image when set */
    BmpMask *mask;
    BmpRegion *region;
    uint32_t flags;
};
static_assert(sizeof(void *) != 4 || sizeof(BmpImage) == 68, "the image header is 68 bytes");

#endif
