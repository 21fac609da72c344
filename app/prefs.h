/* The user's defaults for new maps: integer settings and colours, kept in the
 * settings file in the configuration directory (sections "General", "Default Legend
 * Colors" and "Default Background Colors"). One object lives for the whole run:
 * loaded at start-up, written back at exit. */
#ifndef NORVA_APP_PREFS_H
#define NORVA_APP_PREFS_H

#include <windows.h>

#include "classlib/classlib.h"

/* Integer setting ids. */
enum {
    PREF_ZOOM_IN = 5,         // zoom-in step in percent
    PREF_ZOOM_OUT = 6,        // zoom-out step in percent
    PREF_DECIMAL_PLACES = 7,  // decimals of the legend range labels
    PREF_USE_SAMPLE_DATA = 8,
    PREF_LEGEND_RANGE = 9,    // legend classes of a new map
    PREF_DISTANCE_UNIT = 10,  // index in the options dialog's unit list
    PREF_DIMENSION = 11,      // 0 or 1
};

/* Colour setting ids are 1 to 21: legend colours 1-16, then the backgrounds. */
enum {
    PREF_COLOR_LEGEND_FIRST = 1,
    PREF_COLOR_TITLE = 17,
    PREF_COLOR_LEGEND_BACK = 18,
    PREF_COLOR_MAP = 19,
    PREF_COLOR_MAP_OBJECT = 20,
    PREF_COLOR_HIGHLIGHT = 21,
};

/* What the users of the settings can take: the legend colour table has 16 entries,
 * and a legend of no range would leave the map one colour and the legend page nothing
 * to offer; the range labels' print format takes up to 10 decimals; a zoom step of
 * 100 % would leave the zoom buttons doing nothing. The options dialog offers these
 * ranges and loading brings a file's values into them. */
enum {
    PREF_MIN_LEGEND_RANGE = 1,
    PREF_MAX_LEGEND_RANGE = 16,
    PREF_MAX_DECIMAL_PLACES = 10,
    PREF_MIN_ZOOM_IN = 101,
    PREF_MAX_ZOOM_IN = 500,
    PREF_MIN_ZOOM_OUT = 20,
    PREF_MAX_ZOOM_OUT = 99
};

class CPreferences {
public:
    /* The settings file: the configuration directory and string 61461. */
    CPreferences();
    CPreferences(const CPreferences &) = delete;
    CPreferences &operator=(const CPreferences &) = delete;

    /* Reads every setting; missing ones take their defaults. The legend range and
     * the decimal places are brought into the ranges their users can take. */
    void Load();
    /* Writes every setting. A failed write asks Retry or Cancel; Cancel gives up the
     * rest of that group (integers, then colours), the values stay in memory. */
    void Save();

    /* The stored value, else the setting's default, else 0. */
    int GetInt(UINT id) const;
    void SetInt(UINT id, int value);
    /* The stored text, else the setting's default, else empty. */
    CString GetColorText(UINT id) const;
    void SetColorText(UINT id, LPCSTR text);
    /* Colour of setting id index + 1 as red + 256 green + 65536 blue; set stores it
     * as text ("5 0 200"). */
    COLORREF GetColor(int index) const;
    void SetColor(int index, COLORREF color);

    COLORREF GetLegendColor(int n) const { return GetColor(n); }
    COLORREF GetTitleBackground() const { return GetColor(16); }
    void SetTitleBackground(COLORREF c) { SetColor(16, c); }
    COLORREF GetLegendBackground() const { return GetColor(17); }
    void SetLegendBackground(COLORREF c) { SetColor(17, c); }
    COLORREF GetMapBackground() const { return GetColor(18); }
    void SetMapBackground(COLORREF c) { SetColor(18, c); }
    COLORREF GetMapObjectBackground() const { return GetColor(19); }
    void SetMapObjectBackground(COLORREF c) { SetColor(19, c); }
    COLORREF GetHighlightColor() const { return GetColor(20); }
    void SetHighlightColor(COLORREF c) { SetColor(20, c); }

    /* The settings file's routines; the writers answer FALSE when the user gave up
     * after a failed write. */
    int ReadProfileInt(LPCSTR section, LPCSTR key, int defaultValue) const;
    CString ReadProfileText(LPCSTR section, LPCSTR key, LPCSTR defaultText) const;
    BOOL WriteProfileInt(LPCSTR section, LPCSTR key, int value);
    BOOL WriteProfileText(LPCSTR section, LPCSTR key, LPCSTR text);

    const CString &GetIniPath() const { return m_iniPath; }

    /* Colour text to colour and back; exposed for the options dialog and tests. */
    static COLORREF ColorFromText(LPCSTR text);
    static CString TextFromColor(COLORREF color);

private:
    CString m_iniPath;  // empty when the configuration could not be located
    CMap<DWORD, DWORD, LONG, LONG> m_intValues;
    CMap<DWORD, DWORD, CString, LPCSTR> m_colorTexts;
};

#endif
