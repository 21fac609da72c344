/* Conversions from double to 32-bit integers shared by the geometry code. Out-of-range
 * values saturate (and NaN gives 0) instead of being undefined. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GEOROUND_H
#define NORVA_GRAPHICS_GEOMETRY_GEOROUND_H

#include <cstdint>

inline int32_t GeoTruncate(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    if (!(v == v)) return 0;
    return static_cast<int32_t>(v);
}

// Half away from zero: zero itself takes the negative offset, which truncates back to 0.
inline int32_t GeoRound(double v) { return GeoTruncate(v > 0 ? v + 0.5 : v - 0.5); }

inline int32_t GeoSaturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

#endif
