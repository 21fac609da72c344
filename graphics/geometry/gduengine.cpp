/* Path clipping engine: contour building and the entry points (crossings,
 * classification and tracing have files of their own). Work memory comes from the heap
 * and is freed before each entry point returns. */
#include "graphics/geometry/gduengine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/geometry/udxcoordlimit.h"
#include "base/base.h"

#include "graphics/geometry/gduengineprivate.h"

using namespace gdueng;

namespace {

// Whole path units become doubles scaled by 65536. A 32-bit value needs at most 47 bits plus sign
// after scaling, well within the 53 a double holds, so the conversion in is exact.
const double kScale = 65536.0;
const double kUnscale = 1.0 / 65536.0;
// The far edge of a band clip. It stays below 2^31 units, so a result point on it still converts
// back without being clamped in ToInt.
const double kFar = 140737486520320.0; /* (2^31 - 28) x 65536 */

}  // namespace

namespace gdueng {

// Reset at the start of GduSelfUnion, so it runs on over the contours of one such call.
long g_splits = 0;
// Point limit for results. GduSelfUnion sizes its work arrays as this plus one, so whoever changes
// it must keep it one below the room of the arrays in use and put the old value back.
int g_resultPoints = GDU_ENGINE_MAX_POINTS;

// Boxes are ordered x low, x high, y low, y high. The comparisons include equality, so boxes that
// merely touch overlap.
bool Overlap(const double *a, const double *b) {
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
}

}  // namespace gdueng

namespace {

// For a curve the box covers all four control points, which enclose the curve, so it may be larger
// than the curve but never cuts it. The margin of 10 gives a horizontal or vertical line a box 20
// thick instead of an empty one.
void SegmentBox(GduSegment *s) {
    double x0 = s->points[0].x, x1 = x0, y0 = s->points[0].y, y1 = y0;
    for (int i = 1; i < s->kind; ++i) {
        if (s->points[i].x < x0) x0 = s->points[i].x;
        if (s->points[i].x > x1) x1 = s->points[i].x;
        if (s->points[i].y < y0) y0 = s->points[i].y;
        if (s->points[i].y > y1) y1 = s->points[i].y;
    }
    s->box[0] = x0 - 10;
    s->box[1] = x1 + 10;
    s->box[2] = y0 - 10;
    s->box[3] = y1 + 10;
}

}  // namespace

namespace gdueng {

GduDPoint BezierAt(const GduDPoint *c, double t) {
    GduDPoint p;
    p.x = c[0].x + 3 * t * (c[1].x - c[0].x) + 3 * t * t * (c[2].x - 2 * c[1].x + c[0].x) +
          t * t * t * (c[3].x - 3 * c[2].x + 3 * c[1].x - c[0].x);
    p.y = c[0].y + 3 * t * (c[1].y - c[0].y) + 3 * t * t * (c[2].y - 2 * c[1].y + c[0].y) +
          t * t * t * (c[3].y - 3 * c[2].y + 3 * c[1].y - c[0].y);
    return p;
}

// A line's samples alias its own points, so they must not go to free. Clearing the flag along with
// the pointer lets MakeSampled build the samples again after the points change.
void FreeSamples(GduSegment *s) {
    if (s->samples && s->samples != s->points) free(s->samples);
    s->samples = nullptr;
    s->flags1 &= static_cast<uint8_t>(~GDU_SEG_SAMPLED);
}

// Refreshes the box even when the samples are already there. For a curve, sampleCount must have
// been set before and be at least 2, because the parameter step divides by the count less one.
// Returns 0 when memory runs out, with the sampled flag still clear.
int MakeSampled(GduSegment *s) {
    SegmentBox(s);
    if (s->flags1 & GDU_SEG_SAMPLED) return 1;
    if (s->kind == 2) {
        s->sampleCount = 2;
        s->samples = s->points;
    } else {
        const int n = s->sampleCount;
        GduDPoint *samples = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (n + 2)));
        if (!samples) return 0;
        // Counts from SetSampleCount are a power of two plus one, so the step and its running sum
        // are exact: 5 samples give 0, 0.25, 0.5, 0.75 and 1, and the last sample is taken at
        // exactly t = 1.
        const double d = 1.0 / (n - 1);
        double t = 0;
        for (int i = 0; i < n; ++i, t += d) samples[i] = BezierAt(s->points, t);
        s->samples = samples;
    }
    s->flags1 |= GDU_SEG_SAMPLED;
    return 1;
}

}  // namespace gdueng

