// Runs the server program itself, as a container or the user would start it, in a
// folder of its own, and reads what it did from its test log (app/appseam.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appseam.h"
#include "resource.h"

namespace {

constexpr char kClsid[] = "{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}";
constexpr char kProgId[] = "Norva.Map.6";

std::string Binary() {
    const char *b = std::getenv("NORVA_BINARY_DIR");
    return b != nullptr ? b : "";
}

std::string WorkDir() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

std::string LoadResourceString(UINT id) {
    HMODULE dll = LoadLibraryExA((Binary() + "/bin/davevev.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char text[512] = "";
    if (dll != nullptr) {
        LoadStringA(dll, id, text, sizeof text);
        FreeLibrary(dll);
    }
    return text;
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct RunResult {
    DWORD exitCode = ~0u;
    std::vector<std::string> boxes, steps;
};

// A program folder (the program, with or without the resource library beside it), a
// configuration folder, and a machine key of the run's own naming that configuration.
class ServerRun {
public:
    ServerRun(const std::string &name, bool withResources) {
        folder_ = WorkDir() + "\\" + name;
        CreateDirectoryA(folder_.c_str(), nullptr);
        exe_ = folder_ + "\\norvamap.exe";
        ok_ = CopyFileA((Binary() + "/app/norvamap.exe").c_str(), exe_.c_str(), FALSE) != FALSE;
        std::string dll = folder_ + "\\davevev.dll";
        if (withResources)
            ok_ = ok_ && CopyFileA((Binary() + "/bin/davevev.dll").c_str(), dll.c_str(), FALSE);
        else
            DeleteFileA(dll.c_str());
        config_ = folder_ + "\\config";
        CreateDirectoryA(config_.c_str(), nullptr);
        WritePrivateProfileStringA("Config", "Present", "1", (config_ + "\\NORVAAPP.INI").c_str());
        DeleteFileA(SettingsFile().c_str());
        machineKey_ =
            "Software\\NorvaTestMachine\\norvamap." + std::to_string(GetCurrentProcessId()) + "." + name;
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (machineKey_ + "\\SOFTWARE\\Norva\\Tessivane\\6.0").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(config_.c_str()),
                           static_cast<DWORD>(config_.size() + 1));
            RegCloseKey(key);
        } else {
            ok_ = false;
        }
        log_ = folder_ + "\\run.log";
    }
    ~ServerRun() { RegDeleteTreeA(HKEY_CURRENT_USER, machineKey_.c_str()); }

    bool ok() const { return ok_; }
    const std::string &exe() const { return exe_; }
    std::string SettingsFile() const { return config_ + "\\NORVAMAP.INI"; }

    RunResult Start(const std::string &arguments) {
        DeleteFileA(log_.c_str());
        std::string command = "\"" + exe_ + "\"" + (arguments.empty() ? "" : " " + arguments);
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, log_.c_str());
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, machineKey_.c_str());
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      folder_.c_str(), &si, &pi);
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, nullptr);
        RunResult run;
        if (!started) return run;
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 0xDEAD);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        for (const std::string &line : ReadLines(log_)) {
            if (line.compare(0, 4, "box|") == 0) run.boxes.push_back(line.substr(4));
            if (line.compare(0, 5, "step|") == 0) run.steps.push_back(line.substr(5));
        }
        return run;
    }

private:
    std::string folder_, exe_, config_, machineKey_, log_;
    bool ok_ = false;
};

std::string Join(const std::vector<std::string> &items) {
    std::string all;
    for (const auto &s : items) all += s + "\n";
    return all;
}

std::string RegText(HKEY root, const std::string &path, const char *value = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[MAX_PATH * 2] = "";
    DWORD size = sizeof text, type = 0;
    LONG rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "<no value>";
}

TEST(OrsyleAppTest, PlainStartRegistersTheServerShowsOneMessageAndEnds) {
    ServerRun server("plain", true);
    ASSERT_TRUE(server.ok());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);

    RunResult run = server.Start("");
    ASSERT_EQ(run.boxes.size(), 1u) << Join(run.boxes);
    std::string expectedText = LoadResourceString(IDP_APP_SERVER_REGISTERED);
    ASSERT_FALSE(expectedText.empty());
    EXPECT_NE(run.boxes[0].find("|" + expectedText + "|"), std::string::npos) << run.boxes[0];
    EXPECT_EQ(run.exitCode, 1u);

    // Start-up in its order, then an end that undoes all of it.
    const std::vector<std::string> expectedSteps = {"resources",
                                                    "ole",
                                                    "preferences",
                                                    "template",
                                                    "factories",
                                                    "services",
                                                    "product",
                                                    "toolbars",
                                                    "mainframe",
                                                    "colour",
                                                    "graphics",
                                                    "registered",
                                                    "exit:textenvironment",
                                                    "exit:preferences",
                                                    "exit:fontmanager",
                                                    "exit:filllibrary",
                                                    "exit:fillcontext",
                                                    "exit:colourcontext",
                                                    "exit:memory",
                                                    "exit:done"};
    EXPECT_EQ(run.steps, expectedSteps) << Join(run.steps);

    // What `reg query` shows of the class: its local server is this program, and the
    // program id leads back to the class.
    std::string clsKey = std::string("CLSID\\") + kClsid;
    std::string localServer = RegText(HKEY_CLASSES_ROOT, clsKey + "\\LocalServer32");
    EXPECT_NE(CharLowerA(&localServer[0]) ? localServer.find("norvamap.exe") : std::string::npos,
              std::string::npos)
        << localServer;
    char shortExe[MAX_PATH] = "", longServer[MAX_PATH] = "";
    GetLongPathNameA(server.exe().c_str(), shortExe, sizeof shortExe);
    std::string serverPath = localServer.substr(0, localServer.find(".exe") + 4);
    if (!serverPath.empty() && serverPath[0] == '"') serverPath.erase(0, 1);
    GetLongPathNameA(serverPath.c_str(), longServer, sizeof longServer);
    EXPECT_EQ(lstrcmpiA(shortExe, longServer), 0) << localServer;
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + "\\ProgID"), kProgId);
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID"), kClsid);

    // The preferences were loaded from and saved to the run's own configuration.
    char text[32];
    GetPrivateProfileStringA("General", "LegendRange", "", text, sizeof text, server.SettingsFile().c_str());
    EXPECT_STREQ(text, "6");
}

TEST(OrsyleAppTest, MissingResourceLibraryGivesOneInitializationErrorAndStartsNothing) {
    ServerRun server("nodll", false);
    ASSERT_TRUE(server.ok());
    RunResult run = server.Start("");
    ASSERT_EQ(run.boxes.size(), 1u) << Join(run.boxes);
    EXPECT_EQ(run.boxes[0], "Initialization Error|Unable to load resource DLL \\ndavevev.dll!|0x2030")
        << run.boxes[0];
    // No OLE, no preferences: the end of the run has nothing of its own to undo.
    EXPECT_EQ(run.steps, std::vector<std::string>{"exit:done"}) << Join(run.steps);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(GetFileAttributesA(server.SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
