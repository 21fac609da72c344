/* Instruction handlers: attributes, name sets, bounding boxes, lines clipped into
 * runs, and fills scan-converted into boxes by the non-zero winding rule. Devices
 * that draw whole paths themselves get the stored points instead. */
#include "engine/dlist/dlrun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

const DlHandlerTable dl_handler_table = {dl_attr_handler, dl_nameset_handler, dl_bbox_handler,
                                         dl_line_handler, dl_fill_handler};

namespace {

int16_t ToInt16(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

int64_t ShiftDown(int64_t v, int shift) {
    if (shift <= 0) return v;
    if (shift >= 63) return v < 0 ? -1 : 0;
    return v >> shift;
}

/* Floor division. Device coordinates keep nearly every operand within 32 bits, where
 * the processor divides in one instruction instead of a library call. */
int64_t FloorDiv(int64_t a, int64_t b) {
    if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b)) {
        const int32_t a32 = static_cast<int32_t>(a), b32 = static_cast<int32_t>(b);
        int32_t q = a32 / b32;
        if ((a32 % b32 != 0) && ((a32 < 0) != (b32 < 0))) --q;
        return q;
    }
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void SendPolyline(DlState *s, int32_t count, const int16_t *points) {
    if (s->callback && s->callback->polyline)
        s->callback->polyline(s, s->callback->user, count, points);
    else
        _md_draw_polyline(s, count, points);
}

/* ---- Attributes ------------------------------------------------------------- */

void TextSize(DlState *s, int32_t size) {
    if (s->textScale == 0.0) return;
    ZrDeviceData *d = _ZrWindowDeviceData(s->window);
    if (!d) return;
    double m = (24.0 / s->textScale) * size * d->extent;
    s->textWidth = ToInt16(m);
    s->textHeight = ToInt16(m * d->aspect);
    s->textShiftX = s->textShiftY = 18;
}

/* Built in fixed-point mode as well: font 0 draws through the text matrix there too,
 * and one left from an earlier caller (or the identity) throws the glyphs across the
 * window. */
void TextPath(DlState *s, const uint32_t *ip, bool turn) {
    if (s->textScale == 0.0) return;
    int64_t dx = dl_half(ip, 0), dy = dl_half(ip, 1);
    if (turn) {
        const DlFixedMatrix &f = s->fixed;
        int64_t a = f.a, b = f.b, c = f.c, d = f.d;
        int diff = f.shiftX - f.shiftY;
        if (diff > 0) {
            a = ShiftDown(a, diff);
            b = ShiftDown(b, diff);
        } else if (diff < 0) {
            c = ShiftDown(c, -diff);
            d = ShiftDown(d, -diff);
        }
        int64_t tx = (a * dx + b * dy) >> 15, ty = (c * dx + d * dy) >> 15;
        dx = tx;
        dy = ty;
    }
    double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    if (length == 0.0) return;
    double t = s->textWidth / (16.0 * length);
    const double m[6] = {dx * t, dy * t, dy * t, -dx * t, 2000.0, 2000.0};
    /* Features of one style set the same path again and again: the fixed form of the
     * same matrix stands as it is. Every feature may set its own path and draw no text
     * (its name hidden): the fixed form waits until text is drawn. This matrix always
     * converts (its terms lie within the text width and 2000). */
    if (std::memcmp(m, s->textMatrix, sizeof m) == 0) return;
    std::memcpy(s->textMatrix, m, sizeof m);
    s->textFixedStale = true;
}

void TextScaledPath(DlState *s, const uint32_t *ip) {
    if (dl_count_of(ip) < 4) return;
    double dx, dy;
    std::memcpy(&dx, ip + 1, sizeof dx);
    std::memcpy(&dy, ip + 3, sizeof dy);
    const double local[6] = {dx, -1.25 * dy, dy, 1.25 * dx, 0.0, 0.0};
    dl_matrix_multiply(s->matrix, local, s->textMatrix);
    s->textMatrix[4] = s->textMatrix[5] = 2000.0;
    /* Made at once: a matrix from the list may fail to convert, and the fixed form
     * then keeps the last one that did. */
    dl_matrix_to_fixed(s->textMatrix, &s->textFixed);
    s->textFixedStale = false;
}

/* ---- Lines ------------------------------------------------------------------ */

struct ClipWindow {
    int32_t xMin, xMax, yMin, yMax;
    uint32_t edges; /* the edge bits of the state flags: only these are clipped */
};

uint32_t Outcode(const ClipWindow &w, int64_t x, int64_t y) {
    uint32_t code = 0;
    if (x < w.xMin) code |= DL_FLAG_CLIP_LEFT;
    if (x > w.xMax) code |= DL_FLAG_CLIP_RIGHT;
    if (y < w.yMin) code |= DL_FLAG_CLIP_LOWER;
    if (y > w.yMax) code |= DL_FLAG_CLIP_UPPER;
    return code & w.edges;
}

/* Cohen-Sutherland on half device units; intersections are taken along the whole
 * segment from its first end, dividing toward zero. */
bool ClipSegment(const ClipWindow &w, const int32_t in[4], uint32_t c0, uint32_t c1, int32_t out[4]) {
    int64_t p[4] = {in[0], in[1], in[2], in[3]};
    const int64_t x0 = in[0], y0 = in[1], dx = int64_t(in[2]) - in[0], dy = int64_t(in[3]) - in[1];
    uint32_t c[2] = {c0, c1};
    for (int round = 0; round < 8; ++round) {
        if (c[0] & c[1]) return false;
        if (!c[0] && !c[1]) {
            for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(p[i]);
            return true;
        }
        int end = c[0] ? 0 : 1;
        uint32_t code = c[end];
        int64_t x, y;
        if (code & DL_FLAG_CLIP_LEFT) {
            x = w.xMin;
            y = y0 + (x - x0) * dy / dx;
        } else if (code & DL_FLAG_CLIP_RIGHT) {
            x = w.xMax;
            y = y0 + (x - x0) * dy / dx;
        } else if (code & DL_FLAG_CLIP_LOWER) {
            y = w.yMin;
            x = x0 + (y - y0) * dx / dy;
        } else {
            y = w.yMax;
            x = x0 + (y - y0) * dx / dy;
        }
        p[2 * end] = x;
        p[2 * end + 1] = y;
        c[end] = Outcode(w, x, y);
    }
    return false;
}

/* The run being collected for the device. */
struct Run {
    DlState *s;
    int32_t count;
    int16_t points[2 * DL_POINT_BATCH];

