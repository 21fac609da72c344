// Bitmap record conversions. Each conversion reads the whole source record (its size
// known before anything is allocated), checks every count and size against it in 64
// bits, builds the target in memory and writes it with one call.
#include "metafile/stream/bmprecord.h"

#include <cstring>
#include <new>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "metafile/stream/metastream.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is cast to unsigned before the shift, because p[3] << 24 as a signed int would run
// into the sign bit for bytes of 0x80 and up.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Keeps only the low 16 bits of v, so callers can pass wider values, or negative ones cast to
// unsigned, without masking them first.
void PutLe16(Bytes &b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
void PutLe32(Bytes &b, uint32_t v) { PutLe16(b, v & 0xFFFF); PutLe16(b, v >> 16); }
void PutBe16(Bytes &b, uint32_t v) { b.push_back(static_cast<uint8_t>(v >> 8)); b.push_back(static_cast<uint8_t>(v)); }
void PutBe32(Bytes &b, uint32_t v) { PutBe16(b, v >> 16); PutBe16(b, v & 0xFFFF); }

// The offset is tested first so that size - offset cannot wrap. With size 54, offset 50 and count
// 5 fail (5 > 4), while offset 54 and count 0 pass.
bool Fits(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

/* The picture between the two sides of a conversion. */
struct Picture {
    int32_t width = 0, height = 0;
    int bits = 0;                 /* 1, 4, 8 or 24 */
    // Entries from this index up stay zero, that is black. BuildPixMap and BuildBm count on that,
    // as they write a full table of 1 << bits entries whatever this count is.
    int paletteCount = 0;         /* entries held in palette */
    uint8_t palette[256][3] = {}; /* red, green, blue */
    int32_t xRes = 0, yRes = 0;   /* BM/RI side: pixels per metre; PM side: dots per inch */
    // Points into the source bytes and owns nothing, so the buffer filled by ReadSource must stay
    // alive and unresized until the target is built.
    const uint8_t *rows = nullptr;
    uint32_t rowBytes = 0;        /* distance between rows in the source */
    bool topFirst = false;
};

// Rounds the row up to whole bytes, then to a multiple of pad. Width 5 at 24 bits is 15 bytes, so
// 16 with pad 4; width 5 at 8 bits is 6 with pad 2 and 8 with pad 4.
uint32_t DibRowBytes(int32_t width, int bits, int pad) {
    const uint64_t bytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
    return static_cast<uint32_t>((bytes + pad - 1) / pad * pad);
}

// The range is symmetric: the lowest result is -0x7FFFFFFF, so the one 32-bit value that cannot be
// negated is never returned.
int32_t Clamp32(int64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int32_t>(v); }

int32_t MetresToDpi(int32_t ppm) {
    // 254 / 10000 is the 0.0254 metres of an inch in whole numbers, multiplied in 64 bits before
    // dividing. The result is the truncated quotient plus one: 3780 gives 96, then 97. A quotient
    // of -1 would give zero, so 72 takes its place.
    const int64_t q = static_cast<int64_t>(ppm) * 254 / 10000;
    return q == -1 ? 72 : Clamp32(q + 1);
}

// The inverse scale, again truncated and then raised by one: 72 gives 2834 + 1 = 2835, and 96
// gives 3779 + 1 = 3780. Zero gives 1, so an unset resolution does not come out as zero.
int32_t DpiToMetres(int32_t dpi) { return Clamp32(static_cast<int64_t>(dpi) * 10000 / 254 + 1); }

/* Reads the source record: its given size, or what is left of the file. */
int ReadSource(const BitmapRecordStream *source, Bytes &bytes) {
    if (!source || !source->file) return BMREC_FAILED;
    uint32_t size = source->size;
    // Size 0 means "to the end of the file", so the length is measured by seeking to the end and
    // back. The handle has to return to where it was, since the read below starts there.
    if (size == 0) {
        const LONG here = mmioSeek(source->file, 0, SEEK_CUR);
        const LONG end = here < 0 ? -1 : mmioSeek(source->file, 0, SEEK_END);
        if (end < here || mmioSeek(source->file, here, SEEK_SET) != here) return BMREC_READ_ERROR;
        size = static_cast<uint32_t>(end - here);
    }
    // mmioRead takes and returns a signed LONG, so a larger size would turn negative in the casts
    // below.
    if (size > 0x7FFFFFFF) return BMREC_OUT_OF_RANGE;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return BMREC_NO_MEMORY;
    }
    // A short read counts as a failure, so the parsers can take bytes.size() as the true record
    // length. An empty record skips the read and is turned down later by the header checks.
    if (size && mmioRead(source->file, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(size)) !=
                    static_cast<LONG>(size))
        return BMREC_READ_ERROR;
    return BMREC_OK;
}

// Both directions call this last, after the whole record is built, so a source that fails its
// checks leaves the target file untouched.
int WriteTarget(BitmapRecordStream *target, const uint8_t *data, size_t size) {
    if (!target || !target->file) return BMREC_FAILED;
    if (size > 0x7FFFFFFF) return BMREC_OUT_OF_RANGE;
    if (size && mmioWrite(target->file, reinterpret_cast<const char *>(data), static_cast<LONG>(size)) !=
                    static_cast<LONG>(size))
        return BMREC_WRITE_ERROR;
    // Set only after a complete write; on failure the caller's old value stays.
    target->size = static_cast<uint32_t>(size);
    return BMREC_OK;
}

// 32767 is the largest signed 16-bit value, which is how the PM bounds are read. The test also
// turns away zero sizes and BM records with a negative height, so the builders can take rows as
// bottom-up.
bool DimensionsFit(int64_t width, int64_t height) { return width >= 1 && height >= 1 && width <= 32767 && height <= 32767; }

/* The 14-byte lead of a BM or RI source: its mark and the offset of the pixels. */
bool ReadLead(const Bytes &b, char first, char second, uint64_t *off, uint64_t *pixelOffset) {
    // The length test has to come first, as it guards the byte reads after it. The pixel offset is
    // passed on unchecked; each parser tests it with Fits once the size of the pixel data is
    // known.
    if (!Fits(0, 14, b.size()) || b[0] != first || b[1] != second) return false;
    *pixelOffset = Le32(&b[10]);
    *off = 14;
    return true;
}

/* Palette entries stored blue, green, red, each entry `step` bytes long. */
void TakeBgrEntries(Picture &pic, const uint8_t *entries, int count, int step) {
    // Nothing is checked here: callers must first limit count to the 256 palette slots and make
    // sure step * count bytes are present. BM entries are 4 bytes long and their last byte is
    // skipped; RI entries are 3.
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = entries + step * i;
        pic.palette[i][0] = e[2];
        pic.palette[i][1] = e[1];
        pic.palette[i][2] = e[0];
    }
    pic.paletteCount = count;
}

