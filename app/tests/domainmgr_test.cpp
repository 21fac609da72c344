// The domain manager dialog and the installing of domains into the overlay
// catalogue. The file dialogs run through the manager's seam, answered here; the
// manager's own dialog runs modeless, or modal driven by a timer of this thread.
// The catalogue that one install leaves (installed.ini, with installed.expected) is
// read again by Python's configparser (domainmgr_check.py) after this program.
#include "app/domainmgr.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/apptestenv.h"
#include "testsupport/msgboxes.h"
#include "app/registry.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Asks for the attributes instead of opening the file, so a folder counts as existing too and a
// file that another process holds open is still found.
bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads in binary mode, so line ends come back byte for byte and two reads can be compared
// exactly. A missing file gives "<missing>" and an empty one gives "", which lets a failed
// comparison show which of the two happened.
std::string ReadFile(const std::string &path) {
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
    return text;
}

std::string Str(UINT id) { return LoadStr(id); }

// What the seam answers for the next file dialogs, and what it saw.
struct FileDialogScript {
    // Cancel is the default, so a test that opens a file dialog without filling in the script gets
    // a cancelled one.
    int result = IDCANCEL;
    std::string path;       // the chosen file
    // When false, the runner leaves the offered name alone, and the manager finds whatever an
    // earlier dialog left there.
    bool giveName = false;  // the name box's text at acceptance
    std::string name;
    std::vector<int> kinds;    // the dialogs asked for, in order
    std::vector<DWORD> flags;  // their flags
    std::string filter;        // the overlay dialog's filter, zeros as '|'
    std::string defExt, title;
    UINT templateId = 0;
};
FileDialogScript g_script;
// Has static storage because the dialog's m_ofn.lpstrFile points here after the runner has
// returned. A local buffer would be gone by the time the manager reads the path.
char g_chosen[MAX_PATH];

// Stands in for running the dialog modally. It records the request first and only then looks at
// the scripted result, so cancelled dialogs show up in kinds and flags as well.
int ScriptedRunner(CFileDialog *dialog, int kind) {
    g_script.kinds.push_back(kind);
    g_script.flags.push_back(dialog->m_ofn.Flags);
    if (kind == DOMAIN_DIALOG_OVERLAY) {
        g_script.filter.clear();
        // The filter is a run of zero-terminated strings closed by an empty one, so each step goes
        // over the text and its zero. "Map Overlays (*.zr)", "*.zr", "All Files (*.*)", "*.*"
        // becomes "Map Overlays (*.zr)|*.zr|All Files (*.*)|*.*|".
        for (const char *p = dialog->m_ofn.lpstrFilter; p != nullptr && *p != '\0'; p += std::strlen(p) + 1)
            g_script.filter += std::string(p) + "|";
        g_script.defExt = dialog->m_ofn.lpstrDefExt != nullptr ? dialog->m_ofn.lpstrDefExt : "";
        g_script.title = dialog->m_ofn.lpstrTitle != nullptr ? dialog->m_ofn.lpstrTitle : "";
        // The template name field can carry a resource number in place of a pointer. Casting it
        // back gives the number that the install test compares with IDD_DOMAIN_FILE_NAME.
        g_script.templateId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(dialog->m_ofn.lpTemplateName));
    }
    if (g_script.result != IDOK) return g_script.result;
    lstrcpynA(g_chosen, g_script.path.c_str(), sizeof g_chosen);
    dialog->m_ofn.lpstrFile = g_chosen;
    dialog->m_ofn.nMaxFile = sizeof g_chosen;
    // Has to happen before IDOK goes back, since the manager takes the offered name once the
    // runner has returned.
    if (g_script.giveName) DomainMgrSetOfferedName(g_script.name.c_str());
    return IDOK;
}

class DomainMgrTest : public apptest::ConfigFolderTest {
protected:
    // The base class goes first because it prepares the folder and settings file that the tests
    // use. The script, the offered name, the runner and the index cache belong to the whole
    // process and would otherwise carry over from the test before.
    void SetUp() override {
        ConfigFolderTest::SetUp();
        g_script = FileDialogScript();
        DomainMgrSetOfferedName("");
        DomainMgrSetFileDialogRunner(&ScriptedRunner);
        CRegistryDomain::FlushIndexCache();
    }
    void TearDown() override {
        // A null runner brings back the real file dialogs. The two tests near the end use the same
        // call to get them.
        DomainMgrSetFileDialogRunner(nullptr);
        CRegistryDomain::FlushIndexCache();
        ConfigFolderTest::TearDown();
    }

    // The default "<absent>" separates a key that is not there from one with an empty value. Both
    // occur: an overlay path may be stored as "", while a missing index file leaves no key at all.
    std::string Value(const std::string &section, const char *key) {
        char value[600] = "";
        GetPrivateProfileStringA(section.c_str(), key, "<absent>", value, sizeof value,
                                 settingsFile_.c_str());
        return value;
    }
    // The call returns the number of characters copied, so a section that exists without keys also
    // counts as absent.
    bool HasSection(const std::string &section) {
        char keys[600] = "";
        return GetPrivateProfileSectionA(section.c_str(), keys, sizeof keys, settingsFile_.c_str()) > 0;
    }
    // A folder below the work folder, emptied, with its Windows path.
    std::string Folder(const char *name) {
        std::string dir = work_ + "\\" + name;
        // The call fails when an earlier run left the folder behind. That is fine here, because
        // the loop below then deletes the old files.
        CreateDirectoryA(dir.c_str(), nullptr);
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // Skips subfolders, among them the "." and ".." entries that the search returns.
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((dir + "\\" + data.cFileName).c_str());
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
        return dir;
    }
    // The three old domains a catalogue held, and a preference beside them.
    void WriteOldCatalogue() {
        WriteDomainList({"Old One", "Old Two", "Old Three"}, 3);
        WriteDomain("Old One", {"C:\\old\\one.zr"});
        WriteDomain("Old Two", {"C:\\old\\two.zr"});
        WriteDomain("Old Three", {"C:\\old\\three.zr"});
        // Gives one old domain an index entry whose file does not exist. The command test uses it
        // to see that rewriting the catalogue drops such an entry.
        Write("Old Two", "Index1", "C:\\old\\two.DB1");
        Write("General", "LegendRange", "6");
    }
    using Texts = std::vector<std::string>;
    // Turns plain strings into the CString arrays that the install takes. The count is passed on
    // separately and not derived from the lists, so a test can claim more domains than the lists
    // hold.
    static int Install(const Texts &names, const Texts &paths, int count, BOOL filesStay, const char *dest,
                       HWND owner) {
        CStringArray n, p;
        for (const std::string &t : names) n.Add(CString(t.c_str()));
        for (const std::string &t : paths) p.Add(CString(t.c_str()));
        return DomainMgrInstall(n, p, count, filesStay, dest, owner);
    }
};

