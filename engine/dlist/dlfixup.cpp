/* Turning a structure read from a data-base file into the executable form: counts
 * and data into memory order instruction by instruction, the compact class-127
 * records expanded, the overlay header and owner-bound tags handed on. The same
 * walk in reverse writes an executable structure back in file order. */
#include "engine/dlist/dldb.h"

#include "engine/dlist/dlbytes.h"

#include <cstring>

namespace {

// Two walks go through a structure header by header: dldb_fixup_structure swaps a count before the
// data, dl_structure_to_file after it, because the count must be in memory order to tell where the
// data end. Both pass the data to ConvertData, which picks field widths by class and code; a byte
// swap undoes itself, so one routine serves both directions. ADVANCE steps over the instruction,
// while RESTART reads the same longword again, now the first of several file-order instructions
// written over a compact record. Such rewriting happens in place, so an expansion must fill
// exactly the longwords of its record.
enum Result { ADVANCE, RESTART, DAMAGED };

/* The data of one instruction: every conversion stays inside it. */
struct Data {
    // First data byte, directly behind the header longword; the methods are const but change the
    // bytes it points to.
    uint8_t *p;
    // Count times 4. A swap that would cross this limit does nothing, so a short instruction is
    // converted as far as whole fields reach.
    uint32_t bytes;
    void swap16(uint32_t at) const {
        if (at + 2 <= bytes) dl_swap16_at(p + at);
    }
    void swap32(uint32_t at) const {
        if (at + 4 <= bytes) dl_swap32_at(p + at);
    }
    void swap64(uint32_t at) const {
        if (at + 8 <= bytes) dl_swap64_at(p + at);
    }
    void all16() const {
        for (uint32_t at = 0; at + 2 <= bytes; at += 2) dl_swap16_at(p + at);
    }
    void all32() const {
        for (uint32_t at = 0; at + 4 <= bytes; at += 4) dl_swap32_at(p + at);
    }
    // Reads a field already in memory order; one outside the data reads as 0, which callers take
    // as an absent value.
    int16_t get16(uint32_t at) const { return at + 2 <= bytes ? dl_load16(p + at) : 0; }
    int32_t get32(uint32_t at) const { return at + 4 <= bytes ? static_cast<int32_t>(dl_load32(p + at)) : 0; }
};

// The count sits in bytes 2 and 3 of the header. Class and code are single bytes, so they read the
// same before and after this swap.
void SwapCount(uint32_t *header) { dl_swap16_at(reinterpret_cast<uint8_t *>(header) + 2); }

// Puts down a header whose count is already in memory order, for a result that the walk steps over
// instead of reading again.
void SetHeader(uint32_t *header, uint8_t cls, uint8_t code, uint16_t count) {
    *header = dl_make_header(cls, code, count);
}

/* Overlay header of a TAG. The checks read memory-order values: after the first
 * conversions going in, before the last ones going out. */
void ConvertTag(const Data &d, bool toMemory) {
    // Version and the longword at 228 decide what else gets converted, so coming in they are
    // swapped before they are read.
    if (toMemory) {
        d.swap16(0);
        d.swap16(2);
        d.swap32(228);
    }
    const int16_t major = d.get16(0);
    const int16_t minor = d.get16(2);
    // Other major versions, and data too short to hold one (read as 0), get just the three leading
    // fields converted.
    if (major == 3) {
        // For version 3.2 the longword at 228 is cleared whatever the file held, so the 16 doubles
        // from 416 to 543 stay unswapped. It must happen before the test below.
        if (toMemory && minor == 2 && 232 <= d.bytes) dl_store32(d.p + 228, 0);
        if (d.get32(228) != 0)
            for (uint32_t at = 416; at < 544; at += 8) d.swap64(at);
        for (uint32_t at = 232; at < 272; at += 8) d.swap64(at);
        d.swap32(272);
        for (uint32_t at = 308; at < 324; at += 2) d.swap16(at);
        d.swap32(324);
        d.swap32(328);
    }
    // Going out, these were needed in memory order until now, hence they are swapped last.
    if (!toMemory) {
        d.swap16(0);
        d.swap16(2);
        d.swap32(228);
    }
}

// The first halfword is the longword index s where two-longword entries begin, each two 16-bit
// values and a 32-bit one. With s = 2 and count = 6, entries start at longwords 2 and 4, which are
// bytes 8 and 16.
void ConvertAnchors(const Data &d, int32_t count, bool toMemory) {
    if (count <= 0) return;
    if (toMemory) d.swap16(0);
    const int32_t s = d.get16(0);
    // A negative s would turn into a huge unsigned offset, so it skips the loop; an s at or beyond
    // count gives no pass either.
    for (int32_t i = 0; s >= 0 && i < count - s; i += 2) {
        const uint32_t at = static_cast<uint32_t>(s + i) * 4u;
        d.swap16(at);
        d.swap16(at + 2);
        d.swap32(at + 4);
    }
    // Bytes 2 and 3 are tested singly and are never swapped, so the test gives the same answer in
    // both directions.
    if (d.bytes >= 4 && d.p[2] == 1 && d.p[3] == 0)
        for (uint32_t at = 8; at < 16; at += 2) d.swap16(at);
    // Swapped last on the way out because the loop above needs s in memory order.
    if (!toMemory) d.swap16(0);
}

Result ConvertUda(uint32_t *header, const Data &d, int32_t count, DldbRecord *db, bool toMemory) {
    switch (dl_code_of(header)) {
        case DL_UDA_DLSCALE:
        case DL_UDA_EXECUTE:
            /* Only DLSCALE is converted on the way in, and it comes out as EXECUTE; an
             * EXECUTE goes back out as the DLSCALE it was read from. */
            if (toMemory && dl_code_of(header) != DL_UDA_DLSCALE) break;
            if (!toMemory && dl_code_of(header) != DL_UDA_EXECUTE) break;
            d.swap64(16);
            d.swap64(24);
            for (uint32_t at = 32; at + 2 <= d.bytes; at += 2) d.swap16(at);
            // Changing the code also marks the data as converted: a second pass in the same
            // direction no longer matches the test above and leaves them alone.
            reinterpret_cast<uint8_t *>(header)[1] = toMemory ? DL_UDA_EXECUTE : DL_UDA_DLSCALE;
            break;
        case DL_UDA_ANCHORS:
            ConvertAnchors(d, count, toMemory);
            break;
        case DL_UDA_ASET:
        case DL_UDA_VREND:
            d.swap32(0);
            break;
        case DL_UDA_CTABLE:
            // The table conversion exists for loading; going out, the data are left as they are.
            if (toMemory) _ZrFixup(header, db);
            break;
        case DL_UDA_COLORMAP:
            d.swap32(0);
            // The owner gets the data after the leading longword was swapped, and at most 2052
            // bytes however long the instruction is.
            if (toMemory && db && db->owner)
                _ZrOverlaySetColorMap(db->owner, d.p, d.bytes < 2052u ? static_cast<int32_t>(d.bytes) : 2052);
            break;
        case DL_UDA_FIXEDSCALE:
        case DL_UDA_FIXEDANGLE:
            d.swap64(0);
            // With fewer than 8 bytes the swap did nothing and loading a double would read past
            // the data, so the owner is not updated.
            if (toMemory && db && db->owner && d.bytes >= 8) {
                double value = dl_load_double(d.p);
                if (dl_code_of(header) == DL_UDA_FIXEDSCALE)
                    _ZrOverlaySetFixedScale(db->owner, value);
                else
                    _ZrOverlaySetFixedAngle(db->owner, value + 720.0);
            }
            break;
        default:
            break;
    }
    return ADVANCE;
}

/* Packed points: copied aside first in every case, so the expansion never reads
 * what it has already overwritten. */
Result ExpandPackedPoints(uint32_t *header, const Data &d, int32_t count, uint8_t form) {
    // The data open with a big-endian halfword giving the byte offset of the packed points. It
    // counts itself, so it is at least 2.
    if (d.bytes < 2) return DAMAGED;
    const uint32_t start = dl_get_be16(d.p);
    if (start < 2 || start > d.bytes) return DAMAGED;
    const uint32_t length = d.bytes - start;
    uint8_t local[256];
    uint8_t *packed = length <= sizeof local ? local : static_cast<uint8_t *>(_ZrAllocate(length));
    if (!packed) return DAMAGED;
    std::memcpy(packed, d.p + start, length);
    // A point expands to two 16-bit values, one longword, so count points fill the count longwords
    // exactly. The extra 4 bytes keep the request above zero.
    int16_t *points = static_cast<int16_t *>(_ZrAllocate(static_cast<size_t>(count) * 4 + 4));
    int ok = points && dl_unpack_points(count, packed, static_cast<int32_t>(length), points);
    // The data are overwritten only after every point has been unpacked, so a damaged record keeps
    // its original bytes.
    if (ok) std::memcpy(d.p, points, static_cast<size_t>(count) * 4);
    _ZrFree(points);
    if (packed != local) _ZrFree(packed);
    if (!ok) return DAMAGED;
    // The points are already in memory order, so the header gets a memory-order count and the
    // result is ADVANCE; reading it again would swap them back. Bit 1 of the form selects a fill
    // instead of a line.
    SetHeader(header, (form & 2) ? DL_FILL : DL_LINE, 0, static_cast<uint16_t>(count));
    return ADVANCE;
}

/* Appends one file-order instruction header and its data to out. */
struct Emitter {
    // The buffer belongs to the caller, who must size it beforehand: no method here checks for
    // room.
    uint8_t *out;
    uint32_t at;
    void header(uint8_t cls, uint8_t code, uint16_t count) {
        out[at] = cls;
        out[at + 1] = code;
        dl_put_be16(out + at + 2, count);
        at += 4;
    }
    void raw(const uint8_t *bytes, uint32_t n) {
        std::memcpy(out + at, bytes, n);
        at += n;
    }
    void be32(uint32_t v) {
        dl_put_be32(out + at, v);
        at += 4;
    }
};

/* The compact feature record: parsed whole, checked to expand to exactly its own
 * size, then rewritten as file-order instructions for the walk to convert. */
Result ExpandCompactFeature(uint32_t *header, const Data &d, int32_t count, uint8_t form) {
    // Byte position in the record, whose fields follow one another: optional name set, 8-byte box,
    // up to two NUL-terminated texts, padding to a longword, then the branch, compare and
    // rendition longwords.
    uint32_t p = 0;
    const uint8_t *nameSet = nullptr;
    static const uint8_t kAllNames[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (form & 1) {
        nameSet = d.p;
        p = 4;
    }
    if (p + 8 > d.bytes) return DAMAGED;
    const uint8_t *box = d.p + p;
    p += 8;
    const uint8_t *texts[2] = {nullptr, nullptr};
    uint32_t lengths[2] = {0, 0}; /* with the NUL */
    for (int t = 0; t < 2; ++t) {
        if (!(form & (2 << t))) continue;
        // The search stops at the end of the data, so a text without its NUL makes the record
        // damaged and is not read beyond it.
        const void *nul = p < d.bytes ? std::memchr(d.p + p, 0, d.bytes - p) : nullptr;
        if (!nul) return DAMAGED;
        texts[t] = d.p + p;
        lengths[t] = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - (d.p + p)) + 1;
        p += lengths[t];
    }
    // The texts can end at any byte, while the longwords behind them start on a multiple of 4.
    p = (p + 3) & ~3u;
    const bool compare = form >= 0x20;
    const bool rendition = (form & 8) != 0;
    const uint32_t fieldLongs = 1 + (compare ? 3 : 0) + (rendition ? 1 : 0);
    // Three compare longwords, when present, lie between the branch longword and the rendition,
    // moving the latter from p + 4 to p + 16.
    const uint32_t rendAt = compare ? p + 16 : p + 4;
    if (p + fieldLongs * 4 > d.bytes) return DAMAGED;

    const uint32_t extra = (form & 4) ? 0 : 1;
    // Text bytes, room for the NUL of an absent text and a spare byte, rounded up to longwords. A
    // single first text of 4 letters has length 5: (5 + 0 + 1 + 1 + 3) / 4 = 2.
    const uint32_t featureLongs = (lengths[0] + lengths[1] + extra + 1 + 3) / 4;
    const uint32_t total = 2 + 3 + (1 + featureLongs) + 3 + (compare ? 5 : 0) + (rendition ? 2 : 0);
    // The expansion must take exactly the record's header and data, or the next instruction would
    // be overwritten or no longer found. With 2 feature longwords and neither compare nor
    // rendition the total is 2 + 3 + 3 + 3 = 11, so count has to be 10.
    if (total != static_cast<uint32_t>(count) + 1 || featureLongs > 0xFFFF) return DAMAGED;

    // Built aside because the box, texts and fields are still read from the record while the
    // instructions are put together.
    uint8_t *out = static_cast<uint8_t *>(_ZrAllocate(total * 4));
    if (!out) return DAMAGED;
    Emitter e{out, 0};
    e.header(DL_NAMESET, DL_NS_LOAD, 1);
    // Raw copies are right here: the walk has swapped only the record's count, so its data are
    // still in file order. The default is the same in either order.
    e.raw(nameSet ? nameSet : kAllNames, 4);
    e.header(DL_BOUNDING_BOX, 0, 2);
    e.raw(box, 8);
    e.header(DL_UDA, DL_UDA_FEATURE, static_cast<uint16_t>(featureLongs));
    const uint32_t featureStart = e.at;
    for (int t = 0; t < 2; ++t) {
        if (texts[t])
            e.raw(texts[t], lengths[t]);
        else
            e.at += 1; /* an absent text is empty: its NUL */
    }
    // Jumps to the end of the rounded-up data, past any bytes the texts did not use, so the next
    // header starts on a longword.
    e.at = featureStart + featureLongs * 4;
    e.header(DL_CONTROL, DL_BRANCH, 2);
    e.be32(0x8081);
    e.raw(d.p + p, 4);
    if (compare) {
        e.header(DL_COMPARE, DL_B16_TABLE, 1);
        e.raw(d.p + p + 4, 4);
        e.header(DL_CONTROL, DL_BRANCH, 2);
        e.raw(d.p + p + 8, 8);
    }
    if (rendition) {
        e.header(DL_UDA, DL_UDA_VREND, 1);
        e.raw(d.p + rendAt, 4);
    }
    std::memcpy(header, out, total * 4);
    _ZrFree(out);
    // The first header now holds a file-order count, and the walk has to swap it and convert each
    // new instruction in turn.
    return RESTART;
}

Result ConvertCompact(uint32_t *header, const Data &d, int32_t count) {
    const uint8_t form = dl_code_of(header);
    if (form >= 0x40 && form <= 0x4F) return ExpandPackedPoints(header, d, count, form);
    if (form >= 0x30 && form <= 0x3F) {
        // The replacement is 12 bytes, a header without data and a RET with one data longword, so
        // it fits only a record of header plus 2.
        if (count != 2) return DAMAGED;
        uint8_t *h = reinterpret_cast<uint8_t *>(header);
        const uint8_t bytes[12] = {DL_UDA, DL_UDA_VEND, 0, 0, DL_CONTROL, DL_RET, 0, 1, 0, 0, 0, 2};
        std::memcpy(h, bytes, sizeof bytes);
        return RESTART;
    }
    if (form >= 0x10 && form <= 0x2F) return ExpandCompactFeature(header, d, count, form);
    return ADVANCE;
}

// count must be in memory order whichever way the conversion goes; it fixes the limit that every
// swap below respects.
Result ConvertData(uint32_t *header, int32_t count, DldbRecord *db, bool toMemory) {
    const Data d{reinterpret_cast<uint8_t *>(header + 1), static_cast<uint32_t>(count) * 4u};
    const uint8_t code = dl_code_of(header);
    switch (dl_class_of(header)) {
        case DL_CONTROL:
            switch (code) {
                case DL_BRANCH:
                case DL_CALL:
                case DL_RET:
                case DL_JUMP:
                    d.all32();
                    break;
                case DL_CALL_SCALED:
                    d.swap32(0);
                    d.swap32(4);
                    d.swap64(8);
                    d.swap64(16);
                    d.swap64(24);
                    break;
                case DL_TAG:
                    ConvertTag(d, toMemory);
                    break;
                default:
                    break;
            }
            break;
        case DL_LINE_ATTR:
        case DL_TEXT_ATTR:
        case DL_FILL_ATTR:
            if (code <= 3) {
                d.swap32(0);
            } else if (code == 4 || code == 5) {
                d.swap16(0);
                d.swap16(2);
            } else if (code == 6) {
                // Data of 64-bit values, two longwords each; an odd last longword stays
                // unconverted.
                for (int32_t i = 0; i < count / 2; ++i) d.swap64(static_cast<uint32_t>(i) * 8u);
            }
            break;
        case DL_WINDOW:
        case DL_TEXT:
        case DL_PDC_TEXT:
        case DL_BOUNDING_BOX:
            d.all16();
            break;
        case DL_UDA:
            return ConvertUda(header, d, count, db, toMemory);
        case DL_NAMESET:
            if (code <= 3) d.all32();
            break;
        case DL_COMPARE:
            if (code <= 1) {
                d.swap16(0);
                d.swap16(2);
            } else if (code == DL_F32_TABLE) {
                d.swap64(0);
                d.swap32(8);
            }
            break;
        case DL_COMPACT:
            // Expansion has no counterpart going out: the expanded instructions are written as
            // what they have become.
            if (toMemory) return ConvertCompact(header, d, count);
            break;
        case DL_IMAGE:
            // Six halfwords come first; what follows is swapped as longwords except for the
            // by-pixel code, whose data stay as stored.
            for (uint32_t at = 0; at < 12; at += 2) d.swap16(at);
            if (code != DL_BY_PIXEL)
                for (uint32_t at = 12; at + 4 <= d.bytes; at += 4) d.swap32(at);
            break;
        case DL_LINE:
        case DL_FILL:
            if (code == 0) d.all16();
            break;
        default:
            break;
    }
    return ADVANCE;
}

}  // namespace

