/*
 * Loads a list of word replacements with its option flags, keeps it sorted and looks words up in
 * it. A record holds a key and its replacement as zero-terminated 16-bit codes. Loading picks a
 * directory, drops damaged records, sorts files of the older type and takes the option word off
 * the front, so that pairs start at position 0. Lookup is a binary search on lower-cased keys, so
 * insertion and sorting must use that same comparison. Positions shift whenever a record is
 * inserted or removed.
 */
#include "text/acorrect.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "resources/resource.h"

// Owns the record list in pairs, which FreeAutoCorrectList destroys along with the object.
struct AutoCorrectList {
    // 1 only when the pairs came from a file. A list that could not be read is still usable, but
    // empty.
    int loaded = 0;
    int twoCapitals = 0, quotes = 0, sentenceCapital = 0, dayNames = 0, replaceWords = 0;
    char fileName[256] = {};
    char directory[256] = {};
    MemHandle pairs = 0;
};

namespace {

constexpr char kProbeFile[] = "temp.act";

/* Where a pair's two strings lie inside its record. */
struct PairView {
    // Both pointers lead into the record itself, so a view is good only while the list's block
    // stays locked. Lengths count codes, not bytes.
    const uint8_t *key = nullptr;
    int keyLength = 0;
    const uint8_t *replacement = nullptr;
    int replacementLength = 0;
};

uint16_t CodeAt(const uint8_t *at, int index) {
    uint16_t code;
    // Copied bytewise because a record may start at an odd address; index counts codes.
    std::memcpy(&code, at + 2 * index, 2);
    return code;
}

/* A record is a pair when both strings end inside it; nothing past it is read. */
bool ViewPair(const void *record, uint32_t size, PairView &view) {
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    // An odd last byte is left out of the count, so no code is read half outside the record.
    const int codes = static_cast<int>(size / 2);
    int at = 0;
    while (at < codes && CodeAt(bytes, at) != 0) ++at;
    if (at >= codes) return false;
    view.key = bytes;
    view.keyLength = at;
    // Skips the key's zero. The codes a, 0, b, 0 give a key length of 1, start 2 and a replacement
    // length of 1.
    const int start = at + 1;
    at = start;
    while (at < codes && CodeAt(bytes, at) != 0) ++at;
    if (at >= codes) return false;
    view.replacement = bytes + 2 * start;
    view.replacementLength = at - start;
    return true;
}

uint16_t LowerCode(uint16_t code) {
    // Only single-byte codes are converted, such as 0x41 to 0x61; higher ones compare as they are.
    if (code > 0xFF) return code;
    /* The single-character form of CharLowerA: the character in the low word. */
    return static_cast<uint16_t>(
        reinterpret_cast<UINT_PTR>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(code)))) & 0xFF);
}

/* The comparison form of a key: lower case, at most 63 codes, zero-terminated. */
void LowerKey(const uint8_t *codes, int length, uint16_t out[ACORRECT_KEY_CODES + 1]) {
    // Keys that differ only after this limit count as equal in searching, sorting and inserting.
    const int n = length < ACORRECT_KEY_CODES ? length : ACORRECT_KEY_CODES;
    for (int i = 0; i < n; ++i) out[i] = LowerCode(CodeAt(codes, i));
    out[n] = 0;
}

int CodeLength(const uint16_t *codes) {
    int n = 0;
    while (codes[n] != 0) ++n;
    return n;
}

void CopyCodes(uint16_t *out, const uint8_t *codes, int length, int room) {
    // The zero comes on top of room, so out must hold room + 1 codes.
    const int n = length < room ? length : room;
    for (int i = 0; i < n; ++i) out[i] = CodeAt(codes, i);
    out[n] = 0;
}

/* The lower-cased key of record `position`; false when it is missing or no pair. */
bool RecordKey(MemHandle pairs, int position, uint16_t key[ACORRECT_KEY_CODES + 1], AutoCorrectPair *copy) {
    // Every path after a successful lock reaches the unlock at the end, and everything is copied
    // out before it.
    void *block = MemLock(pairs, 0);
    if (!block) return false;
    bool ok = false;
    if (position >= 0 && position < RecListCountLocked(block)) {
        uint32_t size = 0;
        const void *record = RecListGetAt(block, position, &size);
        PairView view;
        if (record && ViewPair(record, size, view)) {
            // key gets the lower-cased, shortened form for comparing, while copy keeps the stored
            // case. Both stay untouched when the result is false.
            LowerKey(view.key, view.keyLength, key);
            if (copy) {
                CopyCodes(copy->key, view.key, view.keyLength, ACORRECT_MAX_CODES);
                CopyCodes(copy->replacement, view.replacement, view.replacementLength, ACORRECT_MAX_CODES);
            }
            ok = true;
        }
    }
    MemUnlock(pairs);
    return ok;
}

