/* Text objects in PostScript output: the object frame, characters collected into strings
 * shown with "@t", font changes only when the font changes, and per font the way its
 * characters print: a PostScript font, a bitmap font made for the device, or outlines. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSTEXT_H
#define NORVA_PRINT_POSTSCRIPT_PSTEXT_H

#include <windows.h>

#include <cstdint>

#include "graphics/fonts/fonts.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "print/job/job.h"
#include "print/postscript/psstate.h"

enum : uint32_t {
    PS_ENGINE_FONT_STALE = 1u << 0,   /* the next character selects its font again */
    PS_ENGINE_TEXT_LINEAR = 1u << 1,  /* the text matrix is more than a translation */
};

/* A font as the driver passes it: face id (or a name hash), size in internal units and
   style bits. */
struct PsFontDescriptor {
    int32_t faceId;
    int32_t size;
    uint32_t styleBits;
};
static_assert(sizeof(PsFontDescriptor) == 12, "font descriptor is 12 bytes");

int PsBeginTextObject(PrintJobRecord *job, const AffineMatrix *matrix, const FillRecord *fill,
                      const OutlineRecord *outline, const WorldRect *rect);
int PsEndTextObject(PrintJobRecord *job);
/* 1 written, 0 when a character's outline cannot be read. Rotation in millionths of a
   degree; the last argument is not read. */
int PsShowTextRun(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *descriptor, const FillRecord *fill,
                  const OutlineRecord *outline, uint16_t code, POINT position, int32_t rotation, void *unused);
void PsInvalidateFont(PrintJobRecord *job);
void PsCloseString(PrintJobRecord *job);
void PsShowTextChar(PrintJobRecord *job, FontHandle font, uint16_t code, POINT position, int32_t rotation);
int PsDrawGlyphOutline(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *descriptor,
                       const FillRecord *fill, const OutlineRecord *outline, uint16_t code, POINT position,
                       int32_t rotation);
/* The render kind the font prints with (1 outlines, 2 bitmap font, 3 PostScript font). */
int PsSelectFont(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *descriptor, const FillRecord *fill,
                 const OutlineRecord *outline);
void PsWriteFontSelect(PrintJobRecord *job, FontHandle font, const PsFontEntry *entry);
void PsWriteBitmapFontSelect(PrintJobRecord *job, FontHandle font, const PsFontEntry *entry);
int PsSizeToPixels(const PrintJobRecord *job, int32_t size);
/* Minus the absolute value of the sum of (position from 1) x (character as a signed byte). */
int32_t PsHashName(const char *text);

#endif
