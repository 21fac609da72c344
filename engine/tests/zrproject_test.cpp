// Projections against two independent references written by projref.py: the
// published formulas of the nine projection types (worked in Python) and PROJ's own
// projections on the engine's sphere and ellipsoids; then normalising, conversion
// between map units and latitude/longitude, and ZrConvertCoords over the six
// coordinate systems.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/dlist/dldb.h"
#include "engine/tests/zrmaptestutil.h"

namespace {

using maptest::MapTest;
using maptest::Num;

// What PROJ and the engine may differ by: the engine's degree factor 0.017453292 is
// cut short, which moves Mercator y near latitude 86.5 by 4.3e-7 map units (about
// 10 m); Newton's iteration stops at a residual of 3.2e-8 map units, which is
// 6e-6 degrees on the smallest ellipsoid of the table (a = 0.3 map units).
const double kProjTolXY = 5e-7;   // map units
const double kProjTolDeg = 2e-5;  // degrees

// Outputs start with this value, so a call that must leave them alone is checked by plain
// equality. It is exact in binary and far from any coordinate or angle expected here.
const double kPoison = -9999.25;

// Reads a "P" row: column 1 names the set, column 2 is the projection type and columns 3 to 18 are
// the sixteen parameters, 19 columns in all. The caller checks the length where it matters, since
// nothing here does.
ZrOverlayHeader HeaderFrom(const std::vector<std::string> &row) {
    ZrOverlayHeader h = {};
    h.major = 3;
    h.minor = 5;
    h.projection = std::stoi(row[2]);
    for (int k = 0; k < 16; ++k) h.params[k] = Num(row[3 + k]);
    return h;
}

double LonDifference(double a, double b) {
    double d = std::fabs(a - b);
    return std::fmin(d, std::fabs(d - 360.0));
}

// ---- Against the formulas ---------------------------------------------------------

TEST(ProjectionFormulas, ForwardInverseAndNormaliseFollowTheTable) {
    auto rows = maptest::ReadTable("formula.txt");
    // A missing or cut table would otherwise pass with nothing checked; the counts at the end of
    // the test do the same for each kind of row.
    ASSERT_GT(rows.size(), 1000u) << maptest::FixturePath("formula.txt");
    std::map<std::string, ZrOverlayHeader> sets;
    int forward = 0, inverse = 0, failures = 0, normalised = 0;
    for (const auto &r : rows) {
        if (r[0] == "P") {
            ASSERT_EQ(r.size(), 19u);
            sets[r[1]] = HeaderFrom(r);
            continue;
        }
        // These rows hold latitude and longitude in the columns where the others hold a set name,
        // so they must be handled before the lookup below.
        if (r[0] == "N") {
            double lat = Num(r[1]), lon = Num(r[2]);
            _ZrNormaliseLatLon(&lat, &lon);
            EXPECT_DOUBLE_EQ(lat, Num(r[3])) << r[1] << " " << r[2];
            EXPECT_DOUBLE_EQ(lon, Num(r[4])) << r[1] << " " << r[2];
            ++normalised;
            continue;
        }
        // Without this check, operator[] on the next line would quietly create an all-zero header
        // for an unknown set. A "P" row has to come before the rows that use it.
        ASSERT_TRUE(sets.count(r[1])) << r[1];
        const ZrOverlayHeader &h = sets[r[1]];
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2] + " " + r[3]);
        double a = kPoison, b = kPoison;
        if (r[0] == "F") {
            // The result is compared apart from the coordinates, because a forward projection can
            // return 0 and still write them when the point falls outside the square. Rows without
            // columns 5 and 6 are those where nothing may be written.
            EXPECT_EQ(_ZrProjectForward(&h, Num(r[2]), Num(r[3]), &a, &b), std::stoi(r[4]));
            if (r.size() > 5) {
                // The tolerance is absolute up to a magnitude of 1 and relative above it: an
                // expected 250 allows 2.5e-10.
                EXPECT_NEAR(a, Num(r[5]), 1e-12 * std::fmax(1.0, std::fabs(Num(r[5]))));
                EXPECT_NEAR(b, Num(r[6]), 1e-12 * std::fmax(1.0, std::fabs(Num(r[6]))));
            } else {
                EXPECT_EQ(a, kPoison) << "an undefined type writes nothing";
                EXPECT_EQ(b, kPoison);
            }
            ++forward;
        } else if (r[0] == "I") {
            const int ok = std::stoi(r[4]);
            EXPECT_EQ(_ZrProjectInverse(&h, Num(r[2]), Num(r[3]), &a, &b), ok);
            if (ok) {
                EXPECT_NEAR(a, Num(r[5]), 1e-9);
                // Longitude is compared without wrapping, so the table and the engine must agree
                // on the sign at 180 degrees as well.
                EXPECT_NEAR(b, Num(r[6]), 1e-9);
                ++inverse;
            } else {
                EXPECT_EQ(a, kPoison) << "a failed inverse writes nothing";
                EXPECT_EQ(b, kPoison);
                ++failures;
            }
        }
    }
    EXPECT_GT(forward, 900);
    EXPECT_GT(inverse, 600);
    EXPECT_GT(failures, 100);
    EXPECT_GE(normalised, 10);
}