/* Where the header starts: after the lead the source may have (which also gives where the
 * pixels start, else left 0). False when the lead is wrong or the header's first
 * headerBytes are not all there. */
bool FindHeader(const Bytes &b, uint32_t flags, char first, char second, uint64_t headerBytes, uint64_t *off,
                uint64_t *pixelOffset) {
    if ((flags & BMREC_SOURCE_LEAD) != 0 && !ReadLead(b, first, second, off, pixelOffset)) return false;
    return Fits(*off, headerBytes, b.size());
}

bool KnownDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Checks a BM record field by field and fills pic, ending with rows pointing at the pixels inside
// b. FindHeader has already made sure of 40 header bytes, so the fixed fields can be read before
// infoSize is tested.
int ParseBm(const Bytes &b, uint32_t flags, Picture &pic) {
    const uint64_t size = b.size();
    uint64_t off = 0, pixelOffset = 0;
    const bool lead = (flags & BMREC_SOURCE_LEAD) != 0;
    if (!FindHeader(b, flags, 'B', 'M', 40, &off, &pixelOffset)) return BMREC_READ_ERROR;
    const uint8_t *h = &b[off];
    const uint32_t infoSize = Le32(h);
    const int32_t width = static_cast<int32_t>(Le32(h + 4)), height = static_cast<int32_t>(Le32(h + 8));
    const int bits = Le16(h + 14);
    if (infoSize < 40 || !Fits(off, infoSize, size)) return BMREC_READ_ERROR;
    // Only one plane and uncompressed pixels are taken, since the rows are later copied as they
    // stand.
    if (Le16(h + 12) != 1 || Le32(h + 16) != 0 || !KnownDepth(bits) || !DimensionsFit(width, height))
        return BMREC_OUT_OF_RANGE;
    pic.width = width;
    pic.height = height;
    pic.bits = bits;
    pic.xRes = static_cast<int32_t>(Le32(h + 24));
    pic.yRes = static_cast<int32_t>(Le32(h + 28));
    const uint64_t paletteAt = off + infoSize;
    uint64_t count = 0;
    if (bits <= 8) {
        const uint32_t used = Le32(h + 32);
        // Zero stands for a full table, so 4 bits give 16 entries. The limit of 1 << bits below is
        // at most 256, which also keeps the copy inside pic.palette.
        count = used ? used : 1u << bits;
        if (count > (1u << bits)) return BMREC_OUT_OF_RANGE;
        if (!Fits(paletteAt, 4 * count, size)) return BMREC_READ_ERROR;
        TakeBgrEntries(pic, &b[paletteAt], static_cast<int>(count), 4);
    }
    // Without a lead nothing records where the pixels are, so they are taken to follow the
    // palette: a 40-byte header and 256 entries put them at 40 + 1024 = 1064.
    if (!lead) pixelOffset = paletteAt + 4 * count;
    pic.rowBytes = DibRowBytes(width, bits, 4);
    // The product needs 64 bits: a 24-bit picture of 32767 by 32767 has rows of 98304 bytes, over
    // 3.2 billion bytes in all.
    if (!Fits(pixelOffset, static_cast<uint64_t>(pic.rowBytes) * height, size)) return BMREC_READ_ERROR;
    pic.rows = b.data() + pixelOffset;
    return BMREC_OK;
}

