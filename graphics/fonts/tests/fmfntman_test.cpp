// The face list against the system's own enumeration, the font slots' reuse, sharing and
// eviction, style rules, and the character-code strings.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/fonts/FMfntman.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/fmtestenv.h"
#include "base/base.h"

namespace {

// Takes its argument by value, so the caller's string keeps its case. The cast to unsigned char
// matters because tolower is undefined for negative values, which plain char gives for bytes from
// 0x80 up in a face name.
std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Filled by SystemFamilyProc. The map folds the several callbacks that one family gets, for its
// character sets and styles, into one key, so its keys can be compared directly with the list's
// own names.
struct SystemFamilies {
    std::map<std::string, std::set<int>> charsets;  // lower-cased name -> character sets
};

// Windows calls this for each font it enumerates, with the SystemFamilies pointer passed through
// LPARAM. Fonts without the TrueType flag are dropped, since the list under test is expected to
// hold TrueType families only. Returning 1 keeps the enumeration going; 0 would end it early.
int CALLBACK SystemFamilyProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    if ((type & TRUETYPE_FONTTYPE) && !(type & RASTER_FONTTYPE))
        reinterpret_cast<SystemFamilies *>(data)->charsets[Lower(lf->lfFaceName)].insert(lf->lfCharSet);
    return 1;
}

// Gathers one of the two lists, 0 for the text faces and 1 for the symbol faces. The lambda
// captures nothing, so it can convert to a plain callback pointer, and the vector travels through
// the data argument instead. Each record is copied, so the result does not depend on the
// callback's pointer afterwards.
std::vector<FaceInfo> Collect(int symbol) {
    std::vector<FaceInfo> out;
    FMEnumFaces(
        [](FaceInfo *info, void *data) {
            static_cast<std::vector<FaceInfo> *>(data)->push_back(*info);
            return 1;
        },
        &out, symbol);
    return out;
}

// Shares one started manager among all tests of a suite, so no test may shut it down or leave
// fonts held. googletest runs the suite's hooks again for the derived Slots fixture, which
// therefore gets a manager of its own. The tests in StartUp use no fixture and run after this
// suite's manager is gone or before the next one starts, so their use counts begin at zero.
class FaceList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = new fmtest::Started(); }
    static void TearDownTestSuite() {
        delete started_;
        // Cleared so that a later suite using the same static pointer starts from null rather than
        // from a deleted object.
        started_ = nullptr;
    }
    static fmtest::Started *started_;
};
fmtest::Started *FaceList::started_ = nullptr;

