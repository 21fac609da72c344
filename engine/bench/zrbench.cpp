/* Drawing speed of the shipped maps: the engine's refresh against plain GDI drawing
 * the same features with the fewest calls, side by side in one process.
 *
 *   zrbench [data folder] [rounds] [picture folder] [map file ...]
 *
 * For each of the three sample maps, fitted into a 2000 x 1250 DIB section as the map
 * server fits them, the features are first read out once: a recording device with the
 * display device's own slots takes down, in device pixels, every fill and line one
 * refresh would draw, with its colour and the feature it belongs to. From them the
 * anchor is planned as a program that knows its features would draw them with plain
 * GDI at its best: brushes and pens made once, each feature's fills of one colour as
 * one PolyPolygon (with the pen of its boundary lines where those trace its rings, so
 * that GDI strokes them with the fill), the other lines of one pen as one PolyPolyline
 * until a fill comes, and a brush or pen selected only when it changes. Then the
 * rounds alternate which side draws first (the anchor in the first round under
 * NORVA_BENCH_ANCHOR_FIRST=1, testsupport/benchorder.h): the engine's ZrRefresh of the whole map
 * (interpreting its display list, mapping the coordinates, applying the styles), and
 * the anchor clearing the surface and drawing its plan. Medians of both sides, their
 * ratio, features and points per second, and the share of the drawn pixels the two
 * pictures have in the same colour are printed; a share under 97 % fails the run, as
 * the anchor would then not draw the same map. With a picture folder, both pictures
 * of each map are saved there as BMP files (zr_<map>.bmp and gdi_<map>.bmp).
 *
 * Map files named after the picture folder ("-" for none) replace the three sample maps;
 * ZRBENCH_SIZE=<width>x<height> draws on a surface of that size instead.
 * ZRBENCH_PROFILE=<file> samples where the engine's time goes (engine/bench/profile.py
 * reads the file); ZRBENCH_CALLS=1 counts each side's drawing calls and times both
 * without their painting.
 * The data folder holds the maps and the system overlays; it defaults to the source
 * tree's data folder (NORVA_SOURCE_DIR) or the current folder. */
#include "engine/dlist/dldb.h"
#include "engine/dlist/dlinstr.h"
#include "engine/dlist/dlrun.h"
#include "testsupport/benchorder.h"
#include "testsupport/sampler.h"
#include "testsupport/surface.h"
#include "engine/zr.h"
#include "engine/zrint.h"
#include "engine/zrhooks.h"
#include "engine/zrmap.h"
#include "engine/zrovlmap.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

int g_width = 2000, g_height = 1250;

const char *const kMaps[] = {"USCounties.zr", "USStates.zr", "World.zr"};

/* What one drawing of the whole map runs through: the FEATURE instructions and the
 * points of the lines and fills, counted from the data base, not from the drawing. */
struct Content {
    long features = 0;
    long points = 0;
};

Content CountContent(DldbRecord *db) {
    Content c;
    for (int32_t slot = 0; slot < db->usedCount; ++slot) {
        const uint8_t *start = dldb_load_structure(db, slot, 0);
        if (!start) continue;
        /* Each feature structure ends with its RET; the loaded copy ends with a guard
         * RET in any case. */
        const uint32_t *ip = reinterpret_cast<const uint32_t *>(start);
        for (int steps = 0; steps < 1 << 20; ++steps) {
            const uint8_t cls = dl_class_of(ip);
            if (cls == DL_CONTROL && (dl_code_of(ip) == DL_RET || dl_code_of(ip) == DL_STOP)) break;
            if (cls == DL_UDA && dl_code_of(ip) == DL_UDA_FEATURE) ++c.features;
            if (cls == DL_LINE || (cls == DL_FILL && dl_code_of(ip) == DL_POLYGON))
                c.points += dl_count_of(ip);
            ip += dl_count_of(ip) + 1;
        }
        dldb_release_structure(db, slot);
    }
    return c;
}

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

/* ---- Sampling profile ---------------------------------------------------------------------
 * With ZRBENCH_PROFILE set to a file name, the drawing thread is sampled while the
 * engine draws (testsupport/sampler.h). */