    void Put(int32_t hx, int32_t hy) {
        int16_t x = dl_clamp16(int64_t(hx >> 1) + s->outX);
        int16_t y = dl_clamp16(int64_t(hy >> 1) + s->outY);
        if (count >= 2 && points[2 * count - 2] == x && points[2 * count - 1] == y) return;
        points[2 * count] = x;
        points[2 * count + 1] = y;
        if (++count == DL_POINT_BATCH) {
            SendPolyline(s, count, points);
            points[0] = x;
            points[1] = y;
            count = 1;
        }
    }
    void End() {
        if (count >= 2) SendPolyline(s, count, points);
        count = 0;
    }
};

/* ---- Fills ------------------------------------------------------------------ */

/* An edge of the scan converter. I is the width of its arithmetic: 32 bits when every
 * point of the fill lies within kNarrowReach of the origin, so that no product of two
 * differences passes 2^30 and the processor's own division serves; 64 bits else. */
template <typename I>
struct Edge {
    int32_t first, end; /* rows first .. end - 1, within the window */
    I x, error;         /* x at the current row, and the fraction error / dy */
    I dy, remainder, step, dx;
    int32_t direction;
    int32_t sameRow; /* previous edge that starts on the same row, -1 for none */
};

const int64_t kNarrowReach = int64_t(1) << 14;

struct Polygon {
    const uint32_t *points;
    int32_t count;
};

/* Walks the polygons of a FILL: calls f(points, count) for each one that lies
 * wholly within the instruction's data. */
template <typename F>
void ForEachPolygon(const uint32_t *ip, F f) {
    int32_t count = dl_count_of(ip);
    if (dl_code_of(ip) == DL_POLYGON) {
        f(ip + 1, count);
        return;
    }
    if (dl_code_of(ip) != DL_POLYGON_SET || count < 2) return;
    int32_t polygons = static_cast<uint16_t>(dl_half(ip, 0));
    int32_t at = 1; /* longword holding the next point count */
    int32_t lead = 1;
    for (int32_t i = 0; i < polygons; ++i) {
        if (at + lead > count) return;
        int32_t n = static_cast<uint16_t>(dl_half(ip, 2 * at));
        int32_t start = at + lead;
        if (start + n > count) return;
        f(ip + 1 + start, n);
        at = start + n;
        lead = 4;
    }
}

/* A fill's points in device units, and the scan converter's tables: kept from one
 * fill to the next, so that a refresh allocates nothing per feature. */
struct ScanScratch {
    std::vector<int64_t> xs, ys;
    std::vector<Edge<int32_t>> narrow;
    std::vector<Edge<int64_t>> wide;
    std::vector<int32_t> active;
    std::vector<int32_t> rowHeads;
    std::vector<int16_t> device; /* a polygon for the device, in pixels */
} g_scan;

template <typename I>
struct Scan {
    DlState *s;
    int32_t rowMin, rowMax, colMin, colMax;
    /* The rows the fill's points reach within the window: only these are scanned. */
    int32_t rowFirst, rowLast;
    Edge<I> *edges;
    int32_t edgeCount;
    int32_t *rowHeads; /* last edge starting on each row from rowFirst, -1 for none */
    int32_t *active;
    int32_t activeCount;

