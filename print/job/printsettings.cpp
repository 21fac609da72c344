/*
 * Looks up integer switches in an INI file through the Windows profile functions. Each getter
 * passes a string id and its own default to PrintGetSettingInt, which turns the id into a key
 * name; ReadInt then resolves the section name and reads the value. The path is the one piece of
 * state kept between calls, so an edit to the file shows at the next read.
 */
#include "print/job/printsettings.h"

#include <windows.h>

#include "base/base.h"

const char *PrintSettingsPath() {
    static char path[MAX_PATH] = {};
    static bool known = false;
    if (!known) {
        // Only success is remembered: after a failure the path is emptied and the next call asks
        // again.
        known = CfgGetPrnIniPath(path, sizeof path) > 0;
        if (!known) path[0] = '\0';
    }
    return path;
}

namespace {

int32_t ReadInt(int32_t section, const char *key, int32_t defaultValue) {
    const char *file = PrintSettingsPath();
    // An empty path, key or section name ends in the default before the file is touched.
    if (!file[0] || !key || !key[0]) return defaultValue;
    char sectionName[128];
    lstrcpynA(sectionName, LoadStr(static_cast<UINT>(section)), sizeof sectionName);
    if (!sectionName[0]) return defaultValue;
    // The API answers unsigned, so the cast brings a negative entry back: -5 in the file returns
    // as -5. An entry that is present but not numeric reads as 0, not as the default.
    return static_cast<int32_t>(::GetPrivateProfileIntA(sectionName, key, defaultValue, file));
}

}  // namespace

int32_t PrintGetSettingInt(int32_t key, int32_t defaultValue) {
    char keyName[128];
    lstrcpynA(keyName, LoadStr(static_cast<UINT>(key)), sizeof keyName);
    return ReadInt(PRINT_SETTINGS_SECTION, keyName, defaultValue);
}

// The driver name itself is the key, in a section of its own; a null or empty name gives 99.
int32_t PrintGetPsDriverSetting(const char *driverBaseName) {
    return ReadInt(PRINT_SETTINGS_PS_DRIVERS, driverBaseName, PRINT_PS_DRIVER_BY_ESCAPES);
}

// None of these getters checks a range, so callers receive whatever number the file holds.
int32_t PrintSettingPreviewContents() { return PrintGetSettingInt(PRINT_SETTING_PREVIEW_CONTENTS, 0); }
int32_t PrintSettingRegistrationStyle() { return PrintGetSettingInt(PRINT_SETTING_REGISTRATION_STYLE, 1); }
int32_t PrintSettingOutputOption5() { return PrintGetSettingInt(PRINT_SETTING_OUTPUT_OPTION5, 1); }
int32_t PrintSettingOutputOption6() { return PrintGetSettingInt(PRINT_SETTING_OUTPUT_OPTION6, 1); }
int32_t PrintSettingTextAsOutlines() { return PrintGetSettingInt(PRINT_SETTING_TEXT_AS_OUTLINES, 1); }
int32_t PrintSettingSetSmoothness() { return PrintGetSettingInt(PRINT_SETTING_SET_SMOOTHNESS, 1); }
int32_t PrintSettingHostFlag1() { return PrintGetSettingInt(PRINT_SETTING_HOST_FLAG1, 1); }
int32_t PrintSettingHostFlag0() { return PrintGetSettingInt(PRINT_SETTING_HOST_FLAG0, 1); }
int32_t PrintSettingColourManaged() { return PrintGetSettingInt(PRINT_SETTING_COLOUR_MANAGED, 1); }
int32_t PrintSettingDeviceFilledText() { return PrintGetSettingInt(PRINT_SETTING_DEVICE_FILLED_TEXT, 1); }
int32_t PrintSettingUnitKind() { return PrintGetSettingInt(PRINT_SETTING_UNIT_KIND, 1); }
int32_t PrintSettingOwnPageFrames() { return PrintGetSettingInt(PRINT_SETTING_OWN_PAGE_FRAMES, 0); }
int32_t PrintSettingSafetyMargin() { return PrintGetSettingInt(PRINT_SETTING_SAFETY_MARGIN, 25400); }
int32_t PrintSettingCmykMarks() { return PrintGetSettingInt(PRINT_SETTING_CMYK_MARKS, 1); }
int32_t PrintSettingFontThreshold1() { return PrintGetSettingInt(PRINT_SETTING_FONT_THRESHOLD1, 8); }
int32_t PrintSettingMaxPathPoints() { return PrintGetSettingInt(PRINT_SETTING_MAX_PATH_POINTS, 1500); }
int32_t PrintSettingFontThreshold2() { return PrintGetSettingInt(PRINT_SETTING_FONT_THRESHOLD2, 75); }
int32_t PrintSettingOverprintBlack() { return PrintGetSettingInt(PRINT_SETTING_OVERPRINT_BLACK, 95); }
int32_t PrintSettingOrientationAnswer() { return PrintGetSettingInt(PRINT_SETTING_ORIENTATION_ANSWER, 1); }
int32_t PrintSettingLargeBitmaps() { return PrintGetSettingInt(PRINT_SETTING_LARGE_BITMAPS, 0); }
