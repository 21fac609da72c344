// The outline-font service paths, with the program's own service (dlls/outlinefonts,
// answering from the graphics interface) found through this process's DLL folder. Its face
// table is named only after start-up, so the face starts as the system's and the test merges
// the service's face into the face list itself, as the service enumeration would.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts/FMfntman.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/surface.h"

namespace {

const char kFace[] = "DejaVu Serif";
// Fonts for reading outlines are made at this size, the em of DejaVu Serif, so points come out in
// the face's own units and the tolerance of 2 used below is 2 units in 2048.
const int kUnitsPerEm = 2048;


// The started font manager and the device context are shared by all the tests, and so is the face
// list. The outline test turns the face into a service face and the bitmap test after it requires
// that, so the tests must stay in this order, and the bitmap test cannot run alone.
class Service : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before anything asks for the service, since the DLL is searched for in this folder
        // when it is loaded.
        SetDllDirectoryA((fmtest::BinaryDir() + "/outlinefonts").c_str());
        started_ = new fmtest::Started();
        ctx_ = CGIGetDC(nullptr);
        const std::string table = fmtest::WorkFile("faces.tab");
        std::FILE *f = std::fopen(table.c_str(), "wb");
        // One row for each style of the face. Bold italic is left out on purpose; the first test
        // expects the service to refuse it.
        std::fputs("DejaVu Serif|0||\r\nDejaVu Serif|1||\r\nDejaVu Serif|2||\r\n", f);
        std::fclose(f);
        // Must stay after the creation of started_. Were the table known at start-up, the face
        // could already belong to the service, and the outline test, which needs faceKind 1 at
        // first, would have no system outlines to compare.
        SetEnvironmentVariableA("NORVA_TYPE1_FACES", table.c_str());
    }
    // The context is released while the font manager still exists. The DLL folder and the variable
    // belong to the whole process, so both are reset for whatever runs after this suite.
    static void TearDownTestSuite() {
        CGIReleaseDC(nullptr, ctx_);
        delete started_;
        SetDllDirectoryA(nullptr);
        SetEnvironmentVariableA("NORVA_TYPE1_FACES", nullptr);
    }
    static fmtest::Started *started_;
    static CGIContext *ctx_;
};
fmtest::Started *Service::started_ = nullptr;
CGIContext *Service::ctx_ = nullptr;

// The faces and styles of its table that the system has, and no other.
TEST_F(Service, IsLoadedAndAnswersForTheFacesOfItsTable) {
    ASSERT_EQ(FMAtmLoad(), 1);
    int outline = 0;
    EXPECT_EQ(FMAtmFontAvailable(kFace, 400, 0, 0, 0, &outline), 1);
    EXPECT_EQ(outline, 1);
    EXPECT_EQ(FMAtmFontAvailable(kFace, 700, 0, 0, 0, &outline), 1);
    // The refusal shows that the service does not offer the nearest weight in place of a missing
    // one.
    EXPECT_EQ(FMAtmFontAvailable(kFace, 300, 0, 0, 0, &outline), 0) << "no such weight in the system";
    EXPECT_EQ(FMAtmFontAvailable(kFace, 700, 1, 0, 0, &outline), 0) << "bold italic is not in the table";
    // An earlier call set the flag to 1, so the 0 here shows that a refusal clears it and does not
    // leave the old answer.
    EXPECT_EQ(outline, 0);
    EXPECT_EQ(FMAtmFontAvailable("DejaVu Sans", 400, 0, 0, 0, &outline), 0) << "a system face not in the table";
}