// Start-up problems are shown as message boxes, which the recorder in Started catches. Each one is
// reported with its text, without stopping the test, so a failing run shows all of them.
TEST_F(FaceList, StartsWithoutBoxesAndHasADefault) {
    ASSERT_TRUE(started_->ok());
    for (const auto &box : started_->boxes().boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    // Starts at -2, which is no list index, so a call that leaves the output alone fails the range
    // check below.
    int face = -2;
    uint32_t style = 0;
    FMGetDefaultFace(&face, &style);
    ASSERT_GE(face, 0);
    uint32_t mask = 0;
    ASSERT_TRUE(FMGetFaceStyles(face, &mask));
    // The default style has to be one the default face really offers, so it must share a bit with
    // that face's style mask.
    EXPECT_NE(mask & style, 0u);
}

// Compares the list with what Windows itself enumerates, in both directions: a family missing from
// the list and one listed without being enumerated both fail the set comparison.
TEST_F(FaceList, EachTrueTypeFamilyOnceAgainstTheSystemEnumeration) {
    SystemFamilies sys;
    HDC dc = GetDC(nullptr);
    LOGFONTA all{};
    // With DEFAULT_CHARSET and an empty face name, EnumFontFamiliesExA goes through every family
    // in every character set. A specific character set would leave families out of the expected
    // set.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, reinterpret_cast<FONTENUMPROCA>(SystemFamilyProc), reinterpret_cast<LPARAM>(&sys), 0);
    ReleaseDC(nullptr, dc);

    // A multiset keeps duplicates, so the count check further down can find a family listed twice.
    // A plain set would hide it.
    std::multiset<std::string> listed;
    int text = 0, symbol = 0;
    for (int i = 0; i < FMGetFaceCount(); ++i) {
        FaceInfo info;
        ASSERT_TRUE(FMGetFaceInfo(i, &info));
        EXPECT_EQ(info.faceIndex, i);
        EXPECT_EQ(info.faceKind, 1);
        EXPECT_TRUE(info.infoFlags & INFO_USABLE);
        listed.insert(Lower(info.faceName));
        // The two counters are independent: a face with both flags adds one to each, so their sum
        // may exceed the face count.
        text += (info.infoFlags & INFO_TEXT) != 0;
        symbol += (info.infoFlags & INFO_SYMBOL) != 0;
    }
    EXPECT_EQ(text, FMGetTextFaceCount());
    EXPECT_EQ(symbol, FMGetSymbolFaceCount());
    for (const auto &name : listed) EXPECT_EQ(listed.count(name), 1u) << name;
    std::set<std::string> expected;
    for (const auto &entry : sys.charsets) expected.insert(entry.first);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    // Guards the comparison above, which would also succeed on a machine with hardly any fonts,
    // where the other tests could not find the faces they name.
    for (const char *name : {"tahoma", "symbol", "wingdings", "dejavu sans", "liberation sans", "ipagothic"})
        EXPECT_TRUE(expected.count(name)) << name << " is missing from the system's own list";
}

// A symbol face carries both flags and turns up in both enumerations under the same index, rather
// than as two records.
TEST_F(FaceList, SymbolFacesAreOneRecordInBothLists) {
    const std::vector<FaceInfo> textFaces = Collect(0), symbolFaces = Collect(1);
    EXPECT_EQ(static_cast<int>(textFaces.size()), FMGetTextFaceCount());
    EXPECT_EQ(static_cast<int>(symbolFaces.size()), FMGetSymbolFaceCount());
    for (const char *name : {"Symbol", "Wingdings"}) {
        SCOPED_TRACE(name);
        const int face = fmtest::FaceIndex(name);
        ASSERT_GE(face, 0);
        FaceInfo info;
        ASSERT_TRUE(FMGetFaceInfo(face, &info));
        EXPECT_EQ(info.infoFlags & (INFO_SYMBOL | INFO_TEXT), INFO_SYMBOL | INFO_TEXT);
        // Counts by faceIndex, not by name, so a result of 1 shows that the list holds this very
        // record once.
        auto has = [&](const std::vector<FaceInfo> &v) {
            return std::count_if(v.begin(), v.end(), [&](const FaceInfo &f) { return f.faceIndex == face; });
        };
        EXPECT_EQ(has(textFaces), 1);
        EXPECT_EQ(has(symbolFaces), 1);
    }
    FaceInfo tahoma;
    ASSERT_TRUE(FMGetFaceInfo(fmtest::FaceIndex("Tahoma"), &tahoma));
    // Masking with both flags and comparing for equality checks that the text flag is set and also
    // that the symbol flag is clear.
    EXPECT_EQ(tahoma.infoFlags & (INFO_SYMBOL | INFO_TEXT), INFO_TEXT);
    // 0x40 is upright at weight 400 and 0x1000 upright at weight 700, the two styles
    // StyleResolution relies on for this face.
    EXPECT_TRUE(tahoma.styleMask & 0x40);
    EXPECT_TRUE(tahoma.styleMask & 0x1000);
}

// The second argument of FMGetVerticalFace names the wanted direction, 1 for vertical and 0 for
// horizontal. Asking a face for the direction it already has returns that face, and a face without
// a twin returns itself both ways, so callers need not test for a twin first.
TEST_F(FaceList, ShiftJisFaceAndItsVerticalTwin) {
    const int horizontal = fmtest::FaceIndex("IPAGothic");
    const int vertical = fmtest::FaceIndex("@IPAGothic");
    ASSERT_GE(horizontal, 0);
    ASSERT_GE(vertical, 0);
    EXPECT_NE(FMIsShiftJisFace(horizontal), 0);
    EXPECT_NE(FMIsShiftJisFace(vertical), 0);
    EXPECT_EQ(FMGetVerticalFace(horizontal, 1), vertical);
    EXPECT_EQ(FMGetVerticalFace(vertical, 0), horizontal);
    EXPECT_EQ(FMGetVerticalFace(horizontal, 0), horizontal);
    EXPECT_EQ(FMGetVerticalFace(vertical, 1), vertical);
    const int dejavu = fmtest::FaceIndex("DejaVu Sans");
    ASSERT_GE(dejavu, 0);
    EXPECT_EQ(FMIsShiftJisFace(dejavu), 0);
    EXPECT_EQ(FMGetVerticalFace(dejavu, 1), dejavu);
    EXPECT_EQ(FMGetVerticalFace(dejavu, 0), dejavu);
    FaceInfo info;
    EXPECT_TRUE(FMGetFaceInfo(vertical, &info));
    EXPECT_TRUE(info.infoFlags & INFO_LISTED_PREFIX) << "'@' is one of the listed prefixes";
}

// Valid list indices run from 0 to the count less one. Negative ones stand for requests registered
// in the twenty font slots, with slot = -1 - face: -1 is slot 0, -20 is slot 19 and -21 lies past
// the end.
TEST_F(FaceList, QueriesOutsideTheList) {
    uint32_t styles = 0;
    EXPECT_EQ(FMGetFaceStyles(FMGetFaceCount(), &styles), 0);
    // A failed query still writes the plain style, so the caller is not left with the zero it
    // passed in.
    EXPECT_EQ(styles, 0x40u);
    FaceInfo info;
    EXPECT_EQ(FMGetFaceInfo(FMGetFaceCount(), &info), 0);
    EXPECT_EQ(FMGetFaceInfo(-21, &info), 0);
    EXPECT_EQ(FMGetFaceInfo(-3, &info), 0) << "slot 2 holds no registered request";
    EXPECT_EQ(FMIsShiftJisFace(-1), 0);
    int notFound = 0;
    // The name lookup minds letter case: "Tahoma" is listed, but "tahoma" is not found. The call
    // succeeds all the same, sets notFound and hands out the default face's record.
    ASSERT_TRUE(FMFindFaceByName("tahoma", &info, &notFound));
    int def = -1;
    FMGetDefaultFace(&def, nullptr);
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(info.faceIndex, def);
}

// FMResolveFaceStyle rewrites the style in place and returns 1 when the face offers what was
// asked. For 0x80 | 0x40000 Tahoma has no italic, so the style bit becomes 0x40 while the
// underline bit stays, giving 0x40040 and a result of 0.
TEST_F(FaceList, StyleResolution) {
    const int tahoma = fmtest::FaceIndex("Tahoma");  // plain and bold only
    struct Case {
        uint32_t request, expected;
        int result;
    } cases[] = {
        {0x40, 0x40, 1},
        {0x1000, 0x1000, 1},
        {0x1000 | 0x80, 0x40, 0},       // the lower bit wins, then falls back to plain
        {0x80 | 0x40000, 0x40 | 0x40000, 0},  // decorations stay
        {0x4000, 0x40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.request);
        uint32_t style = c.request;
        EXPECT_EQ(FMResolveFaceStyle(tahoma, &style), c.result);
        EXPECT_EQ(style, c.expected);
    }
    // Face -5 stands for slot 4, which has no registered request here, so the style falls back to
    // plain.
    uint32_t outside = 0x80;
    EXPECT_EQ(FMResolveFaceStyle(-5, &outside), 0);
    EXPECT_EQ(outside, 0x40u);
}

// Nine weights have two bits each, upright then italic: the upright bit is 1 << 2 * (weight / 100
// - 1). Weight 700 gives 1 << 12 = 0x1000, and its italic 0x2000. Weights are cut down to the
// hundred, so 550 counts as 500 and gives 0x100. Above 900 they are held at 900, and below 100 the
// result is 0x1 even for italic.
TEST(FaceRules, WeightAndItalicToStyleBitAndBack) {
    struct Case {
        LONG weight;
        BYTE italic;
        uint32_t style;
    } cases[] = {{0, 0, 0x1},      {0, 1, 0x1},      {99, 1, 0x1},      {100, 0, 0x1},    {150, 1, 0x2},
                 {199, 0, 0x1},    {200, 0, 0x4},    {400, 0, 0x40},    {400, 1, 0x80},   {550, 0, 0x100},
                 {700, 1, 0x2000}, {899, 0, 0x4000}, {900, 0, 0x10000}, {1000, 1, 0x20000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.weight << (c.italic ? " italic" : ""));
        LOGFONTA lf{};
        lf.lfWeight = c.weight;
        lf.lfItalic = c.italic;
        EXPECT_EQ(FMStyleFromLogFont(&lf), c.style);
    }
    // The way back is exact for a single style bit. No bit at all gives 400 upright. The two mixed
    // styles give 400 as well: 0x41 upright, and 0x80 | 0x1000 italic.
    struct Back {
        uint32_t style;
        LONG weight;
        BYTE italic;
    } back[] = {{0x1, 100, 0}, {0x2000, 700, 1}, {0x20000, 900, 1}, {0, 400, 0}, {0x41, 400, 0}, {0x80 | 0x1000, 400, 1}};
    for (const Back &b : back) {
        SCOPED_TRACE(testing::Message() << std::hex << b.style);
        // Neither start value is an expected result, so an output left unwritten shows up.
        LONG w = -1;
        BYTE it = 9;
        FMLogFontFromStyle(b.style, &w, &it);
        EXPECT_EQ(w, b.weight);
        EXPECT_EQ(it, b.italic);
    }
    // The string numbers follow the bit's position from 25098: bit 6 (0x40) gives 25104 and bit 17
    // (0x20000) gives 25115. A mixed style such as 0x41 gets the name of the plain one.
    EXPECT_EQ(FMStyleNameId(0x1), 25098);
    EXPECT_EQ(FMStyleNameId(0x20000), 25115);
    EXPECT_EQ(FMStyleNameId(0x40), 25104);
    EXPECT_EQ(FMStyleNameId(0x41), 25104);
}

// The call succeeds for a listed face even when the face lacks the style: italic Tahoma gives an
// empty name and is not resident.
TEST_F(FaceList, ResidentPostScriptFonts) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    struct Case {
        int face;
        uint32_t style;
        const char *psName;
        int resident;
    } cases[] = {{tahoma, 0x1000, "Tahoma-Bold", 1},
                 {tahoma, 0x40, "Tahoma", 0},
                 {fmtest::FaceIndex("DejaVu Sans"), 0x40, "DejaVuSans", 1},
                 {tahoma, 0x80, "", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.psName);
        char face[8], ps[40];
        // The non-zero fill makes the empty-name case meaningful, since the comparison holds only
        // if a terminator was written.
        std::memset(ps, 0xb0, sizeof ps);
        int resident = 7;
        ASSERT_EQ(FMGetFacePSInfo(c.face, c.style, face, sizeof face, ps, sizeof ps, &resident), 1);
        EXPECT_STREQ(ps, c.psName);
        EXPECT_EQ(resident, c.resident);
        // The face buffer has eight bytes, so a longer name is cut to seven characters and still
        // terminated: "DejaVu Sans" comes back as "DejaVu ", while "Tahoma" fits whole.
        EXPECT_EQ(std::strlen(face), std::min<size_t>(7, std::strlen(c.face == tahoma ? "Tahoma" : "DejaVu Sans")));
    }
    EXPECT_EQ(FMGetFacePSInfo(FMGetFaceCount(), 0x40, nullptr, 0, nullptr, 0, nullptr), 0);
}

