// Owner-drawn menu items measured through OwnerMenuHandle and drawn on a memory
// device context in test colours, then read back pixel by pixel; the marks come from
// the resource library.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/look/look.h"
#include "testsupport/privreg.h"
#include "testsupport/surface.h"
#include "ui/uikit.h"
#include "base/base.h"

namespace {

using testsupport::DibSurface;

// The seven colours differ from one another, so a pixel read back shows which role painted it.
// kWhite is the fill of a fresh surface and is assigned to no system colour, so a white pixel was
// left alone.
constexpr COLORREF kFace = RGB(200, 200, 200), kShadow = RGB(100, 0, 0), kLight = RGB(0, 220, 0),
                   kText = RGB(0, 0, 150), kHighlight = RGB(255, 0, 255), kGray = RGB(0, 120, 120),
                   kWhite = RGB(255, 255, 255);

// The POS_ values are zero-based positions in the order in which SetUp appends the items. If an
// AppendMenuA call moves, the matching name has to move with it.
enum { SLOT = 3, POS_SEPARATOR = 0, POS_OPEN, POS_TITLE, POS_POPUP, POS_RADIO, POS_LONG };

// The slot goes into the low word and the position into the high word: Data(3, 1) is 0x00010003.
ULONG_PTR Data(int slot, int position) { return MAKELONG(slot, position); }

// The library is started once for the suite, while menu, test colours and brushes are made anew
// for each test. A test that changes the library's use count must put it back, because later tests
// share it.
class OwnerMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registry_ = new testsupport::PrivateMachineRegistry;
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        // A failed ASSERT returns from SetUpTestSuite here, before a null pointer could reach the
        // std::string below.
        ASSERT_NE(binary, nullptr);
        resources_ = LoadLibraryA((std::string(binary) + "/bin/davevev.dll").c_str());
        ASSERT_NE(resources_, nullptr);
        UtilSetResourceModule(resources_);
        UtilSetClassModule(GetModuleHandleA(nullptr));
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
    }
    static void TearDownTestSuite() {
        // The library ends while the resource module is still loaded and the private registry
        // still exists, the reverse of the order in SetUpTestSuite.
        UtilLibTerm();
        UtilSetResourceModule(nullptr);
        FreeLibrary(resources_);
        delete registry_;
    }
    void SetUp() override {
        const int indexes[] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT, COLOR_HIGHLIGHT,
                               COLOR_GRAYTEXT};
        const COLORREF colours[] = {kFace, kShadow, kLight, kText, kHighlight, kGray};
        // The colours are set first and the brushes made afterwards; TearDown keeps the same order
        // when it puts the real colours back.
        UiSetSysColorsForTest(indexes, colours, 6);
        UiCreateBrushes();
        menu_ = CreatePopupMenu();
        AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu_, MF_STRING, 101, "Open");
        // A string item with id 0 is the title case. The separator has id 0 as well, so the id
        // alone does not tell the two apart.
        AppendMenuA(menu_, MF_STRING, 0, "Layers");
        AppendMenuA(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "More");
        AppendMenuA(menu_, MF_STRING, 102, "Radio");
        // 103 characters, well past the 80 at which a text is cut for measuring.
        long_ = std::string(100, 'W') + "END";
        AppendMenuA(menu_, MF_STRING, 103, long_.c_str());
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        // The mask names the type alone, so the item keeps the id and the text it was appended
        // with.
        info.fMask = MIIM_FTYPE;
        info.fType = MFT_STRING | MFT_RADIOCHECK;
        SetMenuItemInfoA(menu_, POS_RADIO, TRUE, &info);
        // Null here means the slot was empty before, which for later tests depends on TearDown
        // having cleared it.
        EXPECT_EQ(OwnerMenuSetSlot(SLOT, menu_), nullptr);
    }
    void TearDown() override {
        // The slot lets go of the menu before the handle dies. DestroyMenu also frees the "More"
        // submenu, so that one needs no call of its own.
        OwnerMenuSetSlot(SLOT, nullptr);
        DestroyMenu(menu_);
        UiSetSysColorsForTest(nullptr, nullptr, 0);
        UiCreateBrushes();
    }
    // WM_MEASUREITEM as a window procedure hands it on.
    static SIZE Measure(UINT id, ULONG_PTR data) {
        MEASUREITEMSTRUCT m = {};
        m.CtlType = ODT_MENU;
        m.itemID = id;
        m.itemData = data;
        // A recognisable start value lets a test tell "not measured" from a measured size;
        // SlotsWithoutMenuDoNothing looks for exactly this value.
        m.itemWidth = m.itemHeight = 0xdeadbeef;
        EXPECT_EQ(OwnerMenuHandle(nullptr, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m)), 0);
        return {static_cast<LONG>(m.itemWidth), static_cast<LONG>(m.itemHeight)};
    }
    void Draw(DibSurface &on, UINT id, ULONG_PTR data, UINT state, RECT rect, UINT action = ODA_DRAWENTIRE) {
        DRAWITEMSTRUCT d = {};
        d.CtlType = ODT_MENU;
        d.itemID = id;
        d.itemAction = action;
        d.itemState = state;
        // For menu items Windows passes the menu handle in hwndItem, hence the cast.
        d.hwndItem = reinterpret_cast<HWND>(menu_);
        d.hDC = on.dc();
        d.rcItem = rect;
        d.itemData = data;
        EXPECT_EQ(OwnerMenuHandle(nullptr, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d)), 0);
        // GDI may hold drawing calls back in a batch, so they are flushed before the surface's
        // pixels are read.
        GdiFlush();
    }
    // The text extent in the dialog font, measured here on its own.
    static SIZE Extent(const std::string &text) {
        HDC screen = GetDC(nullptr);
        HGDIOBJ old = SelectObject(screen, UiGetDialogFont());
        SIZE size = {};
        GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);
        return size;
    }
    static SIZE MarkSize() {
        HBITMAP mark = LoadBitmapA(resources_, MAKEINTRESOURCEA(IDB_OWNERMENU_CHECK));
        BITMAP info = {};
        GetObjectA(mark, sizeof info, &info);
        DeleteObject(mark);
        return {info.bmWidth, info.bmHeight};
    }

    static testsupport::PrivateMachineRegistry *registry_;
    static HMODULE resources_;
    HMENU menu_ = nullptr;
    std::string long_;
};
testsupport::PrivateMachineRegistry *OwnerMenu::registry_ = nullptr;
HMODULE OwnerMenu::resources_ = nullptr;

