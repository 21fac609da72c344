// The texture library against small styles and library files: the value syntax, the
// parameter definitions, name resolution, the image size rule, the engine contract
// through the logging engine (txrlog.dll beside the test), failure reports once per
// action and never while painting, library edits (read back by txrlib_check.py) and
// mutated files under Wine's heap checks.
#include "fills/txrlib.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "testsupport/testfiles.h"

namespace {

// The styles file. Each Tn in [Styles] names a texture, and Sn with the same number names the
// section, led by a dot, that defines it. A Pn line holds kind, label, row, column, minimum,
// maximum, the default (three numbers for RGB, four for CMYK) and an optional randomize flag. An
// Fn line holds the engine library, a procedure number and the parameters to pass. Some values are
// out of range on purpose: the default 250 over a maximum of 100, and P7 in a style that ends at
// P3.
const char kStyles[] =
    "[Header]\r\n"
    "StylesLibraryName=\"Styles\"\r\n"
    "L0=\"Styles\"\r\n"
    "L1=\"Mine\"\r\n"
    "LastUsedName=\"Mine\"\r\n"
    "[Styles]\r\n"
    "T0=\"Plain\"\r\n"
    "S0='plain'\r\n"
    "T1=\"Logged\"\r\n"
    "S1='logged'\r\n"
    "LastUsedName=\"Logged\"\r\n"
    "[.plain]\r\n"
    "P0=NUM, Size, 0, 0, 1, 100, 250, 1\r\n"
    "P1=NUM, Other, 1, 0, 1, 100, 5 ; 1\r\n"
    "[.logged]\r\n"
    "P0=NUM, Seed, 0, 0, 0, 1000, 11, 1\r\n"
    "P1=RGB, Ink, 0, 1, 0, 100, 10, 20, 30\r\n"
    "P2=NUM, Steps, 1, 0, 0, 50, 7\r\n"
    "P3=CMYK, Paper, 1, 1, 0, 100, 1, 2, 3, 4, 1\r\n"
    "F0=txrlog.dll, 3, P0, P7\r\n"
    "F1=txrlog.dll, 4, P2\r\n";

// The user library file. [Mine] lists the names, and each texture has a section "library.texture"
// with its style in S and its own values in Pn. These values differ from the style's defaults
// (Steps is 8 here and 7 in the style), so a test can tell which of the two was loaded.
const char kLibrary[] =
    "[Mine]\r\n"
    "T0=\"Alpha\"\r\n"
    "T1=\"Beta\"\r\n"
    "LastUsedName=\"Beta\"\r\n"
    "[Mine.Alpha]\r\n"
    "S='plain'\r\n"
    "P0= 40, 0\r\n"
    "P1= 6, 1\r\n"
    "[Mine.Beta]\r\n"
    "S='logged'\r\n"
    "P0= 12, 1\r\n"
    "P1= 1, 2, 3, 0\r\n"
    "P2= 8, 0\r\n"
    "P3= 5, 6, 7, 8, 0\r\n";

// Gives each test an installation with both files written and the library initialised. The
// engine's log lies in the current directory, outside the installation, so it has to be removed
// separately.
class TextureLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        Write(kStyles, kLibrary);
        std::remove("txrlog.txt");
    }
    // Runs while install_ still exists, because the fixture's members are destroyed only after
    // TearDown.
    void TearDown() override { TxrFlush(); }

    // Replaces both files in the middle of a test. The flush comes before the files change and the
    // initialisation after, so that nothing held from the old files is carried over. The assertion
    // leaves only this helper; the calling test goes on.
    void Write(const std::string &styles, const std::string &library) {
        TxrFlush();
        testfiles::WriteText(install_.custom() + "\\tessivan.txr", styles);
        testfiles::WriteText(install_.custom() + "\\library.txr", library);
        ASSERT_EQ(TxrLibInit(), 1);
    }

    // Starts from an all-zero spec, so no parameters are set until a load. Resolution 120 and
    // width 257 are values that TxrRenderTile leaves as they are. The names are copied without a
    // length check and must fit their fields.
    static TextureSpec Spec(const char *library, const char *texture, const char *style = "") {
        TextureSpec spec = {};
        spec.resolution = 120;
        spec.maxTileWidth = 257;
        std::strcpy(spec.library, library);
        std::strcpy(spec.texture, texture);
        std::strcpy(spec.style, style);
        return spec;
    }

    // One string for each engine call since the log was last removed. A missing file gives an
    // empty list, which is how a test sees that the engine was not called at all.
    static std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::ifstream in("txrlog.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Reads up to the first thing that is not a number. Callers that take element 0 need a line
    // that starts with one.
    static std::vector<int> Numbers(const std::string &line) {
        std::istringstream in(line);
        std::vector<int> v;
        for (int n; in >> n;) v.push_back(n);
        return v;
    }

    outlinetest::Installation install_{"txrlib"};
};

