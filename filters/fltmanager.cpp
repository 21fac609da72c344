// The filter manager: the filter list, library loading, session settings, the dialog
// records, and the filter API's entries over them. The host tables are flthost.cpp.
#include "filters/fltmanager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "filters/fltguard.h"
#include "filters/fltops.h"

namespace {

// Text ids of the filter list's key names, in the order of the manager's buffers.
constexpr UINT kKeyTextIds[FLT_KEY_TEXTS] = {24876, 24877, 24878, 24879, 24880, 24881, 24882, 24883,
                                             24884, 24885, 24886, 24934, 24935, 24936, 24937};
// Positions in keys_, and so in kKeyTextIds, which has to keep the same order. KEY_FILTER is 10
// and picks text 24886; KEY_TEXT1 is 11 and starts a run of four, 24934 to 24937, that ReadSection
// reaches as KEY_TEXT1 + 0 to 3.
enum KeyIndex {
    KEY_UNUSED,
    KEY_TYPE,
    KEY_ENTRY,
    KEY_FORMAT_NAME,
    KEY_EXTENSIONS,
    KEY_FORMAT_ID,
    KEY_FLAGS,
    KEY_FURTHER,
    KEY_OPTION_COUNT,
    KEY_OPTION,
    KEY_FILTER,
    KEY_TEXT1,
};

// AddFilter compares just the first 15 characters of a section's type with this text, so a longer
// type that begins with it also goes to list 1. Every other type goes to list 2. The length
// constant has to follow a change of the text.
constexpr char kListType[] = "NORVAFILTER - A";
constexpr int kListTypeLength = 15;
constexpr UINT kAllFilesText = 24868, kAllFilesPattern = 24869, kNoOptionsText = 24971;
constexpr UINT kImportSection = 24972, kExportSection = 24973;
// Keys of the remembered dialog settings.
constexpr UINT kImportFirst = 24887, kImportSecond = 24889, kImportFolder = 24890, kImportFurther = 24891;
constexpr UINT kExportFirst = 24896, kExportThird = 24897, kExportSecond = 24898, kExportFolder = 24899;
constexpr uint32_t kFurtherDefaults[5] = {0, 0, 6, 1, 1};
constexpr uint32_t kOptionCountMost = 255;  // the dialog's option block stores the count in one byte

// Blocks that filters may see: fixed, zero-filled global memory.
void *Block(size_t bytes) { return GlobalAlloc(GPTR, bytes ? bytes : 1); }
// Takes null, which lets the cleanup paths pass half-filled records without testing each field.
void FreeBlock(void *block) {
    if (block) GlobalFree(block);
}
// A null text becomes an empty one, so a null result means that memory ran out. The block is
// exactly as long as the text and its end.
char *NewText(const char *text) {
    const size_t n = std::strlen(text ? text : "") + 1;
    char *copy = static_cast<char *>(Block(n));
    if (copy) std::memcpy(copy, text ? text : "", n);
    return copy;
}
// Unlike NewText, the block has the full FLT_TEXT_SIZE bytes whatever the length of the text;
// longer texts are cut to fit with their closing zero.
char *NewTextBlock(const char *text) {
    char *block = static_cast<char *>(Block(FLT_TEXT_SIZE));
    if (block) lstrcpynA(block, text, FLT_TEXT_SIZE);
    return block;
}
// Entries may be null: ReadSection sets the count before it fills the array, and the array starts
// zero-filled, so a read that stopped halfway is released here too.
void FreeOptions(char **options, uint32_t count) {
    if (!options) return;
    for (uint32_t i = 0; i < count; ++i) FreeBlock(options[i]);
    FreeBlock(options);
}

// Changes the letters a to z alone, whatever the locale; bytes of the upper half of the code page
// stay as they are.
void UpperInPlace(char *text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

// A missing resource gives an empty string. The dialog settings use that as their sign to give up
// when the section name can't be loaded.
std::string ManagerText(UINT id) {
    char buffer[FLT_TEXT_SIZE];
    const int n = LoadStringA(UtilGetResourceModule(), id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, n) : std::string();
}

// A library file named in the filter list must stay inside the filters folder: a bare
// file name, no separators, drive prefixes or parent references.
bool IsPlainFileName(const char *name) {
    if (!name[0]) return false;
    if (std::strpbrk(name, "\\/:")) return false;
    // Two dots are refused anywhere in the name, so "A..B.DLL" is turned down as well as a real
    // parent reference.
    if (std::strstr(name, "..")) return false;
    return true;
}

// Libraries are loaded by their full path only, never through the search path.
bool IsFullPath(const char *path) {
    // Setting bit 0x20 folds upper case letters to lower case, so "C:\" and "c:\" both pass. The
    // tests run left to right and stop at the first mismatch, so a short or empty path is not read
    // past its closing zero.
    const bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && path[2] == '\\';
    const bool unc = path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

bool IsExistingFile(const char *path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A filter can carry several category bits; the first match in this order becomes its primary one.
// With both the raster and the drawing bit set the result is raster, and with none of the five it
// is 0.
uint32_t PrimaryCategory(uint32_t flags) {
    for (uint32_t c : {FLT_CAT_RASTER, FLT_CAT_DRAWING, FLT_CAT_OTHER1, FLT_CAT_OTHER2, FLT_CAT_OTHER3})
        if (flags & c) return c;
    return 0;
}

// The critical section of library loading: made on first use, never deleted.
CRITICAL_SECTION *LoadLock() {
    static CRITICAL_SECTION section;
    static volatile LONG state = 0;  // 0 not made, 1 being made, 2 ready
    // Just one thread can change the state from 0 to 1, and that thread makes the section. Others
    // wait in the loop below until the state is 2, because entering the section before it is
    // initialized would be undefined.
    if (InterlockedCompareExchange(&state, 1, 0) == 0) {
        InitializeCriticalSection(&section);
        InterlockedExchange(&state, 2);
    }
    while (state != 2) Sleep(0);
    return &section;
}

// Holds the loading lock for the life of a scope, so each early return in LoadLibrarySlot releases
// it. Copying is barred because a second destructor would leave the section twice.
class LoadLockHold {
public:
    LoadLockHold() : section_(LoadLock()) { EnterCriticalSection(section_); }
    ~LoadLockHold() { LeaveCriticalSection(section_); }
    LoadLockHold(const LoadLockHold &) = delete;
    LoadLockHold &operator=(const LoadLockHold &) = delete;

private:
    CRITICAL_SECTION *section_;
};

}  // namespace

FilterManager &FilterManager::Instance() {
    static FilterManager manager;
    return manager;
}

// ---- The filter list ----

int FilterManager::LoadKeyTexts() {
    // The buffers are allocated once and stay until Shutdown. If one text can't be loaded the
    // whole call fails, and the buffers are left for Shutdown to free.
    if (!keys_) {
        keys_ = static_cast<char(*)[FLT_TEXT_SIZE]>(std::calloc(FLT_KEY_TEXTS, FLT_TEXT_SIZE));
        if (!keys_) return 0;
    }
    for (int i = 0; i < FLT_KEY_TEXTS; ++i) {
        if (LoadStringA(UtilGetResourceModule(), kKeyTextIds[i], keys_[i], FLT_TEXT_SIZE) <= 0) return 0;
    }
    return 1;
}

// Releases whatever section_ still owns. After a successful AddFilter its pointers are null, so
// the texts handed to the description are not freed here.
void FilterManager::FreeSection() {
    FreeBlock(section_.formatName);
    for (char *&t : section_.texts) FreeBlock(t);
    FreeBlock(section_.extensions);
    FreeOptions(section_.options, section_.optionCount);
    section_ = FilterSectionRecord();
}

// Reads one filter's section; 0 when a key is missing or empty, or memory runs out.
int FilterManager::ReadSection(const char *ini, const char *section) {
    // Starting from an empty record means nothing of the previous filter can leak into this one.
    // On failure the fields read so far stay in section_ until the next FreeSection, which
    // ReadFilterList calls after each entry.
    FreeSection();
    char text[FLT_TEXT_SIZE];
    auto readText = [&](int key) -> char * {
        GetPrivateProfileStringA(section, keys_[key], "", text, sizeof text, ini);
        return text[0] ? NewTextBlock(text) : nullptr;
    };
    // The default of -1 marks a missing key, so 0xFFFFFFFF can't be used as a real value. Zero is
    // accepted.
    auto readInt = [&](int key, uint32_t *value) {
        *value = GetPrivateProfileIntA(section, keys_[key], -1, ini);
        return *value != 0xFFFFFFFFu;
    };
    GetPrivateProfileStringA(section, keys_[KEY_TYPE], "", text, sizeof text, ini);
    if (!text[0]) return 0;
    lstrcpynA(section_.type, text, sizeof section_.type);
    if (!readInt(KEY_ENTRY, &section_.entryNumber)) return 0;
    if (!(section_.formatName = readText(KEY_FORMAT_NAME))) return 0;
    for (int i = 0; i < 4; ++i)
        if (!(section_.texts[i] = readText(KEY_TEXT1 + i))) return 0;
    if (!(section_.extensions = readText(KEY_EXTENSIONS))) return 0;
    // FindFilter and FormatFromExtension raise their search text to upper case and then compare
    // exactly, so the stored extensions must be upper case too.
    UpperInPlace(section_.extensions);
    if (!readInt(KEY_FORMAT_ID, &section_.formatId) || !readInt(KEY_FLAGS, &section_.flags) ||
        !readInt(KEY_FURTHER, &section_.further))
        return 0;
    uint32_t count = 0;
    if (!readInt(KEY_OPTION_COUNT, &count) || count > kOptionCountMost) return 0;
    if (count) {
        section_.options = static_cast<char **>(Block(count * sizeof(char *)));
        if (!section_.options) return 0;
        // Set before the entries are filled, so that FreeOptions walks the whole array if a later
        // option fails. The entries not reached yet are null.
        section_.optionCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            char key[FLT_TEXT_SIZE + 16];
            // Options are numbered from 1 in the file but from 0 in memory: options[0] comes from
            // the key that ends in 1.
            std::snprintf(key, sizeof key, "%s%u", keys_[KEY_OPTION], i + 1);
            GetPrivateProfileStringA(section, key, "", text, sizeof text, ini);
            // An option reads "number,text". For "3,High", atoi stops at the comma and gives 3,
            // which goes into byte 0, and "High" follows from byte 1. The copy limit is one less
            // than the block because of that first byte. An option without a comma fails the whole
            // section.
            const char *comma = std::strchr(text, ',');
            if (!comma) return 0;
            char *option = static_cast<char *>(Block(FLT_TEXT_SIZE));
            if (!option) return 0;
            option[0] = static_cast<char>(std::atoi(text));
            lstrcpynA(option + 1, comma + 1, FLT_TEXT_SIZE - 1);
            section_.options[i] = option;
        }
    }
    return 1;
}

int FilterManager::ReadFilterList(const char *applicationName) {
    if (!LoadKeyTexts()) return 0;
    char folder[MAX_PATH] = "", filters[MAX_PATH] = "";
    CfgGetConfigDir(folder, sizeof folder);
    CfgGetFiltersDir(filters, sizeof filters);
    std::string ini = folder;
    // The folder may come with or without a closing backslash; dropping it here keeps the joined
    // path from having two.
    if (!ini.empty() && ini.back() == '\\') ini.pop_back();
    ini += "\\NORVAFLT.INI";
    const std::string app = applicationName ? applicationName : "";
    // Entries are numbered from 1 and the first missing or empty one ends the list, so a gap in
    // the numbers hides everything after it. An entry that is malformed, or whose section or
    // library file is missing, is skipped without ending the loop. The method still returns 1
    // then, even with no filter added.
    for (int n = 1;; ++n) {
        char key[FLT_TEXT_SIZE + 16], value[FLT_TEXT_SIZE];
        std::snprintf(key, sizeof key, "%s%d", keys_[KEY_FILTER], n);
        GetPrivateProfileStringA(app.c_str(), key, "", value, sizeof value, ini.c_str());
        if (!value[0]) break;
        // The value is "section,file". Writing a zero over the comma leaves value as the section
        // name, and file points at the rest.
        char *comma = std::strchr(value, ',');
        if (!comma) continue;
        *comma = '\0';
        const char *file = comma + 1;
        if (!IsPlainFileName(file) || !IsFullPath(filters)) continue;
        // No separator is put between the two, so the filters folder has to come with its closing
        // backslash.
        const std::string path = std::string(filters) + file;
        if (path.size() >= MAX_PATH) continue;
        // ReadSection must run first: it fills section_, from which AddFilter takes everything but
        // the path. The FreeSection below then releases what AddFilter did not take over, as after
        // a duplicate or a failure.
        if (ReadSection(ini.c_str(), value) && IsExistingFile(path.c_str())) AddFilter(path.c_str());
        FreeSection();
    }
    return 1;
}

// Turns section_ into a description in one of the two lists. The same path with the same entry
// number is not added twice; the existing description is enabled again and section_ keeps its
// texts. One library may still appear several times under different entry numbers.
int FilterManager::AddFilter(const char *libraryPath) {
    for (int list = 1; list <= 2; ++list) {
        for (int i = 0; i < count(list); ++i) {
            FilterDescription *d = filter(list, i);
            if (std::strcmp(d->path, libraryPath) == 0 && d->entryNumber == section_.entryNumber) {
                d->enabled = 1;
                return 1;
            }
        }
    }
    const bool first = std::strncmp(section_.type, kListType, kListTypeLength) == 0;
    // References to the chosen list's count and array, so the code below serves both lists and its
    // changes land in the members.
    int &n = first ? count1_ : count2_;
    FilterDescription **&array = first ? list1_ : list2_;
    FilterDescription *d = static_cast<FilterDescription *>(Block(sizeof(FilterDescription)));
    // Each allocation is tried only if the one before it succeeded, so the single test of folder
    // covers them all. PathFolder also gives null for a path without a backslash, which is then
    // reported as out of memory.
    FilterDescription **grown =
        d ? static_cast<FilterDescription **>(std::realloc(array, (n + 1) * sizeof(FilterDescription *))) : nullptr;
    char *path = grown ? NewText(libraryPath) : nullptr;
    char *folder = path ? PathFolder(libraryPath) : nullptr;
    if (!folder) {
        FreeBlock(path);
        FreeBlock(d);
        // A successful realloc may have moved the array and freed the old one, so the new pointer
        // is kept even though the add failed. The count is unchanged and the extra place stays
        // unused.
        if (grown) array = grown;
        error_ = FLT_ERR_NO_MEMORY;
        return 0;
    }
    array = grown;
    array[n++] = d;
    d->folder = folder;
    d->path = path;
    d->formatName = section_.formatName;
    for (int i = 0; i < 4; ++i) d->texts[i] = section_.texts[i];
    d->extensions = section_.extensions;
    d->entryNumber = section_.entryNumber;
    d->formatId = section_.formatId;
    d->enabled = 1;
    d->primary = PrimaryCategory(section_.flags);
    d->flags = section_.flags;
    d->further = section_.further;
    d->optionCount = section_.optionCount;
    d->options = section_.options;
    d->zero = 0;
    d->entry = nullptr;
    // The description owns the texts now.
    section_.formatName = section_.extensions = nullptr;
    for (char *&t : section_.texts) t = nullptr;
    section_.options = nullptr;
    section_.optionCount = 0;
    return 1;
}

// Descriptions and their texts come from Block and go back through FreeBlock, while the two arrays
// come from realloc and need free. Loaded slots point at these descriptions, so they must be
// unloaded before this runs.
void FilterManager::FreeLists() {
    for (int list = 1; list <= 2; ++list) {
        for (int i = 0; i < count(list); ++i) {
            FilterDescription *d = filter(list, i);
            FreeBlock(d->folder);
            FreeBlock(d->path);
            FreeBlock(d->formatName);
            for (char *t : d->texts) FreeBlock(t);
            FreeBlock(d->extensions);
            FreeOptions(d->options, d->optionCount);
            FreeBlock(d);
        }
    }
    std::free(list1_);
    std::free(list2_);
    list1_ = list2_ = nullptr;
    count1_ = count2_ = 0;
}

// ---- Queries ----

int FilterManager::FindFormat(uint32_t formatId, int *list, int *index) const {
    // List 1 is searched before list 2, and disabled filters are passed over. If two enabled
    // filters share a format id the first one wins. The outputs are written only on success.
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            const FilterDescription *d = filter(l, i);
            if (d->enabled && d->formatId == formatId) {
                if (list) *list = l;
                if (index) *index = i;
                return 1;
            }
        }
    }
    return 0;
}

