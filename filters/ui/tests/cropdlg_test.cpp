// The crop dialog and its crop window, made modeless through the action-dialog seam,
// on pictures a stand-in filter delivers. The window is driven by the mouse messages
// a user's drags send; what it shows is captured from the screen. The selections of
// the drags go to drags.txt for cropdlg_check.py.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "classlib/classlib.h"
#include "filters/ui/cropdlg.h"
#include "testsupport/msgboxes.h"
#include "ui/framework/framework.h"
#include "filters/ui/selimage.h"
#include "testsupport/surface.h"
#include "filters/ui/tests/dialogenv.h"
#include "testsupport/fltlibs_support.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

dialogtest::App theApp("Crop Test");
using dialogtest::g_resources;
::testing::Environment *g_env =
    ::testing::AddGlobalTestEnvironment(new dialogtest::Environment(false));

/* ---- The stand-in filter: a picture of a given size and depth ---- */

struct FakePicture {
    // Each test that opens the dialog assigns a fresh FakePicture first, so sizes, failure
    // switches, counters and the seen request do not leak from one test to the next.
    uint32_t width = 400, height = 200, depth = 24, resolution = 11811024;
    int failOpen = 0, failImport = 0;
    int opens = 0, closes = 0;
    FilterRequest seen{}; /* the request as the import saw it */
} g_picture;

int FakeOpen(FilterRequest *r) {
    // The open is counted before the failure check. A test that finds opens equal to closes after
    // a failed open has therefore seen the dialog close a source whose open answered 0.
    ++g_picture.opens;
    if (g_picture.failOpen) return 0;
    r->width = g_picture.width;
    r->height = g_picture.height;
    r->depth = g_picture.depth;
    r->xResolution = r->yResolution = g_picture.resolution;
    return 1;
}
int FakePrepare(FilterRequest *) { return 1; }
/* The preview at the rectangle's size: 1 bit black left half, white right half; 24
 * bits a red-to-blue ramp across. */
int FakeImport(FilterRequest *r) {
    // Copied by value before the failure check, so the script can inspect the request even when
    // the import fails, and later changes to the live request do not show here.
    g_picture.seen = *r;
    if (g_picture.failImport) return 0;
    // The right and bottom are exclusive here, unlike the rectangle the dialog leaves after OK: a
    // 400 x 200 result reads 0, 0, 399, 199 there.
    const int32_t w = r->rect[2] - r->rect[0], h = r->rect[3] - r->rect[1];
    BmpImage *image = BmpCreate(g_picture.depth == 1 ? BMP_MONO : BMP_RGB, w, h, 0, 0);
    if (!image) return 0;
    // The 1-bit branch below sets only the white bits, so the black half depends on this clearing.
    BmpFillBytes(image, 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = image->pixels + y * image->stride;
        for (int32_t x = 0; x < w; ++x) {
            if (g_picture.depth == 1) {
                // The leftmost pixel is the high bit of its byte: x = 9 goes to byte 1 with mask
                // 0x40.
                if (x >= w / 2) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                // Bytes run blue, green, red. Blue rises from 0 at the left to 255 at x = w - 1
                // while red falls by the same amount; at w = 101, x = 50 gives blue 127 and red
                // 128. The inner test avoids dividing by 0 for a picture one pixel wide.
                row[3 * x] = static_cast<uint8_t>(255 * x / (w > 1 ? w - 1 : 1));
                row[3 * x + 1] = 0;
                row[3 * x + 2] = static_cast<uint8_t>(255 - row[3 * x]);
            }
        }
    }
    r->outputData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
    return 1;
}
int FakeClose(FilterRequest *) {
    ++g_picture.closes;
    return 1;
}
// The order is open, prepare, import, close. DialogScope installs this table for the dialog to
// call instead of the filter API.
const CropPictureSource kFake = {FakeOpen, FakePrepare, FakeImport, FakeClose};

/* ---- Running the dialog ---- */

void (*g_act)(CropDialog &dialog) = nullptr;
int g_answer = IDOK;

// Runs in place of the modal loop. It creates the window, lets pending messages settle, runs the
// test's script against the live dialog, then closes it. The value returned is the one the test
// asked for, whatever the dialog itself decided, so tests of failure look at the request and not
// at this answer.
int ScriptedDialog(CDialog &dialog) {
    CropDialog &d = static_cast<CropDialog &>(dialog);
    EXPECT_TRUE(dialog.Create(IDD_FLT_CROP, nullptr));
    ::SetWindowPos(d.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Lets the window paint and handle posted messages before the script reads its state or
    // captures it.
    testsupport::PumpMessages();
    if (g_act) g_act(d);
    testsupport::PumpMessages();
    const int answer = g_answer;
    // A dialog that has already ended is hidden, as after the double-click, so OnOK is not run a
    // second time on it. With IDCANCEL OnOK is not called here at all.
    if (answer == IDOK && ::IsWindowVisible(d.m_hWnd)) d.OnOK();
    // The dialog was made modeless, so ending it does not remove the window; it has to be
    // destroyed here.
    dialog.DestroyWindow();
    return answer;
}

struct DialogScope {
    FltActionDialogRunner previous;
    const CropPictureSource *previousSource;
    testsupport::MessageBoxRecorder boxes;
    DialogScope(void (*act)(CropDialog &), int answer = IDOK) {
        g_act = act;
        g_answer = answer;
        previous = FltSetActionDialogRunner(ScriptedDialog);
        previousSource = CropSetPictureSource(&kFake);
    }
    // Puts back what the constructor found, even when the test has changed the source again in
    // between, as the last test does.
    ~DialogScope() {
        FltSetActionDialogRunner(previous);
        CropSetPictureSource(previousSource);
    }
};

const char kFile[] = "C:\\pictures\\samples\\harbour.bmp";

// Fields not set here start at 0, rect and errorNumber among them, so a nonzero value found there
// later was written during the dialog's run.
FilterRequest Request() {
    FilterRequest r{};
    r.size = sizeof r;
    r.flags = 0x24;
    r.fileName = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kFile));
    r.formatId = 0x301;
    return r;
}

