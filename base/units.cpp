/* Units of measure: conversions, locale texts, spin steps and unit pickers. */

// Plain double arithmetic (not the x87's wider registers), so that a value formats
// and parses to the same digits on every build and in the reference tables.
#pragma GCC target("sse2,fpmath=sse")

#include "base/units.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/errbox.h"
#include "resources/resource.h"
#include "base/utillib.h"

namespace {

// Rows are looked up by kind number, so a row's place must equal its kind. Both directions are
// stored, so converting back multiplies by `reverse` and never divides by a factor that may be 0.
struct KindInfo {
    bool scaled;      // false: values pass unchanged (or, with factor 0, give 0)
    double factor;    // internal units per unit; 0 for pixels and for no factor
    double reverse;   // units per internal unit
    int decimals;     // default decimals
    double steps[3];  // small, medium, large spin steps
};

constexpr double kInchReverse = 3.937007874015748e-6;

// Pixels (kind 6) take their factor from the resolution.
const KindInfo kKinds[UNIT_KIND_COUNT] = {
    /* 0 */ {false, 0, 0, 3, {1, 1, 1}},
    /* 1 */ {true, 254000.0, kInchReverse, 5, {0.01, static_cast<double>(0.05f), 0.1}},
    /* 2 */ {true, 10000.0, 0.0001, 3, {0.1, 0.5, 1}},
    /* 3 */ {true, 254000.0 / 6.0, 2.3622047244094486e-5, 0, {0.1, 0.5, 1}},
    /* 4 */ {true, 254000.0 / 72.0, 0.00028346456692913383, 3, {0.1, 0.5, 1}},
    /* 5 */ {true, 100000.0, 0.00001, 4, {0.1, 0.5, 1}},
    /* 6 */ {true, 0, 0, 0, {1, 2, 5}},
    /* 7 */ {true, 3048000.0, 3.2808398950131235e-7, 6, {0.1, 0.5, 1}},
    /* 8 */ {true, 16093440000.0, 6.21371192237334e-11, 9, {0.1, 0.5, 1}},
    /* 9 */ {true, 10000000.0, 1e-7, 6, {0.1, 0.5, 1}},
    /* 10 */ {true, 10000000000.0, 1e-10, 9, {1, 2, 5}},
    /* 11 */ {false, 0, 0, 0, {1, 2, 5}},
    /* 12 */ {true, 45118.7, 2.216375915086206e-5, 0, {0.08333, 0.5, 1}},
    /* 13 */ {true, 3759.2, 0.00026601404554160463, 3, {0.1, 0.5, 1}},
    /* 14 */ {true, 254000.0 * 0.07142857142857142, kInchReverse * 14, 3, {1, 2, 5}},
    /* 15 */ {true, 254000.0 * 0.1, kInchReverse * 10, 1, {1, 2, 5}},
    /* 16 */ {false, 0, 0, 0, {1, 2, 5}},
    /* 17 */ {true, 254000.0 * 0.1, kInchReverse * 10, 0, {0.1, 0.5, 1}},
    /* 18 */ {true, 254000.0 * 0.01, kInchReverse * 100, 0, {0.01, 0.1, 1}},
    /* 19 */ {true, 254000.0 * 0.001, kInchReverse * 1000, 0, {0.001, 0.1, 1}},
    /* 20 */ {true, 0, 0, 0, {0.001, 0.1, 1}},
    /* 21 */ {false, 0, 0, 0, {1, 2, 5}},
    /* 22 */ {false, 0, 0, 0, {1, 2, 5}},
};

const int32_t kListPage[] = {1, 2, 3, 4, 12, 13, -1};
const int32_t kListScreen[] = {1, 2, 3, 4, 5, 6, 12, 13, -1};
const int32_t kListPlain[] = {21, -1};
const int32_t kListLengths[] = {1, 2, 3, 4, 12, 13, 7, 8, 5, 9, 10, -1};

// Exact powers of ten: the library's pow need not be exact for them.
const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Last index of kPow10. NumberForm indexes the table without a check, so UnitFormatEx limits the
// decimals to 0..15 first.
constexpr int kMaxDecimals = 15;

const char kOverflowText[] = "###";

// Locale texts, read once.
struct Locale {
    bool loaded;
    char decimal[4];
    char list[4];
    char negative[4];
    bool leadingZero;
};
Locale unit_locale = {false, ".", ",", "-", true};

char unit_text[UNIT_TEXT_SIZE];
char unit_name[UNIT_NAME_SIZE];

bool ValidKind(UnitKind kind) { return kind >= 0 && kind < UNIT_KIND_COUNT; }

// Zero and negative resolutions take the default too, which keeps the pixel conversion from
// dividing by 0. The default × 1e-10 is about 0.0011811 pixels per internal unit, or 300 over
// 254,000 units.
double Resolution(double resolution) { return resolution <= 1e-6 ? UNIT_DEFAULT_RESOLUTION : resolution; }

bool ReadLocaleText(LCTYPE type, char *out) {
    char buffer[4];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) <= 0) return false;
    buffer[3] = '\0';
    strcpy(out, buffer);
    return true;
}

