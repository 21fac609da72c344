// Clients and maps, the scale in its ten units and its floor, focus, view and
// extents, the style range that follows the scale, the initial focus and scale, and
// the view selection with the overlay matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/tests/zrmaptestutil.h"

namespace {

using maptest::g_device;
using maptest::MapTest;
using maptest::Num;
using maptest::ReadLog;

// Share of the window that the initial scale leaves to the data's box. The comparisons below allow
// a relative error of only 1e-12, so the constant needs all its digits.
const double kFill = 0.857956242191;

// Formats one double just as the log does, so an expected line carries the same rounding to six
// decimals as the line it is compared with. The format must take exactly one double.
std::string Fmt(const char *format, double a) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// ---- Clients and maps ----------------------------------------------------------

TEST_F(MapTest, CreateMapLinksClientAndSetsDefaults) {
    // A map cannot exist without a client: a null client gives null, not a map to be attached
    // later.
    EXPECT_EQ(ZrCreateMap(nullptr, 0), nullptr);
    ZrClientRecord *c = _ZrCreateClientRect(instance_, 0, 0, 1, 1);
    ASSERT_NE(c, nullptr);
    ZrMapRecord *m = ZrCreateMap(c, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->client, c);
    EXPECT_EQ(c->map, m);
    // A scale of 0 means not set yet. Binding the first overlay or setting a scale replaces it,
    // and until then ZrGetMapScale refuses to read it.
    EXPECT_EQ(m->scale, 0.0);
    EXPECT_EQ(m->focusX, 0.0);
    EXPECT_EQ(m->focusY, 0.0);
    EXPECT_EQ(m->rotation, 0.0);
    EXPECT_DOUBLE_EQ(m->pickTolerance, 0.0075);
    EXPECT_EQ(m->flags, 1u);
    // A new map uses its own header as its projection, which is why the scale tests can change the
    // projection by writing to m->header.
    EXPECT_EQ(m->projection, &m->header);
    EXPECT_EQ(m->overlays, nullptr);
    EXPECT_EQ(m->styleSheet, nullptr) << "no style sheet can be read: the map is still made";
    EXPECT_EQ(m->buttons, nullptr);
    // The extents start inside out, each minimum at 1000 and each maximum at -1000, so that
    // widening them by min and max takes the first box as it is. The order is x minimum, x
    // maximum, y minimum, y maximum.
    EXPECT_EQ(m->extents[0], 1000.0);
    EXPECT_EQ(m->extents[1], -1000.0);
    EXPECT_EQ(m->extents[2], 1000.0);
    EXPECT_EQ(m->extents[3], -1000.0);
    ASSERT_NE(m->refresh, nullptr);
    EXPECT_EQ(m->refresh->winXMin, 32767) << "refresh state was reset";
    EXPECT_EQ(m->refresh->lineFg, 1);

    // The second call must leave the link alone as well as fail: c->map still names the first map
    // afterwards.
    EXPECT_EQ(ZrCreateMap(c, 0), nullptr) << "a client draws one map";
    EXPECT_EQ(c->map, m);

    EXPECT_EQ(ZrDeleteMap(nullptr), 0);
    // Deleting the map clears the client's pointer to it. Without that, the one-map rule would
    // refuse the second ZrCreateMap below.
    EXPECT_EQ(ZrDeleteMap(m), 1);
    EXPECT_EQ(c->map, nullptr) << "the client stays";
    ZrMapRecord *again = ZrCreateMap(c, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ZrDeleteWindow(c), 1);
}

// refCount counts the bindings that hold an overlay. Deleting the window takes the map and its
// bindings along, so each count falls from 1 to 0, but the overlay records stay open. The checks
// after the deletion read a and b directly and so depend on that.
TEST_F(MapTest, DeletingTheWindowDeletesMapAndBindingsButNotOverlays) {
    ZrMapRecord *m = NewMap();
    ASSERT_NE(m, nullptr);
    ZrOverlayRecord *a = NewOverlay(ZR_OVL_FILE, 1, -0.2, 0.2, -0.1, 0.1);
    ZrOverlayRecord *b = NewOverlay(ZR_OVL_FILE, 1, 0.0, 0.5, 0.0, 0.3);
    Bind(m, a);
    Bind(m, b);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(b->refCount, 1);
    _ZrDeleteLog();
    EXPECT_EQ(ZrDeleteWindow(m->client), 1);
    EXPECT_EQ(a->refCount, 0) << "unbound, still open";
    EXPECT_EQ(b->refCount, 0);
    EXPECT_EQ(a->kind, ZR_OVL_FILE);
    EXPECT_NE(ReadLog().find("ZrDebug: ZrDeleteWindow: deleting client/map from a window\r\n"),
              std::string::npos);
}

// A client without a map is refused with the same log line as a null client, hence two equal
// lines. Once it has a map, ZrDeleteClient succeeds and clears c->map, yet the client record stays
// valid and ZrDeleteWindow must still be called for it.
TEST_F(MapTest, DeleteClientRefusesAClientWithoutItsMap) {
    ZrClientRecord *c = _ZrCreateClientRect(instance_, 0, 0, 1, 1);
    ASSERT_NE(c, nullptr);
    _ZrDeleteLog();
    EXPECT_EQ(ZrDeleteClient(c), 0);
    EXPECT_EQ(ZrDeleteClient(nullptr), 0);
    EXPECT_EQ(ReadLog(),
              "ZrDebug: *ZrDeleteClient: Unknown window!\r\nZrDebug: *ZrDeleteClient: Unknown window!\r\n");

    ZrMapRecord *m = ZrCreateMap(c, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ZrDeleteClient(c), 1);
    EXPECT_EQ(c->map, nullptr);
    EXPECT_EQ(ZrDeleteWindow(c), 1);
}

// The three colours are kept in the client, but only the background is passed on to the device.
// The fake device counts those calls: still 0 after the three refused ones, 1 after the background
// is set, and unchanged by highlight and contrast.
TEST_F(MapTest, ColourSettersAndTheDevice) {
    ZrClientRecord *c = _ZrCreateClientRect(instance_, 0, 0, 1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->background, 0);
    EXPECT_EQ(c->highlight, 1);
    EXPECT_EQ(c->contrast, 8);
    EXPECT_EQ(ZrSetBackgroundColor(nullptr, 3), 0);
    EXPECT_EQ(ZrSetHighlightColor(nullptr, 3), 0);
    EXPECT_EQ(ZrSetContrastColor(nullptr, 3), 0);
    EXPECT_EQ(g_device.backgrounds, 0);
    EXPECT_EQ(ZrSetBackgroundColor(c, 12), 1);
    EXPECT_EQ(g_device.backgrounds, 1) << "the device hears of the background";
    EXPECT_EQ(g_device.lastBackground, 12);
    EXPECT_EQ(ZrSetHighlightColor(c, 13), 1);
    EXPECT_EQ(ZrSetContrastColor(c, 14), 1);
    EXPECT_EQ(g_device.backgrounds, 1);
    EXPECT_EQ(c->highlight, 13);
    EXPECT_EQ(c->contrast, 14);
}

TEST_F(MapTest, StyleSheetAttachIsOptional) {
    EXPECT_EQ(_ZrMapStyleSheet(nullptr), 0);
    // The variable is set only while NewMap runs and cleared at once, because the environment
    // belongs to the whole process and later tests would otherwise look for the same sheet.
    _putenv("ZRSTYLESHEET=no-such-style-sheet.txt");
    ZrMapRecord *m = NewMap();
    _putenv("ZRSTYLESHEET=");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->styleSheet, nullptr);
    EXPECT_EQ(_ZrMapStyleSheet(m), 0);
}

