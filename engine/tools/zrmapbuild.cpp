/* Builds a map overlay data base from the feature text that atlas2zr.py makes,
 * through the engine's own builder and structure writer.
 *
 *     zrmapbuild INPUT.zrm OUTPUT.zr
 *
 * Input, one item a line (numbers as decimal text, rings already cut at the date
 * line and simplified):
 *     ZRMAP 1
 *     PROJECTION p           1 plate carree, 2 Mercator
 *     SYSTEM name            classification system 1: six colour classes (outlines)
 *     REGIONS name           classification system 2: one class per feature (fills)
 *     PRODUCER text
 *     NAMES class            the names' style class (hexadecimal; needed by LABEL)
 *     FEATURE key<TAB>class<TAB>region<TAB>name
 *     LABEL lon lat          where the name is written (optional, after FEATURE)
 *     FILL n / LINE n        followed by n lines "lon lat"
 *     END
 * Every feature has a region class of its own, so that the application can colour
 * one region by updating one class. A feature's name is a TEXT instruction centred
 * on its label point, whose rendition is the map's names' style reference, so that
 * the style sheet decides at which scales names show, whether or not the class file
 * that would give it is found. Structure 0 holds the overlay
 * header, colour list, a rendition table per system and the scaled call of
 * structure 1, which calls every feature structure in turn and then every name's. */
#include "engine/dlist/dldb.h"
#include "engine/dlist/dlinstr.h"
#include "engine/zrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kClassColours = 6;
/* Region classes are counted in 16-bit class words; word indexes are 16-bit. */
const int kMaxRegions = 16 * 0x7FF0;
/* Colour list: index, red, green, blue; 9..14 class fills, 15 outlines, 16 sea. The
 * style sheet's colours, so that the device's palette keeps one entry for each. */
const uint8_t kColours[8][4] = {{9, 0xE9, 0xDC, 0xB5},  {10, 0xCF, 0xE2, 0xBC}, {11, 0xEE, 0xC9, 0xBB},
                                {12, 0xC4, 0xD6, 0xE8}, {13, 0xE0, 0xCF, 0xE2}, {14, 0xF3, 0xEA, 0xBD},
                                {15, 0x55, 0x55, 0x55}, {16, 0xAA, 0xD3, 0xDF}};

/* Names in the scalable text font, flat, of a size in points, centred on their point. */
const int kLabelFont = 0;
const uint32_t kTextCentred = 2, kLabelPoints = 4;
const uint32_t kFlatPath = 0x4000; /* screen path (0x4000, 0): along the device's x */

struct Point {
    double x, y;
};
struct Feature {
    std::string key, name;
    int cls = 0, region = 0;
    bool labelled = false;
    Point label{0, 0};
    std::vector<std::vector<Point>> fills, lines;
};
struct Layer {
    int projection = 0;
    std::string system, regions, producer = "zrmapbuild";
    uint32_t names = 0; /* style class of the names, 0 when none */
    std::vector<Feature> features;
};

Point Project(int projection, double lon, double lat) {
    if (projection == 1) return {lon * 0.005, lat * 0.005};
    lat = std::fmax(-85.0, std::fmin(85.0, lat));
    const double pi = 3.14159265358979323846;
    return {lon * 0.005, std::log(std::tan((lat * 0.5 + 45.0) * pi / 180.0)) * 0.2864788978927615};
}

bool Fail(const std::string &what) {
    std::fprintf(stderr, "zrmapbuild: %s\n", what.c_str());
    return false;
}