// Each case reads as many fields as it expects. In "a;b,c" the semicolon ends the list, so the
// second and third reads give empty strings rather than b and c.
TEST_F(TextureLibrary, FieldsFollowTheValueSyntax) {
    struct Case {
        const char *text;
        std::vector<std::string> fields;
    } cases[] = {
        {"NUM, Size, 0", {"NUM", "Size", "0"}},
        {"  \"Quoted\" , 'single' ,x", {"Quoted", "single", "x"}},
        {"a;b,c", {"a", "", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\t  tail  \"  ", {"tail  "}},  // blanks go before the closing quote only
        {"", {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TxrFieldReader reader;
        TxrFieldsBegin(&reader, c.text);
        for (const std::string &expected : c.fields) {
            char field[64];
            // The filler makes a missing terminator visible: an empty field has to be written as
            // such, since a buffer left alone would not compare equal to "".
            std::memset(field, 0xb0, sizeof field);
            TxrNextField(&reader, field, sizeof field);
            EXPECT_EQ(expected, field);
        }
    }
    // A field longer than the buffer is cut, never written past it.
    char small[5];
    // The reader is told of 4 bytes out of 5. "abcdefgh" becomes "abc" and a NUL, and the fifth
    // byte must keep its filler.
    std::memset(small, 0xb0, sizeof small);
    TxrFieldReader reader;
    TxrFieldsBegin(&reader, "abcdefgh,next");
    TxrNextField(&reader, small, 4);
    EXPECT_STREQ("abc", small);
    // The cast matters where char is signed: there the stored byte reads as -80, while plain 0xb0
    // is 176.
    EXPECT_EQ(static_cast<char>(0xb0), small[4]);
}

TEST_F(TextureLibrary, DefinitionsAreClampedAndBounded) {
    TextureSpec spec = Spec("", "Plain", "plain");
    TextureParamDef defs[TXR_MAX_PARAMS];
    ASSERT_EQ(TxrLoadParams(&spec, 1, defs), 1);
    ASSERT_EQ(spec.paramCount, 2);
    EXPECT_TRUE(defs[0].present);
    EXPECT_EQ(defs[0].min, 1);
    EXPECT_EQ(defs[0].max, 100);
    EXPECT_EQ(spec.params[0][0], 100) << "the default 250 is clamped";
    EXPECT_EQ(defs[0].randomize, 1);
    EXPECT_EQ(spec.params[1][0], 5);
    EXPECT_EQ(defs[1].randomize, 0) << "the semicolon ends the list";

    // Long labels are cut; more than twelve parameters are not read; a definition
    // out of the grid or of unknown kind fails the loading.
    std::string styles = kStyles;
    styles += "[.many]\r\n";
    // P0 to P5 fill rows 0 to 5 of column 0, and P6 to P11 those of column 1. P12 would start
    // again at row 0, column 0, so the twelve that are read each have a cell of their own.
    for (int i = 0; i < 20; ++i)
        styles += "P" + std::to_string(i) + "=NUM, " + std::string(80, 'L') + ", " + std::to_string(i % 6) + ", " +
                  std::to_string(i / 6 % 2) + ", -5, 5, 1\r\n";
    // Row 6 is one past the last row, LAB is not a known kind, and the short definition stops
    // after its minimum, with neither maximum nor default.
    styles += "[.outside]\r\nP0=NUM, Far, 6, 0, 0, 9, 1\r\n[.unknown]\r\nP0=LAB, What, 0, 0, 0, 9, 1\r\n";
    styles += "[.short]\r\nP0=NUM, Missing, 0, 0, 0\r\n";
    Write(styles, kLibrary);
    spec = Spec("", "", "many");
    ASSERT_EQ(TxrLoadParams(&spec, 1, defs), 1);
    EXPECT_EQ(spec.paramCount, TXR_MAX_PARAMS);
    EXPECT_EQ(std::strlen(defs[0].label), static_cast<size_t>(TXR_LABEL_SIZE - 1));
    for (const char *style : {"outside", "unknown", "short"}) {
        SCOPED_TRACE(style);
        spec = Spec("", "", style);
        // Spec leaves the count at 0, so a stale 7 is set to show that a failed load resets it.
        // Callers may then loop up to paramCount without looking at the result.
        spec.paramCount = 7;
        EXPECT_EQ(TxrLoadParams(&spec, 1, defs), 0);
        EXPECT_EQ(spec.paramCount, 0);
    }
    // The user texture's own values override the defaults.
    spec = Spec("Mine", "Alpha");
    // The definitions are optional: with a null pointer the values still reach the spec. The style
    // was left empty and comes from the texture's S key.
    ASSERT_EQ(TxrLoadParams(&spec, 1, nullptr), 1);
    EXPECT_STREQ(spec.style, "plain");
    EXPECT_EQ(spec.params[0][0], 40);
    EXPECT_EQ(spec.params[1][0], 6);
}

TEST_F(TextureLibrary, NamesResolve) {
    TextureSpec spec = Spec("", "logged");  // names compare without case
    TxrResolve(&spec);
    EXPECT_STREQ(spec.style, "logged");
    // A user texture whose section is gone becomes the styles texture of its style.
    spec = Spec("Mine", "Gone", "logged");
    TxrResolve(&spec);
    EXPECT_STREQ(spec.library, "");
    EXPECT_STREQ(spec.texture, "Logged");
    // An unknown style is emptied, and so is the texture.
    spec = Spec("", "Nothing", "nostyle");
    TxrResolve(&spec);
    EXPECT_STREQ(spec.style, "");
    EXPECT_STREQ(spec.texture, "");
    // Names without their NUL are cut rather than read past.
    std::memset(spec.library, 'x', sizeof spec.library);
    std::memset(spec.texture, 'y', sizeof spec.texture);
    spec.paramCount = 900;
    TxrResolve(&spec);
    EXPECT_LE(spec.paramCount, TXR_MAX_PARAMS);
    // In a spec the styles library is the empty name, while files and boxes show "Styles". These
    // two functions convert between the forms, the second one without regard to case.
    EXPECT_STREQ(TxrLibraryOrStyles(""), "Styles");
    EXPECT_STREQ(TxrLibraryFieldName("STYLES"), "");
    EXPECT_STREQ(TxrLibraryFieldName("Mine"), "Mine");
    char last[TXR_NAME_SIZE];
    TxrGetLastUsedLibrary(last);
    EXPECT_STREQ(last, "Mine");
    spec = Spec("Mine", "");
    // With no texture given, the library's LastUsedName picks Beta. Its P2 of 8 shows that the
    // user values were loaded and not the style's 7.
    ASSERT_EQ(TxrLoadLastUsed(&spec), 1);
    EXPECT_STREQ(spec.texture, "Beta");
    EXPECT_EQ(spec.params[2][0], 8);
    spec = Spec("", "");
    // Indexes count from 0, so 1 is the second and last texture and 2 is already outside.
    ASSERT_EQ(TxrSelectByIndex(&spec, 1), 1);
    EXPECT_STREQ(spec.texture, "Logged");
    EXPECT_EQ(TxrSelectByIndex(&spec, 2), 0);
    EXPECT_EQ(TxrCountTextures(""), 2);
    EXPECT_EQ(TxrCountTextures("Mine"), 2);
}

// The longer side is brought down to the maximum and the other follows in proportion, rounded
// down: 1000 x 500 at 257 gives 257 x 128, from 128.5. A side of 0 becomes 1. An unusable
// resolution or maximum is replaced by 120 or 257 and written back to the spec, so 300 x 300 with
// a maximum of 20 comes out as 257 x 257. With 65 allowed, 64 x 32 stays as it is.
TEST_F(TextureLibrary, TileSizeRule) {
    struct Case {
        int32_t width, height;
        uint16_t resolution, maxWidth;
        int32_t expectedWidth, expectedHeight;
        uint16_t writtenResolution, writtenWidth;
    } cases[] = {
        {1000, 500, 120, 257, 257, 128, 120, 257},
        {0, 0, 120, 257, 1, 1, 120, 257},
        {500, 1000, 0, 0, 128, 257, 120, 257},
        {300, 300, 20000, 20, 257, 257, 120, 257},
        {64, 32, 300, 65, 64, 32, 300, 65},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " max " + std::to_string(c.maxWidth));
        TextureSpec spec = Spec("", "Plain");  // no engine calls: the blank bitmap
        spec.resolution = c.resolution;
        spec.maxTileWidth = c.maxWidth;
        BmpImage *image = TxrRenderTile(&spec, c.width, c.height);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.expectedWidth);
        EXPECT_EQ(image->height, c.expectedHeight);
        EXPECT_EQ(spec.resolution, c.writtenResolution);
        EXPECT_EQ(spec.maxTileWidth, c.writtenWidth);
        BmpDestroy(image);
    }
}

TEST_F(TextureLibrary, EngineContract) {
    testsupport::MessageBoxRecorder boxes;
    TextureSpec spec = Spec("", "Logged");
    ASSERT_EQ(TxrReload(&spec), 1);
    TxrBeginAction();
    BmpImage *image = TxrGenerateImage(&spec, 16, 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    BmpDestroy(image);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // Procedure 3: P0's value, then P7 taken as the last parameter P3 (four values).
    const std::vector<int> first = Numbers(lines[0]);
    // A line has 49 numbers although this call passes only five values: the procedure number comes
    // first and the value slots follow, used or not.
    ASSERT_EQ(first.size(), 49u);
    // Values are packed without gaps: 11 from P0 takes the first slot, and the four values of P3
    // follow directly.
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 6), (std::vector<int>{3, 11, 1, 2, 3, 4}));
    // Procedure 4: P2 in the first slot; later slots keep what the previous call left.
    const std::vector<int> second = Numbers(lines[1]);
    EXPECT_EQ(std::vector<int>(second.begin(), second.begin() + 6), (std::vector<int>{4, 7, 1, 2, 3, 4}));
    EXPECT_TRUE(boxes.boxes().empty());

    // An empty procedure skips its call, the later ones still run, and the generation fails.
    struct Case {
        // The Fn lines appended to the style. A library must be a bare file name: a leading ".\",
        // a drive letter or a folder stops the call, while upper case is accepted.
        const char *calls;
        // The procedures expected in the log, in call order. Procedure 98 is listed although its
        // case fails, because the failure comes from the engine after it was called.
        std::vector<int> procedures;
        bool succeeds;
    } cases[] = {
        {"F0=txrlog.dll, , P0\r\nF1=txrlog.dll, 5\r\n", {5}, false},
        {"F0=.\\txrlog.dll, 3\r\n", {}, false},
        {"F0=C:txrlog.dll, 3\r\n", {}, false},
        {"F0=sub/txrlog.dll, 3\r\nF1=txrlog.dll, 6\r\n", {6}, false},
        {"F0=txrlog.dll, 98\r\n", {98}, false},
        {"F0=TXRLOG.DLL, 8, P1\r\n", {8}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calls);
        std::remove("txrlog.txt");
        // The calls go last in the file, so they belong to [.case], the section opened just before
        // them.
        Write(std::string(kStyles) + "[.case]\r\nP0=NUM, A, 0, 0, 0, 9, 1\r\nP1=NUM, B, 1, 0, 0, 9, 2\r\n" + c.calls,
              kLibrary);
        spec = Spec("", "", "case");
        TxrBeginAction();
        image = TxrGenerateImage(&spec, 4, 4);
        EXPECT_EQ(image != nullptr, c.succeeds);
        if (image != nullptr) BmpDestroy(image);
        std::vector<int> procedures;
        for (const std::string &line : LogLines()) procedures.push_back(Numbers(line)[0]);
        EXPECT_EQ(procedures, c.procedures);
    }
}

