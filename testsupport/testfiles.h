// Folders, files, registry values and the resource library for the configuration
// and utility tests. Everything is put back or removed by the destructors.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base.h"
#include "testsupport/privreg.h"

namespace testfiles {

// The call returns the length without the terminator on success, 0 on failure, and the size needed
// when the buffer is too small; the last two both become an empty string.
inline std::string CurrentDir() {
    char buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer) : std::string();
}

// The path must exist, as Windows looks up the short names on disk; otherwise the result is empty.
inline std::string ShortPath(const std::string &path) {
    char buffer[MAX_PATH];
    const DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer) : std::string();
}

// Changes only a to z, whatever the locale, so bytes above 127 in a code page pass through
// untouched.
inline std::string AsciiUpper(std::string text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

inline std::string AsciiLower(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Creates every missing level of an absolute path.
inline void MakeDirs(const std::string &path) {
    // Starting at index 3 skips the root's backslash in "C:\". For "C:\a\b" the loop creates
    // "C:\a" and the call after it creates "C:\a\b". Levels that already exist just make the call
    // fail, which is ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

// Works depth first, since Windows removes only empty folders. A path that does not exist is no
// error, so it can be used before a folder is first made.
inline void RemoveTree(const std::string &path) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Following these entries would recurse into the same folder again or climb out of the
            // tree.
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(find, &found));
        // The search must be closed before the folder is removed, as an open one keeps the folder
        // in use.
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

// Binary mode keeps line ends exactly as given; an existing file is replaced.
inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A fresh folder below the test's working folder, removed again at the end.
class TempDir {
public:
    explicit TempDir(const std::string &name) : path_(CurrentDir() + "\\" + name) {
        // Clears what a run that ended without its destructors may have left behind.
        RemoveTree(path_);
        MakeDirs(path_);
    }
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The registry value the configuration is located by; the state found at the start
// (value, and which keys existed) is put back at the end.
class ConfigDirValue {
public:
    static constexpr const char *kKeyPath = "SOFTWARE\\Norva\\Tessivane\\6.0";
    static constexpr const char *kValueName = "ConfigDir";

    // Notes which keys exist and what the value holds before changing anything, then removes the
    // value, so a test starts without one until it calls Set.
    ConfigDirValue() {
        for (int i = 0; i < 3; ++i) existed_[i] = KeyExists(kLevels[i]);
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char buffer[1024];
            DWORD size = sizeof buffer, type = 0;
            if (RegQueryValueExA(key, kValueName, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) ==
                ERROR_SUCCESS) {
                hadValue_ = true;
                oldType_ = type;
                // Type and raw bytes are kept, with any terminator the data holds, so that SetRaw
                // can write the value back unchanged.
                oldValue_.assign(buffer, size);
            }
            RegCloseKey(key);
        }
        Remove();
    }
    ~ConfigDirValue() {
        if (hadValue_) {
            SetRaw(oldType_, oldValue_.data(), static_cast<DWORD>(oldValue_.size()));
        } else {
            Remove();
        }
        // Goes from the deepest key up, because RegDeleteKey refuses a key that still has subkeys.
        // If only the first level existed at the start, index 2 and then index 1 are deleted and
        // index 0 stays.
        for (int i = 2; i >= 0; --i) {
            if (!existed_[i]) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kLevels[i]);
        }
    }
    ConfigDirValue(const ConfigDirValue &) = delete;
    ConfigDirValue &operator=(const ConfigDirValue &) = delete;

    bool Set(const std::string &dir) {
        // The size of a REG_SZ value includes the terminating zero, hence the + 1.
        return SetRaw(REG_SZ, dir.c_str(), static_cast<DWORD>(dir.size() + 1));
    }
    bool SetRaw(DWORD type, const void *data, DWORD size) {
        HKEY key;
        // Creates any missing level of the path as well, which is why the destructor has keys to
        // clean up.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const LONG status = RegSetValueExA(key, kValueName, 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    // Deletes the value only and leaves the keys; a missing key or value is no error.
    void Remove() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, kValueName);
            RegCloseKey(key);
        }
    }

private:
    // Ordered from parent to child, with the last equal to kKeyPath; existed_ uses the same
    // indexes.
    static constexpr const char *kLevels[3] = {"SOFTWARE\\Norva", "SOFTWARE\\Norva\\Tessivane",
                                               "SOFTWARE\\Norva\\Tessivane\\6.0"};
    static bool KeyExists(const char *path) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    bool existed_[3] = {};
    bool hadValue_ = false;
    DWORD oldType_ = 0;
    std::string oldValue_;
};

// An installation of the test program's own with an empty settings file, for code that
// reads settings: it is found whatever the Wine prefix holds (a fresh prefix has none,
// and a missing installation is reported by a message box).
class EmptyInstallation {
public:
    explicit EmptyInstallation(const std::string &name = "installation") : folder_(name) {
        WriteText(folder_.path() + "\\NORVAAPP.INI", "[Config]\r\n");
        // The value is written only when the private registry is active. CfgResetForTest comes
        // after it, once the settings file and the value are both in place.
        ok_ = machine_.active() && registry_.Set(folder_.path());
        CfgResetForTest();
    }
    // The body runs before the members are destroyed, so the reset happens while the folder and
    // the value still exist.
    ~EmptyInstallation() { CfgResetForTest(); }
    EmptyInstallation(const EmptyInstallation &) = delete;
    EmptyInstallation &operator=(const EmptyInstallation &) = delete;
    bool ok() const { return ok_; }
    const std::string &path() const { return folder_.path(); }

private:
    // The order of these members matters: they are built from the top down and destroyed in
    // reverse. machine_ is thus in place before registry_ saves the old value, and is still there
    // when registry_ puts it back.
    testsupport::PrivateMachineRegistry machine_;
    ConfigDirValue registry_;
    TempDir folder_;
    bool ok_ = false;
};

// The project's resource library as the module LoadStr reads from.
class ResourceLibrary {
public:
    ResourceLibrary() {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/bin/davevev.dll";
        module_ = LoadLibraryA(path.c_str());
        // The earlier module is remembered even when loading fails; in that case it simply stays
        // in use.
        previous_ = UtilGetResourceModule();
        if (module_) UtilSetResourceModule(module_);
    }
    ~ResourceLibrary() {
        // The earlier module goes back before the library is freed, so the utility code is never
        // left with the handle of an unloaded module.
        UtilSetResourceModule(previous_);
        if (module_) FreeLibrary(module_);
    }
    ResourceLibrary(const ResourceLibrary &) = delete;
    ResourceLibrary &operator=(const ResourceLibrary &) = delete;
    bool loaded() const { return module_ != nullptr; }
    // A string of the library, read directly rather than through the string ring.
    std::string String(UINT id) const {
        // Room for 255 characters; LoadStringA cuts off a longer string. An unknown id gives 0 and
        // so an empty string.
        char buffer[256];
        const int n = LoadStringA(module_, id, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, n) : std::string();
    }

private:
    HINSTANCE module_ = nullptr;
    HINSTANCE previous_ = nullptr;
};

}  // namespace testfiles
