// Locating the shared configuration through the registry, and its settings.
#include "base/config.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/mbcs.h"
#include "base/pathparts.h"
#include "resources/resource.h"
#include "base/uimsgbox.h"
#include "base/utillib.h"
#include "base/utils.h"
#include "base/winutil.h"

namespace {

constexpr char kKeyBase[] = "SOFTWARE\\Norva";
constexpr char kProduct[] = "Tessivane";
constexpr char kVersion[] = "6.0";
constexpr char kValueName[] = "ConfigDir";
// The key path built from the three parts above is SOFTWARE\Norva\Tessivane\6.0, 28 characters and
// a terminator, so it fits with much room to spare.
constexpr int kKeyPathSize = 264;
constexpr int kCaptionSize = 31;
constexpr int kFormatSize = 256;

constexpr char kAppIniName[] = "norvaapp.ini";
constexpr char kPrnIniName[] = "norvaprn.ini";
constexpr char kFntIniName[] = "norvafnt.ini";

// Set as the last part of a successful CfgInit, once the four paths below are filled. While it is
// false the paths are empty strings, which the read and write helpers take as "no file".
bool g_located = false;
bool g_reported = false;
char g_configDir[MAX_PATH];
char g_appIni[MAX_PATH];
char g_prnIni[MAX_PATH];
char g_fntIni[MAX_PATH];

// What CfgSettingsGeneration last saw of the application settings file.
struct SettingsStamp {
    unsigned generation;
    bool looked;
    DWORD lookedAt;  // tick count of the last look
    FILETIME written;
    DWORD sizeLow;
    bool present;
};
// The generation starts at 1 and only goes up, because CfgSettingsGeneration returns 0 to mean
// that no configuration is located.
SettingsStamp g_stamp = {1, false, 0, {0, 0}, 0, false};

// Takes the file's stamp now; true when it differs from the one kept.
bool LookAtSettingsFile() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // An absent file gets a zero time and a zero size, so two looks in a row that both find
    // nothing compare as equal.
    const bool present = g_appIni[0] != '\0' && GetFileAttributesExA(g_appIni, GetFileExInfoStandard, &data);
    const FILETIME written = present ? data.ftLastWriteTime : FILETIME{0, 0};
    const DWORD size = present ? data.nFileSizeLow : 0;
    // The first look after a start or a reset has nothing to compare with; it stores the baseline
    // and reports no change.
    const bool changed = g_stamp.looked && (present != g_stamp.present || size != g_stamp.sizeLow ||
                                            CompareFileTime(&written, &g_stamp.written) != 0);
    g_stamp.looked = true;
    g_stamp.lookedAt = GetTickCount();
    g_stamp.present = present;
    g_stamp.written = written;
    g_stamp.sizeLow = size;
    return changed;
}

// The read flag is set after a lookup that found the configuration. A failed CfgInit leaves it
// clear, so the next call tries again instead of keeping a default.
struct CachedSetting {
    bool read;
    bool present;  // only kept for settings whose default the caller gives
    int value;
};
CachedSetting g_useClipping, g_fontRasterizer, g_bigPalette, g_ttfOptimization, g_3dLook, g_assert;

// A length of 0 is a finished result (the key gave no usable path) and is not read again; it must
// stay distinct from -1.
struct DirectoryKey {
    const char *key;
    char value[MAX_PATH];
    int length;  // -1 until read
};
DirectoryKey g_customDir = {"CustomDir", {}, -1};
DirectoryKey g_dataDir = {"DataDir", {}, -1};
DirectoryKey g_tessiDir = {"TessiDir", {}, -1};
DirectoryKey g_karthDir = {"KarthDir", {}, -1};
DirectoryKey g_programsDir = {"ProgramsDir", {}, -1};
DirectoryKey g_fontsDir = {"FontsDir", {}, -1};
DirectoryKey g_filtersDir = {"FiltersDir", {}, -1};
// CfgResetForTest walks this table; a directory key left out of it would keep its old value
// through a reset.
DirectoryKey *const g_directoryKeys[] = {&g_customDir,   &g_dataDir,  &g_tessiDir,  &g_karthDir,
                                         &g_programsDir, &g_fontsDir, &g_filtersDir};

