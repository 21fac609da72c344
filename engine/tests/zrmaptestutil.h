// Shared pieces of the map and projection tests: a running engine with its log on,
// a window-less test device whose geometry each test chooses, overlay records made
// by hand, and a binding of an overlay to a map made the way adding an overlay
// makes it.
#ifndef NORVA_ZRMAPTESTUTIL_H
#define NORVA_ZRMAPTESTUTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zrmap.h"
#include "engine/zrint.h"

namespace maptest {

inline std::string ReadLog() {
    std::ifstream f("ZRDEBUG.LOG", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string FixturePath(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/engine/tests/fixtures/proj/" + name;
}

inline std::vector<std::vector<std::string>> ReadTable(const char *name) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream f(FixturePath(name));
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string w;
        while (words >> w) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

inline double Num(const std::string &s) { return std::strtod(s.c_str(), nullptr); }

// What the test device's slots report.
struct DeviceLog {
    int backgrounds = 0;  // slot 16 calls
    int32_t lastBackground = -1;
    int32_t metrics[4] = {0, 0, 0, 0};  // slot 7 answers by metric (0: engine default)
};
inline DeviceLog g_device;

inline void TestSetBackground(ZrClientRecord *client) {
    ++g_device.backgrounds;
    g_device.lastBackground = client->background;
}
inline int TestTextMetric(DlState *, int32_t font, int32_t metric) {
    return font == 2 && metric >= 1 && metric <= 3 ? g_device.metrics[metric] : 0;
}
inline ZrDeviceOps MakeTestOps() {
    ZrDeviceOps ops = zr_windowless_ops;
    ops.setBackground = TestSetBackground;
    ops.textMetric = TestTextMetric;
    return ops;
}
inline const ZrDeviceOps g_testOps = MakeTestOps();

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
        g_device = DeviceLog();
        instance_ = ZrOpenDevice(ZrRegisterDevClass(&g_testOps), 0, 0);
        ASSERT_GT(instance_, 0);
        SetDevice(600.0, 1.0);
    }
    void TearDown() override {
        ZrExit();
        _putenv("ZRDEBUG=");
    }

    // Pixels per NDC unit and aspect factor of the test device.
    void SetDevice(double ppu, double aspect) {
        ZrDeviceData *d = _ZrInstanceData(instance_);
        d->extent = ppu;
        d->aspect = aspect;
    }

    // A client whose usable size is exactly w x h, with a map on it.
    ZrMapRecord *NewMap(double w = 1.0, double h = 0.75) {
        ZrClientRecord *c = _ZrCreateClientRect(instance_, 0.0, 0.0, 1.0, 1.0);
        if (!c) return nullptr;
        SetUsable(c, w, h);
        return ZrCreateMap(c, 0);
    }
    static void SetUsable(ZrClientRecord *c, double w, double h) {
        for (double &i : c->insets) i = 0.0;
        c->sizeX = w;
        c->sizeY = h;
        c->originX = w / 2;
        c->originY = h / 2;
    }

    // An overlay record of a kind and projection whose data span the box.
    ZrOverlayRecord *NewOverlay(int32_t kind, int32_t projection, double xMin, double xMax, double yMin,
                                double yMax) {
        overlays_.push_back(std::make_unique<ZrOverlayRecord>());
        ZrOverlayRecord *o = overlays_.back().get();
        o->kind = kind;
        o->header.major = 3;
        o->header.minor = 5;
        o->header.projection = projection;
        o->header.xCentre = (xMin + xMax) / 2;
        o->header.yCentre = (yMin + yMax) / 2;
        o->header.xHalfRange = (xMax - xMin) / 2;
        o->header.yHalfRange = (yMax - yMin) / 2;
        o->header.unitScale = 1.0;
        o->extents[0] = xMin, o->extents[1] = xMax, o->extents[2] = yMin, o->extents[3] = yMax;
        o->centre[0] = o->header.xCentre;
        o->centre[1] = o->header.yCentre;
        o->inverseUnitScale = 1.0;
        o->featureSystem = 5;
        return o;
    }

    // Binds an overlay to a map as adding it does: the first data overlay gives the
    // map its header, focus and scale; every data overlay widens the extents.
    static ZrMapOverlay *Bind(ZrMapRecord *map, ZrOverlayRecord *o) {
        const int32_t words = 64;
        auto *b = static_cast<ZrMapOverlay *>(_ZrAllocate(sizeof(ZrMapOverlay) + words * sizeof(int16_t)));
        if (!b) return nullptr;
        b->classWords = reinterpret_cast<int16_t *>(b + 1);
        b->classWordCount = words;
        for (int32_t i = 0; i < words; ++i) b->classWords[i] = -1;
        b->overlay = o;
        b->map = map;
        b->db = o->db;
        b->pickFields[0] = -1;
        b->displayFactor = 1.0;
        ++o->refCount;
        const bool data = o->kind == ZR_OVL_RUNTIME || o->kind == ZR_OVL_FILE || o->kind == ZR_OVL_LIBRARY;
        b->drawFlags = o->kind == ZR_OVL_RUNTIME ? 3u : (data ? 11u : 0u);
        if (data) {
            if (!map->overlays) {
                map->header = o->header;
                map->headerBinding = b;
                ZrInitMapScale(b);
                map->homeX = map->focusX;
                map->homeY = map->focusY;
            }
            double *e = map->extents;
            if (o->extents[0] < e[0]) e[0] = o->extents[0];
            if (o->extents[1] > e[1]) e[1] = o->extents[1];
            if (o->extents[2] < e[2]) e[2] = o->extents[2];
            if (o->extents[3] > e[3]) e[3] = o->extents[3];
        }
        ZrMapOverlay **link = &map->overlays;
        while (*link) link = &(*link)->next;
        *link = b;
        return b;
    }

    int32_t instance_ = -1;
    std::vector<std::unique_ptr<ZrOverlayRecord>> overlays_;
};

}  // namespace maptest

#endif
