// Run-length packing of pixel rows, with byte units or 3-byte pixel units.
#include "metafile/stream/packbits.h"

#include <cstring>

namespace {

constexpr int32_t kMaxUnits = 128;

/* The row seen as units; the last unit of a 24-bit row may be a part pixel. */
struct Units {
    const uint8_t *row;
    int32_t length;
    int32_t size;   /* bytes per unit */
    int32_t count;  /* units, the part pixel included */

    int32_t BytesOf(int32_t i) const {
        const int32_t left = length - i * size;
        return left < size ? left : size;
    }
    bool Equal(int32_t a, int32_t b) const {
        return BytesOf(a) == size && BytesOf(b) == size && std::memcmp(row + a * size, row + b * size, size) == 0;
    }
    uint8_t *Put(int32_t i, uint8_t *out) const {
        const int32_t n = BytesOf(i);
        std::memcpy(out, row + i * size, n);
        std::memset(out + n, 0, size - n);
        return out + size;
    }
};

}  // namespace

int32_t PackBitsEncode(int bits, const uint8_t *row, int32_t length, uint8_t *output) {
    if (!row || !output || length <= 0) return 0;
    Units u{row, length, bits == 24 ? 3 : 1, 0};
    u.count = (length + u.size - 1) / u.size;
    uint8_t *out = output;
    int32_t pos = 0;
    while (pos < u.count) {
        int32_t run = 1;
        while (pos + run < u.count && u.Equal(pos, pos + run)) ++run;
        if (run >= 2) {
            while (run > 0) {
                const int32_t n = run < kMaxUnits ? run : kMaxUnits;
                *out++ = static_cast<uint8_t>(1 - n);
                out = u.Put(pos, out);
                pos += n;
                run -= n;
            }
            continue;
        }
        // A literal runs until a unit equals the one before it; the first unit of that
        // pair stays in the literal and the run starts at the second.
        int32_t end = pos + 1;
        while (end < u.count && !u.Equal(end, end - 1)) ++end;
        while (pos < end) {
            const int32_t n = end - pos < kMaxUnits ? end - pos : kMaxUnits;
            *out++ = static_cast<uint8_t>(n - 1);
            for (int32_t i = 0; i < n; ++i) out = u.Put(pos + i, out);
            pos += n;
        }
    }
    return static_cast<int32_t>(out - output);
}

int32_t PackBitsDecode(int bits, const uint8_t *packed, int32_t packedLength, uint8_t *row, int32_t rowLength) {
    if (!packed || !row || packedLength < 0 || rowLength <= 0) return 0;
    const int32_t unit = bits == 24 ? 3 : 1;
    int32_t in = 0, out = 0;
    while (in < packedLength && out < rowLength) {
        const uint8_t h = packed[in++];
        if (h < 128) {
            const int32_t want = (h + 1) * unit;
            const int32_t have = packedLength - in;
            if (have <= 0) break;
            int32_t n = want < have ? want : have;
            if (n > rowLength - out) n = rowLength - out;
            std::memcpy(row + out, packed + in, n);
            out += n;
            in += want < have ? want : have;
            if (want > have) break;
        } else if (h > 128) {
            if (packedLength - in < unit) break;
            const uint8_t *u = packed + in;
            in += unit;
            for (int32_t k = 257 - h; k > 0 && out < rowLength; --k)
                for (int32_t b = 0; b < unit && out < rowLength; ++b) row[out++] = u[b];
        }
        // 128 is never written; reading it changes nothing.
    }
    while ((out & 3) != 0 && out < rowLength) row[out++] = 0;
    return out;
}
