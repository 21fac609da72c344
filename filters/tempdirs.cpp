// Work directories of the file services: the system's temporary folder, then a
// "~VKXTEMP" folder inside each configured temporary path on a fixed drive. Temporary
// files there are named "~V6....TMP"; the first instance deletes leftovers at start
// and the last one deletes them and the empty "~VKXTEMP" folders at its end.
//
// The "~VKXTEMP" folders go inside the configured paths and not at drive roots: a
// drive root may be a whole host file system (under Wine it is), and the program has
// no business making folders or deleting files there.
#include <cstdio>
#include <cstring>

#include "classlib/core/clscore.h"
#include "base/base.h"
#include "filters/filesvc.h"

namespace {

const char kWorkFolder[] = "~VKXTEMP";
const char kPrefix[] = "~V6";
const char kPattern[] = "*.TMP";

#pragma pack(push, 1)
struct TempDirEntry {
    char drive;       // 0 when the path has no drive letter
    char path[260];   // the path after "X:\", or the whole path
};
#pragma pack(pop)
static_assert(sizeof(TempDirEntry) == 261, "a work-directory entry is 261 bytes");

CPtrList *g_dirs = nullptr;

uint64_t DefaultFreeSpace(const char *directory) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(directory, &available, &total, &free)) return 0;
    return available.QuadPart;
}

int DefaultConfigured(int index, char *buffer, int size) {
    // Quietly: a missing configuration only means no configured paths.
    if (!CfgInit(0)) return 0;
    return CfgGetTempPath(index, buffer, size);
}

TempDirFreeSpaceProc g_freeSpace = DefaultFreeSpace;
TempDirsConfiguredProc g_configured = DefaultConfigured;

void EntryPath(const TempDirEntry *e, char out[260]) {
    if (e->drive)
        std::snprintf(out, 260, "%c:\\%s", e->drive, e->path);
    else
        std::snprintf(out, 260, "%s", e->path);
}

bool IsWorkFolder(const TempDirEntry *e) {
    const char *last = std::strrchr(e->path, '\\');
    last = last ? last + 1 : e->path;
    return lstrcmpiA(last, kWorkFolder) == 0;
}

// Entry of a full path: "X:\rest" keeps the letter, anything else the whole text.
bool MakeEntry(const char *full, TempDirEntry *e) {
    std::memset(e, 0, sizeof *e);
    const size_t n = std::strlen(full);
    if (n >= 3 && full[1] == ':' && full[2] == '\\') {
        if (n - 3 >= sizeof e->path) return false;
        e->drive = full[0];
        std::memcpy(e->path, full + 3, n - 3 + 1);
    } else {
        if (n >= sizeof e->path) return false;
        std::memcpy(e->path, full, n + 1);
    }
    return true;
}

void DropTrailingBackslash(char *path) {
    size_t n = std::strlen(path);
    while (n > 0 && path[n - 1] == '\\') path[--n] = '\0';
}

void Append(TempDirEntry *e) {
    TempDirEntry *copy = new TempDirEntry(*e);
    g_dirs->AddTail(copy);
}

