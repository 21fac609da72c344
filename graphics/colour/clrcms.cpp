// Colour-management settings, the profile file and the use-counted engine hookup.
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcmsrecord.h"
#include "graphics/colour/clrcmspriv.h"
#include "base/base.h"
#include "resources/resource.h"
#include "graphics/colour/palpriv.h"

// Reads the colour-management settings and the profile file they name, and connects the program to
// the colour engine through one shared state, g_cms. The first CmsCreateSettings starts the engine
// hookup and the last CmsDestroySettings stops it, with g_cms.users counting the settings in
// between. A transform is made on demand: its chunk is copied from the profile into a file of its
// own, that file is opened in the engine, and CmsBuildTables may run a grid of colours through it
// to fill lookup tables. Side states and proof kind are remembered until the settings generation
// changes.
CmsHookup g_cms = {0, nullptr, {}, CMS_SIDE_UNREAD, CMS_SIDE_UNREAD, CMS_SIDE_UNREAD, 0, 0, 0, 0, 0,
                   {CLR_RGB, 5, 0, {0, 255, 0, 0}}};

namespace {

CmsSettings *g_defaultSettings = nullptr;
CmsSettings *g_separationsSettings = nullptr;
CmsPaletteReleaseProc g_paletteRelease = nullptr;

const char kEngineFile[] = "CMSLibSF";

// Kind and file ids per slot; 0 where a slot has none.
const int kKindIds[CMS_SLOT_COUNT] = {14810, 14811, 14815, 14814, 14817, 14816, 14813, 14812, 14819,
                                      14826, 14825, 14828, 14827, 14824, 14823, 14830, 14833, 14821,
                                      14820, 14832, 14831, 14818, 14829, 14834, 14835, 0};
// Runs parallel to kKindIds: the same index gives the file in the colour directory that holds the
// slot's transform. The final 0 marks a slot without a file, which CmsDeleteTransformFiles skips
// and CmsEnsureTransform refuses through kKindIds.
const int kFileIds[CMS_SLOT_COUNT] = {14848, 14849, 14851, 14850, 14855, 14854, 14853, 14852, 14857,
                                      14865, 14863, 14868, 14867, 14866, 14864, 14870, 14881, 14861,
                                      14860, 14880, 14873, 14856, 14869, 14858, 14859, 0};

void AppIni(char *path) { CfgGetAppIniPath(path, MAX_PATH); }

// Writes the directory to path, which must hold MAX_PATH bytes. It is emptied before the lookup,
// and several callers test path[0] instead of the return value.
int ColourDir(char *path) {
    char ini[MAX_PATH];
    AppIni(ini);
    char section[64], key[64];
    lstrcpynA(section, LoadStr(IDS_CMS_DIR_SECTION), sizeof section);
    lstrcpynA(key, LoadStr(IDS_CMS_COLOR_DIR_KEY), sizeof key);
    path[0] = '\0';
    return IniGetPath(section, key, "", path, MAX_PATH, ini);
}

// With no colour directory set, the path is the bare file name. The strncat limit keeps room for
// the terminating null: after a 20-character directory, at most 260 - 20 - 1 = 239 characters are
// added.
void SlotFilePath(int slot, char *path) {
    ColourDir(path);
    if (path[0] != '\0') PathAddBackslash(path);
    std::strncat(path, LoadStr(kFileIds[slot]), MAX_PATH - std::strlen(path) - 1);
}

void ReadSetting(int key, char *out, int size, const char *defaultValue) {
    char ini[MAX_PATH], section[64], name[64];
    AppIni(ini);
    lstrcpynA(section, LoadStr(IDS_CMS_SECTION), sizeof section);
    lstrcpynA(name, LoadStr(key), sizeof name);
    GetPrivateProfileStringA(section, name, defaultValue, out, size, ini);
}

// Short identifiers are padded with spaces, as RIFF requires: "ab" becomes 'a', 'b', ' ', ' '.
// Characters after the fourth are ignored.
FOURCC Fourcc(const char *text) {
    char id[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i] != '\0'; ++i) id[i] = text[i];
    return mmioFOURCC(id[0], id[1], id[2], id[3]);
}

