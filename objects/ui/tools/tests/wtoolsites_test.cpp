// The tools in a real window over a real document: mouse and key messages posted to
// the window with MK_SHIFT and MK_CONTROL as the user sends them, each gesture checked
// as exactly one labelled undo step that undo takes back, and the inverted feedback
// read back from the window to show that it leaves no trace. handles.bmp keeps one
// picture of the selection handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "objects/ui/tools/tests/doc_sites.h"
#include "objects/objects.h"
#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wshapetool.h"

namespace {

using tool_host::Changed;
using tool_host::kSize;

// The ids under which SetUp registers the four tools; Tool posts the same ids to the window as
// WM_COMMAND.
const UINT kSelectTool = 33043, kRectangleTool = 33047, kEllipseTool = 33048, kStarTool = 33046;

// What ViewProc needs to route a message. While view is null, ViewProc leaves messages to the
// default procedure.
struct Host {
    WToolDispatcher tools;
    doc_sites::WindowView *view = nullptr;
};
// A window procedure receives no context of its own, so it finds the running test's Host here.
// SetUp sets the pointer after CreateWindowExA has returned and TearDown clears it before
// DestroyWindow, so messages sent during creation and destruction do not reach the dispatcher.
Host *g_host = nullptr;

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Host *host = g_host;
    if (host == nullptr || host->view == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
    // The casts to short keep the sign: with the mouse captured, a point left of or above the
    // client area is negative and would otherwise arrive as a value near 65535. For messages other
    // than the mouse ones this point is meaningless and goes unused.
    const POINT at = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    const UINT flags = static_cast<UINT>(wp);
    int handled = 0;
    switch (msg) {
        case WM_LBUTTONDOWN:
            handled = host->tools.OnButtonDown(host->view, flags, at);
            break;
        case WM_LBUTTONUP:
            handled = host->tools.OnButtonUp(host->view, flags, at);
            break;
        case WM_MOUSEMOVE:
            handled = host->tools.OnMouseMove(host->view, flags, at);
            break;
        case WM_KEYDOWN:
            // For a key message wp holds the virtual key, so flags is the key here; the low word
            // of lp is the repeat count and the high word the key flags.
            handled = host->tools.OnKeyDown(host->view, flags, LOWORD(lp), HIWORD(lp));
            break;
        case WM_COMMAND:
            handled = host->tools.SelectToolByCommand(host->view, LOWORD(wp), 0);
            break;
        case WM_ERASEBKGND:
            // Reports the background as erased, so that the default handling does not paint over
            // the pattern the pixel comparisons depend on.
            return 1;
        default:
            break;
    }
    return handled ? 0 : ::DefWindowProcA(hwnd, msg, wp, lp);
}

// The fixture wires the tools to a document, its two sites and a live window. Both sites get a
// pointer to the same labels vector, so creation steps and transform steps show up in one list and
// can be counted together. blank is the reference picture of the window without feedback.
struct Gestures : graphics_fixture::Library {
    testfiles::ResourceLibrary resources;
    graphics_fixture::HostDocument *doc = nullptr;
    std::vector<int> labels;
    doc_sites::DocAttributes *attributes = nullptr;
    doc_sites::DocSelection *selection = nullptr;
    Host host;
    HWND hwnd = nullptr;
    std::vector<uint32_t> blank;

    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs, which is why it
        // checks hwnd and doc for null.
        Library::SetUp();
        ASSERT_TRUE(resources.loaded());
        doc = new graphics_fixture::HostDocument;
        attributes = new doc_sites::DocAttributes(doc, &labels);
        selection = new doc_sites::DocSelection(doc, &labels);
        // The class stays registered for the life of the process. From the second test on the
        // registration fails as a duplicate, and the window is created from the class that is
        // already there.
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "NorvaToolSitesView";
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        ::RegisterClassA(&wc);
        // A popup without a border has a client area of exactly kSize by kSize, so client pixels
        // and picture pixels match. It is topmost because Pixels reads from the screen, where a
        // window lying above would end up in the picture.
        hwnd = ::CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ::SetCursorPos(kSize + 100, kSize + 100);  // the real pointer stays off the view
        host.view = new doc_sites::WindowView(hwnd, attributes, selection);
        g_host = &host;
        PaintPattern();
        // Read back rather than taken from the painted array, so the reference has gone through
        // the same display conversion as the later pictures. It has to be taken before a tool can
        // draw feedback.
        blank = Pixels();
        host.tools.RegisterTool(host.view, kSelectTool, new WSelectTool);
        host.tools.RegisterTool(host.view, kRectangleTool, new WShapeCreateTool(1));
        host.tools.RegisterTool(host.view, kEllipseTool, new WShapeCreateTool(2));
        host.tools.RegisterTool(host.view, kStarTool, new WShapeCreateTool(3));
    }
    void TearDown() override {
        // The tools are left and deleted while the view, the sites and the window still exist; the
        // view goes before the two sites it was built on, and the document after them.
        host.tools.Leave(host.view);
        host.tools.ClearToolStack(host.view);
        host.tools.DeleteRegisteredTools();
        g_host = nullptr;
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
        delete host.view;
        delete attributes;
        delete selection;
        if (doc != nullptr) graphics_fixture::HostDocument::Destroy(doc);
        Library::TearDown();
    }

