// The binary metafile player: files made by the writer played into a recording device,
// the player's rules, lenses, images and procedures (damaged and crafted files:
// nmxplayer_files.cpp).
#include "metafile/players/tests/nmxplayer_testkit.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace nmxtest;

/* The font manager for the whole program (text records name faces). */
class FontManager : public ::testing::Environment {
public:
    void SetUp() override {
        boxes_ = new testsupport::MessageBoxRecorder;  // the font manager may tell about its set-up
        ASSERT_EQ(1, FMStartup());
    }
    void TearDown() override {
        FMShutdown();
        delete boxes_;
    }

private:
    testsupport::MessageBoxRecorder *boxes_ = nullptr;
};
const ::testing::Environment *const kFonts = ::testing::AddGlobalTestEnvironment(new FontManager);

/* Two call logs: equal, or the first line where they part. */
::testing::AssertionResult SameCalls(const std::vector<std::string> &want, const std::vector<std::string> &got) {
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        if (want[i] != got[i])
            return ::testing::AssertionFailure() << "call " << i << ":\n  want " << want[i] << "\n  got  " << got[i];
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << want.size() << " calls wanted, " << got.size() << " made";
    return ::testing::AssertionSuccess();
}


TEST(NmxPlayer, WriterFilesOfBothVariantsAndByteOrdersPlayBackTheirCalls) {
    MemInit();
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(std::to_string(v.wide) + "/" + std::to_string(v.platform));
        Sample s = Write(v.wide, v.platform);
        ASSERT_EQ(v.platform == 4 ? 'X' : 'F', s.bytes[3]);
        BytesStream in(s.bytes);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context c;
        EXPECT_EQ(0, NmxPlayerPlayAll(player, &c.front));
        EXPECT_TRUE(SameCalls(s.expected, c.log));
        WorldRect r = {};
        EXPECT_EQ(0, NmxPlayerGetExtent(player, &r));
        EXPECT_EQ((std::vector<int32_t>{-100, 2000, 3000, -50}),
                  (std::vector<int32_t>{r.left, r.top, r.right, r.bottom}));
        EXPECT_EQ(0, NmxPlayerGetInfo(player, 0, &r));
        EXPECT_EQ(Trip(50800, v.wide), r.top);
        EXPECT_EQ(Trip(-2540, v.wide), r.bottom);
        EXPECT_EQ(0, NmxPlayerGetInfo(player, 1, &r));
        EXPECT_EQ(Trip(50800, v.wide), r.right) << "the page rectangle rewritten at the end of the page";
        EXPECT_EQ(350, NmxPlayerGetInfo(player, 2, &r));
        c.log.clear();
        EXPECT_EQ(350, NmxPlayerPlayPage(player, 2, &c.front));
        EXPECT_EQ(std::vector<std::string>{"BeginEmbedded 0"}, c.log);
        NmxPlayerFree(player);
    }
}

TEST(NmxPlayer, ALibraryArrowheadComesBackAsTheSameRecordTheRenderersAccept) {
    MemInit();
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(std::to_string(v.wide) + "/" + std::to_string(v.platform));
        Sample s = Write(v.wide, v.platform);  // fails on a writer that refuses the record
        ASSERT_EQ(ArrowheadRecordBytes(3), s.arrow.size());
        BytesStream in(s.bytes);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context c;
        EXPECT_EQ(0, NmxPlayerPlayAll(player, &c.front));
        NmxPlayerFree(player);
        size_t outlined = 0;
        for (const std::string &line : s.expected) outlined += line.find(" start=") != std::string::npos;
        ASSERT_GT(outlined, 0u);
        ASSERT_EQ(outlined, c.device->arrowBlocks.size());
        for (const Bytes &block : c.device->arrowBlocks) {
            // Inset, count, points offset, reserved, nodes, points and spare byte alike.
            EXPECT_EQ(s.arrow, block);
            EXPECT_EQ(3, GduArrowheadCheck(block.data(), static_cast<uint32_t>(block.size())));
        }
    }
}

