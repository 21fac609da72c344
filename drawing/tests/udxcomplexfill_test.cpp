// The complex-fill filter against a recording driver: order of outline, fill and
// content, one host call per visible part inside a clip of that part, the stop answer.
#include "drawing/filters/udxcomplexfill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "graphics/gdi/gdi.h"
#include "testsupport/udxfake.h"
#include "drawing/udxfactory.h"
#include "drawing/udxfront.h"
#include "drawing/tests/udxrasterenv.h"

namespace udxcomplexfill_test {

using udxtest::RecordingDriver;

// Checks how the complex-fill filter splits a styled path into fill, host content and outline.
// HostDriver logs what reaches it and takes its answers from fields a test sets beforehand: the
// visible area, a queue of host replies and failure codes by log name. Scene puts a path of three
// squares and a style with a container in front of the filter, and most tests compare the
// resulting log line by line. The last test goes through a drawing context instead, to see the
// filter come and go round a single call.
struct HostDriver : RecordingDriver {
    explicit HostDriver(UdxFront *owner) : RecordingDriver(owner) {}
    WorldRect visible = {-100000, 100000, 100000, -100000};
    std::deque<int> hostAnswers;   // 1 when empty
    std::vector<std::vector<POINT>> clips;
    std::vector<uint32_t> hostItems;
    // Intersects a copy, so that one question cannot shrink the visible area used for the next
    // part.
    int IsRectVisible(const WorldRect *r) override {
        WorldRect v = visible;
        return WorldRectIntersect(&v, r);
    }
    // The expectations sit in the override, so each clip a test causes is checked as a path with
    // both arguments 1. The points are copied out to be examined after the draw.
    int AddClippingRegion(const GduShape *shape, int combine, int flag) override {
        EXPECT_EQ(shape->kind, GDU_SHAPE_PATH);
        EXPECT_EQ(combine, 1);
        EXPECT_EQ(flag, 1);
        clips.emplace_back(shape->points, shape->points + shape->count);
        return Note("AddClippingRegion");
    }
    // Replies are used up from the front of the queue: 0 tells the filter to stop, 1 to go on.
    // With {1, 0} the first part goes on and the second ends the content.
    int CallHostProc1(uint32_t item) override {
        hostItems.push_back(item);
        Note("CallHostProc1");
        if (hostAnswers.empty()) return 1;
        const int a = hostAnswers.front();
        hostAnswers.pop_front();
        return a;
    }
    int PolyCurve(const UdxStyle *style, int count, const POINT *p, const uint8_t *n, const WorldRect *b,
                  WorldRect *d) override {
        std::string what = "PolyCurve";
        if (style && style->outline) what += " outline";
        if (style && style->fill) what += " fill";
        if (style && style->lens) what += " lens";
        if (style && style->container) what += " container";
        counts.push_back(count);
        // The base call appends a log entry, which the next line replaces with the detailed name.
        // That name is also the key into fail, so a test can fail "PolyCurve fill" and leave
        // "PolyCurve outline" working.
        RecordingDriver::PolyCurve(style, count, p, n, b, d);
        log.back() = what;
        return fail.count(what) ? fail[what] : 0;
    }
};

// Three closed squares, each a part (its first node marked), side by side along x.
struct ThreeParts {
    POINT points[15];
    uint8_t nodes[15];
    ThreeParts() {
        for (int k = 0; k < 3; ++k) {
            const int x = k * 1000;
            const POINT sq[5] = {{x, 0}, {x + 500, 0}, {x + 500, 500}, {x, 500}, {x, 0}};
            // 0x02 marks the first node of a part, and the 0x08 in the last node's 0x48 closes it.
            // The squares start at x = 0, 1000 and 2000 and are 500 wide, so the path ends at
            // 2500, the right edge of Scene's bounds.
            const uint8_t nd[5] = {0x02, 0x40, 0x40, 0x40, 0x48};
            for (int i = 0; i < 5; ++i) points[k * 5 + i] = sq[i], nodes[k * 5 + i] = nd[i];
        }
    }
};

struct Scene {
    HostDriver *driver = new HostDriver(nullptr);
    UdxComplexFillFilter filter{nullptr, driver};
    FillRecord fill = {};
    OutlineRecord outline = {};
    UdxContainerRecord container = {77, 0, 5};
    // The style points at the records above, so a test can change fill, outline or container after
    // construction and Draw will see it.
    UdxStyle style = {&fill, &outline, nullptr, nullptr, &container};
    ThreeParts path;
    WorldRect bounds = {0, 500, 2500, 0};
    Scene() { fill.type = 1; }
    int Draw(int count = 15) { return filter.PolyCurve(&style, count, path.points, path.nodes, &bounds, nullptr); }
};

TEST(UdxComplexFill, PartsOutsideTheViewSkipTheHost) {
    Scene s;
    s.driver->visible = {-100, 600, 2600, -100};
    // The second square moves to y 9000 to 9500, far above the visible top of 600, while the
    // bounds passed to Draw stay as they were. The skip therefore has to come from the part's own
    // points.
    for (int i = 5; i < 10; ++i) s.path.points[i].y += 9000;  // the second part lies above the view
    EXPECT_EQ(s.Draw(), 0);
    EXPECT_EQ(s.driver->log,
              (std::vector<std::string>{"PolyCurve fill", "AddClippingRegion", "CallHostProc1",
                                        "RemoveLastClippingRegion", "AddClippingRegion", "CallHostProc1",
                                        "RemoveLastClippingRegion", "PolyCurve outline"}));
    ASSERT_EQ(s.driver->clips.size(), 2u);
    EXPECT_EQ(s.driver->clips[0][1].x, 500);   // the first square
    EXPECT_EQ(s.driver->clips[1][0].x, 2000);  // the third
    EXPECT_EQ(s.driver->clips[1].size(), 5u);
    EXPECT_EQ(s.driver->hostItems, (std::vector<uint32_t>{77, 77}));
    EXPECT_EQ(s.container.drawn, 0u);
}

TEST(UdxComplexFill, OrderStopAndOpenPaths) {
    // Without OUTLINE_BEHIND_FILL the outline comes last, even after the host has stopped the
    // content; the stop then shows only in the result, 50. The clip of the part where the host
    // stopped is still removed.
    struct Row {
        const char *name;
        uint16_t outlineFlags;
        bool lens, open;
        std::deque<int> answers;
        int result;
        std::vector<std::string> log;
    } rows[] = {
        {"behind", OUTLINE_BEHIND_FILL, false, false, {}, 0,
         {"PolyCurve outline", "PolyCurve fill", "AddClippingRegion", "CallHostProc1", "RemoveLastClippingRegion",
          "AddClippingRegion", "CallHostProc1", "RemoveLastClippingRegion", "AddClippingRegion", "CallHostProc1",
          "RemoveLastClippingRegion"}},
        {"host stops", 0, false, false, {1, 0}, 50,
         {"PolyCurve fill", "AddClippingRegion", "CallHostProc1", "RemoveLastClippingRegion", "AddClippingRegion",
          "CallHostProc1", "RemoveLastClippingRegion", "PolyCurve outline"}},
        {"open path", 0, false, true, {}, 0, {"PolyCurve fill", "PolyCurve outline"}},
        {"lens", 0, true, true, {}, 0,
         {"AddClippingRegion", "PolyCurve fill lens", "RemoveLastClippingRegion", "PolyCurve outline"}},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        Scene s;
        s.outline.flags = row.outlineFlags;
        // HostDriver tests lens for null and nothing more, so this address alone adds "lens" to
        // the log name.
        int lensRecord = 0;
        if (row.lens) s.style.lens = reinterpret_cast<const UdxLensRecord *>(&lensRecord);
        // Clearing 0x08 turns each closing 0x48 into 0x40 and leaves the part starts alone. With
        // no closed part left, the host is not called.
        if (row.open)
            for (uint8_t &n : s.path.nodes) n &= static_cast<uint8_t>(~0x08);
        s.driver->hostAnswers = row.answers;
        EXPECT_EQ(s.Draw(), row.result);
        EXPECT_EQ(s.driver->log, row.log);
        if (row.lens) {
            // The fill arrives as the bounds' rectangle inside a clip of the whole path.
            EXPECT_EQ(s.driver->counts[0], 5);
            ASSERT_EQ(s.driver->clips.size(), 1u);
            EXPECT_EQ(s.driver->clips[0].size(), 15u);
        }
    }
}

// The refusal ends the content at the first part: no host call, no clip removal and no attempt at
// the other two. The outline is still drawn, and its success does not hide the 600.
TEST(UdxComplexFill, RefusedClipEndsTheContent) {
    Scene s;
    s.driver->fail["AddClippingRegion"] = 600;
    EXPECT_EQ(s.Draw(), 600);
    EXPECT_EQ(s.driver->log,
              (std::vector<std::string>{"PolyCurve fill", "AddClippingRegion", "PolyCurve outline"}));
}

// Through a drawing context: a driver without capability 4 gets the filter for the
// one call; one that answers 4 receives the container itself.
TEST(UdxComplexFill, DrawingContextWrapsTheCall) {
    udxtest::RasterEnv env;
    for (int containers : {0, 1}) {
        SCOPED_TRACE(containers);
        // Static, so the lambda can read it without a capture. It is assigned on a line of its own
        // because a static's initialiser would run only on the first pass.
        static int answer;
        answer = containers;
        UdxDriverMaker previous = UdxRegisterDriver(UDX_DEV_CALLBACK, [](UdxFront *owner, void *) -> UdxDevice * {
            HostDriver *d = new HostDriver(owner);
            d->answers[UDX_CAP_CONTAINERS] = answer;
            udxtest::LastDriver() = d;
            return d;
        });
        UdxFront *dc = UdxCreate(UDX_DEV_CALLBACK, nullptr);
        ASSERT_NE(dc, nullptr);
        HostDriver *driver = static_cast<HostDriver *>(udxtest::LastDriver());
        // Only the style, path and bounds of this Scene are used; its own driver and filter take
        // no part in the call on dc.
        Scene s;
        EXPECT_EQ(dc->PolyCurve(&s.style, 15, s.path.points, s.path.nodes, &s.bounds, nullptr), 0);
        const size_t hostCalls = std::count(driver->log.begin(), driver->log.end(), "CallHostProc1");
        EXPECT_EQ(hostCalls, containers ? 0u : 3u);
        if (containers) {
            EXPECT_EQ(driver->log, std::vector<std::string>{"PolyCurve outline fill container"});
        }
        EXPECT_EQ(dc->Next(), driver);  // the filter is gone again
        UdxDestroy(dc);
        // Puts the earlier maker back on each pass, so the next pass and later tests don't find
        // this one registered.
        UdxRegisterDriver(UDX_DEV_CALLBACK, previous);
    }
}

}  // namespace udxcomplexfill_test