int FilterManager::FindFilter(const char *extension, const char *formatName, uint32_t *formatId,
                              uint32_t categories) const {
    if (!formatName) return 0;
    // The name must match exactly, case included, while the extension is raised to upper case and
    // may match any part of the filter's extension text. A null or empty extension leaves the name
    // and the categories to decide. Unlike FindFormat, this search does not look at the enabled
    // mark.
    char wanted[FLT_TEXT_SIZE] = "";
    if (extension) lstrcpynA(wanted, extension, sizeof wanted);
    UpperInPlace(wanted);
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            const FilterDescription *d = filter(l, i);
            if (!(d->flags & categories) || std::strcmp(d->formatName, formatName) != 0) continue;
            if (wanted[0] && !std::strstr(d->extensions, wanted)) continue;
            if (formatId) *formatId = d->formatId;
            return 1;
        }
    }
    return 0;
}

int FilterManager::GetFilterInfo(uint32_t formatId, FilterDescription *description) const {
    int list = 0, index = 0;
    if (!description || !FindFormat(formatId, &list, &index)) return 0;
    // A flat copy: the texts and options it points to still belong to the manager. They must not
    // be freed by the caller or used after Shutdown.
    std::memcpy(description, filter(list, index), sizeof *description);
    return 1;
}

uint32_t FilterManager::FormatFromExtension(const char *path) const {
    const int length = path ? static_cast<int>(std::strlen(path)) : 0;
    if (length <= 1) return 0;
    int dot = -1;
    // Looks for the last dot but stops before index 0, so a name that is just a dot and an
    // extension has none. For "C:\A\PIC.TIF" the length is 12 and the dot is at 8, which leaves 12
    // - 8 - 1 = 3 characters; four or more are refused below.
    for (int i = length - 1; i >= 1; --i) {
        if (path[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot < 0 || length - dot - 1 > 3) return 0;
    char extension[4] = "";
    lstrcpynA(extension, path + dot + 1, sizeof extension);
    UpperInPlace(extension);
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            const FilterDescription *d = filter(l, i);
            if (!d->enabled) continue;
            const char *at = std::strstr(d->extensions, extension);
            // The match must follow a dot: "TIF" is found at position 2 of "*.TIF" with the dot
            // before it. A path that ends in a dot gives an empty extension, which strstr finds at
            // the very start of the text, so the test at > d->extensions turns it down.
            if (at && at > d->extensions && at[-1] == '.') return d->formatId;
        }
    }
    return 0;
}

