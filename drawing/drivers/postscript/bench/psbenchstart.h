// Start-up and timing shared by the PostScript driver's benchmarks: boxes printed instead of
// shown, the prolog and an empty ink catalogue in a private colour configuration, the
// rendering library and the drivers; a document written into a stream job, timed.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/base.h"
#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"
#include "testsupport/colourenv.h"
#include "testsupport/psjobtest.h"

namespace psbench {

inline int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}

// False, with the reason printed, when the benchmark cannot run.
inline bool Start(colourtest::ColourConfig &config) {
    UiSetMessageBoxHook(PrintBox);
    if (!pstest::InstallProlog(config.data())) {
        std::printf("no prolog\n");
        return false;
    }
    colourtest::WriteFile(config.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
    CfgResetForTest();
    if (!GduInit()) {
        std::printf("no rendering library\n");
        return false;
    }
    UdxStartDrivers();
    return true;
}

// One page drawn by draw into the stream job file at 300 dpi, the job's output options
// added: its milliseconds, making and closing the file included as the anchor's are, or a
// negative time when the document fails; *bytes gets the document's size. *job, when
// asked, gets the job before draw runs.
inline double TimeDocument(const char *file, const WorldRect &page, int options, pstest::DrawPageProc draw,
                           void *data, long long *bytes, PrintJobRecord **job = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    pstest::Job doc(file);
    if (job) *job = doc.job;
    doc.job->outputOptions |= options;
    doc.job->pageRect = page;
    doc.job->printRect = page;
    doc.job->resolutionX = doc.job->resolutionY = 300;
    const int ok = pstest::RunDocument(doc.job, 1, draw, data, false);
    doc.Close();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *bytes = static_cast<long long>(doc.Text().size());
    return ok ? ms : -1;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace psbench