bool ReadLayer(const char *path, Layer &layer) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(std::string("cannot open ") + path);
    std::string line;
    int number = 0;
    auto where = [&]() { return std::string(path) + ":" + std::to_string(number) + ": "; };
    if (!std::getline(in, line) || line.rfind("ZRMAP 1", 0) != 0) return Fail(where() + "not a ZRMAP 1 file");
    ++number;
    bool ended = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "PROJECTION") {
            layer.projection = std::atoi(rest.c_str());
            if (layer.projection != 1 && layer.projection != 2)
                return Fail(where() + "projection not 1 or 2");
        } else if (word == "SYSTEM" || word == "REGIONS") {
            if (rest.empty() || rest.size() > 7) return Fail(where() + "system name of 1 to 7 characters");
            (word == "SYSTEM" ? layer.system : layer.regions) = rest;
        } else if (word == "PRODUCER") {
            layer.producer = rest.substr(0, 79);
        } else if (word == "NAMES") {
            char *end = nullptr;
            const unsigned long cls = std::strtoul(rest.c_str(), &end, 16);
            /* A style class is a signed 16-bit number other than 0. */
            if (rest.empty() || *end || cls == 0 || cls > 0x7FFF) return Fail(where() + "bad names' style class");
            layer.names = static_cast<uint32_t>(cls);
        } else if (word == "FEATURE") {
            size_t tabs[3];
            size_t from = 0;
            for (size_t &t : tabs) {
                t = from == std::string::npos ? from : rest.find('\t', from);
                from = t == std::string::npos ? t : t + 1;
            }
            if (tabs[2] == std::string::npos)
                return Fail(where() + "FEATURE needs key, class, region and name");
            Feature f;
            f.key = rest.substr(0, tabs[0]);
            f.cls = std::atoi(rest.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1).c_str());
            f.region = std::atoi(rest.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1).c_str());
            f.name = rest.substr(tabs[2] + 1);
            if (f.key.empty()) return Fail(where() + "empty key");
            if (f.cls < 0 || f.cls >= kClassColours) return Fail(where() + "class out of range");
            if (f.region < 0 || f.region >= kMaxRegions) return Fail(where() + "region out of range");
            layer.features.push_back(f);
        } else if (word == "LABEL") {
            if (layer.features.empty() || !layer.projection || !layer.names)
                return Fail(where() + "LABEL before FEATURE/PROJECTION/NAMES");
            std::istringstream p(rest);
            double lon, lat;
            if (!(p >> lon >> lat) || !std::isfinite(lon) || !std::isfinite(lat))
                return Fail(where() + "bad label point");
            layer.features.back().labelled = true;
            layer.features.back().label = Project(layer.projection, lon, lat);
        } else if (word == "FILL" || word == "LINE") {
            if (layer.features.empty() || !layer.projection)
                return Fail(where() + "ring before FEATURE/PROJECTION");
            const long n = std::strtol(rest.c_str(), nullptr, 10);
            if (n < (word == "FILL" ? 3 : 2) || n > 30000) return Fail(where() + "bad point count");
            std::vector<Point> ring;
            for (long i = 0; i < n; ++i) {
                ++number;
                if (!std::getline(in, line)) return Fail(where() + "file ends inside a ring");
                std::istringstream p(line);
                double lon, lat;
                if (!(p >> lon >> lat) || !std::isfinite(lon) || !std::isfinite(lat))
                    return Fail(where() + "bad point");
                ring.push_back(Project(layer.projection, lon, lat));
            }
            auto &f = layer.features.back();
            (word == "FILL" ? f.fills : f.lines).push_back(ring);
        } else if (word == "END") {
            ended = true;
            break;
        } else {
            return Fail(where() + "unknown item " + word);
        }
    }
    if (!ended) return Fail(std::string(path) + ": no END (truncated?)");
    if (layer.features.empty() || layer.system.empty() || layer.regions.empty())
        return Fail(std::string(path) + ": no features, system or region system");
    /* One region, one class, one key: colouring a region must not colour another. */
    std::set<int> regions;
    std::set<std::string> keys;
    for (const Feature &f : layer.features)
        if (!regions.insert(f.region).second || !keys.insert(f.key).second)
            return Fail(std::string(path) + ": feature " + f.key + " shares its key or region");
    return true;
}

uint32_t Key(int feature, int system, int number) {
    return (static_cast<uint32_t>(feature) << 28) | (static_cast<uint32_t>(system) << 24) |
           (static_cast<uint32_t>(std::abs(number)) + 0x800000u);
}

