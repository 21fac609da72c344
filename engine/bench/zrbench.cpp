/* Drawing speed of the shipped maps: the engine's refresh against plain GDI drawing
 * the same geometry, side by side in one process.
 *
 *   zrbench [data folder] [rounds] [picture folder] [map file ...]
 *
 * For each of the three sample maps, fitted into a 2000 x 1250 DIB section as the map
 * server fits them, the geometry is first read out of the overlay once: a recording
 * device, opened next to the display, takes every fill and line the interpreter sends
 * with the transform and colours of that moment; a second recording pass in device
 * units takes the strokes of the names the style sheet writes along the lines. Then
 * the rounds alternate which side draws first (GDI in the first round under
 * NORVA_BENCH_ANCHOR_FIRST=1, testsupport/benchorder.h): the engine's ZrRefresh of the whole
 * map, and GDI clearing the surface and drawing each recorded fill as one PolyPolygon
 * (a brush per colour), its outline as one PolyPolyline, every line as one Polyline
 * and each feature's name strokes as one PolyPolyline. Medians of both sides, their
 * ratio, features and points per second, and how far the two pictures agree are
 * printed. With a picture folder, both pictures of each map are saved there as BMP
 * files (zr_<map>.bmp and gdi_<map>.bmp) for before/after comparisons.
 *
 * Map files named after the picture folder ("-" for none) replace the three sample maps;
 * ZRBENCH_SIZE=<width>x<height> draws on a surface of that size instead.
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

/* ---- The recording device ----------------------------------------------------------- */

/* One thing to draw, in the order the engine drew it, with the FEATURE it belongs to. */
struct Shape {
    enum Kind { kFill, kLine } kind;
    COLORREF colour;
    COLORREF outline;   /* fills: CLR_INVALID for none */
    std::vector<POINT> points;
    std::vector<INT> rings;  /* fills: points per ring; lines: points per stroke */
    int32_t feature;
};

struct Recording {
    std::vector<Shape> shapes;
    std::map<int32_t, COLORREF> colours; /* the recording instance's colour indexes */
    /* The names' strokes, one line shape per feature, drawn after its other shapes. */
    std::map<int32_t, Shape> names;
};

Recording *g_recording = nullptr;
ZrDeviceOps g_recorderOps, g_nameRecorderOps;

COLORREF IndexColour(int32_t index) {
    auto it = g_recording->colours.find(index);
    return it != g_recording->colours.end() ? it->second : RGB(0, 0, 0);
}

/* The display device's own start, but asking for whole paths: the interpreter then
 * hands over the stored points with the transform in the state. */
int RecorderInitialize(int32_t instance, int32_t mode, int32_t flag) {
    if (!zr_display_ops.initialize(instance, mode, flag)) return 0;
    if (ZrDeviceData *d = _ZrInstanceData(instance)) d->flags |= ZR_DEVFLAG_WHOLE_PATHS;
    return 1;
}

int RecorderAllocColour(int32_t instance, int32_t r, int32_t g, int32_t b, int32_t flag) {
    const int index = zr_display_ops.allocColor(instance, r, g, b, flag);
    g_recording->colours[index] = RGB(r & 0xFF, g & 0xFF, b & 0xFF);
    return index;
}

POINT Transform(const DlState *s, const uint8_t *at) {
    int16_t x, y;
    std::memcpy(&x, at, 2);
    std::memcpy(&y, at + 2, 2);
    /* The fill handler's own mapping to device pixels. */
    const DlFixedMatrix &m = s->fixed;
    const int64_t dx = int64_t(x) * m.a + int64_t(y) * m.b + m.e;
    const int64_t dy = int64_t(x) * m.c + int64_t(y) * m.d + m.f;
    return POINT{static_cast<LONG>(m.shiftX > 0 ? dx >> m.shiftX : dx),
                 static_cast<LONG>(m.shiftY > 0 ? dy >> m.shiftY : dy)};
}

void RecorderPolyline(DlState *s, int32_t count, const int16_t *points) {
    if (count < 2 || s->lineFg == -1) return;
    Shape shape{Shape::kLine, IndexColour(s->lineFg), CLR_INVALID, {}, {count}, zr_current_feature};
    for (int32_t i = 0; i < count; ++i) shape.points.push_back(Transform(s, reinterpret_cast<const uint8_t *>(points + 2 * i)));
    g_recording->shapes.push_back(std::move(shape));
}

/* The device-unit pass: characters are drawn on states of their own, without the
 * map's hooks; everything else there is already in the first recording. */
void NameRecorderPolyline(DlState *s, int32_t count, const int16_t *points) {
    if (count < 2 || s->lineFg == -1 || s->callback) return;
    Shape &shape = g_recording->names[zr_current_feature];
    shape.kind = Shape::kLine;
    shape.colour = IndexColour(s->lineFg);
    shape.feature = zr_current_feature;
    for (int32_t i = 0; i < count; ++i) shape.points.push_back(POINT{points[2 * i], points[2 * i + 1]});
    shape.rings.push_back(count);
}
void NameRecorderBox(DlState *, int32_t, int32_t, int32_t, int32_t) {}

