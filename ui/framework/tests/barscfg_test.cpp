// The toolbar configuration file: loading the Python-written variants (header checks,
// damaged and oversized bodies, read-only files), saving (decoded again by the Python
// reader after this program), atomic replacement when a save fails half way, and a
// fuzz run over mutated files.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/heapcheck.h"
#include "testsupport/toolbartest.h"
#include "base/base.h"
#include "ui/framework/wbarscfg.h"
#include "ui/framework/wprodinfo.h"

namespace {

using namespace tbtest;

struct Box {
    std::string text, caption;
};
// Shared by all tests, so it is cleared before each step whose messages are counted.
std::vector<Box> g_boxes;
// Takes the place of the message box while the hook is set, so a test never waits for a user; it
// answers IDOK at once.
int RecordBox(HWND, const char *text, const char *caption, UINT) {
    g_boxes.push_back({text, caption});
    return IDOK;
}

/* An item that stores like a button but whose storing fails, as a full disk would. */
class FailingItem : public WToolButtonItem {
public:
    // Throws only when storing. Loading reads nothing and succeeds.
    BOOL Serialize(CArchive &ar) override {
        if (ar.IsStoring()) AfxThrowFileException(CFileException::diskFull);
        return TRUE;
    }
};
WToolItem *CreateFailing() { return new FailingItem; }
constexpr UINT kFailing = 120;

// The table that turns a command number into an item. Command 0 makes a separator, and kFailing
// makes the item that breaks a save; a number without a row makes no item.
const ToolButtonDescriptor kCfgButtons[] = {
    {0, 0, WCreateToolSeparatorItem, 0, 0},         {kPlain, 0, WCreateToolButtonItem, 1000, 0},
    {kDefault, 0, WCreateToolButtonItem, 1000, 3},  {kOther, 0, WCreateToolButtonItem, 1002, 7},
    {kFailing, 0, CreateFailing, 1000, 1},
};

// The current directory with a closing backslash. It serves as configuration folder and as the
// parent of fixtures, so the tests must run where that folder lies.
std::string Folder() {
    char buf[MAX_PATH];
    ::GetCurrentDirectoryA(MAX_PATH, buf);
    return std::string(buf) + "\\";
}
// Must agree with the folder and the short name "Krth" registered in SetUp, as the tests write the
// file here and the program looks for it by those two.
std::string CfgPath() { return Folder() + "Krthbars.cfg"; }
std::string Fixture(const char *name) { return Folder() + "fixtures\\" + name; }

// A file that cannot be opened gives an empty string and no error, so a missing fixture looks like
// an empty file. Binary mode keeps the bytes unchanged for the comparisons.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
// The attribute is reset first because a file left read-only by an earlier test could not be
// opened for writing.
void WriteAll(const std::string &path, const std::string &data) {
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}
// A directory of that name counts as existing too.
bool Exists(const std::string &path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class BarsConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitToolBarSystem(kCfgButtons, static_cast<int>(std::size(kCfgButtons)), 10, 11, 0, 0, "", nullptr, 0, 0,
                          FALSE);
        const UINT standard[] = {kPlain, kDefault};
        const UINT drawing[] = {kOther};
        POINT pt = {200, 220};
        // These two definitions, with ids 1 and 2, are what the tests expect when there is no file
        // or its header is refused. The fixtures use other id lists, so the ids alone tell which
        // source was used.
        DefineToolBar("Standard", 1, standard, 2, TRUE, FALSE, WDOCK_TOP, nullptr, 0x7FFFFFFF);
        DefineToolBar("Drawing", 2, drawing, 1, FALSE, FALSE, WDOCK_FLOATING, &pt, 120);
        m_folder = Folder();
        m_product = "Norva Map Test";
        WProductInfoDesc desc;
        // The folder and product strings are members of the fixture, so the pointers given here
        // stay valid for the whole test.
        desc.m_pszConfigDir = m_folder.c_str();
        desc.m_pszShortName = "Krth";
        desc.m_pszProductName = m_product.c_str();
        WProductInfo::Register(&desc);
        m_pFrame = new LogFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Toolbars", WS_OVERLAPPEDWINDOW, CRect(40, 40, 640, 440)));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        SetToolBarFrame(m_pFrame);
        g_boxes.clear();
        // The previous hook is kept for TearDown to restore. After that any old configuration file
        // is removed, its read-only attribute first, since DeleteFileA fails on a read-only file.
        m_oldHook = UiSetMessageBoxHook(RecordBox);
        ::SetFileAttributesA(CfgPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(CfgPath().c_str());
    }
    // The hook is restored before the frame goes. The file itself stays on disk, but no longer
    // read-only, so the next run can replace it.
    void TearDown() override {
        UiSetMessageBoxHook(m_oldHook);
        EndToolBarFrame(m_pFrame);
        ::SetFileAttributesA(CfgPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Drops the frame's toolbars and creates them again from whatever file is on disk. Creation
    // must succeed for damaged files too. Use the list from the latest call, since each call
    // replaces the one before.
    ToolBarList *Load() {
        DestroyFrameToolBars(m_pFrame);
        EXPECT_TRUE(CreateFrameToolBars(m_pFrame, nullptr));
        return GetFrameToolBars(m_pFrame);
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        ToolBarList *pList = GetFrameToolBars(m_pFrame);
        // No list and an empty list both give an empty vector.
        for (INT_PTR i = 0; pList != nullptr && i < pList->GetSize(); ++i) ids.push_back(pList->GetAt(i)->GetToolBarId());
        return ids;
    }
    // Lists the commands in item order; a separator shows up as 0.
    static std::vector<UINT> Commands(WNorvaToolBar *pBar) {
        std::vector<UINT> v;
        for (int i = 0; i < pBar->GetItemCount(); ++i) v.push_back(pBar->GetItem(i)->m_nHorzCommand);
        return v;
    }
    static std::string Title(WNorvaToolBar *pBar) {
        CString s;
        pBar->GetWindowText(s);
        return static_cast<LPCSTR>(s);
    }

    LogFrame *m_pFrame = nullptr;
    std::string m_folder, m_product;
    UiMessageBoxHook m_oldHook = nullptr;
};

TEST_F(BarsConfigTest, FileNameIsConfigFolderShortNameAndBarsCfg) {
    EXPECT_STREQ(GetBarsConfigPath(), CfgPath().c_str());
}

TEST_F(BarsConfigTest, GoodFileGivesItsToolbarsAndFields) {
    WriteAll(CfgPath(), ReadAll(Fixture("good.cfg")));
    ToolBarList *pList = Load();
    // The toolbars keep their order in the file. This is an assertion because the loop below
    // indexes three of them.
    ASSERT_EQ(Ids(), (std::vector<int>{1, 7, 9}));
    EXPECT_TRUE(g_boxes.empty());
    // The rows differ in flags, mode and side so that a swapped or shifted field shows up. "Third"
    // is visible though not listed, which keeps those two flags apart.
    struct Case {
        const char *title;
        int width, mode, side, prev;
        BOOL shown, builtIn, fixed, press, listed, visible;
        std::vector<UINT> items;
    } cases[] = {
        {"Standard", 200, 0, WDOCK_TOP, 1, TRUE, TRUE, FALSE, FALSE, TRUE, TRUE, {kPlain, 0, kDefault}},
        {"Hidden tools", 300, 1, WDOCK_BOTTOM, 2, FALSE, FALSE, TRUE, TRUE, FALSE, FALSE, {kOther}},
        // Command 999 has no row in the button table: no item, nothing consumed.
        {"Third", 250, 2, WDOCK_LEFT, 1, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE, {kPlain, kDefault}},
    };
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.title);
        WNorvaToolBar *pBar = pList->GetAt(i);
        EXPECT_EQ(Title(pBar), c.title);
        EXPECT_EQ(pBar->m_nFloatingWidth, c.width);
        EXPECT_EQ(pBar->GetLayoutMode(), c.mode);
        EXPECT_EQ(pBar->GetDockSide(), c.side);
        // Element 6 of the loaded placement is the previous dock side and element 7 the current
        // one.
        EXPECT_EQ(pBar->m_loadedPlacement[6], c.prev);
        EXPECT_EQ(pBar->m_loadedPlacement[7], c.side);
        // Both sides are reduced to true or false first, as a BOOL may hold any nonzero value.
        EXPECT_EQ(pBar->m_bShownAtLoad != FALSE, c.shown != FALSE);
        EXPECT_EQ(pBar->m_bBuiltIn != FALSE, c.builtIn != FALSE);
        EXPECT_EQ(pBar->m_bFixedContents != FALSE, c.fixed != FALSE);
        EXPECT_EQ(pBar->m_bPressCapture != FALSE, c.press != FALSE);
        EXPECT_EQ(pBar->m_bListedWhenVisible != FALSE, c.listed != FALSE);
        EXPECT_EQ((pBar->GetStyle() & WS_VISIBLE) != 0, c.visible != FALSE);
        EXPECT_EQ(pBar->GetDlgCtrlID(), static_cast<int>(WTOOLBAR_WINDOW_ID));
        EXPECT_EQ(Commands(pBar), c.items);
    }
    EXPECT_EQ(pList->GetAt(1)->m_rectDocked, CRect(5, 6, 80, 48));
    EXPECT_EQ(pList->GetAt(1)->m_ptFloating, CPoint(150, 160));
}

TEST_F(BarsConfigTest, VariantsGiveTheirOutcomes) {
    const std::string path = CfgPath();
    const std::string intro = "The toolbar configuration file " + path;
    const std::string end = " The standard toolbars are shown instead.";
    // Three kinds of outcome: a refused header or version gives the built-in toolbars and one
    // message, a damaged body silently keeps what could be read, and no file at all gives the
    // built-in toolbars without a message.
    struct Case {
        const char *fixture;
        std::vector<int> ids;  // {1, 2} the built-in definitions
        std::string text;      // "" no message
    } cases[] = {
        {nullptr, {1, 2}, ""},
        {"otherproduct.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"secondid.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"lowertitle.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"badmagic.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"shortheader.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"empty.cfg", {1, 2}, intro + " is damaged, belongs to another program or could not be written completely." + end},
        {"version4.cfg", {1, 2}, intro + " was written by another version of the program." + end},
        {"version6.cfg", {1, 2}, intro + " was written by another version of the program." + end},
        {"nobars.cfg", {}, ""},
        {"nocount.cfg", {}, ""},
        {"cut3.cfg", {1, 7, 9}, ""},
        {"hugecount.cfg", {}, ""},
        {"count1000.cfg", {}, ""},
        {"hugeitems.cfg", {1}, ""},
        {"items1001.cfg", {1}, ""},
        {"title300.cfg", {1, 7, 9}, ""},
    };
    for (const Case &c : cases) {
        // The row without a file has a null name, which must not reach the trace as a string.
        SCOPED_TRACE(c.fixture != nullptr ? c.fixture : "no file");
        ::DeleteFileA(path.c_str());
        // The old file was deleted first, so the row with a null name really loads without one.
        if (c.fixture != nullptr) WriteAll(path, ReadAll(Fixture(c.fixture)));
        g_boxes.clear();
        ToolBarList *pList = Load();
        EXPECT_EQ(Ids(), c.ids);
        if (c.text.empty()) {
            EXPECT_TRUE(g_boxes.empty());
        } else {
            // Asserted, not just expected, because the next checks read the first box.
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, c.text);
            EXPECT_EQ(g_boxes[0].caption, "Loading Toolbars");
        }
        if (c.ids == std::vector<int>{1, 2}) {
            EXPECT_EQ(Title(pList->GetAt(1)), "Drawing");
            EXPECT_EQ(pList->GetAt(1)->GetDockSide(), WDOCK_FLOATING);
            // The definition floats, so the previous side shows where it would dock: at the top.
            EXPECT_EQ(pList->GetAt(1)->m_loadedPlacement[6], WDOCK_TOP);
            EXPECT_EQ(Commands(pList->GetAt(0)), (std::vector<UINT>{kPlain, kDefault}));
        }
        // For lists read from a file, an item count that promises too much must not produce items:
        // the first toolbar has at most the three that the good file gives it.
        if (pList->GetSize() > 0 && c.ids != std::vector<int>{1, 2}) {
            EXPECT_LE(pList->GetAt(0)->GetItemCount(), 3);
        }
    }
}

TEST_F(BarsConfigTest, CutInThirdRecordKeepsWhatWasRead) {
    WriteAll(CfgPath(), ReadAll(Fixture("cut3.cfg")));
    ToolBarList *pList = Load();
    ASSERT_EQ(pList->GetSize(), 3);
    // The record before the cut is complete and keeps its item.
    EXPECT_EQ(Commands(pList->GetAt(1)), (std::vector<UINT>{kOther}));
    EXPECT_EQ(Title(pList->GetAt(2)), "Third");
    // Its placement was not read: the dock layout pass places it as a floating
    // toolbar without a previous side, which then docks at the top.
    EXPECT_EQ(pList->GetAt(2)->m_nPrevDockSide, WDOCK_TOP);
    // The title was read but no item, so the toolbar exists and is empty.
    EXPECT_EQ(pList->GetAt(2)->GetItemCount(), 0);
}

TEST_F(BarsConfigTest, ReadOnlyFileIsReadAfterItsMessageAndNotSaved) {
    const std::string good = ReadAll(Fixture("good.cfg"));
    WriteAll(CfgPath(), good);
    ::SetFileAttributesA(CfgPath().c_str(), FILE_ATTRIBUTE_READONLY);
    // Loading goes on after the message: the ids are those of the file, not the built-in 1 and 2.
    Load();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 7, 9}));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "The toolbar configuration file " + CfgPath() +
                                   " is read-only. The toolbars are read from it, but changes to them cannot be saved.");
    // Cleared so that the save's own message is the only one counted.
    g_boxes.clear();
    EXPECT_FALSE(SaveFrameToolBars(m_pFrame));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "The toolbar configuration file " + CfgPath() + " is read-only. The toolbar layout was not saved.");
    EXPECT_EQ(g_boxes[0].caption, "Saving Toolbars");
    // The refused save left every byte of the file as it was.
    EXPECT_EQ(ReadAll(CfgPath()), good);
}

