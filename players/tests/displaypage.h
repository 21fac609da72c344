// Shared by the players' tests: a 200-pixel page, two inches at 100 pixels per inch,
// driven through the display driver into a DIB section with the page's y upwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "cgi/cgi.h"
#include "dispdriver.h"
#include "surface.h"
#include "udxentry.h"
#include "udxfront.h"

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

}  // namespace displaytest
