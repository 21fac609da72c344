// Rectangles in page units, y growing upwards.
#include <cstdint>

#include "base/utils.h"

namespace {

// Sides wrap like the 32-bit arithmetic they model instead of overflowing.
int32_t AddWrapped(int32_t a, int32_t b) {
    // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void WorldRectSet(WorldRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
}

WorldRect *WorldRectSetEmpty(WorldRect *rect) {
    WorldRectSet(rect, 1, -1, -1, 1);
    return rect;
}

int WorldRectIsEmpty(const WorldRect *rect) {
    return !(rect->left < rect->right && rect->bottom < rect->top);
}

// A side that wraps can pass its opposite, so a non-empty rectangle moved too far may test as
// empty.
void WorldRectOffset(WorldRect *rect, int32_t dx, int32_t dy) {
    rect->left = AddWrapped(rect->left, dx);
    rect->right = AddWrapped(rect->right, dx);
    rect->top = AddWrapped(rect->top, dy);
    rect->bottom = AddWrapped(rect->bottom, dy);
}

int WorldRectUnion(WorldRect *rect, const WorldRect *other) {
    // Replacing an empty rectangle keeps its placeholder sides out of the result, so a running
    // union can start from WorldRectSetEmpty.
    if (WorldRectIsEmpty(rect)) {
        *rect = *other;
    } else if (!WorldRectIsEmpty(other)) {
        if (other->left < rect->left) rect->left = other->left;
        if (other->bottom < rect->bottom) rect->bottom = other->bottom;
        if (other->right > rect->right) rect->right = other->right;
        if (other->top > rect->top) rect->top = other->top;
    }
    return !WorldRectIsEmpty(rect);
}

int WorldRectIntersect(WorldRect *rect, const WorldRect *other) {
    // Sides only move inwards, so an empty input stays empty. Spans 0 to 10 and 20 to 30 leave
    // left 20 and right 10: the result is 0 and rect keeps the crossed sides.
    if (other->left > rect->left) rect->left = other->left;
    if (other->bottom > rect->bottom) rect->bottom = other->bottom;
    if (other->right < rect->right) rect->right = other->right;
    if (other->top < rect->top) rect->top = other->top;
    return !WorldRectIsEmpty(rect);
}

int WorldRectPtIn(const WorldRect *rect, int32_t x, int32_t y) {
    // Left and right are not sorted, so a rectangle from WorldRectSetEmpty contains no point,
    // while one of zero width still contains the points on its line.
    if (x < rect->left || x > rect->right) return 0;
    const int32_t low = rect->bottom < rect->top ? rect->bottom : rect->top;
    const int32_t high = rect->bottom < rect->top ? rect->top : rect->bottom;
    return y >= low && y <= high;
}

// A non-empty rectangle tests as empty once flipped; a second flip restores it.
void WorldRectFlip(WorldRect *rect) {
    const int32_t top = rect->top;
    rect->top = rect->bottom;
    rect->bottom = top;
}