/* ---- Mouse work on the crop window ---- */

HWND CropWindow(const CropDialog &d) { return ::GetDlgItem(d.m_hWnd, IDC_CROP_WINDOW); }
// Returns the live record, not a copy: a reference held by a script shows the new selection after
// every drag. A script that needs the old rectangle has to copy it first. The crop window must
// exist, since the pointer is not checked.
const SelImageRecord &Record(const CropDialog &d) { return *SelImageGetRecord(CropWindow(d)); }

// SendMessage returns after the window has handled the message, so the record can be read at once.
// Coordinates are client pixels packed into 16 bits each; a negative one such as -50 travels as
// 0xFFCE and has to be read back as signed.
void Mouse(HWND w, UINT message, int x, int y) {
    ::SendMessageA(w, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

/* Presses at from, moves in four steps to to, releases. */
void Drag(HWND w, POINT from, POINT to) {
    Mouse(w, WM_LBUTTONDOWN, from.x, from.y);
    // Integer division may round the steps between, but i = 4 lands exactly on the target: a move
    // of -10 passes through -2, -5, -7 and -10.
    for (int i = 1; i <= 4; ++i)
        Mouse(w, WM_MOUSEMOVE, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
    Mouse(w, WM_LBUTTONUP, to.x, to.y);
}

// Rectangles are inclusive, so left 0 and right 399 make a width of 400. Leaving out the + 1 would
// shift every size and aspect check.
int W(const RECT &r) { return r.right - r.left + 1; }
int H(const RECT &r) { return r.bottom - r.top + 1; }

// Opened and emptied at the first call, then kept open, so one run's drags collect in one file in
// the current directory.
std::ofstream &DragLog() {
    static std::ofstream out("drags.txt", std::ios::trunc);
    return out;
}
// One line for each drag: the label, then left, top, right, bottom before and after, in inclusive
// window pixels. The flush keeps the line even if a later step ends the process.
void LogRect(const char *label, const RECT &before, const RECT &after) {
    DragLog() << label << ' ' << before.left << ' ' << before.top << ' ' << before.right << ' ' << before.bottom << ' '
              << after.left << ' ' << after.top << ' ' << after.right << ' ' << after.bottom << '\n';
    DragLog().flush();
}

// Answers in picture pixels, while Record gives window pixels; the two agree just at a scale of 1.
// The rectangle stays 0 if the call writes nothing.
RECT Selection(const CropDialog &d) {
    RECT r = {};
    SelImageGetSelection(d.m_hWnd, IDC_CROP_WINDOW, &r);
    return r;
}

/* Where the read-back must stay. */
void ExpectInsidePicture(const CropDialog &d) {
    // Limits come from g_picture, so it must describe the picture the window shows. Sides are
    // inclusive: a width of 400 allows a right side of 399, and left equal to right is one pixel.
    const RECT r = Selection(d);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, static_cast<LONG>(g_picture.width) - 1);
    EXPECT_LE(r.bottom, static_cast<LONG>(g_picture.height) - 1);
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
}

/* The crop window repainted whole and captured; null when the capture fails. */
std::unique_ptr<testsupport::DibSurface> Repainted(HWND w) {
    ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client;
    ::GetClientRect(w, &client);
    auto shot = std::make_unique<testsupport::DibSurface>(client.right, client.bottom);
    // An empty pointer tells the caller that the capture failed; callers assert on it before
    // reading pixels.
    if (!testsupport::CaptureWindow(w, *shot)) shot.reset();
    return shot;
}

bool Same(const testsupport::DibSurface &a, const testsupport::DibSurface &b) {
    ::GdiFlush();
    // The sizes are compared first so that memcmp stays inside both buffers; a pixel takes 4
    // bytes. The flush before it finishes batched GDI drawing, which direct access to the bits
    // would otherwise miss.
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.bits(), b.bits(), static_cast<size_t>(a.width()) * a.height() * 4) == 0;
}

}  // namespace

