/* The texture library: where texture descriptions live (the styles file and the user
 * library file, both profile files in the custom directory), how the names of a
 * TextureSpec are resolved, how a style's parameter definitions are read, saving and
 * deleting user textures, and the engine calls that paint a packed 24-bit DIB.
 * Nothing is cached between operations: every call reads the files again and every
 * engine call loads and frees the engine library. One thread, not reentrant. */
#ifndef NORVA_FILLS_TXRLIB_H
#define NORVA_FILLS_TXRLIB_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "fills/fillrec.h"

struct BmpImage;
struct PalContext;

constexpr int TXR_MAX_PARAMS = 12;
constexpr int TXR_NAME_SIZE = 32;   /* names of libraries, textures, styles, with the NUL */
constexpr int TXR_LABEL_SIZE = 32;  /* labels of parameters, with the NUL */
constexpr int TXR_REQUEST_VALUES = 48;
constexpr int TXR_PREVIEW_SIZE = 129;
constexpr char TXR_STYLES_FILE[] = "tessivan.txr";
constexpr char TXR_LIBRARY_FILE[] = "library.txr";
constexpr char TXR_DEFAULT_ENGINE[] = "vkxtxr60.dll";
constexpr char TXR_ENGINE_ENTRY[] = "TXR_EngineProc";

/* Kinds of parameters, by their index in the list "NUM", "RGB", "HSB", "CMYK". */
enum : int16_t { TXR_NUM = 0, TXR_RGB = 1, TXR_HSB = 2, TXR_CMYK = 3 };

/* One parameter of a style as its definition in the styles file gives it. */
struct TextureParamDef {
    int32_t present;      /* has a label: shown, clamped and varied */
    uint16_t row;         /* 0-5 */
    uint16_t column;      /* 0-1; the dialog slot is row + 6 x column */
    uint16_t valueCount;  /* 1 for NUM, 3 for RGB and HSB, 4 for CMYK */
    int16_t kind;
    int16_t min, max;     /* min is never above max */
    char label[TXR_LABEL_SIZE];
    int32_t randomize;
};

/* The record handed to the engine on every call. */
struct TextureEngineRequest {
    int32_t procedure;
    int32_t values[TXR_REQUEST_VALUES];
};
static_assert(sizeof(TextureEngineRequest) == 196, "a request is a procedure and 48 values");

/* The engine's entry: the address of the image block's handle and the request; the
 * callee removes the arguments. Nonzero for success. */
typedef BOOL(WINAPI *TxrEngineProc)(HGLOBAL *image, TextureEngineRequest *request);

/* ---- Start and names ---- */

/* Builds the paths, checks that the styles file exists (message 22548 when not) and
 * reads the styles-library name; 0 when the custom directory or the styles file is
 * missing or the name is not there. May be called again (tests, a changed directory). */
int TxrLibInit();
/* The same start without the message (archive loading, drawing). */
int TxrLibInitQuiet();
int TxrLibStart(bool report);
/* 1 after a TxrLibInit that found the styles file. */
int TxrIsReady();
const char *TxrStylesPath();
/* Where the last start looked for the styles file; empty when it had no custom
 * directory to look in. */
const char *TxrStylesPathWanted();
const char *TxrLibraryPath();
const char *TxrStylesLibraryName();

/* The name itself when not empty, else the styles-library name. */
const char *TxrLibraryOrStyles(const char *name);
/* "" for the styles-library name (any case), else the name. */
const char *TxrLibraryFieldName(const char *name);
/* [Header] "LastUsedName" (at most 31 characters); "" when missing or the styles library. */
void TxrGetLastUsedLibrary(char *buffer);

/* Cuts the spec's names to 31 characters and its parameter count to 12, so that a
 * spec from a damaged record can be worked on safely. */
void TxrSanitizeSpec(TextureSpec *spec);
/* Resolves the names only. */
int TxrResolve(TextureSpec *spec);
/* Loads the parameter definitions of the spec's style into defs (the module's scratch
 * when null); the values are read from the texture files into the spec when fromFiles
 * is set, else the spec's own values stay. 1 on success; 0 leaves paramCount 0. */
int TxrLoadParams(TextureSpec *spec, int fromFiles, TextureParamDef *defs);
int TxrSelectByIndex(TextureSpec *spec, int index);
int TxrReload(TextureSpec *spec);
int TxrLoadLastUsed(TextureSpec *spec);

/* ---- Images ---- */

/* An image of the texture within the spec's maximum tile width (resolution and tile
 * width repaired and written back); null on failure. */
