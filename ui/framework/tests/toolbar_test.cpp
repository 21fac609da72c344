// The framework toolbar without input: row layout for its shapes and sizes, painting
// from the image strips, item sets, command updates, the toolbar system's tables and
// lists, and the toolbar combo box's notifications and drop-down sizing.
#include "testsupport/toolbartest.h"

namespace {

using namespace tbtest;
using testsupport::DibSurface;

// Each expected size is the button count times the cell width plus 16, by the cell height plus 12.
// Cells are 24x22, 32x30 and 40x38 for modes 0, 1 and 2, so two buttons in mode 1 ask for 2 * 32 +
// 16 = 80 by 30 + 12 = 42.
TEST_F(ToolBarFixture, HorizontalShapeAsksForOneRowOfCells) {
    struct Case {
        int mode, count, cx, cy;
    } cases[] = {{0, 1, 24 + 16, 34}, {0, 3, 3 * 24 + 16, 34}, {0, 7, 7 * 24 + 16, 34},
                 {1, 2, 2 * 32 + 16, 42}, {2, 2, 2 * 40 + 16, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << " buttons");
        // The bar is not created as a window: the size must follow from the layout mode and the
        // items alone.
        WNorvaToolBar bar;
        bar.m_nLayoutMode = c.mode;
        for (int i = 0; i < c.count; ++i) bar.InsertItem(i, kPlain, nullptr);
        EXPECT_EQ(bar.CalcLayoutSize(WDOCK_TOP), CSize(c.cx, c.cy));
        EXPECT_EQ(bar.CalcLayoutSize(WDOCK_BOTTOM), CSize(c.cx, c.cy));
    }
}

TEST_F(ToolBarFixture, EmptyBarAsksForOneCellAndItsMargins) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        WNorvaToolBar bar;
        bar.m_nLayoutMode = mode;
        CSize cell = WToolButtonSize(mode);
        for (int shape = 1; shape <= 5; ++shape)
            EXPECT_EQ(bar.CalcLayoutSize(shape), CSize(cell.cx + 16, cell.cy + 12));
        // Shape 6 lies just past the last valid shape and answers an empty size, not the one-cell
        // minimum.
        EXPECT_EQ(bar.CalcLayoutSize(6), CSize(0, 0));
    }
}

// Rows of a floating layout at a width: the index of the first item of every row.
std::vector<int> RowStarts(WNorvaToolBar &bar, int width) {
    // The height of 1 is no limit. Rows may run below it, so the width alone decides where they
    // break.
    RECT rc = {0, 0, width, 1};
    bar.LayoutItems(&rc, TRUE, WDOCK_FLOATING);
    std::vector<int> starts;
    // Item tops are not negative, so -1 makes the first button open row 0.
    int lastTop = -1;
    for (int i = 0; i < bar.GetItemCount(); ++i) {
        RECT item;
        bar.GetItem(i)->GetRect(&item);
        // A separator can stand at a row's edge but is not counted as its start. In the "group to
        // next row" case item 3 is the separator and the second row is reported as starting at
        // item 4.
        if (bar.GetItem(i)->IsSeparator()) continue;
        if (item.top > lastTop) {
            starts.push_back(i);
            lastTop = item.top;
        }
    }
    return starts;
}

