// The map property sheet and its pages: the arithmetic against an independent Python
// table (mapsheet_reference.py), the real sheet run modally under the view (opening
// page, arrow keys on the layout page, Apply through WM_USER + 1 and Cancel after it,
// the legend rows and their scrolling, the display page's alignment buttons), the
// pages' Load and Store against a document, and the page controls through real
// messages with their pixels read from window captures. Pictures of the four pages are
// left in the test's work folder for review.
//
// Each sheet run is driven from inside its modal loop by a posted message; the script
// ends the run with OK or Cancel (or, when it fails to, the runner ends it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/colordropdn.h"
#include "app/dlgseam.h"
#include "ui/framework/framework.h"
#include "app/tests/keepresources.h"
#include "classlib/classlib.h"
#include "app/dialogs/mappages.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/prefs.h"
#include "app/tests/pagescript.h"
#include "resources/resource.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "app/tests/viewcmdtest.h"

namespace {

using testsupport::CaptureWindow;
using testsupport::DibSurface;
using testsupport::PumpMessages;
using viewcmdtest::ViewFixture;

::testing::Environment *const g_keep = ::testing::AddGlobalTestEnvironment(new apptest::KeepResources);

// Both numbers lie in the private WM_APP range and are posted solely to the script window below,
// where wParam carries the number of the run they belong to.
constexpr UINT kRunScript = WM_APP + 57;
constexpr UINT kEndRun = WM_APP + 58;

// The script of the next sheet run, and the window whose posted message starts it.
std::function<void(CMapPropSheet &)> g_script;
// Set just while RunScriptedSheet is inside DoModal and null at other times. The sheet belongs to
// the caller; this pointer must not outlive the modal loop, since a late message would otherwise
// reach a sheet that is gone.
CMapPropSheet *g_running = nullptr;
// Cleared at the start of a sheet run and set when the script is started, so Run can tell a sheet
// that was driven from one that ended by itself.
bool g_scriptRan = false;
// Raised before the starting message of a run is posted. An end message left in the queue by run 3
// still carries 3, so when it is dispatched during run 4 it matches nothing and cannot close the
// new sheet.
WPARAM g_runNumber = 0;

// Hidden receiver of the two posted messages. The sheet's modal loop dispatches messages for the
// thread's other windows too, which is how test code comes to run while DoModal has not yet
// returned.
class ScriptWindow : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunScript && g_running != nullptr && wParam == g_runNumber) {
            // Marked before the script runs, so that a script which returns early on a failed
            // ASSERT still counts as having run.
            g_scriptRan = true;
            if (g_script) g_script(*g_running);
            // A script that left the sheet open has it ended by the next message.
            PostMessage(kEndRun, wParam);
            return 0;
        }
        // This message is posted after the script has returned. If the script closed the sheet,
        // g_running is null by the time it matters, or the number differs, and nothing happens; a
        // match means the sheet is still up.
        if (message == kEndRun) {
            if (g_running != nullptr && wParam == g_runNumber) {
                ADD_FAILURE() << "the script left the sheet open";
                // Without this a forgotten OK or Cancel would leave DoModal waiting for input that
                // no one gives, and the whole test run would hang instead of failing.
                g_running->EndDialog(IDABORT);
            }
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
// Owned by the fixture: created in SetUp, destroyed and deleted in TearDown. It has to exist
// before a sheet run, as RunScriptedSheet posts to it without a check.
ScriptWindow *g_scriptWindow = nullptr;

// Stands in for the plain modal call while a test is running. It posts the start message first and
// enters DoModal second; the message waits in the queue until the sheet's own loop fetches it, by
// which time the sheet exists.
int RunScriptedSheet(CPropertySheet &sheet) {
    g_running = dynamic_cast<CMapPropSheet *>(&sheet);
    // A property sheet of another type has no script, so it is answered as cancelled without being
    // opened.
    if (g_running == nullptr) return IDCANCEL;
    g_scriptRan = false;
    g_scriptWindow->PostMessage(kRunScript, ++g_runNumber);
    const int result = sheet.DoModal();
    // Cleared before returning, so an end message still queued finds no running sheet.
    g_running = nullptr;
    return result;
}

// Scripted dialogs (font, colour, ramp): the function answers; unset: Cancel.
std::function<int(CDialog &)> g_dialog;
// The dialog is not opened here: the function fills or reads the object's members and its return
// value serves as the dialog's result. An unset function answers Cancel, which keeps an unexpected
// dialog from blocking the test.
int RunScriptedDialog(CDialog &dialog) { return g_dialog ? g_dialog(dialog) : IDCANCEL; }

// Gives null when the page window has not been created or has no such control, so a page must have
// been shown before its controls are looked up.
HWND Item(CWnd &page, int id) { return ::GetDlgItem(page.GetSafeHwnd(), id); }

// The buffer starts empty, so a window without text or a null handle gives an empty string. Texts
// longer than 255 characters are cut.
std::string Text(HWND hWnd) {
    char text[256] = "";
    ::GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

// Sends the page the notice a button would send its parent, without pressing the button itself. A
// check mark seen afterwards was therefore set by the page's handler and not by the button.
void Click(CWnd &page, int id) {
    ::SendMessageA(page.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(page, id)));
}

// Plays the scroll bar's part by sending its notice to the page. The position in the high word is
// 0, so this suits the line, page, top and bottom codes but not the thumb codes. The call returns
// after the page has handled it.
void Scroll(CLegendPage &page, int code) {
    ::SendMessageA(page.GetSafeHwnd(), WM_VSCROLL, MAKEWPARAM(code, 0),
                   reinterpret_cast<LPARAM>(Item(page, IDC_LEG_SCROLL)));
}

// Changes the key table of this thread, which GetKeyState reads; 0x80 is the bit for a key held
// down. The change lasts until it is undone, so a test that presses Shift must release it before
// sending unrelated keys.
void SetShift(bool down) {
    BYTE keys[256];
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

// Colours compared after the display's depth.
bool Near(COLORREF a, COLORREF b) {
    // Works on int, so the difference of two byte channels cannot wrap below zero.
    const auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    // A display with 5 bits for a channel keeps steps of 8, so that much difference is allowed:
    // 200 and 207 match, 200 and 209 do not.
    return d(GetRValue(a), GetRValue(b)) <= 8 && d(GetGValue(a), GetGValue(b)) <= 8 &&
           d(GetBValue(a), GetBValue(b)) <= 8;
}

// Turns pairs of hex digits into bytes, for example 32b0 into the digit 2 followed by the byte
// 0xB0. The table's fields are read up to the next blank, so texts with quotes or non-ASCII bytes
// travel in this form. An odd last digit is dropped.
std::string Hex(const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Adds to the view fixture the scripted sheets and dialogs, the window classes of the page
// controls, and a legend with known contents. A test usually sets up the document, calls Run with
// a menu command and a script, and then checks what the document holds.
class MapSheetTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so the failure
        // has to be looked for here before its results are used.
        if (HasFatalFailure()) return;
        // A window can be created only from a registered class, so the classes of the custom
        // controls come before any page is opened.
        ASSERT_TRUE(MruControlRegisterClass());
        WMenuButtonRegisterClass();
        g_scriptWindow = new ScriptWindow;
        // A popup of one pixel without WS_VISIBLE: it needs a handle to receive posted messages
        // and nothing to show.
        ASSERT_TRUE(g_scriptWindow->CreateEx(0, "STATIC", "script", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
        // Starts without a script or a dialog answer, so that nothing set by an earlier test is
        // called.
        g_script = nullptr;
        g_dialog = nullptr;
        AppSetSheetRunner(&RunScriptedSheet);
        AppSetDialogRunner(&RunScriptedDialog);
        ASSERT_TRUE(MakeView());
    }
    void TearDown() override {
        AppSetSheetRunner(nullptr);
        // The functions capture locals of the test body by reference. Dropping them here makes
        // sure they are not called once those locals are gone.
        g_script = nullptr;
        g_dialog = nullptr;
        // The key state belongs to the thread and not to the test, so a test that stopped with
        // Shift down would change the next one's Tab keys.
        SetShift(false);
        // Null when SetUp stopped before creating the window. The window is destroyed before its
        // object is deleted, because the object still handles messages until then.
        if (g_scriptWindow != nullptr) {
            g_scriptWindow->DestroyWindow();
            delete g_scriptWindow;
            g_scriptWindow = nullptr;
        }
        ViewFixture::TearDown();
    }

    // A thematic legend of n ranges with known colours and labels, and the hatch
    // classes given, each with a label.
    void MakeLegend(int n, const std::vector<int> &hatches) {
        doc_->m_thematicShown = 1;
        // Fills the whole colour array and not just the first n, so ranges added later have known
        // colours as well. Entry 3 is (30, 100, 197). Neighbours in the low entries differ by 10
        // in red, more than the 8 that Near lets pass, so a row showing the wrong range is
        // noticed.
        for (int i = 0; i < DOC_LEGEND_COLORS; ++i)
            doc_->m_legendColors[i] = RendColorSet(static_cast<uint8_t>(10 * i), 100, static_cast<uint8_t>(200 - i));
        doc_->RebuildLegendRanges(n);
        // Set after the rebuild, so the document holds exactly the count asked for.
        doc_->m_legendRanges = n;
        // One entry for a hatch class; -1 is used by the tests for a class without a hatch.
        doc_->m_values.RemoveAll();
        for (int h : hatches) doc_->m_values.Add(h);
        CTextBlock *legend = doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND);
        legend->m_labels.RemoveAll();
        // Range labels come first and class labels after them, so the label of class k is at index
        // n + k. With 8 ranges the first class is at 8 and the seventh at 14, positions the tests
        // below rely on.
        for (int i = 0; i < n; ++i) legend->m_labels.Add(CString("range ") + std::to_string(i).c_str());
        for (size_t k = 0; k < hatches.size(); ++k)
            legend->m_labels.Add(CString("class ") + std::to_string(k).c_str());
    }
    // Reads the document at the time of the call, so after a Store it gives the stored colour and
    // not the one MakeLegend set.
    COLORREF LegendColor(int i) const {
        const RendColor &c = doc_->m_legendColors[i];
        return RGB(c.r, c.g, c.b);
    }
    // Runs one sheet from its menu command to its end. Command returns after the modal loop is
    // over, so the script may capture the caller's locals by reference and the caller can check
    // the document directly afterwards.
    void Run(UINT command, std::function<void(CMapPropSheet &)> script) {
        g_script = std::move(script);
        Command(command);
        EXPECT_TRUE(g_scriptRan);
        // The view has to drop its pointer when the sheet ends, since a later apply message would
        // otherwise go to a sheet that no longer exists.
        EXPECT_EQ(view_->m_propSheet, nullptr);
    }
};

// ---- The arithmetic against the Python table -------------------------------------------

TEST_F(MapSheetTest, ArithmeticMatchesTheReferenceTable) {
    std::ifstream in(apptest::WorkDir() + "\\reference.txt");
    ASSERT_TRUE(in.good()) << "mapsheet_reference.py writes the table first";
    int rows = 0;
    std::string line;
    // A line of the table is one case: the first word names the calculation, the rest are its
    // inputs followed by the expected results.
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        ++rows;
        // Row layout: the number of ranges, red, green and blue of the first end, the same for the
        // last end, a separator word, then one triple for a range.
        if (kind == "ramp") {
            int n, f[3], l[3];
            std::string colon;
            s >> n >> f[0] >> f[1] >> f[2] >> l[0] >> l[1] >> l[2] >> colon;
            // No window is created for this page; the ramp command is run on the object's members
            // alone.
            CLegendPage page;
            page.m_nRanges = n;
            page.m_colors.SetSize(n);
            // A colour that the command leaves untouched would stay (1, 2, 3) and fail the
            // comparison.
            for (int i = 0; i < n; ++i) page.m_colors[i] = RGB(1, 2, 3);
            // Through the page's ramp command with the dialog answering the two ends.
            g_dialog = [&](CDialog &dialog) {
                // Casting to a reference throws when the page opens some other dialog, so a wrong
                // dialog cannot pass as an answered one.
                auto &ramp = dynamic_cast<CColorRampDialog &>(dialog);
                ramp.SetFromColor(RGB(f[0], f[1], f[2]));
                ramp.SetToColor(RGB(l[0], l[1], l[2]));
                return IDOK;
            };
            page.OnColorRamp();
            // Choosing a ramp also switches the page's colour mode, which the page starts without
            // being told here.
            EXPECT_EQ(page.m_nColorMode, 1);
            for (int i = 0; i < n; ++i) {
                int r, g, b;
                s >> r >> g >> b;
                EXPECT_EQ(page.m_colors[i], RGB(r, g, b)) << "colour " << i;
            }
        } else if (kind == "count") {
            int n;
            std::string text;
            s >> n >> text;
            EXPECT_EQ(std::string(COrsyleView::FormatRangeCount(n)), text);
        } else if (kind == "pervalue") {
            int offered;
            std::string list;
            s >> offered >> list;
            CStringArray values;
            // A dash stands for an empty list, because a field read with >> cannot be empty.
            if (list != "-") {
                std::istringstream items(list);
                std::string v;
                while (std::getline(items, v, ',')) values.Add(CString(v.c_str()));
            }
            EXPECT_EQ(COrsyleView::OneRangePerValueOffered(values) != FALSE, offered != 0);
        } else if (kind == "font") {
            // The way back has its own column: rounding to whole pixels need not give the height
            // it started from, so the table states the expected result instead of assuming the
            // input.
            int height, dpi, pixels, back;
            s >> height >> dpi >> pixels >> back;
            EXPECT_EQ(MapPageHeightToPixels(height, dpi), pixels);
            EXPECT_EQ(MapPageHeightToPoints(pixels, dpi), back);
        } else if (kind == "interval") {
            std::string hex;
            int minutes;
            s >> hex >> minutes;
            // Starts at a value no row should expect, so a parser that reports success without
            // writing a result is caught.
            int32_t got = -1;
            ASSERT_TRUE(COrsyleView::ParseGridInterval(CString(Hex(hex).c_str()), &got));
            EXPECT_EQ(got, minutes);
        } else if (kind == "format") {
            int minutes;
            std::string hex;
            s >> minutes >> hex;
            // The formatter takes the document and not a number, so the minutes are put in as the
            // parallel interval, which the argument 0 picks out.
            doc_->m_graticule.m_parallelInterval = minutes;
            EXPECT_EQ(std::string(COrsyleView::FormatGridInterval(doc_, 0)), Hex(hex));
        } else {
            // A misspelt or new kind of row fails here instead of being passed over.
            ADD_FAILURE() << "unknown row";
        }
    }
    // The loop checks nothing when the table is empty or cut short, so the number of rows read is
    // checked too.
    EXPECT_GT(rows, 40);
}

// ---- Load and Store ---------------------------------------------------------------------

TEST_F(MapSheetTest, DisplayPageRoundTrips) {
    // The map object and the highlight offer modes 1 and 2 as indexes 0 and 1; other
    // modes go in unchanged and come back as index plus one.
    struct Case {
        // The mode the document holds before loading, the index the page must show, and the mode
        // written back. Mode 0 loads as index 0 and is stored as 1, so it does not survive the
        // round trip; mode 2 becomes index 1 and returns as 2.
        uint16_t docMode;
        int index;
        uint16_t stored;
        bool windowColour;
    } cases[] = {{0, 0, 1, true}, {1, 0, 1, true}, {2, 1, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.docMode);
        doc_->m_bgMode[DOC_BG_MAP_OBJECTS] = c.docMode;
        // A colour and a hatch that differ from what Store writes for mode 1, so a member left
        // untouched can be told from one that was set.
        doc_->m_bgColor[DOC_BG_MAP_OBJECTS] = RGB(11, 22, 33);
        doc_->m_bgHatch[DOC_BG_MAP_OBJECTS] = 3;
        CDisplayPage page;
        view_->LoadDisplayPage(page);
        EXPECT_EQ(page.m_nModes[CDisplayPage::BG_OBJECT], c.index);
        view_->StoreDisplayPage(page);
        EXPECT_EQ(doc_->m_bgMode[DOC_BG_MAP_OBJECTS], c.stored);
        // Stored mode 1 takes the system's window colour, while mode 2 keeps the document's own
        // colour. The hatch is reset to -1 in both, whatever it was.
        EXPECT_EQ(doc_->m_bgColor[DOC_BG_MAP_OBJECTS], c.windowColour ? GetSysColor(COLOR_WINDOW) : RGB(11, 22, 33));
        EXPECT_EQ(doc_->m_bgHatch[DOC_BG_MAP_OBJECTS], -1);
    }

    // Texts, fonts, colours and the alignment codes of the three elements.
    struct Line {
        int block, line, element;
        const char *text;
        int alignment;
        double size;
        COLORREF colour;
    } lines[] = {{DOC_AREA_TITLE, 0, CDisplayPage::ELEMENT_TITLE, "Counties", TEXT_ALIGN_RIGHT, 18, RGB(1, 2, 3)},
                 {DOC_AREA_TITLE, 1, CDisplayPage::ELEMENT_SUBTITLE, "by area", TEXT_ALIGN_LEFT, 12, RGB(4, 5, 6)},
                 {DOC_AREA_LEGEND, 0, CDisplayPage::ELEMENT_LEGEND_TITLE, "Key", TEXT_ALIGN_CENTRE, 10, RGB(7, 8, 9)}};
    for (const Line &l : lines) {
        CTextBlock *block = doc_->m_textBlocks.GetAt(l.block);
        while (block->GetLineCount() <= l.line) block->AddLine("", 0, 0.5, 0.5, 0.0, TEXT_ALIGN_CENTRE);
        // The writes by index below need an element at l.line in the heights as well as a line of
        // text.
        block->AppendHeights(l.line + 1, 1.0);
        block->m_lines[l.line] = l.text;
        block->m_alignments[l.line] = l.alignment;
        block->m_heights[l.line] = l.size;
        block->m_colors[l.line] = l.colour;
    }
    // The box size is the divisor for the legend title's scale, checked at the end of the test: a
    // title of 10 over a box of 20 gives 0.5.
    doc_->m_legendBoxSize = 20;
    CDisplayPage page;
    view_->LoadDisplayPage(page);
    for (const Line &l : lines) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(std::string(page.GetText(l.element)), l.text);
        EXPECT_EQ(page.GetAlignment(l.element), l.alignment);
        // The page keeps font heights as negative points, so a size of 18 is held as -18.
        // Conversion to screen pixels happens elsewhere, when the font dialog is opened.
        EXPECT_EQ(page.GetFont(l.element).lfHeight, -static_cast<LONG>(l.size));
        EXPECT_EQ(page.GetColor(l.element), l.colour);
        CTextBlock *block = doc_->m_textBlocks.GetAt(l.block);
        // Spoils the document after loading, with an alignment code that no element uses, so the
        // checks after Store can pass only if the page wrote its own values back.
        block->m_lines[l.line] = "changed";
        block->m_alignments[l.line] = 99;
    }
    view_->StoreDisplayPage(page);
    for (const Line &l : lines) {
        SCOPED_TRACE(l.text);
        CTextBlock *block = doc_->m_textBlocks.GetAt(l.block);
        EXPECT_EQ(std::string(block->m_lines[l.line]), l.text);
        EXPECT_EQ(block->m_alignments[l.line], l.alignment);
        EXPECT_EQ(block->m_heights[l.line], l.size);
    }
    EXPECT_DOUBLE_EQ(doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_scales[0], 10.0 / 20.0);
}