uint16_t Half(const uint32_t *ip, int index) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(ip + 1) + 2 * index, sizeof v);
    return v;
}

/* Takes every ring of the current FILL, not only the first one the slot is given. */
void RecorderFillPolygon(DlState *s, int32_t, const int16_t *) {
    const uint32_t *ip = s->ip;
    if (!ip || s->fillFg == -1) return;
    Shape shape{Shape::kFill, IndexColour(s->fillFg), CLR_INVALID, {}, {}, zr_current_feature};
    auto ring = [&](const uint32_t *p, int32_t n) {
        for (int32_t i = 0; i < n; ++i) shape.points.push_back(Transform(s, reinterpret_cast<const uint8_t *>(p + i)));
        shape.rings.push_back(n);
    };
    const int32_t count = dl_count_of(ip);
    if (dl_code_of(ip) == DL_POLYGON) {
        ring(ip + 1, count);
    } else if (dl_code_of(ip) == DL_POLYGON_SET && count >= 2) {
        const int32_t polygons = Half(ip, 0);
        int32_t at = 1, lead = 1;
        for (int32_t i = 0; i < polygons; ++i) {
            if (at + lead > count) break;
            const int32_t n = Half(ip, 2 * at);
            const int32_t start = at + lead;
            if (start + n > count) break;
            ring(ip + 1 + start, n);
            at = start + n;
            lead = 4;
        }
    }
    /* The engine outlines single polygons only. */
    if ((s->modeFlags & DL_MODEFLAG_OUTLINE) && s->outlineFg != -1 && dl_code_of(ip) == DL_POLYGON)
        shape.outline = IndexColour(s->outlineFg);
    if (!shape.points.empty()) g_recording->shapes.push_back(std::move(shape));
}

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

/* ---- Plain GDI ------------------------------------------------------------------------- */

class GdiPainter {
public:
    GdiPainter(const Recording &r, COLORREF background) : recording_(r), background_(background) {}
    ~GdiPainter() {
        for (auto &b : brushes_) DeleteObject(b.second);
        for (auto &p : pens_) DeleteObject(p.second);
    }

    void Draw(HDC dc) {
        HBRUSH clear = Brush(background_);
        RECT all = {0, 0, g_width + 1, g_height + 1};
        FillRect(dc, &all, clear);
        SetPolyFillMode(dc, WINDING);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        COLORREF brush = CLR_INVALID, pen = CLR_INVALID;
        const auto &shapes = recording_.shapes;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape &s = shapes[i];
            if (s.kind == Shape::kFill) {
                if (brush != s.colour) SelectObject(dc, Brush(brush = s.colour));
                if (pen != CLR_INVALID) SelectObject(dc, GetStockObject(NULL_PEN)), pen = CLR_INVALID;
                PolyPolygon(dc, s.points.data(), s.rings.data(), static_cast<int>(s.rings.size()));
                if (s.outline != CLR_INVALID) {
                    SelectObject(dc, Pen(pen = s.outline));
                    Outline(dc, s);
                }
            } else {
                if (pen != s.colour) SelectObject(dc, Pen(pen = s.colour));
                Polyline(dc, s.points.data(), static_cast<int>(s.points.size()));
            }
            if (i + 1 < shapes.size() && shapes[i + 1].feature == s.feature) continue;
            auto names = recording_.names.find(s.feature);
            if (names == recording_.names.end()) continue;
            const Shape &n = names->second;
            if (pen != n.colour) SelectObject(dc, Pen(pen = n.colour));
            counts_.assign(n.rings.begin(), n.rings.end());
            PolyPolyline(dc, n.points.data(), counts_.data(), static_cast<DWORD>(counts_.size()));
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }

private:
    /* Each ring closed, all rings in one call. */
    void Outline(HDC dc, const Shape &s) {
        closed_.clear();
        counts_.clear();
        size_t at = 0;
        for (INT n : s.rings) {
            closed_.insert(closed_.end(), s.points.begin() + at, s.points.begin() + at + n);
            closed_.push_back(s.points[at]);
            counts_.push_back(static_cast<DWORD>(n + 1));
            at += n;
        }
        PolyPolyline(dc, closed_.data(), counts_.data(), static_cast<DWORD>(counts_.size()));
    }
    HBRUSH Brush(COLORREF c) {
        HBRUSH &b = brushes_[c];
        if (!b) b = CreateSolidBrush(c);
        return b;
    }
    HPEN Pen(COLORREF c) {
        HPEN &p = pens_[c];
        if (!p) p = CreatePen(PS_SOLID, 0, c);
        return p;
    }

    const Recording &recording_;
    COLORREF background_;
    std::map<COLORREF, HBRUSH> brushes_;
    std::map<COLORREF, HPEN> pens_;
    std::vector<POINT> closed_;
    std::vector<DWORD> counts_;
};

/* ---- One map, both ways ------------------------------------------------------------------ */

struct Result {
    double engineMs, gdiMs;
};

