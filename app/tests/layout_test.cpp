// The layout areas: their archive form, the map area's mapping and hand-over to the
// engine wrapper, the legend area's boxes, and the legend entry list's drawing, read
// back from memory surfaces drawn by Wine's GDI.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

using SurfaceDC = doctest::LentDC;

uint32_t Le32(const BYTE *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::vector<BYTE> Stored(CLayoutArea &area) {
    return doctest::ArchiveBytes([&](CArchive &ar) { area.Store(ar); });
}

// ==== Archive ==========================================================================

// Each kind of area stores its rectangle as four little-endian 32-bit integers in the
// order left, right, top, bottom.
TEST(LayoutAreaStore, WritesLeftRightTopBottom) {
    CLayoutTitleArea title(CRect(10, 20, 110, 220));
    CLayoutLegendArea legend(CRect(-5, 7, 300000, -2));
    CLayoutMapArea map(CRect(0, 0, 0, 0));
    const struct {
        CLayoutArea *area;
        int32_t expected[4];
        const char *what;
    } cases[] = {{&title, {10, 110, 20, 220}, "title"},
                 {&legend, {-5, 300000, 7, -2}, "legend"},
                 {&map, {0, 0, 0, 0}, "map"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = Stored(*c.area);
        ASSERT_EQ(bytes.size(), 16u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int32_t>(Le32(&bytes[4 * i])), c.expected[i]) << i;
    }
}

TEST(LayoutAreaStore, LoadingReadsNothing) {
    const BYTE data[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    CMemFile file;
    file.Write(data, sizeof data);
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CLayoutMapArea area(CRect(9, 8, 7, 6));
    area.Store(ar);
    EXPECT_EQ(area.m_rect, CRect(9, 8, 7, 6));
    BYTE first = 0;
    ar >> first;
    EXPECT_EQ(first, 1) << "the archive is where it was";
}

// ==== Legend entry list ==================================================================

// Boxes 1.618 times as wide as high at the laid-out corners, outlined in black, filled
// solid in the first colour or hatched in the second on white.
TEST(LegendEntryList, DrawsEachBoxAtItsCorner) {
    const POINT corners[3] = {{10, 10}, {10, 40}, {60, 10}};
    CLegendEntryList list(CRect(0, 0, 200, 100), corners, 3, 20);
    list.Add(AreaRend(RendColorSet(255, 0, 0), RendColorSet(255, 0, 0), REND_STYLE_SOLID));
    list.Add(AreaRend(RendColorSet(255, 255, 255), RendColorSet(0, 0, 255), HS_CROSS));
    list.Add(AreaRend(RendColorSet(0, 128, 0), RendColorSet(0, 0, 0), 9));  // no hatch: solid
    DibSurface s(200, 100, RGB(128, 128, 128));
    SurfaceDC dc(s);
    dc.SetBkMode(TRANSPARENT);
    list.Draw(&dc);

    // 20 x 1.618 = 32 wide, 20 high.
    EXPECT_EQ(list.GetAt(0)->m_rect, CRect(10, 10, 42, 30));
    EXPECT_EQ(s.count(RGB(255, 0, 0), 11, 11, 41, 29), 30 * 18);
    EXPECT_EQ(s.pixel(10, 20), kBlack);
    EXPECT_EQ(s.pixel(41, 20), kBlack);
    EXPECT_EQ(s.pixel(42, 20), RGB(128, 128, 128));
    EXPECT_EQ(s.pixel(20, 30), RGB(128, 128, 128));

    int blue = s.count(RGB(0, 0, 255), 11, 41, 41, 59), white = s.count(kWhite, 11, 41, 41, 59);
    EXPECT_GT(blue, 0);
    EXPECT_GT(white, 0) << "the hatch is drawn opaque on white";
    EXPECT_EQ(blue + white, 30 * 18);

    EXPECT_EQ(s.count(RGB(0, 128, 0), 61, 11, 91, 29), 30 * 18);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT) << "transparent again afterwards";
}

// Entries past the laid-out corners have no place and are not drawn; a box size of 0
// draws nothing.
TEST(LegendEntryList, DrawsOnlyEntriesThatHaveACorner) {
    const POINT corners[1] = {{5, 5}};
    const struct {
        int count, size;
        int red, green;
    } cases[] = {{1, 10, 14 * 8, 0}, {0, 10, 0, 0}, {1, 0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " corners, size " + std::to_string(c.size));
        CLegendEntryList list(CRect(0, 0, 100, 100), corners, c.count, c.size);
        list.Add(AreaRend(RendColorSet(255, 0, 0), RendColorSet(255, 0, 0), REND_STYLE_SOLID));
        list.Add(AreaRend(RendColorSet(0, 255, 0), RendColorSet(0, 255, 0), REND_STYLE_SOLID));
        DibSurface s(100, 100);
        SurfaceDC dc(s);
        list.Draw(&dc);
        EXPECT_EQ(s.count(RGB(255, 0, 0)), c.red);
        EXPECT_EQ(s.count(RGB(0, 255, 0)), c.green);
    }
}

// ==== Areas of a document ===================================================================

class LayoutAreaTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        doc_ = std::make_unique<COrsyleDoc>();
        doc_->m_bAutoDelete = FALSE;
    }
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }
    // A thematic map with one data row, the given ranges and style values.
    void Thematic(int ranges, std::vector<int32_t> styles) {
        doc_->m_thematicShown = TRUE;
        doc_->m_dataTable->AddRow("Somewhere", "1", "");
        doc_->m_legendRanges = ranges;
        doc_->m_values.RemoveAll();
        for (int32_t v : styles) doc_->m_values.Add(v);
        for (int i = 0; i < DOC_LEGEND_COLORS; ++i)
            doc_->m_legendColors[i] =
                RendColorSet(static_cast<uint8_t>(10 * i), 200, static_cast<uint8_t>(7 * i));
    }
    std::unique_ptr<COrsyleDoc> doc_;
};

