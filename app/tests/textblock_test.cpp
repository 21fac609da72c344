// The text blocks of the layout areas: the graticule's degree labels, the lines and
// labels drawn into memory surfaces by Wine's GDI (each picture compared with the
// same text put down by plain GDI calls at the place worked out here by hand), the
// heights before drawing, and the archive record compared byte for byte with one
// assembled here from the record's description.
#include "app/textblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/orsyleview.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

const COLORREF kPaper = RGB(0, 0, 96);
const COLORREF kWhitePaper = RGB(255, 255, 255);

using SurfaceDC = doctest::LentDC;

// The smallest rectangle holding every pixel that is not the paper colour; empty
// when there is none.
CRect Ink(const DibSurface &s, COLORREF paper, const CRect &within) {
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    bool any = false;
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (s.pixel(x, y) != paper) {
                any = true;
                box.left = std::min<int>(box.left, x);
                box.top = std::min<int>(box.top, y);
                box.right = std::max<int>(box.right, x + 1);
                box.bottom = std::max<int>(box.bottom, y + 1);
            }
    return any ? box : CRect(0, 0, 0, 0);
}

int InkCount(const DibSurface &s, COLORREF paper, const CRect &within) {
    int n = 0;
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (s.pixel(x, y) != paper) ++n;
    return n;
}

int Differences(const DibSurface &a, const DibSurface &b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// One text put down with plain GDI: the font given with its height in points turned
// into a cell height of the surface's resolution, transparent, clipped.
struct RefText {
    std::string text;
    int points;
    COLORREF color;
    int x, y;
    UINT align;
};

void DrawReference(const DibSurface &s, const LOGFONTA &base, const CRect &clip,
                   const std::vector<RefText> &texts) {
    HDC dc = s.dc();
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    SetBkMode(dc, TRANSPARENT);
    for (const RefText &t : texts) {
        LOGFONTA lf = base;
        lf.lfHeight = std::abs(MulDiv(t.points, dpi, 72));
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, t.color);
        SetTextAlign(dc, t.align);
        ExtTextOutA(dc, t.x, t.y, ETO_CLIPPED, &clip, t.text.data(), static_cast<UINT>(t.text.size()),
                    nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    SetTextAlign(dc, TA_LEFT | TA_TOP);
}

class TextBlockTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        doc_ = std::make_unique<COrsyleDoc>();
        doc_->m_bAutoDelete = FALSE;
        doc_->m_areas.Add(new CLayoutTitleArea(kTitle));
        doc_->m_areas.Add(new CLayoutLegendArea(kLegend));
        doc_->m_areas.Add(new CLayoutMapArea(kMap));
    }
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }
    CTextBlock *Block(int i) { return doc_->m_textBlocks.GetAt(i); }
    void SetArea(int i, const CRect &r) { doc_->m_areas.GetAt(i)->m_rect = r; }

    const CRect kTitle{20, 10, 380, 70};
    const CRect kLegend{300, 70, 400, 300};
    const CRect kMap{10, 70, 300, 290};
    std::unique_ptr<COrsyleDoc> doc_;
};

std::string Str(const CString &s) { return static_cast<LPCSTR>(s); }

// ==== Degree labels =====================================================================

TEST_F(TextBlockTest, FormatCoordinateGivesDegreesMinutesAndHemisphere) {
    const std::string N = LoadStr(IDS_TEXT_NORTH), S = LoadStr(IDS_TEXT_SOUTH);
    const std::string E = LoadStr(IDS_TEXT_EAST), W = LoadStr(IDS_TEXT_WEST);
    ASSERT_FALSE(N.empty() || S.empty() || E.empty() || W.empty());
    const struct {
        int32_t minutes;
        BOOL longitude;
        std::string expected;
    } cases[] = {
        {0, FALSE, "0"},                      // the equator
        {-30, FALSE, "0.30" + S},             // half a degree south
        {10800, TRUE, "180"},                 // the 180th meridian
        {-10800, TRUE, "180"},                // from the other side
        {-10805, TRUE, "180.05" + W},         // just past it
        {0, TRUE, "0"},                       // the prime meridian
        {2705, FALSE, "45.05" + N},           // minutes below 10 take a leading zero
        {2730, FALSE, "45.30" + N},           // and 30 reads .30
        {-600, FALSE, "10" + S},              // whole degrees have no minutes
        {60, TRUE, "1" + E},                  //
        {-59, TRUE, "0.59" + W},              // under a degree west
        {10800, FALSE, "180" + N},            // a latitude of 180 is not the meridian
        {21600, TRUE, "360" + E},             // only 10800 exactly is the 180th meridian
        {INT_MIN, FALSE, "35791394.08" + S},  // the extreme value formats without overflow
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + (c.longitude ? " longitude" : " latitude"));
        EXPECT_EQ(Str(CGridTextBlock::FormatCoordinate(c.minutes, c.longitude)), c.expected);
    }
}

