// The map view's annotation side on screen: the annotation mapping's extent, tool
// selection by command, the clear command between the active tool and the document,
// the object page command without a sheet. In a frame that is the program's main
// window, as the server's own frame is: a rectangle dragged with the rectangle tool
// through posted mouse messages, seen blue with a red outline and gone after undo; the
// label tool clicked on a country; the star tool's five points, a new shape's handles,
// a pasted copy beside its original, the Edit menu's Undo and Redo texts; the context
// menus of the tools; the object sheet of
// the selection run from 53400 and worked from inside its modal loop (pictures left in
// the test's folder for review); the container's picture of the layer against the view's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/fmtestenv.h"
#include "testsupport/textof.h"

#include "app/annotations/annotdoc.h"
#include "app/annotations/annotsites.h"
#include "app/annotations/annottools.h"
#include "graphics/cgi/cgi.h"
#include "fills/ui/fillsui.h"
#include "base/base.h"
#include "app/tests/doctestenv.h"
#include "app/tests/keptpicture.h"
#include "text/textengine.h"
#include "objects/ui/tools/objtools.h"
#include "ui/framework/framework.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/tests/pagescript.h"
#include "resources/resource.h"
#include "objects/ui/shapepages.h"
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
        view_->m_attributeSite->SetDocument(doc_->m_annotationLayer.m_docPart);
        view_->m_selectionSite->SetDocument(doc_->m_annotationLayer.m_docPart);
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
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
    const int steps = doc_->m_undo->GetCount();
    view_->SendMessage(WM_COMMAND, 53420, 0);
    EXPECT_EQ(doc_->m_undo->GetCount(), steps) << "no sheet, no step";
    view_->SendMessage(WM_COMMAND, ID_EDIT_CLEAR, 0);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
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
    // The same with the shipped world selected, a set-up map that the view draws.
    void OpenWorld() {
        UseShippedWorld();
        Open();
        SelectDomain(base_);
        doc_->m_setUpCount = 1;
    }
    void Repaint() {
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages();
    }
    void Post(UINT message, WPARAM keys, int x, int y) {
        view_->PostMessage(message, keys, MAKELPARAM(x, y));
        PumpMessages();
    }
    // The tool of the command dragged from (x0, y0) to (x1, y1) in eight moves.
    void DragWith(UINT tool, int x0, int y0, int x1, int y1) {
        Command(tool);
        Post(WM_MOUSEMOVE, 0, x0, y0);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        for (int i = 1; i <= 8; ++i) Post(WM_MOUSEMOVE, MK_LBUTTON, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
        Post(WM_LBUTTONUP, 0, x1, y1);
    }
    // An object's bounds in client pixels.
    CRect OnScreen(WGraphicObject *object) {
        RECT r = object->GetBounds();
        view_->GraphicToClientRect(r);
        return CRect(r);
    }
    void Shot(DibSurface &into, const char *name) {
        ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), into));
        into.saveBmp(doctest::WorkDir() + "/" + name + ".bmp");
    }
    // A rectangle made by the attribute site (blue, red outline), selected.
    WGraphicObject *AddRectangle(const RECT &units) {
        auto *attributes = static_cast<CLayerAttributeSite *>(view_->m_attributeSite);
        attributes->CreateShapeObject(new WGeoRect(units, 0));
        return doc_->GetGraphicSelection()->GetCount() > 0 ? doc_->GetGraphicSelection()->GetChild(0)
                                                           : nullptr;
    }
    int Steps() { return doc_->m_undo->GetCount(); }
    int32_t LastStep() {
        return doc_->m_undo->GetUndoStep() != nullptr ? doc_->m_undo->GetUndoStep()->m_commandId : 0;
    }
    // A text "Hi" made by the attribute site with the selection tool, selected alone; null
    // when it is not.
    WGraphicShape *AddSelectedText() {
        Command(ID_TOOL_SELECT);
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(POINT{158750, -396875}, CString("Hi"));
        static_cast<CLayerAttributeSite *>(view_->m_attributeSite)->CreateTextObject(geometry);
        if (doc_->GetGraphicSelection()->GetCount() != 1) return nullptr;
        return dynamic_cast<WGraphicShape *>(doc_->GetGraphicSelection()->GetChild(0));
    }
    // The size of a text shape's first character; 0 when it holds no text.
    static int32_t TextSize(WGraphicShape *shape) {
        auto *text = dynamic_cast<WGeoText *>(shape->GetGeometry());
        TextFormatRecord format;
        std::memset(&format, 0, sizeof format);
        if (text != nullptr) GetTextRangeFormat(text->GetTextObject(), &format, 1, 0, -1, 0);
        return format.font.size;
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
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1) << "the drag made one object";
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_NEW);
    Repaint();

    DibSurface shot(kWidth, kHeight);
    Shot(shot, "rectangle");
    EXPECT_EQ(shot.pixel(150, 120), RGB(0, 0, 255)) << "blue inside";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 106, 165), 0) << "red along the left edge";
    EXPECT_GT(shot.count(RGB(255, 0, 0), 95, 75, 205, 86), 0) << "red along the top edge";

    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
    Repaint();
    DibSurface after(kWidth, kHeight);
    Shot(after, "rectangle_undone");
    EXPECT_EQ(after.count(RGB(0, 0, 255), 90, 70, 210, 170), 0) << "no blue after undo";
    EXPECT_EQ(after.count(RGB(255, 0, 0), 90, 70, 210, 170), 0) << "no red after undo";
}

