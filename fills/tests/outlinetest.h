// A configuration for the outline tests: a private machine registry, the resource
// library, and a configuration directory below the working folder whose settings file
// names the custom directory the arrowhead and dash-style libraries live in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"

namespace outlinetest {

class Installation {
public:
    explicit Installation(const std::string &name) : folder_(name) {
        MemInit();
        config_ = folder_.path() + "\\Config";
        custom_ = folder_.path() + "\\Custom";
        testfiles::MakeDirs(config_);
        testfiles::MakeDirs(custom_);
        registry_.Set(config_);
        testfiles::WriteText(config_ + "\\norvaapp.ini", "[Config]\r\nCustomDir=" + custom_ + "\r\n");
        CfgResetForTest();
    }
    ~Installation() { CfgResetForTest(); }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;
    bool ready() const { return machine_.active() && resources_.loaded(); }
    const std::string &custom() const { return custom_; }
    // Also the data folder: no DataDir is set.
    const std::string &config() const { return config_; }

private:
    testfiles::ResourceLibrary resources_;
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_;
    std::string config_, custom_;
};

/* A shown top-level window that owns the dialogs under test. */
class OwnerWindow {
public:
    OwnerWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "OutlineTestOwner";
        RegisterClassA(&wc);
        hwnd = CreateWindowA("OutlineTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             wc.hInstance, nullptr);
    }
    ~OwnerWindow() { DestroyWindow(hwnd); }
    OwnerWindow(const OwnerWindow &) = delete;
    OwnerWindow &operator=(const OwnerWindow &) = delete;
    HWND hwnd = nullptr;
};

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

inline bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace outlinetest