// ==== Lines ===============================================================================

// The title's two lines land where their fractions put them, in their colours and
// heights, and nowhere outside the title area.
TEST_F(TextBlockTest, TitleLinesAreDrawnInsideTheTitleAreaOnly) {
    CTextBlock *title = Block(DOC_AREA_TITLE);
    title->m_heights.Add(24.0);
    title->m_heights.Add(18.0);
    DibSurface ours(400, 300, kPaper), ref(400, 300, kPaper);
    {
        SurfaceDC dc(ours);
        title->Draw(&dc, doc_.get());
        EXPECT_EQ(dc.GetBkMode(), OPAQUE) << "set back after the lines";
    }
    // x = 0.5 x 360 + 20 = 200; y = 0.1 x 60 + 10 = 16 and 0.6 x 60 + 10 = 46.
    DrawReference(ref, CTextBlock::DefaultFont(), kTitle,
                  {{Str(title->m_lines[0]), 24, RGB(255, 255, 255), 200, 16, TA_CENTER | TA_TOP},
                   {Str(title->m_lines[1]), 18, RGB(255, 0, 0), 200, 46, TA_CENTER | TA_TOP}});
    EXPECT_EQ(Differences(ours, ref), 0);
    EXPECT_GT(InkCount(ours, kPaper, kTitle), 100) << "the title can be seen";
    EXPECT_EQ(InkCount(ours, kPaper, CRect(0, 0, 400, 300)), InkCount(ours, kPaper, kTitle))
        << "no ink outside the title area";
    // Each line keeps to its own band: the first above the second's top.
    const CRect first = Ink(ours, kPaper, CRect(0, 0, 400, 46));
    EXPECT_GE(first.top, 16);
    EXPECT_GT(first.Height(), 10) << "24 points make letters well over 10 pixels high";
}

// Alignment 0 is flush right and 2 flush left whatever the x fraction; 6 centres on it.
TEST_F(TextBlockTest, AlignmentPlacesALineAtAnEdgeOrOnItsFraction) {
    const struct {
        int alignment;
        double xFraction;
        int x;  // the anchor worked out by hand
        UINT align;
        const char *label;
    } cases[] = {
        {TEXT_ALIGN_RIGHT, 0.1, 380, TA_RIGHT, "right"},
        {TEXT_ALIGN_LEFT, 0.9, 20, TA_LEFT, "left"},
        {TEXT_ALIGN_CENTRE, 0.25, 110, TA_CENTER, "centre at a quarter"},  // 0.25 x 360 + 20
        {7, 0.75, 290, TA_CENTER, "any other value centres"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CTitleTextBlock block;
        block.m_lines[0] = "Wide Title";
        block.m_xFractions[0] = c.xFraction;
        block.m_alignments[0] = c.alignment;
        block.m_heights.Add(20.0);
        DibSurface ours(400, 300, kPaper), ref(400, 300, kPaper);
        {
            SurfaceDC dc(ours);
            block.DrawLines(&dc, doc_.get(), DOC_AREA_TITLE);
        }
        DrawReference(ref, CTextBlock::DefaultFont(), kTitle,
                      {{"Wide Title", 20, RGB(255, 255, 255), c.x, 16, c.align | TA_TOP}});
        EXPECT_EQ(Differences(ours, ref), 0);
        const CRect ink = Ink(ours, kPaper, CRect(0, 0, 400, 300));
        ASSERT_FALSE(ink.IsRectEmpty());
        if (c.align == TA_RIGHT) {
            EXPECT_LE(ink.right, kTitle.right);
            EXPECT_GE(ink.right, kTitle.right - 4) << "flush right";
        } else if (c.align == TA_LEFT) {
            EXPECT_GE(ink.left, kTitle.left);
            EXPECT_LE(ink.left, kTitle.left + 4) << "flush left";
        } else {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, c.x, 3.0) << "centred";
        }
    }
}

