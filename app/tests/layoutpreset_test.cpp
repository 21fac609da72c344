// The layout presets: where each preset puts the title, legend and map areas (worked
// out here by hand from the preset table), preset 0's scaling, the text heights that
// follow an area's size, the area tracker's style, and the view's first activation
// that lays out a new or loaded map and gives its text the first heights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/tests/doctestenv.h"
#include "app/orsyleview.h"
#include "testsupport/surface.h"

namespace {

using doctest::ViewedDoc;
using testsupport::DibSurface;

std::string Text(const CRect &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

class LayoutPresetTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        doc_ = std::make_unique<ViewedDoc>();
        for (int i = 0; i < 3; ++i)
            Doc().m_areas.Add(i == 0   ? static_cast<CLayoutArea *>(new CLayoutTitleArea)
                              : i == 1 ? static_cast<CLayoutArea *>(new CLayoutLegendArea)
                                       : new CLayoutMapArea);
    }
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }
    COrsyleDoc &Doc() { return doc_->doc(); }
    CRect Area(int i) { return Doc().m_areas.GetAt(i)->m_rect; }
    void SetAreas(const CRect &title, const CRect &legend, const CRect &map) {
        Doc().m_areas.GetAt(0)->m_rect = title;
        Doc().m_areas.GetAt(1)->m_rect = legend;
        Doc().m_areas.GetAt(2)->m_rect = map;
    }
    CTextBlock *Block(int i) { return Doc().m_textBlocks.GetAt(i); }

    std::unique_ptr<ViewedDoc> doc_;
};

// ==== Presets ==============================================================================

