// The text tool in a real window over a real document, driven by posted mouse, key and
// character messages: new texts with the default attributes, clicks that create
// nothing, an emptied text deleted as one step, the I-beam over the edited text only,
// the edit commands' states, and the find dialog (filled and pressed as the user does)
// whose replace-all makes one pass. texttool.bmp keeps a picture of an edited text.
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/ui/tools/tests/doc_sites.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/textof.h"
#include "text/textengine.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtexttool.h"

namespace {

using tool_host::Changed;
using tool_host::kSize;

// Runs a WTextTool in a real window: the helpers post messages, Pump dispatches them, and ViewProc
// passes them through g_host to the tool dispatcher. An edited text stays with the tool until the
// user clicks elsewhere, switches tools or the edit is ended; only then does it reach the document
// through TextAttributes or DocSelection, each noting a label in the shared list. Tests therefore
// clear the labels before the act that ends an edit and read them after it. The view and g_host
// must be set before any message is meant for a tool, and the tools must go before the view and
// the document.
const UINT kSelectTool = 33043;
// An inch is thus 254000 units, and the default size of 63500 is a quarter of an inch: 25 pixels,
// or 18 points.
const int32_t kUnitsPerPixel = 2540;  // 100 pixels to the inch
const int32_t kDefaultSize = 63500;

// A window view at 100 pixels to the inch (texts of the default size are 25 pixels
// high), y up, that gives the tool its window.
class TextView : public doc_sites::WindowView {
public:
    TextView(HWND hwnd, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection)
        : WindowView(hwnd, attributes, selection), m_hwnd(hwnd) {
        m_wnd.Attach(hwnd);
    }
    // Detached before the member is destroyed, because the window belongs to the fixture, which
    // destroys it itself.
    ~TextView() override { m_wnd.Detach(); }
    CWnd *GetView() override { return &m_wnd; }
    CGIContext *GetDrawContext() override {
        CGIContext *ctx = CGIAttachDC(::GetDC(m_hwnd));
        // The mapping mode comes first, since GDI ignores extents set in its fixed modes. With the
        // origin at the bottom left and a vertical extent of -1, 2540 units make one pixel and y
        // grows upwards, matching the point conversions below.
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, kUnitsPerPixel, kUnitsPerPixel);
        CGISetViewportOrg(ctx, 0, kSize);
        CGISetViewportExt(ctx, 1, -1);
        return ctx;
    }
    void DeviceToWorldPoint(POINT *p) override { *p = POINT{p->x * kUnitsPerPixel, (kSize - p->y) * kUnitsPerPixel}; }
    // Half a pixel is added so that the division rounds to the nearest pixel: 103000 gives 104270
    // / 2540 = 41, where plain division would give 40. Points from DeviceToWorldPoint come back
    // unchanged.
    void WorldToDevicePoint(POINT *p) override {
        *p = POINT{(p->x + kUnitsPerPixel / 2) / kUnitsPerPixel, kSize - (p->y + kUnitsPerPixel / 2) / kUnitsPerPixel};
    }

private:
    HWND m_hwnd;
    CWnd m_wnd;
};

// New texts become graphic texts, added and selected as one step.
class TextAttributes : public doc_sites::DocAttributes {
public:
    TextAttributes(graphics_fixture::HostDocument *doc, std::vector<int> *labels)
        : DocAttributes(doc, labels), m_doc(doc), m_labels(labels) {}
    void CreateTextObject(WGeoShape *geometry) override {
        ASSERT_TRUE(geometry != nullptr && geometry->IsKindOf(RUNTIME_CLASS(WGeoText)));
        m_labels->push_back(62517);
        // Begin comes before the object is added and selected, so that both fall into the one step
        // and a single undo takes them back.
        m_doc->Begin(62517);
        auto *text = new WGraphicText(static_cast<WGeoText *>(geometry));
        m_doc->Add(text);
        m_doc->selection->SelectObject(text, m_doc->root, 0);
    }

private:
    graphics_fixture::HostDocument *m_doc;
    std::vector<int> *m_labels;
};

