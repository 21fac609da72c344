// The text property page in a modeless sheet under the display: controls driven by the
// messages a user's clicks send, the record read back through GetData, a screenshot kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/fmtestenv.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "text/txtpage/txtpage.h"

namespace {

class PageTestApp : public CWinApp {
public:
    PageTestApp() : CWinApp("Text Page Test") {}
};
PageTestApp theApp;

// Start and end of the surroundings shared by the tests. The class library comes up before the
// font manager and the resource handle is set last; TearDown goes the other way, so the font
// manager is gone before AfxWinTerm runs.
struct Env : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        fm = new fmtest::Started();
        AfxSetResourceHandle(fmtest::LoadResources());
    }
    void TearDown() override {
        delete fm;
        AfxWinTerm();
    }
};
// Registered while statics are initialised, so it is in place before the tests run; the test
// framework owns the object and deletes it.
Env *g_env = static_cast<Env *>(::testing::AddGlobalTestEnvironment(new Env));

// Empties the message queue without waiting: PeekMessageA returns FALSE when nothing is left.
// Posted messages and paints are thus handled before a test looks at the windows.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

using fmtest::Faces;
using fmtest::FindFaces;

// Owns a page and its sheet for one test. The page is declared first, so it is destroyed last and
// outlives the sheet it was added to.
struct SheetWithPage {
    WTextPage page;
    WPropertySheet sheet{"Text"};
    explicit SheetWithPage(const TextPageData &data) {
        // The data goes in while the page has no window, so SetData only stores it; the controls
        // are filled by the Refresh that OnInitDialog calls.
        page.SetData(&data);
        sheet.AddPage(&page);
        EXPECT_TRUE(sheet.Create());
        sheet.ShowWindow(SW_SHOW);
        Pump();
    }
    ~SheetWithPage() {
        if (sheet.m_hWnd) sheet.DestroyWindow();
    }
    HWND Item(int id) const { return ::GetDlgItem(page.m_hWnd, id); }
    // Packs id and notification code as a control's own WM_COMMAND would, which OnCommand takes
    // apart again with LOWORD and HIWORD. Sending rather than posting means the handler has
    // finished on return.
    void Command(int id, int code) {
        ::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }
    void SelectCombo(int id, int index) {
        ::SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL does not notify the parent, so the change message that a user's choice
        // would cause is sent by hand; without it the page's record would not follow.
        Command(id, CBN_SELCHANGE);
    }
    // The combo's item data holds the face index, which need not equal the list position. Gives -1
    // when the face is not listed.
    int ComboIndexOfFace(int face) {
        const int n = static_cast<int>(::SendMessageA(Item(IDC_TEXT_FONT), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (static_cast<int>(::SendMessageA(Item(IDC_TEXT_FONT), CB_GETITEMDATA, i, 0)) == face) return i;
        return -1;
    }
};

TextPageData Data(int face, uint32_t style, int32_t size, int mode, int sizeUnit) {
    TextPageData d = {};
    d.format.groupMask = 0xFFFFFFFFu;  // everything defined: loading must clear it
    d.format.recordFlags = 0x7;
    d.format.font.face = d.format.font.face2 = d.format.font.face3 = face;
    d.format.font.styleWord = style;
    d.format.font.size = size;
    d.format.alignment = 0;
    std::memset(d.extra.bytes, 0x5A, sizeof d.extra.bytes);
    d.sizeUnit = sizeUnit;
    d.lineMode = 7;  // out of range: the middle entry
    d.appliedMode = mode;
    d.fontComboOption = 1;
    return d;
}

TEST(TextPage, LoadingClearsTheMaskAndAlignmentSetsItsGroup) {
    const Faces faces = FindFaces();
    ASSERT_GE(faces.several, 0);
    SheetWithPage s(Data(faces.several, 0x1000, 84666, 0, 0));
    ASSERT_NE(s.page.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindowEnabled(s.Item(IDC_TEXT_APPLY))) << "nothing changed yet";
    EXPECT_TRUE(::IsWindowEnabled(s.Item(IDC_TEXT_STYLE))) << "two or more styles";
    EXPECT_TRUE(::IsWindowEnabled(s.Item(IDC_TEXT_STYLE_LABEL)));
    EXPECT_TRUE(::IsWindowVisible(s.Item(IDC_TEXT_PARA_SHEET)));
    EXPECT_FALSE(::IsWindowVisible(s.Item(IDC_TEXT_ALWAYS_APPLY)));
    EXPECT_EQ(::SendMessageA(s.Item(IDC_TEXT_LINE_MODE), CB_GETCURSEL, 0, 0), 1);
    WNumbox *box = NumboxFromItem(s.page.m_hWnd, IDC_TEXT_SIZE);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_nUnit, 4) << "unit 0 is shown as point";
    // Sizes count 254000 to the inch: 84666 / 254000 * 72 is 23.9998, hence the tolerance.
    EXPECT_NEAR(box->GetValue(4), 24.0, 1e-3);

    TextPageData out = {};
    s.page.GetData(&out);
    EXPECT_EQ(out.format.groupMask, 0u) << "applying the page unchanged changes nothing";
    EXPECT_EQ(out.format.recordFlags, 0u);
    EXPECT_EQ(0, std::memcmp(out.extra.bytes, Data(0, 0, 0, 0, 0).extra.bytes, sizeof out.extra.bytes));

    struct Click {
        int id;
        uint32_t alignment;
    } clicks[] = {{IDC_TEXT_ALIGN_RIGHT, 3}, {IDC_TEXT_ALIGN_JUSTIFY, 4}, {IDC_TEXT_ALIGN_FULL, 5},
                  {IDC_TEXT_ALIGN_CENTRE, 2}, {IDC_TEXT_ALIGN_LEFT_OVERHANG, 1}, {IDC_TEXT_ALIGN_LEFT, 0}};
    // Marks pile up in the working record, but each click sets the same bit, so the mask stays at
    // TF_ALIGNMENT alone. GetData applies and greys the Apply button, which lets the next pass see
    // it enabled afresh.
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.id);
        s.Command(c.id, BN_CLICKED);
        EXPECT_TRUE(::IsWindowEnabled(s.Item(IDC_TEXT_APPLY)));
        EXPECT_EQ(s.page.GetData(&out), 0);
        EXPECT_EQ(out.format.alignment, c.alignment);
        EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_ALIGNMENT));
        EXPECT_FALSE(::IsWindowEnabled(s.Item(IDC_TEXT_APPLY))) << "applied";
    }
    // Another unit: kept by the page; the size is read again in it (the box keeps what its
    // unit can show) and stored, marked, only when that differs.
    const int units = static_cast<int>(::SendMessageA(s.Item(IDC_TEXT_SIZE_UNIT), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(units, 6) << "inch, millimetre, pica, point, cicero, didot";
    s.SelectCombo(IDC_TEXT_SIZE_UNIT, 1);
    s.page.GetData(&out);
    EXPECT_EQ(out.sizeUnit, box->m_nUnit);
    EXPECT_NE(out.sizeUnit, 4);
    EXPECT_NEAR(out.format.font.size, 84666, 10);
    EXPECT_EQ(out.format.font.size, static_cast<int32_t>(std::lround(box->GetValue(-1))));
    // ReadSize marks the size only when the rounded value differs from 84666, so the expected mask
    // depends on what the box gives back in the new unit.
    EXPECT_EQ(out.format.groupMask, out.format.font.size == 84666 ? static_cast<uint32_t>(TF_ALIGNMENT)
                                                                   : static_cast<uint32_t>(TF_ALIGNMENT | TF_SIZE));
    // A committed value lands in the record's size.
    box->SetValue(36.0, 4);
    // The commit code is what makes OnCommand call ReadSize. 36 points are 36 / 72 * 254000 =
    // 127000.
    s.Command(IDC_TEXT_SIZE, NBXN_COMMIT);
    s.page.GetData(&out);
    EXPECT_EQ(out.format.font.size, 127000);
    EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_ALIGNMENT | TF_SIZE));

    s.Command(IDC_TEXT_ALIGN_RIGHT, BN_CLICKED);
    testsupport::DibSurface shot(420, 260);
    ::RedrawWindow(s.sheet.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (testsupport::CaptureWindow(s.sheet.m_hWnd, shot)) shot.saveBmp(fmtest::WorkFile("textpage.bmp"));
}

