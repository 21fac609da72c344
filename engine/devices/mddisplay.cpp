/* The display device: draws through GDI into device contexts that the caller attaches
 * to its clients (user mode), or into top-level windows of the class "Zentrova" whose
 * messages become engine events (own-window mode). One device context is cached per
 * instance, with the pens and brushes made for it and the drawing state it holds, so
 * that a refresh sets each only when it changes.
 *
 * Inside a drawing phase (the interpreter brackets every run with phases 0 and 1) the
 * device takes solid fills inside the window as polygons, which GDI fills with the
 * same pixels as the scan converter's boxes, and gathers the polygons or boxes of one
 * brush and the solid runs of one pen into one PolyPolygon, region or PolyPolyline,
 * drawn when anything else is about to change the context and at the end of the
 * phase: a refresh makes about as many GDI calls as there are features, not one per
 * scan-line box. A solid run that traces the outline of a gathered polygon, as a
 * feature's boundary lines after its fill do in whatever order, is drawn by the
 * PolyPolygon itself with the line's pen selected: GDI fills the polygons and then
 * strokes each ring closed, the same segments the run would draw in the same pen, whose
 * pixels do not depend on the order. Pens and brushes stay
 * selected until a drawing needs others. Metafile contexts get every box and run as
 * its own record, as their players expect. */
#include "engine/zrint.h"
#include "engine/dlist/dlrun.h"

#include <windowsx.h>

#include <cstring>
#include <vector>

namespace {

const char kClassName[] = "Zentrova";
const int32_t kOwnWindowInstance = 1;  /* own-window events always go to instance 1 */

/* Pens and brushes kept per cached context: more than a 16-colour theme with its
 * outlines and hatches needs, so a refresh never churns them. */
enum { kPenCache = 24, kBrushCache = 40 };
/* Batches drawn at once; a fuller batch is drawn and a new one begun. */
enum { kBoxBatch = 512, kPointBatch = 4096, kRunBatch = 512 };
/* Boxes from kRegionLeast to kRegionMost go to GDI as one region, which takes three
 * calls. GDI builds a region from rectangles in time that grows with the square of
 * their number, so larger batches, like smaller ones, are drawn box by box with the
 * brush selected. */
enum { kRegionLeast = 4, kRegionMost = 32 };

struct LogPalette256 {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
};

struct PenEntry {
    int32_t style, width;
    COLORREF colour;
    HPEN pen;
};

struct BrushEntry {
    int32_t hatch;
    COLORREF colour;
    HBRUSH brush;
};

/* What the pending batch is, if any. */
enum BatchKind { kNoBatch, kBoxes, kRuns, kPolygons };

struct MddPrivate {
    HINSTANCE hinst;
    HACCEL accel;
    COLORREF colours[256];  /* 0x00BBGGRR; 0xFFFFFF above entry 8 marks a free entry */
    LogPalette256 *palRecord;
    HPALETTE palette;
    HDC dc;
    int32_t dcWindow;
    bool dcIsMetafile;
    HPEN savedPen;
    HPEN pen;        /* the engine's pen for lines, null for none yet */
    HGDIOBJ penIn;   /* the pen the engine selected last, null while the caller's is in */
    HBRUSH savedBrush;
    HBRUSH brush; /* the engine's brush selected now, null for none */
    int savedFillMode; /* the caller's polygon fill mode, 0 until the engine sets its own */
    int32_t penCount, brushCount, penNext, brushNext, brushLast;
    PenEntry pens[kPenCache];
    BrushEntry brushes[kBrushCache];
    /* The state the cached context was last given; 0 (unknown) until set. */
    int bkMode;
    COLORREF bkColour;
    bool bkColourSet, ropSet;
    /* The background the drawing asked for last: the context gets it when a dashed
     * line or a hatched fill shows it, and at the release. */
    int bkWantMode;
    COLORREF bkWantColour;
    bool bkWantColourSet;

