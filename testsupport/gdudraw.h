// Drawing targets for the rendering tests: a 24-bit DIB section in a memory context,
// wrapped in a drawing context whose page units are pixels with y growing upwards, and
// the drawing options' defaults. Pixels read back as 0x00RRGGBB.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fills/fills.h"
#include "drawing/drawing.h"
#include "graphics/cgi/cgi.h"

namespace gdudraw {

inline ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = 5;
    c.paletteType = 5;
    c.comp[2] = static_cast<uint8_t>(r);
    c.comp[1] = static_cast<uint8_t>(g);
    c.comp[0] = static_cast<uint8_t>(b);
    return c;
}

// A solid pen with a round nib, black unless given.
inline OutlineRecord Pen(int32_t width, int cap = 0, int join = 0, ClrColor color = Rgb(0, 0, 0)) {
    OutlineRecord o = {};
    o.flags = 2;
    o.width = width;
    o.cap = static_cast<uint16_t>(cap);
    o.join = static_cast<uint16_t>(join);
    o.stretch = 100;
    MtxIdentity(&o.transform);
    o.color = color;
    return o;
}

// The pen dashed with the elements given (in pen widths).
inline OutlineRecord Dashed(OutlineRecord o, std::initializer_list<uint16_t> elements) {
    o.flags = static_cast<uint16_t>((o.flags & ~7) | 4);
    o.dashCount = static_cast<uint16_t>(elements.size());
    int k = 0;
    for (uint16_t e : elements) o.dashes[k++] = e;
    return o;
}

struct Target {
    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t *bits = nullptr;
    int stride = 0;
    CGIContext *ctx = nullptr;
    UdxDeviceOptions gc;

    int scale;  // page units per pixel

    Target(int w, int h, COLORREF fill = RGB(255, 255, 255), int unitsPerPixel = 1)
        : width(w), height(h), scale(unitsPerPixel) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc = CreateCompatibleDC(nullptr);
        void *p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t *>(p);
        stride = (w * 3 + 3) & ~3;
        old = SelectObject(dc, bitmap);
        Fill(fill);
        ctx = CGIAttachDC(dc);
        UdxInitDeviceOptions(&gc, ctx, nullptr);
        YUp();
    }
    ~Target() {
        CGIDetachDC(ctx);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Page units are pixels (or a fraction), y upwards from the bottom row.
    void YUp() {
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, scale, scale);
        CGISetViewportExt(ctx, 1, -1);
        CGISetViewportOrg(ctx, 0, height);
    }
    void Fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r = {0, 0, width, height};
        FillRect(dc, &r, b);
        DeleteObject(b);
        GdiFlush();
    }
    // Row y counted from the top, as stored.
    uint32_t At(int x, int y) const {
        const uint8_t *p = bits + y * stride + x * 3;
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    // Pixel at page coordinates (y upwards; page y maps to row height - y).
    uint32_t Page(int x, int y) const { return At(x, height - y); }
    std::vector<uint8_t> Bytes() const {
        GdiFlush();
        return std::vector<uint8_t>(bits, bits + stride * height);
    }
    // Binary PGM: 255 where the pixel differs from the background colour.
    bool WriteMask(const std::string &path, uint32_t background) const {
        GdiFlush();
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P5\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) std::fputc(At(x, y) == background ? 0 : 255, f);
        std::fclose(f);
        return true;
    }
    // Binary PPM of the pixels.
    bool WritePpm(const std::string &path) const {
        GdiFlush();
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = At(x, y);
                std::fputc((c >> 16) & 255, f);
                std::fputc((c >> 8) & 255, f);
                std::fputc(c & 255, f);
            }
        std::fclose(f);
        return true;
    }
};

}  // namespace gdudraw
