// The shipped sample maps as the map application uses them: every region can be
// picked with a key of its own, has a class of its own in the region system (system
// 2) with a rendition entry, and colouring that class changes that region alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/surface.h"
#include "engine/zrint.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrmap.h"
#include "engine/zroverlay.h"
#include "engine/zrovlmap.h"

namespace {

bool CopyData(const std::string &name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/data/" + name, std::ios::binary);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// One line of an overlay's region class file, read the way the application reads
// it: the separator is the second character of the first line; a region line is the
// key, the separator, then the kind letter, two words, a letter-prefixed hexadecimal
// rendition, a word and the class number.
struct RegionLine {
    std::string key;
    char kind;
    long number;
};

bool ReadRegionClasses(const std::string &file, std::vector<RegionLine> *out) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line.size() < 2) return false;
    const char separator = line[1];
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == separator) continue;
        const size_t at = line.find(separator);
        if (at == std::string::npos) continue;
        RegionLine r{line.substr(0, at), line.size() > at + 1 ? line[at + 1] : '\0', -1};
        if (std::sscanf(line.c_str() + at + 1, "%*c %*s %*s %*c%*x %*s %ld", &r.number) != 1) return false;
        out->push_back(r);
    }
    return true;
}

int32_t AreaIdentifier(long number) {
    return static_cast<int32_t>((3u << 28) | (2u << 24) | (0x800000u + number));
}

// A display client on a caller's device context with one overlay fitted into it as
// the application fits a map: 0.9 of the smaller window-to-extent ratio, centred.
struct FittedMap {
    ZrClientRecord *client = nullptr;
    ZrMapRecord *map = nullptr;
    ZrOverlayRecord *overlay = nullptr;
    bool added = false;

    // zoom times closer than fitted, centred on the point at (cx, cy) of the extents'
    // width and height.
    FittedMap(HDC dc, int px, int py, const std::string &file, int32_t instance = 1, double zoom = 1.0,
              double cx = 0.5, double cy = 0.5) {
        client = ZrCreateClient(instance, nullptr);
        if (!client) return;
        ZrSetWindowDC(client, dc);
        double sx = 0, sy = 0;
        ZrDeviceToMap(instance, static_cast<int16_t>(px), static_cast<int16_t>(py), &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
        overlay = ZrReadOverlay(file.c_str());
        if (!map || !overlay || ZrAddOverlay(map, overlay) != 1) return;
        added = true;
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9 * zoom);
        ZrSetMapView(map, ZR_SYS_MAP, x0 + (x1 - x0) * cx, y0 + (y1 - y0) * cy);
        ZrSetPickTolerance(map, 0.00075);
    }
    ~FittedMap() {
        if (client) ZrSetWindowDC(client, nullptr);
        if (added) ZrRemoveOverlay(map, overlay);
        if (overlay) ZrCloseOverlay(overlay);
        if (client) ZrDeleteWindow(client);
    }
    FittedMap(const FittedMap &) = delete;
    FittedMap &operator=(const FittedMap &) = delete;

    std::pair<int, int> At(double lon, double lat) const {
        double wx, wy;
        ZrConvertCoords(map, ZR_SYS_GEO, lat, lon, ZR_SYS_WINDOW, &wx, &wy);
        int16_t px, py;
        ZrMapToDevice(1, wx, wy, &px, &py);
        return {px, py};
    }
    // Keys of the features a pick started by start() reports.
    template <typename Start>
    std::set<std::string> PickKeys(Start start) {
        std::set<std::string> keys;
        if (!start()) return keys;
        while (ZrPickNext(map)) {
            char name[128], key[64];
            if (ZrPickName(map, 0, name, sizeof name, key, sizeof key) == 1) keys.insert(key);
        }
        return keys;
    }
    std::set<std::string> PickAtPixel(int x, int y) {
        double wx, wy;
        ZrDeviceToMap(1, static_cast<int16_t>(x), static_cast<int16_t>(y), &wx, &wy);
        return PickKeys([&] { return ZrPickStart(map, ZR_SYS_WINDOW, wx, wy) == 1; });
    }
};

std::vector<COLORREF> Pixels(const testsupport::DibSurface &s) {
    std::vector<COLORREF> p;
    p.reserve(size_t(s.width()) * s.height());
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) p.push_back(s.pixel(x, y));
    return p;
}

