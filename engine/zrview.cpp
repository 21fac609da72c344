/* A map's focus, scale and extents, the scale units, the map-wide pick tolerance
 * and overlay factor, the style range that follows the scale, and the conversions
 * between normalised device coordinates and device pixels. */
#include "engine/zrmap.h"
#include "engine/zrint.h"

#include <cmath>

namespace {

// This is the reciprocal of kKmPerMile, so a value taken from miles to kilometres and back returns
// to itself up to rounding. The two must change together.
const double kMilesPerKm = 0.6213881811967936;
const double kKmPerMile = 1.6093;
const double kFeetPerMile = 5280.0;

/* The three factors the units need: kilometres per map unit, pixels per NDC unit in
 * y, and the client's longer usable side. */
struct ScaleFactors {
    double km; /* E x 1,000,000 */
    double pixels;
    double side;
};

// A factor that cannot be had stays 0, and Usable then refuses the units that need it. The map
// must not be null here; _ZrConvertScale checks that first.
ScaleFactors GetFactors(const ZrMapRecord *map) {
    ScaleFactors f = {0.0, 0.0, 0.0};
    f.km = _ZrKmPerMapUnit(map->projection) * 1e6;
    if (ZrClientRecord *client = map->client) {
        // Pixels in y follow the same extent times aspect as ZrMapToDevice, rounded to a whole
        // number: an extent of 800 and an aspect of 0.75 give 600.
        if (ZrDeviceData *d = _ZrInstanceData(client->instance))
            f.pixels = std::trunc(d->extent * d->aspect + 0.5);
        double w, h;
        _ZrClientUsableSize(client, &w, &h);
        f.side = w > h ? w : h;
    }
    return f;
}

// These are range tests, so the kilometre unit of each group must keep a value between its mile
// and foot units.
bool NeedsPixels(int32_t unit) { return unit >= ZR_SCALE_MILES_PIXEL && unit <= ZR_SCALE_FEET_PIXEL; }
bool NeedsSide(int32_t unit) { return unit >= ZR_SCALE_MILES_SIDE && unit <= ZR_SCALE_FEET_SIDE; }

/* A unit without its factor (no projection scale, no pixels, no size) has no value. */
bool Usable(int32_t unit, const ScaleFactors &f) {
    if (unit == ZR_SCALE_NDC_PER_MAP) return f.km != 0.0;
    if (NeedsPixels(unit)) return f.pixels != 0.0;
    if (NeedsSide(unit)) return f.side != 0.0;
    return true;
}

// Every conversion passes through kilometres per NDC unit, so each unit needs one formula here and
// its inverse in FromKm. The divisions rely on the caller having ruled out a zero value and zero
// factors.
double ToKm(int32_t unit, double v, const ScaleFactors &f) {
    switch (unit) {
        case ZR_SCALE_NDC_PER_MAP:
            // This unit runs the other way: a larger number means fewer kilometres. With a factor
            // of 22245.35, a scale of 10 gives about 2224.5 km per NDC unit, and the same division
            // in FromKm leads back to 10.
            return f.km / v;
        case ZR_SCALE_MILES_NDC:
            return v * kKmPerMile;
        case ZR_SCALE_KM_NDC:
            return v;
        case ZR_SCALE_FEET_NDC:
            return v / kFeetPerMile * kKmPerMile;
        case ZR_SCALE_MILES_PIXEL:
            // At 2 miles per pixel and 600 pixels per NDC unit, one NDC unit covers 1200 miles, or
            // 1931.16 km.
            return v * f.pixels * kKmPerMile;
        case ZR_SCALE_KM_PIXEL:
            return v * f.pixels;
        case ZR_SCALE_FEET_PIXEL:
            return v / kFeetPerMile * kKmPerMile * f.pixels;
        case ZR_SCALE_MILES_SIDE:
            // The value spans the whole longer side, so it is divided by that side's length in NDC
            // units: 100 miles over a side of 2 is 50 miles, or 80.465 km, per NDC unit.
            return v / f.side * kKmPerMile;
        case ZR_SCALE_KM_SIDE:
            return v / f.side;
        // Any other number would also end up here, so units must pass ValidUnit before ToKm or
        // FromKm is called.
        default: /* ZR_SCALE_FEET_SIDE */
            return v / kFeetPerMile * kKmPerMile / f.side;
    }
}

double FromKm(int32_t unit, double k, const ScaleFactors &f) {
    switch (unit) {
        case ZR_SCALE_NDC_PER_MAP:
            return f.km / k;
        case ZR_SCALE_MILES_NDC:
            return k * kMilesPerKm;
        case ZR_SCALE_KM_NDC:
            return k;
        case ZR_SCALE_FEET_NDC:
            return k * kFeetPerMile * kMilesPerKm;
        case ZR_SCALE_MILES_PIXEL:
            return k * kMilesPerKm / f.pixels;
        case ZR_SCALE_KM_PIXEL:
            return k / f.pixels;
        case ZR_SCALE_FEET_PIXEL:
            return k * kFeetPerMile * kMilesPerKm / f.pixels;
        case ZR_SCALE_MILES_SIDE:
            return k * kMilesPerKm * f.side;
        case ZR_SCALE_KM_SIDE:
            return k * f.side;
        default: /* ZR_SCALE_FEET_SIDE */
            return k * kFeetPerMile * kMilesPerKm * f.side;
    }
}

bool ValidUnit(int32_t unit) { return unit >= 0 && unit < ZR_SCALE_UNITS; }

/* Mercator x comes back into [-0.9, 0.9] in steps of 1.8 (360 degrees), in one
 * step however far out it lies. */
double WrapMercatorX(double x) {
    // Rounding up gives the fewest steps that bring x to 0.9 or below: for x = 5, 4.1 / 1.8 rounds
    // up to 3 steps and x becomes -0.4. Both ends of the range are kept as they are.
    if (x > 0.9) x -= 1.8 * std::ceil((x - 0.9) / 1.8);
    if (x < -0.9) x += 1.8 * std::ceil((-0.9 - x) / 1.8);
    /* The division can land one step short on a boundary. */
    if (x > 0.9) x -= 1.8;
    if (x < -0.9) x += 1.8;
    return x;
}

}  // namespace

