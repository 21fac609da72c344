/* Style sheets: the class styles of a scale range, the reader, and the application
 * of a style reference to a display state. */
#ifndef NORVA_ZRSTYLE_H
#define NORVA_ZRSTYLE_H

#include "engine/zrmap.h"
#include "engine/zrint.h"

#include <cstdint>

enum {
    ZR_STYLE_LINE_SIZE = 132,    /* the reader's line buffer */
    ZR_STYLE_MAX_CLASSES = 2048, /* class styles a range keeps */
    ZR_STYLE_COLOURS = 256,      /* entries of the colour map */
};

/* One class style; the fields after the class depend on the type letter. Colours
 * are palette indices after the colour map; -1 is stored as 255. */
struct ZrClassStyle {
    char type; /* 'A', 'L', 'T', 'C', or any other letter (never matches) */
    int16_t cls;
    union {
        struct {
            int16_t fillStyle;
            uint8_t fillFg, fillBg;
            int16_t outlineStyle; /* -1 no outline */
            uint8_t fg, bg;
        } area;
        struct {
            uint8_t fg, bg;
            int8_t style; /* -1 stored as 0 */
            uint8_t width;
        } line;
        struct {
            uint8_t fg, bg;
            int8_t offset;
            uint8_t size;
            int8_t priority; /* -1 a plain label */
            uint8_t ics, iss, font;
            int8_t repeat;
        } text;
        struct {
            uint8_t fg, bg;
            int8_t offset;
            uint8_t size;
            int8_t angle; /* units of 3 degrees */
            uint8_t ics, iss, font;
            char *str; /* owned; null when it could not be had */
        } chars;
    };
};

/* Feature draw context flags. */
enum : uint32_t { ZR_FEATURE_CHARS = 0x1, ZR_FEATURE_NAMES = 0x2 };

/* Applies a style reference (bit 31 set) for a feature type (1 line, 2 text, 3 area)
 * and records the class, list, layers and flags in the map's feature draw context. */
void dl_apply_rendition(ZrMapRecord *map, DlState *state, uint32_t reference, int32_t type);

/* Fill style of a rendition or class style as the state takes it: above 240 stands
 * for style - 256, a positive style is defined as a device pattern (0 when the
 * device has none). */
int16_t _ZrFillStyle(DlState *state, int32_t style);

#endif
