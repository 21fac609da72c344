// Units of measure: conversions, texts and parsing against the reference table that
// fixtures/units_ref.py writes, the same with a comma-decimal locale set in the
// registry (in a child process, since the locale is read once per process), and the
// names, steps and pickers.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/childrun.h"
#include "testsupport/msgboxes.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

// The table holds doubles as the hex digits of their bit pattern, so no rounding comes in from
// decimal text: "3ff0000000000000" gives exactly 1.0. The bytes are copied with memcpy because
// reading an integer through a double pointer is undefined.
double FromBits(const std::string &hex) {
    uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of FromBits, used for comparing. It gives 16 lower-case digits with leading zeros,
// and the table must use the same form since results are compared as strings. Unlike ==, this
// tells -0.0 ("8000000000000000") from 0.0 ("0000000000000000").
std::string Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    char text[20];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Strips one outer pair of quotes, which lets the table show empty texts and trailing spaces:
// "\"\"" becomes the empty text. The size test keeps a lone quote from counting as both its own
// start and end. Quotes further inside stay, and an unquoted field comes back unchanged.
std::string Unquote(const std::string &field) {
    return field.size() >= 2 && field.front() == '"' && field.back() == '"'
               ? field.substr(1, field.size() - 2)
               : field;
}

// The number counts from 1 and includes comments and blank lines, so a mismatch message leads
// straight to the line in the table file.
struct TableLine {
    int number;
    std::vector<std::string> fields;
};

// The members follow the order of an L line's fields after its name, and LoadReference fills them
// by position. Reordering them here would swap the separators without a compile error.
struct LocaleProfile {
    std::string decimal, list, negative;
    bool leadingZero;
};

// The reference table, split into its lines.
struct Reference {
    // Holds the L lines as well. Each check picks its lines by the tag in the first field and
    // passes over the rest.
    std::vector<TableLine> lines;
    std::map<std::string, LocaleProfile> locales;
};

// Reads the table on the first call and returns the same object afterwards, so references into it
// stay valid for the rest of the process. The flag is set before anything can fail: without the
// environment variable or the file, the reference stays empty and later calls do not try again.
// The tests therefore check that it has content before they trust a result.
const Reference &LoadReference() {
    static Reference ref;
    static bool loaded = false;
    if (loaded) return ref;
    loaded = true;
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    if (!source) return ref;
    std::ifstream in(std::string(source) + "/base/tests/fixtures/units_ref.txt", std::ios::binary);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counted before blank lines and comments are dropped, so the number stays that of the
        // file.
        number++;
        // The file is opened in binary, so a CRLF line end leaves its '\r' here. It would
        // otherwise stick to the last field and spoil the comparison of its bits or text.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        TableLine line{number, {}};
        // The text is not empty at this point, so the split gives at least one field and fields[0]
        // may be read without a check. A tab at the very end adds no empty last field, which is
        // one reason why texts that may be empty are quoted.
        std::stringstream split(text);
        std::string field;
        while (std::getline(split, field, '\t')) line.fields.push_back(field);
        // An L line is: tag, name, decimal separator, list separator, negative sign, leading zero
        // flag. A second L line with the same name replaces the first in the map.
        if (line.fields[0] == "L" && line.fields.size() == 6) {
            ref.locales[line.fields[1]] = {Unquote(line.fields[2]), Unquote(line.fields[3]),
                                           Unquote(line.fields[4]), line.fields[5] == "1"};
        }
        ref.lines.push_back(line);
    }
    return ref;
}

