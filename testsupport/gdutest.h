// What the rendering library's tests share: a configuration (the ink catalogue the
// start-up loads lives in its data directory), the resource library (the start-up
// loads its pattern bitmap) and a start of the library for the life of a test.
#pragma once

#include <windows.h>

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

}  // namespace gdutest
