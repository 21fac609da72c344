// The map view without real input: the layout of its first activation, areas kept
// proportional to the client size (and kept whole by a size of nothing), the
// annotation mapping, tool selection and the routing of mouse messages between the
// annotation tools and the layout.
#include "app/orsyleview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "resources/resource.h"

namespace {

// A tool that counts what the dispatcher hands it and claims a handle at one point.
class RecordingTool : public WToolHandler {
public:
    int OnButtonDown(WGraphicViewSite *, UINT, POINT p) override { return Note("down", p); }
    int OnMouseMove(WGraphicViewSite *, UINT, POINT p) override { return Note("move", p); }
    int OnButtonUp(WGraphicViewSite *, UINT, POINT p) override { return Note("up", p); }
    int OnButtonDblClk(WGraphicViewSite *, UINT, POINT p) override { return Note("dblclk", p); }
    int HandleAtPoint(POINT p, int grow) override {
        return std::abs(p.x - handle.x) <= grow && std::abs(p.y - handle.y) <= grow ? 1 : 0;
    }
    int Note(const char *what, POINT p) {
        (*log).push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        return 1;
    }
    std::vector<std::string> *log = nullptr;
    POINT handle = {-100, -100};
};

class ViewTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
    }
    void TearDown() override {
        doc_->RemoveView(view_);
        if (view_->GetSafeHwnd() != nullptr)
            view_->DestroyWindow();  // the view deletes itself
        else
            delete view_;
        delete doc_;
        DocEnvironment::TearDown();
    }
    // The view as a top-level window whose client area is w by h.
    void Show(int w, int h) {
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "view", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                    nullptr, nullptr));
        CRect client;
        view_->GetClientRect(&client);
        ASSERT_EQ(client.Size(), CSize(w, h));
    }
    void Areas(const CRect &title, const CRect &legend, const CRect &map, int w, int h) {
        doc_->m_areas.Add(new CLayoutTitleArea(title));
        doc_->m_areas.Add(new CLayoutLegendArea(legend));
        doc_->m_areas.Add(new CLayoutMapArea(map));
        doc_->m_layoutWidth = w;
        doc_->m_layoutHeight = h;
    }
    std::vector<CRect> Rects() {
        std::vector<CRect> v;
        for (int i = 0; i < doc_->m_areas.GetCount(); ++i) v.push_back(doc_->m_areas.GetAt(i)->m_rect);
        return v;
    }
    void Size(int cx, int cy) { view_->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy)); }

    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
};

const CRect kTitle(0, 0, 400, 37), kLegend(300, 37, 400, 300), kMap(0, 37, 300, 300);

TEST_F(ViewTest, ConstructionStartsWithTheLayoutFirstAndNoLimits) {
    EXPECT_EQ(view_->m_layoutFirst, 1);
    EXPECT_EQ(view_->m_annotationPress, 0);
    EXPECT_EQ(view_->m_reanchorPending, 0);
    EXPECT_EQ(view_->m_firstSize, 1);
    EXPECT_EQ(view_->m_dragging, 0);
    EXPECT_EQ(view_->m_zoomInLimit, 0);
    EXPECT_EQ(view_->m_zoomOutLimit, 0);
    EXPECT_EQ(view_->m_toolHint.m_distanceUnit, prefs().GetInt(PREF_DISTANCE_UNIT));
    ASSERT_NE(view_->m_viewSite, nullptr);
    ASSERT_NE(view_->m_attributeSite, nullptr);
    ASSERT_NE(view_->m_selectionSite, nullptr);
}

// A real resize of the window: 400 x 300 to 800 x 600 doubles every coordinate
// (read back from the areas), and the stored sizes follow.
TEST_F(ViewTest, ResizingTheWindowKeepsTheAreasProportional) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    ASSERT_EQ(Rects(), (std::vector<CRect>{kTitle, kLegend, kMap}));
    view_->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(Rects(), (std::vector<CRect>{CRect(0, 0, 800, 74), CRect(600, 74, 800, 600), CRect(0, 74, 600, 600)}));
    EXPECT_EQ(doc_->m_layoutWidth, 800);
    EXPECT_EQ(doc_->m_layoutHeight, 600);
    EXPECT_EQ(doc_->m_pageWidth, 800);
    EXPECT_EQ(doc_->m_pageHeight, 600);
}

