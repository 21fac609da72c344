// Face substitution of single requests, font-match lists resolved through the mapper, the
// PANOSE number of a face, and the code-string conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/fonts/FMfntmatch.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/fonts/FMfntsubst.h"
#include "graphics/fonts/fmap.h"
#include "graphics/fonts/tests/fmtestdata.h"

namespace {

using fmtest::FaceIndex;

// Starts the manager once for the whole program, before the first test. In the locale run fm stays
// null, and the tests that need fonts stop at their first assertion, so that run is of use only
// for the code-string test.
struct Env : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override {
        if (std::getenv("NORVA_EXPECT_JAPANESE")) return;  // the locale run needs no fonts
        fm = new fmtest::Started();
        fmaptest::SetDataDir(fmaptest::ProjectDataDir());
        // The table of this run, made afresh from the defaults.
        DeleteFileA((fmtest::WorkFile("config") + "\\NVFNTMAP.TBL").c_str());
    }
    // Deleting a null pointer does nothing, so the locale run needs no special case here.
    void TearDown() override { delete fm; }
};
// googletest takes ownership of the environment, so nothing here deletes it. The call returns the
// base type, hence the cast back to reach fm.
Env *g_env = static_cast<Env *>(::testing::AddGlobalTestEnvironment(new Env));

// Fields not set here stay zero. The negative height asks for an em height of 20. The name is
// copied without a length check, so with its terminator it must fit the 32 characters of
// lfFaceName.
LOGFONTA Request(const char *face, BYTE family, LONG weight, BYTE italic) {
    LOGFONTA lf = {};
    lf.lfHeight = -20;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfPitchAndFamily = family;
    std::strcpy(lf.lfFaceName, face);
    return lf;
}