// Buttons are 24 wide. At 132 one group of three takes 72, but both groups need at least 144, so
// the second moves down whole. At 90 three buttons (72) fit and a fourth (96) does not, so the
// group of five breaks at item 3. At 10 not even one button fits, yet each row still gets one.
TEST_F(ToolBarFixture, FloatingRowsWrapAtGroups) {
    struct Case {
        const char *name;
        std::vector<UINT> items;
        int width;
        std::vector<int> starts;
    } cases[] = {
        // The second group does not fit after the first: it starts a row of its own.
        {"group to next row", {kPlain, kPlain, kPlain, 0, kPlain, kPlain, kPlain}, 132, {0, 4}},
        // A group longer than a row breaks at the button that overflows; the group
        // after it still starts on a fresh row.
        {"long group", {kPlain, kPlain, kPlain, kPlain, kPlain, 0, kPlain, kPlain}, 90, {0, 3, 6}},
        // Narrower than one button: one button per row.
        {"narrow", {kPlain, kPlain, kPlain}, 10, {0, 1, 2}},
        {"wide", {kPlain, 0, kPlain, kPlain}, 1000, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WNorvaToolBar bar;
        // Inserting at the current count appends, which keeps the list's order. A 0 in the list
        // makes a separator.
        for (UINT n : c.items) bar.InsertItem(bar.GetItemCount(), n, nullptr);
        // RowStarts also lays the bar out at this width. The left-edge check below reads the
        // positions it leaves in the items, so it has to come after this call.
        EXPECT_EQ(RowStarts(bar, c.width), c.starts);
        // Rows start at the same left edge.
        for (int start : c.starts) {
            RECT rc;
            bar.GetItem(start)->GetRect(&rc);
            EXPECT_EQ(rc.left, 6);
        }
    }
}

TEST_F(ToolBarFixture, FloatingSizeFollowsTheFloatingWidth) {
    WNorvaToolBar bar;
    for (int i = 0; i < 3; ++i) bar.InsertItem(i, kPlain, nullptr);
    // A width too small for one button is accepted and gives a single column. The resulting outer
    // size is kept in m_sizeFloating.
    bar.SetFloatingWidth(10);
    // One column: three rows of 22 from 4, then 4 below.
    EXPECT_EQ(bar.m_sizeFloating, CSize(24 + 16, 4 + 3 * 22 + 4 + 4));
    // The largest int stands for no width limit: all three buttons share a row, 3 * 24 + 16 = 88
    // wide and 4 + 22 + 4 + 4 = 34 high.
    bar.SetFloatingWidth(0x7FFFFFFF);
    EXPECT_EQ(bar.m_sizeFloating, CSize(3 * 24 + 16, 34));
    // FitWidthToHeight works from the rectangle's height and rewrites its width. A height of 30
    // has room for one row, so the width becomes 72 + 12 = 84, 4 less than the floating size.
    RECT rc = {0, 0, 0, 34 - 4};
    bar.FitWidthToHeight(&rc);
    EXPECT_EQ(rc.right - rc.left, 3 * 24 + 12);  // one row fits the height
    // ShrinkWidth trims the width to what the columns need: 40 holds one column of 24, so 24 + 12
    // = 36 remains.
    RECT narrow = {0, 0, 40, 0};
    bar.ShrinkWidth(&narrow);
    EXPECT_EQ(narrow.right - narrow.left, 24 + 12);
}

TEST_F(ToolBarFixture, PaintDrawsEachButtonFromItsCell) {
    // The strip depends on both the mode and the command. kFrameRow and kNoNewline share row 3,
    // column 5, so a button drawn from the wrong strip shows up as a wrong colour even when its
    // cell is right.
    struct Case {
        int mode;
        UINT command;
        int strip, row, col;
    } cases[] = {
        {0, kFrameRow, 3, 3, 5}, {0, kNoNewline, 1, 3, 5}, {0, kPlain, 3, 0, 0}, {0, kOther, 3, 2, 7},
        {1, kFrameRow, 2, 3, 5}, {1, kNoNewline, 0, 3, 5}, {1, kOther, 2, 2, 7},
        {2, kFrameRow, 3, 3, 5}, {2, kNoNewline, 1, 3, 5},
    };
    for (int mode = 0; mode < 3; ++mode) {
        WNorvaToolBar *pBar = MakeBar({kFrameRow, 0, kNoNewline, kPlain, kOther}, mode);
        CRect client;
        pBar->GetClientRect(&client);
        // The surface starts out in a colour that no part of the bar should have. Any pixel still
        // in that colour at the end was not painted.
        DibSurface surface(client.Width(), client.Height(), RGB(1, 2, 3));
        // Painting goes straight into the memory surface, so the result does not depend on the
        // window being visible or uncovered.
        pBar->DoPaint(CDC::FromHandle(surface.dc()));
        // The picture is for looking at by hand; no check reads it back.
        surface.saveBmp("toolbar_paint_mode" + std::to_string(mode) + ".bmp");
        for (const Case &c : cases) {
            if (c.mode != mode) continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", command " << c.command);
            WToolItem *pItem = nullptr;
            for (int i = 0; i < pBar->GetItemCount(); ++i)
                if (pBar->GetItem(i)->m_nCommand == c.command) pItem = pBar->GetItem(i);
            ASSERT_NE(pItem, nullptr);
            // One pixel from the middle of the button is compared with the colour expected for
            // that strip, row and column.
            CPoint centre = Centre(pItem);
            EXPECT_EQ(surface.pixel(centre.x, centre.y), CellColour(c.strip, c.row, c.col));
        }
        // The background is the button face, never left unpainted.
        EXPECT_EQ(surface.count(RGB(1, 2, 3)), 0);
        // Each mode gets a bar of its own, so this one is removed before the next is made.
        DeleteToolBar(pBar);
    }
}

TEST_F(ToolBarFixture, ItemsOfDisabledAndCheckedButtonsDrawTheirState) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kPlain, kPlain});
    // The casts are unchecked. They hold because kPlain builds a WToolButtonItem; another command
    // in these places could build another type.
    auto *pDisabled = static_cast<WToolButtonItem *>(pBar->GetItem(1));
    auto *pChecked = static_cast<WToolButtonItem *>(pBar->GetItem(2));
    pDisabled->Enable(FALSE);
    pChecked->SetCheck(1);
    EXPECT_EQ(pChecked->GetCheck(), 1);
    // A check value of 3 reads back as -1. The state is then set to 1 again, because the draw
    // flags tested at the end belong to a checked button.
    pChecked->SetCheck(3);
    EXPECT_EQ(pChecked->GetCheck(), -1);
    pChecked->SetCheck(1);
    CRect client;
    pBar->GetClientRect(&client);
    DibSurface surface(client.Width(), client.Height());
    pBar->DoPaint(CDC::FromHandle(surface.dc()));
    COLORREF cell = CellColour(3, 0, 0);
    CPoint c0 = Centre(pBar->GetItem(0)), c1 = Centre(pBar->GetItem(1));
    EXPECT_EQ(surface.pixel(c0.x, c0.y), cell);
    // The exact embossed colour is not predicted, just that it differs from the cell's own colour,
    // which the enabled button beside it does show.
    EXPECT_NE(surface.pixel(c1.x, c1.y), cell);  // embossed
    // Each flag is masked out, so other draw flags may be set as well: 0x4 goes with the disabled
    // button and 0x1 with the checked one.
    EXPECT_EQ(pDisabled->GetDrawFlags() & 0x4u, 0x4u);
    EXPECT_EQ(pChecked->GetDrawFlags() & 0x1u, 0x1u);
}

