/* The compact text layout's records: 36-byte character attribute entries with 16-bit
 * fields and lengths in thousandths of an inch, and 8-byte character cells, converted
 * to and from the paragraph store's records. */
#ifndef NORVA_TEXT_CONVERT4_H
#define NORVA_TEXT_CONVERT4_H

#include <cstddef>
#include <cstdint>

#include "text/text.h"
#include "text/txtstyle.h"

#pragma pack(push, 1)
struct CompactCharAttr {
    uint16_t flags;
    int16_t face;
    uint32_t faceStyle;
    uint16_t packedStyle;
    int16_t size;
    int16_t angle;
    int32_t fill;
    int32_t outline;
    int16_t horizontalShift;
    int16_t verticalShift;
    int16_t mAscent;
    int16_t mDescent;
    int16_t hyphenWidth;
    int16_t spaceWidth;
    int16_t useCount;
};
struct CompactCell {
    int16_t advance;
    int16_t advanceHigh;  // kinds 3 and 4: the high half of a 32-bit value
    uint16_t code;
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(CompactCharAttr) == 36, "a compact attribute entry is 36 bytes");
static_assert(offsetof(CompactCharAttr, packedStyle) == 8, "packed style at 8");
static_assert(offsetof(CompactCharAttr, fill) == 14, "fill at 14");
static_assert(offsetof(CompactCharAttr, outline) == 18, "outline at 18");
static_assert(offsetof(CompactCharAttr, useCount) == 34, "use count at 34");
static_assert(sizeof(CompactCell) == 8, "a compact cell is 8 bytes");
static_assert(offsetof(CompactCell, flags) == 6, "cell flags at 6");

/* The fill and outline come out as the stored 32-bit forms (pointer-sized fields
 * holding them); the reader hands them to its stream callback before use. */
void ReadCompactCharAttr(const CompactCharAttr *stored, TextCharAttr *entry);
/* The fill's stored form is asked of the owner through the callback (type 3). 1, or 0
 * when that call failed. */
int WriteCompactCharAttr(void *stream, const TextCharAttr *entry, CompactCharAttr *stored, TextStreamProc proc);
void ReadCompactCell(const CompactCell *stored, TextCell *cell);
void WriteCompactCell(const TextCell *cell, CompactCell *stored);

#endif