namespace {

void FreePartners(GduPartners *p) {
    free(p->items);
    p->items = nullptr;
    p->count = p->room = 0;
}

}  // namespace

namespace gdueng {

// Adding a segment already in the list succeeds without a second entry. The list refers to
// segments but does not own them. Its room grows 4, 8, 16 and so on; if growing fails, the old
// entries stay valid and 0 is returned.
int AddPartner(GduPartners *p, GduSegment *s) {
    for (int i = 0; i < p->count; ++i)
        if (p->items[i] == s) return 1;
    if (p->count == p->room) {
        const int room = p->room ? p->room * 2 : 4;
        GduSegment **items = static_cast<GduSegment **>(realloc(p->items, sizeof(GduSegment *) * room));
        if (!items) return 0;
        p->items = items;
        p->room = room;
    }
    p->items[p->count++] = s;
    return 1;
}

// Zeroed memory matters here: the links, samples and partner lists start as null, so FreeSegment
// can take a segment at any stage of its setup. Returns null when memory runs out.
GduSegment *NewSegment(int kind, uint8_t owner) {
    GduSegment *s = static_cast<GduSegment *>(calloc(1, sizeof(GduSegment)));
    if (s) {
        s->kind = kind;
        s->owner = owner;
    }
    return s;
}

// Pieces need one more sample than their number. Call this after the points are set, since a
// curve's count follows from its extent.
void SetSampleCount(GduSegment *s) { s->sampleCount = s->kind == 2 ? 2 : GduSamplePieces(s->points) + 1; }

}  // namespace gdueng

namespace {

// Does not unlink the segment: neighbours and partner lists that refer to it keep their pointers,
// so it suits the release of a whole ring.
void FreeSegment(GduSegment *s) {
    FreeSamples(s);
    FreePartners(&s->startPartners);
    FreePartners(&s->endPartners);
    free(s);
}

double Snap(double c, int64_t tolerance) {
    const int64_t v = static_cast<int64_t>(std::trunc(c));
    return static_cast<double>(v | tolerance);
}

// Undoes the scaling and drops the fraction towards zero: 5.9 units give 5 and -5.9 give -5.
// Values outside the 32-bit range are clamped before the cast, which would otherwise be undefined.
int32_t ToInt(double v) {
    const double u = std::trunc(v * kUnscale);
    if (u >= 2147483647.0) return 2147483647;
    if (u <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(u);
}

}  // namespace

/* ---- Building ---- */

int GduSamplePieces(const GduDPoint *c) {
    double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = c[i].x < x0 ? c[i].x : x0;
        x1 = c[i].x > x1 ? c[i].x : x1;
        y0 = c[i].y < y0 ? c[i].y : y0;
        y1 = c[i].y > y1 ? c[i].y : y1;
    }
    const double w = x1 - x0 + 20, h = y1 - y0 + 20;
    const double v = (w > h ? w : h) / 8;
    if (v > 64) return 64;
    if (v > 32) return 32;
    if (v > 16) return 16;
    if (v > 4) return 4;
    return 2;
}

