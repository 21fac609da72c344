// The complex-fill filter: outline behind, fill, content part by part, outline on top.
#include "drawing/filters/udxcomplexfill.h"

#include <new>

#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "drawing/filters/udxclip.h"

namespace {

// Draws objects whose style carries a container; other styles go straight to the next device.
// PolyCurve cuts the style into one component per call, so the next device sees a plain outline or
// a plain fill and no container. The content does not travel as a style: DrawContent sets a clip
// on the next device, then asks the last device of the chain to call the host, which draws inside
// that clip. A clip that was added is removed again before the following step, and the record's
// drawn word is cleared while it is still in force.
const int kCancelled = 50;

// The end of the part that starts at `from`: marked nodes (bit 1), then unmarked ones.
int PartEnd(const uint8_t *nodes, int count, int from) {
    // Node bytes 02 00 00 02 00 give 3 from index 0 and 5 from index 3, so that path has two
    // parts. For from below count the result is at least from + 1, which keeps the loop in
    // DrawContent moving.
    int at = from;
    while (at < count && (nodes[at] & 0x02)) ++at;
    while (at < count && !(nodes[at] & 0x02)) ++at;
    return at;
}

}  // namespace

int UdxComplexFillFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                    const WorldRect *bounds, WorldRect *drawn) {
    if (!style || !style->container) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    const OutlineRecord *outline = style->outline;
    const bool behind = outline && (outline->flags & OUTLINE_BEHIND_FILL);
    const UdxStyle outlineOnly = {nullptr, outline, nullptr, nullptr, nullptr};
    if (outline && behind) next_->PolyCurve(&outlineOnly, count, points, nodes, bounds, drawn);
    int result = 0;
    if (style->fill) result = DrawFill(style, count, points, nodes, bounds, drawn);
    // A path without the closed flag has no inside to clip to and gets no content. When content is
    // drawn, its result takes the place of the fill's.
    if (nodes && count > 0 && GduPathHasClosedFlag(count, nodes))
        result = DrawContent(static_cast<UdxContainerRecord *>(const_cast<void *>(style->container)), count, points,
                             nodes);
    if (outline && !behind) next_->PolyCurve(&outlineOnly, count, points, nodes, bounds, drawn);
    return result;
}

int UdxComplexFillFilter::DrawFill(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                   const WorldRect *bounds, WorldRect *drawn) {
    const UdxStyle fill = {style->fill, nullptr, style->lens, nullptr, nullptr};
    if (!style->lens || !bounds) return next_->PolyCurve(&fill, count, points, nodes, bounds, drawn);
    // Under a lens the fill covers the bounds, clipped to the path.
    const GduShape clip = UdxPathShape(count, points, nodes);
    // A refused clip ends the fill here, with nothing drawn and nothing to remove.
    if (int r = next_->AddClippingRegion(&clip, 1, 1)) return r;
    POINT rect[5];
    uint8_t rectNodes[5];
    GduMakeRectPath(bounds->left, bounds->top, bounds->right, bounds->bottom, rect, rectNodes);
    const int result = next_->PolyCurve(&fill, 5, rect, rectNodes, bounds, drawn);
    static_cast<UdxContainerRecord *>(const_cast<void *>(style->container))->drawn = 0;
    next_->RemoveLastClippingRegion();
    return result;
}

int UdxComplexFillFilter::DrawContent(UdxContainerRecord *container, int count, const POINT *points,
                                      const uint8_t *nodes) {
    UdxDevice *driver = FindLastDevice();
    for (int from = 0; from < count;) {
        const int end = PartEnd(nodes, count, from);
        const int n = end - from;
        WorldRect partBounds;
        MtxBoundsOfPoints(points + from, n, &partBounds);
        // A part outside the visible area costs neither a clip nor a host call.
        if (next_->IsRectVisible(&partBounds)) {
            const GduShape clip = UdxPathShape(n, points + from, nodes + from);
            if (int r = next_->AddClippingRegion(&clip, 1, 1)) return r;
            const int answer = driver->CallHostProc1(container->hostData);
            container->drawn = 0;
            next_->RemoveLastClippingRegion();
            // Tested only after the clip is gone, so a host that stops the drawing leaves no clip
            // behind.
            if (!answer) return kCancelled;
        }
        from = end;
    }
    return 0;
}

UdxDevice *UdxMakeComplexFillFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *) {
    return new (std::nothrow) UdxComplexFillFilter(owner, next);
}