// Descends into the profile form and then into the chunk; 0 when it is there.
int FindChunk(HMMIO file, const char *kindId, MMCKINFO *chunk) {
    MMCKINFO form = {};
    // Earlier reads leave the position anywhere in the file, so each search starts again from the
    // beginning. On success the position is at the first data byte of the chunk, and
    // CmsReadProfileHeader and CmsExtractChunk read from there without seeking.
    mmioSeek(file, 0, SEEK_SET);
    form.fccType = Fourcc(LoadStr(IDS_CMS_PROFILE_FORM));
    if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return -5;
    std::memset(chunk, 0, sizeof *chunk);
    chunk->ckid = Fourcc(kindId);
    if (mmioDescend(file, chunk, &form, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return -5;
    // A chunk that claims more than its form holds is damaged.
    if (chunk->dwDataOffset + chunk->cksize > form.dwDataOffset + form.cksize) return -5;
    return 0;
}

// The side states and the proof kind are asked for on every conversion; reading the
// settings and opening the profile again each time cost far more than the conversion. What
// was read, a missing profile included, is kept until the hookup starts, the states are
// reset or the settings change (CfgSettingsGeneration).
struct ProfileMemory {
    unsigned generation;  // of the settings the states were read from
    bool missing;         // the named profile could not be had
};
ProfileMemory g_profileMemory = {0, false};

// Sets everything remembered about the profile back to unread. Clearing missing matters as much as
// the states: while it is set, OpenNamedProfile does not try the disk at all.
void ForgetProfile() {
    g_cms.proofKindRead = 0;
    g_cms.rgbState = g_cms.cmykState = g_cms.thirdState = CMS_SIDE_UNREAD;
    g_profileMemory.missing = false;
}

// Forgets what was read when the settings changed since.
void FollowSettings() {
    // The generation is stored before forgetting, so one change of the settings costs one new
    // read. Questions asked under the same generation return above with the remembered answers.
    const unsigned generation = CfgSettingsGeneration();
    if (generation == g_profileMemory.generation) return;
    g_profileMemory.generation = generation;
    ForgetProfile();
}

// Opens the profile the settings name; false, with no file, when it cannot be had.
bool OpenNamedProfile(HMMIO *file) {
    *file = nullptr;
    // A failed attempt is remembered, so a missing or damaged profile costs one try and not one
    // for each conversion.
    if (g_profileMemory.missing) return false;
    char path[MAX_PATH];
    int readOnly = 0;
    if (CmsGetProfilePath(path) && CmsOpenProfileFile(path, file, &readOnly) == 0) return true;
    g_profileMemory.missing = true;
    return false;
}

// Fills all three side states from one read of the header. When no profile can be had they stay
// unread, and a profile that opens but has no readable header counts as having every side present.
void ReadSideStates() {
    if (g_cms.rgbState != CMS_SIDE_UNREAD && g_cms.cmykState != CMS_SIDE_UNREAD) return;
    HMMIO file = nullptr;
    if (!OpenNamedProfile(&file)) return;
    CmsProfileHeader header;
    if (CmsReadProfileHeader(file, &header) == 0) {
        g_cms.thirdState = header.thirdState;
        g_cms.rgbState = header.rgbState;
        g_cms.cmykState = header.cmykState;
    } else {
        g_cms.thirdState = g_cms.rgbState = g_cms.cmykState = CMS_SIDE_PRESENT;
    }
    mmioClose(file, 0);
}

// Returns 1 when the engine is ready and 0 after undoing its own allocation. The user count is
// left to CmsCreateSettings, which raises it only once its own memory is there too.
int StartHookup() {
    ForgetProfile();
    if (CmsEngineCheck() != 0) {
        UiMessageBox(nullptr, ClrMessageText(IDS_CMS_ENGINE_UNUSABLE, "The colour-management engine cannot be used."), "",
                     MB_TASKMODAL | MB_OK);
        return 0;
    }
    // One handle per slot, zeroed, because StopHookup closes just the handles that are not null
    // and CmsEnsureTransform reads null as not opened.
    g_cms.handles = static_cast<CmsHandle *>(std::calloc(CMS_SLOT_COUNT, sizeof(CmsHandle)));
    if (g_cms.handles == nullptr) {
        CmsEngineClose();
        return 0;
    }
    char dir[MAX_PATH], path[MAX_PATH];
    ColourDir(dir);
    lstrcpynA(path, dir, MAX_PATH);
    if (path[0] != '\0') PathAddBackslash(path);
    std::strncat(path, kEngineFile, MAX_PATH - std::strlen(path) - 1);
    const DWORD attributes = GetFileAttributesA(path);
    // A directory that happens to carry the engine's name does not count as the engine file. Only
    // when a plain file is there is CmsEngineOpen tried; both failures lead to the same message.
    const bool present = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!present || CmsEngineOpen(dir) != 0) {
        char text[2 * MAX_PATH + 128];
        std::snprintf(text, sizeof text,
                      ClrMessageText(IDS_CMS_ENGINE_MISSING, "The colour-management engine %s was not found in %s."),
                      kEngineFile, dir);
        UiMessageBox(nullptr, text, "", MB_TASKMODAL | MB_OK);
        std::free(g_cms.handles);
        g_cms.handles = nullptr;
        return 0;
    }
    static const CmsPrimary kPrimaries[3] = {
        {0.6397516f, 0.3307453f, 0, 0}, {0.3003356f, 0.5998322f, 0, 0}, {0.1497878f, 0.0599151f, 0, 0}};
    static const float kGammas[3] = {2.2f, 2.2f, 2.2f};
    CmsEngineSetDisplay(kPrimaries, 6500, 1, kGammas);
    // Clears the ready and failed marks of an earlier hookup, so each transform gets a new try.
    // The table pointers may be overwritten here because StopHookup has already freed them through
    // FreeTables.
    std::memset(g_cms.records, 0, sizeof g_cms.records);
    return 1;
}

// Nulls each pointer after freeing it, so a second call does no harm and CmsSetSlot can tell from
// planes[0] that the tables have to be built again.
void FreeTables(CmsTransformRecord *record) {
    for (uint8_t *&plane : record->planes) {
        std::free(plane);
        plane = nullptr;
    }
    record->planeSize = 0;
}

int StopHookup() {
    // When the engine refuses to close, nothing else is released and 0 goes back.
    // CmsDestroySettings then keeps both the settings and the user count, so the caller can try
    // again later.
    if (CmsEngineClose() != 0) return 0;
    if (g_cms.handles != nullptr) {
        for (int slot = 0; slot < CMS_SLOT_COUNT; ++slot) {
            if (g_cms.handles[slot] != nullptr) CmsCloseProfile(g_cms.handles[slot]);
        }
        std::free(g_cms.handles);
        g_cms.handles = nullptr;
    }
    // Comes after the loop that closes the profiles, since the files removed here are the ones
    // those handles were opened from.
    CmsDeleteTransformFiles(0);
    for (CmsTransformRecord &record : g_cms.records) FreeTables(&record);
    if (g_paletteRelease != nullptr) g_paletteRelease();
    char text[64] = "";
    // The gamut colour outlives the hookup as text in the ini file; CmsCreateSettings reads the
    // same key when settings are next created.
    ClrFormatText(&g_cms.gamutColor, text);
    char ini[MAX_PATH], section[64], key[64];
    AppIni(ini);
    lstrcpynA(section, LoadStr(IDS_CMS_SECTION), sizeof section);
    lstrcpynA(key, LoadStr(IDS_CMS_GAMUT_COLOR_KEY), sizeof key);
    if (ini[0] != '\0') {
        WritePrivateProfileStringA(section, key, text, ini);
        CfgNoteSettingsWritten();
    }
    return 1;
}

}  // namespace