void Put16(uint8_t *p, int16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutDouble(uint8_t *p, double v) { std::memcpy(p, &v, 8); }
void PutText(uint8_t *p, size_t size, const std::string &s) {
    std::memcpy(p, s.data(), std::min(size - 1, s.size()));
}

/* Quantised to the 16-bit grid before the writer sees it, so that the writer's
 * truncation keeps exactly these values. */
struct Grid {
    double cx, cy, unit;
    Point operator()(const Point &p) const {
        auto q = [&](double v, double c) {
            double r = std::nearbyint((v - c) * unit * 32768.0);
            return std::fmax(-32767.0, std::fmin(32767.0, r)) / 32768.0;
        };
        return {q(p.x, cx), q(p.y, cy)};
    }
};

std::vector<double> Doubles(const std::vector<Point> &ring, const Grid &grid) {
    std::vector<double> out;
    for (const Point &p : ring) {
        const Point g = grid(p);
        if (!out.empty() && out[out.size() - 2] == g.x && out.back() == g.y) continue;
        out.push_back(g.x);
        out.push_back(g.y);
    }
    if (out.size() == 2) out.insert(out.end(), {out[0], out[1]});
    return out;
}

/* Appends the flattened edit record as the slot's structure in the file. */
bool WriteSlot(DldbRecord *db, DlEditRecord *edit, int32_t slot) {
    int32_t longs = 0;
    uint32_t *buffer = dl_flatten_to_memory(edit, nullptr, nullptr, &longs);
    const bool ok = buffer && dldb_write_structure(db, slot, buffer, longs);
    _ZrFree(buffer);
    dl_free_edit(edit);
    if (!ok) Fail("cannot write structure " + std::to_string(slot));
    return ok;
}

std::vector<uint32_t> Bytes(const std::string &s) {
    std::vector<uint32_t> v((s.size() + 3) / 4, 0);
    if (!s.empty()) std::memcpy(v.data(), s.data(), s.size());
    return v;
}

/* Ends a feature's or a name's rendition and group and writes the structure. */
bool EndGroup(DldbRecord *db, DlEditRecord *edit, int32_t slot, bool ok, const std::string &what) {
    ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_VEND, 0, 0, 0);
    ok = ok && dl_close_group_simple(edit, 0);
    if (!ok) {
        dl_free_edit(edit);
        return Fail("cannot build " + what);
    }
    return WriteSlot(db, edit, slot);
}

/* Leaves a region switched off. The region's word follows the colour system's one.
 * The first class test of a feature is what a pick reports as its class. */
bool RegionTest(DlEditRecord *edit, const Feature &f) {
    const int word = 1 + f.region / 16, bit = f.region % 16;
    const uint32_t compare = static_cast<uint16_t>(1u << bit) | (static_cast<uint32_t>(word) << 16);
    return dl_build_instruction(edit, DL_COMPARE, DL_B16_TABLE, 1, compare, 0) && dl_add_branch(edit, 0x40);
}

/* A feature's name, in a structure of its own that the list calls after every
 * feature's fill, so that no neighbour's fill covers it. Its empty feature record
 * names no feature: a pick reports the region by its rings alone. */
bool BuildLabel(DldbRecord *db, int32_t slot, const Feature &f, const Grid &grid) {
    DlEditRecord *edit = dldb_edit(db, slot);
    if (!edit) return Fail("cannot edit structure " + std::to_string(slot));
    bool ok = dl_open_bbox_group(edit) != nullptr &&
              dl_build_instruction(edit, DL_UDA, DL_UDA_FEATURE, 0, 0, 0) && dl_add_branch(edit, 0x8081) &&
              RegionTest(edit, f);
    const uint32_t textId = Key(2, 1, f.cls);
    ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_VREND, 1, reinterpret_cast<uintptr_t>(&textId), 0);
    /* After the rendition, which starts text at its point. */
    ok = ok && dl_build_instruction(edit, DL_TEXT_ATTR, DL_STYLE, 1, kTextCentred, 0);
    ok = ok && dl_build_instruction(edit, DL_TEXT_ATTR, DL_TEXT_SIZE, 1, kLabelPoints, 0);
    ok = ok && dl_build_instruction(edit, DL_TEXT_ATTR, DL_TEXT_SCREEN_PATH, 1,
                                    reinterpret_cast<uintptr_t>(&kFlatPath), 0);
    const Point g = grid(f.label);
    const double at[2] = {g.x, g.y};
    /* A flags half (bit 0: the last half pads), then one half per character. */
    const std::string &name = f.name;
    std::vector<uint16_t> halves(1, static_cast<uint16_t>(name.size() % 2 == 0 ? 1 : 0));
    for (unsigned char c : name) halves.push_back(c);
    if (halves.size() % 2) halves.push_back(0);
    std::vector<uint32_t> chars(halves.size() / 2);
    std::memcpy(chars.data(), halves.data(), halves.size() * 2);
    ok = ok &&
         dl_build_instruction(edit, DL_TEXT, kLabelFont, static_cast<int>(chars.size() + 1),
                              reinterpret_cast<uintptr_t>(at), reinterpret_cast<uintptr_t>(chars.data()));
    return EndGroup(db, edit, slot, ok, "the name of " + f.key);
}

