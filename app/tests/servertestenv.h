// What the tests that drive the real map server through the raw-OLE test container
// (tools/testcontainer) share: a copy of the server and its resource library in a
// folder of the test's own, registered with /RegServer, a configuration folder whose
// catalogue holds the shipped world map (found through a machine key of the test's own
// under HKEY_CURRENT_USER), runs of the container and its key=value log.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/appseam.h"
#include "app/tests/apptestenv.h"
#include "testsupport/containerrun.h"
#include "testsupport/olesvc.h"
#include "app/orsyleapp.h"

namespace servertest {

using testsupport::FullPath;
using testsupport::KeyLog;
using testsupport::ReadLines;
using testsupport::RunProgram;
using testsupport::RunResult;

inline std::string EnvDir(const char *name) {
    const char *v = std::getenv(name);
    return FullPath(v != nullptr ? v : ".");
}

inline std::string Quote(const std::string &s) { return "\"" + s + "\""; }

inline std::string ClsidString() {
    LPOLESTR s = nullptr;
    StringFromCLSID(CLSID_OrsyleMap, &s);
    char buf[64] = "";
    WideCharToMultiByte(CP_ACP, 0, s, -1, buf, sizeof buf, nullptr, nullptr);
    CoTaskMemFree(s);
    return buf;
}

// The engine's switches that name files of the data folder.
constexpr const char *kEngineFiles[] = {"ZrFont",    "ZrSymbols", "ZrFont2",
                                        "ZrButtons", "ZrComplex", "ZrStyleSheet"};

inline bool CopyInto(const std::string &from, const std::string &folder, const char *name) {
    return CopyFileA(from.c_str(), (folder + "\\" + name).c_str(), FALSE) != FALSE;
}

// Domain `position` of the catalogue, the last of its list, with one overlay and two
// index files: the stem followed by .zr, .DB1 and .DB2.
inline bool WriteCatalogueDomain(const std::string &catalogue, int position, const char *name,
                                 const std::string &stem) {
    const std::string domain = "Domain" + std::to_string(position);
    const struct {
        const char *section, *key;
        std::string value;
    } entries[] = {{"Domains", "Domains", std::to_string(position)},
                   {"Domains", domain.c_str(), name},
                   {name, "ZrFiles", "1"},
                   {name, "ZrFile1", stem + ".zr"},
                   {name, "Index1", stem + ".DB1"},
                   {name, "Index2", stem + ".DB2"}};
    bool ok = true;
    for (const auto &e : entries)
        ok = ok && WritePrivateProfileStringA(e.section, e.key, e.value.c_str(), catalogue.c_str()) != FALSE;
    return ok;
}

// The machine key (under HKEY_CURRENT_USER) that the server reads instead of
// HKEY_LOCAL_MACHINE names the configuration folder.
inline bool NameConfigurationFolder(const char *machineKey, const std::string &configDir) {
    HKEY key = nullptr;
    const std::string path = std::string(machineKey) + "\\SOFTWARE\\Norva\\Tessivane\\6.0";
    const std::string value = configDir + "\\";
    bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) == ERROR_SUCCESS;
    if (key != nullptr) {
        ok = ok && RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    return ok;
}

// The configuration folder: the program's settings file and the catalogue of the
// shipped world map (its overlay, index and class files), named by the machine key.
inline bool WriteConfiguration(const std::string &configDir, const std::string &dataDir, const char *machineKey) {
    CreateDirectoryA(configDir.c_str(), nullptr);
    std::string appIni = configDir + "\\NORVAAPP.INI", catalogue = configDir + "\\NORVAMAP.INI";
    DeleteFileA(catalogue.c_str());
    bool ok = WritePrivateProfileStringA("Config", "Present", "1", appIni.c_str()) != FALSE;
    ok = ok && apptest::InstallColourFiles(configDir, dataDir);
    ok = ok && WriteCatalogueDomain(catalogue, 1, "World", dataDir + "\\World");
    return NameConfigurationFolder(machineKey, configDir) && ok;
}

// A log's text, its lines ended by newlines, for a failure's message.
inline std::string LogText(const std::string &path) {
    std::string text;
    for (const std::string &line : ReadLines(path)) text += line + "\n";
    return text;
}

// The server copied into <work>\server, configured in <work>\config and registered.
struct ServerSetup {
    std::string skipReason;
    RunResult registration;
    std::string configDir;
    bool Ready() const { return skipReason.empty() && registration.finished && registration.exitCode == 0; }
};

// The environment a run of the server gets from the container: its seam's log, the
// machine key and the engine's files; cleared again when the run is over.
class ServerEnvironment {
public:
    ServerEnvironment(const std::string &serverLog, const char *machineKey, const char *fail = nullptr) {
        DeleteFileA(serverLog.c_str());
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, serverLog.c_str());
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, machineKey);
        SetEnvironmentVariableA(NORVAMAP_FAIL_ENV, fail);
        const std::string data = EnvDir("NORVA_SOURCE_DIR") + "\\data\\";
        for (const char *name : kEngineFiles) SetEnvironmentVariableA(name, (data + name).c_str());
    }
    ~ServerEnvironment() {
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_FAIL_ENV, nullptr);
        for (const char *name : kEngineFiles) SetEnvironmentVariableA(name, nullptr);
    }
    ServerEnvironment(const ServerEnvironment &) = delete;
    ServerEnvironment &operator=(const ServerEnvironment &) = delete;
};

