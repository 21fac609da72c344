// Writing images in the engine's "RI" form. The layout is computed in one place and both
// writers take their numbers from it, so a header written alone announces exactly what
// the whole form would hold.
#include "graphics/bitmap/bmpri.h"

#include <cstddef>
#include <cstring>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"

// Each assertion ties a size constant to the byte offsets written by hand further down. A change
// to one side alone stops the build instead of shifting every later offset in the form.
static_assert(BMP_RI_HEADER_SIZE == 17 * 4, "the stored header is 17 four-byte fields");
static_assert(BMP_RI_PALETTE_LEAD == 12, "the palette record leads its entries with 12 bytes");
static_assert(BMP_RI_RECORD_HEADER_SIZE == 5 * 4, "mask and region records lead with five words");
// The match with memory can only be demanded where a pointer takes the 4 bytes the record gives to
// the lookup word; WriteHead sets the fields singly, so it does not depend on that match.
static_assert(sizeof(void *) != 4 || offsetof(BmpPalette, entries) == BMP_RI_PALETTE_LEAD,
              "the palette record is the palette's leading bytes");

namespace {

// Keeps the low 16 bits and drops the rest, which Put32 relies on. Writing single bytes also lets
// p be unaligned, as it is at lead + 2 and lead + 10.
void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Keeps the low 32 bits of an address. The result only fills a word of the palette record and must
// not be turned back into a pointer.
uint32_t Ref32(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A short write counts as failure, and so does the -1 that mmioWrite returns on an error. Counts
// past 0x7FFFFFFF are refused first, because they would turn negative as a LONG.
bool Write(HMMIO io, const void *data, uint32_t count) {
    if (count == 0) return true;
    if (count > 0x7FFFFFFF) return false;
    return mmioWrite(io, static_cast<const char *>(data), static_cast<LONG>(count)) == static_cast<LONG>(count);
}

// A mask or region record header: four fields as in memory, the data reference 4 when
// there is data. Returns the M or R the record counts for.
uint32_t RecordHeader(int32_t width, int32_t height, uint32_t third, uint32_t size, const void *data,
                      uint8_t *copy) {
    // A null copy asks for the counted size alone, so BmpRILayout can measure a record without a
    // buffer.
    if (copy) {
        Put32(copy, static_cast<uint32_t>(width));
        Put32(copy + 4, static_cast<uint32_t>(height));
        Put32(copy + 8, third);
        Put32(copy + 12, size);
        Put32(copy + 16, data ? 4 : 0);
    }
    // With 100 bytes of data this returns 104, and without data 4.
    return data ? size + 4 : 4;
}

// The lead, header and palette record, with the layout's numbers.
bool WriteHead(HMMIO io, const BmpImage *image, uint32_t total, uint32_t pixelOffset, uint32_t paletteSize,
               const uint8_t *header) {
    // The initialiser zeroes the bytes not named, which supplies the two 16-bit zeros at offset 6.
    uint8_t lead[BMP_RI_LEAD_SIZE] = {'R', 'I'};
    Put32(lead + 2, total);
    Put32(lead + 10, pixelOffset);
    if (!Write(io, lead, sizeof lead) || !Write(io, header, BMP_RI_HEADER_SIZE)) return false;
    // Without a palette the pixels follow the header at once, at offset 14 + 68 = 82.
    if (!paletteSize) return true;
    // P bytes even for an empty palette, whose record still counts one entry: the pixels
    // must start where the offsets say. The entries area always holds 256 triples.
    uint8_t record[BMP_RI_PALETTE_LEAD + 3 * BMP_PALETTE_MAX] = {};
    const BmpPalette *palette = image->palette;
    Put16(record, palette->kind);
    Put16(record + 2, static_cast<uint16_t>(palette->count));
    Put16(record + 4, palette->lookupKind);
    std::memcpy(record + 6, reinterpret_cast<const uint8_t *>(palette) + 6, 2);
    Put32(record + 8, Ref32(palette->lookup));
    // Two entries give P = 18 and copy 6 bytes; an empty palette gives P = 15 and copies 3. The
    // limit of 256 entries in BmpCheckRIImage keeps the copy inside record.
    std::memcpy(record + BMP_RI_PALETTE_LEAD, palette->entries, paletteSize - BMP_RI_PALETTE_LEAD);
    return Write(io, record, paletteSize);
}

// Checks the image, computes the layout once, then writes head, pixels, mask and region in the
// order their offsets assume. The record headers come from that same layout call and are filled
// only when the image has the record, so each is written under the same test.
int WriteForm(HMMIO io, const BmpImage *image, bool whole) {
    // For a header alone the pixel pointer may be null, since the rows are left to the caller.
    if (!io || !BmpCheckRIImage(image, whole ? 1 : 0)) return 0;
    uint32_t pixelOffset = 0, paletteSize = 0, maskSize = 0, regionSize = 0;
    uint8_t header[BMP_RI_HEADER_SIZE], maskHead[BMP_RI_RECORD_HEADER_SIZE], regionHead[BMP_RI_RECORD_HEADER_SIZE];
    const uint32_t total = BmpRILayout(image, BMP_RI_LEAD_SIZE, &pixelOffset, &paletteSize, &maskSize, &regionSize,
                                       header, maskHead, regionHead);
    // A total of 0 means the layout failed, and it is tested before the first byte goes out.
    if (!total || !WriteHead(io, image, total, pixelOffset, paletteSize, header)) return 0;
    if (!whole) return 1;
    if (!Write(io, image->pixels, BmpRIPixelBytes(image))) return 0;
    if (image->mask && (!Write(io, maskHead, sizeof maskHead) ||
                        (image->mask->data && !Write(io, image->mask->data, image->mask->size))))
        return 0;
    if (image->region && (!Write(io, regionHead, sizeof regionHead) ||
                          (image->region->data && !Write(io, image->region->data, image->region->size))))
        return 0;
    return 1;
}

}  // namespace

uint32_t BmpRIPaletteBytes(int count) {
    // The count is raised to 1 while still signed, so a negative one does not become a huge
    // unsigned number.
    return BMP_RI_PALETTE_LEAD + 3 * static_cast<uint32_t>(count < 1 ? 1 : count);
}

uint32_t BmpRIPaletteSize(const BmpPalette *palette) { return palette ? BmpRIPaletteBytes(palette->count) : 0; }

// For packed rows the length comes from reserved, while size must still be the unpacked stride x
// height x planes that BmpCheckRIImage compares.
uint32_t BmpRIPixelBytes(const BmpImage *image) {
    return image->version == BMP_RI_PACKED_ROWS ? image->reserved : image->size;
}

uint32_t BmpRILayout(const BmpImage *image, uint32_t leadSize, uint32_t *pixelOffset, uint32_t *paletteSize,
                     uint32_t *maskSize, uint32_t *regionSize, uint8_t *headerCopy, uint8_t *maskCopy,
                     uint8_t *regionCopy) {
    if (!image) return 0;
    // The offsets d and e count from the header, not from the lead, and are summed in 64 bits so
    // that the limit can be tested before narrowing. With 2 palette entries and 120 pixel bytes, p
    // = 18, d = 86 and e = 206; a 14-byte lead and no records make the total 220.
    const uint64_t p = BmpRIPaletteSize(image->palette);
    const uint64_t d = BMP_RI_HEADER_SIZE + p;
    const uint64_t e = d + BmpRIPixelBytes(image);
    uint64_t m = 0, r = 0;
    const BmpMask *mask = image->mask;
    if (mask) m = RecordHeader(mask->width, mask->height, static_cast<uint32_t>(mask->stride), mask->size, mask->data,
                               maskCopy);
    const BmpRegion *region = image->region;
    if (region) r = RecordHeader(region->width, region->height, region->reserved, region->size, region->data,
                                 regionCopy);
    const uint64_t total = leadSize + e + m + r;
    if (total > 0xFFFFFFFFu) return 0;
    if (headerCopy) {
        // An offset of 0 stands for an absent part. The region offset e + m also holds without a
        // mask, because m is then 0.
        const uint32_t fields[17] = {image->type,
                                     image->version,
                                     static_cast<uint32_t>(image->width),
                                     static_cast<uint32_t>(image->height),
                                     static_cast<uint32_t>(image->planes),
                                     static_cast<uint32_t>(image->bitsPerPixel),
                                     static_cast<uint32_t>(image->stride),
                                     image->size,
                                     image->reserved,
                                     static_cast<uint32_t>(image->xResolution),
                                     static_cast<uint32_t>(image->yResolution),
                                     p ? BMP_RI_HEADER_SIZE : 0,
                                     static_cast<uint32_t>(d),
                                     0,
                                     mask ? static_cast<uint32_t>(e) : 0,
                                     region ? static_cast<uint32_t>(e + m) : 0,
                                     image->flags};
        for (int i = 0; i < 17; ++i) Put32(headerCopy + 4 * i, fields[i]);
    }
    // This offset alone includes the lead: 14 + 86 = 100 in the example above, against 86 in the
    // header.
    if (pixelOffset) *pixelOffset = static_cast<uint32_t>(leadSize + d);
    if (paletteSize) *paletteSize = static_cast<uint32_t>(p);
    if (maskSize) *maskSize = static_cast<uint32_t>(m);
    if (regionSize) *regionSize = static_cast<uint32_t>(r);
    return static_cast<uint32_t>(total);
}

int BmpCheckRIImage(const BmpImage *image, int needPixels) {
    if (!image || (needPixels && !image->pixels)) return 0;
    if (image->width < 1 || image->height < 1 || image->planes < 1 || image->bitsPerPixel < 1 ||
        image->bitsPerPixel > 32 || image->stride < 0)
        return 0;
    // Rounds a row up to whole bytes, in 64 bits since width times 32 can pass 32 bits: 10 one-bit
    // pixels need 2 bytes.
    const uint64_t rowBytes = (static_cast<uint64_t>(image->width) * static_cast<uint32_t>(image->bitsPerPixel) + 7) / 8;
    if (static_cast<uint64_t>(image->stride) < rowBytes ||
        static_cast<uint64_t>(image->size) != static_cast<uint64_t>(image->stride) * static_cast<uint32_t>(image->height) *
                                                   static_cast<uint32_t>(image->planes))
        return 0;
    if (image->palette && image->palette->count > BMP_PALETTE_MAX) return 0;
    // Packed rows are one-bit rows with a packed size.
    if (image->version == BMP_RI_PACKED_ROWS && (image->bitsPerPixel != 1 || image->reserved == 0)) return 0;
    // A size without data would make the record header announce bytes that WriteForm does not
    // write.
    if (image->mask && !image->mask->data && image->mask->size) return 0;
    if (image->region && !image->region->data && image->region->size) return 0;
    // Run without outputs, the layout serves here only to refuse a total past 32 bits.
    return BmpRILayout(image, BMP_RI_LEAD_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0;
}

int BmpWriteRI(HMMIO io, const BmpImage *image) { return WriteForm(io, image, true); }

// The total already counts the pixels, mask and region, so the image's sizes must be final before
// this call, and the caller must then write the parts in that order.
int BmpWriteHeaderRI(HMMIO io, const BmpImage *image) { return WriteForm(io, image, false); }
