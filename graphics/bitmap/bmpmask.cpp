/*
 * Creates, fills, copies and frees 8-bit coverage masks, derives them from 1-bit stencils and grey
 * images, and lends a mask out as a grey image. Header and bytes share one allocation made in
 * BmpCreateMask, so a single free releases both. Duplicating a mask or taking one from a grey
 * image goes through that function and then overwrites all the bytes. An image made over a mask
 * borrows those bytes, so the mask has to outlive it.
 */
#include "graphics/bitmap/bmpmask.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpimage.h"

#include <algorithm>
#include <cstring>

BmpMask *BmpCreateMask(int32_t width, int32_t height)
{
    int32_t stride = BmpStrideFor(width, 8);
    if (stride < 0 || height < 0)
        return nullptr;
    uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    // The product is formed in 64 bits because stride times height can overflow 32. The cap keeps
    // header plus bytes below 2^31, so the narrowing casts below lose nothing.
    if (size > 0x7FFFFF00u)
        return nullptr;
    BmpMask *mask = static_cast<BmpMask *>(BmpAlloc(sizeof(BmpMask) + static_cast<uint32_t>(size)));
    if (!mask)
        return nullptr;
    mask->width = width;
    mask->height = height;
    mask->stride = stride;
    mask->size = static_cast<uint32_t>(size);
    // The bytes start right behind the header. Nothing here gives them a value, so the caller
    // fills them before use.
    mask->data = reinterpret_cast<uint8_t *>(mask + 1);
    return mask;
}

int BmpDestroyMask(BmpMask *mask)
{
    BmpFree(mask);
    return 1;
}

int BmpFillMask(BmpMask *mask, int value)
{
    // Only the low 8 bits of value count, so 256 fills with 0. Row padding is filled too, since
    // size is stride times height.
    if (mask)
        std::memset(mask->data, value & 0xFF, mask->size);
    return 1;
}

int BmpMaskFromStencil(BmpMask *mask, const BmpImage *stencil, int f, int32_t *spans)
{
    if (!mask || !stencil || !stencil->pixels || stencil->type != BMP_MONO || (f != 1 && f != 2 && f != 4 && f != 8) ||
        static_cast<int64_t>(mask->width) * f != stencil->width ||
        static_cast<int64_t>(mask->height) * f != stencil->height)
        return 0;
    // The share of set bits, rounded down, as the averaging transfer gives.
    uint8_t share[65];
    // With f = 2 the shares for 0 to 4 set bits are 0, 63, 127, 191 and 255; f = 8 uses all 65
    // entries.
    for (int c = 0; c <= f * f; ++c)
        share[c] = static_cast<uint8_t>(c * 255 / (f * f));
    uint8_t bits[256];
    for (int b = 0; b < 256; ++b)
        bits[b] = static_cast<uint8_t>((b & 1) + (b >> 1 & 1) + (b >> 2 & 1) + (b >> 3 & 1) + (b >> 4 & 1) +
                                       (b >> 5 & 1) + (b >> 6 & 1) + (b >> 7 & 1));
    // One stencil byte holds 8 / f mask columns. With f = 2 that is four cells of two bits, read
    // from the leftmost down by shifts of 6, 4, 2 and 0.
    const int cells = 8 / f, cellMask = (1 << f) - 1;
    const int32_t W = mask->width, rowBytes = (stencil->width + 7) / 8;
    for (int32_t y = 0; y < mask->height; ++y) {
        uint8_t *out = mask->data + static_cast<int64_t>(y) * mask->stride;
        // The row is cleared first because the skip over empty words below writes nothing for
        // their columns.
        std::memset(out, 0, static_cast<size_t>(mask->stride));
        const uint8_t *in = stencil->pixels + static_cast<int64_t>(y) * f * stencil->stride;
        int32_t first = W, last = -1;
        // Mostly empty: whole words of all f rows are passed over at once (rows are
        // padded to 4 bytes).
        for (int32_t j = 0; j < rowBytes; j += 4) {
            uint32_t seen = 0;
            for (int r = 0; r < f; ++r) {
                uint32_t word;
                std::memcpy(&word, in + static_cast<int64_t>(r) * stencil->stride + j, 4);
                seen |= word;
            }
            if (seen == 0)
                continue;
            for (int32_t b = j; b < j + 4 && b < rowBytes; ++b)
                for (int k = 0; k < cells; ++k) {
                    const int32_t x = b * cells + k;
                    // The last byte can hold padding bits past the row: with f = 2 and W = 5, the
                    // second byte yields column 4 and stops at 5.
                    if (x >= W)
                        break;
                    const int shift = 8 - f * (k + 1);
                    int sum = 0;
                    for (int r = 0; r < f; ++r)
                        sum += bits[in[static_cast<int64_t>(r) * stencil->stride + b] >> shift & cellMask];
                    out[x] = share[sum];
                    if (sum) {
                        first = std::min(first, x);
                        last = x;
                    }
                }
        }
        if (spans)
            spans[2 * y] = first, spans[2 * y + 1] = last;
    }
    return 1;
}

BmpMask *BmpDuplicateMask(const BmpMask *mask)
{
    if (!mask)
        return nullptr;
    BmpMask *copy = BmpCreateMask(mask->width, mask->height);
    // Equal width and height give the copy the same stride, so the bytes, padding included, go
    // over in one piece.
    if (copy)
        std::memcpy(copy->data, mask->data, mask->size);
    return copy;
}

BmpMask *BmpMaskFromGrey(const BmpImage *image)
{
    if (!image || image->type != BMP_GREY || !image->pixels)
        return nullptr;
    BmpMask *mask = BmpCreateMask(image->width, image->height);
    if (!mask)
        return nullptr;
    // A grey image made here has the mask's stride; an imported one may differ in planes.
    if (mask->stride != image->stride || mask->size != image->size) {
        BmpDestroyMask(mask);
        return nullptr;
    }
    std::memcpy(mask->data, image->pixels, mask->size);
    return mask;
}

BmpImage *BmpMaskAsImage(BmpMask *mask)
{
    if (!mask)
        return nullptr;
    BmpImage *image = static_cast<BmpImage *>(BmpAlloc(sizeof(BmpImage)));
    if (!image)
        return nullptr;
    std::memset(image, 0, sizeof(BmpImage));
    image->type = BMP_GREY;
    image->version = 1;
    image->width = mask->width;
    image->height = mask->height;
    image->planes = 1;
    image->bitsPerPixel = 8;
    image->stride = mask->stride;
    image->size = mask->size;
    // Borrowed, not copied: writing to the image's pixels changes the mask.
    image->pixels = mask->data;
    return image;
}

BmpImage *BmpCreateImageLike(const BmpImage *image, int32_t width, int32_t height)
{
    if (!image)
        return nullptr;
    // The palette pointer decides the route: with one, the new image shares that palette and keeps
    // the bit depth; without one, the type alone describes the pixels.
    if (image->palette)
        return BmpCreateIndexed(image->palette, width, height, image->bitsPerPixel, image->planes,
                                image->xResolution, image->yResolution);
    return BmpCreate(image->type, width, height, image->xResolution, image->yResolution);
}

int BmpDestroyImageLike(BmpImage *image)
{
    return BmpDestroy(image);
}
