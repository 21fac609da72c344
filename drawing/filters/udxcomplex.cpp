// The complex-object filter's paths: outlines and fills drawn in parts.
#include "drawing/filters/udxcomplex.h"

#include <new>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/filters/udxclip.h"
#include "drawing/udxfactory.h"
#include "drawing/udxfront.h"
#include "drawing/filters/udxpsfill.h"
#include "drawing/udxtile.h"

namespace {

// Draws a styled path in parts when the next device cannot take its fill or outline as they are.
// PolyCurve asks for the device's capabilities and passes the path on whole if both are accepted;
// otherwise it strokes through UdxDrawOutline and fills through FillByType, between BeginGroup and
// EndGroup. FillByType picks a way by record type: a plain path fill, bands inside a temporary
// clip, a pattern, a tile, or flat grey as the last resort. The parts return 0 for success, the
// first failure skips the later parts, and a clip pushed for a fill is removed before the fill
// returns.
int Stroke(UdxDevice *self, const OutlineRecord *outline, int count, const POINT *points, const uint8_t *nodes,
           int32_t flattening, int32_t miterLimit) {
    if (outline->flags & 0x0001) return 0;
    return UdxDrawOutline(self, nodes, points, count, outline, flattening, miterLimit) ? 0 : 100;
}

}  // namespace

int UdxDrawDeviceTileFill(UdxDevice *next, UdxFront *owner, int count, const POINT *points, const uint8_t *nodes,
                          const FillRecord *fill, const WorldRect *bounds) {
    // Types 9 to 11 are the tiled ones; others give 200, and a tile that cannot be made gives 201.
    if (fill->type < 9 || fill->type > 11) return 200;
    FillRecord fitted;
    // Fitting changes the tile's measures, so it works on a copy and the caller's record stays as
    // it was. The copy must live until the fill is done, because its size fields are passed by
    // address.
    UdxCopyFillRecord(&fitted, fill);
    UdxFitTextureTile(&fitted, bounds);
    UdxFront *tile = next->BeginFillTile(&fitted);
    if (!tile) return 201;
    UdxImage *image = nullptr;
    // A tile context that was begun has to be ended in exactly one way: EndFillTile turns it into
    // an image once the content is drawn, and DiscardFillTile drops it if the setup or the drawing
    // fails.
    if (owner && owner->CopyIntoContext(tile) == 0 && tile->DrawFillTileContent(fitted.tiled.tileData) != 0)
        image = next->EndFillTile(tile);
    else next->DiscardFillTile(tile);
    if (!image) return 201;
    int result = next->FillPathWithTile(image, &fitted.tiled.tileWidth, count, points, nodes, bounds, bounds);
    next->ReleaseFillTile(image);
    return result;
}

int UdxComplexObjectFilter::Grey(int count, const POINT *points, const uint8_t *nodes) {
    // Stands in for a fill the device cannot show, so that the shape is still painted.
    const ClrColor grey = {CLR_RGB, 5, 0, {128, 128, 128, 0}};
    return Next()->FillPath(points, nodes, count, &grey);
}

