// The text tool's property sheet driven by direct calls over an edited text: the pages
// filled from the text's format; apply with only the outline page changed changes only
// the outline of the whole text and the text undo takes it back; apply page takes the
// active page whether changed or not; pages of other classes apply nothing. The modal
// sheet of the properties command, worked from inside its loop, applies through the
// tool and leaves nothing open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>

#include "base/base.h"
#include "ui/colour/colourui.h"
#include "fills/ui/fillsui.h"
#include "ui/framework/framework.h"
#include "testsupport/fmtestenv.h"
#include "objects/objects.h"
#include "objects/tests/graphics_fixture.h"
#include "objects/ui/objectsui.h"
#include "objects/ui/shapepages.h"
#include "text/textengine.h"
#include "objects/ui/tools/objtools.h"
#include "objects/ui/wtextsheet.h"

namespace {

const int kSize = 300;
// One pixel covers 2540 world units, so the 300 pixel window spans 762000 units each way and an
// inch of 100 pixels is 254000.
const int32_t kUnitsPerPixel = 2540;

// A view window at 100 pixels to the inch, y up.
class View : public WGraphicViewSite {
public:
    // The wrapper only borrows the fixture's window. The destructor detaches it again, so the
    // window outlives the view and is destroyed by the fixture.
    explicit View(HWND hwnd) : m_hwnd(hwnd) { m_wnd.Attach(hwnd); }
    ~View() override { m_wnd.Detach(); }
    CWnd *GetView() override { return &m_wnd; }
    // Each call takes a fresh device context from the window, so each needs its own
    // ReleaseDrawContext.
    CGIContext *GetDrawContext() override {
        CGIContext *ctx = CGIAttachDC(::GetDC(m_hwnd));
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowExt(ctx, kUnitsPerPixel, kUnitsPerPixel);
        // The origin sits on the bottom edge and the extent of -1 turns y upwards: world (25400,
        // 254000), where the text is placed, lands on pixel (10, 200).
        CGISetViewportOrg(ctx, 0, kSize);
        CGISetViewportExt(ctx, 1, -1);
        return ctx;
    }
    int ReleaseDrawContext(CGIContext *ctx) override {
        if (ctx != nullptr) ::ReleaseDC(m_hwnd, CGIDetachDC(ctx));
        return 1;
    }
    void WorldToDevicePoint(POINT *p) override {
        *p = POINT{p->x / kUnitsPerPixel, kSize - p->y / kUnitsPerPixel};
    }
    // The corners are converted one by one and not put in order. A world rectangle with top 254000
    // and bottom 0 becomes top 200 and bottom 300; one with its top below its bottom comes out
    // with the two reversed.
    void WorldToDeviceRect(RECT *r) override {
        POINT a = {r->left, r->top}, b = {r->right, r->bottom};
        WorldToDevicePoint(&a);
        WorldToDevicePoint(&b);
        *r = RECT{a.x, a.y, b.x, b.y};
    }

private:
    HWND m_hwnd;
    CWnd m_wnd;
};

// The record is cleared first, so a field or handle that the call does not fill reads as zero or
// null. Tests take one record before a change and another after it, and compare the two.
std::unique_ptr<TextFormatRecord> FormatOf(TextObject *text) {
    std::unique_ptr<TextFormatRecord> record(new TextFormatRecord);
    std::memset(record.get(), 0, sizeof *record);
    GetTextRangeFormat(text, record.get(), 1, 0, -1, 0);
    return record;
}

struct TextSheet : graphics_fixture::Library {
    fmtest::Started fonts;
    // These start null because a failed assertion in SetUp skips the test body but still runs
    // TearDown, which must cope with a fixture built only halfway.
    HWND hwnd = nullptr;
    View *view = nullptr;
    WTextTool *tool = nullptr;
    WObjectSheet *sheet = nullptr;