// ---- Libraries ----

int FilterManager::FindSlot(uint32_t formatId) const {
    // Gives -1 also when there are no slots, so callers need no test of their own. LoadLibrarySlot
    // looks here under the lock before it fills a slot, which keeps a format from taking two.
    for (int s = 0; slots_ && s < FLT_LIBRARY_SLOTS; ++s)
        if (slots_[s]->inUse && slots_[s]->formatId == formatId) return s;
    return -1;
}

// The entry pointer is cleared before the library goes, since it points into that library's code.
// FreeLibrary drops one reference, so a library that another slot has loaded as well stays in
// memory.
void FilterManager::UnloadSlot(FilterLibrarySlot *slot) {
    if (slot->description) slot->description->entry = nullptr;
    if (slot->library) FreeLibrary(slot->library);
    *slot = FilterLibrarySlot();
}

// Makes sure the format's library is loaded, from its slot if there is one, and otherwise into a
// free or reused slot. The lock covers the whole call, so no other thread can take the slot
// between the search, the load and the counting of the use. With takeUse set, each success must be
// matched by one ReleaseFilter.
int FilterManager::LoadLibrarySlot(uint32_t formatId, int index, int list, bool takeUse) {
    LoadLockHold hold;
    if (!slots_) {
        error_ = FLT_ERR_NO_FILTER;
        return 0;
    }
    const int found = FindSlot(formatId);
    if (found >= 0) {
        if (takeUse) ++slots_[found]->uses;
        return 1;
    }
    FilterDescription *d = filter(list, index);
    // Index and list are the caller's, so they are checked against the format id before use. The
    // full path is also a condition of the load flag used below.
    if (!d || d->formatId != formatId || !IsFullPath(d->path)) {
        error_ = FLT_ERR_NO_FILTER;
        return 0;
    }
    FilterLibrarySlot *slot = nullptr;
    for (int s = 0; s < FLT_LIBRARY_SLOTS && !slot; ++s)
        if (!slots_[s]->inUse) slot = slots_[s];
    // All slots taken: reuse the first one nobody is calling into.
    for (int s = 0; s < FLT_LIBRARY_SLOTS && !slot; ++s) {
        // A slot with uses above zero is never given up, because a call may be running in its
        // library. If all slots are in that state the load fails.
        if (slots_[s]->uses == 0) {
            slot = slots_[s];
            UnloadSlot(slot);
        }
    }
    if (!slot) {
        error_ = FLT_ERR_NO_FILTER;
        return 0;
    }
    // Keeps Windows from showing its own message box for a missing or damaged library; the caller
    // gets an error number instead. The mode belongs to the process, so the old one is put back
    // right after the load.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // With this flag Windows looks for the DLLs that the library itself needs in the library's own
    // folder, not in the program's.
    HMODULE library = LoadLibraryExA(d->path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    char name[16];
    FARPROC entry = nullptr;
    if (library && FilterEntryName(static_cast<int>(d->entryNumber), name, sizeof name))
        entry = GetProcAddress(library, name);
    if (!entry) {
        if (library) FreeLibrary(library);
        error_ = FLT_ERR_NO_FILTER;
        return 0;
    }
    // The description and the slot are filled only once the entry is found. A failed load
    // therefore leaves the slot free, though a filter unloaded to make room is not brought back.
    d->entry = reinterpret_cast<FilterEntryProc>(reinterpret_cast<void *>(entry));
    slot->library = library;
    slot->inUse = 1;
    slot->formatId = formatId;
    slot->uses = takeUse ? 1 : 0;
    slot->description = d;
    return 1;
}

// Loads without counting a use, so a later load may push the library out again and clear the
// description's entry. A caller that is about to call into the filter needs AcquireFilter.
int FilterManager::LoadFilter(uint32_t formatId, int index, int list) {
    return LoadLibrarySlot(formatId, index, list, false);
}

int FilterManager::AcquireFilter(uint32_t formatId, int index, int list) {
    return LoadLibrarySlot(formatId, index, list, true);
}

// The library stays loaded and can be found again at no cost; it just becomes one that
// LoadLibrarySlot may replace when the slots run out. The count does not go below zero, and an
// unknown format is ignored.
void FilterManager::ReleaseFilter(uint32_t formatId) {
    LoadLockHold hold;
    const int s = FindSlot(formatId);
    if (s >= 0 && slots_[s]->uses > 0) --slots_[s]->uses;
}

// Addresses are stored as 32-bit numbers, so this works only in a 32-bit process. A settings file
// the caller has already set is kept; the host table and the application value are overwritten
// each time.
void FilterManager::PrepareRequest(FilterRequest *request) const {
    request->hostTable = reinterpret_cast<uint32_t>(hostTable_);
    request->applicationValue = applicationValue_;
    if (!request->settingsFile) request->settingsFile = reinterpret_cast<uint32_t>(settingsFile_);
}

// ---- Files and texts ----

int FilterManager::MakeTempFile(char *name) {
    char folder[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // GetTempPathA returns the size it needs when the buffer is too small, hence the second test.
    // With 0 as the unique number GetTempFileNameA also creates the empty file, so the caller has
    // to delete it. The name buffer must hold MAX_PATH bytes.
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "NFLT", 0, name)) {
        error_ = FLT_ERR_NO_MEMORY;
        return 0;
    }
    return 1;
}

