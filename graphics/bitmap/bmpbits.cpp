/*
 * Writes, combines and copies runs of 1-bit pixels inside byte rows, with no state kept between
 * calls. Solid runs all end in one routine that treats the partial first byte, the whole bytes and
 * the partial last byte separately. Masked writes and copies go pixel by pixel through the
 * header's inline accessors. Unmasked copies first shift a misaligned source to bit 0, so the
 * merge into the destination has only the destination's offset to handle.
 */
#include "graphics/bitmap/bmpbits.h"

#include "graphics/bitmap/bmpalloc.h"

#include <cstring>

namespace {

/* Bits o .. o + n - 1 of one byte (0 = most significant), n >= 1, o + n <= 8. */
inline uint8_t ByteMask(int o, int n)
{
    // The first factor drops the o bits to the left, the second the bits after the run: o = 2, n =
    // 3 gives 0x3F & 0xF8 = 0x38. The cast discards what the left shift pushes above bit 7.
    return static_cast<uint8_t>((0xFF >> o) & (0xFF << (8 - o - n)));
}

enum class Op { Set, Clear, Invert };

// With first = 5 and count = 14, 3 bits go into byte 0 (mask 0x07), 8 fill byte 1 and 3 go into
// byte 2 (mask 0xE0), so 3 is returned.
int ApplyRun(uint8_t *row, int32_t first, int32_t count, Op op)
{
    if (count <= 0)
        return 0;
    uint8_t *p = row + (first >> 3);
    int o = first & 7;
    auto apply = [op](uint8_t *b, uint8_t m) {
        if (op == Op::Set)
            *b |= m;
        else if (op == Op::Clear)
            *b &= static_cast<uint8_t>(~m);
        else
            *b ^= m;
    };
    if (o) {
        int n = 8 - o < count ? 8 - o : count;
        apply(p, ByteMask(o, n));
        count -= n;
        if (o + n < 8)
            return 0; // the run ended inside its first byte
        ++p;
    }
    int32_t whole = count >> 3;
    if (op == Op::Invert) {
        for (int32_t i = 0; i < whole; ++i)
            p[i] ^= 0xFF;
    } else {
        std::memset(p, op == Op::Set ? 0xFF : 0x00, static_cast<size_t>(whole));
    }
    p += whole;
    int r = count & 7;
    // Without this test a run ending on a byte boundary would still read and write the byte after
    // it, which may lie past the row.
    if (r)
        apply(p, ByteMask(0, r));
    return r;
}

} // namespace

int BmpSetBitRun(uint8_t *row, int32_t first, int32_t count, int on)
{
    if (!row || first < 0)
        return 0;
    return ApplyRun(row, first, count, on ? Op::Set : Op::Clear);
}

// XOR with 0 changes nothing, so only a non-zero colour inverts the run.
int BmpXorBitRun(uint8_t *row, int32_t first, int32_t count, int colour)
{
    if (!row || first < 0 || !colour)
        return 0;
    return ApplyRun(row, first, count, Op::Invert);
}

// AND with 1 keeps every bit, so the work is done only for colour 0, where it amounts to clearing.
int BmpAndBitRun(uint8_t *row, int32_t first, int32_t count, int colour)
{
    if (!row || first < 0 || colour)
        return 0;
    return ApplyRun(row, first, count, Op::Clear);
}

int BmpOrBitRun(uint8_t *row, int32_t first, int32_t count, int colour)
{
    if (!row || first < 0 || !colour)
        return 0;
    return ApplyRun(row, first, count, Op::Set);
}

// Only the low three bits of offset count; the caller must already have moved row to the byte
// holding the first pixel.
int BmpWriteBitRun(uint8_t *row, int offset, int32_t count, int on)
{
    return BmpSetBitRun(row, offset & 7, count, on);
}

// The mask holds one byte per pixel, indexed from the start of the run and not of the row; any
// non-zero value lets the pixel through.
int BmpWriteBitsMasked(uint8_t *row, int offset, const uint8_t *mask, int32_t count, int on)
{
    offset &= 7;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i])
            BmpPutRowBit(row, offset + i, on);
    return 0;
}

int BmpWriteBitsMasked2(uint8_t *row, int offset, const uint8_t *mask, const uint8_t *mask2, int32_t count, int on)
{
    offset &= 7;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] && mask2[i])
            BmpPutRowBit(row, offset + i, on);
    return 0;
}

// A single bit cannot hold a blend, so any non-zero opacity writes at full strength and 0 writes
// nothing.
int BmpWriteBitRunTranslucent(uint8_t *row, int offset, int32_t count, int on, int opacity)
{
    return opacity ? BmpWriteBitRun(row, offset, count, on) : 0;
}

int BmpWriteBitsMaskedTranslucent(uint8_t *row, int offset, const uint8_t *mask, int32_t count, int on, int opacity)
{
    return opacity ? BmpWriteBitsMasked(row, offset, mask, count, on) : 0;
}

