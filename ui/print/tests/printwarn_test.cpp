// The PostScript warning dialog run for real: a thread timer, dispatched by the dialog's
// own modal loop, finds the dialog, reads it and presses its buttons as the user would.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/colourenv.h"
#include "print/job/job.h"
#include "ui/print/printowned.h"
#include "ui/print/dialogs/printwarn.h"
#include "drawing/drivers/postscript/pswarn.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

std::function<void(HWND)> g_script;
bool g_scriptRan = false;
UINT_PTR g_timer = 0;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    if (GetDlgItem(window, IDC_PRINT_WARN_LINE0) && GetDlgItem(window, IDC_PRINT_WARN_DONT_WARN)) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || g_scriptRan) return;
    g_scriptRan = true;
    KillTimer(nullptr, g_timer);
    g_script(dialog);
}

/* Runs `call` while the script waits for the dialog to come up. */
template <typename Call>
auto WithScript(std::function<void(HWND)> script, Call call) {
    g_script = std::move(script);
    g_scriptRan = false;
    g_timer = SetTimer(nullptr, 0, 20, OnTimer);
    auto result = call();
    KillTimer(nullptr, g_timer);
    EXPECT_TRUE(g_scriptRan);
    return result;
}

std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK Inert(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void Press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

class WarningDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        previous_ = PrintSetWarningRunner(nullptr);
        job_ = PrintJobRecordNew();
        PrintRunAttach(job_);  // as the job start does: the warning filter asks through the run
    }
    void TearDown() override {
        PrintJobRecordFree(job_);
        PrintSetWarningRunner(previous_);
    }
    colourtest::ColourConfig config_;
    PrintWarningRunner previous_ = nullptr;
    PrintJobRecord *job_ = nullptr;
};

}  // namespace

TEST_F(WarningDialog, KindTextsAndButtons) {
    // The template's own lines, which a kind outside 1-7 keeps.
    std::vector<std::string> own;
    HWND probe = CreateDialogParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_PRINT_WARNING), nullptr, Inert, 0);
    ASSERT_NE(probe, nullptr);
    for (int i = 0; i < 10; ++i) own.push_back(ItemText(probe, IDC_PRINT_WARN_LINE0 + i));
    DestroyWindow(probe);
    ASSERT_NE(own[0], "");

    const struct {
        int kind, allowSkip, press, answer;
    } cases[] = {
        {1, 1, IDC_PRINT_WARN_SKIP, PRINT_WARN_SKIP},        {3, 0, IDC_PRINT_WARN_CONTINUE, PRINT_WARN_CONTINUE},
        {4, 1, IDC_PRINT_WARN_CONTINUE, PRINT_WARN_CONTINUE}, {7, 1, IDC_PRINT_WARN_CANCEL, PRINT_WARN_CANCEL},
        {8, 1, IDC_PRINT_WARN_CONTINUE, PRINT_WARN_CONTINUE},
        // Skip is disabled: pressing it does nothing, Continue then ends the dialog.
        {2, 0, IDC_PRINT_WARN_SKIP, PRINT_WARN_CONTINUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " press " << c.press);
        job_->failed = 0;
        PrintWarningRequest request = {c.kind, c.allowSkip, job_, 0, 0};
        std::vector<std::string> shown;
        bool skipEnabled = false;
        const int answer = WithScript(
            [&](HWND dialog) {
                for (int i = 0; i < 10; ++i) shown.push_back(ItemText(dialog, IDC_PRINT_WARN_LINE0 + i));
                skipEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_PRINT_WARN_SKIP)) != 0;
                // A disabled button does not end the dialog: Continue does then.
                const bool pressable = IsWindowEnabled(GetDlgItem(dialog, c.press)) != 0;
                Press(dialog, c.press);
                if (!pressable) Press(dialog, IDC_PRINT_WARN_CONTINUE);
            },
            [&] { return ShowPrintWarning(&request); });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(skipEnabled, c.allowSkip != 0);
        EXPECT_EQ(job_->failed, c.answer == PRINT_WARN_CANCEL ? 1 : 0);
        EXPECT_EQ(request.dontWarnAgain, 0);
        ASSERT_EQ(shown.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            const std::string expected =
                c.kind <= 7 ? LoadStr(static_cast<UINT>(IDS_PRINT_WARN_TEXTS + 16 * (c.kind - 1) + i)) : own[i];
            EXPECT_EQ(shown[i], expected) << "line " << i;
        }
        if (c.kind <= 7) {
            EXPECT_NE(shown[0], "");
            EXPECT_NE(shown[0], own[0]);
        }
    }
}

TEST_F(WarningDialog, DoNotWarnAgainReachesTheFilter) {
    // A Level 1 path longer than 1500 points through the engine's warning filter; the user
    // asks for no more warnings, which the job keeps in outputOptions bit 14 (the driver
    // takes the filter out at its next operation).
    struct Sink : UdxDevice {
        Sink() : UdxDevice(nullptr) {}
        int PolyCurve(const UdxStyle *, int, const POINT *, const uint8_t *, const WorldRect *, WorldRect *) override {
            ++paths;
            return 1;
        }
        int paths = 0;
    } sink;
    job_->maxPathPoints = 2000;
    PsWarningFilter filter(nullptr, &sink, PsWarningSettings{300, 60, 1, 0, nullptr, job_});
    std::vector<POINT> points(1600);
    std::vector<uint8_t> nodes(points.size(), 0x40);
    nodes.front() = 0x00;
    nodes.back() = 0x48;
    UdxStyle style = {nullptr, nullptr, nullptr, nullptr, nullptr};
    const WorldRect none = {0, 0, 0, 0};
    bool stayedOpen = false;
    const int result = WithScript(
        [&](HWND dialog) {
            Press(dialog, IDC_PRINT_WARN_DONT_WARN);
            stayedOpen = IsWindow(dialog) && IsDlgButtonChecked(dialog, IDC_PRINT_WARN_DONT_WARN) == BST_CHECKED;
            Press(dialog, IDC_PRINT_WARN_CONTINUE);
        },
        [&] {
            return filter.PolyCurve(&style, static_cast<int>(points.size()), points.data(), nodes.data(), &none,
                                    nullptr);
        });
    filter.RemoveNext();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sink.paths, 1);
    EXPECT_NE(job_->outputOptions & (1u << 14), 0u);
    EXPECT_EQ(job_->failed, 0);
}
