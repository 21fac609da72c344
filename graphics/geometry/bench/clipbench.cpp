/* Speed of GduClipPathToShape on the US counties sample map: every county's fill
 * figures clipped against the west half of the map (a rectangle holding half of the
 * counties, cutting through those on its edge) and against
 * one state's outline from the states map (a path clip).
 *
 *   clipbench [data folder] [rounds] [polygon file] [state key]
 *
 * Prints the median time of each pass over all counties. With a polygon file, writes
 * the counties, both clips and the area of each clipped county there, so that another
 * clipper can be timed on the very same polygons and its areas compared
 * (bench/run_clipbench.sh does that). The data folder defaults to the source tree's
 * data folder (NORVA_SOURCE_DIR) or the current folder; the state key is its FIPS code
 * (21 when none is given). */
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlinstr.h"
#include "graphics/geometry/gduengine.h"
#include "base/base.h"

namespace {

// Loads two overlay databases into features made of rings, turns the county rings into node-typed
// figures and times the clipping engine on them. ReadOverlay collects the rings, AppendFigures
// closes them into point and node arrays, and Pass hands one subject after another to
// GduClipPathToShape, whose output comes back through Receive into a Receiver. The state's rings
// are rescaled into county units before they become a clip. Subjects keep the order of the county
// features, which the polygon file relies on when it pairs rings with areas. That file is written
// after the timed passes.
struct Ring {
    std::vector<POINT> points;
};

struct Feature {
    std::string key;
    std::vector<Ring> rings;
};

struct Overlay {
    // The defaults stay in force when slot 0 holds no scaled call, so stored values then map to
    // stored / 32768.
    double tx = 0, ty = 0, scale = 1; /* map units = t + stored / 32768 * scale */
    std::vector<Feature> features;
};

// The index counts 16-bit halves, not longs. The result is signed, as coordinates need; callers
// reading a count cast it to uint16_t, because 40000 would otherwise come back as -25536.
int16_t HalfAt(const uint32_t *data, int index) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(data) + 2 * index, sizeof v);
    return v;
}

void AddRing(Feature &f, const uint32_t *data, int count) {
    Ring r;
    for (int i = 0; i < count; ++i) r.points.push_back({HalfAt(data, 2 * i), HalfAt(data, 2 * i + 1)});
    // A ring needs three points to enclose anything. Dropping shorter ones here also lets
    // AppendFigures call front() and back() without a check for an empty ring.
    if (r.points.size() >= 3) f.rings.push_back(r);
}