    int32_t phaseDepth;
    BatchKind batch;
    HBRUSH batchBrush;
    struct {
        RGNDATAHEADER header;
        RECT rects[kBoxBatch];
    } boxes;
    int32_t pointCount, runCount;
    POINT points[kPointBatch];
    DWORD runs[kRunBatch];
    INT corners[kRunBatch]; /* points of each pending polygon */
    /* Which pending polygons' outlines came as runs, in whatever order, how many, and
     * their pen; the other runs in that pen since, kept behind the polygons' points with
     * their lengths in runs. */
    bool traced[kRunBatch];
    int32_t outlined;
    HPEN outlinePen;
    int32_t deferred;
};

const COLORREF kInitialColours[9] = {
    0x000000, 0xFFFFFF, 0x7F7F7F, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xA09000,
};
const COLORREF kFree = 0xFFFFFF;

const int kPenStyles[5] = {PS_SOLID, PS_DOT, PS_DASH, PS_DASHDOTDOT, PS_DASHDOT};
const int kHatchStyles[7] = {-1, HS_HORIZONTAL, HS_VERTICAL, HS_CROSS, HS_FDIAGONAL, HS_BDIAGONAL, HS_DIAGCROSS};

MddPrivate *Priv(int32_t instance) { return static_cast<MddPrivate *>(_ZrInstancePrivate(instance)); }

MddPrivate *WindowPriv(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    return w ? Priv(w->instance) : nullptr;
}

/* Colour of an index; indexes outside the table fall back to entry 0. */
COLORREF Colour(const MddPrivate *p, int32_t index) {
    return (index >= 0 && index < 256) ? p->colours[index] : p->colours[0];
}

bool IsMetafileDc(HDC dc) {
    DWORD t = GetObjectType(dc);
    return t == OBJ_METADC || t == OBJ_ENHMETADC;
}

void ResetCache(MddPrivate *p) {
    p->dc = nullptr;
    p->dcWindow = -1;
    p->dcIsMetafile = false;
    p->savedPen = nullptr;
    p->pen = nullptr;
    p->penIn = nullptr;
    p->savedBrush = nullptr;
    p->brush = nullptr;
    p->savedFillMode = 0;
    p->penCount = p->brushCount = p->penNext = p->brushNext = p->brushLast = 0;
    p->bkMode = p->bkWantMode = 0;
    p->bkColourSet = p->ropSet = p->bkWantColourSet = false;
    p->batch = kNoBatch;
    p->boxes.header.nCount = 0;
    p->pointCount = p->runCount = 0;
    p->outlined = p->deferred = 0;
}

/* ---- Batches ------------------------------------------------------------------- */

const HGDIOBJ kNullPen = GetStockObject(NULL_PEN);

/* Selects a pen unless it is in already; the caller's pen is kept for the release. */
void PutPen(MddPrivate *p, HGDIOBJ pen) {
    if (p->penIn == pen) return;
    HGDIOBJ old = SelectObject(p->dc, pen);
    if (!p->savedPen) p->savedPen = static_cast<HPEN>(old);
    p->penIn = pen;
}

/* Selects the engine's pen for lines; false when it has none. */
bool SelectLinePen(MddPrivate *p) {
    if (!p->pen) return false;
    PutPen(p, p->pen);
    return true;
}

void DrawRuns(MddPrivate *p, const POINT *points, const DWORD *runs, int32_t count) {
    if (!SelectLinePen(p) || count < 1) return;
    if (count == 1)
        Polyline(p->dc, points, static_cast<int>(runs[0]));
    else
        PolyPolyline(p->dc, points, runs, static_cast<DWORD>(count));
}

/* Keeps the engine's brush selected between boxes; the caller's comes back at the
 * flush. */
void UseBrush(MddPrivate *p, HBRUSH brush) {
    if (p->brush == brush) return;
    HGDIOBJ old = SelectObject(p->dc, brush);
    if (!p->savedBrush) p->savedBrush = static_cast<HBRUSH>(old);
    p->brush = brush;
}

/* Polygons fill by the non-zero winding rule, as the scan converter does. */
void UseWinding(MddPrivate *p) {
    if (p->savedFillMode) return;
    p->savedFillMode = SetPolyFillMode(p->dc, WINDING);
    if (!p->savedFillMode) p->savedFillMode = ALTERNATE;
}

/* Fills polygons with the null pen, or with the pen that strokes their outlines. */
void FillPolygons(MddPrivate *p, const POINT *points, const INT *corners, int32_t count, HGDIOBJ pen) {
    UseBrush(p, p->batchBrush);
    UseWinding(p);
    PutPen(p, pen);
    PolyPolygon(p->dc, points, corners, count);
}

/* Calls each point of a polygon's outline as a run draws it: the ring closed on its
 * first point, repeated points once. Stops early when visit returns false. */
template <typename Visit>
bool ForEachOutlinePoint(const POINT *ring, int32_t count, Visit visit) {
    int32_t n = 0;
    POINT last = {0, 0};
    for (int32_t i = 0; i <= count; ++i) {
        const POINT &pt = ring[i < count ? i : 0];
        if (n && pt.x == last.x && pt.y == last.y) continue;
        if (!visit(n, pt)) return false;
        last = pt;
        ++n;
    }
    return true;
}

/* Whether a run is the outline of the ring, point for point. */
bool TracesRing(const POINT *ring, int32_t corners, int32_t count, const int16_t *points) {
    int32_t seen = 0;
    const bool same = ForEachOutlinePoint(ring, corners, [&](int32_t i, const POINT &pt) {
        if (i >= count || pt.x != points[2 * i] || pt.y != points[2 * i + 1]) return false;
        seen = i + 1;
        return true;
    });
    return same && seen == count;
}

/* The pending polygons, and after them the outlines that came as runs: by the
 * PolyPolygon alone when every polygon has its outline, else as runs again, in the
 * polygons' order; then the other runs of their pen (one solid pen's pixels are the
 * same in any order), all in one PolyPolyline. */
void FlushPolygons(MddPrivate *p) {
    const POINT *at = p->points;
    if (p->outlined == p->runCount) {
        FillPolygons(p, p->points, p->corners, p->runCount, p->outlinePen);
        for (int32_t i = 0; i < p->runCount; ++i) at += p->corners[i];
        DrawRuns(p, at, p->runs, p->deferred);
        return;
    }
    FillPolygons(p, p->points, p->corners, p->runCount, kNullPen);
    if (!p->outlined) {
        for (int32_t i = 0; i < p->runCount; ++i) at += p->corners[i];
        DrawRuns(p, at, p->runs, p->deferred);
        return;
    }
    std::vector<POINT> points;
    std::vector<DWORD> runs;
    for (int32_t i = 0; i < p->runCount; at += p->corners[i++]) {
        if (!p->traced[i]) continue;
        const size_t before = points.size();
        ForEachOutlinePoint(at, p->corners[i], [&](int32_t, const POINT &pt) {
            points.push_back(pt);
            return true;
        });
        runs.push_back(static_cast<DWORD>(points.size() - before));
    }
    for (int32_t i = 0; i < p->deferred; at += p->runs[i++]) {
        points.insert(points.end(), at, at + p->runs[i]);
        runs.push_back(p->runs[i]);
    }
    DrawRuns(p, points.data(), runs.data(), static_cast<int32_t>(runs.size()));
}

/* Draws the pending batch with the state the context holds now, which is the state
 * every part of it was queued with: anything that changes that state comes here
 * first. */
void FlushBatch(MddPrivate *p) {
    if (p->batch == kBoxes && p->boxes.header.nCount) {
        const DWORD n = p->boxes.header.nCount;
        HRGN region = nullptr;
        /* Region rectangles are logical units, like PatBlt's, so the region covers
         * exactly the boxes' pixels under any mapping. */
        if (n >= kRegionLeast && n <= kRegionMost)
            region = ExtCreateRegion(nullptr, sizeof(RGNDATAHEADER) + n * sizeof(RECT),
                                     reinterpret_cast<const RGNDATA *>(&p->boxes));
        if (region) {
            FillRgn(p->dc, region, p->batchBrush);
            DeleteObject(region);
        } else {
            UseBrush(p, p->batchBrush);
            for (DWORD i = 0; i < n; ++i) {
                const RECT &r = p->boxes.rects[i];
                PatBlt(p->dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
            }
        }
    } else if (p->batch == kRuns && p->runCount) {
        DrawRuns(p, p->points, p->runs, p->runCount);
    } else if (p->batch == kPolygons && p->runCount) {
        FlushPolygons(p);
    }
    p->batch = kNoBatch;
    p->boxes.header.nCount = 0;
    p->pointCount = p->runCount = 0;
    p->outlined = p->deferred = 0;
}

/* Batches are gathered only inside a drawing phase, and never for metafiles, whose
 * records must stay one per box and run. */
bool g_batching = true;

bool Batching(const MddPrivate *p) { return g_batching && p->phaseDepth > 0 && !p->dcIsMetafile; }

void QueueBox(MddPrivate *p, HBRUSH brush, const RECT &r) {
    if (!Batching(p)) {
        FillRect(p->dc, &r, brush);
        return;
    }
    if (p->batch != kBoxes || p->batchBrush != brush || p->boxes.header.nCount == kBoxBatch) {
        FlushBatch(p);
        p->batch = kBoxes;
        p->batchBrush = brush;
        RGNDATAHEADER &h = p->boxes.header;
        h.dwSize = sizeof(RGNDATAHEADER);
        h.iType = RDH_RECTANGLES;
        h.nRgnSize = 0;
        h.rcBound = r;
    }
    RGNDATAHEADER &h = p->boxes.header;
    /* A row that repeats the one above (steep edges) lengthens its box. */
    RECT &last = p->boxes.rects[h.nCount ? h.nCount - 1 : 0];
    if (h.nCount && last.left == r.left && last.right == r.right && last.bottom == r.top) {
        last.bottom = r.bottom;
        if (r.bottom > h.rcBound.bottom) h.rcBound.bottom = r.bottom;
        return;
    }
    p->boxes.rects[h.nCount++] = r;
    if (r.left < h.rcBound.left) h.rcBound.left = r.left;
    if (r.top < h.rcBound.top) h.rcBound.top = r.top;
    if (r.right > h.rcBound.right) h.rcBound.right = r.right;
    if (r.bottom > h.rcBound.bottom) h.rcBound.bottom = r.bottom;
}

/* Widens a run of 16-bit points into out. */
void Widen(int32_t count, const int16_t *points, POINT *out) {
    for (int32_t i = 0; i < count; ++i) {
        out[i].x = points[2 * i];
        out[i].y = points[2 * i + 1];
    }
}

/* Draws a polyline in the engine's pen through a stack buffer for the usual short
 * runs. */
void Polyline16(MddPrivate *p, int32_t count, const int16_t *points) {
    if (count <= 0 || !SelectLinePen(p)) return;
    POINT local[256];
    std::vector<POINT> heap;
    POINT *pts = local;
    if (count > 256) {
        heap.resize(count);
        pts = heap.data();
    }
    for (int32_t i = 0; i < count; ++i) {
        pts[i].x = points[2 * i];
        pts[i].y = points[2 * i + 1];
    }
    Polyline(p->dc, pts, count);
}

/* A run in the engine's pen; solid one-pixel runs join the pending PolyPolyline
 * (dashed ones are drawn alone, so each starts its pattern afresh as before), or,
 * tracing the outline of a pending polygon, are drawn by its PolyPolygon, or else wait
 * behind the pending polygons with the outlines' pen. */
void QueueRun(MddPrivate *p, bool solid, int32_t count, const int16_t *points) {
    if (!Batching(p) || !solid || count > kPointBatch) {
        FlushBatch(p);
        Polyline16(p, count, points);
        return;
    }
    if (p->batch == kPolygons && p->pen && (!(p->outlined || p->deferred) || p->outlinePen == p->pen)) {
        const POINT *ring = p->points;
        for (int32_t i = 0; i < p->runCount && p->outlined < p->runCount; ring += p->corners[i++]) {
            if (p->traced[i] || !TracesRing(ring, p->corners[i], count, points)) continue;
            p->traced[i] = true;
            p->outlinePen = p->pen;
            ++p->outlined;
            return;
        }
        if (p->pointCount + count <= kPointBatch && p->deferred < kRunBatch) {
            Widen(count, points, p->points + p->pointCount);
            p->pointCount += count;
            p->runs[p->deferred++] = static_cast<DWORD>(count);
            p->outlinePen = p->pen;
            return;
        }
    }
    if (p->batch != kRuns || p->pointCount + count > kPointBatch || p->runCount == kRunBatch) {
        FlushBatch(p);
        p->batch = kRuns;
    }
    Widen(count, points, p->points + p->pointCount);
    p->pointCount += count;
    p->runs[p->runCount++] = static_cast<DWORD>(count);
}

/* A polygon in device pixels with a solid brush; one brush's polygons in a row join
 * the pending PolyPolygon, which fills their union as one after the other would. */
void QueuePolygon(MddPrivate *p, HBRUSH brush, int32_t count, const int16_t *points) {
    if (count > kPointBatch) {
        FlushBatch(p);
        std::vector<POINT> all(count);
        Widen(count, points, all.data());
        p->batchBrush = brush;
        const INT corners = count;
        FillPolygons(p, all.data(), &corners, 1, kNullPen);
        return;
    }
    /* Once an outline or a run is waiting, a later polygon would be filled over it too
     * early. */
    if (p->batch != kPolygons || p->batchBrush != brush || p->outlined || p->deferred ||
        p->pointCount + count > kPointBatch || p->runCount == kRunBatch) {
        FlushBatch(p);
        p->batch = kPolygons;
        p->batchBrush = brush;
    }
    Widen(count, points, p->points + p->pointCount);
    p->pointCount += count;
    p->traced[p->runCount] = false;
    p->corners[p->runCount++] = count;
}

/* ---- The context's state --------------------------------------------------------- */

void ApplyBackground(MddPrivate *p);

void _mdd_flush_dc(int32_t instance) {
    MddPrivate *p = Priv(instance);
    if (!p || !p->dc) return;
    FlushBatch(p);
    ApplyBackground(p);
    if (!p->dcIsMetafile) {
        if (p->savedPen) SelectObject(p->dc, p->savedPen);
    } else if (p->savedPen) {
        /* A metafile records the selection; the saved pen is not one of its objects. */
        SelectObject(p->dc, GetStockObject(BLACK_PEN));
    }
    if (p->savedBrush) SelectObject(p->dc, p->savedBrush);
    if (p->savedFillMode) SetPolyFillMode(p->dc, p->savedFillMode);
    for (int32_t i = 0; i < p->penCount; ++i) DeleteObject(p->pens[i].pen);
    for (int32_t i = 0; i < p->brushCount; ++i) DeleteObject(p->brushes[i].brush);
    ZrWindowEntry *w = _ZrWindow(p->dcWindow);
    if (w && w->hwnd && !(w->flags & ZR_WINFLAG_DC)) ReleaseDC(w->hwnd, p->dc);
    ResetCache(p);
}

HDC _mdd_get_dc(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    MddPrivate *p = WindowPriv(window);
    if (!w || !p) return nullptr;
    if (p->dc && p->dcWindow != window) _mdd_flush_dc(w->instance);
    if (!p->dc) {
        HDC dc = nullptr;
        if (w->flags & ZR_WINFLAG_DC)
            dc = w->dc;
        else if (w->hwnd)
            dc = GetDC(w->hwnd);
        if (!dc) return nullptr;
        p->dc = dc;
        p->dcWindow = window;
        p->dcIsMetafile = IsMetafileDc(dc);
    }
    return p->dc;
}

/* The device's data with the window's context cached, or null when the window has
 * none: a refresh asks this for every box and run, so the common case is quick. */
MddPrivate *DrawingPriv(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    MddPrivate *p = w ? Priv(w->instance) : nullptr;
    if (!p) return nullptr;
    if (p->dc && p->dcWindow == window) return p;
    return _mdd_get_dc(window) ? p : nullptr;
}

/* Makes the engine's pen of that description the one for lines, made once per cached
 * context; it is selected when a line is drawn. */
HPEN UsePen(MddPrivate *p, int32_t style, int32_t width, COLORREF colour) {
    if (!p || !p->dc) return nullptr;
    HPEN pen = nullptr;
    for (int32_t i = 0; i < p->penCount && !pen; ++i)
        if (p->pens[i].style == style && p->pens[i].width == width && p->pens[i].colour == colour) pen = p->pens[i].pen;
    if (pen == p->pen && pen) return pen;
    /* Pending runs and outlines are drawn in the pen they came with. */
    if (p->batch == kRuns || (p->batch == kPolygons && (p->outlined || p->deferred))) FlushBatch(p);
    if (!pen) {
        int gdiStyle = (style >= 0 && style < 5) ? kPenStyles[style] : PS_SOLID;
        pen = CreatePen(gdiStyle, width, colour);
        if (!pen) return p->pen;
        int32_t slot = p->penCount < kPenCache ? p->penCount++ : -1;
        if (slot < 0) {
            /* Full: the oldest entry that is neither the line pen nor selected goes. */
            slot = p->penNext;
            for (int tries = 0; tries < 2 && (p->pens[slot].pen == p->pen || p->pens[slot].pen == p->penIn); ++tries)
                slot = (slot + 1) % kPenCache;
            p->penNext = (slot + 1) % kPenCache;
            DeleteObject(p->pens[slot].pen);
        }
        p->pens[slot] = {style, width, colour, pen};
    }
    p->pen = pen;
    return pen;
}

/* Selects the engine's pen of that description at once, for a drawing of its own. */
HPEN _mdd_select_pen(int32_t window, int32_t style, int32_t width, COLORREF colour) {
    MddPrivate *p = WindowPriv(window);
    HPEN pen = UsePen(p, style, width, colour);
    if (pen) SelectLinePen(p);
    return pen;
}

/* The brush of that hatch index and colour, made once per cached context; returned,
 * not selected. */
HBRUSH BrushFor(MddPrivate *p, int32_t hatch, COLORREF colour) {
    if (hatch > 6 || hatch < 0) hatch = 0;
    /* Boxes come in runs of one brush: the last one found is tried first. */
    const BrushEntry &last = p->brushes[p->brushLast];
    if (p->brushLast < p->brushCount && last.hatch == hatch && last.colour == colour) return last.brush;
    for (int32_t i = 0; i < p->brushCount; ++i)
        if (p->brushes[i].hatch == hatch && p->brushes[i].colour == colour) {
            p->brushLast = i;
            return p->brushes[i].brush;
        }
    HBRUSH brush = hatch ? CreateHatchBrush(kHatchStyles[hatch], colour) : CreateSolidBrush(colour);
    if (!brush) return nullptr;
    int32_t slot = p->brushCount < kBrushCache ? p->brushCount++ : -1;
    if (slot < 0) {
        /* Full: the oldest entry goes, after the boxes waiting to be drawn with it. */
        slot = p->brushNext;
        if (p->brushes[slot].brush == p->brush) slot = (slot + 1) % kBrushCache;
        p->brushNext = (slot + 1) % kBrushCache;
        if (p->batch != kNoBatch && p->batchBrush == p->brushes[slot].brush) FlushBatch(p);
        DeleteObject(p->brushes[slot].brush);
    }
    p->brushes[slot] = {hatch, colour, brush};
    p->brushLast = slot;
    return brush;
}

HBRUSH _mdd_get_brush(int32_t instance, int32_t hatch, COLORREF colour) {
    MddPrivate *p = Priv(instance);
    return p ? BrushFor(p, hatch, colour) : nullptr;
}

/* Gives the context the background last asked for, after what waits to be drawn in
 * the one it has. */
void ApplyBackground(MddPrivate *p) {
    const bool mode = p->bkWantMode && p->bkMode != p->bkWantMode;
    const bool colour = p->bkWantColourSet && (!p->bkColourSet || p->bkColour != p->bkWantColour);
    if (!mode && !colour) return;
    FlushBatch(p);
    if (mode) SetBkMode(p->dc, p->bkWantMode);
    if (colour) SetBkColor(p->dc, p->bkWantColour);
    p->bkMode = p->bkWantMode;
    if (colour) p->bkColour = p->bkWantColour, p->bkColourSet = true;
}

/* Asks for a background (-1 transparent, else opaque in that colour); shown says the
 * drawing to come shows it: a dashed pen's gaps, a hatched brush's. Solid pens and
 * brushes cover every pixel they draw, so for them the context keeps its own until
 * the release. */
void SetBackground(MddPrivate *p, int32_t background, bool shown) {
    if (background == -1) {
        p->bkWantMode = TRANSPARENT;
    } else {
        p->bkWantMode = OPAQUE;
        p->bkWantColour = Colour(p, background);
        p->bkWantColourSet = true;
    }
    if (shown) ApplyBackground(p);
}

/* Styles 1 to 4 are the dashed ones; any other draws solid. */
bool Dashed(int32_t style) { return style > 0 && style < 5; }

void CopyPen(HDC dc, MddPrivate *p) {
    if (p->ropSet) return;
    FlushBatch(p);
    SetROP2(dc, R2_COPYPEN);
    p->ropSet = true;
}

LRESULT CALLBACK _mdd_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

/* ---- Slots --------------------------------------------------------------------- */

int _mdd_initialize(int32_t instance, int32_t mode, int32_t) {
    ZrInstanceEntry *e = &zr_instances[instance];
    auto *p = static_cast<MddPrivate *>(_ZrAllocate(sizeof(MddPrivate)));
    if (!p) {
        ZrDebug("*_mdd_initialize: ZrAllocate Failed for dev_vec");
        return 0;
    }
    ResetCache(p);
    for (int i = 0; i < 256; ++i) p->colours[i] = i < 9 ? kInitialColours[i] : kFree;

    auto *d = static_cast<ZrDeviceData *>(_ZrAllocate(sizeof(ZrDeviceData)));
    if (!d) {
        ZrDebug("*_mdd_initialize: ZrAllocate Failed for dev_chars");
        _ZrFree(p);
        return 0;
    }
    p->palRecord = static_cast<LogPalette256 *>(_ZrAllocate(sizeof(LogPalette256)));
    if (!p->palRecord) {
        ZrDebug("*_mdd_initialize: ZrAllocate failed for lpal!");
        _ZrFree(d);
        _ZrFree(p);
        return 0;
    }
    p->palRecord->version = 0x300;
    p->palRecord->count = 256;
    for (int i = 0; i < 256; ++i) {
        p->palRecord->entries[i].peRed = GetRValue(p->colours[i]);
        p->palRecord->entries[i].peGreen = GetGValue(p->colours[i]);
        p->palRecord->entries[i].peBlue = GetBValue(p->colours[i]);
        p->palRecord->entries[i].peFlags = 0;
    }
    p->palette = CreatePalette(reinterpret_cast<LOGPALETTE *>(p->palRecord));

    bool user = e->userWindow != 0;
    d->width = GetSystemMetrics(SM_CXSCREEN);
    d->height = GetSystemMetrics(SM_CYSCREEN);
    if (d->width <= 0 || d->height <= 0) {
        d->width = 1024;
        d->height = 768;
    }
    d->flags = 2;
    d->aspect = (24.0 / d->width) / (18.0 / d->height);
    d->extent = d->width > d->height ? d->width : d->height;
    d->physicalInches = 9.25;
    if (!user) {
        double frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
        double caption = GetSystemMetrics(SM_CYCAPTION);
        d->insets[0] = d->insets[1] = frameX / d->extent;
        d->insets[2] = (caption + frameY) / (d->extent * d->aspect);
        d->insets[3] = frameY / (d->extent * d->aspect);
    }

    if (!user) {
        p->hinst = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(mode));
        if (!p->hinst) {
            ZrDebug("*_mdd_initialize: !DEVICE_FLAGS_USER && hInst == NULL!");
            if (p->palette) DeleteObject(p->palette);
            _ZrFree(p->palRecord);
            _ZrFree(d);
            _ZrFree(p);
            return 0;
        }
        p->accel = LoadAcceleratorsA(p->hinst, "FunctionKeys");
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = _mdd_window_proc;
        wc.cbClsExtra = 4;
        wc.cbWndExtra = 4;
        wc.hInstance = p->hinst;
        wc.hIcon = LoadIconA(p->hinst, "ZrIcon");
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClassName;
        RegisterClassA(&wc);
    }
    e->priv = p;
    e->data = d;
    return 1;
}

void _mdd_terminate(int32_t instance) {
    MddPrivate *p = Priv(instance);
    if (!p) return;
    _mdd_flush_dc(instance);
    if (p->palette) DeleteObject(p->palette);
    _ZrFree(p->palRecord);
    if (p->hinst) UnregisterClassA(kClassName, p->hinst);
    _ZrFree(p);
    zr_instances[instance].priv = nullptr;
}

void _mdd_show_logo(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    MddPrivate *p = WindowPriv(client->window);
    HDC dc = _mdd_get_dc(client->window);
    if (!w || !p || !dc || !w->hwnd) return;
    RECT outer;
    GetWindowRect(w->hwnd, &outer);
    int width = (outer.right - outer.left) - 2 * GetSystemMetrics(SM_CXFRAME);
    int height = (outer.bottom - outer.top) - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION);
    RECT r = {0, 0, width, height};
    FlushBatch(p);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int left = (width - 512) / 2, top = (height - 200) / 3;
    const uint8_t *layer = dl_unpack_logo(0);
    for (int pass = 0; pass < 2 && layer; ++pass) {
        COLORREF c = pass == 0 ? p->colours[8] : p->colours[2];
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 512; ++x)
                if (layer[y * 64 + x / 8] & (0x80 >> (x % 8))) SetPixel(dc, left + x, top + y, c);
        if (pass == 0) layer = dl_unpack_logo(1);
    }
}

