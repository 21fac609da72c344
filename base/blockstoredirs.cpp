// Block store: temporary directories, file names and the clean-up of files left
// by an earlier run.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/blockstorepriv.h"
#include "base/config.h"
#include "base/utils.h"

namespace blkstore {

namespace {

// The template's length without its terminating null. A name of the store has this same length,
// which is what lets IsStoreName compare fixed positions.
constexpr int kTemplateLength = sizeof kTemplate - 1;
constexpr int kDigitsFromEnd = 8;  // "0000.TMP"

// A directory joined with the template; an empty record when the directory is
// missing or the joined path would be cut short.
Directory MakeDirectory(const char *dir) {
    Directory d = {};
    if (!dir || !*dir) return d;
    PathCombine(d.path, dir, kTemplate);
    const size_t length = std::strlen(d.path);
    if (length < static_cast<size_t>(kTemplateLength) ||
        lstrcmpiA(d.path + length - kTemplateLength, kTemplate) != 0) {
        d.path[0] = '\0';
        return d;
    }
    // digitsAt is the index of the first digit, so MakePath can overwrite four characters without
    // searching. "C:\TEMP\~VK60000.TMP" has 20 characters, which puts the digits at 20 - 8 = 12.
    d.digitsAt = static_cast<int>(length) - kDigitsFromEnd;
    return d;
}

// Case is ignored, as in Windows paths. An empty record equals nothing, not even another empty
// one, so unusable directories do not count as duplicates.
bool SameDirectory(const Directory &a, const Directory &b) {
    return a.path[0] && b.path[0] && lstrcmpiA(a.path, b.path) == 0;
}

// One of the store's own names: "~VK6", four hexadecimal digits, ".TMP".
bool IsStoreName(const char *name) {
    // The length comes first: the fixed offsets used below stay inside the string only when it is
    // exactly as long as the template.
    if (std::strlen(name) != static_cast<size_t>(kTemplateLength)) return false;
    if (_strnicmp(name, kTemplate, 4) != 0 || lstrcmpiA(name + 8, kTemplate + 8) != 0) return false;
    for (int i = 4; i < 8; ++i) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // above 127 can give.
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// Tries the directory for real: reserves a new name, writes one byte, reads it back and deletes
// the file.
bool TestDirectory(const Directory &dir, uint32_t instance) {
    if (!dir.path[0]) return false;
    char digits[kDigits + 1];
    BlkFormatNameDigits(instance, 0, digits);
    char path[MAX_PATH];
    // digits supplies the starting number and then receives the digits actually used. Its value is
    // taken before the call, so the overlap does no harm.
    HANDLE file = ReserveFile(dir, DigitsValue(digits), GENERIC_READ | GENERIC_WRITE, digits, path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char written = 'A';
    char read = 0;
    DWORD n = 0;
    bool ok = WriteFile(file, &written, 1, &n, nullptr) && n == 1;
    ok = ok && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0;
    ok = ok && ReadFile(file, &read, 1, &n, nullptr) && n == 1 && read == written;
    // The calls stand left of && so that they run even after a failed step. The file must be
    // closed before the delete, as it was opened without delete sharing.
    ok = CloseHandle(file) && ok;
    ok = DeleteFileA(path) && ok;
    return ok;
}

}  // namespace

// The digits carry no terminating null, so they are copied and terminated before conversion.
// "1a2f" gives 6703.
uint32_t DigitsValue(const char digits[kDigits]) {
    char text[kDigits + 1];
    std::memcpy(text, digits, kDigits);
    text[kDigits] = '\0';
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// Copies the whole path array, not only the string, so out must be at least as large as that
// array.
void MakePath(const Directory &dir, const char digits[kDigits], char *out) {
    std::memcpy(out, dir.path, sizeof dir.path);
    std::memcpy(out + dir.digitsAt, digits, kDigits);
}

// Tries the numbers from start upwards, wrapping from ffff to 0000, until one can be created. On
// success the caller owns the handle, and digits and path describe the file. On failure both may
// hold the last name tried.
HANDLE ReserveFile(const Directory &dir, uint32_t start, DWORD access, char digits[kDigits], char *path) {
    if (!dir.path[0]) return INVALID_HANDLE_VALUE;
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>((start + n) & 0xFFFF));
        std::memcpy(digits, text, kDigits);
        MakePath(dir, digits, path);
        // CREATE_NEW tests and creates in one step, so two processes trying the same name cannot
        // both get it.
        HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // A file on its way out (or locked) still holds its name.
        if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        // Other errors, such as a missing directory, would repeat for the remaining names, so the
        // search ends here.
        break;
    }
    return INVALID_HANDLE_VALUE;
}

// Builds the list in the order system path, configured paths, Windows directory. Unusable or
// repeated ones stay as empty records, so that TestDirectories sees a difference in size and
// rewrites the configuration.
void CollectDirectories(State &s) {
    s.directories.clear();
    char dir[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    s.directories.push_back(MakeDirectory(n > 0 && n < sizeof dir ? dir : ""));

    s.configuredPaths = 0;
    for (int i = 0;; ++i) {
        if (CfgGetTempPath(i, dir, MAX_PATH) == 0) break;
        s.configuredPaths = i + 1;
        Directory d = MakeDirectory(dir);
        for (const Directory &earlier : s.directories) {
            if (SameDirectory(earlier, d)) d.path[0] = '\0';
        }
        s.directories.push_back(d);
    }

    const UINT w = GetWindowsDirectoryA(dir, MAX_PATH);
    const Directory windows = MakeDirectory(w > 0 && w < MAX_PATH ? dir : "");
    // Here the earlier record is emptied instead of the new one, which keeps the Windows directory
    // in last place.
    for (Directory &earlier : s.directories) {
        if (SameDirectory(earlier, windows)) earlier.path[0] = '\0';
    }
    s.directories.push_back(windows);
}

void DeleteEarlierFiles(const State &s) {
    for (const Directory &dir : s.directories) {
        if (!dir.path[0]) continue;
        char pattern[MAX_PATH];
        MakePath(dir, "????", pattern);
        // Names are gathered first and deleted after the search is closed, so the deletions do not
        // disturb the enumeration.
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(pattern, &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM;
            // The wildcard also matches names whose four characters are not hexadecimal, so each
            // name is checked again.
            if (!(found.dwFileAttributes & skip) && IsStoreName(found.cFileName))
                names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);

        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            char path[MAX_PATH];
            MakePath(dir, name->c_str() + 4, path);
            // Only a file nobody has open can be had exclusively: a live file of a
            // running instance is held open by it and stays.
            HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
}

void TestDirectories(State &s) {
    std::vector<Directory> kept;
    for (const Directory &dir : s.directories) {
        if (TestDirectory(dir, static_cast<uint32_t>(s.instance))) kept.push_back(dir);
    }
    const bool anyFailed = kept.size() != s.directories.size();
    // Dropping records shifts the indexes by which entries refer to directories, so this must run
    // before entries exist.
    s.directories = kept;
    if (!anyFailed) return;
    int i = 0;
    // The surviving list, including the system and Windows directories, replaces the configured
    // one. With two kept and three configured, entries 0 and 1 are rewritten and entry 2 is set to
    // null.
    for (; i < static_cast<int>(kept.size()); ++i) {
        char dir[MAX_PATH];
        PathSplit(kept[i].path, dir, nullptr);
        CfgSetTempPath(i, dir);
    }
    for (; i < s.configuredPaths; ++i) CfgSetTempPath(i, nullptr);
}

}  // namespace blkstore