int ParseRi(const Bytes &b, uint32_t flags, Picture &pic) {
    const uint64_t size = b.size();
    uint64_t off = 0, pixelOffset = 0;
    const bool lead = (flags & BMREC_SOURCE_LEAD) != 0;
    if (!FindHeader(b, flags, 'R', 'I', 68, &off, &pixelOffset)) return BMREC_READ_ERROR;
    const uint8_t *h = &b[off];
    const uint32_t type = Le32(h);
    const int32_t width = static_cast<int32_t>(Le32(h + 8)), height = static_cast<int32_t>(Le32(h + 12));
    const uint32_t bits = Le32(h + 20), stride = Le32(h + 24), pixelBytes = Le32(h + 28);
    if (Le32(h + 4) != 1 || Le32(h + 16) != 1 || !KnownDepth(bits) || !DimensionsFit(width, height) ||
        (bits == 24 && type != BMP_RGB))
        return BMREC_OUT_OF_RANGE;
    const uint32_t rowBytes = DibRowBytes(width, static_cast<int>(bits), 4);
    // Rows may be longer than the width needs, but must be a multiple of 4 and account for
    // pixelBytes exactly. At width 10 and 8 bits the least is 12; a stride of 16 with 3 rows then
    // requires pixelBytes to be 48.
    if (stride < rowBytes || stride % 4 != 0 || static_cast<uint64_t>(stride) * height != pixelBytes)
        return BMREC_OUT_OF_RANGE;
    pic.width = width;
    pic.height = height;
    pic.bits = static_cast<int>(bits);
    // The header holds pixels per kilometre, so 2835000 becomes 2835 per metre.
    pic.xRes = static_cast<int32_t>(Le32(h + 36)) / 1000;
    pic.yRes = static_cast<int32_t>(Le32(h + 40)) / 1000;
    uint64_t paletteBytes = 0;
    if (Le32(h + 44) != 0) {
        const uint64_t at = off + 68;
        // The palette's fixed part must be present before its count is read. The count is taken as
        // signed, so values from 0x8000 up come out negative and are refused.
        if (!Fits(at, BMP_RI_PALETTE_LEAD, size)) return BMREC_READ_ERROR;
        const int count = static_cast<int16_t>(Le16(&b[at + 2]));
        if (count < 0 || count > BMP_PALETTE_MAX) return BMREC_OUT_OF_RANGE;
        // Worked out for 24-bit images too: their entries are not used, but the pixels of a record
        // without a lead start after them.
        paletteBytes = BmpRIPaletteBytes(count);
        if (!Fits(at, paletteBytes, size)) return BMREC_READ_ERROR;
        if (bits <= 8) {
            if (count > (1 << bits)) return BMREC_OUT_OF_RANGE;
            TakeBgrEntries(pic, &b[at + BMP_RI_PALETTE_LEAD], count, 3);
        }
    } else if (bits <= 8) {
        // Grey and one-bit images may come without a palette: their entries are fixed.
        if (type == BMP_GREY && bits == 8) {
            for (int i = 0; i < 256; ++i) pic.palette[i][0] = pic.palette[i][1] = pic.palette[i][2] = static_cast<uint8_t>(i);
            pic.paletteCount = 256;
        } else if (type == BMP_MONO && bits == 1) {
            // Entry 0 is already black from the zeroed Picture, so only white has to be set.
            pic.palette[1][0] = pic.palette[1][1] = pic.palette[1][2] = 255;
            pic.paletteCount = 2;
        } else {
            return BMREC_OUT_OF_RANGE;
        }
    }
    if (!lead) pixelOffset = off + 68 + paletteBytes;
    if (!Fits(pixelOffset, pixelBytes, size)) return BMREC_READ_ERROR;
    pic.rows = b.data() + pixelOffset;
    // The source's own stride, not the computed minimum, since rows may carry extra padding.
    pic.rowBytes = stride;
    return BMREC_OK;
}