TEST(StartUp, AMissingFontsFolderIsReportedAndStartUpGoesOn) {
    // Passing false starts the manager without the fonts folder. Exactly one box must appear, and
    // the list is still filled from the fonts the system has.
    fmtest::Started started(false);
    ASSERT_TRUE(started.ok());
    ASSERT_EQ(started.boxes().boxes().size(), 1u);
    const auto &box = started.boxes().boxes()[0];
    EXPECT_EQ(box.text, LoadStr(25121));
    EXPECT_EQ(box.caption, LoadStr(25118));
    EXPECT_TRUE(box.style & MB_ICONINFORMATION);
    EXPECT_GT(FMGetTextFaceCount(), 0);
}

// Calls FMStartup and FMShutdown directly, because the count itself is under test. It goes 1, 2,
// 1, 0, stays at 0 on the extra shutdown, then 1 and 0 again. The list lives as long as the count
// is above zero.
TEST(StartUp, IsUseCounted) {
    fmtest::LoadResources();
    fmtest::InstallWineFaces();
    // The configuration and the box recorder are locals of the test, so both outlast the last
    // FMShutdown.
    fmtest::Configuration config;
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(FMStartup(), 1);
    const int faces = FMGetFaceCount();
    EXPECT_GT(faces, 0);
    EXPECT_EQ(FMStartup(), 1);
    FMShutdown();
    EXPECT_EQ(FMGetFaceCount(), faces) << "one user is still there";
    FMShutdown();
    EXPECT_EQ(FMGetFaceCount(), 0);
    FMShutdown();  // never below zero
    // Had the extra shutdown taken the count to -1, this start would only bring it back to 0. The
    // same face count as at first shows that the list was really built again.
    ASSERT_EQ(FMStartup(), 1);
    EXPECT_EQ(FMGetFaceCount(), faces);
    FMShutdown();
}

