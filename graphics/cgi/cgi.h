/* Drawing context: a Windows device context whose logical-to-device mapping is kept
 * in software. The wrapped device context stays in MM_ANISOTROPIC with identity
 * window and viewport, so GDI only ever sees device coordinates, and those are kept
 * inside -16000..16000 (lines and polygons are clipped, points and rectangles
 * clamped, block transfers trimmed on both sides in proportion).
 *
 * In the hardware-viewport form the device context's viewport belongs to its owner
 * (or to whoever plays the metafile being recorded); the layer then only programs
 * GDI's window origin and extent.
 *
 * Every operation takes the context first. Results are 1 for success and 0 for
 * failure, or the result of the GDI call named. Old-value out-parameters may be null. */
#ifndef NORVA_CGI_H
#define NORVA_CGI_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

enum {
    CGI_DEVICE_MIN = -16000,
    CGI_DEVICE_MAX = 16000,
    CGI_MAX_SAVES = 10,
};

struct CGISaveEntry;
struct WorldRect;

struct CGIContext {
    HDC hdc;          // read directly by callers for the GDI calls the layer does not wrap
    int32_t mapMode;  // reported and saved only; the DC itself stays in MM_ANISOTROPIC
    int32_t windowExtX, windowExtY;
    int32_t viewportExtX, viewportExtY;
    int32_t windowOrgX, windowOrgY;      // logical
    int32_t viewportOrgX, viewportOrgY;  // device
    CGISaveEntry **saveStack;            // CGI_MAX_SAVES slots while a save is outstanding
    int32_t hardwareViewport;            // 1: the DC's viewport is left to its owner
    int32_t saveTop;                     // index of the newest save entry, -1 for none
    int32_t curX, curY;                  // device position of the last move or line, unclamped
};
static_assert(offsetof(CGIContext, hdc) == 0, "callers take the device context from the first word");

struct CGISaveEntry {
    int32_t savedId;  // SaveDC's answer for the device context
    CGIContext state;
};

/* Making and ending contexts. */
CGIContext *CGIGetDC(HWND hwnd);
int CGIReleaseDC(HWND hwnd, CGIContext *ctx);
CGIContext *CGICreateDC(const char *driver, const char *device, const char *port, const DEVMODEA *devMode);
CGIContext *CGICreateIC(const char *driver, const char *device, const char *port, const DEVMODEA *devMode);
CGIContext *CGICreateCompatibleDC(CGIContext *ctx);
CGIContext *CGICreateMetaFile(const char *fileName);
CGIContext *CGICreateEnhMetaFile(CGIContext *reference, const char *fileName, const RECT *bounds,
                                 const char *description);
int CGIDeleteDC(CGIContext *ctx);
CGIContext *CGIBeginPaint(HWND hwnd, PAINTSTRUCT *ps);
void CGIEndPaint(HWND hwnd, PAINTSTRUCT *ps, CGIContext *ctx);
CGIContext *CGIAttachDC(HDC dc);
CGIContext *CGIAttachDCHardwareViewport(HDC dc);
HDC CGIDetachDC(CGIContext *ctx);
/* GetDeviceCaps and GetObjectType of a device context. While a context of this layer
 * wraps it, TECHNOLOGY, RASTERCAPS, SIZEPALETTE and the object type, which a device
 * context keeps for its life, are asked once. */
int CGIFixedDeviceCaps(HDC dc, int index);
DWORD CGIDeviceObjectType(HDC dc);

/* Mapping state. Only CGISetMapMode, and CGISetWindowExt in the hardware-viewport
 * form, touch the device context. */
int CGISetMapMode(CGIContext *ctx, int mode);
int CGIGetMapMode(CGIContext *ctx);
int CGISetWindowOrg(CGIContext *ctx, int x, int y, POINT *old = nullptr);
int CGIOffsetWindowOrg(CGIContext *ctx, int dx, int dy, POINT *old = nullptr);
int CGIGetWindowOrg(CGIContext *ctx, POINT *org);
int CGISetWindowExt(CGIContext *ctx, int cx, int cy, SIZE *old = nullptr);
int CGIGetWindowExt(CGIContext *ctx, SIZE *ext);
int CGISetViewportOrg(CGIContext *ctx, int x, int y, POINT *old = nullptr);
int CGIGetViewportOrg(CGIContext *ctx, POINT *org);
int CGISetViewportExt(CGIContext *ctx, int cx, int cy, SIZE *old = nullptr);
int CGIScaleViewportExt(CGIContext *ctx, int xNum, int xDenom, int yNum, int yDenom, SIZE *old = nullptr);
int CGIGetViewportExt(CGIContext *ctx, SIZE *ext);

