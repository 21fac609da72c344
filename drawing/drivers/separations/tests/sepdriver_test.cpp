// The print preview's plate driver and the no-clip display driver on a DIB section: the
// grey flag, the previewed plate's colours, images on spot and black plates, answers;
// the no-clip driver's visibility and straight image copies.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "drawing/drivers/separations/sepdriver.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/builtin.h"

namespace {

constexpr int kSize = 100;  // pixels, 100 units each, y up

colourtest::ColourConfig *g_config = nullptr;

// The colour configuration exists before the library and the drivers start, and teardown runs in
// the reverse order, so it outlives both.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        GduInit();
        UdxStartDrivers();
    }
    void TearDown() override {
        UdxStopDrivers();
        GduTerm();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

ClrColor Cmyk(int c, int m, int y, int k) { return colourtest::Make(CLR_CMYK_PERCENT, c, m, y, k); }
ClrColor Spot(int ink) {
    ClrColor c = colourtest::Make(CLR_SPOT, 0, 0, 0, 0, 3);
    ClrSetShort(&c, 0, ink);
    ClrSetShort(&c, 2, 100);
    return c;
}

// Maps 10000 by 10000 units onto 100 by 100 pixels. The viewport origin lies at the bottom and its
// height is negative, so y grows upwards: the point (2000, 8000) lands on pixel (20, 20). The
// destructor detaches the CGI context while the surface member, and with it the DC, still exists.
struct Surface {
    testsupport::DibSurface surface;
    CGIContext *cgi;
    Surface() : surface(kSize, kSize) {
        cgi = CGIAttachDC(surface.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowExt(cgi, kSize * 100, kSize * 100);
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
    }
    ~Surface() { CGIDetachDC(cgi); }
};

// A preview job whose colour list holds the four process inks and spot ink 9.
struct Preview : Surface {
    PrintJobRecord *job;
    PsJobState *state;
    // Sets up what the preview driver reads: device options on this surface's context, reached
    // through printerDeviceState, and a colour list reached through engineState. The parameter
    // plate is an index into that list, while plateCode goes into plateFilter; the cases here pass
    // equal numbers for both.
    Preview(int plate, int plateCode, uint32_t printOptions = 0) {
        job = PrintJobRecordNew();
        state = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState = state;
        UdxInitDeviceOptions(&state->deviceOptions, cgi, nullptr);
        state->deviceOptions.brushMode = 2;
        job->printerDeviceState = &state->deviceOptions;
        const size_t bytes = sizeof(PsColourList) + 5 * sizeof(PsColourEntry);
        list = static_cast<PsColourList *>(std::calloc(1, bytes));
        list->count = 5;
        const ClrColor inks[5] = {Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0), Cmyk(0, 0, 100, 0), Cmyk(0, 0, 0, 100),
                                  Spot(9)};
        for (int i = 0; i < 5; ++i) list->entries[i].colour = inks[i];
        // Setting the direct pointer means PlateRule uses this list without locking a memory
        // handle.
        state->colours = list;
        job->previewPlate = plate;
        job->plateFilter = plateCode;
        job->printOptions = printOptions;
    }
    ~Preview() {
        // The list is taken out of the state before it is freed, so that freeing the job does not
        // meet a dangling pointer. This body runs before the base destructor, so the context named
        // in the options is still attached at that point.
        state->colours = nullptr;
        std::free(list);
        PrintJobRecordFree(job);
    }
    PsColourList *list;
};

// Gives null when the last device in the chain is of another class, which the caller checks.
UdxPrintPreviewDriver *DriverOf(UdxFront *context) {
    return dynamic_cast<UdxPrintPreviewDriver *>(context->FindLastDevice());
}

// The rows pair each option bit with and without its exception: bit 6 gives colour only at plate
// 100, and bit 24 gives colour until bit 6 joins it.
TEST(PreviewDriver, GreyFlagTable) {
    struct Case {
        uint32_t options;
        int plate;
        int grey;
    } cases[] = {
        {0, 1, 1}, {1u << 6, 100, 0}, {1u << 6, 1, 1}, {1u << 24, 1, 0}, {(1u << 24) | (1u << 6), 1, 1},
    };
    for (const Case &c : cases) {
        PrintJobRecord *job = PrintJobRecordNew();
        job->printOptions = c.options;
        job->previewPlate = c.plate;
        EXPECT_EQ(UdxPreviewGreyFlag(job), c.grey) << c.options << " plate " << c.plate;
        PrintJobRecordFree(job);
    }
}

// Each case fills a square with one colour and expects what the chosen plate prints of it. Of 10
// cyan and 50 magenta, the magenta plate keeps the 50, shown as 50 black in grey or 50 magenta in
// colour. A magenta fill leaves the cyan plate white, and a registration tint of 40 shows as 40
// black on the grey spot plate.
TEST(PreviewDriver, PreviewedPlateColoursTable) {
    struct Case {
        const char *name;
        int plate, code;
        uint32_t options;
        ClrColor in, shown;
    } cases[] = {
        {"magenta in grey", 1, 1, 0, Cmyk(10, 50, 0, 0), Cmyk(0, 0, 0, 50)},
        {"magenta in colour", 1, 1, 1u << 24, Cmyk(10, 50, 0, 0), Cmyk(0, 50, 0, 0)},
        {"cyan plate of a magenta", 0, 0, 0, Cmyk(0, 50, 0, 0), colourtest::Make(CLR_RGB, 255, 255, 255, 0)},
        {"registration tint on a grey spot plate", 4, 4, 0, colourtest::Make(CLR_REGISTRATION, 0, 0, 40, 0),
         Cmyk(0, 0, 0, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preview preview(c.plate, c.code, c.options);
        UdxFront *ctx = UdxCreate(UDX_DEV_PREVIEW, preview.job);
        ASSERT_NE(ctx, nullptr);
        // The first point is repeated at the end to close the square. It covers pixels 10 to 90
        // both ways, so the sample at (50, 50) lies well inside, away from the edges.
        const POINT square[5] = {{1000, 1000}, {9000, 1000}, {9000, 9000}, {1000, 9000}, {1000, 1000}};
        const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
        FillRecord fill;
        std::memset(&fill, 0, sizeof fill);
        fill.type = FILL_UNIFORM;
        fill.uniform.color = c.in;
        const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
        // The order is left, top, right, bottom, with top above bottom because y grows upwards.
        const WorldRect bounds = {1000, 9000, 9000, 1000};
        EXPECT_EQ(UdxPolyCurve(ctx, &style, 5, square, nodes, &bounds, nullptr), 0);
        UdxDestroy(ctx);
        // The expected colour goes through the library's own conversion to a COLORREF, so the case
        // compares the plate logic and does not depend on fixed RGB values for CMYK.
        EXPECT_EQ(preview.surface.pixel(50, 50), ClrToColorRef(nullptr, &c.shown, 0));
    }
}

// Makes an 8 by 8 image with the same value in each byte, so scaling cannot change the sampled
// colour. The image is created as a copy, so the bitmap is destroyed here and the caller releases
// just the image.
UdxImage *Image(uint32_t type, int value) {
    BmpImage *bitmap = BmpCreate(type, 8, 8, 0, 0);
    BmpFillBytes(bitmap, value);
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return image;
}

// Draws the image over pixels 20 to 80 of a fresh preview surface and returns the centre pixel.
// The flags are left at 0, so the preview is in grey.
COLORREF PreviewImage(UdxImage *image, int plate, int code) {
    Preview preview(plate, code);
    UdxFront *ctx = UdxCreate(UDX_DEV_PREVIEW, preview.job);
    const WorldRect rect = {2000, 8000, 8000, 2000};
    AffineMatrix identity;
    MtxIdentity(&identity);
    const UdxStyle none = {};
    EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &identity, &rect, 0, 0), 0);
    UdxDestroy(ctx);
    return preview.surface.pixel(50, 50);
}

TEST(PreviewDriver, ImagesOnSpotAndBlackPlates) {
    UdxImage *colour = Image(BMP_RGB, 128);
    UdxImage *grey = Image(BMP_GREY, 90);
    EXPECT_EQ(PreviewImage(colour, 4, 4), RGB(0, 0, 0));  // the spot plate's picture is black
    // Plate 3 is black, the plate that carries a grey picture, so its value of 90 comes through
    // unchanged. On plate 0, cyan, the same picture leaves the paper white.
    EXPECT_EQ(PreviewImage(grey, 3, 3), RGB(90, 90, 90));
    EXPECT_EQ(PreviewImage(grey, 0, 0), RGB(255, 255, 255));
    UdxReleaseImage(colour);
    UdxReleaseImage(grey);
}

TEST(PreviewDriver, AnswersAndRefusal) {
    Preview preview(1, 1);
    UdxFront *ctx = UdxCreate(UDX_DEV_PREVIEW, preview.job);
    ASSERT_NE(ctx, nullptr);
    UdxPrintPreviewDriver *driver = DriverOf(ctx);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GreyFlag(), 1);
    EXPECT_EQ(UdxGetDeviceType(ctx), UDX_DEV_PREVIEW);
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr), 1);
    FillRecord fountain;
    // Clearing the record first leaves the fields the test does not set at zero instead of stack
    // garbage.
    std::memset(&fountain, 0, sizeof fountain);
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.blend = 2;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &fountain), 0);
    for (int code : {1, 2, 4, 6, 13, 14, 22}) EXPECT_EQ(driver->QueryCapability(code, nullptr), 0) << code;
    // At 100 units to a pixel this lies around pixel 9000, far outside the 100-pixel surface.
    const WorldRect distant = {900000, 900000, 900100, 899900};
    EXPECT_EQ(driver->IsRectVisible(&distant), 0);  // the display's test
    UdxDestroy(ctx);
    // The maker finds its options through this pointer and returns null without them, so creation
    // has to fail. The options themselves belong to the state, and the fixture still frees the job
    // afterwards.
    preview.job->printerDeviceState = nullptr;
    EXPECT_EQ(UdxCreate(UDX_DEV_PREVIEW, preview.job), nullptr);
}