// The Star tool (33046) draws a five-pointed star, not a pentagon: its outline turns in
// at five inner corners between five tips, and on the screen a circle between the inner
// and the outer radius crosses five separate points of it.
TEST_F(FramedView, TheStarToolDrawsAFivePointedStar) {
    Open();
    DragWith(ID_TOOL_SHAPE_1, 60, 80, 240, 260);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    auto *shape = dynamic_cast<WGraphicShape *>(doc_->m_annotationLayer.m_annotations->GetChild(0));
    ASSERT_NE(shape, nullptr);
    std::unique_ptr<WGeoPath> path(shape->CopyPath());
    ASSERT_NE(path, nullptr);
    // The turn at each corner of the closed outline (its last node repeats the first):
    // the sine of the angle between the sides, one sign for tips, the other for the
    // corners that turn inwards; sides running straight on turn neither way.
    const int n = path->GetCount() - 1;
    ASSERT_GE(n, 3);
    const POINT *p = path->GetPoints();
    int left = 0, right = 0;
    for (int i = 0; i < n; ++i) {
        const POINT a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        const double turn = (ux * vy - uy * vx) / (std::hypot(ux, uy) * std::hypot(vx, vy));
        left += turn > 0.2;
        right += turn < -0.2;
    }
    EXPECT_EQ(std::max(left, right), 5) << "tips";
    EXPECT_EQ(std::min(left, right), 5) << "inner corners";

    Repaint();
    DibSurface shot(kWidth, kHeight);
    Shot(shot, "star");
    // Round a circle of 0.7 of the star's radius about the middle of the dragged square:
    // the runs of its ink.
    const double cx = 150, cy = 170, r = 0.7 * 90;
    auto inked = [&](int k) {
        const double a = k * 3.14159265358979 / 360;
        return shot.pixel(static_cast<int>(cx + r * std::sin(a)), static_cast<int>(cy - r * std::cos(a))) !=
               RGB(255, 255, 255);
    };
    int runs = 0;
    for (int k = 0; k < 720; ++k) runs += inked(k) && !inked((k + 719) % 720);
    EXPECT_EQ(runs, 5);
}

// A new shape is selected and shows the selection's eight sizing handles at once, while
// its tool stays active for the next one.
TEST_F(FramedView, ANewShapeShowsItsHandlesWhileItsToolStaysActive) {
    Open();
    for (UINT tool : {ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_3, ID_TOOL_SHAPE_1}) {
        SCOPED_TRACE(tool);
        DragWith(tool, 100, 80, 200, 160);
        EXPECT_EQ(view_->m_toolDispatcher.GetActiveCommand(), tool);
        ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
        Repaint();
        DibSurface shot(kWidth, kHeight);
        Shot(shot, "new_shape_handles");
        const CRect box = OnScreen(doc_->GetGraphicSelection()->GetChild(0));
        // Each handle an 8-pixel square inverted on the white round the shape: black.
        const int xs[] = {box.left - 5, (box.left + box.right) / 2, box.right + 5};
        const int ys[] = {box.top - 5, (box.top + box.bottom) / 2, box.bottom + 5};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                if (row == 1 && col == 1) continue;
                EXPECT_GE(shot.count(RGB(0, 0, 0), xs[col] - 4, ys[row] - 4, xs[col] + 4, ys[row] + 4), 48)
                    << "handle at " << xs[col] << "," << ys[row];
            }
        ASSERT_EQ(doc_->m_undo->Undo(), 1);
    }
}

// Edit > Copy and Edit > Paste: the copy lies a tenth of an inch right of and below its
// original, where it is seen, and is selected; Delete then takes the copy, not the
// original. Pasted once more, the next copy steps on past the first.
TEST_F(FramedView, APastedCopyLiesOffItsOriginalAndDeleteTakesTheCopy) {
    OleInitialize(nullptr);
    Open();
    DragWith(ID_TOOL_SHAPE_2, 100, 80, 200, 160);
    Command(ID_TOOL_SELECT);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    WGraphicObject *original = doc_->m_annotationLayer.m_annotations->GetChild(0);
    const RECT from = original->GetBounds();
    Command(ID_EDIT_COPY);
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 2);
    WGraphicObject *copy = doc_->m_annotationLayer.m_annotations->GetChild(0);
    ASSERT_NE(copy, original);
    const RECT at = copy->GetBounds();
    EXPECT_EQ(at.left - from.left, 25400);
    EXPECT_EQ(at.right - from.right, 25400);
    EXPECT_EQ(at.top - from.top, -25400) << "y grows upwards";
    EXPECT_EQ(at.bottom - from.bottom, -25400);
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetChild(0), copy);
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_PASTE);

    Repaint();
    DibSurface shot(kWidth, kHeight);
    Shot(shot, "pasted_copy");
    const CRect original_px = OnScreen(original), copy_px = OnScreen(copy);
    EXPECT_NEAR(copy_px.left - original_px.left, 10, 1);
    EXPECT_NEAR(copy_px.top - original_px.top, 10, 1);
    // Blue where only the copy lies, below the original's right part.
    EXPECT_EQ(shot.pixel(copy_px.right - 4, copy_px.bottom - 4), RGB(0, 0, 255));
    EXPECT_GT(shot.count(RGB(255, 0, 0), copy_px.right - 3, original_px.bottom + 2, copy_px.right + 2,
                         copy_px.bottom - 2), 0)
        << "the copy's right edge below the original";

    Command(ID_EDIT_PASTE);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 3);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChild(0)->GetBounds().left - from.left, 2 * 25400);
    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 2);

    doc_->GetGraphicSelection()->SelectObject(copy, doc_->m_annotationLayer.m_annotations, 0);
    Command(ID_EDIT_CLEAR);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChild(0), original);
    const RECT still = original->GetBounds();
    EXPECT_TRUE(::EqualRect(&still, &from));
    OleUninitialize();
}

