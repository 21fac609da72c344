// The map view's annotation side on screen: the annotation mapping's extent, tool
// selection by command, the clear command between the active tool and the document,
// the object page command without a sheet. In a frame that is the program's main
// window, as the server's own frame is: a rectangle dragged with the rectangle tool
// through posted mouse messages, seen blue with a red outline and gone after undo; the
// label tool clicked on a country; the context menus of the tools; the object sheet of
// the selection run from 53400 and worked from inside its modal loop (pictures left in
// the test's folder for review); the container's picture of the layer against the view's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/fmtestenv.h"
#include "testsupport/textof.h"

#include "app/dialogs/annotdoc.h"
#include "app/dialogs/annotsites.h"
#include "app/dialogs/annottools.h"
#include "graphics/cgi/cgi.h"
#include "fills/fills.h"
#include "base/base.h"
#include "app/tests/doctestenv.h"
#include "text/textengine.h"
#include "objects/objects.h"
#include "ui/framework/framework.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/tests/pagescript.h"
#include "resources/resource.h"
#include "objects/shapepages.h"
#include "testsupport/surface.h"
#include "text/dialogs/charsheet.h"
#include "text/txtpage/txtpage.h"
#include "app/tests/viewcmdtest.h"

namespace {

using testsupport::CaptureWindow;
using testsupport::DibSurface;
using testsupport::PumpMessages;

class AnnotViewTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        doc_->m_undo->SetLimit(10);
        view_ = new COrsyleView;
        doc_->AddView(view_);
    }
    void TearDown() override {
        doc_->RemoveView(view_);
        if (view_->GetSafeHwnd() != nullptr)
            view_->DestroyWindow();
        else
            delete view_;
        delete doc_;
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        DocEnvironment::TearDown();
    }
    // The view as a top-level window of w by h client pixels, with its three areas and
    // its tools.
    void Show(int w, int h) {
        doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, w, 20)));
        doc_->m_areas.Add(new CLayoutLegendArea(CRect(w - 40, 20, w, h)));
        doc_->m_areas.Add(new CLayoutMapArea(CRect(0, 20, w - 40, h)));
        doc_->m_layoutWidth = w;
        doc_->m_layoutHeight = h;
        RECT frame = {0, 0, w, h};
        AdjustWindowRectEx(&frame, WS_POPUP, FALSE, 0);
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), "view",
                                    WS_POPUP | WS_VISIBLE, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                                    nullptr, nullptr));
        view_->m_attributeSite->SetDocument(doc_->m_docPart);
        view_->m_selectionSite->SetDocument(doc_->m_docPart);
        view_->RegisterDrawingTools();
        view_->OnDrawTool(ID_TOOL_SELECT);
        PumpMessages();
    }
    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
};

TEST_F(AnnotViewTest, A960PixelViewSpansTenInches) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dpi != 96) GTEST_SKIP() << "the display is not at 96 dpi";
    Show(960, 300);
    CGIContext *ctx = CGIGetDC(view_->GetSafeHwnd());
    ASSERT_NE(ctx, nullptr);
    view_->SetGraphicsMapping(ctx);
    SIZE ext = {};
    CGIGetWindowExt(ctx, &ext);
    CGIReleaseDC(view_->GetSafeHwnd(), ctx);
    EXPECT_EQ(ext.cx, 2540000);
    EXPECT_EQ(ext.cy, -793750);
    POINT p = {960, 300};
    view_->DeviceToGraphicsPoint(p);
    EXPECT_EQ(p.x, 2540000);
    EXPECT_EQ(p.y, -793750);
    view_->GraphicToClientPoint(p);
    EXPECT_EQ(p.x, 960);
    EXPECT_EQ(p.y, 300);
}

