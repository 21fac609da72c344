// The colour dialog, driven from inside its own modal loop by a timer: the type a colour
// opens with and the boxes it shows, the boxes' range, adding a named colour on OK, the
// full user palette, and Cancel giving back the palette context as it was.
#include "ui/colour/tests/colouruitest.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/colour/cdgdialog.h"
#include "ui/colour/cdgedit.h"
#include "ui/colour/cdgscreen.h"
#include "ui/colour/clrfiles.h"
#include "ui/colour/clrpaint.h"
#include "graphics/bitmap/bitmap.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "ui/framework/framework.h"
#include "graphics/colour/colour.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

using colouruitest::Parent;
using colouruitest::Rgb;

// IsWindowVisible also looks at the parents, so this is false for every control while the dialog
// itself is still hidden.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

// Types a text into a number box's edit and commits it as the user's Enter would.
void Type(HWND dialog, int id, const char *text) {
    // The message to the dialog carries both the id and this handle, as a control's own
    // notification does.
    HWND box = GetDlgItem(dialog, id);
    // The number box is a container; the text lives in a child window of class Edit, which has to
    // be found first.
    HWND edit = FindWindowExA(box, nullptr, "Edit", nullptr);
    // An ASSERT in a helper leaves the helper alone: the calling script runs on after a failure
    // here.
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, text);
    // Setting the text does not commit it. The commit is sent, not posted, so the dialog has dealt
    // with the value by the time Type returns.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, NBXN_COMMIT), reinterpret_cast<LPARAM>(box));
}

// Copies the user palette entry by entry, so a test can hold the result against the palette after
// the dialog has changed or replaced it.
std::vector<PalEntry> UserEntries(PalContext *context) {
    std::vector<PalEntry> out;
    const int n = PalGetCount(context, PAL_TYPE_USER);
    for (int i = 0; i < n; ++i) {
        PalEntry e = {};
        // PalGetColor writes into a buffer of PAL_DECORATED_SIZE; the entry's own name field gets
        // its text through the bounded copy below.
        char name[PAL_DECORATED_SIZE];
        PalGetColor(context, PAL_TYPE_USER, i, &e.color, name);
        // lstrcpynA cuts the name to the field's size and ends it with a null, whatever the length
        // of the source.
        lstrcpynA(e.name, name, sizeof e.name);
        out.push_back(e);
    }
    return out;
}

// Shares one parent window and one message box recorder among the tests. Each test hands Run a
// script; Run arms it, opens the modal dialog and returns the dialog's result once the script has
// had it closed. Values wanted after that are copied out to locals captured by reference.
class ColourDialogTest : public colouruitest::Fixture {
protected:
    // The script has to be armed before CDGEditColor, which does not return until the dialog ends.
    // Each script therefore finishes by posting IDOK or IDCANCEL.
    int Run(ClrColor *colour, std::function<void(HWND)> script, HalftoneScreen *screen = nullptr) {
        colouruitest::DriveNextDialog(std::move(script));
        return CDGEditColor(context, parent.hwnd, "Edit colour", colour, screen, 0);
    }
    Parent parent;
    // Message boxes are answered No unless a test calls setAnswer, so a question cannot hold up
    // the modal loop.
    testsupport::MessageBoxRecorder boxes{IDNO};
};

