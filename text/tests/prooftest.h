// A configuration for the proofing tests: its own machine registry, the resource
// library, and a configuration directory below the working folder whose settings file
// names the custom, data and programs directories.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"

namespace prooftest {

inline std::string BinaryDir() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    std::string dir = bin ? bin : ".";
    for (char &c : dir) {
        if (c == '/') c = '\\';
    }
    return dir;
}

inline std::vector<uint16_t> Codes(const std::string &text) {
    std::vector<uint16_t> out;
    for (unsigned char c : text) out.push_back(c);
    out.push_back(0);
    return out;
}

inline void CopyInto(const std::string &from, const std::string &toDir) {
    const size_t slash = from.find_last_of("\\/");
    CopyFileA(from.c_str(), (toDir + "\\" + from.substr(slash + 1)).c_str(), FALSE);
}

class Installation {
public:
    explicit Installation(const std::string &name) : folder_(name) {
        MemInit();
        config_ = folder_.path() + "\\Config";
        testfiles::MakeDirs(config_);
        registry_.Set(config_);
    }
    ~Installation() { CfgResetForTest(); }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    bool ready() const { return machine_.active() && resources_.loaded(); }
    const std::string &root() const { return folder_.path(); }
    const std::string &config() const { return config_; }
    const testfiles::ResourceLibrary &resources() const { return resources_; }

    // Rewrites [Config] of the settings file (absent keys mean the configuration
    // directory) and makes the configuration be read again.
    void SetDirectories(const std::map<std::string, std::string> &dirs) {
        std::string text = "[Config]\r\n";
        for (const auto &d : dirs) text += d.first + "=" + d.second + "\r\n";
        testfiles::WriteText(config_ + "\\norvaapp.ini", text);
        CfgResetForTest();
    }

private:
    testfiles::ResourceLibrary resources_;
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_;
    std::string config_;
};

}  // namespace prooftest
