// Refresh: what reaches the device, where, how often, and what is left alone.
#include "engine/tests/zrrefreshtestutil.h"

#include "engine/dlist/dllabel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

using namespace refreshtest;

namespace {

// A short horizontal line at a given height, as the only feature of a structure.
Longs Marker(double y) { return Line({{-0.05, y}, {0.05, y}}); }

}  // namespace

TEST_F(RefreshTest, RefusesWhatCannotBeDrawn) {
    EXPECT_EQ(ZrRefresh(nullptr, nullptr), 0);
    ZrMapRecord *m = Map();
    ASSERT_NE(m, nullptr);
    // A map without overlays: nothing drawn and, whole map or not, nothing cleared.
    EXPECT_EQ(ZrRefresh(m, nullptr), 0);
    EXPECT_TRUE(g_drawn.polylines.empty());
    EXPECT_EQ(g_drawn.clears, 0);
    EXPECT_NE(maptest::ReadLog().find("ZrRefresh: map focus_x = "), std::string::npos);

    DlState *keep = m->client->state;
    m->client->state = nullptr;
    EXPECT_EQ(ZrRefresh(m, nullptr), 0);
    m->client->state = keep;
}

TEST_F(RefreshTest, DrawsAFileOverlayWhereTheMatrixPutsIt) {
    ZrMapRecord *m = Map();
    ZrOverlayRecord *o =
        Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.1, 0.1,
                {Call(1) + Ret(), Feature("A", "1") + Line({{-0.1, -0.05}, {0.1, 0.05}}) + Ret()});
    ASSERT_NE(Bind(m, o), nullptr);
    ASSERT_EQ(ZrSetMapScale(m, ZR_SCALE_NDC_PER_MAP, 2.0), 1);
    ASSERT_EQ(ZrSetMapView(m, ZR_SYS_MAP, 0.02, 0.01), 1);

    EXPECT_EQ(ZrRefresh(m, nullptr), 0);  // no runtime overlay was drawn
    EXPECT_EQ(g_drawn.clears, 1);
    EXPECT_EQ(g_drawn.releases, 1);
    ASSERT_EQ(g_drawn.polylines.size(), 1u);
    const auto &line = g_drawn.polylines[0];
    ASSERT_EQ(line.size(), 2u);
    const std::pair<double, double> want[2] = {Expected(m, -0.1, -0.05, 0.02), Expected(m, 0.1, 0.05, 0.02)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(line[i].first, want[i].first, 1.0);
        EXPECT_NEAR(line[i].second, want[i].second, 1.0);
    }
    EXPECT_DOUBLE_EQ(m->focusX, 0.02);

    // The same overlay asked for by itself: drawn, but the window is not cleared.
    g_drawn = Drawn();
    ZrRefresh(m, o);
    EXPECT_EQ(g_drawn.clears, 0);
    EXPECT_EQ(g_drawn.polylines.size(), 1u);
}