/* ---- Names and paths ------------------------------------------------------------------ */

TEST(DomainMgrNames, FileNamesOfferTheirNameBeforeTheLastPoint) {
    // The cut is at the last point: "a.b.zr" gives "a.b", a name without a point stays whole, and
    // ".zr" leaves nothing in front of the point and so gives an empty name.
    struct Case {
        const char *file, *name;
    } cases[] = {{"WORLD.ZR", "WORLD"},
                 {"NODOT", "NODOT"},
                 {"a.b.zr", "a.b"},
                 {".zr", ""},
                 {"US States.zr", "US States"},
                 {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(std::string(DomainNameFromFileName(c.file)), c.name);
    }
    EXPECT_EQ(std::string(DomainNameFromFileName(nullptr)), "");
}

TEST(DomainMgrNames, IndexFilesAreNamedAfterTheOverlay) {
    // The last two characters are replaced by "DB" and the index number, whatever the extension
    // is. "WORLD.ZR" loses "ZR" and becomes "WORLD.DB1", while "ROADS.OVL" loses "VL", keeps the
    // "O" and becomes "ROADS.ODB1". "ab" is used up entirely and gives "DB1"; a shorter path gives
    // an empty string.
    struct Case {
        const char *overlay, *index1, *index2;
    } cases[] = {{"C:\\MAPS\\WORLD.ZR", "C:\\MAPS\\WORLD.DB1", "C:\\MAPS\\WORLD.DB2"},
                 {"C:\\MAPS\\ROADS.OVL", "C:\\MAPS\\ROADS.ODB1", "C:\\MAPS\\ROADS.ODB2"},
                 {"ab", "DB1", "DB2"},
                 {"a", "", ""},
                 {"", "", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.overlay);
        EXPECT_EQ(std::string(DomainIndexFilePath(c.overlay, 1)), c.index1);
        EXPECT_EQ(std::string(DomainIndexFilePath(c.overlay, 2)), c.index2);
    }
    // There are two indexes per overlay, so a number beyond 2 gives an empty path.
    EXPECT_EQ(std::string(DomainIndexFilePath("C:\\WORLD.ZR", 3)), "");
}

TEST(DomainMgrNames, CopiedFilesKeepOnlyANameThatStaysInTheFolder) {
    // The name is what follows the last slash of either kind, so leading "..\\" parts drop away.
    // Refused are an empty name, "." and "..", and names with a colon: "C:World.zr" is relative to
    // a drive's current folder and "World.zr:stream" names a stream inside a file.
    struct Case {
        const char *path;
        bool ok;
        const char *name;
    } cases[] = {
        {"C:\\maps\\World.zr", true, "World.zr"},
        {"C:\\maps/sub/World.DB1", true, "World.DB1"},
        {"..\\..\\World.zr", true, "World.zr"},
        {"C:\\maps\\..", false, ""},
        {"C:\\maps\\.", false, ""},
        {"C:\\maps\\", false, ""},
        {"C:World.zr", false, ""},
        {"C:\\maps\\World.zr:stream", false, ""},
        {"", false, ""},
        {"World.zr", true, "World.zr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Starts with text in it, so the refused cases also show that the output is emptied and
        // does not keep its old value.
        CString name("left over");
        EXPECT_EQ(DomainMgrTargetName(c.path, name) != FALSE, c.ok);
        EXPECT_EQ(std::string(name), c.name);
    }
}

TEST_F(DomainMgrTest, NamesThatCannotNameASectionAreRefused) {
    // A domain's name becomes a section header in the ini file. A bracket would upset the header,
    // a leading ";" reads as a comment, and blanks at the ends are lost when the file is read.
    // Names of sections the application uses itself are refused in any case of letters, but as
    // whole names: "Domains2" is allowed.
    struct Case {
        const char *name;
        bool ok;
    } cases[] = {{"World", true},
                 {"US States", true},
                 {"", false},
                 {"[World]", false},
                 {"Wor]ld", false},
                 {" World", false},
                 {"World ", false},
                 {";World", false},
                 {"Tab\there", false},
                 {"Domains", false},
                 {"DOMAINS", false},
                 {"general", false},
                 {"Default Legend Colors", false},
                 {"Default Background Colors", false},
                 {"Domains2", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DomainMgrIsUsableName(c.name) != FALSE, c.ok);
    }
    // 79 characters is the longest name accepted; with its closing zero it fills 80 bytes.
    EXPECT_TRUE(DomainMgrIsUsableName(std::string(79, 'n').c_str()));
    EXPECT_FALSE(DomainMgrIsUsableName(std::string(80, 'n').c_str()));  // the registry would cut it
    EXPECT_FALSE(DomainMgrIsUsableName(nullptr));
}

/* ---- The dialog's lists ---------------------------------------------------------------- */

TEST_F(DomainMgrTest, ReadsTheCatalogueTheRegistryReads) {
    WriteDomainList({"World", "", "Rivers"}, 3);
    WriteDomain("World", {"C:\\maps\\World.zr", "C:\\maps\\Second.zr"});
    WriteDomain("Rivers", {"C:\\maps\\Rivers.zr"});
    // The catalogue's name without its first letter names another file: it is not read.
    const std::string decoy = configDir_ + "\\" + std::string(Str(IDS_APP_SETTINGS_FILE)).substr(1);
    // The decoy has a complete list of its own, so reading the wrong file would show up as a
    // domain called "Decoy".
    ASSERT_TRUE(WritePrivateProfileStringA(Str(IDS_CAT_LIST_SECTION).c_str(), "Domains", "1", decoy.c_str()));
    ASSERT_TRUE(
        WritePrivateProfileStringA(Str(IDS_CAT_LIST_SECTION).c_str(), "Domain1", "Decoy", decoy.c_str()));

    CDomainManagerDialog dlg;
    ASSERT_EQ(dlg.m_domainCount, 2);  // the empty entry is skipped, as the registry does
    ASSERT_EQ(dlg.m_domainNames.GetSize(), 2);
    ASSERT_EQ(dlg.m_overlayPaths.GetSize(), 2);
    EXPECT_EQ(std::string(dlg.m_domainNames[0]), "World");
    // World has two overlay files in the catalogue, but the dialog keeps one path per domain, the
    // first. The two arrays run in parallel and share their index.
    EXPECT_EQ(std::string(dlg.m_overlayPaths[0]), "C:\\maps\\World.zr");
    EXPECT_EQ(std::string(dlg.m_domainNames[1]), "Rivers");
    EXPECT_EQ(std::string(dlg.m_overlayPaths[1]), "C:\\maps\\Rivers.zr");
    // A new dialog starts with the files left where they are and with the configuration folder as
    // destination.
    EXPECT_EQ(dlg.m_filesStay, 1);
    char dir[MAX_PATH] = "";
    CfgGetConfigDir(dir, sizeof dir);
    EXPECT_EQ(std::string(dlg.m_destinationDir), dir);

    COverlayRegistry registry;
    EXPECT_EQ(registry.Load(), 2);
    EXPECT_STREQ(registry.GetAt(0)->GetName(), "World");
    EXPECT_STREQ(registry.GetAt(1)->GetName(), "Rivers");
    // The path is exactly as long as the folder and the file name together. That leaves no room
    // for a separator in between, so the folder must come with its own closing backslash.
    EXPECT_EQ(std::string(AppCataloguePath()).size(),
              std::string(dir).size() + Str(IDS_APP_SETTINGS_FILE).size());
}

TEST_F(DomainMgrTest, WithoutACatalogueTheListIsEmpty) {
    CDomainManagerDialog dlg;
    EXPECT_EQ(dlg.m_domainCount, 0);
    EXPECT_EQ(dlg.m_domainNames.GetSize(), 0);
}

TEST_F(DomainMgrTest, ShownDialogListsRemovesAndSwitchesTheFolderControls) {
    WriteDomainList({"One", "Two", "Three"}, 3);
    for (const char *name : {"One", "Two", "Three"})
        WriteDomain(name, {std::string("C:\\m\\") + name + ".zr"});
    // The constructor reads the catalogue, so the sections have to be written before this line.
    // Create then shows the dialog modeless, which lets the test send it messages and look at the
    // result at once.
    CDomainManagerDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DOMAIN_MANAGER, nullptr));
    HWND list = ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_LIST);
    HWND remove = ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_REMOVE);
    HWND box = ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_DIRECTORY);
    HWND browse = ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_BROWSE);
    // Reads the names back from the list box itself, so that the screen and the dialog's arrays
    // are checked separately.
    auto listed = [&] {
        std::vector<std::string> names;
        const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[100] = "";
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    };
    auto command = [&](int id, int code, HWND control) {
        ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_FALSE(::IsWindowEnabled(remove));
    // The files stay: no folder to choose.
    EXPECT_FALSE(::IsWindowEnabled(box));
    EXPECT_FALSE(::IsWindowEnabled(browse));
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_DOMAIN_LEAVE), BST_CHECKED);

    // This message goes straight to the dialog and is no real click, so the message itself does
    // not move the radio button's check mark. The handlers set m_filesStay and enable the folder
    // controls without help from the button.
    command(IDC_DOMAIN_COPY, BN_CLICKED, ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_COPY));
    EXPECT_TRUE(::IsWindowEnabled(box));
    EXPECT_TRUE(::IsWindowEnabled(browse));
    EXPECT_EQ(dlg.m_filesStay, 0);
    command(IDC_DOMAIN_LEAVE, BN_CLICKED, ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_LEAVE));
    EXPECT_FALSE(::IsWindowEnabled(box));
    EXPECT_EQ(dlg.m_filesStay, 1);

    // Remove without a selection: nothing.
    command(IDC_DOMAIN_REMOVE, BN_CLICKED, remove);
    EXPECT_EQ(dlg.m_domainCount, 3);
    // The second of three: two are left and the selection stays on position two.
    ::SendMessageA(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the test sends it by hand. The dialog
    // enables Remove in answer to it.
    command(IDC_DOMAIN_LIST, LBN_SELCHANGE, list);
    EXPECT_TRUE(::IsWindowEnabled(remove));
    // Removing index 1 of three moves "Three" from index 2 to index 1, where it is selected in
    // turn. The name and path arrays must lose the same index, or names would be paired with the
    // wrong files.
    command(IDC_DOMAIN_REMOVE, BN_CLICKED, remove);
    EXPECT_EQ(listed(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(dlg.m_domainCount, 2);
    ASSERT_EQ(dlg.m_domainNames.GetSize(), 2);
    EXPECT_EQ(std::string(dlg.m_domainNames[1]), "Three");
    EXPECT_EQ(std::string(dlg.m_overlayPaths[1]), "C:\\m\\Three.zr");
    EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    // The last one: nothing is left selected, and a further remove does nothing.
    command(IDC_DOMAIN_REMOVE, BN_CLICKED, remove);
    EXPECT_EQ(listed(), (std::vector<std::string>{"One"}));
    // One entry is left, at index 0, so position 1 no longer exists and the selection is cleared.
    EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    command(IDC_DOMAIN_REMOVE, BN_CLICKED, remove);
    EXPECT_EQ(dlg.m_domainCount, 1);
    EXPECT_EQ(std::string(dlg.m_domainNames[0]), "One");

    // The radio pair and the folder go to the fields by data exchange.
    ::CheckRadioButton(dlg.m_hWnd, IDC_DOMAIN_COPY, IDC_DOMAIN_LEAVE, IDC_DOMAIN_COPY);
    ::SetWindowTextA(box, "D:\\maps");
    // Copies the controls into the fields. The radio pair is stored as the position in its group:
    // Copy is 0 and Leave is 1, which is why m_filesStay reads 0 here.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_filesStay, 0);
    EXPECT_EQ(std::string(dlg.m_destinationDir), "D:\\maps");
    dlg.DestroyWindow();
}

// The folder is chosen by accepting a file called Junk inside it, and the last part is then cut
// off. "D:\\maps\\sub\\Junk" gives "D:\\maps\\sub". "E:\\Junk" keeps its backslash and gives
// "E:\\", because "E:" alone means the current folder of that drive.
TEST_F(DomainMgrTest, BrowseTakesTheFolderBeforeJunk) {
    CDomainManagerDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DOMAIN_MANAGER, nullptr));
    struct Case {
        const char *label;
        int result;
        const char *chosen, *folder;
    } cases[] = {{"cancelled", IDCANCEL, "", "unchanged"},
                 {"a folder", IDOK, "D:\\maps\\sub\\Junk", "D:\\maps\\sub"},
                 {"a drive's root", IDOK, "E:\\Junk", "E:\\"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Put back before each case, in the field and through UpdateData(FALSE) in the edit
        // control, so that the cancelled case shows both untouched.
        dlg.m_destinationDir = "unchanged";
        dlg.UpdateData(FALSE);
        g_script.result = c.result;
        g_script.path = c.chosen;
        ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_BROWSE, BN_CLICKED), 0);
        EXPECT_EQ(std::string(dlg.m_destinationDir), c.folder);
        char shown[100] = "";
        ::GetDlgItemTextA(dlg.m_hWnd, IDC_DOMAIN_DIRECTORY, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), c.folder);
    }
    EXPECT_EQ(g_script.kinds,
              (std::vector<int>{DOMAIN_DIALOG_DIRECTORY, DOMAIN_DIALOG_DIRECTORY, DOMAIN_DIALOG_DIRECTORY}));
    dlg.DestroyWindow();
}

