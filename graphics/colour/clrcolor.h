/* Colour records, their models, text form and conversions between models. */
#ifndef NORVA_COLOUR_CLRCOLOR_H
#define NORVA_COLOUR_CLRCOLOR_H

#include <cstdint>

#include "graphics/records/records.h"

struct PalContext;
struct CmsSettings;


// The common controls' header names its own CLR_NONE as a macro.
#pragma push_macro("CLR_NONE")
#undef CLR_NONE
enum ClrModel : uint16_t {
    CLR_NONE = 0,
    CLR_SPOT = 1,
    CLR_CMYK_PERCENT = 2,
    CLR_CMYK255 = 3,
    CLR_CMY = 4,
    CLR_RGB = 5,
    CLR_HSB = 6,
    CLR_HLS = 7,
    CLR_BLACKWHITE = 8,
    CLR_GREY = 9,
    CLR_YIQ = 11,
    CLR_LAB = 12,
    CLR_PALETTE_INDEX = 13,
    CLR_REGISTRATION = 20,
};
#pragma pop_macro("CLR_NONE")

/* Conversion targets beside the model codes. */
enum : int {
    CLR_TARGET_OUTPUT_RGB = 1005,
    CLR_TARGET_DISPLAY_RGB = 1006,
    CLR_TARGET_OUTPUT_CMYK = 1007,
};

/* RGB components are blue, green, red. */
enum { CLR_BLUE = 0, CLR_GREEN = 1, CLR_RED = 2 };

/* 16- and 32-bit fields inside comp[], little-endian. */
int16_t ClrGetShort(const ClrColor *color, int at);
void ClrSetShort(ClrColor *color, int at, int value);
int32_t ClrGetLong(const ClrColor *color);
void ClrSetLong(ClrColor *color, int32_t value);

/* A CMYK colour in per cent (palette type 5); components are taken as bytes. */
ClrColor ClrMakeCmykPercent(int c, int m, int y, int k);

/* ---- Records and text form ---------------------------------------------------- */

/* Writes the text form into a buffer of at least 64 characters; nothing for
 * records it has no format for. Model 0 is made model 2 first. */
void ClrFormatText(ClrColor *color, char *text);
/* Parses the text form into the record; the text is not changed. */
void ClrParseText(ClrColor *color, const char *text);
int ClrValidate(ClrColor *color);
int ClrEqual(const ClrColor *a, const ClrColor *b);

ClrColor *ClrInitCmykCyan(ClrColor *color);
ClrColor *ClrInitCmykMagenta(ClrColor *color);
ClrColor *ClrInitCmykYellow(ClrColor *color);
ClrColor *ClrInitCmykBlack(ClrColor *color);
ClrColor *ClrInitCmykWhite(ClrColor *color);
ClrColor *ClrInitRgbBlack(ClrColor *color);
ClrColor *ClrInitRgbWhite(ClrColor *color);

/* ---- Pairwise converters (result, source) --------------------------------------- */

void ClrCmykPercentTo255(ClrColor *result, const ClrColor *source);
void ClrCmyk255ToPercent(ClrColor *result, const ClrColor *source);
void ClrCmyToRgb(ClrColor *result, const ClrColor *source);
void ClrRgbToCmy(ClrColor *result, const ClrColor *source);
void ClrRgbToGrey(ClrColor *result, const ClrColor *source);
void ClrGreyToRgb(ClrColor *result, const ClrColor *source);
void ClrGreyToBlackWhite(ClrColor *result, const ClrColor *source);
void ClrBlackWhiteToGrey(ClrColor *result, const ClrColor *source);
void ClrBlackWhiteToRgb(ClrColor *result, const ClrColor *source);
void ClrHsbToGrey(ClrColor *result, const ClrColor *source);
void ClrRgbToHsb(ClrColor *result, const ClrColor *source);
void ClrHsbToRgb(ClrColor *result, const ClrColor *source);
void ClrRgbToHls(ClrColor *result, const ClrColor *source);
void ClrHlsToRgb(ClrColor *result, const ClrColor *source);
void ClrRgbToYiq(ClrColor *result, const ClrColor *source);
void ClrYiqToRgb(ClrColor *result, const ClrColor *source);
void ClrRgbToLab(ClrColor *result, const ClrColor *source);
void ClrLabToRgb(ClrColor *result, const ClrColor *source);

void ClrRgbToHsbValues(int16_t *hue, int16_t *saturation, int16_t *brightness, int red, int green, int blue);
void ClrHsbToRgbValues(int16_t *red, int16_t *green, int16_t *blue, int hue, int saturation, int brightness);
void ClrRgbToHlsValues(int16_t *hue, int16_t *lightness, int16_t *saturation, int red, int green, int blue);
void ClrHlsToRgbValues(int16_t *red, int16_t *green, int16_t *blue, int hue, int lightness, int saturation);
int16_t ClrHlsValue(int m1, int m2, int hue);

/* Entry 0: red, green, blue 0..1 to L*, a*, b*; entry 100 the reverse. 0 or -1. */
int ProfLibRcsColor(int entry, const float in[3], float out[3]);

void ClrConvert(ClrColor *result, int target, const ClrColor *source);
int ClrConvertCore(ClrColor *result, CmsSettings *settings, int target, const ClrColor *source);
int ClrConvertInContext(PalContext *context, ClrColor *result, int target, const ClrColor *source);

/* What a palette context contributes to the context conversions. */
struct ClrContextInfo {
    CmsSettings *settings;  // the context's own display settings
    int useSeparations;     // output goes to separations
    int paletteDisplay;     // palette device with its logical palette realised and selected
};
/* Fills info for a context; 0 makes the context count as none. */
typedef int (*ClrContextInfoProc)(PalContext *context, ClrContextInfo *info);
ClrContextInfoProc ClrSetContextInfoProc(ClrContextInfoProc proc);
/* 1 with info filled for a context that counts; 0 for none. */
int ClrQueryContext(PalContext *context, ClrContextInfo *info);

/* Rows of source model 3 or 5 to a target kind 3, 5, 1005, 1006 or 1007. */
int ClrConvertRows(PalContext *context, uint8_t *destination, int sourceModel, const uint8_t *source,
                   int targetKind, int width, int rows);

#endif
