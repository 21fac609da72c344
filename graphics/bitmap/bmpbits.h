/* Bit-row operations on rows of 1-bit pixels: pixel p is bit 7 - (p mod 8) of byte
 * p / 8. Bits outside the run being written keep their values. */
#ifndef NORVA_BITMAP_BMPBITS_H
#define NORVA_BITMAP_BMPBITS_H

#include <cstdint>
#include <cstring>

/* Pixel p of the row, and setting or clearing it. */
inline int BmpRowBit(const uint8_t *row, int32_t p)
{
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

inline void BmpPutRowBit(uint8_t *row, int32_t p, int on)
{
    uint8_t bit = static_cast<uint8_t>(0x80 >> (p & 7));
    if (on)
        row[p >> 3] |= bit;
    else
        row[p >> 3] &= static_cast<uint8_t>(~bit);
}

/* The first pixel p, at <= p < end, whose bit is `wanted` (0 or 1), or end when there is
 * none. Looks 32 bits at a time and reads only the bytes that hold pixels 0 .. end - 1.
 * BmpNextBit (bmpregion.h) finds the same pixel a byte at a time. */
inline int32_t BmpFindBit(const uint8_t *row, int32_t at, int32_t end, int wanted)
{
    const uint32_t flip = wanted ? 0u : 0xFFFFFFFFu;
    const int32_t bytes = (end >> 3) + ((end & 7) ? 1 : 0);
    while (at < end) {
        const int32_t first = at >> 3;
        uint32_t word;
        if (bytes - first >= 4) {
            std::memcpy(&word, row + first, 4);
            word = __builtin_bswap32(word);
        } else {
            // The row's last bytes; the missing ones read as pixels past the end.
            word = 0;
            for (int32_t k = 0; k < 4; ++k)
                word = word << 8 | (first + k < bytes ? row[first + k] : 0u);
        }
        // Bits shifted in at the bottom are pixels not yet looked at: they count as not found.
        word = (word ^ flip) << (at & 7);
        if (word) {
            const int32_t p = at + __builtin_clz(word);
            return p < end ? p : end;
        }
        if (end - first * 8 <= 32)
            break;
        at = first * 8 + 32;
    }
    return end;
}

/* Set or clear count bits from the absolute pixel first; returns the bits written in the
 * last partial byte (0 when the run ends on a byte boundary). */
int BmpSetBitRun(uint8_t *row, int32_t first, int32_t count, int on);
int BmpXorBitRun(uint8_t *row, int32_t first, int32_t count, int colour);
int BmpAndBitRun(uint8_t *row, int32_t first, int32_t count, int colour);
int BmpOrBitRun(uint8_t *row, int32_t first, int32_t count, int colour);
/* The same with a bit offset 0-7 relative to the given byte. */
int BmpWriteBitRun(uint8_t *row, int offset, int32_t count, int on);
int BmpWriteBitsMasked(uint8_t *row, int offset, const uint8_t *mask, int32_t count, int on);
int BmpWriteBitsMasked2(uint8_t *row, int offset, const uint8_t *mask, const uint8_t *mask2, int32_t count, int on);
int BmpWriteBitRunTranslucent(uint8_t *row, int offset, int32_t count, int on, int opacity);
int BmpWriteBitsMaskedTranslucent(uint8_t *row, int offset, const uint8_t *mask, int32_t count, int on, int opacity);
int BmpWriteBitsMasked2Translucent(uint8_t *row, int offset, const uint8_t *mask, const uint8_t *mask2,
                                   int32_t count, int on, int opacity);
int BmpCopyBitsMasked(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, const uint8_t *mask,
                      int32_t count);
int BmpCopyBitsMasked2(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, const uint8_t *mask,
                       const uint8_t *mask2, int32_t count);
/* Copies count bits from source bit offset to dst starting at bit 0. Only the source
 * bytes the run covers are read; the low bits of the last destination byte past the
 * run are cleared. Returns the bit count of the last byte. */
int BmpAlignBits(uint8_t *dst, const uint8_t *src, int srcOffset, int32_t count);
/* Copies count bits; destination bits outside the run keep their values. 0 only when a
 * work buffer cannot be had. */
int BmpCopyBits(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, int32_t count);

#endif