TEST(CropDialog, OpensThePreviewAndShowsTheWholePicture) {
    ASSERT_TRUE(g_resources->loaded());
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND h = d.m_hWnd;
        const FilterRequest &seen = g_picture.seen;
        EXPECT_EQ(0x800044u, seen.flags & 0x800044u) << "preview, crop rectangle, no options dialog";
        /* The preview keeps the picture's 2:1 inside the window. */
        const int pw = seen.rect[2] - seen.rect[0], ph = seen.rect[3] - seen.rect[1];
        // The preview's sides are whole pixels, so the ratio can miss 2.0 slightly; the tolerance
        // leaves room for that rounding.
        EXPECT_NEAR(2.0, static_cast<double>(pw) / ph, 0.02);
        EXPECT_EQ(400, NumboxGetValue(h, IDC_CROP_WIDTH, UNIT_PIXEL));
        EXPECT_EQ(200, NumboxGetValue(h, IDC_CROP_HEIGHT, UNIT_PIXEL));
        EXPECT_EQ(0, NumboxGetValue(h, IDC_CROP_LEFT, UNIT_PIXEL));
        char text[64];
        ::GetDlgItemTextA(h, IDC_CROP_BYTES, text, sizeof text);
        EXPECT_STREQ("240,000", text); /* 1200 bytes a row, 200 rows */
        const SelImageRecord &rec = Record(d);
        ASSERT_NE(nullptr, rec.display);
        // Before any drag the selection is the whole picture, which is why other tests shrink it
        // before they move it.
        EXPECT_TRUE(::EqualRect(&rec.selection, &rec.picture));
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(4u, r.flags & 4u) << "flag 0x4 set again";
    EXPECT_EQ(g_picture.opens, g_picture.closes);
    // RECT and the request's rect are both four 32-bit values in the order left, top, right,
    // bottom, so they can be compared as bytes. The chosen rectangle is inclusive: 399 and 199 for
    // 400 x 200.
    const RECT want = {0, 0, 399, 199};
    EXPECT_EQ(0, std::memcmp(&want, r.rect, sizeof want));
}

TEST(CropDialog, PictureWithoutPixelsOrFailedImportCancels) {
    // The first two cases open successfully but report no pixels; the other two fail in one of the
    // calls. The dialog must end the same way in all four.
    const struct {
        const char *name;
        uint32_t width, height;
        int failOpen, failImport;
    } kCases[] = {{"0 x 0", 0, 0, 0, 0}, {"0 wide", 0, 50, 0, 0}, {"open fails", 40, 40, 1, 0},
                  {"import fails", 40, 40, 0, 1}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        g_picture = FakePicture();
        g_picture.width = c.width;
        g_picture.height = c.height;
        g_picture.failOpen = c.failOpen;
        g_picture.failImport = c.failImport;
        FilterRequest r = Request();
        CropDialog dialog(&r);
        DialogScope scope([](CropDialog &d) {
            EXPECT_EQ(nullptr, Record(d).display) << "no picture shown";
            EXPECT_EQ(nullptr, d.m_preview);
        }, IDCANCEL);
        // The result is not checked because the runner returns the scripted IDCANCEL anyway; the
        // error number is the evidence that the dialog gave up.
        dialog.DoModal();
        EXPECT_EQ(24862u, r.errorNumber);
        EXPECT_EQ(g_picture.opens, g_picture.closes);
    }
}

TEST(CropWindow, EmptyPictureOrWindowShowsNothing) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND h = d.m_hWnd;
        BmpImage *image = BmpCreate(BMP_RGB, 10, 10, 0, 0);
        // The width and height passed in decide, not the image, which does have pixels. The
        // refusal also drops the preview shown when the dialog opened, so display becomes null.
        EXPECT_EQ(0, SelImageSetImage(h, IDC_CROP_WINDOW, image, 0, 0, 1000, 0, nullptr));
        EXPECT_EQ(nullptr, Record(d).display);
        EXPECT_EQ(0, SelImageSetWidth(h, IDC_CROP_WINDOW, 100));
        ::RedrawWindow(CropWindow(d), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(0, SelImageSetImage(h, IDC_CROP_WINDOW, image, 10, 0, 1000, 0, nullptr));
        EXPECT_EQ(0, SelImageSetImage(h, 4242, image, 10, 10, 1000, 0, nullptr)) << "no such control";
        // The -1 values are markers: if left is still -1 after the call, a missing control left
        // the caller's rectangle untouched.
        RECT out = {-1, -1, -1, -1};
        EXPECT_EQ(0, SelImageGetSelection(h, 4242, &out));
        EXPECT_EQ(-1, out.left);
        // The test made this image and frees it itself after the refused calls.
        BmpDestroy(image);
    }, IDCANCEL);
    dialog.DoModal();
}