bool BuildFeature(DldbRecord *db, int32_t slot, const Feature &f, const Grid &grid) {
    DlEditRecord *edit = dldb_edit(db, slot);
    if (!edit) return Fail("cannot edit structure " + std::to_string(slot));
    bool ok = dl_open_bbox_group(edit) != nullptr;
    std::string record = f.name;
    record.push_back('\0');
    record += f.key;
    record.push_back('\0');
    const std::vector<uint32_t> data = Bytes(record);
    ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_FEATURE, static_cast<int>(data.size()),
                                    reinterpret_cast<uintptr_t>(data.data()), 0);
    ok = ok && dl_add_branch(edit, 0x8081);
    ok = ok && RegionTest(edit, f);
    const uint32_t fillId = Key(3, 2, f.region), lineId = Key(1, 1, f.cls);
    ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_VREND, 1, reinterpret_cast<uintptr_t>(&fillId), 0);
    for (const auto &ring : f.fills) {
        const std::vector<double> pts = Doubles(ring, grid);
        ok = ok && dl_build_instruction(edit, DL_FILL, 0, static_cast<int>(pts.size() / 2),
                                        reinterpret_cast<uintptr_t>(pts.data()), 0);
    }
    ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_VREND, 1, reinterpret_cast<uintptr_t>(&lineId), 0);
    for (const auto &ring : f.lines) {
        const std::vector<double> pts = Doubles(ring, grid);
        ok = ok && dl_build_instruction(edit, DL_LINE, 0, static_cast<int>(pts.size() / 2),
                                        reinterpret_cast<uintptr_t>(pts.data()), 0);
    }
    return EndGroup(db, edit, slot, ok, "feature " + f.key);
}

bool BuildHeader(DldbRecord *db, const Layer &layer, const Grid &grid, double halfX, double halfY) {
    DlEditRecord *edit = dldb_edit(db, 0);
    if (!edit) return Fail("cannot edit structure 0");
    /* Overlay header in memory order; the writer turns it to file order. */
    uint8_t tag[544] = {};
    Put16(tag + 0, 3);
    Put16(tag + 2, 5);
    PutText(tag + 4, 8, "MSWNDWS");
    PutText(tag + 12, 16, "norva 1.0");
    PutText(tag + 28, 40, "Jan  1 2000 00:00:00");
    PutText(tag + 68, 80, "fixture");
    PutText(tag + 148, 80, layer.producer);
    Put32(tag + 228, static_cast<uint32_t>(layer.projection));
    const double numbers[5] = {grid.cx, grid.cy, halfX, halfY, grid.unit};
    for (int i = 0; i < 5; ++i) PutDouble(tag + 232 + 8 * i, numbers[i]);
    int regionCount = 0;
    for (const Feature &f : layer.features) regionCount = std::max(regionCount, f.region + 1);
    Put32(tag + 272, 2);
    PutText(tag + 276, 8, layer.system);
    PutText(tag + 284, 8, layer.regions);
    Put16(tag + 308, 1); /* colour classes: one class word at offset 0 */
    Put16(tag + 310, static_cast<int16_t>((regionCount + 15) / 16));
    Put16(tag + 318, 1); /* regions from word 1 */
    /* 328: 0, keys are the sources' own identifiers and need no overlay prefix. */
    bool ok =
        dl_build_instruction(edit, DL_CONTROL, DL_TAG, 136, reinterpret_cast<uintptr_t>(tag), 0) != nullptr;

    uint32_t colours[9];
    colours[0] = 8;
    std::memcpy(colours + 1, kColours, sizeof kColours);
    ok =
        ok && dl_build_instruction(edit, DL_UDA, DL_UDA_COLORMAP, 9, reinterpret_cast<uintptr_t>(colours), 0);

    /* The rendition tables go out as stored, so they are given in file order:
     * system 1 the outlines and names of the colour classes, system 2 every region's fill in
     * its colour class's colour. */
    std::vector<std::pair<uint32_t, uint32_t>> outlines, fills;
    for (int c = 0; c < kClassColours; ++c) outlines.push_back({Key(1, 1, c), 15u | 0xFF00u});
    /* Names: the style reference, which a class file would give them too. */
    if (layer.names)
        for (int c = 0; c < kClassColours; ++c) outlines.push_back({Key(2, 1, c), 0x80000000u | layer.names});
    for (const Feature &f : layer.features)
        fills.push_back({Key(3, 2, f.region), (9u + static_cast<uint32_t>(f.cls)) | 0xFF00u});
    for (int system = 1; system <= 2; ++system) {
        const auto &entries = system == 1 ? outlines : fills;
        if (entries.size() > 0xFFFF) return Fail("too many regions for one rendition table");
        std::vector<uint8_t> table;
        auto be32 = [&](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) table.push_back(static_cast<uint8_t>(v >> s));
        };
        table.push_back(1); /* format: unsorted pairs */
        table.push_back(static_cast<uint8_t>(system));
        table.push_back(static_cast<uint8_t>(entries.size() >> 8));
        table.push_back(static_cast<uint8_t>(entries.size() & 0xFF));
        for (const auto &e : entries) {
            be32(e.first);
            be32(e.second);
        }
        ok = ok && dl_build_instruction(edit, DL_UDA, DL_UDA_CTABLE, static_cast<int>(table.size() / 4),
                                        reinterpret_cast<uintptr_t>(table.data()), 0);
    }
    /* Outlines black and fills grey until the renditions apply. */
    ok = ok && dl_build_instruction(edit, DL_LINE_ATTR, 0, 1, 0, 0);
    ok = ok && dl_build_instruction(edit, DL_FILL_ATTR, 0, 1, 2, 0);
    uint8_t scaled[32] = {};
    Put32(scaled, 1);
    Put32(scaled + 4, 0);
    PutDouble(scaled + 8, grid.cx);
    PutDouble(scaled + 16, grid.cy);
    PutDouble(scaled + 24, 1.0 / grid.unit);
    ok = ok &&
         dl_build_instruction(edit, DL_CONTROL, DL_CALL_SCALED, 8, reinterpret_cast<uintptr_t>(scaled), 0);
    if (!ok) {
        dl_free_edit(edit);
        return Fail("cannot build the header structure");
    }
    return WriteSlot(db, edit, 0);
}

