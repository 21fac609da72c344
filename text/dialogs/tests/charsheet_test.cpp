// The character format sheet, its pages, the placement dialog, the face lists and the font
// combo with its preview: sheets and dialogs are made modeless through the run seams and
// driven by the messages a user's actions send; face lists are checked against the
// system's own font enumeration and string comparison; screenshots are kept for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "text/dialogs/charsheet.h"
#include "classlib/classlib.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/msgboxes.h"
#include "text/dialogs/fontlist.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "text/textengine.h"
#include "testsupport/txttestenv.h"
#include "base/base.h"
#include "text/dialogs/wfontcombo.h"

namespace {

// The application object of the class library for this test program; it adds nothing to CWinApp
// but a name.
class SheetTestApp : public CWinApp {
public:
    SheetTestApp() : CWinApp("Character Sheet Test") {}
};
// Being a global, it is constructed during static initialisation and so exists before Env::SetUp
// calls AfxWinInit.
SheetTestApp theApp;

// Brings up what the tests share, once per run: the class library, then the font manager, then the
// resources and the number box class that the dialog templates need. TearDown goes the other way,
// so the font manager is gone before the class library ends.
struct Env : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        fm = new fmtest::Started();
        AfxSetResourceHandle(fmtest::LoadResources());
        NumboxRegisterClass();
    }
    void TearDown() override {
        delete fm;
        AfxWinTerm();
    }
};
// Registration has to happen before the tests run, which a global initialiser ensures. The test
// framework takes ownership of the object, so nothing here deletes it.
Env *g_env = static_cast<Env *>(::testing::AddGlobalTestEnvironment(new Env));

// Handles what is waiting in the queue, paint messages included, and returns as soon as it is
// empty. It does not wait, so a message posted later needs another call.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Keeps a picture of the window in the work folder. A capture that fails is passed over without
// failing the test, because the pictures take no part in the checks.
void Shot(HWND window, const char *name) {
    RECT r;
    ::GetWindowRect(window, &r);
    testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
    if (testsupport::CaptureWindow(window, shot)) shot.saveBmp(fmtest::WorkFile(name));
}

using fmtest::Faces;
using fmtest::FindFaces;

// A record with recognisable values in many fields, so that a field lost or altered on its way
// through the sheet shows up when the whole record is compared.
TextFormatRecord SampleRecord(int face) {
    TextFormatRecord r = {};
    // Bits 0 to 21 set, and the low four flags below: as input this says that all these attributes
    // are common to the selection. After OK the same fields tell instead what was changed.
    r.groupMask = 0x3FFFFF;
    r.recordFlags = 0xF;
    r.font.face = face;
    // Lengths are held at 3528 units to the point, so 24 points are 84672.
    r.font.size = 24 * 3528;
    r.font.styleWord = 0x40 | (1u << 18);
    r.verticalShift = 1234;
    r.horizontalShift = -77;
    r.charAngle = 5000000;
    r.alignment = 2;
    r.charSpacing = 10000;
    r.wordSpacing = 1000000;
    r.lineSpacing = 1200000;
    r.spaceAfter = 3;
    r.kerning = 15;
    SetDefaultDecorations(r.decorations);
    // No test edits this value; it has to come back as 99.
    r.indents[2] = 99;
    return r;
}

/* What a scripted sheet does while it is open. */
struct Script {
    int page = 0;  // page to open
    // Runs once the page is open and drawn. It is a plain function pointer, so the lambdas given
    // here cannot capture; they share values with their test through statics and globals.
    void (*act)(CPSheetChar &sheet) = nullptr;
    // What the runner reports as the sheet's result. No button is pressed for it;
    // RunCharFormatSheet acts on this value alone.
    int answer = IDOK;
    // This and the page count are results, written by ScriptedSheet while the sheet is open.
    UINT help = 0;
    int pages = 0;
};
// The runner works on this copy, so results are read from here and not from the Script a test
// passed in.
Script g_script;

// Takes the place of the sheet's modal loop: creates it modeless, opens the wanted page, lets the
// script act and hands back the scripted answer. The downcast is unchecked, so this runner may be
// installed only where the sheet is a CPSheetChar.
int ScriptedSheet(CPropertySheet &sheet) {
    CPSheetChar &chars = static_cast<CPSheetChar &>(sheet);
    EXPECT_TRUE(sheet.Create());
    sheet.ShowWindow(SW_SHOW);
    Pump();
    if (g_script.page) sheet.SetActivePage(g_script.page);
    Pump();
    // Read after the page switch, because the help context follows the active page, and before the
    // script can change anything.
    g_script.help = chars.HelpContext();
    g_script.pages = sheet.GetPageCount();
    if (g_script.act) g_script.act(chars);
    Pump();
    // The window goes only after the script and a last pump, since the script reads controls of
    // the live pages.
    sheet.DestroyWindow();
    return g_script.answer;
}

// Installs the scripted runner for one block and puts the previous one back in the destructor,
// which also covers the early return of a failed ASSERT. An ASSERT inside a script leaves only the
// script, and the test carries on after it.
struct SheetScope {
    CharSheetRunner previous;
    explicit SheetScope(const Script &script) {
        g_script = script;
        previous = CharSetSheetRunner(ScriptedSheet);
    }
    ~SheetScope() { CharSetSheetRunner(previous); }
};

// Enters a value as a user would. The value is set by code, so the commit notification that makes
// the page read the box is sent by hand.
void BoxCommand(HWND page, int id, double value, int unit) {
    NumboxSetValue(page, id, value, unit);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, NBXN_COMMIT), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

