/* The structure writer: turns an edit record into an executable structure. World
 * coordinates go through the caller's transform into normalised 16-bit values,
 * lines and polygons are clipped to the unit square, groups outside the square or
 * out of scale range are dropped, branch targets are resolved and a RET closes
 * the structure. The output is bounded: a write that would not fit fails rather
 * than running past the buffer. */
#include "engine/dlist/dldb.h"

#include "engine/dlist/dlbytes.h"

#include <cstring>

namespace {

// Fixed() multiplies this by 32768 and truncates, which gives 32765, so clipped coordinates end at
// plus or minus 32765 and stay clear of the 16-bit limits.
const double kK = 0.999938964; /* just under 32766 / 32768 */

// One mark is held per nesting depth and tells what became of the latest sibling group there.
// MARK_DROPPED has to stay 0: dl_flatten clears the table with memset, and an alternative group
// with no sibling before it then counts as wanted.
enum Mark : uint8_t { MARK_DROPPED = 0, MARK_KEPT = 1, MARK_ALTERNATIVE_USED = 2 };
enum { MARK_DEPTHS = 256 };
uint8_t g_marks[MARK_DEPTHS];

// Depths past 255 share the last entry, so deep nesting stays within the table.
uint8_t &MarkAt(int32_t depth) {
    if (depth < 0) depth = 0;
    if (depth >= MARK_DEPTHS) depth = MARK_DEPTHS - 1;
    return g_marks[depth];
}

/* A small growable array on the engine's heap. */
template <typename T>
struct Array {
    T *items = nullptr;
    int32_t count = 0;
    int32_t room = 0;
    ~Array() { _ZrFree(items); }
    // Returns false with the array unchanged when memory runs out. Elements move by memcpy, so T
    // must be trivially copyable, and the item must not lie inside the array, since the old block
    // is freed before the item is stored.
    bool push(const T &item) {
        if (count == room) {
            int32_t grown = room ? room * 2 : 16;
            T *bigger = static_cast<T *>(_ZrAllocate(static_cast<size_t>(grown) * sizeof(T)));
            if (!bigger) return false;
            if (count) std::memcpy(bigger, items, static_cast<size_t>(count) * sizeof(T));
            _ZrFree(items);
            items = bigger;
            room = grown;
        }
        items[count++] = item;
        return true;
    }
};

// The bounds are inverted, so BoxEmpty holds until something is drawn. The order is x min, x max,
// y min, y max.
void EmptyNormalisedBox(double box[4]) {
    box[0] = 1000.0;
    box[1] = -1000.0;
    box[2] = 1000.0;
    box[3] = -1000.0;
}

// The comparison is strict, so a box around a single point or a flat line counts as filled and its
// group is kept.
bool BoxEmpty(const double box[4]) { return box[1] < box[0] || box[3] < box[2]; }

void IdentityTransform(void *, double x, double y, double *ox, double *oy) {
    *ox = x;
    *oy = y;
}

/* Outcode against the square: 0x100 x < -k, 0x200 x > k, 0x800 y < -k, 0x400 y > k. */
uint32_t SquareOutcode(double x, double y) {
    // A point exactly on the limit is inside. Two codes sharing a bit mean both points lie beyond
    // the same side, which is what the rejection tests rely on.
    uint32_t code = 0;
    if (x < -kK) code |= 0x100;
    if (x > kK) code |= 0x200;
    if (y < -kK) code |= 0x800;
    if (y > kK) code |= 0x400;
    return code;
}

// Truncates toward zero: 0.5 becomes 16384. Values must be brought within the limit first, because
// 1.0 would give 32768, which does not fit in 16 bits.
int16_t Fixed(double v) { return static_cast<int16_t>(static_cast<int32_t>(v * 32768.0)); }

struct Group {
    const uint32_t *open;
    // True for a group pseudo-instruction, false for a DL_BOUNDING_BOX. A marker group that drew
    // nothing is taken back at its close; a bounding box stays in the output.
    bool marker;
    // Output position before anything of the group was written, and so the place to rewind to.
    int32_t start;
    // Extent of what was really drawn, in normalised units, not the box stored in the record.
    double box[4];
};

struct Writer {
    uint32_t *out;
    int32_t cap;
    int32_t pos;
    // Once set it stays set, even if a later rewind makes room again, so dl_flatten still reports
    // failure.
    bool overflow;
    DlTransform transform;
    void *user;
    Array<Group> groups;
    Array<uint32_t *> targets; /* build headers of branch-target pseudo-instructions */
    // An entry points at a target's data: data[0] holds the address of the owning branch, data[1]
    // the output address of its offset. A pointer takes one longword here, so addresses have to
    // fit in 32 bits.
    Array<uint32_t *> pending; /* their data while they hold an output address */