/* ---- Settings --------------------------------------------------------------------------- */

CmsSettings *CmsCreateSettings(void) {
    // Only the first user starts the hookup. If the allocation below then fails while the count is
    // still 0, the hookup is stopped again, as no later CmsDestroySettings would do it.
    if (g_cms.users == 0 && !StartHookup()) return nullptr;
    char text[64];
    ReadSetting(IDS_CMS_RENDER_MODE_KEY, text, sizeof text, "0");
    g_cms.fixedRenderMode = std::atoi(text);
    // The render mode is shared by all settings, so creating another one also drops a mode set
    // through CmsSetRenderMode or CmsSwapRenderMode.
    g_cms.renderMode = g_cms.fixedRenderMode;
    CmsSettings *settings = static_cast<CmsSettings *>(std::calloc(1, sizeof(CmsSettings)));
    if (settings == nullptr) {
        if (g_cms.users == 0) StopHookup();
        return nullptr;
    }
    ++g_cms.users;
    // -1 equals no mode, so CmsSetSlot cannot return early in the next loop. With the 0 left by
    // calloc, slot 23 would look already set and stay 0, where it should go through the
    // redirection to 1.
    for (int32_t &slot : settings->slot) slot = -1;
    for (int slot = 0; slot < CMS_SLOT_COUNT; ++slot) CmsSetSlot(settings, slot, 0);
    settings->displayProof = 0;
    g_cms.gamutMarking = 0;
    ClrColor green = {CLR_RGB, 5, 0, {0, 255, 0, 0}};
    ReadSetting(IDS_CMS_GAMUT_COLOR_KEY, text, sizeof text, "");
    ClrParseText(&green, text);
    ClrConvert(&g_cms.gamutColor, CLR_RGB, &green);
    return settings;
}

