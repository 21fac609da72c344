// The main frame and the in-place frame. In this process: the main frame's bars at its
// first activation, the in-place frame's held layout and the extent at a zoom. Through
// the real server and the raw-OLE test container (tools/testcontainer): the open verb
// shows the main frame with its status bar and toolbars (window tree and screenshot);
// in place, the standard, text and tools bars stand in the container's frame (window
// tree read back: Wine draws no child window of the server inside the container's),
// the extent keeps the container's zoom of 50 %, two saves write the toolbar file
// once, and a toolbar failure forced through the server's seam ends the activation.
// Also the buttons' pictures, tips and prompts, screenshots of the frame and of every
// toolbar and flyout bar, and where a modal dialog stands over its owner.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/apptestenv.h"
#include "testsupport/bmpfile.h"
#include "app/mainfrm.h"
#include "app/orsyleapp.h"
#include "app/tests/servertestenv.h"
#include "ui/framework/framework.h"

namespace {

using namespace servertest;

// ==== In this process ===============================================================================

class MainFrameTest : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        AfxSetResourceHandle(resources_);
        ASSERT_TRUE(app_.CreateToolbars());
    }
    void TearDown() override {
        ShutdownToolBarSystem();
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
        ConfigFolderTest::TearDown();
    }
    COrsyleApp app_;
};

TEST_F(MainFrameTest, TheFirstActivationMakesTheStatusBarAndTheToolbarsOnce) {
    auto *pFrame = new CMainFrame;
    ASSERT_TRUE(pFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    HWND hFrame = pFrame->m_hWnd;
    // Loaded but not shown, as while serving a container: no bars.
    EXPECT_EQ(::GetDlgItem(hFrame, AFX_IDW_STATUS_BAR), nullptr);
    EXPECT_FALSE(HasFrameToolBars(pFrame));
    EXPECT_FALSE(pFrame->m_barsMade);

    pFrame->ActivateFrame(SW_SHOW);
    EXPECT_TRUE(pFrame->m_barsMade);
    EXPECT_TRUE(::IsWindowVisible(hFrame));
    HWND hStatus = ::GetDlgItem(hFrame, AFX_IDW_STATUS_BAR);
    ASSERT_NE(hStatus, nullptr);
    EXPECT_EQ(hStatus, pFrame->m_statusBar.m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(hStatus));
    EXPECT_EQ(pFrame->m_statusBar.m_dwStyle & CBRS_ALIGN_ANY, CBRS_ALIGN_BOTTOM);
    const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    ASSERT_EQ(pFrame->m_statusBar.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pFrame->m_statusBar.GetItemID(i), indicators[i]);
        // The indicators' texts are the resource library's.
        if (i > 0) {
            CString text;
            EXPECT_TRUE(text.LoadString(indicators[i]));
            EXPECT_FALSE(text.IsEmpty());
        }
    }
    // The status bar sits along the bottom of the client area.
    CRect client, status;
    ::GetClientRect(hFrame, &client);
    ::GetWindowRect(hStatus, &status);
    ::MapWindowPoints(nullptr, hFrame, reinterpret_cast<POINT *>(&status), 2);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.left, client.left);
    EXPECT_EQ(status.right, client.right);

    // The built-in toolbars, the three shown ones visible.
    ToolBarList *pList = GetFrameToolBars(pFrame);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->GetSize(), GetToolBarDefinitionCount());
    for (int id : {33126, 33127, 33128}) {
        SCOPED_TRACE(id);
        WNorvaToolBar *pBar = FindToolBarById(id, pFrame);
        ASSERT_NE(pBar, nullptr);
        EXPECT_TRUE(pBar->IsWindowVisible());
    }
    EXPECT_EQ(GetToolBarOwnerFrame(pFrame), pFrame);

    // A second activation makes nothing new.
    pFrame->ActivateFrame(SW_SHOW);
    EXPECT_EQ(GetFrameToolBars(pFrame), pList);
    EXPECT_EQ(pList->GetSize(), GetToolBarDefinitionCount());

    CMainFrame *pGone = pFrame;
    pFrame->DestroyWindow();  // deletes the frame
    EXPECT_FALSE(::IsWindow(hFrame));
    EXPECT_EQ(GetFrameToolBars(pGone), nullptr) << "the toolbars went with the frame";
}

