// The extended open dialog. The pure steps (keyword expressions, patterns, default
// extensions, joined paths) are checked as tables; the dialog itself runs as Wine's
// common dialog under Xvfb, driven by real input from a second thread, while a caller
// hook records every private message. The old-style dialog and the framework's file
// list run with the new shell switched off. Drive M: is mapped by the fixture script
// (opendlg_files/make_tree.py) onto a small tree with a link cycle.
#include "ui/framework/opendlgpriv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <commctrl.h>

#include "testsupport/testfiles.h"
#include "classlib/classlib.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "ui/framework/tests/opendlg_test_ids.h"
#include "testsupport/privreg.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

const char kTitle[] = "Opendlg Test";

// Paths compare as the file system does: the drive letter's case is the dialog's.
#define EXPECT_PATH(got, want) EXPECT_EQ(lstrcmpiA(std::string(got).c_str(), want), 0) << Shown(got)

// Adds the bytes in hex, so a failure over an accented or invisible character can be read. The
// loop takes unsigned char, because a negative char would be widened to eight digits and cut by
// the four-byte buffer, which holds two digits, a space and the terminator.
std::string Shown(const std::string &text) {
    std::string out = "\"" + text + "\" (";
    char hex[4];
    for (unsigned char c : text) {
        std::snprintf(hex, sizeof hex, "%02x ", c);
        out += hex;
    }
    return out + ")";
}
const char kFilter[] = "Data files (*.dat)\0*.dat\0Text files (*.txt)\0*.txt\0";
const char kTree[] = "M:\\";

HMODULE g_resources = nullptr;

class OpenDlgEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        const std::string path = std::string(bin) + "/bin/davevev.dll";
        g_resources = LoadLibraryA(path.c_str());
        ASSERT_NE(g_resources, nullptr) << path;
        UtilSetResourceModule(g_resources);
        UtilSetClassModule(g_resources);
        AfxSetResourceHandle(g_resources);
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
        InitCommonControls();
    }
    void TearDown() override { UtilLibTerm(); }
};
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new OpenDlgEnvironment);

/* ---- Pure steps -------------------------------------------------------------- */

TEST(OpenDlgKeywords, ExpressionsMatchWholeItemsWithOrAndAnd) {
    struct Case {
        const char *expression, *keywords;
        int expected;
    };
    // A comma separates alternatives and binds more loosely than '+': "a+b,c" is a and b, or else
    // c, which is why "x, c" matches it although b is absent. Keywords are compared whole and
    // without case, so "ab" holds neither a nor b.
    const Case cases[] = {
        {"a+b,c", "A,B", 1},      {"a+b,c", "a", 0},         {"a+b,c", "x, c", 1},
        {"a+b,c", " b , a ", 1},  {"a , b", "b", 1},         {"a , b", "a", 1},
        {"a , b", "ab", 0},       {"a+b", "a", 0},           {"a+b", "b,a", 1},
        {"MAP", "maps", 0},       {"map", "roads, Map ", 1}, {"map", "mapped,amap", 0},
        {"a,b+c", "b,c", 1},      {"a,b+c", "c", 0},         {"  a  ", "A", 1},
        {"a,", "a", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " against " + c.keywords);
        KeywordExpr expr = {};
        ASSERT_EQ(KeywordParse(c.expression, &expr), 1);
        char keywords[OPENDLG_HOOK_BUFFER];
        OpenDlgCopy(keywords, sizeof keywords, c.keywords);
        EXPECT_EQ(KeywordMatch(&expr, keywords), c.expected);
        KeywordFree(&expr);
    }
    // No expression (an empty text) matches nothing: the search then takes every file.
    KeywordExpr empty = {};
    ASSERT_EQ(KeywordParse(" \t", &empty), 1);
    EXPECT_EQ(empty.text, nullptr);
    char keywords[] = "A";
    EXPECT_EQ(KeywordMatch(&empty, keywords), 0);
}

TEST(OpenDlgKeywords, ParsedTermsAndSeparators) {
    // Taken before the parse, so the comparison at the end shows that KeywordFree gave back every
    // block the parse took.
    const uint32_t held = MemGetHandleCount();
    KeywordExpr expr = {};
    ASSERT_EQ(KeywordParse("  roads + Rivers , lakes ", &expr), 1);
    ASSERT_EQ(expr.count, 3);
    EXPECT_STREQ(expr.text + expr.offsets[0], "ROADS");
    EXPECT_STREQ(expr.text + expr.offsets[1], "RIVERS");
    EXPECT_STREQ(expr.text + expr.offsets[2], "LAKES");
    // Each term has a separator at the same index, standing for the one before it; the first
    // counts as an alternative and gets a comma. Here ROADS has ',', RIVERS '+' and LAKES ','.
    EXPECT_EQ(std::string(expr.seps, 3), ",+,");
    KeywordFree(&expr);
    EXPECT_EQ(MemGetHandleCount(), held);
}