// Every preset in a page of 400 by 300 (qW = 100, qH = 37); a hidden area is parked
// at (400, 0, 500, 300), right of the page.
TEST_F(LayoutPresetTest, EachPresetPlacesTheAreasAndSetsWhichAreShown) {
    const CRect off(400, 0, 500, 300);
    const struct {
        int preset;
        BOOL titleShown, legendShown;
        CRect title, legend, map;
    } cases[] = {
        {1, TRUE, TRUE, {0, 0, 400, 37}, {300, 37, 400, 300}, {0, 37, 300, 300}},
        {2, TRUE, TRUE, {0, 0, 400, 37}, {0, 263, 400, 300}, {0, 37, 400, 263}},
        {3, FALSE, TRUE, off, {0, 263, 400, 300}, {0, 0, 400, 263}},
        {4, TRUE, TRUE, {0, 0, 400, 37}, {0, 37, 100, 300}, {100, 37, 400, 300}},
        {5, FALSE, TRUE, off, {300, 0, 400, 300}, {0, 0, 300, 300}},
        {6, TRUE, FALSE, {0, 263, 400, 300}, off, {0, 0, 400, 263}},
        {7, TRUE, TRUE, {0, 263, 400, 300}, {300, 0, 400, 263}, {0, 0, 300, 263}},
        {8, TRUE, FALSE, {0, 0, 400, 37}, off, {0, 37, 400, 300}},
        {9, FALSE, FALSE, off, off, {0, 0, 400, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("preset " + std::to_string(c.preset));
        // Start from the opposite shown flags and odd rectangles, so that every value
        // is the preset's own.
        Doc().m_areaShown[0] = !c.titleShown;
        Doc().m_areaShown[1] = !c.legendShown;
        Doc().m_areaShown[2] = FALSE;
        SetAreas(CRect(1, 2, 3, 4), CRect(5, 6, 7, 8), CRect(9, 10, 11, 12));
        Doc().ArrangeLayout(c.preset, 400, 300, FALSE);
        EXPECT_EQ(Doc().m_layoutPreset, c.preset);
        EXPECT_EQ(Text(Area(0)), Text(c.title));
        EXPECT_EQ(Text(Area(1)), Text(c.legend));
        EXPECT_EQ(Text(Area(2)), Text(c.map));
        EXPECT_EQ(Doc().m_areaShown[0], c.titleShown);
        EXPECT_EQ(Doc().m_areaShown[1], c.legendShown);
        EXPECT_EQ(Doc().m_areaShown[2], TRUE) << "the map is always shown";
    }
}

// Quarters and eighths are whole numbers, cut toward zero.
TEST_F(LayoutPresetTest, SmallPagesCutTheirQuartersAndEighths) {
    Doc().ArrangeLayout(5, 7, 20, FALSE);
    EXPECT_EQ(Text(Area(1)), Text(CRect(6, 0, 7, 20)));  // qW = 1
    EXPECT_EQ(Text(Area(2)), Text(CRect(0, 0, 6, 20)));
    EXPECT_EQ(Text(Area(0)), Text(CRect(7, 0, 8, 20)));
    Doc().ArrangeLayout(1, 3, 7, FALSE);  // qW = 0, qH = 0
    EXPECT_EQ(Text(Area(0)), Text(CRect(0, 0, 3, 0)));
    EXPECT_EQ(Text(Area(1)), Text(CRect(3, 0, 3, 7)));
    EXPECT_EQ(Text(Area(2)), Text(CRect(0, 0, 3, 7)));
}

// Preset 0 scales every area from the last layout size to the new extent, each product
// truncated, and leaves the shown flags; without a layout size it changes nothing.
TEST_F(LayoutPresetTest, PresetZeroScalesFromTheLayoutSize) {
    const struct {
        int layoutW, layoutH, w, h;
        CRect before, after;
    } cases[] = {
        {200, 100, 400, 300, {10, 20, 110, 70}, {20, 60, 220, 210}},  // doubles and triples
        {300, 200, 400, 300, {1, 1, 7, 3}, {1, 1, 9, 4}},             // 4/3 and 3/2, truncated
        {400, 300, 200, 100, {3, 5, 399, 299}, {1, 1, 199, 99}},      // shrinking
        {0, 300, 800, 600, {3, 5, 7, 9}, {3, 5, 7, 9}},               // no layout width
        {400, 0, 800, 600, {3, 5, 7, 9}, {3, 5, 7, 9}},               // no layout height
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Text(c.before) + " from " + std::to_string(c.layoutW) + " x " +
                     std::to_string(c.layoutH));
        Doc().m_layoutWidth = c.layoutW;
        Doc().m_layoutHeight = c.layoutH;
        Doc().m_areaShown[0] = FALSE;
        Doc().m_areaShown[1] = TRUE;
        SetAreas(c.before, c.before, c.before);
        Doc().ArrangeLayout(0, c.w, c.h, FALSE);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(Area(i)), Text(c.after));
        EXPECT_EQ(Doc().m_layoutPreset, 0);
        EXPECT_FALSE(Doc().m_areaShown[0]);
        EXPECT_TRUE(Doc().m_areaShown[1]);
    }
}

// An extent without width or height changes nothing, not the preset, the areas or the
// text; a preset above 9 spreads every area over the page and places none.
TEST_F(LayoutPresetTest, EmptyExtentsAndUnknownPresets) {
    SetAreas(CRect(0, 0, 400, 37), CRect(300, 37, 400, 300), CRect(0, 37, 300, 300));
    Block(0)->m_heights.Add(10.0);
    Block(0)->m_heights.Add(8.0);
    Doc().m_layoutPreset = 1;
    for (const CSize extent : {CSize(0, 300), CSize(400, 0), CSize(0, 0), CSize(-400, 300)}) {
        SCOPED_TRACE(std::to_string(extent.cx) + " x " + std::to_string(extent.cy));
        Doc().ArrangeLayout(4, extent.cx, extent.cy, TRUE);
        EXPECT_EQ(Doc().m_layoutPreset, 1);
        EXPECT_EQ(Text(Area(0)), Text(CRect(0, 0, 400, 37)));
        EXPECT_EQ(Text(Area(2)), Text(CRect(0, 37, 300, 300)));
        EXPECT_DOUBLE_EQ(Block(0)->m_heights[0], 10.0);
    }
    Doc().m_areaShown[0] = FALSE;
    Doc().ArrangeLayout(10, 400, 300, FALSE);
    EXPECT_EQ(Doc().m_layoutPreset, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(Area(i)), Text(CRect(0, 0, 400, 300)));
    EXPECT_FALSE(Doc().m_areaShown[0]) << "no preset, no shown flags";
}