TEST_F(LayoutAreaTest, TheMapAreaDrawsWithOriginOnItsCornerAndLeavesTheOriginAtZero) {
    CLayoutMapArea area(CRect(30, 40, 230, 190));
    DibSurface s(300, 200);
    SurfaceDC dc(s);
    dc.SetWindowOrg(5, 7);
    area.Draw(&dc, doc_.get());
    EXPECT_EQ(dc.GetWindowOrg(), CPoint(0, 0));
    EXPECT_EQ(CRect(doc_->m_engineMap.m_areaRect), CRect(30, 40, 230, 190));
    EXPECT_EQ(doc_->m_engineMap.m_pDC, nullptr);
    EXPECT_FALSE(doc_->m_highlightPending) << "the highlight was re-applied";
    EXPECT_EQ(s.count(kWhite), 300 * 200) << "no domains, nothing drawn";
}

// The map area's drawing attaches the selected domains' overlays once.
TEST_F(LayoutAreaTest, TheMapAreaAttachesTheDomainsOnce) {
    WriteDomainSection(base_, doctest::SourceDir() + "/data/World.zr");
    AppGetOverlayRegistry().FindDomain(base_.c_str());
    doc_->AddDomainByName(base_.c_str());
    ASSERT_EQ(doc_->m_selection.GetDomainCount(), 2);
    EXPECT_FALSE(doc_->m_selection.m_attached);
    CLayoutMapArea area(CRect(0, 0, 300, 150));
    DibSurface s(300, 150);
    SurfaceDC dc(s);
    area.Draw(&dc, doc_.get());
    EXPECT_TRUE(doc_->m_selection.m_attached);
    int overlays = doc_->m_engineMap.m_overlayCount;
    EXPECT_GT(overlays, 0);
    area.Draw(&dc, doc_.get());
    EXPECT_EQ(doc_->m_engineMap.m_overlayCount, overlays);
    EXPECT_LT(s.count(kWhite), 300 * 150) << "the world was drawn";
}

