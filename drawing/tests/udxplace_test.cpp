// Image placement into the raster driver: destination tiles, axis-aligned and rotated
// placements, two-colour images. The rotated placement is written out for
// fixtures/place_numpy.py, which resamples the source with numpy (nearest neighbour).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/tests/udxrasterenv.h"
#include "base/base.h"
#include "drawing/udx.h"
#include "drawing/drivers/raster/udxplace.h"
#include "drawing/drivers/raster/udxraster.h"

namespace udxplace_test {

using Env = udxtest::RasterEnv;

// Describes a bitmap for the driver to make itself; the tests read it from t.image and free it
// with BmpDestroy.
UdxRasterTarget NewTarget(int width, int height) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 4;
    t.width = width;
    t.height = height;
    t.dpiX = t.dpiY = 96;
    // Left, top, right, bottom, with the last pixel inclusive, so one world unit is one pixel: a
    // height of 300 gives a top of 299. World y grows upwards and row 0 of the bitmap is the
    // bottom row, so the tests can use world coordinates as pixel coordinates.
    t.worldRect = {0, height - 1, width - 1, 0};
    return t;
}

// The same key gives the same picture on each run, since mt19937 has a fixed sequence and the
// three bytes are drawn in a set order. The caller destroys the bitmap.
BmpImage *RandomRgb(int w, int h, unsigned key) {
    BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
    std::mt19937 random(key);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = BmpPixelAddress(image, x, y);
            // Never pure white, so that painted pixels tell from the background.
            p[0] = uint8_t(random() % 250), p[1] = uint8_t(random() % 250), p[2] = uint8_t(random() % 250);
        }
    return image;
}

// Takes a separate position for each image, so a test can state a mirrored or shifted placement as
// a coordinate formula. It compares three bytes and so suits 24-bit bitmaps, not the 1-bit one
// below.
bool SamePixel(const BmpImage *a, int ax, int ay, const BmpImage *b, int bx, int by) {
    return !std::memcmp(BmpPixelAddress(a, ax, ay), BmpPixelAddress(b, bx, by), 3);
}

// Collects the tiles in the order the driver reports them. The callback is a plain function, so
// the object travels as an integer and must outlive the trace.
struct Tiles {
    std::vector<std::vector<int32_t>> rects;
    static void Record(int32_t l, int32_t b, int32_t w, int32_t h, uintptr_t user) {
        reinterpret_cast<Tiles *>(user)->rects.push_back({l, b, w, h});
    }
};

UdxImage *Handle(BmpImage *bitmap) { return UdxCreateImageFromBitmap(bitmap); }

// The rectangle has the size of the source, so nothing is scaled and the tiles must join without a
// gap, an overlap or a shifted pixel.
TEST(UdxPlace, LargeDestinationInTilesBottomRowFirst) {
    Env env;
    UdxRasterTarget t = NewTarget(1000, 700);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    BmpImage *source = RandomRgb(1000, 700, 7);
    UdxImage *handle = Handle(source);
    Tiles tiles;
    UdxSetPlacementTrace(Tiles::Record, reinterpret_cast<uintptr_t>(&tiles));
    const WorldRect a = {0, 700, 1000, 0};
    EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &a, nullptr, &a, 0, 0), 0);
    // The trace is switched off before tiles goes out of scope, or a later placement would write
    // through a dangling pointer.
    UdxSetPlacementTrace(nullptr, 0);
    // Tiles are at most 300 on a side: 1000 is 3 x 300 + 100 and 700 is 2 x 300 + 100, which makes
    // 4 columns by 3 rows. The order counts too, left to right and then upwards.
    const std::vector<std::vector<int32_t>> expected = {
        {0, 0, 300, 300},   {300, 0, 300, 300},   {600, 0, 300, 300},   {900, 0, 100, 300},
        {0, 300, 300, 300}, {300, 300, 300, 300}, {600, 300, 300, 300}, {900, 300, 100, 300},
        {0, 600, 300, 100}, {300, 600, 300, 100}, {600, 600, 300, 100}, {900, 600, 100, 100}};
    EXPECT_EQ(tiles.rects, expected);
    UdxDestroy(dc);
    // Differences are counted and checked once, so a wrong placement gives one failure with a
    // number instead of up to 700,000 messages.
    int differing = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x) differing += !SamePixel(t.image, x, y, source, x, y);
    EXPECT_EQ(differing, 0);
    UdxReleaseImage(handle);
    BmpDestroy(source);
    BmpDestroy(t.image);
}

