/* The drawing interface's C entries: start and stop, drawing contexts, device options,
 * and one entry per operation, each taking the drawing context first. */
#ifndef NORVA_DRAWING_UDXENTRY_H
#define NORVA_DRAWING_UDXENTRY_H

#include "drawing/udxfront.h"

/* Use-counted; the first start brings up the rendering library and the fountain
 * bands, the last stop takes them down. Both return 1. Drivers and filters come from
 * the registration table (udxfactory.h): the built-in ones are registered by
 * UdxStartDrivers (drivers table) or UdxStartMetafiles (metafile library). */
int UdxInit(void);
int UdxTerm(void);
int UdxUseCount(void);

/* Null for a type without a driver, a chain that misses a device, or one not ready. */
UdxFront *UdxCreate(int deviceType, void *deviceData);
/* Destroys the chain; the heap compaction's result (0 on success). */
int UdxDestroy(UdxFront *context);
/* 1, or 0 for a null record. */
int UdxInitDeviceOptions(UdxDeviceOptions *options, CGIContext *output, PalContext *palette);

int UdxGetDeviceType(UdxFront *ctx);
int UdxIsRectVisible(UdxFront *ctx, const WorldRect *rect);
int UdxGetObjectCount(UdxFront *ctx);
void UdxSetObjectCount(UdxFront *ctx, int count);
int UdxBeginTextObject(UdxFront *ctx, void *tag);
int UdxEndTextObject(UdxFront *ctx);
int UdxBeginTextGroup(UdxFront *ctx, const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect);
int UdxEndTextGroup(UdxFront *ctx);
int UdxSetTextStyle(UdxFront *ctx, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                    int32_t rotation);
int UdxDrawChar(UdxFront *ctx, uint32_t code, const POINT *point);
int UdxDrawChars(UdxFront *ctx, int count, const uint16_t *codes, const POINT *points);
/* Draws nothing; 0. */
int UdxSimpleText(UdxFront *ctx, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                  int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text, int length,
                  const WorldRect *rect);
int UdxSimpleWideText(UdxFront *ctx, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                      int32_t rotation, const AffineMatrix *matrix, const POINT *points, const uint16_t *codes,
                      int count, const WorldRect *rect);
/* Inline, so that every path of a drawing reaches the device behind the drawing context
 * in one call. */
inline int UdxPolyCurve(UdxFront *ctx, const UdxStyle *style, int count, const POINT *points,
                        const uint8_t *nodes, const WorldRect *bounds, WorldRect *drawn) {
    return ctx->DrawPolyCurve(style, count, points, nodes, bounds, drawn);
}
int UdxDrawImage(UdxFront *ctx, const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                 const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2);
int UdxRectangle(UdxFront *ctx, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                 int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn);
int UdxEllipse(UdxFront *ctx, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
               int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds,
               WorldRect *drawn);
int UdxAddClippingRegion(UdxFront *ctx, const GduShape *region, int combine);
int UdxRemoveLastClippingRegion(UdxFront *ctx);
int UdxClearClipping(UdxFront *ctx);
int UdxBeginPage(UdxFront *ctx);
int UdxEndPage(UdxFront *ctx);
int UdxBeginLayer(UdxFront *ctx, int32_t layer);
int UdxEndLayer(UdxFront *ctx);
int UdxBeginGroup(UdxFront *ctx);
int UdxEndGroup(UdxFront *ctx);
int UdxComment(UdxFront *ctx, const void *data, int32_t kind);
int UdxSetThumbnail(UdxFront *ctx, const void *data, int32_t bytes);
int UdxPlayEmbeddedMetafile(UdxFront *ctx, MetaStream *stream);
int UdxBeginEmbedded(UdxFront *ctx, int32_t key, int32_t *result);
int UdxEndEmbedded(UdxFront *ctx, int32_t index);
int UdxSetHostCallbacks(UdxFront *ctx, const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous);
int UdxSetGlobalTransfo(UdxFront *ctx, const AffineMatrix *matrix);
int UdxAddGlobalTransfo(UdxFront *ctx, const AffineMatrix *matrix);
int UdxRestoreLastGlobalTransfo(UdxFront *ctx);
int UdxBeginTextStream(UdxFront *ctx, int32_t word);
int UdxEndTextStream(UdxFront *ctx);
int UdxTextFrame(UdxFront *ctx, int32_t a, int32_t b, int32_t c, int32_t d);
int UdxBeginParagraph(UdxFront *ctx, int32_t word);
int UdxEndParagraph(UdxFront *ctx);
int UdxCharInfo(UdxFront *ctx, int32_t word);
int UdxCharacters(UdxFront *ctx, int count, const void *data, const int32_t *words);
int UdxAcceptsRecording(UdxFront *ctx);
int UdxPushTint(UdxFront *ctx, int32_t tint);
int UdxPopTint(UdxFront *ctx);
int UdxPushMappingMode(UdxFront *ctx, const WorldRect *logical, const WorldRect *target);
int UdxPopMappingMode(UdxFront *ctx);
int UdxToDeviceUnits(UdxFront *ctx, int count, const POINT *source, POINT *destination);
int UdxFromDeviceUnits(UdxFront *ctx, int count, const POINT *source, POINT *destination);
int UdxDeviceOp53(UdxFront *ctx, POINT *first, POINT *second);
int UdxBeginRecording(UdxFront *ctx, void *regions);
int UdxEndRecording(UdxFront *ctx);
/* Draws an image handle into a rectangle; 100 for a handle without bitmap. */
int UdxDrawBitmap(UdxFront *ctx, UdxImage *image, const WorldRect *rect);

#endif