// Records what an update handler decided.
class StateUI : public CCmdUI {
public:
    // Stays -1 if the handler never calls Enable, which keeps "not decided" apart from "disabled".
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

struct Host {
    WToolDispatcher tools;
    TextView *view = nullptr;
};
// The window procedure is a plain callback and finds the fixture's host through this pointer. It
// is null outside a running test.
Host *g_host = nullptr;

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Host *host = g_host;
    // Messages sent during the window's creation arrive before the view exists, and those during
    // its destruction after the pointer is cleared; both go to the default procedure.
    if (host == nullptr || host->view == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
    // The casts to short keep the sign: with the mouse captured, a position left of or above the
    // window is negative, and 0xFFFB must become -5, not 65531.
    const POINT at = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    const UINT flags = static_cast<UINT>(wp);
    int handled = 0;
    switch (msg) {
        case WM_LBUTTONDOWN: handled = host->tools.OnButtonDown(host->view, flags, at); break;
        case WM_LBUTTONUP: handled = host->tools.OnButtonUp(host->view, flags, at); break;
        case WM_MOUSEMOVE: handled = host->tools.OnMouseMove(host->view, flags, at); break;
        // For key messages wParam holds the key code, not mouse flags, and lParam carries the
        // repeat count in its low word and the key flags in its high word.
        case WM_KEYDOWN: handled = host->tools.OnKeyDown(host->view, flags, LOWORD(lp), HIWORD(lp)); break;
        case WM_CHAR: handled = host->tools.OnChar(host->view, flags, LOWORD(lp), HIWORD(lp)); break;
        case WM_COMMAND:
            handled = host->tools.SelectToolByCommand(host->view, LOWORD(wp), 0);
            break;
        // Claims the erasing as done, so that no default painting touches what a tool has drawn.
        case WM_ERASEBKGND: return 1;
        default: break;
    }
    return handled ? 0 : ::DefWindowProcA(hwnd, msg, wp, lp);
}

using texttest::TextOf;

// Owns the window, the document and the sites around it. SetUp can stop half-way at a failed
// assertion and TearDown still runs, so the pointers start as null.
struct TextTool : graphics_fixture::Library {
    fmtest::Started fonts;
    graphics_fixture::HostDocument *doc = nullptr;
    std::vector<int> labels;
    TextAttributes *attributes = nullptr;
    doc_sites::DocSelection *selection = nullptr;
    Host host;
    WTextTool *tool = nullptr;
    HWND hwnd = nullptr;

    void SetUp() override {
        Library::SetUp();
        ASSERT_TRUE(fonts.ok());
        WGeoText::InitTextEnvironment(nullptr);
        ASSERT_NE(WGeoText::GetTextEnvironment(), nullptr);
        // The attribute and selection sites both point at this document and write to the one list
        // of labels, so the list shows their steps in the order they happened.
        doc = new graphics_fixture::HostDocument;
        attributes = new TextAttributes(doc, &labels);
        selection = new doc_sites::DocSelection(doc, &labels);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "NorvaTextToolView";
        wc.hCursor = nullptr;  // the tools set the cursor
        ::RegisterClassA(&wc);
        // A popup without a frame at the screen's corner: its client area is exactly kSize square,
        // and being topmost keeps other windows from covering the pixels read back. The pointer is
        // then parked outside it, so that no real mouse movement mixes with the scripted one.
        hwnd = ::CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ::SetCursorPos(kSize + 100, kSize + 100);
        host.view = new TextView(hwnd, attributes, selection);
        // From here on, dispatched messages reach the tools.
        g_host = &host;
        tool = new WTextTool;
        TextFormatRecord defaults;
        // Zeroed first, so that the mask and the size are the only values the default format
        // carries.
        std::memset(&defaults, 0, sizeof defaults);
        defaults.groupMask = 0x400;
        defaults.font.size = kDefaultSize;
        tool->SetDefaultAttributes(&defaults);
        // A handler without behaviour of its own, there to be switched to: leaving the text tool
        // is what ends an edit in many of these tests.
        host.tools.RegisterTool(host.view, kSelectTool, new WToolHandler);
        host.tools.RegisterTool(host.view, WTEXT_TOOL_COMMAND, tool);
    }
    void TearDown() override {
        // The tool is left while the view, window and document still exist, because leaving ends a
        // running edit and may hand its text over.
        host.tools.Leave(host.view);
        host.tools.ClearToolStack(host.view);
        host.tools.DeleteRegisteredTools();
        Pump();
        // Cleared after the last Pump and before the window is destroyed, so that the closing
        // messages no longer reach the deleted tools.
        g_host = nullptr;
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
        delete host.view;
        delete attributes;
        delete selection;
        // After both sites, which point at the document, and before the text environment its texts
        // were made with is closed.
        if (doc != nullptr) graphics_fixture::HostDocument::Destroy(doc);
        WGeoText::ExitTextEnvironment();
        Library::TearDown();
    }