// The command whose text has both parts gives a prompt and a tip. The one without a newline gives
// neither, not its whole text as a prompt.
TEST_F(ToolBarFixture, StatusAndTipTextsSplitAtTheNewline) {
    WNorvaToolBar bar;
    WToolItem *pWith = bar.InsertItem(0, kFrameRow, nullptr);
    WToolItem *pWithout = bar.InsertItem(1, kNoNewline, nullptr);
    CString prompt, tip;
    pWith->GetStatusText(prompt);
    pWith->GetToolTipText(tip);
    EXPECT_STREQ(prompt, "Run the first command");
    EXPECT_STREQ(tip, "First");
    // The strings are cleared so that text left over from the first item cannot be taken for an
    // answer from the second.
    prompt.Empty();
    tip.Empty();
    pWithout->GetStatusText(prompt);
    pWithout->GetToolTipText(tip);
    EXPECT_TRUE(prompt.IsEmpty());
    EXPECT_TRUE(tip.IsEmpty());
}

TEST_F(ToolBarFixture, InsertItemAttachesFromTheTable) {
    WNorvaToolBar bar;
    // A command without a table row answers null and adds nothing. The indexes further down
    // confirm it, as they count three items, not four.
    EXPECT_EQ(bar.InsertItem(0, 9999, nullptr), nullptr);  // no row
    // Positions out of range are accepted: -5 puts the item at the front and 100, below, at the
    // end. After the insert at 0 the order is pFirst, pLinked, pLast, so pLast has index 2.
    WToolItem *pLinked = bar.InsertItem(-5, kLinked, nullptr);
    ASSERT_NE(pLinked, nullptr);
    // A linked item carries both commands of its pair, while m_nCommand holds the one in effect. A
    // new bar is horizontal, so that is kLinked.
    EXPECT_EQ(pLinked->m_nHorzCommand, kLinked);
    EXPECT_EQ(pLinked->m_nVertCommand, kVertical);
    EXPECT_EQ(pLinked->m_nCommand, kLinked);
    EXPECT_TRUE(pLinked->m_bHorizontal);
    WToolItem *pLast = bar.InsertItem(100, kPlain, nullptr);
    WToolItem *pFirst = bar.InsertItem(0, kFrameRow, nullptr);
    EXPECT_EQ(bar.IndexOf(pFirst), 0);
    EXPECT_EQ(bar.IndexOf(pLast), 2);
    EXPECT_EQ(bar.IndexOf(nullptr), -1);
    // The current-command flyout takes its default command and that command's image.
    auto *pCurrent = static_cast<WToolCurrentFlyoutItem *>(bar.InsertItem(3, kCurrent, nullptr));
    EXPECT_EQ(pCurrent->m_nCurrentCommand, kDefault);
    // For this item IsTabStop answers the current command, not a plain yes, so callers must not
    // compare the result with 1 or TRUE.
    EXPECT_EQ(pCurrent->IsTabStop(), kDefault);
    EXPECT_EQ(pCurrent->m_nImageRow, 1000);
    EXPECT_EQ(pCurrent->m_nImageIndex, 3);
    EXPECT_TRUE(pCurrent->HasFlyout());
    EXPECT_FALSE(pCurrent->SetCurrentCommand(9999));  // not in the table: unchanged
    EXPECT_EQ(pCurrent->m_nCurrentCommand, kDefault);
    // The corner is the bottom right 8x8 of a 24x22 cell, (16, 14) to (24, 22), moved by the
    // item's position on the bar.
    EXPECT_EQ(pCurrent->GetCornerSquare(), CRect(24 - 8, 22 - 8, 24, 22) + CPoint(pCurrent->m_x, pCurrent->m_y));
}

