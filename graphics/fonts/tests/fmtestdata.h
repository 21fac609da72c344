// What the font mapper's tests share: the font manager's test set-up with a data directory
// of the test's choosing (where the PANOSE database is looked for).
#pragma once
#include <windows.h>

#include <string>

#include "testsupport/fmtestenv.h"

namespace fmaptest {

inline std::string SourceDir() {
    const char *src = std::getenv("NORVA_SOURCE_DIR");
    return src ? src : ".";
}

// Points [Config] DataDir of the test configuration at dir (with a trailing backslash).
inline void SetDataDir(const std::string &dir) {
    const std::string ini = fmtest::WorkFile("config") + "\\norvaapp.ini";
    WritePrivateProfileStringA("Config", "DataDir", dir.c_str(), ini.c_str());
    CfgResetForTest();
}

// The folder with the generated PANOSE database of the project.
inline std::string ProjectDataDir() {
    std::string dir = SourceDir() + "/data/";
    for (char &c : dir)
        if (c == '/') c = '\\';
    return dir;
}

// An empty folder in the working folder: no database there.
inline std::string EmptyDataDir() {
    const std::string dir = fmtest::WorkFile("nodata");
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\";
}

inline std::string Digits(const uint8_t *p, int n = 10) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(p[i]);
    return s;
}

// The font manager started for the whole program, PANOSE lookups reading the project's
// database.
struct Environment : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override {
        fm = new fmtest::Started();
        SetDataDir(ProjectDataDir());
    }
    void TearDown() override { delete fm; }
};

}  // namespace fmaptest