/* The PM record of a bottom-up picture. */
int BuildPixMap(const Picture &pic, uint32_t flags, Bytes &out) {
    const bool direct = pic.bits == 24;
    const uint32_t rowBytes = direct ? static_cast<uint32_t>(pic.width) * 4 : DibRowBytes(pic.width, pic.bits, 4);
    // The top bit of the 16-bit row field is used as a flag, which leaves 15 bits for the length.
    // At 4 bytes a pixel, width 8191 gives 32764 and passes, while 8192 gives 32768 and fails.
    if (rowBytes > 0x7FFF) return BMREC_OUT_OF_RANGE;
    const uint32_t entries = direct ? 0 : 1u << pic.bits;
    // This must equal the bytes appended below. It goes into the lead, and reserving it up front
    // means that the later appends, which stand outside the try block, never need to allocate. 100
    // by 50 at 8 bits gives 14 + 52 + 2056 + 5000 = 7122.
    const uint64_t total = ((flags & BMREC_NO_TARGET_LEAD) ? 0 : 14) + 52 + (entries ? 8 + 8 * entries : 0) +
                           static_cast<uint64_t>(rowBytes) * pic.height;
    if (total > 0x7FFFFFFF) return BMREC_OUT_OF_RANGE;
    try {
        out.reserve(static_cast<size_t>(total));
    } catch (const std::bad_alloc &) {
        return BMREC_NO_MEMORY;
    }
    if (!(flags & BMREC_NO_TARGET_LEAD)) {
        out.push_back('P');
        out.push_back('M');
        PutBe32(out, static_cast<uint32_t>(total));
        PutBe32(out, 0);
        PutBe32(out, 14);
    }
    PutBe32(out, 68);
    PutBe16(out, rowBytes | 0x8000);
    // The bounds go out as top, left, bottom, right with the origin at zero, so the last two are
    // the height and width. ParsePixMap gets the size back by subtraction.
    PutBe16(out, 0);
    PutBe16(out, 0);
    PutBe16(out, static_cast<uint32_t>(pic.height));
    PutBe16(out, static_cast<uint32_t>(pic.width));
    PutBe16(out, 0);  // version
    PutBe16(out, 0);  // pack type
    PutBe16(out, 0);
    PutBe32(out, 0);  // pack size
    PutBe32(out, static_cast<uint32_t>(MetresToDpi(pic.xRes)));
    PutBe32(out, static_cast<uint32_t>(MetresToDpi(pic.yRes)));
    PutBe16(out, direct ? 16 : 0);
    PutBe16(out, direct ? 32 : pic.bits);
    PutBe16(out, direct ? 3 : 1);
    PutBe16(out, direct ? 8 : pic.bits);
    PutBe32(out, 0);
    PutBe32(out, 52);
    PutBe32(out, 0);
    if (entries) {
        PutBe32(out, 0);
        PutBe16(out, 0);
        // The table stores its count less one, so 256 entries are written as 255.
        PutBe16(out, entries - 1);
        for (uint32_t i = 0; i < entries; ++i) {
            PutBe16(out, i);
            // Multiplying by 257 repeats the byte in both halves of the 16-bit value: 0x80 becomes
            // 0x8080 and 255 becomes 65535. ParsePixMap keeps the high byte, so colours survive a
            // round trip exactly.
            for (int c = 0; c < 3; ++c) PutBe16(out, pic.palette[i][c] * 257u);
        }
    }
    // Bytes of a row that hold pixels. Width 10 at 4 bits uses 5 of the 8 row bytes; the other 3
    // stay zero from the resize.
    const uint32_t used = (static_cast<uint32_t>(pic.width) * pic.bits + 7) / 8;
    for (int32_t r = 0; r < pic.height; ++r) {
        // Flips the picture: PM rows run from the top down, so row 0 comes from the last source
        // row.
        const uint8_t *src = pic.rows + static_cast<size_t>(pic.height - 1 - r) * pic.rowBytes;
        const size_t at = out.size();
        out.resize(at + rowBytes, 0);
        uint8_t *dst = out.data() + at;
        if (direct) {
            for (int32_t x = 0; x < pic.width; ++x) {
                // Turns blue, green, red into 0, red, green, blue; byte 0 of each pixel keeps the
                // zero from the resize.
                dst[4 * x + 1] = src[3 * x + 2];
                dst[4 * x + 2] = src[3 * x + 1];
                dst[4 * x + 3] = src[3 * x];
            }
        } else {
            std::memcpy(dst, src, used);
        }
    }
    return BMREC_OK;
}

