/* The spot-ink catalogue: one block with two 1000-slot indexes and packed entries. */
#ifndef NORVA_COLOUR_CLRINK_H
#define NORVA_COLOUR_CLRINK_H

#include <cstdint>

#include "graphics/colour/clrcolor.h"

enum {
    INK_MAX = 1000,
    INK_BLOCK_SIZE = 56000,
    INK_BY_POSITION = 0,
    INK_BY_NUMBER = 4000,
    INK_ENTRIES = 8000,
    INK_NAME_SIZE = 48,  // formatted names are cut to this, terminator included
};

/* The catalogue block; its layout is described by the offsets above. */
typedef uint8_t InkCatalog;

int InkLoadCatalog(void);
int InkReleaseCatalog(void);
InkCatalog *InkLockCatalog(void);
int InkGetCount(void);
/* text holds INK_NAME_SIZE characters. */
int InkGetNameAt(int position, char *text);
int InkGetColorAt(int position, ClrColor *color);
int InkIsValidNumber(int number);
int InkGetName(int number, char *text, int size);
void InkGetColor(int number, ClrColor *color);
int InkFindByName(const char *text, int loose);
int InkNameContains(const char *name, const char *text);
/* pair[0] ink number, pair[1] tint. */
int InkMapLegacyNumber(int index, int16_t pair[2]);
void InkFindNearest(ClrColor *result, const ClrColor *rgb);
int PalInkColorAt(int position, ClrColor *color);
const char *PalInkName(int number);

#endif