// Checks the F and P lines of one locale with whatever locale the units read now;
// returns the mismatches (each naming its table line) and counts the lines checked.
std::vector<std::string> CheckTextLines(const std::string &locale, int *checked) {
    std::vector<std::string> mismatches;
    *checked = 0;
    // Lines of other locales are skipped without being counted, so the caller can tell from the
    // count whether its locale had any lines at all.
    for (const TableLine &line : LoadReference().lines) {
        const auto &f = line.fields;
        if ((f[0] != "F" && f[0] != "P") || f[1] != locale) continue;
        ++*checked;
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (f[0] == "F") {
            // An F line is: tag, locale, kind, decimals, resolution bits, value bits, expected
            // text. The table puts the resolution before the value, while UnitFormatEx takes the
            // value first.
            const int kind = std::atoi(f[2].c_str()), decimals = std::atoi(f[3].c_str());
            const char *got = UnitFormatEx(FromBits(f[5]), kind, FromBits(f[4]), decimals);
            const std::string want = Unquote(f[6]);
            // The null test comes first because comparing a std::string with a null pointer is
            // undefined. A null result is then reported as a mismatch.
            if (!got || want != got) {
                mismatches.push_back(where + "kind " + f[2] + " decimals " + f[3] + " value " + f[5] +
                                     ": \"" + (got ? got : "(null)") + "\", want \"" + want + "\"");
            }
        } else {
            // A P line is: tag, locale, kind, expected verdict, expected value bits, text.
            const int kind = std::atoi(f[2].c_str());
            const std::string text = Unquote(f[5]);
            // An unlikely start value: if UnitParse left the address unwritten, these bits would
            // show up in the mismatch. The value is compared even when the text is rejected,
            // because the table also fixes what a rejected text yields.
            double value = 12345;
            const int valid = UnitParse(text.c_str(), kind, &value);
            const int wantValid = std::atoi(f[3].c_str());
            if (valid != wantValid || Bits(value) != f[4]) {
                mismatches.push_back(where + "kind " + f[2] + " \"" + text + "\": " + std::to_string(valid) +
                                     " " + Bits(value) + ", want " + std::to_string(wantValid) + " " + f[4]);
            }
            // Without an address only the verdict is given.
            if (UnitParse(text.c_str(), kind, nullptr) != wantValid) {
                mismatches.push_back(where + "verdict without an address differs for \"" + text + "\"");
            }
        }
    }
    return mismatches;
}

// Shows at most 25 mismatches so that one broken rule does not flood the log. With 30 mismatches
// it prints 25 lines and then "... and 5 more".
std::string Summary(const std::vector<std::string> &mismatches) {
    std::string out;
    for (size_t i = 0; i < mismatches.size() && i < 25; i++) out += mismatches[i] + "\n";
    if (mismatches.size() > 25) out += "... and " + std::to_string(mismatches.size() - 25) + " more\n";
    return out;
}

// The pointers passed on belong to p. Its one caller hands over profiles from the static
// reference, which outlive the test.
void UseProfile(const LocaleProfile &p) {
    UnitSetLocaleForTest(p.decimal.c_str(), p.list.c_str(), p.negative.c_str(), p.leadingZero);
}

// The locale of the units is state shared by the whole process. Each test on this fixture starts
// from the dot profile, and TearDown passes null to go back to the user's locale, which the
// UnitsLocale tests need. TearDown also runs after a failed ASSERT, so a test may switch profiles
// without cleaning up.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { UnitSetLocaleForTest(".", ",", "-", 1); }
    void TearDown() override { UnitSetLocaleForTest(nullptr, nullptr, nullptr, 0); }
};

/* ---- Against the reference table --------------------------------------------- */

TEST_F(UnitsTest, ConversionsStepsAndPerUnitValuesMatchTheReferenceBitForBit) {
    const Reference &ref = LoadReference();
    ASSERT_FALSE(ref.lines.empty()) << "units_ref.txt is missing; see fixtures/README.md";
    std::vector<std::string> mismatches;
    int checked = 0;
    for (const TableLine &line : ref.lines) {
        const auto &f = line.fields;
        const std::string where = "line " + std::to_string(line.number) + ": ";
        // Collects a mismatch instead of failing at once, so one run reports on the whole table.
        // Comparing bits leaves no tolerance: a change in the order of the arithmetic that moves
        // the last bit counts as a difference.
        auto expect = [&](const char *what, double got, const std::string &want) {
            if (Bits(got) != want) mismatches.push_back(where + what + " " + Bits(got) + ", want " + want);
        };
        if (f[0] == "C") {
            // A C line is: tag, kind, resolution, value, then the result of each direction. Both
            // directions start from the same value, so this is not a round trip.
            const int kind = std::atoi(f[1].c_str());
            const double res = FromBits(f[2]), value = FromBits(f[3]);
            expect("to internal", UnitToInternal(kind, res, value), f[4]);
            expect("from internal", UnitFromInternal(kind, res, value), f[5]);
        } else if (f[0] == "V") {
            // A V line is: tag, source kind, target kind, resolution, value, result.
            expect(
                "convert",
                UnitConvert(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), FromBits(f[3]), FromBits(f[4])),
                f[5]);
        } else if (f[0] == "R") {
            expect("per unit",
                   UnitConvertPer(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), FromBits(f[3])), f[4]);
        } else if (f[0] == "S") {
            expect("step",
                   UnitGetStep(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), std::atoi(f[3].c_str())),
                   f[4]);
        } else {
            // L, F and P lines belong to the other checks and must not reach the count below.
            continue;
        }
        checked++;
    }
    // Without a lower limit a truncated table would pass, since no lines means no mismatches.
    EXPECT_GT(checked, 500);
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << checked << " differ:\n"
                                    << Summary(mismatches);
}

