// The fish-eye and wireframe lens devices. Random line paths through the fish-eye
// device are written to paths.txt with what the device passed on; fixtures/fisheye_ref.py
// bends them with its own port and compares.
#include "drawing/filters/udxfisheye.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <vector>

#include "drawing/udxdriver.h"

inline bool operator==(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

namespace udxfisheye_test {

struct Seen : UdxOutputDriver {
    Seen() : UdxOutputDriver(nullptr) {}
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    std::vector<UdxStyle> styles;
    WorldRect bounds = {};
    int PolyCurve(const UdxStyle *style, int count, const POINT *p, const uint8_t *n, const WorldRect *b,
                  WorldRect *) override {
        points.assign(p, p + count);
        nodes.assign(n, n + count);
        styles.push_back(style ? *style : UdxStyle{});
        if (b) bounds = *b;
        return 0;
    }
};

void Write(std::ofstream &out, const UdxFishEye &lens, const std::vector<POINT> &p, const std::vector<uint8_t> &n,
           const Seen &seen) {
    out << lens.centreX << ' ' << lens.centreY << ' ' << lens.radius << ' ' << lens.strength << " | " << p.size();
    for (size_t i = 0; i < p.size(); ++i) out << ' ' << p[i].x << ' ' << p[i].y << ' ' << int(n[i]);
    out << " | " << seen.points.size();
    for (size_t i = 0; i < seen.points.size(); ++i)
        out << ' ' << seen.points[i].x << ' ' << seen.points[i].y << ' ' << int(seen.nodes[i]);
    out << '\n';
}

TEST(UdxFishEye, RandomPathsForThePythonPort) {
    std::ofstream out("paths.txt");
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> coord(-3000, 3000), length(2, 12);
    for (int strength : {0, 100, -100, 250, -250, 37}) {
        for (int k = 0; k < 20; ++k) {
            const UdxFishEye lens = {coord(random) / 3, coord(random) / 3, 500 + (coord(random) + 3000) / 3, strength};
            std::vector<POINT> p;
            std::vector<uint8_t> n;
            const int count = length(random);
            for (int i = 0; i < count; ++i) {
                p.push_back({coord(random), coord(random)});
                n.push_back(i == 0 ? 0x00 : 0x40);
            }
            n.back() |= 0x08;
            Seen *seen = new Seen;
            UdxFishEyeDevice device(nullptr, seen, &lens, 1);
            ASSERT_EQ(device.PolyCurve(nullptr, count, p.data(), n.data(), nullptr, nullptr), 0);
            Write(out, lens, p, n, *seen);
        }
    }
}

TEST(UdxFishEye, FixedPointsAndJoinedCrossings) {
    const UdxFishEye lens = {1000, 1000, 500, 100};
    // The centre, a point on the circle and one outside stay; one inside moves outwards.
    POINT p[4] = {{1000, 1000}, {1500, 1000}, {2000, 2000}, {1100, 1000}};
    UdxFishEyeBendPoints(&lens, p, 4);
    EXPECT_EQ(p[0], (POINT{1000, 1000}));
    EXPECT_EQ(p[1], (POINT{1500, 1000}));
    EXPECT_EQ(p[2], (POINT{2000, 2000}));
    EXPECT_GT(p[3].x, 1100);
    EXPECT_EQ(p[3].y, 1000);
    // A horizontal line through the lens gets its two crossings, which stay on the circle.
    Seen *seen = new Seen;
    UdxFishEyeDevice device(nullptr, seen, &lens, 1);
    const POINT line[2] = {{0, 1100}, {2000, 1100}};
    const uint8_t nodes[2] = {0x00, 0x40};
    device.PolyCurve(nullptr, 2, line, nodes, nullptr, nullptr);
    const int h = int(std::sqrt(500.0 * 500 - 100 * 100));
    ASSERT_EQ(seen->points.size(), 10u);  // start, then three curves
    EXPECT_EQ(seen->points[3], (POINT{1000 - h, 1100}));
    EXPECT_EQ(seen->points[6], (POINT{1000 + h, 1100}));
    EXPECT_EQ(seen->points[9], (POINT{2000, 1100}));
    // Strength 0 moves nothing.
    const UdxFishEye flat = {1000, 1000, 500, 0};
    POINT q[2] = {{1100, 1050}, {900, 1200}};
    UdxFishEyeBendPoints(&flat, q, 2);
    EXPECT_EQ(q[0], (POINT{1100, 1050}));
    EXPECT_EQ(q[1], (POINT{900, 1200}));
}

// Subdivision multiplies the points of curves near the lens: a path far past the old
// 4000-point buffers is bent whole.
TEST(UdxFishEye, LongCurvedPathsAreBentWhole) {
    const UdxFishEye lens = {0, 0, 100000, 150};
    std::vector<POINT> p = {{-50000, 0}};
    std::vector<uint8_t> n = {0x00};
    for (int i = 0; i < 3000; ++i) {
        const int x = -50000 + 30 * (i + 1);
        p.insert(p.end(), {{x - 20, 300}, {x - 10, -300}, {x, 0}});
        n.insert(n.end(), {0xC0, 0xC0, 0x80});
    }
    Seen *seen = new Seen;
    UdxFishEyeDevice device(nullptr, seen, &lens, 9);
    EXPECT_EQ(device.PolyCurve(nullptr, int(p.size()), p.data(), n.data(), nullptr, nullptr), 0);
    EXPECT_GE(seen->points.size(), 1u + 3000 * 24);
    EXPECT_EQ(seen->nodes.back() >> 6, 2);
    // After its lens ends the device passes paths on as they are.
    device.EndLensEffect(9);
    EXPECT_EQ(device.IsActive(), 0);
    device.PolyCurve(nullptr, 4, p.data(), n.data(), nullptr, nullptr);
    EXPECT_EQ(seen->points, std::vector<POINT>(p.begin(), p.begin() + 4));
}

TEST(UdxWireframe, ModesAndImages) {
    const ClrColor red = {CLR_RGB, 5, 0, {0, 0, 255, 0}}, blue = {CLR_RGB, 5, 0, {255, 0, 0, 0}};
    const UdxWireframe record = {1, red, 2, blue};  // no outline, fill replaced
    Seen *seen = new Seen;
    UdxWireframeDevice device(nullptr, seen, &record, 3);
    FillRecord fill = {};
    fill.type = FILL_FOUNTAIN;
    OutlineRecord outline = {};
    outline.flags = 2;
    UdxStyle style = {&fill, &outline, nullptr, nullptr, nullptr};
    const POINT p[2] = {{0, 0}, {10, 10}};
    const uint8_t n[2] = {0x00, 0x40};
    device.PolyCurve(&style, 2, p, n, nullptr, nullptr);
    ASSERT_NE(seen->styles.back().fill, nullptr);
    EXPECT_EQ(seen->styles.back().fill->type, FILL_UNIFORM);
    EXPECT_EQ(seen->styles.back().fill->uniform.color.comp[0], 255);
    EXPECT_EQ(seen->styles.back().outline, nullptr);
    // A fill of type 0 is kept as it is.
    fill.type = 0;
    device.PolyCurve(&style, 2, p, n, nullptr, nullptr);
    EXPECT_EQ(seen->styles.back().fill, &fill);
    // An image arrives as its visible rectangle, placed.
    const WorldRect visible = {0, 100, 200, 0};
    const AffineMatrix shift = {1, 0, 50, 0, 1, 70};
    EXPECT_EQ(device.DrawImage(&style, nullptr, 0, nullptr, &shift, &visible, 0, 0), 0);
    ASSERT_EQ(seen->points.size(), 5u);
    EXPECT_EQ(seen->bounds.left, 50);
    EXPECT_EQ(seen->bounds.right, 250);
    EXPECT_EQ(seen->bounds.top, 170);
    EXPECT_EQ(seen->bounds.bottom, 70);
    EXPECT_TRUE(seen->nodes.back() & 0x08);
}

}  // namespace udxfisheye_test
