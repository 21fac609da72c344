// Colour services of the filter host over the colour model's engine, which converts
// nothing: rows are copied, results mapped, bad areas refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filters/fltcms.h"

namespace {

// Three engine codes have results of their own and 0 stays 0. Every other code tried here gives 4,
// the positive 1 as well as -1 and -9, so a caller cannot tell those apart.
TEST(FilterCms, MapResult) {
    const struct { int in, out; } cases[] = {{0, 0}, {-3, 1}, {-10, 2}, {-8, 3}, {1, 4}, {-1, 4}, {-9, 4}};
    for (const auto &c : cases) EXPECT_EQ(MapCmsResult(c.in), c.out) << c.in;
}

TEST(FilterCms, RowsAreCopiedWithTheirOwnDistance) {
    // 10 pixels and a distance of 0: rows of 32 bytes.
    std::vector<uint8_t> source(3 * 32), target(3 * 32, 0xEE);
    // Steps of 7 modulo 256 do not repeat within 96 bytes, so a row copied from the wrong place
    // shows up.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    // The buffers hold three rows but only two are asked for; the third row of the target keeps
    // its 0xEE as a sign against overrun.
    ASSERT_EQ(CmsConvertRow(target.data(), source.data(), 10, 2, 0), 0);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 64, target.begin()));
    EXPECT_EQ(target[64], 0xEE) << "two rows of 32 bytes, no more";
    // An explicit distance.
    std::vector<uint8_t> wide(2 * 40, 0);
    std::vector<uint8_t> src(2 * 40);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(CmsConvertRow(wide.data(), src.data(), 10, 2, 40), 0);
    EXPECT_EQ(wide, src);
}

TEST(FilterCms, ImageAreaChecksAndRuns) {
    const CmsImageSize size = {100, 50};
    // The first rectangle has no width and the second no height; either is enough for -1.
    const RECT empty = {10, 10, 10, 40}, flat = {10, 10, 40, 10}, area = {0, 0, 1000, 500};
    const RECT sub = {100, 100, 500, 300};
    const POINT points[] = {{0, 0}, {999, 499}, {-5, 900}};
    EXPECT_EQ(CmsConvertImageArea(&size, 1, 0, 0, &empty, &sub, points, 3, 1, 0, 0, 0), -1);
    EXPECT_EQ(CmsConvertImageArea(&size, 1, 0, 0, &flat, &sub, points, 3, 1, 0, 0, 0), -1);
    // The area is good here. It is the 0 after the point count that causes the refusal.
    EXPECT_EQ(CmsConvertImageArea(&size, 1, 0, 0, &area, &sub, points, 3, 0, 0, 0, 0), -1);
    // The last point lies outside the area and does not make the call fail.
    EXPECT_EQ(CmsConvertImageArea(&size, 1, 1, 1, &area, &sub, points, 3, 1, 0, 0, 0), 0);
    // -1 stands until the first step is reported; after that the value is the last one passed in.
    EXPECT_EQ(CmsProgressValue(), -1.0);
    EXPECT_EQ(CmsProgressStep(40) & 0xFF, 0);
    EXPECT_EQ(CmsProgressValue(), 40.0);
    EXPECT_EQ(CmsBegin(3), 0);
    EXPECT_EQ(CmsEnd(), 0);
}

}  // namespace
