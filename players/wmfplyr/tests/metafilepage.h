// Shared by the metafile importer's tests: a 200-pixel page driven through the display
// driver, and metafiles recorded by the platform's own GDI with their bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "cgi/cgi.h"
#include "dispdriver.h"
#include "surface.h"
#include "udxentry.h"
#include "udxfront.h"

namespace metafiletest {

constexpr int kSize = 200;
constexpr int32_t kUnit = 2540;  // internal units per pixel
const WorldRect kTarget = {0, kSize * kUnit, kSize * kUnit, 0};

/* The display driver into a DIB section, the page's y upwards. */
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
    std::vector<uint32_t> Pixels() const {
        GdiFlush();
        std::vector<uint32_t> v(surface.bits(), surface.bits() + kSize * kSize);
        for (uint32_t &p : v) p &= 0xFFFFFF;
        return v;
    }
};

/* A Windows metafile over the square page. */
inline HMETAFILE RecordWmf(const std::function<void(HDC)> &draw) {
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowExtEx(dc, kSize, kSize, nullptr);
    draw(dc);
    return CloseMetaFile(dc);
}

inline std::vector<uint8_t> WmfBytes(HMETAFILE m) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(m, 0, nullptr));
    GetMetaFileBitsEx(m, static_cast<UINT>(b.size()), b.data());
    return b;
}

inline std::vector<uint8_t> EmfBytes(HENHMETAFILE m) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(m, 0, nullptr));
    GetEnhMetaFileBits(m, static_cast<UINT>(b.size()), b.data());
    return b;
}

}  // namespace metafiletest
