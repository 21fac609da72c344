// Display colours of the screen and of given device capabilities.
#include <windows.h>
#include <gtest/gtest.h>

#include "winutil.h"

namespace {

TEST(UiGetDisplayColors, RuleForDeviceCapabilities) {
    struct Case {
        const char *label;
        int bits, planes, rasterCaps, paletteSize;
        DWORD colors;
    };
    // Depth is bits times planes: 1 x 4 gives 1 << 4 = 16, while 8 x 4 = 32 passes 24 and is held
    // at 0x1000000. The 16-bit row offers a 256-entry palette to show that it counts only below 15
    // bits.
    const Case cases[] = {
        {"24 bits", 24, 1, 0, 0, 16777216},
        {"32 bits", 32, 1, 0, 0, 0x1000000},
        {"8-bit palette", 8, 1, RC_PALETTE, 256, 256},
        {"8 bits without a palette", 8, 1, 0, 0, 256},
        {"16 bits ignore the palette", 16, 1, RC_PALETTE, 256, 65536},
        {"15 bits", 15, 1, 0, 0, 32768},
        {"4 planes of one bit", 1, 4, 0, 0, 16},
        {"4-bit palette", 4, 1, RC_PALETTE, 16, 16},
        {"monochrome", 1, 1, 0, 0, 2},
        {"planes multiply past 24 bits", 8, 4, 0, 0, 0x1000000},
    };
    for (const Case &c : cases) {
        // EXPECT_EQ carries on after a failure, so the label tells which row failed.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UiDisplayColorsFromCaps(c.bits, c.planes, c.rasterCaps, c.paletteSize), c.colors);
    }
}

TEST(UiGetDisplayColors, TheScreen) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const DWORD expected =
        UiDisplayColorsFromCaps(GetDeviceCaps(dc, BITSPIXEL), GetDeviceCaps(dc, PLANES),
                                GetDeviceCaps(dc, RASTERCAPS), GetDeviceCaps(dc, SIZEPALETTE));
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(UiGetDisplayColors(), expected);
    // 1 << 24 equals the cap, so deep screens can be checked against a fixed number, not just the
    // shared rule.
    if (bits >= 24) {
        EXPECT_EQ(UiGetDisplayColors(), 0x1000000u);
    }

    // The override is global and outlasts the test, so it must end at 0.
    UiSetDisplayColorsForTest(16);
    EXPECT_EQ(UiGetDisplayColors(), 16u);
    UiSetDisplayColorsForTest(0);
    EXPECT_EQ(UiGetDisplayColors(), expected);
}

}  // namespace