// The manager gives back the blocks it kept (faces, kerning, outlines, glyph bitmaps) and
// no others: a block held by a caller that never started the memory handles outlives it.
TEST(StartUp, ShutDownFreesOnlyItsOwnBlocks) {
    fmtest::LoadResources();
    fmtest::InstallWineFaces();
    fmtest::Configuration config;
    testsupport::MessageBoxRecorder boxes;
    MemHandle held = 0;
    char *text = nullptr;
    ASSERT_TRUE(MemAllocLock(&held, &text, 16));
    std::strcpy(text, "caller's block");
    MemUnlock(held);
    // Taken after the caller's block exists, so the baseline includes it. An equal count after
    // shutdown then means that nothing the manager allocated stayed behind and that the held block
    // was not freed with it.
    const uint32_t before = MemGetHandleCount();
    ASSERT_EQ(FMStartup(), 1);
    const FontHandle font = FMCreateFont(nullptr, fmtest::FaceIndex("DejaVu Sans"), 0x40, 400, nullptr, 0, 0);
    ASSERT_NE(font, 0);
    const uint16_t codes[] = {'A', 'V'};
    int32_t widths[2] = {};
    EXPECT_TRUE(FMGetCharWidths(font, codes, 2, widths));
    FMReleaseFont(font);
    EXPECT_GT(MemGetHandleCount(), before) << "the manager keeps blocks while it runs";
    FMShutdown();
    EXPECT_EQ(MemGetHandleCount(), before);
    const char *after = static_cast<const char *>(MemLock(held, 0));
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, "caller's block");
    MemUnlock(held);
    MemFree(held);
}