// Sizes of nothing (a minimised or collapsed window) leave the layout as it was;
// uneven ratios round half up.
TEST_F(ViewTest, SizeMessagesScaleOrKeepTheAreas) {
    const struct {
        int cx, cy;
        std::vector<CRect> rects;
        int layoutW, layoutH;
    } cases[] = {
        {800, 600, {CRect(0, 0, 800, 74), CRect(600, 74, 800, 600), CRect(0, 74, 600, 600)}, 800, 600},
        {600, 450, {CRect(0, 0, 600, 56), CRect(450, 56, 600, 450), CRect(0, 56, 450, 450)}, 600, 450},
        {0, 600, {kTitle, kLegend, kMap}, 400, 300},
        {800, 0, {kTitle, kLegend, kMap}, 400, 300},
        {0, 0, {kTitle, kLegend, kMap}, 400, 300},
    };
    Show(400, 300);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        doc_->m_areas.RemoveAll();
        Areas(kTitle, kLegend, kMap, 400, 300);
        doc_->m_pageWidth = 400;
        doc_->m_pageHeight = 300;
        Size(c.cx, c.cy);
        EXPECT_EQ(Rects(), c.rects);
        EXPECT_EQ(doc_->m_layoutWidth, c.layoutW);
        EXPECT_EQ(doc_->m_layoutHeight, c.layoutH);
        EXPECT_EQ(doc_->m_pageWidth, c.layoutW);
        EXPECT_EQ(doc_->m_pageHeight, c.layoutH);
    }
    // Sized back after nothing, the layout is still whole.
    Size(0, 0);
    Size(800, 600);
    EXPECT_EQ(Rects(), cases[0].rects);
}

TEST_F(ViewTest, AfterTheInPlaceFrameWentResizingChangesNothing) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    doc_->m_ipClosed = TRUE;
    Size(800, 600);
    EXPECT_EQ(Rects(), (std::vector<CRect>{kTitle, kLegend, kMap}));
    EXPECT_EQ(doc_->m_layoutWidth, 400);
    doc_->m_ipClosed = FALSE;
}

// Loaded rectangles keep their page size as the layout size until the view sizes.
TEST_F(ViewTest, ALoadedLayoutKeepsThePageSizeOfItsRectangles) {
    Show(400, 300);
    doc_->m_loadedAreaRects.Add(CRect(0, 0, 500, 50));
    doc_->m_loadedAreaRects.Add(CRect(350, 50, 500, 400));
    doc_->m_loadedAreaRects.Add(CRect(0, 50, 350, 400));
    doc_->m_pageWidth = 500;
    doc_->m_pageHeight = 400;
    Size(250, 200);
    EXPECT_EQ(doc_->m_layoutWidth, 250);
    EXPECT_EQ(doc_->m_pageWidth, 500) << "the page of loaded rectangles stays";
    EXPECT_EQ(view_->m_firstSize, 0);
}

