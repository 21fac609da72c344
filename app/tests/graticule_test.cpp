// The latitude and longitude grid and the distance measure.
//
// The choice of intervals and the positions are checked for given views through a
// plain linear projection of the test's own; the grid is then drawn over the shipped
// world map (plate carree) and United States map (Mercator) by Wine's GDI into memory
// and read back pixel by pixel: its lines must lie where the map's own latitudes and
// longitudes are, worked out from the drawn map alone. The pictures and what the test
// found are left in the test's folder for graticule_check.py, which checks them again
// with PROJ and reads the archive record written here by its own decoder.
#include "app/graticule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/textblock.h"
#include "testsupport/surface.h"
#include "engine/engine.h"

namespace {

using testsupport::DibSurface;

const double kPi = 3.14159265358979323846;

// ==== Positions for given views ========================================================

// Ten device units a minute of arc, north up: every value the grid uses (whole, half
// and third minutes of the table's intervals, half minutes of manual ones) lands on a
// whole unit.
const int kOriginX = 200000, kOriginY = 100000;
bool LinearToView(double lat, double lon, int *x, int *y) {
    *x = static_cast<int>(std::lround(kOriginX + lon * 600.0));
    *y = static_cast<int>(std::lround(kOriginY - lat * 600.0));
    return true;
}
double MinutesOfY(int y) { return (kOriginY - y) / 10.0; }
double MinutesOfX(int x) { return (x - kOriginX) / 10.0; }

struct Lists {
    std::vector<double> parallels, allParallels, meridians, allMeridians;
};

Lists ValuesOf(const CGraticule &g) {
    Lists l;
    for (int i = 0; i < g.m_parallelCount; ++i) l.parallels.push_back(MinutesOfY(g.m_majorPositions[i]));
    for (int i = 0; i < g.m_meridianCount; ++i)
        l.meridians.push_back(MinutesOfX(g.m_majorPositions[g.m_parallelCount + i]));
    for (int i = 0; i < g.m_allParallelCount; ++i) l.allParallels.push_back(MinutesOfY(g.m_allPositions[i]));
    for (int i = 0; i < g.m_allMeridianCount; ++i)
        l.allMeridians.push_back(MinutesOfX(g.m_allPositions[g.m_allParallelCount + i]));
    return l;
}

// from, from + step, ... below `to`.
std::vector<double> Steps(double from, double step, double to) {
    std::vector<double> v;
    for (double x = from; x < to - 1e-9; x += step) v.push_back(x);
    return v;
}

TEST(GraticuleIntervals, TheTableIsWalkedFromTheLargestIntervalThatFitsFourTimes) {
    CGraticule g;
    const struct {
        int64_t span;
        int32_t interval, subdivision;
    } cases[] = {{10800, 2700, 3}, {10799, 1800, 3}, {7200, 1800, 3}, {4800, 1200, 2}, {3600, 900, 3},
                 {2400, 600, 2},   {1200, 300, 2},   {720, 180, 3},   {480, 120, 2},   {240, 60, 2},
                 {120, 30, 3},     {60, 15, 3},      {40, 10, 2},     {20, 5, 2},      {12, 3, 3},
                 {8, 2, 2},        {4, 1, 1},        {3, 1, 2},       {0, 1, 2},       {-600, 1, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.span);
        int32_t interval = -1, subdivision = -1;
        g.ChooseInterval(c.span, &interval, &subdivision);
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(subdivision, c.subdivision);
    }
    // A table entry below 1 is passed over, not divided by.
    g.m_intervals[4] = 0;
    g.m_subdivisions[5] = 0;
    int32_t interval, subdivision;
    g.ChooseInterval(2400, &interval, &subdivision);
    EXPECT_EQ(interval, 300);
    EXPECT_EQ(subdivision, 1);
}

struct ViewCase {
    const char *label;
    double latTop, lonLeft, latBottom, lonRight;
    BOOL wholeWorld;
    BOOL automatic;
    int32_t manualParallel, manualMeridian;
    // Expected, in minutes.
    int32_t parallelInterval;
    std::vector<double> parallels, allParallels;
    int32_t meridianInterval;
    std::vector<double> meridians, allMeridians;
};

TEST(GraticulePositions, EdgeCasesOfTheIntervalsAndFirstLines) {
    // Most views lie east of Greenwich from 1 to 11 degrees: every 2 degrees.
    const std::vector<double> east = Steps(120, 120, 660), eastAll = Steps(120, 60, 660);
    const ViewCase cases[] = {
        // 40 degrees high: every 10 degrees, ticks every 5.
        {"40 degrees high", 41, 1, 1, 11, FALSE, TRUE, 0, 0, 600, Steps(600, 600, 2460),
         Steps(300, 300, 2460), 120, east, eastAll},
        // 3 minutes high: interval 1 with 2 ticks a minute (an integer step would be
        // 0 and never end).
        {"3 minutes high", 0.3125, 1, 0.25, 11, FALSE, TRUE, 0, 0, 1, Steps(15, 1, 18), Steps(15, 0.5, 18),
         120, east, eastAll},
        // -25 to 35: across the equator the first line lies above the bottom edge.
        {"-25 to 35", 35, 1, -25, 11, FALSE, TRUE, 0, 0, 900, Steps(-900, 900, 2100), Steps(-1200, 300, 2100),
         120, east, eastAll},
        // Across the date line: 170 to -170 is -190 to -170.
        {"date line", 10, 170, -10, -170, FALSE, TRUE, 0, 0, 300, Steps(-300, 300, 600),
         Steps(-450, 150, 600), 300, Steps(-11400, 300, -10200), Steps(-11400, 150, -10200)},
        // The world's own domain takes every meridian from -181 to 181.
        {"whole world", 80, 10, -60, 20, TRUE, TRUE, 0, 0, 1800, Steps(-1800, 1800, 4800),
         Steps(-3000, 600, 4800), 2700, Steps(-10800, 2700, 10860), Steps(-10800, 900, 10860)},
        // A bottom edge on a line: kept away from the equator, passed over across it.
        {"edge on a line", 50, 1, 10, 11, FALSE, TRUE, 0, 0, 600, Steps(600, 600, 3000),
         Steps(600, 300, 3000), 120, east, eastAll},
        {"edge on a line across the equator", 30, 1, -10, 11, FALSE, TRUE, 0, 0, 600, Steps(0, 600, 1800),
         Steps(-300, 300, 1800), 120, east, eastAll},
        // Interval 5 with 2 ticks: lines on the multiples of 5, not every 4 minutes.
        {"interval 5", 1, 1, 0.5, 11, FALSE, TRUE, 0, 0, 5, Steps(30, 5, 60), Steps(30, 2.5, 60), 120, east,
         eastAll},
        // Manual intervals, two ticks each, also when odd.
        {"manual 45 and 60", 5, 1, 1, 11, FALSE, FALSE, 45, 60, 45, Steps(90, 45, 300),
         Steps(67.5, 22.5, 300), 60, Steps(60, 60, 660), Steps(60, 30, 660)},
        // Across the prime meridian the first meridian lies east of the left edge.
        {"manual 60 across the prime meridian", 5, 0, 1, 10, FALSE, FALSE, 60, 60, 60, Steps(60, 60, 300),
         Steps(60, 30, 300), 60, Steps(60, 60, 600), Steps(30, 30, 600)},
        {"manual 1", 0.3125, 0.25, 0.25, 0.3125, FALSE, FALSE, 1, 1, 1, Steps(15, 1, 18), Steps(15, 0.5, 18),
         1, Steps(15, 1, 18), Steps(15, 0.5, 18)},
    };
    for (const ViewCase &c : cases) {
        SCOPED_TRACE(c.label);
        CGraticule g;
        g.m_automatic = c.automatic;
        g.m_parallelInterval = c.manualParallel;
        g.m_meridianInterval = c.manualMeridian;
        ASSERT_TRUE(
            g.ComputePositions(c.latTop, c.lonLeft, c.latBottom, c.lonRight, c.wholeWorld, LinearToView));
        EXPECT_EQ(g.m_parallelInterval, c.parallelInterval);
        EXPECT_EQ(g.m_meridianInterval, c.meridianInterval);
        const Lists l = ValuesOf(g);
        EXPECT_EQ(l.parallels, c.parallels);
        EXPECT_EQ(l.allParallels, c.allParallels);
        EXPECT_EQ(l.meridians, c.meridians);
        EXPECT_EQ(l.allMeridians, c.allMeridians);
        ASSERT_FALSE(c.parallels.empty());
        EXPECT_EQ(g.m_firstParallel, c.parallels.front());
        EXPECT_EQ(g.m_firstMeridian, c.meridians.front());
        // The labels' values (first + k x interval) are the lines' values.
        for (size_t k = 0; k < l.parallels.size(); ++k)
            EXPECT_EQ(l.parallels[k], g.m_firstParallel + static_cast<double>(k) * g.m_parallelInterval) << k;
        for (size_t k = 0; k < l.meridians.size(); ++k)
            EXPECT_EQ(l.meridians[k], g.m_firstMeridian + static_cast<double>(k) * g.m_meridianInterval) << k;
    }
}

// What cannot be a grid leaves none: both counts 0 and both lists empty.
TEST(GraticulePositions, ViewsWithoutAGridLeaveNoPositions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *label;
        double latTop, lonLeft, latBottom, lonRight;
        int32_t manualParallel, manualMeridian;  // 0 0: automatic
    } cases[] = {
        {"manual parallel interval 0", 35, 0, -25, 10, 0, 60},
        {"manual meridian interval 0", 35, 0, -25, 10, 60, 0},
        {"negative manual interval", 35, 0, -25, 10, -30, 60},
        {"one minute over 160 degrees", 80, 0, -80, 10, 1, 60},
        {"one minute over the whole world's longitudes", 10, -180, -10, 180, 60, 1},
        {"latitude no number", nan, 0, -25, 10, 0, 0},
        {"longitude infinite", 35, -inf, -25, 10, 0, 0},
        {"a corner far beyond the earth", 1e12, 0, -25, 10, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CGraticule g;
        // What an earlier drawing left.
        ASSERT_TRUE(g.ComputePositions(35, 0, -25, 10, FALSE, LinearToView));
        ASSERT_GT(g.m_parallelCount, 0);
        g.m_automatic = c.manualParallel == 0 && c.manualMeridian == 0;
        g.m_parallelInterval = c.manualParallel;
        g.m_meridianInterval = c.manualMeridian;
        EXPECT_FALSE(g.ComputePositions(c.latTop, c.lonLeft, c.latBottom, c.lonRight, FALSE, LinearToView));
        EXPECT_EQ(g.m_parallelCount, 0);
        EXPECT_EQ(g.m_meridianCount, 0);
        EXPECT_EQ(g.m_allParallelCount, 0);
        EXPECT_EQ(g.m_allMeridianCount, 0);
        EXPECT_EQ(g.m_majorPositions.GetSize(), 0);
        EXPECT_EQ(g.m_allPositions.GetSize(), 0);
    }
}

TEST(GraticulePositions, APointTheMapCannotConvertEndsTheGrid) {
    CGraticule g;
    int calls = 0;
    auto failsOnTheFifth = [&](double lat, double lon, int *x, int *y) {
        return ++calls != 5 && LinearToView(lat, lon, x, y);
    };
    EXPECT_FALSE(g.ComputePositions(35, 0, -25, 10, FALSE, failsOnTheFifth));
    EXPECT_EQ(g.m_parallelCount + g.m_meridianCount + g.m_allParallelCount + g.m_allMeridianCount, 0);
    EXPECT_EQ(g.m_allPositions.GetSize(), 0);
}

// The grid's finest manual interval over a small view is drawn in full; the limit is
// on positions, not on the interval.
TEST(GraticulePositions, ManyLinesUpToTheLimit) {
    CGraticule g;
    g.m_automatic = FALSE;
    g.m_parallelInterval = 1;
    g.m_meridianInterval = 1;
    // From 30 minutes to 1054: 2048 positions, every other one a line; to 1055: 2050.
    ASSERT_TRUE(g.ComputePositions(1054.001 / 60, 0.25, 0.5, 0.3125, FALSE, LinearToView));
    EXPECT_EQ(g.m_allParallelCount, 2048);
    EXPECT_EQ(g.m_parallelCount, 1024);
    EXPECT_EQ(g.m_firstParallel, 30);
    EXPECT_EQ(MinutesOfY(g.m_majorPositions[1023]), 1053);
    EXPECT_FALSE(g.ComputePositions(1055.001 / 60, 0.25, 0.5, 0.3125, FALSE, LinearToView));
}

TEST(GraticuleTickLength, TwoPercentOfTheSmallerSideWithinThreeToFive) {
    const struct {
        RECT area;
        int32_t tick;
    } cases[] = {{{0, 0, 300, 100}, 3}, {{0, 0, 600, 400}, 5},   {{10, 10, 210, 210}, 4},
                 {{0, 0, 199, 500}, 3}, {{0, 0, 250, 250}, 5},   {{0, 0, 1000, 1000}, 5},
                 {{0, 0, 0, 0}, 3},     {{100, 100, 50, 50}, 3}, {{0, 0, 150, 1000}, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.area.right - c.area.left) + " x " +
                     std::to_string(c.area.bottom - c.area.top));
        EXPECT_EQ(CGraticule::TickLengthFor(c.area), c.tick);
    }
}

