// The options dialog run modally from the resource library: the values it was given
// shown in its controls, typed values clamped to their ranges, OK storing the values
// in the preferences only when the user says Yes (and closing with IDOK either way),
// Cancel storing nothing, the restore button reloading the preferences, the
// sample-data box switching the label buttons, and colours chosen in the dialog read
// back from the preferences in their text form.
//
// Every run is driven from inside the dialog by a posted message and ended by the
// test (OK or Cancel); a timer ends a run that the test failed to end. The question
// goes to a recorder.
#include "app/prefsdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "ui/framework/framework.h"
#include "app/tests/keepresources.h"
#include "testsupport/msgboxes.h"
#include "app/prefs.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

::testing::Environment *const g_keep = ::testing::AddGlobalTestEnvironment(new apptest::KeepResources);

// WindowProc takes this message before COptionsDlg sees it, so the number must not be one the
// dialog uses itself. The same holds for the timer id below.
constexpr UINT kRunScript = WM_APP + 21;
constexpr UINT_PTR kSafetyTimer = 0x5A21;

// The dialog with a script that runs once it is shown.
class ScriptedOptions : public COptionsDlg {
public:
    using COptionsDlg::COptionsDlg;
    // May be left empty: the run still counts as started, but then nothing ends the dialog except
    // the timer.
    std::function<void(ScriptedOptions &)> script;
    bool ran = false;
    bool timedOut = false;

    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // The number box is a window around an edit control, and the text belongs to that inner edit.
    std::string NumberText(int id) const {
        char text[64] = "";
        ::GetWindowTextA(::GetDlgItem(Item(id), NBX_EDIT_ID), text, sizeof text);
        return text;
    }
    // Setting an edit's text clears its modified flag, so the flag is set afterwards to make the
    // text look typed. The order matters. The assertion leaves only this helper; the script that
    // called it carries on.
    void TypeNumber(int id, const char *text) {
        HWND edit = ::GetDlgItem(Item(id), NBX_EDIT_ID);
        ASSERT_NE(edit, nullptr) << id;
        ::SetWindowTextA(edit, text);
        ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    }
    // A click as the button reports it: its new state, then its command.
    void ClickCheck(int id, bool checked) {
        ::SendMessageA(Item(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        // BM_SETCHECK tells the parent nothing, so the command has to be sent separately for the
        // dialog to react.
        Command(id);
    }
    // Sent, not posted: the dialog's handler has finished when this returns, and a script can look
    // at the controls at once.
    void Command(int id) {
        ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    bool Checked(int id) const { return ::SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != FALSE; }
    // Gives CB_ERR, which is -1, when no entry is chosen.
    int ComboSelection() const {
        return static_cast<int>(::SendMessageA(Item(IDC_OPT_UNIT), CB_GETCURSEL, 0, 0));
    }
    // CB_SETCURSEL sends no selection-change notice, so the dialog learns of the choice only by
    // reading the box.
    void ChooseUnit(int index) {
        ::SendMessageA(Item(IDC_OPT_UNIT), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    // The range message or the question has been shown to the recorder and answered by the time
    // this returns. The dialog may still be open then, as it is after a number was brought into
    // range.
    void Ok() { ::SendMessageA(m_hWnd, WM_COMMAND, IDOK, 0); }
    void Cancel() { ::SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0); }

protected:
    // The base class runs first so that the controls are filled. The script is posted instead of
    // called, which delays it until the dialog takes messages, after this function has returned.
    // The timer allows 15 seconds.
    BOOL OnInitDialog() override {
        BOOL result = COptionsDlg::OnInitDialog();
        PostMessage(kRunScript);
        SetTimer(kSafetyTimer, 15000, nullptr);
        return result;
    }
    // The flag ran is set before the script, so that a script that ends the dialog, or leaves
    // early on an assertion, still counts as run. The timer ends the dialog with IDABORT, a result
    // no test here expects.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunScript) {
            ran = true;
            if (script) script(*this);
            return 0;
        }
        if (message == WM_TIMER && wParam == kSafetyTimer) {
            timedOut = true;
            KillTimer(kSafetyTimer);
            EndDialog(IDABORT);
            return 0;
        }
        return COptionsDlg::WindowProc(message, wParam, lParam);
    }
};

class OptionsDialogTest : public doctest::DocEnvironment {
protected:
    // The dialog template uses these window classes, so they must be registered before any dialog
    // is created; a missing class would make the creation fail.
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(NumboxRegisterClass());
        ASSERT_TRUE(MruControlRegisterClass());
    }
    void TearDown() override {
        NumboxUnregisterClass();
        DocEnvironment::TearDown();
    }

    // Runs the dialog; the script must end it.
    int Run(ScriptedOptions &dlg) {
        // DoModal returns only when the script or the timer has ended the dialog. The two checks
        // are not fatal, so the caller still gets the result to judge.
        const int result = dlg.DoModal();
        EXPECT_TRUE(dlg.ran) << "the dialog did not come up";
        EXPECT_FALSE(dlg.timedOut) << "the test did not end the dialog";
        return result;
    }

    // Values a caller gives the dialog, every one away from the defaults.
    static void GiveValues(COptionsDlg &dlg) {
        dlg.SetUseSampleData(1);
        dlg.SetDistanceUnit(2);
        dlg.SetDecimalPlaces(3);
        dlg.SetZoomIn(150);
        dlg.SetZoomOut(50);
        dlg.SetLegendRanges(8);
        dlg.SetDimension(1);
        dlg.SetTitleBackground(RGB(0, 0, 128));          // legend colour 11
        dlg.SetLegendBackground(RGB(255, 255, 0));       // legend colour 4
        dlg.SetMapBackground(RGB(255, 255, 255));        // legend colour 16
        dlg.SetMapObjectBackground(RGB(170, 255, 170));  // none of them
        dlg.SetHighlightColor(RGB(0, 40, 0));            // none of them
    }

    // What the preferences hold of the settings the dialog stores.
    std::vector<std::string> Stored() {
        // The order is zoom in, zoom out, decimal places, sample data, legend ranges, unit and
        // dimension, then the title, legend, map, map object and highlight colours. Colours are
        // compared as text, so "000 040 000" and "0 40 0" count as different although they are the
        // same colour.
        std::vector<std::string> out;
        for (UINT id : {5u, 6u, 7u, 8u, 9u, 10u, 11u}) out.push_back(std::to_string(prefs().GetInt(id)));
        for (UINT id = 17; id <= 21; ++id) out.push_back(static_cast<LPCSTR>(prefs().GetColorText(id)));
        return out;
    }
};

TEST_F(OptionsDialogTest, ShowsTheValuesItWasGivenAndCancelStoresNothing) {
    const std::vector<std::string> before = Stored();
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    // The script runs inside DoModal, so its expectations are reported under this test while the
    // window exists.
    dlg.script = [](ScriptedOptions &d) {
        EXPECT_TRUE(d.Checked(IDC_OPT_SAMPLE_DATA));
        EXPECT_FALSE(d.Checked(IDC_OPT_DIMENSION));
        EXPECT_TRUE(d.Checked(IDC_OPT_DIMENSION_SECOND));
        EXPECT_TRUE(d.Enabled(IDC_OPT_DIMENSION));
        EXPECT_TRUE(d.Enabled(IDC_OPT_DIMENSION_SECOND));
        // The unit list, in the order the view reads the index.
        HWND combo = d.Item(IDC_OPT_UNIT);
        // A failed assertion returns from the script alone. The Cancel at its end is then skipped
        // and the safety timer closes the dialog.
        ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
        const char *units[] = {"Kilometers", "Miles", "Nautical miles"};
        for (int i = 0; i < 3; ++i) {
            char text[64] = "";
            ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, units[i]);
        }
        EXPECT_EQ(d.ComboSelection(), 2);
        EXPECT_EQ(d.NumberText(IDC_OPT_DECIMALS), "3");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_IN), "150");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_OUT), "50");
        EXPECT_EQ(d.NumberText(IDC_OPT_LEGEND_RANGES), "8");
        // Each drop-down shows the cell of its colour; an unknown colour took cell 0.
        struct {
            int id;
            // Cells count from 0, while the remarks in GiveValues number the legend colours from
            // 1: legend colour 11 is cell 10.
            int cell;
        } grids[] = {{IDC_OPT_TITLE_BACK, 10},
                     {IDC_OPT_LEGEND_BACK, 3},
                     {IDC_OPT_MAP_BACK, 15},
                     {IDC_OPT_MAP_OBJECT_BACK, 0},
                     {IDC_OPT_HIGHLIGHT, 0}};
        for (const auto &g : grids) {
            SCOPED_TRACE(g.id);
            EXPECT_EQ(DropDnGridGetCurSel(d.Item(g.id)), g.cell);
        }
        // The unknown colour replaced cell 0 of its own grid only; the title's grid still has red
        // there.
        EXPECT_EQ(d.m_mapObjectColor.GetCellColor(0), RGB(170, 255, 170));
        EXPECT_EQ(d.m_titleColor.GetCellColor(0), RGB(255, 0, 0)) << "the grids share their cells";
        // Changes made just before Cancel, so that there is something that could wrongly be
        // stored.
        d.TypeNumber(IDC_OPT_LEGEND_RANGES, "12");
        d.ClickCheck(IDC_OPT_SAMPLE_DATA, false);
        d.Cancel();
    };
    // Yes is the answer that would store the values, so a question asked by mistake would also
    // show up in the comparison with before.
    testsupport::MessageBoxRecorder question(IDYES);
    EXPECT_EQ(Run(dlg), IDCANCEL);
    EXPECT_TRUE(question.boxes().empty());
    EXPECT_EQ(Stored(), before);
    // The caller applies nothing after Cancel; the dialog's colours are those given.
    EXPECT_EQ(dlg.GetTitleBackground(), RGB(0, 0, 128));
    EXPECT_EQ(dlg.GetMapObjectBackground(), RGB(170, 255, 170));
    EXPECT_EQ(dlg.GetHighlightColor(), RGB(0, 40, 0));
}