void BuildKeyPath(char *out) { std::snprintf(out, kKeyPathSize, "%s\\%s\\%s", kKeyBase, kProduct, kVersion); }

// Puts the arguments into a message text in place of each "%s" ("%%" gives "%");
// anything else is copied as it stands, whatever the resource text holds.
std::string FormatMessageText(const char *format, const char *const *args, int count) {
    // Only the format is scanned, not the inserted text, so a path that itself contains "%s" is
    // shown unchanged. For example "%s 100%%" with the argument "A" gives "A 100%". A "%s" beyond
    // the arguments, or one whose argument is null, adds nothing.
    std::string text;
    int next = 0;
    for (const char *p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < count && args[next]) text += args[next];
            ++next;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// A missing configuration is told once; later calls retry the lookup silently.
void Report(UINT formatId, const char *const *args, int count) {
    if (g_reported) return;
    // Set before the box opens, so that a lookup made while the box is on screen does not open a
    // second one.
    g_reported = true;
    char caption[kCaptionSize];
    char format[kFormatSize];
    PathCopyBounded(caption, LoadStr(IDS_CFG_CAPTION), sizeof caption);
    PathCopyBounded(format, LoadStr(formatId), sizeof format);
    // Without the resource library (a start before it, or a program without it) the
    // box still says what is missing.
    if (caption[0] == '\0') PathCopyBounded(caption, "Configuration", sizeof caption);
    // The built-in texts take their arguments in the order in which CfgInit passes them: file, key
    // and value name for the missing settings file, key and value name for the missing directory.
    // Text and argument list must be changed together.
    if (format[0] == '\0')
        PathCopyBounded(format,
                        formatId == IDS_CFG_NO_APPINI
                            ? "The settings file %s was not found.\nCheck the value %s\\%s in the registry."
                            : "The configuration directory is not set.\nThe registry value %s\\%s is missing.",
                        sizeof format);
    const std::string text = FormatMessageText(format, args, count);
    UiMessageBox(nullptr, text.c_str(), caption, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}

// dir + backslash if missing + name, in upper case. False when it does not fit.
bool BuildSettingsPath(const char *dir, const char *name, char *out) {
    std::string path = dir;
    const char *last = mbcs::Last(path.c_str());
    // In a double-byte code page the second byte of a character can equal a backslash, so the test
    // is made on the last whole character and requires it to be one byte long. "C:\CFG" and
    // "norvaapp.ini" give "C:\CFG\NORVAAPP.INI".
    if (!last || *last != '\\' || mbcs::Next(last) != last + 1) path += '\\';
    path += name;
    // A path of 259 characters fits with its terminator, one of 260 does not. The bounded copy is
    // made either way, because CfgInit shows the text in its message even when the path is too
    // long.
    const bool fits = path.size() < MAX_PATH;
    PathCopyBounded(out, path, MAX_PATH);
    mbcs::ToUpper(out);
    return fits;
}

// A directory that bears the file's name does not count as the file.
bool FileExists(const char *path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The "ConfigDir" value, or false when it is missing, not text or empty.
bool QueryConfigDir(const char *keyPath, char *dir) {
    dir[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = MAX_PATH;  // dir holds MAX_PATH + 1 bytes: room for a terminator
    const LONG status =
        RegQueryValueExA(key, kValueName, nullptr, &type, reinterpret_cast<BYTE *>(dir), &size);
    RegCloseKey(key);
    // A value longer than the size given makes the query fail with ERROR_MORE_DATA and is treated
    // like a missing one; the buffer is emptied because its content is then undefined.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        dir[0] = '\0';
        return false;
    }
    // Registry text may be stored without a terminator. A value of exactly 260 bytes gets its
    // terminator at index 260, the extra byte of the caller's buffer.
    dir[size < MAX_PATH ? size : MAX_PATH] = '\0';
    return dir[0] != '\0';
}

// Copies at most size - 1 characters of text and a terminator; the count copied.
int CopyOut(const char *text, char *buffer, int size) {
    // A null buffer or a size of zero or less gives 0 without touching memory, so the getters
    // built on this accept both.
    if (!buffer || size <= 0) return 0;
    return PathCopyBounded(buffer, text, size);
}

int CopyOutUpper(const char *text, char *buffer, int size) {
    const int length = CopyOut(text, buffer, size);
    if (size > 0 && buffer) mbcs::ToUpper(buffer);
    return length;
}

int Flag(int value) { return value != 0; }

int ReadAppInt(const char *section, const char *key, int defaultValue) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, g_appIni));
}

