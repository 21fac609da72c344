/* Palette contexts: the palettes a colour window offers (by palette type 1-11), the user
 * palette and its editing, the logical palette realised on palette screens and the
 * colour-management settings of one client window. The first context opened starts
 * the colour library, the last one closed stops it. */
#ifndef NORVA_COLOUR_PALCTX_H
#define NORVA_COLOUR_PALCTX_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "graphics/colour/clrcolor.h"
#include "base/base.h"

struct CmsSettings;
struct BmpDisplay;

enum PalType {
    PAL_TYPE_NONE = 0,
    PAL_TYPE_FIXED1 = 1,
    PAL_TYPE_FIXED2 = 2,
    PAL_TYPE_INKS = 3,   /* built from the ink catalogue */
    PAL_TYPE_LIST = 4,   /* a separate list; the library never fills it */
    PAL_TYPE_USER = 5,   /* read from and written to the user palette file */
    PAL_TYPE_CURRENT = 6, /* whatever the fixed slot holds, with added list colours */
    PAL_TYPE_FIXED7 = 7,
    PAL_TYPE_LAST = 11,
};

enum {
    PAL_NAME_SIZE = 32,       /* name field: 31 characters and the terminator */
    PAL_PATH_SIZE = 260,
    PAL_USER_MAX = 3006,      /* the user palette never holds more */
    PAL_RESET_CAPACITY = 100, /* entries of an emptied palette's array */
    PAL_DECORATED_SIZE = 96,  /* room for a prefixed name */
    PAL_COLOR_NAME_SIZE = 48, /* PalColorName's text, terminator included */
};

/* Sent to the palette window when the user palette changed. */
enum { PAL_MSG_CHANGED = 18435, PAL_CHANGED_CODE = 1026 };

/* The in-memory entry, also the older file form. */
struct PalEntry {
    ClrColor color;
    char name[PAL_NAME_SIZE];
};
static_assert(sizeof(PalEntry) == 44, "a palette entry is 44 bytes");

struct PalSlot {
    int32_t type;               /* palette type held, 0 = none yet */
    MemHandle entries;          /* PalEntry array, capacity at least count + 1 */
    int32_t count;
    char fileName[PAL_PATH_SIZE];
    int32_t loadResult;         /* last user-palette load: 1 loaded, 0 failed */
    int32_t modified;           /* edited since the last load */
    int32_t mustSave;           /* the file must be written again */
};

struct PalContext {
    PalSlot userSlot;   /* type 5 */
    PalSlot fixedSlot;  /* types 1, 2, 3, 6, 7-11, one at a time */
    PalSlot listSlot;   /* type 4 */
    char *settingsFile; /* = settingsFileText */
    char settingsFileText[PAL_PATH_SIZE];
    char *paletteDir;   /* = paletteDirText: the custom directory */
    char paletteDirText[PAL_PATH_SIZE];
    HWND window;        /* the palette window */
    uint8_t windowFlag; /* the colour windows' */
    uint8_t typeShown;
    int32_t displayProof;   /* PalSelect puts the display into proof dithering */
    int32_t paletteDisplay; /* the screen is a palette device of at most 8 bits */
    HPALETTE logicalPalette;
    int32_t realised;
    int32_t hasPalette;
    int32_t alwaysDither;   /* ClrCreateBrush dithers even for white */
    CmsSettings *settings;  /* this context's own, intent 0 at creation */
    int32_t windowValue;    /* the colour windows' */
    BmpDisplay *display;    /* set by the colour windows; receives the logical palette */
    MemHandle ownHandle;    /* the block holding this record */
    int32_t useSeparations; /* output targets use the shared separations settings */
    int32_t windowFields[9]; /* the colour windows' */
    int32_t savedValue;     /* kept in the application settings file */
};

/* ---- Life cycle ------------------------------------------------------------------------ */

