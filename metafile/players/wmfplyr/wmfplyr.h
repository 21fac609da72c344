/* Windows metafile import: plays the records of a Windows metafile (plain or with the
 * placeable header) or an enhanced metafile into a drawing context, fitted into a target
 * rectangle. The player keeps its own copy of the drawing state and turns each drawing
 * record into one path, image or text call of the drawing interface.
 *
 * Results: 0 played to the end, 1 stopped early (a record that cannot be played or the
 * progress run was cancelled), 2 the file could not be opened, read or copied (or memory
 * ran out). Records are untrusted: one whose counts, strings or bitmaps do not fit its
 * size is not playable (1). */
#ifndef NORVA_METAFILE_PLAYERS_WMFPLYR_WMFPLYR_H
#define NORVA_METAFILE_PLAYERS_WMFPLYR_WMFPLYR_H

#include <windows.h>

#include <cstdint>
#include <new>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"

class UdxFront;
struct UdxImage;

enum : int32_t {
    WMF_OBJ_PEN = 16,
    WMF_OBJ_BRUSH = 32,
    WMF_OBJ_FONT = 48,
    WMF_OBJ_FREE = 254,
    WMF_OBJ_PLACEHOLDER = 255,
};

enum : int {
    WMF_PLAY_OK = 0,
    WMF_PLAY_BAD = 1,
    WMF_PLAY_NO_MEMORY = 2,
    WMF_PLAY_IMAGE_REFUSED = 4,
};

struct WmfObjectEntry {
    int32_t kind;
    int32_t index;
};
static_assert(sizeof(WmfObjectEntry) == 8, "kind and index");

struct WmfPen {
    int32_t style;
    int32_t widthX;
    int32_t widthY;
    uint32_t colour; /* 0x00BBGGRR */
};
static_assert(sizeof(WmfPen) == 16, "four 32-bit values");

struct WmfBrush {
    int32_t style;
    uint32_t colour;
    int32_t hatch;
};
static_assert(sizeof(WmfBrush) == 12, "three 32-bit values");

/* The style of a one-bit pattern brush (no style a record can give): its hatch word is
 * the index of its pattern. */
enum : int32_t { WMF_BRUSH_PATTERN = 0x100 };

/* A one-bit pattern: the block a two-colour fill takes (header, two colours, rows top
 * first padded to 16 bits), its size in pixels and the colours of its 0 and 1 bits. A
 * full-colour pattern has no block: its packed DIB (header and pixels) is kept in `dib`
 * and its tiles are drawn as images inside the path. */
struct WmfPattern {
    MemHandle block;
    int32_t width, height;
    uint32_t colour0, colour1;
    std::vector<uint8_t> dib;
};

struct WmfFont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet;
    uint8_t outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
};
static_assert(sizeof(WmfFont) == 60, "the narrow font description is 60 bytes");

struct WmfDcState {
    uint32_t relAbs;
    uint32_t textAlign;
    int32_t justifyRemainder;
    int32_t justifyExtra;
    uint32_t rop2;
    uint32_t mapMode;
    uint32_t bkMode;
    uint32_t polyFillMode;
    uint32_t stretchMode;
    int32_t charExtra;
    int32_t transformValid;
    WmfBrush brush;
    WmfFont font;
    WmfPen pen;
    uint32_t textColour;
    uint32_t bkColour;
    int32_t curX, curY;
    int32_t winOrgX, winOrgY;
    int32_t winExtX, winExtY;
    int32_t vpOrgX, vpOrgY;
    int32_t vpExtX, vpExtY;
    int32_t flipX, flipY;
    AffineMatrix transform;
    int32_t keepAspect;
};

/* The shared playback state of both players. The enhanced player sets `enhanced` and
 * fills the header fields; the rest is common. */
struct WmfPlayerState {
    std::vector<WmfObjectEntry> objects;
    std::vector<WmfPen> pens;
    std::vector<WmfBrush> brushes;
    std::vector<WmfFont> fonts;
    std::vector<WmfPattern> patterns;
    std::vector<WmfDcState> saved;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    WmfDcState dc;
    UdxFront *ctx;
    FillRecord fill;
    OutlineRecord outline;
    WorldRect target;
    int enhanced;
    int haveHeader;
    RECTL headerBounds;
    /* The header's frame in pixels of the reference device (left, top, right, bottom);
     * its width is 0 when the header gives no frame. */
    double headerFrame[4];
    /* Where a pattern brush's pixel (0, 0) lands on the target and the size of one of
     * its pixels there: the device's pixel for an enhanced metafile, the logical unit
     * for a Windows metafile (which has no device of its own). Set with the transform. */
    double patternOrigin[2];
    double patternPixel[2];
    /* Told how far the play has come (MetaReportProgress); null tells nobody. */
    ProgressCallback progress;
    int32_t progressUser;
};