// Repeated interpolation between neighbouring control points. Both halves receive the same
// computed middle point, so they join without a gap. The results are assembled in local arrays
// first, so left or right may be the array c itself.
void GduSplitBezierD(const GduDPoint *c, double t, GduDPoint *left, GduDPoint *right) {
    auto lerp = [t](const GduDPoint &a, const GduDPoint &b) {
        return GduDPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    const GduDPoint p01 = lerp(c[0], c[1]), p12 = lerp(c[1], c[2]), p23 = lerp(c[2], c[3]);
    const GduDPoint p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const GduDPoint m = lerp(p012, p123);
    const GduDPoint l[4] = {c[0], p01, p012, m};
    const GduDPoint r[4] = {m, p123, p23, c[3]};
    memcpy(left, l, sizeof l);
    memcpy(right, r, sizeof r);
}

// Walks from the head along next and stops at the head or at a null link, so it also takes a chain
// not yet joined into a ring. The list is left empty and can be passed again; the list structure
// itself stays with the caller.
void GduFreeContours(GduContourList *list) {
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        GduSegment *head = list->items[i].head;
        // A contour is counted before its first segment exists, so a failure in between leaves one
        // without a head.
        if (!head) continue;
        GduSegment *s = head;
        do {
            GduSegment *next = s->next;
            FreeSegment(s);
            s = next;
        } while (s && s != head);
    }
    free(list->items);
    list->items = nullptr;
    list->count = 0;
}

// Needs an entry that is not less than count to end the search. Groups {0, 5, 9} with a count of 9
// give 2, and {0, 9} gives 1; the result is never below 1.
int GduGroupCount(const int32_t *groups, int count) {
    int i = 1;
    while (groups[i] < count) ++i;
    return i;
}

// Turns one group of a path into rings of linked segments, one ring per figure. Groups are
// numbered from 1, and group g covers the nodes from groups[g - 1] up to but not including
// groups[g]. Coordinates are snapped when snap is 0 and kept as they are otherwise. A group
// without figures succeeds with an empty list; on failure everything built is freed and the list
// is empty.
int GduBuildContours(const GduDPoint *points, const uint8_t *nodes, const int32_t *groups, int group,
                     GduContourList *out, int snap) {
    out->count = 0;
    out->items = nullptr;
    const int begin = groups[group - 1], end = groups[group];
    if (begin < 0 || end < begin) return 0;
    // A figure starts where a node of kind 0 is followed by one of another kind, so a lone start
    // node makes none. The main loop uses the same test, which keeps it within the array allocated
    // from this count.
    int figures = 0;
    for (int i = begin; i + 1 < end; ++i)
        if (Kind(nodes[i]) == 0 && Kind(nodes[i + 1]) != 0) ++figures;
    if (figures == 0) return 1;
    out->items = static_cast<GduContour *>(calloc(figures, sizeof(GduContour)));
    if (!out->items) return 0;
    const int64_t tolerance = UdxCoordTolerance();
    auto point = [&](int i) {
        GduDPoint p = points[i];
        if (snap == 0) {
            p.x = Snap(p.x, tolerance);
            p.y = Snap(p.y, tolerance);
        }
        return p;
    };
    const uint8_t owner = 0;
    for (int f = begin; f + 1 < end; ++f) {
        if (!(Kind(nodes[f]) == 0 && Kind(nodes[f + 1]) != 0)) continue;
        // The figure ends at a node with the closed bit, before the next node of kind 0, or at the
        // end of the group, whichever comes first.
        int last = f + 1;
        while (!(nodes[last] & 0x08) && !(last + 1 < end && Kind(nodes[last + 1]) == 0) && last + 1 < end)
            ++last;
        GduContour *contour = &out->items[out->count++];
        const bool closed = (nodes[last] & 0x08) != 0;
        GduSegment *head = nullptr, *tail = nullptr;
        auto link = [&](GduSegment *s) {
            if (!head) {
                head = s;
                s->flags0 |= GDU_SEG_HEAD;
            } else {
                tail->next = s;
                s->prev = tail;
            }
            tail = s;
            contour->head = head;
        };
        int forward = 0;
        for (int i = f; i < last;) {
            // A following node of kind 3 makes a curve of four points; anything else makes a line
            // of two. Neighbouring segments both hold the node they share, hence the step of kind
            // - 1: a start, a line and a curve in nodes 0 to 4 give segments 0-1 and 1-4.
            const int kind = Kind(nodes[i + 1]) == 3 ? 4 : 2;
            // A curve that would reach past the figure's last node fails the whole build.
            if (i + kind - 1 > last) {
                if (head) {
                    tail->next = head;
                    head->prev = tail;
                }
                GduFreeContours(out);
                return 0;
            }
            GduSegment *s = NewSegment(kind, owner);
            if (!s) {
                if (head) {
                    tail->next = head;
                    head->prev = tail;
                }
                GduFreeContours(out);
                return 0;
            }
            for (int k = 0; k < kind; ++k) {
                s->points[k] = point(i + k);
                s->nodes[k] = nodes[i + k];
            }
            SegmentBox(s);
            SetSampleCount(s);
            // A line's samples are just its points, so they cost nothing now; a curve's are left
            // until needed.
            if (kind == 2) MakeSampled(s);
            link(s);
            ++forward;
            i += kind - 1;
        }
        if (!closed) {
            /* An open figure runs there and back so that it is a ring. */
            GduSegment *src = tail;
            for (int n = 0; n < forward; ++n, src = src->prev) {
                GduSegment *r = NewSegment(src->kind, owner);
                if (!r) {
                    tail->next = head;
                    head->prev = tail;
                    GduFreeContours(out);
                    return 0;
                }
                const int k = src->kind;
                for (int j = 0; j < k; ++j) {
                    r->points[j] = src->points[k - 1 - j];
                    r->nodes[j] = src->nodes[k - 1 - j];
                }
                r->nodes[0] |= 0x04;
                // The end of the reversed segment was the start of the original and may carry kind
                // 0 or the type of the segment before. It takes the type of this segment and keeps
                // just the low six bits of the old node.
                r->nodes[k - 1] = static_cast<uint8_t>((k == 2 ? 0x40 : 0x80) | (src->nodes[0] & 0x3F));
                SegmentBox(r);
                r->sampleCount = src->sampleCount;
                if (k == 2) MakeSampled(r);
                link(r);
            }
            // The doubled figure now returns to its start, so its nodes are marked closed. The
            // contour's flags stay 0, which is how GduClipPathsDouble still recognises an open
            // figure.
            tail->nodes[tail->kind - 1] |= 0x08;
            head->nodes[0] |= 0x08;
        }
        // The ring is joined by links alone and no closing segment is added, so a closed figure is
        // expected to repeat its first point at its end.
        tail->next = head;
        head->prev = tail;
        contour->flags = closed ? GDU_CONTOUR_CLOSED : 0;
        contour->box[0] = head->box[0];
        contour->box[1] = head->box[1];
        contour->box[2] = head->box[2];
        contour->box[3] = head->box[3];
        for (GduSegment *s = head->next; s != head; s = s->next) {
            if (s->box[0] < contour->box[0]) contour->box[0] = s->box[0];
            if (s->box[1] > contour->box[1]) contour->box[1] = s->box[1];
            if (s->box[2] < contour->box[2]) contour->box[2] = s->box[2];
            if (s->box[3] > contour->box[3]) contour->box[3] = s->box[3];
        }
        f = last - 1;
    }
    return 1;
}

