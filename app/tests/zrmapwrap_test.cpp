#include "app/zrmapwrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/tests/apptestenv.h"
#include "classlib/classlib.h"
#include "testsupport/surface.h"
#include "engine/engine.h"
#include "engine/zrint.h"

namespace {

using apptest::DataFile;
using apptest::SurfaceDC;

// Display device instances open in the engine.
int OpenDisplays() {
    if (!zr_instances) return 0;
    int n = 0;
    for (int i = 0; i < ZR_MAX_INSTANCES; ++i)
        if (zr_instances[i].data && zr_instances[i].devClass == ZR_CLASS_DISPLAY) ++n;
    return n;
}

// Size of a pixel rectangle in the display device's normalised units.
void NormalisedSize(const RECT &r, double *w, double *h) {
    ZrDeviceToMap(ZrEngineDisplayDevice(), static_cast<int16_t>(r.right - r.left),
                  static_cast<int16_t>(r.bottom - r.top), w, h);
}

TEST(ZrEngineUse, StartsWithTheFirstUserAndStopsWithTheLast) {
    ASSERT_EQ(ZrEngineUseCount(), 0);
    ASSERT_EQ(zr_engine_state, -1) << "the engine is not started before a user";

    auto first = std::make_unique<CZrMap>();
    EXPECT_EQ(ZrEngineUseCount(), 1);
    EXPECT_EQ(zr_engine_state, 2);
    const int display = ZrEngineDisplayDevice();
    ASSERT_GE(display, 0);
    EXPECT_EQ(zr_instances[display].devClass, ZR_CLASS_DISPLAY);
    EXPECT_NE(first->m_client, nullptr);
    EXPECT_NE(first->m_map, nullptr);
    EXPECT_EQ(first->m_client->instance, display);

    {
        // An overlay-like user and a second map share the running engine.
        CZrEngineUse overlayUse;
        CZrMap second;
        EXPECT_EQ(ZrEngineUseCount(), 3);
        EXPECT_EQ(ZrEngineDisplayDevice(), display);
        EXPECT_EQ(OpenDisplays(), 1) << "a later user opens no second display";
        EXPECT_NE(second.m_client, nullptr);
        EXPECT_NE(second.m_map, first->m_map);

        first.reset();
        EXPECT_EQ(ZrEngineUseCount(), 2);
        EXPECT_EQ(zr_engine_state, 2) << "users remain: the engine keeps running";
        EXPECT_EQ(OpenDisplays(), 1);
    }
    EXPECT_EQ(ZrEngineUseCount(), 0);
    EXPECT_EQ(zr_engine_state, -1) << "the last user stops the engine";
    EXPECT_EQ(zr_instances, nullptr);
    EXPECT_EQ(ZrEngineDisplayDevice(), -1);

    // A new user starts it again, with a display to make clients on.
    CZrMap again;
    EXPECT_EQ(zr_engine_state, 2);
    EXPECT_GE(ZrEngineDisplayDevice(), 0);
    EXPECT_EQ(OpenDisplays(), 1);
    EXPECT_NE(again.m_client, nullptr);
    EXPECT_NE(again.m_map, nullptr);
}

TEST(ZrEngineUse, CopyOfAUseIsOneMoreUser) {
    ASSERT_EQ(ZrEngineUseCount(), 0);
    {
        CZrEngineUse a;
        {
            CZrEngineUse b(a);
            EXPECT_EQ(ZrEngineUseCount(), 2);
        }
        EXPECT_EQ(ZrEngineUseCount(), 1);
        EXPECT_EQ(zr_engine_state, 2);
    }
    EXPECT_EQ(zr_engine_state, -1);
}

// An engine whose start failed (remembered until ZrExit) gives no display, client or
// map; the wrapper still does everything without harm and says so in its results.
TEST(ZrEngineUse, WrapperToleratesAnEngineThatCannotStart) {
    ASSERT_EQ(ZrEngineUseCount(), 0);
    zr_engine_state = 0;
    SurfaceDC surface(200, 100);
    {
        CZrMap map;
        EXPECT_EQ(ZrEngineDisplayDevice(), -1);
        EXPECT_EQ(map.m_client, nullptr);
        EXPECT_EQ(map.m_map, nullptr);

        map.m_pDC = surface.dc();
        map.m_areaRect = RECT{10, 20, 210, 120};
        map.m_overlayCount = 1;  // as if an overlay claimed to be on the map
        map.AttachDevice();
        map.DetachDevice();
        map.m_zoom = 4.0;
        map.ResetView();
        EXPECT_EQ(map.m_zoom, 1.0);
        EXPECT_EQ(map.m_centreX, 999.0) << "a failed reset leaves the centre";
        EXPECT_EQ(map.m_centreY, 999.0);

        int ix = -7, iy = -7;
        EXPECT_EQ(map.MapToView(40.0, -100.0, &ix, &iy), 0);
        EXPECT_EQ(ix, 10);
        EXPECT_EQ(iy, 20);
        double x = -7, y = -7;
        EXPECT_EQ(map.ViewToMap(50, 60, &x, &y), 0);
        EXPECT_EQ(x, 999.0);
        EXPECT_EQ(y, 999.0);
        map.m_pDC = nullptr;
    }
    EXPECT_EQ(ZrEngineUseCount(), 0);
    EXPECT_EQ(zr_engine_state, -1) << "the failed start is forgotten with the last user";

    CZrMap later;
    EXPECT_NE(later.m_map, nullptr) << "a later user starts the engine afresh";
}

// A map with one real overlay added the way the catalogue's overlays add themselves.
class ZrMapWithOverlay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZrEngineUseCount(), 0); }

    void Add(const char *file) {
        map_ = std::make_unique<CZrMap>();
        ASSERT_NE(map_->m_map, nullptr);
        overlay_ = ZrReadOverlay(DataFile(file).c_str());
        ASSERT_NE(overlay_, nullptr) << DataFile(file);
        ASSERT_EQ(ZrAddOverlay(map_->m_map, overlay_), 1);
        ++map_->m_overlayCount;
        ASSERT_EQ(ZrGetMapFocus(map_->m_map, ZR_SYS_GEO, &map_->m_centreX, &map_->m_centreY), 1);
    }

    void TearDown() override {
        if (map_ && overlay_) {
            ZrRemoveOverlay(map_->m_map, overlay_);
            ZrCloseOverlay(overlay_);
        }
        map_.reset();
        EXPECT_EQ(ZrEngineUseCount(), 0);
    }

    // One drawing of the map area: attach, draw every overlay, detach.
    void Draw(SurfaceDC &surface) {
        map_->m_pDC = surface.dc();
        map_->AttachDevice();
        ZrRefresh(map_->m_map, nullptr);
        map_->m_pDC = nullptr;
        map_->DetachDevice();
    }

    double EngineScale() const { return map_->m_map->scale; }
    ZrWindowEntry *Window() const { return _ZrWindow(map_->m_client->window); }

    std::unique_ptr<CZrMap> map_;
    ZrOverlayRecord *overlay_ = nullptr;
};

