// What the PostScript fill tests share: the shipped procedure library written where the
// procedure index reads it, and a page at 300 dpi mapped onto a DIB section.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "print/procs/psprocs.h"
#include "graphics/cgi/cgi.h"

namespace psfilltest {

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped library followed by extra text; restarts the index on it. False when the
// library's file or the sources cannot be found.
inline bool InstallProcedures(const std::string &extra = "") {
    PsProcsTerm();
    PsProcsInit();
    char path[MAX_PATH];
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    if (!source || !PsProcsGetFileName(path, sizeof path)) return false;
    std::string text = ReadText(std::string(source) + "\\print\\postscript\\data\\NVPSPROC.TXT") + extra;
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    PsProcsTerm();
    PsProcsInit();
    return true;
}

// The 8.5 x 11 inch page centred on the internal origin onto width x height pixels,
// y growing upwards.
inline void MapPage(CGIContext *cgi, int width, int height) {
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, -1079500, -1397000);
    CGISetWindowExt(cgi, 2159000, 2794000);
    CGISetViewportOrg(cgi, 0, height);
    CGISetViewportExt(cgi, width, -height);
}

}  // namespace psfilltest
