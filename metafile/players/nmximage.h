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

#endif
