// Drawing surfaces for tests: a 32-bit DIB section selected into a memory DC whose
// pixels can be read back, and window capture into such a surface.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

namespace testsupport {

class DibSurface {
public:
    DibSurface(int width, int height, COLORREF fill = RGB(255, 255, 255));
    ~DibSurface();
    DibSurface(const DibSurface &) = delete;
    DibSurface &operator=(const DibSurface &) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Colour of one pixel as a COLORREF (0x00BBGGRR); flushes GDI first.
    COLORREF pixel(int x, int y) const;
    // The pixels, top row first, 0x00RRGGBB each; call GdiFlush() before reading.
    const uint32_t *bits() const { return bits_; }
    // Number of pixels of exactly this colour inside [x0,x1) x [y0,y1).
    int count(COLORREF c, int x0, int y0, int x1, int y1) const;
    int count(COLORREF c) const { return count(c, 0, 0, width_, height_); }
    // Number of pixels that differ from another surface's (all of them when the sizes do).
    int differing(const DibSurface &other) const;
    // Writes the surface as a 24-bit BMP file.
    bool saveBmp(const std::string &path) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t *bits_ = nullptr;
    int width_, height_;
};

// Copies a window's client area into a new surface (the window must be shown).
bool CaptureWindow(HWND hwnd, DibSurface &into);

// Pumps every pending message of this thread.
void PumpMessages();

}  // namespace testsupport