// The cases run in order on one open dialog, so each count builds on the installs before it: 1 at
// the start, 2 after "Rivers", 3 after "Lakes". Reordering the rows changes the expected numbers.
TEST_F(DomainMgrTest, InstallAddsANamedDomainAndRefusesOthers) {
    WriteDomainList({"World"}, 1);
    WriteDomain("World", {"C:\\maps\\World.zr"});
    CDomainManagerDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DOMAIN_MANAGER, nullptr));
    HWND list = ::GetDlgItem(dlg.m_hWnd, IDC_DOMAIN_LIST);
    testsupport::MessageBoxRecorder boxes;
    struct Case {
        const char *label;
        int result;
        const char *path;
        bool giveName;
        const char *name;
        int count;     // domains afterwards
        UINT message;  // the box shown, 0 none
    } cases[] = {
        {"cancelled", IDCANCEL, "C:\\maps\\Rivers.zr", true, "Rivers", 1, 0},
        {"named", IDOK, "C:\\maps\\Rivers.zr", true, "Rivers", 2, 0},
        {"name box cleared", IDOK, "C:\\maps\\Roads.zr", true, "", 2, IDS_DOMAIN_NO_NAME},
        {"taken, in another case", IDOK, "C:\\maps\\WORLD2.zr", true, "WORLD", 2, IDS_DOMAIN_BAD_NAME},
        {"names the list section", IDOK, "C:\\maps\\D.zr", true, "Domains", 2, IDS_DOMAIN_BAD_NAME},
        {"new name", IDOK, "C:\\maps\\Lakes.zr", true, "Lakes", 3, 0},
        // The name of the last install is offered again, and is taken by now.
        {"no selection change", IDOK, "C:\\maps\\Other.zr", false, "", 3, IDS_DOMAIN_BAD_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder collects over the whole loop, so a case is judged by how many boxes it
        // adds.
        const size_t boxesBefore = boxes.boxes().size();
        g_script.result = c.result;
        g_script.path = c.path;
        g_script.giveName = c.giveName;
        g_script.name = c.name;
        ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_INSTALL, BN_CLICKED), 0);
        // The count, both arrays and the list box must agree after a refusal as well as after a
        // success; the install later relies on names and paths lining up.
        EXPECT_EQ(dlg.m_domainCount, c.count);
        EXPECT_EQ(dlg.m_domainNames.GetSize(), c.count);
        EXPECT_EQ(dlg.m_overlayPaths.GetSize(), c.count);
        EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), c.count);
        if (c.message == 0) {
            EXPECT_EQ(boxes.boxes().size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.boxes().size(), boxesBefore + 1);
            EXPECT_EQ(boxes.boxes().back().text, Str(c.message));
            EXPECT_EQ(boxes.boxes().back().caption, Str(IDS_APP_PRODUCT_NAME));
        }
    }
    EXPECT_EQ(std::string(dlg.m_domainNames[1]), "Rivers");
    EXPECT_EQ(std::string(dlg.m_overlayPaths[1]), "C:\\maps\\Rivers.zr");
    EXPECT_EQ(std::string(dlg.m_domainNames[2]), "Lakes");
    char text[100] = "";
    ::SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Lakes");

    // The overlay file dialog as the install asks for it.
    ASSERT_FALSE(g_script.flags.empty());
    const DWORD flags = g_script.flags.back();
    for (DWORD f : {OFN_HIDEREADONLY, OFN_OVERWRITEPROMPT, OFN_FILEMUSTEXIST, OFN_LONGNAMES, OFN_ENABLEHOOK,
                    OFN_ENABLETEMPLATE, OFN_EXPLORER})
        EXPECT_EQ(flags & f, f) << std::hex << f;
    EXPECT_EQ(g_script.filter, "Map Overlays (*.zr)|*.zr|All Files (*.*)|*.*|");
    EXPECT_EQ(g_script.defExt, "*.ZR");
    EXPECT_EQ(g_script.title, Str(IDS_DOMAIN_FILE_TITLE));
    EXPECT_EQ(g_script.templateId, static_cast<UINT>(IDD_DOMAIN_FILE_NAME));
    dlg.DestroyWindow();
}

