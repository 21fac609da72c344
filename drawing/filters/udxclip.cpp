// The clip filter.
#include "drawing/filters/udxclip.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/gdi/gdi.h"
#include "graphics/fonts/fonts.h"
#include "drawing/udxfactory.h"
#include "drawing/udxfront.h"

namespace {

// Folds the pushed clip regions into one shape, offers it to the next device and, if that refuses,
// cuts the drawing itself. Adding or removing a region updates combined_, its axis-swapped copy
// clip_, bounds_ and the two flags passThrough_ and deviceClip_, which must change together.
// Drawing calls test passThrough_: when it is set they go on unchanged, otherwise paths are cut by
// GduClipPathToShape, whose callbacks forward the fragments to next_. Text takes the same road as
// glyph outlines through PolyCurve, and images are cut, handed over with the clip path, or turned
// into a filled frame.
enum PrimitiveOp { OP_POLYLINE, OP_FILL, OP_STROKE };

// An empty path is a region that admits nothing, which is the opposite of GDU_SHAPE_NONE, where
// there is no clip at all. Code that tests the clip has to keep the two apart.
bool IsPathWithoutPoints(const GduShape &shape) { return shape.kind == GDU_SHAPE_PATH && shape.count <= 0; }

// What a clipped fragment is forwarded as.
struct FragmentTarget {
    UdxDevice *next;
    const UdxStyle *style;
    const WorldRect *bounds;
    WorldRect *drawn;
    const ClrColor *color;
    int op;
    int result;
};

int ForwardPolyCurve(const POINT *points, const uint8_t *nodes, int count, void *user) {
    FragmentTarget *t = static_cast<FragmentTarget *>(user);
    if (count <= 0 || !points || !nodes) return 1;
    const int r = t->next->PolyCurve(t->style, count, points, nodes, t->bounds, t->drawn);
    if (r && !t->result) t->result = r;
    return 1;
}

int ForwardPrimitive(const POINT *points, const uint8_t *nodes, int count, void *user) {
    FragmentTarget *t = static_cast<FragmentTarget *>(user);
    if (count <= 0 || !points || !nodes) return 1;
    if (t->op == OP_FILL) {
        t->next->FillPath(points, nodes, count, t->color);
    } else if (t->op == OP_STROKE) {
        t->next->StrokePath(points, nodes, count, t->color);
    } else {
        // One polyline per figure of at least two points.
        int start = 0;
        // A node whose top two bits are clear starts a new figure, and i == count flushes the last
        // one before nodes[count] could be read. Nodes 00 40 40 00 40 give a polyline of points 0
        // to 2 at i = 3 and one of points 3 and 4 at i = 5.
        for (int i = 1; i <= count; ++i) {
            if (i == count || (nodes[i] & 0xC0) == 0) {
                if (i - start >= 2) t->next->DrawPolyline(points + start, i - start, t->color);
                start = i;
            }
        }
    }
    return 1;
}

// A pattern fill's arguments for each clipped piece of its path; the tiles keep the
// whole path's bounds.
struct PatternTarget {
    UdxDevice *next;
    const void *pattern, *tile;
    const ClrColor *color1, *color2;
    const WorldRect *bounds;
    int result;
};

int ForwardPattern(const POINT *points, const uint8_t *nodes, int count, void *user) {
    PatternTarget *t = static_cast<PatternTarget *>(user);
    if (count <= 0 || !points || !nodes) return 1;
    const int r = t->next->FillPathWithPattern(t->pattern, t->tile, count, points, nodes, t->color1, t->color2,
                                               t->bounds);
    // The first non-zero device result is kept and later pieces do not overwrite it;
    // FillPathWithPattern returns it to its caller.
    if (r && !t->result) t->result = r;
    return 1;
}

// The image arguments a vector fill carries to UdxClipFilter::DrawImageTile.
struct ImageTileArgs {
    // An instance lives on the stack of DrawImage and is reached by address from the fill's
    // callback, so it is valid only until DrawImage puts the previous callbacks back.
    UdxClipFilter *filter;
    const UdxStyle *style;
    UdxImage *image;
    int kind;
    const WorldRect *imageRect;
    const AffineMatrix *placement;
    const WorldRect *bounds;
    int32_t word1, word2;
};

// The placement maps p to matrix(p - v) + v about the visible rectangle's lower-left
// corner v; with a null matrix nothing moves.
void PlaceAbout(const AffineMatrix *m, const WorldRect &v, POINT *points, int count) {
    if (!m) return;
    const AffineMatrix full = UdxPlacementAbout(v, m);
    MtxTransformPoints(points, &full, count);
}

}  // namespace

