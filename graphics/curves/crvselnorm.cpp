// Selection bits made consistent after a node command.
#include "graphics/curves/crvselnorm.h"

#include "graphics/geometry/geometry.h"

int CrvNormaliseSelection(uint8_t *nodes, int count) {
    if (nodes == nullptr || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
        uint8_t &n = nodes[i];
        if (NodeKind(n) == NODE_KIND_CONTROL || (n & NODE_MARKED)) continue;
        if (n & NODE_CLOSED) {
            // The end twin mirrors the start twin, which carries the mark.
            const int twin = CrvTwinNode(nodes, count, i);
            if (twin >= 0 && twin < i) {
                n = static_cast<uint8_t>((n & ~NODE_SELECTED) | (nodes[twin] & NODE_SELECTED));
                continue;
            }
        }
        n = static_cast<uint8_t>(n & ~NODE_SELECTED);
    }
    return CrvUpdateHandles(nodes, count);
}
