// The arrowhead editor: the geometry of its commands and drags as a table, and the
// dialog run on a library entry, driven from inside its modal loop: mirror twice and OK
// writes the same record, Cancel leaves the library file as it was, a stem drag far to
// the left gives the largest inset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fills/ui/arredit.h"
#include "fills/fills.h"
#include "graphics/cgi/cgi.h"
#include "fills/tests/outlinetest.h"
#include "fills/ui/outlineview.h"

namespace {

using outlinetest::ReadBytes;

std::vector<uint8_t> MakeRecord(int32_t inset, const std::vector<POINT> &points) {
    const int n = static_cast<int>(points.size());
    std::vector<uint8_t> r(ArrowheadRecordBytes(n));
    ArrowheadHeader h{inset, static_cast<uint16_t>(n), static_cast<uint16_t>(n + 6), 0x1234};
    std::memcpy(r.data(), &h, sizeof h);
    r[10] = 0x08;
    for (int i = 1; i < n; ++i) r[10 + i] = 0x40;
    std::memcpy(r.data() + 10 + n, points.data(), 8 * n);  // points offset n + 6
    return r;
}

POINT PointAt(const std::vector<uint8_t> &r, int i) {
    POINT p;
    std::memcpy(&p, r.data() + 10 + r[4] + 8 * i, 8);
    return p;
}

const std::vector<POINT> kTriangle = {{-300000, 200000}, {400000, 10000}, {-300000, -250000}, {-300000, 200000}};

// The points of a record lie n + 6 or n + 7 bytes past byte 4, mostly off a 4-byte
// boundary: the path view reads them where a POINT may lie, and a command's changes go
// back to the record's own bytes at either offset.
TEST(ArrowheadEditing, PointsAreReadAlignedAndWrittenBackAtEitherOffset) {
    const std::vector<POINT> square = {{-1000, 2000}, {3000, 2000}, {3000, -4000}, {-1000, 2000}};
    for (int spare : {0, 1}) {
        for (int shift : {0, 1, 2, 3}) {
            SCOPED_TRACE("points offset n + " + std::to_string(6 + spare) + ", record at byte " + std::to_string(shift));
            const int n = static_cast<int>(square.size());
            std::vector<uint8_t> bytes(ArrowheadRecordBytes(n) + 8, 0);
            uint8_t *record = bytes.data() + shift;
            ArrowheadHeader h{0, static_cast<uint16_t>(n), static_cast<uint16_t>(n + 6 + spare), 0};
            std::memcpy(record, &h, sizeof h);
            uint8_t *at = record + 4 + h.pointsOffset;
            std::memcpy(at, square.data(), 8 * n);
            {
                const ArrowheadPathView view(record);
                ASSERT_EQ(view.n, n);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(view.points) % alignof(POINT), 0u);
                for (int i = 0; i < n; ++i) EXPECT_TRUE(view.points[i].x == square[i].x && view.points[i].y == square[i].y) << i;
            }
            ArrowEditTranslate(record, {10, -20});
            ArrowEditMirror(record, 1);
            for (int i = 0; i < n; ++i) {
                POINT p;
                std::memcpy(&p, at + 8 * i, 8);
                EXPECT_EQ(p.x, square[i].x + 10) << i;
                EXPECT_EQ(p.y, -(square[i].y - 20)) << i;
            }
        }
    }
}

