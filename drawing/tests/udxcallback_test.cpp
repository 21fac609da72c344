// The callback driver through drawing contexts of type 12: which entries are called
// with what, and where the output driver base stands in for an empty entry.
#include "drawing/udxcallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "drawing/tests/udxrasterenv.h"
#include "drawing/udx.h"
#include "drawing/udxfront.h"

namespace udxcallback_test {

// One callback as it arrived. Arguments are widened to intptr_t so that codes, coordinates and
// counts fit one vector and a whole call can be compared at once: DrawChar of 'c' at (5, 6) is
// kept as {'c', 5, 6}.
struct Seen {
    std::string op;
    uint32_t user;
    std::vector<intptr_t> args;
};
// Global because the table holds plain function pointers, which cannot carry a test object with
// them. Tests that care about one phase clear it before that phase.
std::vector<Seen> g_seen;

void Saw(const char *op, uint32_t user, std::vector<intptr_t> args = {}) { g_seen.push_back({op, user, args}); }
std::vector<std::string> Ops() {
    std::vector<std::string> out;
    for (const Seen &s : g_seen) out.push_back(s.op);
    return out;
}

// The comma records the call first and then yields the value after it as the entry's answer.
int32_t Open(uint32_t user) { return Saw("open", user), 0; }
int32_t Close(uint32_t user) { return Saw("close", user), 0; }
// Answers 5 rather than 0, so the test can tell that the entry's own result came back through the
// driver. A null region is recorded as kind -1.
int32_t AddClip(uint32_t user, const GduShape *region, int combine) {
    return Saw("AddClippingRegion", user, {region ? region->kind : -1, combine}), 5;
}
int32_t DrawChar(uint32_t user, uint32_t code, const POINT *p) {
    return Saw("DrawChar", user, {intptr_t(code), p->x, p->y}), 0;
}
int32_t Host1(uint32_t user, uint32_t item) { return Saw("CallHostProc1", user, {intptr_t(item)}), 71; }
int32_t Host2(uint32_t user, uint32_t item) { return Saw("CallHostProc2", user, {intptr_t(item)}), 72; }
// Flattens the path into count, then x, y and node for each point, so point i sits at 1 + 3i, 2 +
// 3i and 3 + 3i. The copy lets a test read the path after the call has returned.
int32_t Poly(uint32_t user, const UdxStyle *, int count, const POINT *points, const uint8_t *nodes, const WorldRect *,
             WorldRect *) {
    std::vector<intptr_t> a = {count};
    for (int i = 0; i < count; ++i) a.insert(a.end(), {points[i].x, points[i].y, nodes[i]});
    return Saw("PolyCurve", user, a), 0;
}
int32_t AllCaps(uint32_t user, int code, const void *) { return Saw("QueryCapability", user, {code}), 1; }
// Keeps only the first code, so it must not be called with an empty text.
int32_t WideText(uint32_t user, const UdxStyle *, int32_t face, int32_t, int32_t size, int32_t, const AffineMatrix *,
                 const POINT *, const uint16_t *codes, int count, const WorldRect *) {
    return Saw("SimpleWideText", user, {face, size, count, codes[0]}), 0;
}

template <typename F>
void Put(UdxCallbackTable &t, int index, F f) {
    // The cast drops the signature, so the compiler cannot tell whether f suits the index; the
    // pairing has to be right by hand.
    t.entries[index] = reinterpret_cast<UdxCallbackProc>(f);
}

// Declared first in each test, so the environment is destroyed after any driver local to that
// test. The log is cleared once the environment is up.
struct Started {
    udxtest::RasterEnv env;
    Started() { g_seen.clear(); }
};

TEST(UdxCallback, OpenCloseAndClipArguments) {
    Started started;
    UdxCallbackTable table = {};
    table.userData = 0x5EED1234u;
    Put(table, UDX_CB_OPEN, Open);
    Put(table, UDX_CB_CLOSE, Close);
    Put(table, UDX_CB_ADD_CLIPPING_REGION, AddClip);
    UdxCallbackDriver *driver = new UdxCallbackDriver(nullptr, &table);
    EXPECT_EQ(Ops(), std::vector<std::string>{"open"});
    GduShape region = {};
    region.kind = GDU_SHAPE_RECT;
    // The operation has three arguments; the entry receives the first two.
    EXPECT_EQ(driver->AddClippingRegion(&region, 3, 1), 5);
    EXPECT_EQ(driver->GetDeviceType(), UDX_DEV_CALLBACK);
    // Deleted by hand, not at the end of the scope, so that the close call is in the log before
    // the checks below.
    delete driver;
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].args, (std::vector<intptr_t>{GDU_SHAPE_RECT, 3}));
    EXPECT_EQ(g_seen[2].op, "close");
    for (const Seen &s : g_seen) EXPECT_EQ(s.user, 0x5EED1234u);
}

