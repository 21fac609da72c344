// Colour records: the text form both ways, validation and equality, with the names
// of the resource library.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"
#include "testsupport/colourenv.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

using colourtest::Make;

// Copies the string into a std::string, so two names can be joined with + in one expression.
std::string Name(UINT id) { return LoadStr(id); }

class ClrTextTest : public ::testing::Test {
protected:
    // The catalogue file has to exist before InkLoadCatalog runs. Its two lines start with the
    // numbers 123 and 7, which the spot records below rely on: 123 passes validation there and
    // 124, in neither line, does not.
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        testfiles::WriteText(config_.data() + "\\" + Name(IDS_INK_CATALOG_FILE),
                             "123 255 0 10\n7 1 2 3 \"Seven\"\n");
        ASSERT_EQ(InkLoadCatalog(), 1);
    }
    // Runs before config_ is destroyed, so the catalogue is released while its directory object
    // still exists.
    void TearDown() override { InkReleaseCatalog(); }
    colourtest::ColourConfig config_;
};

TEST_F(ClrTextTest, FormatsTheRgbExample) {
    ClrColor c = Make(CLR_RGB, 10, 20, 30, 0);
    char text[64] = "";
    ClrFormatText(&c, text);
    // The record holds blue first, so components 10, 20, 30 come out as red 30, green 20, blue 10.
    // The fourth component is not written for this model.
    EXPECT_EQ(std::string(text), Name(IDS_CLR_MODEL_NAME_5) + ",30,20,10," + Name(IDS_PAL_TYPE_NAME_5));
}

TEST_F(ClrTextTest, EveryModelRoundTripsWithSigns) {
    const ClrColor records[] = {
        Make(CLR_SPOT, 7, 0, 100, 0, 3),    Make(CLR_CMYK_PERCENT, 1, 2, 3, 100, 7), Make(CLR_CMYK255, 255, 0, 9, 17),
        Make(CLR_CMY, 1, 2, 3, 0),         Make(CLR_RGB, 10, 20, 30, 0, 4),          Make(CLR_HSB, 0x98, 0xFF, 9, 8),
        Make(CLR_HLS, 0x68, 0x01, 200, 1), Make(CLR_BLACKWHITE, 1, 0, 0, 0),         Make(CLR_GREY, 77, 0, 0, 0),
        Make(CLR_YIQ, 128, 100, 100, 0),   Make(CLR_LAB, 200, 0xEC, 0x80, 0),        Make(CLR_LAB, 0, 127, 5, 0),
        Make(CLR_BLACKWHITE, 0xFF, 0xFF, 0xFF, 0xFF),  // -1
    };
    // The original stays untouched in record, since source and back are both handed to the
    // functions as writable pointers.
    for (const ClrColor &record : records) {
        ClrColor source = record;
        char text[64] = "";
        ClrFormatText(&source, text);
        // The target starts as another model with palette type 9, so a field the parser failed to
        // set would show up in the checks.
        ClrColor back = Make(CLR_GREY, 0, 0, 0, 0, 9);
        ClrParseText(&back, text);
        SCOPED_TRACE(text);
        EXPECT_EQ(back.model, record.model);
        EXPECT_EQ(ClrEqual(&back, &record), 1);
        // Only models 2 and 5 carry their own palette type through the text. A spot colour comes
        // back as 3, and the rest come back as 5.
        const int type = record.model == CLR_SPOT ? 3 : (record.model == 2 || record.model == 5) ? record.paletteType : 5;
        EXPECT_EQ(back.paletteType, type);
    }
    // The signed fields really are negative in the text.
    ClrColor hsb = Make(CLR_HSB, 0x98, 0xFF, 9, 8), lab = Make(CLR_LAB, 200, 0xEC, 0x80, 0);
    char text[64];
    ClrFormatText(&hsb, text);
    // The first two bytes form one signed 16-bit value, low byte first: 0x98 and 0xFF make 0xFF98,
    // which is -104.
    EXPECT_NE(std::strstr(text, ",-104,"), nullptr) << text;
    ClrFormatText(&lab, text);
    // Here the second and third bytes are signed one by one: 0xEC is 236 - 256 = -20 and 0x80 is
    // -128, while the first stays unsigned at 200.
    EXPECT_NE(std::strstr(text, ",200,-20,-128,"), nullptr) << text;
}

