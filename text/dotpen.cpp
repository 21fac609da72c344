/* Dotted lines: 3 device steps on, 3 off, counted along each line by the platform's line
 * stepping and carried on from one segment to the next; the frame and column guides of
 * frame text are drawn with them. */
#include <windows.h>

#include <vector>

#include "graphics/cgi/cgi.h"
#include "graphics/geometry/geometry.h"
#include "text/textdraw.h"

namespace {

/* The dash state is process-wide: dotted lines are drawn on one thread. */
struct DashState {
    CGIContext *ctx;
    int counter;
    bool on;
    POINT start;
} g_dash;

void DrawPiece(POINT from, POINT to) {
    POINT p[2] = {from, to};
    CGIDPtoLP(g_dash.ctx, p, p, 2);
    CGIMoveTo(g_dash.ctx, p[0].x, p[0].y);
    CGILineTo(g_dash.ctx, p[1].x, p[1].y);
}

void CALLBACK DashStep(int x, int y, LPARAM) {
    if (--g_dash.counter > 0) return;
    g_dash.counter = 3;
    const POINT here = {x, y};
    if (g_dash.on) {
        DrawPiece(g_dash.start, here);
        g_dash.on = false;
    } else {
        g_dash.start = here;
        g_dash.on = true;
    }
}

}  // namespace

int DrawDottedPolyline(CGIContext *ctx, const POINT *points, int count) {
    if (!ctx || !points || count < 2) return 0;
    HDC dc = ctx->hdc;
    g_dash.ctx = ctx;
    g_dash.counter = 3;
    g_dash.on = true;
    CGILPtoDP(ctx, points, &g_dash.start, 1);
    for (int k = 0; k + 1 < count; k++) {
        LOGPEN lp = {};
        HGDIOBJ current = GetCurrentObject(dc, OBJ_PEN);
        GetObjectA(current, sizeof lp, &lp);
        HPEN solid = CreatePen(PS_SOLID, lp.lopnWidth.x, lp.lopnColor);
        HGDIOBJ old = SelectObject(dc, solid ? solid : current);
        POINT ends[2];
        CGILPtoDP(ctx, points + k, ends, 2);
        LineDDA(ends[0].x, ends[0].y, ends[1].x, ends[1].y, DashStep, 0);
        if (g_dash.on) DrawPiece(g_dash.start, ends[1]);
        CGIMoveTo(ctx, points[k + 1].x, points[k + 1].y);
        SelectObject(dc, old);
        if (solid) DeleteObject(solid);
    }
    return 1;
}

int DrawDottedPath(CGIContext *ctx, const POINT *points, const uint8_t *types, int count) {
    if (!ctx || !points || !types || count < 1) return 0;
    std::vector<POINT> run;
    auto flush = [&]() {
        if (run.size() > 1) DrawDottedPolyline(ctx, run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    POINT last = points[0];
    for (int k = 0; k < count; k++) {
        const uint8_t t = types[k];
        if (t < 0x40) {
            // A move: the subpath before it is closed and drawn.
            flush();
            run.push_back(points[k]);
        } else if (t >= 0xC0 && k + 2 < count) {
            flush();
            POINT control[4] = {last, points[k], points[k + 1], points[k + 2]};
            std::vector<POINT> curve(33);
            if (BezSplitBezier(control, curve.data(), 32) < 0) curve.assign(control + 3, control + 4);
            DrawDottedPolyline(ctx, curve.data(), static_cast<int>(curve.size()));
            run.push_back(points[k + 2]);
            last = points[k + 2];
            k += 2;
            continue;
        } else {
            if (run.empty()) run.push_back(last);
            run.push_back(points[k]);
        }
        last = points[k];
    }
    flush();
    return 1;
}

int DrawFrameGuides(TextObject *object, CGIContext *ctx, int32_t frameIndex, int erase) {
    if (!object || !ctx || frameIndex < 0 || frameIndex >= object->frames.count) return 1;
    if (object->frameRecord->editMode != 1 || !(object->editState->editFlags & 0x100) || IsFreeText(object)) return 1;
    TextFlowFrame *f = object->frames.items[frameIndex];
    HDC dc = ctx->hdc;
    HPEN outlinePen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HPEN gapPen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ white = GetStockObject(WHITE_PEN);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, erase ? white : static_cast<HGDIOBJ>(outlinePen));
    const int columns = f->columnCount < 1 ? 1 : (f->columnCount > TEXT_MAX_COLUMNS ? TEXT_MAX_COLUMNS : f->columnCount);
    const bool shaped = !(f->flowFlags & FLOW_RECTANGULAR);
    int32_t top = 0, bottom = f->bottom;
    const int32_t shift = shaped ? 0 : static_cast<int32_t>(f->bottomShift);
    if (shaped) {
        std::vector<POINT> pts(f->ShapePoints(), f->ShapePoints() + f->bottom);
        MtxTransformPoints(pts.data(), &f->placement, static_cast<int>(pts.size()));
        DrawDottedPath(ctx, pts.data(), f->nodeTypes, static_cast<int>(pts.size()));
        if (!f->crossingTable) f->crossingTable = BuildCrossingTable(f->ShapePoints(), f->nodeTypes, f->bottom);
        if (f->crossingTable) {
            top = CrossingTableTop(f->crossingTable);
            bottom = CrossingTableBottom(f->crossingTable);
        }
    } else {
        int64_t w = 0;
        for (int c = 0; c < columns; c++) w += f->columns[c][0] + (c + 1 < columns ? f->columns[c][1] : 0);
        POINT box[5] = {{0, 0}, {static_cast<LONG>(w), 0}, {static_cast<LONG>(w + shift), bottom}, {shift, bottom}, {0, 0}};
        MtxTransformPoints(box, &f->placement, 5);
        DrawDottedPolyline(ctx, box, 5);
    }
    SelectObject(dc, erase ? white : static_cast<HGDIOBJ>(gapPen));
    int64_t x = 0;
    for (int c = 0; c + 1 < columns; c++) {
        x += f->columns[c][0];
        for (int edge = 0; edge < 2; edge++) {
            const LONG gx = static_cast<LONG>(edge ? x + f->columns[c][1] : x);
            POINT seg[2] = {{gx, top}, {gx + (shaped ? 0 : shift), bottom}};
            MtxTransformPoints(seg, &f->placement, 2);
            DrawDottedPolyline(ctx, seg, 2);
        }
        x += f->columns[c][1];
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(outlinePen);
    DeleteObject(gapPen);
    return 0;
}