// The first activation: a map laid out by hand gets exactly its loaded rectangles,
// one without them preset 3, a new map keeps its preset.
TEST_F(ViewTest, TheFirstActivationMakesTheAreas) {
    const std::vector<CRect> loaded = {CRect(10, 5, 390, 45), CRect(280, 50, 395, 290), CRect(8, 50, 270, 292)};
    const struct {
        int preset;
        bool withRects;
        int presetAfter;
    } cases[] = {{0, true, 0}, {0, false, 3}, {1, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << (c.withRects ? " with rectangles" : ""));
        if (view_->GetSafeHwnd() == nullptr) Show(400, 300);
        doc_->m_areas.RemoveAll();
        doc_->m_loadedAreaRects.RemoveAll();
        doc_->m_layoutPreset = c.preset;
        if (c.withRects) {
            for (const CRect &r : loaded) doc_->m_loadedAreaRects.Add(r);
            doc_->m_pageWidth = 400;
            doc_->m_pageHeight = 300;
        }
        view_->OnActivateView(TRUE, view_, nullptr);
        ASSERT_EQ(doc_->m_areas.GetCount(), 3);
        EXPECT_EQ(doc_->m_layoutPreset, c.presetAfter);
        if (c.withRects) {
            EXPECT_EQ(Rects(), loaded);
            EXPECT_EQ(doc_->m_loadedAreaRects.GetSize(), 0);
        }
        EXPECT_EQ(doc_->m_layoutWidth, 400);
        EXPECT_EQ(doc_->m_layoutHeight, 300);
        EXPECT_GE(doc_->m_legendBoxSize, 1);
        // A second activation keeps the areas.
        const std::vector<CRect> before = Rects();
        view_->OnActivateView(TRUE, view_, nullptr);
        EXPECT_EQ(Rects(), before);
    }
}

// A view 960 pixels wide at the screen's resolution spans its width in 1/254000 inch.
TEST_F(ViewTest, TheAnnotationMappingIsInTenThousandthsOfAMillimetre) {
    Show(960, 480);
    HDC screen = ::GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    apptest::SurfaceDC surface(16, 16);
    CGIContext *ctx = CGIAttachDC(surface.hdc());
    ASSERT_NE(ctx, nullptr);
    view_->SetGraphicsMapping(ctx);
    SIZE ext = {}, viewport = {};
    CGIGetWindowExt(ctx, &ext);
    CGIGetViewportExt(ctx, &viewport);
    CGIDetachDC(ctx);
    EXPECT_EQ(viewport.cx, 960);
    EXPECT_EQ(viewport.cy, 480);
    EXPECT_EQ(ext.cx, static_cast<int>(960.0 / dpiX * 254000 + 0.5));
    EXPECT_EQ(ext.cy, -static_cast<int>(480.0 / dpiY * 254000 + 0.5));
    if (dpiX == 96) {
        EXPECT_EQ(ext.cx, 2540000);
    }

    // The client area's corners: the origin, and (width, -height) in those units.
    RECT r = {0, 0, 960, 480};
    view_->DeviceToGraphicsRect(r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, ext.cx);
    EXPECT_EQ(r.bottom, ext.cy);
    // The handle extent of the selection tool is 5 pixels in those units.
    const SIZE handle = WSelectTool::GetHandleExtent(view_->m_viewSite);
    EXPECT_NEAR(handle.cx, 5.0 * ext.cx / 960, 1.0);
    EXPECT_NEAR(handle.cy, 5.0 * -ext.cy / 480, 1.0);
}

TEST_F(ViewTest, InitialUpdateRegistersTheToolsAndSelectsTheSelectionTool) {
    view_->OnInitialUpdate();
    EXPECT_EQ(view_->m_toolDispatcher.GetToolCount(), 9);
    EXPECT_EQ(view_->m_toolDispatcher.GetActiveCommand(), static_cast<UINT>(ID_TOOL_SELECT));
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
    EXPECT_EQ(view_->m_toolActive, 1);
    EXPECT_EQ(view_->m_layoutFirst, 1) << "the selection tool leaves the layout first";
}