/* Plays a metafile handle's bytes: getBits(size, buffer) is the platform's copy (the size
 * with a null buffer), play(bytes, size) the player of bytes in memory. `whenEmpty` when
 * the handle holds no bytes, 1 when they cannot be copied or memory runs out. */
template <class GetBits, class Play>
int MetaPlayHandleBytes(GetBits &&getBits, int whenEmpty, Play &&play) {
    const UINT size = getBits(0, nullptr);
    if (size == 0) return whenEmpty;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    if (getBits(size, bytes.data()) != size) return 1;
    return play(bytes.data(), size);
}

/* ---- Entry and player ---- */
/* The plays tell `progress` (with the user value) how far they have come, in per cent of
 * the file, and stop when it answers 0. */
int ImportWindowsMetafile(UdxFront *ctx, const char *fileName, const WorldRect *target, int keepAspect,
                          ProgressCallback progress = nullptr, int32_t userValue = 0);
int WmfPlay(UdxFront *ctx, HMETAFILE metafile, const WorldRect *target, int keepAspect,
            ProgressCallback progress = nullptr, int32_t userValue = 0);
/* Plays the records of a Windows metafile held in memory (header first). */
int WmfPlayBytes(UdxFront *ctx, const uint8_t *bytes, uint32_t size, const WorldRect *target, int keepAspect,
                 ProgressCallback progress = nullptr, int32_t userValue = 0);
void WmfPlayerInit(WmfPlayerState *state, UdxFront *ctx, const WorldRect *target, int keepAspect);
void WmfPlayerFree(WmfPlayerState *state);
/* `words` is the record's length in 16-bit words as far as it may be read. */
int WmfPlayRecord(const uint8_t *record, uint32_t words, WmfPlayerState *state);
int CALLBACK WmfEnumRecord(HDC dc, HANDLETABLE *table, METARECORD *record, int objects, LPARAM state);

/* ---- Shared pieces of both players ---- */
int WmfAddObject(WmfPlayerState *state, int32_t kind, int32_t index);
uint32_t WmfPatternColour(const uint8_t *record, uint32_t bytes);
/* The brush of a one-bit device-independent pattern, given as its header (with the
 * colour table) and its pixels: a pattern brush whose pattern the state keeps. 0; 1 for
 * any other or a damaged bitmap (the caller keeps to the average colour); 2. */
int MetaPatternBrush(WmfPlayerState *state, const uint8_t *header, uint32_t headerBytes, const uint8_t *bits,
                     uint32_t bitsBytes, WmfBrush *brush);
void WmfComputeTransform(WmfPlayerState *state);
void WmfMakeOutline(WmfPlayerState *state);
void WmfMakeFill(WmfPlayerState *state);
ClrColor MetaColourFromRef(uint32_t colourRef);
/* The description of a stock font (10 .. 17); the font is left as it was when the
 * platform has no such object. */
void MetaStockFont(uint32_t index, WmfFont *font);
/* Pixels per inch of the screen, 72 for both when no screen context can be had. */
void GetScreenResolution(int32_t *x, int32_t *y);
/* The saved-state stack: push, and restore -1 (the last) or n (1 to the count, which
 * leaves n - 1 saved); 1 for any other n or an empty stack. */
int MetaSaveState(WmfPlayerState *state);
int MetaRestoreState(WmfPlayerState *state, int32_t n);
/* Copies a table object into the drawing state; 1 when its index is past its table. */
int MetaSelectEntry(WmfPlayerState *state, const WmfObjectEntry &entry);
/* Appends to the pen, brush or font table; 0 with the new index, or 2. */
int MetaAddPen(WmfPlayerState *state, const WmfPen &pen, int32_t *index);
int MetaAddBrush(WmfPlayerState *state, const WmfBrush &brush, int32_t *index);
int MetaAddFont(WmfPlayerState *state, const WmfFont &font, int32_t *index);
/* Reports count / total in per cent to the state's progress callback; 0 when it said stop. */
int MetaReportProgress(const WmfPlayerState *state, uint32_t count, uint32_t total);
/* Grows both path buffers to hold `count` points; 0 when memory runs out. */
int MetaEnsurePath(WmfPlayerState *state, uint64_t count);