// A cached integer whose default is the caller's: two reads with different defaults
// tell an absent key from a present one.
int CachedWithCallerDefault(CachedSetting *setting, const char *key, int defaultValue, bool asFlag) {
    if (!setting->read) {
        if (!CfgInit(1)) return defaultValue;
        // An absent key returns 0 and then 1, which differ, so present becomes false and each call
        // gets its own default back. A key set to 5 returns 5 twice and is kept as 5, or as 1 when
        // asFlag is set.
        const int a = ReadAppInt("Config", key, 0);
        const int b = ReadAppInt("Config", key, 1);
        setting->present = a == b;
        setting->value = asFlag ? Flag(a) : a;
        setting->read = true;
    }
    return setting->present ? setting->value : defaultValue;
}

// The default becomes part of the cached value at the first successful read, so every caller of
// one setting has to pass the same default.
int CachedFlag(CachedSetting *setting, const char *section, const char *key, int defaultValue) {
    if (!setting->read) {
        if (!CfgInit(1)) return Flag(defaultValue);
        setting->value = Flag(ReadAppInt(section, key, defaultValue));
        setting->read = true;
    }
    return setting->value;
}

// With 16 colours or more a look of 1 stays 1, with 8 it becomes 0; the display is not asked when
// the look is already 0.
int ThreeDForDisplay(int look) { return look && UiGetDisplayColors() < 16 ? 0 : look; }

int GetDirectoryKey(DirectoryKey *dir, char *buffer, int size) {
    if (!CfgInit(1)) return CopyOut("", buffer, size);
    if (dir->length < 0) {
        // The configuration directory is handed over as the default for an absent key. The longest
        // result accepted is 258 characters: with the backslash and the terminator it fills the
        // 260 bytes.
        int length = IniGetPath("Config", dir->key, g_configDir, dir->value, MAX_PATH, g_appIni);
        // 259 characters would leave no room for the backslash.
        if (length <= 0 || length >= MAX_PATH - 1) {
            dir->value[0] = '\0';
            length = 0;
        } else {
            length = PathAddBackslashN(dir->value, length);
            mbcs::ToUpper(dir->value);
        }
        // Stored last, and also when it is 0, so an unusable value is not looked up again until a
        // reset.
        dir->length = length;
    }
    return CopyOut(dir->value, buffer, size);
}

// A plain string of a settings file; the default alone without a file to read, so
// that the system's own settings file is never read in its place.
int ReadString(const char *section, const char *key, const char *defaultValue, char *buffer, int size,
               const char *iniFile) {
    if (!buffer || size <= 0) return 0;
    // A null key would make the system call return the list of all key names of the section
    // instead of one value, so it gets the default too.
    if (!iniFile || !*iniFile || !key) return CopyOut(defaultValue, buffer, size);
    return static_cast<int>(GetPrivateProfileStringA(section, key, defaultValue, buffer, size, iniFile));
}