    // Takes posted messages but leaves real mouse and keyboard input and painting in the queue,
    // which would disturb the script. TranslateMessage is not called, so a posted key-down creates
    // no character message: Key and Type each deliver just what they post, and one Backspace
    // deletes once.
    void Pump() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) ::DispatchMessageA(&msg);
    }
    void Post(UINT msg, WPARAM wp, LPARAM lp) { ::PostMessageA(hwnd, msg, wp, lp); }
    // Both messages are queued before either is handled, as in a quick click, and the call returns
    // when the tool has dealt with them.
    void Click(POINT at) {
        const LPARAM lp = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        Post(WM_LBUTTONDOWN, MK_LBUTTON, lp);
        Post(WM_LBUTTONUP, 0, lp);
        Pump();
    }
    void Type(const char *chars) {
        // The cast to BYTE keeps characters above 127 from being sign-extended into a huge
        // character code.
        for (const char *c = chars; *c; ++c) Post(WM_CHAR, static_cast<BYTE>(*c), 1);
        Pump();
    }
    void Key(UINT key) {
        Post(WM_KEYDOWN, key, 1);
        Pump();
    }
    // A failed assertion here returns from this helper only, and the calling test goes on.
    void UseTextTool() {
        Post(WM_COMMAND, WTEXT_TOOL_COMMAND, 0);
        Pump();
        ASSERT_EQ(host.tools.GetActiveTool(), tool);
    }
    void UseSelectTool() {
        Post(WM_COMMAND, kSelectTool, 0);
        Pump();
    }
    // A text object of the document with the default size, its text at the world point.
    WGraphicText *AddText(const char *chars, POINT world) {
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(world, CString(chars));
        TextFormatRecord size;
        std::memset(&size, 0, sizeof size);
        size.groupMask = 0x400;
        size.font.size = kDefaultSize;
        geometry->ApplyTextFormat(&size);
        auto *text = new WGraphicText(geometry);
        doc->Add(text);
        return text;
    }
    // Converts to window pixels, where top is the smaller y. Callers rely on that when they
    // measure heights or aim the mouse inside the box.
    RECT DeviceBounds(WGeoShape *geometry) {
        RECT r;
        geometry->GetBounds(&r);
        host.view->WorldToDeviceRect(&r);
        return r;
    }
    WGeoText *ObjectText(int i) {
        auto *object = static_cast<WGraphicText *>(doc->root->GetChild(i));
        return object->GetTextGeometry();
    }
    // Gives 1 or 0 for a command the tool enables or disables, and -1 when the tool does not
    // answer for it.
    int Enabled(UINT id) {
        StateUI ui;
        ui.m_nID = id;
        return tool->UpdateCommandUI(&ui) ? ui.enabled : -1;
    }
    std::vector<uint32_t> Pixels() {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kSize;
        // A negative height stores the rows from the top down, so pixel (x, y) of the window is
        // element y * kSize + x. At 32 bits a pixel the rows need no padding.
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
        // Read only after GdiFlush, because GDI may hold back the copy, and copied out before the
        // bitmap that owns the memory is deleted.
        const auto *p = static_cast<const uint32_t *>(bits);
        std::vector<uint32_t> out(p, p + static_cast<size_t>(kSize) * kSize);
        // The fourth byte carries no colour and may hold anything, so it is masked out before
        // pictures are compared.
        for (uint32_t &v : out) v &= 0x00FFFFFFu;
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::DeleteObject(bmp);
        return out;
    }
    void FillWhite() {
        HDC dc = ::GetDC(hwnd);
        RECT all = {0, 0, kSize, kSize};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::ReleaseDC(hwnd, dc);
    }
    static void SaveBmp(const char *name, const std::vector<uint32_t> &px) {
        FILE *f = std::fopen(name, "wb");
        // A file that cannot be opened is passed over: the picture is for looking at, and no check
        // depends on it.
        if (f == nullptr) return;
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof ih;
        ih.biWidth = kSize;
        ih.biHeight = -kSize;
        ih.biPlanes = 1;
        ih.biBitCount = 32;
        fh.bfType = 0x4D42;
        // The pixels follow the two headers directly, at byte 14 + 40 = 54. There is no colour
        // table at 32 bits a pixel.
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = static_cast<DWORD>(fh.bfOffBits + px.size() * 4);
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&ih, sizeof ih, 1, f);
        std::fwrite(px.data(), 4, px.size(), f);
        std::fclose(f);
    }
};

