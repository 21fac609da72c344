// The page of many filled shapes the output benchmarks write (the PostScript driver, the
// token metafile): the same shapes from one seed, drawn through a drawing context, and
// listed in a text file (kind, box in points, CMYK in percent, outlined) for the anchor
// that draws them on the other writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drawing/drawing.h"
#include "graphics/colour/colour.h"
#include "testsupport/seeded.h"

namespace benchshapes {

constexpr int32_t kInch = 254000;
constexpr int32_t kPoint = kInch / 72;

struct Shape {
    int kind;        // 0 rectangle, 1 circle
    int x, y, size;  // points from the page's lower left corner
    int c, m, yellow, k;
    int outlined;
};

inline std::vector<Shape> Make(int count) {
    std::vector<Shape> shapes;
    testsupport::SeededRange next(12345);
    for (int i = 0; i < count; ++i)
        shapes.push_back({next(2), 18 + next(560), 18 + next(740), 2 + next(30), next(101), next(101), next(101),
                          next(101), next(4) == 0});
    return shapes;
}

inline bool List(const std::vector<Shape> &shapes, const char *path) {
    FILE *f = std::fopen(path, "w");
    if (!f) return false;
    for (const Shape &s : shapes)
        std::fprintf(f, "%d %d %d %d %d %d %d %d %d\n", s.kind, s.x, s.y, s.size, s.c, s.m, s.yellow, s.k,
                     s.outlined);
    return std::fclose(f) == 0;
}

// Each shape one PolyCurve on a 6-inch page centred on the origin; a quarter outlined
// half a point wide in black.
inline void Draw(UdxFront *ctx, const std::vector<Shape> &shapes) {
    OutlineRecord outline, none;
    std::memset(&outline, 0, sizeof outline);
    std::memset(&none, 0, sizeof none);
    none.flags = 1;  // no outline
    outline.flags = 2;
    outline.width = kPoint / 2;
    outline.stretch = 100;
    outline.color = ClrMakeCmykPercent(0, 0, 0, 100);
    for (const Shape &s : shapes) {
        FillRecord fill;
        std::memset(&fill, 0, sizeof fill);
        fill.type = FILL_UNIFORM;
        fill.uniform.color = ClrMakeCmykPercent(s.c, s.m, s.yellow, s.k);
        const int32_t left = -3 * kInch + s.x * kPoint, bottom = -3 * kInch + s.y * kPoint;
        const int32_t side = s.size * kPoint;
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        if (s.kind == 0) {
            points = {{left, bottom}, {left + side, bottom}, {left + side, bottom + side}, {left, bottom + side},
                      {left, bottom}};
            nodes = {0x08, 0x40, 0x40, 0x40, 0x48};
        } else {
            const int32_t r = side / 2, cx = left + r, cy = bottom + r, k = static_cast<int32_t>(r * 0.5523);
            points = {{cx + r, cy},     {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},     {cx - k, cy + r},
                      {cx - r, cy + k}, {cx - r, cy},     {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r},
                      {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}};
            nodes = {0x08, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x88};
        }
        UdxStyle style = {&fill, s.outlined ? &outline : &none, nullptr, nullptr, nullptr};
        const WorldRect bounds = {left, bottom + side, left + side, bottom};
        UdxPolyCurve(ctx, &style, static_cast<int>(points.size()), points.data(), nodes.data(), &bounds, nullptr);
    }
}

}  // namespace benchshapes