// Arranging leaves the modified flag alone; applying a preset lays the areas out in the
// page, marks the document modified and tells the views.
TEST_F(LayoutPresetTest, ApplyingAPresetUsesThePageMarksModifiedAndUpdatesTheViews) {
    Doc().SetModifiedFlag(FALSE);
    Doc().ArrangeLayout(2, 400, 300, FALSE);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_TRUE(doc_->view().hints.empty());

    Doc().m_pageWidth = 800;
    Doc().m_pageHeight = 600;
    Doc().m_layoutWidth = 400;
    Doc().m_layoutHeight = 300;
    Doc().ApplyLayoutPreset(8);
    EXPECT_EQ(Doc().m_layoutPreset, 8);
    EXPECT_EQ(Text(Area(0)), Text(CRect(0, 0, 800, 75)));
    EXPECT_EQ(Text(Area(1)), Text(CRect(800, 0, 1000, 600)));
    EXPECT_EQ(Text(Area(2)), Text(CRect(0, 75, 800, 600)));
    EXPECT_TRUE(Doc().IsModified());
    ASSERT_EQ(doc_->view().hints.size(), 1u);
    EXPECT_EQ(doc_->view().hints[0].hint, DOC_HINT_GENERAL);
    EXPECT_EQ(doc_->view().hints[0].object, nullptr);
}

// ==== Text following the areas ==============================================================

TEST_F(LayoutPresetTest, TextHeightsFollowTheirAreasSize) {
    const struct {
        int area;
        CRect from, to;
        double heading;  // the block's first height, from 10
        double label;    // its label height, from 4
        const char *label_;
    } cases[] = {
        {0, {0, 0, 400, 40}, {0, 0, 100, 80}, 20.0, 8.0, "title: the height's ratio"},
        {0, {0, 0, 400, 40}, {0, 0, 400, 0}, 10.0, 4.0, "title squashed flat: kept"},
        {0, {0, 0, 400, 0}, {0, 0, 400, 40}, 10.0, 4.0, "title from nothing: kept"},
        {2, {0, 0, 300, 200}, {0, 0, 600, 300}, 15.0, 6.0, "map: the shorter side's ratio"},
        {2, {0, 0, 300, 200}, {0, 0, 100, 900}, 5.0, 2.0, "map: the shorter side may turn"},
        {2, {0, 0, 0, 200}, {0, 0, 100, 900}, 10.0, 4.0, "map without width: kept"},
        {1, {0, 0, 100, 200}, {0, 0, 100, 300}, 15.0, 4.0, "tall legend stays tall"},
        {1, {0, 0, 400, 100}, {0, 0, 600, 50}, 5.0, 4.0, "wide legend stays wide"},
        {1, {0, 0, 200, 50}, {0, 0, 50, 200}, 10.0, 4.0, "wide turns tall: 0.05 of the height"},
        {1, {0, 0, 50, 200}, {0, 0, 400, 100}, 25.0, 4.0, "tall turns wide: 0.25 of the height"},
        {1, {0, 0, 50, 0}, {0, 0, 400, 100}, 10.0, 4.0, "legend from nothing: kept"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label_);
        CTextBlock *block = Block(c.area);
        block->m_heights.RemoveAll();
        block->m_heights.Add(10.0);
        block->m_heights.Add(10.0);
        block->m_labelHeight = 4.0;
        Doc().RescaleAreaText(c.to, c.from, c.area);
        EXPECT_DOUBLE_EQ(block->m_heights[0], c.heading);
        EXPECT_DOUBLE_EQ(block->m_labelHeight, c.label);
        if (c.area == 1)
            EXPECT_DOUBLE_EQ(block->m_heights[1], 10.0) << "only the heading";
        else
            EXPECT_DOUBLE_EQ(block->m_heights[1], c.heading);
        EXPECT_TRUE(std::isfinite(block->m_heights[0]));
    }
    // A legend without heights yet is left alone.
    Block(1)->m_heights.RemoveAll();
    Doc().RescaleAreaText(CRect(0, 0, 50, 200), CRect(0, 0, 200, 50), 1);
    EXPECT_EQ(Block(1)->m_heights.GetSize(), 0);
}