// Chooses an entry of a list box or a combo box by the control's class name, compared without
// regard to case. Neither LB_SETCURSEL nor CB_SETCURSEL notifies the parent, so the WM_COMMAND is
// sent afterwards; without it the page would not notice the choice.
void Select(HWND page, int id, int index, int notify) {
    char kind[16] = {};
    ::GetClassNameA(::GetDlgItem(page, id), kind, sizeof kind);
    ::SendDlgItemMessageA(page, id, lstrcmpiA(kind, "ListBox") == 0 ? LB_SETCURSEL : CB_SETCURSEL, index, 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, notify), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

}  // namespace

// Checks the pure arithmetic behind the pages without opening a window. Adjustments go to the
// nearest multiple of five, so 7 becomes 5 and 8 becomes 10, with the sign kept.
TEST(CharRules, RoundingAndConversions) {
    struct { double typed, stored; } adjust[] = {{7, 5}, {8, 10}, {-7, -5}, {-8, -10}, {2.4, 0}, {0, 0}};
    for (auto &c : adjust) EXPECT_EQ(RoundAdjustment(c.typed), c.stored) << c.typed;
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);

    // Points to per cent of a 24-point size: 12 points -> 50, 6 points after -> 250000.
    const double point = 3528;
    double box = 12 * point;
    // 6 points are 21168 units, a quarter of the 84672 of the font size. The result is held in
    // millionths, hence 250000, while the box shows per cent.
    int32_t before = 0, after = RoundHalfAway(6 * point);
    EXPECT_TRUE(ConvertSpacingMode(1, 2, 0, 24 * point, &box, &before, &after));
    EXPECT_NEAR(box, 50, 1e-6);
    EXPECT_EQ(after, 250000);
    // Between the two per-cent modes nothing changes; a zero divisor leaves the values.
    box = 100;
    EXPECT_TRUE(ConvertSpacingMode(0, 2, 0, 0, &box, &before, &after));
    EXPECT_EQ(box, 100);
    // Values that no conversion here would produce, so the checks below prove that a refused
    // conversion wrote none of the three.
    before = 7, after = 9, box = 42;
    // Mode 0 works from the third argument and mode 2 from the fourth. Here the third is 0 and on
    // the next line the fourth, so both calls must refuse, although the other argument is usable.
    EXPECT_FALSE(ConvertSpacingMode(1, 0, 0, 24 * point, &box, &before, &after));
    EXPECT_FALSE(ConvertSpacingMode(2, 1, 10, 0, &box, &before, &after));
    EXPECT_EQ(box, 42);
    EXPECT_EQ(before, 7);
    EXPECT_EQ(after, 9);
    // 4.5455 per cent of 254000 is 11545.57, which rounds to 11546. In mode 0 the value is
    // absolute already and passes through, whatever the base.
    EXPECT_EQ(RoundHalfAway(ConvertPlacementValue(4.5455, 1, 254000)), 11546);
    EXPECT_EQ(ConvertPlacementValue(11546, 0, 0), 11546);

    // The entry mask: each bit from its own mask or flags bit.
    struct { uint32_t mask, flags, entry; } masks[] = {
        {1u << 2, 0, 1u << 0}, {1u << 10, 0, 1u << 1}, {1u << 9, 0, 1u << 8}, {0, 1u << 2, 1u << 9},
        {1u << 16, 0, 1u << 17}, {1u << 17, 0, 1u << 15}, {1u << 21, 0, 1u << 18}, {1u << 0 | 1u << 19, 0, 0}};
    // Bit positions differ between record and entry mask: record bit 2 becomes entry bit 0, and
    // flags bit 2 becomes entry bit 9. Record bits 0 and 19 of the last row have no entry bit, so
    // that row gives 0.
    for (auto &m : masks) EXPECT_EQ(CharEntryMask(m.mask, m.flags), m.entry) << std::hex << m.mask;
}

// Opens the sheet and confirms it untouched. The masks must come back empty although they went in
// full, because on return they mark changes only.
TEST(CharSheet, OkAtOnceHandsBackOnlyWhatChanged) {
    const Faces faces = FindFaces();
    ASSERT_GE(faces.several, 0);
    struct Case {
        uint8_t unitIn, unitOut;
        int noShift, noAlign;
        UINT help;
    } cases[] = {{0, 4, 1, 0, IDD_CHAR_FONT_PAGE}, {14, 4, 0, 1, IDD_CHAR_FONT_PAGE}, {2, 2, 1, 0, IDD_CHAR_FONT_PAGE}};
    for (const Case &c : cases) {
        const TextFormatRecord in = SampleRecord(faces.several); (void)0;
        TextFormatRecord out = in;
        uint8_t unit = c.unitIn;
        SheetScope scope(Script{});
        ASSERT_EQ(RunCharFormatSheet(&out, &unit, c.noShift, nullptr, nullptr, nullptr, c.noAlign, 0, 0), 1);
        EXPECT_EQ(out.groupMask, 0u);
        EXPECT_EQ(out.recordFlags & 0xF, 0u);
        EXPECT_EQ(unit, c.unitOut);
        EXPECT_EQ(g_script.help, c.help);
        EXPECT_EQ(g_script.pages, c.noAlign ? 1 : 2);
        // The expected record is the input with the returned masks put in. Comparing all its bytes
        // also catches a change in a field that no single check names.
        TextFormatRecord expect = in;
        expect.groupMask = out.groupMask;
        expect.recordFlags = out.recordFlags;
        // With the no-shift argument set, both shifts and the angle come back as zero even though
        // nobody touched them.
        if (c.noShift) expect.verticalShift = expect.horizontalShift = expect.charAngle = 0;
        EXPECT_EQ(std::memcmp(&expect, &out, sizeof out), 0);
    }
    // Cancel leaves record and unit alone.
    TextFormatRecord in = SampleRecord(faces.several), out = in;
    // Confirming turned unit 0 into 4 above; after Cancel it must still be 0.
    uint8_t unit = 0;
    Script cancel;
    cancel.answer = IDCANCEL;
    SheetScope scope(cancel);
    EXPECT_EQ(RunCharFormatSheet(&out, &unit, 1, nullptr, nullptr, nullptr, 0, 1, 1), 0);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof out), 0);
    EXPECT_EQ(unit, 0);
}

