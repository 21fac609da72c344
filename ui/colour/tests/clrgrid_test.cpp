// The blend grid: sizes, corners, live update, finding colours, adding the grid to a
// nearly full user palette, and the blended colours written for grid_ref.py (a numpy
// port of the corner blend).
#include "ui/colour/tests/colouruitest.h"

#include <cstdio>
#include <cstring>

namespace {

using colouruitest::Parent;
using colouruitest::Rgb;

class BlendGridTest : public colouruitest::Fixture {
protected:
    // Each test starts with a control already showing the blend grid at its default size. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        colouruitest::Fixture::SetUp();
        control = parent.Child(300, 10, 10, 300, 300);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(ClrCtrlAttach(context, control, 1, 0, ClrUIClassModule(), nullptr));
        ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 300, CCV_BLEND_GRID, nullptr));
    }
    void TearDown() override {
        // The control is attached to the context, so it goes before the base fixture is torn down.
        DestroyWindow(control);
        colouruitest::Fixture::TearDown();
    }
    // SendMessageA returns only after the control has handled the message, so the address of a
    // local may be passed.
    LRESULT Send(UINT message, WPARAM w = 0, const void *l = nullptr) {
        return SendMessageA(control, message, w, reinterpret_cast<LPARAM>(l));
    }
    ClrCtrlData *data() { return ClrCtrlGetData(control); }
    void Dump(const char *name) {
        FILE *f = std::fopen((testfiles::CurrentDir() + "\\" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        const ClrCtrlData *d = data();
        // The first line holds rows, columns and model, followed by the four corners and then the
        // cells row by row. The reader depends on this order.
        std::fprintf(f, "%d %d %d\n", d->gridRows, d->gridColumns, d->gridModel);
        for (int k = 0; k < 4; ++k)
            std::fprintf(f, "%d %d %d %d %d\n", d->corner[k].model, d->corner[k].comp[0], d->corner[k].comp[1],
                         d->corner[k].comp[2], d->corner[k].comp[3]);
        for (int k = 0; k < d->gridRows * d->gridColumns; ++k) {
            const ClrColor &c = d->gridColours[k];
            std::fprintf(f, "%d %d %d %d %d\n", c.model, c.comp[0], c.comp[1], c.comp[2], c.comp[3]);
        }
        std::fclose(f);
    }
    Parent parent;
    HWND control = nullptr;
};

TEST_F(BlendGridTest, SizesAndCorners) {
    EXPECT_EQ(Send(CCM_GETGRIDSIZE), 6);
    // Sizes are steps and not cell counts: step 0 gives 3 cells a side, 9 gives 12, and 10 jumps
    // to 25.
    EXPECT_EQ(Send(CCM_GRIDROWS, 0), 3);
    EXPECT_EQ(Send(CCM_GRIDCOLUMNS, 9), 12);
    EXPECT_EQ(Send(CCM_GRIDROWS, 10), 25);
    Send(CCM_SETGRIDSIZE, 10);
    ASSERT_NE(data()->gridColours, nullptr);
    EXPECT_EQ(data()->gridRows * data()->gridColumns, 625);
    // The corner cells are the corners.
    const int last = 624;
    // Cells run row by row. With 25 columns, 24 ends the first row, 600 = 24 * 25 starts the last
    // and 624 ends it, so the corners are ordered top left, top right, bottom left, bottom right.
    for (auto [cell, corner] : {std::pair{0, 0}, {24, 1}, {600, 2}, {last, 3}})
        EXPECT_EQ(std::memcmp(&data()->gridColours[cell], &data()->corner[corner], sizeof(ClrColor)), 0) << cell;
    Dump("grid_rgb.txt");
    Send(CCM_SETGRIDSIZE, 0);
    EXPECT_EQ(data()->gridRows * data()->gridColumns, 9);
}

TEST_F(BlendGridTest, ModelsConvertTheCorners) {
    Send(CCM_SETGRIDMODEL, 2);
    // The view is set again after each change of model, and the corners are checked only then.
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 300, CCV_BLEND_GRID, nullptr));
    EXPECT_EQ(data()->corner[0].model, CLR_CMYK_PERCENT);
    EXPECT_EQ(data()->current.model, CLR_CMYK_PERCENT);
    Send(CCM_SETGRIDSIZE, 4);
    Dump("grid_cmyk.txt");
    Send(CCM_SETGRIDMODEL, 6);
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 300, CCV_BLEND_GRID, nullptr));
    EXPECT_EQ(data()->corner[1].model, CLR_HSB);
    // Read from the control so that the check holds at whatever size is set: the last cell of the
    // first row is corner 1.
    const int n = data()->gridColumns;
    EXPECT_EQ(std::memcmp(&data()->gridColours[n - 1], &data()->corner[1], sizeof(ClrColor)), 0);
}