// ---- Scale units (table written by projref.py) ---------------------------------

TEST_F(MapTest, ScaleUnitsAndFloorFollowTheTable) {
    // The first field of a row tells its kind: S defines a configuration, C is one conversion, L
    // sets a scale, and the > rows after an L are the log lines it must write. The minimum row
    // count makes a missing or cut table fail instead of passing with nothing checked.
    auto rows = maptest::ReadTable("scale.txt");
    ASSERT_GT(rows.size(), 100u) << maptest::FixturePath("scale.txt");
    ZrMapRecord *m = NewMap();
    ASSERT_NE(m, nullptr);
    std::map<std::string, std::vector<std::string>> configs;
    std::string current;
    size_t conversions = 0, sets = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        if (r[0] == "S") {
            // The 23 fields are the tag, the name, the projection, 16 projection parameters, two
            // device values and two usable sizes: 1 + 1 + 1 + 16 + 2 + 2.
            ASSERT_EQ(r.size(), 23u);
            configs[r[1]] = r;
            continue;
        }
        // A configuration is applied only when the name in field 1 changes, so its S row must come
        // before the first row that uses it. A > row has log text in that field, not a name, and
        // is kept out.
        if (r[0] != ">" && r[1] != current) {
            // The map's projection, the device's pixels and the client's usable size.
            ASSERT_TRUE(configs.count(r[1])) << r[1];
            const auto &c = configs[r[1]];
            current = r[1];
            m->header.projection = std::stoi(c[2]);
            for (int k = 0; k < 16; ++k) m->header.params[k] = Num(c[3 + k]);
            SetDevice(Num(c[19]), Num(c[20]));
            SetUsable(m->client, Num(c[21]), Num(c[22]));
        }
        if (r[0] == "C") {
            SCOPED_TRACE(current + ": from " + r[2] + " " + r[3] + " to " + r[4]);
            ASSERT_GE(r.size(), 6u);
            // A value that no conversion should produce. Rows with only six fields expect no
            // result, and the poison must then still be there; a seventh field is the expected
            // value.
            const double poison = -12345.5;
            double out = poison;
            EXPECT_EQ(_ZrConvertScale(m, std::stoi(r[2]), Num(r[3]), std::stoi(r[4]), &out), std::stoi(r[5]));
            if (r.size() > 6) {
                const double want = Num(r[6]);
                // The tolerance is relative, so large and small scales are held to the same number
                // of digits. An expected value of 0 leaves no tolerance and must be met exactly.
                EXPECT_NEAR(out, want, 1e-12 * std::fabs(want)) << out;
            } else {
                EXPECT_EQ(out, poison) << "nothing written";
            }
            ++conversions;
        } else if (r[0] == "L") {
            SCOPED_TRACE(current + ": set " + r[2] + " " + r[3]);
            std::string expected;
            // Takes in the > rows that belong to this L row by moving the outer index, so the loop
            // does not meet them again. Their fields are joined with single spaces and closed with
            // CR LF, as the log writes its lines. No > row means that the call must log nothing.
            while (i + 1 < rows.size() && rows[i + 1][0] == ">") {
                ++i;
                std::string line;
                for (size_t k = 1; k < rows[i].size(); ++k) line += (k > 1 ? " " : "") + rows[i][k];
                expected += line + "\r\n";
            }
            _ZrDeleteLog();
            // Starts from a scale other than the one expected, so that a call which leaves the
            // field untouched is noticed.
            m->scale = 99.0;
            EXPECT_EQ(ZrSetMapScale(m, std::stoi(r[2]), Num(r[3])), std::stoi(r[4]));
            const double want = Num(r[5]);
            EXPECT_NEAR(m->scale, want, 1e-12 * std::fabs(want));
            EXPECT_EQ(ReadLog(), expected);
            ++sets;
        }
    }
    EXPECT_GT(conversions, 1000u);
    EXPECT_GT(sets, 100u);
}