TEST_F(OptionsDialogTest, OkAsksAndStoresOnlyOnYesButClosesWithOkEitherWay) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // The Yes pass leaves its values in the preferences, and the No pass enters the same ones.
        // Without this reset to 0 a wrong store in the second pass would change nothing and go
        // unseen; with it, the unit would turn from 0 to 1.
        prefs().SetInt(PREF_DISTANCE_UNIT, 0);
        const std::vector<std::string> before = Stored();
        ScriptedOptions dlg(&prefs());
        GiveValues(dlg);
        // Kept outside the script because the question's owner is compared with it after the
        // dialog has ended.
        HWND shown = nullptr;
        dlg.script = [&shown](ScriptedOptions &d) {
            shown = d.m_hWnd;
            d.TypeNumber(IDC_OPT_DECIMALS, "4");
            d.TypeNumber(IDC_OPT_ZOOM_IN, "137");
            d.TypeNumber(IDC_OPT_ZOOM_OUT, "75");
            d.TypeNumber(IDC_OPT_LEGEND_RANGES, "9");
            d.ClickCheck(IDC_OPT_SAMPLE_DATA, false);
            d.ChooseUnit(1);
            ::SendMessageA(d.Item(IDC_OPT_DIMENSION), BM_SETCHECK, BST_CHECKED, 0);
            ::SendMessageA(d.Item(IDC_OPT_DIMENSION_SECOND), BM_SETCHECK, BST_UNCHECKED, 0);
            d.Ok();
        };
        testsupport::MessageBoxRecorder question(answer);
        EXPECT_EQ(Run(dlg), IDOK);
        ASSERT_EQ(question.boxes().size(), 1u);
        EXPECT_EQ(question.boxes()[0].text, LoadStr(IDP_OPTIONS_SAVE_DEFAULTS));
        EXPECT_EQ(question.boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(question.boxes()[0].owner, shown);
        // The caller reads the values either way.
        EXPECT_EQ(dlg.GetDecimalPlaces(), 4);
        EXPECT_DOUBLE_EQ(dlg.GetZoomIn(), 137);
        EXPECT_DOUBLE_EQ(dlg.GetZoomOut(), 75);
        EXPECT_EQ(dlg.GetLegendRanges(), 9);
        EXPECT_EQ(dlg.GetUseSampleData(), 0);
        EXPECT_EQ(dlg.GetDistanceUnit(), 1);
        EXPECT_EQ(dlg.GetDimension(), 0);
        // The dialog returned IDOK in both passes, so the preferences are what tells the answers
        // apart. The highlight is expected as "0 40 0", without the zeros of the default text,
        // because storing a colour writes it anew.
        if (answer == IDYES) {
            EXPECT_EQ(Stored(),
                      (std::vector<std::string>{"137", "75", "4", "0", "9", "1", "0", "0 0 128", "255 255 0",
                                                "255 255 255", "170 255 170", "0 40 0"}));
        } else {
            EXPECT_EQ(Stored(), before);
        }
    }
}