/* The first open starts the library; null when the library or the context cannot be had. */
PalContext *PalOpenContext(const char *settingsFile, HWND window, int typeShown);
PalContext *PalCreateContext(const char *settingsFile, HWND window, int typeShown);
void PalCloseContext(PalContext *context);
/* Frees the holder's user and fixed entries and loads the fixed palette of the type. */
void PalShowType(PalContext *holder, int type);
int PalGetType(const PalContext *context);
/* Open contexts; the library runs while there is one. */
int PalGetContextCount(void);

/* ---- Palettes ---------------------------------------------------------------------------- */

int PalGetCount(PalContext *context, int type);
PalEntry *PalLockColors(PalContext *context, int type, int flags);
void PalUnlockColors(PalContext *context, int type);
/* 1 with the record (palette type set for fixed types) and the decorated name; 0 for an
 * index outside the palette. name holds PAL_DECORATED_SIZE characters. */
int PalGetColor(PalContext *context, int type, int index, ClrColor *color, char *name);
/* Index of the first equal entry, or -1. */
int PalFindColor(PalContext *context, int type, const ClrColor *color, char *name);
int PalFindNamedColor(PalContext *context, int type, const ClrColor *color, const char *name);
/* The ink's name for spot colours, else an equal entry's name or the default name. The
 * text is shared and overwritten by the next call. */
const char *PalColorName(PalContext *context, int type, const ClrColor *color);
/* out (PAL_DECORATED_SIZE) = the type's name prefix + name for the fixed file types. */
void PalDecorateName(char *out, const char *name, int type);
void PalBuildInkPalette(PalContext *context);

/* ---- User palette editing (each change marks it modified and to be saved) ---------------- */

/* Sets the record's palette type to 5. An index at or past the end appends. */
int PalSetColor(PalContext *context, int index, ClrColor *color, const char *name);
/* The new index; -1 when the palette is full or cannot grow. */
int PalAppendColor(PalContext *context, const ClrColor *color, const char *name);
/* 1; 0 for an index outside the palette; -1 when it is full or cannot grow. */
int PalInsertColor(PalContext *context, const ClrColor *color, const char *name, int index);
/* The index now holding the following entry (the new last one after the last); -1 for
 * an empty palette, an index outside it or entries that cannot be locked. */
int PalDeleteColor(PalContext *context, int index);
int PalMoveColor(PalContext *context, int from, int to);
/* Appends records to the fixed slot named "\"; its new count, or 0. */
int PalAddListColors(PalContext *context, const ClrColor *colors, int n);
/* Resizes a slot's array to count + n entries; 1 or 0. */
int PalGrow(PalContext *context, int type, int n);
void PalNotifyChanged(PalContext *context);

/* ---- Display ------------------------------------------------------------------------------- */

/* What the contexts do to their display description (the bitmap engine's): hand it the
 * logical palette, read and set its dithering. The engine installs them when it makes a
 * display; without them a context leaves its display alone. */
struct PalDisplayCalls {
    void (*setPalette)(BmpDisplay *display, HPALETTE palette);
    int (*getDither)(const BmpDisplay *display);
    int (*setDither)(BmpDisplay *display, int mode);
};
void PalSetDisplayCalls(const PalDisplayCalls *calls);

/* Realises the context's logical palette into dc (the screen's when null). */
int PalRealize(PalContext *context, HDC dc);
HPALETTE PalSelect(PalContext *context, HDC dc);
HPALETTE PalGetRealisedPalette(const PalContext *context);
/* The context's logical palette whether realised or not; null without one. */
HPALETTE PalGetLogicalPalette(const PalContext *context);
int PalGetAlwaysDither(const PalContext *context);
/* 1 when the settings' effective intent was 1 before. */
int CmsSetEnabled(PalContext *context, int enabled);
/* The previous useSeparations. */
int ClrSetOutputProfile(PalContext *context, int useSeparations);

/* ---- Settings ------------------------------------------------------------------------------ */

void PalGetFilePath(PalContext *context, char *path, int size);
void PalGetRollupFilePath(PalContext *context, char *path, int size);
void PalSetFilePath(PalContext *context, const char *name);
void PalSaveUserPaletteName(PalContext *context);

/* The file-error box: kind 1 open, 2 write, any other read. */
void PalFileError(int kind, const char *path);

#endif
