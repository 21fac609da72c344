// Linked into every test program: a message box that no test asked for (no recorder is
// alive) fails the running test at once, instead of waiting for a click that never comes.
#include <cstdio>

#include <gtest/gtest.h>

#include "base/base.h"

namespace {

int Unexpected(HWND, const char *text, const char *caption, UINT) {
    const char *c = caption ? caption : "", *t = text ? text : "";
    std::fprintf(stderr, "unexpected message box \"%s\": %s\n", c, t);
    std::fflush(stderr);
    ADD_FAILURE() << "unexpected message box \"" << c << "\": " << t;
    return IDCANCEL;
}

[[maybe_unused]] const bool installed = (UiSetMessageBoxHook(Unexpected), true);

}  // namespace
