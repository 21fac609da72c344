// Archives of shared fills and outlines: every fill type and an outline with both
// arrowheads are written for fillarchive_check.py to decode from the layout, read back
// equal, and mutated by the thousand; an archive written by the Python writer, in which
// three handles share one stored fill, is loaded under the handle-loading bracket.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/campaign.h"
#include "graphics/bitmap/bitmap.h"
#include "classlib/classlib.h"
#include "fills/fillhandle.h"
#include "fills/fillimage.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "testsupport/testfiles.h"
#include "fills/patlib.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/wrcattr.h"
#include "fills/wrclist.h"

namespace {

// Falls back to the current directory when the variable is not set. The folders are not made here,
// and modeCreate makes a file but no directory, so they must exist.
std::string Work(const char *name) {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/testwork/fillarchive_test/" + name;
}

// An installation of the test's own: a texture styles file installed on the machine
// would resolve the stored texture against its library as it is read.
const testfiles::EmptyInstallation g_installation;

// The stop order mirrors the start order: the fill library goes first, while the block store and
// the memory manager beneath it still run. The recorder is a member, so it is in place before
// SetUp and lasts until after TearDown.
struct Library : ::testing::Test {
    testsupport::MessageBoxRecorder boxes;
    void SetUp() override {
        MemInit();
        BlkStoreInit();
        InitFillOutlineDefaults();
    }
    void TearDown() override {
        ExitFillOutlineLibrary();
        BlkStoreTerm();
        MemTerm();
    }
};

// Fills the block with i * step + 3 modulo 256, so step 2 gives 3, 5, 7. The block is unlocked
// again and its handle passes to the caller. MakeFills uses the fill type as step, which gives its
// two patterns different bytes.
uint32_t Block(uint32_t size, int step) {
    const MemHandle h = MemAlloc(1, 0, size);
    auto *p = static_cast<uint8_t *>(MemLock(h, 0));
    for (uint32_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * step + 3);
    MemUnlock(h);
    return h;
}

/* An arrowhead record of n points, its points at offset n + 6 + spare from 4. */
uint32_t Arrowhead(uint16_t n, int spare) {
    // Ten bytes come before the flags, then one flag byte and eight bytes of coordinates per
    // point, plus one spare byte. For n = 3 that is 38; with spare 1 the points start at 4 + 10 =
    // 14 and end at 14 + 24 = 38.
    const uint32_t size = 9u * n + 11u;
    const MemHandle h = MemAlloc(1, 0, size);
    auto *p = static_cast<uint8_t *>(MemLock(h, 0));
    const int32_t inset = 1000 * n;
    const uint16_t offset = static_cast<uint16_t>(n + 6 + spare);
    std::memcpy(p, &inset, 4);
    std::memcpy(p + 4, &n, 2);
    std::memcpy(p + 6, &offset, 2);
    for (uint16_t i = 0; i < n; ++i) {
        p[10 + i] = i == 0 ? 0x00 : 0x40;
        const int32_t xy[2] = {-100 * i, 50 * i - 20};
        // The offset counts from byte 4 of the record. The points can start at byte 14, which is
        // not a multiple of four, so they are copied in as bytes.
        std::memcpy(p + 4 + offset + 8 * i, xy, 8);
    }
    MemUnlock(h);
    return h;
}

// Clears the whole colour first: records are compared byte by byte later, and leftovers in bytes
// not set here would count as differences.
void SetColor(ClrColor *c, uint16_t model, uint8_t a, uint8_t b, uint8_t d, uint8_t e) {
    std::memset(c, 0, sizeof *c);
    c->model = model;
    c->paletteType = 5;
    c->comp[0] = a;
    c->comp[1] = b;
    c->comp[2] = d;
    c->comp[3] = e;
}

/* The tile picture of the full-colour fill: 5 x 3 RGB pixels by formula (the Python
 * checker uses the same one). */
uint32_t TileEntry() {
    BmpImage *bitmap = BmpCreate(BMP_RGB, 5, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // With x up to 4 and y up to 2 the largest values are 104, 145 and 170, so none of the
            // three formulas wraps round. The pixels differ along both axes, so a swapped or
            // shifted row would show.
            uint8_t *px = BmpPixelAddress(bitmap, x, y);
            px[0] = static_cast<uint8_t>((x * y * 13) & 255);
            px[1] = static_cast<uint8_t>(70 * y + 5);
            px[2] = static_cast<uint8_t>(40 * x + 10);
        }
    // The image takes a copy of the pixels, so the bitmap can be destroyed straight away. The
    // entry returned belongs to the caller, who releases it.
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return FillAddImageEntry(image);
}

// Stores a byte pattern of 0, 7, 14 and so on modulo 256 as a block of the given size. The caller
// owns the returned id and releases it once a fill has taken it over.
uint32_t MetafileEntry(uint32_t size) {
    BlockId id = 0;
    HMMIO file = BlkCreateTempFile(&id, size);
    std::vector<char> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    mmioWrite(file, bytes.data(), static_cast<LONG>(size));
    BlkClose(file);
    return id;
}

/* The fills in the order fillarchive_check.py expects them. */
std::vector<WRefCountFill *> MakeFills() {
    // Makes ten fills, and other code relies on the order: index 7 is the colour bitmap that
    // another test looks up, and the checker reads the archive in sequence. The caller deletes
    // them.
    std::vector<WRefCountFill *> fills;
    FillRecord r;
    // Sets a value beside the record, so a round trip can show that both are stored. The two
    // fountains share 13 and the two patterns share 15.
    auto add = [&](WRefCountFill *f, uint32_t value) {
        f->m_value = value;
        fills.push_back(f);
    };
    // One record serves for every fill, so it is cleared before each; otherwise fields of the
    // previous type would be carried into the next. It can be reused because each object keeps a
    // record of its own.
    std::memset(&r, 0, sizeof r);
    add(new WRefCountFill(&r, 0), 11);  // 0
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    SetColor(&r.uniform.color, CLR_RGB, 1, 2, 3, 0);
    r.uniform.screen.screenSwitch = 1;
    add(new WRefCountFill(&r, 0), 12);
    for (uint16_t stops : {2, 101}) {
        std::memset(&r, 0, sizeof r);
        r.type = FILL_FOUNTAIN;
        InitFountainFill(&r.fountain);
        r.fountain.stopCount = stops;
        for (uint16_t i = 0; i < stops; ++i) {
            SetColor(&r.fountain.stops[i].color, CLR_CMYK_PERCENT, static_cast<uint8_t>(i), 0, 0, 100);
            // Spreads the stops evenly over 0 to 100: two stops land on 0 and 100, and with 101
            // stops number i lands on position i.
            r.fountain.stops[i].position = static_cast<uint16_t>(i * 100 / (stops - 1));
        }
        add(new WRefCountFill(&r, 0), 13);
    }
    std::memset(&r, 0, sizeof r);
    r.type = FILL_POSTSCRIPT;
    r.postScript.paramCount = 3;
    r.postScript.params[0] = -5;
    r.postScript.params[2] = 300;
    add(new WRefCountFill(&r, 0), 14);
    for (uint16_t type : {FILL_MONOBITMAP1, FILL_MONOBITMAP2}) {
        std::memset(&r, 0, sizeof r);
        r.type = type;
        InitTwoColorPatternFill(&r.twoColor);
        // The block is 0x5123 = 20771 bytes. Interning returns the handle that the data cache
        // keeps for these bytes, and the round trip later expects the same handle back.
        r.twoColor.pattern = InternFillData(Block(0x5123, type));
        r.twoColor.firstX = 25;
        add(new WRefCountFill(&r, 0), 15);
    }
    std::memset(&r, 0, sizeof r);
    r.type = FILL_COLORBITMAP;
    InitTiledFill(&r.tiled);
    r.tiled.picture = TileEntry();
    add(new WRefCountFill(&r, 0), 16);
    // Gives up this function's own reference once the fill is made. The fill holds another, as the
    // tests go on reading the picture through it.
    FillReleaseImageEntry(r.tiled.picture);
    std::memset(&r, 0, sizeof r);
    r.type = FILL_VECTOR;
    r.extraWord = 0x1234;
    InitTiledFill(&r.tiled);
    r.tiled.picture = MetafileEntry(3000);
    add(new WRefCountFill(&r, 0), 17);
    // As with the image entry, the fill keeps the metafile block alive after this release.
    BlkRelease(r.tiled.picture);
    std::memset(&r, 0, sizeof r);
    r.type = FILL_TEXTURE;
    InitTiledFill(&r.texture.tiled);
    r.texture.description.resolution = 150;
    std::strcpy(r.texture.description.library, "Samples");
    std::strcpy(r.texture.description.texture, "Ripples");
    r.texture.description.paramCount = 2;
    // A negative number in the second row shows whether sign and position both survive the
    // archive.
    r.texture.description.params[1][3] = -7;
    add(new WRefCountFill(&r, 0), 18);
    return fills;
}

// The two arrowheads place their points at n + 7 and at n + 6, so both offsets pass through the
// archive. They are interned, which lets the outline read back compare equal by handle.
WRefCountOutline *MakeOutline() {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    SetDefaultOutlineRecord(&o);
    o.flags = 0x26;
    o.dashCount = 2;
    o.dashes[0] = 3;
    o.dashes[1] = 1;
    o.startArrow = InternOutlineData(Arrowhead(3, 1));
    o.endArrow = InternOutlineData(Arrowhead(4, 0));
    return new WRefCountOutline(&o, 0);
}

/* Record bytes over the used size, with the handles of tiled parts left out (they
 * belong to each object). */
std::vector<uint8_t> Comparable(const WRefCountFill *f) {
    const uint32_t size = f->GetRecordUsedSize();
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(f->m_record),
                               reinterpret_cast<const uint8_t *>(f->m_record) + size);
    // A used size of 0 gives an empty result, and the type is then taken as 0 without touching the
    // record.
    const uint16_t type = size ? f->m_record->type : 0;
    // The range test relies on the tiled types having consecutive numbers. The two four-byte
    // handles are set to zero on both sides of the comparison; what they refer to has to be
    // compared separately.
    if (type >= FILL_COLORBITMAP && type <= FILL_TEXTURE) {
        std::memset(bytes.data() + 4, 0, 4);
        std::memset(bytes.data() + 44, 0, 4);
    }
    return bytes;
}

