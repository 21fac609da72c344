/* Display descriptions: what drawing an image on the screen needs to know of it (its
 * capabilities, a standard palette for its depth, the dither state, the background) and
 * the drawing of an image into a device context tile by tile through StretchDIBits. */
#ifndef NORVA_BITMAP_BMPDISPLAY_H
#define NORVA_BITMAP_BMPDISPLAY_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "graphics/bitmap/kernels/bmpditherk.h"

struct BmpPalette;
struct BmpDither;
struct BmpImage;
struct BmpRect;
struct BmpContext;
struct CmsSettings;

struct BmpDisplay {
    int32_t horzRes, vertRes;       /* screen size in pixels */
    int32_t logPixelsX, logPixelsY; /* pixels per logical inch */
    int32_t bitsPixel, planes;
    int32_t depth;                  /* planes x bitsPixel */
    int32_t colourCount;
    uint32_t reserved;
    BmpPalette *standardPalette;    /* 16 colours at depth 4, else 236; owned */
    HPALETTE paletteHandle;         /* selected for output; set by the caller */
    int32_t scaleSwitchX, scaleSwitchY;
    CmsSettings *colourSettings;    /* display colour settings; not owned */
    uint8_t background[3];          /* blue, green, red painted around the image */
    BmpDither *dither;              /* the state whose mode is the display dither mode; owned */
    int32_t channelTint;            /* 0-6: the ramp grey images without palette show in */
};

/* Null when the screen cannot be queried or the dither state cannot be made. */
BmpDisplay *BmpCreateDisplay(void);
/* 1 when the palette and the dither state were both destroyed. */
int BmpDestroyDisplay(BmpDisplay *display);
void BmpSetDisplayBackground(BmpDisplay *display, const ClrColor *color);
BmpDisplay *BmpSetDisplayScaleX(BmpDisplay *display, int value);
BmpDisplay *BmpSetDisplayScaleY(BmpDisplay *display, int value);
/* 1 when the display's state has the mode afterwards; a true-colour display takes 6 as 1. */
int BmpSetDisplayDither(BmpDisplay *display, int mode);
int BmpGetDisplayDither(const BmpDisplay *display);
/* Draws imageRect of the image (null: all of it) into the device rectangle dcRect
 * (inclusive, rows counting downward); what the image does not cover gets the background.
 * 1 drawn (or nothing visible), 0 failed. */
int BmpDrawToDC(BmpDisplay *display, HDC dc, const BmpImage *image, const BmpRect *dcRect, const BmpRect *imageRect);

/* Display colour settings applied in place to RGB rows padded to 4 bytes, or to one row
 * of 4-byte pixels whose fourth byte stays; 1 without settings, 0 for an unknown mode. */
int BmpApplyDisplayColor(const BmpDisplay *display, int width, int height, uint8_t *rows);
int BmpApplyDisplayColorRgbx(const BmpDisplay *display, int count, uint8_t *pixels);
/* CMYK rows to RGB rows for display through the settings (managed: the managed rows);
 * without settings nothing is converted and the result is 1. */
int BmpCmykRowsToRgbForDisplay(const BmpDisplay *display, int width, int height, const uint8_t *cmyk, uint8_t *rgb,
                               int managed);

/* ---- Tile plan and jobs ---- */

/* A block of srcW x srcH image pixels shown as dstW x dstH device pixels. */
struct BmpTilePlan {
    int32_t dstW, dstH, srcW, srcH;
    int32_t ratio[4];  /* reduced device x, image x, device y, image y extents, signed */
    int32_t identity;  /* 1:1 in both directions */
};
/* Extents of the mapping: device x and y, image x and y (signs kept in the ratio). */
struct BmpTileMapping {
    int32_t dstX, dstY, srcX, srcY;
};
int BmpPlanDisplayTiles(BmpTilePlan *plan, const BmpTileMapping *mapping, int preferWidth, int preferHeight);

/* A plan placed on the device: the device pixel (deviceX, deviceY) shows the image pixel
 * (imageX, imageY); the plan's ratio terms give the extents in each direction (device x,
 * image x, device y, image y, signed) and limit is the device area the mapping covers
 * (inclusive edges, top above bottom in device rows). */
