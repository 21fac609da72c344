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

#include "testsupport/surface.h"

#include <fstream>

namespace {

bool CopyData(const char *name) {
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

    WorldMap(HDC dc, int px, int py, const char *file = "World.zr") {
        client = ZrCreateClient(1, nullptr);
        if (!client) return;
        ZrSetWindowDC(client, dc);
        double sx = 0, sy = 0;
        ZrDeviceToMap(1, static_cast<int16_t>(px), static_cast<int16_t>(py), &sx, &sy);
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
        ZrMapToDevice(1, wx, wy, &px, &py);
        return {px, py};
    }
};

class WorldEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *f : {"World.zr", "USStates.zr", "USCounties.zr", "ZrFont", "ZrSymbols", "ZrFont2",
                              "ZrButtons", "ZrComplex", "COUNTRY.ZRC", "STATE.ZRC", "COUNTY.ZRC",
                              "WREGION.ZRC", "SREGION.ZRC", "CREGION.ZRC", "World.zrC", "ZrStyleSheet"})
            ASSERT_TRUE(CopyData(f)) << f;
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
    EXPECT_EQ(w.map->styleSheet->count, 2);  // names up close, none on the whole world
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

using Points = std::vector<std::pair<long, long>>;

struct EmfReference {
    double extent = 0, aspect = 0, width = 0, height = 0, scale = 0, focusX = 0, focusY = 0;
    int window[4] = {0, 0, 0, 0};
    std::vector<Points> polylines;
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
            Points p(n);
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
    std::vector<Points> polylines;
    std::vector<RECT> boxes;
};

int CALLBACK CollectRecord(HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM data) {
    auto *d = reinterpret_cast<EmfDrawing *>(data);
    if (r->iType == EMR_POLYLINE16) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE16 *>(r);
        Points line;
        for (DWORD i = 0; i < p->cpts; ++i) line.emplace_back(p->apts[i].x, p->apts[i].y);
        d->polylines.push_back(line);
    } else if (r->iType == EMR_POLYLINE) {
        const auto *p = reinterpret_cast<const EMRPOLYLINE *>(r);
        Points line;
        for (DWORD i = 0; i < p->cptl; ++i) line.emplace_back(p->aptl[i].x, p->aptl[i].y);
        if (!line.empty()) d->polylines.push_back(line);
    } else if (r->iType == EMR_POLYPOLYLINE16) {
        const auto *p = reinterpret_cast<const EMRPOLYPOLYLINE16 *>(r);
        const auto *pts = reinterpret_cast<const POINTS *>(p->aPolyCounts + p->nPolys);
        for (DWORD k = 0, at = 0; k < p->nPolys; at += p->aPolyCounts[k++]) {
            Points line;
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
std::vector<Points> StatesLines(const std::string &sheet, double zoom) {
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
        const std::vector<Points> plain = StatesLines(borders, zoom);
        const std::vector<Points> named = StatesLines(names, zoom);
        ASSERT_GT(plain.size(), 49u);
        // The lines that only the names brought are the strokes of their characters.
        std::multiset<Points> left(plain.begin(), plain.end());
        std::vector<Points> strokes;
        for (const Points &p : named) {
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
        for (const Points &p : plain)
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
        for (const Points &p : strokes) {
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
