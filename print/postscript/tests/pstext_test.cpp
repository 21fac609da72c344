// The text writer: strings, blanks, escapes, restarts, font selection and its fall-backs,
// and bitmap fonts. The bitmap-font document and the font manager's glyph images stay in
// the working folder, where pstext_check.py renders the one with Ghostscript and compares
// it with the other.
#include <cstdio>

#include "print/postscript/psfontdl.h"
#include "print/postscript/tests/psfonttestenv.h"
#include "print/postscript/pstext.h"
#include "print/postscript/pswriter.h"

namespace {

::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new pstest::Env);

constexpr int32_t kSize = 254000 / 6;  // 12 points

FillRecord Uniform() {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_CMYK_PERCENT;
    fill.uniform.color.paletteType = 5;
    fill.uniform.color.comp[3] = 100;
    return fill;
}

// A text object in DejaVu Sans whose font list entry prints with the given kind.
class TextCase {
public:
    explicit TextCase(int kind, const char *name = "text.ps") : doc(name) {
        face = fmtest::FaceIndex("DejaVu Sans");
        doc.Add(face, kSize, 0x40, "AB");
        PsFontList *list = doc.Lock();
        PsSetFontKind(&list->entries[0], kind);
        lstrcpynA(list->entries[0].psName, "DejaVuSans", 90);
        AffineMatrix identity;
        MtxIdentity(&identity);
        font = FMCreateFont(nullptr, face, 0x40, kSize, &identity, 0, 0);
        descriptor = {face, kSize, 0x40};
        fill = Uniform();
    }
    ~TextCase() {
        if (font) FMReleaseFont(font);
    }
    void Begin(const FillRecord *f = nullptr, const AffineMatrix *m = nullptr) {
        AffineMatrix identity;
        MtxIdentity(&identity);
        const WorldRect box = {0, kSize * 4, kSize * 40, 0};
        PsBeginTextObject(doc.job, m ? m : &identity, f ? f : &fill, nullptr, &box);
        PsInvalidateFont(doc.job);
    }
    int Show(uint16_t code, int32_t x, int32_t y, int32_t rotation = 0, const FillRecord *f = nullptr) {
        return PsShowTextRun(doc.job, font, &descriptor, f ? f : &fill, nullptr, code, POINT{x, y}, rotation, nullptr);
    }
    int32_t Width(uint16_t code) {
        int32_t w = 0;
        EXPECT_TRUE(FMGetCharWidths(font, &code, 1, &w));
        return w;
    }
    std::string End() {
        PsEndTextObject(doc.job);
        return doc.Text();
    }
    pstest::Job doc;
    int face = -1;
    FontHandle font = 0;
    PsFontDescriptor descriptor{};
    FillRecord fill;
};

TEST(Text, HashName) {
    const struct {
        const char *text;
        int32_t hash;
    } cases[] = {{"Ab", -261}, {"", 0}, {"a", -97}, {"\xE9", -23}, {"Arial", -(65 + 2 * 114 + 3 * 105 + 4 * 97 + 5 * 108)}};
    for (const auto &c : cases) EXPECT_EQ(PsHashName(c.text), c.hash) << c.text;
}

