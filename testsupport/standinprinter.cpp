/*
 * Sets up a PostScript print queue for the length of a test, and afterwards finds the bytes that
 * were printed. The constructor works in a fixed order, PPD file, then driver, then queue, since
 * each step names what the one before put in place; the first failure fills error_ and leaves ok_
 * false. The destructor deletes only the queue, so the driver and the PPD stay for the next
 * program. PrintedOrSpooledText works apart from the class: it reads the output file first and
 * turns to the spool folder only when that file gives nothing.
 */
#include "testsupport/standinprinter.h"

#include <fstream>
#include <iterator>

#include <winspool.h>

#include <cstdio>

namespace testsupport {

namespace {
const char kDriver[] = "Wine PostScript Driver";
const char kPpdName[] = "NORVATST.PPD";

bool HoldsPpd(const std::string &path);

// Test programs running side by side install the same printer: the file is
// left alone when another already wrote it, and a write that meets another's
// open handle is tried again.
bool WritePpd(const std::string &path) {
    // Fifty tries with a 100 ms pause wait about five seconds in all for another program to let go
    // of the file.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (HoldsPpd(path)) return true;
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            const bool written = std::fputs(StandInPrinter::Ppd(), f) >= 0;
            // Output is buffered, so a full disk may show only when fclose flushes; both results
            // must be good before the write counts.
            if (std::fclose(f) == 0 && written) return true;
        }
        ::Sleep(100);
    }
    // One last look, since another program may have finished the file during the final pause.
    return HoldsPpd(path);
}
}  // namespace

// The one source of the PPD: WritePpd writes this text and HoldsPpd compares with it, so a changed
// line here makes an older file on disk count as stale and be rewritten. Sizes are in points, 72
// to the inch: Letter's 612 x 792 is 8.5 x 11 inches, or 2550 x 3300 dots at 300 dpi. The
// imageable areas leave 18 points on each side, as in 612 - 18 = 594.
const char *StandInPrinter::Ppd() {
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"NORVATST.PPD\"\n"
           "*Manufacturer: \"Norva\"\n"
           "*Product: \"(Norva Test Printer)\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*ModelName: \"Norva Test Printer\"\n"
           "*ShortNickName: \"Norva Test Printer\"\n"
           "*NickName: \"Norva Test Printer\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: True\n"
           "*DefaultColorSpace: CMYK\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*TTRasterizer: Type42\n"
           "*DefaultResolution: 300dpi\n"
           "*OpenUI *PageSize/Page Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: Letter\n"
           "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: Letter\n"
           "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: Letter\n"
           "*ImageableArea Letter/Letter: \"18 18 594 774\"\n"
           "*ImageableArea A4/A4: \"18 18 577 824\"\n"
           "*DefaultPaperDimension: Letter\n"
           "*PaperDimension Letter/Letter: \"612 792\"\n"
           "*PaperDimension A4/A4: \"595 842\"\n"
           "*DefaultFont: Courier\n"
           "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
}

namespace {
// Compares the whole file in binary mode, so a half-written one does not match and WritePpd tries
// again. A missing or locked file gives false too.
bool HoldsPpd(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text == StandInPrinter::Ppd();
}
}  // namespace

StandInPrinter::StandInPrinter(const std::string &name, const std::string &port) : name_(name) {
    // The PPD goes into the driver directory's version folder before the driver is added.
    char directory[MAX_PATH] = {};
    DWORD needed = 0;
    if (!::GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(directory), sizeof directory,
                                      &needed)) {
        error_ = "no printer-driver directory";
        return;
    }
    // The folder is named after the driver version and must agree with cVersion below. It usually
    // exists already, so the result of creating it is not checked; a real failure shows up when
    // the PPD cannot be written.
    const std::string version = std::string(directory) + "\\3";
    ::CreateDirectoryA(version.c_str(), nullptr);
    const std::string ppd = version + "\\" + kPpdName;
    if (!WritePpd(ppd)) {
        error_ = "cannot write " + ppd;
        return;
    }
    DRIVER_INFO_3A driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<char *>(kDriver);
    driver.pDriverPath = const_cast<char *>("wineps.drv");
    driver.pDataFile = const_cast<char *>(kPpdName);
    driver.pConfigFile = const_cast<char *>("wineps.drv");
    // A driver left by an earlier or parallel run counts as success.
    if (!::AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE *>(&driver)) &&
        ::GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
        error_ = "AddPrinterDriver failed: " + std::to_string(::GetLastError());
        return;
    }
    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char *>(name_.c_str());
    info.pPortName = const_cast<char *>(port.c_str());
    info.pDriverName = const_cast<char *>(kDriver);
    info.pPrintProcessor = const_cast<char *>("winprint");
    info.pDatatype = const_cast<char *>("RAW");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    // A queue of this name that is already there is accepted too; the handle is null in that case,
    // hence the test before ClosePrinter.
    if (!printer && ::GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
        error_ = "AddPrinter failed: " + std::to_string(::GetLastError());
        return;
    }
    if (printer) ::ClosePrinter(printer);
    ok_ = true;
}

StandInPrinter::~StandInPrinter() {
    if (!ok_) return;
    HANDLE printer = nullptr;
    // Deleting a queue needs more than the default right to print on it, so full access is asked
    // for.
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (::OpenPrinterA(const_cast<char *>(name_.c_str()), &printer, &access)) {
        ::DeletePrinter(printer);
        ::ClosePrinter(printer);
    }
}

}  // namespace testsupport

namespace testsupport {

std::string PrintedOrSpooledText(const std::string &path) {
    auto read = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A missing file and an empty one both read as empty text, and either leads on to the spool
    // folder.
    std::string text = read(path);
    if (!text.empty()) return text;
    char dir[MAX_PATH];
    ::GetSystemDirectoryA(dir, MAX_PATH);
    const std::string spool = std::string(dir) + "\\spool\\printers\\";
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((spool + "*.SPL").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return text;
    // Only this program's jobs: a spool file left by an earlier program is never taken.
    // (Job numbers start again in every process, so printing programs take turns.)
    FILETIME newest = {}, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &newest, &exited, &kernel, &user);
    // The start time in newest is the first bar to pass. With a start at 10:00 and files from
    // 9:58, 10:01 and 10:02, the first is skipped and the last one wins; if none passes, the name
    // stays empty.
    std::string newestName;
    do {
        if (::CompareFileTime(&found.ftLastWriteTime, &newest) >= 0) {
            newest = found.ftLastWriteTime;
            newestName = found.cFileName;
        }
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    if (newestName.empty()) return text;
    text = read(spool + newestName);
    // The temporary stream closes at the end of this statement, so the copy is complete before the
    // caller gets the text.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

}  // namespace testsupport
