/* Projections of overlay headers and the conversion of points between the six
 * coordinate systems of a map: the client window in three forms, map units,
 * latitude and longitude, and character cells. */
#include "engine/zrmap.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrint.h"

#include <cmath>

namespace {

/* The engine's own degree and radian factors: truncated, but every projection and
 * its inverse use the same pair, so a point comes back where it started. */
const double kDegToRad = 0.017453292;
const double kRadToDeg = 57.29578121995553;

/* Newton's iteration stops when the squared residual in map units drops below this. */
const double kNewtonResidual = 1e-15;
// An iteration that has not met kNewtonResidual within this many steps counts as failed, and
// NewtonInverse returns false.
const int kNewtonSteps = 20;

/* A column or row boundary computed back from a cell's own corner can land a hair
 * below it; this much of a cell is forgiven so that cells survive the round trip. */
const double kCellSlack = 1e-9;

// Rounding can push a sine a hair past 1, where std::asin would return NaN; the clamp prevents
// that. A NaN argument passes through, since both comparisons are false.
double ClampUnit(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

/* Meridian distance from the equator on an ellipsoid of semi-major axis a. */
double Meridian(double a, double e2, double phi) {
    // phi is in radians and e2 is the squared eccentricity. The series is cut after the e2 cubed
    // terms; with e2 = 0 it reduces to a * phi, the arc on a sphere.
    const double e4 = e2 * e2, e6 = e4 * e2;
    return a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
}

/* Forward projection without the unit-square test; false for an undefined type. */
bool Forward(const ZrOverlayHeader *h, double lat, double lon, double *x, double *y) {
    // The slots are shared by the types that use them: p[1] semi-major axis, p[2] squared
    // eccentricity, p[3] central or reference longitude, p[4] reference latitude, p[6] scale on
    // the central meridian, p[7] and p[8] map units per degree.
    const double *p = h->params;
    switch (h->projection) {
        case ZR_PROJ_OBLIQUE: {
            // This turns the sphere before projecting. The squares of the two factors 0.783794269
            // and 0.621020566 add up to 1, so they are the sine and cosine of one tilt, and
            // _ZrProjectInverse undoes the turn with the same pair. Changing one factor alone
            // would break the round trip.
            const double lp = lon * kDegToRad + 1.68822557, ph = lat * kDegToRad;
            *x = 2 * std::asin(ClampUnit(std::cos(ph) * std::sin(lp)));
            *y = 2 *
                 std::asin(ClampUnit(0.783794269 * std::sin(ph) - 0.621020566 * std::cos(ph) * std::cos(lp)));
            return true;
        }
        // One degree is 0.005 map units, so longitude 180 lands at x = 0.9 and latitude 90 at y =
        // 0.45.
        case ZR_PROJ_PLATE_CARREE:
            *x = lon * 0.005;
            *y = lat * 0.005;
            return true;
        case ZR_PROJ_MERCATOR: {
            // At the poles the logarithm of the tangent runs off to infinity, so latitudes are
            // held at 86.5 degrees, where y is just below 1. Points nearer a pole therefore come
            // back from the inverse as 86.5. The factor on y is 0.005 times kRadToDeg, which gives
            // x and y the same scale at the equator.
            const double ph = lat > 86.5 ? 86.5 : (lat < -86.5 ? -86.5 : lat);
            *x = lon * 0.005;
            *y = std::log(std::tan((ph * 0.5 + 45) * kDegToRad)) * 0.2864788978927615;
            return true;
        }
        case ZR_PROJ_POLAR_EQUIDISTANT:
        case ZR_PROJ_POLAR_EQUAL_AREA: {
            // r is the distance from the north pole at the origin. Equidistant puts the equator at
            // 0.45 and the south pole at 0.9; equal-area takes the sine of half the polar angle,
            // giving about 0.707 and 1.
            const double r = h->projection == ZR_PROJ_POLAR_EQUIDISTANT ? (90 - lat) * 0.005
                                                                        : std::sin((90 - lat) * 0.008726646);
            // Longitude 0 points straight down, to (0, -r), and 90 east points right, to (r, 0).
            const double th = lon * kDegToRad;
            *x = r * std::sin(th);
            *y = -r * std::cos(th);
            return true;
        }
        case ZR_PROJ_POLYCONIC: {
            const double a = p[1], e2 = p[2], dl = (lon - p[3]) * kDegToRad;
            // The general formula divides by the sine of the latitude, which is 0 on the equator.
            // There the parallel becomes a straight line with x = a * dl, so it gets its own case.
            if (lat == 0) {
                *x = a * dl;
                *y = 0;
                return true;
            }
            const double ph = lat * kDegToRad, s = std::sin(ph);
            const double e = dl * s, n = a / std::sqrt(1 - e2 * s * s), cot = std::cos(ph) / s;
            *x = n * cot * std::sin(e);
            *y = Meridian(a, e2, ph) + n * cot * (1 - std::cos(e));
            return true;
        }
        case ZR_PROJ_TRANSVERSE_MERCATOR: {
            const double a = p[1], e2 = p[2], k0 = p[6];
            const double ph = lat * kDegToRad, s = std::sin(ph), c = std::cos(ph), tn = std::tan(ph);
            // A is the longitude difference in radians shrunk by the cosine of the latitude. The
            // sums below are power series in A, so they are accurate only near the central
            // meridian. y counts from the equator; p[4] plays no part here.
            const double A = (lon - p[3]) * kDegToRad * c, ep2 = e2 / (1 - e2), C = ep2 * c * c, T = tn * tn;
            const double n = a / std::sqrt(1 - e2 * s * s);
            const double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A, A6 = A3 * A3;
            *x = k0 * n * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120);
            *y = k0 * (Meridian(a, e2, ph) + n * tn *
                                                 (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                                                  (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720));
            return true;
        }
        case ZR_PROJ_LINEAR:
            *x = (lon - p[3]) * p[7];
            *y = (lat - p[4]) * p[8];
            return true;
        // x and y stay unset here, so a caller that may meet an undefined type must test the
        // result before reading them.
        default:
            return false;
    }
}

/* Newton's iteration on the forward projection, from the equator on the central
 * meridian, with the Jacobian taken from half-degree steps. */
bool NewtonInverse(const ZrOverlayHeader *h, double x, double y, double *lat, double *lon) {
    double phi = 0.0, lam = h->params[3];
    for (int step = 0; step < kNewtonSteps; ++step) {
        double X, Y, Xa, Ya, Xb, Yb;
        // The results of Forward go untested here because _ZrProjectInverse calls this function
        // only for the polyconic and transverse Mercator types, which Forward handles.
        Forward(h, phi, lam, &X, &Y);
        const double fx = X - x, fy = Y - y;
        if (fx * fx + fy * fy < kNewtonResidual) {
            *lat = phi;
            *lon = lam;
            return true;
        }
        Forward(h, phi + 0.5, lam, &Xa, &Ya);
        Forward(h, phi, lam + 0.5, &Xb, &Yb);
        // These are plain differences over half a degree, not derivatives: a and c for latitude, b
        // and d for longitude. The derivatives per degree are twice as large and their determinant
        // four times, so the solution needs the factor 2 / 4, which is the 0.5 in k.
        const double a = Xa - X, c = Ya - Y, b = Xb - X, d = Yb - Y;
        const double det = a * d - b * c;
        /* A flat or broken Jacobian gives no next step. */
        if (det == 0.0 || !std::isfinite(det)) return false;
        const double k = 0.5 / det;
        phi -= (d * fx - b * fy) * k;
        lam -= (a * fy - c * fx) * k;
    }
    // Without convergence lat and lon are left unwritten.
    return false;
}

/* Moves v toward 0 by step while |v| > step, in one exact step. */
double Reduce(double v, double step) {
    double a = std::fabs(v);
    if (a <= step) return v;
    a = std::fmod(a, step);
    // Repeated subtraction stops at step rather than at 0, and fmod has to be corrected to match:
    // with step 360, 720 becomes 360 and 540 becomes 180.
    if (a == 0.0) a = step;
    return v > 0 ? a : -a;
}

// The range test relies on the system codes running without a gap from ZR_SYS_WINDOW to
// ZR_SYS_CELLS.
bool ValidSystem(int32_t system) { return system >= ZR_SYS_WINDOW && system <= ZR_SYS_CELLS; }
// An unknown code would count as a window system here, so ValidSystem has to be asked first.
bool WindowSystem(int32_t system) { return system != ZR_SYS_MAP && system != ZR_SYS_GEO; }

/* Device factors and font 2's cell size in pixels; false when one is missing. */
struct CellMetrics {
    // Dividing pixels by ppu gives window units; vertical distances are divided by aspect as well.
    // width, height and ascent are in pixels.
    double ppu, aspect, width, height, ascent;
};

bool GetCellMetrics(ZrClientRecord *client, CellMetrics *m) {
    ZrDeviceData *d = _ZrInstanceData(client->instance);
    // Both factors are used as divisors when cells are turned into window units, so a zero is
    // refused here.
    if (!d || d->extent == 0.0 || d->aspect == 0.0) return false;
    m->ppu = d->extent;
    m->aspect = d->aspect;
    m->width = dl_text_metric(&client->dstate, 2, 1);
    m->height = dl_text_metric(&client->dstate, 2, 2);
    m->ascent = dl_text_metric(&client->dstate, 2, 3);
    return m->width > 0 && m->height > 0;
}

// m[0] to m[3] hold the 2 by 2 part row by row, and m[4] and m[5] the shift. WindowToMap inverts
// exactly this layout, so the two must change together.
void ApplyMatrix(const double m[6], double x, double y, double *wx, double *wy) {
    *wx = m[0] * x + m[1] * y + m[4];
    *wy = m[2] * x + m[3] * y + m[5];
}

/* Map units to window coordinates, with the wrapped copy on a Mercator map. */
void MapToWindow(const ZrMapRecord *map, double x, double y, double *wx, double *wy) {
    ApplyMatrix(map->matrix, x, y, wx, wy);
    if (map->projection->projection == ZR_PROJ_MERCATOR && std::fabs(*wx) > 0.5) {
        // 1.8 map units are a full turn, 360 * 0.005. A point at x = 0.85 that falls outside the
        // window is tried again at -0.95, where it shows if the view lies across the 180 degree
        // meridian. The copy's place is returned even when it is outside too.
        x += x < 0 ? 1.8 : -1.8;
        ApplyMatrix(map->matrix, x, y, wx, wy);
    }
}

bool WindowToMap(const ZrMapRecord *map, double wx, double wy, double *x, double *y) {
    const double *m = map->matrix;
    // A determinant of 0 means the matrix flattens the plane and cannot be inverted, so x and y
    // stay unwritten.
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double u = wx - m[4], v = wy - m[5];
    *x = (m[3] * u - m[1] * v) / det;
    *y = (m[0] * v - m[2] * u) / det;
    return true;
}

}  // namespace

// The outputs are written for a defined type even when the result is 0 because the point lies
// outside the unit square. A caller that must keep its old values on failure has to pass
// temporaries, as ZrConvertCoords does. NaN coordinates fail the final comparisons and give 0 too.
int _ZrProjectForward(const ZrOverlayHeader *header, double latitude, double longitude, double *x,
                      double *y) {
    if (!header || !x || !y) return 0;
    double px, py;
    if (!Forward(header, latitude, longitude, &px, &py)) return 0;
    *x = px;
    *y = py;
    return std::fabs(px) <= 1.0 && std::fabs(py) <= 1.0;
}

int _ZrProjectInverse(const ZrOverlayHeader *header, double x, double y, double *latitude,
                      double *longitude) {
    if (!header || !latitude || !longitude) return 0;
    const double *p = header->params;
    double lat, lon;
    switch (header->projection) {
        case ZR_PROJ_OBLIQUE: {
            // Written as a negated test so that NaN is refused as well. Within this square each
            // squared sine below is at most about 0.23, so the root is taken of a number no
            // smaller than 0.54.
            if (!(x * x <= 1.0 && y * y <= 1.0)) return 0;
            const double sx = std::sin(x / 2), sy = std::sin(y / 2);
            const double c = std::sqrt(1 - sy * sy - sx * sx);
            // sx, sy and c are the point on the turned unit sphere, c being the positive root, and
            // the same tilt turns it back. Subtracting the offset can leave the longitude below
            // -180; _ZrConvertGeo brings it into range afterwards.
            lon = (std::atan2(sx, 0.783794269 * c - 0.621020566 * sy) - 1.68822557) * kRadToDeg;
            lat = std::asin(ClampUnit(0.783794269 * sy + 0.621020566 * c)) * kRadToDeg;
            break;
        }
        case ZR_PROJ_PLATE_CARREE:
            lat = y * 200;
            lon = x * 200;
            break;
        case ZR_PROJ_MERCATOR:
            lon = x * 200;
            lat = (std::atan(std::exp(y * 3.4906585)) * kRadToDeg - 45) * 2;
            break;
        case ZR_PROJ_POLAR_EQUIDISTANT:
        case ZR_PROJ_POLAR_EQUAL_AREA: {
            // At the pole longitude has no meaning, and 0 is chosen. Without the test, atan2 would
            // see a negative zero for -y when y is 0 and answer 180.
            lon = x == 0 && y == 0 ? 0.0 : std::atan2(x, -y) * kRadToDeg;
            const double r = std::sqrt(x * x + y * y);
            if (header->projection == ZR_PROJ_POLAR_EQUIDISTANT) {
                lat = 90 - 200 * r;
            } else {
                /* Beyond the antipode's circle there is no point of the sphere. */
                if (!(r <= 1.0)) return 0;
                lat = 90 - 114.59156243991106 * std::asin(r);
            }
            break;
        }
        case ZR_PROJ_POLYCONIC:
        case ZR_PROJ_TRANSVERSE_MERCATOR:
            if (!NewtonInverse(header, x, y, &lat, &lon)) return 0;
            break;
        case ZR_PROJ_LINEAR:
            // A zero scale would squash one axis to a line, from which no degree can be recovered.
            if (p[7] == 0.0 || p[8] == 0.0) return 0;
            lon = x / p[7] + p[3];
            lat = y / p[8] + p[4];
            break;
        default:
            return 0;
    }
    // The outputs are written only past this point, so each refusal leaves the caller's values
    // alone.
    if (!std::isfinite(lat) || !std::isfinite(lon)) return 0;
    *latitude = lat;
    *longitude = lon;
    return 1;
}

// Latitude ends within 90 and longitude within 180 of zero. Latitude 100 folds back to 80, and
// longitude 190 becomes -170; 180 and -180 are both kept as they are. Either pointer may be null,
// and a value that is not finite is left unchanged.
void _ZrNormaliseLatLon(double *latitude, double *longitude) {
    if (latitude && std::isfinite(*latitude)) {
        double lat = Reduce(*latitude, 180.0);
        if (std::fabs(lat) > 90) lat = lat > 0 ? 180 - lat : -180 - lat;
        *latitude = lat;
    }
    if (longitude && std::isfinite(*longitude)) {
        double lon = Reduce(*longitude, 360.0);
        if (std::fabs(lon) > 180) lon += lon <= 0 ? 360 : -360;
        *longitude = lon;
    }
}

// The pair (a, b) is latitude then longitude for ZR_SYS_GEO, but x then y for ZR_SYS_MAP, and the
// outputs follow the same order.
int _ZrConvertGeo(const ZrOverlayHeader *header, int32_t from, double a, double b, int32_t to, double *outA,
                  double *outB) {
    if (!outA || !outB) return 0;
    if ((from != ZR_SYS_MAP && from != ZR_SYS_GEO) || (to != ZR_SYS_MAP && to != ZR_SYS_GEO)) return 0;
    if (!std::isfinite(a) || !std::isfinite(b)) return 0;
    /* Within one system no projection is needed, so no header either. */
    if (from == to) {
        if (to == ZR_SYS_GEO) _ZrNormaliseLatLon(&a, &b);
        *outA = a;
        *outB = b;
        return 1;
    }
    if (!header) return 0;
    if (from == ZR_SYS_GEO) {
        _ZrNormaliseLatLon(&a, &b);
        // This passes on the unit-square test: a point beyond the square gives 0 although outA and
        // outB have been written.
        return _ZrProjectForward(header, a, b, outA, outB);
    }
    double lat, lon;
    if (!_ZrProjectInverse(header, a, b, &lat, &lon)) return 0;
    // The inverse formulas do not limit their results; a plate carree x of 0.95 gives longitude
    // 190, which becomes -170 here.
    _ZrNormaliseLatLon(&lat, &lon);
    *outA = lat;
    *outB = lon;
    return 1;
}

int ZrConvertCoords(ZrMapRecord *map, int32_t from, double x, double y, int32_t to, double *outX,
                    double *outY) {
    if (!map || !map->client || !map->projection || !outX || !outY) return 0;
    if (!ValidSystem(from) || !ValidSystem(to)) return 0;
    // Crossing between the window forms and map or geographic coordinates goes through the map's
    // matrix, so it is refused while the map has no overlays or its extents are empty.
    if (WindowSystem(from) != WindowSystem(to) && (!map->overlays || ZrExtentsEmpty(map->extents))) return 0;
    // The values are returned as given, without the folding that _ZrConvertGeo applies: longitude
    // 190 stays 190.
    if (from == to) {
        *outX = x;
        *outY = y;
        return 1;
    }
    if (!WindowSystem(from) && !WindowSystem(to)) {
        // _ZrConvertGeo can write its outputs and still return 0, so locals keep outX and outY
        // unchanged on a refusal.
        double a, b;
        if (!_ZrConvertGeo(map->projection, from, x, y, to, &a, &b)) return 0;
        *outX = a;
        *outY = b;
        return 1;
    }

    ZrClientRecord *client = map->client;
    CellMetrics cells = {};
    // Metrics are fetched only when cells take part, so the other conversions work without device
    // data or a font.
    if ((from == ZR_SYS_CELLS || to == ZR_SYS_CELLS) && !GetCellMetrics(client, &cells)) return 0;

    // wx and wy are the common middle form, the centred window with y upwards. The first switch
    // brings the source into it and the second takes it out to the target, so a new system needs
    // one case in each.
    double wx, wy;
    switch (from) {
        case ZR_SYS_WINDOW:
            // Window y runs downwards from the top and centred y upwards from the origin, hence
            // the reversed subtraction.
            wx = x - client->originX;
            wy = client->originY - y;
            break;
        case ZR_SYS_FRACTION:
            wx = client->sizeX * x;
            wy = client->sizeY * y;
            break;
        case ZR_SYS_CENTRED:
            wx = x;
            wy = y;
            break;
        case ZR_SYS_MAP:
            MapToWindow(map, x, y, &wx, &wy);
            break;
        case ZR_SYS_GEO: {
            /* Points off the overlay's square still have a place in the window. */
            double lat = x, lon = y, mx, my;
            if (!std::isfinite(lat) || !std::isfinite(lon)) return 0;
            _ZrNormaliseLatLon(&lat, &lon);
            if (!Forward(map->projection, lat, lon, &mx, &my)) return 0;
            MapToWindow(map, mx, my, &wx, &wy);
            break;
        }
        default: { /* ZR_SYS_CELLS */
            // Cells count from 1, and anything less is treated as the first. The point is the left
            // end of the cell's baseline, so the ascent is added to the row's top. With cells 8 by
            // 16 pixels, ascent 12, ppu 1000 and aspect 1, column 3, row 2 gives nx = 0.016 and ny
            // = 0.028.
            const double c = x - 1 < 0 ? 0 : x - 1, r = y - 1 < 0 ? 0 : y - 1;
            const double nx = c * cells.width / cells.ppu;
            const double ny = (r * cells.height + cells.ascent) / cells.ppu / cells.aspect;
            wx = nx - client->originX;
            wy = client->originY - ny;
            break;
        }
    }

    double rx, ry;
    switch (to) {
        case ZR_SYS_WINDOW:
            rx = client->originX + wx;
            ry = client->originY - wy;
            break;
        case ZR_SYS_FRACTION:
            if (client->sizeX == 0.0 || client->sizeY == 0.0) return 0;
            rx = wx / client->sizeX;
            ry = wy / client->sizeY;
            break;
        case ZR_SYS_CENTRED:
            rx = wx;
            ry = wy;
            break;
        case ZR_SYS_MAP:
            if (!WindowToMap(map, wx, wy, &rx, &ry)) return 0;
            break;
        case ZR_SYS_GEO: {
            double mx, my;
            if (!WindowToMap(map, wx, wy, &mx, &my)) return 0;
            // A window point over a wrapped Mercator copy has a map x beyond 0.9; the folding of
            // longitude in _ZrConvertGeo brings it back.
            if (!_ZrConvertGeo(map->projection, ZR_SYS_MAP, mx, my, ZR_SYS_GEO, &rx, &ry)) return 0;
            break;
        }
        default: { /* ZR_SYS_CELLS */
            const double nx = client->originX + wx, ny = client->originY - wy;
            // Flooring picks the cell that contains the point. In the example above, 0.016 gives 2
            // + 1 = 3 and 0.028 gives 1.75 + 1 = 2.75, so row 2. Unlike the way in, points left of
            // or above the window are not held at 1.
            rx = std::floor(nx * cells.ppu / cells.width + 1 + kCellSlack);
            ry = std::floor(ny * cells.aspect * cells.ppu / cells.height + 1 + kCellSlack);
            break;
        }
    }
    // Window input is not checked for NaN or infinity earlier, so this test catches it before
    // anything is written.
    if (!std::isfinite(rx) || !std::isfinite(ry)) return 0;
    *outX = rx;
    *outY = ry;
    return 1;
}

/* ---- Conversions with an overlay's own header (the runtime builder's) ------------ */

int _ZrOverlayConvert(ZrOverlayRecord *overlay, int32_t from, double a, double b, int32_t to, double *outA,
                      double *outB) {
    // A null overlay becomes a null header, with which conversions inside one system still
    // succeed.
    return _ZrConvertGeo(overlay ? &overlay->header : nullptr, from, a, b, to, outA, outB);
}

int _ZrOverlayProjectForward(ZrOverlayRecord *overlay, double latitude, double longitude, double *x,
                             double *y) {
    return overlay ? _ZrProjectForward(&overlay->header, latitude, longitude, x, y) : 0;
}
