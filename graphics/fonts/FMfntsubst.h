/* Quick face substitution for single LOGFONT-like requests (the system's [FontSubstitutes],
   the face the graphics interface puts in for the name itself, then seven fallback faces
   chosen by family and weight), and the multi-byte conversions of
   16-bit character-code strings. */
#ifndef NORVA_GRAPHICS_FONTS_FMFNTSUBST_H
#define NORVA_GRAPHICS_FONTS_FMFNTSUBST_H

#include <windows.h>

#include <cstdint>

#include "graphics/fonts/FMfntman.h"

/* Roles of the fallback faces. */
enum FMFallbackRole {
    FM_FALLBACK_LIGHT_SANS,
    FM_FALLBACK_SANS,  // also the face of an unknown family
    FM_FALLBACK_BLACK_SANS,
    FM_FALLBACK_ROMAN,
    FM_FALLBACK_MODERN,
    FM_FALLBACK_SCRIPT,
    FM_FALLBACK_DECORATIVE,
    FM_FALLBACK_COUNT
};

/* The face name that stands for a role, and the face and style mask it was found as. */
const char *FMFallbackFaceName(int role);
int FMGetFallbackFace(int role, int *face, uint32_t *styles);

/* Turns the request's face name into a face and style; may rewrite the request's name
   from [FontSubstitutes]. With reg set a face that is not found is registered instead of
   replaced by a fallback. found (optional) receives whether the name was in the face list.
   Returns 1. */
int FMSubstituteFaceName(CGIContext *ctx, LOGFONTA *request, int reg, int *face, uint32_t *style, int *found);
/* Realises a font for a LOGFONT-like request; 0 for a null request or on failure. */
FontHandle FMCreateFontIndirect(CGIContext *ctx, const LOGFONTA *request, int callerFlag);
/* The style bit of weight (100 .. 900) and slant that the mask offers at or below the weight;
   0x40 when there is none or the weight is not one of the nine. */
uint32_t FMChooseWeightStyle(uint32_t mask, int weight, int italic);

/* Codes to multi-byte text: a code whose high byte is a lead byte gives that byte first,
   every code its low byte; stops at a 0 code or after count codes (0: no limit) and ends the
   text with 0. The destination needs up to two bytes per code and one more. Null when
   either pointer is null. */
char *FMCodesToMultiByte(const uint16_t *codes, char *text, int count);
/* Multi-byte text to codes ended by 0: a lead byte and its trail byte form one code. The
   destination needs one code per byte and one more. Null when either pointer is null. */
uint16_t *FMMultiByteToCodes(const char *text, uint16_t *codes);

#endif
