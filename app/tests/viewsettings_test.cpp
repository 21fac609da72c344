// The map view's settings commands: the zoom factor and percentage dialogs with the
// limit flags, the area backgrounds, the highlight colour, the graticule sheet and
// the interval texts, the legend font, the toggles of areas and graticule parts, the
// layout preset by number and the map property sheet's start pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/dialogs/mappages.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "app/viewcmds.h"
#include "app/tests/pagescript.h"
#include "app/tests/viewcmdtest.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "app/dialogs/viewsheets.h"

namespace {

using viewcmdtest::ViewFixture;

// The scripted answer of the next dialogs and sheets; unset: Cancel.
std::function<int(CDialog &)> g_dialog;
// Kept apart from g_dialog because the two runners take different types. A test that scripts one
// kind and opens the other gets Cancel from the unset one.
std::function<int(CPropertySheet &)> g_sheet;
// The application holds a plain function pointer, so this function looks g_dialog up at the time
// of the call; a test can then change its script between two commands without registering again.
// Calling an empty std::function would throw, hence the check before the call.
int RunScriptedDialog(CDialog &dialog) { return g_dialog ? g_dialog(dialog) : IDCANCEL; }
int RunScriptedSheet(CPropertySheet &sheet) { return g_sheet ? g_sheet(sheet) : IDCANCEL; }

// The degree sign is the single byte 176 in the Windows Western code page. Building it from its
// number keeps the expected texts independent of the encoding the source is saved in.
const std::string kDegree(1, static_cast<char>(176));

// Gives each test a made view and puts both kinds of modal window under script. A test assigns
// g_dialog or g_sheet, sends the command, and the lambda runs inside that call, where it can read
// what the command filled in and leave the answer the user would have given.
class ViewSettingsTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a fixture that is half built.
        if (HasFatalFailure()) return;
        g_dialog = nullptr;
        g_sheet = nullptr;
        AppSetDialogRunner(&RunScriptedDialog);
        AppSetSheetRunner(&RunScriptedSheet);
        ASSERT_TRUE(MakeView());
    }
    void TearDown() override {
        AppSetSheetRunner(nullptr);
        // The scripts capture locals of the test body by reference, and those are gone by now.
        // Emptying both functions keeps a later dialog from running a lambda with dangling
        // references.
        g_dialog = nullptr;
        g_sheet = nullptr;
        ViewFixture::TearDown();
    }
    // The view's update region after the command, as one box per area it touches.
    HRGN UpdateAfter(UINT command) {
        // Painting what is pending and then validating the rest empties the update region, so what
        // GetUpdateRgn reports below comes from the command alone.
        view_->UpdateWindow();
        view_->ValidateRect(nullptr);
        Command(command);
        // GetUpdateRgn fills a region that must already exist, so an empty one is made for it. The
        // FALSE leaves the background unerased. The region passes to the caller, who has to free
        // it with DeleteObject.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(view_->GetSafeHwnd(), region, FALSE);
        return region;
    }
    // The match is exact: a region one pixel larger, or made of two separate boxes, is not equal.
    // EqualRgn also gives zero for an invalid handle, so a region that could not be made counts as
    // different. The region passed in stays the caller's.
    bool RegionIsRect(HRGN region, const CRect &rect) {
        HRGN want = CreateRectRgnIndirect(&rect);
        const bool same = EqualRgn(region, want) != FALSE;
        DeleteObject(want);
        return same;
    }
};

// ---- Zoom factors and percentage ------------------------------------------------------------

TEST_F(ViewSettingsTest, ZoomFactorDialogsClampWhatIsTyped) {
    // The zoom-in factor is held between 1.0 and 9.99, the zoom-out factor between 0.01 and 1.0.
    // So 1500% is 15.0 and is stored as 9.99, and 0.5% is 0.005 and is stored as 0.01. An empty
    // text leaves the factor alone, while a word without a number ends at the lower bound.
    struct Case {
        UINT id;
        double factor;      // before
        // The percentage is shown in whole numbers, so 2.344 appears as 234%. Giving 234% back
        // must not cut the factor to 2.34: the row expects 2.344 kept and the pending edit still
        // open.
        const char *shown;  // what the dialog starts with
        const char *typed;
        double stored;
        bool ended;  // the pending edit ends
    } cases[] = {
        {ID_MAP_ZOOM_IN_FACTOR, 1.5, "150%", "1500%", 9.99, true},
        {ID_MAP_ZOOM_IN_FACTOR, 1.5, "150%", "50%", 1.0, true},
        {ID_MAP_ZOOM_IN_FACTOR, 1.5, "150%", "200%", 2.0, true},
        {ID_MAP_ZOOM_IN_FACTOR, 2.344, "234%", "234%", 2.344, false},
        {ID_MAP_ZOOM_IN_FACTOR, 1.5, "150%", "", 1.5, false},
        {ID_MAP_ZOOM_IN_FACTOR, 1.5, "150%", "percent", 1.0, true},
        {ID_MAP_ZOOM_OUT_FACTOR, 0.75, "75%", "0.5%", 0.01, true},
        {ID_MAP_ZOOM_OUT_FACTOR, 0.75, "75%", "150%", 1.0, true},
        {ID_MAP_ZOOM_OUT_FACTOR, 0.75, "75%", "30%", 0.3, true},
        {ID_MAP_ZOOM_OUT_FACTOR, 0.05, "5%", "5%", 0.05, false},
        {ID_MAP_ZOOM_OUT_FACTOR, 1.0, "100%", "0%", 0.01, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << c.typed);
        const bool in = c.id == ID_MAP_ZOOM_IN_FACTOR;
        CZoomState &zoom = *doc_->m_zoomState;
        (in ? zoom.m_zoomInFactor : zoom.m_zoomOutFactor) = c.factor;
        // An edit is left pending on purpose, so that a change of the factor can be told from
        // none: the command ends the edit when it stores another factor and leaves it open
        // otherwise.
        view_->BeginPendingEdit(doc_, PENDING_ZOOM);
        std::string shown;
        g_dialog = [&](CDialog &dialog) {
            // A dynamic_cast to a reference throws when the command opens another dialog than the
            // row expects, so a mixed-up command fails here and does not pass unnoticed. Taking
            // the address lets one lambda serve both dialog types.
            CString *text = in ? &dynamic_cast<CZoomInFactorDialog &>(dialog).m_percentText
                               : &dynamic_cast<CZoomOutFactorDialog &>(dialog).m_percentText;
            shown = static_cast<LPCSTR>(*text);
            *text = c.typed;
            return IDOK;
        };
        Command(c.id);
        EXPECT_EQ(shown, c.shown);
        EXPECT_DOUBLE_EQ(in ? zoom.m_zoomInFactor : zoom.m_zoomOutFactor, c.stored);
        EXPECT_EQ(doc_->m_pendingEdit == nullptr, c.ended);
        // Cancel changes nothing.
        g_dialog = [](CDialog &dialog) {
            // Here the cast is to a pointer, which gives null for the other type, so the same
            // lambda fits both commands. The text is changed before Cancel to show that the
            // answer, and not the dialog's content, decides whether something is stored.
            if (auto *d = dynamic_cast<CZoomInFactorDialog *>(&dialog)) d->m_percentText = "300%";
            if (auto *d = dynamic_cast<CZoomOutFactorDialog *>(&dialog)) d->m_percentText = "30%";
            return IDCANCEL;
        };
        Command(c.id);
        EXPECT_DOUBLE_EQ(in ? zoom.m_zoomInFactor : zoom.m_zoomOutFactor, c.stored);
    }
}

