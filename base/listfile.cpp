/* List files: a record list and the caller's 16-bit value on disk. */
#include "base/listfile.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/reclist.h"
#include "base/reclistpriv.h"
#include "base/utils.h"

namespace {

// Puts a checked record-list block behind a small header on disk and turns such bytes back into a
// memory handle, accepting two layouts. Saving runs from RecListSaveFile, which locks and checks
// the block, to SaveLocked, which writes a temporary file, renews the backup and then moves the
// new file into place. Loading runs from RecListLoadFile, which compares the file's length with
// the one its first bytes announce, to RecListFromFileBytes, which checks the block and copies or
// converts it. Nothing is kept between calls, and failure comes back as 0.
const char kListFileSource[] = "listfile.cpp";
const uint8_t kSignature[12] = {'L', 'i', 's', 't', 'I', 'O', 0, 0, 2, 0, 0, 0};

uint16_t GetLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t GetLe32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 16-bit list block of the older form, checked as the current one is.
bool CheckOldBlock(const uint8_t *block, uint32_t size) {
    // Eight bytes is the least possible: the 6-byte header and the one index entry that even an
    // empty list has. The index holds n + 1 offsets, the last of them marking the end of the
    // block.
    if (size < 8 || GetLe16(block) != size || GetLe16(block + 4) != 6) return false;
    const uint32_t n = GetLe16(block + 2);
    if (6 + 2 * (n + 1) > size) return false;
    // Starting from the end of the index keeps records from overlapping it: with n = 2 no entry
    // may be below 12. Equal neighbours pass, as an empty record.
    uint32_t previous = 6 + 2 * (n + 1);
    for (uint32_t i = 0; i <= n; i++) {
        const uint32_t entry = GetLe16(block + 6 + 2 * i);
        if (entry < previous || entry > size) return false;
        previous = entry;
    }
    return previous == size;
}

// Hands the block back still locked, so the caller fills it and then calls MemUnlock. On failure
// MemAllocLockChecked has already shown its error box and *address stays unset.
MemHandle NewBlock(uint32_t size, uint8_t **address) {
    MemHandle list = 0;
    void *p = nullptr;
    if (!MemAllocLockChecked(&list, &p, size, kListFileSource, __LINE__)) {
        if (list) MemFree(list);
        return 0;
    }
    *address = static_cast<uint8_t *>(p);
    return list;
}

// Header fields widen to 32 bits and every entry moves up by what header and index
// grew; the record bytes follow the new index unchanged.
MemHandle ConvertOldBlock(const uint8_t *old, uint32_t oldSize) {
    const uint32_t n = GetLe16(old + 2);
    // The header grows from 6 to 12 bytes and each of the n + 1 index entries from 2 to 4, which
    // makes 2n + 8. Records of 3 and 5 bytes give an old block of 20 bytes with entries 12, 15,
    // 20; growth is 12, so the new block has 32 bytes and entries 24, 27, 32, and its index ends
    // at 12 + 4 * 3 = 24.
    const uint32_t growth = 2 * n + 8;
    const uint32_t size = oldSize + growth;
    uint8_t *block;
    MemHandle list = NewBlock(size, &block);
    if (!list) return 0;
    PutLe32(block, size);
    PutLe32(block + 4, n);
    PutLe32(block + 8, 12);
    for (uint32_t i = 0; i <= n; i++) PutLe32(block + 12 + 4 * i, GetLe16(old + 6 + 2 * i) + growth);
    const uint32_t oldRecords = 6 + 2 * (n + 1);
    memcpy(block + 12 + 4 * (n + 1), old + oldRecords, oldSize - oldRecords);
    MemUnlock(list);
    return list;
}

bool IsCurrentForm(const uint8_t *bytes, uint32_t size) {
    return size >= sizeof kSignature && memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

// Bytes the whole file must have, judged from its first bytes; 0 when they cannot
// start a list file.
uint64_t ExpectedFileSize(const uint8_t *head, uint32_t have) {
    if (IsCurrentForm(head, have)) {
        // The block length sits at offset 14, behind the 12 signature bytes and the 2-byte value;
        // a length of 32 means a file of 50 bytes. The sum is 64-bit because a length close to 4
        // GB would wrap in 32 bits and could then match a short file.
        return have >= LISTFILE_HEADER_SIZE ? LISTFILE_HEADER_SIZE + static_cast<uint64_t>(GetLe32(head + 14))
                                            : 0;
    }
    return have >= 4 ? 4 + static_cast<uint64_t>(GetLe16(head + 2)) : 0;
}

std::string JoinPath(const char *directory, const char *name) {
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

bool WriteAll(HANDLE file, const void *data, uint32_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : size, written = 0;
        // A short write counts as failure even when the call itself succeeds.
        if (!WriteFile(file, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// A size of 0 succeeds without touching the file, which RecListLoadFile needs when the whole file
// already fitted into its head buffer.
bool ReadAll(HANDLE file, void *data, uint32_t size) {
    uint8_t *p = static_cast<uint8_t *>(data);
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : size, read = 0;
        if (!ReadFile(file, p, chunk, &read, nullptr) || read != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// Writes header and block to a new file of a unique name in the directory; the
// file's path, or "" when anything failed (nothing is then left behind).
std::string WriteTemporary(const std::string &directory, uint16_t value, const uint8_t *block,
                           uint32_t size) {
    char path[MAX_PATH];
    // With a unique number of 0 the call creates the file itself to reserve the name, hence
    // TRUNCATE_EXISTING below and the delete on the failure paths.
    if (!GetTempFileNameA(directory.c_str(), "lst", 0, path)) return std::string();
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return std::string();
    }
    uint8_t header[LISTFILE_HEADER_SIZE];
    memcpy(header, kSignature, sizeof kSignature);
    PutLe16(header + 12, value);
    PutLe32(header + 14, size);
    // Flushed before it replaces anything, so that the new file is whole on disk.
    bool ok = WriteAll(file, header, sizeof header) && WriteAll(file, block, size) && FlushFileBuffers(file);
    // CloseHandle stands first so that the handle is closed even after a failed write; DeleteFileA
    // could not remove the file while it is open without delete sharing.
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(path);
        return std::string();
    }
    return path;
}

// A copy of the target under the backup name, replacing an older backup in one step.
bool MakeBackup(const std::string &directory, const std::string &target, const std::string &backup) {
    char path[MAX_PATH];
    if (!GetTempFileNameA(directory.c_str(), "bak", 0, path)) return false;
    // Copying to a temporary name first keeps the older backup whole if the copy breaks off, and
    // the target itself stays in place throughout.
    if (!CopyFileA(target.c_str(), path, FALSE) ||
        !MoveFileExA(path, backup.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(path);
        return false;
    }
    return true;
}

int SaveLocked(const char *directory, const char *name, const char *backupName, uint16_t value,
               const uint8_t *block, uint32_t size) {
    const std::string dir = JoinPath(directory, "");
    const std::string target = dir + name;
    if (target.size() >= MAX_PATH) return 0;
    const bool targetExists = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;

    // The new file is complete before the backup or the target is touched, so a full disk shows up
    // while both are still as they were.
    const std::string temporary = WriteTemporary(dir, value, block, size);
    if (temporary.empty()) return 0;
    // A backup name that differs from the target's only in case would name the target itself, so
    // no backup is made then.
    if (backupName && backupName[0] && targetExists && lstrcmpiA(backupName, name) != 0) {
        const std::string backup = dir + backupName;
        if (backup.size() >= MAX_PATH || !MakeBackup(dir, target, backup)) {
            DeleteFileA(temporary.c_str());
            return 0;
        }
    }
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int RecListSaveFile(const char *directory, const char *name, const char *backupName, int tag, uint16_t value,
                    MemHandle list) {
    (void)tag;
    if (!directory || !name || !name[0] || !list) return 0;
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(list, 0));
    if (!block) return 0;
    int result = 0;
    // The size recorded in the block decides how much is written. The allocation may be larger,
    // but a recorded size beyond it is refused before the check or the write can run past the end.
    const uint32_t size = RecListBlockSize(block);
    // A damaged list is not written over a good file.
    if (size <= MemGetSize(list) && RecListCheckBlock(block, size)) {
        WaitCursorBegin();
        result = SaveLocked(directory, name, backupName, value, block, size);
        WaitCursorEnd();
    }
    MemUnlock(list);
    return result;
}

MemHandle RecListFromFileBytes(const void *data, uint32_t size, uint16_t *value) {
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (!bytes) return 0;
    const uint64_t expected = ExpectedFileSize(bytes, size);
    // The exact match also protects the subtractions below: a nonzero expectation means at least
    // 18 bytes in form 2 and 4 in form 1, so neither length can wrap.
    if (expected == 0 || expected != size) return 0;
    if (IsCurrentForm(bytes, size)) {
        const uint32_t length = size - LISTFILE_HEADER_SIZE;
        const uint8_t *source = bytes + LISTFILE_HEADER_SIZE;
        if (!RecListCheckBlock(source, length)) return 0;
        uint8_t *block;
        MemHandle list = NewBlock(length, &block);
        if (!list) return 0;
        memcpy(block, source, length);
        MemUnlock(list);
        if (value) *value = GetLe16(bytes + 12);
        return list;
    }
    if (!CheckOldBlock(bytes + 4, size - 4)) return 0;
    MemHandle list = ConvertOldBlock(bytes + 4, size - 4);
    if (!list) return 0;
    // What the conversion made is held to the same checks as a block read as it is.
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(list, 0));
    const bool consistent = block && RecListCheckBlock(block, RecListBlockSize(block));
    MemUnlock(list);
    if (!consistent) {
        MemFree(list);
        return 0;
    }
    if (value) *value = GetLe16(bytes);
    return list;
}

MemHandle RecListLoadFile(const char *directory, const char *name, int tag, uint16_t *value) {
    (void)tag;
    if (!directory || !name) return 0;
    const std::string path = std::string(directory) + name;
    // Sharing for reading only keeps writers out while the file is open, so the length taken below
    // still holds for the later reads.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    MemHandle list = 0;
    LARGE_INTEGER fileSize;
    uint8_t head[LISTFILE_HEADER_SIZE];
    const uint32_t headSize = sizeof head;
    // The first bytes tell the length; a file of another length is refused before
    // anything is allocated for it.
    if (GetFileSizeEx(file, &fileSize) && fileSize.QuadPart <= kRecListMaxBlock + LISTFILE_HEADER_SIZE) {
        const uint32_t size = static_cast<uint32_t>(fileSize.QuadPart);
        // A file under 18 bytes can still be form 1, whose smallest has 12: value and length, then
        // an 8-byte block.
        const uint32_t have = size < headSize ? size : headSize;
        const uint64_t expected = ReadAll(file, head, have) ? ExpectedFileSize(head, have) : 0;
        if (expected != 0 && expected == size) {
            std::vector<uint8_t> bytes(size);
            memcpy(bytes.data(), head, have);
            if (ReadAll(file, bytes.data() + have, size - have)) {
                list = RecListFromFileBytes(bytes.data(), size, value);
            }
        }
    }
    CloseHandle(file);
    return list;
}
