// Map anchors against a Python model: a view showing the shipped world map holds one
// rectangle on the map area (it follows the map) and one on the legend (it follows the
// window). The map is zoomed by 2 as the map commands zoom it (the anchors captured
// before the change, applied at the next drawing), then the window grows by half.
// The numbers go to anchors.txt, which annot_check.py checks from the formulas of the
// annotation mapping, of the free objects' rescaling and of the map's zoom.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/annotations/annotdoc.h"
#include "app/tests/doctestenv.h"
#include "app/tests/keptpicture.h"
#include "fills/ui/fillsui.h"
#include "base/base.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "objects/objects.h"
#include "testsupport/surface.h"
#include "graphics/records/records.h"

namespace {

const CRect kTitle(0, 0, 300, 30), kLegend(200, 30, 300, 180), kMap(0, 30, 200, 180);

class AnnotAnchorTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        UseShippedWorldOnly();
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
        doc_->AddDomainByName(base_.c_str());
        ASSERT_EQ(doc_->m_domainCount, 1);
        doc_->m_setUpCount = 1;
        doc_->m_areas.Add(new CLayoutTitleArea(kTitle));
        doc_->m_areas.Add(new CLayoutLegendArea(kLegend));
        doc_->m_areas.Add(new CLayoutMapArea(kMap));
        doc_->m_layoutWidth = doc_->m_pageWidth = 300;
        doc_->m_layoutHeight = doc_->m_pageHeight = 180;
        RECT frame = {0, 0, 300, 180};
        AdjustWindowRectEx(&frame, WS_POPUP, FALSE, 0);
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "map", WS_POPUP | WS_VISIBLE, 40, 40,
                                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr));
        view_->OnInitialUpdate();
        Redraw();
        ASSERT_GT(doc_->m_engineMap.m_overlayCount, 0) << "the drawing put the world on the map";
    }
    void TearDown() override {
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            view_->DestroyWindow();  // the view deletes itself
            delete doc_;
        }
        doctest::ForgetEngineFiles();
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        DocEnvironment::TearDown();
    }
    void Redraw() {
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // A rectangle given in client pixels, added as a tool adds a new object.
    WGraphicObject *AddRect(RECT pixels) {
        view_->DeviceToGraphicsRect(pixels);
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(new WGeoRect(pixels, 0), 1, nullptr, nullptr);
        doc_->AddNewGraphic(shape);
        return shape;
    }
    RECT Pixels(WGraphicObject *object) {
        RECT r = object->GetBounds();
        view_->GraphicToClientRect(r);
        return r;
    }
    // The corners of the object's bounds in the map's working coordinates.
    void MapCorners(WGraphicObject *object, double out[4]) {
        const RECT b = object->GetBounds();
        POINT corners[2] = {{b.left, b.top}, {b.right, b.bottom}};
        view_->GraphicToClientPoint(corners[0]);
        view_->GraphicToClientPoint(corners[1]);
        CClientDC dc(view_);
        doc_->m_engineMap.m_pDC = &dc;
        doc_->m_engineMap.ViewToMap(corners[0].x, corners[0].y, &out[0], &out[1]);
        doc_->m_engineMap.ViewToMap(corners[1].x, corners[1].y, &out[2], &out[3]);
        doc_->m_engineMap.m_pDC = nullptr;
    }

    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
};

std::ostream &operator<<(std::ostream &out, const RECT &r) {
    return out << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
}