    void AddEdge(I xa0, I ya0, I xb0, I yb0) {
        if (ya0 == yb0) return;
        I xa = xa0, ya = ya0, xb = xb0, yb = yb0;
        int32_t direction = -1;
        if (ya0 > yb0) {
            xa = xb0, ya = yb0, xb = xa0, yb = ya0;
            direction = 1; /* drawn upward */
        }
        I first = ya > rowMin ? ya : I(rowMin);
        I end = yb < I(rowMax) + 1 ? yb : I(rowMax) + 1;
        if (first >= end) return;
        Edge<I> &e = edges[edgeCount];
        e.first = static_cast<int32_t>(first);
        e.end = static_cast<int32_t>(end);
        e.dx = xb - xa;
        e.dy = yb - ya;
        e.step = I(FloorDiv(e.dx, e.dy));
        e.remainder = e.dx - e.step * e.dy;
        I k = (first - ya) * e.dx;
        I whole = k ? I(FloorDiv(k, e.dy)) : 0; /* most edges start inside the window */
        e.x = xa + whole;
        e.error = k - whole * e.dy;
        e.direction = direction;
        int32_t row = e.first - rowFirst;
        e.sameRow = rowHeads[row];
        rowHeads[row] = edgeCount++;
    }

    /* Side runs: edges wholly left or right of the window only count for the
     * winding, so each chain of them becomes one vertical edge just outside. */
    int runSide = 0;
    I runFrom = 0, runTo = 0;

    void EndRun() {
        if (!runSide) return;
        I lo = I(rowMin) - 1, hi = I(rowMax) + 1;
        I from = runFrom < lo ? lo : (runFrom > hi ? hi : runFrom);
        I to = runTo < lo ? lo : (runTo > hi ? hi : runTo);
        I x = runSide < 0 ? I(colMin) - 1 : I(colMax) + 1;
        AddEdge(x, from, x, to);
        runSide = 0;
    }

    /* One ring of n points already in device units. */
    void AddRing(const int64_t *xs, const int64_t *ys, int32_t n) {
        if (n < 1) return;
        I px = I(xs[n - 1]), py = I(ys[n - 1]);
        for (int32_t i = 0; i < n; ++i) {
            const I cx = I(xs[i]), cy = I(ys[i]);
            int side = 2; /* 2: an ordinary edge, 0: dropped */
            if ((py < rowMin && cy < rowMin) || (py > rowMax && cy > rowMax))
                side = 0;
            else if (px < colMin && cx < colMin)
                side = -1;
            else if (px > colMax && cx > colMax)
                side = 1;
            else if (py == cy)
                side = 0;
            if (side == -1 || side == 1) {
                if (runSide != side) {
                    EndRun();
                    runSide = side;
                    runFrom = py;
                }
                runTo = cy;
            } else {
                EndRun();
                if (side == 2) AddEdge(px, py, cx, cy);
            }
            px = cx, py = cy;
        }
        EndRun();
    }

