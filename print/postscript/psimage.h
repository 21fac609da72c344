/* Raster images in PostScript output: "@BMP" calls with the pixel rows in hexadecimal or
 * ASCII base-85, one-bit images as a mask over a background box, name-linked images as
 * comments, and the white box on plates an image does not print on. Rows stream through
 * one row image; nothing holds a whole image. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSIMAGE_H
#define NORVA_PRINT_POSTSCRIPT_PSIMAGE_H

#include <cstdint>

#include "graphics/records/records.h"
#include "print/job/job.h"

struct BmpImage;

constexpr int PS_IMAGE_LINK_SIZE = 260;

/* The image as the driver hands it over: its widest bitmap and its link, the file name a
   placed image is found by (null or empty without one). */
struct PsImage {
    BmpImage *bitmap;
    const char *linkText;
    int32_t nameLinkOnly;  /* a file name without a link id */
};

/* width = |right - left| + 1 and height = -(|top - bottom| + 1) of rect, as the driver
   passes them. 1 written, 0 failed (no image, no rows, a row not read, cancelled). */
int PsDrawImage(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height, const WorldRect *rect,
                const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline);
/* A one-bit image: 1 written (images of other depths are not drawn and give 1), 0 failed. */
int PsDrawMonoBitmap(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height, const WorldRect *rect,
                     const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline);
/* The comment form of an image linked to a file by name; always 0. */
int PsWriteImageLinkComments(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height,
                             const WorldRect *rect, const AffineMatrix *matrix, const FillRecord *fill,
                             const OutlineRecord *outline);

/* Base-85 with level2, else hexadecimal. first and last mark an image's first and last row. */
void PsWriteImageData(PrintJobRecord *job, const uint8_t *bytes, int count, int level2, int first, int last);
/* Lower-case digit pairs, lines of 120 digits, the partial line without a line end. */
void PsWriteHexData(PrintJobRecord *job, const uint8_t *bytes, int count);
/* ASCII base-85 without "z" groups; up to three bytes carry to the next call of the same
   image; last pads the rest and writes "~>". */
void PsWriteAscii85(PrintJobRecord *job, const uint8_t *bytes, int count, int first, int last);

/* Blue, green, red pixels to (30 R + 59 G + 11 B) / 100, in place. */
void PsRgbRowToGrey(uint8_t *row, int width);
void PsSwapRedBlue(uint8_t *row, int width);
/* The matrix's linear part with the enclosing fill's box corner as translation. */
void PsWriteMatrixInBox(PrintJobRecord *job, const AffineMatrix *matrix);

/* 1 when an image of that kind prints on the current plate (colour unless on a spot
   plate; grey only on black or without separations). */
int PsImagePrintsOnPlate(const PrintJobRecord *job, int colour);
/* The transformed rectangle filled white with no outline: what a plate shows instead of
   an image that does not print on it. */
void PsDrawWhiteBox(PrintJobRecord *job, const WorldRect *rect, const AffineMatrix *matrix);

#endif
