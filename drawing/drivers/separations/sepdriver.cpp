// The print preview's plate driver (type 20) and the no-clip display driver (type 21).
#include "drawing/drivers/separations/sepdriver.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "print/postscript/postscript.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/cgi/cgi.h"
#include "print/job/job.h"

namespace {

constexpr uint32_t kNegative = 1u << 6;
constexpr uint32_t kColourPlates = 1u << 24;
constexpr int32_t kNoPlate = 100;

UdxDeviceOptions *OptionsOf(const PrintJobRecord *job) {
    return job ? static_cast<UdxDeviceOptions *>(job->printerDeviceState) : nullptr;
}

}  // namespace

// The negative with no plate is tested first, so it shows colour even when bit 24 is set too. Both
// bits with plate 1 pass both tests and give 1. A missing job counts as grey.
int UdxPreviewGreyFlag(const PrintJobRecord *job) {
    if (!job) return 1;
    const bool negative = (job->printOptions & kNegative) != 0;
    if (negative && job->previewPlate == kNoPlate) return 0;
    if ((job->printOptions & kColourPlates) && !negative) return 0;
    return 1;
}

UdxPrintPreviewDriver::UdxPrintPreviewDriver(UdxFront *owner, PrintJobRecord *job)
    : UdxPrinterDriver(owner, job, OptionsOf(job)), grey_(UdxPreviewGreyFlag(job)) {}

// Describes the previewed plate. Its ink starts as black and is replaced only when previewPlate
// indexes the engine's colour list, so with five entries a value of 100 keeps black.
UdxPlateRule UdxPrintPreviewDriver::PlateRule() const {
    UdxPlateRule rule = {};
    rule.job = job_;
    rule.coloured = grey_ ? 0 : 1;
    rule.registrationFromTint = grey_;
    ClrInitCmykBlack(&rule.plate);
    if (engine_) {
        PsColourList *list = engine_->colours;
        const bool locked = !list && engine_->colourList;
        // The list is locked only when the engine has a handle but no direct pointer. The entry's
        // colour is copied into the rule before the unlock, because the list pointer must not be
        // used after it.
        if (locked) list = static_cast<PsColourList *>(MemLock(engine_->colourList, 0));
        if (list && job_->previewPlate >= 0 && job_->previewPlate < list->count)
            rule.plate = list->entries[job_->previewPlate].colour;
        if (locked) MemUnlock(engine_->colourList);
    }
    return rule;
}

int UdxPrintPreviewDriver::PlateCode() const { return job_->plateFilter; }
int UdxPrintPreviewDriver::TiledFillsShown() const { return job_->plateFilter != 4; }

// Names the display driver's version explicitly, passing over the one of the printer driver this
// class derives from.
int UdxPrintPreviewDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                        int32_t rotation) {
    return UdxDisplayDriver::SetTextStyle(style, face, styleBits, size, rotation);
}

int UdxPrintPreviewDriver::SetDeviceMapping(const UdxMapping *mapping) {
    UdxDisplayDriver::SetDeviceMapping(mapping);
    return 1;
}

int UdxPrintPreviewDriver::MaskSize(const WorldRect *band, int32_t *width, int32_t *height) {
    // The band's extent as distances from the origin, in this driver's device pixels.
    POINT p[3] = {{0, 0}, {band->right - band->left, 0}, {0, band->top - band->bottom}};
    // The origin is converted along with the two extents, so any offset in the mapping cancels out
    // in the subtraction. At 100 units to a pixel, a band 5000 units wide gives 50.
    ToDeviceUnits(3, p, p);
    *width = std::abs(p[1].x - p[0].x);
    *height = std::abs(p[2].y - p[0].y);
    return 1;
}

int UdxPrintPreviewDriver::DrawPatternTile(UdxImage *image, int count, const POINT *points, const uint8_t *nodes,
                                           const ClrColor *color1, const ClrColor *color2, const WorldRect *tile) {
    const int result = PlaceOnBand(image, count, points, nodes, color1, color2, tile, 0);
    // Running out of memory is answered as success, so the caller carries on without this tile;
    // other results pass through unchanged.
    return result == UDX_ERR_NO_MEMORY ? UDX_OK : result;
}

UdxFront *UdxPrintPreviewDriver::MakeHostContext(PrintJobRecord *jobCopy, UdxDeviceOptions *optionsCopy,
                                                 UdxPrinterDeviceData *) {
    // The copied job has to point to the copied options before the context is created, because the
    // maker reads the options through the job and refuses a job without them.
    jobCopy->printerDeviceState = optionsCopy;
    return UdxCreate(UDX_DEV_PREVIEW, jobCopy);
}

// ---- No-clip display driver ----