TEST_F(AnnotAnchorTest, ZoomedByTwoTheAnchoredKeepsItsPlaceAndTheFreeFollowsTheWindow) {
    WGraphicObject *anchored = AddRect(RECT{70, 80, 110, 120});
    WGraphicObject *free = AddRect(RECT{220, 60, 280, 100});
    ASSERT_EQ(anchored->GetAttributes(), 1u) << "on the map area";
    ASSERT_EQ(free->GetAttributes(), 0u) << "on the legend";
    std::ofstream out(doctest::WorkDir() + "/anchors.txt");
    HDC screen = GetDC(nullptr);
    out << "dpi=" << GetDeviceCaps(screen, LOGPIXELSX) << ' ' << GetDeviceCaps(screen, LOGPIXELSY) << "\n";
    ReleaseDC(nullptr, screen);
    out << "map_area=" << static_cast<RECT>(kMap) << "\n";

    // Zoom by 2 as the map commands do: capture, change the map, draw.
    double before[4], after[4];
    MapCorners(anchored, before);
    const RECT anchoredBefore = Pixels(anchored), freeBefore = free->GetBounds();
    view_->AnchorGraphicsToMap(1);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u);
    doc_->m_zoomState->ApplyFactor(2.0);
    doc_->m_engineMap.m_zoom = doc_->m_zoomState->m_zoom;
    Redraw();
    EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "applied at the drawing";
    MapCorners(anchored, after);
    out.precision(17);
    out << "zoom=" << doc_->m_zoomState->m_zoom << "\n";
    out << "anchored.pixels.before=" << anchoredBefore << "\n";
    out << "anchored.pixels.after=" << Pixels(anchored) << "\n";
    out << "anchored.map.before=" << before[0] << ' ' << before[1] << ' ' << before[2] << ' ' << before[3]
        << "\n";
    out << "anchored.map.after=" << after[0] << ' ' << after[1] << ' ' << after[2] << ' ' << after[3] << "\n";
    out << "free.units.before=" << freeBefore << "\n";
    out << "free.units.zoomed=" << free->GetBounds() << "\n";

    // The window grows by half: the free object follows it by the truncating formula.
    view_->SetWindowPos(nullptr, 0, 0, 450, 270, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Redraw();
    CRect client;
    view_->GetClientRect(&client);
    out << "resize=300 180 " << client.Width() << ' ' << client.Height() << "\n";
    out << "free.units.resized=" << free->GetBounds() << "\n";
    out.close();
    EXPECT_EQ(client.Width(), 450);
    EXPECT_EQ(client.Height(), 270);
}

// The zoom step commands change the scale too: the anchored rectangle stays on the same
// map places, drawn where the map now shows them.
TEST_F(AnnotAnchorTest, AZoomStepCommandKeepsTheAnchoredOnTheMap) {
    WGraphicObject *anchored = AddRect(RECT{70, 80, 110, 120});
    ASSERT_EQ(anchored->GetAttributes(), 1u);
    double before[4];
    MapCorners(anchored, before);
    const RECT was = Pixels(anchored);
    view_->SendMessageA(WM_COMMAND, ID_MAP_ZOOM_IN_STEP, 0);
    Redraw();
    EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "captured by the command, applied at the drawing";
    int expected[4];
    {
        CClientDC dc(view_);
        doc_->m_engineMap.m_pDC = &dc;
        doc_->m_engineMap.MapToView(before[0], before[1], &expected[0], &expected[1]);
        doc_->m_engineMap.MapToView(before[2], before[3], &expected[2], &expected[3]);
        doc_->m_engineMap.m_pDC = nullptr;
    }
    const RECT now = Pixels(anchored);
    const int got[4] = {now.left, now.top, now.right, now.bottom};
    const int wanted[4] = {std::min(expected[0], expected[2]), std::min(expected[1], expected[3]),
                           std::max(expected[0], expected[2]), std::max(expected[1], expected[3])};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], wanted[i], 1) << "corner value " << i;
    EXPECT_GT(now.right - now.left, was.right - was.left) << "grown by the zoom-in factor";
}