TEST_F(OwnerMenu, MeasuresSeparatorsTitlesAndItems) {
    const SIZE mark = MarkSize();
    ASSERT_EQ(mark.cx, 16);
    ASSERT_EQ(mark.cy, 16);
    const SIZE open = Extent("Open"), layers = Extent("Layers"), more = Extent("More");
    // Texts are cut at 80 characters.
    const SIZE cut = Extent(long_.substr(0, 80));
    // An item is its text plus a 16 pixel mark column on both sides plus 8: a text 40 wide gives
    // 40 + 32 + 8 = 80. A title has no mark columns and adds 4. The popup entry comes with
    // 0xFFFFFFFF, the value GetMenuItemID gives for a submenu.
    const struct {
        const char *what;
        UINT id;
        int position;
        LONG width, height;
    } cases[] = {
        {"separator", 0, POS_SEPARATOR, 9, 9},
        {"item", 101, POS_OPEN, open.cx + 2 * 16 + 8, std::max<LONG>(open.cy, 16) + 4},
        {"title", 0, POS_TITLE, layers.cx + 4, std::max<LONG>(layers.cy, 16) + 4},
        {"popup entry", 0xFFFFFFFF, POS_POPUP, more.cx + 2 * 16 + 8, std::max<LONG>(more.cy, 16) + 4},
        {"long text", 103, POS_LONG, cut.cx + 2 * 16 + 8, std::max<LONG>(cut.cy, 16) + 4},
    };
    for (const auto &c : cases) {
        SIZE got = Measure(c.id, Data(SLOT, c.position));
        EXPECT_EQ(got.cx, c.width) << c.what;
        EXPECT_EQ(got.cy, c.height) << c.what;
    }
}

// A text 60 pixels wide and not higher than the marks (13 in the usual dialog font,
// 12 in this prefix's) gets a 16 x 16 mark column on either side: 100 x 20.
TEST_F(OwnerMenu, SixtyWideMeasuresHundredByTwenty) {
    std::string text;
    for (const char *candidate : {"Open a Map", "Properties", "Zoom To Fit", "Map Layers", "Paste Links"}) {
        SIZE e = Extent(candidate);
        // The height must not exceed 16, so that the mark decides the item's height: 16 + 4 = 20.
        // If several candidates fit, the last one is used.
        if (e.cx == 60 && e.cy >= 12 && e.cy <= 16) text = candidate;
    }
    if (text.empty()) GTEST_SKIP() << "no candidate text is 60 pixels wide in this dialog font";
    // The slot was set before this change, so the expected width holds only if the text is read
    // from the menu at measuring time.
    ModifyMenuA(menu_, POS_OPEN, MF_BYPOSITION | MF_STRING, 101, text.c_str());
    SIZE got = Measure(101, Data(SLOT, POS_OPEN));
    EXPECT_EQ(got.cx, 100) << text;
    EXPECT_EQ(got.cy, 20) << text;
}

