// The palette view and the fixed palette strip: layout clamps and defaults, scrolling,
// picking, reordering the user palette by dragging, drops and the strip's notices.
#include "ui/colour/tests/colouruitest.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using colouruitest::At;
using colouruitest::Capture;
using colouruitest::Parent;
using colouruitest::PixelAt;
using colouruitest::Rgb;

class PaletteViewTest : public colouruitest::Fixture {
protected:
    // The control is attached but shows no view yet. Each test picks its layout, usually through
    // Show.
    void SetUp() override {
        colouruitest::Fixture::SetUp();
        control = parent.Child(200, 10, 10, 320, 240);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(ClrCtrlAttach(context, control, 1, 0, ClrUIClassModule(), nullptr));
    }
    void TearDown() override {
        DestroyWindow(control);
        colouruitest::Fixture::TearDown();
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            // The remainder is taken before the subtraction, so each component stays between 0 and
            // 255. Entry 13 is 260 % 256 = 4, 255 - 117 = 138 and 65.
            const ClrColor c = Rgb(i * 20 % 256, 255 - i * 9 % 256, i * 5 % 256);
            ASSERT_GE(PalAppendColor(context, &c, ("c" + std::to_string(i)).c_str()), 0);
        }
    }
    // The user palette from its first entry; callers change what they need.
    PaletteLayout Base(int type = PAL_TYPE_USER) {
        // Columns and rows stay 0, which asks for the defaults of the palette type.
        PaletteLayout layout = {};
        layout.palette = context;
        layout.type = type;
        layout.selection = 0;
        layout.topIndex = 0;
        return layout;
    }
    bool Show(int type, int columns, int rows, int listMode = 0) {
        PaletteLayout layout = Base(type);
        layout.columns = columns;
        layout.rows = rows;
        layout.listMode = listMode;
        const bool ok = ClrCtrlSetView(parent.hwnd, 200, CCV_PALETTE, &layout) != 0;
        UpdateWindow(control);
        // Messages gathered while the view was set up are dropped, so that later counts take in
        // only what the test does.
        parent.Take(0);
        return ok;
    }
    // Asks the control for the layout it holds, which may differ from the one passed in because
    // values are clamped.
    PaletteLayout Layout() {
        PaletteLayout out = {};
        SendMessageA(control, CCM_GETLAYOUT, 0, reinterpret_cast<LPARAM>(&out));
        return out;
    }
    std::string NameAt(int index) {
        ClrColor c;
        char name[PAL_DECORATED_SIZE] = "";
        PalGetColor(context, PAL_TYPE_USER, index, &c, name);
        return name;
    }
    POINT CellCentre(int index) {
        const ClrCtrlData *d = ClrCtrlGetData(control);
        // Cells run row by row: with 8 columns, entry 10 is column 2 of row 1. The top index is
        // not taken off, so the point is right only while the view starts at entry 0.
        return {(index % d->columns) * d->cellWidth + d->cellWidth / 2, (index / d->columns) * d->cellHeight + d->cellHeight / 2};
    }
    ClrCtrlData *data() { return ClrCtrlGetData(control); }
    Parent parent;
    HWND control = nullptr;
};

TEST_F(PaletteViewTest, LayoutClampsAndDefaults) {
    Fill(5);
    // 0 means the default and is not clamped to 1, so rows become 8. A negative number does go to
    // 1, and anything too large to 80.
    ASSERT_TRUE(Show(PAL_TYPE_USER, 100, 0));
    EXPECT_EQ(Layout().columns, 80);
    EXPECT_EQ(Layout().rows, 8);
    ASSERT_TRUE(Show(PAL_TYPE_USER, -3, 200));
    EXPECT_EQ(Layout().columns, 1);
    EXPECT_EQ(Layout().rows, 80);
    // Rows come before columns here, while Show takes columns first.
    const struct {
        int type, rows, columns;
    } defaults[] = {{1, 8, 8}, {2, 8, 9}, {3, 6, 7}, {5, 8, 8}, {7, 8, 8}, {11, 8, 8}};
    for (const auto &d : defaults) {
        ASSERT_TRUE(Show(d.type, 0, 0)) << d.type;
        EXPECT_EQ(data()->rows, d.rows) << d.type;
        EXPECT_EQ(data()->columns, d.columns) << d.type;
    }
    EXPECT_FALSE(Show(4, 0, 0));
    EXPECT_FALSE(Show(12, 0, 0));
    // A refused type leaves the control as it was, still on the last type from the table.
    EXPECT_EQ(data()->type, 11);
}