void _mdd_spare(void) {}

/* Phase 0 begins a run of the interpreter, phase 1 ends it; what a run gathered is
 * drawn at its end. */
void _mdd_draw_phase(DlState *state, int32_t phase) {
    MddPrivate *p = WindowPriv(state->window);
    if (!p) return;
    if (phase == 0) {
        ++p->phaseDepth;
        /* Solid fills inside the window come as polygons where batches are drawn; a
         * metafile keeps its boxes. */
        if (DrawingPriv(state->window) && Batching(p))
            state->modeFlags |= DL_MODEFLAG_DEVICE_FILLS;
    } else if (phase == 1 && p->phaseDepth > 0) {
        --p->phaseDepth;
        if (p->dc) FlushBatch(p);
        state->modeFlags &= ~static_cast<uint32_t>(DL_MODEFLAG_DEVICE_FILLS);
    }
}
int _mdd_draw_text(DlState *, int32_t, const uint16_t *, int32_t) { return 0; }
int _mdd_text_metric(DlState *, int32_t, int32_t) { return 0; }

void _mdd_enable_motion(ZrClientRecord *client, int32_t on) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    if (!w) return;
    if (on)
        w->flags |= ZR_WINFLAG_MOTION;
    else
        w->flags &= ~ZR_WINFLAG_MOTION;
}

