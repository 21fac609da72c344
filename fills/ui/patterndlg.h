/* The pattern dialog of two-colour (types 7 and 8) and vector (type 10) pattern fills,
 * the painters that draw such a pattern into a rectangle, the image-to-pattern
 * conversion, the pattern lists of the fill dialogs and the vector tile drawing of the
 * previews. The dialog shares template 22543 and its tile-geometry group (tilesize.h)
 * with the full-colour pattern dialog (fcpattern.h). */
#ifndef NORVA_FILLS_UI_PATTERNDLG_H
#define NORVA_FILLS_UI_PATTERNDLG_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"
#include "fills/ui/tilesize.h"

struct BmpImage;
struct ClrUIContext;
struct FillUIContext;

/* Runs the dialog on a record of type 7, 8 or 10 (owner window, context: the library's
 * when null; showGeometry: the tile geometry is shown at once). The pattern, the colours
 * and the screen change in the record while the dialog runs; the tile geometry reaches
 * it on OK. 1 when the user confirmed, else 0. */
int PatternDialogRun(HWND owner, FillUIContext *context, FillRecord *record, int showGeometry);
INT_PTR CALLBACK PatternDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* Called once the dialog is up, from inside its modal loop (tests work the dialog from
 * there). Answers the previous hook. */
typedef void (*PatternDialogShownHook)(HWND dialog);
PatternDialogShownHook PatternDialogSetShownHook(PatternDialogShownHook hook);

/* Draws a two-colour part into the rectangle of the device context: with useGeometry 0
 * one tile covers the rectangle, else the part's own tile geometry. */
void PatternDrawTwoColour(HDC dc, const RECT *rect, const TwoColorPatternFill *part, int useGeometry,
                          ClrUIContext *colours);
/* Draws a vector pattern (vectorData: the FillTileData block of a type-10 part) into the
 * rectangle with the given geometry, or as one tile with singleTile 1. The picture is
 * read from the named file once and cached in the block. The crossed box when nothing
 * could be drawn. A call made while another one draws returns at once. */
void PatternDrawVector(HDC dc, const RECT *rect, uint32_t vectorData, ClrUIContext *colours,
                       const TileGeometry *geometry, int singleTile);

/* Turns an image into a two-colour library pattern (at most 256 by 256 pixels, sides
 * rounded up to multiples of 32), adds it to the library and loads it into *pattern
 * (the caller owns the handle). 1 when a pattern came, else 0 (*pattern unchanged). */
int PatternFromImage(BmpImage *image, uint32_t *pattern);

/* Fills the list box with "%d" for every library pattern; answers the count. */
int PatternListTwoColour(HWND list);
/* Fills the list box with the vector pattern files of the vector pattern directory;
 * answers the count (the list box's error when it has no room). */
int PatternListVector(HWND list);
/* The vector pattern directory followed by list entry `index` (a static buffer of 260
 * characters; empty for a bad entry). */
const char *PatternVectorFileName(HWND list, int index);

/* VectorTileCallback and VectorPlayEntry: vectile.h; VectorFileSample: outlineview.h. */

/* Owner notification of the dialog: wParam the dialog, lParam the help id, 0 at the end. */
enum : UINT { PATTERN_NOTICE = 20624, PATTERN_HELP_VECTOR = 8532, PATTERN_HELP_TWOCOLOUR = 8533 };

#endif
