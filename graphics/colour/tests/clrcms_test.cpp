// The colour-management hookup with the empty engine: settings, slots, intents,
// the profile read from files written by fixtures/profile_writer.py, and the row
// conversions that fall back to the plain formulas.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcmsrecord.h"
#include "graphics/colour/clrcolor.h"
#include "base/base.h"
#include "testsupport/colourenv.h"
#include "testsupport/privreg.h"
#include "resources/resource.h"

namespace {

std::string ProfileDir() { return colourtest::WorkDir() + "\\profiles"; }

class CmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
    }
    void TearDown() override { CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD); }
    // Puts a profile written by the Python writer into the colour directory.
    void UseProfile(const std::string &name) {
        const std::string data = colourtest::ReadFile(ProfileDir() + "\\" + name);
        ASSERT_FALSE(data.empty()) << name;
        colourtest::WriteFile(config_.colour() + "\\" + name, data.data(), data.size());
        config_.AppendIni("[ColorManagement]\r\nProfile=" + name + "\r\n");
        CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
    }
    colourtest::ColourConfig config_;
};

TEST_F(CmsTest, WithoutTheEngineFileEveryCreationShowsTheMessage) {
    DeleteFileA((config_.colour() + "\\CMSLibSF").c_str());
    EXPECT_EQ(CmsCreateSettings(), nullptr);
    EXPECT_EQ(CmsCreateSettings(), nullptr);
    ASSERT_EQ(config_.boxes.boxes().size(), 2u);
    char text[512];
    wsprintfA(text, LoadStr(IDS_CMS_ENGINE_MISSING), "CMSLibSF", config_.colour().c_str());
    EXPECT_EQ(config_.boxes.boxes()[1].text, text);
    EXPECT_EQ(config_.boxes.boxes()[1].caption, "");
    EXPECT_EQ(config_.boxes.boxes()[1].style & MB_TASKMODAL, UINT(MB_TASKMODAL));
    EXPECT_EQ(CmsGetUserCount(), 0);
}

// Without a configuration and without the resource library, a CMYK conversion without
// settings still converts by the formula, and what it tells the user comes through the
// message-box seam with a text. The empty machine registry is the process's own, so a
// configuration the prefix holds (the main job's) is not found.
TEST(CmsWithoutSetup, CmykConversionTellsWithText) {
    testsupport::PrivateMachineRegistry machine;
    ASSERT_TRUE(machine.active());
    testsupport::MessageBoxRecorder boxes;
    CfgResetForTest();
    CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
    ClrColor black, rgb = colourtest::Make(0, 9, 9, 9, 9);
    ClrInitCmykBlack(&black);
    ClrConvert(&rgb, CLR_RGB, &black);
    EXPECT_EQ(rgb.model, CLR_RGB);
    EXPECT_EQ(rgb.comp[0] | rgb.comp[1] | rgb.comp[2], 0);
    ASSERT_FALSE(boxes.boxes().empty());
    for (const testsupport::RecordedBox &box : boxes.boxes()) EXPECT_FALSE(box.text.empty()) << box.caption;
    CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
    CfgResetForTest();
}