TEST_F(ToolBarFixture, ItemSetsSwitchAndKeepTheirPair) {
    WNorvaToolBar bar;
    bar.InsertItem(0, kLinked, nullptr);
    bar.InsertItem(1, kPlain, nullptr);
    // Several rounds are needed: an item that lost the other half of its pair in one switch could
    // not find its way back in the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The first argument chooses the horizontal set and the second forces the switch. Items
        // are fetched from the bar again after each switch instead of being held in a pointer.
        bar.SwitchItemSet(FALSE, TRUE);
        EXPECT_EQ(bar.GetItem(0)->m_nCommand, kVertical);
        EXPECT_EQ(bar.GetItem(0)->m_nHorzCommand, kLinked);
        EXPECT_EQ(bar.GetItem(0)->m_nImageRow, 2);  // the vertical command's image
        // A command without a vertical partner keeps its command but still takes on the new
        // orientation.
        EXPECT_FALSE(bar.GetItem(1)->m_bHorizontal);
        EXPECT_EQ(bar.GetItem(1)->m_nCommand, kPlain);
        bar.SwitchItemSet(TRUE, TRUE);
        EXPECT_EQ(bar.GetItem(0)->m_nCommand, kLinked);
        EXPECT_EQ(bar.GetItem(0)->m_nVertCommand, kVertical);
        EXPECT_TRUE(bar.GetItem(1)->m_bHorizontal);
    }
    // Unforced, a switch to the shape the bar already has does nothing.
    WToolItem *pBefore = bar.GetItem(0);
    // The last round left the bar horizontal, so TRUE asks for the shape it already has. An
    // unchanged pointer shows that the item was not rebuilt.
    bar.SwitchItemSet(TRUE, FALSE);
    EXPECT_EQ(bar.GetItem(0), pBefore);
}

TEST_F(ToolBarFixture, DockSidesMapToDockBars) {
    WNorvaToolBar bar;
    // The rows depend on their order, because one bar goes through them all. It starts at the top,
    // so the first move to the left records WDOCK_TOP. The repeated left row must keep that value:
    // docking at the same side again does not overwrite the previous side. Each later row expects
    // the side of the row before it.
    struct Case {
        UINT id;
        int side, prev;
    } cases[] = {{AFX_IDW_DOCKBAR_LEFT, WDOCK_LEFT, WDOCK_TOP},
                 {AFX_IDW_DOCKBAR_LEFT, WDOCK_LEFT, WDOCK_TOP},
                 {AFX_IDW_DOCKBAR_FLOAT, WDOCK_FLOATING, WDOCK_LEFT},
                 {AFX_IDW_DOCKBAR_BOTTOM, WDOCK_BOTTOM, WDOCK_FLOATING},
                 {AFX_IDW_DOCKBAR_RIGHT, WDOCK_RIGHT, WDOCK_BOTTOM},
                 {AFX_IDW_DOCKBAR_TOP, WDOCK_TOP, WDOCK_RIGHT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(bar.SetDockSide(c.id), c.side);
        EXPECT_EQ(bar.m_nPrevDockSide, c.prev);
        // The mapping has to work in both directions, so the side must lead back to the same dock
        // bar id.
        EXPECT_EQ(WDockBarIdFromSide(c.side), c.id);
    }
}

TEST_F(ToolBarFixture, UpdatesFeedItemsAndFollowTheToolbarConvention) {
    WNorvaToolBar *pBar = MakeBar({kPlain, 0, kCurrent, kVertical});
    // This tells the frame's update handler which command to make current in the flyout button;
    // the result is checked at the end.
    m_pFrame->m_nCurrentFor = kPlain;
    // TRUE asks for items without a handler to be disabled, which is what separates kPlain from
    // kVertical below.
    pBar->OnUpdateCmdUI(m_pFrame, TRUE);
    // A handler exists for kPlain; kVertical has none and is disabled.
    EXPECT_TRUE(pBar->GetItem(0)->IsEnabled());
    EXPECT_FALSE(pBar->GetItem(3)->IsEnabled());
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(m_pFrame->m_sawToolBarUpdate.size(), 1u);
    EXPECT_TRUE(m_pFrame->m_sawToolBarUpdate[0]);
    // The update handler made kPlain the flyout button's current command.
    auto *pCurrent = static_cast<WToolCurrentFlyoutItem *>(pBar->GetItem(2));
    EXPECT_EQ(pCurrent->m_nCurrentCommand, kPlain);
    // The image follows the command: index 0 is kPlain's, where the default command had index 3.
    EXPECT_EQ(pCurrent->m_nImageIndex, 0);
    // A plain update object is not a toolbar's.
    CCmdUI plain;
    EXPECT_FALSE(WToolItemCmdUI::IsToolBarUpdate(&plain));
}

TEST_F(ToolBarFixture, ToolbarWindowsCarryTheToolbarIdAndPostToTheFrame) {
    WNorvaToolBar *pBar = MakeBar({kPlain});
    EXPECT_EQ(static_cast<UINT>(::GetDlgCtrlID(pBar->m_hWnd)), WTOOLBAR_WINDOW_ID);
    EXPECT_TRUE(pBar->GetBarStyle() & CBRS_HIDE_INPLACE);
    EXPECT_EQ(pBar->GetOwner(), m_pFrame);
    // Windows sends double-click messages just to windows whose class has CS_DBLCLKS.
    EXPECT_EQ(::GetClassLongPtrA(pBar->m_hWnd, GCL_STYLE) & CS_DBLCLKS, static_cast<ULONG_PTR>(CS_DBLCLKS));
    EXPECT_EQ(m_pList->GetSize(), 1);
    EXPECT_TRUE(pBar->IsKindOf(RUNTIME_CLASS(WNorvaToolBar)));
    // The help hit test names the item under the point, or the empty-space value.
    CPoint c = Centre(pBar->GetItem(0));
    // The message takes its point in client coordinates, packed into lParam.
    EXPECT_EQ(pBar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(c.x, c.y)), static_cast<LRESULT>(kPlain));
    // The point (2, 2) lies in the bar's margin, off the button.
    EXPECT_EQ(pBar->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(2, 2)), static_cast<LRESULT>(0x54010000));
}

