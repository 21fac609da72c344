// Palette contexts: the library's start and stop, counts and lookups, user palette
// editing with its notifications, and the logical palette on palette and true-colour
// screens.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrink.h"
#include "base/base.h"
#include "graphics/colour/palctx.h"
#include "testsupport/palettetest.h"
#include "resources/resource.h"

namespace palctx_test {

using colourtest::Make;

ClrColor Rgb(int r, int g, int b) { return Make(CLR_RGB, b, g, r, 0); }

// A window that records the messages it gets.
struct Recorder {
    // Static because the window procedure has no object to store into. All recorders share this
    // list, so only one should be in use at a time.
    static std::vector<MSG> messages;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == PAL_MSG_CHANGED || message == WM_QUERYNEWPALETTE) {
            MSG m = {};
            m.message = message;
            m.wParam = w;
            messages.push_back(m);
        }
        // Recorded messages are passed on as well, and the default procedure also handles the
        // creation messages, without which the window could not be made.
        return DefWindowProcA(hwnd, message, w, l);
    }
    Recorder() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PalRecorder";
        // The class stays registered after the window is destroyed. A later recorder's
        // registration then fails, which does no harm because the window is created from the
        // existing class, so the result is not checked.
        RegisterClassA(&wc);
        hwnd = CreateWindowA("PalRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        // Drops what an earlier test left in the shared list. The recorder must therefore be
        // created before the context whose messages it is to count.
        messages.clear();
    }
    ~Recorder() { DestroyWindow(hwnd); }
    // Posted messages reach the list only when dispatched, so the queue is drained first. The
    // count covers everything since the list was last cleared, not since the last call.
    int Count(UINT message) {
        MSG m;
        while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        int n = 0;
        // A change message counts only if it carries PAL_CHANGED_CODE; for other messages the
        // parameter is ignored.
        for (const MSG &r : messages) n += r.message == message && (message != PAL_MSG_CHANGED || r.wParam == PAL_CHANGED_CODE);
        return n;
    }
    HWND hwnd = nullptr;
};
std::vector<MSG> Recorder::messages;

class PalContextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(config_.ok()); }
    PalContext *Open(HWND window = nullptr) { return PalOpenContext(config_.Ini().c_str(), window, 5); }
    int Boxes() const { return static_cast<int>(config_.boxes.boxes().size()); }
    palettetest::PaletteConfig config_;
};

TEST_F(PalContextTest, TwoContextsShareTheLibraryUntilTheLastCloses) {
    // Taken before the first context opens, so that the comparison after the last close covers
    // everything the library allocated in between.
    const uint32_t handles = MemGetHandleCount();
    PalContext *a = Open();
    ASSERT_NE(a, nullptr);
    PalContext *b = Open();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PalGetContextCount(), 2);
    // The pointer is kept to show that closing the first context leaves the very same settings in
    // place for the second.
    CmsSettings *separations = CmsGetSeparationsSettings();
    ASSERT_NE(separations, nullptr);
    ASSERT_NE(CmsGetDefaultSettings(), nullptr);
    for (int slot : {2, 3, 6, 7, 8, 9, 10, 13, 14, 15, 21, 22}) EXPECT_EQ(separations->slot[slot], 1) << slot;
    EXPECT_EQ(CmsGetIntent(a->settings), 0);
    EXPECT_EQ(a->useSeparations, 1);
    // The context is what the context conversions learn of it.
    ClrContextInfo info = {};
    ASSERT_EQ(ClrQueryContext(a, &info), 1);
    EXPECT_EQ(info.settings, a->settings);
    EXPECT_EQ(ClrSetOutputProfile(a, 0), 1);
    // The structure is filled by the query and has to be asked for again to show the change made
    // by ClrSetOutputProfile.
    ClrQueryContext(a, &info);
    EXPECT_EQ(info.useSeparations, 0);
    // The second call returns 1, the state the first call set, and leaves the setting at 0.
    EXPECT_EQ(CmsSetEnabled(a, 1), 0);
    EXPECT_EQ(CmsSetEnabled(a, 0), 1);

    // The ink palette loads the catalogue, which the last close gives back.
    const std::string catalogue = "1 0 0 0 \"Ink One\"\r\n";
    colourtest::WriteFile(config_.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), catalogue.data(), catalogue.size());
    // Counting palette type 3 is what brings the catalogue in, so the file has to be written
    // before this line.
    const int inks = PalGetCount(b, 3);
    EXPECT_EQ(inks, InkGetCount());
    ASSERT_EQ(inks, 1);
    ClrColor ink;
    char name[PAL_DECORATED_SIZE];
    ASSERT_EQ(PalGetColor(b, 3, 0, &ink, name), 1);
    EXPECT_EQ(ink.model, CLR_SPOT);
    EXPECT_EQ(ink.paletteType, 3);
    char expected[PAL_NAME_SIZE];
    // The ink is named here by its number in the catalogue, 1, while the palette lookup above uses
    // its index, 0.
    InkGetName(1, expected, PAL_NAME_SIZE);
    EXPECT_STREQ(name, expected);

    PalCloseContext(a);
    // With one context still open, the shared settings and the inks must survive; only the second
    // close may release them.
    EXPECT_EQ(PalGetContextCount(), 1);
    EXPECT_EQ(CmsGetSeparationsSettings(), separations);
    EXPECT_GT(InkGetCount(), 0);
    PalCloseContext(b);
    EXPECT_EQ(PalGetContextCount(), 0);
    EXPECT_EQ(CmsGetDefaultSettings(), nullptr);
    EXPECT_EQ(CmsGetSeparationsSettings(), nullptr);
    EXPECT_EQ(InkGetCount(), 0);
    EXPECT_EQ(MemGetHandleCount(), handles) << "every block given back";
    EXPECT_EQ(Boxes(), 0);
}