// Applying the legend page fills the listed regions with the map-object fill before it
// colours them by range: a region the new classes leave without a colour (here the
// third range, once the legend holds two colours) shows no colour of the old theme.
TEST_F(MapSheetTest, TheLegendPageFillsTheListedRegionsBeforeTheRanges) {
    // The index cache is emptied here and again at the end, so that index data neither comes in
    // from an earlier test nor stays behind for a later one.
    CRegistryDomain::FlushIndexCache();
    WriteDomainSection("World", "");
    Write("World", "Index1", apptest::DataFile("World.DB1"));
    Write("World", "Index2", apptest::DataFile("World.DB2"));
    COverlayRegistry &registry = AppGetOverlayRegistry();
    CRegistryDomain *world = registry.FindDomain("World");
    ASSERT_NE(world, nullptr);
    SelectDomain("World");
    MakeLegend(3, {});
    doc_->m_dataCategorical = 0;
    // With the bounds 0, 2 and 4 set below, 5 falls in the third range and 1 in the first. The
    // regions are looked up later by their keys, 250 for France and 724 for Spain.
    doc_->m_dataTable->AddRow("France", "5", "");
    doc_->m_dataTable->AddRow("Spain", "1", "");
    doc_->m_dataTable->m_domainIndex = registry.IndexOf(world);
    doc_->m_rangeBounds.RemoveAll();
    for (double b : {0.0, 2.0, 4.0}) doc_->m_rangeBounds.Add(b);
    // Differs from the first three legend colours, (0, 100, 200), (10, 100, 199) and (20, 100,
    // 198), so a region's colour tells which step painted it last.
    doc_->m_bgColor[DOC_BG_MAP_OBJECTS] = RGB(170, 255, 160);
    auto fillOf = [&](const char *key) { return doctest::BoundFill(*doc_, key, world); };
    auto colourOf = [&](const char *key) {
        const AreaRend *fill = fillOf(key);
        // A region without a fill gives 0xFFFFFFFF. RGB leaves the top byte zero, so this cannot
        // be mistaken for a real colour.
        return fill != nullptr ? RGB(fill->m_color1.r, fill->m_color1.g, fill->m_color1.b) : COLORREF(0xFFFFFFFF);
    };
    // Paints the old theme first. Without a third-range colour on France at this point, its
    // absence later would prove nothing.
    doc_->BuildRangeTheme();
    ASSERT_EQ(colourOf("250"), LegendColor(2)) << "France in the third range";
    ASSERT_EQ(colourOf("724"), LegendColor(0));

    // Three ranges now share two colours, so index 2, the range of France, has none. Loading and
    // storing the page without an edit is enough to apply the new classes.
    doc_->m_legendColorCount = 2;
    CLegendPage page;
    view_->LoadLegendPage(page);
    view_->StoreLegendPage(page);
    EXPECT_EQ(colourOf("250"), RGB(170, 255, 160)) << "no colour of the old theme";
    // Spain is in a range that still has a colour, which shows that the range colours go on after
    // the fill and are not wiped by it.
    EXPECT_EQ(colourOf("724"), LegendColor(0));
    CRegistryDomain::FlushIndexCache();
}

