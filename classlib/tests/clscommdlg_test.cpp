// Common dialogs: the file dialog in the Explorer style with a template of the
// program's own and in the old style, both with the class library's hook; the colour
// and font dialogs; the modeless find and replace dialog with its notifications. Each
// modal run is driven from a timer and ends by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "classlib/tests/clsdlg_script.h"
#include "testsupport/msgboxes.h"

using dlgtest::PumpUntil;
using dlgtest::TextOf;

namespace {

// These ids have to agree with the resources linked into the test program: 300 is handed to the
// file dialog as its template, 3001 is the check box exchanged in DoDataExchange and 3002 the
// button routed by the message map.
#define IDD_FILE_EXTRA 300
#define IDC_F_PREVIEW 3001
#define IDC_F_MORE 3002

class CommDlgTestApp : public CWinApp {
public:
    CommDlgTestApp() : CWinApp("Common Dialog Test") {}
};
// A global, so the application object is constructed before main and thus before
// CommDlgEnvironment::SetUp calls AfxWinInit.
CommDlgTestApp theApp;

// Brings the class library up before the first test and down after the last. Google Test owns the
// object registered below and deletes it itself.
class CommDlgEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    }
    void TearDown() override { AfxWinTerm(); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new CommDlgEnvironment);

// The tests use this both as the dialogs' starting folder and to build the path they expect.
// WriteFile creates its files in the same current directory, so a change of directory between the
// two calls would break the match.
std::string CurrentFolder() {
    char sz[MAX_PATH] = "";
    ::GetCurrentDirectoryA(sizeof(sz), sz);
    return sz;
}

// Makes the name acceptable to a dialog with OFN_FILEMUSTEXIST. ASSERT_NE needs a function
// returning void, and its failure leaves this helper alone: the test is marked failed but carries
// on.
void WriteFile(const char *name) {
    FILE *f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    std::fclose(f);
}

// Presses a button of a dialog the way a click does.
void PressButton(HWND hDlg, int nID) { ::PostMessageA(::GetDlgItem(hDlg, nID), BM_CLICK, 0, 0); }

// File dialogs ------------------------------------------------------------------------------------