    void SetUp() override {
        Library::SetUp();
        ASSERT_TRUE(fonts.ok());
        ObjUiInstall();  // the pages, as the application's start hands them to the objects
        WGeoText::InitTextEnvironment(nullptr);
        // Each test registers the class again. Within one process the later calls fail because the
        // name is already taken, and the window is then created from the class registered first.
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "NorvaTextSheetView";
        ::RegisterClassA(&wc);
        hwnd = ::CreateWindowA(wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        view = new View(hwnd);
        tool = new WTextTool;
        // A text with a fill and an outline of its own, as the defaults give a new text.
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(POINT{25400, 254000}, CString("Sheet"));
        TextFormatRecord start;
        std::memset(&start, 0, sizeof start);
        start.groupMask = TF_FILL | TF_OUTLINE | 0x400;
        start.font.size = 63500;
        start.fill = new WFillHandle(1, nullptr);
        start.outline = new WOutlineHandle(1, nullptr);
        geometry->ApplyTextFormat(&start);
        // The handles still belong to this function after the format is applied, so both are
        // deleted here.
        delete start.fill;
        delete start.outline;
        // Editing has to begin before the sheet is made, since Text() reaches the text object
        // through the text the tool is editing.
        tool->BeginEditing(view, geometry);
        ASSERT_TRUE(tool->IsEditing());
        sheet = CreateTextPropertySheet(view->GetView(), dialog, Text());
        ASSERT_NE(sheet, nullptr);
    }
    // Goes down in dependency order: the sheet before the text it was made over, the end of
    // editing before the tool, the view before its window, and the text environment and library
    // last.
    void TearDown() override {
        delete sheet;
        if (tool != nullptr) tool->EndEditing(nullptr);
        delete tool;
        delete view;
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
        WGeoText::ExitTextEnvironment();
        Library::TearDown();
    }
    // Usable only while the tool is editing a text.
    TextObject *Text() const { return tool->GetEditedText()->GetTextObject(); }
    template <typename Page>
    Page *Find(const CRuntimeClass *cls) {
        // The cast is not checked, so Page and cls must name the same class. Tests that use the
        // result rely on the sheet holding such a page.
        return static_cast<Page *>(FindSheetPage(sheet, cls));
    }
};

TEST_F(TextSheet, PagesStartFromTheWholeTextsFormat) {
    ASSERT_EQ(sheet->GetPageCount(), 3);
    EXPECT_TRUE(IsExactClass(sheet->GetPage(0), RUNTIME_CLASS(WGSFillPage)));
    EXPECT_TRUE(IsExactClass(sheet->GetPage(1), RUNTIME_CLASS(WGSOutlinePage)));
    EXPECT_TRUE(IsExactClass(sheet->GetPage(2), RUNTIME_CLASS(WGeoTextPage)));
    auto format = FormatOf(Text());
    ASSERT_TRUE(format->groupMask & TF_FILL);
    ASSERT_NE(WGSFillPage::EditedHandle(), nullptr);
    EXPECT_TRUE(WGSFillPage::EditedHandle()->IsSameAs(format->fill));
    auto *outline = Find<WGSOutlinePage>(RUNTIME_CLASS(WGSOutlinePage));
    // Compares the whole record byte for byte, so a difference in any outline field fails the
    // test, not just one in the width.
    EXPECT_EQ(std::memcmp(&outline->Record(), WOutlineHandle::GetRecord(format->outline), sizeof(OutlineRecord)), 0);
    auto *text = Find<WGeoTextPage>(RUNTIME_CLASS(WGeoTextPage));
    EXPECT_EQ(text->baseFormat.font.size, format->font.size);
    EXPECT_TRUE(text->buttonMask & TEXTPAGE_APPLY_BUTTON);
}

TEST_F(TextSheet, ApplyWithOnlyTheOutlineChangedChangesOnlyTheOutline) {
    auto before = FormatOf(Text());
    // The shared fill is remembered by address. The later checks therefore ask for the very same
    // object, and an equal copy put in its place would fail them.
    const WRefCountFill *fillBefore = before->fill->GetShared();
    const int32_t widthBefore = before->outline->GetWidth();
    auto *outline = Find<WGSOutlinePage>(RUNTIME_CLASS(WGSOutlinePage));
    OutlineRecord thick = outline->Record();
    thick.width = widthBefore + 7620;
    outline->SetRecord(&thick);
    // Setting the record does not mark the page as changed, and an apply of all pages passes over
    // unmarked ones, so the mark is set by hand.
    outline->SetModified(TRUE);

    tool->ExecuteCommand(view, WTEXT_CMD_APPLY);  // no sheet is open: nothing
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore);
    ApplyTextPropertySheet(tool, view, sheet, WTEXT_CMD_APPLY);

    auto after = FormatOf(Text());
    EXPECT_EQ(after->outline->GetWidth(), widthBefore + 7620);
    EXPECT_EQ(after->fill->GetShared(), fillBefore) << "the fill stays";
    EXPECT_EQ(std::memcmp(&after->font, &before->font, sizeof before->font), 0) << "the character format stays";
    EXPECT_EQ(after->lineSpacing, before->lineSpacing);
    EXPECT_FALSE(outline->IsModified()) << "applied once";

