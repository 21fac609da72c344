/*
 * Puts arrowheads on the open figures of an outlined path. PsDrawPathWithArrowheads works on a
 * copy of the points; PsPlaceArrowheads cuts the node list into figures and finds the outward
 * direction at their ends; PsArrowheadAtEnd writes the graphics state, and PsDrawArrowhead sizes
 * the head by the pen's width, pulls the end back or puts the head beyond it, and writes the
 * head's path. The matrices from PsNibMatrices carry a direction into the nib's space and back,
 * and PsArrowPenWidth measures with them.
 */
#include "print/postscript/psarrow.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "print/postscript/psscreen.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/pscollect.h"

namespace {

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

void Linear(AffineMatrix *m, double a, double b, double c, double d) {
    MtxIdentity(m);
    m->a = a, m->b = b, m->c = c, m->d = d;
}

/* (x, y) through the linear part. */
void Apply(const AffineMatrix *m, double &x, double &y) {
    const double nx = m->a * x + m->b * y, ny = m->c * x + m->d * y;
    x = nx, y = ny;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so mirrored directions
// round alike.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

int PsNextDistinctPoint(const POINT *points, int from, int last) {
    for (int i = from + 1; i <= last; ++i)
        if (!Same(points[i], points[from])) return i;
    return from;
}

int PsPrevDistinctPoint(const POINT *points, int from, int first) {
    for (int i = from - 1; i >= first; --i)
        if (!Same(points[i], points[from])) return i;
    return from;
}

int PsFigureIsClosed(const uint8_t *nodes, int from, int count) {
    for (int i = from; i < count; ++i) {
        if (i > from && NodeKind(nodes[i]) == 0) break;
        if (nodes[i] & 0x08) return 1;
    }
    return 0;
}

// The block starts with a 4-byte length, a 2-byte count and a 2-byte offset. With 3 nodes they
// take bytes 10 to 12, so the points start at 13 or later (offset 9) and the block needs 13 + 24 =
// 37 bytes.
int PsArrowheadData(MemHandle arrowhead, PsArrowheadView *view) {
    if (!arrowhead) return 0;
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(arrowhead, 0));
    if (!block) return 0;
    const uint64_t size = MemGetSize(arrowhead);
    int32_t length = 0;
    uint16_t count = 0, offset = 0;
    bool ok = size >= 10;
    if (ok) {
        std::memcpy(&length, block, 4);
        std::memcpy(&count, block + 4, 2);
        std::memcpy(&offset, block + 6, 2);
        // Nodes from byte 10, points from byte 4 + offset: both inside the block, apart.
        const uint64_t points = 4u + uint64_t(offset);
        ok = count >= 1 && 10u + uint64_t(count) <= size && points >= 10u + uint64_t(count) &&
             points + 8u * uint64_t(count) <= size;
        if (ok) *view = PsArrowheadView{length, count, block + 10, block + points};
    }
    // A failed check gives the lock back here, so a caller unlocks only after a return of 1.
    if (!ok) MemUnlock(arrowhead);
    return ok ? 1 : 0;
}

void PsNibMatrices(const OutlineRecord *o, AffineMatrix *m1, AffineMatrix *m2) {
    AffineMatrix k;
    if (o->flags & OUTLINE_NIB_TRANSFORMED)
        k = o->transform;
    else
        MtxIdentity(&k);
    // Directions are mapped, not places, so the translation must not take part.
    k.tx = k.ty = 0;
    const int s = o->stretch;
    const double w = o->width;
    if (s == 0) {
        MtxIdentity(m1);
        MtxIdentity(m2);
        return;
    }
    AffineMatrix r;
    if (s == 100) {
        MtxIdentity(&r);
        Linear(m2, w / 512, 0, 0, w / 512);
    } else {
        // The angle is in millionths of a degree, turned the other way: 90000000 becomes -pi/2.
        const double a = -o->angle * 1e-6 * 3.14159265358979323846 / 180.0;
        Linear(&r, 100 * std::cos(a) / s, std::sin(a), -100 * std::sin(a) / s, std::cos(a));
        // Applied after r this leaves a plain scale of w / 512; the nib's shape shows because
        // PsArrowPenWidth takes a perpendicular in between.
        Linear(m2, s * w * std::cos(a) / 51200, -s * w * std::sin(a) / 51200, w * std::sin(a) / 512,
               w * std::cos(a) / 512);
    }
    AffineMatrix inverse = k;
    MtxInvert(&inverse);
    *m1 = inverse;
    MtxConcat(m1, &r);
    MtxConcat(m2, &k);
}

int32_t PsArrowPenWidth(const AffineMatrix *m1, const AffineMatrix *m2, int32_t dx, int32_t dy) {
    double qx = dx, qy = dy;
    Apply(m1, qx, qy);
    POINT q = {static_cast<LONG>(qx), static_cast<LONG>(qy)};
    PsPerpendicular256(&q);
    qx = q.x, qy = q.y;
    Apply(m2, qx, qy);
    const int32_t length = static_cast<int32_t>(std::sqrt(double(dx) * dx + double(dy) * dy));
    // Whole-number steps give a length of 0 only for dx = dy = 0, where no width can be measured
    // and the division would fail.
    if (16 * static_cast<int64_t>(length) == 0) return 127000;
    // The cross product over the length is the distance of q from the line; 32 / 16 doubles it to
    // cover both sides.
    const double v = 32 * (qy * dx - qx * dy) / (16.0 * length);
    int32_t t = RoundAway(std::fabs(v));
    if (t < 3556) t = 3556;
    if (t > 127000) t = 127000;
    return t;
}

void PsDrawArrowhead(PrintJobRecord *job, const OutlineRecord *outline, POINT neighbour, POINT *end,
                     MemHandle arrowhead, int keepEnd, int32_t dx, int32_t dy, int kind, int draw,
                     const AffineMatrix *m1, const AffineMatrix *m2) {
    PsArrowheadView view;
    if (!PsArrowheadData(arrowhead, &view)) return;
    (void)outline;
    if (dx == 0 && dy == 0) dx = 254000;
    const int32_t t = PsArrowPenWidth(m1, m2, dx, dy);
    const int32_t L = static_cast<int32_t>(std::sqrt(double(dx) * dx + double(dy) * dy));
    // The head's length in sixteenths of a unit. With length 10000 and t 127000 it is 160000; the
    // direction (300, 400) has L 500, so o is (6000, 8000).
    const double s = double(view.length) * t * 16 * 2 / 254000;
    POINT o = {0, 0};
    if (L > 0) {
        o.x = static_cast<LONG>(s * dx / (16.0 * L));
        o.y = static_cast<LONG>(s * dy / (16.0 * L));
    }
    const double ex = double(neighbour.x) - end->x, ey = double(neighbour.y) - end->y;
    const double segment = static_cast<int32_t>(std::sqrt(ex * ex + ey * ey));
    POINT anchor;
    // The anchor ends up o ahead of *end in both cases. The end moves back when the last segment
    // is at least as long as the head; for a shorter one, or with keepEnd, it stays and the head
    // reaches beyond it.
    if (!keepEnd && 16 * segment >= s) {
        anchor = *end;
        end->x -= o.x;
        end->y -= o.y;
    } else {
        anchor = {end->x + o.x, end->y + o.y};
    }
    if (!draw) {
        MemUnlock(arrowhead);
        return;
    }
    PsOpenPiece(job);
    PsPrintf(job, "0 %.5lf %.5lf 0 @w\r\n", t * PS_POINTS_PER_UNIT, t * PS_POINTS_PER_UNIT);
    PsClosePiece(job);
    const float g = static_cast<float>(t * 2.0 / 254000);
    AffineMatrix m;
    MtxIdentity(&m);
    // The start head is mirrored: its direction runs against the path, a half turn from the end
    // head's on a straight line, and without the flip its sides would be swapped.
    MtxScaleAbout(&m, g, kind == PS_ARROW_START ? -g : g, 0, 0);
    const double radians = std::atan2(double(dy), double(dx));
    const int32_t micro = RoundAway(radians * 1e6);
    // From millionths of a radian to millionths of a degree: a quarter turn is 1570796, which
    // gives 89999981.
    MtxRotate(&m, RoundAway(micro * 57.29577951308329));
    MtxTranslate(&m, anchor.x, anchor.y);
    PsOpenPiece(job);
    int c = 0;
    bool closed = false;
    for (int i = 0; i < view.count; ++i) {
        // Inside a pattern body this ends one procedure and starts the next, so none holds more
        // than 100 nodes.
        if (i != 0 && i % 100 == 0) {
            PsClosePiece(job);
            PsPrintf(job, "\r\n");
            PsOpenPiece(job);
        }
        int32_t xy[2];
        std::memcpy(xy, view.points + 8 * i, 8);
        POINT p = {xy[0], xy[1]};
        MtxTransformPoints(&p, &m, 1);
        const uint8_t node = view.nodes[i];
        switch (NodeKind(node)) {
        case 0:
            // A closed figure waits unpainted while the next one is closed too, so that one fill
            // takes them together and inner figures can be holes; an open figure next forces the
            // fill now.
            if (closed && c >= 2 && !PsFigureIsClosed(view.nodes, i, view.count)) {
                PsPrintf(job, "f \r\n");
                c = 0;
            }
            if (!closed && c >= 2) PsPrintf(job, "S \r\n");
            PsWritePoint(job, p, 1);
            PsPrintf(job, "m\r\n");
            closed = false;
            break;
        case 1:
            PsWritePoint(job, p, 1);
            PsPrintf(job, "%c\r\n", (node & 0x30) ? 'l' : 'L');
            break;
        case 2:
            PsWritePoint(job, p, 1);
            PsPrintf(job, "%c\r\n", (node & 0x30) ? 'c' : 'C');
            break;
        default: PsWritePoint(job, p, 1); break;
        }
        if (node & 0x08) closed = true;
        ++c;
    }
    if (c >= 2) PsPrintf(job, closed ? "f\r\n" : "S\r\n");
    PsClosePiece(job);
    MemUnlock(arrowhead);
}

void PsArrowheadAtEnd(PrintJobRecord *job, const OutlineRecord *outline, POINT neighbour, POINT *end,
                      MemHandle arrowhead, int keepEnd, int32_t dx, int32_t dy, int kind, int draw) {
    // A record that does not fit its block gives no arrowhead and leaves the end.
    PsArrowheadView view;
    if (!PsArrowheadData(arrowhead, &view)) return;
    MemUnlock(arrowhead);
    AffineMatrix m1, m2;
    PsNibMatrices(outline, &m1, &m2);
    const int overprint = outline->screen.screenSwitch ? 1 : 0;
    if (draw) {
        PsOpenPiece(job);
        PsPrintf(job, "@j\r\n");
        PsWriteColour(job, &outline->color, 1, 0);
        PsWriteColour(job, &outline->color, 1, 1);
        PsScreen screen;
        PsConvertScreenRecord(&outline->screen, &screen);
        PsWriteHalftoneScreen(job, &screen, 'g');
        PsWriteHalftoneScreen(job, &screen, 'G');
        PsPrintf(job, "[] 0 d 0 J 0 j\r\n");
        PsPrintf(job, "%d R ", overprint);
        PsPrintf(job, "%d O\r\n", overprint);
        PsClosePiece(job);
    }
    PsDrawArrowhead(job, outline, neighbour, end, arrowhead, keepEnd, dx, dy, kind, draw, &m1, &m2);
    if (draw) {
        PsOpenPiece(job);
        PsPrintf(job, "@J\r\n");
        PsClosePiece(job);
    }
}

void PsPlaceArrowheads(PrintJobRecord *job, const PsPathRecord *path, POINT *points, int draw) {
    const OutlineRecord *o = path->outline;
    const uint8_t *nodes = path->nodes;
    const int count = path->count;
    int start = 0;
    while (start < count) {
        int last = start;
        while (last + 1 < count && NodeKind(nodes[last + 1]) != 0) ++last;
        bool closed = false;
        for (int i = start; i <= last; ++i)
            if (nodes[i] & 0x08) closed = true;
        if (last > start && !closed) {
            const int n = PsNextDistinctPoint(points, start, last);
            int p = last - 1;
            if (Same(points[p], points[last])) p = PsPrevDistinctPoint(points, last, start);
            if (o->startArrow) {
                const int32_t dx = points[start].x - points[n].x, dy = points[start].y - points[n].y;
                // Next to a curve the end is kept, since moving it alone would bend the curve.
                PsArrowheadAtEnd(job, o, points[start + 1], &points[start], o->startArrow,
                                 NodeKind(nodes[start + 1]) != 1, dx, dy, PS_ARROW_START, draw);
            }
            if (o->endArrow) {
                const int32_t dx = points[last].x - points[p].x, dy = points[last].y - points[p].y;
                PsArrowheadAtEnd(job, o, points[last - 1], &points[last], o->endArrow, NodeKind(nodes[last]) != 1, dx,
                                 dy, PS_ARROW_END, draw);
            }
        }
        start = last + 1;
    }
}

int PsDrawPathWithArrowheads(PrintJobRecord *job, const PsPathRecord *path) {
    const OutlineRecord *o = path->outline;
    if (!o || (o->flags & OUTLINE_KIND_MASK) == 1 || (!o->startArrow && !o->endArrow) || path->count <= 0)
        return PsWritePathObject(job, path);
    std::vector<POINT> copy(path->points, path->points + path->count);
    PsPathRecord work = *path;
    work.points = copy.data();
    int closed;
    // Heads written first lie under the path, and one pass both shortens and draws.
    if (o->flags & OUTLINE_BEHIND_FILL) {
        PsPlaceArrowheads(job, &work, copy.data(), 1);
        closed = PsWritePathObject(job, &work);
    } else {
        PsPlaceArrowheads(job, &work, copy.data(), 0);
        closed = PsWritePathObject(job, &work);
        // The heads must be placed from the original ends; from the shortened ones they would sit
        // a head's length too far back.
        copy.assign(path->points, path->points + path->count);
        PsPlaceArrowheads(job, &work, copy.data(), 1);
    }
    return closed;
}