// The vector has the size the store reports for the entry. If the entry can't be opened, the bytes
// remain zero.
std::vector<uint8_t> EntryBytes(uint32_t entry) {
    HMMIO file = BlkOpen(entry, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(BlkGetSize(entry)));
    if (file != nullptr) {
        mmioRead(file, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(bytes.size()));
        BlkClose(file);
    }
    return bytes;
}

// Objects are read in the order they were written and compared while the originals are still
// alive. Types without handles of their own are compared with Equal, tiled ones by their masked
// bytes and then by the contents of their pictures.
TEST_F(Library, EveryFillTypeAndOutlineRoundTrips) {
    std::vector<WRefCountFill *> fills = MakeFills();
    WRefCountOutline *outline = MakeOutline();
    {
        CFile file(Work("fills.arc").c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        for (WRefCountFill *f : fills) ar.WriteObject(f);
        ar.WriteObject(outline);
        // Close writes out what the archive still buffers. The scope then closes the file before
        // it is opened again for reading.
        ar.Close();
    }
    CFile file(Work("fills.arc").c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    for (size_t i = 0; i < fills.size(); ++i) {
        auto *back = static_cast<WRefCountFill *>(ar.ReadObject(RUNTIME_CLASS(WRefCountFill)));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_value, fills[i]->m_value) << i;
        // An object straight from the archive has no handle bound to it yet, so its count is 0.
        EXPECT_EQ(back->m_refCount, 0);
        EXPECT_EQ(Comparable(back), Comparable(fills[i])) << "fill " << i;
        const uint16_t type = fills[i]->m_record->type;
        // Equal is left out for tiled fills, because their picture and tile handles belong to each
        // object and differ even when the contents match.
        if (type < FILL_COLORBITMAP || type > FILL_TEXTURE) {
            EXPECT_TRUE(back->Equal(fills[i])) << i;
        }
        if (type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2) {
            EXPECT_EQ(back->m_record->twoColor.pattern, fills[i]->m_record->twoColor.pattern)
                << "the pattern read comes back interned";
        }
        if (type == FILL_COLORBITMAP) {
            BmpImage *a = UdxGetImageBitmap(FillEntryImage(fills[i]->m_record->tiled.picture));
            BmpImage *b = UdxGetImageBitmap(FillEntryImage(back->m_record->tiled.picture));
            ASSERT_NE(b, nullptr) << "the tile picture comes back";
            ASSERT_EQ(b->width, a->width);
            ASSERT_EQ(b->height, a->height);
            for (int y = 0; y < a->height; ++y)
                EXPECT_EQ(0, std::memcmp(BmpPixelAddress(a, 0, y), BmpPixelAddress(b, 0, y), 15)) << "row " << y;
            // Tile data is made for the fill as it is read, under a new handle, so it is checked
            // for presence and not for equality.
            EXPECT_NE(back->m_record->tiled.tileData, 0u);
        }
        if (type == FILL_VECTOR) {
            // The block ids differ between the two fills, so the stored bytes are compared
            // instead.
            EXPECT_EQ(EntryBytes(back->m_record->tiled.picture), EntryBytes(fills[i]->m_record->tiled.picture));
        }
        delete back;
    }
    auto *outlineBack = static_cast<WRefCountOutline *>(ar.ReadObject(RUNTIME_CLASS(WRefCountOutline)));
    ASSERT_NE(outlineBack, nullptr);
    EXPECT_TRUE(outlineBack->Equal(outline)) << "equal arrowheads come back as the cached handles";
    delete outlineBack;
    // Abort lets go of the file without raising an exception, whatever has been left unread.
    ar.Abort();
    for (WRefCountFill *f : fills) delete f;
    delete outline;
}

/* The fills and the outline, as one archive in memory. */
std::vector<uint8_t> Stored(const std::vector<WRefCountFill *> &fills, WRefCountOutline *outline) {
    // The archive buffers its output, so it must be closed before the length of the memory file
    // means anything. The file position is then at the end and has to go back to the start for the
    // read.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (WRefCountFill *f : fills) ar.WriteObject(f);
        ar.WriteObject(outline);
        ar.Close();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Two drawings made alike, side by side, hold their patterns, pictures, tile data and
// arrowheads under handles of their own: stored, they are the same bytes.
TEST_F(Library, DrawingsMadeAlikeStoreTheSameBytes) {
    std::vector<WRefCountFill *> first = MakeFills(), second = MakeFills();
    WRefCountOutline *firstOutline = MakeOutline(), *secondOutline = MakeOutline();
    // Makes sure the two sets really hold different handles; if they shared them, equal bytes
    // would prove nothing about handles kept out of the archive.
    ASSERT_NE(first[7]->m_record->tiled.picture, second[7]->m_record->tiled.picture);
    const std::vector<uint8_t> a = Stored(first, firstOutline), b = Stored(second, secondOutline);
    ASSERT_EQ(a.size(), b.size());
    // Compares byte by byte so that a failure names the first offset that differs. The size check
    // before it keeps the index within both vectors.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "byte " << i;
    for (WRefCountFill *f : first) delete f;
    for (WRefCountFill *f : second) delete f;
    delete firstOutline;
    delete secondOutline;
}

TEST_F(Library, StoredAtomsAndEmptyPicturesReadBackAsTheirDefaults) {
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_POSTSCRIPT;
    // String atoms in Windows have numbers from 0xC000 up, so this value looks like a real one. It
    // is set directly, with no atom behind it.
    r.postScript.procedure = 0xC123;
    WRefCountFill ps(&r, 0);
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    r.uniform.screen.function = 3;
    r.uniform.screen.procedure = 0xC124;
    WRefCountFill screened(&r, 0);
    std::memset(&r, 0, sizeof r);
    r.type = FILL_COLORBITMAP;
    WRefCountFill noPicture(&r, 0);
    // The value lies outside the record, so it has to survive even though the record itself comes
    // back as no fill.
    noPicture.m_value = 9;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_VECTOR;
    WRefCountFill noMetafile(&r, 0);
    {
        CFile file(Work("defaults.arc").c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        for (CObject *o : std::initializer_list<CObject *>{&ps, &screened, &noPicture, &noMetafile}) ar.WriteObject(o);
        ar.Close();
    }
    CFile file(Work("defaults.arc").c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    auto read = [&]() { return static_cast<WRefCountFill *>(ar.ReadObject(RUNTIME_CLASS(WRefCountFill))); };
    // Declarators in one declaration are evaluated from left to right, so a, b, c and d match the
    // order in which the objects were written.
    WRefCountFill *a = read(), *b = read(), *c = read(), *d = read();
    EXPECT_EQ(a->m_record->postScript.procedure, 0) << "an atom of another run means nothing";
    EXPECT_EQ(b->m_record->uniform.screen.function, 0);
    EXPECT_EQ(b->m_record->uniform.screen.procedure, 0);
    EXPECT_EQ(c->m_record->type, FILL_NONE) << "no picture: no fill, as before";
    EXPECT_EQ(c->m_value, 9u);
    // Unlike the bitmap fill, which keeps a record of type FILL_NONE, this object has no record at
    // all, so code that reads a vector fill back has to allow for a null m_record.
    EXPECT_EQ(d->m_record, nullptr) << "a vector fill without picture has no record";
    for (WRefCountFill *f : {a, b, c, d}) delete f;
    ar.Abort();
}

TEST_F(Library, HandlesSharingAStoredFillMergeIntoTheListedOne) {
    // Listed before loading: the uniform fill the Python writer stores three times.
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    SetColor(&r.uniform.color, CLR_RGB, 10, 20, 30, 0);
    // This handle lists the fill before the archive is read and holds the single count checked
    // below. It lives to the end of the test, so the shared object does too.
    WFillHandle listed(&r, 0, nullptr);
    WRefCountFill *shared = listed.GetShared();
    ASSERT_EQ(shared->m_refCount, 1);
    const int listedBefore = GlobalFillList()->GetCount();

    CFile file(Work("python/shared.arc").c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    // Both brackets are opened before the first handle is read and closed after the last. In
    // between, the loaded handles refer to the archive's objects, and matching with the global
    // lists is seen after the finish calls.
    ASSERT_EQ(BeginFillHandleLoading(), 1);
    ASSERT_EQ(BeginOutlineHandleLoading(), 1);
    std::vector<WFillHandle *> handles;
    for (int i = 0; i < 4; ++i) {
        WFillHandle *h = nullptr;
        ar >> h;
        ASSERT_NE(h, nullptr);
        handles.push_back(h);
    }
    WOutlineHandle *outline = nullptr;
    ar >> outline;
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(handles[0]->GetShared()->m_refCount, 3) << "loaded: one count per handle bound";
    FinishFillHandleLoading();
    FinishOutlineHandleLoading();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handles[i]->GetShared(), shared) << i;
    // One count for the handle made before loading and one for each of the three merged handles: 1
    // + 3 = 4.
    EXPECT_EQ(shared->m_refCount, 4) << "the listed fill's count rose by three";
    EXPECT_NE(handles[3]->GetShared(), shared);
    // The fourth handle's fill matches nothing listed, so it joins the list as one new entry; the
    // three merged ones add none.
    EXPECT_EQ(GlobalFillList()->GetCount(), listedBefore + 1);
    EXPECT_EQ(outline->GetWidth(), 777);
    EXPECT_TRUE(GlobalOutlineList()->Contains(outline->GetShared()));
    // Read from the class check: a fill object where an outline handle is asked for.
    for (WFillHandle *h : handles) delete h;
    delete outline;
    // Deleting the loaded handles gives their counts back, which leaves the one held by the handle
    // made at the start.
    EXPECT_EQ(shared->m_refCount, 1);
    ar.Abort();
}

TEST_F(Library, UnsoundArrowheadsAndTooManyStopsAreDamage) {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    SetDefaultOutlineRecord(&o);
    o.startArrow = InternOutlineData(Arrowhead(3, 5));  // points past n + 7
    WRefCountOutline badArrow(&o, 0);
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_FOUNTAIN;
    InitFountainFill(&r.fountain);
    // One more than the 101 stops of the largest fountain in MakeFills, which does read back.
    r.fountain.stopCount = 102;
    WRefCountFill tooMany(&r, 0);
    // Writing succeeds for both objects; the refusal is expected while reading. Each gets its own
    // memory file, so the first refusal can't affect the second.
    for (CObject *object : std::initializer_list<CObject *>{&badArrow, &tooMany}) {
        CMemFile mem;
        {
            CArchive ar(&mem, CArchive::store);
            ar.WriteObject(object);
            ar.Close();
        }
        mem.SeekToBegin();
        CArchive ar(&mem, CArchive::load);
        bool refused = false;
        try {
            // With a null class any stored class is accepted, so the refusal has to come from the
            // contents and not from a class mismatch.
            ar.ReadObject(nullptr);
        } catch (CArchiveException &) {
            refused = true;
        }
        EXPECT_TRUE(refused) << object->GetRuntimeClass()->m_lpszClassName;
        // The archive is declared outside the try block so that it can still be aborted after the
        // exception.
        ar.Abort();
    }
}

TEST_F(Library, TileCallbackFollowsTheOwner) {
    EXPECT_EQ(DrawFillTile(nullptr, 0), 0);
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_VECTOR;
    InitTiledFill(&r.tiled);
    r.tiled.picture = MetafileEntry(64);
    WRefCountFill vector(&r, 0);
    BlkRelease(r.tiled.picture);
    // The stored page is played through the metafile player; the tile counts as drawn.
    EXPECT_EQ(DrawFillTile(nullptr, vector.m_record->tiled.tileData), 1);
    // A plain block of the page size that was not made for a fill, so there is no owner to draw
    // from.
    uint32_t pageBlock = static_cast<uint32_t>(MemAlloc(1, 0, FILL_TILE_DATA_PAGE_SIZE));
    EXPECT_EQ(DrawFillTile(nullptr, pageBlock), 0) << "a block without owner";
    MemFree(pageBlock);
}

/* Every fill type and the outline, as one archive in memory. */
std::vector<uint8_t> GoodArchive() {
    // The originals are deleted once stored, so the tests that use these bytes start with no live
    // fill or outline from here.
    std::vector<WRefCountFill *> fills = MakeFills();
    WRefCountOutline *outline = MakeOutline();
    std::vector<uint8_t> good = Stored(fills, outline);
    for (WRefCountFill *f : fills) delete f;
    delete outline;
    return good;
}

/* Reads up to 12 objects as a caller would and deletes those read whole; true when the
 * archive was refused. */
bool ReadAndDelete(const std::vector<uint8_t> &bytes) {
    // The memory file works directly on the buffer it is given, so it gets a copy that stays alive
    // as long as the file and leaves the caller's bytes unchanged.
    std::vector<uint8_t> copy = bytes;
    CMemFile mem(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&mem, CArchive::load);
    std::vector<CObject *> loaded;
    bool refused = false;
    try {
        for (int i = 0; i < 12; ++i) {
            // When this call throws, the object being read is not in the list, so releasing it is
            // up to the reading code. The objects before it are deleted below.
            CObject *o = ar.ReadObject(nullptr);
            // A mutated tag can name an object read before.
            if (std::find(loaded.begin(), loaded.end(), o) == loaded.end()) loaded.push_back(o);
        }
    } catch (CArchiveException &) {
        refused = true;
    }
    for (CObject *o : loaded) delete o;
    ar.Abort();
    return refused;
}

TEST_F(Library, RefusedArchivesLeaveNothingBehind) {
    const std::vector<uint8_t> good = GoodArchive();
    std::vector<std::vector<uint8_t>> cut;
    // Makes 96 beginnings of the archive, from 1/97 to 96/97 of its length, so the end falls in
    // many different objects and the whole archive is not among them.
    for (size_t k = 1; k < 97; ++k) cut.emplace_back(good.begin(), good.begin() + good.size() * k / 97);
    // The first round fills the caches (interned patterns, the procedure list); the
    // next two must end where it did.
    for (const auto &bytes : cut) ASSERT_TRUE(ReadAndDelete(bytes));
    const size_t before = testsupport::HeapBytesInUse();
    for (int round = 0; round < 2; ++round)
        for (const auto &bytes : cut) ReadAndDelete(bytes);
    const size_t after = testsupport::HeapBytesInUse();
    // The slack of 4096 bytes is spread over 2 * 96 = 192 reads, so a steady loss of 22 bytes per
    // archive (4224 in total) already fails.
    EXPECT_LE(after, before + 4096) << "heap in use grew from " << before << " to " << after << " bytes over "
                                   << 2 * cut.size() << " refused archives";
    EXPECT_HEAPS_SOUND("cut archives");
}

TEST_F(Library, MutatedArchivesAreRefusedWithTheArchiveException) {
    const std::vector<uint8_t> good = GoodArchive();
    // The generator shifts and xors its own state, so the start must not be 0, which would stay 0.
    // With a fixed start, a round number identifies the same mutation in each run.
    uint32_t state = 0x9E3779B9u;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int refused = 0, accepted = 0;
    const int rounds = testsupport::CampaignCases(400, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = good;
        const int kind = static_cast<int>(next() % 4);
        const size_t at = next() % bytes.size();
        // Four kinds of damage: one flipped bit, a 32-bit value from the table, a cut, or one
        // random byte. A 32-bit value that would not fit before the end falls through to the
        // random byte.
        if (kind == 0) {
            bytes[at] ^= static_cast<uint8_t>(1u << (next() % 8));
        } else if (kind == 1 && at + 4 <= bytes.size()) {
            // Lengths and counts at their extremes, together with 102, one above the stop count
            // that still reads back.
            const uint32_t big[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 102u, 0u, 1u};
            const uint32_t v = big[next() % 6];
            std::memcpy(&bytes[at], &v, 4);
        } else if (kind == 2) {
            bytes.resize(at);
        } else {
            bytes[at] = static_cast<uint8_t>(next());
        }
        // The objects read whole go as a caller's would: kept, they would pile up over
        // the campaign and every later heap check would walk them again.
        if (ReadAndDelete(bytes))
            ++refused;
        else
            ++accepted;
        // The data caches keep every distinct pattern and arrowhead read until the library
        // stops, and a mutated pattern is a new one: restarted every hundred cases, the
        // library holds what a session of a hundred documents would, not the whole run's.
        if (round % 100 == 99) {
            // No loaded object is alive at this point, since ReadAndDelete has removed them, so
            // the library can be stopped and started between rounds.
            ExitFillOutlineLibrary();
            InitFillOutlineDefaults();
        }
        // Checked after each round, so that heap damage is tied to the mutation that caused it.
        EXPECT_HEAPS_SOUND("mutation " << round);
    }
    EXPECT_EQ(refused + accepted, rounds);
    // Guards against mutations that hardly do anything: of 400 rounds, at least 134 must be
    // refused.
    EXPECT_GT(refused, rounds / 3);
}

}  // namespace
