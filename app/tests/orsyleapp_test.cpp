// Runs the server program itself, as a container, a script or the user would start
// it, in a folder of its own, and reads what it did from its test log (app/appseam.h).
// A container is this program itself: raw OLE on a thread of its own, so that a server
// that never answers costs a timeout and a killed server, never a hung test.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/appseam.h"
#include "app/tests/apptestenv.h"
#include "testsupport/olesvc.h"
#include "resources/resource.h"

namespace {

constexpr char kClsid[] = "{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}";
constexpr char kProgId[] = "Norva.Map.6";

using apptest::BinaryDir;
using apptest::WorkDir;

std::string LoadResourceString(UINT id) {
    HMODULE dll =
        LoadLibraryExA((BinaryDir() + "/bin/davevev.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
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
    std::vector<std::string> boxes, steps, pids;
};

// What the server wrote to its log.
void ReadLog(const std::string &path, RunResult *run) {
    run->boxes.clear();
    run->steps.clear();
    run->pids.clear();
    for (const std::string &line : ReadLines(path)) {
        if (line.compare(0, 4, "box|") == 0) run->boxes.push_back(line.substr(4));
        if (line.compare(0, 5, "step|") == 0) run->steps.push_back(line.substr(5));
        if (line.compare(0, 4, "pid|") == 0) run->pids.push_back(line.substr(4));
    }
}

// A recorded box's caption (the text before its first bar): the program's title, never
// the file's name.
std::string Caption(const std::string &box) { return box.substr(0, box.find('|')); }

// A program folder (the program, with or without the resource library beside it), a
// configuration folder, and a machine key of the run's own naming that configuration.
class ServerRun {
public:
    ServerRun(const std::string &name, bool withResources) {
        folder_ = WorkDir() + "\\" + name;
        CreateDirectoryA(folder_.c_str(), nullptr);
        exe_ = folder_ + "\\norvamap.exe";
        ok_ = CopyFileA((BinaryDir() + "/app/norvamap.exe").c_str(), exe_.c_str(), FALSE) != FALSE;
        std::string dll = folder_ + "\\davevev.dll";
        if (withResources)
            ok_ = ok_ && CopyFileA((BinaryDir() + "/bin/davevev.dll").c_str(), dll.c_str(), FALSE);
        else
            DeleteFileA(dll.c_str());
        config_ = folder_ + "\\config";
        ok_ = apptest::MakeConfigFolder(config_) && ok_;
        DeleteFileA(SettingsFile().c_str());
        machineKey_ =
            "Software\\NorvaTestMachine\\norvamap." + std::to_string(GetCurrentProcessId()) + "." + name;
        ok_ = apptest::NameConfigFolder(HKEY_CURRENT_USER, machineKey_ + "\\" + apptest::kProductKey,
                                        config_) &&
              ok_;
        log_ = folder_ + "\\run.log";
    }
    ~ServerRun() { RegDeleteTreeA(HKEY_CURRENT_USER, machineKey_.c_str()); }

    bool ok() const { return ok_; }
    const std::string &exe() const { return exe_; }
    std::string SettingsFile() const { return config_ + "\\NORVAMAP.INI"; }

    // The server's environment, set in this process while a run lasts: the runs it
    // starts itself and those OLE starts for it inherit it.
    void SetEnvironment(const char *failStep = nullptr) {
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, log_.c_str());
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, machineKey_.c_str());
        SetEnvironmentVariableA(NORVAMAP_FAIL_ENV, failStep);
    }
    static void ClearEnvironment() {
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_FAIL_ENV, nullptr);
    }
    void ClearLog() { DeleteFileA(log_.c_str()); }
    RunResult ReadRun() const {
        RunResult run;
        ReadLog(log_, &run);
        return run;
    }

