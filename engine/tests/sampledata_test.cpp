// The shipped sample maps as the map application uses them: every region can be
// picked with a key of its own, has a class of its own in the region system (system
// 2) with a rendition entry, and colouring that class changes that region alone.
#include <gtest/gtest.h>

#include <algorithm>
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

    FittedMap(HDC dc, int px, int py, const std::string &file) {
        client = ZrCreateClient(1, nullptr);
        if (!client) return;
        ZrSetWindowDC(client, dc);
        double sx = 0, sy = 0;
        ZrDeviceToMap(1, static_cast<int16_t>(px), static_cast<int16_t>(py), &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
        overlay = ZrReadOverlay(file.c_str());
        if (!map || !overlay || ZrAddOverlay(map, overlay) != 1) return;
        added = true;
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9);
        ZrSetMapView(map, ZR_SYS_MAP, (x0 + x1) / 2, (y0 + y1) / 2);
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
