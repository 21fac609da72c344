// Path construction, painting and clipping operators.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {

// ---- paths ----
void OpNewPath(I &in) { in.NewPath(); }
// The operands of a path operator, n points (at most 3), in device space: relative ones
// from the current point.
static void PopPoints(I &in, int n, bool relative, double *p) {
    // The stack gives up the last operand first, so the array fills from its end: for one point, y
    // lands in v[1] and then x in v[0].
    double v[6];
    for (int k = 2 * n - 1; k >= 0; --k) v[k] = in.PopNum();
    if (relative && !in.gs.hasPoint) in.Fail("nocurrentpoint");
    for (int k = 0; k < n; ++k) {
        if (!relative) {
            in.Page(v[2 * k], v[2 * k + 1], &p[2 * k], &p[2 * k + 1]);
            continue;
        }
        // Only the linear part of the matrix applies to an offset, as cx and cy already hold page
        // points. The points of a relative curve share one origin, since the current point moves
        // only later, in CurveTo.
        in.gs.ctm.ApplyDelta(v[2 * k], v[2 * k + 1], &p[2 * k], &p[2 * k + 1]);
        p[2 * k] += in.gs.cx, p[2 * k + 1] += in.gs.cy;
    }
}
static void MoveOp(I &in, bool relative) {
    double p[2];
    PopPoints(in, 1, relative, p);
    in.MoveTo(p[0], p[1]);
}
static void LineOp(I &in, bool relative) {
    double p[2];
    PopPoints(in, 1, relative, p);
    in.LineTo(p[0], p[1]);
}
static void CurveOp(I &in, bool relative) {
    double p[6];
    PopPoints(in, 3, relative, p);
    in.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
}
void OpMoveTo(I &in) { MoveOp(in, false); }
void OpRMoveTo(I &in) { MoveOp(in, true); }
void OpLineTo(I &in) { LineOp(in, false); }
void OpRLineTo(I &in) { LineOp(in, true); }
void OpCurveTo(I &in) { CurveOp(in, false); }
void OpRCurveTo(I &in) { CurveOp(in, true); }
static void ArcOp(I &in, bool negative) {
    // The declarators run left to right, so a2, the topmost operand, comes off first.
    double a2 = in.PopNum(), a1 = in.PopNum(), r = in.PopNum(), y = in.PopNum(), x = in.PopNum();
    in.Arc(x, y, r, a1, a2, negative);
}
void OpArc(I &in) { ArcOp(in, false); }
void OpArcn(I &in) { ArcOp(in, true); }
void OpClosePath(I &in) { in.ClosePath(); }
void OpCurrentPoint(I &in) {
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    double x, y;
    // The point is kept in page points and goes back through the matrix of now, not the one it was
    // set under.
    in.ToUser(in.gs.cx, in.gs.cy, &x, &y);
    in.PushNum(x);
    in.PushNum(y);
}
void OpPathBBox(I &in) {
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    in.Work(in.gs.path);
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    auto add = [&](double x, double y) {
        double u, v;
        in.ToUser(x, y, &u, &v);
        lx = std::min(lx, u), ly = std::min(ly, v), hx = std::max(hx, u), hy = std::max(hy, v);
    };
    for (const PsSegment &s : in.gs.path) {
        // Control points count as well as end points, so the box can be larger than the curve
        // itself; a close adds no point.
        int n = s.kind == PsSegment::CURVE ? 3 : s.kind == PsSegment::CLOSE ? 0 : 1;
        for (int k = 0; k < n; ++k) add(s.x[k], s.y[k]);
    }
    if (lx > hx) add(in.gs.cx, in.gs.cy);
    in.PushNum(lx);
    in.PushNum(ly);
    in.PushNum(hx);
    in.PushNum(hy);
}
void OpFlattenPath(I &in) {
    in.Work(in.gs.path);
    PsPath flat = in.Flattened(in.gs.path);
    in.gs.path = flat;
    in.gs.segments = static_cast<int>(flat.size());
    // Flattened lets a path outgrow the limit while it works, so the result is held to the plain
    // limit here.
    if (in.gs.segments > in.lim.pathSegments) in.Fail("limitcheck");
}
void OpFill(I &in) { in.DoFill(false); }
void OpEoFill(I &in) { in.DoFill(true); }
void OpStroke(I &in) { in.DoStroke(); }
static void RectPath(I &in) {
    // Each corner is transformed on its own, so the shape holds under rotation and skew.
    double h = in.PopNum(), w = in.PopNum(), y = in.PopNum(), x = in.PopNum();
    in.NewPath();
    double px, py;
    in.Page(x, y, &px, &py);
    in.MoveTo(px, py);
    in.Page(x + w, y, &px, &py);
    in.LineTo(px, py);
    in.Page(x + w, y + h, &px, &py);
    in.LineTo(px, py);
    in.Page(x, y + h, &px, &py);
    in.LineTo(px, py);
    in.ClosePath();
}
void OpRectFill(I &in) {
    in.Work(in.gs.path);
    GState keep = in.gs;
    RectPath(in);
    in.DoFill(false);
    // DoFill empties the path, so the path, its count and its points come back from the copy.
    in.gs.path = keep.path, in.gs.hasPoint = keep.hasPoint, in.gs.segments = keep.segments;
    in.gs.cx = keep.cx, in.gs.cy = keep.cy, in.gs.sx = keep.sx, in.gs.sy = keep.sy;
}
void OpRectStroke(I &in) {
    in.Work(in.gs.path);
    GState keep = in.gs;
    RectPath(in);
    in.DoStroke();
    in.gs.path = keep.path, in.gs.hasPoint = keep.hasPoint, in.gs.segments = keep.segments;
    in.gs.cx = keep.cx, in.gs.cy = keep.cy, in.gs.sx = keep.sx, in.gs.sy = keep.sy;
}
void OpRectClip(I &in) {
    RectPath(in);
    in.DoClip(false);
    // DoClip leaves the path standing, unlike fill and stroke.
    in.NewPath();
}
void OpClip(I &in) { in.DoClip(false); }
void OpEoClip(I &in) { in.DoClip(true); }
void OpInitClip(I &in) {
    // The outermost saved state tells how many clips were in force before the first gsave still
    // open. The element total must go back with the count, as DoClip prices new clips by it.
    in.PopClipsTo(in.gstack.empty() ? 0 : in.gstack.front().clips);
    in.gs.clipElements = in.gstack.empty() ? 0 : in.gstack.front().clipElements;
}

}  // namespace psinterp
