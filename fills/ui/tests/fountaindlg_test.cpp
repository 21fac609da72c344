// The fountain-fill dialog worked from inside its modal loop: kind changes reset the
// centre or the angle, the steps box stores automatic steps for the default, a Ctrl drag
// in the preview snaps the angle, OK and Cancel answers with the part edited in place,
// the open and close notices, presets chosen, added and replaced (the file follows),
// custom stops added through the markers control, the position box and clicks on the
// blend area. One screenshot (fountaindlg.bmp) is kept and its preview pixels checked.
#include "fills/ui/fountaindlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "fills/ui/clrui.h"
#include "fills/ui/ffmarkers.h"
#include "fills/ui/ffpresetbox.h"
#include "ui/framework/framework.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "base/base.h"
#include "testsupport/surface.h"
#include "fills/fills.h"

namespace {

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

std::function<void(HWND)> g_script;
bool g_finished = false;
std::vector<std::pair<WPARAM, LPARAM>> g_notices;

/* The script ends the dialog itself; one that stops early (a failed assertion) still
 * lets the modal loop end. */
void RunScript(HWND dialog) {
    g_finished = false;
    g_script(dialog);
    if (!g_finished) EndDialog(dialog, 0);
}

void Finish(HWND dialog, int button) {
    g_finished = true;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Choose(HWND dialog, int id, int index) {
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int32_t Unit(int id) { return id == FFD_ANGLE ? UNIT_PLAIN : UNIT_PLAIN_16; }

/* A value typed into a number box and committed. */
void Type(HWND dialog, int id, double value) {
    NumboxSetValue(dialog, id, value, Unit(id));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 15), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

double Shown(HWND dialog, int id) { return NumboxGetValue(dialog, id, Unit(id)); }

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
/* Shown by the dialog (which itself may not be on the screen yet). */
bool Visible(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Visible(HWND dialog, int id) { return Visible(GetDlgItem(dialog, id)); }

FountainDialogRecord *RecordOf(HWND dialog) {
    auto *r = static_cast<FountainDialogRecord *>(WinLockData(dialog));
    WinUnlockData(dialog);
    return r;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == FFD_NOTICE) g_notices.emplace_back(w, l);
    return DefWindowProcA(hwnd, message, w, l);
}

class FountainDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        MruControlRegisterClass();
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        for (int i = 0; i < 8; ++i) {
            const ClrColor c = Rgb(30 * i, 200 - 20 * i, 60);
            PalAppendColor(colours_, &c, "c");
        }
        context_.colorContext = colours_;
        context_.defaultSteps = 50;
        context_.maxSteps = 256;
        context_.constrainAngle = 15000000;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FountainTestOwner";
        RegisterClassA(&wc);
        owner_ = CreateWindowA("FountainTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        part_ = static_cast<FountainFill *>(std::calloc(1, sizeof(FountainFill)));
        part_->kind = FOUNTAIN_LINEAR;
        part_->midPoint = 50;
        part_->stopCount = 2;
        part_->stops[0].color = Rgb(255, 0, 0);
        part_->stops[1].color = Rgb(0, 0, 255);
        part_->stops[1].position = 100;
        FountainDialogSetShownHook(RunScript);
        g_notices.clear();
    }
    void TearDown() override {
        FountainDialogSetShownHook(nullptr);
        if (owner_ != nullptr) DestroyWindow(owner_);
        std::free(part_);
        UnloadFillDialogResources();
        if (colours_ != nullptr) ClrUIDestroy(colours_);
    }
    /* The dialog's own questions (colour conversions may raise boxes of their own). */
    int Questions() const {
        int n = 0;
        for (const auto &box : boxes_.boxes()) n += box.caption == "Fountain Fill";
        return n;
    }
    int Run(std::function<void(HWND)> script) {
        g_script = std::move(script);
        return FountainDialogRun(owner_, &context_, part_);
    }

    outlinetest::Installation install_{"fountaindlg"};
    testsupport::MessageBoxRecorder boxes_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext context_ = {};
    HWND owner_ = nullptr;
    FountainFill *part_ = nullptr;
};

TEST_F(FountainDialog, KindsStepsAndAngleDragThenOk) {
    part_->kind = FOUNTAIN_CONICAL;
    part_->angle = 30000000;
    part_->centreX = 20;
    part_->centreY = -10;
    const int answer = Run([&](HWND d) {
        EXPECT_EQ(Shown(d, FFD_ANGLE), 30.0);
        EXPECT_EQ(Shown(d, FFD_CENTRE_X), 20.0);
        EXPECT_FALSE(Enabled(d, FFD_STEPS));  // automatic steps
        EXPECT_FALSE(Enabled(d, FFD_EDGE_PAD));
        EXPECT_TRUE(Enabled(d, FFD_ANGLE));

        Choose(d, FFD_KIND, 0);  // linear: the centre goes back to 0, 0
        EXPECT_EQ(part_->kind, FOUNTAIN_LINEAR);
        EXPECT_EQ(part_->centreX, 0);
        EXPECT_EQ(part_->centreY, 0);
        EXPECT_EQ(part_->angle, 30000000);
        EXPECT_EQ(Shown(d, FFD_CENTRE_X), 0.0);
        EXPECT_FALSE(Enabled(d, FFD_CENTRE_X));
        EXPECT_TRUE(Enabled(d, FFD_EDGE_PAD));

        // A Ctrl drag towards 47 degrees snaps to 45.
        HWND preview = GetDlgItem(d, FFD_PREVIEW);
        RECT c;
        GetClientRect(preview, &c);
        const int cx = c.right / 2, cy = c.bottom / 2;
        SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(cx + 30, cy - 32));
        SendMessageA(preview, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(cx + 30, cy - 32));
        EXPECT_EQ(part_->angle, 45000000);
        EXPECT_EQ(Shown(d, FFD_ANGLE), 45.0);

        Choose(d, FFD_KIND, 1);  // radial: the angle goes back to 0
        EXPECT_EQ(part_->angle, 0);
        EXPECT_FALSE(Enabled(d, FFD_ANGLE));
        EXPECT_TRUE(Enabled(d, FFD_CENTRE_Y));

        // Dragging the centre beyond the preview clamps it; Ctrl keeps multiples of 10.
        SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(cx + 3 * c.right, cy + 7));
        EXPECT_EQ(part_->centreX, 100);
        EXPECT_EQ(part_->centreY, 0);
        SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cx - 3 * c.right, cy - c.bottom / 4));
        SendMessageA(preview, WM_LBUTTONUP, 0, MAKELPARAM(cx - 3 * c.right, cy - c.bottom / 4));
        EXPECT_EQ(part_->centreX, -100);
        EXPECT_NEAR(part_->centreY, 25, 1);
        EXPECT_EQ(Shown(d, FFD_CENTRE_X), -100.0);
        EXPECT_EQ(Shown(d, FFD_CENTRE_Y), part_->centreY);

