// The tools' resources in the resource library, read back through the system's own
// loaders: cursors, 15 by 15 handle marks, prompt formats, context menus, node command
// prompts and undo labels; and a tool's context menu and cursor taken from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classlib/classlib.h"
#include "testsupport/testfiles.h"
#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wshapeedit.h"

namespace {

// Both tests look up tool resources by number, first straight through the Windows loaders and then
// through the tools that use them. The fixture's library member is built afresh for each test, and
// Module gives the loaders the module to search. The same numbers recur for bitmaps, strings and
// menus, which Windows keeps apart by resource type.
struct ToolResources : ::testing::Test {
    testfiles::ResourceLibrary library;
    HMODULE Module() { return UtilGetResourceModule(); }
};

TEST_F(ToolResources, CursorsMarksPromptsMenusAndLabels) {
    ASSERT_TRUE(library.loaded());
    // LoadCursorA returns shared cursors, which must not be destroyed; the bitmaps below belong to
    // the caller and are deleted.
    for (int id = 25601; id <= 25612; ++id) {
        if (id == 25605) continue;  // no tool uses it
        EXPECT_NE(::LoadCursorA(Module(), MAKEINTRESOURCEA(id)), nullptr) << "cursor " << id;
    }
    for (int id = 25600; id <= 25606; ++id) {
        HBITMAP mark = ::LoadBitmapA(Module(), MAKEINTRESOURCEA(id));
        ASSERT_NE(mark, nullptr) << "mark " << id;
        // Zeroed first, so a failed GetObjectA shows up as a width of 0.
        BITMAP info = {};
        ::GetObjectA(mark, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 15) << id;
        EXPECT_EQ(info.bmHeight, 15) << id;
        ::DeleteObject(mark);
    }
    // Prompts are formats of one or two values and show them.
    for (int id = 25600; id <= 25608; ++id) {
        const std::string format = library.String(static_cast<UINT>(id));
        ASSERT_FALSE(format.empty()) << "prompt " << id;
        // The values passed below are doubles, while %s would take its argument as a pointer.
        EXPECT_EQ(format.find("%s"), std::string::npos) << id;
        char text[256];
        // Both values are always passed; a format with one placeholder ignores the second. A
        // prompt without a percent sign skips the value check.
        std::snprintf(text, sizeof text, format.c_str(), 12.5, 7.25);
        if (format.find('%') != std::string::npos) {
            EXPECT_NE(std::string(text).find("12.5"), std::string::npos) << text;
        }
    }
    for (int id = 53440; id <= 53453; ++id) EXPECT_FALSE(library.String(static_cast<UINT>(id)).empty()) << id;
    for (int id : {62518, 62527, 62528, 62529, 62530})
        EXPECT_FALSE(library.String(static_cast<UINT>(id)).empty()) << id;
    for (int id : {25600, 25601}) {
        HMENU menu = ::LoadMenuA(Module(), MAKEINTRESOURCEA(id));
        ASSERT_NE(menu, nullptr) << "menu " << id;
        // The popup belongs to its menu, so destroying the menu releases both.
        HMENU popup = ::GetSubMenu(menu, 0);
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(::GetMenuItemCount(popup), 4);
        // GetMenuState answers -1 when the menu has no such command.
        EXPECT_NE(::GetMenuState(popup, 57632, MF_BYCOMMAND), static_cast<UINT>(-1))
            << "Delete in menu " << id;
        ::DestroyMenu(menu);
    }
}

TEST_F(ToolResources, ToolsTakeTheirMenuAndMarks) {
    WSelectTool select;
    CMenu *menu = select.LoadContextMenu();
    ASSERT_NE(menu, nullptr);
    // The item count tells the menus apart: 8 here, 4 for the common one that the shape edit tool
    // gets below.
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(menu->m_hMenu, 0)), 8) << "the selection tool's own menu";
    // LoadContextMenu hands the menu object to the caller, who must delete it.
    delete menu;
    for (int n = 1; n <= 9; ++n) EXPECT_NE(WSelectTool::GetHandleBitmap(n), nullptr) << n;
    WShapeEditTool edit;
    menu = edit.LoadContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(menu->m_hMenu, 0)), 4) << "the common menu";
    delete menu;
}

}  // namespace
