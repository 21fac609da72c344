/* Placing image handles on a GDI device context: the image rectangle under a placement
 * matrix (applied about the bounds' lower-left corner), limited to the bounds and
 * optionally to a clip path or a one-bit mask, resampled nearest-neighbour into device
 * pixels tile by tile, with 50 progress steps a placement. The image's colour chain
 * (tints) is applied to its colours. One-bit images are coloured: the fill is laid under
 * the image area and the colour fill paints the black pixels. Printers that take large
 * bitmaps get an unclipped, unmasked, unrotated image in one blit when the print
 * settings ask for it. Also the packed-DIB helpers the blits use. */
#ifndef NORVA_DRAWING_DRIVERS_DISPLAY_DISPIMAGE_H
#define NORVA_DRAWING_DRIVERS_DISPLAY_DISPIMAGE_H

#include <windows.h>

#include <cstdint>

struct AffineMatrix;
struct BmpContext;
struct BmpImage;
struct CGIContext;
struct FillRecord;
struct UdxDeviceOptions;
struct UdxImage;
struct WorldRect;

/* (argument) -> nonzero stops the placement. */
typedef int (*UdxProgressProc)(uintptr_t argument);

enum { UDX_TILE_PIXELS = 192, UDX_PRINTER_TILE_MARGIN = 32, UDX_PROGRESS_STEPS = 50 };

/* 0, or 1 when the display's clip box is empty. */
int UdxPlaceImageGdi(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                     const AffineMatrix *placement, const WorldRect *bounds, int32_t unused, const FillRecord *fill,
                     const FillRecord *colorFill, const BmpImage *mask, const POINT *clipPoints,
                     const uint8_t *clipNodes, int clipCount, int32_t unused2);
int UdxPlaceImageGdiNoClip(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill);
int UdxPlaceImageGdiMasked(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill, const BmpImage *mask);
/* The metafile-context form: an axis-aligned placement of an image without mask or
 * colouring copied as one StretchDIBits of the visible area (one record that scales on
 * playback); any other placed tile by tile as UdxPlaceImageGdi does. 0, 200 without a
 * bitmap, 201 without memory. */
int UdxPlaceImageMetafile(UdxDeviceOptions *options, UdxImage *image, int kind, const WorldRect *imageRect,
                          const AffineMatrix *placement, const WorldRect *bounds, const FillRecord *fill,
                          const FillRecord *colorFill);
/* The device rectangle the placed image covers. 0; nothing without out, flag or rect. */
int UdxImageDeviceRect(CGIContext *context, int flag, const WorldRect *imageRect, const AffineMatrix *placement,
                       const WorldRect *bounds, WorldRect *out);
/* 1 when every row of the one-bit image has all its bits set. */
int UdxMaskIsFull(const BmpImage *mask);
/* The tile's progress rule: steps up to 50 x (k - 1) / n, and one more. */
int UdxPlacementProgress(UdxDeviceOptions *options, int tile, int tiles, int *steps);

/* Packed DIBs. */
int UdxDibColorCount(const BITMAPINFOHEADER *header);
int UdxDibColorTableSize(const BITMAPINFOHEADER *header);
uint8_t *UdxDibBits(BITMAPINFOHEADER *header);
int32_t UdxDibWidth(const BITMAPINFOHEADER *header);
int32_t UdxDibHeight(const BITMAPINFOHEADER *header);
int UdxDibBitCount(const BITMAPINFOHEADER *header);
void UdxInitDibHeader(BITMAPINFOHEADER *header, int32_t width, int32_t height, int bits);
int UdxDibPaletteCount(const BITMAPINFOHEADER *header);
/* A zero-filled movable global block; null without memory. */
HGLOBAL UdxAllocDib(int32_t width, int32_t height, int bits, const BITMAPINFOHEADER *source, int copyColors);
/* The image as a packed DIB: one bit for one-bit images, 24 bits for the rest. Rows are
 * converted in chunks of 65536 / row bytes, at least one row a chunk. Null on failure. */
HGLOBAL UdxImageToPackedDib(CGIContext *context, BmpContext *raster, const BmpImage *image);
void UdxNormalizeRect(WorldRect *rect);
void UdxQuadBounds(const POINT *points, WorldRect *out);
void UdxMakeRectNodes(uint8_t *nodes);
int UdxIsPrinterContext(CGIContext *context);

/* What the placement asks of the device: its capabilities (GetDeviceCaps) and the print
 * setting that allows large bitmaps. Null members ask the device and the settings file;
 * a test stands a printer in for a memory context with it. Returns the previous probe. */
struct UdxPlacementProbe {
    int (*caps)(HDC dc, int index);
    int (*largeBitmaps)();
};
UdxPlacementProbe UdxSetPlacementProbe(const UdxPlacementProbe &probe);

#endif