    bool put(uint32_t v) {
        if (pos >= cap) {
            overflow = true;
            return false;
        }
        out[pos++] = v;
        return true;
    }
    /* Moving back forgets branch offsets recorded in what is given up. */
    void rewind(int32_t to) {
        pos = to;
        for (int32_t i = 0; i < pending.count;) {
            uint32_t *addr;
            std::memcpy(&addr, pending.items[i] + 1, sizeof addr);
            if (addr >= out + to) {
                // With the address cleared, the target finds nothing to patch when it is reached
                // and cannot write into space reused by other instructions.
                pending.items[i][1] = 0;
                // The last entry moves into the gap, so i stays put and the moved entry is tested
                // next.
                pending.items[i] = pending.items[--pending.count];
            } else {
                ++i;
            }
        }
    }
    void apply(double x, double y, double *ox, double *oy) { transform(user, x, y, ox, oy); }
    // Outer groups are not touched here; they receive the finished box when the inner group
    // closes.
    void extendInnermost(double x, double y) {
        if (groups.count) dl_extend_box(groups.items[groups.count - 1].box, x, y);
    }
    // Branch data can be a plain number, so it has to match a collected header before it is
    // followed as a pointer.
    bool isTarget(uint32_t value) const {
        for (int32_t i = 0; i < targets.count; ++i)
            if (reinterpret_cast<uintptr_t>(targets.items[i]) == value) return true;
        return false;
    }