    static bool Before(const Edge<I> &p, const Edge<I> &q) {
        if (p.x != q.x) return p.x < q.x;
        return p.error * q.dy < q.error * p.dy;
    }

    void SortActive() {
        for (int32_t i = 1; i < activeCount; ++i) {
            int32_t e = active[i], j = i;
            while (j > 0 && Before(edges[e], edges[active[j - 1]])) {
                active[j] = active[j - 1];
                --j;
            }
            active[j] = e;
        }
    }

    /* Sends the spans of one row for the rows y1..y2; false on a hit. */
    bool Spans(int32_t y1, int32_t y2) {
        int32_t sum = 0;
        I start = 0, spanFrom = 0, spanTo = -1;
        bool pending = false;
        for (int32_t i = 0; i < activeCount; ++i) {
            const Edge<I> &e = edges[active[i]];
            int32_t before = sum;
            sum += e.direction;
            if (before == 0 && sum != 0) {
                start = e.x + (e.error != 0 ? 1 : 0);
            } else if (before != 0 && sum == 0) {
                I stop = e.error == 0 ? e.x - 1 : e.x;
                if (start > stop) continue;
                if (pending && start == spanTo + 1) {
                    spanTo = stop;
                    continue;
                }
                if (pending && !Box(spanFrom, spanTo, y1, y2)) return false;
                pending = true;
                spanFrom = start;
                spanTo = stop;
            }
        }
        return !pending || Box(spanFrom, spanTo, y1, y2);
    }

    bool Box(I x1, I x2, int32_t y1, int32_t y2) {
        if (x1 < colMin) x1 = colMin;
        if (x2 > colMax) x2 = colMax;
        if (x1 > x2) return true;
        if (s->mode == DL_MODE_HIT) {
            s->hit = 1;
            return false;
        }
        _md_fill_box(s, static_cast<int32_t>(x1 + s->outX), y1 + s->outY, static_cast<int32_t>(x2 + s->outX),
                     y2 + s->outY);
        return true;
    }

