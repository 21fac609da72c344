// The map document's drawing: the order and parts of each area's drawing, the mapping
// of the layout onto a container's rectangle, the legend entry layout and the
// minimum area size. Pictures are drawn by Wine's GDI into memory surfaces and read
// back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kTitleBg = RGB(200, 0, 0);
const COLORREF kLegendBg = RGB(0, 160, 0);
const COLORREF kMapBg = RGB(0, 0, 220);

using SurfaceDC = doctest::LentDC;

// An area or text block that writes what is asked of it into a shared log.
class RecordingArea : public CLayoutArea {
public:
    RecordingArea(const RECT &r, int index, std::vector<std::string> *log)
        : CLayoutArea(r), index_(index), log_(log) {}
    void Draw(CDC *, COrsyleDoc *) override { log_->push_back("area" + std::to_string(index_)); }

private:
    int index_;
    std::vector<std::string> *log_;
};

class RecordingText : public CTextBlock {
public:
    RecordingText(int index, std::vector<std::string> *log) : index_(index), log_(log) {}
    void Draw(CDC *, COrsyleDoc *) override { log_->push_back("text" + std::to_string(index_)); }
    void UpdateFontHeights(COrsyleDoc *) override { log_->push_back("heights" + std::to_string(index_)); }

private:
    int index_;
    std::vector<std::string> *log_;
};

using Log = std::vector<std::string>;

class DocDrawTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        prefs().SetTitleBackground(kTitleBg);
        prefs().SetLegendBackground(kLegendBg);
        prefs().SetMapBackground(kMapBg);
        doc_ = std::make_unique<COrsyleDoc>();
        doc_->m_bAutoDelete = FALSE;
    }
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }

    // A 200 x 200 page laid out as preset 1 lays it out, with recording areas and text
    // blocks, set up once.
    void Recorded() {
        const RECT rects[3] = {{0, 0, 200, 25}, {150, 25, 200, 200}, {0, 25, 150, 200}};
        doc_->m_areas.RemoveAll();
        doc_->m_textBlocks.RemoveAll();
        for (int i = 0; i < 3; ++i) {
            doc_->m_areas.Add(new RecordingArea(rects[i], i, &log_));
            doc_->m_textBlocks.Add(new RecordingText(i, &log_));
        }
        doc_->m_layoutWidth = 200;
        doc_->m_layoutHeight = 200;
        doc_->m_setUpCount = 1;
    }
    // The real layout areas (title, legend, map) in a page of w by h, preset 1.
    void RealAreas(int w, int h) {
        doc_->m_areas.RemoveAll();
        doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, w, h / 8)));
        doc_->m_areas.Add(new CLayoutLegendArea(CRect(w - w / 4, h / 8, w, h)));
        doc_->m_areas.Add(new CLayoutMapArea(CRect(0, h / 8, w - w / 4, h)));
        doc_->m_layoutWidth = w;
        doc_->m_layoutHeight = h;
        // The text blocks' own drawing is not what these pictures check.
        doc_->m_textBlocks.RemoveAll();
    }
    BOOL Draw(const DibSurface &s) {
        SurfaceDC dc(s);
        return doc_->Draw(&dc);
    }

    std::unique_ptr<COrsyleDoc> doc_;
    Log log_;
};

bool Has(const Log &log, const std::string &entry) {
    for (const auto &e : log)
        if (e == entry) return true;
    return false;
}

// ==== Draw ===========================================================================

TEST_F(DocDrawTest, NothingIsDrawnBeforeTheMapIsSetUp) {
    Recorded();
    doc_->m_setUpCount = 0;
    doc_->SetModifiedFlag(FALSE);
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_EQ(s.count(kWhite), 200 * 200);
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(doc_->IsModified()) << "drawing leaves the document unchanged";
}

