// Run-length packing of rows, against the encoder and decoder of fixtures/misc_ref.py,
// and decoding of random packed data between guard pages.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "metafile/stream/packbits.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the PackBits encoder and decoder with rows worked out by hand, packed data that is too
// long or too short, a binary fixture and random bytes. The fixture is read strictly in sequence
// through Take and Take32, so the order of those calls is its record format. Output buffers are
// mostly filled with 0xB0 first, which makes bytes the coder never wrote stand out.
TEST(PackBits, KnownRows) {
    struct Case {
        const char *what;
        int bits;
        Bytes row;
        Bytes packed;
    };
    // A run of n pixels starts with 257 - n, so 128 gives 0x81, 72 gives 0xB9 and 2 gives 0xFF. A
    // literal of n pixels starts with n - 1. Counts are pixels, not bytes, at 24 bits.
    const Case cases[] = {
        {"200 equal bytes: runs of 128 and 72", 8, Bytes(200, 7), {0x81, 7, 0xB9, 7}},
        {"3 different bytes: one literal", 8, {1, 2, 3}, {2, 1, 2, 3}},
        {"literal keeps the first of an equal pair", 8, {1, 2, 3, 3, 3}, {2, 1, 2, 3, 0xFF, 3}},
        {"two equal pixels", 24, {1, 2, 3, 1, 2, 3}, {0xFF, 1, 2, 3}},
        {"part pixel padded", 24, {1, 2, 3, 4}, {1, 1, 2, 3, 4, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(PackBitsBound(static_cast<int32_t>(c.row.size())), 0xB0);
        const int32_t n = PackBitsEncode(c.bits, c.row.data(), static_cast<int32_t>(c.row.size()), out.data());
        out.resize(n);
        EXPECT_EQ(c.packed, out);
    }
}

// A run of 24-bit pixels that would end 2 bytes past the row stops at its end, and the
// padding to a multiple of 4 stays inside the row.
TEST(PackBits, DecodeStopsAtTheRowEnd) {
    // 0xFD is 253, a run of 257 - 253 = 4 pixels or 12 bytes, but the row has room for 10. The
    // eleventh byte must keep its 0xB0.
    const Bytes packed = {0xFD, 9, 8, 7};  // four pixels
    uint8_t row[11];
    std::memset(row, 0xB0, sizeof row);
    EXPECT_EQ(10, PackBitsDecode(24, packed.data(), 4, row, 10));
    const uint8_t want[11] = {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 0xB0};
    EXPECT_EQ(0, std::memcmp(want, row, 11));

    // The two bytes present are kept and zeros pad them to 4, hence the result 4.
    const Bytes literal = {5, 1, 2};  // says six bytes, holds two
    std::memset(row, 0xB0, sizeof row);
    EXPECT_EQ(4, PackBitsDecode(8, literal.data(), 3, row, 10));
    const uint8_t want2[5] = {1, 2, 0, 0, 0xB0};
    EXPECT_EQ(0, std::memcmp(want2, row, 5));
}

// A short read leaves zeros at the end and sets the stream's fail state, which the caller tests
// once per record.
Bytes Take(std::ifstream &in, uint32_t n) {
    Bytes b(n);
    in.read(reinterpret_cast<char *>(b.data()), n);
    return b;
}

uint32_t Take32(std::ifstream &in) {
    uint32_t v = 0;
    in.read(reinterpret_cast<char *>(&v), 4);
    return v;
}

TEST(PackBits, AgreesWithTheReferenceCoder) {
    std::ifstream in("packbits_cases.bin", std::ios::binary);
    ASSERT_TRUE(in.good()) << "fixture missing: run the generator first";
    int index = 0;
    for (;; ++index) {
        // Reading past the end fails here, between records, and ends the loop; a record cut short
        // fails the later assertion instead.
        const int bits = in.get();
        if (!in) break;
        const Bytes row = Take(in, Take32(in));
        const Bytes packed = Take(in, Take32(in));
        const uint32_t room = Take32(in);
        const Bytes unpacked = Take(in, Take32(in));
        ASSERT_TRUE(in.good());
        SCOPED_TRACE(index);
        Bytes mine(PackBitsBound(static_cast<int32_t>(row.size())));
        mine.resize(PackBitsEncode(bits, row.data(), static_cast<int32_t>(row.size()), mine.data()));
        ASSERT_EQ(packed, mine);
        Bytes out(room, 0xB0);
        out.resize(PackBitsDecode(bits, packed.data(), static_cast<int32_t>(packed.size()), out.data(),
                                  static_cast<int32_t>(room)));
        ASSERT_EQ(unpacked, out);
    }
    EXPECT_GT(index, 3);
}

/* A buffer of n bytes whose end touches a page that may not be read or written. */
class Guarded {
public:
    Guarded() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~Guarded() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    // n may be at most one page. End(0) is the first byte of the forbidden page, so even one read
    // of empty input faults.
    uint8_t *End(uint32_t n) { return base_ + page_ - n; }
    bool Ok() const { return base_ != nullptr; }

private:
    uint8_t *base_ = nullptr;
    uint32_t page_ = 0;
};

TEST(PackBits, RandomPackedDataStaysInsideItsBuffers) {
    Guarded input, output;
    ASSERT_TRUE(input.Ok() && output.Ok());
    // The fixed seed gives the same cases on every run.
    std::mt19937 random(61);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t packedLength = random() % 300;
        const int32_t rowLength = 1 + static_cast<int32_t>(random() % 300);
        const int bits = (i & 1) ? 24 : 8;
        uint8_t *packed = input.End(packedLength);
        for (uint32_t k = 0; k < packedLength; ++k) packed[k] = static_cast<uint8_t>(random());
        uint8_t *row = output.End(static_cast<uint32_t>(rowLength));
        const int32_t n = PackBitsDecode(bits, packed, static_cast<int32_t>(packedLength), row, rowLength);
        ASSERT_GE(n, 0) << i;
        ASSERT_LE(n, rowLength) << i;
    }
}

}  // namespace
