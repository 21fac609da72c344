// The paint pictures' bitmap files: the reader against files Pillow wrote or read and
// files made from the format description, refusals of damaged headers, thousands of
// mutated files, and the writer's files checked by bmp_ref.py.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrbmpio.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/testfiles.h"

namespace {

std::string Fixtures() { return testfiles::CurrentDir() + "\\fixtures"; }

// Binary mode matters on Windows: text mode would turn CR LF pairs into LF and could stop at a
// 0x1A byte. A file that can't be opened gives an empty string, which the callers' size assertions
// then catch.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream's destructor flushes and closes the file on return, so the reader can open the same
// path straight away. An earlier file of that name is replaced.
void Spill(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each line of cases.txt holds a file name, the code the reader must answer, and a width and
// height that are compared only when the code is 0.
TEST(ClrBmpRead, FixturesGiveTheirCodesAndPixels) {
    std::ifstream cases(Fixtures() + "\\cases.txt");
    ASSERT_TRUE(cases.good()) << "bmp_ref.py write did not run";
    std::string line;
    int accepted = 0, refused = 0;
    while (std::getline(cases, line)) {
        std::istringstream fields(line);
        std::string name;
        int code = -1, width = 0, height = 0;
        fields >> name >> code >> width >> height;
        if (name.empty()) continue;
        SCOPED_TRACE(name);
        // The out pointer starts as a junk non-null value, so the null check after a refusal
        // proves that the reader itself cleared it.
        BmpImage *image = reinterpret_cast<BmpImage *>(1);
        EXPECT_EQ(ClrBmpRead((Fixtures() + "\\" + name).c_str(), &image), code);
        EXPECT_HEAPS_SOUND(name);
        if (code != 0) {
            EXPECT_EQ(image, nullptr);
            ++refused;
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, BMP_RGB);
        ASSERT_EQ(image->width, width);
        ASSERT_EQ(image->height, height);
        // The expected pixels lie beside the picture, with .rgb in place of the last four
        // characters: four.bmp goes with four.rgb.
        const std::string expected = Slurp(Fixtures() + "\\" + name.substr(0, name.size() - 4) + ".rgb");
        // The size must match exactly before the loops index into the string. The rows there have
        // no padding, so a 5 by 3 picture takes 45 bytes.
        ASSERT_EQ(expected.size(), static_cast<size_t>(width) * height * 3);
        // Mismatches are counted and checked once, so a bad picture gives one failure and not one
        // for each pixel.
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            // Image rows count from the bottom; expected rows from the top, red first.
            const uint8_t *row = image->pixels + static_cast<size_t>(height - 1 - y) * image->stride;
            for (int x = 0; x < width; ++x) {
                const char *e = &expected[(static_cast<size_t>(y) * width + x) * 3];
                // The image stores blue first, so byte 2 of a pixel is compared with the expected
                // byte 0. The casts are needed because char may be signed: 200 would otherwise
                // compare as -56.
                wrong += row[3 * x + 2] != static_cast<uint8_t>(e[0]) || row[3 * x + 1] != static_cast<uint8_t>(e[1]) ||
                         row[3 * x] != static_cast<uint8_t>(e[2]);
            }
        }
        EXPECT_EQ(wrong, 0);
        BmpDestroy(image);
        ++accepted;
    }
    // These floors catch a short or empty cases.txt, with which the loop would pass without
    // testing anything.
    EXPECT_GE(accepted, 11);
    EXPECT_GE(refused, 15);
}

TEST(ClrBmpRead, ResolutionIsPixelsPerKilometre) {
    BmpImage *image = nullptr;
    ASSERT_EQ(ClrBmpRead((Fixtures() + "\\four.bmp").c_str(), &image), 0);
    // 2835000 pixels per kilometre is 2835 per metre, which is 72 dots per inch rounded (72 /
    // 0.0254 = 2834.6).
    EXPECT_EQ(image->xResolution, 2835000);
    EXPECT_EQ(image->yResolution, 2835000);
    BmpDestroy(image);
}

// Damaged files give a code, never a crash, nor a write past a block.
TEST(ClrBmpRead, MutatedFilesGiveCodes) {
    std::vector<std::string> bases;
    for (const char *name : {"pil24.bmp", "pil8.bmp", "four.bmp", "core8.bmp", "pil1.bmp", "topdown.bmp"})
        bases.push_back(Slurp(Fixtures() + "\\" + name));
    // The fixed seed gives the same mutations on each run, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(20261213);
    const std::string path = testfiles::CurrentDir() + "\\mutated.bmp";
    // Indexed by the reader's code. The assertion on the code comes before the increment and keeps
    // the index within 0 to 5.
    int counts[6] = {};
    const int rounds = testsupport::CampaignCases(600, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = bases[round % bases.size()];
        ASSERT_GT(bytes.size(), 60u);
        // Kinds 0 and 1 patch the first 60 bytes, kind 1 with 0xFF to push fields to extreme
        // values; kind 2 patches anywhere; kind 3 cuts the file short.
        const int kind = static_cast<int>(random() % 4);
        if (kind == 3) {
            // The remainder is less than the size, so at least one byte is lost and the file may
            // even become empty.
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                // Mostly the headers and the table, sometimes anywhere.
                const size_t at = kind == 2 ? random() % bytes.size() : random() % 60;
                bytes[at] = static_cast<char>(kind == 1 ? 0xFF : random() % 256);
            }
        }
        Spill(path, bytes);
        BmpImage *image = nullptr;
        const int code = ClrBmpRead(path.c_str(), &image);
        ASSERT_TRUE(code == 0 || code == 2 || code == 3 || code == 5) << "round " << round << " code " << code;
        ASSERT_EQ(code == 0, image != nullptr);
        if (image != nullptr) {
            // Every byte of the image is readable.
            unsigned sum = 0;
            for (uint32_t i = 0; i < image->size; ++i) sum += image->pixels[i];
            (void)sum;
            BmpDestroy(image);
        }
        ++counts[code];
        EXPECT_HEAPS_SOUND("round " << round);
    }
    // Makes sure the mutations reach both the accepting path and the two common refusals. Code 5
    // is allowed but not required.
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
}