using testsupport::Sampler;

Sampler *g_sampler = nullptr;

/* Appends the loaded modules to the samples, "# base size name" a line, so that the
 * profile can tell the system libraries apart. The sizes come from each module's own
 * header. */
void WriteModules(const char *file) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return;
    FILE *f = std::fopen(file, "a");
    if (!f) return;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        const auto *base = reinterpret_cast<const uint8_t *>(modules[i]);
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
            base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
        char name[MAX_PATH];
        if (!GetModuleFileNameA(modules[i], name, sizeof name)) continue;
        const char *leaf = std::strrchr(name, '\\');
        std::fprintf(f, "# %08lx %08lx %s\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(base)),
                     static_cast<unsigned long>(nt->OptionalHeader.SizeOfImage), leaf ? leaf + 1 : name);
    }
    std::fclose(f);
}

/* ---- Counting the drawing calls --------------------------------------------------------
 * With ZRBENCH_CALLS set, this program's imports of the drawing calls are pointed at
 * counters: one refresh and one anchor drawing of each map print how many of each they
 * made, and both sides are timed again with the painting calls returning at once, which
 * leaves what each spends outside GDI's painting. The engine is linked into this
 * program: its calls go through the same import table. */

enum CallId {
    kSelectObject, kPolyPolygon, kPolygon, kPolyline, kPolyPolyline, kSetBkMode, kSetBkColor, kSetROP2,
    kSetPolyFillMode, kPatBlt, kFillRect, kFillRgn, kExtCreateRegion, kDeleteObject, kCreatePen,
    kCreateSolidBrush, kGetStockObject, kGetObjectType, kCallKinds
};
const char *const kCallNames[kCallKinds] = {
    "SelectObject", "PolyPolygon", "Polygon", "Polyline", "PolyPolyline", "SetBkMode", "SetBkColor", "SetROP2",
    "SetPolyFillMode", "PatBlt", "FillRect", "FillRgn", "ExtCreateRegion", "DeleteObject", "CreatePen",
    "CreateSolidBrush", "GetStockObject", "GetObjectType"};
long g_calls[kCallKinds];

/* Set, the painting calls return at once. */
bool g_dry = false;
bool Paints(int id) {
    return id == kPolyPolygon || id == kPolygon || id == kPolyline || id == kPolyPolyline || id == kPatBlt ||
           id == kFillRect || id == kFillRgn;
}
#define COUNTED(name, ret, params, args)                                   \
    decltype(&name) g_real_##name = nullptr;                              \
    ret WINAPI Counted_##name params {                                    \
        ++g_calls[k##name];                                               \
        if (g_dry && Paints(k##name)) return ret(1);                      \
        return g_real_##name args;                                        \
    }
COUNTED(SelectObject, HGDIOBJ, (HDC dc, HGDIOBJ o), (dc, o))
COUNTED(PolyPolygon, BOOL, (HDC dc, const POINT *p, const INT *c, int n), (dc, p, c, n))
COUNTED(Polygon, BOOL, (HDC dc, const POINT *p, int n), (dc, p, n))
COUNTED(Polyline, BOOL, (HDC dc, const POINT *p, int n), (dc, p, n))
COUNTED(PolyPolyline, BOOL, (HDC dc, const POINT *p, const DWORD *c, DWORD n), (dc, p, c, n))
COUNTED(SetBkMode, int, (HDC dc, int m), (dc, m))
COUNTED(SetBkColor, COLORREF, (HDC dc, COLORREF c), (dc, c))
COUNTED(SetROP2, int, (HDC dc, int r), (dc, r))
COUNTED(SetPolyFillMode, int, (HDC dc, int m), (dc, m))
COUNTED(PatBlt, BOOL, (HDC dc, int x, int y, int w, int h, DWORD r), (dc, x, y, w, h, r))
COUNTED(FillRect, int, (HDC dc, const RECT *r, HBRUSH b), (dc, r, b))
COUNTED(FillRgn, BOOL, (HDC dc, HRGN r, HBRUSH b), (dc, r, b))
COUNTED(ExtCreateRegion, HRGN, (const XFORM *x, DWORD n, const RGNDATA *d), (x, n, d))
COUNTED(DeleteObject, BOOL, (HGDIOBJ o), (o))
COUNTED(CreatePen, HPEN, (int s, int w, COLORREF c), (s, w, c))
COUNTED(CreateSolidBrush, HBRUSH, (COLORREF c), (c))
COUNTED(GetStockObject, HGDIOBJ, (int i), (i))
COUNTED(GetObjectType, DWORD, (HGDIOBJ o), (o))
#undef COUNTED

/* Points this program's import of name at hook; false when it imports no such call. */
bool PatchImport(const char *name, void *hook, void **real) {
    auto *base = reinterpret_cast<uint8_t *>(GetModuleHandleA(nullptr));
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool found = false;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         dir.VirtualAddress && d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) != 0) continue;
            DWORD old;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) continue;
            *real = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = static_cast<decltype(slots->u1.Function)>(reinterpret_cast<uintptr_t>(hook));
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            found = true;
        }
    }
    return found;
}