// A frame that was never shown (the server's usual run) has no toolbars to destroy,
// but still goes through the class library's handling: the menu a document put up
// (the template's, shared) is taken down before the window goes, not destroyed with it.
TEST_F(MainFrameTest, AFrameNeverShownStillGivesBackTheDocumentsMenu) {
    for (BOOL shown : {FALSE, TRUE}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        auto *pFrame = new CMainFrame;
        ASSERT_TRUE(pFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
        if (shown) pFrame->ActivateFrame(SW_SHOW);
        HWND hFrame = pFrame->m_hWnd;
        HMENU hDocumentMenu = ::CreateMenu();
        ::AppendMenuA(hDocumentMenu, MF_STRING, 100, "&Map");
        ASSERT_TRUE(::SetMenu(hFrame, hDocumentMenu));
        CMainFrame *pGone = pFrame;
        pFrame->DestroyWindow();
        EXPECT_FALSE(::IsWindow(hFrame));
        EXPECT_TRUE(::IsMenu(hDocumentMenu)) << "destroyed with the frame";
        EXPECT_EQ(GetFrameToolBars(pGone), nullptr);
        ::DestroyMenu(hDocumentMenu);
    }
}

// The extent for a position rectangle at the container's zoom; an empty rectangle or
// a zoom term of 0 leaves the extent alone instead of dividing by it.
TEST(ExtentAtZoom, TwiceTheRectangleAtHalfTheSizeAndNothingWithoutAZoom) {
    CClientDC screen(nullptr);
    const int dpiX = screen.GetDeviceCaps(LOGPIXELSX), dpiY = screen.GetDeviceCaps(LOGPIXELSY);
    const int cx = MulDiv(192, 2540, dpiX), cy = MulDiv(96, 2540, dpiY);  // the rectangle in 0.01 mm
    struct Case {
        const char *name;
        RECT pos;
        SIZE num, denom;
        BOOL result;
        SIZE extent;
    } cases[] = {
        {"50 %", {10, 10, 202, 106}, {96, 48}, {192, 96}, TRUE, {2 * cx, 2 * cy}},
        {"100 %", {10, 10, 202, 106}, {1, 1}, {1, 1}, TRUE, {cx, cy}},
        {"200 %", {10, 10, 202, 106}, {200, 100}, {100, 50}, TRUE, {MulDiv(cx, 1, 2), MulDiv(cy, 1, 2)}},
        {"no width numerator", {10, 10, 202, 106}, {0, 48}, {192, 96}, FALSE, {-7, -7}},
        {"no height numerator", {10, 10, 202, 106}, {96, 0}, {192, 96}, FALSE, {-7, -7}},
        {"no denominator", {10, 10, 202, 106}, {96, 48}, {0, 96}, FALSE, {-7, -7}},
        {"empty rectangle", {30, 40, 30, 40}, {96, 48}, {192, 96}, FALSE, {-7, -7}},
        {"no height", {30, 40, 200, 40}, {96, 48}, {192, 96}, FALSE, {-7, -7}},
        {"turned over", {200, 100, 10, 10}, {96, 48}, {192, 96}, FALSE, {-7, -7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SIZE extent = {-7, -7};  // what a refused call must leave
        EXPECT_EQ(ExtentAtZoom(c.pos, &screen, c.num, c.denom, &extent), c.result);
        EXPECT_EQ(extent.cx, c.extent.cx);
        EXPECT_EQ(extent.cy, c.extent.cy);
    }
}

// Until the toolbars exist the in-place frame is moved and clipped, but its bars and
// view keep their places; then the layout places them.
TEST_F(MainFrameTest, TheInPlaceFrameHoldsItsLayoutUntilItsBarsExist) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));  // for its drop target
    HWND hHost = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(hHost, nullptr);
    auto *pFrame = new CInPlaceFrame;
    EXPECT_TRUE(pFrame->m_layoutHeld);
    EXPECT_FALSE(pFrame->m_barsSaved);
    ASSERT_TRUE(pFrame->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), CWnd::FromHandle(hHost)));
    HWND hFrame = pFrame->m_hWnd;
    HWND hResize = ::GetDlgItem(hFrame, AFX_IDW_RESIZE_BAR);
    ASSERT_NE(hResize, nullptr);
    const DWORD childVisible = WS_CHILD | WS_VISIBLE;
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(hResize, GWL_STYLE)) & childVisible, childVisible);
    EXPECT_EQ(pFrame->m_dropTarget.GetWindow(), pFrame);

    // The frame in the host's client coordinates, the border in the frame's.
    auto rectIn = [](HWND h, HWND hIn) {
        CRect r;
        ::GetWindowRect(h, &r);
        ::MapWindowPoints(nullptr, hIn, reinterpret_cast<POINT *>(&r), 2);
        return r;
    };
    const CRect resizeBefore = rectIn(hResize, hFrame);
    const int n = pFrame->m_resizeBar.GetBorderWidth();
    CRect pos(40, 30, 240, 180), clip(0, 0, 500, 400);
    pFrame->RepositionFrame(&pos, &clip);
    EXPECT_TRUE(rectIn(hFrame, hHost) == CRect(40 - n, 30 - n, 240 + n, 180 + n))
        << "the frame covers the item and its border";
    EXPECT_TRUE(rectIn(hResize, hFrame) == resizeBefore) << "held: the border stays where it was";
    EXPECT_FALSE(rectIn(hResize, hFrame) == CRect(0, 0, 200 + 2 * n, 150 + 2 * n));

    pFrame->m_layoutHeld = FALSE;
    pFrame->RepositionFrame(&pos, &clip);
    EXPECT_TRUE(rectIn(hResize, hFrame) == CRect(0, 0, 200 + 2 * n, 150 + 2 * n))
        << "released: the border fills the frame";

    // No container frame: nothing to save.
    EXPECT_FALSE(pFrame->SaveToolBarsOnce());
    EXPECT_FALSE(pFrame->m_barsSaved);
    pFrame->DestroyWindow();
    EXPECT_FALSE(::IsWindow(hFrame));
    ::DestroyWindow(hHost);
    OleUninitialize();
}