TEST(NmxPlayer, HandlesFailureLimitProgressAndVisibility) {
    MemInit();
    // Every function but the creators answers 100 for a null or foreign handle.
    uint32_t foreign[2] = {1, 0};
    NmxPlayer *bogus = reinterpret_cast<NmxPlayer *>(foreign);
    Context c;
    WorldRect r;
    for (NmxPlayer *p : {static_cast<NmxPlayer *>(nullptr), bogus}) {
        EXPECT_EQ(100, NmxPlayerPlayAll(p, &c.front));
        EXPECT_EQ(100, NmxPlayerPlayPage(p, 1, &c.front));
        EXPECT_EQ(100, NmxPlayerGetInfo(p, 0, &r));
        EXPECT_EQ(100, NmxPlayerGetExtent(p, &r));
        NmxPlayerFree(p);
    }
    EXPECT_EQ(1u, foreign[0]);
    // 512 failing drawing calls end the page with 258; 511 let it play to its end, which
    // then says that records were left out.
    for (int failing : {511, 512}) {
        Sample s = Write(0, 2, failing - 1);
        BytesStream in(s.bytes);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context f;
        f.device->failKind = "PolyCurve fill=1:5/255,0,0 outline";
        EXPECT_EQ(failing == 512 ? 258 : NMX_RECORDS_DROPPED, NmxPlayerPlayPage(player, 1, &f.front)) << failing;
        EXPECT_EQ(failing == 512 ? std::string("PolyCurve") : std::string("EndPage"),
                  f.log.back().substr(0, failing == 512 ? 9 : 7));
        NmxPlayerFree(player);
    }
    Sample s = Write(1, 2);
    BytesStream in(s.bytes);
    // A progress function answering nonzero stops with 50; it sees the counts.
    struct Seen {
        int calls = 0;
        int32_t lastDone = 0;
    } seen;
    NmxPlayerOptions options = {};
    options.embedId = 42;
    options.progressData = &seen;
    options.progressProc = [](void *block) {
        NmxPlayerOptions *o = reinterpret_cast<NmxPlayerOptions *>(static_cast<char *>(block) -
                                                                   offsetof(NmxPlayerOptions, progressProc));
        Seen *z = static_cast<Seen *>(o->progressData);
        z->lastDone = o->done;
        return ++z->calls == 3 ? 1 : 0;
    };
    NmxPlayer *player = NmxPlayerCreateEx(&in.m, &options);
    ASSERT_NE(nullptr, player);
    Context p;
    EXPECT_EQ(50, NmxPlayerPlayPage(player, 1, &p.front));
    EXPECT_EQ(3, seen.calls);
    EXPECT_EQ(3, seen.lastDone);
    EXPECT_EQ((std::vector<std::string>{"BeginEmbedded 42", "BeginPage", "Comment abc 4", "BeginLayer Roads"}),
              p.log);
    // An invisible page draws nothing and gives 0; a refused BeginEmbedded gives 350.
    Context hidden;
    hidden.device->visible = 0;
    EXPECT_EQ(0, NmxPlayerPlayPage(player, 1, &hidden.front));
    EXPECT_EQ(std::vector<std::string>{"BeginEmbedded 42"}, hidden.log);
    Context refused;
    refused.device->embeddedResult = 100;
    EXPECT_EQ(350, NmxPlayerPlayAll(player, &refused.front));
    NmxPlayerFree(player);
}