TEST_F(TextTool, TypingInEmptySpaceMakesANewTextWithTheDefaults) {
    UseTextTool();
    EXPECT_TRUE(WTextTool::IsTextToolActive());
    Click(POINT{40, 120});
    ASSERT_TRUE(tool->IsEditing());
    EXPECT_EQ(tool->IsNewText(), 1);
    Type("Hi!");
    EXPECT_EQ(doc->root->GetChildCount(), 0) << "nothing is made while typing";

    // The picture of the edited text, drawn by the tool's feedback.
    FillWhite();
    // Read back from the window instead of assumed, so that only pixels the feedback really
    // changes are counted below.
    const std::vector<uint32_t> white = Pixels();
    {
        // The inner block ends the drawing context before the window's pixels are read.
        WViewDrawContext ctx(host.view);
        host.tools.DrawFeedback(host.view, ctx.Get());
    }
    const std::vector<uint32_t> drawn = Pixels();
    SaveBmp("texttool.bmp", drawn);
    const RECT box = DeviceBounds(tool->GetEditedText());
    // Glyphs in the text's colour, the caret in black.
    int inside = 0, outside = 0, caret = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t px = drawn[y * kSize + x];
            if (px == white[y * kSize + x]) continue;
            // Black is counted as caret wherever it lies, so these pixels do not take part in the
            // check against the text's box.
            if (px == 0) {
                ++caret;
                continue;
            }
            // Two pixels of margin allow for glyph edges that reach slightly past the computed
            // bounds.
            const bool in = x >= box.left - 2 && x <= box.right + 2 && y >= box.top - 2 && y <= box.bottom + 2;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 20) << "the glyphs are drawn";
    EXPECT_EQ(outside, 0) << "nothing away from the text";
    EXPECT_GT(caret, 10) << "the caret is shown";
    // A wide tolerance, as the box height depends on the font's line height; it still tells a
    // wrong scale, such as twice the size, from the right one.
    EXPECT_NEAR(box.bottom - box.top, 25, 12) << "18 points at 100 pixels to the inch";

    // Clicking away hands the text over as one new object.
    labels.clear();
    // This one click does two things: it commits "Hi!" and opens a new, empty edit at its own
    // position.
    Click(POINT{150, 30});
    ASSERT_EQ(labels, std::vector<int>{62517});
    ASSERT_EQ(doc->root->GetChildCount(), 1);
    WGeoText *made = ObjectText(0);
    EXPECT_EQ(TextOf(made->GetTextObject()), "Hi!");
    TextFormatRecord format;
    std::memset(&format, 0, sizeof format);
    ASSERT_TRUE(GetTextRangeFormat(made->GetTextObject(), &format, 1, 0, -1, 0));
    // Read from the stored text, which shows that the defaults given to the tool in SetUp
    // travelled with the typed characters into the document.
    EXPECT_EQ(format.font.size, kDefaultSize);
    RECT b;
    made->GetBounds(&b);
    // The smaller of both sides is taken, so the check does not depend on how the bounds are
    // ordered. The text may start within 4 pixels of x = 40.
    EXPECT_NEAR(std::min(b.left, b.right), 40 * kUnitsPerPixel, 4 * kUnitsPerPixel) << "at the click";
    // The second click started an empty text, which leaving drops.
    EXPECT_TRUE(tool->IsEditing());
    UseSelectTool();
    EXPECT_FALSE(WTextTool::IsTextToolActive());
    EXPECT_EQ(doc->root->GetChildCount(), 1);
    EXPECT_EQ(labels, std::vector<int>{62517});
}

TEST_F(TextTool, ClicksWithoutTypingCreateNothing) {
    UseTextTool();
    labels.clear();
    // Each further click ends the empty edit of the one before, and the switch ends the last, so
    // three empty texts are dropped, none leaving an object or a label.
    Click(POINT{30, 60});
    Click(POINT{120, 150});
    Click(POINT{60, 30});
    UseSelectTool();
    EXPECT_EQ(doc->root->GetChildCount(), 0);
    EXPECT_TRUE(labels.empty());
}