void _mdd_release_dc(DlState *state) {
    ZrWindowEntry *w = _ZrWindow(state->window);
    if (w) _mdd_flush_dc(w->instance);
}

int _mdd_create_window(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    MddPrivate *p = Priv(client->instance);
    if (!w || !p) return 0;
    _md_free_events(w);
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    ZrMapToDevice(client->instance, client->baseX, client->baseY, &x, &y);
    ZrMapToDevice(client->instance, client->sizeX, client->sizeY, &cx, &cy);
    w->left = x;
    w->top = y;
    w->width = cx;
    w->height = cy;
    HWND hwnd = CreateWindowA(kClassName, kClassName,
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                              x, y, cx, cy, nullptr, nullptr, p->hinst, nullptr);
    if (!hwnd) {
        _ZrDebugf("*_mdd_create_window: CreateWindow FAILED, status=%d", 0);
        return 0;
    }
    w->hwnd = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return 1;
}

int _mdd_attach_window(ZrClientRecord *client, HWND hwnd) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    if (!w) return 0;
    w->hwnd = hwnd;
    _md_free_events(w);
    return 1;
}

int _mdd_clear_window(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    HDC dc = _mdd_get_dc(window);
    if (!w || !dc || !w->client) return 0;
    MddPrivate *p = Priv(w->instance);
    RECT r = {0, 0, 0, 0};
    if (w->hwnd) {
        GetClientRect(w->hwnd, &r);
    } else {
        int16_t cx = 0, cy = 0;
        ZrMapToDevice(w->instance, w->client->sizeX, w->client->sizeY, &cx, &cy);
        r.right = cx;
        r.bottom = cy;
    }
    r.right += 1;
    r.bottom += 1;
    HBRUSH brush = _mdd_get_brush(w->instance, 0, Colour(p, w->client->background));
    FlushBatch(p);
    FillRect(dc, &r, brush);
    return 1;
}