int UdxComplexObjectFilter::FillByType(const FillRecord *fill, int count, const POINT *points, const uint8_t *nodes,
                                       const WorldRect *b) {
    UdxDevice *next = Next();
    GduShape shape = UdxPathShape(count, points, nodes);
    switch (fill->type) {
    case 1: {
        if (next->QueryCapability(UDX_CAP_FILL_PATH, nullptr)) return next->FillPath(points, nodes, count, &fill->uniform.color);
        // Without path fills the shape becomes a clip and its bounds are painted through it. If
        // the clip is refused there is nothing to remove, so the error goes straight back.
        int r = next->AddClippingRegion(&shape, 1, 1);
        if (r) return r;
        POINT rect[5];
        uint8_t rectNodes[5];
        GduMakeRectPath(b->left, b->top, b->right, b->bottom, rect, rectNodes);
        next->FillPath(rect, rectNodes, 5, &fill->uniform.color);
        next->RemoveLastClippingRegion();
        return 0;
    }
    case 2: {
        int r = next->AddClippingRegion(&shape, 1, 1);
        if (r) return r;
        const int steps = next->GetFountainSteps();
        POINT quad[4];
        int32_t start = 0, end = 0;
        int ok = 0;
        // The bands cover more than the shape, and the clip pushed above trims them. Kinds 1 and 4
        // first need the frame, and skip the bands if it cannot be had. An unknown kind leaves ok
        // at 0 and ends as 100, after the clip is removed.
        switch (fill->fountain.kind) {
        case 1:
            ok = UdxFountainFrame(points, count, b, b, fill, quad, &start, &end) &&
                 UdxLinearFountainBands(next, quad, start, end, fill, steps, 1);
            break;
        case 2: ok = UdxRadialFountainBands(next, fill, b, 1, steps, flattening_); break;
        case 3: ok = UdxConicalFountainBands(next, b, fill, steps); break;
        case 4:
            ok = UdxFountainFrame(points, count, b, b, fill, quad, &start, &end) &&
                 UdxSquareFountainBands(next, quad, b, fill, 1, steps);
            break;
        default: break;
        }
        next->RemoveLastClippingRegion();
        return ok ? 0 : 100;
    }
    case 6:
        // The clip is pushed only when the device has the capability. If the drawing then yields
        // nothing, the clip is already gone when the grey fill takes over.
        if (next->QueryCapability(UDX_CAP_POSTSCRIPT_FILLS, fill) && next->AddClippingRegion(&shape, 1, 1) == 0) {
            int drawn = UdxDrawPostScriptFill(Owner(), &fill->postScript, b);
            next->RemoveLastClippingRegion();
            if (drawn) return 0;
        }
        return Grey(count, points, nodes);
    case 7:
    case 8:
        if (next->QueryCapability(UDX_CAP_POSTSCRIPT_FILLS, fill))
            return next->FillPathWithPattern(reinterpret_cast<const void *>(static_cast<uintptr_t>(fill->twoColor.pattern)),
                                             &fill->twoColor.tileWidth, count, points, nodes, &fill->twoColor.foreground,
                                             &fill->twoColor.background, b);
        return Grey(count, points, nodes);
    case 9:
    case 10:
    case 11:
        if (next->QueryCapability(UDX_CAP_POSTSCRIPT_FILLS, fill))
            return UdxDrawDeviceTileFill(next, Owner(), count, points, nodes, fill, b);
        // A device that fills with tiles itself but strokes no outline takes the fill alone.
        if (next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill) == 1) {
            const UdxStyle alone = {fill, nullptr, nullptr, nullptr, nullptr};
            return next->PolyCurve(&alone, count, points, nodes, b, nullptr);
        }
        return Grey(count, points, nodes);
    // Other types draw nothing and count as success, so an outline that follows is still drawn.
    default: return 0;
    }
}

int UdxComplexObjectFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                      const WorldRect *bounds, WorldRect *drawn) {
    const FillRecord *fill = style ? style->fill : nullptr;
    const OutlineRecord *outline = style ? style->outline : nullptr;
    UdxDevice *next = Next();
    // A path without points has nothing to break up: the driver answers for it.
    if (count < 1 || !points || !nodes) return next->PolyCurve(style, count, points, nodes, bounds, drawn);
    WorldRect b = {};
    if (bounds) b = *bounds;
    else GduGetPointsBounds(points, count, &b);
    FillRecord resolved;
    const int relative = ResolveRelativeTile(fill, &resolved, &b);
    // A missing fill or outline counts as accepted, so it never causes the path to be broken up.
    const int fillOk = fill ? next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill) : 1;
    const int outlineOk = outline ? next->QueryCapability(UDX_CAP_OUTLINE, outline) : 1;
    UdxStyle absolute = {};
    if (relative) {
        // A device that understands relative tiles gets the original style when the path goes on
        // whole; another gets a copy of the style with the sizes resolved against the bounds.
        // Drawing in parts uses the resolved record in either case.
        const int keepsPercent = next->QueryCapability(UDX_CAP_RELATIVE_TILES, fill);
        fill = &resolved;
        if (!keepsPercent && fillOk == 1 && outlineOk == 1) {
            absolute = *style;
            absolute.fill = &resolved;
            style = &absolute;
        }
    }
    if (fillOk == 1 && outlineOk == 1) return next->PolyCurve(style, count, points, nodes, bounds, drawn);

    BeginGroup();
    int result = 0;
    // Bit 0x0010 puts the outline under the fill and 0x0001 means none. Flags 0x10 stroke here,
    // flags 0 stroke after the fill, and flags 0x11 do neither. A path without a closed figure
    // gets no fill.
    if (outline && !(outline->flags & 0x0001) && (outline->flags & 0x0010))
        result = Stroke(this, outline, count, points, nodes, flattening_, miterLimit_);
    if (!result && fill && fill->type && GduPathHasClosedFigure(nodes, count))
        result = FillByType(fill, count, points, nodes, &b);
    if (!result && outline && !(outline->flags & 0x0011))
        result = Stroke(this, outline, count, points, nodes, flattening_, miterLimit_);
    // The group is closed on failure too, so that the device's groups stay balanced.
    EndGroup();
    return result;
}

int UdxComplexObjectFilter::SetMitreAngle(int32_t angle) {
    miterLimit_ = angle;
    return 0;
}

UdxDevice *UdxMakeComplexObjectFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    // The filter starts with a limit of 45000000, which stays unless the arguments bring one other
    // than 0.
    UdxComplexObjectFilter *filter = new (std::nothrow) UdxComplexObjectFilter(owner, next, 1, 45000000);
    // The device's angle arrives through the filter's own slot, as for every maker.
    if (filter && args && args->miterLimit) filter->SetMitreAngle(args->miterLimit);
    return filter;
}