bool CountCalls() {
#define PATCH(name) PatchImport(#name, reinterpret_cast<void *>(Counted_##name), reinterpret_cast<void **>(&g_real_##name))
    return PATCH(SelectObject) && PATCH(PolyPolygon) && PATCH(Polyline) && PATCH(PolyPolyline) &&
           (PATCH(Polygon), PATCH(SetBkMode), PATCH(SetBkColor), PATCH(SetROP2), PATCH(SetPolyFillMode),
            PATCH(PatBlt), PATCH(FillRect), PATCH(FillRgn), PATCH(ExtCreateRegion), PATCH(DeleteObject),
            PATCH(CreatePen), PATCH(CreateSolidBrush), PATCH(GetStockObject), PATCH(GetObjectType), true);
#undef PATCH
}

bool g_counting = false;

/* Runs draw once with the counters at zero and prints what it called. */
template <typename Draw>
void PrintCalls(const char *who, Draw draw) {
    std::memset(g_calls, 0, sizeof g_calls);
    draw();
    GdiFlush();
    long total = 0;
    for (long n : g_calls) total += n;
    std::printf("  %s calls: %ld (", who, total);
    const char *sep = "";
    for (int i = 0; i < kCallKinds; ++i)
        if (g_calls[i]) std::printf("%s%s %ld", sep, kCallNames[i], g_calls[i]), sep = ", ";
    std::printf(")\n");
}

/* ---- Reading the features out --------------------------------------------------------
 * One refresh through a device with the display device's own slots, except that what
 * would be drawn is taken down: solid fills as the polygons (or, where the interpreter
 * scan-converts, the boxes) the display would fill, lines as the runs it would draw,
 * the characters of names included, each with its colour and its feature. */

struct Piece {
    bool fill;
    COLORREF colour;
    int style, width; /* lines: the pen's style index and width */
    std::vector<POINT> points;
    int32_t feature;
};

std::vector<Piece> *g_pieces = nullptr;
long g_hatched = 0; /* boxes in a hatched brush, taken down as solid */

COLORREF StateColour(const DlState *s, int32_t index) {
    const ZrWindowEntry *w = _ZrWindow(s->window);
    return _mdd_index_colour(w ? w->instance : -1, index);
}

void Take(bool fill, COLORREF colour, int style, int width, int32_t count, const int16_t *points) {
    Piece piece{fill, colour, style, width, std::vector<POINT>(count), zr_current_feature};
    for (int32_t i = 0; i < count; ++i) piece.points[i] = POINT{points[2 * i], points[2 * i + 1]};
    g_pieces->push_back(std::move(piece));
}

void RecordPolyline(DlState *s, int32_t count, const int16_t *points) {
    if (count <= 0 || !points || s->lineFg == -1) return;
    Take(false, StateColour(s, s->lineFg), s->lineStyle, 0, count, points);
}

