// Fill and outline records: sizes by type, defaults, and copying with the tiled-part
// family.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "fills/fillimage.h"
#include "fills/fillrec.h"
#include "testsupport/msgboxes.h"
#include "fills/patlib.h"
#include "drawing/helpers/drawhelpers.h"

namespace {

// Byte-level checks of the fill and outline record helpers. Records are mostly filled with a
// marker pattern first, so a field that an initializer or a copy leaves alone still shows the
// marker. The first two tests need only stack records. The two built on Store copy tiled fills,
// which allocates tile data blocks and takes references on image entries, so they run between the
// start and the end of the memory manager and block store, and free what they get themselves.
TEST(FillRecord, AllocatedAndUsedSizesByType) {
    // Pairs of record type and allocated size. Type 999 checks that a number outside the known run
    // gets the same 4 bytes as type 0.
    const std::pair<uint32_t, uint32_t> table[] = {{0, 4},  {1, 32}, {2, 1668}, {3, 4},  {4, 4},   {5, 4},  {6, 18},
                                                   {7, 64}, {8, 64}, {9, 48},   {10, 48}, {11, 252}, {12, 4}, {999, 4}};
    for (const auto &row : table) EXPECT_EQ(FillRecordAllocSize(row.first), row.second) << row.first;
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_FOUNTAIN;
    // The used size follows the stop count: 84 bytes for 2 stops and 1668 for 101 differ by 99
    // stops of 16 bytes, which leaves 52 bytes besides the stops. A count of 500 is held to the
    // same 1668, the allocated size.
    for (const auto &row : {std::make_pair(2u, 84u), std::make_pair(101u, 1668u), std::make_pair(500u, 1668u)}) {
        r.fountain.stopCount = static_cast<uint16_t>(row.first);
        EXPECT_EQ(FillRecordUsedSize(&r), row.second) << row.first;
    }
    EXPECT_EQ(FillRecordUsedSize(nullptr), 0u);
}

TEST(FillRecord, Defaults) {
    HalftoneScreen screen;
    // A zeroed record would hide a skipped field among those expected to be 0; 0x55 in each byte
    // makes it fail.
    std::memset(&screen, 0x55, sizeof screen);
    InitHalftoneScreen(&screen);
    EXPECT_EQ(screen.function, 0);
    EXPECT_EQ(screen.screenSwitch, 0u);
    EXPECT_EQ(screen.angle, 45000000);
    EXPECT_EQ(screen.frequency, 60);
    EXPECT_EQ(screen.procedure, 0);

    OutlineRecord o;
    std::memset(&o, 0x77, sizeof o);
    SetDefaultOutlineRecord(&o);
    EXPECT_EQ(o.flags, 2);
    EXPECT_EQ(o.width, 762);
    EXPECT_EQ(o.stretch, 100);
    EXPECT_EQ(o.transform.a, 1.0);
    EXPECT_EQ(o.transform.tx, 0.0);
    EXPECT_EQ(o.color.model, CLR_CMYK_PERCENT);
    EXPECT_EQ(o.color.comp[3], 100);
    EXPECT_EQ(o.screen.frequency, 60);
    EXPECT_EQ(o.reserved2, 0x77777777u) << "the reserved word at 20 is not written";
    EXPECT_EQ(o.reserved4, 0x77777777u) << "nor the one at 132";

    FillRecord r;
    std::memset(&r, 0x33, sizeof r);
    // twoColor, fountain and tiled overlap in the record, so each is checked before the next
    // initializer overwrites it.
    InitTwoColorPatternFill(&r.twoColor);
    EXPECT_EQ(r.twoColor.tileFlags, 2) << "neither the column bit nor the relative-size bit";
    EXPECT_EQ(r.twoColor.tileWidth, 127000);
    EXPECT_EQ(r.twoColor.background.comp[3], 0);
    InitFountainFill(&r.fountain);
    EXPECT_EQ(r.fountain.stopCount, 2);
    EXPECT_EQ(r.fountain.midPoint, 50);
    EXPECT_EQ(r.fountain.stops[1].position, 100);
    InitTiledFill(&r.tiled);
    const int32_t rect[4] = {0, 500000, 500000, 0};
    EXPECT_EQ(0, std::memcmp(r.tiled.pictureRect, rect, sizeof rect));
    EXPECT_EQ(r.tiled.tileWidth, 254000);
}

// The block store starts after the memory manager and ends before it. Handles and image entries
// have to be released in the test body, before TearDown runs.
struct Store : ::testing::Test {
    testsupport::MessageBoxRecorder boxes;
    void SetUp() override {
        MemInit();
        BlkStoreInit();
    }
    void TearDown() override {
        BlkStoreTerm();
        MemTerm();
    }
};

// The destination's old type decides how much is cleared. From FILL_UNIFORM, bytes 300 and 1667
// lie past the texture's 252 and keep 0xAA; from FILL_NONE both read 0.
TEST_F(Store, CopyFillRecordClearsANewTiledDestinationOverItsOwnSize) {
    FillRecord texture;
    std::memset(&texture, 0, sizeof texture);
    texture.type = FILL_TEXTURE;
    InitTiledFill(&texture.texture.tiled);
    std::strcpy(texture.texture.description.texture, "Bark");
    struct Case {
        uint16_t destinationType;
        uint8_t beyond;  // what the bytes past the texture's 252 hold afterwards
    } cases[] = {{FILL_UNIFORM, 0xAA}, {FILL_NONE, 0x00}};
    for (const Case &c : cases) {
        FillRecord d;
        // The marker also leaves a nonzero value where the tiled part keeps its picture entry,
        // which the copy must clear and not take for a real one.
        std::memset(&d, 0xAA, sizeof d);
        d.type = c.destinationType;
        CopyFillRecord(&d, &texture);
        EXPECT_EQ(d.type, FILL_TEXTURE);
        EXPECT_STREQ(d.texture.description.texture, "Bark");
        const auto *bytes = reinterpret_cast<const uint8_t *>(&d);
        EXPECT_EQ(bytes[300], c.beyond) << c.destinationType;
        EXPECT_EQ(bytes[1667], c.beyond) << c.destinationType;
        EXPECT_NE(d.tiled.tileData, 0u) << "a new tile data block";
        EXPECT_EQ(d.tiled.picture, 0u) << "the bytes a uniform record left there are no entry";
        FreeVectorFillPart(&d.tiled);
    }
    // The nonzero component makes any clearing of the destination visible, and comparing the whole
    // record catches a changed type as well.
    FillRecord none, d;
    std::memset(&none, 0, sizeof none);
    std::memset(&d, 0, sizeof d);
    d.type = FILL_UNIFORM;
    d.uniform.color.comp[0] = 9;
    const FillRecord before = d;
    CopyFillRecord(&d, &none);
    EXPECT_EQ(0, std::memcmp(&d, &before, sizeof d)) << "a type-0 source copies nothing";
}

// The entry starts with one reference. With an image, the source block adds a second and the copy
// a third; freeing the source leaves 2 and freeing the copy leaves 1. Without an image the count
// stays at 1 throughout.
TEST_F(Store, CopiedTileDataTakesItsOwnReferences) {
    BmpImage *bitmap = BmpCreate(BMP_RGB, 2, 2, 0, 0);
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    const uint32_t entry = FillAddImageEntry(image);
    ASSERT_NE(entry, 0u);

    for (const bool withImage : {false, true}) {
        // The source has the shared size, but the copy is checked against
        // FILL_TILE_DATA_PAGE_SIZE, not against the size of its source.
        uint32_t source = static_cast<uint32_t>(MemAlloc(1, 0, FILL_TILE_DATA_SHARED_SIZE));
        auto *s = static_cast<FillTileData *>(MemLock(source, 0));
        std::strcpy(s->name, "C:\\patterns\\waves.nmf");
        s->value = 77;
        s->destination[2] = 40;
        s->imageEntry = withImage ? entry : 0;
        if (withImage) FillAddRefImageEntry(entry);  // the source block's own
        MemUnlock(source);
        uint32_t copy = 0;
        CopyVectorFillData(&copy, source);
        ASSERT_NE(copy, 0u);
        EXPECT_EQ(MemGetSize(copy), FILL_TILE_DATA_PAGE_SIZE);
        auto *c = static_cast<FillTileData *>(MemLock(copy, 0));
        EXPECT_STREQ(c->name, "C:\\patterns\\waves.nmf");
        EXPECT_EQ(c->value, 77u);
        EXPECT_EQ(c->destination[2], 40);
        EXPECT_EQ(c->imageEntry, withImage ? entry : 0u);
        MemUnlock(copy);
        FreeFillTileData(&source);
        EXPECT_EQ(source, 0u);
        EXPECT_EQ(image->refCount, withImage ? 2 : 1) << "the copy holds the image after the source went";
        FreeVectorFillData(&copy);
        EXPECT_EQ(image->refCount, 1);
    }
    // Both passes use the same entry, so its first reference is dropped only after the loop.
    FillReleaseImageEntry(entry);
}

}  // namespace
