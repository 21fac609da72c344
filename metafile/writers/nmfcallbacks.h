/* The token metafile: its text constants and the record-level callback table where every
 * producer (generator, interpreter) and consumer (text writer, player, bounds pass, a
 * filter library's own table) of its records meets.
 *
 * The stream is 8-bit text: "@NorvaMF" version box, "{", records, "}". Lengths and
 * coordinates are thousandths of an inch (y up), angles tenths of a degree, colours four
 * numbers C, M, Y, K of 0..255 optionally followed by a quoted ink name and a tint.
 *
 * The table is 45 pointer slots: slot 0 a count nobody reads, slots 1..44 operations or
 * null (a null operation counts as success). Every operation takes the record's arguments,
 * then the driver's user value, and returns 0 or a status that stops the driver. The
 * operations use the Windows calling convention because filter libraries supply and call
 * such tables. */
#ifndef NORVA_METAFILE_WRITERS_NMFCALLBACKS_H
#define NORVA_METAFILE_WRITERS_NMFCALLBACKS_H

#include <windows.h>

#include <cstdint>

/* Version the writers put in the header. */
constexpr int32_t NMF_VERSION = 401;

/* Statuses of the table's operations (0 is success). */
enum : uint16_t {
    NMF_OK = 0,
    NMF_ERR_LOCK = 0x6111,      /* pattern pixel memory could not be locked */
    NMF_ERR_WRITE = 0x6114,     /* the stream took fewer bytes than asked */
    NMF_ERR_BIT_DEPTH = 0x6117, /* a bitmap of other than 1, 8 or 24 bits */
};

/* Keywords; the index is the keyword's token code. */
enum NmfKeyword : int {
    NMF_KW_HEADER = 0, /* "@NorvaMF" */
    NMF_KW_FILL_OVER = 1,
    NMF_KW_MAPPING = 2,
    NMF_KW_NO_FILL = 3,
    NMF_KW_UNIFORM_FILL = 4,
    NMF_KW_BITMAP_FILL = 5,
    NMF_KW_NO_OUTLINE = 6,
    NMF_KW_OUTLINE = 7,
    NMF_KW_DASH = 8,
    NMF_KW_MITER = 9,
    NMF_KW_JOIN = 10,
    NMF_KW_CAP = 11,
    NMF_KW_WIDTH = 12,
    NMF_KW_CLIP = 13,
    NMF_KW_RECTANGLE = 14,
    NMF_KW_ELLIPSE = 15,
    NMF_KW_CURVE = 16,
    NMF_KW_CURVE_CUSP = 17,
    NMF_KW_LINE = 18,
    NMF_KW_LINE_CUSP = 19,
    NMF_KW_MOVE = 20,
    NMF_KW_CLOSE = 21,
    NMF_KW_PATH = 22,
    NMF_KW_BITMAP1 = 23,
    NMF_KW_BITMAP8 = 24,
    NMF_KW_BITMAP24 = 25,
    NMF_KW_FONT = 26,
    NMF_KW_TEXT = 27,
    NMF_KW_TEXT_BOX = 28,
    NMF_KW_CHARACTER = 29,
    NMF_KW_GROUP = 30,
    NMF_KW_GROUP_END = 31,
    NMF_KW_CLIP_REGION = 32,
    NMF_KW_END_OF_CONTOUR = 33,
    NMF_KW_FOUNTAIN = 34,
    NMF_KW_LAYER = 35,
    NMF_KW_PEN_SHAPE = 36,
    NMF_KW_TEXT_POSITIONS = 37,
    NMF_KW_VECTOR_FILL = 38,
    NMF_KW_TEXT_OBJECT = 39,
    NMF_KW_TEXT_OBJECT_END = 40,
    NMF_KEYWORD_COUNT = 41,
};