// With the rescale flag each area's text goes from its old rectangle to its new one.
TEST_F(LayoutPresetTest, ArrangingWithRescaleScalesEachAreasText) {
    Doc().ArrangeLayout(1, 400, 320, FALSE);  // title 400 x 40, map 300 x 280
    for (int i = 0; i < 3; ++i) {
        Block(i)->m_heights.RemoveAll();
        Block(i)->m_heights.Add(10.0);
        Block(i)->m_labelHeight = 4.0;
    }
    Doc().ArrangeLayout(1, 800, 640, TRUE);  // title 800 x 80, map 600 x 560
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[0], 20.0);
    EXPECT_DOUBLE_EQ(Block(0)->m_labelHeight, 8.0);
    EXPECT_DOUBLE_EQ(Block(2)->m_heights[0], 20.0);
    EXPECT_DOUBLE_EQ(Block(1)->m_heights[0], 20.0);
    Doc().ArrangeLayout(1, 400, 320, FALSE);
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[0], 20.0) << "without the flag the text stays";
}

TEST_F(LayoutPresetTest, TheTrackerIsShownWithResizeInsideAndHiddenWithNoStyle) {
    Doc().m_tracker.m_nStyle = 0;
    Doc().ShowAreaTracker();
    EXPECT_EQ(Doc().m_tracker.m_nStyle, 8u);
    Doc().m_tracker.m_nStyle = CRectTracker::solidLine;
    Doc().ShowAreaTracker();
    EXPECT_EQ(Doc().m_tracker.m_nStyle, static_cast<UINT>(CRectTracker::solidLine | 8));
    Doc().HideAreaTracker();
    EXPECT_EQ(Doc().m_tracker.m_nStyle, 0u);
}

// ==== The view's first activation ===========================================================

class FirstActivationTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        prefs().SetTitleBackground(kTitleBg);
        prefs().SetLegendBackground(RGB(255, 255, 0));
        prefs().SetMapBackground(RGB(0, 255, 255));
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
    }
    void TearDown() override {
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            delete view_;
            delete doc_;
        }
        DocEnvironment::TearDown();
    }
    CRect Area(int i) { return doc_->m_areas.GetAt(i)->m_rect; }
    CTextBlock *Block(int i) { return doc_->m_textBlocks.GetAt(i); }

    const COLORREF kTitleBg = RGB(0, 0, 128);
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
};

// A new map is laid out by its preset in the embedded item's picture (60 by 50 mm:
// 600 by 500), and its text gets heights from the areas.
TEST_F(FirstActivationTest, ANewMapTakesItsPresetAndFirstHeights) {
    ASSERT_EQ(doc_->m_layoutPreset, 1);
    view_->BuildLayout();
    ASSERT_EQ(doc_->m_areas.GetCount(), 3);
    EXPECT_EQ(Text(Area(0)), Text(CRect(0, 0, 600, 62)));
    EXPECT_EQ(Text(Area(1)), Text(CRect(450, 62, 600, 500)));
    EXPECT_EQ(Text(Area(2)), Text(CRect(0, 62, 450, 500)));
    EXPECT_EQ(doc_->m_layoutWidth, 600);
    EXPECT_EQ(doc_->m_layoutHeight, 500);
    EXPECT_EQ(doc_->m_pageWidth, 600);
    EXPECT_EQ(doc_->m_pageHeight, 500);

    ASSERT_EQ(Block(0)->m_heights.GetSize(), 2);
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[0], 0.4 * 62);
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[1], 0.3 * 62);
    ASSERT_EQ(Block(1)->m_heights.GetSize(), 1);
    EXPECT_DOUBLE_EQ(Block(1)->m_heights[0], 0.05 * 438);
    const double label = 438 / (doc_->m_legendRanges + 6.0) * 0.6;
    EXPECT_DOUBLE_EQ(Block(1)->m_labelHeight, label);
    EXPECT_EQ(Block(2)->m_heights.GetSize(), 0) << "one height per line, and the map block has none";
    EXPECT_DOUBLE_EQ(Block(2)->m_labelHeight, 0.025 * 438);
    EXPECT_EQ(doc_->m_legendBoxSize, static_cast<int>(label * 1.4));

    // Once made, the areas stay.
    doc_->m_areas.GetAt(0)->m_rect = CRect(1, 2, 3, 4);
    view_->BuildLayout();
    EXPECT_EQ(doc_->m_areas.GetCount(), 3);
    EXPECT_EQ(Text(Area(0)), Text(CRect(1, 2, 3, 4)));
    EXPECT_EQ(Block(0)->m_heights.GetSize(), 2);
}