class CTestFileDlg : public CFileDialog {
public:
    CTestFileDlg(BOOL bOpen, LPCSTR lpszName, DWORD dwFlags) : CFileDialog(bOpen, "txt", lpszName, dwFlags) {}
    // Four of these count the calls that reached the object. The last, rejects, is an input: how
    // many OK presses OnFileNameOK still has to refuse.
    int inits = 0, initDones = 0, fileOKs = 0, mores = 0, rejects = 0;
    int preview = 1;
    std::string pathAtOK;
    void DoDataExchange(CDataExchange *pDX) override {
        // The check box comes from the program's own template. Without this condition the runs
        // that set no template would exchange data with a control that doesn't exist.
        if (m_ofn.Flags & OFN_ENABLETEMPLATE) DDX_Check(pDX, IDC_F_PREVIEW, preview);
    }
    BOOL OnInitDialog() override {
        ++inits;
        return CFileDialog::OnInitDialog();
    }
    void OnInitDone() override { ++initDones; }
    // TRUE refuses the name and keeps the dialog open, FALSE lets it close. With rejects at 1 the
    // first OK lowers it to 0 and is refused, the second is accepted, so fileOKs ends at 2.
    BOOL OnFileNameOK() override {
        ++fileOKs;
        pathAtOK = static_cast<LPCSTR>(GetPathName());
        if (rejects > 0) {
            --rejects;
            return TRUE;
        }
        return FALSE;
    }
    void OnMore() { ++mores; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestFileDlg, CFileDialog)
ON_BN_CLICKED(IDC_F_MORE, OnMore)
END_MESSAGE_MAP()

TEST(FileDialog, ExplorerStyleWithTemplateReachesTheObjectAndExchangesData) {
    WriteFile("pick.txt");
    std::string folder = CurrentFolder();
    CTestFileDlg dlg(TRUE, "pick.txt",
                     OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    // OFN_ENABLETEMPLATE makes the system look for the template in this module, so the module and
    // the template name must be set before DoModal.
    dlg.m_ofn.hInstance = ::GetModuleHandleA(nullptr);
    dlg.m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_EXTRA);
    // The structure holds a bare pointer into the string, so folder must stay alive and unchanged
    // until DoModal has returned.
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    dlg.rejects = 1;  // the first OK is refused by the object
    HWND hTemplate = nullptr;
    dlgtest::Script script;
    // DoModal blocks the test body, so the work is done in steps that run meanwhile. Each step
    // returns false until the state it needs is reached, and true once it has acted.
    script.Add("dialog tied", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd) || dlg.initDones == 0) return false;
        hTemplate = dlg.GetTemplateWnd();
        EXPECT_NE(hTemplate, nullptr);
        // In the Explorer style the template is a child window of the real dialog. The program's
        // own controls are therefore sought in hTemplate, but OK and Cancel in m_hWnd.
        EXPECT_NE(hTemplate, dlg.m_hWnd);
        EXPECT_EQ(::GetParent(hTemplate), dlg.m_hWnd);
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
        // The template's check box was filled from the member.
        EXPECT_EQ(::IsDlgButtonChecked(hTemplate, IDC_F_PREVIEW), 1u);
        EXPECT_FALSE(dlg.GetFolderPath().IsEmpty());
        // PressButton posts the click, so nothing has happened yet when the step returns; the next
        // step waits for the effect.
        PressButton(hTemplate, IDC_F_MORE);
        return true;
    });
    script.Add("template button reached the message map", [&] {
        if (dlg.mores != 1) return false;
        PressButton(hTemplate, IDC_F_PREVIEW);
        return true;
    });
    script.Add("uncheck and press OK", [&] {
        if (::IsDlgButtonChecked(hTemplate, IDC_F_PREVIEW) != 0) return false;
        PressButton(dlg.m_hWnd, IDOK);
        return true;
    });
    script.Add("first OK refused: the dialog stays", [&] {
        if (dlg.fileOKs != 1) return false;
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
        PressButton(dlg.m_hWnd, IDOK);
        return true;
    });
    // Gives the script a way to close the dialog; without one, a step that never comes true would
    // leave DoModal blocking the whole run.
    script.Start([&] { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); });
    int nResult = dlg.DoModal();
    script.Stop();
    // An ASSERT, because the results below mean nothing if a step was never reached.
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.fileOKs, 2);
    EXPECT_EQ(dlg.preview, 0);  // taken back at the acceptance
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.GetTemplateWnd(), nullptr);
    std::string want = folder + "\\pick.txt";
    EXPECT_EQ(std::string(dlg.GetPathName()), want);
    EXPECT_EQ(dlg.pathAtOK, want);  // asked from the running dialog
    EXPECT_STREQ(dlg.GetFileName(), "pick.txt");
    EXPECT_STREQ(dlg.GetFileExt(), "txt");
    EXPECT_STREQ(dlg.GetFileTitle(), "pick");
}