TEST_F(RefreshTest, FixedScaleAndAngleDecideWhetherAnOverlayIsDrawn) {
    struct Case {
        const char *label;
        double fixedScale;  // km per pixel, 0 none
        double fixedAngle;  // degrees + 720, 0 none
        double rotation;
        bool drawn;
    };
    ZrMapRecord *m = Map();
    ZrOverlayRecord *o =
        Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.1, 0.1, {Marker(0.0) + Ret()});
    ASSERT_NE(Bind(m, o), nullptr);
    double kmPerPixel = 0.0;
    ASSERT_EQ(ZrGetMapScale(m, ZR_SCALE_KM_PIXEL, &kmPerPixel), 1);
    ASSERT_GT(kmPerPixel, 0.0);
    const Case cases[] = {
        {"no fixed scale or angle", 0.0, 0.0, 0.0, true},
        {"the map's scale", kmPerPixel, 0.0, 0.0, true},
        {"within a ten-thousandth", kmPerPixel * 1.00009, 0.0, 0.0, true},
        {"beyond a ten-thousandth", kmPerPixel * 1.0002, 0.0, 0.0, false},
        {"angle 0 on an unrotated map", 0.0, 720.0, 0.0, true},
        {"angle 30 on a map turned 30", 0.0, 750.0, 30.0, true},
        {"angle 30 on an unrotated map", 0.0, 750.0, 0.0, false},
        {"angle off by 0.001 degree", 0.0, 750.001, 30.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        o->fixedScale = c.fixedScale;
        o->fixedAngle = c.fixedAngle;
        m->rotation = c.rotation;
        g_drawn = Drawn();
        ZrRefresh(m, nullptr);
        EXPECT_EQ(g_drawn.polylines.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(g_drawn.clears, 1);  // the window is cleared whether or not it draws
    }
}

TEST_F(RefreshTest, MercatorOverlayIsDrawnOncePerVisibleCopy) {
    struct Case {
        const char *label;
        double xMin, xMax;  // the overlay's data
        double scale, focusX;
        int passes;
    };
    // The window is 1.0 NDC wide: at scale s it shows 1/s map units around the focus.
    const Case cases[] = {
        {"whole world zoomed out: both copies", -0.9, 0.9, 0.5, 0.0, 3},
        {"whole world, view near the right edge: the copy to the right", -0.9, 0.9, 2.0, 0.8, 2},
        {"whole world, view near the left edge: the copy to the left", -0.9, 0.9, 2.0, -0.8, 2},
        {"small overlay in the middle", -0.1, 0.1, 2.0, 0.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ZrMapRecord *m = Map();
        ZrOverlayRecord *o = Overlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, c.xMin, c.xMax, -0.3, 0.3,
                                     {Line({{c.xMin, 0.0}, {c.xMax, 0.0}}) + Ret()});
        ASSERT_NE(Bind(m, o), nullptr);
        ZrSetMapScale(m, ZR_SCALE_NDC_PER_MAP, c.scale);
        ZrSetMapView(m, ZR_SYS_MAP, c.focusX, 0.0);
        const double focus = m->focusX;
        g_drawn = Drawn();
        ZrRefresh(m, nullptr);
        EXPECT_EQ(int(g_drawn.polylines.size()), c.passes);
        EXPECT_DOUBLE_EQ(m->focusX, focus);
        // Each pass is a different copy: no two start at the same place.
        for (size_t i = 1; i < g_drawn.polylines.size(); ++i)
            EXPECT_NE(g_drawn.polylines[i][0].first, g_drawn.polylines[i - 1][0].first);
        ZrDeleteClient(m->client);
    }
}

TEST_F(RefreshTest, ForeignAndUnselectedOverlaysAreNotDrawn) {
    ZrMapRecord *m = Map();
    ZrOverlayRecord *a =
        Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.1, 0.1, {Marker(0.0) + Ret()});
    ZrOverlayRecord *f =
        Overlay(ZR_OVL_FOREIGN, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.1, 0.1, {Marker(0.05) + Ret()});
    ASSERT_NE(Bind(m, a), nullptr);
    ZrMapOverlay *fb = Bind(m, f);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->drawFlags, 0u);
    ZrRefresh(m, nullptr);
    EXPECT_EQ(g_drawn.polylines.size(), 1u);

    // An overlay out of view (one that no Mercator copy brings back) is not drawn.
    ZrOverlayRecord *away =
        Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, 0.7, 0.8, 0.3, 0.4, {Marker(0.35) + Ret()});
    ASSERT_NE(Bind(m, away), nullptr);
    ZrSetMapScale(m, ZR_SCALE_NDC_PER_MAP, 4.0);
    ZrSetMapView(m, ZR_SYS_MAP, 0.0, 0.0);
    g_drawn = Drawn();
    ZrRefresh(m, nullptr);
    EXPECT_EQ(g_drawn.polylines.size(), 1u);
}

TEST_F(RefreshTest, DrawsTheLabelsTheOverlayMadeAndTheButtonPanel) {
    ZrMapRecord *m = Map();
    // A feature whose MOBILE makes a label of one anchor line, ended by an empty
    // ANCHORS.
    const Longs anchors{H(DL_UDA, DL_UDA_ANCHORS, 3), Pair(1, 0), Pair(4, -6), 5};
    ZrOverlayRecord *o = Overlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.1, 0.1,
                                 {Feature("A", "1") + Mobile(1) + anchors + Marker(0.0) +
                                  Longs{H(DL_UDA, DL_UDA_ANCHORS, 0)} + Ret()});
    ASSERT_NE(Bind(m, o), nullptr);
    ZrWindowEntry *w = _ZrWindow(m->client->window);
    ASSERT_NE(w, nullptr);
    w->width = 200, w->height = 100;
    auto *panel = static_cast<DlButtonPanel *>(_ZrAllocate(sizeof(DlButtonPanel)));
    auto *buttons = static_cast<DlButton *>(_ZrAllocate(sizeof(DlButton) * 2));
    ASSERT_TRUE(panel && buttons);
    panel->client = m->client;
    panel->count = 2;
    panel->buttons = buttons;
    buttons[0].symbol = buttons[0].drawn = 'a';
    buttons[1].symbol = 'b';
    m->buttons = panel;

    ZrRefresh(m, nullptr);
    // The label was made while drawing and then drawn on top: it has a position and
    // was drawn there.
    ASSERT_NE(m->labels, nullptr);
    EXPECT_EQ(m->labels->next, nullptr);
    EXPECT_EQ(m->labels->lineCount, 1);
    EXPECT_NE(m->labels->x, -1);
    EXPECT_EQ(m->labels->lastX, m->labels->x);
    EXPECT_EQ(m->labels->lastY, m->labels->y);
    // Only the button whose symbol changed is drawn: its 5-point outline follows the
    // overlay's line.
    EXPECT_EQ(buttons[1].drawn, 'b');
    ASSERT_EQ(g_drawn.polylines.size(), 2u);
    EXPECT_EQ(g_drawn.polylines[1].size(), 5u);

    // Nothing changed: the next refresh draws the map again but no button.
    g_drawn = Drawn();
    ZrRefresh(m, nullptr);
    EXPECT_EQ(g_drawn.polylines.size(), 1u);
    m->buttons = nullptr;
    _ZrFree(buttons);
    _ZrFree(panel);
}

// ---- The shipped world map, end to end on the display device ------------------------