// Calls CopyIn on a sheet that has no window, since cleaning the sample text needs none.
TEST(CharSheet, SampleIsCutAndCleaned) {
    CPSheetChar sheet("x", nullptr, 1);
    TextFormatRecord r = SampleRecord(0);
    // One element more than the 50 letters, so the text ends in a zero.
    std::vector<uint16_t> longer(51, 0);
    for (int i = 0; i < 50; ++i) longer[i] = static_cast<uint16_t>('A' + i % 26);
    sheet.CopyIn(&r, nullptr, 0, 0, longer.data(), nullptr, 0);
    // Of 50 codes the first 41 are kept, indexes 0 to 40, and a terminator follows.
    EXPECT_EQ(FMCodeStrLen(sheet.m_sampleCodes), 41);
    EXPECT_EQ(sheet.m_sampleCodes[40], longer[40]);
    // With null as its second argument, CopyIn leaves the size unit at 4.
    EXPECT_EQ(sheet.m_sizeUnit, 4);

    // Nothing printable is left of these codes, so the sheet falls back on the sample text of the
    // resources.
    const uint16_t controls[] = {1, 2, 10, 27, 0};
    sheet.CopyIn(&r, nullptr, 0, 0, controls, nullptr, 0);
    const std::string text = LoadStr(IDS_CHAR_SAMPLE_TEXT);
    ASSERT_EQ(FMCodeStrLen(sheet.m_sampleCodes), static_cast<int>(text.size()));
    // The cast through uint8_t keeps a character above 127 from being widened to a negative value
    // and so to another code.
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(sheet.m_sampleCodes[i], static_cast<uint8_t>(text[i]));

    uint16_t mixed[] = {'a', '\t', 'b', 3, '\r', 'c', 0};
    // Tab and carriage return become spaces and code 3 is dropped, so six codes shrink to five in
    // place. The comparison takes in the terminator.
    SanitizeSampleCodes(mixed);
    const uint16_t clean[] = {'a', ' ', 'b', ' ', 'c', 0};
    EXPECT_EQ(std::memcmp(mixed, clean, sizeof clean), 0);
}

// With a text environment the sheet keeps a text object holding the cleaned sample, and the
// font page's preview is drawn by the text engine, centred in the preview box.
namespace {
// The smallest text environment a sheet can lay out its sample with. The layout context is created
// once the style table is in place and destroyed in the destructor body, which runs before the
// table member is released.
struct SampleEnvironment {
    std::unique_ptr<TextStyleTable> table = txttest::DefaultTable();
    TextEnvironment env = {};
    SampleEnvironment() {
        env.styleTable = table.get();
        env.envFlags = TEXT_ENV_OWNS_STYLES;
        env.layoutContext = CreateTextLayoutContext(&env);
    }
    ~SampleEnvironment() { DestroyTextLayoutContext(env.layoutContext); }
};
// Bounding box and number of the drawn pixels. It starts inside out, so the first pixel sets all
// four edges through the min and max calls.
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0, width = 0, height = 0;
};
Ink g_ink;
}  // namespace