TEST(NmxPlayer, StoredPagePopsItsMappingWhenThePageFails) {
    testsupport::MessageBoxRecorder boxes;  // the block store may tell about its set-up
    MemInit();
    ASSERT_TRUE(BlkStoreInit());
    Sample s = Write(1, 2);
    {
        std::ofstream out("stored_page.bin", std::ios::binary);
        out.write(reinterpret_cast<const char *>(s.bytes.data()),
                  static_cast<std::streamsize>(s.bytes.size()));
    }
    const BlockId id = BlkAddFileName("stored_page.bin");
    ASSERT_NE(0u, id);
    const WorldRect destination = {0, 1000, 1000, 0};
    for (int page : {1, 2}) {
        Context c;
        EXPECT_EQ(page == 1 ? 0 : 350, NmxPlayStoredPage(id, page, &destination, &c.front));
        ASSERT_GE(c.log.size(), 3u);
        EXPECT_EQ("PushMapping [-100 2000 3000 -50] [0 1000 1000 0]", c.log[0]);
        EXPECT_EQ("BeginEmbedded " + std::to_string(id), c.log[1]);
        EXPECT_EQ("PopMapping", c.log.back());
    }
    Context c;
    EXPECT_EQ(100, NmxPlayStoredPage(0, 1, &destination, &c.front));
    EXPECT_EQ(100, NmxPlayStoredPage(id, 1, nullptr, &c.front));
    BlkRelease(id);
    BlkStoreTerm();
}

/* The chunk reader over a metafile that starts at byte 1000 of its file: positions count
 * from the metafile, strings always end inside the caller's buffer, copies go in pieces
 * of at most 8192 bytes. */
TEST(NmxChunkReader, PositionsStringsAndCopies) {
    MemInit();
    Bytes file(1000, 0xEE);
    const Bytes riff = {'R', 'I', 'F', 'F', 26, 0, 0,   0,   'N', 'M', 'X', '1', 'x', 't', 'n', 't',
                        12,  0,   0,   0,   10, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    file.insert(file.end(), riff.begin(), riff.end());
    file.resize(file.size() + 20000, 7);
    BytesStream in(file);
    HMMIO h = static_cast<HMMIO>(in.m.file);
    mmioSeek(h, 1000, SEEK_SET);
    NmxChunkReader reader(in.m);
    EXPECT_EQ(0, reader.Tell());
    EXPECT_EQ(20, reader.Seek(20));
    EXPECT_EQ(1020, mmioSeek(h, 0, SEEK_CUR));
    ASSERT_EQ(0, reader.Enter(NMX_XTNT, 12));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    char *whole = nullptr;
    ASSERT_EQ(0, reader.ReadString(buffer, sizeof buffer, &whole));
    EXPECT_STREQ("abc", buffer) << "the buffer keeps its terminator";
    ASSERT_NE(nullptr, whole);
    EXPECT_STREQ("abcdefghij", whole);
    delete[] whole;
    EXPECT_EQ(0, reader.Leave(NMX_XTNT));
    EXPECT_NE(0, reader.Leave(NMX_XTNT)) << "nothing left to leave";
    EXPECT_NE(0, reader.Enter(NMX_PAGE, 12)) << "a chunk of another kind";
    EXPECT_EQ(0, reader.Depth());
    // Copies of 20000 bytes: 8192, 8192 and 3616.
    MetaStream out;
    ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out));
    ASSERT_EQ(32, reader.Seek(32));
    EXPECT_EQ(0, reader.CopyToMmio(static_cast<HMMIO>(out.file), 20000));
    EXPECT_EQ(20000, mmioSeek(static_cast<HMMIO>(out.file), 0, SEEK_CUR));
    EXPECT_EQ(301, reader.CopyToMmio(static_cast<HMMIO>(out.file), 10)) << "past the end of the file";
    CloseMetaStream(&out);
    if (out.memory) GlobalFree(out.memory);
}

/* A stream that notes where every read starts. */
struct CountingStream {
    MetaStream inner;
    std::vector<int32_t> reads;
    static int32_t Read(void *f, void *buffer, int32_t count) {
        CountingStream *c = static_cast<CountingStream *>(f);
        c->reads.push_back(c->inner.seek(c->inner.file, SEEK_CUR, 0));
        return c->inner.read(c->inner.file, buffer, count);
    }
    static int32_t Seek(void *f, int32_t origin, int32_t offset) {
        CountingStream *c = static_cast<CountingStream *>(f);
        return c->inner.seek(c->inner.file, origin, offset);
    }
    static int32_t Write(void *, const void *, int32_t) { return -1; }
    MetaStream Stream() { return {META_KIND_STDIO, this, nullptr, nullptr, Read, Seek, Write, 0}; }
};