/* ---- Installing -------------------------------------------------------------------------- */

TEST_F(DomainMgrTest, TwoDomainsAfterThreeReplaceTheWholeList) {
    WriteOldCatalogue();
    const std::string src = Folder("src");
    // Rivers.DB1 is left out on purpose, so that one domain has both index files and the other has
    // only the second.
    for (const char *f : {"World.zr", "World.DB1", "World.DB2", "Rivers.zr", "Rivers.DB2"})
        apptest::WriteText(src + "\\" + f, f);
    // World's index 1 is the shipped one, which the registry must be able to load.
    ASSERT_TRUE(CopyFileA(apptest::DataFile("World.DB1").c_str(), (src + "\\World.DB1").c_str(), FALSE));
    testsupport::MessageBoxRecorder boxes;
    const Texts names = Texts({"World", "Rivers"});
    const Texts paths = Texts({src + "\\World.zr", src + "\\Rivers.zr"});
    // With filesStay TRUE the destination is not used: the catalogue entries checked below still
    // point into src.
    ASSERT_EQ(Install(names, paths, 2, TRUE, "ignored", nullptr), 1);

    const std::string list = Str(IDS_CAT_LIST_SECTION);
    EXPECT_EQ(Value(list, "Domains"), "2");
    EXPECT_EQ(Value(list, "Domain1"), "World");
    EXPECT_EQ(Value(list, "Domain2"), "Rivers");
    // The new list is shorter than the old one. A leftover Domain3 would mean that keys were
    // overwritten one by one instead of the list being replaced.
    EXPECT_EQ(Value(list, "Domain3"), "<absent>");
    for (const char *old : {"Old One", "Old Two", "Old Three"}) EXPECT_FALSE(HasSection(old)) << old;
    EXPECT_EQ(Value("General", "LegendRange"), "6");
    // This table serves twice: it is checked against the catalogue here, and later written out as
    // the expected lines for the Python check, where rows marked "<absent>" are skipped.
    struct Key {
        const char *section, *key;
        std::string value;
    } keys[] = {{"World", "ZrFiles", "1"},
                {"World", "ZrFile1", src + "\\World.zr"},
                {"World", "Index1", src + "\\World.DB1"},
                {"World", "Index2", src + "\\World.DB2"},
                {"Rivers", "ZrFiles", "1"},
                {"Rivers", "ZrFile1", src + "\\Rivers.zr"},
                {"Rivers", "Index1", "<absent>"},  // no such file
                {"Rivers", "Index2", src + "\\Rivers.DB2"}};
    for (const Key &k : keys) EXPECT_EQ(Value(k.section, k.key), k.value) << k.section << "/" << k.key;
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, Str(IDS_DOMAIN_INSTALLED));
    EXPECT_EQ(boxes.boxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));

    // What the registry makes of it.
    COverlayRegistry registry;
    ASSERT_EQ(registry.Load(), 2);
    EXPECT_STREQ(registry.GetAt(0)->GetName(), "World");
    EXPECT_STREQ(registry.GetAt(1)->GetName(), "Rivers");
    EXPECT_GT(registry.GetAt(0)->GetIndexCount(1), 0);
    EXPECT_EQ(registry.GetAt(1)->GetIndexCount(1), 0);
    // And the domain manager, opened again.
    CDomainManagerDialog again;
    ASSERT_EQ(again.m_domainCount, 2);
    EXPECT_EQ(std::string(again.m_overlayPaths[1]), src + "\\Rivers.zr");

    // Left for Python's configparser (domainmgr_check.py).
    ASSERT_TRUE(CopyFileA(settingsFile_.c_str(), (work_ + "\\installed.ini").c_str(), FALSE));
    std::string expected;
    // One line per value: section, key and value, separated by tabs.
    auto line = [&](const std::string &s, const std::string &k, const std::string &v) {
        expected += s + "\t" + k + "\t" + v + "\n";
    };
    line(list, "Domains", "2");
    line(list, "Domain1", "World");
    line(list, "Domain2", "Rivers");
    line("General", "LegendRange", "6");
    for (const Key &k : keys)
        if (k.value != "<absent>") line(k.section, k.key, k.value);
    apptest::WriteText(work_ + "\\installed.expected", expected);
}