TEST_F(CmsTest, CreationSlotsIntentsAndTheUseCount) {
    config_.AppendIni("[ColorManagement]\r\nGamutColor=x5,1,2,3\r\n");
    CmsSettings *a = CmsCreateSettings();
    ASSERT_NE(a, nullptr);
    for (int slot = 0; slot < CMS_SLOT_COUNT; ++slot) EXPECT_EQ(a->slot[slot], slot == 23 ? 1 : 0) << slot;
    EXPECT_EQ(a->displayProof, 0);
    const ClrColor *gamut = CmsGetGamutColor();
    EXPECT_EQ(gamut->model, CLR_RGB);
    EXPECT_EQ(gamut->comp[CLR_RED], 1);
    EXPECT_EQ(gamut->comp[CLR_BLUE], 3);

    struct Case {
        int slot, mode, expected;
    } cases[] = {{3, 2, 1}, {1, 2, 2}, {4, 2, 2}, {23, 0, 1}, {23, 2, 1}, {5, 1, 1}, {5, 0, 0}, {6, 7, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(CmsSetSlot(a, c.slot, c.mode), 1);
        EXPECT_EQ(a->slot[c.slot], c.expected) << c.slot << " " << c.mode;
    }
    // Tables that cannot be built leave the mode and the conversion plain.
    uint8_t pixel[4] = {10, 20, 30, 0}, out[4] = {};
    EXPECT_EQ(CmsRgbToDisplayRgb(a, out, pixel, 1, 1), 0);
    EXPECT_EQ(0, std::memcmp(out, pixel, 3));

    EXPECT_EQ(CmsSwapRenderMode(1), 0);
    EXPECT_EQ(CmsSetIntent(a, 1), 0);
    EXPECT_EQ(a->intent, 0);
    EXPECT_EQ(CmsGetIntent(nullptr), 0);
    CmsSetRenderMode(2);
    EXPECT_EQ(CmsGetIntent(a), 1);
    CmsRestoreRenderMode();
    EXPECT_EQ(CmsGetIntent(nullptr), 1);
    EXPECT_EQ(CmsSetIntent(a, 0), 0);
    EXPECT_EQ(CmsGetIntent(a), 0);

    CmsSettings *b = CmsCreateSettings();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CmsGetUserCount(), 2);
    const std::string transformFile = config_.colour() + "\\" + LoadStr(IDS_CMS_FILE_2);
    colourtest::WriteFile(transformFile, "x", 1);
    EXPECT_EQ(CmsDestroySettings(a), 1);
    EXPECT_EQ(CmsGetUserCount(), 1);
    EXPECT_NE(GetFileAttributesA(transformFile.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CmsDestroySettings(b), 1);
    EXPECT_EQ(CmsGetUserCount(), 0);
    EXPECT_EQ(GetFileAttributesA(transformFile.c_str()), INVALID_FILE_ATTRIBUTES);
    char written[64];
    GetPrivateProfileStringA("ColorManagement", "GamutColor", "", written, sizeof written, config_.Ini().c_str());
    EXPECT_EQ(std::string(written), std::string(LoadStr(IDS_CLR_MODEL_NAME_5)) + ",1,2,3," +
                                        LoadStr(IDS_PAL_TYPE_NAME_5));
    EXPECT_TRUE(config_.boxes.boxes().empty());
}

TEST_F(CmsTest, ProfileHeaderStatesAndChunks) {
    EXPECT_EQ(CmsProfileProofKind(), 0);
    EXPECT_EQ(CmsProfileProofKind(), 0);
    EXPECT_EQ(CmsCmykSideUsable(), 1);
    char name[MAX_PATH];
    EXPECT_EQ(CmsReadProfileSetting(name), 0);

    UseProfile("good.prof");
    EXPECT_EQ(CmsReadProfileSetting(name), 1);
    EXPECT_EQ(CmsGetProfileName(name), 1);
    EXPECT_STREQ(name, "First Second");
    EXPECT_EQ(CmsRgbSideUsable(), 1);
    EXPECT_EQ(CmsCmykSideUsable(), 0);
    EXPECT_EQ(CmsProfileProofKind(), 1);
    // Without the CMYK side the gamut check leaves its output alone.
    uint8_t in[3] = {1, 2, 3}, out[3] = {9, 9, 9};
    EXPECT_EQ(CmsCheckGamut(out, in), 1);
    EXPECT_EQ(out[0], 9);

    char path[MAX_PATH];
    ASSERT_EQ(CmsGetProfilePath(path), 1);
    HMMIO file;
    int readOnly;
    ASSERT_EQ(CmsOpenProfileFile(path, &file, &readOnly), 0);
    const std::string extracted = colourtest::WorkDir() + "\\t004.out";
    EXPECT_EQ(CmsExtractChunk(file, "T004", extracted.c_str()), 0);
    EXPECT_EQ(CmsExtractChunk(file, "T099", extracted.c_str()), -5);
    mmioClose(file, 0);
    EXPECT_EQ(colourtest::ReadFile(extracted), colourtest::ReadFile(ProfileDir() + "\\t004.bin"));

    struct Case {
        const char *file;
        int open, header;
    } cases[] = {{"proof.prof", 0, 0}, {"nohdr.prof", 0, -5}, {"short.prof", 0, -5}, {"other.prof", -17, -5},
                 {"none.prof", -13, -5}};
    for (const Case &c : cases) {
        const std::string data = colourtest::ReadFile(ProfileDir() + "\\" + c.file);
        colourtest::WriteFile(config_.colour() + "\\" + c.file, data.data(), data.size());
        const std::string full = data.empty() ? config_.colour() + "\\missing.prof" : config_.colour() + "\\" + c.file;
        HMMIO f = nullptr;
        EXPECT_EQ(CmsOpenProfileFile(full.c_str(), &f, &readOnly), c.open) << c.file;
        CmsProfileHeader header;
        EXPECT_EQ(CmsReadProfileHeader(f, &header), c.header) << c.file;
        if (f) mmioClose(f, 0);
    }
}

TEST_F(CmsTest, ProofProfileAndMissingHeader) {
    UseProfile("proof.prof");
    EXPECT_EQ(CmsRgbSideUsable(), 0);
    EXPECT_EQ(CmsCmykSideUsable(), 1);
    EXPECT_EQ(CmsProfileProofKind(), 0);
    // Proofing through RGB still ends in the plain formula with the empty engine.
    uint8_t rgb[4] = {0, 0, 255, 0}, cmyk[4] = {};
    EXPECT_EQ(CmsRgbRowsToCmyk(nullptr, cmyk, rgb, 1, 1), 1);
    EXPECT_EQ(0, std::memcmp(cmyk, "\x00\xff\xff\x00", 4));
    config_.WriteIni(colourtest::ReadFile(config_.Ini()) + "");
    UseProfile("nohdr.prof");
    EXPECT_EQ(CmsCmykSideUsable(), 1);
}

// The side states and the proof kind are read once per settings change: a profile that
// appears without a settings change is not looked for again, a write through the library
// is seen at once, and a write from outside once the settings file is looked at again.
TEST_F(CmsTest, TheProfileIsReadOncePerSettingsChange) {
    struct Answers {
        int rgb, cmyk, proof;
        bool operator==(const Answers &o) const { return rgb == o.rgb && cmyk == o.cmyk && proof == o.proof; }
    };
    const auto ask = [] { return Answers{CmsRgbSideUsable(), CmsCmykSideUsable(), CmsProfileProofKind()}; };
    // What a fresh read answers, for comparison with the kept answers.
    const auto fresh = [&ask] {
        CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
        return ask();
    };
    const auto copyProfile = [this](const char *from, const char *to) {
        const std::string data = colourtest::ReadFile(ProfileDir() + "\\" + from);
        ASSERT_FALSE(data.empty()) << from;
        colourtest::WriteFile(config_.colour() + "\\" + to, data.data(), data.size());
    };
    const std::string base = colourtest::ReadFile(config_.Ini());
    config_.WriteIni(base + "[ColorManagement]\r\nProfile=late.prof\r\n");
    CfgNoteSettingsWritten();
    CmsSetSideStatesForTest(CMS_SIDE_UNREAD, CMS_SIDE_UNREAD);
    const Answers none = {1, 1, 0};
    EXPECT_TRUE(ask() == none);
    // The missing profile is remembered: its file appearing is no settings change.
    copyProfile("proof.prof", "late.prof");
    EXPECT_TRUE(ask() == none);
    // A write the library is told of is seen at once.
    CfgNoteSettingsWritten();
    const Answers proof = {0, 1, 0};
    EXPECT_TRUE(ask() == proof);
    EXPECT_TRUE(fresh() == proof);
    // Another program names another profile: seen once the file is looked at again.
    // (The name's length differs, so the file's size does too.)
    copyProfile("good.prof", "second.good.prof");
    config_.WriteIni(base + "[ColorManagement]\r\nProfile=second.good.prof\r\n");
    Sleep(CFG_SETTINGS_LOOK_MS + 50);
    const Answers good = {1, 0, 1};
    EXPECT_TRUE(ask() == good);
    // Kept answers stay those of a fresh read while nothing changes.
    EXPECT_TRUE(ask() == good);
    EXPECT_TRUE(fresh() == good);
    // A profile removed from the settings by the library's own writer is seen at once.
    char ini[MAX_PATH];
    CfgGetAppIniPath(ini, sizeof ini);
    WritePrivateProfileStringA("ColorManagement", "Profile", "late.prof", ini);
    CfgNoteSettingsWritten();
    EXPECT_TRUE(ask() == proof);
    // Under a hold (a drawing call's) the file is looked at once: an outside write shows
    // after the hold ends, one the library is told of at once.
    {
        CfgSettingsHold hold;
        EXPECT_TRUE(ask() == proof);
        // Wine's profile cache knows a file by its write time, which the file system keeps
        // in clock ticks of a few milliseconds: an outside write in the tick of the
        // library's own write just above would leave the cache's stale copy in use.
        Sleep(50);
        config_.WriteIni(base + "[ColorManagement]\r\nProfile=second.good.prof\r\n");
        Sleep(CFG_SETTINGS_LOOK_MS + 50);
        CfgSettingsHold inner;
        EXPECT_TRUE(ask() == proof);
    }
    EXPECT_TRUE(ask() == good);
    {
        CfgSettingsHold hold;
        EXPECT_TRUE(ask() == good);
        WritePrivateProfileStringA("ColorManagement", "Profile", "late.prof", ini);
        CfgNoteSettingsWritten();
        EXPECT_TRUE(ask() == proof);
    }
}

TEST_F(CmsTest, DamagedProfilesAreReportedAndReadSafely) {
    const std::string good = colourtest::ReadFile(ProfileDir() + "\\good.prof");
    ASSERT_FALSE(good.empty());
    const std::string path = config_.colour() + "\\damaged.prof";
    const std::string out = config_.colour() + "\\damaged.out";
    uint32_t state = 5;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int reported = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string data = good;
        switch (round % 3) {
        case 0: data.resize(next() % data.size()); break;
        case 1:
            for (int e = 0; e < 4; ++e) data[next() % 140] = static_cast<char>(next());
            break;
        default: {
            // Sizes in the RIFF and chunk headers.
            const size_t at = (next() % 2) ? 4 : 16;
            for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(next());
            break;
        }
        }
        colourtest::WriteFile(path, data.data(), data.size());
        HMMIO file = nullptr;
        int readOnly;
        const int open = CmsOpenProfileFile(path.c_str(), &file, &readOnly);
        ASSERT_TRUE(open == 0 || open == -17);
        CmsProfileHeader header;
        const int read = CmsReadProfileHeader(file, &header);
        const int extract = file ? CmsExtractChunk(file, "T004", out.c_str()) : -5;
        if (file) mmioClose(file, 0);
        if (extract == 0) {
            const std::string copy = colourtest::ReadFile(out);
            ASSERT_LE(copy.size() + 8, data.size());
            ASSERT_NE(data.find(copy), std::string::npos);
        }
        const bool intact = data == good;
        if (!intact && (open != 0 || read != 0 || extract != 0)) ++reported;
        if (round % 3 == 0) {
            ASSERT_TRUE(open != 0 || read != 0 || extract != 0) << round;
        }
        DeleteFileA(out.c_str());
    }
    EXPECT_GT(reported, 1000);
}

