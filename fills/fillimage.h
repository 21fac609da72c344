/* Tile pictures of full-colour and texture fills: memory entries of the block store
 * whose address is an image handle of the drawing interface, and their packed-DIB form
 * in archives. */
#ifndef NORVA_FILLS_FILLIMAGE_H
#define NORVA_FILLS_FILLIMAGE_H

#include <cstdint>
#include <vector>

struct UdxImage;

/* The image handle an entry holds, or null. */
UdxImage *FillEntryImage(uint32_t entry);
/* One more reference on the entry's image and on the entry. */
void FillAddRefImageEntry(uint32_t entry);
/* One reference less on the entry's image and on the entry. */
void FillReleaseImageEntry(uint32_t entry);
/* A new entry for the image, holding the caller's reference on it; 0 on failure
 * (the reference is then dropped). */
uint32_t FillAddImageEntry(UdxImage *image);

/* The image as a packed DIB (information header, colour table, bottom-up rows);
 * false when it has no DIB form. */
bool FillImageToPackedDib(UdxImage *image, std::vector<uint8_t> *dib);
/* A new image handle (one reference) with the DIB's pixels, or null for a damaged or
 * unsupported DIB. Reads nothing outside the given bytes. */
UdxImage *FillImageFromPackedDib(const uint8_t *dib, uint32_t bytes);

#endif
