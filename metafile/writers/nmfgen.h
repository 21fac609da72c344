/* The token metafile generator: turns drawing calls into token-metafile records through
 * a 19-entry output table whose entries call one selected callback table (the text
 * writer bound to a stream, or a table the creator supplied). The options say what the
 * receiving device takes; what it cannot take is simplified first (nmfsimplify.h).
 *
 * Lengths given to the generator are internal units (1/254000 inch), angles millionths
 * of a degree; records carry thousandths of an inch and tenths of a degree (divided and
 * truncated). One generator works at a time: the selected table, the last status, the
 * grey fill and the clip accumulation are process-wide. Functions return 1 for success
 * and -1 for failure (the failing operation's status is then NmfGenGetLastError). */
#ifndef NORVA_METAFILE_WRITERS_NMFGEN_H
#define NORVA_METAFILE_WRITERS_NMFGEN_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmfcallbacks.h"

struct FillRecord;
struct OutlineRecord;
struct ClrColor;
struct NmfGenContext;

/* What the receiving device takes; filled by the creator, copied into the context.
 * Filter libraries see this layout. */
struct NmfGenOptions {
    int32_t fountainSteps;      /* +0: band setting handed to the band generators */
    int32_t acceptsPenShapes;   /* +4: pens with stretch or nib angle */
    int32_t accepts1Bit;        /* +8 */
    int32_t accepts8Bit;        /* +12 */
    int32_t accepts24Bit;       /* +16 */
    int32_t packRows;           /* +20: PackBits image rows */
    int32_t acceptsTwoColour;   /* +24: two-colour bitmap fills */
    int32_t acceptsFountains;   /* +28 */
    int32_t acceptsVectorFills; /* +32: vector, colour-bitmap and texture fills */
    int32_t acceptsBezier;      /* +36 */
    int32_t acceptsMultiFigure; /* +40: several closed figures in one path */
    int32_t acceptsShapes;      /* +44: rectangle and ellipse records */
    /* +48 to +95: text forms the token-metafile driver may send; the rest unused. */
    int32_t textChars;          /* +48: text character by character */
    int32_t textAtPoint;        /* +52 */
    int32_t rotatedTextAtPoint; /* +56 */
    int32_t boxedText1;         /* +60: a box with unequal scaling */
    int32_t boxedText2;         /* +64: also slanted */
    int32_t boxedText3;         /* +68: also slanted */
    int32_t placedText;         /* +72: one position per character */
    int32_t further[5];         /* +76 */
    int32_t outlineFirst;       /* +96: an outline behind the fill as its own record */
    int32_t rawRows;            /* +100: image rows as binary blocks */
    int32_t simpleDevice;       /* +104: fills drawn as hairline outlines */
    int32_t maxPoints;          /* +108: points in one path record (0: no limit) */
    int32_t strokeMiter;        /* +112: handed to the outline stroker */
    int32_t strokeLevel;        /* +116: handed to the outline stroker */
    int32_t flattenBeforeClip;  /* +120 */
    int32_t clipEmitted;        /* +124: clip fills against what was emitted */
    int16_t hatchMode;          /* +128: 0 none, 1 one set, 2 two sets, 3 one set at 0 */
    int16_t hatchSpacing;       /* +130: thousandths of an inch */
    int16_t hatchAngle1;        /* +132: tenths of a degree */
    int16_t hatchAngle2;        /* +134 */
    int16_t flatness;           /* +136: thousandths of an inch, 3 at least */
    int16_t unused;             /* +138 */
};
static_assert(sizeof(NmfGenOptions) == 140, "the generator's options are 140 bytes");
static_assert(offsetof(NmfGenOptions, textChars) == 48, "text flags from 48");
static_assert(offsetof(NmfGenOptions, placedText) == 72, "placed-text flag at 72");
static_assert(offsetof(NmfGenOptions, outlineFirst) == 96, "outline-first flag at 96");
static_assert(offsetof(NmfGenOptions, simpleDevice) == 104, "simple-device flag at 104");
static_assert(offsetof(NmfGenOptions, hatchMode) == 128, "hatch mode at 128");
static_assert(offsetof(NmfGenOptions, flatness) == 136, "flatness at 136");

