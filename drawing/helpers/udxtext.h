/* Text for drivers and filters that turn character runs into simpler operations:
 * glyph outlines drawn as paths (characters that cannot be visible skipped), greeked
 * bars for runs too small to read, and small and all capitals as runs of capitals in
 * two sizes. Everything goes through the given device's own operations. */
#ifndef NORVA_DRAWING_HELPERS_UDXTEXT_H
#define NORVA_DRAWING_HELPERS_UDXTEXT_H

#include <windows.h>

#include <cstdint>
#include <vector>

struct AffineMatrix;
struct UdxStyle;
struct WorldRect;
class UdxDevice;

/* The font request the text operations fill from SetTextStyle. */
struct UdxFontRequest {
    int32_t word0;
    int32_t face;
    int32_t word2, word3;
    int32_t size;     /* internal units */
    int32_t style;    /* bits 29-30: 1 small capitals, 2 all capitals */
    int32_t rotation; /* millionths of a degree */
    int32_t word7, word8;
};
static_assert(sizeof(UdxFontRequest) == 36, "nine words");

/* Bit 1 of a node byte: the first node of a glyph in a path of several. */
enum { UDX_GLYPH_MARK = 0x02 };

/* The path of a glyph outline block (16-bit count, 2 bytes, the points, a node byte
 * each), with the glyph mark cleared from every node but the first. False when the
 * block holds no points. */
bool UdxReadGlyphPath(const void *block, std::vector<POINT> *points, std::vector<uint8_t> *nodes);
/* Turns a glyph's points by the rotation about its origin, then puts the origin on the
 * position under the matrix. */
void UdxPlaceGlyph(POINT *points, int count, int32_t rotation, const AffineMatrix &matrix, POINT position);

/* 1 when every character was drawn or skipped; 0 when a glyph cannot be had or the
 * device's PolyCurve fails. */
int UdxDrawGlyphText(UdxDevice *device, int font, const UdxFontRequest *request, const uint16_t *codes, int count,
                     const POINT *positions, const AffineMatrix *matrix, int32_t rotation, const UdxStyle *style,
                     const WorldRect *bounds, WorldRect *drawn);
/* 1 when the run's size on the device is at most the limit (device units) in x or y. */
int UdxTextTooSmall(UdxDevice *device, const UdxFontRequest *request, const AffineMatrix *matrix, int32_t limit);
/* Bars in place of the characters; 1, or 0 (nothing drawn, no message) when the widths
 * cannot be had. */
int UdxDrawGreekedText(UdxDevice *device, int font, const UdxFontRequest *request, const uint16_t *codes, int count,
                       const POINT *positions, const AffineMatrix *matrix, int32_t rotation, const UdxStyle *style);
/* Small or all capitals through the device's DrawChars and SetTextStyle. 1. */
int UdxDrawCaseText(UdxDevice *device, const UdxFontRequest *request, const uint16_t *codes, int count,
                    const POINT *positions, const AffineMatrix *matrix, int32_t rotation, const UdxStyle *style);
int UdxIsLowerLetter(uint16_t code);
/* The node count of the first glyph of a path of several: the marked nodes at the start
 * and the unmarked ones after them. */
int GduFigureLength(const uint8_t *nodes, int count);

#endif
