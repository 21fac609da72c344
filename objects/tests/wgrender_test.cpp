// Shapes and groups drawn through the drawing interface, into a recording driver put
// behind the callback device type: which records, points, node bytes and bounds reach
// the driver, and what the shape keeps of the extent the driver reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/tests/graphics_fixture.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

using graphics_fixture::Library;
using graphics_fixture::MakeShape;

// A deep copy of one PolyCurve call. The style, points and bounds arrive through pointers that
// belong to the caller, so the test needs copies to look at them after Render has returned.
struct Drawn {
    FillRecord fill;
    OutlineRecord outline;
    bool hasFill, hasOutline;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    WorldRect bounds;
};

/* Keeps a copy of every path it is given and reports the bounds widened by 7 as the
 * extent it touched. */
class Recorder : public UdxOutputDriver {
public:
    explicit Recorder(UdxFront *owner) : UdxOutputDriver(owner) {}
    int QueryCapability(int, const void *) override { return 1; }
    int IsReady() override { return 1; }
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *bounds,
                  WorldRect *drawn) override {
        // Starting from zeros matters for a fill that is not uniform: just its first 4 bytes are
        // copied below, and the rest of d.fill reads as zero.
        Drawn d = {};
        d.hasFill = style != nullptr && style->fill != nullptr;
        d.hasOutline = style != nullptr && style->outline != nullptr;
        // Records are allocated at the size of their type: a uniform fill is short.
        if (d.hasFill) std::memcpy(&d.fill, style->fill, style->fill->type == FILL_UNIFORM ? 32 : 4);
        if (d.hasOutline) d.outline = *style->outline;
        d.points.assign(points, points + count);
        d.nodes.assign(nodes, nodes + count);
        d.bounds = *bounds;
        calls.push_back(d);
        // World y grows upwards, so widening adds to top and takes from bottom: 200, 800, 800, 200
        // is reported as 193, 807, 807, 193.
        if (drawn != nullptr) *drawn = WorldRect{bounds->left - 7, bounds->top + 7, bounds->right + 7, bounds->bottom - 7};
        return 0;
    }
    // Another call may reallocate the vector, so a reference to an element holds only until the
    // next render.
    std::vector<Drawn> calls;
};

// UdxCreate returns the front and not the driver, so the maker leaves the driver here for the test
// to read.
Recorder *g_recorder = nullptr;
UdxDevice *MakeRecorder(UdxFront *owner, void *) { return g_recorder = new Recorder(owner); }

// The maker has to be registered before UdxCreate, which gets its driver from it. TearDown undoes
// the steps in reverse and puts the previous maker back, so that later tests do not get a
// Recorder.
struct Drawing : Library {
    UdxFront *front = nullptr;
    UdxDriverMaker previous = nullptr;
    void SetUp() override {
        Library::SetUp();
        UdxStartMetafiles();
        previous = UdxRegisterDriver(UDX_DEV_CALLBACK, MakeRecorder);
        front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
        ASSERT_NE(front, nullptr);
    }
    void TearDown() override {
        // Google Test runs TearDown even after a fatal failure in SetUp, so front can still be
        // null here.
        if (front != nullptr) UdxDestroy(front);
        UdxRegisterDriver(UDX_DEV_CALLBACK, previous);
        UdxStopMetafiles();
        Library::TearDown();
    }
};