TEST_F(DocDrawTest, AreasAreDrawnFromTheMapToTheTitleEachWithBackgroundFrameAndText) {
    Recorded();
    doc_->SetModifiedFlag(FALSE);
    DibSurface s(200, 200);
    EXPECT_TRUE(Draw(s));
    EXPECT_FALSE(doc_->IsModified()) << "drawing leaves the document unchanged";
    const Log expected = {"area2", "heights2", "text2",    "area1", "heights1",
                          "text1", "area0",    "heights0", "text0"};
    EXPECT_EQ(log_, expected);
    EXPECT_TRUE(doc_->m_mapDrawn);

    // Backgrounds inside, black frames on the edges.
    EXPECT_EQ(s.pixel(100, 12), kTitleBg);
    EXPECT_EQ(s.pixel(175, 100), kLegendBg);
    EXPECT_EQ(s.pixel(75, 100), kMapBg);
    const struct {
        int x, y;
        const char *where;
    } frames[] = {{0, 12, "title left"},     {199, 12, "title right"},  {100, 0, "title top"},
                  {100, 24, "title bottom"}, {150, 100, "legend left"}, {175, 199, "legend bottom"},
                  {0, 100, "map left"},      {149, 100, "map right"},   {75, 199, "map bottom"}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.where);
        EXPECT_EQ(s.pixel(f.x, f.y), kBlack);
    }
}

// An area of lower index covers the areas drawn before it.
TEST_F(DocDrawTest, LowerAreasPaintOverHigherOnes) {
    Recorded();
    doc_->m_areas.GetAt(0)->m_rect = CRect(0, 0, 200, 100);  // the title over half the map
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_EQ(s.pixel(75, 60), kTitleBg);
    EXPECT_EQ(s.pixel(75, 150), kMapBg);
}

TEST_F(DocDrawTest, BackgroundModeZeroDrawsNoBackgroundFrameOrTrackerButContentAndText) {
    Recorded();
    doc_->m_bgMode[DOC_AREA_LEGEND] = 0;
    doc_->m_selectedArea = DOC_AREA_LEGEND;
    doc_->m_tracker.m_nStyle = CRectTracker::solidLine;
    doc_->m_tracker.m_rect = CRect(1, 2, 3, 4);
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_TRUE(Has(log_, "area1"));
    EXPECT_TRUE(Has(log_, "text1"));
    EXPECT_EQ(s.count(kLegendBg), 0);
    EXPECT_EQ(s.count(kWhite, 151, 26, 200, 200), 49 * 174) << "no frame, no tracker";
    EXPECT_EQ(doc_->m_tracker.m_rect, CRect(1, 2, 3, 4)) << "the tracker follows framed areas only";
}

TEST_F(DocDrawTest, TheSelectedAreaTakesTheTrackerWhenFramed) {
    Recorded();
    doc_->m_selectedArea = DOC_AREA_MAP;
    doc_->m_tracker.m_nStyle = CRectTracker::solidLine;
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_EQ(doc_->m_tracker.m_rect, CRect(0, 25, 150, 200));
}

