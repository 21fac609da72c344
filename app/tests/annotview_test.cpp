// The map view's annotation side on screen: the annotation mapping's extent, tool
// selection by command, the clear command between the active tool and the document,
// the object page command without a sheet, and a rectangle dragged with the rectangle
// tool through posted mouse messages, seen blue with a red outline and gone after undo
// (pictures left in the test's folder for review).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "annotdoc.h"
#include "annotsites.h"
#include "annottools.h"
#include "cgi/cgi.h"
#include "doctestenv.h"
#include "fillhandle.h"
#include "memhandle.h"
#include "orsyledoc.h"
#include "orsyleview.h"
#include "resource.h"
#include "surface.h"
#include "wgeopoly.h"
#include "wgshape.h"
#include "wrclist.h"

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
    void Repaint() {
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages();
    }
    void Post(UINT message, WPARAM keys, int x, int y) {
        view_->PostMessage(message, keys, MAKELPARAM(x, y));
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

// Tool 33047: a rectangle dragged with posted mouse messages is drawn blue inside a red
// outline, and undo takes it away again.
TEST_F(AnnotViewTest, ARectangleDraggedWithTheToolShowsAndGoesWithUndo) {
    Show(400, 300);
    view_->SendMessage(WM_COMMAND, ID_TOOL_SHAPE_2, 0);
    ASSERT_EQ(view_->m_toolDispatcher.GetActiveCommand(), static_cast<UINT>(ID_TOOL_SHAPE_2));
    Post(WM_MOUSEMOVE, 0, 100, 80);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 100, 80);
    for (int i = 1; i <= 10; ++i) Post(WM_MOUSEMOVE, MK_LBUTTON, 100 + 10 * i, 80 + 8 * i);
    Post(WM_LBUTTONUP, 0, 200, 160);
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 1) << "the drag made one object";
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_PASTE_GRAPHICS);
    Repaint();

    DibSurface shot(400, 300);
    ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), shot));
    shot.saveBmp(doctest::WorkDir() + "/rectangle.bmp");
    EXPECT_EQ(shot.pixel(150, 120), RGB(0, 0, 255)) << "blue inside";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 106, 165), 0) << "red along the left edge";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 205, 86), 0) << "red along the top edge";

    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(doc_->m_annotations->GetChildCount(), 0);
    Repaint();
    DibSurface after(400, 300);
    ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), after));
    after.saveBmp(doctest::WorkDir() + "/rectangle_undone.bmp");
    EXPECT_EQ(after.count(RGB(0, 0, 255), 90, 70, 210, 170), 0) << "no blue after undo";
    EXPECT_EQ(after.count(RGB(255, 0, 0), 90, 70, 210, 170), 0) << "no red after undo";
}

}  // namespace
