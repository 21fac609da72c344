/* The image-size operations of the pattern dialog's full-colour variant (items 263 to
 * 265): the group's enabling, the natural size of a tile image and its aspect ratio. */
#ifndef NORVA_FILLS_TILESIZE_H
#define NORVA_FILLS_TILESIZE_H

#include <windows.h>

#include <cstdint>

struct UdxImage;

/* Enables or disables 265, the size boxes with their labels, the offset boxes, the row
 * and column buttons and the row-or-column box. */
void TileGroupEnable(HWND dialog, BOOL on);
/* The size boxes and their labels are enabled only when the size is not the image's. */
void TileSizeBoxesEnable(HWND dialog, BOOL fromImage);
/* The image's size at 72 pixels per inch in internal units (100 by 100 pixels without
 * an image). */
void TileSizeFromImage(UdxImage *image, int32_t *width, int32_t *height);
/* After a change of box 233 (or 237) the other size box follows the image's ratio;
 * other boxes change nothing. */
void TileKeepAspect(HWND dialog, int changedBox, UdxImage *image);
/* Back to the image's own size: group enabled, 1 inch in both boxes, 265 checked and the
 * size boxes disabled, the size from the image, flag 0x10 set, 0x04 and 0x20 cleared,
 * 263 and 264 cleared. */
void TileFromImageReset(HWND dialog, UdxImage *image, int32_t *width, int32_t *height, uint16_t *flags);

#endif