TEST(Substitution, FallbackFacesByFamilyAndWeight) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    uint32_t sans = 0, mono = 0;
    ASSERT_TRUE(FMGetFaceStyles(FaceIndex("Liberation Sans"), &sans));
    ASSERT_TRUE(FMGetFaceStyles(FaceIndex("Liberation Mono"), &mono));
    // Checks the fonts before the table below relies on them: 0x3000 is 0x1000 and 0x2000
    // together, without which the 700 italic case could not come out as 0x2000.
    ASSERT_EQ(sans & 0x3000, 0x3000u) << "the regular sans-serif fallback has bold and bold italic";
    // Each row gives a request and the face and style it must end in. Weight 600 italic is not
    // offered, so it goes down to 0x80 and not up to 0x2000. Weight 800 changes the face instead,
    // to DejaVu Sans at 0x40. 550 is not rounded down to 500 as in FMStyleFromLogFont but treated
    // as 400.
    struct Case {
        const char *what;
        const char *name;
        BYTE family;
        LONG weight;
        BYTE italic, underline, strike;
        const char *face;
        uint32_t style;
        int found;
    } cases[] = {
        {"unknown swiss 700 italic", "No Such Face", FF_SWISS, 700, 1, 0, 0, "Liberation Sans", 0x2000, 0},
        {"swiss 600 italic: the 400 italic below it", "No Such Face", FF_SWISS, 600, 1, 0, 0, "Liberation Sans", 0x80, 0},
        {"family 0 at 400 whatever the weight", "No Such Face", FF_DONTCARE, 700, 0, 0, 0, "Liberation Sans", 0x40, 0},
        {"swiss weight 0", "No Such Face", FF_SWISS, 0, 0, 0, 0, "Liberation Sans", 0x40, 0},
        {"swiss 800: black face at 400", "No Such Face", FF_SWISS, 800, 0, 0, 0, "DejaVu Sans", 0x40, 0},
        {"roman", "No Such Face", FF_ROMAN, 700, 1, 0, 0, "Liberation Serif", 0x2000, 0},
        {"modern", "No Such Face", FF_MODERN, 400, 0, 0, 0, "Liberation Mono", 0x40, 0},
        {"a weight that is not one of the nine", "No Such Face", FF_SWISS, 550, 0, 0, 0, "Liberation Sans", 0x40, 0},
        {"decorations", "No Such Face", FF_SWISS, 400, 0, 1, 1, "Liberation Sans", 0x40 | 0x40000 | 0x1000000, 0},
        {"installed face", "DejaVu Sans", FF_SWISS, 700, 0, 0, 0, "DejaVu Sans", 0x1000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LOGFONTA lf = Request(c.name, c.family, c.weight, c.italic);
        lf.lfUnderline = c.underline;
        lf.lfStrikeOut = c.strike;
        // The start values match no expected result, so an output the call fails to write is
        // noticed.
        int face = -5, found = -5;
        uint32_t style = 0xDEAD;
        EXPECT_EQ(FMSubstituteFaceName(nullptr, &lf, 0, &face, &style, &found), 1);
        EXPECT_EQ(face, FaceIndex(c.face));
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(found, c.found);
    }
    // The system's substitution table renames the request first.
    WriteProfileStringA("FontSubstitutes", "Norva Gone Face", "DejaVu Serif");
    // The name in this request is not installed, but the profile entry written above points it at
    // a face that is. The lookup therefore reports found as 1 and rewrites lfFaceName in place.
    LOGFONTA lf = Request("Norva Gone Face", FF_SWISS, 400, 0);
    int face = -5, found = 0;
    uint32_t style = 0;
    FMSubstituteFaceName(nullptr, &lf, 0, &face, &style, &found);
    // Writing a null value removes the entry. This comes before the checks, so the system's table
    // is back as it was whatever they find.
    WriteProfileStringA("FontSubstitutes", "Norva Gone Face", nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(face, FaceIndex("DejaVu Serif"));
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Serif");
    // Registering keeps the request itself in a slot.
    lf = Request("No Such Face", FF_SWISS, 700, 0);
    FMSubstituteFaceName(nullptr, &lf, 1, &face, &style, &found);
    EXPECT_LE(face, -1);
    EXPECT_GE(face, -20);
    EXPECT_EQ(style, 0x1000u);
}

// The stock System font is a name the graphics interface puts a face of its own in for:
// the request's metrics come from that face, so its glyphs are drawn in it too (before,
// the bold sans-serif fallback was drawn at the stand-in's advances). The face expected is
// the one the platform shows for its own stock object.
TEST(Substitution, ANameTheGraphicsInterfaceStandsAFaceInForTakesThatFace) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    LOGFONTA system = {};
    ASSERT_EQ(GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system), static_cast<int>(sizeof system));
    char shown[LF_FACESIZE] = "";
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // A device context reports the face it really uses, so the stock font is selected and
    // GetTextFaceA asked for the name. The old font is put back before the context is released.
    HGDIOBJ old = SelectObject(screen, GetStockObject(SYSTEM_FONT));
    GetTextFaceA(screen, LF_FACESIZE, shown);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    uint32_t mask = 0;
    int standIn = -1;
    // The test means something only if the platform shows a different, listed face for the stock
    // name; otherwise it is skipped. The lookup also fills the style mask used below.
    if (std::strcmp(shown, system.lfFaceName) == 0 || !FMLookupFaceByName(shown, &standIn, &mask))
        GTEST_SKIP() << "the platform draws \"" << system.lfFaceName << "\" as \"" << shown
                     << "\", no listed face stands in for it";
    ASSERT_NE(FaceIndex(shown), FaceIndex("Liberation Sans")) << "the stand-in is not the fallback here";
    ASSERT_EQ(system.lfWeight, 700);
    ASSERT_NE(mask & 0x1000, 0u) << shown << " offers bold";
    int face = -5, found = -5;
    uint32_t style = 0;
    // Works on a copy, because substitution may rewrite the face name and the untouched request is
    // needed again for FMCreateFontIndirect.
    LOGFONTA request = system;
    EXPECT_EQ(FMSubstituteFaceName(nullptr, &request, 0, &face, &style, &found), 1);
    EXPECT_EQ(face, FaceIndex(shown)) << shown;
    EXPECT_EQ(style, 0x1000u);
    EXPECT_EQ(found, 0) << "the name itself is not listed";
    // The same request goes through font creation this time, which has to arrive at the same face
    // as the direct call.
    const FontHandle font = FMCreateFontIndirect(nullptr, &system, 0);
    ASSERT_NE(font, 0);
    FMGetFontFace(font, &face, &style);
    EXPECT_EQ(face, FaceIndex(shown));
    FMReleaseFont(font);
}

