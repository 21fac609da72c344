/* An arrowhead record, the same bytes in the arrowhead library's file, in memory and in
 * a binary metafile's arrowhead block (n points, 9n + 11 bytes):
 *   0  int32   line-end inset (the stem stops at x = -inset)
 *   4  uint16  point count n, at least 1
 *   6  uint16  offset of the points counted from byte 4 (n + 6 or n + 7)
 *   8  uint16  reserved, kept as read
 *   10 n node bytes, then the points (int32 x, y), then one spare byte */
#ifndef NORVA_RECORDS_ARROWRECORD_H
#define NORVA_RECORDS_ARROWRECORD_H

#include <cstdint>

constexpr int32_t ARROWHEAD_HEADER_BYTES = 10;

#pragma pack(push, 1)
struct ArrowheadHeader {
    int32_t inset;
    uint16_t count;
    uint16_t pointsOffset;
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ArrowheadHeader) == 10, "arrowhead record header is 10 bytes");

inline uint32_t ArrowheadRecordBytes(uint32_t points) { return 9 * points + 11; }
/* The points follow the n node bytes, with or without one byte between. */
inline bool ArrowheadPointsOffsetFits(uint32_t points, uint32_t offset) {
    return offset == points + 6 || offset == points + 7;
}

#endif
