// The curve editor's one-value node operation: reduction of the selected nodes.
#include "graphics/curves/crvnodeop.h"

#include "graphics/curves/crvcmd.h"

int CrvNodeOperation(int capacity, POINT *points, uint8_t *nodes, int count, int value) {
    if (points == nullptr || nodes == nullptr || count < 0 || count > capacity || value < 0) return -1;
    if (count == 0) return 0;
    const int result = CrvReduceSelectedNodes(points, nodes, count, value);
    return result < 0 || result > capacity ? -1 : result;
}