// ---- Slots ----

class Slots : public FaceList {
protected:
    // The fixture object is new for each test, so the index is looked up each time from the
    // running manager's list.
    void SetUp() override { face_ = fmtest::FaceIndex("DejaVu Sans"); }
    int face_ = -1;
};

// Requests without a context that agree in face, style, size and transform share one slot, and
// each of them counts as a holder. The handle stays valid until it has been released as often as
// it was requested; one more release returns 0.
TEST_F(Slots, PrivateRequestsShareOneHandle) {
    const FontHandle a = FMCreateFont(nullptr, face_, 0x40, 120, nullptr, 0, 0);
    const FontHandle b = FMCreateFont(nullptr, face_, 0x40, 120, nullptr, 0, 0);
    ASSERT_NE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(FMReleaseFont(a), 1);
    int32_t w = 0;
    const uint16_t code = 'M';
    EXPECT_TRUE(FMGetCharWidths(b, &code, 1, &w)) << "the second holder still measures";
    EXPECT_GT(w, 0);
    EXPECT_EQ(FMReleaseFont(b), 1);
    EXPECT_EQ(FMReleaseFont(b), 0) << "no longer valid";
    uint16_t first;
    EXPECT_EQ(FMGetFontCharRange(b, &first, nullptr, nullptr), 0);
}

// A request made on the caller's own context gets a slot to itself, even when an equal one is
// already held. The fonts are released before the context they were made on.
TEST_F(Slots, CallerContextRequestsTakeTwoSlotsAndTranslationIsShared) {
    CGIContext *ctx = CGIGetDC(nullptr);
    const FontHandle a = FMCreateFont(ctx, face_, 0x40, 30, nullptr, 0, 0);
    const FontHandle b = FMCreateFont(ctx, face_, 0x40, 30, nullptr, 0, 0);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    FMReleaseFont(b);
    FMReleaseFont(a);
    CGIReleaseDC(nullptr, ctx);

    AffineMatrix m1, m2;
    MtxIdentity(&m1);
    MtxIdentity(&m2);
    // A translation moves glyphs without changing their shape or size, so two matrices that differ
    // only in the offset lead to the same slot.
    MtxSetOffset(&m2, 500, -70);
    const FontHandle c = FMCreateFont(nullptr, face_, 0x40, 30, &m1, 0, 0);
    const FontHandle d = FMCreateFont(nullptr, face_, 0x40, 30, &m2, 0, 0);
    EXPECT_EQ(c, d);
    FMReleaseFont(d);
    FMReleaseFont(c);
}