TEST_F(AnnotViewTest, CommandsSelectTheTools) {
    Show(400, 300);
    const struct {
        UINT command, active;
    } cases[] = {
        {ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_2}, {32875, ID_TOOL_ONE_SHOT}, {ID_TOOL_TEXT, ID_TOOL_TEXT},
        {ID_TOOL_SHAPE_EDIT, ID_TOOL_SHAPE_EDIT}, {ID_TOOL_SELECT, ID_TOOL_SELECT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        view_->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(view_->m_toolDispatcher.GetActiveCommand(), c.active);
        EXPECT_EQ(view_->m_activeCommand, static_cast<int>(c.active));
    }
    EXPECT_EQ(view_->m_toolDispatcher.GetToolCount(), 9);
    EXPECT_NE(dynamic_cast<CLayerSelectTool *>(view_->m_toolDispatcher.GetActiveTool()), nullptr);
}

// Clear goes to the document when the tool leaves it; the object page without a sheet
// changes nothing.
TEST_F(AnnotViewTest, ClearWithTheSelectionToolDeletesAndApplyWithoutASheetDoesNothing) {
    Show(400, 300);
    auto *attributes = static_cast<CLayerAttributeSite *>(view_->m_attributeSite);
    attributes->CreateShapeObject(new WGeoRect(RECT{1000, -1000, 50000, -50000}, 0));
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 1);
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    const int steps = doc_->m_undo->GetCount();
    view_->SendMessage(WM_COMMAND, 53420, 0);
    EXPECT_EQ(doc_->m_undo->GetCount(), steps) << "no sheet, no step";
    view_->SendMessage(WM_COMMAND, ID_EDIT_CLEAR, 0);
    EXPECT_EQ(doc_->m_annotations->GetChildCount(), 0);
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_GTOOL_UNDO_CLEAR);
}

// ---- in a frame that is the program's main window ----

using texttest::TextOf;

class FramedView : public viewcmdtest::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        ASSERT_TRUE(MruControlRegisterClass());
        WOutlinePageRegisterControls();
        // A real colour context: the fill page's panels draw its colours.
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colour_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colour_, nullptr);
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        fmtest::InstallWineFaces();
        ASSERT_TRUE(FMStartup());
        fonts_ = true;
        WGeoText::InitTextEnvironment(nullptr);
    }
    void TearDown() override {
        DropView();
        doctest::ForgetEngineFiles();
        if (fonts_) {
            WGeoText::ExitTextEnvironment();
            FMShutdown();
        }
        ExitFillOutlineLibrary();
        if (fills_ != nullptr) DestroyFillUIContext(fills_);
        if (colour_ != nullptr) ClrUIDestroy(colour_);
        WOutlinePageUnregisterControls();
        MemTerm();
        ViewFixture::TearDown();
    }
    // The view in the frame, active there, with the selection tool.
    void Open() {
        ASSERT_TRUE(MakeView());
        doc_->m_undo->SetLimit(10);
        frame_->SetActiveView(view_);
        frame_->ShowWindow(SW_SHOW);
        view_->OnDrawTool(ID_TOOL_SELECT);
        Repaint();
    }
    void Repaint() {
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages();
    }
    void Post(UINT message, WPARAM keys, int x, int y) {
        view_->PostMessage(message, keys, MAKELPARAM(x, y));
        PumpMessages();
    }
    void Shot(DibSurface &into, const char *name) {
        ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), into));
        into.saveBmp(doctest::WorkDir() + "/" + name + ".bmp");
    }
    // A rectangle made by the attribute site (blue, red outline), selected.
    WGraphicObject *AddRectangle(const RECT &units) {
        auto *attributes = static_cast<CLayerAttributeSite *>(view_->m_attributeSite);
        attributes->CreateShapeObject(new WGeoRect(units, 0));
        return doc_->m_annotationSel->GetCount() > 0 ? doc_->m_annotationSel->GetChild(0) : nullptr;
    }
    int Steps() { return doc_->m_undo->GetCount(); }
    int32_t LastStep() {
        return doc_->m_undo->GetUndoStep() != nullptr ? doc_->m_undo->GetUndoStep()->m_commandId : 0;
    }

    ClrUIContext *colour_ = nullptr;
    FillUIContext *fills_ = nullptr;
    bool fonts_ = false;
};