struct SampleMap {
    const char *overlay, *regionSystem;
    size_t regions;
    int width, height;
};
const SampleMap kMaps[] = {{"World.zr", "WREGION", 241, 1000, 500},
                           {"USStates.zr", "SREGION", 51, 1000, 600},
                           {"USCounties.zr", "CREGION", 3142, 1000, 600}};

class SampleMaps : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *f :
             {"ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons", "ZrComplex", "COUNTRY.ZRC", "STATE.ZRC",
              "COUNTY.ZRC", "WREGION.ZRC", "SREGION.ZRC", "CREGION.ZRC", "ZrStyleSheet"})
            ASSERT_TRUE(CopyData(f)) << f;
        for (const SampleMap &m : kMaps) {
            ASSERT_TRUE(CopyData(m.overlay)) << m.overlay;
            ASSERT_TRUE(CopyData(std::string(m.overlay) + "C")) << m.overlay;
        }
        ASSERT_EQ(ZrInit(), 1);
        ASSERT_EQ(ZrOpenDisplay(0), 1);
    }
    void TearDown() override { ZrExit(); }
};

}  // namespace

TEST_F(SampleMaps, EveryRegionIsPickedWithItsKeyAndItsOwnClass) {
    for (const SampleMap &m : kMaps) {
        SCOPED_TRACE(m.overlay);
        std::vector<RegionLine> lines;
        ASSERT_TRUE(ReadRegionClasses(std::string(m.overlay) + "C", &lines));
        ASSERT_EQ(lines.size(), m.regions);
        std::map<std::string, long> classOf;
        std::set<long> numbers;
        for (const RegionLine &r : lines) {
            SCOPED_TRACE(r.key);
            EXPECT_FALSE(r.key.empty());
            EXPECT_EQ(r.kind, 'A');
            EXPECT_TRUE(classOf.emplace(r.key, r.number).second) << "key twice";
            EXPECT_TRUE(numbers.insert(r.number).second) << "class twice";
        }
        // Classes 0 .. n-1, each with an area entry in the region system's table.
        EXPECT_EQ(*numbers.begin(), 0);
        EXPECT_EQ(*numbers.rbegin(), long(m.regions) - 1);

        testsupport::DibSurface surf(m.width, m.height);
        FittedMap f(surf.dc(), m.width, m.height, m.overlay);
        ASSERT_TRUE(f.added);
        ASSERT_EQ(f.overlay->header.systemCount, 2);
        EXPECT_EQ(std::string(f.overlay->header.systemNames[1], strnlen(f.overlay->header.systemNames[1], 8)),
                  m.regionSystem);
        ASSERT_NE(f.overlay->ctables[1], nullptr);
        int missing = 0;
        for (const RegionLine &r : lines)
            if (!_ZrCTableFind(f.overlay->ctables[1], AreaIdentifier(r.number))) ++missing;
        EXPECT_EQ(missing, 0);

        // A pick of everything shown reports every region once or more (Mercator maps
        // may show a region twice), each with its key and its class in system 2.
        ZrRefresh(f.map, nullptr);
        ASSERT_EQ(ZrPickDisplayed(f.map), 1);
        std::set<std::string> picked;
        int empty = 0, unknown = 0, wrongClass = 0;
        while (ZrPickNext(f.map)) {
            char name[128], key[64], system[9];
            int32_t number = -1;
            ASSERT_EQ(ZrPickName(f.map, 0, name, sizeof name, key, sizeof key), 1);
            if (!key[0]) {
                ++empty;
                continue;
            }
            auto it = classOf.find(key);
            if (it == classOf.end()) {
                ++unknown;
                continue;
            }
            if (ZrPickClass(f.map, 0, system, &number) != 2 || std::string(system) != m.regionSystem ||
                number != it->second)
                ++wrongClass;
            picked.insert(key);
        }
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(unknown, 0);
        EXPECT_EQ(wrongClass, 0);
        EXPECT_EQ(picked.size(), m.regions);
        for (const auto &k : classOf)
            if (!picked.count(k.first)) std::printf("not picked: %s\n", k.first.c_str());
    }
}