/* ---- Entry points ---- */

int GduClipPathsDouble(const GduDPoint *clipPoints, const uint8_t *clipNodes, int clipCount,
                       const GduDPoint *points, const uint8_t *nodes, int count, GduDPoint *outPoints,
                       uint8_t *outNodes, int *outCount, int *failed) {
    int dummy = 0;
    int *fail = failed ? failed : &dummy;
    *fail = 0;
    *outCount = 0;
    GduContourList subject{0, nullptr}, clip{0, nullptr};
    int32_t subjectGroups[2] = {0, count}, clipGroups[2] = {0, clipCount};
    if (!GduBuildContours(points, nodes, subjectGroups, 1, &subject, 1)) return *fail = 1, 0;
    if (!GduBuildContours(clipPoints, clipNodes, clipGroups, 1, &clip, 0)) {
        GduFreeContours(&subject);
        return *fail = 1, 0;
    }
    // An open clip figure encloses no area: the result is empty, and this is not reported as a
    // failure.
    for (int i = 0; i < clip.count; ++i)
        if (!(clip.items[i].flags & GDU_CONTOUR_CLOSED)) {
            GduFreeContours(&subject);
            GduFreeContours(&clip);
            return 0;
        }
    /* Outlines whose boxes stay apart by more than the snapping tolerance have no
     * intersection: the subject's box is widened by it. */
    const double tol = UdxCoordTolerance();
    // The reversed limits let the first contour set all four. If a list is empty they stay
    // reversed and the overlap test fails, giving an empty result.
    double sb[4] = {1e300, -1e300, 1e300, -1e300}, cb[4] = {1e300, -1e300, 1e300, -1e300};
    for (int k = 0; k < 2; ++k) {
        const GduContourList &l = k ? clip : subject;
        double *b = k ? cb : sb;
        for (int i = 0; i < l.count; ++i) {
            b[0] = std::min(b[0], l.items[i].box[0]);
            b[1] = std::max(b[1], l.items[i].box[1]);
            b[2] = std::min(b[2], l.items[i].box[2]);
            b[3] = std::max(b[3], l.items[i].box[3]);
        }
    }
    sb[0] -= 2 * tol, sb[1] += 2 * tol, sb[2] -= 2 * tol, sb[3] += 2 * tol;
    if (!Overlap(sb, cb)) {
        GduFreeContours(&subject);
        GduFreeContours(&clip);
        return 0;
    }
    // Neither list is freed here after this call, whatever it returns. Points may have been
    // written even when it fails, so the return value and the failure flag are independent.
    if (!GduContoursBoolean(&subject, &clip, GDU_OP_INTERSECT, outPoints, outNodes, outCount, nullptr))
        *fail = 1;
    return *outCount > 0;
}