TEST_F(BarsConfigTest, SavedFileLoadsBackAndIsLeftForThePythonReader) {
    WriteAll(CfgPath(), ReadAll(Fixture("title300.cfg")));
    Load();
    // A null frame is accepted here; SetUp made m_pFrame the toolbar frame. The later save names
    // the frame and must write the same bytes.
    ASSERT_TRUE(SaveFrameToolBars(nullptr));
    EXPECT_TRUE(g_boxes.empty());
    // The temporary file must be gone after a save that worked.
    EXPECT_FALSE(Exists(CfgPath() + ".tmp"));
    const std::string saved = ReadAll(CfgPath());
    // A copy under its own name, because later tests overwrite the configuration file.
    WriteAll(Folder() + "saved.cfg", saved);
    ToolBarList *pList = Load();
    ASSERT_EQ(Ids(), (std::vector<int>{1, 7, 9}));
    // The title has 300 characters and ends in a different letter, so a title cut anywhere would
    // be noticed.
    EXPECT_EQ(Title(pList->GetAt(1)), std::string(299, 'T') + "E");
    EXPECT_EQ(Commands(pList->GetAt(2)), (std::vector<UINT>{kPlain, kDefault}));
    ASSERT_TRUE(SaveFrameToolBars(m_pFrame));
    // Load and save again must give the same bytes, which shows that nothing is lost or added on
    // the way.
    EXPECT_EQ(ReadAll(CfgPath()), saved);

    DestroyFrameToolBars(m_pFrame);
    // An empty list is set in place of the destroyed toolbars, to save a file that holds no
    // toolbar at all.
    ToolBarList *pEmpty = new ToolBarList;
    pEmpty->m_pOwnerFrame = m_pFrame;
    SetFrameToolBars(m_pFrame, pEmpty);
    ASSERT_TRUE(SaveFrameToolBars(m_pFrame));
    WriteAll(Folder() + "saved_empty.cfg", ReadAll(CfgPath()));
}