TEST(CropWindow, CornerDragKeepsTheAspectAndEdgeDragChangesIt) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND w = CropWindow(d);
        const SelImageRecord &rec = Record(d);
        const double aspect = static_cast<double>(W(rec.picture)) / H(rec.picture);
        // None of the offsets is in the picture's 2:1 proportion, so the window has to correct one
        // side to keep the aspect. The drags all point inwards, since the selection starts as
        // large as the picture, and each continues from the result of the one before.
        const struct {
            const char *label;
            int handle;
            int dx, dy;
        } kCorners[] = {{"corner7", SEL_BOTTOM_RIGHT, -60, -10},
                        {"corner1", SEL_TOP_LEFT, 25, 30},
                        {"corner3", SEL_TOP_RIGHT, -15, 4},
                        {"corner5", SEL_BOTTOM_LEFT, 9, -30}};
        for (const auto &c : kCorners) {
            SCOPED_TRACE(c.label);
            const RECT before = rec.selection;
            const POINT from = {c.handle == SEL_TOP_LEFT || c.handle == SEL_BOTTOM_LEFT ? before.left : before.right,
                                c.handle == SEL_TOP_LEFT || c.handle == SEL_TOP_RIGHT ? before.top : before.bottom};
            // Confirms that the computed corner really grabs the intended handle; otherwise the
            // drag would test something else.
            ASSERT_EQ(c.handle, SelImageHitTest(&before, from));
            Drag(w, from, {from.x + c.dx, from.y + c.dy});
            const RECT after = rec.selection;
            LogRect(c.label, before, after);
            EXPECT_FALSE(::EqualRect(&before, &after));
            // Whole pixels cannot hold the ratio exactly. One pixel of width changes it by 1 /
            // height, so the limit allows two: at a height of 100 that is 0.02.
            EXPECT_NEAR(aspect, static_cast<double>(W(after)) / H(after), 2.0 / H(after));
            ExpectInsidePicture(d);
        }
        const RECT before = rec.selection;
        const POINT from = {before.right, before.top + H(before) / 2};
        ASSERT_EQ(SEL_RIGHT, SelImageHitTest(&before, from));
        // The 7 pixels of vertical movement must have no effect on a side handle; the height check
        // below relies on this.
        Drag(w, from, {from.x - 30, from.y + 7});
        const RECT after = rec.selection;
        LogRect("edge8", before, after);
        EXPECT_EQ(W(before) - 30, W(after));
        EXPECT_EQ(H(before), H(after)) << "an edge moves only its side";
        // Taking 30 pixels off the width lowers the ratio by 30 / height, for example 0.3 at a
        // height of 100, well beyond the rounding allowed for corners.
        EXPECT_GT(std::abs(static_cast<double>(W(after)) / H(after) - aspect), 0.1);
    });
    dialog.DoModal();
}

TEST(CropWindow, ClickOutsideCentresTheSelectionInsideThePicture) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND w = CropWindow(d);
        const SelImageRecord &rec = Record(d);
        const RECT pic = rec.picture;
        /* Shrink the selection first: the bottom-right corner towards the middle. */
        Drag(w, {rec.selection.right, rec.selection.bottom}, {pic.left + W(pic) / 4, pic.top + H(pic) / 4});
        const int sw = W(rec.selection), sh = H(rec.selection);
        // The first case has room, so the selection is centred on the click: with a width of 100
        // it runs from x - 50 to x + 49. The other two would pass the picture's edge and are
        // pushed back flush with it, size unchanged. The order matters: the shrunken selection
        // starts at the top left, so the last click is outside it only after the earlier ones have
        // moved it away.
        const struct {
            const char *name;
            POINT at;
            RECT want;
        } kCases[] = {
            {"middle right", {pic.right - sw, pic.top + H(pic) / 2},
             {pic.right - sw - sw / 2, pic.top + H(pic) / 2 - sh / 2, pic.right - sw - sw / 2 + sw - 1,
              pic.top + H(pic) / 2 - sh / 2 + sh - 1}},
            {"near bottom right", {pic.right - 2, pic.bottom - 2},
             {pic.right - sw + 1, pic.bottom - sh + 1, pic.right, pic.bottom}},
            {"near top left", {pic.left + 1, pic.top + 1}, {pic.left, pic.top, pic.left + sw - 1, pic.top + sh - 1}},
        };
        for (const auto &c : kCases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(SEL_OUTSIDE, SelImageHitTest(&rec.selection, c.at));
            Mouse(w, WM_LBUTTONDOWN, c.at.x, c.at.y);
            Mouse(w, WM_LBUTTONUP, c.at.x, c.at.y);
            EXPECT_EQ(c.want.left, rec.selection.left);
            EXPECT_EQ(c.want.top, rec.selection.top);
            EXPECT_EQ(c.want.right, rec.selection.right);
            EXPECT_EQ(c.want.bottom, rec.selection.bottom);
            /* The numbers follow the window. */
            const RECT sel = Selection(d);
            // The dialog's boxes must have been updated by the click itself, without OK or a
            // commit.
            EXPECT_EQ(sel.left, NumboxGetValue(d.m_hWnd, IDC_CROP_LEFT, UNIT_PIXEL));
            EXPECT_EQ(sel.top, NumboxGetValue(d.m_hWnd, IDC_CROP_TOP, UNIT_PIXEL));
            ExpectInsidePicture(d);
        }
    });
    dialog.DoModal();
}