// A value typed out of range is brought into it with a message naming the field and
// the range; OK then stays open once on that field, showing what it now holds, and the
// next OK stores it. Legend ranges 0 would empty the legend and zoom steps of 100 %
// leave the zoom buttons doing nothing: neither is in range.
TEST_F(OptionsDialogTest, NumbersTypedOutOfRangeAreBroughtInWithTheFieldShown) {
    // For a typed value outside the limits, expected is the nearer limit: 25 legend ranges give
    // 16, and a zoom in of 900 gives 500. Rows with a null field are at a limit but within it, and
    // must pass without a message.
    struct Case {
        const char *label;
        int id;
        const char *typed;
        double expected;
        const char *field;  // the label's text as the box gives it; null: in range
        const char *low, *high;
    } cases[] = {
        {"legend ranges 0", IDC_OPT_LEGEND_RANGES, "0", 1, "Legend ranges  ", "1", "16"},
        {"legend ranges above 16", IDC_OPT_LEGEND_RANGES, "25", 16, "Legend ranges  ", "1", "16"},
        {"legend ranges below 0", IDC_OPT_LEGEND_RANGES, "-3", 1, "Legend ranges  ", "1", "16"},
        {"legend ranges at 16", IDC_OPT_LEGEND_RANGES, "16", 16, nullptr, nullptr, nullptr},
        {"legend ranges at 1", IDC_OPT_LEGEND_RANGES, "1", 1, nullptr, nullptr, nullptr},
        {"decimals above 10", IDC_OPT_DECIMALS, "15", 10, "Decimal places  ", "0", "10"},
        {"decimals below 0", IDC_OPT_DECIMALS, "-1", 0, "Decimal places  ", "0", "10"},
        {"zoom in 0", IDC_OPT_ZOOM_IN, "0", 101, "Zoom in (%)  ", "101", "500"},
        {"zoom in 100", IDC_OPT_ZOOM_IN, "100", 101, "Zoom in (%)  ", "101", "500"},
        {"zoom in above 500", IDC_OPT_ZOOM_IN, "900", 500, "Zoom in (%)  ", "101", "500"},
        {"zoom out 1000", IDC_OPT_ZOOM_OUT, "1000", 99, "Zoom out (%)  ", "20", "99"},
        {"zoom out 100", IDC_OPT_ZOOM_OUT, "100", 99, "Zoom out (%)  ", "20", "99"},
        {"zoom out below 20", IDC_OPT_ZOOM_OUT, "5", 20, "Zoom out (%)  ", "20", "99"},
    };
    const std::string asked = LoadStr(IDP_OPTIONS_SAVE_DEFAULTS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedOptions dlg(&prefs());
        GiveValues(dlg);
        testsupport::MessageBoxRecorder boxes(IDYES);
        // Filled in by the script and judged after the run, when the controls can no longer be
        // read.
        bool openAfterFirstOk = false;
        std::string shown;
        int focus = 0;
        dlg.script = [&](ScriptedOptions &d) {
            d.TypeNumber(c.id, c.typed);
            d.Ok();
            // Closing asks whether the values become the defaults: no question, still open.
            openAfterFirstOk = boxes.boxes().empty() || boxes.boxes().back().text != asked;
            shown = d.NumberText(c.id);
            // The focus sits in the inner edit, so the id of the field is that of its parent.
            focus = ::GetDlgCtrlID(::GetParent(::GetFocus()));
            // Only a dialog that stayed open gets a second OK; a value in range has closed it with
            // the first.
            if (openAfterFirstOk) d.Ok();
        };
        ASSERT_EQ(Run(dlg), IDOK);
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.boxes().back().text, asked);
        if (c.field != nullptr) {
            EXPECT_TRUE(openAfterFirstOk) << "OK closed before the user saw the field";
            EXPECT_EQ(focus, c.id);
            // The range message comes first and the question second, the latter from the second
            // OK.
            ASSERT_EQ(boxes.boxes().size(), 2u);
            const testsupport::RecordedBox &range = boxes.boxes()[0];
            EXPECT_EQ(range.caption, std::string(LoadStr(IDS_NUMBOX_RANGE_CAPTION)) + c.field);
            char text[512];
            const std::string value = std::to_string(static_cast<int>(c.expected));
            // The message names the limits and the value now held, not the one typed: after 25
            // legend ranges it is built with 1, 16 and 16.
            std::snprintf(text, sizeof text, LoadStr(IDS_NUMBOX_RANGE_TEXT), c.low, c.high, "", value.c_str(), "");
            EXPECT_EQ(range.text, text);
            // Only the icon is compared; the buttons of the range message are left open.
            EXPECT_EQ(range.style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        } else {
            EXPECT_FALSE(openAfterFirstOk);
            EXPECT_EQ(boxes.boxes().size(), 1u) << "a value in range needs no message";
        }
        if (c.field != nullptr) {
            EXPECT_EQ(shown, std::to_string(static_cast<int>(c.expected)));
        }
        // The question was answered Yes, so the clamped number must be both in the dialog and in
        // the preferences. The default branch is the zoom out field, the one id left in the table.
        switch (c.id) {
            case IDC_OPT_LEGEND_RANGES:
                EXPECT_EQ(dlg.GetLegendRanges(), c.expected);
                EXPECT_EQ(prefs().GetInt(PREF_LEGEND_RANGE), c.expected);
                break;
            case IDC_OPT_DECIMALS:
                EXPECT_EQ(dlg.GetDecimalPlaces(), c.expected);
                EXPECT_EQ(prefs().GetInt(PREF_DECIMAL_PLACES), c.expected);
                break;
            case IDC_OPT_ZOOM_IN:
                EXPECT_DOUBLE_EQ(dlg.GetZoomIn(), c.expected);
                EXPECT_EQ(prefs().GetInt(PREF_ZOOM_IN), c.expected);
                break;
            default:
                EXPECT_DOUBLE_EQ(dlg.GetZoomOut(), c.expected);
                EXPECT_EQ(prefs().GetInt(PREF_ZOOM_OUT), c.expected);
                break;
        }
    }
    // Values given out of range are shown clamped and come back clamped.
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    // Here the numbers come through the setters instead of the keyboard: 40, -2, 1000 and 0 show
    // as 16, 0, 500 and 20. The single box expected below is the question, as such values are
    // corrected without a message.
    dlg.SetLegendRanges(40);
    dlg.SetDecimalPlaces(-2);
    dlg.SetZoomIn(1000);
    dlg.SetZoomOut(0);
    dlg.script = [](ScriptedOptions &d) {
        EXPECT_EQ(d.NumberText(IDC_OPT_LEGEND_RANGES), "16");
        EXPECT_EQ(d.NumberText(IDC_OPT_DECIMALS), "0");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_IN), "500");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_OUT), "20");
        d.Ok();
    };
    testsupport::MessageBoxRecorder question(IDNO);
    ASSERT_EQ(Run(dlg), IDOK);
    EXPECT_EQ(question.boxes().size(), 1u) << "what the caller gave is not the user's typing";
    EXPECT_EQ(dlg.GetLegendRanges(), 16);
    EXPECT_EQ(dlg.GetDecimalPlaces(), 0);
    EXPECT_DOUBLE_EQ(dlg.GetZoomIn(), 500);
    EXPECT_DOUBLE_EQ(dlg.GetZoomOut(), 20);
}

