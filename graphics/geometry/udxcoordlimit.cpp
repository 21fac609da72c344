/*
 * Keeps one process-wide tolerance behind a two-state mode and hands path combination to
 * GduCombinePaths in two forms. One passes the caller's groups and operation through and then
 * adjusts node flags in the result; the other derives the groups from the figure starts and looks
 * the operation up from two modes.
 */
#include "graphics/geometry/udxcoordlimit.h"

#include "graphics/geometry/gduengine.h"

#include <vector>

namespace {
int32_t g_tolerance = 4095;
}

// The mode is derived from the tolerance, so this value must stay equal to the one the setter
// stores for wide.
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

int UdxPathClipCleanNodes(const POINT *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                          POINT *outPoints, uint8_t *outNodes, int *outCount, int *outFlag) {
    const int result = GduCombinePaths(points, nodes, count, groups, op, outPoints, outNodes, outCount, outFlag);
    if (outFlag && *outFlag && outCount && outNodes) {
        // A node 0x4C becomes 0x48, while 0x0C has no type bits and stays.
        for (int i = 0; i < *outCount; ++i)
            if ((outNodes[i] & 0x08) && (outNodes[i] & 0xC0) != 0) outNodes[i] &= static_cast<uint8_t>(~0x04);
    }
    return result;
}

int UdxPathBooleanSimple(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                         int *outCount, int modeA, int modeB, int *outFlag) {
    static const int kOps[2][2] = {{GDU_OP_UNION, GDU_OP_A_MINUS_B}, {GDU_OP_B_MINUS_A, GDU_OP_INTERSECT}};
    // Cleared before the argument check, so a refused call also leaves zeros behind.
    if (outCount) *outCount = 0;
    if (outFlag) *outFlag = 0;
    if (!points || !nodes || !outPoints || !outNodes || !outCount || !outFlag || count < 1 || (modeA & ~1) ||
        (modeB & ~1))
        return 0;
    // A group starts at every figure start; the list ends with the count twice, so the
    // group count stops there.
    std::vector<int32_t> groups(1, 0);
    // Starts at 1 because node 0 opens the first group whatever its flags. Five nodes with a
    // second start at 3 give 0, 3, 5, 5.
    for (int i = 1; i < count; ++i)
        if ((nodes[i] & 0xC0) == 0) groups.push_back(i);
    groups.push_back(count);
    groups.push_back(count);
    return GduCombinePaths(points, nodes, count, groups.data(), kOps[modeA][modeB], outPoints, outNodes, outCount,
                           outFlag);
}