TEST(CropWindow, WidthUnderTwentyWindowPixelsIsRefused) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND h = d.m_hWnd;
        const SelImageRecord &rec = Record(d);
        // A width in picture pixels is divided by the scale and rounded. At a scale of 2 this
        // gives 40, which is 20 window pixels and accepted, while 19.4 x 2 cut to 38 is 19 and
        // refused.
        const int32_t smallest = static_cast<int32_t>(19.5 * rec.xScale) + 1; /* rounds to 20 window pixels */
        const RECT before = rec.selection;
        EXPECT_EQ(0, SelImageSetWidth(h, IDC_CROP_WINDOW, static_cast<int32_t>(19.4 * rec.xScale)));
        EXPECT_EQ(0, SelImageSetHeight(h, IDC_CROP_WINDOW, static_cast<int32_t>(19.4 * rec.yScale)));
        EXPECT_TRUE(::EqualRect(&before, &rec.selection));
        /* Typed into the dialog's box: refused, the box keeps the typed value. */
        NumboxSetValue(h, IDC_CROP_WIDTH, 20, UNIT_PIXEL);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CROP_WIDTH, NBXN_COMMIT),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDC_CROP_WIDTH)));
        // The typed 20 is in picture pixels and is too small because the picture is shown reduced:
        // at a scale of 2 it would cover 10 window pixels.
        EXPECT_TRUE(::EqualRect(&before, &rec.selection));
        EXPECT_EQ(20, NumboxGetValue(h, IDC_CROP_WIDTH, UNIT_PIXEL));
        EXPECT_EQ(400, W(Selection(d)));
        EXPECT_EQ(1, SelImageSetWidth(h, IDC_CROP_WINDOW, smallest));
        EXPECT_EQ(20, W(rec.selection));
        // The read-back must return the width as set, not one recomputed from the window. At a
        // scale of 2.5 the smallest width is 49, while 20 window pixels times 2.5 would give 50.
        EXPECT_EQ(smallest, W(Selection(d)));
        /* Left and top typed: the selection moves, kept inside. */
        EXPECT_EQ(1, SelImageSetLeft(h, IDC_CROP_WINDOW, 390));
        ExpectInsidePicture(d);
        // A left of 390 leaves room for just 10 of the 400 columns, so the selection is moved back
        // until its right side meets the picture's.
        EXPECT_EQ(rec.picture.right, rec.selection.right);
    });
    dialog.DoModal();
}

TEST(CropWindow, ReadBackNeverPassesThePicture) {
    /* Random drags from a fixed start of every handle, many past the window's edges. */
    const struct {
        uint32_t width, height;
    } kPictures[] = {{400, 200}, {101, 333}, {37, 29}};
    for (const auto &p : kPictures) {
        SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height));
        g_picture = FakePicture();
        g_picture.width = p.width;
        g_picture.height = p.height;
        FilterRequest r = Request();
        CropDialog dialog(&r);
        DialogScope scope([](CropDialog &d) {
            const HWND w = CropWindow(d);
            const SelImageRecord &rec = Record(d);
            // A fixed seed repeats the same sequence of drags for each picture, so a failing step
            // number can be reproduced.
            std::srand(1234);
            for (int i = 0; i < 60; ++i) {
                SCOPED_TRACE(i);
                const RECT s = rec.selection;
                const int mx = s.left + (s.right - s.left) / 2, my = s.top + (s.bottom - s.top) / 2;
                // Indexed like the hit-test results, from SEL_INSIDE at 0 to SEL_RIGHT at 8, so
                // the index names the handle being dragged.
                const POINT starts[9] = {{mx, my},         {s.left, s.top},    {mx, s.top},
                                         {s.right, s.top}, {s.left, my},       {s.left, s.bottom},
                                         {mx, s.bottom},   {s.right, s.bottom}, {s.right, my}};
                const POINT from = starts[std::rand() % 9];
                // Offsets run from -200 to 199 in both directions, which takes many drags out of
                // the window and to negative coordinates.
                const POINT to = {from.x + std::rand() % 400 - 200, from.y + std::rand() % 400 - 200};
                Drag(w, from, to);
                ExpectInsidePicture(d);
                // The minimum is in window pixels, so it is checked on the record and not on the
                // read-back.
                EXPECT_GE(W(rec.selection), SEL_MIN_SIZE);
                EXPECT_GE(H(rec.selection), SEL_MIN_SIZE);
            }
        });
        dialog.DoModal();
    }
}

TEST(CropWindow, FrameDrawnAndRemovedLeavesThePixels) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND w = CropWindow(d);
        const SelImageRecord &rec = Record(d);
        ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT client;
        ::GetClientRect(w, &client);
        testsupport::DibSurface first(client.right, client.bottom), moved(client.right, client.bottom),
            back(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(w, first));
        /* The handle squares are inverted: a corner of the picture under one differs
         * from the picture next to it. */
        const POINT corner = {rec.picture.left, rec.picture.top};
        EXPECT_NE(first.pixel(corner.x + 3, corner.y + 3), first.pixel(corner.x + 12, corner.y + 20));
        /* Press inside and move: the frame moves; back to the start: all as before. */
        const POINT start = {rec.selection.left + W(rec.selection) / 2, rec.selection.top + H(rec.selection) / 2};
        // A selection that fills the picture has no room to move, so it is shrunk first. The start
        // point was taken from the middle of the full selection and still lies inside the smaller
        // one if the width was over 80 and the height over 40.
        Drag(w, {rec.selection.right, rec.selection.bottom}, {rec.selection.right - 40, rec.selection.bottom - 20});
        const RECT small = rec.selection;
        ASSERT_TRUE(testsupport::CaptureWindow(w, moved));
        EXPECT_FALSE(Same(first, moved));
        Mouse(w, WM_LBUTTONDOWN, start.x, start.y);
        // The offset stays within the 40 x 20 pixels the shrink has freed, so the frame really
        // moves instead of being held at the edge.
        Mouse(w, WM_MOUSEMOVE, start.x + 15, start.y + 9);
        Mouse(w, WM_MOUSEMOVE, start.x, start.y);
        Mouse(w, WM_LBUTTONUP, start.x, start.y);
        // The rectangle must be back exactly before pixels are compared; otherwise a difference
        // would say nothing about how the frame is drawn.
        ASSERT_TRUE(::EqualRect(&small, &rec.selection));
        testsupport::DibSurface again(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(w, again));
        EXPECT_TRUE(Same(moved, again)) << "moving the frame away and back restores every pixel";
        /* A whole repaint draws the same frame the moves left. */
        ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ASSERT_TRUE(testsupport::CaptureWindow(w, back));
        EXPECT_TRUE(Same(moved, back));
    });
    dialog.DoModal();
}