// The selected map area's handles belong to the screen: the container's kept picture,
// the printed page and the preview show the map without them.
TEST_F(DocDrawTest, TheSelectedAreasHandlesAreDrawnOnTheScreenOnly) {
    const struct {
        const char *where;
        bool printing, container, handles;
    } cases[] = {{"the screen", false, false, true},
                 {"paper or the preview", true, false, false},
                 {"the container's picture", false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        Recorded();
        doc_->m_selectedArea = DOC_AREA_MAP;
        doc_->m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeInside;
        DibSurface s(200, 200);
        {
            SurfaceDC dc(s);
            dc.m_bPrinting = c.printing;
            if (c.container) {  // as a container's picture of the layout's own size
                dc.SetMapMode(MM_ANISOTROPIC);
                dc.SetViewportExt(200, 200);
            }
            CSize extent;
            EXPECT_TRUE(c.container ? doc_->DrawForServer(&dc, extent) : doc_->Draw(&dc));
        }
        // Inside the map area's top-left corner, within the frame: its background, or a
        // handle's black.
        EXPECT_EQ(s.count(kBlack, 1, 26, 6, 31) > 0, c.handles);
        EXPECT_EQ(s.count(kMapBg, 1, 26, 6, 31) == 25, !c.handles);
        EXPECT_EQ(doc_->m_tracker.m_rect, CRect(0, 25, 150, 200)) << "the tracker follows the area all the same";
    }
}

TEST_F(DocDrawTest, AnAreaBelowTheMinimumGetsBackgroundAndFrameButNoContentOrText) {
    Recorded();
    doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect = CRect(160, 40, 180, 49);  // 20 x 9: wide, 9 >= 5
    doc_->m_areas.GetAt(DOC_AREA_TITLE)->m_rect = CRect(10, 10, 19, 60);     // 9 wide: too narrow
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_TRUE(Has(log_, "area1")) << "a wide legend needs only half the minimum height";
    EXPECT_FALSE(Has(log_, "area0"));
    EXPECT_FALSE(Has(log_, "text0"));
    EXPECT_TRUE(Has(log_, "heights0")) << "its text still works out its heights";
    EXPECT_EQ(s.pixel(14, 30), kTitleBg);
    EXPECT_EQ(s.pixel(10, 30), kBlack);
}

TEST_F(DocDrawTest, AHiddenAreaIsNeitherFilledFramedNorDrawn) {
    Recorded();
    doc_->m_areaShown[DOC_AREA_LEGEND] = FALSE;
    doc_->m_selectedArea = DOC_AREA_LEGEND;
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_FALSE(Has(log_, "area1"));
    EXPECT_FALSE(Has(log_, "text1"));
    EXPECT_TRUE(Has(log_, "heights1"));
    EXPECT_EQ(s.count(kWhite, 150, 25, 200, 200), 50 * 175);
    EXPECT_EQ(doc_->m_tracker.m_rect, CRect(150, 25, 200, 200)) << "the tracker still takes its place";
}

// Hatch style 0 is a hatch (horizontal lines of the colour on white), -1 solid; a
// style outside the platform's six hatches is drawn solid.
TEST_F(DocDrawTest, HatchZeroIsAHatchAndMinusOneIsSolid) {
    const struct {
        int32_t hatch;
        bool hatched;
    } cases[] = {{0, true}, {3, true}, {5, true}, {-1, false}, {6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hatch);
        log_.clear();
        Recorded();
        doc_->m_bgHatch[DOC_AREA_MAP] = c.hatch;
        DibSurface s(200, 200);
        Draw(s);
        int coloured = s.count(kMapBg, 10, 40, 140, 190);
        int white = s.count(kWhite, 10, 40, 140, 190);
        if (c.hatched) {
            EXPECT_GT(coloured, 0);
            EXPECT_GT(white, 0);
            EXPECT_EQ(coloured + white, 130 * 150);
        } else {
            EXPECT_EQ(coloured, 130 * 150);
        }
    }
}

TEST_F(DocDrawTest, TheDistanceLineIsRedrawnOnceAfterARepaint) {
    Recorded();
    doc_->m_measureRedraw = TRUE;
    doc_->m_measure->m_points.Add(CPoint(20, 100));
    doc_->m_measure->m_points.Add(CPoint(120, 100));
    DibSurface s(200, 200);
    Draw(s);
    EXPECT_FALSE(doc_->m_measureRedraw);
    // Inverted against the map's blue background.
    EXPECT_NE(s.pixel(70, 100), kMapBg);
    EXPECT_EQ(s.pixel(70, 110), kMapBg);
}

// The real areas draw their own parts: the title nothing, the legend nothing without a
// thematic map, the map nothing without domains; what shows are the document's
// backgrounds and frames where the layout puts them.
TEST_F(DocDrawTest, TheRealAreasOfANewMapShowTheirBackgroundsWhereTheLayoutPutsThem) {
    RealAreas(320, 240);
    doc_->m_setUpCount = 1;
    DibSurface s(320, 240);
    Draw(s);
    EXPECT_EQ(s.count(kTitleBg, 1, 1, 319, 29), 318 * 28);
    EXPECT_EQ(s.count(kLegendBg, 241, 31, 319, 239), 78 * 208);
    EXPECT_EQ(s.count(kMapBg, 1, 31, 239, 239), 238 * 208);
}

// ==== DrawForServer ===================================================================

// The container has set its rectangle as the viewport; the layout's extent becomes the
// window, so the whole layout fills the rectangle.
TEST_F(DocDrawTest, DrawForServerMapsTheLayoutSizeOntoTheContainersRectangle) {
    RealAreas(400, 200);
    doc_->m_setUpCount = 1;
    DibSurface s(200, 100);
    SurfaceDC dc(s);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(200, 100);
    CSize extent(-1, -1);
    EXPECT_TRUE(doc_->DrawForServer(&dc, extent));
    EXPECT_EQ(extent, CSize(400, 200));
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetWindowExt(), CSize(400, 200));
    EXPECT_EQ(dc.GetWindowOrg(), CPoint(0, 0));
    // Title 0..25 of 200 rows is 0..12 of 100; the legend's left edge 300 of 400 is 150.
    EXPECT_EQ(s.pixel(100, 6), kTitleBg);
    EXPECT_EQ(s.pixel(175, 50), kLegendBg);
    EXPECT_EQ(s.pixel(75, 50), kMapBg);
    EXPECT_EQ(s.pixel(100, 20), kMapBg);
}