// ==== Archive ==========================================================================

std::vector<BYTE> Store(CGraticule &g) {
    return doctest::ArchiveBytes([&](CArchive &ar) { g.Serialize(ar); });
}

void Load(CGraticule &g, std::vector<BYTE> bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    g.Serialize(ar);
}

// The archived fields of a grid.
struct ArchivedFields {
    BOOL parallels, meridians, frame, labels, automatic;
    COLORREF parallelColor, meridianColor, frameColor;
    int32_t parallelInterval, meridianInterval, spareValue1, spareValue2;
};

void ExpectArchivedFields(const CGraticule &g, const ArchivedFields &e) {
    EXPECT_EQ(g.m_parallels, e.parallels);
    EXPECT_EQ(g.m_meridians, e.meridians);
    EXPECT_EQ(g.m_frame, e.frame);
    EXPECT_EQ(g.m_labels, e.labels);
    EXPECT_EQ(g.m_automatic, e.automatic);
    EXPECT_EQ(g.m_parallelColor, e.parallelColor);
    EXPECT_EQ(g.m_meridianColor, e.meridianColor);
    EXPECT_EQ(g.m_frameColor, e.frameColor);
    EXPECT_EQ(g.m_parallelInterval, e.parallelInterval);
    EXPECT_EQ(g.m_meridianInterval, e.meridianInterval);
    EXPECT_EQ(g.m_spareValue1, e.spareValue1);
    EXPECT_EQ(g.m_spareValue2, e.spareValue2);
}

void SetArchivedFields(CGraticule &g) {
    g.m_parallels = 1;
    g.m_meridians = 0;
    g.m_frame = 1;
    g.m_labels = 0x10002;  // only the low 16 bits travel
    g.m_automatic = 0;
    g.m_parallelColor = 0x00123456;
    g.m_meridianColor = 0x00ABCDEF;
    g.m_frameColor = 0x00C0C0C0;
    g.m_parallelInterval = 45;
    g.m_meridianInterval = -7;
    g.m_spareValue1 = 0x01020304;
    g.m_spareValue2 = -2;
}

TEST(GraticuleArchive, ByteLayout) {
    CGraticule g;
    SetArchivedFields(g);
    const std::vector<BYTE> expected = {
        0x01, 0x00,              // parallels
        0x00, 0x00,              // meridians
        0x01, 0x00,              // frame
        0x02, 0x00,              // labels
        0x00, 0x00,              // automatic
        0x56, 0x34, 0x12, 0x00,  // parallel colour
        0xEF, 0xCD, 0xAB, 0x00,  // meridian colour
        0xC0, 0xC0, 0xC0, 0x00,  // frame colour
        0x2D, 0x00, 0x00, 0x00,  // parallel interval
        0xF9, 0xFF, 0xFF, 0xFF,  // meridian interval
        0x04, 0x03, 0x02, 0x01,  // spare value 1
        0xFE, 0xFF, 0xFF, 0xFF,  // spare value 2
    };
    EXPECT_EQ(Store(g), expected);

    // A new grid: the defaults as archived.
    CGraticule fresh;
    const std::vector<BYTE> defaults = {0, 0,    0, 0, 0, 0,    0,    0,    1, 0, 0xFF, 0, 0,
                                        0, 0xFF, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0, 0, 0,    0, 0,
                                        0, 0,    0, 0, 1, 0,    0,    0,    1, 0, 0,    0};
    EXPECT_EQ(Store(fresh), defaults);
}