TEST_F(PalContextTest, CountsAndLookups) {
    PalContext *c = Open();
    ASSERT_NE(c, nullptr);
    // Types 12 and 0 lie outside the known palettes and count as empty instead of failing.
    EXPECT_EQ(PalGetCount(c, 12), 0);
    EXPECT_EQ(PalGetCount(c, 0), 0);
    const int process = PalGetCount(c, 1);
    ASSERT_GT(process, 0);
    ClrColor color;
    char name[PAL_DECORATED_SIZE];
    ASSERT_EQ(PalGetColor(c, 1, 0, &color, name), 1);
    EXPECT_EQ(color.paletteType, 1);
    EXPECT_EQ(std::string(name), std::string(LoadStr(IDS_PAL_PREFIX_1)) + "C0 M0 Y0 K0");
    // The index equal to the count is already past the end. The lookups that follow still use the
    // colour and name of entry 0, so the failed call must leave both as they were.
    EXPECT_EQ(PalGetColor(c, 1, process, &color, name), 0);
    EXPECT_EQ(PalFindColor(c, 1, &color, nullptr), 0);
    EXPECT_EQ(PalFindNamedColor(c, 1, &color, name), 0);
    EXPECT_EQ(PalFindNamedColor(c, 1, &color, "C0 M0 Y0 K0"), -1) << "the decorated name counts";

    // Type 6 is the last fixed palette and the colours added to it.
    const ClrColor added[2] = {Rgb(1, 2, 3), Rgb(4, 5, 6)};
    // The new colours follow the fixed ones, at indexes process and process + 1, and the return
    // value is the new total.
    EXPECT_EQ(PalAddListColors(c, added, 2), process + 2);
    EXPECT_EQ(PalGetCount(c, 6), process + 2);
    ASSERT_EQ(PalGetColor(c, 6, process + 1, &color, name), 1);
    // The name is a single backslash, as these colours were added without one.
    EXPECT_STREQ(name, "\\");
    // Asking for type 7 makes it the last fixed palette, so type 6 now shows its 21 colours, and
    // the two added ones are no longer counted.
    EXPECT_EQ(PalGetCount(c, 7), 21);
    EXPECT_EQ(PalGetCount(c, 6), 21);

    // The default name, or the name of an equal user entry.
    EXPECT_STREQ(PalColorName(c, 5, &added[0]), LoadStr(IDS_PAL_DEFAULT_NAME));
    ClrColor mine = added[0];
    ASSERT_EQ(PalAppendColor(c, &mine, "Mine"), 0);
    EXPECT_STREQ(PalColorName(c, 5, &added[0]), "Mine");
    PalCloseContext(c);
}

