// The style-sheet reader on hand-written sheets: ranges, colour mapping, every
// class-style letter, continuation lines, escapes, damaged lines and colour numbers
// outside the 256-entry colour map; range selection by the map's scale.
#include "engine/tests/hooktestutil.h"
#include "engine/zrstyle.h"

namespace zrstyle_test {

using namespace hooktest;

// A sheet read through Read becomes the map's own, so the tests never free one themselves and
// ZrSetMapScale can act on it.
class StyleSheet : public EngineTest {
protected:
    void TearDown() override {
        if (map) {
            // The sheet is freed while map can still be reached, before the base class tears down,
            // and the pointer is cleared so that nothing later follows it to freed memory.
            _ZrStyleSheetFree(map->styleSheet);
            map->styleSheet = nullptr;
        }
        EngineTest::TearDown();
    }
    // The old sheet is freed only once the new one has been read. After a failed read the map
    // keeps the sheet it had, and the caller gets null.
    ZrStyleSheetRecord *Read(const std::string &path) {
        ZrStyleSheetRecord *sheet = _ZrStyleSheetRead(map, path.c_str());
        if (sheet) {
            _ZrStyleSheetFree(map->styleSheet);
            map->styleSheet = sheet;
        }
        return sheet;
    }
    // The unit is the same on both sides, so the value should not change except for rounding.
    // Expected bounds go through _ZrConvertScale so that they carry the same rounding as converted
    // ones.
    double Converted(double v) {
        double out = 0;
        EXPECT_EQ(_ZrConvertScale(map, ZR_SCALE_MILES_NDC, v, ZR_SCALE_MILES_NDC, &out), 1);
        return out;
    }
};

// A style list has no stored length: an entry with class 0 ends it, and a null list counts as
// empty.
int Count(const ZrClassStyle *list) {
    int n = 0;
    while (list && list[n].cls != 0) ++n;
    return n;
}

TEST_F(StyleSheet, ReadsRangesColoursAndEveryLetter) {
    ZrStyleSheetRecord *sheet = Read(StyleFixture("basic.zrs"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Only("alloc"), (std::vector<std::string>{"alloc 255 0 0", "alloc 0 128 255"}));
    ASSERT_EQ(sheet->count, 2);

    const ZrStyleRange &r0 = sheet->ranges[0];
    EXPECT_DOUBLE_EQ(r0.lower, Converted(10));  // 100 and 10 given the wrong way round
    EXPECT_DOUBLE_EQ(r0.upper, Converted(100));
    EXPECT_EQ(r0.background, 9);
    EXPECT_EQ(r0.highlight, 10);
    EXPECT_EQ(r0.contrast, 5);
    const ZrClassStyle *s = r0.styles;
    // Seven classes, 1A to 20 in hexadecimal, give eight entries because the two-layer line takes
    // one entry per layer, both with class 1A. From s[2] on, the index is therefore one ahead of
    // the class order.
    ASSERT_EQ(Count(s), 8);

    {
        SCOPED_TRACE("two-layer line 1A");
        EXPECT_EQ(s[0].type, 'L');
        EXPECT_EQ(s[0].cls, 0x1A);
        EXPECT_EQ(s[0].line.fg, 2);
        EXPECT_EQ(s[0].line.bg, 0);
        EXPECT_EQ(s[0].line.style, 0);  // -1 is stored as 0
        EXPECT_EQ(s[0].line.width, 1);
        EXPECT_EQ(s[1].type, 'L');
        EXPECT_EQ(s[1].cls, 0x1A);
        EXPECT_EQ(s[1].line.fg, 3);
        EXPECT_EQ(s[1].line.style, 2);
        EXPECT_EQ(s[1].line.width, 4);
    }
    {
        SCOPED_TRACE("area 1B");
        EXPECT_EQ(s[2].type, 'A');
        EXPECT_EQ(s[2].area.fillStyle, 3);
        EXPECT_EQ(s[2].area.fillFg, 9);
        EXPECT_EQ(s[2].area.fillBg, 255);
        EXPECT_EQ(s[2].area.outlineStyle, 1);
        EXPECT_EQ(s[2].area.fg, 10);
        EXPECT_EQ(s[2].area.bg, 2);
    }
    {
        SCOPED_TRACE("text 1C");
        EXPECT_EQ(s[3].type, 'T');
        EXPECT_EQ(s[3].text.fg, 10);
        EXPECT_EQ(s[3].text.bg, 255);
        EXPECT_EQ(s[3].text.offset, 3);
        EXPECT_EQ(s[3].text.size, 8);
        EXPECT_EQ(s[3].text.priority, 2);
        EXPECT_EQ(s[3].text.repeat, 3);
        EXPECT_EQ(s[3].text.ics, 255);  // 400 is cut to 255
        EXPECT_EQ(s[3].text.iss, 7);
        EXPECT_EQ(s[3].text.font, 1);
    }
    {
        SCOPED_TRACE("characters 1D and 1E");
        EXPECT_EQ(s[4].type, 'C');
        EXPECT_EQ(s[4].chars.fg, 9);
        // The division is in whole numbers, so the remainder of 1 is dropped.
        EXPECT_EQ(s[4].chars.angle, 33);  // 100 / 3
        EXPECT_EQ(s[4].chars.ics, 5);
        EXPECT_EQ(s[4].chars.iss, 9);
        EXPECT_EQ(s[4].chars.offset, 5);
        EXPECT_EQ(s[4].chars.size, 6);
        ASSERT_NE(s[4].chars.str, nullptr);
        EXPECT_STREQ(s[4].chars.str, "aAb");
        ASSERT_NE(s[5].chars.str, nullptr);
        // In memory this is x, one backslash, y, a quote, a space and z, so neither the quote nor
        // the space ended the string.
        EXPECT_STREQ(s[5].chars.str, "x\\y' z");
        EXPECT_EQ(s[5].chars.offset, -2);
    }
    {
        SCOPED_TRACE("unknown option ends the options; other letters are kept");
        EXPECT_EQ(s[6].type, 'L');
        EXPECT_EQ(s[6].cls, 0x1F);
        EXPECT_EQ(s[6].line.fg, 2);
        EXPECT_EQ(s[6].line.width, 1);  // WID=3 came after the unknown option
        EXPECT_EQ(s[7].type, 'Q');
        EXPECT_EQ(s[7].cls, 0x20);
        const std::string log = ReadLog();
        EXPECT_NE(log.find("*_ZrStyleSheetRead: Invalid option in line <1F L FG=2 BOGUS=1 WID=3>"),
                  std::string::npos);
        // The second message quotes the line from the bad option to its end, which shows where
        // parsing stopped and why WID=3 had no effect.
        EXPECT_NE(log.find("*_ZrStyleSheetRead: Cannot parse beginning at <BOGUS=1 WID=3>"),
                  std::string::npos);
    }

    const ZrStyleRange &r1 = sheet->ranges[1];
    double lo = 0, hi = 0;
    // Bounds are kept in miles whatever unit the sheet uses, so the expected values for this
    // kilometre range are converted the same way.
    ASSERT_EQ(_ZrConvertScale(map, ZR_SCALE_KM_NDC, 1, ZR_SCALE_MILES_NDC, &lo), 1);
    ASSERT_EQ(_ZrConvertScale(map, ZR_SCALE_KM_NDC, 2000, ZR_SCALE_MILES_NDC, &hi), 1);
    EXPECT_DOUBLE_EQ(r1.lower, lo);
    EXPECT_DOUBLE_EQ(r1.upper, hi);
    EXPECT_EQ(r1.background, 3);  // the client's, read at the start
    // All three colours fall back to the client's. They have to be taken when the sheet is read,
    // because choosing a range later overwrites the client's colours, as RangeFollowsTheMapScale
    // shows.
    EXPECT_EQ(r1.highlight, 7);
    EXPECT_EQ(r1.contrast, 4);
    ASSERT_EQ(Count(r1.styles), 1);
    EXPECT_EQ(r1.styles[0].line.fg, 9);
}

TEST_F(StyleSheet, SheetsWithoutRangesAreRefused) {
    struct Case {
        const char *label;
        std::string path;
    } cases[] = {
        {"comments and class lines only", StyleFixture("comments_only.zrs")},
        {"missing file", "no-such-sheet.zrs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The reader is called directly, not through Read, so the check after the loop shows that
        // the reader itself leaves map->styleSheet alone.
        EXPECT_EQ(_ZrStyleSheetRead(map, c.path.c_str()), nullptr);
    }
    EXPECT_EQ(map->styleSheet, nullptr);
}

TEST_F(StyleSheet, ElevenRangesKeepTen) {
    std::string text;
    // Range i runs from 10i to 10i + 10 miles and holds the one class written as i + 1. The tenth
    // is 90 to 100 with class text "10", which reads as 0x10; the eleventh, 100 to 110, must be
    // dropped without failing the whole sheet.
    for (int i = 0; i < 11; ++i) {
        text += "SCALE " + std::to_string(i * 10) + " M x " + std::to_string(i * 10 + 10) + " M x N\n";
        text += std::to_string(i + 1) + " L FG=" + std::to_string(i + 1) + "\n";
    }
    WriteText("eleven.zrs", text);
    ZrStyleSheetRecord *sheet = Read("eleven.zrs");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->count, 10);
    EXPECT_EQ(sheet->ranges[9].styles[0].cls, 0x10);  // classes are hexadecimal
    EXPECT_DOUBLE_EQ(sheet->ranges[9].upper, Converted(100));
}

TEST_F(StyleSheet, ColourNumbersOutsideTheMapAreRefused) {
    ZrStyleSheetRecord *sheet = Read(StyleFixture("bad_colours.zrs"));
    ASSERT_NE(sheet, nullptr);
    // Only colour 22 reaches the device.
    EXPECT_EQ(Only("alloc"), (std::vector<std::string>{"alloc 16 32 48"}));
    const ZrStyleRange &r = sheet->ranges[0];
    EXPECT_EQ(r.background, 3);  // BACKGROUND 256 ignored
    EXPECT_EQ(r.highlight, 9);
    // A bad colour number costs only its own option, not the line: 1A still takes BG=22 and 1B
    // still takes FG=3, so both styles are stored.
    ASSERT_EQ(Count(r.styles), 2);
    EXPECT_EQ(r.styles[0].line.fg, 1);  // FG=256 refused: the default stays
    // The sheet's number 22 is stored as 9, so styles hold the mapped colour and not the number
    // written in the sheet.
    EXPECT_EQ(r.styles[0].line.bg, 9);
    EXPECT_EQ(r.styles[1].area.fillFg, 1);    // AFG=1000 refused
    // The default of -1 reads back as 255.
    EXPECT_EQ(r.styles[1].area.fillBg, 255);  // ABG=-2 refused: default -1
    EXPECT_EQ(r.styles[1].area.fg, 3);
    const std::string log = ReadLog();
    for (const char *line : {"RGB 300 ff ff ff", "RGB -1 ff ff ff", "BACKGROUND 256", "1A L FG=256 BG=22",
                             "1B A AFG=1000 ABG=-2 FG=3"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(
            log.find(std::string("*_ZrStyleSheetRead: Colour number out of range in line <") + line + ">"),
            std::string::npos);
    }
}

TEST_F(StyleSheet, DamagedLinesAreSkipped) {
    // Both damaged SCALE lines still open a range, so class lines after them have somewhere to go:
    // 1A falls in the first, and 1B to 1E in the second. The continuation and the class 0 line add
    // no entry.
    WriteText("damaged.zrs",
              "\tFG=3 WID=2\n"  // continuation before any class
              "SCALE 5 M\n"     // too few words: opens an empty range
              "1A L FG=2\n"
              "SCALE 1 X x 2 Y x N\n"  // unknown units
              "0 L FG=2\n"             // class 0 would end the list
              "1B L FG=2 STR='unterminated\n"
              "1C L FG=2\n" +
                  std::string("1D L ") + std::string(200, 'W') + "\n" +  // longer than the line buffer
                  "1E L FG=4\n");
    ZrStyleSheetRecord *sheet = Read("damaged.zrs");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->count, 2);
    EXPECT_EQ(sheet->ranges[0].lower, 0.0);
    EXPECT_EQ(sheet->ranges[0].upper, 0.0);
    ASSERT_EQ(Count(sheet->ranges[0].styles), 1);
    const ZrClassStyle *s = sheet->ranges[1].styles;
    // A bad option does not discard its class line, so 1B with its open string and 1D with its
    // overlong text both count, next to 1C and 1E.
    ASSERT_EQ(Count(s), 4);
    EXPECT_EQ(s[0].cls, 0x1B);
    EXPECT_EQ(s[1].cls, 0x1C);
    EXPECT_EQ(s[2].cls, 0x1D);  // stored with what was read before the bad option
    EXPECT_EQ(s[3].cls, 0x1E);  // the rest of the long line is not read as a line
    EXPECT_EQ(s[3].line.fg, 4);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("*_ZrStyleSheetRead: Cannot read scale line <SCALE 5 M>"), std::string::npos);
    EXPECT_NE(log.find("*_ZrStyleSheetRead: Class 0 in line <0 L FG=2> ignored"), std::string::npos);
}

TEST_F(StyleSheet, RangeFollowsTheMapScale) {
    ASSERT_NE(Read(StyleFixture("basic.zrs")), nullptr);
    struct Case {
        const char *label;
        double miles;
        int32_t range, background, highlight, contrast;
    } cases[] = {
        {"inside the first", 50, 0, 9, 10, 5},
        {"upper bound belongs to the range", 100, 0, 9, 10, 5},
        {"inside the second", 500, 1, 3, 7, 4},
        {"in none: the first", 5000, 0, 9, 10, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one map and run in order, so the last starts from range 1 and must go
        // back to range 0 rather than keep the current one. Setting the scale also copies the
        // colours of the chosen range to the client.
        ASSERT_EQ(ZrSetMapScale(map, ZR_SCALE_MILES_NDC, c.miles), 1);
        EXPECT_EQ(map->styleSheet->current, c.range);
        EXPECT_EQ(client->background, c.background);
        EXPECT_EQ(client->highlight, c.highlight);
        EXPECT_EQ(client->contrast, c.contrast);
    }
}

}  // namespace zrstyle_test
