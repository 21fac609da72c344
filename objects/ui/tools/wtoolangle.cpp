// The tools' shared angle constraint.
#include "objects/ui/tools/wtoolangle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/geometry/geometry.h"

namespace {
// Snaps a dragged point to fixed directions around an origin, keeping its distance. One
// process-wide step serves every caller, and ConstrainAngle measures, rounds and rebuilds the
// point in one call.
int32_t g_step = 15000000;
const int kCtrl = 8;

int32_t Truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}  // namespace

int32_t GetConstrainAngleStep() { return g_step; }
void SetConstrainAngleStep(int32_t step) { g_step = step; }

int ConstrainAngle(UINT flags, POINT *point, int32_t x0, int32_t y0) {
    if (point == nullptr || g_step == 0 || !(flags & kCtrl)) return 0;
    const int64_t step = std::llabs(static_cast<int64_t>(g_step));
    int64_t r = std::llabs(static_cast<int64_t>(point->x) - x0);
    // A point straight above or below the origin has no x distance; its y distance then keeps the
    // reference arm from having no length.
    if (r == 0) r = std::llabs(static_cast<int64_t>(point->y) - y0);
    const int32_t reach = static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX - static_cast<int64_t>(std::abs(x0))));
    const int32_t a = GeoAngleBetween(x0, y0, x0 + reach, y0, point->x, point->y);
    // With 15 degree steps, 22500000 gives (22500000 + 7500000) / 15000000 = 2, so 30 degrees.
    const int64_t n = (std::llabs(static_cast<int64_t>(a)) + step / 2) / step;
    int64_t snapped = n * step;
    if (a <= 0) snapped = -snapped;
    const double length = std::hypot(static_cast<double>(point->x) - x0, static_cast<double>(point->y) - y0);
    const double radians = snapped * 1e-6 * 0.017453292519943;
    point->x = Truncated(x0 + length * std::cos(radians));
    point->y = Truncated(y0 + length * std::sin(radians));
    return kCtrl;
}