/* The display's layers: the outer first and widest. */
void RecordStyledPolyline(DlState *s, int32_t count, const int16_t *points, const ZrLineLayer *layers) {
    if (count <= 0 || !points || !layers || layers[0].width == 0) return;
    int32_t n = 1, total = layers[0].width;
    while (layers[n].width != 0) total += 2 * layers[n++].width;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (layers[i].colour != -1) Take(false, StateColour(s, layers[i].colour), layers[i].style, total, count, points);
        if (s->mode == DL_MODE_RESOLVED) break;
        total -= 2 * layers[i].width;
    }
}

void RecordBox(DlState *s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (s->fillFg == -1) return;
    g_hatched += s->fillStyle < 0;
    /* The box's pixels, inclusive, as the polygon GDI fills with those pixels. */
    const int16_t left = static_cast<int16_t>(x1), top = static_cast<int16_t>(y1);
    const int16_t right = static_cast<int16_t>(x2 + 1), bottom = static_cast<int16_t>(y2 + 1);
    const int16_t corners[] = {left, top, right, top, right, bottom, left, bottom};
    Take(true, StateColour(s, s->fillFg), 0, 0, 4, corners);
}

void RecordPolygon(DlState *s, int32_t count, const int16_t *points) {
    if (!(s->modeFlags & DL_MODEFLAG_DEVICE_FILLS) || s->fillFg == -1 || count < 3) return;
    Take(true, StateColour(s, s->fillFg), 0, 0, count, points);
}

/* ---- The anchor: plain GDI with the fewest calls --------------------------------------- */

/* Whether a line is a ring's outline as the interpreter sends a boundary line: the
 * ring closed on its first point, a point that repeats the one before once. */
bool Traces(const std::vector<POINT> &line, const POINT *ring, size_t corners) {
    size_t n = 0;
    for (size_t i = 0; i <= corners; ++i) {
        const POINT &p = ring[i < corners ? i : 0];
        if (n && p.x == line[n - 1].x && p.y == line[n - 1].y) continue;
        if (n == line.size() || p.x != line[n].x || p.y != line[n].y) return false;
        ++n;
    }
    return n == line.size();
}

class Anchor {
public:
    Anchor(const std::vector<Piece> &pieces, COLORREF background) : background_(CreateSolidBrush(background)) {
        for (size_t at = 0; at < pieces.size();) {
            size_t end = at;
            while (end < pieces.size() && pieces[end].feature == pieces[at].feature) ++end;
            PlanFeature(pieces, at, end);
            at = end;
        }
        EndLines();
    }
    ~Anchor() {
        DeleteObject(background_);
        for (auto &b : brushes_) DeleteObject(b.second);
        for (auto &p : pens_) DeleteObject(p.second);
    }
    Anchor(const Anchor &) = delete;
    Anchor &operator=(const Anchor &) = delete;

    void Draw(HDC dc) {
        RECT all = {0, 0, g_width + 1, g_height + 1};
        FillRect(dc, &all, background_);
        SetPolyFillMode(dc, WINDING);
        HGDIOBJ brush = nullptr, pen = nullptr, oldBrush = nullptr, oldPen = nullptr;
        for (const Step &s : steps_) {
            if (s.fill && s.brush != brush) {
                HGDIOBJ old = SelectObject(dc, brush = s.brush);
                if (!oldBrush) oldBrush = old;
            }
            if (s.pen != pen) {
                HGDIOBJ old = SelectObject(dc, pen = s.pen);
                if (!oldPen) oldPen = old;
            }
            if (s.fill)
                PolyPolygon(dc, s.points.data(), s.rings.data(), static_cast<int>(s.rings.size()));
            else
                PolyPolyline(dc, s.points.data(), s.runs.data(), static_cast<DWORD>(s.runs.size()));
        }
        if (oldBrush) SelectObject(dc, oldBrush);
        if (oldPen) SelectObject(dc, oldPen);
    }

    size_t steps() const { return steps_.size(); }

private:
    struct Step {
        bool fill;
        HGDIOBJ brush, pen;
        std::vector<POINT> points;
        std::vector<INT> rings;
        std::vector<DWORD> runs;
    };