// Runs first in this file: the face's system outlines are read before it becomes the
// service's, then the same characters are read through the service.
TEST_F(Service, AFaceOfBothSourcesBecomesOneServiceFaceWithTheSameOutlines) {
    const int face = fmtest::FaceIndex(kFace);
    ASSERT_GE(face, 0);
    const char codes[] = "OHg&a";
    // Filled in the order of codes, so system[i] belongs to codes[i] in the comparison below.
    std::vector<fmtest::Outline> system;
    {
        // Made while the face is still the system's. After the merge the system outlines could no
        // longer be read through this face index.
        const FontHandle font = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, nullptr, 0, 0);
        ASSERT_NE(font, 0);
        for (const char *c = codes; *c; ++c) system.push_back(fmtest::ReadOutline(font, uint16_t(*c)));
        FMReleaseFont(font);
    }
    FaceInfo before;
    ASSERT_TRUE(FMGetFaceInfo(face, &before));
    ASSERT_EQ(before.faceKind, 1);
    const int faces = FMGetFaceCount(), texts = FMGetTextFaceCount();
    // The name differs from the known one in letter case only. It has to be merged into the
    // existing face: both counts stay as they were, the index stays valid and the first spelling
    // of the name is kept.
    ASSERT_TRUE(FMAddFace("dejavu serif", "", 0x40 | 0x10 | 0x40000, 0, 0, 0, 0, 1));
    EXPECT_EQ(FMGetFaceCount(), faces);
    EXPECT_EQ(FMGetTextFaceCount(), texts);
    FaceInfo after;
    ASSERT_TRUE(FMGetFaceInfo(face, &after));
    EXPECT_EQ(after.faceKind, 0);
    EXPECT_EQ(after.styleMask, before.styleMask | 0x10u) << "the union of both, style bits only";
    EXPECT_STREQ(after.faceName, kFace);

    // The caller flag keeps this font apart from the cached one realised while the face was
    // still the system's.
    const FontHandle font = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, nullptr, 0, 1);
    ASSERT_NE(font, 0);
    ASSERT_EQ(FMSlotOf(font)->faceKind, 0);
    ASSERT_NE(FMSlotOf(font)->unitFont, nullptr);
    for (size_t i = 0; codes[i]; ++i) {
        SCOPED_TRACE(codes[i]);
        const fmtest::Outline o = fmtest::ReadOutline(font, uint16_t(codes[i]));
        // Has to be an ASSERT, because the loop below indexes the system's points and nodes by the
        // service's count.
        ASSERT_EQ(o.points.size(), system[i].points.size());
        for (size_t k = 0; k < o.points.size(); ++k) {
            EXPECT_NEAR(o.points[k].x, system[i].points[k].x, 2) << k;
            EXPECT_NEAR(o.points[k].y, system[i].points[k].y, 2) << k;
            // The service's figures start editable and close with an editable line.
            const uint8_t expected = (system[i].nodes[k] >> 6) == 0 ? uint8_t(system[i].nodes[k] | 0x04)
                                     : (system[i].nodes[k] & 0xC8) == 0x48 ? uint8_t(system[i].nodes[k] | 0x04)
                                                                              : system[i].nodes[k];
            // Two kinds of node gain the bit 0x04: those with both top bits clear, and those where
            // the mask 0xC8 leaves 0x48. So 0x00 is expected as 0x04 and 0x48 as 0x4C, while 0x40
            // stays as it is, since 0x40 & 0xC8 is 0x40.
            EXPECT_EQ(o.nodes[k], expected) << k;
        }
    }
    FMReleaseFont(font);
}