struct BmpDisplayView {
    BmpTilePlan plan;
    int32_t deviceX, deviceY;
    int32_t imageX, imageY;
    int32_t limitLeft, limitTop, limitRight, limitBottom;
};
/* Image point to device point and back; integer arithmetic, divisions truncate. */
void BmpMapToDevice(int32_t *outX, int32_t *outY, const BmpDisplayView *view, int32_t x, int32_t y);
void BmpMapFromDevice(int32_t *outX, int32_t *outY, const BmpDisplayView *view, int32_t x, int32_t y);
/* Left and bottom the larger, right and top the smaller of the two. */
void BmpIntersectTileRect(BmpRect *out, const BmpRect *a, const BmpRect *b);
/* w x ratio[0] / ratio[1] and h x ratio[2] / ratio[3]. */
void BmpScaleExtent(int32_t *outW, int32_t *outH, const BmpTilePlan *plan, int32_t w, int32_t h);
/* The device pixels that an image rectangle covers: its bottom-left and top-right pixels
 * each mapped with their one-pixel extent, joined, and limited to the view's area. The
 * result has left <= right and top <= bottom (device rows). */
void BmpMapRectToDevice(BmpRect *out, const BmpDisplayView *view, const BmpRect *rect);

/* The raster operation for the context's paint operation. */
uint32_t BmpDisplayRop(const BmpDisplay *display, const BmpContext *ctx);
/* Row bytes of a pixel type at a width. */
int32_t BmpTypeRowBytes(uint32_t type, int32_t width);
/* A work image like the image: indexed ones share its palette (1 bit stays 1 bit, others
 * become 8 bits); others the same type, sharing the palette, not owning it. */
BmpImage *BmpCreateTileLike(const BmpImage *image, int32_t width, int32_t height);

/* One tile of a drawing: the device rectangle (top row devY, rows counting downward) and
 * the image rectangle it shows (imgY its bottom row). */
struct BmpDisplayTile {
    int32_t devX, devY, devW, devH;
    int32_t imgX, imgY, imgW, imgH;
};

struct BmpDisplayJob;
/* Sends one tile; 0 stops the drawing. */
typedef int (*BmpDisplayTileProc)(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *tile);

/* The work of one drawing: the tiles it reuses for every tile of the layout, the chosen
 * conversion and the information block that goes with the output tile. The converted
 * tile and, unless the job converts or enlarges, the output tile are headers over the
 * source tile's pixels. */
struct BmpDisplayJob {
    const BmpDisplay *display;
    int32_t flag;                 /* 1 */
    BmpImage *nibbleTile;         /* 4-bit indexed sources: the tile at its image size */
    BmpImage *sourceTile;         /* like the source image */
    BmpImage *convertedTile;      /* RGB over CMYK pixels, else the source's type */
    BmpImage *outputTile;         /* the pixels that go to the device */
    int32_t diffuses;             /* 1 when the conversion diffuses errors */
    int16_t *errors;              /* (output width x 3 + 12) x 2 bytes, with a conversion */
    uint32_t errorBytes;
    const BmpPalette *sourcePalette;
    BmpDitherProc convert;        /* null: the tile goes out unconverted */
    BmpDisplayTileProc tileProc;
    BITMAPINFO *info;             /* header and colour table of the output tile; BmpAlloc */

    /* Kept for the tile procedures. */
    const BmpImage *image;
    BmpDither *state;             /* the state the conversion reads */
    uint32_t rop;                 /* source copy until the caller sets the context's */
    int32_t originX, originY;     /* dither anchor: the view's device origin */
    /* The mapping the engine scales by: device (deviceLeft, deviceTop) shows image column
     * imageLeft of row imageTop; deviceW device pixels show imageW image pixels, likewise
     * down the rows (all positive). */
    int32_t deviceLeft, deviceTop, imageLeft, imageTop;
    int32_t deviceW, imageW, deviceH, imageH;
    int32_t *columns, *rows;      /* per-tile sample maps */
    uint8_t *cmykRow;             /* one CMYK row for display conversions that are not in place */
};

/* A job for the tiles of the plan (dstW x dstH device pixels from srcW x srcH image pixels,
 * scaled by the plan's ratio terms): a monochrome job for 1-bit images, a palette-device
 * job on displays of 1, 4 or 8 bits, a direct-colour one otherwise. Null for a source type
 * no display takes or without memory. The second argument is not read. */
BmpDisplayJob *BmpCreateDisplayJob(const BmpDisplay *display, int unused, const BmpTilePlan *tiles,
                                   const BmpImage *image);
/* Null accepted. */
void BmpDestroyDisplayJob(BmpDisplayJob *job);

/* The colour table for an output tile on the display into table (room for 256 entries);
 * returns the entry count: 0 for RGB, 2 for 1-bit, 16 for indexed 4-bit, 256 for 8-bit. */
int BmpFillTileColorTable(const BmpDisplay *display, const BmpImage *tile, RGBQUAD *table);

/* Test seam: replaces StretchDIBits for the tiles (null restores it). */
typedef int(WINAPI *BmpStretchDIBitsProc)(HDC, int, int, int, int, int, int, int, int, const void *,
                                          const BITMAPINFO *, UINT, DWORD);
void BmpSetDisplayOutputProc(BmpStretchDIBitsProc proc);

#endif