// The text buffer holds FLT_TEXT_SIZE bytes.
int FilterManager::LoadErrorText(char *text, uint32_t errorNumber) const {
    if (!text) return 0;
    // Cleared first, so the text is empty if the resource is missing. BuildDialogTypeList relies
    // on this when it ignores the result, and also uses this method for texts that are not errors.
    text[0] = '\0';
    return LoadStringA(UtilGetResourceModule(), errorNumber, text, FLT_TEXT_SIZE) > 0 ? 1 : 0;
}

// ---- Dialog records ----

void FilterManager::FreeDialog(FilterDialogState *dialog) {
    FreeBlock(dialog->folder);
    FreeBlock(dialog->typeList);
    FreeBlock(dialog->options);
    FreeBlock(dialog->formatIds);
    *dialog = FilterDialogState();
}

// Builds the lists a file dialog shows, in matching order: typeList holds a name and a pattern for
// each entry, both zero-terminated, and formatIds holds the id at the same position. The option
// block is made only when the mask has the export bit. The old lists are freed first, so pointers
// taken from them earlier are void.
int FilterManager::BuildDialogTypeList(FilterDialogState *dialog, uint32_t mask, int exact) {
    FreeBlock(dialog->typeList);
    FreeBlock(dialog->options);
    FreeBlock(dialog->formatIds);
    dialog->typeList = nullptr;
    dialog->options = nullptr;
    dialog->formatIds = nullptr;
    dialog->count = 0;
    std::string types, options;
    std::vector<uint32_t> ids;
    auto append = [](std::string &to, const char *text) {
        to += text;
        to += '\0';
    };
    char text[FLT_TEXT_SIZE];
    // The import list opens with an entry for all files, whose format id is 0 because it belongs
    // to no filter.
    if ((mask & FLT_CAT_IMPORT) && LoadErrorText(text, kAllFilesText)) {
        append(types, text);
        LoadErrorText(text, kAllFilesPattern);
        append(types, text);
        ids.push_back(0);
    }
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            const FilterDescription *d = filter(l, i);
            if (!d->enabled) continue;
            bool chosen;
            // With exact set a filter needs every bit of the mask. Otherwise list 2 needs one
            // shared bit, while list 1 is stricter for export: the filter must have the export bit
            // and also share a category with the mask. An export and raster mask thus passes over
            // a list 1 filter that has only the export and drawing bits.
            if (exact)
                chosen = (d->flags & mask) == mask;
            else if (l == 1)
                chosen = ((mask & FLT_CAT_EXPORT) && (d->flags & FLT_CAT_EXPORT) &&
                          (mask & d->flags & ~(FLT_CAT_IMPORT | FLT_CAT_EXPORT))) ||
                         ((mask & FLT_CAT_IMPORT) && (mask & d->flags));
            else
                chosen = (mask & d->flags) != 0;
            if (!chosen) continue;
            append(types, d->formatName);
            append(types, d->extensions);
            if (mask & FLT_CAT_EXPORT) {
                // A filter's record is a count byte, then a number byte and a zero-terminated text
                // for each option. Two options, 3 "High" and 7 "Low", give the bytes 2, 3, "High",
                // 0, 7, "Low", 0, which makes 12. The limit in ReadSection keeps the count within
                // its byte.
                if (d->optionCount) {
                    options += static_cast<char>(d->optionCount);
                    for (uint32_t k = 0; k < d->optionCount; ++k) {
                        options += d->options[k][0];
                        append(options, d->options[k] + 1);
                    }
                } else {
                    // A filter without options still gets a record, with a count of 1 and a text
                    // that says so. A reader that steps through the block record by record would
                    // otherwise lose its place against the filters.
                    options += '\1';
                    options += static_cast<char>(215);
                    LoadErrorText(text, kNoOptionsText);
                    append(options, text);
                }
            }
            ids.push_back(d->formatId);
        }
    }
    // Block gives at least one byte even for size 0, so null here means only that memory ran out.
    // The ids get one extra place, which stays 0 after the last id. On failure the count remains
    // 0, and the blocks that were made are freed by the next build or by FreeDialog.
    dialog->typeList = static_cast<char *>(Block(types.size()));
    dialog->formatIds = static_cast<uint32_t *>(Block((ids.size() + 1) * sizeof(uint32_t)));
    if (mask & FLT_CAT_EXPORT) dialog->options = static_cast<uint8_t *>(Block(options.size()));
    if (!dialog->typeList || !dialog->formatIds || ((mask & FLT_CAT_EXPORT) && !dialog->options)) {
        error_ = FLT_ERR_NO_MEMORY;
        return 0;
    }
    std::memcpy(dialog->typeList, types.data(), types.size());
    if (!ids.empty()) std::memcpy(dialog->formatIds, ids.data(), ids.size() * sizeof(uint32_t));
    if (dialog->options) std::memcpy(dialog->options, options.data(), options.size());
    dialog->count = static_cast<uint32_t>(ids.size());
    return 1;
}

