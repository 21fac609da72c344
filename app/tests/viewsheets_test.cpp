// The map view's settings dialogs and sheets run for real through the view's commands:
// the zoom factor and zoom percentage dialogs, the layout number, the area background
// sheet with its hatch list, the graticule sheet, and the measuring readout. The
// arithmetic is checked against a table that a Python port of the rules wrote
// (fixtures/viewsheets_reference.py); pictures of the pages are kept for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "app/tests/pagescript.h"
#include "testsupport/surface.h"
#include "app/dialogs/toolhintdlg.h"
#include "base/base.h"
#include "app/tests/viewcmdtest.h"
#include "app/dialogs/viewsheets.h"
#include "app/zoomstate.h"

namespace {

using pagescript::Click;
using pagescript::Item;
using Step = pagescript::Run;
using pagescript::Script;
using pagescript::Text;
using viewcmdtest::ViewFixture;

using Row = std::vector<std::string>;

// The reference table's rows of one kind, each split at blanks.
std::vector<Row> Reference(const std::string &kind) {
    // A missing table leaves the stream failed, the read loop then ends at once and the check
    // below reports that no rows were found.
    std::ifstream in(apptest::WorkDir() + "\\reference.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Row row;
        std::string w;
        while (words >> w) row.push_back(w);
        if (!row.empty() && row[0] == kind) rows.push_back(Row(row.begin() + 1, row.end()));
    }
    // This check doesn't stop the test: a caller's loop over an empty result runs zero times, and
    // without the failure noted here such a test would pass having compared nothing.
    EXPECT_FALSE(rows.empty()) << "no " << kind << " rows in the reference table";
    return rows;
}

// The table writes an empty text as "-" and blanks as "_".
std::string Unquote(std::string s) {
    // Only a lone "-" stands for the empty text, so a "-" inside a longer text is kept. "1_2"
    // becomes "1 2", which means the table can't express a real underscore.
    if (s == "-") return "";
    for (char &c : s)
        if (c == '_') c = ' ';
    return s;
}

// Saves a picture of the window's client area as a bitmap in the work directory. Nothing is
// compared, and a capture that fails is skipped without failing the test.
void Keep(HWND hWnd, const std::string &name) {
    // A modal sheet is shown once its message loop first goes idle: show it now.
    HWND top = ::GetAncestor(hWnd, GA_ROOT);
    if (!::IsWindowVisible(top)) ::ShowWindow(top, SW_SHOW);
    ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height of the
    // surface.
    RECT r;
    ::GetClientRect(hWnd, &r);
    testsupport::DibSurface surface(r.right, r.bottom);
    if (testsupport::CaptureWindow(hWnd, surface)) surface.saveBmp(apptest::WorkDir() + "\\" + name + ".bmp");
}

// The vertical resolution is asked for because font heights are measured along it. The screen's
// device context is borrowed and has to be released again.
int ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    return dpi;
}