TEST_F(PalContextTest, UserPaletteEditing) {
    Recorder window;
    PalContext *c = Open(window.hwnd);
    ASSERT_NE(c, nullptr);
    ClrColor red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
    red.paletteType = 9;
    EXPECT_EQ(PalDeleteColor(c, 0), -1) << "nothing to delete";
    EXPECT_EQ(PalSetColor(c, 0, &red, "Red"), 0) << "at the end: appended";
    EXPECT_EQ(red.paletteType, 5) << "the caller's record takes type 5";
    EXPECT_EQ(PalSetColor(c, 7, &blue, "Blue"), 1) << "past the end: appended at the end";
    // One message for each append; the failed deletion above sends none.
    EXPECT_EQ(window.Count(PAL_MSG_CHANGED), 2);
    EXPECT_EQ(c->userSlot.modified, 1);
    EXPECT_EQ(c->userSlot.mustSave, 1);

    // A rename to the name of another entry of the same colour is refused with a box.
    ClrColor red2 = Rgb(255, 0, 0);
    ASSERT_EQ(PalAppendColor(c, &red2, "Scarlet"), 2);
    // The index is returned even though the change is refused, so a caller cannot tell the refusal
    // from this value. The box and the unchanged name show it.
    EXPECT_EQ(PalSetColor(c, 2, &red2, "Red"), 2);
    ASSERT_EQ(Boxes(), 1);
    EXPECT_EQ(config_.boxes.boxes()[0].text, LoadStr(IDS_PAL_RENAME_EXISTS));
    char name[PAL_DECORATED_SIZE];
    PalGetColor(c, 5, 2, nullptr, name);
    EXPECT_STREQ(name, "Scarlet");
    // Of another colour, the same name is fine.
    EXPECT_EQ(PalSetColor(c, 1, &blue, "Red"), 1);
    PalGetColor(c, 5, 1, nullptr, name);
    EXPECT_STREQ(name, "Red");
    EXPECT_EQ(Boxes(), 1);

    // Moving the first to the last rotates; moving in place still marks the palette.
    window.messages.clear();
    // The entries Red (red), Red (blue), Scarlet become Red (blue), Scarlet, Red (red), which is
    // why both ends are called Red afterwards.
    ASSERT_EQ(PalMoveColor(c, 0, 2), 1);
    PalGetColor(c, 5, 2, nullptr, name);
    EXPECT_STREQ(name, "Red");
    PalGetColor(c, 5, 0, nullptr, name);
    EXPECT_STREQ(name, "Red");
    // Cleared by hand, because the edits above have already set it and would hide what the move in
    // place does.
    c->userSlot.modified = 0;
    EXPECT_EQ(PalMoveColor(c, 1, 1), 1);
    EXPECT_EQ(c->userSlot.modified, 1);
    // With three entries the last valid target is 2, so 3 is refused and sends no message. The
    // count of two below comes from the two successful moves.
    EXPECT_EQ(PalMoveColor(c, 0, 3), 0);
    EXPECT_EQ(window.Count(PAL_MSG_CHANGED), 2);

    EXPECT_EQ(PalInsertColor(c, &blue, "First", 0), 1);
    // Position 4 equals the count at this point: unlike PalSetColor, inserting does not append at
    // the end. The refusal is 0 here, while a full palette gives -1.
    EXPECT_EQ(PalInsertColor(c, &blue, "Nowhere", 4), 0);
    EXPECT_EQ(PalGetCount(c, 5), 4);
    EXPECT_EQ(PalDeleteColor(c, 3), 2) << "the last deleted: the new last index";
    // Deleting any entry but the last returns the same index, where the following entry now
    // stands.
    EXPECT_EQ(PalDeleteColor(c, 0), 0);
    EXPECT_EQ(PalGetCount(c, 5), 2);
    PalCloseContext(c);
}

TEST_F(PalContextTest, AFullUserPaletteRefusesMore) {
    PalContext *c = Open();
    ASSERT_NE(c, nullptr);
    ClrColor color = Rgb(0, 0, 0);
    for (int i = 0; i < PAL_USER_MAX; ++i) {
        // Splits the index over two components to keep the colours distinct; an index of 300 would
        // be stored as 44 and 1, since 1 * 256 + 44 = 300.
        color.comp[0] = static_cast<uint8_t>(i);
        color.comp[1] = static_cast<uint8_t>(i >> 8);
        ASSERT_EQ(PalAppendColor(c, &color, "x"), i);
    }
    const ClrColor extra = Rgb(9, 9, 9);
    EXPECT_EQ(PalAppendColor(c, &extra, "Extra"), -1);
    EXPECT_EQ(PalInsertColor(c, &extra, "Extra", 0), -1);
    // PalSetColor writes the palette type into the caller's record, so it needs a copy that is not
    // constant.
    ClrColor copy = extra;
    // Setting at the end means appending, so it meets the same limit.
    EXPECT_EQ(PalSetColor(c, PAL_USER_MAX, &copy, "Extra"), -1);
    EXPECT_EQ(PalGetCount(c, 5), PAL_USER_MAX);
    ClrColor last;
    char name[PAL_DECORATED_SIZE];
    ASSERT_EQ(PalGetColor(c, 5, PAL_USER_MAX - 1, &last, name), 1);
    EXPECT_EQ(last.comp[0] | (last.comp[1] << 8), PAL_USER_MAX - 1) << "the last colour is kept";
    EXPECT_STREQ(name, "x");
    PalCloseContext(c);
}