// Reads the remembered values of one dialog. Numbers that are missing get defaults and still count
// as success; the call fails only without a settings file, a section name or memory for the
// folder.
int FilterManager::LoadDialogSettings(const char *settingsFile, FilterDialogState *dialog, int exportDialog) {
    if (!settingsFile) return 0;
    const std::string section = ManagerText(exportDialog ? kExportSection : kImportSection);
    if (section.empty()) return 0;
    auto readHex = [&](UINT key, uint32_t *value) {
        const std::string name = ManagerText(key);
        char text[64];
        GetPrivateProfileStringA(section.c_str(), name.c_str(), "0x0", text, sizeof text, settingsFile);
        *value = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
    };
    readHex(exportDialog ? kExportFirst : kImportFirst, &dialog->first);
    readHex(exportDialog ? kExportSecond : kImportSecond, &dialog->second);
    // The third value belongs to the export dialog and the five further ones to the import dialog.
    // Their key texts are consecutive, 24891 to 24895, right below the first export key at 24896,
    // so a sixth would run into that one.
    if (exportDialog) readHex(kExportThird, &dialog->third);
    else
        for (int i = 0; i < 5; ++i)
            dialog->further[i] = GetPrivateProfileIntA(section.c_str(), ManagerText(kImportFurther + i).c_str(),
                                                       kFurtherDefaults[i], settingsFile);
    char folder[MAX_PATH] = "";
    GetPrivateProfileStringA(section.c_str(), ManagerText(exportDialog ? kExportFolder : kImportFolder).c_str(), "",
                             folder, sizeof folder, settingsFile);
    // With no folder remembered, the dialog starts in the current directory. SaveDialogSettings
    // writes an empty value for a null folder, which leads here on the next load.
    if (!folder[0]) GetCurrentDirectoryA(sizeof folder, folder);
    FreeBlock(dialog->folder);
    dialog->folder = NewText(folder);
    if (!dialog->folder) {
        error_ = FLT_ERR_NO_MEMORY;
        return 0;
    }
    return 1;
}