// A null request gives handle 0. A rotated one keeps its face and style, with the rotation stored
// in the slot in other units and direction.
TEST(Substitution, IndirectRequest) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    EXPECT_EQ(FMCreateFontIndirect(nullptr, nullptr, 0), 0);
    LOGFONTA lf = Request("DejaVu Sans", FF_SWISS, 700, 0);
    // Escapement is in tenths of a degree, so 900 is a quarter turn: 900 * 100000 = 90000000
    // millionths. The slot holds the rest of the full circle, 360000000 - 90000000 = 270000000.
    lf.lfEscapement = 900;
    const FontHandle font = FMCreateFontIndirect(nullptr, &lf, 0);
    ASSERT_NE(font, 0);
    int face = -1;
    uint32_t style = 0;
    FMGetFontFace(font, &face, &style);
    EXPECT_EQ(face, FaceIndex("DejaVu Sans"));
    // The mask leaves the weight and italic bits only, so other bits in the style do not affect
    // the comparison.
    EXPECT_EQ(style & FM_STYLE_BITS, 0x1000u);
    // 90 degrees in tenths become 90 degrees in millionths, as a turn short of a full one.
    EXPECT_EQ(FMSlotOf(font)->requestRotation, 360000000 - 90000000);
    FMReleaseFont(font);
}

// A listed face and one the substitution stands in for are scaled alike: the request's
// height, a cell height or an em height, becomes the em height of the font made.
TEST(Substitution, IndirectRequestsScaleListedAndUnlistedFacesAlike) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    const struct {
        const char *face;
        LONG height;
    } cases[] = {
        {"DejaVu Sans", -40}, {"DejaVu Sans", 40}, {"No Such Face", -40}, {"No Such Face", 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.face) + " at height " + std::to_string(c.height));
        LOGFONTA lf = Request(c.face, FF_SWISS, 400, 0);
        lf.lfHeight = c.height;
        const FontHandle font = FMCreateFontIndirect(nullptr, &lf, 0);
        ASSERT_NE(font, 0);
        LOGFONTA made = {};
        // Reads back the font object that Windows holds for the slot, so the check is on what was
        // really made and not on what was asked for.
        ASSERT_NE(GetObjectA(FMSlotOf(font)->gdiFont, sizeof made, &made), 0);
        // In a LOGFONT a negative height is an em height and a positive one a cell height. Here 40
        // and -40 both end as -40, so a cell height is not reduced by the font's internal leading.
        EXPECT_EQ(made.lfHeight, -40) << "the em height of the font made";
        FMReleaseFont(font);
    }
}

// Requests are gathered first and resolved together, then read back by the index that adding them
// returned. Adding an equal name and style again returns the earlier index, so indices may be
// shared.
TEST(MatchList, RequestsAndResolution) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    FontMatchList *list = FMCreateMatchList();
    ASSERT_NE(list, nullptr);
    const uint32_t bold = 0x1000, plain = 0x40, boldUnderline = 0x1000 | 0x40000;
    const uint8_t serif[10] = {2, 6, 6, 3, 5, 6, 5, 2, 2, 4};
    const int sameA = FMAddMatchRequest(list, "DEJAVU SANS", nullptr, nullptr);
    EXPECT_EQ(FMAddMatchRequest(list, "DEJAVU SANS", nullptr, nullptr), sameA) << "no style twice: one request";
    const int exactBold = FMAddMatchRequest(list, "DejaVu Sans", &bold, nullptr);
    EXPECT_NE(exactBold, sameA);
    EXPECT_EQ(FMAddMatchRequest(list, "DejaVu Sans", &bold, nullptr), exactBold);
    const int underlined = FMAddMatchRequest(list, "DejaVu Sans", &boldUnderline, nullptr);
    EXPECT_NE(underlined, exactBold) << "two styles: two requests";
    const int helvetica = FMAddMatchRequest(list, "Helvetica", &bold, nullptr);
    const int byNumber = FMAddMatchRequest(list, "Totally Unknown Serif", &plain, serif);
    const int unknown = FMAddMatchRequest(list, "Norva Unknown Face", nullptr, nullptr);

    // The second argument of 1 keeps any dialog from being shown. The mapper stays open after the
    // call, which is why the test of the cancelled dialog closes it before replacing the table.
    ASSERT_EQ(FMResolveMatchList(list, 1, nullptr), 0);
    EXPECT_TRUE(FMIsMapperOpen());
    // The rows cover the ways a request can be settled, from an exact name down to the table's
    // default. Only that last one reports mapped as 0.
    struct Want {
        const char *what;
        int index;
        const char *face;
        uint32_t style;
        int mapped;
    } want[] = {
        {"a name in another letter case, its first enumerated style", sameA, "DejaVu Sans", 0x40, 1},
        {"exact", exactBold, "DejaVu Sans", 0x1000, 1},
        {"decorations as requested", underlined, "DejaVu Sans", 0x41000, 1},
        {"the default substitution record", helvetica, "Liberation Sans", 0x1000, 1},
        {"nearest by PANOSE number", byNumber, "DejaVu Serif", 0x40, 1},
        {"nothing known: the table default face", unknown, "DejaVu Sans", 0x40, 0},
    };
    for (const Want &w : want) {
        SCOPED_TRACE(w.what);
        int face = -9;
        uint32_t style = 0;
        // The return value tells whether the request was mapped. Face and style are filled in
        // either way, so a caller that ignores the result still gets the default face.
        EXPECT_EQ(FMGetMatchResult(list, w.index, &face, &style), w.mapped);
        EXPECT_EQ(face, FaceIndex(w.face));
        EXPECT_EQ(style, w.style);
    }
    // Two bits of requestFlags record how the request was settled, which tells the default face
    // apart from a real match on DejaVu Sans.
    const uint32_t kind = (list->requests[unknown]->requestFlags >> REQ_KIND_SHIFT) & 3;
    EXPECT_EQ(kind, static_cast<uint32_t>(MATCH_TABLE_DEFAULT));
    FMFreeMatchList(list);

    // The single-request calls use the same rules without a list. Helvetica is mapped through the
    // substitution record, so exact is 0; Liberation Mono is listed itself, so exact is 1. The
    // style and exact pointers may be null where the caller has no use for them.
    int face = -1, exact = -1;
    uint32_t style = 0;
    EXPECT_EQ(FMMatchFaceNameStyle("Helvetica", bold, &face, &style, &exact), 1);
    EXPECT_EQ(face, FaceIndex("Liberation Sans"));
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(FMMatchFaceNameStyle("Liberation Mono", plain, &face, &style, &exact), 1);
    EXPECT_EQ(face, FaceIndex("Liberation Mono"));
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(FMMatchFaceName("Liberation Serif", &bold, nullptr, &face, &style, nullptr), 1);
    EXPECT_EQ(face, FaceIndex("Liberation Serif"));
    EXPECT_EQ(style, bold);
}

