// The tab control in a dialog, driven with real clicks and keys: the groups of the
// tabs are shown and hidden (visibility, enabled state and texts read back from the
// windows), the parent hears of each change, and the strip is read back from the
// screen to find the tabs.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/tabctl.h"

namespace {

using controlhost::Button;
using controlhost::Key;
using controlhost::Log;
using controlhost::MoveTo;
using controlhost::Pump;
using controlhost::Text;

enum {
    ID_TAB = 500,
    ID_EMPTY_TAB = 501,
    // First group: ids 600 to 609.
    ID_NAME = 600, ID_APPLY, ID_MARKED, ID_LONG_FITS, ID_LONG_TOO, ID_EDIT,
    // Second group: ids 610 to 619.
    ID_EXTRA = 610, ID_MORE,
};
constexpr UINT IDB_RED_TAB = 30500;  // 40 x 24, pure red (tabctl_test.rc)

struct Control {
    int id;
    const char *cls;
    std::string text;    // as created
    std::string hidden;  // the text while its tab is not shown
    std::string shown;   // the text once its tab is shown again
};

const std::string k123(123, 'x'), k124(124, 'x');

// The first group: access keys of static and button texts only, and only while the
// marked text keeps to 127 characters.
const Control kFirstGroup[] = {
    {ID_NAME, "static", "&Name", "&^  &Name", "&Name"},
    {ID_APPLY, "button", "&Apply", "&^  &Apply", "&Apply"},
    {ID_MARKED, "static", "&^  Kept", "&^  Kept", "Kept"},
    {ID_LONG_FITS, "static", k123, "&^  " + k123, k123},
    {ID_LONG_TOO, "static", k124, k124, k124},
    {ID_EDIT, "edit", "&Edit", "&Edit", "&Edit"},
};

// The services with this program as the class module, so that a tab control made for
// this program loads its bitmaps from here.
class TabCtl : public controlhost::ControlTest {
protected:
    static void SetUpTestSuite() {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        module_ = LoadLibraryA((std::string(binary) + "/bin/davevev.dll").c_str());
        ASSERT_NE(module_, nullptr);
        registry_ = new testsupport::PrivateMachineRegistry;
        UtilSetResourceModule(module_);
        UtilSetClassModule(GetModuleHandleA(nullptr));
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
    }

