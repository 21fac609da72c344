/* The proofing manager: binds line breaking to the proofing-tools library
 * "vkxtpr60.dll" for hyphenation. Each text environment owns one. The library is
 * loaded by full path from the programs directory on first need and freed when the
 * session closes; its entry points are looked up before every call.
 *
 * Operations answer 0 for success and 3 for failure unless said otherwise; every
 * failure is shown at once through the message-box seam. */
#ifndef NORVA_PROOFMGR_H
#define NORVA_PROOFMGR_H

#include <windows.h>

#include <cstdint>

#include "classlib/core/clscore.h"
#include "text/prblocks.h"
#include "text/proofini.h"
#include "text/proofrdr.h"

constexpr char PROOF_LIBRARY_NAME[] = "vkxtpr60.dll";

/* Language tables: library language code and dialect word of a language index (0 to
 * 20), and the inverse. */
int ProofLanguageCode(int language);
int ProofDialectWord(int language);
int ProofLanguageFromCode(int code, int dialect);
/* Dialect index 0 to 6 and its code. */
constexpr int PROOF_DIALECT_DEFAULT = 6;
int ProofDialectCode(int dialectIndex);
int ProofDialectIndex(int language, int dialectWord);

class CProofMgr {
public:
    CProofMgr();
    ~CProofMgr();
    CProofMgr(const CProofMgr &) = delete;
    CProofMgr &operator=(const CProofMgr &) = delete;

    int SetOptions(void *callback, int hyphenate);
    /* 1 when a session is open. After a failed start the manager answers 0 without
     * trying again (and without showing the failure again) until CloseSession. */
    int OpenSession();
    int CloseSession();
    /* Characters before the last hyphenation point that is not after `limit`, or -1.
     * The low byte of each code is used. */
    int CheckWord(const uint16_t *codes, int count, int limit);

    /* The two flags the line breaker reads. */
    int IsSessionOpen() const { return m_sessionOpen; }
    int IsHyphenationOpen() const { return m_hyphenationOpen; }

    /* State the proofreader and the tests read. */
    int SessionCount() const { return m_sessionCount; }
    int CurrentLanguage() const { return m_language; }
    int DialectIndex() const { return m_dialectIndex; }
    int IsMainDatabaseOpen() const { return m_mainOpen; }
    int PersonalDictOption() const { return m_personalDictOption; }
    const CStringArray &DictionaryNames() const { return m_dictNames; }
    const CByteArray &DictionaryFlags() const { return m_dictFlags; }
    const CByteArray &DictionaryIds() const { return m_dictIds; }
    const CStringArray &UserFiles() const { return m_userFiles; }
    const CString &UserFileName() const { return m_userFileName; }
    const CString &ErrorText() const { return m_errorText; }
    /* Display names by language index: lexicon languages and the open database's. */
    const CMap<WORD, WORD, CString, LPCSTR> &LexiconLanguageNames() const { return m_languageNames; }
    const CMap<WORD, WORD, CString, LPCSTR> &DatabaseLanguageNames() const { return m_dbLanguageNames; }

    /* 1 when the result counts as success; fills the error text. */
    int CheckStatus(int32_t result, int32_t status1, int32_t status2, int32_t status3);

    /* ---- Rules, check mode and dictionaries (the proofreader's operations) ----
     * The rule operations open a session when none is open (the mode query excepted)
     * and load the library when needed; they answer 3 when either is impossible. */

    /* Check mode 0 to 2 from the library's mode word 3 to 5; 3 for any other word or a
     * failure. */
    int QueryCheckMode();
    /* Mode 0, 1 or 2 (others are sent as 1); stored when the library takes it. */
    int SetCheckMode(int mode);
    int CheckMode() const { return m_checkMode; }
    /* The library's current rule list; released with ReleaseRules. */
    int GetRules(PRRuleEntry **first);
    /* Sends every rule of an edited list when any state differs from the library's and
     * `confirm` answers nonzero for the confirmation text; nothing is sent otherwise, nor
     * without a `confirm` (the proofreader's box is the text dialogs' ProofAskYesNo). */
    typedef int (*Confirm)(UINT textId);
    int ApplyRules(const PRRuleEntry *edited, Confirm confirm);
    int GetRuleText(int ruleId, CString &text);
    int ResetRules();
    int ReleaseRules(PRRuleEntry *first);
    /* Highest rule id shown for a rule level: 50, 150, 255; 0 for another level. */
    static int ThresholdOfLevel(int level);
    /* Rules shown for a threshold: those before the first whose id exceeds it. */
    static int RulesShown(const PRRuleEntry *first, int threshold);
    int RuleLevel() const { return m_ruleLevel; }
    void SetRuleLevel(int level) { m_ruleLevel = level; }
    const CStringArray &ModeNames() const { return m_modeNames; }

