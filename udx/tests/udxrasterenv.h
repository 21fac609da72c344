/* What the raster driver tests run in: a colour and ink configuration, the memory
 * manager and the drawing interface started; message boxes shown fail the test. */
#ifndef NORVA_UDX_TESTS_UDXRASTERENV_H
#define NORVA_UDX_TESTS_UDXRASTERENV_H

#include <gtest/gtest.h>

#include "gdutest.h"
#include "memhandle.h"
#include "udx.h"
#include "builtin.h"

namespace udxtest {

struct RasterEnv {
    gdutest::Environment environment;
    RasterEnv() {
        MemInit();
        UdxStartDrivers();
    }
    ~RasterEnv() {
        UdxStopDrivers();
        MemTerm();
        for (const auto &box : environment.config.boxes.boxes()) ADD_FAILURE() << box.text;
    }
};

}  // namespace udxtest

#endif
