// The bounds pass over a token metafile: a callback table that grows a box.
#include "metafile/players/nmfplyr/nmfmeasure.h"

#include <cstring>

#include "graphics/geometry/geometry.h"
#include "metafile/players/nmfplyr/nmfinterp.h"
#include "metafile/players/nmfplyr/nmfprivate.h"

namespace {

// One pass at a time; the state is reset at the start of each.
struct MeasureState {
    // Means something only once measured is set. Until then it is all zeros, which AddRect must
    // not merge with.
    WorldRect box;
    bool measured;
    // Multiplier from stream values to scaled ones: 1000 / n for the last mapping value n above 0,
    // and 1.0 before the first.
    double factor;
    bool stroked;
    // Already scaled when stored, so a mapping record that follows a width record leaves the pen
    // as it was.
    int32_t penWidth;
    bool clipped;
    int32_t clip[4]; // kept for a later use; images are not limited by it
};
MeasureState g_state;

// A stream value in scaled units. Rounded half away from zero: adding one half and
// truncating would move every negative coordinate one unit inwards even unscaled.
int32_t Scaled(int32_t v) { return GeoRound(v * g_state.factor); }

// Grows the box by one rectangle, top being the greatest y. The first rectangle replaces the
// zeroed box instead of being merged with it: a drawing that spans x 100 to 200 would otherwise
// come out as 0 to 200.
void AddRect(const WorldRect &r) {
    if (!g_state.measured) {
        g_state.box = r;
        g_state.measured = true;
        return;
    }
    // Plain extremes: a point or a straight line must widen the box too.
    WorldRect &b = g_state.box;
    if (r.left < b.left) b.left = r.left;
    if (r.right > b.right) b.right = r.right;
    if (r.top > b.top) b.top = r.top;
    if (r.bottom < b.bottom) b.bottom = r.bottom;
}

// Adds the bounds of some points, widened on each side by half the pen when the caller asks for it
// and an outline is on. A pen of 5 adds 2, the integer half. The sums are made in 64 bits and
// saturated, so a point near the edge of the 32-bit range does not wrap to the other side.
void AddPoints(const POINT *points, int count, bool stroke) {
    WorldRect r;
    MtxBoundsOfPoints(points, count, &r);
    if (stroke && g_state.stroked) {
        int32_t half = g_state.penWidth / 2;
        r.left = GeoSaturate(static_cast<int64_t>(r.left) - half);
        r.bottom = GeoSaturate(static_cast<int64_t>(r.bottom) - half);
        r.right = GeoSaturate(static_cast<int64_t>(r.right) + half);
        r.top = GeoSaturate(static_cast<int64_t>(r.top) + half);
    }
    AddRect(r);
}

// Turns the points in place about (x, y), which must be in the same scaled units as the points. An
// angle of 900 becomes 90000000; the largest product, 3599 * 100000, still fits 32 bits.
void Rotate(POINT *points, int count, int32_t angle, int32_t x, int32_t y) {
    if (angle == 0) return;
    AffineMatrix m;
    MtxIdentity(&m);
    // Tenths of a degree to millionths; whole turns dropped first so it cannot overflow.
    MtxRotateAbout(&m, (angle % 3600) * 100000, x, y);
    MtxTransformPoints(points, &m, count);
}

POINT Point(int64_t x, int64_t y) {
    POINT p;
    p.x = GeoSaturate(x);
    p.y = GeoSaturate(y);
    return p;
}

// Measures a centred rectangle by its four turned corners. Centre (100, 100) with 40 by 20 gives x
// 80 to 120 and y 90 to 110; an angle of 900 gives x 90 to 110 and y 80 to 120. The sums are
// 64-bit so that Point can saturate them.
void AddBox(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t angle) {
    int64_t x = Scaled(cx), y = Scaled(cy);
    int64_t hw = Scaled(width) / 2, hh = Scaled(height) / 2;
    POINT corners[4] = {Point(x - hw, y + hh), Point(x + hw, y + hh), Point(x + hw, y - hh), Point(x - hw, y - hh)};
    Rotate(corners, 4, angle, static_cast<int32_t>(x), static_cast<int32_t>(y));
    AddPoints(corners, 4, true);
}

// Affects the records that follow; what is already in the box stays. n of 500 gives a factor of 2,
// n of 2000 one half.
uint16_t WINAPI Mapping(int32_t n, void *) {
    // A factor of 0 or less would divide by zero or mirror; it is ignored.
    if (n > 0) g_state.factor = 1000.0 / n;
    return 0;
}

uint16_t WINAPI NoOutline(void *) {
    g_state.stroked = false;
    return 0;
}

uint16_t WINAPI Outline(int32_t, int32_t, int32_t, int32_t, const char *, int32_t, void *) {
    g_state.stroked = true;
    return 0;
}

// A dash record turns stroking on by itself, even after NoOutline.
uint16_t WINAPI Dash(int32_t, const int32_t *, void *) {
    g_state.stroked = true;
    return 0;
}

uint16_t WINAPI Width(int32_t n, void *) {
    g_state.penWidth = Scaled(n);
    return 0;
}

uint16_t WINAPI Clip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void *) {
    g_state.clipped = true;
    g_state.clip[0] = x1;
    g_state.clip[1] = y1;
    g_state.clip[2] = x2;
    g_state.clip[3] = y2;
    return 0;
}