TEST_F(DomainMgrTest, CopiedFilesGoIntoTheFolderAndTheCatalogueNamesTheCopies) {
    const std::string src = Folder("src");
    const std::string dest = Folder("dest");
    // Each file holds its own name as its text, so comparing a copy with its name proves that it
    // came from the right source.
    for (const char *f : {"World.zr", "World.DB1", "World.DB2", "ROADS.OVL"})
        apptest::WriteText(src + "\\" + f, f);
    apptest::WriteText(dest + "\\World.zr", "an older copy");
    // This is where World.zr would land if the folder and the file name were joined without a
    // backslash. It is deleted first so that a leftover cannot disturb the check below.
    DeleteFileA((work_ + "\\destWorld.zr").c_str());
    testsupport::MessageBoxRecorder boxes;
    const Texts names = Texts({"World", "Roads"});
    const Texts paths = Texts({src + "\\World.zr", src + "\\ROADS.OVL"});
    // Without a trailing backslash: the files go inside the folder, not beside it.
    ASSERT_EQ(Install(names, paths, 2, FALSE, dest.c_str(), nullptr), 1);

    for (const char *f : {"World.zr", "World.DB1", "World.DB2", "ROADS.OVL"})
        EXPECT_EQ(ReadFile(dest + "\\" + f), f) << f;  // replaced where it was there
    EXPECT_FALSE(FileExists(work_ + "\\destWorld.zr"));
    EXPECT_EQ(Value("World", "ZrFile1"), dest + "\\World.zr");
    EXPECT_EQ(Value("World", "Index1"), dest + "\\World.DB1");
    EXPECT_EQ(Value("World", "Index2"), dest + "\\World.DB2");
    EXPECT_EQ(Value("Roads", "ZrFile1"), dest + "\\ROADS.OVL");
    EXPECT_EQ(Value("Roads", "Index1"), "<absent>");
    // Roads has no index files: each failed copy is told, and the rest went on.
    ASSERT_EQ(boxes.boxes().size(), 3u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes.boxes()[i].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_NE(boxes.boxes()[i].text.find(src + (i == 0 ? "\\ROADS.ODB1" : "\\ROADS.ODB2")),
                  std::string::npos)
            << boxes.boxes()[i].text;
    }
    EXPECT_EQ(boxes.boxes()[2].text, Str(IDS_DOMAIN_INSTALLED));
}

// Source and destination are the same folder here, this time given with a closing backslash. The
// files must keep their contents, and copying a file onto itself must not be reported as a
// failure: the closing message is the one box expected.
TEST_F(DomainMgrTest, FilesAlreadyInTheFolderAreTheirOwnCopies) {
    const std::string src = Folder("src");
    for (const char *f : {"World.zr", "World.DB1", "World.DB2"}) apptest::WriteText(src + "\\" + f, f);
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(Install(Texts({"World"}), Texts({src + "\\World.zr"}), 1, FALSE, (src + "\\").c_str(), nullptr),
              1);
    for (const char *f : {"World.zr", "World.DB1", "World.DB2"}) EXPECT_EQ(ReadFile(src + "\\" + f), f) << f;
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, Str(IDS_DOMAIN_INSTALLED));
    EXPECT_EQ(Value("World", "ZrFile1"), src + "\\World.zr");
}

