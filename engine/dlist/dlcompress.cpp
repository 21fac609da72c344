/* Expanding compressed structures: run-length, 12-bit LZW, the two in sequence, and
 * back-reference coding. Every decoder stops at the end of its output and refuses
 * references outside what it has written, so a damaged block can neither write
 * nor read out of bounds. */
#include "engine/dlist/dldb.h"

#include "engine/dlist/dlbytes.h"

#include <cstring>

namespace {

enum { ALG_STORED = 0, ALG_RLE = 1, ALG_LZW = 2, ALG_LZW_RLE = 3, ALG_LZ = 4 };

/* Dictionary entry: start offset in bits 0-19, length in bits 20-31. An entry that
 * is not defined, or whose string cannot be held in those bits, is unusable. */
const uint32_t kUnusable = 0xFFFFFFFFu;
const uint32_t kMaxOffset = 0xFFFFFu;
const uint32_t kMaxLength = 0xFFEu;

}  // namespace

uint32_t dldb_expansion_bound(uint32_t algorithm, uint32_t stored, uint32_t intermediate) {
    /* A repeat run turns 2 bytes into at most 127; a back reference 3 bytes into at
     * most 127 (a short one 2 into 15); the k-th LZW code gives at most k bytes, and
     * never more than a dictionary entry holds. */
    auto rle = [](uint64_t in) { return in * 64; };
    auto lzw = [](uint64_t in) {
        const uint64_t codes = (2 * in + 2) / 3;
        const uint64_t growing = codes * (codes + 1) / 2, capped = codes * kMaxLength;
        return growing < capped ? growing : capped;
    };
    uint64_t bound;
    switch (algorithm) {
        case ALG_STORED:
            bound = stored;
            break;
        case ALG_RLE:
            bound = rle(stored);
            break;
        case ALG_LZW:
            bound = lzw(stored);
            break;
        case ALG_LZW_RLE: {
            const uint64_t middle = lzw(stored);
            bound = rle(intermediate < middle ? intermediate : middle);
            break;
        }
        case ALG_LZ:
            bound = uint64_t{stored} * 43;
            break;
        default:
            return 0;
    }
    return bound < DLDB_MAX_EXPANDED ? static_cast<uint32_t>(bound) : DLDB_MAX_EXPANDED;
}

int32_t dldb_rle_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size) {
    if (length < 0 || size < 0) return -1;
    int32_t i = 0, o = 0;
    while (i < length) {
        const uint8_t c = in[i++];
        const int32_t n = c & 0x7F;
        if (c & 0x80) {
            if (n > length - i || n > size - o) return -1;
            std::memcpy(out + o, in + i, static_cast<size_t>(n));
            i += n;
        } else {
            if (i >= length || n > size - o) return -1;
            std::memset(out + o, in[i++], static_cast<size_t>(n));
        }
        o += n;
    }
    return o;
}

int32_t dldb_lzw_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size, uint32_t *table) {
    if (length < 0 || size < 0 || !table) return -1;
    for (int i = 0; i < DLDB_LZW_ENTRIES; ++i) table[i] = kUnusable;
    int32_t next = DLDB_LZW_FIRST;
    int32_t o = 0;
    int32_t i = 0;
    int32_t pending = -1; /* second code of a three-byte group */
    for (;;) {
        int32_t code;
        if (pending >= 0) {
            code = pending;
            pending = -1;
        } else if (length - i >= 3) {
            code = in[i] + 256 * (in[i + 1] >> 4);
            pending = (in[i + 1] & 0x0F) + 16 * in[i + 2];
            i += 3;
        } else if (length - i == 2) {
            code = in[i] + 256 * (in[i + 1] >> 4);
            i += 2;
        } else if (length - i == 1) {
            return -1;
        } else {
            break;
        }

        uint32_t stringLength;
        if (code < DLDB_LZW_FIRST) {
            if (o >= size) return -1;
            out[o] = static_cast<uint8_t>(code);
            stringLength = 1;
        } else {
            if (code > DLDB_LZW_LAST) return -1;
            const uint32_t entry = table[code - DLDB_LZW_FIRST];
            if (entry == kUnusable) return -1;
            const uint32_t from = entry & kMaxOffset;
            stringLength = entry >> 20;
            /* The copy runs byte by byte; every byte it reads lies before the byte
             * it writes as long as the string starts before the output position. */
            if (stringLength > 0 && from >= static_cast<uint32_t>(o)) return -1;
            if (stringLength > static_cast<uint32_t>(size - o)) return -1;
            for (uint32_t k = 0; k < stringLength; ++k) out[o + static_cast<int32_t>(k)] = out[from + k];
        }
        table[next - DLDB_LZW_FIRST] =
            static_cast<uint32_t>(o) <= kMaxOffset && stringLength + 1 <= kMaxLength
                ? static_cast<uint32_t>(o) | ((stringLength + 1) << 20)
                : kUnusable;
        o += static_cast<int32_t>(stringLength);
        if (++next > DLDB_LZW_LAST) next = DLDB_LZW_FIRST;
    }
    return o;
}