// Toolbar system -----------------------------------------------------------------------------------

TEST_F(ToolBarFixture, NewToolBarIdTakesTheSmallestFreeId) {
    // Ids 1, 2 and 4 leave a gap at 3, which must be found before 5 is considered.
    for (int id : {1, 2, 4}) MakeBar({kPlain}, 0, id);
    EXPECT_EQ(NewToolBarId(m_pFrame), 3);
    EXPECT_EQ(FindToolBarById(4, m_pFrame)->m_nToolBarId, 4);
    EXPECT_EQ(FindToolBarById(3, nullptr), nullptr);
    // An id already in the frame's list is refused.
    EXPECT_FALSE(FindToolBarById(1, m_pFrame)->SetToolBarId(2));
    // Moving bar 1 to id 7 frees its old id. With 2, 4 and 7 in use, the smallest free one is 1
    // again.
    EXPECT_TRUE(FindToolBarById(1, m_pFrame)->SetToolBarId(7));
    EXPECT_EQ(NewToolBarId(m_pFrame), 1);
}

TEST_F(ToolBarFixture, TitlesCompareExactly) {
    WNorvaToolBar *pBar = MakeBar({kPlain});
    // A toolbar's title is its window text, and the look-up is case-sensitive.
    pBar->SetWindowText("Standard");
    EXPECT_EQ(FindToolBarByTitle("Standard", m_pFrame), pBar);
    EXPECT_EQ(FindToolBarByTitle("standard", m_pFrame), nullptr);
}

