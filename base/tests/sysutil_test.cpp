// Disk, drive, memory, palette and version queries, and the nested wait cursor.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

// Defined first: before any WaitCursorLoad of this process, a begin still shows the
// system's wait cursor rather than none.
TEST(WaitCursor, BeginBeforeLoadShowsTheWaitCursor) {
    // A known cursor is set first so that the restore at the end can be told apart from whatever
    // was showing before.
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(arrow);
    EXPECT_EQ(WaitCursorBegin(), 1);
    // Handles can be compared because LoadCursor returns the same shared handle for a system
    // cursor each time.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    WaitCursorEnd();
    EXPECT_EQ(GetCursor(), arrow);
}

TEST(WaitCursor, NestedLevelsRestoreOnlyAtTheOutermostEnd) {
    WaitCursorLoad();
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    SetCursor(arrow);

    EXPECT_EQ(WaitCursorBegin(), 1);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(WaitCursorBegin(), 2);
    EXPECT_EQ(WaitCursorStep(), 0);
    // Something in between changes the cursor; the inner end leaves it alone.
    SetCursor(LoadCursor(nullptr, IDC_CROSS));
    // An inner end returns the number of levels still open, here 1.
    EXPECT_EQ(WaitCursorEnd(), 1);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_CROSS));
    SetCursor(wait);
    // The outermost end returns a cursor handle, here that of the wait cursor which was showing,
    // and not a level. A nonzero result therefore does not by itself mean that levels remain open.
    EXPECT_EQ(WaitCursorEnd(), reinterpret_cast<INT_PTR>(wait));
    EXPECT_EQ(GetCursor(), arrow);

    // An end too many changes nothing.
    EXPECT_EQ(WaitCursorEnd(), 0);
    EXPECT_EQ(GetCursor(), arrow);
    // The level is 1 again, so the surplus end did not push the count below zero.
    EXPECT_EQ(WaitCursorBegin(), 1);
    EXPECT_EQ(WaitCursorEnd(), reinterpret_cast<INT_PTR>(wait));
    EXPECT_EQ(GetCursor(), arrow);
    WaitCursorFree();
}

TEST(GetDiskFreeBytes, FullCountAndA32BitCeiling) {
    const std::string cwd = testfiles::CurrentDir();
    // The drive letter is taken from the first character, so the directory must at least have the
    // form "C:\".
    ASSERT_GE(cwd.size(), 3u);
    const char root[4] = {cwd[0], ':', '\\', '\0'};
    ULARGE_INTEGER freeToCaller, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA(root, &freeToCaller, &total, &totalFree));
    // 256 shifted left by 20 is 256 MiB, the difference allowed between two readings taken at
    // different moments.
    const ULONGLONG slack = 256ull << 20;  // other programs write to the same disk

    struct Case {
        const char *label;
        const char *path;
        char letter;
    };
    const std::string file = cwd + "\\some\\file.txt";
    const Case cases[] = {
        {"a path on the drive", file.c_str(), cwd[0]},
        {"the drive root", root, cwd[0]},
        {"no path: the current drive", nullptr, cwd[0]},
        {"empty path: the current drive", "", cwd[0]},
        {"a relative path: the current drive", "data\\file.txt", cwd[0]},
        {"a bare letter", std::string(1, cwd[0]).c_str(), cwd[0]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char letter = 0;
        const ULONGLONG bytes = GetDiskFreeBytes64(c.path, &letter);
        EXPECT_EQ(letter, c.letter);
        // The values are unsigned, so the smaller is subtracted from the larger; the other way
        // round the difference would wrap to a huge number.
        EXPECT_LE(bytes > totalFree.QuadPart ? bytes - totalFree.QuadPart : totalFree.QuadPart - bytes,
                  slack);
        const DWORD narrow = GetDiskFreeBytes(c.path, nullptr);
        // Between the two branches lies a band of one slack on either side of the 32-bit limit
        // where nothing is checked, because other writes could move the free space across the
        // limit between the readings. With 100 GiB free the result must be 0xFFFFFFFF.
        if (totalFree.QuadPart > 0xFFFFFFFFull + slack) {
            EXPECT_EQ(narrow, 0xFFFFFFFFu);  // saturated, not wrapped
        } else if (totalFree.QuadPart + slack < 0xFFFFFFFFull) {
            EXPECT_LE(narrow > bytes ? narrow - bytes : bytes - narrow, slack);
        }
    }
}