/* Removes every record from `first` on that is not a pair. */
void DropDamagedRecords(MemHandle pairs, int first) {
    // Runs from the end so that a removal doesn't shift the records still to be checked. A
    // negative count skips the loop.
    for (int i = RecListGetCount(pairs) - 1; i >= first; --i) {
        uint16_t key[ACORRECT_KEY_CODES + 1];
        if (!RecordKey(pairs, i, key, nullptr)) RecListRemove(pairs, i, nullptr, 0);
    }
}

// Inserts in key order from position first, and returns 1 on success. It returns 0 for a key
// already there or a list that can't be changed. Records before first, such as the option word,
// are not looked at.
int InsertFrom(MemHandle pairs, int first, const uint16_t *key, const uint16_t *replacement) {
    std::vector<uint16_t> record;
    const int keyLength = CodeLength(key) < ACORRECT_MAX_CODES ? CodeLength(key) : ACORRECT_MAX_CODES;
    const int replacementLength =
        CodeLength(replacement) < ACORRECT_MAX_CODES ? CodeLength(replacement) : ACORRECT_MAX_CODES;
    // Key "a" with replacement "bc" becomes the codes a, 0, b, c, 0, which is 10 bytes. ViewPair
    // expects this layout.
    record.insert(record.end(), key, key + keyLength);
    record.push_back(0);
    record.insert(record.end(), replacement, replacement + replacementLength);
    record.push_back(0);
    uint16_t wanted[ACORRECT_KEY_CODES + 1];
    // Only the comparison uses lower case; the record keeps the key as it was given.
    LowerKey(reinterpret_cast<const uint8_t *>(record.data()), keyLength, wanted);

    const int count = RecListGetCount(pairs);
    if (count < 0) return 0;
    const uint32_t size = static_cast<uint32_t>(record.size() * 2);
    for (int i = first; i < count; ++i) {
        uint16_t have[ACORRECT_KEY_CODES + 1];
        // A record that is no pair has no place in the order, so it is passed over.
        if (!RecordKey(pairs, i, have, nullptr)) continue;
        const int order = FMCodeStrCmp(have, wanted);
        if (order == 0) return 0;
        // Going in before the first larger key keeps the list ascending, which the binary search
        // depends on.
        if (order > 0) return RecListInsert(pairs, i, record.data(), size) >= 0 ? 1 : 0;
    }
    // No key was larger, or there were no pairs yet.
    return RecListAppend(pairs, record.data(), size) >= 0 ? 1 : 0;
}

