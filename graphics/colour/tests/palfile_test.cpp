// Palette files. fixtures/palfile_ref.py writes the cases (both binary forms, foreign
// and damaged files, both text forms, thousands of mutated files) from the format
// description; this test loads each and writes what it holds, and saves a palette;
// the script then checks both against what a sound reader and writer give.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"
#include "testsupport/heapcheck.h"
#include "graphics/colour/palctx.h"
#include "testsupport/palettetest.h"
#include "graphics/colour/palfile.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

using colourtest::Make;

// Two lowercase digits per byte, high half first: byte 0x1F gives "1f", and size 0 gives an empty
// string. Reading through uint8_t matters, since a signed char above 0x7F would index digits with
// a negative number.
std::string Hex(const void *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t *>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class PalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        // With NORVA_SOURCE_DIR unset, the ink sample is looked for below the current folder.
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        const std::string inks = colourtest::ReadFile(std::string(source ? source : ".") +
                                                      "/graphics/colour/tests/fixtures/inks_sample.txt");
        // The catalogue goes into the test's data folder under its resource name before the
        // context is opened, so it is already there for whatever the context reads.
        colourtest::WriteFile(config_.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), inks.data(), inks.size());
        context_ = PalOpenContext(config_.Ini().c_str(), nullptr, 5);
        ASSERT_NE(context_, nullptr);
        in_ = colourtest::WorkDir() + "\\in\\";
    }
    void TearDown() override { PalCloseContext(context_); }

    // A running total for one test. googletest builds a new fixture object per test, so boxes
    // counted in one do not carry over to the next.
    int Boxes() const { return static_cast<int>(config_.boxes.boxes().size()); }

    // "case NAME RESULT COUNT BOXES" and one "e RECORD NAME" line an entry.
    void Dump(std::ostream &out, const std::string &name, int result, const PalSlot &slot, int boxes) {
        out << "case " << name << " " << result << " " << slot.count << " " << boxes << "\n";
        // If the lock gives null, no entry lines follow, but the header line still carries the
        // slot's count, so the script can see the difference.
        const PalEntry *entries = static_cast<const PalEntry *>(MemLock(slot.entries, 0));
        for (int i = 0; entries != nullptr && i < slot.count; ++i) {
            // The name is written as hex so that spaces and control characters in it cannot split
            // the line. strnlen stops at 32 bytes, which covers a name that fills its field
            // without a terminator.
            out << "e " << Hex(&entries[i].color, 12) << " " << Hex(entries[i].name, strnlen(entries[i].name, 32))
                << "\n";
        }
        MemUnlock(slot.entries);
    }

    int Load(std::ostream &out, const std::string &name, int format) {
        // The boxes are taken as a difference, so each case reports the ones its own load raised
        // and not those of earlier cases.
        const int before = Boxes();
        const int result = PalOpenFile(context_, (in_ + name).c_str(), format);
        Dump(out, name, result, context_->userSlot, Boxes() - before);
        return result;
    }

    palettetest::PaletteConfig config_;
    PalContext *context_ = nullptr;
    std::string in_;
};