        // Typing 20 fixes the steps; typing the default makes them automatic again.
        Click(d, FFD_LOCK);
        EXPECT_EQ(part_->steps, 50);
        EXPECT_TRUE(Enabled(d, FFD_STEPS));
        Type(d, FFD_STEPS, 50);
        EXPECT_EQ(part_->steps, 0);
        Type(d, FFD_STEPS, 20);
        EXPECT_EQ(part_->steps, 20);
        Type(d, FFD_CENTRE_X, -35);
        Type(d, FFD_EDGE_PAD, 12);
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(part_->kind, FOUNTAIN_RADIAL);
    EXPECT_EQ(part_->steps, 20);
    EXPECT_EQ(part_->centreX, -35);
    EXPECT_EQ(part_->edgePad, 12);
    // Opening and closing were told to the owner.
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_NE(g_notices[0].first, 0u);
    EXPECT_NE(g_notices[0].second, 0);
    EXPECT_EQ(g_notices[1].first, g_notices[0].first);
    EXPECT_EQ(g_notices[1].second, 0);
}

TEST_F(FountainDialog, CancelAnswersZeroWithThePartEditedInPlaceAndScreenshot) {
    const int answer = Run([&](HWND d) {
        Type(d, FFD_EDGE_PAD, 30);
        EXPECT_EQ(part_->edgePad, 30);
        Type(d, FFD_EDGE_PAD, 0);

        // The preview: red on the left, blue on the right.
        ShowWindow(d, SW_SHOW);
        UpdateWindow(d);
        RECT client;
        GetClientRect(d, &client);
        testsupport::DibSurface shot(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(d, shot));
        shot.saveBmp("fountaindlg.bmp");
        RECT p;
        GetClientRect(GetDlgItem(d, FFD_PREVIEW), &p);
        MapWindowPoints(GetDlgItem(d, FFD_PREVIEW), d, reinterpret_cast<POINT *>(&p), 2);
        const int y = (p.top + p.bottom) / 2;
        const COLORREF left = shot.pixel(p.left + 3, y), right = shot.pixel(p.right - 4, y);
        EXPECT_GE(GetRValue(left), 200) << std::hex << left;
        EXPECT_LE(GetBValue(left), 60) << std::hex << left;
        EXPECT_GE(GetBValue(right), 200) << std::hex << right;
        EXPECT_LE(GetRValue(right), 60) << std::hex << right;
        EXPECT_EQ(shot.pixel(p.left, y), RGB(0, 0, 0));  // the frame
        Type(d, FFD_EDGE_PAD, 25);
        Finish(d, IDCANCEL);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(part_->edgePad, 25);  // the dialog edits in place; callers pass a copy
}

TEST_F(FountainDialog, PresetsChosenAddedAndReplaced) {
    part_->kind = FOUNTAIN_SQUARE;
    part_->blend = 3;
    part_->stopCount = 3;
    part_->stops[2] = part_->stops[1];
    part_->stops[1].color = Rgb(0, 255, 0);
    part_->stops[1].position = 40;
    const int answer = Run([&](HWND d) {
        EXPECT_TRUE(IsDlgButtonChecked(d, FFD_CUSTOM));
        EXPECT_FALSE(Visible(d, FFD_FIRST_PICKER));
        // No presets file: the one built-in blend, black to white.
        ASSERT_EQ(SendDlgItemMessageA(d, FFD_PRESET_BOX, CB_GETCOUNT, 0, 0), 1);
        Choose(d, FFD_PRESET_BOX, 0);
        EXPECT_EQ(part_->kind, FOUNTAIN_LINEAR);
        EXPECT_EQ(part_->blend, 0);
        EXPECT_EQ(part_->stopCount, 2);
        EXPECT_EQ(part_->stops[0].color.model, CLR_CMYK_PERCENT);
        EXPECT_EQ(RecordOf(d)->markerCount, 2);
        EXPECT_TRUE(Visible(d, FFD_FIRST_PICKER));
        EXPECT_FALSE(Visible(d, FFD_STOP_PICKER));
        EXPECT_EQ(SendDlgItemMessageA(d, FFD_KIND, CB_GETCURSEL, 0, 0), 0);

        Choose(d, FFD_KIND, 2);
        SetDlgItemTextA(d, FFD_PRESET_BOX, "Mine");
        Click(d, FFD_PRESET_ADD);
        EXPECT_EQ(SendDlgItemMessageA(d, FFD_PRESET_BOX, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(Questions(), 0);
        // The same name in other letters asks before replacing.
        Choose(d, FFD_KIND, 3);
        SetDlgItemTextA(d, FFD_PRESET_BOX, "MINE");
        Click(d, FFD_PRESET_ADD);
        EXPECT_EQ(Questions(), 1);
        EXPECT_EQ(SendDlgItemMessageA(d, FFD_PRESET_BOX, CB_GETCOUNT, 0, 0), 2);
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    // The file was written when the dialog closed: the replaced preset is square.
    FountainDialogRecord reread = {};
    EXPECT_EQ(FfpLoad(&reread), 1);
    ASSERT_EQ(RecListGetCount(reread.presets), 2);
    bool foundSquare = false;
    for (int i = 0; i < 2; ++i) {
        uint8_t record[FFP_RECORD_MAX];
        ASSERT_GT(RecListGetCopy(reread.presets, i, record, sizeof record), 0);
        const auto *part = reinterpret_cast<const FountainFill *>(record + FFP_NAME_SIZE);
        if (_stricmp(reinterpret_cast<const char *>(record), "mine") == 0) foundSquare = part->kind == FOUNTAIN_SQUARE;
    }
    EXPECT_TRUE(foundSquare);
    RecListDestroy(reread.presets);
}

TEST_F(FountainDialog, CustomStopsFromTheMarkersThePositionBoxAndTheBlendArea) {
    part_->blend = 3;
    part_->stops[0].color = Rgb(0, 0, 0);
    part_->stops[1].color = Rgb(200, 200, 200);
    const int answer = Run([&](HWND d) {
        HWND markers = FindWindowExA(d, nullptr, MARKERS_CLASS_NAME, nullptr);
        ASSERT_NE(markers, nullptr);
        EXPECT_TRUE(Visible(markers));
        EXPECT_FALSE(Visible(d, FFD_DIRECT));
        FountainDialogRecord *r = RecordOf(d);
        ASSERT_GT(r->track.right - r->track.left, 50);
        auto xOf = [r](int p) { return r->track.left + (p * (r->track.right - r->track.left) + 99) / 100; };

        // A double click on empty track adds a stop with the blend's colour there.
        SendMessageA(markers, WM_LBUTTONDBLCLK, 0, MAKELPARAM(xOf(50), 2));
        ASSERT_EQ(part_->stopCount, 3);
        EXPECT_EQ(part_->stops[1].position, 50);
        EXPECT_NEAR(part_->stops[1].color.comp[CLR_RED], 100, 8);
        EXPECT_EQ(Shown(d, FFD_POSITION), 50.0);
        EXPECT_TRUE(Enabled(d, FFD_POSITION));

        // With the left end selected, typing 40 adds a stop at 40.
        SendMessageA(markers, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
        EXPECT_EQ(r->selected[0], 1);
        Type(d, FFD_POSITION, 40);
        ASSERT_EQ(part_->stopCount, 4);
        EXPECT_EQ(part_->stops[1].position, 40);

        // A double click on the blend area under the markers acts on them too.
        RECT area;
        GetWindowRect(markers, &area);
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&area), 2);
        POINT below = {area.left + xOf(80), area.bottom + 4};
        SendMessageA(d, WM_LBUTTONDBLCLK, 0, MAKELPARAM(below.x, below.y));
        ASSERT_EQ(part_->stopCount, 5);
        EXPECT_EQ(part_->stops[3].position, 80);

        // A palette pick recolours the selected stop.
        SendMessageA(d, 0x4800, 2, 0);
        ClrColor entry;
        ASSERT_TRUE(PalGetColor(colours_, PalGetType(colours_), 2, &entry, nullptr));
        EXPECT_EQ(std::memcmp(&part_->stops[3].color, &entry, sizeof entry), 0);
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(part_->stopCount, 5);
    EXPECT_EQ(part_->stops[4].position, 100);
}

}  // namespace