TEST_F(MapTest, ScaleEdgeCases) {
    EXPECT_EQ(ZrSetMapScale(nullptr, 0, 1.0), 0);
    double v = 7.0;
    EXPECT_EQ(ZrGetMapScale(nullptr, 0, &v), 0);
    // The usable size is 1.0 by 0.75, which puts the floor at 0.75 / 2 = 0.375 NDC units per map
    // unit.
    ZrMapRecord *m = NewMap(1.0, 0.75);
    ASSERT_NE(m, nullptr);
    m->header.projection = ZR_PROJ_MERCATOR;
    // A failed read must not write to its output: v keeps the 7.0 it was given.
    EXPECT_EQ(ZrGetMapScale(m, 1, &v), 0) << "a scale of 0 cannot be read";
    EXPECT_EQ(v, 7.0);

    // Value 0: result 0, the floor (half the smaller usable size) and both lines.
    _ZrDeleteLog();
    // The value lies below the floor although the log calls it too big: fewer NDC units per map
    // unit mean that more of the map is in view. The result is 0 even though a usable scale, the
    // floor, has been stored.
    EXPECT_EQ(ZrSetMapScale(m, 0, 0.0), 0);
    EXPECT_DOUBLE_EQ(m->scale, 0.375);
    EXPECT_EQ(ReadLog(),
              "ZrDebug: *ZrSetMapScale: Scale too big (0.000000 ZrNDCPerMCS)\r\n"
              "ZrDebug: ZrSetMapScale: Resetting to 0.375000 ZrNDCPerMCS\r\n");
    // An unknown unit converts to nothing and is raised to the floor as well.
    EXPECT_EQ(ZrSetMapScale(m, 10, 3.0), 0);
    EXPECT_DOUBLE_EQ(m->scale, 0.375);

    // Kilometres per NDC read back in miles and feet.
    EXPECT_EQ(ZrSetMapScale(m, 2, 1500.0), 1);
    // Units 1, 2 and 3 are miles, kilometres and feet per NDC unit. 1500 km read back as about
    // 932.08 miles, and that times 5280 as feet. The stored value goes the other way, 22245.347 /
    // 1500 = 14.83, well above the floor.
    ASSERT_EQ(ZrGetMapScale(m, 1, &v), 1);
    EXPECT_NEAR(v, 1500.0 * 0.6213881811967936, 1e-9);
    ASSERT_EQ(ZrGetMapScale(m, 3, &v), 1);
    EXPECT_NEAR(v, 1500.0 * 5280 * 0.6213881811967936, 1e-6);
    ASSERT_EQ(ZrGetMapScale(m, 2, &v), 1);
    EXPECT_NEAR(v, 1500.0, 1e-9);
    EXPECT_NEAR(m->scale, 22245.3474628 / 1500.0, 1e-12) << "stored in NDC units per map unit";
    v = 7.0;
    // The units run from 0 to 9, so 10 and -1 are the first values outside on either side.
    EXPECT_EQ(ZrGetMapScale(m, 10, &v), 0);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(ZrGetMapScale(m, -1, &v), 0);
}

// ---- Focus, view and extents ------------------------------------------------------

TEST_F(MapTest, MercatorViewWrapsAndOtherViewsStayInside) {
    ZrMapRecord *merc = NewMap();
    ASSERT_NE(merc, nullptr);
    Bind(merc, NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, -0.9, 0.9, -0.5, 0.5));
    // System 5 takes latitude before longitude, system 4 takes x before y. Longitude 190 wraps to
    // -170, and at 0.005 map units per degree that is x = -0.85.
    EXPECT_EQ(ZrSetMapView(merc, 5, 10.0, 190.0), 1);
    EXPECT_NEAR(merc->focusX, -170 * 0.005, 1e-12);
    EXPECT_NEAR(merc->focusY, std::log(std::tan((10 * 0.5 + 45) * 0.017453292)) * 0.2864788978927615, 1e-12);

    // The world is 1.8 wide, from -0.9 to 0.9, and x is moved by whole turns: 1.0 - 1.8 = -0.8,
    // 4.4 - 3.6 = 0.8, -4.0 + 3.6 = -0.4. Both edges stay as they are and are not folded onto each
    // other. For 1e6 only the range is checked, since rounding at that size would swamp the
    // tolerance; its 0.0 is not used.
    struct Case {
        double x, want;
    } wraps[] = {{1.0, -0.8}, {-1.0, 0.8}, {0.9, 0.9}, {-0.9, -0.9}, {4.4, 0.8}, {-4.0, -0.4}, {1e6, 0.0}};
    for (const Case &c : wraps) {
        SCOPED_TRACE(c.x);
        ASSERT_EQ(ZrSetMapView(merc, 4, c.x, 0.25), 1);
        EXPECT_LE(merc->focusX, 0.9);
        EXPECT_GE(merc->focusX, -0.9);
        if (c.x != 1e6) {
            EXPECT_NEAR(merc->focusX, c.want, 1e-9);
        }
        EXPECT_EQ(merc->focusY, 0.25);
    }
    // A known focus from which to see that the two refused calls change nothing. The first fails
    // on y = 0.6 against a limit of 0.5, the second on an infinite x that no number of turns
    // brings into range.
    merc->focusX = 0.1;
    EXPECT_EQ(ZrSetMapView(merc, 4, 0.0, 0.6), 0) << "y is still checked";
    EXPECT_EQ(ZrSetMapView(merc, 4, HUGE_VAL, 0.0), 0);
    EXPECT_EQ(merc->focusX, 0.1);

    ZrMapRecord *plate = NewMap();
    ASSERT_NE(plate, nullptr);
    Bind(plate, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.0, 0.1, 0.3));
    const double fx = plate->focusX, fy = plate->focusY;
    EXPECT_DOUBLE_EQ(fx, -0.25);
    EXPECT_DOUBLE_EQ(fy, 0.2);
    // In map units, latitude 40 is y = 0.2 and fits, but longitude 10 is x = 0.05, past the right
    // edge at 0. In the next call longitude -50 is x = -0.25 and fits, but latitude 10 is y =
    // 0.05, under the lower edge at 0.1. One coordinate outside is enough to refuse both.
    EXPECT_EQ(ZrSetMapView(plate, 5, 40.0, 10.0), 0) << "longitude 10 lies right of the data";
    EXPECT_EQ(ZrSetMapView(plate, 5, 10.0, -50.0), 0) << "latitude 10 lies below";
    EXPECT_EQ(plate->focusX, fx);
    EXPECT_EQ(plate->focusY, fy);
    EXPECT_EQ(ZrSetMapView(plate, 5, 40.0, -50.0), 1);
    EXPECT_DOUBLE_EQ(plate->focusX, -0.25);
    EXPECT_DOUBLE_EQ(plate->focusY, 0.2);
    EXPECT_EQ(ZrSetMapView(plate, 4, 0.0, 0.1), 1) << "the edges belong to the extents";
    EXPECT_EQ(ZrSetMapView(nullptr, 4, 0.0, 0.0), 0);

    double lat = 0, lon = 0;
    EXPECT_EQ(ZrGetMapFocus(nullptr, 5, &lat, &lon), 0);
    ASSERT_EQ(ZrGetMapFocus(plate, 5, &lat, &lon), 1);
    EXPECT_DOUBLE_EQ(lat, 20.0);
    EXPECT_DOUBLE_EQ(lon, 0.0);
    double wx = 9, wy = 9;
    // System 1 is measured in the window and depends on the map's matrix. The focus has moved
    // since the overlay was bound, so the matrix is made anew first. No display state is needed
    // for that, hence the null.
    _ZrOverlayMatrix(nullptr, plate->overlays);
    ASSERT_EQ(ZrGetMapFocus(plate, 1, &wx, &wy), 1);
    EXPECT_NEAR(wx, plate->client->originX, 1e-12) << "the focus sits in the window's centre";
    EXPECT_NEAR(wy, plate->client->originY, 1e-12);
}

