// The 3-D look: brushes, colours, the dialog font and the 3-D controls library (with a stand-in for it).
#include "ui/look/tests/look_test.h"

using namespace looktest;

/* ---- A stand-in 3-D controls library: the program's own exports ----
 * Exported by name only, they get ordinals in name order from 1, so LookFakeNN is
 * ordinal NN. Each records its call. */

namespace {

// One call as a fake export saw it. The arguments are widened to uintptr_t so that handles and
// integers compare alike. An argument the export does not have stays 0, so an expected entry must
// hold 0 there, as {6, 0, 0, 0} does for ordinal 6.
struct FakeCall {
    int ordinal;
    uintptr_t a, b, c;
};
// Shared by the recording exports and growing until a test clears it, so a test clears it right
// before the step whose calls it wants to see.
std::vector<FakeCall> fake_calls;
// A marker value and not a GDI object: it may be compared but must not be drawn with or deleted.
const HBRUSH kFakeBrush = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x5a5a));
void Record(int ordinal, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    fake_calls.push_back({ordinal, a, b, c});
}

}  // namespace

// A placeholder export that records nothing. It is there because an ordinal follows from the place
// in the sorted names: without LookFake01, LookFake02 would become ordinal 1. The two digits
// matter too, since a name LookFake2 would sort after LookFake18. A new export of the program that
// sorts before these would shift them all.
#define LOOK_FAKE_UNUSED(n) \
    extern "C" __declspec(dllexport) BOOL WINAPI LookFake##n(void) { return FALSE; }