    // A pattern under everything, so that feedback left behind shows.
    void PaintPattern() {
        std::vector<uint32_t> px(static_cast<size_t>(kSize) * kSize);
        // Each colour channel loses some of its top two bits, which gives 0xFF, 0xBF, 0x7F or
        // 0x3F. Pixel 0 stays white; for pixel 1 the masked product is 0x00004080 and the colour
        // 0x00FFBF7F.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = 0x00FFFFFFu ^ (static_cast<uint32_t>(i * 2654435761u) & 0x00C0C0C0u);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kSize;
        // A negative height makes the rows run top-down, so pixel (x, y) is at index y * kSize +
        // x.
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC dc = ::GetDC(hwnd);
        ::SetDIBitsToDevice(dc, 0, 0, kSize, kSize, 0, 0, 0, kSize, px.data(), &bi, DIB_RGB_COLORS);
        ::ReleaseDC(hwnd, dc);
    }
    // The window's client area read back.
    std::vector<uint32_t> Pixels() {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kSize;
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC mem = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(mem, bmp);
        HDC dc = ::GetDC(hwnd);
        ::BitBlt(mem, 0, 0, kSize, kSize, dc, 0, 0, SRCCOPY);
        ::ReleaseDC(hwnd, dc);
        ::GdiFlush();
        // The bits belong to the bitmap, so they are copied out before it is deleted. The GdiFlush
        // above is needed because GDI may batch the blit, and the memory would then be read too
        // early.
        const auto *p = static_cast<const uint32_t *>(bits);
        std::vector<uint32_t> out(p, p + static_cast<size_t>(kSize) * kSize);
        // The fourth byte of a 32-bit pixel carries no colour and may hold anything, so it is
        // cleared to keep it out of the comparison.
        for (uint32_t &v : out) v &= 0x00FFFFFFu;
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::DeleteObject(bmp);
        return out;
    }
    static void SaveBmp(const char *name, const std::vector<uint32_t> &px) {
        FILE *f = std::fopen(name, "wb");
        // A picture that cannot be written is skipped silently; it is there to be looked at, and
        // no check depends on it.
        if (f == nullptr) return;
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof ih;
        ih.biWidth = kSize;
        ih.biHeight = -kSize;
        ih.biPlanes = 1;
        ih.biBitCount = 32;
        fh.bfType = 0x4D42;
        // The pixels follow the two headers directly, at 14 + 40 = 54 bytes. Rows of 32-bit pixels
        // need no padding, so the array is written in one piece.
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = static_cast<DWORD>(fh.bfOffBits + px.size() * 4);
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&ih, sizeof ih, 1, f);
        std::fwrite(px.data(), 4, px.size(), f);
        std::fclose(f);
    }

    // Delivers what was posted; only posted messages, so no pointer of the machine's
    // own and no repaint comes between the steps of a gesture.
    void Pump() {
        MSG msg;
        while (::PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) ::DispatchMessageA(&msg);
    }
    void Post(UINT msg, UINT flags, POINT at) {
        ::PostMessageA(hwnd, msg, flags, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    }
    void Drag(UINT flags, POINT from, POINT to) {
        // The whole gesture is queued before the first message is delivered. The stop halfway
        // makes the tool draw its feedback at one place and take it away again: (80, 80) to (100,
        // 90) passes through (90, 85).
        Post(WM_LBUTTONDOWN, MK_LBUTTON | flags, from);
        Post(WM_MOUSEMOVE, MK_LBUTTON | flags, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        Post(WM_MOUSEMOVE, MK_LBUTTON | flags, to);
        // No MK_LBUTTON here, because the button is already up when Windows sends this message.
        Post(WM_LBUTTONUP, flags, to);
        Pump();
    }
    // A press, two moves on the spot and a release, so the drag threshold is not passed.
    void Click(UINT flags, POINT at) { Drag(flags, at, at); }
    void Tool(UINT command) {
        ::PostMessageA(hwnd, WM_COMMAND, command, 0);
        Pump();
    }
    void Key(UINT key) {
        ::PostMessageA(hwnd, WM_KEYDOWN, key, 1);
        Pump();
    }
    RECT Bounds() { return doc->selection->GetBounds(); }
    int Objects() { return doc->root->GetChildCount(); }
    // The document's undo with the view's repaint of the feedback around it.
    void Undo() {
        // Inverted feedback disappears by being drawn a second time in the same place. It has to
        // go before undo moves the shape, or the second drawing would miss the first one.
        host.tools.Activate(host.view, 0);
        ASSERT_EQ(doc->history->Undo(), 1);
        host.tools.Activate(host.view, 1);
    }
    // One gesture: exactly one step with the label, and undo gives the bounds back.
    template <typename F>
    void OneStep(const char *what, int label, F gesture, const RECT &expected, int tolerance = 0) {
        SCOPED_TRACE(what);
        // Since the step is undone at the end, the caller finds the document as it was; the
        // gestures of a test therefore do not build on each other and share one starting square.
        const RECT before = Bounds();
        labels.clear();
        gesture();
        // Comparing the whole list checks the label and the count at once: a gesture that recorded
        // nothing or two steps fails too.
        EXPECT_EQ(labels, std::vector<int>{label});
        const RECT after = Bounds();
        EXPECT_NEAR(after.left, expected.left, tolerance);
        EXPECT_NEAR(after.top, expected.top, tolerance);
        EXPECT_NEAR(after.right, expected.right, tolerance);
        EXPECT_NEAR(after.bottom, expected.bottom, tolerance);
        Undo();
        const RECT undone = Bounds();
        EXPECT_EQ(std::vector<long>({undone.left, undone.top, undone.right, undone.bottom}),
                  std::vector<long>({before.left, before.top, before.right, before.bottom}));
        host.tools.Activate(host.view, 0);
        EXPECT_EQ(Changed(Pixels(), blank), 0) << "no trace";
        host.tools.Activate(host.view, 1);
    }
    // A 40 by 40 pixel square on (60, 60) - (100, 100), selected.
    void MakeSquare() {
        // One pixel is 100 world units and y runs upwards from the bottom, so pixel (60, 60) is
        // world (6000, 14000) and (100, 100) is (10000, 10000).
        Tool(kRectangleTool);
        Drag(0, POINT{60, 60}, POINT{100, 100});
        ASSERT_EQ(Objects(), 1);
        Tool(kSelectTool);
        // Drops the label of the creation, so that later checks for an empty list see just the
        // gestures of the test.
        labels.clear();
    }
};

TEST_F(Gestures, FivePixelsCreateEachShapeWithModifiers) {
    const UINT kinds[] = {kRectangleTool, kEllipseTool, kStarTool};
    const CRuntimeClass *classes[] = {RUNTIME_CLASS(WGeoRect), RUNTIME_CLASS(WGeoEllipse), RUNTIME_CLASS(WGeoStar)};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Tool(kinds[k]);
        EXPECT_EQ(host.tools.GetActiveCommand(), static_cast<int>(kinds[k]));
        labels.clear();
        Drag(0, POINT{20, 20}, POINT{24, 24});
        EXPECT_EQ(Objects(), 0) << "4 pixels create nothing";
        EXPECT_TRUE(labels.empty());
        // One axis is enough: 5 pixels across pass the threshold although the pointer moved 3
        // down.
        Drag(0, POINT{20, 20}, POINT{25, 23});
        ASSERT_EQ(Objects(), 1) << "5 pixels create the shape";
        EXPECT_EQ(labels, std::vector<int>{62517});
        EXPECT_EQ(doc->selection->GetCount(), 1) << "and select it";
        EXPECT_TRUE(doc->selection->IsGeometryKindOf(classes[k]));
        // Brings the count back to 0, which the checks for the next kind of shape rely on.
        Undo();
        EXPECT_EQ(Objects(), 0) << "undo takes it away";
    }

    Tool(kRectangleTool);
    const RECT r = {2000, 18000, 2500, 17700};
    Drag(0, POINT{20, 20}, POINT{25, 23});
    RECT b = Bounds();
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}), std::vector<long>({r.left, r.top, r.right, r.bottom}));
    // 30 pixels across and 10 down: the shorter side counts, so the square is 10 pixels or 1000
    // units wide.
    Drag(MK_CONTROL, POINT{40, 40}, POINT{70, 50});
    b = Bounds();
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}), std::vector<long>({4000, 16000, 5000, 15000}))
        << "Ctrl: a square on the pointer's side";
    Drag(MK_SHIFT, POINT{100, 100}, POINT{110, 105});
    b = Bounds();
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}), std::vector<long>({9000, 10500, 11000, 9500}))
        << "Shift: from the centre";
    // The centre is (15000, 5000). The drag goes 20 left and 10 down, and the shorter 10 gives
    // 1000 units to either side.
    Drag(MK_SHIFT | MK_CONTROL, POINT{150, 150}, POINT{130, 160});
    b = Bounds();
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}), std::vector<long>({14000, 6000, 16000, 4000}))
        << "both: a square from the centre";
    EXPECT_EQ(Objects(), 4);
    // Four shapes exist now, but nothing has repainted the document into the window, so a pixel
    // that differs could come just from feedback.
    host.tools.Activate(host.view, 0);
    EXPECT_EQ(Changed(Pixels(), blank), 0);
}