TEST(GraticuleArchive, RoundTripAndWidening) {
    CGraticule written;
    SetArchivedFields(written);
    CGraticule read;
    read.m_spareFlag = 1;
    read.m_spareColor = 77;
    Load(read, Store(written));
    ExpectArchivedFields(read,
                         {1, 0, 1, 2, 0, 0x00123456u, 0x00ABCDEFu, 0x00C0C0C0u, 45, -7, 0x01020304, -2});
    EXPECT_EQ(read.m_spareFlag, 1) << "not archived";
    EXPECT_EQ(read.m_spareColor, 77u) << "not archived";

    // 16-bit switches are widened without a sign.
    std::vector<BYTE> bytes = Store(written);
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    Load(read, bytes);
    EXPECT_EQ(read.m_parallels, 0xFFFF);
}

// A short record raises the archive's end-of-file and changes nothing.
TEST(GraticuleArchive, AShortRecordChangesNothing) {
    CGraticule written;
    SetArchivedFields(written);
    const std::vector<BYTE> whole = Store(written);
    for (size_t keep : {size_t(0), size_t(9), size_t(10), size_t(37)}) {
        SCOPED_TRACE(keep);
        CGraticule read;
        // At least one byte of room, so that an empty record still has an address.
        std::vector<BYTE> bytes(std::max<size_t>(keep, 1));
        std::copy(whole.begin(), whole.begin() + keep, bytes.begin());
        bytes.resize(keep);
        bool thrown = false;
        try {
            CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
            CArchive ar(&file, CArchive::load);
            read.Serialize(ar);
        } catch (CArchiveException &e) {
            thrown = e.m_cause == CArchiveException::endOfFile;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(read.m_parallels, 0);
        EXPECT_EQ(read.m_automatic, 1);
        EXPECT_EQ(read.m_parallelColor, 255u);
        EXPECT_EQ(read.m_parallelInterval, 0);
        EXPECT_EQ(read.m_spareValue1, 1);
    }
}

// The record the test writes is left for graticule_check.py; the one that script wrote
// from the format description (when Python ran first) is read here.
TEST(GraticuleArchive, RecordsOfTheIndependentReaderAndWriter) {
    CGraticule written;
    SetArchivedFields(written);
    const std::vector<BYTE> bytes = Store(written);
    {
        std::ofstream out("graticule_record.bin", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in("python/graticule_record.bin", std::ios::binary);
    ASSERT_TRUE(in) << "no record from graticule_check.py: the graticule_pyrecord test writes it first";
    std::vector<BYTE> python((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CGraticule read;
    Load(read, python);
    // The values graticule_check.py writes.
    ExpectArchivedFields(
        read, {0, 1, 1, 1, 0x8001, 0x000080FFu, 0x00FF0000u, 0x00102030u, 900, 1800, -1, 123456789});
    EXPECT_EQ(Store(read), python) << "written back byte for byte";
}

// ==== Drawing over the shipped maps ======================================================

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSea = RGB(0, 128, 128);  // the map area's background
const COLORREF kParallel = RGB(255, 0, 0);
const COLORREF kMeridian = RGB(0, 0, 255);
const COLORREF kFrame = RGB(255, 0, 255);

const int kPageW = 520, kPageH = 380;
const CRect kTitleRect(0, 0, kPageW, 40);
const CRect kLegendRect(460, 40, kPageW, kPageH);
const CRect kMapRect(30, 50, 450, 370);

// A pixel box: the smallest rectangle holding every pixel of the area that is neither
// of the colours given.
struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};

Box BoxOfOthers(const DibSurface &s, const CRect &r, std::vector<COLORREF> except) {
    Box b;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = s.pixel(x, y);
            if (std::find(except.begin(), except.end(), c) != except.end()) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    return b;
}

class GridDrawTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        prefs().SetMapBackground(kSea);
        WriteDomainSection(base_, doctest::SourceDir() + "/data/World.zr");
        WriteDomainSection("United States", doctest::SourceDir() + "/data/USStates.zr");
        doc_ = std::make_unique<doctest::ViewedDoc>();
    }
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }
    COrsyleDoc &doc() { return doc_->doc(); }
    CGraticule &grid() { return doc().m_graticule; }

    // The domain on the page; only the map area paints anything (the title and legend
    // have no background), and the text blocks are not this test's.
    void Show(const char *domain) {
        AppGetOverlayRegistry().FindDomain(domain);
        doc().AddDomainByName(domain);
        ASSERT_EQ(doc().m_domainCount, 1);
        doc().m_areas.RemoveAll();
        doc().m_areas.Add(new CLayoutTitleArea(kTitleRect));
        doc().m_areas.Add(new CLayoutLegendArea(kLegendRect));
        doc().m_areas.Add(new CLayoutMapArea(kMapRect));
        doc().m_layoutWidth = kPageW;
        doc().m_layoutHeight = kPageH;
        doc().m_bgMode[DOC_AREA_TITLE] = 0;
        doc().m_bgMode[DOC_AREA_LEGEND] = 0;
        doc().m_textBlocks.RemoveAll();
        doc().m_setUpCount = 1;
        CZrMap &map = doc().m_engineMap;
        map.m_areaRect = kMapRect;
        doc().m_selection.AttachAll(map);
        ASSERT_GT(map.m_overlayCount, 0) << domain << "'s overlay could not be read";
        map.ResetView();
        grid().m_parallelColor = kParallel;
        grid().m_meridianColor = kMeridian;
        grid().m_frameColor = kFrame;
    }
    void Lines(BOOL on) { grid().m_parallels = grid().m_meridians = on; }

    // The document drawn for the container into a metafile on the screen, the block's
    // labels laid out there (all of them into every, when given); the closed metafile,
    // null when none could be made.
    HMETAFILE DrawPicture(CGridTextBlock *block, std::vector<GridLabel> *labels,
                          std::vector<GridLabel> *every = nullptr) {
        CMetaFileDC picture;
        if (!picture.Create()) return nullptr;
        HDC screen = ::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
        picture.SetAttribDC(screen);
        CSize extent;
        EXPECT_TRUE(doc().DrawForServer(&picture, extent));
        block->LayOutLabels(&picture, &doc(), labels);
        if (every != nullptr) block->LineLabels(&picture, &doc(), every);
        picture.ReleaseAttribDC();
        ::DeleteDC(screen);
        return picture.Close();
    }

    void Draw(DibSurface &s) {
        CDC dc;
        dc.Attach(s.dc());
        doc().Draw(&dc);
        dc.Detach();
    }

    // The geographic extents of the map's data: latitudes, then longitudes.
    void Extents(double *latMin, double *latMax, double *lonMin, double *lonMax) {
        ASSERT_EQ(
            ZrGetMapExtents(doc().m_engineMap.m_map, nullptr, ZR_SYS_GEO, latMin, latMax, lonMin, lonMax), 1);
    }

    std::vector<int> Parallels() {
        std::vector<int> v;
        for (int i = 0; i < grid().m_parallelCount; ++i) v.push_back(grid().m_majorPositions[i]);
        return v;
    }
    std::vector<int> Meridians() {
        std::vector<int> v;
        for (int i = 0; i < grid().m_meridianCount; ++i)
            v.push_back(grid().m_majorPositions[grid().m_parallelCount + i]);
        return v;
    }

    // What the test found, for graticule_check.py: the area, the data's extents, and
    // each line as its value in minutes and its position.
    void WriteFindings(const std::string &name, const CRect &inside) {
        double latMin, latMax, lonMin, lonMax;
        Extents(&latMin, &latMax, &lonMin, &lonMax);
        std::ofstream out(name + ".txt");
        out.precision(17);
        out << "area " << kMapRect.left << ' ' << kMapRect.top << ' ' << kMapRect.right << ' '
            << kMapRect.bottom << "\ninside " << inside.left << ' ' << inside.top << ' ' << inside.right
            << ' ' << inside.bottom << "\nextents " << latMin << ' ' << latMax << ' ' << lonMin << ' '
            << lonMax << "\ncolours " << kSea << ' ' << kParallel << ' ' << kMeridian << '\n';
        for (int k = 0; k < grid().m_parallelCount; ++k)
            out << "parallel " << grid().m_firstParallel + k * grid().m_parallelInterval << ' '
                << grid().m_majorPositions[k] << '\n';
        for (int k = 0; k < grid().m_meridianCount; ++k)
            out << "meridian " << grid().m_firstMeridian + k * grid().m_meridianInterval << ' '
                << grid().m_majorPositions[grid().m_parallelCount + k] << '\n';
    }

    std::unique_ptr<doctest::ViewedDoc> doc_;
};

// The lines lie on the map's own latitudes and longitudes. The world overlay is plate
// carree, so the drawn map's box (its land, from Antarctica's coast to Greenland's
// north, from the date line to the date line) spans the data's extents linearly; every
// line must lie where that box puts its value.
TEST_F(GridDrawTest, LinesOfTheWorldLieOnItsLatitudesAndLongitudes) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    DibSurface plain(kPageW, kPageH);
    Draw(plain);
    ASSERT_TRUE(plain.saveBmp("world_plain.bmp"));
    const Box land = BoxOfOthers(plain, kMapRect, {kSea, kBlack});
    ASSERT_GT(land.right - land.left, 200) << "the world was not drawn";
    double latMin, latMax, lonMin, lonMax;
    Extents(&latMin, &latMax, &lonMin, &lonMax);

    Lines(TRUE);
    DibSurface s(kPageW, kPageH);
    Draw(s);
    ASSERT_TRUE(s.saveBmp("world_grid.bmp"));
    WriteFindings("world_grid", kMapRect);
    // The area is taller than the world, so its corners lie beyond the poles (where
    // the engine folds latitudes back to about 40 degrees): the parallels span the
    // whole world, every 45 degrees, and so do the meridians (the whole world's).
    EXPECT_EQ(grid().m_parallelInterval, 2700);
    EXPECT_EQ(grid().m_meridianInterval, 2700);
    EXPECT_EQ(grid().m_tickLength, 5);
    ASSERT_EQ(grid().m_parallelCount, 3);
    EXPECT_EQ(grid().m_firstParallel, -2700);
    ASSERT_EQ(grid().m_meridianCount, 9);
    EXPECT_EQ(grid().m_firstMeridian, -10800);

    const std::vector<int> ys = Parallels(), xs = Meridians();
    for (int k = 0; k < grid().m_parallelCount; ++k) {
        const double lat = (grid().m_firstParallel + k * grid().m_parallelInterval) / 60.0;
        SCOPED_TRACE("latitude " + std::to_string(lat));
        const double expected = land.top + (latMax - lat) / (latMax - latMin) * (land.bottom - land.top);
        EXPECT_NEAR(ys[k], expected, 2.0);
        // Drawn across the area in the parallel colour (meridians cross it).
        int red = 0;
        for (int x = kMapRect.left; x < kMapRect.right; ++x) red += s.pixel(x, ys[k]) == kParallel;
        EXPECT_GE(red, kMapRect.Width() - 2 - grid().m_meridianCount);
    }
    // The meridians run from pole to pole and stop there: the area reaches past both
    // poles, and they ran on through its whole height.
    const double perDegree = (land.bottom - land.top) / (latMax - latMin);
    const double north = land.top - (90.0 - latMax) * perDegree, south = land.bottom + (latMin + 90.0) * perDegree;
    ASSERT_GT(north, kMapRect.top + 10) << "the area reaches past the north pole";
    ASSERT_LT(south, kMapRect.bottom - 10) << "the area reaches past the south pole";
    for (int k = 0; k < grid().m_meridianCount; ++k) {
        const double lon = (grid().m_firstMeridian + k * grid().m_meridianInterval) / 60.0;
        SCOPED_TRACE("longitude " + std::to_string(lon));
        const double expected = land.left + (lon - lonMin) / (lonMax - lonMin) * (land.right - land.left);
        EXPECT_NEAR(xs[k], expected, 2.0);
        int blue = 0, beyond = 0;
        for (int y = kMapRect.top; y < kMapRect.bottom; ++y) {
            if (s.pixel(xs[k], y) != kMeridian) continue;
            if (y < north - 2 || y > south + 2) ++beyond;
            else ++blue;
        }
        EXPECT_EQ(beyond, 0) << "past the poles, from " << north << " to " << south;
        EXPECT_GE(blue, south - north - 3);
    }

    // The equator: Quito, on it, lies on its line, and so does the line the map
    // itself puts there.
    int equatorY = -1;
    for (int k = 0; k < grid().m_parallelCount; ++k)
        if (grid().m_firstParallel + k * grid().m_parallelInterval == 0) equatorY = ys[k];
    ASSERT_GE(equatorY, 0) << "no equator among the parallels";
    CZrMap &map = doc().m_engineMap;
    CDC dc;
    dc.Attach(s.dc());
    map.m_pDC = &dc;
    int qx, qy;
    ASSERT_EQ(map.MapToView(-0.18, -78.47, &qx, &qy), 1);
    map.m_pDC = nullptr;
    dc.Detach();
    EXPECT_NEAR(qy, equatorY, 1);
    EXPECT_EQ(s.pixel(qx, equatorY), kParallel);

    // Nothing of the grid outside the map area.
    EXPECT_EQ(s.count(kParallel) + s.count(kMeridian),
              s.count(kParallel, kMapRect.left, kMapRect.top, kMapRect.right, kMapRect.bottom) +
                  s.count(kMeridian, kMapRect.left, kMapRect.top, kMapRect.right, kMapRect.bottom));
}