/* Two records drawing one image read its 'imag' list once. */
TEST(NmxPlayer, AnImageDrawnTwiceIsReadOnce) {
    MemInit();
    for (const Variant &v : kVariants) {
        const Sample s = Write(v.wide, v.platform);
        // The image list, found in the bytes: "LIST", size, "imag".
        int32_t list = -1;
        for (size_t i = 12; i + 12 <= s.bytes.size() && list < 0; ++i)
            if (std::memcmp(&s.bytes[i], "LIST", 4) == 0 && std::memcmp(&s.bytes[i + 8], "imag", 4) == 0)
                list = static_cast<int32_t>(i);
        ASSERT_GT(list, 0);
        BytesStream in(s.bytes);
        CountingStream counting = {in.m, {}};
        MetaStream stream = counting.Stream();
        NmxPlayer *player = NmxPlayerCreate(&stream);
        ASSERT_NE(nullptr, player);
        Context c;
        EXPECT_EQ(0, NmxPlayerPlayAll(player, &c.front));
        EXPECT_EQ(2, std::count_if(c.log.begin(), c.log.end(),
                                   [](const std::string &l) { return l.compare(0, 9, "DrawImage") == 0; }));
        EXPECT_EQ(1, std::count(counting.reads.begin(), counting.reads.end(), list));
        NmxPlayerFree(player);
    }
}

/* Keeps the mask of the last image drawn. */
class MaskKeeper : public Recorder {
public:
    using Recorder::Recorder;
    Bytes mask;
    int32_t width = 0, height = 0, stride = 0;
    int DrawImage(const UdxStyle *, UdxImage *image, int, const WorldRect *, const AffineMatrix *,
                  const WorldRect *, int32_t, int32_t) override {
        BmpImage *m = nullptr;
        UdxGetImageBitmapAndMask(image, &m);
        if (m) {
            width = m->width, height = m->height, stride = m->stride;
            mask.assign(m->pixels, m->pixels + m->size);
        }
        return 0;
    }
};

/* The offset of the "RI" form in the first 'mask' chunk of a 32-bit file, 0 for none. */
size_t StoredMaskAt(const Bytes &b) {
    for (size_t i = 12; i + 64 <= b.size(); ++i)
        if (std::memcmp(&b[i], "mask", 4) == 0)
            for (size_t k = i + 8; k < i + 24; ++k)
                if (b[k] == 'R' && b[k + 1] == 'I') return k;
    return 0;
}

