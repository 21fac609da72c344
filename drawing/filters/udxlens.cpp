// Lens objects: modifiers, regions and their combination, recording and replay.
#include "drawing/filters/udxlens.h"

#include <algorithm>
#include <new>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/filters/udxclip.h"
#include "drawing/filters/udxcomplexfill.h"
#include "drawing/udxfactory.h"
#include "drawing/filters/udxtint.h"
#include "drawing/filters/udxtransform.h"

namespace {

// The room a bent copy of a region's shape starts with; the bending grows it further
// when subdivision needs more.
const uint32_t kBentRoom = 8000;

// Shapes of other kinds and empty paths have no points to transform, bound or clip, so the code
// below treats both as having nothing to show.
bool HasPoints(const GduShape &shape) { return shape.kind == GDU_SHAPE_PATH && shape.count > 0; }

// A shape owning a copy of the given points and nodes; 0 without memory.
int OwnedPath(const POINT *points, const uint8_t *nodes, int count, uint32_t room, GduShape *out) {
    // The borrowed shape only points at the caller's arrays; the copy made from it is what the
    // receiver owns and must free.
    GduShape borrowed = UdxPathShape(count, points, nodes);
    return GduShapeCopy(&borrowed, out, room);
}

// Puts the corners back in order after a transform that may have mirrored them. The y axis points
// up here, so top is the larger value.
WorldRect Ordered(WorldRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top < r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Edges that merely touch count as meeting. The test may let too much through, since Combine
// decides by the real shapes; both rectangles must be in order first.
bool Meet(const WorldRect &a, const WorldRect &b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

}  // namespace

// ---- Modifiers ----

UdxModifier *UdxMatrixModifier::Clone() const { return new (std::nothrow) UdxMatrixModifier(key_, &matrix_); }

// Writes through the shape's const pointer, so the shape must own its points; Combine hands in a
// private copy. An affine map needs no extra points, so nodes and count stay as they are.
int UdxMatrixModifier::TransformShape(GduShape *shape) {
    if (HasPoints(*shape)) MtxTransformPoints(const_cast<POINT *>(shape->points), &matrix_, shape->count);
    return shape->count;
}

// The result tells Install whether a device now stands after the given one and may be stepped
// onto.
int UdxMatrixModifier::InstallDevice(UdxDevice *device) {
    return UdxInsertNew<UdxTransformFilter>(device, device->Owner(), nullptr, &matrix_, key_) ? 1 : 0;
}

// Two corners are enough for the moves and scalings that UdxMakeLensRegion builds. They can come
// out swapped, so callers put the result through Ordered before comparing.
int UdxMatrixModifier::TransformRect(WorldRect *rect) {
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MtxTransformPoints(corners, &matrix_, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return 1;
}

// Takes over the transform in either case: it ends up in the chain, or is destroyed when the chain
// cannot be built. A null chain_ means no colour change to the methods below.
UdxColorModifier::UdxColorModifier(uint32_t key, ClrXform *xform) : UdxModifier(COLOR, key) {
    if (!xform) return;
    xform->key = key;  // so that the lens's end can take it out again
    chain_ = ClrChainCreate();
    if (!chain_ || !ClrChainAdd(chain_, xform)) {
        if (chain_) ClrChainDestroy(chain_);
        chain_ = nullptr;
        ClrXformDestroy(xform);
    }
}

UdxColorModifier::~UdxColorModifier() {
    if (chain_) ClrChainDestroy(chain_);
}

// A modifier without a chain clones to another without one, whereas a failed chain copy gives no
// clone at all. The copied chain is destroyed here if no clone can take it.
UdxModifier *UdxColorModifier::Clone() const {
    ClrChain *copy = chain_ ? ClrChainCopy(chain_) : nullptr;
    if (chain_ && !copy) return nullptr;
    UdxModifier *clone = new (std::nothrow) UdxColorModifier(key_, copy);
    if (!clone && copy) ClrChainDestroy(copy);
    return clone;
}

// Takes over and deletes the next modifier when that is a colour modifier too, so neighbouring
// colour changes need just one tint filter. The answer 1 means the pointer is dead and must not be
// stored; with 0 the caller still owns it.
int UdxColorModifier::Absorb(UdxModifier *next) {
    UdxColorModifier *colour = next && next->Kind() == COLOR ? static_cast<UdxColorModifier *>(next) : nullptr;
    if (!colour) return 0;
    if (!chain_) chain_ = ClrChainCreate();
    if (chain_ && colour->chain_) ClrChainAppendCopies(chain_, colour->chain_);
    delete next;
    return 1;
}

int UdxColorModifier::ApplyToColor(int32_t *r, int32_t *g, int32_t *b) {
    return chain_ ? ClrChainApplyRgb(chain_, r, g, b) : 0;
}

// The filter gets its own copy of the chain, because devices are removed and installed again while
// the modifier lives on in its region. The copy is destroyed here only if no filter was made to
// take it.
int UdxColorModifier::InstallDevice(UdxDevice *device) {
    ClrChain *copy = chain_ ? ClrChainCopy(chain_) : nullptr;
    if (!copy) return 0;
    UdxTintFilter *filter = new (std::nothrow) UdxTintFilter(device->Owner(), nullptr, copy);
    if (!filter) {
        ClrChainDestroy(copy);
        return 0;
    }
    device->InsertAfter(filter);
    return 1;
}

// Whatever the earlier modifiers made of the background, beneath a wireframe lens it is white
// again.
int UdxWireframeModifier::ApplyToColor(int32_t *r, int32_t *g, int32_t *b) {
    *r = *g = *b = 255;
    return 1;
}

int UdxWireframeModifier::InstallDevice(UdxDevice *device) {
    return UdxInsertNew<UdxWireframeDevice>(device, device->Owner(), nullptr, &record_, key_) ? 1 : 0;
}

// Unlike the matrix modifier this cannot work in place, because subdivision adds points.
int UdxFishEyeModifier::TransformShape(GduShape *shape) {
    if (!HasPoints(*shape)) return shape->count;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    UdxFishEyeBendPath(&lens_, shape->points, shape->nodes, shape->count, &points, &nodes);
    // The bent path may hold more points than the shape had room for: a new owned copy.
    // Without memory for it the shape becomes the empty path, never stays unbent.
    GduShape bent = {};
    OwnedPath(points.data(), nodes.data(), int(points.size()), 0, &bent);
    // The old points are freed only now, after the bending has read them.
    GduShapeFree(shape);
    *shape = bent;
    return shape->count;
}

int UdxFishEyeModifier::InstallDevice(UdxDevice *device) {
    return UdxInsertNew<UdxFishEyeDevice>(device, device->Owner(), nullptr, &lens_, key_) ? 1 : 0;
}

UdxModifierList::~UdxModifierList() {
    for (UdxModifier *m : items_) delete m;
}

// The list owns the modifier from here on. Null is accepted, so callers can pass the result of a
// failed allocation. Both flags must be read before Absorb, which may delete the modifier.
void UdxModifierList::Append(UdxModifier *modifier) {
    if (!modifier) return;
    if (modifier->ChangesGeometry()) geometry = 1;
    if (modifier->IsNonLinear()) nonLinear = 1;
    if (!items_.empty() && items_.back()->Absorb(modifier)) return;
    items_.push_back(modifier);
}

// Going through Append brings the flags up to date and lets a colour modifier at the join melt
// into the last one. A clone that failed is left out.
void UdxModifierList::AppendClones(const UdxModifierList &other) {
    for (UdxModifier *m : other.items_) Append(m->Clone());
}

// ---- Regions ----

UdxLensRegion::~UdxLensRegion() { GduShapeFree(&clip); }

// Modifiers must be added through here, not straight into the list, or the region's own copies of
// the two flags fall behind.
void UdxLensRegion::AddModifier(UdxModifier *modifier) {
    modifiers.Append(modifier);
    geometry = modifiers.geometry;
    nonLinear = modifiers.nonLinear;
}

// Builds the region where an earlier lens shows through this one: the earlier clip is moved as
// this lens moves its content, then cut to this lens's clip. If this lens doubles sizes about x =
// 0 and its clip spans -50 to 50, an earlier clip from 10 to 30 becomes 20 to 60 and is cut to 20
// to 50. Null means nothing is left, or no memory; the caller owns the result.
UdxLensRegion *UdxLensRegion::Combine(const UdxLensRegion *earlier) const {
    GduShape shape = {};
    if (!GduShapeCopy(&earlier->clip, &shape, nonLinear ? kBentRoom : 0)) return nullptr;
    if (nonLinear || geometry)
        for (size_t i = 0; i < modifiers.Count(); ++i) modifiers.At(i)->TransformShape(&shape);
    if (!HasPoints(shape) || !GduShapeIntersect(&shape, &clip) || !HasPoints(shape)) {
        GduShapeFree(&shape);
        return nullptr;
    }
    UdxLensRegion *region = new (std::nothrow) UdxLensRegion;
    if (!region) {
        GduShapeFree(&shape);
        return nullptr;
    }
    // The combined region is replayed when this upper lens is drawn, so it takes this lens's
    // drawing key; originKey still names the earliest lens.
    region->drawingKey = drawingKey;
    region->originKey = earlier->originKey;
    region->clip = shape;
    MtxBoundsOfPoints(shape.points, shape.count, &region->bounds);
    // The order matters: content passes through the earlier lens's modifiers first, then through
    // this one's, as both Install and the background colour in DrawPart walk the list from the
    // front.
    region->modifiers.AppendClones(earlier->modifiers);
    region->modifiers.AppendClones(modifiers);
    region->geometry = region->modifiers.geometry;
    region->nonLinear = region->modifiers.nonLinear;
    return region;
}

// A deep copy that shares nothing with the original. combinedKeys is not carried over, so pairs
// found before copying cannot lead to deeper combinations in the copy.
UdxLensRegion *UdxLensRegion::Copy() const {
    UdxLensRegion *copy = new (std::nothrow) UdxLensRegion;
    if (!copy) return nullptr;
    if (!GduShapeCopy(&clip, &copy->clip, 0)) {
        delete copy;
        return nullptr;
    }
    copy->drawingKey = drawingKey;
    copy->originKey = originKey;
    copy->bounds = bounds;
    copy->container = container;
    copy->modifiers.AppendClones(modifiers);
    copy->geometry = geometry;
    copy->nonLinear = nonLinear;
    return copy;
}

void UdxLensRegionList::Clear() {
    for (UdxLensRegion *r : regions) delete r;
    regions.clear();
}

// Turns a lens record and its outline into a region that owns a closed copy of the shape. The
// centre and size come from the bounds given, or else from the shape's points. Null only when the
// region or its clip cannot be allocated.
UdxLensRegion *UdxMakeLensRegion(const UdxLensRecord *lens, const GduShape *shape, uint32_t key,
                                 const WorldRect *bounds) {
    UdxLensRegion *region = new (std::nothrow) UdxLensRegion;
    if (!region) return nullptr;
    // Both keys start out equal; they part when Combine joins two lenses.
    region->drawingKey = region->originKey = key;
    if (!GduShapeCopyClosingFigures(shape, &region->clip)) {
        delete region;
        return nullptr;
    }
    if (bounds)
        region->bounds = *bounds;
    else if (HasPoints(region->clip))
        MtxBoundsOfPoints(region->clip.points, region->clip.count, &region->bounds);
    const WorldRect &b = region->bounds;
    // The sums are made in 64 bits: 2000000000 + 2100000000 would overflow 32 bits, though the
    // halved result fits again.
    const int32_t cx = int32_t((int64_t(b.left) + b.right) / 2), cy = int32_t((int64_t(b.top) + b.bottom) / 2);
    const int64_t width = int64_t(b.right) - b.left, height = int64_t(b.top) - b.bottom;
    AffineMatrix m;
    MtxIdentity(&m);
    bool moved = false;
    // A frozen lens shows the surroundings of its view point: with the centre at x = 1000 and
    // viewX = 400, content moves by 600, so what lies at 400 appears at the centre.
    if (lens->frozen) {
        MtxTranslate(&m, cx - lens->viewX, cy - lens->viewY);
        moved = true;
    }
    if (lens->kind == UDX_LENS_MAGNIFY) {
        // The record holds tenths, so 25 magnifies 2.5 times. The lens centre is the fixed point
        // of the scaling.
        const double factor = lens->magnify * 0.1;
        MtxScaleAbout(&m, factor, factor, cx, cy);
        moved = true;
    }
    // One modifier carries both the move and the scaling. A lens that needs neither gets none, and
    // so no transform filter later.
    if (moved) region->AddModifier(new (std::nothrow) UdxMatrixModifier(key, &m));
    switch (lens->kind) {
    case UDX_LENS_COLOR:
        if (ClrXform *x = ClrMakeLensTransform(&lens->color.first, lens->color.rate, lens->color.kind,
                                               &lens->color.second))
            region->AddModifier(new (std::nothrow) UdxColorModifier(key, x));
        break;
    case UDX_LENS_WIREFRAME:
        region->AddModifier(new (std::nothrow) UdxWireframeModifier(key, &lens->wireframe));
        break;
    case UDX_LENS_FISHEYE: {
        // The radius is half the longer side: bounds of 4000 by 3000 give 2000.
        const UdxFishEye f = {cx, cy, int32_t(std::max(width, height) / 2), lens->strength};
        region->AddModifier(new (std::nothrow) UdxFishEyeModifier(key, &f));
        break;
    }
    // The region is kept even with no modifier of its own; its content is then redrawn subject to
    // the matrix alone, if there is one.
    default:
        break;
    }
    return region;
}

namespace {

// Each region of `add` goes right after the last region of `into` with its drawing key,
// or at the end; `add` is left empty.
void Merge(std::vector<UdxLensRegion *> *into, std::vector<UdxLensRegion *> *add) {
    // The search runs to the last match and starts afresh for each region, so added regions of one
    // key keep their order: keys 1, 2, 3 with two more of key 2 become 1, 2, 2, 2, 3. Replay
    // relies on this grouping when it drops everything ahead of the key being drawn. Ownership
    // moves to `into`.
    for (UdxLensRegion *r : *add) {
        auto at = into->end();
        for (auto it = into->begin(); it != into->end(); ++it)
            if ((*it)->drawingKey == r->drawingKey) at = it + 1;
        into->insert(at, r);
    }
    add->clear();
}

// The deeper levels: regions of `level` combined again with the regions of `list` that
// were combined with their drawing key; repeated while two or more come out.
void Deeper(const std::vector<UdxLensRegion *> &list, std::vector<UdxLensRegion *> *level) {
    // A still deeper region needs at least two regions on this level, so one alone ends the
    // recursion. With a distinct key for each lens it ends anyway, as each level's results belong
    // to lenses later in the list.
    if (level->size() < 2) return;
    std::vector<UdxLensRegion *> next;
    for (UdxLensRegion *q : list)
        for (UdxLensRegion *x : *level) {
            // If lens 3 met lens 2, and x is lens 2 combined with lens 1, x has drawing key 2,
            // which lens 3 noted; so lens 3 is tried on x.
            if (std::find(q->combinedKeys.begin(), q->combinedKeys.end(), x->drawingKey) == q->combinedKeys.end())
                continue;
            if (UdxLensRegion *r = q->Combine(x)) next.push_back(r);
        }
    // The recursion must come before the merge, which empties `next`.
    Deeper(list, &next);
    Merge(level, &next);
}

}  // namespace

// Adds to the recorded lenses the regions where they show through one another. The list must be in
// drawing order, bottom first, since each lens is combined only with those before it.
void UdxCombineLensRegions(UdxLensRegionList *list) {
    std::vector<UdxLensRegion *> &l = list->regions;
    if (l.size() < 2) return;
    std::vector<UdxLensRegion *> pairs;
    for (size_t qi = 1; qi < l.size(); ++qi) {
        UdxLensRegion *q = l[qi];
        for (size_t ei = 0; ei < qi; ++ei) {
            UdxLensRegion *e = l[ei];
            // A cheap rejection before the costly intersection: the earlier bounds are moved as q
            // would move them and compared with q's own.
            WorldRect b = e->bounds;
            if (q->geometry)
                for (size_t i = 0; i < q->modifiers.Count(); ++i) q->modifiers.At(i)->TransformRect(&b);
            if (!Meet(Ordered(b), Ordered(q->bounds))) continue;
            if (UdxLensRegion *r = q->Combine(e)) {
                pairs.push_back(r);
                // Noted only when something was left of the pair; the deeper levels use these keys
                // to find out what may lie beneath q.
                q->combinedKeys.push_back(e->drawingKey);
            }
        }
    }
    std::vector<UdxLensRegion *> deeper;
    // Three lenses on top of one another give at least two pairs, 2 over 1 and 3 over 2, so a
    // single pair cannot lead deeper.
    if (pairs.size() >= 2) {
        for (UdxLensRegion *q : l)
            for (UdxLensRegion *x : pairs) {
                if (std::find(q->combinedKeys.begin(), q->combinedKeys.end(), x->drawingKey) == q->combinedKeys.end())
                    continue;
                if (UdxLensRegion *r = q->Combine(x)) deeper.push_back(r);
            }
        Deeper(l, &deeper);
    }
    // Merging waits until here because the loops above need `l` to hold single lenses only. Pairs
    // go in before deeper combinations, so for each key the replay draws the lens alone first and
    // the most deeply combined regions last, on top.
    Merge(&l, &pairs);
    Merge(&l, &deeper);
}

// ---- Recording filter ----

UdxRecordingFilter::UdxRecordingFilter(UdxFront *owner, UdxDevice *next, UdxLensRegionList *list)
    : UdxLensPathFilter(owner, next), list_(list), ownsList_(list ? 0 : 1) {
    // A list from the caller is emptied and marked, so that neither this filter nor FreeRegions
    // deletes it.
    if (list_) {
        list_->Clear();
        list_->callerOwned = 1;
    } else {
        list_ = new (std::nothrow) UdxLensRegionList;
    }
}

UdxRecordingFilter::~UdxRecordingFilter() {
    if (ownsList_) delete list_;
    delete containers_;
    GduShapeFree(&containerClip_);
}

int UdxRecordingFilter::QueryCapability(int code, const void *argument) {
    switch (code) {
    case 1:
    case 4:
        return 1;
    case 14:
    case 16:
        // Transform and mapping filters go in front: shapes are recorded in final units.
        return 0;
    default:
        return next_->QueryCapability(code, argument);
    }
}

// containerClip_ is a stored result of the whole chain of containers, so this must run after each
// change to the chain. Without containers it is left empty, and PolyCurve then does not consult
// it.
void UdxRecordingFilter::RebuildContainerClip() {
    GduShapeFree(&containerClip_);
    containerClip_ = {};
    if (containers_) GduClipNodeApplyChain(containers_, &containerClip_);
}

// Draws nothing and passes nothing on: a closed lens path is stored as a region, and a container's
// content is fetched from the host so that lenses inside it are recorded too.
int UdxRecordingFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                  const WorldRect *bounds, WorldRect *) {
    if (!style || count <= 0 || !points || !nodes || !list_) return 0;
    const GduShape path = UdxPathShape(count, points, nodes);
    const UdxLensRecord *lens = style->lens;
    UdxContainerRecord *container = static_cast<UdxContainerRecord *>(const_cast<void *>(style->container));
    if (lens && GduPathHasClosedFlag(count, nodes)) {
        GduShape clipped = {};
        const GduShape *shape = &path;
        bool keep = true;
        if (containers_) {
            // A lens wholly outside its containers is not recorded, nor is one whose clipped copy
            // cannot be made.
            keep = GduShapeCopy(&path, &clipped, 0) && GduShapeIntersect(&clipped, &containerClip_) &&
                   HasPoints(clipped);
            shape = &clipped;
        }
        if (keep) {
            // Bounds from the caller are those of the whole path, so a lens cut off by a container
            // keeps its centre and radius.
            if (UdxLensRegion *region = UdxMakeLensRegion(lens, shape, lens->key, bounds)) {
                region->container = container ? 1 : 0;
                list_->regions.push_back(region);
            }
        }
        GduShapeFree(&clipped);
    }
    if (container) {
        // The content is recorded clipped to the container's path.
        GduClipNode *node = new (std::nothrow) GduClipNode(1, &path, 0);
        if (node) {
            if (containers_)
                GduClipNodeAppend(containers_, node);
            else
                containers_ = node;
            RebuildContainerClip();
        }
        // The host draws the content back through this filter, nested containers included, so the
        // node has to be in the chain for the length of this call. The call is made even without a
        // node; the content is then clipped only by the outer containers.
        CallHostProc1(container->hostData);
        if (node) {
            // The clip must end with the container, or objects drawn after it would be cut too. If
            // the node was the head, containers_ is cleared first so that the rebuild does not
            // walk a deleted node.
            if (node == containers_) containers_ = nullptr;
            delete node;
            RebuildContainerClip();
        }
        container->drawn = 0;
    }
    return 0;
}

// Call this once recording is finished: combination needs all the lenses, and afterwards the
// filter has no list and records nothing more. An empty list yields null and stays with the
// filter.
UdxLensRegionList *UdxRecordingFilter::TakeRegions() {
    if (!list_ || list_->regions.empty()) return nullptr;
    UdxLensRegionList *taken = list_;
    list_ = nullptr;
    ownsList_ = 0;
    UdxCombineLensRegions(taken);
    return taken;
}

// ---- Replay filter ----

UdxReplayFilter::UdxReplayFilter(UdxFront *owner, UdxDevice *next, UdxLensRegionList *list)
    : UdxLensPathFilter(owner, next), list_(list) {}

UdxReplayFilter::~UdxReplayFilter() { delete list_; }

// Draws a lens by replaying its recorded regions, each through a temporary bounds-clip device;
// everything else goes straight on.
int UdxReplayFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                               const WorldRect *bounds, WorldRect *drawn) {
    if (!style || !style->lens) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    // Above zero, a region is being drawn and this lens comes from the host's redraw beneath it.
    // It goes to next_, at that time the bounds-clip device, which reduces it to its outline.
    if (depth_ > 0) {
        ++depth_;
        const int result = next_->PolyCurve(style, count, points, nodes, bounds, drawn);
        --depth_;
        return result;
    }
    if (drawn && count > 0 && points) MtxBoundsOfPoints(points, count, drawn);
    const uint32_t key = style->lens->key;
    std::vector<UdxLensRegion *> mine;
    if (list_) {
        std::vector<UdxLensRegion *> &l = list_->regions;
        // Regions of lens objects that were not drawn go, but only once a lens with
        // regions is met: a lens that recorded none (an open path) leaves the list alone.
        size_t front = 0;
        while (front < l.size() && l[front]->drawingKey != key) ++front;
        // With keys 1, 1, 2, 3 and lens 2 being drawn, front is 2 and both regions of key 1 go. If
        // the key is not found, front returns to 0 and nothing is deleted.
        if (front == l.size()) front = 0;
        for (size_t i = 0; i < front; ++i) delete l[i];
        l.erase(l.begin(), l.begin() + long(front));
        // The lens's regions leave the list before any drawing, so from here on this call owns
        // them.
        for (auto it = l.begin(); it != l.end();) {
            if ((*it)->drawingKey == key) {
                mine.push_back(*it);
                it = l.erase(it);
            } else {
                ++it;
            }
        }
        if (l.empty()) {
            delete list_;
            list_ = nullptr;
        }
    }
    if (mine.empty()) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    UdxDevice *base = next_;
    for (UdxLensRegion *region : mine) {
        // The device takes over the region and deletes it with itself; only when there is no
        // device must the region be deleted here.
        UdxBoundsClipDevice *device = new (std::nothrow) UdxBoundsClipDevice(owner_, base, this, region);
        if (!device) {
            delete region;
            continue;
        }
        // Standing in as next_, the device receives what the host redraws through this filter.
        // next_ must point at the base again before the device is deleted.
        next_ = device;
        ++depth_;
        device->DrawLens(style, count, points, nodes, bounds, drawn);
        --depth_;
        next_ = base;
        delete device;
    }
    return 0;
}

// ---- Bounds-clip device ----

UdxBoundsClipDevice::UdxBoundsClipDevice(UdxFront *owner, UdxDevice *next, UdxReplayFilter *replay,
                                         UdxLensRegion *region)
    : UdxLensPathFilter(owner, next), replay_(replay), region_(region), base_(next) {
    Install();
}

UdxBoundsClipDevice::~UdxBoundsClipDevice() {
    delete region_;
    Uninstall();
    next_ = nullptr;  // the base device is not this device's to delete
}

// Builds the chain this device, first modifier, second modifier and so on, then the base. A
// modifier that installs nothing is skipped, and the next one takes its place.
void UdxBoundsClipDevice::Install() {
    UdxDevice *after = this;
    for (size_t i = 0; i < region_->modifiers.Count(); ++i)
        if (region_->modifiers.At(i)->InstallDevice(after)) after = after->Next();
}

// Removes what Install put in, stopping at base_, which belongs to the chain outside.
void UdxBoundsClipDevice::Uninstall() {
    while (next_ && next_ != base_) delete RemoveNext();
}

int UdxBoundsClipDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                   const WorldRect *bounds, WorldRect *drawn) {
    if (!style || !style->lens) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    // A lower lens met while drawing beneath: its effect ends here, it shows only its outline.
    next_->EndLensEffect(style->lens->key);
    // The caller's style is const, so a copy loses fill and lens. As the devices of the ended lens
    // are now off, objects the host draws after it pass only through the lenses still in force, as
    // they lie above the lower lens.
    UdxStyle plain = *style;
    plain.fill = nullptr;
    plain.lens = nullptr;
    return next_->PolyCurve(&plain, count, points, nodes, bounds, drawn);
}