// The Edit menu, as the map document keeps its history (one step): after a drawing Undo
// names the new object; after Fill > None and Undo, Undo has nothing left and Redo
// names the fill, each item once and with its own key.
TEST_F(FramedView, TheEditMenuNamesWhatUndoAndRedoWillDo) {
    Open();
    doc_->m_undo->SetLimit(1);
    HMENU bar = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_APP_SRVR_EMBEDDED));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(::SetMenu(frame_->GetSafeHwnd(), bar));
    HMENU edit = nullptr;
    for (int i = 0; i < ::GetMenuItemCount(bar) && edit == nullptr; ++i) {
        HMENU sub = ::GetSubMenu(bar, i);
        if (sub != nullptr && ::GetMenuState(sub, ID_EDIT_UNDO, MF_BYCOMMAND) != static_cast<UINT>(-1)) edit = sub;
    }
    ASSERT_NE(edit, nullptr);
    // The Edit menu's items as it opens: the enabled ones' texts, a disabled one's in
    // brackets; and every item that undoes or redoes.
    auto opened = [&](UINT id) {
        frame_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
        char text[160] = "";
        ::GetMenuStringA(edit, id, text, sizeof text, MF_BYCOMMAND);
        const bool on = !(::GetMenuState(edit, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
        return on ? std::string(text) : "(" + std::string(text) + ")";
    };
    auto steppers = [&] {
        int n = 0;
        for (int i = 0; i < ::GetMenuItemCount(edit); ++i) {
            char text[160] = "";
            ::GetMenuStringA(edit, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            const std::string t(text);
            n += t.rfind("&Undo", 0) == 0 || t.rfind("&Redo", 0) == 0;
        }
        return n;
    };

    DragWith(ID_TOOL_SHAPE_2, 100, 80, 200, 160);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    EXPECT_EQ(opened(ID_EDIT_UNDO), "&Undo New Object\tCtrl+Z");
    EXPECT_EQ(opened(ID_EDIT_REDO), "(&Redo\tCtrl+Y)");
    Command(ID_ANNOT_FILL_NONE);
    EXPECT_EQ(opened(ID_EDIT_UNDO), "&Undo Fill\tCtrl+Z");
    frame_->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_NE(doc_->m_annotationLayer.m_annotations->GetChild(0)->GetFill()->GetUniformColor(), nullptr)
        << "blue again";
    EXPECT_EQ(opened(ID_EDIT_UNDO), "(&Undo\tCtrl+Z)");
    EXPECT_EQ(opened(ID_EDIT_REDO), "&Redo Fill\tCtrl+Y");
    EXPECT_EQ(steppers(), 2);
    frame_->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_NE(doc_->m_annotationLayer.m_annotations->GetChild(0)->GetFill()->GetUniformColor(), nullptr)
        << "Undo redoes nothing";
    frame_->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
    EXPECT_EQ(opened(ID_EDIT_UNDO), "&Undo Fill\tCtrl+Z");
    EXPECT_EQ(opened(ID_EDIT_REDO), "(&Redo\tCtrl+Y)");
    ::SetMenu(frame_->GetSafeHwnd(), nullptr);
    ::DestroyMenu(bar);
}

// The label tool (chosen by 32875) clicked on Brazil makes a red text of the name the
// world's second index file gives the country, in front of the map.
TEST_F(FramedView, TheLabelToolMakesARedTextOfTheCountrysIndexName) {
    OpenWorld();
    ASSERT_EQ(doc_->m_domainCount, 1);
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
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT) << "one click, then the selection tool again";

    Command(ID_MAP_ONE_SHOT_TOOL);
    ASSERT_EQ(view_->m_activeCommand, ID_TOOL_ONE_SHOT);
    Post(WM_MOUSEMOVE, 0, x, y);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Post(WM_LBUTTONUP, 0, x, y);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
    auto *shape = dynamic_cast<WGraphicShape *>(doc_->GetGraphicSelection()->GetChild(0));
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

// The user's annotations in the white margins of a world map, where the map has no
// latitude or longitude: "North" typed above the north pole, a rectangle below the
// south pole, an ellipse beyond -180 degrees and a star beyond +180, each with the
// tools on the view, beside a rectangle on Africa. Map > Properties > OK and Zoom to
// Full Extent leave every one where it was and as it looked (not folded back into the
// map, turned upside down or stretched across it); View > Zoom 0 % (the smallest zoom)
// and 200 % move and scale them with the map, as the Africa rectangle moves, and Zoom
// to Full Extent brings them back; the anchors saved with the document and read back
// put them where they were. The pictures are left in the test's folder.
TEST_F(FramedView, AnnotationsBeyondTheWorldsOutlineKeepTheirPlaceThroughEveryRelayout) {
    OpenWorld();
    ASSERT_EQ(doc_->m_domainCount, 1);
    Repaint();
    // The world's outline on the view: the corners of the plate carree.
    int left = 0, top = 0, right = 0, bottom = 0;
    {
        CClientDC dc(view_);
        doc_->m_engineMap.m_pDC = &dc;
        ASSERT_EQ(doc_->m_engineMap.MapToView(90.0, -180.0, &left, &top), 1);
        ASSERT_EQ(doc_->m_engineMap.MapToView(-90.0, 180.0, &right, &bottom), 1);
        doc_->m_engineMap.m_pDC = nullptr;
    }
    const CRect area = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    ASSERT_GE(top - area.top, 40) << "a white band above the world";
    ASSERT_GE(area.bottom - bottom, 40) << "and below it";
    ASSERT_GE(left - area.left, 12) << "and beside it";
    ASSERT_GE(area.right - right, 12);

    auto drag = [&](UINT tool, int x0, int y0, int x1, int y1) {
        DragWith(tool, x0, y0, x1, y1);
        return doc_->m_annotationLayer.m_annotations->GetChild(0);
    };
    const int middle = (left + right) / 2;
    Command(ID_TOOL_TEXT);
    Post(WM_MOUSEMOVE, 0, middle - 30, top - 14);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, middle - 30, top - 14);
    Post(WM_LBUTTONUP, 0, middle - 30, top - 14);
    for (char c : std::string("North")) Post(WM_CHAR, static_cast<BYTE>(c), 1, 0);
    Command(ID_TOOL_SELECT);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    struct {
        const char *name;
        WGraphicObject *object;
    } objects[] = {
        {"north", doc_->m_annotationLayer.m_annotations->GetChild(0)},
        {"south", drag(ID_TOOL_SHAPE_2, middle - 40, bottom + 12, middle + 40, area.bottom - 8)},
        {"west", drag(ID_TOOL_SHAPE_3, area.left + 2, area.top + 80, left - 2, area.top + 140)},
        {"east", drag(ID_TOOL_SHAPE_1, right + 2, area.top + 80, area.right - 2, area.top + 120)},
        {"africa",
         drag(ID_TOOL_SHAPE_2, middle + 20, (top + bottom) / 2 - 10, middle + 60, (top + bottom) / 2 + 20)},
    };
    Command(ID_TOOL_SELECT);
    doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 5);
    for (const auto &o : objects) ASSERT_EQ(o.object->GetAttributes(), ANNOT_ANCHORED) << o.name;
    Repaint();

    auto pixels = [&](WGraphicObject *object) {
        RECT r = object->GetBounds();
        view_->GraphicToClientRect(r);
        return CRect(r);
    };
    std::vector<CRect> drawn;
    for (const auto &o : objects) drawn.push_back(pixels(o.object));
    const CRect text = drawn[0];
    ASSERT_GT(text.Width(), 20);
    ASSERT_LT(text.bottom, top) << "the text lies above the pole";
    ASSERT_GT(drawn[1].top, bottom);
    ASSERT_LT(drawn[2].right, left);
    ASSERT_GT(drawn[3].left, right);
    DibSurface before(kWidth, kHeight);
    Shot(before, "margins_drawn");
    GdiFlush();
    std::vector<int> inked;
    for (const CRect &r : drawn) {
        int n = 0;
        for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(kHeight, r.bottom); ++y)
            for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(kWidth, r.right); ++x)
                n += (before.bits()[y * kWidth + x] & 0xFFFFFF) != 0xFFFFFF;
        inked.push_back(n);
    }

    // The engine's scale of the map (display units per map unit), which the zoom
    // commands change about the map area's middle.
    auto scale = [&] {
        double value = 0.0;
        EXPECT_EQ(ZrGetMapScale(doc_->m_engineMap.m_map, 0, &value), 1);
        return value;
    };
    const double drawnScale = scale();
    // Strong pixels of one picture (a glyph, a fill, an outline) with no ink within a
    // pixel of them in the other, either way, in a box: what moved, turned or changed
    // its shape, not a smoothed edge drawn a little lighter or darker.
    auto mismatched = [](const DibSurface &a, const DibSurface &b, const CRect &box) {
        auto level = [](const DibSurface &s, int x, int y) {
            const uint32_t p = s.bits()[y * s.width() + x];
            return int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF);
        };
        auto inkNear = [&](const DibSurface &s, int x, int y) {
            for (int v = std::max<int>(box.top, y - 1); v <= std::min<int>(box.bottom - 1, y + 1); ++v)
                for (int u = std::max<int>(box.left, x - 1); u <= std::min<int>(box.right - 1, x + 1); ++u)
                    if (level(s, u, v) < 720) return true;
            return false;
        };
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                n += (level(a, x, y) < 500 && !inkNear(b, x, y)) || (level(b, x, y) < 500 && !inkNear(a, x, y));
        return n;
    };
    // Where each object is against where it was drawn; and, for the margins, whose
    // ground the sheet leaves white, what differs in the box round it (grown by 3).
    auto expectAsDrawn = [&](const char *step) {
        SCOPED_TRACE(step);
        Repaint();
        DibSurface now(kWidth, kHeight);
        Shot(now, (std::string("margins_") + step).c_str());
        GdiFlush();
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(objects[i].name);
            const CRect got = pixels(objects[i].object), want = drawn[i];
            EXPECT_TRUE(got.EqualRect(want)) << got.left << ' ' << got.top << ' ' << got.right << ' ' << got.bottom
                                             << " drawn at " << want.left << ' ' << want.top << ' ' << want.right
                                             << ' ' << want.bottom;
            if (i == 4) continue;
            CRect box = want;
            box.InflateRect(3, 3);
            box.IntersectRect(box, CRect(0, 0, kWidth, kHeight));
            // A text scaled and scaled back is drawn unsmoothed: its strokes may
            // differ by a pixel here and there.
            EXPECT_LE(mismatched(before, now, box), i == 0 ? inked[i] / 8 : 2) << "the picture changed";
        }
    };
    // Zoomed, every object sits where the map's scale about the middle of the map area
    // puts it, Africa's rectangle as well as the margins': each corner within the
    // rounding of the two pictures' pixels.
    auto expectZoomed = [&](const char *step, double zoom) {
        SCOPED_TRACE(step);
        Repaint();
        DibSurface now(kWidth, kHeight);
        Shot(now, (std::string("margins_") + step).c_str());
        ASSERT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, zoom);
        const double s = scale() / drawnScale, cx = (area.left + area.right) / 2.0,
                     cy = (area.top + area.bottom) / 2.0, tolerance = 0.5 + 0.5 * s + 0.1;
        EXPECT_TRUE(zoom < 1 ? s < 0.95 : s > 1.05) << "the map was zoomed: " << s;
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(objects[i].name);
            const CRect got = pixels(objects[i].object), want = drawn[i];
            EXPECT_NEAR(got.left, cx + (want.left - cx) * s, tolerance);
            EXPECT_NEAR(got.top, cy + (want.top - cy) * s, tolerance);
            EXPECT_NEAR(got.right, cx + (want.right - cx) * s, tolerance);
            EXPECT_NEAR(got.bottom, cy + (want.bottom - cy) * s, tolerance);
        }
    };
    auto zoomTo = [&](const char *percent) {
        pagescript::Script script({pagescript::Run({[percent](CWnd &w) {
            ::SendMessageA(pagescript::Item(w, IDC_ZOOMPCT_COMBO), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(percent));
            pagescript::Click(w, IDOK);
        }})});
        Command(ID_MAP_ZOOM_PERCENT);
        EXPECT_TRUE(script.exhausted());
    };

    {
        pagescript::Script script({pagescript::Run({[](CWnd &sheet) { pagescript::Click(sheet, IDOK); }})});
        Command(ID_MAP_PAGE0);  // Map > Properties, the Layout page
        ASSERT_TRUE(script.exhausted());
    }
    expectAsDrawn("properties_ok");
    Command(ID_MAP_ZOOM_FULL);
    expectAsDrawn("full_extent");
    zoomTo("0");
    expectZoomed("zoom_0", 0.2);
    Command(ID_MAP_ZOOM_FULL);
    expectAsDrawn("zoom_0_full_extent");
    zoomTo("200");
    expectZoomed("zoom_200", 2.0);
    Command(ID_MAP_ZOOM_FULL);
    expectAsDrawn("zoom_200_full_extent");

    // Saved and read back: the layer's part of the archive (the anchors and the frame)
    // replaces the objects; the next change of the map places them from the stored
    // anchors.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc_->SerializeAnnotations(ar);
        ar.Close();
    }
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        doc_->SerializeAnnotations(ar);
        ar.Close();
    }
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 5);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 5u) << "every object's anchor was stored";
    // The read objects, front first as stored: Africa is the front one.
    for (int i = 0; i < 5; ++i) objects[i].object = doc_->m_annotationLayer.m_annotations->GetChild(4 - i);
    Command(ID_MAP_ZOOM_FULL);
    expectAsDrawn("reloaded_full_extent");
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
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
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
        EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "the selection stays";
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
    WGraphicShape *shape = AddSelectedText();
    ASSERT_NE(shape, nullptr);
    auto *placed = dynamic_cast<WGeoText *>(shape->GetGeometry());
    ASSERT_NE(placed, nullptr);
    auto sizeOf = [&] { return TextSize(shape); };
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