    // Starts the program and leaves it running; null when it could not be started.
    HANDLE Launch(const std::string &arguments, const char *failStep = nullptr) {
        ClearLog();
        std::string command = "\"" + exe_ + "\"" + (arguments.empty() ? "" : " " + arguments);
        SetEnvironment(failStep);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      folder_.c_str(), &si, &pi);
        ClearEnvironment();
        if (!started) return nullptr;
        CloseHandle(pi.hThread);
        return pi.hProcess;
    }

    // Runs the program to its end (killed after a minute).
    RunResult Start(const std::string &arguments, const char *failStep = nullptr) {
        HANDLE process = Launch(arguments, failStep);
        RunResult run;
        if (process == nullptr) return run;
        if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process, 0xDEAD);
            WaitForSingleObject(process, 5000);
        }
        GetExitCodeProcess(process, &run.exitCode);
        CloseHandle(process);
        ReadLog(log_, &run);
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
    EXPECT_EQ(Caption(run.boxes[0]), "Norva Map");
    EXPECT_EQ(run.exitCode, 1u);

    // Start-up in its order, then an end that undoes all of it.
    const std::vector<std::string> expectedSteps = {"resources",
                                                    "ole",
                                                    "3dcontrols",
                                                    "profile",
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

// The start fails at each step in turn; the end of the run undoes exactly what was
// started before it, and only the failing OLE start has a message of its own.
TEST(OrsyleAppTest, FailedStartUndoesOnlyWhatWasStarted) {
    const std::vector<std::string> opening = {"resources",   "ole",      "3dcontrols", "profile",
                                              "preferences", "template", "factories"};
    auto upTo = [&](std::vector<std::string> more, std::vector<std::string> exits) {
        std::vector<std::string> steps = opening;
        steps.insert(steps.end(), more.begin(), more.end());
        steps.insert(steps.end(), exits.begin(), exits.end());
        return steps;
    };
    const std::vector<std::string> exitsAfterServices = {"exit:preferences", "exit:memory", "exit:done"};
    struct Case {
        const char *failStep;
        std::vector<std::string> steps;
        UINT messageId;  // 0: no box
    };
    const std::vector<Case> cases = {
        {"ole", {"resources", "exit:done"}, IDP_APP_OLE_INIT_FAILED},
        {"services", upTo({}, exitsAfterServices), 0},
        {"toolbars", upTo({"services", "product"}, exitsAfterServices), 0},
        {"mainframe", upTo({"services", "product", "toolbars"}, exitsAfterServices), 0},
        {"colour", upTo({"services", "product", "toolbars", "mainframe"}, exitsAfterServices), 0},
    };
    ServerRun server("failing", true);
    ASSERT_TRUE(server.ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failStep);
        RunResult run = server.Start("", c.failStep);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.steps, c.steps) << Join(run.steps);
        if (c.messageId == 0) {
            EXPECT_TRUE(run.boxes.empty()) << Join(run.boxes);
        } else {
            ASSERT_EQ(run.boxes.size(), 1u) << Join(run.boxes);
            std::string text = LoadResourceString(c.messageId);
            ASSERT_FALSE(text.empty());
            EXPECT_NE(run.boxes[0].find("|" + text + "|"), std::string::npos) << run.boxes[0];
            EXPECT_EQ(Caption(run.boxes[0]), "Norva Map");
        }
    }
}

// "/RegServer" and "/UnregServer", as a script calls them: no box, exit code 0, the
// entries written or gone, and nothing else of the server started.
TEST(OrsyleAppTest, RegistrationSwitchesWorkWithoutAnyBox) {
    ServerRun server("switches", true);
    ASSERT_TRUE(server.ok());
    const std::string clsKey = std::string("CLSID\\") + kClsid;
    struct Case {
        const char *arguments;
        bool registered;
    };
    const Case cases[] = {
        {"/UnregServer", false}, {"/RegServer", true},    {"-unregserver", false}, {"-regserver", true},
        {"/UnregServer", false}, {"/UnregServer", false},  // twice: nothing left to remove
        {"/RegServer", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = server.Start(c.arguments);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(run.boxes.empty()) << Join(run.boxes);
        const std::vector<std::string> expected = {"resources", c.registered ? "registered" : "unregistered",
                                                   "exit:done"};
        EXPECT_EQ(run.steps, expected) << Join(run.steps);
        if (c.registered) {
            std::string localServer = RegText(HKEY_CLASSES_ROOT, clsKey + "\\LocalServer32");
            char longServer[MAX_PATH] = "", longExe[MAX_PATH] = "";
            GetLongPathNameA(localServer.c_str(), longServer, sizeof longServer);
            GetLongPathNameA(server.exe().c_str(), longExe, sizeof longExe);
            EXPECT_EQ(lstrcmpiA(longServer, longExe), 0) << localServer;
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + "\\ProgID"), kProgId);
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID"), kClsid);
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey + "\\verb\\1"), "&Open,0,2");
        } else {
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, clsKey), "<no key>");
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, kProgId), "<no key>");
        }
    }
    // The preferences were never loaded, so never written.
    EXPECT_EQ(GetFileAttributesA(server.SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

// A container's CoCreateInstance for the map class as a local server, on a thread of
// its own; it holds the object until Let() and then releases it.
class ContainerThread {
public:
    ContainerThread()
        : created_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          letGo_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = CreateThread(nullptr, 0, Main, this, 0, nullptr);
    }
    ~ContainerThread() {
        Let();
        if (thread_ != nullptr && WaitForSingleObject(thread_, 15000) != WAIT_OBJECT_0)
            TerminateThread(thread_, 1);  // a call that never returns; the test has failed already
        if (thread_ != nullptr) CloseHandle(thread_);
        CloseHandle(created_);
        CloseHandle(letGo_);
    }
    bool WaitCreated(DWORD ms) { return WaitForSingleObject(created_, ms) == WAIT_OBJECT_0; }
    void Let() { SetEvent(letGo_); }
    bool WaitEnded(DWORD ms) {
        return thread_ != nullptr && WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0;
    }

    HRESULT createResult = E_PENDING, oleObjectResult = E_PENDING;

private:
    static DWORD WINAPI Main(void *self) { return static_cast<ContainerThread *>(self)->Run(); }
    DWORD Run() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CLSID clsid;
        CLSIDFromString(L"{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}", &clsid);
        IUnknown *object = nullptr;
        createResult = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                        reinterpret_cast<void **>(&object));
        if (SUCCEEDED(createResult) && object != nullptr) {
            IOleObject *oleObject = nullptr;
            oleObjectResult = object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&oleObject));
            if (oleObject != nullptr) oleObject->Release();
        }
        SetEvent(created_);
        while (MsgWaitForMultipleObjects(1, &letGo_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        if (object != nullptr) object->Release();
        CoUninitialize();
        return 0;
    }

    HANDLE created_, letGo_, thread_ = nullptr;
};

