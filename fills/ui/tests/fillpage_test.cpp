// The fill page in a property sheet under the display, with its seven panels: one
// screenshot per panel (fillpage_<kind>.bmp); switching kinds brings back the part each
// kind had; the current type button changes nothing; Apply, Apply Now and OK call the
// owner once and clear the modified flag; the tile button follows the object-rectangle
// callback; an edit dialog cancelled from inside its modal loop leaves the state byte for
// byte as it was, and OK puts the edit in place; the references of pictures and tile
// data return to where they started after scripted switches, applies and the page's end.
#include "fills/ui/fillpage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "ui/colour/colourui.h"
#include "fills/ui/clrui.h"
#include "drawing/drivers/display/display.h"
#include "ui/framework/framework.h"
#include "fills/ui/fcpattern.h"
#include "fills/fills.h"
#include "fills/ui/fillpanels.h"
#include "testsupport/fltfake.h"
#include "fills/ui/fountaindlg.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "fills/ui/patterndlg.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/players.h"

namespace {

// Drains the thread's queue and returns as soon as it is empty. The page tests call it after
// creating, commanding or destroying windows, so messages those steps posted have been handled
// before the next expectation reads the state.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// SetUp resets this count, so a test can compare it with plain numbers. g_applied is not reset and
// means something only after an apply in the same test.
int g_applies = 0;
FillRecord g_applied;
// Copies just the bytes that the record's kind uses. What lies behind them in g_applied may stem
// from an earlier apply of a longer kind, so read only the member that belongs to the applied
// type.
void CountApply(const FillRecord *record) {
    ++g_applies;
    std::memcpy(&g_applied, record, FillRecordUsedSize(record));
}

WorldRect g_rect = {0, 254000, 254000, 0};
int ObjectRect(WorldRect *rect, CGIContext **, HWND *) {
    *rect = g_rect;
    return 0;  // never starts editing: only the button's presence is looked at
}

// Lets a test choose the record that the page loads. With source null the page takes its usual
// one. The record is borrowed, so it has to stay alive while source points to it; the tests set
// source, send FILLPAGE_MSG_REFRESH and set it back to null.
struct SourcePage : WFillPage {
    const FillRecord *source = nullptr;
    const FillRecord *GetSourceFill() override { return source != nullptr ? source : WFillPage::GetSourceFill(); }
};

// Owns one live page in its sheet. The sheet is given the address of the page, so page is declared
// first: members are destroyed in reverse order, and the page outlives the sheet that refers to
// it.
struct PageInSheet {
    SourcePage page;
    WPropertySheet sheet{"Fill"};
    // Setup comes before AddPage and Create, so the callbacks and the context are in place when
    // the windows are made. A failed Create is only recorded, because a constructor cannot use the
    // ASSERT macros; a test that depends on the window has to check m_hWnd itself.
    PageInSheet(FillUIContext *context, FillObjectRectCallback rect, int hideVector = 0) {
        page.Setup(nullptr, context, CountApply, nullptr, rect, nullptr, nullptr, nullptr, hideVector);
        sheet.AddPage(&page);
        EXPECT_TRUE(sheet.Create());
        sheet.ShowWindow(SW_SHOW);
        Pump();
    }
    ~PageInSheet() {
        // The handle is null if Create failed, and then there is nothing to destroy. The window
        // goes, and the queue is emptied, while page and sheet are still whole objects, so late
        // messages do not reach a destroyed member.
        if (sheet.m_hWnd) sheet.DestroyWindow();
        Pump();
    }
    HWND Item(int id) const { return ::GetDlgItem(page.m_hWnd, id); }
    // Acts as a click on the item. The message is sent, so the page's handler, including a modal
    // dialog it may run, has finished before the queue is pumped. It goes straight to the page and
    // therefore arrives even when the button is disabled or hidden.
    void Command(int id) {
        ::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }
    FillDialogState &State() { return *page.State(); }
    // Gives null for a slot that has no panel object, so callers must test the result before they
    // use it as a window.
    HWND PanelWindow(int slot) const { return page.Panel(slot) != nullptr ? page.Panel(slot)->m_hWnd : nullptr; }
    void Shot(const std::string &name) {
        RECT r;
        GetWindowRect(sheet.m_hWnd, &r);
        testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
        // Repaints the sheet and its children at once, so the picture shows the panel just
        // switched to and not pixels from before. A capture that fails leaves no file but does not
        // fail the test.
        RedrawWindow(sheet.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (testsupport::CaptureWindow(sheet.m_hWnd, shot)) shot.saveBmp(name.c_str());
    }
};

std::vector<uint8_t> Bytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}
// The current record and every saved part.
std::vector<uint8_t> Snapshot(const FillDialogState &s) {
    // The current record counts with its used bytes alone, since the rest may hold leftovers of
    // another kind; the saved parts count in full. Handles are compared as numbers: a part that
    // got another block shows up here, but a change inside the same block does not.
    std::vector<uint8_t> all = Bytes(&s.currentFill, FillRecordUsedSize(&s.currentFill));
    for (auto part : {Bytes(&s.savedFountain, sizeof s.savedFountain), Bytes(&s.savedTwoColor, sizeof s.savedTwoColor),
                      Bytes(&s.savedTexture, sizeof s.savedTexture), Bytes(&s.savedVector, sizeof s.savedVector),
                      Bytes(&s.savedUniform, sizeof s.savedUniform), Bytes(&s.savedFullColor, sizeof s.savedFullColor)})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Components are set through the CLR_ indices and cut to a byte, so arguments must lie within 0 to
// 255. Everything not named, such as the palette type, stays zero.
ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// What the scripted dialogs do before they end: change the part they were given as a
// user would, then end with `g_answer`.
int g_answer = IDCANCEL;
int g_dialogsRun = 0;
// Runs from the dialog's shown hook. It edits the part whatever g_answer says, so with IDCANCEL
// the test proves that the page throws a real change away, and with IDOK that it takes the same
// change over.
void EditFountainAndEnd(HWND dialog) {
    ++g_dialogsRun;
    auto *r = static_cast<FountainDialogRecord *>(WinLockData(dialog));
    if (r != nullptr && r->part != nullptr) {
        // Angles are in millionths of a degree, so this is 33 degrees.
        r->part->angle = 33000000;
        r->part->stops[0].color = Rgb(1, 2, 3);
    }
    WinUnlockData(dialog);
    // Posted and not sent: the hook returns first, and the dialog's own modal loop then picks up
    // the command that ends it.
    PostMessageA(dialog, WM_COMMAND, g_answer, 0);
}
// Changes nothing in the dialog. For the pattern kind the test checks only that the dialog ran and
// that cancelling it leaves the state alone.
void EndPatternDialog(HWND dialog) {
    ++g_dialogsRun;
    PostMessageA(dialog, WM_COMMAND, g_answer, 0);
}
// Stands in for the colour dialog without opening a window. It writes to both the colour and the
// screen even when it answers IDCANCEL, so an unchanged state after a cancel shows that the page
// did not let these writes through.
int EditColour(ClrUIContext *, HWND, const char *, ClrColor *colour, HalftoneScreen *screen, int) {
    ++g_dialogsRun;
    *colour = Rgb(9, 8, 7);
    screen->frequency = 99;
    return g_answer;
}

class FillPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        BlkStoreInit();
        MruControlRegisterClass();
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        for (int i = 0; i < 8; ++i) {
            // The components stay within a byte for all eight entries: the last one, i = 7, is
            // (210, 60, 60).
            const ClrColor c = Rgb(30 * i, 200 - 20 * i, 60);
            PalAppendColor(colours_, &c, "c");
        }
        context_ = CreateFillUIContext(colours_);
        ASSERT_NE(context_, nullptr);
        context_->defaultSteps = 50;
        context_->maxSteps = 256;
        // 15 degrees in millionths, the same step that FountainDragValues passes to DragValue.
        context_->constrainAngle = 15000000;
        g_applies = 0;
        g_dialogsRun = 0;
    }
    void TearDown() override {
        // The hooks and the runner are not tied to a fixture object, so they are taken out here to
        // keep a scripted dialog from acting in the next test.
        FountainDialogSetShownHook(nullptr);
        PatternDialogSetShownHook(nullptr);
        CDGSetEditColorRunner(nullptr);
        // The fill context was created on the colour context and therefore goes first. Both are
        // tested for null because googletest calls TearDown even when an ASSERT in SetUp ended it
        // early.
        if (context_ != nullptr) DestroyFillUIContext(context_);
        if (colours_ != nullptr) ClrUIDestroy(colours_);
        BlkStoreTerm();
    }
    outlinetest::Installation install_{"fillpage"};
    testsupport::MessageBoxRecorder boxes_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext *context_ = nullptr;
};