// Paints the background for one figure and lets the host redraw what lies beneath. Only the
// outermost call pushes the clip, and a region whose object is also a container pushes none.
void UdxBoundsClipDevice::DrawPart(const GduShape *clip) {
    const bool pushes = !region_->container;
    if (++clipDepth_ == 1 && pushes) base_->AddClippingRegion(clip, 1, 1);
    if (base_->IsRectVisible(&region_->bounds)) {
        // White paper taken through the modifiers gives the background as seen through the lenses.
        // It is painted directly on base_, because the modifier devices would change the colour a
        // second time.
        int32_t r = 255, g = 255, b = 255;
        for (size_t i = 0; i < region_->modifiers.Count(); ++i) region_->modifiers.At(i)->ApplyToColor(&r, &g, &b);
        FillRecord fill = {};
        fill.type = FILL_UNIFORM;
        // The colour bytes are stored blue first, then green and red.
        fill.uniform.color = {CLR_RGB, 5, 0, {uint8_t(b), uint8_t(g), uint8_t(r), 0}};
        fill.uniform.screen.angle = 45000000;
        fill.uniform.screen.frequency = 60;
        const UdxStyle background = {&fill, nullptr, nullptr, nullptr, nullptr};
        const WorldRect &w = region_->bounds;
        const int32_t inch = 254000;
        // Reaches beyond the bounds on all four sides, so that a pushed clip and not the
        // rectangle's edge limits the background. Top grows by adding, as y points up.
        WorldRect grown = {w.left - inch, w.top + inch, w.right + inch, w.bottom - inch};
        POINT rect[5];
        uint8_t rectNodes[5];
        GduMakeRectPath(grown.left, grown.top, grown.right, grown.bottom, rect, rectNodes);
        base_->PolyCurve(&background, 5, rect, rectNodes, &grown, nullptr);
    }
    // The host's objects come back through the chain during this call, so the clip may be removed
    // only after it.
    FindLastDevice()->CallHostProc2(region_->drawingKey);
    if (--clipDepth_ == 0 && pushes) base_->RemoveLastClippingRegion();
}