TEST(CropWindow, OneBitPictureShowsBlackAndWhite) {
    g_picture = FakePicture();
    g_picture.depth = 1;
    g_picture.width = 300;
    g_picture.height = 300;
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        ASSERT_NE(nullptr, d.m_preview8) << "shown through an 8-bit copy";
        EXPECT_EQ(8, d.m_preview8->bitsPerPixel);
        {
            /* Row 0 is the bottom row; the left half is black, the right half white. */
            BmpImage *copy = d.m_preview8;
            int red, green, blue;
            // The colour is looked up through the palette because the index alone does not say
            // which entry is black. A quarter of the width lies in the left half, three quarters
            // in the right.
            BmpGetPaletteEntry(copy->palette, &red, &green, &blue, copy->pixels[copy->width / 4]);
            EXPECT_EQ(0, red + green + blue) << "index " << int(copy->pixels[copy->width / 4]);
            BmpGetPaletteEntry(copy->palette, &red, &green, &blue, copy->pixels[3 * copy->width / 4]);
            // 765 is 3 x 255, which three channels reach only at full white.
            EXPECT_EQ(765, red + green + blue) << "index " << int(copy->pixels[3 * copy->width / 4]);
            const BmpImage *shown = Record(d).display;
            BmpGetPaletteEntry(shown->palette, &red, &green, &blue, shown->pixels[shown->width / 4]);
            EXPECT_EQ(0, red + green + blue) << "display index " << int(shown->pixels[shown->width / 4]) << " kind "
                                             << BmpGetPaletteKind(shown->palette);
            BmpImage *mono = d.m_preview;
            EXPECT_EQ(0, mono->pixels[0] & 0x80);
        }
        const SelImageRecord &rec = Record(d);
        const auto captured = Repainted(CropWindow(d));
        ASSERT_TRUE(captured);
        const testsupport::DibSurface &shot = *captured;
        const RECT &p = rec.picture;
        int black = 0, white = 0, other = 0;
        for (int y = p.top; y <= p.bottom; ++y)
            for (int x = p.left; x <= p.right; ++x) {
                const COLORREF c = shot.pixel(x, y);
                if (c == RGB(0, 0, 0)) ++black;
                else if (c == RGB(255, 255, 255)) ++white;
                else ++other;
            }
        // Inverting black or white gives the other one, so even the pixels under the frame must be
        // one of the two; another colour points to the palette or the scaling.
        EXPECT_EQ(0, other);
        // Each colour fills about half of the picture, but the frame and its handles flip some
        // pixels, so a third is required instead of a half.
        EXPECT_GT(black, W(p) * H(p) / 3);
        EXPECT_GT(white, W(p) * H(p) / 3);
        const int midY = p.top + H(p) / 2;
        EXPECT_EQ(RGB(0, 0, 0), shot.pixel(p.left + W(p) / 4, midY));
        EXPECT_EQ(RGB(255, 255, 255), shot.pixel(p.left + 3 * W(p) / 4, midY));
    }, IDCANCEL);
    dialog.DoModal();
}

TEST(CropWindow, DoubleClickAcceptsTheDialog) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    // Static so that the script, which cannot capture, can write it and the test can read it after
    // DoModal.
    static RECT chosen;
    DialogScope scope([](CropDialog &d) {
        const HWND w = CropWindow(d);
        const SelImageRecord &rec = Record(d);
        Drag(w, {rec.selection.left, rec.selection.top}, {rec.selection.left + 50, rec.selection.top + 25});
        chosen = Selection(d);
        const POINT at = {rec.selection.left + 30, rec.selection.top + 20};
        // Down, up, double-click, up is the order in which Windows delivers a double-click; the
        // second press arrives as WM_LBUTTONDBLCLK instead of another button-down.
        Mouse(w, WM_LBUTTONDOWN, at.x, at.y);
        Mouse(w, WM_LBUTTONUP, at.x, at.y);
        Mouse(w, WM_LBUTTONDBLCLK, at.x, at.y);
        Mouse(w, WM_LBUTTONUP, at.x, at.y);
        testsupport::PumpMessages();
        EXPECT_FALSE(::IsWindowVisible(d.m_hWnd)) << "OK ended the dialog";
    }, IDCANCEL);
    // The scripted answer is IDCANCEL, so the runner does not call OnOK. The rectangle in the
    // request can come only from the OK that the double-click set off.
    dialog.DoModal();
    // Shows that the drag moved the corner; without it, a rectangle that was never filled in could
    // pass the comparison of the left side as 0 against 0.
    EXPECT_GT(chosen.left, 0);
    EXPECT_EQ(chosen.left, r.rect[0]);
    EXPECT_EQ(chosen.top, r.rect[1]);
    EXPECT_EQ(chosen.right, r.rect[2]);
    EXPECT_EQ(chosen.bottom, r.rect[3]);
}