// Takes the legend, grid and layout pages through Load and Store without windows. The steps share
// one document, so a later block starts from what the earlier ones stored.
TEST_F(MapSheetTest, LegendGridAndLayoutPagesRoundTrip) {
    // More ranges than the page's lists hold are cut to 16.
    MakeLegend(12, {0, 1});
    // The page limits its lists to 16 but shows the document's own number as text, so the count
    // field still reads 20.
    doc_->m_legendRanges = 20;
    {
        CLegendPage page;
        view_->LoadLegendPage(page);
        EXPECT_EQ(page.m_nRanges, 16);
        EXPECT_EQ(page.m_colors.GetSize(), 16);
        EXPECT_EQ(std::string(page.m_strCount), "20");
    }
    // Colours, hatches and labels back into the document, a typed count of 20 as 16.
    MakeLegend(8, {HS_CROSS, HS_VERTICAL, -1});
    CLegendPage page;
    view_->LoadLegendPage(page);
    EXPECT_EQ(page.m_nRanges, 8);
    EXPECT_EQ(std::string(page.m_strCount), "8") << "the list's entries are the numbers alone";
    EXPECT_EQ(page.m_nHatches, 3);
    EXPECT_EQ(static_cast<int32_t>(page.m_hatches[1]), HS_VERTICAL);
    EXPECT_EQ(page.m_colors[3], LegendColor(3));
    // One change for each list: a range colour, the label at index 8, which is the first class
    // after the eight ranges, and the class that had no hatch.
    page.m_colors[3] = RGB(9, 9, 9);
    page.m_labels[8] = "first class";
    page.m_hatches[2] = HS_BDIAGONAL;
    // Typed text is not limited on entry; the limit of 16 is applied when the page is stored.
    page.m_strCount = "20";
    view_->StoreLegendPage(page);
    EXPECT_EQ(doc_->m_legendRanges, 16);
    EXPECT_EQ(LegendColor(3), RGB(9, 9, 9));
    ASSERT_EQ(doc_->m_values.GetSize(), 3);
    EXPECT_EQ(doc_->m_values[0], HS_CROSS);
    EXPECT_EQ(doc_->m_values[2], HS_BDIAGONAL);
    // Still found at index 8, straight behind the labels of the eight ranges that were loaded,
    // although the document now counts 16 ranges.
    EXPECT_EQ(std::string(doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels[8]), "first class");
    // A count that would leave no range (0, below, or no number) keeps the ranges the map has.
    for (const char *none : {"0", "-3", "", "none"}) {
        // A fresh page is loaded for each text, so an earlier bad entry cannot influence the next.
        // The 16 ranges from the store above must remain.
        SCOPED_TRACE(none);
        CLegendPage again;
        view_->LoadLegendPage(again);
        again.m_strCount = none;
        view_->StoreLegendPage(again);
        EXPECT_EQ(doc_->m_legendRanges, 16);
    }

    // The grid: an untouched interval of degrees and minutes keeps its minutes.
    struct Interval {
        int32_t minutes;
        // The byte 0xB0 is the degree sign. The literals are split behind it because a hex escape
        // goes on for as long as hex digits follow and would swallow the minutes. 150 minutes show
        // as 2 degrees 30, 120 as a bare 2, and 18 as 0 degrees 18.
        const char *shown;
    } intervals[] = {{150, "2\xb0" "30'"}, {120, "2"}, {18, "0\xb0" "18'"}};
    for (const Interval &i : intervals) {
        SCOPED_TRACE(i.minutes);
        doc_->m_graticule.m_automatic = FALSE;
        doc_->m_graticule.m_parallelInterval = i.minutes;
        doc_->m_graticule.m_meridianInterval = i.minutes;
        doc_->m_graticule.m_frameColor = RGB(1, 1, 1);
        doc_->m_graticule.m_parallelColor = RGB(2, 2, 2);
        doc_->m_graticule.m_meridianColor = RGB(3, 3, 3);
        doc_->m_textBlocks.GetAt(DOC_AREA_MAP)->m_labelHeight = 12.0;
        CGrdPage grid;
        view_->LoadGridPage(grid);
        EXPECT_EQ(std::string(grid.m_strLatitude), i.shown);
        EXPECT_EQ(grid.m_labelFont.lfHeight, -12);
        // Both intervals are spoilt after loading, so the expected minutes can come back only
        // through the page's text.
        doc_->m_graticule.m_parallelInterval = doc_->m_graticule.m_meridianInterval = 1;
        view_->StoreGridPage(grid);
        EXPECT_EQ(doc_->m_graticule.m_parallelInterval, i.minutes);
        EXPECT_EQ(doc_->m_graticule.m_meridianInterval, i.minutes);
        EXPECT_EQ(doc_->m_graticule.m_meridianColor, RGB(3, 3, 3));
        EXPECT_EQ(doc_->m_graticule.m_frameColor, RGB(1, 1, 1));
        EXPECT_EQ(doc_->m_textBlocks.GetAt(DOC_AREA_MAP)->m_labelHeight, 12.0);
    }
    // Typed intervals, and automatic intervals left alone.
    CGrdPage grid;
    view_->LoadGridPage(grid);
    // Decimal degrees are turned into minutes: 2.5 * 60 = 150 and 0.3 * 60 = 18.
    grid.m_strLatitude = "2.5";
    grid.m_strLongitude = "0.3";
    view_->StoreGridPage(grid);
    EXPECT_EQ(doc_->m_graticule.m_parallelInterval, 150);
    EXPECT_EQ(doc_->m_graticule.m_meridianInterval, 18);
    // With automatic intervals on, the text is not read. Had it been, 7 degrees would have been
    // stored as 420 in place of 150.
    grid.m_bAutomatic = 1;
    grid.m_strLatitude = "7";
    view_->StoreGridPage(grid);
    EXPECT_EQ(doc_->m_graticule.m_parallelInterval, 150);

    // The layout: an untouched page keeps preset 0; a chosen one is arranged.
    doc_->m_layoutPreset = 0;
    // The page shows preset 0 as 1, since it needs a button to mark, but Store writes a preset
    // only after one was chosen. Simply opening the page therefore does not turn 0 into 1.
    CLayoutPage layout;
    view_->LoadLayoutPage(layout);
    EXPECT_EQ(layout.GetPreset(), 1);
    view_->StoreLayoutPage(layout);
    EXPECT_EQ(doc_->m_layoutPreset, 0);
    layout.ChoosePreset(3);
    view_->StoreLayoutPage(layout);
    EXPECT_EQ(doc_->m_layoutPreset, 3);
    EXPECT_FALSE(doc_->m_areaShown[DOC_AREA_TITLE]) << "preset 3 has no title";
}