TEST_F(ViewSettingsTest, ZoomPercentageAndTheLimitFlags) {
    struct Case {
        const char *name;
        bool domain;
        double zoom;
        const char *shown;
        int typed;
        double result;
        // The 7 is a mark that a zoom does not write. Where it is still there afterwards the flags
        // were not touched; a zoom that took place sets both, to 1 for the limit it reached and to
        // 0 otherwise.
        int inLimit, outLimit;
        bool changed;
    } cases[] = {
        {"the same zoom", true, 1.5, "150", 150, 1.5, 7, 7, false},
        {"less than a hundredth off", true, 1.234, "123", 123, 1.234, 7, 7, false},
        {"no domain", false, 1.0, "100", 300, 1.0, 7, 7, false},
        {"zoom in", true, 1.5, "150", 300, 3.0, 0, 0, true},
        {"to the maximum", true, 1.0, "100", 500, 5.0, 1, 0, true},
        {"beyond the maximum", true, 2.0, "200", 900, 5.0, 1, 0, true},
        {"zoom out", true, 1.0, "100", 50, 0.5, 0, 0, true},
        {"to the minimum", true, 1.0, "100", 20, 0.2, 0, 1, true},
        {"beyond the minimum", true, 3.0, "300", 5, 0.2, 0, 1, true},
        {"back to 1", true, 3.0, "300", 100, 1.0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeView());
        if (c.domain) SelectDomain(base_);
        // The zoom is held twice, in the document's zoom state and in the engine's map. Both start
        // equal here and both are checked after the command, since a command that set one alone
        // would leave the drawing and the document at different zooms.
        doc_->m_zoomState->m_zoom = c.zoom;
        doc_->m_engineMap.m_zoom = c.zoom;
        view_->m_zoomInLimit = view_->m_zoomOutLimit = 7;
        // Pan mode, tool mode 3, is set so that the effect on the tool can be seen: a zoom that
        // takes place goes back to select mode 0, and one that changes nothing leaves 3.
        Command(ID_MAP_PAN_TOOL);
        view_->BeginPendingEdit(doc_, PENDING_PAN);
        // Cleared last, after the set-up steps, so that a set flag after the command can be put
        // down to the zoom itself.
        doc_->SetModifiedFlag(FALSE);
        std::string shown;
        g_dialog = [&](CDialog &dialog) {
            auto &d = dynamic_cast<CZoomPercentDialog &>(dialog);
            shown = static_cast<LPCSTR>(d.m_percentText);
            d.SetPercent(c.typed);
            return IDOK;
        };
        Command(ID_MAP_ZOOM_PERCENT);
        EXPECT_EQ(shown, c.shown);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, c.result);
        EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, c.result);
        EXPECT_EQ(view_->m_zoomInLimit, c.inLimit);
        EXPECT_EQ(view_->m_zoomOutLimit, c.outLimit);
        // A zoom that took place leaves more than the new factor: the document is modified, the
        // select tool is active, a new anchoring is pending and there is a step to undo. The
        // pending edit is therefore not null here, whereas the unchanged rows expect none.
        if (c.changed) {
            EXPECT_TRUE(doc_->IsModified());
            EXPECT_EQ(doc_->m_toolMode, 0);
            EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
            EXPECT_EQ(view_->m_reanchorPending, 1);
            ASSERT_NE(doc_->m_undo->GetUndoStep(), nullptr);
            EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, 1);
            // The zoom is undoable.
            ASSERT_NE(doc_->m_pendingEdit, nullptr);
            Command(ID_EDIT_UNDO);
            EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, c.zoom);
        } else {
            EXPECT_EQ(doc_->m_pendingEdit, nullptr) << "only the pending edit ends";
            EXPECT_FALSE(doc_->IsModified());
            EXPECT_EQ(doc_->m_toolMode, 3);
        }
        DropView();
    }
}

// ---- Backgrounds and colours -------------------------------------------------------------------