TEST(CropWindow, ClassIsCountedAcrossUsers) {
    const HINSTANCE module = UtilGetResourceModule();
    WNDCLASSA wc;
    // The class must be absent at the start, so any earlier user has to have given back its
    // registration.
    EXPECT_FALSE(::GetClassInfoA(module, SELIMAGE_CLASS_NAME, &wc));
    EXPECT_EQ(1, RegisterSelImageClass(module));
    EXPECT_EQ(1, RegisterSelImageClass(module));
    EXPECT_EQ(1, UnregisterSelImageClass(module));
    // Two registrations and one release leave the count at 1, so the class is still there; the
    // second release below removes it.
    EXPECT_TRUE(::GetClassInfoA(module, SELIMAGE_CLASS_NAME, &wc));
    // CS_DBLCLKS has the value 8. Without this style Windows sends no WM_LBUTTONDBLCLK to the
    // window, and the double-click could not accept the dialog.
    EXPECT_EQ(8u, wc.style & CS_DBLCLKS);
    // Room for one 32-bit value, the address of the window's record.
    EXPECT_EQ(4, wc.cbWndExtra);
    EXPECT_EQ(1, UnregisterSelImageClass(module));
    EXPECT_FALSE(::GetClassInfoA(module, SELIMAGE_CLASS_NAME, &wc));
}

TEST(CropWindow, TileModeMovesByWholeTilesAndBlinks) {
    g_picture = FakePicture();
    FilterRequest r = Request();
    CropDialog dialog(&r);
    DialogScope scope([](CropDialog &d) {
        const HWND h = d.m_hWnd, w = CropWindow(d);
        const SelImageRecord &rec = Record(d);
        // Gives the dialog's own preview to the window again, now in tile mode. The byte limit is
        // far above what the picture needs, so it does not shrink the selection.
        ASSERT_EQ(1, SelImageSetImage(h, IDC_CROP_WINDOW, d.m_preview, 400, 200, 1000000000, 1, d.m_display));
        ::KillTimer(w, SEL_TILE_TIMER); /* blinks are sent by hand below */
        ASSERT_EQ(1, SelImageSetWidth(h, IDC_CROP_WINDOW, 100));
        ASSERT_EQ(1, SelImageSetHeight(h, IDC_CROP_WINDOW, 50));
        const int tw = W(rec.selection), th = H(rec.selection);
        const RECT pic = rec.picture;
        // The middle of the tile two columns right and one row down from the current one, so
        // rounding at tile borders cannot change the result.
        const POINT at = {rec.selection.left + 2 * tw + tw / 2, rec.selection.top + th + th / 2};
        ASSERT_EQ(SEL_OUTSIDE, SelImageHitTest(&rec.selection, at));
        Mouse(w, WM_LBUTTONDOWN, at.x, at.y);
        Mouse(w, WM_LBUTTONUP, at.x, at.y);
        EXPECT_EQ(pic.left + 2 * tw, rec.selection.left);
        EXPECT_EQ(pic.top + th, rec.selection.top);
        EXPECT_EQ(tw, W(rec.selection));
        const RECT sel = Selection(d);
        // With tiles of 100 x 50, column 2 and row 1 start at 200, 50 and end at 299, 99
        // inclusive.
        EXPECT_EQ(200, sel.left);
        EXPECT_EQ(50, sel.top);
        EXPECT_EQ(299, sel.right);
        EXPECT_EQ(99, sel.bottom);
        /* A tile past the picture is not taken. */
        Mouse(w, WM_LBUTTONDOWN, pic.right - 1, pic.bottom - 1);
        Mouse(w, WM_LBUTTONUP, pic.right - 1, pic.bottom - 1);
        ExpectInsidePicture(d);
        /* Two blinks give the pixels back. */
        ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT client;
        ::GetClientRect(w, &client);
        testsupport::DibSurface a(client.right, client.bottom), b(client.right, client.bottom),
            c(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(w, a));
        ::SendMessageA(w, WM_TIMER, SEL_TILE_TIMER, 0);
        ASSERT_TRUE(testsupport::CaptureWindow(w, b));
        ::SendMessageA(w, WM_TIMER, SEL_TILE_TIMER, 0);
        ASSERT_TRUE(testsupport::CaptureWindow(w, c));
        EXPECT_FALSE(Same(a, b));
        // The first blink must change the picture and the second must undo it exactly, so the
        // drawing has to be its own inverse.
        EXPECT_TRUE(Same(a, c));
    }, IDCANCEL);
    dialog.DoModal();
}

/* ---- Over the project's BMP filter library ---- */

namespace {

/* A 60 x 40 BMP (bottom-up, as most are): red top half, blue bottom half. */
std::string WriteHalves() {
    // BMP rows are padded to a multiple of 4 bytes; 60 x 3 = 180 already is one, so no padding is
    // needed.
    const int w = 60, h = 40, stride = w * 3;
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not written below stay 0,
    // which for the compression field means uncompressed.
    std::vector<uint8_t> file(54 + stride * h, 0);
    // Writes the value low byte first, as BMP requires: 54 becomes 36 00 00 00 in hexadecimal.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height marks the rows as stored bottom-up.
    put32(22, h);
    file[26] = 1, file[28] = 24;
    put32(34, stride * h);
    for (int stored = 0; stored < h; ++stored) /* the file's first row is the bottom one */
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &file[54 + stored * stride + 3 * x];
            // Pixels are blue, green, red. Stored rows 0 to 19 are the bottom half and become
            // blue; rows 20 to 39 are the top half and become red.
            if (stored < h / 2) p[0] = 255; else p[2] = 255;
        }
    char folder[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof folder, folder);
    const std::string path = std::string(folder) + "\\halves.bmp";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    return path;
}