// First looks at the text object itself, then at what the preview draws from it.
TEST(CharSheet, SampleTextObjectOnlyWithAnEnvironment) {
    SampleEnvironment environment;
    const uint16_t sample[] = {'W', '\t', 'i', 2, 'd', 'e', 0};
    const uint16_t kept[] = {'W', ' ', 'i', 'd', 'e'};
    {
        CPSheetChar sheet("x", nullptr, 1);
        TextFormatRecord r = SampleRecord(0);
        sheet.CopyIn(&r, nullptr, 0, 0, sample, nullptr, 0);
        // Without an environment there is nothing to lay text out with, and the sheet keeps only
        // the codes.
        EXPECT_EQ(sheet.m_sampleObject, nullptr);
        sheet.CopyIn(&r, nullptr, 0, 0, sample, &environment.env, 0);
        ASSERT_NE(sheet.m_sampleObject, nullptr);
        const TextObject *object = static_cast<const TextObject *>(sheet.m_sampleObject);
        ASSERT_EQ(object->paragraphs.count, 1);
        const TextParagraph *p = object->paragraphs.items[0];
        // Six codes went in: the tab turned into a space and code 2 was dropped, which leaves five
        // cells.
        ASSERT_EQ(p->charCount, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(p->Cell(i)->code, kept[i]) << i;
    }

    // The preview through the text engine: ink inside the box and centred.
    const Faces faces = FindFaces();
    TextFormatRecord in = SampleRecord(faces.several), out = in;
    uint8_t unit = 4;
    Script s;
    s.act = [](CPSheetChar &sheet) {
        HWND preview = ::GetDlgItem(sheet.m_fontPage->m_hWnd, IDC_CHAR_PREVIEW);
        ASSERT_TRUE(preview);
        RECT r;
        ::GetClientRect(preview, &r);
        // A surface as large as the preview's client area, so pixel positions can be compared
        // directly with the box's edges.
        testsupport::DibSurface shot(r.right, r.bottom);
        ::BitBlt(shot.dc(), 0, 0, r.right, r.bottom, nullptr, 0, 0, WHITENESS);
        HDC dc = shot.dc();
        // Drawing may leave fonts, clipping or mapping changed in the device context; the saved
        // state is put back before the pixels are read.
        const int saved = ::SaveDC(dc);
        RECT inner = r;
        ::InflateRect(&inner, -1, -1);
        EXPECT_TRUE(sheet.m_fontPage->DrawSampleObject(dc, inner));
        ::RestoreDC(dc, saved);
        shot.saveBmp(fmtest::WorkFile("charsheet_sample_object.bmp"));
        g_ink = Ink();
        g_ink.width = r.right;
        g_ink.height = r.bottom;
        // Whatever is not pure white counts as ink. The top byte of a pixel is masked off because
        // it holds no colour.
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    g_ink.left = std::min(g_ink.left, x);
                    g_ink.right = std::max(g_ink.right, x);
                    g_ink.top = std::min(g_ink.top, y);
                    g_ink.bottom = std::max(g_ink.bottom, y);
                    ++g_ink.count;
                }
    };
    SheetScope scope(s);
    ASSERT_EQ(RunCharFormatSheet(&out, &unit, 1, sample, nullptr, &environment.env, 0, 0, 0), 1);
    // Has to come first and stop the test: with no ink the box is still inside out and the
    // position checks below would mean nothing.
    ASSERT_GT(g_ink.count, 20);
    EXPECT_NEAR((g_ink.left + g_ink.right) / 2.0, g_ink.width / 2.0, 4.0);
    EXPECT_GE(g_ink.left, 5);
    // Together with the line above this leaves at least five blank columns at either side.
    EXPECT_LE(g_ink.right, g_ink.width - 6);
    // Whole letters: the capitals stand well inside the box, not cut at its bottom.
    EXPECT_GE(g_ink.top, 2);
    EXPECT_LE(g_ink.bottom, g_ink.height - 3);
    EXPECT_GE(g_ink.bottom - g_ink.top, g_ink.height / 3);
}

// Follows a change of face through the font page, then opens the sheet again with most attributes
// mixed.
TEST(FontPage, FaceStyleAdjustmentAndRestrict) {
    const Faces faces = FindFaces();
    ASSERT_GE(faces.several, 0);
    ASSERT_GE(faces.single, 0);
    ASSERT_NE(faces.singleStyle, 0x1000u);
    // Bold on a face that has it, then a face with one other style.
    TextFormatRecord in = SampleRecord(faces.several);
    // The style bits are cleared before the new style goes in, so the other bits of the word,
    // underline among them, survive.
    in.font.styleWord = (in.font.styleWord & ~FM_STYLE_BITS) | 0x1000;
    TextFormatRecord out = in;
    uint8_t unit = 4;
    // Statics, because the script cannot capture locals but may use these.
    static int singleFace;
    static uint32_t singleStyle;
    singleFace = faces.single;
    singleStyle = faces.singleStyle;
    Script s;
    s.act = [](CPSheetChar &sheet) {
        HWND page = sheet.m_fontPage->m_hWnd;
        Shot(sheet.m_hWnd, "charsheet_font.bmp");
        // The face list entry of the one-style face.
        const int count = static_cast<int>(::SendDlgItemMessageA(page, IDC_CHAR_FACE, LB_GETCOUNT, 0, 0));
        int at = -1;
        // The list is sorted by name, so a face's position has to be looked up through the face
        // index kept as item data.
        for (int i = 0; i < count; ++i)
            if (static_cast<int>(::SendDlgItemMessageA(page, IDC_CHAR_FACE, LB_GETITEMDATA, i, 0)) == singleFace) at = i;
        ASSERT_GE(at, 0);
        Select(page, IDC_CHAR_FACE, at, LBN_SELCHANGE);
        EXPECT_EQ(sheet.m_work.font.face, singleFace);
        // The new face has no bold, so the page takes over the one style it does have. That is a
        // second change, and the mask below shows two bits for one click.
        EXPECT_EQ(sheet.m_work.font.styleWord & FM_STYLE_BITS, singleStyle);
        EXPECT_EQ(sheet.m_work.groupMask, (1u << 2) | (1u << 3));
        // With a single style there is nothing to choose: the combo is disabled and shows its only
        // entry.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_CHAR_STYLE)));
        EXPECT_EQ(::SendDlgItemMessageA(page, IDC_CHAR_STYLE, CB_GETCURSEL, 0, 0), 0);
        struct { double typed; int32_t stored; } adjust[] = {{7, 5}, {8, 10}, {-7, -5}, {-8, -10}};
        for (auto &a : adjust) {
            BoxCommand(page, IDC_CHAR_ADJUST, a.typed, UNIT_PLAIN_21);
            EXPECT_EQ(sheet.m_work.kerning, a.stored) << a.typed;
        }
        Select(page, IDC_CHAR_CAPITALS, 2, CBN_SELCHANGE);
    };
    {
        SheetScope scope(s);
        ASSERT_EQ(RunCharFormatSheet(&out, &unit, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    }
    // Face, style and capitals are marked here. The adjustment has no bit in this mask; it is
    // reported by bit 2 of the record flags, checked next.
    EXPECT_EQ(out.groupMask, (1u << 2) | (1u << 3) | (1u << 8));
    EXPECT_EQ(out.recordFlags & 0xF, 1u << 2);
    // The capitals choice sits in bits 29 and 30 of the style word, and entry 2 was selected.
    EXPECT_EQ((out.font.styleWord >> 29) & 3, 2u);
    EXPECT_EQ(out.font.styleWord & (7u << 18), 1u << 18);  // underline kept

    // Restrict: the controls of every clear entry bit are disabled; the style list has no
    // selection when the style was mixed.
    in.groupMask = (1u << 2) | (1u << 10);  // only face and size in common
    in.recordFlags = 0;
    out = in;
    Script r;
    r.act = [](CPSheetChar &sheet) {
        HWND page = sheet.m_fontPage->m_hWnd;
        struct { int id; bool enabled; } items[] = {
            {IDC_CHAR_SIZE, true}, {IDC_CHAR_FACE, true}, {IDC_CHAR_STYLE, false}, {IDC_CHAR_STYLE_LABEL, false},
            {IDC_CHAR_UNDERLINE, false}, {IDC_CHAR_UNDER_PLACE, false}, {IDC_CHAR_OVERLINE, false},
            {IDC_CHAR_STRIKE_PLACE, false}, {IDC_CHAR_POSITION, false}, {IDC_CHAR_CAPITALS_LABEL, false}};
        for (auto &i : items) EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(page, i.id)) != 0, i.enabled) << i.id;
        EXPECT_EQ(::SendDlgItemMessageA(page, IDC_CHAR_STYLE, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page, IDC_CHAR_ADJUST)));
    };
    SheetScope scope(r);
    ASSERT_EQ(RunCharFormatSheet(&out, &unit, 1, nullptr, nullptr, nullptr, 0, 1, 1), 1);
    // The two bits set on entry said what was common; nothing was edited, so none comes back.
    EXPECT_EQ(out.groupMask, 0u);
}

