/* 3-D look drawing: button frames and faces in the system colours, arrow and
 * triangle glyphs, and bitmaps of the resource library recoloured to the current
 * system colours, embossed when disabled and shaded when checked.
 *
 * Bitmaps are kept in a bitmap set, a keyed list whose key 0 holds the module the
 * bitmaps come from and the system colours they were made with; every other key
 * is a bitmap id (or a caller's key) holding one bitmap handle. Drawing goes to
 * the device context in device units. User-interface thread only. */
#ifndef NORVA_UI3D_H
#define NORVA_UI3D_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

/* State flags shared by every drawing operation. */
#define UI3D_CHECKED 0x01       /* bevel down, face shaded (see Ui3DDrawButtonFrame) */
#define UI3D_PRESSED 0x02       /* bevel down, content moved by (1, 1) */
#define UI3D_DISABLED 0x04      /* embossed; with UI3D_CHECKED drawn as pressed */
#define UI3D_DISABLED_FLAT 0x08 /* bitmaps only: embossed without the highlight relief */
#define UI3D_FLAT 0x10          /* a checked face keeps the face colour */
#define UI3D_SQUARE 0x20        /* square corners for UI3D_BORDER */
#define UI3D_BORDER 0x40        /* one-pixel window-frame border round the button */
#define UI3D_GLYPH_RIGHT 0x100
#define UI3D_GLYPH_DOWN 0x200
#define UI3D_GLYPH_LEFT 0x400
#define UI3D_GLYPH_UP 0x800
#define UI3D_GLYPH_CORNER 0x1000 /* triangle glyphs only */
#define UI3D_GLYPH_MASK 0x1f00

/* Record of key 0 of a bitmap set. */
struct Ui3DSetHeader {
    HINSTANCE module;
    COLORREF colours[6]; /* button text, shadow, face, 3-D highlight, highlight, window */
};
static_assert(sizeof(void *) != 4 || sizeof(Ui3DSetHeader) == 28, "key 0 record is 28 bytes");

/* Starts one use of the shared drawing contexts and dither brush and returns a new
 * bitmap set for `module`; 0 when a context or the set cannot be made (the use is
 * then not counted). */
MemHandle Ui3DInit(HINSTANCE module);
/* Frees the set (0 allowed) with its bitmaps and ends one use; the last use deletes
 * the shared resources. Returns 1. */
int Ui3DTerm(MemHandle set);

/* Fills the rectangle with the face of the state and draws the bevel (and the
 * border); `content` (optional) gets the area inside, moved by (1, 1) when down. */
void Ui3DDrawButtonFrame(HDC dc, const RECT *rect, RECT *content, uint32_t flags);
/* The frame, then the content filled again with the face of the state. */
void Ui3DDrawButton(HDC dc, const RECT *rect, RECT *content, uint32_t flags);
/* The button with the arrow glyph of the flags in its content. */
void Ui3DDrawGlyphButton(HDC dc, const RECT *rect, uint32_t flags);
/* The button with `text` at its left in the dialog font and a small arrow at its
 * right. */
void Ui3DDrawTextGlyphButton(HDC dc, const RECT *rect, uint32_t flags, const char *text);
/* An arrow (UI3D_GLYPH_RIGHT, DOWN, LEFT or UP; anything else draws nothing)
 * centred in the rectangle, embossed when disabled. */
void Ui3DDrawArrowGlyph(HDC dc, const RECT *rect, uint32_t flags);
/* A triangle (UI3D_GLYPH_RIGHT, DOWN, LEFT, UP or CORNER) with a highlight edge. */
void Ui3DDrawTriangleGlyph(HDC dc, const RECT *rect, uint32_t flags);
/* The triangle glyph in a small square at the rectangle's lower-right corner. */
void Ui3DDrawCornerGlyph(HDC dc, const RECT *rect, uint32_t flags);

/* Makes sure bitmap `id` (1 to 65535) is in the set, recoloured with the standard
 * colour map; 1 when it is. */
int Ui3DLoadBitmap(MemHandle set, uint32_t id);
/* Deletes the bitmap of `id` and removes the key. */
void Ui3DFreeBitmap(MemHandle set, uint32_t id);
/* Draws part (source x, y, width, height; a width or height of 0 means the whole)
 * of bitmap `id` centred in the rectangle, doubled when the rectangle is twice as
 * large, clipped to it, in the look of the flags; a glyph flag adds the corner
 * glyph. */
void Ui3DDrawBitmap(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, uint32_t flags);
/* Ui3DDrawButton, then Ui3DDrawBitmap in its content. */
void Ui3DDrawBitmapButton(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                          int sourceWidth, int sourceHeight, uint32_t flags);
/* Makes sure a bitmap is in the set under `key`, loading the bitmap named by the
 * window's text (at most 127 characters) followed by "U"; 1 when it is there. */
int Ui3DLoadBitmapByText(MemHandle set, uint32_t key, HWND window, int unused);
/* As Ui3DDrawBitmap, a bitmap missing under `key` being loaded by the window's
 * text. */
void Ui3DDrawBitmapByText(MemHandle set, HDC dc, const RECT *rect, uint32_t key, int sourceX, int sourceY,
                          int sourceWidth, int sourceHeight, uint32_t flags, HWND window, int unused);
void Ui3DDrawBitmapButtonByText(MemHandle set, HDC dc, const RECT *rect, uint32_t key, int sourceX,
                                int sourceY, int sourceWidth, int sourceHeight, uint32_t flags, HWND window,
                                int unused);
/* Copies width x height of bitmap `id` from (sourceX, sourceY) (the lower image of
 * a vertical pair when normal is 0) centred into the rectangle, doubled when it is
 * twice as large; the bitmap is recoloured with the second colour map (0x800000 to
 * the selection highlight, 0x800080 to the window colour). */
void Ui3DDrawCentredBitmap(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                           int width, int height, int normal);
/* Draws one list item: the background, cellCount cells of cellWidths[i] pixels from
 * the left edge, each showing the image at (bitmapX + the widths before it,
 * bitmapY) of bitmap bitmapId from the bitmap set (the row below for an
 * unselected item) unless cellFlags[i] is 0, then the text one pixel right of the
 * cells. bitmapId 0 draws no images; cellFlags may be null. */
void WinDrawListItem(HDC dc, MemHandle bitmapSet, const RECT *rect, const char *text, int cellCount,
                     const int *cellFlags, uint32_t bitmapId, int bitmapX, int bitmapY, const int *cellWidths,
                     int cellHeight, int selected, int disabled);

/* Copies part of bitmap `id` to (x, y), the bitmap recoloured with one entry:
 * `colour` (colour-table order, 0x00RRGGBB) becomes system colour `sysColour`. */
void Ui3DBlitBitmap(MemHandle set, HDC dc, int x, int y, int width, int height, uint32_t id, int sourceX,
                    int sourceY, uint32_t colour, int sysColour);

#endif
