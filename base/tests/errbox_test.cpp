// Error boxes and assertions: what the boxes say, that every text stays inside its
// buffer, and how AssertFailed ends the process (checked in a child copy of this
// program, so that the test itself lives on).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base.h"
#include "testsupport/childrun.h"
#include "testsupport/privreg.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"

namespace {

// A file that cannot be opened gives an empty string, because nothing can be read into the stream.
// The child-run tests count on this: a marker file that was never written reads as "".
std::string ReadAll(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is flushed and closed when the function returns, so the
// text is on disk even if the process ends right afterwards.
void WriteAll(const char *path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The error-box texts as the resource library holds them, read straight from it.
struct LibraryTexts {
    // Each size matches the 256 passed to LoadStringA. The caption is a printf format, the others
    // are plain texts.
    char caption[256], memory[256], argument[256], program[256];
};

class ErrorBoxTest : public ::testing::Test {
protected:
    // Runs once for the suite, so its tests share one loaded library. The module is set before
    // ErrorBoxInit, the order that the test without texts also follows when it swaps modules.
    static void SetUpTestSuite() {
        const char *binary = getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr) << "NORVA_BINARY_DIR is not set";
        std::string path = std::string(binary) + "/bin/davevev.dll";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << path;
        UtilSetResourceModule(module_);
        ErrorBoxInit();
        // LoadStringA returns the number of characters copied and 0 for a missing string, so a
        // library without one of these texts stops the suite here instead of giving empty
        // expectations.
        ASSERT_GT(LoadStringA(module_, IDS_ERRBOX_CAPTION, texts_.caption, 256), 0);
        ASSERT_GT(LoadStringA(module_, IDS_ERRBOX_MEMORY, texts_.memory, 256), 0);
        ASSERT_GT(LoadStringA(module_, IDS_ERRBOX_ARGUMENT, texts_.argument, 256), 0);
        ASSERT_GT(LoadStringA(module_, IDS_ERRBOX_PROGRAM, texts_.program, 256), 0);
    }
    static void TearDownTestSuite() {
        // The module is cleared before the library is freed, so that no handle to an unloaded
        // library stays set.
        UtilSetResourceModule(nullptr);
        FreeLibrary(module_);
    }
    // The caption the box should show, cut to the 79 characters of its buffer.
    static std::string Caption(const char *program, int code, const char *name, int line) {
        char full[1024];
        // The library's caption must take a string, an int, a string and an int in this order. The
        // 1024 bytes are far more than 79, so the cut below decides the length and not this
        // buffer.
        snprintf(full, sizeof full, texts_.caption, program, code, name, line);
        return std::string(full).substr(0, 79);
    }
    static HMODULE module_;
    static LibraryTexts texts_;
};
HMODULE ErrorBoxTest::module_;
LibraryTexts ErrorBoxTest::texts_;

TEST_F(ErrorBoxTest, CaptionNamesProgramCodeSourceAndLine) {
    struct Case {
        int code;
        const char *file;
        int line;
        const char *program;
        // Nonzero selects the memory text, zero the argument text.
        int memory;
        const char *name;  // as the caption shows it
    };
    // The name ends at its first dot, so "a.b.c" gives "A" and ".hidden" gives nothing. Folders
    // stay in: "C:\work\src\x.cpp" is first cut to "C:\work\src\x.c", 15 characters, and then
    // loses ".c". With "abcdefghijklmno.cpp" the cut takes away the dot itself, and all 15 letters
    // remain.
    const Case cases[] = {
        {1001, "listman.c", 212, nullptr, 1, "LISTMAN"},
        {5002, "units.c", 635, "", 0, "UNITS"},
        {1000, "noextension", 5, nullptr, 1, "NOEXTENSION"},
        {1002, "MixedCase.Cpp", 7, "Atlas", 1, "MIXEDCASE"},
        {1000, "a.b.c", 1, nullptr, 0, "A"},
        {1000, ".hidden", 2, nullptr, 0, ""},
        {1000, "", 3, nullptr, 0, ""},
        {1000, nullptr, 4, nullptr, 0, ""},
        // Names are cut to 15 characters before the extension is looked for.
        {1002, "abcdefghijklmn.cpp", 8, nullptr, 1, "ABCDEFGHIJKLMN"},
        {1002, "abcdefghijklmno.cpp", 9, nullptr, 1, "ABCDEFGHIJKLMNO"},
        {1002, "averyveryverylongsourcefilename.cpp", 10, nullptr, 1, "AVERYVERYVERYLO"},
        {1002, "C:\\work\\src\\x.cpp", 11, nullptr, 1, "C:\\WORK\\SRC\\X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        testsupport::MessageBoxRecorder boxes(IDOK);
        EXPECT_EQ(ErrorBox(c.code, c.file, c.line, c.program, c.memory), IDOK);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const testsupport::RecordedBox &box = boxes.boxes()[0];
        // Only a null program falls back to the library's program name. An empty string is a name
        // of its own and stays empty in the caption.
        EXPECT_EQ(box.caption, Caption(c.program ? c.program : texts_.program, c.code, c.name, c.line));
        EXPECT_EQ(box.text, c.memory ? texts_.memory : texts_.argument);
        EXPECT_EQ(box.style, UINT(MB_SYSTEMMODAL | MB_ICONSTOP | MB_OK));
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST_F(ErrorBoxTest, LongProgramNameIsCutToTheCaptionBuffer) {
    // 300 characters overrun the caption's 79 but still fit the 1024 bytes in Caption, so the
    // expected text is complete up to the cut.
    const std::string program(300, 'P');
    testsupport::MessageBoxRecorder boxes;
    ErrorBox(1000, "recman.cpp", 77, program.c_str(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption.size(), 79u);
    EXPECT_EQ(boxes.boxes()[0].caption, Caption(program.c_str(), 1000, "RECMAN", 77));
}

TEST_F(ErrorBoxTest, WithoutTextsInTheResourceModuleTheCaptionStillTells) {
    // The test program holds none of the error-box strings.
    UtilSetResourceModule(GetModuleHandleA(nullptr));
    ErrorBoxInit();
    testsupport::MessageBoxRecorder boxes;
    ErrorBox(1000, "recman.cpp", 77, nullptr, 1);
    ErrorBox(5002, "units.c", 635, "", 0);
    // The library is put back before the checks, because a failing ASSERT returns at once and
    // would leave the later tests of the suite with the wrong module.
    UtilSetResourceModule(module_);
    ErrorBoxInit();

    ASSERT_EQ(boxes.boxes().size(), 2u);
    // This caption has no place for the program, so a null and an empty program name give the same
    // form.
    EXPECT_EQ(boxes.boxes()[0].caption, "Error 1000 (RECMAN, 77)");
    EXPECT_EQ(boxes.boxes()[1].caption, "Error 5002 (UNITS, 635)");
    // The wording of the built-in texts is left open. They must only exist and tell the two kinds
    // of error apart.
    EXPECT_FALSE(boxes.boxes()[0].text.empty());
    EXPECT_FALSE(boxes.boxes()[1].text.empty());
    EXPECT_NE(boxes.boxes()[0].text, boxes.boxes()[1].text);
}

/* ---- AssertFailed -------------------------------------------------------------- */

// These need [Debug] Assert on, which it is when no configuration can be found: the
// process gets a machine registry of its own without one.
class AssertFailedTest : public ::testing::Test {
protected:
    // The private registry is a member and so already in place here. The reset comes after it, so
    // that settings read earlier in this process do not count. Without Assert at 1 no box would
    // appear and the tests would check nothing.
    void SetUp() override {
        ASSERT_TRUE(machine_.active());
        CfgResetForTest();
        ASSERT_EQ(CfgGetAssert(), 1);
    }
    // Runs before machine_ is destroyed, so settings read under the private registry are dropped
    // and do not reach later tests.
    void TearDown() override { CfgResetForTest(); }
    testsupport::PrivateMachineRegistry machine_;
};

TEST_F(AssertFailedTest, RetryAsksForTheDebuggerIgnoreGoesOn) {
    struct Case {
        int answer, result;
    };
    // Abort is missing here because it ends the process; the child runs cover it.
    const Case cases[] = {{IDRETRY, 1}, {IDIGNORE, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        testsupport::MessageBoxRecorder boxes(c.answer);
        EXPECT_EQ(AssertFailed("listman.c", 212), c.result);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const testsupport::RecordedBox &box = boxes.boxes()[0];
        EXPECT_EQ(box.text, "File listman.c, Line 212");
        EXPECT_EQ(box.caption, "Assertion Failed!");
        EXPECT_EQ(box.style, UINT(MB_TASKMODAL | MB_SETFOREGROUND | MB_ICONSTOP | MB_ABORTRETRYIGNORE));
    }
}

TEST_F(AssertFailedTest, LongOrMissingFileNameStaysInsideTheText) {
    const std::string file(2000, 'f');
    // One recorder takes both calls, so box 0 belongs to the long name and box 1 to the null one.
    testsupport::MessageBoxRecorder boxes(IDIGNORE);
    EXPECT_EQ(AssertFailed(file.c_str(), 123456), 0);
    EXPECT_EQ(AssertFailed(nullptr, 9), 0);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    const std::string &text = boxes.boxes()[0].text;
    EXPECT_LT(text.size(), 320u);
    // Ten characters are "File " and five of the f's, enough to show that the start of the name
    // survives the cut.
    EXPECT_EQ(text.compare(0, 10, "File fffff"), 0) << text.substr(0, 20);
    EXPECT_EQ(boxes.boxes()[1].text, "File , Line 9");
}

TEST_F(AssertFailedTest, OwnerIsTheActiveWindow) {
    HWND window = CreateWindowExA(0, "STATIC", "assert owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                  100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    // Messages queued by creating and activating the window are handled before its state is looked
    // at.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Windows may refuse to activate a window of a background process. The window is destroyed
    // first because GTEST_SKIP returns from the test.
    if (GetActiveWindow() != window) {
        DestroyWindow(window);
        GTEST_SKIP() << "the window could not be activated";
    }
    {
        // The inner block ends this recorder before the next one is made further down, so the two
        // never overlap.
        testsupport::MessageBoxRecorder boxes(IDIGNORE);
        AssertFailed("owner.cpp", 1);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // GetLastActivePopup gives the window itself when it owns no popup, which is why both
        // comparisons can hold.
        EXPECT_EQ(boxes.boxes()[0].owner, GetLastActivePopup(window));
        EXPECT_EQ(boxes.boxes()[0].owner, window);
    }
    DestroyWindow(window);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    testsupport::MessageBoxRecorder boxes(IDIGNORE);
    // Destroying the window may make another one active. The null owner is only checked when none
    // is.
    if (GetActiveWindow() == nullptr) {
        AssertFailed("owner.cpp", 2);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
    }
}

/* ---- Child runs ---------------------------------------------------------------- */

const char kChildVariable[] = "ERRBOX_TEST_CHILD";

// Starts this program again on one test with ERRBOX_TEST_CHILD set to `role` and
// returns its exit code (or ~0u when it could not be run to its end).
DWORD RunChild(const char *filter, const char *role) {
    return testsupport::RunSelfChild(filter, {{kChildVariable, role}});
}

// An unset variable counts as no role, so the child tests skip themselves when someone runs the
// disabled tests directly.
bool IsChild(const char *role) {
    const char *value = getenv(kChildVariable);
    return value && std::string(value) == role;
}

// Records the box into a file, since the process ends before it could report it.
int AbortHook(HWND, const char *text, const char *caption, UINT style) {
    char line[512];
    snprintf(line, sizeof line, "%s|%s|%#x", caption, text, style);
    WriteAll("abort_box.out", line);
    // The parent passes the answer as a decimal number. "0" stands for a box that gave no answer,
    // and an unset variable means Abort.
    const char *answer = getenv("ERRBOX_TEST_ANSWER");
    return answer ? atoi(answer) : IDABORT;
}

TEST(AssertChild, DISABLED_AnswerEndsTheProcess) {
    if (!IsChild("abort")) GTEST_SKIP() << "runs only as the child of AssertFailed.AbortEndsTheProcess";
    UiSetMessageBoxHook(AbortHook);
    // One marker is written before the call and one after it. The first shows that the assertion
    // was reached, the second exists only if AssertFailed returned.
    WriteAll("abort_before.out", "1");
    AssertFailed("child.cpp", 42);
    WriteAll("abort_returned.out", "1");
}

TEST(AssertFailed, AbortAndUnknownAnswersEndTheProcessWithCodeOne) {
    if (!CfgGetAssert()) GTEST_SKIP() << "[Debug] Assert is off in this prefix";
    struct Case {
        const char *label;
        int answer;
    };
    const Case cases[] = {{"Abort", IDABORT}, {"no answer", 0}, {"Cancel", IDCANCEL}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Files of the previous case or run would otherwise pass for this child's results.
        for (const char *file : {"abort_box.out", "abort_before.out", "abort_returned.out"})
            std::remove(file);
        // Set in this process so that the child inherits it, and removed after the run so that no
        // later child sees it.
        SetEnvironmentVariableA("ERRBOX_TEST_ANSWER", std::to_string(c.answer).c_str());
        DWORD code = RunChild("AssertChild.DISABLED_AnswerEndsTheProcess", "abort");
        SetEnvironmentVariableA("ERRBOX_TEST_ANSWER", nullptr);
        // A failed googletest run normally exits with 1 as well, so the code alone proves little.
        // The three files show that the child got as far as the box and no further.
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(ReadAll("abort_before.out"), "1") << "the child did not reach the assertion";
        // 0x12012 is MB_SETFOREGROUND 0x10000, MB_TASKMODAL 0x2000, MB_ICONSTOP 0x10 and
        // MB_ABORTRETRYIGNORE 0x2 together.
        EXPECT_EQ(ReadAll("abort_box.out"), "Assertion Failed!|File child.cpp, Line 42|0x12012");
        EXPECT_EQ(ReadAll("abort_returned.out"), "") << "AssertFailed returned";
    }
}

// With [Debug] Assert = 0 there is no box at all. The configuration is read from
// HKEY_LOCAL_MACHINE once per process, so a child sees it through a redirection of
// that key to a private one of its own.
TEST(AssertChild, DISABLED_AssertOffShowsNoBox) {
    if (!IsChild("assertoff")) GTEST_SKIP() << "runs only as the child of AssertFailed.OffMeansNoBox";
    char dir[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, dir), 0u);
    std::string config = std::string(dir) + "\\assertoff_config";
    // The result is not checked, since the folder may be there from an earlier run; the settings
    // file in it is written anew.
    CreateDirectoryA(config.c_str(), nullptr);
    WriteAll((config + "\\norvaapp.ini").c_str(), "[Debug]\r\nAssert=0\r\n");

    // The process id keeps the keys of runs at the same time apart.
    std::string root = "Software\\NorvaErrboxTest" + std::to_string(GetCurrentProcessId());
    HKEY rootKey = nullptr, product = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &rootKey, nullptr),
              ERROR_SUCCESS);
    // rootKey will stand in for HKEY_LOCAL_MACHINE, so the path below it is the one looked up
    // under the real key.
    ASSERT_EQ(RegCreateKeyExA(rootKey, "SOFTWARE\\Norva\\Tessivane\\6.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &product, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminating zero, hence the + 1.
    RegSetValueExA(product, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(config.c_str()),
                   static_cast<DWORD>(config.size() + 1));
    RegCloseKey(product);
    bool overridden = RegOverridePredefKey(HKEY_LOCAL_MACHINE, rootKey) == ERROR_SUCCESS;

    if (overridden) {
        // Retry would make AssertFailed return 1, so a result of 0 cannot come from an answered
        // box.
        testsupport::MessageBoxRecorder boxes(IDRETRY);
        int result = AssertFailed("child.cpp", 7);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        WriteAll("assertoff.out", "result " + std::to_string(result) + ", boxes " +
                                      std::to_string(boxes.boxes().size()) + ", assert " +
                                      std::to_string(CfgGetAssert()));
    } else {
        WriteAll("assertoff.out", "no override");
    }
    RegCloseKey(rootKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
}

TEST(AssertFailed, OffMeansNoBox) {
    std::remove("assertoff.out");
    // The child also exits with 0 when the redirection fails, so only its report tells that case
    // from a real pass.
    EXPECT_EQ(RunChild("AssertChild.DISABLED_AssertOffShowsNoBox", "assertoff"), 0u);
    std::string seen = ReadAll("assertoff.out");
    if (seen == "no override") GTEST_SKIP() << "HKEY_LOCAL_MACHINE cannot be redirected here";
    EXPECT_EQ(seen, "result 0, boxes 0, assert 0");
}

}  // namespace