// ==== Button pictures, screenshots and dialog placement ================================================
// The strips are read from the resource library: every cell a button uses holds a
// picture, and buttons that do different things do not share one. The frame and every
// toolbar and flyout bar are captured from the screen for a person to look at
// (shot_*.bmp in the test's working folder) and must show their pictures.

const COLORREF kFace = RGB(192, 192, 192);

// A strip of the resource library as 32-bit pixels, top row first.
struct Strip {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    static Strip Load(HINSTANCE module, UINT id) {
        Strip s;
        HBITMAP bitmap = static_cast<HBITMAP>(
            ::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (bitmap == nullptr) return s;
        BITMAP info;
        ::GetObjectA(bitmap, sizeof info, &info);
        s.width = info.bmWidth;
        s.height = info.bmHeight;
        s.pixels.resize(static_cast<size_t>(s.width) * s.height);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = s.width;
        bi.bmiHeader.biHeight = -s.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC dc = ::GetDC(nullptr);
        ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(s.height), s.pixels.data(), &bi, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, dc);
        ::DeleteObject(bitmap);
        return s;
    }
    // The cell's pixels, row by row.
    std::vector<uint32_t> Cell(int row, int column, int size) const {
        std::vector<uint32_t> cell;
        for (int y = row * size; y < (row + 1) * size && y < height; ++y)
            for (int x = column * size; x < (column + 1) * size && x < width; ++x)
                cell.push_back(pixels[static_cast<size_t>(y) * width + x]);
        return cell;
    }
};

int Inked(const std::vector<uint32_t> &cell) {
    int n = 0;
    for (uint32_t p : cell) n += p != 0xC0C0C0;
    return n;
}

// Commands that show one picture for one meaning (the flyout button and the command it
// runs, the outline flyout and the outline pen, the current-command flyouts and their
// first command, the two font boxes).
bool SameMeaning(UINT a, UINT b) {
    static const std::set<std::pair<UINT, UINT>> kPairs = {
        {33060, 33061}, {33107, 33047}, {33108, 33045}, {33109, 33049}, {33097, 33104}};
    return a == b || kPairs.count({a, b}) != 0 || kPairs.count({b, a}) != 0;
}

TEST_F(MainFrameTest, EveryButtonHasAPictureOfItsOwnATipAndAPrompt) {
    // Small and large strips of the application (rows below 1000) and the framework.
    const Strip app16 = Strip::Load(resources_, IDB_APP_BUTTONS_SMALL);
    const Strip app24 = Strip::Load(resources_, IDB_APP_BUTTONS_LARGE);
    const Strip fw16 = Strip::Load(resources_, IDB_FRAMEWORK_BUTTONS_SMALL);
    const Strip fw24 = Strip::Load(resources_, IDB_FRAMEWORK_BUTTONS_LARGE);
    ASSERT_GT(app16.width, 0);
    ASSERT_GT(fw16.width, 0);
    std::map<std::vector<uint32_t>, UINT> seen;
    for (int i = 0; i < kAppButtonCount; ++i) {
        const ToolButtonDescriptor &b = AppButtonTable[i];
        if (b.nCommand == 0 || b.nCommand == 33105 || b.nCommand == 33106) continue;  // separator, boxes
        SCOPED_TRACE(b.nCommand);
        const bool framework = b.nImageRow >= 1000;
        const int row = framework ? b.nImageRow - 1000 : b.nImageRow;
        const std::vector<uint32_t> small = (framework ? fw16 : app16).Cell(row, b.nImageIndex, 16);
        const std::vector<uint32_t> large = (framework ? fw24 : app24).Cell(row, b.nImageIndex, 24);
        EXPECT_GE(Inked(small), 12) << "row " << b.nImageRow << " cell " << b.nImageIndex << " is (nearly) empty";
        EXPECT_EQ(Inked(large), Inked(small)) << "the large cell holds the same picture";
        auto at = seen.find(small);
        if (at != seen.end())
            EXPECT_TRUE(SameMeaning(at->second, b.nCommand)) << "the same picture as " << at->second;
        else
            seen[small] = b.nCommand;
        CString s;
        ASSERT_TRUE(s.LoadString(b.nCommand));
        const int bar = s.Find('\n');
        EXPECT_GT(bar, 0) << "a prompt";
        EXPECT_LT(bar, s.GetLength() - 1) << "a tip";
    }
    // The standard bar's page and table buttons name what they open.
    const struct {
        UINT command;
        const char *tip;
    } named[] = {{32818, "Data Table"}, {32823, "Layout"}, {32824, "Display"}, {32826, "Legend"}, {32825, "Grid"}};
    for (const auto &n : named) {
        CString s;
        ASSERT_TRUE(s.LoadString(n.command));
        EXPECT_STREQ(s.Mid(s.Find('\n') + 1), n.tip) << n.command;
    }
}