// ---- No-clip display driver ----

UdxImage *LeftRed() {
    BmpImage *bitmap = BmpCreate(BMP_RGB, 10, 10, 0, 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // The bytes of a pixel are in the order blue, green, red: 0, 0, 255 is red and 255,
            // 255, 255 is white. The colours meet between columns 4 and 5, the middle of the
            // image.
            uint8_t *p = BmpPixelAddress(bitmap, x, y);
            p[0] = x < 5 ? 0 : 255, p[1] = x < 5 ? 0 : 255, p[2] = 255;  // red left, white right
        }
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return image;
}

// Draws one image under three placements, each on a surface of its own so that no earlier pixels
// can satisfy a later check.
TEST(NoClipDriver, CopiesTheVisiblePartStraight) {
    UdxImage *image = LeftRed();
    const WorldRect rect = {2000, 8000, 8000, 2000};
    const UdxStyle none = {};
    {
        Surface s;
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, s.cgi, nullptr);
        UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY_NOCLIP, &options);
        ASSERT_NE(ctx, nullptr);
        const WorldRect distant = {900000, 900000, 900100, 899900};
        // The preview driver's test finds the same rectangle invisible; this driver accepts it
        // without looking at its position.
        EXPECT_EQ(UdxIsRectVisible(ctx, &distant), 1);
        AffineMatrix identity;
        MtxIdentity(&identity);
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &identity, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        // The image covers pixels 20 to 80 and changes colour at 50, so 30 falls in the red half
        // and 70 in the white one.
        EXPECT_EQ(s.surface.pixel(30, 50), RGB(255, 0, 0));
        EXPECT_EQ(s.surface.pixel(70, 50), RGB(255, 255, 255));
    }
    {
        // Mirrored across x = 50: red on the right.
        Surface s;
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, s.cgi, nullptr);
        UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY_NOCLIP, &options);
        AffineMatrix mirror;
        MtxIdentity(&mirror);
        // Each x becomes 10000 - x, so the image's edges at 2000 and 8000 change places and it
        // still covers the same area.
        mirror.a = -1;
        mirror.tx = 10000;
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &mirror, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        EXPECT_EQ(s.surface.pixel(70, 50), RGB(255, 0, 0));
        EXPECT_EQ(s.surface.pixel(30, 50), RGB(255, 255, 255));
        // Half of the 60 by 60 pixel area is red: 30 columns of 60 rows, 1800 pixels. The exact
        // count also shows that no column was lost or doubled in the flip.
        EXPECT_EQ(s.surface.count(RGB(255, 0, 0)), 30 * 60);
    }
    {
        // Rotated: nothing, and success.
        Surface s;
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, s.cgi, nullptr);
        UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY_NOCLIP, &options);
        AffineMatrix turn;
        MtxIdentity(&turn);
        // A rotation without scaling, since 0.8 squared plus 0.6 squared is 1. It is not
        // axis-aligned, so DrawImage returns before it reaches the device.
        turn.a = 0.8, turn.b = 0.6, turn.c = -0.6, turn.d = 0.8;
        EXPECT_EQ(UdxDrawImage(ctx, &none, image, 5, &rect, &turn, &rect, 0, 0), 0);
        UdxDestroy(ctx);
        // All 10000 pixels are still white, so not even the image's red half left a trace.
        EXPECT_EQ(s.surface.count(RGB(255, 255, 255)), kSize * kSize);
    }
    UdxReleaseImage(image);
}

}  // namespace