// A size typed out of the box's range is brought into it with a message that names the
// field and the range, and the page stays (the sheet's OK asks it first) on the field
// showing the size it now holds; the next OK goes through (0 became 0.001 pt silently).
TEST(FontPage, ASizeOutOfRangeIsBroughtInWithAMessage) {
    TextFormatRecord out = SampleRecord(FindFaces().several);
    uint8_t unit = 4;
    static std::vector<testsupport::RecordedBox> seen;
    static bool keptFirst = false, keptSecond = true;
    static std::string shown;
    static int32_t size = 0;
    // The statics outlive one run of the test, so the list is emptied in case the test is repeated
    // in the same process.
    seen.clear();
    Script s;
    s.act = [](CPSheetChar &sheet) {
        HWND page = sheet.m_fontPage->m_hWnd;
        // The number box is a window of its own around an edit control, and the text has to go
        // into that inner edit.
        HWND edit = ::GetDlgItem(::GetDlgItem(page, IDC_CHAR_SIZE), NBX_EDIT_ID);
        ASSERT_NE(edit, nullptr);
        // Records the message boxes raised while it lives, so the test does not stop at one.
        testsupport::MessageBoxRecorder boxes;
        ::SetWindowTextA(edit, "0");
        ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
        // The text is marked as modified, as typing would leave it. OnKillActive answers zero when
        // the page refuses to let go, hence the negation.
        keptFirst = !sheet.m_fontPage->OnKillActive();
        seen = boxes.boxes();
        char text[32] = "";
        ::GetWindowTextA(edit, text, sizeof text);
        shown = text;
        EXPECT_TRUE(::GetFocus() == edit) << "the field has the focus";
        // The field now holds a value in range, so the same call goes through and adds no second
        // message.
        keptSecond = !sheet.m_fontPage->OnKillActive();
        size = sheet.m_work.font.size;
    };
    SheetScope scope(s);
    ASSERT_EQ(RunCharFormatSheet(&out, &unit, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_TRUE(keptFirst) << "the page let the sheet close on a size brought into range";
    EXPECT_FALSE(keptSecond);
    ASSERT_EQ(seen.size(), 1u);
    // A search from the end limited to position 0 succeeds only when the caption begins with this
    // text.
    EXPECT_EQ(seen[0].caption.rfind("Value Out of Range - Size", 0), 0u) << seen[0].caption;
    EXPECT_EQ(shown, "0.001");
    EXPECT_EQ(seen[0].text.rfind("Please enter a value between 0.001 and 3000", 0), 0u) << seen[0].text;
    EXPECT_NE(seen[0].text.find("The value has been set to 0.001 points."), std::string::npos) << seen[0].text;
    // 0.001 points are 3.528 units, stored as 3; rounding to the nearest would have given 4.
    EXPECT_EQ(size, 3) << "the least size the box holds";
}

// Edits the alignment page and then changes the spacing mode, which has to convert the values
// already held.
TEST(AlignPage, ValuesAndUnitModes) {
    const Faces faces = FindFaces();
    TextFormatRecord in = SampleRecord(faces.several);
    // In mode 1 the spacings are lengths: a line of 12 points and 6 points after it, against a
    // 24-point font.
    in.spacingUnit = 1;
    in.font.size = 24 * 3528;
    in.lineSpacing = 12 * 3528;
    in.spaceAfter = 6 * 3528;
    TextFormatRecord out = in;
    uint8_t unit = 4;
    Script s;
    s.page = 1;
    s.act = [](CPSheetChar &sheet) {
        HWND page = sheet.m_alignPage->m_hWnd;
        ASSERT_TRUE(page);
        EXPECT_EQ(sheet.HelpContext(), static_cast<UINT>(IDD_CHAR_ALIGN_PAGE));
        Shot(sheet.m_hWnd, "charsheet_align.bmp");
        BoxCommand(page, IDC_CHAR_ANGLE, 12.5, UNIT_PLAIN_21);
        // Angles are held in millionths, 12.5 becoming 12500000, whereas the character spacing
        // below uses a factor of 10000.
        EXPECT_EQ(sheet.m_work.charAngle, 12500000);
        BoxCommand(page, IDC_CHAR_SPACING, -2.5, UNIT_PLAIN_21);
        EXPECT_EQ(sheet.m_work.charSpacing, -25000);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(99, BN_CLICKED), 0);
        EXPECT_EQ(sheet.m_work.alignment, 4u);
        // The mode it has: nothing.
        const uint32_t before = sheet.m_work.groupMask;
        Select(page, IDC_CHAR_LINE_MODE, 1, CBN_SELCHANGE);
        EXPECT_EQ(sheet.m_work.groupMask, before);
        Select(page, IDC_CHAR_LINE_MODE, 2, CBN_SELCHANGE);
        // 12 of 24 points are 50 per cent in the box and 500000 in the record; the 6 points after
        // become 250000. The space after is converted too, though only the mode was touched.
        EXPECT_NEAR(NumboxGetValue(page, IDC_CHAR_LINE, UNIT_PLAIN_21), 50, 1e-3);
        EXPECT_EQ(sheet.m_work.spaceAfter, 250000u);
        EXPECT_EQ(sheet.m_work.lineSpacing, 500000u);
        EXPECT_EQ(sheet.m_work.spacingUnit, 2u);
    };
    SheetScope scope(s);
    ASSERT_EQ(RunCharFormatSheet(&out, &unit, 0, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    // Four edits mark seven bits, so a single edit can mark several. Bit 14 is the alignment,
    // which the table below ties to button 99.
    const uint32_t bits = (1u << 11) | (1u << 15) | (1u << 14) | (1u << 18) | (1u << 19) | (1u << 20) | (1u << 21);
    EXPECT_EQ(out.groupMask, bits);
}

// Restrict: with only one attribute in common, only that attribute's controls stay enabled.
namespace {
// Ties one bit of the record's mask to the controls that depend on it.
struct AlignGroup {
    int recordMaskBit;
    std::vector<int> ids;
};
// Covers bits 11 to 18, one row for each; the alignment row has six controls and the others three.
const std::vector<AlignGroup> kAlignGroups = {
    {15, {86, 88, 89}},  {17, {90, 91, 92}},  {18, {93, 94, 95}},  {16, {122, 123, 74}},
    {14, {101, 96, 98, 97, 99, 100}},         {12, {75, 76, 109}}, {13, {77, 78, 110}}, {11, {79, 80, 81}},
};
// Which row is common in the current round. The test uses it as its loop variable because the
// script has no other way to see it.
size_t g_commonGroup = 0;
}  // namespace

// Opens the sheet once for each row with only that row's bit set. The 27 controls are all looked
// at in all eight rounds, so a control tied to the wrong bit fails in two of them.
TEST(AlignPage, RestrictDisablesEachUncommonAttribute) {
    const Faces faces = FindFaces();
    for (g_commonGroup = 0; g_commonGroup < kAlignGroups.size(); ++g_commonGroup) {
        TextFormatRecord in = SampleRecord(faces.several);
        in.groupMask = 1u << kAlignGroups[g_commonGroup].recordMaskBit;
        in.recordFlags = 0;
        TextFormatRecord out = in;
        uint8_t unit = 4;
        Script s;
        s.page = 1;
        s.act = [](CPSheetChar &sheet) {
            HWND page = sheet.m_alignPage->m_hWnd;
            ASSERT_TRUE(page);
            for (size_t g = 0; g < kAlignGroups.size(); ++g)
                for (int id : kAlignGroups[g].ids)
                    EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(page, id)) != 0, g == g_commonGroup)
                        << "common group " << g_commonGroup << ", control " << id;
        };
        SheetScope scope(s);
        ASSERT_EQ(RunCharFormatSheet(&out, &unit, 0, nullptr, nullptr, nullptr, 0, 1, 0), 1);
        EXPECT_EQ(out.groupMask, 0u);
    }
}

namespace {
int g_dialogAnswer = IDOK;
void (*g_dialogAct)(CDlgCharValues &) = nullptr;
// The same substitute for the placement dialog. OnOK is called while the controls still exist,
// since it may need to read them; for Cancel the window is simply destroyed.
int ScriptedDialog(CDialog &dialog) {
    CDlgCharValues &values = static_cast<CDlgCharValues &>(dialog);
    EXPECT_TRUE(dialog.Create(IDD_CHAR_VALUES, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    if (g_dialogAct) g_dialogAct(values);
    if (g_dialogAnswer == IDOK) values.OnOK();
    dialog.DestroyWindow();
    return g_dialogAnswer;
}
}  // namespace

// Runs the placement dialog from within the sheet, once confirmed and once cancelled, from the
// same starting record.
TEST(PlacementDialog, DefaultsAbsoluteAndCancel) {
    const Faces faces = FindFaces();
    TextFormatRecord in = SampleRecord(faces.several);
    // A round base for the percentages: 4.5455 per cent of it gives the 11546 expected below.
    in.font.size = 254000;
    struct Case {
        int answer;
        bool changes;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const Case &c : cases) {
        TextFormatRecord out = in;
        uint8_t unit = 4;
        g_dialogAnswer = c.answer;
        g_dialogAct = [](CDlgCharValues &d) {
            EXPECT_NEAR(d.m_values[0], 4.5455, 1e-9);
            char text[32];
            ::GetWindowTextA(::GetDlgItem(d.m_hWnd, IDC_CHAR_VAL_THICK1), text, sizeof text);
            ::GetWindowTextA(::GetWindow(::GetDlgItem(d.m_hWnd, IDC_CHAR_VAL_THICK1), GW_CHILD), text, sizeof text);
            // The box shows two decimals while m_values keeps 4.5455, so the conversion has to
            // start from the kept value: 4.55 per cent would give 11557.
            EXPECT_STREQ(text, "4.55");
            ::GetWindowTextA(::GetWindow(::GetDlgItem(d.m_hWnd, IDC_CHAR_VAL_POS1), GW_CHILD), text, sizeof text);
            EXPECT_STREQ(text, "-9.09");
            Shot(d.m_hWnd, "charvalues.bmp");
            Select(d.m_hWnd, IDC_CHAR_VAL_MODE, 0, CBN_SELCHANGE);
            EXPECT_EQ(d.m_changed, 1);
        };
        // Two runners are nested here: the sheet's script clicks the button, and the dialog that
        // opens is answered by this one.
        const CharDialogRunner previous = CharSetDialogRunner(ScriptedDialog);
        Script s;
        s.act = [](CPSheetChar &sheet) {
            HWND page = sheet.m_fontPage->m_hWnd;
            ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_CHAR_UNDER_PLACE, BN_CLICKED), 0);
        };
        {
            SheetScope scope(s);
            ASSERT_EQ(RunCharFormatSheet(&out, &unit, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
        }
        CharSetDialogRunner(previous);
        if (c.changes) {
            EXPECT_EQ(out.decorations[0].thickness, 11546);
            // The thickness of one decoration is checked by value, but switching the mode marks
            // all four as absolute.
            for (int e = 0; e < 4; ++e) EXPECT_EQ(out.decorations[e].flag, 1) << e;
            EXPECT_EQ(out.recordFlags & 0xF, 1u << 1);
        } else {
            EXPECT_EQ(std::memcmp(out.decorations, in.decorations, sizeof in.decorations), 0);
            EXPECT_EQ(out.recordFlags & 0xF, 0u);
        }
    }
}

namespace {
// Answers 1 to keep the enumeration going. A family is reported once per character set, and the
// set folds these repeats together.
int CALLBACK CollectFamily(const LOGFONTA *lf, const TEXTMETRICA *, DWORD, LPARAM data) {
    static_cast<std::set<std::string> *>(reinterpret_cast<void *>(data))->insert(lf->lfFaceName);
    return 1;
}

// A bare parent window for the list and the combo, which need one to be created in.
class HostWindow : public CWnd {};
}  // namespace

// Compares the face list with what the system itself enumerates, then checks the entry texts, a
// direct fill and the image offsets.
TEST(FaceLists, AgainstSystemEnumeration) {
    std::set<std::string> system;
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    HDC dc = ::GetDC(nullptr);
    ::EnumFontFamiliesExA(dc, &lf, CollectFamily, reinterpret_cast<LPARAM>(&system), 0);
    ::ReleaseDC(nullptr, dc);
    ASSERT_FALSE(system.empty());

    static std::vector<std::string> names;
    static std::vector<int> faces;
    names.clear();
    faces.clear();
    Script s;
    s.act = [](CPSheetChar &sheet) {
        HWND page = sheet.m_fontPage->m_hWnd;
        const int count = static_cast<int>(::SendDlgItemMessageA(page, IDC_CHAR_FACE, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            FaceInfo info;
            const int face = static_cast<int>(::SendDlgItemMessageA(page, IDC_CHAR_FACE, LB_GETITEMDATA, i, 0));
            ASSERT_TRUE(FMGetFaceInfo(face, &info));
            names.push_back(info.faceName);
            faces.push_back(face);
        }
        // Prefix search by letter from the selection.
        ::SendDlgItemMessageA(page, IDC_CHAR_FACE, LB_SETCURSEL, 0, 0);
        // The first letter of the last entry is known to occur beyond entry 0, so the search from
        // there must find something when the list has at least two entries.
        const int letter = names.empty() ? 'A' : names.back()[0];
        const int found = FontListFindString(page, IDC_CHAR_FACE, 0, letter);
        ASSERT_GE(found, 1);
        // CharUpperA converts a single character when it is passed in place of the pointer. The
        // mask keeps a character above 127 from widening into something that would be taken for an
        // address.
        EXPECT_EQ(::CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(names[found][0] & 0xFF))),
                  ::CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(letter & 0xFF))));
        EXPECT_EQ(FontListGetFirstFace(page, IDC_CHAR_FACE, 0), faces[0]);
    };
    TextFormatRecord r = SampleRecord(0);
    uint8_t unit = 4;
    SheetScope scope(s);
    ASSERT_EQ(RunCharFormatSheet(&r, &unit, 1, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    // Every face but those of the listed prefixes, no name of a vertical face among them.
    const int listed = fmtest::ListedFaceCount();
    ASSERT_LT(listed, FMGetScreenFaceCount()) << "the system's symbol faces are of the listed prefixes";
    ASSERT_EQ(static_cast<int>(names.size()), listed);
    for (const std::string &n : names) EXPECT_NE(n[0], '@') << n;
    EXPECT_EQ(std::set<int>(faces.begin(), faces.end()).size(), faces.size());
    // CompareStringA answers 1 for less, 2 for equal and 3 for greater, so anything up to 2 is in
    // order. Writing i + 1 on the left avoids wrapping below zero when there are no names.
    for (size_t i = 0; i + 1 < names.size(); ++i)
        EXPECT_LE(::CompareStringA(LOCALE_USER_DEFAULT, 0, names[i].c_str(), -1, names[i + 1].c_str(), -1), 2)
            << names[i] << " / " << names[i + 1];
    for (const std::string &n : names) EXPECT_TRUE(system.count(n)) << n;
    // Entry texts: the face's name; only a face the font manager cannot realise is
    // marked (a symbol face read "@ Symbol", like the name of a vertical face).
    struct { const char *name; uint32_t flags; const char *shown; } texts[] = {
        {"Symbol", INFO_LISTED_PREFIX | INFO_USABLE | INFO_SYMBOL, "Symbol"},
        {"Plain", INFO_USABLE, "Plain"},
        {"Lost", 0, "(not usable) Lost"},
    };
    for (auto &t : texts) {
        FaceInfo info = {};
        lstrcpynA(info.faceName, t.name, sizeof info.faceName);
        info.infoFlags = t.flags;
        char shown[FONTLIST_ITEM_TEXT_MAX + 1];
        FontListItemText(info, shown, sizeof shown);
        EXPECT_STREQ(shown, t.shown);
    }
    // A face of a listed prefix is passed over, not tried, and the enumeration goes on.
    {
        HostWindow host;
        ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "List", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
        // A list box made by hand shows that the fill needs only a parent and a control id, not
        // the font page.
        HWND list = ::CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_OWNERDRAWFIXED, 0, 0, 100, 100, host.m_hWnd,
                                      reinterpret_cast<HMENU>(77), nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(FontListFill(host.m_hWnd, 77, 0, 0, 0), listed) << "each listed face tried once";
        host.DestroyWindow();
    }
    // Images by face type.
    EXPECT_EQ(FontListImageX(1), 0);
    EXPECT_EQ(FontListImageX(0), 20);
    EXPECT_EQ(FontListImageX(2), -1);
    EXPECT_EQ(FontListImageX(7), 40);
}

// Checks where the preview goes by arithmetic first, then with a real combo placed near the edge
// of the screen.
TEST(FontCombo, PreviewPlacementAndNoActivation) {
    // Right edge: to the left; bottom edge: above; otherwise below right.
    struct { RECT owner; POINT at; } cases[] = {
        {{100, 100, 270, 122}, {269, 121}},
        {{850, 100, 1020, 122}, {850 + 1 - 200, 121}},
        {{100, 740, 270, 762}, {269, 740 + 1 - 50}},
    };
    // The preview is 200 by 50 on a 1024 by 768 screen and overlaps the owner by a border of 1. In
    // the second row 1019 + 200 passes the right edge, so it starts at 651; in the third 761 + 50
    // passes the bottom, so its top is 691.
    for (auto &c : cases) {
        const RECT r = PreviewPlacement(c.owner, 200, 50, 1024, 768, 1, 1);
        EXPECT_EQ(r.left, c.at.x);
        EXPECT_EQ(r.top, c.at.y);
    }

    HostWindow host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Fonts", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                              nullptr));
    WFontCombo combo;
    // Set before the fill, which creates the combo's window.
    combo.m_nControlId = 326;
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const RECT at = {0, 10, 170, 210};
    ASSERT_GT(combo.FillFaceList(&host, at), 0);
    EXPECT_EQ(combo.GetCount(), fmtest::ListedFaceCount());
    // Leaves ten pixels between the combo and the right edge of the screen, which forces the
    // preview to the left side.
    host.MoveWindow(screenWidth - 180, 100, 180, 300);
    Pump();
    ::SetFocus(combo.m_hWnd);
    ::SendMessageA(combo.m_hWnd, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    ASSERT_TRUE(combo.m_pPreview);
    RECT owner, preview;
    ::GetWindowRect(combo.m_hWnd, &owner);
    ::GetWindowRect(combo.m_pPreview->m_hWnd, &preview);
    EXPECT_LE(preview.right, owner.left + ::GetSystemMetrics(SM_CXBORDER));
    // A click on the preview must not activate it, as that would take the focus from the combo
    // while its list is open.
    EXPECT_EQ(::SendMessageA(combo.m_pPreview->m_hWnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host.m_hWnd),
                             MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);
    // The preview follows the highlighted entry.
    ::SendMessageA(combo.m_hWnd, CB_SETCURSEL, 1, 0);
    Pump();
    // CB_SETCURSEL sends no selection notification, so the update is asked for directly; it
    // answers the face now shown.
    EXPECT_EQ(combo.UpdateSelectedFace(), static_cast<int>(combo.GetItemData(1)));
    Shot(::GetDesktopWindow(), "fontcombo_open.bmp");
    ::SendMessageA(combo.m_hWnd, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();
    // The preview lives only as long as the list is open.
    EXPECT_EQ(combo.m_pPreview, nullptr);
    // Letters: the next face after the current with that letter, never the current one.
    FaceInfo first;
    ASSERT_TRUE(FMGetFaceInfo(static_cast<int>(combo.GetItemData(0)), &first));
    // Whether a second face shares this letter depends on the installed fonts, so -1 is accepted;
    // entry 0 itself is not.
    const int next = combo.FindItemByLetter(first.faceName[0], 0);
    if (next >= 0) {
        EXPECT_NE(next, 0);
    }
    EXPECT_EQ(combo.FindItemByLetter('~', 0), -1);
    // The combo goes before its parent, whose destruction would otherwise take the child window
    // with it.
    combo.DestroyWindow();
    host.DestroyWindow();
}