uint32_t Le32At(const Bytes &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The mask of a drawing object's image travels in the 'mask' chunk: packed (storage
// flag 255) when its runs take less room than its rows, plain otherwise, and either
// way it plays back pixel for pixel. Packed rows without a packed size, or past their
// chunk, read as no mask.
TEST(NmxPlayer, AnObjectImagesMaskComesBackPackedOrPlain) {
    MemInit();
    const struct {
        int32_t width, height;
        uint32_t version;
    } cases[] = {{600, 100, 255}, {40, 8, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        UdxImage *object = UdxCreateImage(BMP_GREY, nullptr, c.width, c.height, 0, 0);
        BmpImage *cover = BmpCreate(BMP_MONO, c.width, c.height, 0, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(cover, nullptr);
        // A slanting band 50 pixels wide: one set run per row.
        BmpFillBytes(cover, 0);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 3 * y; x < 3 * y + 50 && x < c.width; ++x)
                BmpPixelAddress(cover, 0, y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ASSERT_TRUE(UdxSetImageMask(object, cover, nullptr));
        BmpDestroy(cover);
        BmpImage *set = nullptr;
        UdxGetImageBitmapAndMask(object, &set);
        ASSERT_NE(set, nullptr);
        const Bytes want(set->pixels, set->pixels + set->size);

        int blocks = 0;
        const Bytes bytes =
            WriteImagePage(object, 77, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)), 0, 1, &blocks);
        UdxReleaseImage(object);
        const size_t at = StoredMaskAt(bytes);
        ASSERT_NE(at, 0u);
        EXPECT_EQ(Le32At(bytes, at + 18), c.version);  // the header's version word

        // The front owns its device: what the device kept is copied out before it goes.
        struct Seen {
            int32_t width = 0, height = 0;
            Bytes mask;
        };
        auto play = [&](const Bytes &file) {
            Seen seen;
            BytesStream in(file);
            MetaStream stream = in.m;
            NmxPlayer *player = NmxPlayerCreate(&stream);
            EXPECT_NE(nullptr, player);
            if (!player) return seen;
            std::vector<std::string> log;
            MaskKeeper *keeper = new MaskKeeper(&log);
            UdxFront front{keeper};
            keeper->front = &front;
            NmxPlayerPlayAll(player, &front);
            NmxPlayerFree(player);
            seen.width = keeper->width;
            seen.height = keeper->height;
            seen.mask = keeper->mask;
            return seen;
        };
        const Seen back = play(bytes);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.mask == want);

        // Damage: plain rows marked packed (no packed size), or packed rows whose packed
        // size runs past the chunk.
        Bytes bent = bytes;
        if (c.version == 1)
            bent[at + 18] = 255;
        else
            bent[at + 14 + 33] = 0x7F;  // the reserved word (packed size) grows by 32512
        EXPECT_TRUE(play(bent).mask.empty());
    }
}


// Reads, while the image is drawn, the stored file its link names, as a printer driver
// would.
class LinkReader : public Recorder {
public:
    using Recorder::Recorder;
    struct Seen {
        int32_t link = 0;
        DWORD user = 0;
        Bytes bytes;
    };
    std::vector<Seen> seen;
    int DrawImage(const UdxStyle *, UdxImage *image, int, const WorldRect *, const AffineMatrix *,
                  const WorldRect *, int32_t, int32_t) override {
        Seen s;
        UdxGetImageLink(image, &s.link, nullptr, 0);
        if (s.link != 0) {
            BlkGetUserValue(static_cast<BlockId>(s.link), &s.user);
            const LONG size = BlkGetSize(static_cast<BlockId>(s.link));
            HMMIO file = BlkOpen(static_cast<BlockId>(s.link), 0);
            if (file && size > 0) {
                s.bytes.resize(static_cast<size_t>(size));
                if (BlkRead(file, s.bytes.data(), size) != size) s.bytes.clear();
            }
            if (file) BlkClose(file);
        }
        seen.push_back(s);
        return 0;
    }
};