bool IsFixedDrive(const char *path) {
    if (std::strlen(path) < 3 || path[1] != ':' || path[2] != '\\') return false;
    char root[4] = {path[0], ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_FIXED;
}

bool Collect() {
    if (!g_dirs) g_dirs = new CPtrList(10);
    char dir[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n > 0 && n < sizeof dir) {
        DropTrailingBackslash(dir);
        TempDirEntry e;
        if (MakeEntry(dir, &e)) g_dirs->AddHead(new TempDirEntry(e));
    }
    for (int i = 0;; ++i) {
        char configured[MAX_PATH];
        if (g_configured(i, configured, sizeof configured) == 0) break;
        DropTrailingBackslash(configured);
        if (!IsFixedDrive(configured)) continue;
        char work[MAX_PATH];
        if (std::snprintf(work, sizeof work, "%s\\%s", configured, kWorkFolder) >= static_cast<int>(sizeof work))
            continue;
        if (!CreateDirectoryA(work, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) continue;
        TempDirEntry e;
        if (MakeEntry(work, &e)) Append(&e);
    }
    return !g_dirs->IsEmpty();
}

}  // namespace

TempDirFreeSpaceProc TempDirsSetFreeSpaceProc(TempDirFreeSpaceProc proc) {
    TempDirFreeSpaceProc old = g_freeSpace;
    g_freeSpace = proc ? proc : DefaultFreeSpace;
    return old;
}

TempDirsConfiguredProc TempDirsSetConfiguredProc(TempDirsConfiguredProc proc) {
    TempDirsConfiguredProc old = g_configured;
    g_configured = proc ? proc : DefaultConfigured;
    return old;
}

int TempDirsInit(int clean) {
    FileSvcHold lock;
    if (!Collect()) return 0;
    if (clean) TempDirsCleanUp(0);
    return 1;
}

int TempDirsCleanUp(int removeDirectories) {
    FileSvcHold lock;
    if (!g_dirs) return 1;
    for (POSITION pos = g_dirs->GetHeadPosition(); pos;) {
        const TempDirEntry *e = static_cast<const TempDirEntry *>(g_dirs->GetNext(pos));
        char dir[260], pattern[MAX_PATH];
        EntryPath(e, dir);
        std::snprintf(pattern, sizeof pattern, "%s\\%s%s", dir, kPrefix, kPattern);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(pattern, &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                char file[MAX_PATH];
                if (std::snprintf(file, sizeof file, "%s\\%s", dir, found.cFileName) < static_cast<int>(sizeof file))
                    DeleteFileA(file);
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        if (removeDirectories && IsWorkFolder(e)) RemoveDirectoryA(dir);
    }
    return 1;
}

void TempDirsFree(void) {
    FileSvcHold lock;
    if (!g_dirs) return;
    while (!g_dirs->IsEmpty()) delete static_cast<TempDirEntry *>(g_dirs->RemoveHead());
    delete g_dirs;
    g_dirs = nullptr;
}

uint64_t DriveFreeSpace(char driveLetter) {
    char root[4] = {driveLetter, ':', '\\', '\0'};
    return g_freeSpace(root);
}

int TempDirFind(DWORD neededLow, DWORD neededHigh, char path[260]) {
    FileSvcHold lock;
    const uint64_t needed = (static_cast<uint64_t>(neededHigh) << 32) | neededLow;
    bool rebuilt = false;
    if (!g_dirs) {
        if (!Collect()) return 0;
        rebuilt = true;
    }
    for (POSITION pos = g_dirs->GetHeadPosition(); pos;) {
        const TempDirEntry *e = static_cast<const TempDirEntry *>(g_dirs->GetNext(pos));
        char dir[260];
        EntryPath(e, dir);
        const DWORD attributes = GetFileAttributesA(dir);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const uint64_t room = g_freeSpace(dir);
            if (room != 0 && room >= needed) {
                std::memcpy(path, dir, 260);
                return 1;
            }
        } else if (IsWorkFolder(e) && !rebuilt) {
            // A work folder vanished: collect the list once more (recreating it) and
            // start again; a second vanishing in the same search ends it.
            rebuilt = true;
            TempDirsFree();
            if (!Collect()) return 0;
            pos = g_dirs->GetHeadPosition();
        }
    }
    return 0;
}

int TempFileCreate(DWORD bytesNeeded, FileEntry *entry) {
    FileSvcHold lock;
    char dir[260];
    if (!TempDirFind(bytesNeeded, 0, dir)) {
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    char name[MAX_PATH];
    if (!GetTempFileNameA(dir, kPrefix, 0, name)) return 0;
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        DeleteFileA(name);
        SetLastError(why);
        return 0;
    }
    entry->temp.handle = file;
    std::memset(entry->temp.path, 0, sizeof entry->temp.path);
    lstrcpynA(entry->temp.path, name, sizeof entry->temp.path);
    return 1;
}

int TempDirsCount(void) {
    FileSvcHold lock;
    return g_dirs ? g_dirs->GetCount() : 0;
}

int TempDirsPath(int index, char path[260]) {
    FileSvcHold lock;
    if (!g_dirs || index < 0 || index >= g_dirs->GetCount()) return 0;
    POSITION pos = g_dirs->FindIndex(index);
    if (!pos) return 0;
    EntryPath(static_cast<const TempDirEntry *>(g_dirs->GetAt(pos)), path);
    return 1;
}
