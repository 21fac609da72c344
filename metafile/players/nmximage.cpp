// "RI" images of binary metafiles read into drawing-interface images.
#include "metafile/players/nmximage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "drawing/helpers/drawhelpers.h"
#include "base/base.h"
#include "drawing/drawing.h"

namespace {
// Rebuilds drawing-interface images and two-colour fill patterns from image bytes held in a
// metafile. NmxImageFromRi checks the header, pixel and palette ranges against the stored total
// before it copies rows into a new image. A pixel map is first converted through two memory
// streams into that same form and then read by the same function. The pattern functions reduce a
// one-bit bitmap file or a stored image to a packed block whose handle goes to the caller. Null or
// 0 is the answer when a check fails, with whatever was made so far released.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The offset is tested first so that the subtraction cannot wrap, and the sum of offset and count
// is never formed. With a size of 100, offset 90 takes a count of 10 but not 11.
bool Fits(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }
}  // namespace

UdxImage *NmxImageFromRi(const uint8_t *b, size_t size) {
    const uint32_t lead = BMP_RI_LEAD_SIZE, head = BMP_RI_HEADER_SIZE;
    if (!b || size < lead + head || b[0] != 'R' || b[1] != 'I') return nullptr;
    // From here on ranges are checked against this stored total, which may be smaller than the
    // buffer but never larger.
    const uint32_t total = Le32(b + 2);
    if (total < lead + head || total > size) return nullptr;
    uint32_t h[17];
    for (int i = 0; i < 17; ++i) h[i] = Le32(b + lead + 4 * i);
    const uint32_t type = h[0];
    const int32_t width = static_cast<int32_t>(h[2]), height = static_cast<int32_t>(h[3]);
    const int32_t bits = static_cast<int32_t>(h[5]), stride = static_cast<int32_t>(h[6]);
    const uint32_t bytes = h[7];
    // The limits come before the image is made, so a damaged header cannot ask for a huge bitmap.
    if (width < 1 || height < 1 || width > 32767 || height > 32767 || h[4] != 1) return nullptr;
    if (type != BMP_RGB && type != BMP_CMYK && type != BMP_GREY && type != BMP_MONO && type != BMP_INDEXED)
        return nullptr;
    const uint32_t pixels = Le32(b + 10);
    // Rows are run-length packed one-bit rows (storage flag 255) of the packed size in
    // the reserved word, or plain rows (any other flag, as earlier readers took them).
    const bool packed = h[1] == BMP_RI_PACKED_ROWS;
    if (packed && (bits != 1 || h[8] == 0)) return nullptr;
    // The product is formed in 64 bits, so it cannot wrap round to a matching size. A stride of 4
    // and a height of 10 must state 40 bytes. For packed rows that is the unpacked size, and the
    // range looked for in the file is the packed one.
    if (stride < 1 || static_cast<uint64_t>(stride) * height != bytes || !Fits(pixels, packed ? h[8] : bytes, total))
        return nullptr;
    BmpPalette *palette = nullptr;
    uint32_t made = type;
    if (type == BMP_INDEXED) {
        const uint64_t at = static_cast<uint64_t>(lead) + h[11];  // a huge offset must not wrap into the file
        if (h[11] == 0 || !Fits(at, BMP_RI_PALETTE_LEAD, total)) return nullptr;
        const int count = static_cast<int16_t>(Le16(b + at + 2));
        if (count < 1 || count > 256 || !Fits(at + BMP_RI_PALETTE_LEAD, 3u * count, total)) return nullptr;
        const uint8_t *e = b + at + BMP_RI_PALETTE_LEAD;
        // Eight bits on the full grey ramp (how pixel maps carry grey images) are grey,
        bool ramp = count == 256 && bits == 8;
        for (int i = 0; ramp && i < count; ++i)
            ramp = e[3 * i] == i && e[3 * i + 1] == i && e[3 * i + 2] == i;
        // And one bit on black and white is a 1-bit image (masks travel so).
        const bool blackWhite = count == 2 && bits == 1 && e[0] == 0 && e[1] == 0 && e[2] == 0 &&
                                e[3] == 255 && e[4] == 255 && e[5] == 255;
        if (ramp || blackWhite) {
            // Only the image type changes. Both replacements keep the stored depth, eight bits or
            // one, so the rows can still be copied as they are.
            made = ramp ? BMP_GREY : BMP_MONO;
        } else {
            // The stored triples are handed over last byte first, so the order of the three
            // arguments below matters.
            palette = BmpCreatePalette(2, count);
            if (!palette) return nullptr;
            for (int i = 0; i < count; ++i)
                BmpSetPaletteEntry(palette, i, e[3 * i + 2], e[3 * i + 1], e[3 * i]);
        }
    }
    UdxImage *image =
        UdxCreateImage(made, palette, width, height, static_cast<int32_t>(h[9]), static_cast<int32_t>(h[10]));
    // The palette is released whether or not the image was made, so the exits below have only the
    // image to give back.
    if (palette) BmpDestroyPalette(palette);
    BmpImage *bitmap = image ? UdxGetImageBitmap(image) : nullptr;
    // The rows are copied as raw bytes, so the new bitmap must have the stored depth. A different
    // depth would give the same bytes another meaning.
    if (!bitmap || bitmap->bitsPerPixel != bits || !bitmap->pixels) {
        if (image) UdxReleaseImage(image);
        return nullptr;
    }
    const uint8_t *rows = b + pixels;
    BmpImage *unpacked = nullptr;
    if (packed) {
        // A stack header that borrows the packed bytes in the caller's buffer. It owns nothing and
        // must not be destroyed as a bitmap.
        BmpImage header{};
        header.type = BMP_MONO;
        header.version = BMP_RI_PACKED_ROWS;
        header.width = width;
        header.height = height;
        header.planes = 1;
        header.bitsPerPixel = 1;
        header.stride = stride;
        header.size = bytes;
        header.reserved = h[8];
        header.pixels = const_cast<uint8_t *>(rows);
        unpacked = UdxCopyImageUnpacked(&header);
        // The copy loop steps through the source by the stored stride, so unpacked rows of another
        // stride would be read at the wrong places.
        if (!unpacked || unpacked->stride != stride) {
            BmpDestroy(unpacked);
            UdxReleaseImage(image);
            return nullptr;
        }
        rows = unpacked->pixels;
    }
    // Row by row: the stored rows keep their own padding.
    const int32_t row = std::min(stride, bitmap->stride);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(bitmap->pixels + static_cast<size_t>(y) * bitmap->stride, rows + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(row));
    BmpDestroy(unpacked);
    UdxRebuildImageCopies(image);
    return image;
}