struct WindowSearch {
    DWORD pid;
    std::vector<std::string> visible;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    auto *search = reinterpret_cast<WindowSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && IsWindowVisible(hwnd)) {
        char title[128] = "";
        GetWindowTextA(hwnd, title, sizeof title);
        search->visible.push_back(title);
    }
    return TRUE;
}

std::vector<std::string> VisibleWindowsOf(DWORD pid) {
    WindowSearch search{pid, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.visible;
}

// Holds a server process; one still running when the check ends is killed.
class ProcessGuard {
public:
    ~ProcessGuard() { Reset(nullptr); }
    void Reset(HANDLE process) {
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_, 0xDEAD);
                WaitForSingleObject(process_, 5000);
            }
            CloseHandle(process_);
        }
        process_ = process;
    }
    HANDLE get() const { return process_; }

private:
    HANDLE process_ = nullptr;
};

// Waits for the process to end (killing it after the time); its exit code, or ~0 when
// it had to be killed.
DWORD WaitEnd(HANDLE process, DWORD ms) {
    DWORD code = ~0u;
    if (WaitForSingleObject(process, ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process, &code);
    } else {
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, 5000);
    }
    return code;
}

// Started by a container: OLE starts the registered server with "-Embedding"; started
// with "/Automation": the server waits for its container. Either way it shows no
// window, leaves the registry alone, serves the container's CoCreateInstance and ends
// when the container lets go of the object.
TEST(OrsyleAppTest, ServerStartedForAContainerServesAndEndsWhenLetGo) {
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    ServerRun server("container", true);
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(server.Start("/RegServer").exitCode, 0u);
    // A plain start would write the entry back; a served start must not.
    const std::string iconKey = std::string("CLSID\\") + kClsid + "\\DefaultIcon";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, iconKey.c_str(), REG_SZ, "mark", 4), ERROR_SUCCESS);

    const std::vector<std::string> servingSteps = {
        "resources", "ole",     "3dcontrols", "profile",   "preferences", "template", "factories",
        "services",  "product", "toolbars",   "mainframe", "colour",      "graphics", "serve"};
    struct Case {
        const char *label;
        const char *arguments;  // null: OLE starts the server
    };
    const Case cases[] = {{"started by OLE", nullptr}, {"started with /Automation", "/Automation"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProcessGuard process;
        if (c.arguments != nullptr) {
            process.Reset(server.Launch(c.arguments));
            ASSERT_NE(process.get(), nullptr);
            // It registers its class and then waits, with nothing to serve yet.
            for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(100)) {
                std::vector<std::string> steps = server.ReadRun().steps;
                if ((!steps.empty() && steps.back() == "serve") ||
                    WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
                    break;
            }
            ASSERT_EQ(server.ReadRun().steps, servingSteps) << Join(server.ReadRun().steps);
            Sleep(500);
            EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
                << "it did not wait";
        } else {
            server.ClearLog();
        }

        server.SetEnvironment();
        auto container = std::make_unique<ContainerThread>();
        bool created = container->WaitCreated(60000);
        ServerRun::ClearEnvironment();
        RunResult run = server.ReadRun();
        if (process.get() == nullptr && !run.pids.empty())
            process.Reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                                      std::stoul(run.pids[0])));
        if (!created) {
            // Never hang: the server goes, then the container's call returns.
            process.Reset(nullptr);
            container.reset();
            FAIL() << "CoCreateInstance did not return; server log:\n" << Join(run.steps);
        }
        EXPECT_EQ(container->createResult, S_OK);
        EXPECT_EQ(container->oleObjectResult, S_OK);
        ASSERT_EQ(run.pids.size(), 1u) << "one server serves";
        ASSERT_NE(process.get(), nullptr);
        EXPECT_EQ(run.steps, servingSteps) << Join(run.steps);
        std::vector<std::string> visible = VisibleWindowsOf(std::stoul(run.pids[0]));
        EXPECT_TRUE(visible.empty()) << Join(visible);

        container->Let();
        EXPECT_TRUE(container->WaitEnded(15000));
        EXPECT_EQ(WaitEnd(process.get(), 30000), 0u) << "the server did not end when let go";
        container.reset();

        run = server.ReadRun();
        EXPECT_TRUE(run.boxes.empty()) << Join(run.boxes);
        ASSERT_FALSE(run.steps.empty());
        EXPECT_EQ(run.steps.back(), "exit:done");
        EXPECT_EQ(std::count(run.steps.begin(), run.steps.end(), "registered"), 0);
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, iconKey), "mark");
    }
}

}  // namespace
