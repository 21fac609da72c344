/* Printing settings: the tuning switches of the print manager and the PostScript engine,
 * read from the printing settings file at every call (only its path is remembered). A
 * missing file, section or key gives the switch's default. Section and key names are
 * strings of the resource library. */
#ifndef NORVA_PRINT_JOB_PRINTSETTINGS_H
#define NORVA_PRINT_JOB_PRINTSETTINGS_H

#include <cstdint>

enum : int32_t {
    PRINT_SETTINGS_SECTION = 12493,
    PRINT_SETTING_PREVIEW_CONTENTS = 12494,
    PRINT_SETTING_REGISTRATION_STYLE = 12495,
    PRINT_SETTING_OUTPUT_OPTION5 = 12496,
    PRINT_SETTING_OUTPUT_OPTION6 = 12498,
    PRINT_SETTING_REWRITE_DSC = 12499,
    PRINT_SETTING_TEXT_AS_OUTLINES = 12500,
    PRINT_SETTING_SET_SMOOTHNESS = 12501,
    PRINT_SETTING_HOST_FLAG1 = 12502,
    PRINT_SETTING_HOST_FLAG0 = 12503,
    PRINT_SETTING_COLOUR_MANAGED = 12504,
    PRINT_SETTING_DEVICE_FILLED_TEXT = 12506,
    PRINT_SETTING_UNIT_KIND = 12507,
    PRINT_SETTING_OWN_PAGE_FRAMES = 12508,
    PRINT_SETTING_SAFETY_MARGIN = 12509,
    PRINT_SETTING_CMYK_MARKS = 12510,
    PRINT_SETTING_FONT_THRESHOLD1 = 12511,
    PRINT_SETTING_MAX_PATH_POINTS = 12512,
    PRINT_SETTING_FONT_THRESHOLD2 = 12513,
    PRINT_SETTING_OVERPRINT_BLACK = 12514,
    PRINT_SETTING_ORIENTATION_ANSWER = 12515,
    PRINT_SETTING_LARGE_BITMAPS = 12516,
    PRINT_SETTING_APP_BANDING = 12519,
    PRINT_SETTINGS_PS_DRIVERS = 12520,
    PRINT_SETTING_EPS_PREVIEW = 12566,
    PRINT_PS_DRIVER_BY_ESCAPES = 99,
};

/* A key of the settings section by its id, with a default. */
int32_t PrintGetSettingInt(int32_t key, int32_t defaultValue = 0);
/* Whether a printer driver (its base name, the key) is PostScript: 0 never, 1 always, 99
 * (the default) decided by the driver's escapes. */
int32_t PrintGetPsDriverSetting(const char *driverBaseName);

/* One getter per switch, each with its own default. */
int32_t PrintSettingPreviewContents();      // 0
int32_t PrintSettingRegistrationStyle();    // 1
int32_t PrintSettingOutputOption5();        // 1
int32_t PrintSettingOutputOption6();        // 1
int32_t PrintSettingTextAsOutlines();       // 1
int32_t PrintSettingSetSmoothness();        // 1
int32_t PrintSettingHostFlag1();            // 1
int32_t PrintSettingHostFlag0();            // 1
int32_t PrintSettingColourManaged();        // 1
int32_t PrintSettingDeviceFilledText();     // 1
int32_t PrintSettingUnitKind();             // 1
int32_t PrintSettingOwnPageFrames();        // 0
int32_t PrintSettingSafetyMargin();         // 25400
int32_t PrintSettingCmykMarks();            // 1
int32_t PrintSettingFontThreshold1();       // 8
int32_t PrintSettingMaxPathPoints();        // 1500
int32_t PrintSettingFontThreshold2();       // 75
int32_t PrintSettingOverprintBlack();       // 95
int32_t PrintSettingOrientationAnswer();    // 1
int32_t PrintSettingLargeBitmaps();         // 0

/* The settings file's path (remembered after the first call); empty when unknown. */
const char *PrintSettingsPath();

#endif
