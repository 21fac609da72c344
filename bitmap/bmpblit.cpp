/* Minimal form: same-size clipping, and the logical modes (AND, OR, XOR, AND NOT) between
 * two 1-bit images, which is what region combining needs. Every other mode, pixel type
 * pair or a scaled transfer is refused with 0. */
#include "bmpblit.h"

#include "bmpcontext.h"
#include "bmpimage.h"

// The rectangles are inclusive, with top as the higher row: y = 2 and height = 3 give bottom 2 and
// top 4. Both results have the same size and are written only on success.
int BmpClipTransfer(const BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpRect *dstRect,
                    const BmpImage *src, int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, BmpRect *srcRect)
{
    if (!dst || !src || width != swidth || height != sheight || width <= 0 || height <= 0)
        return 0;
    BmpRect d{x, y + height - 1, x + width - 1, y}, s{sx, sy + sheight - 1, sx + swidth - 1, sy}, full, cut;
    BmpGetImageRect(&full, dst);
    if (!BmpIntersectRect(&cut, &d, &full))
        return 0;
    // What the destination lost at its left or bottom moves the source start equally: with x = -3,
    // sx = 0 and width 8, d.left rises to 0 and s.left to 3.
    s.left += cut.left - d.left;
    s.bottom += cut.bottom - d.bottom;
    d = cut;
    BmpGetImageRect(&full, src);
    if (!BmpIntersectRect(&cut, &s, &full))
        return 0;
    d.left += cut.left - s.left;
    d.bottom += cut.bottom - s.bottom;
    s = cut;
    // Cuts at the right and top were not carried across, so the smaller extent wins. It turns
    // negative when the cuts miss each other: if d keeps columns 0..1 and sx is -5, d.left moves
    // to 5, past d.right.
    int32_t w = d.right - d.left < s.right - s.left ? d.right - d.left : s.right - s.left;
    int32_t h = d.top - d.bottom < s.top - s.bottom ? d.top - d.bottom : s.top - s.bottom;
    if (w < 0 || h < 0)
        return 0;
    *dstRect = BmpRect{d.left, d.bottom + h, d.left + w, d.bottom};
    *srcRect = BmpRect{s.left, s.bottom + h, s.left + w, s.bottom};
    return 1;
}

int BmpBlit(BmpContext *, BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpImage *src,
            int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, int mode)
{
    // The range test relies on the four logical modes having consecutive values; BMP_BLIT_COPY
    // lies below it and is refused.
    if (mode < BMP_BLIT_AND || mode > BMP_BLIT_AND_NOT || !dst || !src || !dst->pixels || !src->pixels)
        return 0;
    if (dst->type != BMP_MONO || src->type != BMP_MONO)
        return 0;
    BmpRect d, s;
    if (!BmpClipTransfer(dst, x, y, width, height, &d, src, sx, sy, swidth, sheight, &s))
        return 0;
    for (int32_t r = 0; r <= d.top - d.bottom; ++r) {
        uint8_t *out = dst->pixels + static_cast<intptr_t>(d.bottom + r) * dst->stride;
        const uint8_t *in = src->pixels + static_cast<intptr_t>(s.bottom + r) * src->stride;
        for (int32_t i = 0; i <= d.right - d.left; ++i) {
            int32_t dp = d.left + i, sp = s.left + i;
            // The leftmost pixel is the high bit: pixel 10 is in byte 1, read with a shift of 5
            // and written with mask 0x20.
            int a = (out[dp >> 3] >> (7 - (dp & 7))) & 1, b = (in[sp >> 3] >> (7 - (sp & 7))) & 1;
            int v = mode == BMP_BLIT_AND ? a & b : mode == BMP_BLIT_OR ? a | b : mode == BMP_BLIT_XOR ? a ^ b : a & !b;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (dp & 7));
            out[dp >> 3] = static_cast<uint8_t>(v ? out[dp >> 3] | bit : out[dp >> 3] & ~bit);
        }
    }
    return 1;
}