    void lines(const uint32_t *header, int32_t count);
    bool fill(const uint32_t *header, int32_t count);
};

// Expects pos where the first header belongs. A zero is reserved as header, points follow, and
// endRun fills in the count. The path (-2,0), (0,0), (2,0) becomes one run of three points with x
// at -32765, 0 and 32765; a path that leaves and re-enters gives several DL_LINE instructions.
void Writer::lines(const uint32_t *header, int32_t count) {
    const uint32_t *data = header + 1;
    int32_t runHeader = pos;
    put(0);
    int32_t runPoints = 0;
    int16_t lastX = 0, lastY = 0;
    double prevX = 0, prevY = 0;
    uint32_t prevCode = 0;

    auto emit = [&](double x, double y) {
        // The box takes the unrounded point, before the test for duplicates, so a line that
        // shrinks to one 16-bit position still marks its group as drawn.
        extendInnermost(x, y);
        int16_t ix = Fixed(x), iy = Fixed(y);
        // Neighbours that round to the same position are merged. The runPoints test matters
        // because lastX and lastY survive from the previous run, and a new run may begin where
        // that one ended.
        if (runPoints > 0 && ix == lastX && iy == lastY) return;
        put(dl_pair(ix, iy));
        lastX = ix;
        lastY = iy;
        ++runPoints;
    };
    // Closes the current run. With two or more points the header is completed and, unless this is
    // the end, a new one reserved. A shorter run is discarded: midway its reserved header is
    // reused, at the end the header goes too.
    auto endRun = [&](bool last) {
        if (runPoints >= 2) {
            // The reserved slot may lie at cap when its put failed, so the header is written only
            // inside the buffer.
            if (runHeader < cap)
                out[runHeader] = dl_make_header(DL_LINE, 0, static_cast<uint16_t>(runPoints));
            if (!last) {
                runHeader = pos;
                put(0);
            }
        } else {
            rewind(last ? runHeader : runHeader + 1);
        }
        runPoints = 0;
    };

    for (int32_t i = 0; i < count; ++i) {
        double x, y;
        apply(dl_load_double(data + 4 * i), dl_load_double(data + 4 * i + 2), &x, &y);
        const uint32_t code = SquareOutcode(x, y);
        // The segment comes from outside and may enter the square, so its entry point starts the
        // run. This comes before the exit test below, so a segment crossing the whole square emits
        // entry and then exit.
        if (i > 0 && prevCode && !(prevCode & code)) {
            double sx = prevX, sy = prevY, ex = x, ey = y;
            if (dl_clip_segment(&sx, &sy, &ex, &ey)) emit(sx, sy);
        }
        if (code) {
            // runPoints is above zero if the previous point was inside or the entry point was just
            // emitted. Otherwise the segment missed the square and has no exit point.
            if (runPoints > 0) {
                double sx = prevX, sy = prevY, ex = x, ey = y;
                if (dl_clip_segment(&sx, &sy, &ex, &ey)) emit(ex, ey);
            }
            endRun(false);
        } else {
            emit(x, y);
        }
        prevX = x;
        prevY = y;
        prevCode = code;
    }
    endRun(true);
}

/* One Sutherland-Hodgman stage against the half-plane (axis value) * sign <= k. */
int32_t ClipStage(const double *in, int32_t n, double *out, int axis, double sign, double limit) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double *a = in + 2 * ((i + n - 1) % n);
        const double *b = in + 2 * i;
        const bool aIn = a[axis] * sign <= limit;
        const bool bIn = b[axis] * sign <= limit;
        if (aIn != bIn) {
            // The ends lie on different sides, so their axis values differ and the divisor is not
            // zero. From 0 to 2 with limit 1, t is 0.5.
            const double t = (limit * sign - a[axis]) / (b[axis] - a[axis]);
            double *p = out + 2 * m++;
            p[0] = a[0] + t * (b[0] - a[0]);
            p[1] = a[1] + t * (b[1] - a[1]);
            // Sets the coordinate exactly on the boundary, so rounding in the interpolation cannot
            // leave it slightly outside.
            p[axis] = limit * sign;
        }
        if (bIn) {
            out[2 * m] = b[0];
            out[2 * m + 1] = b[1];
            ++m;
        }
    }
    return m;
}

/* Clips a ring of n points (in, room for 2n points in both buffers) to the
 * rectangle; the result is in *result, its length returned. */
int32_t ClipRing(double *a, double *b, int32_t n, const double rect[4], double **result) {
    const struct {
        int axis;
        double sign;
        // Lower bounds go in negated to match sign -1: for a minimum of -5 the test is -v <= 5,
        // and limit * sign gives back -5.
        double limit;
    } stages[4] = {{0, -1.0, -rect[0]}, {0, 1.0, rect[1]}, {1, -1.0, -rect[2]}, {1, 1.0, rect[3]}};
    double *from = a, *to = b;
    for (const auto &stage : stages) {
        if (n == 0) break;
        n = ClipStage(from, n, to, stage.axis, stage.sign, stage.limit);
        double *t = from;
        from = to;
        to = t;
    }
    *result = from;
    return n;
}