TEST(OpenDlgKeywords, NoMemoryForTheParseArraysIsReported) {
    testsupport::MessageBoxRecorder boxes;
    OpenDlgFailAllocForTest(OPENDLG_ALLOC_PARSE);
    KeywordExpr expr = {};
    EXPECT_EQ(KeywordParse("a+b", &expr), 0);
    OpenDlgFailAllocForTest(0);
    EXPECT_EQ(expr.text, nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].caption.find("OPENDLG3"), std::string::npos) << boxes.boxes()[0].caption;
}

TEST(OpenDlgPatterns, NormalisedItemsAreTrimmedAndRepeatsDropped) {
    struct Case {
        const char *in, *out;
    };
    // Repeats are compared with case: "*.DAT" and "*.dat" both stay, while three times "*.x"
    // shrinks to one.
    const Case cases[] = {
        {"*.dat; *.txt;*.dat", "*.dat;*.txt"},
        {" *.a ;\t*.b\t", "*.a;*.b"},
        {"*.DAT;*.dat", "*.DAT;*.dat"},
        {"*.x;*.x;*.x", "*.x"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        char text[OPENDLG_PATTERNS_MAX + 1];
        OpenDlgCopy(text, sizeof text, c.in);
        OpenDlgNormalizePatterns(text, sizeof text);
        EXPECT_STREQ(text, c.out);
    }
}

TEST(OpenDlgPatterns, TypePatternsAndExtension) {
    char patterns[OPENDLG_PATTERNS_MAX + 1], ext[OPENDLG_EXT_MAX + 1];
    // Types are counted from 0 here, unlike nFilterIndex, which starts at 1. The extension comes
    // from the type's first pattern, "map" out of "*.map; *.mp2", and an index past the last pair
    // gives 0.
    const char filter[] = "Maps\0*.map; *.mp2\0Text\0*.txt\0";
    ASSERT_EQ(OpenDlgPatternsOfType(filter, 0, patterns, sizeof patterns, ext, sizeof ext), 1);
    EXPECT_STREQ(patterns, "*.map;*.mp2");
    EXPECT_STREQ(ext, "map");
    ASSERT_EQ(OpenDlgPatternsOfType(filter, 1, patterns, sizeof patterns, ext, sizeof ext), 1);
    EXPECT_STREQ(ext, "txt");
    EXPECT_EQ(OpenDlgPatternsOfType(filter, 2, patterns, sizeof patterns, ext, sizeof ext), 0);
}

TEST(OpenDlgPatterns, DefaultExtensionRules) {
    struct Case {
        const char *typed, *current, *expected;
    };
    // An extension stays when it is the current one or belongs to another type of the filter, as
    // "a.txt" does; "a.xyz" is known to neither and becomes "a.xyz.dat". A final dot is used and
    // not doubled, a dot in the folder part doesn't count, and with "*" or no current extension
    // nothing is added.
    const Case cases[] = {
        {"a", "dat", "a.dat"},         {"a.", "dat", "a.dat"},       {"a.dat", "dat", "a.dat"},
        {"a.xyz", "dat", "a.xyz.dat"}, {"A.DAT", "dat", "A.DAT"},    {"a.txt", "dat", "a.txt"},
        {"d.x\\a", "dat", "d.x\\a.dat"}, {"a", "*", "a"},             {"a", "", "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        char text[MAX_PATH];
        OpenDlgCopy(text, sizeof text, c.typed);
        OpenDlgApplyDefaultExtension(text, sizeof text, kFilter, c.current);
        EXPECT_STREQ(text, c.expected);
    }
    // A pattern extension ".*" takes any extension.
    char text[MAX_PATH] = "a.xyz";
    OpenDlgApplyDefaultExtension(text, sizeof text, "All\0*.*\0", "dat");
    EXPECT_STREQ(text, "a.xyz");
    // No room: the name stays as typed rather than cut.
    char small[6] = "abcd";
    // "abcd.dat" needs nine bytes with its terminator and the buffer has six.
    OpenDlgApplyDefaultExtension(small, sizeof small, kFilter, "dat");
    EXPECT_STREQ(small, "abcd");
}

TEST(OpenDlgPaths, JoinedPathsLongerThanMaxPathAreSkipped) {
    char out[MAX_PATH];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(OpenDlgJoinPath(out, sizeof out, "C:\\dir", "name.dat"), 1);
    EXPECT_STREQ(out, "C:\\dir\\name.dat");
    ASSERT_EQ(OpenDlgJoinPath(out, sizeof out, "C:\\dir\\", "x"), 1);
    EXPECT_STREQ(out, "C:\\dir\\x");
    // The folder has 250 characters. With the backslash and "name.dat" that makes 259, which
    // together with the terminator fills the 260 bytes of MAX_PATH exactly; "name.data" is one too
    // many.
    const std::string dir = "C:\\" + std::string(247, 'd');
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(OpenDlgJoinPath(out, sizeof out, dir.c_str(), "name.dat"), 1);  // 259 characters
    EXPECT_EQ(std::strlen(out), 259u);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(OpenDlgJoinPath(out, sizeof out, dir.c_str(), "name.data"), 0);
    EXPECT_EQ(out[0], '#');  // untouched
}

TEST(OpenDlgFileList, DirectoriesFirstThenNamesWithoutCase) {
    auto rec = [](const char *name, DWORD attributes) {
        OpenDlgFileRecord r = {};
        OpenDlgCopy(r.name, sizeof r.name, name);
        r.attributes = attributes;
        return r;
    };
    // The extra read-only bit makes sure that the directory bit is tested alone and not by
    // comparing the whole attribute value.
    const OpenDlgFileRecord folder = rec("same.dat", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    const OpenDlgFileRecord file = rec("same.dat", FILE_ATTRIBUTE_ARCHIVE);
    const OpenDlgFileRecord upper = rec("Beta.dat", FILE_ATTRIBUTE_ARCHIVE);
    const OpenDlgFileRecord lower = rec("alpha.dat", FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_LT(FileListCompare(&folder, &file), 0);
    EXPECT_GT(FileListCompare(&file, &folder), 0);
    // By bytes 'B' (0x42) would come before 'a' (0x61); the order has to ignore case. The folder
    // "same.dat" still goes before "alpha.dat", as the kind outweighs the name.
    EXPECT_LT(FileListCompare(&lower, &upper), 0);
    EXPECT_LT(FileListCompare(&folder, &lower), 0);
}

/* ---- The search through a drive ----------------------------------------------- */

std::vector<std::string> RecordNames(MemHandle list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < RecListGetCount(list); ++i) {
        OpenDlgFileRecord r;
        // A copy counts when a whole record came back; a failed or short one is left out, which
        // then shows as a missing name in the comparison.
        if (RecListGetCopy(list, i, &r, sizeof r) == static_cast<int32_t>(sizeof r)) names.push_back(r.name);
    }
    return names;
}

std::vector<std::string> g_keywordPaths;
// Plays the caller that knows each file's keywords. Against the expression "rivers+roads" just the
// file inner.dat gets both words; the others get "roads" alone, and the beta file one unbroken run
// of Z that can equal neither term.
UINT_PTR CALLBACK KeywordHook(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != OPENDLG_MSG_KEYWORDS) return 0;
    auto *request = reinterpret_cast<OpenDlgKeywordRequest *>(lParam);
    g_keywordPaths.push_back(request->path);
    EXPECT_EQ(request->keywords[0], 0);  // handed over empty
    std::string path = request->path;
    // Fills the whole buffer without a terminator for one file: it must not be read past.
    if (path.find("BETA") != std::string::npos || path.find("beta") != std::string::npos ||
        path.find("Beta") != std::string::npos) {
        std::memset(request->keywords, 'Z', OPENDLG_HOOK_BUFFER);
        return 1;
    }
    std::strcpy(request->keywords, path.find("inner") != std::string::npos ? "roads, rivers" : "roads");
    return 1;
}

TEST(OpenDlgSearch, SubfolderSearchOnAMappedDriveSurvivesALinkCycle) {
    ASSERT_NE(GetFileAttributesA(kTree), INVALID_FILE_ATTRIBUTES) << "drive M: is not mapped (fixture)";
    OpenDlgRecord record = {};
    OpenDlgCopy(record.currentExt, sizeof record.currentExt, "dat");
    MemHandle list = RecListCreate();
    ASSERT_NE(list, 0u);
    // Without an expression every file of the type is taken.
    ASSERT_EQ(FindSearch(nullptr, &record, "M:", 1, nullptr, list), 1);
    std::vector<std::string> names = RecordNames(list);
    // A multiset, so the order of the walk doesn't matter but a file reached twice through the
    // link cycle would fail the comparison.
    std::multiset<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"beta.dat", "inner.dat", "m.dat", "top.dat"}));
    RecListDestroy(list);

    // With an expression, the caller's keywords decide; the cycle is walked only as far
    // as a path fits.
    record.callerHook = KeywordHook;
    g_keywordPaths.clear();
    KeywordExpr expr = {};
    ASSERT_EQ(KeywordParse("rivers+roads", &expr), 1);
    list = RecListCreate();
    ASSERT_EQ(FindSearch(nullptr, &record, "M:", 1, &expr, list), 1);
    EXPECT_EQ(RecordNames(list), (std::vector<std::string>{"inner.dat"}));
    for (const std::string &p : g_keywordPaths) EXPECT_LT(p.size(), size_t(MAX_PATH)) << p;
    // One request for each of the four files the first search listed, so the cycle led to no file
    // being asked for again.
    EXPECT_EQ(g_keywordPaths.size(), 4u);
    RecListDestroy(list);
    KeywordFree(&expr);
}