TEST_F(ViewSettingsTest, AreaBackgroundsAreFilledAndReadBack) {
    // Each entry gets its own colour and hatch, so a page filled from the wrong entry shows up.
    // Entry 3, for example, has mode 0, RGB(30, 20, 30) and hatch 2. The modes run through 0, 1
    // and 2 and then repeat.
    for (int i = 0; i < DOC_BG_ENTRIES; ++i) {
        doc_->m_bgMode[i] = static_cast<uint16_t>(i % 3);
        doc_->m_bgColor[i] = RGB(10 * i, 20, 30);
        doc_->m_bgHatch[i] = i - 1;
    }
    struct Page {
        int mode;
        COLORREF colour;
        int hatchIndex, changed;
    };
    // The rows cover what each mode stores. Mode 1 puts the system's window colour in place of the
    // page's, mode 2 stores the page's colour, and mode 0 changes nothing but the mode. The hatch
    // is taken over in mode 2 alone, and there only when it is marked as changed, which the third
    // page is not.
    const Page pages[4] = {{1, RGB(1, 2, 3), 4, 1}, {2, RGB(4, 5, 6), 4, 1}, {2, RGB(7, 8, 9), 3, 0}, {0, 0, 0, 1}};
    std::vector<int> loaded;
    g_sheet = [&](CPropertySheet &sheet) {
        auto &s = dynamic_cast<CPropSheet &>(sheet);
        // What the command filled in has to be read before the second loop writes over the same
        // pages. Three numbers per page go into one flat list, so one comparison covers the whole
        // sheet.
        for (int i = 0; i < CPropSheet::PAGE_COUNT; ++i) {
            const CPropertyAreaPage &p = s.Page(i);
            loaded.push_back(p.m_mode);
            loaded.push_back(static_cast<int>(p.m_color));
            loaded.push_back(p.m_hatchIndex);
        }
        for (int i = 0; i < 4; ++i) {
            s.Page(i).m_mode = pages[i].mode;
            s.Page(i).m_color = pages[i].colour;
            s.Page(i).m_hatchIndex = pages[i].hatchIndex;
            s.Page(i).m_hatchChanged = pages[i].changed;
        }
        return IDOK;
    };
    // A measurement is under way with its hint on the screen. The check of m_measureRedraw below
    // expects the command to ask for it to be drawn again after the areas are repainted.
    doc_->m_measure->m_hintShown = TRUE;
    doc_->m_measure->m_active = TRUE;
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    HRGN region = UpdateAfter(ID_MAP_BACKGROUNDS);
    // The hatch goes into the page as it is stored, from -1 up, but a chosen index comes back one
    // higher than the stored value: index 4 on the second page is stored as 3. This is why an
    // unchanged hatch must not be written back; the third page keeps 1, where its index 3 would
    // have stored 2.
    EXPECT_EQ(loaded, (std::vector<int>{0, static_cast<int>(RGB(0, 20, 30)), -1, 1, static_cast<int>(RGB(10, 20, 30)),
                                        0, 2, static_cast<int>(RGB(20, 20, 30)), 1, 0,
                                        static_cast<int>(RGB(30, 20, 30)), 2}));
    // The sheet has four pages but there are five entries. The last, which no page shows, must
    // come through with the values it was filled with: mode 1, RGB(40, 20, 30) and hatch 3.
    const uint16_t modes[] = {1, 2, 2, 0, 1};
    const COLORREF colours[] = {GetSysColor(COLOR_WINDOW), RGB(4, 5, 6), RGB(7, 8, 9), RGB(30, 20, 30),
                                RGB(40, 20, 30)};
    const int hatches[] = {-1, 3, 1, 2, 3};
    for (int i = 0; i < DOC_BG_ENTRIES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc_->m_bgMode[i], modes[i]);
        EXPECT_EQ(doc_->m_bgColor[i], colours[i]);
        EXPECT_EQ(doc_->m_bgHatch[i], hatches[i]);
    }
    EXPECT_EQ(doc_->m_pendingEdit, nullptr);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(doc_->m_measureRedraw, 1);
    // Every area shows its new background.
    EXPECT_TRUE(RegionIsRect(region, CRect(0, 0, 400, 300)));
    DeleteObject(region);

    // Cancel writes nothing back.
    g_sheet = [](CPropertySheet &sheet) {
        dynamic_cast<CPropSheet &>(sheet).Page(0).m_mode = 2;
        return IDCANCEL;
    };
    Command(ID_MAP_BACKGROUNDS);
    // The 1 is what the first sheet stored; the cancelled one had set 2.
    EXPECT_EQ(doc_->m_bgMode[0], 1);
}

// The colour structure of the Windows dialog uses rgbResult both ways: it holds the colour the
// dialog starts on and afterwards the one chosen. The script therefore reads it first and then
// writes its choice to the same field.
TEST_F(ViewSettingsTest, HighlightColourIsKeptAndMarksTheMap) {
    COLORREF shown = 0;
    g_dialog = [&](CDialog &dialog) {
        auto &d = dynamic_cast<CColorDialog &>(dialog);
        shown = d.m_cc.rgbResult;
        d.m_cc.rgbResult = RGB(12, 34, 56);
        return IDOK;
    };
    doc_->m_bgColor[DOC_BG_HIGHLIGHT] = RGB(200, 100, 0);
    doc_->SetModifiedFlag(FALSE);
    Command(ID_MAP_HIGHLIGHT_COLOUR);
    EXPECT_EQ(shown, RGB(200, 100, 0));
    EXPECT_EQ(doc_->m_bgColor[DOC_BG_HIGHLIGHT], RGB(12, 34, 56));
    EXPECT_TRUE(doc_->IsModified());
    // With no script set the runner answers Cancel, so the second command must leave the colour
    // chosen before.
    g_dialog = nullptr;
    Command(ID_MAP_HIGHLIGHT_COLOUR);
    EXPECT_EQ(doc_->m_bgColor[DOC_BG_HIGHLIGHT], RGB(12, 34, 56));
}

// ---- Graticule sheet and fonts ----------------------------------------------------------------