TEST(GetDiskFreeBytes, UnknownDrivesGiveZero) {
    const DWORD drives = GetLogicalDrives();
    int unused = -1;
    // Bit 0 stands for A: and bit 25 for Z:. The search goes down from Z: and stops at the first
    // letter without a drive; the assertion below fails if all 26 are taken.
    for (int i = 25; i >= 0 && unused < 0; --i) {
        if (!(drives & (1u << i))) unused = i;
    }
    ASSERT_GE(unused, 0);
    const std::string path = std::string(1, static_cast<char>('A' + unused)) + ":\\x";
    char letter = 0;
    EXPECT_EQ(GetDiskFreeBytes(path.c_str(), &letter), 0u);
    // The letter is reported even though the drive does not exist and the count is 0.
    EXPECT_EQ(letter, 'A' + unused);
    // GetPathDriveType takes a drive index counted from 0 for A:, not a letter.
    EXPECT_EQ(GetPathDriveType(unused), 0);
    EXPECT_EQ(GetDiskFreeBytes64("1:\\x", &letter), 0u);
}

TEST(GetPathDriveType, KindsOfDrive) {
    const std::string cwd = testfiles::CurrentDir();
    // Setting bit 0x20 turns an upper-case ASCII letter into lower case and leaves a lower-case
    // one alone: 'C' (0x43) becomes 'c' (0x63), index 2.
    const int current = (cwd[0] | 0x20) - 'a';
    const UINT kind = GetDriveTypeA(std::string(cwd.substr(0, 3)).c_str());
    int expected = 0;
    // Translates the system's drive kinds into the numbers GetPathDriveType returns. They are not
    // the same values, and no kind maps to 5. An unknown kind or a missing root stays 0.
    switch (kind) {
        case DRIVE_REMOVABLE:
            expected = 1;
            break;
        case DRIVE_FIXED:
            expected = 2;
            break;
        case DRIVE_REMOTE:
            expected = 3;
            break;
        case DRIVE_CDROM:
            expected = 4;
            break;
        case DRIVE_RAMDISK:
            expected = 6;
            break;
        default:
            break;
    }
    EXPECT_EQ(GetPathDriveType(current), expected);
    EXPECT_EQ(GetPathDriveType(2), 2);  // C: is the prefix's fixed disk
    // -1 and 26 lie just outside the valid indexes 0 to 25.
    EXPECT_EQ(GetPathDriveType(-1), 0);
    EXPECT_EQ(GetPathDriveType(26), 0);
}

TEST(GlobalAllocLargest, CapsTheRequest) {
    struct Case {
        const char *label;
        DWORD asked, obtained;
    };
    const Case cases[] = {
        {"small", 100, 100},
        {"at the cap", 0xFF0000, 0xFF0000},
        {"above the cap", 0x7FFFFFFF, 0xFF0000},
        {"one byte", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The size is passed in and out: it holds the request before the call and the size granted
        // after it, so 0x7FFFFFFF comes back as 0xFF0000.
        DWORD size = c.asked;
        HGLOBAL block = GlobalAllocLargest(GMEM_MOVEABLE, &size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, c.obtained);
        // The system may round a block up, so its real size can exceed the size granted.
        EXPECT_GE(GlobalSize(block), c.obtained);
        GlobalFree(block);
    }
    EXPECT_EQ(GlobalAllocLargest(GMEM_MOVEABLE, nullptr), nullptr);
}

// The palette the formulas describe, built here on their own.
std::vector<PALETTEENTRY> ExpectedPalette(int side, int grey) {
    std::vector<PALETTEENTRY> entries;
    for (int r = 0; r < side; ++r)
        for (int g = 0; g < side; ++g)
            for (int b = 0; b < side; ++b)
                entries.push_back({BYTE(r * 255 / (side - 1)), BYTE(g * 255 / (side - 1)),
                                   BYTE(b * 255 / (side - 1)), PC_NOCOLLAPSE});
    // With 20 greys the ramp starts 0, 13, 26, 40. With none the loop does not run, so its divisor
    // does not matter.
    for (int i = 0; i < grey; ++i) {
        const BYTE v = BYTE(i * 255 / (grey - 1));
        entries.push_back({v, v, v, PC_NOCOLLAPSE});
    }
    return entries;
}

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    // Called without a buffer, GetPaletteEntries returns the number of entries, which sizes the
    // vector for the second call.
    const UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
    std::vector<PALETTEENTRY> entries(count);
    if (count) GetPaletteEntries(palette, 0, count, entries.data());
    return entries;
}