// Without areas, the first view's client size is the extent.
TEST_F(DocDrawTest, DrawForServerWithoutAreasTakesTheFirstViewsClientSize) {
    doctest::HintView view;
    ASSERT_TRUE(view.CreateEx(0, AfxRegisterWndClass(0), "view", WS_POPUP, 0, 0, 300, 150, nullptr, nullptr));
    doc_->AddView(&view);
    DibSurface s(30, 15);
    SurfaceDC dc(s);
    CSize extent;
    doc_->DrawForServer(&dc, extent);
    EXPECT_EQ(extent, CSize(300, 150));
    EXPECT_EQ(dc.GetWindowExt(), CSize(300, 150));
    doc_->RemoveView(&view);
    view.DestroyWindow();
}

// Neither areas nor a view (nor in place): no extent to draw in, so nothing is drawn
// and the caller learns it.
TEST_F(DocDrawTest, DrawForServerWithNothingToMeasureDrawsNothing) {
    const struct {
        bool areas;
        int w, h;
        const char *what;
    } cases[] = {{false, 0, 0, "no areas, no view"},
                 {true, 0, 0, "areas without a layout size"},
                 {true, 300, 0, "areas with a layout size of zero height"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        doc_ = std::make_unique<COrsyleDoc>();
        if (c.areas) RealAreas(320, 240);
        doc_->m_layoutWidth = c.w;
        doc_->m_layoutHeight = c.h;
        doc_->m_setUpCount = 1;
        DibSurface s(100, 100);
        SurfaceDC dc(s);
        CSize extent(5, 5);
        EXPECT_FALSE(doc_->DrawForServer(&dc, extent));
        EXPECT_EQ(extent, CSize(0, 0));
        EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
        EXPECT_EQ(s.count(kWhite), 100 * 100);
    }
}

// ==== LayoutLegendEntries ================================================================

class LegendLayoutTest : public DocDrawTest {
protected:
    void SetUp() override {
        DocDrawTest::SetUp();
        legend_ = doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND);
        ASSERT_NE(legend_, nullptr);
        ASSERT_GT(legend_->m_scales.GetSize(), 0);
        legend_->m_scales[0] = 1.2;
        for (int i = 0; i < kBlock; ++i) boxes_[i] = kUntouched;
        saved_ = doc_->m_legendBoxes;
        doc_->m_legendBoxes = boxes_;
    }
    void TearDown() override {
        doc_->m_legendBoxes = saved_;
        DocDrawTest::TearDown();
    }
    static constexpr int kBlock = 30;
    const POINT kUntouched = {-12345, -12345};
    POINT boxes_[kBlock];
    POINT *saved_ = nullptr;
    CTextBlock *legend_ = nullptr;
};

// A tall legend 100 by 400, scale 1.2, six colour entries, no no-data spacing:
// rows = 3 x (2 + 6) + 7 = 31, box = trunc(400 / 31 x 3) = 38, cut to 15; x = left + 8;
// y = top + trunc(15 x 2.52) = top + 37; the corners advance by one box.
TEST_F(LegendLayoutTest, TallLegendOfTheWorkedExample) {
    doc_->m_showNoDataEntry = 0;
    doc_->LayoutLegendEntries(CRect(10, 20, 110, 420), 6, 0);
    EXPECT_EQ(doc_->m_legendBoxSize, 15);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes_[i].x, 18);
        EXPECT_EQ(boxes_[i].y, 57 + 15 * i);
    }
    EXPECT_EQ(boxes_[6].x, kUntouched.x);
    EXPECT_NEAR(legend_->m_yFractions[0], 15.0 / 400 * 2.52 * 0.2, 1e-12);
}