TEST_F(ViewSettingsTest, FormatGridInterval) {
    // Intervals are kept in minutes of arc. Whole degrees are written as a bare number, so 120
    // gives 2; other values get degrees and minutes, so 61 is 60 + 1 and the minutes are not
    // padded to two digits. A negative interval is written by its size, without the sign.
    struct Case {
        int minutes;
        std::string text;
    } cases[] = {{90, "1" + kDegree + "30'"}, {120, "2"}, {0, "0"}, {45, "0" + kDegree + "45'"},
                 {-90, "1" + kDegree + "30'"}, {5400, "90"}, {61, "1" + kDegree + "1'"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        // Index 0 asks for the parallels and index 1 for the meridians. The meridians are first
        // given twice the interval so that the two can be told apart: at 90 minutes a look at the
        // wrong field would give 180, written as 3, in place of one degree and thirty minutes.
        doc_->m_graticule.m_parallelInterval = c.minutes;
        doc_->m_graticule.m_meridianInterval = c.minutes * 2;
        EXPECT_EQ(std::string(COrsyleView::FormatGridInterval(doc_, 0)), c.text);
        doc_->m_graticule.m_meridianInterval = c.minutes;
        EXPECT_EQ(std::string(COrsyleView::FormatGridInterval(doc_, 1)), c.text);
    }
}

TEST_F(ViewSettingsTest, GraticuleSheetIsFilledAndReadBack) {
    struct Case {
        const char *name;
        int automatic;
        // A null pointer leaves the text the sheet came with. Typed texts become minutes: 2.5 is
        // 150, and three degrees fifteen is 3 * 60 + 15 = 195. The literals are split after \xB0
        // because a hexadecimal escape takes in all hexadecimal digits that follow, so the digits
        // of the minutes would become part of it.
        const char *first, *second;
        int parallel, meridian;
    } cases[] = {
        {"unchanged texts keep their minutes", 0, nullptr, nullptr, 90, 120},
        {"typed degrees", 0, "2.5", "10", 150, 600},
        {"degrees and minutes", 0, "3\xB0" "15'", "0\xB0" "20'", 195, 20},
        {"texts that are no interval", 0, "abc", "", 90, 120},
        {"automatic intervals ignore the texts", 1, "7", "8", 90, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CGraticule &g = doc_->m_graticule;
        // All start values are set again for each row, since the OK of the row before has stored
        // others. Parallels off and meridians on is a mixed state on purpose: the sheet has one
        // box for the grid, which is ticked when either is shown and then sets both.
        g.m_frame = TRUE;
        g.m_labels = FALSE;
        g.m_parallels = FALSE;
        g.m_meridians = TRUE;
        g.m_automatic = TRUE;
        g.m_frameColor = RGB(1, 1, 1);
        g.m_parallelColor = RGB(2, 2, 2);
        g.m_parallelInterval = 90;
        g.m_meridianInterval = 120;
        CTextBlock &labels = *doc_->m_textBlocks.GetAt(DOC_AREA_MAP);
        // A drawing leaves the cell height it drew in the font; the size is the block's.
        labels.m_labelHeight = 9.0;
        // In a LOGFONT a positive height is the height of the cell and a negative one that of the
        // characters. The sheet is expected to get -9, built from the block's size, and the -12 it
        // gives back is stored both in the font and as the size 12.0.
        labels.m_labelFont.lfHeight = 9;
        labels.m_labelColor = RGB(3, 3, 3);
        view_->BeginPendingEdit(doc_, PENDING_ZOOM);
        std::vector<std::string> seen;
        g_sheet = [&](CPropertySheet &sheet) {
            auto &s = dynamic_cast<CGridSheet &>(sheet);
            // Numbers, colours and texts are all turned into strings so that a single comparison
            // can cover them. They are read before the assignments below, which write to the same
            // fields.
            seen = {std::to_string(s.m_frame.m_frameShown), std::to_string(s.m_degree.m_labelsShown),
                    std::to_string(s.m_grid.m_gridShown), std::to_string(s.m_grid.m_automatic),
                    std::to_string(s.m_frame.m_frameColor), std::to_string(s.m_grid.m_gridColor),
                    static_cast<LPCSTR>(s.m_grid.m_firstInterval), static_cast<LPCSTR>(s.m_grid.m_secondInterval),
                    std::to_string(s.m_degree.m_labelFont.lfHeight), std::to_string(s.m_degree.m_labelColor)};
            s.m_frame.m_frameShown = 0;
            s.m_degree.m_labelsShown = 1;
            s.m_grid.m_gridShown = 1;
            s.m_grid.m_automatic = c.automatic;
            s.m_frame.m_frameColor = RGB(4, 4, 4);
            s.m_grid.m_gridColor = RGB(5, 5, 5);
            if (c.first != nullptr) s.m_grid.m_firstInterval = c.first;
            if (c.second != nullptr) s.m_grid.m_secondInterval = c.second;
            s.m_degree.m_labelFont.lfHeight = -12;
            s.m_degree.m_labelColor = RGB(6, 6, 6);
            return IDOK;
        };
        Command(ID_MAP_GRID_SHEET);
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "1", "1", std::to_string(RGB(1, 1, 1)),
                                                  std::to_string(RGB(2, 2, 2)), "1" + kDegree + "30'", "2", "-9",
                                                  std::to_string(RGB(3, 3, 3))}));
        EXPECT_FALSE(g.m_frame);
        EXPECT_TRUE(g.m_labels);
        EXPECT_TRUE(g.m_parallels);
        EXPECT_TRUE(g.m_meridians);
        EXPECT_EQ(g.m_automatic, c.automatic);
        EXPECT_EQ(g.m_frameColor, RGB(4, 4, 4));
        // The sheet has one grid colour where the graticule keeps two. It is filled from the
        // parallels' colour and written back to both, so the meridians take on the same colour.
        EXPECT_EQ(g.m_parallelColor, RGB(5, 5, 5));
        EXPECT_EQ(g.m_meridianColor, RGB(5, 5, 5));
        EXPECT_EQ(g.m_parallelInterval, c.parallel);
        EXPECT_EQ(g.m_meridianInterval, c.meridian);
        EXPECT_EQ(labels.m_labelFont.lfHeight, -12);
        EXPECT_DOUBLE_EQ(labels.m_labelHeight, 12.0);
        EXPECT_EQ(labels.m_labelColor, RGB(6, 6, 6));
        EXPECT_EQ(doc_->m_pendingEdit, nullptr);
    }
    // The last row left the frame off, so a tick written back in spite of Cancel would show.
    g_sheet = [](CPropertySheet &sheet) {
        dynamic_cast<CGridSheet &>(sheet).m_frame.m_frameShown = 1;
        return IDCANCEL;
    };
    Command(ID_MAP_GRID_SHEET);
    EXPECT_FALSE(doc_->m_graticule.m_frame) << "Cancel writes nothing back";
}