// A window's pixels as the screen shows them (its whole window, frame included).
bool Shoot(HWND window, const std::string &name, testsupport::DibSurface **kept = nullptr) {
    RECT r;
    ::GetWindowRect(window, &r);
    auto *shot = new testsupport::DibSurface(r.right - r.left, r.bottom - r.top);
    HDC dc = ::GetWindowDC(window);
    const BOOL ok = ::BitBlt(shot->dc(), 0, 0, shot->width(), shot->height(), dc, 0, 0, SRCCOPY);
    ::ReleaseDC(window, dc);
    shot->saveBmp(apptest::WorkDir() + "\\shot_" + name + ".bmp");
    if (kept != nullptr)
        *kept = shot;
    else
        delete shot;
    return ok != FALSE;
}

TEST_F(MainFrameTest, TheFrameAndEveryBarShowTheirPictures) {
    auto *pFrame = new CMainFrame;
    ASSERT_TRUE(pFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    pFrame->SetWindowPos(nullptr, 40, 30, 900, 640, SWP_NOZORDER);
    pFrame->ActivateFrame(SW_SHOW);
    const struct {
        int id;
        const char *name;
        int buttons;
    } bars[] = {{33126, "standard", 10}, {33127, "text", 3},  {33128, "tools", 8},
                {33120, "zoom", 3},      {33121, "outline", 14}, {33122, "fill", 9},
                {33123, "shapes", 3},    {33124, "curves", 2},   {33125, "text_tools", 2}};
    for (const auto &b : bars) {
        WNorvaToolBar *pBar = FindToolBarById(b.id, pFrame);
        ASSERT_NE(pBar, nullptr) << b.id;
        pFrame->ShowControlBar(pBar, TRUE, FALSE);
    }
    pFrame->RecalcLayout();
    for (int i = 0; i < 20; ++i) {
        testsupport::PumpMessages();
        ::Sleep(20);
    }
    EXPECT_TRUE(Shoot(pFrame->m_hWnd, "mainframe"));
    for (const auto &b : bars) {
        SCOPED_TRACE(b.name);
        WNorvaToolBar *pBar = FindToolBarById(b.id, pFrame);
        ASSERT_NE(pBar, nullptr);
        ::RedrawWindow(pBar->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        testsupport::DibSurface *shot = nullptr;
        ASSERT_TRUE(Shoot(pBar->m_hWnd, std::string("bar_") + b.name, &shot));
        // Pictures, not blank faces: colours other than the face and the 3-D edges.
        int inked = 0;
        for (int y = 0; y < shot->height(); ++y)
            for (int x = 0; x < shot->width(); ++x) {
                const COLORREF c = shot->pixel(x, y);
                if (c != kFace && c != RGB(255, 255, 255) && c != RGB(128, 128, 128) && c != RGB(0, 0, 0)) ++inked;
            }
        // Every bar but the text bar's bold/italic/underline shows coloured art.
        if (b.id != 33127) {
            EXPECT_GT(inked, 0) << "no coloured picture on the bar";
        }
        int dark = 0;
        for (int y = 0; y < shot->height(); ++y)
            for (int x = 0; x < shot->width(); ++x) dark += shot->pixel(x, y) == RGB(0, 0, 0);
        EXPECT_GT(dark, 10 * b.buttons) << "too few drawn pixels for " << b.buttons << " buttons";
        delete shot;
    }
    pFrame->DestroyWindow();
}

// A dialog that notes where it stands once its initialisation is over and then ends
// itself (no test waits on a modal box).
class PlacedDialog : public CDialog {
public:
    CRect m_placed;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_APP + 7);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 7) {
            GetWindowRect(&m_placed);
            EndDialog(IDCANCEL);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// An empty dialog template in memory: style, position and size in dialog units.
std::vector<WORD> Template(DWORD style, short x, short y) {
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD) + 4, 0);
    auto *head = reinterpret_cast<DLGTEMPLATE *>(t.data());
    head->style = style;
    head->x = x;
    head->y = y;
    head->cx = 160;
    head->cy = 80;
    return t;  // no menu, the dialog class, no title
}