// Writes straight into the combo box's text, so a test can leave a text there that matches no
// entry of the list.
void SetComboText(CWnd &w, int id, const std::string &text) {
    ::SendMessageA(Item(w, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

class ViewSheetsTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before a view is made on a half-built fixture. If the view can't be made,
        // the assertion keeps the test body from running.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(MakeView());
    }
};

// Works on the zoom record and the dialog object alone, without opening a window. An "apply" row
// holds the zoom, the factor and the expected zoom; a "percent" row holds the typed text and the
// expected whole number.
TEST_F(ViewSheetsTest, ZoomRecordAgainstTheReference) {
    for (const Row &r : Reference("apply")) {
        SCOPED_TRACE(r[0] + " x " + r[1]);
        CZoomState zoom;
        // A fresh record per row also pins the default steps. 1.5 and 0.75 are exact in binary, so
        // plain equality is right.
        EXPECT_EQ(zoom.m_zoomInFactor, 1.5);
        EXPECT_EQ(zoom.m_zoomOutFactor, 0.75);
        zoom.m_zoom = std::strtod(r[0].c_str(), nullptr);
        zoom.ApplyFactor(std::strtod(r[1].c_str(), nullptr));
        // The comparison is exact, with no tolerance: the table has to write enough digits to read
        // back as the same double, and a change in the order of the arithmetic can fail here.
        EXPECT_EQ(zoom.m_zoom, std::strtod(r[2].c_str(), nullptr));
    }
    for (const Row &r : Reference("percent")) {
        CZoomPercentDialog dialog;
        dialog.m_percentText = Unquote(r[0]).c_str();
        EXPECT_EQ(dialog.GetPercent(), std::atoi(r[1].c_str())) << r[0];
    }
}

// The current percentage stands selected, appended when the list lacks it; a typed
// percentage is the new zoom.
TEST_F(ViewSheetsTest, ZoomPercentDialogShowsTheCurrentZoom) {
    // A "shown" row holds the zoom, the text expected as selected, and how many entries are added
    // to the nine fixed ones.
    for (const Row &r : Reference("shown")) {
        SCOPED_TRACE(r[0]);
        doc_->m_zoomState->m_zoom = std::strtod(r[0].c_str(), nullptr);
        std::string selected;
        int count = 0;
        // The script has to stand before the command is sent, because the dialog is modal: Command
        // returns only after a step has closed it. The results are therefore captured by reference
        // and compared afterwards.
        Script script({{{[&](CWnd &w) {
            HWND combo = Item(w, IDC_ZOOMPCT_COMBO);
            count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
            const int at = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
            // CB_GETLBTEXT takes no buffer size, so the buffer must be large enough for the
            // longest entry. With nothing selected the index is CB_ERR, the call fails, and the
            // empty start value makes the comparison below fail cleanly.
            char text[64] = "";
            ::SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
            selected = text;
            Click(w, IDCANCEL);
        }}}});
        Command(ID_MAP_ZOOM_PERCENT);
        EXPECT_EQ(selected, r[1]);
        // With 0 in the row's last column the list has 9 entries, with 1 it has 10.
        EXPECT_EQ(count, 9 + std::atoi(r[2].c_str()));
    }
    SelectDomain("Alpha");
    // The loop above leaves the last row's zoom behind, so a known one is set. "150%" then gives
    // 150 / 100 = 1.5.
    doc_->m_zoomState->m_zoom = 1.0;
    Script script({{{[](CWnd &w) {
        SetComboText(w, IDC_ZOOMPCT_COMBO, "150%");
        Click(w, IDOK);
    }}}});
    Command(ID_MAP_ZOOM_PERCENT);
    EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 1.5);
}