    // With the mark cleared, this second apply must record nothing. Had it added an action of its
    // own, the single undo below would take back that one and leave the thick outline in place.
    ApplyTextPropertySheet(tool, view, sheet, WTEXT_CMD_APPLY);
    EXPECT_EQ(tool->ExecuteCommand(view, WTEXT_CMD_UNDO), 1);
    auto undone = FormatOf(Text());
    EXPECT_EQ(undone->outline->GetWidth(), widthBefore) << "one text action, undone";
    EXPECT_EQ(undone->fill->GetShared(), fillBefore);
}

TEST_F(TextSheet, ApplyPageTakesTheActivePageChangedOrNot) {
    const int32_t widthBefore = FormatOf(Text())->outline->GetWidth();
    auto *outline = Find<WGSOutlinePage>(RUNTIME_CLASS(WGSOutlinePage));
    OutlineRecord thin = outline->Record();
    thin.width = widthBefore / 2;
    outline->SetRecord(&thin);
    // The page now holds a new width but carries no mark, which is the state in which the two
    // apply commands differ.
    ASSERT_FALSE(outline->IsModified());
    ApplyTextPropertySheet(tool, view, sheet, WTEXT_CMD_APPLY);
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore) << "apply all skips unchanged pages";
    sheet->SetActivePage(outline);
    ApplyTextPropertySheet(tool, view, sheet, WTEXT_CMD_APPLY_PAGE);
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore / 2);

    // A page of a class the text sheet does not use must be refused with a false result and leave
    // the text as it was.
    WRectPage foreign;
    EXPECT_FALSE(ApplyTextSheetPage(tool, view, &foreign));
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore / 2);
}

// What the modal run saw from inside its loop.
struct ModalRun {
    WTextTool *tool = nullptr;
    View *view = nullptr;
    int seen = 0;
    bool hadWindow = false;
    int32_t width = 0;
} g_run;

// Called when the modal loop dispatches the timer message. It kills the timer first, so the work
// is done once even if the calls below pump messages.
VOID CALLBACK WorkTheSheet(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    CPropertySheet *open = g_run.tool->GetPropertySheet();
    // Without an open sheet nothing is counted, so seen stays 0 and the test reports it.
    if (open == nullptr) return;
    ++g_run.seen;
    g_run.hadWindow = open->m_hWnd != nullptr;
    auto *outline = static_cast<WGSOutlinePage *>(FindSheetPage(open, RUNTIME_CLASS(WGSOutlinePage)));
    if (outline != nullptr) {
        OutlineRecord record = outline->Record();
        record.width = g_run.width;
        outline->SetRecord(&record);
        outline->SetModified(TRUE);
    }
    // Here the tool has its own sheet open, so the plain command applies it. The cancel is then
    // posted, not sent, so this callback returns before the sheet handles it.
    g_run.tool->ExecuteCommand(g_run.view, WTEXT_CMD_APPLY);
    ::PostMessageA(open->m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(TextSheet, PropertiesCommandRunsTheSheetModally) {
    delete sheet;  // one shape fill page at a time
    sheet = nullptr;
    BlkStoreInit();
    MruControlRegisterClass();
    WOutlinePageRegisterControls();
    char ini[MAX_PATH] = "";
    CfgGetAppIniPath(ini, sizeof ini);
    ClrUIContext *colours = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
    ASSERT_NE(colours, nullptr);
    // The fixture's own context is kept aside and put back before the real one is destroyed, so
    // the dialog does not hold a dead pointer during TearDown.
    ClrUIContext *fake = dialog->colorContext;
    dialog->colorContext = colours;  // the fill page's panels draw real colours

    const int32_t widthBefore = FormatOf(Text())->outline->GetWidth();
    g_run = ModalRun{tool, view, 0, false, widthBefore + 2540};
    // The timer must be set before the command, which does not return until the sheet closes. With
    // no window the id passed is ignored, and the returned one is needed to kill the timer.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, WorkTheSheet);
    EXPECT_EQ(tool->ExecuteCommand(view, WTEXT_CMD_PROPERTIES), 1);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_run.seen, 1);
    EXPECT_TRUE(g_run.hadWindow);
    EXPECT_EQ(tool->GetPropertySheet(), nullptr) << "closed and deleted";
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore + 2540) << "Cancel after an apply keeps it";
    EXPECT_EQ(WGSFillPage::EditedHandle(), nullptr);
    // One undo must be enough: the apply made a single action and the cancel added none.
    EXPECT_EQ(tool->ExecuteCommand(view, WTEXT_CMD_UNDO), 1);
    EXPECT_EQ(FormatOf(Text())->outline->GetWidth(), widthBefore);

    dialog->colorContext = fake;
    ClrUIDestroy(colours);
    WOutlinePageUnregisterControls();
    BlkStoreTerm();
}

}  // namespace