// The same legend with style entries and the no-data spacing: gap = 15 / 3 = 5.
TEST_F(LegendLayoutTest, TallLegendSpacesStyleEntriesAndNoDataColourEntriesByAThirdBox) {
    doc_->m_showNoDataEntry = 1;
    doc_->LayoutLegendEntries(CRect(0, 0, 100, 400), 2, 2);
    // rows = 3 x (2 + 2) + 4 x 2 + 7 + 2 - 1 = 28; box = trunc(400 / 28 x 3) = 42 -> 15.
    EXPECT_EQ(doc_->m_legendBoxSize, 15);
    const int ys[4] = {37, 37 + 20, 37 + 40 + 15, 37 + 40 + 15 + 20};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes_[i].x, 8);
        EXPECT_EQ(boxes_[i].y, ys[i]);
    }
}

// A wide legend 400 by 100, scale 1.2 (f = 2.0), three colour and two style entries:
// column = 400 / 8 = 50, row = 100 / 5 = 20, box = min(20, 30.9) = 20 -> 15; entry
// width 24, gap 24; x = 200 - (6 x 48) / 2 = 56; y = 30.
TEST_F(LegendLayoutTest, WideLegendIsOneCentredRow) {
    const struct {
        int noData;
        int xs[5];
    } cases[] = {{1, {56, 104, 152, 248, 296}}, {0, {56, 80, 104, 176, 224}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.noData);
        doc_->m_showNoDataEntry = c.noData;
        doc_->LayoutLegendEntries(CRect(0, 0, 400, 100), 3, 2);
        EXPECT_EQ(doc_->m_legendBoxSize, 15);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(boxes_[i].x, c.xs[i]);
            EXPECT_EQ(boxes_[i].y, 30);
        }
        EXPECT_NEAR(legend_->m_yFractions[0], 15.0 / 100 * 2.0 * 0.15, 1e-12);
    }
}

// Width divided by height, in whole numbers, 2 or more is wide (one row): 200 by 100
// is wide, 199 by 100 tall (one column).
TEST_F(LegendLayoutTest, WideAndTallBoundary) {
    const struct {
        int w, h;
        bool wide;
    } cases[] = {{200, 100, true},  {199, 100, false}, {300, 100, true},
                 {100, 100, false}, {20, 10, true},    {19, 10, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        doc_->LayoutLegendEntries(CRect(0, 0, c.w, c.h), 2, 1);
        bool oneRow = boxes_[0].y == boxes_[1].y && boxes_[1].y == boxes_[2].y && boxes_[0].x < boxes_[1].x;
        bool oneColumn = boxes_[0].x == boxes_[1].x && boxes_[1].x == boxes_[2].x;
        EXPECT_EQ(oneRow, c.wide);
        EXPECT_EQ(oneColumn, !c.wide);
    }
}

// Scale 1.2 gives f = 2.52 in a tall legend and 2.0 (the floor) in a wide one; the
// heading's top is box x f.
TEST_F(LegendLayoutTest, TheHeadingFactorHasAFloorOfTwo) {
    doc_->m_maxLegendBox = 40;
    // Tall: rows = 3 x (2 + 1) + 7 = 16, box = 1000 / 16 x 3 = 187 -> 40; 40 x 2.52 = 100.8.
    doc_->LayoutLegendEntries(CRect(0, 0, 100, 1000), 1, 0);
    EXPECT_EQ(doc_->m_legendBoxSize, 40);
    EXPECT_EQ(boxes_[0].y, 100);
    // Wide: column 1000 / 4 = 250, row 100 / 5 = 20, box 20; 20 x 2.0 = 40.
    doc_->LayoutLegendEntries(CRect(0, 0, 1000, 100), 1, 0);
    EXPECT_EQ(doc_->m_legendBoxSize, 20);
    EXPECT_EQ(boxes_[0].y, 40);
}

TEST_F(LegendLayoutTest, TheBoxSizeIsCutToTheBoundOnly) {
    const struct {
        int height, bound, expected;
    } cases[] = {
        // tall 100 wide, one colour entry, no-data spacing: rows = 3 x 3 + 7 + 0 = 16
        {160, 15, 15},  // 160 / 16 x 3 = 30 -> 15
        {64, 15, 12},   // 64 / 16 x 3 = 12, below the bound
        {160, 40, 30},  // a larger bound keeps 30
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        doc_->m_maxLegendBox = c.bound;
        doc_->LayoutLegendEntries(CRect(0, 0, 100, c.height), 1, 0);
        EXPECT_EQ(doc_->m_legendBoxSize, c.expected);
    }
}

TEST_F(LegendLayoutTest, WithoutEntriesOnlyTheBoxSizeAndHeadingAreSet) {
    legend_->m_yFractions[0] = -1;
    doc_->m_legendBoxSize = -1;
    doc_->LayoutLegendEntries(CRect(0, 0, 100, 400), 0, 0);
    EXPECT_EQ(doc_->m_legendBoxSize, 15);
    EXPECT_GT(legend_->m_yFractions[0], 0.0);
    for (int i = 0; i < kBlock; ++i) EXPECT_EQ(boxes_[i].x, kUntouched.x) << i;
}

// A legend area without height (or width) has no room for a box: the size is 0 and
// no corner is written, instead of a division by zero.
TEST_F(LegendLayoutTest, AnEmptyLegendAreaLaysOutNothing) {
    const RECT empties[] = {{0, 50, 100, 50}, {0, 0, 0, 100}, {0, 60, 100, 50}};
    for (const RECT &r : empties) {
        SCOPED_TRACE(r.bottom - r.top);
        doc_->m_legendBoxSize = 7;
        doc_->LayoutLegendEntries(r, 4, 2);
        EXPECT_EQ(doc_->m_legendBoxSize, 0);
        for (int i = 0; i < kBlock; ++i) EXPECT_EQ(boxes_[i].x, kUntouched.x) << i;
    }
}

// The document keeps 22 corners: entries past them are laid out (the spacing counts
// them) but their corners are not written.
TEST_F(LegendLayoutTest, NoMoreCornersThanTheDocumentKeepsAreWritten) {
    const struct {
        int c0, c1;
        RECT area;
    } cases[] = {{16, 10, {0, 0, 100, 2000}}, {20, 20, {0, 0, 4000, 100}}, {30, 0, {0, 0, 100, 2000}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.c0) + " + " + std::to_string(c.c1));
        for (int i = 0; i < kBlock; ++i) boxes_[i] = kUntouched;
        doc_->LayoutLegendEntries(c.area, c.c0, c.c1);
        for (int i = 0; i < DOC_LEGEND_BOXES; ++i) EXPECT_NE(boxes_[i].x, kUntouched.x) << i;
        for (int i = DOC_LEGEND_BOXES; i < kBlock; ++i) EXPECT_EQ(boxes_[i].x, kUntouched.x) << i;
    }
}