TEST_F(MainFrameTest, AModalDialogAtTheTemplatesCornerStandsCentredOverItsOwner) {
    auto *pFrame = new CMainFrame;
    ASSERT_TRUE(pFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    pFrame->SetWindowPos(nullptr, 60, 50, 800, 560, SWP_NOZORDER);
    pFrame->ActivateFrame(SW_SHOW);
    testsupport::PumpMessages();
    CRect owner;
    pFrame->GetWindowRect(&owner);
    const struct {
        const char *name;
        DWORD style;
        short x, y;
        bool centred;
    } cases[] = {
        {"at the corner", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, true},
        {"placed by its template", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WORD> t = Template(c.style, c.x, c.y);
        PlacedDialog dialog;
        ASSERT_TRUE(dialog.InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), pFrame));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        const CPoint middle = dialog.m_placed.CenterPoint(), ownerMiddle = owner.CenterPoint();
        const bool centred = std::abs(middle.x - ownerMiddle.x) <= 1 && std::abs(middle.y - ownerMiddle.y) <= 1;
        EXPECT_EQ(centred, c.centred) << "dialog at " << dialog.m_placed.left << "," << dialog.m_placed.top
                                      << ", owner at " << owner.left << "," << owner.top;
    }
    pFrame->DestroyWindow();
}


// ==== Through the test container ======================================================================

const char kMachineKey[] = "Software\\NorvaTests\\mainfrm";

// One window of a logged tree: depth|owner|class|text|id|visible|l,t,r,b.
struct TreeWindow {
    int depth = 0;
    std::string owner, cls, text;
    long id = 0;
    int visible = 0;
    CRect rect;
};

std::vector<TreeWindow> Tree(const KeyLog &log, const std::string &key) {
    std::vector<TreeWindow> tree;
    for (const std::string &line : log.All(key)) {
        std::vector<std::string> f;
        size_t at = 0;
        for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            f.push_back(line.substr(at, bar - at));
        f.push_back(line.substr(at));
        if (f.size() != 7) continue;
        TreeWindow w;
        w.depth = std::atoi(f[0].c_str());
        w.owner = f[1];
        w.cls = f[2];
        w.text = f[3];
        w.id = std::atol(f[4].c_str());
        w.visible = std::atoi(f[5].c_str());
        std::sscanf(f[6].c_str(), "%ld,%ld,%ld,%ld", &w.rect.left, &w.rect.top, &w.rect.right, &w.rect.bottom);
        tree.push_back(w);
    }
    return tree;
}

// The parent of each window in a tree listed depth first.
int ParentOf(const std::vector<TreeWindow> &tree, size_t i) {
    for (size_t j = i; j-- > 0;)
        if (tree[j].depth == tree[i].depth - 1) return static_cast<int>(j);
    return -1;
}

// Where the toolbar of this title stands: the id of its parent (a dock bar), or 0.
struct BarPlace {
    long dockBar = 0;
    int depth = -1;
    int visible = 0;
    std::string owner;
    CRect rect;
};

BarPlace FindBar(const std::vector<TreeWindow> &tree, const std::string &title) {
    BarPlace place;
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].id != AFX_IDW_TOOLBAR || tree[i].text != title) continue;
        int parent = ParentOf(tree, i);
        place.dockBar = parent >= 0 ? tree[static_cast<size_t>(parent)].id : 0;
        place.depth = tree[i].depth;
        place.visible = tree[i].visible;
        place.owner = tree[i].owner;
        place.rect = tree[i].rect;
        return place;
    }
    return place;
}

// The built-in toolbars shown in a frame, and the dock bar each stands on.
struct ShownBar {
    const char *title;
    long dockBar;
};
const ShownBar kShownBars[] = {
    {"Standard", AFX_IDW_DOCKBAR_TOP}, {"Text", AFX_IDW_DOCKBAR_TOP}, {"Tools", AFX_IDW_DOCKBAR_LEFT}};