extern "C" {
LOOK_FAKE_UNUSED(01)
__declspec(dllexport) BOOL WINAPI LookFake02(HWND dialog, WORD kinds) {
    Record(2, reinterpret_cast<uintptr_t>(dialog), kinds);
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI LookFake03(HWND control) {
    Record(3, reinterpret_cast<uintptr_t>(control));
    // A result other than TRUE lets the test tell a value passed through from a plain success
    // flag.
    return 7;
}
LOOK_FAKE_UNUSED(04)
LOOK_FAKE_UNUSED(05)
__declspec(dllexport) BOOL WINAPI LookFake06(void) {
    Record(6);
    return TRUE;
}
LOOK_FAKE_UNUSED(07)
LOOK_FAKE_UNUSED(08)
LOOK_FAKE_UNUSED(09)
LOOK_FAKE_UNUSED(10)
LOOK_FAKE_UNUSED(11)
__declspec(dllexport) BOOL WINAPI LookFake12(HINSTANCE module) {
    // Ordinals 12 and 13 take a module handle. Recording them makes the closing check of
    // ThreeDEntriesAreReachedByOrdinal fail if the look makes either call on a library that was
    // handed to it.
    Record(12, reinterpret_cast<uintptr_t>(module));
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI LookFake13(HINSTANCE module) {
    Record(13, reinterpret_cast<uintptr_t>(module));
    return TRUE;
}
LOOK_FAKE_UNUSED(14)
LOOK_FAKE_UNUSED(15)
LOOK_FAKE_UNUSED(16)
LOOK_FAKE_UNUSED(17)
__declspec(dllexport) HBRUSH WINAPI LookFake18(UINT message, WPARAM wParam, LPARAM lParam) {
    Record(18, message, wParam, static_cast<uintptr_t>(lParam));
    return kFakeBrush;
}
LOOK_FAKE_UNUSED(19)
LOOK_FAKE_UNUSED(20)
__declspec(dllexport) BOOL WINAPI LookFake21(HWND dialog, DWORD kinds) {
    Record(21, reinterpret_cast<uintptr_t>(dialog), kinds);
    return TRUE;
}
}

/* ---- Brushes, colours and the dialog font ---------------------------------------- */

namespace {

// Reads the colour back from a solid brush. If GetObjectA fails, the zeroed structure yields
// black, so callers check for a null brush first where black could pass. A pattern brush has no
// such colour, which is why the dither brush is tested by painting with it.
COLORREF BrushColour(HBRUSH brush) {
    LOGBRUSH lb = {};
    GetObjectA(brush, sizeof lb, &lb);
    return lb.lbColor;
}

TEST_F(Look, BrushesAreTheSystemColours) {
    struct Case {
        const char *label;
        HBRUSH brush;
        int index;
    };
    // These handles are fetched before the colour change further down. After it the getters are
    // asked again, because the look has replaced its brushes by then.
    const Case cases[] = {
        {"face", UiGetFaceBrush(), COLOR_BTNFACE},
        {"shadow", UiGetShadowBrush(), COLOR_BTNSHADOW},
        {"highlight", UiGetHighlightBrush(), COLOR_BTNHIGHLIGHT},
        {"text", UiGetTextBrush(), COLOR_BTNTEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.brush, nullptr);
        EXPECT_EQ(BrushColour(c.brush), GetSysColor(c.index));
    }
    // The pattern brush tiles bitmap 20560: red where (x + 2y) % 3 == 0.
    ASSERT_NE(UiGetDitherBrush(), nullptr);
    // Magenta is neither of the two pattern colours, so a pixel the brush left unpainted counts as
    // wrong. Sixteen pixels each way cover two tiles of 8.
    DibSurface s(16, 16, kMagenta);
    RECT all = {0, 0, 16, 16};
    FillRect(s.dc(), &all, UiGetDitherBrush());
    int wrong = 0;
    // The remainders by 8 come first because the pattern restarts at each tile. Pixel (8, 0)
    // becomes (0, 0) and is red, though 8 % 3 is 2 and would give blue; pixel (0, 1) gives 2 and
    // is blue.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            wrong += s.pixel(x, y) != ((x % 8 + 2 * (y % 8)) % 3 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    EXPECT_EQ(wrong, 0);

    // After a change of the system colours the brushes are made again.
    UseColours({{COLOR_BTNFACE, RGB(7, 8, 9)}, {COLOR_BTNSHADOW, RGB(4, 5, 6)}});
    UiSysColorChange();
    EXPECT_EQ(BrushColour(UiGetFaceBrush()), RGB(7, 8, 9));
    EXPECT_EQ(BrushColour(UiGetShadowBrush()), RGB(4, 5, 6));
    // The text colour is not among those just replaced, so its brush must still match the system
    // value.
    EXPECT_EQ(BrushColour(UiGetTextBrush()), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(Look, GrayTextColourAvoidsTheBackground) {
    struct Case {
        const char *label;
        COLORREF grayText, background, expected;
    };
    // The cases follow a chain of choices: the system's grey text if it is neither 0 nor the
    // background, then 0x808080, then black if the background is 0x808080 as well. So 100 on 100
    // gives 128, and 128 on 128 gives 0.
    const Case cases[] = {
        {"the system's grey text", RGB(100, 100, 100), RGB(255, 255, 255), RGB(100, 100, 100)},
        {"grey text equal to the background", RGB(100, 100, 100), RGB(100, 100, 100), RGB(128, 128, 128)},
        {"no grey text", 0, RGB(255, 255, 255), RGB(128, 128, 128)},
        {"grey text and background both 0x808080", RGB(128, 128, 128), RGB(128, 128, 128), 0},
        {"no grey text on a 0x808080 background", 0, RGB(128, 128, 128), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UseColours({{COLOR_GRAYTEXT, c.grayText}});
        EXPECT_EQ(Hex(UiGetGrayTextColor(c.background)), Hex(c.expected));
    }
}

LOGFONTA FontOf(HFONT font) {
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    return lf;
}

// A dialog procedure that handles nothing and notes the last font it was given.
HFONT quiet_font = nullptr;
// Returning FALSE leaves each message to the dialog manager. The font is noted here because the
// test wants to see the message that reaches the dialog itself, apart from its children.
INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_SETFONT) quiet_font = reinterpret_cast<HFONT>(wParam);
    return FALSE;
}

TEST_F(Look, DialogFontIsTheTemplateFontAtNormalWeight) {
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_LOOK_FONT), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // Read while the dialog exists, because its font goes away with it; FontOf copies the
    // attributes out of the handle.
    LOGFONTA templateFont = FontOf(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    // Four horizontal and eight vertical dialog units make exactly one base unit each way, so
    // right and bottom become the base units in pixels. A base of 6 by 13 would give {0, 0, 6,
    // 13}.
    RECT units = {0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    DestroyWindow(dialog);
    EXPECT_EQ(templateFont.lfWeight, 700);

    ASSERT_NE(UiGetDialogFont(), nullptr);
    LOGFONTA font = FontOf(UiGetDialogFont());
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_STREQ(font.lfFaceName, templateFont.lfFaceName);
    EXPECT_EQ(font.lfHeight, templateFont.lfHeight);

    SIZE base = {};
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 1);
    EXPECT_EQ(base.cx, units.right);
    EXPECT_EQ(base.cy, units.bottom);
    EXPECT_EQ(UiGetDialogCharHeight(), units.bottom);
    // A null result pointer is answered with 0 even while the look is running.
    EXPECT_EQ(UiGetDialogBaseUnits(nullptr), 0);

    UiLookTerm();
    EXPECT_EQ(UiGetDialogFont(), nullptr);
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 0);
    EXPECT_EQ(base.cx, 0);
    EXPECT_EQ(UiGetDialogCharHeight(), 0);
    // Starts the look again, so that the test leaves it running as it found it.
    UiLookInit();
}

TEST(LookFont, BaseUnitsAreZeroBeforeTheStart) {
    UiLookTerm();
    // Nonzero values show that a failing call still writes zeros to the result.
    SIZE base = {5, 5};
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 0);
    EXPECT_EQ(base.cx, 0);
    EXPECT_EQ(base.cy, 0);
    EXPECT_EQ(UiGetDialogFont(), nullptr);
}

TEST(LookFont, WithoutTheTemplateTheStockFontServes) {
    // A resource module without template 20528 and bitmap 20560.
    UtilSetResourceModule(GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(UiLookInit(), 1);
    HFONT stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(UiGetDialogFont(), stock);
    SIZE base;
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 1);
    EXPECT_GE(base.cy, 8);
    // The missing bitmap costs the dither brush alone; the solid brushes need no resource and are
    // still made.
    EXPECT_EQ(UiGetDitherBrush(), nullptr);
    EXPECT_NE(UiGetFaceBrush(), nullptr);
    UiLookTerm();
    EXPECT_EQ(GetObjectType(stock), static_cast<DWORD>(OBJ_FONT)) << "a stock font was deleted";
    // The module setting outlives the look, so it is cleared here or later tests would search
    // kernel32 for their resources.
    UtilSetResourceModule(nullptr);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

// EnumChildWindows also reports children of children. With a null parent it walks the top-level
// windows of the desktop, so callers must pass a real window.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

TEST_F(Look, DialogFontReachesTheDialogAndEveryChild) {
    UiSet3DControlsLibrary(nullptr);  // plain look: fonts only
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    std::vector<HWND> children = Children(dialog);
    ASSERT_GE(children.size(), 6u);
    HFONT font = UiGetDialogFont();
    // The dialog manager sends WM_SETFONT while creating the dialog, so the noted font is cleared
    // to make sure the next one comes from UiApplyDialogFont.
    quiet_font = nullptr;
    EXPECT_NE(UiApplyDialogFont(dialog, Self(), 1), FALSE);
    EXPECT_EQ(quiet_font, font) << "the dialog itself was not given the font";
    for (HWND child : children) {
        char cls[64];
        GetClassNameA(child, cls, sizeof cls);
        SCOPED_TRACE(cls);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), font);
    }
    EXPECT_EQ(UiSubclassDialog3D(nullptr, Self(), 1), FALSE);
    EXPECT_EQ(UiApplyDialogFont(nullptr, Self(), 1), FALSE) << "a null dialog would reach every window";
    DestroyWindow(dialog);
    // Ending and restarting the look drops the choice of no library made above, so a later test
    // can have the platform's library loaded.
    UiLookTerm();
    UiLookInit();
}

/* ---- The 3-D controls library ----------------------------------------------------- */

TEST_F(Look, ThreeDEntriesAreReachedByOrdinal) {
    // The program's exports stand in for the library a framework loaded.
    const struct {
        int ordinal;
        const void *proc;
    } exports[] = {
        {2, reinterpret_cast<const void *>(LookFake02)},  {3, reinterpret_cast<const void *>(LookFake03)},
        {6, reinterpret_cast<const void *>(LookFake06)},  {18, reinterpret_cast<const void *>(LookFake18)},
        {21, reinterpret_cast<const void *>(LookFake21)},
    };
    // Checked first and fatally: if the exports had shifted, the calls below would land in the
    // wrong functions. MAKEINTRESOURCEA makes GetProcAddress look up a number instead of a name.
    for (const auto &e : exports)
        ASSERT_EQ(reinterpret_cast<const void *>(GetProcAddress(Self(), MAKEINTRESOURCEA(e.ordinal))), e.proc)
            << "ordinal " << e.ordinal;

    UiSet3DControlsLibrary(Self());
    EXPECT_EQ(UiGet3DControlsLibrary(), Self());
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, IDC_TEST_EDIT);
    fake_calls.clear();

    // The call is a stored function, so each row holds its own step. The expected list is
    // complete: an empty one means that the library must not be called at all.
    struct Case {
        const char *label;
        std::function<void()> call;
        std::vector<FakeCall> expected;
    };
    const uintptr_t d = reinterpret_cast<uintptr_t>(dialog), e = reinterpret_cast<uintptr_t>(edit);
    HBRUSH answer = nullptr;
    // The last argument of the font, dialog and colour calls is the 3-D flag, and with 0 the
    // library is left alone. With 1, applying the font goes to ordinal 21 while UiSubclassDialog3D
    // goes to ordinal 2, both with 0xffff for the kinds.
    const Case cases[] = {
        {"font with the 3-D look: subclass with options for all kinds",
         [&] { UiApplyDialogFont(dialog, Self(), 1); },
         {{21, d, 0xffff, 0}}},
        {"font without it", [&] { UiApplyDialogFont(dialog, Self(), 0); }, {}},
        {"dialog subclass", [&] { UiSubclassDialog3D(dialog, Self(), 1); }, {{2, d, 0xffff, 0}}},
        {"dialog subclass off", [&] { UiSubclassDialog3D(dialog, Self(), 0); }, {}},
        {"control subclass", [&] { EXPECT_EQ(UiSubclassCtl3D(edit), 7); }, {{3, e, 0, 0}}},
        {"control colour",
         [&] { answer = UiCtlColor3D(WM_CTLCOLOREDIT, 0x11, 0x22, 1); },
         {{18, WM_CTLCOLOREDIT, 0x11, 0x22}}},
        {"control colour off", [&] { EXPECT_EQ(UiCtlColor3D(WM_CTLCOLOREDIT, 0x11, 0x22, 0), nullptr); }, {}},
        {"colour change", [&] { UiSysColorChange(); }, {{6, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fake_calls.clear();
        c.call();
        // Fatal, because the loop below indexes the recorded calls by the expected count.
        ASSERT_EQ(fake_calls.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(fake_calls[i].ordinal, c.expected[i].ordinal);
            EXPECT_EQ(fake_calls[i].a, c.expected[i].a);
            EXPECT_EQ(fake_calls[i].b, c.expected[i].b);
            EXPECT_EQ(fake_calls[i].c, c.expected[i].c);
        }
    }
    // The brush from the "control colour" row must come back unchanged from ordinal 18.
    EXPECT_EQ(answer, kFakeBrush);
    DestroyWindow(dialog);

    // The library of a framework is neither registered nor freed by the look.
    fake_calls.clear();
    UiLookTerm();
    EXPECT_EQ(UiGet3DControlsLibrary(), Self());
    EXPECT_TRUE(fake_calls.empty());
    UiSet3DControlsLibrary(nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);
    UiLookInit();
}

TEST_F(Look, ThePlatformLibraryIsLoadedWhenTheLookWantsIt) {
    UiLookTerm();  // forget any library
    UiLookInit();
    // A precondition: if something else had loaded the library already, the checks on its module
    // handle would prove nothing about the look.
    ASSERT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);

    // With the 3-D look off nothing is loaded.
    UiApplyDialogFont(dialog, Self(), 0);
    EXPECT_EQ(UiCtlColor3D(WM_CTLCOLORDLG, 0, 0, 0), nullptr);
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);

    // With it on, the platform's library is loaded once and used.
    UiApplyDialogFont(dialog, Self(), 1);
    HMODULE library = GetModuleHandleA("ctl3d32.dll");
    ASSERT_NE(library, nullptr) << "the platform has no 3-D controls library";
    EXPECT_EQ(UiGet3DControlsLibrary(), library);
    for (int ordinal : {2, 3, 6, 18, 21})
        EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    UiSubclassDialog3D(dialog, Self(), 1);
    UiSubclassCtl3D(GetDlgItem(dialog, IDC_TEST_EDIT));
    UiCtlColor3D(WM_CTLCOLORDLG, 0, reinterpret_cast<LPARAM>(dialog), 1);
    UiSysColorChange();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDC_TEST_EDIT, WM_GETFONT, 0, 0)),
              UiGetDialogFont());
    // Destroyed before the look ends, since subclassed windows may still run code in the library
    // that is about to be unloaded.
    DestroyWindow(dialog);

    // The end of the look lets go of it.
    UiLookTerm();
    // The handle is gone only if each load was matched by a free. A second load during the calls
    // above would have left the library in the process.
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);
    UiLookInit();
}

TEST_F(Look, WithoutTheLibraryEveryThreeDCallIsSkipped) {
    // Setting null is a choice and not merely an empty slot. After it, calls with the 3-D flag
    // load nothing, whereas after UiLookTerm and UiLookInit the same font call loads ctl3d32.dll.
    UiSet3DControlsLibrary(nullptr);
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, IDC_TEST_EDIT);
    fake_calls.clear();
    EXPECT_NE(UiApplyDialogFont(dialog, Self(), 1), FALSE);
    // The dialog call reports success without a library, while the control call reports FALSE and
    // the colour call gives no brush. Callers can therefore not read its result as a sign that a
    // library is present.
    EXPECT_NE(UiSubclassDialog3D(dialog, Self(), 1), FALSE);
    EXPECT_EQ(UiSubclassCtl3D(edit), FALSE);
    EXPECT_EQ(UiCtlColor3D(WM_CTLCOLOREDIT, 0, 0, 1), nullptr);
    UiSysColorChange();
    EXPECT_TRUE(fake_calls.empty());
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    // The fonts are applied all the same.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)), UiGetDialogFont());
    DestroyWindow(dialog);
    UiLookTerm();
    UiLookInit();
}

}  // namespace