// The Mercator map of the United States: parallels spread apart northwards as
// ln tan(45 + lat / 2), meridians evenly.
TEST_F(GridDrawTest, ParallelsOfAMercatorMapSpreadNorthwards) {
    ASSERT_NO_FATAL_FAILURE(Show("United States"));
    DibSurface plain(kPageW, kPageH);
    Draw(plain);
    ASSERT_TRUE(plain.saveBmp("usstates_plain.bmp"));
    Lines(TRUE);
    DibSurface s(kPageW, kPageH);
    Draw(s);
    ASSERT_TRUE(s.saveBmp("usstates_grid.bmp"));
    WriteFindings("usstates_grid", kMapRect);
    const std::vector<int> ys = Parallels(), xs = Meridians();
    ASSERT_GE(ys.size(), 3u);
    ASSERT_GE(xs.size(), 3u);
    auto merc = [](double lat) { return std::log(std::tan((45.0 + lat / 2) * kPi / 180.0)); };
    auto latOf = [&](int k) { return (grid().m_firstParallel + k * grid().m_parallelInterval) / 60.0; };
    // y = a - b merc(lat), fixed by the first and last line.
    const int n = static_cast<int>(ys.size());
    const double b = (ys[0] - ys[n - 1]) / (merc(latOf(n - 1)) - merc(latOf(0)));
    const double a = ys[0] + b * merc(latOf(0));
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(latOf(k));
        EXPECT_NEAR(ys[k], a - b * merc(latOf(k)), 1.0);
    }
    // The gaps grow northwards (by more than rounding) where the map is this tall.
    EXPECT_GT(ys[n - 2] - ys[n - 1], ys[0] - ys[1] + 1);
    const int m = static_cast<int>(xs.size());
    for (int k = 1; k + 1 < m; ++k) EXPECT_LE(std::abs((xs[k + 1] - xs[k]) - (xs[k] - xs[k - 1])), 1) << k;
}