TEST_F(TextureLibrary, FailuresAreReportedOncePerActionAndNotWhilePainting) {
    Write(std::string(kStyles) + "[.broken]\r\nP0=NUM, A, 0, 0, 0, 9, 1\r\nF0=txrlog.dll, 99, P0\r\n", kLibrary);
    testsupport::MessageBoxRecorder boxes;
    TextureSpec spec = Spec("", "", "broken");
    TxrBeginAction();
    // Three failures within one action share one message box, because only TxrBeginAction starts a
    // new round of reports.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TxrGenerateImage(&spec, 4, 4), nullptr);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(LogLines().size(), 3u) << "every generation still calls the engine";

    // Painting draws the crossed box and keeps the failure for after the action.
    TxrBeginAction();
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap starts with undefined contents, so the pixels checked below must all come from
    // the drawing. A new memory DC holds only a single monochrome pixel until this bitmap is
    // selected.
    HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT rect = {0, 0, 20, 20};
    for (int i = 0; i < 3; ++i) {
        TxrDrawPreview(nullptr, &spec, dc, &rect, 8, 8);
        TxrDrawTexture(nullptr, dc, &rect, &spec, 8, 8);
    }
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0)) << "the cross";
    // The point lies inside the frame and off both diagonals (x = y and x + y = 19), so it shows
    // the white ground of the box.
    EXPECT_EQ(GetPixel(dc, 3, 12), RGB(255, 255, 255));
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(boxes.boxes().size(), 1u) << "no box from inside painting";
    // Six failed drawings leave a single report. The first call shows it and answers 1; the second
    // finds nothing left.
    EXPECT_EQ(TxrReportPending(), 1);
    EXPECT_EQ(TxrReportPending(), 0);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].owner, nullptr);
    EXPECT_EQ(boxes.boxes()[1].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_TASKMODAL));
}