TEST_F(OwnerMenu, SlotsWithoutMenuDoNothing) {
    EXPECT_EQ(OwnerMenuSetSlot(10, menu_), nullptr);
    EXPECT_EQ(OwnerMenuSetSlot(-1, menu_), nullptr);
    // Slots 10 and 0xFFFF are the ones refused above, slot 5 is given no menu here, and position
    // 40 lies past the menu's last item.
    const ULONG_PTR nothing[] = {Data(10, POS_OPEN), Data(0xFFFF, POS_OPEN), Data(5, POS_OPEN),
                                 Data(SLOT, 40)};
    for (ULONG_PTR data : nothing) {
        SCOPED_TRACE(testing::Message() << "item data " << std::hex << data);
        SIZE got = Measure(101, data);
        EXPECT_EQ(static_cast<DWORD>(got.cx), 0xdeadbeefu);
        EXPECT_EQ(static_cast<DWORD>(got.cy), 0xdeadbeefu);
        DibSurface on(60, 30, kWhite);
        Draw(on, 101, data, ODS_SELECTED | ODS_CHECKED, {5, 5, 55, 25});
        EXPECT_EQ(on.count(kWhite), 60 * 30);
    }
    // Only whole drawing and selection changes are drawn, not a focus change.
    DibSurface on(60, 30, kWhite);
    Draw(on, 101, Data(SLOT, POS_OPEN), 0, {5, 5, 55, 25}, ODA_FOCUS);
    EXPECT_EQ(on.count(kWhite), 60 * 30);
}