bool BenchMap(const char *file, int display, const int recorders[2], int rounds, const std::string &pictures,
              Result *result) {
    testsupport::DibSurface zr(g_width, g_height), gdi(g_width, g_height);

    /* Reading the geometry out: one refresh through each recording device. */
    Recording recording;
    g_recording = &recording;
    bool recorded = true;
    for (int pass = 0; pass < 2; ++pass) {
        MapOnSurface rec;
        testsupport::DibSurface scratch(g_width, g_height);
        recorded = recorded && rec.Open(recorders[pass], file, scratch.dc()) && (ZrRefresh(rec.map, nullptr), true);
        rec.Close();
    }
    g_recording = nullptr;
    long namePoints = 0;
    for (const auto &n : recording.names) namePoints += static_cast<long>(n.second.points.size());

    MapOnSurface on;
    if (!recorded || !on.Open(display, file, zr.dc())) {
        std::fprintf(stderr, "zrbench: cannot put %s on a map\n", file);
        on.Close();
        return false;
    }
    const Content content = CountContent(on.overlay->db);

    ZrRefresh(on.map, nullptr); /* warm: member buffers, pens and brushes */
    GdiFlush();
    GdiPainter painter(recording, zr.pixel(0, 0));
    painter.Draw(gdi.dc());
    GdiFlush();

    std::vector<double> engine, plain;
    const bool gdiFirst = testsupport::BenchAnchorFirst();
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool engineNow = ((side == 0) == (i % 2 == 0)) != gdiFirst;
            const double t0 = Seconds();
            if (engineNow && g_sampler) g_sampler->active = 1;
            if (engineNow)
                ZrRefresh(on.map, nullptr);
            else
                painter.Draw(gdi.dc());
            GdiFlush();
            (engineNow ? engine : plain).push_back(Seconds() - t0);
            if (g_sampler) g_sampler->active = 0;
        }
    }

    /* How far the two pictures agree, counted over pixels either side drew on. */
    GdiFlush();
    const uint32_t *zp = zr.bits(), *gp = gdi.bits();
    const uint32_t back = zp[0];
    long zrDrawn = 0, gdiDrawn = 0, same = 0;
    for (long i = 0; i < long(g_width) * g_height; ++i) {
        zrDrawn += zp[i] != back;
        gdiDrawn += gp[i] != back;
        same += (zp[i] != back || gp[i] != back) && zp[i] == gp[i];
    }

    result->engineMs = Median(engine) * 1000.0;
    result->gdiMs = Median(plain) * 1000.0;
    std::printf("%s at %d x %d: %ld features, %ld points; %zu fills and lines and %ld points of names recorded\n", file,
                g_width, g_height, content.features, content.points, recording.shapes.size(), namePoints);
    std::printf("  engine %.2f ms, GDI %.2f ms (medians of %d), ratio %.2f\n", result->engineMs, result->gdiMs,
                rounds, result->engineMs / result->gdiMs);
    std::printf("  engine: %.0f features/s, %.0f points/s\n", content.features / (result->engineMs / 1000.0),
                content.points / (result->engineMs / 1000.0));
    std::printf("  pixels drawn: engine %ld, GDI %ld, the same colour in both %ld\n", zrDrawn, gdiDrawn, same);
    if (!pictures.empty()) {
        const std::string stem = std::string(file).substr(0, std::strlen(file) - 3);
        zr.saveBmp(pictures + "/zr_" + stem + ".bmp");
        gdi.saveBmp(pictures + "/gdi_" + stem + ".bmp");
    }
    on.Close();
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
    g_recorderOps = zr_display_ops;
    g_recorderOps.initialize = RecorderInitialize;
    g_recorderOps.allocColor = RecorderAllocColour;
    g_recorderOps.drawPolyline = RecorderPolyline;
    g_recorderOps.fillPolygon = RecorderFillPolygon;
    g_nameRecorderOps = zr_display_ops;
    g_nameRecorderOps.allocColor = RecorderAllocColour;
    g_nameRecorderOps.drawPolyline = NameRecorderPolyline;
    g_nameRecorderOps.fillBox = NameRecorderBox;
    int recorders[2] = {0, 0};
    for (const ZrDeviceOps *ops : {&g_recorderOps, &g_nameRecorderOps}) {
        const int devClass = ZrRegisterDevClass(ops);
        recorders[ops == &g_nameRecorderOps] = devClass > 0 ? ZrOpenDevice(devClass, 0, -1) : 0;
    }
    if (recorders[0] <= 0 || recorders[1] <= 0) {
        std::fprintf(stderr, "zrbench: no recording device\n");
        ZrExit();
        return 1;
    }

    if (const char *size = std::getenv("ZRBENCH_SIZE")) {
        int w = 0, h = 0;
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16000 && h <= 16000)
            g_width = w, g_height = h;
    }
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
        if (!BenchMap(file, display, recorders, rounds, pictures, &r)) status = 1;
    }
    if (g_sampler) {
        sampler.Stop(profile);
        std::printf("%zu samples written to %s\n", sampler.count, profile);
    }
    ZrExit();
    return status;
}