// Filled by the script and checked after the dialog has closed: pixel counts of pure red and blue
// in a band near the top and one near the bottom, with the area of one band to compare against.
struct Upright {
    int redAbove = 0, blueAbove = 0, redBelow = 0, blueBelow = 0, band = 0;
} g_upright;

}  // namespace

/* The crop window shows the library's preview the right way up, and the top half chosen
 * in it imports, cropped through the library, as the picture's red top half. */
TEST(CropDialog, OverTheBmpLibraryTheTopShownIsTheTopImported) {
    ASSERT_TRUE(g_resources->loaded());
    const std::string path = WriteHalves();
    {
        const std::vector<fltlibs::Listing> listings = {
            {"BMP", "fltbmp.dll", 0, 0x301, "Windows bitmap", "*.BMP", FLT_CAT_IMPORT | FLT_CAT_RASTER}};
        fltlibs::Installation setup("crop_libs", listings);
        ASSERT_TRUE(setup.ok());
        FilterInitRecord init = setup.InitRecord(FLT_INIT_RASTER);
        ASSERT_EQ(FltInitialize(&init), 1);
        FilterRequest r = Request();
        // The request keeps just the address, so path is declared outside this block and outlives
        // the request.
        r.fileName = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path.c_str()));
        g_picture = FakePicture();
        g_picture.width = 60;
        g_picture.height = 40;
        g_upright = Upright();
        CropDialog dialog(&r);
        {
            DialogScope scope([](CropDialog &d) {
                const SelImageRecord &rec = Record(d);
                ASSERT_NE(nullptr, rec.display);
                /* The right half shows only the picture: the frame is on the left one. */
                ASSERT_EQ(1, SelImageSetWidth(d.m_hWnd, IDC_CROP_WINDOW, 30));
                const auto captured = Repainted(CropWindow(d));
                ASSERT_TRUE(captured);
                const testsupport::DibSurface &shot = *captured;
                const RECT &p = rec.picture;
                // The columns from 5/8 to 7/8 of the width lie inside the right half, clear of the
                // selection frame on the left: at a width of 240 that is 150 to 210. The band is a
                // quarter of the height, so it stays within one colour.
                const int x0 = p.left + W(p) * 5 / 8, x1 = p.left + W(p) * 7 / 8, band = H(p) / 4;
                const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
                g_upright.band = (x1 - x0) * band;
                g_upright.redAbove = shot.count(red, x0, p.top + 2, x1, p.top + 2 + band);
                g_upright.blueAbove = shot.count(blue, x0, p.top + 2, x1, p.top + 2 + band);
                g_upright.redBelow = shot.count(red, x0, p.bottom - 1 - band, x1, p.bottom - 1);
                g_upright.blueBelow = shot.count(blue, x0, p.bottom - 1 - band, x1, p.bottom - 1);
                /* The top half of the picture, chosen by its numbers. */
                ASSERT_EQ(1, SelImageSetWidth(d.m_hWnd, IDC_CROP_WINDOW, 60));
                // The selection's top is still 0, so a height of 20 selects rows 0 to 19, the red
                // half.
                ASSERT_EQ(1, SelImageSetHeight(d.m_hWnd, IDC_CROP_WINDOW, 20));
            });
            CropSetPictureSource(nullptr); /* the filter API itself */
            ASSERT_EQ(IDOK, dialog.DoModal());
        }
        // If the script stopped early the counts would all be 0 and the equalities below would
        // hold for nothing; a positive area rules that out.
        ASSERT_GT(g_upright.band, 0);
        EXPECT_EQ(g_upright.redAbove, g_upright.band);
        EXPECT_EQ(g_upright.blueBelow, g_upright.band);
        EXPECT_EQ(g_upright.blueAbove + g_upright.redBelow, 0);
        const int32_t want[4] = {0, 0, 59, 19};
        ASSERT_EQ(0, std::memcmp(want, r.rect, sizeof want));

        /* The chosen rectangle through the library: all of it red. */
        r.flags = FLT_REQ_CROP | FLT_REQ_NO_RASTER_DIALOG;
        r.formatId = 0;
        // Cleared so that a nonzero value after the import is the new image and not a number left
        // over from the preview.
        r.outputData = 0;
        ASSERT_EQ(1, FltOpenFile(&r)) << r.errorNumber;
        ASSERT_EQ(1, FltImportFile(&r)) << r.errorNumber;
        BmpImage *image = reinterpret_cast<BmpImage *>(static_cast<uintptr_t>(r.outputData));
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(60, image->width);
        // The inclusive rows 0 to 19 must come out as 20 rows; reading the bottom as exclusive
        // would give 19.
        EXPECT_EQ(20, image->height);
        int red = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const uint8_t *px = BmpPixelAddress(image, x, y);
                // Counts pixels that are exactly blue 0, green 0, red 255. A crop taken from the
                // wrong end of the bottom-up file would be blue and leave the count at 0.
                red += px[0] == 0 && px[1] == 0 && px[2] == 255;
            }
        EXPECT_EQ(60 * 20, red);
        ::GlobalFree(::GlobalHandle(image));
        FltCloseFile(&r);
        // The error text is a global memory handle kept as a number; when there is one, the test
        // frees it.
        if (r.errorText) ::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(r.errorText)));
    }
}