TEST_F(ClrTextTest, ParsesTheTableOfCases) {
    const std::string rgb = Name(IDS_CLR_MODEL_NAME_5), hls = Name(IDS_CLR_MODEL_NAME_7);
    // Every component starts at 9 and the palette type at 2, so a kept value is visible:
    // "x5,1,2,3" sets three components and leaves the fourth at 9, while the type becomes 5.
    const ClrColor start = Make(CLR_GREY, 9, 9, 9, 9, 2);
    struct Case {
        // Empty fields are skipped, not read as zero: "1,,3" gives red 1 and green 3, and blue,
        // left without a field, becomes 0. Stray characters around digits are dropped, so "a7b"
        // reads as 7. An unknown palette name gives type 5.
        std::string text;
        ClrColor start;
        // Values are cut to their bytes: for HLS, -20 is stored as 0xEC, 0xFF and 300 becomes 300
        // - 256 = 44. Where the fields are not taken, the starting record is still limited: 150
        // percent drops to 100, and the hue 0x0190, or 400, drops to 0x0168, or 360.
        ClrColor expected;
    } cases[] = {
        {"x5,1,2,3", start, Make(CLR_RGB, 3, 2, 1, 9)},
        {"2x,5,6,7,8", start, Make(CLR_CMYK_PERCENT, 5, 6, 7, 8)},
        {rgb + ",1,,3", start, Make(CLR_RGB, 0, 3, 1, 9)},
        {rgb + ",a7b,12q,+3," + Name(IDS_PAL_TYPE_NAME_9), start, Make(CLR_RGB, 3, 12, 7, 9, 9)},
        {rgb + ",1,2,3,NoSuch", start, Make(CLR_RGB, 3, 2, 1, 9)},
        {"Nothing,1,2,3,4", start, Make(CLR_CMYK_PERCENT, 1, 2, 3, 4)},
        {"lower,1,2", Make(CLR_CMYK_PERCENT, 150, 0, 0, 0, 0), Make(CLR_CMYK_PERCENT, 100, 0, 0, 0)},
        {"", Make(CLR_SPOT, 55, 0, 100, 0), Make(CLR_RGB, 255, 255, 255, 0)},
        {",,,", Make(CLR_HSB, 0x90, 1, 0, 0, 0), Make(CLR_HSB, 0x68, 1, 0, 0)},
        {"x99,1,2", Make(CLR_GREY, 4, 5, 6, 7, 3), Make(99, 4, 5, 6, 7)},
        {hls + ",-20,300,7", start, Make(CLR_HLS, 0xEC, 0xFF, 44, 7)},
        {"x8,5", start, Make(CLR_BLACKWHITE, 5, 0, 0, 0)},
        {"x1,-3,250", start, Make(CLR_SPOT, 0xFD, 0xFF, 250, 0)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClrColor record = c.start;
        ClrParseText(&record, c.text.c_str());
        EXPECT_EQ(record.model, c.expected.model);
        EXPECT_EQ(record.paletteType, c.expected.paletteType);
        // Compares all four bytes, including those the model does not use, so a stray write there
        // fails the case.
        EXPECT_EQ(0, std::memcmp(record.comp, c.expected.comp, 4))
            << int(record.comp[0]) << "," << int(record.comp[1]) << "," << int(record.comp[2]) << ","
            << int(record.comp[3]);
    }
}

TEST_F(ClrTextTest, ParsingLeavesAConstantTextAlone) {
    // A parser that cut the text at its commas in place, as strtok does, would be writing into a
    // constant.
    static const char kText[] = "x5,1,2,3";
    ClrColor record = Make(CLR_GREY, 0, 0, 0, 0);
    ClrParseText(&record, kText);
    EXPECT_STREQ(kText, "x5,1,2,3");
    EXPECT_EQ(record.comp[CLR_RED], 1);
}

TEST_F(ClrTextTest, ValidatesAndComparesByModel) {
    struct Case {
        ClrColor in, out;
        // The return value is separate from the corrections: spot 124 gives 0, yet its palette
        // type is still set to 3. Number 0 is accepted without a catalogue line. A hue of 0x0169,
        // or 361, is limited to 360, and black-and-white 7 becomes 1 while -1 stays.
        int result;
    } cases[] = {
        {Make(CLR_CMYK_PERCENT, 150, 0, 255, 100, 0), Make(CLR_CMYK_PERCENT, 100, 0, 100, 100), 1},
        {Make(CLR_SPOT, 123, 0, 250, 0), Make(CLR_SPOT, 123, 0, 100, 0, 3), 1},
        {Make(CLR_SPOT, 124, 0, 20, 0), Make(CLR_SPOT, 124, 0, 20, 0, 3), 0},
        {Make(CLR_SPOT, 0, 0, 100, 0), Make(CLR_SPOT, 0, 0, 100, 0, 3), 1},
        {Make(CLR_HSB, 0x69, 0x01, 1, 1), Make(CLR_HSB, 0x68, 0x01, 1, 1), 1},
        {Make(CLR_HLS, 0xEC, 0xFF, 1, 1), Make(CLR_HLS, 0xEC, 0xFF, 1, 1), 1},
        {Make(CLR_BLACKWHITE, 7, 0, 0, 0), Make(CLR_BLACKWHITE, 1, 0, 0, 0), 1},
        {Make(CLR_BLACKWHITE, 0xFF, 0xFF, 0xFF, 0xFF), Make(CLR_BLACKWHITE, 0xFF, 0xFF, 0xFF, 0xFF), 1},
        {Make(CLR_CMYK255, 255, 255, 255, 255, 0), Make(CLR_CMYK255, 255, 255, 255, 255), 1},
    };
    for (Case &c : cases) {
        ClrColor record = c.in;
        EXPECT_EQ(ClrValidate(&record), c.result);
        EXPECT_EQ(record.paletteType, c.out.paletteType);
        EXPECT_EQ(0, std::memcmp(record.comp, c.out.comp, 4));
    }
    struct Pair {
        ClrColor a, b;
        // Each model decides which components count: grey only the first, RGB the first three,
        // CMYK percent all four. Palette types are ignored, different models are unequal, and two
        // records of the unknown model 99 are equal whatever they hold.
        int equal;
    } pairs[] = {
        {Make(CLR_GREY, 5, 1, 2, 3), Make(CLR_GREY, 5, 9, 9, 9, 2), 1},
        {Make(CLR_RGB, 1, 2, 3, 4), Make(CLR_RGB, 1, 2, 3, 5), 1},
        {Make(CLR_RGB, 1, 2, 3, 4), Make(CLR_RGB, 1, 2, 4, 4), 0},
        {Make(CLR_CMYK_PERCENT, 1, 2, 3, 4), Make(CLR_CMYK_PERCENT, 1, 2, 3, 5), 0},
        {Make(CLR_CMY, 1, 2, 3, 4), Make(CLR_RGB, 1, 2, 3, 4), 0},
        {Make(99, 1, 2, 3, 4), Make(99, 5, 6, 7, 8), 1},
    };
    for (Pair &p : pairs) EXPECT_EQ(ClrEqual(&p.a, &p.b), p.equal);
}

TEST_F(ClrTextTest, InitialisersFillTheWholeRecord) {
    struct Case {
        ClrColor *(*init)(ClrColor *);
        ClrColor expected;
    } cases[] = {
        {ClrInitCmykCyan, Make(2, 100, 0, 0, 0)},  {ClrInitCmykMagenta, Make(2, 0, 100, 0, 0)},
        {ClrInitCmykYellow, Make(2, 0, 0, 100, 0)}, {ClrInitCmykBlack, Make(2, 0, 0, 0, 100)},
        {ClrInitCmykWhite, Make(2, 0, 0, 0, 0)},    {ClrInitRgbBlack, Make(5, 0, 0, 0, 0xAB)},
        {ClrInitRgbWhite, Make(5, 255, 255, 255, 0xAB)},
    };
    for (Case &c : cases) {
        // The 0xAB filling shows which bytes an initialiser writes. The CMYK ones set all four,
        // while the RGB ones leave the fourth as it was.
        ClrColor record = Make(9, 0xAB, 0xAB, 0xAB, 0xAB, 0);
        record.extra = 77;
        EXPECT_EQ(c.init(&record), &record);
        EXPECT_EQ(record.model, c.expected.model);
        EXPECT_EQ(record.paletteType, 5);
        EXPECT_EQ(record.extra, 0);
        EXPECT_EQ(0, std::memcmp(record.comp, c.expected.comp, 4));
    }
}

TEST_F(ClrTextTest, ModelAndPaletteNamesFitTheirBuffers) {
    // Walks the identifiers as one unbroken run, so the palette type names and the model names
    // must stay consecutive in the resource header.
    for (UINT id = IDS_PAL_TYPE_NAME_1; id <= IDS_CLR_MODEL_NAME_12; ++id) {
        const std::string name = Name(id);
        EXPECT_FALSE(name.empty());
        // Nine characters and the terminating zero take ten bytes.
        EXPECT_LE(name.size(), 9u);
    }
}

}  // namespace