TEST_F(OwnerMenu, DrawsSeparator) {
    DibSurface on(80, 30, kWhite);
    // Painting runs wider than rcItem: columns 9 to 61 are coloured while 8 and 62 stay white.
    // Rows 9 and 19 stay white too. The groove is a shadow row at (10 + 19) / 2 = 14 with a light
    // row below it.
    Draw(on, 0, Data(SLOT, POS_SEPARATOR), 0, {10, 10, 60, 19});
    // R = (10, 10, 61, 19), middle row 14.
    const struct {
        int x, y;
        COLORREF colour;
    } pixels[] = {{30, 12, kFace},   {30, 14, kShadow}, {30, 15, kLight}, {30, 17, kFace},  {60, 12, kShadow},
                  {61, 12, kShadow}, {9, 12, kLight},   {62, 12, kWhite}, {30, 9, kWhite},  {30, 19, kWhite},
                  {10, 12, kFace},   {8, 12, kWhite}};
    for (const auto &p : pixels) EXPECT_EQ(on.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(OwnerMenu, DrawsTitleLightOnDark) {
    DibSurface on(100, 40, kWhite);
    Draw(on, 0, Data(SLOT, POS_TITLE), 0, {10, 10, 80, 30});
    // R = (10, 10, 82, 30) in the text colour.
    EXPECT_EQ(on.pixel(12, 12), kText);
    EXPECT_EQ(on.pixel(81, 12), kText);
    EXPECT_EQ(on.pixel(40, 29), kShadow) << "bottom line";
    EXPECT_EQ(on.pixel(83, 20), kShadow) << "right column";
    EXPECT_EQ(on.pixel(9, 20), kFace) << "left column";
    // A lower bound is used because the number of letter pixels depends on the font.
    EXPECT_GT(on.count(kFace, 10, 10, 82, 29), 10) << "the title's text in the face colour";
}

// Selected and normal items, checked with either mark, grey when disabled, and the
// text that would vanish on the selection shown in the highlight colour.
TEST_F(OwnerMenu, DrawsItemsWithMarks) {
    const struct {
        const char *what;
        int position;
        UINT state;
        // buttonText is what COLOR_BTNTEXT is set to for the case, and text is the colour the
        // letters should end up in. In the last case the button text equals the selected
        // background, so the letters are expected in the highlight colour.
        COLORREF back, text, buttonText;
        bool radio;
    } cases[] = {
        {"plain", POS_OPEN, 0, kFace, kText, kText, false},
        {"selected", POS_OPEN, ODS_SELECTED, kShadow, kText, kText, false},
        {"grayed", POS_OPEN, ODS_GRAYED, kFace, kGray, kText, false},
        {"checked", POS_OPEN, ODS_CHECKED, kFace, kText, kText, false},
        {"radio", POS_RADIO, ODS_CHECKED | ODS_SELECTED, kShadow, kText, kText, true},
        {"text as shadow", POS_OPEN, ODS_SELECTED, kShadow, kHighlight, kShadow, false},
    };
    // The marks as the resource library holds them.
    DibSurface marks(32, 16, kWhite);
    // The two marks lie side by side, the check at x = 0 and the radio mark at x = 16, so that 16
    // * c.radio finds the right one below.
    for (int i = 0; i < 2; i++) {
        HBITMAP mark = LoadBitmapA(resources_, MAKEINTRESOURCEA(IDB_OWNERMENU_CHECK + i));
        HDC source = CreateCompatibleDC(marks.dc());
        HGDIOBJ old = SelectObject(source, mark);
        BitBlt(marks.dc(), 16 * i, 0, 16, 16, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(mark);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int indexes[] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNTEXT, COLOR_HIGHLIGHT,
                               COLOR_GRAYTEXT};
        const COLORREF colours[] = {kFace, kShadow, kLight, c.buttonText, kHighlight, kGray};
        UiSetSysColorsForTest(indexes, colours, 6);
        UiCreateBrushes();
        DibSurface on(140, 40, kWhite);
        // R = (10, 8, 131, 30); the mark column starts at 12, the text at 30.
        Draw(on, 101, Data(SLOT, c.position), c.state, {10, 8, 130, 30});
        EXPECT_EQ(on.pixel(11, 9), c.back);
        EXPECT_EQ(on.pixel(129, 9), c.back);
        EXPECT_EQ(on.pixel(130, 9), kShadow) << "right column";
        EXPECT_EQ(on.pixel(131, 9), kShadow) << "right column";
        EXPECT_EQ(on.pixel(9, 9), kLight) << "left column";
        EXPECT_GT(on.count(c.text, 30, 8, 129, 30), 5) << "text";
        // The check makes sense only where the button text colour is neither the expected text
        // colour nor the background, as in the grayed case. Otherwise those pixels are there by
        // right.
        if (c.text != c.buttonText && c.buttonText != c.back) {
            EXPECT_EQ(on.count(c.buttonText, 30, 8, 129, 30), 0);
        }
        EXPECT_EQ(on.count(c.text, 10, 8, 30, 30), 0) << "nothing of the text left of its column";
        if (c.state & ODS_CHECKED) {
            int differ = 0;
            // The item is 22 rows high and the mark 16, so the mark starts at 8 + (22 - 16) / 2 =
            // 11.
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) differ += on.pixel(12 + x, 11 + y) != marks.pixel(16 * c.radio + x, y);
            EXPECT_EQ(differ, 0) << "the mark, centred in its column";
        } else {
            EXPECT_EQ(on.count(c.back, 12, 11, 28, 27), 16 * 16) << "no mark";
        }
    }
}

TEST_F(OwnerMenu, UseCountKeepsMarksUntilTheLastEnd) {
    const SIZE open = Extent("Open");
    const LONG withMarks = open.cx + 2 * 16 + 8;
    EXPECT_EQ(OwnerMenuInit(), 1);
    // The suite's own start holds one use. The count runs 1, 2 after the start above, 1 here, then
    // 0, where the two mark columns vanish from the width. The last start brings it back to 1 for
    // the tests that follow and for TearDownTestSuite.
    OwnerMenuTerm();
    EXPECT_EQ(Measure(101, Data(SLOT, POS_OPEN)).cx, withMarks) << "one use is left";
    OwnerMenuTerm();
    EXPECT_EQ(Measure(101, Data(SLOT, POS_OPEN)).cx, open.cx + 8) << "no marks after the last use";
    OwnerMenuTerm();  // unmatched
    EXPECT_EQ(OwnerMenuInit(), 1);
    EXPECT_EQ(Measure(101, Data(SLOT, POS_OPEN)).cx, withMarks) << "an unmatched end does not stop the next start";
}

TEST(EnableDlgItems, SetsEachListedItem) {
    HWND parent = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND items[4];
    for (int i = 0; i < 4; i++)
        items[i] = CreateWindowExA(0, "button", "", WS_CHILD, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(101 + i)), nullptr, nullptr);
    // The zero ends the list, so 104 behind it stays enabled, and 102 is not listed.
    const int some[] = {101, 103, 0, 104};
    EnableDlgItems(parent, FALSE, some);
    const bool expected[] = {false, true, false, true};
    for (int i = 0; i < 4; i++) EXPECT_EQ(IsWindowEnabled(items[i]) != 0, expected[i]) << 101 + i;
    EnableDlgItems(parent, TRUE, some);
    // A null list changes nothing: the buttons enabled by the call before must still be enabled.
    EnableDlgItems(parent, FALSE, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(IsWindowEnabled(items[i])) << 101 + i;
    DestroyWindow(parent);
}

}  // namespace