TEST_F(SampleMaps, ColouringOneRegionsClassChangesThatRegionAlone) {
    struct Spot {
        double lon, lat;
    };
    struct Case {
        const char *overlay, *key;
        Spot inside;
        std::vector<Spot> outside;  // neighbours and places far off
    };
    const Case cases[] = {
        {"World.zr",
         "250",
         {2.35, 48.85},
         {{-3.7, 40.4}, {10.0, 51.0}, {8.2, 46.8}, {-50.0, -10.0}, {134, -25}}},
        {"USStates.zr",
         "48",
         {-97.74, 30.27},
         {{-97.5, 35.47}, {-106.65, 35.08}, {-93.0, 31.5}, {-92.29, 34.74}, {-121.5, 38.6}}},
        {"USCounties.zr",
         "06071",
         {-116.0, 34.8},
         {{-118.2, 34.3}, {-116.0, 33.7}, {-118.7, 35.3}, {-117.5, 36.5}, {-115.1, 36.2}, {-97.7, 30.3}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.overlay);
        std::vector<RegionLine> lines;
        ASSERT_TRUE(ReadRegionClasses(std::string(c.overlay) + "C", &lines));
        auto line =
            std::find_if(lines.begin(), lines.end(), [&](const RegionLine &r) { return r.key == c.key; });
        ASSERT_NE(line, lines.end());

        const int w = 1000, h = 600;
        testsupport::DibSurface before(w, h), after(w, h), again(w, h);
        FittedMap f(before.dc(), w, h, c.overlay);
        ASSERT_TRUE(f.added);
        ZrRefresh(f.map, nullptr);

        // A colour no region has, through the device's palette as the application
        // makes its legend colours; no background, solid.
        const int index = ZrAllocColor(1, 0xFF, 0x00, 0xFF, 0);
        ASSERT_GT(index, 0);
        const COLORREF magenta = RGB(0xFF, 0x00, 0xFF);
        uint32_t *entry = _ZrCTableFind(f.overlay->ctables[1], AreaIdentifier(line->number));
        ASSERT_NE(entry, nullptr);
        const uint32_t original = *entry;
        ASSERT_EQ(
            _ZrCTableUpdate(f.overlay, nullptr, line->kind, static_cast<int32_t>(line->number | 0x02800000),
                            static_cast<uint32_t>(index) | 0xFF00u),
            1);
        ZrSetWindowDC(f.client, after.dc());
        ZrRefresh(f.map, nullptr);

        const auto in = f.At(c.inside.lon, c.inside.lat);
        EXPECT_NE(before.pixel(in.first, in.second), magenta);
        EXPECT_EQ(after.pixel(in.first, in.second), magenta);
        for (const Spot &s : c.outside) {
            SCOPED_TRACE(std::to_string(s.lon) + " " + std::to_string(s.lat));
            const auto p = f.At(s.lon, s.lat);
            EXPECT_EQ(after.pixel(p.first, p.second), before.pixel(p.first, p.second));
        }

        // Whatever changed became the new colour, and lies in the region: a pick at
        // every seventh changed pixel finds the region's key.
        const std::vector<COLORREF> p0 = Pixels(before), p1 = Pixels(after);
        int changed = 0, otherColour = 0, picked = 0, missed = 0;
        for (size_t i = 0; i < p0.size(); ++i) {
            if (p0[i] == p1[i]) continue;
            if (p1[i] != magenta) ++otherColour;
            if (changed++ % 7) continue;
            const std::set<std::string> keys = f.PickAtPixel(int(i % w), int(i / w));
            (keys.count(c.key) ? picked : missed) += 1;
        }
        EXPECT_GT(changed, 20);
        EXPECT_EQ(otherColour, 0);
        EXPECT_EQ(missed, 0);
        EXPECT_GT(picked, 0);
        EXPECT_EQ(std::count(p0.begin(), p0.end(), magenta), 0);
        EXPECT_EQ(std::count(p1.begin(), p1.end(), magenta), changed);

        // The old rendition back: the map is as it was.
        *entry = original;
        ZrSetWindowDC(f.client, again.dc());
        ZrRefresh(f.map, nullptr);
        EXPECT_TRUE(Pixels(again) == p0);
    }
}

TEST_F(SampleMaps, OtherKindLettersLeaveTheRegionsFillAlone) {
    // The region classes carry areas only: a line or text update of one finds no
    // entry, and the fill keeps its rendition.
    testsupport::DibSurface surf(1000, 500);
    FittedMap f(surf.dc(), 1000, 500, "World.zr");
    ASSERT_TRUE(f.added);
    const uint32_t *entry = _ZrCTableFind(f.overlay->ctables[1], AreaIdentifier(0));
    ASSERT_NE(entry, nullptr);
    const uint32_t original = *entry;
    for (int letter : {'L', 'T', 'S'}) {
        SCOPED_TRACE(char(letter));
        _ZrCTableUpdate(f.overlay, nullptr, letter, 0x02800000, 0x1234);
        EXPECT_EQ(*entry, original);
    }
    EXPECT_EQ(_ZrCTableUpdate(f.overlay, nullptr, 'A', 0x02800000, 0x1234), 1);
    EXPECT_EQ(*entry, 0x1234u);
}

// The display device gathers each fill's boxes into regions and runs into
// PolyPolylines; drawn box by box and run by run instead, every sample map (fills,
// outlines and the names along the lines) gives the same pixels.
TEST_F(SampleMaps, BatchedDrawingGivesTheSamePixelsAsOneCallAtATime) {
    for (const SampleMap &m : kMaps) {
        SCOPED_TRACE(m.overlay);
        testsupport::DibSurface batched(m.width, m.height), single(m.width, m.height);
        for (testsupport::DibSurface *surf : {&batched, &single}) {
            _mdd_set_batching(surf == &batched);
            FittedMap f(surf->dc(), m.width, m.height, m.overlay);
            ASSERT_TRUE(f.added);
            ZrRefresh(f.map, nullptr);
        }
        _mdd_set_batching(1);
        const std::vector<COLORREF> a = Pixels(batched), b = Pixels(single);
        size_t differ = 0;
        for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(std::count_if(a.begin(), a.end(), [&](COLORREF c) { return c != a[0]; }), m.width * m.height / 10)
            << "the map was drawn";
    }
}

// A program started in another folder (a server started by its container) with the
// shipped data folder elsewhere: with no style sheet named, the class files beside the
// world are not applied and the world draws in its own colours; with the shipped sheet
// named, the class files beside it apply (France's fill becomes a style reference) and
// the world draws in the sheet's colours.
TEST_F(SampleMaps, TheClassFilesApplyWithTheirStyleSheetAndTheWorldDrawsWithoutOne) {
    char home[MAX_PATH] = "";
    ASSERT_NE(GetCurrentDirectoryA(sizeof home, home), 0u);
    const std::string here = std::string(home) + "\\";
    const char *const systemOverlays[] = {"ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons", "ZrComplex"};
    struct Restore {
        const char *home;
        const char *const *names;
        ~Restore() {
            for (int i = 0; i < 5; ++i) _putenv((std::string(names[i]) + "=").c_str());
            _putenv("ZRSTYLESHEET=");
            SetCurrentDirectoryA(home);
        }
    } restore{home, systemOverlays};
    for (const char *name : systemOverlays) _putenv((std::string(name) + "=" + here + name).c_str());
    std::vector<RegionLine> lines;
    ASSERT_TRUE(ReadRegionClasses("World.zrC", &lines));
    auto france = std::find_if(lines.begin(), lines.end(), [](const RegionLine &r) { return r.key == "250"; });
    ASSERT_NE(france, lines.end());
    CreateDirectoryA((here + "away").c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA((here + "away").c_str()));

    const int w = 1000, h = 500;
    const struct {
        const char *label;
        bool named;
    } cases[] = {{"no style sheet named", false}, {"the shipped style sheet named", true}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].label);
        _putenv(("ZRSTYLESHEET=" + (cases[i].named ? here + "ZrStyleSheet" : std::string())).c_str());
        testsupport::DibSurface surf(w, h);
        FittedMap f(surf.dc(), w, h, here + "World.zr");
        ASSERT_TRUE(f.added);
        EXPECT_EQ(f.map->styleSheet != nullptr, cases[i].named);
        const uint32_t *entry = _ZrCTableFind(f.overlay->ctables[1], AreaIdentifier(france->number));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry & 0x80000000u) != 0, cases[i].named) << std::hex << *entry;
        ZrRefresh(f.map, nullptr);
        const std::vector<COLORREF> picture = Pixels(surf);
        // Land in colours of its own: neither the background nor the highlight colour,
        // which a style reference without its sheet takes.
        const COLORREF background = picture[0], highlight = RGB(255, 255, 255);
        const long land = std::count_if(picture.begin(), picture.end(),
                                        [&](COLORREF c) { return c != background && c != highlight; });
        EXPECT_GT(land, long(w) * h / 5);
    }
}