TEST_F(DomainMgrTest, NamesThatWouldLeaveTheFolderAreNotCopied) {
    const std::string src = Folder("src");
    const std::string dest = Folder("dest");
    apptest::WriteText(src + "\\World.zr", "world");
    struct Case {
        const char *label;
        // The index paths come from the overlay path, so a bad overlay spoils them too. For
        // "src\\.." the two points are replaced, which gives "src\\DB1": a usable name, but no
        // such file exists. "Z:World.DB1" still has its colon, and an empty overlay gives empty
        // index paths. That makes three boxes in each case, plus the closing one.
        std::string overlay;
    } cases[] = {{"parent folder", src + "\\.."}, {"drive-relative", "Z:World.zr"}, {"empty folder", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Declared inside the loop, so that the boxes are counted from zero for each case.
        testsupport::MessageBoxRecorder boxes;
        ASSERT_EQ(Install(Texts({"World"}), Texts({c.overlay}), 1, FALSE, dest.c_str(), nullptr), 1);
        // The overlay and its two index files are each refused and told.
        ASSERT_EQ(boxes.boxes().size(), 4u);
        EXPECT_EQ(boxes.boxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        // When a file is not copied, the catalogue keeps the path it was given and does not name a
        // copy that is not there.
        EXPECT_EQ(Value("World", "ZrFile1"), c.overlay.empty() ? "" : c.overlay);
    }
    // Nothing arrived in or beside the folder.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dest + "\\*.*").c_str(), &data);
    int files = 0;
    if (find != INVALID_HANDLE_VALUE) {
        // The "." and ".." entries are folders and add nothing, so the sum counts files alone.
        do files += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    EXPECT_EQ(files, 0);
    // With no destination at all nothing is copied to a drive's root.
    testsupport::MessageBoxRecorder boxes;
    // World.zr exists this time, so a name joined to an empty folder could really be copied. The
    // four boxes show that the overlay and both index files were refused.
    ASSERT_EQ(Install(Texts({"World"}), Texts({src + "\\World.zr"}), 1, FALSE, "", nullptr), 1);
    EXPECT_EQ(boxes.boxes().size(), 4u);
    EXPECT_EQ(Value("World", "ZrFile1"), src + "\\World.zr");
}

TEST_F(DomainMgrTest, ACountBeyondTheListsTakesOnlyWhatIsThere) {
    WriteOldCatalogue();
    testsupport::MessageBoxRecorder boxes;
    // The count asks for 5, but there are two names and one path, so one complete pair is
    // installed and "B" is left out.
    ASSERT_EQ(Install(Texts({"A", "B"}), Texts({"C:\\a.zr"}), 5, TRUE, "", nullptr), 1);
    EXPECT_EQ(Value(Str(IDS_CAT_LIST_SECTION), "Domains"), "1");
    EXPECT_EQ(Value("A", "ZrFile1"), "C:\\a.zr");
    EXPECT_FALSE(HasSection("B"));
    // An empty install is valid: it writes a count of 0 and removes the section that the install
    // before it created, while General stays.
    ASSERT_EQ(Install(Texts({}), Texts({}), 0, TRUE, "", nullptr), 1);
    EXPECT_EQ(Value(Str(IDS_CAT_LIST_SECTION), "Domains"), "0");
    EXPECT_FALSE(HasSection("A"));
    EXPECT_EQ(Value("General", "LegendRange"), "6");
}

TEST_F(DomainMgrTest, AListNamingThePreferencesDoesNotDeleteThem) {
    // Replacing the list deletes the sections that the old list names. Two entries here name
    // sections the application uses itself, and following them blindly would delete the
    // preferences.
    WriteDomainList({"General", "Domains", "Real"}, 3);
    WriteDomain("Real", {"C:\\real.zr"});
    Write("General", "LegendRange", "6");
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(Install(Texts({"New"}), Texts({"C:\\new.zr"}), 1, TRUE, "", nullptr), 1);
    EXPECT_EQ(Value("General", "LegendRange"), "6");
    EXPECT_FALSE(HasSection("Real"));
    EXPECT_EQ(Value(Str(IDS_CAT_LIST_SECTION), "Domains"), "1");
    EXPECT_EQ(Value(Str(IDS_CAT_LIST_SECTION), "Domain1"), "New");
    EXPECT_EQ(Value(Str(IDS_CAT_LIST_SECTION), "Domain2"), "<absent>");
}

TEST_F(DomainMgrTest, WithoutAConfigurationNothingIsWritten) {
    // A folder without the application settings file is no configuration.
    const std::string empty = Folder("noconfig");
    ASSERT_TRUE(apptest::NameConfigFolder(HKEY_LOCAL_MACHINE, apptest::kProductKey, empty));
    // Comes after the registry change, so that the install below works with the empty folder and
    // not with the one SetUp prepared.
    CfgResetForTest();
    testsupport::MessageBoxRecorder boxes;
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    // The Windows profile functions put a file given without a folder into the Windows folder. An
    // empty configuration path could therefore leave a file there. The test compares before and
    // after, because such a file may already exist.
    const std::string stray = std::string(windows) + "\\" + Str(IDS_APP_SETTINGS_FILE);
    const bool strayBefore = FileExists(stray);
    EXPECT_EQ(Install(Texts({"World"}), Texts({"C:\\w.zr"}), 1, TRUE, "", nullptr), 0);
    EXPECT_EQ(FileExists(stray), strayBefore);
    EXPECT_FALSE(FileExists(empty + "\\" + Str(IDS_APP_SETTINGS_FILE)));
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, Str(IDS_DOMAIN_NO_CATALOGUE));
}

/* ---- The install command ------------------------------------------------------------------ */

// Acts on the domain manager once it is shown, from a timer of this thread.
class ManagerDriver {
public:
    // A modal dialog blocks the test, so the work is done from a timer whose ticks the dialog's
    // own message loop delivers. The driver must exist before the dialog is opened. A timer
    // callback gets no context pointer, hence the static current_, which allows one driver at a
    // time.
    explicit ManagerDriver(std::function<void(HWND)> act) : act_(std::move(act)) {
        current_ = this;
        deadline_ = GetTickCount() + 20000;
        timer_ = SetTimer(nullptr, 0, 40, &ManagerDriver::Tick);
    }
    // With no window given, the timer is known by the id that SetTimer returned, and 0 means it
    // was not created. Clearing current_ makes a tick that still arrives return at once.
    ~ManagerDriver() {
        if (timer_ != 0) KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    // acted is also set on a time-out, to stop further work, so timedOut is the one that tells
    // whether the dialog was ever found.
    bool acted = false, timedOut = false;

private:
    // Picks the visible window that has the domain list in it. Returning FALSE ends the
    // enumeration with the window stored in found.
    static BOOL CALLBACK Find(HWND hWnd, LPARAM found) {
        if (IsWindowVisible(hWnd) && GetDlgItem(hWnd, IDC_DOMAIN_LIST) != nullptr) {
            *reinterpret_cast<HWND *>(found) = hWnd;
            return FALSE;
        }
        return TRUE;
    }
    static VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ManagerDriver *self = current_;
        if (self == nullptr || self->acted) return;
        HWND dlg = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &Find, reinterpret_cast<LPARAM>(&dlg));
        if (dlg == nullptr) {
            // The signed difference stays right when the tick counter wraps. With a deadline of
            // 0x00000010 and a count of 0xFFFFFFF0 it is -32, so the time is not up, where a plain
            // comparison would say it was.
            if (static_cast<LONG>(GetTickCount() - self->deadline_) > 0) self->timedOut = self->acted = true;
            return;
        }
        // Set before the action runs: the timer repeats every 40 ms, and an action that lets
        // messages through could otherwise be started a second time.
        self->acted = true;
        self->act_(dlg);
    }
    static inline ManagerDriver *current_ = nullptr;
    std::function<void(HWND)> act_;
    DWORD deadline_;
    UINT_PTR timer_;
};

TEST_F(DomainMgrTest, TheCommandInstallsWhatTheDialogHoldsAfterOk) {
    WriteOldCatalogue();
    const std::string src = Folder("src");
    const std::string dest = Folder("dest");
    for (const char *f : {"Lakes.zr", "Lakes.DB1", "Lakes.DB2"}) apptest::WriteText(src + "\\" + f, f);
    testsupport::MessageBoxRecorder boxes;
    g_script.result = IDOK;
    g_script.path = src + "\\Lakes.zr";
    g_script.giveName = true;
    g_script.name = "Lakes";
    // Works the dialog as a user would: remove the first domain, install a new one, switch to
    // copying and name the folder. It runs inside DomainMgrRunInstall below, before that call
    // returns.
    ManagerDriver driver([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_DOMAIN_LIST);
        SendMessageA(list, LB_SETCURSEL, 0, 0);  // remove "Old One"
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_REMOVE, BN_CLICKED), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_INSTALL, BN_CLICKED), 0);
        // CheckRadioButton sets the marks without sending a click, so this choice and the folder
        // text reach the install through the data exchange at OK.
        CheckRadioButton(dlg, IDC_DOMAIN_COPY, IDC_DOMAIN_LEAVE, IDC_DOMAIN_COPY);
        SetDlgItemTextA(dlg, IDC_DOMAIN_DIRECTORY, dest.c_str());
        // Posted and not sent, so the dialog closes after this callback has returned.
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    int before = 0;
    EXPECT_EQ(DomainMgrRunInstall(
                  nullptr, [](void *c) { ++*static_cast<int *>(c); }, &before),
              1);
    ASSERT_FALSE(driver.timedOut);
    // The callback runs once for an accepted dialog. The cancel test below expects that it does
    // not run at all.
    EXPECT_EQ(before, 1);
    const std::string list = Str(IDS_CAT_LIST_SECTION);
    EXPECT_EQ(Value(list, "Domains"), "3");
    // The remaining domains move up in their old order and the new one goes to the end.
    EXPECT_EQ(Value(list, "Domain1"), "Old Two");
    EXPECT_EQ(Value(list, "Domain2"), "Old Three");
    EXPECT_EQ(Value(list, "Domain3"), "Lakes");
    EXPECT_FALSE(HasSection("Old One"));
    EXPECT_EQ(Value("Lakes", "ZrFile1"), dest + "\\Lakes.zr");
    EXPECT_EQ(Value("Lakes", "Index2"), dest + "\\Lakes.DB2");
    EXPECT_EQ(ReadFile(dest + "\\Lakes.DB1"), "Lakes.DB1");
    // The old domains' files could not be copied (C:\old does not exist): told each.
    EXPECT_EQ(Value("Old Two", "ZrFile1"), "C:\\old\\two.zr");
    EXPECT_EQ(Value("Old Two", "Index1"), "<absent>");  // the file is not there
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, Str(IDS_DOMAIN_INSTALLED));
    // Old Two and Old Three give three boxes each, Lakes is copied without one, and the closing
    // message makes seven.
    EXPECT_EQ(boxes.boxes().size(), 7u);  // three files of each old domain, then the end
}

