// The grid picker popup, run for real: each test opens the modal popup and drives
// it from a thread timer that the popup's own message loop dispatches, reading the
// painted grid back from the screen. The program is its own resource module
// (gridpicker_test.rc carries the popup's template).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls/gridpicker.h"
#include "base/base.h"
#include "resources/resource.h"
#include "testsupport/surface.h"

using testsupport::DibSurface;

namespace {

// Resource id of the menu in this program's own module. The tests send command 502 as if it came
// from this menu and take the submenu at position 1, so an edit of the resource has to keep that
// submenu.
const int kMenuId = 30001;
// AtPlace, Centre and Corner scale by this, but GridShot, ExpectGrid and the Popup defaults write
// 160, 4 and 16 out as literals. Change them together.
const int kCell = 40;  // 160 x 160 pixels in 4 by 4 cells

// Gives each cell a colour by which the pixels can be traced back to it. Cell 5 is RGB(71, 95,
// 30): 55 + 16 for red, 185 % 150 + 60 for green. Red stays at 16 or above and green at 60 or
// above, so no cell is black and the grid's black lines can be counted apart from the cells. The
// extra cell, -1, has its own colour.
COLORREF ColourOf(int cell) {
    if (cell == -1) return RGB(250, 0, 250);
    return RGB(16 + (cell * 11) % 200, 60 + (cell * 37) % 150, 30);
}
// The mask clears the top byte that ~ sets; with it left in, the value would not equal a plain RGB
// colour. Cell 2, RGB(38, 134, 30), turns into RGB(217, 121, 225).
COLORREF Inverted(COLORREF c) { return ~c & 0xFFFFFF; }
COLORREF Face() { return GetSysColor(COLOR_BTNFACE); }

struct Drawn {
    int cell;
    RECT rect;
    uint32_t user;
};
// Grows with every paint of every popup until it is cleared, so a test that looks at g_drawn[0]
// across several popups has to clear it before each one.
std::vector<Drawn> g_drawn;

// The drawing callback that Run hands to the popup. It fills the whole rectangle it is given, so
// whatever black shows between cells was drawn by the popup outside that rectangle.
void DrawTestCell(HDC dc, const RECT *rect, int cell, uint32_t user) {
    g_drawn.push_back({cell, *rect, user});
    HBRUSH brush = CreateSolidBrush(ColourOf(cell));
    FillRect(dc, rect, brush);
    // One brush is made per cell drawn, so leaving it undeleted would use up GDI handles as the
    // popups repaint.
    DeleteObject(brush);
}

struct OwnerMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Holds what reached OwnerProc, whether sent or dispatched. A message that was posted and still
// waits in the queue is not in here, a difference MenuCommandsGoToTheOwner relies on.
std::vector<OwnerMessage> g_ownerMessages;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == GPM_INITMENU || message == WM_COMMAND) g_ownerMessages.push_back({message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

BOOL CALLBACK FindPopupProc(HWND hwnd, LPARAM found) {
    // The popup is known by its grid control, not by class or title. Requiring it to be visible
    // keeps a script from starting while the dialog is still being built.
    if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, IDC_GRIDPICKER_GRID)) {
        *reinterpret_cast<HWND *>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Looks only at windows of the calling thread and gives null while no popup is visible.
// EnumThreadWindows also returns FALSE when the callback stops it early, so the answer is read
// from found and not from the return value.
HWND FindPopup() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPopupProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A timer callback gets no pointer of the caller's, so Run hands the script and its two flags over
// through these globals and sets them before it starts the timer.
std::function<void(HWND)> g_script;
// Lets Run tell a popup that was driven from one that returned before the script had a chance,
// which could otherwise give the expected result by accident.
bool g_scriptRan = false;
bool g_closeAfterScript = true;

void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD) {
    HWND popup = FindPopup();
    if (!popup) return;  // not shown yet: the timer comes again
    // The timer goes before the script starts: a script may dispatch messages itself, and a
    // further tick would then run it a second time inside the first.
    KillTimer(nullptr, id);
    g_scriptRan = true;
    // Paints what is already marked invalid, children included, before the script reads pixels.
    // Nothing more is invalidated here, so the script sees the popup's own first drawing.
    RedrawWindow(popup, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_script(popup);
    // Whatever the script left open closes, so a failing test cannot hang.
    if (g_closeAfterScript) PostMessageA(popup, WM_COMMAND, IDCANCEL, 0);
}

// Real input comes from the X server whenever it comes: a popup it never reaches
// is closed after half a minute instead of hanging the run.
void CALLBACK CloseLostPopup(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND popup = FindPopup()) PostMessageA(popup, WM_COMMAND, IDCANCEL, 0);
}

// The arguments of one GridPickerPopup call. The defaults put ten cells into sixteen places, which
// leaves places 10 to 15 empty; a test changes only what it is about.
struct Popup {
    int gridWidth = 160, gridHeight = 160, columns = 4, rows = 4;
    int count = 10, selected = 0;
    int livePreview = 0, chooseOnClick = 0;
    HMENU menu = nullptr;
    uint32_t options = 0;
    HWND preview = nullptr;
    // In the owner's client coordinates. The owner has no border, so with the owner at (100, 100)
    // this is the screen rectangle from (120, 110) to (160, 130).
    RECT anchor = {20, 10, 60, 30};
};

// The casts keep negative coordinates as 16-bit values: -5 is packed as 0xFFFB, and a receiver
// that reads signed words gets -5 back.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }
// The middle of a place, counted row by row from the top left. Place 6 is column 2 of row 1, so
// (100, 60).
LPARAM AtPlace(int place) { return At(place % 4 * kCell + kCell / 2, place / 4 * kCell + kCell / 2); }

// Sends the pair straight to the popup, with coordinates counted from the grid's top left corner.
// The real pointer is not involved, and both messages have been handled on return. Two points let
// a test press in one spot and release in another.
void Click(HWND popup, LPARAM down, LPARAM up) {
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, down);
    SendMessageA(popup, WM_LBUTTONUP, 0, up);
}

