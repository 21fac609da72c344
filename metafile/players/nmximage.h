/* Images of the binary metafile's 'imag' lists turned back into drawing-interface
 * images: the bitmap engine's "RI" form (its layout in bmpri.h) read from bytes that
 * come from the file, so every offset and size is checked against them first. */
#ifndef NORVA_PLAYERS_NMXIMAGE_H
#define NORVA_PLAYERS_NMXIMAGE_H

#include <cstddef>
#include <cstdint>

struct UdxImage;

/* A new image (one reference) of the "RI" bytes; null when they are damaged or of a
 * pixel type the drawing interface does not make (RGB, CMYK, grey, 1-bit and indexed
 * images are read). */
UdxImage *NmxImageFromRi(const uint8_t *bytes, size_t size);
/* The same from a pixel map ("PM", the Macintosh platform's form), through its "RI"
 * conversion. */
UdxImage *NmxImageFromPixMap(const uint8_t *bytes, size_t size);
/* The pattern block of a two-colour fill (udxdriver.h: the packed one-bit form the
 * drawing interface's fills carry) from a stored pattern image: a one-bit device-
 * independent bitmap file ("BM", checked by NmxDibFileFits first) or the bitmap engine's
 * "RI" bytes, as the writer stores it. A new handle, the caller's; 0 when the image is not
 * one bit deep, is larger than 256 x 256 pixels, is damaged, or memory runs out. */
uint32_t NmxPatternFromDibFile(const uint8_t *bytes, size_t size);
uint32_t NmxPatternFromRi(const uint8_t *bytes, size_t size);

#endif