int UdxNoClipDisplayDriver::DrawImage(const UdxStyle *, UdxImage *image, int kind, const WorldRect *a,
                                      const AffineMatrix *m, const WorldRect *b, int32_t, int32_t) {
    // An unknown kind or a missing rectangle draws nothing and still answers success, as do a
    // turned placement and an empty image rectangle below.
    if (kind < 0 || kind > 5 || !a) return UDX_OK;
    AffineMatrix placement;
    if (m) placement = *m;
    else MtxIdentity(&placement);
    // A stretched copy can scale and mirror but not rotate or skew, so such placements are left
    // undrawn.
    if (!MtxIsAxisAligned(&placement)) return UDX_OK;
    BmpImage *bitmap = UdxGetImageBitmap(image);
    if (!bitmap) return UDX_ERR_ORDER;
    const WorldRect visible = b ? *b : *a;
    const double aw = static_cast<double>(a->right) - a->left, ah = static_cast<double>(a->top) - a->bottom;
    if (aw == 0 || ah == 0) return UDX_OK;
    // Image units to bitmap pixels.
    auto toPixel = [&](int32_t x, int32_t y, double *px, double *py) {
        *px = (x - a->left) * (bitmap->width / aw);
        *py = (y - a->bottom) * (bitmap->height / ah);
    };
    double x0, y0, x1, y1;
    toPixel(visible.left, visible.top, &x0, &y0);
    toPixel(visible.right, visible.bottom, &x1, &y1);
    // Taking the smaller coordinate as the start and the absolute difference as the size makes the
    // order of the corners irrelevant. For a 10-pixel-wide bitmap placed from 2000 to 8000, a
    // visible part from 5000 to 8000 maps to 5 and 10, so sx and sw are both 5.
    int32_t sx = static_cast<int32_t>(std::lround(std::fmin(x0, x1)));
    int32_t sy = static_cast<int32_t>(std::lround(std::fmin(y0, y1)));
    int32_t sw = static_cast<int32_t>(std::lround(std::fabs(x1 - x0)));
    int32_t sh = static_cast<int32_t>(std::lround(std::fabs(y1 - y0)));
    // The copy stays inside the bitmap.
    if (sx < 0) sw += sx, sx = 0;
    if (sy < 0) sh += sy, sy = 0;
    if (sw > bitmap->width - sx) sw = bitmap->width - sx;
    if (sh > bitmap->height - sy) sh = bitmap->height - sy;
    if (sw < 1 || sh < 1) return UDX_OK;
    // The wrapper lets the file-image copy routine read a bitmap in memory. It is released on each
    // path from here on, while the bitmap itself stays with the image.
    BmpFileImage *file = BmpWrapFileImage(bitmap);
    BmpImage *copy = file ? BmpCreateRgbCompatible(file, sw, sh) : nullptr;
    if (!copy) {
        BmpDestroyFileImage(file);
        return UDX_ERR_NO_MEMORY;
    }
    const int copied = BmpCopyRectFromFileImage(copy, 0, 0, sw, sh, file, sx, sy);
    BmpDestroyFileImage(file);
    if (!copied) {
        BmpDestroy(copy);
        return UDX_ERR_FAILED;
    }
    // The corners are transformed as points and the size is taken from their difference, so
    // mirroring shows as a changed sign. With x mapped to 10000 - x, 2000 and 8000 become 8000 and
    // 2000: the copy starts at 8000 with a width of -6000, which GDI draws flipped.
    POINT corners[2] = {{visible.left, visible.top}, {visible.right, visible.bottom}};
    MtxTransformPoints(corners, &placement, 2);
    void *info = BmpMakeBitmapInfo(copy->type, sw, sh, copy);
    if (info)
        CGIStretchDIBits(options_->cgi, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                         corners[1].y - corners[0].y, 0, 0, sw, sh, copy->pixels, static_cast<BITMAPINFO *>(info),
                         DIB_RGB_COLORS, SRCCOPY);
    BmpFree(info);
    BmpDestroy(copy);
    // Judges by the header alone, whose pointer is compared with null here but no longer followed
    // after being freed.
    return info ? UDX_OK : UDX_ERR_NO_MEMORY;
}

// ---- Making ----

UdxDevice *UdxMakePrintPreviewDriver(UdxFront *owner, void *deviceData) {
    PrintJobRecord *job = static_cast<PrintJobRecord *>(deviceData);
    // Reading the options before the job is tested is fine, since OptionsOf answers null for a
    // null job.
    const UdxDeviceOptions *options = OptionsOf(job);
    if (!job || !options || !options->cgi) return nullptr;
    return new (std::nothrow) UdxPrintPreviewDriver(owner, job);
}

UdxDevice *UdxMakeNoClipDisplayDriver(UdxFront *owner, void *deviceData) {
    UdxDeviceOptions *options = static_cast<UdxDeviceOptions *>(deviceData);
    if (!options || !options->cgi) return nullptr;
    return new (std::nothrow) UdxNoClipDisplayDriver(owner, options);
}