// Looks up the ten PANOSE digits of a face and style. Digits turns them into text, so a failure
// shows the whole number at once.
TEST(MatchList, PanoseOfAFace) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    uint8_t match[10];
    EXPECT_EQ(FMLookupFontMatch(FaceIndex("DejaVu Sans"), 0x1000, match), 1);
    EXPECT_EQ(fmaptest::Digits(match), "2 11 8 3 3 6 4 2 2 4");
    EXPECT_EQ(FMLookupFontMatch(FaceIndex("Liberation Sans"), 0x40, match), 1) << "from the database";
    EXPECT_EQ(fmaptest::Digits(match), "2 11 6 4 2 2 2 2 2 4");
    // A fill that differs from the expected ones shows that a failed lookup still writes all ten
    // bytes: 0xB0 would print as 176.
    std::memset(match, 0xB0, sizeof match);
    EXPECT_EQ(FMLookupFontMatch(9999, 0x40, match), 0);
    EXPECT_EQ(fmaptest::Digits(match), "1 1 1 1 1 1 1 1 1 1");
}

// The dialog runner is a plain function without a data argument of the test's own, so it reports
// through globals. The test sets them back to zero before each case.
int g_dialogsSeen;
int g_dialogLines;

// Stands in for the program's dialog (the text dialogs' own is driven by fmapdlg_test): the
// user cancels it. Counts the calls and the lines it was shown.
int CancelDialog(FMapHandle context, HWND) {
    ++g_dialogsSeen;
    // -1 means that the dialog got no context or no result list, which cannot be mistaken for an
    // empty list's 0.
    g_dialogLines = context && context->results ? ChunkListCount(context->results) : -1;
    return FMAP_CANCELLED;
}