int FilterManager::SaveDialogSettings(const char *settingsFile, const FilterDialogState *dialog,
                                      int exportDialog) {
    if (!settingsFile || !settingsFile[0]) return 0;
    const std::string section = ManagerText(exportDialog ? kExportSection : kImportSection);
    if (section.empty()) return 0;
    // Writes the form readHex expects: 31 is stored as 0x1f and read back in base 16.
    auto writeHex = [&](UINT key, uint32_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
        return WritePrivateProfileStringA(section.c_str(), ManagerText(key).c_str(), text, settingsFile);
    };
    BOOL ok = writeHex(exportDialog ? kExportFirst : kImportFirst, dialog->first);
    // The &= operator does not stop at a failure, so the remaining values are still written and
    // the result tells whether all of them went through.
    ok &= writeHex(exportDialog ? kExportSecond : kImportSecond, dialog->second);
    if (exportDialog) ok &= writeHex(kExportThird, dialog->third);
    else
        for (int i = 0; i < 5; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%u", dialog->further[i]);
            ok &= WritePrivateProfileStringA(section.c_str(), ManagerText(kImportFurther + i).c_str(), text,
                                             settingsFile);
        }
    ok &= WritePrivateProfileStringA(section.c_str(), ManagerText(exportDialog ? kExportFolder : kImportFolder).c_str(),
                                     dialog->folder ? dialog->folder : "", settingsFile);
    return ok ? 1 : 0;
}

// ---- Start and shutdown ----

int FilterManager::ReportLibraries(FilterInitRecord *init) const {
    // Hands the caller two lists of zero-terminated texts, each closed by one more zero. Folders
    // come from all filters and appear once each, compared with case; library paths come from the
    // enabled filters alone and may repeat.
    init->reportValue = 96;
    std::string folders, paths;
    std::vector<std::string> seen;
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            const FilterDescription *d = filter(l, i);
            bool known = false;
            for (const std::string &s : seen) known = known || s == d->folder;
            if (!known) {
                seen.emplace_back(d->folder);
                folders += d->folder;
                folders += '\0';
            }
            if (d->enabled) {
                paths += d->path;
                paths += '\0';
            }
        }
    }
    folders += '\0';
    paths += '\0';
    // Rounds the size up to a multiple of 2000: 1 to 2000 bytes take 2000, and 2001 take 4000. The
    // room left over is zero, because Block clears its memory.
    const size_t pathRoom = (paths.size() + 1999) / 2000 * 2000;
    void *folderBlock = Block(folders.size());
    void *pathBlock = Block(pathRoom);
    if (!folderBlock || !pathBlock) {
        FreeBlock(folderBlock);
        FreeBlock(pathBlock);
        return 0;
    }
    std::memcpy(folderBlock, folders.data(), folders.size());
    std::memcpy(pathBlock, paths.data(), paths.size());
    // The manager keeps no pointer to these two blocks, so they belong to the caller from here on.
    init->folders = reinterpret_cast<uint32_t>(folderBlock);
    init->libraries = reinterpret_cast<uint32_t>(pathBlock);
    return 1;
}

void FilterManager::ApplySession(FilterInitRecord *init) {
    static const struct {
        uint32_t flag, category;
    } kGroups[] = {{FLT_INIT_RASTER, FLT_CAT_RASTER},
                   {FLT_INIT_DRAWING, FLT_CAT_DRAWING},
                   {FLT_INIT_CATEGORY_20000, FLT_CAT_OTHER2},
                   {FLT_INIT_CATEGORY_40000, FLT_CAT_OTHER3},
                   {FLT_INIT_CATEGORY_10000, FLT_CAT_OTHER1}};
    uint32_t wanted = 0;
    for (const auto &g : kGroups)
        if (init->flags & g.flag) wanted |= g.category;
    for (int l = 1; l <= 2; ++l) {
        for (int i = 0; i < count(l); ++i) {
            FilterDescription *d = filter(l, i);
            // The order of the three steps matters. A filter with any of the bits 14 to 19 is
            // first switched off, then switched on if this session asks for one of its categories,
            // so nothing carries over from the session before. The exclusion of format 0x509 comes
            // last and beats a wanted category.
            if (d->flags & 0xFC000u) d->enabled = 0;
            if (d->flags & wanted) d->enabled = 1;
            if ((init->flags & FLT_INIT_NO_509) && d->formatId == 0x509) d->enabled = 0;
        }
    }
}