// The file an image is linked to goes into the metafile with it and comes back as a
// block-store entry of the same bytes: a view of the stream when the player reads a
// Windows file through a multimedia stream, a temporary copy when it reads through the
// standard library. The device may read the link while it draws; the records after it
// still play.
TEST(NmxPlayer, AnImagesLinkedFileComesBackAsAStoreEntryOfItsBytes) {
    MemInit();
    ASSERT_TRUE(BlkStoreInit());
    Bytes linked;
    for (int i = 0; i < 3000; ++i) linked.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    BlockId linkId = 0;
    HMMIO held = BlkCreateTempFile(&linkId, 0);
    ASSERT_NE(held, nullptr);
    BlkWrite(held, linked.data(), static_cast<LONG>(linked.size()));
    BlkClose(held);
    UdxImage *object = UdxCreateImage(BMP_GREY, nullptr, 8, 8, 0, 0);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(UdxSetImageLink(object, static_cast<int32_t>(linkId), "photo.tif", 9));

    const uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    int blocks = 0;
    const Bytes bytes = WriteImagePage(object, key, key, linkId, 2, &blocks);
    ASSERT_EQ(blocks, 2) << "the image and its linked file, once each";
    UdxReleaseImage(object);
    BlkRelease(linkId);

    char path[MAX_PATH];
    GetFullPathNameA("linked_image.nmx", MAX_PATH, path, nullptr);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const bool standard : {false, true}) {
        SCOPED_TRACE(standard ? "standard library" : "multimedia");
        BytesStream in(bytes);
        MetaStream stream = in.m;
        MetaStream file = {};
        if (standard) {
            ASSERT_TRUE(OpenMetaStream(path, META_KIND_STDIO, 1, &file));
        }
        NmxPlayer *player = NmxPlayerCreate(standard ? &file : &stream);
        ASSERT_NE(nullptr, player);
        std::vector<std::string> log;
        LinkReader *reader = new LinkReader(&log);
        UdxFront front{reader};
        reader->front = &front;
        NmxPlayerPlayAll(player, &front);
        const std::vector<LinkReader::Seen> seen = reader->seen;
        ASSERT_EQ(seen.size(), 2u) << "both images drawn";
        EXPECT_NE(seen[0].link, 0);
        EXPECT_EQ(seen[1].link, seen[0].link) << "one entry per linked file";
        for (const auto &s : seen) {
            EXPECT_TRUE(s.bytes == linked);
            EXPECT_EQ(s.user & 0x40u, 0x40u);
        }
        // A temporary copy has a file of its own; a view has none.
        char name[MAX_PATH] = "";
        EXPECT_EQ(BlkGetFileName(static_cast<BlockId>(seen[0].link), name, sizeof name), standard ? 1 : 0);
        NmxPlayerFree(player);
        // The entry goes with the player.
        EXPECT_EQ(BlkGetSize(static_cast<BlockId>(seen[0].link)), 0);
        if (standard) CloseMetaStream(&file);
    }
    DeleteFileA(path);
    BlkStoreTerm();
}

std::vector<std::string> *g_recordingLog = nullptr;
class RecordingMark : public UdxPassThroughFilter {
public:
    RecordingMark(UdxFront *owner, UdxDevice *next) : UdxPassThroughFilter(owner, next) {
        g_recordingLog->push_back("Recording");
    }
    ~RecordingMark() override { g_recordingLog->push_back("Recorded"); }
};
UdxDevice *MakeRecordingMark(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *) {
    return new RecordingMark(owner, next);
}

/* A context that records draws the page's lenses once for the recording, and each lens
 * asks (through the host callbacks) for what lies beneath it: the page's objects before
 * the lens. Without recording only the drawing pass is made. */
TEST(NmxPlayer, LensesAreRecordedFirstAndDrawTheObjectsBeneathThem) {
    MemInit();
    // A magnifying lens, and an inverting colour lens, which needs no colour of its own.
    const NmxLens magnify = MagnifyingLens();
    NmxLens invert = {};
    invert.kind = 1;
    invert.mode = 3;
    invert.rate = 1000;
    const struct {
        const NmxLens &lens;
        const char *shown;
    } lenses[] = {{magnify, " lens 2 20"}, {invert, " lens 1 3"}};
    for (const auto &l : lenses)
        for (int wide : {0, 1}) {
            const Bytes bytes = WriteLensPage(wide, l.lens);
            for (int records : {0, 1}) {
                SCOPED_TRACE(std::string(l.shown) + " " + std::to_string(wide) + "/" +
                             std::to_string(records));
                BytesStream in(bytes);
                NmxPlayer *player = NmxPlayerCreate(&in.m);
                ASSERT_NE(nullptr, player);
                Context c;
                c.device->acceptsRecording = records;
                g_recordingLog = &c.log;
                const UdxFilterMaker previous = UdxRegisterFilter(UDX_FILTER_RECORDING, MakeRecordingMark);
                EXPECT_EQ(0, NmxPlayerPlayPage(player, 1, &c.front));
                UdxRegisterFilter(UDX_FILTER_RECORDING, previous);
                const std::string a = "PolyCurve fill=1:5/255,0,0 n=2 0,0:0 25400,25400:1 [0 25400 25400 0]";
                const std::string lens =
                    std::string("PolyCurve fill=1:5/255,0,0 n=2 2540,0:0 25400,25400:1 [0 25400 25400 0]") +
                    l.shown;
                const std::string b =
                    "PolyCurve fill=1:5/255,0,0 n=2 5080,0:0 25400,25400:1 [0 25400 25400 0]";
                std::vector<std::string> want = {"BeginEmbedded 0", "BeginPage"};
                if (records) want.insert(want.end(), {"Recording", lens, a, "Beneath 1", "Recorded"});
                want.insert(want.end(), {a, lens, a, "Beneath 1", b, "EndPage"});
                EXPECT_EQ(want, c.log);
                NmxPlayerFree(player);
            }
        }
}

