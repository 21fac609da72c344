/* The text format record's defaults (the record is graphics/records/textrecords.h):
 * the default font, bullet, tabs and decorations, and the built-in styles. */
#ifndef NORVA_TEXT_TXTFORMAT_H
#define NORVA_TEXT_TXTFORMAT_H

#include <cstddef>
#include <cstdint>

#include "graphics/records/records.h"

class TextStyleTable;

/* ---- Defaults (styhook) ---- */

constexpr int32_t TEXT_DEFAULT_SIZE = 84666;  /* 24 points */
constexpr int32_t TEXT_HALF_INCH = 127000;
constexpr uint16_t TEXT_DEFAULT_BULLET_CODE = 33;

/* Builds the default font in its static slot; the font manager's result, 0 when it
 * has no default face. */
int BuildDefaultTextFont();
/* Copies the default font to `font` when it could be built; else leaves it. */
int GetDefaultTextFont(TextFontRecord *font);
struct FaceInfo;
/* The bullet face among symbol faces in enumeration order: "norvabullets", else
 * "wingdings" (names without regard to case), else the first one, else the default. */
int ChooseBulletFace(const FaceInfo *faces, int count, int defaultFace);
/* The default bullet: face from ChooseBulletFace over the symbol faces. */
void SetDefaultBullet(TextBulletRecord *bullet);
/* Default tab table: 12 left stops every half inch. */
void SetDefaultTabTable(TextTabTable *tabs);
/* The default decoration rows. */
void SetDefaultDecorations(TextDecorationLine rows[TEXT_DECORATION_ROWS]);
/* Writes the defaults of the groups the record names, masks unchanged. */
void SetTextFormatDefaults(TextFormatRecord *record, int characterOnly);
/* Stores the default formats into the table's built-in styles; 1 when all stored. */
int CreateDefaultTextStyle(TextStyleTable *table);

#endif