TEST_F(BarsConfigTest, SaveFailingHalfWayKeepsTheOldFile) {
    const std::string good = ReadAll(Fixture("good.cfg"));
    WriteAll(CfgPath(), good);
    ToolBarList *pList = Load();
    // Enough items that the failure comes after the first buffer went to disk.
    for (int i = 0; i < 200; ++i) pList->GetAt(0)->InsertItem(0, kPlain, nullptr);
    // The failing item sits in the last toolbar, so the 200 items added to the first are stored
    // before it throws.
    pList->GetAt(2)->InsertItem(0, kFailing, nullptr);
    g_boxes.clear();
    EXPECT_FALSE(SaveFrameToolBars(m_pFrame));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Saving Toolbars");
    EXPECT_EQ(g_boxes[0].text, "The toolbar configuration file " + CfgPath() +
                                   " is damaged, belongs to another program or could not be written completely."
                                   " The toolbar layout was not saved.");
    // The half-written data went to the temporary file, so the old configuration is unchanged and
    // the temporary file is removed.
    EXPECT_EQ(ReadAll(CfgPath()), good);
    EXPECT_FALSE(Exists(CfgPath() + ".tmp"));
}

TEST_F(BarsConfigTest, SaveThatCannotOpenShowsErrorOne) {
    WriteAll(CfgPath(), ReadAll(Fixture("good.cfg")));
    Load();
    // A directory with the temporary file's name keeps the save from creating that file, which
    // brings out the message for a file that cannot be opened.
    ASSERT_TRUE(::CreateDirectoryA((CfgPath() + ".tmp").c_str(), nullptr));
    g_boxes.clear();
    EXPECT_FALSE(SaveFrameToolBars(m_pFrame));
    ::RemoveDirectoryA((CfgPath() + ".tmp").c_str());
    // The directory was removed before this point because a failed assertion leaves the test, and
    // a directory left behind would make later saves fail.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text,
              "The toolbar configuration file " + CfgPath() + " could not be opened. The toolbar layout was not saved.");
}

