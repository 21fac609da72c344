/*
 * Gives tests a bitmap that GDI draws on and the program reads directly as memory. The constructor
 * ties a memory DC to a top-down 32-bit DIB section, and bits_ points into that section, so it is
 * valid only as long as the bitmap. GDI may hold drawing calls back in a batch, which is why the
 * reading methods flush before they look at the pixels. CaptureWindow fills such a surface from a
 * window, and PumpMessages lets windows handle their pending messages.
 */
#include "testsupport/surface.h"
#include <cstdio>
#include <vector>

namespace testsupport {

DibSurface::DibSurface(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t *>(bits);
    // The DC's first bitmap is kept, because the destructor must select it back before the DIB can
    // be deleted.
    old_ = SelectObject(dc_, bmp_);
    HBRUSH br = CreateSolidBrush(fill);
    RECT r = {0, 0, width, height};
    FillRect(dc_, &r, br);
    DeleteObject(br);
}

DibSurface::~DibSurface() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
}

COLORREF DibSurface::pixel(int x, int y) const {
    GdiFlush();
    // No range check: x and y must lie inside the surface. A stored 0x00FF0000 is red and comes
    // back as RGB(255, 0, 0), which is 0x000000FF as a COLORREF.
    uint32_t v = bits_[y * width_ + x];  // 0x00RRGGBB in memory order B,G,R
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

int DibSurface::count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pixel(x, y) == c) ++n;
    return n;
}

int DibSurface::differing(const DibSurface &other) const {
    if (other.width_ != width_ || other.height_ != height_) return width_ * height_;
    GdiFlush();
    int n = 0;
    for (int i = 0; i < width_ * height_; ++i) n += bits_[i] != other.bits_[i];
    return n;
}

bool DibSurface::saveBmp(const std::string &path) const {
    GdiFlush();
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    int stride = (width_ * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof(ih);
    ih.biWidth = width_;
    ih.biHeight = height_;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = stride * height_;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    // The vector starts zeroed and the loop writes only colour bytes, so the padding stays zero.
    std::vector<uint8_t> row(stride);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    // A positive biHeight means bottom-up rows, so the last row of the top-down surface is written
    // first.
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t v = bits_[y * width_ + x];
            row[x * 3 + 0] = v & 0xFF;
            row[x * 3 + 1] = (v >> 8) & 0xFF;
            row[x * 3 + 2] = (v >> 16) & 0xFF;
        }
        fwrite(row.data(), 1, stride, f);
    }
    return fclose(f) == 0;
}

bool CaptureWindow(HWND hwnd, DibSurface &into) {
    HDC wdc = GetDC(hwnd);
    if (!wdc) return false;
    // The surface's size, not the window's, decides how much is copied, starting at the client
    // area's top left corner.
    BOOL ok = BitBlt(into.dc(), 0, 0, into.width(), into.height(), wdc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, wdc);
    return ok != FALSE;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace testsupport