#include "engine/zrovlmap.h"
#include "engine/zrint.h"

#include "testsupport/surface.h"

#include <fstream>

namespace {

bool CopyDataFile(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/data/" + name, std::ios::binary);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A client of the user-mode display on a caller's device context, with the world map
// fitted as the application fits it: the smaller of the two window-to-extent ratios
// times 0.9, centred.
struct WorldMap {
    ZrClientRecord *client = nullptr;
    ZrMapRecord *map = nullptr;
    ZrOverlayRecord *overlay = nullptr;

    WorldMap(HDC dc, int px, int py, const char *file = "World.zr", int32_t device = 1) : device(device) {
        client = ZrCreateClient(device, nullptr);
        if (!client) return;
        ZrSetWindowDC(client, dc);
        double sx = 0, sy = 0;
        ZrDeviceToMap(device, static_cast<int16_t>(px), static_cast<int16_t>(py), &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
        overlay = ZrReadOverlay(file);
        if (!map || !overlay || ZrAddOverlay(map, overlay) != 1) return;
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        const double s = std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9;
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, s);
        ZrSetMapView(map, ZR_SYS_MAP, (x0 + x1) / 2, (y0 + y1) / 2);
    }
    ~WorldMap() {
        if (client) ZrSetWindowDC(client, nullptr);
        if (map && overlay) ZrRemoveOverlay(map, overlay);
        if (overlay) ZrCloseOverlay(overlay);
        if (client) ZrDeleteWindow(client);
    }
    // Pixel of a longitude and latitude.
    std::pair<int, int> At(double lon, double lat) const {
        double wx, wy;
        ZrConvertCoords(map, ZR_SYS_GEO, lat, lon, ZR_SYS_WINDOW, &wx, &wy);
        int16_t px, py;
        ZrMapToDevice(device, wx, wy, &px, &py);
        return {px, py};
    }
    // Longitude and latitude of a pixel.
    std::pair<double, double> Geo(int px, int py) const {
        double wx = 0, wy = 0, lat = 0, lon = 0;
        ZrDeviceToMap(device, static_cast<int16_t>(px), static_cast<int16_t>(py), &wx, &wy);
        ZrConvertCoords(map, ZR_SYS_WINDOW, wx, wy, ZR_SYS_GEO, &lat, &lon);
        return {lon, lat};
    }
    int32_t device;
};

class WorldEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *f :
             {"World.zr", "USStates.zr", "USCounties.zr", "ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons",
              "ZrComplex", "COUNTRY.ZRC", "STATE.ZRC", "COUNTY.ZRC", "WREGION.ZRC", "SREGION.ZRC",
              "CREGION.ZRC", "World.zrC", "USStates.zrC", "USCounties.zrC", "ZrStyleSheet"})
            ASSERT_TRUE(CopyDataFile(f)) << f;
        ASSERT_EQ(ZrInit(), 1);
        ASSERT_EQ(ZrOpenDisplay(0), 1);
    }
    void TearDown() override { ZrExit(); }
};

// Records of an enhanced metafile by type, and every point the polylines and polygons
// carry.
struct MetaCount {
    std::map<DWORD, int> types;
    int points = 0;
    RECTL bounds{100000, 100000, -100000, -100000};
};

int CALLBACK CountRecord(HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM data) {
    auto *m = reinterpret_cast<MetaCount *>(data);
    ++m->types[r->iType];
    auto add = [m](LONG x, LONG y) {
        ++m->points;
        m->bounds.left = std::min(m->bounds.left, x), m->bounds.right = std::max(m->bounds.right, x);
        m->bounds.top = std::min(m->bounds.top, y), m->bounds.bottom = std::max(m->bounds.bottom, y);
    };
    if (r->iType == EMR_POLYLINE16 || r->iType == EMR_POLYGON16) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE16 *>(r);
        for (DWORD i = 0; i < p->cpts; ++i) add(p->apts[i].x, p->apts[i].y);
    } else if (r->iType == EMR_POLYLINE || r->iType == EMR_POLYGON) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE *>(r);
        for (DWORD i = 0; i < p->cptl; ++i) add(p->aptl[i].x, p->aptl[i].y);
    }
    return 1;
}

}  // namespace

