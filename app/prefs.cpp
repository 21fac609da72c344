/*
 * Keeps two maps in memory, whole numbers and colour texts by setting id, and moves them to and
 * from an INI file. Two tables give each id its key and default, and they drive loading, saving
 * and the fallback of the getters alike. Load fills the maps through the setters, and Save reads
 * them back through the getters, so a setting that was never stored is written with its default.
 * Colours stay text in the map and become numbers only when asked for. With an empty path, reads
 * give defaults and writes fail, while the maps go on working.
 */
#include "app/prefs.h"

#include <cstdio>
#include <cstdlib>

#include "classlib/classlib.h"
#include "base/base.h"
#include "resources/resource.h"

namespace {

constexpr char kGeneral[] = "General";
constexpr char kLegendColors[] = "Default Legend Colors";
constexpr char kBackgroundColors[] = "Default Background Colors";

// A new whole-number setting needs a row here to be loaded, saved and given a default; an id
// without one lives only in memory.
struct IntSetting {
    UINT id;
    const char *key;
    int defaultValue;
};

const IntSetting kIntSettings[] = {
    {PREF_DECIMAL_PLACES, "DecimalPlaces", 0},
    {PREF_USE_SAMPLE_DATA, "UseSampleData", 1},
    {PREF_LEGEND_RANGE, "LegendRange", 6},
    {PREF_ZOOM_IN, "ZoomIn", 125},
    {PREF_ZOOM_OUT, "ZoomOut", 80},
    {PREF_DISTANCE_UNIT, "DistanceUnit", 0},
    {PREF_DIMENSION, "Dimension", 1},
};

struct ColorSetting {
    UINT id;
    const char *section;
    const char *key;
    const char *defaultText;
};

// The ids must stay in step with GetColor and SetColor, which reach them as index + 1: index 16 is
// id 17, "Title".
const ColorSetting kColorSettings[] = {
    {1, kLegendColors, "Color01", "255 000 000"},        {2, kLegendColors, "Color02", "000 255 000"},
    {3, kLegendColors, "Color03", "000 000 255"},        {4, kLegendColors, "Color04", "255 255 000"},
    {5, kLegendColors, "Color05", "255 000 255"},        {6, kLegendColors, "Color06", "000 255 255"},
    {7, kLegendColors, "Color07", "000 128 128"},        {8, kLegendColors, "Color08", "128 000 128"},
    {9, kLegendColors, "Color09", "128 128 000"},        {10, kLegendColors, "Color10", "128 000 000"},
    {11, kLegendColors, "Color11", "000 000 128"},       {12, kLegendColors, "Color12", "000 128 000"},
    {13, kLegendColors, "Color13", "198 198 198"},       {14, kLegendColors, "Color14", "128 128 128"},
    {15, kLegendColors, "Color15", "000 000 000"},       {16, kLegendColors, "Color16", "255 255 255"},
    {17, kBackgroundColors, "Title", "000 000 128"},     {18, kBackgroundColors, "Legend", "255 255 255"},
    {19, kBackgroundColors, "Map", "255 255 255"},       {20, kBackgroundColors, "MapObject", "170 255 170"},
    {21, kBackgroundColors, "HighLight", "000 040 000"},
};

// Null for an id outside the table, so the caller must test the result.
const IntSetting *FindInt(UINT id) {
    for (const IntSetting &s : kIntSettings)
        if (s.id == id) return &s;
    return nullptr;
}

const ColorSetting *FindColor(UINT id) {
    for (const ColorSetting &s : kColorSettings)
        if (s.id == id) return &s;
    return nullptr;
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// One colour part: a decimal number, of which only the low 8 bits count.
int PartValue(const char *begin, const char *end) {
    // The copy ends the text at the part's end, so the number cannot run on into what follows.
    CString part(begin, static_cast<int>(end - begin));
    // Base 10 is given outright because the defaults carry leading zeros: "040" must read as 40,
    // not as octal 32. A part without digits gives 0, and 300 wraps to 44.
    return static_cast<int>(std::strtol(part, nullptr, 10)) & 0xFF;
}

}  // namespace

CPreferences::CPreferences() : m_intValues(10), m_colorTexts(10) {
    // The whole directory: a cut path would name another file.
    char dir[MAX_PATH];
    // No separator is put between the two, so one of them has to supply it. On failure the path
    // stays empty, which the read and write routines test for.
    if (CfgGetConfigDir(dir, sizeof dir) > 0) m_iniPath = CString(dir) + LoadStr(IDS_APP_SETTINGS_FILE);
}

void CPreferences::Load() {
    for (const IntSetting &s : kIntSettings) {
        // Clamping comes after the read, so it covers file values and defaults alike: a
        // LegendRange of 0 becomes 1, and 40 becomes 16.
        int value = ReadProfileInt(kGeneral, s.key, s.defaultValue);
        // A hand-edited file, or one written before the options dialog kept to these
        // ranges, must not give new maps an empty legend or dead zoom buttons.
        if (s.id == PREF_LEGEND_RANGE) value = Clamp(value, PREF_MIN_LEGEND_RANGE, PREF_MAX_LEGEND_RANGE);
        if (s.id == PREF_DECIMAL_PLACES) value = Clamp(value, 0, PREF_MAX_DECIMAL_PLACES);
        if (s.id == PREF_ZOOM_IN) value = Clamp(value, PREF_MIN_ZOOM_IN, PREF_MAX_ZOOM_IN);
        if (s.id == PREF_ZOOM_OUT) value = Clamp(value, PREF_MIN_ZOOM_OUT, PREF_MAX_ZOOM_OUT);
        SetInt(s.id, value);
    }
    for (const ColorSetting &s : kColorSettings)
        SetColorText(s.id, ReadProfileText(s.section, s.key, s.defaultText));
}

void CPreferences::Save() {
    char number[16];
    for (const IntSetting &s : kIntSettings) {
        std::snprintf(number, sizeof number, "%d", GetInt(s.id));
        if (!WriteProfileText(kGeneral, s.key, number)) break;
    }
    // Runs even when the first loop broke off, so the user may be asked again here. With an empty
    // path both loops end at their first entry, without a message.
    for (const ColorSetting &s : kColorSettings) {
        if (!WriteProfileText(s.section, s.key, GetColorText(s.id))) break;
    }
}

int CPreferences::GetInt(UINT id) const {
    LONG value;
    if (m_intValues.Lookup(id, value)) return value;
    const IntSetting *s = FindInt(id);
    return s != nullptr ? s->defaultValue : 0;
}

// Stores the value unchecked; ranges are applied in Load, so other callers must keep to them.
void CPreferences::SetInt(UINT id, int value) { m_intValues.SetAt(id, value); }

CString CPreferences::GetColorText(UINT id) const {
    CString text;
    if (m_colorTexts.Lookup(id, text)) return text;
    const ColorSetting *s = FindColor(id);
    return CString(s != nullptr ? s->defaultText : "");
}

void CPreferences::SetColorText(UINT id, LPCSTR text) { m_colorTexts.SetAt(id, text != nullptr ? text : ""); }

COLORREF CPreferences::GetColor(int index) const {
    return ColorFromText(GetColorText(static_cast<UINT>(index + 1)));
}

void CPreferences::SetColor(int index, COLORREF color) {
    SetColorText(static_cast<UINT>(index + 1), TextFromColor(color));
}

COLORREF CPreferences::ColorFromText(LPCSTR text) {
    if (text == nullptr) return 0;
    const char *end = text + std::strlen(text);
    // Red up to the first space, green up to the next, blue the rest; a missing
    // part reads as 0.
    const char *space1 = std::strchr(text, ' ');
    if (space1 == nullptr) return static_cast<COLORREF>(PartValue(text, end));
    // If the first space ends the text, the search starts at the terminator and finds nothing. Two
    // spaces in a row make green an empty part: "5  0 200" gives green 0 and blue 0.
    const char *space2 = std::strchr(space1 + 1, ' ');
    int red = PartValue(text, space1);
    int green = PartValue(space1 + 1, space2 != nullptr ? space2 : end);
    int blue = space2 != nullptr ? PartValue(space2 + 1, end) : 0;
    // "5 0 200" gives 5 + 0 + 65536 * 200 = 13107205, the byte order of a COLORREF.
    return static_cast<COLORREF>(red + 256 * green + 65536 * blue);
}

CString CPreferences::TextFromColor(COLORREF color) {
    char text[16];
    // Each part is masked to one byte, so the longest text, "255 255 255", fits the buffer with
    // its terminator. The top byte of the colour is dropped.
    std::snprintf(text, sizeof text, "%u %u %u", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
    return CString(text);
}

int CPreferences::ReadProfileInt(LPCSTR section, LPCSTR key, int defaultValue) const {
    if (m_iniPath.IsEmpty()) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, m_iniPath));
}

CString CPreferences::ReadProfileText(LPCSTR section, LPCSTR key, LPCSTR defaultText) const {
    if (m_iniPath.IsEmpty()) return CString(defaultText);
    // Holds 79 characters and the terminator; longer values are cut, while a colour text needs 11.
    char text[80];
    GetPrivateProfileStringA(section, key, defaultText, text, sizeof text, m_iniPath);
    return CString(text);
}

BOOL CPreferences::WriteProfileInt(LPCSTR section, LPCSTR key, int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    return WriteProfileText(section, key, number);
}

BOOL CPreferences::WriteProfileText(LPCSTR section, LPCSTR key, LPCSTR text) {
    // Without a configuration there is no settings file: a bare file name would
    // land in the Windows directory.
    if (m_iniPath.IsEmpty()) return FALSE;
    // Retry repeats the same write for as long as it fails; any other answer ends it with FALSE,
    // on which Save leaves its current loop.
    while (!WritePrivateProfileStringA(section, key, text, m_iniPath)) {
        if (AfxMessageBox(IDP_PREFS_WRITE_FAILED, MB_RETRYCANCEL | MB_ICONEXCLAMATION, 0) != IDRETRY)
            return FALSE;
    }
    return TRUE;
}