// ==== IsAreaLargeEnough ===================================================================

TEST_F(DocDrawTest, AreasLargeEnoughForTheirContents) {
    RealAreas(400, 300);
    const struct {
        int index, w, h, min;
        BOOL expected;
    } cases[] = {
        {DOC_AREA_LEGEND, 20, 10, 10, TRUE},  // wide: 20 >= 10 and 10 >= 5
        {DOC_AREA_LEGEND, 19, 10, 10, TRUE},  // tall: 19 >= 5 and 10 >= 10
        {DOC_AREA_LEGEND, 4, 10, 10, FALSE},  // tall: 4 < 5
        {DOC_AREA_LEGEND, 40, 4, 10, FALSE},  // wide: 4 < 5
        {DOC_AREA_LEGEND, 40, 5, 10, TRUE},   // wide: 5 >= 5
        {DOC_AREA_MAP, 10, 10, 10, TRUE},    {DOC_AREA_MAP, 9, 10, 10, FALSE},
        {DOC_AREA_TITLE, 100, 9, 10, FALSE}, {DOC_AREA_TITLE, 100, 9, 8, TRUE},
        {DOC_AREA_LEGEND, 30, 0, 0, FALSE},  // no height: nothing to draw in
        {DOC_AREA_MAP, 0, 30, 0, FALSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + ": " + std::to_string(c.w) + " x " + std::to_string(c.h));
        doc_->m_minAreaSize = c.min;
        doc_->m_areas.GetAt(c.index)->m_rect = CRect(5, 5, 5 + c.w, 5 + c.h);
        EXPECT_EQ(doc_->IsAreaLargeEnough(c.index), c.expected);
    }
    EXPECT_FALSE(doc_->IsAreaLargeEnough(3));
    EXPECT_FALSE(doc_->IsAreaLargeEnough(-1));
}

}  // namespace
