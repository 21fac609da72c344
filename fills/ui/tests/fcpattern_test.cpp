// The full-colour pattern dialog and the tile index worked from inside the dialog's
// modal loop, with the test filter manager (BMP files become images; the file dialog
// answers a scripted path). The tile index is read back with the platform's profile
// calls; the preview painter is read back from a DIB section.
#include "fills/ui/fcpattern.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "base/base.h"
#include "fills/ui/clrui.h"
#include "drawing/drivers/display/display.h"
#include "ui/framework/framework.h"
#include "fills/fills.h"
#include "testsupport/fltfake.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/players.h"

namespace {

// The shown hook receives nothing but the dialog's window, so the script travels to it through
// this global. Run stores it just before it opens the modal dialog. Scripts may capture a test's
// locals by reference because Run does not return until the dialog has closed.
std::function<void(HWND)> g_script;
bool g_finished = false;

// Called with the dialog on screen. A script that returns without calling Finish, for example
// after a failed ASSERT, would leave the modal loop waiting for input forever, so the dialog is
// then ended here with 0, the same answer as Cancel. The flag outlives a run and has to be cleared
// first.
void RunScript(HWND dialog) {
    g_finished = false;
    g_script(dialog);
    if (!g_finished) EndDialog(dialog, 0);
}

void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Finish(HWND dialog, int button) {
    // Set before the click, so that RunScript does not end the dialog a second time and put 0 in
    // place of the button's own result.
    g_finished = true;
    Click(dialog, button);
}

// Sets the grid's selection and then sends the DDN_SELECT notification itself, so the dialog has
// handled the pick by the time this returns.
void Pick(HWND dialog, int index) {
    HWND grid = GetDlgItem(dialog, PAT_PREVIEW);
    DropDnGridSetCurSel(grid, index);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(PAT_PREVIEW, DDN_SELECT), reinterpret_cast<LPARAM>(grid));
}

// Puts a value in a number box and sends the notification that makes the dialog take it over.
// Width and height are passed with unit -1 and so are in the units of the record's tile sizes,
// such as 127000; other boxes get UNIT_PLAIN_21.
void Type(HWND dialog, int id, double value) {
    NumboxSetValue(dialog, id, value, id == PAT_WIDTH || id == PAT_HEIGHT ? -1 : UNIT_PLAIN_21);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 15), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The dialog keeps its working record in DWLP_USER. Use the pointer inside a script; once Run has
// returned, the result is to be read from part_.
FullColorPatternRecord *RecordOf(HWND dialog) {
    return reinterpret_cast<FullColorPatternRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

/* A solid 24-bit BMP file. */
void WriteBmp(const std::string &path, int w, int h, COLORREF c) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in
    // 16. The widths used here, 4, 8 and 16, give 12, 24 and 48 without padding.
    const int stride = (w * 3 + 3) & ~3;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Filling with zeros also
    // sets the fields not written below, among them the compression, where 0 means plain RGB. An 8
    // by 8 image makes 54 + 24 * 8 = 246 bytes.
    std::vector<uint8_t> b(54 + static_cast<size_t>(stride) * h, 0);
    // Writes the low byte first, as the BMP format wants it, at offsets that need not be aligned.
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
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &b[54 + static_cast<size_t>(y) * stride + 3 * x];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    outlinetest::WriteBytes(path, b);
}

// Gives an empty string when the key or the whole file is missing, so a comparison with "" also
// checks that a key has been removed.
std::string Key(const std::string &ini, const char *key) {
    char text[MAX_PATH] = "";
    GetPrivateProfileStringA("Tiles", key, "", text, sizeof text, ini.c_str());
    return text;
}

/* The colour at the middle of an image. */
COLORREF Middle(UdxImage *image) {
    BmpImage *bitmap = image != nullptr ? UdxGetImageBitmap(image) : nullptr;
    // CLR_INVALID has its top byte set, which RGB() never does, so a missing image or one of
    // another depth cannot match an expected colour.
    if (bitmap == nullptr || bitmap->bitsPerPixel != 24) return CLR_INVALID;
    const uint8_t *p = BmpPixelAddress(bitmap, bitmap->width / 2, bitmap->height / 2);
    return RGB(p[2], p[1], p[0]);
}