// Runs read, parse, build and write, each step only if the one before it succeeded. The result
// codes are folded into 1 or 0 at the end, unlike FromPixMap, where 0 means success. The source
// buffer lives here because pic->rows points into it.
int ToPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags, bool fromRi) {
    Bytes in, out;
    Picture *pic = new (std::nothrow) Picture;
    if (!pic) return 0;
    int result = ReadSource(source, in);
    if (result == BMREC_OK) result = fromRi ? ParseRi(in, flags, *pic) : ParseBm(in, flags, *pic);
    if (result == BMREC_OK) result = BuildPixMap(*pic, flags, out);
    if (result == BMREC_OK) result = WriteTarget(target, out.data(), out.size());
    delete pic;
    return result == BMREC_OK ? 1 : 0;
}

/* Reads and checks a PM record into a top-first picture. */
int ParsePixMap(const Bytes &b, uint32_t flags, Picture &pic, bool writesLead) {
    uint64_t size = b.size();
    uint64_t off = 0;
    if (flags & BMREC_SOURCE_LEAD) {
        if (!Fits(0, 14, size) || b[0] != 'P' || b[1] != 'M') return BMREC_READ_ERROR;
        const uint32_t recorded = Be32(&b[2]);
        // A recorded size beyond the bytes at hand means a cut-off record. A smaller one shortens
        // the record, so trailing bytes are ignored; one below 14 cannot even cover the lead and
        // is passed over.
        if (recorded > size) return BMREC_READ_ERROR;
        if (recorded >= 14) size = recorded;
        off = 14;
    }
    if (!Fits(off, 52, size)) return BMREC_READ_ERROR;
    const uint8_t *h = &b[off];
    const uint32_t rowBytes = Be16(h + 4) & 0x7FFF;
    // The bounds are signed and need not start at zero: top -10 and bottom 90 give 100. The
    // difference can reach 65535 either way, so it is kept in 32 bits and limited by
    // DimensionsFit.
    const int32_t height = static_cast<int16_t>(Be16(h + 10)) - static_cast<int16_t>(Be16(h + 6));
    const int32_t width = static_cast<int16_t>(Be16(h + 12)) - static_cast<int16_t>(Be16(h + 8));
    const int pixelType = Be16(h + 32), pixelSize = Be16(h + 34);
    if (Be16(h + 16) != 0 || (pixelType != 0 && pixelType != 16)) return BMREC_UNSUPPORTED_PIXMAP;
    const bool indexed = pixelType == 0 && (pixelSize == 1 || pixelSize == 4 || pixelSize == 8);
    // The same condition has two codes: 353 when the target is written with a lead, 202 when it is
    // not.
    if (!indexed && !(pixelType == 16 && pixelSize == 32)) return writesLead ? BMREC_OUT_OF_RANGE : BMREC_BAD_DEPTH;
    if (!DimensionsFit(width, height)) return BMREC_OUT_OF_RANGE;
    if (rowBytes < (static_cast<uint32_t>(width) * pixelSize + 7) / 8) return BMREC_READ_ERROR;
    pic.width = width;
    pic.height = height;
    // 32-bit pixels are treated as 24-bit from here on, as PixMapRowToDib drops the first byte of
    // each. pic.rowBytes still measures the 4-byte source pixels.
    pic.bits = indexed ? pixelSize : 24;
    pic.xRes = static_cast<int32_t>(Be32(h + 24));
    pic.yRes = static_cast<int32_t>(Be32(h + 28));
    off += 52;
    if (indexed) {
        if (!Fits(off, 8, size)) return BMREC_READ_ERROR;
        // Adding 1u in 32 bits turns a stored 65535 into 65536 rather than 0, and the limit below
        // then refuses it.
        const uint32_t count = Be16(&b[off + 6]) + 1u;
        if (count > (1u << pixelSize)) return BMREC_OUT_OF_RANGE;
        if (!Fits(off + 8, 8 * static_cast<uint64_t>(count), size)) return BMREC_READ_ERROR;
        // Each entry is 8 bytes: a 2-byte index and three 16-bit colours, of which the high byte
        // is taken. The index is not read; entries are numbered by their position.
        for (uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) pic.palette[i][c] = b[off + 8 + 8 * i + 2 + 2 * c];
        pic.paletteCount = static_cast<int>(count);
        off += 8 + 8 * static_cast<uint64_t>(count);
    }
    if (!Fits(off, static_cast<uint64_t>(rowBytes) * height, size)) return BMREC_READ_ERROR;
    pic.rows = b.data() + off;
    pic.rowBytes = rowBytes;
    pic.topFirst = true;
    return BMREC_OK;
}