TEST_F(PalContextTest, LogicalPaletteOnAPaletteScreen) {
    // The screen has to be replaced before the context opens, since paletteDisplay is already
    // settled when Open returns.
    palettetest::Screen screen(palettetest::PaletteScreenCaps);
    Recorder window;
    PalContext *c = Open(window.hwnd);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->paletteDisplay, 1);
    EXPECT_EQ(window.Count(WM_QUERYNEWPALETTE), 1) << "the palette query is posted at creation";
    BmpDisplay *display = BmpCreateDisplay();
    ASSERT_NE(display, nullptr);
    c->display = display;
    HDC dc = CreateCompatibleDC(nullptr);
    PalRealize(c, dc);
    EXPECT_EQ(c->realised, 1);
    EXPECT_EQ(c->hasPalette, 1);
    EXPECT_EQ(display->paletteHandle, c->logicalPalette) << "the display description receives the palette";
    ASSERT_NE(c->logicalPalette, nullptr);
    PALETTEENTRY entries[256];
    // Room is offered for 256 entries, and the return value shows that only 236 exist.
    ASSERT_EQ(GetPaletteEntries(c->logicalPalette, 0, 256, entries), 236u);
    uint8_t standard[236 * 3];
    BmpCopyStandardEntries(standard, 236, BMP_PAL_STD236);
    for (int i = 0; i < 236; ++i) {
        // The standard table is packed as blue, green, red, three bytes an entry, so entry 2 has
        // its blue at offset 6 and its red at offset 8.
        EXPECT_EQ(entries[i].peBlue, standard[3 * i]) << i;
        EXPECT_EQ(entries[i].peRed, standard[3 * i + 2]) << i;
        // The flag asks Windows to give the entry a slot of its own in the system palette instead
        // of matching it to a colour already there.
        EXPECT_EQ(entries[i].peFlags, PC_NOCOLLAPSE) << i;
    }
    // A second context on the same screen shares the palette.
    PalContext *other = Open();
    PalRealize(other, dc);
    EXPECT_EQ(other->logicalPalette, c->logicalPalette);
    // Returns the palette that was selected before, as SelectPalette does, and the test needs it
    // to restore the device context.
    HPALETTE before = PalSelect(c, dc);
    EXPECT_NE(before, nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), c->logicalPalette);
    EXPECT_EQ(PalGetRealisedPalette(c), c->logicalPalette);
    ClrContextInfo info = {};
    ClrQueryContext(c, &info);
    EXPECT_EQ(info.paletteDisplay, 1);
    // Takes the shared palette out of the device context before that is deleted and before the
    // contexts holding the palette close.
    SelectPalette(dc, before, FALSE);
    DeleteDC(dc);
    // Detached first, so the context does not close with a pointer to a destroyed display.
    c->display = nullptr;
    BmpDestroyDisplay(display);
    PalCloseContext(other);
    PalCloseContext(c);
}

TEST_F(PalContextTest, NoLogicalPaletteOnATrueColourScreen) {
    palettetest::Screen screen(palettetest::TrueColourScreenCaps);
    Recorder window;
    PalContext *c = Open(window.hwnd);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->paletteDisplay, 0);
    EXPECT_EQ(window.Count(WM_QUERYNEWPALETTE), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    // A new device context starts with the stock palette; it is remembered to show that realising
    // never replaces it.
    HGDIOBJ stock = GetCurrentObject(dc, OBJ_PAL);
    PalRealize(c, dc);
    EXPECT_EQ(c->realised, 1);
    EXPECT_EQ(c->hasPalette, 0);
    // Without a logical palette there is nothing to select, so no previous palette is returned and
    // nothing has to be restored.
    EXPECT_EQ(PalSelect(c, dc), nullptr);
    PalRealize(c, dc);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), stock) << "later calls select nothing";
    EXPECT_EQ(PalGetRealisedPalette(c), nullptr);
    DeleteDC(dc);
    PalCloseContext(c);
}

}  // namespace palctx_test