class FullColorPattern : public ::testing::Test {
protected:
    // The order matters: TessiDir must be in the ini file before the configuration is reset and
    // TileSetupPaths runs, and the folder and index paths are asked for after that. The shown hook
    // goes in last.
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        BlkStoreInit();
        MruControlRegisterClass();
        // The tile settings file lies in the configured TessiDir.
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        WritePrivateProfileStringA("Config", "TessiDir", install_.custom().c_str(), ini);
        CfgResetForTest();
        ASSERT_EQ(TileSetupPaths(), 1);
        tiles_ = TileFolder();
        index_ = TileIndexPath();
        testfiles::MakeDirs(tiles_);
        WriteBmp(tiles_ + "red.bmp", 8, 8, RGB(255, 0, 0));
        WriteBmp(tiles_ + "green.bmp", 8, 8, RGB(0, 255, 0));
        WriteBmp(tiles_ + "blue.bmp", 16, 8, RGB(0, 0, 255));
        // blue.bmp is on disk but not in the index, which lets a test import it as tile 2. Tile 1,
        // green, is the default, so a dialog that starts without a picture shows green.
        testfiles::WriteText(index_, "[Tiles]\r\nnTiles=2\r\ndefaultTile=1\r\n0=red.bmp\r\n1=green.bmp\r\n");
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        context_.colorContext = colours_;
        context_.tileGeometry = 1;
        std::strcpy(context_.applicationName, "Norva");
        gdu_ = GduInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        InitTiledFill(&part_);
        FullColorDialogSetShownHook(RunScript);
    }
    // GoogleTest calls this even when an ASSERT in SetUp has failed, hence the checks on gdu_ and
    // colours_. The picture entry is released while the block store is still running; BlkStoreTerm
    // comes last.
    void TearDown() override {
        FullColorDialogSetShownHook(nullptr);
        if (part_.picture != 0) FillReleaseImageEntry(part_.picture);
        UnloadFillDialogResources();
        UdxStopMetafiles();
        if (gdu_) GduTerm();
        if (colours_ != nullptr) ClrUIDestroy(colours_);
        BlkStoreTerm();
    }
    // Returns the dialog's answer: 1 after OK, 0 after Cancel, after a script that did not finish,
    // or when the dialog could not start.
    int Run(std::function<void(HWND)> script) {
        g_script = std::move(script);
        return RunFullColorPatternDialog(owner_.hwnd, &context_, &part_);
    }
    // Counts the message boxes recorded since the test began, so a later check in the same test
    // includes the earlier boxes.
    int Boxes(UINT caption) const {
        int n = 0;
        const std::string text = LoadStr(caption);
        for (const auto &box : boxes_.boxes()) n += box.caption == text;
        return n;
    }

    outlinetest::Installation install_{"fcpattern"};
    testsupport::MessageBoxRecorder boxes_;
    fltfake::FakeFilterManager filters_;
    outlinetest::OwnerWindow owner_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext context_ = {};
    TiledFill part_;
    std::string tiles_, index_;
    int gdu_ = 0;
};