// The frame: tick bands along the edges, chequered between the positions, the dark
// bands in the frame colour from the bottom and from the second segment on the left;
// the lines and positions inside it.
TEST_F(GridDrawTest, TheFrameIsChequeredBetweenTheTicks) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    grid().m_frame = TRUE;
    Lines(TRUE);
    DibSurface s(kPageW, kPageH);
    Draw(s);
    ASSERT_TRUE(s.saveBmp("world_frame.bmp"));
    const int tick = grid().m_tickLength;
    ASSERT_EQ(tick, 5);
    const CRect inside(kMapRect.left + tick, kMapRect.top + tick, kMapRect.right - tick,
                       kMapRect.bottom - tick);
    WriteFindings("world_frame", inside);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);

    for (int y : Parallels()) {
        EXPECT_GE(y, inside.top);
        EXPECT_LE(y, inside.bottom);
    }
    ASSERT_GT(grid().m_allParallelCount, grid().m_parallelCount) << "ticks between the parallels";

    // Left and right bands, from the bottom up.
    std::vector<int> bounds = {kMapRect.bottom - 2};
    for (int i = 0; i < grid().m_allParallelCount; ++i) bounds.push_back(grid().m_allPositions[i]);
    bounds.push_back(kMapRect.top + 2);
    int checked = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (bounds[i] - bounds[i + 1] < 4) continue;
        SCOPED_TRACE("band segment " + std::to_string(i));
        const int y = (bounds[i] + bounds[i + 1]) / 2;
        const COLORREF expected = i % 2 == 0 ? kFrame : window;
        EXPECT_EQ(s.pixel(kMapRect.left + 1, y), expected);
        EXPECT_EQ(s.pixel(kMapRect.left + tick, y), expected);
        EXPECT_EQ(s.pixel(kMapRect.right - tick, y), expected);
        EXPECT_EQ(s.pixel(kMapRect.right - 2, y), expected);
        ++checked;
    }
    EXPECT_GE(checked, 4);
    // Top and bottom bands, from the left, window colour first.
    bounds = {kMapRect.left + 2};
    for (int i = 0; i < grid().m_allMeridianCount; ++i)
        bounds.push_back(grid().m_allPositions[grid().m_allParallelCount + i]);
    bounds.push_back(kMapRect.right - 2);
    checked = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (bounds[i + 1] - bounds[i] < 4 || bounds[i] < kMapRect.left + tick + 2 ||
            bounds[i + 1] > kMapRect.right - tick - 2)
            continue;
        SCOPED_TRACE("top band segment " + std::to_string(i));
        const int x = (bounds[i] + bounds[i + 1]) / 2;
        const COLORREF expected = i % 2 == 0 ? window : kFrame;
        EXPECT_EQ(s.pixel(x, kMapRect.top + 1), expected);
        EXPECT_EQ(s.pixel(x, kMapRect.top + tick), expected);
        EXPECT_EQ(s.pixel(x, kMapRect.bottom - 2), expected);
        ++checked;
    }
    EXPECT_GE(checked, 4);

    // The inner outline in the current (black) pen at 2 x (5 / 2) = 4, then the lines
    // from it inwards: the parallels stop at the inset edges.
    const int midY = (kMapRect.top + kMapRect.bottom) / 2 + 1;
    EXPECT_EQ(s.pixel(kMapRect.left + 4, midY), kBlack);
    EXPECT_EQ(s.pixel(kMapRect.right - 4, midY), kBlack);
    const int y0 = Parallels().front();
    EXPECT_EQ(s.pixel(inside.left + 1, y0), kParallel);
    EXPECT_NE(s.pixel(inside.left - 2, y0), kParallel);
    EXPECT_EQ(s.pixel(inside.right - 1, y0), kParallel);
    EXPECT_NE(s.pixel(inside.right + 1, y0), kParallel);
    // The document's black frame lies over the band's outer edge.
    EXPECT_EQ(s.pixel(kMapRect.left, midY), kBlack);
}

// Without a background the light segments are left out (what lies below shows) and an
// outline marks the area's edge.
TEST_F(GridDrawTest, AnAreaWithoutBackgroundGetsOnlyTheDarkSegmentsAndAnOuterOutline) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    doc().m_bgMode[DOC_AREA_MAP] = 0;
    grid().m_frame = TRUE;
    const COLORREF below = RGB(60, 70, 80);
    DibSurface s(kPageW, kPageH, below);
    Draw(s);
    const int tick = grid().m_tickLength;
    std::vector<int> bounds = {kMapRect.bottom - 2};
    for (int i = 0; i < grid().m_allParallelCount; ++i) bounds.push_back(grid().m_allPositions[i]);
    bounds.push_back(kMapRect.top + 2);
    int dark = 0, light = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (bounds[i] - bounds[i + 1] < 4) continue;
        SCOPED_TRACE(i);
        const int y = (bounds[i] + bounds[i + 1]) / 2;
        EXPECT_EQ(s.pixel(kMapRect.left + 2, y), i % 2 == 0 ? kFrame : below);
        (i % 2 == 0 ? dark : light)++;
    }
    EXPECT_GT(dark, 2);
    EXPECT_GT(light, 2);
    const int midY = (kMapRect.top + kMapRect.bottom) / 2 + 1,
              midX = (kMapRect.left + kMapRect.right) / 2 + 1;
    EXPECT_EQ(s.pixel(kMapRect.left, midY), kBlack);
    EXPECT_EQ(s.pixel(kMapRect.right - 1, midY), kBlack);
    EXPECT_EQ(s.pixel(midX, kMapRect.top), kBlack);
    EXPECT_EQ(s.pixel(midX, kMapRect.bottom - 1), kBlack);
    EXPECT_EQ(s.pixel(kMapRect.left + 2 * (tick / 2), midY), kBlack);
    // Nothing outside the area.
    EXPECT_EQ(s.count(below, 0, 0, kPageW, kMapRect.top), kPageW * kMapRect.top);
    EXPECT_EQ(s.pixel(kMapRect.left - 1, midY), below);
    EXPECT_EQ(s.pixel(kMapRect.right, midY), below);
}

// Zoomed in on Europe, the whole world's meridians are worked out (the base domain is
// shown and the tool is not zoom-in); those beyond the area are not drawn onto the
// page around it.
TEST_F(GridDrawTest, TheWholeWorldsLinesStayInsideAZoomedInArea) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    CZrMap &map = doc().m_engineMap;
    map.m_zoom = 5.0;
    map.m_centreX = 50.0;
    map.m_centreY = 10.0;
    Lines(TRUE);
    grid().m_frame = TRUE;
    DibSurface s(kPageW, kPageH);
    Draw(s);
    ASSERT_TRUE(s.saveBmp("world_zoomed.bmp"));
    const std::vector<int> xs = Meridians();
    ASSERT_EQ(xs.size(), 9u);
    EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [](int x) {
        return x < kMapRect.left || x >= kMapRect.right;
    })) << "some meridians lie beyond the area";
    const int inArea = s.count(kMeridian, kMapRect.left, kMapRect.top, kMapRect.right, kMapRect.bottom);
    EXPECT_EQ(s.count(kMeridian), inArea);
    EXPECT_GT(inArea, 0) << "the meridian through Europe is drawn";
    EXPECT_EQ(s.count(kFrame), s.count(kFrame, kMapRect.left, kMapRect.top, kMapRect.right, kMapRect.bottom));

    // With the zoom-in tool the meridians come from the view's own width instead.
    doc().m_toolMode = 1;
    DibSurface z(kPageW, kPageH);
    Draw(z);
    EXPECT_LT(grid().m_meridianInterval, 2700);
    for (int x : Meridians()) {
        EXPECT_GE(x, kMapRect.left + grid().m_tickLength);
        EXPECT_LE(x, kMapRect.right - grid().m_tickLength);
    }
    EXPECT_GE(grid().m_meridianCount, 3);
}

// A container plays the map's metafile inside a state of its own: the recorded grid
// must give back exactly the state it saved, not a level counted from the recording.
TEST_F(GridDrawTest, APlayedGridLeavesThePlayersSavedStateAlone) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    Lines(TRUE);
    DibSurface plain(kPageW, kPageH);
    Draw(plain);
    HDC recorder = CreateMetaFileA(nullptr);
    ASSERT_NE(recorder, nullptr);
    CDC dc;
    dc.Attach(recorder);
    EXPECT_EQ(grid().Draw(&dc, &doc()), 1);
    dc.Detach();
    HMETAFILE picture = CloseMetaFile(recorder);
    ASSERT_NE(picture, nullptr);

    DibSurface target(kPageW, kPageH);
    HDC hdc = target.dc();
    SaveDC(hdc);
    SetViewportOrgEx(hdc, 7, 9, nullptr);
    const int level = SaveDC(hdc);
    EXPECT_TRUE(PlayMetaFile(hdc, picture));
    DeleteMetaFile(picture);
    POINT origin = {};
    GetViewportOrgEx(hdc, &origin);
    EXPECT_EQ(origin.x, 7);
    EXPECT_EQ(origin.y, 9);
    EXPECT_TRUE(RestoreDC(hdc, -1));
    EXPECT_EQ(SaveDC(hdc), level) << "the player's own saves are all still there";
    RestoreDC(hdc, 1);
}