TEST_F(OptionsDialogTest, ColoursChosenInTheDialogReadBackInTextForm) {
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    // Neither this colour nor the map's is among the legend colours, and the script leaves both
    // alone. They must still be stored exactly as given.
    dlg.SetTitleBackground(RGB(5, 0, 200));
    dlg.SetMapBackground(RGB(12, 34, 56));
    dlg.script = [](ScriptedOptions &d) {
        // Picked in the grids as the popup picks: cell 5 (0 255 255) and cell 12.
        d.m_legendColor.SetCurSel(5, TRUE);
        d.m_highlightColor.SetCurSel(12, TRUE);
        // The popup's extra button chooses no colour: the one before stays.
        d.m_mapObjectColor.SetCurSel(DDG_EXTRA, FALSE);
        d.Ok();
    };
    testsupport::MessageBoxRecorder question(IDYES);
    ASSERT_EQ(Run(dlg), IDOK);
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_TITLE), "5 0 200");
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_LEGEND_BACK), "0 255 255");
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_MAP), "12 34 56");
    // The extra button left the colour from GiveValues in place.
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_MAP_OBJECT), "170 255 170");
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_HIGHLIGHT), "198 198 198");
    EXPECT_EQ(prefs().GetTitleBackground(), RGB(5, 0, 200));
    EXPECT_EQ(dlg.GetLegendBackground(), RGB(0, 255, 255));
}

