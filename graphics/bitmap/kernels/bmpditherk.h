/* Dither row procedures: a rectangle of 24-bit RGB, 8-bit grey or 8-bit indexed pixels
 * reduced to 1-bit, 5-bit-per-channel, standard 236- or 16-colour or any-palette output by
 * error diffusion, ordered matrices or plain thresholds. All share one calling form:
 *
 *   ctx        progress reporting (null: none)
 *   state      the dither state made for the target (tables, screens)
 *   errors     3 x width + 12 signed slots, carried between rows (and calls)
 *   width, height, dst, dstStride, dstPalette, dstBit (first pixel inside its byte for
 *   1-bit and 4-bit rows), src, srcStride, srcPalette, x, y (matrix anchor)
 *
 * Row r lies r strides after the first row for source and destination alike. The result
 * is 1, or 0 when progress asked to stop (rows already written stay) or a table or the
 * palette's lookup cannot be had. */
#ifndef NORVA_BITMAP_KERNELS_BMPDITHERK_H
#define NORVA_BITMAP_KERNELS_BMPDITHERK_H

#include <cstdint>

struct BmpContext;
struct BmpDither;
struct BmpPalette;

#define BMP_DITHER_PROC(name)                                                                                      \
    int name(BmpContext *ctx, BmpDither *state, int16_t *errors, int32_t width, int32_t height, uint8_t *dst,      \
             int32_t dstStride, BmpPalette *dstPalette, int dstBit, const uint8_t *src, int32_t srcStride,         \
             const BmpPalette *srcPalette, int32_t x, int32_t y)

typedef BMP_DITHER_PROC((*BmpDitherProc));

/* The same signature for definitions, most kernels ignoring some of the arguments. */
#define BMP_DITHER_DEF(name)                                                                                       \
    int name([[maybe_unused]] BmpContext *ctx, [[maybe_unused]] BmpDither *state, [[maybe_unused]] int16_t *errors, \
             int32_t width, int32_t height, uint8_t *dst, int32_t dstStride,                                      \
             [[maybe_unused]] BmpPalette *dstPalette, [[maybe_unused]] int dstBit, const uint8_t *src,            \
             int32_t srcStride, [[maybe_unused]] const BmpPalette *srcPalette, [[maybe_unused]] int32_t x,       \
             [[maybe_unused]] int32_t y)

/* Error diffusion (Floyd-Steinberg weights, rows left to right). */
BMP_DITHER_PROC(BmpEdRgbToMono);
BMP_DITHER_PROC(BmpEdIndexToMono);
BMP_DITHER_PROC(BmpEdGreyToMono);
BMP_DITHER_PROC(BmpEdRgbTo5Bit);
BMP_DITHER_PROC(BmpEdGreyTo5Bit);
BMP_DITHER_PROC(BmpEdRgbTo236);
BMP_DITHER_PROC(BmpEdIndexTo236);
BMP_DITHER_PROC(BmpEdGreyTo236);
BMP_DITHER_PROC(BmpEdRgbTo16);
BMP_DITHER_PROC(BmpEdGreyTo16);
BMP_DITHER_PROC(BmpEdIndexTo16);
/* Serpentine diffusion through the destination palette's nearest-colour matcher. */
BMP_DITHER_PROC(BmpEdRgbToPalette);
BMP_DITHER_PROC(BmpEdGreyToPalette);
BMP_DITHER_PROC(BmpEdIndexToPalette);

/* Ordered dithering. Mono: rows rising from y; 5-bit, 236 and 16 colours: rows falling
 * from y; any palette: positions inside the call. */
BMP_DITHER_PROC(BmpOrdRgbToMono);
BMP_DITHER_PROC(BmpOrdIndexToMono);
BMP_DITHER_PROC(BmpOrdGreyToMono);
BMP_DITHER_PROC(BmpOrdRgbTo5Bit);
BMP_DITHER_PROC(BmpOrdGreyTo5Bit);
BMP_DITHER_PROC(BmpOrdRgbTo236);
BMP_DITHER_PROC(BmpOrdGreyTo236);
BMP_DITHER_PROC(BmpOrdIndexTo236);
BMP_DITHER_PROC(BmpOrdRgbTo16);
BMP_DITHER_PROC(BmpOrdGreyTo16);
BMP_DITHER_PROC(BmpOrdIndexTo16);
BMP_DITHER_PROC(BmpOrdRgbTo16Bytes);
BMP_DITHER_PROC(BmpOrdGreyTo16Bytes);
BMP_DITHER_PROC(BmpOrdIndexTo16Bytes);
BMP_DITHER_PROC(BmpOrdRgbToPalette);
BMP_DITHER_PROC(BmpOrdIndexToPalette);
BMP_DITHER_PROC(BmpOrdGreyToPalette);

/* Plain thresholds. */
BMP_DITHER_PROC(BmpThrRgbTo236);
BMP_DITHER_PROC(BmpThrGreyTo236);
BMP_DITHER_PROC(BmpThrIndexTo236);
BMP_DITHER_PROC(BmpThrRgbTo16);
BMP_DITHER_PROC(BmpThrIndexTo16);
BMP_DITHER_PROC(BmpThrGreyTo16);

/* Standard 16-colour index of a colour by thresholds 85 / 170, in both nibbles. */
int BmpStd16Threshold(int red, int green, int blue);
/* Standard 236-colour index ordered-dithered for position (x, y). */
int BmpDither236(int red, int green, int blue, int x, int y);
/* Grey level (0-255) of a standard 236-colour entry. */
int BmpStd236Grey(int index);
/* Blue, green, red of the 236 standard entries (for kernels given no palette). */
const uint8_t *BmpStd236EntryTable();

#endif