// Registers the server program with its own switch once OLE's service serves; the reason
// to skip when it does not, else empty.
inline std::string RegisterServer(const std::string &server, const char *machineKey, RunResult *registration) {
    if (!testsupport::WaitForOleService()) return "OLE's service (RpcSs) does not serve in this Wine session";
    ServerEnvironment env(FullPath(".") + "\\server_register.log", machineKey);
    *registration = RunProgram(Quote(server) + " /RegServer", 60000);
    return "";
}

// A test's one run of the container for all its cases: the server's registration, the
// container's run and its log.
struct ContainerRun {
    std::string skipReason;
    RunResult registration, container;
    KeyLog log;
};

inline ServerSetup SetUpServer(const char *machineKey) {
    ServerSetup s;
    const std::string work = FullPath(".");
    const std::string binary = EnvDir("NORVA_BINARY_DIR");
    const std::string serverDir = work + "\\server";
    s.configDir = work + "\\config";
    CreateDirectoryA(serverDir.c_str(), nullptr);
    // The texture engine beside the program and its styles in the custom folder, as
    // installed: without them the texture fill has nothing to show but a box.
    if (!CopyInto(binary + "\\app\\norvamap.exe", serverDir, "norvamap.exe") ||
        !CopyInto(binary + "\\bin\\davevev.dll", serverDir, "davevev.dll") ||
        !CopyInto(binary + "\\bin\\vkxtxr60.dll", serverDir, "vkxtxr60.dll")) {
        s.skipReason = "the server could not be copied into " + serverDir;
        return s;
    }
    if (!WriteConfiguration(s.configDir, EnvDir("NORVA_SOURCE_DIR") + "\\data", machineKey) ||
        !CopyInto(binary + "\\bin\\tessivan.txr", s.configDir + "\\custom", "tessivan.txr")) {
        s.skipReason = "the configuration could not be written";
        return s;
    }
    s.skipReason = RegisterServer(serverDir + "\\norvamap.exe", machineKey, &s.registration);
    return s;
}

// Runs a command of the container on the map server's class with further arguments,
// logging into logName.
inline RunResult RunContainer(const std::string &command, const std::string &arguments,
                              const std::string &logName, DWORD timeoutMs) {
    DeleteFileA(logName.c_str());
    return RunProgram(Quote(EnvDir("NORVA_BINARY_DIR") + "\\tools\\testcontainer\\testcontainer.exe") + " " +
                          command + " clsid=" + ClsidString() + " server=norvamap.exe " + arguments +
                          " log=" + logName,
                      timeoutMs);
}

}  // namespace servertest
