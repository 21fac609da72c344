// Handle editing of the polygon geometries on a view's drawing context (a DIB section
// showing 1000 x 1000 world units, y up, at 10 units a pixel): pick rectangles, picking
// and dragging a handle, and inverted marks that leave no trace.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "objects/wgeopoly.h"
#include "objects/wpickrect.h"

namespace wgedit_test {

// Checks mouse editing of shapes by comparing whole bitmaps. The fixture gives each test a blank
// white bitmap behind a scaled drawing context; a test then sends presses, drags and releases in
// world units and takes pixel snapshots between the steps. A shape reacts only between BeginEdit
// and EndEdit, and a press has to select a handle before a drag can move it.
const int kSize = 100;

struct View : ::testing::Test {
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    CGIContext *cgi = nullptr;
    void SetUp() override {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSize;
        // A negative height makes the section top-down, so bits starts at the top row.
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void *p = nullptr;
        section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        old = SelectObject(dc, section);
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        cgi = CGIAttachDC(dc);
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, 1000, 1000);
        // With the origin at the bottom edge and a negative y extent, world y = 500 lands on pixel
        // row 100 - 500 / 10 = 50.
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
    }
    void TearDown() override {
        CGIDetachDC(cgi);
        // GDI does not delete a bitmap that is still selected into a context, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(section);
        DeleteDC(dc);
    }
    std::vector<uint32_t> Pixels() {
        // GDI may batch drawing calls; without the flush, a direct read of the bits could miss the
        // latest ones.
        GdiFlush();
        return std::vector<uint32_t>(bits, bits + kSize * kSize);
    }
};

TEST_F(View, PickRectanglesAroundWorldPoints) {
    RECT r;
    MakePickRect(cgi, 500, 500, &r, 4);
    EXPECT_NEAR(r.left, 460, 1);
    EXPECT_NEAR(r.right, 540, 1);
    EXPECT_NEAR(r.top, 540, 1) << "top is the larger y";
    EXPECT_NEAR(r.bottom, 460, 1);
    MakePickRect(cgi, 500, 500, &r, 0);
    EXPECT_EQ(r.right - r.left, 1) << "an empty width is widened by one unit";
    EXPECT_EQ(r.top - r.bottom, 1);
}

TEST_F(View, HandlesArePickedDraggedAndLeaveNoTrace) {
    WGeoRect rect(RECT{200, 800, 800, 200}, 1);
    ASSERT_EQ(rect.GetRadius(), 75);
    ASSERT_EQ(rect.GetHandleCount(), 8);
    const std::vector<uint32_t> clean = Pixels();
    // Handle 0 sits one radius in from the left corner, at 200 + 75 = 275 on the top edge, so this
    // press would hit it during editing.
    EXPECT_FALSE(rect.OnButtonDown(cgi, 0, 275, 800)) << "not being edited";

    rect.BeginEdit();
    rect.DrawMarks(cgi);
    const std::vector<uint32_t> marked = Pixels();
    EXPECT_NE(marked, clean) << "the handles are shown";
    EXPECT_FALSE(rect.OnButtonDown(cgi, 0, 500, 500)) << "no handle there";
    EXPECT_EQ(rect.GetSelectedHandle(), -1);
    EXPECT_EQ(Pixels(), marked);
    EXPECT_TRUE(rect.OnButtonDown(cgi, 0, 290, 790)) << "within 4 pixels of handle 0";
    EXPECT_EQ(rect.GetSelectedHandle(), 0);
    EXPECT_NE(Pixels(), marked) << "the picked handle is filled";
    EXPECT_TRUE(rect.DragMove(cgi, 290, 790, 330, 790));
    // The radius comes from the pointer's position, 330 - 200 = 130, and not from the 40 units
    // dragged, which would give 115.
    EXPECT_EQ(rect.GetRadius(), 130);
    ASSERT_NE(rect.GetEditPath(), nullptr);
    EXPECT_EQ(rect.GetEditPath()->GetPoints()[0].x, 330) << "the edit path follows";
    EXPECT_TRUE(rect.OnButtonUp(cgi));
    EXPECT_EQ(rect.GetSelectedHandle(), -1);
    rect.DrawMarks(cgi);
    EXPECT_EQ(Pixels(), clean) << "drawn twice, the marks are gone";
    rect.EndEdit();
    EXPECT_EQ(rect.GetEditPath(), nullptr);
    EXPECT_FALSE(rect.DragMove(cgi, 0, 0, 1, 1));

    // A star's handle under a transform: found at its world place.
    WGeoStar star(RECT{100, 900, 900, 100}, 5);
    star.BeginEdit();
    const POINT h2 = star.GetWorldHandle(2);
    EXPECT_TRUE(star.OnButtonDown(cgi, 0, h2.x + 20, h2.y - 20));
    EXPECT_EQ(star.GetSelectedHandle(), 2);
    // Nothing was drawn before the press, so whatever press and release invert must cancel out by
    // itself.
    star.OnButtonUp(cgi);
    star.DrawMarks(cgi);
    star.DrawMarks(cgi);
    EXPECT_EQ(Pixels(), clean);
    star.EndEdit();
}

}  // namespace wgedit_test