/* Conversions; `in` may be `out`. A zero extent on the dividing side maps everything
 * onto the other side's origin instead of dividing by zero; results beyond the 32-bit
 * range saturate. */
int CGILPtoDP(CGIContext *ctx, const POINT *in, POINT *out, int count);
int CGIDPtoLP(CGIContext *ctx, const POINT *in, POINT *out, int count);
int CGILPtoDPClamped(CGIContext *ctx, const POINT *in, POINT *out, int count);
int CGIScaleLPtoDPX(CGIContext *ctx, int v);
int CGIScaleLPtoDPY(CGIContext *ctx, int v);
int CGIScaleDPtoLPX(CGIContext *ctx, int v);
int CGIScaleDPtoLPY(CGIContext *ctx, int v);
/* Corner by corner, not reordered; the first clamps into the device range. */
void CGIRectLPtoDP(CGIContext *ctx, const RECT *in, RECT *out);
void CGIRectDPtoLP(CGIContext *ctx, const RECT *in, RECT *out);

/* Save stack: levels 1 to CGI_MAX_SAVES; a negative level counts back from the newest. */
int CGISaveDC(CGIContext *ctx);
int CGIRestoreDC(CGIContext *ctx, int level);
/* The record's mapping (mode, extents and origins) set to another's; the device is not touched. */
void CGICopyMapping(CGIContext *ctx, const CGIContext *from);
/* A second context made to draw as `from` does: anisotropic, with its window and viewport,
 * the viewport origin moved by (dx, dy) device units. */
void CGIFollowMapping(CGIContext *ctx, CGIContext *from, int dx, int dy);

/* Primitives, clipping and block transfers, in logical coordinates. */
int CGISetBrushOrg(CGIContext *ctx, int x, int y, POINT *old = nullptr);  // device units
int CGIGetClipBox(CGIContext *ctx, RECT *box);
int CGIIntersectClipRect(CGIContext *ctx, int left, int top, int right, int bottom);
int CGIRectVisible(CGIContext *ctx, const RECT *rect);
/* The same for callers that keep their rectangles as world rectangles (same sides,
 * same order). */
int CGIGetClipBox(CGIContext *ctx, WorldRect *box);
int CGIRectVisible(CGIContext *ctx, const WorldRect *rect);
int CGIFillRect(CGIContext *ctx, const RECT *rect, HBRUSH brush);
int CGIFrameRect(CGIContext *ctx, const RECT *rect, HBRUSH brush);
int CGIInvertRect(CGIContext *ctx, const RECT *rect);
int CGIMoveTo(CGIContext *ctx, int x, int y, POINT *old = nullptr);
int CGIGetCurrentPosition(CGIContext *ctx, POINT *pos);
int CGILineTo(CGIContext *ctx, int x, int y);
/* Fewer than two points (any polygon of a set with fewer than two) draw nothing and
 * answer 0. */
int CGIPolyline(CGIContext *ctx, const POINT *points, int count);
int CGIPolygon(CGIContext *ctx, const POINT *points, int count);
int CGIPolyPolygon(CGIContext *ctx, const POINT *points, const INT *counts, int polygons);
int CGIRectangle(CGIContext *ctx, int left, int top, int right, int bottom);
int CGIEllipse(CGIContext *ctx, int left, int top, int right, int bottom);
COLORREF CGISetPixel(CGIContext *ctx, int x, int y, COLORREF colour);
int CGITextOut(CGIContext *ctx, int x, int y, const char *text, int length);
LONG CGITabbedTextOut(CGIContext *ctx, int x, int y, const char *text, int length, int tabCount,
                      const INT *tabStops, int tabOrigin);
int CGIExtTextOut(CGIContext *ctx, int x, int y, UINT options, const RECT *rect, const char *text, int length,
                  const INT *spacing);
int CGIGetTextExtentPoint(CGIContext *ctx, const char *text, int length, SIZE *size);
int CGIGetCharWidth(CGIContext *ctx, UINT first, UINT last, INT *widths);
/* Transfers answer 0 and draw nothing when the rectangles lie wholly outside the
 * range. A null source context takes the source coordinates as device units (for
 * raster operations that do not read the source). */
int CGIBitBlt(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX, int srcY,
              DWORD rop);
int CGIPatBlt(CGIContext *ctx, int x, int y, int width, int height, DWORD rop);
int CGIStretchBlt(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX, int srcY,
                  int srcWidth, int srcHeight, DWORD rop);
int _CGIStretchBltRange(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX,
                        int srcY, int srcWidth, int srcHeight, DWORD rop, int lo, int hi);
int CGIStretchDIBits(CGIContext *ctx, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                     int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);

#endif
