// Fountain bands received by a recording device; the band polygons go to a Python port
// of the band rules (fixtures/fountain_ref.py) for comparison.
#include "drawing/helpers/udxfount.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "testsupport/udxrecord.h"

namespace {

// Draws fountain fills into a recording device and checks the polygons that arrive. A Case holds
// the settings, Fountain makes a fill record of them, and Draw picks the band routine by kind. The
// first test writes each polygon with its place in the colour ramp to a text file for an outside
// comparison. The others check very small step counts, a device that fails, fill record sizes and
// ring polygons near the coordinate limit.
struct Case {
    int kind, pad, angle, cx, cy, steps, defaultSteps, overlap;
    WorldRect rect;
};

FillRecord Fountain(const Case &c) {
    // Zeroed first, so the first stop's position is 0 without being set; the two stops then span 0
    // to 100.
    FillRecord f = {};
    f.type = 2;
    f.fountain.kind = static_cast<uint16_t>(c.kind);
    f.fountain.edgePad = static_cast<int16_t>(c.pad);
    f.fountain.angle = c.angle;
    f.fountain.centreX = c.cx;
    f.fountain.centreY = c.cy;
    f.fountain.steps = static_cast<uint16_t>(c.steps);
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    f.fountain.stops[1].color = {CLR_RGB, 5, 0, {250, 120, 10, 0}};
    f.fountain.stops[1].position = 100;
    return f;
}

// Draws one case the way the complex-object filter calls the routines.
int Draw(udxrec::Recorder &device, const Case &c, const FillRecord &f) {
    const WorldRect &b = c.rect;
    POINT quad[4];
    int32_t start = 0, end = 0;
    switch (c.kind) {
    case 1:
        // The frame comes first because it fills the quad and the start and end that the band
        // routine reads. When it fails, nothing is drawn and the result is 0.
        if (!UdxFountainFrame(nullptr, 0, &b, &b, &f, quad, &start, &end)) return 0;
        return UdxLinearFountainBands(&device, quad, start, end, &f, c.defaultSteps, c.overlap);
    case 2: return UdxRadialFountainBands(&device, &f, &b, c.overlap, c.defaultSteps, 1);
    case 3: return UdxConicalFountainBands(&device, &b, &f, c.defaultSteps);
    // Square bands need the quad as well, but not start and end.
    default:
        if (!UdxFountainFrame(nullptr, 0, &b, &b, &f, quad, &start, &end)) return 0;
        return UdxSquareFountainBands(&device, quad, &b, &f, c.overlap, c.defaultSteps);
    }
}

// The index (from 1) of a colour in the ramp, 0 when it is not there.
int ColourIndex(const std::vector<ClrColor> &ramp, const ClrColor &c) {
    // Whole colours are compared byte by byte, unused component included. Of equal entries the
    // first one gives the index.
    for (size_t i = 0; i < ramp.size(); ++i)
        if (!std::memcmp(&ramp[i], &c, sizeof c)) return static_cast<int>(i + 1);
    return 0;
}

TEST(UdxFount, BandsForThePythonPort) {
    colourtest::ColourConfig config;
    MemInit();
    const Case cases[] = {
        {1, 0, 0, 0, 0, 4, 30, 1, {0, 100000, 200000, 0}},
        {1, 10, 0, 0, 0, 5, 30, 0, {-50000, 80000, 150000, -20000}},
        {1, 20, 30000000, 0, 0, 6, 30, 1, {0, 100000, 200000, 0}},
        {1, 0, 90000000, 0, 0, 0, 7, 1, {1000, 51000, 31000, 1000}},
        {2, 0, 0, 0, 0, 5, 30, 1, {0, 100000, 200000, 0}},
        {2, 15, 0, 20, -30, 3, 30, 0, {0, 100000, 200000, 0}},
        {3, 0, 0, 0, 0, 2, 30, 0, {0, 100000, 200000, 0}},
        {3, 0, 45000000, 10, 10, 5, 30, 0, {0, 100000, 200000, 0}},
        {3, 0, 0, 0, 0, 9, 30, 0, {-70000, 70000, 70000, -70000}},
        {4, 0, 0, 0, 0, 4, 30, 1, {0, 100000, 200000, 0}},
        {4, 25, 20000000, -10, 20, 6, 30, 0, {0, 100000, 200000, 0}},
    };
    std::ofstream out("bands.txt");
    for (const Case &c : cases) {
        FillRecord f = Fountain(c);
        udxrec::Recorder device;
        ASSERT_EQ(Draw(device, c, f), 1);
        // The fill's own step count wins and 0 falls back to the device's: the fourth case has 0
        // and 7, so its ramp has 7 colours.
        int n = c.steps ? c.steps : c.defaultSteps;
        MemHandle h = 0;
        // The ramp is built a second time, apart from the drawing and with the same step count, so
        // that a recorded colour can be turned back into a band number.
        ASSERT_TRUE(ClrBuildFountainColors(0, &f, n, &h));
        const ClrColor *p = static_cast<const ClrColor *>(MemLock(h, 0));
        // Copied out, since the pointer must not be used once the handle is unlocked and freed.
        std::vector<ClrColor> ramp(p, p + n);
        MemUnlock(h);
        MemFree(h);
        // The reader depends on this order of fields. The poly lines up to the next case line
        // belong to this case.
        out << "case " << c.kind << ' ' << c.pad << ' ' << c.angle << ' ' << c.cx << ' ' << c.cy << ' ' << n << ' '
            << c.overlap << ' ' << UdxDevicePixelSize(&device) << ' ' << c.rect.left << ' ' << c.rect.top << ' '
            << c.rect.right << ' ' << c.rect.bottom << '\n';
        for (const udxrec::Call &call : device.Of("FillPolygon")) {
            int index = ColourIndex(ramp, call.color);
            // An index of 0 means that a polygon came in a colour the ramp does not have.
            EXPECT_NE(index, 0);
            out << "poly " << index;
            for (const POINT &pt : call.points) out << ' ' << pt.x << ' ' << pt.y;
            out << '\n';
        }
    }
    MemTerm();
    // A message box caught during the test counts as a failure, even when the bands were right.
    for (const auto &box : config.boxes.boxes()) ADD_FAILURE() << box.text;
}

TEST(UdxFount, EdgeCases) {
    colourtest::ColourConfig config;
    MemInit();
    // Conical with 1 step draws nothing; with 2, two half squares.
    for (int steps : {1, 2}) {
        Case c = {3, 0, 0, 0, 0, steps, 30, 0, {0, 1000, 1000, 0}};
        FillRecord f = Fountain(c);
        udxrec::Recorder device;
        EXPECT_EQ(Draw(device, c, f), 1);
        EXPECT_EQ(device.Of("FillPolygon").size(), steps == 1 ? 0u : 2u);
    }
    // No steps from the fill nor the device: one band, colours read inside the ramp.
    for (int kind : {1, 2, 3, 4}) {
        Case c = {kind, 10, 0, 0, 0, 0, 0, 1, {0, 1000, 1000, 0}};
        FillRecord f = Fountain(c);
        udxrec::Recorder device;
        EXPECT_EQ(Draw(device, c, f), 1) << kind;
        EXPECT_LE(device.Of("FillPolygon").size(), 3u) << kind;
    }
    // Square bands stop at the first failing band.
    struct Failing : udxrec::Recorder {
        int FillPolygon(const POINT *p, int n, const ClrColor *c) override {
            udxrec::Recorder::FillPolygon(p, n, c);
            // The base class has recorded the call already, so the size is 2 while the second one
            // is being answered. That answer is nonzero, which the band routine takes as a
            // failure.
            return calls.size() == 2 ? 100 : 0;
        }
    } failing;
    // Six steps, so that bands would still be left to draw after the second.
    Case sq = {4, 0, 0, 0, 0, 6, 30, 0, {0, 1000, 1000, 0}};
    FillRecord f = Fountain(sq);
    EXPECT_EQ(Draw(failing, sq, f), 0);
    EXPECT_EQ(failing.Of("FillPolygon").size(), 2u);

    // Fill record sizes by type.
    const struct {
        uint16_t type, stops;
        uint32_t size;
    } sizes[] = {{1, 0, 32}, {2, 2, 84}, {2, 101, 1668}, {2, 60000, 1668}, {6, 0, 18}, {7, 0, 64},
                 {8, 0, 64}, {9, 0, 48}, {10, 0, 48},   {11, 0, 252},     {0, 0, 4},   {5, 0, 4}};
    for (const auto &s : sizes) {
        FillRecord r = {};
        r.type = s.type;
        r.fountain.stopCount = s.stops;
        EXPECT_EQ(UdxGetFillRecordSize(&r), s.size) << s.type << ' ' << s.stops;
    }
    // A null record answers with the largest size in the table.
    EXPECT_EQ(UdxGetFillRecordSize(nullptr), 1668u);
    FillRecord copy;
    // The filling shows how far the copy writes: two stops make 84 bytes, so byte 84 must still be
    // 0xAB.
    std::memset(&copy, 0xAB, sizeof copy);
    f.fountain.stopCount = 2;
    EXPECT_EQ(UdxCopyFillRecord(&copy, &f), &copy);
    EXPECT_EQ(std::memcmp(&copy, &f, 84), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(&copy)[84], 0xAB);
    MemTerm();
}

TEST(UdxFount, RingsNearTheCoordinateLimit) {
    udxrec::Recorder device;
    POINT out[UDX_RING_POINT_ROOM];
    // A full disc at a halved scale, scaled back and held within the limit.
    int n = UdxRingPolygon(&device, out, 300000000, 300000000, 200000000, 0, 1);
    ASSERT_GT(n, 8);
    EXPECT_EQ(out[0].x, 457200000);  // 200000000 + 300000000 clamped
    // The polygon is closed by repeating its first point.
    EXPECT_EQ(out[n - 1].x, out[0].x);
    for (int i = 0; i < n; ++i) {
        // The 64-bit absolute value keeps the check itself from overflowing on an extreme
        // coordinate.
        EXPECT_LE(std::llabs(out[i].x), 457200000) << i;
        EXPECT_LE(std::llabs(out[i].y), 457200000) << i;
    }
    // A centre alone at the limit ends the halving at radius 0.
    for (int32_t cx : {457200000, -2000000000}) {
        // The second centre lies far outside the limit, where no smaller radius can bring the ring
        // back inside. The call must still end and stay within the buffer.
        n = UdxRingPolygon(&device, out, 1000, 1000, cx, 0, 1);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, UDX_RING_POINT_ROOM);
    }
    // A ring is two circles and the closing point; a disc one circle.
    int ring = UdxRingPolygon(&device, out, 100000, 40000, 0, 0, 1);
    int disc = UdxRingPolygon(&device, out, 100000, 100000, 0, 0, 1);
    // The buffer now holds the disc, which was made last; it starts at its rightmost point.
    EXPECT_EQ(out[0].x, 100000);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_GT(ring, disc);
    EXPECT_LE(ring, UDX_RING_POINT_ROOM);
}

}  // namespace