TEST_F(ToolBarFixture, DefinitionsKeepPlacementAndFlags) {
    const UINT buttons[] = {kPlain, 0, kFrameRow};
    POINT at = {30, 40};
    // Sides 7 and 1 both end up as floating. The largest int again means that no floating width is
    // set.
    DefineToolBar("Floats", 901, buttons, 3, TRUE, FALSE, 7, nullptr, 0x7FFFFFFF);
    DefineToolBar("Floats at", 902, buttons, 3, FALSE, TRUE, 1, &at, 200);
    DefineToolBar("Left", 903, buttons, 3, TRUE, FALSE, WDOCK_LEFT, nullptr, 0x7FFFFFFF);
    DefineToolBar("Bottom at", 904, buttons, 3, TRUE, FALSE, WDOCK_BOTTOM, &at, 0x7FFFFFFF);
    // These three bits give a bar docked at the right, with press capture and listing while
    // visible. The shown flag is not among them, so the bar starts hidden.
    AddToolBarDefinition("Flags", 905, buttons, 3, 0x400u | 0x4u | 0x8u, nullptr, 0x7FFFFFFF);
    // What the point means depends on the dock side. For a floating bar it becomes m_ptFloating,
    // with (100, 100) as the default. For a docked bar it becomes the left and top of
    // m_rectDocked, and m_ptFloating keeps its default. A docked bar without a point gets
    // WTB_NO_POSITION as its top.
    struct Case {
        int id;
        UINT dock;
        CPoint floating;
        CRect docked;
        BOOL shown, fixed;
    } cases[] = {
        {901, AFX_IDW_DOCKBAR_FLOAT, CPoint(100, 100), CRect(0, 0, 0, 0), TRUE, FALSE},
        {902, AFX_IDW_DOCKBAR_FLOAT, CPoint(30, 40), CRect(0, 0, 0, 0), FALSE, TRUE},
        {903, AFX_IDW_DOCKBAR_LEFT, CPoint(100, 100), CRect(0, WTB_NO_POSITION, 0, 0), TRUE, FALSE},
        {904, AFX_IDW_DOCKBAR_BOTTOM, CPoint(100, 100), CRect(30, 40, 0, 0), TRUE, FALSE},
        {905, AFX_IDW_DOCKBAR_RIGHT, CPoint(100, 100), CRect(0, WTB_NO_POSITION, 0, 0), FALSE, FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ToolBarDefinition *pDef = FindToolBarDefinition(c.id);
        ASSERT_NE(pDef, nullptr);
        EXPECT_EQ(pDef->m_nDockBarId, c.dock);
        EXPECT_EQ(pDef->m_ptFloating, c.floating);
        EXPECT_EQ(pDef->m_rectDocked, c.docked);
        EXPECT_EQ(pDef->m_bShown, c.shown);
        EXPECT_EQ(pDef->m_bFixedContents, c.fixed);
        EXPECT_TRUE(pDef->m_bBuiltIn);
    }
    EXPECT_TRUE(FindToolBarDefinition(905)->m_bPressCapture);
    EXPECT_TRUE(FindToolBarDefinition(905)->m_bListedWhenVisible);
    EXPECT_EQ(FindToolBarDefinition(902)->m_nFloatingWidth, 200);
    CString title;
    UINT *pButtons = nullptr;
    int count = 0;
    // The call allocates the button array and the caller must release it with delete[]. Separators
    // come back as 0, in their places.
    ASSERT_TRUE(GetToolBarDefinition(903, title, &pButtons, &count));
    EXPECT_STREQ(title, "Left");
    EXPECT_EQ(std::vector<UINT>(pButtons, pButtons + count), std::vector<UINT>({kPlain, 0, kFrameRow}));
    delete[] pButtons;
    EXPECT_FALSE(GetToolBarDefinition(999, title, &pButtons, &count));
}

TEST_F(ToolBarFixture, ResetToDefinitionRebuildsUnlessFixed) {
    const UINT buttons[] = {kPlain, 0, kFrameRow};
    AddToolBarDefinition("Def", 5, buttons, 3, WTBDEF_SHOWN, nullptr, 0x7FFFFFFF);
    // The id 5 ties the bar to the definition. It starts with one other button, so three items
    // afterwards show that the contents were replaced, not added to.
    WNorvaToolBar *pBar = MakeBar({kOther}, 0, 5);
    ASSERT_TRUE(pBar->ResetToDefinition());
    ASSERT_EQ(pBar->GetItemCount(), 3);
    EXPECT_EQ(pBar->GetItem(2)->m_nCommand, kFrameRow);
    // The definition still exists here, so the refusal comes from the fixed contents alone.
    pBar->m_bFixedContents = TRUE;
    EXPECT_FALSE(pBar->ResetToDefinition());
    WNorvaToolBar *pOther = MakeBar({kOther}, 0, 6);
    EXPECT_FALSE(pOther->ResetToDefinition());  // no definition of id 6
}

TEST_F(ToolBarFixture, UserToolbarsAreMadeAndDeletedBuiltInOnesStay) {
    ShowWindow(m_pFrame->m_hWnd, SW_SHOWNOACTIVATE);
    // The id is not passed in: the frame's list is empty, so the new bar takes 1, the smallest
    // free id.
    ASSERT_TRUE(CreateUserToolBar(m_pFrame, "Mine", 1, 300, 200, TRUE, nullptr));
    WNorvaToolBar *pMine = FindToolBarByTitle("Mine", m_pFrame);
    ASSERT_NE(pMine, nullptr);
    EXPECT_EQ(pMine->m_nToolBarId, 1);
    EXPECT_EQ(pMine->GetLayoutMode(), 1);
    EXPECT_TRUE(pMine->IsFloating());
    EXPECT_FALSE(pMine->m_bBuiltIn);
    EXPECT_EQ(pMine->m_nPrevDockSide, WDOCK_TOP);
    WNorvaToolBar *pBuiltIn = MakeBar({kPlain}, 0, 2);
    // This flag alone makes DeleteToolBar refuse. The refused bar must stay in the frame's list.
    pBuiltIn->m_bBuiltIn = TRUE;
    EXPECT_FALSE(DeleteToolBar(pBuiltIn));
    EXPECT_EQ(FindToolBarById(2, m_pFrame), pBuiltIn);
    EXPECT_TRUE(DeleteToolBar(pMine));
    // The deleted bar is looked up by id, not through pMine. The one entry left in the list is the
    // built-in bar.
    EXPECT_EQ(FindToolBarById(1, m_pFrame), nullptr);
    EXPECT_EQ(m_pList->GetSize(), 1);
}

TEST_F(ToolBarFixture, UserToolbarIsRefusedWhenNoIdIsFree) {
    // Every id from 1 to 999 taken (windowless entries are enough for the look-up).
    std::vector<WNorvaToolBar *> taken;
    for (int id = 1; id <= 999; ++id) {
        // The bars go into the list directly with their ids preset, so neither a window nor the
        // duplicate check of SetToolBarId is involved.
        WNorvaToolBar *pBar = new WNorvaToolBar;
        pBar->m_nToolBarId = id;
        m_pList->Add(pBar);
        taken.push_back(pBar);
    }
    // 0 means that no id is free and is not itself a usable id. Creation must stop on it and leave
    // the list at 999 entries.
    EXPECT_EQ(NewToolBarId(m_pFrame), 0);
    EXPECT_FALSE(CreateUserToolBar(m_pFrame, "None", 0, 10, 10, TRUE, nullptr));
    EXPECT_EQ(m_pList->GetSize(), 999);
    EXPECT_EQ(FindToolBarById(0, m_pFrame), nullptr);
    // The list is emptied before the bars are deleted, so it holds no pointers to freed objects.
    // The test owns these bars through the vector.
    m_pList->RemoveAll();
    for (WNorvaToolBar *pBar : taken) delete pBar;
}

TEST_F(ToolBarFixture, FrameListsAreFoundByFrame) {
    EXPECT_TRUE(HasFrameToolBars(m_pFrame));
    EXPECT_EQ(GetToolBarOwnerFrame(m_pFrame), m_pFrame);
    CFrameWnd other;
    EXPECT_FALSE(HasFrameToolBars(&other));
    DestroyFrameToolBars(&other);  // without a list: left alone
    EXPECT_EQ(GetFrameToolBars(nullptr), m_pList);  // the application's toolbar frame
    EXPECT_EQ(FindButtonDescriptor(kOther)->nImageIndex, 7);
    EXPECT_EQ(FindButtonDescriptor(4242), nullptr);
    // Both start with values that the calls must overwrite. The failed default-command look-up
    // still sets its output to 0.
    int id = -1;
    UINT command = 99;
    EXPECT_TRUE(GetFlyoutBarId(kCurrent, &id));
    EXPECT_EQ(id, 501);
    EXPECT_FALSE(GetFlyoutDefaultCommand(kPlain, &command));
    EXPECT_EQ(command, 0u);
}

// Combo box --------------------------------------------------------------------------------------------

class CountingCombo : public WNorvaToolBarCombo {
public:
    int m_enter = 0, m_escape = 0;
    BOOL m_zeroItemHeight = FALSE;
    // The overrides count and do not call the base class, so the notifications have no other
    // effect in these tests.
    void OnEnterKey() override { ++m_enter; }
    void OnEscapeKey() override { ++m_escape; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // With the flag set, the query is answered here and does not reach the real combo box. All
        // other messages pass through, so the rest of the control behaves normally.
        if (m_zeroItemHeight && message == CB_GETITEMHEIGHT) return 0;
        return WNorvaToolBarCombo::WindowProc(message, wParam, lParam);
    }
};

// Places a combo box on a bar without the button table, so a test can use its own subclass. The
// struct has no destructor and does not free the combo box, which the bar holds in its items after
// Make.
struct ComboOnBar {
    CountingCombo *pCombo = new CountingCombo;
    bool Make(WNorvaToolBar *pBar, int y) {
        if (!pCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, CRect(0, 0, 120, 24), pBar, 777))
            return false;
        pCombo->Attach(pBar, TRUE, kCombo, 0, 0, 0, 0, 0);
        // A combo box is both a window and a toolbar item. The cast makes sure the list receives
        // the address of its WToolItem part.
        pBar->m_items.Add(static_cast<WToolItem *>(pCombo));
        pCombo->SetPosition(4, y);
        return true;
    }
};

