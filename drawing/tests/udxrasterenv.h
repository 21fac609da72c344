/* What the raster driver tests run in: a colour and ink configuration, the memory
 * manager and the drawing interface started; message boxes shown fail the test. */
#ifndef NORVA_DRAWING_TESTS_UDXRASTERENV_H
#define NORVA_DRAWING_TESTS_UDXRASTERENV_H

#include <gtest/gtest.h>

#include "testsupport/gdutest.h"
#include "base/base.h"
#include "drawing/udx.h"
#include "drawing/drivers/builtin.h"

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