// The sheet run for real: an interval the grid cannot draw is refused at OK with a
// message naming the field and the range, the sheet stays open on it, and nothing is
// stored until it is mended (-10 was stored as -600 minutes, 0 as 0, and no grid was
// drawn, without a word).
TEST_F(ViewSettingsTest, TheGraticuleSheetRefusesIntervalsTheGridCannotDraw) {
    // The starting intervals, 2.5 and 5 degrees, differ from all the values typed below, so
    // anything stored too early can be seen.
    CGraticule &g = doc_->m_graticule;
    g.m_automatic = FALSE;
    g.m_parallelInterval = 150;
    g.m_meridianInterval = 300;
    testsupport::MessageBoxRecorder boxes;
    // The return type is spelled out because a lambda would otherwise return the page by value,
    // and the calls below would work on a copy instead of the page on the screen.
    auto grid = [](CWnd &w) -> CGridGrid & { return dynamic_cast<CGridSheet &>(w).m_grid; };
    // SendMessage returns after the sheet has handled OK, so a message it raises is already
    // recorded when the next step of the script looks for it.
    auto type = [&](CWnd &w, int id, const char *text) {
        ::SetWindowTextA(::GetDlgItem(grid(w).GetSafeHwnd(), id), text);
        w.SendMessage(WM_COMMAND, IDOK, 0);
    };
    // The window is checked first, since the later lines look up controls inside it. Searching
    // backwards from position 0 finds the field's name at the start of the text or not at all. The
    // list is cleared at the end so that the next refusal again counts exactly one box.
    auto refused = [&](CWnd &w, int id, const char *field, const char *typed, const char *range) {
        ASSERT_TRUE(::IsWindow(w.GetSafeHwnd())) << "the sheet closed on " << typed;
        ASSERT_EQ(boxes.boxes().size(), 1u) << typed;
        const std::string text = boxes.boxes()[0].text;
        EXPECT_EQ(text.rfind(std::string(field) + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string("\"") + typed + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(range), std::string::npos) << text;
        EXPECT_EQ(boxes.boxes()[0].caption, "Graticule");
        // The focus may lie in a child of the field, as with the edit part of a combo box, so both
        // cases count.
        const HWND field = ::GetDlgItem(grid(w).GetSafeHwnd(), id), focus = ::GetFocus();
        EXPECT_TRUE(focus == field || ::IsChild(field, focus)) << "the field has the focus";
        boxes.clear();
    };
    // The grid page is brought to the front first: a property page gets its window, and with it
    // the fields the later steps write to, when it is created. Each further step checks the
    // refusal of the step before and then types the next value, ending with one that is accepted.
    pagescript::Script script({pagescript::Run({
        [](CWnd &w) { dynamic_cast<CGridSheet &>(w).SetActivePage(2); },
        [&](CWnd &w) { type(w, IDC_GRIDS_FIRST_INTERVAL, "-10"); },
        [&](CWnd &w) {
            refused(w, IDC_GRIDS_FIRST_INTERVAL, "Parallels every", "-10", "to 90.");
            type(w, IDC_GRIDS_FIRST_INTERVAL, "0");
        },
        [&](CWnd &w) {
            refused(w, IDC_GRIDS_FIRST_INTERVAL, "Parallels every", "0", "to 90.");
            ::SetWindowTextA(::GetDlgItem(grid(w).GetSafeHwnd(), IDC_GRIDS_FIRST_INTERVAL), "10");
            type(w, IDC_GRIDS_SECOND_INTERVAL, "400");
        },
        [&](CWnd &w) {
            // The two fields have different ranges, up to 90 for the parallels and up to 180 for
            // the meridians. The first field already holds an acceptable 10 at this point, yet
            // nothing of it may be stored, because the sheet stores both intervals together or
            // neither.
            refused(w, IDC_GRIDS_SECOND_INTERVAL, "Meridians every", "400", "to 180.");
            EXPECT_EQ(g.m_parallelInterval, 150) << "nothing stored while the sheet is open";
            type(w, IDC_GRIDS_SECOND_INTERVAL, "15");
        },
    })});
    Command(ID_MAP_GRID_SHEET);
    EXPECT_TRUE(script.exhausted());
    EXPECT_EQ(script.codes, std::vector<int>{IDOK});
    // The last refusal cleared the list, so an empty one means the accepted OK raised no message.
    // The stored minutes are 10 * 60 = 600 and 15 * 60 = 900.
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(g.m_parallelInterval, 600);
    EXPECT_EQ(g.m_meridianInterval, 900);
}

// A map whose grid was never drawn shows the intervals the automatic choice makes for
// the view, not 0; cleared to manual with those texts, the grid is drawn.
TEST_F(ViewSettingsTest, TheGraticuleSheetShowsTheAutomaticChoiceBeforeTheFirstDrawing) {
    WriteDomainSection("World", doctest::SourceDir() + "/data/World.zr");
    AppGetOverlayRegistry().FindDomain("World");
    SelectDomain("World");
    int x, y;
    // The map is drawn without its grid, which is why the interval is still 0 in the check below.
    // The position returned is not used.
    ASSERT_TRUE(DrawMapAndPlace(0.0, 0.0, &x, &y));
    CGraticule &g = doc_->m_graticule;
    ASSERT_TRUE(g.m_automatic);
    ASSERT_EQ(g.m_parallelInterval, 0) << "nothing worked out yet";
    std::string shown[2];
    g_sheet = [&](CPropertySheet &sheet) {
        auto &s = dynamic_cast<CGridSheet &>(sheet);
        shown[0] = static_cast<LPCSTR>(s.m_grid.m_firstInterval);
        shown[1] = static_cast<LPCSTR>(s.m_grid.m_secondInterval);
        // The interval texts are left as shown while the automatic choice is switched off. The 45
        // degrees on the page must then be stored as 45 * 60 = 2700 minutes; the 0 the document
        // held before would give no grid.
        s.m_grid.m_gridShown = 1;
        s.m_grid.m_automatic = 0;
        return IDOK;
    };
    Command(ID_MAP_GRID_SHEET);
    // The world is 180 degrees high and 360 wide in the view: 45 degrees both ways.
    EXPECT_EQ(shown[0], "45");
    EXPECT_EQ(shown[1], "45");
    EXPECT_FALSE(g.m_automatic);
    EXPECT_EQ(g.m_parallelInterval, 2700);
    EXPECT_EQ(g.m_meridianInterval, 2700);
    // Drawing for real shows that the stored intervals are usable: lines of both kinds are
    // counted.
    CClientDC dc(view_);
    EXPECT_EQ(g.Draw(&dc, doc_), 1);
    EXPECT_GT(g.m_parallelCount, 0);
    EXPECT_GT(g.m_meridianCount, 0);
}

// The dialog sees screen pixels; the legend keeps points. Its colour box lists sixteen
// colours and shows none for the labels' RGB(9, 0, 0): the dialog starts on black, the
// nearest, and the labels keep their colour unless another is chosen.
TEST_F(ViewSettingsTest, LegendFontGoesToPixelsAndBack) {
    HDC screen = GetDC(nullptr);
    // The resolution is asked for because the pixel heights depend on it. At 96 dots per inch, 10
    // points are 13.33 pixels, shown as -13; on the way back 13 pixels are 9.75 points and must be
    // rounded to 10 again, or the font would shrink with each OK.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    CTextBlock &legend = *doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    struct Case {
        int points;      // the legend's font height, negated
        // The last row gives back two thirds of the resolution in pixels, which is 2/3 * 72 = 48
        // points whatever the screen. At 96 dots per inch that is a height of -64.
        int chosen;      // what the dialog gives back, in pixels (0: as shown)
        int stored;
        bool recolour;  // blue chosen, or the colour box left as shown
    } cases[] = {{10, 0, 10, true}, {12, 0, 12, false}, {10, -2 * dpi / 3, 48, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        legend.m_labelHeight = c.points;
        legend.m_labelFont.lfHeight = c.points;  // as a drawing leaves it
        std::strcpy(legend.m_labelFont.lfFaceName, "Arial");
        legend.m_labelColor = RGB(9, 0, 0);
        LONG shown = 0;
        COLORREF shownColour = 0;
        g_dialog = [&](CDialog &dialog) {
            auto &d = dynamic_cast<CFontDialog &>(dialog);
            shown = d.m_lf.lfHeight;
            shownColour = d.m_cf.rgbColors;
            if (c.chosen != 0) d.m_lf.lfHeight = c.chosen;
            // The face name is an array of 32 characters including the closing zero, which this
            // name fits; strcpy does not check the length.
            std::strcpy(d.m_lf.lfFaceName, "Times New Roman");
            if (c.recolour) d.m_cf.rgbColors = RGB(0, 0, 255);
            return IDOK;
        };
        doc_->SetModifiedFlag(FALSE);
        Command(ID_MAP_LEGEND_FONT);
        EXPECT_EQ(shown, -static_cast<LONG>(std::lround(c.points * dpi / 72.0)));
        EXPECT_EQ(shownColour, RGB(0, 0, 0));
        // The legend keeps the size twice, as negative points in the font and as a positive number
        // in m_labelHeight. The two must agree after the dialog.
        EXPECT_EQ(legend.m_labelFont.lfHeight, -c.stored);
        EXPECT_DOUBLE_EQ(legend.m_labelHeight, c.stored);
        EXPECT_STREQ(legend.m_labelFont.lfFaceName, "Times New Roman");
        EXPECT_EQ(legend.m_labelColor, c.recolour ? RGB(0, 0, 255) : RGB(9, 0, 0));
        EXPECT_TRUE(doc_->IsModified());
    }
}

// The font dialog's colour box starts on the listed colour nearest to the text's.
TEST(FontDialogColour, TheNearestListedColour) {
    // The grey rows lie on either side of the midpoint between the listed 128 and 192. 150 is 22
    // away from the first and 42 from the second, so it goes down to 128; 170 is 42 and 22 away,
    // so it goes up to 192.
    const struct {
        COLORREF given, shown;
    } cases[] = {{RGB(9, 0, 0), RGB(0, 0, 0)},           {RGB(255, 0, 0), RGB(255, 0, 0)},
                 {RGB(200, 20, 10), RGB(255, 0, 0)},     {RGB(150, 150, 150), RGB(128, 128, 128)},
                 {RGB(170, 170, 170), RGB(192, 192, 192)}, {RGB(0, 0, 100), RGB(0, 0, 128)},
                 {RGB(250, 250, 240), RGB(255, 255, 255)}};
    // A COLORREF holds red in its lowest byte, so in the hexadecimal output of a failure the
    // digits read blue, green, red.
    for (const auto &c : cases) EXPECT_EQ(MapPageFontDialogColour(c.given), c.shown) << std::hex << c.given;
}

// ---- Toggles --------------------------------------------------------------------------------------

// In a layout made by hand, an area that lies along no whole side of the map is hidden
// and shown alone: only it is drawn again.
TEST_F(ViewSettingsTest, HidingAnAreaInvalidatesOnlyThatArea) {
    // Preset 0 stands for a layout made by hand. The legend is placed so that it ends at 200,
    // above the foot of the 300 high page, and so does not run along a whole side of the map.
    doc_->m_layoutPreset = 0;
    doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect = CRect(300, 50, 400, 200);
    const CRect map = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    struct Case {
        UINT id;
        int area;
    } cases[] = {{ID_MAP_TITLE_TOGGLE, DOC_AREA_TITLE}, {ID_MAP_TITLE_SHOWN, DOC_AREA_TITLE},
                 {ID_MAP_LEGEND_TOGGLE, DOC_AREA_LEGEND}, {ID_MAP_LEGEND_SHOWN, DOC_AREA_LEGEND}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // The state is read anew for each command because the rows build on each other: both
        // commands of a pair flip the same area, so the second undoes the first and each area is
        // taken both ways.
        const BOOL before = doc_->m_areaShown[c.area];
        doc_->SetModifiedFlag(FALSE);
        HRGN region = UpdateAfter(c.id);
        EXPECT_EQ(doc_->m_areaShown[c.area], !before);
        EXPECT_EQ(doc_->m_areaShown[DOC_AREA_MAP], TRUE);
        EXPECT_TRUE(doc_->IsModified());
        EXPECT_TRUE(RegionIsRect(region, doc_->m_areas.GetAt(c.area)->m_rect));
        EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, map);
        DeleteObject(region);
    }
}