// A map laid out by hand shows exactly its stored rectangles in its stored page; the
// text it was saved with keeps its heights.
TEST_F(FirstActivationTest, AMapLaidOutByHandGetsItsStoredRectangles) {
    doc_->m_layoutPreset = 0;
    doc_->m_pageWidth = 800;
    doc_->m_pageHeight = 640;
    const CRect stored[3] = {{10, 10, 790, 90}, {20, 100, 200, 600}, {210, 100, 790, 630}};
    for (const CRect &r : stored) doc_->m_loadedAreaRects.Add(r);
    Block(0)->m_heights.Add(30.0);
    Block(0)->m_heights.Add(20.0);
    view_->BuildLayout();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(Area(i)), Text(stored[i]));
    }
    EXPECT_EQ(doc_->m_layoutPreset, 0);
    EXPECT_EQ(doc_->m_loadedAreaRects.GetSize(), 0);
    EXPECT_EQ(doc_->m_layoutWidth, 800);
    EXPECT_EQ(doc_->m_layoutHeight, 640);
    EXPECT_EQ(doc_->m_pageWidth, 800);
    ASSERT_EQ(Block(0)->m_heights.GetSize(), 2);
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[0], 30.0);
    EXPECT_DOUBLE_EQ(Block(0)->m_heights[1], 20.0);
}

// Preset 0 without stored rectangles (or with fewer than the areas) becomes preset 3.
TEST_F(FirstActivationTest, PresetZeroWithoutRectanglesBecomesPresetThree) {
    doc_->m_layoutPreset = 0;
    doc_->m_loadedAreaRects.Add(CRect(1, 2, 3, 4));
    doc_->m_pageWidth = 800;
    doc_->m_pageHeight = 640;
    view_->BuildLayout();
    EXPECT_EQ(doc_->m_layoutPreset, 3);
    EXPECT_EQ(Text(Area(2)), Text(CRect(0, 0, 600, 438)));
    EXPECT_FALSE(doc_->m_areaShown[0]);
}

// A legend range count read from an archive cannot make the first label height divide
// by zero.
TEST_F(FirstActivationTest, ANegativeRangeCountGivesFiniteLabelHeights) {
    doc_->m_legendRanges = -6;
    view_->BuildLayout();
    EXPECT_TRUE(std::isfinite(Block(1)->m_labelHeight));
    EXPECT_GE(doc_->m_legendBoxSize, 1);
}

// What a person sees: the title's two lines in the title area of a new map's drawing.
TEST_F(FirstActivationTest, TheDrawnMapShowsItsTitle) {
    view_->BuildLayout();
    doc_->m_setUpCount = 1;
    DibSurface s(600, 500);
    {
        CDC dc;
        dc.Attach(s.dc());
        doc_->Draw(&dc);
        dc.Detach();
    }
    s.saveBmp("title.bmp");
    const int white = s.count(RGB(255, 255, 255), 1, 1, 599, 61);
    const int red = s.count(RGB(255, 0, 0), 1, 1, 599, 61);
    EXPECT_GT(white, 100) << "the first title line, white on the title's background";
    EXPECT_GT(red, 50) << "the second title line, red";
    const int background = s.count(kTitleBg, 1, 1, 599, 61);
    EXPECT_GT(background, 598 * 60 / 2) << "the text covers part of the strip";
    // The lines sit in the middle of the strip: the first starts at a tenth of it.
    int top = -1;
    for (int y = 1; y < 61 && top < 0; ++y)
        for (int x = 1; x < 599; ++x)
            if (s.pixel(x, y) == RGB(255, 255, 255)) {
                top = y;
                break;
            }
    EXPECT_GE(top, 6);
}

}  // namespace