int MetaPlayerDrawPath(UdxFront *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                       const OutlineRecord *outline, int reserved, const WorldRect *bounds);
int MetaPlayerDrawImage(UdxFront *ctx, UdxImage *image, int32_t width, int32_t negHeight, const WorldRect *imageRect,
                        const WorldRect *sourceRect, const AffineMatrix *placement, const FillRecord *fill,
                        const OutlineRecord *outline, int oneBit);
/* Asks the font manager for the face and style of the font and draws the run as
 * SimpleWideText; nothing for a count of 0; 1 when the drawing interface refuses it. */
int MetaPlayerDrawText(UdxFront *ctx, int32_t font, int32_t reserved, int32_t size, const FillRecord *fill,
                       const OutlineRecord *outline, const WorldRect *box, const AffineMatrix *matrix, int count,
                       const uint16_t *codes, const POINT *positions, int32_t angle);
int MetaMakeArcPath(POINT *points, uint8_t *nodes, int *count, const WorldRect *rect, int32_t startAngle,
                    int32_t endAngle);

/* Shapes in logical coordinates; each draws one path and returns 0 or 2. The fill and
 * outline records are rebuilt from the selected brush and pen. */
int MetaDrawPoly(WmfPlayerState *state, const POINT *points, uint32_t count, int closed);
int MetaDrawPolyPoly(WmfPlayerState *state, const uint32_t *counts, uint32_t polygons, const POINT *points);
int MetaDrawLineTo(WmfPlayerState *state, int32_t x, int32_t y);
int MetaDrawRectangle(WmfPlayerState *state, int32_t left, int32_t top, int32_t right, int32_t bottom);
int MetaDrawRoundRect(WmfPlayerState *state, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t cornerW, int32_t cornerH);
/* kind: 0 ellipse, 1 arc, 2 chord, 3 pie. */
int MetaDrawArcShape(WmfPlayerState *state, int kind, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t xs, int32_t ys, int32_t xe, int32_t ye);
int MetaDrawPatBlt(WmfPlayerState *state, uint32_t rop, int32_t x, int32_t y, int32_t w, int32_t h);
/* Draws a packed DIB of `dibBytes` bytes from source (sx, sy, sw, sh) into logical
 * (dx, dy, dw, dh); 0, 1 (no image), 2 or 4. */
int MetaDrawDib(WmfPlayerState *state, const uint8_t *dib, uint32_t dibBytes, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
/* The same into the target rectangle of corners c[0] and c[1] (already transformed). */
int MetaDrawDibAt(WmfPlayerState *state, const uint8_t *dib, uint32_t dibBytes, const POINT *c, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh);
/* The five-node rectangle path {x0, y0, x1, y1} in logical coordinates. */
int WmfDrawRect(const int32_t *rect, const OutlineRecord *outline, const FillRecord *fill, WmfPlayerState *state);
int WmfDrawShape(const uint8_t *record, uint32_t words, WmfPlayerState *state);
int WmfDrawImage(const uint8_t *record, uint32_t words, WmfPlayerState *state);
/* TEXTOUT and EXTTEXTOUT: 0, 1 (not playable, or refused), 2. */
int WmfDrawText(const uint8_t *record, uint32_t words, WmfPlayerState *state);

/* A text record of either player in logical coordinates. */
struct MetaTextRun {
    int32_t x = 0, y = 0;
    uint32_t options = 0;          /* 2 opaque, 4 clipped */
    bool hasRect = false;          /* the clipping rectangle: left, top, right, bottom */
    int32_t rect[4] = {};
    bool extended = false;         /* an extended text record (not TEXTOUT) */
    std::vector<uint16_t> codes;
    std::vector<int32_t> distances; /* one advance per character, or none */
};
/* Draws the run with the drawing state's font, colours and alignment. */
int MetaDrawTextRun(WmfPlayerState *state, const MetaTextRun &run);

/* Progress of Windows metafile playback, shared by all imports. */
extern uint32_t g_wmfProgressCount;
extern uint32_t g_wmfProgressTotal;

#endif