TEST(ClrBmpWrite, WritesPatternsForTheChecker) {
    const std::string folder = testfiles::CurrentDir() + "\\written";
    testfiles::MakeDirs(folder);
    // Rows take 3, 15, 39 and 24 bytes. Bitmap files pad rows to four bytes, so the first three
    // sizes need one byte of padding and the last needs none.
    for (auto [name, w, h] : {std::tuple{"one", 1, 1}, {"odd", 5, 3}, {"wider", 13, 4}, {"even", 8, 2}}) {
        BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < h; ++y) {
            uint8_t *row = image->pixels + static_cast<size_t>(h - 1 - y) * image->stride;
            for (int x = 0; x < w; ++x) {
                // Red depends on the column, green on the row and blue on both, so swapped
                // channels or flipped rows show up. Red wraps from column 7 on: 7 * 40 = 280 is
                // stored as 24.
                row[3 * x + 2] = static_cast<uint8_t>(x * 40);
                row[3 * x + 1] = static_cast<uint8_t>(y * 70);
                row[3 * x] = static_cast<uint8_t>((x + y) * 10);
            }
        }
        const std::string path = folder + "\\" + name + ".bmp";
        EXPECT_EQ(ClrBmpWrite(image, path.c_str()), 0);
        testfiles::WriteText(folder + "\\" + name + ".txt", std::to_string(w) + " " + std::to_string(h));
        // What the writer wrote, the reader reads back.
        BmpImage *back = nullptr;
        ASSERT_EQ(ClrBmpRead(path.c_str(), &back), 0);
        EXPECT_EQ(0, memcmp(back->pixels, image->pixels, image->size));
        BmpDestroy(back);
        BmpDestroy(image);
    }
    // The writer answers 3 both for an image type it does not take and for a path whose folder
    // does not exist.
    BmpImage *grey = BmpCreate(BMP_GREY, 2, 2, 0, 0);
    EXPECT_EQ(ClrBmpWrite(grey, (folder + "\\grey.out").c_str()), 3);
    BmpDestroy(grey);
    BmpImage *one = BmpCreate(BMP_RGB, 1, 1, 0, 0);
    EXPECT_EQ(ClrBmpWrite(one, (folder + "\\nodir\\x.bmp").c_str()), 3);
    BmpDestroy(one);
}

}  // namespace
