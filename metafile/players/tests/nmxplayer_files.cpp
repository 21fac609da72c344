// The binary metafile player on damaged and crafted files: mutations of writer files,
// groups without their end, and the files Python writes from the format's description
// (fixtures/nmx_crafted.py).
#include "metafile/players/tests/nmxplayer_testkit.h"

namespace {

using namespace nmxtest;

/* Byte flips, truncations and rewritten offsets of writer files: every one is refused
 * or played without a crash, and playing always ends. */
TEST(NmxPlayer, MutatedFilesNeverCrash) {
    MemInit();
    int created = 0;
    // The writer's pages, and lens pages played into a context that records (object
    // lists and placements).
    std::vector<Bytes> sources;
    for (const Variant &v : kVariants) sources.push_back(Write(v.wide, v.platform).bytes);
    for (int wide : {0, 1}) sources.push_back(WriteLensPage(wide, MagnifyingLens()));
    // One sound play first, so that services that keep blocks for the process have them.
    for (size_t source = 0; source < sources.size(); ++source) {
        BytesStream in(sources[source]);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        Context c;
        c.device->acceptsRecording = source >= 4;
        NmxPlayerPlayAll(player, &c.front);
        NmxPlayerFree(player);
    }
    const uint32_t handles = MemGetHandleCount();
    const int rounds = testsupport::CampaignCases(80, 100000 / static_cast<int>(sources.size()) + 1);
    for (size_t source = 0; source < sources.size(); ++source) {
        const bool lenses = source >= 4;
        for (int n = 0; n < rounds; ++n) {
            // Each case makes its damage from its own number, so the long run can share them out.
            const uint64_t index = source * static_cast<uint64_t>(rounds) + static_cast<uint64_t>(n);
            if (!testsupport::CampaignRunsCase(static_cast<int>(index))) continue;
            std::mt19937 random(12345u + static_cast<uint32_t>(index));
            Bytes b = sources[source];
            const int what = n % 4;
            if (what == 3) {  // blocks inserted, copied or cut, lengths extreme, bits, bytes
                testsupport::CaseRng anywhere(source * 1000003u + static_cast<uint64_t>(n));
                testsupport::Mutate(b, anywhere);
            } else if (what == 0) {
                for (int k = 0; k < 1 + n % 4; ++k)
                    b[random() % b.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            } else if (what == 1) {
                b.resize(random() % b.size());
            } else {
                const size_t at = random() % (b.size() - 4);
                const int32_t value = static_cast<int32_t>(random() % (b.size() + 64)) - 32;
                std::memcpy(&b[at], &value, 4);
            }
            BytesStream in(b);
            NmxPlayer *player = NmxPlayerCreate(&in.m);
            if (!player) {
                EXPECT_HEAPS_SOUND("source " << source << " mutation " << n);
                continue;
            }
            ++created;
            Context c;
            c.device->acceptsRecording = lenses;
            NmxPlayerPlayAll(player, &c.front);
            WorldRect r;
            NmxPlayerGetInfo(player, 1, &r);
            NmxPlayerGetExtent(player, &r);
            NmxPlayerFree(player);
            EXPECT_HEAPS_SOUND("source " << source << " mutation " << n);
        }
    }
    EXPECT_GT(created, 100);
    EXPECT_EQ(handles, MemGetHandleCount()) << "every memory block the players took is given back";
}

Bytes ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* A file played into the binary metafile recorder is recorded whole: groups that have no
 * end record (the crafted group files) are closed with their page, so the recording's
 * RIFF size is set and it opens and plays again. A page its context cannot end fails the
 * play. */
TEST(NmxPlayer, GroupsWithoutTheirEndStillRecordAWholeFile) {
    MemInit();
    ASSERT_NE(0, UdxStartMetafiles());
    for (const char *name : {"w16_groups.nmx", "w32_groups.nmx"}) {
        SCOPED_TRACE(name);
        const Bytes source = ReadFile(name);
        ASSERT_GT(source.size(), 12u) << "the Python fixture writes the cases first";
        BytesStream in(source);
        NmxPlayer *player = NmxPlayerCreate(&in.m);
        ASSERT_NE(nullptr, player);
        MetaStream out;
        ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out));
        UdxBinaryMetafileDeviceData data = {};
        data.stream = &out;
        data.wide = 1;
        UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &data);
        ASSERT_NE(nullptr, recorder);
        EXPECT_EQ(0, NmxPlayerPlayAll(player, recorder));
        UdxDestroy(recorder);
        NmxPlayerFree(player);
        CloseMetaStream(&out);
        ASSERT_NE(nullptr, out.memory);
        const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(out.memory));
        ASSERT_NE(nullptr, bytes);
        uint32_t riffSize = 0;
        std::memcpy(&riffSize, bytes + 4, 4);
        GlobalUnlock(out.memory);
        EXPECT_GT(riffSize, 100u);
        MetaStream again;
        ASSERT_TRUE(OpenMetaStream(out.memory, META_MEMORY_STREAM, 1, &again));
        NmxPlayer *reread = NmxPlayerCreate(&again);
        EXPECT_NE(nullptr, reread) << "the recording opens again";
        Context c;
        EXPECT_EQ(0, NmxPlayerPlayAll(reread, &c.front));
        EXPECT_EQ(c.log.back(), "EndPage");
        NmxPlayerFree(reread);
        CloseMetaStream(&again);
        GlobalFree(out.memory);
    }
    Sample s = Write(1, 2);
    BytesStream in(s.bytes);
    NmxPlayer *player = NmxPlayerCreate(&in.m);
    ASSERT_NE(nullptr, player);
    Context refusing;
    refusing.device->failKind = "EndPage";
    EXPECT_NE(0, NmxPlayerPlayPage(player, 1, &refusing.front));
    NmxPlayerFree(player);
    UdxStopMetafiles();
}

/* The files of fixtures/nmx_crafted.py, each with the calls it must give. */
TEST(NmxPlayer, CraftedFilesFollowTheReadersRules) {
    MemInit();
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("w??_*.nmx", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do names.push_back(found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    ASSERT_GE(names.size(), 20u) << "the Python fixture writes the cases first";
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::ifstream in(name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ifstream text(name.substr(0, name.size() - 4) + ".txt");
        std::string first, line;
        std::getline(text, first);
        std::vector<std::string> expected;
        while (std::getline(text, line)) expected.push_back(line);
        BytesStream stream(bytes);
        NmxPlayer *player = NmxPlayerCreate(&stream.m);
        if (first == "refused") {
            EXPECT_EQ(nullptr, player);
            NmxPlayerFree(player);
            continue;
        }
        ASSERT_NE(nullptr, player);
        Context c;
        c.device->visible = first.find("hidden") == std::string::npos;
        EXPECT_EQ(std::atoi(first.c_str() + 5), NmxPlayerPlayPage(player, 1, &c.front));
        EXPECT_EQ(expected, c.log);
        NmxPlayerFree(player);
    }
}

}  // namespace
