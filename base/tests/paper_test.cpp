// Paper sizes: every entry and every printer paper code 0 to 70 against the table
// fixtures/paper_ref.py writes from the paper rules, names from the resource library,
// refusals that leave the record alone, and names cut to the record.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "resources/resource.h"

namespace {

// An 'E' line carries no name, so name stays empty there. A 'C' line gives the name and the index
// of its entry, where index 0 stands for an explicit size.
struct RefLine {
    char kind;  // 'E' entry, 'C' paper code
    int32_t number, index, width, height, flag, unit;
    std::string name;
};

// Gives an empty list when NORVA_SOURCE_DIR is unset or the file cannot be opened; the count check
// in EntriesAndCodesMatchTheReference turns that into a failure.
std::vector<RefLine> ReadReference() {
    std::vector<RefLine> lines;
    const char *source = getenv("NORVA_SOURCE_DIR");
    if (!source) return lines;
    std::ifstream in(std::string(source) + "/base/tests/fixtures/paper_ref.txt");
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        RefLine l{};
        fields >> l.kind >> l.number;
        if (l.kind == 'E') {
            l.index = l.number;
        } else {
            fields >> l.name >> l.index;
        }
        fields >> l.width >> l.height >> l.flag >> l.unit;
        // A line with a missing or malformed field leaves the stream failed and is dropped, so the
        // total falls short of the expected count.
        if (fields) lines.push_back(l);
    }
    return lines;
}

const char kUntouched[] = "untouched";

// Every byte starts as 0xA5, so a field that is never written cannot pass for a zero, and the name
// is a valid string that shows whether it was overwritten.
PaperInfo Sentinel() {
    PaperInfo p;
    memset(&p, 0xA5, sizeof p);
    strcpy(p.name, kUntouched);
    return p;
}

void ExpectSize(const PaperInfo &got, int32_t index, int32_t width, int32_t height, int32_t flag, int32_t unit) {
    EXPECT_EQ(got.index, index);
    EXPECT_EQ(got.width, width);
    EXPECT_EQ(got.height, height);
    EXPECT_EQ(got.flag, flag);
    EXPECT_EQ(got.unit, unit);
}

class PaperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string path = std::string(getenv("NORVA_BINARY_DIR")) + "/bin/davevev.dll";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << path;
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }
    // The module is set again before each test because LongNamesAreCutToTheRecord changes it; the
    // reset afterwards means it is no longer set when TearDownTestSuite frees the library.
    void SetUp() override { UtilSetResourceModule(module_); }
    void TearDown() override { UtilSetResourceModule(nullptr); }

    // Reads the string straight from the module, so names are checked independently of the paper
    // functions. A missing string gives "", which Expect rejects.
    std::string EntryName(int32_t entry) const {
        char text[256] = "";
        LoadStringA(module_, IDS_PAPER_NAMES + entry, text, sizeof text);
        return text;
    }
    // The record the reference line asks for, name included.
    void Expect(const RefLine &ref, const PaperInfo &got, int32_t result) const {
        EXPECT_EQ(result, ref.unit);
        ExpectSize(got, ref.index, ref.width, ref.height, ref.flag, ref.unit);
        if (ref.kind == 'C' && ref.index == 0) {
            EXPECT_STREQ(got.name, kUntouched) << "an explicit size keeps the name";
        } else {
            EXPECT_FALSE(EntryName(ref.index).empty());
            EXPECT_EQ(std::string(got.name), EntryName(ref.index));
        }
    }
    static HMODULE module_;
};
HMODULE PaperTest::module_;

TEST_F(PaperTest, EntriesAndCodesMatchTheReference) {
    const std::vector<RefLine> ref = ReadReference();
    // 40 entries and the codes 0 to 70 make 111 lines. Without this check an empty list would pass
    // the loop with nothing tested.
    ASSERT_EQ(ref.size(), 40u + 71u) << "paper_ref.txt is missing or incomplete";
    for (const RefLine &line : ref) {
        SCOPED_TRACE(std::string(1, line.kind) + " " + std::to_string(line.number) + " " + line.name);
        PaperInfo got = Sentinel();
        const int32_t result =
            line.kind == 'E' ? PaperGetEntry(line.number, &got) : PaperFromDmPaperSize(line.number, &got);
        Expect(line, got, result);
    }
}

