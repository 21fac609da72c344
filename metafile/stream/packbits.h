/* Run-length packing of pixel rows. A packet is a header byte h and data: h 0..127 is
 * followed by h + 1 literal units, h 129..255 by one unit repeated 257 - h times (128 is
 * never written). A unit is one byte, or one 3-byte pixel when bits is 24. */
#ifndef NORVA_METAFILE_STREAM_PACKBITS_H
#define NORVA_METAFILE_STREAM_PACKBITS_H

#include <cstdint>

/* Bytes the output of PackBitsEncode may take for a row of the given length: twice the
 * row, and room for one padded pixel of a 24-bit row whose length is not a multiple of 3. */
constexpr int32_t PackBitsBound(int32_t length) { return 2 * length + 4; }

/* Packs a row; returns the packed length (0 for an empty or bad row). A trailing part
 * pixel of a 24-bit row is packed as a whole pixel padded with zeros. */
int32_t PackBitsEncode(int bits, const uint8_t *row, int32_t length, uint8_t *output);
/* Unpacks into row[0 .. rowLength). Never writes past the row nor reads past the
 * packed bytes: runs and literals are cut to the room left, a packet whose data is
 * missing ends the work. Zero bytes pad the result to a multiple of 4 within the row;
 * returns the bytes produced including that padding. */
int32_t PackBitsDecode(int bits, const uint8_t *packed, int32_t packedLength, uint8_t *row, int32_t rowLength);

#endif