/* Calls the features, then their names. */
bool BuildList(DldbRecord *db, int32_t structures) {
    DlEditRecord *edit = dldb_edit(db, 1);
    if (!edit) return Fail("cannot edit structure 1");
    for (int32_t k = 0; k < structures; ++k)
        if (!dl_build_instruction(edit, DL_CONTROL, DL_CALL, 1, static_cast<uint32_t>(2 + k), 0)) {
            dl_free_edit(edit);
            return Fail("cannot build the feature list");
        }
    return WriteSlot(db, edit, 1);
}

bool Build(const Layer &layer, const char *out) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const auto &f : layer.features)
        for (const auto *rings : {&f.fills, &f.lines})
            for (const auto &r : *rings)
                for (const Point &p : r) {
                    x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
                    y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
                }
    const double halfX = (x1 - x0) / 2, halfY = (y1 - y0) / 2;
    const Grid grid{(x0 + x1) / 2, (y0 + y1) / 2, 0.9999 / std::fmax(1e-4, std::fmax(halfX, halfY))};

    std::remove(out); /* a new file, not an update of an old one */
    const int32_t features = static_cast<int32_t>(layer.features.size());
    const int32_t labels = static_cast<int32_t>(std::count_if(layer.features.begin(), layer.features.end(),
                                                              [](const Feature &f) { return f.labelled; }));
    const int32_t slots = 2 + features + labels;
    DldbRecord *db = dldb_create_file(out, DLDB_MAGIC_DB, slots);
    if (!db) return Fail(std::string("cannot create ") + out);
    bool ok = BuildHeader(db, layer, grid, halfX, halfY) && BuildList(db, slots - 2);
    for (int32_t k = 0; ok && k < features; ++k) ok = BuildFeature(db, 2 + k, layer.features[k], grid);
    int32_t slot = 2 + features;
    for (int32_t k = 0; ok && k < features; ++k)
        if (layer.features[k].labelled) ok = BuildLabel(db, slot++, layer.features[k], grid);
    dldb_close(db);
    if (!ok) std::remove(out);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zrmapbuild INPUT.zrm OUTPUT.zr\n");
        return 2;
    }
    Layer layer;
    if (!ReadLayer(argv[1], layer) || !Build(layer, argv[2])) return 1;
    std::printf("zrmapbuild: %s: %zu features\n", argv[2], layer.features.size());
    return 0;
}