/* The edits whose files txrlib_check.py reads back. */
TEST_F(TextureLibrary, LibraryEdits) {
    // A list box that is never shown. It supplies the names for TxrWriteTextureKeys, so it must
    // hold the complete list of a library before each such call.
    HWND list = CreateWindowA("LISTBOX", "", LBS_SORT | LBS_HASSTRINGS, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    TextureParamDef defs[TXR_MAX_PARAMS];
    // Saving into a new library.
    TextureSpec spec = Spec("", "Logged");
    ASSERT_EQ(TxrReload(&spec), 1);
    ASSERT_EQ(TxrLoadParams(&spec, 1, defs), 1);
    // Only the names change: the style and values loaded from Logged stay in the spec and are
    // saved under the new name.
    std::strcpy(spec.library, "Other");
    std::strcpy(spec.texture, "Zeta");
    EXPECT_EQ(TxrTextureExists("Other", "Zeta"), 0);
    ASSERT_EQ(TxrAddLibrary("Other", "Zeta"), 1);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Zeta"));
    ASSERT_EQ(TxrWriteTexture(&spec, defs), 1);
    ASSERT_EQ(TxrWriteTextureKeys("Other", list), 1);
    EXPECT_EQ(TxrCountLibraries(), 3);
    EXPECT_EQ(TxrTextureExists("other", "zeta"), 1);

    // A new texture and a replaced one in an existing library.
    TxrFillTextureBox("Mine", list, 1);
    std::strcpy(spec.library, "Mine");
    std::strcpy(spec.texture, "Gamma");
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gamma"));
    ASSERT_EQ(TxrWriteTexture(&spec, defs), 1);
    ASSERT_EQ(TxrWriteTextureKeys("Mine", list), 1);
    std::strcpy(spec.texture, "Beta");
    spec.params[0][0] = 777;
    defs[0].randomize = 0;
    ASSERT_EQ(TxrTextureExists("Mine", "Beta"), 1);
    // Beta is already listed in its library, so replacing it needs no new keys. The new 777 is
    // within Seed's range of 0 to 1000.
    ASSERT_EQ(TxrWriteTexture(&spec, defs), 1);

    // The styles library is never written.
    spec.library[0] = '\0';
    EXPECT_EQ(TxrWriteTexture(&spec, defs), 0);
    std::strcpy(spec.library, "styles");
    EXPECT_EQ(TxrWriteTexture(&spec, defs), 0);
    EXPECT_EQ(TxrWriteTextureKeys("Styles", list), 0);
    EXPECT_EQ(TxrDeleteTexture("Styles", "Plain"), 0);

    // Deleting the last texture that is the last used one; then the only texture of a
    // library that is the last used library.
    WritePrivateProfileStringA("Mine", "LastUsedName", "Gamma", TxrLibraryPath());
    // Gamma stood last and was the last used texture, so the mark moves to Beta, the one before
    // it.
    ASSERT_EQ(TxrDeleteTexture("Mine", "Gamma"), 1);
    char name[TXR_NAME_SIZE];
    TxrGetLibraryLastUsed("Mine", name);
    EXPECT_STREQ(name, "Beta");
    WritePrivateProfileStringA("Header", "LastUsedName", "Other", TxrStylesPath());
    // Zeta was the only texture, so its library goes with it: three libraries become two, and the
    // last used library is left empty.
    ASSERT_EQ(TxrDeleteByIndex("Other", 0), 1);
    EXPECT_EQ(TxrCountLibraries(), 2);
    TxrGetLastUsedLibrary(name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(TxrDeleteTexture("Other", "Zeta"), 0) << "a library that is gone";
    DestroyWindow(list);
    // Comes before the copies, which take the files from disk as they stand.
    TxrFlush();

    const std::string out = testfiles::CurrentDir() + "\\out";
    testfiles::MakeDirs(out);
    ASSERT_TRUE(CopyFileA(TxrStylesPath(), (out + "\\tessivan.txr").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(TxrLibraryPath(), (out + "\\library.txr").c_str(), FALSE));
    // The styles text from before the edits, kept beside the edited copy for comparison.
    testfiles::WriteText(out + "\\original.txr", kStyles);
}

/* Damaged files: every operation answers failure or a bounded value, and writes nothing
 * past a block. The suite runs the campaign's first rounds (testsupport/campaign.h). */
TEST_F(TextureLibrary, MutatedFilesNeverCrash) {
    const int rounds = testsupport::CampaignCases(150, 100000);
    testsupport::MessageBoxRecorder boxes;
    // Separators and brackets that break the syntax, numbers outside the ranges, key beginnings, a
    // call with a parameter beyond the last one, and a run of 300 characters that is too long for
    // a name or label.
    const std::string pieces[] = {",", ";", "\"", "'", "P", "P99", "-32769", "999999", "\r\n", "=", "[", "]", ".",
                                  "NUM", "CMYK", "F0=txrlog.dll,3,P5,P0\r\n", std::string(300, 'W'), "\t", "T5"};
    HWND list = CreateWindowA("LISTBOX", "", LBS_SORT | LBS_HASSTRINGS, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    // The engine stays loaded through the campaign: the library's load and free of it in
    // each render then count a reference instead of mapping the file anew, and still run.
    HMODULE engine = LoadLibraryA("txrlog.dll");
    ASSERT_NE(engine, nullptr);
    for (int round = 0; round < rounds; ++round) {
        if (!testsupport::CampaignRunsCase(round)) continue;
        SCOPED_TRACE(round);
        // Seeding from the round number makes each round independent of the others, so a failing
        // one can be repeated alone.
        std::mt19937 random(73 + round);
        std::string styles = kStyles, library = kLibrary;
        for (std::string *text : {&styles, &library}) {
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the length, which appends on insert and erases nothing.
                // Only the overwrite below has to exclude it.
                const size_t at = random() % (text->size() + 1);
                switch (random() % 3) {
                    case 0: text->insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]); break;
                    case 1: text->erase(at, random() % 12); break;
                    default:
                        if (at < text->size()) (*text)[at] = static_cast<char>(random() % 256);
                        break;
                }
            }
        }
        TxrFlush();
        testfiles::WriteText(install_.custom() + "\\tessivan.txr", styles);
        testfiles::WriteText(install_.custom() + "\\library.txr", library);
        // The result is ignored, unlike in Write: damaged files may fail to initialise, and the
        // calls that follow must cope with that too.
        TxrLibInit();
        TxrBeginAction();
        // The two remainders give every pairing within six rounds, including names the undamaged
        // files lack: Beta in the styles library (round 2) and Logged in Mine (round 3).
        TextureSpec spec = Spec(round % 2 ? "Mine" : "", round % 3 ? "Beta" : "Logged");
        TextureParamDef defs[TXR_MAX_PARAMS];
        TxrResolve(&spec);
        TxrLoadParams(&spec, 1, defs);
        EXPECT_LE(spec.paramCount, TXR_MAX_PARAMS);
        // The definitions are not initialised here, so only entries below paramCount may be read,
        // and of these only the ones marked present.
        for (int i = 0; i < spec.paramCount; ++i) {
            if (!defs[i].present) continue;
            EXPECT_LE(defs[i].row, 5);
            EXPECT_LE(defs[i].column, 1);
            for (int v = 0; v < defs[i].valueCount; ++v) {
                EXPECT_GE(spec.params[i][v], defs[i].min);
                EXPECT_LE(spec.params[i][v], defs[i].max);
            }
        }
        // No image is a valid answer for a damaged style. If there is one, it must have the width
        // asked for, since 9 is far below the maximum.
        if (BmpImage *image = TxrRenderTile(&spec, 9, 5)) {
            EXPECT_EQ(image->width, 9);
            BmpDestroy(image);
        }
        TxrLoadLastUsed(&spec);
        // The undamaged libraries have two textures each, so indexes 0 to 3 also try positions
        // past the end.
        TxrSelectByIndex(&spec, static_cast<int>(random() % 4));
        TxrFillTextureBox(spec.library, list, 1);
        TxrFillLibraryBox(list, 1);
        if (round % 5 == 0) TxrDeleteByIndex("Mine", static_cast<int>(random() % 3));
        // Checked in every round, so that heap damage is tied to the edits that caused it.
        EXPECT_HEAPS_SOUND("round " << round);
    }
    DestroyWindow(list);
    // Gives back the extra reference taken before the loop.
    FreeLibrary(engine);
    EXPECT_LE(boxes.boxes().size(), 2u * rounds);
}

}  // namespace