// Tool 33047: a rectangle dragged with posted mouse messages is drawn blue inside a red
// outline, and undo takes it away again.
TEST_F(FramedView, ARectangleDraggedWithTheToolShowsAndGoesWithUndo) {
    Open();
    view_->SendMessage(WM_COMMAND, ID_TOOL_SHAPE_2, 0);
    ASSERT_EQ(view_->m_toolDispatcher.GetActiveCommand(), static_cast<UINT>(ID_TOOL_SHAPE_2));
    Post(WM_MOUSEMOVE, 0, 100, 80);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 100, 80);
    for (int i = 1; i <= 10; ++i) Post(WM_MOUSEMOVE, MK_LBUTTON, 100 + 10 * i, 80 + 8 * i);
    Post(WM_LBUTTONUP, 0, 200, 160);
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 1) << "the drag made one object";
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_PASTE_GRAPHICS);
    Repaint();

    DibSurface shot(kWidth, kHeight);
    Shot(shot, "rectangle");
    EXPECT_EQ(shot.pixel(150, 120), RGB(0, 0, 255)) << "blue inside";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 106, 165), 0) << "red along the left edge";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 205, 86), 0) << "red along the top edge";

    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(doc_->m_annotations->GetChildCount(), 0);
    Repaint();
    DibSurface after(kWidth, kHeight);
    Shot(after, "rectangle_undone");
    EXPECT_EQ(after.count(RGB(0, 0, 255), 90, 70, 210, 170), 0) << "no blue after undo";
    EXPECT_EQ(after.count(RGB(255, 0, 0), 90, 70, 210, 170), 0) << "no red after undo";
}

// The label tool (chosen by 32875) clicked on Brazil makes a red text of the name the
// world's second index file gives the country, in front of the map.
TEST_F(FramedView, TheLabelToolMakesARedTextOfTheCountrysIndexName) {
    UseShippedWorld();
    Open();
    SelectDomain(base_);
    ASSERT_EQ(doc_->m_domainCount, 1);
    doc_->m_setUpCount = 1;  // a set-up map: the view draws it
    int x = 0, y = 0;
    ASSERT_TRUE(DrawMapAndPlace(-10.0, -53.0, &x, &y));
    Repaint();
    ASSERT_TRUE(CRect(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect).PtInRect(CPoint(x, y))) << x << "," << y;
    DibSurface before(kWidth, kHeight);
    Shot(before, "label_before");

    Command(ID_MAP_ONE_SHOT_TOOL);
    ASSERT_EQ(view_->m_activeCommand, ID_TOOL_ONE_SHOT);
    // Nothing under the pointer: no label.
    Post(WM_MOUSEMOVE, 0, 2, 2);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    Post(WM_LBUTTONUP, 0, 2, 2);
    EXPECT_EQ(doc_->m_annotations->GetChildCount(), 0);
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT) << "one click, then the selection tool again";

    Command(ID_MAP_ONE_SHOT_TOOL);
    ASSERT_EQ(view_->m_activeCommand, ID_TOOL_ONE_SHOT);
    Post(WM_MOUSEMOVE, 0, x, y);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Post(WM_LBUTTONUP, 0, x, y);
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 1);
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    auto *shape = dynamic_cast<WGraphicShape *>(doc_->m_annotationSel->GetChild(0));
    ASSERT_NE(shape, nullptr);
    auto *geometry = dynamic_cast<WGeoText *>(shape->GetGeometry());
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(TextOf(geometry->GetTextObject()), "Brazil");
    const ClrColor *fill = shape->GetFill() != nullptr ? shape->GetFill()->GetUniformColor() : nullptr;
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->model, CLR_RGB);
    EXPECT_EQ(fill->comp[2], 255) << "red";
    EXPECT_EQ(fill->comp[1], 0);
    EXPECT_EQ(fill->comp[0], 0);

    Repaint();
    DibSurface after(kWidth, kHeight);
    Shot(after, "label_after");
    // The text starts at the point and runs to the right above it (y grows upwards).
    const int w = kWidth, h = kHeight;
    const int x0 = std::max(0, x - 5), x1 = std::min(w, x + 120), y0 = std::max(0, y - 40), y1 = std::min(h, y + 10);
    EXPECT_GT(after.count(RGB(255, 0, 0), x0, y0, x1, y1), before.count(RGB(255, 0, 0), x0, y0, x1, y1) + 20)
        << "red glyphs over the map";
}

