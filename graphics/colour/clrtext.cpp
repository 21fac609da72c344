// Colour records: fields, text form, validation, equality and initialisers.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"
#include "resources/resource.h"
#include "base/base.h"

// Reads two bytes, low byte first, and sign-extends them: 255, 255 gives -1. Callers that want the
// unsigned value cast the result to uint16_t.
int16_t ClrGetShort(const ClrColor *color, int at) {
    return static_cast<int16_t>(color->comp[at] | (color->comp[at + 1] << 8));
}

// Stores the values without limiting them, and the cast keeps only the low byte, so 300 would
// become 44. Callers should pass 0 to 100.
ClrColor ClrMakeCmykPercent(int c, int m, int y, int k) {
    ClrColor colour = {};
    colour.model = CLR_CMYK_PERCENT;
    colour.paletteType = 5;
    colour.comp[0] = static_cast<uint8_t>(c);
    colour.comp[1] = static_cast<uint8_t>(m);
    colour.comp[2] = static_cast<uint8_t>(y);
    colour.comp[3] = static_cast<uint8_t>(k);
    return colour;
}

// Counterpart of ClrGetShort: 360 is stored as 104, 1. Only the low 16 bits of value survive.
void ClrSetShort(ClrColor *color, int at, int value) {
    color->comp[at] = static_cast<uint8_t>(value & 0xFF);
    color->comp[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int32_t ClrGetLong(const ClrColor *color) {
    // Puts the bytes together unsigned, since shifting the top byte into the sign bit of an int is
    // best avoided.
    const uint32_t v = static_cast<uint32_t>(color->comp[0]) | (static_cast<uint32_t>(color->comp[1]) << 8) |
                       (static_cast<uint32_t>(color->comp[2]) << 16) | (static_cast<uint32_t>(color->comp[3]) << 24);
    return static_cast<int32_t>(v);
}

void ClrSetLong(ClrColor *color, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) color->comp[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {

// Names are kept in buffers of 10 characters: at most 9 take part.
struct Name {
    // A struct so that it can be returned by value: each call has its own text, and one sprintf
    // can use a model name and a palette name together.
    char text[10];
};

// Gives an empty name for models 0 and 10 and for anything outside 1 to 12. Longer resource
// strings are cut, in writing and in parsing alike, so the two still match.
Name ModelName(int model) {
    static const int kIds[13] = {0, IDS_CLR_MODEL_NAME_1, IDS_CLR_MODEL_NAME_2, IDS_CLR_MODEL_NAME_3,
                                 IDS_CLR_MODEL_NAME_4, IDS_CLR_MODEL_NAME_5, IDS_CLR_MODEL_NAME_6,
                                 IDS_CLR_MODEL_NAME_7, IDS_CLR_MODEL_NAME_8, IDS_CLR_MODEL_NAME_9, 0,
                                 IDS_CLR_MODEL_NAME_11, IDS_CLR_MODEL_NAME_12};
    Name name = {};
    if (model >= 1 && model <= 12 && kIds[model] != 0) lstrcpynA(name.text, LoadStr(kIds[model]), sizeof name.text);
    return name;
}

Name PaletteName(int type) {
    Name name = {};
    // Unknown types are named as type 5, the default used throughout. The addition below needs the
    // palette name resources to have consecutive ids.
    if (type < 1 || type > 11) type = 5;
    lstrcpynA(name.text, LoadStr(IDS_PAL_TYPE_NAME_1 + type - 1), sizeof name.text);
    return name;
}

ClrColor *Fill(ClrColor *color, int model, int c0, int c1, int c2, int c3) {
    color->model = static_cast<uint16_t>(model);
    color->paletteType = 5;
    color->extra = 0;
    color->comp[0] = static_cast<uint8_t>(c0);
    color->comp[1] = static_cast<uint8_t>(c1);
    color->comp[2] = static_cast<uint8_t>(c2);
    // A negative c3 leaves the fourth byte as it was. The RGB initialisers pass -1, and ClrEqual
    // ignores that byte for RGB.
    if (c3 >= 0) color->comp[3] = static_cast<uint8_t>(c3);
    return color;
}

// Digits of a field after any leading non-digits, unsigned; a leading minus just
// before the digits makes the value negative, so signed fields read back what the
// text form writes.
long ParseNumber(const char *token, bool signedField) {
    // A missing field counts as 0, as does one without digits. "-45" gives -45 in a signed field
    // and 45 in an unsigned one.
    if (token == nullptr) return 0;
    const char *p = token;
    while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    if (*p == '\0') return 0;
    // The test p > token keeps p[-1] from reading before the token when it starts with a digit.
    const bool negative = signedField && p > token && p[-1] == '-';
    unsigned long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<unsigned long>(*p - '0');
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

}  // namespace

// Writes the form that ClrParseText reads: model name, components, palette name. With names of at
// most 9 characters the longest result is four-ink CMYK with 35 characters, so text needs 36
// bytes.
void ClrFormatText(ClrColor *color, char *text) {
    // Changes the caller's record, not just the text: a colour without a model becomes percent
    // CMYK from here on.
    if (color->model == 0) color->model = CLR_CMYK_PERCENT;
    const Name model = ModelName(color->model);
    const uint8_t *c = color->comp;
    switch (color->model) {
    case CLR_SPOT:
        // The first number is signed and the second unsigned, matching the fields read back by the
        // parser. The palette name is that of type 3 whatever the record holds, as ClrValidate
        // also enforces.
        std::sprintf(text, "%s,%d,%d,%s", model.text, ClrGetShort(color, 0),
                     static_cast<uint16_t>(ClrGetShort(color, 2)), PaletteName(3).text);
        break;
    case CLR_CMYK_PERCENT:
        std::sprintf(text, "%s,%d,%d,%d,%d,%s", model.text, c[0], c[1], c[2], c[3],
                     PaletteName(color->paletteType).text);
        break;
    case CLR_CMYK255:
        std::sprintf(text, "%s,%d,%d,%d,%d,%s", model.text, c[0], c[1], c[2], c[3], PaletteName(5).text);
        break;
    case CLR_CMY:
        std::sprintf(text, "%s,%d,%d,%d,%s", model.text, c[0], c[1], c[2], PaletteName(5).text);
        break;
    case CLR_RGB:
        std::sprintf(text, "%s,%d,%d,%d,%s", model.text, c[CLR_RED], c[CLR_GREEN], c[CLR_BLUE],
                     PaletteName(color->paletteType).text);
        break;
    case CLR_HSB:
    case CLR_HLS:
        // The first component takes bytes 0 and 1 because it can reach 360, so the other two sit
        // in bytes 2 and 3.
        std::sprintf(text, "%s,%d,%d,%d,%s", model.text, ClrGetShort(color, 0), c[2], c[3], PaletteName(5).text);
        break;
    case CLR_BLACKWHITE:
        std::sprintf(text, "%s,%ld,%s", model.text, static_cast<long>(ClrGetLong(color)), PaletteName(5).text);
        break;
    case CLR_GREY:
        std::sprintf(text, "%s,%d,%s", model.text, c[0], PaletteName(5).text);
        break;
    case CLR_YIQ:
        std::sprintf(text, "%s,%d,%d,%d,%s", model.text, c[0], c[1], c[2], PaletteName(5).text);
        break;
    case CLR_LAB:
        // The last two components are signed bytes: a stored 200 is written as -56, and parsing
        // -56 stores 200 again.
        std::sprintf(text, "%s,%d,%d,%d,%s", model.text, c[0], static_cast<int8_t>(c[1]),
                     static_cast<int8_t>(c[2]), PaletteName(5).text);
        break;
    default:
        // An unknown model leaves text untouched, so the caller should not rely on it being
        // terminated.
        break;
    }
}

// Fills the record from the text form. Components are narrowed to their size but not limited to
// their range; that is left to ClrValidate, which runs here only when the text cannot be used.
void ClrParseText(ClrColor *color, const char *text) {
    // Split a copy: the caller's text may be a constant.
    char copy[256];
    lstrcpynA(copy, text != nullptr ? text : "", sizeof copy);
    char *tokens[6] = {};
    int count = 0;
    // Runs of commas count as one separator, so an empty field vanishes and later ones move up: in
    // "A,,5" the 5 is token 1. Six tokens are enough for a model, four inks and a palette name.
    for (char *p = copy; *p != '\0' && count < 6;) {
        while (*p == ',') ++p;
        if (*p == '\0') break;
        tokens[count++] = p;
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') *p++ = '\0';
    }
    auto validateOrWhite = [color]() {
        // Unusable text keeps the colour already in the record if that is valid, otherwise the
        // record becomes white. The record must therefore be initialised before parsing.
        if (!ClrValidate(color)) ClrInitRgbWhite(color);
    };
    if (count == 0) {
        validateOrWhite();
        return;
    }
    // A capital first letter means a model name. A name that matches nothing is read as percent
    // CMYK.
    bool named = tokens[0][0] >= 'A' && tokens[0][0] <= 'Z';
    int model = CLR_CMYK_PERCENT;
    if (named) {
        static const int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
        for (int m : kOrder) {
            if (std::strcmp(tokens[0], ModelName(m).text) == 0) {
                model = m;
                break;
            }
        }
    } else {
        // The unnamed form gives the model as a number after the first "x", and what precedes it
        // is not used: "1x5,10,20,30" selects model 5 with its components from token 1 on. An "x"
        // with nothing behind it means percent CMYK.
        const char *x = std::strchr(tokens[0], 'x');
        if (x == nullptr) {
            validateOrWhite();
            return;
        }
        model = x[1] == '\0' ? CLR_CMYK_PERCENT : static_cast<int>(ParseNumber(x + 1, false));
        // Only the digits right after the "x" count.
        if (x[1] != '\0' && (x[1] < '0' || x[1] > '9')) model = 0;
    }
    auto field = [&tokens](int index, bool signedField) { return ParseNumber(tokens[index], signedField); };
    int paletteToken = 0;
    // Stored even when the switch does not know the model; the components then keep their old
    // values.
    color->model = static_cast<uint16_t>(model);
    switch (model) {
    case CLR_SPOT:
        ClrSetShort(color, 0, static_cast<int>(field(1, true)));
        ClrSetShort(color, 2, static_cast<int>(field(2, false)));
        paletteToken = 3;
        break;
    case CLR_CMYK_PERCENT:
    case CLR_CMYK255:
        for (int i = 0; i < 4; ++i) color->comp[i] = static_cast<uint8_t>(field(1 + i, false));
        paletteToken = 5;
        break;
    case CLR_CMY:
    case CLR_YIQ:
        for (int i = 0; i < 3; ++i) color->comp[i] = static_cast<uint8_t>(field(1 + i, false));
        paletteToken = 4;
        break;
    case CLR_LAB:
        color->comp[0] = static_cast<uint8_t>(field(1, false));
        color->comp[1] = static_cast<uint8_t>(field(2, true));
        color->comp[2] = static_cast<uint8_t>(field(3, true));
        paletteToken = 4;
        break;
    case CLR_RGB:
        color->comp[CLR_RED] = static_cast<uint8_t>(field(1, false));
        color->comp[CLR_GREEN] = static_cast<uint8_t>(field(2, false));
        color->comp[CLR_BLUE] = static_cast<uint8_t>(field(3, false));
        paletteToken = 4;
        break;
    case CLR_HSB:
    case CLR_HLS:
        ClrSetShort(color, 0, static_cast<int>(field(1, true)));
        color->comp[2] = static_cast<uint8_t>(field(2, false));
        color->comp[3] = static_cast<uint8_t>(field(3, false));
        paletteToken = 4;
        break;
    case CLR_BLACKWHITE:
        ClrSetLong(color, static_cast<int32_t>(field(1, true)));
        paletteToken = 2;
        break;
    case CLR_GREY:
        color->comp[0] = static_cast<uint8_t>(field(1, false));
        paletteToken = 2;
        break;
    default:
        break;
    }
    color->paletteType = 5;
    // Only the named form carries a palette name. A missing or unknown one leaves type 5.
    if (named && paletteToken > 0 && tokens[paletteToken] != nullptr) {
        // The first match wins, so type 3 is preferred should its name equal that of type 2 within
        // the compared characters.
        static const int kOrder[] = {1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
        for (int type : kOrder) {
            if (std::strcmp(tokens[paletteToken], PaletteName(type).text) == 0) {
                color->paletteType = static_cast<uint16_t>(type);
                break;
            }
        }
    }
}

// Repairs out-of-range values in place. The result is 0 only for a spot colour whose ink number is
// rejected, as there is no value to put in its place.
int ClrValidate(ClrColor *color) {
    int result = 1;
    switch (color->model) {
    case CLR_SPOT: {
        color->paletteType = 3;
        // Compared unsigned, so a stored -1 counts as 65535 and becomes 100.
        if (static_cast<uint16_t>(ClrGetShort(color, 2)) > 100) ClrSetShort(color, 2, 100);
        if (!InkIsValidNumber(ClrGetShort(color, 0))) result = 0;
        break;
    }
    case CLR_CMYK_PERCENT:
        for (uint8_t &c : color->comp) {
            if (c > 100) c = 100;
        }
        break;
    case CLR_HSB:
    case CLR_HLS:
        if (ClrGetShort(color, 0) > 360) ClrSetShort(color, 0, 360);
        break;
    case CLR_BLACKWHITE:
        if (ClrGetLong(color) > 1) ClrSetLong(color, 1);
        break;
    default:
        break;
    }
    if (color->paletteType == 0) color->paletteType = 5;
    return result;
}

// Compares the model and only the component bytes that model uses; the palette type plays no part.
int ClrEqual(const ClrColor *a, const ClrColor *b) {
    if (a->model != b->model) return 0;
    int bytes = 0;
    switch (a->model) {
    case CLR_SPOT:
    case CLR_CMYK_PERCENT:
    case CLR_CMYK255:
    case CLR_HSB:
    case CLR_HLS:
    case CLR_BLACKWHITE:
        bytes = 4;
        break;
    case CLR_CMY:
    case CLR_RGB:
    case CLR_YIQ:
    case CLR_LAB:
        bytes = 3;
        break;
    case CLR_GREY:
        bytes = 1;
        break;
    default:
        break;
    }
    // For a model not listed bytes is 0, and memcmp then reports a match, so two such records are
    // equal when their models are.
    return std::memcmp(a->comp, b->comp, bytes) == 0 ? 1 : 0;
}

// The initialisers also reset palette type and extra through Fill and return the pointer they were
// given, so a call can be used directly as an argument.
ClrColor *ClrInitCmykCyan(ClrColor *color) { return Fill(color, CLR_CMYK_PERCENT, 100, 0, 0, 0); }
ClrColor *ClrInitCmykMagenta(ClrColor *color) { return Fill(color, CLR_CMYK_PERCENT, 0, 100, 0, 0); }
ClrColor *ClrInitCmykYellow(ClrColor *color) { return Fill(color, CLR_CMYK_PERCENT, 0, 0, 100, 0); }
ClrColor *ClrInitCmykBlack(ClrColor *color) { return Fill(color, CLR_CMYK_PERCENT, 0, 0, 0, 100); }
ClrColor *ClrInitCmykWhite(ClrColor *color) { return Fill(color, CLR_CMYK_PERCENT, 0, 0, 0, 0); }
ClrColor *ClrInitRgbBlack(ClrColor *color) { return Fill(color, CLR_RGB, 0, 0, 0, -1); }
ClrColor *ClrInitRgbWhite(ClrColor *color) { return Fill(color, CLR_RGB, 255, 255, 255, -1); }
