// Colour range masks: see colrange.h.
#include "filters/colrange.h"

#include <cstring>

#include "graphics/bitmap/bitmap.h"

namespace {

// Builds a 1-bit mask by testing each pixel of an image against a list of low and high colours,
// both ends included, where every component must lie within the same range. MakeColourRangeMask
// first converts the range ends to the image's components, then fills the mask with the value for
// no match, so that only matching pixels need marking. Grey and indexed images are answered from a
// 256-entry table built once, RGB and CMYK pixels are compared directly, and 1-bit images are done
// by whole bytes. EachRow drives the rows and destroys the mask on a stop.
bool InRange(const uint8_t *pixel, int components, const ClrColor *low, const ClrColor *high, int count) {
    for (int r = 0; r < count; ++r) {
        int c = 0;
        while (c < components && pixel[c] >= low[r].comp[c] && pixel[c] <= high[r].comp[c]) ++c;
        if (c == components) return true;
    }
    return false;
}

void Mark(uint8_t *row, int x, bool set) {
    // The leftmost pixel is the top bit: x = 10 gives byte 1 and bit 0x80 >> 2 = 0x20.
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    if (set)
        row[x >> 3] |= bit;
    else
        row[x >> 3] &= static_cast<uint8_t>(~bit);
}

void Convert(ClrColor *colour, const BmpImage *image) {
    // Converted into a local first, since the source colour is also the destination.
    ClrColor out = {};
    switch (image->type) {
    case BMP_INDEXED: BmpIndexToColor(&out, image->palette, colour); break;
    case BMP_RGB: ClrConvert(&out, CLR_RGB, colour); break;
    case BMP_CMYK: ClrConvert(&out, CLR_CMYK255, colour); break;
    case BMP_GREY: ClrConvert(&out, CLR_GREY, colour); break;
    default: return;
    }
    *colour = out;
}

// Hands `row` each row of the mask with the image's row beside it: the mask, or null (the
// mask destroyed) when the progress asks to stop.
template <typename Row>
BmpImage *EachRow(BmpProgress *progress, const BmpImage *image, BmpImage *mask, Row row) {
    for (int y = 0; y < image->height; ++y) {
        if (!BmpProgressStep(progress)) {
            BmpDestroy(mask);
            return nullptr;
        }
        row(mask->pixels + static_cast<size_t>(mask->stride) * y,
            image->pixels + static_cast<size_t>(image->stride) * y);
    }
    return mask;
}

}  // namespace

BmpImage *MakeColourRangeMask(BmpContext *ctx, const BmpImage *image, ClrColor *low, ClrColor *high, int count,
                              int set) {
    // A count of 0 is valid even with null ranges: nothing matches, and the mask holds one value
    // throughout.
    if (!image || count < 0 || (count > 0 && (!low || !high))) return nullptr;
    const uint32_t type = image->type;
    if (type != BMP_RGB && type != BMP_CMYK && type != BMP_GREY && type != BMP_INDEXED) return nullptr;
    const int bits = image->bitsPerPixel;
    if (type == BMP_INDEXED && (bits != 1 && bits != 4 && bits != 8)) return nullptr;
    if (type == BMP_INDEXED && !image->palette) return nullptr;

    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, image->height);
    // Runs after the argument checks, so a rejected image leaves the caller's colours alone. Past
    // this point they are changed even if no mask is returned.
    for (int i = 0; i < count; ++i) {
        Convert(&low[i], image);
        Convert(&high[i], image);
    }
    BmpImage *mask = BmpCreate(BMP_MONO, image->width, image->height, image->xResolution, image->yResolution);
    if (!mask) return nullptr;
    const uint8_t fill = set ? 0 : 255;
    std::memset(mask->pixels, fill, mask->size);

    const bool mark = set != 0;
    const int w = image->width;
    bool table[256] = {};
    if (type == BMP_GREY) {
        // v is an int so that a high end of 255 ends the loop; a byte would wrap to 0. A range of
        // 250 to 255 sets six entries, and one with low above high sets none.
        for (int r = 0; r < count; ++r)
            for (int v = low[r].comp[0]; v <= high[r].comp[0]; ++v) table[v] = true;
    } else if (type == BMP_INDEXED) {
        const int entries = image->palette->count;
        // Indexes past the palette's count keep false, so such pixels never match.
        for (int i = 0; i < entries && i < 256; ++i)
            table[i] = InRange(&image->palette->entries[3 * i], 3, low, high, count);
        if (bits == 1) {
            // Whole rows at once: the mask is all one value, or the bits, or their inverse.
            int value = -1;  // -1: bits or inverse decided below; -2: as filled
            bool invert = false;
            if (entries == 1) {
                // With a single entry the bits are not read: every pixel counts as entry 0.
                value = (table[0] && set) || (!table[0] && !set) ? 255 : 0;
            } else if (entries == 2) {
                // When only one entry matches, the row bits already are the mask if entry 1
                // matches with `set` or entry 0 matches without it; otherwise they are inverted.
                if (table[0] && table[1])
                    value = set ? 255 : 0;
                else if (!table[0] && !table[1])
                    value = set ? 0 : 255;
                else
                    invert = !((table[1] && set) || (table[0] && !set));
            } else {
                value = -2;
            }
            const int bytes = (w + 7) / 8;
            return EachRow(&progress, image, mask, [&](uint8_t *out, const uint8_t *in) {
                if (value >= 0)
                    std::memset(out, value, bytes);
                else if (value == -1)
                    for (int b = 0; b < bytes; ++b) out[b] = invert ? static_cast<uint8_t>(~in[b]) : in[b];
            });
        }
    }

    return EachRow(&progress, image, mask, [&](uint8_t *out, const uint8_t *in) {
        for (int x = 0; x < w; ++x) {
            bool match;
            switch (type) {
            case BMP_RGB: match = InRange(in + 3 * x, 3, low, high, count); break;
            case BMP_CMYK: match = InRange(in + 4 * x, 4, low, high, count); break;
            case BMP_GREY: match = table[in[x]]; break;
            default:
                // In 4-bit rows the even pixel is the high half: byte 0x3A gives index 3, then 10.
                match = bits == 8 ? table[in[x]] : table[(x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4)];
                break;
            }
            if (match) Mark(out, x, mark);
        }
    });
}