TEST_F(WorldEndToEnd, DrawsTheWorldIntoABitmapAndPicksACountry) {
    const COLORREF paper = RGB(255, 255, 255);
    testsupport::DibSurface surf(1000, 500, paper);
    WorldMap w(surf.dc(), 1000, 500);
    ASSERT_NE(w.map, nullptr);
    ASSERT_NE(w.overlay, nullptr);
    EXPECT_EQ(w.overlay->kind, ZR_OVL_FILE);
    EXPECT_EQ(ZrRefresh(w.map, nullptr), 0);  // no runtime overlay among them
    EXPECT_TRUE(surf.saveBmp("world.bmp"));

    // Land is drawn over, the open ocean is not.
    struct Spot {
        const char *label;
        double lon, lat;
        bool land;
    };
    const Spot spots[] = {
        {"Brazil", -50.0, -10.0, true},       {"Russia", 90.0, 62.0, true},
        {"Australia", 134.0, -25.0, true},    {"Sahara (Algeria)", 2.0, 27.0, true},
        {"mid Atlantic", -30.0, 0.0, false},  {"south Pacific", -130.0, -40.0, false},
        {"Indian Ocean", 75.0, -20.0, false},
    };
    for (const Spot &s : spots) {
        SCOPED_TRACE(s.label);
        auto p = w.At(s.lon, s.lat);
        ASSERT_GE(p.first, 0);
        ASSERT_LT(p.first, 1000);
        ASSERT_GE(p.second, 0);
        ASSERT_LT(p.second, 500);
        // The 5 x 5 pixels round the spot: all paper at sea, none on land.
        int paperCount = surf.count(paper, p.first - 2, p.second - 2, p.first + 3, p.second + 3);
        if (s.land)
            EXPECT_EQ(paperCount, 0);
        else
            EXPECT_EQ(paperCount, 25);
    }
    // The class file made the regions' fills style references of their colour classes,
    // and the style sheet's colours fill them: Brazil (key 76) is of colour class 4.
    ASSERT_NE(w.map->styleSheet, nullptr);
    // Ranges end where counties', countries' and states' names stop.
    EXPECT_EQ(w.map->styleSheet->count, 4);
    {
        auto p = w.At(-50.0, -10.0);
        EXPECT_EQ(surf.pixel(p.first, p.second), RGB(0xE0, 0xCF, 0xE2));
    }
    EXPECT_GT(surf.count(RGB(0x55, 0x55, 0x55)), 1000);  // the style sheet's borders
    // The drawing fills a good part of the window and stays within the map's box.
    const int drawn = 1000 * 500 - surf.count(paper);
    EXPECT_GT(drawn, 1000 * 500 / 6);

    // Picking a point inside a known country returns its name and key, once, and its
    // class is the country's own in the region system, as the region class file says.
    std::map<std::string, long> regions;
    {
        std::ifstream in("World.zrC", std::ios::binary);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const size_t at = line.find(';');
            long number = -1;
            if (at != std::string::npos && at > 0 &&
                std::sscanf(line.c_str() + at + 1, "%*c %*s %*s %*c%*x %*s %ld", &number) == 1)
                regions[line.substr(0, at)] = number;
        }
    }
    ASSERT_EQ(regions.size(), 241u);
    struct Pick {
        double lon, lat;
        const char *name, *key;
    };
    const Pick picks[] = {
        {-50.0, -10.0, "Brazil", "076"}, {2.5, 46.5, "France", "250"}, {134.0, -25.0, "Australia", "036"}};
    ZrSetPickTolerance(w.map, 0.00075);
    for (const Pick &k : picks) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(ZrPickStart(w.map, ZR_SYS_GEO, k.lat, k.lon), 1);
        std::vector<std::string> got;
        while (ZrPickNext(w.map)) {
            char name[64], key[16];
            ASSERT_EQ(ZrPickName(w.map, 0, name, sizeof name, key, sizeof key), 1);
            got.push_back(std::string(name) + "/" + key);
            char system[9];
            int32_t number = -1;
            EXPECT_EQ(ZrPickClass(w.map, 0, system, &number), 2);
            EXPECT_STREQ(system, "WREGION");
            ASSERT_EQ(regions.count(key), 1u);
            EXPECT_EQ(number, regions[key]);
        }
        EXPECT_EQ(got, std::vector<std::string>{std::string(k.name) + "/" + k.key});
    }
}