TEST_F(MapTest, Extents) {
    double a = -7, b = -7, c = -7, d = -7;
    EXPECT_EQ(ZrGetMapExtents(nullptr, nullptr, 4, &a, &b, &c, &d), 0);
    ZrMapRecord *m = NewMap();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ZrGetMapExtents(m, nullptr, 4, &a, &b, &c, &d), 0) << "empty map";
    EXPECT_EQ(a, -7);

    ZrOverlayRecord *o1 = NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, -0.5, 0.25, -0.2, 0.4);
    ZrOverlayRecord *o2 = NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, 0.0, 0.45, -0.3, 0.1);
    Bind(m, o1);
    Bind(m, o2);
    // The result is the union of both boxes, each side taken from whichever overlay reaches
    // farther: xMin and yMax from o1, xMax and yMin from o2.
    ASSERT_EQ(ZrGetMapExtents(m, nullptr, 4, &a, &b, &c, &d), 1);
    EXPECT_EQ(a, -0.5);
    EXPECT_EQ(b, 0.45);
    EXPECT_EQ(c, -0.3);
    EXPECT_EQ(d, 0.4);
    // Systems 3 and 6, the neighbours of the two that work here, are refused.
    EXPECT_EQ(ZrGetMapExtents(m, nullptr, 3, &a, &b, &c, &d), 0);
    EXPECT_EQ(ZrGetMapExtents(m, nullptr, 6, &a, &b, &c, &d), 0);

    // System 5: latitude minimum and maximum, then longitude.
    ASSERT_EQ(ZrGetMapExtents(m, nullptr, 5, &a, &b, &c, &d), 1);
    // The inverse of the Mercator formula used for the focus: 3.4906585 undoes the factor
    // 0.28647889, and atan(exp()) undoes log(tan()). Longitude is linear, so -0.5 / 0.005 = -100
    // and 0.45 / 0.005 = 90.
    auto lat = [](double y) { return (std::atan(std::exp(y * 3.4906585)) * 57.29578121995553 - 45) * 2; };
    EXPECT_NEAR(a, lat(-0.3), 1e-12);
    EXPECT_NEAR(b, lat(0.4), 1e-12);
    EXPECT_NEAR(c, -100.0, 1e-12);
    EXPECT_NEAR(d, 90.0, 1e-12);

    // An overlay given: its own extents and header, whatever the map holds.
    ZrOverlayRecord *polar = NewOverlay(ZR_OVL_RUNTIME, ZR_PROJ_POLAR_EQUIDISTANT, -0.1, 0.1, -0.1, 0.1);
    // With an overlay given the map may be null. The limits come from the box's corners, all
    // sqrt(0.02) = 0.1414 from the centre, so both latitudes are 90 - 28.28 = 61.72. The corners'
    // longitudes are 45 and 135 either side of 0, which gives -135 to 135.
    ASSERT_EQ(ZrGetMapExtents(nullptr, polar, 5, &a, &b, &c, &d), 1);
    EXPECT_NEAR(a, 90 - 200 * std::sqrt(0.02), 1e-9) << "corners are the farthest points";
    EXPECT_NEAR(b, a, 1e-9);
    EXPECT_NEAR(c, -135.0, 1e-5);
    EXPECT_NEAR(d, 135.0, 1e-5);
    ASSERT_EQ(ZrGetMapExtents(m, o2, 4, &a, &b, &c, &d), 1);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.45);
    ZrOverlayRecord *foreign = NewOverlay(ZR_OVL_FOREIGN, ZR_PROJ_MERCATOR, -0.1, 0.1, -0.1, 0.1);
    // A foreign overlay is refused for its kind, although its box and projection would do.
    EXPECT_EQ(ZrGetMapExtents(m, foreign, 4, &a, &b, &c, &d), 0);
    ZrOverlayRecord *undefined = NewOverlay(ZR_OVL_FILE, ZR_PROJ_UNDEFINED, -0.1, 0.1, -0.1, 0.1);
    EXPECT_EQ(ZrGetMapExtents(m, undefined, 5, &a, &b, &c, &d), 0) << "no inverse";
}

TEST_F(MapTest, PickToleranceAndOverlayFactor) {
    ZrSetPickTolerance(nullptr, 1.0);  // ignored
    ZrMapRecord *m = NewMap();
    ASSERT_NE(m, nullptr);
    ZrSetPickTolerance(m, 0.00075);
    EXPECT_EQ(m->pickTolerance, 0.00075);

    ZrOverlayRecord *a = NewOverlay(ZR_OVL_FILE, 1, -0.2, 0.2, -0.1, 0.1);
    ZrOverlayRecord *b = NewOverlay(ZR_OVL_FILE, 1, -0.2, 0.2, -0.1, 0.1);
    ZrMapOverlay *ba = Bind(m, a);
    ZrMapOverlay *bb = Bind(m, b);
    EXPECT_EQ(ZrSetOverlayFactor(nullptr, a, 2.0), 0);
    // The binding is found by its overlay record, so only b's factor changes although a has the
    // same box. A null overlay, further down, sets the factor of both bindings.
    EXPECT_EQ(ZrSetOverlayFactor(m, b, 2.0), 1);
    EXPECT_EQ(ba->displayFactor, 1.0);
    EXPECT_EQ(bb->displayFactor, 2.0);
    EXPECT_EQ(ZrSetOverlayFactor(m, nullptr, 0.25), 1);
    EXPECT_EQ(ba->displayFactor, 0.25);
    EXPECT_EQ(bb->displayFactor, 0.25);
}

// ---- Style ranges -----------------------------------------------------------------