inline constexpr const char *kNmfKeywords[NMF_KEYWORD_COUNT] = {
    "@NorvaMF", "@FO", "@mp", "@xF", "@uF", "@mbF", "@xO", "@uO", "@dt", "@ml", "@lj",
    "@lc", "@wd", "@clp", "@r", "@e", "@c", "@C", "@l", "@L", "@m", "@cl", "@p", "@b1",
    "@b8", "@b24", "@f", "@t", "@tb", "@ch", "@u", "@U", "@clpr", "@eoc", "@fF", "@lyr",
    "@ps", "@tx", "@vF", "@Ts", "@Te",
};

/* A keyword is "@" and at most 19 further characters. */
constexpr int NMF_KEYWORD_MAX = 20;
/* Longest number token, in characters. */
constexpr int NMF_NUMBER_MAX = 10;
/* Longest kept strings (buffer size less one). */
constexpr int NMF_INK_NAME_MAX = 29;
constexpr int NMF_FACE_NAME_MAX = 99;
constexpr int NMF_TEXT_MAX = 399;
constexpr int NMF_LAYER_NAME_MAX = 29;
/* Readers keep at most this many dash elements. */
constexpr int NMF_DASH_MAX = 10;
/* Readers refuse a pattern whose data reaches this many four-byte words. */
constexpr int32_t NMF_PATTERN_WORDS_LIMIT = 16384;
/* Entries of an "@b8" palette (red, green, blue bytes each). */
constexpr int NMF_PALETTE_ENTRIES = 256;
constexpr int NMF_PALETTE_BYTES = 3 * NMF_PALETTE_ENTRIES;

/* Forms of bitmap pixel data (slots 42 to 44). */
enum : int32_t {
    NMF_PIXELS_RAW = 0,    /* binary block "[" H L bytes "]" */
    NMF_PIXELS_HEX = 1,    /* hex block, rows padded to 4 bytes */
    NMF_PIXELS_PACKED = 2, /* hex block of PackBits rows and a padding packet */
};

/* One fountain stop as "@fF" hands it over (56 bytes). */
struct NmfFountainStop {
    int32_t c, m, y, k;
    int32_t position; /* 0..100 */
    char name[32];    /* ink name, empty for none */
    int32_t tint;
};
static_assert(sizeof(NmfFountainStop) == 56, "fountain stop is 56 bytes");

/* Operation types, named by their records. `user` is the driver's user value. A COLOUR
 * argument is c, m, y, k, name (null or empty for none), tint. */
typedef uint16_t(WINAPI *NmfHeaderProc)(int32_t version, const int32_t *box, void *user);
typedef uint16_t(WINAPI *NmfPlainProc)(void *user);
typedef uint16_t(WINAPI *NmfValueProc)(int32_t n, void *user);
typedef uint16_t(WINAPI *NmfColourProc)(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint,
                                        void *user);
typedef uint16_t(WINAPI *NmfBitmapFillProc)(int32_t field8, int32_t field12, int32_t field16, int32_t field18,
                                            int32_t flag22, int32_t field20, int32_t fc, int32_t fm, int32_t fy,
                                            int32_t fk, int32_t bc, int32_t bm, int32_t by, int32_t bk, int32_t width,
                                            int32_t height, HGLOBAL rows, void *user);
typedef uint16_t(WINAPI *NmfDashProc)(int32_t count, const int32_t *elements, void *user);
typedef uint16_t(WINAPI *NmfBoxProc)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void *user);
typedef uint16_t(WINAPI *NmfRectangleProc)(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                                           int32_t angle, void *user);
typedef uint16_t(WINAPI *NmfEllipseProc)(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                                         int32_t end, int32_t kind, int32_t rotation, void *user);
typedef uint16_t(WINAPI *NmfCurveProc)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                       int32_t cusp, void *user);
typedef uint16_t(WINAPI *NmfLineProc)(int32_t x, int32_t y, int32_t cusp, void *user);
typedef uint16_t(WINAPI *NmfPointProc)(int32_t x, int32_t y, void *user);
/* palette: 768 bytes, read for 8 bits only. */
typedef uint16_t(WINAPI *NmfBitmapProc)(int32_t bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                        int32_t height, int32_t packed, const uint8_t *palette, void *user);
typedef uint16_t(WINAPI *NmfFontProc)(const char *face, int32_t n, int32_t weight, int32_t italic, void *user);
typedef uint16_t(WINAPI *NmfTextProc)(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t alignment, int32_t a,
                                      int32_t b, int32_t c, const char *text, void *user);
