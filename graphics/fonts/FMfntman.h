/* The font manager's public interface: the face list, realised fonts (slots), metrics and
   kerning, glyph outlines and bitmaps, the glyph rasteriser, character drawing, and the 16-bit
   character-code strings. Functions return 1 (or a count, index or handle) on success and 0
   on failure unless said otherwise. */
#ifndef NORVA_GRAPHICS_FONTS_FMFNTMAN_H
#define NORVA_GRAPHICS_FONTS_FMFNTMAN_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/base.h"
#include "graphics/geometry/geometry.h"

struct CGIContext;

/* ---- Faces ---- */

enum : uint32_t {
    INFO_SYMBOL = 0x1,
    INFO_TEXT = 0x2,
    INFO_DEVICE_RESIDENT = 0x4,
    INFO_LISTED_PREFIX = 0x8,
    INFO_USABLE = 0x10,
};

/* Style word: bits 0-17 one weight/slant bit (weight (k+1) x 100 upright at bit 2k, italic at
   2k+1; 0x40 plain), 18-20 underline, 21-23 overline, 24-26 strike-through, 27-28 script
   position (1 superscript, 2 subscript), 29-30 capitals (request: 1 small, 2 all). */
enum : uint32_t {
    FM_STYLE_BITS = 0x3ffff,
    FM_STYLE_PLAIN = 0x40,
    FM_STYLE_ITALIC_BITS = 0x2aaaa,
    FM_STYLE_UNDERLINE = 0x40000,
    FM_STYLE_STRIKEOUT = 0x1000000,
    FM_SCRIPT_SHIFT = 27,
    FM_CAPITALS_SHIFT = 29,
};

struct FaceInfo {
    char faceName[32];
    int32_t faceIndex;
    uint32_t styleMask;
    int32_t faceKind;  // 0 outline-font service, 1 graphics interface
    uint32_t infoFlags;
};
static_assert(sizeof(FaceInfo) == 48, "face descriptor layout");

typedef int (*FaceEnumProc)(FaceInfo *info, void *data);

int FMStartup();
int FMStartupOnContext(CGIContext *ctx, int atmListMode);
int FMShutdown();
int FMSetDefaultFace(int face, uint32_t style);
int FMGetDefaultFace(int *face, uint32_t *style);
int FMGetFaceStyles(int face, uint32_t *styles);
int FMMatchFaceStyle(int face, uint32_t *style);
int FMGetTextFaceCount();
/* Faces the face lists offer for the screen / for the printer. */
int FMGetScreenFaceCount();
int FMGetPrinterFaceCount();
int FMGetSymbolFaceCount();
int FMGetFaceCount();
int FMEnumFaces(FaceEnumProc proc, void *data, int symbolFaces);
int FMGetFaceInfo(int face, FaceInfo *info);
int FMFindFaceByName(const char *name, FaceInfo *info, int *notFound);
int FMGetFacePSInfo(int face, uint32_t style, char *faceName, int faceNameSize, char *psName, int psNameSize,
                    int *resident);
int FMIsShiftJisFace(int face);
int FMGetVerticalFace(int face, int vertical);
int FMLookupFaceByName(const char *name, int *face, uint32_t *styles);
int FMResolveFaceStyle(int face, uint32_t *style);
uint32_t FMStyleFromLogFont(const LOGFONTA *lf);
void FMLogFontFromStyle(uint32_t style, LONG *weight, BYTE *italic);
int FMStyleNameId(uint32_t style);
int FMSetAutoWidth(int mode);

/* ---- Realised fonts ---- */

typedef int FontHandle;  // 1..20; 0 is failure

FontHandle FMCreateFont(CGIContext *ctx, int face, uint32_t style, int size, const AffineMatrix *matrix,
                        int rotation, int callerFlag);
FontHandle FMRealizeFont(CGIContext *ctx, int *face, uint32_t style, int size, const AffineMatrix *matrix,
                         int rotation, int callerFlag, const LOGFONTA *request, int registerOnly, int linked);
int FMReleaseFont(FontHandle font);
int FMClearFontDeviceFlag(FontHandle font);
int FMGetFontFace(FontHandle font, int *face, uint32_t *style);
int FMIsSubstitutedFontShared(FontHandle font);
int FMGetFontSize(FontHandle font, int *size);
int FMGetSizeOfFont(FontHandle font, int *size, int matrixScaled);
int FMScaleSizeForStyle(uint32_t style, int size);
int FMGetBaselineShift(FontHandle font, int *shift);
HFONT FMCreateGdiFont(CGIContext *ctx, int face, uint32_t style, int size, int rotation);

/* ---- Metrics and kerning ---- */

struct CharBox {
    int32_t zero;
    int32_t ascent;
    int32_t width;
    int32_t descent;
};
static_assert(sizeof(CharBox) == 16, "character box layout");

int FMGetFontCharRange(FontHandle font, uint16_t *first, uint16_t *last, uint16_t *defaultChar);
int FMFontHasChar(FontHandle font, uint16_t code);
int FMGetCharWidths(FontHandle font, const uint16_t *codes, int count, int32_t *widths);
int FMGetCharBoxes(FontHandle font, const uint16_t *codes, int count, CharBox *boxes);
int FMGetKernPair(FontHandle font, uint16_t first, uint16_t second, int32_t *result);
int FMGetKernOffsets(FontHandle font, const uint16_t *codes, int count, int32_t *offsets);

/* ---- Outlines and glyph bitmaps ---- */

/* A GlyphOutline block: uint16 count n, 2 reserved bytes, n points (int32 x, y), n node bytes;
   y upward, origin on the baseline, in the font's requested-size units. */
struct GlyphBitmapBox {
    int32_t left, top, right, bottom;
};

int FMGetGlyphOutline(FontHandle font, uint16_t code, MemHandle *block, void **address);
int FMGetUnscaledOutline(FontHandle font, uint16_t code, POINT **points, uint8_t **nodes, int *count);
int FMBuildGlyphOutline(FontHandle font, uint16_t code, POINT **points, uint8_t **nodes, int *count);
int FMGetGlyphBitmap(FontHandle font, uint16_t code, GlyphBitmapBox *box, MemHandle *block, void **bits,
                     int *byteCount, const AffineMatrix *matrix);

/* ---- Rasteriser and drawing ---- */

int FMRasterizeGlyph(CGIContext *ctx, FontHandle font, uint16_t code, int *width, int *height, int *xOrigin,
                     int *yOrigin, const uint8_t **bits);
int FMBlitGlyph(CGIContext *ctx, int x, int y);
int FMDrawChars(FontHandle font, int count, uint16_t *codes, const int32_t *positions);

/* ---- Character-code strings ---- */
/* Arrays of 16-bit codes ended by 0. A single-byte character is its byte; a double-byte
   character is lead byte x 256 + trail byte. */

/* Number of codes before the terminating 0; 0 for null. */
int FMCodeStrLen(const uint16_t *codes);

/* Orders two code strings: the difference of the first codes that differ (as unsigned 16-bit
   values); a string that ends first compares as its 0 terminator would. Both null give 0, a
   null a gives minus b's first code, a null b gives a's first code. */
int FMCodeStrCmp(const uint16_t *a, const uint16_t *b);

#endif