bool EnsureLocale() {
    if (unit_locale.loaded) return true;
    // Works on a copy and commits it only when all four reads succeed, so a failure leaves no
    // half-read locale and the next call tries again. After a success the texts stay as read, even
    // if the user changes the settings.
    Locale read = unit_locale;
    char leadingZero[4];
    if (!ReadLocaleText(LOCALE_SDECIMAL, read.decimal) || !ReadLocaleText(LOCALE_SLIST, read.list) ||
        !ReadLocaleText(LOCALE_SNEGATIVESIGN, read.negative) || !ReadLocaleText(LOCALE_ILZERO, leadingZero)) {
        OutputDebugStringA("UNIT initialization failed!");
        return false;
    }
    read.leadingZero = strcmp(leadingZero, "1") == 0;
    read.loaded = true;
    unit_locale = read;
    return true;
}

// Length of `prefix` when the text starts with it; 0 for no match and for an empty
// prefix, which would otherwise match everywhere.
size_t StartsWith(const char *text, const char *prefix) {
    size_t n = strlen(prefix);
    return n > 0 && strncmp(text, prefix, n) == 0 ? n : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes into the shared buffer; a text that does not fit is replaced by the
// overflow text rather than cut into a different number.
template <class... Args>
void FormatText(const char *format, Args... args) {
    char scratch[UNIT_TEXT_SIZE];
    int n = snprintf(scratch, sizeof scratch, format, args...);
    if (n < 0 || n >= UNIT_TEXT_SIZE) {
        strcpy(unit_text, kOverflowText);
    } else {
        memcpy(unit_text, scratch, n + 1);
    }
}

// Expects a finite value, decimals up to 15 and a loaded locale. The whole and fractional digits
// are split and printed as two numbers so that the locale's separator can stand between them:
// -2.46 with one decimal becomes 2.46 + 0.05 = 2.51, whole 2, fraction 5, and reads "-2.5".
void NumberForm(double v, int decimals) {
    const char *negative = unit_locale.negative;
    if (decimals < 1) {
        // Without decimals the fraction is dropped, not rounded: 2.9 gives 2. UnitFormatEx
        // therefore rounds kinds 6, 16 and 22 before calling.
        double whole = std::floor(std::fabs(v));
        FormatText("%s%.0f", v < 0 && whole != 0 ? negative : "", whole);
        return;
    }
    const double scale = kPow10[decimals];
    double a = std::fabs(v) + 0.5 / scale;
    double whole = std::floor(a);
    double fraction = std::floor((a - whole) * scale);
    if (fraction >= scale) {  // rounding of the product reached the next whole
        whole += 1;
        fraction = 0;
    }
    const char *sign = v < 0 && (whole != 0 || fraction != 0) ? negative : "";
    // The fraction is padded with zeros to its full width; 1.005 with three decimals has fraction
    // 5 and must read 005.
    if (whole == 0 && !unit_locale.leadingZero) {
        FormatText("%s%s%0*.0f", sign, unit_locale.decimal, decimals, fraction);
    } else {
        FormatText("%s%.0f%s%0*.0f", sign, whole, unit_locale.decimal, decimals, fraction);
    }
}

// Twelve points to the unit.
void PointsForm(double v) {
    double a = std::fabs(v);
    double whole = std::floor(a);
    // Rounds to the nearest point. The fraction is below 1, so 12 is the highest possible result
    // and means the next whole unit: 12.5 gives 12 and 6, while 12.99 gives 0.99 × 12 + 0.5 =
    // 12.38, hence 13 and 0.
    double points = std::floor((a - whole) * 12 + 0.5);
    if (points == 12) {
        whole += 1;
        points = 0;
    }
    const char *sign = v < 0 && (whole != 0 || points != 0) ? unit_locale.negative : "";
    FormatText("%s%.0f%s%.0f", sign, whole, unit_locale.list, points);
}

}  // namespace

