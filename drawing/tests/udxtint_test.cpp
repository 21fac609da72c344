// The tint filter and the fill conversions against the colour library's own chains.
#include "drawing/filters/udxtint.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "drawing/helpers/drawhelpers.h"
#include "base/base.h"
#include "drawing/udxdriver.h"
#include "testsupport/udxfake.h"
#include "drawing/filters/udxfillconv.h"
#include "drawing/tests/udxrasterenv.h"

namespace udxtint_test {

// Sends solid, vector and fountain fills and an image's colour chain through the tint code and
// compares the results with the same transforms applied directly by the colour library. Colours
// stands at the end of a filter chain and records what reaches it, Through computes the expected
// colour and Same compares the two. Colours are built from red, green and blue but stored blue
// first. Each test declares its RasterEnv before anything else, so the memory manager and drivers
// start before the first allocation and stop only after the filters on the stack are gone.
ClrColor Rgb(int r, int g, int b) { return {CLR_RGB, 5, 0, {uint8_t(b), uint8_t(g), uint8_t(r), 0}}; }

// A call without a fill adds -1 to fillTypes and nothing to fills, so the two lists need not share
// indices. The uniform colour is recorded whatever the fill type, and means something only for
// uniform fills.
struct Colours : UdxOutputDriver {
    Colours() : UdxOutputDriver(nullptr) {}
    std::vector<int> fillTypes;
    std::vector<ClrColor> fills, outlines;
    std::vector<int> imageChains;
    int PolyCurve(const UdxStyle *style, int, const POINT *, const uint8_t *, const WorldRect *, WorldRect *) override {
        fillTypes.push_back(style && style->fill ? style->fill->type : -1);
        if (style && style->fill) fills.push_back(style->fill->uniform.color);
        if (style && style->outline) outlines.push_back(style->outline->color);
        return 0;
    }
    int DrawImage(const UdxStyle *style, UdxImage *image, int, const WorldRect *, const AffineMatrix *,
                  const WorldRect *, int32_t, int32_t) override {
        fillTypes.push_back(style && style->fill ? style->fill->type : -1);
        if (style && style->fill) fills.push_back(style->fill->uniform.color);
        // The chain is counted during the call because the tints are on the image only for that
        // long; afterwards the test finds the image's own chain again.
        const ClrChain *chain = UdxGetImageColorChain(image);
        imageChains.push_back(chain ? ClrChainCount(chain) : 0);
        return 0;
    }
};

// Compares the model and the first three components; the fourth component and the other fields do
// not count.
bool Same(const ClrColor &a, const ClrColor &b) {
    return a.model == b.model && a.comp[0] == b.comp[0] && a.comp[1] == b.comp[1] && a.comp[2] == b.comp[2];
}

// Applies the transforms in list order. The chain is given copies, so the caller can use the same
// transforms again and still destroys them itself.
ClrColor Through(std::initializer_list<const ClrXform *> xforms, const ClrColor &c) {
    ClrChain *chain = ClrChainCreate();
    for (const ClrXform *x : xforms) ClrChainAdd(chain, ClrXformCopy(x));
    ClrColor out = {};
    ClrChainApplyColor(chain, &c, &out);
    ClrChainDestroy(chain);
    return out;
}

TEST(UdxTint, NestedTintsApplyTheInnerFirst) {
    udxtest::RasterEnv env;
    const ClrColor green = Rgb(0, 200, 0), grey = Rgb(128, 128, 128);
    ClrXform *outer = ClrXformCreate(&green, 500, CLR_XFORM_TINT);
    ClrXform *inner = ClrXformCreate(nullptr, 1000, CLR_XFORM_INVERT);
    Colours *device = new Colours;
    UdxTintFilter *outerFilter = new UdxTintFilter(nullptr, device, outer);
    // A call enters here, passes through outerFilter and ends at device, so the invert has to be
    // applied before the green tint.
    UdxTintFilter innerFilter(nullptr, outerFilter, inner);
    FillRecord fill = {};
    fill.type = FILL_UNIFORM;
    const ClrColor start = Rgb(200, 40, 10);
    fill.uniform.color = start;
    OutlineRecord outline = {};
    outline.color = grey;
    UdxStyle style = {&fill, &outline, nullptr, nullptr, nullptr};
    const POINT p[2] = {{0, 0}, {1, 1}};
    const uint8_t n[2] = {0, 0x40};
    EXPECT_EQ(innerFilter.PolyCurve(&style, 2, p, n, nullptr, nullptr), 0);
    const ClrColor innerFirst = Through({inner, outer}, start), outerFirst = Through({outer, inner}, start);
    // If both orders gave the same colour, the comparison below could not tell a wrong order from
    // the right one.
    ASSERT_FALSE(Same(innerFirst, outerFirst));
    ASSERT_EQ(device->fills.size(), 1u);
    EXPECT_TRUE(Same(device->fills[0], innerFirst));
    EXPECT_TRUE(Same(device->outlines[0], Through({inner, outer}, grey)));
    EXPECT_TRUE(Same(fill.uniform.color, start));  // the caller's record is untouched
    // A vector fill reaches the device unconverted; an image gets both chains for the call.
    fill.type = FILL_VECTOR;
    EXPECT_EQ(innerFilter.PolyCurve(&style, 2, p, n, nullptr, nullptr), 0);
    EXPECT_EQ(device->fillTypes.back(), FILL_VECTOR);
    BmpImage *bitmap = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    UdxImage *image = UdxCreateImageFromBitmap(bitmap);
    ClrChain *own = ClrChainCreate();
    // One transform of the image's own plus one from each filter gives the 1 + 2 = 3 counted at
    // the device.
    ClrChainAdd(own, ClrXformCopy(outer));
    UdxSetImageColorChain(image, own);
    fill.type = FILL_UNIFORM;
    EXPECT_EQ(innerFilter.DrawImage(&style, image, 0, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(device->imageChains, (std::vector<int>{3}));  // its own, then the two tints
    EXPECT_EQ(UdxGetImageColorChain(image), own);
    // The chain is detached before it is destroyed, so the image never points at a freed chain.
    UdxSetImageColorChain(image, nullptr);
    ClrChainDestroy(own);
    UdxReleaseImage(image);
    BmpDestroy(bitmap);
    ClrXformDestroy(outer);
    ClrXformDestroy(inner);
}

TEST(UdxTint, LensEndAndCopyIntoAContext) {
    udxtest::RasterEnv env;
    ClrXform *x = ClrXformCreate(nullptr, 1000, CLR_XFORM_INVERT);
    // The key ties the transform to a lens: ending 7 below leaves the chain in place, while ending
    // 42 removes it.
    x->key = 42;
    Colours *device = new Colours;
    UdxTintFilter filter(nullptr, device, x);
    udxtest::DriverType type(UDX_DEV_CALLBACK);
    UdxFront *other = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(filter.CopyIntoContext(other), 0);
    // The copied tint must sit between the front and the driver. The unchecked cast of Next()
    // below relies on this order, so a mismatch has to stop the test here.
    ASSERT_EQ(udxtest::Kinds(other), (std::vector<std::string>{"front", "tint", "driver"}));
    EXPECT_EQ(ClrChainCount(static_cast<UdxTintFilter *>(other->Next())->Chain()), 1);
    UdxDestroy(other);
    filter.EndLensEffect(7);
    EXPECT_NE(filter.Chain(), nullptr);
    filter.EndLensEffect(42);
    // With its only transform gone the filter holds a null chain, not an empty one, and must then
    // pass colours on unchanged.
    EXPECT_EQ(filter.Chain(), nullptr);
    FillRecord fill = {};
    fill.type = FILL_UNIFORM;
    fill.uniform.color = Rgb(1, 2, 3);
    UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    filter.PolyCurve(&style, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Same(device->fills.back(), fill.uniform.color));
    ClrXformDestroy(x);
}

// Fountains: kept stop for stop under a per-channel chain with a direct blend;
// otherwise the colour library's own 20-step ramp, each step through the chain,
// 5 per cent apart with the last at 100.
TEST(UdxTint, FountainConversion) {
    udxtest::RasterEnv env;
    FillRecord fountain = {};
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.kind = FOUNTAIN_LINEAR;
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0] = {Rgb(255, 0, 0), 0, 0};
    fountain.fountain.stops[1] = {Rgb(0, 0, 255), 100, 0};
    const ClrColor yellow = Rgb(255, 255, 0);
    ClrXform *invert = ClrXformCreate(nullptr, 1000, CLR_XFORM_INVERT);
    ClrXform *colorize = ClrXformCreate(&yellow, 1000, CLR_XFORM_COLORIZE);
    struct Row {
        uint16_t blend;
        ClrXform *x;
        bool expanded;
    } rows[] = {{0, invert, false}, {3, invert, false}, {1, invert, true}, {2, invert, true}, {0, colorize, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.blend);
        fountain.fountain.blend = row.blend;
        ClrChain *chain = ClrChainCreate();
        ClrChainAdd(chain, ClrXformCopy(row.x));
        // Left uninitialised, so every field checked below has to be written by the conversion.
        FillRecord out;
        ASSERT_EQ(UdxConvertFillColors(&fountain, &out, chain), 1);
        if (!row.expanded) {
            ASSERT_EQ(out.fountain.stopCount, 2);
            EXPECT_EQ(out.fountain.blend, row.blend);
            EXPECT_TRUE(Same(out.fountain.stops[1].color, Through({row.x}, fountain.fountain.stops[1].color)));
        } else {
            ASSERT_EQ(out.fountain.stopCount, 20);
            EXPECT_EQ(out.fountain.blend, 3);
            // The step count is set on a copy, as later rows convert the same fountain again.
            FillRecord ramp = fountain;
            ramp.fountain.steps = 20;
            MemHandle colours = 0;
            ASSERT_TRUE(ClrBuildFountainColors(0, &ramp, 20, &colours));
            const ClrColor *list = static_cast<const ClrColor *>(MemLock(colours, 0));
            for (int i = 0; i < 20; ++i) {
                // Step 18 lies at 90, but step 19 at 100 instead of 95, so the ramp reaches the
                // end.
                EXPECT_EQ(out.fountain.stops[i].position, i == 19 ? 100 : 5 * i) << i;
                EXPECT_TRUE(Same(out.fountain.stops[i].color, Through({row.x}, list[i]))) << i;
            }
            MemUnlock(colours);
            MemFree(colours);
        }
        ClrChainDestroy(chain);
    }
    // Types without colours of their own are copied or emptied.
    FillRecord tiled = {}, out = {};
    tiled.type = FILL_VECTOR;
    tiled.tiled.tileWidth = 1234;
    ASSERT_EQ(UdxConvertFillColors(&tiled, &out, nullptr), 1);
    EXPECT_EQ(out.tiled.tileWidth, 1234);
    // out is reused without clearing, so the conversion has to overwrite the type left by the
    // vector fill.
    tiled.type = 5;
    UdxConvertFillColors(&tiled, &out, nullptr);
    EXPECT_EQ(out.type, 0);
    ClrXformDestroy(invert);
    ClrXformDestroy(colorize);
}

}  // namespace udxtint_test