/* Copies PM row r (top first) into a DIB row of the picture's depth. */
void PixMapRowToDib(const Picture &pic, int32_t r, uint8_t *dst) {
    // Row r counts from the top, while both callers fill their rows from the bottom, so they pass
    // height - 1 - y. Only pixel bytes are written, so the callers must have zeroed the padding
    // beforehand.
    const uint8_t *src = pic.rows + static_cast<size_t>(r) * pic.rowBytes;
    if (pic.bits == 24) {
        for (int32_t x = 0; x < pic.width; ++x) {
            dst[3 * x] = src[4 * x + 3];
            dst[3 * x + 1] = src[4 * x + 2];
            dst[3 * x + 2] = src[4 * x + 1];
        }
    } else {
        std::memcpy(dst, src, (static_cast<uint32_t>(pic.width) * pic.bits + 7) / 8);
    }
}

int BuildBm(const Picture &pic, uint32_t flags, Bytes &out) {
    const int pad = (flags & BMREC_ROWS_PAD2) ? 2 : 4;
    const uint32_t rowLen = DibRowBytes(pic.width, pic.bits, pad);
    const uint32_t entries = pic.bits <= 8 ? 1u << pic.bits : 0;
    const uint64_t imageBytes = static_cast<uint64_t>(rowLen) * pic.height;
    // Always counts the 14-byte lead. Without one the reserve is merely 14 bytes too large, since
    // WriteTarget goes by out.size().
    const uint64_t total = 4 * entries + imageBytes + 54;
    if (total > 0x7FFFFFFF) return BMREC_OUT_OF_RANGE;
    try {
        out.reserve(static_cast<size_t>(total));
        if (!(flags & BMREC_NO_TARGET_LEAD)) {
            out.push_back('B');
            out.push_back('M');
            PutLe32(out, static_cast<uint32_t>(total));
            PutLe32(out, 0);
            // The pixels' offset from the start of the lead: 14 + 40 plus the colour table, so
            // 1078 for 8 bits.
            PutLe32(out, 4 * entries + 54);
        }
        PutLe32(out, 40);
        PutLe32(out, static_cast<uint32_t>(pic.width));
        PutLe32(out, static_cast<uint32_t>(pic.height));
        PutLe16(out, 1);
        PutLe16(out, static_cast<uint32_t>(pic.bits));
        PutLe32(out, 0);
        PutLe32(out, static_cast<uint32_t>(imageBytes));
        PutLe32(out, static_cast<uint32_t>(DpiToMetres(pic.xRes)));
        PutLe32(out, static_cast<uint32_t>(DpiToMetres(pic.yRes)));
        // A used-colour count of zero means a full table, so the loop below has to write all 1 <<
        // bits entries, even when the source held fewer.
        PutLe32(out, 0);
        PutLe32(out, 0);
        for (uint32_t i = 0; i < entries; ++i) {
            out.push_back(pic.palette[i][2]);
            out.push_back(pic.palette[i][1]);
            out.push_back(pic.palette[i][0]);
            out.push_back(0);
        }
        for (int32_t y = 0; y < pic.height; ++y) {
            const size_t at = out.size();
            out.resize(at + rowLen, 0);
            PixMapRowToDib(pic, pic.height - 1 - y, out.data() + at);
        }
    } catch (const std::bad_alloc &) {
        return BMREC_NO_MEMORY;
    }
    return BMREC_OK;
}