// The hookup is stopped before the last settings are freed, and a refusal leaves them valid and
// still counted. Returns 0 for null or for that refusal, otherwise 1.
int CmsDestroySettings(CmsSettings *settings) {
    if (settings == nullptr) return 0;
    if (g_cms.users == 1 && !StopHookup()) return 0;
    if (g_cms.users > 0) --g_cms.users;
    std::free(settings);
    return 1;
}

// Modes that a slot does not support are replaced and the loop runs again with the new one. For
// slot 23, mode 0 becomes 2, and as 23 is listed in kNoTables, 2 becomes 1, which is stored. An
// invalid slot, null settings or an unknown mode change nothing and still return 1.
int CmsSetSlot(CmsSettings *settings, int slot, int mode) {
    if (settings == nullptr || slot < 0 || slot >= CMS_SLOT_COUNT) return 1;
    for (;;) {
        if (settings->slot[slot] == mode) return 1;
        if (mode == 0) {
            if (slot == 23) {
                mode = 2;
                continue;
            }
            settings->slot[slot] = 0;
        } else if (mode == 1) {
            settings->slot[slot] = 1;
        } else if (mode == 2) {
            static const int kNoTables[] = {0, 2, 3, 9, 10, 17, 18, 19, 20, 23, 24};
            bool none = false;
            for (int s : kNoTables) none = none || s == slot;
            if (none) {
                mode = 1;
                continue;
            }
            // Tables belong to the shared record and not to these settings, so they are built only
            // if no other settings have had them built since the hookup started.
            if (g_cms.records[slot].planes[0] == nullptr) CmsBuildTables(slot);
            settings->slot[slot] = 2;
        }
        return 1;
    }
}

void CmsSetDisplayProof(CmsSettings *settings, int value) {
    if (settings != nullptr) settings->displayProof = value;
}

int CmsSetIntent(CmsSettings *settings, int value) {
    if (settings == nullptr) return 0;
    const int previous = settings->intent;
    // A forced render mode wins over the caller's value: mode 1 stores 0 and mode 2 stores 1,
    // whatever was asked for. Other modes store the value as given.
    settings->intent = g_cms.renderMode == 1 ? 0 : g_cms.renderMode == 2 ? 1 : value;
    return previous;
}

// The forced modes are checked here again because the render mode may have changed since
// CmsSetIntent stored the intent. Without settings and without a forced mode the answer is 1.
int CmsGetIntent(const CmsSettings *settings) {
    if (g_cms.renderMode == 2) return 1;
    if (g_cms.renderMode == 1) return 0;
    return settings != nullptr ? settings->intent : 1;
}