// Hiding the title or the legend lets the map take the band it leaves, and showing it
// again gives the band back as it was (they left an empty band). Every preset, each
// area: the areas shown tile the page without overlapping, a hidden one stands off the
// page; in a layout made by hand the map grows over an area along a whole side of it.
// The view, captured, shows the map's background where the title stood.
TEST_F(ViewSettingsTest, HidingTheTitleOrLegendLetsTheMapTakeItsBand) {
    const CRect page(0, 0, kWidth, kHeight);
    // Copies are taken, not references, so that the arrangement can still be compared after
    // further commands have moved the areas.
    auto rects = [this] {
        std::vector<CRect> r;
        for (int i = 0; i < DOC_AREA_COUNT; ++i) r.push_back(doc_->m_areas.GetAt(i)->m_rect);
        return r;
    };
    // Shown areas that do not overlap and whose sizes add up to the size of the page leave no band
    // of it empty. Areas that share an edge do not count as overlapping, since the right and
    // bottom edges of a rectangle lie outside it.
    auto tiled = [&] {
        long long covered = 0;
        for (int i = 0; i < DOC_AREA_COUNT; ++i) {
            const CRect r = doc_->m_areas.GetAt(i)->m_rect;
            if (!doc_->m_areaShown[i]) {
                EXPECT_GE(r.left, page.right) << "hidden area " << i << " on the page";
                continue;
            }
            covered += static_cast<long long>(r.Width()) * r.Height();
            for (int j = i + 1; j < DOC_AREA_COUNT; ++j) {
                CRect both;
                if (doc_->m_areaShown[j]) {
                    EXPECT_FALSE(both.IntersectRect(&r, &doc_->m_areas.GetAt(j)->m_rect)) << i << j;
                }
            }
        }
        EXPECT_EQ(covered, static_cast<long long>(kWidth) * kHeight) << "a band of the page is empty";
    };
    for (int preset = 1; preset <= 9; ++preset) {
        for (UINT id : {ID_MAP_TITLE_TOGGLE, ID_MAP_LEGEND_TOGGLE}) {
            SCOPED_TRACE(::testing::Message() << "preset " << preset << ", " << id);
            // Arranging anew resets both the rectangles and the areas shown, so each toggle starts
            // from the plain preset. A preset may come with the area hidden, as the one with the
            // map alone does; the first command then shows it, which is why both directions are
            // handled below.
            doc_->ArrangeLayout(preset, kWidth, kHeight, FALSE);
            const std::vector<CRect> arranged = rects();
            const BOOL title = doc_->m_areaShown[DOC_AREA_TITLE], legend = doc_->m_areaShown[DOC_AREA_LEGEND];
            const CRect map = arranged[DOC_AREA_MAP];
            Command(id);
            EXPECT_EQ(doc_->m_layoutPreset, preset);
            tiled();
            const int area = id == ID_MAP_TITLE_TOGGLE ? DOC_AREA_TITLE : DOC_AREA_LEGEND;
            const CRect now = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
            CRect inside;
            if (doc_->m_areaShown[area]) {
                // An intersection equal to one of two rectangles means that this one lies inside
                // the other. Here the new map must lie inside the old; in the other branch the old
                // must lie inside the new, and the new must be the larger.
                EXPECT_TRUE(inside.IntersectRect(&map, &now) && inside == now) << "the map gave the band back";
            } else {
                EXPECT_TRUE(inside.IntersectRect(&map, &now) && inside == map) << "the map kept its place";
                EXPECT_GT(now.Width() * now.Height(), map.Width() * map.Height()) << "the map grew";
            }
            Command(id);
            EXPECT_EQ(rects(), arranged) << "shown again as it was";
            EXPECT_EQ(doc_->m_areaShown[DOC_AREA_TITLE], title);
            EXPECT_EQ(doc_->m_areaShown[DOC_AREA_LEGEND], legend);
        }
    }

    // Laid out by hand: the title across the map's top, the legend beside both.
    doc_->m_layoutPreset = 0;
    doc_->m_areaShown[DOC_AREA_TITLE] = doc_->m_areaShown[DOC_AREA_LEGEND] = TRUE;
    doc_->m_areas.GetAt(DOC_AREA_TITLE)->m_rect = CRect(0, 0, 300, 50);
    doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect = CRect(300, 0, 400, 300);
    doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect = CRect(0, 50, 300, 300);
    // With the title gone the map reaches from 0 to 300, the full height of the legend beside it.
    // Hiding the legend then adds its 100 pixels of width.
    Command(ID_MAP_TITLE_TOGGLE);
    EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, CRect(0, 0, 300, 300));
    Command(ID_MAP_LEGEND_TOGGLE);
    EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, CRect(0, 0, 400, 300));
    // Shown again in the reverse order, so that each command gives back the band taken last.
    Command(ID_MAP_LEGEND_TOGGLE);
    Command(ID_MAP_TITLE_TOGGLE);
    EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, CRect(0, 50, 300, 300));

    // The window as the user sees it, the title hidden on preset 1.
    doc_->ArrangeLayout(1, kWidth, kHeight, FALSE);
    // The three areas get clearly different colours, so a pixel tells which area painted it. Mode
    // 2 is set below because it is the mode that uses an area's own colour.
    const COLORREF titleBg = RGB(200, 30, 30), mapBg = RGB(30, 60, 200);
    for (int i = 0; i < DOC_AREA_COUNT; ++i) doc_->m_bgMode[i] = 2;
    doc_->m_bgColor[DOC_AREA_TITLE] = titleBg;
    doc_->m_bgColor[DOC_AREA_LEGEND] = RGB(250, 250, 250);
    doc_->m_bgColor[DOC_AREA_MAP] = mapBg;
    doc_->m_setUpCount = 1;
    // The band has to be noted before the command, because hiding the title moves its rectangle
    // off the page.
    const CRect band = doc_->m_areas.GetAt(DOC_AREA_TITLE)->m_rect;
    Command(ID_MAP_TITLE_TOGGLE);
    // With RDW_UPDATENOW the view is painted before the call returns, so the capture does not
    // depend on when a paint message arrives.
    view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    testsupport::PumpMessages();
    testsupport::DibSurface shot(kWidth, kHeight);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->GetSafeHwnd(), shot));
    ASSERT_TRUE(shot.saveBmp("title_hidden.bmp"));
    const CRect map = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    long inBand = 0, mapColoured = 0;
    // Three pixels are left out along the edges of the band, so that lines drawn there do not
    // count against the background.
    for (int y = band.top + 3; y < band.bottom - 3; ++y)
        for (int x = map.left + 3; x < map.right - 3; ++x) {
            ++inBand;
            mapColoured += shot.pixel(x, y) == mapBg;
        }
    EXPECT_EQ(shot.count(titleBg), 0) << "the title is drawn";
    EXPECT_GT(inBand, 0);
    // Nine tenths, and not all, leaves room for other things the map draws inside the band.
    EXPECT_GT(mapColoured, inBand * 9 / 10) << "the title's band is not the map's";
}