/* ---- Scale ----------------------------------------------------------------------- */

double _ZrKmPerMapUnit(const ZrOverlayHeader *header) {
    // The result is in millions of kilometres, which GetFactors multiplies out. 0 means the
    // projection offers no scale, and conversions from or to ZR_SCALE_NDC_PER_MAP then fail.
    if (!header) return 0.0;
    const double *p = header->params;
    switch (header->projection) {
        case ZR_PROJ_OBLIQUE:
            return 0.0031889;
        case ZR_PROJ_PLATE_CARREE:
        case ZR_PROJ_MERCATOR:
        case ZR_PROJ_POLAR_EQUIDISTANT:
            return 0.0222453474628;
        case ZR_PROJ_POLAR_EQUAL_AREA:
            return 0.0111226737314;
        case ZR_PROJ_POLYCONIC:
            return p[1] != 0.0 ? 0.006372828 / p[1] : 0.0;
        case ZR_PROJ_TRANSVERSE_MERCATOR:
            // The product is tested rather than each parameter, because the product is the
            // divisor.
            return p[1] * p[6] != 0.0 ? 0.006372828 / (p[1] * p[6]) : 0.0;
        case ZR_PROJ_LINEAR:
            return p[0];
        default:
            return 0.0;
    }
}

void _ZrClientUsableSize(const ZrClientRecord *client, double *width, double *height) {
    double w = 0.0, h = 0.0;
    if (client) {
        w = client->sizeX - client->insets[0] - client->insets[1];
        h = client->sizeY - client->insets[2] - client->insets[3];
    }
    if (width) *width = w;
    if (height) *height = h;
}

int _ZrConvertScale(ZrMapRecord *map, int32_t from, double value, int32_t to, double *out) {
    if (!out) return 0;
    // Zero is refused before ToKm could divide by it, yet it is still written to the output. On
    // every other failure the output is left untouched, so callers must go by the return value.
    if (value == 0.0) {
        *out = value;
        return 0;
    }
    if (!map || !ValidUnit(from) || !ValidUnit(to)) return 0;
    const ScaleFactors f = GetFactors(map);
    if (!Usable(from, f) || !Usable(to, f)) return 0;
    const double k = ToKm(from, value, f);
    // FromKm may divide by k, so a result that underflowed to 0 or overflowed stops here.
    if (k == 0.0 || !std::isfinite(k)) return 0;
    const double u = FromKm(to, k, f);
    if (!std::isfinite(u)) return 0;
    *out = u;
    return 1;
}