TEST_F(CmsTest, RowConversionsOfThePlainWay) {
    uint8_t rgb[4 * 3] = {255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    uint8_t cmyk[12] = {};
    EXPECT_EQ(CmsRgbRowsToCmyk(nullptr, cmyk, rgb, 3, 1), 0);  // fallen back to the formula
    EXPECT_EQ(0, std::memcmp(cmyk, "\0\0\0\0\0\xff\xff\0\0\0\0\xff", 12));
    const uint8_t ink[4] = {100, 0, 0, 200};
    uint8_t back[4] = {};
    EXPECT_EQ(CmsCmykRowsToRgb(nullptr, back, ink, 1, 1), 1);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[1], 55);
    EXPECT_EQ(back[0], 55);

    // Two rows of five pixels: 32 bytes read, 40 written, guards untouched.
    std::vector<uint8_t> source(32 + 4, 0xAA), target(40 + 4, 0x55);
    for (int i = 0; i < 32; ++i) source[i] = static_cast<uint8_t>(i * 7);
    CmsRgbRowsToCmyk(nullptr, target.data(), source.data(), 5, 2);
    EXPECT_EQ(target[40], 0x55);
    std::vector<uint8_t> changed = source;
    for (int i = 15; i < 16; ++i) changed[i] = 0x11;  // padding of the first row
    std::vector<uint8_t> other(44, 0x55);
    CmsRgbRowsToCmyk(nullptr, other.data(), changed.data(), 5, 2);
    EXPECT_EQ(other, target);

    CmsSettings *s = CmsCreateSettings();
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> copy(32, 0);
    EXPECT_EQ(CmsRgbToDisplayRgb(s, copy.data(), source.data(), 5, 2), 1);
    EXPECT_EQ(0, std::memcmp(copy.data(), source.data(), 32));
    EXPECT_EQ(CmsRgbToDisplayRgb(s, copy.data(), copy.data(), 5, 2), 1);
    EXPECT_EQ(0, std::memcmp(copy.data(), source.data(), 32));
    s->slot[1] = 9;  // an unknown mode converts without touching the destination
    std::vector<uint8_t> untouched(32, 3);
    EXPECT_EQ(CmsRgbToDisplayRgb(s, untouched.data(), source.data(), 5, 2), 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 3));
    EXPECT_EQ(CmsDestroySettings(s), 1);

    // Rows for the output paths without a context.
    std::vector<uint8_t> rows(32, 0);
    EXPECT_EQ(ClrConvertRows(nullptr, rows.data(), CLR_RGB, source.data(), CLR_TARGET_OUTPUT_RGB, 5, 2), 1);
    EXPECT_EQ(0, std::memcmp(rows.data(), source.data(), 32));
    std::vector<uint8_t> cmykRows(40, 0), expected(40, 0);
    EXPECT_EQ(ClrConvertRows(nullptr, cmykRows.data(), CLR_RGB, source.data(), CLR_TARGET_OUTPUT_CMYK, 5, 2), 1);
    CmsPlainRgbToCmyk(source.data(), expected.data(), 5, 2);
    EXPECT_EQ(cmykRows, expected);
    EXPECT_EQ(ClrConvertRows(nullptr, rows.data(), CLR_CMY, source.data(), CLR_RGB, 5, 2), 0);
    EXPECT_EQ(ClrConvertRows(nullptr, rows.data(), CLR_RGB, source.data(), CLR_HSB, 5, 2), 0);

    uint8_t lab[4] = {};
    EXPECT_EQ(CmsRgbRowsToLab(nullptr, lab, rgb, 1, 1), 0);
    EXPECT_EQ(CmsLabRowsToRgb(nullptr, lab, rgb, 1, 1), 0);
    EXPECT_EQ(CmsNoConversion(nullptr, lab, rgb, 1, 1), 0);
}