int32_t dldb_lz_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size) {
    if (length < 2 || size < 0) return -1;
    int32_t i = 2, o = 0;
    auto literals = [&](int32_t n) {
        if (n > length - i || n > size - o) return false;
        std::memcpy(out + o, in + i, static_cast<size_t>(n));
        i += n;
        o += n;
        return true;
    };
    if (!literals(in[0] | (in[1] << 8))) return -1;
    while (i < length) {
        int32_t match, distance, count, most;
        if (in[i] & 0x80) {
            if (length - i < 3) return -1;
            match = in[i] & 0x7F;
            distance = in[i + 1] + 256 * (in[i + 2] & 0x0F);
            count = in[i + 2] >> 4;
            most = 15;
            i += 3;
        } else {
            if (length - i < 2) return -1;
            match = in[i] & 0x0F;
            count = (in[i] >> 4) & 7;
            distance = in[i + 1];
            most = 7;
            i += 2;
        }
        if (match > 0) {
            if (distance < 1 || distance > o || match > size - o) return -1;
            for (int32_t k = 0; k < match; ++k, ++o) out[o] = out[o - distance];
        }
        if (!literals(count)) return -1;
        if (count == most) {
            for (;;) {
                if (i >= length) return -1;
                const int32_t extra = in[i++];
                if (!literals(extra)) return -1;
                if (extra != 255) break;
            }
        }
    }
    return o;
}

int dldb_uncompress(ZrFile file, uint8_t *buffer, int32_t size) {
    if (!buffer || size < 0) return 0;
    if (size >= 4) std::memset(buffer, 0, 4);

    uint8_t head[8];
    if (_ZrReadBlock(head, 1, 8, file) != 8) {
        ZrDebug("*dldb_uncompress: corrupt block (header cut short)");
        return 0;
    }
    const uint32_t algorithm = dl_get_be32(head);
    const uint32_t stored = dl_get_be32(head + 4);
    if (stored > static_cast<uint32_t>(size) ||
        (algorithm == ALG_STORED && stored != static_cast<uint32_t>(size))) {
        _ZrDebugf("*dldb_uncompress: bufsiz=%ld, actual=%ld bytes", static_cast<long>(size),
                  static_cast<long>(stored));
        return 0;
    }
    if (algorithm > ALG_LZ) {
        _ZrDebugf("*dldb_uncompress: Unknown compression algorithm %ld", static_cast<long>(algorithm));
        return 0;
    }
    const int32_t storedSize = static_cast<int32_t>(stored);
    if (algorithm == ALG_STORED) {
        if (storedSize && _ZrReadBlock(buffer, 1, storedSize, file) != storedSize) {
            ZrDebug("*dldb_uncompress: corrupt block (data cut short)");
            return 0;
        }
        return 1;
    }

    int32_t workSize = storedSize;
    if (algorithm == ALG_LZW_RLE) {
        uint8_t four[4];
        if (_ZrReadBlock(four, 1, 4, file) != 4) {
            ZrDebug("*dldb_uncompress: corrupt block (header cut short)");
            return 0;
        }
        const uint32_t intermediate = dl_get_be32(four);
        if (intermediate < stored) {
            _ZrDebugf("*dldb_uncompress: bufsiz=%ld, needed=%ld bytes", static_cast<long>(intermediate),
                      static_cast<long>(stored));
            return 0;
        }
        /* A run-length stream from this format's encoder is never much longer than
         * what it expands to; a larger claim is damage, not a reason to allocate. */
        if (intermediate > 2u * static_cast<uint32_t>(size) + 64u) {
            _ZrDebugf("*dldb_uncompress: corrupt block (intermediate size %lu for %ld bytes)",
                      static_cast<unsigned long>(intermediate), static_cast<long>(size));
            return 0;
        }
        workSize = static_cast<int32_t>(intermediate);
    }

    uint8_t *work = static_cast<uint8_t *>(_ZrAllocate(storedSize > 0 ? static_cast<size_t>(storedSize) : 1));
    if (!work) {
        _ZrDebugf("*dldb_uncompress: Cannot alloc %ld bytes", static_cast<long>(workSize));
        return 0;
    }
    int32_t produced = -1;
    if (storedSize && _ZrReadBlock(work, 1, storedSize, file) != storedSize) {
        _ZrFree(work);
        ZrDebug("*dldb_uncompress: corrupt block (data cut short)");
        return 0;
    }
    if (algorithm == ALG_LZ) {
        produced = dldb_lz_decode(storedSize, work, buffer, size);
    } else {
        const uint8_t *rleIn = work;
        int32_t rleLength = storedSize;
        uint8_t *stage = nullptr;
        if (algorithm & 2) {
            uint32_t *table = static_cast<uint32_t *>(_ZrAllocate(DLDB_LZW_ENTRIES * sizeof(uint32_t)));
            if (!table) {
                ZrDebug("*dldb_uncompress: failed to allocate LZW state table");
                _ZrFree(work);
                return 0;
            }
            if (algorithm == ALG_LZW) {
                produced = dldb_lzw_decode(storedSize, work, buffer, size, table);
            } else {
                /* The LZW stage goes to its own buffer of the intermediate size, so
                 * it can never run past either buffer. */
                stage = static_cast<uint8_t *>(_ZrAllocate(workSize > 0 ? static_cast<size_t>(workSize) : 1));
                if (!stage) {
                    _ZrDebugf("*dldb_uncompress: Cannot alloc %ld bytes", static_cast<long>(workSize));
                    _ZrFree(table);
                    _ZrFree(work);
                    return 0;
                }
                rleLength = dldb_lzw_decode(storedSize, work, stage, workSize, table);
                rleIn = stage;
            }
            _ZrFree(table);
        }
        if (algorithm & 1) produced = rleLength < 0 ? -1 : dldb_rle_decode(rleLength, rleIn, buffer, size);
        _ZrFree(stage);
    }
    _ZrFree(work);

    if (produced != size) {
        /* The caller drops the buffer; whoever looks at it sees an empty start. */
        if (size >= 4) std::memset(buffer, 0, 4);
        _ZrDebugf("*dldb_uncompress: corrupt block (algorithm %ld, %ld of %ld bytes)",
                  static_cast<long>(algorithm), static_cast<long>(produced), static_cast<long>(size));
        return 0;
    }
    return 1;
}