    /* A feature: its fills of one colour as one PolyPolygon, stroked in the pen of
     * the lines that trace its rings when every ring has one; then its other lines. */
    void PlanFeature(const std::vector<Piece> &pieces, size_t at, size_t end) {
        std::vector<size_t> lines;
        std::vector<Step> fills;
        std::vector<COLORREF> colours;
        for (size_t i = at; i < end; ++i) {
            const Piece &p = pieces[i];
            if (!p.fill) {
                lines.push_back(i);
                continue;
            }
            size_t k = std::find(colours.begin(), colours.end(), p.colour) - colours.begin();
            if (k == colours.size()) {
                colours.push_back(p.colour);
                fills.push_back(Step{true, Brush(p.colour), GetStockObject(NULL_PEN), {}, {}, {}});
            }
            fills[k].points.insert(fills[k].points.end(), p.points.begin(), p.points.end());
            fills[k].rings.push_back(static_cast<INT>(p.points.size()));
        }
        std::vector<bool> outline(end - at, false);
        if (fills.size() == 1) {
            Step &f = fills[0];
            std::vector<size_t> tracing;
            const POINT *ring = f.points.data();
            for (INT corners : f.rings) {
                for (size_t i : lines) {
                    const Piece &l = pieces[i];
                    if (!outline[i - at] && l.style == 0 && l.width == 0 && Traces(l.points, ring, corners)) {
                        outline[i - at] = true;
                        tracing.push_back(i);
                        break;
                    }
                }
                ring += corners;
            }
            bool onePen = tracing.size() == f.rings.size();
            for (size_t i : tracing) onePen = onePen && pieces[i].colour == pieces[tracing[0]].colour;
            if (onePen) {
                f.pen = Pen(pieces[tracing[0]].colour, 0, 0);
            } else {
                std::fill(outline.begin(), outline.end(), false);
            }
        }
        if (!fills.empty()) EndLines();
        for (Step &f : fills) steps_.push_back(std::move(f));
        for (size_t i : lines) {
            if (outline[i - at]) continue;
            const Piece &l = pieces[i];
            HGDIOBJ pen = Pen(l.colour, l.style, l.width);
            if (lines_.pen != pen) EndLines(), lines_.pen = pen;
            lines_.points.insert(lines_.points.end(), l.points.begin(), l.points.end());
            lines_.runs.push_back(static_cast<DWORD>(l.points.size()));
        }
    }
    void EndLines() {
        if (!lines_.runs.empty()) steps_.push_back(std::move(lines_));
        lines_ = Step{false, nullptr, nullptr, {}, {}, {}};
    }
    HGDIOBJ Brush(COLORREF c) {
        HBRUSH &b = brushes_[c];
        if (!b) b = CreateSolidBrush(c);
        return b;
    }
    HGDIOBJ Pen(COLORREF c, int style, int width) {
        static const int kStyles[5] = {PS_SOLID, PS_DOT, PS_DASH, PS_DASHDOTDOT, PS_DASHDOT};
        HPEN &p = pens_[{c, style, width}];
        if (!p) p = CreatePen(style > 0 && style < 5 ? kStyles[style] : PS_SOLID, width, c);
        return p;
    }

    HBRUSH background_;
    std::map<COLORREF, HBRUSH> brushes_;
    std::map<std::tuple<COLORREF, int, int>, HPEN> pens_;
    std::vector<Step> steps_;
    Step lines_{false, nullptr, nullptr, {}, {}, {}};
};

/* ---- One map on one surface ------------------------------------------------------------ */

struct MapOnSurface {
    ZrClientRecord *client = nullptr;
    ZrMapRecord *map = nullptr;
    ZrOverlayRecord *overlay = nullptr;

