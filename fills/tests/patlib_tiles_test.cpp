// The tile index: removal and counting on mutated index files written by
// patlib_check.py (every walk ends, and what is left names files that are there), and
// the default tiles of tools/make_fill_libraries.py imported through the project's own
// BMP filter and drawn by the full-colour preview painter.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "testsupport/campaign.h"
#include "fills/ui/fillsui.h"
#include "fills/ui/fcpattern.h"
#include "drawing/drivers/display/display.h"
#include "fills/fillimage.h"
#include "testsupport/fltlibs_support.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "testsupport/surface.h"
#include "fills/tiles.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/players.h"

namespace {

std::string Key(const char *key) {
    char text[MAX_PATH] = "";
    GetPrivateProfileStringA("Tiles", key, "", text, sizeof text, TileIndexPath());
    return text;
}

void SetTessiDir(const std::string &dir) {
    char ini[MAX_PATH] = "";
    CfgGetAppIniPath(ini, sizeof ini);
    WritePrivateProfileStringA("Config", "TessiDir", dir.c_str(), ini);
    CfgResetForTest();
}

class TileIndex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        SetTessiDir(install_.custom());
        ASSERT_EQ(TileSetupPaths(), 1);
        tiles_ = TileFolder();
        ASSERT_EQ(tiles_, testfiles::AsciiUpper(install_.custom()) + "\\tiles\\");
        ASSERT_EQ(std::string(TileIndexPath()), tiles_ + "tiles.ini");
        ASSERT_EQ(std::string(TileSettingsPath()), testfiles::AsciiUpper(install_.custom()) + "\\Tessivan.ini");
        testfiles::MakeDirs(tiles_);
        for (const char *name : {"a.bmp", "b.bmp", "c.bmp"}) testfiles::WriteText(tiles_ + name, "x");
    }

    outlinetest::Installation install_{"patlib_tiles"};
    testsupport::MessageBoxRecorder boxes_;
    std::string tiles_;
};

TEST_F(TileIndex, RemovingMovesKeysAndTheDefault) {
    struct Case {
        int remove, defaultBefore, defaultAfter, count;
    } cases[] = {{2, 4, 3, 4}, {2, 2, 0, 4}, {2, 1, 1, 4}, {0, 4, 3, 4}, {4, 4, 0, 4}, {5, 3, 3, 5}, {-1, 3, 3, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remove);
        testfiles::WriteText(TileIndexPath(), "[Tiles]\r\nnTiles=5\r\ndefaultTile=" + std::to_string(c.defaultBefore) +
                                                  "\r\n0=k0\r\n1=k1\r\n2=k2\r\n3=k3\r\n4=k4\r\n");
        TileRemove(c.remove);
        EXPECT_EQ(Key("defaultTile"), std::to_string(c.defaultAfter));
        EXPECT_EQ(Key("nTiles"), std::to_string(c.count));
        std::vector<std::string> keys = {"k0", "k1", "k2", "k3", "k4"};
        if (c.count == 4) keys.erase(keys.begin() + c.remove);
        keys.resize(5);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(Key(std::to_string(k).c_str()), keys[k]) << k;
    }
}

TEST_F(TileIndex, CountingDropsMissingFilesFromTheEnd) {
    testfiles::WriteText(TileIndexPath(), "[Tiles]\r\nnTiles=6\r\ndefaultTile=5\r\n0=a.bmp\r\n1=gone.bmp\r\n2=\r\n3=" +
                                              tiles_ + "b.bmp\r\n4=Q:\\nowhere\\c.bmp\r\n5=c.bmp\r\n");
    EXPECT_EQ(TileCount(), 3);
    EXPECT_EQ(Key("nTiles"), "3");
    EXPECT_EQ(Key("0"), "a.bmp");
    EXPECT_EQ(Key("1"), tiles_ + "b.bmp");
    EXPECT_EQ(Key("2"), "c.bmp");
    EXPECT_EQ(Key("3"), "");
    EXPECT_EQ(Key("defaultTile"), "2");
    char path[MAX_PATH];
    TileGetPath(1, path, sizeof path);
    EXPECT_EQ(std::string(path), tiles_ + "b.bmp");
    TileGetPath(2, path, sizeof path);
    EXPECT_EQ(std::string(path), tiles_ + "c.bmp");
}

TEST_F(TileIndex, MutatedIndexesEndWithTilesThatExist) {
    // The suite reads the seeded start of the files, the long run all 100,000.
    std::ifstream list("fixtures\\tiles\\list.txt");
    ASSERT_TRUE(list.good());
    const int wanted = testsupport::CampaignCases(25, 100000);
    std::string name;
    int files = 0;
    for (; files < wanted && list >> name; ++files) {
        if (!testsupport::CampaignRunsCase(files)) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(CopyFileA(("fixtures\\tiles\\" + name).c_str(), TileIndexPath(), FALSE));
        const int count = TileCount();
        ASSERT_GE(count, 0);
        EXPECT_LE(count, 9) << "a tile needs a key of its own, and keys run from 0 to 8";
        // The stored count reads as the count, as the platform reads it ("5x" is 5).
        if (count > 0) {
            EXPECT_EQ(GetPrivateProfileIntA("Tiles", "nTiles", -1, TileIndexPath()),
                      static_cast<UINT>(count));
        }
        for (int i = 0; i < count; ++i) {
            char path[MAX_PATH];
            TileGetPath(i, path, sizeof path);
            EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << i << ' ' << path;
        }
        // Removing anywhere, also outside, and the paths of any index.
        for (int i : {-1, 0, count, 1 << 30}) {
            char path[MAX_PATH];
            TileGetPath(i, path, sizeof path);
            TileRemove(i);
        }
        EXPECT_LE(TileCount(), count);
        const int appended = TileAppend("a.bmp");
        EXPECT_EQ(appended, TileCount() - 1);
        EXPECT_HEAPS_SOUND("index " << name);
    }
    EXPECT_EQ(files, wanted) << "patlib_check.py writes a thousand";
    EXPECT_TRUE(boxes_.boxes().empty());
}