// Every test has a visible owner window and opens its popups through Run, which returns only when
// the popup has ended. Checks on the open popup therefore belong in the script, and checks on the
// result after Run.
class GridPickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MemInit();
        UtilSetResourceModule(GetModuleHandleA(nullptr));
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "GridPickerTestOwner";
        RegisterClassA(&wc);
    }

    // The records are globals and outlive a test, so they are emptied before the new owner
    // appears.
    void SetUp() override {
        g_drawn.clear();
        g_ownerMessages.clear();
        MakeOwner(100, 100);
    }
    void TearDown() override {
        // Destroying the owner takes its child windows along, so the Static controls that some
        // tests create in it need no clean-up of their own.
        if (owner_) DestroyWindow(owner_);
    }

    // Replaces an owner that is already there, so a test can call this once per case to move the
    // anchor about the screen.
    void MakeOwner(int x, int y) {
        if (owner_) DestroyWindow(owner_);
        owner_ = CreateWindowExA(0, "GridPickerTestOwner", "owner", WS_POPUP | WS_VISIBLE, x, y, 300, 200, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        UpdateWindow(owner_);
    }

    // Opens the popup and blocks until it ends, while the popup's message loop dispatches the
    // timer that runs the script. Pass false for closeAfterScript when the script only starts
    // something, such as real input, that takes effect after it returns; a second timer then
    // guards against a popup that stays open. Scripts may capture the test's locals by reference,
    // since they run before this returns.
    int Run(const Popup &p, std::function<void(HWND)> script, bool closeAfterScript = true) {
        g_script = std::move(script);
        g_scriptRan = false;
        g_closeAfterScript = closeAfterScript;
        // With no window the requested id is ignored and the timer gets a fresh one, which
        // RunScript receives and kills. It repeats until then, which covers ticks that come before
        // the popup is visible.
        SetTimer(nullptr, 0, 1, RunScript);
        const UINT_PTR failsafe = closeAfterScript ? 0 : SetTimer(nullptr, 0, 30000, CloseLostPopup);
        // 0x1234 is the caller's value that has to come back as user in DrawTestCell.
        const int result = GridPickerPopup(owner_, p.preview, &p.anchor, p.gridWidth, p.gridHeight, p.columns,
                                           p.rows, DrawTestCell, 0x1234, p.count, p.selected, p.livePreview,
                                           p.chooseOnClick, p.menu, p.options, 0);
        // Left running, this timer could close a popup that a later test has open.
        if (failsafe) KillTimer(nullptr, failsafe);
        EXPECT_TRUE(g_scriptRan);
        return result;
    }

    HWND owner_ = nullptr;
};

