// Start-up shared by the PostScript driver's benchmarks: boxes printed instead of shown,
// the prolog and an empty ink catalogue in a private colour configuration, the rendering
// library and the drivers.
#pragma once

#include <windows.h>

#include <cstdio>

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

}  // namespace psbench
