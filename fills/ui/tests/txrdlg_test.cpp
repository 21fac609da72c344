// The texture dialog worked from inside its modal loops with the procedural engine and
// its styles file: Options shows repaired values, Preview varies only the toggled
// parameters, a number above its maximum is clamped in box and texture record, Save As into a new
// library and Delete of its only texture, the owner notices, OK and Cancel, the tile
// file mode, and a broken engine that raises no box while the preview repaints.
#include "fills/ui/txrdlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "resources/resource.h"
#include "fills/ui/clrui.h"
#include "ui/colour/colourui.h"
#include "ui/framework/framework.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "base/base.h"
#include "fills/fills.h"

namespace {

// Scripts keyed by dialog template id. Run blocks until the dialog ends, so a test stores here the
// steps it wants done inside the modal loop before it calls Run. The lambdas capture the test's
// locals by reference, which works because Run returns before those locals go away.
std::map<int, std::function<void(HWND)>> g_scripts;
// The wParam and lParam of each TXD_NOTICE in order of arrival; the tests look only at the second
// value, the kind of notice.
std::vector<std::pair<WPARAM, LPARAM>> g_notices;
std::vector<HWND> g_finished;

// SendMessage returns only when the dialog has handled the command, including a nested modal
// dialog it opens, so the next line of a script already sees the outcome. The message goes to the
// dialog itself, so a disabled button would not stop it.
void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

/* The last step of a script: the button that ends the dialog. */
void Finish(HWND dialog, int id) {
    // Noting the dialog keeps Shown from calling EndDialog again with 2 over the result the button
    // gave.
    g_finished.push_back(dialog);
    Click(dialog, id);
}

// Runs the script registered for the template; a dialog without one is ended at once. Calls nest:
// the edit script clicks Options, and that dialog comes through here while the outer call is still
// on the stack. That is why finished dialogs are kept in a list and not in a single flag.
void Shown(HWND dialog, int templateId) {
    auto found = g_scripts.find(templateId);
    if (found != g_scripts.end()) found->second(dialog);
    // A script that stopped early still lets the modal loop end.
    bool finished = false;
    for (HWND d : g_finished) finished |= d == dialog;
    // A failing ASSERT inside a script returns only from the lambda and so skips Finish; without
    // this call the modal loop would wait forever for a user.
    if (!finished) EndDialog(dialog, 2);
}

// The lock is given back before the caller reads anything, so the pointer is good only while the
// dialog and its record exist. Scripts keep it across clicks to see the dialog's working values
// change.
TextureDialogRecord *RecordOf(HWND dialog) {
    auto *r = static_cast<TextureDialogRecord *>(WinLockData(dialog));
    WinUnlockData(dialog);
    return r;
}

std::string ItemText(HWND dialog, int id) {
    char text[128] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Tests the control's own style bit. IsWindowVisible would also answer false for a shown control
// whose dialog is still hidden, and the broken engine test asks before it shows the dialog. An id
// with no control counts as not visible.
bool Visible(HWND dialog, int id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == TXD_NOTICE) g_notices.emplace_back(w, l);
    return DefWindowProcA(hwnd, message, w, l);
}

// Gives each test a fresh styles file, a colour context, an owner window that collects notices,
// and a fill holding the Bricks texture.
class TextureDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        // The styles file has to be in the custom folder before TxrLibInit looks for it. FALSE
        // lets the copy replace one that a previous test changed or left behind.
        ASSERT_TRUE(CopyFileA("tessivan.txr", (install_.custom() + "\\tessivan.txr").c_str(), FALSE));
        // The result is not checked because the file may well not exist.
        DeleteFileA((install_.custom() + "\\library.txr").c_str());
        ASSERT_EQ(TxrLibInit(), 1);
        MruControlRegisterClass();
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        context_.colorContext = colours_;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TextureTestOwner";
        // From the second test in the same process on, this fails because the class exists
        // already; the earlier registration has the same window procedure, so the result can be
        // ignored.
        RegisterClassA(&wc);
        owner_ = CreateWindowA("TextureTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        std::memset(&fill_, 0, sizeof fill_);
        fill_.type = FILL_TEXTURE;
        TextureSpec &spec = fill_.texture.description;
        // These two values are what the Options test expects to see again after it has spoiled
        // them.
        spec.resolution = 120;
        spec.maxTileWidth = 257;
        std::strcpy(spec.texture, "Bricks");
        ASSERT_EQ(TxrReload(&spec), 1);
        g_scripts.clear();
        g_notices.clear();
        g_finished.clear();
        TxrDialogSetShownHook(Shown);
        // What the colour context reported about this machine is not the dialog's.
        baseline_ = boxes_.boxes().size();
    }
    // Leaves out the boxes recorded before SetUp ended, so index 0 is the first box of the test
    // itself. Each call builds a new copy, so a script can call it again to see boxes added since.
    std::vector<testsupport::RecordedBox> Boxes() const {
        return std::vector<testsupport::RecordedBox>(boxes_.boxes().begin() + static_cast<long>(baseline_),
                                                     boxes_.boxes().end());
    }
    // Google Test calls this even when an ASSERT in SetUp failed, hence the null checks. The
    // scripts are dropped because they refer to locals of a test body that has already returned.
    void TearDown() override {
        for (const auto &box : Boxes()) std::printf("box: %s\n", box.text.c_str());
        TxrDialogSetShownHook(nullptr);
        g_scripts.clear();
        if (owner_ != nullptr) DestroyWindow(owner_);
        if (colours_ != nullptr) ClrUIDestroy(colours_);
    }
    int Run() { return TxrEditDialog(owner_, &context_, &fill_); }