// Without lines nothing is drawn and the background mode stays as it was; lines that
// have no height yet (before the view's first activation) are not drawn either.
TEST_F(TextBlockTest, OnlyLinesWithAHeightAreDrawn) {
    {
        SCOPED_TRACE("no lines");
        DibSurface s(400, 300, kPaper);
        SurfaceDC dc(s);
        dc.SetBkMode(TRANSPARENT);
        Block(DOC_AREA_MAP)->DrawLines(&dc, doc_.get(), DOC_AREA_MAP);
        EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
        EXPECT_EQ(s.count(kPaper), 400 * 300);
    }
    {
        SCOPED_TRACE("no heights");
        DibSurface s(400, 300, kPaper);
        SurfaceDC dc(s);
        Block(DOC_AREA_TITLE)->Draw(&dc, doc_.get());
        EXPECT_EQ(s.count(kPaper), 400 * 300);
    }
    {
        SCOPED_TRACE("one height for two lines");
        CTextBlock *title = Block(DOC_AREA_TITLE);
        title->m_heights.Add(20.0);
        DibSurface ours(400, 300, kPaper), ref(400, 300, kPaper);
        {
            SurfaceDC dc(ours);
            title->Draw(&dc, doc_.get());
        }
        DrawReference(ref, CTextBlock::DefaultFont(), kTitle,
                      {{Str(title->m_lines[0]), 20, RGB(255, 255, 255), 200, 16, TA_CENTER | TA_TOP}});
        EXPECT_EQ(Differences(ours, ref), 0);
    }
}

// A line's font, its heights truncated to whole points, and colour 6 meaning the
// window colour.
TEST_F(TextBlockTest, LinesKeepTheirOwnFontAndTheWindowColour) {
    CTitleTextBlock block;
    block.m_lines[0] = "Bold";
    block.m_lines[1] = "Italic";
    block.m_fonts[0].lfWeight = FW_BOLD;
    block.m_fonts[1].lfItalic = 1;
    lstrcpynA(block.m_fonts[1].lfFaceName, "Times New Roman", LF_FACESIZE);
    block.m_colors[1] = TEXT_COLOR_WINDOW;
    block.m_heights.Add(22.9);
    block.m_heights.Add(15.5);
    DibSurface ours(400, 300, kPaper), ref(400, 300, kPaper);
    {
        SurfaceDC dc(ours);
        block.Draw(&dc, doc_.get());
    }
    LOGFONTA bold = CTextBlock::DefaultFont(), italic = CTextBlock::DefaultFont();
    bold.lfWeight = FW_BOLD;
    italic.lfItalic = 1;
    lstrcpynA(italic.lfFaceName, "Times New Roman", LF_FACESIZE);
    DrawReference(ref, bold, kTitle, {{"Bold", 22, RGB(255, 255, 255), 200, 16, TA_CENTER | TA_TOP}});
    DrawReference(ref, italic, kTitle,
                  {{"Italic", 15, GetSysColor(COLOR_WINDOW), 200, 46, TA_CENTER | TA_TOP}});
    EXPECT_EQ(Differences(ours, ref), 0);
}

// The document's text font: the colour (6 the window colour), the height in points as
// a positive cell height of the device's resolution, rounded.
TEST_F(TextBlockTest, SelectTextFontTurnsPointsIntoTheDevicesUnits) {
    DibSurface s(50, 50);
    SurfaceDC dc(s);
    const int dpi = GetDeviceCaps(s.dc(), LOGPIXELSY);
    ASSERT_GT(dpi, 0);
    const struct {
        LONG points;
        COLORREF color;
        COLORREF expectedColor;
    } cases[] = {
        {10, RGB(1, 2, 3), RGB(1, 2, 3)},
        {11, TEXT_COLOR_WINDOW, GetSysColor(COLOR_WINDOW)},
        {-12, RGB(9, 0, 0), RGB(9, 0, 0)},
        {0, RGB(0, 0, 0), RGB(0, 0, 0)},
        {7, 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        LOGFONT lf = CTextBlock::DefaultFont();
        lf.lfHeight = c.points;
        CFont font;
        CFont *old = doc_->SelectTextFont(&dc, font, lf, c.color);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(dc.GetTextColor(), c.expectedColor);
        LOGFONTA selected;
        ASSERT_GT(GetObjectA(GetCurrentObject(s.dc(), OBJ_FONT), sizeof selected, &selected), 0);
        // Never 0, which would leave the size to the font mapper (or, on a PostScript
        // printer, make a font of no size).
        EXPECT_EQ(selected.lfHeight, std::max(1, std::abs(MulDiv(c.points, dpi, 72))));
        EXPECT_STREQ(selected.lfFaceName, "Arial");
        dc.SelectObject(old);
    }
    // A context mapped down to a tenth (a small preview): a font that would come to no
    // device row is made one row high there, never none.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(100, 100);
    const int screenDpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return d;
    }();
    for (LONG points : {1L, 5L, 12L}) {
        SCOPED_TRACE(points);
        LOGFONT lf = CTextBlock::DefaultFont();
        lf.lfHeight = points;
        CFont font;
        CFont *old = doc_->SelectTextFont(&dc, font, lf, 0);
        ASSERT_NE(old, nullptr);
        LOGFONTA selected;
        ASSERT_GT(GetObjectA(GetCurrentObject(s.dc(), OBJ_FONT), sizeof selected, &selected), 0);
        EXPECT_EQ(selected.lfHeight, std::max(10, MulDiv(points, screenDpi, 72))) << "layout units at the screen's dpi";
        dc.SelectObject(old);
    }
}