// The first successful call sets up the tables, the slots and the filter list; later calls skip
// that part and apply just the session's flags and values. The result 0 is not always a failure,
// as a call with the stop flag also ends that way.
int FilterManager::Start(FilterInitRecord *init) {
    if (!init) return 0;
    if (!started_) {
        if (!FilterBuildSniffTable(&sniff_)) return 0;
        if (!slots_) {
            slots_ = static_cast<FilterLibrarySlot **>(std::calloc(FLT_LIBRARY_SLOTS, sizeof(FilterLibrarySlot *)));
            for (int s = 0; slots_ && s < FLT_LIBRARY_SLOTS; ++s) {
                slots_[s] = static_cast<FilterLibrarySlot *>(std::calloc(1, sizeof(FilterLibrarySlot)));
                if (!slots_[s]) {
                    // Slots are made all or none, so the other methods can use each entry without
                    // a null test once slots_ itself is set. Clearing slots_ also ends the loop.
                    for (int k = 0; k < s; ++k) std::free(slots_[k]);
                    std::free(slots_);
                    slots_ = nullptr;
                }
            }
            if (!slots_) {
                FilterFreeSniffTable(&sniff_);
                return 0;
            }
        }
        FreeBlock(applicationName_);
        FreeBlock(settingsFile_);
        applicationName_ = NewText(reinterpret_cast<const char *>(init->appName));
        settingsFile_ = NewText(reinterpret_cast<const char *>(init->settingsFile));
        if (!applicationRecord_ && init->appRecord) {
            // The application's first value is what the filters receive.
            applicationRecord_ = init->appRecord;
            applicationValue_ = *reinterpret_cast<const uint32_t *>(init->appRecord);
        }
        if (!applicationName_ || !settingsFile_ || !ReadFilterList(applicationName_)) {
            // Shutdown accepts a half-built state, so it serves as the cleanup here. It also frees
            // the sniff table and the slots made above, and the next Start begins anew.
            Shutdown();
            return 0;
        }
        BuildHostTable();
        started_ = 1;
    }
    if (init->flags & FLT_INIT_REPORT) return ReportLibraries(init);
    if (init->flags & FLT_INIT_STOP) return 0;
    // One mark covers both dialogs and is set only after both have loaded. If the export settings
    // fail, the next call reads both again, and Shutdown writes neither.
    if (!importLoaded_ && init->loadSettings) {
        if (!LoadDialogSettings(settingsFile_, &importDialog_, 0) ||
            !LoadDialogSettings(settingsFile_, &exportDialog_, 1))
            return 0;
        importLoaded_ = true;
    }
    // Must come before the type list is built, because that list takes only enabled filters and
    // this call decides which ones are.
    ApplySession(init);
    BuildDialogTypeList(&importDialog_, FLT_CAT_IMPORT, 0);
    // Each session value has its own flag bit, the first one shifted by its index: value 2 is
    // taken if FLT_INIT_VALUE1 << 2 is set. The others keep what an earlier session gave them.
    for (int i = 0; i < 4; ++i)
        if (init->flags & (FLT_INIT_VALUE1 << i)) sessionValues_[i] = init->sessionValue[i];
    // Zero stands for "not given" in both fields, with different results: this one falls back to
    // 100, the next keeps its earlier value.
    keptValue_ = init->keptValue ? init->keptValue : 100;
    if (init->keptNonzero) keptNonzero_ = init->keptNonzero;
    return 1;
}

void FilterManager::Shutdown() {
    FilterOpsReset();
    FreeHostTables();
    // The libraries go before FreeLists because UnloadSlot writes into the descriptions. The lock
    // keeps a load on another thread from using the slots while they are taken apart; a load that
    // comes later finds slots_ null and fails.
    if (slots_) {
        LoadLockHold hold;
        for (int s = 0; s < FLT_LIBRARY_SLOTS; ++s) {
            if (slots_[s]->inUse) UnloadSlot(slots_[s]);
            std::free(slots_[s]);
        }
        std::free(slots_);
        slots_ = nullptr;
    }
    FreeLists();
    FreeSection();
    FilterFreeSniffTable(&sniff_);
    // Settings are written back only when they were read: a record never loaded holds
    // nothing the user chose.
    if (importLoaded_) {
        // Has to happen before the dialog records, the settings file name and their texts are
        // freed below, since the save reads all of them.
        SaveDialogSettings(settingsFile_, &importDialog_, 0);
        SaveDialogSettings(settingsFile_, &exportDialog_, 1);
    }
    FreeDialog(&importDialog_);
    FreeDialog(&exportDialog_);
    FreeBlock(applicationName_);
    FreeBlock(settingsFile_);
    applicationName_ = settingsFile_ = nullptr;
    std::free(keys_);
    keys_ = nullptr;
    applicationRecord_ = applicationValue_ = 0;
    importLoaded_ = false;
    started_ = 0;
}

// ---- Helpers for the file dialog ----

char *PathFolder(const char *path) {
    // The closing backslash is kept: for "C:\F\A.DLL" the last one is at 4, so 5 characters are
    // copied and the result is "C:\F\". The zero-filled block supplies the end of the text. Null
    // means no backslash or no memory, and the caller frees the result.
    const char *slash = path ? std::strrchr(path, '\\') : nullptr;
    if (!slash) return nullptr;
    const size_t n = static_cast<size_t>(slash - path) + 1;
    char *folder = static_cast<char *>(Block(n + 1));
    if (folder) std::memcpy(folder, path, n);
    return folder;
}

void FormatThousands(int32_t number, char *text) {
    char digits[16];
    // Negating as unsigned is what makes the lowest value work: -2147483648 has no positive
    // int32_t, but its magnitude fits uint32_t.
    const uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    std::snprintf(digits, sizeof digits, "%u", magnitude);
    const int n = static_cast<int>(std::strlen(digits));
    char *out = text;
    if (number < 0) *out++ = '-';
    // A comma goes in wherever the number of digits still to come is a multiple of three. For
    // 1234567 that is before digits 1 and 4, giving 1,234,567. The longest result, -2,147,483,648,
    // needs 15 bytes with its closing zero, and the caller's buffer must have them.
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    *out = '\0';
}