TEST(UdxPlace, HalfTurnIsPointMirroredAndFlippedRectangleUpright) {
    Env env;
    BmpImage *source = RandomRgb(64, 48, 11);
    UdxImage *handle = Handle(source);
    // 64 by 48 units, the size of the source, so each source pixel covers exactly one target
    // pixel.
    const WorldRect a = {100, 148, 164, 100};
    // Half a turn about B's lower-left corner: axis-aligned, the whole image.
    {
        UdxRasterTarget t = NewTarget(300, 300);
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        AffineMatrix m;
        MtxIdentity(&m);
        // Angles are in millionths of a degree.
        MtxRotate(&m, 180000000);
        EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &a, &m, &a, 0, 0), 0);
        UdxDestroy(dc);
        int differing = 0;
        // Turned about (100, 100), x 100..164 becomes 36..100 and y 100..148 becomes 52..100.
        // Target pixel (99, 99) therefore shows source (0, 0), and (36, 52) shows (63, 47).
        for (int y = 52; y < 100; ++y)
            for (int x = 36; x < 100; ++x) differing += !SamePixel(t.image, x, y, source, 99 - x, 99 - y);
        EXPECT_EQ(differing, 0);
        BmpDestroy(t.image);
    }
    // Top below bottom: mirrored about the horizontal centre line, then placed.
    {
        UdxRasterTarget t = NewTarget(300, 300);
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        const WorldRect flipped = {100, 100, 164, 148};
        EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &flipped, nullptr, &flipped, 0, 0), 0);
        UdxDestroy(dc);
        int differing = 0;
        // The rows run backwards while the columns stay: target row 100 shows source row 47, and
        // row 147 shows row 0.
        for (int y = 100; y < 148; ++y)
            for (int x = 100; x < 164; ++x) differing += !SamePixel(t.image, x, y, source, x - 100, 147 - y);
        EXPECT_EQ(differing, 0);
        BmpDestroy(t.image);
    }
    // A visible rectangle outside the target draws nothing.
    {
        // The rectangle starts at 100 and the target ends at 49. The call must still return 0, as
        // drawing nothing is no error.
        UdxRasterTarget t = NewTarget(50, 50);
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &a, nullptr, &a, 0, 0), 0);
        UdxDestroy(dc);
        int white = 0;
        // One byte per pixel is enough, since RandomRgb stays below 250 and a painted pixel could
        // not read 255.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) white += BmpPixelAddress(t.image, x, y)[0] == 255;
        EXPECT_EQ(white, 2500);
        BmpDestroy(t.image);
    }
    UdxReleaseImage(handle);
    BmpDestroy(source);
}

// The image's own colour chain colours what the raster driver places, upright and turned,
// as the GDI drivers do: an inverting transform turns every placed pixel round.
TEST(UdxPlace, TheImagesColourChainColoursItsPixels) {
    Env env;
    BmpImage *source = RandomRgb(64, 48, 12);
    UdxImage *handle = Handle(source);
    ClrChain *chain = ClrChainCreate();
    ClrChainAdd(chain, ClrXformCreate(nullptr, 100, CLR_XFORM_INVERT));
    UdxSetImageColorChain(handle, chain);
    const WorldRect a = {100, 148, 164, 100};
    // The upright pass also hands over a matrix, one turned by 0, so both passes go through the
    // same call.
    for (int turned : {0, 1}) {
        SCOPED_TRACE(turned);
        UdxRasterTarget t = NewTarget(300, 300);
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        AffineMatrix m;
        MtxIdentity(&m);
        MtxRotate(&m, turned ? 180000000 : 0);
        EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &a, &m, &a, 0, 0), 0);
        UdxDestroy(dc);
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Walks the source and looks up where each pixel landed, using the half-turn
                // formula of the test above in reverse.
                const uint8_t *got = turned ? BmpPixelAddress(t.image, 99 - x, 99 - y)
                                            : BmpPixelAddress(t.image, 100 + x, 100 + y);
                const uint8_t *want = BmpPixelAddress(source, x, y);
                // An unpainted background byte of 255 would pass only where the source byte is 0,
                // so a missing placement shows up.
                for (int c = 0; c < 3; ++c) differing += got[c] != 255 - want[c];
            }
        EXPECT_EQ(differing, 0);
        BmpDestroy(t.image);
    }
    // The chain is taken off the handle before it is destroyed, so the handle is not left holding
    // a dead chain.
    UdxSetImageColorChain(handle, nullptr);
    ClrChainDestroy(chain);
    UdxReleaseImage(handle);
    BmpDestroy(source);
}