struct FrameRuns {
    ServerSetup setup;
    RunResult open, inplace, unsaved, failed;
    KeyLog openLog, inplaceLog, unsavedLog, failedLog;
    std::vector<std::string> serverLog, failedServerLog;
    std::string barsFile;
};

// The server set up and the toolbar file (which each run moves aside) gone.
FrameRuns SetUpRuns() {
    FrameRuns runs;
    runs.setup = SetUpServer(kMachineKey);
    if (!runs.setup.Ready()) return runs;
    runs.barsFile = runs.setup.configDir + "\\Krthbars.cfg";
    for (const char *suffix : {"", ".0", ".1", ".2", ".uideactivate"})
        DeleteFileA((runs.barsFile + suffix).c_str());
    return runs;
}

// The open verb, the in-place runs and the failing activation, each a set of container
// runs of its own, so that their cases can run as ctest entries of their own.
const FrameRuns &OpenRunOnce() {
    static FrameRuns r = [] {
        FrameRuns runs = SetUpRuns();
        if (!runs.setup.Ready()) return runs;
        ServerEnvironment env(FullPath(".") + "\\server_open.log", kMachineKey);
        DeleteFileA("open_screen0.bmp");
        runs.open = RunContainer("open", "", "open.log", 120000);
        runs.openLog = KeyLog::Read("open.log");
        return runs;
    }();
    return r;
}

const FrameRuns &InPlaceRunsOnce() {
    static FrameRuns r = [] {
        FrameRuns runs = SetUpRuns();
        if (!runs.setup.Ready()) return runs;
        const std::string work = FullPath(".");
        {
            ServerEnvironment env(work + "\\server.log", kMachineKey);
            runs.inplace = RunContainer("inplace",
                                        "extent=5080x2540 zoom=50 move=30,40,222,136 emptymove=1 saves=2 watch=" +
                                            Quote(runs.barsFile),
                                        "inplace.log", 120000);
            runs.unsaved = RunContainer("inplace", "watch=" + Quote(runs.barsFile), "unsaved.log", 120000);
        }
        runs.serverLog = ReadLines(work + "\\server.log");
        runs.inplaceLog = KeyLog::Read("inplace.log");
        runs.unsavedLog = KeyLog::Read("unsaved.log");
        return runs;
    }();
    return r;
}

// The activation whose toolbars the server's seam makes fail.
const FrameRuns &FailedRunOnce() {
    static FrameRuns r = [] {
        FrameRuns runs = SetUpRuns();
        if (!runs.setup.Ready()) return runs;
        const std::string work = FullPath(".");
        {
            ServerEnvironment env(work + "\\server_failed.log", kMachineKey, "inplacebars");
            runs.failed = RunContainer("inplace", "verb=-4", "failed.log", 120000);
        }
        runs.failedServerLog = ReadLines(work + "\\server_failed.log");
        runs.failedLog = KeyLog::Read("failed.log");
        return runs;
    }();
    return r;
}

#define REQUIRE_RUN(runs, run, log)                                                             \
    do {                                                                                        \
        if (!(runs).setup.skipReason.empty()) FAIL() << (runs).setup.skipReason;                \
        ASSERT_TRUE((runs).setup.Ready()) << "the server was not registered";                   \
        ASSERT_TRUE((runs).run.finished) << "the test container did not finish; its log ends:\n" \
                                         << (runs).log.Tail();                                    \
        ASSERT_EQ((runs).log.Get("end"), "ok");                                                 \
    } while (0)

TEST(MainFrameOpen, TheOpenVerbShowsTheMainFrameWithItsStatusBarAndToolbars) {
    const FrameRuns &r = OpenRunOnce();
    REQUIRE_RUN(r, open, openLog);
    EXPECT_EQ(r.openLog.Get("verb.open.hr"), "0x00000000");
    EXPECT_EQ(r.openLog.Get("open.visible"), "1") << "the main frame, and no floating bar";
    std::vector<TreeWindow> tree = Tree(r.openLog, "open.window0.window");
    ASSERT_FALSE(tree.empty());
    const TreeWindow &frame = tree[0];
    EXPECT_EQ(frame.owner, "server");
    EXPECT_EQ(frame.visible, 1);
    // The status bar: a visible child of the frame along its bottom.
    int statusBars = 0;
    for (const TreeWindow &w : tree) {
        if (w.id != AFX_IDW_STATUS_BAR || w.depth != 1) continue;
        ++statusBars;
        EXPECT_EQ(w.visible, 1);
        EXPECT_GT(w.rect.Height(), 10);
        EXPECT_GT(w.rect.top, frame.rect.Height() / 2);
        EXPECT_GT(w.rect.Width(), frame.rect.Width() / 2);
    }
    EXPECT_EQ(statusBars, 1);
    // The shown built-in toolbars on the frame's own dock bars.
    for (const ShownBar &s : kShownBars) {
        SCOPED_TRACE(s.title);
        BarPlace place = FindBar(tree, s.title);
        EXPECT_EQ(place.dockBar, s.dockBar);
        EXPECT_EQ(place.depth, 2) << "in a dock bar of the frame";
        EXPECT_EQ(place.visible, 1);
        EXPECT_GT(place.rect.Width(), 20);
    }
    // What the screen showed: the window as big as its tree says.
    testsupport::BmpFile shot = testsupport::BmpFile::Read("open_screen0.bmp");
    EXPECT_EQ(shot.width, frame.rect.Width());
    EXPECT_EQ(shot.height, frame.rect.Height());
}