TEST_F(WorldEndToEnd, DrawsTheWorldIntoAnEnhancedMetafile) {
    HDC ref = GetDC(nullptr);
    HDC dc = CreateEnhMetaFileA(ref, nullptr, nullptr, nullptr);
    ReleaseDC(nullptr, ref);
    ASSERT_NE(dc, nullptr);
    {
        WorldMap w(dc, 1000, 500);
        ASSERT_NE(w.map, nullptr);
        ZrRefresh(w.map, nullptr);
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    MetaCount m;
    EnumEnhMetaFile(nullptr, emf, CountRecord, &m, nullptr);
    DeleteEnhMetaFile(emf);
    const int lines = m.types[EMR_POLYLINE16] + m.types[EMR_POLYLINE];
    const int fills = m.types[EMR_POLYGON16] + m.types[EMR_POLYGON] + m.types[EMR_BITBLT] +
                      m.types[EMR_FILLRGN] + m.types[EMR_RECTANGLE];
    std::printf("metafile: %d polylines, %d fill records, %d points, box %ld..%ld x %ld..%ld\n", lines, fills,
                m.points, static_cast<long>(m.bounds.left), static_cast<long>(m.bounds.right),
                static_cast<long>(m.bounds.top), static_cast<long>(m.bounds.bottom));
    for (const auto &t : m.types)
        std::printf("  record type %lu: %d\n", static_cast<unsigned long>(t.first), t.second);
    // Every country outline is a polyline; fills arrive as spans or polygons.
    EXPECT_GT(lines, 240);
    EXPECT_GT(fills, 0);
    EXPECT_GE(m.bounds.left, 0);
    EXPECT_LE(m.bounds.right, 1000);
    EXPECT_GE(m.bounds.top, 0);
    EXPECT_LE(m.bounds.bottom, 500);
}

TEST_F(WorldEndToEnd, DrawsTheStatesAndCountiesAndPicksThem) {
    struct Case {
        const char *file, *bmp;
        double lon, lat;
        const char *name, *key;
        COLORREF fill;  // the style sheet's colour of the class, key mod 6
    };
    const Case cases[] = {
        {"USStates.zr", "states.bmp", -99.0, 31.0, "Texas", "48", RGB(0xE9, 0xDC, 0xB5)},
        {"USCounties.zr", "counties.bmp", -116.0, 34.8, "San Bernardino", "06071", RGB(0xF3, 0xEA, 0xBD)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const COLORREF paper = RGB(255, 255, 255);
        testsupport::DibSurface surf(1000, 600, paper);
        WorldMap w(surf.dc(), 1000, 600, c.file);
        ASSERT_NE(w.map, nullptr);
        ASSERT_NE(w.overlay, nullptr);
        EXPECT_EQ(w.overlay->header.projection, ZR_PROJ_MERCATOR);
        ZrRefresh(w.map, nullptr);
        EXPECT_TRUE(surf.saveBmp(c.bmp));
        EXPECT_GT(1000 * 600 - surf.count(paper), 1000 * 600 / 10);
        const auto at = w.At(c.lon, c.lat);
        EXPECT_EQ(surf.pixel(at.first, at.second), c.fill);
        ZrSetPickTolerance(w.map, 0.00075);
        ASSERT_EQ(ZrPickStart(w.map, ZR_SYS_GEO, c.lat, c.lon), 1);
        std::vector<std::string> got;
        while (ZrPickNext(w.map)) {
            char name[64], key[16];
            ASSERT_EQ(ZrPickName(w.map, 0, name, sizeof name, key, sizeof key), 1);
            got.push_back(std::string(name) + "/" + key);
        }
        EXPECT_EQ(got, std::vector<std::string>{std::string(c.name) + "/" + c.key});
    }
}

// ---- A small overlay into an enhanced metafile, against the Python reference -------

namespace {

std::string FixtureFile(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/engine/tests/fixtures/emf/" + name;
}

using StrokePoints = std::vector<std::pair<long, long>>;

struct EmfReference {
    double extent = 0, aspect = 0, width = 0, height = 0, scale = 0, focusX = 0, focusY = 0;
    int window[4] = {0, 0, 0, 0};
    std::vector<StrokePoints> polylines;
    long fill[5] = {0, 0, 0, 0, 0};  // box and area
};

bool ReadReference(EmfReference *r) {
    std::ifstream in(FixtureFile("expected.txt"));
    std::string word;
    while (in >> word) {
        if (word == "device") {
            in >> r->extent >> r->aspect;
        } else if (word == "client") {
            in >> r->width >> r->height;
        } else if (word == "scale") {
            in >> r->scale;
        } else if (word == "focus") {
            in >> r->focusX >> r->focusY;
        } else if (word == "window") {
            for (int &v : r->window) in >> v;
        } else if (word == "polyline") {
            size_t n = 0;
            in >> n;
            StrokePoints p(n);
            for (auto &xy : p) in >> xy.first >> xy.second;
            r->polylines.push_back(p);
        } else if (word == "fill") {
            for (long &v : r->fill) in >> v;
        } else {
            return false;
        }
    }
    return in.eof() && !r->polylines.empty();
}

// The lines of a metafile in the order they were drawn, and the boxes of its fills.
struct EmfDrawing {
    std::vector<StrokePoints> polylines;
    std::vector<RECT> boxes;
};

int CALLBACK CollectRecord(HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM data) {
    auto *d = reinterpret_cast<EmfDrawing *>(data);
    if (r->iType == EMR_POLYLINE16) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE16 *>(r);
        StrokePoints line;
        for (DWORD i = 0; i < p->cpts; ++i) line.emplace_back(p->apts[i].x, p->apts[i].y);
        d->polylines.push_back(line);
    } else if (r->iType == EMR_POLYLINE) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE *>(r);
        StrokePoints line;
        for (DWORD i = 0; i < p->cptl; ++i) line.emplace_back(p->aptl[i].x, p->aptl[i].y);
        if (!line.empty()) d->polylines.push_back(line);
    } else if (r->iType == EMR_POLYPOLYLINE16) {
        const auto *p = reinterpret_cast<const EMRPOLYPOLYLINE16 *>(r);
        const auto *pts = reinterpret_cast<const POINTS *>(p->aPolyCounts + p->nPolys);
        for (DWORD k = 0, at = 0; k < p->nPolys; at += p->aPolyCounts[k++]) {
            StrokePoints line;
            for (DWORD i = 0; i < p->aPolyCounts[k]; ++i) line.emplace_back(pts[at + i].x, pts[at + i].y);
            d->polylines.push_back(line);
        }
    } else if (r->iType == EMR_BITBLT) {
        const auto *b = reinterpret_cast<const EMRBITBLT *>(r);
        d->boxes.push_back(RECT{b->xDest, b->yDest, b->xDest + b->cxDest, b->yDest + b->cyDest});
    }
    return 1;
}

}  // namespace

