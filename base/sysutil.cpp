// Disk, drive, memory, palette and version queries.
#include <cmath>
#include <cstring>

#include "base/pathparts.h"
#include "base/utils.h"

namespace {

// Answers questions about disks, drives and the Windows version, and allocates global memory and
// colour palettes. The parts stand alone, save that the 32-bit disk query clamps the 64-bit one
// and both version questions read one stored answer from Version. Failures come back as 0 or null,
// except that WinHasNewShell answers 1 when the version cannot be read.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

OSVERSIONINFOA g_version;
bool g_versionTried = false;
bool g_versionRead = false;

// Asks Windows once and keeps the outcome, failure included; on failure the callers get null and
// choose their own default.
const OSVERSIONINFOA *Version() {
    if (!g_versionTried) {
        g_versionTried = true;
        std::memset(&g_version, 0, sizeof g_version);
        g_version.dwOSVersionInfoSize = sizeof g_version;
        g_versionRead = GetVersionExA(&g_version) != FALSE;
    }
    return g_versionRead ? &g_version : nullptr;
}

// Cube side s with s^3 <= count, from a floating-point cube root that may land just
// below a whole number (216 gives 5.9999...).
int CubeSide(int count) {
    if (count <= 0) return 0;
    int side = static_cast<int>(std::pow(static_cast<double>(count), 1.0 / 3.0));
    while (side > 0 && side * side * side > count) --side;
    while ((side + 1) * (side + 1) * (side + 1) <= count) ++side;
    return side;
}

}  // namespace

ULONGLONG GetDiskFreeBytes64(const char *path, char *letterOut) {
    char letter = 0;
    if (path && *path) {
        const PathParts parts = PathSplitParts(path);
        if (!parts.drive.empty()) {
            letter = parts.drive[0];
        } else if (IsLetter(path[0]) && path[1] == '\0') {
            letter = path[0];  // a bare drive letter
        }
    }
    char root[4] = {0};
    if (letter) {
        // A drive part that does not begin with a letter gives no root to ask about: the result is
        // 0, but the character is still handed back.
        if (!IsLetter(letter)) {
            if (letterOut) *letterOut = letter;
            return 0;
        }
        root[0] = letter;
        root[1] = ':';
        root[2] = '\\';
    } else {
        // A relative path lies on the current drive, as does no path at all.
        char current[MAX_PATH];
        const DWORD n = GetCurrentDirectoryA(sizeof current, current);
        letter = (n > 0 && n < sizeof current) ? current[0] : 0;
    }
    if (letterOut) *letterOut = letter;
    ULARGE_INTEGER freeToCaller, total, totalFree;
    // A null root makes Windows report on the disk of the current directory.
    if (!GetDiskFreeSpaceExA(root[0] ? root : nullptr, &freeToCaller, &total, &totalFree)) return 0;
    // The free space of the whole disk, which can exceed what a quota leaves to the caller.
    return totalFree.QuadPart;
}

DWORD GetDiskFreeBytes(const char *path, char *letterOut) {
    const ULONGLONG bytes = GetDiskFreeBytes64(path, letterOut);
    // Clamped, because plain truncation would show exactly 4 GB free as 0.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

// Drive 0 is A and 25 is Z; a drive that is unknown or has no root gives 0, like a number out of
// range.
int GetPathDriveType(int drive) {
    if (drive < 0 || drive >= 26) return 0;
    const char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
    switch (GetDriveTypeA(root)) {
        case DRIVE_REMOVABLE:
            return 1;
        case DRIVE_FIXED:
            return 2;
        case DRIVE_REMOTE:
            return 3;
        case DRIVE_CDROM:
            return 4;
        case DRIVE_RAMDISK:
            return 6;
        default:
            return 0;
    }
}

HGLOBAL GlobalAllocLargest(UINT flags, DWORD *size) {
    if (!size) return nullptr;
    if (*size > 0xFF0000) *size = 0xFF0000;
    DWORD tried = *size;
    for (;;) {
        HGLOBAL block = GlobalAlloc(flags, tried);
        if (block) {
            *size = tried;
            return block;
        }
        // Each try is three quarters of the last, as in 1000, 750, 562, and the smallest retry is
        // 2 bytes. On failure *size holds the last size tried.
        const DWORD smaller = static_cast<DWORD>(static_cast<ULONGLONG>(tried) * 3 / 4);
        if (smaller <= 1) break;
        tried = smaller;
    }
    *size = tried;
    return nullptr;
}

HPALETTE CreateColorCubePalette(int entries) {
    // For 256 entries the cube gets side 6 from the 236 available, which is 216 colours; the 20
    // left over become greys, so the palette has 236 entries. With 20 entries or fewer both parts
    // are empty and the result is null.
    const int side = CubeSide(entries - 20);
    const int cube = side * side * side;
    int grey = entries - cube - 20;
    if (grey > 256) grey = 256;
    if (grey < 0) grey = 0;
    const int total = cube + grey;
    // palNumEntries is a WORD, so a larger total could not be stored.
    if (total <= 0 || total > 0xFFFF) return nullptr;

    const SIZE_T bytes = sizeof(LOGPALETTE) + static_cast<SIZE_T>(total) * sizeof(PALETTEENTRY);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return nullptr;
    LOGPALETTE *palette = static_cast<LOGPALETTE *>(GlobalLock(block));
    if (!palette) {
        GlobalFree(block);
        return nullptr;
    }
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(total);
    PALETTEENTRY *entry = palette->palPalEntry;
    // A cube of side 1 is black alone and a single grey is white, where the ramp
    // formulas would divide by zero.
    auto level = [](int i, int count, int lone) {
        // Spreads the steps evenly from 0 to 255: a side of 6 gives 0, 51, 102, 153, 204 and 255.
        return static_cast<BYTE>(count > 1 ? i * 255 / (count - 1) : lone);
    };
    for (int r = 0; r < side; ++r) {
        for (int g = 0; g < side; ++g) {
            for (int b = 0; b < side; ++b, ++entry) {
                entry->peRed = level(r, side, 0);
                entry->peGreen = level(g, side, 0);
                entry->peBlue = level(b, side, 0);
                entry->peFlags = PC_NOCOLLAPSE;
            }
        }
    }
    for (int i = 0; i < grey; ++i, ++entry) {
        entry->peRed = entry->peGreen = entry->peBlue = level(i, grey, 255);
        entry->peFlags = PC_NOCOLLAPSE;
    }
    HPALETTE result = CreatePalette(palette);
    GlobalUnlock(block);
    // CreatePalette has made its own copy of the entries, so the block can go; the palette itself
    // belongs to the caller.
    GlobalFree(block);
    return result;
}

// -1 means that no test answer is set. From 0 up the value replaces the real answer of
// WinHasNewShell; WinIsNT takes no notice of it.
static int g_newShellForTest = -1;

void WinSetNewShellForTest(int answer) { g_newShellForTest = answer; }

int WinHasNewShell(void) {
    if (g_newShellForTest >= 0) return g_newShellForTest;
    const OSVERSIONINFOA *v = Version();
    if (!v) return 1;
    if (v->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 1;
    if (v->dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // Version 3.51 gives 0, while 4.0 gives 1.
        return v->dwMajorVersion > 3 || (v->dwMajorVersion == 3 && v->dwMinorVersion > 51);
    }
    return 0;
}

int WinIsNT(void) {
    const OSVERSIONINFOA *v = Version();
    return v && v->dwPlatformId == VER_PLATFORM_WIN32_NT;
}