TEST(FileDialog, OldStyleWithTheHookAndCancel) {
    WriteFile("old.txt");
    std::string folder = CurrentFolder();
    // Leaving out OFN_EXPLORER is what selects the old style. OFN_ENABLETEMPLATE is absent too, so
    // DoDataExchange has nothing to exchange.
    CTestFileDlg dlg(TRUE, "old.txt", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    dlgtest::Script script;
    script.Add("dialog tied", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd)) return false;
        EXPECT_EQ(dlg.GetTemplateWnd(), dlg.m_hWnd);  // the hook serves the dialog itself
        PressButton(dlg.m_hWnd, IDOK);
        return true;
    });
    script.Start([&] { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); });
    int nResult = dlg.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.fileOKs, 1);
    EXPECT_STREQ(dlg.GetFileName(), "old.txt");
    EXPECT_EQ(dlg.initDones, 0);  // an Explorer-style notification only

    // Cancel: nothing chosen, the object free for another run.
    CTestFileDlg cancelled(FALSE, "new.txt", OFN_EXPLORER | OFN_OVERWRITEPROMPT);
    cancelled.m_ofn.lpstrInitialDir = folder.c_str();
    dlgtest::Script script2;
    script2.Add("cancel", [&] {
        if (cancelled.m_hWnd == nullptr || !::IsWindowVisible(cancelled.m_hWnd)) return false;
        PressButton(cancelled.m_hWnd, IDCANCEL);
        return true;
    });
    script2.Start([&] { ::PostMessageA(cancelled.m_hWnd, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    script2.Stop();
    ASSERT_FALSE(script2.TimedOut()) << "waiting on: " << script2.Pending();
    // Cancel closes the dialog without asking OnFileNameOK about a name.
    EXPECT_EQ(cancelled.fileOKs, 0);
    EXPECT_EQ(cancelled.m_hWnd, nullptr);
}

TEST(FileDialog, FilterTextsAndChosenFilesInBothForms) {
    // The zeros are part of the data, so these strings are built with explicit lengths. In the
    // first case 28 characters with bars become 28 with zeros, and the terminator makes 29.
    // "Maps|*.zr" has 9 characters and gains two closing zeros, 11 in all.
    struct FilterCase {
        const char *label;
        std::string given;
        std::string want;  // with its zeros
    } filters[] = {
        {"bars", "Text (*.txt)|*.txt|All|*.*||", std::string("Text (*.txt)\0*.txt\0All\0*.*\0\0", 29)},
        {"bars without the end", "Maps|*.zr", std::string("Maps\0*.zr\0\0", 11)},
        {"zeros", std::string("Maps\0*.zr\0\0", 11), std::string("Maps\0*.zr\0\0", 11)},
    };
    for (const FilterCase &c : filters) {
        SCOPED_TRACE(c.label);
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, c.given.c_str());
        ASSERT_NE(dlg.m_ofn.lpstrFilter, nullptr);
        // Compares by length, since an ordinary string comparison would stop at the zero after the
        // first label.
        EXPECT_EQ(std::string(dlg.m_ofn.lpstrFilter, c.want.size()), c.want);
        EXPECT_TRUE(dlg.m_ofn.Flags & OFN_ENABLEHOOK);
        EXPECT_EQ(dlg.m_ofn.lpfnHook, &AfxCommDlgProc);
    }

    // A multiple choice holds the folder first and then the names, parted by zeros in the Explorer
    // style and by spaces in the old one, where the two spaces before B.ZR count as one gap. A
    // single choice is a full path. The root folder already ends in a backslash, so joining must
    // not add another.
    struct PathCase {
        const char *label;
        DWORD flags;
        std::string buffer;
        std::vector<std::string> want;
    } paths[] = {
        {"single", OFN_EXPLORER, std::string("C:\\maps\\a.zr\0", 13), {"C:\\maps\\a.zr"}},
        {"explorer multiple",
         OFN_EXPLORER | OFN_ALLOWMULTISELECT,
         std::string("C:\\maps\0a.zr\0b.zr\0\0", 19),
         {"C:\\maps\\a.zr", "C:\\maps\\b.zr"}},
        {"explorer one of multiple",
         OFN_EXPLORER | OFN_ALLOWMULTISELECT,
         std::string("C:\\maps\\a.zr\0\0", 14),
         {"C:\\maps\\a.zr"}},
        {"explorer root folder",
         OFN_EXPLORER | OFN_ALLOWMULTISELECT,
         std::string("C:\\\0a.zr\0b.zr\0\0", 15),
         {"C:\\a.zr", "C:\\b.zr"}},
        {"old style multiple",
         OFN_ALLOWMULTISELECT,
         std::string("C:\\MAPS A.ZR  B.ZR\0", 19),
         {"C:\\MAPS\\A.ZR", "C:\\MAPS\\B.ZR"}},
        {"old style single", OFN_ALLOWMULTISELECT, std::string("C:\\MAPS\\A.ZR\0", 13), {"C:\\MAPS\\A.ZR"}},
    };
    for (PathCase &c : paths) {
        SCOPED_TRACE(c.label);
        CFileDialog dlg(TRUE, nullptr, nullptr, c.flags);
        std::vector<char> buffer(c.buffer.begin(), c.buffer.end());
        // Two more zeros make sure that the list ends in a double zero, also in the cases whose
        // text carries just one.
        buffer.resize(buffer.size() + 2, '\0');
        // The dialog is pointed at a buffer filled by hand, so the path functions are tested
        // without showing a window. The buffer must outlive the loop below.
        dlg.m_ofn.lpstrFile = buffer.data();
        dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        std::vector<std::string> got;
        // The limit of 10 ends the loop if the position never becomes null; the comparison then
        // fails instead of the test hanging.
        for (POSITION pos = dlg.GetStartPosition(); pos != nullptr && got.size() < 10;)
            got.push_back(static_cast<LPCSTR>(dlg.GetNextPathName(pos)));
        EXPECT_EQ(got, c.want);
    }
    CFileDialog empty(TRUE);
    EXPECT_EQ(empty.GetStartPosition(), nullptr);
    EXPECT_STREQ(empty.GetFileExt(), "");
}

// Colour and font ---------------------------------------------------------------------------------

class CTestColorDlg : public CColorDialog {
public:
    using CColorDialog::CColorDialog;
    int inits = 0;
    BOOL OnInitDialog() override {
        ++inits;
        return CColorDialog::OnInitDialog();
    }
};

TEST(ColorDialog, StartsOnTheGivenColourAndReturnsTheChosenOne) {
    CTestColorDlg dlg(RGB(0, 128, 255), CC_FULLOPEN);
    // With CC_RGBINIT the dialog starts on the colour it was given, so pressing OK at once must
    // return that same colour.
    EXPECT_TRUE(dlg.m_cc.Flags & CC_RGBINIT);
    EXPECT_TRUE(dlg.m_cc.Flags & CC_ENABLEHOOK);
    EXPECT_EQ(dlg.m_cc.lpCustColors, CColorDialog::clrSavedCustom);
    dlgtest::Script script;
    script.Add("dialog tied", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd)) return false;
        PressButton(dlg.m_hWnd, IDOK);
        return true;
    });
    script.Start([&] { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); });
    int nResult = dlg.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.GetColor(), RGB(0, 128, 255));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class CTestFontDlg : public CFontDialog {
public:
    using CFontDialog::CFontDialog;
    int inits = 0;
    // Filled by the script while the dialog is open, to be compared with the font read after
    // DoModal.
    LOGFONTA shown = {};
    BOOL OnInitDialog() override {
        ++inits;
        return CFontDialog::OnInitDialog();
    }
};