TEST_F(MapTest, StyleRangeFollowsScaleAndView) {
    ZrMapRecord *m = NewMap(1.0, 1.0);
    ASSERT_NE(m, nullptr);
    Bind(m, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4));
    // The sheet must come from the engine's own allocator because the map frees it; a local record
    // would not survive the teardown.
    auto *sheet = static_cast<ZrStyleSheetRecord *>(_ZrAllocate(sizeof(ZrStyleSheetRecord)));
    ASSERT_NE(sheet, nullptr);
    sheet->count = 3;
    sheet->ranges[0] = {0.0, 100.0, 20, 21, 22, nullptr};
    sheet->ranges[1] = {100.0, 1000.0, 30, 31, 32, nullptr};
    sheet->ranges[2] = {1000.0, 5000.0, 40, 41, 42, nullptr};
    m->styleSheet = sheet;  // freed with the map

    // A range is chosen by the scale in miles, so 99.9 falls in the first and 100.5 in the second.
    // 6000 lies past the last upper limit and falls back to range 0.
    struct Case {
        double miles;
        int32_t range;
    } cases[] = {{50.0, 0}, {99.9, 0}, {100.5, 1}, {999.9, 1}, {4000.0, 2}, {6000.0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.miles);
        // Neighbouring cases can select the same range, 50.0 and 99.9 for instance. Resetting the
        // index to -1 shows that each call makes its own choice.
        sheet->current = -1;
        ASSERT_EQ(ZrSetMapScale(m, 1, c.miles), 1);
        EXPECT_EQ(sheet->current, c.range);
        EXPECT_EQ(m->client->background, sheet->ranges[c.range].background);
        EXPECT_EQ(m->client->contrast, sheet->ranges[c.range].contrast);
        EXPECT_EQ(m->client->highlight, sheet->ranges[c.range].highlight);
        EXPECT_EQ(g_device.lastBackground, sheet->ranges[c.range].background);
    }
    // A view change reselects as well.
    ASSERT_EQ(ZrSetMapScale(m, 1, 4000.0), 1);
    // A stale range and background are planted while the scale stays at 4000 miles. Moving the
    // focus alone must bring back range 2 and its background 40.
    sheet->current = 1;
    m->client->background = 0;
    ASSERT_EQ(ZrSetMapView(m, 4, 0.1, 0.1), 1);
    EXPECT_EQ(sheet->current, 2);
    EXPECT_EQ(m->client->background, 40);
}

// ---- Initial focus and scale ------------------------------------------------------

TEST_F(MapTest, InitialScaleCentresAndFillsTheWindow) {
    // With fixedScale 0 the scale is computed from the box; otherwise it is taken as given, in
    // unit 5. Whole turns are taken off the angle: 720 gives 0, 810 gives 810 - 720 = 90, and 700
    // gives 700 - 720 = -20 rather than 340.
    struct Case {
        const char *name;
        double box[4];
        double fixedScale, fixedAngle;
        double rotation;
    } cases[] = {
        {"wide", {-0.6, 0.2, 0.1, 0.3}, 0, 0, 0},
        {"tall", {0.0, 0.1, -0.5, 0.5}, 0, 0, 0},
        {"point", {0.3, 0.3, -0.2, -0.2}, 0, 0, 0},
        {"angle 720", {-0.1, 0.1, -0.1, 0.1}, 0, 720, 0},
        {"angle 810", {-0.1, 0.1, -0.1, 0.1}, 0, 810, 90},
        {"fixed scale", {-0.1, 0.1, -0.1, 0.1}, 0.5, 700, -20},
    };
    const double w = 0.8, h = 0.6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrMapRecord *m = NewMap(w, h);
        ASSERT_NE(m, nullptr);
        ZrOverlayRecord *o =
            NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, c.box[0], c.box[1], c.box[2], c.box[3]);
        o->fixedScale = c.fixedScale;
        o->fixedAngle = c.fixedAngle;
        // Binding the map's first overlay sets focus, scale and rotation. The 55 must be
        // overwritten even where the overlay's angle is 0.
        m->rotation = 55.0;
        _ZrDeleteLog();
        Bind(m, o);
        EXPECT_DOUBLE_EQ(m->focusX, (c.box[0] + c.box[1]) / 2);
        EXPECT_DOUBLE_EQ(m->focusY, (c.box[2] + c.box[3]) / 2);
        EXPECT_DOUBLE_EQ(m->rotation, c.rotation);
        if (c.fixedScale != 0) {
            double got = 0;
            ASSERT_EQ(ZrGetMapScale(m, 5, &got), 1);
            EXPECT_NEAR(got, c.fixedScale, 1e-12);
        } else {
            // The smaller ratio wins so that the whole box fits. For "wide" these are 0.8 / 0.8 =
            // 1 and 0.6 / 0.2 = 3, so the scale is 1 x kFill; for "tall" they are 8 and 0.6. A
            // side shorter than 0.0001 counts as 0.0001, which keeps a single point from dividing
            // by zero.
            const double sx = w / std::max(0.0001, c.box[1] - c.box[0]);
            const double sy = h / std::max(0.0001, c.box[3] - c.box[2]);
            const double want = std::min(sx, sy) * kFill;
            EXPECT_NEAR(m->scale, want, 1e-12 * want);
        }
        EXPECT_NE(ReadLog().find("ZrDebug: ZrInitMapScale: focus:x=" + Fmt("%f", m->focusX) +
                                 " y=" + Fmt("%f", m->focusY) + " scale=" + Fmt("%f", m->scale) +
                                 " fscale=" + Fmt("%f", c.fixedScale) + "\r\n"),
                  std::string::npos)
            << ReadLog();
        if (std::string(c.name) == "point") {
            EXPECT_NEAR(m->scale, 0.6 / 0.0001 * kFill, 1e-6);
        }
        // The data's box fills the window's smaller share, centred.
        if (c.fixedScale == 0 && c.rotation == 0 && c.box[0] != c.box[1]) {
            // The conversion to system 2 goes through the matrix, so that is brought up to date
            // first. System 2 has its zero in the window's centre, so opposite corners must add up
            // to 0. It measures in shares of the window: for "wide" x spans 0.8 x 0.858 / 0.8 =
            // 0.858 and y only 0.2 x 0.858 / 0.6 = 0.286.
            _ZrOverlayMatrix(nullptr, m->overlays);
            double x0, y0, x1, y1;
            ASSERT_EQ(ZrConvertCoords(m, 4, c.box[0], c.box[2], 2, &x0, &y0), 1);
            ASSERT_EQ(ZrConvertCoords(m, 4, c.box[1], c.box[3], 2, &x1, &y1), 1);
            EXPECT_NEAR(x0 + x1, 0.0, 1e-12);
            EXPECT_NEAR(y0 + y1, 0.0, 1e-12);
            EXPECT_NEAR(std::max(x1 - x0, y1 - y0), kFill, 1e-12);
        }
        EXPECT_EQ(ZrDeleteWindow(m->client), 1);
    }
}