/* A procedure that draws itself through its container stops at the nesting limit; the
   page says that the refused level was left out. */
TEST(NmxPlayer, AProcedureDrawingItselfStopsAtTheDepthLimit) {
    MemInit();
    Sample s = Write(1, 2, 0, true);
    BytesStream in(s.bytes);
    NmxPlayer *player = NmxPlayerCreate(&in.m);
    ASSERT_NE(nullptr, player);
    Context c;
    EXPECT_EQ(NMX_RECORDS_DROPPED, NmxPlayerPlayPage(player, 1, &c.front));
    int inside = 0, refused = 0;
    for (const std::string &line : c.log) {
        inside += line == "Comment inside 7";
        refused += line == "Container 2 0";
    }
    EXPECT_GT(inside, 10);
    EXPECT_LT(inside, 100);
    EXPECT_GE(refused, 1);
    EXPECT_EQ("EndPage", c.log.back());
    NmxPlayerFree(player);
}

/* A callback device that draws text streams itself gets the stream and not the text
 * object after it; other devices get both. */
// A paragraph's alignment byte: 0 to 5 as stored; 255 (what files hold for "every line
// justified" from before 5 was stored) and any other value read as left.
TEST(NmxPlayer, ParagraphAlignmentsReadAsStored) {
    MemInit();
    const Sample s = Write(1, 2);
    // Section 4 of the paragraph record (number, 16-bit length 4, the byte), then section 5.
    const uint8_t section[] = {4, 4, 0, 2, 5};
    auto at = std::search(s.bytes.begin(), s.bytes.end(), std::begin(section), std::end(section));
    ASSERT_NE(at, s.bytes.end());
    ASSERT_EQ(std::search(at + 1, s.bytes.end(), std::begin(section), std::end(section)), s.bytes.end());
    const size_t offset = static_cast<size_t>(at - s.bytes.begin()) + 3;
    const struct {
        uint8_t stored;
        int read;
    } cases[] = {{0, 0}, {4, 4}, {5, 5}, {6, 0}, {255, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        Bytes bytes = s.bytes;
        bytes[offset] = c.stored;
        BytesStream in(bytes);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context ctx;
        EXPECT_EQ(0, NmxPlayerPlayPage(player, 1, &ctx.front));
        std::vector<std::string> want = s.expected;
        for (std::string &call : want) {
            const size_t align = call.rfind("Paragraph ", 0) == 0 ? call.find(" align 2 ") : std::string::npos;
            if (align != std::string::npos) call.replace(align, 9, " align " + std::to_string(c.read) + " ");
        }
        EXPECT_TRUE(SameCalls(want, ctx.log));
        NmxPlayerFree(player);
    }
}

TEST(NmxPlayer, CallbackDevicesDrawingTextStreamsSkipTheTextObject) {
    MemInit();
    Sample s = Write(1, 2);
    for (int itself : {0, 1}) {
        BytesStream in(s.bytes);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context c;
        c.device->deviceType = UDX_DEV_CALLBACK;
        c.device->textStreams = itself;
        EXPECT_EQ(0, NmxPlayerPlayPage(player, 1, &c.front));
        std::vector<std::string> want = s.expected;
        if (itself)
            for (const char *gone : {"BeginTextObject 3", "EndTextObject"})
                want.erase(std::find(want.begin(), want.end(), gone));
        EXPECT_EQ(want, c.log) << itself;
        NmxPlayerFree(player);
    }
}

}  // namespace