void _mdd_resize_window(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    if (!w) return;
    _mdd_flush_dc(client->instance);
    HDC dc = _mdd_get_dc(client->window);
    RECT r = {0, 0, 0, 0};
    if (dc && w->hwnd) {
        GetClientRect(w->hwnd, &r);
    } else if (dc) {
        int16_t cx = 0, cy = 0;
        ZrMapToDevice(client->instance, client->sizeX, client->sizeY, &cx, &cy);
        r.right = cx;
        r.bottom = cy;
    } else if (ZrDeviceData *d = _ZrInstanceData(client->instance)) {
        r.right = d->width;
        r.bottom = d->height;
    }
    w->left = static_cast<int16_t>(r.left);
    w->top = static_cast<int16_t>(r.top);
    w->width = static_cast<int16_t>(r.right - r.left);
    w->height = static_cast<int16_t>(r.bottom - r.top);

    DlState *s = &client->dstate;
    RECT clip;
    if ((w->flags & ZR_WINFLAG_DC) && dc && !IsMetafileDc(dc) && GetClipBox(dc, &clip) != ERROR) {
        RECT in;
        if (!IntersectRect(&in, &r, &clip)) SetRectEmpty(&in), OffsetRect(&in, r.left, r.top);
        s->winXMin = static_cast<int16_t>(2 * (in.left - r.left));
        s->winXMax = static_cast<int16_t>(2 * (in.right - r.left));
        s->winYMin = static_cast<int16_t>(2 * (in.top - r.top));
        s->winYMax = static_cast<int16_t>(2 * (in.bottom - r.top));
    } else {
        s->winXMin = 0;
        s->winXMax = static_cast<int16_t>(2 * w->width);
        s->winYMin = 0;
        s->winYMax = static_cast<int16_t>(2 * w->height);
    }

    ZrDeviceToMap(client->instance, w->left, w->top, &client->baseX, &client->baseY);
    ZrDeviceToMap(client->instance, w->width, w->height, &client->sizeX, &client->sizeY);
    client->originX = client->sizeX * 0.5;
    client->originY = client->sizeY * 0.5;
    if (!(w->flags & ZR_WINFLAG_CALLER) && w->hwnd) {
        RECT outer;
        GetWindowRect(w->hwnd, &outer);
        ZrDeviceToMap(client->instance, static_cast<int16_t>(outer.left), static_cast<int16_t>(outer.top),
                      &client->baseX, &client->baseY);
        ZrDeviceToMap(client->instance, static_cast<int16_t>(outer.right - outer.left),
                      static_cast<int16_t>(outer.bottom - outer.top), &client->sizeX, &client->sizeY);
    }
    _mdd_flush_dc(client->instance);
}