// The right button's menu: the selection tool's (279), the other tools' (278), and
// none while the text tool is active; always owned by the view's parent.
TEST_F(FramedView, ContextMenusOfTheToolsAndNoneForTheTextTool) {
    Open();
    const struct {
        UINT tool, menu;
    } cases[] = {
        {ID_TOOL_SELECT, IDM_VIEW_GRAPHICS_SELECT},
        {ID_TOOL_SHAPE_2, IDM_VIEW_GRAPHICS_TOOL},
        {ID_TOOL_TEXT, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        Command(c.tool);
        ASSERT_NE(AddRectangle(RECT{25400, -25400, 254000, -254000}), nullptr) << "a selection asks for the layer's menu";
        viewcmdtest::MenuLog().clear();
        POINT screen = {50, 60};
        view_->ClientToScreen(&screen);
        view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view_->GetSafeHwnd()),
                           MAKELPARAM(screen.x, screen.y));
        if (c.menu == 0) {
            EXPECT_TRUE(viewcmdtest::MenuLog().empty()) << "no menu with the text tool";
            continue;
        }
        ASSERT_EQ(viewcmdtest::MenuLog().size(), 1u);
        EXPECT_EQ(viewcmdtest::MenuLog()[0].id, c.menu);
        EXPECT_EQ(viewcmdtest::MenuLog()[0].owner, frame_->GetSafeHwnd());
        EXPECT_EQ(viewcmdtest::MenuLog()[0].screen.x, screen.x);
        EXPECT_EQ(viewcmdtest::MenuLog()[0].screen.y, screen.y);
    }
}

// With an annotation selected, the right button offers the annotation's items (cut,
// copy, paste, delete) over the annotation only: over the legend and the title it
// offers what they offer.
TEST_F(FramedView, TheAnnotationsMenuOnlyOverTheSelectedAnnotation) {
    Open();
    Command(ID_TOOL_SELECT);
    ASSERT_NE(AddRectangle(RECT{25400, -25400, 254000, -254000}), nullptr);  // about 10..96 px
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    const struct {
        const char *where;
        POINT at;
        std::vector<UINT> menus;  // any of these
    } cases[] = {
        {"on the annotation", {50, 60}, {IDM_VIEW_GRAPHICS_SELECT}},
        {"on the legend", {350, 200}, {IDR_VIEW_MENU_LEGEND, IDR_VIEW_MENU_LEGEND_ENTRY}},
        {"on the title", {250, 20}, {IDR_VIEW_MENU_TITLE}},
        {"on the map beside it", {200, 200}, {IDR_VIEW_MENU_MAP, IDR_VIEW_MENU_FEATURE}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        viewcmdtest::MenuLog().clear();
        POINT screen = c.at;
        view_->ClientToScreen(&screen);
        view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view_->GetSafeHwnd()),
                           MAKELPARAM(screen.x, screen.y));
        ASSERT_EQ(viewcmdtest::MenuLog().size(), 1u);
        const UINT shown = viewcmdtest::MenuLog()[0].id;
        EXPECT_NE(std::find(c.menus.begin(), c.menus.end(), shown), c.menus.end()) << "menu " << shown;
        EXPECT_EQ(doc_->m_annotationSel->GetCount(), 1) << "the selection stays";
    }
}

// The text page's Character... sheet changes the size, and OK there and OK in the
// object sheet apply it to the selected text: the change is not lost for want of the
// page's own Apply.
// The nested sheet pumps nothing: the object sheet's next step waits in the queue.
int g_sizeDoubled = 0;
int DoubleTheSize(CPropertySheet &sheet) {
    if (!sheet.Create()) return IDCANCEL;
    sheet.ShowWindow(SW_SHOW);
    CPropertyPage *font = sheet.GetActivePage();
    HWND page = font != nullptr ? font->GetSafeHwnd() : nullptr;
    int answer = IDCANCEL;
    if (page != nullptr && ::GetDlgItem(page, IDC_CHAR_SIZE) != nullptr) {
        NumboxSetValue(page, IDC_CHAR_SIZE, 2 * NumboxGetValue(page, IDC_CHAR_SIZE, -1), -1);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_CHAR_SIZE, NBXN_COMMIT),
                       reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_CHAR_SIZE)));
        answer = IDOK;
        ++g_sizeDoubled;
    }
    sheet.DestroyWindow();
    return answer;
}

