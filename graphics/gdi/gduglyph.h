/* Glyph output: runs of characters drawn by the font manager with a brush (plain
 * fills) or as outline paths through GduDrawPath (every fill and outline), with very
 * small characters as placeholder boxes and characters outside the clip skipped. */
#ifndef NORVA_GRAPHICS_GDI_GDUGLYPH_H
#define NORVA_GRAPHICS_GDI_GDUGLYPH_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"
#include "graphics/geometry/geometry.h"

struct UdxDeviceOptions;
struct CGIContext;
struct FillRecord;
struct OutlineRecord;
struct WorldRect;

/* The drivers' font request: nine words, word 4 the character size in world units. */
enum { GDU_TEXT_STYLE_SIZE_WORD = 4 };

/* 1 drawn (or nothing to draw), 0 on failure. angles: one per character. */
int GduDrawGlyphs(UdxDeviceOptions *gc, int font, const int32_t *textStyle, const uint16_t *codes, int count,
                  const POINT *positions, const AffineMatrix *matrix, const int32_t *angles, const FillRecord *fill,
                  const OutlineRecord *outline, int32_t reserved, const WorldRect *reference, WorldRect *drawnBounds);
/* The raster driver's variant: the font manager with the given brush, no small-glyph test. */
void GduDrawGlyphsRaster(CGIContext *ctx, int font, const int32_t *textStyle, const uint16_t *codes, int count,
                         const POINT *positions, const AffineMatrix *matrix, const int32_t *angles, int32_t unused1,
                         int32_t unused2, HBRUSH brush);
/* 1 when a character of size s at position is drawn as the box (5 points). */
int GduGlyphIsSmall(UdxDeviceOptions *gc, int32_t size, const POINT *position, const AffineMatrix *matrix,
                    POINT *box);
/* The font manager's glyph services. The font manager sits above this library and
 * installs them when it starts; until then a run of characters fails and no outline is
 * found, as the font manager itself answers for a font it does not have. */
struct GduGlyphSource {
    int (*drawChars)(int font, int count, uint16_t *codes, const int32_t *positions);
    int (*glyphOutline)(int font, uint16_t code, MemHandle *block, void **address);
};
/* Null takes them away. */
void GduSetGlyphSource(const GduGlyphSource *source);

/* How far the outline can reach beyond the path, in world units. */
int32_t GduOutlineExtent(const OutlineRecord *outline);

#endif