TEST_F(PaletteViewTest, ListModeLineScrollMovesAPage) {
    Fill(40);
    ASSERT_TRUE(Show(PAL_TYPE_USER, 0, 0, 1));
    ASSERT_EQ(data()->rows, 8);
    ASSERT_EQ(data()->columns, 1);
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 0);
    SendMessageA(control, CCM_LINEDOWN, 0, 0);
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 8);
    SendMessageA(control, CCM_LINEDOWN, 0, 0);
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 16);
    SendMessageA(control, CCM_LINEUP, 0, 0);
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 8);
    // In grid mode a line is one row.
    ASSERT_TRUE(Show(PAL_TYPE_USER, 4, 3));
    SendMessageA(control, CCM_LINEDOWN, 0, 0);
    // The top index counts entries, so one row of 4 columns moves it by 4.
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 4);
    // The last rows stop the scrolling: 40 entries in 4 columns are 10 rows, 3 shown.
    for (int i = 0; i < 20; ++i) SendMessageA(control, CCM_LINEDOWN, 0, 0);
    // The highest top row is 10 - 3 = 7, and 7 * 4 = 28. Further steps are ignored.
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 28);
    // The answer is the old top index. The new one is rounded down to the start of its row: 9 / 4
    // is row 2, which begins at entry 8.
    EXPECT_EQ(SendMessageA(control, CCM_SETTOPINDEX, 9, 0), 28);
    EXPECT_EQ(SendMessageA(control, CCM_GETTOPINDEX, 0, 0), 8);
}

TEST_F(PaletteViewTest, DragReordersTheUserPalette) {
    Fill(10);
    ASSERT_TRUE(Show(PAL_TYPE_USER, 8, 2));
    const POINT from = CellCentre(0), to = CellCentre(3);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
    // The press alone starts the drag state. Moving and releasing over another cell completes the
    // reorder.
    EXPECT_EQ(data()->dragState, 1);
    SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, At(to.x, to.y));
    SendMessageA(control, WM_LBUTTONUP, 0, At(to.x, to.y));
    // The entry is taken out and put in at 3, and those it passed move up one place: c0 c1 c2 c3
    // becomes c1 c2 c3 c0.
    EXPECT_EQ(NameAt(3), "c0");
    EXPECT_EQ(NameAt(0), "c1");
    EXPECT_EQ(NameAt(2), "c3");
    // The selection follows the entry that was moved instead of staying at its old place.
    EXPECT_EQ(SendMessageA(control, CCM_GETSEL, 0, 0), 3);
    // The drop after the reorder carries screen coordinates, as every drop does.
    auto drops = parent.Take(CCM_DROPCOLOR);
    ASSERT_EQ(drops.size(), 1u);
    POINT screen = to;
    ClientToScreen(control, &screen);
    // The two coordinates travel whole, one in each parameter, and are not packed together.
    EXPECT_EQ(static_cast<LONG>(drops[0].w), screen.x);
    EXPECT_EQ(drops[0].l, screen.y);
    EXPECT_TRUE(context->userSlot.modified);
}