TEST_F(MapTest, InitialScaleOfARuntimeOverlayUsesItsGroups) {
    ZrMapRecord *m = NewMap(1.0, 0.5);
    ASSERT_NE(m, nullptr);
    ZrOverlayRecord *o = NewOverlay(ZR_OVL_RUNTIME, ZR_PROJ_PLATE_CARREE, 0, 0, 0, 0);
    // Only the group's box is filled in and the rest is zero. The overlay itself is made with an
    // empty box, so the extents checked below can only come from the group.
    DlEditRecord edit;
    std::memset(&edit, 0, sizeof edit);
    edit.group.box[0] = -0.3, edit.group.box[1] = 0.1, edit.group.box[2] = 0.2, edit.group.box[3] = 0.25;
    o->featureEdit = &edit;
    Bind(m, o);
    EXPECT_DOUBLE_EQ(o->extents[0], -0.3);
    EXPECT_DOUBLE_EQ(o->extents[3], 0.25);
    // Binding also fills in the header. The centre is (-0.3 + 0.1) / 2 = -0.1 and 0.225, the half
    // ranges are 0.2 and 0.025, and the larger of them sets the unit scale to 0.9999 / 0.2 =
    // 4.9995.
    EXPECT_DOUBLE_EQ(o->header.xCentre, -0.1);
    EXPECT_DOUBLE_EQ(o->header.yCentre, 0.225);
    EXPECT_DOUBLE_EQ(o->header.xHalfRange, 0.2);
    EXPECT_NEAR(o->header.yHalfRange, 0.025, 1e-15);
    EXPECT_DOUBLE_EQ(o->header.unitScale, 0.9999 / 0.2);
    EXPECT_DOUBLE_EQ(o->inverseUnitScale, 0.2 / 0.9999);
    EXPECT_DOUBLE_EQ(o->centre[0], -0.1);
    EXPECT_DOUBLE_EQ(m->focusX, -0.1);
    EXPECT_DOUBLE_EQ(m->focusY, 0.225);
    EXPECT_NEAR(m->scale, std::min(1.0 / 0.4, 0.5 / 0.05) * kFill, 1e-12);
    // The edit record is a local variable, so it is detached before the test returns and the
    // teardown deals with the overlay.
    o->featureEdit = nullptr;
}

// ---- View selection and overlay matrix -----------------------------------------------

class ViewTest : public MapTest {
protected:
    // The base class goes first because NewMap relies on what it sets up. ASSERT_NE ends SetUp
    // when there is no map, before the state is reset.
    void SetUp() override {
        MapTest::SetUp();
        map_ = NewMap(1.0, 0.75);
        ASSERT_NE(map_, nullptr);
        dl_reset_state(&state_, 0);
    }
    void TearDown() override {
        // The state still refers to the map's window after a selection, so it is reset before the
        // base class tears the rest down.
        dl_reset_state(&state_, 0);
        MapTest::TearDown();
    }
    // Scale and focus set so that the view box is known: x 0.5 / s either side.
    void View(double scale, double fx, double fy) {
        // Writes the fields directly and so passes by the floor, the check against the extents and
        // the choice of a style range. With a usable size of 1.0 by 0.75 the box reaches 0.5 / s
        // in x and 0.375 / s in y from the focus.
        map_->scale = scale;
        map_->focusX = fx;
        map_->focusY = fy;
    }
    ZrMapRecord *map_ = nullptr;
    DlState state_{};
};

TEST_F(ViewTest, OneOverlayCountsOnceAndSetsTheBox) {
    ZrOverlayRecord *o = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4);
    ZrMapOverlay *b = Bind(map_, o);
    View(2.0, 0.1, -0.05);
    map_->focusX = 0.1;
    // The result is one less than the number of overlays counted: 0 for one, 1 for two, and -1
    // when the mode selects none.
    EXPECT_EQ(_ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW), 0);
    EXPECT_EQ(b->drawFlags, 11u | ZR_BIND_DRAW);
    EXPECT_EQ(map_->pickFocusX, 0.1);
    EXPECT_EQ(map_->pickFocusY, -0.05);
    EXPECT_NEAR(map_->view[0], 0.1 - 0.25, 1e-12);
    EXPECT_NEAR(map_->view[1], 0.1 + 0.25, 1e-12);
    EXPECT_NEAR(map_->view[2], -0.05 - 0.1875, 1e-12);
    EXPECT_NEAR(map_->view[3], -0.05 + 0.1875, 1e-12);
    // Elements 0 to 3 hold scale and rotation, 4 and 5 the shift that brings the focus to zero:
    // -2.0 x 0.1 = -0.2 and -2.0 x -0.05 = 0.1.
    const double want[6] = {2.0, 0.0, 0.0, 2.0, -0.2, 0.1};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(map_->matrix[i], want[i], 1e-15) << i;
    // The state gets the device's matrix composed with the map's.
    const double k = 600.0;
    // The device has 600 pixels per NDC unit and its y runs downwards, so the y row changes sign:
    // 1200 for x and -1200 for y.
    EXPECT_NEAR(state_.matrix[0], k * 2.0, 1e-9);
    EXPECT_NEAR(state_.matrix[3], -k * 2.0, 1e-9);
    EXPECT_NEAR(state_.matrix[4], k * (-0.2) + k * map_->client->originX, 1e-9);
    EXPECT_EQ(state_.window, map_->client->window);

    // Two data overlays: counter 1; a mode that matches no own flag selects none.
    ZrMapOverlay *b2 = Bind(map_, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, 0.0, 0.1, 0.0, 0.1));
    EXPECT_EQ(_ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW), 1);
    EXPECT_EQ(b2->drawFlags & ZR_BIND_DRAW, ZR_BIND_DRAW);
    // Clears the two low flags that the modes are matched against. Neither binding passes any
    // more, and the mask 0x70 shows that the marks left by the previous selection are taken off
    // too.
    b->drawFlags &= ~3u;
    b2->drawFlags &= ~3u;
    EXPECT_EQ(_ZrSelectView(map_, nullptr, &state_, ZR_SELECT_PICK), -1);
    EXPECT_EQ(b->drawFlags & 0x70, 0u);
}