// Clips a path to a path (kind 1), a band (kind 2) or a rectangle (kind 3) and hands the result to
// proc. An empty input returns 1 without calling proc. Otherwise the return is 1 when proc accepts
// the result and the clipping did not fail.
int GduClipPathToShape(const POINT *points, const uint8_t *nodes, int count, const GduClipSpec *clip,
                       GduClipProc proc, void *user) {
    if (count < 1) return 1;
    if (!clip || clip->kind < 1 || clip->kind > 3) return 0;
    int clipCount = clip->kind == 1 ? clip->count : 5;
    // The result is kept here, so its room follows the input: a subject or clip of many
    // points (an outline set of counties) gives a result of as many, and every split adds
    // a point to each side.
    const int64_t wanted = 4 * (static_cast<int64_t>(count) + (clipCount > 0 ? clipCount : 0)) + 64;
    // The sum is formed in 64 bits and checked before it is narrowed to int. A subject of 100000
    // points with a rectangle asks for 4 x 100005 + 64 = 400084.
    if (wanted > INT32_MAX / 2) return 0;
    const int room = wanted > GDU_ENGINE_ROOM ? static_cast<int>(wanted) : GDU_ENGINE_ROOM;
    const int previousRoom = g_resultPoints;
    // The limit is one less than the room, so the work arrays in GduSelfUnion come out at exactly
    // this room.
    g_resultPoints = room - 1;
    GduDPoint *outPoints = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * room));
    uint8_t *outNodes = static_cast<uint8_t *>(malloc(room));
    GduDPoint *subject = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * count));
    GduDPoint *clipPoints =
        static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (clipCount > 0 ? clipCount : 1) + 80));
    // Nodes for the five points of a built shape: a start, three lines and a closing line back to
    // the first point.
    uint8_t builtNodes[10] = {0x08, 0x40, 0x40, 0x40, 0x48};
    int result = 0;
    if (outPoints && outNodes && subject && clipPoints) {
        for (int i = 0; i < count; ++i) subject[i] = {points[i].x * kScale, points[i].y * kScale};
        const uint8_t *clipNodes = builtNodes;
        if (clip->kind == 1) {
            for (int i = 0; i < clipCount; ++i)
                clipPoints[i] = {clip->points[i].x * kScale, clip->points[i].y * kScale};
            clipNodes = clip->nodes;
        } else if (clip->kind == 2) {
            const double lo = clip->lo * kScale, hi = clip->hi * kScale;
            // Axis 1 bounds y between lo and hi and runs to the far edge both ways in x; any other
            // axis bounds x instead. With lo 10 and hi 20 the band lies between 655360 and
            // 1310720.
            if (clip->axis == 1) {
                const GduDPoint band[5] = {{-kFar, hi}, {kFar, hi}, {kFar, lo}, {-kFar, lo}, {-kFar, hi}};
                memcpy(clipPoints, band, sizeof band);
            } else {
                const GduDPoint band[5] = {{hi, kFar}, {hi, -kFar}, {lo, -kFar}, {lo, kFar}, {hi, kFar}};
                memcpy(clipPoints, band, sizeof band);
            }
        } else {
            const double l = clip->left * kScale, t = clip->top * kScale, r = clip->right * kScale,
                         b = clip->bottom * kScale;
            const GduDPoint rect[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
            memcpy(clipPoints, rect, sizeof rect);
        }
        int outCount = 0, failed = 0;
        GduClipPathsDouble(clipPoints, clipNodes, clipCount, subject, nodes, count, outPoints, outNodes,
                           &outCount, &failed);
        // The callback may combine paths of its own, in arrays of the usual room.
        g_resultPoints = previousRoom;
        POINT *back = static_cast<POINT *>(malloc(sizeof(POINT) * (outCount > 0 ? outCount : 1)));
        if (back) {
            for (int i = 0; i < outCount; ++i) back[i] = {ToInt(outPoints[i].x), ToInt(outPoints[i].y)};
            // An empty result is passed on too, with a count of 0. The arrays are freed once proc
            // returns, so it must copy what it wants to keep. After a failed clip proc still runs,
            // but its answer is overridden.
            result = proc(back, outNodes, outCount, user) ? 1 : 0;
            if (failed) result = 0;
            free(back);
        }
    }
    free(outPoints);
    free(outNodes);
    free(subject);
    free(clipPoints);
    // Needed as well when an allocation failed and the block above was skipped.
    g_resultPoints = previousRoom;
    return result;
}