TEST_F(UnitsTest, TextsAndParsingMatchTheReferenceInEveryLocaleProfile) {
    const Reference &ref = LoadReference();
    ASSERT_EQ(ref.locales.size(), 3u) << "units_ref.txt is missing or incomplete";
    for (const auto &entry : ref.locales) {
        SCOPED_TRACE("locale " + entry.first);
        // Replaces the profile that SetUp set. It has to come before the check, because
        // CheckTextLines sets no locale itself and uses whichever one is in force.
        UseProfile(entry.second);
        int checked = 0;
        std::vector<std::string> mismatches = CheckTextLines(entry.first, &checked);
        EXPECT_GT(checked, 100);
        EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << checked << " differ:\n"
                                        << Summary(mismatches);
    }
}

// The prefix's own locale, read through the locale functions, when it is the one
// the "dot" profile describes (an English Wine prefix).
TEST(UnitsLocale, TheUsersLocaleIsReadWhenNoProfileIsSet) {
    // This is a plain TEST without the fixture, so it clears any profile itself. Null makes the
    // units use the locale functions.
    UnitSetLocaleForTest(nullptr, nullptr, nullptr, 0);
    char decimal[8] = "", list[8] = "", negative[8] = "", zero[8] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof list);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN, negative, sizeof negative);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILZERO, zero, sizeof zero);
    // The "dot" lines hold for exactly these four settings. Under another user locale a difference
    // would say nothing about the units, so the test is skipped instead of failing.
    if (std::string(decimal) != "." || std::string(list) != "," || std::string(negative) != "-" ||
        std::string(zero) != "1") {
        GTEST_SKIP() << "the prefix's locale is not the reference's \"dot\" profile";
    }
    int checked = 0;
    std::vector<std::string> mismatches = CheckTextLines("dot", &checked);
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(mismatches.empty()) << Summary(mismatches);
}

/* ---- A comma-decimal locale from the registry ---------------------------------- */

const char kChildVariable[] = "UNITS_TEST_CHILD";
const char kIntlKey[] = "Control Panel\\International";

// Sets values of the user's international settings and puts back what was there
// (or removes what was not) when it ends.
class IntlSettings {
public:
    // Restoring in the destructor covers the early return of a failed ASSERT as well, so a
    // half-finished set of changes is undone too.
    ~IntlSettings() { Restore(); }
    bool Set(const char *name, const char *value) {
        HKEY key;
        // Creating the key opens it if it is already there, so the call works whether or not the
        // user has international settings yet.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kIntlKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // Only the first Set of a name saves the old value. A second one would find the test's own
        // value and save that as the original.
        if (!saved_.count(name)) {
            char old[64];
            DWORD size = sizeof old, type = 0;
            const bool had = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(old),
                                              &size) == ERROR_SUCCESS;
            // The old value is kept as raw bytes with its type and stored size, including any null
            // at its end, so Restore can write it back byte for byte.
            saved_[name] = {had, had ? std::string(old, size) : std::string(), type};
        }
        // The size of a REG_SZ value counts the terminating null, hence the + 1.
        const LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                                           static_cast<DWORD>(strlen(value) + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    void Restore() {
        HKEY key;
        // If the key cannot be opened, saved_ stays filled, so a later call can still put the
        // values back.
        if (saved_.empty() ||
            RegOpenKeyExA(HKEY_CURRENT_USER, kIntlKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            return;
        }
        for (const auto &entry : saved_) {
            // A value that did not exist before must be deleted. Writing an empty one instead
            // would leave the user with an empty setting in place of none.
            if (entry.second.had) {
                RegSetValueExA(key, entry.first.c_str(), 0, entry.second.type,
                               reinterpret_cast<const BYTE *>(entry.second.data.data()),
                               static_cast<DWORD>(entry.second.data.size()));
            } else {
                RegDeleteValueA(key, entry.first.c_str());
            }
        }
        RegCloseKey(key);
        // Once the list is cleared, a further call returns at the top and cannot overwrite changes
        // made since.
        saved_.clear();
    }

private:
    // When had is false, data is empty and Restore ignores the type.
    struct Saved {
        bool had;
        std::string data;
        DWORD type;
    };
    std::map<std::string, Saved> saved_;
};

// Runs in the child: the process starts with the comma locale in the registry and
// reads it through the locale functions, as the units do.
TEST(UnitsLocaleChild, DISABLED_CommaLocaleFromTheRegistry) {
    // The DISABLED_ prefix keeps this test out of normal runs. The variable also skips it when
    // disabled tests are run by hand, where the registry would not hold the comma locale.
    const char *role = std::getenv(kChildVariable);
    if (!role || std::string(role) != "comma") GTEST_SKIP() << "runs only as the child of the registry test";
    std::ofstream out("units_comma.out", std::ios::binary | std::ios::trunc);
    char decimal[8] = "", list[8] = "", zero[8] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof list);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILZERO, zero, sizeof zero);
    // Records what the locale functions delivered, so the parent can tell a locale that did not
    // take effect from units that format wrongly.
    out << "locale [" << decimal << "] [" << list << "] [" << zero << "]\n";
    int checked = 0;
    // No profile is set before this call, so the units have to find the comma locale through the
    // system.
    std::vector<std::string> mismatches = CheckTextLines("comma", &checked);
    out << "checked " << checked << "\n" << Summary(mismatches);
    // The count is part of the verdict: an empty or missing table gives no mismatches but still
    // ends in FAIL.
    out << (mismatches.empty() && checked > 100 ? "PASS\n" : "FAIL\n");
}

