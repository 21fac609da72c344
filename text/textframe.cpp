/* Shaped frames: the outline flattened into closed polygons (the crossing table), the
 * x values where a horizontal line crosses it, clipped to a column, and the stretches
 * that a band's two edges share. */
#include <cstdlib>
#include <cstring>

#include "graphics/geometry/geometry.h"
#include "text/text.h"

namespace {

// Type bytes fall into four ranges: below 0x40 starts a subpath, 0x40 to 0x7F is a line end, 0x80
// to 0xBF a curve end, and 0xC0 upwards a control point. Line ends have no test of their own; they
// are what the other three leave.
bool IsStart(uint8_t t) { return t < 0x40; }
bool IsCurveEnd(uint8_t t) { return t >= 0x80 && t < 0xC0; }
bool IsControl(uint8_t t) { return t >= 0xC0; }

/* A curve end flattens only with two control points and a point before them in its
 * own subpath; otherwise it is a line end. */
bool FlattensAsCurve(const uint8_t *types, int j, int subStart) {
    // The j - 3 test stands before the two control tests so that they read inside the subpath.
    return IsCurveEnd(types[j]) && j - 3 >= subStart && IsControl(types[j - 1]) && IsControl(types[j - 2]);
}

// Crossing tests multiply these signs instead of the 64-bit differences, so a product stays within
// -1 to 1.
int32_t Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// Works in two passes: the first counts the flattened points, the second writes them into one
// shared block. Both must classify points alike, or the second would outrun its slots. The first
// point opens a subpath whatever its type. The result is released with DestroyCrossingTable.
TextCrossingTable *FlattenCrossingTable(const POINT *points, const uint8_t *types, int count, int segments) {
    if (!points || !types || count <= 0 || segments <= 0) return nullptr;
    // Per subpath: the points it will hold (one spare slot for closing it).
    int subpaths = 1;
    for (int j = 1; j < count; j++)
        if (IsStart(types[j])) subpaths++;
    int32_t *counts = static_cast<int32_t *>(std::calloc(subpaths, sizeof(int32_t)));
    POINT **starts = static_cast<POINT **>(std::calloc(subpaths, sizeof(POINT *)));
    TextCrossingTable *table = static_cast<TextCrossingTable *>(std::calloc(1, sizeof(TextCrossingTable)));
    int64_t total = 0;
    {
        int k = 0, subStart = 0;
        int32_t n = 1;
        for (int j = 1; j < count; j++) {
            if (IsStart(types[j])) {
                // The extra one is the closing slot. A start, a line end and a curve at 16
                // segments give n = 1 + 1 + 16 = 18, so 19 slots.
                total += n + 1;
                k++;
                subStart = j;
                n = 1;
            } else if (FlattensAsCurve(types, j, subStart)) {
                n += segments;
            } else if (!IsControl(types[j])) {
                n += 1;
            }
        }
        total += n + 1;
    }
    // An outline needing 2^26 points or more is treated like a failed allocation and leaves
    // through the cleanup below.
    POINT *all = total < (1 << 26) ? static_cast<POINT *>(std::calloc(static_cast<size_t>(total), sizeof(POINT))) : nullptr;
    POINT *curve = static_cast<POINT *>(std::calloc(static_cast<size_t>(segments) + 1, sizeof(POINT)));
    if (!counts || !starts || !table || !all || !curve) {
        std::free(counts);
        std::free(starts);
        std::free(table);
        std::free(all);
        std::free(curve);
        return nullptr;
    }
    table->subpathCount = subpaths;
    table->starts = starts;
    table->counts = counts;
    int k = 0, subStart = 0;
    POINT *cur = all;
    starts[0] = cur;
    cur[0] = points[0];
    int32_t n = 1;
    for (int j = 1; j < count; j++) {
        if (IsStart(types[j])) {
            counts[k] = n;
            cur += n + 1;
            starts[++k] = cur;
            cur[0] = points[j];
            n = 1;
            subStart = j;
        } else if (FlattensAsCurve(types, j, subStart)) {
            // The curve begins at the last point written, because points[j - 3] may itself be a
            // control point that was skipped.
            const POINT seg[4] = {cur[n - 1], points[j - 2], points[j - 1], points[j]};
            if (BezSplitBezier(seg, curve, segments) < 0) {
                for (int s = 1; s <= segments; s++) curve[s] = points[j];  // no subdivision: a chord
            }
            for (int s = 1; s <= segments; s++) cur[n - 1 + s] = curve[s];
            cur[n - 1] = curve[0];
            n += segments;
        } else if (!IsControl(types[j])) {
            cur[n++] = points[j];
        }
    }
    counts[k] = n;
    std::free(curve);
    return table;
}

// Keeps the first and last point of each run of equal y, then closes the polygon. Writing in place
// works because a run never gets longer.
void SimplifyCrossingTable(TextCrossingTable *table) {
    if (!table) return;
    for (int k = 0; k < table->subpathCount; k++) {
        POINT *p = table->starts[k];
        const int32_t n = table->counts[k];
        if (n <= 0) continue;
        int32_t out = 0;
        for (int32_t i = 0; i < n;) {
            int32_t j = i;
            while (j + 1 < n && p[j + 1].y == p[i].y) j++;
            p[out++] = p[i];
            if (j > i) p[out++] = p[j];
            i = j + 1;
        }
        // An outline that begins with a horizontal run and ends at the same height is closed by
        // moving its first point: (5,0) (10,0) (10,10) (0,10) (0,0) becomes (0,0) (10,0) (10,10)
        // (0,10) (0,0).
        if (out >= 2 && p[0].y == p[1].y && p[1].y == p[out - 1].y) {
            p[0] = p[out - 1];
        } else {
            p[out++] = p[0];  // the slot kept spare for this
        }
        table->counts[k] = out;
    }
}

TextCrossingTable *BuildCrossingTable(const POINT *points, const uint8_t *types, int count) {
    TextCrossingTable *t = FlattenCrossingTable(points, types, count, 16);
    SimplifyCrossingTable(t);
    return t;
}

// Y grows upwards, so the top is the largest y; a null table or one without points gives
// INT32_MIN.
int32_t CrossingTableTop(const TextCrossingTable *table) {
    int32_t top = INT32_MIN;
    for (int k = 0; table && k < table->subpathCount; k++)
        for (int32_t i = 0; i < table->counts[k]; i++)
            if (table->starts[k][i].y > top) top = table->starts[k][i].y;
    return top;
}

int32_t CrossingTableBottom(const TextCrossingTable *table) {
    int32_t bottom = INT32_MAX;
    for (int k = 0; table && k < table->subpathCount; k++)
        for (int32_t i = 0; i < table->counts[k]; i++)
            if (table->starts[k][i].y < bottom) bottom = table->starts[k][i].y;
    return bottom;
}

int ScanlineCrossings(const TextCrossingTable *table, int32_t y, int32_t *out, int maximum) {
    if (!table || !out || maximum <= 0) return 0;
    int written = 0;
    for (int k = 0; k < table->subpathCount && written < maximum; k++) {
        const POINT *p = table->starts[k];
        const int32_t m = table->counts[k];
        if (m < 3) continue;
        auto dy = [&](int32_t i) { return static_cast<int64_t>(p[i].y) - y; };
        // A vertex on the line counts unless both neighbours lie on the same side, so a peak that
        // merely touches the line adds nothing. Vertex 0 is repeated at m - 1, hence its previous
        // neighbour is m - 2.
        if (dy(0) == 0 && Sign(dy(m - 2)) * Sign(dy(1)) <= 0) out[written++] = p[0].x;
        for (int32_t j = 1; j < m && written < maximum; j++) {
            if (dy(j) == 0 && j != m - 1) {
                if (Sign(dy(j - 1)) * Sign(dy(j + 1)) <= 0) out[written++] = p[j].x;
            } else if (Sign(dy(j - 1)) * Sign(dy(j)) < 0) {
                // For the edge (10,0) to (5,10) at y = 4, num is (10 - 5) * 6 = 30 and den is 6 +
                // 4 = 10, so x is 5 + 3 = 8.
                const int64_t num = (static_cast<int64_t>(p[j - 1].x) - p[j].x) * dy(j);
                const int64_t den = dy(j) - dy(j - 1);
                out[written++] = static_cast<int32_t>(p[j].x + num / den);
            }
        }
    }
    GeoSortInts(out, written);
    return written;
}

// Builds the table on first use and keeps it in the frame. Returns -1 when there is no table or no
// crossing, but 0 when the line crosses the shape outside the column.
int ColumnCrossings(TextFlowFrame *frame, int32_t *out, int32_t y, int column) {
    if (!frame || !out) return -1;
    if (!frame->crossingTable) {
        if (frame->flowFlags & FLOW_RECTANGULAR) return -1;
        frame->crossingTable = BuildCrossingTable(frame->ShapePoints(), frame->nodeTypes, frame->bottom);
        if (!frame->crossingTable) return -1;
    }
    int32_t x[TEXT_MAX_CROSSINGS];
    int n = ScanlineCrossings(frame->crossingTable, y, x, TEXT_MAX_CROSSINGS);
    if (n == 0) return -1;
    // Values are used as left and right pairs, so an odd last one is dropped: 5 becomes 4.
    n &= ~1;
    int columns = frame->columnCount;
    if (columns < 1) columns = 1;
    if (columns > TEXT_MAX_COLUMNS) columns = TEXT_MAX_COLUMNS;
    if (columns < 2) {
        std::memcpy(out, x, sizeof(int32_t) * n);
        return n;
    }
    if (column < 0) column = 0;
    if (column >= columns) column = columns - 1;
    int64_t left = 0;
    // Entry [0] is a column's width and [1] the gap after it; widths of 100 with a gap of 20 put
    // column 1 at 120 to 220.
    for (int c = 0; c < column; c++) left += static_cast<int64_t>(frame->columns[c][0]) + frame->columns[c][1];
    const int64_t right = left + frame->columns[column][0];
    int written = 0;
    for (int i = 0; i + 1 < n; i += 2) {
        const int64_t a = x[i] > left ? x[i] : left;
        const int64_t b = x[i + 1] < right ? x[i + 1] : right;
        if (a < b) {
            out[written++] = static_cast<int32_t>(a);
            out[written++] = static_cast<int32_t>(b);
        }
    }
    return written;
}

// Returns -2 when the upper edge has no crossings, -1 when the lower has none, and 0 when the two
// share nothing. Upper 0..10, 20..30 with lower 5..25 gives 5..10, 20..25. The result can hold
// more pairs than either edge alone.
int BandIntervals(TextFlowFrame *frame, int32_t *out, int32_t upperY, int32_t lowerY, int column) {
    int32_t a[TEXT_MAX_CROSSINGS], b[TEXT_MAX_CROSSINGS];
    const int na = ColumnCrossings(frame, a, upperY, column);
    if (na < 0) return -2;
    const int nb = ColumnCrossings(frame, b, lowerY, column);
    if (nb < 0) return -1;
    int written = 0;
    for (int i = 0; i + 1 < na; i += 2) {
        for (int j = 0; j + 1 < nb; j += 2) {
            const int32_t s = a[i] > b[j] ? a[i] : b[j];
            const int32_t e = a[i + 1] < b[j + 1] ? a[i + 1] : b[j + 1];
            if (s < e) {
                out[written++] = s;
                out[written++] = e;
            }
        }
    }
    return written;
}

void DestroyCrossingTable(TextCrossingTable *table) {
    if (!table) return;
    // The points of all subpaths are one block that begins at starts[0], so this single call frees
    // them.
    if (table->starts) std::free(table->starts[0]);
    std::free(table->starts);
    std::free(table->counts);
    std::free(table);
}