typedef uint16_t(WINAPI *NmfTextBoxProc)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                         int32_t x4, int32_t y4, const char *text, void *user);
typedef uint16_t(WINAPI *NmfCharacterProc)(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t character,
                                           void *user);
typedef uint16_t(WINAPI *NmfFountainProc)(int32_t angle, int32_t xOffset, int32_t yOffset, int32_t pad, int32_t type,
                                          int32_t a, int32_t b, int32_t count, const NmfFountainStop *stops,
                                          void *user);
typedef uint16_t(WINAPI *NmfNameProc)(const char *name, void *user);
typedef uint16_t(WINAPI *NmfPenShapeProc)(int32_t stretch, int32_t angle, void *user);
/* angles: one per character of text; positions: x, y per character. */
typedef uint16_t(WINAPI *NmfTextPositionsProc)(int32_t size, int32_t a, int32_t b, int32_t c, int32_t d,
                                               const char *text, const int32_t *angles, const int32_t *positions,
                                               void *user);
/* The ten fields of the vector pattern fill in stream order. */
typedef uint16_t(WINAPI *NmfVectorFillProc)(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                                            int32_t v7, int32_t v8, int32_t v9, int32_t v10, void *user);
/* points: x, y pairs; nodes: one node byte per point. */
typedef uint16_t(WINAPI *NmfPathProc)(const int32_t *points, const uint8_t *nodes, int32_t count, void *user);
typedef uint16_t(WINAPI *NmfPixelsProc)(int32_t form, const uint8_t *bytes, int32_t count, void *user);

/* Slot numbers (slot 0 is the count). */
enum NmfSlot : int {
    NMF_SLOT_COUNT = 0,
    NMF_SLOT_HEADER = 1,
    NMF_SLOT_FILL_OVER = 2,
    NMF_SLOT_MAPPING = 3,
    NMF_SLOT_NO_FILL = 4,
    NMF_SLOT_UNIFORM_FILL = 5,
    NMF_SLOT_BITMAP_FILL = 6,
    NMF_SLOT_NO_OUTLINE = 7,
    NMF_SLOT_OUTLINE = 8,
    NMF_SLOT_DASH = 9,
    NMF_SLOT_MITER = 10,
    NMF_SLOT_JOIN = 11,
    NMF_SLOT_CAP = 12,
    NMF_SLOT_WIDTH = 13,
    NMF_SLOT_CLIP = 14,
    NMF_SLOT_RECTANGLE = 15,
    NMF_SLOT_ELLIPSE = 16,
    NMF_SLOT_CURVE = 17,
    NMF_SLOT_LINE = 18,
    NMF_SLOT_MOVE = 19,
    NMF_SLOT_CLOSE = 20,
    NMF_SLOT_DRAW_PATH = 21,
    NMF_SLOT_BITMAP = 22,
    NMF_SLOT_FONT = 23,
    NMF_SLOT_TEXT = 24,
    NMF_SLOT_TEXT_BOX = 25,
    NMF_SLOT_CHARACTER = 26,
    NMF_SLOT_GROUP = 27,
    NMF_SLOT_GROUP_END = 28,
    NMF_SLOT_OPEN_BRACE = 29,
    NMF_SLOT_CLOSE_BRACE = 30,
    NMF_SLOT_CLIP_REGION = 31,
    NMF_SLOT_END_OF_CONTOUR = 32,
    NMF_SLOT_FOUNTAIN = 33,
    NMF_SLOT_LAYER = 34,
    NMF_SLOT_PEN_SHAPE = 35,
    NMF_SLOT_TEXT_POSITIONS = 36,
    NMF_SLOT_VECTOR_FILL = 37,
    NMF_SLOT_VECTOR_FILL_END = 38,
    NMF_SLOT_PATH = 39,
    NMF_SLOT_TEXT_OBJECT = 40,
    NMF_SLOT_TEXT_OBJECT_END = 41,
    NMF_SLOT_PIXELS_BEGIN = 42,
    NMF_SLOT_PIXELS = 43,
    NMF_SLOT_PIXELS_END = 44,
    NMF_SLOT_TOTAL = 45,
};