TEST_F(WorldEndToEnd, SmallOverlayInAMetafileMatchesThePythonReference) {
    EmfReference ref;
    ASSERT_TRUE(ReadReference(&ref));
    {
        std::ifstream in(FixtureFile("overlay.zr"), std::ios::binary);
        std::ofstream out("emfref.zr", std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        ASSERT_TRUE(in.good() && out.good());
    }
    // The reference assumes a screen of these proportions; the display device takes
    // its own from the screen the tests happen to run on.
    ZrDeviceData *d = _ZrInstanceData(1);
    ASSERT_NE(d, nullptr);
    d->extent = ref.extent;
    d->aspect = ref.aspect;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateEnhMetaFileA(screen, nullptr, nullptr, nullptr);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(dc, nullptr);
    ZrClientRecord *client = ZrCreateClient(1, nullptr);
    ASSERT_NE(client, nullptr);
    ZrSetWindowDC(client, dc);
    ZrSetClientSize(client, ref.width, ref.height);
    ZrMapRecord *map = ZrCreateMap(client, 0);
    ZrOverlayRecord *overlay = ZrReadOverlay("emfref.zr");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(ZrAddOverlay(map, overlay), 1);
    ASSERT_EQ(ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, ref.scale), 1);
    ASSERT_EQ(ZrSetMapView(map, ZR_SYS_MAP, ref.focusX, ref.focusY), 1);
    // The window the reference clips to (the engine keeps it in half pixels).
    const DlState *s = client->state;
    EXPECT_EQ(s->winXMin, 2 * ref.window[0]);
    EXPECT_EQ(s->winXMax, 2 * ref.window[1]);
    EXPECT_EQ(s->winYMin, 2 * ref.window[2]);
    EXPECT_EQ(s->winYMax, 2 * ref.window[3]);

    EXPECT_EQ(ZrRefresh(map, nullptr), 0);
    ZrSetWindowDC(client, nullptr);
    ZrRemoveOverlay(map, overlay);
    ZrCloseOverlay(overlay);
    ZrDeleteWindow(client);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    EmfDrawing got;
    EnumEnhMetaFile(nullptr, emf, CollectRecord, &got, nullptr);
    DeleteEnhMetaFile(emf);

    // The same runs in the same order; the engine's fixed point may move a point by
    // one pixel.
    ASSERT_EQ(got.polylines.size(), ref.polylines.size());
    for (size_t i = 0; i < ref.polylines.size(); ++i) {
        SCOPED_TRACE("polyline " + std::to_string(i));
        ASSERT_EQ(got.polylines[i].size(), ref.polylines[i].size());
        for (size_t k = 0; k < ref.polylines[i].size(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            EXPECT_NEAR(got.polylines[i][k].first, ref.polylines[i][k].first, 1);
            EXPECT_NEAR(got.polylines[i][k].second, ref.polylines[i][k].second, 1);
        }
    }
    // The fill covers the clipped triangle: its spans stay in its box, and their area
    // is the triangle's to within the pixels along its edges.
    ASSERT_FALSE(got.boxes.empty());
    long area = 0;
    for (const RECT &b : got.boxes) {
        EXPECT_GE(b.left, ref.fill[0] - 1);
        EXPECT_LE(b.right, ref.fill[1] + 1);
        EXPECT_GE(b.top, ref.fill[2] - 1);
        EXPECT_LE(b.bottom, ref.fill[3] + 1);
        area += (b.right - b.left) * (b.bottom - b.top);
    }
    EXPECT_NEAR(area, ref.fill[4], ref.fill[4] * 0.04);
}

// ---- Names along the borders of the states map ---------------------------------------

namespace {

// The lines the display device draws for the states map with a given style sheet, at
// the fitted scale times a zoom.
std::vector<StrokePoints> StatesLines(const std::string &sheet, double zoom) {
    {
        std::ofstream out("ZrStyleSheet", std::ios::binary | std::ios::trunc);
        out << sheet;
    }
    HDC screen = GetDC(nullptr);
    HDC dc = CreateEnhMetaFileA(screen, nullptr, nullptr, nullptr);
    ReleaseDC(nullptr, screen);
    if (!dc) return {};
    {
        WorldMap w(dc, 1000, 600, "USStates.zr");
        if (!w.map) return {};
        double s = 0.0;
        ZrGetMapScale(w.map, ZR_SCALE_NDC_PER_MAP, &s);
        ZrSetMapScale(w.map, ZR_SCALE_NDC_PER_MAP, s * zoom);
        ZrRefresh(w.map, nullptr);
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    EmfDrawing got;
    EnumEnhMetaFile(nullptr, emf, CollectRecord, &got, nullptr);
    DeleteEnhMetaFile(emf);
    return got.polylines;
}

}  // namespace

TEST_F(WorldEndToEnd, NamesAlongBordersStayOnTheirBorders) {
    const std::string borders = "SCALE 0 M per 1000000000 M per N\r\n200 L FG=1 WID=1\r\n";
    const std::string names = borders + "200 T FG=1 PRI=1 REP=1 ICS=7 SIZ=7 OFF=3\r\n";
    for (double zoom : {1.0, 2.5}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        const std::vector<StrokePoints> plain = StatesLines(borders, zoom);
        const std::vector<StrokePoints> named = StatesLines(names, zoom);
        ASSERT_GT(plain.size(), 49u);
        // The lines that only the names brought are the strokes of their characters.
        std::multiset<StrokePoints> left(plain.begin(), plain.end());
        std::vector<StrokePoints> strokes;
        for (const StrokePoints &p : named) {
            auto it = left.find(p);
            if (it != left.end())
                left.erase(it);
            else
                strokes.push_back(p);
        }
        EXPECT_TRUE(left.empty()) << left.size() << " borders went missing";
        ASSERT_GT(strokes.size(), 100u) << "no names were written";

        // Cells of 16 pixels that a border passes through; a stroke point must lie in or
        // next to one, so within about two character heights of its border.
        const int cell = 16, cols = 1000 / cell + 2, rows = 600 / cell + 2;
        std::vector<char> nearCells(size_t(cols) * rows, 0);
        auto mark = [&](double x, double y) {
            const int c = int(std::floor(x / cell)) + 1, r = int(std::floor(y / cell)) + 1;
            if (c >= 0 && c < cols && r >= 0 && r < rows) nearCells[size_t(r) * cols + c] = 1;
        };
        for (const StrokePoints &p : plain)
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                const double dx = p[i + 1].first - p[i].first, dy = p[i + 1].second - p[i].second;
                const int steps = int(std::hypot(dx, dy)) + 1;
                for (int k = 0; k <= steps; ++k)
                    mark(p[i].first + dx * k / steps, p[i].second + dy * k / steps);
            }
        auto nearBorder = [&](long x, long y) {
            const int c = int(std::floor(double(x) / cell)) + 1, r = int(std::floor(double(y) / cell)) + 1;
            for (int j = r - 1; j <= r + 1; ++j)
                for (int i = c - 1; i <= c + 1; ++i)
                    if (i >= 0 && i < cols && j >= 0 && j < rows && nearCells[size_t(j) * cols + i])
                        return true;
            return false;
        };
        int away = 0, longest = 0;
        for (const StrokePoints &p : strokes) {
            for (size_t i = 0; i < p.size(); ++i) {
                if (!nearBorder(p[i].first, p[i].second)) ++away;
                if (i > 0)
                    longest = std::max(longest, int(std::hypot(double(p[i].first - p[i - 1].first),
                                                               double(p[i].second - p[i - 1].second))));
            }
        }
        EXPECT_EQ(away, 0) << "stroke points away from every border";
        // One stroke of a character is at most about a character's height.
        EXPECT_LE(longest, 20);
    }
}

// ---- Names of the shipped maps, each flat at its label point ---------------------------

namespace {

// A name the display device was asked to write: its text, the point it was written at
// (pixels), the direction of its baseline and the box of the strokes drawn for it.
struct Written {
    std::string text;
    int x = 0, y = 0;
    double dx = 0, dy = 0, shear = 0;
    long left = 100000, top = 100000, right = -100000, bottom = -100000;
};
std::vector<Written> g_written;
const DlState *g_glyphState = nullptr;

int WriteText(DlState *g, int32_t font, const uint16_t *chars, int32_t count) {
    Written w;
    for (int32_t i = 0; i < count; ++i) w.text += static_cast<char>(chars[i]);
    w.x = g->originX;
    w.y = g->originY;
    // The glyphs' x axis in the device, and their y axis's share of x.
    w.dx = g->matrix[0];
    w.dy = g->matrix[2];
    w.shear = g->matrix[1];
    g_written.push_back(w);
    g_glyphState = g;
    return zr_display_ops.drawText(g, font, chars, count);
}

void StrokeText(DlState *s, int32_t count, const int16_t *points) {
    if (s == g_glyphState && !g_written.empty()) {
        Written &w = g_written.back();
        for (int32_t i = 0; i < count; ++i) {
            w.left = std::min<long>(w.left, points[2 * i]), w.right = std::max<long>(w.right, points[2 * i]);
            w.top = std::min<long>(w.top, points[2 * i + 1]);
            w.bottom = std::max<long>(w.bottom, points[2 * i + 1]);
        }
    }
    zr_display_ops.drawPolyline(s, count, points);
}

ZrDeviceOps MakeWritingOps() {
    ZrDeviceOps ops = zr_display_ops;
    ops.drawText = WriteText;
    ops.drawPolyline = StrokeText;
    return ops;
}
const ZrDeviceOps g_writingOps = MakeWritingOps();

// The region names of a region class file, by key.
std::map<std::string, std::string> RegionNames(const char *file) {
    std::map<std::string, std::string> names;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(';');
        if (at == std::string::npos || at == 0) continue;
        // key;A m0 m0 R<rendition> 0 <class> <name>
        size_t p = at;
        for (int words = 0; words < 6 && p != std::string::npos; ++words) p = line.find(' ', p + 1);
        if (p != std::string::npos) names[line.substr(0, at)] = line.substr(p + 1);
    }
    return names;
}

}  // namespace

