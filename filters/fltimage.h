/* The host side of raster output: the row callbacks a raster filter delivers its
 * picture through (into a memory block, an "RI" image file or a bitmap-engine image),
 * the image header they build first, the output size a caller reserves for them, the
 * placement of an imported picture and the palette handed to a raster export.
 *
 * The request's palette (+128 count, +132 a global memory block) holds blue, green,
 * red triples. The header's resolutions are the request's (+40, +44), pixels per
 * kilometre. */
#ifndef NORVA_FILTERS_FLTIMAGE_H
#define NORVA_FILTERS_FLTIMAGE_H

#include <windows.h>

#include <cstdint>

#include "filters/fltprotocol.h"

struct BmpImage;

/* The row callbacks (FilterRowCallback). rows 0 is the header call, data then being the
 * request; rows > 0 delivers rows firstRow.. (downwards from firstRow when width is
 * negative), bytes apart. They answer 1, or 0 to stop the import (error number in the
 * request: 24862 when the progress callback says stop, 24859 for rows that do not fit
 * the header). */
uint32_t WINAPI FilterMemoryRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                        int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info);
uint32_t WINAPI FilterFileRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                      int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info);
uint32_t WINAPI FilterImageRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                       int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info);

/* The picture's pixel type for the request's depth and palette (6, 10, 5, 1 or 3), 0
 * for a depth without one. */
uint32_t FilterImagePixelType(const FilterRequest *request);

/* The output header of the request in a new fixed global block (GlobalFree frees it):
 * with flag 0x80 the whole head of the "RI" file (14-byte lead, 68-byte header with
 * offsets, palette record), else the 68-byte image header alone. *size receives its
 * length. Null for a depth without a pixel type, a picture that does not fit 32 bits,
 * or no memory. */
uint8_t *FilterBuildImageHeader(const FilterRequest *request, uint32_t *size);

/* Bytes the output of the request needs (memory output: header and rows; file output:
 * the whole "RI" file), computed in 64 bits. 0 for a depth without a pixel type, an
 * empty picture or a size past 32 bits. */
uint32_t FilterOutputSize(const FilterRequest *request);

/* The picture's rectangle in pixels for the header and the placement: the crop
 * rectangle (flag 0x40 or 0x800), else the rectangle clipped to the picture, else the
 * whole picture. 0 when it is empty. */
int FilterPictureSize(const FilterRequest *request, int32_t *width, int32_t *height);

/* The world rectangle (left, top, right, bottom in 1/254000 inch) a picture of the
 * request is placed at: centred on the origin, a resolution of 0 counting as 100 dots
 * per inch. */
void FilterPlacementRect(const FilterRequest *request, int32_t rect[4]);

/* Places an imported picture into the request's drawing context (+88) through its
 * drawing table (+92). Image mode: the image handle at +252 is drawn by slot 31 at the
 * placement rectangle (mode 2 below 2 bits per pixel, else 5) and released; page 2 and
 * later of a paged import do nothing. Otherwise slot 30 draws the picture, and a table
 * without one (the host's own) fails with 24859. 1 on success. */
int FilterPlaceImage(FilterRequest *request);

/* Gives the request (+128, +132) the palette of a rendered image of at most 8 bits per
 * pixel; larger images leave it alone. 0 when the block cannot be allocated. */
int FilterExportPalette(FilterRequest *request, const BmpImage *image);

#endif
