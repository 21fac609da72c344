// Window utilities: display colours.
#include "winutil.h"

namespace {

// Zero means no override, so a test cannot force the answer 0.
DWORD g_testColors = 0;

}  // namespace

DWORD UiDisplayColorsFromCaps(int bitsPerPixel, int planes, int rasterCaps, int paletteSize) {
    // Widened before multiplying, so the product of two ints cannot overflow.
    const long long bits = static_cast<long long>(bitsPerPixel) * planes;
    if (bits < 15 && (rasterCaps & RC_PALETTE)) return paletteSize > 0 ? static_cast<DWORD>(paletteSize) : 0;
    // With the negative check below, this keeps the shift within 0 to 24; 24 itself gives 1 << 24,
    // the same 0x1000000.
    if (bits > 24) return 0x1000000;
    if (bits < 0) return 0;
    return 1u << bits;
}

DWORD UiGetDisplayColors(void) {
    if (g_testColors) return g_testColors;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    const DWORD colors =
        UiDisplayColorsFromCaps(GetDeviceCaps(dc, BITSPIXEL), GetDeviceCaps(dc, PLANES),
                                GetDeviceCaps(dc, RASTERCAPS), GetDeviceCaps(dc, SIZEPALETTE));
    ReleaseDC(nullptr, dc);
    return colors;
}

void UiSetDisplayColorsForTest(DWORD colors) { g_testColors = colors; }