// ---- The real sheet -------------------------------------------------------------------------

TEST_F(MapSheetTest, OpensOnTheCommandsPageAndLeavesPicturesOfThePages) {
    MakeLegend(8, {HS_CROSS, HS_DIAGCROSS});
    // No page has this index, so a script that stops before reading the page number fails the
    // check after the run.
    int activeFirst = -2;
    Run(ID_MAP_PAGE3, [&](CMapPropSheet &sheet) {
        activeFirst = sheet.GetActivePageIndex();
        EXPECT_TRUE(::IsWindowVisible(sheet.GetGridPage().GetSafeHwnd()));
        EXPECT_EQ(sheet.GetLayoutPage().GetSafeHwnd(), nullptr) << "pages are made when first shown";
        const char *names[] = {"layout", "display", "legend", "grid"};
        for (int i = 0; i < 4; ++i) {
            // A failed ASSERT inside a script returns from the script alone and skips the Cancel
            // at its end. The sheet is then closed by the end message that ScriptWindow posts.
            ASSERT_TRUE(sheet.SetActivePage(i));
            EXPECT_EQ(sheet.GetActivePageIndex(), i);
            // The page must have painted before it is captured: UpdateWindow paints the sheet and
            // pumping lets the child controls and posted messages catch up.
            sheet.UpdateWindow();
            PumpMessages();
            CRect client;
            sheet.GetClientRect(&client);
            DibSurface picture(client.Width(), client.Height());
            ASSERT_TRUE(CaptureWindow(sheet.GetSafeHwnd(), picture));
            picture.saveBmp(apptest::WorkDir() + "\\page" + std::to_string(i) + "_" + names[i] + ".bmp");
        }
        // Sent and not posted, so the sheet has taken the Cancel before the script returns and the
        // end message finds nothing to do.
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(activeFirst, CMapPropSheet::PAGE_GRID);
    Run(ID_MAP_PAGE0, [&](CMapPropSheet &sheet) {
        activeFirst = sheet.GetActivePageIndex();
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(activeFirst, CMapPropSheet::PAGE_LAYOUT);
}

TEST_F(MapSheetTest, LayoutPageMovesThePresetWithTheArrowKeys) {
    doc_->m_layoutPreset = 5;
    // The presets run down in columns of three, so Right and Left move by 3 and Down and Up by 1:
    // 5, 8, 9, then 9 again at the right and bottom edges, 9 for a letter key, 6, and 5 at the
    // end.
    struct Step {
        UINT key;
        int preset;
    } steps[] = {{VK_RIGHT, 8}, {VK_DOWN, 9}, {VK_RIGHT, 9}, {VK_DOWN, 9}, {'A', 9}, {VK_LEFT, 6}, {VK_UP, 5}};
    Run(ID_MAP_PAGE0_B, [&](CMapPropSheet &sheet) {
        CLayoutPage &page = sheet.GetLayoutPage();
        page.UpdateWindow();
        PumpMessages();
        // The page gives the current preset's button the focus when it paints.
        EXPECT_EQ(::GetFocus(), Item(page, CLayoutPage::ButtonId(5)));
        // Without this answer the dialog manager would use the arrow keys itself to move between
        // controls and the button would not receive them.
        EXPECT_TRUE(::SendMessageA(Item(page, 1229), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
        for (const Step &s : steps) {
            SCOPED_TRACE(s.key);
            // Looked up afresh for each key, since the focus and the chosen preset move together
            // from button to button.
            HWND button = Item(page, CLayoutPage::ButtonId(page.GetRawPreset()));
            ::SendMessageA(button, WM_KEYDOWN, s.key, 0);
            EXPECT_EQ(page.GetRawPreset(), s.preset);
            EXPECT_EQ(::GetFocus(), Item(page, CLayoutPage::ButtonId(s.preset)));
        }
        // The walk ends on the preset it began with, yet the page counts as changed because a
        // preset was chosen on the way.
        EXPECT_TRUE(page.IsChanged());
        EXPECT_TRUE(page.IsModified());
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(doc_->m_layoutPreset, 5);
}

TEST_F(MapSheetTest, ApplyStoresTheRebuiltRangesAndCancelKeepsThem) {
    MakeLegend(4, {HS_CROSS});
    // Starts from an unmodified document, so that the flag seen after Apply was set by Apply.
    doc_->SetModifiedFlag(FALSE);
    // With no sheet open the apply message must do nothing: it answers 0 and leaves the document
    // unmodified.
    EXPECT_EQ(view_->SendMessage(WM_USER + 1, 0, 0), 0) << "no sheet is open";
    EXPECT_FALSE(doc_->IsModified());
    Run(ID_MAP_PAGE2, [&](CMapPropSheet &sheet) {
        CLegendPage &page = sheet.GetLegendPage();
        EXPECT_FALSE(::IsWindowVisible(Item(page, IDC_LEG_SCROLL)));
        ::SetWindowTextA(Item(page, IDC_LEG_COUNT), "8");
        // Set by hand, so the later check that Apply clears the flag does not depend on which
        // notices a change of text sends.
        page.SetModified(TRUE);
        // The command is handled before SendMessage returns, so the document and the page can be
        // checked while the sheet is still open.
        sheet.SendMessage(WM_COMMAND, CLS_ID_APPLY_NOW, 0);
        EXPECT_EQ(doc_->m_legendRanges, 8);
        EXPECT_TRUE(doc_->IsModified());
        EXPECT_FALSE(page.IsModified());
        // The page shows the rebuilt ranges at once.
        EXPECT_EQ(page.m_nRanges, 8);
        EXPECT_TRUE(::IsWindowVisible(Item(page, IDC_LEG_SCROLL)));
        int lo = 0, hi = 0;
        ::GetScrollRange(Item(page, IDC_LEG_SCROLL), SB_CTL, &lo, &hi);
        // The position is the number of the first visible range, counted from 1. With 8 ranges and
        // 6 rows the last full view starts at 8 - 6 + 1 = 3.
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 3);
        EXPECT_TRUE(::IsWindowEnabled(Item(page, IDC_LEG_RANGE_LABEL5)));
        EXPECT_EQ(page.m_rangeGrids[5].GetSelectedColor(), LegendColor(5));
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // Cancel ends the sheet but does not take back what Apply stored.
    EXPECT_EQ(doc_->m_legendRanges, 8);
    EXPECT_TRUE(doc_->IsModified());
}

// Map > Options on a map of numbers as the user met it: Legend ranges 0, Zoom in 0 and
// Zoom out 1000, OK, then Yes to making them the defaults. Each field is brought into
// its range with a message naming it; the first OK leaves the dialog open on the fields,
// the second stores them. The legend keeps a range and its page its rows, new maps get
// the same, and both zoom buttons zoom.
TEST_F(MapSheetTest, OptionsKeepTheLegendItsPageAndTheZoomButtonsWorking) {
    ASSERT_TRUE(NumboxRegisterClass());
    MakeLegend(6, {});
    for (const char *value : {"4", "9", "12", "15", "21", "30"}) doc_->m_dataTable->AddRow("North", value, "");
    doc_->m_dataCategorical = 0;
    doc_->FormatLegendLabels(0);
    // Every message box of this test is answered with Yes, including the question whether to save
    // the options as defaults.
    boxes_.setAnswer(IDYES);

    // The number box holds an inner edit that takes the text. Setting text by message leaves the
    // edit's modify flag clear, so it is set afterwards to make the field look typed in.
    const auto type = [](CWnd &w, int id, const char *text) {
        HWND edit = ::GetDlgItem(pagescript::Item(w, id), NBX_EDIT_ID);
        ::SetWindowTextA(edit, text);
        ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    };
    const auto shown = [](CWnd &w, int id) { return pagescript::Text(::GetDlgItem(pagescript::Item(w, id), NBX_EDIT_ID)); };
    // The scripts record what they see in these locals, and the checks come after both windows
    // have closed.
    bool openAfterFirstOk = false;
    std::vector<std::string> fields;
    int focus = 0;
    bool pageRows = false, pageCount = false, pageChoice = false;
    int pageRanges = -1;
    {
        // Holds two dialogs in the order in which they open. The options dialog has two steps, the
        // second being reached because the first OK does not close it; the property sheet has one.
        pagescript::Script script({
            {{[&](CWnd &w) {
                  type(w, IDC_OPT_LEGEND_RANGES, "0");
                  type(w, IDC_OPT_ZOOM_IN, "0");
                  type(w, IDC_OPT_ZOOM_OUT, "1000");
                  pagescript::Click(w, IDOK);
              },
              [&](CWnd &w) {
                  openAfterFirstOk = true;
                  fields = {shown(w, IDC_OPT_LEGEND_RANGES), shown(w, IDC_OPT_ZOOM_IN), shown(w, IDC_OPT_ZOOM_OUT)};
                  // The focus is on the edit inside a number box, so the field's id is that of the
                  // edit's parent.
                  focus = ::GetDlgCtrlID(::GetParent(::GetFocus()));
                  pagescript::Click(w, IDOK);
              }}},
            {{[&](CWnd &w) {
                CLegendPage &page = dynamic_cast<CMapPropSheet &>(w).GetLegendPage();
                // Read while the page is open, since its windows are gone once the sheet ends.
                pageRanges = page.m_nRanges;
                pageRows = ::IsWindowEnabled(Item(page, IDC_LEG_RANGE_LABEL0)) && page.m_rangeGrids[0].IsWindowEnabled();
                pageCount = ::IsWindowEnabled(Item(page, IDC_LEG_COUNT)) != FALSE;
                pageChoice = ::IsWindowEnabled(Item(page, IDC_LEG_TYPED_COUNT)) != FALSE;
                pagescript::Click(w, IDCANCEL);
            }}},
        });
        Command(ID_MAP_ANNOTATION_32822);
        Command(ID_MAP_PAGE2);
        // Fails when a dialog did not open or closed before its steps were used up.
        EXPECT_TRUE(script.exhausted());
    }
    NumboxUnregisterClass();

    EXPECT_TRUE(openAfterFirstOk) << "OK closed before the user saw the fields";
    // The fields show the corrected values: 0 ranges became 1, zoom in 0 became 101 and zoom out
    // 1000 became 99.
    EXPECT_EQ(fields, (std::vector<std::string>{"1", "101", "99"}));
    EXPECT_EQ(focus, IDC_OPT_ZOOM_IN) << "the first field brought into range";
    std::vector<std::string> captions;
    for (const testsupport::RecordedBox &b : boxes_.boxes()) captions.push_back(b.caption);
    const std::string range = LoadStr(IDS_NUMBOX_RANGE_CAPTION);
    // The last caption is compared with itself. This therefore fixes the number of boxes at four
    // and the order of the first three; the question at the end is identified by its text below.
    EXPECT_EQ(captions, (std::vector<std::string>{range + "Zoom in (%)  ", range + "Zoom out (%)  ",
                                                  range + "Legend ranges  ", captions.back()}));
    ASSERT_FALSE(boxes_.boxes().empty());
    EXPECT_EQ(boxes_.boxes().back().text, std::string(LoadStr(IDP_OPTIONS_SAVE_DEFAULTS)));
    boxes_.clear();

    EXPECT_EQ(doc_->m_legendRanges, 1);
    EXPECT_EQ(doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels.GetSize(), 1) << "the legend was emptied";
    EXPECT_EQ(pageRanges, 1);
    EXPECT_TRUE(pageRows) << "the legend page has no row to edit";
    EXPECT_TRUE(pageCount);
    EXPECT_TRUE(pageChoice);
    EXPECT_EQ(prefs().GetInt(PREF_LEGEND_RANGE), 1);
    EXPECT_EQ(prefs().GetInt(PREF_ZOOM_IN), 101);
    EXPECT_EQ(prefs().GetInt(PREF_ZOOM_OUT), 99);
    {
        // Created after the defaults were saved, so it takes its range count and zoom factors from
        // the new preferences.
        COrsyleDoc fresh;
        EXPECT_EQ(fresh.m_legendRanges, 1) << "a new map";
        EXPECT_GT(fresh.m_zoomState->m_zoomInFactor, 1.0);
        EXPECT_LT(fresh.m_zoomState->m_zoomOutFactor, 1.0);
    }
    CZoomState &zoom = *doc_->m_zoomState;
    // Starts from 1.0 so the factors can be read off: 101 percent gives 1.01, and 99 percent of
    // that gives 0.9999. The small steps still move the view in opposite directions.
    zoom.m_zoom = 1.0;
    Command(ID_MAP_ZOOM_IN_STEP);
    EXPECT_DOUBLE_EQ(zoom.m_zoom, 1.01);
    Command(ID_MAP_ZOOM_OUT_STEP);
    EXPECT_DOUBLE_EQ(zoom.m_zoom, 1.01 * 0.99);
}

TEST_F(MapSheetTest, LegendRowsScrollAndKeepTheHatchClassesBeyondTheRows) {
    // Eight ranges scroll from 1 to 3; eight hatch classes, two beyond the rows.
    MakeLegend(8, {0, 1, 2, 3, 4, 5, 1, 4});
    Run(ID_MAP_PAGE2, [&](CMapPropSheet &sheet) {
        CLegendPage &page = sheet.GetLegendPage();
        HWND bar = Item(page, IDC_LEG_SCROLL);
        EXPECT_TRUE(::IsWindowVisible(bar));
        EXPECT_EQ(::GetScrollPos(bar, SB_CTL), 1);
        struct Move {
            int code;
            int position;
        } moves[] = {{SB_PAGEDOWN, 3}, {SB_TOP, 1}, {SB_LINEDOWN, 2}, {SB_BOTTOM, 3}, {SB_LINEDOWN, 3}, {SB_PAGEUP, 1}};
        // The moves build on each other from position 1: page down reaches the end at 3, top
        // returns to 1, line down gives 2, bottom gives 3, another line down stays at 3, and page
        // up returns to 1.
        for (const Move &m : moves) {
            SCOPED_TRACE(m.code);
            Scroll(page, m.code);
            EXPECT_EQ(page.m_nScrollPos, m.position);
            EXPECT_EQ(::GetScrollPos(bar, SB_CTL), m.position);
            // Row 0 shows the range at index position - 1, because positions count from 1 and the
            // lists from 0.
            EXPECT_EQ(Text(Item(page, IDC_LEG_RANGE_LABEL0)), "range " + std::to_string(m.position - 1));
            EXPECT_EQ(page.m_rangeGrids[0].GetSelectedColor(), LegendColor(m.position - 1));
        }
        // Tab in the bottom edit scrolls on until the last range; Shift+Tab in the top
        // edit scrolls back.
        ::SendMessageA(Item(page, IDC_LEG_RANGE_LABEL5), WM_CHAR, '\t', 0);
        // From position 1 the bottom row moves on from the sixth range to the seventh.
        EXPECT_EQ(page.m_nScrollPos, 2);
        // The page tells Tab from Shift+Tab by the key state and not by the character message, so
        // Shift is set around the second key and released at once.
        SetShift(true);
        ::SendMessageA(Item(page, IDC_LEG_RANGE_LABEL0), WM_CHAR, '\t', 0);
        SetShift(false);
        EXPECT_EQ(page.m_nScrollPos, 1);
        // A label typed before scrolling is kept in the list.
        ::SetWindowTextA(Item(page, IDC_LEG_RANGE_LABEL2), "typed");
        // At position 1 the third row belongs to index 2. Scrolling must read the edits into the
        // list before it fills the rows with other ranges, or the typed text would be lost.
        Scroll(page, SB_BOTTOM);
        EXPECT_EQ(std::string(page.m_labels[2]), "typed");
        // The sixth hatch row shows the sixth class; the first one changes.
        EXPECT_EQ(page.m_hatchGrids[5].GetSelectedHatch(), 5);
        // Changes a class through its row, so that OK has to merge the six visible rows with the
        // two classes that have none.
        page.m_hatchGrids[0].SelectHatch(HS_VERTICAL);
        ::SetWindowTextA(Item(page, IDC_LEG_HATCH_LABEL0), "lined");
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // All eight classes are written back, not just the six with a row. The last two hold 1 and 4
    // as given to MakeLegend.
    ASSERT_EQ(doc_->m_values.GetSize(), 8);
    EXPECT_EQ(doc_->m_values[0], HS_VERTICAL);
    EXPECT_EQ(doc_->m_values[6], 1) << "classes beyond the rows keep their style";
    EXPECT_EQ(doc_->m_values[7], 4);
    const CTextBlock *legend = doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    // Eight range labels followed by eight class labels; the class in row 0 is thus at index 8 and
    // the two without a row at 14 and 15.
    ASSERT_EQ(legend->m_labels.GetSize(), 16);
    EXPECT_EQ(std::string(legend->m_labels[2]), "typed");
    EXPECT_EQ(std::string(legend->m_labels[8]), "lined");
    EXPECT_EQ(std::string(legend->m_labels[14]), "class 6");
    EXPECT_EQ(std::string(legend->m_labels[15]), "class 7");
}

TEST_F(MapSheetTest, FourRangesDisableTheLastRowsAndNeverScroll) {
    MakeLegend(4, {HS_CROSS});
    Run(ID_MAP_PAGE2, [&](CMapPropSheet &sheet) {
        CLegendPage &page = sheet.GetLegendPage();
        HWND bar = Item(page, IDC_LEG_SCROLL);
        EXPECT_FALSE(::IsWindowVisible(bar));
        for (int r = 0; r < CLegendPage::ROWS; ++r) {
            SCOPED_TRACE(r);
            // Four ranges fill the first four of the rows; the remaining ones have nothing to edit
            // and must be disabled.
            const bool on = r < 4;
            EXPECT_EQ(::IsWindowEnabled(Item(page, IDC_LEG_RANGE_LABEL0 + r)) != FALSE, on);
            HWND grid = page.m_rangeGrids[r].GetSafeHwnd();
            EXPECT_EQ(::IsWindowEnabled(grid) != FALSE, on);
            // The face shows the row's colour, or the button face when disabled.
            ::UpdateWindow(grid);
            CRect client;
            ::GetClientRect(grid, &client);
            DibSurface face(client.Width(), client.Height());
            ASSERT_TRUE(CaptureWindow(grid, face));
            RECT inner;
            page.m_rangeGrids[r].GetFaceRect(&inner);
            // The middle of the face lies clear of its border, so one pixel is enough to tell the
            // colour.
            const COLORREF seen = face.pixel((inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2);
            EXPECT_TRUE(Near(seen, on ? LegendColor(r) : GetSysColor(COLOR_BTNFACE))) << std::hex << seen;
        }
        // The hidden bar may hold any range: Tab and scrolling do not leave the rows.
        ::SetScrollRange(bar, SB_CTL, 1, 10, FALSE);
        ::SetScrollPos(bar, SB_CTL, 1, FALSE);
        // Tries both edits with and without Shift, so that neither direction can scroll by way of
        // the hidden bar's range.
        for (bool shift : {false, true}) {
            SetShift(shift);
            ::SendMessageA(Item(page, IDC_LEG_RANGE_LABEL5), WM_CHAR, '\t', 0);
            ::SendMessageA(Item(page, IDC_LEG_RANGE_LABEL0), WM_CHAR, '\t', 0);
        }
        SetShift(false);
        Scroll(page, SB_LINEDOWN);
        // A page that does not scroll stays at position 0; positions from 1 up belong to a legend
        // with more ranges than rows.
        EXPECT_EQ(page.m_nScrollPos, 0);
        EXPECT_EQ(Text(Item(page, IDC_LEG_RANGE_LABEL0)), "range 0");
        EXPECT_EQ(Text(Item(page, IDC_LEG_RANGE_LABEL3)), "range 3");
        sheet.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(MapSheetTest, DisplayPageAlignmentButtonsAndElements) {
    // The page shows a title and a subtitle from this block, so two lines are provided before the
    // sheet opens.
    CTextBlock *title = doc_->m_textBlocks.GetAt(DOC_AREA_TITLE);
    while (title->GetLineCount() < 2) title->AddLine("", 0, 0.5, 0.5, 0.0, TEXT_ALIGN_CENTRE);
    title->m_lines[0] = "Title";
    title->m_alignments[0] = TEXT_ALIGN_CENTRE;
    Run(ID_MAP_PAGE1, [&](CMapPropSheet &sheet) {
        CDisplayPage &page = sheet.GetDisplayPage();
        EXPECT_EQ(sheet.GetActivePageIndex(), CMapPropSheet::PAGE_DISPLAY);
        EXPECT_EQ(Text(Item(page, IDC_DISP_TEXT)), "Title");
        EXPECT_EQ(::SendMessageA(Item(page, IDC_DISP_ALIGN_CENTRE), BM_GETCHECK, 0, 0), BST_CHECKED);
        struct Press {
            int id;
            int alignment;
        } presses[] = {{IDC_DISP_ALIGN_RIGHT, TEXT_ALIGN_RIGHT}, {IDC_DISP_ALIGN_LEFT, TEXT_ALIGN_LEFT}};
        for (const Press &p : presses) {
            Click(page, p.id);
            EXPECT_EQ(page.GetAlignment(CDisplayPage::ELEMENT_TITLE), p.alignment);
            // Click does not press the button, so both the new mark and the clearing of the other
            // two are the page's work.
            for (int id : {IDC_DISP_ALIGN_RIGHT, IDC_DISP_ALIGN_CENTRE, IDC_DISP_ALIGN_LEFT})
                EXPECT_EQ(::SendMessageA(Item(page, id), BM_GETCHECK, 0, 0), id == p.id ? BST_CHECKED : BST_UNCHECKED);
        }
        // A text typed into the title survives a visit to the legend title.
        ::SetWindowTextA(Item(page, IDC_DISP_TEXT), "New title");
        // Goes to the legend title and back. CB_SETCURSEL does not notify the parent, so the
        // notice a user's choice would send follows by hand.
        for (int element : {2, 0}) {
            ::SendMessageA(Item(page, IDC_DISP_ELEMENT), CB_SETCURSEL, element, 0);
            ::SendMessageA(page.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_DISP_ELEMENT, CBN_SELENDOK),
                           reinterpret_cast<LPARAM>(Item(page, IDC_DISP_ELEMENT)));
        }
        EXPECT_EQ(Text(Item(page, IDC_DISP_TEXT)), "New title");
        // The font dialog sees the 12 points in the page's pixels; unchanged, they
        // come back as 12 points.
        page.m_fonts[CDisplayPage::ELEMENT_TITLE].lfHeight = -12;
        HDC screen = ::GetDC(page.GetSafeHwnd());
        // The resolution is taken from the page's own window, the same screen the font dialog's
        // height is meant for.
        const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(page.GetSafeHwnd(), screen);
        LONG shown = 0;
        g_dialog = [&](CDialog &dialog) {
            // Notes the height the dialog was given and answers OK without changing it, which
            // makes the round trip from points to pixels and back visible.
            shown = dynamic_cast<CFontDialog &>(dialog).m_lf.lfHeight;
            return IDOK;
        };
        Click(page, IDC_DISP_FONT);
        // At 96 dots to the inch 12 points are 12 * 96 / 72 = 16 pixels, so the dialog would be
        // given -16.
        EXPECT_EQ(shown, -::MulDiv(12, dpi, 72));
        EXPECT_EQ(page.GetFont(CDisplayPage::ELEMENT_TITLE).lfHeight, -12);
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(std::string(title->m_lines[0]), "New title");
    EXPECT_EQ(title->m_alignments[0], TEXT_ALIGN_LEFT);
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(MapSheetTest, GridPageSwitchesTheIntervalsAndTakesListEntries) {
    doc_->m_graticule.m_automatic = TRUE;
    doc_->m_graticule.m_parallelInterval = 150;
    doc_->m_graticule.m_meridianInterval = 150;
    Run(ID_MAP_PAGE3, [&](CMapPropSheet &sheet) {
        CGrdPage &page = sheet.GetGridPage();
        // The interval fields cannot be used while automatic intervals are on; clearing the box
        // enables both.
        EXPECT_FALSE(::IsWindowEnabled(Item(page, IDC_GRD_LATITUDE)));
        Click(page, IDC_GRD_AUTOMATIC);
        EXPECT_EQ(page.m_bAutomatic, 0);
        EXPECT_TRUE(::IsWindowEnabled(Item(page, IDC_GRD_LATITUDE)));
        EXPECT_TRUE(::IsWindowEnabled(Item(page, IDC_GRD_LONGITUDE)));
        EXPECT_EQ(::SendMessageA(Item(page, IDC_GRD_AUTOMATIC), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        // A list entry chosen and the list closed counts before the text changes.
        HWND latitude = Item(page, IDC_GRD_LATITUDE);
        ::SendMessageA(latitude, CB_SETCURSEL, 3, 0);
        ::SendMessageA(page.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_GRD_LATITUDE, CBN_CLOSEUP),
                       reinterpret_cast<LPARAM>(latitude));
        // The text is taken from the chosen entry when the list closes, as the combo box's own
        // text may not have changed yet.
        EXPECT_EQ(std::string(page.m_strLatitude), "10");
        EXPECT_TRUE(page.IsModified());
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_FALSE(doc_->m_graticule.m_automatic);
    // Ten degrees are 600 minutes. The other interval went through its text of degrees and minutes
    // and came back unchanged.
    EXPECT_EQ(doc_->m_graticule.m_parallelInterval, 600);
    EXPECT_EQ(doc_->m_graticule.m_meridianInterval, 150) << "2 degrees 30 minutes, untouched";
}

// An interval the grid cannot draw (none, negative, not a number, past the pole or
// round the world) is refused at OK with a message that names the field and the
// range; the sheet stays open on the field, and the stored interval is not touched
// until a good one is typed (0 and -10 were stored as 0 and -600 and drew no grid).
TEST_F(MapSheetTest, GridPageRefusesIntervalsTheGridCannotDraw) {
    // A case gives the field, the text typed into it, and two parts the message must contain: the
    // field's name and the upper end of its range. The latitude entry 0.01 is 0.6 of a minute,
    // less than the whole minutes the document stores.
    const struct {
        int id;
        const char *typed;
        const char *field;
        const char *range;
    } cases[] = {
        {IDC_GRD_LATITUDE, "0", "Latitude interval", "to 90."},
        {IDC_GRD_LATITUDE, "-10", "Latitude interval", "to 90."},
        {IDC_GRD_LATITUDE, "abc", "Latitude interval", "to 90."},
        {IDC_GRD_LATITUDE, "0.01", "Latitude interval", "to 90."},
        {IDC_GRD_LATITUDE, "91", "Latitude interval", "to 90."},
        {IDC_GRD_LONGITUDE, "181", "Longitude interval", "to 180."},
        {IDC_GRD_LONGITUDE, "-0.5", "Longitude interval", "to 180."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Set again for each case, because the case before ended by storing a good interval. The
        // meridians start at 300, so 150 at the end shows that the longitude was stored.
        doc_->m_graticule.m_automatic = FALSE;
        doc_->m_graticule.m_parallelInterval = 150;
        doc_->m_graticule.m_meridianInterval = 300;
        // A new recorder for each case, so the count of boxes starts from zero.
        testsupport::MessageBoxRecorder boxes;
        Run(ID_MAP_PAGE3, [&](CMapPropSheet &sheet) {
            CGrdPage &page = sheet.GetGridPage();
            ::SetWindowTextA(Item(page, c.id), c.typed);
            sheet.SendMessage(WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(::IsWindow(sheet.GetSafeHwnd())) << "the sheet closed on a refused interval";
            ASSERT_EQ(boxes.boxes().size(), 1u);
            const std::string text = boxes.boxes()[0].text;
            // Searching backwards from position 0 can match just at the start, so this checks that
            // the message begins with the field's name.
            EXPECT_EQ(text.rfind(std::string(c.field) + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(std::string("\"") + c.typed + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.range), std::string::npos) << text;
            EXPECT_EQ(boxes.boxes()[0].caption, "Map Properties");
            const HWND focus = ::GetFocus();
            // A combo box passes the focus to the edit inside it, so a child of the field counts
            // as well.
            EXPECT_TRUE(focus == Item(page, c.id) || ::IsChild(Item(page, c.id), focus)) << "the field has the focus";
            // Mended, the sheet closes and stores it.
            ::SetWindowTextA(Item(page, c.id), "2.5");
            sheet.SendMessage(WM_COMMAND, IDOK, 0);
        });
        // Still the one box from the refused entry: the good value was taken without a further
        // message.
        EXPECT_EQ(boxes.boxes().size(), 1u);
        const int32_t mended = c.id == IDC_GRD_LATITUDE ? doc_->m_graticule.m_parallelInterval
                                                        : doc_->m_graticule.m_meridianInterval;
        EXPECT_EQ(mended, 150);
    }
    // The largest intervals are taken.
    Run(ID_MAP_PAGE3, [&](CMapPropSheet &sheet) {
        CGrdPage &page = sheet.GetGridPage();
        ::SetWindowTextA(Item(page, IDC_GRD_LATITUDE), "90");
        ::SetWindowTextA(Item(page, IDC_GRD_LONGITUDE), "180");
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // The upper ends belong to the range: 90 * 60 = 5400 and 180 * 60 = 10800 minutes.
    EXPECT_EQ(doc_->m_graticule.m_parallelInterval, 5400);
    EXPECT_EQ(doc_->m_graticule.m_meridianInterval, 10800);
}

// ---- Controls ---------------------------------------------------------------------------------

class ControlsTest : public MapSheetTest {
protected:
    void SetUp() override {
        MapSheetTest::SetUp();
        if (HasFatalFailure()) return;
        // A visible frame to hold the controls, as their pixels are read from window captures.
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "controls", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 200)));
    }
    void TearDown() override {
        // Done before the base fixture is taken down. The frame is destroyed and the pointer
        // dropped; no delete follows here.
        if (host_ != nullptr) host_->DestroyWindow();
        host_ = nullptr;
        MapSheetTest::TearDown();
    }
    HWND Child(const char *cls, DWORD style, int id, const RECT &r) {
        // The drop-down grid's class belongs to the resource library.
        HINSTANCE module = std::string(cls) == "BUTTON" ? ::GetModuleHandleA(nullptr) : WGetResourceInstance();
        // The id travels in the menu argument, as is usual for child windows, and the module
        // decides where the class is looked up.
        return ::CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, host_->GetSafeHwnd(), reinterpret_cast<HMENU>(id), module,
                                 nullptr);
    }
    // The face of a grid control captured, and its inner cell rectangle.
    void CaptureFace(WDropDnGrid &grid, DibSurface &into, RECT &cell) {
        // Forces a full repaint at once, so the capture shows the present state and not an earlier
        // one. The cell returned is one pixel smaller on each side than the face, which leaves its
        // edge out of comparisons.
        grid.Invalidate(FALSE);
        grid.UpdateWindow();
        ASSERT_TRUE(CaptureWindow(grid.GetSafeHwnd(), into));
        grid.GetFaceRect(&cell);
        ::InflateRect(&cell, -1, -1);
    }
    CFrameWnd *host_ = nullptr;
};

// The bounding box of the pixels near a colour inside a rectangle.
RECT ColourBox(const DibSurface &s, COLORREF c, const RECT &within) {
    // Starts inside out, with left at the far right and right at the far left. The first match
    // turns it round; without a match the width stays negative and fails a size check. Right and
    // bottom are exclusive, so pixels 10 to 23 give 10 and 24, a width of 14.
    RECT box = {within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (Near(s.pixel(x, y), c)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST_F(ControlsTest, FittedButtonDoublesTheCellWhenItFits) {
    // The cell at (3, 3) of the first layout picture: a title band over the blue map,
    // whose blue shows at cell pixels 5 to 15 across and 7 to 15 down (14 by 11).
    const COLORREF blue = RGB(0x30, 0x70, 0xD0);
    // A cell of 16 pixels doubled is 32: it fits a button of 40 and is too large for one of 30,
    // which shows it at its own size.
    struct Case {
        int size;
        int scale;
    } cases[] = {{40, 2}, {30, 1}};
    int x = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const RECT r = {x, 10, x + c.size, 10 + c.size};
        // Places the next button clear of this one, so the blue of one does not fall into the
        // other's rectangle.
        x += c.size + 20;
        const int id = 300 + c.size;
        ASSERT_NE(Child("BUTTON", BS_OWNERDRAW, id, r), nullptr);
        auto *button = new CBMPFitButton;
        button->SetSourceRect(AfxGetResourceHandle(), 3, 3, 16, 16);
        ASSERT_TRUE(button->AutoLoad(static_cast<UINT>(id), host_, IDB_LAYOUT_UP_1));
        button->Invalidate();
        button->UpdateWindow();
        DibSurface picture(320, 200);
        ASSERT_TRUE(CaptureWindow(host_->GetSafeHwnd(), picture));
        const RECT box = ColourBox(picture, blue, r);
        // The blue area scales with the cell: 28 by 22 on the large button, 14 by 11 on the small
        // one.
        EXPECT_EQ(box.right - box.left, 14 * c.scale);
        EXPECT_EQ(box.bottom - box.top, 11 * c.scale);
        // Centred: the cell's left edge lies (size - 16 * scale) / 2 in, give or take
        // the pressed-in offset of the frame.
        const int cellLeft = box.left - 2 * c.scale - r.left;
        // The cell is centred, at (40 - 32) / 2 = 4 on the large button and (30 - 16) / 2 = 7 on
        // the small one. The blue begins two cell pixels in, which is taken off first.
        EXPECT_NEAR(cellLeft, (c.size - 16 * c.scale) / 2, 2);
        // Latched, it keeps the size.
        button->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_TRUE(button->IsLatched());
        button->UpdateWindow();
        DibSurface latched(320, 200);
        ASSERT_TRUE(CaptureWindow(host_->GetSafeHwnd(), latched));
        const RECT box2 = ColourBox(latched, blue, r);
        EXPECT_EQ(box2.right - box2.left, 14 * c.scale);
        // The test owns the button: its window goes first, then the object.
        button->DestroyWindow();
        delete button;
    }
}

TEST_F(ControlsTest, WhiteHatchGridMatchesAPlatformHatchBrush) {
    ASSERT_NE(Child("VKX60_MruControl", 0, 401, {10, 10, 90, 40}), nullptr);
    CHatchDropDnGrid grid;
    ASSERT_TRUE(grid.SubclassDlgItem(401, host_));
    grid.Initialize(kMapHatchGrid);
    grid.SetColor(RGB(255, 255, 255));
    // The six platform hatches and -1 for none. With -1 last, the check for an unknown style at
    // the end starts from no hatch.
    for (int style : {HS_CROSS, HS_FDIAGONAL, HS_HORIZONTAL, HS_BDIAGONAL, HS_DIAGCROSS, HS_VERTICAL, -1}) {
        SCOPED_TRACE(style);
        grid.SelectHatch(style);
        EXPECT_EQ(grid.GetSelectedHatch(), style);
        CRect client;
        grid.GetClientRect(&client);
        DibSurface seen(client.Width(), client.Height());
        RECT cell;
        CaptureFace(grid, seen, cell);
        // Drawn apart with the platform's brush: black hatches on white (none: white),
        // the pattern aligned as the control's drawing context has it (any of the 64
        // brush origins).
        int best = -1;
        // A hatch repeats after 8 pixels in both directions, which makes 8 * 8 = 64 possible
        // alignments. The search ends at the first exact match.
        for (int origin = 0; origin < 64 && best != 0; ++origin) {
            DibSurface want(client.Width(), client.Height(), RGB(0, 0, 0));
            HBRUSH brush =
                style < 0 ? ::CreateSolidBrush(RGB(255, 255, 255)) : ::CreateHatchBrush(style, RGB(0, 0, 0));
            ::SetBrushOrgEx(want.dc(), origin % 8, origin / 8, nullptr);
            ::SetBkColor(want.dc(), RGB(255, 255, 255));
            ::SetBkMode(want.dc(), OPAQUE);
            ::FillRect(want.dc(), &cell, brush);
            ::DeleteObject(brush);
            int differ = 0;
            for (int y = cell.top; y < cell.bottom; ++y)
                for (int x = cell.left; x < cell.right; ++x)
                    if (seen.pixel(x, y) != want.pixel(x, y)) ++differ;
            // Keeps the smallest difference, so a failure reports how far the closest alignment
            // was off; -1 marks that none has been tried.
            if (best < 0 || differ < best) best = differ;
        }
        EXPECT_EQ(best, 0);
        const int black = seen.count(RGB(0, 0, 0), cell.left, cell.top, cell.right, cell.bottom);
        // Guards against an empty comparison: a hatch must show black lines, and no hatch must
        // show none.
        EXPECT_EQ(black > 0, style >= 0);
        EXPECT_GT(seen.count(RGB(255, 255, 255), cell.left, cell.top, cell.right, cell.bottom), 0);
    }
    // The selection before this was -1, and an unknown number must leave it there.
    grid.SelectHatch(7);
    EXPECT_EQ(grid.GetSelectedHatch(), -1) << "an unknown style changes nothing";
    grid.DestroyWindow();
}

TEST_F(ControlsTest, ColourGridTakesAnUnknownColourIntoCellZero) {
    ASSERT_NE(Child("VKX60_MruControl", 0, 402, {10, 10, 90, 40}), nullptr);
    CColorDropDnGrid grid;
    ASSERT_TRUE(grid.SubclassDlgItem(402, host_));
    grid.Initialize(kMapColorGrid);
    const COLORREF odd = RGB(200, 40, 120);
    // The colour must be missing from the grid, or selecting it would pick the existing cell and
    // replace nothing.
    for (int i = 0; i < CColorDropDnGrid::COLOR_CELLS; ++i) ASSERT_NE(grid.GetCellColor(i), odd);
    const COLORREF second = grid.GetCellColor(1);
    grid.SelectColor(odd);
    EXPECT_EQ(grid.GetSelectedColor(), odd);
    EXPECT_EQ(grid.GetCellColor(0), odd);
    // Cell 0 was overwritten and is selected as well. The other cells keep their colours, as
    // selecting the second one below shows.
    EXPECT_EQ(DropDnGridGetCurSel(grid.GetSafeHwnd()), 0);
    CRect client;
    grid.GetClientRect(&client);
    DibSurface face(client.Width(), client.Height());
    RECT cell;
    CaptureFace(grid, face, cell);
    EXPECT_TRUE(Near(face.pixel((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), odd));
    // The other fifteen are still found.
    grid.SelectColor(second);
    EXPECT_EQ(grid.GetSelectedCell(), 1);

    // The popup's colour-dialog button: the chosen colour goes into the selected cell
    // and the host hears notification 4 with the grid's window.
    struct Heard {
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    // Static because the member functions of a local class cannot use the automatic variables of
    // the enclosing function. It is reset right after, since its value would survive a repeated
    // run.
    static Heard heard;
    heard = Heard();
    class Listener : public CWnd {
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // Notes the notice and passes the message on, so the window otherwise behaves as
            // before.
            if (message == WM_COMMAND && HIWORD(wParam) == COLOR_GRID_CHANGED) {
                heard.wParam = wParam;
                heard.lParam = lParam;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } listener;
    ASSERT_TRUE(listener.CreateEx(0, "STATIC", "", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    // Sends the grid's notices to the listener, where both message parameters can be read.
    grid.SetNotifyWindow(listener.GetSafeHwnd());
    g_dialog = [](CDialog &dialog) {
        auto &colours = dynamic_cast<CColorDialog &>(dialog);
        colours.m_cc.rgbResult = RGB(5, 150, 250);
        return IDOK;
    };
    // Opens the popup without waiting for it to close, so its button can be pressed from here.
    grid.DropDown();
    WMruDropDn *popup = grid.GetPopup();
    ASSERT_NE(popup, nullptr);
    HWND button = popup->GetButton()->GetSafeHwnd();
    ASSERT_NE(button, nullptr);
    popup->SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    // Lets anything the popup posted be handled before the result is read.
    PumpMessages();
    // The low word is the control's id, 402, and the high word is the notice: 0x40000 is 4 shifted
    // up by 16 bits.
    EXPECT_EQ(heard.wParam, static_cast<WPARAM>(402 + 0x40000));
    EXPECT_EQ(heard.lParam, reinterpret_cast<LPARAM>(grid.GetSafeHwnd()));
    EXPECT_EQ(grid.GetSelectedColor(), RGB(5, 150, 250));
    // The chosen colour replaced that of the selected cell, which is still 1; cell 0 is used for
    // colours set through SelectColor.
    EXPECT_EQ(grid.GetSelectedCell(), 1);
    CaptureFace(grid, face, cell);
    EXPECT_TRUE(Near(face.pixel((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), RGB(5, 150, 250)));
    // Both objects live on the stack, so their windows are destroyed before the objects go out of
    // scope.
    listener.DestroyWindow();
    grid.DestroyWindow();
}

}  // namespace