    HWND MakeTab(int id, int x, int y, int w, int h) {
        return CreateWindowExA(0, "VKX60_TabCtl", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, w, h, dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }
    HWND Child(const char *cls, int id, const std::string &text, int x, int y, DWORD style = 0) {
        return CreateWindowExA(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, 120, 20, dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    static int Selected(HWND tab) { return static_cast<int>(SendMessageA(tab, TABCTLM_GETSELECTED, 0, 0)); }
    static int AddTab(HWND tab, const TabCtlTab &spec) {
        return static_cast<int>(SendMessageA(tab, TABCTLM_ADDTAB, 0, reinterpret_cast<LPARAM>(&spec)));
    }
    // Paints the control and reads the x of every tab edge: the black pixels of a row
    // just under the top of the unselected tabs.
    static std::vector<int> Edges(HWND tab, int *stripHeight = nullptr) {
        RedrawWindow(tab, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump(nullptr);
        RECT client;
        GetClientRect(tab, &client);
        testsupport::DibSurface shot(client.right, client.bottom);
        EXPECT_TRUE(testsupport::CaptureWindow(tab, shot));
        std::vector<int> edges;
        for (int x = 0; x < client.right; x++)
            if (shot.pixel(x, 3) == RGB(0, 0, 0)) edges.push_back(x);
        if (stripHeight) {
            // The bottom line of the strip: the first row black right of the tabs.
            *stripHeight = 0;
            for (int y = 0; y < client.bottom && !*stripHeight; y++)
                if (shot.pixel(client.right / 2 + 40, y) == RGB(0, 0, 0)) *stripHeight = y + 1;
        }
        return edges;
    }
    void Click(HWND window, int x, int y) {
        ASSERT_TRUE(MoveTo(window, x, y));
        Button(true);
        Pump(dialog_, 40);
        Button(false);
        Pump(dialog_, 40);
    }
    void Press(WORD vk) {
        Key(vk, true);
        Pump(dialog_, 30);
        Key(vk, false);
        Pump(dialog_, 30);
    }
    static void ExpectShown(HWND window, bool shown, const char *what) {
        EXPECT_EQ(IsWindowVisible(window) != 0, shown) << what;
        EXPECT_EQ(IsWindowEnabled(window) != 0, shown) << what;
    }
};

TEST_F(TabCtl, ClicksAndArrowsSwitchGroupsOfIds) {
    HWND tab = MakeTab(ID_TAB, 10, 10, 560, 240);
    ASSERT_NE(tab, nullptr);
    std::vector<HWND> first;
    int y = 50;
    for (const Control &c : kFirstGroup) {
        first.push_back(Child(c.cls, c.id, c.text, 20, y));
        y += 24;
    }
    HWND extra = Child("button", ID_EXTRA, "E&xtra", 200, 50, BS_AUTOCHECKBOX);
    HWND more = Child("static", ID_MORE, "&More", 200, 74);
    ASSERT_EQ(AddTab(tab, {"General", 0, 600, 609, nullptr}), 0);
    ASSERT_EQ(AddTab(tab, {"Extra", 0, 610, 619, nullptr}), 1);
    EXPECT_EQ(Selected(tab), -1) << "nothing selected before the first painting";

    std::vector<int> edges = Edges(tab);
    ASSERT_EQ(edges.size(), 3u);
    const int width = edges[1] - edges[0];
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[2], 2 * width);
    EXPECT_EQ(Selected(tab), 0) << "the first painting selects tab 0";
    EXPECT_TRUE(Log().empty()) << "the first selection is no change";
    ExpectShown(first[0], true, "first group");
    ExpectShown(extra, false, "second group");
    ExpectShown(more, false, "second group");
    EXPECT_EQ(Text(extra), "&^  E&xtra");
    EXPECT_EQ(Text(more), "&^  &More");

    Log().clear();
    Click(tab, width + width / 2, 8);
    EXPECT_EQ(Selected(tab), 1);
    EXPECT_EQ(Codes(tab), std::vector<int>{TABCTLN_SELECT});
    EXPECT_EQ(GetFocus(), tab);
    ExpectShown(extra, true, "second group after the click");
    ExpectShown(more, true, "second group after the click");
    EXPECT_EQ(Text(extra), "E&xtra");
    EXPECT_EQ(Text(more), "&More");
    for (size_t i = 0; i < first.size(); i++) {
        SCOPED_TRACE(kFirstGroup[i].cls + std::string(" ") + kFirstGroup[i].text.substr(0, 12));
        ExpectShown(first[i], false, "first group after the click");
        EXPECT_EQ(Text(first[i]), kFirstGroup[i].hidden);
    }

    // Left and Right step, but not past either end; a step that stays is no change.
    struct Step {
        WORD key;
        int selected;
        size_t notes;
    } steps[] = {{VK_LEFT, 0, 1}, {VK_LEFT, 0, 1}, {VK_UP, 0, 1}, {VK_RIGHT, 1, 2}, {VK_DOWN, 1, 2},
                 {VK_UP, 0, 3}};
    Log().clear();
    for (const Step &s : steps) {
        Press(s.key);
        SCOPED_TRACE(testing::Message() << "key " << s.key);
        EXPECT_EQ(Selected(tab), s.selected);
        EXPECT_EQ(Codes(tab).size(), s.notes);
    }
    for (size_t i = 0; i < first.size(); i++) {
        SCOPED_TRACE(kFirstGroup[i].text.substr(0, 12));
        ExpectShown(first[i], true, "first group shown again");
        EXPECT_EQ(Text(first[i]), kFirstGroup[i].shown);
    }
    ExpectShown(extra, false, "second group hidden again");
    EXPECT_EQ(Text(extra), "&^  E&xtra");
}

// Without tabs a click or key names no tab: nothing is selected, nobody is told, and
// only the frame is painted with a strip one pixel wide.
TEST_F(TabCtl, EmptyControlIgnoresClicksAndKeys) {
    HWND tab = MakeTab(ID_EMPTY_TAB, 10, 10, 300, 120);
    ASSERT_NE(tab, nullptr);
    int strip = 0;
    EXPECT_TRUE(Edges(tab, &strip).empty()) << "no tab outlines";
    ASSERT_GT(strip, 3);
    POINT inside = {0, 2}, beside = {1, 2};
    ClientToScreen(tab, &inside);
    ClientToScreen(tab, &beside);
    EXPECT_EQ(SendMessageA(tab, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
    EXPECT_EQ(SendMessageA(tab, WM_NCHITTEST, 0, MAKELPARAM(beside.x, beside.y)), HTTRANSPARENT);

    SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 2));
    SendMessageA(tab, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 2));
    Click(tab, 0, 2);
    SetFocus(tab);
    for (WORD key : {VK_RIGHT, VK_LEFT, VK_DOWN}) Press(key);
    EXPECT_TRUE(IsWindow(tab));
    EXPECT_EQ(Selected(tab), -1);
    EXPECT_EQ(SendMessageA(tab, TABCTLM_SELECT, 0, 0), -1) << "no tab 0 to select";
    EXPECT_TRUE(Log().empty());
}

// Window lists keep each window's own visibility and enabled state across switches.
TEST_F(TabCtl, WindowListsRestoreSavedStates) {
    HWND tab = MakeTab(ID_TAB, 10, 10, 500, 200);
    HWND one = Child("button", 701, "&One", 20, 60);
    HWND two = Child("static", 702, "&Two", 20, 84);
    HWND three = Child("button", 703, "&Three", 20, 60);
    HWND four = Child("button", 704, "&Four", 20, 84);
    EnableWindow(three, FALSE);
    ShowWindow(four, SW_HIDE);
    const HWND firstList[] = {one, two, nullptr};
    const HWND secondList[] = {three, four, nullptr};
    const HWND noWindows[] = {nullptr};
    ASSERT_EQ(AddTab(tab, {"A", 0, 0, 0, firstList}), 0);
    ASSERT_EQ(AddTab(tab, {"B", 0, 0, 0, secondList}), 1);
    EXPECT_EQ(AddTab(tab, {"C", 0, 701, 704, nullptr}), -1) << "an id range among window lists";
    EXPECT_EQ(AddTab(tab, {nullptr, 0, 0, 0, noWindows}), -1) << "neither text nor bitmap";
    ASSERT_EQ(AddTab(tab, {nullptr, IDB_RED_TAB, 0, 0, noWindows}), 2);

    int strip = 0;
    std::vector<int> edges = Edges(tab, &strip);
    ASSERT_EQ(edges.size(), 4u);
    const int width = edges[1];
    EXPECT_GE(width, 40 + 6) << "the bitmap is the widest";
    EXPECT_GE(strip, 24 + 6);
    ExpectShown(one, true, "tab A");
    ExpectShown(three, false, "tab B");
    EXPECT_FALSE(IsWindowVisible(four));
    EXPECT_EQ(Text(four), "&^  &Four") << "marked also when hidden already";

    // The bitmap fills its tab but 2 pixels (and the outline) on each side.
    {
        RECT client;
        GetClientRect(tab, &client);
        testsupport::DibSurface shot(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(tab, shot));
        const COLORREF red = RGB(255, 0, 0);
        EXPECT_EQ(shot.count(red), shot.count(red, 2 * width + 2, 0, 3 * width - 1, strip));
        int left = -1, right = -1;
        for (int x = 0; x < client.right; x++)
            if (shot.pixel(x, strip / 2 + 1) == red) {
                if (left < 0) left = x;
                right = x;
            }
        EXPECT_EQ(left, 2 * width + 2);
        EXPECT_EQ(right, 3 * width - 2);
    }

    Log().clear();
    EXPECT_EQ(SendMessageA(tab, TABCTLM_SELECT, 1, 0), 0);
    EXPECT_EQ(Codes(tab), std::vector<int>{TABCTLN_SELECT});
    EXPECT_TRUE(IsWindowVisible(three));
    EXPECT_FALSE(IsWindowEnabled(three)) << "the dialog's own disabling stays";
    EXPECT_FALSE(IsWindowVisible(four)) << "the dialog's own hiding stays";
    EXPECT_TRUE(IsWindowEnabled(four));
    EXPECT_EQ(Text(three), "&Three");
    ExpectShown(one, false, "tab A");
    ExpectShown(two, false, "tab A");

    // A change the dialog makes while the tab is shown is kept for the next time.
    EnableWindow(three, TRUE);
    Click(tab, width / 2, 8);
    EXPECT_EQ(Selected(tab), 0);
    ExpectShown(one, true, "tab A again");
    ExpectShown(two, true, "tab A again");
    Click(tab, width + width / 2, 8);
    EXPECT_EQ(Selected(tab), 1);
    ExpectShown(three, true, "tab B again");
    EXPECT_EQ(Codes(tab).size(), 3u);

    Click(tab, 2 * width + width / 2, 8);
    EXPECT_EQ(Selected(tab), 2) << "the bitmap tab";
    ExpectShown(three, false, "tab B hidden by the bitmap tab");
    EXPECT_EQ(Codes(tab).size(), 4u);
}

}  // namespace