    bool Open(int32_t instance, const char *file, HDC dc) {
        client = ZrCreateClient(instance, nullptr);
        if (!client) return false;
        ZrSetWindowDC(client, dc);
        double sx = 0.0, sy = 0.0;
        ZrDeviceToMap(instance, g_width, g_height, &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
        overlay = map ? ZrReadOverlay(file) : nullptr;
        if (!overlay || !overlay->db || ZrAddOverlay(map, overlay) != 1) return false;
        /* Fitted as the application fits a map: the smaller window-to-extent ratio
         * times 0.9, centred. */
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9);
        ZrSetMapView(map, ZR_SYS_MAP, (x0 + x1) / 2, (y0 + y1) / 2);
        return true;
    }
    void Close() {
        if (client) ZrSetWindowDC(client, nullptr);
        if (map && overlay) ZrRemoveOverlay(map, overlay);
        if (overlay) ZrCloseOverlay(overlay);
        if (client) ZrDeleteWindow(client);
        *this = MapOnSurface();
    }
};

/* ---- One map, both ways ------------------------------------------------------------------ */

struct Result {
    double engineMs, gdiMs;
};

template <typename Draw>
double Timed(Draw draw) {
    const double t0 = Seconds();
    draw();
    GdiFlush();
    return Seconds() - t0;
}

