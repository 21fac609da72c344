/* Where the shared installation keeps its settings, and the few settings the system
 * reads and writes.
 *
 * The installation is found through the registry value "ConfigDir" under
 * HKEY_LOCAL_MACHINE\SOFTWARE\Norva\Tessivane\6.0 on first use; no start-up call is
 * needed. Settings are read once and kept for the process unless noted. Readers
 * that cannot find the configuration return their defaults (directories and texts
 * empty); it is reported to the user once. */
#ifndef NORVA_CONFIG_H
#define NORVA_CONFIG_H

#include <windows.h>

/* 1 when the configuration is located (trying again while it is not); with report
 * set, a failure is shown to the user, once. */
int CfgInit(int report);

/* Paths in upper case; copy at most size - 1 characters and return the length. */
int CfgGetAppIniPath(char *buffer, int size);
int CfgGetPrnIniPath(char *buffer, int size);
int CfgGetFntIniPath(char *buffer, int size);
/* The configuration directory, with its trailing backslash. */
int CfgGetConfigDir(char *buffer, int size);

/* [Config] and [Debug] of the application settings file. The defaults of the first
 * two are only for a key that is absent. */
int CfgGetUseClippingForFills(int defaultValue = 3);
int CfgGetFontRasterizer(int defaultValue = 1);
int CfgGetBigPalette(void);
int CfgGetTTFOptimization(void);
/* Read at every call. */
int CfgGetCPUForBitmapDisplayStretch(void);
int CfgGetCPUForBitmapDisplayShrink(void);
/* 1 without a configuration; 0 on a display of fewer than 16 colours. */
int CfgGet3DLook(void);
/* 1 without a configuration. */
int CfgGetAssert(void);

/* [TempPaths], read and written at every call. */
int CfgGetTempCleanup(void);
BOOL CfgSetTempCleanup(int value);
int CfgGetTempPath(int index, char *buffer, int size);
BOOL CfgSetTempPath(int index, const char *text);

/* Directories of [Config]: absolute, upper case, with a trailing backslash; the
 * configuration directory when the key is absent. Copy at most size - 1 characters
 * and return the count copied. */
int CfgGetCustomDir(char *buffer, int size);
int CfgGetDataDir(char *buffer, int size);
int CfgGetTessiDir(char *buffer, int size);
int CfgGetKarthDir(char *buffer, int size);
int CfgGetProgramsDir(char *buffer, int size);
int CfgGetFontsDir(char *buffer, int size);
int CfgGetFiltersDir(char *buffer, int size);
/* The programs directory followed by "Sorvelin.exe"; returns buffer. */
char *CfgGetSorvelinPath(char *buffer, int size);

/* [Config] of a settings file the caller names by its full path. */
int CfgGetUserPalette(char *buffer, int size, const char *iniFile);
BOOL CfgSetUserPalette(const char *path, const char *iniFile);
int CfgGetPaintArea(char *buffer, int size, const char *iniFile);
BOOL CfgSetPaintArea(const char *text, const char *iniFile);
int CfgGetRollupPaintArea(char *buffer, int size, const char *iniFile);

/* [PSResidentFonts] of the font settings file: the printer-resident font that
 * stands for a face; empty when none. */
int CfgGetPSResidentFont(const char *faceName, char *buffer, int size);

/* A number that changes whenever the application settings may have changed, so that a
 * reader can keep what it read from them until then: when this process writes a
 * settings file (the setters here and CfgNoteSettingsWritten), when the configuration is
 * located or forgotten, and when the application settings file shows another write time
 * or size. The file is looked at no more than once every CFG_SETTINGS_LOOK_MS
 * milliseconds, so asking costs next to nothing; 0 while no configuration is located. */
#define CFG_SETTINGS_LOOK_MS 100
unsigned CfgSettingsGeneration(void);
/* Called by whoever writes a settings file outside the setters here. */
void CfgNoteSettingsWritten(void);
/* While one lives, CfgSettingsGeneration looks at the settings file's stamp at most once: a
 * drawing call holds it over the conversions of its colours, which all ask. Writes and
 * forgetting still change the answer. Nests. */
class CfgSettingsHold {
public:
    CfgSettingsHold();
    ~CfgSettingsHold();
    CfgSettingsHold(const CfgSettingsHold &) = delete;
    CfgSettingsHold &operator=(const CfgSettingsHold &) = delete;
};

/* Test only: forgets the located configuration, every cached setting and whether a
 * failure was reported, as a restart of the process would. */
void CfgResetForTest(void);

#endif