/* ---- Conversions ---- */

double UnitToInternal(UnitKind kind, double resolution, double value) {
    if (!ValidKind(kind)) return 0;
    const KindInfo &info = kKinds[kind];
    if (!info.scaled) return value;
    if (kind == UNIT_PIXEL) return value / (Resolution(resolution) * 1e-10);
    return value * info.factor;  // kind 20: factor 0
}

double UnitFromInternal(UnitKind kind, double resolution, double value) {
    if (!ValidKind(kind)) return 0;
    const KindInfo &info = kKinds[kind];
    if (!info.scaled) return value;
    if (kind == UNIT_PIXEL) return value * (Resolution(resolution) * 1e-10);
    return value * info.reverse;
}

double UnitConvert(UnitKind target, UnitKind source, double resolution, double value) {
    // This test comes before the conversion, so an unscaled kind on either side returns the value
    // unchanged even when the other kind is out of range. ValidKind goes first to keep the table
    // index in bounds.
    if ((ValidKind(target) && !kKinds[target].scaled) || (ValidKind(source) && !kKinds[source].scaled)) {
        return value;
    }
    return UnitFromInternal(target, resolution, UnitToInternal(source, resolution, value));
}

// Rates convert through their reciprocal, the length that one item takes up: 300 per inch is 1/300
// inch, about 0.0847 mm, and its reciprocal is about 11.81 per mm. Converting the rate directly
// would scale it the wrong way.
double UnitConvertPer(UnitKind target, UnitKind source, double valuePerUnit) {
    // A value that truncates to 0 gives 0; so does NaN.
    if (!(std::fabs(valuePerUnit) >= 1)) return 0;
    // A kind without a factor gives length 0: no division by it.
    const double length = UnitConvert(target, source, 0, 1 / valuePerUnit);
    return length == 0 ? 0 : 1 / length;
}

/* ---- Text ---- */

const char *UnitFormat(double value, UnitKind kind, double resolution) {
    return UnitFormatEx(value, kind, resolution, UNIT_DECIMALS_DEFAULT);
}

const char *UnitFormatEx(double value, UnitKind kind, double resolution, int decimals) {
    if (!EnsureLocale()) return nullptr;
    if (!ValidKind(kind)) {
        ErrorBox(ERRBOX_OUT_OF_RANGE, "units.c", 635, "", 0);
        return unit_text;
    }
    // UNIT_DECIMALS_DEFAULT is 0, so a caller cannot ask for no decimals with 0 but has to pass
    // UNIT_DECIMALS_NONE.
    int d = decimals == UNIT_DECIMALS_DEFAULT ? kKinds[kind].decimals
            : decimals == UNIT_DECIMALS_NONE  ? 0
                                              : decimals;
    if (d < 0) d = 0;
    if (d > kMaxDecimals) d = kMaxDecimals;
    double v = UnitFromInternal(kind, resolution, value);
    if (!std::isfinite(v)) {
        strcpy(unit_text, kOverflowText);
        return unit_text;
    }
    if (UnitIsPointsKind(kind)) {
        PointsForm(v);
    } else if (kind == UNIT_PIXEL || kind == UNIT_PLAIN_16 || kind == UNIT_INTERNAL) {
        // Adding 0.5 and taking the floor rounds halves upwards, 2.5 to 3 and -2.5 to -2. Values
        // between -1 and 0 are set to 0 first.
        if (v > -1 && v < 0) v = 0;
        NumberForm(std::floor(v + 0.5), 0);
    } else {
        // No "-0.00": a negative value that would show as zero is zero.
        if (v < 0 && v > -(1 / kPow10[d])) v = 0;
        NumberForm(v, d);
    }
    return unit_text;
}