// Returning 1 continues the enumeration and 0 ends it, so the first fitting face wins. Names
// beginning with '@' are the variants for vertical writing and are passed over.
int CALLBACK TrueTypeFace(const LOGFONTA *plf, const TEXTMETRICA *, DWORD dwType, LPARAM lParam) {
    std::string *pFace = reinterpret_cast<std::string *>(lParam);
    if (!(dwType & TRUETYPE_FONTTYPE) || plf->lfFaceName[0] == '@') return 1;
    *pFace = plf->lfFaceName;
    return 0;
}

// A TrueType face the system has (the dialog offers every style of those).
std::string AnyTrueTypeFace() {
    std::string face;
    LOGFONTA lf = {};
    lf.lfCharSet = ANSI_CHARSET;
    HDC hDC = ::GetDC(nullptr);
    ::EnumFontFamiliesExA(hDC, &lf, TrueTypeFace, reinterpret_cast<LPARAM>(&face), 0);
    ::ReleaseDC(nullptr, hDC);
    // Still empty if no face fitted; the font test then skips itself.
    return face;
}

TEST(FontDialog, StartsOnTheGivenFontAndReturnsIt) {
    std::string face = AnyTrueTypeFace();
    if (face.empty()) GTEST_SKIP() << "no TrueType font installed";
    LOGFONTA lf = {};
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = TRUE;
    lf.lfCharSet = ANSI_CHARSET;
    // Cuts the name to LF_FACESIZE - 1 characters if need be and terminates it.
    lstrcpynA(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    CTestFontDlg dlg(&lf, CF_SCREENFONTS | CF_EFFECTS);
    EXPECT_TRUE(dlg.m_cf.Flags & CF_INITTOLOGFONTSTRUCT);
    lf.lfHeight = -99;  // the dialog works on its own copy
    dlgtest::Script script;
    script.Add("dialog tied", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd)) return false;
        dlg.GetCurrentFont(&dlg.shown);
        PressButton(dlg.m_hWnd, IDOK);
        return true;
    });
    script.Start([&] { ::PostMessageA(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); });
    int nResult = dlg.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(std::string(dlg.shown.lfFaceName), face);
    EXPECT_EQ(std::string(dlg.GetFaceName()), face);
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_TRUE(dlg.IsItalic());
    EXPECT_FALSE(dlg.IsUnderline());
    EXPECT_GT(dlg.GetSize(), 0);
    LOGFONTA after = {};
    dlg.GetCurrentFont(&after);
    EXPECT_EQ(std::string(after.lfFaceName), face);
}

// Find and replace --------------------------------------------------------------------------------

const UINT g_nFindMsg = ::RegisterWindowMessageA(FINDMSGSTRINGA);

// The number of test dialogs alive. A find dialog deletes itself, so the test can't ask the object
// whether it is gone and reads this instead.
int g_findDialogsAlive = 0;

class CTestFindDlg : public CFindReplaceDialog {
public:
    CTestFindDlg() { ++g_findDialogsAlive; }
    ~CTestFindDlg() override { --g_findDialogsAlive; }
};

// The dialog's state at the moment of one message. The values are copied because the dialog may be
// deleted before the test looks at them; notifier then serves as an address to compare.
struct FindRequest {
    CFindReplaceDialog *notifier;
    BOOL findNext, replace, replaceAll, terminating, down, matchCase;
    std::string find, replaceWith;
    LPARAM custData;
};

