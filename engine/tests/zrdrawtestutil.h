// Shared pieces of the tests that draw overlays written by the Python writer with
// the display device into a bitmap: copying fixtures into the working folder, a
// map on a caller's device context, where a map point lands, and the log's lines
// of damage.
#ifndef NORVA_ZRDRAWTESTUTIL_H
#define NORVA_ZRDRAWTESTUTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/surface.h"
#include "engine/zrint.h"
#include "engine/zrmap.h"
#include "engine/zroverlay.h"
#include "engine/zrovlmap.h"

namespace drawtest {

// Copies engine/tests/fixtures/<folder>/<name> into the working folder.
inline bool CopyFixture(const char *folder, const std::string &name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/engine/tests/fixtures/" + folder + "/" + name,
                     std::ios::binary);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

inline std::string ReadLog() {
    std::ifstream f("ZRDEBUG.LOG", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Lines of the log that report a failure (they begin with "*").
inline int FailureLines(const std::string &log) {
    int n = 0;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("ZrDebug: *", 0) == 0) ++n;
    return n;
}

// The colours of the display device's first entries.
const COLORREF kPaper = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);     // index 3
const COLORREF kGreen = RGB(0, 255, 0);   // index 4

// A client of the user-mode display drawing into a bitmap, and a map on it whose
// scale and view the test sets: the square from -1 to 1 map units fills the
// bitmap's height (the largest area a map shows), centred.
struct DrawnMap {
    testsupport::DibSurface surface;
    ZrClientRecord *client = nullptr;
    ZrMapRecord *map = nullptr;

    DrawnMap(int width, int height) : surface(width, height, kPaper) {
        client = ZrCreateClient(1, nullptr);
        if (!client) return;
        ZrSetWindowDC(client, surface.dc());
        double sx = 0, sy = 0;
        ZrDeviceToMap(1, static_cast<int16_t>(width), static_cast<int16_t>(height), &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
        scale = sy / 2.0;
    }
    ~DrawnMap() {
        if (client) {
            ZrSetWindowDC(client, nullptr);
            ZrDeleteWindow(client);
        }
    }
    DrawnMap(const DrawnMap &) = delete;
    DrawnMap &operator=(const DrawnMap &) = delete;

    // Adds an overlay and puts the map's origin in the middle of the bitmap.
    bool Show(ZrOverlayRecord *overlay) {
        if (!map || !overlay || ZrAddOverlay(map, overlay) != 1) return false;
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, scale);
        ZrSetMapView(map, ZR_SYS_MAP, 0.0, 0.0);
        return true;
    }
    // Clears the bitmap to paper and refreshes the map into it.
    int Refresh() {
        RECT all = {0, 0, surface.width(), surface.height()};
        FillRect(surface.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return ZrRefresh(map, nullptr);
    }
    // The pixel a point in map units lands on.
    COLORREF At(double x, double y) {
        double wx = 0, wy = 0;
        int16_t px = -1, py = -1;
        ZrConvertCoords(map, ZR_SYS_MAP, x, y, ZR_SYS_WINDOW, &wx, &wy);
        ZrMapToDevice(1, wx, wy, &px, &py);
        return surface.pixel(px, py);
    }
    // The names of every feature picking finds in the window.
    std::multiset<std::string> PickAll() {
        std::multiset<std::string> names;
        ZrPickDisplayed(map);
        for (int guard = 0; guard < 1000 && ZrPickNext(map); ++guard) {
            char name[256];
            ZrPickName(map, 0, name, sizeof name, nullptr, 0);
            names.insert(name);
        }
        return names;
    }
    // The names picking finds at a point in map units.
    std::multiset<std::string> PickAt(double x, double y) {
        std::multiset<std::string> names;
        if (!ZrPickStart(map, ZR_SYS_MAP, x, y)) return names;
        for (int guard = 0; guard < 1000 && ZrPickNext(map); ++guard) {
            char name[256];
            ZrPickName(map, 0, name, sizeof name, nullptr, 0);
            names.insert(name);
        }
        return names;
    }

    double scale = 1.0;
};

// The engine with its log and the user-mode display, and the fixtures of robust/
// a test reads copied into the working folder.
class DisplayTest : public ::testing::Test {
protected:
    void Start(std::initializer_list<const char *> fixtures) {
        for (const char *f : fixtures) ASSERT_TRUE(CopyFixture("robust", f)) << f;
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
        ASSERT_EQ(ZrOpenDisplay(0), 1);
    }
    void TearDown() override {
        ZrExit();
        _putenv("ZRDEBUG=");
    }
};

}  // namespace drawtest

#endif