TEST_F(PaletteViewTest, ClickBelowTheLastEntrySelectsItWithoutADrag) {
    Fill(10);
    ASSERT_TRUE(Show(PAL_TYPE_USER, 8, 2));
    // The first pixel line under the last row of cells, so the press hits no entry.
    const int below = data()->rows * data()->cellHeight;
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(5, below));
    EXPECT_EQ(data()->dragState, 0);
    // The selection is limited to the last entry, 9, while lastHit keeps the raw position 10, one
    // past it.
    EXPECT_EQ(SendMessageA(control, CCM_GETSEL, 0, 0), 9);
    EXPECT_EQ(data()->lastHit, 10);
    // Released over a real cell on purpose: as no drag was started, nothing may be moved or
    // dropped.
    SendMessageA(control, WM_LBUTTONUP, 0, At(CellCentre(2).x, CellCentre(2).y));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(NameAt(i), "c" + std::to_string(i));
    EXPECT_TRUE(parent.Take(CCM_DROPCOLOR).empty());
    // A press on a cell reports its colour with the control as the value.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(CellCentre(4).x, CellCentre(4).y));
    SendMessageA(control, WM_LBUTTONUP, 0, At(CellCentre(4).x, CellCentre(4).y));
    auto posted = parent.Take(CCN_COLORCHANGED);
    ASSERT_EQ(posted.size(), 1u);
    // The control's id, 200, is the other half of the notice.
    EXPECT_EQ(posted[0].w, 200u);
    EXPECT_EQ(posted[0].l, reinterpret_cast<LPARAM>(control));
    ClrColor c;
    SendMessageA(control, CCM_GETCOLOR, 0, reinterpret_cast<LPARAM>(&c));
    ClrColor expected;
    PalGetColor(context, PAL_TYPE_USER, 4, &expected, nullptr);
    EXPECT_TRUE(ClrEqual(&c, &expected));
}

TEST_F(PaletteViewTest, DropsInsertNewAndMoveKnownColours) {
    Fill(6);
    ASSERT_TRUE(Show(PAL_TYPE_USER, 8, 2));
    // A drop message carries only a screen point. The control gets the colour and its name from
    // the parent, which replies with this answer.
    parent.answer.color = Rgb(1, 2, 3);
    std::strcpy(parent.answer.name, "dropped");
    POINT p = CellCentre(2);
    ClientToScreen(control, &p);
    SendMessageA(control, CCM_DROPCOLOR, static_cast<WPARAM>(p.x), p.y);
    EXPECT_EQ(NameAt(2), "dropped");
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 7);
    // The same colour dropped on another cell moves there.
    p = CellCentre(5);
    ClientToScreen(control, &p);
    // The colour is already in the palette, so the entry is moved and the count stays at 7.
    SendMessageA(control, CCM_DROPCOLOR, static_cast<WPARAM>(p.x), p.y);
    EXPECT_EQ(NameAt(5), "dropped");
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 7);
    // A point off the control does nothing.
    SendMessageA(control, CCM_DROPCOLOR, 0, 0);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 7);
    // Delete and replace act on the selection.
    SendMessageA(control, CCM_SETSEL, 1, 0);
    // Before this the order is c0 c1 c2 c3 c4 dropped c5. Taking out entry 1 moves the rest up, so
    // c2 is at 1 and dropped at 4.
    SendMessageA(control, CCM_DELETECOLOR, 0, 0);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 6);
    EXPECT_EQ(NameAt(1), "c2");
    EXPECT_EQ(NameAt(4), "dropped");
    std::strcpy(parent.answer.name, "replaced");
    // Only the name in the answer has changed. The replacement goes ahead although entry 4 has the
    // same colour.
    SendMessageA(control, CCM_REPLACECOLOR, 0, 0);
    EXPECT_EQ(NameAt(1), "replaced");
}

TEST_F(PaletteViewTest, EmptyPaletteAnswersAnEmptyName) {
    ASSERT_TRUE(Show(PAL_TYPE_USER, 0, 0));
    PalEntry entry;
    // Filled with letters first, so an empty name shows that the control wrote one even though
    // there is no entry to report.
    std::memset(&entry, 'x', sizeof entry);
    SendMessageA(control, CCM_GETSELCOLOR, 0, reinterpret_cast<LPARAM>(&entry));
    EXPECT_EQ(entry.name[0], '\0');
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    BmpImage *shot = Capture(control);
    ASSERT_NE(shot, nullptr);
    // Only button-face cells.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(PixelAt(shot, data()->cellWidth / 2, data()->cellHeight / 2), face);
    BmpDestroy(shot);
}