TEST_F(Gestures, MoveScaleRotateCentreAndNudgeAreOneStepEach) {
    MakeSquare();
    const RECT square = {6000, 14000, 10000, 10000};
    {
        const std::vector<uint32_t> handles = Pixels();
        EXPECT_GT(Changed(handles, blank), 0) << "handles shown";
        SaveBmp("handles.bmp", handles);
    }
    OneStep("move", 62528, [&] { Drag(0, POINT{80, 80}, POINT{100, 90}); }, RECT{8000, 13000, 12000, 9000});
    // The handle lies 5 pixels outside the corner, yet the corner goes to the pointer itself: from
    // the centre at pixel 80 to 125 is 45 pixels, hence 4500 units to either side of (8000,
    // 12000).
    OneStep("scale about the centre", 62529, [&] { Drag(MK_SHIFT, POINT{105, 105}, POINT{125, 125}); },
            RECT{3500, 16500, 12500, 7500});
    // The bottom edge stays at 10000 while the top edge is pulled down to pixel 120, world 8000;
    // the bounds still come back with top above bottom.
    OneStep("mirror past the opposite edge", 62529, [&] { Drag(0, POINT{80, 55}, POINT{80, 120}); },
            RECT{6000, 10000, 10000, 8000});
    OneStep("arrow nudge", 62528, [&] { Key(VK_LEFT); }, RECT{5800, 14000, 9800, 10000});
    // Undoing a transform brings the reference point back with the shape: the rotation
    // below turns about the square's centre, (80, 80), not where the mirror had put it.
    const POINT ref = doc->selection->GetReferencePoint();
    ASSERT_EQ(std::make_pair(ref.x, ref.y), std::make_pair(8000L, 12000L));

    // A click on the selection turns the handles to rotation.
    labels.clear();
    Click(0, POINT{80, 80});
    EXPECT_TRUE(labels.empty());
    // From the top-left corner about 47 degrees clockwise round (80, 80): Ctrl holds it
    // to 45. The corners relative to the reference point span -2000..2000 both ways.
    const double s = std::sqrt(0.5);
    // The turned corners lie on the axes at 2000 * sqrt(2), about 2828, from the centre, which is
    // s * 4000. The tolerance of 2 leaves room for rounding.
    const RECT turned = {std::lround(8000 - s * 4000), std::lround(12000 + s * 4000), std::lround(8000 + s * 4000),
                         std::lround(12000 - s * 4000)};
    OneStep("rotate with Ctrl", 62529, [&] { Drag(MK_CONTROL, POINT{55, 55}, POINT{81, 45}); }, turned, 2);
    {
        SCOPED_TRACE("centre drag");
        labels.clear();
        // The mark on (80, 80) is grabbed; it follows the pointer itself.
        Drag(0, POINT{80, 81}, POINT{90, 100});
        EXPECT_EQ(labels, std::vector<int>{62530});
        POINT p = doc->selection->GetReferencePoint();
        EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(9000L, 10000L));
        Undo();
        p = doc->selection->GetReferencePoint();
        EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(8000L, 12000L));
    }
    const RECT b = Bounds();
    EXPECT_EQ(std::vector<long>({b.left, b.top, b.right, b.bottom}),
              std::vector<long>({square.left, square.top, square.right, square.bottom}));
}