// Resolves a path's crossings with itself in two stages: each contour is traced against itself
// into work, then the figures found there are united. The list is freed on success and failure
// alike, so callers must not free it again. A single figure is appended after the *outCount points
// already present.
int GduSelfUnion(GduContourList *list, GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    GduDPoint *work = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (g_resultPoints + 1)));
    uint8_t *workNodes = static_cast<uint8_t *>(malloc(g_resultPoints + 1));
    int32_t *groups = nullptr;
    int ok = work && workNodes;
    int workCount = 0;
    g_splits = 0;
    for (int i = 0; ok && i < list->count; ++i) {
        GduContour *c = &list->items[i];
        int total = 0;
        if (!GduFindSelfCrossings(c, &total)) {
            ok = 0;
            break;
        }
        // A contour that does not cross itself needs no tracing and is copied as it is.
        if (total == 0) {
            ok = GduCopyContour(work, workNodes, &workCount, c, 0);
            continue;
        }
        // Every segment of the ring is marked before tracing the contour against itself. The marks
        // are cleared afterwards even when the trace fails; both loops rely on s being back at the
        // head when they end.
        GduSegment *s = c->head;
        do {
            s->flags0 |= GDU_SEG_FORCED;
            SetState(s, GDU_STATE_SHARED);
            s = s->next;
        } while (s != c->head);
        Trace trace;
        trace.out = Output{work, workNodes, &workCount};
        trace.modes[0] = trace.modes[1] = 0;
        ok = trace.Pair(c, c, true);
        do {
            s->flags0 &= static_cast<uint8_t>(~GDU_SEG_FORCED);
            s = s->next;
        } while (s != c->head);
    }
    GduFreeContours(list);
    if (ok) {
        int figures = 0;
        for (int i = 0; i < workCount; ++i)
            if (Kind(workNodes[i]) == 0) ++figures;
        if (figures <= 1) {
            memcpy(outPoints + *outCount, work, sizeof(GduDPoint) * workCount);
            memcpy(outNodes + *outCount, workNodes, workCount);
            *outCount += workCount;
        } else {
            // Each figure becomes a group of its own, with two end entries: figures starting at 0
            // and 5 in 9 points give {0, 5, 9, 9}. At least two groups are passed, so
            // GduCombinePathGroups does not call back into this function.
            groups = static_cast<int32_t *>(malloc(sizeof(int32_t) * (figures + 2)));
            if (!groups) {
                ok = 0;
            } else {
                int g = 0;
                for (int i = 0; i < workCount; ++i)
                    if (Kind(workNodes[i]) == 0) groups[g++] = i;
                groups[0] = 0;
                groups[g] = workCount;
                groups[g + 1] = workCount;
                int flag = 0;
                // The combine returns 0 for an empty result too, so 0 with no points written is
                // taken as an empty union.
                ok = GduCombinePathGroups(work, workNodes, workCount, groups, GDU_OP_UNION, outPoints,
                                          outNodes, outCount, &flag) ||
                     *outCount == 0;
            }
        }
    }
    if (outFlag) *outFlag = *outCount > 0;
    free(groups);
    free(work);
    free(workNodes);
    return ok;
}