UdxClipFilter::UdxClipFilter(UdxFront *owner, UdxDevice *next, int32_t flattening, int32_t miterLimit)
    : UdxPathShapeFilter(owner, next), flattening_(flattening), miterLimit_(miterLimit) {
    combined_.kind = GDU_SHAPE_NONE;
    combined_.a = combined_.b = combined_.c = 0;
    MtxIdentity(&textMatrix_);
}

UdxClipFilter::~UdxClipFilter() {
    ReleaseFont();
    delete chain_;
    chain_ = nullptr;
    GduShapeFree(&combined_);
    if (nodeHandle_) MemUnlockFree(&nodeHandle_);
}

// ---- Regions ----

int UdxClipFilter::ApplyClip(int mayClipHere) {
    // Leaves one of three states. No region: deviceClip_ 0, passThrough_ 1. The device clips: both
    // 1. The filter clips: both 0. The result is 0 only when the filter would have to clip and
    // mayClipHere forbids it; the caller must then take the new region off again, because
    // passThrough_ is still 1 and nothing would be clipped.
    deviceClip_ = 0;
    passThrough_ = 1;
    if (combined_.kind == GDU_SHAPE_NONE || !chain_) return 1;
    // A combination that admits nothing: no device region says that reliably, so the
    // filter drops everything itself.
    if (IsPathWithoutPoints(combined_)) {
        if (!mayClipHere) return 0;
        passThrough_ = 0;
        return 1;
    }
    if (next_->SetClippingRegion(&combined_) == 0) {
        deviceClip_ = 1;
        return 1;
    }
    if (!mayClipHere) return 0;
    passThrough_ = 0;
    return 1;
}

void UdxClipFilter::ReleaseDeviceClip() {
    // This has to run while combined_ still holds the old region: once its kind is GDU_SHAPE_NONE
    // the device's clip would stay set. Afterwards drawing passes unclipped until ApplyClip or
    // PopRegion settles the flags again.
    if (combined_.kind == GDU_SHAPE_NONE) return;
    if (deviceClip_) next_->ClearClipping();
    deviceClip_ = 0;
    passThrough_ = 1;
}

void UdxClipFilter::UpdateBounds() {
    // A rectangle shape keeps its coordinates in the other axis order, so a=10, b=20, c=30, d=40
    // becomes {20, 10, 40, 30}. Without a region, or with an empty path, the bounds stay zero.
    bounds_ = {0, 0, 0, 0};
    if (combined_.kind == GDU_SHAPE_RECT) {
        bounds_ = {combined_.b, combined_.a, combined_.d, combined_.c};
    } else if (combined_.kind == GDU_SHAPE_PATH && combined_.count > 0) {
        GduGetPointsBounds(combined_.points, combined_.count, &bounds_);
    }
}

void UdxClipFilter::RebuildCombined() {
    // A removed region cannot be taken back out of a finished combination, so the whole remaining
    // chain is replayed from nothing. clip_ is derived from combined_ and has to be renewed
    // whenever that changes.
    GduShapeFree(&combined_);
    combined_.kind = GDU_SHAPE_NONE;
    if (chain_) GduClipNodeApplyChain(chain_, &combined_);
    GduShapeSwapAxes(&combined_, &clip_);
}