TEST_F(ViewSettingsTest, GraticuleTogglesFlipTheirSwitch) {
    const UINT ids[] = {ID_MAP_GRID_LABELS, ID_MAP_GRID_FRAME, ID_MAP_GRID_PARALLELS, ID_MAP_GRID_MERIDIANS};
    CGraticule &g = doc_->m_graticule;
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        // ViewGridSwitch gives a pointer to the member the command flips, so one loop can read
        // four different switches through g.*flag.
        BOOL CGraticule::*flag = ViewGridSwitch(id);
        ASSERT_NE(flag, nullptr);
        // Two rounds take each switch there and back, so the check mark of the menu item is tested
        // in both states wherever the switch starts.
        for (int round = 0; round < 2; ++round) {
            const BOOL before = g.*flag;
            doc_->SetModifiedFlag(FALSE);
            Command(id);
            EXPECT_EQ(g.*flag, !before);
            EXPECT_TRUE(doc_->IsModified());
            EXPECT_EQ(Update(id).check, g.*flag ? 1 : 0) << "the item shows the switch";
        }
    }
    // A command that is no toggle has no switch and gives null, so a caller has to check the
    // result before using it.
    EXPECT_EQ(ViewGridSwitch(ID_MAP_GRID_SHEET), nullptr);
}

// ---- Layout preset and the map property sheet -------------------------------------------------------