// An existing text: typing replaces its geometry in one step; emptying it deletes the
// object in one step that undo takes back.
TEST_F(TextTool, EditedTextsGoBackAsOneStep) {
    // Typing "cd" at the end of "Abc" gives "Abccd" under label 62527. Three backspaces leave
    // nothing, and the object itself goes under label 62518.
    struct Case {
        const char *what;
        int backspaces;
        const char *typed;
        int label;
        const char *result;  // null: the object is gone
    } cases[] = {
        {"typed at the end", 0, "cd", 62527, "Abccd"},
        {"emptied", 3, "", 62518, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WGraphicText *object = AddText("Abc", POINT{20 * kUnitsPerPixel, 100 * kUnitsPerPixel});
        // Has to come before the tool is entered, since entering is when the tool looks for a
        // selected text.
        doc->selection->SelectObject(object, doc->root, 0);
        UseTextTool();  // entering with a selected text edits it
        ASSERT_TRUE(tool->IsEditing());
        EXPECT_EQ(tool->IsNewText(), 0);
        // Puts the caret behind the last character, so that typing appends and the backspaces eat
        // the text from its end.
        Key(VK_END);
        for (int i = 0; i < c.backspaces; ++i) Key(VK_BACK);
        Type(c.typed);
        // Drops whatever was noted so far; only the label made by ending the edit may be left for
        // the comparison.
        labels.clear();
        UseSelectTool();
        EXPECT_EQ(labels, std::vector<int>{c.label});
        if (c.result != nullptr) {
            ASSERT_EQ(doc->root->GetChildCount(), 1);
            EXPECT_EQ(TextOf(ObjectText(0)->GetTextObject()), c.result);
        } else {
            EXPECT_EQ(doc->root->GetChildCount(), 0);
        }
        // One undo must restore "Abc" completely, in the emptied case including the object, so the
        // edit cannot have been split into several steps.
        ASSERT_EQ(doc->history->Undo(), 1);
        ASSERT_EQ(doc->root->GetChildCount(), 1);
        EXPECT_EQ(TextOf(ObjectText(0)->GetTextObject()), "Abc");
        // The history goes first, so that no step still refers to the object, then the selection
        // lets go of it, and last it is taken out and released. The next case counts on finding an
        // empty document.
        doc->history->RemoveAll();
        WGraphicObject *child = doc->root->GetChild(0);
        doc->selection->SelectObject(nullptr, nullptr, 0);
        doc->root->RemoveChild(child);
        child->Release();
    }
}

TEST_F(TextTool, IBeamOnlyOverTheEditedText) {
    // System cursors are shared, so loading this one yields the same handle the tool sets, and
    // comparing handles is enough.
    const HCURSOR ibeam = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32513));
    UseTextTool();
    Post(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    Pump();
    EXPECT_NE(::GetCursor(), ibeam) << "nothing edited";
    Click(POINT{30, 120});
    Type("Wide text");
    const RECT box = DeviceBounds(tool->GetEditedText());
    // Makes sure there is a box wide enough to aim at; otherwise the points inside and outside
    // could coincide.
    ASSERT_GT(box.right - box.left, 10);
    // The order matters: the pointer starts inside, leaves and comes back, so the cursor has to be
    // changed in both directions. The outside points lie 15 pixels off, clear of any tolerance at
    // the edge.
    struct {
        const char *what;
        POINT at;
        bool ibeam;
    } moves[] = {
        {"inside", {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, true},
        {"right of it", {box.right + 15, (box.top + box.bottom) / 2}, false},
        {"above it", {(box.left + box.right) / 2, box.top - 15}, false},
        {"inside again", {box.left + 3, box.bottom - 3}, true},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.what);
        Post(WM_MOUSEMOVE, 0, MAKELPARAM(m.at.x, m.at.y));
        Pump();
        EXPECT_EQ(::GetCursor() == ibeam, m.ibeam);
    }
}