struct GridShot {
    explicit GridShot(HWND popup) : grid(GetDlgItem(popup, IDC_GRIDPICKER_GRID)), shot(160, 160, RGB(1, 2, 3)) {
        // EXPECT and not ASSERT, because ASSERT returns from its function and cannot be used in a
        // constructor. The picture is taken once; after a change on the screen a new GridShot is
        // needed.
        EXPECT_TRUE(testsupport::CaptureWindow(grid, shot));
    }
    // Centre reads well inside the cell, clear of the focus frame, and Corner the top left pixel,
    // which the frame covers. For place 6 these are (100, 60) and (80, 40).
    COLORREF Centre(int place) const { return shot.pixel(place % 4 * kCell + 20, place / 4 * kCell + 20); }
    COLORREF Corner(int place) const { return shot.pixel(place % 4 * kCell, place / 4 * kCell); }
    HWND grid;
    DibSurface shot;
};

// The places show cells first-visible onwards and the face colour past the last
// cell; the focus frame inverts the current cell's edge, once.
void ExpectGrid(const GridShot &g, int first, int count, int current) {
    for (int place = 0; place < 16; ++place) {
        SCOPED_TRACE("place " + std::to_string(place));
        const int cell = first + place;
        EXPECT_EQ(g.Centre(place), cell < count ? ColourOf(cell) : Face());
        // Places past the last cell have no frame to look for. A current cell scrolled out of view
        // matches no place, and then the loop expects no inverted corner at all.
        if (cell >= count) continue;
        EXPECT_EQ(g.Corner(place), cell == current ? Inverted(ColourOf(cell)) : ColourOf(cell));
    }
}