TEST_F(Slots, SizesScalesAndCapitals) {
    int size = 0;
    const FontHandle zero = FMCreateFont(nullptr, face_, 0x40, 0, nullptr, 0, 0);
    ASSERT_TRUE(FMGetFontSize(zero, &size));
    // Size 0 is taken as a request for the default size, 8000.
    EXPECT_EQ(size, 8000);
    FMReleaseFont(zero);

    AffineMatrix stretch;
    MtxIdentity(&stretch);
    // Stretches by 2 across and 3 down. With 1 as its last argument FMGetSizeOfFont applies the
    // larger factor, 100 * 3 = 300; with 0 it returns the size as requested.
    MtxScaleAbout(&stretch, 2, 3, 0, 0);
    const FontHandle s = FMCreateFont(nullptr, face_, 0x40, 100, &stretch, 0, 0);
    ASSERT_TRUE(FMGetSizeOfFont(s, &size, 1));
    EXPECT_EQ(size, 300) << "the largest stretch";
    ASSERT_TRUE(FMGetSizeOfFont(s, &size, 0));
    EXPECT_EQ(size, 100);
    FMReleaseFont(s);

    uint32_t style = 0;
    // The style field from bit 29 up is changed on the way in: a value of 3 is dropped, leaving
    // plain 0x40, while a value of 1 reads back as 3. The reported size stays at 100.
    const FontHandle three = FMCreateFont(nullptr, face_, 0x40 | (3u << 29), 100, nullptr, 0, 0);
    ASSERT_TRUE(FMGetFontFace(three, nullptr, &style));
    EXPECT_EQ(style, 0x40u);
    FMReleaseFont(three);
    const FontHandle small = FMCreateFont(nullptr, face_, 0x40 | (1u << 29), 100, nullptr, 0, 0);
    ASSERT_TRUE(FMGetFontFace(small, nullptr, &style));
    EXPECT_EQ(style >> 29, 3u);
    ASSERT_TRUE(FMGetFontSize(small, &size));
    EXPECT_EQ(size, 100);
    FMReleaseFont(small);

    // The field at bit 27 moves the baseline. Value 1 raises it by half the size and halves the
    // font: 100 gives a shift of 50 and a size of 50. Value 2 lowers it by a fifth: 105 gives -21.
    const FontHandle super = FMCreateFont(nullptr, face_, 0x40 | (1u << 27), 100, nullptr, 0, 0);
    int shift[2] = {7, 7};
    ASSERT_TRUE(FMGetBaselineShift(super, shift));
    EXPECT_EQ(shift[0], 0);
    EXPECT_EQ(shift[1], 50);
    ASSERT_TRUE(FMGetFontSize(super, &size));
    EXPECT_EQ(size, 50);
    FMReleaseFont(super);
    const FontHandle sub = FMCreateFont(nullptr, face_, 0x40 | (2u << 27), 105, nullptr, 0, 0);
    ASSERT_TRUE(FMGetBaselineShift(sub, shift));
    EXPECT_EQ(shift[1], -21);
    FMReleaseFont(sub);
}

// There are twenty slots. Requests on a caller's context are not shared, so twenty of them fill
// the table, and the next fails with 0 because a held slot is not taken away from its holder.
TEST_F(Slots, TwentyFirstRequestFailsAndEvictionTakesTheOldestFreeSlot) {
    CGIContext *ctx = CGIGetDC(nullptr);
    std::vector<FontHandle> held;
    for (int i = 0; i < 20; ++i) {
        const FontHandle h = FMCreateFont(ctx, face_, 0x40, 10 + i, nullptr, 0, 0);
        ASSERT_NE(h, 0) << i;
        held.push_back(h);
    }
    std::set<FontHandle> distinct(held.begin(), held.end());
    EXPECT_EQ(distinct.size(), 20u);
    EXPECT_EQ(FMCreateFont(ctx, face_, 0x40, 99, nullptr, 0, 0), 0);
    // Released in this order, they are taken again in the same order by new requests.
    const FontHandle order[] = {held[4], held[1], held[9]};
    for (FontHandle h : order) EXPECT_EQ(FMReleaseFont(h), 1);
    for (int i = 0; i < 3; ++i) {
        // The handle value stays with the slot, so the new font comes back under the value its
        // predecessor had. Code that released a handle must forget it, as it may by now name
        // another font.
        const FontHandle h = FMCreateFont(ctx, face_, 0x40, 200 + i, nullptr, 0, 0);
        EXPECT_EQ(h, order[i]) << i;
        // Puts the new handle back at the position its slot came from, so the loop below releases
        // each of the twenty once.
        held[i == 0 ? 4 : i == 1 ? 1 : 9] = h;
    }
    EXPECT_EQ(FMCreateFont(ctx, face_, 0x40, 99, nullptr, 0, 0), 0);
    for (FontHandle h : held) FMReleaseFont(h);
    // A released font is found again by an equal request.
    const FontHandle again = FMCreateFont(ctx, face_, 0x40, 201, nullptr, 0, 0);
    // Size 201 was made in the second round of the loop above, in the slot of order[1]. That slot
    // was not the first one released, so the match shows that an equal font is looked for before
    // the oldest free slot is taken.
    EXPECT_EQ(again, order[1]);
    FMReleaseFont(again);
    CGIReleaseDC(nullptr, ctx);
}