TEST(ArrowheadEditing, CommandsAndDragGeometry) {
    // Mirroring twice gives the record back byte for byte; centring puts the box on 0.
    std::vector<uint8_t> r = MakeRecord(50000, kTriangle), original = r;
    for (int vertical : {0, 1}) {
        ArrowEditMirror(r.data(), vertical);
        EXPECT_NE(r, original);
        ArrowEditMirror(r.data(), vertical);
        EXPECT_EQ(r, original);
    }
    ArrowEditCentre(r.data(), 0);
    EXPECT_EQ(PointAt(r, 0).x, -350000);
    EXPECT_EQ(PointAt(r, 1).x, 350000);
    ArrowEditCentre(r.data(), 1);
    EXPECT_EQ(PointAt(r, 0).y, 225000);
    EXPECT_EQ(PointAt(r, 2).y, -225000);

    // The stem end: right of the origin 0, past 4 inches 1016000.
    struct Stem {
        int32_t x, inset;
    } stems[] = {{50000, 0}, {-2000000, ARROWEDIT_REACH}, {-123456, 123456}};
    for (const Stem &s : stems) EXPECT_EQ(ArrowEditInsetForStem(s.x), s.inset);

    // Factors: 1 on the anchor, 0.01 past it, at most 100.
    EXPECT_DOUBLE_EQ(ArrowEditFactor(500, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(ArrowEditFactor(-50, 100, 0), 0.01);
    EXPECT_DOUBLE_EQ(ArrowEditFactor(1000000, 1, 0), 100.0);
    EXPECT_DOUBLE_EQ(ArrowEditFactor(300, 200, 100), 2.0);

    // A corner drag asking for twice the width and three times the height: twice both.
    std::vector<uint8_t> s = MakeRecord(0, {{0, 0}, {100000, 0}, {100000, 50000}, {0, 0}});
    const RECT box = {0, 50000, 100000, 0};
    ArrowEditScale(s.data(), AEH_TOP_RIGHT, &box, {100000, 50000}, {200000, 150000});
    EXPECT_EQ(PointAt(s, 1).x, 200000);
    EXPECT_EQ(PointAt(s, 2).y, 100000);
    // An edge handle leaves the other direction alone; dragged past the anchor: 0.01.
    std::vector<uint8_t> e = MakeRecord(0, {{0, 0}, {100000, 0}, {100000, 50000}, {0, 0}});
    ArrowEditScale(e.data(), AEH_RIGHT, &box, {100000, 25000}, {-40000, 99999});
    EXPECT_EQ(PointAt(e, 1).x, 1000);
    EXPECT_EQ(PointAt(e, 2).y, 50000);

    // Moving a node near the stem's edge snaps it onto y = 63500; the box stays in reach.
    std::vector<uint8_t> m = MakeRecord(0, kTriangle);
    POINT o = ArrowEditMoveOffset(m.data(), {400000, 10000}, {1000, 51000}, 3000);
    EXPECT_EQ(o.y, 63500 - 10000);
    EXPECT_EQ(o.x, 1000);
    o = ArrowEditMoveOffset(m.data(), {400000, 10000}, {5000000, -3000000}, 3000);
    EXPECT_EQ(o.x, ARROWEDIT_REACH - 400000);
    EXPECT_EQ(o.y, -ARROWEDIT_REACH + 250000);
    // Within the snap distance of x = 0 the point lands on it.
    o = ArrowEditMoveOffset(m.data(), {400000, 10000}, {-398000, 0}, 3000);
    EXPECT_EQ(o.x, -400000);
}

std::function<void(HWND)> g_script;
void RunScript(HWND dialog) { g_script(dialog); }

class ArrowheadEditorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        char path[MAX_PATH];
        ArrowheadLibraryPath(path, sizeof path);
        library_ = path;
        const std::vector<uint8_t> bytes = MakeRecord(40000, kTriangle);
        MemHandle h = MemAlloc(1, 0, static_cast<uint32_t>(bytes.size()));
        std::memcpy(MemLock(h, 0), bytes.data(), bytes.size());
        ASSERT_EQ(AddArrowhead(h), 1);
        MemFree(h);
        LoadArrowheadLibrary();
        ArrowEditSetShownHook(RunScript);
        ASSERT_NE(owner_.hwnd, nullptr);
    }
    void TearDown() override {
        ArrowEditSetShownHook(nullptr);
        ReleaseArrowheadLibrary();
    }
    int Run(std::function<void(HWND)> script) {
        g_script = std::move(script);
        return ArrowheadEditorRun(owner_.hwnd, GetArrowheadHandle(0));
    }
    outlinetest::Installation install_{"arredit"};
    std::string library_;
    outlinetest::OwnerWindow owner_;
};

void Press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(ArrowheadEditorDialog, MirrorTwiceOkWritesTheSameRecordCancelNothing) {
    const std::vector<uint8_t> before = ReadBytes(library_);
    EXPECT_EQ(Run([](HWND d) {
                  Press(d, ARROWEDIT_MIRROR_X);
                  Press(d, ARROWEDIT_MIRROR_X);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    EXPECT_EQ(ReadBytes(library_), before);
    EXPECT_EQ(Run([](HWND d) {
                  Press(d, ARROWEDIT_MIRROR_Y);
                  PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }),
              0);
    EXPECT_EQ(ReadBytes(library_), before);
    EXPECT_EQ(GetArrowheadCount(), 1);
    // Mirrored once and accepted: the library's entry is the mirror.
    EXPECT_EQ(Run([](HWND d) {
                  Press(d, ARROWEDIT_MIRROR_Y);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    const std::vector<uint8_t> after = ReadBytes(library_);
    ASSERT_EQ(after.size(), before.size());
    int32_t y0;
    std::memcpy(&y0, after.data() + 6 + 14 + 4, 4);  // record at 6, points at 14
    EXPECT_EQ(y0, -200000);
}

TEST_F(ArrowheadEditorDialog, StemDraggedFarLeftGivesTheLargestInset) {
    EXPECT_EQ(Run([](HWND d) {
                  RECT view;
                  GetWindowRect(GetDlgItem(d, ARROWEDIT_VIEW), &view);
                  MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&view), 2);
                  CGIContext *c = CGIGetDC(d);
                  SetArrowheadPreviewMapping(c, 0, &view, ARROW_ORIENT_END);
                  POINT p[2] = {{-40000, 0}, {-1500000, 30000}};
                  CGILPtoDP(c, p, p, 2);
                  CGIReleaseDC(d, c);
                  SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p[0].x, p[0].y));
                  SendMessageA(d, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p[1].x, p[1].y));
                  SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(p[1].x, p[1].y));
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    const auto *r = static_cast<const uint8_t *>(MemLock(GetArrowheadHandle(0), 0));
    ArrowheadHeader h;
    std::memcpy(&h, r, sizeof h);
    EXPECT_EQ(h.inset, ARROWEDIT_REACH);
}

}  // namespace