TEST_F(GridPickerTest, TenCellsLeaveNoScrollAndFaceColouredPlaces) {
    Popup p;
    p.selected = 2;
    const int result = Run(p, [](HWND popup) {
        // Starting at -1 keeps a call that fills in nothing from passing as the range 0 to 0.
        int low = -1, high = -1;
        GetScrollRange(GetDlgItem(popup, IDC_GRIDPICKER_SCROLL), SB_CTL, &low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
        GridShot g(popup);
        g.shot.saveBmp("gridpicker_ten.bmp");
        ExpectGrid(g, 0, 10, 2);
        // Each cell leaves a black line at its right and bottom; the frame is two
        // pixels wide.
        EXPECT_EQ(g.shot.pixel(39, 10), RGB(0, 0, 0));
        EXPECT_EQ(g.shot.pixel(10, 39), RGB(0, 0, 0));
        // Cell 2 starts at x = 80, so 81 is the second pixel of its frame and (82, 2) the first
        // one inside it.
        EXPECT_EQ(g.shot.pixel(81, 1), Inverted(ColourOf(2)));
        EXPECT_EQ(g.shot.pixel(82, 2), ColourOf(2));
        // The button row is there only with choose-on-click.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(popup, IDC_GRIDPICKER_BUTTON)));
        // 77 is there to be overwritten: only a popup that handles the query leaves 0.
        int32_t answer = 77;
        SendMessageA(popup, GPM_QUERY, 0, reinterpret_cast<LPARAM>(&answer));
        EXPECT_EQ(answer, 0);
    });
    // The script picks nothing, so this is the answer to the cancel that RunScript posts.
    EXPECT_EQ(result, GRIDPICKER_NONE);
    ASSERT_FALSE(g_drawn.empty());
    EXPECT_EQ(g_drawn[0].cell, 0);
    EXPECT_EQ(g_drawn[0].user, 0x1234u);
    const RECT first = {0, 0, 39, 39};
    EXPECT_TRUE(EqualRect(&g_drawn[0].rect, &first));
}

// Cell 18 is in row 4, and with four rows visible the popup has to open one row down, which puts
// cell 4 first and cell 18 at place 14. The range is expected to end at 2: there cells 8 to 19
// fill three rows and the fourth shows the face colour.
TEST_F(GridPickerTest, OpensAtTheSelectedRowAndScrolls) {
    Popup p;
    p.count = 20;
    p.selected = 18;
    const int result = Run(p, [](HWND popup) {
        HWND scroll = GetDlgItem(popup, IDC_GRIDPICKER_SCROLL);
        int low = -1, high = -1;
        GetScrollRange(scroll, SB_CTL, &low, &high);
        EXPECT_EQ(high, 2);
        EXPECT_EQ(GetScrollPos(scroll, SB_CTL), 1);
        ExpectGrid(GridShot(popup), 4, 20, 18);

        struct Step {
            const char *name;
            WPARAM code;
            int row;
        };
        // The steps build on each other from row 1, so their order matters. Thumb tracking comes
        // right after "bottom" and asks for row 0; staying at 2 shows that it is ignored until the
        // thumb is let go.
        const Step steps[] = {
            {"line down", SB_LINEDOWN, 2},       {"line down at the end", SB_LINEDOWN, 2},
            {"page up", SB_PAGEUP, 0},           {"line up at the top", SB_LINEUP, 0},
            {"thumb past the end", MAKEWPARAM(SB_THUMBPOSITION, 7), 2},
            {"top", SB_TOP, 0},                  {"bottom", SB_BOTTOM, 2},
            {"thumb tracking", MAKEWPARAM(SB_THUMBTRACK, 0), 2},
            {"line up", SB_LINEUP, 1},           {"page down", SB_PAGEDOWN, 2},
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            SendMessageA(popup, WM_VSCROLL, s.code, reinterpret_cast<LPARAM>(scroll));
            EXPECT_EQ(GetScrollPos(scroll, SB_CTL), s.row);
            GridShot scrolled(popup);
            ExpectGrid(scrolled, s.row * 4, 20, 18);
            // What scrolling left on the screen is what a full repaint gives.
            InvalidateRect(scrolled.grid, nullptr, FALSE);
            // Forces the full repaint to happen now, so that the second capture cannot show the
            // scrolled pixels again.
            UpdateWindow(scrolled.grid);
            GridShot repainted(popup);
            // Counting black over the whole picture finds a doubled or missing grid line that the
            // sparse samples below could step over.
            EXPECT_EQ(scrolled.shot.count(RGB(0, 0, 0)), repainted.shot.count(RGB(0, 0, 0)));
            // Every third pixel each way makes 54 by 54 samples. ASSERT ends the script at the
            // first difference instead of reporting thousands.
            for (int y = 0; y < 160; y += 3)
                for (int x = 0; x < 160; x += 3)
                    ASSERT_EQ(scrolled.shot.pixel(x, y), repainted.shot.pixel(x, y)) << x << "," << y;
        }
        // A click after scrolling picks by the visible place.
        Click(popup, AtPlace(5), AtPlace(5));
    });
    // The last step left row 2 at the top, so place 5 is cell 8 + 5.
    EXPECT_EQ(result, 13);
}

// Which gesture ends the popup depends on the menu: without one a click is enough, with one it
// takes a double click or choose-on-click. The results count the caller's cells, so with the extra
// cell at place 0, place 1 gives 0.
TEST_F(GridPickerTest, PointerPicks) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMenuId));
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char *name;
        uint32_t options;
        int place;
        bool doubleClick;
        HMENU menu;
        int chooseOnClick;
        int expected;
    };
    const Case cases[] = {
        {"plain", 0, 5, false, nullptr, 0, 5},
        {"extra cell", 0x80000000u | 8531, 0, false, nullptr, 0, GRIDPICKER_EXTRA},
        {"caller's first cell after the extra one", 0x80000000u, 1, false, nullptr, 0, 0},
        {"help id alone adds nothing", 8530, 1, false, nullptr, 0, 1},
        {"double click with a menu", 0, 3, true, menu, 0, 3},
        {"choose on click with a menu", 0, 6, false, menu, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_drawn.clear();
        Popup p;
        p.options = c.options;
        p.menu = c.menu;
        p.chooseOnClick = c.chooseOnClick;
        const int result = Run(p, [&](HWND popup) {
            SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, AtPlace(c.place));
            // Down, up, double click is the order in which Windows reports one. The first pair
            // must leave the popup open because of the menu.
            if (c.doubleClick) {
                SendMessageA(popup, WM_LBUTTONUP, 0, AtPlace(c.place));
                SendMessageA(popup, WM_LBUTTONDBLCLK, MK_LBUTTON, AtPlace(c.place));
            } else {
                SendMessageA(popup, WM_LBUTTONUP, 0, AtPlace(c.place));
            }
        });
        EXPECT_EQ(result, c.expected);
        if (c.options & 0x80000000u) {
            ASSERT_FALSE(g_drawn.empty());
            EXPECT_EQ(g_drawn[0].cell, -1);  // the extra cell comes first
        }
    }
    // Windows destroys a window's menu together with the window, so the handle survives only if
    // the popup takes the menu off first. Two of the cases use the same menu in turn.
    EXPECT_TRUE(IsMenu(menu));  // the popup lets go of the caller's menu
    DestroyMenu(menu);
}