TEST(MainFrameInPlace, TheStandardTextAndToolsBarsStandInTheContainersFrame) {
    const FrameRuns &r = InPlaceRunsOnce();
    REQUIRE_RUN(r, inplace, inplaceLog);
    EXPECT_EQ(r.inplaceLog.Get("activate.hr"), "0x00000000");
    std::vector<TreeWindow> tree = Tree(r.inplaceLog, "active.window");
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0].owner, "container");
    for (const ShownBar &b : kShownBars) {
        SCOPED_TRACE(b.title);
        BarPlace place = FindBar(tree, b.title);
        EXPECT_EQ(place.owner, "server");
        EXPECT_EQ(place.dockBar, b.dockBar);
        EXPECT_EQ(place.depth, 2) << "in a dock bar that is a child of the container's frame";
        EXPECT_EQ(place.visible, 1);
    }
    // The dock bars are the server's, children of the container's frame window.
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].id != AFX_IDW_DOCKBAR_TOP && tree[i].id != AFX_IDW_DOCKBAR_LEFT) continue;
        SCOPED_TRACE(tree[i].id);
        EXPECT_EQ(tree[i].owner, "server");
        EXPECT_EQ(ParentOf(tree, i), 0);
    }
    // The flyout bars are made too, floating in hidden frames the container's frame owns.
    std::vector<TreeWindow> owned = Tree(r.inplaceLog, "active.owned.window");
    for (const char *title : {"Zoom", "Outline", "Fill", "Shapes", "Curves", "Text Tools"}) {
        SCOPED_TRACE(title);
        BarPlace place = FindBar(owned, title);
        EXPECT_EQ(place.owner, "server");
        EXPECT_EQ(place.dockBar, AFX_IDW_DOCKBAR_FLOAT);
        EXPECT_EQ(place.visible, 0);
    }
    // The container lent room along its top and left edge (the last room asked for
    // while the bars showed).
    int left = 0, top = 0, right = -1, bottom = -1;
    bool found = false;
    for (const std::string &call : r.inplaceLog.All("call")) {
        int l, t, rr, b;
        if (std::sscanf(call.c_str(), "frame.SetBorderSpace %d %d %d %d", &l, &t, &rr, &b) == 4) {
            left = l, top = t, right = rr, bottom = b;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_GT(left, 20);
    EXPECT_GT(top, 20);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(bottom, 0);
    // Gone with the activation, floating frames and all.
    for (const char *key : {"after.window", "after.owned.window"})
        for (const TreeWindow &w : Tree(r.inplaceLog, key)) EXPECT_EQ(w.owner, "container") << key << " " << w.cls;
}

// The container shows a 50.80 by 25.40 mm item at 50 % and then gives it a rectangle
// of 192 by 96 pixels: the extent becomes twice that rectangle in 0.01 mm. An empty
// rectangle then changes nothing, nor does the same rectangle given again after it.
TEST(MainFrameInPlace, AtAZoomOfFiftyPercentTheExtentIsTwiceTheRectangle) {
    const FrameRuns &r = InPlaceRunsOnce();
    REQUIRE_RUN(r, inplace, inplaceLog);
    int dpiX = 0, dpiY = 0;
    ASSERT_EQ(std::sscanf(r.inplaceLog.Get("dpi").c_str(), "%d %d", &dpiX, &dpiY), 2);
    ASSERT_GT(dpiX, 0);
    EXPECT_EQ(r.inplaceLog.Get("setextent.hr"), "0x00000000");
    const std::string expected =
        std::to_string(2 * MulDiv(192, 2540, dpiX)) + " " + std::to_string(2 * MulDiv(96, 2540, dpiY));
    EXPECT_EQ(r.inplaceLog.Get("inplace.extent"), expected);
    EXPECT_EQ(r.inplaceLog.Get("setobjectrects.empty.hr"), "0x00000000");
    EXPECT_EQ(r.inplaceLog.Get("inplace.extent.empty"), expected);
    EXPECT_EQ(r.inplaceLog.Get("inplace.extent.restored"), expected) << "the zoom is not lost on the way";
}

// The toolbar file after each step: written by the first save only, not by the
// second one nor when the user interface goes.
TEST(MainFrameInPlace, TwoSavesWriteTheToolbarFileOnce) {
    const FrameRuns &r = InPlaceRunsOnce();
    REQUIRE_RUN(r, inplace, inplaceLog);
    EXPECT_EQ(r.inplaceLog.Get("save.1.hr"), "0x00000000");
    EXPECT_EQ(r.inplaceLog.Get("save.2.hr"), "0x00000000");
    EXPECT_EQ(r.inplaceLog.Get("watch.0"), "0 0") << "nothing written before the first save";
    EXPECT_EQ(r.inplaceLog.Get("watch.1").substr(0, 2), "1 ");
    EXPECT_EQ(r.inplaceLog.Get("watch.2"), "0 0");
    EXPECT_EQ(r.inplaceLog.Get("watch.uideactivate"), "0 0");

    // The file the first save wrote, read from its layout: the header, then the
    // container frame's toolbars, the standard bar first, shown on the top dock bar.
    std::ifstream in(r.barsFile + ".1", std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    bool ok = true;
    auto u32 = [&]() -> uint32_t {
        if (at + 4 > d.size()) return ok = false, 0;
        uint32_t v = static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
        at += 4;
        return v;
    };
    auto text = [&]() -> std::string {
        if (at >= d.size() || d[at] == 0xFF) return ok = false, std::string();
        size_t n = d[at++];
        if (at + n > d.size()) return ok = false, std::string();
        std::string s(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
        at += n;
        return s;
    };
    const std::string product = text(), second = text(), title = text();
    EXPECT_FALSE(product.empty());
    EXPECT_EQ(second, "");
    EXPECT_EQ(title, "Toolbar Configuration File");
    EXPECT_EQ(u32(), 0x1CC95556u);
    ASSERT_LE(at + 2, d.size());
    EXPECT_EQ(d[at] | d[at + 1] << 8, 5);
    at += 2;
    EXPECT_EQ(u32(), 9u) << "every built-in toolbar of the container frame";
    EXPECT_EQ(u32(), 1u) << "visible";
    EXPECT_EQ(u32(), 33126u);
    u32();  // floating width
    u32();  // button size mode
    EXPECT_EQ(text(), "Standard");
    u32();                     // previous dock side
    EXPECT_EQ(u32(), 2u);      // top
    for (int i = 0; i < 4 + 2 + 4 + 5; ++i) u32();  // rectangle, position, flags, reserved
    EXPECT_EQ(u32(), 12u) << "the standard bar's items";
    EXPECT_TRUE(ok) << "the file is shorter than its records";
}

// Without a save, the user interface going writes the file.
TEST(MainFrameInPlace, WithoutASaveTheUserInterfaceGoingWritesTheToolbarFile) {
    const FrameRuns &r = InPlaceRunsOnce();
    REQUIRE_RUN(r, unsaved, unsavedLog);
    EXPECT_EQ(r.unsavedLog.Get("watch.0"), "0 0");
    EXPECT_EQ(r.unsavedLog.Get("uideactivate.hr"), "0x00000000");
    EXPECT_EQ(r.unsavedLog.Get("watch.uideactivate").substr(0, 2), "1 ");
}

// The server's seam makes the toolbars fail: the activation ends and the container's
// frame is left as it was.
TEST(MainFrameInPlace, AFailingToolbarEndsTheActivation) {
    const FrameRuns &r = FailedRunOnce();
    REQUIRE_RUN(r, failed, failedLog);
    EXPECT_NE(r.failedLog.Get("activate.hr"), "0x00000000");
    std::vector<std::string> calls = r.failedLog.All("call");
    auto has = [&](const char *call) {
        for (const std::string &c : calls)
            if (c == call) return true;
        return false;
    };
    EXPECT_TRUE(has("site.OnInPlaceActivate"));
    EXPECT_TRUE(has("site.OnInPlaceDeactivate"));
    EXPECT_FALSE(has("site.OnUIActivate"));
    EXPECT_EQ(r.failedLog.Get("activeobject.window"), "(missing)");
    for (const TreeWindow &w : Tree(r.failedLog, "active.window")) EXPECT_EQ(w.owner, "container") << w.cls;
    for (const std::string &line : r.failedServerLog) EXPECT_NE(line.compare(0, 4, "box|"), 0) << line;
}

}  // namespace