/* An image handed to the generator: rows top first, `stride` bytes apart; 1, 4 and 8
 * bits index `palette` (blue, green, red, reserved), 24 and 32 bits are blue, green,
 * red (and a fourth byte), or with `cmyk` set 32 bits are the bitmap engine's cyan,
 * magenta, yellow, black (255 full ink). */
struct NmfImageRows {
    int32_t bits;
    int32_t width, height;
    int32_t stride;
    const uint8_t *rows;
    const RGBQUAD *palette;
    int32_t paletteCount;
    int32_t cmyk;
};

/* The generator's 19 output entries; each returns 1 when the operations it called
 * returned 0, else -1, keeping the last status. */
struct NmfOutputTable {
    int (*beginFile)(NmfGenContext *ctx, const int32_t *box);
    int (*endFile)(NmfGenContext *ctx);
    int (*mapping)(NmfGenContext *ctx, int32_t n);
    int (*miterLimit)(NmfGenContext *ctx, int32_t n);
    int (*vectorFill)(NmfGenContext *ctx, const FillRecord *fill);
    int (*vectorFillEnd)(NmfGenContext *ctx);
    int (*group)(NmfGenContext *ctx);
    int (*groupEnd)(NmfGenContext *ctx);
    int (*path)(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                const OutlineRecord *outline);
    int (*image)(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, int bits);
    int (*monoImage)(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour);
    int (*text)(NmfGenContext *ctx, const char *face, uint32_t style, int32_t x, int32_t y, int32_t size,
                int32_t angle, int32_t alignment, int32_t a, int32_t b, int32_t c, const char *text);
    /* box: the run's minimum x, maximum x, maximum y and minimum y, or null; it goes to
     * the slot's four values, which the text writer does not write. */
    int (*textPositions)(NmfGenContext *ctx, const char *face, uint32_t style, int32_t size, const char *text,
                         const int32_t *angles, const POINT *positions, const int32_t *box);
    int (*ellipse)(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                   int32_t end, int32_t kind, int32_t rotation);
    int (*rectangle)(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                     int32_t rotation);
    int (*textObject)(NmfGenContext *ctx, const int32_t *rect);
    int (*textObjectEnd)(NmfGenContext *ctx);
    int (*textBox)(NmfGenContext *ctx, const char *face, uint32_t style, const POINT *corners, const char *text);
    int (*character)(NmfGenContext *ctx, const char *face, uint32_t style, int32_t x, int32_t y, int32_t size,
                     int32_t angle, int32_t character);
};

/* One generator, in movable global memory locked for its life. */
struct NmfGenContext {
    void *user;                   /* the stream, or 0 with a supplied table */
    NmfGenOptions options;
    HGLOBAL memory;               /* this block */
    const NmfOutputTable *output;
    NmfGenContext *self;          /* user value of the output entries */
    const FillRecord *fill;       /* current fill and outline while simplifying */
    const OutlineRecord *outline;
    int32_t fillGreyed;           /* the current fill was replaced by grey */
    int32_t textRect[4];          /* left, top, right, bottom; zero outside a text group */
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(NmfGenContext) == 184, "the generator context is 184 bytes");
#endif

/* Remembers use; a non-zero use selects table. Returns use. Call before NmfGenCreate. */
int NmfGenSelectCallbacks(NmfCallbackTable *table, int use);
/* A new generator, or null. A simple device gets its capability fields cleared (in the
 * caller's record too) and, with clipping, the accumulation. Unless a table was
 * supplied the text writer is bound to `user` (an HMMIO) and selected. */
NmfGenContext *NmfGenCreate(void *user, NmfGenOptions *options);
void NmfGenFree(NmfGenContext *ctx);
uint16_t NmfGenGetLastError(void);

