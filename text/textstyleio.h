/* Saving and loading the styles that stored text objects use: a style block after the
 * objects in the owner's stream, carrying the styles' fonts by face name and PANOSE
 * number so that a reader can map them onto its own faces and renumber styles whose
 * numbers it already uses. */
#ifndef NORVA_TEXT_TEXTSTYLEIO_H
#define NORVA_TEXT_TEXTSTYLEIO_H

#include <cstddef>
#include <cstdint>

#include "text/txtenv.h"
#include "text/txtstyle.h"

struct TextSavedFont {
    int32_t face;
    uint32_t styleWord;
    uint8_t panose[10];
    char faceName[34];
};
static_assert(sizeof(TextSavedFont) == 52, "a font record is 52 bytes");
static_assert(offsetof(TextSavedFont, faceName) == 18, "face name at 18");

struct TextFontRemapEntry {
    int32_t oldFace;
    uint32_t oldStyle;
    int32_t requestIndex;
    int32_t newFace;
    uint32_t newStyle;
};
static_assert(sizeof(TextFontRemapEntry) == 20, "a remap entry is 20 bytes");

/* Largest font-list block a stored style block may announce. */
constexpr uint32_t TEXT_FONT_LIST_MAX = 1u << 20;

/* What the remapping of one load needs: the fonts and the renumbered table. */
struct TextStyleRemap {
    TextStyleTable *table;
    TextFontRemapEntry *entries;
    int32_t count;
};

int BeginTextStyleSave(TextEnvironment *environment, void *stream, TextStreamProc proc, int32_t *count);
void WriteTextStyles(TextEnvironment *environment, void *stream, TextStreamProc proc, int32_t *count);
int BeginTextStyleLoad(TextEnvironment *environment, void *stream, TextStreamProc proc, int32_t *count);
int ReadTextStyles(TextEnvironment *environment, void *stream, TextStreamProc proc, int32_t *count);

/* Enters a font in the save list unless the pair is listed; 1 on success. */
int AddSavedTextFont(TextEnvironment *environment, int32_t face, uint32_t styleWord);
/* The object's styles marked for the save and their fonts listed; 0 on failure. */
int CollectTextObjectStyles(TextEnvironment *environment, struct TextObject *object);

/* A locked font-list block that passed the checks of a record list of font records. */
int CheckTextFontList(const void *block, uint32_t size);
/* One entry per font record, resolved through a font-match list; the table is
 * malloc'ed. */
int BuildFontRemapTable(const void *fontList, TextFontRemapEntry **table, int32_t *count, int reserved, int mode);
int RemapFontPair(int32_t *face, uint32_t *styleWord, void *remap);
int RemapStyleNumber(int32_t *number, void *remap);

#endif