// Removing a tile closes the gap in the numbered keys. A default above the removed tile moves down
// with its tile (4 becomes 3), the removed default falls back to 0, and one below stays. Index 7
// lies outside the five tiles and changes nothing.
TEST_F(FullColorPattern, TileRemovalMovesKeysAndTheDefault) {
    struct Case {
        int remove, defaultBefore, defaultAfter;
    } cases[] = {{2, 4, 3}, {2, 2, 0}, {2, 1, 1}, {4, 0, 0}, {7, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remove);
        testfiles::WriteText(index_, "[Tiles]\r\nnTiles=5\r\ndefaultTile=" + std::to_string(c.defaultBefore) +
                                         "\r\n0=a\r\n1=b\r\n2=c\r\n3=d\r\n4=e\r\n");
        TileRemove(c.remove);
        EXPECT_EQ(Key(index_, "defaultTile"), std::to_string(c.defaultAfter));
        const bool inside = c.remove < 5;
        EXPECT_EQ(Key(index_, "nTiles"), inside ? "4" : "5");
        std::vector<std::string> expect = {"a", "b", "c", "d", "e"};
        if (inside) expect.erase(expect.begin() + c.remove);
        // Pads the list with an empty string, so the last key must be gone after the move:
        // removing 2 leaves a, b, d, e and nothing under 4.
        expect.resize(5);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(Key(index_, std::to_string(k).c_str()), expect[k]) << k;
    }
    // Paths: a drive as it is, a bare name inside the tiles folder.
    testfiles::WriteText(index_, "[Tiles]\r\nnTiles=3\r\n0=red.bmp\r\n1=Z:\\elsewhere\\x.bmp\r\n2=\r\n");
    char path[MAX_PATH];
    TileGetPath(0, path, sizeof path);
    EXPECT_EQ(std::string(path), tiles_ + "red.bmp");
    TileGetPath(1, path, sizeof path);
    EXPECT_STREQ(path, "Z:\\elsewhere\\x.bmp");
    // Counting drops the empty and the missing ones.
    EXPECT_EQ(TileCount(), 1);
    // TileCount writes its result back: of three entries only red.bmp exists, so nTiles drops from
    // 3 to 1.
    EXPECT_EQ(Key(index_, "nTiles"), "1");
}