TEST_F(ZrMapWithOverlay, ScaleFitsTheExtentsWithinTheArea) {
    ASSERT_NO_FATAL_FAILURE(Add("USStates.zr"));
    double e[4];
    ASSERT_EQ(ZrGetMapExtents(map_->m_map, nullptr, ZR_SYS_MAP, &e[0], &e[1], &e[2], &e[3]), 1);
    const double cx = (e[0] + e[1]) / 2, cy = (e[2] + e[3]) / 2;
    SurfaceDC surface(800, 600);

    struct Case {
        const char *label;
        RECT area;
        double x0, x1, y0, y1;  // map extents in map units
        double zoom;
        double width, height;  // what the extents must count as
    };
    const double realW = e[1] - e[0], realH = e[3] - e[2];
    const Case cases[] = {
        {"real extents, wide area", {0, 0, 800, 300}, e[0], e[1], e[2], e[3], 1.0, realW, realH},
        {"real extents, tall area", {100, 50, 400, 550}, e[0], e[1], e[2], e[3], 1.0, realW, realH},
        {"zoom 2 of the wide area", {0, 0, 800, 300}, e[0], e[1], e[2], e[3], 2.0, realW, realH},
        {"3.6 wide counts as 1.8",
         {0, 0, 600, 600},
         cx - 1.8,
         cx + 1.8,
         cy - 0.005,
         cy + 0.005,
         3.0,
         1.8,
         0.01},
        {"1.8 wide stays", {0, 0, 600, 600}, cx - 0.9, cx + 0.9, cy - 0.005, cy + 0.005, 3.0, 1.8, 0.01},
        // Wide areas fit by the height, tall ones by the width.
        {"zero extents, wide area", {0, 0, 640, 480}, cx, cx, cy, cy, 1.0, 0.0001, 0.0001},
        {"zero extents, tall area", {0, 0, 300, 600}, cx, cx, cy, cy, 1.0, 0.0001, 0.0001},
        {"tiny width, tall area", {0, 0, 200, 600}, cx, cx + 0.00005, cy, cy + 0.00002, 1.0, 0.0001, 0.0001},
        {"tiny height, wide area", {0, 0, 600, 200}, cx, cx + 0.00002, cy, cy + 0.00005, 1.0, 0.0001, 0.0001},
        {"height has no cap",
         {0, 0, 300, 600},
         cx - 0.0005,
         cx + 0.0005,
         cy - 1.25,
         cy + 1.25,
         1.0,
         0.001,
         2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        map_->m_map->extents[0] = c.x0;
        map_->m_map->extents[1] = c.x1;
        map_->m_map->extents[2] = c.y0;
        map_->m_map->extents[3] = c.y1;
        map_->m_zoom = c.zoom;
        map_->m_areaRect = c.area;
        map_->m_pDC = surface.dc();
        map_->AttachDevice();
        map_->m_pDC = nullptr;

        double w, h;
        NormalisedSize(c.area, &w, &h);
        const double expected = std::min(w / c.width, h / c.height) * c.zoom * 0.9;
        // The engine raises a scale below half the client's smaller side; every case
        // stays clear of that so the wrapper's own figure is what is seen.
        ASSERT_GT(expected, std::min(w, h) / 2 * 1.01);
        EXPECT_NEAR(EngineScale(), expected, expected * 1e-9);
        double cw, ch;
        _ZrClientUsableSize(map_->m_client, &cw, &ch);
        EXPECT_NEAR(cw, w, 1e-12);
        EXPECT_NEAR(ch, h, 1e-12);
        EXPECT_DOUBLE_EQ(map_->m_map->overlays->displayFactor, 0.5 / std::min(w, h));
    }
}

TEST_F(ZrMapWithOverlay, ZoomTwoDoublesTheScaleAndFocusIsTheCentre) {
    ASSERT_NO_FATAL_FAILURE(Add("World.zr"));
    SurfaceDC surface(640, 480);
    map_->m_areaRect = RECT{20, 10, 620, 410};
    map_->m_pDC = surface.dc();
    map_->m_centreX = 45.0;
    map_->m_centreY = 10.0;
    map_->m_zoom = 2.0;
    map_->AttachDevice();
    const double atTwo = EngineScale();
    map_->m_zoom = 4.0;
    map_->AttachDevice();
    const double atFour = EngineScale();
    map_->m_pDC = nullptr;
    map_->DetachDevice();
    EXPECT_NEAR(atFour, 2 * atTwo, atTwo * 1e-9);
    double lat, lon;
    ASSERT_EQ(ZrGetMapFocus(map_->m_map, ZR_SYS_GEO, &lat, &lon), 1);
    EXPECT_NEAR(lat, 45.0, 1e-6);
    EXPECT_NEAR(lon, 10.0, 1e-6);
}

TEST_F(ZrMapWithOverlay, ResetViewCentresOnTheExtentsAtZoomOne) {
    ASSERT_NO_FATAL_FAILURE(Add("USStates.zr"));
    double e[4];
    ASSERT_EQ(ZrGetMapExtents(map_->m_map, nullptr, ZR_SYS_MAP, &e[0], &e[1], &e[2], &e[3]), 1);
    map_->m_zoom = 3.5;
    map_->m_centreX = 30.0;
    map_->m_centreY = -90.0;
    map_->ResetView();
    EXPECT_EQ(map_->m_zoom, 1.0);

    // The focus the next attach sets is the middle of the extents.
    SurfaceDC surface(400, 300);
    map_->m_areaRect = RECT{0, 0, 400, 300};
    map_->m_pDC = surface.dc();
    map_->AttachDevice();
    map_->m_pDC = nullptr;
    map_->DetachDevice();
    double fx, fy;
    ASSERT_EQ(ZrGetMapFocus(map_->m_map, ZR_SYS_MAP, &fx, &fy), 1);
    EXPECT_NEAR(fx, (e[0] + e[1]) / 2, 1e-9);
    EXPECT_NEAR(fy, (e[2] + e[3]) / 2, 1e-9);
}

// The engine converts device points through the view of its last drawing, so the map
// is drawn first, as the map area does before the graticule and the mouse convert.
TEST_F(ZrMapWithOverlay, ViewToMapReturnsWhatMapToViewGave) {
    ASSERT_NO_FATAL_FAILURE(Add("USStates.zr"));
    SurfaceDC surface(900, 700);
    const RECT area = {120, 80, 820, 580};
    map_->m_areaRect = area;
    Draw(surface);

    // The view centre lands in the middle of the area.
    map_->m_pDC = surface.dc();
    int mx, my;
    ASSERT_EQ(map_->MapToView(map_->m_centreX, map_->m_centreY, &mx, &my), 1);
    EXPECT_NEAR(mx, (120 + 820) / 2, 1);
    EXPECT_NEAR(my, (80 + 580) / 2, 1);

    struct Point {
        const char *label;
        double lat, lon;
    } points[] = {
        {"Austin", 30.27, -97.74},      {"Sacramento", 38.58, -121.49}, {"Augusta", 44.31, -69.78},
        {"Tallahassee", 30.44, -84.28}, {"Bismarck", 46.81, -100.78},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(p.label);
        int x, y;
        ASSERT_EQ(map_->MapToView(p.lat, p.lon, &x, &y), 1);
        EXPECT_GE(x, area.left);
        EXPECT_LT(x, area.right);
        EXPECT_GE(y, area.top);
        EXPECT_LT(y, area.bottom);
        double lat, lon;
        ASSERT_EQ(map_->ViewToMap(x, y, &lat, &lon), 1);
        int x2, y2;
        ASSERT_EQ(map_->MapToView(lat, lon, &x2, &y2), 1);
        EXPECT_LE(std::abs(x2 - x), 1);
        EXPECT_LE(std::abs(y2 - y), 1);

        // The same point in an area moved by (-100, +40) moves with it.
        map_->m_areaRect = RECT{20, 120, 720, 620};
        int x3, y3;
        ASSERT_EQ(map_->MapToView(p.lat, p.lon, &x3, &y3), 1);
        EXPECT_EQ(x3, x - 100);
        EXPECT_EQ(y3, y + 40);
        map_->m_areaRect = area;
    }
    // North is up and east is right.
    int ax, ay, bx, by;
    map_->MapToView(30.27, -97.74, &ax, &ay);
    map_->MapToView(44.31, -69.78, &bx, &by);
    EXPECT_GT(bx, ax + 100);
    EXPECT_LT(by, ay - 50);
    map_->m_pDC = nullptr;
    EXPECT_EQ(Window()->dc, nullptr) << "the conversions detach afterwards";

    // Drawn at zoom 2 about the same centre, distances from the centre double.
    map_->m_zoom = 2.0;
    Draw(surface);
    map_->m_pDC = surface.dc();
    int zx, zy;
    ASSERT_EQ(map_->MapToView(30.27, -97.74, &zx, &zy), 1);
    map_->m_pDC = nullptr;
    EXPECT_NEAR(zx - mx, 2 * (ax - mx), 2);
    EXPECT_NEAR(zy - my, 2 * (ay - my), 2);
}

// The world in an area wider than it: white margins above the north pole, below the
// south pole and beyond both ends of the 180th meridian. The plate carree is linear: the
// anchors' conversions carry its degrees on past 90 and 180 into the margins, as two
// points on the world give them, and bring every point back to where it was in
// fractions of a pixel; the folding conversion puts a point above the pole below it.
TEST_F(ZrMapWithOverlay, TheAnchorsConversionsGiveTheMarginsPlacesThatComeBack) {
    ASSERT_NO_FATAL_FAILURE(Add("World.zr"));
    SurfaceDC surface(900, 700);
    const RECT area = {100, 50, 800, 450};
    map_->m_areaRect = area;
    map_->ResetView();
    Draw(surface);
    map_->m_pDC = surface.dc();
    // Degrees per pixel and the place of the area's middle, from two points on the
    // world, which the folding conversion places too.
    double lat0, lon0, lat1, lon1;
    ASSERT_EQ(map_->ViewToMapExact(350.0, 200.0, &lat0, &lon0), 1);
    ASSERT_EQ(map_->ViewToMapExact(550.0, 300.0, &lat1, &lon1), 1);
    const double perX = (lon1 - lon0) / 200.0, perY = (lat1 - lat0) / 100.0;
    ASSERT_GT(perX, 0.0) << "east is right";
    ASSERT_LT(perY, 0.0) << "north is up";
    int fx = 0, fy = 0;
    ASSERT_EQ(map_->MapToView(lat0, lon0, &fx, &fy), 1);
    EXPECT_NEAR(fx, 350, 1);
    EXPECT_NEAR(fy, 200, 1);
    const struct {
        const char *name;
        double x, y;  // device point
        bool beyond;  // beyond the poles or the 180th meridian
    } points[] = {
        {"above the north pole", 420.25, area.top + 5.5, true},
        {"below the south pole", 462.75, area.bottom - 3.125, true},
        {"beyond -180", area.left + 2.5, 290.0, true},
        {"beyond +180", area.right - 1.75, 189.5, true},
        {"on the world", 550.375, 270.625, false},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(p.name);
        double lat = 0, lon = 0, x = 0, y = 0;
        ASSERT_EQ(map_->ViewToMapExact(p.x, p.y, &lat, &lon), 1);
        EXPECT_NEAR(lat, lat0 + (p.y - 200.0) * perY, 1e-6);
        EXPECT_NEAR(lon, lon0 + (p.x - 350.0) * perX, 1e-6);
        EXPECT_EQ(std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0, p.beyond) << lat << ' ' << lon;
        ASSERT_EQ(map_->MapToViewExact(lat, lon, &x, &y), 1);
        EXPECT_NEAR(x, p.x, 1e-6);
        EXPECT_NEAR(y, p.y, 1e-6);
    }
    double lat = 0, lon = 0;
    ASSERT_EQ(map_->ViewToMap(420, area.top + 5, &lat, &lon), 1);
    EXPECT_LT(lat, 90.0) << "folded";
    map_->m_pDC = nullptr;
}

TEST_F(ZrMapWithOverlay, NullDeviceContextDetaches) {
    ASSERT_NO_FATAL_FAILURE(Add("World.zr"));
    SurfaceDC surface(300, 200);
    map_->m_areaRect = RECT{0, 0, 300, 200};
    map_->m_pDC = surface.dc();
    map_->AttachDevice();
    EXPECT_EQ(Window()->dc, surface.hdc());
    EXPECT_TRUE(Window()->flags & ZR_WINFLAG_DC);

    map_->m_pDC = nullptr;
    map_->AttachDevice();
    EXPECT_EQ(Window()->dc, nullptr);
    EXPECT_FALSE(Window()->flags & ZR_WINFLAG_DC);

    map_->m_pDC = surface.dc();
    map_->AttachDevice();
    map_->DetachDevice();
    EXPECT_EQ(Window()->dc, nullptr);
    EXPECT_FALSE(Window()->flags & ZR_WINFLAG_DC);
    map_->m_pDC = nullptr;
}

TEST_F(ZrMapWithOverlay, AreaWithoutSizeHandsTheEngineNoInfiniteFactor) {
    ASSERT_NO_FATAL_FAILURE(Add("World.zr"));
    SurfaceDC surface(300, 200);
    map_->m_areaRect = RECT{0, 0, 300, 200};
    map_->m_pDC = surface.dc();
    map_->AttachDevice();
    const double factor = map_->m_map->overlays->displayFactor;
    const double scale = EngineScale();
    map_->m_areaRect = RECT{50, 50, 50, 50};
    map_->AttachDevice();
    map_->m_pDC = nullptr;
    map_->DetachDevice();
    EXPECT_EQ(map_->m_map->overlays->displayFactor, factor);
    EXPECT_EQ(EngineScale(), scale);
}

// Before the first overlay the attach only binds, sizes and hands on the factor.
TEST(ZrMapWithoutOverlay, AttachLeavesScaleAndFocusAndConversionsFail) {
    ASSERT_EQ(ZrEngineUseCount(), 0);
    CZrMap map;
    ASSERT_NE(map.m_map, nullptr);
    const double scale = map.m_map->scale, fx = map.m_map->focusX, fy = map.m_map->focusY;
    SurfaceDC surface(500, 400);
    map.m_areaRect = RECT{0, 0, 500, 400};
    map.m_pDC = surface.dc();
    map.m_zoom = 2.0;
    map.AttachDevice();
    EXPECT_EQ(_ZrWindow(map.m_client->window)->dc, surface.hdc());
    double w, h, cw, ch;
    NormalisedSize(map.m_areaRect, &w, &h);
    _ZrClientUsableSize(map.m_client, &cw, &ch);
    EXPECT_NEAR(cw, w, 1e-12);
    EXPECT_NEAR(ch, h, 1e-12);
    EXPECT_EQ(map.m_map->scale, scale);
    EXPECT_EQ(map.m_map->focusX, fx);
    EXPECT_EQ(map.m_map->focusY, fy);
    map.DetachDevice();

    // No extents: nothing converts, and the outputs are still defined.
    map.ResetView();
    EXPECT_EQ(map.m_centreX, 999.0);
    EXPECT_EQ(map.m_zoom, 1.0);
    map.m_areaRect = RECT{30, 40, 530, 440};
    int ix = 0, iy = 0;
    EXPECT_EQ(map.MapToView(10.0, 10.0, &ix, &iy), 0);
    EXPECT_EQ(ix, 30);
    EXPECT_EQ(iy, 40);
    double x = 0, y = 0;
    EXPECT_EQ(map.ViewToMap(100, 100, &x, &y), 0);
    EXPECT_EQ(x, 999.0);
    EXPECT_EQ(y, 999.0);
    // The anchors' conversions say so and leave the outputs alone.
    EXPECT_EQ(map.ViewToMapExact(100.5, 100.5, &x, &y), 0);
    EXPECT_EQ(map.MapToViewExact(10.0, 10.0, &x, &y), 0);
    EXPECT_EQ(x, 999.0);
    EXPECT_EQ(y, 999.0);
    map.m_pDC = nullptr;
}

}  // namespace