TEST_F(GridPickerTest, ReleasesOutsideTheGridPickNothing) {
    struct Case {
        const char *name;
        int count, selected, x, y;
    };
    // The points are chosen so that careless arithmetic would hit a cell. -5 / 40 and -10 / 40
    // both round to 0, the first column or row; 170 / 40 is 4, which to the right would name cell
    // 4 and below would name cell 16, a cell that exists when there are 20.
    const Case cases[] = {
        {"left", 10, 6, -5, 10},
        {"above", 10, 6, 10, -50},
        {"above and left", 10, 6, -50, -50},
        {"right", 10, 6, 170, 10},
        {"below", 20, 6, 10, 170},
        {"just above a scrolled grid", 20, 18, 10, -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Popup p;
        p.count = c.count;
        p.selected = c.selected;
        const int result = Run(p, [&](HWND popup) {
            Click(popup, AtPlace(0), At(c.x, c.y));
            SendMessageA(popup, WM_COMMAND, IDOK, 0);  // still open: OK gives the selected cell
        });
        EXPECT_EQ(result, c.selected);
    }
}

// With a side below zero there is no cell size to divide a point by. The script goes through
// pressing, moving, releasing, scrolling and painting, and the selected cell must still come back
// unharmed.
TEST_F(GridPickerTest, ZeroSizedGridDividesNothing) {
    const int sizes[][2] = {{-40, -40}, {160, -200}, {-100, 160}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " by " + std::to_string(size[1]));
        Popup p;
        p.gridWidth = size[0];
        p.gridHeight = size[1];
        p.selected = 3;
        const int result = Run(p, [](HWND popup) {
            const LPARAM points[] = {At(0, 0), At(5, 5), At(-3, -3), At(200, 200)};
            for (LPARAM at : points) {
                SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, at);
                SendMessageA(popup, WM_MOUSEMOVE, MK_LBUTTON, at);
                SendMessageA(popup, WM_LBUTTONUP, 0, at);
            }
            SendMessageA(popup, WM_VSCROLL, SB_LINEDOWN, 0);
            HWND grid = GetDlgItem(popup, IDC_GRIDPICKER_GRID);
            InvalidateRect(grid, nullptr, FALSE);
            UpdateWindow(grid);
            SendMessageA(popup, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(result, 3);
    }
}

// OK answers with the selected place, not the caller's number: with the extra cell in front,
// selected 7 comes back as 8, unlike the clicks in PointerPicks. The button's answers are negative
// and move with the cell count, -11 for ten cells and -12 when the extra one makes eleven.
TEST_F(GridPickerTest, CommandsAndTheirAnswers) {
    struct Case {
        const char *name;
        uint32_t options;
        int chooseOnClick;
        int command;
        int expected;
    };
    const Case cases[] = {
        {"OK", 0, 0, IDOK, 7},
        {"OK keeps the extra cell in the count", 0x80000000u, 0, IDOK, 8},
        {"cancel", 0, 0, IDCANCEL, GRIDPICKER_NONE},
        {"button row", 0, 1, IDC_GRIDPICKER_BUTTON, -11},
        {"button row with the extra cell", 0x80000000u, 1, IDC_GRIDPICKER_BUTTON, -12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Popup p;
        p.selected = 7;
        p.options = c.options;
        p.chooseOnClick = c.chooseOnClick;
        const int result = Run(p, [&](HWND popup) {
            HWND button = GetDlgItem(popup, IDC_GRIDPICKER_BUTTON);
            // Comparing with FALSE first turns any nonzero BOOL into plain true, so the two sides
            // can be compared.
            EXPECT_EQ(IsWindowVisible(button) != FALSE, c.chooseOnClick != 0);
            EXPECT_EQ(IsWindowEnabled(button) != FALSE, c.chooseOnClick != 0);
            if (c.chooseOnClick) {
                RECT grid, row;
                GetWindowRect(GetDlgItem(popup, IDC_GRIDPICKER_GRID), &grid);
                GetWindowRect(button, &row);
                EXPECT_EQ(row.top, grid.bottom);  // the row lies under the grid
            }
            SendMessageA(popup, WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
        });
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(GridPickerTest, MenuCommandsGoToTheOwner) {
    // For a child window the menu argument is its id. 502 matches the command sent below, and the
    // owner is expected to be told this window's handle.
    HWND item = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, owner_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(502)), nullptr, nullptr);
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMenuId));
    ASSERT_NE(menu, nullptr);
    Popup p;
    p.menu = menu;
    p.selected = 1;
    const int result = Run(p, [menu](HWND popup) {
        EXPECT_EQ(GetMenu(popup), menu);
        // A plain click with a menu only selects.
        Click(popup, AtPlace(5), AtPlace(5));
        EXPECT_TRUE(IsWindowVisible(popup));
        // The low word of lParam is the submenu's position. The owner should get that 1 together
        // with the cell just selected, 5.
        SendMessageA(popup, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 1)), MAKELPARAM(1, FALSE));
        SendMessageA(popup, WM_COMMAND, 502, 0);
    });
    EXPECT_EQ(result, GRIDPICKER_NONE);
    MSG msg;
    // The command is posted, so it is still in the queue after the popup has ended. The high word
    // carries the cell: (5 << 16) | 502.
    ASSERT_TRUE(PeekMessageA(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>((5 << 16) | 502));
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(item));
    // Only the menu notice went straight to OwnerProc; a command that was sent instead of posted
    // would make this two.
    ASSERT_EQ(g_ownerMessages.size(), 1u);
    EXPECT_EQ(g_ownerMessages[0].message, static_cast<UINT>(GPM_INITMENU));
    EXPECT_EQ(g_ownerMessages[0].wParam, 1u);
    EXPECT_EQ(g_ownerMessages[0].lParam, 5);
    EXPECT_TRUE(IsMenu(menu));
    DestroyMenu(menu);
}