// Unlike lines(), this expects the header already written at pos - 1 and overwrites it with the
// final point count. On false, points may have been written after it, and the caller rewinds to
// the header.
bool Writer::fill(const uint32_t *header, int32_t count) {
    if (count > 0x7FFF) {
        _ZrDebugf("dldb_comp_area: discarded polygon[length=%hX]", static_cast<unsigned short>(count));
        return false;
    }
    if (count < 3) return false;
    /* Each of the four stages at most doubles the ring. */
    const size_t room = static_cast<size_t>(count) * 16 + 16;
    double *a = static_cast<double *>(_ZrAllocate(room * 2 * sizeof(double)));
    double *b = static_cast<double *>(_ZrAllocate(room * 2 * sizeof(double)));
    bool written = false;
    if (a && b) {
        const uint32_t *data = header + 1;
        // Keeps the sides that every point lies beyond. A bit left at the end means the polygon
        // cannot touch the square, so clipping is skipped; zero proves nothing, and the clipped
        // ring may still turn out empty.
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t i = 0; i < count; ++i) {
            apply(dl_load_double(data + 4 * i), dl_load_double(data + 4 * i + 2), &a[2 * i], &a[2 * i + 1]);
            all &= SquareOutcode(a[2 * i], a[2 * i + 1]);
        }
        if (!all) {
            const double square[4] = {-kK, kK, -kK, kK};
            double *ring;
            const int32_t n = ClipRing(a, b, count, square, &ring);
            const int32_t headerPos = pos - 1;
            int32_t points = 0;
            int16_t lastX = 0, lastY = 0, firstX = 0, firstY = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int16_t ix = Fixed(ring[2 * i]), iy = Fixed(ring[2 * i + 1]);
                extendInnermost(ring[2 * i], ring[2 * i + 1]);
                // Points that become equal in 16 bits are merged, so a tiny polygon can fall below
                // three points and be rejected below.
                if (points > 0 && ix == lastX && iy == lastY) continue;
                if (!points) firstX = ix, firstY = iy;
                put(dl_pair(ix, iy));
                lastX = ix;
                lastY = iy;
                ++points;
            }
            // The ring closes implicitly, so a last point equal to the first is taken back: a
            // square stored with five points is written with four.
            if (points > 1 && lastX == firstX && lastY == firstY) {
                --points;
                --pos;
            }
            // Clipping can add points, so the count is checked again against the 16 bits the
            // header has for it.
            if (points >= 3 && points <= 0xFFFF && headerPos < cap) {
                out[headerPos] = dl_make_header(DL_FILL, 0, static_cast<uint16_t>(points));
                written = true;
            }
        }
    }
    _ZrFree(a);
    _ZrFree(b);
    return written;
}

}  // namespace

// Clips in place and returns 1 if part of the segment lies in the square. On 0 the ends may
// already have been moved, so callers that still need the originals pass copies. The segment (0,0)
// to (2,1) ends near (1, 0.5).
int dl_clip_segment(double *x0, double *y0, double *x1, double *y1) {
    uint32_t c0 = SquareOutcode(*x0, *y0), c1 = SquareOutcode(*x1, *y1);
    // An end normally needs one step per side it lies beyond; the bound stops the loop should
    // rounding keep an end just outside.
    for (int guard = 0; guard < 8; ++guard) {
        if (!(c0 | c1)) return 1;
        if (c0 & c1) return 0;
        const bool first = c0 != 0;
        double *x = first ? x0 : x1, *y = first ? y0 : y1;
        const double ox = first ? *x1 : *x0, oy = first ? *y1 : *y0;
        const uint32_t c = first ? c0 : c1;
        // The other end lacks this bit, or the shared-bit test would have returned, so the divisor
        // is not zero. The interpolated coordinate is computed first because it needs the old
        // value of the one being set to the limit.
        if (c & 0x100) {
            *y = *y + (oy - *y) * (-kK - *x) / (ox - *x);
            *x = -kK;
        } else if (c & 0x200) {
            *y = *y + (oy - *y) * (kK - *x) / (ox - *x);
            *x = kK;
        } else if (c & 0x800) {
            *x = *x + (ox - *x) * (-kK - *y) / (oy - *y);
            *y = -kK;
        } else {
            *x = *x + (ox - *x) * (kK - *y) / (oy - *y);
            *y = kK;
        }
        if (first)
            c0 = SquareOutcode(*x0, *y0);
        else
            c1 = SquareOutcode(*x1, *y1);
    }
    return !(c0 | c1);
}

