// The colour-model views' layout and mappings: the edge cases stated for them, and grids
// of points and colours written for views_ref.py, a numpy port of the formulas.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/colour/clrviews.h"
#include "testsupport/testfiles.h"

namespace {

// Checks the geometry that ClrCtrlLayout computes and the functions that turn a pixel into colour
// components, on four view rectangles that include one offset from the origin, one taller than
// wide and a small one. The probes sit on edges, at centres and just outside, where rounding and
// clamping show. The last test asserts little itself: it writes picks, and points computed from
// colours, as text for an outside comparison.
const RECT kRects[] = {{0, 0, 399, 299}, {10, 20, 260, 200}, {0, 0, 180, 250}, {0, 0, 120, 90}};

ClrViewGeometry Layout(const RECT &r) {
    ClrViewGeometry g;
    ClrCtrlLayout(&g, &r);
    return g;
}

TEST(ClrViews, HsbRingPicksAtRadiusButNotInside) {
    for (const RECT &r : kRects) {
        const ClrViewGeometry g = Layout(r);
        const int R = g.ringRadius;
        // The probes go 8 pixels inward from the ring's edge; with a radius of 8 or less they
        // would reach the centre or cross it.
        ASSERT_GT(R, 8);
        const POINT c = g.ringCentre;
        EXPECT_EQ(ClrHsbHitPart(&g, c.x + R, c.y), 3);
        EXPECT_EQ(ClrHsbHitPart(&g, c.x, c.y - R), 3);
        // The ring is eight pixels wide, from R - 7 to R inclusive: with R = 50, 43 to 50 hit, 42
        // is inside and 51 outside.
        EXPECT_EQ(ClrHsbHitPart(&g, c.x + R - 8, c.y), 0);
        EXPECT_EQ(ClrHsbHitPart(&g, c.x + R - 7, c.y), 3);
        EXPECT_EQ(ClrHsbHitPart(&g, c.x + R + 1, c.y), 1);
        EXPECT_EQ(ClrHsbHueAt(&g, c.x + R, c.y), 0);
        // Window y grows downward, so c.y - R is the point above the centre and hues run
        // anticlockwise.
        EXPECT_EQ(ClrHsbHueAt(&g, c.x, c.y - R), 90);
        EXPECT_EQ(ClrHsbHueAt(&g, c.x - R, c.y), 180);
        EXPECT_EQ(ClrHsbHueAt(&g, c.x, c.y + R), 270);
    }
}

TEST(ClrViews, HlsDiscHasRadiusOneAtTheEnds) {
    for (const RECT &r : kRects) {
        const ClrViewGeometry g = Layout(r);
        for (int L : {0, 255}) {
            EXPECT_EQ(ClrHlsRadius(&g, L), 1);
            int hue = -1, s = -1;
            // With a radius of 1 the pixel beside the centre is already the rim, hence full
            // saturation, and two pixels away misses.
            EXPECT_EQ(ClrHlsPick(&g, g.centreX + 1, g.centreY, L, &hue, &s), 1);
            EXPECT_EQ(s, 255);
            EXPECT_EQ(ClrHlsPick(&g, g.centreX, g.centreY - 1, L, &hue, &s), 1);
            EXPECT_EQ(s, 255);
            EXPECT_EQ(hue, 90);
            EXPECT_EQ(ClrHlsPick(&g, g.centreX + 2, g.centreY, L, &hue, &s), 0);
        }
        EXPECT_EQ(ClrHlsRadius(&g, 127), g.maxRadius);
    }
}

TEST(ClrViews, LabPlaneEdgesAreTheComponentEnds) {
    for (const RECT &r : kRects) {
        const ClrViewGeometry g = Layout(r);
        const RECT p = ClrPlaneRect(&g);
        int a, b;
        // The first value grows to the right and the second upward, so the top left corner holds
        // the lowest a and the highest b.
        ClrLabPick(&g, p.left, p.top, &a, &b);
        EXPECT_EQ(a, -128);
        EXPECT_EQ(b, 127);
        ClrLabPick(&g, p.right, p.bottom, &a, &b);
        EXPECT_EQ(a, 127);
        EXPECT_EQ(b, -128);
        // Fifty pixels beyond the corner still gives the end values: the pick clamps rather than
        // misses.
        ClrLabPick(&g, p.left - 50, p.bottom + 50, &a, &b);
        EXPECT_EQ(a, -128);
        EXPECT_EQ(b, -128);
    }
}

TEST(ClrViews, CubeFacesNeverGiveThreeComponents) {
    for (const RECT &r : kRects) {
        const ClrViewGeometry g = Layout(r);
        int faces[4] = {};
        // Starts five pixels outside the view, so negative coordinates and misses are picked too.
        for (int y = -5; y < g.viewHeight + 5; ++y) {
            for (int x = -5; x < g.viewWidth + 5; ++x) {
                int c[3];
                const int face = ClrCubePick(&g, x, y, c);
                // The result indexes four counters, so ClrCubePick must answer 0 to 3.
                ++faces[face];
                ASSERT_FALSE(c[0] != 0 && c[1] != 0 && c[2] != 0) << x << "," << y;
                for (int k = 0; k < 3; ++k) ASSERT_TRUE(c[k] >= 0 && c[k] <= 255);
            }
        }
        // Without these counts the loop would also pass if the picks missed the cube everywhere.
        EXPECT_GT(faces[1], 100);
        EXPECT_GT(faces[2], 100);
        EXPECT_GT(faces[3], 100);
        // The axis points give each component on its own.
        for (int k = 0; k < 3; ++k) {
            const POINT p = ClrCubeAxisPoint(&g, k, 200);
            // One pixel of the axis is worth 255 / its length in pixels.
            const int length = std::max(std::abs(g.axis[k].x - g.origin.x), std::abs(g.axis[k].y - g.origin.y));
            EXPECT_NEAR(ClrCubeAxisValue(&g, k, p.x, p.y), 200, 255 / length + 1);
        }
    }
}

TEST(ClrViews, SliderValueAndPointerAgree) {
    const RECT s = {10, 6, 30, 206};
    EXPECT_EQ(ClrViewSliderValue(&s, 6), 255);
    EXPECT_EQ(ClrViewSliderValue(&s, 206), 0);
    EXPECT_EQ(ClrViewSliderValue(&s, -40), 255);
    EXPECT_EQ(ClrViewSliderValue(&s, 400), 0);
    EXPECT_EQ(ClrViewSliderY(&s, 0), 206);
    // The pointer for 255 stands at 5, one pixel above the slider's top, although a pick at 6
    // gives 255 already.
    EXPECT_EQ(ClrViewSliderY(&s, 255), 5);
}

// Grids for the numpy port.
TEST(ClrViews, GridsForTheReference) {
    const std::string folder = testfiles::CurrentDir() + "\\grids";
    testfiles::MakeDirs(folder);
    int n = 0;
    for (const RECT &r : kRects) {
        const ClrViewGeometry g = Layout(r);
        FILE *f = std::fopen((folder + "\\rect" + std::to_string(n++) + ".txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "rect %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        std::fprintf(f, "geo %d %d %d %d %d %d %ld %ld %d %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", g.viewWidth,
                     g.viewHeight, g.maxRadius, g.centreX, g.centreY, g.triangleHalf, g.triangleCentre.x,
                     g.triangleCentre.y, g.ringRadius, g.ringCentre.x, g.ringCentre.y, g.slider.left, g.slider.top,
                     g.slider.right, g.slider.bottom, g.ramp.left, g.ramp.top, g.ramp.right, g.ramp.bottom);
        std::fprintf(f, "cubept %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", g.origin.x, g.origin.y,
                     g.axis[0].x, g.axis[0].y, g.axis[1].x, g.axis[1].y, g.axis[2].x, g.axis[2].y, g.bottomCorner.x,
                     g.bottomCorner.y, g.upperLeft.x, g.upperLeft.y, g.upperRight.x, g.upperRight.y);
        for (int y = -3; y < g.viewHeight + 3; y += 3) {
            for (int x = -3; x < g.viewWidth + 3; x += 3) {
                int s, b, a, bb, i, q, c[3];
                ClrHsbPickTriangle(&g, x, y, &s, &b);
                std::fprintf(f, "p %d %d hsb %d %d %d %d", x, y, ClrHsbHitPart(&g, x, y), ClrHsbHueAt(&g, x, y), s, b);
                ClrLabPick(&g, x, y, &a, &bb);
                ClrYiqPick(&g, x, y, &i, &q);
                std::fprintf(f, " lab %d %d yiq %d %d", a, bb, i, q);
                // Reuses a and bb, so the pick results have to be printed before this call.
                ClrLabPixelValue(&g, x, y, &a, &bb);
                ClrYiqPixelValue(&g, x, y, &i, &q);
                std::fprintf(f, " labpx %d %d yiqpx %d %d", a, bb, i, q);
                const int face = ClrCubePick(&g, x, y, c);
                std::fprintf(f, " cube %d %d %d %d", face, c[0], c[1], c[2]);
                std::fprintf(f, " slider %d", ClrViewSliderValue(&g.slider, y));
                for (int L : {0, 60, 127, 128, 200, 255}) {
                    int hue = -1, sat = -1;
                    const int in = ClrHlsPick(&g, x, y, L, &hue, &sat);
                    // A miss is written as -1 -1 whatever the pick left in hue and sat, so the
                    // output does not depend on it.
                    std::fprintf(f, " %d %d %d", in, in ? hue : -1, in ? sat : -1);
                }
                std::fprintf(f, "\n");
            }
        }
        // Steps of 5 and 15 both divide 255, so each loop ends on 255 exactly; that makes 52 by 18
        // lines per file.
        for (int v = 0; v < 256; v += 5) {
            for (int w = 0; w < 256; w += 15) {
                const POINT t = ClrHsbTrianglePoint(&g, v, w);
                const POINT lp = ClrLabPoint(&g, v - 128, w - 128);
                const POINT yp = ClrYiqPoint(&g, v, w);
                std::fprintf(f, "c %d %d tri %ld %ld lab %ld %ld yiq %ld %ld sy %d\n", v, w, t.x, t.y, lp.x, lp.y,
                             yp.x, yp.y, ClrViewSliderY(&g.slider, v));
            }
        }
        std::fclose(f);
    }
}

}  // namespace
