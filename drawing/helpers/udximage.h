/* Image handles: the reference-counted images that travel through the drawing
 * interface, each with its renditions (the full-size bitmap first), an optional one-bit
 * mask, a colour chain the handle does not own, its own palette copy and a link (id and
 * file name) for the drivers that place images by reference. Also the run-length packed
 * form of one-bit masks that the binary metafile stores.
 *
 * Every operation takes the handle first and accepts a null handle (0 or null back).
 * The bitmaps are plain raster images held in memory. */
#ifndef NORVA_DRAWING_HELPERS_UDXIMAGE_H
#define NORVA_DRAWING_HELPERS_UDXIMAGE_H

#include <cstdint>

struct BmpImage;
struct BmpPalette;
struct ClrChain;

enum { UDX_LINK_TEXT_SIZE = 260, UDX_RUN_LIMIT = 65528 };

struct UdxImageRendition {
    UdxImageRendition *next;
    UdxImageRendition *previous;
    BmpImage *bitmap; /* owned unless the handle wraps a caller's image */
    BmpImage *mask;   /* one bit per pixel, owned, or null */
    int32_t width;
    int32_t height;
};

struct UdxImage {
    UdxImageRendition *first;
    UdxImageRendition *last;
    int32_t refCount;
    ClrChain *colorChain; /* not owned */
    BmpPalette *palette;  /* the handle's own copy, or null */
    char linkText[UDX_LINK_TEXT_SIZE];
    int32_t linkId;
    int32_t wrapsBitmap;  /* 1: the first rendition's bitmap is the caller's */
};

/* Creation; null when any step fails (nothing is left half made). Type 10 takes its
 * bits per pixel from the palette's size (2 colours 1 bit, 16 4 bits, else 8). */
UdxImage *UdxCreateImage(uint32_t pixelType, const BmpPalette *palette, int32_t width, int32_t height,
                         int32_t xResolution, int32_t yResolution);
UdxImage *UdxCreateImageCopy(const BmpImage *image);
UdxImage *UdxCreateImageFromBitmap(BmpImage *image);
UdxImage *UdxAddRefImage(UdxImage *image);
/* The remaining count; the last release frees the renditions and the palette copy. */
int UdxReleaseImage(UdxImage *image);

/* The widest rendition's bitmap (and mask). */
BmpImage *UdxGetImageBitmap(UdxImage *image);
BmpImage *UdxGetImageBitmapAndMask(UdxImage *image, BmpImage **mask);
/* The narrowest rendition at least the wanted width wide, else the widest; the height
 * is not used. The handle's colour chain is recorded on the chosen rendition. */
BmpImage *UdxGetImageRendition(UdxImage *image, int32_t wantedWidth, int32_t wantedHeight, BmpImage **mask);
BmpImage *UdxGetImagePreviewBitmap(UdxImage *image);
BmpImage *UdxGetImagePreviewBitmapAndMask(UdxImage *image, BmpImage **mask);
/* Appends a rendition scaled from the first to the given size; 1, or 0 on failure. */
int UdxAddImageRendition(UdxImage *image, int32_t width, int32_t height);
/* The number of renditions. */
int UdxImageRenditionCount(const UdxImage *image);
/* The colour chain last recorded on a bitmap of the handle (by a rendition fetch). */
ClrChain *UdxImageBitmapChain(const UdxImage *image, const BmpImage *bitmap);

/* Replaces the first rendition's mask by one made from the source (any pixel type and
 * size; null removes it); the old mask goes to the caller. 1, or 0 on failure. */
int UdxSetImageMask(UdxImage *image, BmpImage *source, BmpImage **oldMask);
int UdxSetImageMaskFromImage(UdxImage *image, UdxImage *maskImage);
int UdxRebuildImageCopies(UdxImage *image);
ClrChain *UdxSetImageColorChain(UdxImage *image, ClrChain *chain);
ClrChain *UdxGetImageColorChain(UdxImage *image);

/* Links. The getters always leave a terminated string inside the buffer (a buffer of n
 * bytes gets at most n - 1 characters). */
int UdxSetImageLink(UdxImage *image, int32_t linkId, const char *text, int length);
int UdxGetImageLink(UdxImage *image, int32_t *linkId, char *buffer, int size);
int UdxSetImageLinkText(UdxImage *image, const char *text, int length);
int UdxGetImageLinkText(UdxImage *image, char *buffer, int size);
int UdxImageHasLinkId(UdxImage *image);
int UdxImageHasNameLinkOnly(UdxImage *image);

/* Bits per pixel times planes; 0 for null. */
int UdxImageBitCount(const BmpImage *bitmap);

/* Packed one-bit masks. The header's version word is the storage flag (1 plain rows,
 * 255 packed rows) and its reserved word the packed size. The result is freed with
 * BmpDestroy; a plain result points at the mask's own pixels. Null without memory. */
BmpImage *UdxPackMaskImage(const BmpImage *mask);
BmpImage *UdxUnpackMaskImage(const BmpImage *header);
/* Encodes the rows into a growable block; the written byte count, or -1 without
 * memory. *capacity is the block's size, a multiple of 4096. */
int32_t UdxPackMaskRows(const BmpImage *mask, uint8_t **block, uint32_t *capacity);
/* Decodes rows from a block of the given size; 0 when a row runs past its end. */
int UdxUnpackMaskRows(const uint8_t *packed, uint32_t bytes, BmpImage *destination);

#endif