// Through the popup as the user picks: a press drops it over the legend colours, the
// arrow key moves from the current cell and Enter picks.
TEST_F(OptionsDialogTest, ColourPickedInThePopupIsStored) {
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    dlg.SetLegendBackground(RGB(255, 255, 0));  // cell 3
    bool dropped = false;
    dlg.script = [&dropped](ScriptedOptions &d) {
        HWND control = d.Item(IDC_OPT_LEGEND_BACK);
        RECT rc;
        ::GetClientRect(control, &rc);
        // A client rectangle starts at 0, 0, so its right and bottom edges are its width and
        // height.
        const LPARAM middle = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        ::SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::SendMessageA(control, WM_LBUTTONUP, 0, middle);
        WMruDropDn *popup = d.m_legendColor.GetPopup();
        // Only noted here and asserted after the run, so that the script reaches its OK even if
        // the popup did not open.
        dropped = popup != nullptr && popup->GetGrid() != nullptr;
        if (dropped) {
            HWND grid = popup->GetGrid()->m_hWnd;
            // The popup opens on the control's current cell, 3. One step to the right makes it
            // cell 4, whose colour, 255 0 255, is expected below.
            EXPECT_EQ(popup->GetGrid()->GetCurSel(), 3);
            ::SendMessageA(grid, WM_KEYDOWN, VK_RIGHT, 0);
            ::SendMessageA(grid, WM_KEYDOWN, VK_RETURN, 0);
        }
        d.Ok();
    };
    testsupport::MessageBoxRecorder question(IDYES);
    ASSERT_EQ(Run(dlg), IDOK);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dlg.GetLegendBackground(), RGB(255, 0, 255));
    EXPECT_STREQ(prefs().GetColorText(PREF_COLOR_LEGEND_BACK), "255 0 255");
    // Picking must also have closed the popup, leaving none registered as open.
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
}