TEST(UnitsLocale, CommaDecimalLocaleSetInTheRegistry) {
    const auto &locales = LoadReference().locales;
    ASSERT_TRUE(locales.count("comma")) << "units_ref.txt is missing";
    const LocaleProfile &comma = locales.at("comma");
    // A report left by an earlier run could contain PASS. With it removed, a child that writes
    // nothing cannot succeed.
    std::remove("units_comma.out");
    DWORD code;
    {
        // Kept as short as the child's run: the settings are the whole prefix's.
        IntlSettings intl;
        // The settings must be in place before the child starts, since a process reads its locale
        // once. If one of these asserts fails, the test returns and intl restores what was already
        // changed.
        ASSERT_TRUE(intl.Set("sDecimal", comma.decimal.c_str()));
        ASSERT_TRUE(intl.Set("sList", comma.list.c_str()));
        ASSERT_TRUE(intl.Set("iLZero", comma.leadingZero ? "1" : "0"));
        code = testsupport::RunSelfChild("UnitsLocaleChild.DISABLED_CommaLocaleFromTheRegistry",
                                         {{kChildVariable, "comma"}});
    }
    const std::string report = testfiles::ReadText("units_comma.out");
    // The child has no expectations of its own, so it exits with 0 even when texts differ or when
    // it skips itself. The exit code shows that it ran to its end; the verdict is in the report.
    EXPECT_EQ(code, 0u);
    EXPECT_NE(report.find("locale [,] [;] [0]"), std::string::npos) << report;
    EXPECT_NE(report.find("PASS"), std::string::npos) << report;

    // And the registry is as it was: this process still reads the dot locale.
    char decimal[8] = "";
    HKEY key;
    // Reads the registry directly: this process has its locale already, so the locale functions
    // need not show a comma left behind.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIntlKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof decimal;
        if (RegQueryValueExA(key, "sDecimal", nullptr, nullptr, reinterpret_cast<BYTE *>(decimal), &size) !=
            ERROR_SUCCESS) {
            // A failed query leaves the buffer in doubt. Emptied, it passes the check below, which
            // suits a value that did not exist before the test.
            decimal[0] = '\0';
        }
        RegCloseKey(key);
    }
    EXPECT_NE(std::string(decimal), ",");
}

/* ---- The worked examples --------------------------------------------------------- */

TEST_F(UnitsTest, WorkedExamplesOfConversion) {
    // An inch is 254000 internal units, so a millimetre is 10000 of them. The other expected
    // values here follow from that, such as 72 points for 254000.
    EXPECT_EQ(UnitToInternal(UNIT_INCH, 0, 1), 254000.0);
    EXPECT_NEAR(UnitFromInternal(UNIT_POINT, 0, 254000), 72.0, 1e-9);
    EXPECT_EQ(UnitConvert(UNIT_NONE, UNIT_MILLIMETRE, 0, 3.25), 3.25);
    EXPECT_EQ(UnitConvert(UNIT_MILLIMETRE, UNIT_PLAIN_21, 0, 3.25), 3.25);
    // Resolution 0 and the tiny 1e-6 both give 300 pixels to the inch, as the default does. At
    // twice the default, 600 pixels make the same inch.
    EXPECT_NEAR(UnitToInternal(UNIT_PIXEL, 0, 300), 254000.0, 0.01);
    EXPECT_NEAR(UnitToInternal(UNIT_PIXEL, 1e-6, 300), 254000.0, 0.01);
    EXPECT_NEAR(UnitToInternal(UNIT_PIXEL, 2 * UNIT_DEFAULT_RESOLUTION, 600), 254000.0, 0.01);
    // The raster driver relies on a kilometre being 39370.0787 inches.
    EXPECT_NEAR(UnitConvert(UNIT_INCH, UNIT_KILOMETRE, 0, 1), 39370.0787, 1e-4);
    // 254 / 25.4 is 10. The small 0.9 gives exactly 0 and not about 0.035.
    EXPECT_NEAR(UnitConvertPer(UNIT_MILLIMETRE, UNIT_INCH, 254), 10.0, 1e-9);
    EXPECT_EQ(UnitConvertPer(UNIT_MILLIMETRE, UNIT_INCH, 0.9), 0.0);
    EXPECT_EQ(UnitConvertPer(UNIT_NO_FACTOR, UNIT_INCH, 100), 0.0);
    // Kinds without a factor and kinds out of range, here 23 and -1, convert to 0.
    EXPECT_EQ(UnitFromInternal(UNIT_NO_FACTOR, 0, 5), 0.0);
    EXPECT_EQ(UnitFromInternal(23, 0, 5), 0.0);
    EXPECT_EQ(UnitToInternal(-1, 0, 5), 0.0);
}

