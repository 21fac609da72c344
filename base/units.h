/* Units of measure. Every length is kept as a double in the internal unit, a tenth
 * of a micrometre (254,000 to the inch); these functions convert it to and from the
 * units a user works in, format and parse it in the user's locale, step it for spin
 * buttons and fill unit pickers.
 *
 * Kinds 0, 11, 16, 21 and 22 carry no scale: values pass unchanged. Kind 20 has no
 * factor: converting from the internal unit gives 0. Kind 6 (pixels) is scaled by a
 * resolution in dots per 10^10 internal units; 1e-6 or less stands for 300 dots per
 * inch.
 *
 * Formatted texts and names live in shared buffers overwritten by the next call:
 * one thread at a time. */
#ifndef NORVA_UNITS_H
#define NORVA_UNITS_H

#include <windows.h>

#include <cstdint>

typedef int32_t UnitKind;

enum : int32_t {
    UNIT_NONE = 0,
    UNIT_INCH = 1,
    UNIT_MILLIMETRE = 2,
    UNIT_PICA = 3, /* shown as picas and points */
    UNIT_POINT = 4,
    UNIT_CENTIMETRE = 5,
    UNIT_PIXEL = 6,
    UNIT_FOOT = 7,
    UNIT_MILE = 8,
    UNIT_METRE = 9,
    UNIT_KILOMETRE = 10,
    UNIT_PLAIN = 11,  /* unscaled, whole numbers */
    UNIT_CICERO = 12, /* shown as ciceros and points */
    UNIT_DIDOT = 13,
    UNIT_INCH_14TH = 14,
    UNIT_INCH_10TH = 15,
    UNIT_PLAIN_16 = 16,
    UNIT_INCH_10TH_WHOLE = 17,
    UNIT_INCH_100TH = 18,
    UNIT_INCH_1000TH = 19,
    UNIT_NO_FACTOR = 20,
    UNIT_PLAIN_21 = 21,
    UNIT_INTERNAL = 22,
    UNIT_KIND_COUNT = 23
};

/* Internal units per inch, and the pixel resolution of 300 dots per inch. */
constexpr double UNIT_PER_INCH = 254000.0;
constexpr double UNIT_DEFAULT_RESOLUTION = 11811024.0;

/* Sizes of the shared buffers, terminator included. */
constexpr int UNIT_TEXT_SIZE = 52;
constexpr int UNIT_NAME_SIZE = 16;

/* UnitFormatEx decimals: the kind's default, or none at all. */
constexpr int UNIT_DECIMALS_DEFAULT = 0;
constexpr int UNIT_DECIMALS_NONE = 10000;

/* Flags of the pickers: which name (1 first, 2 second, 4 third) and which control. */
enum : int {
    UNIT_NAME_FIRST = 1,
    UNIT_NAME_SECOND = 2,
    UNIT_NAME_THIRD = 4,
    UNIT_CTL_COMBO = 8,
    UNIT_CTL_LIST = 16,
    UNIT_CTL_TEXT = 32
};

/* ---- Conversions ---- */

/* value × internal units per unit; unscaled kinds return the value; kind 20 and
 * kinds outside 0..22 give 0. */
double UnitToInternal(UnitKind kind, double resolution, double value);
/* The reverse; kind 20 and kinds outside 0..22 give 0. */
double UnitFromInternal(UnitKind kind, double resolution, double value);
/* Through the internal unit; unchanged when either kind is unscaled. */
double UnitConvert(UnitKind target, UnitKind source, double resolution, double value);
/* A value per unit (lines per inch and the like) in the target kind; pixels are taken
 * at 300 dots per inch. 0 when the value truncated to an integer is 0. */
double UnitConvertPer(UnitKind target, UnitKind source, double valuePerUnit);

/* ---- Text ---- */

/* UnitFormatEx with the kind's default decimals. */
const char *UnitFormat(double value, UnitKind kind, double resolution);
/* The internal value as text in the kind, in the shared buffer; picas and ciceros as
 * whole units and points ("12,6"), kinds 6, 16 and 22 rounded to whole numbers.
 * Decimals above 15 are taken as 15. A value whose text does not fit the buffer, and
 * a value that is not a number or infinite, reads "###". Null when the locale cannot
 * be read; for a kind outside 0..22 an error box, and the buffer as it was. */
const char *UnitFormatEx(double value, UnitKind kind, double resolution, int decimals);
/* 1 when the whole text is a measurement in the kind (locale signs and separators,
 * a trailing sign allowed, picas and ciceros as whole units and points). With a
 * value address, stores what was read, in the kind's own unit, also for an invalid
 * text. The empty text reads 0. */
int UnitParse(const char *text, UnitKind kind, double *value);

/* ---- Spin steps ---- */

/* Moves the internal value by the kind's step (index 0 small, 1 medium, 2 large)
 * × count × multiplier, downwards unless `upwards`. */
void UnitStep(UnitKind kind, double *value, int stepIndex, int count, int upwards, double resolution,
              double multiplier);
/* The step in the kind's own unit, negated when not upwards; 1 for kind 0 either
 * way; 0 for an index outside 0..2 or a kind outside 0..22. */
double UnitGetStep(UnitKind kind, int stepIndex, int upwards);
inline double UnitGetDefaultIncrement(UnitKind kind, int column, int upwards) {
    return UnitGetStep(kind, column, upwards);
}

/* ---- Names and pickers ---- */

/* A name of the kind in the shared name buffer: flag 1 the first name, else 4 the
 * third, else 2 the second; empty for kinds above 15 and without a flag. */
const char *UnitGetName(UnitKind kind, int variant);
/* Copies the first name into a buffer of at least UNIT_NAME_SIZE bytes. */
char *UnitCopyName(UnitKind kind, char *buffer);
/* Preset lists ending in -1, by the lowest of the flags 1, 2, 4, 8 set: 1 page
 * units, 2 page and screen units, 4 the unscaled kind 21, 8 every length unit.
 * Null without any of them. */
const int32_t *UnitGetKindList(int flags);
/* Fills the item with the names of the kinds of a list ending in -1: a combo box
 * (flag 8) or list box (16) gets them all, a text (32) the first; the name is the
 * first (flag 1), else the second (2), else the third. 0 without item or list. */
int UnitFillDlgItem(HWND dialog, int itemId, const int32_t *kinds, int flags);
/* Selects the entry of the combo or list box that begins with the kind's name;
 * returns its index, or -1 when there is none (the selection is then unchanged). */
int UnitSelectDlgItem(HWND dialog, int itemId, int flags, UnitKind kind);
/* The kind of the selected entry; the list's first kind for a text; 0 without a
 * list or when no entry of the list is selected. */
UnitKind UnitGetSelectedKind(HWND dialog, int itemId, const int32_t *kinds, int flags);

/* ---- Kind properties ---- */

int UnitAllowsDecimals(UnitKind kind);
/* Picas and ciceros. */
int UnitIsPointsKind(UnitKind kind);
int UnitDefaultDecimals(UnitKind kind);

/* Test only: formats and parses with these locale texts instead of the user's (each
 * up to 3 characters); a null decimal separator goes back to reading the locale. */
void UnitSetLocaleForTest(const char *decimal, const char *list, const char *negative, int leadingZero);

#endif