TEST_F(TextTool, EditCommandsFollowTheText) {
    // Not editing: every command of the table is taken and does nothing.
    for (UINT id : {57632u, 57634u, 57635u, 57636u, 57637u, 57641u, 57643u, 57644u, 53400u, 53420u, 59904u})
        EXPECT_EQ(tool->ExecuteCommand(host.view, id), 1) << id;
    // An identifier outside the tool's table is refused, so that others may handle it.
    EXPECT_EQ(tool->ExecuteCommand(host.view, 57600), 0);
    // The tool takes these two commands when they are executed but gives no state for them, unlike
    // 57632, which it answers as disabled.
    EXPECT_EQ(Enabled(53420), -1) << "not answered";
    EXPECT_EQ(Enabled(59904), -1);
    EXPECT_EQ(Enabled(57632), 0);
    CString name;
    EXPECT_EQ(tool->GetUndoText(name), 0);

    UseTextTool();
    Click(POINT{30, 120});
    // The edit is running now but holds no characters, so there is nothing to delete, while 53400
    // is already available.
    EXPECT_EQ(Enabled(57632), 0) << "delete: empty text";
    EXPECT_EQ(Enabled(53400), 1);
    Type("ab");
    EXPECT_EQ(Enabled(57632), 1) << "delete: a caret in a non-empty text";
    EXPECT_EQ(Enabled(57634), 0) << "copy: no selection";
    EXPECT_EQ(Enabled(57636), 1);
    EXPECT_EQ(Enabled(57643), 1) << "undo: typing";
    EXPECT_EQ(tool->GetUndoText(name), 1);
    EXPECT_FALSE(name.IsEmpty());
    // Redo becomes available only after something was undone, as the check after the undo below
    // shows.
    EXPECT_EQ(Enabled(57644), 0);

    // Delete without a selection takes the character before the caret; undo takes
    // back at least the delete (the engine may merge it with the typing before).
    EXPECT_EQ(tool->ExecuteCommand(host.view, 57632), 1);
    EXPECT_EQ(TextOf(tool->GetEditedText()->GetTextObject()), "a");
    EXPECT_EQ(tool->ExecuteCommand(host.view, 57643), 1);
    EXPECT_NE(TextOf(tool->GetEditedText()->GetTextObject()), "a") << "undone";
    EXPECT_EQ(Enabled(57644), 1);
    EXPECT_EQ(tool->ExecuteCommand(host.view, 57644), 1);
    EXPECT_EQ(TextOf(tool->GetEditedText()->GetTextObject()), "a") << "redone";
}

// ---- find and replace ----

struct FindCase {
    const char *what;
    const char *text;
    // The same value picks the control pressed and the kind of check: for IDOK the places found
    // are compared and result stays null, otherwise the text after the presses is compared.
    UINT button;  // IDOK find next, psh1 replace, psh2 replace all
    const char *search;
    const char *replacement;
    bool matchCase;
    int presses;
    const char *result;
};