int UdxBoundsClipDevice::DrawLens(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                  const WorldRect *bounds, WorldRect *drawn) {
    if (!base_->IsRectVisible(&region_->bounds)) return 0;
    const GduShape &clip = region_->clip;
    // True when the clip has more than one figure. Figures of 5 and 13 points are drawn as two
    // parts, starting at 0 and 5, each with its own clip and redraw.
    if (HasPoints(clip) && GduFigureLength(clip.nodes, clip.count) < clip.count) {
        for (int from = 0; from < clip.count;) {
            const int n = GduFigureLength(clip.nodes + from, clip.count - from);
            // A length of zero would keep the loop from advancing.
            if (n <= 0) break;
            if (from > 0) {
                // The redraw for the previous figure may have switched lens devices off through
                // EndLensEffect, which nothing turns back on; fresh ones start active. The first
                // figure uses those from the constructor.
                Uninstall();
                Install();
            }
            const GduShape part = UdxPathShape(n, clip.points + from, clip.nodes + from);
            DrawPart(&part);
            from += n;
        }
    } else {
        DrawPart(&clip);
    }
    // The lens's own outline comes last, above the content, and goes to base_ so that its
    // modifiers do not bend or tint it.
    if (style && style->outline && bounds && base_->IsRectVisible(bounds)) {
        const UdxStyle outline = {nullptr, style->outline, nullptr, nullptr, nullptr};
        base_->PolyCurve(&outline, count, points, nodes, bounds, drawn);
    }
    return 0;
}

