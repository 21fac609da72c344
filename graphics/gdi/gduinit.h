/* The GDI rendering library's life: start-up and shut-down under a use count, the
 * preallocated buffers every drawing call works in, the PostScript-fill pattern brush
 * and two settings; fill-record sizes; images in the block store as streams; the
 * device palette and the outline width test; and the one place device capabilities
 * that tests must stand in for (TECHNOLOGY, GETSCALINGFACTOR) are asked. */
#ifndef NORVA_GRAPHICS_GDI_GDUINIT_H
#define NORVA_GRAPHICS_GDI_GDUINIT_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/base.h"

struct FillRecord;
struct FountainFill;
struct OutlineRecord;
struct CGIContext;
struct ClrColor;
struct UdxDeviceOptions;

enum {
    GDU_FILL_POINTS = 12000,   /* points of one flattening's output */
    GDU_MAX_POLYGON = 4000,    /* points of one polygon */
    GDU_COUNT_ENTRIES = 4001,  /* polygon and group count arrays */
    GDU_SCRATCH_POINTS = 8000, /* the figure being flattened */
    GDU_REGION_POINTS = 1000,  /* the region work area, in device points */
    GDU_FILL_RECORD_MAX = 1668,
};

/* 1 when the library is ready, 0 when start-up failed (nothing is then held). The font
 * manager sits above this library: whoever draws text starts it (FMStartup). */
int GduInit(void);
/* 1. Only the call matching the first GduInit frees; one without a GduInit changes nothing. */
int GduTerm(void);
int GduUseCount(void);

/* The buffers, brush and settings; null or 0 while the library is stopped. */
POINT *GduFillPoints(void);
int32_t *GduFillCounts(void);
int32_t *GduFillGroups(void);
POINT *GduScratchPoints(void);
POINT *GduRegionWork(void);
/* Puts the given point and count buffers (handles and addresses) in place of the
 * library's and hands back the previous pair; 0 while the library is stopped. */
int GduExchangeFillBuffers(MemHandle *points, void **pointAddress, MemHandle *counts, void **countAddress);
HBRUSH GduPostScriptFillBrush(void);
/* A solid pen kept by the library until a pen of another width or colour is asked for
 * (or the library stops; width -1 only lets it go): never deleted by the caller, and
 * selected out of the context before the next ask. */
HPEN GduSolidPen(int width, COLORREF color);
int GduFontRasterizer(void);
int GduUseClippingForFills(void);

/* Fill records: the bytes a record of its type uses, 1668 for none. A fountain's stop
 * count is taken as at most 101, so no size passes 1668. */
uint32_t GduGetFillRecordSize(const FillRecord *fill);
uint32_t GduGetFountainFillSize(const FountainFill *fountain);
/* Copies GduGetFillRecordSize(source) bytes; the destination holds 1668. Returns 1. */
int GduCopyFillRecord(FillRecord *destination, const FillRecord *source);
/* A callback that does nothing; 0. */
int GduNoOp(void *ignored);

/* Image streams. Magics of the 14-byte lead header. */
enum { GDU_MAGIC_RI = 18770, GDU_MAGIC_BM = 19778, GDU_MAGIC_PM = 19792 };
/* 1 when the entry's lead header could be read (or built for an image in memory, sized
 * by the engine's "RI" layout, bmpri.h). */
int GduGetImageStreamInfo(BlockId id, uint16_t *magic, uint32_t *size);
/* Writes the entry's image to the destination; 1 on success. */
int GduCopyImageToStream(HMMIO destination, BlockId id, uint32_t *written);

/* Device palette and pen width. */
int GduDevicePaletteSize(HDC dc);
HPALETTE GduCreateDevicePalette(HDC dc, int kind, const LOGPALETTE *palette);
int GduOutlineIsWide(CGIContext *ctx, const OutlineRecord *outline, int32_t *width);
/* The page units one device pixel spans (the longer axis): the least width a pen is
 * drawn at. 0 on a metafile or plotter, whose pixels are the player's. */
int32_t GduDevicePixelSpan(CGIContext *ctx);

/* Device capabilities. Wine has no raster printer, so tests replace the answers. */
struct GduDeviceQueries {
    int (*technology)(HDC dc);
    /* Escape GETSCALINGFACTOR: nonzero with the exponents in factor, 0 when unsupported. */
    int (*scalingFactor)(HDC dc, POINT *factor);
};
/* Null puts the real queries back. */
void GduSetDeviceQueriesForTest(const GduDeviceQueries *queries);
int GduDeviceTechnology(HDC dc);
/* While one lives, the context's technology is asked once and remembered: a drawing
 * call holds it for its context, whose kind cannot change under it. Nests. */
class GduTechnologyHold {
public:
    explicit GduTechnologyHold(HDC dc);
    ~GduTechnologyHold();
    GduTechnologyHold(const GduTechnologyHold &) = delete;
    GduTechnologyHold &operator=(const GduTechnologyHold &) = delete;

private:
    HDC dc_;
    int technology_;
};
/* TECHNOLOGY with a raster printer's other value (11) read as DT_RASPRINTER. */
int GduDeviceKind(HDC dc);
/* GDI's own TECHNOLOGY of dc (the colour library's question), from the hold when the
 * queries are GDI's. */
int GduGdiTechnology(HDC dc);
/* ClrCreateBrush and ClrToDeviceColorRef on the options' context with their palette
 * context (and brush mode), without asking GDI again for a held context. */
HBRUSH GduCreateBrush(UdxDeviceOptions *gc, const ClrColor *color);
uint32_t GduDeviceColorRef(UdxDeviceOptions *gc, const ClrColor *color, int paletteRelative);
int GduDeviceScalingFactor(HDC dc, POINT *factor);

/* Test only: the start-up step (1 memory, 2 inks, 3 fountain, 4 brush, 5 to 9 the
 * five buffers) that is made to fail; 0 none. */
void GduSetFailingStartStepForTest(int step);

#endif