// Returns the number of points written. Zero means bad arguments or a ring wholly clipped away; -1
// means no memory, too little room in out, or two points or fewer left. On -1, out->points may
// already be partly overwritten.
int32_t dl_clip_polygon_rect(int32_t count, const double *points, const double rect[4], DlPointHolder *out) {
    if (count < 3 || !points || !rect || !out || !out->points) return 0;
    auto inside = [&](int32_t i) {
        const double x = points[2 * i], y = points[2 * i + 1];
        return x >= rect[0] && x <= rect[1] && y >= rect[2] && y <= rect[3];
    };
    // The ring is turned to begin at the first vertex whose edge to the next lies inside the
    // rectangle, or left as it is when there is none. The order of the points does not change.
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i)
        if (inside(i) && inside((i + 1) % count)) {
            start = i;
            break;
        }
    const size_t room = static_cast<size_t>(count) * 16 + 16;
    double *a = static_cast<double *>(_ZrAllocate(room * 2 * sizeof(double)));
    double *b = static_cast<double *>(_ZrAllocate(room * 2 * sizeof(double)));
    int32_t result = -1;
    if (a && b) {
        for (int32_t i = 0; i < count; ++i) {
            a[2 * i] = points[2 * ((start + i) % count)];
            a[2 * i + 1] = points[2 * ((start + i) % count) + 1];
        }
        double *ring;
        const int32_t n = ClipRing(a, b, count, rect, &ring);
        int32_t written = 0;
        bool full = false;
        for (int32_t i = 0; i < n; ++i) {
            const double x = ring[2 * i], y = ring[2 * i + 1];
            if (written && out->points[2 * written - 2] == x && out->points[2 * written - 1] == y) continue;
            // Room is counted in points. A last point that repeats the first needs room too, as it
            // is removed only after being stored.
            if (written >= out->room) {
                full = true;
                break;
            }
            out->points[2 * written] = x;
            out->points[2 * written + 1] = y;
            ++written;
        }
        if (written > 1 && out->points[0] == out->points[2 * written - 2] &&
            out->points[1] == out->points[2 * written - 1])
            --written;
        result = n == 0 ? 0 : (full || written <= 2 ? -1 : written);
    }
    _ZrFree(a);
    _ZrFree(b);
    return result;
}

// Nonzero tells the caller to drop the group. For an opening the decision is also left in the
// marks, where the next sibling at the same depth finds it.
int dl_request_dispatch(DlEditRecord *scratch, const uint32_t *header, uint32_t outcode, int32_t depth,
                        DlTransform, void *user) {
    if (!header) return 0;
    switch (dl_code_of(header)) {
        case DL_PSEUDO_GROUP_OPEN: {
            // Forgets what was decided for children of an earlier group, so the first child here
            // starts with no sibling before it.
            MarkAt(depth + 1) = MARK_DROPPED;
            uint8_t &mark = MarkAt(depth);
            DlGroupRecord group;
            dl_group_get(header + 1, &group);
            if (outcode) {
                mark = MARK_DROPPED;
                return 1;
            }
            // The scale levels are stored with the closing, so without one the group cannot be
            // tested and is kept.
            if (!group.closing) {
                mark = MARK_KEPT;
                return 0;
            }
            if (BoxEmpty(group.box)) {
                mark = MARK_DROPPED;
                return 1;
            }
            int32_t lower = 0, upper = 0;
            if (!user || !_ZrOverlayScaleLevels(user, &lower, &upper)) {
                mark = MARK_KEPT;
                return 0;
            }
            const uint32_t levels = group.closing[2];
            const int32_t low = static_cast<int16_t>(levels & 0xFFFF);
            const int32_t high = static_cast<int16_t>(levels >> 16);
            const int32_t alternative = static_cast<int16_t>(DL_SCALE_ALTERNATIVE);
            // Dropped when the group's range and the overlay's do not meet: with low 5 and overlay
            // levels 1 to 4, 5 > 4 drops it. A group level of 0 sets no limit, and an overlay
            // level of 0x7FFF switches off its comparison.
            if ((low != 0 && low != alternative && upper != 0x7FFF && low > upper) ||
                (high != 0 && high != alternative && lower != 0x7FFF && high < lower)) {
                mark = MARK_DROPPED;
                return 1;
            }
            if (low == alternative || high == alternative) {
                // An alternative stands in for the sibling before it only if that was dropped.
                // After A is dropped, alternative B is used and changes the mark, so a following
                // alternative C is not. The return below leaves the mark alone, so a kept group
                // blocks a whole chain of alternatives.
                if (mark == MARK_DROPPED) {
                    mark = MARK_ALTERNATIVE_USED;
                    return 0;
                }
                return 1;
            }
            mark = MARK_KEPT;
            return 0;
        }
        case DL_PSEUDO_GROUP_CLOSE:
            // dl_flatten passes no scratch record, so this step does nothing for its calls.
            if (outcode == 0 && depth == 2 && scratch && scratch->db && dldb_tail_length(scratch) > 8000) {
                int32_t slot = dldb_chain_structure(scratch->db, scratch->slot);
                if (slot) _ZrOverlaySetChainSlot(user, slot);
            }
            return 0;
        default:
            /* Requests (labels, rendition-table entries) produce nothing in memory. */
            return 0;
    }
}