// ---- Against PROJ --------------------------------------------------------------------

TEST(ProjectionsAgainstProj, ForwardAndInverseWithinTolerance) {
    // The layout differs from formula.txt: the expected pair sits in columns 4 and 5, and there is
    // no column for the return value.
    auto rows = maptest::ReadTable("proj.txt");
    ASSERT_GT(rows.size(), 500u) << maptest::FixturePath("proj.txt");
    std::map<std::string, ZrOverlayHeader> sets;
    std::map<std::string, double> worst;
    int checked = 0;
    for (const auto &r : rows) {
        if (r[0] == "P") {
            sets[r[1]] = HeaderFrom(r);
            continue;
        }
        if (r[0] != "F" && r[0] != "I") continue;
        const ZrOverlayHeader &h = sets.at(r[1]);
        SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2] + " " + r[3]);
        const double p = Num(r[2]), q = Num(r[3]), u = Num(r[4]), v = Num(r[5]);
        double a = kPoison, b = kPoison;
        if (r[0] == "F") {
            // The return value is not compared, since the row has none to offer. A call that wrote
            // nothing still fails, as the poison value is thousands of units off.
            _ZrProjectForward(&h, p, q, &a, &b);
            const double dev = std::fmax(std::fabs(a - u), std::fabs(b - v));
            EXPECT_LE(dev, kProjTolXY) << a << " " << b << " PROJ " << u << " " << v;
            worst[r[1] + " forward"] = std::fmax(worst[r[1] + " forward"], dev);
        } else {
            ASSERT_EQ(_ZrProjectInverse(&h, p, q, &a, &b), 1);
            double dev = std::fabs(a - u);
            // At a pole every longitude names the same point, so above 89.999 degrees only
            // latitude counts. Elsewhere the difference is taken the short way round.
            if (std::fabs(u) < 89.999) dev = std::fmax(dev, LonDifference(b, v));
            EXPECT_LE(dev, kProjTolDeg) << a << " " << b << " PROJ " << u << " " << v;
            worst[r[1] + " inverse"] = std::fmax(worst[r[1] + " inverse"], dev);
        }
        ++checked;
    }
    EXPECT_GT(checked, 600);
    // The map gets one entry per set and direction, even when the deviation is 0, so 8 * 2 = 16
    // shows that no set or direction was left out.
    EXPECT_EQ(worst.size(), 16u) << "eight projections, both ways";
    // Printing the worst deviations shows a shrinking margin before the limit is reached.
    for (const auto &w : worst) std::printf("  %-28s worst %.3g\n", w.first.c_str(), w.second);
}

// ---- Edge cases of the projections -------------------------------------------------------

ZrOverlayHeader Header(int32_t type) {
    // Parameters stay zero unless a test fills them in; several projections below are used in just
    // that state.
    ZrOverlayHeader h = {};
    h.projection = type;
    return h;
}