namespace {

// ---- A plain drawing of the stored points -----------------------------------------
// A device that takes whole paths records every fill and line the interpreter sends,
// with the stored 16-bit points and the double matrix of that moment; the test then
// draws them with GDI alone, mapping each point in double precision.

struct Stored {
    bool fill;
    COLORREF colour, outline;  // outline: CLR_INVALID for none
    double matrix[6];
    std::vector<std::vector<POINT>> rings;  // stored units
};
std::vector<Stored> g_stored;
std::map<int32_t, COLORREF> g_storedColours;

COLORREF StoredColour(int32_t index) {
    auto it = g_storedColours.find(index);
    return it != g_storedColours.end() ? it->second : RGB(0, 0, 0);
}

int StoredInitialize(int32_t instance, int32_t mode, int32_t flag) {
    if (!zr_display_ops.initialize(instance, mode, flag)) return 0;
    _ZrInstanceData(instance)->flags |= ZR_DEVFLAG_WHOLE_PATHS;
    return 1;
}
int StoredAllocColour(int32_t instance, int32_t r, int32_t g, int32_t b, int32_t flag) {
    const int index = zr_display_ops.allocColor(instance, r, g, b, flag);
    g_storedColours[index] = RGB(r & 0xFF, g & 0xFF, b & 0xFF);
    return index;
}
POINT StoredPoint(const void *at) {
    int16_t xy[2];
    std::memcpy(xy, at, sizeof xy);
    return POINT{xy[0], xy[1]};
}
void StoredPolyline(DlState *s, int32_t count, const int16_t *points) {
    if (count < 2 || s->lineFg == -1) return;
    Stored d{false, StoredColour(s->lineFg), CLR_INVALID, {}, {{}}};
    std::memcpy(d.matrix, s->matrix, sizeof d.matrix);
    for (int32_t i = 0; i < count; ++i) d.rings[0].push_back(StoredPoint(points + 2 * i));
    g_stored.push_back(d);
}
// Every ring of the FILL (the slot's own points are its first ring only).
void StoredFill(DlState *s, int32_t, const int16_t *) {
    const uint32_t *ip = s->ip;
    if (!ip || s->fillFg == -1) return;
    Stored d{true, StoredColour(s->fillFg), CLR_INVALID, {}, {}};
    std::memcpy(d.matrix, s->matrix, sizeof d.matrix);
    const int32_t count = dl_count_of(ip);
    auto ring = [&](const uint32_t *p, int32_t n) {
        d.rings.emplace_back();
        for (int32_t i = 0; i < n; ++i) d.rings.back().push_back(StoredPoint(p + i));
    };
    if (dl_code_of(ip) == DL_POLYGON) {
        ring(ip + 1, count);
        if ((s->modeFlags & DL_MODEFLAG_OUTLINE) && s->outlineFg != -1) d.outline = StoredColour(s->outlineFg);
    } else if (dl_code_of(ip) == DL_POLYGON_SET && count >= 2) {
        auto half = [&](int i) {
            uint16_t v;
            std::memcpy(&v, reinterpret_cast<const uint8_t *>(ip + 1) + 2 * i, 2);
            return int32_t(v);
        };
        for (int32_t i = 0, at = 1, lead = 1; i < half(0) && at + lead <= count; ++i) {
            const int32_t n = half(2 * at), start = at + lead;
            if (start + n > count) break;
            ring(ip + 1 + start, n);
            at = start + n;
            lead = 4;
        }
    }
    g_stored.push_back(d);
}

// Device pixels of a stored point: the matrix takes 32768 stored units to its scale.
POINT Mapped(const double m[6], POINT p) {
    const double x = p.x / 32768.0, y = p.y / 32768.0;
    return POINT{static_cast<LONG>(std::floor(m[0] * x + m[1] * y + m[4])),
                 static_cast<LONG>(std::floor(m[2] * x + m[3] * y + m[5]))};
}

void DrawStored(HDC dc, COLORREF background, int width, int height) {
    HBRUSH clear = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, clear);
    DeleteObject(clear);
    SetPolyFillMode(dc, WINDING);
    for (const Stored &d : g_stored) {
        std::vector<POINT> points;
        std::vector<INT> counts;
        for (const auto &r : d.rings) {
            for (POINT p : r) points.push_back(Mapped(d.matrix, p));
            counts.push_back(INT(r.size()));
        }
        if (d.fill) {
            HBRUSH brush = CreateSolidBrush(d.colour);
            HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            PolyPolygon(dc, points.data(), counts.data(), int(counts.size()));
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(brush);
        }
        const COLORREF line = d.fill ? d.outline : d.colour;
        if (line == CLR_INVALID || points.empty()) continue;
        if (d.fill) points.push_back(points[0]);  // the outline closes its ring
        HPEN pen = CreatePen(PS_SOLID, 0, line);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Polyline(dc, points.data(), int(points.size()));
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
}

}  // namespace