TEST(OpenDlgSearch, NoMemoryForAWorkBufferFailsTheSearch) {
    testsupport::MessageBoxRecorder boxes;
    OpenDlgRecord record = {};
    OpenDlgCopy(record.currentExt, sizeof record.currentExt, "dat");
    MemHandle list = RecListCreate();
    OpenDlgFailAllocForTest(OPENDLG_ALLOC_WORK);
    EXPECT_EQ(FindSearch(nullptr, &record, "M:", 1, nullptr, list), 0);
    OpenDlgFailAllocForTest(0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].caption.find("1000"), std::string::npos) << boxes.boxes()[0].caption;
    RecListDestroy(list);
}

/* ---- The dialog, driven with real input -------------------------------------- */

struct Note {
    // The path is copied while the message is handled, because the driver thread reads the notes
    // later, when the pointer behind value may no longer be valid.
    UINT message;
    std::string text;  // the path for 0x5100, 0x5105, 0x5106
    LPARAM value;
};

// Guards g_notes, which the dialog's thread extends in the hook while the driver thread reads it.
// The atomics beside it need no lock.
std::mutex g_lock;
std::vector<Note> g_notes;
std::atomic<int> g_okCount{0};
// The caller hook's answer to 0x5100 for the n-th OK (counted from 0); 0 past the end.
std::vector<int> g_okAnswers;
std::atomic<HWND> g_hookDialog{nullptr};