int UdxClipFilter::AddClippingRegion(const GduShape *region, int combine, int flag) {
    // This refusal comes before any state changes, so the caller has no region to remove after it.
    // A non-zero flag allows the filter to clip by itself, and is passed to ApplyClip for that.
    if (!flag && !passThrough_ && combine == 1) return UDX_ERR_CLIP;
    const int nested = next_->QueryCapability(UDX_CAP_NESTED_CLIPS, nullptr);
    // A device that holds one clip at a time must lose the old one before the new combination is
    // set. Where no node can be made, ApplyClip(1) below sets the old combination again, which is
    // still intact in combined_.
    if (!nested) ReleaseDeviceClip();
    GduClipNode *node = region ? new (std::nothrow) GduClipNode(combine, region, 0) : nullptr;
    // A path whose copy could not be had comes back as the empty path.
    if (node && region->kind == GDU_SHAPE_PATH && region->count > 0 && node->shape.count <= 0) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        if (!nested) ApplyClip(1);
        return UDX_ERR_CLIP;
    }
    if (chain_)
        GduClipNodeAppend(chain_, node);
    else
        chain_ = node;
    // Only the new node is applied, on top of the combination so far; the earlier regions are
    // already in it.
    GduClipNodeApplyChain(node, &combined_);
    GduShapeSwapAxes(&combined_, &clip_);
    if (ApplyClip(flag)) {
        // With nested clips each node remembers whether the device took its level, so PopRegion
        // can return to that state without setting the clip again.
        if (nested) node->user = deviceClip_;
        UpdateBounds();
        return UDX_OK;
    }
    // The node is already in the chain here, so the ordinary removal undoes it. deviceClip_ is 0
    // after the refusal, and the device is therefore not asked to clear a clip it never took.
    PopRegion(nested);
    return UDX_ERR_CLIP;
}

int UdxClipFilter::PopRegion(int nested) {
    if (!chain_) return UDX_OK;
    // The order matters: the device lets go of its clip while combined_ still describes it, then
    // the last node leaves the chain, and only then is the combination rebuilt from what remains.
    // With an empty chain the call succeeds and does nothing.
    ReleaseDeviceClip();
    GduShapeFree(&combined_);
    combined_.kind = GDU_SHAPE_NONE;
    GduClipNode *last = GduClipNodeLast(chain_);
    if (last == chain_) chain_ = nullptr;
    delete last;
    RebuildCombined();
    if (!nested) {
        ApplyClip(1);
    } else if (chain_) {
        // While a region is active both flags have the same value, so one number restores them. If
        // the device took region A (user 1) and refused B (user 0), removing B sends no
        // ClearClipping, and A's 1 lets drawing pass to the device, which still holds A.
        const int held = GduClipNodeLast(chain_)->user;
        passThrough_ = held;
        deviceClip_ = held;
    } else {
        passThrough_ = 1;
        deviceClip_ = 0;
    }
    UpdateBounds();
    return UDX_OK;
}

int UdxClipFilter::RemoveLastClippingRegion() {
    return PopRegion(next_->QueryCapability(UDX_CAP_NESTED_CLIPS, nullptr));
}

int UdxClipFilter::IsRectVisible(const WorldRect *rect) {
    if (passThrough_) return next_->IsRectVisible(rect);
    if (!rect || IsPathWithoutPoints(combined_)) return 0;
    // WorldRectIntersect writes the overlap into its first argument, so it works on a copy. For a
    // path clip only the bounds are compared, so a rectangle inside the bounds but outside the
    // path still counts as visible.
    WorldRect copy = bounds_;
    return WorldRectIntersect(&copy, rect) ? 1 : 0;
}

// ---- Text ----

void UdxClipFilter::ReleaseFont() {
    if (font_) FMReleaseFont(font_);
    // With the handle back at 0, a later release, such as the one in the destructor, does nothing.
    font_ = 0;
}

void UdxClipFilter::RealiseFont() {
    ReleaseFont();
    font_ = FMCreateFont(nullptr, face_, static_cast<uint32_t>(styleBits_), size_, &textMatrix_, rotation_, 0);
}

void UdxClipFilter::TakeTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (matrix)
        textMatrix_ = *matrix;
    else
        MtxIdentity(&textMatrix_);
    // The rectangle is copied and boundsPtr_ points at the copy, so the caller's may go away; a
    // null pointer records that there was none. The fill and outline records behind style are kept
    // by pointer and have to outlive the text.
    if (rect) boundsArg_ = *rect;
    boundsPtr_ = rect ? &boundsArg_ : nullptr;
    style_ = style ? *style : UdxStyle{};
}

int UdxClipFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    TakeTextGroup(style, matrix, rect);
    return next_->BeginTextGroup(style, matrix, rect);
}

int UdxClipFilter::EndTextGroup() {
    ReleaseFont();
    return next_->EndTextGroup();
}

int UdxClipFilter::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                int32_t rotation) {
    // A null fill or outline leaves the one taken from the text group in force.
    if (style && style->fill) style_.fill = style->fill;
    if (style && style->outline) style_.outline = style->outline;
    face_ = face;
    styleBits_ = styleBits;
    size_ = size;
    rotation_ = rotation;
    if (passThrough_) return next_->SetTextStyle(style, face, styleBits, size, rotation);
    RealiseFont();
    return UDX_OK;
}

int UdxClipFilter::DrawChar(uint32_t code, const POINT *point) {
    if (passThrough_) return next_->DrawChar(code, point);
    return DrawCharThroughChars(code, point);
}

int UdxClipFilter::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    if (passThrough_) return next_->DrawChars(count, codes, points);
    for (int i = 0; i < count; ++i)
        if (int r = DrawGlyph(codes[i], &points[i])) return r;
    return UDX_OK;
}

// Fetches the outline from font_, places it by the rotation, the text matrix and the position, and
// draws it with this filter's own PolyCurve, which does the clipping. An outline that yields no
// path draws nothing and is no error. The glyph memory is released on either way out.
int UdxClipFilter::DrawGlyph(uint16_t code, const POINT *position) {
    MemHandle handle = 0;
    void *address = nullptr;
    if (!FMGetGlyphOutline(font_, code, &handle, &address) || !address) return UDX_ERR_CLIP;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    int result = UDX_OK;
    if (UdxReadGlyphPath(address, &points, &nodes)) {
        const int count = static_cast<int>(points.size());
        UdxPlaceGlyph(points.data(), count, rotation_, textMatrix_, *position);
        result = PolyCurve(&style_, count, points.data(), nodes.data(), boundsPtr_, drawn_);
    }
    MemUnlock(handle);
    MemFree(handle);
    return result;
}

int UdxClipFilter::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                              int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text,
                              int length, const WorldRect *rect) {
    if (passThrough_)
        return next_->SimpleText(style, face, styleBits, size, rotation, matrix, points, text, length, rect);
    TakeTextGroup(style, matrix, rect);
    face_ = face;
    styleBits_ = styleBits;
    size_ = size;
    rotation_ = rotation;
    // The font is made for this one call and released below, also when a glyph fails and ends the
    // loop.
    RealiseFont();
    int result = UDX_OK;
    if (text && points) {
        // A length of 1 or more is taken as it is, so zero bytes inside the text are drawn too; 0
        // or less means that the text ends at its zero byte.
        for (int i = 0; length >= 1 ? i < length : text[i] != 0; ++i) {
            // The byte is widened with its sign: 0x41 stays 0x0041, but 0xE9 becomes 0xFFE9.
            const uint16_t code = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(text[i])));
            POINT at = points[i];
            result = DrawGlyph(code, &at);
            if (result) break;
        }
    }
    ReleaseFont();
    return result;
}

// ---- Paths ----

int UdxClipFilter::StrokeOutline(const POINT *points, const uint8_t *nodes, int count) {
    return UdxDrawOutline(this, nodes, points, count, style_.outline, flattening_, miterLimit_);
}

int UdxClipFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                             const WorldRect *bounds, WorldRect *drawn) {
    if (passThrough_) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    // DrawGlyph passes style_ itself, and UdxDrawOutline is handed this filter, so drawing it does
    // here can replace style_. The local copy keeps the style of this call, and style_ is set from
    // it again before the second outline step.
    const UdxStyle stored = style ? *style : UdxStyle{};
    style_ = stored;
    const WorldRect *storedBounds = bounds;
    drawn_ = drawn;
    // The low three bits equal to 1 mean no outline, which is also assumed when there is no
    // record. Bit 16 puts the outline under the fill: flags 18 strokes first and fills after,
    // flags 2 fills first, flags 17 does not stroke.
    const int flags = stored.outline ? stored.outline->flags : 1;
    const bool outlined = (flags & 7) != 1;
    const bool behind = (flags & 16) != 0;
    bool ok = true;
    if (outlined && behind) ok = StrokeOutline(points, nodes, count) != 0;
    if (ok && stored.fill && stored.fill->type != 0 && !IsPathWithoutPoints(combined_)) {
        UdxStyle fragments = stored;
        OutlineRecord none;
        if (stored.outline) {
            // The fragments go out with their outline switched off, or the device would also
            // stroke the edges made by the cut. The real outline is drawn by StrokeOutline from
            // the uncut path.
            none = *stored.outline;
            none.flags = 1;
            fragments.outline = &none;
        }
        FragmentTarget target = {next_, &fragments, storedBounds, drawn, nullptr, 0, 0};
        ok = GduClipPathToShape(points, nodes, count, &clip_, ForwardPolyCurve, &target) != 0;
    }
    style_ = stored;
    if (ok && outlined && !behind) ok = StrokeOutline(points, nodes, count) != 0;
    return ok ? UDX_OK : UDX_ERR_CLIP;
}

// ---- Primitives ----

int UdxClipFilter::EnsureNodeBuffer(int needed) {
    if (nodeBuffer_ && needed <= nodeBytes_) return 1;
    // The first buffer is the usual size; a longer primitive gets one of its own length.
    const int64_t size = needed > UDX_CLIP_NODE_BYTES ? needed : UDX_CLIP_NODE_BYTES;
    if (size > INT32_MAX) return 0;
    MemHandle handle = 0;
    uint8_t *buffer = nullptr;
    // The new buffer is had before the old one is freed, so a failure leaves the old one usable.
    // The contents are not carried over; callers write their node bytes after this call. A need of
    // 0 gives 12000 bytes, a need of 15000 gives 15000.
    if (!MemAllocLock(&handle, &buffer, static_cast<uint32_t>(size))) return 0;
    if (nodeHandle_) MemUnlockFree(&nodeHandle_);
    nodeHandle_ = handle;
    nodeBuffer_ = buffer;
    nodeBytes_ = static_cast<int>(size);
    return 1;
}

int UdxClipFilter::ClipPrimitive(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color,
                                 int op) {
    if (!EnsureNodeBuffer(0)) return UDX_ERR_CLIP;
    if (count <= 0 || IsPathWithoutPoints(combined_)) return UDX_OK;
    // Without a colour the primitive takes the one of the last clipped primitive that had one.
    if (color) color_ = *color;
    FragmentTarget target = {next_, nullptr, nullptr, nullptr, &color_, op, 0};
    return GduClipPathToShape(points, nodes, count, &clip_, ForwardPrimitive, &target) ? UDX_OK : UDX_ERR_FAILED;
}

int UdxClipFilter::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    if (passThrough_) return next_->FillPolygon(points, count, color);
    if (count <= 0) return EnsureNodeBuffer(0) ? UDX_OK : UDX_ERR_CLIP;
    // The clipping reads a figure as closed where it comes back to its first point: a
    // polygon that stops short of it gets its closing side.
    std::vector<POINT> closed(points, points + count);
    if (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y) closed.push_back(points[0]);
    const int n = static_cast<int>(closed.size());
    if (!EnsureNodeBuffer(n)) return UDX_ERR_CLIP;
    // An open triangle has four points by now and gets the nodes 08 40 40 48. The buffer can be
    // passed on to FillPath because the EnsureNodeBuffer(0) in ClipPrimitive never replaces an
    // existing buffer.
    std::memset(nodeBuffer_, 0x40, static_cast<size_t>(n));
    nodeBuffer_[0] = 0x08;
    nodeBuffer_[n - 1] |= 0x08;
    return FillPath(closed.data(), nodeBuffer_, n, color);
}