TEST_F(FillPage, EachPanelShowsAndKindsKeepTheirParts) {
    PageInSheet s(context_, nullptr);
    ASSERT_NE(s.page.m_hWnd, nullptr);
    ASSERT_EQ(context_->pageState, s.page.State());
    EXPECT_EQ(s.State().currentFill.type, FILL_FOUNTAIN);
    EXPECT_FALSE(IsWindowEnabled(s.Item(FILLPAGE_APPLY)));
    EXPECT_FALSE(IsWindowVisible(s.Item(FILLPAGE_BUTTON_POSTSCRIPT)));
    // The page opens on the fountain, so the first row clicks the button that is already current
    // and the other rows are real switches. The last row leaves the page on no fill, which makes
    // the next fountain click a switch again.
    const struct {
        int button, type, slot;
        const char *name;
    } kinds[] = {
        {FILLPAGE_BUTTON_FOUNTAIN, FILL_FOUNTAIN, FILL_SLOT_FOUNTAIN, "fountain"},
        {FILLPAGE_BUTTON_TWO_COLOR, FILL_MONOBITMAP1, FILL_SLOT_TWO_COLOR, "twocolour"},
        {FILLPAGE_BUTTON_FULL_COLOR, FILL_COLORBITMAP, FILL_SLOT_FULL_COLOR, "fullcolour"},
        {FILLPAGE_BUTTON_VECTOR, FILL_VECTOR, FILL_SLOT_VECTOR, "vector"},
        {FILLPAGE_BUTTON_TEXTURE, FILL_TEXTURE, FILL_SLOT_TEXTURE, "texture"},
        {FILLPAGE_BUTTON_UNIFORM, FILL_UNIFORM, FILL_SLOT_UNIFORM, "uniform"},
        {FILLPAGE_BUTTON_NONE, FILL_NONE, FILL_SLOT_NONE, "none"},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        s.Command(k.button);
        EXPECT_EQ(s.State().currentFill.type, k.type);
        EXPECT_EQ(s.State().currentButton, k.button);
        EXPECT_EQ(s.page.ShownType(), k.type);
        HWND panel = s.PanelWindow(k.slot);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(IsWindowVisible(panel));
        EXPECT_EQ(s.State().displayWindow, panel);
        for (int slot = 0; slot < FILL_SLOT_COUNT; ++slot) {
            // A slot may have no window, and the panel under test is the one that should be
            // visible; every other existing panel must be hidden.
            if (slot == k.slot || s.PanelWindow(slot) == nullptr) continue;
            EXPECT_FALSE(IsWindowVisible(s.PanelWindow(slot)));
        }
        // Without an object-rectangle callback there is no tile editing to start; a
        // texture shows the button disabled.
        EXPECT_EQ(IsWindowVisible(s.Item(FILLPAGE_TILE_EDIT)) != FALSE, k.type == FILL_TEXTURE);
        EXPECT_EQ(IsWindowEnabled(s.Item(FILLPAGE_EDIT)) != FALSE, k.type != FILL_NONE);
        s.Shot(std::string("fillpage_") + k.name + ".bmp");
    }

    // A radial fountain made on the panel comes back after a pattern.
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    ::SendMessageA(s.PanelWindow(FILL_SLOT_FOUNTAIN), WM_COMMAND, MAKEWPARAM(FILLPANEL_KIND_RADIAL, BN_CLICKED), 0);
    EXPECT_EQ(s.State().currentFill.fountain.kind, FOUNTAIN_RADIAL);
    // The whole used record is kept, not just the kind, so the later comparison also catches a
    // stop, angle or centre lost on the way through the two-colour fill.
    const std::vector<uint8_t> fountain = Bytes(&s.State().currentFill, FillRecordUsedSize(&s.State().currentFill));
    s.Command(FILLPAGE_BUTTON_TWO_COLOR);
    EXPECT_EQ(s.State().currentFill.type, FILL_MONOBITMAP1);
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    EXPECT_EQ(Bytes(&s.State().currentFill, FillRecordUsedSize(&s.State().currentFill)), fountain);

    // Apply once; the current button changes nothing and leaves the page unmodified.
    ASSERT_TRUE(s.page.IsModified());
    s.Command(FILLPAGE_APPLY);
    EXPECT_EQ(g_applies, 1);
    EXPECT_EQ(g_applied.fountain.kind, FOUNTAIN_RADIAL);
    EXPECT_FALSE(s.page.IsModified());
    EXPECT_FALSE(IsWindowEnabled(s.Item(FILLPAGE_APPLY)));
    const std::vector<uint8_t> before = Snapshot(s.State());
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    EXPECT_FALSE(s.page.IsModified());
    EXPECT_EQ(Snapshot(s.State()), before);
    // The command reaches the page although the button is disabled. The count staying at 1 shows
    // that the page itself skips an apply when nothing is modified.
    s.Command(FILLPAGE_APPLY);
    EXPECT_EQ(g_applies, 1);

    // Apply Now and OK apply as Apply does.
    for (int command : {static_cast<int>(FILLPAGE_APPLY_NOW), IDOK}) {
        // The fountain is current when the loop starts, so Apply Now switches to uniform and OK
        // switches back. Clicking the current button would leave the page unmodified, and there
        // would be nothing to apply.
        s.Command(command == IDOK ? FILLPAGE_BUTTON_FOUNTAIN : FILLPAGE_BUTTON_UNIFORM);
        ASSERT_TRUE(s.page.IsModified());
        const int was = g_applies;
        ::SendMessageA(s.page.m_hWnd, WM_COMMAND, command, 0);
        EXPECT_EQ(g_applies, was + 1) << command;
        EXPECT_FALSE(s.page.IsModified()) << command;
    }

    // The right button drags only while the fountain button is current.
    HWND fountainPanel = s.PanelWindow(FILL_SLOT_FOUNTAIN);
    s.Command(FILLPAGE_BUTTON_UNIFORM);
    ::SendMessageA(fountainPanel, WM_RBUTTONDOWN, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(s.State().fountainDrag, 0);
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    ::SendMessageA(fountainPanel, WM_RBUTTONDOWN, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(s.State().fountainDrag, 1);
    ::SendMessageA(fountainPanel, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(s.State().fountainDrag, 0);
    // Ending the drag must also give up the device context, not just clear the drag flag.
    EXPECT_EQ(s.State().fountainDragDC, nullptr);

    // A swatch chosen while the fill is not uniform changes nothing.
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    // The switches before this left the page modified. Applying clears the flag, so if it is set
    // after the swatch message, the swatch message did it.
    s.Command(FILLPAGE_APPLY);
    const std::vector<uint8_t> fountainState = Snapshot(s.State());
    ::SendMessageA(s.PanelWindow(FILL_SLOT_UNIFORM), FILLPANEL_MSG_SWATCH, 2, 0);
    EXPECT_EQ(Snapshot(s.State()), fountainState);
    EXPECT_FALSE(s.page.IsModified());
}

TEST_F(FillPage, TileButtonFollowsTheObjectRectangleCallback) {
    {
        // This page lives in its own scope, so it is gone before the next one is created on the
        // same context.
        PageInSheet hidden(context_, ObjectRect, 1);
        EXPECT_FALSE(IsWindowVisible(hidden.Item(FILLPAGE_BUTTON_VECTOR)));
        EXPECT_TRUE(IsWindowVisible(hidden.Item(FILLPAGE_BUTTON_TEXTURE)));
    }
    PageInSheet s(context_, ObjectRect);
    EXPECT_TRUE(IsWindowVisible(s.Item(FILLPAGE_BUTTON_VECTOR)));
    // With a callback the four tiled kinds show the button, and fountain and uniform hide it.
    // Shown does not mean enabled, which the checks after the loop look at separately.
    const struct {
        int button;
        bool shown;
    } cases[] = {{FILLPAGE_BUTTON_TWO_COLOR, true}, {FILLPAGE_BUTTON_FULL_COLOR, true},
                 {FILLPAGE_BUTTON_VECTOR, true},    {FILLPAGE_BUTTON_TEXTURE, true},
                 {FILLPAGE_BUTTON_FOUNTAIN, false}, {FILLPAGE_BUTTON_UNIFORM, false}};
    for (const auto &c : cases) {
        s.Command(c.button);
        EXPECT_EQ(IsWindowVisible(s.Item(FILLPAGE_TILE_EDIT)) != FALSE, c.shown) << c.button;
    }
    // A texture's tiles are not edited on the object; a vector without a drawing has none.
    s.Command(FILLPAGE_BUTTON_TEXTURE);
    EXPECT_FALSE(IsWindowEnabled(s.Item(FILLPAGE_TILE_EDIT)));
    s.Command(FILLPAGE_BUTTON_VECTOR);
    EXPECT_FALSE(IsWindowEnabled(s.Item(FILLPAGE_TILE_EDIT)));
    // The switch to an empty vector does change the kind, yet Apply stays disabled because there
    // is no drawing to apply.
    EXPECT_FALSE(IsWindowEnabled(s.Item(FILLPAGE_APPLY)));
}

TEST_F(FillPage, CancelledEditsChangeNothingAndOkPutsTheEditInPlace) {
    PageInSheet s(context_, nullptr);
    FountainDialogSetShownHook(EditFountainAndEnd);
    PatternDialogSetShownHook(EndPatternDialog);
    CDGSetEditColorRunner(EditColour);
    // One kind for each scripted editor: the fountain dialog, the colour runner and the pattern
    // dialog.
    const int kinds[] = {FILLPAGE_BUTTON_FOUNTAIN, FILLPAGE_BUTTON_UNIFORM, FILLPAGE_BUTTON_TWO_COLOR};
    for (int button : kinds) {
        SCOPED_TRACE(button);
        s.Command(button);
        // Clears the modified flag left by the switch, so that the flag found after the cancelled
        // edit comes from the edit.
        s.Command(FILLPAGE_APPLY);
        const std::vector<uint8_t> before = Snapshot(s.State());
        g_answer = IDCANCEL;
        const int run = g_dialogsRun;
        s.Command(FILLPAGE_EDIT);
        // Without this count, an edit button that opened nothing would pass the comparison that
        // follows.
        EXPECT_EQ(g_dialogsRun, run + 1);
        EXPECT_EQ(Snapshot(s.State()), before);
        // A cancelled edit still marks the page modified.
        EXPECT_TRUE(s.page.IsModified());
    }
    g_answer = IDOK;
    s.Command(FILLPAGE_BUTTON_FOUNTAIN);
    s.Command(FILLPAGE_EDIT);
    EXPECT_EQ(s.State().currentFill.fountain.angle, 33000000);
    // The edit must reach the saved part as well, or switching to another kind and back would
    // bring the old fountain again.
    EXPECT_EQ(std::memcmp(&s.State().savedFountain, &s.State().currentFill.fountain, sizeof(FountainFill)), 0);
    s.Command(FILLPAGE_BUTTON_UNIFORM);
    s.Command(FILLPAGE_EDIT);
    EXPECT_EQ(s.State().currentFill.uniform.color.comp[CLR_RED], 9);
    EXPECT_EQ(s.State().currentFill.uniform.screen.frequency, 99);
    EXPECT_EQ(s.State().savedUniform.screen.frequency, 99);
}

TEST_F(FillPage, ReferencesReturnToTheirStart) {
    // A picture of our own: one reference on the image and on its entry.
    BmpImage *bitmap = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    // The image holds a copy, so the bitmap can be destroyed straight away.
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    ASSERT_NE(image, nullptr);
    const uint32_t entry = FillAddImageEntry(image);
    ASSERT_NE(entry, 0u);
    FillRecord full = {};
    full.type = FILL_COLORBITMAP;
    InitTiledFill(&full.tiled);
    full.tiled.picture = entry;
    { PageInSheet warm(context_, nullptr); }  // what stays loaded for the process
    // Taken after the warm-up page has come and gone. Otherwise blocks that stay loaded for the
    // process would look like leaks of the page under test.
    const uint32_t handles = MemGetHandleCount();
    const int32_t refs = image->refCount;
    {
        PageInSheet s(context_, nullptr);
        s.page.source = &full;
        ::SendMessageA(s.page.m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
        s.page.source = nullptr;
        ASSERT_EQ(s.State().currentFill.type, FILL_COLORBITMAP);
        EXPECT_EQ(s.State().currentFill.tiled.picture, entry);
        EXPECT_EQ(image->refCount, refs + 1);  // the saved part's own
        for (int button : {FILLPAGE_BUTTON_VECTOR, FILLPAGE_BUTTON_TEXTURE, FILLPAGE_BUTTON_FULL_COLOR,
                           FILLPAGE_APPLY, FILLPAGE_BUTTON_VECTOR, FILLPAGE_APPLY, FILLPAGE_BUTTON_FULL_COLOR,
                           FILLPAGE_BUTTON_TEXTURE, FILLPAGE_APPLY, FILLPAGE_BUTTON_FULL_COLOR})
            s.Command(button);
        // The list holds three Apply commands, each after a switch of kind, so each one finds a
        // modified page and calls the owner once.
        EXPECT_EQ(g_applies, 3);
        EXPECT_EQ(s.State().currentFill.tiled.picture, entry);
        // Loading the same picture again keeps one saved reference.
        s.page.source = &full;
        ::SendMessageA(s.page.m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
        s.page.source = nullptr;
        EXPECT_EQ(image->refCount, refs + 1);
    }
    EXPECT_EQ(context_->pageState, nullptr);
    // With the page gone its saved reference is returned, neither kept nor released twice; the
    // test's own entry is still there.
    EXPECT_EQ(image->refCount, refs);
    EXPECT_EQ(MemGetHandleCount(), handles);
    FillReleaseImageEntry(entry);
    EXPECT_EQ(BlkRelease(entry), 0);  // our release was the entry's last
}

// A loaded full-colour record's tile data is the object's: the object may drop it while
// the page lives. The page's own part keeps tile data of its own, with the same name,
// that lives until the page ends.
TEST_F(FillPage, AFullColourPartOutlivesTheTileDataItWasLoadedWith) {
    { PageInSheet warm(context_, nullptr); }
    const uint32_t handles = MemGetHandleCount();
    FillRecord full = {};
    full.type = FILL_COLORBITMAP;
    InitTiledFill(&full.tiled);
    // A source of 0 gives a fresh block, as the check on the next line confirms. It plays the part
    // of the object's tile data.
    CopyFillTileData(&full.tiled.tileData, 0);
    ASSERT_NE(full.tiled.tileData, 0u);
    auto *data = static_cast<FillTileData *>(MemLock(full.tiled.tileData, 0));
    ASSERT_NE(data, nullptr);
    std::strcpy(data->name, "brick.bmp");
    MemUnlock(full.tiled.tileData);
    {
        PageInSheet s(context_, nullptr);
        s.page.source = &full;
        ::SendMessageA(s.page.m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
        s.page.source = nullptr;
        // Noted before the block is freed, for comparison later. A copy made during the refresh,
        // while this block was still alive, must have a different handle.
        const uint32_t loaded = full.tiled.tileData;
        FreeFillTileData(&full.tiled.tileData);  // the object lets its fill go
        // Going to vector and back makes the page build the current fill from its saved part
        // again, after the object's block is gone.
        for (int button : {FILLPAGE_BUTTON_VECTOR, FILLPAGE_BUTTON_FULL_COLOR}) s.Command(button);
        const uint32_t kept = s.State().currentFill.tiled.tileData;
        EXPECT_NE(kept, loaded) << "the part still names the object's released block";
        const auto *own = static_cast<const FillTileData *>(MemLock(kept, 0));
        ASSERT_NE(own, nullptr);
        EXPECT_STREQ(own->name, "brick.bmp");
        MemUnlock(kept);
    }
    EXPECT_EQ(MemGetHandleCount(), handles) << "the page's end frees its own copy";
}

// The full-colour dialog over tiles in a tile index, images read by the test filter
// manager: Cancel keeps the part and its references, OK with another tile puts a new
// picture in place and lets the old one go.
void EndFullColour(HWND dialog) {
    ++g_dialogsRun;
    // For OK, cell 1 is selected and the grid's select notice is sent to the dialog, as after a
    // pick by the user. Cancel leaves the selection alone.
    if (g_answer == IDOK) {
        HWND grid = GetDlgItem(dialog, PAT_PREVIEW);
        DropDnGridSetCurSel(grid, 1);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(PAT_PREVIEW, DDN_SELECT), reinterpret_cast<LPARAM>(grid));
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, g_answer)));
}

void WriteBmp(const std::string &path, COLORREF c) {
    // An 8 by 8 picture with 24 bits per pixel: 14 + 40 = 54 header bytes and 8 rows of 24 bytes,
    // 246 in all. A row of 8 * 3 = 24 bytes is already a multiple of four, so no padding is
    // needed.
    std::vector<uint8_t> b(54 + 8 * 24, 0);
    // Writes the value with its low byte first, as the BMP headers require: 246 becomes F6 00 00
    // 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 8);
    put32(22, 8);
    b[26] = 1;
    b[28] = 24;
    // Pixels are stored blue, green, red. The last one starts at 243 and ends at 245, the last
    // byte. All have one colour, so the bottom-up row order of the format makes no difference.
    for (size_t i = 54; i + 2 < b.size(); i += 3) {
        b[i] = GetBValue(c);
        b[i + 1] = GetGValue(c);
        b[i + 2] = GetRValue(c);
    }
    outlinetest::WriteBytes(path, b);
}

TEST_F(FillPage, FullColourEditOnAWorkingCopy) {
    fltfake::FakeFilterManager filters;
    char ini[MAX_PATH] = "";
    CfgGetAppIniPath(ini, sizeof ini);
    // The folder has to be in the ini file before the configuration is reset and the tile paths
    // are set up, since the files below are written to the folder TileFolder then returns.
    WritePrivateProfileStringA("Config", "TessiDir", install_.custom().c_str(), ini);
    CfgResetForTest();
    ASSERT_EQ(TileSetupPaths(), 1);
    testfiles::MakeDirs(TileFolder());
    WriteBmp(std::string(TileFolder()) + "red.bmp", RGB(255, 0, 0));
    WriteBmp(std::string(TileFolder()) + "green.bmp", RGB(0, 255, 0));
    testfiles::WriteText(TileIndexPath(), "[Tiles]\r\nnTiles=2\r\ndefaultTile=0\r\n0=red.bmp\r\n1=green.bmp\r\n");
    const int gdu = GduInit();
    UdxStartMetafiles();
    UdxRegisterDisplayDrivers();
    FullColorDialogSetShownHook(EndFullColour);

    BmpImage *bitmap = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    ASSERT_NE(image, nullptr);
    const uint32_t entry = FillAddImageEntry(image);
    FillRecord full = {};
    full.type = FILL_COLORBITMAP;
    InitTiledFill(&full.tiled);
    full.tiled.picture = entry;
    {
        PageInSheet s(context_, nullptr);
        s.page.source = &full;
        ::SendMessageA(s.page.m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
        s.page.source = nullptr;
        // One reference belongs to the entry and one to the page's saved part.
        ASSERT_EQ(image->refCount, 2);
        const std::vector<uint8_t> before = Snapshot(s.State());
        g_answer = IDCANCEL;
        s.Command(FILLPAGE_EDIT);
        EXPECT_EQ(g_dialogsRun, 1);
        EXPECT_EQ(Snapshot(s.State()), before);
        EXPECT_EQ(image->refCount, 2);
        g_answer = IDOK;
        s.Command(FILLPAGE_EDIT);
        EXPECT_EQ(g_dialogsRun, 2);
        const uint32_t picked = s.State().currentFill.tiled.picture;
        EXPECT_NE(picked, 0u);
        EXPECT_NE(picked, entry);
        EXPECT_EQ(s.State().savedFullColor.picture, picked);
        // The page has let go of the old picture in favour of the picked one, so the entry's
        // reference is the one that remains.
        EXPECT_EQ(image->refCount, 1);
    }
    EXPECT_EQ(image->refCount, 1);
    FillReleaseImageEntry(entry);
    EXPECT_EQ(BlkRelease(entry), 0);
    // TearDown does not take this hook out, so the test does it.
    FullColorDialogSetShownHook(nullptr);
    UdxStopMetafiles();
    // GduTerm is called only if GduInit returned nonzero, and after the metafiles that were
    // started later have been stopped.
    if (gdu) GduTerm();
}

TEST_F(FillPage, StatesAndKindSwitches) {
    EXPECT_EQ(CreateFillDialogState(nullptr, 1), nullptr);
    FillDialogState *dialog = CreateFillDialogState(context_, 0);
    ASSERT_NE(dialog, nullptr);
    // The test stores the state in the context itself. From then on, asking for a dialog state
    // returns this one instead of a second.
    context_->dialogState = dialog;
    EXPECT_EQ(CreateFillDialogState(context_, 0), dialog);
    EXPECT_EQ(dialog->currentFill.type, FILL_FOUNTAIN);
    EXPECT_EQ(std::memcmp(&dialog->currentFill.fountain, &dialog->savedFountain, sizeof(FountainFill)), 0);
    // The handle count follows the current fill's own tile data: one more than this while the
    // vector is current, still one more after the forced repeat, and back to this number for the
    // texture.
    const uint32_t handles = MemGetHandleCount();
    SetFillDialogType(dialog, FILL_VECTOR, 0);
    EXPECT_NE(dialog->currentFill.tiled.tileData, 0u);
    EXPECT_NE(dialog->currentFill.tiled.tileData, dialog->savedVector.tileData);
    SetFillDialogType(dialog, FILL_VECTOR, 1);  // forced again: the old copy goes
    EXPECT_EQ(MemGetHandleCount(), handles + 1);
    SetFillDialogType(dialog, FILL_TEXTURE, 0);
    EXPECT_EQ(MemGetHandleCount(), handles);
    EXPECT_EQ(std::memcmp(&dialog->currentFill.texture, &dialog->savedTexture, sizeof(TextureFill)), 0);
    EXPECT_EQ(FillTypeOfButton(6013), 2);
    EXPECT_EQ(FillTypeOfButton(6023), 9);
    // A number that is no type button gives type 0.
    EXPECT_EQ(FillTypeOfButton(1), 0);
    // Released with the context (TearDown).
}

TEST_F(FillPage, FountainDragValues) {
    const POINT c = {100, 100};
    // Offsets count from the centre (100, 100), with up as positive, in percent of the 80 pixel
    // size. For (137, 81) that is 37 * 100 / 80 = 46.25 and 19 * 100 / 80 = 23.75, cut to 46 and
    // 23; with control they become 40 and 20. Points far outside end at 100 or -100. The linear
    // point (200, 60) lies at about 21.8 degrees, which the 15 degree step turns into 15, and
    // (200, 130) at about -16.7 becomes -15.
    const struct {
        uint16_t kind;
        bool angle, control;
        POINT p;
        int32_t x, y, a;
    } cases[] = {
        {FOUNTAIN_RADIAL, false, false, {-500, 900}, -100, -100, 0},
        {FOUNTAIN_RADIAL, false, false, {900, -500}, 100, 100, 0},
        {FOUNTAIN_RADIAL, false, false, {137, 81}, 46, 23, 0},
        {FOUNTAIN_RADIAL, false, true, {137, 81}, 40, 20, 0},
        {FOUNTAIN_CONICAL, true, false, {100, 50}, 0, 0, 90000000},
        {FOUNTAIN_LINEAR, false, true, {200, 60}, 0, 0, 15000000},
        {FOUNTAIN_LINEAR, false, true, {200, 130}, 0, 0, -15000000},
    };
    for (const auto &t : cases) {
        // Starts from zero, so the zeros in the table also check that a centre drag leaves the
        // angle alone and an angle drag leaves the centre alone.
        FountainFill part = {};
        part.kind = t.kind;
        WFountainFillPanel::DragValue(&part, t.angle, c, 80, 80, t.p, t.control, 15000000);
        EXPECT_EQ(part.centreX, t.x) << t.p.x << "," << t.p.y;
        EXPECT_EQ(part.centreY, t.y) << t.p.x << "," << t.p.y;
        EXPECT_EQ(part.angle, t.a) << t.p.x << "," << t.p.y;
    }
}

}  // namespace
