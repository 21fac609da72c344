// The resource library loads as data and carries its version block.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "resources/resource.h"

TEST(Davevev, LoadsAsResourceLibrary) {
    std::string path = std::string(getenv("NORVA_BINARY_DIR")) + "/bin/davevev.dll";
    HMODULE mod = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(mod, nullptr) << path;
    HRSRC ver = FindResourceA(mod, MAKEINTRESOURCEA(IDV_DAVEVEV_VERSION), MAKEINTRESOURCEA(16));
    EXPECT_NE(ver, nullptr);
    FreeLibrary(mod);
}
