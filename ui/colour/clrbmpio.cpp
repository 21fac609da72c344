// The paint areas' bitmap files. The reader takes nothing on trust: sizes are checked
// against overflow and against the file's length before anything is allocated, and
// colour indices past the table read black.
#include "ui/colour/clrbmpio.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/bitmap/bitmap.h"

namespace {

// Reads uncompressed bitmap files of 1, 4, 8 or 24 bits per pixel into a BMP_RGB image and writes
// such an image as a 24-bit file. ClrBmpRead takes the headers and the colour table in file order,
// then jumps to the pixel data and passes it chunk by chunk to ExpandRow. File closes the stream
// on each way out of the reader, but the image is a plain pointer that the failure paths must
// destroy themselves. ClrBmpWrite closes its stream by hand because the result of closing counts.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadExact(FILE *f, void *buffer, size_t size) { return std::fread(buffer, 1, size, f) == size; }

// Turns pixels per metre into pixels per kilometre: 2835 becomes 2835000. From 2147484 on the
// product exceeds 32 bits and is capped; zero and negative values give 0.
int32_t Resolution(int32_t perMetre) {
    if (perMetre <= 0) return 0;
    const int64_t perKm = static_cast<int64_t>(perMetre) * 1000;
    return perKm > INT32_MAX ? INT32_MAX : static_cast<int32_t>(perKm);
}

// One file row into one image row of blue, green, red pixels.
void ExpandRow(uint8_t *out, const uint8_t *in, int32_t width, int bits, const uint8_t table[256][3], int entries) {
    for (int32_t x = 0; x < width; ++x) {
        uint8_t *p = out + 3 * x;
        if (bits == 24) {
            std::memcpy(p, in + 3 * x, 3);
            continue;
        }
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. A set bit is white
        // whatever the file's table says, as the table is not read for this depth.
        if (bits == 1) {
            const uint8_t v = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            continue;
        }
        // With 4 bits the even pixel is in the upper half of the byte: 0x3A gives index 3, then
        // 10.
        const int index = bits == 8 ? in[x] : (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        if (index < entries)
            std::memcpy(p, table[index], 3);
        else
            p[0] = p[1] = p[2] = 0;
    }
}

}  // namespace

int ClrBmpRead(const char *fileName, BmpImage **image) {
    if (image == nullptr) return CLR_BMP_NOT_ACCEPTED;
    *image = nullptr;
    if (fileName == nullptr) return CLR_BMP_CANNOT_OPEN;
    File f(std::fopen(fileName, "rb"));
    if (!f) return CLR_BMP_CANNOT_OPEN;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return CLR_BMP_READ_ERROR;
    const long fileLength = std::ftell(f.get());
    if (fileLength < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return CLR_BMP_READ_ERROR;

    ClrBmpFileHeader fh;
    ClrBmpInfoHeader ih = {};
    // 0x4D42 is the letters BM read as a little-endian word.
    if (!ReadExact(f.get(), &fh, sizeof fh) || fh.type != 0x4D42) return CLR_BMP_NOT_ACCEPTED;
    uint32_t headerSize = 0;
    // The size is read alone because it decides which header follows; the reads below therefore
    // start four bytes into their structures.
    if (!ReadExact(f.get(), &headerSize, 4)) return CLR_BMP_NOT_ACCEPTED;
    int tableEntrySize = 4;
    // The old header has no compression, colour count or resolution. Those fields stay zero in ih,
    // which means uncompressed and a full table, here with three-byte entries.
    if (headerSize == sizeof(ClrBmpCoreHeader)) {
        ClrBmpCoreHeader ch;
        ch.size = headerSize;
        if (!ReadExact(f.get(), reinterpret_cast<uint8_t *>(&ch) + 4, sizeof ch - 4)) return CLR_BMP_NOT_ACCEPTED;
        ih.size = headerSize;
        ih.width = ch.width;
        ih.height = ch.height;
        ih.planes = ch.planes;
        ih.bitCount = ch.bitCount;
        tableEntrySize = 3;
    } else if (headerSize >= sizeof(ClrBmpInfoHeader) && headerSize <= 124) {
        // Later header versions begin with the same 40 bytes; their table follows the whole header.
        ih.size = headerSize;
        if (!ReadExact(f.get(), reinterpret_cast<uint8_t *>(&ih) + 4, sizeof ih - 4)) return CLR_BMP_NOT_ACCEPTED;
        // Skips the fields beyond the first 40 bytes: a 108-byte header puts the table at 122.
        if (headerSize > sizeof ih && std::fseek(f.get(), 14 + static_cast<long>(headerSize), SEEK_SET) != 0)
            return CLR_BMP_NOT_ACCEPTED;
    } else {
        return CLR_BMP_NOT_ACCEPTED;
    }
    if (ih.compression != 0) return CLR_BMP_NOT_ACCEPTED;
    const int bits = ih.bitCount;
    if (ih.planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return CLR_BMP_NOT_ACCEPTED;
    // INT32_MIN has no positive counterpart, so it is refused before the height is negated.
    if (ih.width <= 0 || ih.height == 0 || ih.height == INT32_MIN) return CLR_BMP_NOT_ACCEPTED;
    const bool topDown = ih.height < 0;
    const int32_t width = ih.width, height = topDown ? -ih.height : ih.height;

    uint8_t table[256][3] = {};
    int entries = 0;
    if (bits == 4 || bits == 8) {
        // A count of 0 means the full table, 16 entries for 4 bits and 256 for 8.
        const uint32_t count = ih.colorsUsed != 0 ? ih.colorsUsed : (1u << bits);
        if (count > 256) return CLR_BMP_NOT_ACCEPTED;
        entries = static_cast<int>(count);
        for (int i = 0; i < entries; ++i) {
            uint8_t quad[4];
            if (!ReadExact(f.get(), quad, static_cast<size_t>(tableEntrySize))) return CLR_BMP_READ_ERROR;
            // Only blue, green and red are kept; the fourth byte of a longer entry is dropped.
            std::memcpy(table[i], quad, 3);
        }
    }

    // Row and total sizes in 64 bits: a header may claim sizes whose product overflows.
    const int64_t rowBytes = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    // File rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
    const int64_t total = rowBytes * height;
    // The image has 24 bits whatever the file has, so its size is checked separately. A 1-bit file
    // of 40000 by 40000 needs 200000000 bytes, but its image would need 4800000000.
    if (rowBytes > INT32_MAX || total > INT32_MAX || BmpStrideFor(width, 24) < 0 ||
        static_cast<int64_t>(BmpStrideFor(width, 24)) * height > INT32_MAX)
        return CLR_BMP_NOT_ACCEPTED;
    if (fh.offset < sizeof fh || static_cast<int64_t>(fh.offset) >= fileLength) return CLR_BMP_NOT_ACCEPTED;
    if (static_cast<int64_t>(fh.offset) + total > fileLength) return CLR_BMP_READ_ERROR;

    BmpImage *out = BmpCreate(BMP_RGB, width, height, Resolution(ih.xPelsPerMeter), Resolution(ih.yPelsPerMeter));
    if (out == nullptr) return CLR_BMP_NO_MEMORY;
    if (std::fseek(f.get(), static_cast<long>(fh.offset), SEEK_SET) != 0) {
        BmpDestroy(out);
        return CLR_BMP_READ_ERROR;
    }
    // Rows wider than a chunk are read one at a time.
    int64_t rowsPerChunk = CLR_BMP_CHUNK / rowBytes;
    // A row longer than the chunk makes the division 0, which would leave the loop below without
    // progress.
    if (rowsPerChunk < 1) rowsPerChunk = 1;
    if (rowsPerChunk > height) rowsPerChunk = height;
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[static_cast<size_t>(rowsPerChunk * rowBytes)]);
    if (!chunk) {
        BmpDestroy(out);
        return CLR_BMP_NO_MEMORY;
    }
    // The last chunk may be shorter: 10 rows at 4 per chunk are read as 4, 4 and 2.
    for (int32_t row = 0; row < height;) {
        const int32_t n = static_cast<int32_t>(height - row < rowsPerChunk ? height - row : rowsPerChunk);
        if (!ReadExact(f.get(), chunk.get(), static_cast<size_t>(n * rowBytes))) {
            BmpDestroy(out);
            return CLR_BMP_READ_ERROR;
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t fileRow = row + k;
            // The image keeps its bottom row first, like an ordinary file. A top-down file is
            // turned over: with 10 rows, file row 0 goes to image row 9.
            const int32_t imageRow = topDown ? height - 1 - fileRow : fileRow;
            ExpandRow(out->pixels + static_cast<size_t>(imageRow) * out->stride, chunk.get() + k * rowBytes, width,
                      bits, table, entries);
        }
        row += n;
    }
    *image = out;
    return CLR_BMP_OK;
}

int ClrBmpWrite(const BmpImage *image, const char *fileName) {
    if (image == nullptr || fileName == nullptr || image->type != BMP_RGB || image->pixels == nullptr)
        return CLR_BMP_READ_ERROR;
    // The pixels are written as they lie in memory, so the stride must equal the file's padded row
    // size and the bottom row must come first.
    const uint32_t dataSize = static_cast<uint32_t>(image->stride) * static_cast<uint32_t>(image->height);
    // The pixels start at 54, after the 14-byte file header and the 40-byte info header. An image
    // of 5 by 2 with stride 16 makes a file of 32 + 54 = 86 bytes.
    ClrBmpFileHeader fh = {0x4D42, dataSize + 54, 0, 0, 54};
    ClrBmpInfoHeader ih = {40, image->width, image->height, 1, 24, 0, dataSize, 0, 0, 0, 0};
    FILE *f = std::fopen(fileName, "wb");
    if (f == nullptr) return CLR_BMP_READ_ERROR;
    // fwrite answers 0 for an empty block, which would look like a failure, so no data counts as
    // written.
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
              (dataSize == 0 || std::fwrite(image->pixels, dataSize, 1, f) == 1);
    // fclose stands first so that it runs even after a failed write. It also flushes the buffer,
    // so a full disk may show only here.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : CLR_BMP_READ_ERROR;
}
