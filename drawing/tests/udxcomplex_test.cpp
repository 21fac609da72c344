// The complex-object filter's paths against a recording driver.
#include "drawing/filters/udxcomplex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxfront.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "testsupport/udxrecord.h"

namespace udxcomplex_test {

// Checks how the complex-object filter breaks one drawing call into simpler driver calls. A test
// sets the driver's capability answers, sends a rectangle path or an image through the filter,
// then compares the operations that reached the driver, in order, and the returned code. Driver
// notes group and clip calls and can refuse a clip through clipResult. Scene ties driver, front
// and filter together for the path tests, while the image test builds its own set. Capability
// answers have to be in place before the draw they are meant to steer.
struct Driver : udxrec::Recorder {
    int clipResult = 0;
    int BeginGroup() override {
        Add("BeginGroup");
        return 0;
    }
    int EndGroup() override {
        Add("EndGroup");
        return 0;
    }
    int AddClippingRegion(const GduShape *shape, int, int) override {
        Add("AddClippingRegion", shape->points, shape->count, shape->nodes);
        return clipResult;
    }
    int RemoveLastClippingRegion() override {
        Add("RemoveLastClippingRegion");
        return 0;
    }
};

// The filter is created after MemInit and deleted before MemTerm, so its whole life lies between
// the two. Deleting it also deletes the driver, so the driver pointer is dead from then on.
struct Scene {
    colourtest::ColourConfig config;
    Driver *driver = new Driver;
    UdxFront front{nullptr};
    UdxComplexObjectFilter *filter = nullptr;
    POINT points[5];
    uint8_t nodes[5];
    // Left, top, right, bottom with y growing upwards: the same rectangle that GduMakeRectPath
    // turns into the five-point path.
    WorldRect bounds = {0, 100000, 200000, 0};
    Scene() {
        MemInit();
        filter = new UdxComplexObjectFilter(&front, driver, 1, 30000000);
        GduMakeRectPath(0, 100000, 200000, 0, points, nodes);
    }
    ~Scene() {
        delete filter;  // and the driver behind it
        MemTerm();
    }
    int Draw(const FillRecord *fill, const OutlineRecord *outline = nullptr) {
        UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
        return filter->PolyCurve(&style, 5, points, nodes, &bounds, nullptr);
    }
    // Folds a run of FillPolygon into one entry, so the expected lists don't depend on the number
    // of bands. Other repeats stay: FillPolygon, FillPolygon, EndGroup, EndGroup comes out as
    // FillPolygon, EndGroup, EndGroup.
    std::vector<std::string> Ops() const {
        std::vector<std::string> out;
        for (const std::string &op : driver->Ops())
            if (out.empty() || op != out.back() || op != "FillPolygon") out.push_back(op);
        return out;
    }
};

// Runs from black at position 0 to white at 100; the first stop's position is the zero left by the
// empty initialiser.
FillRecord Fountain(int kind) {
    FillRecord f = {};
    f.type = 2;
    f.fountain.kind = static_cast<uint16_t>(kind);
    f.fountain.steps = 4;
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    f.fountain.stops[1].color = {CLR_RGB, 5, 0, {255, 255, 255, 0}};
    f.fountain.stops[1].position = 100;
    return f;
}

// With both capabilities answered, the fountain goes on as the single PolyCurve it came in as,
// without a group or clip round it.
TEST(UdxComplex, ForwardsWhatTheDriverDraws) {
    Scene s;
    s.driver->answers = {{UDX_CAP_COMPLEX_FILLS, 1}, {UDX_CAP_OUTLINE, 1}};
    FillRecord f = Fountain(1);
    EXPECT_EQ(s.Draw(&f), 0);
    EXPECT_EQ(s.driver->Ops(), (std::vector<std::string>{"PolyCurve"}));
}

TEST(UdxComplex, FountainsAsClippedBands) {
    for (int kind : {1, 2, 3, 4, 9}) {
        Scene s;
        FillRecord f = Fountain(kind);
        EXPECT_EQ(s.Draw(&f), kind == 9 ? 100 : 0) << kind;
        std::vector<std::string> want = {"BeginGroup", "AddClippingRegion", "FillPolygon", "RemoveLastClippingRegion",
                                         "EndGroup"};
        // Kind 9 returns 100 and paints no band, so FillPolygon at index 2 drops out. The clip and
        // the group are still closed, which keeps the driver's nesting balanced after the error.
        if (kind == 9) want.erase(want.begin() + 2);
        EXPECT_EQ(s.Ops(), want) << kind;
        EXPECT_EQ(s.driver->Of("AddClippingRegion")[0].points.size(), 5u);
    }
}

// A refused clip was never added, so RemoveLastClippingRegion must not follow: it would take away
// a region belonging to someone else. The group was opened and has to be closed, and the clip's
// code 100 still reaches the caller.
TEST(UdxComplex, FailedPartClosesTheGroup) {
    Scene s;
    s.driver->clipResult = 100;
    FillRecord f = Fountain(1);
    EXPECT_EQ(s.Draw(&f), 100);
    EXPECT_EQ(s.Ops(), (std::vector<std::string>{"BeginGroup", "AddClippingRegion", "EndGroup"}));
}

TEST(UdxComplex, FillsByType) {
    const ClrColor grey = {CLR_RGB, 5, 0, {128, 128, 128, 0}};
    // Each row gives a fill type, the capabilities answered, the expected code and the operations.
    // Type 1 needs a clip round FillPath unless the driver answers UDX_CAP_FILL_PATH; type 4
    // returns 0 with an empty group.
    struct Case {
        uint16_t type;
        std::vector<std::pair<int, int>> answers;
        int result;
        std::vector<std::string> ops;
    } cases[] = {
        {1, {{UDX_CAP_FILL_PATH, 1}}, 0, {"BeginGroup", "FillPath", "EndGroup"}},
        {1, {}, 0, {"BeginGroup", "AddClippingRegion", "FillPath", "RemoveLastClippingRegion", "EndGroup"}},
        {6, {}, 0, {"BeginGroup", "FillPath", "EndGroup"}},
        {7, {}, 0, {"BeginGroup", "FillPath", "EndGroup"}},
        {10, {}, 0, {"BeginGroup", "FillPath", "EndGroup"}},
        {10, {{UDX_CAP_POSTSCRIPT_FILLS, 1}}, 201, {"BeginGroup", "EndGroup"}},  // no tile context
        {4, {}, 0, {"BeginGroup", "EndGroup"}},
    };
    for (const Case &c : cases) {
        Scene s;
        for (auto a : c.answers) s.driver->answers[a.first] = a.second;
        FillRecord f = {};
        f.type = c.type;
        f.uniform.color = {CLR_RGB, 5, 0, {1, 2, 3, 0}};
        EXPECT_EQ(s.Draw(&f), c.result) << c.type;
        EXPECT_EQ(s.Ops(), c.ops) << c.type;
        for (const udxrec::Call &call : s.driver->Of("FillPath")) {
            // Only type 1 is painted in its own colour 1, 2, 3. The other types that reach
            // FillPath here arrive as mid grey, 128 in each component.
            const ClrColor want = c.type == 1 ? f.uniform.color : grey;
            EXPECT_EQ(std::memcmp(&call.color, &want, sizeof want), 0) << c.type;
        }
    }
}

// A masked image on a device without masked images arrives as unmasked strips: whole
// bands of opaque rows, one-row runs elsewhere, nothing for transparent rows.
TEST(UdxComplex, MaskedImagesInStripsAndRgbCopies) {
    // Borrows fields of the recorded call: points holds the frame's two corners and kind tells
    // whether a mask came along. The base DrawImage must run first, because it appends the entry
    // that calls.back() then edits.
    struct ImageDriver : Driver {
        std::vector<uint32_t> types;
        int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *frame,
                      const AffineMatrix *placement, const WorldRect *bounds, int32_t a, int32_t b) override {
            BmpImage *mask = nullptr;
            BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
            types.push_back(bitmap ? bitmap->type : 0);
            Driver::DrawImage(style, image, kind, frame, placement, bounds, a, b);
            calls.back().points.push_back({frame->left, frame->top});
            calls.back().points.push_back({frame->right, frame->bottom});
            calls.back().kind = mask ? 1 : 0;
            return 0;
        }
    };
    colourtest::ColourConfig config;
    MemInit();
    UdxFront front{nullptr};
    ImageDriver *driver = new ImageDriver;
    UdxComplexObjectFilter filter(&front, driver, 1, 45000000);
    UdxImage *image = UdxCreateImage(BMP_CMYK, nullptr, 8, 8, 0, 0);
    ASSERT_NE(image, nullptr);
    // The mask starts fully opaque and two rows are changed. 0x64 is binary 01100100, read from
    // the left as columns 0 to 7, which sets columns 1, 2 and 5.
    BmpImage *mask = BmpCreate(BMP_MONO, 8, 8, 0, 0);
    BmpFillBytes(mask, 0xFF);
    *BmpPixelAddress(mask, 0, 4) = 0x64;  // row 4: columns 1-2 and 5
    *BmpPixelAddress(mask, 0, 5) = 0x00;  // row 5: nothing
    ASSERT_EQ(UdxSetImageMask(image, mask, nullptr), 1);
    BmpDestroy(mask);
    // Both ends count, so 0 to 799 is 800 units, or 100 for each of the 8 pixels.
    const WorldRect frame = {0, 799, 799, 0};
    EXPECT_EQ(filter.DrawImage(nullptr, image, 5, &frame, nullptr, &frame, 0, 0), 0);
    const std::vector<udxrec::Call> pieces = driver->Of("DrawImage");
    ASSERT_EQ(pieces.size(), 4u);
    // Strips in order: rows 0 to 3 whole, columns 1-2 of row 4, column 5 of row 4, rows 6 and 7
    // whole. Edges lie on pixel boundaries, so the full width ends at 800, and row 5 leaves the
    // gap from 500 to 600.
    const LONG want[4][4] = {{0, 400, 800, 0}, {100, 500, 300, 400}, {500, 500, 600, 400}, {0, 800, 800, 600}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pieces[i].kind, 0) << i;  // unmasked
        EXPECT_EQ(pieces[i].points[0].x, want[i][0]) << i;
        EXPECT_EQ(pieces[i].points[0].y, want[i][1]) << i;
        EXPECT_EQ(pieces[i].points[1].x, want[i][2]) << i;
        EXPECT_EQ(pieces[i].points[1].y, want[i][3]) << i;
    }
    // Without the pixel type capability the strips are RGB copies.
    for (uint32_t t : driver->types) EXPECT_EQ(t, static_cast<uint32_t>(BMP_RGB));
    // A device that takes masked images and CMYK gets the call unchanged.
    driver->calls.clear();
    // The types are kept in a list of their own, so clearing calls alone would leave the strips'
    // entries in front of the new one.
    driver->types.clear();
    driver->answers[UDX_CAP_MASKED_IMAGES] = 1;
    driver->answers[UDX_CAP_IMAGE_TYPES] = 1;
    EXPECT_EQ(filter.DrawImage(nullptr, image, 5, &frame, nullptr, &frame, 0, 0), 0);
    ASSERT_EQ(driver->types.size(), 1u);
    EXPECT_EQ(driver->types[0], static_cast<uint32_t>(BMP_CMYK));
    EXPECT_EQ(driver->calls.back().kind, 1);
    // A linked image is forwarded whole even without masked images.
    driver->answers.erase(UDX_CAP_MASKED_IMAGES);
    driver->calls.clear();
    UdxSetImageLink(image, 7, "picture", 7);
    EXPECT_EQ(filter.DrawImage(nullptr, image, 5, &frame, nullptr, &frame, 0, 0), 0);
    EXPECT_EQ(driver->Of("DrawImage").size(), 1u);
    UdxReleaseImage(image);
    MemTerm();
}

}  // namespace udxcomplex_test