bool BenchMap(const char *file, int display, int recorder, int rounds, const std::string &pictures, Result *result) {
    testsupport::DibSurface zr(g_width, g_height), gdi(g_width, g_height);

    /* Reading the features out: one refresh through the recording device. */
    std::vector<Piece> pieces;
    g_pieces = &pieces;
    g_hatched = 0;
    MapOnSurface rec;
    testsupport::DibSurface scratch(g_width, g_height);
    const bool recorded = rec.Open(recorder, file, scratch.dc()) && (ZrRefresh(rec.map, nullptr), true);
    rec.Close();
    g_pieces = nullptr;

    MapOnSurface on;
    if (!recorded || !on.Open(display, file, zr.dc())) {
        std::fprintf(stderr, "zrbench: cannot put %s on a map\n", file);
        on.Close();
        return false;
    }
    const Content content = CountContent(on.overlay->db);

    ZrRefresh(on.map, nullptr); /* warm: member buffers, pens and brushes */
    GdiFlush();
    Anchor anchor(pieces, zr.pixel(0, 0));
    anchor.Draw(gdi.dc());
    GdiFlush();

    if (g_counting) {
        PrintCalls("engine", [&] { ZrRefresh(on.map, nullptr); });
        PrintCalls("GDI", [&] { anchor.Draw(gdi.dc()); });
        std::vector<double> times[2][2];
        for (int i = 0; i < rounds; ++i)
            for (int dry = 0; dry < 2; ++dry) {
                g_dry = dry == 1;
                times[dry][0].push_back(Timed([&] { ZrRefresh(on.map, nullptr); }));
                times[dry][1].push_back(Timed([&] { anchor.Draw(gdi.dc()); }));
            }
        g_dry = false;
        std::printf("  without the painting calls: engine %.2f ms of %.2f, GDI %.2f ms of %.2f (medians of %d)\n",
                    Median(times[1][0]) * 1000.0, Median(times[0][0]) * 1000.0, Median(times[1][1]) * 1000.0,
                    Median(times[0][1]) * 1000.0, rounds);
        ZrRefresh(on.map, nullptr);
        anchor.Draw(gdi.dc());
        GdiFlush();
    }

    std::vector<double> engine, plain;
    const bool gdiFirst = testsupport::BenchAnchorFirst();
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool engineNow = ((side == 0) == (i % 2 == 0)) != gdiFirst;
            if (engineNow && g_sampler) g_sampler->active = 1;
            const double t = engineNow ? Timed([&] { ZrRefresh(on.map, nullptr); })
                                       : Timed([&] { anchor.Draw(gdi.dc()); });
            (engineNow ? engine : plain).push_back(t);
            if (g_sampler) g_sampler->active = 0;
        }
    }

    /* How far the two pictures agree, counted over pixels either side drew on. */
    GdiFlush();
    const uint32_t *zp = zr.bits(), *gp = gdi.bits();
    const uint32_t back = zp[0];
    long zrDrawn = 0, gdiDrawn = 0, either = 0, same = 0;
    for (long i = 0; i < long(g_width) * g_height; ++i) {
        zrDrawn += zp[i] != back;
        gdiDrawn += gp[i] != back;
        either += zp[i] != back || gp[i] != back;
        same += (zp[i] != back || gp[i] != back) && zp[i] == gp[i];
    }
    const double share = either ? 100.0 * same / either : 100.0;

    result->engineMs = Median(engine) * 1000.0;
    result->gdiMs = Median(plain) * 1000.0;
    std::printf("%s at %d x %d: %ld features, %ld points; %zu fills and lines read out, drawn in %zu GDI steps\n", file,
                g_width, g_height, content.features, content.points, pieces.size(), anchor.steps());
    std::printf("  engine %.2f ms, GDI %.2f ms (medians of %d), ratio %.2f\n", result->engineMs, result->gdiMs,
                rounds, result->engineMs / result->gdiMs);
    std::printf("  engine: %.0f features/s, %.0f points/s\n", content.features / (result->engineMs / 1000.0),
                content.points / (result->engineMs / 1000.0));
    std::printf("  pixels drawn: engine %ld, GDI %ld, the same colour in both %ld: %.2f %% of those either drew\n",
                zrDrawn, gdiDrawn, same, share);
    if (g_hatched) std::printf("  %ld hatched boxes drawn solid by GDI\n", g_hatched);
    if (!pictures.empty()) {
        const std::string stem = std::string(file).substr(0, std::strlen(file) - 3);
        zr.saveBmp(pictures + "/zr_" + stem + ".bmp");
        gdi.saveBmp(pictures + "/gdi_" + stem + ".bmp");
    }
    on.Close();
    if (share < 97.0) {
        std::fprintf(stderr, "zrbench: %s: the pictures share only %.2f %% of their drawn pixels (97 %% needed)\n",
                     file, share);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else if (const char *root = std::getenv("NORVA_SOURCE_DIR")) {
        folder = std::string(root) + "/data";
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    std::string pictures;
    if (argc > 3 && std::strcmp(argv[3], "-") != 0) {
        char full[MAX_PATH];
        if (GetFullPathNameA(argv[3], sizeof full, full, nullptr)) pictures = full;
    }
    /* The engine finds the maps and their system overlays in the current folder. */
    if (!folder.empty() && !SetCurrentDirectoryA(folder.c_str())) {
        std::fprintf(stderr, "zrbench: no folder %s\n", folder.c_str());
        return 1;
    }
    const int display = ZrInit() == 1 ? ZrOpenDisplay(0) : -1;
    if (display < 0) {
        std::fprintf(stderr, "zrbench: the engine did not start\n");
        return 1;
    }
    static ZrDeviceOps recorderOps = zr_display_ops;
    recorderOps.drawPolyline = RecordPolyline;
    recorderOps.drawStyledPolyline = RecordStyledPolyline;
    recorderOps.fillBox = RecordBox;
    recorderOps.fillPolygon = RecordPolygon;
    const int recorderClass = ZrRegisterDevClass(&recorderOps);
    const int recorder = recorderClass > 0 ? ZrOpenDevice(recorderClass, 0, -1) : 0;
    if (recorder <= 0) {
        std::fprintf(stderr, "zrbench: no recording device\n");
        ZrExit();
        return 1;
    }

    if (const char *size = std::getenv("ZRBENCH_SIZE")) {
        int w = 0, h = 0;
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16000 && h <= 16000)
            g_width = w, g_height = h;
    }
    if (std::getenv("ZRBENCH_CALLS") && !(g_counting = CountCalls()))
        std::fprintf(stderr, "zrbench: the drawing calls cannot be counted\n");
    const char *profile = std::getenv("ZRBENCH_PROFILE");
    Sampler sampler;
    if (profile && *profile) {
        g_sampler = &sampler;
        sampler.Start();
    }
    int status = 0;
    std::vector<const char *> maps(kMaps, kMaps + 3);
    if (argc > 4) maps.assign(argv + 4, argv + argc);
    for (const char *file : maps) {
        Result r;
        if (!BenchMap(file, display, recorder, rounds, pictures, &r)) status = 1;
    }
    if (g_sampler) {
        sampler.Stop(profile);
        WriteModules(profile);
        std::printf("%zu samples written to %s\n", sampler.count, profile);
    }
    ZrExit();
    return status;
}
