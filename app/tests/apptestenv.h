// What every test of the map application may need: the working, source and build
// folders, a memory surface lent to a CDC, and a fixture giving the test a
// configuration folder of its own (found through this process's private machine
// registry) with the resource library loaded. The settings file in that folder is
// also the overlay catalogue; the fixture writes its values and domains.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "base/base.h"
#include "testsupport/privreg.h"
#include "resources/resource.h"
#include "testsupport/surface.h"

namespace apptest {

// The machine key whose "ConfigDir" names the configuration folder.
constexpr char kProductKey[] = "SOFTWARE\\Norva\\Tessivane\\6.0";

inline std::string WorkDir() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

inline std::string SourceDir() {
    const char *s = std::getenv("NORVA_SOURCE_DIR");
    return s != nullptr ? s : ".";
}

inline std::string BinaryDir() {
    const char *b = std::getenv("NORVA_BINARY_DIR");
    return b != nullptr ? b : "";
}

// A file shipped in the source tree's data folder.
inline std::string DataFile(const char *name) { return SourceDir() + "/data/" + name; }

inline void WriteText(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Copies every file of a folder into another; false when the source has none.
inline bool CopyFolderFiles(const std::string &from, const std::string &to) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((from + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true, any = false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        any = true;
        ok = ok && CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return ok && any;
}

// The colour library's part of a configuration, as the install step makes it: its
// data, custom and colour directories (named in full in the application settings
// file), the ink catalogue, the palettes built beside the program and the (empty)
// colour-management engine file. The program's start then shows no box.
inline bool InstallColourFiles(const std::string &configDir, const std::string &dataDir) {
    const std::string appIni = configDir + "\\NORVAAPP.INI";
    bool ok = true;
    for (const char *sub : {"data", "custom", "colour"}) {
        CreateDirectoryA((configDir + "\\" + sub).c_str(), nullptr);
    }
    for (const char *key : {"DataDir", "CustomDir", "ColorDir"}) {
        const char *sub = key[0] == 'D' ? "data" : key[1] == 'u' ? "custom" : "colour";
        ok = ok && WritePrivateProfileStringA("Config", key, (configDir + "\\" + sub).c_str(), appIni.c_str());
    }
    // A user palette named by an earlier run is forgotten: the default one counts.
    WritePrivateProfileStringA("Config", "UserPalette", nullptr, appIni.c_str());
    ok = ok && CopyFileA((dataDir + "\\NORVINKS.TXT").c_str(), (configDir + "\\data\\NORVINKS.TXT").c_str(), FALSE);
    if (FILE *engine = std::fopen((configDir + "\\colour\\CMSLibSF").c_str(), "wb")) std::fclose(engine);
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    const std::string palettes = std::string(binary != nullptr ? binary : ".") + "\\palettes";
    ok = ok && CopyFolderFiles(palettes + "\\data", configDir + "\\data");
    ok = ok && CopyFolderFiles(palettes + "\\custom", configDir + "\\custom");
    return ok;
}

// A configuration folder: the configuration is located only beside its application
// settings file.
inline bool MakeConfigFolder(const std::string &dir) {
    CreateDirectoryA(dir.c_str(), nullptr);
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    return WritePrivateProfileStringA("Config", "Present", "1", (dir + "\\NORVAAPP.INI").c_str()) != FALSE &&
           InstallColourFiles(dir, std::string(source != nullptr ? source : ".") + "\\data");
}

// Names the configuration folder in the machine settings: "ConfigDir" of the product
// key `key` below `root` (kProductKey below a machine key).
inline bool NameConfigFolder(HKEY root, const std::string &key, const std::string &dir) {
    HKEY product = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG set =
        RegSetValueExA(product, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(dir.c_str()),
                       static_cast<DWORD>(dir.size() + 1));
    RegCloseKey(product);
    return set == ERROR_SUCCESS;
}

// A memory surface lent to a CDC for the span of a test.
class SurfaceDC {
public:
    SurfaceDC(int width, int height) : surface_(width, height) { dc_.Attach(surface_.dc()); }
    ~SurfaceDC() { dc_.Detach(); }
    SurfaceDC(const SurfaceDC &) = delete;
    SurfaceDC &operator=(const SurfaceDC &) = delete;
    CDC *dc() { return &dc_; }
    HDC hdc() const { return surface_.dc(); }
    testsupport::DibSurface &surface() { return surface_; }

private:
    testsupport::DibSurface surface_;
    CDC dc_;
};

// The configuration folder is work_\config, named in the private machine registry.
// Each test starts without the settings file. Fixtures built on this one call its
// SetUp first and its TearDown last.
class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string binary = BinaryDir();
        ASSERT_FALSE(binary.empty()) << "NORVA_BINARY_DIR is not set";
        resources_ = LoadLibraryA((binary + "/bin/davevev.dll").c_str());
        ASSERT_NE(resources_, nullptr);
        UtilSetResourceModule(resources_);
        ASSERT_TRUE(registry_.active());
        work_ = WorkDir();
        configDir_ = work_ + "\\config";
        ASSERT_TRUE(MakeConfigFolder(configDir_)) << configDir_;
        ASSERT_TRUE(NameConfigFolder(HKEY_LOCAL_MACHINE, kProductKey, configDir_));
        CfgResetForTest();
        settingsFile_ = configDir_ + "\\" + LoadStr(IDS_APP_SETTINGS_FILE);
        DeleteFileA(settingsFile_.c_str());
    }
    void TearDown() override {
        CfgResetForTest();
        UtilSetResourceModule(nullptr);
        if (resources_ != nullptr) FreeLibrary(resources_);
        resources_ = nullptr;
    }

    // One value in the settings file.
    void Write(const char *section, const char *key, const std::string &value) {
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value.c_str(), settingsFile_.c_str()))
            << section << "/" << key;
    }
    // Catalogue section of a domain with these overlay files.
    void WriteDomain(const char *name, const std::vector<std::string> &files) {
        Write(name, "ZrFiles", std::to_string(files.size()));
        for (size_t i = 0; i < files.size(); ++i)
            Write(name, ("ZrFile" + std::to_string(i + 1)).c_str(), files[i]);
    }
    // The catalogue's list of domains: the count, then one numbered key a name.
    void WriteDomainList(const std::vector<std::string> &names, int count) {
        Write(LoadStr(IDS_CAT_LIST_SECTION), LoadStr(IDS_CAT_DOMAIN_COUNT), std::to_string(count));
        for (size_t i = 0; i < names.size(); ++i)
            Write(LoadStr(IDS_CAT_LIST_SECTION),
                  (std::string(LoadStr(IDS_CAT_DOMAIN_KEY)) + std::to_string(i + 1)).c_str(), names[i]);
    }

    testsupport::PrivateMachineRegistry registry_;
    HMODULE resources_ = nullptr;
    std::string work_, configDir_, settingsFile_;
};

}  // namespace apptest
