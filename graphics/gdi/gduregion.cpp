/*
 * Carries clip areas as shape records (no restriction, a band in x or y, a rectangle or a path)
 * and narrows them by one another. Bands and rectangles are intersected by plain arithmetic; once
 * either side is a path, the clip engine does the work and hands its pieces to a callback that
 * builds up the result. Paths built here own their arrays through handles kept in the record, so a
 * target must be released before it is overwritten. Clip nodes link shapes into a chain applied
 * from first to last. The remaining helpers convert node bytes, scan 1-bit masks and cut an image
 * outline to a clip path.
 */
#include "graphics/gdi/gduregion.h"

#include <cstring>

#include "graphics/gdi/fountain.h"
#include "graphics/geometry/geometry.h"

namespace {

void MakeEmptyPath(GduShape *s) {
    s->kind = GDU_SHAPE_PATH;
    s->count = 0;
    s->points = nullptr;
    s->nodes = nullptr;
    s->d = 0;
    s->e = 0;
}

/* Owned arrays for count points and node bytes; false (nothing held) on failure. */
bool AllocPath(uint32_t room, MemHandle *ph, POINT **points, MemHandle *nh, uint8_t **nodes) {
    *ph = *nh = 0;
    *points = nullptr;
    *nodes = nullptr;
    // An empty path still gets a real one-entry block, so a zero handle can only mean failure.
    if (room == 0) room = 1;
    if (room >= 0x10000000u) return false; /* the byte size would not fit 32 bits */
    if (!MemAllocLock(ph, points, room * sizeof(POINT))) return false;
    if (!MemAllocLock(nh, nodes, room)) {
        MemUnlockFree(ph);
        *points = nullptr;
        return false;
    }
    return true;
}

// The shape takes over both blocks: their handles go into d and e, where GduShapeFree looks for
// them. Whatever the shape held before is overwritten without being released.
void Adopt(GduShape *s, int count, MemHandle ph, POINT *points, MemHandle nh, uint8_t *nodes) {
    s->kind = GDU_SHAPE_PATH;
    s->count = count;
    s->points = points;
    s->nodes = nodes;
    s->d = static_cast<int32_t>(ph);
    s->e = static_cast<int32_t>(nh);
}

/* A narrowing that leaves no area becomes the empty path, never "no restriction". */
void EmptyIfNothingLeft(GduShape *t) {
    // Touching bounds count as empty: bands 10..20 and 20..30 meet as a = 20, b = 20. Only bands
    // and rectangles are tested, and these own no arrays, so nothing has to be freed before the
    // switch to a path.
    bool empty = false;
    if (t->kind == GDU_SHAPE_XBAND || t->kind == GDU_SHAPE_YBAND)
        empty = t->a >= t->b;
    else if (t->kind == GDU_SHAPE_RECT)
        empty = t->b >= t->d || t->c >= t->a; /* left >= right or bottom >= top */
    if (empty) MakeEmptyPath(t);
}

inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

// Kind 0 is not empty, as it means no restriction. A band or rectangle with crossed bounds is not
// noticed here; GduShapeIntersect has already turned such a result into the empty path.
int GduShapeIsEmpty(const GduShape *s) { return s->kind == GDU_SHAPE_PATH && s->count <= 0; }

int GduShapeCopy(const GduShape *src, GduShape *dst, uint32_t capacity) {
    *dst = *src;
    if (src->kind != GDU_SHAPE_PATH) return 1;
    const uint32_t count = src->count > 0 ? static_cast<uint32_t>(src->count) : 0;
    if (count == 0 && capacity == 0) {
        MakeEmptyPath(dst);
        return 1;
    }
    MemHandle ph, nh;
    POINT *points;
    uint8_t *nodes;
    if (!AllocPath(count > capacity ? count : capacity, &ph, &points, &nh, &nodes)) {
        // The record copy above brought in the source's pointers and handles. They must be wiped
        // on failure, or freeing dst would free the source's arrays.
        MakeEmptyPath(dst);
        return 0;
    }
    if (count) {
        memcpy(points, src->points, count * sizeof(POINT));
        memcpy(nodes, src->nodes, count);
    }
    Adopt(dst, static_cast<int>(count), ph, points, nh, nodes);
    return 1;
}

int GduShapeCopyClosingFigures(const GduShape *src, GduShape *dst) {
    if (src->kind != GDU_SHAPE_PATH || src->count <= 0) return GduShapeCopy(src, dst, 0);
    *dst = *src;
    // The two figure helpers must agree on which figures get a point: the first sizes the arrays
    // with no slack, the second fills them and gives the final count.
    const int extra = GduCountMarkedOpenFigures(src->count, src->points, src->nodes);
    MemHandle ph, nh;
    POINT *points;
    uint8_t *nodes;
    if (!AllocPath(static_cast<uint32_t>(src->count + extra), &ph, &points, &nh, &nodes)) {
        MakeEmptyPath(dst);
        return 0;
    }
    const int written = GduCloseMarkedFigures(src->count, src->points, src->nodes, points, nodes);
    Adopt(dst, written, ph, points, nh, nodes);
    return 1;
}

// Works on a fresh copy, so src keeps its coordinates. Bands are carried through as points on
// their own axis, and rectangles as their left-top and right-bottom corners.
int GduShapeTransform(const GduShape *src, GduShape *dst, const AffineMatrix *m) {
    if (!GduShapeCopy(src, dst, 0)) return 0;
    POINT p[2];
    switch (dst->kind) {
    case GDU_SHAPE_XBAND:
        p[0] = {dst->a, 0};
        p[1] = {dst->b, 0};
        MtxTransformPoints(p, m, 2);
        dst->a = p[0].x;
        dst->b = p[1].x;
        break;
    case GDU_SHAPE_YBAND:
        p[0] = {0, dst->a};
        p[1] = {0, dst->b};
        MtxTransformPoints(p, m, 2);
        dst->a = p[0].y;
        dst->b = p[1].y;
        break;
    case GDU_SHAPE_RECT:
        p[0] = {dst->b, dst->a}; /* left, top */
        p[1] = {dst->d, dst->c}; /* right, bottom */
        MtxTransformPoints(p, m, 2);
        dst->b = p[0].x;
        dst->a = p[0].y;
        dst->d = p[1].x;
        dst->c = p[1].y;
        break;
    case GDU_SHAPE_PATH:
        // Casting away const is sound because these points belong to the copy made above, not to
        // src.
        if (dst->count > 0) MtxTransformPoints(const_cast<POINT *>(dst->points), m, dst->count);
        break;
    default:
        break;
    }
    return 1;
}

// Zero handles mark a path without arrays of its own, for which only the fields are cleared. The
// result is kind 0, which restricts nothing; a caller that wants "admits nothing" must make the
// empty path afterwards.
void GduShapeFree(GduShape *shape) {
    if (!shape) return;
    if (shape->kind == GDU_SHAPE_PATH) {
        MemHandle ph = static_cast<MemHandle>(shape->d), nh = static_cast<MemHandle>(shape->e);
        if (ph) MemUnlockFree(&ph);
        if (nh) MemUnlockFree(&nh);
        shape->d = shape->e = 0;
        shape->count = 0;
        shape->points = nullptr;
        shape->nodes = nullptr;
    }
    shape->kind = GDU_SHAPE_NONE;
}

// Restates a shape in the clip engine's terms. For a path the description borrows the shape's
// arrays, so the shape must stay alive and unchanged while the description is in use.
void GduShapeSwapAxes(const GduShape *shape, GduClipSpec *desc) {
    memset(desc, 0, sizeof *desc);
    switch (shape->kind) {
    case GDU_SHAPE_XBAND:
        desc->kind = 2, desc->lo = shape->a, desc->hi = shape->b, desc->axis = 2;
        break;
    case GDU_SHAPE_YBAND:
        desc->kind = 2, desc->lo = shape->a, desc->hi = shape->b, desc->axis = 1;
        break;
    case GDU_SHAPE_RECT:
        desc->kind = 3, desc->left = shape->b, desc->top = shape->a, desc->right = shape->d, desc->bottom = shape->c;
        break;
    case GDU_SHAPE_PATH:
        desc->kind = 1, desc->points = shape->points, desc->nodes = shape->nodes, desc->count = shape->count;
        break;
    default:
        desc->kind = 0;
        break;
    }
}

// Builds arrays of exactly the joined size for each piece, old entries first. A shape that is not
// a path counts as having no old entries and becomes a path. On failure dst is left as it was,
// with the earlier pieces.
int GduShapeAppendPiece(const POINT *points, const uint8_t *nodes, int count, void *user) {
    if (count <= 0) return 1;
    GduShape *dst = static_cast<GduShape *>(user);
    const int old = dst->kind == GDU_SHAPE_PATH && dst->count > 0 ? dst->count : 0;
    MemHandle ph, nh;
    POINT *np;
    uint8_t *nn;
    if (!AllocPath(static_cast<uint32_t>(old + count), &ph, &np, &nh, &nn)) return 0;
    if (old) {
        memcpy(np, dst->points, old * sizeof(POINT));
        memcpy(nn, dst->nodes, old);
    }
    memcpy(np + old, points, count * sizeof(POINT));
    memcpy(nn + old, nodes, count);
    // The old arrays may go only now, after their contents have been copied into the new ones.
    GduShapeFree(dst);
    Adopt(dst, old + count, ph, np, nh, nn);
    return 1;
}

// dst is released before the inputs are read, so it must be neither path nor clip. Starting it as
// the empty path gives the right answer when the engine delivers no piece.
int GduShapeClipPath(const GduShape *path, const GduShape *clip, GduShape *dst) {
    GduShapeFree(dst);
    MakeEmptyPath(dst);
    GduClipSpec desc;
    GduShapeSwapAxes(clip, &desc);
    return GduClipPathToShape(path->points, path->nodes, path->count, &desc, GduShapeAppendPiece, dst);
}

int GduShapeIntersect(GduShape *t, const GduShape *o) {
    if (o->kind == GDU_SHAPE_NONE) return 1;
    if (o->kind == GDU_SHAPE_PATH) {
        // The target is both an input and the destination, and GduShapeClipPath frees the
        // destination first, hence the copy. Here other's path is the one being cut, with the old
        // target as its clip.
        GduShape copy;
        if (!GduShapeCopy(t, &copy, 0)) {
            // Without the copy the target admits nothing, rather than staying wider than asked.
            GduShapeFree(t);
            MakeEmptyPath(t);
            return 0;
        }
        const int result = GduShapeClipPath(o, &copy, t);
        GduShapeFree(&copy);
        return result;
    }
    if (o->kind < GDU_SHAPE_XBAND || o->kind > GDU_SHAPE_RECT) return 1;
    switch (t->kind) {
    case GDU_SHAPE_XBAND:
        if (o->kind == GDU_SHAPE_XBAND) {
            t->a = Max(t->a, o->a), t->b = Min(t->b, o->b);
        } else if (o->kind == GDU_SHAPE_YBAND) {
            const int32_t lo = t->a, hi = t->b;
            // A rectangle keeps top in a, left in b, bottom in c and right in d. The x band 10..50
            // with the y band 0..30 gives a = 30, b = 10, c = 0, d = 50.
            t->kind = GDU_SHAPE_RECT, t->a = o->b, t->b = lo, t->c = o->a, t->d = hi;
        } else {
            // The band's limits are saved because taking over the rectangle overwrites a and b.
            const int32_t lo = t->a, hi = t->b;
            *t = *o;
            t->b = Max(t->b, lo), t->d = Min(t->d, hi);
        }
        break;
    case GDU_SHAPE_YBAND:
        if (o->kind == GDU_SHAPE_XBAND) {
            const int32_t lo = t->a, hi = t->b;
            t->kind = GDU_SHAPE_RECT, t->a = hi, t->b = o->a, t->c = lo, t->d = o->b;
        } else if (o->kind == GDU_SHAPE_YBAND) {
            t->a = Max(t->a, o->a), t->b = Min(t->b, o->b);
        } else {
            const int32_t lo = t->a, hi = t->b;
            *t = *o;
            t->c = Max(t->c, lo), t->a = Min(t->a, hi);
        }
        break;
    case GDU_SHAPE_RECT:
        if (o->kind == GDU_SHAPE_XBAND) {
            t->b = Max(t->b, o->a), t->d = Min(t->d, o->b);
        } else if (o->kind == GDU_SHAPE_YBAND) {
            t->c = Max(t->c, o->a), t->a = Min(t->a, o->b);
        } else {
            // Top is the larger y, so top and right take the minimum while bottom and left take
            // the maximum.
            t->c = Max(t->c, o->c), t->b = Max(t->b, o->b), t->a = Min(t->a, o->a), t->d = Min(t->d, o->d);
        }
        break;
    case GDU_SHAPE_PATH: {
        GduShape copy;
        if (!GduShapeCopy(t, &copy, 0)) {
            GduShapeFree(t);
            MakeEmptyPath(t);
            return 0;
        }
        const int result = GduShapeClipPath(&copy, o, t);
        GduShapeFree(&copy);
        return result;
    }
    default:
        return 1; /* no shape: left unrestricted */
    }
    EmptyIfNothingLeft(t);
    return 1;
}

/* ---- Chains ---- */

GduClipNode::GduClipNode(int mode_, const GduShape *s, int keep_)
    : keep(keep_), mode(mode_), reserved(0), prev(nullptr), next(nullptr), user(0) {
    // Without a shape the node stays at kind 0. A failed copy is not reported; the node then holds
    // the empty path.
    shape.kind = GDU_SHAPE_NONE;
    shape.a = shape.b = shape.c = 0;
    if (s) GduShapeCopy(s, &shape, 0);
}

// Deletion runs down the chain and stops at the first kept node, which is cut loose together with
// everything behind it. The node before this one also loses its link, so no neighbour points at
// freed memory.
GduClipNode::~GduClipNode() {
    if (next && !next->keep) {
        next->prev = nullptr;
        delete next;
    } else if (next) {
        next->prev = nullptr;
    }
    GduShapeFree(&shape);
    if (prev) prev->next = nullptr;
    prev = next = nullptr;
}

GduClipNode *GduClipNodeLast(GduClipNode *any) {
    while (any && any->next) any = any->next;
    return any;
}

// Any node of the chain will do as the starting point, but it must not be null. The new node may
// itself head a chain, as its own next link is left alone.
GduClipNode *GduClipNodeAppend(GduClipNode *any, GduClipNode *node) {
    GduClipNode *last = GduClipNodeLast(any);
    last->next = node;
    node->prev = last;
    return node;
}

// A target of kind 0 has nothing to intersect with, so an intersect node then acts as a
// replacement. Nodes with other modes are skipped. After a failure the later nodes are still
// applied, and the result stays 0.
int GduClipNodeApplyChain(GduClipNode *first, GduShape *target) {
    int ok = 1;
    for (GduClipNode *n = first; n; n = n->next) {
        if (n->mode == 0 || target->kind == GDU_SHAPE_NONE) {
            if (n->mode != 0 && n->mode != 1) continue;
            GduShapeFree(target);
            if (!GduShapeCopy(&n->shape, target, 0)) ok = 0;
        } else if (n->mode == 1) {
            if (!GduShapeIntersect(target, &n->shape)) ok = 0;
        }
    }
    return ok;
}

/* ---- Image placement helpers ---- */

MemHandle GduNodesToKindWords(int count, const uint8_t *nodes, uint32_t **out) {
    if (count <= 0) return 0;
    MemHandle h = MemAlloc(1, 0, static_cast<uint32_t>(count) * 4);
    uint32_t *words = h ? static_cast<uint32_t *>(MemLock(h, 0)) : nullptr;
    if (!words) {
        if (h) MemFree(h);
        *out = nullptr;
        return 0;
    }
    // The top two bits of the byte move down to bits 0-1 and 0x08 becomes bit 2: 0x48 gives 1 + 4
    // = 5, 0x44 gives 1.
    for (int i = 0; i < count; ++i) words[i] = static_cast<uint32_t>((nodes[i] >> 6) | ((nodes[i] & 0x08) ? 4 : 0));
    *out = words;
    return h;
}

namespace {
// The leftmost pixel is the highest bit: column 10 tests 0x20 in byte 1.
inline bool MaskBit(const uint8_t *row, int column) { return (row[column / 8] & (0x80 >> (column % 8))) != 0; }
}  // namespace

int GduMaskCountFullRows(int startRow, int stride, const uint8_t *mask, int width, int endRow, int startColumn) {
    // With no columns to test, each row would pass as full, so the answer is fixed at 0.
    if (startColumn >= width) return 0;
    int rows = 0;
    for (int r = startRow; r < endRow; ++r, ++rows) {
        const uint8_t *row = mask + static_cast<ptrdiff_t>(r) * stride;
        for (int c = startColumn; c < width; ++c)
            if (!MaskBit(row, c)) return rows;
    }
    return rows;
}

// Counts only the leading rows: the scan ends at the first row with a set bit, even if blank rows
// follow.
int GduMaskCountEmptyRows(int stride, const uint8_t *mask, int width, int height) {
    int rows = 0;
    for (int r = 0; r < height; ++r, ++rows) {
        const uint8_t *row = mask + static_cast<ptrdiff_t>(r) * stride;
        for (int c = 0; c < width; ++c)
            if (MaskBit(row, c)) return rows;
    }
    return rows;
}

namespace {
// Takes the locked pointer, not the handle, so a block that was allocated but never locked must go
// to GlobalFree directly.
void FreeGlobal(void *p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    GlobalUnlock(h);
    GlobalFree(h);
}
}  // namespace

int GduClipRectByPath(const POINT *clipPoints, const uint8_t *clipNodes, int n, const POINT *outline,
                      uint8_t **outNodes, POINT **outPoints, int *outCount) {
    *outNodes = nullptr;
    *outPoints = nullptr;
    *outCount = 0;
    if (n < 0) return 0;
    POINT *work = static_cast<POINT *>(malloc(sizeof(POINT) * (n + 5)));
    uint8_t *workNodes = static_cast<uint8_t *>(malloc(n + 5));
    /* The engine may write up to its full result, whatever the clip's size. */
    const int room = 8 * n > GDU_ENGINE_ROOM ? 8 * n : GDU_ENGINE_ROOM;
    // Each step runs only if the one before succeeded, so a single test of the two locked pointers
    // below covers all four allocations.
    HGLOBAL hn = work && workNodes ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, room) : nullptr;
    HGLOBAL hp = hn ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, room * sizeof(POINT)) : nullptr;
    uint8_t *blockNodes = hn ? static_cast<uint8_t *>(GlobalLock(hn)) : nullptr;
    POINT *blockPoints = hp ? static_cast<POINT *>(GlobalLock(hp)) : nullptr;
    if (!blockNodes || !blockPoints) {
        if (blockNodes)
            FreeGlobal(blockNodes);
        else if (hn)
            GlobalFree(hn);
        if (blockPoints)
            FreeGlobal(blockPoints);
        else if (hp)
            GlobalFree(hp);
        free(work);
        free(workNodes);
        return 0;
    }
    *outNodes = blockNodes;
    *outPoints = blockPoints;
    // The outline as one closed figure of five nodes: the first and last bytes carry the closed
    // flag 0x08.
    static const uint8_t kRect[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    if (n) {
        memcpy(work, clipPoints, sizeof(POINT) * n);
        memcpy(workNodes, clipNodes, n);
    }
    memcpy(work + n, outline, sizeof(POINT) * 5);
    memcpy(workNodes + n, kRect, 5);
    // Start offsets of the two paths in the joined arrays, then the end: a clip of 12 nodes gives
    // 0, 12, 17.
    int32_t groups[3] = {0, n, n + 5};
    int combined = 0, count = 0, flag = 0;
    /* A clip without a closed figure encloses nothing: the image keeps its outline. */
    if (n > 0 && GduPathHasClosedFigure(clipNodes, n) && FountainInit()) {
        combined = UdxPathClipCleanNodes(work, workNodes, n + 5, groups, GDU_OP_INTERSECT, blockPoints, blockNodes,
                                         &count, &flag);
        FountainTerm();
    }
    if (combined) {
        *outCount = count;
    } else {
        *outCount = 5;
        memcpy(blockPoints, outline, sizeof(POINT) * 5);
        memcpy(blockNodes, kRect, 5);
    }
    free(work);
    free(workNodes);
    return *outCount;
}
