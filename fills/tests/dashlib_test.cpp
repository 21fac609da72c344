// The dash-style library: lines of the text file as a table of cases, the file read from
// the custom directory, lookup by bytes, and random texts that must give only whole styles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fills/dashlib.h"
#include "fills/tests/outlinetest.h"

namespace {

TEST(DashStyles, LinesOfTheFile) {
    struct Case {
        const char *text;
        int styles;
        uint16_t count;
        std::vector<uint16_t> elements;
    } cases[] = {
        {"3 4 2 1\n", 1, 3, {4, 2, 1}},
        {"12 1 1\n", 1, 10, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"0 5 5\n2 3 3\n", 1, 2, {3, 3}},
        {"\n   \n1 7", 1, 1, {7}},
        {"2\t9  65535\r\n", 1, 2, {9, 65535}},
        {"2 9 65536\n1 4\n", 1, 1, {4}},        // out of range: the line is skipped
        {"2 x 4\n1 5\n", 1, 1, {5}},            // not a number
        {"1 99999999999999999999\n", 0, 0, {}},
        {"", 0, 0, {}},
    };
    for (const Case &c : cases) {
        DashStyle styles[DASH_STYLE_MAX] = {};
        const int n = DashLibParse(c.text, std::strlen(c.text), styles, DASH_STYLE_MAX);
        ASSERT_EQ(n, c.styles) << c.text;
        if (n == 0) continue;
        EXPECT_EQ(styles[0].count, c.count) << c.text;
        for (int k = 0; k < DASH_ELEMENTS; ++k)
            EXPECT_EQ(styles[0].elements[k], k < static_cast<int>(c.elements.size()) ? c.elements[k] : 0) << c.text;
    }
    // Only the first 80 characters of a line count.
    std::string longLine = "2 1" + std::string(76, ' ') + "7 9\n";
    DashStyle one[1] = {};
    ASSERT_EQ(DashLibParse(longLine.data(), longLine.size(), one, 1), 1);
    EXPECT_EQ(one[0].elements[1], 7);  // "7" is the 80th character; "9" is cut off
    EXPECT_EQ(one[0].elements[2], 0);
}

TEST(DashStyles, LibraryFileAndLookup) {
    outlinetest::Installation install("dashlib");
    ASSERT_TRUE(install.ready());
    char path[MAX_PATH];
    DashLibPath(path, sizeof path);
    // Missing file: one empty style.
    EXPECT_EQ(DashLibLoad(), 0);
    EXPECT_EQ(DashLibGetCount(), 1);
    std::string text;
    for (int i = 1; i <= 45; ++i) text += std::to_string(1 + i % 4) + " " + std::to_string(i) + " 2 3 4\n";
    testfiles::WriteText(path, text);
    EXPECT_EQ(DashLibLoad(), 1);
    EXPECT_EQ(DashLibGetCount(), DASH_STYLE_MAX);
    EXPECT_EQ(MemGetSize(DashLibGetBlock()), DASH_STYLE_MAX * sizeof(DashStyle));
    DashStyle probe = {};
    probe.count = 1 + 7 % 4;
    probe.elements[0] = 7;
    for (int k = 1; k < probe.count; ++k) probe.elements[k] = static_cast<uint16_t>(k + 1);
    EXPECT_EQ(DashLibFind(&probe), 6);
    probe.elements[0] = 46;
    EXPECT_EQ(DashLibFind(&probe), -1);
    DashLibFree();
    EXPECT_EQ(DashLibFind(&probe), -1);
    EXPECT_EQ(DashLibGetBlock(), 0u);
}

TEST(DashStyles, RandomTextsGiveWholeStyles) {
    std::mt19937 random(77);
    const char alphabet[] = "0123456789 \n\t\r-x";
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 400, ' ');
        for (char &c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        std::vector<DashStyle> styles(DASH_STYLE_MAX + 1);
        styles.back().count = 0xBEEF;
        const int n = DashLibParse(text.data(), text.size(), styles.data(), DASH_STYLE_MAX);
        ASSERT_LE(n, DASH_STYLE_MAX);
        ASSERT_EQ(styles.back().count, 0xBEEF);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(styles[i].count >= 1 && styles[i].count <= 10) << text;
    }
}

}  // namespace
