/* The texture dialog (choose a texture, edit its parameters, preview, vary at random,
 * save into a user library, delete) with its Save As and Options dialogs. It works on
 * a copy of the fill's TextureSpec and hands it back on OK. */
#ifndef NORVA_FILLS_UI_TXRDLG_H
#define NORVA_FILLS_UI_TXRDLG_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "fills/fills.h"

struct ClrUIContext;
struct FillUIContext;

/* Items of the texture dialog. A parameter's slot is row + 6 x column. */
enum : int {
    TXD_LIBRARIES = 50,
    TXD_TEXTURES = 51,
    TXD_NUMBER = 100,        /* 100-111 */
    TXD_NUMBER_LABEL = 150,  /* 150-161 */
    TXD_COLOUR_LABEL = 200,  /* 200-211 */
    TXD_PICKER = 250,        /* 250-261 */
    TXD_TOGGLE = 300,        /* 300-311 */
    TXD_PREVIEW = 651,
    TXD_PREVIEW_BUTTON = 653,
    TXD_HELP = 654,
    TXD_SAVE_AS = 655,
    TXD_DELETE = 656,
    TXD_OPTIONS = 657,
    TXD_STYLE_LABEL = 661,
    TXD_PARAMS_LABEL = 663,
    /* Save As */
    TXS_NAME = 60,
    TXS_LIBRARY = 61,
    /* Options */
    TXO_RESOLUTION = 62,
    TXO_TILE_WIDTH = 63,
    TXO_DEFAULTS = 64,
    TXO_MEMORY = 65,
};

/* Sent to the owner: (dialog, 270502) when the texture dialog opens, (texture dialog,
 * 8431) before Save As opens, (dialog, 0) when any of the three ends. */
enum : UINT { TXD_NOTICE = 20624 };
enum : LPARAM { TXD_NOTICE_OPEN = 270502, TXD_NOTICE_SAVE_AS = 8431 };

struct TextureDialogRecord {
    HWND dialog;
    TextureSpec spec;
    ClrUIContext *context;
    int32_t edited;
    int32_t libraryCount;
    int32_t textureCount;
    RECT previewRect;
    TextureParamDef definitions[TXR_MAX_PARAMS];
    WNDPROC previousPreviewProc;
    ClrColor colours[TXR_MAX_PARAMS];
    int32_t tileFileMode;
    char saveLibrary[TXR_NAME_SIZE];
    char saveTexture[TXR_NAME_SIZE];
    uint32_t bitmapSet;
    int32_t updating;  /* the dialog itself is changing its controls */
};

/* Runs the texture dialog on the texture part of `fill` (a FILL_TEXTURE record). 1
 * when it ended with OK and the edited spec was copied back; else 0, the fill left
 * alone. When the styles file is missing it shows message 22546, naming the file it
 * looked for, and no other, and answers 0. */
int TxrEditDialog(HWND owner, FillUIContext *context, FillRecord *fill);

/* Called once each of the three dialogs is up, from inside its modal loop, with the
 * dialog and its template id (null: nobody); tests work the dialogs through it.
 * Answers the previous hook. */
typedef void (*TxrDialogShownHook)(HWND dialog, int templateId);
TxrDialogShownHook TxrDialogSetShownHook(TxrDialogShownHook hook);

/* The module's random seed (tests read and set it). */
uint32_t TxrDialogSeed();
void TxrDialogSetSeed(uint32_t seed);

#endif