void ExpectSame(const std::vector<PALETTEENTRY> &got, const std::vector<PALETTEENTRY> &expected) {
    // A size mismatch must end the comparison before the loop indexes past the shorter list.
    // ASSERT_EQ returns from this helper only, so the caller still deletes its palette.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].peRed, expected[i].peRed);
        EXPECT_EQ(got[i].peGreen, expected[i].peGreen);
        EXPECT_EQ(got[i].peBlue, expected[i].peBlue);
        EXPECT_EQ(got[i].peFlags, expected[i].peFlags);
    }
}

TEST(CreateColorCubePalette, CubeAndGreyRamp) {
    struct Case {
        const char *label;
        int entries, side, grey;
    };
    // The rows follow one rule: 20 entries are held back, the side is the largest whole cube that
    // fits in the rest, and what remains becomes greys, up to 256. For 1000 that leaves 980; 9
    // cubed is 729, so 251 greys follow. For 1300 it leaves 1280; 10 cubed is 1000, and the 280
    // left over are cut to 256.
    const Case cases[] = {
        {"display palette: 6x6x6 and 20 greys", 256, 6, 20},
        {"exact cube: 216 + 20, no greys", 236, 6, 0},
        {"smallest sound cube", 28, 2, 0},
        {"large", 1000, 9, 251},
        {"greys capped at 256", 1300, 10, 256},
        {"very large", 2000, 12, 252},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HPALETTE palette = CreateColorCubePalette(c.entries);
        ASSERT_NE(palette, nullptr);
        ExpectSame(Entries(palette), ExpectedPalette(c.side, c.grey));
        DeleteObject(palette);
    }
}

TEST(CreateColorCubePalette, TooFewEntriesDoNotDivideByZero) {
    struct Case {
        const char *label;
        int entries;
        std::vector<PALETTEENTRY> expected;
    };
    // Expected entries are written out because ExpectedPalette cannot handle a side of 1 or a
    // single grey. A lone cube entry must be black and a lone grey white, while three greys give
    // 0, 127 and 255.
    const Case cases[] = {
        {"one cube entry", 21, {{0, 0, 0, PC_NOCOLLAPSE}}},
        {"cube entry and a grey", 22, {{0, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}}},
        {"1 + 3 greys",
         24,
         {{0, 0, 0, PC_NOCOLLAPSE},
          {0, 0, 0, PC_NOCOLLAPSE},
          {127, 127, 127, PC_NOCOLLAPSE},
          {255, 255, 255, PC_NOCOLLAPSE}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HPALETTE palette = CreateColorCubePalette(c.entries);
        ASSERT_NE(palette, nullptr);
        ExpectSame(Entries(palette), c.expected);
        DeleteObject(palette);
    }
    // At 20 or below nothing is left for even a cube of side 1, so no palette is made.
    for (int entries : {20, 0, -5}) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(CreateColorCubePalette(entries), nullptr);
    }
}

TEST(WinVersion, AgreesWithTheSystemsVersionRecord) {
    OSVERSIONINFOA v = {};
    // GetVersionExA fails unless the structure's size is filled in first.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(WinIsNT(), v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0);
    // True for the Windows 95 family and for NT later than 3.51: 3.51 itself fails the test and
    // 4.0 passes.
    const bool newShell = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
                          (v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                           (v.dwMajorVersion > 3 || (v.dwMajorVersion == 3 && v.dwMinorVersion > 51)));
    EXPECT_EQ(WinHasNewShell(), newShell ? 1 : 0);
    EXPECT_EQ(WinHasNewShell(), 1);  // every system this runs on has it
}

}  // namespace