// Large canvases: the engine's picture covers what a plain GDI drawing of the same
// stored points covers, mapped in double precision by the test, at 4000 x 2500 and
// 8000 x 5000, fitted and zoomed in.
TEST_F(SampleMaps, LargeCanvasesCoverWhatThePlainDrawingOfTheStoredPointsCovers) {
    ZrDeviceOps ops = zr_display_ops;
    ops.initialize = StoredInitialize;
    ops.allocColor = StoredAllocColour;
    ops.drawPolyline = StoredPolyline;
    ops.fillPolygon = StoredFill;
    const int devClass = ZrRegisterDevClass(&ops);
    ASSERT_GT(devClass, 0);
    const int recorder = ZrOpenDevice(devClass, 0, -1);
    ASSERT_GT(recorder, 1);
    struct Case {
        const char *overlay;
        int width, height;
        double zoom, cx, cy;
    } cases[] = {
        {"USStates.zr", 4000, 2500, 1, 0.5, 0.5},
        {"USStates.zr", 8000, 5000, 1, 0.5, 0.5},
        {"World.zr", 4000, 2500, 1, 0.5, 0.5},
        {"World.zr", 8000, 5000, 1, 0.5, 0.5},
        {"USStates.zr", 4000, 2500, 8, 0.85, 0.3},
        {"USStates.zr", 8000, 5000, 6, 0.85, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.overlay) + " " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                     " zoom " + std::to_string(c.zoom));
        long covered[2] = {0, 0}, differ = 0;
        {
            testsupport::DibSurface engine(c.width, c.height), plain(c.width, c.height);
            {
                FittedMap f(engine.dc(), c.width, c.height, c.overlay, 1, c.zoom, c.cx, c.cy);
                ASSERT_TRUE(f.added);
                ZrRefresh(f.map, nullptr);
            }
            g_stored.clear();
            {
                FittedMap f(plain.dc(), c.width, c.height, c.overlay, recorder, c.zoom, c.cx, c.cy);
                ASSERT_TRUE(f.added);
                ZrRefresh(f.map, nullptr);
            }
            // The recording draws nothing but the window's background.
            GdiFlush();
            const uint32_t background = plain.bits()[0];
            DrawStored(plain.dc(), RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF),
                       c.width, c.height);
            GdiFlush();
            const uint32_t *e = engine.bits(), *p = plain.bits();
            for (long i = 0; i < long(c.width) * c.height; ++i) {
                covered[0] += e[i] != background;
                covered[1] += p[i] != background;
                differ += e[i] != p[i];
            }
        }
        std::printf("%s %d x %d zoom %.0f: engine %ld pixels, plain %ld, %ld differ\n", c.overlay, c.width, c.height,
                    c.zoom, covered[0], covered[1], differ);
        EXPECT_GT(covered[1], long(c.width) * c.height / 20) << "the plain drawing covers the map";
        // Points one pixel apart where the fixed-point and double mappings round
        // differently; nothing more.
        EXPECT_NEAR(double(covered[0]), double(covered[1]), covered[1] * 0.005);
        EXPECT_LT(differ, covered[1] / 25);
    }
}