TEST_F(ViewTest, ChoosingAToolSetsTheCommandsAndTheSelection) {
    view_->OnInitialUpdate();
    WGraphicSelection *selection = doc_->GetGraphicSelection();
    auto *object = new WGraphicObject;
    doc_->m_annotationLayer.m_annotations->AddChild(object);
    const struct {
        UINT command;
        UINT active;
        int lastDrawing;  // -1: unchanged
        bool keepsSelection;
    } cases[] = {
        {ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_2, false},
        {ID_MAP_ONE_SHOT_TOOL, ID_TOOL_ONE_SHOT, ID_TOOL_ONE_SHOT, false},
        {ID_TOOL_SHAPE_EDIT, ID_TOOL_SHAPE_EDIT, -1, false},
        {ID_TOOL_SELECT, ID_TOOL_SELECT, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        selection->Select(object);
        const int lastBefore = view_->m_lastDrawingTool;
        EXPECT_EQ(view_->OnDrawTool(c.command), 1);
        EXPECT_EQ(view_->m_toolDispatcher.GetActiveCommand(), c.active);
        EXPECT_EQ(view_->m_activeCommand, static_cast<int>(c.active));
        EXPECT_EQ(view_->m_lastDrawingTool, c.lastDrawing < 0 ? lastBefore : c.lastDrawing);
        EXPECT_EQ(selection->GetCount(), c.keepsSelection ? 1 : 0);
        EXPECT_EQ(view_->m_toolActive, 1);
        EXPECT_EQ(view_->m_layoutFirst, c.command == ID_TOOL_SELECT ? 1 : 0);
    }
    selection->DeselectAll(0);
}

// With a drawing tool and the layout not first, every mouse message goes to the
// tool and the layout sees none; the label tool hands back after one release.
TEST_F(ViewTest, WithTheLayoutNotFirstTheToolTakesEveryMouseMessage) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    std::vector<std::string> log;
    auto *tool = new RecordingTool;
    tool->log = &log;
    view_->m_toolDispatcher.RegisterTool(new WSelectTool, ID_TOOL_SELECT);
    view_->m_toolDispatcher.RegisterTool(tool, ID_TOOL_ONE_SHOT);
    view_->OnDrawTool(ID_TOOL_ONE_SHOT);
    ASSERT_EQ(view_->m_layoutFirst, 0);
    view_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 100));
    view_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 110));
    view_->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 110));
    EXPECT_EQ(doc_->m_selectedArea, -1) << "the layout saw nothing";
    view_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(61, 111));
    EXPECT_EQ(log, (std::vector<std::string>{"down 50,100", "move 60,110", "dblclk 60,110", "up 61,111"}));
    EXPECT_EQ(view_->m_toolDispatcher.GetActiveCommand(), static_cast<UINT>(ID_TOOL_SELECT));
}

// With the layout first, a press on a handle of the active tool goes to the tool
// with the moves and the release that follow it; a press elsewhere works the layout
// and the tool sees only moves over its handle.
TEST_F(ViewTest, WithTheLayoutFirstOnlyWorkOnAHandleGoesToTheTool) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    std::vector<std::string> log;
    auto *tool = new RecordingTool;
    tool->log = &log;
    tool->handle = {100, 150};
    view_->m_toolDispatcher.RegisterTool(tool, ID_TOOL_SELECT);
    view_->m_toolActive = 1;
    view_->m_layoutFirst = 1;
    doc_->m_toolMode = 2;  // zoom out: areas are selected but never tracked

    view_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(104, 146));
    EXPECT_EQ(view_->m_annotationPress, 1);
    view_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    view_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 201));
    EXPECT_EQ(view_->m_annotationPress, 0);
    EXPECT_EQ(doc_->m_selectedArea, -1);

    view_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20));
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_TITLE) << "the layout took the press";
    view_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 25));
    view_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(98, 152));
    view_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 25));
    EXPECT_EQ(log, (std::vector<std::string>{"down 104,146", "move 200,200", "up 200,201", "move 98,152"}));
}