TEST_F(GridPickerTest, OpensUnderTheAnchorOrAboveItNearTheBottom) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = 160 + GetSystemMetrics(SM_CXVSCROLL) + GetSystemMetrics(SM_CXBORDER);
    const int height = 160 + GetSystemMetrics(SM_CYBORDER);
    struct Case {
        const char *name;
        int ownerX, ownerY;
        bool above;
    };
    // Near the bottom, the anchor ends 120 pixels above the screen's edge, too little for a grid
    // of 160. Near the right edge, the anchor's middle is 80 pixels from the edge, so the popup
    // has to be pushed left.
    const Case cases[] = {
        {"room below", 100, 100, false},
        {"near the bottom", 100, screenHeight - 150, true},
        {"near the right edge", screenWidth - 120, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeOwner(c.ownerX, c.ownerY);
        Popup p;
        // Filled in by the script, because the window no longer exists once Run returns.
        RECT placed = {};
        Run(p, [&](HWND popup) { GetWindowRect(popup, &placed); });
        POINT corners[2] = {{p.anchor.left, p.anchor.top}, {p.anchor.right, p.anchor.bottom}};
        MapWindowPoints(owner_, nullptr, corners, 2);
        EXPECT_EQ(placed.right - placed.left, width);
        EXPECT_EQ(placed.bottom - placed.top, height);
        // The left side sits at the anchor's middle, 140 for an owner at x = 100, unless the popup
        // would then pass the screen's edge by more than one pixel. The int is spelled out because
        // LONG and int differ as types.
        EXPECT_EQ(placed.left, std::min<int>((corners[0].x + corners[1].x) / 2, screenWidth - (width - 1)));
        if (c.above)
            EXPECT_EQ(placed.top, corners[0].y - 160);
        else
            EXPECT_EQ(placed.top, corners[1].y);
    }
}