void dldb_fixup_structure(DldbRecord *db, uint32_t *structure, int32_t longs) {
    if (!structure) return;
    int32_t i = 0;
    while (i < longs) {
        uint32_t *header = structure + i;
        SwapCount(header);
        const int32_t count = dl_count_of(header);
        // An instruction takes count + 1 longwords. With 10 longwords and i = 7, a count of 2 ends
        // exactly at the last one, while 3 would go past it.
        if (count >= longs - i) {
            /* Its data would run past the structure: the structure ends here, and
             * whatever lies behind it is RETs too, so no branch lands in it. */
            _ZrDebugf("*dldb_fixup_structure: instruction at longword %ld runs past the structure",
                      static_cast<long>(i));
            for (int32_t j = i; j < longs; ++j) structure[j] = dl_ret_header();
            return;
        }
        // What lies behind a STOP is not converted. The length test comes first, so a STOP with
        // too large a count becomes a RET.
        if (dl_class_of(header) == DL_CONTROL && dl_code_of(header) == DL_STOP) return;
        Result result = ConvertData(header, count, db, true);
        // i stays put, so the loop swaps the count of the rewritten first instruction. This cannot
        // repeat endlessly, since neither rewriting begins with a compact instruction.
        if (result == RESTART) continue;
        if (result == DAMAGED)
            _ZrDebugf("*dldb_fixup_structure: damaged compact record at longword %ld", static_cast<long>(i));
        i += count + 1;
    }
}