// ==== Legend labels =======================================================================

class LegendLabelTest : public TextBlockTest {
protected:
    void SetUp() override {
        TextBlockTest::SetUp();
        if (HasFatalFailure()) return;
        saved_ = doc_->m_legendBoxes;
        doc_->m_legendBoxes = boxes_;
        doc_->m_legendLaidOut = TRUE;
        doc_->m_thematicShown = TRUE;
        doc_->m_legendRanges = 3;
        doc_->m_legendColorCount = 16;
        doc_->m_values.RemoveAll();
        doc_->m_legendBoxSize = 10;
        legend_ = Block(DOC_AREA_LEGEND);
        for (const char *label : {"Aa", "Bb", "Cc"}) legend_->m_labels.Add(label);
        legend_->UpdateFontHeights(doc_.get());  // labels 0.8 x 10 = 8 points
    }
    void TearDown() override {
        doc_->m_legendBoxes = saved_;
        TextBlockTest::TearDown();
    }
    POINT boxes_[DOC_LEGEND_BOXES] = {};
    POINT *saved_ = nullptr;
    CTextBlock *legend_ = nullptr;
};

// A legend twice as wide as high puts its labels in a row half a box below the boxes,
// each under the middle of its box; one just under twice as wide in a column right
// of the boxes.
TEST_F(LegendLabelTest, WideLegendsHaveARowOfLabelsTallOnesAColumn) {
    const struct {
        int w, h;
        bool wide;
    } cases[] = {{200, 100, true}, {199, 100, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const CRect area(100, 50, 100 + c.w, 50 + c.h);
        SetArea(DOC_AREA_LEGEND, area);
        for (int j = 0; j < 3; ++j) boxes_[j] = c.wide ? POINT{120 + 40 * j, 60} : POINT{110, 60 + 20 * j};
        DibSurface ours(400, 300, kWhitePaper), ref(400, 300, kWhitePaper);
        {
            SurfaceDC dc(ours);
            legend_->Draw(&dc, doc_.get());
        }
        std::vector<RefText> texts;
        const char *labels[3] = {"Aa", "Bb", "Cc"};
        for (int j = 0; j < 3; ++j) {
            if (c.wide)  // x = box x + trunc(10 x 0.809...) = + 8; y = trunc(15 + 60)
                texts.push_back({labels[j], 8, RGB(9, 0, 0), 128 + 40 * j, 75, TA_CENTER | TA_TOP});
            else  // x = 2 x 10 + 110; y = the box's y
                texts.push_back({labels[j], 8, RGB(9, 0, 0), 130, 60 + 20 * j, TA_LEFT | TA_TOP});
        }
        DrawReference(ref, CTextBlock::DefaultFont(), area, texts);
        EXPECT_EQ(Differences(ours, ref), 0);
        const CRect ink = Ink(ours, kWhitePaper, CRect(0, 0, 400, 300));
        ASSERT_FALSE(ink.IsRectEmpty());
        if (c.wide) {
            EXPECT_LT(ink.Height(), 20) << "one row";
        } else {
            EXPECT_GT(ink.Height(), 40) << "one column";
            EXPECT_GE(ink.left, 130);
        }
    }
}

// Labels are drawn only for a laid-out legend of a thematic map, and never for more
// entries than the legend has boxes for.
TEST_F(LegendLabelTest, LabelsNeedALaidOutThematicLegendAndGoNoFurtherThanItsEntries) {
    const CRect area(100, 50, 299, 150);
    SetArea(DOC_AREA_LEGEND, area);
    for (int j = 0; j < DOC_LEGEND_BOXES; ++j) boxes_[j] = POINT{110, 55 + 4 * j};
    // Each switch alone keeps the paper blank.
    const struct {
        const char *label;
        BOOL COrsyleDoc::*flag;
    } switchedOff[] = {{"no thematic map", &COrsyleDoc::m_thematicShown},
                       {"not laid out", &COrsyleDoc::m_legendLaidOut}};
    for (const auto &c : switchedOff) {
        SCOPED_TRACE(c.label);
        doc_.get()->*c.flag = FALSE;
        DibSurface s(400, 300, kWhitePaper);
        SurfaceDC dc(s);
        legend_->Draw(&dc, doc_.get());
        EXPECT_EQ(s.count(kWhitePaper), 400 * 300);
        doc_.get()->*c.flag = TRUE;
    }
    {
        SCOPED_TRACE("30 labels for 2 ranges and 1 style");
        legend_->m_labels.RemoveAll();
        for (int j = 0; j < 30; ++j) legend_->m_labels.Add(CString('A' + j % 26, 2));
        doc_->m_legendRanges = 2;
        doc_->m_values.Add(3);
        DibSurface ours(400, 300, kWhitePaper), ref(400, 300, kWhitePaper);
        {
            SurfaceDC dc(ours);
            legend_->Draw(&dc, doc_.get());
        }
        std::vector<RefText> texts;
        for (int j = 0; j < 3; ++j)
            texts.push_back({std::string(2, static_cast<char>('A' + j)), 8, RGB(9, 0, 0), 130, 55 + 4 * j,
                             TA_LEFT | TA_TOP});
        DrawReference(ref, CTextBlock::DefaultFont(), area, texts);
        EXPECT_EQ(Differences(ours, ref), 0);
    }
}

// ==== Graticule labels ===================================================================

class GridLabelTest : public TextBlockTest {
protected:
    void SetUp() override {
        TextBlockTest::SetUp();
        if (HasFatalFailure()) return;
        doc_->m_domainCount = 1;
        CGraticule &g = doc_->m_graticule;
        g.m_labels = TRUE;
        g.m_tickLength = 4;
        g.m_parallelCount = 2;
        g.m_meridianCount = 2;
        g.m_majorPositions.RemoveAll();
        for (int v : {150, 250, 80, 200}) g.m_majorPositions.Add(v);
        g.m_firstParallel = -30;
        g.m_parallelInterval = 600;
        g.m_firstMeridian = 10300;
        g.m_meridianInterval = 600;
        grid_ = Block(DOC_AREA_MAP);
        grid_->m_labelHeight = 9.0;
        grid_->UpdateFontHeights(doc_.get());
    }
    CTextBlock *grid_ = nullptr;
};

// Parallels at both side edges on their baseline, meridians at the top and bottom
// edges, inside twice and once the tick margin; the second meridian, 10900 minutes,
// is labelled as 10700 minutes west.
TEST_F(GridLabelTest, ParallelsAndMeridiansAreLabelledAtTheEdges) {
    DibSurface ours(400, 300, kWhitePaper), ref(400, 300, kWhitePaper);
    {
        SurfaceDC dc(ours);
        grid_->Draw(&dc, doc_.get());
        EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    }
    const std::string S = LoadStr(IDS_TEXT_SOUTH), N = LoadStr(IDS_TEXT_NORTH);
    const std::string E = LoadStr(IDS_TEXT_EAST), W = LoadStr(IDS_TEXT_WEST);
    const COLORREF c = RGB(9, 0, 0);
    DrawReference(ref, CTextBlock::DefaultFont(), kMap,
                  {{"0.30" + S, 9, c, 18, 150, TA_BASELINE | TA_LEFT},
                   {"0.30" + S, 9, c, 292, 150, TA_BASELINE | TA_RIGHT},
                   {"9.30" + N, 9, c, 18, 250, TA_BASELINE | TA_LEFT},
                   {"9.30" + N, 9, c, 292, 250, TA_BASELINE | TA_RIGHT},
                   {"171.40" + E, 9, c, 80, 74, TA_TOP | TA_CENTER},
                   {"171.40" + E, 9, c, 80, 286, TA_BOTTOM | TA_CENTER},
                   {"178.20" + W, 9, c, 200, 74, TA_TOP | TA_CENTER},
                   {"178.20" + W, 9, c, 200, 286, TA_BOTTOM | TA_CENTER}});
    EXPECT_EQ(Differences(ours, ref), 0);
    EXPECT_GT(InkCount(ours, kWhitePaper, kMap), 100);
    EXPECT_EQ(InkCount(ours, kWhitePaper, CRect(0, 0, 400, 300)), InkCount(ours, kWhitePaper, kMap))
        << "every label is clipped to the map area";
}

// No labels without a domain on the map, with the labels switched off or without a
// parallel; counts that claim more positions than the graticule holds are cut.
TEST_F(GridLabelTest, LabelsNeedADomainTheSwitchAndParallels) {
    CGraticule &g = doc_->m_graticule;
    const struct {
        int domains;
        BOOL labels;
        int parallels, meridians;
        bool drawn;
        const char *label;
    } cases[] = {
        {0, TRUE, 2, 2, false, "no domain"},
        {1, FALSE, 2, 2, false, "labels off"},
        {1, TRUE, 0, 2, false, "no parallel"},
        {1, TRUE, 2, 2, true, "all there"},
        {1, TRUE, 9, 50, true, "counts beyond the positions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        doc_->m_domainCount = c.domains;
        g.m_labels = c.labels;
        g.m_parallelCount = c.parallels;
        g.m_meridianCount = c.meridians;
        DibSurface s(400, 300, kWhitePaper);
        {
            SurfaceDC dc(s);
            grid_->Draw(&dc, doc_.get());
        }
        EXPECT_EQ(InkCount(s, kWhitePaper, CRect(0, 0, 400, 300)) > 0, c.drawn);
        EXPECT_EQ(InkCount(s, kWhitePaper, CRect(0, 0, 400, 300)), InkCount(s, kWhitePaper, kMap));
    }
}

// The whole road: the world map laid out by the view, the graticule worked out by its
// drawing, and the map block labelling it from what that drawing left, inside the
// map area and near its edges.
class WorldGridTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorld();
        WriteDomainList({base_}, 1);
        CRegistryDomain::FlushIndexCache();
    }
};