// ---- with real input: a user at the mouse and keyboard ----

// A user beside the test's thread: while that thread runs a menu's or a sheet's modal
// loop, this one waits for the windows it shows and works them with real input
// (SendInput), as a person would. What went wrong is kept for the test's thread to
// report; a window the user cannot work is cancelled, so that no loop waits on it.
class User {
public:
    using Work = std::function<void(User &)>;
    explicit User(Work work) : work_(std::move(work)), owner_(GetCurrentThreadId()) {
        thread_ = CreateThread(nullptr, 0, &User::Main, this, 0, nullptr);
    }
    ~User() { Join(); }
    User(const User &) = delete;
    User &operator=(const User &) = delete;

    bool done() const { return done_ != 0; }
    void Join() {
        if (thread_ == nullptr) return;
        // The test's thread goes on pumping, so that what the user does is handled.
        do PumpMessages();
        while (MsgWaitForMultipleObjects(1, &thread_, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    const std::string &failure() const { return failure_; }

    // A top-level window of the test's thread that `which` picks, once visible.
    HWND Wait(const std::function<bool(HWND)> &which, const char *what) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(20)) {
            Found found{&which, nullptr};
            EnumThreadWindows(owner_, &User::Pick, reinterpret_cast<LPARAM>(&found));
            if (found.window != nullptr) return found.window;
        }
        Fail(std::string("no ") + what);
        return nullptr;
    }
    // Waits until the window is gone or hidden.
    bool WaitGone(HWND window) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(20))
            if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        Fail("a window stayed open");
        return false;
    }
    // Clicks the button until its window goes: on a loaded machine a click that comes
    // while the window system is still activating the window can be lost, and a person
    // would click again.
    bool ClickUntilGone(HWND button, HWND window, const char *what) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ClickOn(button);
            for (DWORD start = GetTickCount(); GetTickCount() - start < 15000; Sleep(20))
                if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        }
        Fail(std::string(what) + " stayed open");
        return false;
    }
    // A child window, visible, with the id (at any depth).
    static HWND Child(HWND parent, int id) {
        for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetDlgCtrlID(c) == id && IsWindowVisible(c)) return c;
            if (HWND inner = Child(c, id)) return inner;
        }
        return nullptr;
    }
    HWND WaitChild(HWND parent, int id, const char *what) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(20))
            if (HWND c = Child(parent, id)) return c;
        Fail(std::string("no ") + what);
        return nullptr;
    }
    // Whether the window shows the text within two seconds.
    static bool WaitText(HWND window, const std::string &text) {
        char now[64] = "";
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(20)) {
            GetWindowTextA(window, now, sizeof now);
            if (text == now) return true;
        }
        return false;
    }
    // A click (left or right button) at a point of the screen.
    void Click(POINT at, bool right = false) {
        SetPointer(at);
        Mouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
        Mouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
    }
    void ClickOn(HWND window) {
        RECT r = {};
        GetWindowRect(window, &r);
        Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Keys pressed and let go in turn; a key with `shift` is pressed with Shift held.
    void Keys(std::initializer_list<WORD> keys, bool shift = false) {
        if (shift) Key(VK_SHIFT, true);
        for (WORD k : keys) {
            Key(k, true);
            Key(k, false);
        }
        if (shift) Key(VK_SHIFT, false);
    }
    void Type(const std::string &text) {
        for (char ch : text) Keys({static_cast<WORD>(LOBYTE(VkKeyScanA(ch)))});
    }
    void Fail(const std::string &why) {
        if (failure_.empty()) failure_ = why;
    }

private:
    struct Found {
        const std::function<bool(HWND)> *which;
        HWND window;
    };
    static BOOL CALLBACK Pick(HWND window, LPARAM param) {
        auto *found = reinterpret_cast<Found *>(param);
        if (!IsWindowVisible(window) || !(*found->which)(window)) return TRUE;
        found->window = window;
        return FALSE;
    }
    static bool IsMenuWindow(HWND w) {
        char cls[16] = "";
        GetClassNameA(w, cls, sizeof cls);
        return std::strcmp(cls, "#32768") == 0;
    }
    static DWORD WINAPI Main(void *param) {
        auto *user = static_cast<User *>(param);
        user->work_(*user);
        // Whatever the user left open (a menu, an owned window with a caption) is
        // cancelled: the test's loops end.
        const std::function<bool(HWND)> open = [](HWND w) {
            return IsMenuWindow(w) || (GetWindow(w, GW_OWNER) != nullptr &&
                                       (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);
        };
        for (int i = 0; i < 8; ++i) {
            Found found{&open, nullptr};
            EnumThreadWindows(user->owner_, &User::Pick, reinterpret_cast<LPARAM>(&found));
            if (found.window == nullptr) break;
            user->Fail("a window was left open");
            if (IsMenuWindow(found.window))
                user->Keys({VK_ESCAPE});
            else
                PostMessageA(found.window, WM_COMMAND, IDCANCEL, 0);
            Sleep(500);
        }
        InterlockedExchange(&user->done_, 1);
        return 0;
    }
    static void SetPointer(POINT p) {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + w - 1) / w);
        in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + h - 1) / h);
        SendInput(1, &in, sizeof in);
        for (int i = 0; i < 200; ++i) {
            POINT now = {};
            GetCursorPos(&now);
            if (now.x == p.x && now.y == p.y) break;
            Sleep(5);
        }
    }
    static void Mouse(DWORD flags) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        SendInput(1, &in, sizeof in);
        Sleep(30);
    }
    static void Key(WORD vk, bool down) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &in, sizeof in);
        Sleep(30);
    }

    Work work_;
    DWORD owner_;
    HANDLE thread_ = nullptr;
    volatile LONG done_ = 0;
    std::string failure_;
};

