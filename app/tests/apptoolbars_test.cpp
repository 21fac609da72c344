// The application's toolbars as start-up defines them: the nine built-in definitions
// and the button and flyout tables, read back through the toolbar system, with the
// strips and texts from the resource library.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/tests/apptestenv.h"
#include "app/orsyleapp.h"
#include "ui/framework/framework.h"

namespace {

// Both tests work on the one global toolbar system, so each builds it with CreateToolbars on its
// own application object. Strings and bitmaps are looked up through MFC's resource handle, which
// points at resources_ for the length of a test.
class AppToolBars : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        AfxSetResourceHandle(resources_);
    }
    void TearDown() override {
        // This also runs after NineDefinitionsAsStartUpMakesThem, which has already shut the
        // system down itself, so a second shutdown must be harmless.
        ShutdownToolBarSystem();
        // Resource lookups go back to the executable's own module before the base class tears
        // down.
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
        ConfigFolderTest::TearDown();
    }
    COrsyleApp *App() { return static_cast<COrsyleApp *>(AfxGetApp()); }
};

TEST_F(AppToolBars, NineDefinitionsAsStartUpMakesThem) {
    COrsyleApp app;
    // Constructing the application object is enough here: neither InitInstance nor a message loop
    // runs.
    ASSERT_TRUE(app.CreateToolbars());
    struct Case {
        int id;
        const char *title;
        UINT dock;
        BOOL shown, fixed;
        // Command numbers in display order, with 0 standing for a separator.
        std::vector<UINT> buttons;
    } cases[] = {
        {33126, "Standard", AFX_IDW_DOCKBAR_TOP, TRUE, FALSE,
         {57635, 57634, 57637, 0, 32787, 32818, 32794, 0, 32823, 32824, 32826, 32825}},
        {33127, "Text", AFX_IDW_DOCKBAR_TOP, TRUE, FALSE, {33105, 0, 33106, 0, 33040, 33041, 33042}},
        {33128, "Tools", AFX_IDW_DOCKBAR_LEFT, TRUE, FALSE, {33043, 33056, 33044, 33108, 33107, 33109, 33060, 33081}},
        {33120, "Zoom", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE, {33057, 33058, 33059}},
        {33121, "Outline", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE,
         {33061, 33062, 33063, 33064, 33065, 33072, 33073, 33074, 33075, 33076, 33077, 33078, 33079, 33080}},
        {33122, "Fill", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE,
         {33088, 33089, 33090, 33091, 33092, 33093, 33094, 33095, 33096}},
        {33123, "Shapes", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE, {33047, 33048, 33046}},
        {33124, "Curves", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE, {33045, 33111}},
        {33125, "Text Tools", AFX_IDW_DOCKBAR_FLOAT, FALSE, TRUE, {33049, 33110}},
    };
    // This stops the test on a mismatch, because the loop dereferences the definition at each
    // index unchecked. The rows are matched by position, so the order of the definitions is tested
    // too.
    ASSERT_EQ(GetToolBarDefinitionCount(), 9);
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ToolBarDefinition *pDef = GetToolBarDefinitionAt(index++);
        EXPECT_EQ(pDef->m_nToolBarId, c.id);
        EXPECT_STREQ(pDef->m_strTitle, c.title);
        EXPECT_EQ(pDef->m_nDockBarId, c.dock);
        EXPECT_EQ(pDef->m_bShown, c.shown);
        EXPECT_EQ(pDef->m_bFixedContents, c.fixed);
        EXPECT_EQ(pDef->m_nFloatingWidth, 0x7FFFFFFF);
        // The vector is built from the raw data and the stored count, so a wrong count fails as
        // well as a wrong command.
        EXPECT_EQ(std::vector<UINT>(pDef->m_buttons.GetData(), pDef->m_buttons.GetData() + pDef->m_nButtonCount),
                  c.buttons);
        if (c.dock != AFX_IDW_DOCKBAR_FLOAT) {
            EXPECT_EQ(pDef->m_rectDocked.top, WTB_NO_POSITION);
        }
        // Every button of a definition has a row, and a string with a prompt and a tip.
        for (UINT n : c.buttons) {
            // Separators have neither a row of their own to look up nor a string.
            if (n == 0) continue;
            SCOPED_TRACE(n);
            EXPECT_NE(FindButtonDescriptor(n), nullptr);
            CString s;
            EXPECT_TRUE(s.LoadString(n));
            // The string holds the prompt, a newline and then the tip. Find gives -1 without a
            // newline and 0 for an empty prompt, so only a position above 0 passes.
            EXPECT_GT(s.Find('\n'), 0);
        }
    }
    EXPECT_TRUE(IsToolBarSystemLocked());
    ShutdownToolBarSystem();
    EXPECT_EQ(GetToolBarDefinitionCount(), 0);
    EXPECT_EQ(GetToolBarImages(), nullptr);
}