TEST_F(FramedView, TheCharacterSheetsChangeIsAppliedByOkAndOk) {
    Open();
    Command(ID_TOOL_SELECT);
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(POINT{158750, -396875}, CString("Hi"));
    static_cast<CLayerAttributeSite *>(view_->m_attributeSite)->CreateTextObject(geometry);
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    auto *shape = dynamic_cast<WGraphicShape *>(doc_->m_annotationSel->GetChild(0));
    ASSERT_NE(shape, nullptr);
    auto *placed = dynamic_cast<WGeoText *>(shape->GetGeometry());
    ASSERT_NE(placed, nullptr);
    auto sizeOf = [&] {
        auto *now = dynamic_cast<WGeoText *>(shape->GetGeometry());
        TextFormatRecord format;
        std::memset(&format, 0, sizeof format);
        if (now != nullptr) GetTextRangeFormat(now->GetTextObject(), &format, 1, 0, -1, 0);
        return format.font.size;
    };
    const int32_t before = sizeOf();
    ASSERT_GT(before, 0);

    bool pageFound = false;
    pagescript::Run::Steps script = {
        [&](CWnd &window) {
            auto &sheet = static_cast<CPropertySheet &>(window);
            CPropertyPage *text = FindSheetPage(&sheet, RUNTIME_CLASS(WGeoTextPage));
            pageFound = text != nullptr;
            if (text != nullptr) sheet.SetActivePage(text);
        },
        [&](CWnd &window) {
            auto &sheet = static_cast<CPropertySheet &>(window);
            CPropertyPage *text = FindSheetPage(&sheet, RUNTIME_CLASS(WGeoTextPage));
            if (text != nullptr && text->m_hWnd != nullptr) pagescript::Click(*text, IDC_TEXT_CHAR_SHEET);
        },
        [](CWnd &sheet) { pagescript::Click(sheet, IDOK); },
    };
    g_sizeDoubled = 0;
    const CharSheetRunner previous = CharSetSheetRunner(&DoubleTheSize);
    {
        pagescript::Script run({pagescript::Run(script)});
        Command(53400);
        EXPECT_TRUE(run.exhausted());
        EXPECT_EQ(run.codes, std::vector<int>{IDOK});
    }
    CharSetSheetRunner(previous);
    EXPECT_TRUE(pageFound);
    EXPECT_EQ(g_sizeDoubled, 1) << "the character sheet ran from the text page";
    EXPECT_NEAR(sizeOf(), 2 * before, 2) << "the character sheet's size reached the text";
}