TEST(TextPage, FaceWithOneStyle) {
    const Faces faces = FindFaces();
    ASSERT_GE(faces.single, 0) << "a face with one style";
    ASSERT_GE(faces.several, 0);
    // A style bit the one-style face does not have: 0x1000 if its style is 0x2000, else 0x2000.
    // That forces FillStyleList to replace the style; 0x40000 lies just above the 18 style bits
    // and must survive.
    const uint32_t lacking = faces.singleStyle == 0x2000 ? 0x1000 : 0x2000;
    SheetWithPage s(Data(faces.several, lacking | 0x40000, 84666, 1, 14));
    EXPECT_EQ(NumboxFromItem(s.page.m_hWnd, IDC_TEXT_SIZE)->m_nUnit, 4) << "unit 14 is shown as point";
    EXPECT_FALSE(::IsWindowVisible(s.Item(IDC_TEXT_PARA_SHEET))) << "paragraphs disabled";
    EXPECT_FALSE(::IsWindowVisible(s.Item(IDC_TEXT_EXTRA)));
    EXPECT_FALSE(::IsWindowEnabled(s.Item(IDC_TEXT_LINE_MODE)));
    const int index = s.ComboIndexOfFace(faces.single);
    ASSERT_GE(index, 0);
    s.SelectCombo(IDC_TEXT_FONT, index);
    EXPECT_FALSE(::IsWindowEnabled(s.Item(IDC_TEXT_STYLE)));
    EXPECT_FALSE(::IsWindowEnabled(s.Item(IDC_TEXT_STYLE_LABEL)));
    TextPageData out = {};
    EXPECT_EQ(s.page.GetData(&out), 1);
    EXPECT_EQ(out.format.font.face, faces.single);
    EXPECT_EQ(out.format.font.styleWord, faces.singleStyle | 0x40000) << "the face's style, decorations kept";
    EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_FACE | TF_STYLE_FACE));
}

