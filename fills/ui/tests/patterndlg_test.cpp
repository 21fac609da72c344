// The two-colour and vector pattern dialog worked from inside its modal loop with
// posted and sent commands, the image-to-pattern conversion read back from the pattern
// library, and the vector tile procedure playing a metafile into a recording device.
#include "fills/ui/patterndlg.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "testsupport/udxrecord.h"
#include "base/base.h"
#include "ui/colour/colourui.h"
#include "fills/ui/clrui.h"
#include "drawing/drivers/display/display.h"
#include "ui/framework/framework.h"
#include "fills/ui/fcpattern.h"
#include "fills/fills.h"
#include "testsupport/fltfake.h"
#include "filters/filters.h"
#include "graphics/gdi/gdi.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/msgboxes.h"
#include "metafile/writers/mfwriters.h"
#include "fills/tests/outlinetest.h"
#include "graphics/colour/colour.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/players.h"

namespace {

// RunScript is installed as a plain function and can carry no state, so the script for the next
// dialog waits here. Run stores it just before it opens the dialog.
std::function<void(HWND)> g_script;
// Tells RunScript whether the script has already asked for OK or Cancel. Finish sets it, and
// RunScript clears it before each script.
bool g_finished = false;

// Runs inside the modal loop once the dialog is shown. A failed ASSERT in a script returns from
// the script alone, so without the EndDialog here the dialog would stay open and the test would
// hang. The result 0 equals the answer for Cancel, so a test that expects OK still notices the
// early end.
void RunScript(HWND dialog) {
    g_finished = false;
    g_script(dialog);
    if (!g_finished) EndDialog(dialog, 0);
}

// Sent, not posted: the dialog has handled the command when this returns, so a script can check
// the effect on its next line. The control's handle goes in lParam, as in a real notification.
void Command(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// Delivers just the BN_CLICKED notification and does not press the button, so its check mark stays
// as it was. For radio buttons and check boxes the scripts therefore set the state with
// CheckRadioButton or CheckDlgButton first.
void Click(HWND dialog, int id) { Command(dialog, id, BN_CLICKED); }

/* OK and Cancel arrive as posted messages, as the buttons send them. */
void Finish(HWND dialog, int button) {
    // Must be set before the script returns, or RunScript would end the dialog with 0 ahead of the
    // posted button. The message waits in the queue until the script is over, so checks placed
    // after Finish still see the open dialog.
    g_finished = true;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The new selection is in place before the notification goes out, so a handler that asks the grid
// for its current cell gets index and not the previous one.
void PickCell(HWND dialog, int item, int index, int code = DDN_SELECT) {
    HWND grid = GetDlgItem(dialog, item);
    DropDnGridSetCurSel(grid, index);
    Command(dialog, item, code);
}

// Width and height go in with unit -1, which takes them in the same units as the record's
// tileWidth and tileHeight: 254000 is one inch. Other fields use UNIT_PLAIN_21. The value is set
// first and the notification follows, so the dialog reads the new number.
void Type(HWND dialog, int id, double value) {
    NumboxSetValue(dialog, id, value, id == PAT_WIDTH || id == PAT_HEIGHT ? -1 : UNIT_PLAIN_21);
    Command(dialog, id, 15);
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
// Reads the control's own style bit. IsWindowVisible would also ask about the parent, and would
// say no for every control while the dialog itself is still hidden.
bool Visible(HWND dialog, int id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
/* Kept for review: the dialog as the user sees it; drawn item by item into a bitmap
 * when the screen cannot be read. */
void Screenshot(HWND dialog, const char *name) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    testsupport::PumpMessages();
    RECT client;
    GetClientRect(dialog, &client);
    testsupport::DibSurface shot(client.right, client.bottom);
    const int all = client.right * client.bottom;
    const COLORREF corner = testsupport::CaptureWindow(dialog, shot) ? shot.pixel(0, 0) : CLR_INVALID;
    // Two signs of an unusable capture: the call failed, which leaves CLR_INVALID, or all pixels
    // have the colour of the corner, which means a blank picture. Either way the dialog is painted
    // into the bitmap by messages instead.
    if (corner == CLR_INVALID || shot.count(corner) == all) {
        SendMessageA(dialog, WM_PRINT, reinterpret_cast<WPARAM>(shot.dc()), PRF_CLIENT | PRF_ERASEBKGND);
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
            RECT r;
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
            POINT old;
            // Controls paint from their own (0, 0). Moving the viewport origin to the control's
            // place in the dialog puts the drawing where the user would see it; the old origin is
            // put back after each control so that the offsets do not add up.
            SetViewportOrgEx(shot.dc(), r.left, r.top, &old);
            // The preview's picture comes from the dialog, which answers WM_DRAWITEM, so the
            // request goes to the parent with a hand-made item structure. Its rectangle starts at
            // 0, 0 because the viewport has already been moved.
            if (GetDlgCtrlID(child) == PAT_PREVIEW) {
                DRAWITEMSTRUCT item = {};
                item.CtlType = ODT_BUTTON;
                item.CtlID = PAT_PREVIEW;
                item.itemAction = ODA_DRAWENTIRE;
                item.hwndItem = child;
                item.hDC = shot.dc();
                item.rcItem = {0, 0, r.right - r.left, r.bottom - r.top};
                SendMessageA(dialog, WM_DRAWITEM, PAT_PREVIEW, reinterpret_cast<LPARAM>(&item));
            } else {
                SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(shot.dc()),
                             PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
            }
            SetViewportOrgEx(shot.dc(), old.x, old.y, nullptr);
        }
    }
    shot.saveBmp(name);
}

// LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; the tests compare with -1 for
// an empty list.
int Selected(HWND dialog) { return static_cast<int>(SendDlgItemMessageA(dialog, PAT_LIST, LB_GETCURSEL, 0, 0)); }

/* A w by h pattern block whose pixel (x, y) is white when odd(x / k + y / k). */
MemHandle Checker(int w, int h, int k) {
    // Layout of a block: a 40-byte BITMAPINFOHEADER, two colour entries of four bytes at 40 and
    // 44, then the bits from byte 48, with PatternRowBytes(w) bytes to a row. The caller frees the
    // block.
    const uint32_t row = PatternRowBytes(w), bytes = PATLIB_HEADER_BYTES + row * h;
    const MemHandle block = MemAlloc(1, 0, bytes);
    auto *p = static_cast<uint8_t *>(MemLock(block, 0));
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(p);
    header->biSize = 40;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biSizeImage = row * h;
    // The second colour entry becomes white, so a set bit means white and a clear bit black.
    p[44] = p[45] = p[46] = 255;
    // The leftmost pixel is the highest bit of its byte. With k = 2, pixel (2, 0) gives 2 / 2 + 0
    // = 1, which is odd, so bit 0x20 of the first byte is set; pixel (2, 2) gives 2 and stays
    // black.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / k + y / k) & 1) p[48 + y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    MemUnlock(block);
    return block;
}

// A copy of a pattern's size and bits that stays valid after the block is unlocked or freed.
struct PatternInfo {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    // The reverse of the packing in Checker: for x = 10 it takes byte 1 of the row and shifts it
    // right by 7 - 2 = 5. There is no range check, so x and y must lie inside the pattern, and an
    // empty PatternInfo must not be asked at all.
    bool white(int x, int y) const {
        const uint32_t row = PatternRowBytes(width);
        return (bits[y * row + x / 8] >> (7 - x % 8)) & 1;
    }
};

// Copies the data out and leaves the handle with the caller. A handle that cannot be locked gives
// a 0 by 0 result with no bits, which the size checks in the tests then report.
PatternInfo Info(MemHandle pattern) {
    PatternInfo info;
    auto *p = static_cast<const uint8_t *>(MemLock(pattern, 0));
    if (p == nullptr) return info;
    const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    info.width = header->biWidth;
    info.height = header->biHeight;
    const size_t n = PatternBitsBytes(info.width, info.height);
    info.bits.assign(p + PATLIB_HEADER_BYTES, p + PATLIB_HEADER_BYTES + n);
    MemUnlock(pattern);
    return info;
}

/* An RGB image whose left third is black and the rest white. */
BmpImage *ThirdsImage(int w, int h) {
    // w / 3 is an integer division: 300 columns give 100 black ones, 20 give 6, and a width of 1
    // or 2 gives none, so the image is all white. The three bytes of a pixel are equal, so their
    // channel order does not matter. The caller destroys the image.
    BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(BmpPixelAddress(image, x, y), x < w / 3 ? 0 : 255, 3);
    return image;
}

/* A solid 24-bit BMP file, left third black, the rest white. */
void WriteBmp(const std::string &path, int w, int h) {
    // BMP rows are padded to a multiple of four bytes: 33 pixels take 99 bytes and a stride of
    // 100, while 300 pixels take exactly 900.
    const int stride = (w * 3 + 3) & ~3;
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
    // Fields that are not written below stay zero, which for the compression field means
    // uncompressed.
    std::vector<uint8_t> b(54 + static_cast<size_t>(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    // A positive height means that the bottom row is stored first. It makes no difference here,
    // because all rows are alike.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(&b[54 + static_cast<size_t>(y) * stride + 3 * x], x < w / 3 ? 0 : 255, 3);
    outlinetest::WriteBytes(path, b);
}

// Gives each test a fresh installation with a palette of two swatches, a library of three checker
// patterns and a filter manager that accepts any file. A test passes its script to Run, which
// opens the real modal dialog; RunScript plays the script there, and the test then checks the
// record and the library.
class PatternDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        BlkStoreInit();
        MruControlRegisterClass();
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        // Swatches 0 and 1 of the user palette: a process colour and a spot colour.
        ClrColor red = {};
        red.model = CLR_RGB;
        red.comp[0] = 255;
        ClrColor spot = red;
        spot.model = CLR_SPOT;
        ASSERT_GE(PalAppendColor(colours_, &red, "Red"), 0);
        PalAppendColor(colours_, &spot, "Spot");
        context_.colorContext = colours_;
        context_.tileGeometry = 1;
        std::strcpy(context_.applicationName, "Norva");
        gdu_ = GduInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        EnsureFillDialogResources();
        // Three patterns that differ in content, with squares of 1, 2 and 4 pixels at indices 0, 1
        // and 2, so a test can tell by PatLibEqual which one was picked. Each block is freed at
        // once; later reads go through the library.
        for (int k : {1, 2, 4}) {
            const MemHandle block = Checker(32, 32, k);
            ASSERT_EQ(PatLibAdd(block), k == 1 ? 0 : k == 2 ? 1 : 2);
            MemFree(block);
        }
        // The test filter manager opens every file it is asked to import.
        fake_ = FltSetManager(nullptr);
        // FltSetManager hands back the manager that was installed before, here the one from
        // filters_. Its table is copied, openFile is replaced in the copy, and the copy is
        // installed. The copy is a member so that it lives as long as it is in use, and fake_
        // keeps the earlier pointer for TearDown.
        withOpen_ = *fake_;
        withOpen_.openFile = [](FltFileRequest *) { return 1; };
        FltSetManager(&withOpen_);
        PatternDialogSetShownHook(RunScript);
    }
    // googletest calls this even when an ASSERT stopped SetUp halfway, hence the tests of gdu_ and
    // colours_. The manager is put back first, so that withOpen_ is no longer installed when the
    // members are destroyed.
    void TearDown() override {
        FltSetManager(fake_);
        PatternDialogSetShownHook(nullptr);
        UnloadFillDialogResources();
        UdxStopMetafiles();
        if (gdu_) GduTerm();
        if (colours_ != nullptr) ClrUIDestroy(colours_);
        BlkStoreTerm();
    }
    // Blocks until the dialog closes and returns its answer: 1 after OK, 0 after Cancel. With
    // showGeometry 1 the tile fields are there from the start and the PAT_TILING button is hidden;
    // with 0 they stay collapsed until that button is clicked.
    int Run(FillRecord *record, int showGeometry, std::function<void(HWND)> script) {
        g_script = std::move(script);
        return PatternDialogRun(owner_.hwnd, &context_, record, showGeometry);
    }
    // The default pattern is exchanged for the handle PatLibIntern returns, and from then on the
    // record must use that one.
    FillRecord TwoColour(uint16_t type) {
        FillRecord record;
        std::memset(&record, 0, sizeof record);
        record.type = type;
        InitTwoColorPatternFill(&record.twoColor);
        record.twoColor.pattern = PatLibIntern(record.twoColor.pattern);
        return record;
    }
    // Counts the recorded message boxes with exactly this caption; each comparison adds 0 or 1.
    int Boxes(UINT caption) const {
        int n = 0;
        const std::string text = LoadStr(caption);
        for (const auto &box : boxes_.boxes()) n += box.caption == text;
        return n;
    }

    outlinetest::Installation install_{"patterndlg"};
    testsupport::MessageBoxRecorder boxes_;
    fltfake::FakeFilterManager filters_;
    const FltManagerProcs *fake_ = nullptr;
    FltManagerProcs withOpen_ = {};
    outlinetest::OwnerWindow owner_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext context_ = {};
    int gdu_ = 0;
};

TEST_F(PatternDialog, ImageBecomesALibraryPatternOfBoundedSize) {
    // Source size, then expected pattern size. Each side is fitted on its own and stays between 32
    // and 256: 300 is cut to 256, 100 goes up to 128, 33 to 64 and 1 to 32. The proportions of the
    // image are therefore not kept.
    const struct {
        int w, h, pw, ph;
    } cases[] = {{300, 100, 256, 128}, {20, 33, 32, 64}, {256, 256, 256, 256}, {1, 1, 32, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        BmpImage *image = ThirdsImage(c.w, c.h);
        const int before = PatLibGetCount();
        // Preset to a value that is not a pattern, so the checks below can succeed only if the
        // call stores a handle of its own.
        uint32_t pattern = 0xB0B0B0B0;
        ASSERT_EQ(PatternFromImage(image, &pattern), 1);
        BmpDestroy(image);
        EXPECT_EQ(PatLibGetCount(), before + 1);
        const PatternInfo info = Info(pattern);
        EXPECT_EQ(info.width, c.pw);
        EXPECT_EQ(info.height, c.ph);
        const MemHandle stored = PatLibLoad(before);
        EXPECT_EQ(PatLibEqual(pattern, stored), 1) << "the handle holds the added pattern";
        MemFree(stored);
        // A 1-pixel image has no black third, because 1 / 3 is 0, so just its size is checked.
        if (c.w >= 3) {
            // Scaled as a whole: black on the left third, white on the right, in every row.
            for (int y : {0, info.height - 1}) {
                EXPECT_FALSE(info.white(0, y)) << y;
                EXPECT_TRUE(info.white(info.width - 1, y)) << y;
                EXPECT_TRUE(info.white(info.width / 2, y)) << y;
            }
        }
        MemFree(pattern);
    }
    // The image's top row becomes the pattern's first row: a black top-left quarter stays
    // at the top left (the image's rows are stored bottom row first).
    BmpImage *corner = BmpCreate(BMP_RGB, 64, 64, 0, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) std::memset(BmpPixelAddress(corner, x, y), x < 32 && y >= 32 ? 0 : 255, 3);
    uint32_t cornerPattern = 0;
    ASSERT_EQ(PatternFromImage(corner, &cornerPattern), 1);
    BmpDestroy(corner);
    const PatternInfo cornerInfo = Info(cornerPattern);
    ASSERT_EQ(cornerInfo.height, 64);
    // One point in the corner, one at the last black pixel (31, 31), two just past the edge to the
    // right and below, and one in the opposite corner. The coordinates carry over unchanged
    // because a 64 by 64 image keeps its size.
    for (const POINT p : {POINT{0, 0}, POINT{31, 31}, POINT{32, 0}, POINT{0, 32}, POINT{63, 63}})
        EXPECT_EQ(cornerInfo.white(p.x, p.y), !(p.x < 32 && p.y < 32)) << p.x << ',' << p.y;
    MemFree(cornerPattern);
    // Without an image the call fails and must leave the caller's variable alone.
    uint32_t untouched = 7;
    EXPECT_EQ(PatternFromImage(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 7u);
}

TEST_F(PatternDialog, TwoColourPickColoursGeometryAndOk) {
    for (uint16_t type : {FILL_MONOBITMAP1, FILL_MONOBITMAP2}) {
        SCOPED_TRACE(type);
        FillRecord record = TwoColour(type);
        // A separate copy of library pattern 2, taken before the dialog runs, to compare with the
        // record after OK. The comparison goes by content, since the handles need not be equal.
        const MemHandle third = PatLibLoad(2);
        const int answer = Run(&record, 1, [&](HWND d) {
            char title[128];
            GetWindowTextA(d, title, sizeof title);
            EXPECT_STREQ(title, LoadStr(IDS_PAT_TWOCOLOUR_CAPTION));
            EXPECT_FALSE(Visible(d, PAT_BROWSE));
            EXPECT_TRUE(Visible(d, PAT_EDITOR));
            EXPECT_FALSE(Visible(d, PAT_TILING));
            EXPECT_FALSE(Enabled(d, PAT_DELETE));
            EXPECT_FALSE(Enabled(d, PAT_SCREEN)) << "process colours";
            EXPECT_EQ(SendDlgItemMessageA(d, PAT_LIST, LB_GETCOUNT, 0, 0), 3);
            // The medium preset matches the default half-inch tile; half an inch and a
            // thousandth (what the box can show) matches none.
            EXPECT_TRUE(Checked(d, PAT_PRESET_MEDIUM));
            // Half an inch is 127000 units and a thousandth of an inch is 254, so 127254 is the
            // nearest larger size the box can show. No preset may claim it.
            Type(d, PAT_WIDTH, 127254);
            for (int id : {PAT_PRESET_SMALL, PAT_PRESET_MEDIUM, PAT_PRESET_LARGE}) EXPECT_FALSE(Checked(d, id)) << id;
            // Click does not move the radio mark, so it is set here first. The large preset must
            // then write one inch, 254000, into both boxes; the height is read back at once and
            // both sides are checked in the record after OK.
            CheckRadioButton(d, PAT_PRESET_SMALL, PAT_PRESET_LARGE, PAT_PRESET_LARGE);
            Click(d, PAT_PRESET_LARGE);
            EXPECT_NEAR(NumboxGetValue(d, PAT_HEIGHT, -1), 254000, 0.5);
            Type(d, PAT_OFFSET_X, 40);
            CheckRadioButton(d, PAT_ROW, PAT_COLUMN, PAT_COLUMN);
            Click(d, PAT_COLUMN);
            // Library pick through the grid.
            PickCell(d, PAT_PREVIEW, 2);
            // Picking in the preview grid must also move the selection of the list, and a
            // selection is what makes Delete available.
            EXPECT_EQ(Selected(d), 2);
            EXPECT_TRUE(Enabled(d, PAT_DELETE));
            // Foreground from the palette's first swatch.
            PickCell(d, PAT_FORE, 0);
            if (type == FILL_MONOBITMAP1) Screenshot(d, "patterndlg_twocolour.bmp");
            Finish(d, IDOK);
        });
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(PatLibEqual(record.twoColor.pattern, third), 1);
        EXPECT_EQ(record.twoColor.tileWidth, 254000);
        EXPECT_EQ(record.twoColor.tileHeight, 254000);
        EXPECT_EQ(record.twoColor.firstX, 40);
        EXPECT_EQ(record.twoColor.tileFlags & FILL_TILE_COLUMN_OFFSET, FILL_TILE_COLUMN_OFFSET);
        ClrColor first;
        // Swatch 0 is read back from the palette and compared byte for byte, so the record must
        // hold the whole ClrColor, with its model, and not merely the same red.
        ASSERT_TRUE(PalGetColor(colours_, PalGetType(colours_), 0, &first, nullptr));
        EXPECT_EQ(std::memcmp(&record.twoColor.foreground, &first, sizeof first), 0);
        EXPECT_EQ(record.type, type);
        MemFree(third);
    }
}

TEST_F(PatternDialog, CancelChangesNothingAndSpotColoursEnableTheScreen) {
    FillRecord record = TwoColour(FILL_MONOBITMAP1);
    // Both colours have to be spot colours for the screen button to be enabled. Further down,
    // changing just the background to the process colour in swatch 0 disables it again although
    // the foreground is still a spot colour.
    record.twoColor.foreground.model = CLR_SPOT;
    record.twoColor.background.model = CLR_SPOT;
    FillRecord before;
    // Keeps the bytes the two-colour variant occupies; the comparison at the end covers the same
    // length.
    std::memcpy(&before, &record, FILL_SIZE_TWOCOLOR);
    const int answer = Run(&record, 0, [&](HWND d) {
        EXPECT_TRUE(Enabled(d, PAT_SCREEN));
        EXPECT_TRUE(Visible(d, PAT_TILING));
        EXPECT_FALSE(Visible(d, PAT_OFFSET_X)) << "collapsed";
        Click(d, PAT_TILING);
        EXPECT_TRUE(Visible(d, PAT_OFFSET_X));
        EXPECT_FALSE(Visible(d, PAT_FILE_NATURAL));
        PickCell(d, PAT_PREVIEW, 1);
        PickCell(d, PAT_BACK, 0);
        EXPECT_FALSE(Enabled(d, PAT_SCREEN)) << "a process colour now";
        // Once sizes are relative, the large preset stands for 100 by 100 per cent, so switching
        // over has to move the mark to it.
        CheckDlgButton(d, PAT_RELATIVE, BST_CHECKED);
        Click(d, PAT_RELATIVE);
        EXPECT_TRUE(Checked(d, PAT_PRESET_LARGE)) << "100 by 100 per cent";
        Finish(d, IDCANCEL);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(std::memcmp(&record, &before, FILL_SIZE_TWOCOLOR), 0);
}

TEST_F(PatternDialog, ImportDeleteAndTheLastPattern) {
    const std::string image = install_.custom() + "\\wide.bmp";
    WriteBmp(image, 300, 100);
    FillRecord record = TwoColour(FILL_MONOBITMAP1);
    // The handle before the dialog opens. While the dialog is up the record must still hold it,
    // even after the import has selected another pattern.
    const MemHandle original = record.twoColor.pattern;
    const int answer = Run(&record, 1, [&](HWND d) {
        // Delete without a selection tells so.
        Click(d, PAT_DELETE);
        EXPECT_EQ(Boxes(IDS_PATLIB_DELETE_CAPTION), 1);
        // The file that the test filter manager reports as the user's choice when Import asks for
        // one.
        filters_.chosen = image;
        Click(d, PAT_IMPORT);
        EXPECT_EQ(filters_.dialogs.size(), 1u);
        EXPECT_EQ(filters_.imports.size(), 1u);
        // Three patterns from SetUp and the imported one, which goes to the end and is selected at
        // index 3.
        ASSERT_EQ(PatLibGetCount(), 4);
        EXPECT_EQ(Selected(d), 3);
        EXPECT_EQ(record.twoColor.pattern, original) << "the dialog works on a copy";
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    const PatternInfo imported = Info(record.twoColor.pattern);
    EXPECT_EQ(imported.width, 256);
    EXPECT_EQ(imported.height, 128);

    // Deleting every pattern leaves the part without one and OK disabled.
    Run(&record, 1, [&](HWND d) {
        // Answers OK to the question each deletion asks; with another answer the count would not
        // go down.
        boxes_.setAnswer(IDOK);
        // Removes the first entry four times. The remaining patterns move up, so index 0 stays
        // selected until the last one goes and the selection becomes -1.
        for (int left = 4; left > 0; --left) {
            SendDlgItemMessageA(d, PAT_LIST, LB_SETCURSEL, 0, 0);
            Click(d, PAT_DELETE);
            EXPECT_EQ(PatLibGetCount(), left - 1);
            EXPECT_EQ(Selected(d), left > 1 ? 0 : -1);
        }
        EXPECT_FALSE(Enabled(d, IDOK));
        Finish(d, IDOK);  // refused while disabled
        // Needed because the disabled OK does nothing, while Finish has already told RunScript
        // that the script closes the dialog itself. Without this message the modal loop would not
        // end.
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
}

/* One green square drawn into a binary metafile held by a temporary entry. */
BlockId SquareMetafile() {
    // Returns the entry that holds the metafile, or 0 if no temporary file could be made. Closing
    // the file keeps the entry; the caller gives it back with BlkRelease.
    BlockId entry = 0;
    HMMIO file = BlkCreateTempFile(&entry, 0);
    if (file == nullptr) return 0;
    MetaStream stream;
    if (OpenMetaStream(file, META_HANDLE_STREAM, 0, &stream)) {
        UdxBinaryMetafileDeviceData device;
        std::memset(&device, 0, sizeof device);
        device.stream = &stream;
        device.platform = 2;
        device.wide = 1;
        if (UdxFront *context = UdxCreate(UDX_DEV_BINARY_META, &device)) {
            FillRecord green;
            std::memset(&green, 0, sizeof green);
            green.type = FILL_UNIFORM;
            green.uniform.color.model = 5;  // RGB
            green.uniform.color.comp[1] = 200;
            const UdxStyle style = {&green, nullptr, nullptr, nullptr, nullptr};
            // Left, top, right, bottom with y pointing up: the bounds of a square of side 1000
            // around (500, 500).
            const WorldRect box = {0, 1000, 1000, 0};
            UdxBeginPage(context);
            UdxRectangle(context, &style, 500, 500, 1000, 1000, 0, 0, &box, nullptr);
            UdxEndPage(context);
            // The device writes through a pointer to stream, so it is destroyed before the stream
            // is closed, and the stream before its file.
            UdxDestroy(context);
        }
        CloseMetaStream(&stream);
    }
    BlkClose(file);
    return entry;
}

TEST_F(PatternDialog, VectorTilePlaysTheMetafileIntoTheTileRectangle) {
    FillRecord owner;
    std::memset(&owner, 0, sizeof owner);
    owner.type = FILL_VECTOR;
    owner.tiled.picture = SquareMetafile();
    ASSERT_NE(owner.tiled.picture, 0u);
    const MemHandle data = MemAlloc(1, 0, FILL_TILE_DATA_PAGE_SIZE);
    auto *tile = static_cast<FillTileData *>(MemLock(data, 0));
    // The block stores just a pointer to the record, so owner has to outlive each call that uses
    // data.
    tile->source = &owner;
    // Left, top, right, bottom with y pointing up. The 1000-unit square has to fill these 200000
    // units, a scale of 200, so the tolerance of 400 used below is two units of the metafile.
    const int32_t destination[4] = {100000, 300000, 300000, 100000};
    std::memcpy(tile->destination, destination, sizeof destination);
    MemUnlock(data);

    auto *recorder = new udxrec::Recorder;
    UdxFront front(recorder);
    EXPECT_EQ(VectorTileCallback(&front, data, 0), 1);
    const std::vector<udxrec::Call> shapes = recorder->Of("PolyCurve");
    ASSERT_FALSE(shapes.empty()) << "the page's square was played";
    LONG minX = LONG_MAX, maxX = LONG_MIN, minY = LONG_MAX, maxY = LONG_MIN;
    for (const POINT &p : shapes[0].points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 100000, 400);
    EXPECT_NEAR(maxX, 300000, 400);
    EXPECT_NEAR(minY, 100000, 400);
    EXPECT_NEAR(maxY, 300000, 400);
    EXPECT_EQ(shapes[0].fillType, FILL_UNIFORM);
    EXPECT_TRUE(recorder->Of("DrawBitmap").empty());

    // A cached picture is drawn instead of the metafile.
    recorder->calls.clear();
    tile = static_cast<FillTileData *>(MemLock(data, 0));
    // From here on the same block carries a picture as well as its source. The picture must win:
    // the square's curve may not appear, and either of the two image calls will do.
    tile->imageEntry = FillAddImageEntry(UdxCreateImage(BMP_GREY, nullptr, 4, 4, 0, 0));
    MemUnlock(data);
    EXPECT_EQ(VectorTileCallback(&front, data, 0), 1);
    EXPECT_TRUE(recorder->Of("PolyCurve").empty());
    EXPECT_FALSE(recorder->Of("DrawBitmap").empty() && recorder->Of("DrawImage").empty());

    // Nothing to play: no entry, an unlockable block.
    recorder->calls.clear();
    // With entry 0 the player reports failure, whereas the callback still returns 1 for a null
    // handle. In both cases nothing may reach the device.
    EXPECT_EQ(VectorPlayEntry(0, &front, reinterpret_cast<const WorldRect *>(destination)), 0);
    EXPECT_EQ(VectorTileCallback(&front, 0, 0), 1);
    EXPECT_TRUE(recorder->calls.empty());

    // The recorder is detached from the front before it is deleted by hand, so that front holds no
    // pointer to it when it goes out of scope.
    front.RemoveNext();
    delete recorder;
    tile = static_cast<FillTileData *>(MemLock(data, 0));
    // The entry's number is kept inside the block, so the picture is released before the block is
    // freed.
    FillReleaseImageEntry(tile->imageEntry);
    MemUnlock(data);
    MemFree(data);
    BlkRelease(owner.tiled.picture);
}

TEST_F(PatternDialog, VectorVariantOkCancelAndScreenshot) {
    // The folder exists but is empty, so the list of vector patterns must show no entries.
    testfiles::MakeDirs(install_.custom() + "\\PATTERNS");
    FillRecord record;
    std::memset(&record, 0, sizeof record);
    record.type = FILL_VECTOR;
    ASSERT_EQ(InitVectorFill(&record.tiled), 1);
    const uint32_t data = record.tiled.tileData;
    // Cancel leaves the record as it was.
    FillRecord before;
    std::memcpy(&before, &record, FILL_SIZE_TILED);
    EXPECT_EQ(Run(&record, 1, [&](HWND d) {
        Type(d, PAT_OFFSET_Y, 25);
        Finish(d, IDCANCEL);
    }), 0);
    EXPECT_EQ(std::memcmp(&record, &before, FILL_SIZE_TILED), 0);

    const int answer = Run(&record, 1, [&](HWND d) {
        char title[128];
        GetWindowTextA(d, title, sizeof title);
        EXPECT_STREQ(title, LoadStr(IDS_PAT_VECTOR_CAPTION));
        // Checked both ways because hiding a control does not disable it; a hidden one that stayed
        // enabled could still react to its keyboard shortcut.
        for (int id : {PAT_EDITOR, PAT_BACK, PAT_FORE, PAT_SCREEN}) {
            EXPECT_FALSE(Visible(d, id)) << id;
            EXPECT_FALSE(Enabled(d, id)) << id;
        }
        EXPECT_TRUE(Visible(d, PAT_BROWSE));
        EXPECT_EQ(SendDlgItemMessageA(d, PAT_LIST, LB_GETCOUNT, 0, 0), 0);
        Click(d, PAT_DELETE);
        // The vector variant refuses to delete without a selection too, but under a different
        // caption from the two-colour one.
        EXPECT_EQ(Boxes(IDS_LIBRARY_DELETE_CAPTION), 1);
        Type(d, PAT_OFFSET_Y, 25);
        CheckDlgButton(d, PAT_FLAG1, BST_CHECKED);
        Click(d, PAT_FLAG1);
        Screenshot(d, "patterndlg_vector.bmp");
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(record.tiled.firstY, 25);
    EXPECT_EQ(record.tiled.tileFlags & FILL_TILE_FLAG1, FILL_TILE_FLAG1);
    EXPECT_NE(record.tiled.tileData, 0u);
    (void)data;
    FreeVectorFillPart(&record.tiled);
}

TEST_F(PatternDialog, ListsAndFileNames) {
    const std::string dir = install_.custom() + "\\PATTERNS\\";
    testfiles::MakeDirs(dir);
    const std::string filter = LoadStr(IDS_VECPAT_FILESPEC);
    // The extension is cut from the file filter in the resources, from its first dot on, so the
    // test files match whatever the dialog searches for.
    const std::string extension = filter.substr(filter.find('.'));
    // Written in the order b, a: the sorted list has to put a at index 0. The .txt file that
    // follows must not be counted.
    for (const char *name : {"b", "a"}) testfiles::WriteText(dir + name + extension, "x");
    testfiles::WriteText(dir + "c.txt", "x");
    HWND list = CreateWindowA("LISTBOX", "", LBS_SORT, 0, 0, 10, 10, owner_.hwnd, nullptr, nullptr, nullptr);
    EXPECT_EQ(PatternListVector(list), 2);
    std::string first = PatternVectorFileName(list, 0);
    // File names keep no fixed case on Windows, so both paths are put into capitals before they
    // are compared.
    for (char &c : first) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string expect = dir + "A" + extension;
    for (char &c : expect) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first, expect);
    EXPECT_STREQ(PatternVectorFileName(list, 7), "");
    // Two-colour patterns have no file names; they are listed by their library index as text, so
    // the third is "2".
    EXPECT_EQ(PatternListTwoColour(list), 3);
    char text[16];
    SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "2");
    DestroyWindow(list);
}

/* A w by h pattern block; white(x, y) with y counted from the top row. */
MemHandle PatternOf(int w, int h, const std::function<bool(int, int)> &white) {
    // Borrows the header and colour entries from Checker. Its checker bits must be cleared below,
    // since white pixels are added with OR and black ones are not written.
    const MemHandle block = Checker(w, h, 1);
    auto *p = static_cast<uint8_t *>(MemLock(block, 0));
    const uint32_t row = PatternRowBytes(w);
    std::memset(p + PATLIB_HEADER_BYTES, 0, row * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (white(x, y)) p[48 + y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    MemUnlock(block);
    return block;
}

// Allows each channel to be off by 8, as rounding in a bitmap of lower colour depth may cause. The
// two colours under test differ by 200 in red and in blue, so they cannot be confused.
bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
}

// Into a memory bitmap of another colour: solid patterns and a quarter keep their
// colours and their orientation (tile pixel 0 the foreground), also at widths whose
// 16-bit rows are shorter than 32-bit ones (40 pixels: 6 bytes, not 8; 33 likewise).
TEST_F(PatternDialog, TwoColourPatternsKeepTheirColoursOnAMemoryBitmap) {
    const COLORREF fore = RGB(200, 0, 0), back = RGB(0, 0, 200);
    const struct {
        const char *name;
        int w, h;
        std::function<bool(int, int)> white;
    } cases[] = {
        {"solid foreground", 8, 8, [](int, int) { return false; }},
        {"solid background", 8, 8, [](int, int) { return true; }},
        {"top-left quarter foreground", 8, 8, [](int x, int y) { return x >= 4 || y >= 4; }},
        {"40 wide, left half foreground", 40, 8, [](int x, int) { return x >= 20; }},
        {"33 square, top-left quarter foreground", 33, 33, [](int x, int y) { return x >= 16 || y >= 16; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TwoColorPatternFill part;
        InitTwoColorPatternFill(&part);
        // The part gets a default pattern from its initialisation, which is freed before another
        // handle takes its place.
        if (part.pattern != 0) MemFree(part.pattern);
        part.pattern = PatternOf(c.w, c.h, c.white);
        part.foreground = {};
        part.foreground.model = CLR_RGB;
        part.foreground.paletteType = 5;
        part.foreground.comp[CLR_RED] = 200;
        part.background = part.foreground;
        part.background.comp[CLR_RED] = 0;
        part.background.comp[CLR_BLUE] = 200;
        // The ground colour is neither of the two pattern colours, so a pixel left unpainted fails
        // the comparison.
        testsupport::DibSurface surface(64, 64, RGB(90, 150, 60));
        const RECT all = {0, 0, 64, 64};
        PatternDrawTwoColour(surface.dc(), &all, &part, 0, colours_);
        for (const POINT p : {POINT{12, 12}, POINT{52, 12}, POINT{12, 52}, POINT{52, 52}, POINT{28, 28}}) {
            // The tile is stretched over the whole surface, so a screen pixel is scaled back to a
            // tile pixel. At 40 wide, x = 28 falls on 28 * 40 / 64 = 17, left of 20 and so
            // foreground, and x = 52 on 32, background. A set bit shows the background colour and
            // a clear bit the foreground.
            const COLORREF want = c.white(p.x * c.w / 64, p.y * c.h / 64) ? back : fore;
            EXPECT_TRUE(Near(surface.pixel(p.x, p.y), want))
                << p.x << ',' << p.y << std::hex << " got " << surface.pixel(p.x, p.y) << " want " << want;
        }
        MemFree(part.pattern);
    }
}

TEST_F(PatternDialog, PaintersDrawIntoTheRectangle) {
    testsupport::DibSurface surface(64, 64);
    TwoColorPatternFill part;
    InitTwoColorPatternFill(&part);
    part.pattern = PatLibIntern(PatLibLoad(0));  // checker of 1-pixel squares
    const RECT all = {0, 0, 64, 64};
    PatternDrawTwoColour(surface.dc(), &all, &part, 0, colours_);
    // GDI may still hold drawing calls in its batch; they must be carried out before the pixels
    // are read from the surface.
    GdiFlush();
    // A checker covers about half of the 4096 pixels with each colour; asking for more than 1024
    // leaves room for how the tile is scaled.
    EXPECT_GT(surface.count(RGB(0, 0, 0)), 64 * 64 / 4);
    EXPECT_GT(surface.count(RGB(255, 255, 255)), 64 * 64 / 4);

    // A vector part without a file: the crossed box.
    testsupport::DibSurface empty(32, 32, RGB(10, 20, 30));
    const MemHandle data = MemAlloc(1, 0, FILL_TILE_DATA_PAGE_SIZE);
    const RECT small = {0, 0, 32, 32};
    PatternDrawVector(empty.dc(), &small, data, colours_, nullptr, 1);
    EXPECT_EQ(empty.pixel(16, 16), RGB(0, 0, 0)) << "the diagonal";
    // A point off both diagonals: 24 is not 4, and 24 + 4 = 28 falls short of the other diagonal
    // at about 31. White here shows that the box was filled over the dark ground.
    EXPECT_EQ(empty.pixel(24, 4), RGB(255, 255, 255));
    MemFree(data);
}

}  // namespace
