/* Display-list instructions: one header longword (class byte, code byte, 16-bit count
 * of data longwords, in memory order) followed by the data longwords. */
#ifndef NORVA_DLINSTR_H
#define NORVA_DLINSTR_H

#include <cstdint>
#include <cstring>

/* Instruction classes. */
enum DlClass : uint8_t {
    DL_CONTROL = 0,
    DL_LINE_ATTR = 1,
    DL_TEXT_ATTR = 2,
    DL_FILL_ATTR = 3,
    DL_WINDOW = 8,
    DL_UDA = 32,
    DL_NAMESET = 33,
    DL_COMPARE = 48,
    DL_BOUNDING_BOX = 64,
    DL_COMPACT = 127, /* file-only compact forms, expanded by the fix-up */
    DL_IMAGE = 128,
    DL_LINE = 129,
    DL_TEXT = 130,
    DL_FILL = 131,
    DL_PDC_TEXT = 194,
};

/* Codes of class CONTROL. */
enum DlControlCode : uint8_t {
    DL_STOP = 0,
    DL_BRANCH = 1,
    DL_CALL = 2,
    DL_RET = 3,
    DL_CALL_OFFSET = 4,
    DL_CALL_SCALED = 5,
    DL_CALL_MATRIX = 6,
    DL_CALL_NOSAVE = 7,
    DL_JUMP = 8,
    DL_TAG = 255,
};

/* Codes of the attribute classes (LINE_ATTR, TEXT_ATTR, FILL_ATTR). */
enum DlAttrCode : uint8_t {
    DL_FG_COLOR = 0,
    DL_BG_COLOR = 1,
    DL_STYLE = 2,
    DL_TEXT_SIZE = 3,
    DL_TEXT_PATH = 4,
    DL_TEXT_SCREEN_PATH = 5,
    DL_TEXT_SCALED_PATH = 6,
};

/* Codes of class UDA: user-defined instructions handed to the client's hook. */
enum DlUdaCode : uint8_t {
    DL_UDA_DLSCALE = 0,
    DL_UDA_FEATURE = 1,
    DL_UDA_CLASSIFY = 2,
    DL_UDA_EXECUTE = 4,
    DL_UDA_ANCHORS = 5,
    DL_UDA_ASET = 6,
    DL_UDA_VREND = 7,
    DL_UDA_CTABLE = 8,
    DL_UDA_COLORMAP = 9,
    DL_UDA_FIXEDSCALE = 10,
    DL_UDA_FIXEDANGLE = 11,
    DL_UDA_RASTER = 12,
    DL_UDA_MOBILE = 13,
    DL_UDA_VEND = 14,
};

enum DlNamesetCode : uint8_t { DL_NS_LOAD = 0, DL_NS_MASK_LOAD = 1, DL_NS_MASK_LOAD2 = 2, DL_NS_CLEAR = 3 };
enum DlCompareCode : uint8_t {
    DL_A16_TABLE = 0,
    DL_B16_TABLE = 1,
    DL_A32_TABLE = 2,
    DL_B32_TABLE = 3,
    DL_F32_TABLE = 5,
};
enum DlImageCode : uint8_t { DL_BY_PLANE = 0, DL_BY_PIXEL = 2, DL_BY_GROUP = 3, DL_BY_PLANE_MASKED = 4 };
enum DlLineCode : uint8_t { DL_POLY_LINE = 0 };
enum DlFillCode : uint8_t { DL_POLYGON = 0, DL_POLYGON_SET = 1 };

/* Header access in memory form. */
inline uint8_t dl_class_of(const uint32_t *header) { return reinterpret_cast<const uint8_t *>(header)[0]; }
inline uint8_t dl_code_of(const uint32_t *header) { return reinterpret_cast<const uint8_t *>(header)[1]; }
inline uint16_t dl_count_of(const uint32_t *header) {
    uint16_t count;
    std::memcpy(&count, reinterpret_cast<const uint8_t *>(header) + 2, sizeof count);
    return count;
}
inline uint32_t dl_make_header(uint8_t cls, uint8_t code, uint16_t count) {
    uint32_t header;
    uint8_t bytes[4] = {cls, code, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    std::memcpy(&header, bytes, sizeof header);
    return header;
}
/* The RET that ends a structure. */
inline uint32_t dl_ret_header() { return dl_make_header(DL_CONTROL, DL_RET, 0); }

/* Data access in memory form: the longword, or the 16-bit half, at an index of the
 * data that follows an instruction's header. */
inline int32_t dl_datum(const uint32_t *ip, int index) {
    int32_t v;
    std::memcpy(&v, ip + 1 + index, sizeof v);
    return v;
}
inline int16_t dl_half(const uint32_t *ip, int index) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(ip + 1) + 2 * index, sizeof v);
    return v;
}
/* A point's longword: x in the first half, y in the second. */
inline uint32_t dl_pair(int16_t x, int16_t y) {
    uint32_t word;
    std::memcpy(&word, &x, 2);
    std::memcpy(reinterpret_cast<uint8_t *>(&word) + 2, &y, 2);
    return word;
}

#endif