// A table that asks: the mapper hands its choices to the installed dialog, and cancelling it
// leaves the request unresolved; without a dialog installed, or when it is not to be shown,
// the same list resolves to the table's default face.
TEST(MatchList, CancelledDialog) {
    ASSERT_TRUE(g_env->fm && g_env->fm->ok());
    // Earlier tests leave the mapper open with their table in use. It has to be closed first so
    // that the next resolve opens the file prepared here.
    FMCloseMapper();
    const std::string path = fmtest::WorkFile("config") + "\\NVFNTMAP.TBL";
    // With the old file gone, FMapOpen makes a table from the defaults, and the ask setting is
    // then the only change. FMAP_SAVE_ALWAYS writes it to the file, from which the mapper reads it
    // when it opens again.
    DeleteFileA(path.c_str());
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    c->table->settings.ask = 1;
    ASSERT_EQ(FMapClose(c, FMAP_SAVE_ALWAYS), FMAP_OK);

    const uint32_t plain = 0x40;
    // resolved is the value FMResolveMatchList must return: -2 when the user cancelled, 0
    // otherwise.
    struct Case {
        const char *what;
        bool install;
        int noDialog;
        int resolved;
        int dialogs;
    };
    const Case cases[] = {
        {"dialog installed and cancelled", true, 0, -2, 1},
        {"dialog installed, not to be shown", true, 1, 0, 0},
        {"no dialog installed", false, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        g_dialogsSeen = 0;
        g_dialogLines = 0;
        FontMatchList *list = FMCreateMatchList();
        const int index = FMAddMatchRequest(list, "Norva Unknown Face", &plain, nullptr);
        // The runner is global to the program, so the one found here is put back right after the
        // call, before the next case installs its own.
        const FMapDialogRunner previous = FMapSetDialogRunner(k.install ? CancelDialog : nullptr);
        EXPECT_EQ(FMResolveMatchList(list, k.noDialog, nullptr), k.resolved);
        FMapSetDialogRunner(previous);
        EXPECT_EQ(g_dialogsSeen, k.dialogs);
        if (k.dialogs) {
            EXPECT_EQ(g_dialogLines, 1) << "the one unresolved request";
        }
        int face = 0;
        uint32_t style = 0;
        FMGetMatchResult(list, index, &face, &style);
        // After a cancel the request has no face at all and reports -1. The other two cases settle
        // on the table's default face without calling a dialog.
        const int expected = k.resolved == -2 ? -1 : FaceIndex("DejaVu Sans");
        EXPECT_EQ(face, expected) << "unresolved after the cancelled dialog, else the table default face";
        FMFreeMatchList(list);
    }
    // The mapper is closed before its file is deleted, so a later test starts from a fresh default
    // table and not from one that asks.
    FMCloseMapper();
    DeleteFileA(path.c_str());
}

TEST(CodeStrings, JapaneseLocale) {
    // The variable does not switch the locale; it only tells the test which result to expect from
    // the code page the process already runs under.
    const bool japanese = std::getenv("NORVA_EXPECT_JAPANESE") != nullptr;
    const uint16_t codes[] = {0x8140, 0x41, 0};
    char text[8];
    // Filled with a non-zero byte, so a missing terminator would make the string too long.
    std::memset(text, 0x55, sizeof text);
    // A count of 0 converts up to the zero code. On a Japanese code page 0x8140 becomes the bytes
    // 0x81 and 0x40; elsewhere only the low byte 0x40 is written, so the text is two bytes long in
    // all.
    ASSERT_EQ(FMCodesToMultiByte(codes, text, 0), text);
    if (japanese) {
        EXPECT_EQ(std::string(text), std::string("\x81\x40" "A"));
    } else {
        EXPECT_EQ(std::string(text), std::string("\x40" "A")) << "0x81 leads nothing outside a double-byte page";
    }
    uint16_t back[8];
    std::memset(back, 0x55, sizeof back);
    // The opposite direction joins bytes only where 0x81 is a lead byte. Elsewhere each byte
    // becomes a code of its own, so the same text gives three codes instead of two.
    ASSERT_EQ(FMMultiByteToCodes("\x81\x40" "A", back), back);
    if (japanese) {
        EXPECT_EQ(back[0], 0x8140);
        EXPECT_EQ(back[1], 0x41);
        EXPECT_EQ(back[2], 0);
    } else {
        EXPECT_EQ(back[0], 0x81);
        EXPECT_EQ(back[1], 0x40);
        EXPECT_EQ(back[2], 0x41);
        EXPECT_EQ(back[3], 0);
    }
    EXPECT_EQ(FMCodesToMultiByte(codes, text, 1), text);
    // The buffer still holds the longer text of the first conversion. A length of 2, or 1 outside
    // the Japanese page, shows that a counted conversion writes its terminator too, over what
    // followed.
    EXPECT_EQ(std::strlen(text), japanese ? 2u : 1u) << "a count of one code";
    // A null source or a null destination gives a null result, and otherwise the destination is
    // returned.
    EXPECT_EQ(FMCodesToMultiByte(nullptr, text, 0), nullptr);
    EXPECT_EQ(FMMultiByteToCodes("x", nullptr), nullptr);
}

}  // namespace
