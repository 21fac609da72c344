// For tests that make the framework's controls: the resource library stays loaded for
// the whole program, since the control classes are registered under its module.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace apptest {

class KeepResources : public ::testing::Environment {
public:
    void SetUp() override {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        module_ = LoadLibraryA((std::string(binary) + "/bin/davevev.dll").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

private:
    HMODULE module_ = nullptr;
};

}  // namespace apptest
