/*
 * Marks edge and outline pixels in 1-bit rows by loading ten adjacent pixels of each source row
 * into one integer and combining shifted copies, which decides eight pixels at a time. One
 * template holds the loop; its compile-time arguments choose the operation, how source bytes are
 * fetched and how result bits are stored. A macro stamps out the sixteen named kernels, which the
 * table collects. The kernels advance the source pointers in the caller's structure, so these must
 * be set again before the next row.
 */
#include "graphics/bitmap/kernels/bmpneighbour.h"

namespace {

/* Bit 9 the pixel left of the byte's columns, bits 8-1 the columns, bit 0 the pixel right. */
inline uint32_t ShiftedWindow(const uint8_t *q, int shift)
{
    // Ten bits fit in two bytes only from shift 2, where the window is the top ten bits of the
    // pair; at shift 8 it is the low ten.
    return ((static_cast<uint32_t>(q[0]) << 8 | q[1]) >> (8 - shift)) & 0x3ffu;
}

inline uint32_t AlignedWindow(const uint8_t *q)
{
    // Takes the low bit of q[0], all of q[1] and the top bit of q[2]; the mask drops the rest of
    // q[0].
    return (static_cast<uint32_t>(q[0]) << 9 | static_cast<uint32_t>(q[1]) << 1 | q[2] >> 7) & 0x3ffu;
}

template <int Aligned>
inline uint32_t Window(const uint8_t *q, int shift)
{
    return Aligned ? AlignedWindow(q) : ShiftedWindow(q, shift);
}

/* Centre columns, left and right neighbours of a window, eight pixels each. */
inline uint8_t Centre(uint32_t w)
{
    return static_cast<uint8_t>(w >> 1);
}
inline uint8_t Left(uint32_t w)
{
    // Each pixel's left neighbour lands on the pixel's own bit: a centre of 0x18 with clear sides
    // gives 0x0c here and 0x30 from Right.
    return static_cast<uint8_t>(w >> 2);
}
inline uint8_t Right(uint32_t w)
{
    return static_cast<uint8_t>(w);
}

template <int Op, int Aligned, int Replace>
void Neighbour(BmpNeighbourRows *rows, int32_t n)
{
    if (!rows || n < 1)
        return;
    const int shift = rows->shift;
    uint8_t *dest = rows->dest;
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t wa = Window<Aligned>(rows->rowA, shift);
        const uint32_t wb = Window<Aligned>(rows->rowB, shift);
        ++rows->rowA, ++rows->rowB;
        const uint8_t c = Centre(wb);
        uint32_t result;
        if (Op == 0) {
            // With 0x18 in both rows the result is 0x28: the clear pixel before the run and the
            // run's last pixel.
            result = (c ^ Centre(wa)) | (c ^ Right(wb)) | (c ^ Right(wa));
        } else {
            const uint32_t wc = Window<Aligned>(rows->rowC, shift);
            ++rows->rowC;
            const uint32_t around =
                Left(wa) | Centre(wa) | Right(wa) | Left(wb) | Right(wb) | Left(wc) | Centre(wc) | Right(wc);
            if (Op == 1) {
                const uint32_t all =
                    Left(wa) & Centre(wa) & Right(wa) & Left(wb) & Right(wb) & Left(wc) & Centre(wc) & Right(wc);
                // Some neighbour differs from the centre: a set centre with a clear
                // neighbour, or a clear centre with a set one.
                result = (c & ~all) | (~c & around);
            } else {
                // Operations 2 and 3 both end here. A lone 0x18 in the centre row gives 0x3c &
                // ~0x18 = 0x24.
                result = around & ~c;
            }
        }
        // When n is 1 the first test wins and lastMask is not consulted, so firstMask alone must
        // limit the write.
        const uint8_t mask = j == 0 ? rows->firstMask : j == n - 1 ? rows->lastMask : 0xff;
        const uint8_t bits = static_cast<uint8_t>(result & mask);
        dest[j] = Replace ? static_cast<uint8_t>(bits | (dest[j] & ~mask)) : static_cast<uint8_t>(dest[j] | bits);
    }
}

} // namespace

#define BMP_NEIGHBOUR_DEFINE(name, op, aligned, replace) \
    BMP_NEIGHBOUR_KERNEL(name)                           \
    {                                                    \
        Neighbour<op, aligned, replace>(rows, n);        \
    }

// The table repeats this order, which must stay 4 x op + 2 x aligned + replace for indexing to
// work.
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge2ShiftedOr, 0, 0, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge2ShiftedSet, 0, 0, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge2AlignedOr, 0, 1, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge2AlignedSet, 0, 1, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge8ShiftedOr, 1, 0, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge8ShiftedSet, 1, 0, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge8AlignedOr, 1, 1, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourEdge8AlignedSet, 1, 1, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutlineShiftedOr, 2, 0, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutlineShiftedSet, 2, 0, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutlineAlignedOr, 2, 1, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutlineAlignedSet, 2, 1, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutline2ShiftedOr, 3, 0, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutline2ShiftedSet, 3, 0, 1)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutline2AlignedOr, 3, 1, 0)
BMP_NEIGHBOUR_DEFINE(BmpNeighbourOutline2AlignedSet, 3, 1, 1)

const BmpNeighbourKernel BmpNeighbourKernelTable[16] = {
    BmpNeighbourEdge2ShiftedOr,     BmpNeighbourEdge2ShiftedSet,    BmpNeighbourEdge2AlignedOr,
    BmpNeighbourEdge2AlignedSet,    BmpNeighbourEdge8ShiftedOr,     BmpNeighbourEdge8ShiftedSet,
    BmpNeighbourEdge8AlignedOr,     BmpNeighbourEdge8AlignedSet,    BmpNeighbourOutlineShiftedOr,
    BmpNeighbourOutlineShiftedSet,  BmpNeighbourOutlineAlignedOr,   BmpNeighbourOutlineAlignedSet,
    BmpNeighbourOutline2ShiftedOr,  BmpNeighbourOutline2ShiftedSet, BmpNeighbourOutline2AlignedOr,
    BmpNeighbourOutline2AlignedSet,
};
