// The outline-pen dialog under the display: the nib drag's rules as a table, then the
// dialog driven from inside its modal loop: a pen without outline opens solid, OK keeps
// the width and Cancel the record, the dash picker makes the pen dashed, deleting a start
// arrowhead that is also the end clears both, a Ctrl nib drag at 47 degrees gives 45.
// One screenshot of the dialog is kept in the test's folder (outlinepen.bmp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fills/fills.h"
#include "ui/framework/framework.h"
#include "fills/ui/outlinepen.h"
#include "fills/tests/outlinetest.h"
#include "fills/ui/filldialogs.h"
#include "testsupport/surface.h"
#include "base/base.h"

namespace {

TEST(OutlinePenRules, NibDragAndKinds) {
    // Pointer offsets in screen pixels (y down); the half size is 50.
    struct Case {
        int dx, dy, ctrl;
        int32_t stretch;
        double angle;  // degrees
    } cases[] = {
        {28, -30, 1, 80, 45},       // 46.97 degrees, d 41: Ctrl takes 45 and tens
        {28, -30, 0, 82, 46.97},
        {56, -60, 0, 36, 136.97},   // d 82 beyond the half size: turned by 90, narrower
        {-14, -80, 0, 38, 9.93},    // 189.93 brought below 180
        {20, -5, 1, 40, 15},        // 14.04 to 15
        {0, -99, 0, 10, 0},         // at least 10; 180 is 0
        {30, 40, 0, 100, -53.13},
    };
    for (const Case &c : cases) {
        const POINT centre = {200, 200}, pointer = {200 + c.dx, 200 + c.dy};
        int32_t stretch = 0, angle = 0;
        OutlineNibFromPointer(centre, pointer, 50, c.ctrl, 15000000, &stretch, &angle);
        EXPECT_EQ(stretch, c.stretch) << c.dx << "," << c.dy;
        EXPECT_NEAR(angle / 1e6, c.angle, 0.01) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(OutlinePenOpenKind(0x11), 0x12);
    EXPECT_EQ(OutlinePenOpenKind(0x14), 0x14);
    OutlineRecord r = {};
    r.startArrow = r.endArrow = 0x30004;
    OutlineClearArrow(&r, 1);
    EXPECT_EQ(r.startArrow, 0u);
    EXPECT_EQ(r.endArrow, 0u);
    r.startArrow = 0x30004, r.endArrow = 0x30005;
    OutlineClearArrow(&r, 0);
    EXPECT_EQ(r.startArrow, 0x30004u);
    EXPECT_EQ(r.endArrow, 0u);
}

std::function<void(HWND)> g_script;
void RunScript(HWND dialog) { g_script(dialog); }
int g_pickerCell = -1, g_pickerKind = -1, g_pickerCells = 0;
int AnswerPicker(int kind, int cells, int) {
    g_pickerKind = kind;
    g_pickerCells = cells;
    return g_pickerCell;
}
int g_boxes = 0;
int SayYes(HWND, const char *, const char *, UINT) {
    ++g_boxes;
    return IDYES;
}

void SaveScreenshot(HWND window, const char *path) {
    // The dialog shows itself only once its queue is idle: show it now.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RECT r;
    GetWindowRect(window, &r);
    testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
    if (testsupport::CaptureWindow(window, shot)) shot.saveBmp(path);
}

class OutlinePenDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        char path[MAX_PATH];
        DashLibPath(path, sizeof path);
        testfiles::WriteText(path, "2 3 1\n1 5\n");
        EnsurePenDialogLibraries();
        OutlinePenSetShownHook(RunScript);
        OutlineSetPickerHook(AnswerPicker);
        previous_ = UiSetMessageBoxHook(SayYes);
        ASSERT_NE(owner_.hwnd, nullptr);
        record_.flags = 2;
        record_.width = 762;
        record_.stretch = 100;
    }
    void TearDown() override {
        OutlinePenSetShownHook(nullptr);
        OutlineSetPickerHook(nullptr);
        UiSetMessageBoxHook(previous_);
        UnloadPenDialogLibraries();
    }
    int Run(std::function<void(HWND)> script) {
        g_script = std::move(script);
        return OutlinePenDialogRun(nullptr, owner_.hwnd, &record_);
    }
    outlinetest::Installation install_{"outlinepen"};
    outlinetest::OwnerWindow owner_;
    OutlineRecord record_ = {};
    UiMessageBoxHook previous_ = nullptr;
};

