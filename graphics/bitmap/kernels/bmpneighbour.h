/* One-bit neighbourhood kernels: one destination row of 1-bit pixels from the
 * neighbourhood of each pixel in two or three source rows, eight pixels at a time:
 * edges (a pixel differing from its neighbours) and the outline just outside set
 * pixels. Rows are 1-bit rows, the leftmost pixel in the most significant bit. */
#ifndef NORVA_BITMAP_KERNELS_BMPNEIGHBOUR_H
#define NORVA_BITMAP_KERNELS_BMPNEIGHBOUR_H

#include <cstdint>

/* What the caller fills and the kernels read; the source pointers are left advanced
 * by the bytes written (rowC untouched by the two-row edge), dest is not changed. */
struct BmpNeighbourRows {
    const uint8_t *rowA; /* neighbour row on one side (the other row of the two-row edge) */
    const uint8_t *rowB; /* centre row */
    const uint8_t *rowC; /* neighbour row on the other side */
    uint8_t *dest;       /* first destination byte */
    uint8_t shift;       /* s, 2-8: shifted kernels read ((q[0] << 8 | q[1]) >> (8 - s)) */
    uint8_t shiftBack;   /* 8 - s */
    uint8_t firstMask;   /* bits of the first destination byte that may be written */
    uint8_t lastMask;    /* bits of the last destination byte that may be written */
};

/* (rows, n destination bytes); n < 1 writes nothing. The shifted kernels read the
 * source rows' bytes 0 .. n, the aligned kernels 0 .. n + 1. */
typedef void (*BmpNeighbourKernel)(BmpNeighbourRows *rows, int32_t n);

#define BMP_NEIGHBOUR_KERNEL(name) void name(BmpNeighbourRows *rows, int32_t n)
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge2ShiftedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge2ShiftedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge2AlignedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge2AlignedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge8ShiftedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge8ShiftedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge8AlignedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourEdge8AlignedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutlineShiftedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutlineShiftedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutlineAlignedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutlineAlignedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutline2ShiftedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutline2ShiftedSet);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutline2AlignedOr);
BMP_NEIGHBOUR_KERNEL(BmpNeighbourOutline2AlignedSet);

/* Index 4 x operation + 2 x alignment + write mode. Operations: 0 two-row edge (rows A
 * and B), 1 eight-neighbour edge, 2 and 3 outer outline. Alignment 0 shifted, 1 aligned
 * (the destination columns are the pixels of q[1]). Write mode 0 ORs the result under
 * the mask, 1 replaces the masked bits. */
extern const BmpNeighbourKernel BmpNeighbourKernelTable[16];

#endif
