// The geometry half of a recording device for the interpreter tests: polylines,
// box fills and whole polygons become lines of text in g_calls, in the order the
// engine sends them. Tests add their own text, metric and phase slots.
#pragma once
#include <string>
#include <vector>

#include "engine/zrint.h"

inline std::vector<std::string> g_calls;

inline std::string Points(int32_t count, const int16_t *points) {
    std::string s = std::to_string(count) + ":";
    for (int32_t i = 0; i < 2 * count; ++i) s += " " + std::to_string(points[i]);
    return s;
}

inline void RecPolyline(DlState *, int32_t count, const int16_t *points) {
    g_calls.push_back("polyline " + Points(count, points));
}
inline void RecFillBox(DlState *, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    g_calls.push_back("box " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
                      " " + std::to_string(y2));
}
inline void RecFillPolygon(DlState *, int32_t count, const int16_t *points) {
    g_calls.push_back("polygon " + Points(count, points));
}