void Command(HWND d, int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(OutlinePenDialog, NoOutlineOpensSolidCancelKeepsTheRecord) {
    record_.flags = 0x11;
    int shownWidth = 0;
    EXPECT_EQ(Run([&](HWND d) {
                  shownWidth = static_cast<int>(std::lround(NumboxGetValue(d, PEN_WIDTH, UNIT_INTERNAL)));
                  SaveScreenshot(d, "outlinepen.bmp");
                  PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }),
              0);
    EXPECT_EQ(shownWidth, 762);
    EXPECT_EQ(record_.flags, 0x11);
    EXPECT_EQ(Run([](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }), 1);
    EXPECT_EQ(record_.flags & OUTLINE_KIND_MASK, 2);
    EXPECT_EQ(record_.flags & OUTLINE_BEHIND_FILL, OUTLINE_BEHIND_FILL);
    EXPECT_EQ(record_.width, 762);
}

// A pen without a width, or thinner than the box holds (a new shape's pen of 5 units,
// drawn as thin as the device draws), shows the hairline's width, not the box's least
// value (12.7 units, which read 0.00005 in); OK gives it the hairline. A pen of the
// least width shows as it is.
TEST_F(OutlinePenDialog, APenWithoutAWidthStartsAtTheHairline) {
    const struct {
        int32_t width;
        int shown;
    } cases[] = {{0, 762}, {5, 762}, {12, 762}, {13, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        record_.flags = 0x11;
        record_.width = c.width;
        int shownWidth = 0;
        EXPECT_EQ(Run([&](HWND d) {
                      shownWidth = static_cast<int>(std::lround(NumboxGetValue(d, PEN_WIDTH, UNIT_INTERNAL)));
                      PostMessageA(d, WM_COMMAND, IDOK, 0);
                  }),
                  1);
        EXPECT_EQ(shownWidth, c.shown);
        EXPECT_EQ(record_.width, c.shown);
    }
}

// The window's text as drawn in its own font, and the width it has for it (an edit box
// keeps its margins); true when the text fits.
bool TextFits(HWND window, std::string *text) {
    char buffer[64] = "";
    GetWindowTextA(window, buffer, sizeof buffer);
    *text = buffer;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32A(dc, buffer, lstrlenA(buffer), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    RECT client;
    GetClientRect(window, &client);
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    const LRESULT margins = lstrcmpiA(cls, "Edit") == 0 ? SendMessageA(window, EM_GETMARGINS, 0, 0) : 0;
    return size.cx + LOWORD(margins) + HIWORD(margins) <= client.right;
}

// The width box shows its whole value at each unit's decimals, from the least width
// (where a new rectangle's pen starts) to the greatest, and the unit's name fits its
// label: the box showed "00005" and the label "inche".
TEST_F(OutlinePenDialog, TheWidthAndItsUnitFitTheirBoxes) {
    record_.width = 1;
    std::vector<std::string> faults;
    int checked = 0;
    EXPECT_EQ(Run([&](HWND d) {
                  WNumbox *box = NumboxFromItem(d, PEN_WIDTH);
                  HWND label = GetDlgItem(d, PEN_WIDTH_UNIT_LABEL);
                  if (box == nullptr || label == nullptr) {
                      faults.push_back("no width box or unit label");
                  } else {
                      for (const int32_t *unit = UnitGetKindList(1); *unit != -1; ++unit) {
                          for (double width : {12.7, 762.0, 9144000.0}) {
                              box->SetUnit(*unit);
                              NumboxSetValue(d, PEN_WIDTH, width, UNIT_INTERNAL);
                              std::string value, name;
                              if (!TextFits(box->m_edit.GetSafeHwnd(), &value))
                                  faults.push_back("value \"" + value + "\" of unit " + std::to_string(*unit));
                              if (!TextFits(label, &name) || name.empty())
                                  faults.push_back("unit name \"" + name + "\"");
                              ++checked;
                          }
                      }
                      box->SetUnit(UNIT_INCH);
                      NumboxSetValue(d, PEN_WIDTH, 12.7, UNIT_INTERNAL);
                      SaveScreenshot(d, "outlinepen_least.bmp");
                  }
                  PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }),
              0);
    EXPECT_GE(checked, 18);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(OutlinePenDialog, DashPickerMakesTheRecordDashedAndCellZeroSolid) {
    g_pickerCell = 2;  // the library's second style: one element of 5
    EXPECT_EQ(Run([](HWND d) {
                  Command(d, PEN_DASH);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    EXPECT_EQ(g_pickerKind, 0);
    EXPECT_EQ(g_pickerCells, 3);
    EXPECT_EQ(record_.flags & OUTLINE_KIND_MASK, OUTLINE_DASHED);
    EXPECT_EQ(record_.dashCount, 1);
    EXPECT_EQ(record_.dashes[0], 5);
    g_pickerCell = 0;
    EXPECT_EQ(Run([](HWND d) {
                  Command(d, PEN_DASH);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    EXPECT_EQ(record_.flags & OUTLINE_KIND_MASK, 2);
    EXPECT_EQ(record_.dashCount, 0);
}

TEST_F(OutlinePenDialog, DeletingAStartArrowheadThatIsAlsoTheEndClearsBoth) {
    std::vector<uint8_t> bytes(ArrowheadRecordBytes(2));
    ArrowheadHeader h{0, 2, 8, 0};
    std::memcpy(bytes.data(), &h, sizeof h);
    MemHandle a = MemAlloc(1, 0, static_cast<uint32_t>(bytes.size()));
    std::memcpy(MemLock(a, 0), bytes.data(), bytes.size());
    ASSERT_EQ(AddArrowhead(a), 1);
    MemFree(a);
    ASSERT_EQ(GetArrowheadCount(), 1);
    // The picker sets the start arrowhead to the library's entry, the end likewise.
    g_pickerCell = 1;
    g_boxes = 0;
    EXPECT_EQ(Run([](HWND d) {
                  Command(d, PEN_START_ARROW);
                  Command(d, PEN_END_ARROW);
                  Command(d, PEN_CMD_DELETE_START);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(record_.startArrow, 0u);
    EXPECT_EQ(record_.endArrow, 0u);
    EXPECT_EQ(GetArrowheadCount(), 0);
}

TEST_F(OutlinePenDialog, CtrlNibDragSnapsTheAngle) {
    EXPECT_EQ(Run([](HWND d) {
                  HWND nib = GetDlgItem(d, PEN_NIB);
                  RECT client;
                  GetClientRect(nib, &client);
                  const int cx = client.right / 2, cy = client.bottom / 2;
                  const double r = 47 * 3.14159265358979 / 180, len = (cx < cy ? cx : cy) * 0.6;
                  const int x = cx + static_cast<int>(std::lround(len * std::cos(r)));
                  const int y = cy - static_cast<int>(std::lround(len * std::sin(r)));
                  BYTE keys[256];
                  GetKeyboardState(keys);
                  keys[VK_CONTROL] = 0x80;
                  SetKeyboardState(keys);
                  SendMessageA(nib, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(x, y));
                  SendMessageA(nib, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(x, y));
                  keys[VK_CONTROL] = 0;
                  SetKeyboardState(keys);
                  PostMessageA(d, WM_COMMAND, IDOK, 0);
              }),
              1);
    EXPECT_EQ(record_.angle, 45000000);
    // Six tenths of the half size out, held to tens.
    EXPECT_EQ(record_.stretch % 10, 0);
    EXPECT_GE(record_.stretch, 50);
    EXPECT_LE(record_.stretch, 60);
}

}  // namespace
