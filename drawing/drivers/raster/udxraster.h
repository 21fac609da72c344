/* The raster driver (device type 11): draws into a pixel image with the bitmap engine
 * instead of a system drawing context. The target is a new image, a caller's image or
 * a packed DIB; all drawing goes into one working image of grey, RGB or CMYK pixels and
 * is converted to the requested depth once, when the drawing context is destroyed. */
#ifndef NORVA_DRAWING_DRIVERS_RASTER_UDXRASTER_H
#define NORVA_DRAWING_DRIVERS_RASTER_UDXRASTER_H

#include <cstddef>

#include "drawing/drawing.h"

#include "graphics/geometry/geometry.h"

struct BmpContext;
struct BmpImage;
struct CGIContext;

/* The device data of type 11: 25 words, owned by the caller until the drawing context
 * is destroyed. The driver writes back width and height, image and dibHandle. */
struct UdxRasterTarget {
    int32_t dibMode;     /* nonzero: a packed DIB in dibHandle */
    int32_t createNew;   /* nonzero: the driver makes the target */
    uint32_t dibHandle;  /* HGLOBAL of a packed DIB */
    BmpImage *image;
    int32_t pixelFormat; /* 1-4, 6, 9, 10 */
    int32_t width, height;
    int32_t dpiX;
    WorldRect worldRect; /* y up */
    int32_t fountainSteps;
    int32_t angleLimit;
    int32_t reserved14;
    UdxHostCallbacks hostCallbacks;
    int32_t reserved20;
    int32_t ditherCode;  /* 0 threshold, 1-2 diffusion, 3 Bayer, 4-5 clustered */
    int32_t reserved22;
    int32_t dpiY;
    int32_t smoothLines;
};
static_assert(sizeof(void *) != 4 || sizeof(UdxRasterTarget) == 100, "the raster target is 25 words");
static_assert(sizeof(void *) != 4 || offsetof(UdxRasterTarget, worldRect) == 32, "world rectangle in words 8 to 11");
static_assert(sizeof(void *) != 4 || offsetof(UdxRasterTarget, hostCallbacks) == 60, "host record in words 15 to 19");
static_assert(sizeof(void *) != 4 || offsetof(UdxRasterTarget, ditherCode) == 84, "dither code in word 21");
static_assert(sizeof(void *) != 4 || offsetof(UdxRasterTarget, smoothLines) == 96, "smooth lines in word 24");

class UdxRasterDriver : public UdxHostedDriver {
public:
    UdxRasterDriver(UdxFront *owner, UdxRasterTarget *target);
    ~UdxRasterDriver() override;

    UDX_OVERRIDES(IsRectVisible);
    /* Text is drawn by the system, black on white, into a 32-bit bitmap over the text
     * group's box, with the font the display takes, so that the system smooths its
     * glyphs as it does on the display; each pixel's darkness is the share of the fill
     * colour laid on the image. Targets of palette or one-bit pixels take the system's
     * whole-pixel glyphs from a one-bit bitmap, as it draws into such bitmaps. */
    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars);
    /* Resampled through destination tiles; always 0. */
    UDX_OVERRIDES(DrawImage);
    UDX_OVERRIDES(FillBackground, SetClippingRegion, ClearClipping, QueryCapability);
    int IsReady() override { return ready_; }
    int GetDeviceType() override { return UDX_DEV_RASTER; }
    UDX_OVERRIDES(ToDeviceUnits, FromDeviceUnits);
    int GetNativePenLimit() override { return 2; }
    int GetFountainSteps() override { return target_->fountainSteps; }
    UDX_OVERRIDES(FillPolygon, DrawPolyline, FillPath, StrokePath, FillPathWithPattern,
                  BeginFillTile, DiscardFillTile, EndFillTile, FillPathWithTile, ReleaseFillTile,
                  DrawFillTileContent);
    int SetColorTransform(ClrChain *) override { return 0; }

    BmpImage *WorkingImage() const { return work_; }
    BmpContext *RasterContext() const { return ctx_; }
    const UdxRasterTarget *Target() const { return target_; }