std::vector<Note> Notes() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notes;
}
std::vector<UINT> Messages(UINT from = 0x5100, UINT to = 0x5108) {
    std::vector<UINT> out;
    for (const Note &n : Notes())
        if (n.message >= from && n.message <= to) out.push_back(n.message);
    return out;
}

// Records each private message from 0x5100 to 0x5108 and answers as the test wants. A non-zero
// answer to an OK refuses it and keeps the dialog open; g_okAnswers gives one per OK, and those
// past its end are accepted.
UINT_PTR CALLBACK RecordingHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hookDialog = dialog;
        EXPECT_EQ(reinterpret_cast<OPENFILENAMEA *>(lParam)->lCustData, 0x1234);  // the caller's own data back
        return 1;
    }
    if (message < 0x5100 || message > 0x5108) return 0;
    Note note = {message, "", lParam};
    // Just these three messages are taken to point to a structure that starts with the path
    // pointer; for the others lParam is kept as a plain value.
    if (message == OPENDLG_MSG_OK || message == OPENDLG_MSG_SELCHANGE || message == OPENDLG_MSG_STORE_INFO)
        note.text = *reinterpret_cast<const char *const *>(lParam);
    LRESULT answer = 0;
    if (message == OPENDLG_MSG_OK) {
        const int n = g_okCount;
        answer = n < static_cast<int>(g_okAnswers.size()) ? g_okAnswers[n] : 0;
    }
    if (message == OPENDLG_MSG_STORE_INFO) answer = 1;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_notes.push_back(note);
    }
    // Raised after the note is stored, so a driver that sees the new count also finds the note.
    // The answer above was picked with the old count, the first OK being number 0.
    if (message == OPENDLG_MSG_OK) ++g_okCount;
    return static_cast<UINT_PTR>(answer);
}

// ---- Input from the driving thread ----

template <class Done>
bool WaitFor(Done done, DWORD ms = 5000) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps round. The
    // condition is tested before the time, so one that already holds succeeds without any sleep.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(10);
    }
    return true;
}

HWND FindTopLevel(const char *caption) {
    // After the time-out this still gives the last lookup, which is null when no such window was
    // found, so callers have to check it.
    HWND found = nullptr;
    WaitFor([&] {
        found = FindWindowA("#32770", caption);
        return found != nullptr && IsWindowVisible(found);
    });
    return found;
}

void Key(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    Sleep(15);
}

void Tap(WORD vk) {
    Key(vk, true);
    Key(vk, false);
}

void TypeText(const std::string &text) {
    for (char ch : text) {
        // The low byte is the virtual key and bit 0 of the high byte means Shift; on a US keyboard
        // '*' is Shift with 8. Ctrl and Alt aren't pressed, so the text must do without characters
        // that need them.
        const SHORT scan = VkKeyScanA(ch);
        const bool shift = (HIBYTE(scan) & 1) != 0;
        if (shift) Key(VK_SHIFT, true);
        Tap(LOBYTE(scan));
        if (shift) Key(VK_SHIFT, false);
    }
}

void MouseTo(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Absolute mouse positions run over 65536 steps for the whole screen, and rounding up makes
    // the system's division land on the same pixel. With a width of 800, x = 101 gives 8274, and
    // 8274 * 800 / 65536 is 101 again; rounded down, 8273 would end on 100.
    in.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + h - 1) / h);
    SendInput(1, &in, sizeof in);
    WaitFor([&] {
        POINT p;
        GetCursorPos(&p);
        return p.x == x && p.y == y;
    }, 1000);
}

void Click(HWND window, bool twice = false) {
    // Press only once the control is what lies under the pointer: a dialog still being
    // laid out or brought forward would let the press land elsewhere.
    for (int attempt = 0; attempt < 20; ++attempt) {
        MouseTo(window);
        POINT p = {};
        GetCursorPos(&p);
        HWND under = WindowFromPoint(p);
        // A combo box can have its edit field under its centre, so a child of the wanted control
        // counts as well. Otherwise the dialog is brought forward and the pointer set again, up to
        // 20 times.
        if (under == window || IsChild(window, under)) break;
        SetForegroundWindow(GetAncestor(window, GA_ROOT));
        Sleep(50);
    }
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, in, sizeof(INPUT));
        Sleep(40);
    }
    Sleep(100);
}

