// The check-box tree on the system's tree control, driven with real clicks and the
// space bar. Checks are read back from the items' state images with the tree's own
// messages, and the pressed look from the screen: each of the six state images is
// one plain colour.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/checktree.h"

namespace {

using controlhost::Button;
using controlhost::Key;
using controlhost::Log;
using controlhost::MoveTo;
using controlhost::Pump;

constexpr int ID_TREE = 700;
constexpr int kImage = 16;

// Colours of state images 1 to 6 (index 0 is unused by state images).
const COLORREF kImageColours[7] = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 160, 0),  RGB(0, 0, 255),
                                   RGB(255, 128, 0), RGB(0, 255, 128), RGB(128, 0, 255)};

HIMAGELIST MakeStateImages() {
    HIMAGELIST list = ImageList_Create(kImage, kImage, ILC_COLOR24, 7, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 7 * kImage, kImage);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, strip);
    for (int i = 0; i < 7; i++) {
        HBRUSH brush = CreateSolidBrush(kImageColours[i]);
        RECT r = {i * kImage, 0, (i + 1) * kImage, kImage};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_Add(list, strip, nullptr);
    DeleteObject(strip);
    return list;
}

// The rectangle of the item's text, as the tree reports it.
RECT TextRect(HWND tree, HTREEITEM item) {
    RECT rect = {};
    std::memcpy(&rect, &item, sizeof item);  // the message takes the item in the rectangle
    SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

// The item's state image as the tree holds it.
int StateImage(HWND tree, HTREEITEM item) {
    TVITEMA tv = {};
    tv.mask = TVIF_STATE | TVIF_HANDLE;
    tv.hItem = item;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return -1;
    return static_cast<int>((tv.state & TVIS_STATEIMAGEMASK) >> 12);
}

class CheckTree : public controlhost::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        images_ = MakeStateImages();
        ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS |
                                     TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                 CRect(10, 10, 310, 260), CWnd::FromHandle(dialog_), ID_TREE));
        TreeView_SetImageList(tree_.m_hWnd, images_, TVSIL_STATE);
        root_ = tree_.InsertItem("Root");
        parent_ = tree_.InsertItem("Parent", root_);
        for (const char *name : {"Alpha", "Bravo", "Charlie"}) children_.push_back(tree_.InsertItem(name, parent_));
        other_ = tree_.InsertItem("Other", root_);
        tree_.Expand(root_, TVE_EXPAND);
        tree_.Expand(parent_, TVE_EXPAND);
        tree_.SetCheck(root_, CHECKTREE_CHECKED);
        tree_.UpdateWindow();
        Pump(dialog_, 30);
        Log().clear();
    }
    void TearDown() override {
        tree_.DestroyWindow();
        ImageList_Destroy(images_);
        CHandleMapBase::DeleteAllTemp();
        ControlTest::TearDown();
    }
    // The middle of the item's check box (left of its text).
    POINT Box(HTREEITEM item) {
        RECT text = TextRect(tree_.m_hWnd, item);
        POINT p = {text.left - kImage / 2 - 1, (text.top + text.bottom) / 2};
        TVHITTESTINFO hit = {};
        hit.pt = p;
        SendMessageA(tree_.m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(hit.hItem, item);
        EXPECT_NE(hit.flags & TVHT_ONITEMSTATEICON, 0u) << "the point is on the box";
        return p;
    }
    // The colour the screen shows at the middle of the item's box.
    COLORREF Shown(HTREEITEM item) {
        POINT p = Box(item);
        tree_.UpdateWindow();
        Pump(dialog_);
        HDC dc = GetDC(tree_.m_hWnd);
        COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(tree_.m_hWnd, dc);
        return c;
    }
    void Click(HTREEITEM item) {
        POINT p = Box(item);
        ASSERT_TRUE(MoveTo(tree_.m_hWnd, p.x, p.y));
        Button(true);
        Pump(dialog_, 40);
        Button(false);
        Pump(dialog_, 40);
    }
    std::vector<int> Images() {
        std::vector<int> all = {StateImage(tree_.m_hWnd, root_), StateImage(tree_.m_hWnd, parent_)};
        for (HTREEITEM c : children_) all.push_back(StateImage(tree_.m_hWnd, c));
        all.push_back(StateImage(tree_.m_hWnd, other_));
        return all;
    }

    HIMAGELIST images_ = nullptr;
    CCheckTreeCtrl tree_;
    HTREEITEM root_ = nullptr, parent_ = nullptr, other_ = nullptr;
    std::vector<HTREEITEM> children_;
};