TEST_F(FullColorPattern, ImportFromTheTilesFolderStoresTheNameOnly) {
    // The same folder, spelt in other letter cases.
    std::string lower = tiles_;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char &ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    const std::string outside = install_.custom() + "\\Outside.bmp";
    WriteBmp(outside, 4, 4, RGB(255, 255, 0));
    const int answer = Run([&](HWND d) {
        EXPECT_FALSE(Enabled(d, PAT_DELETE));
        filters_.chosen = lower + "Blue.BMP";
        Click(d, PAT_IMPORT);
        EXPECT_EQ(Key(index_, "nTiles"), "3");
        // The folder is recognised whatever its letter case and is cut off, while the file name
        // keeps the spelling that was chosen. The new tile takes the next free number, 2, and
        // becomes the current one.
        EXPECT_EQ(Key(index_, "2"), "Blue.BMP");
        EXPECT_EQ(RecordOf(d)->currentTile, 2);
        EXPECT_TRUE(Enabled(d, PAT_DELETE));
        EXPECT_EQ(Middle(RecordOf(d)->image), RGB(0, 0, 255));

        filters_.chosen = outside;
        Click(d, PAT_IMPORT2);
        // A file outside the tiles folder is stored with its full path.
        EXPECT_EQ(Key(index_, "3"), outside);
        EXPECT_EQ(RecordOf(d)->currentTile, 3);
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    // OK writes the current tile, here the one imported last, to the index as the new default.
    EXPECT_EQ(Key(index_, "defaultTile"), "3");
    EXPECT_EQ(Middle(FillEntryImage(part_.picture)), RGB(255, 255, 0));
    // The file dialog's request and record, and the imports' flags.
    ASSERT_EQ(filters_.dialogs.size(), 2u);
    EXPECT_EQ(filters_.dialogRequestSizes[0], 292u);
    EXPECT_EQ(filters_.dialogs[0].value, 0x4000u);
    EXPECT_EQ(filters_.dialogs[0].options, 4u);
    ASSERT_FALSE(filters_.imports.empty());
    for (const fltfake::Seen &s : filters_.imports) EXPECT_TRUE(s.flags == FLT_REQ_PICTURE || s.flags == FLT_REQ_PICTURE_PREVIEW);
    ASSERT_FALSE(filters_.startApplications.empty());
    EXPECT_EQ(filters_.startApplications[0], "Norva");
    EXPECT_EQ(filters_.startRecords[0].size, 64u);
    EXPECT_EQ(filters_.startRecords[0].groupFlags, 2u);
    EXPECT_EQ(lstrcmpiA(filters_.startSettings[0].c_str(), (install_.custom() + "\\Tessivan.ini").c_str()), 0)
        << filters_.startSettings[0];
    EXPECT_EQ(Boxes(IDS_FCP_CAPTION), 0);
}

TEST_F(FullColorPattern, FailedImportPickDeleteAndCancel) {
    const int answer = Run([&](HWND d) {
        // The default tile (green) is the starting image; no tile is current yet.
        EXPECT_EQ(Middle(RecordOf(d)->image), RGB(0, 255, 0));
        // The fill came in without a picture, so the image was loaded for the dialog and does not
        // belong to the fill.
        EXPECT_FALSE(RecordOf(d)->borrowed);
        filters_.chosen = tiles_ + "missing.bmp";
        Click(d, PAT_IMPORT);
        // A failed import shows one message box and leaves the index as it was.
        EXPECT_EQ(Boxes(IDS_FCP_CAPTION), 1);
        EXPECT_EQ(Key(index_, "nTiles"), "2");

        Pick(d, 0);
        EXPECT_EQ(RecordOf(d)->currentTile, 0);
        EXPECT_EQ(Middle(RecordOf(d)->image), RGB(255, 0, 0));
        EXPECT_TRUE(Enabled(d, PAT_DELETE));

        // Delete asks; Cancel keeps the tile.
        boxes_.setAnswer(IDCANCEL);
        Click(d, PAT_DELETE);
        EXPECT_EQ(Key(index_, "nTiles"), "2");
        boxes_.setAnswer(IDOK);
        Click(d, PAT_DELETE);
        EXPECT_EQ(Key(index_, "nTiles"), "1");
        EXPECT_EQ(Key(index_, "0"), "green.bmp");
        // The number stays 0 but now means another tile: green has moved down from 1 to 0, and the
        // image must follow.
        EXPECT_EQ(RecordOf(d)->currentTile, 0);
        EXPECT_EQ(Middle(RecordOf(d)->image), RGB(0, 255, 0));
        // Deleting the last tile leaves no image and Delete disabled.
        Click(d, PAT_DELETE);
        EXPECT_EQ(Key(index_, "nTiles"), "0");
        EXPECT_EQ(RecordOf(d)->currentTile, -1);
        EXPECT_FALSE(RecordOf(d)->hasImage);
        EXPECT_FALSE(Enabled(d, PAT_DELETE));
        Finish(d, IDCANCEL);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(part_.picture, 0u);
}

TEST_F(FullColorPattern, OkWithoutAPickKeepsTheDefaultAndTheBorrowedImage) {
    UdxImage *mine = nullptr;
    ASSERT_EQ(TileImportFile((tiles_ + "blue.bmp").c_str(), &mine), 1);
    // From here the image is reached through the entry in part_, which TearDown releases.
    part_.picture = FillAddImageEntry(mine);
    const uint32_t entry = part_.picture;
    part_.tileWidth = 127000;
    part_.tileHeight = 254000;
    const int answer = Run([&](HWND d) {
        EXPECT_TRUE(RecordOf(d)->borrowed);
        // Presets match square sizes only.
        for (int id : {PAT_PRESET_SMALL, PAT_PRESET_MEDIUM, PAT_PRESET_LARGE}) EXPECT_FALSE(Checked(d, id)) << id;
        // The size was 127000 by 254000. Making the height equal to the width gives a square that
        // matches the medium preset; the large preset then sets both sides to 254000.
        Type(d, PAT_HEIGHT, 127000);
        EXPECT_TRUE(Checked(d, PAT_PRESET_MEDIUM));
        Type(d, PAT_OFFSET_X, 30);
        Click(d, PAT_PRESET_LARGE);
        EXPECT_EQ(RecordOf(d)->tileWidth, 254000);
        Finish(d, IDOK);
    });
    EXPECT_EQ(answer, 1);
    // OK keeps the same entry rather than storing a copy, and since no tile was picked the index
    // keeps its default of 1.
    EXPECT_EQ(part_.picture, entry);
    EXPECT_EQ(part_.tileWidth, 254000);
    EXPECT_EQ(part_.tileHeight, 254000);
    EXPECT_EQ(part_.firstX, 30);
    EXPECT_EQ(Key(index_, "defaultTile"), "1");
}

// A picture entry without an image (a file entry here) is given back to the block store
// when the dialog starts from the default tile instead, not just forgotten.
TEST_F(FullColorPattern, APictureWithoutAnImageIsReleased) {
    BlockId entry = 0;
    HMMIO file = BlkCreateTempFile(&entry, 0);
    ASSERT_NE(file, nullptr);
    BlkClose(file);
    char name[MAX_PATH] = "";
    ASSERT_EQ(BlkGetFileName(entry, name, sizeof name), 1);
    // Makes sure that the file exists beforehand, as the check at the end would otherwise pass
    // without anything having been released.
    ASSERT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    part_.picture = entry;
    const int answer = Run([&](HWND d) {
        EXPECT_EQ(Middle(RecordOf(d)->image), RGB(0, 255, 0));
        Finish(d, IDCANCEL);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(part_.picture, 0u);
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES) << "the entry and its file are gone";
}

TEST_F(FullColorPattern, NewFillTakesTheDefaultTile) {
    TiledFill fill;
    InitFullColorFillFromTiles(&fill);
    ASSERT_NE(fill.picture, 0u);
    EXPECT_EQ(Middle(FillEntryImage(fill.picture)), RGB(0, 255, 0));
    // This fill is local and TearDown knows only part_, so the entry must be released here, before
    // the next call sets the picture to 0.
    FillReleaseImageEntry(fill.picture);
    DeleteFileA(index_.c_str());
    InitFullColorFillFromTiles(&fill);
    EXPECT_EQ(fill.picture, 0u);
    EXPECT_EQ(fill.tileWidth, 254000);
}

TEST_F(FullColorPattern, NoIndexNoFilterManagerAndTheCollapsedForm) {
    filters_.starts = 0;
    // Called directly and not through Run: the dialog should give up before it is shown, so there
    // is no script to pass. A filter manager that does not start ends it without a message; a
    // missing index shows one.
    EXPECT_EQ(RunFullColorPatternDialog(owner_.hwnd, &context_, &part_), 0);
    EXPECT_EQ(Boxes(IDS_FCP_CAPTION), 0);
    filters_.starts = 1;
    DeleteFileA(index_.c_str());
    EXPECT_EQ(RunFullColorPatternDialog(owner_.hwnd, &context_, &part_), 0);
    EXPECT_EQ(Boxes(IDS_FCP_CAPTION), 1);

    testfiles::WriteText(index_, "[Tiles]\r\nnTiles=1\r\n0=red.bmp\r\n");
    context_.tileGeometry = 0;
    Run([&](HWND d) {
        // IsWindowVisible also requires every parent to be visible, so the control's own style bit
        // is accepted as well, and the checks on the offset box read that bit alone.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, PAT_TILING)) || (GetWindowLongA(GetDlgItem(d, PAT_TILING), GWL_STYLE) & WS_VISIBLE));
        EXPECT_FALSE(GetWindowLongA(GetDlgItem(d, PAT_OFFSET_X), GWL_STYLE) & WS_VISIBLE);
        RECT before;
        GetWindowRect(d, &before);
        Click(d, PAT_TILING);
        RECT after;
        GetWindowRect(d, &after);
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
        EXPECT_TRUE(GetWindowLongA(GetDlgItem(d, PAT_OFFSET_X), GWL_STYLE) & WS_VISIBLE);
        EXPECT_FALSE(Enabled(d, PAT_TILING));
        Finish(d, IDCANCEL);
    });
}

TEST_F(FullColorPattern, PreviewPainterTilesTheImage) {
    testsupport::DibSurface surface(96, 96);
    FullColorPatternRecord record;
    // A zeroed record has hasImage 0, which makes the painter draw its empty sample: a diagonal on
    // white.
    std::memset(&record, 0, sizeof record);
    const RECT all = {0, 0, 96, 96};
    DrawTiledImageSample(surface.dc(), &all, &record);
    EXPECT_EQ(surface.pixel(50, 50), RGB(0, 0, 0)) << "the diagonal of the empty sample";
    EXPECT_EQ(surface.pixel(70, 20), RGB(255, 255, 255));

    ASSERT_EQ(TileImportFile((tiles_ + "red.bmp").c_str(), &record.image), 1);
    record.hasImage = 1;
    record.colorContext = colours_;
    // With FILL_TILE_RELATIVE the sizes are percentages of the sample: 50 gives 48-pixel tiles on
    // 96 pixels, four in all. The two points read below lie in the top right and the bottom left
    // tile.
    record.tileWidth = 50;
    record.tileHeight = 50;
    record.flags = FILL_TILE_RELATIVE;
    DrawTiledImageSample(surface.dc(), &all, &record);
    EXPECT_EQ(surface.pixel(70, 20), RGB(255, 0, 0));
    EXPECT_EQ(surface.pixel(20, 70), RGB(255, 0, 0));
    EXPECT_GT(record.preview.top, record.preview.bottom) << "the logical rectangle has y up";
    UdxReleaseImage(record.image);
}

/* A side x side 24-bit image in four quadrants, as a packed bottom-up DIB: blue at the
 * top left, red at the top right, green at the bottom left, yellow at the bottom right. */
COLORREF QuadrantAt(int x, int y, int side) {
    // Here y counts from the top. With a side of 16, columns 8 to 15 are the right half and rows 8
    // to 15 the bottom half.
    const bool right = x >= side / 2, bottom = y >= side / 2;
    return bottom ? (right ? RGB(255, 255, 0) : RGB(0, 255, 0)) : (right ? RGB(255, 0, 0) : RGB(0, 0, 255));
}
// The caller owns the image returned and releases it with UdxReleaseImage. A 24-bit DIB has no
// colour table, so the pixels follow the 40-byte header directly.
UdxImage *QuadrantImage(int side) {
    const int stride = (side * 3 + 3) & ~3;
    std::vector<uint8_t> dib(40 + static_cast<size_t>(stride) * side, 0);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = side;
    h.biHeight = side;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(stride * side);
    std::memcpy(dib.data(), &h, sizeof h);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const COLORREF c = QuadrantAt(x, y, side);
            // A positive height means that the bottom row is stored first, so the rows are written
            // in reverse: for a side of 16, the top row y = 0 goes to row 15, at byte 40 + 15 * 48
            // = 760.
            uint8_t *p = &dib[40 + static_cast<size_t>(side - 1 - y) * stride + 3 * x];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return FillImageFromPackedDib(dib.data(), static_cast<uint32_t>(dib.size()));
}

// The tile keeps the image's orientation: its top-left quadrant is drawn at the top left
// of every tile, for one tile over the sample and for four.
TEST_F(FullColorPattern, PreviewPainterKeepsTheImageUpright) {
    FullColorPatternRecord record;
    std::memset(&record, 0, sizeof record);
    record.image = QuadrantImage(16);
    ASSERT_NE(record.image, nullptr);
    record.hasImage = 1;
    record.colorContext = colours_;
    record.flags = FILL_TILE_RELATIVE;
    const RECT all = {0, 0, 96, 96};
    for (int percent : {100, 50}) {
        SCOPED_TRACE(percent);
        // The grey background is none of the four quadrant colours, so a pixel that the painter
        // missed fails the comparison.
        testsupport::DibSurface surface(96, 96, RGB(128, 128, 128));
        record.tileWidth = record.tileHeight = percent;
        DrawTiledImageSample(surface.dc(), &all, &record);
        // GDI may hold drawing calls back in a batch; the bits of a DIB section are reliable to
        // read after a flush.
        GdiFlush();
        const int tile = 96 * percent / 100;
        // Samples at 6, 18, 30 and so on stay 6 pixels away from the quadrant edges, which lie at
        // multiples of 48 or 24, so rounding or smoothing at an edge does not matter.
        for (int y = 6; y < 96; y += 12)
            for (int x = 6; x < 96; x += 12) {
                // Maps a sample point back to an image pixel. With 48-pixel tiles, x = 54 is 6
                // pixels into the second tile and gives column 6 * 16 / 48 = 2, in the left half;
                // x = 30 gives 10, in the right half.
                const COLORREF want = QuadrantAt((x % tile) * 16 / tile, (y % tile) * 16 / tile, 16);
                EXPECT_EQ(surface.pixel(x, y), want) << x << ',' << y;
            }
    }
    UdxReleaseImage(record.image);
}

}  // namespace
