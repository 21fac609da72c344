// The system-information dialog: facts about the computer in five categories, and
// their report for support.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ui/dialogs/aboutdlg.h"
#include "base/base.h"
#include "ui/look/look.h"
#include "resources/resource.h"

namespace {

// This count sizes the table of collectors in FillList, the loop that fills the combo box and the
// loop that writes the report. One index selects the collector, the combo entry and the name at
// IDS_SYSINFO_CATEGORIES + index, so a new category needs all of them in the same position.
constexpr int kCategoryCount = 5;
// In characters, without the line break; SaveReport leaves out a longer line whole instead of
// cutting it.
constexpr size_t kLongestReportLine = 260;
constexpr const char *kReportName = "sysinfo.txt";

// Lives on the stack of SysInfoShow; the dialog keeps only a pointer to it in DWLP_USER.
struct SysInfoParams {
    int n3D;
    int32_t nActivityValue;
};

// One fill of the list: where lines go and how wide the widest is.
struct ListFill {
    HWND hList;
    HDC hDC;
    const int *pTabStops;
    int nTabStops;
    // In pixels. It starts at 0 for each fill and only grows, so after the collector returns it
    // fits the widest line.
    int nExtent;
};

// A missing string gives an empty text. One that does not fit is cut by LoadStringA to 511
// characters and the terminator.
std::string ResourceText(UINT nId) {
    char buffer[512] = "";
    const int n = ::LoadStringA(UtilGetResourceModule(), nId, buffer, sizeof(buffer));
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// The format string nId filled with the values; bounded, so that no text of the
// system can run past the line.
std::string Format(UINT nId, ...) {
    // The conversions in the resource string must match the types the caller passes, because the
    // compiler cannot check a format loaded at run time. That is why callers cast to unsigned long
    // or pass c_str().
    const std::string format = ResourceText(nId);
    char line[2048];
    va_list args;
    va_start(args, nId);
    // vsnprintf returns the length it wanted, not the length it wrote, so n can exceed the buffer.
    // The result is then the first 2047 characters, still terminated; only a negative n gives an
    // empty text.
    const int n = std::vsnprintf(line, sizeof(line), format.c_str(), args);
    va_end(args);
    return n < 0 ? std::string() : std::string(line);
}

// Adds a line at index (-1 the end, -2 LB_ADDSTRING, 0 the top) and widens the
// list's horizontal extent to it: the text after the last tab stop's tab, plus the
// stop itself.
void AddLine(ListFill *pFill, const std::string &text, int nIndex) {
    // LB_ADDSTRING follows the list's sort order if it has one, while LB_INSERTSTRING puts the
    // line exactly at the index even in a sorted list.
    if (nIndex == -2)
        ::SendMessageA(pFill->hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    else
        ::SendMessageA(pFill->hList, LB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                       reinterpret_cast<LPARAM>(text.c_str()));
    // Steps past one tab for each stop. With two stops, "a\tb\tc" moves at from 0 to 2 and then 4,
    // which leaves "c" as the last column.
    size_t at = 0;
    for (int i = 0; i < pFill->nTabStops && at != std::string::npos; ++i) {
        at = text.find('\t', at);
        if (at != std::string::npos) ++at;
    }
    // A line with fewer tabs than stops counts as having an empty last column, so it asks only for
    // the last stop plus the margin.
    const std::string last = at == std::string::npos ? std::string() : text.substr(at);
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(pFill->hDC, last.c_str(), static_cast<int>(last.size()), &size);
    // Tab stops are in dialog units, four to the average character width. With a base width of 8
    // pixels, a last stop of 160 lies at 160 * 8 / 4 = 320 pixels. The starting value of 4 makes
    // one unit one pixel.
    SIZE units = {4, 8};
    UiGetDialogBaseUnits(&units);
    const int nStop = pFill->nTabStops > 0 ? pFill->pTabStops[pFill->nTabStops - 1] * units.cx / 4 : 0;
    pFill->nExtent = std::max(pFill->nExtent, static_cast<int>(size.cx) + 2 + nStop);
    // Runs once for each line, so it relies on the WaitCursorBegin and WaitCursorEnd that FillList
    // puts around the collector.
    WaitCursorStep();
}

void Append(ListFill *pFill, const std::string &text) { AddLine(pFill, text, -1); }

// A registry text, cut to 255 characters and always terminated; false when missing.
bool ReadRegText(HKEY hRoot, const char *pKey, const char *pValue, std::string *pText) {
    // On failure *pText stays as it was, so a caller can put its default there first.
    constexpr size_t kLongest = 255;
    HKEY hKey;
    if (::RegOpenKeyExA(hRoot, pKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    // The first query only asks for the size and the second reads the data. If the value grows in
    // between, the second query fails and the text counts as missing.
    DWORD nSize = 0, nType = 0;
    LONG nStatus = ::RegQueryValueExA(hKey, pValue, nullptr, &nType, nullptr, &nSize);
    // One byte more than the value, because registry data may be stored without a terminator.
    // Seven bytes of text get a buffer of eight, and index 7 takes the zero.
    std::vector<char> buffer(nSize + 1, '\0');
    if (nStatus == ERROR_SUCCESS)
        nStatus = ::RegQueryValueExA(hKey, pValue, nullptr, &nType, reinterpret_cast<BYTE *>(buffer.data()), &nSize);
    ::RegCloseKey(hKey);
    // A REG_EXPAND_SZ text is accepted but returned as stored, with its %variables% not replaced.
    if (nStatus != ERROR_SUCCESS || (nType != REG_SZ && nType != REG_EXPAND_SZ)) return false;
    buffer[std::min<size_t>(nSize, buffer.size() - 1)] = '\0';
    pText->assign(buffer.data(), strnlen(buffer.data(), kLongest));
    return true;
}

// FileTimeToLocalFileTime applies the daylight-saving state of today, not that of the file's date,
// so a time from the other half of the year can differ by an hour from a clock of that day.
SYSTEMTIME LocalTime(const FILETIME &utc) {
    FILETIME local;
    SYSTEMTIME st = {};
    ::FileTimeToLocalFileTime(&utc, &local);
    ::FileTimeToSystemTime(&local, &st);
    return st;
}

/* ---- The five collectors ---- */

void CollectSystem(ListFill *pFill) {
    OSVERSIONINFOA os = {};
    // GetVersionExA fails unless the size is set before the call.
    os.dwOSVersionInfoSize = sizeof(os);
    ::GetVersionExA(&os);
    switch (os.dwPlatformId) {
        case VER_PLATFORM_WIN32s: Append(pFill, ResourceText(IDS_SYSINFO_OS_WIN32S)); break;
        case VER_PLATFORM_WIN32_WINDOWS: Append(pFill, ResourceText(IDS_SYSINFO_OS_WIN95)); break;
        case VER_PLATFORM_WIN32_NT: Append(pFill, ResourceText(IDS_SYSINFO_OS_NT)); break;
        default: Append(pFill, ResourceText(IDS_SYSINFO_OS_OTHER)); break;
    }
    Append(pFill, Format(IDS_SYSINFO_VERSION, os.dwMajorVersion, os.dwMinorVersion));
    // On Windows 95 and its successors the high word repeats the version number, so only the low
    // word is the build: 0x040003B6 gives 0x03B6, which is 950.
    Append(pFill, Format(IDS_SYSINFO_BUILD, os.dwBuildNumber & 0xFFFFUL));
    // Stays empty when no service pack is installed; the line is still added.
    char szServicePack[sizeof(os.szCSDVersion) + 1] = "";
    lstrcpynA(szServicePack, os.szCSDVersion, sizeof(os.szCSDVersion));
    Append(pFill, Format(IDS_SYSINFO_SERVICE_PACK, szServicePack));

    SYSTEM_INFO si = {};
    ::GetSystemInfo(&si);
    // Stays in force for every processor type not listed below, the 64-bit ones included.
    UINT nCpu = IDS_SYSINFO_CPU_OTHER;
    switch (si.dwProcessorType) {
        case PROCESSOR_INTEL_386: nCpu = IDS_SYSINFO_CPU_386; break;
        case PROCESSOR_INTEL_486: nCpu = IDS_SYSINFO_CPU_486; break;
        case PROCESSOR_INTEL_PENTIUM: nCpu = IDS_SYSINFO_CPU_586; break;
        case PROCESSOR_MIPS_R4000: nCpu = IDS_SYSINFO_CPU_4000; break;
        case PROCESSOR_ALPHA_21064: nCpu = IDS_SYSINFO_CPU_21064; break;
        default: break;
    }
    Append(pFill, ResourceText(nCpu));
    Append(pFill, Format(IDS_SYSINFO_CPU_COUNT, static_cast<unsigned long>(si.dwNumberOfProcessors)));

    // The key alone is not enough: a floating-point unit is reported only if the key also has at
    // least one subkey.
    bool bFpu = false;
    HKEY hKey;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor", 0,
                        KEY_READ, &hKey) == ERROR_SUCCESS) {
        char szName[256];
        bFpu = ::RegEnumKeyA(hKey, 0, szName, sizeof(szName)) == ERROR_SUCCESS;
        ::RegCloseKey(hKey);
    }
    Append(pFill, ResourceText(bFpu ? IDS_SYSINFO_FPU_YES : IDS_SYSINFO_FPU_NO));

    MEMORYSTATUS ms = {};
    ms.dwLength = sizeof(ms);
    ::GlobalMemoryStatus(&ms);
    // The fields are as wide as a pointer, so the division comes before the cast: 8 GB is
    // 8589934592 bytes, which does not fit 32 bits, but 8388608 KB does.
    Append(pFill, Format(IDS_SYSINFO_MEM_TOTAL, static_cast<unsigned long>(ms.dwTotalPhys / 1024)));
    Append(pFill, Format(IDS_SYSINFO_MEM_FREE, static_cast<unsigned long>(ms.dwAvailPhys / 1024)));
    Append(pFill, Format(IDS_SYSINFO_PAGE_TOTAL, static_cast<unsigned long>(ms.dwTotalPageFile / 1024)));
    Append(pFill, Format(IDS_SYSINFO_PAGE_FREE, static_cast<unsigned long>(ms.dwAvailPageFile / 1024)));

    // An empty removable drive must not ask the user for a disk.
    const UINT nOldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    for (int nDrive = 0; nDrive < 26; ++nDrive) {
        std::string label;
        // Cases 1 and 2 are listed with an empty label, and a code without a case drops the drive
        // from the list.
        switch (GetPathDriveType(nDrive)) {
            case 1:
            case 2: break;
            case 3: label = ResourceText(IDS_SYSINFO_NETWORK); break;
            case 4: label = ResourceText(IDS_SYSINFO_CDROM); break;
            case 6: label = ResourceText(IDS_SYSINFO_RAMDISK); break;
            default: continue;
        }
        const char szRoot[4] = {static_cast<char>('A' + nDrive), ':', '\\', '\0'};
        DWORD nSectors = 0, nBytes = 0, nFree = 0, nTotal = 0;
        // A drive that cannot be read now, such as one with no disk in it, gets no line.
        if (!::GetDiskFreeSpaceA(szRoot, &nSectors, &nBytes, &nFree, &nTotal)) continue;
        // In 64 bits: the 32-bit product wraps above 4 GB.
        const unsigned long long nFreeKB =
            static_cast<unsigned long long>(nFree) * nSectors * nBytes / 1024;
        // nFreeKB is 64 bits wide, so the resource string needs a 64-bit conversion for it. For
        // example, 3000000 free clusters of 8 sectors of 512 bytes show as 12000000.
        Append(pFill, Format(IDS_SYSINFO_DRIVE, szRoot[0], nFreeKB, label.c_str()));
    }
    ::SetErrorMode(nOldMode);

    char szPath[MAX_PATH + 1] = "";
    ::GetWindowsDirectoryA(szPath, MAX_PATH);
    Append(pFill, Format(IDS_SYSINFO_WINDIR, szPath));
    // Cleared so that a failed GetTempPathA shows an empty path and not the Windows directory
    // again.
    szPath[0] = '\0';
    ::GetTempPathA(MAX_PATH, szPath);
    Append(pFill, Format(IDS_SYSINFO_TEMPDIR, szPath));
}

void CollectDisplay(ListFill *pFill) {
// One literal for both keys: joined at run time, GCC 12 warned of a bound the string never crosses.
#define DISPLAY_CLASS_KEY "System\\CurrentControlSet\\Services\\Class\\Display\\0000"
    // Both start as the "unknown" text, which stays when ReadRegText finds nothing.
    std::string description = ResourceText(IDS_SYSINFO_UNKNOWN), driver = description;
    ReadRegText(HKEY_LOCAL_MACHINE, DISPLAY_CLASS_KEY, "DriverDesc", &description);
    // Remembered because driver holds the placeholder text when the value is missing, and that
    // must not be looked up as a file below.
    const bool bDriver = ReadRegText(HKEY_LOCAL_MACHINE, DISPLAY_CLASS_KEY "\\DEFAULT", "drv", &driver);
#undef DISPLAY_CLASS_KEY

    if (HDC hDisplay = ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
        Append(pFill, Format(IDS_SYSINFO_DISPLAY_DESC, description.c_str()));
        Append(pFill, Format(IDS_SYSINFO_DISPLAY_FILE, driver.c_str()));
        const int nVersion = ::GetDeviceCaps(hDisplay, DRIVERVERSION);
        // The version is packed in one word, major number in the high byte: 0x0400 is shown as 4
        // and 0.
        Append(pFill, Format(IDS_SYSINFO_DISPLAY_VERSION, HIBYTE(nVersion), LOBYTE(nVersion)));
        ::DeleteDC(hDisplay);
    }
    if (bDriver) {
        char szPath[MAX_PATH + 1] = "";
        ::GetSystemDirectoryA(szPath, MAX_PATH);
        const std::string path = std::string(szPath) + "\\" + driver;
        WIN32_FILE_ATTRIBUTE_DATA data;
        // The size and date lines appear only if the name leads to an existing file; a directory
        // of that name does not count.
        if (path.size() < MAX_PATH && ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Append(pFill, Format(IDS_SYSINFO_DISPLAY_SIZE, static_cast<unsigned long>(data.nFileSizeLow)));
            const SYSTEMTIME st = LocalTime(data.ftLastWriteTime);
            // std::tm counts years from 1900 and months from 0, so March 2020 becomes 120 and 2.
            // The weekday is copied too, because asctime prints tm_wday as given and does not work
            // it out; both sides count from Sunday as 0.
            std::tm t = {};
            t.tm_year = st.wYear - 1900;
            t.tm_mon = st.wMonth - 1;
            t.tm_mday = st.wDay;
            t.tm_hour = st.wHour;
            t.tm_min = st.wMinute;
            t.tm_sec = st.wSecond;
            t.tm_wday = st.wDayOfWeek;
            // asctime returns a shared static buffer, so the text is copied at once. It ends in a
            // line feed, which is removed because the list line continues from the format string.
            std::string when = std::asctime(&t);
            if (!when.empty() && when.back() == '\n') when.pop_back();
            Append(pFill, Format(IDS_SYSINFO_DISPLAY_DATE, when.c_str()));
        }
    }

    HDC hScreen = ::GetDC(nullptr);
    Append(pFill, Format(IDS_SYSINFO_HRES, ::GetDeviceCaps(hScreen, HORZRES)));
    Append(pFill, Format(IDS_SYSINFO_VRES, ::GetDeviceCaps(hScreen, VERTRES)));
    // Colour depth is the product of both values: a 16-colour screen may report 1 bit on 4 planes,
    // which makes 4.
    const int nBits = ::GetDeviceCaps(hScreen, BITSPIXEL) * ::GetDeviceCaps(hScreen, PLANES);
    ::ReleaseDC(nullptr, hScreen);
    // The fallback for every depth not tested below, among them 24 and 32 bits.
    UINT nColours = IDS_SYSINFO_COLORS_TRUE;
    if (nBits == 1) nColours = IDS_SYSINFO_COLORS_2;
    else if (nBits == 4) nColours = IDS_SYSINFO_COLORS_16;
    else if (nBits == 8) nColours = IDS_SYSINFO_COLORS_256;
    else if (nBits == 15 || nBits == 16) nColours = IDS_SYSINFO_COLORS_HIGH;
    Append(pFill, ResourceText(nColours));
}

// The file part of a path without its extension.
std::string BareName(const char *pPath) {
    std::string name = pPath;
    // The directory goes first, so that a dot in a directory name cannot be taken for the
    // extension. "C:\a.b\drv.x.dll" becomes "drv.x.dll" and then "drv.x".
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Adds a line for each local printer whose driver file can be opened, then puts the header above
// them.
void CollectPrinters(ListFill *pFill) {
    // The first call has no buffer and serves only to learn the size; the second call fills it.
    DWORD nNeeded = 0, nCount = 0;
    ::EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &nNeeded, &nCount);
    std::vector<BYTE> printers(nNeeded + 1);
    if (nNeeded > 0 &&
        ::EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, printers.data(), nNeeded, &nNeeded, &nCount)) {
        // The names inside the records point into the same buffer, so printers must outlive each
        // use of pInfo. The same holds for driver and pDriver below.
        const PRINTER_INFO_2A *pInfo = reinterpret_cast<const PRINTER_INFO_2A *>(printers.data());
        for (DWORD i = 0; i < nCount; ++i) {
            HANDLE hPrinter = nullptr;
            if (!::OpenPrinterA(pInfo[i].pPrinterName, &hPrinter, nullptr)) break;
            DWORD nDriverSize = 0;
            ::GetPrinterDriverA(hPrinter, nullptr, 2, nullptr, 0, &nDriverSize);
            // The extra byte keeps the vector from being empty when the size query gives 0.
            std::vector<BYTE> driver(nDriverSize + 1);
            if (nDriverSize > 0 && ::GetPrinterDriverA(hPrinter, nullptr, 2, driver.data(), nDriverSize, &nDriverSize)) {
                const DRIVER_INFO_2A *pDriver = reinterpret_cast<const DRIVER_INFO_2A *>(driver.data());
                HANDLE hFile = ::CreateFileA(pDriver->pDriverPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
                // A printer whose driver file cannot be opened is left out, since the line needs
                // the file's date and size.
                if (hFile != INVALID_HANDLE_VALUE) {
                    FILETIME written = {};
                    ::GetFileTime(hFile, nullptr, nullptr, &written);
                    const DWORD nSize = ::GetFileSize(hFile, nullptr);
                    ::CloseHandle(hFile);
                    const SYSTEMTIME st = LocalTime(written);
                    AddLine(pFill,
                            Format(IDS_SYSINFO_PRINTER, pInfo[i].pPrinterName, BareName(pDriver->pDriverPath).c_str(),
                                   HIBYTE(LOWORD(pDriver->cVersion)), LOBYTE(LOWORD(pDriver->cVersion)),
                                   st.wMonth, st.wDay, st.wYear, static_cast<unsigned long>(nSize),
                                   pInfo[i].pPortName != nullptr ? pInfo[i].pPortName : ""),
                            -2);
                }
            }
            ::ClosePrinter(hPrinter);
        }
    }
    // Inserted last and at index 0, so the header stands on top whatever order the list gave the
    // lines, even when there are none.
    AddLine(pFill, ResourceText(IDS_SYSINFO_PRINTERS_HEADER), 0);
}

// The file version of a file, or "" without one. The buffer is kept and grown
// across files.
std::string FileVersion(const std::string &path, std::vector<BYTE> *pBuffer) {
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeA(path.c_str(), &nHandle);
    if (nSize == 0) return std::string();
    // Grows only, so a directory full of libraries needs few allocations.
    if (pBuffer->size() < nSize) pBuffer->resize(nSize);
    if (!::GetFileVersionInfoA(path.c_str(), 0, nSize, pBuffer->data())) return std::string();
    // The block holds pairs of language and code page, two words of 4 bytes together; only the
    // first pair is used. The pointer leads into pBuffer and is valid until the next file is read.
    const WORD *pTranslation = nullptr;
    UINT nLength = 0;
    if (!::VerQueryValueA(pBuffer->data(), "\\VarFileInfo\\Translation",
                          reinterpret_cast<void **>(const_cast<WORD **>(&pTranslation)), &nLength) ||
        nLength < 4)
        return std::string();
    char szKey[64];
    // The string table is named by the pair in hexadecimal: 0x0409 and 0x04E4 give
    // "\StringFileInfo\040904e4\FileVersion".
    std::snprintf(szKey, sizeof(szKey), "\\StringFileInfo\\%04x%04x\\FileVersion", pTranslation[0],
                  pTranslation[1]);
    const char *pValue = nullptr;
    if (!::VerQueryValueA(pBuffer->data(), szKey, reinterpret_cast<void **>(const_cast<char **>(&pValue)),
                          &nLength) ||
        pValue == nullptr || nLength == 0)
        return std::string();
    // Bounded: the value need not be terminated within its length.
    return std::string(pValue, strnlen(pValue, std::min<UINT>(nLength, 64)));
}

// Adds a line for each plain file that matches the pattern; a directory without a match adds
// nothing.
void ListFiles(ListFill *pFill, const std::string &directory, const char *pPattern, std::vector<BYTE> *pBuffer) {
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    WIN32_FIND_DATAA found;
    HANDLE hFind = ::FindFirstFileA((dir + pPattern).c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE) return;
    // Plain files only; FILE_ATTRIBUTE_NORMAL is what a file with no other attribute has.
    const DWORD kPlain = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
    do {
        // Any attribute outside the mask, such as hidden, system or directory, skips the file:
        // read-only plus archive (0x21) passes, archive plus hidden (0x22) does not. In a do loop,
        // continue goes to the condition, so the search still moves on.
        if (found.dwFileAttributes & ~kPlain) continue;
        std::string version = FileVersion(dir + found.cFileName, pBuffer);
        // A file without version information keeps its line, with a blank in the version's place.
        if (version.empty()) version = " ";
        const SYSTEMTIME st = LocalTime(found.ftLastWriteTime);
        AddLine(pFill,
                Format(IDS_SYSINFO_FILE, found.cFileName, version.c_str(), st.wMonth, st.wDay, st.wYear,
                       static_cast<unsigned long>(found.nFileSizeLow)),
                -2);
    } while (::FindNextFileA(hFind, &found));
    ::FindClose(hFind);
}

void CollectProgramFiles(ListFill *pFill) {
    char szDir[MAX_PATH + 1] = "";
    CfgGetProgramsDir(szDir, sizeof(szDir));
    std::vector<BYTE> buffer;
    // With an empty directory the bare pattern would search the current directory instead.
    if (szDir[0] != '\0') {
        ListFiles(pFill, szDir, "*.exe", &buffer);
        ListFiles(pFill, szDir, "*.dll", &buffer);
    }
    // The header goes in after both patterns, because index 0 must be the last insertion.
    AddLine(pFill, ResourceText(IDS_SYSINFO_FILES_HEADER), 0);
}

void CollectSystemLibraries(ListFill *pFill) {
    char szDir[MAX_PATH + 1] = "";
    ::GetSystemDirectoryA(szDir, MAX_PATH);
    std::vector<BYTE> buffer;
    ListFiles(pFill, szDir, "*.dll", &buffer);
    AddLine(pFill, ResourceText(IDS_SYSINFO_FILES_HEADER), 0);
}

/* ---- Filling and saving ---- */

void FillList(HWND hDlg) {
    // In dialog units. The same array sets the list's tab stops and drives the measuring in
    // AddLine, so the number of columns in a category's format strings must agree with it.
    static const int kSystemStops[] = {100, 160};
    static const int kDisplayStops[] = {100};
    static const int kPrinterStops[] = {100, 140, 180, 220, 260};
    static const int kFileStops[] = {80, 120, 160};
    struct Category {
        void (*collect)(ListFill *);
        const int *pStops;
        int nStops;
    };
    // The order is that of the combo box entries, and each count must equal the length of its stop
    // array.
    static const Category kCategories[kCategoryCount] = {
        {CollectSystem, kSystemStops, 2},         {CollectDisplay, kDisplayStops, 1},
        {CollectPrinters, kPrinterStops, 5},      {CollectProgramFiles, kFileStops, 3},
        {CollectSystemLibraries, kFileStops, 3}};

    int nCategory = static_cast<int>(::SendDlgItemMessageA(hDlg, IDC_SYSINFO_CATEGORY, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; the first category is then shown.
    if (nCategory < 0 || nCategory >= kCategoryCount) nCategory = 0;
    const Category &category = kCategories[nCategory];

    // Redrawing stays off from here until the list is complete, so the user does not see it grow
    // line by line. An early return would leave it off and the wait cursor on.
    WaitCursorBegin();
    HWND hList = ::GetDlgItem(hDlg, IDC_SYSINFO_LIST);
    ::SendMessageA(hList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(hList, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(hList, LB_SETTABSTOPS, static_cast<WPARAM>(category.nStops),
                   reinterpret_cast<LPARAM>(category.pStops));
    HDC hDC = ::GetDC(hList);
    // A fresh DC carries the system font, so the list's own font is selected to make the widths
    // measured in AddLine match what is drawn.
    HGDIOBJ hOldFont = ::SelectObject(hDC, reinterpret_cast<HFONT>(::SendMessageA(hList, WM_GETFONT, 0, 0)));
    ListFill fill = {hList, hDC, category.pStops, category.nStops, 0};
    category.collect(&fill);
    ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hList, hDC);
    ::SendMessageA(hList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(fill.nExtent), 0);
    ::SendMessageA(hList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(hList, nullptr, TRUE);
    WaitCursorEnd();
}

// WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
bool WriteAll(HANDLE hFile, const std::string &text) {
    DWORD nWritten = 0;
    return ::WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &nWritten, nullptr) &&
           nWritten == text.size();
}

// Writes the report by running the dialog itself through each category and reading the lines back
// from the list, so the file has the same lines and order as the screen. Afterwards it restores
// the user's selection and tells the result.
void SaveReport(HWND hDlg) {
    ::SendMessageA(hDlg, WM_SETREDRAW, FALSE, 0);
    HWND hCombo = ::GetDlgItem(hDlg, IDC_SYSINFO_CATEGORY);
    HWND hList = ::GetDlgItem(hDlg, IDC_SYSINFO_LIST);
    // Kept because the loop below changes the selection.
    const LRESULT nSelected = ::SendMessageA(hCombo, CB_GETCURSEL, 0, 0);
    // The directory takes up to MAX_PATH characters, and the 16 more hold the 11 characters of the
    // report name and the terminator.
    char szPath[MAX_PATH + 16] = "";
    CfgGetConfigDir(szPath, MAX_PATH);
    // Joined without a separator, so the directory must already end in a backslash.
    lstrcatA(szPath, kReportName);

    // An earlier report is replaced, and no other program can open the file while it is being
    // written.
    HANDLE hFile = ::CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool bSaved = hFile != INVALID_HANDLE_VALUE;
    if (bSaved) {
        for (int i = 0; i < kCategoryCount; ++i) {
            ::SendMessageA(hCombo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the list must be filled explicitly.
            FillList(hDlg);
            char szName[256] = "";
            ::SendMessageA(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szName));
            // The name is underlined with as many dashes as it has characters: six for a name of
            // six.
            std::string section = std::string(szName) + "\r\n" + std::string(lstrlenA(szName), '-') + "\r\n";
            const LRESULT nLines = ::SendMessageA(hList, LB_GETCOUNT, 0, 0);
            for (LRESULT n = 0; n < nLines; ++n) {
                const LRESULT nLength = ::SendMessageA(hList, LB_GETTEXTLEN, static_cast<WPARAM>(n), 0);
                // A negative length is LB_ERR; the line is passed over like one that is too long.
                if (nLength < 0 || static_cast<size_t>(nLength) > kLongestReportLine) continue;
                // LB_GETTEXT also writes a terminator, so the string is one character longer for
                // the call and is cut back after it.
                std::string line(static_cast<size_t>(nLength) + 1, '\0');
                ::SendMessageA(hList, LB_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&line[0]));
                line.resize(static_cast<size_t>(nLength));
                section += line + "\r\n";
            }
            section += "\r\n\r\n";
            // The write stands on the left of &&, so later sections are still written after one
            // has failed, while a single failure is enough to report the file as not saved.
            bSaved = WriteAll(hFile, section) && bSaved;
        }
        // Closing comes first in the expression for the same reason: the handle must be released
        // even if a write failed.
        bSaved = ::CloseHandle(hFile) && bSaved;
        ::SendMessageA(hCombo, CB_SETCURSEL, static_cast<WPARAM>(nSelected), 0);
        FillList(hDlg);
    }
    ::SendMessageA(hDlg, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);

    char szCaption[256] = "";
    ::GetWindowTextA(hDlg, szCaption, sizeof(szCaption));
    const std::string text = Format(bSaved ? IDS_SYSINFO_SAVED : IDS_SYSINFO_NOT_SAVED, szPath);
    UiMessageBox(hDlg, text.c_str(), szCaption, MB_ICONINFORMATION | MB_OK);
}

// Sent with nActivityValue when the dialog starts and with 0 just before it ends, so the owner can
// tell the two apart by the value if that was not 0.
void TellOwnerActivity(HWND hDlg, LPARAM lValue) {
    HWND hOwner = ::GetWindow(hDlg, GW_OWNER);
    if (hOwner != nullptr)
        ::SendMessageA(hOwner, ABOUTBOX_MSG_ACTIVITY, reinterpret_cast<WPARAM>(hDlg), lValue);
}

// Null until WM_INITDIALOG has stored the pointer, so code that can run earlier must test it.
const SysInfoParams *ParamsOf(HWND hDlg) {
    return reinterpret_cast<const SysInfoParams *>(::GetWindowLongPtrA(hDlg, DWLP_USER));
}

}  // namespace

// Fills the list at the start and on each change of category, and passes saving to SaveReport.
// TRUE means the message was handled; FALSE leaves it to the dialog manager.
INT_PTR CALLBACK _SysInfoDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // The colour messages have consecutive numbers, so one range test covers them. For these a
    // dialog procedure returns the brush itself, not TRUE or FALSE.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const SysInfoParams *pParams = ParamsOf(hDlg);
        return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, pParams != nullptr ? pParams->n3D : 0));
    }
    switch (message) {
        case WM_INITDIALOG: {
            const SysInfoParams *pParams = reinterpret_cast<const SysInfoParams *>(lParam);
            ::SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
            TellOwnerActivity(hDlg, pParams->nActivityValue);
            UiApplyDialogFont(hDlg, UtilGetResourceModule(), pParams->n3D);
            // Entries are added in index order and must stay in it, since FillList uses the
            // position in the combo box as the category number.
            for (int i = 0; i < kCategoryCount; ++i)
                ::SendDlgItemMessageA(hDlg, IDC_SYSINFO_CATEGORY, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(ResourceText(IDS_SYSINFO_CATEGORIES + i).c_str()));
            ::SendDlgItemMessageA(hDlg, IDC_SYSINFO_CATEGORY, CB_SETCURSEL, 0, 0);
            // Needed here because setting the selection by message does not notify the dialog.
            FillList(hDlg);
            WinCenterOnParent(hDlg);
            return TRUE;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            _SharedDlgHelp(UtilGetResourceModule(), message, wParam, lParam, IDH_SYSINFO);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                // Esc and the close box arrive as IDCANCEL too, so the owner is told on each of
                // these ways out.
                case IDCANCEL:
                    TellOwnerActivity(hDlg, 0);
                    ::EndDialog(hDlg, LOWORD(wParam) == IDOK ? 1 : 0);
                    return TRUE;
                case IDC_SYSINFO_CATEGORY:
                    // Other notifications of the combo box, such as opening the drop-down, need no
                    // refill.
                    if (HIWORD(wParam) == CBN_SELCHANGE) FillList(hDlg);
                    return TRUE;
                case IDC_SYSINFO_SAVE:
                    SaveReport(hDlg);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

int SysInfoShow(HWND hWndOwner, int n3D, int32_t nActivityValue) {
    // May live on the stack because DialogBoxParamA returns only after the dialog has closed; a
    // modeless dialog would be left with a dangling pointer.
    SysInfoParams params = {n3D, nActivityValue};
    ::DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_SYSINFO), hWndOwner, _SysInfoDlgProc,
                      reinterpret_cast<LPARAM>(&params));
    // The same value whichever button closed the dialog, and also if it could not be created.
    return 1;
}