// A null text removes the key from the section, as WritePrivateProfileStringA defines it.
BOOL WriteString(const char *section, const char *key, const char *text, const char *iniFile) {
    if (!iniFile || !*iniFile) return FALSE;
    const BOOL written = WritePrivateProfileStringA(section, key, text, iniFile);
    // Done whether or not the write succeeded: a needless new generation costs readers one more
    // read, a missed one would leave them with old values.
    CfgNoteSettingsWritten();
    return written;
}

}  // namespace

// Works on local buffers and fills the shared paths after both checks have passed, so a failure at
// any step leaves the configuration unlocated and the next call starts again from the registry.
int CfgInit(int report) {
    if (g_located) return 1;
    char keyPath[kKeyPathSize];
    BuildKeyPath(keyPath);

    // One byte more than MAX_PATH, because QueryConfigDir may write a terminator at index
    // MAX_PATH.
    char dir[MAX_PATH + 1];
    if (!QueryConfigDir(keyPath, dir)) {
        g_configDir[0] = '\0';
        if (report) {
            const char *args[] = {keyPath, kValueName};
            Report(IDS_CFG_NO_CONFIGDIR, args, 2);
        }
        return 0;
    }
    PathAddBackslash(dir);

    char appIni[MAX_PATH];
    if (!BuildSettingsPath(dir, kAppIniName, appIni) || !FileExists(appIni)) {
        g_configDir[0] = '\0';
        if (report) {
            const char *args[] = {appIni, keyPath, kValueName};
            Report(IDS_CFG_NO_APPINI, args, 3);
        }
        return 0;
    }
    PathCopyBounded(g_configDir, dir, sizeof g_configDir);
    std::memcpy(g_appIni, appIni, sizeof g_appIni);
    // The results need no test: the three file names are 12 characters each, so these paths fit
    // when the first one did. The existence of these two files is not required.
    BuildSettingsPath(g_configDir, kPrnIniName, g_prnIni);
    BuildSettingsPath(g_configDir, kFntIniName, g_fntIni);
    g_located = true;
    // Values that readers kept from before the configuration was located become outdated here. The
    // look that follows needs g_appIni and sets the baseline for later comparisons.
    ++g_stamp.generation;
    LookAtSettingsFile();
    return 1;
}

namespace {
// Holds alive, and whether the stamp was looked at under them.
int g_settingsHolds = 0;
bool g_heldLooked = false;
}  // namespace

// The file is asked about once the interval has passed. With the last look at tick 0xFFFFFFF0 and
// the count now at 0x50, the difference is 96, so the kept generation is returned; at 0x54 it is
// 100 and the file is looked at.
unsigned CfgSettingsGeneration(void) {
    if (!g_located) return 0;
    // Under a hold the first call uses up the one chance to look, even when the interval has not
    // passed yet. Later calls return the current counter, which a write by this process can still
    // raise.
    if (g_settingsHolds > 0) {
        if (g_heldLooked) return g_stamp.generation;
        g_heldLooked = true;
    }
    // Unsigned subtraction keeps the interval right across the tick count's wrap.
    if (GetTickCount() - g_stamp.lookedAt >= CFG_SETTINGS_LOOK_MS && LookAtSettingsFile()) ++g_stamp.generation;
    return g_stamp.generation;
}

CfgSettingsHold::CfgSettingsHold() { ++g_settingsHolds; }

CfgSettingsHold::~CfgSettingsHold() {
    // Only the end of the outermost hold allows a new look; an inner one ending leaves the flag as
    // it is.
    if (--g_settingsHolds == 0) g_heldLooked = false;
}

void CfgNoteSettingsWritten(void) {
    // Raised even while nothing is located, since the caller may have written a file it named
    // itself.
    ++g_stamp.generation;
    // The write is known: the stamp it left is not a change of its own.
    if (g_located) LookAtSettingsFile();
}

