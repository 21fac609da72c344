/*
 * Turns typed proofing settings into text entries of a private profile file and back. The typed
 * functions pass through three low-level calls, and these ask ProofIniPath for the file on every
 * access. Flags are normalised to 0 or 1 in both directions. The language is stored as its display
 * name, so reading it back means matching text against the name resources, and a changed name
 * resource changes which stored entries are recognised. The path and its built flag are the state
 * kept between calls.
 */
#include "text/proofini.h"

#include <cstdio>

#include "base/base.h"
#include "resources/resource.h"

namespace {

CString g_iniPath;
// Set only once the configuration directory was found; while false, g_iniPath is a provisional
// value that the next call rebuilds.
bool g_iniPathBuilt = false;

}  // namespace

const CString &ProofIniPath(void) {
    if (!g_iniPathBuilt) {
        /* Without a configuration the bare name stands in (the system's own folder)
         * and the directory is looked for again on the next use. */
        char dir[MAX_PATH];
        const bool located = CfgGetConfigDir(dir, sizeof dir) > 0;
        // The file name is appended without a separator, so the directory has to arrive with its
        // trailing backslash.
        g_iniPath = CString(located ? dir : "") + LoadStr(IDS_PROOF_INI_FILE_NAME);
        g_iniPathBuilt = located;
    }
    return g_iniPath;
}

BOOL WriteProofIniString(const char *section, const char *key, const char *text) {
    return WritePrivateProfileStringA(section, key, text, ProofIniPath());
}

int ReadProofIniInt(const char *section, const char *key, int defaultValue) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, ProofIniPath()));
}

int ReadProofIniString(const char *section, const char *key, const char *defaultValue, char *buffer, int size) {
    return static_cast<int>(GetPrivateProfileStringA(section, key, defaultValue, buffer, size, ProofIniPath()));
}

BOOL WriteProofSettingInt(const CString &section, const CString &key, int value) {
    char text[256];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteProofIniString(section, key, text);
}

BOOL WriteProofSettingString(const CString &section, const CString &key, const CString &text) {
    return WriteProofIniString(section, key, text);
}

int ReadProofSettingInt(const CString &section, const CString &key, int defaultValue) {
    return ReadProofIniInt(section, key, defaultValue);
}

void ReadProofSettingString(const CString &section, const CString &key, const CString &defaultValue,
                            CString &result) {
    // Holds 255 characters and the terminator; a longer stored text comes back cut to that length.
    char buffer[256];
    ReadProofIniString(section, key, defaultValue, buffer, sizeof buffer);
    result = buffer;
}

CString ProofLanguageName(int language) {
    // Any index outside 0 to 20 takes the name of PROOF_LANGUAGE_NONE, which keeps the resource id
    // inside the block of 21 names.
    if (language < 0 || language > PROOF_LANGUAGE_NONE) language = PROOF_LANGUAGE_NONE;
    return ProofStr(IDS_PROOF_LANGUAGE_NAMES + language);
}

int ReadProofLanguage(void) {
    CString stored;
    // A missing entry reads as the name of language 5, not as no language.
    ReadProofSettingString(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_LANGUAGE_KEY),
                           ProofLanguageName(5), stored);
    stored.MakeUpper();
    /* The whole name first: several names share their first two letters, and the
     * lower index would take the setting of the higher one. */
    for (int i = 0; i < PROOF_LANGUAGE_COUNT; ++i) {
        CString name = ProofLanguageName(i);
        name.MakeUpper();
        if (!name.IsEmpty() && name == stored) return i;
    }
    // Second pass for texts that match no whole name: a stored "ENX" would accept a name "ENGLISH"
    // because both start with "EN", and a stored "E" compares one letter only. The lowest matching
    // index wins.
    for (int i = 0; i < PROOF_LANGUAGE_COUNT; ++i) {
        CString name = ProofLanguageName(i);
        name.MakeUpper();
        /* Two letters, or fewer when a text is shorter; an empty text matches none. */
        int n = 2;
        if (name.GetLength() < n) n = name.GetLength();
        if (stored.GetLength() < n) n = stored.GetLength();
        if (n > 0 && name.Left(n) == stored.Left(n)) return i;
    }
    return PROOF_LANGUAGE_NONE;
}

BOOL WriteProofLanguage(int language) {
    return WriteProofSettingString(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_LANGUAGE_KEY),
                                   ProofLanguageName(language));
}

BOOL WriteUserFileName(const CString &name) {
    return WriteProofSettingString(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_USER_FILE_KEY), name);
}

int ReadProofOption(void) {
    // Any stored number other than 0 counts as 1, so callers can compare the answer with 1
    // directly.
    return ReadProofSettingInt(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_OPTION_KEY), 1) != 0 ? 1 : 0;
}

BOOL WriteProofOption(int flag) {
    return WriteProofSettingInt(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_OPTION_KEY), flag ? 1 : 0);
}

int ReadPersonalDictOption(void) {
    return ReadProofSettingInt(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_DICT_OPTION_KEY), 1) != 0 ? 1 : 0;
}

BOOL WritePersonalDictOption(int flag) {
    return WriteProofSettingInt(ProofStr(IDS_PROOF_INI_SECTION), ProofStr(IDS_PROOF_INI_DICT_OPTION_KEY), flag ? 1 : 0);
}

int ReadDictionaryEnabled(const CString &name) {
    return ReadProofSettingInt(ProofStr(IDS_PROOF_INI_DICT_SECTION), name, 0) != 0 ? 1 : 0;
}

BOOL WriteDictionaryEnabled(const CString &name, int flag) {
    return WriteProofSettingInt(ProofStr(IDS_PROOF_INI_DICT_SECTION), name, flag ? 1 : 0);
}
