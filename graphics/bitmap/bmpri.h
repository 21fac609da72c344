/* The engine's own image file form "RI". All numbers little-endian:
 *   lead (14):    "RI", 32-bit total, two 16-bit zeros, 32-bit pixel offset (from the lead)
 *   header (68):  the 17 four-byte fields of BmpImage, its references turned into offsets
 *                 from the header: palette 68 (or 0), pixels 68 + P, pixel block 0,
 *                 mask 68 + P + S (or 0), region 68 + P + S + M (or 0)
 *   palette (P):  16-bit kind, 16-bit count, 16-bit lookup kind, 2 bytes and a 32-bit
 *                 word as in memory (meaningless in a file), count blue-green-red triples;
 *                 P = 12 + 3 x count, a count below 1 counting as one entry
 *   pixels (S):   the rows bottom-up with their padding, S the header's size field; for
 *                 run-length packed one-bit rows (version word 255) S is the packed size
 *                 (the reserved word) and the rows are those of the packed block
 *   mask, region: the five 32-bit header fields with the data reference 4 when there is
 *                 data, then the data (size field bytes); each counts data + 4 in the
 *                 offsets and the total (M, R) though 20 + data bytes are written.
 * This is the one layout of the form: the metafile and the record conversions read and
 * write it through these functions. Writing never seeks: the caller positions the
 * handle. */
#ifndef NORVA_BITMAP_BMPRI_H
#define NORVA_BITMAP_BMPRI_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

struct BmpImage;
struct BmpPalette;

constexpr uint32_t BMP_RI_LEAD_SIZE = 14;
constexpr uint32_t BMP_RI_HEADER_SIZE = 68;
constexpr uint32_t BMP_RI_RECORD_HEADER_SIZE = 20; /* mask and region record headers */
constexpr uint32_t BMP_RI_PALETTE_LEAD = 12;       /* palette record bytes before the entries */
constexpr uint32_t BMP_RI_PACKED_ROWS = 255;       /* version word of run-length packed rows */

/* P of a palette record of count entries (count below 1 counts as 1). */
uint32_t BmpRIPaletteBytes(int count);
/* P of the palette, 0 for none. */
uint32_t BmpRIPaletteSize(const BmpPalette *palette);
/* S: the pixel bytes the form holds for the image (its packed size for packed rows). */
uint32_t BmpRIPixelBytes(const BmpImage *image);

/* The layout of the image's form: returns the total (leadSize + 68 + P + S + M + R), 0
 * for no image or a total past 32 bits. Every output may be null. headerCopy receives
 * the 68 header bytes as written, maskCopy and regionCopy the 20 record header bytes
 * (left alone when there is no such record). */
uint32_t BmpRILayout(const BmpImage *image, uint32_t leadSize, uint32_t *pixelOffset, uint32_t *paletteSize,
                     uint32_t *maskSize, uint32_t *regionSize, uint8_t *headerCopy, uint8_t *maskCopy,
                     uint8_t *regionCopy);

/* 1 when the image record can be written whole: pixels present (when wanted), width,
 * height and planes at least 1, stride covering a row, size = stride x height x planes,
 * at most 256 palette entries, mask and region data present when their size says so,
 * and a total that fits 32 bits. */
int BmpCheckRIImage(const BmpImage *image, int needPixels);

/* Writes the whole form at the handle's position; 1 when every write wrote all its
 * bytes, 0 otherwise (what was written stays). */
int BmpWriteRI(HMMIO io, const BmpImage *image);
/* Writes the lead, header and palette record only, with the total and offsets of the
 * whole form: the caller writes the rows and records after it. */
int BmpWriteHeaderRI(HMMIO io, const BmpImage *image);

#endif