// Focuses a control of the dialog through a click and replaces its text by typing.
void TypeInto(HWND control, const std::string &text) {
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    Click(control);
    TypeText(text);
}

std::vector<std::string> ListNames(HWND list) {
    std::vector<std::string> names;
    // These messages pass a pointer to another thread's window, which works since both threads
    // share one address space. Each call waits until the dialog's thread has answered.
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        names.push_back(text);
    }
    return names;
}

// Runs OpenFileDialogEx on this thread while `drive` acts on the dialog from another;
// the dialog is cancelled if it is still up after the driver, so no run can hang.
struct DialogRun {
    // OpenFileDialogEx returns 2 for an accepted file, 1 for a cancel and 0 when the caller is to
    // start the media manager, so -1 marks a run that has no result yet.
    int result = -1;
    std::string file;
};
DialogRun RunDialog(UINT flags, UINT templateId, const char *initialDir, std::function<void(HWND)> drive) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_notes.clear();
    }
    // Reset before the driver exists, since its first wait is for a hook dialog and an old handle
    // would end it too soon.
    g_okCount = 0;
    g_hookDialog = nullptr;
    char file[1024] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hInstance = GetModuleHandleA(nullptr);
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialDir;
    ofn.lpstrTitle = kTitle;
    ofn.lpstrDefExt = "dat";
    // Template id 0 stands for the standard dialog: the flag is then left out, and the null
    // template name isn't looked at.
    ofn.Flags = flags | OFN_ENABLEHOOK | OFN_HIDEREADONLY | (templateId ? OFN_ENABLETEMPLATE : 0);
    ofn.lpTemplateName = MAKEINTRESOURCEA(templateId);
    ofn.lpfnHook = RecordingHook;
    ofn.lCustData = 0x1234;
    std::atomic<bool> finished{false};
    std::thread driver([&] {
        // The hook dialog is known once the dialog starts; the common dialog holds it.
        WaitFor([&] { return g_hookDialog.load() != nullptr || finished.load(); });
        // An Explorer-style dialog gives the hook a child window, while the old style gives it the
        // dialog itself; taking the root ancestor gives the driver the outer dialog in both cases.
        HWND dialog = g_hookDialog ? GetAncestor(g_hookDialog, GA_ROOT) : nullptr;
        if (dialog) {
            SetForegroundWindow(dialog);
            Sleep(200);
            drive(dialog);
            // The driver may have ended the dialog already, so it gets three seconds to close
            // before a cancel is posted. Posting doesn't block this thread if the dialog's is
            // busy.
            if (!WaitFor([&] { return finished.load(); }, 3000) && IsWindow(dialog))
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    DialogRun run;
    run.result = OpenFileDialogEx(&ofn, 0);
    // Set before the join, so a driver still waiting for a dialog that didn't start stops at once.
    // The join has to come before this function's locals go, as the thread works on them by
    // reference.
    finished = true;
    driver.join();
    run.file = file;
    return run;
}

// A configuration of its own (its programs folder is where the media manager is looked
// for), and no message box ever shown for real.
class OpenDlgDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesA(kTree), INVALID_FILE_ATTRIBUTES) << "drive M: is not mapped (fixture)";
        ASSERT_TRUE(machine_.active());
        // The ini names the temporary folder as the programs folder, and the registry value leads
        // the configuration to the ini. The reset comes after both, so settings read by an earlier
        // test aren't kept.
        testfiles::WriteText(folder_.path() + "\\norvaapp.ini", "[Config]\r\nProgramsDir=" + folder_.path() + "\r\n");
        ASSERT_TRUE(registry_.Set(folder_.path()));
        CfgResetForTest();
        g_okAnswers.clear();
    }
    void TearDown() override {
        // -1 takes back the override that the old-style tests set. The pointer is shared by the
        // whole session, so it is parked in a corner and the next test doesn't start on a spot
        // left by the last click.
        WinSetNewShellForTest(-1);
        CfgResetForTest();
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, 0);
    }
    testsupport::MessageBoxRecorder unexpectedBoxes_;
    // Members are torn down in reverse order, so the registry value goes while the private
    // registry it was set in still stands.
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_{"opendlgcfg"};
    static std::string OkPath(size_t i) {
        std::vector<std::string> paths;
        for (const Note &n : Notes())
            if (n.message == OPENDLG_MSG_OK) paths.push_back(n.text);
        return i < paths.size() ? paths[i] : "<none>";
    }
};