// The view clips the annotation layer to the map area: zoomed to 300 %, an anchored
// rectangle grows past the area (over the title and the legend), and the screen shows
// none of its pixels outside the area (the picture is left as zoom300.bmp). The
// container's picture (the presentation metafile, played as a container plays it) and
// the print preview's page agree (zoom300_container.bmp, zoom300_preview.bmp).
TEST_F(AnnotAnchorTest, AtThreeHundredPercentNoAnnotationPixelLeavesTheMapArea) {
    WGraphicObject *anchored = AddRect(RECT{60, 60, 140, 150});
    ASSERT_EQ(anchored->GetAttributes(), 1u) << "on the map area";
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color = {CLR_RGB, 5, 0, {255, 0, 255, 0}};
    anchored->SetFill(WFillHandle::ConstructFromRecord(nullptr, &f));
    const COLORREF magenta = RGB(255, 0, 255);
    const int w = kTitle.Width(), h = kMap.bottom;
    auto outside = [&](const testsupport::DibSurface &shot) {
        return shot.count(magenta) - shot.count(magenta, kMap.left, kMap.top, kMap.right, kMap.bottom);
    };
    Redraw();
    testsupport::DibSurface before(w, h);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->GetSafeHwnd(), before));
    ASSERT_GT(before.count(magenta), 1000) << "the rectangle is drawn";
    EXPECT_EQ(outside(before), 0);

    // 300 % as the map commands zoom: capture the anchors, change the map, draw.
    view_->AnchorGraphicsToMap(1);
    doc_->m_zoomState->ApplyFactor(3.0);
    doc_->m_engineMap.m_zoom = doc_->m_zoomState->m_zoom;
    Redraw();
    const RECT grown = Pixels(anchored);
    ASSERT_TRUE(grown.left < kMap.left || grown.top < kMap.top || grown.right > kMap.right ||
                grown.bottom > kMap.bottom)
        << "the zoom took the rectangle past the map area: " << grown.left << ' ' << grown.top << ' '
        << grown.right << ' ' << grown.bottom;
    testsupport::DibSurface zoomed(w, h);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->GetSafeHwnd(), zoomed));
    zoomed.saveBmp(doctest::WorkDir() + "/zoom300.bmp");
    EXPECT_GT(zoomed.count(magenta, kMap.left, kMap.top, kMap.right, kMap.bottom), 1000) << "drawn on the map";
    EXPECT_EQ(outside(zoomed), 0) << "annotation pixels over the title or the legend";

    // The metafile of the item's extent played onto the layout's size: the layout's
    // pixels are the view's.
    doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
    testsupport::DibSurface container(w, h);
    ASSERT_TRUE(doctest::PlayKeptPicture(*doc_, container));
    container.saveBmp(doctest::WorkDir() + "/zoom300_container.bmp");
    EXPECT_GT(container.count(magenta, kMap.left, kMap.top, kMap.right, kMap.bottom), 1000) << "drawn on the map";
    EXPECT_EQ(outside(container), 0) << "the container's picture shows what the view hides";

    // The preview's page: a letter page at the surface's resolution, half size, the
    // layout fitted into it. One pixel round the map area is left to the rounding.
    CPrintInfo info;
    info.m_bPreview = TRUE;
    ASSERT_TRUE(view_->OnPreparePrinting(&info));
    testsupport::DibSurface probe(1, 1);
    const int pageW = GetDeviceCaps(probe.dc(), LOGPIXELSX) * 85 / 10;
    const int pageH = GetDeviceCaps(probe.dc(), LOGPIXELSY) * 11;
    testsupport::DibSurface preview(pageW / 2, pageH / 2);
    {
        doctest::LentDC dc(preview);
        view_->DrawPreviewPage(&dc, nullptr, &info, CRect(0, 0, pageW / 2, pageH / 2));
    }
    preview.saveBmp(doctest::WorkDir() + "/zoom300_preview.bmp");
    const CRect fitted = COrsyleView::FitLayoutToPage(CSize(w, h), CRect(0, 0, pageW, pageH));
    const auto at = [&](int x, int y) {
        return CPoint((fitted.left + MulDiv(x, fitted.Width(), w)) / 2,
                      (fitted.top + MulDiv(y, fitted.Height(), h)) / 2);
    };
    const CPoint mapTopLeft = at(kMap.left, kMap.top), mapBottomRight = at(kMap.right, kMap.bottom);
    const int onMap = preview.count(magenta, std::max<LONG>(0, mapTopLeft.x - 1), std::max<LONG>(0, mapTopLeft.y - 1),
                                    std::min<LONG>(pageW / 2, mapBottomRight.x + 1),
                                    std::min<LONG>(pageH / 2, mapBottomRight.y + 1));
    EXPECT_GT(onMap, 1000) << "drawn on the map";
    EXPECT_EQ(preview.count(magenta) - onMap, 0) << "the preview shows what the view hides";
}