// Each case shows characters (code and x in space widths or character widths) and looks
// for the strings written.
TEST(Text, Strings) {
    struct Char {
        uint16_t code;
        double x;  // in units of the space's width from 1000
        int line;
    };
    struct Case {
        const char *name;
        std::vector<Char> chars;
        bool adjacent;  // x is taken as the previous character's end
        std::vector<std::string> present;
        size_t strings;
    };
    const Case cases[] = {
        {"A and B side by side", {{'A', 0, 0}, {'B', 0, 0}}, true, {"(AB) @t\r\n"}, 1},
        {"a second line starts a new string", {{'A', 0, 0}, {'B', 0, 1}}, true, {"(A) @t\r\n", "(B) @t\r\n"}, 2},
        {"three space widths become blanks", {{'A', 0, 0}, {'B', 3, 0}}, true, {"(A   B) @t\r\n"}, 1},
        {"two and a half space widths start a new string", {{'A', 0, 0}, {'B', 2.5, 0}}, true,
         {"(A) @t\r\n", "(B) @t\r\n"}, 2},
        {"an apostrophe starts a new string", {{'A', 0, 0}, {'\'', 0, 0}, {'B', 0, 0}}, true,
         {"(A) @t\r\n", "('B) @t\r\n"}, 2},
        {"escapes", {{'(', 0, 0}, {'\\', 0, 0}, {'[', 0, 0}, {0xE9, 0, 0}, {')', 0, 0}, {'z', 0, 0}, {'{', 0, 0}},
         true, {"(\\050\\134\\133\\351\\051z\\173) @t\r\n"}, 1},
        {"blanks and control codes take no string", {{'A', 0, 0}, {' ', 0, 0}, {9, 0, 0}, {'B', 0, 0}}, true,
         {"(A B) @t\r\n"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextCase t(PS_FONT_KIND_POSTSCRIPT);
        t.Begin();
        const int32_t space = t.Width(' ');
        int32_t x = 1000;
        for (const Char &ch : c.chars) {
            x += static_cast<int32_t>(ch.x * space);
            ASSERT_EQ(t.Show(ch.code, x, 5000 - ch.line * kSize), 1);
            if (ch.code > 32 || ch.code == ' ') x += t.Width(ch.code);
        }
        const std::string text = t.End();
        for (const std::string &p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        EXPECT_EQ(pstest::Count(text, ") @t\r\n"), c.strings) << text;
        // One font selection for the object, the re-encoded copy.
        EXPECT_EQ(pstest::Count(text, "/_DejaVuSans "), 1u) << text;
        EXPECT_NE(text.find("T\r\n"), std::string::npos);
    }
}

// While a pattern is collected, the array restarts after 101 strings.
TEST(Text, RestartWhileCollecting) {
    TextCase t(PS_FONT_KIND_POSTSCRIPT);
    PsPatternDepth(t.doc.job->engineState) = 1;
    t.Begin();
    for (int i = 0; i < 103; ++i) ASSERT_EQ(t.Show('A', 1000, 100000 - i * 300), 1);
    const std::string text = t.End();
    EXPECT_EQ(pstest::Count(text, "] @eax @sax [\r\n"), 1u);
    const size_t restart = text.find("] @eax @sax [\r\n");
    // Checked when the 102nd string is due: 101 written, the open one closed first.
    EXPECT_EQ(pstest::Count(text.substr(0, restart), ") @t\r\n}"), 102u);
    EXPECT_EQ(pstest::Count(text, "{"), pstest::Count(text, "}"));
    EXPECT_NE(text.find("] @eax {T\r\n}] @eax\r\n"), std::string::npos);
}

// Rotated characters take one string each, with the rotation written when it changes.
TEST(Text, Rotation) {
    TextCase t(PS_FONT_KIND_POSTSCRIPT);
    t.Begin();
    t.Show('A', 1000, 1000, 30000000);
    t.Show('B', 1000 + t.Width('A'), 1000, 30000000);
    t.Show('A', 9000, 1000, 0);
    const std::string text = t.End();
    EXPECT_EQ(pstest::Count(text, "30.00 @n "), 1u) << text;
    EXPECT_EQ(pstest::Count(text, "0.00 @n "), 2u) << text;
    EXPECT_EQ(pstest::Count(text, ") @t\r\n"), 3u) << text;
}

// Outline text: the selection and the text inside comments, the glyph as a path; codes
// above 255 in a PostScript font drawn as paths too; the fall-backs of bitmap fonts.
TEST(Text, OutlinesAndFallBacks) {
    {
        TextCase t(PS_FONT_KIND_OUTLINES);
        t.Begin();
        ASSERT_EQ(t.Show('A', 1000, 2000), 1);
        const std::string text = t.End();
        EXPECT_NE(text.find("\r\n%% FontChange:/_DejaVuSans "), std::string::npos) << text;
        EXPECT_NE(text.find("%OutlineText: 1000 2000 (A) @t\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" L\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("F\r\n"), std::string::npos) << text;
        // Every line that selects a font is a comment.
        for (size_t at = text.find(" z\r\n"); at != std::string::npos; at = text.find(" z\r\n", at + 1))
            EXPECT_EQ(text.rfind("%%", at), text.rfind("\r\n", at) + 2) << text;
    }
    {
        TextCase t(PS_FONT_KIND_POSTSCRIPT);
        t.Begin();
        ASSERT_EQ(t.Show('A', 1000, 2000), 1);
        // A code above 255 is never written as its low byte (here its outline cannot be read).
        t.Show(0x141, 1000 + t.Width('A'), 2000);
        const std::string text = t.End();
        EXPECT_EQ(text.find("\\101"), std::string::npos) << text;
        EXPECT_EQ(text.find("AA"), std::string::npos) << text;
        EXPECT_NE(text.find("(A) @t\r\n"), std::string::npos) << text;
    }
    FillRecord fountain;
    std::memset(&fountain, 0, sizeof fountain);
    fountain.type = FILL_FOUNTAIN;
    AffineMatrix scaled;
    MtxIdentity(&scaled);
    MtxScaleAbout(&scaled, 2, 2, 0, 0);
    const struct {
        const char *name;
        const FillRecord *fill;
        const AffineMatrix *matrix;
        bool bitmap;
    } fallBacks[] = {{"plain text", nullptr, nullptr, true}, {"a fountain fill", &fountain, nullptr, false},
                     {"a scaled text matrix", nullptr, &scaled, false}};
    for (const auto &c : fallBacks) {
        SCOPED_TRACE(c.name);
        TextCase t(PS_FONT_KIND_BITMAP);
        t.doc.job->resolutionX = 300;
        t.Begin(c.fill, c.matrix);
        ASSERT_EQ(t.Show('A', 1000, 2000, 0, c.fill), 1);
        const std::string text = t.End();
        EXPECT_EQ(text.find("%OutlineText:") == std::string::npos, c.bitmap) << text;
        // 12 points at 300 dpi: 50 pixels, selected at exactly 50 pixels' size.
        if (c.bitmap) {
            EXPECT_NE(text.find("/DejaVuSans 42333.00000 z\r\n"), std::string::npos) << text;
        }
    }
}

// Bitmap fonts: none for 100 pixels, for a ninth font, or for two pages a sheet; the
// glyph images of one written with its glyphs for the Ghostscript check.
TEST(Text, BitmapFonts) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    {
        pstest::Job doc("refused.ps");
        doc.job->resolutionX = 300;
        doc.Add(face, 254000 / 3, 0x40, "A");  // 100 pixels
        doc.Add(face, 254000 / 6, 0x40, "A");  // 50 pixels
        PsFontList *list = doc.Lock();
        char name[90];
        for (int i = 0; i < list->count; ++i) {
            const bool large = list->entries[i].size == 254000 / 3;
            EXPECT_EQ(PsDownloadBitmapFont(doc.job, &list->entries[i], "DejaVu Sans", name), large ? 0 : 1) << i;
        }
        doc.job->columns = 2;
        EXPECT_EQ(PsDownloadBitmapFont(doc.job, &list->entries[0], "DejaVu Sans", name), 0);
        doc.job->columns = 1;
        doc.job->printOptions = 1u << 3;
        EXPECT_EQ(PsDownloadBitmapFont(doc.job, &list->entries[0], "DejaVu Sans", name), 0);
    }
    {
        // Pass-through output to a context that takes no data: the decisions are still made.
        pstest::Job doc("ninth.ps");
        doc.Close();
        HDC dc = CreateCompatibleDC(nullptr);
        doc.job->output = &dc;
        doc.job->flags = (doc.job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_PRINTER;
        doc.job->resolutionX = 300;
        // DejaVu Sans is a printer font in the test configuration.
        const int serif = fmtest::FaceIndex("DejaVu Serif");
        for (int i = 0; i < 9; ++i) doc.Add(serif, 254000 / 12 + i * 1000, 0x40, "AB");
        PsFontList *list = doc.Lock();
        ASSERT_EQ(PsDownloadFonts(doc.job, 1), 1);
        int bitmaps = 0;
        for (int i = 0; i < list->count; ++i) bitmaps += PsFontKind(&list->entries[i]) == PS_FONT_KIND_BITMAP;
        EXPECT_EQ(bitmaps, 8);
        EXPECT_NE(PsFontKind(&list->entries[8]), PS_FONT_KIND_BITMAP);
        EXPECT_EQ(std::string(list->entries[0].psName).substr(0, 2), "B" + std::to_string(serif).substr(0, 1));
        doc.job->output = nullptr;
        DeleteDC(dc);
    }
    // The check's document: at 300 dpi the units are device pixels; each glyph is shown at
    // a known origin and its image written beside it.
    pstest::Job doc("bitmapfont.ps");
    doc.job->resolutionX = 300;
    const int32_t size = 254000 * 36 / 300;  // 36 pixels
    doc.Add(face, size, 0x40, "Hg&Q");
    PsFontList *list = doc.Lock();
    char name[90] = {};
    ASSERT_EQ(PsDownloadBitmapFont(doc.job, &list->entries[0], "DejaVuSans", name), 1);
    const int px = PsSizeToPixels(doc.job, size);
    EXPECT_EQ(px, 36);
    PsPrintf(doc.job, "/%s %d z\r\n", name, px);
    FILE *glyphs = std::fopen(fmtest::WorkFile("bitmapfont.txt").c_str(), "w");
    ASSERT_NE(glyphs, nullptr);
    AffineMatrix identity;
    MtxIdentity(&identity);
    const FontHandle pixels = FMCreateFont(nullptr, face, 0x40, px, &identity, 0, 0);
    int x = 40;
    for (const char *c = "Hg&Q"; *c; ++c, x += 60) {
        const int y = 60;
        PsPrintf(doc.job, "%d %d moveto (%c) show\r\n", x, y, *c);
        GlyphBitmapBox box;
        MemHandle block = 0;
        void *bits = nullptr;
        int bytes = 0;
        ASSERT_TRUE(FMGetGlyphBitmap(pixels, uint8_t(*c), &box, &block, &bits, &bytes, nullptr));
        const int w = box.right - box.left, h = box.top - box.bottom, row = (w + 15) / 16 * 2;
        std::fprintf(glyphs, "glyph %d %d %d %d %d %d\n", x + box.left, y + box.top, w, h, row, bytes);
        for (int i = 0; i < bytes; ++i) std::fprintf(glyphs, "%02x", static_cast<const uint8_t *>(bits)[i]);
        std::fprintf(glyphs, "\n");
        if (block) MemFree(block);
    }
    FMReleaseFont(pixels);
    std::fclose(glyphs);
    const std::string text = doc.Text();
    EXPECT_EQ(pstest::Count(text, " ZBAddChar\r\n"), 4u);
    EXPECT_NE(text.find("} 38 /B26 /" + std::string(name) + " ZBAddChar\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" [36 0 0 0 0 0] [-36 -36 36 36] [1 36 div 0 0 1 36 div 0 0] ZB\r\n"), std::string::npos);
}

// A font of no size (a font handle that has none, or one made at size 0 under a matrix
// that scales it to nothing) is selected at the smallest size the units hold, never at
// 0, which would make the interpreter's font matrix singular. The selections are kept in
// zerosize.ps, which pstext_check.py shows a character with through Ghostscript.
TEST(Text, AFontOfNoSizeIsNeverSelectedAtZero) {
    pstest::Job doc("zerosize.ps");
    PsFontEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.substituted = 1;
    lstrcpynA(entry.psName, "Helvetica", sizeof entry.psName);
    PsWriteFontSelect(doc.job, 0, &entry);
    AffineMatrix vast;
    MtxIdentity(&vast);
    MtxScaleAbout(&vast, 100000, 100000, 0, 0);
    const FontHandle nothing = FMCreateFont(nullptr, fmtest::FaceIndex("DejaVu Sans"), 0x40, 0, &vast, 0, 0);
    ASSERT_NE(nothing, 0u);
    int size = -1;
    ASSERT_TRUE(FMGetFontSize(nothing, &size));
    ASSERT_EQ(size, 0) << "a size of nothing under the matrix";
    PsWriteFontSelect(doc.job, nothing, &entry);
    FMReleaseFont(nothing);
    const std::string text = doc.Text();
    EXPECT_EQ(pstest::Count(text, "/Helvetica 1.00000 z\r\n"), 2u) << text;
    EXPECT_EQ(text.find(" 0.00000 z"), std::string::npos) << text;
}

}  // namespace