TEST_F(OpenDlgDialogTest, ExplorerOkSendsThePathWithTheDefaultExtension) {
    // Each typed name is refused by the hook but the last, so one run covers the table.
    const char *typed[] = {"a", "a.", "a.dat", "a.xyz"};
    const char *expected[] = {"M:\\a.dat", "M:\\a.dat", "M:\\a.dat", "M:\\a.xyz.dat"};
    // 1 refuses an OK and leaves the dialog open for the next name, 0 accepts the last one.
    // "a.xyz" gets ".dat" added because no type of the filter has that extension.
    g_okAnswers = {1, 1, 1, 0};
    const DialogRun run = RunDialog(0, 0, kTree, [&](HWND dialog) {
        HWND name = GetDlgItem(dialog, IDC_OPENDLG_NAME);
        if (!name) name = GetDlgItem(dialog, cmb13);
        for (int i = 0; i < 4; ++i) {
            TypeInto(name, typed[i]);
            Tap(VK_RETURN);
            // Waiting for this OK before typing the next name keeps the names and the recorded
            // paths in step; a missing one ends the driver and RunDialog cancels.
            if (!WaitFor([&] { return g_okCount.load() > i; })) return;
        }
    });
    EXPECT_EQ(run.result, 2);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(typed[i]);
        EXPECT_PATH(OkPath(static_cast<size_t>(i)), expected[i]);
    }
}

TEST_F(OpenDlgDialogTest, OldStyleListsFoldersFirstRefillsByPatternAndSearches) {
    WinSetNewShellForTest(0);
    std::vector<std::string> first, typed, searched, restored;
    RECT before = {}, widened = {}, after = {};
    bool dirsHidden = false, dirsBack = false;
    int searchShown = -1;
    const DialogRun run = RunDialog(0, IDD_TEST_OLDSTYLE, kTree, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_OPENDLG_FILELIST);
        if (!list) return;
        first = ListNames(list);
        GetWindowRect(list, &before);
        // Two patterns, one repeated: each file once.
        TypeInto(GetDlgItem(dialog, IDC_OPENDLG_NAME), "*.dat; *.txt;*.dat");
        Tap(VK_RETURN);
        WaitFor([&] { return g_okCount.load() > 0; });
        Sleep(200);
        typed = ListNames(list);
        // A subfolder search of the whole drive, run from the find button (shown once the
        // extras are unfolded).
        Click(GetDlgItem(dialog, IDC_OPENDLG_OPTIONS));
        // The Find Files box is modal, so a thread of its own waits for it, started before the
        // click that opens it.
        std::thread finder([] {
            HWND find = FindTopLevel("Find Files");
            if (!find) return;
            SetForegroundWindow(find);
            Click(GetDlgItem(find, IDC_OPENDLG_FIND_SUBFOLDERS));
            Click(GetDlgItem(find, IDOK));
        });
        Click(GetDlgItem(dialog, IDC_OPENDLG_FIND));
        finder.join();
        WaitFor([&] { return FindWindowA("#32770", "Find Files") == nullptr; });
        Sleep(200);
        searched = ListNames(list);
        GetWindowRect(list, &widened);
        dirsHidden = !IsWindowVisible(GetDlgItem(dialog, IDC_OPENDLG_DIRS));
        auto *record = reinterpret_cast<OpenDlgRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
        searchShown = record ? record->searchShown : -1;
        // A type change refills normally and restores the layout.
        HWND types = GetDlgItem(dialog, IDC_OPENDLG_TYPES);
        Click(types);
        Tap(VK_DOWN);
        Tap(VK_RETURN);
        Sleep(300);
        restored = ListNames(list);
        GetWindowRect(list, &after);
        dirsBack = IsWindowVisible(GetDlgItem(dialog, IDC_OPENDLG_DIRS)) != FALSE;
        // Double-clicking an item is OK.
        const int okBefore = g_okCount;
        RECT item = {};
        // LVM_GETITEMRECT reads the wanted part of the item from left before it overwrites the
        // rectangle, whose result is in client coordinates.
        item.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        POINT p = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(list, &p);
        SetCursorPos(p.x, p.y);
        INPUT in[4] = {};
        for (INPUT &i : in) i.type = INPUT_MOUSE;
        in[0].mi.dwFlags = in[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = in[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        // All four events go in one call, so no other input can come between them and they count
        // as a double click.
        SendInput(4, in, sizeof(INPUT));
        WaitFor([&] { return g_okCount.load() > okBefore; });
    });
    // m.dat is a folder, and folders come first, which puts it ahead of beta.dat. notes.txt joins
    // in the second list, where the repeated "*.dat" must not list files twice.
    EXPECT_EQ(first, (std::vector<std::string>{"m.dat", "beta.dat", "top.dat"}));
    EXPECT_EQ(typed, (std::vector<std::string>{"m.dat", "beta.dat", "notes.txt", "top.dat"}));
    EXPECT_EQ(OkPath(0), "");  // a pattern is no file
    std::multiset<std::string> found(searched.begin(), searched.end());
    EXPECT_EQ(found, (std::multiset<std::string>{"m.dat", "beta.dat", "inner.dat", "top.dat"}));
    EXPECT_EQ(searchShown, 1);
    // A search hides the folder list and widens the file list to the right; the type change has to
    // undo both, down to the same right edge.
    EXPECT_TRUE(dirsHidden);
    EXPECT_GT(widened.right, before.right);
    EXPECT_EQ(restored, (std::vector<std::string>{"notes.txt"}));
    EXPECT_TRUE(dirsBack);
    EXPECT_EQ(after.right, before.right);
    EXPECT_PATH(OkPath(1), "M:\\notes.txt");
    EXPECT_EQ(run.result, 2);
    EXPECT_PATH(run.file, "M:\\notes.txt");
}

