/* File images: pixel rows in a private temporary file mapped into memory (address space
 * without committed memory), with an optional colour transform chain applied to every
 * copy out. Also the row store of the engine (BmpPutRows). */
#ifndef NORVA_BITMAP_BMPFILEIMAGE_H
#define NORVA_BITMAP_BMPFILEIMAGE_H

#include <windows.h>

#include <cstdint>

struct BmpImage;
struct BmpPalette;
struct BmpRect;
struct ClrChain;

struct BmpFileImage {
    BmpImage *image;                /* header over the mapped pixels (or a wrapped image's); owned */
    ClrChain *transform;            /* applied on copies out; not owned */
    BmpPalette *transformedPalette; /* indexed images: the palette through the transform; owned */
    uint8_t *redTable, *greenTable, *blueTable; /* per channel, when the transform is separable */
    int32_t separable;
    int32_t wrapper;                /* the pixels belong to another image */
    HANDLE file, mapping;
    void *view;
    char path[MAX_PATH];            /* the temporary file's name, empty for a wrapper */
};

/* Types 1, 3, 5, 6 and 10 (indexed file images are always 8 bits, 1 plane, over the
 * palette, not owned). The pixels start as zero bytes. Null on any failure, nothing left. */
BmpFileImage *BmpCreateFileImage(uint32_t type, BmpPalette *palette, int32_t width, int32_t height,
                                 int32_t xResolution, int32_t yResolution);
/* A record with its own header over the image's pixels; the image must outlive it.
 * Indexed images of other than 8 bits are refused (an 8-bit header over them would
 * reach past their rows). */
BmpFileImage *BmpWrapFileImage(BmpImage *image);
BmpFileImage *BmpCreateFileImageLike(const BmpImage *image, int32_t width, int32_t height);
/* A new file image at the new size holding the pixels scaled (nearest neighbour). */
BmpFileImage *BmpScaleFileImage(BmpFileImage *fileImage, int32_t width, int32_t height);
/* Removes the temporary file; a wrapped image keeps its pixels. Null accepted. */
void BmpDestroyFileImage(BmpFileImage *fileImage);
/* Returns the previous chain (not destroyed). Null also when the per-channel tables
 * cannot be had; the transform is then applied row by row. */
ClrChain *BmpSetFileImageTransform(BmpFileImage *fileImage, ClrChain *chain);

BmpImage *BmpCloneHeader(BmpFileImage *fileImage);
BmpImage *BmpCreateCompatible(BmpFileImage *fileImage, int32_t width, int32_t height);
BmpImage *BmpCreateRgbOrMono(BmpFileImage *fileImage, int32_t width, int32_t height);
BmpImage *BmpCreateRgbCompatible(BmpFileImage *fileImage, int32_t width, int32_t height);

int BmpCopyRectFromFileImage(BmpImage *dst, int32_t dx, int32_t dy, int32_t width, int32_t height,
                             BmpFileImage *fileImage, int32_t sx, int32_t sy);
int BmpCopyRectToFileImage(BmpFileImage *fileImage, int32_t dx, int32_t dy, int32_t width, int32_t height,
                           BmpImage *src, int32_t sx, int32_t sy);
/* Stores caller rows (stride bytes apart, row i to image row y + i) into the rectangle,
 * clipped to the image. 4- and 1-bit rows into an indexed file image are full-width rows
 * unpacked to one index a byte (pixel x from nibble or bit x). */
int BmpPutPackedRows(BmpFileImage *fileImage, int bits, int32_t stride, int32_t x, int32_t y, int32_t width,
                     int32_t height, const uint8_t *rows);
/* Rows in the image's own format, clipped (a negative x skips that many pixels of each
 * row, a negative y that many rows), written only inside the image's region. */
int BmpPutRows(BmpImage *image, const uint8_t *rows, int32_t stride, int32_t x, int32_t y, int32_t width,
               int32_t height);

int BmpGetFileImageRect(const BmpFileImage *fileImage, BmpRect *rect);
int BmpGetBitCount(const BmpFileImage *fileImage);
uint32_t BmpGetFileImageType(const BmpFileImage *fileImage);

/* Test seam: the allocator of the per-channel tables (null restores malloc). */
typedef void *(*BmpFileTableAllocProc)(size_t bytes);
void BmpSetFileTableAlloc(BmpFileTableAllocProc proc);

#endif