    outlinetest::Installation install_{"txrdlg"};
    testsupport::MessageBoxRecorder boxes_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext context_ = {};
    HWND owner_ = nullptr;
    FillRecord fill_;
    size_t baseline_ = 0;
};

// Starts from a resolution of 0 and a width of 20, both unusable, and expects Options to show 120
// and 257 instead.
TEST_F(TextureDialog, OptionsShowRepairedValuesAndOkCopiesBack) {
    fill_.texture.description.resolution = 0;
    fill_.texture.description.maxTileWidth = 20;
    std::string resolution, width, memory;
    g_scripts[IDD_TXR_OPTIONS] = [&](HWND options) {
        resolution = ItemText(options, TXO_RESOLUTION);
        width = ItemText(options, TXO_TILE_WIDTH);
        memory = ItemText(options, TXO_MEMORY);
        SetDlgItemTextA(options, TXO_TILE_WIDTH, "20");
        // Setting the text from code does not make the combo box report an edit, so the
        // notification that rechecks the OK button is sent by hand.
        SendMessageA(options, WM_COMMAND, MAKEWPARAM(TXO_TILE_WIDTH, CBN_EDITCHANGE), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(options, IDOK))) << "a width below 33";
        SetDlgItemTextA(options, TXO_TILE_WIDTH, "513");
        SendMessageA(options, WM_COMMAND, MAKEWPARAM(TXO_TILE_WIDTH, CBN_EDITCHANGE), 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(options, IDOK)));
        Finish(options, IDOK);
    };
    g_scripts[IDD_TXR_EDIT] = [&](HWND dialog) {
        EXPECT_TRUE(Visible(dialog, TXD_OPTIONS));
        Click(dialog, TXD_OPTIONS);
        // OK in Options changes the edit dialog's record at once; the caller's fill gets 513 only
        // after OK in the edit dialog too.
        EXPECT_EQ(RecordOf(dialog)->spec.maxTileWidth, 513);
        Finish(dialog, IDOK);
    };
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(resolution, "120");
    EXPECT_EQ(width, "257");
    // Only the last three digits are looked for, so the thousands separator does not matter.
    EXPECT_NE(memory.find("147"), std::string::npos) << memory;  // 257 x 257 x 3 = 198,147
    EXPECT_EQ(fill_.texture.description.maxTileWidth, 513);
    EXPECT_EQ(fill_.texture.description.resolution, 120);
    ASSERT_GE(g_notices.size(), 3u);
    EXPECT_EQ(g_notices.front().second, TXD_NOTICE_OPEN);
    EXPECT_EQ(g_notices.back().second, 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TextureDialog, PreviewVariesOnlyToggledParametersAndClamps) {
    std::vector<std::vector<int16_t>> seen;
    auto snapshot = [&](HWND dialog) {
        const TextureDialogRecord *r = RecordOf(dialog);
        std::vector<int16_t> v;
        // Each parameter adds four values, so parameter n starts at index 4 * n of the snapshot.
        for (int n = 0; n < r->spec.paramCount; ++n) v.insert(v.end(), r->spec.params[n], r->spec.params[n] + 4);
        seen.push_back(v);
    };
    int16_t clamped = 0;
    std::string shown;
    g_scripts[IDD_TXR_EDIT] = [&](HWND dialog) {
        TextureDialogRecord *r = RecordOf(dialog);
        ASSERT_STREQ(r->spec.style, "bricks");
        ASSERT_EQ(r->spec.paramCount, 5);
        EXPECT_EQ(ItemText(dialog, TXD_STYLE_LABEL), "Style Name: Bricks");
        EXPECT_FALSE(Visible(dialog, TXD_NUMBER + 3)) << "rows 3 to 5 are unused";
        snapshot(dialog);
        Click(dialog, TXD_PREVIEW_BUTTON);
        snapshot(dialog);
        Click(dialog, TXD_PREVIEW_BUTTON);
        snapshot(dialog);
        // Brick width (slot 0) allows 4 to 200.
        NumboxSetValue(dialog, TXD_NUMBER, 999, UNIT_PLAIN);
        // 999 lies above the maximum of 200. After the next Preview both the record and the box
        // must read 200.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(TXD_NUMBER, 15), reinterpret_cast<LPARAM>(GetDlgItem(dialog, TXD_NUMBER)));
        Click(dialog, TXD_PREVIEW_BUTTON);
        clamped = r->spec.params[0][0];
        // The text the box shows is its edit field's.
        char text[32] = "";
        HWND box = GetDlgItem(dialog, TXD_NUMBER);
        // The number box may keep its text in a child edit; if there is none, the text of the box
        // itself is read.
        HWND edit = FindWindowExA(box, nullptr, "Edit", nullptr);
        GetWindowTextA(edit != nullptr ? edit : box, text, sizeof text);
        shown = text;
        Finish(dialog, IDCANCEL);
    };
    const TextureSpec before = fill_.texture.description;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::memcmp(&before, &fill_.texture.description, sizeof before), 0) << "Cancel leaves the fill alone";
    ASSERT_EQ(seen.size(), 3u);
    // Parameter order: width, height, mortar (toggled), bricks colour (toggled), mortar colour.
    auto slice = [](const std::vector<int16_t> &v, int n, int count) {
        // For example, n = 3 with count 3 gives elements 12 to 14, the first three values of the
        // bricks colour.
        return std::vector<int16_t>(v.begin() + 4 * n, v.begin() + 4 * n + count);
    };
    for (int n : {0, 1, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(slice(seen[0], n, 3), slice(seen[1], n, 3));
        EXPECT_EQ(slice(seen[1], n, 3), slice(seen[2], n, 3));
    }
    std::vector<int16_t> toggled1 = slice(seen[1], 2, 1), toggled2 = slice(seen[2], 2, 1);
    auto colour1 = slice(seen[1], 3, 3), colour2 = slice(seen[2], 3, 3);
    // Mortar and colour are compared as one list of four values, so one of them may come out the
    // same twice without failing the test.
    toggled1.insert(toggled1.end(), colour1.begin(), colour1.end());
    toggled2.insert(toggled2.end(), colour2.begin(), colour2.end());
    EXPECT_NE(toggled1, toggled2) << "two presses give two variations";
    EXPECT_EQ(clamped, 200);
    EXPECT_EQ(shown, "200");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TextureDialog, SaveIntoNewLibraryThenDeleteIt) {
    g_scripts[IDD_TXR_SAVE] = [&](HWND save) {
        // The first OK is refused with a box and the Save dialog stays open, so only the library
        // name has to be replaced before the second OK.
        SetDlgItemTextA(save, TXS_LIBRARY, "Styles");
        SetDlgItemTextA(save, TXS_NAME, "Wall");
        Click(save, IDOK);
        ASSERT_EQ(Boxes().size(), 1u) << "the styles library is refused";
        SetDlgItemTextA(save, TXS_LIBRARY, "Fresh");
        Finish(save, IDOK);
    };
    g_scripts[IDD_TXR_EDIT] = [&](HWND dialog) {
        Click(dialog, TXD_SAVE_AS);
        TextureDialogRecord *r = RecordOf(dialog);
        EXPECT_STREQ(r->spec.library, "Fresh");
        EXPECT_STREQ(r->spec.texture, "Wall");
        EXPECT_EQ(TxrCountLibraries(), 2);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, TXD_DELETE)));
        EXPECT_EQ(SendDlgItemMessageA(dialog, TXD_LIBRARIES, CB_GETCOUNT, 0, 0), 2);
        char last[TXR_NAME_SIZE];
        TxrGetLibraryLastUsed("Fresh", last);
        EXPECT_STREQ(last, "Wall");
        // Delete asks first, which makes the second recorded box. Saving and deleting act on the
        // libraries at once, so the Cancel that follows does not undo them.
        Click(dialog, TXD_DELETE);
        EXPECT_STREQ(r->spec.library, "") << "the emptied library is gone";
        EXPECT_STREQ(r->spec.texture, "Bricks");
        EXPECT_EQ(TxrCountLibraries(), 1);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, TXD_DELETE)));
        Finish(dialog, IDCANCEL);
    };
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_NE(Boxes()[1].text.find("Wall"), std::string::npos);
    bool saveNotice = false;
    for (const auto &n : g_notices) saveNotice |= n.second == TXD_NOTICE_SAVE_AS;
    EXPECT_TRUE(saveNotice);
}