// ---- The drawing context's side ----

UdxDevice *UdxMakeRecordingFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    UdxRecordingFilter *filter =
        new (std::nothrow) UdxRecordingFilter(owner, next, args ? static_cast<UdxLensRegionList *>(args->regions) : nullptr);
    return filter;
}

UdxDevice *UdxMakeReplayFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    UdxLensRegionList *list = args ? static_cast<UdxLensRegionList *>(args->regions) : nullptr;
    return new (std::nothrow) UdxReplayFilter(owner, next, list);
}

namespace {

void *TakeRegions(UdxDevice *device) {
    // The caller may hold a device of another kind; the checked cast then yields null instead of a
    // list.
    UdxRecordingFilter *filter = dynamic_cast<UdxRecordingFilter *>(device);
    return filter ? filter->TakeRegions() : nullptr;
}

// Regions that cannot be copied are left out of the new list. The callerOwned mark is not passed
// on, since the copy belongs to whoever asked for it.
void *CopyRegions(void *list) {
    const UdxLensRegionList *from = static_cast<const UdxLensRegionList *>(list);
    UdxLensRegionList *copy = new (std::nothrow) UdxLensRegionList;
    if (!copy) return nullptr;
    for (const UdxLensRegion *r : from->regions)
        if (UdxLensRegion *c = r->Copy()) copy->regions.push_back(c);
    return copy;
}

// A list the caller gave to the recording stays the caller's.
void FreeRegions(void *list) {
    UdxLensRegionList *l = static_cast<UdxLensRegionList *>(list);
    if (!l->callerOwned) delete l;
}

}  // namespace

// The three functions exchange lists as void pointers, so the code that keeps them need not know
// the type. The casts are unchecked: copy and free must be given a UdxLensRegionList and not null.
void UdxRegisterLensRegions(void) { UdxRegisterRegionLists(TakeRegions, CopyRegions, FreeRegions); }