// Walks the instructions of each slot and makes at most one feature per slot, kept only if the
// slot has both a feature instruction and a usable ring. Returns false only when the database
// cannot be opened; slots that do not load are skipped.
bool ReadOverlay(const char *file, Overlay *out) {
    DldbRecord *db = dldb_open_db(file, 0);
    if (!db) return false;
    for (int32_t slot = 0; slot < db->usedCount; ++slot) {
        int32_t longs = 0;
        const uint8_t *start = dldb_load_structure(db, slot, 0, &longs);
        if (!start) continue;
        const uint32_t *ip = reinterpret_cast<const uint32_t *>(start);
        const uint32_t *end = ip + longs;
        Feature f;
        bool feature = false;
        while (ip < end) {
            const uint8_t cls = dl_class_of(ip), code = dl_code_of(ip);
            const int count = dl_count_of(ip);
            if (cls == DL_CONTROL && (code == DL_RET || code == DL_STOP)) break;
            // The three doubles sit at payload bytes 8, 16 and 24 and end at byte 32, hence the
            // demand for at least 8 longs. Only slot 0 is searched, and a later scaled call there
            // replaces an earlier one.
            if (slot == 0 && cls == DL_CONTROL && code == DL_CALL_SCALED && count >= 8) {
                std::memcpy(&out->tx, reinterpret_cast<const uint8_t *>(ip + 1) + 8, 8);
                std::memcpy(&out->ty, reinterpret_cast<const uint8_t *>(ip + 1) + 16, 8);
                std::memcpy(&out->scale, reinterpret_cast<const uint8_t *>(ip + 1) + 24, 8);
            }
            if (cls == DL_UDA && code == DL_UDA_FEATURE && count > 0) {
                /* name, then key, both ended by a zero byte */
                const char *text = reinterpret_cast<const char *>(ip + 1);
                const size_t room = static_cast<size_t>(count) * 4;
                const size_t nameLength = strnlen(text, room);
                // Both scans are bounded by the payload, so a missing zero byte cannot carry them
                // past it. With 3 longs (12 bytes) holding "Ohio" and "39", the name length is 4,
                // the key starts at byte 5 and at most 7 bytes are scanned. Without room for a key
                // it stays empty.
                if (nameLength + 1 < room)
                    f.key.assign(text + nameLength + 1,
                                 strnlen(text + nameLength + 1, room - nameLength - 1));
                feature = true;
            }
            if (cls == DL_FILL && code == DL_POLYGON) AddRing(f, ip + 1, count);
            if (cls == DL_FILL && code == DL_POLYGON_SET && count >= 2) {
                const int polygons = static_cast<uint16_t>(HalfAt(ip + 1, 0));
                // The first polygon has one header long before its points, the later ones four.
                // For polygons of 4 and 3 points, the first count is at long 1 with points in
                // longs 2 to 5; the second count is at long 6 with points in longs 10 to 12, so
                // the payload must be at least 13 longs.
                int at = 1, lead = 1;
                for (int i = 0; i < polygons; ++i) {
                    if (at + lead > count) break;
                    const int n = static_cast<uint16_t>(HalfAt(ip + 1, 2 * at));
                    const int first = at + lead;
                    // A polygon reaching past the payload ends the set; the rings read before it
                    // are kept.
                    if (first + n > count) break;
                    AddRing(f, ip + 1 + first, n);
                    at = first + n;
                    lead = 4;
                }
            }
            // One header long plus the payload.
            ip += count + 1;
        }
        // Reached after an early break too, so each loaded structure is released. The feature
        // holds copies of its points and key and does not depend on the structure any more.
        dldb_release_structure(db, slot);
        if (feature && !f.rings.empty()) out->features.push_back(f);
    }
    dldb_close(db);
    return true;
}

/* A closed node-typed figure per ring. */
void AppendFigures(const std::vector<Ring> &rings, std::vector<POINT> *points, std::vector<uint8_t> *nodes) {
    for (const Ring &r : rings) {
        std::vector<POINT> ring = r.points;
        // The first point is repeated only if the stored ring is open, so a ring that is already
        // closed gets no zero-length last edge. An open triangle becomes four points with nodes
        // 0x0C, 0x44, 0x44, 0x4C.
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
        for (size_t i = 0; i < ring.size(); ++i) {
            points->push_back(ring[i]);
            nodes->push_back(i == 0 ? 0x0C : i + 1 == ring.size() ? 0x4C : 0x44);
        }
    }
}

// The value has no meaning by itself; only the difference of two calls is a time.
double Seconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Receiver {
    double area = 0;
    long points = 0;
};

/* Even-odd area of the result's figures. */
int Receive(const POINT *points, const uint8_t *nodes, int count, void *user) {
    Receiver *r = static_cast<Receiver *>(user);
    // Points and areas are added up, so the caller must start each subject with a fresh Receiver.
    r->points += count;
    int start = 0;
    for (int i = 0; i <= count; ++i) {
        // A node whose top two bits are zero starts a new figure and thereby ends the one before.
        // The extra round at i == count ends the last figure, and i > start keeps the very first
        // node from ending an empty one.
        if (i == count || (i > start && (nodes[i] >> 6) == 0)) {
            double twice = 0;
            for (int k = start; k < i; ++k) {
                const POINT &a = points[k], &b = points[k + 1 < i ? k + 1 : start];
                // Shoelace sum, in doubles because products of two LONG values can overflow. The
                // square (0,0), (10,0), (10,10), (0,10) gives 200, hence an area of 100.
                twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
            }
            r->area += std::fabs(twice) / 2;
            start = i;
        }
    }
    return 1;
}

