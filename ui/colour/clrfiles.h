/* The file side of the colour user interface: choosing, opening, creating and saving
 * the user palette through the common file dialogs, and the paint areas' pictures. */
#ifndef NORVA_UI_COLOUR_CLRFILES_H
#define NORVA_UI_COLOUR_CLRFILES_H

#include <windows.h>

#include "ui/colour/clrbmpio.h"
#include "ui/colour/clruictx.h"

/* File-dialog kinds: open a palette, save it under a new name, load a paint image, save
 * a paint image, name a new palette. */
enum { CLR_FD_OPEN_PALETTE = 1, CLR_FD_SAVE_PALETTE = 2, CLR_FD_LOAD_IMAGE = 3, CLR_FD_SAVE_IMAGE = 4,
       CLR_FD_NEW_PALETTE = 5 };

/* Sent to the palette context's client window when a new empty user palette is made. */
enum { CLR_MSG_NEW_PALETTE = 0x4804 };

/* What a file dialog is about to show; a hook may answer instead of the user. */
struct ClrFileDialogRequest {
    HWND parent;
    const char *directory;    /* initial directory */
    const char *fileName;     /* proposed file name, "" for none */
    const char *title;
    const char *filter;       /* pairs of NUL-terminated texts, ended by an empty one */
    const char *defaultExtension;
    int open;                 /* 1 open dialog, 0 save dialog */
    DWORD flags;              /* OFN_ flags the dialog runs with */
};
/* 1 with the chosen path (MAX_PATH + 1 characters) and the 1-based filter index, or 0
 * for a cancelled dialog. */
typedef int (*ClrFileDialogHook)(const ClrFileDialogRequest *request, char *path, int *filterIndex);
/* Installs a hook (null: the system dialogs) and answers the previous one. */
ClrFileDialogHook ClrSetFileDialogHook(ClrFileDialogHook hook);

int ClrFileDialog(const char *initialPath, HWND parent, const char *title, const char *filter,
                  const char *defaultExtension, int open, int keepFileName, const char *defaultDirectory,
                  char *path, int *format);
/* The same with the texts of a dialog kind. */
int ClrFileDialogKind(int kind, const char *initialPath, HWND parent, int open, int keepFileName,
                      const char *defaultDirectory, char *path, int *format);
int ClrConfirmBox(HWND parent, const char *fileName, int kind);
void ClrFileErrorBox(HWND parent, const char *fileName, int code);

int PalFileOpenOrNew(ClrUIContext *context, HWND parent, int *format, int confirm, int makeNew);
int PalFileSave(ClrUIContext *context, HWND parent, int saveAs);
int PalFileChooseNewName(ClrUIContext *context, HWND parent, int force);

int ClrLoadRollupPaintImage(ClrUIContext *context, HWND parent, int ask);
int ClrLoadPaintImage(ClrUIContext *context, HWND parent, int ask);
int ClrSavePaintImage(ClrUIContext *context, HWND parent, int ask);
void ClrRollupPaintAreaUnits(int *width, int *height);
/* The fitting rule of the paint pictures: the rectangle of a source (width, height)
 * that is stretched over a destination, anchored at the source's top-left corner. */
void ClrFitSourceRect(int sourceWidth, int sourceHeight, int destWidth, int destHeight, int *width, int *height);
/* Fills destination from the picture file (0 with the reader's code in *code). */
int ClrFillPictureFromFile(BmpImage *destination, const char *path, int *code);

#endif