TEST_F(GridDrawTest, NothingIsDrawnOrWorkedOutWhileThereIsNothingToShow) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    DibSurface plain(kPageW, kPageH);
    Draw(plain);
    CDC dc;
    dc.Attach(plain.dc());

    // Every part off: nothing, and the last positions stay for the labels.
    ASSERT_TRUE(grid().ComputePositions(35, 0, -25, 10, FALSE, LinearToView));
    EXPECT_EQ(grid().Draw(&dc, &doc()), 0);
    EXPECT_EQ(grid().m_parallelCount, 4);

    // Labels alone: worked out, nothing drawn.
    grid().m_labels = TRUE;
    DibSurface before(kPageW, kPageH);
    BitBlt(before.dc(), 0, 0, kPageW, kPageH, plain.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(grid().Draw(&dc, &doc()), 1);
    EXPECT_GT(grid().m_parallelCount, 0);
    int differing = 0;
    for (int y = 0; y < kPageH; y += 2)
        for (int x = 0; x < kPageW; x += 2) differing += plain.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differing, 0);

    // A manual interval of 0: no grid, counts 0.
    Lines(TRUE);
    grid().m_automatic = FALSE;
    grid().m_parallelInterval = 0;
    grid().m_meridianInterval = 600;
    EXPECT_EQ(grid().Draw(&dc, &doc()), 0);
    EXPECT_EQ(grid().m_parallelCount, 0);
    EXPECT_EQ(grid().m_meridianCount, 0);
    EXPECT_EQ(plain.count(kParallel) + plain.count(kMeridian), 0);

    // No device context, no document, no map area.
    grid().m_parallelInterval = 600;
    EXPECT_EQ(grid().Draw(nullptr, &doc()), 0);
    EXPECT_EQ(grid().Draw(&dc, nullptr), 0);
    dc.Detach();

    // Without a domain nothing happens.
    COrsyleDoc empty;
    empty.m_bAutoDelete = FALSE;
    empty.m_areas.Add(new CLayoutTitleArea(kTitleRect));
    empty.m_areas.Add(new CLayoutLegendArea(kLegendRect));
    empty.m_areas.Add(new CLayoutMapArea(kMapRect));
    empty.m_graticule.m_parallels = TRUE;
    DibSurface e(kPageW, kPageH);
    CDC edc;
    edc.Attach(e.dc());
    EXPECT_EQ(empty.m_graticule.Draw(&edc, &empty), 0);
    edc.Detach();
    EXPECT_EQ(e.count(kWhite), kPageW * kPageH);
}

// A selected domain whose overlay cannot be read gives the engine nothing to convert
// through: the corners come back as the view centre, and no grid is made of them.
TEST_F(GridDrawTest, ADomainWithoutAMapGivesNoGrid) {
    WriteDomainSection("Nowhere", work_ + "\\missing.zr");
    AppGetOverlayRegistry().FindDomain("Nowhere");
    doc().AddDomainByName("Nowhere");
    ASSERT_EQ(doc().m_domainCount, 1);
    doc().m_areas.RemoveAll();
    doc().m_areas.Add(new CLayoutTitleArea(kTitleRect));
    doc().m_areas.Add(new CLayoutLegendArea(kLegendRect));
    doc().m_areas.Add(new CLayoutMapArea(kMapRect));
    doc().m_textBlocks.RemoveAll();
    doc().m_setUpCount = 1;
    ASSERT_EQ(doc().m_engineMap.m_overlayCount, 0);
    Lines(TRUE);
    grid().m_frame = TRUE;
    grid().m_parallelColor = kParallel;
    grid().m_meridianColor = kMeridian;
    grid().m_frameColor = kFrame;
    DibSurface s(kPageW, kPageH);
    CDC dc;
    dc.Attach(s.dc());
    EXPECT_EQ(grid().Draw(&dc, &doc()), 0);
    dc.Detach();
    EXPECT_EQ(grid().m_parallelCount + grid().m_meridianCount, 0);
    EXPECT_EQ(s.count(kParallel) + s.count(kMeridian) + s.count(kFrame), 0);
}

// For a container the document maps its layout onto the container's rectangle; the
// grid's positions are in layout units and its lines land on the scaled map.
TEST_F(GridDrawTest, DrawnForAContainerTheLinesScaleWithTheMap) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    Lines(TRUE);
    DibSurface full(kPageW, kPageH);
    Draw(full);
    const std::vector<int> ys = Parallels(), xs = Meridians();

    DibSurface half(kPageW / 2, kPageH / 2);
    CDC dc;
    dc.Attach(half.dc());
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(kPageW / 2, kPageH / 2);
    CSize extent;
    EXPECT_TRUE(doc().DrawForServer(&dc, extent));
    dc.Detach();
    ASSERT_TRUE(half.saveBmp("world_half.bmp"));
    EXPECT_EQ(Parallels(), ys);
    EXPECT_EQ(Meridians(), xs);
    for (int y : ys) {
        SCOPED_TRACE(y);
        int red = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int x = kMapRect.left / 2 + 4; x < kMapRect.right / 2 - 4; ++x)
                red += half.pixel(x, y / 2 + dy) == kParallel;
        EXPECT_GE(red, (kMapRect.Width() / 2 - 8) * 3 / 4);
    }
}

// ==== Labels over the lines ===============================================================

const COLORREF kLabel = RGB(0, 140, 0);

// Lines every 5 degrees over the world lie closer together than their labels are wide
// or high. Drawn on the screen, on a context mapped as paper is (twice the layout's
// size) and as the container's picture (a metafile, played back), the labels the map
// block lays out stand apart, every label pixel drawn lies in one of their boxes, and
// no line pixel does.
// The world with its frame, lines and labels of the given size every 5 degrees.
CGridTextBlock *ShowLabelledGrid(COrsyleDoc &doc, double points) {
    doc.m_textBlocks.Add(new CTitleTextBlock);
    doc.m_textBlocks.Add(new CLegendTextBlock);
    auto *block = new CGridTextBlock;
    doc.m_textBlocks.Add(block);
    block->m_labelHeight = points;
    block->m_labelColor = kLabel;
    CGraticule &g = doc.m_graticule;
    g.m_frame = g.m_labels = g.m_parallels = g.m_meridians = TRUE;
    g.m_automatic = FALSE;
    g.m_parallelInterval = g.m_meridianInterval = 300;
    return block;
}

// Labels too small to read are left out: none is laid out or drawn, and the lines run
// through where they would stand (after a zoom, labels of 2 and 3 points were drawn as
// specks of 2 or 3 pixels). From 6 points on, a cell of 8 of the screen's pixels, they
// are drawn, the pixels of their own colour at least 4 rows high.
TEST_F(GridDrawTest, LabelsTooSmallToReadAreLeftOut) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    CGridTextBlock *block = ShowLabelledGrid(doc(), 8.0);
    const struct {
        double points;
        bool drawn;
    } cases[] = {{2.0, false}, {3.0, false}, {5.0, false}, {6.0, true}, {8.0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        block->m_labelHeight = c.points;
        DibSurface s(kPageW, kPageH);
        CDC dc;
        dc.Attach(s.dc());
        doc().Draw(&dc);
        std::vector<GridLabel> every, labels;
        block->LineLabels(&dc, &doc(), &every);
        block->LayOutLabels(&dc, &doc(), &labels);
        dc.Detach();
        ASSERT_TRUE(s.saveBmp("world_labels_" + std::to_string(static_cast<int>(c.points)) + "pt.bmp"));
        if (!c.drawn) {
            EXPECT_TRUE(every.empty()) << every.size() << " labels laid out";
            EXPECT_EQ(s.count(kLabel), 0) << "label pixels drawn";
            continue;
        }
        ASSERT_FALSE(labels.empty());
        EXPECT_GT(s.count(kLabel), 0);
        int tallest = 0;
        for (const GridLabel &l : labels) {
            int rows = 0;
            for (int y = l.box.top; y < l.box.bottom; ++y) {
                bool ink = false;
                for (int x = l.box.left; x < l.box.right && !ink; ++x) ink = s.pixel(x, y) == kLabel;
                rows += ink;
            }
            tallest = std::max(tallest, rows);
        }
        EXPECT_GE(tallest, 4) << "the labels' ink";
    }
}

