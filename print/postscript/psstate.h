/* The PostScript engine's state of one job: one zero-filled block that the job start
 * allocates and the job end frees (the job record owns it). */
#ifndef NORVA_PRINT_POSTSCRIPT_PSSTATE_H
#define NORVA_PRINT_POSTSCRIPT_PSSTATE_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "graphics/records/records.h"

struct PrintPageEntry;

/* ---- Document resource lists (memory blocks) ---- */

enum : uint32_t {
    PS_COLOUR_PRINTED = 1u << 0,
    PS_COLOUR_USED = 1u << 1,
};

struct PsColourEntry {
    uint32_t flags;
    double angle;      /* degrees */
    double frequency;  /* lines per inch, 0 = the default */
    ClrColor colour;
};

/* count entries in use, then `free` more allocated behind them (one spare beyond). */
struct PsColourList {
    int32_t count;
    int32_t free;
    PsColourEntry entries[1];
};

constexpr int PS_FONT_MAX_CODES = 252;

enum : uint32_t {
    PS_FONT_HAS_CODES = 0x100,
    PS_FONT_HAS_TEXT_CODES = 0x400,
    PS_FONT_FULL = 0x800,  /* no room for another code: its text is drawn as outlines */
};

struct PsFontEntry {
    int32_t faceId;
    int32_t size;
    uint32_t styleBits;
    int32_t codeCount;
    uint32_t flags;
    int32_t plainText;
    int32_t substituted;
    int32_t dscStatus;  /* 0 not written, 1 needed, 2 supplied */
    char faceName[32];
    uint16_t codes[PS_FONT_MAX_CODES];
    /* Set by the font download: the face's key and the name the text selects it by. */
    char faceKey[90];
    char psName[90];
};

struct PsFontList {
    int32_t capacity;
    int32_t count;
    PsFontEntry entries[1];
};

struct PsNameList {
    int32_t free;
    int32_t count;
    char **names;  /* count + free strings of MAX_PATH characters */
};


/* Engine flags. */
enum : uint32_t {
    PS_ENGINE_FILL_HOOK_RUNNING = 1u << 2,
};

/* The text writer's state: the last font change, the open string and the download's
   bitmap-font limits (0 takes the default). */
struct PsTextState {
    int32_t faceId;
    int32_t size;
    uint32_t styleBits;
    int32_t rotation;       /* millionths of a degree, as last written with "@n" */
    int32_t kind;           /* 1 outlines, 2 bitmap font, 3 PostScript font */
    int32_t spaceWidth;
    int32_t stringX, stringY;
    uint8_t stringOpen;
    int32_t stringCount;    /* strings and outlines since the last restart */
    int32_t maxBitmapFonts;
    int32_t maxBitmapPixels;
    int32_t bitmapFonts;
};

struct PsJobState {
    char savedDirectory[MAX_PATH];
    PrintPageEntry *currentPage; /* the page-table entry being printed (the pre-pass filled it) */
    MemHandle colourList;       /* the document's (or, in the pre-pass, the page's) colour list */
    PsColourList *colours;      /* locked while the document is written */
    MemHandle fontList;
    PsFontList *fonts;
    MemHandle nameList;
    MemHandle pageColourList;   /* the page's own list while the pre-pass runs */
    ClrColor plateColour;       /* the plate being printed */
    int32_t complexFillDepth;
    int32_t overprintBlack;     /* per cent of black */
    int32_t fontThreshold1;
    int32_t fontThreshold2;
    int32_t tileRect[4];        /* GDI output: the current tile; [3] in PostScript: pattern depth */
    uint32_t engineFlags;
    UdxDeviceOptions deviceOptions; /* the GDI printer's device options */
    PsTextState text;
    int32_t preview;            /* the job draws into the print preview */
    /* The print router's and the progress dialog's part. */
    HWND progressWindow;        /* the modeless progress dialog, or null */
    int32_t look3d;             /* the shared 3-D look setting, taken when progress opens */
    int32_t savedCopies;        /* the job's copies while the printer makes them */
    RECT bandRect;              /* the band NEXTBAND gave, device units */
    WorldRect clipRect;         /* the band or clip box in logical units */
    WorldRect clipCopy;
    int32_t clipValid;
    POINT pageOffset;           /* accumulated by PrintTransformPage */
    double pageTransform[6];    /* a b c d e f, the identity at document start */
    int32_t pageSetup[2];
    int32_t lastBandCount;      /* bands of the last GDI document, for the progress estimate */
    int32_t librariesStarted;   /* the document start started the three libraries */
    int32_t pagesWritten;       /* "%%Page:" comments of the document so far, for its trailer */
    int32_t pageBoxes;          /* the sheets' ink differs: each page gives its own box */
    std::string *capture;       /* while set, writes are collected here instead (PsObjectText) */
};

/* The pattern-collection depth: above 0 while a vector pattern's body is collected. */
inline int32_t &PsPatternDepth(PsJobState *state) { return state->tileRect[3]; }

#endif