// The shipped style sheet names each map's features within a range of scales of its
// own: the fitted US States map (the main job's picture) every state once; the whole
// world at the sizes the application fits it, and the fitted counties, nothing; the
// world a few times closer, countries. Each name is written flat and centred on its
// label point. The overlays carry the names' style references themselves, so it is so
// too where the class files are not found (the application's folder). The points go
// to names_*.txt, where names_check.py finds each inside its region's outline in the
// atlas the maps were made from, with the pixel's size in degrees.
TEST_F(WorldEndToEnd, ShippedStyleSheetWritesEachNameOnceFlatAtItsPoint) {
    const int cls = ZrRegisterDevClass(&g_writingOps);
    ASSERT_GE(cls, 0);
    const int32_t device = ZrOpenDevice(cls, 0, -1);
    ASSERT_GE(device, 0);
    struct Case {
        const char *file, *regions;
        int width, height;
        double zoom;
        const char *out;  // null: no name may be written
    } cases[] = {
        {"USStates.zr", "USStates.zrC", 1000, 600, 1.0, "names_usstates.txt"},
        // The world as the main job and a window across most of the screen show it.
        {"World.zr", "World.zrC", 1000, 500, 1.0, nullptr},
        {"World.zr", "World.zrC", 440, 320, 1.0, nullptr},
        {"World.zr", "World.zrC", 1250, 900, 1.0, nullptr},
        {"World.zr", "World.zrC", 250, 150, 1.0, nullptr},
        {"USCounties.zr", "USCounties.zrC", 1000, 600, 1.0, nullptr},
        {"USCounties.zr", "USCounties.zrC", 1250, 900, 1.0, nullptr},
        {"World.zr", "World.zrC", 1000, 500, 4.0, "names_world.txt"},
    };
    const char *const classFileNames[] = {"COUNTRY.ZRC", "STATE.ZRC",   "COUNTY.ZRC",
                                          "WREGION.ZRC", "SREGION.ZRC", "CREGION.ZRC"};
    for (const bool classFiles : {true, false}) {
        if (!classFiles)
            for (const char *f : classFileNames) std::remove(f);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width) + " x " +
                         std::to_string(c.height) + " zoom " + std::to_string(c.zoom) +
                         (classFiles ? "" : ", no class files"));
            const std::map<std::string, std::string> regions = RegionNames(c.regions);
            ASSERT_FALSE(regions.empty());
            std::map<std::string, std::string> byName;
            for (const auto &r : regions) byName[r.second] = r.first;
            testsupport::DibSurface surf(c.width, c.height, RGB(255, 255, 255));
            WorldMap w(surf.dc(), c.width, c.height, c.file, device);
            ASSERT_NE(w.map, nullptr);
            ASSERT_NE(w.overlay, nullptr);
            double s = 0.0;
            ASSERT_EQ(ZrGetMapScale(w.map, ZR_SCALE_NDC_PER_MAP, &s), 1);
            ASSERT_EQ(ZrSetMapScale(w.map, ZR_SCALE_NDC_PER_MAP, s * c.zoom), 1);
            double miles = 0.0;
            ZrGetMapScale(w.map, ZR_SCALE_MILES_NDC, &miles);
            if (classFiles)
                std::printf("%s %d x %d zoom %.1f: %.0f miles per unit\n", c.file, c.width, c.height, c.zoom,
                            miles);
            g_written.clear();
            g_glyphState = nullptr;
            ZrRefresh(w.map, nullptr);
            if (!c.out) {
                EXPECT_TRUE(g_written.empty())
                    << g_written.size() << " names, the first " << g_written[0].text;
                continue;
            }
            std::map<std::string, int> times;
            std::string points;
            for (const Written &n : g_written) {
                SCOPED_TRACE(n.text);
                ++times[n.text];
                ASSERT_EQ(byName.count(n.text), 1u) << "not a region's name";
                // Flat: the baseline runs along the device's x, the glyphs stand upright.
                EXPECT_GT(n.dx, 0.0);
                EXPECT_EQ(n.dy, 0.0);
                EXPECT_EQ(n.shear, 0.0);
                // Centred on its point, one line high.
                ASSERT_LE(n.left, n.right) << "no strokes";
                EXPECT_NEAR((n.left + n.right) / 2.0, n.x, 3.0);
                EXPECT_LE(n.bottom - n.top, 14);
                EXPECT_GE(n.bottom, n.y - 14);
                EXPECT_LE(n.top, n.y + 14);
                const auto geo = w.Geo(n.x, n.y), next = w.Geo(n.x + 1, n.y + 1);
                char line[256];
                std::snprintf(line, sizeof line, "%s\t%.6f\t%.6f\t%.6f\t%.6f\t%s\n", byName[n.text].c_str(),
                              geo.first, geo.second, next.first - geo.first, next.second - geo.second,
                              n.text.c_str());
                points += line;
            }
            if (classFiles) std::ofstream(c.out, std::ios::trunc) << points;
            for (const auto &t : times) EXPECT_EQ(t.second, 1) << t.first << " written more than once";
            if (std::string(c.file) == "USStates.zr")
                EXPECT_EQ(times.size(), regions.size()) << "a state without its name";
            else
                EXPECT_GT(times.size(), 40u) << "countries up close without names";
        }
    }
    ZrCloseDevice(device, 1);
}