TEST_F(GridDrawTest, LabelsStandApartAndNoLineCrossesThem) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    CGridTextBlock *block = ShowLabelledGrid(doc(), 8.0);

    enum How { SCREEN, PAPER, PICTURE };
    const struct {
        const char *label;
        How how;
        int scale;
    } cases[] = {{"screen", SCREEN, 1}, {"paper", PAPER, 2}, {"container's picture", PICTURE, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(kPageW * c.scale, kPageH * c.scale);
        std::vector<GridLabel> labels, every;
        if (c.how == PICTURE) {
            HMETAFILE played = DrawPicture(block, &labels, &every);
            ASSERT_NE(played, nullptr);
            ::SetMapMode(s.dc(), MM_ANISOTROPIC);
            ::SetViewportExtEx(s.dc(), kPageW, kPageH, nullptr);
            EXPECT_TRUE(::PlayMetaFile(s.dc(), played));
            ::DeleteMetaFile(played);
        } else {
            CDC dc;
            dc.Attach(s.dc());
            if (c.how == PAPER) {
                dc.SetMapMode(MM_ANISOTROPIC);
                dc.SetWindowExt(kPageW, kPageH);
                dc.SetViewportExt(kPageW * c.scale, kPageH * c.scale);
            }
            doc().Draw(&dc);
            block->LayOutLabels(&dc, &doc(), &labels);
            block->LineLabels(&dc, &doc(), &every);
            dc.Detach();
        }
        ASSERT_TRUE(s.saveBmp(std::string("world_labels_") + std::to_string(c.how) + ".bmp"));
        ASSERT_GT(grid().m_meridianCount, 60);

        int sides[4] = {};
        for (const GridLabel &l : labels) {
            ++sides[(l.align & TA_CENTER) == TA_CENTER ? ((l.align & TA_BOTTOM) ? 3 : 2)
                                                       : ((l.align & TA_RIGHT) ? 1 : 0)];
        }
        for (int side = 0; side < 4; ++side) EXPECT_GE(sides[side], 3) << "labels on side " << side;

        // Each edge's labels are evenly stepped, the same step on both edges of a
        // direction; on a grid at multiples of its interval the labelled values are
        // multiples of the step (0 among them), and one step less would have two
        // labels of an edge overlap.
        const struct {
            const char *label;
            UINT align[2];
            std::vector<int> at;
            int32_t first, interval;
        } directions[] = {
            {"parallels", {TA_BASELINE | TA_LEFT, TA_BASELINE | TA_RIGHT}, Parallels(), grid().m_firstParallel,
             grid().m_parallelInterval},
            {"meridians", {TA_TOP | TA_CENTER, TA_BOTTOM | TA_CENTER}, Meridians(), grid().m_firstMeridian,
             grid().m_meridianInterval},
        };
        for (const auto &d : directions) {
            SCOPED_TRACE(d.label);
            ASSERT_EQ(d.first % d.interval, 0);
            int step = 0;
            for (UINT align : d.align) {
                std::vector<GridLabel> edge;
                std::copy_if(labels.begin(), labels.end(), std::back_inserter(edge),
                             [align](const GridLabel &l) { return l.align == align; });
                ASSERT_GE(edge.size(), 3u);
                const int here = edge[1].line - edge[0].line;
                if (step == 0) step = here;
                EXPECT_EQ(here, step) << "the two edges step alike";
                bool zero = false;
                for (size_t i = 0; i < edge.size(); ++i) {
                    const GridLabel &l = edge[i];
                    ASSERT_LT(l.line, static_cast<int>(d.at.size()));
                    EXPECT_EQ((align & TA_CENTER) == TA_CENTER ? l.x : l.y, d.at[l.line]) << l.text;
                    if (i > 0) {
                        EXPECT_EQ(l.line - edge[i - 1].line, here) << l.text;
                    }
                    const long long value = d.first + static_cast<long long>(l.line) * d.interval;
                    EXPECT_EQ(value % (static_cast<long long>(step) * d.interval), 0) << l.text;
                    zero = zero || value == 0;
                }
                const long long last = d.first + static_cast<long long>(d.at.size() - 1) * d.interval;
                if (d.first <= 0 && last >= 0) {
                    EXPECT_TRUE(zero) << "0 is a line, and labelled";
                }
                if (c.how != PICTURE && align == (TA_TOP | TA_CENTER)) {
                    std::string read;
                    for (const GridLabel &l : edge) read += (read.empty() ? "" : " ") + std::string(l.text);
                    std::printf("top labels (%s): %s\n", c.label, read.c_str());
                }
            }
            if (std::string(d.label) == "meridians") {
                EXPECT_GT(step, 1) << "lines every 5 degrees are too dense";
            }
            if (step > 1) {
                bool overlap = false;
                for (size_t i = 0; i < every.size(); ++i)
                    for (size_t j = i + 1; j < every.size(); ++j) {
                        const GridLabel &a = every[i], &b = every[j];
                        const long long fewer = static_cast<long long>(step - 1) * d.interval;
                        RECT common;
                        overlap = overlap ||
                                  (a.align == b.align && (a.align == d.align[0] || a.align == d.align[1]) &&
                                   (d.first + static_cast<long long>(a.line) * d.interval) % fewer == 0 &&
                                   (d.first + static_cast<long long>(b.line) * d.interval) % fewer == 0 &&
                                   ::IntersectRect(&common, &a.box, &b.box));
                    }
                EXPECT_TRUE(overlap) << "a step of " << step - 1 << " lines would do";
            }
        }
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                RECT common;
                EXPECT_FALSE(::IntersectRect(&common, &labels[i].box, &labels[j].box))
                    << labels[i].text << " and " << labels[j].text;
            }

        // Device boxes; a line a unit wide drawn at twice the size ends in a cap that
        // reaches into the gap around a box, not to its text.
        std::vector<CRect> boxes, textBoxes;
        for (const GridLabel &l : labels) {
            const CRect b(l.box.left * c.scale, l.box.top * c.scale, l.box.right * c.scale,
                          l.box.bottom * c.scale);
            boxes.push_back(b);
            textBoxes.push_back(CRect(b.left + c.scale - 1, b.top + c.scale - 1, b.right - c.scale + 1,
                                      b.bottom - c.scale + 1));
        }
        auto inAny = [](const std::vector<CRect> &list, int x, int y) {
            return std::any_of(list.begin(), list.end(),
                               [x, y](const CRect &b) { return b.PtInRect(CPoint(x, y)); });
        };
        int labelPixels = 0, strayLabel = 0, struck = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const COLORREF p = s.pixel(x, y);
                if (p == kLabel) {
                    ++labelPixels;
                    strayLabel += !inAny(boxes, x, y);
                } else if ((p == kParallel || p == kMeridian) && inAny(textBoxes, x, y)) {
                    ++struck;
                }
            }
        EXPECT_GT(labelPixels, 200 * c.scale * c.scale);
        EXPECT_EQ(strayLabel, 0) << "label pixels outside the laid-out boxes";
        EXPECT_EQ(struck, 0) << "line pixels inside label boxes";
        EXPECT_GT(s.count(kMeridian), kMapRect.Height() * c.scale * 10) << "the lines are drawn";
    }
}