// Images in the order root, parent, Alpha, Bravo, Charlie, other: 1 unchecked,
// 2 checked, 3 partly checked.
TEST_F(CheckTree, ClicksPassChecksDownAndUp) {
    ASSERT_EQ(Images(), (std::vector<int>{2, 2, 2, 2, 2, 2}));

    Click(children_[0]);
    EXPECT_EQ(Images(), (std::vector<int>{3, 3, 1, 2, 2, 2})) << "one of three unchecked";
    EXPECT_EQ(Codes(tree_.m_hWnd), std::vector<int>{CHECKTREEN_TOGGLED});
    EXPECT_EQ(tree_.GetCheck(parent_), CHECKTREE_PARTLY);

    Click(parent_);
    EXPECT_EQ(Images(), (std::vector<int>{2, 2, 2, 2, 2, 2})) << "a partly checked parent checks all";
    Click(root_);
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    Click(children_[2]);
    EXPECT_EQ(Images(), (std::vector<int>{3, 3, 1, 1, 2, 1}));
    EXPECT_EQ(Codes(tree_.m_hWnd).size(), 4u);
    EXPECT_EQ(Shown(children_[2]), kImageColours[2]);
}

TEST_F(CheckTree, PressMovedOffChangesNothing) {
    POINT box = Box(children_[1]);
    ASSERT_TRUE(MoveTo(tree_.m_hWnd, box.x, box.y));
    Button(true);
    Pump(dialog_, 40);
    EXPECT_EQ(StateImage(tree_.m_hWnd, children_[1]), 5) << "pressed look while held";
    EXPECT_EQ(Shown(children_[1]), kImageColours[5]);

    // Off the box onto the item's text, then back on and off again.
    RECT text = TextRect(tree_.m_hWnd, children_[1]);
    ASSERT_TRUE(MoveTo(tree_.m_hWnd, text.left + 10, box.y));
    Pump(dialog_, 40);
    EXPECT_EQ(StateImage(tree_.m_hWnd, children_[1]), 2);
    ASSERT_TRUE(MoveTo(tree_.m_hWnd, box.x, box.y));
    Pump(dialog_, 40);
    EXPECT_EQ(StateImage(tree_.m_hWnd, children_[1]), 5) << "pressed again on the way back";
    POINT otherBox = Box(children_[2]);
    ASSERT_TRUE(MoveTo(tree_.m_hWnd, otherBox.x, otherBox.y));
    Pump(dialog_, 40);
    EXPECT_EQ(StateImage(tree_.m_hWnd, children_[1]), 2) << "another item's box is not this one";
    Button(false);
    Pump(dialog_, 40);

    EXPECT_EQ(Images(), (std::vector<int>{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(Shown(children_[1]), kImageColours[2]);
    EXPECT_TRUE(Codes(tree_.m_hWnd).empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CheckTree, SpaceBarTogglesTheCaretItem) {
    tree_.SelectItem(children_[1]);
    SetFocus(tree_.m_hWnd);
    Pump(dialog_, 30);
    Key(VK_SPACE, true);
    Pump(dialog_, 40);
    EXPECT_EQ(StateImage(tree_.m_hWnd, children_[1]), 5) << "pressed while the key is down";
    EXPECT_TRUE(Codes(tree_.m_hWnd).empty());
    Key(VK_SPACE, false);
    Pump(dialog_, 40);
    EXPECT_EQ(Images(), (std::vector<int>{3, 3, 2, 1, 2, 2}));
    EXPECT_EQ(Codes(tree_.m_hWnd), std::vector<int>{CHECKTREEN_TOGGLED});

    // Without a caret item the space bar does nothing.
    tree_.SelectItem(nullptr);
    Pump(dialog_, 30);
    ASSERT_EQ(tree_.GetSelectedItem(), nullptr) << "the tree lets go of its caret item";
    ASSERT_EQ(GetFocus(), tree_.m_hWnd);
    Key(VK_SPACE, true);
    Pump(dialog_, 40);
    Key(VK_SPACE, false);
    Pump(dialog_, 40);
    EXPECT_EQ(Images(), (std::vector<int>{3, 3, 2, 1, 2, 2}));
    EXPECT_EQ(Codes(tree_.m_hWnd).size(), 1u);
}

// SetCheck from code: the check passes down depth first and every ancestor is
// recomputed; a leaf with no children keeps what it is given.
TEST_F(CheckTree, SetCheckRecomputesAncestors) {
    const struct {
        int item;  // 0 root, 1 parent, 2..4 children, 5 other
        int check;
        std::vector<int> images;
    } cases[] = {
        {5, CHECKTREE_UNCHECKED, {3, 2, 2, 2, 2, 1}},
        {1, CHECKTREE_UNCHECKED, {1, 1, 1, 1, 1, 1}},
        {3, CHECKTREE_PARTLY, {3, 3, 1, 3, 1, 1}},
        {3, CHECKTREE_CHECKED, {3, 3, 1, 2, 1, 1}},
        {0, CHECKTREE_CHECKED, {2, 2, 2, 2, 2, 2}},
    };
    std::vector<HTREEITEM> items = {root_, parent_, children_[0], children_[1], children_[2], other_};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " check " << c.check);
        tree_.SetCheck(items[c.item], c.check);
        EXPECT_EQ(Images(), c.images);
    }
    tree_.Toggle(other_);
    EXPECT_EQ(tree_.GetCheck(other_), CHECKTREE_UNCHECKED);
    EXPECT_TRUE(Codes(tree_.m_hWnd).empty()) << "only the user's toggles are told";
}

}  // namespace