// The scale is kept as NDC units per map unit whatever unit the caller uses. A value that cannot
// be converted counts as 0 and goes through the limit below, so the stored scale can change even
// when the answer is 0.
int ZrSetMapScale(ZrMapRecord *map, int32_t unit, double value) {
    if (!map) return 0;
    double scale = 0.0;
    const int converted = _ZrConvertScale(map, unit, value, ZR_SCALE_NDC_PER_MAP, &scale);
    if (!converted) scale = 0.0;
    map->scale = scale;

    double w, h;
    _ZrClientUsableSize(map->client, &w, &h);
    // This is the smallest scale allowed, at which two map units span the shorter usable side. For
    // a client of 2 by 1.5 it is 0.75, and a scale of 0.5 is raised to that.
    const double limit = (w < h ? w : h) / 2;
    /* NaN compares false, so it is caught here as well. */
    if (!(map->scale >= limit)) {
        _ZrDebugf("*ZrSetMapScale: Scale too big (%lf ZrNDCPerMCS)", map->scale);
        map->scale = limit;
        _ZrDebugf("ZrSetMapScale: Resetting to %lf ZrNDCPerMCS", map->scale);
    }
    // A scale raised to the limit still counts as success; only a failed conversion skips the
    // style range.
    if (!converted) return 0;
    if (map->styleSheet) _ZrSelectStyleRange(map, map->styleSheet);
    return 1;
}

int ZrGetMapScale(ZrMapRecord *map, int32_t unit, double *value) {
    // A stored scale of 0 means that none is set.
    if (!map || !value || !ValidUnit(unit) || map->scale == 0.0) return 0;
    return _ZrConvertScale(map, ZR_SCALE_NDC_PER_MAP, map->scale, unit, value);
}

void _ZrSelectStyleRange(ZrMapRecord *map, ZrStyleSheetRecord *sheet) {
    if (!map || !sheet) return;
    const int32_t count = sheet->count < ZR_STYLE_RANGES ? sheet->count : ZR_STYLE_RANGES;
    if (count <= 0) return;
    double miles;
    if (ZrGetMapScale(map, ZR_SCALE_MILES_NDC, &miles)) {
        int32_t chosen = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The lower bound is exclusive and the upper inclusive, so with ranges 0 to 100 and
            // 100 to 500, exactly 100 miles per NDC unit picks the first. The first match wins,
            // and without a match entry 0 is used.
            if (sheet->ranges[i].lower < miles && sheet->ranges[i].upper >= miles) {
                chosen = i;
                break;
            }
        }
        sheet->current = chosen;
    }
    // When the scale could not be read, the earlier choice stays, so it must still be checked
    // against the count before it is used as an index.
    if (sheet->current < 0 || sheet->current >= count) sheet->current = 0;
    const ZrStyleRange &r = sheet->ranges[sheet->current];
    ZrSetBackgroundColor(map->client, r.background);
    ZrSetHighlightColor(map->client, r.highlight);
    ZrSetContrastColor(map->client, r.contrast);
}

/* ---- Focus and view ----------------------------------------------------------------- */

int ZrGetMapFocus(ZrMapRecord *map, int32_t system, double *x, double *y) {
    if (!map) return 0;
    return ZrConvertCoords(map, ZR_SYS_MAP, map->focusX, map->focusY, system, x, y);
}

// The focus is written only after both coordinates have passed, so a refused call leaves it as it
// was.
int ZrSetMapView(ZrMapRecord *map, int32_t system, double x, double y) {
    if (!map) return 0;
    double mx, my;
    if (!ZrConvertCoords(map, system, x, y, ZR_SYS_MAP, &mx, &my)) return 0;
    if (!std::isfinite(mx) || !std::isfinite(my)) return 0;
    if (map->projection->projection == ZR_PROJ_MERCATOR) {
        // Mercator x is wrapped instead of being tested against the x extents; y is tested for
        // every projection.
        mx = WrapMercatorX(mx);
    } else if (!(mx >= map->extents[0] && mx <= map->extents[1])) {
        return 0;
    }
    if (!(my >= map->extents[2] && my <= map->extents[3])) return 0;
    map->focusX = mx;
    map->focusY = my;
    if (map->styleSheet) _ZrSelectStyleRange(map, map->styleSheet);
    return 1;
}

