// The font-matching dialog, driven by messages posted to it while it runs modally: a hook on
// the thread's message retrieval sees the dialog come up and replays a script; the question
// box is answered through the message-box seam. Screenshots are kept in the working folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/fonts/tests/fmtestdata.h"
#include "text/dialogs/textdialogs.h"
#include "testsupport/surface.h"
#include "base/base.h"

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new fmaptest::Environment);

constexpr UINT WM_SCRIPT_LOOK = WM_APP + 77;  // ignored by the dialog; the hook acts on it

// One posted step: a message to the dialog or to one of its controls (0: the dialog).
struct Step {
    int control;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The script for one run and what comes back from it. dialog starts null and is filled by the hook
// when it finds the window, which also marks the steps as posted, so a Script object serves a
// single run.
struct Script {
    std::vector<Step> steps;
    std::function<void(HWND)> look;  // run when WM_SCRIPT_LOOK is retrieved
    HWND dialog = nullptr;
    int boxes = 0;
    int answer = IDYES;
};
// The hook and the message box seam are plain callbacks without a context argument, so the running
// script is reached through this global. It is null outside Session::Run.
Script *g_script;
HHOOK g_hook;

// Called by Windows as the thread takes a message from its queue. Messages merely peeked at are
// skipped, since they come by again on removal and a look would then run twice.
LRESULT CALLBACK Retrieved(int code, WPARAM wParam, LPARAM lParam) {
    MSG *msg = reinterpret_cast<MSG *>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && g_script) {
        // The dialog is known by its request list: the first message for a window having that
        // child identifies it. The steps are then posted in one go, and the queue keeps their
        // order.
        if (!g_script->dialog && msg->hwnd && GetDlgItem(msg->hwnd, IDC_FMAP_REQUESTS)) {
            g_script->dialog = msg->hwnd;
            for (const Step &s : g_script->steps) {
                HWND to = s.control ? GetDlgItem(g_script->dialog, s.control) : g_script->dialog;
                PostMessageA(to, s.message, s.wParam, s.lParam);
            }
        }
        // Runs before the marker itself is dispatched, but after the steps posted ahead of it have
        // been retrieved and handled.
        if (msg->message == WM_SCRIPT_LOOK && g_script->look) g_script->look(msg->hwnd);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Stands in for the question box, counts its appearances and returns the script's answer at once.
// Just the button set is compared; icon and other style bits are masked off.
int Answer(HWND, const char *text, const char *caption, UINT style) {
    ++g_script->boxes;
    EXPECT_STREQ(text, LoadStr(IDS_FMAP_ASK_TEXT));
    EXPECT_STREQ(caption, LoadStr(IDS_FMAP_ASK_CAPTION));
    EXPECT_EQ(style & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    return g_script->answer;
}

// LB_SETCURSEL moves the selection without telling the parent, so a script must follow it with
// Notify(IDC_FMAP_REQUESTS, LBN_SELCHANGE). The same holds for CB_SETCURSEL and CBN_SELENDOK on
// the face list.
Step SelectLine(int line) { return {IDC_FMAP_REQUESTS, LB_SETCURSEL, static_cast<WPARAM>(line), 0}; }
Step Notify(int control, int code) { return {0, WM_COMMAND, MAKEWPARAM(control, code), 0}; }
Step Press(int id) { return {0, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0}; }
Step Look() { return {0, WM_SCRIPT_LOOK, 0, 0}; }

// A line holds three columns parted by tabs: requested name, face, and choice flag. LB_GETTEXT is
// given no buffer size, so a line has to fit in 256 bytes with its terminator.
std::string LineText(HWND dialog, int line) {
    char text[256] = "";
    SendDlgItemMessageA(dialog, IDC_FMAP_REQUESTS, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    return text;
}

// Owns the mapper context and the three lists, and frees them on leaving the scope. cancelled
// starts at -1, neither of the values the tests expect, so a resolve that failed to set it would
// be noticed.
struct Session {
    FMapHandle context = nullptr;
    ChunkList *available = nullptr;
    ChunkList *requests = nullptr;
    ChunkList *results = nullptr;
    int cancelled = -1;

    explicit Session(const char *table) {
        // The mapper opens the dialog the program installs.
        FMapSetDialogRunner(FMapRunDialog);
        const std::string path = fmtest::WorkFile(table);
        // A table left by an earlier run would bring its stored substitutions along; without the
        // file, a session starts from the 4 entries the cancel test counts.
        DeleteFileA(path.c_str());
        EXPECT_EQ(FMapOpen(&context, path.c_str()), FMAP_OK);
        // The faces appear in the combo box in this order, behind its two default labels: entries
        // 2, 3 and 4.
        for (const char *name : {"DejaVu Sans,Regular", "Liberation Sans,Bold", "DejaVu Serif,Regular"})
            FMapAddEntry(context, &available, FMAP_TAG_NAME, name, FMAP_TAG_END);
        const uint8_t serif[10] = {2, 6, 6, 3, 5, 6, 5, 2, 2, 4};
        const uint32_t zero = 0, one = 1;
        // Added against name order on purpose of the checks below: results keep the request order,
        // Zeta at 0 and Alpha at 1, while the dialog lists Alpha first.
        FMapAddEntry(context, &requests, FMAP_TAG_NAME, "Zeta Face,Regular", FMAP_TAG_VALUE, &zero, FMAP_TAG_END);
        FMapAddEntry(context, &requests, FMAP_TAG_NAME, "Alpha Face", FMAP_TAG_PANOSE, serif, FMAP_TAG_VALUE, &one,
                     FMAP_TAG_END);
    }
    // FMapResolve runs the dialog modally and returns when it closes, so the script and both hooks
    // must be in place before the call. The message hook is limited to this thread. Afterwards the
    // hooks are removed first and g_script is cleared last.
    void Run(Script &script) {
        g_script = &script;
        g_hook = SetWindowsHookExA(WH_GETMESSAGE, Retrieved, nullptr, GetCurrentThreadId());
        UiMessageBoxHook previous = UiSetMessageBoxHook(Answer);
        results = FMapResolve(context, available, requests, nullptr, 1, 0, &cancelled);
        UiSetMessageBoxHook(previous);
        UnhookWindowsHookEx(g_hook);
        g_script = nullptr;
    }
    // Finds a stored substitution by its exact requested name, or null. The pointer leads into the
    // context's table, so it must not be used after the session ends.
    const FMapSubstitution *Record(const char *requested) {
        for (int i = 0; i < ChunkListCount(context->table->substitutions); ++i) {
            auto *s = static_cast<const FMapSubstitution *>(ChunkListAt(context->table->substitutions, i));
            if (std::strcmp(s->requested, requested) == 0) return s;
        }
        return nullptr;
    }
    // A cancelled run leaves results null. The lists go before the context, because freeing them
    // needs it.
    ~Session() {
        if (results) FMapFreeList(context, results);
        FMapFreeList(context, available);
        FMapFreeList(context, requests);
        FMapClose(context, 0);
    }
};

void Shot(HWND dialog, const char *file) {
    // A modal dialog shows itself once its queue runs empty; the picture is wanted now.
    ShowWindow(dialog, SW_SHOWNA);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // A client rectangle starts at 0, 0, so right and bottom are the size of the surface.
    RECT r;
    GetClientRect(dialog, &r);
    testsupport::DibSurface surface(r.right, r.bottom);
    if (testsupport::CaptureWindow(dialog, surface)) surface.saveBmp(fmtest::WorkFile(file));
}

TEST(MatchDialog, PickAFaceAndKeepIt) {
    Session s("dialog_ok.tbl");
    Script script;
    std::string before, after;
    int comboBefore = -1;
    // Lines are sorted by request name: "Alpha Face" first, "Zeta Face,Regular" second. The
    // combo box lists the two default labels, then the faces.
    script.steps = std::vector<Step>{Look(),
                    SelectLine(1),
                    Notify(IDC_FMAP_REQUESTS, LBN_SELCHANGE),
                    {IDC_FMAP_FACES, CB_SETCURSEL, 3, 0},
                    Notify(IDC_FMAP_FACES, CBN_SELENDOK),
                    Look(),
                    Press(IDOK)};
    // Tells the two looks apart: the first is posted ahead of the edits, the second after them and
    // before OK.
    int looks = 0;
    script.look = [&](HWND dialog) {
        if (looks++ == 0) {
            before = LineText(dialog, 1);
            comboBefore = static_cast<int>(SendDlgItemMessageA(dialog, IDC_FMAP_FACES, CB_GETCURSEL, 0, 0));
            Shot(dialog, "dialog_opened.bmp");
        } else {
            after = LineText(dialog, 1);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FMAP_CHOICE_ON), BST_CHECKED);
            Shot(dialog, "dialog_changed.bmp");
        }
    };
    s.Run(script);
    EXPECT_EQ(looks, 2);
    // The table default label is longer than its column: cut with the ellipsis.
    const std::string label = "DejaVu Sans,Regular (table default)";
    // Both searches land on the same position when there are fewer than two tabs, so the assertion
    // also protects the substrings cut below.
    const size_t tab1 = before.find('\t'), tab2 = before.rfind('\t');
    ASSERT_NE(tab1, tab2) << before;
    EXPECT_EQ(before.substr(0, tab1), "Zeta Face,Regular");
    EXPECT_EQ(before.substr(tab2 + 1), "On");
    const std::string shown = before.substr(tab1 + 1, tab2 - tab1 - 1);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // Without its three dots, the shown text must be a prefix of the full label. The length at
    // which it is cut depends on the font and is not fixed here.
    EXPECT_EQ(label.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
    // Entries 0 and 1 are the default labels, 2 is DejaVu Sans, 3 Liberation Sans and 4 DejaVu
    // Serif. The script later picks 3, hence the Liberation face in the result.
    EXPECT_EQ(comboBefore, 4) << "the first line's face (DejaVu Serif) is selected as the dialog opens";
    EXPECT_EQ(after, "Zeta Face,Regular\tLiberation Sans,Bold\tOn");
    EXPECT_EQ(script.boxes, 1);
    ASSERT_NE(s.results, nullptr);
    EXPECT_EQ(s.cancelled, 0);
    const FMapEntry *r = static_cast<const FMapEntry *>(ChunkListAt(s.results, 0));
    EXPECT_STREQ(r->name, "Liberation Sans,Bold");
    EXPECT_EQ(r->flags, FMAP_CHOICE | FMAP_EDITED);
    const FMapSubstitution *record = s.Record("Zeta Face,Regular");
    ASSERT_NE(record, nullptr) << "Yes stores the edited line";
    EXPECT_STREQ(record->substitute, "Liberation Sans,Bold");
    // A face picked by name is stored as kind 2; the system default is stored as kind 1, as the
    // next test shows.
    EXPECT_EQ(record->kind, 2);
    EXPECT_EQ(s.Record("Alpha Face"), nullptr) << "lines not edited are not stored";
}

TEST(MatchDialog, ChoiceFlagAndDefaultFaces) {
    Session s("dialog_flag.tbl");
    Script script;
    // First line ("Alpha Face"): only the choice flag; second: the system default face.
    script.steps = std::vector<Step>{Press(IDC_FMAP_CHOICE_OFF),
                    SelectLine(1),
                    Notify(IDC_FMAP_REQUESTS, LBN_SELCHANGE),
                    {IDC_FMAP_FACES, CB_SETCURSEL, 1, 0},
                    Notify(IDC_FMAP_FACES, CBN_SELENDOK),
                    Press(IDOK)};
    s.Run(script);
    ASSERT_NE(s.results, nullptr);
    // Index 1, although it is the dialog's first line: results follow the order in which the
    // requests were added.
    const FMapEntry *alpha = static_cast<const FMapEntry *>(ChunkListAt(s.results, 1));
    EXPECT_EQ(alpha->flags, FMAP_EDITED) << "the choice flag cleared";
    const FMapEntry *zeta = static_cast<const FMapEntry *>(ChunkListAt(s.results, 0));
    EXPECT_EQ(zeta->flags, FMAP_CHOICE | FMAP_SYSTEM_DEFAULT | FMAP_EDITED);
    // The system default is not one of the available faces, and its entry carries this all-ones
    // value instead of one of theirs.
    EXPECT_EQ(zeta->matchedValue, 0xFFFFFFFFu);
    EXPECT_EQ(zeta->matchKind, FMAP_KIND_NAME);
    const FMapSubstitution *a = s.Record("Alpha Face");
    ASSERT_NE(a, nullptr);
    // Changing the flag alone counts as an edit, and the stored record then takes the face the
    // line already had.
    EXPECT_STREQ(a->substitute, "DejaVu Serif,Regular") << "the line's current face";
    EXPECT_EQ(a->kind, 2);
    const FMapSubstitution *z = s.Record("Zeta Face,Regular");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->kind, 1);
    EXPECT_STREQ(z->substitute, FMapSystemDefault()->name);
}

TEST(MatchDialog, CancelAndNo) {
    {
        Session s("dialog_cancel.tbl");
        Script script;
        // Entry 4 is the face the first line already has, picked again. Cancel must drop the edit:
        // no result list, and the table as it was.
        script.steps = std::vector<Step>{{IDC_FMAP_FACES, CB_SETCURSEL, 4, 0}, Notify(IDC_FMAP_FACES, CBN_SELENDOK), Press(IDCANCEL)};
        s.Run(script);
        EXPECT_EQ(s.results, nullptr);
        EXPECT_EQ(s.cancelled, 1);
        EXPECT_EQ(ChunkListCount(s.context->table->substitutions), 4) << "nothing stored";
    }
    {
        Session s("dialog_no.tbl");
        Script script;
        // No refuses just the storing: the dialog's choices still come back as results, while the
        // table stays at its 4 entries.
        script.answer = IDNO;
        script.steps = std::vector<Step>{{IDC_FMAP_FACES, CB_SETCURSEL, 4, 0}, Notify(IDC_FMAP_FACES, CBN_SELENDOK), Press(IDOK)};
        s.Run(script);
        ASSERT_NE(s.results, nullptr);
        EXPECT_EQ(script.boxes, 1);
        EXPECT_STREQ(static_cast<const FMapEntry *>(ChunkListAt(s.results, 1))->name, "DejaVu Serif,Regular");
        EXPECT_EQ(ChunkListCount(s.context->table->substitutions), 4);
    }
}

TEST(MatchDialog, FittedText) {
    HDC dc = GetDC(nullptr);
    char out[64];
    // With width to spare nothing is cut, so the one change is that runs of blanks shrink to a
    // single blank.
    FMapFitText(dc, "Two  blanks   here", out, sizeof out, "...", 10000);
    EXPECT_STREQ(out, "Two blanks here");
    FMapFitText(dc, "A rather long face name that cannot fit", out, sizeof out, "...", 60);
    SIZE extent;
    GetTextExtentPoint32A(dc, out, static_cast<int>(std::strlen(out)), &extent);
    // The fitted text, dots included, must measure strictly less than the limit of 60.
    EXPECT_LT(extent.cx, 60);
    const size_t n = std::strlen(out);
    // Needed before the lines below: with fewer than 3 characters, n - 3 would wrap round, size_t
    // being unsigned.
    ASSERT_GT(n, 3u);
    EXPECT_STREQ(out + n - 3, "...");
    EXPECT_EQ(std::string(out, n - 3), std::string("A rather long face name").substr(0, n - 3));
    // Not even the dots fit in one pixel, yet they are returned whole rather than an empty string.
    FMapFitText(dc, "Wide", out, sizeof out, "...", 1);
    EXPECT_STREQ(out, "...");
    ReleaseDC(nullptr, dc);
}

}  // namespace