// Writes the bytes to one memory stream, converts them into a second, and reads that result as an
// "RI" image. The upper size limit is there because the multimedia calls take signed 32-bit
// lengths.
UdxImage *NmxImageFromPixMap(const uint8_t *b, size_t size) {
    if (!b || size < 14 || size > 0x7FFFFFFF) return nullptr;
    MetaStream in, out;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &in)) return nullptr;
    UdxImage *image = nullptr;
    if (OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out)) {
        HMMIO src = static_cast<HMMIO>(in.file), dst = static_cast<HMMIO>(out.file);
        const LONG n = static_cast<LONG>(size);
        BitmapRecordStream source = {BMREC_PM, 0, src, static_cast<uint32_t>(size)};
        BitmapRecordStream target = {BMREC_RI, 0, dst, 0};
        if (mmioWrite(src, reinterpret_cast<const char *>(b), n) == n && mmioSeek(src, 0, SEEK_SET) == 0 &&
            NmxConvertImage(&source, &target, BMREC_SOURCE_LEAD) == 0 && target.size > 0 &&
            mmioSeek(dst, 0, SEEK_SET) == 0) {
            std::vector<uint8_t> ri(target.size);
            if (mmioRead(dst, reinterpret_cast<HPSTR>(ri.data()), static_cast<LONG>(ri.size())) ==
                static_cast<LONG>(ri.size()))
                image = NmxImageFromRi(ri.data(), ri.size());
        }
        CloseMetaStream(&out);
        // Closing leaves the memory block to this function, which frees it once its bytes have
        // been copied out. The input stream is treated the same way.
        if (out.memory) GlobalFree(out.memory);
    }
    CloseMetaStream(&in);
    if (in.memory) GlobalFree(in.memory);
    return image;
}

uint32_t NmxPatternFromDibFile(const uint8_t *b, size_t size) {
    // Fourteen bytes of file header and forty of information header must be present before the
    // fixed offsets below are read.
    if (!b || size < 14 + 40) return 0;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    const uint32_t bits = Le32(b + 10), header = Le32(b + 14), used = Le32(b + 46);
    const int32_t width = static_cast<int32_t>(Le32(b + 18)), height = static_cast<int32_t>(Le32(b + 22));
    const int32_t rows = height < 0 ? -height : height;
    if (u16(28) != 1 || u16(26) != 1 || Le32(b + 30) != 0 || width < 1 || width > 256 || rows < 1 || rows > 256 ||
        used > 2)
        return 0;
    // Rows are padded to whole 32-bit units: a width of 32 takes 4 bytes and a width of 33 takes
    // 8.
    const uint64_t stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
    // The two four-byte palette entries must lie before the pixels and the pixels inside the file,
    // which together keep both reads within the buffer.
    if (!Fits(14 + static_cast<uint64_t>(header), 8, bits) || !Fits(bits, stride * rows, size)) return 0;
    // A palette whose first colour is the lighter one paints set bits dark: the bits flip.
    const uint8_t *p = b + 14 + header;
    // The bytes are blue, green and red, weighted 1, 6 and 3. White first and black second
    // compares 2550 with 0 and flips; the reverse order, or two equal colours, does not.
    const bool flip = p[0] + 6 * p[1] + 3 * p[2] > p[4] + 6 * p[5] + 3 * p[6];
    BmpImage *image = BmpCreate(BMP_MONO, width, rows, 1000, 1000);
    if (!image) return 0;
    // Image rows count from the bottom, as a file's do unless its height is negative.
    for (int32_t row = 0; row < rows; ++row) {
        // With 10 rows and a negative height, image row 0 comes from stored row 9; otherwise the
        // row numbers agree.
        const uint8_t *source = b + bits + stride * static_cast<uint32_t>(height < 0 ? rows - 1 - row : row);
        uint8_t *target = BmpPixelAddress(image, 0, row);
        // Copies the bytes that hold pixels and not the file's row padding: a width of 9 copies 2
        // bytes of a 4-byte row.
        for (int32_t i = 0; i < (width + 7) / 8; ++i) target[i] = flip ? static_cast<uint8_t>(~source[i]) : source[i];
    }
    const uint32_t handle = UdxPackedMonoFromImage(image);
    BmpDestroy(image);
    return handle;
}

// The image exists only to reach its bitmap and is released once the handle has been made. The
// handle does not depend on it afterwards and belongs to the caller.
uint32_t NmxPatternFromRi(const uint8_t *bytes, size_t size) {
    UdxImage *image = NmxImageFromRi(bytes, size);
    if (!image) return 0;
    const uint32_t handle = UdxPackedMonoFromImage(UdxGetImageBitmap(image));
    UdxReleaseImage(image);
    return handle;
}