    void Run() {
        int32_t rows = rowLast - rowFirst + 1;
        int32_t nextStart = 0; /* row index from which the next start is searched */
        for (int32_t r = rowFirst; r <= rowLast;) {
            int32_t index = r - rowFirst;
            for (int32_t e = rowHeads[index]; e >= 0; e = edges[e].sameRow) active[activeCount++] = e;
            int32_t kept = 0;
            for (int32_t i = 0; i < activeCount; ++i)
                if (edges[active[i]].end > r) active[kept++] = active[i];
            activeCount = kept;
            SortActive();

            if (nextStart <= index) nextStart = index + 1;
            while (nextStart < rows && rowHeads[nextStart] < 0) ++nextStart;
            bool slanted = false;
            int32_t bandEnd = rowFirst + nextStart - 1; /* rows before the next start */
            for (int32_t i = 0; i < activeCount; ++i) {
                const Edge<I> &e = edges[active[i]];
                if (e.dx != 0) slanted = true;
                if (e.end - 1 < bandEnd) bandEnd = e.end - 1;
            }
            if (slanted) bandEnd = r;
            if (bandEnd > rowLast) bandEnd = rowLast;

            if (activeCount && !Spans(r, bandEnd)) return;
            if (!activeCount && nextStart >= rows) return;

            for (int32_t i = 0; i < activeCount; ++i) {
                Edge<I> &e = edges[active[i]];
                if (!e.dx) continue;
                e.x += e.step;
                e.error += e.remainder;
                if (e.error >= e.dy) {
                    e.x += 1;
                    e.error -= e.dy;
                }
            }
            r = bandEnd + 1;
        }
    }
};

/* Grows a scratch table; false when memory runs out (the fill is then not drawn). */
template <typename T>
bool Reserve(std::vector<T> &v, size_t n) {
    if (v.size() >= n) return true;
    try {
        v.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

/* Builds the fill's edges in I-wide arithmetic and scans them. */
template <typename I>
void ScanEdges(Scan<I> &scan, std::vector<Edge<I>> &edges, const uint32_t *ip, int32_t points, const int64_t *xs,
               const int64_t *ys) {
    if (!Reserve(edges, points)) return;
    scan.edges = edges.data();
    int32_t at = 0;
    ForEachPolygon(ip, [&](const uint32_t *, int32_t n) {
        scan.AddRing(xs + at, ys + at, n);
        at += n;
    });
    scan.Run();
}

/* Where the two widths share a field of the scan. */
template <typename I>
Scan<I> ScanOf(DlState *s, int32_t rowFirst, int32_t rowLast, int32_t *rowHeads, int32_t *active) {
    Scan<I> scan = {};
    scan.s = s;
    scan.rowMin = s->winYMin / 2;
    scan.rowMax = s->winYMax / 2;
    scan.colMin = s->winXMin / 2;
    scan.colMax = s->winXMax / 2;
    scan.rowFirst = rowFirst;
    scan.rowLast = rowLast;
    scan.rowHeads = rowHeads;
    scan.active = active;
    return scan;
}

void ScanFill(DlState *s, const uint32_t *ip) {
    const int32_t rowMin = s->winYMin / 2, rowMax = s->winYMax / 2;
    if (rowMin > rowMax || s->winXMin / 2 > s->winXMax / 2) return;

    int32_t points = 0;
    ForEachPolygon(ip, [&](const uint32_t *, int32_t n) { points += n; });
    if (points < 2) return;
    ScanScratch &g = g_scan;
    if (!Reserve(g.xs, points) || !Reserve(g.ys, points) || !Reserve(g.active, points)) return;

    /* Every point once into device units, noting the rows they reach and how far
     * they lie from the origin. */
    const DlFixedMatrix &m = s->fixed;
    int64_t *xs = g.xs.data(), *ys = g.ys.data();
    int64_t top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN, reach = 0;
    int32_t at = 0;
    ForEachPolygon(ip, [&](const uint32_t *p, int32_t n) {
        for (int32_t i = 0; i < n; ++i, ++at) {
            int16_t px, py;
            std::memcpy(&px, reinterpret_cast<const uint8_t *>(p + i), 2);
            std::memcpy(&py, reinterpret_cast<const uint8_t *>(p + i) + 2, 2);
            const int64_t x = ShiftDown(int64_t(px) * m.a + int64_t(py) * m.b + m.e, m.shiftX);
            const int64_t y = ShiftDown(int64_t(px) * m.c + int64_t(py) * m.d + m.f, m.shiftY);
            xs[at] = x;
            ys[at] = y;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
            if (x < left) left = x;
            if (x > right) right = x;
            reach |= (x < 0 ? -x : x) | (y < 0 ? -y : y);
        }
    });
    /* A solid polygon goes to such a device only where its pixels are 16-bit from 0
     * up, where devices place boxes. */
    const int32_t colMin = s->winXMin / 2, colMax = s->winXMax / 2;
    if ((s->modeFlags & DL_MODEFLAG_DEVICE_FILLS) && s->mode != DL_MODE_HIT && s->fillStyle >= 0 &&
        dl_code_of(ip) == DL_POLYGON &&
        top >= rowMin && bottom <= rowMax && left >= colMin && right <= colMax && left + s->outX >= 0 &&
        top + s->outY >= 0 && right + s->outX <= INT16_MAX && bottom + s->outY <= INT16_MAX) {
        if (!Reserve(g.device, 2 * static_cast<size_t>(points))) return;
        int16_t *out = g.device.data();
        for (int32_t i = 0; i < points; ++i) {
            out[2 * i] = static_cast<int16_t>(xs[i] + s->outX);
            out[2 * i + 1] = static_cast<int16_t>(ys[i] + s->outY);
        }
        _md_fill_polygon(s, points, out);
        return;
    }
    const int32_t rowFirst = static_cast<int32_t>(top > rowMin ? top : rowMin);
    const int32_t rowLast = static_cast<int32_t>(bottom < rowMax ? bottom : rowMax);
    if (rowFirst > rowLast) return;
    const int32_t rows = rowLast - rowFirst + 1;
    if (!Reserve(g.rowHeads, static_cast<size_t>(rows) + 2)) return;
    std::fill(g.rowHeads.data(), g.rowHeads.data() + rows + 2, -1);

    /* The window lies within the narrow reach too: its rows and columns are 16-bit
     * half units. */
    if (reach < kNarrowReach) {
        Scan<int32_t> scan = ScanOf<int32_t>(s, rowFirst, rowLast, g.rowHeads.data(), g.active.data());
        ScanEdges(scan, g.narrow, ip, points, xs, ys);
    } else {
        Scan<int64_t> scan = ScanOf<int64_t>(s, rowFirst, rowLast, g.rowHeads.data(), g.active.data());
        ScanEdges(scan, g.wide, ip, points, xs, ys);
    }
}

}  // namespace

/* ---- Handlers ----------------------------------------------------------------- */

void dl_attr_handler(DlState *s) {
    const uint32_t *ip = s->ip;
    int code = dl_code_of(ip);
    if (dl_count_of(ip) < 1) return;
    int32_t v = dl_datum(ip, 0);
    switch (dl_class_of(ip)) {
        case DL_LINE_ATTR:
            if (code == DL_FG_COLOR) s->lineFg = v;
            if (code == DL_BG_COLOR) s->lineBg = v;
            if (code == DL_STYLE) s->lineStyle = static_cast<int16_t>(v);
            break;
        case DL_FILL_ATTR:
            if (code == DL_FG_COLOR) s->fillFg = v;
            if (code == DL_BG_COLOR) s->fillBg = v;
            if (code == DL_STYLE) s->fillStyle = static_cast<int16_t>(v);
            break;
        case DL_TEXT_ATTR:
            switch (code) {
                case DL_FG_COLOR:
                    s->textFg = v;
                    break;
                case DL_BG_COLOR:
                    s->textBg = v;
                    break;
                case DL_STYLE:
                    s->textAlign = static_cast<int16_t>(v);
                    break;
                case DL_TEXT_SIZE:
                    TextSize(s, v);
                    break;
                case DL_TEXT_PATH:
                    TextPath(s, ip, true);
                    break;
                case DL_TEXT_SCREEN_PATH:
                    TextPath(s, ip, false);
                    break;
                case DL_TEXT_SCALED_PATH:
                    TextScaledPath(s, ip);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void dl_nameset_handler(DlState *s) {
    const uint32_t *ip = s->ip;
    if (dl_code_of(ip) != DL_NS_LOAD || dl_count_of(ip) < 1) return;
    s->nameBits = static_cast<uint32_t>(dl_datum(ip, 0));
    if ((s->nameBits & s->nameShown) && !(s->nameBits & s->nameHidden))
        s->flags &= ~static_cast<uint32_t>(DL_FLAG_HIDDEN);
    else
        s->flags |= DL_FLAG_HIDDEN;
}

void dl_bbox_handler(DlState *s) {
    const uint32_t *ip = s->ip;
    if (dl_count_of(ip) < 2) return;
    int64_t xMin = dl_half(ip, 0), xMax = dl_half(ip, 1), yMin = dl_half(ip, 2), yMax = dl_half(ip, 3);
    const DlFixedMatrix &m = s->fixed;
    int64_t cx = ShiftDown((xMin + xMax) * m.a + (yMin + yMax) * m.b + 2 * int64_t(m.e), m.shiftX);
    int64_t hw = ShiftDown(std::llabs(m.a * (xMax - xMin)) + std::llabs(m.b * (yMax - yMin)), m.shiftX);
    int64_t cy = ShiftDown((xMin + xMax) * m.c + (yMin + yMax) * m.d + 2 * int64_t(m.f), m.shiftY);
    int64_t hh = ShiftDown(std::llabs(m.c * (xMax - xMin)) + std::llabs(m.d * (yMax - yMin)), m.shiftY);
    int64_t left = cx - hw, right = cx + hw, bottom = cy - hh, top = cy + hh;
    uint32_t bits = 0;
    if (left < s->winXMin) bits |= right < s->winXMin ? 0x180 : 0x100;
    if (right > s->winXMax) bits |= left > s->winXMax ? 0x280 : 0x200;
    if (bottom < s->winYMin) bits |= top < s->winYMin ? 0x480 : 0x400;
    if (top > s->winYMax) bits |= bottom > s->winYMax ? 0x880 : 0x800;
    s->flags = (s->flags & ~0xF80u) | bits;
}

void dl_line_handler(DlState *s) {
    const uint32_t *ip = s->ip;
    if (s->mode == DL_MODE_DRAW && s->lineStyle == 0 && s->lineFg == -1) return;
    int32_t n = dl_count_of(ip);
    if ((s->modeFlags & DL_MODEFLAG_FLOAT) && s->mode != DL_MODE_HIT) {
        SendPolyline(s, n, reinterpret_cast<const int16_t *>(ip + 1));
        return;
    }
    if (n < 1) return;
    const ClipWindow w = {s->winXMin, s->winXMax, s->winYMin, s->winYMax, s->flags & DL_FLAG_CLIP_ALL};
    auto Point = [&](int32_t i, int32_t *x, int32_t *y) {
        *x = dl_fixed_x(&s->fixed, dl_half(ip, 2 * i), dl_half(ip, 2 * i + 1));
        *y = dl_fixed_y(&s->fixed, dl_half(ip, 2 * i), dl_half(ip, 2 * i + 1));
    };
    Run run;
    run.s = s;
    run.count = 0;
    int32_t seg[4];
    int32_t from = 1;
    if (s->modeFlags & DL_MODEFLAG_RING) {
        Point(n - 1, &seg[0], &seg[1]);
        from = 0;
    } else {
        Point(0, &seg[0], &seg[1]);
    }
    uint32_t c0 = Outcode(w, seg[0], seg[1]);
    for (int32_t i = from; i < n; ++i) {
        Point(i, &seg[2], &seg[3]);
        uint32_t c1 = Outcode(w, seg[2], seg[3]);
        int32_t kept[4];
        if (!(c0 & c1) && ClipSegment(w, seg, c0, c1, kept)) {
            if (s->mode == DL_MODE_HIT) {
                s->hit = 1;
                return;
            }
            if (run.count == 0) run.Put(kept[0], kept[1]);
            run.Put(kept[2], kept[3]);
            if (c1) run.End();
        }
        seg[0] = seg[2], seg[1] = seg[3];
        c0 = c1;
    }
    run.End();
}

void dl_fill_handler(DlState *s) {
    const uint32_t *ip = s->ip;
    if (s->mode == DL_MODE_DRAW && s->fillStyle == 0 && s->fillFg == -1) return;
    int code = dl_code_of(ip);
    if (code != DL_POLYGON && code != DL_POLYGON_SET) return;
    if ((s->modeFlags & DL_MODEFLAG_FLOAT) && s->mode != DL_MODE_HIT) {
        bool first = true;
        ForEachPolygon(ip, [&](const uint32_t *p, int32_t n) {
            if (first) _md_fill_polygon(s, n, reinterpret_cast<const int16_t *>(p));
            first = false;
        });
        return;
    }
    ScanFill(s, ip);
    if (s->hit && s->mode == DL_MODE_HIT) return;

    if ((s->modeFlags & DL_MODEFLAG_OUTLINE) && s->outlineFg != -1 && code == DL_POLYGON) {
        int32_t fg = s->lineFg, bg = s->lineBg;
        int16_t style = s->lineStyle;
        uint32_t modeFlags = s->modeFlags;
        s->lineFg = s->outlineFg;
        s->lineBg = s->outlineBg;
        s->lineStyle = s->outlineStyle;
        s->modeFlags |= DL_MODEFLAG_RING;
        dl_line_handler(s);
        s->lineFg = fg;
        s->lineBg = bg;
        s->lineStyle = style;
        s->modeFlags = modeFlags;
    }
}
