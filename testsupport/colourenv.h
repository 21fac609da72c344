// A configuration for the colour library: a settings file naming the data, custom
// and colour directories, the engine file in the colour directory, and a recorder
// for the message boxes. The working folder is the test's own.
#pragma once
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"

namespace colourtest {

inline ClrColor Make(int model, int c0, int c1, int c2, int c3, int type = 5) {
    ClrColor c = {static_cast<uint16_t>(model), static_cast<uint16_t>(type), 0,
                  {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), static_cast<uint8_t>(c2), static_cast<uint8_t>(c3)}};
    return c;
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Where the Python writers leave their fixtures and the checks read results.
inline std::string WorkDir() { return testfiles::CurrentDir(); }

class ColourConfig {
public:
    explicit ColourConfig(bool engineFile = true) : folder_("colourcfg") {
        config_ = folder_.path() + "\\config";
        data_ = folder_.path() + "\\data";
        colour_ = folder_.path() + "\\colour";
        for (const std::string &dir : {config_, data_, colour_, folder_.path() + "\\custom"}) testfiles::MakeDirs(dir);
        WriteIni("[Config]\r\nDataDir=" + data_ + "\r\nCustomDir=" + folder_.path() + "\\custom\r\nColorDir=" +
                 colour_ + "\r\n");
        if (engineFile) WriteFile(colour_ + "\\CMSLibSF", "", 0);
        CfgResetForTest();
        registry_.Set(config_);
    }
    ~ColourConfig() { CfgResetForTest(); }
    void WriteIni(const std::string &text) { testfiles::WriteText(config_ + "\\norvaapp.ini", text); }
    void AppendIni(const std::string &text) {
        testfiles::WriteText(config_ + "\\norvaapp.ini", ReadFile(config_ + "\\norvaapp.ini") + text);
    }
    std::string Ini() const { return config_ + "\\norvaapp.ini"; }
    const std::string &data() const { return data_; }
    const std::string &colour() const { return colour_; }
    bool ok() const { return machine_.active() && resources_.loaded(); }
    testsupport::MessageBoxRecorder boxes;

private:
    testfiles::ResourceLibrary resources_;
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_;
    std::string config_, data_, colour_;
};

}  // namespace colourtest
