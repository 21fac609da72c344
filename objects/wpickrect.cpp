// Pick rectangles around world points.
#include "objects/wpickrect.h"

#include <algorithm>

#include "graphics/cgi/cgi.h"

// With no context the point counts as device pixels and the square stays untransformed.
void MakePickRect(CGIContext *ctx, int32_t x, int32_t y, RECT *rect, int halfSize) {
    if (rect == nullptr) return;
    const POINT world = {x, y};
    POINT device = world;
    if (ctx != nullptr) CGILPtoDP(ctx, &world, &device, 1);
    const POINT corners[2] = {{device.x - halfSize, device.y - halfSize}, {device.x + halfSize, device.y + halfSize}};
    POINT w[2] = {corners[0], corners[1]};
    // With halfSize 5, device (100, 100) gives corners (95, 95) and (105, 105). The mapping may
    // flip y, hence the min and max below.
    if (ctx != nullptr) CGIDPtoLP(ctx, corners, w, 2);
    *rect = RECT{std::min(w[0].x, w[1].x), std::max(w[0].y, w[1].y), std::max(w[0].x, w[1].x), std::min(w[0].y, w[1].y)};
    if (rect->left == rect->right) rect->right = rect->left + 1;
    // Grows top, the larger y.
    if (rect->top == rect->bottom) rect->top = rect->bottom + 1;
}
