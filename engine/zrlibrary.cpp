/* The spatial index of a library's index overlay: which member outlines meet a
 * search square around a point, collected as features of a runtime overlay, and
 * the members a view needs at its zoom level.
 *
 * Every node and record offset comes from the file: each is checked against the
 * structure's size before it is read, and a node met again on its own path ends
 * that branch of the search. */
#include "engine/zrovlmap.h"

#include "engine/dlist/dldb.h"
#include "engine/zrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Nodes are read as big-endian longwords: a count, then that many record offsets for a leaf, or,
// when the count is 0, kCells child offsets. The root node starts at byte kRootOffset, after the
// first longword.
enum {
    kRootOffset = 4,
    kCells = 16,
    kMaxDepth = 32, /* cells are far below a double's resolution long before */
    kMaxNameBytes = 80,
    kNodeBudget = 1 << 20, /* nodes one query may visit, whatever the file holds */
    kPickedNameBytes = 256, /* a runtime feature's name is at most 253 characters */
};

// Distance in map x between a Mercator search square and the copies of it that reach outlines near
// the opposite edge.
const double kMercatorShift = 1.8;

struct ResultBlock {
    ResultBlock *next;
    ZrOverlayRecord *overlay;
    int32_t count;
    int32_t nextCandidate;
    std::vector<uint32_t> offsets; /* ascending, unique */
    int32_t squares;               /* the search square and its shifted copies */
    double square[3][4];
};

// Results pass between calls through this list, one block for each index with hits, in search
// order. dl_index_find empties and refills it, and dl_index_collect consumes it, so a new search
// discards whatever the last one left uncollected.
ResultBlock *g_results = nullptr;

/* The slot a query reads and what it has seen. */
struct QueryContext {
    const uint8_t *data;
    uint32_t size;
    // Points at the result block's offsets, so the copies of the search square add to one list and
    // a record found through two of them is kept once.
    std::vector<uint32_t> *list;
    // Offsets of the nodes between the root and the current one; the first depth entries are
    // valid.
    uint32_t path[kMaxDepth + 1];
    int32_t depth;
    // Not reset between the squares of one index, so kNodeBudget covers them all together.
    int32_t visits;
};
QueryContext g_query = {};

uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The bits are assembled as an integer and copied, which needs no alignment of p; the records only
// keep longword alignment.
double BeDouble(const uint8_t *p) {
    const uint64_t bits = (uint64_t(Be32(p)) << 32) | Be32(p + 4);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

/* True when [offset, offset + bytes) lies inside the structure. */
bool Fits(uint32_t size, uint32_t offset, uint64_t bytes) {
    // The first test keeps the subtraction from wrapping, and the 64-bit byte count lets callers
    // pass a 32-bit count times 16 without overflow.
    return offset <= size && bytes <= uint64_t(size) - offset;
}

// Boxes are x min, x max, y min, y max, and touching edges count as meeting. An inverted box, min
// above max, as a part without points has, meets no ordinary square.
bool Meets(const double a[4], const double b[4]) {
    return a[0] <= b[1] && a[1] >= b[0] && a[2] <= b[3] && a[3] >= b[2];
}

// Sets size only on success. Each non-null result must be paired with dldb_release_structure on
// the same slot once its bytes are no longer needed.
const uint8_t *LoadSlot(DldbRecord *db, int32_t slot, uint32_t *size) {
    const uint8_t *p = dldb_load_structure(db, slot, 0);
    if (!p) return nullptr;
    *size = static_cast<uint32_t>(db->slots[slot].longs) * 4u;
    return p;
}

void FreeResults() {
    while (g_results) {
        ResultBlock *next = g_results->next;
        delete g_results;
        g_results = next;
    }
}

/* Two digits at a place of a member's feature name, or -1. */
int32_t TwoDigits(const std::string &name, size_t at) {
    if (name.size() < at + 2) return -1;
    const char a = name[at], b = name[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

int32_t dl_index_slot(const ZrOverlayRecord *overlay) {
    /* The index is the last structure of the index member; its outlines precede it. */
    if (!overlay || !overlay->db) return -1;
    const int32_t m = overlay->db->usedCount - 1;
    // The minimum of 2 keeps the outline slot, m - 1, at 1 or above. With usedCount 3 the index is
    // slot 2 and the outlines are slot 1; with usedCount 2 the answer is -1.
    return m >= 2 && m < overlay->db->slotCount ? m : -1;
}

void dl_index_free(void) { FreeResults(); }

// Searches one node whose cell has its low corner at (cx, cy) and the given side, and returns how
// many records it newly added to the list. It works only while dl_index_find has g_query set up;
// otherwise it returns 0.
int32_t dl_index_query(const double square[4], double cx, double cy, double side, uint32_t offset) {
    QueryContext &q = g_query;
    if (!q.data || !q.list) return 0;
    if (++q.visits > kNodeBudget) {
        // Only the first visit over the budget is reported; later ones return silently.
        if (q.visits == kNodeBudget + 1) ZrDebug("*dl_index_query: too many nodes, search cut short");
        return 0;
    }
    if (offset % 4 != 0 || !Fits(q.size, offset, 4)) {
        _ZrDebugf("*dl_index_query: node offset %lu outside the index", static_cast<unsigned long>(offset));
        return 0;
    }
    // Only ancestors are compared, so a node shared by two branches is still searched from both.
    for (int32_t i = 0; i < q.depth; ++i)
        if (q.path[i] == offset) {
            _ZrDebugf("*dl_index_query: node at %lu refers back to itself",
                      static_cast<unsigned long>(offset));
            return 0;
        }
    // Keeps the push below within path.
    if (q.depth >= kMaxDepth) return 0;

    const uint32_t n = Be32(q.data + offset);
    if (n & 0x80000000u) return 0;
    int32_t found = 0;
    if (n > 0) {
        if (!Fits(q.size, offset + 4, uint64_t(n) * 4)) {
            _ZrDebugf("*dl_index_query: leaf at %lu runs past the index", static_cast<unsigned long>(offset));
            return 0;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t record = Be32(q.data + offset + 4 + 4 * i);
            auto at = std::lower_bound(q.list->begin(), q.list->end(), record);
            // Records stay sorted and unique: with 40 and 96 listed, a leaf holding 96 and 64
            // skips 96, puts 64 between them and returns 1.
            if (at != q.list->end() && *at == record) continue;
            q.list->insert(at, record);
            ++found;
        }
        return found;
    }
    if (!Fits(q.size, offset + 4, kCells * 4)) {
        _ZrDebugf("*dl_index_query: node at %lu runs past the index", static_cast<unsigned long>(offset));
        return 0;
    }
    q.path[q.depth++] = offset;
    const double s = side / 4;
    // The cell is split 4 by 4, rows by y and columns by x. At the root s is 0.5, so a square
    // spanning x 0.4 to 0.6 enters columns 2 (0 to 0.5) and 3 (0.5 to 1). A cell whose upper edge
    // only touches the square's lower edge is skipped.
    for (int i = 0; i < 4; ++i) {
        const double y0 = cy + i * s;
        if (!(y0 <= square[3] && y0 + s > square[2])) continue;
        for (int j = 0; j < 4; ++j) {
            const double x0 = cx + j * s;
            if (!(x0 <= square[1] && x0 + s > square[0])) continue;
            // Children are stored row by row, so row 1, column 2 is entry 6. Offset 0 marks an
            // empty cell.
            const uint32_t child = Be32(q.data + offset + 4 + 4 * (4 * i + j));
            if (child) found += dl_index_query(square, x0, y0, s, child);
        }
    }
    // Popped so that the siblings of this node are checked against their own ancestors only.
    --q.depth;
    return found;
}

// Fills g_results with candidate records around a point, from the given overlay or, when it is
// null, from the library indexes on the map. Returns 1 when there is at least one candidate. These
// share a cell with the search square; their outlines are not tested until dl_index_collect.
int dl_index_find(ZrMapRecord *map, ZrOverlayRecord *overlay, double latitude, double longitude) {
    FreeResults();
    // Written as a negation so that a NaN scale is refused too.
    if (!map || !(map->scale > 0.0)) return 0;
    // The tolerance in NDC units divided by NDC units per map unit gives half the search square's
    // side in map units.
    const double r = map->pickTolerance / map->scale;
    if (!std::isfinite(r) || r < 0.0) return 0;

    std::vector<ZrOverlayRecord *> indexes;
    if (overlay) {
        if (overlay->kind == ZR_OVL_LIBRARY) indexes.push_back(overlay);
    } else {
        for (ZrMapOverlay *b = map->overlays; b; b = b->next) {
            ZrOverlayRecord *o = b->members && b->members->index ? b->members->index : b->overlay;
            if (o && o->kind == ZR_OVL_LIBRARY) indexes.push_back(o);
        }
    }
    ResultBlock **tail = &g_results;
    for (ZrOverlayRecord *o : indexes) {
        const int32_t m = dl_index_slot(o);
        /* A point just outside the unit square may still have outlines in reach. */
        double x = NAN, y = NAN;
        // x and y start as NaN, so a projection that leaves them unset is dropped by the finite
        // test below.
        _ZrProjectForward(&o->header, latitude, longitude, &x, &y);
        if (m < 0 || !std::isfinite(x) || !std::isfinite(y)) continue;
        auto *block = new ResultBlock();
        block->overlay = o;
        block->squares = 0;
        const double base[4] = {x - r, x + r, y - r, y + r};
        std::memcpy(block->square[block->squares++], base, sizeof base);
        if (o->header.projection == ZR_PROJ_MERCATOR) {
            const double unit[4] = {-1.0, 1.0, -1.0, 1.0};
            // A shifted copy is added only if it meets the unit square. With x 0.95 and r 0.1 the
            // base spans 0.85 to 1.05 and its left copy -0.95 to -0.75, which is searched; with x
            // 0 the copy ends at -1.7 and is not. A square already across the left edge gets no
            // left copy.
            if (!(x - r <= -1.0)) {
                const double c[4] = {base[0] - kMercatorShift, base[1] - kMercatorShift, base[2], base[3]};
                if (Meets(c, unit)) std::memcpy(block->square[block->squares++], c, sizeof c);
            }
            if (!(x + r >= 1.0)) {
                const double c[4] = {base[0] + kMercatorShift, base[1] + kMercatorShift, base[2], base[3]};
                if (Meets(c, unit)) std::memcpy(block->square[block->squares++], c, sizeof c);
            }
        }
        uint32_t size = 0;
        const uint8_t *data = LoadSlot(o->db, m, &size);
        if (data) {
            g_query = QueryContext{};
            g_query.data = data;
            g_query.size = size;
            g_query.list = &block->offsets;
            for (int32_t i = 0; i < block->squares; ++i) {
                g_query.depth = 0;
                dl_index_query(block->square[i], -1.0, -1.0, 2.0, kRootOffset);
            }
            // Cleared before the release so that no pointer into the structure outlives it.
            g_query = QueryContext{};
            dldb_release_structure(o->db, m);
        }
        block->count = static_cast<int32_t>(block->offsets.size());
        // Empty blocks are dropped, so a non-null g_results means there is something to collect.
        if (block->count == 0) {
            delete block;
            continue;
        }
        *tail = block;
        tail = &block->next;
    }
    return g_results != nullptr;
}

// Turns the next candidate whose outline meets a search square into one feature of runtime and
// returns 1, or returns 0 once the list is used up. Candidates that miss are passed over, and
// finished blocks are freed on the way.
int dl_index_collect(ZrOverlayRecord *runtime, int keep) {
    while (g_results) {
        ResultBlock *block = g_results;
        if (block->nextCandidate >= block->count) {
            g_results = block->next;
            delete block;
            continue;
        }
        const uint32_t offset = block->offsets[static_cast<size_t>(block->nextCandidate)];
        ZrOverlayRecord *index = block->overlay;
        const int32_t m = dl_index_slot(index);
        uint32_t size = 0;
        const uint8_t *data = m > 0 ? LoadSlot(index->db, m - 1, &size) : nullptr;

        /* Parts first, then the name that follows them. */
        struct Part {
            uint32_t at, count;
            double box[4];
        };
        std::vector<Part> parts;
        bool sound = data && offset % 4 == 0 && Fits(size, offset, 4);
        uint32_t at = offset + 4;
        const uint32_t partCount = sound ? Be32(data + offset) : 0;
        // Each part takes at least its 4-byte count, so a part count that cannot fit is refused
        // before the loop.
        if (sound && uint64_t(partCount) * 4 > size - at) sound = false;
        for (uint32_t p = 0; sound && p < partCount; ++p) {
            if (!Fits(size, at, 4)) {
                sound = false;
                break;
            }
            const uint32_t k = Be32(data + at);
            at += 4;
            if (!Fits(size, at, uint64_t(k) * 16)) {
                sound = false;
                break;
            }
            // The box starts inverted so that the first point sets all four sides.
            Part part = {at, k, {1e300, -1e300, 1e300, -1e300}};
            for (uint32_t i = 0; i < k; ++i) {
                const double x = BeDouble(data + at + 16 * i), y = BeDouble(data + at + 16 * i + 8);
                if (x < part.box[0]) part.box[0] = x;
                if (x > part.box[1]) part.box[1] = x;
                if (y < part.box[2]) part.box[2] = y;
                if (y > part.box[3]) part.box[3] = y;
            }
            at += k * 16;
            // Only the position and box are kept; the points are decoded later, and only for parts
            // that meet a square.
            parts.push_back(part);
        }
        char name[kMaxNameBytes + 1] = {};
        if (sound) {
            /* Read in longwords up to the NUL, within 80 bytes and the structure. */
            for (uint32_t i = 0; i < kMaxNameBytes && Fits(size, at + i, 4); i += 4) {
                // The buffer starts zeroed, so the copy is terminated even when the structure ends
                // before a NUL. A 9-character name takes three rounds, 12 bytes.
                std::memcpy(name + i, data + at + i, 4);
                if (!std::memchr(data + at + i, 0, 4)) continue;
                break;
            }
            name[kMaxNameBytes] = '\0';
        } else {
            _ZrDebugf("*dl_index_collect: outline record at %lu is damaged",
                      static_cast<unsigned long>(offset));
        }

        bool added = false;
        std::vector<double> points;
        for (const Part &part : parts) {
            bool meets = false;
            for (int32_t s = 0; s < block->squares && !meets; ++s) meets = Meets(part.box, block->square[s]);
            // Fewer than three points enclose no area.
            if (!meets || part.count < 3) continue;
            if (!added) {
                char key[40];
                // The index's address and the record offset together form the key, so records of
                // one index get different keys.
                std::snprintf(key, sizeof key, "Zr%08lx:%ld",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(index)),
                              static_cast<long>(offset));
                // Begun once, at the first part that meets, so all meeting parts of a record
                // become areas of one feature. On failure the record is passed over.
                if (!ZrBeginFeature(runtime, 0, 0, name, key)) break;
                added = true;
            }
            points.resize(size_t(part.count) * 2);
            for (uint32_t i = 0; i < part.count; ++i) {
                points[2 * i] = BeDouble(data + part.at + 16 * i);
                points[2 * i + 1] = BeDouble(data + part.at + 16 * i + 8);
            }
            _ZrAddFeatureArea(runtime, 2, static_cast<int32_t>(part.count), points.data(), ZR_SYS_MAP);
        }
        // Released only after the points are copied, since the parts hold offsets into data.
        if (data) dldb_release_structure(index->db, m - 1);
        if (added) {
            // With keep 0 the position stays, and the next call yields the same record again.
            if (keep) ++block->nextCandidate;
            ZrClassifyFeature(runtime);
            return 1;
        }
        ++block->nextCandidate;
    }
    return 0;
}

// Searches and gathers all hits into a new runtime overlay, which the caller must close. Returns
// null when nothing was found.
ZrOverlayRecord *dl_index_overlay(ZrMapRecord *map, ZrOverlayRecord *overlay, double latitude,
                                  double longitude) {
    if (!dl_index_find(map, overlay, latitude, longitude)) return nullptr;
    ZrOverlayRecord *source = overlay;
    // With no overlay given, the map's first overlay supplies the projection.
    if (!source && map->overlays) source = map->overlays->overlay;
    ZrOverlayRecord *runtime = _ZrNewRuntimeOverlay();
    if (!runtime) {
        FreeResults();
        return nullptr;
    }
    // Set before collecting, because the outlines are added in map units.
    if (source)
        _ZrSetOverlayProjection(runtime, source->header.projection, ZR_PROJ_PARAMS, source->header.params);
    int32_t added = 0;
    while (dl_index_collect(runtime, 1)) ++added;
    // Possible even after a successful search, when the candidates share a cell with the square
    // but no outline box meets it.
    if (!added) {
        ZrCloseOverlay(runtime);
        return nullptr;
    }
    return runtime;
}

// Lists the members to show at a point and scale, using a temporary client and map that are
// deleted before returning. The result counts all matching members, even beyond capacity or with
// names null; only the first capacity names are written.
int32_t _ZrListLibraryMembers(ZrOverlayRecord *index, double latitude, double longitude, double factor,
                              int32_t unit, double scale, char (*names)[ZR_LIB_MEMBER_NAME],
                              int32_t capacity) {
    if (!index || index->kind != ZR_OVL_LIBRARY) return 0;
    ZrClientRecord *client = _ZrCreateClientRect(0, 0.0, 0.0, 1.0, 1.0);
    ZrMapRecord *map = client ? ZrCreateMap(client, 0) : nullptr;
    if (!map) {
        if (client) ZrDeleteWindow(client);
        ZrDebug("*_ZrListLibraryMembers: cannot make the search map");
        return 0;
    }
    int32_t count = 0;
    ZrAddOverlay(map, index);
    ZrSetMapScale(map, unit, scale);
    // A tolerance of 1 searches one NDC unit to each side of the point.
    ZrSetPickTolerance(map, 1.0);
    ZrOverlayRecord *found = dl_index_overlay(map, index, latitude, longitude);
    // Removed so that picking below sees only the outlines found; the index itself stays open for
    // its caller.
    ZrRemoveOverlay(map, index);
    if (found) {
        ZrAddOverlay(map, found);
        // A map takes its initial focus and scale from its first overlay, so both are set after
        // the add.
        ZrSetMapView(map, ZR_SYS_GEO, latitude, longitude);
        ZrSetMapScale(map, unit, scale);
        /* The members are the outlines the view shows, as picking finds them. */
        std::vector<std::string> featureNames;
        ZrPickDisplayed(map);
        while (ZrPickNext(map)) {
            char name[kPickedNameBytes];
            if (ZrPickName(map, 0, name, sizeof name, nullptr, 0)) featureNames.emplace_back(name);
        }
        double s = 0.0;
        ZrGetMapScale(map, ZR_SCALE_KM_NDC, &s);
        const double e = _ZrKmPerMapUnit(&index->header);
        int32_t level = 0;
        if (s > 0.0 && e > 0.0) {
            // The level is how often the index's two-unit-wide square must be quartered in side to
            // reach one NDC unit. With e 0.02 and s 400 it is log4(40000 / 400), about 3.3, cut to
            // 3. Unknown scales give level 0.
            const double l = std::log(e * 2000000.0 / s) / std::log(4.0);
            level = std::isfinite(l) && l > 0.0 ? (l > 1e6 ? 1000000 : static_cast<int32_t>(l)) : 0;
        }
        double lowAdjust = 0.0, highAdjust = 0.0;
        // A factor above 1 lowers the low limit and one below 1 lowers the high limit, by log4 of
        // the factor. Factor 8 moves a low of 5 to 3.5, cut to 3; factor 0.125 moves a high of 9
        // to 7.5, cut to 7.
        if (factor > 1.0) lowAdjust = std::log(factor) / std::log(4.0);
        if (factor > 0.0 && factor < 1.0) highAdjust = std::log(factor) / std::log(4.0);
        _ZrDebugf("_ZrListLibraryMembers: zoom level %ld", static_cast<long>(level));

        std::vector<std::string> listed;
        for (const std::string &name : featureNames) {
            const int32_t low = TwoDigits(name, 0), high = TwoDigits(name, 3);
            // Names carry the low level at characters 0 and 1, the high level at 3 and 4 and the
            // member from 6 on: "02-09-ROADS" gives 2, 9 and "ROADS". The separators are not
            // checked.
            if (low < 0 || high < 0 || name.size() < 7) continue;
            const int32_t lo = static_cast<int32_t>(low - lowAdjust);
            const int32_t hi = static_cast<int32_t>(high + highAdjust);
            if (level < lo || level > hi) continue;
            const std::string member = name.substr(6, ZR_LIB_MEMBER_NAME);
            bool seen = false;
            // Several outlines may name the same member; it is listed once, at its first match.
            for (const std::string &m : listed) seen = seen || m == member;
            if (seen) continue;
            listed.push_back(member);
            if (count < capacity && names) {
                std::memset(names[count], 0, ZR_LIB_MEMBER_NAME);
                std::memcpy(names[count], member.data(), member.size());
            }
            ++count;
        }
        ZrRemoveOverlay(map, found);
        ZrCloseOverlay(found);
    }
    ZrDeleteMap(map);
    ZrDeleteWindow(client);
    return count;
}
