// The print preview control on a stand-in print dialog: a host window with its page table
// ("PTA" keys and the page data block) and the layout, separations and options pages from
// templates of this folder, the control placed as item 5055 and given the job with WM_USER.
// Screenshots of 1x1 and 2x2 sheets go to preview_*.bmp with their parameters, which
// preview_check.py compares with its own port of the mapping; the rest is checked here:
// drags and the boxes they write, the minimum size and the printable area, the rubber band,
// the ruler stops and gaps, and the road of page pictures with and without "BadPreview".
// The Python check also compares the magenta plate with the colour picture and the page
// picture with Ghostscript's rendering of the same page's PostScript.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/colourenv.h"
#include "graphics/colour/colour.h"
#include "base/base.h"
#include "ui/controls/controls.h"
#include "graphics/gdi/gdi.h"
#include "ui/print/dialogs/layoutpage.h"
#include "testsupport/msgboxes.h"
#include "ui/print/dialogs/preview.h"
#include "print/job/job.h"
#include "ui/print/dialogs/printoptions.h"
#include "ui/print/printjobdrv.h"
#include "testsupport/psjobtest.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

constexpr int32_t kInch = 254000;
constexpr int kLayoutTemplate = 100, kSeparationsTemplate = 101, kOptionsTemplate = 102;
const int32_t kKeys[3] = {1, 2, 3};

colourtest::ColourConfig *g_config = nullptr;

struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        ASSERT_TRUE(pstest::InstallProlog(g_config->data()));
        colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
    }
    void TearDown() override { delete g_config; }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}

void Settings(const std::string &text) { colourtest::WriteFile(PrnIni(), text.data(), text.size()); }

// Each page: a cyan band over its top third and a magenta square low on the left.
std::vector<int> g_drawn;  // the pages drawn, in order
int DrawPage(void *front, int page, int, PrintJob *) {
    g_drawn.push_back(page);
    UdxFront *ctx = static_cast<UdxFront *>(front);
    OutlineRecord none;
    std::memset(&none, 0, sizeof none);
    none.flags = 1;
    auto fill = [&](const WorldRect &r, const ClrColor &colour) {
        const FillRecord f = pstest::Uniform(colour);
        UdxStyle style = {&f, &none, nullptr, nullptr, nullptr};
        POINT points[5] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}};
        const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
        UdxPolyCurve(ctx, &style, 5, points, nodes, &r, nullptr);
    };
    fill({-2 * kInch, 3 * kInch, 2 * kInch, kInch}, pstest::Cmyk(100, 0, 0, 0));
    fill({-3 * kInch / 2, -kInch / 2, 0, -2 * kInch}, pstest::Cmyk(0, 100, 0, 0));
    return 1;
}

// Notifications the layout page receives from the control.
struct PageLog {
    std::vector<int> changed;  // ids of EN_CHANGE in order
    int helps = 0;
};
PageLog g_log;

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) g_log.changed.push_back(LOWORD(wParam));
    if (message == WM_HELP) ++g_log.helps;
    return FALSE;
}