struct Subject {
    std::string key;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

/* One pass over every county: seconds, failures, result points, areas. */
double Pass(const std::vector<Subject> &subjects, const GduClipSpec &shape, int *failures, long *points,
            std::vector<double> *areas) {
    *failures = 0;
    *points = 0;
    // Counters and areas are reset on each pass, so after several rounds they describe the last
    // one and not a total.
    areas->assign(subjects.size(), 0);
    const double start = Seconds();
    for (size_t i = 0; i < subjects.size(); ++i) {
        Receiver r;
        const Subject &s = subjects[i];
        if (!GduClipPathToShape(s.points.data(), s.nodes.data(), static_cast<int>(s.points.size()), &shape,
                                Receive, &r))
            ++*failures;
        *points += r.points;
        (*areas)[i] = r.area;
    }
    // The time includes the work done in Receive, not only the clipping.
    return Seconds() - start;
}

// One line per ring: tag, key, number of points, then x and y of each point. Rings go out as they
// were read, without the closing point AppendFigures may add.
void WriteRing(FILE *f, const char *tag, const std::string &key, const std::vector<POINT> &p) {
    std::fprintf(f, "%s %s %zu", tag, key.c_str(), p.size());
    for (const POINT &q : p) std::fprintf(f, " %ld %ld", static_cast<long>(q.x), static_cast<long>(q.y));
    std::fprintf(f, "\n");
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder;
    // A dash keeps the default, so that later arguments can be given without a folder; it does the
    // same for the polygon file.
    if (argc > 1 && std::strcmp(argv[1], "-") != 0) {
        folder = argv[1];
    } else if (const char *root = std::getenv("NORVA_SOURCE_DIR")) {
        folder = std::string(root) + "/data";
    }
    // At least one round, since the median below indexes into the list of times. Text that is not
    // a number counts as 0 and so gives 1.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string polygonFile;
    if (argc > 3 && std::strcmp(argv[3], "-") != 0) {
        char full[MAX_PATH];
        // The path is made absolute before the current directory changes; a relative one would
        // otherwise end up in the data folder.
        if (GetFullPathNameA(argv[3], sizeof full, full, nullptr)) polygonFile = full;
    }
    const std::string stateKey = argc > 4 ? argv[4] : "21";
    if (!folder.empty() && !SetCurrentDirectoryA(folder.c_str())) {
        std::fprintf(stderr, "clipbench: no folder %s\n", folder.c_str());
        return 1;
    }
    MemInit();
    Overlay counties, states;
    if (!ReadOverlay("USCounties.zr", &counties) || !ReadOverlay("USStates.zr", &states)) {
        std::fprintf(stderr, "clipbench: the sample maps cannot be read\n");
        return 1;
    }
    std::vector<Subject> subjects;
    LONG left = LONG_MAX, right = LONG_MIN, bottom = LONG_MAX, top = LONG_MIN;
    long subjectPoints = 0;
    for (const Feature &f : counties.features) {
        Subject s;
        s.key = f.key;
        AppendFigures(f.rings, &s.points, &s.nodes);
        for (const POINT &p : s.points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        subjectPoints += static_cast<long>(s.points.size());
        subjects.push_back(s);
    }
    /* The state's outline in the counties' units. */
    std::vector<Ring> stateRings;
    // If several features share the key, the last one is used.
    for (const Feature &f : states.features)
        if (f.key == stateKey) stateRings = f.rings;
    if (stateRings.empty() || subjects.empty()) {
        std::fprintf(stderr, "clipbench: no state %s or no counties\n", stateKey.c_str());
        return 1;
    }
    for (Ring &r : stateRings)
        for (POINT &p : r.points) {
            // Stored state units go to map units and from there to stored county units. With a
            // state offset of 0 and scale 2, 16384 is 1.0 on the map; with a county offset of 0.5
            // and scale 1 that becomes 16384 again. Results may leave the 16-bit range of stored
            // values, which LONG has room for.
            const double x = states.tx + p.x / 32768.0 * states.scale,
                         y = states.ty + p.y / 32768.0 * states.scale;
            p.x = static_cast<LONG>(std::lround((x - counties.tx) / counties.scale * 32768.0));
            p.y = static_cast<LONG>(std::lround((y - counties.ty) / counties.scale * 32768.0));
        }
    std::vector<POINT> statePoints;
    std::vector<uint8_t> stateNodes;
    AppendFigures(stateRings, &statePoints, &stateNodes);

    GduClipSpec rect{};
    rect.kind = 3;
    // Left, bottom and top lie one unit outside the map, so only the right edge cuts counties.
    rect.left = left - 1;
    /* The map's west part (Alaska and Hawaii among it) up to the middle county: the
     * rectangle cuts through the counties along the way. */
    std::vector<LONG> middles;
    for (const Subject &s : subjects) {
        LONG lo = LONG_MAX, hi = LONG_MIN;
        for (const POINT &p : s.points) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        middles.push_back(lo + (hi - lo) / 2);
    }
    // Only the element at the middle index has to be in its sorted place, so a full sort is not
    // needed. With an even number of counties this is the upper of the two middle values.
    std::nth_element(middles.begin(), middles.begin() + middles.size() / 2, middles.end());
    rect.right = middles[middles.size() / 2];
    rect.bottom = bottom - 1;
    rect.top = top + 1;
    GduClipSpec path{};
    path.kind = 1;
    // The spec points into these vectors, so they must stay alive and unchanged until the last
    // pass is done.
    path.points = statePoints.data();
    path.nodes = stateNodes.data();
    path.count = static_cast<int32_t>(statePoints.size());

    std::printf("counties=%zu county_points=%ld state=%s state_points=%zu rounds=%d\n", subjects.size(),
                subjectPoints, stateKey.c_str(), statePoints.size(), rounds);
    std::vector<double> rectAreas, stateAreas;
    struct Clip {
        const char *name;
        const GduClipSpec *shape;
        std::vector<double> *areas;
    } clips[] = {{"rect", &rect, &rectAreas}, {"state", &path, &stateAreas}};
    for (const Clip &c : clips) {
        std::vector<double> times;
        int failures = 0;
        long points = 0;
        for (int k = 0; k < rounds; ++k)
            times.push_back(Pass(subjects, *c.shape, &failures, &points, c.areas));
        std::sort(times.begin(), times.end());
        // The middle entry of the sorted times: the third of 5, or the slower of the two middle
        // ones of 4.
        std::printf("%s_ms=%.2f %s_failures=%d %s_result_points=%ld\n", c.name,
                    times[times.size() / 2] * 1000, c.name, failures, c.name, points);
    }
    if (!polygonFile.empty()) {
        FILE *f = std::fopen(polygonFile.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "clipbench: cannot write %s\n", polygonFile.c_str());
            return 1;
        }
        // The order is left, bottom, right, top.
        std::fprintf(f, "rect %ld %ld %ld %ld\n", static_cast<long>(rect.left),
                     static_cast<long>(rect.bottom), static_cast<long>(rect.right),
                     static_cast<long>(rect.top));
        for (const Ring &r : stateRings) WriteRing(f, "state", stateKey, r.points);
        for (size_t i = 0; i < subjects.size(); ++i) {
            // Index i is valid for both lists because each county feature produced exactly one
            // subject.
            for (const Ring &r : counties.features[i].rings)
                WriteRing(f, "county", subjects[i].key, r.points);
            std::fprintf(f, "areas %s %.1f %.1f\n", subjects[i].key.c_str(), rectAreas[i], stateAreas[i]);
        }
        std::fclose(f);
    }
    MemTerm();
    return 0;
}
