/* Byte-order helpers of the data-base code: files are big-endian, memory is the
 * machine's order. */
#ifndef NORVA_DLBYTES_H
#define NORVA_DLBYTES_H

#include <cstdint>
#include <cstring>

/* Moves integers and doubles between byte buffers and variables. The get and put helpers work by
   shifts, so they give big-endian file order on any machine and need no alignment. The load and
   store helpers keep memory order and go through memcpy, which makes misaligned addresses and
   differently typed buffers legal. The swap helpers reverse bytes in place, turning one order into
   the other. */
inline uint32_t dl_get_be32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
/* The bytes 0x12 and 0x34 become 0x1200 | 0x34, which is 0x1234. */
inline uint16_t dl_get_be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void dl_put_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void dl_put_be16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

/* In-place swaps between file order and memory order; each is its own inverse on
 * this little-endian machine. */
inline void dl_swap16_at(uint8_t *p) {
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}
inline void dl_swap32_at(uint8_t *p) {
    uint8_t t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
}
inline void dl_swap64_at(uint8_t *p) {
    /* Four exchanges reverse eight bytes; letting i run to 7 would swap them back again. */
    for (int i = 0; i < 4; ++i) {
        uint8_t t = p[i];
        p[i] = p[7 - i];
        p[7 - i] = t;
    }
}

inline uint32_t dl_load32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void dl_store32(void *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline int16_t dl_load16(const void *p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void dl_store16(void *p, int16_t v) { std::memcpy(p, &v, sizeof v); }
inline double dl_load_double(const void *p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void dl_store_double(void *p, double v) { std::memcpy(p, &v, sizeof v); }

#endif