TEST_F(DomainMgrTest, TheCommandChangesNothingWhenCancelled) {
    WriteOldCatalogue();
    // The file is kept as bytes, so the check after the cancel covers the whole catalogue and not
    // just single keys.
    const std::string before = ReadFile(settingsFile_);
    testsupport::MessageBoxRecorder boxes;
    ManagerDriver driver([](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_DOMAIN_LIST);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_REMOVE, BN_CLICKED), 0);
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    int called = 0;
    EXPECT_EQ(DomainMgrRunInstall(
                  nullptr, [](void *c) { ++*static_cast<int *>(c); }, &called),
              0);
    ASSERT_FALSE(driver.timedOut);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(ReadFile(settingsFile_), before);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace

namespace {

// The overlay file dialog itself, with its name box: the name typed there is taken
// when the file is accepted.
struct FileDialogSeen {
    bool found = false, timedOut = false;
    std::string okText;
    bool nameBox = false;
};
// The timer callback receives no context pointer, so what it sees and what it needs are kept in
// globals.
FileDialogSeen g_seen;
std::string g_fileToChoose;
// Shared by both real-dialog tests. Each sets it before starting its timer.
DWORD g_deadline = 0;

// Used with EnumChildWindows, which goes down through all levels. The name box comes from a
// template that the file dialog hosts as a child dialog, so GetDlgItem on the file dialog itself
// would not reach it.
BOOL CALLBACK FindChildWithId(HWND hWnd, LPARAM found) {
    if (GetDlgCtrlID(hWnd) == IDC_DOMAIN_NAME) {
        *reinterpret_cast<HWND *>(found) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The manager's own window belongs to the same thread, so the file dialog is told apart by its
// title.
BOOL CALLBACK FindFileDialog(HWND hWnd, LPARAM found) {
    char title[100] = "";
    GetWindowTextA(hWnd, title, sizeof title);
    if (IsWindowVisible(hWnd) && Str(IDS_DOMAIN_FILE_TITLE) == title) {
        *reinterpret_cast<HWND *>(found) = hWnd;
        return FALSE;
    }
    return TRUE;
}

VOID CALLBACK DriveFileDialog(HWND, UINT id, UINT_PTR, DWORD) {
    if (g_seen.found || g_seen.timedOut) return;
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindFileDialog, reinterpret_cast<LPARAM>(&dlg));
    if (dlg == nullptr) {
        if (static_cast<LONG>(GetTickCount() - g_deadline) > 0) g_seen.timedOut = true;
        return;
    }
    // Marks the work as done before any message is sent, so later ticks leave the dialog alone.
    g_seen.found = true;
    char ok[50] = "";
    GetDlgItemTextA(dlg, IDOK, ok, sizeof ok);
    g_seen.okText = ok;
    HWND nameBox = nullptr;
    EnumChildWindows(dlg, &FindChildWithId, reinterpret_cast<LPARAM>(&nameBox));
    g_seen.nameBox = nameBox != nullptr;
    if (nameBox != nullptr) SetWindowTextA(nameBox, "Typed Name");
    // The full path is given, so the choice does not depend on the folder in which the dialog
    // opened. The same text goes to both control ids.
    SendMessageA(dlg, CDM_SETCONTROLTEXT, 1148, reinterpret_cast<LPARAM>(g_fileToChoose.c_str()));
    SendMessageA(dlg, CDM_SETCONTROLTEXT, 1152, reinterpret_cast<LPARAM>(g_fileToChoose.c_str()));
    // Posted, so that the dialog handles the acceptance and closes after this callback is back.
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    (void)id;
}

TEST_F(DomainMgrTest, TheRealOverlayFileDialogTakesTheNameBoxAtAcceptance) {
    DomainMgrSetFileDialogRunner(nullptr);
    g_fileToChoose = work_ + "\\Chosen.zr";
    apptest::WriteText(g_fileToChoose, "overlay");
    CDomainManagerDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DOMAIN_MANAGER, nullptr));
    g_seen = FileDialogSeen();
    g_deadline = GetTickCount() + 15000;
    // Has to run before the install command, which is sent and does not return until the file
    // dialog closes. The ticks arrive through that dialog's own message loop.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &DriveFileDialog);
    testsupport::MessageBoxRecorder boxes;
    ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_INSTALL, BN_CLICKED), 0);
    // Stopped before the first ASSERT, since a failing one leaves the test at once and the timer
    // would run on into the next tests.
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_seen.found) << "the file dialog did not open";
    EXPECT_EQ(g_seen.okText, "In&stall");
    EXPECT_TRUE(g_seen.nameBox);
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(dlg.m_domainCount, 1);
    EXPECT_EQ(std::string(dlg.m_domainNames[0]), "Typed Name");
    // Compared without regard to case, as Windows file names are.
    EXPECT_EQ(lstrcmpiA(dlg.m_overlayPaths[0], g_fileToChoose.c_str()), 0) << dlg.m_overlayPaths[0];
    EXPECT_STREQ(DomainMgrGetOfferedName(), "Typed Name");
    dlg.DestroyWindow();
}

}  // namespace