int _mdd_delete_window(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    MddPrivate *p = Priv(client->instance);
    if (!w) return 0;
    _md_free_events(w);
    if (p && p->dcWindow == client->window) _mdd_flush_dc(client->instance);
    if (!(w->flags & ZR_WINFLAG_CALLER) && w->hwnd) DestroyWindow(w->hwnd);
    w->hwnd = nullptr;
    return 1;
}

void _mdd_set_background(ZrClientRecord *) {}

int _mdd_alloc_color(int32_t instance, int32_t red, int32_t green, int32_t blue, int32_t) {
    MddPrivate *p = Priv(instance);
    if (!p) return 0;
    COLORREF c = RGB(red & 0xFF, green & 0xFF, blue & 0xFF);
    for (int i = 0; i < 256; ++i) {
        if (p->colours[i] == c) return i;
        if (i >= 9 && p->colours[i] == kFree) {
            p->colours[i] = c;
            PALETTEENTRY pe = {GetRValue(c), GetGValue(c), GetBValue(c), 0};
            p->palRecord->entries[i] = pe;
            if (p->palette) SetPaletteEntries(p->palette, i, 1, &pe);
            return i;
        }
    }
    return 0;
}

int _mdd_define_pattern(DlState *, int32_t, int32_t, int32_t) { return 0; }