TEST(TextPage, StyleListAndCharacterSheet) {
    const Faces faces = FindFaces();
    ASSERT_GE(faces.several, 0);
    SheetWithPage s(Data(faces.several, 0x40, 84666, 0, 3));
    uint32_t mask = 0;
    FMGetFaceStyles(faces.several, &mask);
    // The second listed style is the face's second style bit.
    uint32_t second = 0;
    // n advances only on set bits because && stops early. With mask 0x3000, bit 12 is met at n = 0
    // and bit 13 at n = 1, giving 0x2000.
    for (int b = 0, n = 0; b < 18; ++b)
        if ((mask & (1u << b)) && n++ == 1) second = 1u << b;
    s.SelectCombo(IDC_TEXT_STYLE, 1);
    TextPageData out = {};
    s.page.GetData(&out);
    EXPECT_EQ(out.format.font.styleWord, second);
    EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_STYLE_FACE));

    // The character sheet starts from the base record with the page's change in it; what it
    // marks is merged back and the size box follows.
    static uint32_t startStyle;
    // The lambda captures nothing, so it hands the style it saw to the test through the static
    // above. It plays the user: it edits the sheet's working record and returns IDOK as if
    // accepted.
    const CharSheetRunner previousSheet = CharSetSheetRunner([](CPropertySheet &sheet) {
        CPSheetChar &chars = static_cast<CPSheetChar &>(sheet);
        startStyle = chars.m_work.font.styleWord;
        // The real sheet opens over the page; a screenshot is kept.
        EXPECT_TRUE(sheet.Create());
        sheet.ShowWindow(SW_SHOW);
        Pump();
        testsupport::DibSurface shot(460, 420);
        if (testsupport::CaptureWindow(sheet.m_hWnd, shot)) shot.saveBmp(fmtest::WorkFile("charsheet_from_page.bmp"));
        sheet.DestroyWindow();
        chars.m_work.font.size = 127000;  // half an inch, 36 points
        chars.m_work.groupMask = TF_SIZE;
        chars.m_sizeUnit = 4;
        return static_cast<int>(IDOK);
    });
    s.Command(IDC_TEXT_CHAR_SHEET, BN_CLICKED);
    CharSetSheetRunner(previousSheet);
    EXPECT_EQ(startStyle, second);
    WNumbox *box = NumboxFromItem(s.page.m_hWnd, IDC_TEXT_SIZE);
    EXPECT_EQ(box->m_nUnit, 4);
    EXPECT_NEAR(box->GetValue(4), 36.0, 1e-3);
    s.page.GetData(&out);
    EXPECT_EQ(out.format.font.size, 127000);
    EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_STYLE_FACE | TF_SIZE));
    EXPECT_EQ(out.sizeUnit, 4);

    // The paragraph sheet: merged only when it marks a paragraph group; the extra settings:
    // taken when changed.
    TextSheetRunners runners = {};
    runners.paraSheet = [](TextFormatRecord *record, int disabled, int, HWND) {
        EXPECT_EQ(disabled, 0);
        // Assignment drops the marks the record arrived with and leaves two paragraph groups;
        // RunParagraphSheet finds them in its own part of the mask and merges.
        record->groupMask = TF_ALIGNMENT | TF_INDENT_LEFT;
        record->alignment = 5;
        record->indents[3] = 2540;
        return 1;
    };
    runners.subDialog = [](uint8_t *extra, HWND) {
        // One changed byte is enough for the memcmp in RunExtraSettings to take the copy.
        extra[71] = 0x11;
        return 1;
    };
    const TextSheetRunners previous = TextSetSheetRunners(&runners);
    s.Command(IDC_TEXT_PARA_SHEET, BN_CLICKED);
    EXPECT_TRUE(::IsWindowEnabled(s.Item(IDC_TEXT_APPLY)));
    s.Command(IDC_TEXT_EXTRA, BN_CLICKED);
    // Puts the earlier runners back, so later tests do not meet these lambdas.
    TextSetSheetRunners(&previous);
    s.page.GetData(&out);
    EXPECT_EQ(out.format.alignment, 5u);
    EXPECT_EQ(out.format.indents[3], 2540);
    EXPECT_EQ(out.format.groupMask, static_cast<uint32_t>(TF_STYLE_FACE | TF_SIZE | TF_ALIGNMENT | TF_INDENT_LEFT));
    EXPECT_EQ(out.extra.bytes[71], 0x11);
    EXPECT_EQ(out.extra.bytes[0], 0x5A);
}

}  // namespace