bool ClassIs(HWND window, const char *name) {
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    return std::strcmp(cls, name) == 0;
}

// The view's frame in front, so that the real pointer and keys reach it.
void ToFront(CFrameWnd *frame) {
    for (int i = 0; i < 100 && GetForegroundWindow() != frame->GetSafeHwnd(); ++i) {
        ::SetWindowPos(frame->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(frame->GetSafeHwnd());
        PumpMessages();
        Sleep(10);
    }
}

// With an annotation selected (by a click of the real pointer), the right button shows
// the system's menu: the annotation's items over the annotation only. Each menu is worked
// by the real keyboard and what its item did is read in the document: Escape on the map,
// Hide Legend over the legend, Hide Title over the title (the annotation stays selected
// through all), then Delete over the annotation.
TEST_F(FramedView, TheRightButtonOffersTheAnnotationsItemsOverItOnly) {
    Open();
    ViewSetMenuTracker(nullptr);  // the system's menus, shown for real
    ToFront(frame_);
    ASSERT_EQ(GetForegroundWindow(), frame_->GetSafeHwnd());
    Command(ID_TOOL_SELECT);
    ASSERT_NE(AddRectangle(RECT{25400, -152400, 254000, -381000}), nullptr);  // about 10..96, 60..144 px
    doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
    Repaint();
    auto onScreen = [&](POINT client) {
        view_->ClientToScreen(&client);
        return client;
    };
    {
        User user([&](User &u) { u.Click(onScreen(POINT{50, 100})); });
        user.Join();
        PumpMessages();
        ASSERT_EQ(user.failure(), "");
    }
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "the click selected the rectangle";
    const std::vector<UINT> annotationItems = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CLEAR};

    const struct {
        const char *where;
        POINT at;  // none: the selected annotation's middle
        WORD key;
        UINT command;  // the item the key chooses (0: Escape, none)
        bool annotationMenu;
    } cases[] = {
        {"on the map beside it", {200, 200}, VK_ESCAPE, 0, false},
        {"on the legend", {350, 200}, 'H', ID_MAP_LEGEND_TOGGLE, false},
        {"on the title", {250, 20}, 'H', ID_MAP_TITLE_TOGGLE, false},
        {"on the annotation", {-1, -1}, 'D', ID_EDIT_CLEAR, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        POINT at = c.at;
        if (at.x < 0) {
            ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
            RECT r = doc_->GetGraphicSelection()->GetChild(0)->GetBounds();
            view_->GraphicToClientRect(r);
            at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
        const int steps = Steps();
        std::vector<UINT> items;
        User user([&](User &u) {
            u.Click(onScreen(at), true);
            HWND menu = u.Wait([](HWND w) { return ClassIs(w, "#32768"); }, "menu");
            if (menu == nullptr) return;
            HMENU shown = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
            for (int i = 0; i < GetMenuItemCount(shown); ++i) items.push_back(GetMenuItemID(shown, i));
            const bool offered =
                c.command == 0 || std::find(items.begin(), items.end(), c.command) != items.end();
            if (!offered) u.Fail("the menu lacks item " + std::to_string(c.command));
            u.Keys({offered ? c.key : static_cast<WORD>(VK_ESCAPE)});
            u.WaitGone(menu);
        });
        user.Join();
        PumpMessages();
        ASSERT_EQ(user.failure(), "");
        ASSERT_FALSE(items.empty());
        for (UINT id : annotationItems)
            EXPECT_EQ(std::find(items.begin(), items.end(), id) != items.end(), c.annotationMenu)
                << "item " << id;
        if (c.annotationMenu) {
            EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0)
                << "Delete took the annotation";
            continue;
        }
        EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
        EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "the selection stays";
        if (c.key == VK_ESCAPE) {
            EXPECT_EQ(Steps(), steps) << "nothing done";
        }
    }
    EXPECT_FALSE(doc_->m_areaShown[DOC_AREA_LEGEND]) << "Hide Legend chosen over the legend";
    EXPECT_FALSE(doc_->m_areaShown[DOC_AREA_TITLE]) << "Hide Title chosen over the title";
}

// The object sheet's text page, its Character... sheet, a new size typed there and OK,
// then OK in the object sheet, all with the real pointer and keyboard: the text in the
// document takes the size without the page's own Apply.
TEST_F(FramedView, TheCharacterSheetsSizeTypedAndOkedByTheUserReachesTheText) {
    Open();
    ToFront(frame_);
    WGraphicShape *shape = AddSelectedText();
    ASSERT_NE(shape, nullptr);
    auto sizeOf = [&] { return TextSize(shape); };
    const int32_t before = sizeOf();
    ASSERT_GT(before, 0);

    std::string shownSize, typedSize;
    User user([&](User &u) {
        HWND sheet = u.Wait(
            [this](HWND w) {
                return view_->m_objectSheet != nullptr && w == view_->m_objectSheet->GetSafeHwnd();
            },
            "object sheet");
        if (sheet == nullptr) return;
        // The text page's tab.
        CPropertySheet *object = view_->m_objectSheet;
        CPropertyPage *text =
            object != nullptr ? FindSheetPage(object, RUNTIME_CLASS(WGeoTextPage)) : nullptr;
        if (text == nullptr) return u.Fail("no text page");
        CRect tab = object->m_tabRow.GetTabRect(object->GetPageIndex(text));
        object->m_tabRow.ClientToScreen(&tab);
        u.Click(tab.CenterPoint());
        HWND button = u.WaitChild(sheet, IDC_TEXT_CHAR_SHEET, "Character... button");
        if (button == nullptr) return;
        u.ClickOn(button);
        HWND character = u.Wait(
            [sheet](HWND w) {
                return w != sheet && GetWindow(w, GW_OWNER) != nullptr &&
                       (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
            },
            "character sheet");
        if (character == nullptr) return;
        HWND box = u.WaitChild(character, IDC_CHAR_SIZE, "size box");
        HWND edit = box != nullptr ? FindWindowExA(box, nullptr, "Edit", nullptr) : nullptr;
        if (edit == nullptr) return u.Fail("no edit in the size box");
        char shown[64] = "";
        GetWindowTextA(edit, shown, sizeof shown);
        shownSize = shown;
        char doubled[32] = "";
        std::snprintf(doubled, sizeof doubled, "%g", 2 * std::strtod(shown, nullptr));
        typedSize = doubled;
        // Keys reach the box only once the window system has made the sheet active, which
        // may come late: the user types again until the box shows the text.
        bool typed = false;
        for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
            u.ClickOn(edit);
            u.Keys({VK_HOME});
            u.Keys({VK_END}, true);
            u.Type(typedSize);
            typed = u.WaitText(edit, typedSize);
        }
        if (!typed) return u.Fail("the size box never showed the typed size");
        u.Keys({VK_TAB});  // the box takes the value as it loses the focus
        HWND ok = u.WaitChild(character, IDOK, "character sheet's OK");
        if (ok == nullptr || !u.ClickUntilGone(ok, character, "the character sheet")) return;
        ok = u.WaitChild(sheet, IDOK, "object sheet's OK");
        if (ok == nullptr) return;
        u.ClickUntilGone(ok, sheet, "the object sheet");
    });
    Command(53400);
    user.Join();
    PumpMessages();
    ASSERT_EQ(user.failure(), "");
    EXPECT_GT(std::strtod(shownSize.c_str(), nullptr), 0.0) << "the size box showed " << shownSize;
    EXPECT_NEAR(sizeOf(), 2 * before, 2) << "typed " << typedSize << " over " << shownSize;
    EXPECT_EQ(LastStep(), IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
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
        doc_->GetGraphicSelection()->SelectObject(rect, doc_->m_annotationLayer.m_annotations, 0);
        view_->SendMessage(WM_COMMAND, ID_EDIT_CLEAR, 0);
        ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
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
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 64, 146);
    Post(WM_LBUTTONUP, 0, 64, 146);
    ASSERT_TRUE(tool->IsEditing());
    ASSERT_EQ(TextOf(tool->GetEditedText()->GetTextObject()), "Hi") << "the text clicked on";
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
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
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 3);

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
        WGraphicObject *object = doc_->m_annotationLayer.m_annotations->GetChild(i);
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

// Pixels two surfaces of one size differ in.
int Differing(const DibSurface &a, const DibSurface &b) {
    GdiFlush();
    int n = 0;
    for (int i = 0; i < a.width() * a.height(); ++i)
        n += (a.bits()[i] & 0xFFFFFF) != (b.bits()[i] & 0xFFFFFF);
    return n;
}

// The handles and marks of selected annotations belong to the screen: while the view
// shows them, the container's kept picture (the metafile the item gives) is the one it
// keeps with nothing selected, pixel for pixel. Each case's pictures are left in the
// test's folder.
TEST_F(FramedView, TheKeptPictureNeverShowsTheAnnotationsHandles) {
    Open();
    WGraphicObject *first = AddRectangle(RECT{52917, -158750, 211667, -370417});    // 20..80, 60..140 px
    WGraphicObject *second = AddRectangle(RECT{264583, -423333, 582083, -635000});  // 100..220, 160..240 px
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(POINT{158750, -211667}, CString("Hi"));  // 60, 80 px
    static_cast<CLayerAttributeSite *>(view_->m_attributeSite)->CreateTextObject(geometry);
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 3);
    WGraphicObject *text = doc_->m_annotationLayer.m_annotations->GetChild(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    auto deselect = [&] {
        Command(ID_TOOL_SELECT);
        doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
        Repaint();
    };
    deselect();
    DibSurface plainScreen(kWidth, kHeight), plainKept(kWidth, kHeight);
    ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), plainScreen));
    ASSERT_TRUE(doctest::PlayKeptPicture(*doc_, plainKept));
    plainKept.saveBmp(doctest::WorkDir() + "/kept_unselected.bmp");

    const struct {
        const char *name;
        UINT tool;
        std::vector<WGraphicObject *> selected;
    } cases[] = {
        {"one_rectangle", ID_TOOL_SELECT, {first}},
        {"two_rectangles", ID_TOOL_SELECT, {first, second}},
        {"text", ID_TOOL_SELECT, {text}},
        {"rectangle_nodes", ID_TOOL_SHAPE_EDIT, {second}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Command(c.tool);
        for (size_t i = 0; i < c.selected.size(); ++i)
            doc_->GetGraphicSelection()->SelectObject(c.selected[i], nullptr, i > 0 ? 1 : 0);
        ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), static_cast<int>(c.selected.size()));
        Repaint();
        DibSurface screen(kWidth, kHeight), kept(kWidth, kHeight);
        ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), screen));
        ASSERT_TRUE(doctest::PlayKeptPicture(*doc_, kept));
        screen.saveBmp(doctest::WorkDir() + "/kept_" + c.name + "_screen.bmp");
        kept.saveBmp(doctest::WorkDir() + "/kept_" + c.name + ".bmp");
        EXPECT_GT(Differing(screen, plainScreen), 20) << "the screen shows the selection's handles";
        EXPECT_EQ(Differing(kept, plainKept), 0) << "the kept picture shows them too";
        EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), static_cast<int>(c.selected.size()))
            << "drawing kept it";
        deselect();
    }
}