TEST_F(OpenDlgDialogTest, CancelWithEditedInformationAsksAndStoresFirst) {
    WinSetNewShellForTest(0);
    testsupport::MessageBoxRecorder boxes(IDYES);
    std::string folded, unfolded;
    bool infoEnabledFolded = true;
    const DialogRun run = RunDialog(0, IDD_TEST_OLDSTYLE, kTree, [&](HWND dialog) {
        HWND options = GetDlgItem(dialog, IDC_OPENDLG_OPTIONS);
        char text[64] = "";
        GetWindowTextA(options, text, sizeof text);
        folded = text;
        infoEnabledFolded = IsWindowEnabled(GetDlgItem(dialog, IDC_OPENDLG_INFO1)) != FALSE;
        Click(options);
        GetWindowTextA(options, text, sizeof text);
        unfolded = text;
        // The file has to be named first, since the edited information is stored for it and its
        // path goes out with the store message.
        TypeInto(GetDlgItem(dialog, IDC_OPENDLG_NAME), "top.dat");
        TypeInto(GetDlgItem(dialog, IDC_OPENDLG_INFO1), "roads");
        Tap(VK_ESCAPE);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(folded, LoadStr(IDS_OPENDLG_FOLDED));
    EXPECT_EQ(unfolded, LoadStr(IDS_OPENDLG_UNFOLDED));
    EXPECT_FALSE(infoEnabledFolded);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, LoadStr(IDS_OPENDLG_STORE_ASK));
    EXPECT_EQ(boxes.boxes()[0].caption, kTitle);
    EXPECT_EQ(boxes.boxes()[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    const std::vector<UINT> messages = Messages(OPENDLG_MSG_CANCEL, OPENDLG_MSG_STORE_INFO);
    ASSERT_GE(messages.size(), 2u);
    // The last two messages of the range must be the store and then the cancel: the caller still
    // has to take the information before it hears that the dialog was cancelled.
    EXPECT_EQ(messages[messages.size() - 2], UINT(OPENDLG_MSG_STORE_INFO));
    EXPECT_EQ(messages.back(), UINT(OPENDLG_MSG_CANCEL));
    for (const Note &n : Notes()) {
        if (n.message == OPENDLG_MSG_STORE_INFO) {
            EXPECT_PATH(n.text, "M:\\top.dat");
        }
    }
}

TEST_F(OpenDlgDialogTest, AFindThatCannotParseEndsAsNoSearch) {
    WinSetNewShellForTest(0);
    testsupport::MessageBoxRecorder boxes;
    int searchShown = -1;
    bool widened = true;
    OpenDlgFailAllocForTest(OPENDLG_ALLOC_PARSE);
    RunDialog(0, IDD_TEST_OLDSTYLE, kTree, [&](HWND dialog) {
        Click(GetDlgItem(dialog, IDC_OPENDLG_OPTIONS));
        std::thread finder([] {
            HWND find = FindTopLevel("Find Files");
            if (!find) return;
            SetForegroundWindow(find);
            TypeInto(GetDlgItem(find, IDC_OPENDLG_FIND_KEYWORDS), "roads");
            Click(GetDlgItem(find, IDOK));
        });
        Click(GetDlgItem(dialog, IDC_OPENDLG_FIND));
        finder.join();
        WaitFor([&] { return FindWindowA("#32770", "Find Files") == nullptr; });
        auto *record = reinterpret_cast<OpenDlgRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
        searchShown = record ? record->searchShown : -1;
        widened = !IsWindowVisible(GetDlgItem(dialog, IDC_OPENDLG_DIRS));
        Tap(VK_ESCAPE);
    });
    OpenDlgFailAllocForTest(0);
    EXPECT_EQ(searchShown, 0);
    EXPECT_FALSE(widened);
    std::vector<std::string> texts;
    for (const auto &box : boxes.boxes()) texts.push_back(box.text);
    ASSERT_GE(texts.size(), 2u);  // the allocation's own report, then the search's
    EXPECT_EQ(texts.back(), LoadStr(IDS_OPENDLG_LIST_FAILED));
    EXPECT_EQ(boxes.boxes().back().style, UINT(MB_ICONEXCLAMATION));
}

TEST_F(OpenDlgDialogTest, MediaManagerButtonFollowsTheProgramFile) {
    const std::string program = folder_.path() + "\\Sorvelin.exe";
    DeleteFileA(program.c_str());
    for (UINT templateId : {IDD_TEST_EXPLORER, IDD_TEST_OLDSTYLE}) {
        SCOPED_TRACE(templateId);
        if (templateId == IDD_TEST_OLDSTYLE) WinSetNewShellForTest(0);
        DeleteFileA(program.c_str());
        int enabled = -1;
        // The old style starts folded, which disables the extras: unfold first.
        auto unfold = [&] {
            if (templateId == IDD_TEST_OLDSTYLE) Click(GetDlgItem(g_hookDialog, IDC_OPENDLG_OPTIONS));
        };
        DialogRun run = RunDialog(0, templateId, kTree, [&](HWND) {
            unfold();
            // The extra controls belong to the hook's window, which in the Explorer style is a
            // child of the outer dialog; hence g_hookDialog and not the window the driver is
            // given.
            enabled = IsWindowEnabled(GetDlgItem(g_hookDialog, IDC_OPENDLG_MEDIA)) ? 1 : 0;
            Tap(VK_ESCAPE);
        });
        EXPECT_EQ(enabled, 0);
        EXPECT_EQ(run.result, 1);
        // A line of text is enough to enable the button, which goes by the file being there;
        // nothing is run in this test.
        testfiles::WriteText(program, "stand-in");
        run = RunDialog(0, templateId, kTree, [&](HWND) {
            unfold();
            HWND button = GetDlgItem(g_hookDialog, IDC_OPENDLG_MEDIA);
            enabled = IsWindowEnabled(button) ? 1 : 0;
            Click(button);
        });
        EXPECT_EQ(enabled, 1);
        EXPECT_EQ(run.result, 0);  // never started: the caller is told
        EXPECT_PATH(run.file, kTree) << "the folder to hand over";
    }
    DeleteFileA(program.c_str());
}

// The hand-over starts the media manager (the stand-in from the build, as the
// configuration's program) on the folder, quoted so that its own parser reads it; with
// no program there is nothing to start.
TEST_F(OpenDlgDialogTest, TheMediaManagerStartsOnTheFolder) {
    const std::string program = folder_.path() + "\\Sorvelin.exe";
    DeleteFileA(program.c_str());
    // A value that isn't null, so the check after the failed start proves that the handle was
    // cleared and not just left alone.
    HANDLE process = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(OpenDlgStartMediaManager(kTree, &process), 0);
    EXPECT_EQ(process, nullptr);
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    ASSERT_TRUE(CopyFileA((std::string(bin) + "\\bin\\Sorvelin.exe").c_str(), program.c_str(), FALSE));
    const std::string log = folder_.path() + "\\media.log";
    DeleteFileA(log.c_str());
    // Set before the start, because a child process gets its copy of the environment when it is
    // created.
    SetEnvironmentVariableA("NORVA_MEDIA_LOG", log.c_str());
    ASSERT_EQ(OpenDlgStartMediaManager(kTree, &process), 1);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    SetEnvironmentVariableA("NORVA_MEDIA_LOG", nullptr);
    EXPECT_EQ(code, 0u) << "the folder reached the program whole";
    std::vector<std::string> lines;
    if (FILE *f = std::fopen(log.c_str(), "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, f)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        }
        std::fclose(f);
    }
    ASSERT_GE(lines.size(), 1u);
    // The folder goes out with its backslash doubled: under the usual argument rules a single one
    // before the closing quote would escape the quote and spoil the argument.
    const std::string command = "\"" + program + "\" \"M:\\\\\"";  // the configuration's path, in its case
    EXPECT_EQ(lstrcmpiA(lines[0].c_str(), command.c_str()), 0) << lines[0];
    // The tree's files (make_tree.py), each with its size.
    const std::vector<std::string> files(lines.begin() + 1, lines.end());
    const std::vector<std::string> expected = {"Beta.dat 9", "notes.txt 10", "top.dat 8"};
    EXPECT_EQ(files, expected);
    DeleteFileA(program.c_str());
}

// Names outside ASCII: the file functions take and give the program's ANSI code page,
// so the list shows the name as the file system holds it (an OEM round trip would turn
// the accented letter into another).
TEST_F(OpenDlgDialogTest, AccentedNamesAreListedAsTheyAre) {
    WinSetNewShellForTest(0);
    testfiles::TempDir tree{"opendlgansi"};
    // 0xE9 is an accented e in the Western ANSI code page; the file is created through the ANSI
    // functions, and the list must show the same byte.
    for (const char *name : {"caf\xe9.dat", "plain.dat"}) {
        HANDLE file = CreateFileA((tree.path() + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        CloseHandle(file);
    }
    std::vector<std::string> listed;
    const std::string start = tree.path() + "\\";
    RunDialog(0, IDD_TEST_OLDSTYLE, start.c_str(), [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_OPENDLG_FILELIST);
        if (list) listed = ListNames(list);
        Tap(VK_ESCAPE);
    });
    const std::vector<std::string> expected = {"caf\xe9.dat", "plain.dat"};
    EXPECT_EQ(listed, expected);
}

TEST_F(OpenDlgDialogTest, NoMemoryForTheRecordIsReportedAsACancel) {
    testsupport::MessageBoxRecorder boxes;
    OpenDlgFailAllocForTest(OPENDLG_ALLOC_RECORD);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    // The forced failure comes before the structure is used for a dialog, so one with nothing but
    // its size is enough here; the result equals that of a cancel.
    EXPECT_EQ(OpenFileDialogEx(&ofn, 0), 1);
    OpenDlgFailAllocForTest(0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].caption.find("OPENDLG1"), std::string::npos) << boxes.boxes()[0].caption;
}

}  // namespace