// A state machine over the text: 0 reads a leading sign, 2 and 3 the whole part, 4 and 8 the
// decimals, 5 to 7 the list separator and points, 9 a trailing sign, and 10 allows nothing
// further. The text is valid only if its end is reached, in whatever state that happens, so an
// unfinished "12," passes for picas when the list separator is a comma.
int UnitParse(const char *text, UnitKind kind, double *value) {
    if (!EnsureLocale()) return 0;
    if (!text) text = "";
    const bool pointsKind = UnitIsPointsKind(kind) != 0;
    const bool decimalsAllowed = UnitAllowsDecimals(kind) != 0;
    const char *negativeSign = unit_locale.negative;
    const char *p = text;
    bool negative = false, leadingSign = false, digitsSeen = false;
    bool pointsNegative = false;
    double whole = 0, fraction = 0, points = 0, scale = 1;
    bool valid = false;
    int state = 0;
    size_t n;
    // Every step moves on or ends, so the step limit only cuts off very long texts,
    // which are refused.
    for (int step = 0; step < 100; step++) {
        if (*p == '\0') {
            valid = true;
            break;
        }
        if (state == 10) break;  // characters left over
        switch (state) {
            case 0:
                if ((n = StartsWith(p, negativeSign)) != 0) {
                    negative = leadingSign = true;
                    p += n;
                } else if (*p == '+') {
                    leadingSign = true;
                    p++;
                }
                if (leadingSign && *p == ' ') p++;
                state = 2;
                break;
            case 2:
                // A first 0 ends the whole part, so "0" passes and decimals may follow where the
                // kind has them, but "05" is refused, its 5 being left over.
                if (*p == '0') {
                    p++;
                    digitsSeen = true;
                    state = pointsKind ? 5 : decimalsAllowed ? 4 : 10;
                } else {
                    state = 3;
                }
                break;
            case 3:
                if (IsDigit(*p)) digitsSeen = true;
                for (; IsDigit(*p); p++) {
                    if (value) whole = whole * 10 + (*p - '0');
                }
                state = pointsKind ? 5 : decimalsAllowed ? 4 : leadingSign ? 10 : 9;
                break;
            case 4:
                if ((n = StartsWith(p, unit_locale.decimal)) != 0) {
                    p += n;
                    state = 8;
                } else {
                    // A trailing sign is open only to numbers with digits and no leading sign:
                    // "5-" reads -5, "-5-" is refused.
                    state = digitsSeen && !leadingSign ? 9 : 10;
                }
                break;
            case 5:
                if ((n = StartsWith(p, unit_locale.list)) != 0) {
                    p += n;
                    state = 6;
                } else {
                    state = 10;
                }
                break;
            case 6:
                // Points have a sign of their own: with a comma as list separator, "1,-6" is 1 -
                // 6/12 = 0.5. A minus in front of the whole text negates the sum, so "-1,6" is
                // -1.5.
                if ((n = StartsWith(p, negativeSign)) != 0) {
                    pointsNegative = true;
                    p += n;
                } else if (*p == '+') {
                    p++;
                }
                state = 7;
                break;
            case 7:
                for (; IsDigit(*p); p++) {
                    if (value) points = points * 10 + (*p - '0');
                }
                state = 10;
                break;
            case 8:
                if (!IsDigit(*p)) {
                    if (leadingSign) {
                        // A break here leaves only the switch, so the counter is pushed past its
                        // limit to end the loop with `valid` still false.
                        step = 100;  // invalid
                        break;
                    }
                    state = 9;
                } else {
                    if (value) {
                        scale /= 10;
                        fraction += (*p - '0') * scale;
                    }
                    p++;
                }
                break;
            case 9:
                // A trailing sign, after at most one blank; a blank without a sign is
                // left over and makes the text invalid.
                if (*p == ' ') p++;
                if ((n = StartsWith(p, negativeSign)) != 0) {
                    negative = true;
                    p += n;
                } else if (*p == '+') {
                    p++;
                } else {
                    step = 100;
                    break;
                }
                while (*p == ' ') p++;
                state = 10;
                break;
        }
    }
    // Stored even when the text is refused: "3x" stores 3 and returns 0, so the caller has to look
    // at the result before using the value.
    if (value) {
        double v;
        if (pointsKind) {
            v = whole + (pointsNegative ? -points : points) / 12;
        } else {
            v = whole + fraction;
        }
        *value = negative ? -v : v;
    }
    return valid ? 1 : 0;
}