// The dash pattern along one row of a picture: the lengths of the runs of the outline's
// red, in pixels from x0 to x1, the cut-off runs at either end left out.
std::vector<int> RedRuns(const DibSurface &s, int y, int x0, int x1) {
    GdiFlush();
    auto red = [&](int x) {
        const COLORREF c = s.pixel(x, y);
        return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
    };
    std::vector<int> runs;
    int x = x0;
    while (x < x1 && red(x)) ++x;
    for (int start = -1; x < x1; ++x) {
        if (red(x) && start < 0) start = x;
        if (!red(x) && start >= 0) {
            runs.push_back(x - start);
            start = -1;
        }
    }
    return runs;
}

// The row of the top edge the most of whose pixels between x0 and x1 are the outline's.
int RedmostRow(const DibSurface &s, int y0, int y1, int x0, int x1) {
    GdiFlush();
    int best = y0, most = -1;
    for (int y = y0; y < y1; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const COLORREF c = s.pixel(x, y);
            n += GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
        }
        if (n > most) most = n, best = y;
    }
    return best;
}

// Outline Pen 0.03 inch wide with the dash styles the style picker offers first: the
// view shows the dashes the container's picture (the item's metafile) shows, of the
// lengths the style gives (elements in pen widths, a pen 2.88 pixels wide), also for a
// style of one element (dash and gap alike) and for gaps of one pen width.
TEST_F(FramedView, AThickDashedOutlineShowsTheDashesOfTheContainersPicture) {
    Open();
    // 20..220 by 60..240 pixels, the top edge along y 60.
    WGraphicObject *rect = AddRectangle(RECT{52917, -158750, 582083, -635000});
    ASSERT_NE(rect, nullptr);
    const double pen = 7620 / 2645.833;  // pixels
    const struct {
        const char *name;
        std::vector<uint16_t> elements;
    } styles[] = {{"2", {2}}, {"4", {4}}, {"4 2", {4, 2}}, {"1 1", {1, 1}}, {"6 2 1 2", {6, 2, 1, 2}}};
    for (const auto &style : styles) {
        SCOPED_TRACE(style.name);
        OutlineRecord o;
        std::memset(&o, 0, sizeof o);
        SetDefaultOutlineRecord(&o);
        o.color = {CLR_RGB, 5, 0, {0, 0, 255, 0}};
        o.width = 7620;
        o.flags = OUTLINE_DASHED;
        o.dashCount = static_cast<uint16_t>(style.elements.size());
        for (size_t i = 0; i < style.elements.size(); ++i) o.dashes[i] = style.elements[i];
        rect->SetOutline(WOutlineHandle::ConstructFromRecord(nullptr, &o));
        doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
        Repaint();
        DibSurface screen(kWidth, kHeight), kept(kWidth, kHeight);
        ASSERT_TRUE(CaptureWindow(view_->GetSafeHwnd(), screen));
        ASSERT_TRUE(doctest::PlayKeptPicture(*doc_, kept));
        const std::string name = std::string("dashed_") + style.name;
        screen.saveBmp(doctest::WorkDir() + "/" + name + "_screen.bmp");
        kept.saveBmp(doctest::WorkDir() + "/" + name + "_kept.bmp");
        const std::vector<int> seen = RedRuns(screen, RedmostRow(screen, 54, 66, 30, 210), 30, 210);
        const std::vector<int> want = RedRuns(kept, RedmostRow(kept, 54, 66, 30, 210), 30, 210);
        ASSERT_GE(want.size(), 3u) << "the container's picture shows dashes";
        if (seen.size() < 3u) {
            ADD_FAILURE() << "the view shows " << seen.size() << " dashes: a solid edge";
            continue;
        }
        EXPECT_LE(std::abs(int(seen.size()) - int(want.size())), 1);
        // Every whole dash of the view and of the picture as long as the style says.
        std::vector<double> lengths;
        for (size_t i = 0; i < style.elements.size() * (style.elements.size() % 2 ? 2 : 1); i += 2)
            lengths.push_back(style.elements[i % style.elements.size()] * pen);
        auto misfits = [&](const std::vector<int> &runs) {
            std::string out;
            for (int run : runs) {
                bool fits = false;
                for (double l : lengths) fits = fits || std::abs(run - l) <= 1.5;
                if (!fits) out += " " + std::to_string(run);
            }
            return out;
        };
        EXPECT_EQ(misfits(seen), "") << "dashes of the view of other lengths";
        EXPECT_EQ(misfits(want), "") << "dashes of the picture of other lengths";
    }
}

}  // namespace