TEST_F(Gestures, FeedbackLeavesNoTraceAcrossSwitchesInMidDrag) {
    MakeSquare();
    host.tools.Activate(host.view, 0);
    EXPECT_EQ(Changed(Pixels(), blank), 0) << "handles hidden";
    host.tools.Activate(host.view, 1);
    // A second activation must not draw again, since inverting twice would hide the handles.
    host.tools.Activate(host.view, 1);
    EXPECT_GT(Changed(Pixels(), blank), 0) << "shown once";

    // A move in progress, then another tool: the outline and the capture go with it.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, POINT{80, 80});
    Post(WM_MOUSEMOVE, MK_LBUTTON, POINT{95, 95});
    Pump();
    EXPECT_EQ(::GetCapture(), hwnd);
    Tool(kEllipseTool);
    EXPECT_NE(::GetCapture(), hwnd) << "the capture is released";
    // The late release reaches the ellipse tool, which saw no press, and must not create or move
    // anything.
    Post(WM_LBUTTONUP, 0, POINT{95, 95});
    Pump();
    EXPECT_TRUE(labels.empty()) << "nothing applied";
    host.tools.Activate(host.view, 0);
    EXPECT_EQ(Changed(Pixels(), blank), 0) << "no outline left behind";

    // The same with the creation tool's template outline.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, POINT{20, 20});
    Post(WM_MOUSEMOVE, MK_LBUTTON, POINT{60, 50});
    Pump();
    EXPECT_GT(Changed(Pixels(), blank), 0) << "the outline is shown";
    Tool(kSelectTool);
    Post(WM_LBUTTONUP, 0, POINT{60, 50});
    Pump();
    host.tools.Activate(host.view, 0);
    EXPECT_EQ(Changed(Pixels(), blank), 0);
    // Still just the square: the unfinished rubber band of the ellipse tool made no object.
    EXPECT_EQ(Objects(), 1);
}

}  // namespace