/* The engine's image of a top-first picture; null when out of memory. */
BmpImage *PictureToImage(const Picture &pic) {
    // The engine's resolutions are per kilometre: 72 dpi gives 2835, then 2835000. The product is
    // formed in 64 bits and clamped, as large inputs would overflow 32.
    const int32_t xRes = Clamp32(static_cast<int64_t>(DpiToMetres(pic.xRes)) * 1000);
    const int32_t yRes = Clamp32(static_cast<int64_t>(DpiToMetres(pic.yRes)) * 1000);
    BmpImage *image = nullptr;
    if (pic.bits == 24) {
        image = BmpCreate(BMP_RGB, pic.width, pic.height, xRes, yRes);
    } else {
        BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, pic.paletteCount);
        if (!palette) return nullptr;
        for (int i = 0; i < pic.paletteCount; ++i)
            BmpSetPaletteEntry(palette, i, pic.palette[i][0], pic.palette[i][1], pic.palette[i][2]);
        BmpPaletteClassify(palette);
        image = BmpCreateIndexed(palette, pic.width, pic.height, pic.bits, 1, xRes, yRes);
        // Until an image has taken the palette it still belongs to this function and must be
        // destroyed on failure. Once the flag below is cleared, it is left to the image.
        if (!image) {
            BmpDestroyPalette(palette);
            return nullptr;
        }
        image->flags &= ~BMP_PALETTE_NOT_OWNED;
    }
    if (!image) return nullptr;
    BmpFillBytes(image, 0);  // row padding is written to the file: never leave it unset
    for (int32_t y = 0; y < pic.height; ++y) PixMapRowToDib(pic, pic.height - 1 - y, BmpPixelAddress(image, 0, y));
    return image;
}