TEST_F(Drawing, OwnRecordsGivenRecordsPlainBlackAndHidden) {
    WGraphicShape *shape = MakeShape(new WGeoRect(RECT{200, 800, 800, 200}, 0));
    shape->GetOutline()->SetWidth(10);
    ClrColor blue = {CLR_RGB, 5, 0, {0xF0, 0x20, 0x10, 0}};
    shape->GetFill()->SetUniformColor(&blue);

    shape->Render(front, nullptr, nullptr, nullptr);
    ASSERT_EQ(g_recorder->calls.size(), 1u);
    const Drawn &own = g_recorder->calls[0];
    ASSERT_TRUE(own.hasFill && own.hasOutline);
    EXPECT_EQ(own.fill.type, FILL_UNIFORM);
    EXPECT_EQ(std::memcmp(&own.fill.uniform.color, &blue, sizeof blue), 0) << "the shape's own fill";
    EXPECT_EQ(own.outline.width, 10);
    EXPECT_EQ(own.points.size(), 5u);
    EXPECT_EQ(own.nodes.front(), 0x0C);
    EXPECT_EQ(own.bounds.left, 200);
    EXPECT_EQ(own.bounds.top, 800);
    // The reported extent gives 200 - 7 = 193 and 800 + 7 = 807, while GetBounds keeps the
    // geometry's own 200.
    const RECT v = shape->GetVisibleBounds();
    EXPECT_EQ(v.left, 193) << "the driver's extent becomes the visible bounds";
    EXPECT_EQ(v.top, 807);
    EXPECT_EQ(shape->GetBounds().left, 200);

    FillRecord green = *shape->GetFill()->GetRecord();
    green.uniform.color.comp[1] = 0xC0;
    // Component 1 is 0xC0 in the given record and 0x20 in the shape's, so the value that reaches
    // the driver shows which one was used.
    shape->Render(front, nullptr, &green, nullptr);
    EXPECT_EQ(g_recorder->calls.back().fill.uniform.color.comp[1], 0xC0) << "the given record";
    EXPECT_EQ(shape->GetFill()->GetUniformColor()->comp[1], 0x20) << "the shape keeps its own";

    shape->RenderPlain(front, nullptr);
    const Drawn &plain = g_recorder->calls.back();
    EXPECT_EQ(plain.fill.type, FILL_UNIFORM);
    EXPECT_EQ(plain.fill.uniform.color.model, CLR_RGB);
    EXPECT_EQ(plain.fill.uniform.color.paletteType, 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plain.fill.uniform.color.comp[i], 0) << "black";
    EXPECT_EQ(plain.outline.width, 10) << "the outline's own pen";
    EXPECT_EQ(plain.outline.color.model, CLR_RGB);
    EXPECT_EQ(plain.outline.color.comp[0] | plain.outline.color.comp[1] | plain.outline.color.comp[2], 0);

    WTransform2D shift;
    shift.Translate(-150, 40);
    shape->Render(front, &shift, nullptr, nullptr);
    // The shift gives 200 - 150 = 50 for x and 800 + 40 = 840 for the top.
    EXPECT_EQ(g_recorder->calls.back().points[0].x, 50) << "drawn through the transform";
    EXPECT_EQ(g_recorder->calls.back().bounds.top, 840);
    EXPECT_EQ(shape->GetPath()->GetPoints()[0].x, 200) << "the shape's path did not move";

    // When nothing is drawn the last recorded call stays in place, so the number of calls is
    // compared and not calls.back().
    const size_t before = g_recorder->calls.size();
    shape->SetEditGeometry(1, nullptr);
    shape->Render(front, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_recorder->calls.size(), before) << "hidden while edited without a geometry";
    shape->SetEditGeometry(0, nullptr);

    // Unfilled shapes draw plain with their own (empty) fill; no outline, no pen.
    shape->GetFill()->SetNone();
    shape->GetOutline()->SetKind(1);
    shape->RenderPlain(front, nullptr);
    EXPECT_EQ(g_recorder->calls.back().fill.type, 0);
    EXPECT_EQ(g_recorder->calls.back().outline.flags, 1u);

    // A group draws its children back to front and caches the unions.
    auto *group = new WGraphicGroup;
    group->AddChild(shape, 1);
    group->AddChild(MakeShape(new WGeoEllipse(RECT{0, 1000, 300, 700})), 0);
    // Emptied so that the count of 2 and index 0 below refer to the group's rendering alone.
    g_recorder->calls.clear();
    group->Render(front, nullptr, nullptr, nullptr);
    ASSERT_EQ(g_recorder->calls.size(), 2u);
    EXPECT_EQ(g_recorder->calls[0].bounds.left, 200) << "the back child first";
    EXPECT_TRUE(group->IsBoundsCached());
    // Unions of 200, 800, 800, 200 and 0, 1000, 300, 700: the smaller left and bottom, the larger
    // top and right. The visible bounds join the widened extents, hence 0 - 7 and 800 + 7.
    const RECT gb = group->GetBounds(), gv = group->GetVisibleBounds();
    EXPECT_EQ(gb.left, 0);
    EXPECT_EQ(gb.top, 1000);
    EXPECT_EQ(gb.right, 800);
    EXPECT_EQ(gb.bottom, 200);
    EXPECT_EQ(gv.left, -7);
    EXPECT_EQ(gv.right, 807);
    group->Release();
}

}  // namespace