// Combines the groups from left to right: three groups give (1 op 2) op 3. A single group is
// united with itself. *outCount must be 0 on entry, since nothing here clears it before the first
// result is written.
int GduCombinePathGroups(const GduDPoint *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                         GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    WaitCursorBegin();
    *outFlag = 0;
    GduContourList first{0, nullptr};
    // Every failing exit after the wait cursor begins goes through here, so that its begin and end
    // stay paired.
    auto fail = [&]() {
        *outFlag = 0;
        WaitCursorEnd();
        return 0;
    };
    if (!GduBuildContours(points, nodes, groups, 1, &first, 1)) return fail();
    const int groupCount = GduGroupCount(groups, count);
    if (groupCount <= 1) {
        if (!GduSelfUnion(&first, outPoints, outNodes, outCount, nullptr)) return fail();
    } else {
        GduContourList second{0, nullptr};
        if (!GduBuildContours(points, nodes, groups, 2, &second, 0)) {
            GduFreeContours(&first);
            return fail();
        }
        if (!GduContoursBoolean(&first, &second, op, outPoints, outNodes, outCount, groups)) return fail();
        for (int g = 3; g <= groupCount; ++g) {
            GduContourList sofar{0, nullptr}, next{0, nullptr};
            int32_t sofarGroups[2] = {0, *outCount};
            // Building copies the points into segments, so the output arrays can serve as the
            // source and then be overwritten once the count is reset.
            if (!GduBuildContours(outPoints, outNodes, sofarGroups, 1, &sofar, 1)) return fail();
            /* Each later group is snapped as the second is: unsnapped, its edges could
             * run along those the result so far took from the first group. */
            if (!GduBuildContours(points, nodes, groups, g, &next, 0)) {
                GduFreeContours(&sofar);
                return fail();
            }
            *outCount = 0;
            if (!GduContoursBoolean(&sofar, &next, op, outPoints, outNodes, outCount, groups)) return fail();
        }
    }
    WaitCursorEnd();
    *outFlag = *outCount > 0;
    return *outFlag;
}

// Integer front end to GduCombinePathGroups: points go through scaled doubles and back, while
// nodes are written straight into the caller's array.
int GduCombinePaths(const POINT *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                    POINT *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    // The mode is switched for the whole operation and must be restored, so keep the single exit
    // at the end.
    const int mode = UdxSetCoordLimitMode(UDX_COORD_LIMIT_WIDE);
    *outCount = 0;
    *outFlag = 0;
    GduDPoint *in = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * (count > 0 ? count : 1)));
    GduDPoint *result = static_cast<GduDPoint *>(malloc(sizeof(GduDPoint) * GDU_ENGINE_ROOM));
    if (in && result && count > 0) {
        for (int i = 0; i < count; ++i) in[i] = {points[i].x * kScale, points[i].y * kScale};
        GduCombinePathGroups(in, nodes, count, groups, op, result, outNodes, outCount, outFlag);
        for (int i = 0; i < *outCount; ++i) outPoints[i] = {ToInt(result[i].x), ToInt(result[i].y)};
    }
    free(in);
    free(result);
    UdxSetCoordLimitMode(mode);
    return *outCount;
}
