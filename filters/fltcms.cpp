// Colour-managed conversion services: see fltcms.h.
#include "filters/fltcms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/colour.h"
#include "base/base.h"

namespace {

// Wraps the colour engine for filters: a session begun and ended around the work, rows converted
// through a scratch buffer, and an image area set up step by step and then run. The entry points
// that start, end or convert rows first ask the engine whether it is ready and pass on a non-zero
// status. Results are 0 or an error code, which MapCmsResult turns into a small number. The
// progress value is shared by the area conversion and the progress functions.
const int kStatusCode = 25;
double g_progress = 0.0;

// Three bytes a pixel, rounded up to a multiple of 4: 5 pixels take 15 bytes and give 16.
int RgbRowBytes(int pixels) { return (3 * pixels + 3) / 4 * 4; }

// Passed to CmsAreaSetSource by address, so the order and size of the fields matter.
struct AreaSource {
    int32_t whitePoint;
    CmsPrimary primaries[3];
};

struct AreaImage {
    int32_t value, width, height;
    int32_t channels[3];
    int32_t bytesPerRow;
};

// A point of the area in image pixels: columns scaled by (width - 1) over the area's
// width, rows counted down from height - 1, both clamped to the image.
POINT ToImage(const POINT &p, const RECT &area, int width, int height) {
    // Both extents divide below, so the caller must have refused an empty area.
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    long x = static_cast<long>((static_cast<double>(p.x - area.left) * (width - 1)) / areaWidth);
    // The rows are flipped: with height 51 and an area 100 high, the area's top gives row 50 and
    // its bottom row 0.
    long y = (height - 1) - static_cast<long>((static_cast<double>(p.y - area.top) * (height - 1)) / areaHeight);
    POINT q;
    // The inner max keeps the upper bound from falling below 0 for an empty image, which clamp
    // does not allow.
    q.x = std::clamp<long>(x, 0, std::max(0, width - 1));
    q.y = std::clamp<long>(y, 0, std::max(0, height - 1));
    return q;
}

}  // namespace

int CmsBegin(int value) {
    const int status = CmsEngineReady(kStatusCode, 0);
    if (status) return status;
    const int r = CmsEngineBeginFilter(value);
    return r == 0 ? 0 : r;
}

int CmsEnd(void) {
    const int status = CmsEngineReady(kStatusCode, 0);
    if (status) return status;
    // End comes before release, and neither result is looked at, so a ready engine always gives 0.
    CmsEngineEndFilter();
    CmsEngineReleaseFilter();
    return 0;
}

int CmsConvertRow(uint8_t *destination, const uint8_t *source, int pixels, int rows, int bytesPerRow) {
    // 0 asks for the packed row size; with 0 pixels that is 0 again and is refused below.
    if (bytesPerRow == 0) bytesPerRow = RgbRowBytes(pixels);
    if (bytesPerRow <= 0 || pixels < 0 || rows < 0) return -3;
    uint8_t *work = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bytesPerRow)));
    if (!work) return -3;
    const int status = CmsEngineReady(kStatusCode, 0);
    if (status) {
        std::free(work);
        return status;
    }
    for (int y = 0; y < rows; ++y) {
        // Each row is converted in the scratch buffer, so source and destination may be the same
        // buffer. The padding bytes are copied along.
        std::memcpy(work, source, bytesPerRow);
        uint8_t *in = work, *out = work;
        CmsEngineTransformRow(pixels, &in, 3, &out, 3);
        std::memcpy(destination, work, bytesPerRow);
        source += bytesPerRow;
        destination += bytesPerRow;
    }
    std::free(work);
    return 0;
}

int CmsConvertImageArea(const CmsImageSize *size, int value, int flag, int flag2, const RECT *area,
                        const RECT *subRect, const POINT *points, int pointCount, int flag3, int, int, int) {
    // An empty area is refused because ToImage divides by its width and height.
    if (!flag3 || !size || !area || area->right == area->left || area->bottom == area->top) return -1;
    const float gammas[3] = {2.2f, 2.2f, 2.2f};
    AreaSource source = {CmsWhitePoint(),
                         {{0.6398f, 0.3307f, 0, 0}, {0.3003f, 0.5998f, 0, 0}, {0.1498f, 0.0599f, 0, 0}}};
    int r = CmsAreaSetSource(&source, kStatusCode, gammas);
    if (r) return r;
    const AreaImage image = {value, size->width, size->height, {1, 2, 3}, RgbRowBytes(size->width)};
    if ((r = CmsAreaSetImage(&image)) != 0) return r;
    RECT pixels = {0, 0, 0, 0};
    if (subRect) {
        const POINT a = ToImage({subRect->left, subRect->top}, *area, size->width, size->height);
        const POINT b = ToImage({subRect->right, subRect->bottom}, *area, size->width, size->height);
        pixels = {a.x, a.y, b.x, b.y};
    }
    if ((r = CmsAreaOpen()) != 0) return r;
    if ((r = flag ? CmsAreaOptionOn1() : CmsAreaOptionOff1()) != 0) return r;
    if ((r = flag2 ? CmsAreaOptionOn2() : CmsAreaOptionOff2()) != 0) return r;
    // Points arrive in area coordinates and are added in image pixels; a null list adds none.
    for (int i = 0; points && i < pointCount; ++i) {
        const POINT p = ToImage(points[i], *area, size->width, size->height);
        if ((r = CmsAreaAddPoint(&p)) != 0) return r;
    }
    (void)pixels;
    // Replaces the value left by an earlier run before the engine starts.
    g_progress = -1.0;
    if ((r = CmsAreaRun()) != 0) return r;
    return CmsAreaClose(&image);
}

// Codes without a case of their own give 4, including the -1 of CmsConvertImageArea for bad
// arguments.
int MapCmsResult(int result) {
    switch (result) {
    case 0: return 0;
    case -3: return 1;
    case -10: return 2;
    case -8: return 3;
    default: return 4;
    }
}

int CmsProgressStep(int value) {
    g_progress = value;
    // The low byte is cleared, so 0x1234 becomes 0x1200 and a result from 0 to 255 becomes 0.
    return WaitCursorStep() & ~0xFF;
}

double CmsProgressValue(void) { return g_progress; }
