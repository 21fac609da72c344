#include "graphics/geometry/udxcoordlimit.h"

#include "graphics/geometry/gduengine.h"

namespace {
int32_t g_tolerance = 4095;
}

int UdxGetCoordLimitMode(void) { return g_tolerance == 131071 ? 0 : 1; }

int UdxSetCoordLimitMode(int mode) {
    const int before = UdxGetCoordLimitMode();
    if (mode == UDX_COORD_LIMIT_WIDE)
        g_tolerance = 131071;
    else if (mode == UDX_COORD_LIMIT_FINE)
        g_tolerance = 4095;
    return before;
}

int32_t UdxCoordTolerance(void) { return g_tolerance; }

int UdxCombinePaths(POINT *points, uint8_t *nodes, int count, int32_t *groups, int op, POINT *outPoints,
                    uint8_t *outNodes, int *outCount, int *outFlag) {
    const int result = GduCombinePaths(points, nodes, count, groups, op, outPoints, outNodes, outCount, outFlag);
    if (outFlag && *outFlag && outCount && outNodes) {
        for (int i = 0; i < *outCount; ++i)
            if ((outNodes[i] & 0x08) && (outNodes[i] & 0xC0) != 0) outNodes[i] &= static_cast<uint8_t>(~0x04);
    }
    return result;
}