TEST_F(ViewTest, VisibilityRuntimeAndGivenOverlay) {
    ZrOverlayRecord *base = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.9, 0.9, -0.45, 0.45);
    ZrOverlayRecord *away = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, 0.6, 0.8, 0.0, 0.1);
    ZrOverlayRecord *below = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.1, 0.1, -0.45, -0.3);
    ZrOverlayRecord *runtime = NewOverlay(ZR_OVL_RUNTIME, ZR_PROJ_PLATE_CARREE, 5, 6, 5, 6);
    ZrOverlayRecord *foreign = NewOverlay(ZR_OVL_FOREIGN, ZR_PROJ_PLATE_CARREE, 5, 6, 5, 6);
    ZrMapOverlay *bBase = Bind(map_, base), *bAway = Bind(map_, away), *bBelow = Bind(map_, below);
    ZrMapOverlay *bRun = Bind(map_, runtime), *bForeign = Bind(map_, foreign);
    bForeign->drawFlags = 1;  // drawable, so the mode lets it through
    View(2.0, 0.0, 0.0);      // box x -0.25..0.25, y -0.1875..0.1875
    // The three file overlays are counted whether or not they are in view, giving 2; the later
    // runtime and foreign ones are not. Away starts at x = 0.6, right of 0.25, and below ends at y
    // = -0.3, under -0.1875.
    EXPECT_EQ(_ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW), 2);
    EXPECT_TRUE(bBase->drawFlags & ZR_BIND_DRAW);
    EXPECT_FALSE(bAway->drawFlags & ZR_BIND_DRAW) << "right of the view";
    EXPECT_FALSE(bBelow->drawFlags & ZR_BIND_DRAW) << "below the view";
    EXPECT_TRUE(bRun->drawFlags & ZR_BIND_DRAW) << "a runtime overlay that is not first is not tested";
    EXPECT_TRUE(bForeign->drawFlags & ZR_BIND_DRAW);

    // With an overlay given only its binding is drawn.
    EXPECT_EQ(_ZrSelectView(map_, below, &state_, ZR_SELECT_DRAW), 2);
    EXPECT_FALSE(bBase->drawFlags & ZR_BIND_DRAW);
    EXPECT_FALSE(bBelow->drawFlags & ZR_BIND_DRAW) << "given but not visible";
    EXPECT_FALSE(bRun->drawFlags & ZR_BIND_DRAW);
    EXPECT_EQ(_ZrSelectView(map_, base, &state_, ZR_SELECT_DRAW), 2);
    EXPECT_TRUE(bBase->drawFlags & ZR_BIND_DRAW);
    EXPECT_FALSE(bAway->drawFlags & ZR_BIND_DRAW);

    // A runtime overlay that is the map's first binding counts and sets the box.
    ZrMapRecord *m2 = NewMap(1.0, 1.0);
    ZrOverlayRecord *rt = NewOverlay(ZR_OVL_RUNTIME, ZR_PROJ_PLATE_CARREE, -0.2, 0.2, -0.2, 0.2);
    ZrMapOverlay *bRt = Bind(m2, rt);
    // The state may be null when only the flags and the view box are wanted.
    EXPECT_EQ(_ZrSelectView(m2, nullptr, nullptr, ZR_SELECT_PICK), 0);
    EXPECT_TRUE(bRt->drawFlags & ZR_BIND_DRAW);
    EXPECT_LT(m2->view[0], m2->view[1]);
}

TEST_F(ViewTest, MercatorCopiesWithinOneTurnAreVisible) {
    Bind(map_, NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, -0.9, 0.9, -0.5, 0.5));
    // View box x 0.6..1.0: it reaches past the right edge of the world at 0.9.
    struct Case {
        const char *name;
        double xMin, xMax;
        bool drawn;
    } cases[] = {
        {"inside", 0.7, 0.75, true},
        {"left, copy reaches in", -1.0, -0.85, true},          // -1.0 + 1.8 = 0.8 <= 1.0
        {"left, copy right of the view", -0.7, -0.65, false},  // -0.7 + 1.8 = 1.1 > 1.0
        {"right, copy reaches in", 2.45, 2.6, true},           // 2.6 - 1.8 = 0.8 >= 0.6
        {"right, copy left of the view", 1.1, 2.3, false},     // 2.3 - 1.8 = 0.5 < 0.6
    };
    std::vector<ZrMapOverlay *> bindings;
    for (const Case &c : cases)
        bindings.push_back(Bind(map_, NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, c.xMin, c.xMax, -0.1, 0.1)));
    // The half width is 0.5 / 2.5 = 0.2, so the focus at 0.8 gives the box above. The fields are
    // written directly, after the last binding.
    map_->scale = 2.5;
    map_->focusX = 0.8;
    map_->focusY = 0.0;
    _ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW);
    EXPECT_NEAR(map_->view[0], 0.6, 1e-12);
    EXPECT_NEAR(map_->view[1], 1.0, 1e-12);
    for (size_t i = 0; i < bindings.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ((bindings[i]->drawFlags & ZR_BIND_DRAW) != 0, cases[i].drawn);
    }
    // The same boxes on a plate carree map: no copies.
    ZrMapRecord *plate = NewMap(1.0, 0.75);
    Bind(plate, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.9, 0.9, -0.5, 0.5));
    // The same box as the second Mercator case. Without a copy one turn to the right it ends at
    // -0.85, left of the view's 0.6, and is not drawn.
    ZrMapOverlay *left = Bind(plate, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -1.0, -0.85, -0.1, 0.1));
    plate->scale = 2.5;
    plate->focusX = 0.8;
    plate->focusY = 0.0;
    _ZrSelectView(plate, nullptr, &state_, ZR_SELECT_DRAW);
    EXPECT_FALSE(left->drawFlags & ZR_BIND_DRAW);
}