// Returns the longwords written, RET included, or -1. The first pass collects branch targets, the
// second writes. It changes the targets' data in the record and uses the shared marks, so two runs
// must not overlap.
int32_t dl_flatten(DlEditRecord *edit, uint32_t *output, int32_t capacity, ZrFile file, DlTransform transform,
                   void *user, double) {
    if (!edit || !output || capacity <= 0) return -1;
    if (edit->db) _ZrDebugf("Structure Display List uses %ld longwords", static_cast<long>(edit->length));
    Writer w;
    w.out = output;
    w.cap = capacity;
    w.pos = 0;
    w.overflow = false;
    w.transform = transform ? transform : IdentityTransform;
    w.user = user;
    std::memset(g_marks, 0, sizeof g_marks);

    for (uint32_t *h = dl_first_instruction(edit); h; h = dl_node_next(h)) {
        if (dl_class_of(h) == DL_CONTROL && (dl_count_of(h) & DL_PSEUDO) &&
            dl_code_of(h) == DL_PSEUDO_BRANCH_TARGET) {
            // An earlier run that failed may have left an address into a buffer since freed.
            h[2] = 0;
            if (!w.targets.push(h)) return -1;
        }
    }

    uint32_t *h = dl_first_instruction(edit);
    while (h && !w.overflow) {
        const uint8_t cls = dl_class_of(h), code = dl_code_of(h);
        const uint16_t count = dl_count_of(h);
        uint32_t *data = h + 1;
        if (cls == DL_CONTROL && (count & DL_PSEUDO)) {
            if (code == DL_PSEUDO_GROUP_OPEN) {
                Group g{h, true, w.pos, {}};
                EmptyNormalisedBox(g.box);
                const int32_t depth = w.groups.count;
                // Pushed before the decision, so that the closing finds a group to pop even if
                // this one is dropped.
                if (!w.groups.push(g)) return -1;
                DlGroupRecord record;
                dl_group_get(data, &record);
                double ax, ay, bx, by;
                w.apply(record.box[0], record.box[2], &ax, &ay);
                w.apply(record.box[1], record.box[3], &bx, &by);
                uint32_t outcode = 0;
                // The first corner is taken as the lower one, so the transform must keep minimum
                // below maximum on both axes. A box that merely touches the limit counts as
                // outside here, unlike in SquareOutcode.
                if (ax >= kK) outcode |= 0x200;
                if (ay >= kK) outcode |= 0x400;
                if (bx <= -kK) outcode |= 0x100;
                if (by <= -kK) outcode |= 0x800;
                if (dl_request_dispatch(nullptr, h, outcode, depth, w.transform, user)) {
                    /* Dropped: nothing of it is written; go on at its closing. */
                    w.rewind(w.groups.items[w.groups.count - 1].start);
                    // Going to the closing, not past it, pops the group pushed above. Its box is
                    // still empty, so the parent's box does not grow.
                    h = record.closing;
                    continue;
                }
            } else if (code == DL_PSEUDO_GROUP_CLOSE) {
                if (w.groups.count) {
                    Group &top = w.groups.items[w.groups.count - 1];
                    if (top.marker) {
                        // Nothing was drawn inside the square, so attributes and other
                        // instructions written for the group are given up as well.
                        if (BoxEmpty(top.box)) w.rewind(top.start);
                        dl_request_dispatch(nullptr, h, 0, w.groups.count - 1, w.transform, user);
                    }
                    const Group closed = top;
                    --w.groups.count;
                    if (w.groups.count && !BoxEmpty(closed.box)) {
                        double *box = w.groups.items[w.groups.count - 1].box;
                        dl_extend_box(box, closed.box[0], closed.box[2]);
                        dl_extend_box(box, closed.box[1], closed.box[3]);
                    }
                }
            } else if (code == DL_PSEUDO_BRANCH_TARGET) {
                uint32_t *offsetAt;
                const uint32_t *branch;
                std::memcpy(&offsetAt, data + 1, sizeof offsetAt);
                std::memcpy(&branch, data, sizeof branch);
                if (offsetAt) {
                    // The offset is the branch's last data longword, so its count leads back to
                    // the header. With count 1 and the offset at 11, the header is at 10; a target
                    // reached at 25 gets offset 15.
                    const uint32_t *branchOut = offsetAt - dl_count_of(branch);
                    *offsetAt = static_cast<uint32_t>((w.out + w.pos) - branchOut);
                    data[1] = 0;
                    // Removed once resolved, so a later rewind does not handle it again.
                    for (int32_t i = 0; i < w.pending.count; ++i)
                        if (w.pending.items[i] == data) {
                            w.pending.items[i] = w.pending.items[--w.pending.count];
                            break;
                        }
                }
            } else {
                dl_request_dispatch(nullptr, h, 0, w.groups.count, w.transform, user);
            }
            h = dl_node_next(h);
            continue;
        }

        const int32_t headerPos = w.pos;
        w.put(*h);
        switch (cls) {
            case DL_CONTROL:
                if (code == DL_BRANCH) {
                    for (int32_t i = 0; i < count; ++i) {
                        uint32_t value = data[i];
                        // A last operand that names a target owned by this very branch is written
                        // as 0 and its output address kept in the target until that is reached.
                        // Other values are copied unchanged.
                        if (i == count - 1 && count <= 2 && value && w.isTarget(value)) {
                            uint32_t *target = reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(value));
                            const uint32_t *owner;
                            std::memcpy(&owner, target + 1, sizeof owner);
                            if (owner == h && w.put(0)) {
                                uint32_t *at = w.out + w.pos - 1;
                                std::memcpy(target + 2, &at, sizeof at);
                                if (!w.pending.push(target + 1)) return -1;
                                continue;
                            }
                        }
                        w.put(value);
                    }
                } else {
                    for (int32_t i = 0; i < count; ++i) w.put(data[i]);
                }
                break;
            case DL_BOUNDING_BOX: {
                DlGroupRecord record;
                dl_group_get(data, &record);
                Group g{h, false, headerPos, {}};
                EmptyNormalisedBox(g.box);
                if (!w.groups.push(g)) return -1;
                double v[4];
                w.apply(record.box[0], record.box[2], &v[0], &v[2]);
                w.apply(record.box[1], record.box[3], &v[1], &v[3]);
                int16_t s[4];
                // A side at or beyond the limit becomes 32767 or -32767, past the 32765 where
                // clipped lines end, so the box still encloses them.
                for (int i = 0; i < 4; ++i) s[i] = v[i] <= -kK ? -32767 : v[i] >= kK ? 32767 : Fixed(v[i]);
                w.put(dl_pair(s[0], s[1]));
                w.put(dl_pair(s[2], s[3]));
                break;
            }
            case DL_LINE:
                // lines() reserves its own headers, so the one just copied is given up; the other
                // codes copy it again with their data.
                w.rewind(headerPos);
                if (code == 0)
                    w.lines(h, count);
                else
                    for (int32_t i = 0, n = count + 1; i < n; ++i) w.put(h[i]);
                break;
            case DL_TEXT: {
                double x, y;
                w.apply(dl_load_double(data), dl_load_double(data + 2), &x, &y);
                // Text is not clipped: if its anchor is outside or on the limit, the whole
                // instruction goes.
                if (x <= -kK || x >= kK || y <= -kK || y >= kK) {
                    w.rewind(headerPos);
                    break;
                }
                w.extendInnermost(x, y);
                w.put(dl_pair(Fixed(x), Fixed(y)));
                // The position shrinks from four longwords to one, and the rest starts at data[4].
                // With count 3, one pair and two longwords are written, so the copied header stays
                // right.
                for (int32_t i = 1; i < count; ++i) w.put(data[3 + i]);
                break;
            }
            case DL_FILL:
                if (code != 0) {
                    for (int32_t i = 0; i < count; ++i) w.put(data[i]);
                } else if (!w.fill(h, count)) {
                    w.rewind(headerPos);
                }
                break;
            default:
                for (int32_t i = 0; i < count; ++i) w.put(data[i]);
                break;
        }
        h = dl_node_next(h);
    }
    (void)file;
    w.put(dl_ret_header());
    if (w.overflow) return -1;
    return w.pos;
}

