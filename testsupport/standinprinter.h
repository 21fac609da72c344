// A stand-in PostScript printer for tests: Wine lists printers only through CUPS, so the
// test installs its own queue on Wine's PostScript driver with a PPD written here (300 dpi,
// Letter and A4), whose port is a file or a pipe that appends every document of a job.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

class StandInPrinter {
public:
    /* port: a file path, or "|cat >> /unix/path" to keep every document. */
    StandInPrinter(const std::string &name, const std::string &port);
    ~StandInPrinter();
    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }
    /* Why the installation failed. */
    const std::string &error() const { return error_; }
    /* The PPD's text (the driver reads its sizes and resolution). */
    static const char *Ppd();

private:
    std::string name_;
    std::string error_;
    bool ok_ = false;
    bool installedDriver_ = false;
};

/* The bytes printed to the file at path. When Wine's spooler could not hand the job to
   its port (its print processor may not load), the newest spool file written since this
   program started holds them: they are then copied to path, so that later checks find
   them there. Programs that print this way take turns (ctest's wine_spooler lock). */
std::string PrintedOrSpooledText(const std::string &path);

}  // namespace testsupport