// Changes the mode even when the ini file fixes one, and returns the old mode so the caller can
// put it back. CmsSetRenderMode is the variant that respects a fixed mode.
int CmsSwapRenderMode(int mode) {
    const int previous = g_cms.renderMode;
    g_cms.renderMode = mode;
    return previous;
}

void CmsSetRenderMode(int mode) {
    if (g_cms.fixedRenderMode == 0) CmsSwapRenderMode(mode);
}

void CmsRestoreRenderMode(void) { CmsSwapRenderMode(g_cms.fixedRenderMode); }
int CmsGetGamutMarking(void) { return g_cms.gamutMarking; }
void CmsClearGamutMarking(void) { g_cms.gamutMarking = 0; }
const ClrColor *CmsGetGamutColor(void) { return &g_cms.gamutColor; }

// Stores the pointers only. No use is counted for them and CmsDestroySettings does not reset them,
// so whoever destroys shared settings has to replace them here first.
void CmsSetSharedSettings(CmsSettings *defaults, CmsSettings *separations) {
    g_defaultSettings = defaults;
    g_separationsSettings = separations;
}
CmsSettings *CmsGetDefaultSettings(void) { return g_defaultSettings; }
CmsSettings *CmsGetSeparationsSettings(void) { return g_separationsSettings; }

// The procedure runs in StopHookup after the lookup tables are freed; null means none. The
// previous one is returned so that it can be restored.
CmsPaletteReleaseProc CmsSetPaletteReleaseProc(CmsPaletteReleaseProc proc) {
    CmsPaletteReleaseProc old = g_paletteRelease;
    g_paletteRelease = proc;
    return old;
}

int CmsGetUserCount(void) { return g_cms.users; }

void CmsSetSideStatesForTest(int rgb, int cmyk) {
    g_cms.rgbState = rgb;
    g_cms.cmykState = cmyk;
    g_cms.proofKindRead = 0;
    g_profileMemory.missing = false;
    // Takes over the current generation. Otherwise the next question would go through
    // FollowSettings, see a change and throw the states set here away.
    g_profileMemory.generation = CfgSettingsGeneration();
}

/* ---- Profile ----------------------------------------------------------------------------- */

int CmsGetProfilePath(char *path) {
    if (ColourDir(path) == 0 || path[0] == '\0') return 0;
    PathAddBackslash(path);
    char name[MAX_PATH];
    CmsReadProfileSetting(name);
    std::strncat(path, name, MAX_PATH - std::strlen(path) - 1);
    return 1;
}

int CmsReadProfileSetting(char *name) {
    char ini[MAX_PATH], section[64], key[64];
    AppIni(ini);
    lstrcpynA(section, LoadStr(IDS_CMS_SECTION), sizeof section);
    lstrcpynA(key, LoadStr(IDS_CMS_PROFILE_KEY), sizeof key);
    GetPrivateProfileStringA(section, key, "", name, MAX_PATH, ini);
    return name[0] != '\0' ? 1 : 0;
}