TEST(UdxCallback, BaseStandsInForEmptyEntries) {
    Started started;
    UdxCallbackTable table = {};
    table.userData = 9;
    Put(table, UDX_CB_DRAW_CHAR, DrawChar);
    Put(table, UDX_CB_POLY_CURVE, Poly);
    UdxCallbackDriver driver(nullptr, &table);
    // DrawChars: three DrawChar calls through the base.
    const uint16_t codes[3] = {'a', 'b', 'c'};
    const POINT at[3] = {{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(driver.DrawChars(3, codes, at), 0);
    ASSERT_EQ(Ops(), (std::vector<std::string>{"DrawChar", "DrawChar", "DrawChar"}));
    EXPECT_EQ(g_seen[2].args, (std::vector<intptr_t>{'c', 5, 6}));
    // A rectangle without its entry arrives as the base's closed path.
    g_seen.clear();
    EXPECT_EQ(driver.Rectangle(nullptr, 0, 0, 2000, 1000, 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(Ops(), std::vector<std::string>{"PolyCurve"});
    const std::vector<intptr_t> &a = g_seen[0].args;
    ASSERT_GE(a[0], 4);
    // Each extreme starts far beyond the opposite side, so the first point replaces all four.
    int32_t minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (int i = 0; i < a[0]; ++i) {
        minX = std::min<int32_t>(minX, a[1 + 3 * i]), maxX = std::max<int32_t>(maxX, a[1 + 3 * i]);
        minY = std::min<int32_t>(minY, a[2 + 3 * i]), maxY = std::max<int32_t>(maxY, a[2 + 3 * i]);
    }
    EXPECT_NEAR(maxX - minX, 2000, 1);  // the centre form halves the size
    EXPECT_NEAR(maxY - minY, 1000, 1);
    // The last node is at 1 + 3(n - 1) + 2 = 3n; a path of five points has it at a[15].
    EXPECT_TRUE(a[3 * a[0]] & 0x08);  // the last node closes the figure
}

TEST(UdxCallback, HostProcedureEntries) {
    Started started;
    UdxCallbackDriver none(nullptr, nullptr);
    // The base's answers are measured on a driver without a table, so the rows below expect
    // whatever the base returns instead of a fixed number.
    const int base1 = none.CallHostProc1(4), base2 = none.CallHostProc2(4);
    struct Row {
        bool with1, with2;
        int expect1, expect2;
        std::vector<std::string> ops;
    } rows[] = {
        {false, true, base1, 72, {"CallHostProc2"}},
        {true, false, 71, base2, {"CallHostProc1"}},
        {true, true, 71, 72, {"CallHostProc1", "CallHostProc2"}},
        {false, false, base1, base2, {}},
    };
    for (const Row &row : rows) {
        g_seen.clear();
        UdxCallbackTable table = {};
        if (row.with1) Put(table, UDX_CB_CALL_HOST_PROC1, Host1);
        if (row.with2) Put(table, UDX_CB_CALL_HOST_PROC2, Host2);
        UdxCallbackDriver driver(nullptr, &table);
        EXPECT_EQ(driver.CallHostProc1(4), row.expect1);
        EXPECT_EQ(driver.CallHostProc2(4), row.expect2);
        EXPECT_EQ(Ops(), row.ops);
        for (const Seen &s : g_seen) EXPECT_EQ(s.args, std::vector<intptr_t>{4});
    }
    // Holds because the last row sets neither entry; a row with entries placed after it would
    // leave records here.
    EXPECT_TRUE(g_seen.empty());  // a null table calls nothing, not even open and close
}

// A text-pulling table as a caller builds it: it claims every capability, so the
// drawing context puts no filter in front and the text arrives whole.
TEST(UdxCallback, TextThroughADrawingContext) {
    Started started;
    UdxCallbackTable table = {};
    Put(table, UDX_CB_QUERY_CAPABILITY, AllCaps);
    Put(table, UDX_CB_SIMPLE_WIDE_TEXT, WideText);
    Put(table, UDX_CB_OPEN, Open);
    Put(table, UDX_CB_CLOSE, Close);
    UdxFront *dc = UdxCreate(UDX_DEV_CALLBACK, &table);
    ASSERT_NE(dc, nullptr);
    // The driver comes directly after the front, which shows that no filter was put between them.
    EXPECT_EQ(dc->Next()->GetDeviceType(), UDX_DEV_CALLBACK);
    const uint16_t text[2] = {'H', 'i'};
    const POINT at[2] = {{0, 0}, {500, 0}};
    EXPECT_EQ(dc->SimpleWideText(nullptr, 3, 0, 1200, 0, nullptr, at, text, 2, nullptr), 0);
    // Destroyed before the log is read, since close is expected as its last record.
    UdxDestroy(dc);
    // Picked out by name because capability queries land in the same log, and their number is of
    // no interest here.
    std::vector<Seen> wide;
    for (const Seen &s : g_seen)
        if (s.op == "SimpleWideText") wide.push_back(s);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].args, (std::vector<intptr_t>{3, 1200, 2, 'H'}));
    EXPECT_EQ(g_seen.front().op, "open");
    EXPECT_EQ(g_seen.back().op, "close");
}

}  // namespace udxcallback_test
