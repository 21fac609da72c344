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

struct BmpContext;

/* Bytes per row: whole bytes rounded up to a multiple of 4; -1 when it does not fit. */
int32_t BmpStrideFor(int32_t width, int32_t bitsPerPixel);

BmpImage *BmpCreate(uint32_t type, int32_t width, int32_t height, int32_t xResolution, int32_t yResolution);
BmpImage *BmpCreateIndexed(BmpPalette *palette, int32_t width, int32_t height, int32_t bitsPerPixel,
                           int32_t planes, int32_t xResolution, int32_t yResolution);
BmpImage *BmpAttachPixels(uint32_t type, int32_t width, int32_t height, int32_t xResolution,
                          int32_t yResolution, void *pixels);
BmpImage *BmpAttachIndexedPixels(BmpPalette *palette, int32_t width, int32_t height, int32_t bitsPerPixel,
                                 int32_t planes, int32_t xResolution, int32_t yResolution, void *pixels);
int BmpCheckIndexedFormat(const BmpPalette *palette, int32_t bitsPerPixel, int32_t planes);
BmpImage *BmpDuplicate(const BmpImage *image);
int BmpDestroy(BmpImage *image);

uint8_t *BmpPixelAddress(const BmpImage *image, int32_t x, int32_t y);
int BmpFillBytes(BmpImage *image, int value);
BmpRegion *BmpSetRegion(BmpImage *image, BmpRegion *region);
BmpRegion *BmpGetRegion(const BmpImage *image);
BmpMask *BmpSetMask(BmpImage *image, BmpMask *mask);
BmpMask *BmpGetMask(const BmpImage *image);

/* Channel copies between an RGB or CMYK image and a grey image; CMYK ink is stored
 * complemented in the grey image. 0 when refused or stopped by progress. */
int BmpExtractChannel(BmpContext *ctx, BmpImage *grey, int32_t dx, int32_t dy, int32_t width, int32_t height,
                      const BmpImage *source, int32_t sx, int32_t sy, int channel);
int BmpInsertChannel(BmpContext *ctx, BmpImage *target, int32_t dx, int32_t dy, int32_t width, int32_t height,
                     const BmpImage *grey, int32_t gx, int32_t gy, int channel);

/* Packed DIBs (information header, colour table, bits). The plain forms take a block
 * from BmpAlloc and learn its length from the allocator; the Bytes forms take the
 * length from the caller. BmpFromDIB's image frees the DIB, the Shared form does not.
 * Null for a damaged or unsupported DIB: nothing outside the given bytes is read. */
BmpImage *BmpFromDIB(void *dib);
BmpImage *BmpFromDIBShared(void *dib);
BmpImage *BmpFromDIBBytes(void *dib, uint32_t bytes);
BmpImage *BmpFromDIBSharedBytes(void *dib, uint32_t bytes);
int BmpConvertToDIB(BmpContext *ctx, void *dib, const BmpImage *image);
/* A 40-byte information header and colour table for output; freed with BmpFree. */
void *BmpMakeBitmapInfo(uint32_t type, int32_t width, int32_t height, const BmpImage *image);

/* The shared lookup tables of the bit-row operations (2560 bytes), built on first use. */
int BmpEngineAddRef();
int BmpEngineRelease();
const uint8_t *BmpLookupTables();
int BmpBuildLookupTables(uint8_t *tables);

#endif