// Goes through the engine instead of laying out bytes by hand: the picture becomes an image, the
// engine writes it to a memory stream, and the finished bytes are copied into out.
int BuildRi(const Picture &pic, uint32_t flags, Bytes &out) {
    BmpImage *image = PictureToImage(pic);
    if (!image) return BMREC_NO_MEMORY;
    // Zero from either the check or the layout means that the image cannot be written as RI, and
    // is reported as out of range.
    const uint32_t total = BmpCheckRIImage(image, 1)
                               ? BmpRILayout(image, BMP_RI_LEAD_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr)
                               : 0;
    int result = total ? BMREC_OK : BMREC_OUT_OF_RANGE;
    MetaStream stream;
    if (result == BMREC_OK && !OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream)) result = BMREC_NO_MEMORY;
    if (result == BMREC_OK) {
        const int written = BmpWriteRI(static_cast<HMMIO>(stream.file), image);
        // The stream is closed before its memory is locked and read; the handle in stream.memory
        // is still used after that and is freed below.
        CloseMetaStream(&stream);
        if (!written) result = BMREC_WRITE_ERROR;
        const uint8_t *bytes = stream.memory ? static_cast<const uint8_t *>(GlobalLock(stream.memory)) : nullptr;
        if (result == BMREC_OK && bytes) {
            const uint32_t skip = (flags & BMREC_NO_TARGET_LEAD) ? 14 : 0;
            try {
                // The end comes from the computed total, not from the block's size, because a
                // global block can be larger than the data in it. The engine's output includes the
                // lead, so leaving it out means starting the copy 14 bytes in.
                out.assign(bytes + skip, bytes + total);
            } catch (const std::bad_alloc &) {
                result = BMREC_NO_MEMORY;
            }
        } else if (result == BMREC_OK) {
            result = BMREC_NO_MEMORY;
        }
        if (stream.memory) {
            // This unlock pairs with the GlobalLock above and is made only if that succeeded; the
            // next one is made in either case, before the block is freed.
            if (bytes) GlobalUnlock(stream.memory);
            GlobalUnlock(stream.memory);
            GlobalFree(stream.memory);
        }
    }
    BmpDestroy(image);
    return result;
}

// The PM side's counterpart of ToPixMap. Both streams are tested before anything is read, and the
// first failing step's code is returned as it is.
int FromPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags, bool toRi) {
    if (!source || !target) return BMREC_FAILED;
    Bytes in, out;
    Picture *pic = new (std::nothrow) Picture;
    if (!pic) return BMREC_NO_MEMORY;
    int result = ReadSource(source, in);
    if (result == BMREC_OK) result = ParsePixMap(in, flags, *pic, !(flags & BMREC_NO_TARGET_LEAD));
    if (result == BMREC_OK) result = toRi ? BuildRi(*pic, flags, out) : BuildBm(*pic, flags, out);
    if (result == BMREC_OK) result = WriteTarget(target, out.data(), out.size());
    delete pic;
    return result;
}

}  // namespace

// The kind field of the two streams is not consulted: the function called decides which formats
// are read and written.
int BmToPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    return ToPixMap(source, target, flags, false);
}

int RiToPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    return ToPixMap(source, target, flags, true);
}

int PixMapToBm(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    return FromPixMap(source, target, flags, false);
}

int PixMapToRi(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    return FromPixMap(source, target, flags, true);
}