/* ---- Spin steps ---- */

double UnitGetStep(UnitKind kind, int stepIndex, int upwards) {
    if (!ValidKind(kind) || stepIndex < 0 || stepIndex > 2) return 0;
    if (kind == UNIT_NONE) return 1;
    double step = kKinds[kind].steps[stepIndex];
    return upwards ? step : -step;
}

void UnitStep(UnitKind kind, double *value, int stepIndex, int count, int upwards, double resolution,
              double multiplier) {
    if (!value) return;
    // The step is added in the kind's own unit: with multiplier 1, 254,000 moved up by two small
    // inch steps goes to 1 + 0.01 × 2 = 1.02 inches, or 259,080. Kind 20 and kinds out of range
    // convert to 0 both ways, so the stored value becomes 0.
    double v = UnitFromInternal(kind, resolution, *value);
    v += UnitGetStep(kind, stepIndex, upwards) * count * multiplier;
    *value = UnitToInternal(kind, resolution, v);
}

/* ---- Names and pickers ---- */

const char *UnitGetName(UnitKind kind, int variant) {
    unit_name[0] = '\0';
    int which = variant & UNIT_NAME_FIRST    ? 0
                : variant & UNIT_NAME_THIRD  ? 2
                : variant & UNIT_NAME_SECOND ? 1
                                             : -1;
    if (kind < 0 || kind > 15 || which < 0) return unit_name;
    // The string table holds three names per kind in a row: kind 2 with the third name is
    // IDS_UNIT_NAMES + 8.
    const char *name = LoadStr(IDS_UNIT_NAMES + 3 * kind + which);
    // Cut to the buffer without splitting a double-byte character.
    int n = 0;
    while (name[n]) {
        // A lead byte right before the terminator counts as one byte, so the loop cannot step over
        // the end.
        int width = IsDBCSLeadByte(static_cast<BYTE>(name[n])) && name[n + 1] ? 2 : 1;
        if (n + width > UNIT_NAME_SIZE - 1) break;
        n += width;
    }
    memcpy(unit_name, name, n);
    unit_name[n] = '\0';
    return unit_name;
}

char *UnitCopyName(UnitKind kind, char *buffer) {
    if (buffer) strcpy(buffer, UnitGetName(kind, UNIT_NAME_FIRST));
    return buffer;
}

const int32_t *UnitGetKindList(int flags) {
    if (flags & 1) return kListPage;
    if (flags & 2) return kListScreen;
    if (flags & 4) return kListPlain;
    if (flags & 8) return kListLengths;
    return nullptr;
}

namespace {

// Reduces the flags to one name flag, so the different precedence in UnitGetName, third before
// second, has no effect here. Without a name flag the third name is used, where UnitGetName would
// give an empty one.
int PickerVariant(int flags) {
    return flags & UNIT_NAME_FIRST    ? UNIT_NAME_FIRST
           : flags & UNIT_NAME_SECOND ? UNIT_NAME_SECOND
                                      : UNIT_NAME_THIRD;
}

}  // namespace