TEST_F(CmsTest, DisplayDescriptionAndWhitePoint) {
    int32_t record[20];
    std::memset(record, 0x7F, sizeof record);
    EXPECT_EQ(CmsInitDisplayDescription(record), 1);
    const int32_t expected[] = {20560, 1024, 328, 0, 4, 884763264, 457414016, 40802188, 768799168, 1535450752,
                                255550560, 386547072, 154618816, 2039465216, 144179, 144179, 144179, 1};
    EXPECT_EQ(0, std::memcmp(record, expected, sizeof expected));
    EXPECT_EQ(record[18], 0x7F7F7F7F);
    EXPECT_EQ(CmsWhitePoint(), 6500);

    // The default settings record starts with the same words; the rest of its 328 bytes
    // is cleared, whatever the caller's memory held.
    ClrCmsRecord settings;
    std::memset(&settings, 0x7F, sizeof settings);
    EXPECT_EQ(ClrDefaultCmsRecord(&settings), 1);
    EXPECT_EQ(0, std::memcmp(&settings, expected, sizeof expected));
    EXPECT_EQ(settings.size, static_cast<int32_t>(sizeof settings));
    for (size_t i = 0; i < sizeof settings.rest; ++i) EXPECT_EQ(settings.rest[i], 0) << "byte " << i;
    EXPECT_EQ(ClrDefaultCmsRecord(nullptr), 0);
    EXPECT_EQ(CmsInitDisplayDescription(nullptr), 0);
}

}  // namespace
