// The colour wheel swatch drawn into a DIB section and read back.
#include <windows.h>
#include <gtest/gtest.h>

#include "ui/colour/clrwheel.h"
#include "testsupport/surface.h"

namespace {

TEST(ColourWheel, RimIsSaturatedAndCentreGrey) {
    testsupport::DibSurface surface(64, 64);
    const RECT rect = {0, 0, 64, 64};
    ClrDrawColorWheel(nullptr, surface.dc(), &rect);
    // The rim at angle 0 is red; mid grey near the centre.
    const COLORREF rim = surface.pixel(63, 32);
    EXPECT_GT(GetRValue(rim), 200) << std::hex << rim;
    EXPECT_LT(GetGValue(rim), 60) << std::hex << rim;
    const COLORREF centre = surface.pixel(32, 32);
    EXPECT_NEAR(GetRValue(centre), 127, 8) << "mid grey near the centre";
    EXPECT_NEAR(GetGValue(centre), 127, 8);
}

}  // namespace
