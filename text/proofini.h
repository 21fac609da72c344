/* The proofing settings: the proofing language, the user-file name, two options and
 * the enabled state of each personal dictionary, kept in a settings file of their own
 * in the configuration directory. File, section and key names are resource strings. */
#ifndef NORVA_PROOFINI_H
#define NORVA_PROOFINI_H

#include <windows.h>

#include "base/base.h"
#include "classlib/core/clscore.h"

/* Number of proofing languages; PROOF_LANGUAGE_NONE stands for none. */
constexpr int PROOF_LANGUAGE_COUNT = 20;
constexpr int PROOF_LANGUAGE_NONE = 20;

/* A resource string as the proofing sources pass it on. */
inline CString ProofStr(UINT id) { return CString(LoadStr(id)); }

/* Configuration directory + the settings file's name; located on the first use and
 * then kept for the process. */
const CString &ProofIniPath(void);

/* Low layer over the private settings file. */
BOOL WriteProofIniString(const char *section, const char *key, const char *text);
int ReadProofIniInt(const char *section, const char *key, int defaultValue);
int ReadProofIniString(const char *section, const char *key, const char *defaultValue, char *buffer, int size);
BOOL WriteProofSettingInt(const CString &section, const CString &key, int value);
BOOL WriteProofSettingString(const CString &section, const CString &key, const CString &text);
int ReadProofSettingInt(const CString &section, const CString &key, int defaultValue);
void ReadProofSettingString(const CString &section, const CString &key, const CString &defaultValue,
                            CString &result);

/* The language index 0 to 19 whose display name is stored, or PROOF_LANGUAGE_NONE. */
int ReadProofLanguage(void);
BOOL WriteProofLanguage(int language);
BOOL WriteUserFileName(const CString &name);
/* The reads return 0 or 1 (1 when absent). */
int ReadProofOption(void);
BOOL WriteProofOption(int flag);
int ReadPersonalDictOption(void);
BOOL WritePersonalDictOption(int flag);
/* 0 when absent. */
int ReadDictionaryEnabled(const CString &name);
BOOL WriteDictionaryEnabled(const CString &name, int flag);

/* The display name of a language index (0 to 20). */
CString ProofLanguageName(int language);

#endif
