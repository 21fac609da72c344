/*
 * Swaps pixels of a rectangle in place, either within each row or between rows. The two blit
 * functions at the end check the image and rectangle, turn the image type into a number of bits
 * per pixel and call the routine for that layout. Horizontal flips go through MirrorRows and swap
 * from both ends inwards without a buffer. Vertical flips go through ExchangeRows, which lends one
 * buffer to all row pairs. The routines for the single layouts check nothing themselves, so a
 * direct caller must pass a rectangle that Usable would accept.
 */
#include "graphics/bitmap/kernels/bmpflip.h"

#include <cstring>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpprogress.h"

namespace {

// The row number is widened before the multiplication, so the byte offset of a large image does
// not overflow 32 bits.
uint8_t *RowAt(const BmpImage *image, int32_t y)
{
    return image->pixels + static_cast<intptr_t>(y) * image->stride;
}

/* Runs mirror(row) on every row of the rectangle, bottom up, with one progress step each. */
template <typename Mirror>
int32_t MirrorRows(BmpContext *ctx, const BmpImage *image, const BmpRect *rect, Mirror mirror)
{
    BmpProgress progress;
    // Both bounds belong to the rectangle, hence the + 1.
    BmpProgressBegin(&progress, ctx, rect->top - rect->bottom + 1);
    for (int32_t y = rect->bottom; y <= rect->top; ++y) {
        // A stop leaves the rows done so far mirrored and the rest as they were; nothing is rolled
        // back.
        if (!BmpProgressStep(&progress))
            return 0;
        mirror(RowAt(image, y));
    }
    return 1;
}

// Swaps pixels of Bytes bytes from the two ends towards the middle. Columns 2 to 6 give w = 5 and
// two swaps, 2 with 6 and 3 with 5, while column 4 stays.
template <int Bytes>
int32_t MirrorWhole(BmpContext *ctx, const BmpImage *image, const BmpRect *rect)
{
    const int32_t w = rect->right - rect->left + 1;
    return MirrorRows(ctx, image, rect, [&](uint8_t *row) {
        uint8_t *a = row + static_cast<intptr_t>(rect->left) * Bytes;
        uint8_t *b = row + static_cast<intptr_t>(rect->right) * Bytes;
        for (int32_t j = 0; j < w / 2; ++j, a += Bytes, b -= Bytes)
            for (int i = 0; i < Bytes; ++i) {
                // Byte i is exchanged with byte i, so the channels keep their order inside a
                // pixel; only whole pixels change places.
                const uint8_t t = a[i];
                a[i] = b[i];
                b[i] = t;
            }
    });
}

/* Rows exchanged pairwise from the outside in: exchange(buffer, lower row, upper row).
 * The one buffer is taken before the first row, so a failure changes nothing. */
template <typename Exchange>
int32_t ExchangeRows(BmpContext *ctx, const BmpImage *image, const BmpRect *rect, uint32_t bufferBytes,
                     Exchange exchange)
{
    // At least one byte is requested, so a null result stands for a failed allocation and not for
    // an empty request.
    uint8_t *buffer = static_cast<uint8_t *>(BmpAlloc(bufferBytes ? bufferBytes : 1));
    if (!buffer)
        return 0;
    BmpProgress progress;
    // One step is counted for a pair of rows: five rows make two pairs, and the middle row stays
    // where it is.
    BmpProgressBegin(&progress, ctx, (rect->top - rect->bottom + 1) / 2);
    int32_t result = 1;
    for (int32_t lower = rect->bottom, upper = rect->top; lower < upper; ++lower, --upper) {
        if (!BmpProgressStep(&progress)) {
            // Leaves the loop instead of returning, so that the buffer is still freed. Pairs
            // already exchanged stay exchanged.
            result = 0;
            break;
        }
        exchange(buffer, RowAt(image, lower), RowAt(image, upper));
    }
    BmpFree(buffer);
    return result;
}

// The buffer holds just the run of the rectangle, from its own first byte, while both rows are
// addressed from the left column. lower < upper keeps the two rows distinct, as memcpy needs runs
// that do not overlap.
template <int Bytes>
int32_t ExchangeWhole(BmpContext *ctx, const BmpImage *image, const BmpRect *rect)
{
    const size_t bytes = static_cast<size_t>(rect->right - rect->left + 1) * Bytes;
    const intptr_t at = static_cast<intptr_t>(rect->left) * Bytes;
    return ExchangeRows(ctx, image, rect, static_cast<uint32_t>(bytes),
                        [&](uint8_t *buffer, uint8_t *lo, uint8_t *up) {
                            std::memcpy(buffer, up + at, bytes);
                            std::memcpy(up + at, lo + at, bytes);
                            std::memcpy(lo + at, buffer, bytes);
                        });
}

/* count bits between two runs that start at the same bit offset: whole bytes between
 * the two partial end bytes, whose other bits keep their values. Needs no work buffer. */
void CopyBitsInPlace(uint8_t *to, const uint8_t *from, int offset, int32_t count)
{
    if (count <= 0)
        return;
    // offset must be 0 to 7. With offset 3 and count 10, last is 12 and lastByte 1; head is 0x1f
    // (five bits) and tail 0xf8 (five bits), together the ten pixels.
    const int32_t last = offset + count - 1; // bit index of the last pixel from byte 0
    const int32_t lastByte = last >> 3;
    const uint8_t head = static_cast<uint8_t>(0xffu >> offset);
    const uint8_t tail = static_cast<uint8_t>(0xff00u >> ((last & 7) + 1));
    // A run inside one byte needs both masks at once: offset 2 and count 3 give 0x3f & 0xf8 =
    // 0x38.
    if (lastByte == 0) {
        const uint8_t m = static_cast<uint8_t>(head & tail);
        to[0] = static_cast<uint8_t>((to[0] & ~m) | (from[0] & m));
        return;
    }
    to[0] = static_cast<uint8_t>((to[0] & ~head) | (from[0] & head));
    // Only bytes strictly between the two end bytes are copied whole, since all their bits belong
    // to the run.
    if (lastByte > 1)
        std::memcpy(to + 1, from + 1, static_cast<size_t>(lastByte - 1));
    to[lastByte] = static_cast<uint8_t>((to[lastByte] & ~tail) | (from[lastByte] & tail));
}

// Pixel 0 is the most significant bit: x = 10 reads byte 1 shifted right by 5.
inline int GetBit(const uint8_t *row, int32_t x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Rewrites one bit of the byte as it stands now, so two calls on the same byte do not undo each
// other.
inline void PutBit(uint8_t *row, int32_t x, int v)
{
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(v ? row[x >> 3] | m : row[x >> 3] & ~m);
}

// Even columns lie in the high half of a byte, odd ones in the low half.
inline int GetNibble(const uint8_t *row, int32_t x)
{
    return x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4;
}

// v must be 0 to 15: for an odd column it is merged without a mask, and a larger value would spill
// into the neighbouring pixel.
inline void PutNibble(uint8_t *row, int32_t x, int v)
{
    uint8_t &b = row[x >> 1];
    b = static_cast<uint8_t>(x & 1 ? (b & 0xf0) | v : (b & 0x0f) | v << 4);
}

// Gives the bits per pixel that select a routine, or 0 for a layout without one. Indexed images
// qualify only with a single plane of 1, 4 or 8 bits; the other types are not checked for depth.
int Layout(const BmpImage *image)
{
    switch (image->type) {
    case BMP_MONO: return 1;
    case BMP_GREY: return 8;
    case BMP_RGB: return 24;
    case BMP_CMYK: return 32;
    case BMP_INDEXED:
        if (image->planes == 1 && (image->bitsPerPixel == 1 || image->bitsPerPixel == 4 || image->bitsPerPixel == 8))
            return image->bitsPerPixel;
        return 0;
    default: return 0;
    }
}

// The rectangle includes its right column and top row, so these must be below width and height. An
// accepted rectangle has at least one pixel, and bottom is the smaller row number.
bool Usable(const BmpImage *image, const BmpRect *rect)
{
    return image && image->pixels && rect && rect->left >= 0 && rect->bottom >= 0 && rect->left <= rect->right &&
           rect->bottom <= rect->top && rect->right < image->width && rect->top < image->height;
}

} // namespace

/* The byte, RGB and CMYK forms of one direction, by the whole-pixel routine given. */
#define BMP_FLIP_WHOLE_PIXELS(Direction, Whole)                                                                 \
    BMP_FLIP_PROC(BmpFlip##Direction##Byte)                                                                     \
    {                                                                                                           \
        return Whole<1>(ctx, image, rect);                                                                      \
    }                                                                                                           \
    BMP_FLIP_PROC(BmpFlip##Direction##Rgb)                                                                      \
    {                                                                                                           \
        return Whole<3>(ctx, image, rect);                                                                      \
    }                                                                                                           \
    BMP_FLIP_PROC(BmpFlip##Direction##Cmyk)                                                                     \
    {                                                                                                           \
        return Whole<4>(ctx, image, rect);                                                                      \
    }

// The routines move stored bytes without looking at colours, so the one-byte form serves grey and
// 8-bit indexed images alike.
BMP_FLIP_WHOLE_PIXELS(Horizontal, MirrorWhole)
BMP_FLIP_WHOLE_PIXELS(Vertical, ExchangeWhole)

#undef BMP_FLIP_WHOLE_PIXELS

BMP_FLIP_PROC(BmpFlipHorizontalMono)
{
    const int32_t left = rect->left, right = rect->right;
    return MirrorRows(ctx, image, rect, [&](uint8_t *row) {
        for (int32_t a = left, b = right; a < b; ++a, --b) {
            // Both bits are read before either is written, because the two columns may lie in the
            // same byte.
            const int va = GetBit(row, a), vb = GetBit(row, b);
            PutBit(row, a, vb);
            PutBit(row, b, va);
        }
    });
}

BMP_FLIP_PROC(BmpFlipHorizontalNibble)
{
    const int32_t left = rect->left, right = rect->right;
    return MirrorRows(ctx, image, rect, [&](uint8_t *row) {
        for (int32_t a = left, b = right; a < b; ++a, --b) {
            // Neighbouring columns can share a byte here too: columns 2 and 3 stored as 0x5A
            // become 0xA5.
            const int va = GetNibble(row, a), vb = GetNibble(row, b);
            PutNibble(row, a, vb);
            PutNibble(row, b, va);
        }
    });
}

BMP_FLIP_PROC(BmpFlipVerticalMono)
{
    // The run keeps its bit offset in the buffer and may touch one byte more than its length
    // suggests. Ten pixels from offset 7 end at bit 16 and need three bytes, and the size below
    // gives (9 + 8) / 8 + 1 = 3.
    const int32_t w = rect->right - rect->left + 1;
    const int offset = rect->left & 7;
    const intptr_t at = rect->left >> 3;
    // The buffer holds the bits at the rows' own offset; the copies between runs at one
    // offset need no buffer of their own, so nothing can fail once the rows start.
    return ExchangeRows(ctx, image, rect, static_cast<uint32_t>((rect->right - rect->left + 8) / 8 + 1),
                        [&](uint8_t *buffer, uint8_t *lo, uint8_t *up) {
                            // Bits of the buffer outside the run are not set here; the third copy
                            // masks them off again, so they do not reach the image.
                            CopyBitsInPlace(buffer, up + at, offset, w);
                            CopyBitsInPlace(up + at, lo + at, offset, w);
                            CopyBitsInPlace(lo + at, buffer, offset, w);
                        });
}

BMP_FLIP_PROC(BmpFlipVerticalNibble)
{
    const int32_t left = rect->left, right = rect->right;
    // Splits the run into whole bytes and up to two single pixels. Columns 3 to 8 give first = 2
    // and end = 4: bytes 2 and 3 hold columns 4 to 7, while 3 and 8 are exchanged on their own.
    const int32_t first = (left + 1) / 2;                      // first whole byte
    const int32_t end = right & 1 ? right / 2 + 1 : right / 2; // past the last whole byte
    const size_t bytes = end > first ? static_cast<size_t>(end - first) : 0;
    return ExchangeRows(ctx, image, rect, static_cast<uint32_t>(image->stride),
                        [&](uint8_t *buffer, uint8_t *lo, uint8_t *up) {
                            // An odd left column shares its byte with a pixel outside the
                            // rectangle, so only its half is exchanged. A one-pixel rectangle
                            // takes either this branch or the next, never both, and is thus not
                            // swapped back.
                            if (left & 1) {
                                const int v = GetNibble(lo, left);
                                PutNibble(lo, left, GetNibble(up, left));
                                PutNibble(up, left, v);
                            }
                            if (!(right & 1)) {
                                const int v = GetNibble(lo, right);
                                PutNibble(lo, right, GetNibble(up, right));
                                PutNibble(up, right, v);
                            }
                            if (bytes) {
                                std::memcpy(buffer, up + first, bytes);
                                std::memcpy(up + first, lo + first, bytes);
                                std::memcpy(lo + first, buffer, bytes);
                            }
                        });
}

int32_t BmpBlitFlipHorizontal(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *, const BmpRect *,
                              uint32_t)
{
    // Checked before Layout reads the image, so a null image or an invalid rectangle ends here
    // with nothing changed.
    if (!Usable(dst, dstRect))
        return 0;
    switch (Layout(dst)) {
    case 1: return BmpFlipHorizontalMono(ctx, dst, dstRect);
    case 4: return BmpFlipHorizontalNibble(ctx, dst, dstRect);
    case 8: return BmpFlipHorizontalByte(ctx, dst, dstRect);
    case 24: return BmpFlipHorizontalRgb(ctx, dst, dstRect);
    case 32: return BmpFlipHorizontalCmyk(ctx, dst, dstRect);
    default: return 0;
    }
}

int32_t BmpBlitFlipVertical(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *, const BmpRect *,
                            uint32_t)
{
    if (!Usable(dst, dstRect))
        return 0;
    // 1-bit indexed images share the routine of the mono type, since only stored bits are moved.
    switch (Layout(dst)) {
    case 1: return BmpFlipVerticalMono(ctx, dst, dstRect);
    case 4: return BmpFlipVerticalNibble(ctx, dst, dstRect);
    case 8: return BmpFlipVerticalByte(ctx, dst, dstRect);
    case 24: return BmpFlipVerticalRgb(ctx, dst, dstRect);
    case 32: return BmpFlipVerticalCmyk(ctx, dst, dstRect);
    default: return 0;
    }
}
