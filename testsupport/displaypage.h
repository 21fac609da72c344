// Shared by the players' tests: a 200-pixel page, two inches at 100 pixels per inch,
// driven through the display driver into a DIB section with the page's y upwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"

namespace displaytest {

constexpr int kSize = 200;
constexpr int32_t kUnit = 2540;  // internal units per pixel

struct Page {
    testsupport::DibSurface surface{kSize, kSize};
    CGIContext *cgi;
    UdxDeviceOptions options;
    UdxFront *ctx = nullptr;
    Page() {
        cgi = CGIAttachDC(surface.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, kSize * kUnit, kSize * kUnit);
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
        UdxInitDeviceOptions(&options, cgi, nullptr);
        ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    }
    ~Page() {
        if (ctx) UdxDestroy(ctx);
        CGIDetachDC(cgi);
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;
    /* The page's pixels, each masked by `keep`. */
    std::vector<uint32_t> Pixels(uint32_t keep = 0xFFFFFFFF) const {
        GdiFlush();
        std::vector<uint32_t> v(surface.bits(), surface.bits() + kSize * kSize);
        for (uint32_t &p : v) p &= keep;
        return v;
    }
};

/* What `draw` gives on a raster target of the same page; its pixels as 0xRRGGBB. */
inline std::vector<uint32_t> RasterPixels(const std::function<void(UdxFront *)> &draw) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 4;
    t.width = t.height = kSize;
    t.dpiX = t.dpiY = 100;
    t.worldRect = {0, kSize * kUnit, kSize * kUnit, 0};
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    if (!dc) return {};
    draw(dc);
    UdxDestroy(dc);
    std::vector<uint32_t> px;
    if (!t.image) return px;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const uint8_t *p = BmpPixelAddress(t.image, x, y);
            px.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    BmpDestroy(t.image);
    return px;
}

}  // namespace displaytest