TEST_F(TextureDialog, AMissingStylesFileIsToldOnceWithItsPlace) {
    const std::string styles = install_.custom() + "\\tessivan.txr";
    ASSERT_TRUE(DeleteFileA(styles.c_str()));
    // The library has to be read again after the file is deleted, as SetUp had already loaded it.
    // The quiet variant must leave no box, or the count of one below would be wrong.
    ASSERT_EQ(TxrLibInitQuiet(), 0);
    TxrBeginAction();  // a new action: nothing told yet
    bool opened = false;
    g_scripts[IDD_TXR_EDIT] = [&](HWND dialog) {
        opened = true;
        Finish(dialog, IDCANCEL);
    };
    const FillRecord before = fill_;
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(std::memcmp(&before, &fill_, sizeof fill_), 0) << "the fill is left alone";
    const std::vector<testsupport::RecordedBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "one message, not one for the start and one for the dialog";
    char expected[512];
    std::snprintf(expected, sizeof expected, LoadStr(IDS_TXR_NO_STYLES), styles.c_str());
    // The configuration gives the folder in capitals.
    EXPECT_EQ(lstrcmpiA(boxes[0].text.c_str(), expected), 0)
        << boxes[0].text << "\nthe message says where the file belongs: " << expected;
}

TEST_F(TextureDialog, BrokenEngineRaisesNoBoxWhileRepainting) {
    // The styles file names an engine that is not there.
    const std::string styles = install_.custom() + "\\tessivan.txr";
    WritePrivateProfileStringA(".bricks", "F0", "nothere.dll, 3, P0", styles.c_str());
    // With all names null this call flushes the cached profile, so the changed engine line is in
    // the file before it is read.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, styles.c_str());
    context_.tileFileMode = 1;
    g_scripts[IDD_TXR_EDIT] = [&](HWND dialog) {
        EXPECT_FALSE(Visible(dialog, TXD_OPTIONS)) << "tile file mode";
        ShowWindow(dialog, SW_SHOW);  // painting reaches shown windows only
        HWND preview = GetDlgItem(dialog, TXD_PREVIEW);
        for (int i = 0; i < 3; ++i) {
            InvalidateRect(preview, nullptr, FALSE);
            // UpdateWindow paints immediately; without it the three invalidations would merge into
            // a single paint.
            UpdateWindow(preview);
        }
        // Focus moving through the lists is no action either.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(TXD_TEXTURES, LBN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, TXD_TEXTURES)));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(TXD_LIBRARIES, CBN_SETFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, TXD_LIBRARIES)));
        EXPECT_TRUE(Boxes().empty()) << "no box from painting or focus changes";
        Click(dialog, TXD_PREVIEW_BUTTON);
        EXPECT_EQ(Boxes().size(), 1u) << "one box for the action";
        Finish(dialog, IDCANCEL);
    };
    Run();
    // Checked again after the dialog has closed, so a box raised while closing would be caught as
    // well.
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