TEST_F(LayoutAreaTest, TheLegendAreaDrawsNoBoxesWithoutAThematicMap) {
    const struct {
        bool shown, thematic, rows;
        const char *what;
    } cases[] = {{false, true, true, "hidden legend"},
                 {true, false, true, "no thematic map"},
                 {true, true, false, "empty data table"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        doc_ = std::make_unique<COrsyleDoc>();
        if (c.rows) doc_->m_dataTable->AddRow("Somewhere", "1", "");
        doc_->m_thematicShown = c.thematic;
        doc_->m_areaShown[DOC_AREA_LEGEND] = c.shown;
        CLayoutLegendArea area(CRect(0, 0, 100, 400));
        DibSurface s(100, 400);
        SurfaceDC dc(s);
        area.Draw(&dc, doc_.get());
        EXPECT_EQ(s.count(kWhite), 100 * 400);
        EXPECT_FALSE(doc_->m_legendLaidOut);
    }
}

// Colour boxes for the first m_legendRanges colours, then one hatched box per label
// category, at the corners the legend layout gives.
TEST_F(LayoutAreaTest, TheLegendAreaDrawsColourThenStyleBoxesWhereTheLayoutPutsThem) {
    Thematic(3, {HS_HORIZONTAL, REND_STYLE_SOLID});
    CLayoutLegendArea area(CRect(20, 10, 120, 410));
    DibSurface s(140, 420);
    SurfaceDC dc(s);
    area.Draw(&dc, doc_.get());
    EXPECT_TRUE(doc_->m_legendLaidOut);
    const int box = doc_->m_legendBoxSize;
    ASSERT_GT(box, 2);
    const int width = static_cast<int>(box * LEGEND_BOX_ASPECT);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const POINT &p = doc_->m_legendBoxes[i];
        COLORREF colour = RGB(10 * i, 200, 7 * i);
        EXPECT_EQ(s.count(colour, p.x + 1, p.y + 1, p.x + width - 1, p.y + box - 1), (width - 2) * (box - 2));
        EXPECT_EQ(s.pixel(p.x, p.y), kBlack);
    }
    const POINT &hatched = doc_->m_legendBoxes[3];
    int black = s.count(kBlack, hatched.x + 1, hatched.y + 1, hatched.x + width - 1, hatched.y + box - 1);
    EXPECT_GT(black, 0);
    EXPECT_LT(black, (width - 2) * (box - 2)) << "horizontal hatch lines in black on white";
    const POINT &solid = doc_->m_legendBoxes[4];
    EXPECT_EQ(s.count(kWhite, solid.x + 1, solid.y + 1, solid.x + width - 1, solid.y + box - 1),
              (width - 2) * (box - 2))
        << "a solid style box is filled with its first colour, white";
    EXPECT_EQ(s.count(RGB(30, 200, 21)), 0) << "only the first three colours";
}

// More ranges than legend colours, and more entries than the document has corners
// for: only what has a colour and a corner is drawn.
TEST_F(LayoutAreaTest, TheLegendAreaDrawsNoMoreThanItHasColoursAndCornersFor) {
    Thematic(40, {0, 1, 2, 3, 4, 5, 0, 1});
    CLayoutLegendArea area(CRect(0, 0, 100, 3000));
    DibSurface s(100, 3000);
    SurfaceDC dc(s);
    area.Draw(&dc, doc_.get());
    const int box = doc_->m_legendBoxSize;
    ASSERT_GT(box, 2);
    const int width = static_cast<int>(box * LEGEND_BOX_ASPECT);
    for (int i = 0; i < DOC_LEGEND_COLORS; ++i) {
        SCOPED_TRACE(i);
        const POINT &p = doc_->m_legendBoxes[i];
        EXPECT_EQ(s.pixel(p.x + width / 2, p.y + box / 2), RGB(10 * i, 200, 7 * i));
    }
    // 16 colour boxes and 6 of the 8 style boxes fill the 22 corners.
    const POINT &last = doc_->m_legendBoxes[DOC_LEGEND_BOXES - 1];
    EXPECT_LT(s.count(kWhite, last.x + 1, last.y + 1, last.x + width - 1, last.y + box - 1),
              (width - 2) * (box - 2));
    EXPECT_EQ(s.count(kBlack, 0, last.y + box + 1, 100, 3000), 0) << "nothing below the last corner";
}

}  // namespace