TEST_F(TextTool, FindDialogOnTheEditedText) {
    UseTextTool();
    // In "banana" the three matches give b-aa-n-aa-n-aa, so an inserted "aa" is not searched again
    // in the same pass. A second press is a new pass: "aXa" becomes "aaXaa", then "aaaaXaaaa".
    // With case on, "Aa bA" has one match and gives "Ao bA".
    const FindCase cases[] = {
        {"replace all, the replacement holds the search", "banana", psh2, "a", "aa", false, 1, "baanaanaa"},
        {"replace all twice is two passes", "aXa", psh2, "a", "aa", false, 2, "aaaaXaaaa"},
        {"replace all, case off", "Aa bA", psh2, "a", "o", false, 1, "oo bo"},
        {"replace all, case on", "Aa bA", psh2, "a", "o", true, 1, "Ao bA"},
        {"find next, case off, finds both cases", "xAxa", IDOK, "a", "", false, 2, nullptr},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Opens a new empty text each round; the previous round emptied its own, so this click
        // adds nothing to the document.
        Click(POINT{20, 150});
        Type(c.text);
        ASSERT_EQ(tool->ExecuteCommand(host.view, WTEXT_CMD_REPLACE), 1);
        CFindReplaceDialog *dialog = tool->GetFindDialog();
        ASSERT_NE(dialog, nullptr);
        // The handle is kept apart from the dialog object, because it is still tested after the
        // tool has given the object up.
        HWND dlg = dialog->m_hWnd;
        ASSERT_TRUE(::IsWindow(dlg));
        EXPECT_EQ(::GetWindow(dlg, GW_OWNER), tool->GetFindOwner());
        EXPECT_FALSE(::IsWindowVisible(tool->GetFindOwner())) << "the owner stays hidden";
        // While the dialog is open, the command that would open another one is disabled.
        EXPECT_EQ(Enabled(WTEXT_CMD_FIND), 0) << "one dialog";
        for (int id : {chx1, rad1, rad2, grp1})
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, id))) << "hidden control " << id;
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, chx2))) << "match case shown";

        ::SetDlgItemTextA(dlg, edt1, c.search);
        ::SetDlgItemTextA(dlg, edt2, c.replacement);
        ::SendDlgItemMessageA(dlg, chx2, BM_SETCHECK, c.matchCase ? BST_CHECKED : BST_UNCHECKED, 0);
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(edt1, EN_CHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, edt1)));
        TextObject *text = tool->GetEditedText()->GetTextObject();
        if (c.button == IDOK) {
            // From the caret at the end nothing follows; from the start both forms.
            Key(VK_HOME);
            std::vector<int32_t> hits;
            for (int i = 0; i < c.presses; ++i) {
                ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDOK)));
                // Messages sent to the dialog are handled before the call returns, so the match is
                // already selected. The smaller of both ends is its first character, whichever way
                // it was selected: in "xAxa" that is 1, then 3.
                hits.push_back(std::min(text->editState->selection.anchorChar, text->editState->selection.caretChar));
            }
            EXPECT_EQ(hits, (std::vector<int32_t>{1, 3}));
        } else {
            for (int i = 0; i < c.presses; ++i)
                ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dlg, c.button)));
            // Checked on the text still being edited, before anything is handed to the document.
            EXPECT_EQ(TextOf(text), c.result);
        }
        EXPECT_STREQ(static_cast<LPCSTR>(tool->GetFindText()), c.search);

        // Cancel closes the dialog; its hidden owner goes with the next messages.
        const HWND owner = tool->GetFindOwner();
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // Unlike Pump, this loop takes every kind of message in the queue.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        EXPECT_EQ(tool->GetFindDialog(), nullptr);
        EXPECT_FALSE(::IsWindow(dlg));
        EXPECT_FALSE(::IsWindow(owner));
        EXPECT_EQ(Enabled(WTEXT_CMD_FIND), 1);
        // Empty the text, so that clicking away makes nothing.
        for (int i = 0; i < 20 && GetTextCharCount(tool->GetEditedText()->GetTextObject(), -1) > 0; ++i) {
            Key(VK_END);
            Key(VK_BACK);
        }
        ASSERT_EQ(GetTextCharCount(tool->GetEditedText()->GetTextObject(), -1), 0)
            << TextOf(tool->GetEditedText()->GetTextObject());
    }
    UseSelectTool();
    // Every case emptied its text, so none of the clicks or the final switch may have made an
    // object.
    EXPECT_EQ(doc->root->GetChildCount(), 0);
}

// The dialog kept open across sessions: requests while nothing is edited do nothing,
// and the tool's end takes the dialog and its owner with it.
TEST_F(TextTool, FindDialogOutlivesTheSessionNotTheTool) {
    UseTextTool();
    Click(POINT{20, 150});
    Type("abc");
    ASSERT_EQ(tool->ExecuteCommand(host.view, WTEXT_CMD_FIND), 1);
    HWND dlg = tool->GetFindDialog()->m_hWnd;
    HWND owner = tool->GetFindOwner();
    // The find form has no field for a replacement, which tells it from the replace form used in
    // the test above.
    EXPECT_EQ(::GetDlgItem(dlg, edt2), nullptr) << "find only";
    for (int id : {chx1, rad1, rad2, grp1})
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, id))) << "hidden control " << id;
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, chx2))) << "match case shown";
    // Commits "abc" directly, without a click or a tool switch, so no new edit starts and the
    // dialog is left without a text to search.
    tool->EndEditing(host.view);
    ASSERT_FALSE(tool->IsEditing());
    ::SetDlgItemTextA(dlg, edt1, "b");
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(edt1, EN_CHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, edt1)));
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDOK)));
    EXPECT_TRUE(::IsWindow(dlg)) << "still open";
    // The one label comes from committing "abc"; pressing find with nothing edited must add no
    // second one.
    EXPECT_EQ(labels, std::vector<int>{62517});
    host.tools.Leave(host.view);
    // Deletes the tool while its dialog is still open. The window checks below follow without
    // pumping, so dialog and owner must be gone when this call returns.
    host.tools.DeleteRegisteredTools();
    // The dispatcher deleted the object, so the fixture's pointer must not be used any more.
    // TearDown works through the dispatcher and does not need it.
    tool = nullptr;
    EXPECT_FALSE(::IsWindow(dlg));
    EXPECT_FALSE(::IsWindow(owner));
}

}  // namespace