TEST_F(ViewSettingsTest, LayoutPresetByNumber) {
    // The rows build on each other, each starting from the preset the row before left. A number at
    // the start of the text is enough, so 7x gives 7. An empty text, a word, and numbers outside 1
    // to 9 leave the preset, the areas and the modified flag as they were.
    struct Case {
        const char *typed;
        int preset;
        bool changed;
    } cases[] = {{"3", 3, true}, {"3", 3, false}, {"", 3, false}, {"12", 3, false},
                 {"7x", 7, true}, {"none", 7, false}, {"-2", 7, false}};
    doc_->m_layoutPreset = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = doc_->m_layoutPreset;
        std::string shown;
        g_dialog = [&](CDialog &dialog) {
            auto &d = dynamic_cast<CNumberComboDialog &>(dialog);
            shown = static_cast<LPCSTR>(d.m_text);
            d.m_text = c.typed;
            // Answering OK from the script skips the dialog's own check of the text, so these rows
            // test what the command itself does with a text it cannot use.
            return IDOK;
        };
        doc_->SetModifiedFlag(FALSE);
        const CRect map = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
        Command(ID_MAP_LAYOUT_PRESET);
        EXPECT_EQ(shown, std::to_string(before));
        EXPECT_EQ(doc_->m_layoutPreset, c.preset);
        EXPECT_EQ(doc_->IsModified() != FALSE, c.changed);
        if (!c.changed) {
            EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, map);
        }
    }
    // The areas stand where the preset puts them in the page.
    COrsyleDoc reference;
    // A second document is arranged directly with the same sizes and serves as the expected
    // result. Its areas are added in the order title, legend, map, because they are looked up by
    // index and must match those of the document under test.
    reference.m_layoutWidth = doc_->m_layoutWidth;
    reference.m_layoutHeight = doc_->m_layoutHeight;
    reference.m_areas.Add(new CLayoutTitleArea);
    reference.m_areas.Add(new CLayoutLegendArea);
    reference.m_areas.Add(new CLayoutMapArea);
    reference.ArrangeLayout(7, doc_->m_pageWidth, doc_->m_pageHeight, FALSE);
    g_dialog = [](CDialog &dialog) {
        dynamic_cast<CNumberComboDialog &>(dialog).m_text = "7";
        return IDOK;
    };
    // The rows above ended on preset 7, and typing the number already in force does nothing.
    // Starting from 2 makes the 7 a real change that arranges the areas.
    doc_->m_layoutPreset = 2;
    Command(ID_MAP_LAYOUT_PRESET);
    for (int i = 0; i < DOC_AREA_COUNT; ++i)
        EXPECT_EQ(doc_->m_areas.GetAt(i)->m_rect, reference.m_areas.GetAt(i)->m_rect) << i;
}

// The dialog run for real offers the presets by number and name, with the map's own
// chosen; a text that names no preset (99 was ignored without a word) is refused with a
// message naming the field and the presets, and the dialog stays open on it.
TEST_F(ViewSettingsTest, TheLayoutPresetDialogOffersThePresetsAndRefusesOthers) {
    doc_->m_layoutPreset = 2;
    testsupport::MessageBoxRecorder boxes;
    auto combo = [](CWnd &w) { return ::GetDlgItem(w.GetSafeHwnd(), IDC_NUMBER_COMBO); };
    auto type = [&](CWnd &w, const char *text) {
        ::SetWindowTextA(combo(w), text);
        w.SendMessage(WM_COMMAND, IDOK, 0);
    };
    // The whole message is compared here, and the size of the list shows that one OK raised one
    // box. Clearing it at the end prepares for the next refusal.
    auto refused = [&](CWnd &w, const char *typed) {
        ASSERT_TRUE(::IsWindow(w.GetSafeHwnd())) << "the dialog closed on " << typed;
        ASSERT_EQ(boxes.boxes().size(), 1u) << typed;
        EXPECT_EQ(boxes.boxes()[0].text, std::string("Layout: \"") + typed +
                                             "\" is none of the presets.\nChoose a preset from 1 to 9 in the list.");
        EXPECT_EQ(boxes.boxes()[0].caption, "Layout Preset");
        const HWND focus = ::GetFocus();
        EXPECT_TRUE(focus == combo(w) || ::IsChild(combo(w), focus)) << "the field has the focus after " << typed;
        boxes.clear();
    };
    std::vector<std::string> entries;
    std::string shown;
    pagescript::Script script({pagescript::Run({
        [&](CWnd &w) {
            const int n = static_cast<int>(::SendMessageA(combo(w), CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                // CB_GETLBTEXT copies without being told the size of the buffer, so the buffer has
                // to be longer than any entry of the list.
                char text[256] = "";
                ::SendMessageA(combo(w), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                entries.push_back(text);
            }
            shown = pagescript::Text(combo(w));
            type(w, "99");
        },
        [&](CWnd &w) {
            refused(w, "99");
            type(w, "0");
        },
        [&](CWnd &w) {
            refused(w, "0");
            // An empty text is refused as well while the dialog is open, where the command given
            // the same text by a script just leaves the preset.
            type(w, "");
        },
        [&](CWnd &w) {
            // The list counts from 0, so index 6 is the seventh entry, preset 7. CB_SETCURSEL
            // sends no notice of a changed selection, so the dialog has to read the combo box
            // itself at OK.
            refused(w, "");
            ::SendMessageA(combo(w), CB_SETCURSEL, 6, 0);
            w.SendMessage(WM_COMMAND, IDOK, 0);
        },
    })});
    Command(ID_MAP_LAYOUT_PRESET);
    EXPECT_TRUE(script.exhausted());
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0], "1  Title across the top, legend at the right of the map.");
    EXPECT_EQ(entries[8], "9  The map alone.");
    // Preset 2 stands at index 1 of the list.
    EXPECT_EQ(shown, entries[1]) << "the map's preset chosen";
    EXPECT_EQ(doc_->m_layoutPreset, 7);
}

TEST_F(ViewSettingsTest, MapPropertySheetOpensOnTheCommandsPage) {
    struct Case {
        UINT id;
        UINT page;
    } cases[] = {{ID_MAP_PAGE0, 0}, {ID_MAP_PAGE0_B, 0}, {ID_MAP_PAGE1_A, 1}, {ID_MAP_PAGE1_B, 1},
                 {ID_MAP_PAGE1, 1},  {ID_MAP_PAGE2, 2},   {ID_MAP_PAGE3, 3}};
    for (int answer : {IDOK, IDCANCEL}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.id << " " << answer);
            // A value that no page has, so a sheet that never opened cannot pass for one that
            // opened on page 0.
            UINT page = 99;
            bool open = false;
            g_sheet = [&](CPropertySheet &sheet) {
                auto &s = dynamic_cast<CMapPropSheet &>(sheet);
                page = s.m_startPage;
                // While the sheet is open the view points to it and the sheet points back to the
                // view. This can be checked only from inside the script; once the command has
                // returned, the view's pointer must be null again, or it would refer to a sheet
                // that is gone.
                open = view_->m_propSheet == &s && s.m_pView == view_;
                return answer;
            };
            view_->BeginPendingEdit(doc_, PENDING_ZOOM);
            doc_->SetModifiedFlag(FALSE);
            Command(c.id);
            EXPECT_EQ(page, c.page);
            EXPECT_TRUE(open);
            EXPECT_EQ(view_->m_propSheet, nullptr);
            // OK ends the pending edit and marks the document as modified; Cancel leaves the edit
            // open and the flag clear.
            EXPECT_EQ(doc_->m_pendingEdit == nullptr, answer == IDOK);
            EXPECT_EQ(doc_->IsModified() != FALSE, answer == IDOK);
        }
    }
}

}  // namespace
