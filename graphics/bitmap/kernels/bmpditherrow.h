/* Shared helpers of the dither kernels: the source kinds, palette entries that read black
 * past a missing palette, the palette's nearest-colour matcher, and writers that pack 1-bit
 * and 4-bit output pixels into a row from a bit offset, keeping the bits of the first and
 * last bytes that lie outside the written run (whole bytes between are not read back). */
#ifndef NORVA_BITMAP_KERNELS_BMPDITHERROW_H
#define NORVA_BITMAP_KERNELS_BMPDITHERROW_H

#include <cstdint>

#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"

struct BmpContext;
struct BmpMatcher;

enum BmpDitherSource { SRC_RGB, SRC_GREY, SRC_INDEX };

/* Blue, green, red triples of the palette, or 256 black ones without a palette. */
inline const uint8_t *BmpDitherEntries(const BmpPalette *palette)
{
    static const uint8_t black[BMP_PALETTE_MAX * 3 + 1] = {};
    return palette ? palette->entries : black;
}

/* Runs row(r) for each row, reporting progress before each; 0 when asked to stop. */
template <class Row>
int BmpDitherRows(BmpContext *ctx, int32_t height, Row row)
{
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, height);
    for (int32_t r = 0; r < height; ++r) {
        if (!BmpProgressStep(&progress))
            return 0;
        row(r);
    }
    return 1;
}

/* The palette's matcher, attached first when it has none; null when none can be made. */
BmpMatcher *BmpDitherMatcher(BmpPalette *palette);

class BmpBitPacker {
public:
    BmpBitPacker(uint8_t *row, int bitOffset) : at_(row + (bitOffset >> 3)), bit_(bitOffset & 7), keep_(0)
    {
        // Bits before the first pixel keep their value.
        keep_ = static_cast<uint8_t>(0xFF00 >> bit_);
        value_ = static_cast<uint8_t>(*at_ & keep_);
    }
    void Put(int set)
    {
        if (set)
            value_ = static_cast<uint8_t>(value_ | (0x80 >> bit_));
        if (++bit_ == 8) {
            *at_++ = value_;
            bit_ = 0;
            keep_ = 0;
            value_ = 0;
        }
    }
    /* Writes the last partial byte, keeping its bits after the run. */
    void Finish()
    {
        if (bit_ == 0)
            return;
        const uint8_t written = static_cast<uint8_t>((0xFF00 >> bit_) & ~keep_);
        *at_ = static_cast<uint8_t>((*at_ & ~written) | (value_ & written));
        bit_ = 0;
    }

private:
    uint8_t *at_;
    int bit_;
    uint8_t keep_;
    uint8_t value_ = 0;
};

class BmpNibblePacker {
public:
    BmpNibblePacker(uint8_t *row, int bitOffset) : at_(row), low_(bitOffset >= 4) {}
    void Put(int index)
    {
        if (low_) {
            *at_ = static_cast<uint8_t>((*at_ & 0xF0) | (index & 0x0F));
            ++at_;
        } else {
            *at_ = static_cast<uint8_t>((*at_ & 0x0F) | (index << 4));
        }
        low_ = !low_;
    }

private:
    uint8_t *at_;
    bool low_;
};

#endif