class CFindOwner : public CWnd {
public:
    std::vector<FindRequest> requests;
    // Finds the dialog object behind the message's lParam and records its state. A request is
    // stored even if no object is found, so a failed lookup shows as a null notifier and not as a
    // missing message.
    LRESULT OnFind(WPARAM, LPARAM lParam) {
        CFindReplaceDialog *p = CFindReplaceDialog::GetNotifier(lParam);
        FindRequest r = {};
        r.notifier = p;
        if (p != nullptr) {
            r.findNext = p->FindNext();
            r.replace = p->ReplaceCurrent();
            r.replaceAll = p->ReplaceAll();
            r.terminating = p->IsTerminating();
            r.down = p->SearchDown();
            r.matchCase = p->MatchCase();
            r.find = static_cast<LPCSTR>(p->GetFindString());
            r.replaceWith = static_cast<LPCSTR>(p->GetReplaceString());
            r.custData = p->m_fr.lCustData;
        }
        requests.push_back(r);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFindOwner, CWnd)
ON_REGISTERED_MESSAGE(g_nFindMsg, OnFind)
END_MESSAGE_MAP()

TEST(FindReplaceDialog, RequestsReachTheOwnerAndTheDialogDeletesItself) {
    CFindOwner owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "Find owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    // On the heap, because the dialog deletes itself when its window goes. After the Cancel below
    // the pointer may be compared but no longer followed.
    CTestFindDlg *pDlg = new CTestFindDlg;
    pDlg->m_fr.lCustData = 0x1234;  // the caller's own value stays its own
    ASSERT_TRUE(pDlg->Create(FALSE, "needle", "thread", FR_DOWN | FR_HIDEWHOLEWORD, &owner));
    HWND hDlg = pDlg->m_hWnd;
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), pDlg);
    EXPECT_EQ(CFindReplaceDialog::GetNotifier(reinterpret_cast<LPARAM>(&pDlg->m_fr)), pDlg);
    EXPECT_EQ(CFindReplaceDialog::GetNotifier(0), nullptr);

    PressButton(hDlg, IDOK);  // Find Next
    // Each request is awaited before the next click, so their order is known and they can be read
    // by index.
    ASSERT_TRUE(PumpUntil([&] { return owner.requests.size() >= 1; }));
    PressButton(hDlg, 0x0400);  // Replace
    ASSERT_TRUE(PumpUntil([&] { return owner.requests.size() >= 2; }));
    PressButton(hDlg, 0x0401);  // Replace All
    ASSERT_TRUE(PumpUntil([&] { return owner.requests.size() >= 3; }));
    PressButton(hDlg, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hDlg); }));
    ASSERT_GE(owner.requests.size(), 4u);
    // References into the vector: a further request may move its elements, so they must not be
    // read once the second dialog below is in use.
    const FindRequest &next = owner.requests[0], &replace = owner.requests[1], &all = owner.requests[2],
                      &term = owner.requests.back();
    EXPECT_EQ(next.notifier, pDlg);
    EXPECT_TRUE(next.findNext);
    EXPECT_TRUE(next.down);
    EXPECT_EQ(next.find, "needle");
    EXPECT_EQ(next.custData, 0x1234);
    EXPECT_TRUE(replace.replace);
    EXPECT_EQ(replace.replaceWith, "thread");
    EXPECT_TRUE(all.replaceAll);
    EXPECT_TRUE(term.terminating);
    // Gone with its window.
    EXPECT_EQ(g_findDialogsAlive, 0);

    // A find text longer than the dialog's buffer is cut, not overrun.
    std::string longText(300, 'x');
    CTestFindDlg *pLong = new CTestFindDlg;
    ASSERT_TRUE(pLong->Create(TRUE, longText.c_str(), nullptr, FR_DOWN, &owner));
    EXPECT_EQ(pLong->GetFindString().GetLength(), 127);
    HWND hLong = pLong->m_hWnd;
    PressButton(hLong, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hLong); }));
    EXPECT_EQ(g_findDialogsAlive, 0);

    // Without an owner there is nothing to send requests to: no dialog.
    CTestFindDlg orphan;
    // This one can stand on the stack, as no window is created whose end would delete the object.
    EXPECT_FALSE(orphan.Create(TRUE, "x", nullptr, FR_DOWN, nullptr));
    EXPECT_EQ(orphan.m_hWnd, nullptr);
}

}  // namespace