void ShowNoDirectory() {
    UiMessageBox(nullptr, LoadStr(IDS_ACORRECT_NO_DIR), LoadStr(IDS_ACORRECT_NO_DIR_CAPTION),
                 MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

bool CopyBounded(char *out, const char *text, size_t length) {
    // The callers' buffers hold 256 bytes, so 255 characters and the zero just fit. Longer text is
    // refused rather than cut, since a shortened path would name something else.
    if (length > 255) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

}  // namespace

// Returns 1 when the directory exists and a file can be created and deleted in it.
int ProbeAutoCorrectDir(const char *directory) {
    if (!directory || !*directory) return 0;
    std::string dir = directory;
    // Drops a trailing backslash, but not from a root such as "C:\", where it belongs to the name.
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    std::string probe = dir;
    if (probe.back() != '\\') probe += '\\';
    probe += kProbeFile;
    // A file already there under the probe's name is taken as a yes and left alone, so nothing of
    // the user's is overwritten or deleted.
    if (GetFileAttributesA(probe.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
    // CREATE_NEW fails if the name has turned up since the check, so an existing file is not
    // opened here either.
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return DeleteFileA(probe.c_str()) ? 1 : 0;
}

// Splits path into directory and file name, and puts the configured directory in place of one that
// is missing or fails the probe. Both outputs need 256 bytes. A null path, or no usable directory,
// shows a message and returns 0.
int ChooseAutoCorrectDir(const char *path, char *directory, char *name) {
    directory[0] = name[0] = '\0';
    const char *slash = path ? std::strrchr(path, '\\') : nullptr;
    char custom[MAX_PATH];
    // Without a configured directory the string is empty, which the probe refuses.
    if (CfgGetCustomDir(custom, sizeof custom) <= 0) custom[0] = '\0';
    bool ok = false;
    if (slash) {
        const bool named = CopyBounded(name, slash + 1, std::strlen(slash + 1));
        // The + 1 keeps the backslash: "D:\lists\my.act" gives the directory "D:\lists\" and the
        // name "my.act".
        ok = named && CopyBounded(directory, path, static_cast<size_t>(slash - path + 1)) &&
             ProbeAutoCorrectDir(directory);
        // The second try needs a name that fitted; one that was too long ends in the message.
        if (!ok && named) ok = CopyBounded(directory, custom, std::strlen(custom)) && ProbeAutoCorrectDir(directory);
    } else if (path) {
        ok = CopyBounded(name, path, std::strlen(path)) && CopyBounded(directory, custom, std::strlen(custom)) &&
             ProbeAutoCorrectDir(directory);
    }
    if (!ok) {
        ShowNoDirectory();
        std::strcpy(directory, "C:\\");
        return 0;
    }
    return 1;
}

// Each round moves the first record that is larger than its successor, then starts over because
// positions have shifted. Keys b, c, a become b, a, c and then a, b, c. Returns 1 once no such
// record is left, and 0 when a record can't be read, removed or put back.
int SortAutoCorrectList(MemHandle pairs, int first) {
    for (;;) {
        const int count = RecListGetCount(pairs);
        if (count < 0) return 0;
        int moved = -1;
        for (int i = first; i + 1 < count; ++i) {
            uint16_t a[ACORRECT_KEY_CODES + 1], b[ACORRECT_KEY_CODES + 1];
            // Needs every record from first on to be a pair, which is why loading drops the
            // damaged ones beforehand.
            if (!RecordKey(pairs, i, a, nullptr) || !RecordKey(pairs, i + 1, b, nullptr)) return 0;
            if (FMCodeStrCmp(a, b) > 0) {
                moved = i;
                break;
            }
        }
        if (moved < 0) return 1;
        AutoCorrectPair pair;
        uint16_t key[ACORRECT_KEY_CODES + 1];
        // The strings are copied out first, because the removal takes the record away.
        if (!RecordKey(pairs, moved, key, &pair)) return 0;
        if (RecListRemove(pairs, moved, nullptr, 0) < 0) return 0;
        /* The key goes back in lower case, as the older lists were kept. */
        for (int i = 0; pair.key[i] != 0; ++i) pair.key[i] = LowerCode(pair.key[i]);
        if (!InsertFrom(pairs, first, pair.key, pair.replacement)) return 0;
    }
}

// Returns null only when memory for the object or an empty list runs out. A missing, unreadable or
// unknown file gives an empty list with all options off, and the chosen directory and name are
// kept either way.
AutoCorrectList *LoadAutoCorrectList(const char *path) {
    AutoCorrectList *object = new (std::nothrow) AutoCorrectList;
    if (!object) return nullptr;

    char directory[256], name[256];
    const int directoryOk = ChooseAutoCorrectDir(path, directory, name);
    MemHandle pairs = 0;
    uint32_t options = 0;
    if (directoryOk && name[0] != '\0') {
        const std::string full = std::string(directory) + name;
        if (GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
            uint16_t type = 0;
            pairs = RecListLoadFile(directory, name, 0, &type);
            /* Record 0 is the option word; the pairs follow it. */
            if (pairs && type != ACORRECT_TYPE_CURRENT && type != ACORRECT_TYPE_OLDER) {
                RecListDestroy(pairs);
                pairs = 0;
            }
            // Starts at 1 because record 0, the option word, need not look like a pair and must
            // survive.
            if (pairs) DropDamagedRecords(pairs, 1);
            // Only the older type is sorted here; a current file is searched in the order it was
            // stored.
            if (pairs && type == ACORRECT_TYPE_OLDER && !SortAutoCorrectList(pairs, 1)) {
                RecListDestroy(pairs);
                pairs = 0;
            }
            if (pairs && RecListGetCount(pairs) > 0) {
                // Zeroed first, so bytes that a short record doesn't supply read as options off.
                uint8_t word[4] = {};
                RecListPopFirst(pairs, word, sizeof word);
                // Lowest byte first: the bytes 1, 2, 0, 0 give 0x0201. With this record popped,
                // the pairs start at position 0, where the search begins.
                options = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                          static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
                object->loaded = 1;
            } else if (pairs) {
                /* A file without any record is an empty list with the options off. */
                RecListDestroy(pairs);
                pairs = 0;
            }
        }
    }
    std::strcpy(object->directory, directory);
    std::strcpy(object->fileName, name);
    if (!pairs) {
        pairs = RecListCreate();
        options = 0;
        if (!pairs) {
            delete object;
            return nullptr;
        }
    }
    object->pairs = pairs;
    // Stored as plain 0 or 1, whatever bit the flag occupies.
    object->twoCapitals = (options & ACORRECT_TWO_CAPITALS) ? 1 : 0;
    object->quotes = (options & ACORRECT_QUOTES) ? 1 : 0;
    object->sentenceCapital = (options & ACORRECT_SENTENCE_CAPITAL) ? 1 : 0;
    object->dayNames = (options & ACORRECT_DAY_NAMES) ? 1 : 0;
    object->replaceWords = (options & ACORRECT_REPLACE_WORDS) ? 1 : 0;
    return object;
}

// Handles obtained from AutoCorrectPairs end here too. Null is accepted, and the result is 1 in
// either case.
int FreeAutoCorrectList(AutoCorrectList *list) {
    if (!list) return 1;
    RecListDestroy(list->pairs);
    delete list;
    return 1;
}

void GetAutoCorrectOptions(const AutoCorrectList *list, int *twoCapitals, int *sentenceCapital, int *dayNames,
                           int *replaceWords, int *quotes) {
    // Any output may be null when the caller doesn't want it, and a null list reads as all options
    // off.
    if (twoCapitals) *twoCapitals = list ? list->twoCapitals : 0;
    if (sentenceCapital) *sentenceCapital = list ? list->sentenceCapital : 0;
    if (dayNames) *dayNames = list ? list->dayNames : 0;
    if (replaceWords) *replaceWords = list ? list->replaceWords : 0;
    if (quotes) *quotes = list ? list->quotes : 0;
}

// Hands out the list's own handle, not a copy: changes made through it show up in later lookups,
// and the caller must not destroy it.
MemHandle AutoCorrectPairs(const AutoCorrectList *list) { return list ? list->pairs : 0; }
// The text belongs to the list and goes away with it; a null list gives an empty string, so
// callers need no null check.
const char *AutoCorrectDirectory(const AutoCorrectList *list) { return list ? list->directory : ""; }
const char *AutoCorrectFileName(const AutoCorrectList *list) { return list ? list->fileName : ""; }

// Returns the position of the key, ignoring case, or -1. pair may be null. It is filled at every
// record probed, so after -1 it can hold some other pair.
int FindAutoCorrectPair(MemHandle pairs, const uint16_t *key, AutoCorrectPair *pair) {
    if (!key) return -1;
    const int count = RecListGetCount(pairs);
    if (count <= 0) return -1;
    uint16_t wanted[ACORRECT_KEY_CODES + 1];
    LowerKey(reinterpret_cast<const uint8_t *>(key), CodeLength(key), wanted);
    // With five records the search starts at 2, then goes to 0 for a smaller key or 3 for a larger
    // one.
    int lo = 0, hi = count - 1, mid = hi / 2;
    while (hi >= lo) {
        uint16_t have[ACORRECT_KEY_CODES + 1];
        // Without a readable key there is no telling which half to go on with, so the search gives
        // up.
        if (!RecordKey(pairs, mid, have, pair)) return -1;
        const int order = FMCodeStrCmp(have, wanted);
        if (order == 0) return mid;
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
        mid = (lo + hi) / 2;
    }
    return -1;
}

int InsertAutoCorrectPair(MemHandle pairs, const uint16_t *key, const uint16_t *replacement) {
    if (!key || !replacement) return 0;
    return InsertFrom(pairs, 0, key, replacement);
}

// Writes the replacement for word and returns 1, or returns 0 and leaves the output alone.
// capacity counts codes including the zero, and a longer result is cut to fit.
int AutoCorrectWord(const AutoCorrectList *list, const uint16_t *word, uint16_t *replacement, int capacity) {
    if (!list || !word || !replacement || capacity < 1) return 0;
    AutoCorrectPair pair;
    const int length = CodeLength(word);
    int kept = length;
    // The whole word is tried first, so a key that itself ends in punctuation wins over the bare
    // word.
    if (FindAutoCorrectPair(list->pairs, word, &pair) < 0) {
        while (kept > 0 && word[kept - 1] <= 127 && std::ispunct(word[kept - 1])) --kept;
        // For "teh," kept becomes 3 and "teh" is looked up. The limit of 127 above keeps values
        // outside ispunct's range away from it.
        std::vector<uint16_t> bare(word, word + kept);
        bare.push_back(0);
        // With no punctuation stripped, the second lookup would only repeat the first.
        if (kept == length || FindAutoCorrectPair(list->pairs, bare.data(), &pair) < 0) return 0;
    }
    int n = 0;
    for (int i = 0; pair.replacement[i] != 0 && n < capacity - 1; ++i) replacement[n++] = pair.replacement[i];
    // Puts the stripped punctuation back: "teh," with the replacement "the" gives "the,". With a
    // capacity of 4 just "the" fits. After a match on the whole word, kept equals length and
    // nothing is added.
    for (int i = kept; i < length && n < capacity - 1; ++i) replacement[n++] = word[i];
    replacement[n] = 0;
    return 1;
}