// A given overlay takes precedence over the map. For ZR_SYS_GEO the x outputs carry latitude and
// the y outputs longitude.
int ZrGetMapExtents(ZrMapRecord *map, ZrOverlayRecord *overlay, int32_t system, double *xMin, double *xMax,
                    double *yMin, double *yMax) {
    if (!map && !overlay) return 0;
    if (system != ZR_SYS_MAP && system != ZR_SYS_GEO) return 0;
    const double *e;
    const ZrOverlayHeader *header;
    if (!overlay) {
        if (ZrExtentsEmpty(map->extents)) return 0;
        e = map->extents;
        header = map->projection;
    } else {
        if (overlay->kind != ZR_OVL_RUNTIME && overlay->kind != ZR_OVL_FILE &&
            overlay->kind != ZR_OVL_LIBRARY)
            return 0;
        e = overlay->extents;
        header = &overlay->header;
    }
    double box[4] = {e[0], e[1], e[2], e[3]};
    if (system == ZR_SYS_GEO) {
        // The geographic box is taken from the four projected corners. If one of them has no
        // inverse, the call fails before any output is written.
        const double corners[4][2] = {{e[0], e[2]}, {e[0], e[3]}, {e[1], e[2]}, {e[1], e[3]}};
        for (int i = 0; i < 4; ++i) {
            double lat, lon;
            if (!_ZrProjectInverse(header, corners[i][0], corners[i][1], &lat, &lon)) return 0;
            // The first corner overwrites the map coordinates that box started with; otherwise
            // they would be compared with degrees.
            if (i == 0 || lat < box[0]) box[0] = lat;
            if (i == 0 || lat > box[1]) box[1] = lat;
            if (i == 0 || lon < box[2]) box[2] = lon;
            if (i == 0 || lon > box[3]) box[3] = lon;
        }
    }
    if (xMin) *xMin = box[0];
    if (xMax) *xMax = box[1];
    if (yMin) *yMin = box[2];
    if (yMax) *yMax = box[3];
    return 1;
}

/* ---- Map-wide parameters ------------------------------------------------------------- */

void ZrSetPickTolerance(ZrMapRecord *map, double tolerance) {
    if (map) map->pickTolerance = tolerance;
}

int ZrSetOverlayFactor(ZrMapRecord *map, ZrOverlayRecord *overlay, double factor) {
    if (!map) return 0;
    // A null overlay stands for all entries. The walk does not stop at a match, and the answer is
    // 1 even when nothing matched.
    for (ZrMapOverlay *b = map->overlays; b; b = b->next)
        if (!overlay || b->overlay == overlay) b->displayFactor = factor;
    return 1;
}

/* ---- Pixels and NDC ------------------------------------------------------------------ */

int ZrMapToDevice(int32_t instance, double x, double y, int16_t *px, int16_t *py) {
    // Adding 0.5 before the cast rounds to the nearest pixel for positive coordinates: with an
    // extent of 800 and an aspect of 0.75, the point (0.5, 0.5) becomes (400, 300). Without
    // instance data the extent is 0 and finite coordinates give pixel (0, 0).
    ZrDeviceData *d = _ZrInstanceData(instance);
    double ppu = d ? d->extent : 0.0, aspect = d ? d->aspect : 1.0;
    *px = static_cast<int16_t>(static_cast<int32_t>(ppu * x + 0.5));
    *py = static_cast<int16_t>(static_cast<int32_t>(ppu * y * aspect + 0.5));
    return 1;
}

int ZrDeviceToMap(int32_t instance, int16_t px, int16_t py, double *x, double *y) {
    ZrDeviceData *d = _ZrInstanceData(instance);
    // A missing instance or a zero divisor gives the origin and still answers 1, so the return
    // value does not tell this case apart.
    if (!d || d->extent == 0.0 || d->aspect == 0.0) {
        *x = *y = 0.0;
        return 1;
    }
    *x = px / d->extent;
    *y = py / d->extent / d->aspect;
    return 1;
}