private:
    void Construct();
    int LoadDib();
    int LoadCallerImage();
    void WriteBack();
    void WriteBackDib();
    /* Converts the colour into the working image's model. */
    ClrColor PixelColour(const ClrColor *color) const;
    /* FillPath's body: the groups of the path into the image through the context. */
    int FillPathInto(BmpImage *image, const POINT *points, const uint8_t *nodes, int count, const ClrColor *color);
    int PushPathClip(int count, const POINT *points, const uint8_t *nodes, UdxDevice **clip);
    int MakeTextContext();
    void ReleaseTextContext();
    void ReleaseTextBitmap();
    void ReleaseTextFont();
    /* The text bitmap over the group rectangle's pixels (within the image), white. */
    int MakeTextBitmap(const WorldRect *rect);
    void PaintTextBitmapWhite();
    /* The glyphs of the text bitmap laid on the working image in the colour. */
    void LayGlyphs(const ClrColor *colour);

    UdxRasterTarget *target_;
    int ready_ = 0;
    BmpImage *work_ = nullptr;
    int16_t nominalBits_ = 0;
    BmpContext *ctx_ = nullptr;
    int savedLimitMode_ = 1;
    int copied_ = 0;        /* the working image is a copy of a caller's image */
    int dibLocked_ = 0;     /* 24- and 32-bit DIBs stay locked while drawn on */
    // Text: the bitmap selected into a memory context, its pixels and its place on the
    // image (top-down pixels), the group's style, matrix and rectangle, the SetTextStyle
    // values and the realised font.
    HGDIOBJ textPreviousBitmap_ = nullptr;
    HBITMAP textBitmap_ = nullptr;
    uint8_t *textBits_ = nullptr;
    int32_t textStride_ = 0;
    bool textSmooth_ = false;  // 32-bit pixels of the system's smoothed glyphs, else one bit
    RECT textBox_ = {};
    CGIContext *textCtx_ = nullptr;
    UdxStyle textGroupStyle_ = {};
    AffineMatrix textMatrix_ = {1, 0, 0, 0, 1, 0};
    WorldRect textRect_ = {};
    int32_t textFace_ = 0, textStyleBits_ = 0, textSize_ = 0, textRotation_ = 0;
    int textFont_ = 0;
};

/* The target record of a drawing context whose last device is a raster driver, else null. */
UdxRasterTarget *UdxRasterTargetOf(UdxFront *context);

/* The maker of device type 11 (null data or a driver that cannot be made: null). */
UdxDevice *UdxMakeRasterDriver(UdxFront *owner, void *deviceData);
/* Puts the maker in for type 11. */
void UdxRegisterRasterDriver(void);

/* A raster drawing context making a new image (pixel format as the raster driver's
 * target takes it) of width x height pixels over the rectangle (internal units, y up),
 * with the host callbacks of hostOf when given; null when the driver is not ready.
 * UdxEndWorkContext destroys it and hands over its image (null for another context). */
class UdxDevice;
UdxFront *UdxCreateWorkContext(int32_t pixelFormat, int32_t width, int32_t height, const WorldRect *rect,
                               int32_t fountainSteps, UdxDevice *hostOf);
BmpImage *UdxEndWorkContext(UdxFront *context);

/* Path masks. A one-bit raster drawing context of width x height pixels over the
 * rectangle (internal units, y up); null when the driver is not ready. */
class UdxFront;
UdxFront *UdxCreateMaskDevice(int32_t width, int32_t height, const WorldRect *rect);
/* The image the mask context drew (the caller's, free it with UdxFreeMask); the context
 * is destroyed. Null for a context that is not a mask context. */
BmpImage *UdxEndMaskDevice(UdxFront *context);
/* 1; null is allowed. */
int UdxFreeMask(BmpImage *mask);
/* The path filled white on black through a mask context: set bits inside. Null on
 * failure. */
BmpImage *UdxRenderPathMask(int count, const POINT *points, const uint8_t *nodes, const WorldRect *rect,
                            int32_t width, int32_t height);

/* ---- Rendering tiles in raster drawing contexts ----
 * The fill is a record of type 9, 10 or 11; bands are in world units and in pixels of the
 * whole tile (both null: the whole tile at half the driver's resolution). */

/* A raster drawing context (24-bit RGB) on a record of its own; null when it cannot be made. */
UdxFront *UdxCreateTileContext(const FillRecord *fill, UdxDevice *driver, const WorldRect *worldBand,
                               const WorldRect *pixelBand);
/* Destroys the context and returns its finished image (the caller's). */
BmpImage *UdxEndTileContext(UdxFront *context);
/* Destroys the context and its image. 0. */
int UdxDiscardTileContext(UdxFront *context);
/* The tile drawn by the host through the owner's filters; null when not drawn. */
BmpImage *UdxRenderFillTile(const FillRecord *fill, UdxDevice *driver, UdxFront *context,
                            const WorldRect *worldBand, const WorldRect *pixelBand);
/* Fills the path with the rendered tile whole, or band by band above 327678
 * bytes of 24-bit tile; 0, 200 for another fill type, 201 without a tile, 100 without
 * bands, else the driver's result. */
int UdxDrawTiledFill(UdxDevice *driver, UdxFront *context, int count, const POINT *points, const uint8_t *nodes,
                     const FillRecord *fill, const WorldRect *bounds);

#endif