TEST_F(OptionsDialogTest, SampleDataBoxSwitchesTheLabelButtonsAtOnce) {
    for (int initially : {0, 1}) {
        SCOPED_TRACE(initially);
        ScriptedOptions dlg(&prefs());
        GiveValues(dlg);
        dlg.SetUseSampleData(initially);
        std::vector<bool> seen;
        // Notes the state of both buttons at the start, after one click and after a second click
        // that undoes the first. Starting from 0 the pairs are off, on, off; starting from 1 they
        // are on, off, on.
        dlg.script = [&seen, initially](ScriptedOptions &d) {
            auto note = [&] {
                seen.push_back(d.Enabled(IDC_OPT_DIMENSION));
                seen.push_back(d.Enabled(IDC_OPT_DIMENSION_SECOND));
            };
            note();
            d.ClickCheck(IDC_OPT_SAMPLE_DATA, initially == 0);
            note();
            d.ClickCheck(IDC_OPT_SAMPLE_DATA, initially != 0);
            note();
            d.Cancel();
        };
        ASSERT_EQ(Run(dlg), IDCANCEL);
        const bool on = initially != 0;
        EXPECT_EQ(seen, (std::vector<bool>{on, on, !on, !on, on, on}));
    }
}

TEST_F(OptionsDialogTest, RestoreButtonReloadsEveryValueFromThePreferences) {
    // Each value set here differs from the one GiveValues hands the dialog, so a field the restore
    // button missed would show.
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
    prefs().SetInt(PREF_DISTANCE_UNIT, 1);
    prefs().SetInt(PREF_LEGEND_RANGE, 11);
    prefs().SetInt(PREF_DIMENSION, 0);
    prefs().SetInt(PREF_DECIMAL_PLACES, 2);
    prefs().SetInt(PREF_ZOOM_IN, 210);
    prefs().SetInt(PREF_ZOOM_OUT, 30);
    prefs().SetTitleBackground(RGB(128, 0, 128));
    prefs().SetLegendBackground(RGB(0, 128, 0));
    prefs().SetMapBackground(RGB(1, 2, 3));
    prefs().SetMapObjectBackground(RGB(0, 0, 0));
    prefs().SetHighlightColor(RGB(255, 0, 255));
    const std::vector<std::string> before = Stored();
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    dlg.script = [](ScriptedOptions &d) {
        d.Command(IDC_OPT_RESTORE);
        EXPECT_FALSE(d.Checked(IDC_OPT_SAMPLE_DATA));
        EXPECT_FALSE(d.Enabled(IDC_OPT_DIMENSION));
        EXPECT_FALSE(d.Enabled(IDC_OPT_DIMENSION_SECOND));
        EXPECT_TRUE(d.Checked(IDC_OPT_DIMENSION));
        EXPECT_EQ(d.ComboSelection(), 1);
        EXPECT_EQ(d.NumberText(IDC_OPT_LEGEND_RANGES), "11");
        EXPECT_EQ(d.NumberText(IDC_OPT_DECIMALS), "2");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_IN), "210");
        EXPECT_EQ(d.NumberText(IDC_OPT_ZOOM_OUT), "30");
        // The title colour 128 0 128 is one of the legend colours, so its own cell, 7, is selected
        // and cell 0 is not replaced.
        EXPECT_EQ(DropDnGridGetCurSel(d.Item(IDC_OPT_TITLE_BACK)), 7);
        d.Cancel();
    };
    ASSERT_EQ(Run(dlg), IDCANCEL);
    // The run ended with Cancel, yet the dialog returns the restored values: the button changes
    // them at once and does not wait for OK. The preferences are only read.
    EXPECT_EQ(dlg.GetUseSampleData(), 0);
    EXPECT_EQ(dlg.GetDistanceUnit(), 1);
    EXPECT_EQ(dlg.GetLegendRanges(), 11);
    EXPECT_EQ(dlg.GetDimension(), 0);
    EXPECT_EQ(dlg.GetDecimalPlaces(), 2);
    EXPECT_DOUBLE_EQ(dlg.GetZoomIn(), 210);
    EXPECT_DOUBLE_EQ(dlg.GetZoomOut(), 30);
    EXPECT_EQ(dlg.GetTitleBackground(), RGB(128, 0, 128));
    EXPECT_EQ(dlg.GetLegendBackground(), RGB(0, 128, 0));
    EXPECT_EQ(dlg.GetMapBackground(), RGB(1, 2, 3));
    EXPECT_EQ(dlg.GetMapObjectBackground(), RGB(0, 0, 0));
    EXPECT_EQ(dlg.GetHighlightColor(), RGB(255, 0, 255));
    EXPECT_EQ(Stored(), before);
}