int CfgGetAppIniPath(char *buffer, int size) {
    // Without a configuration the empty string is copied, so the caller's buffer is still
    // terminated and the count is 0.
    return CopyOutUpper(CfgInit(1) ? g_appIni : "", buffer, size);
}
int CfgGetPrnIniPath(char *buffer, int size) {
    return CopyOutUpper(CfgInit(1) ? g_prnIni : "", buffer, size);
}
int CfgGetFntIniPath(char *buffer, int size) {
    return CopyOutUpper(CfgInit(1) ? g_fntIni : "", buffer, size);
}
int CfgGetConfigDir(char *buffer, int size) {
    return CopyOutUpper(CfgInit(1) ? g_configDir : "", buffer, size);
}

int CfgGetUseClippingForFills(int defaultValue) {
    // Kept as the number read, unlike the font rasterizer setting below, which is reduced to 0 or
    // 1.
    return CachedWithCallerDefault(&g_useClipping, "UseClippingForFills", defaultValue, false);
}

int CfgGetFontRasterizer(int defaultValue) {
    return CachedWithCallerDefault(&g_fontRasterizer, "FontRasterizer", defaultValue, true);
}

int CfgGetBigPalette(void) { return CachedFlag(&g_bigPalette, "Config", "BigPalette", 0); }
int CfgGetTTFOptimization(void) { return CachedFlag(&g_ttfOptimization, "Config", "TTFOptimization", 1); }

int CfgGetCPUForBitmapDisplayStretch(void) {
    return CfgInit(1) ? Flag(ReadAppInt("Config", "CPUForBitmapDisplayStretch", 1)) : 1;
}

int CfgGetCPUForBitmapDisplayShrink(void) {
    return CfgInit(1) ? Flag(ReadAppInt("Config", "CPUForBitmapDisplayShrink", 1)) : 1;
}

int CfgGet3DLook(void) {
    if (!g_3dLook.read) {
        // Looks silently, so asking for the look does not open a message box and the one report is
        // left for a caller that wants it. The default is not cached.
        if (!CfgInit(0)) return ThreeDForDisplay(1);
        g_3dLook.value = ThreeDForDisplay(Flag(ReadAppInt("Debug", "3DLook", 1)));
        g_3dLook.read = true;
    }
    return g_3dLook.value;
}

int CfgGetAssert(void) {
    if (!g_assert.read) {
        // AssertFailed asks this before it shows its own box: a silent lookup keeps a
        // configuration message from coming in between, and the 1 lets assertions appear without a
        // configuration.
        if (!CfgInit(0)) return 1;
        g_assert.value = Flag(ReadAppInt("Debug", "Assert", 1));
        g_assert.read = true;
    }
    return g_assert.value;
}

int CfgGetTempCleanup(void) { return CfgInit(1) ? ReadAppInt("TempPaths", "Cleanup", 0) : 0; }

BOOL CfgSetTempCleanup(int value) {
    if (!CfgInit(1)) return FALSE;
    // The longest int, -2147483648, takes 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteString("TempPaths", "Cleanup", text, g_appIni);
}

// The key is the index in decimal, so index 1 reads the entry "1". An absent entry and an empty
// one both give an empty text.
int CfgGetTempPath(int index, char *buffer, int size) {
    if (!CfgInit(1)) return CopyOut("", buffer, size);
    char key[16];
    std::snprintf(key, sizeof key, "%i", index);
    return ReadString("TempPaths", key, "", buffer, size, g_appIni);
}

BOOL CfgSetTempPath(int index, const char *text) {
    if (!CfgInit(1)) return FALSE;
    char key[16];
    std::snprintf(key, sizeof key, "%i", index);
    return WriteString("TempPaths", key, text, g_appIni);
}

int CfgGetCustomDir(char *buffer, int size) { return GetDirectoryKey(&g_customDir, buffer, size); }
int CfgGetDataDir(char *buffer, int size) { return GetDirectoryKey(&g_dataDir, buffer, size); }
int CfgGetTessiDir(char *buffer, int size) { return GetDirectoryKey(&g_tessiDir, buffer, size); }
int CfgGetKarthDir(char *buffer, int size) { return GetDirectoryKey(&g_karthDir, buffer, size); }
int CfgGetProgramsDir(char *buffer, int size) { return GetDirectoryKey(&g_programsDir, buffer, size); }
int CfgGetFontsDir(char *buffer, int size) { return GetDirectoryKey(&g_fontsDir, buffer, size); }
int CfgGetFiltersDir(char *buffer, int size) { return GetDirectoryKey(&g_filtersDir, buffer, size); }