int NmfGenBeginFile(NmfGenContext *ctx, const int32_t *box);
int NmfGenEndFile(NmfGenContext *ctx);
int NmfGenBeginGroup(NmfGenContext *ctx);
int NmfGenEndGroup(NmfGenContext *ctx);
int NmfGenBeginTextGroup(NmfGenContext *ctx, const int32_t *rect);
int NmfGenEndTextGroup(NmfGenContext *ctx);
/* Nothing (result 1) unless the options take vector fills. */
int NmfGenBeginVectorFill(NmfGenContext *ctx, const FillRecord *fill);
int NmfGenEndVectorFill(NmfGenContext *ctx);

/* A node-typed path with its fill and outline (either may be null). */
int NmfGenEmitPath(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                   const OutlineRecord *outline);
/* Direct emission of one path: unsupported fills greyed, groups and pieces as the
 * device's point and figure limits ask. */
int NmfGenEmitSplit(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                    const OutlineRecord *outline);

/* rect: x1, y1, x2, y2 in internal units. The depth sent follows the options; nothing
 * accepted sends nothing (result 1). */
int NmfGenImage(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour);
/* One-bit images: 1 as is, else 8, else 24. */
int NmfGenImageGrey(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour);
int NmfGenRectangle(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                    int32_t rotation, const FillRecord *fill, const OutlineRecord *outline);
int NmfGenEllipse(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                  int32_t end, int32_t kind, int32_t rotation, const FillRecord *fill, const OutlineRecord *outline);

/* Text with a realised font of the font manager (its face name and style bits go into
 * "@f"), after the outline and fill records. `text` holds `count` 8-bit codes (a NUL
 * ends it earlier); lengths are internal units, angles millionths of a degree. */
int NmfGenText(NmfGenContext *ctx, int font, int32_t x, int32_t y, int32_t size, const char *text, int count,
               int32_t rotation, int32_t alignment, int32_t a, int32_t b, int32_t c, const FillRecord *fill,
               const OutlineRecord *outline);
/* "@tx": one position and one rotation per character; the box is handed to a caller's
 * table only. */
int NmfGenTextChars(NmfGenContext *ctx, int font, int32_t minX, int32_t maxX, int32_t maxY, int32_t minY,
                    int32_t size, const char *text, int count, const POINT *points, const int32_t *rotations,
                    const FillRecord *fill, const OutlineRecord *outline);
/* "@tb": corners in the order of the record. */
int NmfGenTextBox(NmfGenContext *ctx, int font, const POINT corners[4], const char *text, int count,
                  const FillRecord *fill, const OutlineRecord *outline);
int NmfGenChar(NmfGenContext *ctx, int font, int32_t x, int32_t y, int32_t size, int32_t code, int32_t rotation,
               const FillRecord *fill, const OutlineRecord *outline);

/* Record writers behind output entry 8. */
int NmfEmitPathRecords(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                       const FillRecord *fill, const OutlineRecord *outline);
int NmfEmitOutline(NmfGenContext *ctx, const OutlineRecord *outline);
int NmfEmitFill(NmfGenContext *ctx, const FillRecord *fill);
/* The bitmap record and its rows at `bits` (1, 8 or 24), converting when the image
 * differs. */
int NmfEmitBitmap(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, int bits);
/* "@f" with the face name (at most 79 characters) and the weight and slant of the style
 * bits (0x1000 bold, 0x80 italic, 0x2000 both). */
int NmfSelectFont(NmfGenContext *ctx, const char *face, uint32_t style);

/* What the driver's text needs of a matrix: the image of (0, 0), the rotation of the
 * x axis and the slant between the axes' images (millionths of a degree, slant within
 * -90 to 90 degrees, signed by the axes' orientation), and the scales along the axes
 * once rotation is undone (negative for mirrored axes). */
struct NmfMatrixParts {
    POINT origin;
    int32_t rotation;
    int32_t slant;
    double scaleX, scaleY;
};
void NmfGenDecomposeMatrix(const AffineMatrix *matrix, NmfMatrixParts *parts);

/* A colour as the stream's C, M, Y, K of 0..255 (grey moved to K); for a spot ink also
 * its name (at most 31 characters, else empty) and tint. 1, or 0 when it cannot be
 * converted (then black). */
int NmfColourToCmyk(const ClrColor *colour, int32_t cmyk[4], char name[32], int32_t *tint);

#endif