// 53400 with a selected rectangle runs the object sheet with the rectangle's pages;
// the fill page set to no fill and the sheet ended: OK applies it as one step 62531
// that undo takes back, Apply does the same before Cancel, Cancel alone changes
// nothing. The sheet is worked from inside its modal loop.
TEST_F(FramedView, TheObjectSheetAppliesItsPagesToTheSelectionAsOneStep) {
    Open();
    EXPECT_EQ(Update(53400).enable, 0) << "nothing selected";
    const struct {
        const char *name;
        std::vector<UINT> buttons;
        bool applied;
    } cases[] = {
        {"ok", {IDOK}, true},
        {"apply, then cancel", {CLS_ID_APPLY_NOW, IDCANCEL}, true},
        {"cancel", {IDCANCEL}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WGraphicObject *rect = AddRectangle(RECT{52917, -211667, 264583, -370417});  // 20..100, 80..140 px at 96 dpi
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(Update(53400).enable, 1);
        Repaint();
        const int stepsBefore = Steps();

        struct Seen {
            bool objectSheet = false, viewHoldsIt = false, applyEnabled = false;
            std::string caption;
            std::vector<const CRuntimeClass *> pages;
        } seen;
        pagescript::Run::Steps script = {[&](CWnd &window) {
            auto &sheet = static_cast<CPropertySheet &>(window);
            seen.objectSheet = dynamic_cast<WObjectSheet *>(&sheet) != nullptr;
            seen.viewHoldsIt = view_->m_objectSheet == &sheet;
            seen.caption = pagescript::Text(sheet.m_hWnd);
            for (int i = 0; i < sheet.GetPageCount(); ++i) seen.pages.push_back(sheet.GetPage(i)->GetRuntimeClass());
            CPropertyPage *fill = FindSheetPage(&sheet, RUNTIME_CLASS(WGSFillPage));
            if (fill != nullptr && fill->m_hWnd != nullptr) pagescript::Click(*fill, FILLPAGE_BUTTON_NONE);
        }};
        script.push_back([&](CWnd &sheet) {
            HWND apply = pagescript::Item(sheet, CLS_ID_APPLY_NOW);
            seen.applyEnabled = apply != nullptr && ::IsWindowEnabled(apply);
            CRect r;
            sheet.GetClientRect(&r);
            DibSurface sheetShot(r.Width(), r.Height());
            if (CaptureWindow(sheet.m_hWnd, sheetShot)) sheetShot.saveBmp(doctest::WorkDir() + "/object_sheet.bmp");
        });
        for (UINT button : c.buttons) script.push_back([button](CWnd &sheet) { pagescript::Click(sheet, button); });
        pagescript::Script run({pagescript::Run(script)});
        Command(53400);
        EXPECT_TRUE(run.exhausted());
        EXPECT_EQ(run.codes, std::vector<int>{c.buttons.back() == IDOK ? IDOK : IDCANCEL});
        EXPECT_TRUE(seen.objectSheet);
        EXPECT_TRUE(seen.viewHoldsIt);
        EXPECT_EQ(seen.caption, LoadStr(IDS_OBJECT_SHEET_CAPTION));
        const std::vector<const CRuntimeClass *> pages = {RUNTIME_CLASS(WGSFillPage), RUNTIME_CLASS(WGSOutlinePage),
                                                          RUNTIME_CLASS(WRectPage)};
        EXPECT_EQ(seen.pages, pages) << "fill, outline and the rectangle's page";
        EXPECT_TRUE(seen.applyEnabled) << "the changed page enables Apply";
        EXPECT_EQ(view_->m_objectSheet, nullptr) << "closed";
        EXPECT_EQ(WGSFillPage::EditedHandle(), nullptr) << "the pages went with the sheet";

        Repaint();
        DibSurface shot(kWidth, kHeight);
        Shot(shot, (std::string("object_sheet_") + (c.applied ? "applied_" : "cancelled_") +
                    std::to_string(c.buttons.size())).c_str());
        EXPECT_GT(shot.count(RGB(255, 0, 0), 15, 75, 25, 145), 0) << "the red outline stays";
        if (!c.applied) {
            EXPECT_EQ(Steps(), stepsBefore) << "Cancel makes no step";
            EXPECT_EQ(rect->GetFill()->GetType(), 1u);
            EXPECT_EQ(shot.pixel(60, 110), RGB(0, 0, 255));
        } else {
            EXPECT_EQ(Steps(), stepsBefore + 1) << "one step";
            EXPECT_EQ(LastStep(), IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
            EXPECT_EQ(rect->GetFill()->GetType(), 0u) << "no fill";
            EXPECT_EQ(shot.count(RGB(0, 0, 255), 25, 85, 95, 135), 0) << "no blue inside";
            ASSERT_EQ(doc_->m_undo->Undo(), 1);
            EXPECT_EQ(rect->GetFill()->GetType(), 1u) << "undo gives the blue back";
            Repaint();
            DibSurface undone(kWidth, kHeight);
            Shot(undone, (std::string("object_sheet_undone_") + std::to_string(c.buttons.size())).c_str());
            EXPECT_EQ(undone.pixel(60, 110), RGB(0, 0, 255));
        }
        // The next case starts without objects.
        doc_->m_annotationSel->SelectObject(rect, doc_->m_annotations, 0);
        view_->SendMessage(WM_COMMAND, ID_EDIT_CLEAR, 0);
        ASSERT_EQ(doc_->m_annotations->GetChildCount(), 0);
    }
}


// The text tool's own sheet (53400 while it edits a text) sends its Apply to the main
// window like every object sheet: through the view it reaches the tool, which applies
// the changed outline page to the edited text.
struct TextSheetRun {
    WTextTool *tool = nullptr;
    int32_t width = 0;
    int seen = 0;
} g_textSheet;

VOID CALLBACK WorkTheTextSheet(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    CPropertySheet *open = g_textSheet.tool->GetPropertySheet();
    if (open == nullptr) return;
    ++g_textSheet.seen;
    auto *outline = static_cast<WGSOutlinePage *>(FindSheetPage(open, RUNTIME_CLASS(WGSOutlinePage)));
    if (outline != nullptr) {
        OutlineRecord record = outline->Record();
        record.flags = static_cast<uint16_t>((record.flags & ~OUTLINE_KIND_MASK) | 2);  // drawn
        record.width = g_textSheet.width;
        outline->SetRecord(&record);
        outline->SetModified(TRUE);
    }
    ::SendMessageA(open->m_hWnd, WM_COMMAND, CLS_ID_APPLY_NOW, 0);
    ::PostMessageA(open->m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(FramedView, TheTextToolsSheetAppliesThroughTheView) {
    Open();
    Command(ID_TOOL_TEXT);
    auto *tool = dynamic_cast<WTextTool *>(view_->m_toolDispatcher.GetActiveTool());
    ASSERT_NE(tool, nullptr);
    // A text at 60, 150 pixels, selected; the tool's click on it edits it (53400 asks
    // for a selection).
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(POINT{158750, -396875}, CString("Hi"));
    static_cast<CLayerAttributeSite *>(view_->m_attributeSite)->CreateTextObject(geometry);
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 64, 146);
    Post(WM_LBUTTONUP, 0, 64, 146);
    ASSERT_TRUE(tool->IsEditing());
    ASSERT_EQ(TextOf(tool->GetEditedText()->GetTextObject()), "Hi") << "the text clicked on";
    ASSERT_EQ(doc_->m_annotationSel->GetCount(), 1);
    TextObject *text = tool->GetEditedText()->GetTextObject();
    TextFormatRecord format;
    std::memset(&format, 0, sizeof format);
    GetTextRangeFormat(text, &format, 1, 0, -1, 0);
    ASSERT_NE(format.outline, nullptr);
    ASSERT_EQ(format.outline->GetWidth(), 0) << "a new text has no outline";

    g_textSheet = TextSheetRun{tool, 2540, 0};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 1, WorkTheTextSheet);
    Command(53400);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_textSheet.seen, 1) << "the tool's sheet ran";
    EXPECT_EQ(view_->m_objectSheet, nullptr) << "not the selection's sheet";
    EXPECT_EQ(tool->GetPropertySheet(), nullptr);
    std::memset(&format, 0, sizeof format);
    GetTextRangeFormat(text, &format, 1, 0, -1, 0);
    ASSERT_NE(format.outline, nullptr);
    EXPECT_EQ(format.outline->GetWidth(), 2540) << "Apply reached the tool";
}


// The container's picture of the layer (drawn through the metafile-context driver, as the
// server item draws it over the map, played back by Wine's GDI) looks as the view's own
// drawing of the same layer: a rectangle as the site makes it, one with a fountain and
// an outline, and a text. Both pictures are left in the test's folder.
TEST_F(FramedView, TheContainersPictureOfTheLayerLooksAsTheViewDrawsIt) {
    Open();
    CRect client;
    view_->GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    ASSERT_GT(w, 300);
    ASSERT_GT(h, 200);
    // The whole view is map here: the view clips the layer to the map area, the
    // container's picture does not, and the objects reach over the legend.
    doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect = CRect(0, 0, w, h);
    AddRectangle(RECT{127000, -127000, 762000, -508000});
    WGraphicObject *fountain = AddRectangle(RECT{889000, -127000, 1651000, -762000});
    ASSERT_NE(fountain, nullptr);
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = FOUNTAIN_LINEAR;
    f.fountain.angle = 30000000;
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = {CLR_RGB, 5, 0, {200, 40, 20, 0}};
    f.fountain.stops[1].color = {CLR_RGB, 5, 0, {120, 250, 250, 0}};
    f.fountain.stops[1].position = 100;
    fountain->SetFill(WFillHandle::ConstructFromRecord(nullptr, &f));
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(POINT{190500, -762000}, CString("Norva 42"));
    static_cast<CLayerAttributeSite *>(view_->m_attributeSite)->CreateTextObject(geometry);
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 3);

    // The view's drawing of the layer onto a white surface of its client's size.
    DibSurface own(w, h);
    CGIContext *ctx = CGIAttachDC(own.dc());
    ASSERT_NE(ctx, nullptr);
    view_->SetGraphicsMapping(ctx);
    view_->DrawGraphics(ctx);
    CGIDetachDC(ctx);
    own.saveBmp(doctest::WorkDir() + "/layer_view.bmp");

    // The container's picture: a Windows metafile of the client's extent, as the server
    // item draws into the container's metafile.
    HDC meta = CreateMetaFileA(nullptr);
    ASSERT_NE(meta, nullptr);
    {
        CDC dc;
        dc.Attach(meta);
        dc.m_hAttribDC = GetDC(nullptr);
        SetMapMode(meta, MM_ANISOTROPIC);
        SetWindowOrgEx(meta, 0, 0, nullptr);
        SetWindowExtEx(meta, w, h, nullptr);
        doc_->DrawAnnotationsForContainer(&dc, CSize(w, h));
        ReleaseDC(nullptr, dc.m_hAttribDC);
        dc.m_hAttribDC = nullptr;
        dc.Detach();
    }
    HMETAFILE picture = CloseMetaFile(meta);
    ASSERT_NE(picture, nullptr);
    DibSurface played(w, h);
    SetMapMode(played.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(played.dc(), w, h, nullptr);
    SetViewportExtEx(played.dc(), w, h, nullptr);
    EXPECT_TRUE(PlayMetaFile(played.dc(), picture));
    DeleteMetaFile(picture);
    played.saveBmp(doctest::WorkDir() + "/layer_container.bmp");

    // Each object's box: at most 2 % of its pixels differ, a pixel differing when no pixel
    // of the other picture within one pixel of it comes within 48 in every channel (either
    // way: edges a pixel apart and smoothed glyph edges do not count, a missing stroke
    // does); and the view drew something there.
    GdiFlush();
    auto alike = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) return false;
        return true;
    };
    auto unmatched = [&](const uint32_t *a, const uint32_t *b, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = std::min(w - 1, std::max(0, x + dx)), v = std::min(h - 1, std::max(0, y + dy));
                if (alike(a[y * w + x], b[v * w + u])) return false;
            }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        WGraphicObject *object = doc_->m_annotations->GetChild(i);
        const bool text = object->IsKindOf(RUNTIME_CLASS(WGraphicText)) != FALSE;
        SCOPED_TRACE(text ? "text" : "rectangle");
        const RECT units = object->GetBounds();
        POINT corners[2] = {{units.left, units.top}, {units.right, units.bottom}};
        view_->GraphicToClientPoint(corners[0]);
        view_->GraphicToClientPoint(corners[1]);
        const int x0 = std::max(0, int(std::min(corners[0].x, corners[1].x)) - 3);
        const int y0 = std::max(0, int(std::min(corners[0].y, corners[1].y)) - 3);
        const int x1 = std::min(w, int(std::max(corners[0].x, corners[1].x)) + 3);
        const int y1 = std::min(h, int(std::max(corners[0].y, corners[1].y)) + 3);
        int all = 0, differ = 0, inked = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                ++all;
                inked += (own.bits()[y * w + x] & 0xFFFFFF) != 0xFFFFFF;
                differ += unmatched(own.bits(), played.bits(), x, y) || unmatched(played.bits(), own.bits(), x, y);
            }
        ASSERT_GT(all, 0);
        EXPECT_GT(inked, all / 20) << "the view drew the object";
        // The text needs more: the metafile holds it as a smoothed GDI font, the view draws
        // the font manager's glyph outlines, and their stems differ at the edges.
        const double tolerance = text ? 0.05 : 0.02;
        EXPECT_LE(double(differ) / all, tolerance) << differ << " of " << all << " pixels differ";
        std::printf("figure container against view, %s: %.1f %%\n", text ? "text" : "rectangle", 100.0 * differ / all);
    }
}

}  // namespace