// Returns 0 with an open file that the caller must close with mmioClose, -13 when it cannot be
// opened, or -17 when the form is absent or damaged. Writing is tried first, and readOnly tells
// that only the second, read-only attempt was left.
int CmsOpenProfileFile(const char *path, HMMIO *file, int *readOnly) {
    *file = nullptr;
    *readOnly = 0;
    char name[MAX_PATH];
    lstrcpynA(name, path, MAX_PATH);
    HMMIO handle = mmioOpenA(name, nullptr, MMIO_READWRITE | MMIO_DENYNONE);
    if (handle == nullptr) {
        handle = mmioOpenA(name, nullptr, MMIO_READ | MMIO_DENYNONE);
        *readOnly = 1;
    }
    if (handle == nullptr) return -13;
    MMCKINFO form = {};
    form.fccType = Fourcc(LoadStr(IDS_CMS_PROFILE_FORM));
    // A form that claims more bytes than the file holds is damaged.
    const LONG fileSize = mmioSeek(handle, 0, SEEK_END);
    mmioSeek(handle, 0, SEEK_SET);
    // dwDataOffset is where the form's data begins, 8 for a form at the start of the file. With a
    // cksize of 100 the file must therefore hold at least 108 bytes.
    if (mmioDescend(handle, &form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR || fileSize < 0 ||
        form.dwDataOffset + form.cksize > static_cast<DWORD>(fileSize)) {
        mmioClose(handle, 0);
        return -17;
    }
    *file = handle;
    return 0;
}

int CmsReadProfileHeader(HMMIO file, CmsProfileHeader *header) {
    if (file == nullptr) return -5;
    MMCKINFO chunk;
    if (FindChunk(file, LoadStr(IDS_CMS_PROFILE_HEADER), &chunk) != 0) return -5;
    if (chunk.cksize < sizeof *header) return -5;
    if (mmioRead(file, reinterpret_cast<HPSTR>(header), sizeof *header) != static_cast<LONG>(sizeof *header)) return -5;
    // The names come straight from the file and may fill their fields without a terminator.
    // CmsGetProfileName prints them with %s and relies on these two zeros.
    header->name1[39] = '\0';
    header->name2[39] = '\0';
    return 0;
}

// The caller's buffer needs 80 bytes: two names of up to 39 characters, a space and the
// terminating null. On failure the text is empty and 0 is returned.
int CmsGetProfileName(char *text) {
    text[0] = '\0';
    char path[MAX_PATH];
    if (!CmsGetProfilePath(path)) return 0;
    HMMIO file;
    int readOnly;
    if (CmsOpenProfileFile(path, &file, &readOnly) != 0) return 0;
    CmsProfileHeader header;
    const int read = CmsReadProfileHeader(file, &header);
    mmioClose(file, 0);
    if (read != 0) return 0;
    std::sprintf(text, "%s %s", header.name1, header.name2);
    return 1;
}

// The result is the stored kind turned round: 0 in the header gives 1, any other value gives 0. An
// unreadable header is stored as 1, so it gives 0, just as a profile that cannot be opened does.
int CmsProfileProofKind(void) {
    FollowSettings();
    if (!g_cms.proofKindRead) {
        HMMIO file;
        if (!OpenNamedProfile(&file)) return 0;
        CmsProfileHeader header;
        g_cms.proofKind = CmsReadProfileHeader(file, &header) == 0 ? header.proofKind : 1;
        g_cms.proofKindRead = 1;
        mmioClose(file, 0);
    }
    return g_cms.proofKind == 0 ? 1 : 0;
}

int CmsRgbSideUsable(void) {
    FollowSettings();
    if (g_cms.rgbState == CMS_SIDE_UNREAD) ReadSideStates();
    // Only a side marked absent is refused. A state that is still unread because no profile could
    // be opened counts as usable.
    return g_cms.rgbState != CMS_SIDE_ABSENT ? 1 : 0;
}

int CmsCmykSideUsable(void) {
    FollowSettings();
    if (g_cms.cmykState == CMS_SIDE_UNREAD) ReadSideStates();
    return g_cms.cmykState != CMS_SIDE_ABSENT ? 1 : 0;
}

int CmsExtractChunk(HMMIO file, const char *kindId, const char *path) {
    MMCKINFO chunk;
    if (file == nullptr || FindChunk(file, kindId, &chunk) != 0) return -5;
    // The chunk is copied in pieces, and the buffer is halved until malloc succeeds, down to 4
    // bytes at the least. With the full size, a chunk of 70000 bytes goes out as 32000, 32000 and
    // 6000.
    uint32_t size = 32000;
    char *buffer = nullptr;
    while (size >= 4 && (buffer = static_cast<char *>(std::malloc(size))) == nullptr) size /= 2;
    if (buffer == nullptr) return -3;
    HANDLE out = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        std::free(buffer);
        return -6;
    }
    int result = 0;
    for (uint32_t left = chunk.cksize; left > 0 && result == 0;) {
        const uint32_t piece = left < size ? left : size;
        DWORD written = 0;
        if (mmioRead(file, buffer, static_cast<LONG>(piece)) != static_cast<LONG>(piece)) {
            result = -5;
        } else if (!WriteFile(out, buffer, piece, &written, nullptr) || written != piece) {
            result = -6;
        }
        left -= piece;
    }
    CloseHandle(out);
    std::free(buffer);
    // A partly written file would look like a finished transform to whoever opens it next, so it
    // is removed on any read or write error.
    if (result != 0) DeleteFileA(path);
    return result;
}

