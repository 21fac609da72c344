/* The full-colour pattern dialog: the image tile of a full-colour pattern fill chosen
 * from the tile index (tiles.h), imported through the filter manager or deleted, and
 * the tile geometry. It runs the pattern dialog's template with its full-colour items.
 * The record lives in the dialog's user data word. */
#ifndef NORVA_FILLS_UI_FCPATTERN_H
#define NORVA_FILLS_UI_FCPATTERN_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"
#include "fills/ui/tilesize.h"

struct ClrUIContext;
struct FillUIContext;
struct UdxImage;

/* Items of the pattern dialog template. */
enum : int {
    PAT_HELP = 9,
    PAT_PREVIEW_HELP = 106,
    PAT_IMPORT = 105,
    PAT_IMPORT2 = 215,
    PAT_PREVIEW = 201,
    PAT_BACK_LABEL = 202,
    PAT_BACK = 203,
    PAT_FORE_LABEL = 207,
    PAT_FORE = 208,
    PAT_SCREEN = 212,
    PAT_BROWSE = 213,
    PAT_EDITOR = 214,
    PAT_LIST = 217,
    PAT_TILING = 218,
    PAT_RELATIVE = 219,
    PAT_FLAG1 = 220,
    PAT_PRESET_SMALL = 230,
    PAT_PRESET_MEDIUM = 231,
    PAT_PRESET_LARGE = 232,
    PAT_WIDTH = 233, PAT_WIDTH_LABEL = 235,
    PAT_HEIGHT = 237, PAT_HEIGHT_LABEL = 239,
    PAT_OFFSET_X = 241, PAT_OFFSET_X_LABEL = 244,
    PAT_OFFSET_Y = 245, PAT_OFFSET_Y_LABEL = 248,
    PAT_ROW = 249,
    PAT_COLUMN = 250,
    PAT_ROWCOL = 251, PAT_ROWCOL_LABEL = 254,
    PAT_GEOMETRY_FRAME = 255,
    PAT_GEOMETRY_LAST = 257,
    PAT_REL_WIDTH = 258, PAT_REL_WIDTH_LABEL = 259,
    PAT_REL_HEIGHT = 260, PAT_REL_HEIGHT_LABEL = 261,
    PAT_DELETE = 262,
    PAT_FILE_WHOLE = 263,
    PAT_FILE_ASPECT = 264,
    PAT_FILE_NATURAL = 265,
};

/* Tile flags the dialog uses beside FILL_TILE_COLUMN_OFFSET and FILL_TILE_RELATIVE. */
enum : uint16_t {
    FILL_TILE_FLAG1 = 0x0002,        /* check box 220 */
    FILL_TILE_FROM_IMAGE = 0x0010,   /* tile-file mode: size taken from the image */
    FILL_TILE_KEEP_ASPECT = 0x0020,  /* tile-file mode: width and height keep the image's ratio */
};

struct FullColorPatternRecord {
    int32_t tileWidth;       /* internal units, or per cent with FILL_TILE_RELATIVE */
    int32_t tileHeight;
    int16_t offsetX;         /* per cent */
    int16_t offsetY;
    int16_t rowColOffset;
    uint16_t flags;
    ClrUIContext *colorContext;
    HWND parent;             /* told when the dialog opens and closes */
    int32_t alwaysExpanded;  /* tile geometry always shown */
    int32_t tileFileMode;    /* items 263 to 265; the tile's file name is handed back */
    int32_t updating[3];     /* number-box notifications are ignored while any is set */
    int32_t drawing;         /* item 201 is being drawn */
    HWND dialog;
    int32_t hasImage;
    UdxImage *image;
    int32_t borrowed;        /* the image belongs to the caller's fill */
    char tileFileName[260];
    int32_t currentTile;     /* -1: none */
    RECT preview;            /* logical rectangle of the last preview drawing */
    TileGroupLayout layout;  /* the expanded dialog's height, OK and presets' tops */
};

/* Runs the dialog on a full-colour part (owner window, context: the library's when
 * null). 1 when the part was changed, else 0. */
int RunFullColorPatternDialog(HWND owner, FillUIContext *context, TiledFill *part);
INT_PTR CALLBACK FullColorPatternDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* Draws the record's image tiled with its geometry over the rectangle of the device
 * context; white with a black diagonal without an image. Keeps the logical rectangle
 * in the record. */
void DrawTiledImageSample(HDC dc, const RECT *rect, FullColorPatternRecord *record);

/* Draws, with the dialog's sample painter, the thumbnail of tile i over the rectangle (one tile, 100 by 100 per cent). */
void TileDrawThumbnail(ClrUIContext *colours, int index, HDC dc, const RECT *rect);
/* Draws a full-colour fill's picture (a block-store entry holding an image; 0 draws the
 * empty sample) over the rectangle, one tile of 100 by 100 per cent. */
void DrawFullColorSample(ClrUIContext *colours, uint32_t picture, HDC dc, const RECT *rect);

/* Message to the owner when a fill dialog opens (wParam the dialog, lParam its help
 * id) and closes (lParam 0). */
enum : UINT { FCP_NOTICE = 0x5090, FCP_HELP_ID = 8537 };

/* Called once the dialog is up, from inside its modal loop (tests work the dialog
 * from there). Answers the previous hook. */
typedef void (*FullColorDialogShownHook)(HWND dialog);
FullColorDialogShownHook FullColorDialogSetShownHook(FullColorDialogShownHook hook);

#endif