// Selecting by point: areas are tried in list order, the chosen one is drawn last,
// a handle of the tracker keeps the selection, and an index outside the list is
// ignored.
TEST_F(ViewTest, SelectingAnAreaMovesItToTheEndOfTheDrawingOrder) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    EXPECT_EQ(view_->SelectAreaAt(CPoint(350, 100)), CRectTracker::hitNothing);
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_LEGEND);
    EXPECT_EQ(doc_->m_tracker.m_rect, kLegend);
    EXPECT_EQ(std::vector<int>(doc_->m_areaOrder, doc_->m_areaOrder + 5), (std::vector<int>{0, 2, 1, 3, 4}));
    view_->SelectArea(DOC_AREA_TITLE);
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_TITLE);
    EXPECT_EQ(std::vector<int>(doc_->m_areaOrder, doc_->m_areaOrder + 5), (std::vector<int>{2, 1, 0, 3, 4}));
    view_->SelectArea(3);
    view_->SelectArea(-1);
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_TITLE);
    // The title's tracker shown: a press on its bottom-right handle changes nothing.
    doc_->ShowAreaTracker();
    EXPECT_EQ(view_->SelectAreaAt(CPoint(kTitle.right - 2, kTitle.bottom - 2)), CRectTracker::hitBottomRight);
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_TITLE);
    // Outside every area: nothing selected.
    EXPECT_EQ(view_->SelectAreaAt(CPoint(500, 500)), CRectTracker::hitNothing);
    EXPECT_EQ(doc_->m_selectedArea, -1);
}

// Each handle clamps only the edges it moves: left and top to 0, right and bottom to
// the page.
TEST_F(ViewTest, HandlesClampOnlyTheEdgesTheyMove) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    doc_->m_pageWidth = 400;
    doc_->m_pageHeight = 300;
    const CRect beyond(-20, -10, 450, 330);
    const struct {
        int hit;
        CRect expected;
    } cases[] = {
        {0, CRect(0, 0, 450, 330)},    {1, CRect(-20, 0, 400, 330)},  {2, CRect(-20, -10, 400, 300)},
        {3, CRect(0, -10, 450, 300)},  {4, CRect(-20, 0, 450, 330)},  {5, CRect(-20, -10, 400, 330)},
        {6, CRect(-20, -10, 450, 300)}, {7, CRect(0, -10, 450, 330)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hit);
        view_->SelectArea(DOC_AREA_MAP);
        doc_->m_tracker.m_rect = beyond;
        view_->ApplyTrackerToArea(c.hit);
        EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, c.expected);
        doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect = kMap;
    }
}

// Bands below the minimum, and any band at the maximum zoom, do not zoom.
TEST_F(ViewTest, ZoomToRectRefusesSmallBandsAndTheMaximum) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    CZoomState &zoom = *doc_->m_zoomState;
    const struct {
        CRect band;
        double zoomBefore;
        int zoomed;
        double zoomAfter;
    } cases[] = {
        {CRect(10, 50, 19, 150), 1.0, 0, 1.0},     // 9 wide
        {CRect(10, 50, 110, 59), 1.0, 0, 1.0},     // 9 high
        {CRect(-50, 50, 5, 150), 1.0, 0, 1.0},     // 5 wide once clipped to the map
        {CRect(10, 50, 110, 150), 5.0, 0, 5.0},    // at the maximum
        {CRect(0, 37, 150, 168), 1.0, 1, 2.0},     // half the map each way
        {CRect(50, 100, 100, 150), 1.0, 1, 5.0},   // clamped to the maximum
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.band.left << "," << c.band.top << "," << c.band.right << ","
                                        << c.band.bottom);
        zoom.m_zoom = c.zoomBefore;
        doc_->m_engineMap.m_zoom = c.zoomBefore;
        EXPECT_EQ(view_->ZoomToRect(c.band, kMap, 10), c.zoomed);
        EXPECT_DOUBLE_EQ(zoom.m_zoom, c.zoomAfter);
        EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, c.zoomAfter);
        EXPECT_EQ(doc_->m_pendingEdit != nullptr, c.zoomed == 1) << "a refused band ends the pending edit";
        if (c.zoomed) {
            EXPECT_EQ(view_->m_reanchorPending, 1);
        }
        view_->m_reanchorPending = 0;
    }
}

