/* Tile editing over the object: the fill page's button 6016 lets the user drag the
 * tile geometry of a pattern fill (types 7 to 10) in the document window. The first
 * tile, a second tile that shows the row or column offset and a size handle are drawn
 * inverted over the object; the result reaches the fill only through Apply (6000). The
 * page's mouse handlers pass their messages here while editing; the button itself is
 * subclassed by WFillPreviewWnd, whose key handlers cancel. */
#ifndef NORVA_FILLS_UI_TILEEDIT_H
#define NORVA_FILLS_UI_TILEEDIT_H

#include <windows.h>

#include "classlib/classlib.h"
#include "fills/ui/fillhost.h"

enum {
    FILL_ITEM_APPLY = 6000,
    FILL_ITEM_TILE_EDIT = 6016,
};

/* The smallest tile, logical units; the largest first-tile offset, per cent. */
enum { TILE_EDIT_MIN_SIZE = 100, TILE_EDIT_MAX_OFFSET = 99 };

/* Command 6016: asks the state's object-rectangle callback and starts editing; the page
 * is marked modified in any case. Nothing happens without a callback or while editing. */
void TileEditCommand(HWND page, FillDialogState *state);
/* Starts editing over the object; 0 (nothing done) without a context, with an empty
 * rectangle (y up) or with a fill type other than 7 to 10. */
int TileEditStart(HWND page, FillDialogState *state, const WorldRect *rect, CGIContext *context, HWND window);
/* The page's left-button and move messages (client pixels of the page, key flags);
 * 1 when tile editing took the message, 0 for the page's default handling. */
int TileEditButtonDown(HWND page, FillDialogState *state, POINT point, UINT keys);
int TileEditMouseMove(HWND page, FillDialogState *state, POINT point, UINT keys);
int TileEditButtonUp(HWND page, FillDialogState *state, POINT point, UINT keys);
/* Ends editing; with commit the working geometry is written into the current fill. */
void TileEditEnd(HWND page, FillDialogState *state, int commit);

/* The tile-editing button (item 6016): a key press cancels the editing. */
class WFillPreviewWnd : public CWnd {
public:
    ~WFillPreviewWnd() override;

    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnDeadChar(UINT ch, UINT repeat, UINT flags);
    void OnSysChar(UINT ch, UINT repeat, UINT flags);
    void OnSysDeadChar(UINT ch, UINT repeat, UINT flags);

    DECLARE_MESSAGE_MAP()

private:
    void Cancel();
};

#endif