int BmpWriteBitsMasked2Translucent(uint8_t *row, int offset, const uint8_t *mask, const uint8_t *mask2,
                                   int32_t count, int on, int opacity)
{
    return opacity ? BmpWriteBitsMasked2(row, offset, mask, mask2, count, on) : 0;
}

int BmpCopyBitsMasked(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, const uint8_t *mask,
                      int32_t count)
{
    dstOffset &= 7;
    srcOffset &= 7;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i])
            BmpPutRowBit(dst, dstOffset + i, BmpRowBit(src, srcOffset + i));
    return 0;
}

int BmpCopyBitsMasked2(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, const uint8_t *mask,
                       const uint8_t *mask2, int32_t count)
{
    dstOffset &= 7;
    srcOffset &= 7;
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] && mask2[i])
            BmpPutRowBit(dst, dstOffset + i, BmpRowBit(src, srcOffset + i));
    return 0;
}

// Each output byte joins the low bits of one source byte to the high bits of the next. For
// srcOffset = 3 and count = 10, both byte counts are 2, so src[2] is not read, and the result is
// 2.
int BmpAlignBits(uint8_t *dst, const uint8_t *src, int srcOffset, int32_t count)
{
    if (count <= 0)
        return 0;
    srcOffset &= 7;
    int32_t outBytes = (count + 7) >> 3;
    int32_t inBytes = (srcOffset + count + 7) >> 3; // the last byte the run touches, no further
    for (int32_t i = 0; i < outBytes; ++i) {
        unsigned v = static_cast<unsigned>(src[i]) << srcOffset;
        if (srcOffset && i + 1 < inBytes)
            v |= src[i + 1] >> (8 - srcOffset);
        dst[i] = static_cast<uint8_t>(v);
    }
    int r = count & 7;
    if (r)
        dst[outBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - r));
    return r ? r : 8;
}

int BmpCopyBits(uint8_t *dst, int dstOffset, const uint8_t *src, int srcOffset, int32_t count)
{
    if (count <= 0)
        return 1;
    dstOffset &= 7;
    srcOffset &= 7;
    uint8_t *work = nullptr;
    uint8_t local[64];
    if (srcOffset) {
        // Never less than the (count + 7) / 8 bytes the alignment writes; the 64-bit sum keeps a
        // count near the int32_t limit from overflowing. Runs of up to 481 pixels fit the local
        // buffer.
        uint32_t bytes = static_cast<uint32_t>((static_cast<int64_t>(count) + 38) / 8);
        work = bytes <= sizeof local ? local : static_cast<uint8_t *>(BmpAlloc(bytes));
        if (!work)
            return 0;
        BmpAlignBits(work, src, srcOffset, count);
        src = work;
    }
    if (dstOffset == 0) {
        int32_t whole = count >> 3;
        std::memmove(dst, src, static_cast<size_t>(whole));
        int r = count & 7;
        if (r) {
            uint8_t m = ByteMask(0, r);
            dst[whole] = static_cast<uint8_t>((dst[whole] & ~m) | (src[whole] & m));
        }
    } else {
        // Head: pixels d .. 7 of the first destination byte.
        int head = 8 - dstOffset < count ? 8 - dstOffset : count;
        uint8_t m = ByteMask(dstOffset, head);
        dst[0] = static_cast<uint8_t>((dst[0] & ~m) | ((src[0] >> dstOffset) & m));
        int32_t rest = count - head;
        // Pixels remain only when the head filled its byte, hence head equals 8 - dstOffset. With
        // dstOffset = 3 and count = 20, the head takes 5 pixels, one whole byte takes source bits
        // 5 to 12 and the tail takes the last 7.
        if (rest > 0) {
            // Source bit head + k goes to destination bit 8 + k.
            int32_t whole = rest >> 3;
            int s = 8 - dstOffset; // == head here
            for (int32_t i = 0; i < whole; ++i) {
                int32_t bit = s + 8 * i;
                unsigned v = static_cast<unsigned>(src[bit >> 3]) << (bit & 7);
                if (bit & 7)
                    v |= src[(bit >> 3) + 1] >> (8 - (bit & 7));
                dst[1 + i] = static_cast<uint8_t>(v);
            }
            int r = rest & 7;
            if (r) {
                int32_t bit = s + 8 * whole;
                unsigned v = static_cast<unsigned>(src[bit >> 3]) << (bit & 7);
                // The next source byte is read only if the tail reaches into it: bit 5 with r = 3
                // ends exactly at the byte's edge, and reading on could pass the end of the
                // source.
                if ((bit & 7) + r > 8)
                    v |= src[(bit >> 3) + 1] >> (8 - (bit & 7));
                uint8_t tail = ByteMask(0, r);
                dst[1 + whole] = static_cast<uint8_t>((dst[1 + whole] & ~tail) | (v & tail));
            }
        }
    }
    if (work && work != local)
        BmpFree(work);
    return 1;
}