int CmsOpenTransform(const char *path, int slot) {
    CmsHandle handle = CmsOpenProfile(path);
    if (handle == nullptr) return -2;
    if (g_cms.handles != nullptr) g_cms.handles[slot] = handle;
    return 0;
}

int CmsCreateTransform(const char *kindId, int slot) {
    char path[MAX_PATH];
    HMMIO file;
    int readOnly;
    if (!CmsGetProfilePath(path) || CmsOpenProfileFile(path, &file, &readOnly) != 0) return 0;
    char transform[MAX_PATH];
    SlotFilePath(slot, transform);
    const int extracted = CmsExtractChunk(file, kindId, transform);
    // The profile is needed only for the extraction. From here on the engine works with the
    // extracted file, which stays in the colour directory until CmsDeleteTransformFiles removes
    // it.
    mmioClose(file, 0);
    return extracted == 0 && CmsOpenTransform(transform, slot) == 0 ? 1 : 0;
}

// Opens the slot's transform at the first request and remembers the outcome either way. A failed
// one is not tried again until StartHookup clears the records.
int CmsEnsureTransform(int slot) {
    if (slot < 0 || slot >= CMS_SLOT_COUNT || kKindIds[slot] == 0 || g_cms.handles == nullptr) return 0;
    CmsTransformRecord &record = g_cms.records[slot];
    if (!record.ready && !record.failed) {
        int ok;
        // These two kinds, slots 23 and 24, are not chunks of the profile: their files are opened
        // directly from the colour directory.
        if (kKindIds[slot] == 14834 || kKindIds[slot] == 14835) {
            char path[MAX_PATH];
            SlotFilePath(slot, path);
            ok = CmsOpenTransform(path, slot) == 0;
        } else {
            char kind[8];
            lstrcpynA(kind, LoadStr(kKindIds[slot]), sizeof kind);
            ok = CmsCreateTransform(kind, slot);
        }
        record.ready = ok ? 1 : 0;
        record.failed = ok ? 0 : 1;
    }
    return record.ready && g_cms.handles[slot] != nullptr ? 1 : 0;
}

int CmsBuildTables(int slot) {
    if (slot < 0 || slot >= CMS_SLOT_COUNT) return 0;
    const bool rgbGrid = slot == 1 || slot == 4 || slot == 5 || slot == 11 || slot == 12;
    const bool cmykGrid = slot == 7 || slot == 8 || slot == 14 || slot == 15;
    const bool bothSides = slot == 4 || slot == 5 || cmykGrid || slot == 11 || slot == 12 || slot == 21;
    if (bothSides && !(CmsRgbSideUsable() && CmsCmykSideUsable())) return 0;
    if (slot == 1 && !CmsRgbSideUsable()) return 0;
    // Slots without a grid, such as 21, need no tables. Once the sides they depend on are usable,
    // that counts as success.
    if (!rgbGrid && !cmykGrid) return 1;
    if (!CmsEnsureTransform(slot)) return 0;
    CmsTransformRecord &record = g_cms.records[slot];
    FreeTables(&record);
    // An RGB grid has 32 steps for each of 3 channels, 32 * 32 * 32 = 32768 entries. A CMYK grid
    // has 16 steps for each of 4 inks, 16 * 16 * 16 * 16 = 65536.
    const uint32_t size = rgbGrid ? 32768u : 65536u;
    uint8_t *in[4] = {};
    bool ok = true;
    // After a failed malloc the && skips the remaining ones. Their pointers are still null, from
    // FreeTables for the record and from the initialiser for in, so the cleanup below can free
    // them all.
    for (uint8_t *&plane : record.planes) ok = ok && (plane = static_cast<uint8_t *>(std::malloc(size))) != nullptr;
    if (cmykGrid) {
        for (uint8_t *&plane : in) ok = ok && (plane = static_cast<uint8_t *>(std::malloc(size))) != nullptr;
    }
    if (!ok) {
        for (uint8_t *plane : in) std::free(plane);
        FreeTables(&record);
        ErrorBox(1000, "clrcms.cpp", 2816, nullptr, 1);
        return 0;
    }
    record.planeSize = size;
    if (rgbGrid) {
        // The index packs 5 bits per channel, lowest bits in plane 0. Entry 3137 = 1 + 2 * 32 + 3
        // * 1024 gets 8, 16 and 24 in planes 0, 1 and 2. The transform then overwrites the planes
        // in place, so the index alone still tells the input colour.
        for (uint32_t i = 0; i < size; ++i) {
            record.planes[0][i] = static_cast<uint8_t>((i & 31) * 8);
            record.planes[1][i] = static_cast<uint8_t>(((i >> 5) & 31) * 8);
            record.planes[2][i] = static_cast<uint8_t>(((i >> 10) & 31) * 8);
        }
        uint8_t *channels[3] = {record.planes[2], record.planes[1], record.planes[0]};
        CmsTransformPixels(g_cms.handles[slot], static_cast<int>(size), channels, 1, channels, 1);
    } else {
        for (uint32_t i = 0; i < size; ++i) {
            // Each ink takes 4 bits of the index, ink 0 the lowest. Entry 0x4321 gets 16, 32, 48
            // and 64.
            for (int k = 0; k < 4; ++k) in[k][i] = static_cast<uint8_t>(((i >> (4 * k)) & 15) * 16);
        }
        uint8_t *outputs[3] = {record.planes[2], record.planes[1], record.planes[0]};
        CmsTransformPixels(g_cms.handles[slot], static_cast<int>(size), in, 1, outputs, 1);
        for (uint8_t *plane : in) std::free(plane);
    }
    return 1;
}