// Takes a structure in memory order and leaves it in file order, so it can no longer be executed
// from the same buffer afterwards.
void dl_structure_to_file(uint32_t *structure, int32_t longs) {
    if (!structure) return;
    int32_t i = 0;
    while (i < longs) {
        uint32_t *header = structure + i;
        const int32_t count = dl_count_of(header);
        if (count >= longs - i) {
            SwapCount(header);
            return;
        }
        // Mirrors the walk in: the STOP header is swapped, and whatever follows it is left
        // untouched as it was on loading.
        const bool stop = dl_class_of(header) == DL_CONTROL && dl_code_of(header) == DL_STOP;
        if (!stop) ConvertData(header, count, nullptr, false);
        // Comes after the conversion, which may still replace the code byte of this header; count
        // was saved for the step below.
        SwapCount(header);
        if (stop) return;
        i += count + 1;
    }
}

// Converts a single instruction whose count is already in memory order but whose data are not. The
// result is 0 when packed points were expanded and 1 in every other case, including null, a class
// it does not handle and a failed expansion.
int dl_fixup_special(uint32_t *instruction, DldbRecord *db) {
    if (!instruction) return 1;
    const int32_t count = dl_count_of(instruction);
    const uint8_t cls = dl_class_of(instruction);
    const uint8_t code = dl_code_of(instruction);
    if (cls == DL_COMPACT) {
        if (code >= 0x40 && code <= 0x4F) {
            const Data d{reinterpret_cast<uint8_t *>(instruction + 1), static_cast<uint32_t>(count) * 4u};
            return ExpandPackedPoints(instruction, d, count, code) == ADVANCE ? 0 : 1;
        }
    } else if (!(cls == DL_UDA || (cls == DL_CONTROL && code == DL_TAG))) {
        return 1;
    }
    ConvertData(instruction, count, db, true);
    return 1;
}