// The cursor follows the tracker's hit and, in the map area, the tool mode.
TEST_F(ViewTest, TheCursorFollowsTheHitAndTheMode) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    view_->SelectArea(DOC_AREA_MAP);
    doc_->ShowAreaTracker();
    HINSTANCE res = AfxGetResourceHandle();
    auto own = [res](UINT id) { return ::LoadCursorA(res, MAKEINTRESOURCEA(id)); };
    auto sys = [](LPCSTR id) { return ::LoadCursorA(nullptr, id); };
    const CPoint inside(150, 170);
    const struct {
        CPoint point;
        int mode;
        HCURSOR cursor;
    } cases[] = {
        {CPoint(kMap.left + 1, kMap.top + 1), 0, sys(IDC_SIZENWSE)},
        {CPoint(kMap.right - 1, kMap.top + 1), 0, sys(IDC_SIZENESW)},
        {CPoint(kMap.CenterPoint().x, kMap.bottom - 1), 0, sys(IDC_SIZENS)},
        {CPoint(kMap.left + 1, kMap.CenterPoint().y), 0, sys(IDC_SIZEWE)},
        {inside, 0, sys(IDC_ARROW)},
        {inside, 1, own(IDC_VIEW_ZOOM_IN)},
        {inside, 2, own(IDC_VIEW_ZOOM_OUT)},
        {inside, 3, own(IDC_VIEW_PAN)},
        {inside, 5, own(IDC_VIEW_MEASURE)},
        {CPoint(350, 100), 3, sys(IDC_ARROW)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " mode " << c.mode);
        ASSERT_NE(c.cursor, nullptr);
        doc_->m_toolMode = c.mode;
        ::SetCursor(nullptr);
        view_->SetLayoutCursor(c.point);
        EXPECT_EQ(::GetCursor(), c.cursor);
    }
}

// The view's drawing is the document's picture, and the annotation layer after it
// leaves the DC as it found it; a pending re-anchoring is done by the drawing.
TEST_F(ViewTest, DrawingShowsTheDocumentsPicture) {
    Areas(kTitle, kLegend, kMap, 400, 300);
    Show(400, 300);
    doc_->m_setUpCount = 1;
    doc_->m_bgColor[DOC_AREA_TITLE] = RGB(200, 30, 30);
    doc_->m_bgColor[DOC_AREA_LEGEND] = RGB(30, 200, 30);
    doc_->m_bgColor[DOC_AREA_MAP] = RGB(30, 30, 200);
    apptest::SurfaceDC byView(400, 300), byDoc(400, 300);
    view_->m_reanchorPending = 1;
    view_->OnDraw(byView.dc());
    EXPECT_EQ(view_->m_reanchorPending, 0);
    RECT mapInUnits = kMap;  // the map area in the layer's units decides what follows the map
    view_->DeviceToGraphicsRect(mapInUnits);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotationClip, CRect(mapInUnits));
    EXPECT_EQ(byView.dc()->GetMapMode(), MM_TEXT);
    EXPECT_EQ(byView.dc()->GetWindowOrg(), CPoint(0, 0));
    EXPECT_EQ(byView.dc()->GetViewportOrg(), CPoint(0, 0));
    doc_->Draw(byDoc.dc());
    GdiFlush();
    EXPECT_EQ(byView.surface().pixel(200, 10), RGB(200, 30, 30));
    EXPECT_EQ(byView.surface().pixel(350, 200), RGB(30, 200, 30));
    EXPECT_EQ(byView.surface().pixel(150, 200), RGB(30, 30, 200));
    EXPECT_EQ(0, std::memcmp(byView.surface().bits(), byDoc.surface().bits(), 400 * 300 * 4));
}

// Printing sets no mapping (device pixels) and ends after the one page of the map.
TEST_F(ViewTest, PrintingIsOnePageInDevicePixels) {
    apptest::SurfaceDC printer(16, 16);
    printer.dc()->m_bPrinting = TRUE;
    CPrintInfo info;
    for (UINT page : {1u, 2u}) {
        SCOPED_TRACE(page);
        info.m_nCurPage = page;
        info.m_bContinuePrinting = TRUE;
        view_->OnPrepareDC(printer.dc(), &info);
        EXPECT_EQ(info.m_bContinuePrinting, page == 1 ? TRUE : FALSE);
        EXPECT_EQ(printer.dc()->GetMapMode(), MM_TEXT);
    }
}

}  // namespace