TEST_F(UnitsTest, WorkedExamplesOfTexts) {
    struct Case {
        const char *label;
        double value;
        UnitKind kind;
        int decimals;
        const char *list, *want;
        bool leadingZero;
    };
    // Decimals 0 asks for the kind's default, five for inches. Picas print whole picas, the list
    // separator and points, 12 to the pica: 12.5 gives "12,6". For 11.99 the points are 11.88,
    // which round to 12 and carry over into "12,0". -10 internal units are -0.001 mm, which rounds
    // to zero and must lose its sign.
    const Case cases[] = {
        {"one inch", 254000, UNIT_INCH, 0, ",", "1.00000", true},
        {"half inch", 127000, UNIT_INCH, 2, ",", "0.50", true},
        {"half inch, no leading zero", 127000, UNIT_INCH, 2, ",", ".50", false},
        {"no negative zero", -10, UNIT_MILLIMETRE, 2, ",", "0.00", true},
        {"12.5 picas", 12.5 * 254000 / 6, UNIT_PICA, 0, ",", "12,6", true},
        {"11.99 picas", 11.99 * 254000 / 6, UNIT_PICA, 0, ",", "12,0", true},
        {"picas with a semicolon", -2.25 * 254000 / 6, UNIT_PICA, 0, ";", "-2;3", true},
        {"no decimals truncates", 2.7 * 254000, UNIT_INCH, UNIT_DECIMALS_NONE, ",", "2", true},
        {"pixels round", 2.5 * 254000 / 300, UNIT_PIXEL, 0, ",", "3", true},
        {"pixels near zero", -0.6 * 254000 / 300, UNIT_PIXEL, 0, ",", "0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UnitSetLocaleForTest(".", c.list, "-", c.leadingZero);
        const char *text = UnitFormatEx(c.value, c.kind, 0, c.decimals);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.want);
    }
    UnitSetLocaleForTest(".", ",", "-", 1);
    EXPECT_STREQ(UnitFormat(254000, UNIT_MILLIMETRE, 0), "25.400");
}

