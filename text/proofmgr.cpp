/*
 * Drives the proofing library through one counted session: OpenSession loads it, starts the
 * application, probes the lexicons, opens the main database and then the optional hyphenation
 * database and personal dictionaries. CloseSession undoes this in reverse dependency order and
 * unloads the library. Requests fill a parameter block, go through Call, and have their result
 * judged by CheckStatus, which leaves a text in m_errorText for ShowError. The application id, the
 * main database id and m_language are shared by nearly all blocks, so a database must be closed
 * before m_language changes. Most operations answer 0 for success and 3 for failure, while the
 * session, loading and checking helpers answer 1 for success.
 */
#include "text/proofmgr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/base.h"
#include "resources/resource.h"

namespace {

// Indexed by language 0 to 20, in step with kDialectWords. Languages may share a code and then
// differ only in the dialect word: 5, 6 and 7 all have code 16, with words 128, 64 and 32. Entry
// 20 is the neutral code 0. A changed entry must also be carried into ProofLanguageFromCode and
// LexiconLanguages, which spell out the shared codes.
constexpr uint8_t kLanguageCodes[21] = {3, 1, 10, 11, 11, 16, 16, 16, 14, 5, 6, 6, 9, 13, 13, 12, 12, 2, 8, 7, 0};
constexpr uint16_t kDialectWords[21] = {128, 128, 128, 128, 64, 128, 64, 32, 128, 128, 128,
                                        64,  128, 128, 64,  128, 64, 128, 128, 128, 128};
// Indexed by dialect index, the reverse of ProofDialectIndex: language 9 uses 0 to 3, language 17
// uses 4 and 5, language 18 uses 2 and 3.
constexpr uint16_t kDialectCodes[7] = {16, 32, 128, 64, 128, 64, 128};

int ClampLanguage(int language) {
    return language < 0 || language > PROOF_LANGUAGE_NONE ? PROOF_LANGUAGE_NONE : language;
}

/* The directory of a Cfg getter, or an empty text. */
CString Directory(int (*getter)(char *, int)) {
    char buffer[MAX_PATH];
    return getter(buffer, sizeof buffer) > 0 ? CString(buffer) : CString();
}

/* File names of a search pattern in a directory, in the order found. */
void FindFiles(const CString &directory, const char *pattern, CStringArray &names) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(directory + pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.Add(CString(found.cFileName));
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

CString BaseName(const CString &name) {
    // Cuts at the last dot only: "my.words.pd" becomes "my.words".
    const int dot = name.ReverseFind('.');
    return dot >= 0 ? name.Left(dot) : name;
}

UINT StatusText(const int (*table)[2], int count, int status, UINT otherwise) {
    for (int i = 0; i < count; ++i) {
        if (table[i][0] == status) return static_cast<UINT>(table[i][1]);
    }
    return otherwise;
}

// Pairs of status 1 and message resource id. The ids do not follow the status numbers (110 gives
// 23820, 111 gives 23834), so they are looked up and not calculated.
constexpr int kText220[][2] = {{101, 23812}, {102, 23813}, {103, 23814}, {104, 23815}, {105, 23816},
                               {106, 23817}, {107, 23818}, {108, 23819}, {110, 23820}, {111, 23834},
                               {112, 23835}, {113, 23836}, {114, 23821}, {115, 23822}, {116, 23823},
                               {117, 23824}, {120, 23825}, {121, 23826}, {123, 23827}, {130, 23828},
                               {140, 23829}, {150, 23830}, {160, 23837}, {170, 23831}};
constexpr int kText230[][2] = {{-100, 23788}, {-101, 23789}, {-102, 23790}, {-103, 23791}, {-105, 23792},
                               {-106, 23793}, {-107, 23794}, {-108, 23795}, {-109, 23796}, {-110, 23797},
                               {-111, 23798}, {-112, 23799}, {-113, 23800}, {-114, 23801}, {-115, 23802},
                               {-116, 23803}, {-117, 23832}, {-118, 23804}, {-119, 23805}, {-120, 23806},
                               {-121, 23807}, {-122, 23808}, {-123, 23809}, {-124, 23810}, {-125, 23811}};

}  // namespace

int ProofLanguageCode(int language) { return kLanguageCodes[ClampLanguage(language)]; }
int ProofDialectWord(int language) { return kDialectWords[ClampLanguage(language)]; }

int ProofDialectCode(int dialectIndex) {
    return kDialectCodes[dialectIndex < 0 || dialectIndex > 6 ? PROOF_DIALECT_DEFAULT : dialectIndex];
}

// Finds the language index for a code and dialect bit. Codes shared by several languages are
// settled by the switch, where an unexpected dialect falls to the group's first language: code 16
// with 32 gives 7, with 64 gives 6, with anything else 5. The other codes belong to one language
// each, so the table search is unambiguous there. Code 0 and unknown codes give
// PROOF_LANGUAGE_NONE.
int ProofLanguageFromCode(int code, int dialect) {
    switch (code) {
    case 6: return dialect == 64 ? 11 : 10;
    case 11: return dialect == 64 ? 4 : 3;
    case 12: return dialect == 64 ? 16 : 15;
    case 13: return dialect == 64 ? 14 : 13;
    case 16: return dialect == 32 ? 7 : dialect == 64 ? 6 : 5;
    default: break;
    }
    for (int i = 0; i < PROOF_LANGUAGE_COUNT; ++i) {
        if (code != 0 && kLanguageCodes[i] == code) return i;
    }
    return PROOF_LANGUAGE_NONE;
}

// Only languages 9, 17 and 18 have dialect indexes of their own. The same word can mean different
// indexes: 128 is 2 for languages 9 and 18 but 4 for language 17. Feeding the index to
// ProofDialectCode gives the word back.
int ProofDialectIndex(int language, int dialectWord) {
    if (language == 9) {
        switch (dialectWord) {
        case 16: return 0;
        case 32: return 1;
        case 128: return 2;
        case 64: return 3;
        default: return PROOF_DIALECT_DEFAULT;
        }
    }
    if (language == 17) return dialectWord == 128 ? 4 : dialectWord == 64 ? 5 : PROOF_DIALECT_DEFAULT;
    if (language == 18) return dialectWord == 128 ? 2 : dialectWord == 64 ? 3 : PROOF_DIALECT_DEFAULT;
    return PROOF_DIALECT_DEFAULT;
}

CProofMgr::CProofMgr() {}

// Only unloads the library. Ending the application, closing databases and saving the settings is
// the work of CloseSession, which also clears m_library so that it is not freed twice.
CProofMgr::~CProofMgr() {
    if (m_library) FreeLibrary(m_library);
}

int CProofMgr::SetOptions(void *callback, int hyphenate) {
    m_callback = callback;
    // Read by OpenSession alone, so a change made while a session is open has no effect until a
    // new session is started.
    m_hyphenationWanted = hyphenate ? 1 : 0;
    return 0;
}

/* ---- Messages ---- */

void CProofMgr::ShowError(UINT id) {
    CString text = ProofStr(id);
    if (!m_errorText.IsEmpty()) text += "\n" + m_errorText;
    UiMessageBox(nullptr, text, LoadStr(IDS_PROOF_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

void CProofMgr::ShowInfo(UINT id) {
    UiMessageBox(nullptr, LoadStr(id), LoadStr(IDS_PROOF_CAPTION), MB_OK | MB_ICONINFORMATION);
}

void CProofMgr::ShowPlain(UINT id) { UiMessageBox(nullptr, LoadStr(id), LoadStr(IDS_PROOF_CAPTION), MB_OK); }

void CProofMgr::ShowFileMessage(UINT id, const char *name, const char *directory) {
    CString text;
    // The resource text itself is the format string, fed with the name first and the directory
    // second. Null pointers are replaced by empty texts before formatting.
    text.Format(LoadStr(id), name ? name : "", directory ? directory : "");
    UiMessageBox(nullptr, text, LoadStr(IDS_PROOF_CAPTION), MB_OK | MB_ICONINFORMATION);
}

/* ---- Library ---- */

int CProofMgr::LoadProofDll() {
    m_libraryLoaded = 0;
    /* By full path only: a library of that name in the current folder or on the
     * search path is never picked up. */
    const CString programs = Directory(CfgGetProgramsDir);
    if (!programs.IsEmpty()) m_library = LoadLibraryA(programs + PROOF_LIBRARY_NAME);
    if (!m_library) {
        ShowInfo(IDS_PROOF_NO_LIBRARY);
        return 0;
    }
    m_libraryLoaded = 1;
    return 1;
}

// Loads the library on demand. False means only that it could not be loaded, and *result is then
// untouched. A missing entry point still answers true but stores PR_FAILED, so callers need to
// look at both the return value and the result.
bool CProofMgr::Call(const char *entry, void *block, int32_t code, int32_t argument, int32_t *result) {
    if (!m_libraryLoaded && !LoadProofDll()) return false;
    PREntryProc proc = reinterpret_cast<PREntryProc>(reinterpret_cast<void *>(GetProcAddress(m_library, entry)));
    *result = proc ? proc(block, code, argument) : PR_FAILED;
    return true;
}

// Answers 1 when the caller may go on and 0 when the call counts as failed, and always rewrites
// m_errorText. Acceptance does not mean an empty text: warnings and unknown result codes are
// accepted with a text set, and PR_FAILED is refused without one.
int CProofMgr::CheckStatus(int32_t result, int32_t status1, int32_t, int32_t) {
    m_errorText.Empty();
    switch (result) {
    case PR_OK:
        return 1;
    case PR_WARNING:
        m_errorText = ProofStr(IDS_PROOF_STATUS_WARNING);
        // Statuses 501 to 508 map to ids 23779 to 23786, so 503 gives 23781; any other status
        // gives 23787.
        m_errorText += ProofStr(status1 >= 501 && status1 <= 508 ? static_cast<UINT>(23779 + status1 - 501) : 23787u);
        // Of the warnings, only 505, 506 and 507 count as failures.
        return status1 >= 505 && status1 <= 507 ? 0 : 1;
    case PR_NO_MEMORY:
        m_errorText = ProofStr(IDS_PROOF_STATUS_200);
        return 0;
    case PR_BAD_ARGUMENT:
        m_errorText = ProofStr(IDS_PROOF_STATUS_210);
        return 0;
    case PR_DATABASE_ERROR:
        m_errorText = ProofStr(IDS_PROOF_STATUS_220);
        m_errorText += ProofStr(StatusText(kText220, sizeof kText220 / sizeof kText220[0], status1,
                                      IDS_PROOF_STATUS_UNKNOWN));
        return 0;
    case PR_FILE_ERROR:
        m_errorText = ProofStr(IDS_PROOF_STATUS_230);
        m_errorText += ProofStr(StatusText(kText230, sizeof kText230 / sizeof kText230[0], status1,
                                      IDS_PROOF_STATUS_UNKNOWN));
        return 0;
    case PR_FAILED:
        return 0;
    default:
        m_errorText = ProofStr(IDS_PROOF_STATUS_UNKNOWN);
        return 1;
    }
}

// Prepares a file record whose name pointer leads into nameStore. The caller must keep nameStore
// alive and unchanged for as long as the record is used. A nameLimit of 0 switches the name check
// off. On refusal the user has already been told and neither the record nor nameStore has been
// touched.
bool CProofMgr::FillFileRecord(PRFileRecord &record, CString &nameStore, const char *name, const char *directory,
                               int nameLimit) {
    const size_t directoryLength = std::strlen(directory);
    if (directoryLength > static_cast<size_t>(PR_DIRECTORY_MAX) ||
        (nameLimit > 0 && std::strlen(name) > static_cast<size_t>(nameLimit))) {
        ShowFileMessage(IDS_PROOF_FILE_MISSING, name, directory);
        return false;
    }
    std::memset(&record, 0, sizeof record);
    // The length check allows 259 characters, so with the terminator the copy fills the 260-byte
    // field at most.
    std::memcpy(record.directory, directory, directoryLength + 1);
    // Callers pass temporaries such as base + ".PF", which vanish after this call; the copy in
    // nameStore is what keeps record.name valid.
    nameStore = name;
    record.name = const_cast<char *>(static_cast<const char *>(nameStore));
    return true;
}

void CProofMgr::FillLanguage(PRDbBlock &block) const {
    block.languageCode = static_cast<uint8_t>(ProofLanguageCode(m_language));
    block.dialectWord = static_cast<uint16_t>(ProofDialectWord(m_language));
    block.dialectCode = static_cast<uint16_t>(ProofDialectCode(m_dialectIndex));
}

static void FillFixedBytes(PRDbBlock &block) {
    block.fixed2 = 0;
    block.fixed3 = 17;
    block.fixed4 = 16;
    block.fixed5 = 19;
    block.fixed6 = 0;
    block.fixed7 = 1;
    block.fixed8 = 50;
    block.fixed10 = 0;
}

/* ---- Session ---- */

int CProofMgr::OpenSession() {
    // The old state is remembered because the flag is cleared first; every early return below then
    // leaves the session marked as not open.
    const int wasOpen = m_sessionOpen;
    m_sessionOpen = 0;
    // After a refused start further attempts fail silently, so the user does not see the same
    // messages for every word. CloseSession lifts the refusal.
    if (m_startRefused) return 0;
    /* A session already open is counted, never started a second time. */
    if (m_sessionCount > 1 || (m_sessionCount == 1 && wasOpen)) {
        ++m_sessionCount;
        m_sessionOpen = 1;
        return 1;
    }
    m_failed = 0;
    m_userFileFlag = 0;
    m_mainOpen = 0;
    m_hyphenationOpen = 0;
    m_language = ReadProofLanguage();

    PRAppBlock app{};
    int32_t result = 0;
    if (!Call("PRapp", &app, PR_APP_START, 0, &result)) {
        // Without the library there is nothing to end, so the session count stays 0.
        m_startRefused = 1;
        return 0;
    }
    if (!CheckStatus(result, app.status1, app.status2, app.status3)) {
        m_failed = 1;
        ShowError(IDS_PROOF_ERR_START);
        m_startRefused = 1;
        return 0;
    }
    // Counted as soon as the application has started, before the lexicon and database steps. If
    // one of those fails, CloseSession still finds a count of 1 and ends the application.
    m_sessionCount = 1;
    m_appId = app.appId;

    if (!FindLexicons()) {
        ShowPlain(IDS_PROOF_NO_LEXICON);
        m_startRefused = 1;
        return 0;
    }
    // An empty name selects the default user file of the language. Without a main database the
    // start is refused.
    if (OpenMainDatabase(1, CString()) == 3) {
        ShowPlain(IDS_PROOF_NO_MAIN_DB);
        m_startRefused = 1;
        return 0;
    }
    m_sessionOpen = 1;
    // The answer is ignored: a session without hyphenation data is still a usable session.
    if (m_hyphenationWanted) OpenHyphenation();

    LoadModeNames();
    m_secondOption = ReadProofOption();
    m_personalDictOption = ReadPersonalDictOption();
    FindUserFiles();
    if (!m_userFileName.IsEmpty()) {
        bool listed = false;
        // The user file just opened may not have been found by the search, for example when it
        // does not exist on disk yet; it is added so that it can be chosen. Case is ignored, as in
        // Windows file names.
        for (int i = 0; i < m_userFiles.GetSize(); ++i) listed = listed || m_userFiles[i].CompareNoCase(m_userFileName) == 0;
        if (!listed) m_userFiles.Add(m_userFileName);
    }
    FindPersonalDictionaries();
    bool anyEnabled = false;
    for (int n = 0; n < m_dictNames.GetSize(); ++n) {
        // The settings decide which dictionaries are opened; the search itself lists them all as
        // disabled and without an id.
        if (ReadDictionaryEnabled(m_dictNames[n])) {
            OpenPersonalDictionary(n);
            /* Enabled stays enabled even when the open failed. */
            m_dictFlags[n] = 1;
            anyEnabled = true;
        }
    }
    // With no dictionary enabled, the default one is at least listed, disabled and unopened, and
    // the option is turned off. CloseSession later saves that option value.
    if (!anyEnabled) {
        m_defaultDictName = ProofStr(IDS_PROOF_DEFAULT_DICT);
        WriteDictionaryEnabled(m_defaultDictName, 0);
        bool listed = false;
        for (int i = 0; i < m_dictNames.GetSize(); ++i) listed = listed || m_dictNames[i].CompareNoCase(m_defaultDictName) == 0;
        if (!listed) {
            m_dictNames.Add(m_defaultDictName);
            m_dictFlags.Add(0);
            // The name, flag and id arrays are parallel, so an entry must be added to all three.
            m_dictIds.Add(0);
        }
        m_personalDictOption = 0;
    }
    return m_sessionOpen;
}

// Tries every p*.dat file of the data directory and answers 1 if at least one could be opened. As
// a side effect it rebuilds the language maps, which OpenMainDatabase needs to find a file for its
// language.
int CProofMgr::FindLexicons() {
    /* The lexicons of this start only: one removed since the last session must not
     * be asked for. */
    m_languageNames.RemoveAll();
    m_lexiconFiles.RemoveAll();
    const CString data = Directory(CfgGetDataDir);
    CStringArray names;
    FindFiles(data, "p*.dat", names);
    int answered = 0;
    for (int i = 0; i < names.GetSize(); ++i) {
        if (ProbeLexicon(names[i], data)) answered = 1;
    }
    return answered;
}

// Opens a lexicon with the neutral language and closes it again at once; the point is the language
// information the library leaves in the block. Answers 1 if the open succeeded.
int CProofMgr::ProbeLexicon(const char *name, const char *directory) {
    if (std::strlen(name) > static_cast<size_t>(PR_LEXICON_NAME_MAX) ||
        std::strlen(directory) > static_cast<size_t>(PR_DIRECTORY_MAX)) {
        ShowFileMessage(IDS_PROOF_FILE_MISSING, name, directory);
        return 0;
    }
    // The check above limits the name to 49 characters, so the copy takes at most 50 bytes.
    std::strcpy(m_lexiconName, name);
    PRFileRecord record{};
    std::memcpy(record.directory, directory, std::strlen(directory) + 1);
    record.name = m_lexiconName;

    PRDbBlock block{};
    FillFixedBytes(block);
    block.appId = m_appId;
    block.dbId = 0;
    block.languageCode = static_cast<uint8_t>(ProofLanguageCode(PROOF_LANGUAGE_NONE));
    block.dialectWord = static_cast<uint16_t>(ProofDialectWord(PROOF_LANGUAGE_NONE));
    block.dbFile = &record;
    int32_t result = 0;
    // Stricter than CheckStatus: even a warning drops the file. No message appears, so an
    // unsuitable p*.dat file is passed over quietly.
    if (!Call("PRdb", &block, PR_DB_OPEN, 0, &result) || result != 0) return 0;
    CollectLexiconLanguages(block, name);
    // Reuses the block from the open because the database id comes back in it. The result of this
    // close does not affect the answer.
    Call("PRdb", &block, PR_DB_CLOSE, 0, &result);
    return 1;
}

// Lists the languages one lexicon serves. For a shared code the bits 0x80, 0x40 and 0x20 stand for
// the first, second and third language of the group: code 16 with bits 0xA0 gives 5 and 7. Any
// other code gives exactly one language, which may be PROOF_LANGUAGE_NONE.
void CProofMgr::LexiconLanguages(const PRDbBlock &block, CWordArray &languages) {
    int first = -1, count = 0;
    switch (block.languageCode) {
    case 11: first = 3, count = 2; break;
    case 16: first = 5, count = 3; break;
    case 6: first = 10, count = 2; break;
    case 13: first = 13, count = 2; break;
    case 12: first = 15, count = 2; break;
    default: break;
    }
    if (first < 0) {
        languages.Add(static_cast<WORD>(ProofLanguageFromCode(block.languageCode, block.dialectWord & 0xFF)));
        return;
    }
    const uint8_t bits[3] = {0x80, 0x40, 0x20};
    for (int k = 0; k < count; ++k) {
        if (block.dialectBits & bits[k]) languages.Add(static_cast<WORD>(first + k));
    }
}

void CProofMgr::CollectLexiconLanguages(const PRDbBlock &block, const char *name) {
    CWordArray languages;
    LexiconLanguages(block, languages);
    for (int i = 0; i < languages.GetSize(); ++i) {
        const WORD language = languages[i];
        CString existing;
        if (!m_languageNames.Lookup(language, existing)) m_languageNames.SetAt(language, ProofLanguageName(language));
        // The first lexicon found for a language keeps it; a later file serving the same language
        // is not used for it.
        if (!m_lexiconFiles.Lookup(language, existing)) m_lexiconFiles.SetAt(language, name);
    }
}

// Opens the lexicon of m_language, with a user file if asked, and answers 0 or 3. On success
// m_language, the dialect index and the database ids follow the block after the call, not the
// request, and the language and user file are saved as settings. Needs the map built by
// FindLexicons.
int CProofMgr::OpenMainDatabase(int withUserFile, const CString &userFileName) {
    PRDbBlock *block = new (std::nothrow) PRDbBlock();
    if (!block) {
        ShowPlain(IDS_PROOF_NO_MEMORY);
        return 3;
    }
    m_dialectIndex = PROOF_DIALECT_DEFAULT;
    m_modeValue = 4;
    if (m_language == PROOF_LANGUAGE_NONE) m_language = ReadProofLanguage();
    CString lexicon;
    // A language without a lexicon of its own fails here without a message; reporting is left to
    // the caller.
    if (!m_lexiconFiles.Lookup(static_cast<WORD>(m_language), lexicon)) {
        delete block;
        return 3;
    }
    if (lexicon.IsEmpty()) lexicon = ProofStr(IDS_PROOF_DEFAULT_LEXICON);

    const CString data = Directory(CfgGetDataDir);
    const CString custom = Directory(CfgGetCustomDir);
    // The block holds only addresses of these records, and the records only addresses into the two
    // strings, so all four must live until the last library call and the messages below are done.
    PRFileRecord mainRecord{}, userRecord{};
    CString mainName, userName;
    block->appId = m_appId;
    block->mode = withUserFile ? 1 : 0;
    FillLanguage(*block);
    block->kind = PR_KIND_MAIN_DATABASE;
    FillFixedBytes(*block);
    if (!FillFileRecord(mainRecord, mainName, lexicon, data, PR_LEXICON_NAME_MAX)) {
        delete block;
        return 3;
    }
    block->dbFile = &mainRecord;
    CString base;
    if (withUserFile) {
        base = userFileName;
        if (base.IsEmpty()) {
            base = ProofStr(IDS_PROOF_USER_FILE_BASE);
            // The language index becomes part of the default name, so language 5 and language 6
            // get separate user files.
            base.AppendFormat("%d", m_language);
        }
        if (base.IsEmpty()) base = ProofStr(IDS_PROOF_USER_FILE_BASE);
        if (!FillFileRecord(userRecord, userName, base + ".PF", custom, 0)) {
            delete block;
            return 3;
        }
        block->userFile = &userRecord;
    }

    int32_t result = 0;
    if (!Call("PRdb", block, PR_DB_OPEN, 0, &result)) {
        delete block;
        return 3;
    }
    int accepted = CheckStatus(result, block->status1, block->status2, block->status3);
    if (!accepted) {
        /* Once more with the neutral language. */
        block->languageCode = static_cast<uint8_t>(ProofLanguageCode(PROOF_LANGUAGE_NONE));
        accepted = Call("PRdb", block, PR_DB_OPEN, 0, &result) &&
                   CheckStatus(result, block->status1, block->status2, block->status3);
    }
    if (accepted) {
        m_mainOpen = 1;
        m_mainDbId = block->dbId;
        // The retry may have succeeded with a different language than requested, so the index is
        // worked out from the block again. The dialect word is cut to its low byte for the
        // comparison with 128, 64 and 32.
        m_language = ProofLanguageFromCode(block->languageCode, block->dialectWord & 0xFF);
        const PRLanguageEntry *first = block->info ? block->info->languages : nullptr;
        if (first) {
            m_dbLanguage1 = m_dbLanguage2 = ProofLanguageFromCode(first->code, first->dialects[0]);
        }
        // Must follow the assignment of m_language, because the same dialect code means different
        // indexes in different languages.
        m_dialectIndex = ProofDialectIndex(m_language, block->dialectCode);
        CollectDatabaseLanguages(block->info);
        if (withUserFile) {
            m_userFileFlag = 1;
            // Remembered without its extension; CloseMainDatabase appends ".PF" again.
            m_userFileName = base;
            WriteUserFileName(base);
        }
        WriteProofLanguage(m_language);
        delete block;
        return 0;
    }
    m_failed = 1;
    ShowError(IDS_PROOF_ERR_OPEN_MAIN);
    ShowFileMessage(IDS_PROOF_FILE_MISSING, mainRecord.name, mainRecord.directory);
    if (withUserFile) ShowFileMessage(IDS_PROOF_FILE_MISSING, userRecord.name, userRecord.directory);
    delete block;
    return 3;
}

// Fills the map of languages the open database offers. An entry without dialects stands for one
// language; otherwise each dialect byte gives one. An entry with code 16 and dialects 128, 32, 0
// yields languages 5 and 7. Repeated languages simply overwrite their own map entry.
void CProofMgr::CollectDatabaseLanguages(const PRDbInfo *info) {
    m_dbLanguageNames.RemoveAll();
    /* The list is the library's; a bounded walk keeps a looped list from hanging. */
    int guard = 0;
    for (const PRLanguageEntry *entry = info ? info->languages : nullptr; entry && guard < 256;
         entry = entry->next, ++guard) {
        if (entry->dialects[0] == 0) {
            const WORD language = static_cast<WORD>(ProofLanguageFromCode(entry->code, 0));
            m_dbLanguageNames.SetAt(language, ProofLanguageName(language));
            continue;
        }
        for (int k = 0; k < 8 && entry->dialects[k] != 0; ++k) {
            const WORD language = static_cast<WORD>(ProofLanguageFromCode(entry->code, entry->dialects[k]));
            m_dbLanguageNames.SetAt(language, ProofLanguageName(language));
        }
    }
}

// Names the database by its id and repeats the language and user file it was opened with, so
// m_language and m_userFileName must still have their old values. If the library refuses,
// m_mainOpen stays set.
int CProofMgr::CloseMainDatabase() {
    PRDbBlock block{};
    block.appId = m_appId;
    block.dbId = m_mainDbId;
    block.mode = static_cast<uint16_t>(m_userFileFlag);
    FillLanguage(block);
    PRFileRecord userRecord{};
    CString userName;
    // If the file record cannot be filled, the close still goes ahead with a null user file
    // address.
    if (m_userFileFlag &&
        FillFileRecord(userRecord, userName, m_userFileName + ".PF", Directory(CfgGetCustomDir), 0)) {
        block.userFile = &userRecord;
    }
    if (DbCallAccepted(block, PR_DB_CLOSE, 0)) {
        m_mainOpen = 0;
        return 0;
    }
    ShowError(IDS_PROOF_ERR_CLOSE_MAIN);
    return 3;
}

bool CProofMgr::DbCallAccepted(PRDbBlock &block, int32_t code, int32_t argument) {
    int32_t result = 0;
    return Call("PRdb", &block, code, argument, &result) &&
           CheckStatus(result, block.status1, block.status2, block.status3);
}

// Looks for a file whose seventh and eighth characters are the language code in decimal: code 6
// fits "habcde06.dat". The first fitting file decides; if the library refuses it, no other is
// tried. Needs an open main database, whose id goes into the block.
int CProofMgr::OpenHyphenation() {
    const CString data = Directory(CfgGetDataDir);
    const int code = ProofLanguageCode(m_language);
    CStringArray names;
    FindFiles(data, "h*.dat", names);
    for (int i = 0; i < names.GetSize(); ++i) {
        const CString &name = names[i];
        // The length test comes first so that positions 6 and 7 exist before they are read.
        if (name.GetLength() < 8 || !std::isdigit(static_cast<unsigned char>(name[6])) ||
            !std::isdigit(static_cast<unsigned char>(name[7])) || std::atoi(name.Mid(6, 2)) != code) {
            continue;
        }
        PRFileRecord record{};
        CString recordName;
        if (!FillFileRecord(record, recordName, name, data, 0)) return 3;
        PRDbBlock block{};
        block.appId = m_appId;
        block.dbId = m_mainDbId;
        block.mode = 2;
        block.languageCode = static_cast<uint8_t>(code);
        block.hyphenationFile = &record;
        int32_t result = 0;
        if (!Call("PRdb", &block, PR_DB_HYPHENATION, PR_HYPHENATION_OPEN, &result)) return 3;
        if (CheckStatus(result, block.status1, block.status2, block.status3)) {
            m_hyphenationOpen = 1;
            return 0;
        }
        ShowError(IDS_PROOF_ERR_OPEN_HYPH);
        ShowFileMessage(IDS_PROOF_FILE_MISSING, name, data);
        return 3;
    }
    char expected[16];
    std::snprintf(expected, sizeof expected, "H?????%02d.dat", code);
    ShowFileMessage(IDS_PROOF_FILE_MISSING, expected, data);
    return 3;
}

// Refers to the main database by id and to the current language, so it has to run before that
// database is closed and before m_language changes.
int CProofMgr::CloseHyphenation() {
    PRDbBlock block{};
    block.appId = m_appId;
    block.dbId = m_mainDbId;
    block.languageCode = static_cast<uint8_t>(ProofLanguageCode(m_language));
    if (DbCallAccepted(block, PR_DB_HYPHENATION, PR_HYPHENATION_CLOSE)) {
        m_hyphenationOpen = 0;
        return 0;
    }
    ShowError(IDS_PROOF_ERR_CLOSE_HYPH);
    return 3;
}

void CProofMgr::FindUserFiles() {
    m_userFiles.RemoveAll();
    CStringArray names;
    FindFiles(Directory(CfgGetCustomDir), "*.pf", names);
    for (int i = 0; i < names.GetSize(); ++i) m_userFiles.Add(BaseName(names[i]));
}

void CProofMgr::FindPersonalDictionaries() {
    // Flags and ids restart at 0 together with the names. An id still open at this moment would be
    // forgotten, so this belongs at the start of a session, before any dictionary is opened.
    m_dictNames.RemoveAll();
    m_dictFlags.RemoveAll();
    m_dictIds.RemoveAll();
    CStringArray names;
    FindFiles(Directory(CfgGetCustomDir), "*.pd", names);
    for (int i = 0; i < names.GetSize(); ++i) {
        m_dictNames.Add(BaseName(names[i]));
        m_dictFlags.Add(0);
        m_dictIds.Add(0);
    }
}

// Tries the current language first, then the neutral language with other modes and another
// argument. Success stores the library's id and sets the flag; a double refusal clears the flag
// and tells the user. n must be a valid index.
int CProofMgr::OpenPersonalDictionary(int n) {
    PRFileRecord record{};
    CString recordName;
    if (!FillFileRecord(record, recordName, m_dictNames[n] + ".PD", Directory(CfgGetCustomDir), 0)) {
        m_dictFlags[n] = 0;
        return 3;
    }
    PRPdBlock block{};
    block.appId = m_appId;
    block.file = &record;
    block.mode1 = 1;
    block.mode2 = 1;
    block.languageCode = static_cast<uint8_t>(ProofLanguageCode(m_language));
    int32_t result = 0;
    if (!Call("PRpd", &block, PR_PD_OPEN, 3, &result)) return 3;
    int accepted = CheckStatus(result, block.status1, block.status2, block.status3);
    if (!accepted) {
        block.mode1 = 2;
        block.mode2 = 4;
        block.languageCode = static_cast<uint8_t>(ProofLanguageCode(PROOF_LANGUAGE_NONE));
        accepted = Call("PRpd", &block, PR_PD_OPEN, 0, &result) &&
                   CheckStatus(result, block.status1, block.status2, block.status3);
    }
    if (accepted) {
        m_dictIds[n] = block.dictId;
        m_dictFlags[n] = 1;
        return 0;
    }
    m_dictFlags[n] = 0;
    ShowError(IDS_PROOF_ERR_OPEN_DICT);
    return 3;
}

int CProofMgr::ClosePersonalDictionary(uint8_t id, int saving) {
    PRPdBlock block{};
    block.appId = m_appId;
    block.dictId = id;
    block.mode1 = 1;
    block.mode2 = 1;
    block.languageCode = static_cast<uint8_t>(ProofLanguageCode(m_language));
    int32_t result = 0;
    if (Call("PRpd", &block, PR_PD_CLOSE, saving ? 2 : 0, &result) &&
        CheckStatus(result, block.status1, block.status2, block.status3)) {
        return 0;
    }
    ShowError(IDS_PROOF_ERR_CLOSE_DICT);
    return 3;
}

// Saves the enabled state of each listed dictionary and closes those that are open. The flags stay
// as they are, since they describe the user's choice; the ids are cleared so that no dictionary is
// closed twice.
void CProofMgr::ClosePersonalDictionaries(int saving) {
    for (int n = 0; n < m_dictNames.GetSize(); ++n) {
        WriteDictionaryEnabled(m_dictNames[n], m_dictFlags[n]);
        /* A dictionary that is enabled but failed to open has no id to close. */
        if (m_dictFlags[n] && m_dictIds[n] != 0) {
            ClosePersonalDictionary(m_dictIds[n], saving);
            m_dictIds[n] = 0;
        }
    }
}

void CProofMgr::LoadModeNames() {
    m_modeNames.RemoveAll();
    for (UINT i = 0; i < 3; ++i) m_modeNames.Add(ProofStr(IDS_PROOF_MODE_NAMES + i));
}

// Releases what the library keeps from word calls, using the same m_wordBlock that CallPRword
// filled; this is why the block is a member and not a local. Does nothing without an open session.
void CProofMgr::EndCheck(int showMessage) {
    if (!m_sessionOpen) return;
    // After a recorded failure the release calls are skipped; the mark is cleared below, so it
    // covers one check only.
    if (!m_failed) {
        int32_t result = 0;
        if (Call("PRword", &m_wordBlock, PR_WORD_RELEASE, 0, &result) &&
            !CheckStatus(result, m_wordBlock.status1, m_wordBlock.status2, m_wordBlock.status3)) {
            ShowError(IDS_PROOF_ERR_RELEASE);
        }
        if (m_errBlock.list != 0) Call("PRerr", &m_errBlock, PR_WORD_RELEASE, 0, &result);
    }
    m_checkEntries.RemoveAll();
    m_failed = 0;
    // Rule levels 1 and 2 pick the second and third message of the group; any other level picks
    // the first.
    if (showMessage) ShowInfo(IDS_PROOF_CHECK_DONE + (m_ruleLevel == 1 ? 1 : m_ruleLevel == 2 ? 2 : 0));
}

int CProofMgr::CloseSession() {
    if (m_sessionCount > 1) {
        // Other users remain, so nothing is closed or saved yet.
        --m_sessionCount;
        return 0;
    }
    if (m_sessionCount == 0) {
        // Closing without a running session answers 3 but allows the next OpenSession to try
        // again.
        m_startRefused = 0;
        return 3;
    }
    // Has to come while the session is still marked open, since EndCheck returns at once
    // otherwise.
    EndCheck(0);
    WriteUserFileName(m_userFileName);
    WriteProofLanguage(m_language);
    WriteProofOption(m_secondOption);
    WritePersonalDictOption(m_personalDictOption);
    ClosePersonalDictionaries(1);
    int result = 0;
    // Hyphenation goes first because its close call names the main database's id. When both are
    // closed, the answer is that of the main database.
    if (m_hyphenationOpen) result = CloseHyphenation();
    if (m_mainOpen) result = CloseMainDatabase();

    PRAppBlock app{};
    app.appId = m_appId;
    int32_t code = 0;
    if (Call("PRapp", &app, PR_APP_END, 0, &code) && !CheckStatus(code, app.status1, app.status2, app.status3)) {
        ShowError(IDS_PROOF_ERR_END);
    }
    /* The library goes away below: nothing of this session can be ended later. */
    m_sessionCount = 0;
    m_languageNames.RemoveAll();
    if (m_library) FreeLibrary(m_library);
    m_library = nullptr;
    // Makes the next Call load the library again; a stale 1 would send it to a null module handle.
    m_libraryLoaded = 0;
    m_sessionOpen = 0;
    m_startRefused = 0;
    return result;
}

/* ---- Hyphenation ---- */

int CProofMgr::CheckWord(const uint16_t *codes, int count, int limit) {
    if (!codes || count <= 0) return -1;
    CByteArray bytes;
    bytes.SetSize(count);
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(codes[i] & 0xFF);
    return CallPRword(bytes.GetData(), count, limit);
}

// Answers the last hyphenation point that fits within limit, counted in characters before the
// break, or -1 for none. Starts a session if needed. With mask 0x28000000 the points lie after 3
// and 5 characters, so a limit of 4 gives 3 and a limit of 2 gives -1.
int CProofMgr::CallPRword(const uint8_t *bytes, int count, int limit) {
    if (!m_sessionOpen && !OpenSession()) return -1;
    char *word = new (std::nothrow) char[count + 1];
    void *scratch = std::calloc(1, PR_WORD_SCRATCH_SIZE);
    if (!word || !scratch) {
        delete[] word;
        std::free(scratch);
        ShowPlain(IDS_PROOF_NO_MEMORY);
        return -1;
    }
    std::memcpy(word, bytes, static_cast<size_t>(count));
    word[count] = '\0';
    // Cleared on every call so that no mask or status of the previous word can be taken for this
    // one's.
    std::memset(&m_wordBlock, 0, sizeof m_wordBlock);
    m_wordBlock.word = word;
    m_wordBlock.fixed111 = 1;
    m_wordBlock.fixed112 = 0;
    m_wordBlock.appId = m_appId;
    m_wordBlock.dbId = m_mainDbId;
    m_wordBlock.languageCode = static_cast<uint8_t>(ProofLanguageCode(m_language));
    m_wordBlock.scratch = scratch;
    int32_t result = 0;
    const bool called = Call("PRword", &m_wordBlock, PR_WORD_HYPHENATE, 0, &result);
    std::free(scratch);
    m_wordBlock.scratch = nullptr;
    if (!called) {
        delete[] word;
        return -1;
    }
    // A warning goes straight on to the mask, whatever its status, although CheckStatus would
    // refuse some warnings.
    if (result != PR_WARNING &&
        !CheckStatus(result, m_wordBlock.status1, m_wordBlock.status2, m_wordBlock.status3)) {
        m_wordBlock.word = nullptr;
        delete[] word;
        ShowError(IDS_PROOF_ERR_HYPHENATE);
        return -1;
    }
    const uint32_t mask = m_wordBlock.mask;
    // Measured in the copy, so a zero byte inside the word ends it early. For the last character,
    // word[j + 1] is the terminator.
    const int length = static_cast<int>(std::strlen(word));
    int answer = -1;
    for (int j = 0; j < length; ++j) {
        if (!(mask & (0x80000000u >> (j % 32)))) continue;
        // A point directly before a hyphen already in the word cancels the answer, including an
        // earlier point that fitted.
        if (word[j + 1] == '-') {
            answer = -1;
            break;
        }
        if (j + 1 <= limit) answer = j + 1;
    }
    // The block outlives this buffer and is handed to the library again by EndCheck, so the
    // address must not stay in it.
    m_wordBlock.word = nullptr;
    delete[] word;
    return answer;
}

/* ---- Rules and check mode ---- */

bool CProofMgr::ReadyForRules(bool needSession) {
    if (!m_libraryLoaded && !LoadProofDll()) return false;
    return !needSession || m_sessionOpen || OpenSession();
}

void CProofMgr::FillRuleBlock(PRRuleBlock &block) const {
    std::memset(&block, 0, sizeof block);
    block.appId = m_appId;
    block.dbId = m_mainDbId;
    block.language = static_cast<uint8_t>(ProofLanguageCode(m_language));
}

// Runs one rule call and reports a failure with the given message. Unlike most operations here it
// answers 1 for success and 0 for failure; its callers translate that to 0 and 3.
int CProofMgr::RuleCall(PRRuleBlock &block, int32_t code, int32_t argument, UINT errorId) {
    int32_t result = 0;
    if (Call("PRrule", &block, code, argument, &result) &&
        CheckStatus(result, block.status1, block.status2, block.status3)) {
        return 1;
    }
    ShowError(errorId);
    return 0;
}

int CProofMgr::QueryCheckMode() {
    if (!ReadyForRules(false)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    if (!RuleCall(block, PR_RULE_QUERY_MODE, 0, IDS_PROOF_ERR_QUERY_MODE)) return 3;
    // The library counts modes from 3 and the manager from 0, so 4 becomes 1.
    const int mode = block.checkMode >= 3 && block.checkMode <= 5 ? block.checkMode - 3 : 3;
    m_checkMode = mode;
    return mode;
}

int CProofMgr::SetCheckMode(int mode) {
    // An invalid mode is not refused but replaced by 1; the library then receives 4.
    if (mode < 0 || mode > 2) mode = 1;
    if (!ReadyForRules(true)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    if (!RuleCall(block, PR_RULE_SET_MODE, mode + 3, IDS_PROOF_ERR_SET_MODE)) return 3;
    m_checkMode = mode;
    return 0;
}

// Hands out the library's own list, not a copy. The caller gives it back through ReleaseRules once
// done. Whenever first is valid, a failure leaves it pointing to null.
int CProofMgr::GetRules(PRRuleEntry **first) {
    if (!first) return 3;
    *first = nullptr;
    if (!ReadyForRules(true)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    block.listMarker = 255;
    if (!RuleCall(block, PR_RULE_LIST, 1, IDS_PROOF_ERR_GET_RULES)) return 3;
    *first = static_cast<PRRuleEntry *>(block.answer);
    return 0;
}

int CProofMgr::ReleaseRules(PRRuleEntry *first) {
    if (!ReadyForRules(true)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    block.answer = first;
    return RuleCall(block, PR_RULE_RELEASE, 0, IDS_PROOF_ERR_RELEASE_RULES) ? 0 : 3;
}

// Compares the edited list with the library's current one, asks for confirmation and then sends
// the rules. Answers 0 also when nothing changed, when confirm is null or when the user declines.
// If a rule is refused, it stops with 3 and the rules already sent stay set.
int CProofMgr::ApplyRules(const PRRuleEntry *edited, Confirm confirm) {
    PRRuleEntry *current = nullptr;
    if (GetRules(&current) != 0) return 3;
    bool changed = false;
    /* Bounded walks: the lists are the library's. */
    int guard = 0;
    // Both lists are walked in step, so a difference is noticed only where the same rule stands at
    // the same position in both.
    for (const PRRuleEntry *a = edited, *b = current; a && b && guard < 256; a = a->next, b = b->next, ++guard) {
        if (a->id == b->id && a->state != b->state) changed = true;
    }
    // Given back before the question is asked, so the library's list is not held while the user
    // decides.
    ReleaseRules(current);
    if (!changed || confirm == nullptr || !confirm(IDS_PROOF_CONFIRM_RULES)) return 0;
    guard = 0;
    // Sends every rule of the edited list, not just the changed ones.
    for (const PRRuleEntry *e = edited; e && guard < 256; e = e->next, ++guard) {
        PRRuleBlock block;
        FillRuleBlock(block);
        block.setRuleId = e->id;
        block.state = e->state;
        if (!RuleCall(block, PR_RULE_SET, 1, IDS_PROOF_ERR_APPLY_RULES)) return 3;
    }
    return 0;
}

int CProofMgr::GetRuleText(int ruleId, CString &text) {
    text.Empty();
    if (!ReadyForRules(true)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    block.textRuleId = static_cast<uint8_t>(ruleId);
    block.listMarker = 255;
    if (!RuleCall(block, PR_RULE_TEXT, 0, IDS_PROOF_ERR_RULE_TEXT)) return 3;
    // The text is copied into the caller's string, and a null answer leaves it empty with a result
    // of 0.
    if (block.answer) text = static_cast<const char *>(block.answer);
    return 0;
}

int CProofMgr::ResetRules() {
    if (!ReadyForRules(true)) return 3;
    PRRuleBlock block;
    FillRuleBlock(block);
    return RuleCall(block, PR_RULE_RESET, 0, IDS_PROOF_ERR_RESET_RULES) ? 0 : 3;
}

// Highest rule id that belongs to a level. An unknown level gives 0, so RulesShown then counts
// only ids up to 0.
int CProofMgr::ThresholdOfLevel(int level) {
    switch (level) {
    case 0: return 50;
    case 1: return 150;
    case 2: return 255;
    default: return 0;
    }
}

// Stops at the first id above the threshold, so the list must be in ascending order. Ids 10, 60,
// 140 and 200 give 3 at level 1 (threshold 150) and 1 at level 0 (threshold 50). At most 256 are
// counted.
int CProofMgr::RulesShown(const PRRuleEntry *first, int threshold) {
    int count = 0;
    for (const PRRuleEntry *e = first; e && e->id <= threshold && count < 256; e = e->next) ++count;
    return count;
}

/* ---- Dictionaries, language and user file ---- */

int CProofMgr::TogglePersonalDictionary(int n) {
    if (n < 0 || n >= m_dictNames.GetSize()) return 3;
    if (!m_sessionOpen && !OpenSession()) return 3;
    if (!m_dictFlags[n]) return OpenPersonalDictionary(n);
    m_dictFlags[n] = 0;
    // Flag and id are cleared before the close, so the dictionary counts as disabled even if the
    // library refuses. An id of 0 means it was enabled but never opened, and there is nothing to
    // close.
    const uint8_t id = m_dictIds[n];
    m_dictIds[n] = 0;
    return id != 0 ? ClosePersonalDictionary(id, 1) : 0;
}

int CProofMgr::AddPersonalDictionary(const char *name) {
    if (!name || !*name) return 3;
    for (int i = 0; i < m_dictNames.GetSize(); ++i) {
        if (m_dictNames[i].CompareNoCase(name) == 0) return 3;
    }
    if (!m_sessionOpen && !OpenSession()) return 3;
    m_dictNames.Add(CString(name));
    m_dictFlags.Add(0);
    m_dictIds.Add(0);
    // The new entry is the last one. It stays listed, disabled, if the open is refused.
    return OpenPersonalDictionary(static_cast<int>(m_dictNames.GetSize()) - 1);
}

// Closes both databases, opens the main one for another language or user file, and goes back to
// the previous pair if that fails. The answer is that of the first attempt, so 3 can mean that the
// old databases are open again.
int CProofMgr::ReopenDatabases(int language, const CString &userFile) {
    const int hyphenation = m_hyphenationOpen;
    if (m_hyphenationOpen) CloseHyphenation();
    if (m_mainOpen) CloseMainDatabase();
    const int previousLanguage = m_language;
    // A copy, because a successful open overwrites m_userFileName.
    const CString previousUserFile = m_userFileName;
    // Changed only after the closes above, which still describe the old language.
    m_language = language;
    int result = OpenMainDatabase(1, userFile);
    if (result != 0) {
        m_language = previousLanguage;
        OpenMainDatabase(1, previousUserFile);
    }
    // Restored only if it was open before, and now for the language the main database really has.
    if (hyphenation && m_mainOpen) OpenHyphenation();
    return result;
}

int CProofMgr::SetLanguageByName(const char *name) {
    if (!name) return 3;
    if (!m_sessionOpen && !OpenSession()) return 3;
    POSITION pos = m_languageNames.GetStartPosition();
    while (pos) {
        WORD language;
        CString display;
        m_languageNames.GetNextAssoc(pos, language, display);
        // The empty name makes OpenMainDatabase choose the new language's default user file
        // instead of carrying the old one over.
        if (display.CompareNoCase(name) == 0) return ReopenDatabases(language, CString());
    }
    return 3;
}

// Only records the choice among the languages of the open database; nothing is reopened and no
// session is started.
int CProofMgr::SelectDatabaseLanguage(const char *name) {
    if (!name) return 3;
    POSITION pos = m_dbLanguageNames.GetStartPosition();
    while (pos) {
        WORD language;
        CString display;
        m_dbLanguageNames.GetNextAssoc(pos, language, display);
        if (display.CompareNoCase(name) == 0) {
            m_dbLanguage1 = language;
            return 0;
        }
    }
    return 3;
}

int CProofMgr::SwitchUserFile(const char *name) {
    if (!name || !*name) return 3;
    if (!m_sessionOpen && !OpenSession()) return 3;
    const int result = ReopenDatabases(m_language, CString(name));
    if (result != 0) return result;
    // Listed once only, ignoring case; reached only after the user file was opened successfully.
    for (int i = 0; i < m_userFiles.GetSize(); ++i) {
        if (m_userFiles[i].CompareNoCase(name) == 0) return 0;
    }
    m_userFiles.Add(CString(name));
    return 0;
}
