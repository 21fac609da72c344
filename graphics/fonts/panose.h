/* PANOSE numbers: finding the number of a face name (database file, the list built into
   the resource library, the installed font itself), the style suffixes that end styled
   face names, and the weighted distance between two numbers with the search for the
   nearest candidates. A digit of 0 means any value, 1 no fit; ten 1s are the number of a
   face nothing is known about. */
#ifndef NORVA_GRAPHICS_FONTS_PANOSE_H
#define NORVA_GRAPHICS_FONTS_PANOSE_H

#include <cstddef>
#include <cstdint>

#include "resources/resource.h"

constexpr int PAN_DIGITS = 10;
constexpr uint32_t PAN_STATE_MARK = 0xD0CACA12u;
constexpr uint16_t PAN_NO_MATCH = 0xFFFF;
/* The number of a face nothing is known about. */
inline constexpr uint8_t kPanNoFit[PAN_DIGITS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

/* One face of the database file and of the built-in list (16 bytes, little-endian). */
#pragma pack(push, 1)
struct PanDbEntry {
    uint16_t nameOffset;
    int16_t slant;        // 0 upright, 1 italic
    int16_t weightClass;  // 2-11
    uint8_t panose[PAN_DIGITS];
};
#pragma pack(pop)
static_assert(sizeof(PanDbEntry) == 16, "PANOSE database entry is 16 bytes");

/* State of one matcher. Every operation on a state without the mark fails. */
struct PanMatchState {
    uint32_t mark;
    int16_t threshold;   // distance above which a candidate drops out (initially 30)
    int16_t noLimit;     // set: 0x7FFF is the limit and the threshold is ignored
    int16_t useDefault;  // set: an empty search falls back on the default number
    uint8_t defaultNumber[PAN_DIGITS];
};

/* The PANOSE number of candidate index of the list, or null when it has none. */
typedef const uint8_t *(*PanAccessor)(const void *candidates, int index);

/* Loads the built-in list once and opens the database file when it exists and is valid
   (counted: each open is paired with a close, the last close closes the file).
   25018 when the built-in list cannot be loaded, else 0. */
int PanDbOpen();
void PanDbClose();
/* Always fills panose: database, built-in list, installed font, else all no-fit. */
void PanLookup(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]);
int PanDbFind(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]);
int PanListFind(const char *faceName, uint8_t panose[PAN_DIGITS]);
/* The search of the built-in list over a list of size bytes: counts, offsets and names are
   bounded by the list. */
int PanListFindIn(const uint8_t *data, uint32_t size, const char *faceName, uint8_t panose[PAN_DIGITS]);
int PanFromFontFile(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]);

/* The name without blanks and hyphens, upper-cased in the current locale. */
void PanNormalizeName(const char *name, char *out, size_t size);
uint16_t PanHashName(const char *normalized);

/* Suffix text of a weight class and slant; its length. */
int PanGetStyleSuffix(int weightClass, int slant, char *buffer, int size);
/* Recognises a suffix at the very end of name (its first occurrence must be there): cuts
   it off and returns 1 with its class and slant; 0 otherwise. */
int PanParseStyleSuffix(char *name, int *weightClass, int *slant);

int PanMatchInit(PanMatchState *state, int size);
void PanMatchEnd(PanMatchState *state);
int PanMatchSetThreshold(PanMatchState *state, int threshold);
int PanMatchSetUseDefault(PanMatchState *state, int flag);
uint16_t PanDistance(PanMatchState *state, const uint8_t *requested, const uint8_t *candidate, int family);
int PanFindBest(PanMatchState *state, int *indices, uint16_t *distances, const uint8_t *requested, int wanted,
                const void *candidates, int count, PanAccessor accessor, int family);

/* The fixed penalty database (2374 bytes). */
const uint8_t *PanPenaltyDb(size_t *size);

#endif