// A job on letter paper with a quarter-inch unprintable border; pages are 4 by 6 inches.
struct Job {
    PrintJob handle;
    PrintJobRecord *r = nullptr;
    Job(int rows, int columns, int pages) {
        std::memset(&handle, 0, sizeof handle);
        r = PrintJobRecordNew();
        PrintJobSetHandleFields(&handle);
        handle.record = r;
        handle.drawPageProc = DrawPage;
        handle.documentPageCount = pages;
        handle.firstPage = 1;
        handle.lastPage = pages;
        r->flags &= ~PRINT_OUTPUT_MASK;
        r->firstPage = 1;
        r->lastPage = pages;
        r->layoutKind = 1;
        r->rows = rows;
        r->columns = columns;
        r->paperWidth = 85 * kInch / 10;
        r->paperHeight = 11 * kInch;
        r->printableWidth = r->paperWidth - kInch / 2;
        r->printableHeight = r->paperHeight - kInch / 2;
        r->printableOffsetX = r->printableOffsetY = kInch / 4;
        r->pageRect = {-2 * kInch, 3 * kInch, 2 * kInch, -3 * kInch};
        r->printOptions &= ~(1u << 23);
        r->autoMargins = 1;
        r->drawPageProc = DrawPage;
        PrintJobStart(r, &handle);
        r->handle = &handle;
        PrintBuildPageList(r, &handle);
        PrintPageEntry *entries = static_cast<PrintPageEntry *>(r->pageTable);
        for (int i = 0; i < r->pageCount; ++i) entries[i].pageExtent = r->pageRect;
        PrintAutoMargins(r);
        PrintRebuildLayout(r);
    }
    ~Job() {
        PrintJobEnd(r);
        PrintJobRecordFree(r);
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    PreviewState *state() { return static_cast<PreviewState *>(r->dialogState); }
};

// The stand-in print dialog: a host window with three pages and the page table.
class Host {
public:
    explicit Host(Job &job) : job_(job) {
        WNDCLASSA host = {};
        host.lpfnWndProc = DefWindowProcA;
        host.hInstance = GetModuleHandleA(nullptr);
        host.cbWndExtra = 12;  // the data block's handle at index 8
        host.lpszClassName = "PreviewTestHost";
        RegisterClassA(&host);
        window_ = CreateWindowExA(0, "PreviewTestHost", "Print", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 560,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        const int templates[3] = {kLayoutTemplate, kSeparationsTemplate, kOptionsTemplate};
        for (int i = 0; i < 3; ++i)
            pages_[i] = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templates[i]), window_, PageProc, 0);
        PrintHostPages *block =
            static_cast<PrintHostPages *>(WinAllocData(window_, sizeof(PrintHostPages) + 2 * sizeof(HWND)));
        block->count = 3;
        HWND *windows = block->pages;
        for (int i = 0; i < 3; ++i) windows[i] = pages_[i];
        WinUnlockData(window_);
        SetPropA(window_, "PTA", const_cast<int32_t *>(kKeys));
        control_ = GetDlgItem(pages_[0], PREVIEW_CTRL_ID);
        if (control_) SendMessageA(control_, WM_USER, 0, reinterpret_cast<LPARAM>(job.r));
        PreviewState *s = job.state();
        if (s && PrintIsSimpleLayout(job.r)) {
            // The host's own start for the one-page layout: the page at its natural place.
            const WorldRect b = job.r->pageRect;
            s->natural = {job.r->paperWidth / 2 + b.left, job.r->paperHeight / 2 - b.top, job.r->paperWidth / 2 + b.right,
                          job.r->paperHeight / 2 - b.bottom};
            s->placed = s->natural;
        }
        Flush();
    }
    ~Host() {
        RemovePropA(window_, "PTA");
        WinFreeData(window_);
        DestroyWindow(window_);
        UnregisterClassA("PreviewTestHost", GetModuleHandleA(nullptr));
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    bool ok() const { return window_ && pages_[0] && control_; }
    HWND control() const { return control_; }
    HWND layoutPage() const { return pages_[0]; }
    void Flush() {
        InvalidateRect(control_, nullptr, FALSE);
        UpdateWindow(control_);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    void Mouse(UINT message, POINT p, WPARAM keys = 0) {
        SendMessageA(control_, message, keys, MAKELPARAM(p.x, p.y));
    }
    void Drag(POINT from, POINT to, WPARAM keys = 0) {
        Mouse(WM_LBUTTONDOWN, from, keys | MK_LBUTTON);
        const POINT mid = {(from.x + to.x) / 2, (from.y + to.y) / 2};
        Mouse(WM_MOUSEMOVE, mid, keys | MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, to, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, to, keys);
        Flush();
    }
    int Box(int id) const { return static_cast<int>(GetDlgItemInt(pages_[0], id, nullptr, TRUE)); }

    // The control's client area as it is on the display, as a 24-bit bottom-up BMP, and the
    // values preview_check.py needs to map the sheet itself.
    void Screenshot(const char *name) {
        RECT client;
        GetClientRect(control_, &client);
        const int w = client.right, h = client.bottom;
        HDC dc = GetDC(control_);
        HDC memory = CreateCompatibleDC(dc);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void *bits = nullptr;
        HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const int stride = (w * 3 + 3) & ~3;
        std::string path = pstest::WorkPath(name);
        std::ofstream out(path + ".bmp", std::ios::binary);
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + stride * h;
        out.write(reinterpret_cast<const char *>(&file), sizeof file);
        out.write(reinterpret_cast<const char *>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char *>(bits), stride * h);
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        ReleaseDC(control_, dc);

        PrintJobRecord *r = job_.r;
        PreviewState *s = job_.state();
        RECT corner = {0, 0, 0, 0};
        RulerGetWindowRect(s->rulers, RULER_CORNER, &corner);
        std::ofstream values(path + ".txt");
        values << "client " << w << " " << h << "\n";
        values << "corner " << std::max(corner.right, corner.bottom) << "\n";
        values << "paper " << r->paperWidth << " " << r->paperHeight << "\n";
        values << "printable " << r->printableWidth << " " << r->printableHeight << "\n";
        // The cells of the first sheet, as the layout gives them (sheet coordinates).
        PrintLayout walk = *static_cast<PrintLayout *>(r->layout);
        walk.positionCounter = 0;
        PrintPosition pos;
        while (PrintLayoutNextPosition(&walk, &pos))
            if (pos.index >= 0) {
                const WorldRect c = PrintIsSimpleLayout(r)
                                        ? WorldRect{s->placed.left - r->paperWidth / 2, r->paperHeight / 2 - s->placed.top,
                                                    s->placed.right - r->paperWidth / 2,
                                                    r->paperHeight / 2 - s->placed.bottom}
                                        : pos.cell;
                values << "cell " << c.left << " " << c.top << " " << c.right << " " << c.bottom << "\n";
            }
    }

private:
    Job &job_;
    HWND window_ = nullptr;
    HWND pages_[3] = {};
    HWND control_ = nullptr;
};

POINT Centre(const RECT &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Sheet units per device pixel of the control's mapping.
double UnitsPerPixel(Job &job, Host &host) {
    RECT client;
    GetClientRect(host.control(), &client);
    RECT corner = {0, 0, 0, 0};
    RulerGetWindowRect(job.state()->rulers, RULER_CORNER, &corner);
    PreviewMapping m;
    PreviewComputeMapping(job.r, 0, std::max(corner.right, corner.bottom), client.right, client.bottom, &m);
    return static_cast<double>(m.ext) / m.viewport;
}

TEST(Preview, ShowsTheSheetWhereTheMappingPutsIt) {
    testsupport::MessageBoxRecorder boxes;
    struct Case {
        const char *name;
        int rows, columns, pages;
    };
    for (const Case &c : {Case{"preview_1x1", 1, 1, 1}, Case{"preview_2x2", 2, 2, 4}}) {
        SCOPED_TRACE(c.name);
        Job job(c.rows, c.columns, c.pages);
        Host host(job);
        ASSERT_TRUE(host.ok());
        PreviewState *s = job.state();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->itemCount, c.rows * c.columns) << "one item per page of the sheet";
        host.Screenshot(c.name);
    }
}

// Painting selects the job's palette: its palette context is realised by the first paint.
TEST(Preview, PaintsThroughTheJobsPalette) {
    testsupport::MessageBoxRecorder boxes;
    Job job(1, 1, 1);
    PalContext *colours = PalOpenContext(nullptr, nullptr, 0);
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->realised, 0);
    job.r->colourContext = colours;
    {
        Host host(job);
        ASSERT_TRUE(host.ok());
        RedrawWindow(host.control(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(colours->realised, 1);
    }
    job.r->colourContext = nullptr;
    PalCloseContext(colours);
}

TEST(Preview, DragsWriteTheBoxesAndKeepTheLimits) {
    testsupport::MessageBoxRecorder boxes;
    Job job(1, 1, 1);
    Host host(job);
    ASSERT_TRUE(host.ok());
    PreviewState *s = job.state();
    ASSERT_EQ(s->itemCount, 1);
    const double unit = UnitsPerPixel(job, host);
    for (int id : {LAYOUT_LEFT, LAYOUT_TOP, LAYOUT_WIDTH, LAYOUT_HEIGHT}) EnableWindow(GetDlgItem(host.layoutPage(), id), TRUE);

    // The body moves the page; left and top go to their boxes.
    const WorldRect start = s->placed;
    RECT d = s->items[0].deviceRect;
    g_log.changed.clear();
    host.Drag(Centre(d), POINT{Centre(d).x + 20, Centre(d).y + 10});
    EXPECT_NEAR(s->placed.left - start.left, 20 * unit, unit);
    EXPECT_NEAR(s->placed.top - start.top, 10 * unit, unit);
    EXPECT_EQ(s->placed.right - s->placed.left, start.right - start.left) << "a move keeps the size";
    EXPECT_EQ(host.Box(LAYOUT_LEFT), s->placed.left);
    EXPECT_EQ(host.Box(LAYOUT_TOP), s->placed.top);
    EXPECT_NE(std::find(g_log.changed.begin(), g_log.changed.end(), LAYOUT_LEFT), g_log.changed.end());
    EXPECT_NE(std::find(g_log.changed.begin(), g_log.changed.end(), LAYOUT_TOP), g_log.changed.end());

    // A corner keeps the proportions of the start rectangle.
    const WorldRect before = s->placed;
    d = s->items[0].deviceRect;
    g_log.changed.clear();
    host.Drag(POINT{d.right + 1, d.bottom + 1}, POINT{d.right - 30, d.bottom + 1});
    const double ratio0 = static_cast<double>(before.right - before.left) / (before.bottom - before.top);
    const double ratio = static_cast<double>(s->placed.right - s->placed.left) / (s->placed.bottom - s->placed.top);
    EXPECT_NEAR(ratio, ratio0, 0.01);
    EXPECT_LT(s->placed.right - s->placed.left, before.right - before.left);
    EXPECT_EQ(s->placed.left, before.left) << "the bottom-right corner keeps the top-left";
    EXPECT_EQ(host.Box(LAYOUT_WIDTH), s->placed.right - s->placed.left);
    EXPECT_EQ(host.Box(LAYOUT_HEIGHT), s->placed.bottom - s->placed.top);
    EXPECT_NE(std::find(g_log.changed.begin(), g_log.changed.end(), LAYOUT_WIDTH), g_log.changed.end());
    EXPECT_NE(std::find(g_log.changed.begin(), g_log.changed.end(), LAYOUT_HEIGHT), g_log.changed.end());

    // A move far to the right stops where the page still touches the printable area.
    d = s->items[0].deviceRect;
    host.Drag(Centre(d), POINT{Centre(d).x + 3000, Centre(d).y});
    const int32_t printableRight = job.r->paperWidth - (job.r->paperWidth - job.r->printableWidth) / 2;
    EXPECT_EQ(s->placed.left, printableRight);
}

TEST(Preview, DraggedSizesStayAboveTheMinimum) {
    testsupport::MessageBoxRecorder boxes;
    // An inch of paper, so that a pixel is finer than the minimum size.
    Job job(1, 1, 1);
    job.r->paperWidth = job.r->paperHeight = kInch;
    job.r->printableWidth = job.r->printableHeight = kInch - kInch / 10;
    job.r->pageRect = {-kInch / 4, kInch / 4, kInch / 4, -kInch / 4};
    static_cast<PrintPageEntry *>(job.r->pageTable)[0].pageExtent = job.r->pageRect;
    PrintRebuildLayout(job.r);
    Host host(job);
    ASSERT_TRUE(host.ok());
    PreviewState *s = job.state();
    ASSERT_EQ(s->itemCount, 1);
    const double unit = UnitsPerPixel(job, host);
    ASSERT_LT(unit, PREVIEW_MIN_SIZE / 2);
    struct Case {
        const char *name;
        bool rightEdge;
    };
    for (const Case &c : {Case{"right edge onto the left", true}, Case{"bottom edge onto the top", false}}) {
        SCOPED_TRACE(c.name);
        s->placed = s->natural;
        host.Flush();
        const RECT d = s->items[0].deviceRect;
        const int32_t size = c.rightEdge ? s->placed.right - s->placed.left : s->placed.bottom - s->placed.top;
        const int pixels = static_cast<int>(size / unit + 0.5);
        if (c.rightEdge) {
            const POINT edge = {d.right + 1, (d.top + d.bottom) / 2};
            host.Drag(edge, POINT{edge.x - pixels, edge.y});
            EXPECT_EQ(s->placed.right - s->placed.left, PREVIEW_MIN_SIZE);
            EXPECT_EQ(host.Box(LAYOUT_WIDTH), PREVIEW_MIN_SIZE);
        } else {
            const POINT edge = {(d.left + d.right) / 2, d.bottom + 1};
            host.Drag(edge, POINT{edge.x, edge.y - pixels});
            EXPECT_EQ(s->placed.bottom - s->placed.top, PREVIEW_MIN_SIZE);
        }
    }
}

TEST(Preview, RubberBandSelectsThePagesInside) {
    testsupport::MessageBoxRecorder boxes;
    Job job(2, 2, 4);
    Host host(job);
    ASSERT_TRUE(host.ok());
    PreviewState *s = job.state();
    ASSERT_EQ(s->itemCount, 4);
    RECT all = s->items[0].deviceRect;
    for (int i = 1; i < s->itemCount; ++i) UnionRect(&all, &all, &s->items[i].deviceRect);
    // A click on the paper outside the pages clears the selection and starts the band.
    host.Drag(POINT{all.left - 12, all.top - 12}, POINT{all.right + 12, (all.top + all.bottom) / 2 + 1});
    int selected = 0;
    for (int i = 0; i < s->itemCount; ++i) selected += s->items[i].selected;
    EXPECT_EQ(selected, 2) << "the upper row lies wholly inside the band";
    EXPECT_GE(s->currentItem, 0);
    // A click on one page selects it alone.
    host.Drag(Centre(s->items[3].deviceRect), Centre(s->items[3].deviceRect));
    selected = 0;
    for (int i = 0; i < s->itemCount; ++i) selected += s->items[i].selected;
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(s->currentItem, 3);
}

TEST(Preview, RulersShowTheGridAndGiveBackTheGaps) {
    testsupport::MessageBoxRecorder boxes;
    {
        Job job(1, 1, 1);
        Host host(job);
        ASSERT_TRUE(host.ok());
        RulerStopList horz = {}, vert = {};
        RulerGetHorzStops(job.state()->rulers, &horz);
        RulerGetVertStops(job.state()->rulers, &vert);
        EXPECT_EQ(horz.count, 0);
        EXPECT_EQ(vert.count, 0);
    }
    Job job(2, 3, 6);
    Host host(job);
    ASSERT_TRUE(host.ok());
    HRULER rulers = job.state()->rulers;
    RulerStopList horz = {}, vert = {};
    ASSERT_EQ(RulerGetHorzStops(rulers, &horz), 1);
    ASSERT_EQ(RulerGetVertStops(rulers, &vert), 1);
    EXPECT_EQ(horz.count, 3);
    EXPECT_EQ(vert.count, 2);
    EXPECT_EQ(horz.pairs[0][1], job.r->gapX);
    EXPECT_EQ(horz.pairs[2][1], 0) << "the last gap is 0";
    // A stop moved on the horizontal ruler: its gap becomes the layout's.
    horz.pairs[0][1] = job.r->gapX + kInch / 8;
    const int32_t gap = horz.pairs[0][1];
    RulerSetHorzStops(rulers, &horz);
    SendMessageA(host.control(), RULER_NOTIFY_MESSAGE, MAKEWPARAM(PREVIEW_RULER_NOTIFY_ID, RULER_EV_STOP_END),
                 reinterpret_cast<LPARAM>(rulers));
    host.Flush();
    EXPECT_EQ(job.r->gapX, gap);
    EXPECT_EQ(job.state()->rulersDirty, 0) << "the stops were rebuilt at the paint";
}

TEST(Preview, PicturesKeepTheFormTheyWereMadeIn) {
    testsupport::MessageBoxRecorder boxes;
    struct Case {
        const char *name;
        int badPreview;
        int32_t form;
    };
    for (const Case &c : {Case{"stretching display", 0, PREVIEW_PICTURE_BITMAP},
                          Case{"BadPreview", 1, PREVIEW_PICTURE_PACKED}}) {
        SCOPED_TRACE(c.name);
        Settings(c.badPreview ? "[Config]\r\nBadPreview=1\r\n" : "");
        Job job(1, 1, 1);
        job.r->printOptions |= (1u << 23) | (1u << 24);  // show contents in colour
        job.r->plateFilter = 5;
        Host host(job);
        ASSERT_TRUE(host.ok());
        PreviewState *s = job.state();
        ASSERT_NE(s->pictures, nullptr);
        int made = 0;
        for (const PreviewPicture &p : s->pictures[0].slots)
            if (p.form != PREVIEW_PICTURE_NONE) {
                ++made;
                EXPECT_EQ(p.form, c.form);
                EXPECT_EQ(p.bits.left, 0);
                EXPECT_GT(p.bits.right, 1);
            }
        EXPECT_EQ(made, 1) << "one picture for the plate and drawing flag in use";
        host.Screenshot(c.badPreview ? "preview_bad" : "preview_contents");
        // A cached picture is drawn again without rendering anew.
        void *first = nullptr;
        for (const PreviewPicture &p : s->pictures[0].slots)
            if (p.form != PREVIEW_PICTURE_NONE) first = p.picture;
        host.Flush();
        bool same = false;
        for (const PreviewPicture &p : s->pictures[0].slots) same = same || (p.picture == first && first);
        EXPECT_TRUE(same);
    }
    // Pictures of both forms in one cache are each freed by their own form.
    Settings("[Config]\r\nBadPreview=1\r\n");
    Job job(1, 1, 1);
    job.r->printOptions |= (1u << 23) | (1u << 24);
    job.r->plateFilter = 5;
    Host host(job);
    ASSERT_TRUE(host.ok());
    Settings("");
    job.r->flags |= PRINT_FLAG_SELECTION;  // the second slot of the pair
    host.Flush();
    PreviewState *s = job.state();
    int packed = 0, bitmaps = 0;
    for (const PreviewPicture &p : s->pictures[0].slots) {
        packed += p.form == PREVIEW_PICTURE_PACKED;
        bitmaps += p.form == PREVIEW_PICTURE_BITMAP;
    }
    EXPECT_EQ(packed, 1);
    EXPECT_EQ(bitmaps, 1);
    PreviewReleasePictures(job.r);
    EXPECT_EQ(s->pictures, nullptr);
}

// The page pictures are drawn from the pre-pass's results: when the job discards them
// (a rerun of the pass, the job's end), the pictures go too and the next paint renders anew.
TEST(Preview, PicturesGoWithThePrePassTheyWereDrawnFrom) {
    testsupport::MessageBoxRecorder boxes;
    Settings("");
    Job job(1, 1, 1);
    job.r->printOptions |= (1u << 23) | (1u << 24);
    job.r->plateFilter = 5;
    ASSERT_EQ(PrintResourcePass(job.r, 1), 1);
    Host host(job);
    ASSERT_TRUE(host.ok());
    ASSERT_NE(job.state()->pictures, nullptr);
    PrintDiscardPrePass(job.r);
    EXPECT_EQ(job.state()->pictures, nullptr) << "pictures of the discarded pass are kept";
    host.Flush();
    ASSERT_NE(job.state()->pictures, nullptr);
    int made = 0;
    for (const PreviewPicture &p : job.state()->pictures[0].slots) made += p.form != PREVIEW_PICTURE_NONE;
    EXPECT_EQ(made, 1) << "the page rendered anew";
}

// The magenta plate in grey: the picture goes through the bitmap engine's grey, CMYK and
// RGB forms; preview_check.py compares it with the green channel of the colour picture.
TEST(Preview, MagentaPlateInGrey) {
    testsupport::MessageBoxRecorder boxes;
    Settings("");
    Job job(1, 1, 1);
    job.r->printOptions |= 1u << 23;
    job.r->plateFilter = 1;
    job.r->previewPlate = 1;
    const size_t bytes = sizeof(PsColourList) + 4 * sizeof(PsColourEntry);
    PsColourList *list = static_cast<PsColourList *>(std::calloc(1, bytes));
    list->count = 4;
    const ClrColor inks[4] = {pstest::Cmyk(100, 0, 0, 0), pstest::Cmyk(0, 100, 0, 0), pstest::Cmyk(0, 0, 100, 0),
                              pstest::Cmyk(0, 0, 0, 100)};
    for (int i = 0; i < 4; ++i) list->entries[i].colour = inks[i];
    job.r->engineState->colours = list;
    {
        Host host(job);
        ASSERT_TRUE(host.ok());
        PreviewState *s = job.state();
        ASSERT_NE(s->pictures, nullptr);
        const PreviewPicture &grey = s->pictures[0].slots[4];  // pair C, first slot
        EXPECT_NE(grey.form, PREVIEW_PICTURE_NONE);
        EXPECT_EQ(grey.key, 1);
        host.Screenshot("preview_magenta");
    }
    job.r->engineState->colours = nullptr;
    std::free(list);
}

std::string Title(const Host &host) {
    char text[512] = "";
    GetDlgItemTextA(host.layoutPage(), LAYOUT_PREVIEW_TITLE, text, sizeof text);
    return text;
}

// The title names the document, or the sheet when there are several, and the page or pages
// selected by the page's number in the handle's document kind.
TEST(Preview, TitleNamesTheSheetOrTheDocumentAndTheSelection) {
    testsupport::MessageBoxRecorder boxes;
    enum Select { OPENED, NONE, ONE, ALL };
    struct Case {
        const char *what;
        int rows, columns, pages, kind;
        Select select;
        const char *title;
    };
    const Case cases[] = {
        {"one page: always the one selected", 1, 1, 1, 0, OPENED, "world.nmp: Page 1 selected"},
        {"a sheet of four as opened: the first selected", 2, 2, 4, 0, OPENED, "world.nmp: Page 1 selected"},
        {"a sheet of four, none selected", 2, 2, 4, 0, NONE, "world.nmp"},
        {"a sheet of four, another selected", 2, 2, 4, 0, ONE, "world.nmp: Page 4 selected"},
        {"a sheet of four, all selected: the last found is current", 2, 2, 4, 0, ALL,
         "world.nmp: Page 4 and others selected"},
        {"two sheets, none selected", 2, 2, 8, 0, NONE, "Sheet 1 of 2"},
        {"two sheets, one selected, another kind", 2, 2, 8, 2, ONE, "Sheet 1 of 2: Sheet 4 selected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Job job(c.rows, c.columns, c.pages);
        lstrcpyA(job.r->documentName, "C:\\maps\\world.nmp");
        job.handle.documentKind = c.kind;
        Host host(job);
        ASSERT_TRUE(host.ok());
        PreviewState *s = job.state();
        RECT all = s->items[0].deviceRect;
        for (int i = 1; i < s->itemCount; ++i) UnionRect(&all, &all, &s->items[i].deviceRect);
        const POINT beside = {all.left - 12, all.top - 12};
        if (c.select == NONE) host.Drag(beside, beside);
        if (c.select == ONE) host.Drag(Centre(s->items[3].deviceRect), Centre(s->items[3].deviceRect));
        if (c.select == ALL) host.Drag(beside, POINT{all.right + 12, all.bottom + 12});
        host.Flush();
        EXPECT_EQ(Title(host), c.title);
    }
}

// What the context menu showed, read by a thread timer while it is open; the timer then
// chooses the item at `choose` (1-based, separators not counted) or, at 0, cancels.
struct MenuSeen {
    HWND control = nullptr;
    int choose = 0;
    bool shown = false;
    UINT states[5] = {};  // the items' MF_CHECKED and MF_GRAYED, in menu order
};
MenuSeen g_menu;

void CALLBACK OnMenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND window = FindWindowA("#32768", nullptr);
    g_menu.shown = window && IsWindowVisible(window);
    HMENU menu = window ? reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0)) : nullptr;
    const UINT ids[5] = {ID_PREVIEW_CONTENTS, ID_PREVIEW_COLOURS, ID_PREVIEW_LIVE_DRAG, ID_PREVIEW_PRINT, ID_PREVIEW_HELP};
    for (int i = 0; i < 5; ++i)
        g_menu.states[i] = menu ? GetMenuState(menu, ids[i], MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED) : 0xFFFF;
    if (g_menu.choose == 0) {
        EndMenu();
        return;
    }
    for (int i = 0; i < g_menu.choose; ++i) PostMessageA(g_menu.control, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(g_menu.control, WM_KEYDOWN, VK_RETURN, 0);
}

// The right button's menu shows the job's choices and carries out the one taken: page
// contents (and the page's check box), redraw while dragging (and the options page's
// option 14), help to the page; with the expanded view the dragging choice is grayed.
TEST(Preview, ContextMenuShowsTheChoicesAndCarriesThemOut) {
    testsupport::MessageBoxRecorder boxes;
    Settings("");
    const UINT C = MF_CHECKED, G = MF_GRAYED;
    struct Case {
        const char *what;
        bool contents, liveDrag, expanded;
        int choose;
        UINT states[5];
        bool contentsAfter, liveDragAfter;
        int helps;
    };
    const Case cases[] = {
        {"contents on", false, false, false, 1, {0, G, 0, 0, 0}, true, false, 0},
        {"contents off", true, false, false, 1, {C, 0, 0, 0, 0}, false, false, 0},
        {"dragging on", true, false, false, 3, {C, 0, 0, 0, 0}, true, true, 0},
        {"dragging off", true, true, false, 3, {C, 0, C, 0, 0}, true, false, 0},
        {"expanded view", false, true, true, 0, {0, G, G, 0, 0}, false, true, 0},
        {"help", true, false, false, 5, {C, 0, 0, 0, 0}, true, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Job job(1, 1, 1);
        if (c.contents) job.r->printOptions |= 1u << 23;
        job.r->plateFilter = 5;
        Host host(job);
        ASSERT_TRUE(host.ok());
        PreviewState *s = job.state();
        s->liveDrag = c.liveDrag;
        s->expandedView = c.expanded;
        job.r->optionsPageState[PRINT_OPTION_LIVE_DRAG] = c.liveDrag;
        g_log = PageLog();
        g_menu = MenuSeen();
        g_menu.control = host.control();
        g_menu.choose = c.choose;
        SetTimer(nullptr, 0, 200, OnMenuTimer);
        host.Mouse(WM_RBUTTONUP, Centre(s->items[0].deviceRect));
        host.Flush();
        ASSERT_TRUE(g_menu.shown);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g_menu.states[i], c.states[i]) << "item " << i + 1;
        EXPECT_EQ((job.r->printOptions & (1u << 23)) != 0, c.contentsAfter);
        EXPECT_EQ(IsDlgButtonChecked(host.layoutPage(), LAYOUT_PREVIEW_CONTENTS) == BST_CHECKED,
                  c.choose == 1 && c.contentsAfter);
        EXPECT_EQ(s->liveDrag != 0, c.liveDragAfter);
        EXPECT_EQ(job.r->optionsPageState[PRINT_OPTION_LIVE_DRAG], c.liveDragAfter ? 1 : 0);
        EXPECT_EQ(g_log.helps, c.helps);
    }
}

int g_progressEnds = 0;
int OnProgress(int percent, PrintJob *) {
    if (percent == -1) ++g_progressEnds;
    return 1;
}

// Print now prints the current sheet alone, without the job information sheet, from a
// copy: the job keeps its own settings, and the host hears the end of it.
TEST(Preview, PrintNowPrintsTheCurrentSheetAlone) {
    testsupport::MessageBoxRecorder boxes;
    Settings("");
    Job job(2, 2, 8);
    Host host(job);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(PreviewPrintNow(host.layoutPage(), nullptr), 0);
    HWND options = PrintTabPageByKey(GetParent(host.layoutPage()), 3);
    ASSERT_NE(options, nullptr);
    SetDlgItemInt(options, 7002, 100, FALSE);
    CheckDlgButton(options, 7003, BST_CHECKED);  // the job information sheet asked for
    const std::string path = pstest::WorkPath("preview_printnow.ps");
    DeleteFileA(path.c_str());
    HMMIO file = mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(file, nullptr);
    job.r->flags = (job.r->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_STREAM;
    job.r->output = file;
    job.handle.progressProc = OnProgress;
    g_progressEnds = 0;
    g_drawn.clear();
    EXPECT_EQ(PreviewPrintNow(host.layoutPage(), job.r), 1);
    mmioClose(file, 0);
    job.r->output = nullptr;
    // Every page once for the run's resource pass, the first sheet's pages once more.
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(std::count(g_drawn.begin(), g_drawn.end(), page), page <= 4 ? 2 : 1) << "page " << page;
    EXPECT_EQ(g_progressEnds, 1);
    EXPECT_EQ(job.r->currentSheetOnly, 0);
    EXPECT_NE(job.r->printOptions & (1u << 14), 0u) << "the page's choice stays the job's";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t ends = 0;
    for (size_t at = text.find(" @gs spg @gr"); at != std::string::npos; at = text.find(" @gs spg @gr", at + 1)) ++ends;
    EXPECT_EQ(ends, 0u) << "one sheet, without the information sheet after it";
}

// The page in PostScript, for preview_check.py to render with Ghostscript and compare
// with the page picture of the colour screenshot.
TEST(Preview, PageInPostScript) {
    testsupport::MessageBoxRecorder boxes;
    GduInit();
    UdxStartMetafiles();
    pstest::Job ps("preview_page.ps");
    ps.job->pageRect = {-2 * kInch, 3 * kInch, 2 * kInch, -3 * kInch};
    const auto draw = [](UdxFront *context, int page, void *) { DrawPage(context, page, 0, nullptr); };
    ASSERT_EQ(pstest::RunDocument(ps.job, 1, draw, nullptr), 1);
    EXPECT_NE(ps.Text().find("showpage"), std::string::npos);
    UdxStopMetafiles();
    GduTerm();
}

// Benchmark, not a check (run with --gtest_also_run_disabled_tests): repainting a sheet of
// 64 pages from the cached pictures against rendering every picture anew.
TEST(Preview, DISABLED_RepaintFromCacheAgainstRendering) {
    testsupport::MessageBoxRecorder boxes;
    Settings("");
    Job job(8, 8, 64);
    job.r->printOptions |= (1u << 23) | (1u << 24);
    job.r->plateFilter = 5;
    Host host(job);
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(job.state()->itemCount, 64);
    const int rounds = 5;
    LARGE_INTEGER frequency, start, cached, rendered;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < rounds; ++i) host.Flush();
    QueryPerformanceCounter(&cached);
    for (int i = 0; i < rounds; ++i) {
        PreviewReleasePictures(job.r);
        host.Flush();
    }
    QueryPerformanceCounter(&rendered);
    const double fromCache = double(cached.QuadPart - start.QuadPart) / frequency.QuadPart / rounds;
    const double anew = double(rendered.QuadPart - cached.QuadPart) / frequency.QuadPart / rounds;
    std::printf("64-page sheet: %.1f ms from the cache, %.1f ms rendered anew, ratio %.1f\n", fromCache * 1000,
                anew * 1000, fromCache > 0 ? anew / fromCache : 0.0);
}

}  // namespace