int UdxClipFilter::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    if (passThrough_) return next_->DrawPolyline(points, count, color);
    if (!EnsureNodeBuffer(count)) return UDX_ERR_CLIP;
    if (count <= 0) return UDX_OK;
    std::memset(nodeBuffer_, 0x40, static_cast<size_t>(count));
    nodeBuffer_[0] = 0x00;
    return ClipPrimitive(points, nodeBuffer_, count, color, OP_POLYLINE);
}

int UdxClipFilter::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (passThrough_) return next_->FillPath(points, nodes, count, color);
    return ClipPrimitive(points, nodes, count, color, OP_FILL);
}

int UdxClipFilter::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (passThrough_) return next_->StrokePath(points, nodes, count, color);
    return ClipPrimitive(points, nodes, count, color, OP_STROKE);
}

int UdxClipFilter::FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                       const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                       const WorldRect *bounds) {
    if (passThrough_) return next_->FillPathWithPattern(pattern, tile, count, points, nodes, color1, color2, bounds);
    if (count <= 0 || IsPathWithoutPoints(combined_)) return UDX_OK;
    PatternTarget target = {next_, pattern, tile, color1, color2, bounds, 0};
    if (!GduClipPathToShape(points, nodes, count, &clip_, ForwardPattern, &target)) return UDX_ERR_FAILED;
    return target.result;
}

// ---- Images ----

int UdxClipFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                             const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    if (passThrough_) return next_->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    if (IsPathWithoutPoints(combined_) || !imageRect) return UDX_OK;
    const WorldRect visible = bounds ? *bounds : *imageRect;
    AffineMatrix identity;
    MtxIdentity(&identity);
    const AffineMatrix *matrix = placement ? placement : &identity;

    // Without shear a rectangle clip needs no path: the image is passed on with a smaller visible
    // rectangle. Taking bounds after placing puts the corners in order again if the matrix mirrors
    // them.
    if (combined_.kind == GDU_SHAPE_RECT && !MtxHasShear(matrix)) {
        // The visible rectangle cut to the clip rectangle, in image coordinates.
        POINT corners[2] = {{visible.left, visible.bottom}, {visible.right, visible.top}};
        PlaceAbout(matrix, visible, corners, 2);
        WorldRect placed;
        MtxBoundsOfPoints(corners, 2, &placed);
        WorldRect clip = {combined_.b, combined_.a, combined_.d, combined_.c};
        if (!WorldRectIntersect(&placed, &clip)) return UDX_OK;
        AffineMatrix inverse = UdxPlacementAbout(visible, matrix);
        MtxInvert(&inverse);
        POINT back[2] = {{placed.left, placed.bottom}, {placed.right, placed.top}};
        MtxTransformPoints(back, &inverse, 2);
        WorldRect reduced;
        MtxBoundsOfPoints(back, 2, &reduced);
        AffineMatrix n;
        MtxIdentity(&n);
        // The device places about the lower-left corner of the rectangle it is given, which has
        // now moved, so the matrix is adjusted to keep the image still. Along one axis, with scale
        // 2, visible 0 to 100 and clip 100 to 200, the reduced range is 50 to 100 and n maps p to
        // 2p + 50. Placed about 50 that is 2(p - 50) + 50 + 50 = 2p, as before.
        MtxTranslate(&n, reduced.left - visible.left, reduced.bottom - visible.bottom);
        MtxConcat(&n, matrix);
        MtxTranslate(&n, visible.left - reduced.left, visible.bottom - reduced.bottom);
        return next_->DrawImage(style, image, kind, imageRect, &n, &reduced, word1, word2);
    }
    if (combined_.kind == GDU_SHAPE_PATH && next_->QueryCapability(UDX_CAP_IMAGE_CLIP, nullptr))
        return next_->DrawBitmap(style, image, kind, combined_.count, combined_.points, combined_.nodes, imageRect,
                                 bounds, placement, 0);

    // The frame as a path whose vector fill draws the image; the driver renders the fill
    // through the host draw procedure, which this filter takes over for the call.
    MemHandle pointHandle = 0, nodeHandle = 0;
    POINT *points = nullptr;
    uint8_t *nodes = nullptr;
    FillRecord *fill = static_cast<FillRecord *>(operator new(1668, std::nothrow));
    // If the first allocation fails the second is not tried and its handle is still 0, so the
    // cleanup tests each handle. The record comes from plain operator new and has to go back
    // through operator delete.
    if (!MemAllocLock(&pointHandle, &points, 5 * sizeof(POINT)) || !MemAllocLock(&nodeHandle, &nodes, 5) || !fill) {
        if (pointHandle) MemUnlockFree(&pointHandle);
        if (nodeHandle) MemUnlockFree(&nodeHandle);
        operator delete(fill);
        return UDX_ERR_NO_MEMORY;
    }
    std::memset(fill, 0, 1668);
    const WorldRect &f = *imageRect;
    const POINT frame[5] = {{f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}, {f.left, f.top}};
    std::memcpy(points, frame, sizeof frame);
    PlaceAbout(matrix, visible, points, 5);
    WorldRect b;
    MtxBoundsOfPoints(points, 5, &b);
    const uint8_t frameNodes[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    std::memcpy(nodes, frameNodes, 5);
    ImageTileArgs args = {this, style, image, kind, imageRect, placement, bounds, word1, word2};
    fill->type = 10;
    fill->tiled.tileData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&args));
    // The tile is 20 larger than the placed frame in both directions, whichever way the bounds
    // run: 100 to 300 gives 220.
    fill->tiled.tileWidth = (b.right > b.left ? b.right - b.left : b.left - b.right) + 20;
    fill->tiled.tileHeight = (b.top > b.bottom ? b.top - b.bottom : b.bottom - b.top) + 20;
    fill->tiled.tileFlags = 2;
    fill->tiled.pictureRect[0] = b.left;
    fill->tiled.pictureRect[1] = b.top;
    fill->tiled.pictureRect[2] = b.right;
    fill->tiled.pictureRect[3] = b.bottom;
    UdxHostCallbacks tile = {};
    tile.draw = DrawImageTile;
    tile.userData = reinterpret_cast<uintptr_t>(&args);
    UdxHostCallbacks previous = {};
    // The previous callbacks are saved here and must be put back before args and fill go away,
    // since the installed one points at args. The PolyCurve in between is this filter's own, so
    // the frame is cut to the clip before the device fills it.
    next_->SetHostCallbacks(&tile, &previous);
    UdxStyle only = {};
    only.fill = fill;
    const int result = PolyCurve(&only, 5, points, nodes, &b, nullptr);
    next_->SetHostCallbacks(&previous, nullptr);
    MemUnlockFree(&pointHandle);
    MemUnlockFree(&nodeHandle);
    operator delete(fill);
    return result;
}