TEST_F(PalFileTest, LoadsEveryCaseAndMutation) {
    std::ifstream list(in_ + "cases.txt");
    ASSERT_TRUE(list.good()) << "the Python writer left no cases in " << in_;
    std::ofstream out(colourtest::WorkDir() + "\\loaded.txt");
    std::string name;
    int format = 0, cases = 0;
    // Reads pairs of a name without spaces and a format number. A malformed pair ends the loop
    // just as the end of the file does, and the minimum count below catches a list cut short that
    // way.
    while (list >> name >> format) {
        Load(out, name, format);
        EXPECT_HEAPS_SOUND(name);
        ++cases;
    }
    EXPECT_GE(cases, 10);

    // An older-form fixed palette: the type's prefix and its spaces leave the names.
    ASSERT_TRUE(CopyFileA((in_ + "oldfixed.CPL").c_str(), (config_.data() + "\\" + LoadStr(IDS_PAL_FILE_1)).c_str(),
                          FALSE));
    PalShowType(context_, 7);
    const int fixed = PalGetCount(context_, 1);
    // The result column holds 1 when the palette has at least one entry and 0 otherwise. The box
    // column is fixed at 0 here, not measured.
    Dump(out, "oldfixed", fixed > 0, context_->fixedSlot, 0);

    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((in_ + "mut\\*.CPL").c_str(), &found);
    // The loop below uses the found entry before it asks for another, so a failed search has to
    // stop the test here.
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Listing the full campaign's 100,000 files is no case: the watch times each load alone.
    EXPECT_HEAPS_SOUND("the list of mutations");
    int mutations = 0;
    do {
        Load(out, std::string("mut/") + found.cFileName, PAL_FORMAT_BINARY);
        EXPECT_HEAPS_SOUND(found.cFileName);
        ++mutations;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    EXPECT_GE(mutations, testsupport::CampaignCases(300, 100000));
    // Counts over the whole test: neither the listed cases nor the mutated files may raise a box.
    // A missing file does, as the next test shows.
    EXPECT_EQ(Boxes(), 0);
}

TEST_F(PalFileTest, TheTextCasesOfTheFormats) {
    // Checked here as well as by the script: the values the formats' rules give.
    ASSERT_EQ(PalOpenFile(context_, (in_ + "quoted.PAL").c_str(), PAL_FORMAT_QUOTED), 1);
    ClrColor color;
    char name[PAL_DECORATED_SIZE];
    ASSERT_EQ(PalGetColor(context_, 5, 0, &color, name), 1);
    EXPECT_EQ(color.model, CLR_CMYK_PERCENT);
    const uint8_t cyan[4] = {100, 0, 20, 5};
    EXPECT_EQ(std::memcmp(color.comp, cyan, 4), 0);
    EXPECT_EQ(context_->userSlot.mustSave, 1);
    EXPECT_EQ(PalSaveUserPalette(context_), 1) << "a text palette is not written";

    ASSERT_EQ(PalOpenFile(context_, (in_ + "inks.IPL").c_str(), PAL_FORMAT_INKLINE), 1);
    ASSERT_EQ(PalGetColor(context_, 5, 1, &color, name), 1);
    EXPECT_EQ(color.comp[3], 70);
    EXPECT_STREQ(name, LoadStr(IDS_INK_PROCESS_BLACK));

    EXPECT_EQ(PalOpenFile(context_, (in_ + "many.PAL").c_str(), PAL_FORMAT_QUOTED), 1);
    // The file holds more colours than a user palette can take. The surplus is dropped and the
    // load still counts as a success.
    EXPECT_EQ(PalGetCount(context_, 5), PAL_USER_MAX);

    // The probe of each format.
    EXPECT_EQ(PalCheckFile((in_ + "quoted.PAL").c_str(), PAL_FORMAT_QUOTED), 1);
    EXPECT_EQ(PalCheckFile((in_ + "inks.IPL").c_str(), PAL_FORMAT_INKLINE), 1);
    // The same file passes as INKLINE just above and is refused as QUOTED.
    EXPECT_EQ(PalCheckFile((in_ + "inks.IPL").c_str(), PAL_FORMAT_QUOTED), 0);
    EXPECT_EQ(PalCheckFile((in_ + "cur3.CPL").c_str(), PAL_FORMAT_BINARY), 1);
    EXPECT_EQ(PalCheckFile((in_ + "foreign.CPL").c_str(), PAL_FORMAT_BINARY), 0);
    EXPECT_EQ(Boxes(), 0);

    // A missing file: a box, an empty palette that must be saved, result 0.
    EXPECT_EQ(PalOpenFile(context_, (in_ + "missing.CPL").c_str(), PAL_FORMAT_BINARY), 0);
    // The total was 0 a few lines up, so this one box belongs to the missing file.
    EXPECT_EQ(Boxes(), 1);
    EXPECT_EQ(PalGetCount(context_, 5), 0);
    EXPECT_EQ(context_->userSlot.mustSave, 1);
    EXPECT_EQ(context_->userSlot.loadResult, 0);
}

TEST_F(PalFileTest, SavesTheUserPalette) {
    const std::string saved = colourtest::WorkDir() + "\\saved.cpl";
    // A file left by an earlier run could otherwise be read back below and hide a save that wrote
    // nothing.
    DeleteFileA(saved.c_str());
    PalResetUserPalette(context_, saved.c_str());
    ClrColor hsb = Make(CLR_HSB, 0, 0, 1, 2);
    // 359 does not fit in one byte, so it is stored as a short over the two zero bytes that Make
    // put at the front. Components 1 and 2 stay behind it.
    ClrSetShort(&hsb, 0, 359);
    const ClrColor colors[3] = {Make(CLR_RGB, 30, 20, 10, 0), Make(CLR_CMYK_PERCENT, 1, 2, 3, 4), hsb};
    // The name lengths at their limits: 31 characters, which with the terminator fill 32 bytes,
    // and none at all.
    const std::string names[3] = {"First", std::string(31, 'N'), ""};
    // PalAppendColor returns the index of the new entry, so the three calls must give 0, 1 and 2.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(PalAppendColor(context_, &colors[i], names[i].c_str()), i);
    ASSERT_EQ(PalSaveUserPalette(context_), 1);

    // Read back through the loader, and nowhere to write to.
    ASSERT_EQ(PalOpenFile(context_, saved.c_str(), PAL_FORMAT_BINARY), 1);
    EXPECT_EQ(PalGetCount(context_, 5), 3);
    // The path given at the reset is the one the next save writes to. Its folders do not exist, so
    // the save returns 0 and raises the single box counted below.
    PalResetUserPalette(context_, (colourtest::WorkDir() + "\\no\\such\\folder\\x.cpl").c_str());
    EXPECT_EQ(PalSaveUserPalette(context_), 0);
    EXPECT_EQ(Boxes(), 1);
    const std::string text = colourtest::WorkDir() + "\\notwritten.PAL";
    DeleteFileA(text.c_str());
    PalResetUserPalette(context_, text.c_str());
    EXPECT_EQ(PalSaveUserPalette(context_), 1);
    // The save reports success for a .PAL path but creates no file. The delete above keeps an old
    // file from failing this check.
    EXPECT_EQ(GetFileAttributesA(text.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PalFileParse, LinesAndNumbers) {
    unsigned long v[5];
    char name[PAL_NAME_SIZE];
    // Commas, semicolons and even a letter directly before a digit act as separators, so "x4"
    // still yields 4 as the fourth number.
    EXPECT_EQ(PalParseQuoted("  \"Name\" 1, 2; 3 x4", name, v), 1);
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(v[3], 4u);
    EXPECT_EQ(PalParseQuoted("\"Open 1 2 3 4", name, v), 0);
    EXPECT_EQ(PalParseTwo("P 99999999999999999999 5", v), 1);
    // Twenty digits would overflow an unsigned long. The value stays at nine nines, the rest of
    // the run is skipped, and the 5 after it is still found as the second number.
    EXPECT_EQ(v[0], 999999999u) << "long digit runs stop growing";
    // One number too few fails the whole line.
    EXPECT_EQ(PalParseFive("1 2 3 4", v), 0);
    char first = 'x';
    EXPECT_EQ(PalSkipSpace(" \t ", &first), 0);
    EXPECT_EQ(PalSkipSpace(" \tU 1", &first), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(PalHasVisible("  \t"), 0);
    EXPECT_EQ(PalHasVisible(" a"), 1);
}

}  // namespace