TEST_F(GridPickerTest, DragDrawsThePreviewAndMovesTheFrame) {
    HWND preview = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, owner_, nullptr, nullptr,
                                   nullptr);
    Popup p;
    p.livePreview = 1;
    p.preview = preview;
    p.anchor = {50, 60, 80, 90};
    const int result = Run(p, [preview](HWND popup) {
        const int places[] = {6, 7, 9};
        SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, AtPlace(places[0]));
        for (int place : places) {
            SCOPED_TRACE("place " + std::to_string(place));
            SendMessageA(popup, WM_MOUSEMOVE, MK_LBUTTON, AtPlace(place));
            DibSurface shot(60, 40);
            ASSERT_TRUE(testsupport::CaptureWindow(preview, shot));
            // The anchor moved to (1, 1): the preview is drawn there.
            EXPECT_EQ(shot.pixel(1, 1), ColourOf(place));
            EXPECT_EQ(shot.pixel(29, 29), ColourOf(place));
            // The anchor is 30 by 30, so moved to (1, 1) it covers 1 to 30, and (31, 31) lies just
            // outside.
            EXPECT_NE(shot.pixel(31, 31), ColourOf(place));
            ExpectGrid(GridShot(popup), 0, 10, place);
        }
        // Dragging beyond the grid asks for one scroll step until it is done.
        MSG msg;
        // Empties the queue of earlier scroll requests so that the count below starts from
        // nothing.
        while (PeekMessageA(&msg, popup, WM_VSCROLL, WM_VSCROLL, PM_REMOVE)) {
        }
        // Two moves below the grid, with no dispatch between them, may leave just one request
        // waiting.
        SendMessageA(popup, WM_MOUSEMOVE, MK_LBUTTON, At(20, 200));
        SendMessageA(popup, WM_MOUSEMOVE, MK_LBUTTON, At(20, 210));
        int posted = 0;
        while (PeekMessageA(&msg, popup, WM_VSCROLL, WM_VSCROLL, PM_REMOVE)) {
            ++posted;
            EXPECT_EQ(LOWORD(msg.wParam), SB_LINEDOWN);
            DispatchMessageA(&msg);
        }
        EXPECT_EQ(posted, 1);
        // A new request after the first was dispatched shows that scrolling is open again, this
        // time upwards.
        SendMessageA(popup, WM_MOUSEMOVE, MK_LBUTTON, At(20, -5));
        ASSERT_TRUE(PeekMessageA(&msg, popup, WM_VSCROLL, WM_VSCROLL, PM_REMOVE));
        EXPECT_EQ(LOWORD(msg.wParam), SB_LINEUP);
        SendMessageA(popup, WM_LBUTTONUP, 0, AtPlace(9));
    });
    EXPECT_EQ(result, 9);
}

TEST_F(GridPickerTest, EndsWhenItLosesActivation) {
    HWND other = CreateWindowExA(0, "GridPickerTestOwner", "other", WS_POPUP | WS_VISIBLE, 600, 100, 50, 50,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Popup p;
    p.selected = 4;
    const int result = Run(p, [other](HWND popup) {
        EXPECT_EQ(GetActiveWindow(), popup);
        // Both windows belong to this thread, so the popup learns of the change before this call
        // returns. Were it still open, the OK that follows would give 4.
        SetActiveWindow(other);
        SendMessageA(popup, WM_COMMAND, IDOK, 0);  // too late: it has ended
    });
    EXPECT_EQ(result, GRIDPICKER_NONE);
    // This window has no owner, so TearDown would not take it along.
    DestroyWindow(other);
}

// Captures the screen under a window, menu bar and border included.
void CaptureScreen(HWND hwnd, const char *path) {
    RECT r;
    GetWindowRect(hwnd, &r);
    DibSurface shot(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(shot.dc(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.saveBmp(path);
}

// Selected cell 22 is in row 5, which puts row 2 at the top; place 6 is then cell 8 + 6.
// Choose-on-click lets a single click end the popup although it has a menu.
TEST_F(GridPickerTest, RealClickPicksTheCellUnderThePointer) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMenuId));
    Popup p;
    p.count = 23;
    p.selected = 22;  // opens at cell 8
    p.menu = menu;
    p.chooseOnClick = 1;
    // The script only queues the input and returns. Posted messages are fetched before mouse
    // input, so the usual cancel would overtake the click; hence the false at the end.
    const int result = Run(p, [](HWND popup) {
        CaptureScreen(popup, "gridpicker_popup.bmp");
        POINT at = {2 * kCell + 20, 1 * kCell + 20};  // place 6
        ClientToScreen(GetDlgItem(popup, IDC_GRIDPICKER_GRID), &at);
        ASSERT_TRUE(SetCursorPos(at.x, at.y));
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
    }, false);
    EXPECT_EQ(result, 14);
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, 0);
    DestroyMenu(menu);
}

}  // namespace