TEST_F(ViewTest, ACoveringSeriesMemberHidesTheOnesBefore) {
    ZrOverlayRecord *coarse = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.9, 0.9, -0.45, 0.45);
    ZrOverlayRecord *middle = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4);
    ZrOverlayRecord *fine = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.1, 0.1, -0.1, 0.1);
    ZrOverlayRecord *other = NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4);
    ZrMapOverlay *bc = Bind(map_, coarse), *bm = Bind(map_, middle), *bf = Bind(map_, fine);
    ZrMapOverlay *bo = Bind(map_, other);
    // The series is linked by hand in both directions, from coarse to fine. other has the same box
    // as middle but stays out of the series, so it neither hides a member nor is hidden.
    bc->seriesNext = bm, bm->seriesPrev = bc;
    bm->seriesNext = bf, bf->seriesPrev = bm;
    View(4.0, 0.0, 0.0);  // box x -0.125..0.125, y -0.09375..0.09375
    _ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW);
    // Middle reaches 0.5 by 0.4 and covers the whole view, so coarse loses its marks. Fine reaches
    // only 0.1 where the view reaches 0.125, so it is drawn as well but hides nothing.
    EXPECT_EQ(bc->drawFlags & 0x70, 0u) << "hidden by middle";
    EXPECT_EQ(bm->drawFlags & 0x70, unsigned(ZR_BIND_DRAW | ZR_BIND_VISIBLE | ZR_BIND_COVERS))
        << "fine does not cover the view, so middle stays";
    EXPECT_EQ(bf->drawFlags & 0x70, unsigned(ZR_BIND_DRAW | ZR_BIND_VISIBLE)) << "fine lies inside the box";
    EXPECT_EQ(bo->drawFlags & 0x70, unsigned(ZR_BIND_DRAW)) << "no series";

    // Zoomed in, the finest member covers the view and hides both before it.
    View(40.0, 0.0, 0.0);
    // The view now reaches 0.0125 by 0.0094, well inside fine's 0.1. Middle is no longer drawn but
    // keeps its covers mark, so that mark alone does not mean that a member is on show.
    _ZrSelectView(map_, nullptr, &state_, ZR_SELECT_DRAW);
    EXPECT_EQ(bc->drawFlags & 0x70, 0u);
    EXPECT_EQ(bm->drawFlags & 0x70, unsigned(ZR_BIND_COVERS));
    EXPECT_EQ(bf->drawFlags & 0x70, unsigned(ZR_BIND_DRAW | ZR_BIND_VISIBLE | ZR_BIND_COVERS));
}

TEST_F(ViewTest, MatrixRotationOffsetsAndAnchor) {
    Bind(map_, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4));
    View(2.0, 0.1, 0.2);
    map_->rotation = 90.0;
    map_->offsetX = 0.01;
    map_->offsetY = 0.02;
    map_->anchorX = 0.1;
    map_->anchorY = 0.05;
    _ZrOverlayMatrix(&state_, map_->overlays);
    // A point east of the focus turns up; the offsets move the translation.
    double wx = map_->matrix[0] * 0.2 + map_->matrix[1] * 0.2 + map_->matrix[4];
    double wy = map_->matrix[2] * 0.2 + map_->matrix[3] * 0.2 + map_->matrix[5];
    // The point lies 0.1 east of the focus, which is 0.2 at scale 2, and the quarter turn makes
    // that 0.2 upwards. offsetX is added and offsetY subtracted, giving 0.01 and 0.18.
    EXPECT_NEAR(wx, 0.01, 1e-7);
    EXPECT_NEAR(wy, 0.2 - 0.02, 1e-7);
    // The anchor reaches the state in pixels: 0.1 x 600 = 60 and 0.05 x 600 = 30. It has no part
    // in the map's matrix.
    EXPECT_EQ(state_.originX, 60);
    EXPECT_EQ(state_.originY, 30);
    EXPECT_NEAR(state_.matrix[0], 600.0 * map_->matrix[0], 1e-9);
    EXPECT_NEAR(state_.matrix[2], -600.0 * map_->matrix[2], 1e-9);
    _ZrOverlayMatrix(&state_, nullptr);  // no binding: nothing happens
}

TEST_F(ViewTest, ObliqueLocalNorthPointsUpUpToLatitude89Point5) {
    ZrOverlayRecord *o = NewOverlay(ZR_OVL_FILE, ZR_PROJ_OBLIQUE, -0.8, 0.8, -0.8, 0.8);
    Bind(map_, o);
    struct Case {
        double lat, lon;
        bool corrected;
    } cases[] = {{38.39, -96.7276, true},
                 {50.0, -60.0, true},
                 {30.0, -110.0, true},
                 {60.0, -96.0, true},
                 {89.6, -96.0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
        // Near the pole the focus lies off the unit square, where the projection has
        // no inverse: that alone leaves the matrix plain.
        double fx = 9, fy = 9;
        // The coordinates are used below even where the call returns 0: for latitude 89.6 the
        // point is still written, and the view is centred on it.
        EXPECT_EQ(_ZrProjectForward(map_->projection, c.lat, c.lon, &fx, &fy), c.corrected ? 1 : 0);
        View(3.0, fx, fy);
        map_->rotation = 0;
        _ZrOverlayMatrix(&state_, map_->overlays);
        const double *m = map_->matrix;
        if (!c.corrected) {
            // Without the correction the matrix is just the scale and the shift of the focus, with
            // no turn.
            const double plain[6] = {3.0, 0.0, 0.0, 3.0, -3.0 * fx, -3.0 * fy};
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], plain[i], 1e-12) << i;
            continue;
        }
        // A small step north and east, through the projection and the matrix.
        const double d = 1e-4;
        double nx, ny, ex, ey;
        // Converts from latitude and longitude (5) to map coordinates (4). The step of 0.0001
        // degree is short enough for the projection to count as linear over it.
        ASSERT_EQ(_ZrConvertGeo(map_->projection, 5, c.lat + d, c.lon, 4, &nx, &ny), 1);
        ASSERT_EQ(_ZrConvertGeo(map_->projection, 5, c.lat, c.lon + d, 4, &ex, &ey), 1);
        // Taking off the focus leaves pure directions, so the matrix is applied below without its
        // shift in elements 4 and 5.
        nx -= fx, ny -= fy, ex -= fx, ey -= fy;
        const double Nx = m[0] * nx + m[1] * ny, Ny = m[2] * nx + m[3] * ny;
        const double Ex = m[0] * ex + m[1] * ey, Ey = m[2] * ex + m[3] * ey;
        // The quotient is the tangent of the tilt from the vertical and does not depend on the
        // tiny length of the step. It would be just as small for north pointing down, so the sign
        // of Ny is checked separately.
        EXPECT_NEAR(Nx / Ny, 0.0, 1e-3) << "north is up";
        EXPECT_GT(Ny, 0.0);
        EXPECT_NEAR(Ey / Ex, 0.0, 1e-3) << "east is to the right";
        EXPECT_GT(Ex, 0.0);
        // A degree of longitude shrinks with cos(latitude). At latitude 60 the step north must
        // come out twice as long as the step east, and 2 x cos(60) = 1. This holds only if the
        // correction evens out the projection's stretching as well as turning it.
        const double ratio = std::hypot(Nx, Ny) / std::hypot(Ex, Ey);
        EXPECT_NEAR(ratio * std::cos(c.lat * 0.017453292), 1.0, 1e-3)
            << "a degree east is cos(lat) of one north";
    }
}

}  // namespace