// Slack is 50 longwords up to length 407 and an eighth beyond it: 407 gives 457, 800 gives 900.
int32_t dl_flatten_capacity(int32_t length) { return length + (length > 407 ? length / 8 : 50); }

// The caller owns the returned buffer. longs receives the length without the extra RET placed
// after it as guard; null means failure.
uint32_t *dl_flatten_to_memory(DlEditRecord *edit, DlTransform transform, void *user, int32_t *longs) {
    if (!edit) return nullptr;
    int32_t capacity = dl_flatten_capacity(edit->length < 0 ? 0 : edit->length);
    /* The slack covers ordinary clipping; a line that leaves and re-enters the
     * square very often can need more, and then the write is done again in a
     * larger buffer. One longword more stays free for the closing guard. */
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t *buffer = static_cast<uint32_t *>(_ZrAllocate((static_cast<size_t>(capacity) + 1) * 4));
        if (!buffer) return nullptr;
        int32_t written = dl_flatten(edit, buffer, capacity, -1, transform, user, 0.0);
        if (written >= 0) {
            buffer[written] = dl_ret_header();
            if (longs) *longs = written;
            return buffer;
        }
        _ZrFree(buffer);
        // Stops before doubling could overflow the 32-bit capacity.
        if (capacity > 0x4000000) break;
        capacity *= 2;
    }
    return nullptr;
}

// Slots that already have a buffer are left alone. One that fails stays without a buffer and is
// tried again on the next call, while the return value is 1 either way.
int dldb_flatten_all(DldbRecord *db, DlTransform transform, void *user) {
    if (!db) return 1;
    for (int32_t i = 0; i < db->usedCount && i < db->slotCount; ++i) {
        DldbSlot *s = &db->slots[i];
        if (!s->edit || s->buffer) continue;
        int32_t longs = 0;
        uint32_t *buffer = dl_flatten_to_memory(s->edit, transform, user, &longs);
        if (!buffer) continue;
        s->buffer = buffer;
        s->longs = longs;
    }
    return 1;
}