void _mdd_draw_polyline(DlState *state, int32_t count, const int16_t *points) {
    if (count <= 0 || !points || state->lineFg == -1) return;
    MddPrivate *p = DrawingPriv(state->window);
    if (!p) return;
    SetBackground(p, state->lineBg, Dashed(state->lineStyle));
    UsePen(p, state->lineStyle, 0, Colour(p, state->lineFg));
    CopyPen(p->dc, p);
    QueueRun(p, !Dashed(state->lineStyle), count, points);
}

void _mdd_draw_styled_polyline(DlState *state, int32_t count, const int16_t *points, const ZrLineLayer *layers) {
    if (count <= 0 || !points || !layers || layers[0].width == 0) return;
    HDC dc = _mdd_get_dc(state->window);
    MddPrivate *p = WindowPriv(state->window);
    if (!dc || !p) return;
    int32_t n = 1, total = layers[0].width;
    while (layers[n].width != 0) total += 2 * layers[n++].width;
    FlushBatch(p);
    for (int32_t i = n - 1; i >= 0; --i) {
        const ZrLineLayer &layer = layers[i];
        SetBackground(p, layer.background, Dashed(layer.style));
        if (layer.colour != -1) {
            UsePen(p, layer.style, total, Colour(p, layer.colour));
            CopyPen(dc, p);
            Polyline16(p, count, points);
        }
        if (state->mode == DL_MODE_RESOLVED) break;
        total -= 2 * layer.width;
    }
}

void _mdd_fill_box(DlState *state, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (state->fillFg == -1) return;
    MddPrivate *p = DrawingPriv(state->window);
    if (!p) return;
    int32_t hatch = state->fillStyle < 0 ? -state->fillStyle : 0;
    SetBackground(p, state->fillBg, hatch > 0 && hatch <= 6);
    RECT r = {static_cast<LONG>(x1 & 0xFFFF), static_cast<LONG>(y1 & 0xFFFF),
              static_cast<LONG>((x2 & 0xFFFF) + 1), static_cast<LONG>((y2 & 0xFFFF) + 1)};
    HBRUSH brush = BrushFor(p, hatch, Colour(p, state->fillFg));
    if (brush) QueueBox(p, brush, r);
}

void _mdd_fill_polygon(DlState *state, int32_t count, const int16_t *points) {
    if (!(state->modeFlags & DL_MODEFLAG_DEVICE_FILLS) || state->fillFg == -1 || count < 3) return;
    MddPrivate *p = DrawingPriv(state->window);
    if (!p) return;
    /* A solid brush has no background, so the context's is left as it is. */
    if (HBRUSH brush = BrushFor(p, 0, Colour(p, state->fillFg))) QueuePolygon(p, brush, count, points);
}
void _mdd_window_ready(ZrClientRecord *) {}

void _mdd_draw_box(ZrClientRecord *client, int32_t x, int32_t y, int32_t width, int32_t height) {
    HDC dc = _mdd_get_dc(client->window);
    MddPrivate *p = Priv(client->instance);
    if (!dc || !p) return;
    CopyPen(dc, p);
    HBRUSH brush = _mdd_get_brush(client->instance, 0, Colour(p, client->background));
    FlushBatch(p);
    _mdd_select_pen(client->window, 0, 1, Colour(p, client->highlight));
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, x, y, x + width, y + height);
    SelectObject(dc, old);
}

/* IMAGE payload: plane count, one unread value, x and y offsets, width, height
 * (16-bit each), then rows of 32-bit words per plane, leftmost pixel in the top bit. */