int UdxClipFilter::DrawImageTile(UdxFront *context, uint32_t item, uintptr_t data) {
    const ImageTileArgs *a = reinterpret_cast<const ImageTileArgs *>(item ? static_cast<uintptr_t>(item) : data);
    if (!a || !context) return 0;
    // The image goes to the context's last device with the arguments DrawImage was given. It is
    // not cut here, because the frame whose fill is being painted has been cut already.
    UdxDevice *driver = context->FindLastDevice();
    if (!driver) return 0;
    driver->DrawImage(a->style, a->image, a->kind, a->imageRect, a->placement, a->bounds, a->word1, a->word2);
    return 1;
}

// ---- Making ----

UdxDevice *UdxMakeClipFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    // Missing arguments or a miter limit of 0 give the default.
    const int32_t miter = args && args->miterLimit ? args->miterLimit : UDX_DEFAULT_MITER;
    return new (std::nothrow) UdxClipFilter(owner, next, 1, miter);
}

void UdxRegisterClipFilter(void) { UdxRegisterFilter(UDX_FILTER_CLIP, UdxMakeClipFilter); }

GduShape UdxPathShape(int count, const POINT *points, const uint8_t *nodes) {
    // The count is not checked: 0 gives the empty path, which as a clip admits nothing. The arrays
    // have to outlive the shape.
    GduShape shape = {};
    shape.kind = GDU_SHAPE_PATH;
    shape.count = count;
    shape.points = points;
    shape.nodes = nodes;
    return shape;
}