/* The table, one field per slot in slot order. */
struct NmfCallbackTable {
    intptr_t count;                         /* 0: operation slots the provider fills */
    NmfHeaderProc header;                   /* 1: "@NorvaMF" version box (box may be null) */
    NmfValueProc fillOver;                  /* 2: "@FO" flag */
    NmfValueProc mapping;                   /* 3: "@mp" N */
    NmfPlainProc noFill;                    /* 4: "@xF" */
    NmfColourProc uniformFill;              /* 5: "@uF" COLOUR */
    NmfBitmapFillProc bitmapFill;           /* 6: "@mbF" */
    NmfPlainProc noOutline;                 /* 7: "@xO" */
    NmfColourProc outline;                  /* 8: "@uO" COLOUR */
    NmfDashProc dash;                       /* 9: "@dt" count, elements */
    NmfValueProc miterLimit;                /* 10: "@ml" */
    NmfValueProc lineJoin;                  /* 11: "@lj" */
    NmfValueProc lineCap;                   /* 12: "@lc" */
    NmfValueProc width;                     /* 13: "@wd" */
    NmfBoxProc clip;                        /* 14: "@clp" */
    NmfRectangleProc rectangle;             /* 15: "@r" */
    NmfEllipseProc ellipse;                 /* 16: "@e" */
    NmfCurveProc curveTo;                   /* 17: "@c" / "@C" */
    NmfLineProc lineTo;                     /* 18: "@l" / "@L" */
    NmfPointProc moveTo;                    /* 19: "@m" */
    NmfPlainProc closeFigure;               /* 20: "@cl" */
    NmfPlainProc drawPath;                  /* 21: "@p" */
    NmfBitmapProc bitmap;                   /* 22: "@b1" / "@b8" / "@b24" header */
    NmfFontProc font;                       /* 23: "@f" */
    NmfTextProc text;                       /* 24: "@t" */
    NmfTextBoxProc textBox;                 /* 25: "@tb" */
    NmfCharacterProc character;             /* 26: "@ch" */
    NmfPlainProc group;                     /* 27: "@u" */
    NmfPlainProc groupEnd;                  /* 28: "@U" */
    NmfPlainProc openBrace;                 /* 29: "{" */
    NmfPlainProc closeBrace;                /* 30: "}" */
    NmfValueProc clipRegion;                /* 31: "@clpr" */
    NmfPlainProc endOfContour;              /* 32: "@eoc" */
    NmfFountainProc fountain;               /* 33: "@fF" */
    NmfNameProc layer;                      /* 34: "@lyr" */
    NmfPenShapeProc penShape;               /* 35: "@ps" */
    NmfTextPositionsProc textPositions;     /* 36: "@tx" */
    NmfVectorFillProc vectorFill;           /* 37: "@vF" and its "{" */
    NmfPlainProc vectorFillEnd;             /* 38: the "}" that ends "@vF" */
    NmfPathProc path;                       /* 39: a whole path at once */
    NmfBoxProc textObject;                  /* 40: "@Ts" */
    NmfPlainProc textObjectEnd;             /* 41: "@Te" */
    NmfValueProc pixelsBegin;               /* 42: form */
    NmfPixelsProc pixels;                   /* 43: form, bytes, count (one row per call) */
    NmfValueProc pixelsEnd;                 /* 44: form */
};
static_assert(sizeof(NmfCallbackTable) == NMF_SLOT_TOTAL * sizeof(void *), "one pointer per slot");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(NmfCallbackTable) == 180, "45 32-bit slots");
#endif

#endif
