/* The tidy-up of node selection bits that the curve editor runs after every node
 * command, when inserted, deleted or joined nodes may have left stale bits behind. */
#ifndef NORVA_GRAPHICS_CURVES_CRVSELNORM_H
#define NORVA_GRAPHICS_CURVES_CRVSELNORM_H

#include <cstdint>

/* On-curve nodes that are not marked editable lose their selection, except the end
 * twin of a closed figure, which takes its start twin's; handle bits are rebuilt from
 * the selected nodes (fully shown for a single one). Returns the number of selected
 * editable on-curve nodes; 0 for no nodes. */
int CrvNormaliseSelection(uint8_t *nodes, int count);

#endif