void _mdd_show_image(DlState *state) {
    const uint32_t *ins = state->ip;
    if (!ins) return;
    const uint8_t *head = reinterpret_cast<const uint8_t *>(ins);
    uint8_t code = head[1];
    uint32_t count = head[2] | (head[3] << 8);
    if (code == 2) {
        ZrDebug("*_md_show_image: No colormap, cannot display image");
        return;
    }
    if (count < 3) return;
    int16_t v[6];
    std::memcpy(v, ins + 1, sizeof(v));
    int32_t planes = v[0], width = v[4], height = v[5];
    if (width <= 0 || height <= 0) return;
    int32_t words = (width + 31) / 32;
    int32_t planeWords = words * height;
    int32_t needPlanes = planes == 1 ? 1 : 4;
    /* Refuse an image whose planes run past its instruction. */
    if (static_cast<int64_t>(planeWords) * needPlanes > static_cast<int64_t>(count) - 3) return;

    HDC dc = _mdd_get_dc(state->window);
    MddPrivate *p = WindowPriv(state->window);
    if (!dc || !p) return;
    FlushBatch(p);
    const uint32_t *data = ins + 4;
    const uint32_t *mask = planes == 1 ? data : data + 3 * planeWords;
    int32_t left = static_cast<int16_t>(state->originX) + v[2];
    int32_t top = state->originY + v[3];
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t word = y * words + x / 32;
            uint32_t bit = 0x80000000u >> (x % 32);
            if (!(mask[word] & bit)) continue;
            int32_t px = left + x, py = top + y;
            if (2 * px < state->winXMin || 2 * px >= state->winXMax || 2 * py < state->winYMin ||
                2 * py >= state->winYMax)
                continue;
            int32_t index = state->lineFg;
            if (planes != 1 && state->mode != DL_MODE_RESOLVED) {
                index = ((data[word] & bit) ? 1 : 0) + ((data[planeWords + word] & bit) ? 2 : 0) +
                        ((data[2 * planeWords + word] & bit) ? 4 : 0);
            }
            SetPixel(dc, px, py, Colour(p, index));
        }
    }
}

ZrSavedArea *_mdd_save_image(ZrClientRecord *client, int32_t x, int32_t y, int32_t width, int32_t height) {
    HDC dc = _mdd_get_dc(client->window);
    if (!dc) return nullptr;
    if (MddPrivate *p = Priv(client->instance)) FlushBatch(p);
    auto *area = static_cast<ZrSavedArea *>(_ZrAllocate(sizeof(ZrSavedArea)));
    if (!area) {
        ZrDebug("*_md_save_image: ZrAllocate FAILED");
        return nullptr;
    }
    area->client = client;
    area->x = static_cast<int16_t>(x);
    area->y = static_cast<int16_t>(y);
    area->width = static_cast<int16_t>(width);
    area->height = static_cast<int16_t>(height);
    area->bitmap = CreateCompatibleBitmap(dc, width, height);
    if (area->bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, area->bitmap);
        BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    return area;
}

ZrSavedArea *_mdd_free_image(ZrClientRecord *, ZrSavedArea *area) {
    if (!area) return nullptr;
    if (area->bitmap) DeleteObject(area->bitmap);
    _ZrFree(area);
    return nullptr;
}

ZrSavedArea *_mdd_restore_image(ZrClientRecord *client, ZrSavedArea *area) {
    if (!area) return nullptr;
    HDC dc = area->bitmap ? _mdd_get_dc(client->window) : nullptr;
    if (dc) {
        if (MddPrivate *p = Priv(client->instance)) FlushBatch(p);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, area->bitmap);
        BitBlt(dc, area->x, area->y, area->width, area->height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    return _md_free_image(client, area);
}

void _mdd_set_transform(DlState *) {}

void QueueOwn(HWND hwnd, int32_t code, int32_t x, int32_t y) {
    ZrEventArgs e = {hwnd, code, x, y};
    _md_queue_event_on(kOwnWindowInstance, &e);
}

LRESULT CALLBACK _mdd_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        if (HMENU sys = GetSystemMenu(hwnd, FALSE)) {
            AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(sys, MF_STRING, 100, "A&bout Zentrova");
        }
        break;
    case WM_PAINT:
        QueueOwn(hwnd, ZR_EV_REPAINT, 0, 0);
        _ZrRelayoutWindows(kOwnWindowInstance);
        break;
    case WM_SIZE:
        _ZrRelayoutWindows(kOwnWindowInstance);
        break;
    case WM_QUIT:
        QueueOwn(hwnd, ZR_EV_CLOSE, 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_CLOSE) {
            QueueOwn(hwnd, ZR_EV_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        QueueOwn(hwnd, static_cast<int32_t>(wp), 0, 0);
        return 0;
    case WM_COMMAND: {
        int32_t cmd = LOWORD(wp);
        if ((HIWORD(lp) == 1 && cmd >= 257 && cmd <= 282) || LOWORD(lp) == 0)
            QueueOwn(hwnd, static_cast<int32_t>(wp), 0, 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        QueueOwn(hwnd, ZR_EV_MOTION, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_LBUTTONDOWN:
        QueueOwn(hwnd, ZR_EV_LEFT_DOWN, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_LBUTTONUP:
        QueueOwn(hwnd, ZR_EV_LEFT_UP, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_MBUTTONDOWN:
        QueueOwn(hwnd, ZR_EV_MIDDLE_DOWN, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_MBUTTONUP:
        QueueOwn(hwnd, ZR_EV_MIDDLE_UP, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void _mdd_set_batching(int on) { g_batching = on != 0; }

COLORREF _mdd_index_colour(int32_t instance, int32_t index) {
    const MddPrivate *p = Priv(instance);
    return p ? Colour(p, index) : RGB(0, 0, 0);
}

HACCEL _mdd_accelerators(int32_t instance) {
    MddPrivate *p = Priv(instance);
    return p ? p->accel : nullptr;
}

const ZrDeviceOps zr_display_ops = {
    _mdd_initialize,    _mdd_terminate,       _mdd_show_logo,       _mdd_spare,
    _md_queue_event,    _md_wait_event,       _mdd_draw_text,       _mdd_text_metric,
    _mdd_draw_phase,    _mdd_enable_motion,   _mdd_release_dc,      _mdd_create_window,
    _mdd_attach_window, _mdd_clear_window,    _mdd_resize_window,   _mdd_delete_window,
    _mdd_set_background, _mdd_alloc_color,    _mdd_define_pattern,  _mdd_draw_polyline,
    _mdd_draw_styled_polyline, _mdd_fill_box, _mdd_fill_polygon,    _mdd_window_ready,
    _mdd_draw_box,      _mdd_show_image,      _mdd_save_image,      _mdd_restore_image,
    _mdd_free_image,    _mdd_set_transform,
};