char *CfgGetSorvelinPath(char *buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    const int length = CfgGetProgramsDir(buffer, size);
    // The directory already ends in a backslash, or is empty and leaves the bare file name. The
    // count leaves room for the terminator: with a size of 20 and "C:\PROGRAMS\" (12 characters) 7
    // more are appended, which cuts the name to "Sorveli".
    std::strncat(buffer, "Sorvelin.exe", static_cast<size_t>(size - length - 1));
    return buffer;
}

int CfgGetUserPalette(char *buffer, int size, const char *iniFile) {
    if (!buffer || size <= 0) return 0;
    char defaultPath[MAX_PATH];
    // The default is a file in the shared custom directory, although the key itself is read from
    // the caller's file.
    const int length = CfgGetCustomDir(defaultPath, sizeof defaultPath);
    std::strncat(defaultPath, "tessivan.cpl", static_cast<size_t>(sizeof defaultPath - length - 1));
    const int result = IniGetPath("Config", "UserPalette", defaultPath, buffer, size, iniFile);
    if (result > 0) {
        mbcs::ToUpper(buffer);
    } else {
        // A result of zero or less is returned as it is, with an empty buffer, so that no partial
        // path is left for the caller.
        buffer[0] = '\0';
    }
    return result;
}

BOOL CfgSetUserPalette(const char *path, const char *iniFile) {
    const BOOL written = IniWritePath("Config", "UserPalette", path, iniFile);
    CfgNoteSettingsWritten();
    return written;
}

int CfgGetPaintArea(char *buffer, int size, const char *iniFile) {
    // The result is ignored because the key comes from the caller's file; the call just gives a
    // missing configuration its report.
    CfgInit(1);
    const int length = ReadString("Config", "PaintArea", "pntarea.bmp", buffer, size, iniFile);
    // Repeats the guard of ReadString, which writes nothing to the buffer in these cases.
    if (buffer && size > 0) mbcs::ToUpper(buffer);
    return length;
}

BOOL CfgSetPaintArea(const char *text, const char *iniFile) {
    return WriteString("Config", "PaintArea", text, iniFile);
}

int CfgGetRollupPaintArea(char *buffer, int size, const char *iniFile) {
    CfgInit(1);
    const int length = ReadString("Config", "RollupPaintArea", "pnt_roll.bmp", buffer, size, iniFile);
    if (buffer && size > 0) mbcs::ToUpper(buffer);
    return length;
}

int CfgGetPSResidentFont(const char *faceName, char *buffer, int size) {
    if (!CfgInit(1) || !faceName) return CopyOut("", buffer, size);
    // The face name serves as the key, and the font name is returned in the case in which it is
    // stored.
    return ReadString("PSResidentFonts", faceName, "", buffer, size, g_fntIni);
}

void CfgResetForTest(void) {
    g_located = false;
    // The generation goes up rather than back to 1, so that a number kept from before the reset
    // cannot match a later one. The count of holds is left alone, because holds still alive will
    // lower it themselves.
    ++g_stamp.generation;
    g_stamp.looked = false;
    g_reported = false;
    g_configDir[0] = g_appIni[0] = g_prnIni[0] = g_fntIni[0] = '\0';
    for (CachedSetting *s :
         {&g_useClipping, &g_fontRasterizer, &g_bigPalette, &g_ttfOptimization, &g_3dLook, &g_assert}) {
        *s = CachedSetting{false, false, 0};
    }
    for (DirectoryKey *dir : g_directoryKeys) {
        dir->value[0] = '\0';
        dir->length = -1;
    }
}