TEST_F(WorldGridTest, TheGraticuleOfTheWorldIsLabelledAtTheMapsEdges) {
    COrsyleDoc *doc = new COrsyleDoc;
    doc->m_bAutoDelete = FALSE;
    COrsyleView *view = new COrsyleView;
    doc->AddView(view);
    view->BuildLayout();
    doc->RunMapWizard();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_GT(doc->m_domainCount, 0);
    CGraticule &g = doc->m_graticule;
    g.m_labels = TRUE;
    g.m_parallels = TRUE;
    g.m_meridians = TRUE;
    const COLORREF label = RGB(9, 0, 0);
    const CRect map = doc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    DibSurface s(doc->m_layoutWidth, doc->m_layoutHeight);
    {
        SurfaceDC dc(s);
        doc->Draw(&dc);
    }
    s.saveBmp("worldgrid.bmp");
    EXPECT_GT(g.m_parallelCount, 0);
    EXPECT_GT(g.m_meridianCount, 0);
    const int inMap = s.count(label, map.left, map.top, map.right, map.bottom);
    EXPECT_GT(inMap, 50) << "labels in the label colour";
    EXPECT_EQ(s.count(label), inMap) << "and only in the map area";
    // The parallels' labels hug the left and right edges, the meridians' the top and
    // bottom edges.
    const int m = g.m_tickLength;
    EXPECT_GT(s.count(label, map.left, map.top, map.left + 2 * m + 60, map.bottom), 10);
    EXPECT_GT(s.count(label, map.right - 2 * m - 60, map.top, map.right, map.bottom), 10);
    EXPECT_GT(s.count(label, map.left, map.top, map.right, map.top + m + 20), 10);
    EXPECT_GT(s.count(label, map.left, map.bottom - m - 20, map.right, map.bottom), 10);
    doc->RemoveView(view);
    delete view;
    delete doc;
}

