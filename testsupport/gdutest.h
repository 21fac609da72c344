// What the rendering library's tests share: a configuration (the ink catalogue the
// start-up loads lives in its data directory), the resource library (the start-up
// loads its pattern bitmap) and a start of the library for the life of a test.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "testsupport/colourenv.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"
#include "base/base.h"

namespace gdutest {

// A node-typed path built point by point.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    // Straight segments through the corners; closed ones end on a copy of the first.
    void Polygon(const std::vector<POINT> &corners, uint8_t start = 0x0C, bool closed = true) {
        for (size_t i = 0; i < corners.size(); ++i) Add(corners[i].x, corners[i].y, i == 0 ? start : 0x40);
        if (closed) Add(corners[0].x, corners[0].y, 0x48);
    }
    int Count() const { return static_cast<int>(points.size()); }
};

// The configuration and resources the start-up needs, with an empty ink catalogue.
struct Environment {
    colourtest::ColourConfig config;
    Environment() {
        const std::string inks = config.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE);
        colourtest::WriteFile(inks, "", 0);
    }
};

// The library and the font manager, which draws the characters.
struct Started {
    Environment environment;
    int ok;
    int fonts = 0;
    Started() {
        ok = environment.config.ok() ? GduInit() : 0;
        fonts = ok && FMStartup();
    }
    ~Started() {
        if (fonts) FMShutdown();
        if (ok) GduTerm();
    }
};

// A clip of realistic size, in device pixels of a 640 x 480 surface: 300 star-shaped
// outlines of 17 to 77 points in a 20 x 15 grid of 24-pixel cells, and one wavy outline
// of 5,927 points beside them (longer than one polygon of the flattening), 20,000 points
// in all, each outline closed on a copy of its first point.
struct ManyOutlines {
    static constexpr int kWidth = 640, kHeight = 480;
    std::vector<POINT> points;
    std::vector<int32_t> counts;
    ManyOutlines() {
        const double pi = 3.14159265358979323846;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
        };
        auto outline = [&](int n, double cx, double cy, auto radius) {
            for (int k = 0; k < n; ++k) {
                const double a = 2 * pi * k / n, r = radius(a);
                points.push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                                  static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
            }
            points.push_back(points[points.size() - n]);
            counts.push_back(n + 1);
        };
        for (int i = 0; i < 300; ++i)
            outline(16 + (i * 37) % 61, 12 + 24 * (i % 20), 12 + 24 * (i / 20), [&](double) { return 5 + 6 * next(); });
        outline(5926, 560, 400, [](double a) { return 50 + 20 * std::sin(7 * a); });
    }
    int Polygons() const { return static_cast<int>(counts.size()); }
    // The same outlines as a node-typed path in logical units of 100 per pixel with y up
    // (window extent 100 times the viewport's, viewport origin at the bottom left).
    Path InHundredths() const {
        Path path;
        size_t at = 0;
        for (int32_t n : counts) {
            for (int32_t k = 0; k < n; ++k) {
                const POINT &p = points[at + k];
                path.Add(p.x * 100, (kHeight - p.y) * 100, k == 0 ? 0x08 : k == n - 1 ? 0x48 : 0x40);
            }
            at += static_cast<size_t>(n);
        }
        return path;
    }
    // What GDI's own poly-polygon paints of device points, in black, alternate mode.
    static void PaintPolygons(HDC dc, const std::vector<POINT> &points, const std::vector<int32_t> &counts) {
        const int mode = SetPolyFillMode(dc, ALTERNATE);
        HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        std::vector<INT> n(counts.begin(), counts.end());
        PolyPolygon(dc, points.data(), n.data(), static_cast<int>(n.size()));
        SelectObject(dc, brush);
        SelectObject(dc, pen);
        SetPolyFillMode(dc, mode);
    }
    void PaintReference(HDC dc) const { PaintPolygons(dc, points, counts); }
};

}  // namespace gdutest