TEST(ProjectionEdges, NamedPoints) {
    double x = kPoison, y = kPoison, lat = kPoison, lon = kPoison;

    ZrOverlayHeader plate = Header(ZR_PROJ_PLATE_CARREE);
    // Plate carree takes 0.005 map units per degree: longitude -90 gives x = -0.45 and latitude 45
    // gives y = 0.225.
    EXPECT_EQ(_ZrProjectForward(&plate, 45, -90, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, -0.45);
    EXPECT_DOUBLE_EQ(y, 0.225);
    EXPECT_EQ(_ZrProjectInverse(&plate, x, y, &lat, &lon), 1);
    EXPECT_DOUBLE_EQ(lat, 45);
    EXPECT_DOUBLE_EQ(lon, -90);
    // 270 * 0.005 = 1.35 lies beyond 1, so the result is 0, yet x is written. Callers cannot take
    // 0 to mean that the outputs are untouched.
    EXPECT_EQ(_ZrProjectForward(&plate, 45, 270, &x, &y), 0) << "outside the unit square";
    EXPECT_DOUBLE_EQ(x, 1.35) << "but computed";

    ZrOverlayHeader merc = Header(ZR_PROJ_MERCATOR);
    double y89, y865;
    // Latitudes above the limit near 86.5 are held there, so 89 and 86.5 give the same y to the
    // last bit, and the inverse of 89 comes back as 86.5.
    ASSERT_EQ(_ZrProjectForward(&merc, 89, 0, &x, &y89), 1);
    ASSERT_EQ(_ZrProjectForward(&merc, 86.5, 0, &x, &y865), 1);
    EXPECT_EQ(y89, y865);
    ASSERT_EQ(_ZrProjectInverse(&merc, 0, y89, &lat, &lon), 1);
    EXPECT_NEAR(lat, 86.5, 1e-7);

    ZrOverlayHeader polar = Header(ZR_PROJ_POLAR_EQUIDISTANT);
    // At the pole the longitude is lost: 123 goes in, the origin comes out, and the inverse of the
    // origin reports longitude 0.
    ASSERT_EQ(_ZrProjectForward(&polar, 90, 123, &x, &y), 1);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(std::fabs(y), 0.0);
    ASSERT_EQ(_ZrProjectInverse(&polar, 0, 0, &lat, &lon), 1);
    EXPECT_EQ(lat, 90.0);
    EXPECT_EQ(lon, 0.0);

    ZrOverlayHeader area = Header(ZR_PROJ_POLAR_EQUAL_AREA);
    lat = lon = kPoison;
    // The antipode lies at radius 1, as the next inverse shows. The point (0.8, 0.8) has radius
    // 1.13 and stands for no place on the sphere.
    EXPECT_EQ(_ZrProjectInverse(&area, 0.8, 0.8, &lat, &lon), 0) << "beyond the antipode";
    EXPECT_EQ(lat, kPoison);
    ASSERT_EQ(_ZrProjectInverse(&area, 0, -1.0, &lat, &lon), 1);
    EXPECT_NEAR(lat, -90, 1e-5) << "the antipode";

    ZrOverlayHeader oblique = Header(ZR_PROJ_OBLIQUE);
    // With zero parameters the projection is centred near this point, so it lands within 1e-4 of
    // the origin.
    ASSERT_EQ(_ZrProjectForward(&oblique, 38.39, -96.7276, &x, &y), 1);
    EXPECT_NEAR(x, 0.0, 1e-4);
    EXPECT_NEAR(y, 0.0, 1e-4);
    lat = kPoison;
    EXPECT_EQ(_ZrProjectInverse(&oblique, 1.2, 0.0, &lat, &lon), 0);
    EXPECT_EQ(lat, kPoison);

    ZrOverlayHeader poly = Header(ZR_PROJ_POLYCONIC);
    // On the equator x is params[1] times the angle from the meridian in params[3]: 0.75 * (30 -
    // 20) degrees, or about 0.131. The expected value uses the engine's own shortened degree
    // factor.
    poly.params[1] = 0.75, poly.params[2] = 0.0067, poly.params[3] = 20;
    ASSERT_EQ(_ZrProjectForward(&poly, 0, 30, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 0.75 * 10 * 0.017453292);
    EXPECT_EQ(y, 0.0);

    ZrOverlayHeader tm = Header(ZR_PROJ_TRANSVERSE_MERCATOR);
    // The central meridian is -99, so the point is 0.8 degrees east of it and survives the round
    // trip. Further down params[1] shrinks to 0.3, which puts x = 0.2 two thirds of that radius
    // away, and the inverse gives up without writing.
    tm.params[1] = 1.0, tm.params[2] = 0.00669438, tm.params[3] = -99, tm.params[6] = 0.9996;
    ASSERT_EQ(_ZrProjectForward(&tm, 40.5, -98.2, &x, &y), 1);
    ASSERT_EQ(_ZrProjectInverse(&tm, x, y, &lat, &lon), 1);
    EXPECT_NEAR(lat, 40.5, 1e-5);
    EXPECT_NEAR(lon, -98.2, 1e-5);
    tm.params[1] = 0.3;
    lat = kPoison;
    EXPECT_EQ(_ZrProjectInverse(&tm, 0.2, 0.5, &lat, &lon), 0) << "far from the central meridian";
    EXPECT_EQ(lat, kPoison);

    ZrOverlayHeader linear = Header(ZR_PROJ_LINEAR);
    // Parameters 3 and 4 are the origin in longitude and latitude, 7 and 8 the units per degree: x
    // = (7 - 5) * 0.1 = 0.2 and y = (52 - 50) * 0.2 = 0.4.
    linear.params[3] = 5, linear.params[4] = 50, linear.params[7] = 0.1, linear.params[8] = 0.2;
    ASSERT_EQ(_ZrProjectForward(&linear, 52, 7, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 0.2);
    EXPECT_DOUBLE_EQ(y, 0.4);
    // With a zero scale each latitude gives the same y, so there is nothing to divide by and the
    // inverse must return 0.
    linear.params[8] = 0.0;
    EXPECT_EQ(_ZrProjectInverse(&linear, 0.2, 0.4, &lat, &lon), 0) << "no inverse of a flat scale";

    ZrOverlayHeader undefined = Header(ZR_PROJ_UNDEFINED);
    x = y = kPoison;
    EXPECT_EQ(_ZrProjectForward(&undefined, 10, 10, &x, &y), 0);
    EXPECT_EQ(x, kPoison);
    EXPECT_EQ(_ZrProjectInverse(&undefined, 0.1, 0.1, &lat, &lon), 0);
    EXPECT_EQ(_ZrProjectForward(nullptr, 10, 10, &x, &y), 0);
}

TEST(ProjectionEdges, NormaliseAndConvertGeo) {
    // A latitude past the pole is folded back, 100 to 80, while the longitude stays as it was and
    // is not turned by 180. Both 180 and -180 are kept as they come: -540 ends at -180.
    struct Case {
        double lat, lon, wantLat, wantLon;
    } cases[] = {
        {100, 0, 80, 0}, {0, 190, 0, -170}, {0, -540, 0, -180}, {-95, 180, -85, 180}, {0, 1e300, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
        double lat = c.lat, lon = c.lon;
        _ZrNormaliseLatLon(&lat, &lon);
        EXPECT_DOUBLE_EQ(lat, c.wantLat);
        // Near 1e300 neighbouring doubles are far more than 360 apart, so no particular longitude
        // can be expected, only one within range.
        if (c.lon != 1e300) {
            EXPECT_DOUBLE_EQ(lon, c.wantLon);
        }
        EXPECT_LE(std::fabs(lon), 180.0);
    }
    double inf = HUGE_VAL, lat = inf, lon = 3;
    _ZrNormaliseLatLon(&lat, &lon);  // terminates; infinity stays
    EXPECT_EQ(lat, inf);

    ZrOverlayHeader plate = Header(ZR_PROJ_PLATE_CARREE);
    double a = kPoison, b = kPoison;
    // System 5 is latitude then longitude, system 4 is x then y, so the order of the pair swaps
    // between them. Going from 5 to 5 still normalises, whereas 4 to 4 copies even a point outside
    // the square.
    ASSERT_EQ(_ZrConvertGeo(&plate, 5, 100, 190, 5, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 80);
    EXPECT_DOUBLE_EQ(b, -170);
    ASSERT_EQ(_ZrConvertGeo(&plate, 4, 3.0, 2.0, 4, &a, &b), 1) << "copied as it is";
    EXPECT_EQ(a, 3.0);
    // Longitude 190 is normalised to -170 before projecting, hence x = -170 * 0.005 = -0.85 and
    // not 0.95.
    ASSERT_EQ(_ZrConvertGeo(&plate, 5, 10, 190, 4, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, -0.85);
    EXPECT_DOUBLE_EQ(b, 0.05);
    ASSERT_EQ(_ZrConvertGeo(&plate, 4, 0.95, 0.1, 5, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 20);
    EXPECT_DOUBLE_EQ(b, -170) << "190 normalised";
    a = b = kPoison;
    // Systems other than 4 and 5 are refused, as is NaN, and the outputs keep their old values.
    EXPECT_EQ(_ZrConvertGeo(&plate, 5, 10, 10, 3, &a, &b), 0);
    EXPECT_EQ(_ZrConvertGeo(&plate, 1, 10, 10, 4, &a, &b), 0);
    EXPECT_EQ(_ZrConvertGeo(&plate, 5, NAN, 10, 4, &a, &b), 0);
    EXPECT_EQ(a, kPoison);

    // The overlay forms take the overlay's own header.
    ZrOverlayRecord o = {};
    o.header.projection = ZR_PROJ_PLATE_CARREE;
    EXPECT_EQ(_ZrOverlayConvert(nullptr, 5, 1, 1, 4, &a, &b), 0) << "no header to project with";
    ASSERT_EQ(_ZrOverlayConvert(nullptr, 4, 1.5, -2, 4, &a, &b), 1) << "but none is needed";
    EXPECT_EQ(a, 1.5);
    ASSERT_EQ(_ZrOverlayConvert(&o, 5, 20, 40, 4, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 0.2);
    EXPECT_DOUBLE_EQ(b, 0.1);
    EXPECT_EQ(_ZrOverlayProjectForward(nullptr, 1, 1, &a, &b), 0);
    // Longitude 300 gives x = 1.5: outside the square, so the result is 0, but the value replaces
    // the 0.2 left by the conversion above.
    EXPECT_EQ(_ZrOverlayProjectForward(&o, 10, 300, &a, &b), 0);
    EXPECT_DOUBLE_EQ(a, 1.5);
}

// ---- ZrConvertCoords -----------------------------------------------------------------

TEST_F(MapTest, ConvertWindowSystemsWithoutOverlays) {
    ZrMapRecord *m = NewMap(1.0, 0.75);
    ASSERT_NE(m, nullptr);
    double x = kPoison, y = kPoison;
    // Systems 4 and 5 need an overlay to convert to or from the others; the codes 0 and 7 lie
    // outside the valid 1 to 6.
    EXPECT_EQ(ZrConvertCoords(m, 1, 0.5, 0.5, 5, &x, &y), 0) << "no overlays";
    EXPECT_EQ(ZrConvertCoords(m, 4, 0.5, 0.5, 1, &x, &y), 0);
    EXPECT_EQ(x, kPoison);
    EXPECT_EQ(ZrConvertCoords(nullptr, 1, 0.5, 0.5, 3, &x, &y), 0);
    EXPECT_EQ(ZrConvertCoords(m, 0, 0.5, 0.5, 3, &x, &y), 0);
    EXPECT_EQ(ZrConvertCoords(m, 1, 0.5, 0.5, 7, &x, &y), 0);
    EXPECT_EQ(x, kPoison);

    // System 1 starts at the top left with y downwards, 3 starts at the centre with y upwards in
    // the same units, and 2 runs from -0.5 to 0.5 across the window. For a window of 1 by 0.75,
    // (0.75, 0.25) becomes (0.75 - 0.5, 0.375 - 0.25) = (0.25, 0.125).
    struct Case {
        int from;
        double x, y;
        int to;
        double wantX, wantY;
    } cases[] = {
        {1, 0.75, 0.25, 3, 0.25, 0.125},                                // origin (0.5, 0.375), y turned up
        {3, 0.25, 0.125, 1, 0.75, 0.25}, {2, 0.5, -0.5, 1, 1.0, 0.75},  // the bottom-right corner
        {1, 0.0, 0.0, 2, -0.5, 0.5},                                    // the top-left corner
        {3, 0.1, 0.2, 3, 0.1, 0.2},      {5, 123.0, 456.0, 5, 123.0, 456.0},  // equal systems copy, even here
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ASSERT_EQ(ZrConvertCoords(m, c.from, c.x, c.y, c.to, &x, &y), 1);
        EXPECT_NEAR(x, c.wantX, 1e-15);
        EXPECT_NEAR(y, c.wantY, 1e-15);
    }
}

TEST_F(MapTest, ConvertThroughTheViewMatrix) {
    ZrMapRecord *m = NewMap(1.0, 0.75);
    ASSERT_NE(m, nullptr);
    Bind(m, NewOverlay(ZR_OVL_FILE, ZR_PROJ_PLATE_CARREE, -0.5, 0.5, -0.4, 0.4));
    // Scale, focus and rotation are written straight into the record, so _ZrOverlayMatrix must run
    // afterwards; until then conversions would use the matrix of the earlier view.
    m->scale = 2.0;
    m->focusX = 0.1;
    m->focusY = 0.05;
    m->rotation = 30.0;
    _ZrOverlayMatrix(nullptr, m->overlays);
    double x, y, back[2];
    // Latitude 20, longitude 40 is map point (0.2, 0.1): 0.1 east and 0.05 north of
    // the focus, which is (0.2, 0.1) window units before the 30 degree turn.
    ASSERT_EQ(ZrConvertCoords(m, 5, 20, 40, 3, &x, &y), 1);
    const double c = std::cos(30 * 0.01745329277777778), s = std::sin(30 * 0.01745329277777778);
    // With cosine 0.866 and sine 0.5, the point (0.2, 0.1) turns to about (0.123, 0.187).
    EXPECT_NEAR(x, c * 0.2 - s * 0.1, 1e-12);
    EXPECT_NEAR(y, s * 0.2 + c * 0.1, 1e-12);
    for (int from : {1, 2, 3}) {
        SCOPED_TRACE(from);
        double w[2];
        ASSERT_EQ(ZrConvertCoords(m, 5, 20, 40, from, &w[0], &w[1]), 1);
        ASSERT_EQ(ZrConvertCoords(m, from, w[0], w[1], 5, &back[0], &back[1]), 1);
        EXPECT_NEAR(back[0], 20, 1e-9);
        EXPECT_NEAR(back[1], 40, 1e-9);
        ASSERT_EQ(ZrConvertCoords(m, from, w[0], w[1], 4, &back[0], &back[1]), 1);
        EXPECT_NEAR(back[0], 0.2, 1e-12);
        EXPECT_NEAR(back[1], 0.1, 1e-12);
    }
    // Undefined projection: nothing converts between map and latitude/longitude.
    m->header.projection = ZR_PROJ_UNDEFINED;
    x = kPoison;
    EXPECT_EQ(ZrConvertCoords(m, 5, 20, 40, 3, &x, &y), 0);
    EXPECT_EQ(ZrConvertCoords(m, 3, 0.1, 0.1, 5, &x, &y), 0);
    EXPECT_EQ(x, kPoison);
    // A point off the overlay's square still has a window position.
    m->header.projection = ZR_PROJ_LINEAR;
    // At 0.1 units per degree longitude 40 becomes x = 4.0, far outside the square. A window
    // position is still given, but the same point asked for in map units is refused and nothing is
    // written.
    m->header.params[7] = m->header.params[8] = 0.1;
    ASSERT_EQ(ZrConvertCoords(m, 5, 0, 40, 3, &x, &y), 1);
    EXPECT_NEAR(x, c * 2.0 * (4.0 - 0.1) - s * 2.0 * (0.0 - 0.05), 1e-12);
    x = kPoison;
    ASSERT_EQ(ZrConvertCoords(m, 5, 0, 40, 4, &x, &y), 0) << "but not a place on the overlay";
    EXPECT_EQ(x, kPoison);
    // A matrix without an inverse.
    m->header.projection = ZR_PROJ_PLATE_CARREE;
    // Scale 0 squeezes the map to a single point, so a window position cannot be traced back.
    m->scale = 0.0;
    _ZrOverlayMatrix(nullptr, m->overlays);
    EXPECT_EQ(ZrConvertCoords(m, 3, 0.1, 0.1, 4, &x, &y), 0);
    EXPECT_EQ(x, kPoison);
}

TEST_F(MapTest, MercatorPointsAcrossTheDateLineUseTheNearCopy) {
    ZrMapRecord *m = NewMap(1.0, 0.75);
    ASSERT_NE(m, nullptr);
    Bind(m, NewOverlay(ZR_OVL_FILE, ZR_PROJ_MERCATOR, -0.9, 0.9, -0.5, 0.5));
    m->scale = 2.0;
    // A full turn is 1.8 map units. The point at -0.85 lies 1.7 to the left of the focus, while
    // its copy at 0.95 is 0.1 to the right, which gives 0.1 * 2 = 0.2. The point at 0.7 is near
    // enough already and stays at -0.15 * 2 = -0.3.
    m->focusX = 0.85;  // longitude 170
    m->focusY = 0.0;
    m->rotation = 0;
    _ZrOverlayMatrix(nullptr, m->overlays);
    double x, y;
    ASSERT_EQ(ZrConvertCoords(m, 4, -0.85, 0.0, 3, &x, &y), 1);  // longitude -170
    EXPECT_NEAR(x, 2.0 * 0.1, 1e-12) << "20 degrees east, not 340 west";
    ASSERT_EQ(ZrConvertCoords(m, 5, 0.0, -170.0, 3, &x, &y), 1);
    EXPECT_NEAR(x, 0.2, 1e-12);
    ASSERT_EQ(ZrConvertCoords(m, 4, 0.7, 0.0, 3, &x, &y), 1);
    EXPECT_NEAR(x, -0.3, 1e-12) << "within half a window: no wrap";
}

TEST_F(MapTest, CharacterCellsSurviveTheRoundTrip) {
    // The ascents sit near both ends of a cell: 12 of 13 puts the baseline one pixel above the
    // bottom and 1 of 11 one pixel below the top, where a rounding slip would land in the next
    // row.
    struct Metrics {
        int32_t width, height, ascent;
    } metrics[] = {{0, 0, 0} /* the engine's 8, 14, 10 */, {7, 13, 12}, {9, 16, 3}, {6, 11, 1}};
    for (const Metrics &mt : metrics) {
        SCOPED_TRACE(std::to_string(mt.width) + "x" + std::to_string(mt.height));
        maptest::g_device.metrics[1] = mt.width;
        maptest::g_device.metrics[2] = mt.height;
        maptest::g_device.metrics[3] = mt.ascent;
        // A width of 637 pixels and an aspect of 0.83 give cell edges that have no exact binary
        // value, so rounding is put to the test.
        SetDevice(637.0, 0.83);
        ZrMapRecord *m = NewMap(1.0, 0.8);
        ASSERT_NE(m, nullptr);
        // A width of 0 selects the defaults for the ascent as well, which is why it is tested by
        // width and not by its own value.
        const double w = mt.width ? mt.width : 8, h = mt.height ? mt.height : 14,
                     a = mt.width ? mt.ascent : 10;
        double x, y;
        ASSERT_EQ(ZrConvertCoords(m, 6, 1, 1, 1, &x, &y), 1);
        EXPECT_NEAR(x, 0.0, 1e-15);
        EXPECT_NEAR(y, a / 637.0 / 0.83, 1e-15) << "the first row's baseline";
        // A column's x is the left edge of its cell, so the smallest loss on the way back would
        // give the column before. The later rows reach below the bottom of the window for the
        // taller cells, and must convert all the same.
        for (int col = 1; col <= 60; col += 7) {
            for (int row = 1; row <= 40; row += 3) {
                double cx, cy;
                ASSERT_EQ(ZrConvertCoords(m, 6, col, row, 1, &x, &y), 1);
                ASSERT_EQ(ZrConvertCoords(m, 1, x, y, 6, &cx, &cy), 1);
                EXPECT_EQ(cx, col) << row;
                EXPECT_EQ(cy, row) << col;
                ASSERT_EQ(ZrConvertCoords(m, 6, col, row, 3, &x, &y), 1);
                ASSERT_EQ(ZrConvertCoords(m, 3, x, y, 6, &cx, &cy), 1);
                EXPECT_EQ(cx, col);
                EXPECT_EQ(cy, row);
            }
        }
        // Column and row 0 or less count as the first.
        double x0, y0;
        ASSERT_EQ(ZrConvertCoords(m, 6, -3, 0, 1, &x0, &y0), 1);
        ASSERT_EQ(ZrConvertCoords(m, 6, 1, 1, 1, &x, &y), 1);
        EXPECT_EQ(x0, x);
        EXPECT_EQ(y0, y);
        // A window point lands in the cell that contains it.
        double cx, cy;
        // Cells count from 1: 2.5 widths across is inside the third column and 3.5 heights down
        // inside the fourth row.
        ASSERT_EQ(ZrConvertCoords(m, 1, 2.5 * w / 637.0, 3.5 * h / 637.0 / 0.83, 6, &cx, &cy), 1);
        EXPECT_EQ(cx, 3);
        EXPECT_EQ(cy, 4);
        // The loop makes a new map for each set of metrics, so this one is removed before the next
        // pass.
        EXPECT_EQ(ZrDeleteWindow(m->client), 1);
    }
}

}  // namespace