int UnitFillDlgItem(HWND dialog, int itemId, const int32_t *kinds, int flags) {
    HWND item = GetDlgItem(dialog, itemId);
    if (!item || !kinds) return 0;
    const int variant = PickerVariant(flags);
    if (flags & (UNIT_CTL_COMBO | UNIT_CTL_LIST)) {
        const bool combo = (flags & UNIT_CTL_COMBO) != 0;
        SendMessageA(item, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        // A kind without a name still adds an empty entry, which keeps the entries in step with
        // the list that UnitGetSelectedKind indexes.
        for (const int32_t *k = kinds; *k != -1; k++) {
            // SendMessageA returns only after the control has handled the text, so the shared name
            // buffer may be overwritten on the next turn.
            SendMessageA(item, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(UnitGetName(*k, variant)));
        }
    } else if (flags & UNIT_CTL_TEXT) {
        SetWindowTextA(item, kinds[0] == -1 ? "" : UnitGetName(kinds[0], variant));
    }
    return 1;
}

int UnitSelectDlgItem(HWND dialog, int itemId, int flags, UnitKind kind) {
    HWND item = GetDlgItem(dialog, itemId);
    if (!item || !(flags & (UNIT_CTL_COMBO | UNIT_CTL_LIST))) return -1;
    const char *name = UnitGetName(kind, PickerVariant(flags));
    if (!name[0]) return -1;  // an empty prefix would match any entry
    const bool combo = (flags & UNIT_CTL_COMBO) != 0;
    // The entry that is the name wins over one that only begins with it ("m" and
    // "mm"); otherwise the first that begins with it.
    LRESULT index = SendMessageA(item, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, 0,
                                 reinterpret_cast<LPARAM>(name));
    if (index < 0) {
        index = SendMessageA(item, combo ? CB_FINDSTRING : LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    if (index < 0) return -1;
    // Selecting by message sends the dialog no selection-change notification, so a caller relying
    // on one has to act itself.
    SendMessageA(item, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return static_cast<int>(index);
}

UnitKind UnitGetSelectedKind(HWND dialog, int itemId, const int32_t *kinds, int flags) {
    if (!kinds) return 0;
    if (!(flags & (UNIT_CTL_COMBO | UNIT_CTL_LIST))) return kinds[0] == -1 ? 0 : kinds[0];
    HWND item = GetDlgItem(dialog, itemId);
    if (!item) return 0;
    const bool combo = (flags & UNIT_CTL_COMBO) != 0;
    LRESULT index = SendMessageA(item, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    // The selection may lie past the list the caller holds.
    for (LRESULT i = 0; i <= index; i++) {
        // Looking for -1 from the start up to the index itself keeps the read inside the list:
        // with {21, -1} and index 2 the search stops at 1.
        if (kinds[i] == -1) return 0;
    }
    // The entry's position is taken as the position in the list, so the control must keep the fill
    // order; one that sorts its entries would give the wrong kind.
    return kinds[index];
}

/* ---- Kind properties ---- */

int UnitAllowsDecimals(UnitKind kind) {
    if (kind < 0 || kind > 21) return 0;
    // Kind 12 counts as allowing decimals here, but UnitParse asks for a points kind first and
    // never uses this answer for it.
    return kind != 3 && kind != 6 && !(kind >= 16 && kind <= 20);
}

int UnitIsPointsKind(UnitKind kind) { return kind == UNIT_PICA || kind == UNIT_CICERO; }

int UnitDefaultDecimals(UnitKind kind) { return ValidKind(kind) ? kKinds[kind].decimals : 0; }

void UnitSetLocaleForTest(const char *decimal, const char *list, const char *negative, int leadingZero) {
    if (!decimal) {
        unit_locale.loaded = false;
        return;
    }
    auto copy3 = [](char *out, const char *in) {
        strncpy(out, in ? in : "", 3);
        out[3] = '\0';
    };
    copy3(unit_locale.decimal, decimal);
    copy3(unit_locale.list, list);
    copy3(unit_locale.negative, negative);
    unit_locale.leadingZero = leadingZero != 0;
    unit_locale.loaded = true;
}