/* The default tiles read through the BMP filter library of the build. */
class DefaultTiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ok());
        custom_ = install_.config() + "\\Custom";
        testfiles::MakeDirs(custom_ + "\\tiles\\");
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        WritePrivateProfileStringA("Config", "CustomDir", custom_.c_str(), ini);
        WritePrivateProfileStringA("Config", "TessiDir", custom_.c_str(), ini);
        CfgResetForTest();
        ASSERT_EQ(TileSetupPaths(), 1);
        for (const char *name : {"tiles.ini", "bricks.bmp", "checks.bmp", "rings.bmp", "waves.bmp", "mosaic.bmp",
                                 "dusk.bmp"})
            ASSERT_TRUE(CopyFileA((std::string("fixtures\\tool\\tiles\\") + name).c_str(),
                                  (custom_ + "\\tiles\\" + name).c_str(), FALSE))
                << name;
        MemInit();
        BlkStoreInit();
        gdu_ = GduInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        FltInstallManager();  // as the application's start does
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
    }
    void TearDown() override {
        FltSetManager(nullptr);
        if (colours_ != nullptr) ClrUIDestroy(colours_);
        UdxStopMetafiles();
        if (gdu_) GduTerm();
        BlkStoreTerm();
    }

    // The colour context tells of the colour files this installation lacks.
    testsupport::MessageBoxRecorder boxes_;
    testfiles::ResourceLibrary resources_;
    fltlibs::Installation install_{"patlib_deftiles", fltlibs::ShippedListings(), "Tessivane"};
    std::string custom_;
    ClrUIContext *colours_ = nullptr;
    int gdu_ = 0;
};

COLORREF At(const BmpImage *bitmap, int x, int y) {
    const uint8_t *p = BmpPixelAddress(const_cast<BmpImage *>(bitmap), x, y);
    return RGB(p[2], p[1], p[0]);
}

TEST_F(DefaultTiles, LoadThroughTheBmpFilterAndDraw) {
    ASSERT_EQ(TileCount(), 6);
    ASSERT_NE(FillFilterSessionStart(nullptr), 0);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        UdxImage *image = TileLoad(i);
        ASSERT_NE(image, nullptr);
        BmpImage *bitmap = UdxGetImageBitmap(image);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, 64);
        EXPECT_EQ(bitmap->height, 64);
        UdxReleaseImage(image);
        UdxImage *thumbnail = TileLoadThumbnail(i);
        EXPECT_NE(thumbnail, nullptr);
        if (thumbnail != nullptr) UdxReleaseImage(thumbnail);
    }
    // Tile 1 is the blue and yellow checks of 16 pixels, blue at the top left (the
    // bitmap's row 0 is its bottom row: the top left check holds rows 48 to 63).
    UdxImage *checks = TileLoad(1);
    ASSERT_NE(checks, nullptr);
    BmpImage *bitmap = UdxGetImageBitmap(checks);
    ASSERT_EQ(bitmap->bitsPerPixel, 24);
    const COLORREF blue = RGB(30, 90, 160), yellow = RGB(240, 220, 120);
    EXPECT_EQ(At(bitmap, 8, 55), blue);
    EXPECT_EQ(At(bitmap, 24, 55), yellow);
    EXPECT_EQ(At(bitmap, 8, 8), yellow);

    // Drawn over 128 by 128 pixels, one tile fills the rectangle: 32-pixel checks.
    const RECT rect = {0, 0, 128, 128};
    testsupport::DibSurface thumb(128, 128), sample(128, 128);
    TileDrawThumbnail(colours_, 1, thumb.dc(), &rect);
    const uint32_t entry = FillAddImageEntry(checks);
    ASSERT_NE(entry, 0u);
    DrawFullColorSample(colours_, entry, sample.dc(), &rect);
    FillReleaseImageEntry(entry);
    // 32-pixel checks of the two colours in the sample and in the thumbnail (a 48-pixel
    // preview scaled). The sample keeps the tile upright: blue at the top left.
    const COLORREF corner = sample.pixel(16, 16);
    EXPECT_EQ(corner, blue);
    const COLORREF other = yellow;
    const COLORREF thumbCorner = thumb.pixel(16, 16);
    EXPECT_TRUE(thumbCorner == blue || thumbCorner == yellow) << thumbCorner;
    EXPECT_GT(thumb.count(thumbCorner == blue ? yellow : blue), 128 * 128 / 4);
    EXPECT_GT(thumb.count(thumbCorner), 128 * 128 / 4);
    for (const POINT p : {POINT{16, 16}, POINT{48, 16}, POINT{16, 48}, POINT{80, 80}, POINT{112, 16}, POINT{48, 112}}) {
        const bool same = ((p.x / 32) + (p.y / 32)) % 2 == 0;
        EXPECT_EQ(sample.pixel(p.x, p.y), same ? corner : other) << p.x << ',' << p.y;
    }
    // No picture: the empty sample (white with a black diagonal).
    testsupport::DibSurface empty(64, 64, RGB(10, 20, 30));
    const RECT small = {0, 0, 64, 64};
    DrawFullColorSample(colours_, 0, empty.dc(), &small);
    EXPECT_EQ(empty.pixel(50, 10), RGB(255, 255, 255));
    EXPECT_EQ(empty.pixel(30, 30), RGB(0, 0, 0));
}

}  // namespace