// Labels are measured in the proportions of their font's outlines, in the layout's
// units: every context the map is drawn into chooses the same ones, whatever the
// device rounds its text to. The screen, paper at twice and three times the size,
// previews at a half, two fifths and a third, and the container's picture, for labels
// of 6, 8 and 11 points over lines every 5 degrees.
TEST_F(GridDrawTest, EveryContextChoosesTheSameLabels) {
    ASSERT_NO_FATAL_FAILURE(Show(base_.c_str()));
    CGridTextBlock *block = ShowLabelledGrid(doc(), 8.0);
    const struct {
        const char *label;
        int times, per;  // device pixels a layout unit; 0: the container's picture
    } contexts[] = {{"screen", 1, 1}, {"paper", 2, 1}, {"finer paper", 3, 1}, {"preview", 1, 2},
                    {"smaller preview", 2, 5}, {"smallest preview", 1, 3}, {"picture", 0, 1}};
    for (double points : {6.0, 8.0, 11.0}) {
        SCOPED_TRACE(points);
        block->m_labelHeight = points;
        std::vector<std::string> first;
        for (const auto &c : contexts) {
            SCOPED_TRACE(c.label);
            std::vector<GridLabel> labels;
            if (c.times == 0) {
                HMETAFILE played = DrawPicture(block, &labels);
                ASSERT_NE(played, nullptr);
                ::DeleteMetaFile(played);
            } else {
                DibSurface s(kPageW * c.times / c.per + 1, kPageH * c.times / c.per + 1);
                CDC dc;
                dc.Attach(s.dc());
                if (c.times != c.per) {
                    dc.SetMapMode(MM_ANISOTROPIC);
                    dc.SetWindowExt(kPageW * c.per, kPageH * c.per);
                    dc.SetViewportExt(kPageW * c.times, kPageH * c.times);
                }
                doc().Draw(&dc);
                block->LayOutLabels(&dc, &doc(), &labels);
                dc.Detach();
            }
            std::vector<std::string> chosen;
            for (const GridLabel &l : labels)
                chosen.push_back(std::to_string(l.align) + ":" + static_cast<LPCSTR>(l.text) + "@" +
                                 std::to_string(l.line));
            ASSERT_GT(chosen.size(), 8u);
            if (first.empty())
                first = chosen;
            else
                EXPECT_EQ(chosen, first);
        }
    }
}

// ==== Distance measure =================================================================

// Haversine on the same sphere: a different formula for the same distance.
double Haversine(double lat1, double lon1, double lat2, double lon2, double radius) {
    const double r = kPi / 180.0;
    const double dLat = (lat2 - lat1) * r, dLon = (lon2 - lon1) * r;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

TEST(DistanceMeasure, CityPairsAgreeWithTheHaversineFormula) {
    const struct {
        const char *label;
        double lat1, lon1, lat2, lon2;
        double published;  // km on the mean earth (radius 6371), 0 when none
    } cases[] = {
        {"London - Paris", 51.5074, -0.1278, 48.8566, 2.3522, 343.6},
        {"New York - Los Angeles", 40.7128, -74.0060, 34.0522, -118.2437, 3935.7},
        {"Sydney - Tokyo", -33.8688, 151.2093, 35.6762, 139.6503, 7826.6},
        {"Quito - Singapore", -0.1807, -78.4678, 1.3521, 103.8198, 19762.0},
        {"across the date line", 65.0, 179.5, 65.0, -179.5, 0},
        {"one degree on the equator", 0, 0, 0, 1, 0},
        {"same point", 10, 20, 10, 20, 0},
        {"antipodes", 0, 0, 0, 180, 0},
        {"near antipodes", 10, 20, -10, -160, 0},
        {"pole to pole", 90, 0, -90, 0, 0},
    };
    CDistanceMeasure m;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const double d = m.Distance(c.lat1, c.lon1, c.lat2, c.lon2);
        ASSERT_TRUE(std::isfinite(d));
        // Within a metre: the chord's arcsine loses digits near the antipodes.
        EXPECT_NEAR(d, Haversine(c.lat1, c.lon1, c.lat2, c.lon2, 6400.0), 1e-3);
        EXPECT_NEAR(m.Distance(c.lat2, c.lon2, c.lat1, c.lon1), d, 1e-9) << "either way";
        if (c.published > 0) {
            EXPECT_NEAR(d * 6371.0 / 6400.0, c.published, c.published * 0.003);
        }
    }
    EXPECT_NEAR(m.Distance(0, 0, 0, 1), 6400 * kPi / 180, 1e-9);  // about 111.7
    EXPECT_NEAR(m.Distance(0, 0, 0, 180), 6400 * kPi, 1e-6) << "antipodes give a number";
}

TEST(DistanceMeasure, TheUnitDivisorChoosesTheUnit) {
    CDistanceMeasure m;
    EXPECT_DOUBLE_EQ(m.m_unitDivisor, 1.0);
    EXPECT_DOUBLE_EQ(m.m_kmPerMile, 1.609);
    const double km = m.Distance(51.5074, -0.1278, 48.8566, 2.3522);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double divisor, expected;
    } cases[] = {{1.609, km / 1.609}, {1.852, km / 1.852}, {0.0, km}, {-2.0, km}, {nan, km}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.divisor);
        m.m_unitDivisor = c.divisor;
        EXPECT_NEAR(m.Distance(51.5074, -0.1278, 48.8566, 2.3522), c.expected, 1e-9);
    }
    // A point that is no number measures nothing.
    m.m_unitDivisor = 1.0;
    EXPECT_EQ(m.Distance(nan, 0, 10, 10), 0.0);
    EXPECT_EQ(m.Distance(0, 0, 10, std::numeric_limits<double>::infinity()), 0.0);
}

TEST(DistanceMeasure, ClearStartsANewMeasureAndKeepsTheUnit) {
    CDistanceMeasure m;
    EXPECT_EQ(m.m_active, 0);
    EXPECT_EQ(m.m_hintShown, 0);
    EXPECT_EQ(m.m_points.GetSize(), 0);
    m.m_active = TRUE;
    m.m_state = 3;
    m.m_rectValue = 9;
    m.m_hintShown = TRUE;
    m.m_points.Add(CPoint(1, 2));
    m.m_points.Add(CPoint(3, 4));
    m.m_legLength = 12.5;
    m.m_totalLength = 100.0;
    m.m_unitDivisor = 1.609;
    m.Clear();
    EXPECT_EQ(m.m_active, 0);
    EXPECT_EQ(m.m_state, 0);
    EXPECT_EQ(m.m_rectValue, 0);
    EXPECT_EQ(m.m_points.GetSize(), 0);
    EXPECT_EQ(m.m_legLength, 0.0);
    EXPECT_EQ(m.m_totalLength, 0.0);
    EXPECT_EQ(m.m_hintShown, TRUE) << "the dialog is the view's";
    EXPECT_DOUBLE_EQ(m.m_unitDivisor, 1.609);
}

// Lines that invert what they cross: drawn twice they are gone; the mode is plain
// copying afterwards.
TEST(DistanceMeasure, SegmentsAreInvertedLinesThatASecondDrawingErases) {
    const COLORREF ground = RGB(0, 0, 220);
    DibSurface s(120, 80, ground);
    CDC dc;
    dc.Attach(s.dc());
    dc.SetROP2(R2_XORPEN);
    CDistanceMeasure::DrawXorLine(&dc, 10, 10, 110, 10);
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    EXPECT_EQ(s.pixel(60, 10), RGB(255, 255, 35)) << "NOT (black XOR ground)";
    CDistanceMeasure::DrawXorLine(&dc, 10, 10, 110, 10);
    EXPECT_EQ(s.count(ground), 120 * 80);
    // Equal ends draw nothing, not even the mode change.
    dc.SetROP2(R2_XORPEN);
    CDistanceMeasure::DrawXorLine(&dc, 30, 30, 30, 30);
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
    EXPECT_EQ(s.count(ground), 120 * 80);

    // Points 1-2 and 3-4 are segments, 2-3 is not; an odd last point draws nothing.
    CDistanceMeasure m;
    m.m_points.Add(CPoint(10, 20));
    m.m_points.Add(CPoint(50, 20));
    m.m_points.Add(CPoint(50, 60));
    m.m_points.Add(CPoint(100, 60));
    m.m_points.Add(CPoint(100, 5));
    m.DrawSegments(&dc);
    EXPECT_NE(s.pixel(30, 20), ground);
    EXPECT_NE(s.pixel(75, 60), ground);
    EXPECT_EQ(s.pixel(50, 40), ground) << "no segment from point 2 to 3";
    EXPECT_EQ(s.pixel(100, 30), ground) << "no segment from the odd last point";
    m.DrawSegments(&dc);
    EXPECT_EQ(s.count(ground), 120 * 80);
    m.DrawSegments(nullptr);
    dc.Detach();
}

}  // namespace