// Opens the dialog on a grey, an RGB and a CMYK colour and notes inside the script which number
// boxes show and what they hold. The checks come after the dialog has gone.
TEST_F(ColourDialogTest, ColoursOpenWithTheirTypeAndBoxes) {
    struct Case {
        ClrColor colour;
        bool boxes[4];  // 20, 22, 24, 26 shown
    };
    ClrColor grey = {};
    grey.model = CLR_GREY;
    grey.paletteType = PAL_TYPE_USER;
    grey.comp[0] = 77;
    ClrColor cmyk = {};
    cmyk.model = CLR_CMYK_PERCENT;
    cmyk.paletteType = PAL_TYPE_USER;
    cmyk.comp[0] = 10, cmyk.comp[1] = 20, cmyk.comp[2] = 30, cmyk.comp[3] = 40;
    // Grey uses the fourth box alone, RGB the first three, CMYK all four.
    const Case cases[] = {
        {grey, {false, false, false, true}},
        {Rgb(10, 20, 30), {true, true, true, false}},
        {cmyk, {true, true, true, true}},
    };
    for (const Case &c : cases) {
        // The dialog works on a copy, so that c.colour stays as the reference for the comparison
        // after Cancel.
        ClrColor colour = c.colour;
        bool shown[4] = {};
        int values[4] = {};
        const int result = Run(&colour, [&](HWND dialog) {
            // The dialog as a person sees it, kept in the test's folder.
            if (c.colour.model == CLR_RGB) {
                ShowWindow(dialog, SW_SHOW);
                UpdateWindow(dialog);
                RECT r;
                GetWindowRect(dialog, &r);
                testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
                if (testsupport::CaptureWindow(dialog, shot)) shot.saveBmp("colour_dialog.bmp");
            }
            const int ids[4] = {20, 22, 24, 26};
            for (int i = 0; i < 4; ++i) {
                shown[i] = Visible(dialog, ids[i]);
                // Read for hidden boxes too; the checks below look just at values that belong to
                // the model.
                values[i] = static_cast<int>(NumboxGetValue(dialog, ids[i], UNIT_PLAIN_16));
            }
            // Posted rather than sent: the script returns to the modal loop first, and the loop
            // then closes the dialog.
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(result, IDCANCEL);
        // Cancel must leave the caller's colour unchanged, byte for byte.
        EXPECT_EQ(std::memcmp(&colour, &c.colour, sizeof colour), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], c.boxes[i]) << "model " << c.colour.model << " box " << i;
        if (c.colour.model == CLR_GREY) {
            // The grey level is component 0 of the colour but appears in the fourth box, id 26.
            EXPECT_EQ(values[3], 77);
        }
        if (c.colour.model == CLR_RGB) {
            EXPECT_EQ(values[0], 10);
            EXPECT_EQ(values[1], 20);
            EXPECT_EQ(values[2], 30);
        }
        if (c.colour.model == CLR_CMYK_PERCENT) {
            // Component 3, given as 40 per cent, comes back as the plain number 40.
            EXPECT_EQ(values[3], 40);
        }
    }
}

// Fills the palette beyond one strip, then checks the cell sizes, the pixels actually drawn and
// the scrolling to the last entry. The layout figures are copied out while the strip still exists.
TEST_F(ColourDialogTest, TheUserPaletteStripShowsSquareSwatchesAndScrollsTheRest) {
    // More colours than one strip can show, so it has to scroll.
    const int count = 120;
    // Room is made for all the entries first; the appends below are each expected to succeed.
    ASSERT_EQ(PalGrow(context, PAL_TYPE_USER, count), 1);
    for (int i = 0; i < count; ++i) {
        // The odd factors wrap round at 256, so neighbouring swatches differ clearly: entry 6 has
        // red 222, entry 7 has 259 & 255 = 3. Blue runs from 255 down to 136.
        const ClrColor c = Rgb((i * 37) & 255, (i * 91) & 255, 255 - i);
        ASSERT_GE(PalAppendColor(context, &c, ("s" + std::to_string(i)).c_str()), 0) << i;
    }
    ClrColor colour = Rgb(10, 20, 30);
    int cellWidth = 0, cellHeight = 0, rows = 0, columns = 0, topMax = 0, topAtEnd = 0;
    RECT client = {};
    std::vector<std::pair<COLORREF, COLORREF>> spread;  // a swatch's centre against its 4 neighbours
    Run(&colour, [&](HWND dialog) {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        HWND strip = GetDlgItem(dialog, CDG_STRIP);
        const ClrCtrlData *d = ClrCtrlGetData(strip);
        // Without the strip's data the script must still close the dialog, or Run would never
        // return. The zeros left in the locals then fail the checks below.
        if (d == nullptr) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        cellWidth = d->cellWidth, cellHeight = d->cellHeight, rows = d->rows, columns = d->columns;
        topMax = d->topMax;
        GetClientRect(strip, &client);
        // Paints anything still pending, so that the capture shows the finished strip.
        UpdateWindow(strip);
        RECT r;
        GetWindowRect(dialog, &r);
        testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
        if (testsupport::CaptureWindow(dialog, shot)) shot.saveBmp("colour_dialog_palette.bmp");
        BmpImage *image = colouruitest::Capture(strip);
        if (image != nullptr) {
            // The first two cells and the last of the top row: an error in the cell width adds up
            // towards the right and shows most in the last one.
            for (int k : {0, 1, columns - 1}) {
                // The middle of cell k in the first row. With cells 14 wide, k = 1 gives x = 14 +
                // 7 = 21.
                const int x = k * cellWidth + cellWidth / 2, y = cellHeight / 2;
                // Points two pixels left, right, above and below the centre. If all four match it,
                // the colour reaches across five pixels each way.
                for (POINT n : {POINT{x - 2, y}, POINT{x + 2, y}, POINT{x, y - 2}, POINT{x, y + 2}})
                    spread.push_back({colouruitest::PixelAt(image, x, y), colouruitest::PixelAt(image, n.x, n.y)});
            }
            BmpDestroy(image);
        }
        // Selecting the last entry must scroll it into view; the top index is read next, before
        // the dialog closes.
        SendMessageA(strip, CCM_SETSEL, count - 1, 0);
        topAtEnd = static_cast<int>(SendMessageA(strip, CCM_GETTOPINDEX, 0, 0));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Squares a pointer can hit, laid out across the strip's width and within its height.
    EXPECT_GE(cellWidth, 12);
    EXPECT_LE(cellWidth, 16);
    EXPECT_GE(cellHeight, 12);
    EXPECT_LE(cellHeight, 16);
    EXPECT_LE(std::abs(cellWidth - cellHeight), 1);
    EXPECT_LE(rows * cellHeight, client.bottom);
    EXPECT_LE(columns * cellWidth, client.right);
    // The swatches must fill more than half the strip's width, which a single narrow block at the
    // left would not.
    EXPECT_GT(columns * cellWidth, client.right / 2);
    // The scrolling checks mean something only if the entries do not all fit, hence an ASSERT.
    ASSERT_LT(rows * columns, count);
    EXPECT_GT(topMax, 0);
    EXPECT_GT(topAtEnd, 0);
    EXPECT_LE(topAtEnd, count - 1);
    // Together with the line above, this puts entry 119 within the visible cells. With 60 cells
    // and a top index of 60, 60 + 60 = 120 is greater than 119.
    EXPECT_GT(topAtEnd + rows * columns, count - 1);
    // On the screen each swatch shows its colour over 5 x 5 pixels at least, inside its well.
    ASSERT_EQ(spread.size(), 12u);
    for (size_t i = 0; i < spread.size(); ++i) EXPECT_EQ(spread[i].first, spread[i].second) << "point " << i;
}

// Types into the first and third boxes and leaves the second alone, so OK must combine the typed
// values with the one already there.
TEST_F(ColourDialogTest, TypedValuesAreHeldToTheRangeAndRebuildTheColour) {
    ClrColor colour = Rgb(10, 20, 30);
    const int result = Run(&colour, [&](HWND dialog) {
        // Above the top of the range: the box holds it to 255, and that is the red the dialog
        // gives back.
        Type(dialog, 20, "300");
        Type(dialog, 24, "7");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(colour.model, CLR_RGB);
    EXPECT_EQ(colour.comp[CLR_RED], 255);
    // Green was not typed, so it must survive both rebuilds of the colour.
    EXPECT_EQ(colour.comp[CLR_GREEN], 20);
    EXPECT_EQ(colour.comp[CLR_BLUE], 7);
}

// Reads the swatch's middle pixel from a capture of the control, so the painting is tested and not
// just the stored colour.
TEST_F(ColourDialogTest, TheCurrentSwatchShowsTheColour) {
    ClrColor colour = Rgb(200, 40, 90);
    COLORREF shown = 0;
    Run(&colour, [&](HWND dialog) {
        HWND swatch = GetDlgItem(dialog, CDG_CURRENT);
        UpdateWindow(dialog);
        // The swatch is a window of its own with its own pending paint; updating the dialog alone
        // need not bring it up to date.
        UpdateWindow(swatch);
        BmpImage *shot = colouruitest::Capture(swatch);
        ASSERT_NE(shot, nullptr);
        shown = colouruitest::PixelAt(shot, shot->width / 2, shot->height / 2);
        BmpDestroy(shot);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shown, RGB(200, 40, 90));
}

// Starts with an ink at tint 40 and picks the same ink in the view again. The catalogue entry
// carries its own tint, and the test makes sure that the dialog's tint is kept instead.
TEST_F(ColourDialogTest, ASpotColourKeepsItsTintWhenItsInkIsPickedAgain) {
    PalBuildInkPalette(context);
    // Without any inks there is no entry 0 to fetch, so the test is skipped and not failed.
    if (PalGetCount(context, PAL_TYPE_INKS) == 0) GTEST_SKIP() << "no ink catalogue in this configuration";
    ClrColor ink = {};
    char name[PAL_DECORATED_SIZE];
    ASSERT_TRUE(PalGetColor(context, PAL_TYPE_INKS, 0, &ink, name));
    ASSERT_EQ(ink.model, CLR_SPOT);
    ClrColor colour = ink;
    // Short 2 of a spot colour is what the tint box shows; short 0, compared at the end, has to
    // stay that of the chosen ink.
    ClrSetShort(&colour, 2, 40);
    int tintShown = -1, tintAfter = -1;
    bool tintVisible = false;
    const int result = Run(&colour, [&](HWND dialog) {
        tintShown = static_cast<int>(NumboxGetValue(dialog, CDG_TINT, UNIT_PLAIN_16));
        tintVisible = Visible(dialog, CDG_TINT);
        SendDlgItemMessageA(dialog, CDG_VIEW, CCM_SETSEL, 0, 0);
        // The change is reported to the dialog by hand after the selection is set, in the form the
        // view's notification takes: its id in wParam.
        SendMessageA(dialog, CCN_COLORCHANGED, CDG_VIEW, 0);
        tintAfter = static_cast<int>(NumboxGetValue(dialog, CDG_TINT, UNIT_PLAIN_16));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(tintVisible);
    EXPECT_EQ(tintShown, 40);
    // The same 40 as before the pick. Comparing the two readings tells a lost tint from one that
    // was wrong from the start.
    EXPECT_EQ(tintAfter, 40);
    EXPECT_EQ(colour.model, CLR_SPOT);
    EXPECT_EQ(ClrGetShort(&colour, 0), ClrGetShort(&ink, 0));
    EXPECT_EQ(ClrGetShort(&colour, 2), 40);
}

// Gives the colour a name and presses OK, then looks for the new entry and for the one message
// that tells the parent the palette has changed.
TEST_F(ColourDialogTest, OkWithANewNameAddsTheColourToTheUserPalette) {
    const ClrColor first = Rgb(1, 2, 3);
    // With one entry there beforehand, the new colour must come second, which shows that it is
    // appended and replaces nothing.
    PalAppendColor(context, &first, "first");
    ClrColor colour = Rgb(200, 100, 50);
    HWND savedWindow = context->window;
    // The context points at the recording parent during the run and gets its own window back
    // afterwards; the end message is looked for on that parent.
    context->window = parent.hwnd;
    const int result = Run(&colour, [&](HWND dialog) {
        SetDlgItemTextA(dialog, CDG_NAME, "sunset");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    context->window = savedWindow;
    EXPECT_EQ(result, IDOK);
    const auto entries = UserEntries(context);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[1].name, "sunset");
    EXPECT_EQ(entries[1].color.comp[CLR_RED], 200);
    EXPECT_EQ(entries[1].color.comp[CLR_BLUE], 50);
    const auto ends = parent.Take(CDG_DIALOG_END);
    // Exactly one end message is expected; the size is checked before the first element is used.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].w, static_cast<WPARAM>(PAL_CHANGED_CODE));
}

// Fills the palette to PAL_USER_MAX and asks for one more. The entry must be refused with a
// warning box and the count must not move.
TEST_F(ColourDialogTest, AFullUserPaletteRefusesTheAddition) {
    ASSERT_EQ(PalGrow(context, PAL_TYPE_USER, PAL_USER_MAX), 1);
    for (int i = 0; i < PAL_USER_MAX; ++i) {
        // Low and high byte of the index make each entry different: 300 gives red 44 and green 1.
        // Blue stays 9, so no entry equals the colour offered below.
        const ClrColor c = Rgb(i & 255, (i >> 8) & 255, 9);
        ASSERT_GE(PalAppendColor(context, &c, ("c" + std::to_string(i)).c_str()), 0) << i;
    }
    ClrColor colour = Rgb(250, 250, 251);
    const int result = Run(&colour, [&](HWND dialog) {
        SetDlgItemTextA(dialog, CDG_NAME, "one more");
        // Sent, so the refusal and its message box are over before Cancel is posted.
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_ADD, 0);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), PAL_USER_MAX);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].style & MB_ICONEXCLAMATION, 0u);
}

// With 3000 entries in the palette, the nine colours of a 3 by 3 grid no longer fit. The test
// expects the message to give the excess and none of the nine to be added.
TEST_F(ColourDialogTest, AGridTooBigForTheUserPaletteReportsTheExcess) {
    ASSERT_EQ(PalGrow(context, PAL_TYPE_USER, 3000), 1);
    for (int i = 0; i < 3000; ++i) {
        const ClrColor c = Rgb(i & 255, (i >> 8) & 255, 3);
        ASSERT_GE(PalAppendColor(context, &c, ("g" + std::to_string(i)).c_str()), 0) << i;
    }
    ClrColor colour = Rgb(40, 80, 120);
    int kind = 0, rows = 0, columns = 0;
    const int result = Run(&colour, [&](HWND dialog) {
        // CheckRadioButton just sets the marks and notifies nobody, so the click that changes the
        // mode is sent separately.
        CheckRadioButton(dialog, CDG_MODE_MODELS, CDG_MODE_MIXERS, CDG_MODE_MIXERS);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CDG_MODE_MIXERS, BN_CLICKED), 0);
        // The grid size is set after the change to the mixers, and the rows and columns are then
        // asked of the view itself.
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_GRID_SIZE, 0);
        auto *d = reinterpret_cast<CDGDialogData *>(GetWindowLongPtrA(dialog, DWLP_USER));
        kind = d->viewKind;
        rows = static_cast<int>(SendDlgItemMessageA(dialog, CDG_VIEW, CCM_GRIDROWS, 0, 0));
        columns = static_cast<int>(SendDlgItemMessageA(dialog, CDG_VIEW, CCM_GRIDCOLUMNS, 0, 0));
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_ADD_GRID, 0);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(kind, CCV_BLEND_GRID);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 3);
    // The grid goes in whole or not at all: even the colours that would have fitted are left out.
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 3000);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The space before the 3 keeps a number such as 13 from matching.
    EXPECT_NE(boxes.boxes()[0].text.find(" 3 too many"), std::string::npos) << boxes.boxes()[0].text;
}

// Replaces the palette while the dialog is open and then cancels. Colours, names and file name
// must all return, and the returned palette must still accept a new colour.
TEST_F(ColourDialogTest, CancelAfterOpeningAnotherPaletteGivesTheFormerOneBack) {
    for (int i = 0; i < 5; ++i) {
        const ClrColor c = Rgb(i * 30, 7, 9);
        PalAppendColor(context, &c, ("own" + std::to_string(i)).c_str());
    }
    const auto before = UserEntries(context);
    // A copy of the text, since the name in the slot changes when another file is opened.
    const std::string fileBefore = context->userSlot.fileName;
    const std::string other = config.data() + "\\BASIC.CPL";
    ClrColor colour = Rgb(5, 6, 7);
    int countInside = -1;
    const int result = Run(&colour, [&](HWND dialog) {
        // The file is opened directly on the context; the command that follows lets the dialog act
        // on the new palette.
        PalOpenFile(context, other.c_str(), 0);
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_STORE, 0);
        countInside = PalGetCount(context, PAL_TYPE_USER);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Proves that another palette really was in place. Without this check a failed open would let
    // the comparisons below pass for nothing.
    EXPECT_NE(countInside, static_cast<int>(before.size()));
    const auto after = UserEntries(context);
    // Equal sizes are required before the loop, which indexes both lists.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(std::memcmp(&after[i].color, &before[i].color, sizeof(ClrColor)), 0) << i;
        EXPECT_STREQ(after[i].name, before[i].name);
    }
    EXPECT_EQ(context->userSlot.fileName, fileBefore);
    // The restored palette is the context's own: it can still be edited and grow.
    const ClrColor extra = Rgb(1, 1, 1);
    EXPECT_GE(PalAppendColor(context, &extra, "extra"), 0);
}

// Builds the options menu directly and compares its item ids in order, so a missing, extra or
// misplaced item fails the test.
TEST_F(ColourDialogTest, TheOptionsMenuOffersWhatTheViewHas) {
    ClrColor colour = Rgb(10, 20, 30);
    std::vector<UINT> items;
    // A runner that returns 0 at once, so that no real menu can open and wait for a person. The
    // former runner is put back after the dialog.
    CDGMenuRunner previous = CDGSetMenuRunner([](HMENU, HWND, int, int) { return 0; });
    const int result = Run(&colour, [&](HWND dialog) {
        CDGDialogData *d = reinterpret_cast<CDGDialogData *>(GetWindowLongPtrA(dialog, DWLP_USER));
        // With 1 the list ends in a separator and the help item; the paint mixer test passes 0 and
        // expects no help item.
        HMENU m = CDGBuildOptionsMenu(d, 1);
        // GetMenuItemID gives 0 for a separator, which is where the 0 in the expected list comes
        // from.
        for (int i = 0; i < GetMenuItemCount(m); ++i) items.push_back(GetMenuItemID(m, i));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CDGSetMenuRunner(previous);
    EXPECT_EQ(result, IDCANCEL);
    // An RGB model view: add, swap, proof, then the help item; no grid, paint or screen items.
    const std::vector<UINT> expected = {CDG_CMD_ADD, CDG_CMD_SWAP, CDG_CMD_CMS, 0, CDG_CMD_HELP};
    EXPECT_EQ(items, expected);
}

// Global because the hook is a plain function with no place for data of its own. Each case clears
// it before it runs the dialog.
std::vector<ULONG_PTR> g_helpContexts;
// Takes the place of the real help call: it keeps the number of each context request, ignores
// other commands and reports success.
BOOL RecordHelp(HWND, const char *, UINT command, ULONG_PTR data) {
    if (command == HELP_CONTEXT) g_helpContexts.push_back(data);
    return TRUE;
}

// Sends the help message for four places in the dialog, for an RGB and for a grey colour, and
// compares the help numbers in the order of asking.
TEST_F(ColourDialogTest, HelpFollowsTheTypeAndTheSwatchUnderThePointer) {
    HelpWinHelpHook previous = HelpSetWinHelpHook(RecordHelp);
    struct Case {
        ClrColor colour;
        ULONG_PTR view;
    };
    ClrColor grey = {};
    grey.model = CLR_GREY;
    grey.paletteType = PAL_TYPE_USER;
    const Case cases[] = {{Rgb(1, 2, 3), 939525143u}, {grey, 939525148u}};
    for (const Case &c : cases) {
        g_helpContexts.clear();
        ClrColor colour = c.colour;
        Run(&colour, [&](HWND dialog) {
            // Builds the structure that F1 or the question mark would deliver. The pointer
            // position is in screen coordinates, which is how centre returns it.
            auto ask = [&](int id, HWND window, POINT at) {
                HELPINFO info = {};
                info.cbSize = sizeof info;
                info.iContextType = HELPINFO_WINDOW;
                info.iCtrlId = id;
                info.hItemHandle = window;
                info.MousePos = at;
                SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            };
            auto centre = [&](int id) {
                RECT r;
                GetWindowRect(GetDlgItem(dialog, id), &r);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            };
            ask(CDG_VIEW, GetDlgItem(dialog, CDG_VIEW), centre(CDG_VIEW));
            // This request and the next name the same item and window and differ only in the
            // point, so the two different answers must come from the pointer's position.
            ask(82, GetDlgItem(dialog, 82), centre(CDG_REFERENCE));
            ask(82, GetDlgItem(dialog, 82), centre(CDG_CURRENT));
            ask(CDG_TYPE_LIST, GetDlgItem(dialog, CDG_TYPE_LIST), centre(CDG_TYPE_LIST));
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Just the first number depends on the colour's model; the other three are the same in
        // both cases.
        const std::vector<ULONG_PTR> expected = {c.view, 939525116u, 939525117u, 939525108u};
        EXPECT_EQ(g_helpContexts, expected);
    }
    HelpSetWinHelpHook(previous);
}

// The dialog keeps its data pointer in DWLP_USER. The pointer belongs to the dialog, so use it
// only inside a script, while the dialog is open.
CDGDialogData *DataOf(HWND dialog) { return reinterpret_cast<CDGDialogData *>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// The control's rectangle in the dialog's client coordinates, so that rectangles of different
// controls can be compared directly.
RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // A RECT is two points in memory, hence the count of 2; the null source window stands for
    // screen coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// Brings the window's painting up to date and reads the middle pixel of a capture. The captured
// image belongs to the caller and is destroyed here.
COLORREF Centre(HWND window) {
    UpdateWindow(window);
    BmpImage *shot = colouruitest::Capture(window);
    // CLR_INVALID differs from every RGB() value, whose top byte is zero, so a failed capture
    // cannot match an expected colour.
    if (shot == nullptr) return CLR_INVALID;
    const COLORREF c = colouruitest::PixelAt(shot, shot->width / 2, shot->height / 2);
    BmpDestroy(shot);
    return c;
}

// Inside the gamut (this system's colour management finds every colour printable) the
// current swatch reaches over the printable one; outside it the printable swatch, its
// label and its button come out, the swatch showing the nearest printable colour.
TEST_F(ColourDialogTest, TheCurrentSwatchMakesRoomForThePrintableColourOutsideTheGamut) {
    ClrColor colour = Rgb(200, 40, 90);
    ClrColor nearest;
    EXPECT_EQ(CDGCheckGamut(context, &colour, &nearest), 1);
    EXPECT_EQ(std::memcmp(&nearest, &colour, sizeof colour), 0);
    Run(&colour, [&](HWND dialog) {
        // Both rectangles are measured once and serve for both layouts; the current swatch is
        // measured again after it has been placed anew.
        const RECT reference = ItemRect(dialog, CDG_REFERENCE), printable = ItemRect(dialog, CDG_PRINTABLE);
        RECT current = ItemRect(dialog, CDG_CURRENT);
        EXPECT_EQ(current.left, reference.left);
        EXPECT_EQ(current.right, reference.right);
        // The current swatch starts two pixels above the lower edge of the reference, so the two
        // borders overlap.
        EXPECT_EQ(current.top, reference.bottom - 2);
        EXPECT_EQ(current.bottom, printable.bottom);
        for (int id : {static_cast<int>(CDG_PRINTABLE), 40, 67}) EXPECT_FALSE(Visible(dialog, id)) << id;

        const ClrColor outside = Rgb(180, 70, 100);
        // The 0 says that the colour lies outside the gamut and the third argument supplies the
        // printable one. Called directly, because the real check finds every colour printable
        // here.
        CDGPlaceSwatches(DataOf(dialog), 0, &outside);
        current = ItemRect(dialog, CDG_CURRENT);
        EXPECT_EQ(current.top, reference.bottom - 2);
        // Now it ends one pixel inside the printable swatch, where before it ran down to that
        // swatch's lower edge.
        EXPECT_EQ(current.bottom, printable.top + 1);
        for (int id : {static_cast<int>(CDG_PRINTABLE), 40, 67}) EXPECT_TRUE(Visible(dialog, id)) << id;
        EXPECT_EQ(Centre(GetDlgItem(dialog, CDG_PRINTABLE)), RGB(180, 70, 100));
        // Making room must not alter the current colour: only the printable swatch shows the other
        // one.
        EXPECT_EQ(Centre(GetDlgItem(dialog, CDG_CURRENT)), RGB(200, 40, 90));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
}

// Button 66 makes the current colour the reference.
TEST_F(ColourDialogTest, TheReferenceButtonTakesTheCurrentColour) {
    ClrColor colour = Rgb(10, 20, 30);
    COLORREF before = 0, after = 0, current = 0;
    Run(&colour, [&](HWND dialog) {
        // Written straight into the dialog's data, to give a reference that neither the opening
        // colour nor the typed one could produce.
        DataOf(dialog)->reference = Rgb(250, 250, 0);
        // Typing moves the current colour away from the opening one, so the button has something
        // new to take over.
        Type(dialog, CDG_BOX_1, "128");
        before = Centre(GetDlgItem(dialog, CDG_REFERENCE));
        current = Centre(GetDlgItem(dialog, CDG_CURRENT));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(66, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 66)));
        after = Centre(GetDlgItem(dialog, CDG_REFERENCE));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Also shows that the typed value left the reference alone until the button was pressed.
    EXPECT_EQ(before, RGB(250, 250, 0));
    EXPECT_NE(current, RGB(10, 20, 30));
    EXPECT_EQ(after, current);
}

// Draws an owner-drawn button of the dialog into a white bitmap; the count of pixels that
// are not white, -1 when nothing could be drawn.
int DrawButton(HWND dialog, int id, UINT state) {
    HWND button = GetDlgItem(dialog, id);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(id);
    item.itemAction = ODA_SELECT;
    item.itemState = state;
    item.hwndItem = button;
    // A client rectangle starts at 0, 0, so right and bottom serve as width and height from here
    // on.
    GetClientRect(button, &item.rcItem);
    HDC screen = GetDC(button);
    item.hDC = CreateCompatibleDC(screen);
    // Made from the button's DC: a fresh memory DC holds a monochrome bitmap, and one made to
    // match it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, item.rcItem.right, item.rcItem.bottom);
    ReleaseDC(button, screen);
    HGDIOBJ old = SelectObject(item.hDC, bitmap);
    // The white ground is what the count below measures against, so white pixels in the drawing
    // itself do not count.
    PatBlt(item.hDC, 0, 0, item.rcItem.right, item.rcItem.bottom, WHITENESS);
    // Sent, so the dialog has finished drawing before the pixels are read.
    SendMessageA(dialog, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
    int drawn = 0;
    for (int y = 0; y < item.rcItem.bottom; ++y)
        for (int x = 0; x < item.rcItem.right; ++x) drawn += GetPixel(item.hDC, x, y) != RGB(255, 255, 255);
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(item.hDC, old);
    DeleteObject(bitmap);
    DeleteDC(item.hDC);
    return drawn;
}

// The paint and pick buttons act as a pair; only paint mode enables the mixing slider.
// The take buttons draw their glyph, a pressed drawing only once in a row.
TEST_F(ColourDialogTest, OwnerDrawnButtonsFollowTheirModes) {
    ClrColor colour = Rgb(10, 20, 30);
    Run(&colour, [&](HWND dialog) {
        CDGDialogData *d = DataOf(dialog);
        EXPECT_EQ(d->paintMode, 1);
        // The steps run in order and each relies on the one before. Button 74 pressed gives mode 2
        // and the slider; 75 drawn unpressed changes nothing; 75 pressed returns to mode 1.
        // Drawing 74 unpressed keeps that, and pressing it gives mode 2 again.
        struct Step {
            int button;
            UINT state;
            int mode;
            bool slider;
        } steps[] = {{74, ODS_SELECTED, 2, true}, {75, 0, 2, true}, {75, ODS_SELECTED, 1, false},
                     {74, 0, 1, false}, {74, ODS_SELECTED, 2, true}};
        for (const Step &s : steps) {
            EXPECT_GT(DrawButton(dialog, s.button, s.state), 0) << s.button;
            EXPECT_EQ(d->paintMode, s.mode) << s.button;
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, CDG_SLIDER)) != 0, s.slider) << s.button;
        }
        const int plain = DrawButton(dialog, 67, 0);
        EXPECT_GT(plain, 20);
        EXPECT_GT(DrawButton(dialog, 67, ODS_SELECTED), 20);
        // The second pressed drawing in a row leaves the bitmap untouched, so the count is 0.
        EXPECT_EQ(DrawButton(dialog, 67, ODS_SELECTED), 0);
        // An unpressed drawing works again after that and gives exactly as many pixels as the
        // first.
        EXPECT_EQ(DrawButton(dialog, 67, 0), plain);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
}

// Switches an open dialog to the paint mixer (mixers, second entry) on the RGB model.
void ShowPaintMixer(HWND dialog) {
    // The order matters: the model is chosen first, then the mixers, and then the entry is picked
    // from the type list.
    SendMessageA(dialog, WM_COMMAND, CDG_CMD_GRID_RGB, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CDG_MODE_MIXERS, BN_CLICKED), 0);
    // CB_SETCURSEL does not notify the parent, so the selection change is sent on the next line.
    SendDlgItemMessageA(dialog, CDG_TYPE_LIST, CB_SETCURSEL, 1, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CDG_TYPE_LIST, CBN_SELCHANGE), 0);
}

// Runs what the paint area posted to the dialog.
void TakePosted(HWND dialog) {
    // The script runs inside a message handler, so the modal loop cannot deliver a pick until it
    // returns. Taking PAN_PICKED alone leaves other messages, such as a posted close, in the
    // queue.
    MSG msg;
    while (PeekMessageA(&msg, dialog, PAN_PICKED, PAN_PICKED, PM_REMOVE)) DispatchMessageA(&msg);
}

// The paint mixer shows its area in the view's place, in pick mode; a pick there becomes
// the dialog's colour and fills the boxes.
TEST_F(ColourDialogTest, APickInThePaintAreaBecomesTheColour) {
    ClrColor colour = Rgb(10, 20, 30);
    bool areaShown = false, viewShown = true;
    LRESULT mode = 0;
    // Within this test the name hides the fixture's message box recorder.
    int boxes[3] = {};
    const int result = Run(&colour, [&](HWND dialog) {
        ShowPaintMixer(dialog);
        HWND area = GetDlgItem(dialog, CDG_PAINT);
        areaShown = Visible(dialog, CDG_PAINT);
        viewShown = Visible(dialog, CDG_VIEW);
        mode = SendMessageA(area, PAM_GETMODE, 0, 0);
        const ClrColor fill = Rgb(30, 200, 90);
        // One colour over the whole area, so the pick gives the same result at whatever point it
        // lands.
        SendMessageA(area, PAM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
        SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageA(area, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        // The pick arrives as a posted message; without this step the boxes would be read before
        // the dialog had heard of it.
        TakePosted(dialog);
        // Box ids go up in twos: 20, 22 and 24 for red, green and blue.
        for (int i = 0; i < 3; ++i) boxes[i] = static_cast<int>(NumboxGetValue(dialog, 20 + 2 * i, UNIT_PLAIN_16));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(areaShown);
    EXPECT_FALSE(viewShown);
    EXPECT_EQ(mode, PAINTAREA_PICK);
    EXPECT_EQ(colour.model, CLR_RGB);
    EXPECT_EQ(colour.comp[CLR_RED], 30);
    EXPECT_EQ(colour.comp[CLR_GREEN], 200);
    EXPECT_EQ(colour.comp[CLR_BLUE], 90);
    EXPECT_EQ(boxes[0], 30);
    EXPECT_EQ(boxes[1], 200);
    EXPECT_EQ(boxes[2], 90);
}

// The mode buttons switch the area between painting and picking, the slider gives the
// brush 100 - its mix, and the options menu sets the brush and clears the picture.
TEST_F(ColourDialogTest, ThePaintMixerDrivesTheAreasModeAndBrush) {
    ClrColor colour = Rgb(10, 20, 30);
    std::vector<UINT> items;
    CDGMenuRunner previous = CDGSetMenuRunner([](HMENU, HWND, int, int) { return 0; });
    Run(&colour, [&](HWND dialog) {
        ShowPaintMixer(dialog);
        HWND area = GetDlgItem(dialog, CDG_PAINT);
        HWND slider = GetDlgItem(dialog, CDG_SLIDER);
        EXPECT_FALSE(IsWindowEnabled(slider));
        DrawButton(dialog, 74, ODS_SELECTED);
        EXPECT_EQ(SendMessageA(area, PAM_GETMODE, 0, 0), PAINTAREA_PAINT);
        EXPECT_TRUE(IsWindowEnabled(slider));
        // Position 30 is stored as the mix amount, and the brush gets 100 - 30 = 70.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), reinterpret_cast<LPARAM>(slider));
        EXPECT_EQ(DataOf(dialog)->mixAmount, 30);
        EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHMIX, 0, 0), 70);
        // A page to the right moves the slider by 10, to 40, so the brush gets 100 - 40 = 60.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(slider));
        EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHMIX, 0, 0), 60);
        // Each row is a menu command, the message that asks the area for the setting, and the
        // value expected after the command.
        const struct { UINT command, query; LRESULT value; } steps[] = {
            {CDG_CMD_BRUSH_SIZE, PAM_GETBRUSHSIZE, 10}, {CDG_CMD_BRUSH_SIZE_LAST, PAM_GETBRUSHSIZE, 40},
            {CDG_CMD_BRUSH_LEVEL + 1, PAM_GETBRUSHLEVEL, 50}, {CDG_CMD_BRUSH_LEVEL_LAST, PAM_GETBRUSHLEVEL, 0}};
        for (const auto &s : steps) {
            SendMessageA(dialog, WM_COMMAND, s.command, 0);
            EXPECT_EQ(SendMessageA(area, s.query, 0, 0), s.value) << s.command;
        }
        // Filled with red first so that clearing can be seen. Red is 255 before and after, so it
        // is green, going from 0 to 255, that proves the picture turned white.
        const ClrColor red = Rgb(255, 0, 0);
        SendMessageA(area, PAM_FILL, 0, reinterpret_cast<LPARAM>(&red));
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_CLEAR_PAINT, 0);
        ClrColor pixel = {};
        BmpImage *picture = ClrUIGetFields(context)->dialogPaintImage;
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(BmpGetPixelColor(&pixel, picture, 3, 3));
        EXPECT_EQ(pixel.comp[CLR_RED], 255);
        EXPECT_EQ(pixel.comp[CLR_GREEN], 255);
        DrawButton(dialog, 75, ODS_SELECTED);
        EXPECT_EQ(SendMessageA(area, PAM_GETMODE, 0, 0), PAINTAREA_PICK);
        EXPECT_FALSE(IsWindowEnabled(slider));
        HMENU m = CDGBuildOptionsMenu(DataOf(dialog), 0);
        for (int i = 0; i < GetMenuItemCount(m); ++i) items.push_back(GetMenuItemID(m, i));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CDGSetMenuRunner(previous);
    // GetMenuItemID returns -1 for an item that opens a submenu; the expected list has three of
    // them in a row.
    const UINT popup = static_cast<UINT>(-1);
    const std::vector<UINT> expected = {CDG_CMD_ADD, CDG_CMD_SWAP, CDG_CMD_CMS, 0, popup, popup, popup, 0,
                                        CDG_CMD_LOAD_PAINT, CDG_CMD_SAVE_PAINT, CDG_CMD_CLEAR_PAINT};
    EXPECT_EQ(items, expected);
}

// With the 3-D look a frame lies one pixel outside the model view and the paint area; the
// blend grid goes without.
TEST_F(ColourDialogTest, AFrameSurroundsTheModelViewAndThePaintArea) {
    if (!CfgGet3DLook()) GTEST_SKIP() << "a display of fewer than 16 colours has no 3-D look";
    // What one look at the dialog found: the view's kind, whether the frame shows, the frame's
    // rectangle and the rectangle it should have.
    struct Seen {
        int kind;
        bool shown;
        RECT frame, around;
    };
    std::vector<Seen> seen;
    ClrColor colour = Rgb(10, 20, 30);
    Run(&colour, [&](HWND dialog) {
        auto rectOf = [&](int id) {
            RECT r;
            GetWindowRect(GetDlgItem(dialog, id), &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
            return r;
        };
        auto look = [&](int shownItem) {
            // Forces the painting at once, so the frame is examined in its settled state and not
            // halfway through a change of view.
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            // Reads the frame's own visible bit, which does not depend on whether the dialog
            // around it is shown.
            const LONG style = GetWindowLongA(GetDlgItem(dialog, CDG_FRAME), GWL_STYLE);
            Seen s = {DataOf(dialog)->viewKind, (style & WS_VISIBLE) != 0, rectOf(CDG_FRAME), rectOf(shownItem)};
            // The expected frame is the shown item's rectangle grown by one pixel on each side.
            InflateRect(&s.around, 1, 1);
            seen.push_back(s);
        };
        look(CDG_VIEW);
        CheckRadioButton(dialog, CDG_MODE_MODELS, CDG_MODE_MIXERS, CDG_MODE_MIXERS);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CDG_MODE_MIXERS, BN_CLICKED), 0);
        look(CDG_VIEW);
        ShowPaintMixer(dialog);
        look(CDG_PAINT);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].kind, CCV_BLEND_GRID);
    EXPECT_TRUE(seen[0].shown);
    EXPECT_TRUE(EqualRect(&seen[0].frame, &seen[0].around));
    EXPECT_EQ(seen[1].kind, CCV_BLEND_GRID);
    // For the blend grid just the hidden state is checked; where the hidden frame lies does not
    // matter.
    EXPECT_FALSE(seen[1].shown);
    EXPECT_EQ(seen[2].kind, CCV_SWATCH_MODEL);
    EXPECT_TRUE(seen[2].shown);
    EXPECT_TRUE(EqualRect(&seen[2].frame, &seen[2].around));
}

// Each opening draws its swatches anew and starts the paint area from the picture file: a
// mix painted and not saved is gone, the saved one is back.
TEST_F(ColourDialogTest, OpeningStartsThePaintAreaFromItsFileAndDropsTheSwatchCache) {
    ClrUIFields *f = ClrUIGetFields(context);
    ASSERT_NE(f->dialogPaintImage, nullptr);
    BmpFillBytes(f->dialogPaintImage, 0);
    ASSERT_EQ(ClrSavePaintImage(context, nullptr, 0), 1);  // black in the file
    BmpFillBytes(f->dialogPaintImage, 255);                 // a white mix, not saved
    // Both caches are filled beforehand, so the null pointers seen inside the dialog can only come
    // from the opening having dropped them.
    f->swatchCacheRgb = BmpCreate(BMP_RGB, 12, 10, 0, 0);
    f->swatchCacheCmyk = BmpCreate(BMP_CMYK, 12, 10, 0, 0);
    ClrColor colour = Rgb(10, 20, 30);
    bool cacheDropped = false;
    // Stays -1 if the pixel cannot be read, which sets that failure apart from the 255 of the
    // unsaved white mix.
    int red = -1;
    Run(&colour, [&](HWND dialog) {
        cacheDropped = f->swatchCacheRgb == nullptr && f->swatchCacheCmyk == nullptr;
        ShowPaintMixer(dialog);
        ClrColor pixel = {};
        if (f->dialogPaintImage != nullptr && BmpGetPixelColor(&pixel, f->dialogPaintImage, 3, 3))
            red = pixel.comp[CLR_RED];
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(cacheDropped);
    EXPECT_EQ(red, 0) << "the paint area shows the unsaved mix, not the file";
}

// OK on a changed palette held in a text format: No keeps the dialog open, Yes reads the
// palette again from its file and closes the dialog.
TEST_F(ColourDialogTest, OkOnAChangedTextPaletteAsksAndReadsItAgain) {
    const std::string path = testfiles::CurrentDir() + "\\named.PAL";
    // Two named colours, so the count of 2 below confirms that the file was read in full before
    // the palette is changed.
    testfiles::WriteText(path, "\"Alpha\" 0 0 0 100\n\"Beta\" 10 20 30 0\n");
    ASSERT_EQ(PalOpenFile(context, path.c_str(), PAL_FORMAT_QUOTED), 1);
    const int fromFile = PalGetCount(context, PAL_TYPE_USER);
    ASSERT_EQ(fromFile, 2);
    ClrColor colour = Rgb(5, 6, 7);
    bool openAfterNo = false;
    int changedInside = 0;
    const int result = Run(&colour, [&](HWND dialog) {
        // The added colour marks the palette as changed, and that is what makes OK ask its
        // question.
        SendMessageA(dialog, WM_COMMAND, CDG_CMD_ADD, 0);
        changedInside = PalGetCount(context, PAL_TYPE_USER);
        // Sent, so the recorder's No has been given and acted on when the next line looks whether
        // the dialog is still there.
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        openAfterNo = IsWindowVisible(dialog) != 0 && DataOf(dialog) != nullptr;
        // Switched between the two OKs: the first question got No, the second gets Yes and lets
        // the dialog end.
        boxes.setAnswer(IDYES);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(changedInside, fromFile + 1);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(result, IDOK);
    // One question for each OK; adding the colour raised no box.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    const std::string asked = boxes.boxes()[0].text;
    EXPECT_NE(asked.find("named.PAL"), std::string::npos) << asked;
    EXPECT_NE(asked.find("*.PAL"), std::string::npos) << asked;
    EXPECT_NE(asked.find("*.cpl"), std::string::npos) << asked;
    // The masked style must contain all three flags. The second button, No, is the default, so a
    // hasty Enter does not throw the changes away.
    EXPECT_EQ(boxes.boxes()[0].style & (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
              static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    // Back to the two entries of the file: the added colour went when the palette was read again,
    // and the changed mark with it.
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), fromFile);
    EXPECT_EQ(context->userSlot.modified, 0);
    EXPECT_EQ(std::string(context->userSlot.fileName), path);
}

}  // namespace