TEST_F(PaletteViewTest, SwatchesShowTheirColours) {
    Fill(12);
    ASSERT_TRUE(Show(PAL_TYPE_USER, 6, 2));
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    BmpImage *shot = Capture(control);
    ASSERT_NE(shot, nullptr);
    ClrBmpWrite(shot, (testfiles::CurrentDir() + "\\userpalette.bmp").c_str());
    // Starts at 1 because Base selects entry 0, and the selected cell is left out of the
    // comparison.
    for (int i = 1; i < 12; ++i) {
        ClrColor c;
        PalGetColor(context, PAL_TYPE_USER, i, &c, nullptr);
        const POINT p = CellCentre(i);
        // The components are stored blue first, so comp[2] is the red value.
        EXPECT_EQ(PixelAt(shot, p.x, p.y), RGB(c.comp[2], c.comp[1], c.comp[0])) << i;
    }
    BmpDestroy(shot);
    // A fixed palette of process colours shows its colours too.
    ASSERT_TRUE(Show(1, 0, 0));
    ASSERT_GT(data()->count, 0);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    shot = Capture(control);
    ClrBmpWrite(shot, (testfiles::CurrentDir() + "\\process.bmp").c_str());
    int dark = 0;
    for (int i = 0; i < 8; ++i) {
        const POINT p = CellCentre(i);
        const COLORREF c = PixelAt(shot, p.x, p.y);
        // The comparison counts as 0 or 1, adding one for a nearly black cell whose channels sum
        // to less than 30. Fewer than half of the eight may be that dark.
        dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 30;
    }
    EXPECT_LT(dark, 4);
    BmpDestroy(shot);
}

TEST_F(PaletteViewTest, FixedStripReportsPicksAndMovesToItsOwner) {
    Fill(9);
    HWND owner = parent.hwnd;
    // The owner is handed over by address in the creation parameter. The strip gets no id, which
    // is why the low word of its command is 0 below.
    HWND strip = CreateWindowA(CLRUI_FIXPALETTE, "", WS_CHILD | WS_VISIBLE, 10, 260, 300, 40, parent.hwnd, nullptr,
                               ClrUIClassModule(), &owner);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(ClrCtrlAttach(context, strip, 1, 0, ClrUIClassModule(), nullptr));
    PaletteLayout layout = Base();
    layout.columns = 10;
    layout.rows = 1;
    layout.noScrollBar = 1;
    layout.horizontal = 1;
    ASSERT_EQ(SendMessageA(strip, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&layout)), 1);
    UpdateWindow(strip);
    parent.Take(0);
    const ClrCtrlData *d = ClrCtrlGetData(strip);
    // The middle of the third cell, so the pick must select entry 2.
    const int x = d->cellWidth * 2 + d->cellWidth / 2, y = d->cellHeight / 2;
    SendMessageA(strip, WM_RBUTTONDOWN, MK_RBUTTON, At(x, y));
    SendMessageA(strip, WM_RBUTTONUP, 0, At(x, y));
    auto commands = parent.Take(WM_COMMAND);
    // Press and release together send one command, in the usual form: the notice in the high word
    // and the strip's handle as the value.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].w), 0);
    EXPECT_EQ(HIWORD(commands[0].w), CCN_COLORCHANGED);
    EXPECT_EQ(commands[0].l, reinterpret_cast<LPARAM>(strip));
    // The button is remembered with the pick, 2 for the right one and 1 for the left, so the owner
    // can ask which was used.
    EXPECT_EQ(SendMessageA(strip, FSM_GETPICKBUTTON, 0, 0), 2);
    EXPECT_EQ(SendMessageA(strip, CCM_GETSEL, 0, 0), 2);
    ClrColor c, expected;
    SendMessageA(strip, CCM_GETCOLOR, 0, reinterpret_cast<LPARAM>(&c));
    PalGetColor(context, PAL_TYPE_USER, 2, &expected, nullptr);
    EXPECT_TRUE(ClrEqual(&c, &expected));
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    SendMessageA(strip, WM_LBUTTONUP, 0, At(x, y));
    EXPECT_EQ(SendMessageA(strip, FSM_GETPICKBUTTON, 0, 0), 1);
    parent.Take(0);
    // No button is down, so this is a hover and not a pick. Messages from the click were dropped
    // first so that one command is exact.
    SendMessageA(strip, WM_MOUSEMOVE, 0, At(x, y));
    commands = parent.Take(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(HIWORD(commands[0].w), CCN_HOVER);
    // This answer lets the strip take clicks without its window becoming the active one.
    EXPECT_EQ(SendMessageA(strip, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    // A release without a press sends nothing.
    SendMessageA(strip, WM_LBUTTONUP, 0, At(x, y));
    EXPECT_TRUE(parent.Take(WM_COMMAND).empty());
    // The fixture destroys only its own control, so the strip, attached to the same context, has
    // to go here before teardown.
    DestroyWindow(strip);
}

}  // namespace

namespace {

TEST_F(PaletteViewTest, CheckBoxSwitchesToTheListAndBack) {
    Fill(30);
    PaletteLayout layout = Base();
    layout.withCheckBox = 1;
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 200, CCV_PALETTE, &layout));
    HWND box = data()->checkBox;
    ASSERT_NE(box, nullptr);
    // The box is a child of the parent, beside the control and not inside it. The window property
    // is what leads from the box back to its control.
    EXPECT_EQ(GetParent(box), parent.hwnd);
    EXPECT_EQ(GetPropA(box, "CTRLPROP"), control);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // A click on the box checks it and lays the palette out as a list.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // Queued messages are worked off before the box and the layout are read.
    parent.Pump();
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(data()->layout.listMode, 1);
    EXPECT_EQ(data()->columns, 1);
    // Setting the check by message sends no click notice, so the control has to be told
    // separately. The columns then return to the default of 8, as the layout asked for 0.
    SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageA(control, CCM_CHECKCHANGED, 0, 0);
    EXPECT_EQ(data()->layout.listMode, 0);
    EXPECT_EQ(data()->columns, 8);
    // Another view removes the box.
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 200, CCV_RGB_CUBE, nullptr));
    EXPECT_EQ(data()->checkBox, nullptr);
    // The box is destroyed and not merely hidden. As it belongs to the parent, the control has to
    // see to that itself.
    EXPECT_FALSE(IsWindow(box));
}

