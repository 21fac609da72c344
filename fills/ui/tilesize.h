/* The tile-geometry group of the pattern dialog's template (items 218 to 265), shared by
 * the two-colour, vector and full-colour variants: the number boxes, the size presets,
 * the collapsed form, and the image-size operations of the full-colour variant (items
 * 263 to 265): the group's enabling, the natural size of a tile image and its aspect
 * ratio. */
#ifndef NORVA_FILLS_UI_TILESIZE_H
#define NORVA_FILLS_UI_TILESIZE_H

#include <windows.h>

#include <cstdint>
#include <initializer_list>

struct UdxImage;

/* One inch in internal units. */
constexpr int32_t TILE_INCH = 254000;

/* The tile geometry of a pattern part as the dialogs edit it, in the order of the fill
 * record's tiling values. */
struct TileGeometry {
    int32_t tileWidth;   /* internal units, or per cent with FILL_TILE_RELATIVE */
    int32_t tileHeight;
    int16_t offsetX;     /* per cent of the tile size */
    int16_t offsetY;
    int16_t rowColOffset;
    uint16_t flags;
};
static_assert(sizeof(TileGeometry) == 16, "the tiling values take 16 bytes");

/* The tiling values of a two-colour or tiled part of a fill record (their tiling fields
 * are alike), and back. */
template <class Part> TileGeometry PartTileGeometry(const Part &p) {
    return {p.tileWidth, p.tileHeight, p.firstX, p.firstY, p.rowColOffset, p.tileFlags};
}
template <class Part> void SetPartTileGeometry(Part *p, const TileGeometry &g) {
    p->tileWidth = g.tileWidth;
    p->tileHeight = g.tileHeight;
    p->firstX = g.offsetX;
    p->firstY = g.offsetY;
    p->rowColOffset = g.rowColOffset;
    p->tileFlags = g.flags;
}

/* Where the collapsed dialog's parts were when it was expanded. */
struct TileGroupLayout {
    int32_t fullHeight;  /* the expanded dialog's height */
    int32_t okTop;       /* the OK button's top */
    int32_t presetsTop;  /* the size presets' top */
};

/* Shows or hides dialog items (number boxes through the number-box calls); a range
 * covers every existing item from first to last. */
void TileItemsShow(HWND dialog, std::initializer_list<int> ids, bool show);
void TileItemsShowRange(HWND dialog, int first, int last, bool show);
void TileItemsEnable(HWND dialog, std::initializer_list<int> ids, bool on);

/* The number boxes: sizes 233 and 237 in internal units offered in length units with
 * 3 decimals (0.1 to 15 inches), 258 and 260 in per cent (5 to 500), the offsets 241,
 * 245 and 251 in per cent (0 to 100). */
void TileGroupSetUpBoxes(HWND dialog);
/* A box's value in its own unit (internal units for 233 and 237, else plain). */
void TileBoxSet(HWND dialog, int id, double value);
double TileBoxGet(HWND dialog, int id);
/* Shows the per-cent size boxes 258 and 260 with their labels and hides 233 and 237
 * (relative), or the reverse. */
void TileSizeBoxesShow(HWND dialog, bool relative);
/* Checks the preset 230, 231 or 232 matching a square size (25, 50, 100 per cent or
 * 63500, 127000, 254000 units); clears all three for any other size. */
void TilePresetsShow(HWND dialog, int32_t width, int32_t height, bool relative);
/* The size preset item `id` stands for (0 for another item). */
int32_t TilePresetSize(int id, bool relative);
/* The collapsed form: the presets moved to the top of frame 255, 218 and the button
 * row just under them, the geometry items 233 to 256 and 258 to 261 hidden, the dialog
 * shortened; the expanded places are kept in *layout. */
void TileGroupCollapse(HWND dialog, TileGroupLayout *layout);
/* Back to the expanded form: height and places restored, 218 hidden and disabled, the
 * items 233 to 257 shown and, for a relative size, 258 to 261 instead of 233 and 237. */
void TileGroupExpand(HWND dialog, const TileGroupLayout *layout, bool relative);

/* The library grid on item 201 paints its face through the dialog's owner drawing
 * (WM_DRAWITEM for item 201, pressed while the grid holds the mouse). */
void TileGridOwnerDrawFace(HWND dialog);

/* Paints the library grid again. */
void TileGridRepaint(HWND dialog);
/* The help of the library grid, as if asked for over it. */
void TileGridHelp(HWND dialog);

/* Whether a notification of item `id` is a changed value of a geometry box (sizes,
 * offsets and the row-or-column box: committed or typed). */
bool TileGeometryBoxChanged(int id, int code);
/* Item `id`'s check box read into the tiling flags: flag 1, or the row-or-column
 * buttons (the grid painted again). False, changing nothing, for other items. */
bool TileFlagsCommand(HWND dialog, int id, uint16_t *flags);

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