TEST_F(UnitsTest, WorkedExamplesOfParsing) {
    struct Case {
        const char *text;
        UnitKind kind;
        int valid;
        double value;
    };
    // "12,6" in picas is 12 + 6/12 = 12.5. A minus may follow the number, even after a space, and
    // the empty text is a valid 0. Rejected texts still deliver a value: "1.5 " gives 1.5, "05"
    // gives 0, and "1.5" in pixels gives the 1 before the point.
    const Case cases[] = {
        {"1.5", UNIT_INCH, 1, 1.5}, {"12,6", UNIT_PICA, 1, 12.5}, {"-0.5", UNIT_INCH, 1, -0.5},
        {"05", UNIT_INCH, 0, 0},    {"1.5 ", UNIT_INCH, 0, 1.5},  {"2-", UNIT_INCH, 1, -2},
        {"", UNIT_INCH, 1, 0},      {"2 -", UNIT_PIXEL, 1, -2},   {"1.5", UNIT_PIXEL, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // None of the cases expects -99, so a value that was not written fails the comparison.
        double value = -99;
        EXPECT_EQ(UnitParse(c.text, c.kind, &value), c.valid);
        EXPECT_EQ(value, c.value);
    }
}

/* ---- Bounded texts and bad kinds ------------------------------------------------ */

TEST_F(UnitsTest, EveryDoubleFormatsInsideTheBuffer) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0,
                             -0.0,
                             1e308,
                             -1e308,
                             1.7976931348623157e308,
                             4.9e-324,
                             -4.9e-324,
                             1e-300,
                             1e20,
                             -1e20,
                             1e40,
                             1e44,
                             1e45,
                             1e46,
                             1e50,
                             inf,
                             -inf,
                             std::nan(""),
                             123456789.123456789,
                             -0.000000001};
    const int decimals[] = {0,          1,
                            5,          9,
                            10,         15,
                            16,         40,
                            1000,       UNIT_DECIMALS_NONE,
                            -1,         -40,
                            0x7FFFFFFF, static_cast<int>(0x80000000u)};
    for (const char *negative : {"-", "---"}) {
        // Separators and signs of three characters make the texts as long as a locale can push
        // them, which is where a buffer limit would be passed first.
        UnitSetLocaleForTest("...", ";;;", negative, 1);
        for (UnitKind kind = 0; kind < UNIT_KIND_COUNT; kind++) {
            for (double value : values) {
                for (int d : decimals) {
                    for (double res : {0.0, 1e-300, 1e300}) {
                        const char *text = UnitFormatEx(value, kind, res, d);
                        ASSERT_NE(text, nullptr);
                        // Strictly less, because the terminating null needs a place in the buffer
                        // too.
                        ASSERT_LT(strlen(text), static_cast<size_t>(UNIT_TEXT_SIZE))
                            << "kind " << kind << " value " << value << " decimals " << d;
                        // The converted value decides, not the given one: a finite value can leave
                        // the range of a double once the factor and an extreme resolution are
                        // applied. Infinities and NaN show as "###".
                        const double v = UnitFromInternal(kind, res, value);
                        if (!std::isfinite(v)) {
                            EXPECT_STREQ(text, "###") << "kind " << kind << " value " << value;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(UnitsTest, AKindOutOfRangeShowsErrorBox5002AndKeepsTheLastText) {
    testfiles::ResourceLibrary library;
    ASSERT_TRUE(library.loaded());
    testsupport::MessageBoxRecorder boxes;
    const char *before = UnitFormat(254000, UNIT_INCH, 0);
    // A copy is needed because the pointer alone proves little: the same address could hold
    // changed text. The loop checks both the address and the content.
    const std::string kept = before;
    for (UnitKind kind : {23, 99, -1}) {
        SCOPED_TRACE(kind);
        const char *text = UnitFormatEx(254000, kind, 0, 0);
        EXPECT_EQ(text, before);
        EXPECT_EQ(std::string(text), kept);
    }
    // One box for each bad call, so a repeated error is not suppressed.
    ASSERT_EQ(boxes.boxes().size(), 3u);
    for (const auto &box : boxes.boxes()) {
        EXPECT_NE(box.caption.find("5002"), std::string::npos) << box.caption;
        EXPECT_NE(box.caption.find("UNITS"), std::string::npos) << box.caption;
        EXPECT_NE(box.caption.find("635"), std::string::npos) << box.caption;
    }
}

/* ---- Steps and kind properties -------------------------------------------------- */

TEST_F(UnitsTest, StepsMoveTheValueInTheKindsOwnUnit) {
    // The value stays in internal units while the steps are in the kind's own unit. The first call
    // adds 0.02 inch. The second goes on from that result and takes off 0.3 inch, from 1.02 to
    // 0.72.
    double value = 254000;  // 1 inch
    UnitStep(UNIT_INCH, &value, 0, 2, 1, 0, 1);
    EXPECT_NEAR(value, 1.02 * 254000, 1e-6);
    UnitStep(UNIT_INCH, &value, 2, 1, 0, 0, 3);
    EXPECT_NEAR(value, 0.72 * 254000, 1e-6);
    value = 10000;  // 1 mm
    UnitStep(UNIT_MILLIMETRE, &value, 1, 1, 0, 0, 1);
    EXPECT_NEAR(value, 5000, 1e-9);
    value = 254000;
    // Measured, not written as 300, because the conversion is not exact. The step below must add 5
    // whole pixels to whatever this gives.
    const double pixels = UnitFromInternal(UNIT_PIXEL, 0, value);  // about 300
    UnitStep(UNIT_PIXEL, &value, 2, 1, 1, 0, 1);
    EXPECT_NEAR(UnitFromInternal(UNIT_PIXEL, 0, value), pixels + 5, 1e-9);
    value = 7;
    UnitStep(UNIT_NONE, &value, 0, 1, 0, 0, 1);  // kind 0 always steps upwards
    EXPECT_EQ(value, 8);
    value = 7;
    UnitStep(UNIT_PLAIN, &value, 1, 1, 0, 0, 1);
    EXPECT_EQ(value, 5);
    UnitStep(UNIT_INCH, nullptr, 0, 1, 1, 0, 1);  // ignored

    // The expected step is the float 0.05f widened to double. It differs from the double 0.05 in
    // its later digits, so an exact comparison with 0.05 would fail.
    EXPECT_EQ(UnitGetStep(UNIT_INCH, 1, 1), static_cast<double>(0.05f));
    EXPECT_EQ(UnitGetStep(UNIT_CICERO, 0, 0), -0.08333);
    EXPECT_EQ(UnitGetDefaultIncrement(UNIT_NONE, 2, 0), 1.0);
}

TEST_F(UnitsTest, KindPropertiesAndPresetLists) {
    // Runs one past the valid kinds at each end, so -1 and 23 must answer 0 to both questions.
    for (UnitKind kind = -1; kind <= 23; kind++) {
        SCOPED_TRACE(kind);
        const bool decimals =
            kind >= 0 && kind <= 21 && kind != 3 && kind != 6 && !(kind >= 16 && kind <= 20);
        EXPECT_EQ(UnitAllowsDecimals(kind), decimals ? 1 : 0);
        EXPECT_EQ(UnitIsPointsKind(kind), kind == 3 || kind == 12 ? 1 : 0);
    }
    // Indexed by kind, so a new kind needs an entry here or the loop reads past the end. A default
    // of 0 does not mean that decimals are forbidden: kinds 11, 12 and 21 allow them.
    const int defaults[] = {3, 5, 3, 0, 3, 4, 0, 6, 9, 6, 9, 0, 0, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0};
    for (UnitKind kind = 0; kind < UNIT_KIND_COUNT; kind++)
        EXPECT_EQ(UnitDefaultDecimals(kind), defaults[kind]);

    // Kind lists end with -1. A null list also comes out empty here, which is why unknown flags
    // are checked for nullptr directly further down.
    auto list = [](int flags) {
        std::vector<int> out;
        const int32_t *k = UnitGetKindList(flags);
        while (k && *k != -1) out.push_back(*k++);
        return out;
    };
    EXPECT_EQ(list(1), (std::vector<int>{1, 2, 3, 4, 12, 13}));
    EXPECT_EQ(list(2), (std::vector<int>{1, 2, 3, 4, 5, 6, 12, 13}));
    EXPECT_EQ(list(4), (std::vector<int>{21}));
    EXPECT_EQ(list(8), (std::vector<int>{1, 2, 3, 4, 12, 13, 7, 8, 5, 9, 10}));
    EXPECT_EQ(list(8 | 2), list(2));  // the lowest flag wins
    EXPECT_EQ(UnitGetKindList(0), nullptr);
    EXPECT_EQ(UnitGetKindList(16), nullptr);
}

/* ---- Names and pickers ---------------------------------------------------------- */

TEST_F(UnitsTest, NamesComeFromTheResourceLibrary) {
    testfiles::ResourceLibrary library;
    ASSERT_TRUE(library.loaded());
    for (UnitKind kind = 0; kind <= 15; kind++) {
        SCOPED_TRACE(kind);
        // Each kind has three consecutive strings starting at 20854, so kind 2 has 20860, 20861
        // and 20862. Reading them by number gives a source that does not depend on UnitGetName.
        const std::string first = library.String(20854 + 3 * kind);
        const std::string second = library.String(20854 + 3 * kind + 1);
        const std::string third = library.String(20854 + 3 * kind + 2);
        EXPECT_FALSE(first.empty());
        EXPECT_LT(first.size(), 16u);
        EXPECT_EQ(UnitGetName(kind, UNIT_NAME_FIRST), first);
        // With several flags set, the first name goes before the third and the third before the
        // second. With no flag the name is empty, not null.
        EXPECT_EQ(UnitGetName(kind, UNIT_NAME_FIRST | UNIT_NAME_THIRD), first);
        EXPECT_EQ(UnitGetName(kind, UNIT_NAME_THIRD | UNIT_NAME_SECOND), third);
        EXPECT_EQ(UnitGetName(kind, UNIT_NAME_SECOND), second);
        EXPECT_STREQ(UnitGetName(kind, 0), "");
        char copy[UNIT_NAME_SIZE];
        EXPECT_EQ(std::string(UnitCopyName(kind, copy)), first);
    }
    for (UnitKind kind : {16, 17, 20, 22, 23, -1})
        EXPECT_STREQ(UnitGetName(kind, UNIT_NAME_FIRST), "") << kind;
    // A fixed word as an anchor: the loop compares against computed string numbers, and this ties
    // them to a known name.
    EXPECT_STREQ(UnitGetName(UNIT_INCH, UNIT_NAME_FIRST), "inches");
}

// The windows are created without WS_VISIBLE and so stay hidden, yet they answer messages like
// those of a real dialog. The ids 101 to 103 are what the picker functions look the controls up
// by.
class PickerWindow {
public:
    PickerWindow() {
        parent_ = CreateWindowA("STATIC", "units", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        combo_ = CreateWindowA("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 200, parent_,
                               reinterpret_cast<HMENU>(101), GetModuleHandleA(nullptr), nullptr);
        list_ = CreateWindowA("LISTBOX", "", WS_CHILD, 0, 0, 200, 200, parent_, reinterpret_cast<HMENU>(102),
                              GetModuleHandleA(nullptr), nullptr);
        text_ = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 200, 20, parent_, reinterpret_cast<HMENU>(103),
                              GetModuleHandleA(nullptr), nullptr);
    }
    // Destroying the parent destroys its child controls too, so they need no calls of their own.
    ~PickerWindow() { DestroyWindow(parent_); }
    HWND parent_, combo_, list_, text_;
};

std::vector<std::string> Entries(HWND control, bool combo) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
        // Neither message takes a buffer size, so an entry must fit into 64 bytes with its null.
        char text[64] = "";
        SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

TEST_F(UnitsTest, PickersListSelectAndReadBackKinds) {
    testfiles::ResourceLibrary library;
    ASSERT_TRUE(library.loaded());
    PickerWindow w;
    ASSERT_NE(w.parent_, nullptr);
    const int32_t *kinds = UnitGetKindList(8);
    std::vector<std::string> firstNames, secondNames;
    for (const int32_t *k = kinds; *k != -1; k++) {
        firstNames.push_back(library.String(20854 + 3 * *k));
        secondNames.push_back(library.String(20854 + 3 * *k + 1));
    }
    struct Case {
        const char *label;
        HWND control;
        int flags;
        bool combo;
        const std::vector<std::string> *names;
    };
    const Case cases[] = {
        {"combo, first names", w.combo_, UNIT_CTL_COMBO | UNIT_NAME_FIRST, true, &firstNames},
        {"list box, second names", w.list_, UNIT_CTL_LIST | UNIT_NAME_SECOND, false, &secondNames},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // An entry left from before: filling must empty the control first, or "stale" would turn
        // up among the names compared below.
        SendMessageA(c.control, c.combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
        EXPECT_EQ(UnitFillDlgItem(w.parent_, GetDlgCtrlID(c.control), kinds, c.flags), 1);
        EXPECT_EQ(Entries(c.control, c.combo), *c.names);
        const int id = GetDlgCtrlID(c.control);
        EXPECT_EQ(UnitGetSelectedKind(w.parent_, id, kinds, c.flags), 0) << "nothing selected yet";
        int position = 0;
        // A kind's position in the control equals its index in the list. This list starts 1, 2, 3,
        // 4, 12, 13, 7, so selecting kind 7 must return 6.
        for (const int32_t *k = kinds; *k != -1; k++, position++) {
            EXPECT_EQ(UnitSelectDlgItem(w.parent_, id, c.flags, *k), position) << "kind " << *k;
            EXPECT_EQ(UnitGetSelectedKind(w.parent_, id, kinds, c.flags), *k);
        }
        // A kind that is not listed leaves the selection alone.
        EXPECT_EQ(UnitSelectDlgItem(w.parent_, id, c.flags, UNIT_PLAIN_21), -1);
        // After the loop, position is the number of kinds, so position - 1 is the last one
        // selected.
        EXPECT_EQ(UnitGetSelectedKind(w.parent_, id, kinds, c.flags), kinds[position - 1]);
        // A selection beyond a shorter list reads as no kind.
        const int32_t shortList[] = {1, -1};
        // The selection is still on the last entry, index 10 of 11, while this list has one kind.
        // The lookup has to stop at the -1 and not read beyond it.
        EXPECT_EQ(UnitGetSelectedKind(w.parent_, id, shortList, c.flags), 0);
    }
    EXPECT_EQ(UnitFillDlgItem(w.parent_, 103, kinds, UNIT_CTL_TEXT | UNIT_NAME_FIRST), 1);
    char text[64] = "";
    GetWindowTextA(w.text_, text, sizeof text);
    EXPECT_EQ(std::string(text), firstNames[0]);
    // A text control has no selection. It shows the name of the first kind in the list and reads
    // back as that kind.
    EXPECT_EQ(UnitGetSelectedKind(w.parent_, 103, kinds, UNIT_CTL_TEXT), kinds[0]);
    // A null list reads as kind 0, and filling from a null list or into an id that has no control
    // returns 0.
    EXPECT_EQ(UnitGetSelectedKind(w.parent_, 101, nullptr, UNIT_CTL_COMBO), 0);
    EXPECT_EQ(UnitFillDlgItem(w.parent_, 101, nullptr, UNIT_CTL_COMBO), 0);
    EXPECT_EQ(UnitFillDlgItem(w.parent_, 999, kinds, UNIT_CTL_COMBO), 0);
}

}  // namespace