void ShortenPathForDisplay(const char *path, char *text, int room) {
    if (!text || room <= 0) return;
    text[0] = '\0';
    if (!path) return;
    const std::string p = path;
    // Strictly less than room, to leave one byte for the closing zero.
    const auto fits = [&](const std::string &s) { return static_cast<int>(s.size()) < room; };
    std::vector<size_t> slashes;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == '\\') slashes.push_back(i);
    if (slashes.size() <= 1 || fits(p)) {
        lstrcpynA(text, path, room);
        return;
    }
    // Keep the first two components, then the tail, dropping leading tail components.
    const std::string head = slashes.size() >= 2 ? p.substr(0, slashes[1]) : p.substr(0, slashes[0]);
    // Tries the longest tail first. With room 16, "C:\A\BB\CC\F.TXT" has 16 characters and doesn't
    // fit; "C:\A\...\CC\F.TXT" has 17, so it fails too, and "C:\A\...\F.TXT" with 14 is taken.
    for (size_t k = 2; k < slashes.size(); ++k) {
        const std::string candidate = head + "\\...\\" + p.substr(slashes[k] + 1);
        if (fits(candidate)) {
            lstrcpynA(text, candidate.c_str(), room);
            return;
        }
    }
    // Last resort: the drive, if there is one, the dots and the file name, "C:\...\F.TXT" in the
    // example above. If even that is too long the final copy cuts it off at the end.
    const std::string name = p.substr(slashes.back() + 1);
    std::string last = (p.size() >= 2 && p[1] == ':' ? p.substr(0, 2) : std::string()) + "\\...\\" + name;
    lstrcpynA(text, last.c_str(), room);
}

// ---- The API ----

namespace {

// The guard passes a single pointer to the procedure it runs, so each entry packs its arguments
// into a small record like this one on its own stack.
struct InitCall {
    FilterInitRecord *init;
};
uint32_t RunInitialize(void *context) {
    return FilterManager::Instance().Start(static_cast<InitCall *>(context)->init);
}
uint32_t RunTerminate(void *) {
    FilterManager::Instance().Shutdown();
    return 1;
}
struct FindCall {
    const char *extension, *formatName;
    uint32_t *formatId;
    uint32_t categories;
};
uint32_t RunFind(void *context) {
    FindCall *c = static_cast<FindCall *>(context);
    return FilterManager::Instance().FindFilter(c->extension, c->formatName, c->formatId, c->categories);
}
struct InfoCall {
    uint32_t formatId;
    FilterDescription *description;
};
uint32_t RunInfo(void *context) {
    InfoCall *c = static_cast<InfoCall *>(context);
    return FilterManager::Instance().GetFilterInfo(c->formatId, c->description);
}

uint32_t Guarded(FltGuardedProc proc, void *context) {
    uint32_t error = FilterManager::Instance().error();
    const uint32_t result = FltGuardCall(proc, context, &error);
    FilterManager::Instance().SetError(error);
    return result;
}

}  // namespace

int FltInitialize(FilterInitRecord *init) {
    if (!init) return 0;
    InitCall call = {init};
    return static_cast<int>(Guarded(RunInitialize, &call));
}

int FltFindFilter(const char *extension, const char *formatName, uint32_t *formatId, uint32_t categories) {
    FindCall call = {extension, formatName, formatId, categories};
    return static_cast<int>(Guarded(RunFind, &call));
}

int FltGetFilterInfo(uint32_t formatId, FilterDescription *description) {
    InfoCall call = {formatId, description};
    return static_cast<int>(Guarded(RunInfo, &call));
}

// The request operations' entries are in fltops.cpp.

// The caller records: the manager over a protocol copy.
namespace {

int ManagerInitialize(const FltStartRecord *start) {
    FilterInitRecord init;
    // Copies as many bytes as FilterInitRecord has, so the caller's record must be at least that
    // long and have the same layout.
    std::memcpy(&init, start, sizeof init);
    return FltInitialize(&init);
}

template <typename Call>
int WithRequest(FltFileRequest *request, Call call) {
    FilterRequest copy;
    // The operation works on a copy, and the whole copy is written back whatever the result, so
    // values it sets also reach the caller after a failure. Both record types must agree in size
    // and layout.
    std::memcpy(&copy, request, sizeof copy);
    const int result = call(&copy);
    std::memcpy(request, &copy, sizeof copy);
    return result;
}

int ManagerOpenFile(FltFileRequest *request) {
    return WithRequest(request, [](FilterRequest *r) { return FltOpenFile(r); });
}

int ManagerImportFile(FltFileRequest *request) {
    return WithRequest(request, [](FilterRequest *r) { return FltImportFile(r); });
}

void ManagerCloseFile(FltFileRequest *request) {
    WithRequest(request, [](FilterRequest *r) { return FltCloseFile(r); });
}

// Borrowed, not copied: the table must stay valid for as long as it is set. Null means that no
// dialogs are available.
const FltDialogCalls *g_dialogCalls = nullptr;

int ManagerRunFileDialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog) {
    // Without a dialog the answer is 0 and the request is left untouched.
    if (g_dialogCalls == nullptr || g_dialogCalls->fileDialog == nullptr) return 0;
    return WithRequest(request, [&](FilterRequest *r) { return g_dialogCalls->fileDialog(r, parent, dialog); });
}

void ManagerTerminate() { Guarded(RunTerminate, nullptr); }

// The order must follow the fields of FltManagerProcs. FltTerminate compares the address of this
// table to tell the manager from another installed module.
const FltManagerProcs kManager = {ManagerInitialize, ManagerOpenFile,      ManagerImportFile,
                                  ManagerCloseFile,  ManagerRunFileDialog, ManagerTerminate};

}  // namespace

void FltInstallManager() { FltSetManager(&kManager); }

void FltSetDialogCalls(const FltDialogCalls *calls) { g_dialogCalls = calls; }

const FltDialogCalls *FltGetDialogCalls() { return g_dialogCalls; }

// A module installed in front of the manager (a test's) takes the stop as well.
void FltTerminate() {
    // With another module installed, only its terminate runs, if it has one, and this manager is
    // not shut down. With none installed, or with this manager's own table, the shutdown runs
    // directly under the guard.
    const FltManagerProcs *installed = FltGetManager();
    if (installed != nullptr && installed != &kManager) {
        if (installed->terminate) installed->terminate();
        return;
    }
    Guarded(RunTerminate, nullptr);
}
