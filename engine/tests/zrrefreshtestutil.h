// Shared pieces of the refresh and picking tests: a recording device, display lists
// built in memory form, overlays whose data bases live in memory, and the
// independent model of where a map point lands on the device.
#ifndef NORVA_ZRREFRESHTESTUTIL_H
#define NORVA_ZRREFRESHTESTUTIL_H

#include "engine/tests/zrmaptestutil.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace refreshtest {

using Longs = std::vector<uint32_t>;

inline uint32_t H(int cls, int code, int count) { return dl_make_header(cls, code, count); }
inline uint32_t Pair(int a, int b) { return (uint32_t(a) & 0xFFFF) | (uint32_t(b) << 16); }
inline Longs operator+(Longs a, const Longs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Map units to stored values.
inline int V(double mapUnits) { return int(std::lround(mapUnits * 32768.0)); }
inline Longs Line(std::initializer_list<std::pair<double, double>> points) {
    Longs l{H(DL_LINE, 0, int(points.size()))};
    for (auto p : points) l.push_back(Pair(V(p.first), V(p.second)));
    return l;
}
inline Longs Ret() { return {H(0, DL_RET, 0)}; }
inline Longs Call(int32_t structure) { return {H(0, DL_CALL, 1), uint32_t(structure)}; }
inline Longs Feature(const std::string &name, const std::string &key) {
    std::string data = name + '\0' + key + '\0';
    while (data.size() % 4) data += '\0';
    Longs l{H(DL_UDA, DL_UDA_FEATURE, int(data.size() / 4))};
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, data.data() + i, 4);
        l.push_back(w);
    }
    return l;
}
inline Longs Classify(int mask, int index) { return {H(DL_COMPARE, DL_B16_TABLE, 1), Pair(mask, index)}; }
inline Longs Mobile(uint32_t content) { return {H(DL_UDA, DL_UDA_MOBILE, 2), content, 7}; }

// What the recording device was asked to draw.
struct Drawn {
    std::vector<std::vector<std::pair<int, int>>> polylines;
    int fillSpans = 0;
    int clears = 0;
    int releases = 0;
};
inline Drawn g_drawn;

inline void RecPolyline(DlState *, int32_t count, const int16_t *p) {
    std::vector<std::pair<int, int>> line;
    for (int32_t i = 0; i < count; ++i) line.emplace_back(p[2 * i], p[2 * i + 1]);
    g_drawn.polylines.push_back(line);
}
inline void RecFillBox(DlState *, int32_t, int32_t, int32_t, int32_t) { ++g_drawn.fillSpans; }
inline int RecClear(int32_t) {
    ++g_drawn.clears;
    return 1;
}
inline void RecRelease(DlState *) { ++g_drawn.releases; }
inline ZrDeviceOps MakeRecordingOps() {
    ZrDeviceOps ops = maptest::g_testOps;
    ops.drawPolyline = RecPolyline;
    ops.fillBox = RecFillBox;
    ops.clearWindow = RecClear;
    ops.releaseDc = RecRelease;
    return ops;
}
inline const ZrDeviceOps g_recordingOps = MakeRecordingOps();

class RefreshTest : public maptest::MapTest {
protected:
    void SetUp() override {
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
        g_drawn = Drawn();
        instance_ = ZrOpenDevice(ZrRegisterDevClass(&g_recordingOps), 0, 0);
        ASSERT_GT(instance_, 0);
        SetDevice(600.0, 1.0);
    }
    void TearDown() override {
        for (DldbRecord *db : dbs_) dldb_free(db);
        dbs_.clear();
        maptest::MapTest::TearDown();
    }

    // A map whose client is 1.0 x 0.75 NDC, 600 x 450 pixels.
    ZrMapRecord *Map() {
        ZrMapRecord *m = NewMap(1.0, 0.75);
        if (!m) return nullptr;
        DlState *s = m->client->state;
        s->winXMin = 0, s->winXMax = 1200, s->winYMin = 0, s->winYMax = 900;
        return m;
    }

    // An overlay of a kind and projection whose structures are given (slot 0 first).
    ZrOverlayRecord *Overlay(int32_t kind, int32_t projection, double xMin, double xMax, double yMin,
                             double yMax, const std::vector<Longs> &structures) {
        ZrOverlayRecord *o = NewOverlay(kind, projection, xMin, xMax, yMin, yMax);
        DldbRecord *db = dldb_create_db(nullptr, int32_t(structures.size()) + 1);
        if (!db) return nullptr;
        dbs_.push_back(db);
        for (size_t i = 0; i < structures.size(); ++i)
            dldb_set_structure(db, int32_t(i), structures[i].data(), int32_t(structures[i].size()));
        o->db = db;
        return o;
    }

    // Where a point in map units lands on the device: scale and focus of the map,
    // then the client's NDC origin and the device's pixels per unit, y down.
    static std::pair<double, double> Expected(const ZrMapRecord *m, double x, double y, double focusX) {
        const double s = m->scale;
        const double nx = s * (x - focusX) + m->client->originX;
        const double ny = s * (y - m->focusY) - m->client->originY;
        return {600.0 * nx, -600.0 * ny};
    }

    std::vector<DldbRecord *> dbs_;
};

}  // namespace refreshtest

#endif