TEST_F(OptionsDialogTest, UnchosenUnitLeavesTheStoredUnit) {
    prefs().SetInt(PREF_DISTANCE_UNIT, 2);
    ScriptedOptions dlg(&prefs());
    GiveValues(dlg);
    // A unit of -1 selects nothing in the list. The answer Yes stores the other settings, but -1
    // must not replace the stored 2.
    dlg.SetDistanceUnit(-1);
    dlg.script = [](ScriptedOptions &d) {
        EXPECT_EQ(d.ComboSelection(), -1);
        d.Ok();
    };
    testsupport::MessageBoxRecorder question(IDYES);
    ASSERT_EQ(Run(dlg), IDOK);
    EXPECT_EQ(dlg.GetDistanceUnit(), -1);
    EXPECT_EQ(prefs().GetInt(PREF_DISTANCE_UNIT), 2);
}

TEST_F(OptionsDialogTest, TakesTheApplicationsPreferencesAndItsLegendColours) {
    // Changed before the dialog is constructed, because its grids take their cells from the
    // preferences at construction. No window is created in this test, so the grids answer without
    // one.
    prefs().SetColor(3, RGB(9, 8, 7));
    COptionsDlg dlg;
    EXPECT_EQ(dlg.GetPreferencesObject(), &prefs());
    EXPECT_EQ(dlg.m_titleColor.GetCellColor(3), RGB(9, 8, 7));
    EXPECT_EQ(dlg.m_titleColor.GetCellColor(0), RGB(255, 0, 0));
    EXPECT_EQ(dlg.m_titleColor.GetCellColor(12), RGB(198, 198, 198));
    // Initial values before the caller sets any.
    EXPECT_EQ(dlg.GetUseSampleData(), 0);
    // These starting values are not usable settings: -1 is no unit and 0 lies below the lowest
    // legend range of 1. A caller has to supply its own before running the dialog.
    EXPECT_EQ(dlg.GetDistanceUnit(), -1);
    EXPECT_EQ(dlg.GetLegendRanges(), 0);
    EXPECT_EQ(dlg.GetDimension(), 0);
    // The colour matches the cell changed at the top of the test, so that cell is selected.
    dlg.SetHighlightColor(RGB(9, 8, 7));
    EXPECT_EQ(dlg.m_highlightColor.GetCurSel(), 3);
}

}  // namespace