// A nonzero fromTemp clears the temporary directory instead of the colour directory. Three further
// files that belong to no slot go as well.
void CmsDeleteTransformFiles(int fromTemp) {
    char dir[MAX_PATH];
    if (fromTemp) {
        GetTempPathA(MAX_PATH, dir);
    } else {
        ColourDir(dir);
    }
    if (dir[0] != '\0') PathAddBackslash(dir);
    auto remove = [&dir](int id) {
        char path[MAX_PATH];
        lstrcpynA(path, dir, MAX_PATH);
        std::strncat(path, LoadStr(id), MAX_PATH - std::strlen(path) - 1);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) MmioDeleteFile(path);
    };
    for (int id : kFileIds) {
        if (id != 0) remove(id);
    }
    for (int id : {IDS_CMS_FILE_50, IDS_CMS_FILE_51, IDS_CMS_FILE_52}) remove(id);
}

namespace {

// The leading words of the default colour-management record and of the display
// description: signature, version, record size, 0, flags; RGB-to-XYZ matrix column by
// column in 1.31 fixed point; three gammas of 2.2 in 16.16; enabled.
const int32_t kCmsDefaults[18] = {20560, 1024, 328, 0, 4,
                                  884763264, 457414016, 40802188,
                                  768799168, 1535450752, 255550560,
                                  386547072, 154618816, 2039465216,
                                  144179, 144179, 144179, 1};
// Both functions below copy the words over the start of a record in one memcpy, so a field added
// or resized before rest must stop the build instead of shifting the values.
static_assert(sizeof kCmsDefaults == offsetof(ClrCmsRecord, rest), "the defaults fill the record up to its rest");

}  // namespace

int CmsInitDisplayDescription(int32_t *record) {
    if (record == nullptr) return 0;
    // Writes 18 words, 72 bytes, and leaves whatever follows in the caller's record as it was.
    // ClrDefaultCmsRecord takes the full record and zeroes it first. The gamma word 144179 is 2.2
    // * 65536, rounded down.
    std::memcpy(record, kCmsDefaults, sizeof kCmsDefaults);
    return 1;
}

int ClrDefaultCmsRecord(ClrCmsRecord *record) {
    if (record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    std::memcpy(record, kCmsDefaults, sizeof kCmsDefaults);
    return 1;
}

// The same value StartHookup gives the engine for the display; the two have to be changed
// together.
int CmsWhitePoint(void) { return 6500; }