// A request for a face that is not installed can be kept in a slot and is then named by a negative
// face number. Queries on that number answer from the stored request, not from the face that
// stands in for it.
TEST_F(Slots, RegisteredRequestsAnswerForNegativeFaces) {
    LOGFONTA request{};
    request.lfHeight = -20;
    request.lfWeight = 700;
    request.lfUnderline = 1;
    lstrcpyA(request.lfFaceName, "No Such Face");
    int face = 0;
    // With the register argument at 1 no font is made, hence the result 0; what counts is the
    // negative number written to face.
    EXPECT_EQ(FMRealizeFont(nullptr, &face, 0x40, 20, nullptr, 0, 0, &request, 1, 0), 0);
    ASSERT_LE(face, -1);
    ASSERT_GE(face, -20);
    FaceInfo info;
    ASSERT_TRUE(FMGetFaceInfo(face, &info));
    EXPECT_STREQ(info.faceName, "No Such Face");
    EXPECT_EQ(info.faceIndex, face);
    // The style comes from the request's weight 700 and underline, 0x1000 | 0x40000, and not from
    // the 0x40 passed as an argument.
    EXPECT_EQ(info.styleMask, 0x1000u | 0x40000u);
    int again = 0;
    FMRealizeFont(nullptr, &again, 0x40, 20, nullptr, 0, 0, &request, 1, 0);
    EXPECT_EQ(again, face) << "an equal request reuses its registration";
    // A font realised from that request reports the registered face.
    const FontHandle h = FMRealizeFont(nullptr, &again, 0x40, 20, nullptr, 0, 0, &request, 0, 0);
    ASSERT_NE(h, 0);
    int reported = 0;
    uint32_t style = 0;
    ASSERT_TRUE(FMGetFontFace(h, &reported, &style));
    EXPECT_EQ(reported, face);
    EXPECT_EQ(style, 0x1000u | 0x40000u);
    EXPECT_EQ(FMIsSubstitutedFontShared(h), 1);
    FMReleaseFont(h);
}

// A null string counts as empty. The result is the difference of the first two codes that differ,
// with the terminator as 0: "ab" against "abc" gives 0 - 'c'. Codes compare as unsigned, so 0x8140
// sorts after 'z'; read as a signed 16-bit value it would be negative and sort first.
TEST(CodeStrings, CompareAndLength) {
    const uint16_t ab[] = {'a', 'b', 0}, abc[] = {'a', 'b', 'c', 0}, empty[] = {0}, hi[] = {0x8140, 0},
                   lo[] = {'z', 0};
    struct Case {
        const uint16_t *a, *b;
        int result;
    } cases[] = {{nullptr, nullptr, 0}, {nullptr, abc, -'a'}, {abc, nullptr, 'a'}, {ab, abc, -'c'}, {abc, ab, 'c'},
                 {ab, ab, 0},           {empty, empty, 0},    {hi, lo, 0x8140 - 'z'}, {lo, hi, 'z' - 0x8140}};
    for (const Case &c : cases) EXPECT_EQ(FMCodeStrCmp(c.a, c.b), c.result);
    EXPECT_EQ(FMCodeStrLen(abc), 3);
    EXPECT_EQ(FMCodeStrLen(empty), 0);
    EXPECT_EQ(FMCodeStrLen(nullptr), 0);
}

}  // namespace