namespace {

// Choosing a file in the dialog's list offers its name in the name box.
struct SelectionSeen {
    // 0 while the file is still to be selected, 1 once it is selected, 2 when the offered name has
    // been read and the dialog told to close.
    int phase = 0;
    bool timedOut = false;
    std::string offered;
};
SelectionSeen g_selection;

BOOL CALLBACK FindListView(HWND hWnd, LPARAM found) {
    char cls[64] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (lstrcmpiA(cls, "SysListView32") == 0) {
        *reinterpret_cast<HWND *>(found) = hWnd;
        return FALSE;
    }
    return TRUE;
}

VOID CALLBACK SelectInFileDialog(HWND, UINT, UINT_PTR, DWORD) {
    if (g_selection.phase >= 2 || g_selection.timedOut) return;
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindFileDialog, reinterpret_cast<LPARAM>(&dlg));
    // Checked on each tick until the work is done, even with the dialog open. The dialog is then
    // cancelled, because the test is waiting inside it and would hang if the file never appeared.
    if (static_cast<LONG>(GetTickCount() - g_deadline) > 0) {
        g_selection.timedOut = true;
        if (dlg != nullptr) PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (dlg == nullptr) return;
    HWND view = nullptr;
    EnumChildWindows(dlg, &FindListView, reinterpret_cast<LPARAM>(&view));
    HWND nameBox = nullptr;
    EnumChildWindows(dlg, &FindChildWithId, reinterpret_cast<LPARAM>(&nameBox));
    // The dialog can be visible before its inner windows exist, so the work is put off to a later
    // tick.
    if (view == nullptr || nameBox == nullptr) return;
    if (g_selection.phase == 0) {
        LVFINDINFOA find = {};
        // A partial match takes entries that begin with the text, so the file is found whether the
        // list shows "WORLD.ZR" or, with extensions hidden, "WORLD".
        find.flags = LVFI_PARTIAL | LVFI_STRING;
        find.psz = "WORLD";
        const int item = static_cast<int>(
            SendMessageA(view, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
        if (item < 0) return;  // not listed yet
        LVITEMA state = {};
        // The mask says which state bits are to change and state gives their new values. Both are
        // needed for the item to become selected and focused.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(view, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
        // The name box is read on a later tick, which gives the dialog time to handle the new
        // selection first.
        g_selection.phase = 1;
        return;
    }
    char name[100] = "";
    GetWindowTextA(nameBox, name, sizeof name);
    g_selection.offered = name;
    g_selection.phase = 2;
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(DomainMgrTest, ChoosingWorldZrInTheRealDialogOffersWorld) {
    DomainMgrSetFileDialogRunner(nullptr);
    apptest::WriteText(work_ + "\\WORLD.ZR", "overlay");
    CDomainManagerDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DOMAIN_MANAGER, nullptr));
    g_selection = SelectionSeen();
    g_deadline = GetTickCount() + 15000;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &SelectInFileDialog);
    testsupport::MessageBoxRecorder boxes;
    ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_DOMAIN_INSTALL, BN_CLICKED), 0);
    KillTimer(nullptr, timer);
    // The phase in the message tells how far it got: 0 means the file was not selected, 1 that the
    // name was not read after the selection.
    ASSERT_FALSE(g_selection.timedOut) << "phase " << g_selection.phase;
    EXPECT_EQ(g_selection.offered, "WORLD");
    // The offer is made on selection alone, and it is still there after the dialog was cancelled,
    // although no domain was added.
    EXPECT_STREQ(DomainMgrGetOfferedName(), "WORLD");
    EXPECT_EQ(dlg.m_domainCount, 0);  // cancelled
    dlg.DestroyWindow();
}

}  // namespace