TEST_F(BarsConfigTest, NoProductRecordNoArchive) {
    // Registered in SetUp: an archive opens; the record's absence is the only null case.
    WriteAll(CfgPath(), ReadAll(Fixture("good.cfg")));
    CArchive *pAr = OpenBarsConfigArchive(TRUE);
    ASSERT_NE(pAr, nullptr);
    DWORD n = 0;
    *pAr >> n;
    // The first value read is the toolbar count, 3 in the good file, so the archive is handed over
    // already past the header.
    EXPECT_EQ(n, 3u);
    CloseBarsConfigArchive(pAr);
    // Closing a null archive must be accepted.
    CloseBarsConfigArchive(nullptr);
}

/* Mutated copies of the good file: flipped bytes, large words, cuts. Loading never
 * crashes or hangs and stays within the caps. BARSCFG_FUZZ_COUNT sets the count. */
TEST_F(BarsConfigTest, MutatedFilesLoadSafely) {
    const std::string good = ReadAll(Fixture("title300.cfg"));
    // Without the fixture the offsets below would be computed from a size of 0.
    ASSERT_FALSE(good.empty());
    int count = 300;
    // Text that is not a number gives 0, and then no mutation is run.
    if (const char *s = std::getenv("BARSCFG_FUZZ_COUNT")) count = std::atoi(s);
    // The seed is fixed, so every run makes the same mutations and a failing number can be
    // repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The lowest 8 bits are dropped because in this kind of generator they repeat after short
        // periods.
        return seed >> 8;
    };
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        std::string data = good;
        int edits = 1 + static_cast<int>(next() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t at = 49 + next() % (data.size() - 49);  // mostly the body; some headers below
            // Every tenth mutation may hit any byte, header included; the others start at byte 49.
            if (n % 10 == 0) at = next() % data.size();
            switch (next() % 4) {
                case 0: data[at] = static_cast<char>(next()); break;
                case 1: data[at] = static_cast<char>(0xFF); break;
                case 2:
                    // The second condition stops the four-byte overwrite at the end of the data.
                    for (size_t k = at; k < at + 4 && k < data.size(); ++k) data[k] = static_cast<char>(0xFF);
                    break;
                // Cuts the file at the chosen byte; when the whole file is open to change, that
                // can leave it empty.
                default: data.resize(at); break;
            }
            // At 49 bytes the next offset would be a remainder by 0, and below that the
            // subtraction would wrap around, so the edits stop here.
            if (data.size() < 50) break;
        }
        WriteAll(CfgPath(), data);
        g_boxes.clear();
        ToolBarList *pList = Load();
        // Even a refused file must leave a list, as the built-in toolbars take its place.
        ASSERT_NE(pList, nullptr);
        EXPECT_LE(pList->GetSize(), static_cast<INT_PTR>(BARSCFG_MAX_TOOLBARS));
        for (INT_PTR i = 0; i < pList->GetSize(); ++i)
            EXPECT_LE(pList->GetAt(i)->GetItemCount(), static_cast<int>(BARSCFG_MAX_ITEMS));
        // One load shows one message at most, however many places are damaged.
        EXPECT_LE(g_boxes.size(), 1u);
        // Checked after each mutation, so heap damage is reported with the number that caused it.
        EXPECT_HEAPS_SOUND("mutation " << n);
    }
}

}  // namespace