TEST_F(AppToolBars, ButtonAndFlyoutTablesReadBack) {
    COrsyleApp app;
    ASSERT_TRUE(app.CreateToolbars());
    EXPECT_EQ(AppButtonTable[0].nCommand, 0u);
    // The factory hands a new item to its caller, and the unique_ptr frees it.
    std::unique_ptr<WToolItem> pSeparator(AppButtonTable[0].pfnCreate());
    EXPECT_TRUE(pSeparator->IsSeparator());
    EXPECT_EQ(AppButtonTable[kAppButtonCount - 1].nCommand, 33111u);
    struct Row {
        UINT command, linked;
        int row, index;
        // Comparing the factory's address tells the kind of item without creating one.
        WToolItemCreateFn kind;
    } rows[] = {
        {57635, 0, 1006, 1, WCreateToolButtonItem},   {32787, 0, 1014, 9, WCreateToolButtonItem},
        {32825, 0, 0, 2, WCreateToolButtonItem},      {33046, 0, 1021, 8, WCreateToolButtonItem},
        {33056, 0, 1000, 7, WCreateToolFlyoutItem},   {33059, 0, 2, 0, WCreateToolButtonItem},
        {33060, 0, 1001, 4, WCreateToolFlyoutItem},   {33081, 0, 1003, 0, WCreateToolFlyoutItem},
        {33089, 0, 1011, 1, WCreateToolButtonItem},   {33104, 0, 7, 0, WCreateToolButtonItem},
        {33107, 0, 1000, 2, WCreateToolCurrentFlyoutItem}, {33109, 0, 1000, 5, WCreateToolCurrentFlyoutItem},
        {33110, 0, 0, 4, WCreateToolButtonItem},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.command);
        const ToolButtonDescriptor *pRow = FindButtonDescriptor(r.command);
        ASSERT_NE(pRow, nullptr);
        EXPECT_EQ(pRow->nLinkedCommand, r.linked);
        EXPECT_EQ(pRow->nImageRow, r.row);
        EXPECT_EQ(pRow->nImageIndex, r.index);
        EXPECT_EQ(pRow->pfnCreate, r.kind);
    }
    // The annotation layer's combo boxes, with their linked commands.
    for (UINT n : {33105u, 33106u}) {
        SCOPED_TRACE(n);
        const ToolButtonDescriptor *pRow = FindButtonDescriptor(n);
        ASSERT_NE(pRow, nullptr);
        // 33105 links to 33097 and 33106 links to 33104. The factories of these two rows are not
        // compared by address; an item is created and its class tested instead.
        EXPECT_EQ(pRow->nLinkedCommand, n == 33105u ? 33097u : 33104u);
        std::unique_ptr<WToolItem> pItem(pRow->pfnCreate());
        EXPECT_NE(dynamic_cast<WNorvaToolBarCombo *>(pItem.get()), nullptr);
    }
    // Commands are unique in the table.
    for (int i = 0; i < kAppButtonCount; ++i)
        EXPECT_EQ(FindButtonDescriptor(AppButtonTable[i].nCommand), &AppButtonTable[i]) << i;
    // A flyout command leads to the toolbar it opens and to its default command. Plain flyouts
    // have default 0; the other three start on their bar's first button, as 33107 opens bar 33123
    // with 33047.
    struct Flyout {
        UINT command;
        int bar;
        UINT current;
    } flyouts[] = {{33056, 33120, 0},     {33060, 33121, 0},     {33081, 33122, 0},
                   {33107, 33123, 33047}, {33108, 33124, 33045}, {33109, 33125, 33049}};
    for (const Flyout &f : flyouts) {
        SCOPED_TRACE(f.command);
        // The starting values differ from what is expected, so an output left unwritten fails:
        // current starts at 1 because 0 is a valid answer for plain flyouts.
        int bar = 0;
        UINT current = 1;
        EXPECT_TRUE(GetFlyoutBarId(f.command, &bar));
        EXPECT_TRUE(GetFlyoutDefaultCommand(f.command, &current));
        EXPECT_EQ(bar, f.bar);
        EXPECT_EQ(current, f.current);
        EXPECT_NE(FindToolBarDefinition(bar), nullptr);
    }
    // The strips come from the resource library.
    WButtonImages *pImages = GetToolBarImages();
    ASSERT_NE(pImages, nullptr);
    EXPECT_EQ(pImages->GetStrip(FALSE, FALSE).nBitmap, 10u);
    EXPECT_EQ(pImages->GetStrip(FALSE, TRUE).nBitmap, 11u);
    EXPECT_EQ(pImages->GetStrip(TRUE, FALSE).nBitmap, 21519u);
    EXPECT_EQ(pImages->GetStrip(TRUE, TRUE).nBitmap, 21520u);
    EXPECT_EQ(pImages->GetStrip(TRUE, TRUE).sizeCell, CSize(16, 16));
    // GetStrip gives only numbers, so each one is also looked up as a bitmap in the library.
    for (UINT id : {10u, 11u, 21519u, 21520u}) EXPECT_NE(::FindResourceA(resources_, MAKEINTRESOURCEA(id), RT_BITMAP), nullptr) << id;
    for (int kind = 0; kind < 3; ++kind) EXPECT_NE(GetToolBarDragCursor(kind), nullptr) << kind;
}

}  // namespace