TEST_F(PaletteViewTest, OverviewStripArrowsRepeatOnTimer920) {
    Fill(100);
    PaletteLayout layout = Base();
    layout.columns = 6;
    layout.rows = 4;
    layout.noScrollBar = 1;
    layout.withStrip = 1;
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 200, CCV_PALETTE, &layout));
    UpdateWindow(control);
    // Read back from the control, since the strip's rectangle means something only if the request
    // for a strip was kept.
    ASSERT_EQ(data()->layout.withStrip, 1);
    const RECT s = data()->stripRect;
    // With the strip the view counts in rows: 99 / 6 = 16 is the row of the last entry. The view
    // may scroll until that row is at the top, further than in the plain grid.
    EXPECT_EQ(data()->topMax, (100 - 1) / 6);
    // The down arrow under the strip scrolls a line at once and on every timer 920.
    const int x = s.left + 4, y = s.bottom + 8;
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // State 4 means an arrow is held, unlike 1 for a dragged entry.
    EXPECT_EQ(data()->dragState, 4);
    EXPECT_EQ(data()->top, 1);
    // The ticks are sent by hand, so the test need not wait: top goes from 1 to 2 to 3.
    SendMessageA(control, WM_TIMER, CC_TIMER_REPEAT, 0);
    SendMessageA(control, WM_TIMER, CC_TIMER_REPEAT, 0);
    EXPECT_EQ(data()->top, 3);
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    // A tick that arrives after the release must not scroll any more.
    SendMessageA(control, WM_TIMER, CC_TIMER_REPEAT, 0);
    EXPECT_EQ(data()->top, 3);
    // A press on the strip jumps there: its bottom is the end of the palette.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s.left + 2, s.bottom - 1));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(s.left + 2, s.bottom - 1));
    // One row short is accepted, as a pixel position on the strip has to be converted to a row.
    EXPECT_GE(data()->top, data()->topMax - 1);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    BmpImage *shot = Capture(control);
    // Nothing in the test compares this picture; only the positions above are checked.
    ClrBmpWrite(shot, (testfiles::CurrentDir() + "\\strip.bmp").c_str());
    BmpDestroy(shot);
}

}  // namespace
