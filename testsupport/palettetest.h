// What the palette tests share: a colour configuration with the shipped palettes and an
// empty user palette in place, and a stand-in screen of 8-bit palette type.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"

namespace palettetest {

// An 8-bit palette display of 256 colours; any other capability is the screen's.
inline int PaletteScreenCaps(HDC dc, int index) {
    switch (index) {
    case RASTERCAPS: return RC_PALETTE | RC_BITBLT | RC_DI_BITMAP;
    case PLANES: return 1;
    case BITSPIXEL: return 8;
    case SIZEPALETTE: return 256;
    case TECHNOLOGY: return DT_RASDISPLAY;
    default: {
        HDC screen = dc == nullptr ? GetDC(nullptr) : nullptr;
        const int value = GetDeviceCaps(dc != nullptr ? dc : screen, index);
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        return value;
    }
    }
}

// A 24-bit display without a palette.
inline int TrueColourScreenCaps(HDC dc, int index) {
    switch (index) {
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP;
    case PLANES: return 1;
    case BITSPIXEL: return 24;
    case SIZEPALETTE: return 0;
    default: return PaletteScreenCaps(dc, index);
    }
}

// Presents a screen for the span of a scope.
class Screen {
public:
    explicit Screen(ClrDeviceCapsProc proc) : previous_(ClrSetDeviceCapsProc(proc)) {}
    ~Screen() {
        ClrReleaseSharedPalettes();
        ClrSetDeviceCapsProc(previous_);
    }

private:
    ClrDeviceCapsProc previous_;
};

inline std::string BinaryDir() {
    const char *b = std::getenv("NORVA_BINARY_DIR");
    return b != nullptr ? b : ".";
}

// The configuration with the palettes the build made, and an empty user palette.
class PaletteConfig : public colourtest::ColourConfig {
public:
    PaletteConfig() {
        custom_ = data().substr(0, data().size() - 5) + "\\custom";
        for (const char *name : {"PROCESS.CPL", "BASIC.CPL", "GREYS.CPL", "WEB.CPL", "HUES.CPL", "PASTELS.CPL",
                                 "UNIFORM.CPL"}) {
            CopyFileA((BinaryDir() + "\\palettes\\data\\" + name).c_str(), (data() + "\\" + name).c_str(), FALSE);
        }
        const unsigned char empty[4] = {0xCC, 0xDC, 0, 0};
        colourtest::WriteFile(UserPalette(), empty, sizeof empty);
    }
    const std::string &custom() const { return custom_; }
    std::string UserPalette() const { return custom_ + "\\TESSIVAN.CPL"; }

private:
    std::string custom_;
};

}  // namespace palettetest