uint16_t WINAPI MeasureRectangle(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t, int32_t angle, void *) {
    AddBox(cx, cy, width, height, angle);
    return 0;
}

uint16_t WINAPI MeasureEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t, int32_t, int32_t,
                        int32_t rotation, void *) {
    AddBox(cx, cy, width, height, rotation);
    return 0;
}

// Counts the two control points like the end point. A Bezier curve stays within the hull of its
// points, and its start comes from the record before, so the box may be too large but does not cut
// the curve.
uint16_t WINAPI Curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t, void *) {
    POINT points[3] = {Point(Scaled(x1), Scaled(y1)), Point(Scaled(x2), Scaled(y2)), Point(Scaled(x3), Scaled(y3))};
    AddPoints(points, 3, true);
    return 0;
}

uint16_t WINAPI Line(int32_t x, int32_t y, int32_t, void *) {
    POINT p = Point(Scaled(x), Scaled(y));
    AddPoints(&p, 1, true);
    return 0;
}

uint16_t WINAPI Move(int32_t x, int32_t y, void *) {
    POINT p = Point(Scaled(x), Scaled(y));
    AddPoints(&p, 1, true);
    return 0;
}

uint16_t WINAPI Bitmap(int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t, int32_t, int32_t,
                       const uint8_t *, void *) {
    POINT corners[2] = {Point(Scaled(x1), Scaled(y1)), Point(Scaled(x2), Scaled(y2))};
    AddPoints(corners, 2, false);
    return 0;
}

uint16_t WINAPI Text(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t alignment, int32_t, int32_t, int32_t,
                     const char *text, void *) {
    // Lines and the longest line in printable characters; a line feed counts only
    // after something printable.
    int64_t lines = 1, longest = 0, current = 0;
    int previous = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '\n') {
            if (previous > 31) ++lines;
            current = 0;
        } else if (*p > 31 && ++current > longest) {
            longest = current;
        }
        previous = *p;
    }
    int64_t X = Scaled(x), Y = Scaled(y), S = Scaled(size);
    // A line of n characters is taken as n - 1/2 sizes wide. Two lines at size 10 with a longest
    // line of 2 characters give a span of 30, so x runs from 0 to 15 and y from 0 to 30; centring
    // moves x back by 30 / 4 = 7.
    int64_t span = S * (2 * longest - 1);
    int64_t x1 = X, x2 = X + span / 2;
    if (alignment == 2) {
        x1 -= span / 4;
        x2 -= span / 4;
    } else if (alignment == 3) {
        x2 = X;
        x1 = X - span / 2;
    }
    POINT corners[2] = {Point(x1, Y), Point(x2, Y + S * (2 * lines - 1))};
    Rotate(corners, 2, angle, static_cast<int32_t>(X), static_cast<int32_t>(Y));
    AddPoints(corners, 2, true);
    return 0;
}

uint16_t WINAPI TextBox(int32_t x1, int32_t y1, int32_t, int32_t, int32_t, int32_t, int32_t x4, int32_t y4,
                        const char *, void *) {
    POINT corners[2] = {Point(Scaled(x1), Scaled(y1)), Point(Scaled(x4), Scaled(y4))};
    AddPoints(corners, 2, true);
    return 0;
}

uint16_t WINAPI IgnoreCharacter(int32_t, int32_t, int32_t, int32_t, int32_t, void *) { return 0; }
uint16_t WINAPI IgnoreValue(int32_t, void *) { return 0; }
uint16_t WINAPI IgnorePositions(int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const int32_t *,
                                const int32_t *, void *) {
    return 0;
}

NmfCallbackTable MakeTable() {
    NmfCallbackTable t;
    std::memset(&t, 0, sizeof(t));
    // Leaves out the whole-path operation, so paths arrive record by record at Curve, Line and
    // Move.
    t.count = 39;
    t.mapping = Mapping;
    t.noOutline = NoOutline;
    t.outline = Outline;
    t.dash = Dash;
    t.width = Width;
    t.clip = Clip;
    t.rectangle = MeasureRectangle;
    t.ellipse = MeasureEllipse;
    t.curveTo = Curve;
    t.lineTo = Line;
    t.moveTo = Move;
    t.bitmap = Bitmap;
    t.text = Text;
    t.textBox = TextBox;
    t.character = IgnoreCharacter;
    t.clipRegion = IgnoreValue;
    t.textPositions = IgnorePositions;
    return t;
}

const NmfCallbackTable g_table = MakeTable();

}  // namespace

const NmfCallbackTable *NmfMeasureTable() { return &g_table; }

int NmfMeasureStream(HMMIO stream, WorldRect *box) {
    WorldRectSet(box, 0, 0, 0, 0);
    if (mmioFlush(stream, 0) != MMSYSERR_NOERROR) return 0;
    LONG start = mmioSeek(stream, 0, SEEK_CUR);
    std::memset(&g_state, 0, sizeof(g_state));
    // Must follow the reset: a factor of 0 would collapse the coordinates to 0.
    g_state.factor = 1.0;
    // The pass sets the process-wide drawn flag like a real run would; putting it back keeps the
    // outer run's answer its own.
    int drawn = NmfGetDrawnFlag();
    int status = NmfInterpret(stream, &g_table, nullptr, 0, nullptr);
    NmfSetDrawnFlag(drawn);
    if (g_state.measured) *box = g_state.box;
    if (start < 0 || mmioSeek(stream, start, SEEK_SET) != start) return 0;
    return status;
}