TEST_F(BlendGridTest, LiveUpdateAndRebuild) {
    EXPECT_EQ(Send(CCM_GETLIVE), 0);
    const ClrColor red = Rgb(255, 0, 0);
    // The message counts corners from 1 while the corner array counts from 0, so corner 1 shows up
    // in cell 0.
    Send(CCM_SETCORNER, 1, &red);
    // With live update off the cell keeps its old blend until a rebuild is asked for.
    EXPECT_NE(std::memcmp(&data()->gridColours[0], &red, sizeof red), 0);
    Send(CCM_REBUILDGRID);
    EXPECT_EQ(std::memcmp(&data()->gridColours[0], &red, sizeof red), 0);
    Send(CCM_TOGGLELIVE);
    int live = 0;
    // The flag is written through the pointer, so live can become 1 only if the control stores it.
    Send(CCM_GETLIVE, 0, &live);
    EXPECT_EQ(live, 1);
    const ClrColor yellow = Rgb(255, 255, 0);
    Send(CCM_SETCORNER, 1, &yellow);
    // No rebuild was sent this time: with live update on, setting the corner was enough.
    EXPECT_EQ(std::memcmp(&data()->gridColours[0], &yellow, sizeof yellow), 0);
    ClrColor back = {};
    Send(CCM_GETCORNER, 1, &back);
    EXPECT_TRUE(ClrEqual(&back, &yellow));
    Send(CCM_SETCORNER, 5, &red);  // no fifth corner
    Send(CCM_GETCORNER, 1, &back);
    EXPECT_TRUE(ClrEqual(&back, &yellow));
}

TEST_F(BlendGridTest, FindComparesWholeRecords) {
    ClrColor c = data()->gridColours[13];
    EXPECT_EQ(Send(CCM_FINDGRIDCOLOR, 0, &c), 13);
    // Only a field outside the components changes, and the search then finds nothing. Callers must
    // pass an exact copy of the cell.
    c.paletteType = 7;
    EXPECT_EQ(Send(CCM_FINDGRIDCOLOR, 0, &c), -1);
    Send(CCM_SETGRIDSEL, 20);
    EXPECT_EQ(data()->gridSelection, 20);
    // An index past the last cell is ignored and the old selection stays.
    Send(CCM_SETGRIDSEL, 500);
    EXPECT_EQ(data()->gridSelection, 20);
}

TEST_F(BlendGridTest, PressPicksAndReports) {
    UpdateWindow(control);
    const ClrCtrlData *d = data();
    // The point skips a border of one pixel, then 3 cells across and 2 down, and lands 2 pixels
    // inside. That is column 3 of row 2, hence index 2 * columns + 3.
    const int x = 1 + 3 * d->gridCellWidth + 2, y = 1 + 2 * d->gridCellHeight + 2;
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    EXPECT_EQ(d->gridSelection, 2 * d->gridColumns + 3);
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    auto posted = parent.Take(CCN_COLORCHANGED);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].l, reinterpret_cast<LPARAM>(control));
    EXPECT_TRUE(ClrEqual(&d->current, &d->gridColours[d->gridSelection]));
    // Pressed and released at one point is only a pick, so no drop is sent.
    EXPECT_TRUE(parent.Take(CCM_DROPCOLOR).empty());
    // Released outside: dropped with the screen point.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // The packed x is a 16-bit value: -20 travels as 65516 and has to be read back as signed to
    // count as outside.
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(-20, y));
    EXPECT_EQ(parent.Take(CCM_DROPCOLOR).size(), 1u);
}

TEST_F(BlendGridTest, AddingToANearlyFullPaletteCountsWhatDoesNotFit) {
    Send(CCM_SETGRIDSIZE, 0);
    for (int i = 0; i < 3000; ++i) {
        // The first two components are the digits of i in base 256, so all 3000 colours differ.
        const ClrColor c = Rgb(i % 256, i / 256, 7);
        char name[16];
        std::snprintf(name, sizeof name, "n%d", i);
        ASSERT_GE(PalAppendColor(context, &c, name), 0);
    }
    // The smallest grid has 9 cells. The answer is the number that found no place, and the palette
    // ends exactly at its limit.
    EXPECT_EQ(Send(CCM_ADDGRIDTOPALETTE), 3);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), PAL_USER_MAX);
    // Colours already there with an empty name are not added again.
    EXPECT_EQ(Send(CCM_ADDGRIDTOPALETTE), 3);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), PAL_USER_MAX);
}

}  // namespace
