// Work and mask contexts: raster drawing contexts on a target record of their own, for
// drivers that draw part of a page into an image.
#include <new>

#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"

// Builds raster contexts that draw into a bitmap of their own, and takes them down again. Creating
// one fills a target record on the heap, which the context uses until it is ended. Ending destroys
// the context first, then takes the image from the record, frees the record and passes the image
// to the caller. A path mask runs through the whole cycle: create, paint black, fill the path
// white, end.
UdxFront *UdxCreateWorkContext(int32_t pixelFormat, int32_t width, int32_t height, const WorldRect *rect,
                               int32_t fountainSteps, UdxDevice *hostOf) {
    if (!rect || width < 1 || height < 1) return nullptr;
    UdxRasterTarget *record = new (std::nothrow) UdxRasterTarget();
    if (!record) return nullptr;
    record->createNew = 1;
    record->pixelFormat = pixelFormat;
    record->width = width;
    record->height = height;
    record->worldRect = *rect;
    record->fountainSteps = fountainSteps;
    record->angleLimit = 100;
    record->reserved14 = 1;
    if (hostOf) hostOf->SetHostCallbacks(nullptr, &record->hostCallbacks);
    record->reserved20 = 1;
    record->ditherCode = 3;
    record->reserved22 = 10;
    UdxFront *context = UdxCreate(UDX_DEV_RASTER, record);
    // Without a context there is nothing left to reach the record through, so it is freed here.
    if (!context) delete record;
    return context;
}

BmpImage *UdxEndWorkContext(UdxFront *context) {
    // The record is looked up through the context, so this has to come before the context is
    // destroyed.
    UdxRasterTarget *record = UdxRasterTargetOf(context);
    UdxDestroy(context);  // the driver finishes the image
    if (!record) return nullptr;
    BmpImage *image = record->image;
    delete record;
    return image;
}

UdxFront *UdxCreateMaskDevice(int32_t width, int32_t height, const WorldRect *rect) {
    return UdxCreateWorkContext(1, width, height, rect, 10, nullptr);
}

BmpImage *UdxEndMaskDevice(UdxFront *context) { return UdxEndWorkContext(context); }

int UdxFreeMask(BmpImage *mask) {
    BmpDestroy(mask);
    return 1;
}

BmpImage *UdxRenderPathMask(int count, const POINT *points, const uint8_t *nodes, const WorldRect *rect,
                            int32_t width, int32_t height) {
    if (count < 1 || !points || !nodes) return nullptr;
    UdxFront *context = UdxCreateMaskDevice(width, height, rect);
    if (!context) return nullptr;
    ClrColor black, white;
    ClrInitRgbBlack(&black);
    ClrInitRgbWhite(&white);
    context->FillBackground(0, &black);
    const int drawn = context->FillPath(points, nodes, count, &white);
    // The context is ended whether or not the fill succeeded, since that is what frees its record;
    // a failed fill then costs the mask as well.
    BmpImage *mask = UdxEndMaskDevice(context);
    if (drawn != UDX_OK) {
        UdxFreeMask(mask);
        return nullptr;
    }
    return mask;
}