// ==== Heights ============================================================================

TEST_F(TextBlockTest, HeightsAreUpdatedBeforeDrawing) {
    doc_->m_minFontHeight = 0.5;
    CTextBlock *title = Block(DOC_AREA_TITLE);
    title->m_heights.Add(0.1);
    title->m_heights.Add(14.0);
    title->UpdateFontHeights(doc_.get());
    EXPECT_DOUBLE_EQ(title->m_heights[0], 0.5) << "raised to the minimum";
    EXPECT_DOUBLE_EQ(title->m_heights[1], 14.0);

    CTextBlock *legend = Block(DOC_AREA_LEGEND);
    legend->m_heights.Add(3.0);
    const struct {
        int box;
        double heading, label;
        LONG labelFont;
    } cases[] = {{10, 12.0, 8.0, 8}, {13, 15.6, 10.4, 10}, {0, 0.5, 0.5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        doc_->m_legendBoxSize = c.box;
        legend->UpdateFontHeights(doc_.get());
        EXPECT_DOUBLE_EQ(legend->m_heights[0], c.heading) << "scale 1.2 times the box";
        EXPECT_DOUBLE_EQ(legend->m_labelHeight, c.label) << "label scale 0.8 times the box";
        EXPECT_EQ(legend->m_labelFont.lfHeight, c.labelFont) << "truncated";
    }

    // A label size below a point, which no font dialog gives (an earlier graticule sheet
    // left 0.0001 in maps), or none at all, becomes a new map's: 2.5 % of the map area's
    // 220 units.
    CTextBlock *grid = Block(DOC_AREA_MAP);
    for (double stored : {0.0, 0.0001, 0.99, -6.0, std::nan("")}) {
        SCOPED_TRACE(stored);
        grid->m_labelHeight = stored;
        grid->UpdateFontHeights(doc_.get());
        EXPECT_DOUBLE_EQ(grid->m_labelHeight, 5.5);
        EXPECT_EQ(grid->m_labelFont.lfHeight, 5);
    }
    grid->m_labelHeight = 1.0;
    grid->UpdateFontHeights(doc_.get());
    EXPECT_DOUBLE_EQ(grid->m_labelHeight, 1.0) << "a point is a size";
    grid->m_labelHeight = 7.9;
    grid->UpdateFontHeights(doc_.get());
    EXPECT_EQ(grid->m_labelFont.lfHeight, 7);
    EXPECT_EQ(grid->m_heights.GetSize(), 0) << "the map block's lists stay empty";
}

// A legend block whose lists lost their heights updates what it has and no more.
TEST_F(TextBlockTest, UpdatingNeverWritesPastTheHeights) {
    CTextBlock *legend = Block(DOC_AREA_LEGEND);
    legend->AddLine("second", 0, 0.5, 0.5, 2.0, 6);
    legend->m_heights.Add(1.0);  // one height for two lines
    doc_->m_legendBoxSize = 10;
    legend->UpdateFontHeights(doc_.get());
    ASSERT_EQ(legend->m_heights.GetSize(), 1);
    EXPECT_DOUBLE_EQ(legend->m_heights[0], 12.0);
}

// ==== Archive =============================================================================

// The record as its description gives it, little-endian.
class Record {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void F64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Str(const std::string &s) {
        if (s.size() < 0xFF) {
            bytes.push_back(static_cast<uint8_t>(s.size()));
        } else if (s.size() < 0xFFFE) {
            bytes.push_back(0xFF);
            U16(static_cast<uint16_t>(s.size()));
        } else {
            bytes.push_back(0xFF);
            U16(0xFFFF);
            U32(static_cast<uint32_t>(s.size()));
        }
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Font(const LOGFONTA &f, const std::string &face) {
        for (LONG v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight})
            U32(static_cast<uint32_t>(v));
        for (BYTE b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                       f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
            U32(b);
        Str(face);
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> WriteBlock(CTextBlock &block) {
    return doctest::ArchiveBytes([&](CArchive &ar) { block.Serialize(ar); });
}

void ReadBlock(CTextBlock &block, std::vector<uint8_t> bytes, bool *allRead = nullptr) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    block.Serialize(ar);
    if (allRead != nullptr) *allRead = ar.IsBufferEmpty() && file.GetPosition() == file.GetLength();
}

// A block with every kind of field: the bytes are the record's, and reading them back
// gives every value exactly.
TEST_F(TextBlockTest, TheArchiveRecordIsExactAndReadsBackWhole) {
    CTitleTextBlock written;
    written.m_lines[0] = CString('t', 254);  // one-byte length
    written.m_lines[1] = CString('u', 255);  // 0xFF and a 16-bit length
    written.m_fonts[0].lfHeight = -13;
    written.m_fonts[0].lfWeight = 700;
    written.m_fonts[0].lfEscapement = 900;
    written.m_fonts[1].lfItalic = 1;
    written.m_fonts[1].lfCharSet = 0xEE;
    written.m_fonts[1].lfPitchAndFamily = 0xFF;
    lstrcpynA(written.m_fonts[1].lfFaceName, "Courier New", LF_FACESIZE);
    written.m_colors[1] = RGB(1, 2, 3);
    written.m_xFractions[1] = 1.0 / 3.0;
    written.m_yFractions[0] = -0.0;
    written.m_heights.Add(24.8);
    written.m_heights.Add(1e-300);
    written.m_scales[1] = 0.1;
    written.m_alignments[1] = -7;
    written.m_labels.Add("one");
    written.m_labels.Add("");
    written.m_labelFont.lfUnderline = 1;
    written.m_labelColor = RGB(9, 0, 0);
    written.m_labelHeight = 3.5;
    written.m_labelScale = 0.8;

    Record r;
    r.U32(2);
    for (int i = 0; i < 2; ++i) {
        r.Str(Str(written.m_lines[i]));
        r.Font(written.m_fonts[i], written.m_fonts[i].lfFaceName);
        r.U32(written.m_colors[i]);
        r.F64(written.m_xFractions[i]);
        r.F64(written.m_yFractions[i]);
        r.F64(written.m_heights[i]);
        r.F64(written.m_scales[i]);
        r.U32(static_cast<uint32_t>(written.m_alignments[i]));
    }
    r.U32(2);
    r.Str("one");
    r.Str("");
    r.Font(written.m_labelFont, "Arial");
    r.U32(RGB(9, 0, 0));
    r.F64(3.5);
    r.F64(0.8);
    const std::vector<uint8_t> bytes = WriteBlock(written);
    ASSERT_EQ(bytes.size(), r.bytes.size());
    EXPECT_TRUE(bytes == r.bytes);
    EXPECT_EQ(bytes[4], 254) << "a 254-character text has a one-byte length";

    CLegendTextBlock read;
    bool allRead = false;
    ReadBlock(read, bytes, &allRead);
    EXPECT_TRUE(allRead);
    ASSERT_EQ(read.GetLineCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.m_lines[i], written.m_lines[i]);
        EXPECT_EQ(std::memcmp(&read.m_fonts[i], &written.m_fonts[i], sizeof(LOGFONT)), 0);
        EXPECT_EQ(read.m_colors[i], written.m_colors[i]);
        EXPECT_EQ(std::memcmp(&read.m_xFractions[i], &written.m_xFractions[i], 8), 0);
        EXPECT_EQ(std::memcmp(&read.m_yFractions[i], &written.m_yFractions[i], 8), 0);
        EXPECT_EQ(read.m_heights[i], written.m_heights[i]);
        EXPECT_EQ(read.m_scales[i], written.m_scales[i]);
        EXPECT_EQ(read.m_alignments[i], written.m_alignments[i]);
    }
    ASSERT_EQ(read.m_labels.GetSize(), 2);
    EXPECT_EQ(read.m_labels[0], CString("one"));
    EXPECT_EQ(std::memcmp(&read.m_labelFont, &written.m_labelFont, sizeof(LOGFONT)), 0);
    EXPECT_EQ(read.m_labelColor, RGB(9, 0, 0));
    EXPECT_EQ(read.m_labelHeight, 3.5);
    EXPECT_EQ(read.m_labelScale, 0.8);
}

// Reading replaces the lines, also by none, and the labels; a byte field is taken from
// the low byte of its 32 bits; a face name longer than the font holds is cut.
TEST_F(TextBlockTest, ReadingReplacesLinesAndLabelsAndCutsWhatDoesNotFit) {
    const std::string longFace(40, 'F');
    Record r;
    r.U32(0);  // no lines
    r.U32(1);
    r.Str("label");
    for (LONG v : {11L, 0L, 0L, 0L, 400L}) r.U32(static_cast<uint32_t>(v));
    for (uint32_t b : {0x101u, 0u, 0u, 0xFFFFFF00u, 4u, 0u, 2u, 0x22u})
        r.U32(b);  // widened bytes with high bits
    r.Str(longFace);
    r.U32(RGB(9, 0, 0));
    r.F64(6.0);
    r.F64(1.0);

    CTitleTextBlock block;  // two default lines
    block.m_heights.Add(1.0);
    block.m_heights.Add(2.0);
    block.m_labels.Add("stale");
    bool allRead = false;
    ReadBlock(block, r.bytes, &allRead);
    EXPECT_TRUE(allRead);
    EXPECT_EQ(block.GetLineCount(), 0);
    EXPECT_EQ(block.m_fonts.GetSize(), 0);
    EXPECT_EQ(block.m_colors.GetSize(), 0);
    EXPECT_EQ(block.m_xFractions.GetSize(), 0);
    EXPECT_EQ(block.m_yFractions.GetSize(), 0);
    EXPECT_EQ(block.m_heights.GetSize(), 0);
    EXPECT_EQ(block.m_scales.GetSize(), 0);
    EXPECT_EQ(block.m_alignments.GetSize(), 0);
    ASSERT_EQ(block.m_labels.GetSize(), 1) << "the labels read replace the old ones";
    EXPECT_EQ(block.m_labels[0], CString("label"));
    EXPECT_EQ(block.m_labelFont.lfHeight, 11);
    EXPECT_EQ(block.m_labelFont.lfItalic, 1) << "low byte of 0x101";
    EXPECT_EQ(block.m_labelFont.lfCharSet, 0);
    EXPECT_EQ(std::string(block.m_labelFont.lfFaceName), longFace.substr(0, LF_FACESIZE - 1));
}

// A count that is negative or larger than the archive can hold ends the read with an
// archive error before anything is allocated for it.
TEST_F(TextBlockTest, DamagedCountsEndTheReadWithAnArchiveError) {
    const struct {
        uint32_t lines, labels;
        const char *label;
    } cases[] = {
        {0x80000000u, 0, "negative line count"},
        {0x7FFFFFFFu, 0, "line count beyond the archive"},
        {0, 0xFFFFFFFFu, "negative label count"},
        {0, 0x10000000u, "label count beyond the archive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Record r;
        r.U32(c.lines);
        if (c.lines == 0) r.U32(c.labels);
        for (int i = 0; i < 40; ++i) r.U32(0);
        CTitleTextBlock block;
        bool thrown = false;
        try {
            ReadBlock(block, r.bytes);
        } catch (CArchiveException &) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
    }
}

}  // namespace