TEST_F(Service, GlyphBitmapsMatchTheSystemsBitmaps) {
    const int face = fmtest::FaceIndex(kFace);
    const FontHandle font = FMCreateFont(ctx_, face, 0x40, 90, nullptr, 0, 0);
    ASSERT_NE(font, 0);
    // Holds only after the outline test has merged the service's face; otherwise the system would
    // be compared with itself.
    ASSERT_EQ(FMSlotOf(font)->faceKind, 0);
    LOGFONTA lf{};
    // A negative height asks for the character height, not the cell height, which matches the size
    // of 90 given to FMCreateFont.
    lf.lfHeight = -90;
    std::strcpy(lf.lfFaceName, kFace);
    HFONT system = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, system);
    for (uint16_t code : {'A', 'g', 'Q'}) {
        SCOPED_TRACE(code);
        GlyphBitmapBox box;
        MemHandle block = 0;
        void *bits = nullptr;
        int bytes = 0;
        ASSERT_TRUE(FMGetGlyphBitmap(font, code, &box, &block, &bits, &bytes, nullptr));
        ASSERT_NE(block, 0u);
        GLYPHMETRICS gm;
        // Each FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and the matrix is
        // the identity. GetGlyphOutlineA needs one even when only metrics are asked for.
        MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        ASSERT_NE(GetGlyphOutlineA(dc, code, GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
        EXPECT_NEAR(box.left, gm.gmptGlyphOrigin.x, 1);
        EXPECT_NEAR(box.top, gm.gmptGlyphOrigin.y, 1);
        EXPECT_NEAR(box.right - box.left, int(gm.gmBlackBoxX), 1);
        // The vertical axis points up, so the height is top minus bottom. One pixel of difference
        // is allowed on each measure because the two sources may round differently.
        EXPECT_NEAR(box.top - box.bottom, int(gm.gmBlackBoxY), 1);
        // Rows are padded to whole 16-bit words. A glyph 50 pixels wide takes (50 + 15) / 16 = 4
        // words, or 8 bytes a row; the integer division has to come before the multiplication.
        EXPECT_EQ(bytes, (box.right - box.left + 15) / 16 * 2 * (box.top - box.bottom));
        int ink = 0;
        for (int i = 0; i < bytes; ++i)
            for (int b = 0; b < 8; ++b) ink += (static_cast<uint8_t *>(bits)[i] >> b) & 1;
        // More than a fifth of the box must be set, which a blank or nearly blank bitmap of the
        // right size would fail.
        EXPECT_GT(ink, (box.right - box.left) * (box.top - box.bottom) / 5);
        // The block belongs to the caller, and it is freed only after its bits have been counted.
        MemFree(block);
    }
    // The old font goes back into the context first, because a font must not be deleted while it
    // is selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(system);
    FMReleaseFont(font);
}

TEST_F(Service, RunsDrawnAsTextThroughServiceBitmapsAndByOutlineFill) {
    FILE *out = std::fopen(fmtest::WorkFile("draw.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        // DumpFont is given only the device context, so the font is realised on ctx_ beforehand
        // and released after the dump.
        const FontHandle dump = FMCreateFont(ctx_, fmtest::FaceIndex(kFace), 0x40, 100, nullptr, 0, 0);
        ASSERT_TRUE(fmtest::DumpFont(ctx_->hdc, "dejavuserif.ttf"));
        FMReleaseFont(dump);
    }
    AffineMatrix identity;
    MtxIdentity(&identity);
    const AffineMatrix skew = fmtest::DrawSkew();
    // The third surface is much larger because its text is drawn at size 2100, where two letters
    // need thousands of pixels; the other two hold a word at size 60.
    testsupport::DibSurface direct(900, 200), bitmaps(900, 200), filled(4600, 2600);
    EXPECT_GT(fmtest::DrawCase(out, "service_direct", direct, kFace, "dejavuserif.ttf", 60, identity, "Kartografie",
                               POINT{20, 120})
                  .pixels,
              500);
    // Same word and size as the first case; only the skew differs, and that is what takes the run
    // off the direct text path.
    EXPECT_GT(fmtest::DrawCase(out, "service_bitmaps", bitmaps, kFace, "dejavuserif.ttf", 60, skew, "Kartografie",
                               POINT{20, 120})
                  .pixels,
              500);
    // The limit rises from 500 to 100000 pixels with the size, so outlines drawn without their
    // filling are unlikely to reach it.
    EXPECT_GT(fmtest::DrawCase(out, "service_filled", filled, kFace, "dejavuserif.ttf", 2100, skew, "Ag",
                               POINT{60, 2000})
                  .pixels,
              100000);
    std::fclose(out);
}

}  // namespace