    /* Flips the enabled flag of dictionary n and opens or closes it. */
    int TogglePersonalDictionary(int n);
    /* Lists a new dictionary and opens it (made empty when the file is missing); 3 for a
     * name already listed. */
    int AddPersonalDictionary(const char *name);
    /* Reopens the main database for the language of a display name; on failure the
     * previous language and user file are opened again. */
    int SetLanguageByName(const char *name);
    /* The database language chosen by its display name. */
    int SelectDatabaseLanguage(const char *name);
    int DatabaseLanguage() const { return m_dbLanguage1; }
    /* Reopens the databases with another user file and lists it. */
    int SwitchUserFile(const char *name);
    void SetPersonalDictOption(int flag) { m_personalDictOption = flag ? 1 : 0; }
    int SecondOption() const { return m_secondOption; }
    void SetSecondOption(int flag) { m_secondOption = flag ? 1 : 0; }

private:
    int LoadProofDll();
    /* Calls an entry of the library, loading it first when needed; false when the
     * library cannot be loaded. A missing entry answers PR_FAILED. */
    bool Call(const char *entry, void *block, int32_t code, int32_t argument, int32_t *result);
    /* One database request; true when the library took it and its status counts as success. */
    bool DbCallAccepted(PRDbBlock &block, int32_t code, int32_t argument);
    int FindLexicons();
    int ProbeLexicon(const char *name, const char *directory);
    void CollectLexiconLanguages(const PRDbBlock &block, const char *name);
    void LexiconLanguages(const PRDbBlock &block, CWordArray &languages);
    int OpenMainDatabase(int withUserFile, const CString &userFileName);
    void CollectDatabaseLanguages(const PRDbInfo *info);
    int CloseMainDatabase();
    int OpenHyphenation();
    int CloseHyphenation();
    void FindUserFiles();
    void FindPersonalDictionaries();
    int OpenPersonalDictionary(int n);
    int ClosePersonalDictionary(uint8_t id, int saving);
    void ClosePersonalDictionaries(int saving);
    void LoadModeNames();
    void EndCheck(int showMessage);
    int CallPRword(const uint8_t *bytes, int count, int limit);
    void ShowError(UINT id);
    void ShowInfo(UINT id);
    void ShowPlain(UINT id);
    void ShowFileMessage(UINT id, const char *name, const char *directory);
    /* Fills a file record; refuses (message 23840) a directory or name that does not
     * fit. */
    bool FillFileRecord(PRFileRecord &record, CString &nameStore, const char *name, const char *directory,
                        int nameLimit);
    void FillLanguage(PRDbBlock &block) const;
    /* Session and library for a rule request; false (after the failure was shown) when
     * either is missing. */
    bool ReadyForRules(bool needSession);
    /* One PRrule request; 1 when the library took it, showing `errorId` otherwise. */
    int RuleCall(PRRuleBlock &block, int32_t code, int32_t argument, UINT errorId);
    void FillRuleBlock(PRRuleBlock &block) const;
    int ReopenDatabases(int language, const CString &userFile);

    uint8_t m_appId = 0;
    int m_sessionCount = 0;
    uint8_t m_mainDbId = 0;
    int m_mainOpen = 0;
    int m_hyphenationOpen = 0;
    int m_hyphenationWanted = 0;
    CString m_defaultDictName;
    CStringArray m_dictNames;
    CByteArray m_dictFlags;
    CByteArray m_dictIds;
    int m_personalDictOption = 0;
    int m_secondOption = 0;
    int m_userFileFlag = 0;
    CString m_userFileName;
    CStringArray m_userFiles;
    CStringArray m_modeNames;
    int m_ruleLevel = 2;
    int m_checkMode = 3;
    int m_language = PROOF_LANGUAGE_NONE;
    int m_dbLanguage1 = PROOF_LANGUAGE_NONE;
    int m_dbLanguage2 = PROOF_LANGUAGE_NONE;
    int m_dialectIndex = PROOF_DIALECT_DEFAULT;
    int m_modeValue = 4;
    CMap<WORD, WORD, CString, LPCSTR> m_languageNames;
    CMap<WORD, WORD, CString, LPCSTR> m_lexiconFiles;
    CMap<WORD, WORD, CString, LPCSTR> m_dbLanguageNames;
    PRErrBlock m_errBlock{};
    PRWordBlock m_wordBlock{};
    HMODULE m_library = nullptr;
    int m_libraryLoaded = 0;
    int m_sessionOpen = 0;
    void *m_callback = nullptr;
    CMapWordToPtr m_checkEntries;
    int m_failed = 0;
    int m_startRefused = 0; /* a start failed: no retry before CloseSession */
    CString m_errorText;

    /* The lexicon record's name buffer. */
    char m_lexiconName[PR_LEXICON_NAME_MAX + 1] = {};
};

#endif