// Checks no pixels itself beyond the return codes; its result is rotated.txt in the working
// directory, whose layout the script depends on.
TEST(UdxPlace, RotatedForNumpy) {
    Env env;
    BmpImage *source = RandomRgb(64, 48, 5);
    UdxImage *handle = Handle(source);
    UdxRasterTarget t = NewTarget(300, 300);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    const WorldRect a = {100, 148, 164, 100};
    AffineMatrix m;
    MtxIdentity(&m);
    MtxRotate(&m, 30000000);
    EXPECT_EQ(dc->DrawImage(nullptr, handle, 5, &a, &m, &a, 0, 0), 0);
    UdxDestroy(dc);
    std::ofstream out("rotated.txt");
    // 17 significant digits carry a double through text without loss.
    out.precision(17);
    out << "matrix " << m.a << ' ' << m.b << ' ' << m.tx << ' ' << m.c << ' ' << m.d << ' ' << m.ty << '\n';
    out << "rect " << a.left << ' ' << a.top << ' ' << a.right << ' ' << a.bottom << '\n';
    auto dump = [&](const char *name, const BmpImage *image) {
        out << name << ' ' << image->width << ' ' << image->height;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const uint8_t *p = BmpPixelAddress(image, x, y);
                // One number per pixel with the first byte lowest: bytes 1, 2, 3 give 1 + 512 +
                // 196608 = 197121.
                out << ' ' << (p[0] | p[1] << 8 | p[2] << 16);
            }
        out << '\n';
    };
    dump("source", source);
    dump("target", t.image);
    UdxReleaseImage(handle);
    BmpDestroy(source);
    BmpDestroy(t.image);
}

TEST(UdxPlace, TwoColourImages) {
    Env env;
    // A 1-bit image: left half black, right half white.
    BmpImage *mono = BmpCreate(BMP_MONO, 16, 8, 0, 0);
    BmpFillBytes(mono, 0);
    // Eight pixels share a byte, so the byte that holds pixel 8 covers pixels 8 to 15, the right
    // half.
    for (int y = 0; y < 8; ++y) *BmpPixelAddress(mono, 8, y) = 0xFF;
    UdxImage *handle = Handle(mono);
    const WorldRect a = {10, 18, 26, 10};
    OutlineRecord outline = {};
    // Channels are stored blue, green, red, so this is red.
    outline.color = {CLR_RGB, 5, 0, {0, 0, 255, 0}};
    UdxStyle style = {};
    style.outline = &outline;
    // With kind 2 or 0 the black half takes the outline colour and the white half leaves the
    // background; outline flag 1 suppresses the black half as well. Kind 5 paints both halves in
    // their own black and white.
    struct Case {
        int kind;
        uint16_t flags;
        uint32_t left, right; // expected colours (0xRRGGBB) at x 12 and x 22
    } cases[] = {{2, 1, 0x00FF00, 0x00FF00}, {2, 0, 0xFF0000, 0x00FF00}, {0, 0, 0xFF0000, 0x00FF00},
                 {5, 0, 0x000000, 0xFFFFFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.flags);
        UdxRasterTarget t = NewTarget(40, 30);
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        const ClrColor green = {CLR_RGB, 5, 0, {0, 255, 0, 0}};
        // A green background tells a pixel painted white from one left alone.
        dc->FillBackground(0, &green);
        // The style points at this record, so the change reaches the next draw without rebuilding
        // the style.
        outline.flags = c.flags;
        EXPECT_EQ(dc->DrawImage(&style, handle, c.kind, &a, nullptr, &a, 0, 0), 0);
        UdxDestroy(dc);
        auto colour = [&](int x, int y) {
            const uint8_t *p = BmpPixelAddress(t.image, x, y);
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        // The image starts at x 10, so x 12 is source column 2 (black) and x 22 is column 12
        // (white). The point (35, 25) lies outside the image and must stay green.
        EXPECT_EQ(colour(12, 14), c.left);
        EXPECT_EQ(colour(22, 14), c.right);
        EXPECT_EQ(colour(35, 25), 0x00FF00u);
        BmpDestroy(t.image);
    }
    UdxReleaseImage(handle);
    BmpDestroy(mono);
}

}  // namespace udxplace_test