// The zoom step dialogs: the typed percentage becomes the factor; one outside the steps
// a zoom can take (100 % to 999 % in, 1 % to 100 % out: 2000 % and 0 were clamped
// without a word) or no percentage is refused with a message, and so is a zoom-out text
// of more than 10 characters.
TEST_F(ViewSheetsTest, ZoomStepDialogs) {
    // The factor is the value expected after the dialog has closed; for a refused text it equals
    // the starting value set in the loop, 1.5 in or 0.75 out. "999%" and "1%" sit on the limits
    // and are taken as 9.99 and 0.01, while "12345678901" has 11 characters, one too many.
    struct Case {
        UINT command;
        const char *typed;
        bool refused;
        double factor;
    } cases[] = {
        {ID_MAP_ZOOM_IN_FACTOR, "200%", false, 2.0},     {ID_MAP_ZOOM_IN_FACTOR, "2000%", true, 1.5},
        {ID_MAP_ZOOM_IN_FACTOR, "999%", false, 9.99},    {ID_MAP_ZOOM_IN_FACTOR, "50%", true, 1.5},
        {ID_MAP_ZOOM_IN_FACTOR, "more", true, 1.5},      {ID_MAP_ZOOM_OUT_FACTOR, "50%", false, 0.5},
        {ID_MAP_ZOOM_OUT_FACTOR, "0", true, 0.75},       {ID_MAP_ZOOM_OUT_FACTOR, "1%", false, 0.01},
        {ID_MAP_ZOOM_OUT_FACTOR, "150%", true, 0.75},    {ID_MAP_ZOOM_OUT_FACTOR, "12345678901", true, 0.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Both factors are reset for each case, so the text first shown is known (150% or 75%) and
        // a refusal can be seen to have changed nothing.
        doc_->m_zoomState->m_zoomInFactor = 1.5;
        doc_->m_zoomState->m_zoomOutFactor = 0.75;
        const int combo = c.command == ID_MAP_ZOOM_IN_FACTOR ? IDC_ZOOMIN_COMBO : IDC_ZOOMOUT_COMBO;
        std::string shown;
        bool open = false;
        // A new recorder per case keeps the count from including the messages of earlier cases.
        testsupport::MessageBoxRecorder boxes;
        Script script({{{[&](CWnd &w) {
                             shown = Text(Item(w, combo));
                             SetComboText(w, combo, c.typed);
                             Click(w, IDOK);
                         },
                         [&](CWnd &w) {
                             // After OK the window is gone if the text was accepted. If it was
                             // refused the dialog still stands and must be cancelled, or its modal
                             // loop would keep Command from returning.
                             open = ::IsWindow(w.GetSafeHwnd()) != FALSE;
                             if (open) Click(w, IDCANCEL);
                         }}}});
        Command(c.command);
        EXPECT_EQ(shown, c.command == ID_MAP_ZOOM_IN_FACTOR ? "150%" : "75%");
        EXPECT_EQ(open, c.refused);
        EXPECT_EQ(boxes.boxes().size(), c.refused ? 1u : 0u);
        // The size check above doesn't stop the test, so the list is tested for being empty before
        // its first entry is read.
        if (c.refused && c.command == ID_MAP_ZOOM_IN_FACTOR && !boxes.boxes().empty()) {
            EXPECT_EQ(boxes.boxes()[0].text, std::string("Each zoom in enlarges to: \"") + c.typed +
                                                 "\" is no step a zoom can take.\nType a percentage from 100% to 999%.");
        }
        const double factor = c.command == ID_MAP_ZOOM_IN_FACTOR ? doc_->m_zoomState->m_zoomInFactor
                                                                 : doc_->m_zoomState->m_zoomOutFactor;
        EXPECT_DOUBLE_EQ(factor, c.factor);
    }
}

// The layout preset: a text that names no preset from 1 to 9 is refused with a message
// and the dialog stays; an entry of the list, number and name, is taken by its number.
TEST_F(ViewSheetsTest, LayoutNumberAgainstTheReference) {
    // Set once and not per row: a refused row expects the preset left by the rows before it, so
    // the order of the "number" rows in the table matters.
    doc_->m_layoutPreset = 1;
    // The columns are the typed text, the preset afterwards, whether the document is modified, and
    // whether the text is refused.
    for (const Row &r : Reference("number")) {
        const std::string typed = Unquote(r[0]);
        SCOPED_TRACE("typed " + typed);
        testsupport::MessageBoxRecorder boxes;
        bool refused = false;
        Script script({{{[&](CWnd &w) {
                             SetComboText(w, IDC_NUMBER_COMBO, typed);
                             Click(w, IDOK);
                         },
                         [&](CWnd &w) {
                             refused = ::IsWindow(w.GetSafeHwnd()) != FALSE;
                             if (refused) Click(w, IDCANCEL);
                         }}}});
        // Cleared just before the command, so the flag read afterwards tells what this row's
        // dialog did.
        doc_->SetModifiedFlag(FALSE);
        Command(ID_MAP_LAYOUT_PRESET);
        EXPECT_EQ(refused, r[3] == "1");
        EXPECT_EQ(boxes.boxes().size(), r[3] == "1" ? 1u : 0u);
        EXPECT_EQ(doc_->m_layoutPreset, std::atoi(r[1].c_str()));
        EXPECT_EQ(doc_->IsModified() != FALSE, r[2] == "1");
    }
}

// Each page's choices and how the view stores them; the colour dialog opens at the
// title's colour on the title page and at black on the others.
TEST_F(ViewSheetsTest, AreaBackgroundSheet) {
    const COLORREF red = RGB(200, 0, 0);
    // The four areas start alike, in mode 2 with red and hatch 4, so a difference found after OK
    // comes from the sheet.
    for (int i = 0; i < 4; ++i) {
        doc_->m_bgMode[i] = 2;
        doc_->m_bgColor[i] = red;
        doc_->m_bgHatch[i] = 4;
    }
    std::vector<COLORREF> dialogStart;
    // Builds a step that answers a colour dialog by function. rgbResult holds the starting colour
    // until the choice overwrites it, so it is recorded first. The chosen colour is captured by
    // value because the step outlives this call.
    auto colourAnswer = [&](COLORREF chosen) {
        return Step({}, [&dialogStart, chosen](CWnd &w) {
            auto &d = dynamic_cast<CColorDialog &>(w);
            dialogStart.push_back(d.m_cc.rgbResult);
            d.m_cc.rgbResult = chosen;
            return IDOK;
        });
    };
    // -1 marks a picture that was never captured; it fails the "greater than 0" checks as well as
    // the "equals 0" one.
    long solidYellow = -1, hatchYellow = -1, hatchBlack = -1;
    std::vector<int> shownModes, shownHatch;
    // The sheet's work is split after each click on a colour button, since that click opens
    // another modal dialog. The two colour steps at the end answer those dialogs in turn, the
    // title's first and then the legend's.
    Script script({Step({[&](CWnd &w) {
                            auto &sheet = dynamic_cast<CPropSheet &>(w);
                            for (int i = 0; i < 4; ++i) {
                                sheet.SetActivePage(i);
                                CWnd &page = sheet.Page(i);
                                const AreaPageIds &ids = sheet.Page(i).Ids();
                                // The third radio button stands for mode 2, a colour of the area's
                                // own; -1 is recorded if it isn't checked.
                                shownModes.push_back(::IsDlgButtonChecked(page.m_hWnd, ids.modeRadio + 2) ? 2 : -1);
                                shownHatch.push_back(static_cast<int>(
                                    ::SendMessageA(Item(page, ids.hatchList), CB_GETCURSEL, 0, 0)));
                                Keep(page.m_hWnd, "area_page" + std::to_string(i));
                            }
                            // Title: the window colour; its colour dialog opens at red.
                            sheet.SetActivePage(0);
                            Click(sheet.Page(0), IDC_AREA_TITLE_MODE + 1);
                            Click(sheet.Page(0), IDC_AREA_TITLE_COLOR);
                        },
                        [&](CWnd &w) {
                            // The mode is set to 1 once more after the colour was chosen, so the
                            // page is left in the window colour mode and the 9, 9, 9 just picked
                            // must not reach the document.
                            auto &sheet = dynamic_cast<CPropSheet &>(w);
                            ::CheckRadioButton(sheet.Page(0).m_hWnd, IDC_AREA_TITLE_MODE, IDC_AREA_TITLE_MODE + 2,
                                               IDC_AREA_TITLE_MODE + 1);
                            // Legend: solid picked in the list, a colour chosen.
                            sheet.SetActivePage(1);
                            CWnd &legend = sheet.Page(1);
                            // CB_SETCURSEL doesn't notify the parent the way a user's pick does,
                            // so CBN_SELENDOK is sent by hand for the page to learn of the choice.
                            HWND list = Item(legend, IDC_AREA_LEGEND_HATCH);
                            ::SendMessageA(list, CB_SETCURSEL, 0, 0);
                            ::SendMessageA(legend.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AREA_LEGEND_HATCH, CBN_SELENDOK),
                                           reinterpret_cast<LPARAM>(list));
                            ::InvalidateRect(list, nullptr, TRUE);
                            ::UpdateWindow(list);
                            RECT r;
                            ::GetClientRect(list, &r);
                            // The list was invalidated and updated just before, so the capture
                            // shows the new selection and not the old one.
                            testsupport::DibSurface solid(r.right, r.bottom);
                            if (testsupport::CaptureWindow(list, solid)) {
                                solidYellow = solid.count(RGB(255, 255, 0));
                                solid.saveBmp(apptest::WorkDir() + "\\hatch_solid.bmp");
                            }
                            ::SendMessageA(list, CB_SETCURSEL, 3, 0);
                            ::InvalidateRect(list, nullptr, TRUE);
                            ::UpdateWindow(list);
                            testsupport::DibSurface hatch(r.right, r.bottom);
                            if (testsupport::CaptureWindow(list, hatch)) {
                                // Entry 0 is solid, stored as -1, and each hatch value sits one
                                // entry further down, so entry 3 is value 2, the forward diagonal.
                                // It is drawn with black and without yellow.
                                hatchYellow = hatch.count(RGB(255, 255, 0));
                                hatchBlack = hatch.count(RGB(0, 0, 0));
                                hatch.saveBmp(apptest::WorkDir() + "\\hatch_fdiagonal.bmp");
                            }
                            ::SendMessageA(list, CB_SETCURSEL, 0, 0);
                            // Entry 0 is selected again by now; entry 3 was there for the picture
                            // and was never notified, so the page ends on solid.
                            Click(legend, IDC_AREA_LEGEND_COLOR);
                        },
                        [&](CWnd &w) {
                            auto &sheet = dynamic_cast<CPropSheet &>(w);
                            // Map: a hatch picked while the mode is none.
                            sheet.SetActivePage(2);
                            CWnd &map = sheet.Page(2);
                            ::CheckRadioButton(map.m_hWnd, IDC_AREA_MAP_MODE, IDC_AREA_MAP_MODE + 2, IDC_AREA_MAP_MODE);
                            HWND list = Item(map, IDC_AREA_MAP_HATCH);
                            ::SendMessageA(list, CB_SETCURSEL, 5, 0);
                            ::SendMessageA(map.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AREA_MAP_HATCH, CBN_SELENDOK),
                                           reinterpret_cast<LPARAM>(list));
                            Click(w, IDOK);
                        }}),
                   colourAnswer(RGB(9, 9, 9)), colourAnswer(RGB(1, 2, 3))});
    Command(ID_MAP_BACKGROUNDS);
    // Fails if an expected dialog never opened, which the stored values alone might not show.
    EXPECT_TRUE(script.exhausted());
    EXPECT_EQ(shownModes, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(shownHatch, (std::vector<int>{1, 1, 1, 1})) << "the list shows value 0 whatever the hatch";
    // The legend's stored colour is red too, yet its dialog opens at 0, which is black.
    EXPECT_EQ(dialogStart, (std::vector<COLORREF>{red, 0}));
    EXPECT_GT(solidYellow, 0) << "solid is drawn yellow";
    EXPECT_EQ(hatchYellow, 0);
    EXPECT_GT(hatchBlack, 0);
    // Title: mode 1 discards the chosen colour and the hatch.
    EXPECT_EQ(doc_->m_bgMode[0], 1);
    // The window colour depends on the user's desktop settings, so it is asked for at run time.
    EXPECT_EQ(doc_->m_bgColor[0], ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(doc_->m_bgHatch[0], -1);
    // Legend: own colour, solid.
    EXPECT_EQ(doc_->m_bgMode[1], 2);
    EXPECT_EQ(doc_->m_bgColor[1], RGB(1, 2, 3));
    // The picked entry 0 replaces hatch 4 by -1, the value for solid.
    EXPECT_EQ(doc_->m_bgHatch[1], -1);
    // Map: mode none; colour and hatch stay.
    EXPECT_EQ(doc_->m_bgMode[2], 0);
    EXPECT_EQ(doc_->m_bgColor[2], red);
    EXPECT_EQ(doc_->m_bgHatch[2], 4);
    // Map objects: untouched page, no hatch chosen: the colour is kept, the hatch too.
    EXPECT_EQ(doc_->m_bgMode[3], 2);
    EXPECT_EQ(doc_->m_bgColor[3], red);
    EXPECT_EQ(doc_->m_bgHatch[3], 4);
}

// The label font goes to the font dialog in pixels and comes back in points; the
// frame colour shows the frame; an interval text longer than 20 is refused.
TEST_F(ViewSheetsTest, GraticuleSheet) {
    CTextBlock *labels = doc_->m_textBlocks.GetAt(DOC_AREA_MAP);
    ASSERT_NE(labels, nullptr);
    const int dpi = ScreenDpi();
    int fontRows = 0;
    for (const Row &r : Reference("font")) {
        // A "font" row holds the points, the resolution, the height the font dialog gets and the
        // height stored afterwards. Rows for other resolutions are skipped because the conversion
        // depends on the screen: 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels.
        if (std::atoi(r[1].c_str()) != dpi) continue;
        ++fontRows;
        SCOPED_TRACE(r[0] + " points");
        labels->m_labelHeight = std::atoi(r[0].c_str());
        labels->m_labelFont.lfHeight = std::atoi(r[0].c_str());  // as a drawing leaves it
        // Both switches start off, so finding them on afterwards shows that choosing a colour or a
        // font turned them on.
        doc_->m_graticule.m_frame = FALSE;
        doc_->m_graticule.m_labels = FALSE;
        LONG shown = 0;
        // The first step drives the sheet through its frame page, its label page and OK. The other
        // two answer the colour dialog and the font dialog, in the order in which the pages open
        // them.
        Script script({Step({[](CWnd &w) {
                                auto &sheet = dynamic_cast<CGridSheet &>(w);
                                sheet.SetActivePage(0);
                                Keep(sheet.m_frame.m_hWnd, "grid_frame");
                                Click(sheet.m_frame, IDC_GRIDS_FRAME_COLOR);
                            },
                            [](CWnd &w) {
                                auto &sheet = dynamic_cast<CGridSheet &>(w);
                                sheet.SetActivePage(1);
                                Keep(sheet.m_degree.m_hWnd, "grid_degree");
                                Click(sheet.m_degree, IDC_GRIDS_LABELS_FONT);
                            },
                            [](CWnd &w) { Click(w, IDOK); }}),
                       Step({}, [](CWnd &w) {
                           // The cast to a reference throws if another kind of dialog turns up, so
                           // steps out of order fail the test instead of answering the wrong
                           // dialog.
                           dynamic_cast<CColorDialog &>(w).m_cc.rgbResult = RGB(7, 7, 7);
                           return IDOK;
                       }),
                       Step({}, [&shown](CWnd &w) {
                           // The font is handed back unchanged, so the height stored afterwards
                           // tests the way there and back.
                           shown = dynamic_cast<CFontDialog &>(w).m_lf.lfHeight;
                           return IDOK;
                       })});
        Command(ID_MAP_GRID_SHEET);
        EXPECT_TRUE(script.exhausted());
        EXPECT_EQ(shown, std::atol(r[2].c_str()));
        EXPECT_EQ(labels->m_labelFont.lfHeight, std::atol(r[3].c_str()));
        EXPECT_TRUE(doc_->m_graticule.m_frame) << "choosing a colour shows the frame";
        EXPECT_EQ(doc_->m_graticule.m_frameColor, RGB(7, 7, 7));
        EXPECT_TRUE(doc_->m_graticule.m_labels);
    }
    // Without this count a screen whose resolution has no rows would skip the whole loop and pass
    // untested.
    EXPECT_GT(fontRows, 0) << "no reference rows for the screen's " << dpi << " dpi";
    for (const Row &r : Reference("interval")) {
        // An "interval" row holds a length and whether a text of that length is accepted. Length 5
        // gives "15." and two zeros, "15.00"; lengths below 3 have no room for "15." and are
        // filled with ones.
        const size_t length = std::strtoul(r[0].c_str(), nullptr, 10);
        SCOPED_TRACE(length);
        // 15 degrees written out to the length.
        std::string text = length >= 3 ? "15." + std::string(length - 3, '0') : std::string(length, '1');
        // Intervals are kept in sixtieths of a degree, so 600 is 10 degrees, a start that differs
        // from the 15 typed below.
        doc_->m_graticule.m_parallelInterval = 600;
        doc_->m_graticule.m_meridianInterval = 600;
        bool open = false;
        testsupport::MessageBoxRecorder boxes;
        Script script({Step({[&](CWnd &w) {
                                auto &sheet = dynamic_cast<CGridSheet &>(w);
                                sheet.SetActivePage(2);
                                Keep(sheet.m_grid.m_hWnd, "grid_lines");
                                ::CheckDlgButton(sheet.m_grid.m_hWnd, IDC_GRIDS_AUTOMATIC, BST_UNCHECKED);
                                // The automatic choice has just been switched off, so the interval
                                // comes from this text.
                                SetComboText(sheet.m_grid, IDC_GRIDS_FIRST_INTERVAL, text);
                                Click(w, IDOK);
                            },
                            [&](CWnd &w) {
                                open = ::IsWindow(w.GetSafeHwnd()) != FALSE;
                                if (open) Click(w, IDCANCEL);
                            }})});
        Command(ID_MAP_GRID_SHEET);
        const bool accepted = r[1] == "1";
        EXPECT_EQ(open, !accepted);
        EXPECT_EQ(boxes.boxes().size(), accepted ? 0u : 1u);
        // 15 degrees are stored as 15 * 60 = 900. A refused text, or one shorter than 3
        // characters, is expected to leave 600.
        EXPECT_EQ(doc_->m_graticule.m_parallelInterval, accepted && length >= 3 ? 900 : 600);
    }
}

// The readout's buttons and keys post the view's commands and leave it open.
TEST_F(ViewSheetsTest, MeasuringReadout) {
    // Stands in for the view as the readout's parent: it notes the identifier of each WM_COMMAND
    // that reaches it and passes the message on.
    class Recorder : public CWnd {
    public:
        std::vector<UINT> commands;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } parent;
    // STATIC is a class Windows registers itself, so the parent needs no class of its own; without
    // WS_VISIBLE it stays hidden.
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "parent", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CToolHintDialog readout(&parent);
    // The readout is modeless: Create returns at once, so the test drives it directly and needs no
    // script.
    ASSERT_TRUE(readout.Create(CToolHintDialog::IDD, &parent));
    // Pairs a unit with the string resource that names it. Unit 7 lies outside the list and is
    // expected to show the same name as unit 2.
    struct Case {
        int unit;
        UINT name;
    } units[] = {{0, 62572}, {1, 62573}, {2, 62574}, {7, 62574}};
    for (const Case &c : units) {
        readout.m_distanceUnit = c.unit;
        readout.m_legReading = 12;
        readout.m_totalReading = 345;
        // The fields set above are plain values; this call is what brings them into the controls.
        readout.ShowModeText();
        EXPECT_EQ(Text(Item(readout, IDC_HINT_LEG_UNIT)), LoadStr(c.name)) << c.unit;
        EXPECT_EQ(Text(Item(readout, IDC_HINT_TOTAL_UNIT)), LoadStr(c.name)) << c.unit;
        EXPECT_EQ(Text(Item(readout, IDC_HINT_LEG)), "12");
        EXPECT_EQ(Text(Item(readout, IDC_HINT_TOTAL)), "345");
    }
    Keep(readout.m_hWnd, "measure_readout");
    // Return and Escape become commands in IsDialogMessage, so the key message is handed to it as
    // a message loop would do; sent straight to the control it would miss that translation.
    auto key = [&](UINT vk) {
        MSG msg = {Item(readout, IDC_HINT_LEG), WM_KEYDOWN, vk, 1, 0, {0, 0}};
        ::IsDialogMessageA(readout.m_hWnd, &msg);
    };
    key(VK_RETURN);
    key(VK_ESCAPE);
    Click(readout, IDC_HINT_STOP);
    Click(readout, IDC_HINT_CLEAR);
    Click(readout, IDOK);
    // The readout posts its commands, so they wait in the queue and the parent's list is
    // incomplete until the messages are pumped.
    testsupport::PumpMessages();
    // In order: Return, Escape and the stop button end the measuring, the clear button clears it,
    // and OK ends it again.
    EXPECT_EQ(parent.commands, (std::vector<UINT>{ID_MAP_MEASURE_END, ID_MAP_MEASURE_END, ID_MAP_MEASURE_END,
                                                  ID_MAP_MEASURE_CLEAR, ID_MAP_MEASURE_END}));
    EXPECT_TRUE(::IsWindow(readout.m_hWnd)) << "the view closes it";
    // The readout is destroyed before its parent, since destroying the parent would take the
    // readout's window with it.
    readout.DestroyWindow();
    parent.DestroyWindow();
}

// The check boxes open checked and their buttons do nothing; the list dialog's Help
// button does nothing either: only OK and Cancel close them.
TEST_F(ViewSheetsTest, SmallDialogs) {
    std::vector<UINT> checked;
    bool openAfterClicks = false;
    // One step per dialog, in the order of the two commands below; the first command returns only
    // when its dialog has closed.
    Script script({Step({[&](CWnd &w) {
                             for (int id : {IDC_CHECKS_FIRST, IDC_CHECKS_SECOND, IDC_CHECKS_THIRD})
                                 checked.push_back(::IsDlgButtonChecked(w.GetSafeHwnd(), id));
                             Keep(w.GetSafeHwnd(), "check_boxes");
                             for (int id : {6, 1080, 1082, 1084}) Click(w, id);
                         },
                         [&](CWnd &w) {
                             // Looked at in an action of its own, after the clicks of the one
                             // before, so a button that closed the dialog would be noticed.
                             openAfterClicks = ::IsWindow(w.GetSafeHwnd()) != FALSE;
                             Click(w, IDOK);
                         }}),
                   Step({[&](CWnd &w) {
                             Keep(w.GetSafeHwnd(), "list_info");
                             Click(w, 9);
                         },
                         [&](CWnd &w) {
                             // Combined with the earlier result, so a first dialog that closed too
                             // soon isn't hidden by a second one that stayed open.
                             openAfterClicks = openAfterClicks && ::IsWindow(w.GetSafeHwnd());
                             Click(w, IDCANCEL);
                         }})});
    Command(ID_MAP_CHECK_BOXES);
    Command(ID_MAP_LIST_INFO);
    EXPECT_TRUE(script.exhausted());
    EXPECT_EQ(checked, (std::vector<UINT>{BST_CHECKED, BST_CHECKED, BST_CHECKED}));
    EXPECT_TRUE(openAfterClicks);
    // The first dialog is closed with OK and the second with Cancel, so the codes also show which
    // step met which dialog.
    EXPECT_EQ(script.codes, (std::vector<int>{IDOK, IDCANCEL}));
}

}  // namespace