TEST_F(ToolBarFixture, ComboNotificationsReachItsOperations) {
    WNorvaToolBar *pBar = MakeBar({kPlain});
    ComboOnBar c;
    ASSERT_TRUE(c.Make(pBar, 2));
    EXPECT_FALSE(::IsWindowVisible(c.pCombo->m_hWnd));  // the toolbar shows it
    EXPECT_TRUE(c.pCombo->WantsSeparators());
    EXPECT_EQ(c.pCombo->IsTabStop(), 1u);
    EXPECT_TRUE(c.pCombo->IsFocusable());
    EXPECT_TRUE(c.pCombo->SendMessage(CB_GETEXTENDEDUI));
    m_pFrame->m_commands.clear();
    // The enter and escape columns are running totals, as the counters are not reset between rows.
    // The frame's command list is cleared each time, so passedOn stands for its own row. The two
    // closing notifications are used up by the combo box, while a selection change goes on to the
    // frame.
    struct Case {
        int code;
        int enter, escape;
        bool passedOn;
    } cases[] = {{CBN_SELENDOK, 1, 0, false}, {CBN_SELENDCANCEL, 1, 1, false}, {CBN_SELCHANGE, 1, 1, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        m_pFrame->m_commands.clear();
        // The message is built by hand as a control would send it: command and code in wParam, the
        // combo box's handle in lParam.
        pBar->SendMessage(WM_COMMAND, MAKEWPARAM(kFrameRow, k.code), reinterpret_cast<LPARAM>(c.pCombo->m_hWnd));
        EXPECT_EQ(c.pCombo->m_enter, k.enter);
        EXPECT_EQ(c.pCombo->m_escape, k.escape);
        EXPECT_EQ(m_pFrame->m_commands.size(), k.passedOn ? 1u : 0u);
    }
    // The edit is taken over at its first colour request.
    m_pFrame->ShowWindow(SW_SHOWNOACTIVATE);
    c.pCombo->Show(TRUE);
    // RDW_UPDATENOW paints before the call returns, so the edit has already asked its parent for
    // colours when the next line looks.
    c.pCombo->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(c.pCombo->m_bEditSubclassed);
    ASSERT_NE(c.pCombo->m_edit.m_hWnd, nullptr);
    // The permanent handle map holds attached objects, not temporary wrappers, so this shows that
    // m_edit itself took over the window.
    EXPECT_EQ(CWnd::FromHandlePermanent(c.pCombo->m_edit.m_hWnd), &c.pCombo->m_edit);
    EXPECT_EQ(::GetParent(c.pCombo->m_edit.m_hWnd), c.pCombo->m_hWnd);
}

// Drops the list (its CBN_DROPDOWN reaches OnDropDown through the toolbar) and
// answers the height from the combo box's top to the bottom of the list on screen.
int DroppedHeight(CComboBox *pCombo, CRect *pList = nullptr) {
    // SendMessage returns after the drop-down notification has been handled, so the list already
    // has its final size when it is measured.
    pCombo->SendMessage(CB_SHOWDROPDOWN, TRUE);
    // The list is a window of its own, not a child of the combo box, so its handle comes from this
    // structure. The call fails unless cbSize is set first.
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ::GetComboBoxInfo(pCombo->m_hWnd, &info);
    CRect rc, list;
    pCombo->GetWindowRect(&rc);
    ::GetWindowRect(info.hwndList, &list);
    pCombo->SendMessage(CB_SHOWDROPDOWN, FALSE);
    if (pList != nullptr) *pList = list;
    return list.bottom - rc.top;
}

TEST_F(ToolBarFixture, DropDownListIsSizedToTheScreen) {
    int screen = ::GetSystemMetrics(SM_CYSCREEN);
    WNorvaToolBar *pBar = MakeBar({kPlain});
    ComboOnBar c;
    ASSERT_TRUE(c.Make(pBar, 2));
    CountingCombo *pCombo = c.pCombo;
    CRect rc;
    pCombo->GetWindowRect(&rc);
    int h = rc.Height();
    // Without items the list is three times the combo box's height.
    m_pFrame->ShowWindow(SW_SHOWNOACTIVATE);
    pCombo->Show(TRUE);
    CRect list;
    // With h = 24 the wanted total is 72, which leaves 48 for the list. Less a border of 2 that is
    // 46, room for two whole rows of 16. The list is then 34 high and the total 24 + 34 = 58, or
    // 72 - 14.
    EXPECT_EQ(DroppedHeight(pCombo, &list), 3 * h - 14);  // the list keeps whole rows: 2 of 16 and its border
    EXPECT_EQ(list.Height(), 2 * 16 + 2);

    // Few items: all of them and one more row.
    for (int i = 0; i < 3; ++i) pCombo->AddString("item");
    int item = static_cast<int>(pCombo->SendMessage(CB_GETITEMHEIGHT));
    // The height must be positive because it is used as a divisor further down.
    ASSERT_GT(item, 0);
    // All three items, whole, within the wanted height of four rows.
    EXPECT_LE(DroppedHeight(pCombo, &list), 4 * item + h);
    EXPECT_EQ(list.Height() - 2, 3 * item);

    // Low on the screen with many items: whole items that end above its bottom.
    for (int i = 0; i < 200; ++i) pCombo->AddString("more");
    // The frame is moved to about mid-screen, so the room below the combo box is far too small for
    // the 203 items now in the list.
    m_pFrame->SetWindowPos(nullptr, 40, screen / 2 - 40, 600, 120, SWP_NOZORDER | SWP_NOACTIVATE);
    CRect dropped;
    int height = DroppedHeight(pCombo, &dropped);
    EXPECT_LE(dropped.bottom, screen);
    // The list must also use the room it has: less than two rows and 4 pixels may stay free below
    // it.
    EXPECT_GT(dropped.bottom, screen - 2 * item - 4);
    EXPECT_EQ((dropped.Height() - 2) % item, 0);

    // An item height of 0 leaves the list as it was.
    pCombo->m_zeroItemHeight = TRUE;
    EXPECT_EQ(DroppedHeight(pCombo), height);
}

TEST_F(ToolBarFixture, DropDownShowsAtLeastOneRowWhenTheRoomIsTooSmall) {
    class TinyRoom : public CountingCombo {
    public:
        // Ten pixels are less than one row, and the minimum of 0 does not raise that, so the
        // sizing has to supply the single row itself.
        int GetMaxDropHeight() override { return 10; }
        int GetMinDropHeight() override { return 0; }
    };
    WNorvaToolBar *pBar = MakeBar({kPlain});
    ComboOnBar c;
    // ComboOnBar has already allocated its default combo box. It must be replaced before Make,
    // which creates the window and hands the pointer to the bar.
    delete c.pCombo;
    c.pCombo = new TinyRoom;
    ASSERT_TRUE(c.Make(pBar, 2));
    for (int i = 0; i < 20; ++i) c.pCombo->AddString("item");
    int item = static_cast<int>(c.pCombo->SendMessage(CB_GETITEMHEIGHT));
    CRect rc;
    c.pCombo->GetWindowRect(&rc);
    m_pFrame->ShowWindow(SW_SHOWNOACTIVATE);
    c.pCombo->Show(TRUE);
    // Counted from the combo box's top, the total is its own height, one row and one pixel,
    // although the room allowed was just 10.
    EXPECT_EQ(DroppedHeight(c.pCombo), item + rc.Height() + 1);
}

}  // namespace