TEST_F(PaperTest, KnownCodes) {
    PaperInfo a4 = Sentinel();
    EXPECT_EQ(PaperFromDmPaperSize(DMPAPER_A4, &a4), PAPER_UNIT_MM);
    // Sizes are in ten-thousandths of a millimetre: 210 by 297 mm gives 2100000 by 2970000.
    ExpectSize(a4, 15, 2100000, 2970000, 1, PAPER_UNIT_MM);
    EXPECT_STREQ(a4.name, "A4");

    PaperInfo ledger = Sentinel();
    EXPECT_EQ(PaperFromDmPaperSize(DMPAPER_LEDGER, &ledger), PAPER_UNIT_INCH);
    // Inch papers use the same scale: 17 by 11 inches is 431.8 by 279.4 mm. The unit field does
    // not change how the size is stored.
    ExpectSize(ledger, 0, 4318000, 2794000, 0, PAPER_UNIT_INCH);
}

TEST_F(PaperTest, CodesWithoutASizeGiveZeroInches) {
    // Both neighbours of the range 0 to 70 and the extremes. Such a code is not refused with -1
    // but gives a zero size.
    for (int32_t code : {-1, 71, 256, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(code);
        PaperInfo got = Sentinel();
        EXPECT_EQ(PaperFromDmPaperSize(code, &got), PAPER_UNIT_INCH);
        ExpectSize(got, 0, 0, 0, 0, PAPER_UNIT_INCH);
        EXPECT_STREQ(got.name, kUntouched);
    }
}

TEST_F(PaperTest, EntriesOutsideTheTableAreRefused) {
    // PAPER_ENTRY_COUNT itself is refused, so it is an exclusive bound.
    for (int32_t entry : {-1, PAPER_ENTRY_COUNT, 41, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(entry);
        PaperInfo got = Sentinel();
        const PaperInfo before = got;
        EXPECT_EQ(PaperGetEntry(entry, &got), -1);
        EXPECT_EQ(memcmp(&got, &before, sizeof got), 0) << "the record is left alone";
    }
    // Entry 3 and code 9 are valid numbers, so the -1 comes from the null record alone.
    EXPECT_EQ(PaperGetEntry(3, nullptr), -1);
    EXPECT_EQ(PaperFromDmPaperSize(9, nullptr), -1);
    EXPECT_EQ(_PaperSetCustom(nullptr, 1, 2, 1), -1);
}

TEST_F(PaperTest, CustomSizeKeepsTheName) {
    PaperInfo got = Sentinel();
    ASSERT_EQ(PaperGetEntry(15, &got), PAPER_UNIT_MM);
    // Index and flag drop to 0 because the record no longer describes entry 15; the size is stored
    // as passed, without conversion to the new unit.
    EXPECT_EQ(_PaperSetCustom(&got, 1234567, 7654321, PAPER_UNIT_INCH), PAPER_UNIT_INCH);
    ExpectSize(got, 0, 1234567, 7654321, 0, PAPER_UNIT_INCH);
    EXPECT_STREQ(got.name, "A4");
}

TEST_F(PaperTest, LongNamesAreCutToTheRecord) {
    // The test program's own string 20805 is longer than the name field.
    UtilSetResourceModule(GetModuleHandleA(nullptr));
    PaperInfo got = Sentinel();
    EXPECT_EQ(PaperGetEntry(5, &got), PAPER_UNIT_INCH);
    // The last byte of the field is kept for the terminator.
    EXPECT_EQ(strlen(got.name), sizeof got.name - 1);
    EXPECT_EQ(std::string(got.name), std::string("Paper whose name runs on well past the sixty-three characters a paper")
                                         .substr(0, sizeof got.name - 1));
    EXPECT_EQ(got.width, 2794000) << "the fields after the name are the entry's";
}

}  // namespace