// The first point is two big-endian 16-bit values. Later coordinates are a signed byte added to
// the previous value of the same axis, or 0x80 and a full 16-bit value. After x = 100, byte 0xFB
// gives 95, and 0x80 0x01 0x2C gives 300. On failure, points already unpacked remain in out.
int dl_unpack_points(int32_t count, const uint8_t *packed, int32_t bytes, int16_t *out) {
    if (count < 0 || bytes < 0 || (count > 0 && (!packed || !out))) return 0;
    int32_t at = 0;
    int32_t value[2] = {0, 0};
    for (int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (i == 0) {
                if (bytes - at < 2) return 0;
                value[k] = static_cast<int16_t>(dl_get_be16(packed + at));
                at += 2;
            } else {
                if (bytes - at < 1) return 0;
                const uint8_t b = packed[at++];
                // As a signed byte 0x80 would be -128; it serves as the escape, so steps range
                // from -127 to 127.
                if (b == 0x80) {
                    if (bytes - at < 2) return 0;
                    value[k] = static_cast<int16_t>(dl_get_be16(packed + at));
                    at += 2;
                } else {
                    // The sum is cut back to 16 bits, so a step past the range wraps around.
                    value[k] = static_cast<int16_t>(value[k] + static_cast<int8_t>(b));
                }
            }
            out[2 * i + k] = static_cast<int16_t>(value[k]);
        }
    }
    return 1;
}

void dl_file_double(uint8_t bytes[8]) { dl_swap64_at(bytes); }

void dl_double_to_file(uint8_t bytes[8]) {
    // Negative zero also compares equal to 0.0, so both zeros are written as eight zero bytes and
    // the sign is dropped.
    if (dl_load_double(bytes) == 0.0) {
        std::memset(bytes, 0, 8);
        return;
    }
    dl_swap64_at(bytes);
}