BmpImage *TxrRenderTile(TextureSpec *spec, int32_t width, int32_t height);
/* Resolves, checks the definitions and generates exactly width x height (at least 1). */
BmpImage *TxrGenerateImage(TextureSpec *spec, int32_t width, int32_t height);
/* TxrRenderTile's tile as the packed DIB in global memory (the caller frees it). */
HGLOBAL TxrRenderTileDib(TextureSpec *spec, int32_t width, int32_t height);
/* The packed 24-bit DIB after the engine calls, without name resolution; null on failure. */
HGLOBAL TxrCreateTextureDib(const TextureSpec *spec, int32_t width, int32_t height);
/* The DIB, the engine calls and the image, without name resolution. */
BmpImage *TxrCreateTextureImage(const TextureSpec *spec, int32_t width, int32_t height);
/* The engine calls of the spec's style on the block behind *image; 1 when every call
 * succeeded. */
int TxrRunEngine(const TextureSpec *spec, HGLOBAL *image);

/* Drawing: scaled into rect (right and bottom excluded) of dc; a crossed box when no
 * image could be made. These run inside painting: they never show a box. Answer 1. */
int TxrDrawPreview(PalContext *context, TextureSpec *spec, HDC dc, const RECT *rect, int32_t width, int32_t height);
int TxrDrawTexture(PalContext *context, HDC dc, const RECT *rect, const TextureSpec *spec, int32_t width,
                   int32_t height);
int TxrDrawByIndex(PalContext *context, const char *library, int index, HDC dc, const RECT *rect, int32_t width,
                   int32_t height);

/* ---- Failure reports ----
 * A failing engine is reported once per user action and never from inside painting:
 * a failure met while painting is kept and shown by TxrReportPending after the action. */
void TxrBeginAction();
/* Shows the kept failure, if any and none was shown in this action; 1 when shown. */
int TxrReportPending();
/* Marks painting for the life of the object: failures are kept, not shown. */
struct TxrPaintScope {
    TxrPaintScope();
    ~TxrPaintScope();
    TxrPaintScope(const TxrPaintScope &) = delete;
    TxrPaintScope &operator=(const TxrPaintScope &) = delete;
};

/* ---- Lists ---- */

/* Fill a box with every [Header] "L" name, after resolving the spec's names (the
 * plain form does not); the number added. */
int TxrFillLibraryBox(HWND box, int listBox);
int TxrFillLibraryListBox(TextureSpec *spec, HWND dialog, int item);
int TxrFillLibraryComboBox(TextureSpec *spec, HWND dialog, int item);
/* Fills a combo box with the textures of the spec's library; the number added. */
int TxrFillTextureComboBox(TextureSpec *spec, HWND dialog, int item);
/* Fills a list box (listBox set) or combo box with the textures of a library (its list
 * name or ""); styles-library items carry their key number as item data. */
int TxrFillTextureBox(const char *library, HWND box, int listBox);
int TxrCountTextures(const char *library);
/* The style ("S" key) of the styles-library texture of that number; 0 when missing. */
int TxrStylesLibraryStyle(int index, char *style);
/* Number of [Header] "L" keys. */
int TxrCountLibraries();

/* ---- Saving and deleting ---- */

/* 1 when the section library.texture has at least one key in the library file. */
int TxrTextureExists(const char *library, const char *texture);
/* Announces a new library: [Header] "L" count and the library's "LastUsedName". */
int TxrAddLibrary(const char *library, const char *texture);
/* Writes the spec's texture (style and values) into its user library, its section
 * replaced; never writes the styles library. */
int TxrWriteTexture(const TextureSpec *spec, const TextureParamDef *defs);
/* Deletes the "T" keys of a user library and writes them anew from the names of a
 * list box, in its order. */
int TxrWriteTextureKeys(const char *library, HWND listBox);
int TxrDeleteTexture(const char *library, const char *texture);
int TxrDeleteByIndex(const char *library, int index);
/* A library's "LastUsedName", or "" (at most 31 characters). */
void TxrGetLibraryLastUsed(const char *library, char *buffer);
/* Profile writes with no section: both files go to the disk. */
void TxrFlush();

/* ---- Values and colours ---- */

void TxrValuesToColor(PalContext *context, const TextureParamDef *def, const int16_t *values, ClrColor *colour);
void TxrColorToValues(PalContext *context, const TextureParamDef *def, const ClrColor *colour, int16_t *values);

/* ---- Value syntax ---- */

/* Walks the fields of a "P" or "F" value. */
struct TxrFieldReader {
    const char *next;  /* null once the list ended */
};
void TxrFieldsBegin(TxrFieldReader *reader, const char *text);
/* The next field (cut to size - 1); "" after the end. 1 when it is not empty. */
int TxrNextField(TxrFieldReader *reader, char *field, int size);

#endif