// A map not drawn yet (its wrapper has no drawn area, as a document loaded and closed
// again in place without a paint) reads its anchors against its map area, the places
// its first drawing gives them: the same records as after a drawing.
TEST_F(AnnotAnchorTest, BeforeAnyDrawingTheAnchorsAreReadAgainstTheMapArea) {
    AddRect(RECT{70, 80, 110, 120});
    view_->AnchorGraphicsToMap(1);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u);
    const MapAnchor drawn = doc_->m_annotationLayer.m_anchors[0];
    doc_->m_annotationLayer.FreeMapAnchors();
    doc_->m_engineMap.m_areaRect = RECT{0, 0, 0, 0};
    view_->AnchorGraphicsToMap(1);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u);
    const MapAnchor &undrawn = doc_->m_annotationLayer.m_anchors[0];
    const double tolerance = 1e-9;
    EXPECT_NEAR(undrawn.x1, drawn.x1, tolerance);
    EXPECT_NEAR(undrawn.y1, drawn.y1, tolerance);
    EXPECT_NEAR(undrawn.x2, drawn.x2, tolerance);
    EXPECT_NEAR(undrawn.y2, drawn.y2, tolerance);
}

bool Same(RECT a, RECT b) { return EqualRect(&a, &b) != FALSE; }

std::string Text(const RECT &r) {
    std::ostringstream text;
    text << r;
    return text.str();
}

// Without the world on the map no place converts: a record taken before is not applied
// and a capture records nothing. Either way the objects stay where they are, not pulled
// to the view's centre or the area's corner.
TEST_F(AnnotAnchorTest, WithoutTheWorldOnTheMapTheAnchoredStayWhereTheyAre) {
    WGraphicObject *first = AddRect(RECT{70, 80, 110, 120});
    view_->AnchorGraphicsToMap(1);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u) << "captured while the world is on the map";
    doc_->RemoveDomainByName(base_.c_str());
    ASSERT_EQ(doc_->m_engineMap.m_overlayCount, 0);
    const RECT firstWas = first->GetBounds();
    Redraw();
    EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "the pending record was used up";
    EXPECT_TRUE(Same(first->GetBounds(), firstWas)) << Text(first->GetBounds());

    WGraphicObject *second = AddRect(RECT{120, 60, 150, 90});
    ASSERT_EQ(second->GetAttributes(), 1u) << "on the map area";
    const RECT secondWas = second->GetBounds();
    view_->AnchorGraphicsToMap(1);
    EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "no record of places the map cannot convert";
    Redraw();
    EXPECT_TRUE(Same(first->GetBounds(), firstWas)) << Text(first->GetBounds());
    EXPECT_TRUE(Same(second->GetBounds(), secondWas)) << Text(second->GetBounds());
    EXPECT_EQ(first->GetAttributes(), 1u) << "still anchored, captured again once the map can place it";
}

// Maps saved before the white margins of the map area had places of their own hold
// records folded back into the world: a rectangle above the north pole recorded upside
// down, one across the 180th meridian recorded with its sides swapped, or corners
// folded onto one place. Applied, such a record would turn the object over or flatten
// it for good: the object stays as it is.
TEST_F(AnnotAnchorTest, AFoldedRecordNeverTurnsItsObjectOverOrFlattensIt) {
    const struct {
        const char *name;
        void (*fold)(MapAnchor &);
    } cases[] = {
        {"upside down", [](MapAnchor &a) {
             a.x1 = 180.0 - a.x1;
             a.x2 = 180.0 - a.x2;
         }},
        {"sides swapped", [](MapAnchor &a) { std::swap(a.y1, a.y2); }},
        {"flattened", [](MapAnchor &a) { a.x2 = a.x1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WGraphicObject *above = AddRect(RECT{80, 35, 120, 55});
        ASSERT_EQ(above->GetAttributes(), 1u) << "on the map area";
        const RECT was = above->GetBounds();
        view_->AnchorGraphicsToMap(1);
        ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u) << "the margin has places";
        MapAnchor &a = doc_->m_annotationLayer.m_anchors[0];
        ASSERT_GT(a.x1, 90.0) << "recorded beyond the pole";
        c.fold(a);
        Redraw();
        EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "the record was used up";
        EXPECT_TRUE(Same(above->GetBounds(), was)) << Text(above->GetBounds());
        doc_->RemoveAllAnnotations();
    }
}

}  // namespace
