// The credits screen: a full-screen animation on a 100 ms timer in three variants,
// the balloon by day with falling pictures, the balloon by night over fireworks,
// and a bouncing picture with a marquee over fireworks.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/dialogs/aboutdlg.h"
#include "ui/dialogs/creditsdata.h"
#include "ui/look/look.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// The buffer holds the joined text with its terminating zero, then a 16-bit count, then that many
// 16-bit line starts. The text size is odd, so the numbers lie at odd offsets and are copied with
// memcpy instead of being read through a pointer.
constexpr int kTextSize = CREDITS_BLOCK1_SIZE + 1 + CREDITS_BLOCK2_SIZE + 1 + 1;  // 3,535
constexpr int kBufferSize = 7069;
// (7,069 - 3,535) / 2 gives 1,767 words; one is the count, which leaves room for 1,766 line
// starts.
constexpr int kTableEntries = (kBufferSize - kTextSize) / 2 - 1;  // after the count
constexpr UINT_PTR kTimerId = 1;
constexpr int kMaxRockets = 50;
// PickLine compares against all of these entries, so its limit of ten lines depends on this
// length.
constexpr int kQueueLength = 9;

unsigned char *g_pCredits = nullptr;  // the prepared text, owned by the screen once it opens

int Random(int n) { return CreditsRandom(n); }

// The table starts with the entry 0 and gains one after each newline, so a text of three lines
// that ends in a newline has four entries and yields 3.
int LineCount(const unsigned char *pBuffer) {
    uint16_t n;
    std::memcpy(&n, pBuffer + kTextSize, 2);
    return n > 0 ? n - 1 : 0;  // the last entry is one past the end
}
int LineStart(const unsigned char *pBuffer, int nLine) {
    uint16_t n;
    std::memcpy(&n, pBuffer + kTextSize + 2 + 2 * nLine, 2);
    return n;
}
std::string Line(const unsigned char *pBuffer, int nLine) {
    const int nStart = LineStart(pBuffer, nLine), nEnd = LineStart(pBuffer, nLine + 1);
    std::string text(reinterpret_cast<const char *>(pBuffer) + nStart, static_cast<size_t>(nEnd - nStart));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

// One firework. Age counts ticks since launch, and the rocket climbs 4 pixels a tick until age
// passes rise + 2. Kinds 0 to 2 burst into sparks, 3 into the star and 4 into the ring. Kind is
// set once in InitVariant, while Arm draws the other values anew after each burst.
struct Rocket {
    int age;  // -1 idle
    int rise;
    int kind;
    int scale;
    int colourSet;
    int x;
};

// A falling picture. The slot is idle while its rectangle's top is at or below the bottom of the
// screen, so no separate flag is kept.
struct Slot {
    RECT rc;
    int picture;
};

// The whole state of the screen, shared by painting, the tick and the input handlers.
// WM_INITDIALOG resets it as a whole; InitVariant resets only what belongs to a variant, so
// variant, cycles and sound last across a change.
struct State {
    int variant = 0;
    // 0 is manual control, 1 to 49 the wait before the automatic flight, 50 the climb and 51 the
    // descent. Variant 2 stays at 50. Once input has set 0, the autopilot does not run again while
    // the screen is open.
    int phase = 1;
    // Positive values move the picture left and up, against the screen's axes; Displacement turns
    // them into pixels.
    int vx = 0, vy = 0;
    bool lift = false;
    // Counts frames in variants 0 and 1. In variant 2 it is the marquee's offset in pixels and
    // runs negative, because scrollStep is negative there.
    int tick = 0;
    int scrollStep = 1;
    int key = 0;
    int flame = 0;
    bool sound = true;
    int cycles = 0;
    DWORD lastTick = 0;
    bool late = false;
    bool screenSaver = false;
    bool ready = false;

    // In variants 0 and 1 these are client coordinates, and picture, sign, text and burner must
    // move together. In variant 2 strip stays relative to the picture's own corner, because it
    // addresses the off-screen bitmaps. Of clear only the left and right edges are used: it bars
    // columns, not a box.
    RECT screen = {}, picture = {}, sign = {}, text = {}, strip = {}, area = {}, clear = {}, burner = {};
    int textHeight = 0, textScroll = 0;
    bool textScrolls = false;  // the sign was cut to the screen
    int baseline = 0;          // of the marquee, from the strip's top
    Slot slots[2] = {};
    int fallingCounter = 0, nextSlot = 0;
    SIZE slotSize = {};

    Rocket rockets[kMaxRockets] = {};
    int rocketCount = 0, lastLaunched = -1;

    int queue[kQueueLength] = {};
    bool inOrder = false;

    HBRUSH background = nullptr, signBrush = nullptr, dither = nullptr;
    HPEN pen = nullptr;
    HDC memDC = nullptr;
    HGDIOBJ oldFont = nullptr;
    HFONT marqueeFont = nullptr;
    HCURSOR hand = nullptr, grip = nullptr;
    HBITMAP pictureBitmap = nullptr, falling[3] = {};
    HBITMAP composite = nullptr, stripBitmap = nullptr;
    const void *soundData = nullptr;
    SIZE bitmapSize = {};
};
State g_state;

// Sparks and rocket trails are erased by drawing over them in this colour, so it has to match what
// WM_ERASEBKGND fills in.
COLORREF BackgroundColour() { return g_state.variant == 0 ? RGB(0, 255, 255) : RGB(0, 0, 0); }

// Arm picks the row with Random(9). Sparks take the column from their direction, so opposite
// sparks share a colour; the star and the ring pick a column at random for each cell.
const COLORREF kColourSets[9][4] = {
    {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
    {RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0)},
    {RGB(255, 255, 255), RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 255, 0)},
    {RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 0, 255), RGB(0, 0, 255)},
    {RGB(0, 255, 255), RGB(0, 255, 255), RGB(0, 0, 255), RGB(0, 0, 255)},
    {RGB(255, 128, 128), RGB(255, 128, 128), RGB(255, 0, 196), RGB(255, 0, 196)},
    {RGB(128, 255, 255), RGB(128, 255, 255), RGB(128, 255, 255), RGB(128, 255, 255)},
    {RGB(255, 255, 0), RGB(255, 255, 0), RGB(255, 255, 0), RGB(255, 255, 0)},
    {RGB(255, 0, 255), RGB(255, 0, 255), RGB(255, 0, 255), RGB(255, 0, 255)}};

// The burst figures in cells: a five-pointed star and a ring with its centre.
bool InStar(int x, int y) {
    // The absolute cosine of 2.5 times the angle peaks every 72 degrees, which makes five arms
    // reaching 7.5 cells with notches at 3.5. Figure scans 8 cells each way, so longer arms would
    // be cut off.
    const double a = std::atan2(y, x), d = std::hypot(x, y);
    return d <= 3.5 + 4.0 * std::fabs(std::cos(2.5 * a)) && d >= 1.0;
}
bool InRing(int x, int y) {
    const double d = std::hypot(x, y);
    return (d >= 11.0 && d <= 13.0) || d <= 2.0;
}

// The spark offset of a ring burst: kind 0 a circle, 1 a falling willow, 2 a spiral.
POINT SparkOffset(int kind, int step, int dir) {
    // Eight directions lie 45 degrees apart, and each step adds 3 units. Y points up here and the
    // caller subtracts it. For kind 1 the drop grows with the square: at step 12 the upward spark
    // is at 36 - 144 / 4 = 0, level with the centre again.
    const double angle = dir * 3.14159265358979 / 4 + (kind == 2 ? step * 0.2 : 0.0);
    double dx = std::cos(angle) * step * 3, dy = std::sin(angle) * step * 3;
    if (kind == 1) dy -= step * step / 4.0;
    return POINT{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
}

// Returns a rocket to idle with new random values. Kind must be set beforehand, since the side
// margin depends on it.
void Arm(Rocket *pRocket) {
    State &s = g_state;
    pRocket->age = -1;
    pRocket->scale = 2 + Random(3);
    pRocket->colourSet = Random(9);
    // The climb covers 40 to 99 percent of the area's height at 4 pixels a tick. With a height of
    // 800 and a draw of 20 it is 480 pixels, or 120 ticks.
    pRocket->rise = ((s.area.bottom - s.area.top) * (40 + Random(60)) / 100) / 4;
    int x = s.area.left + Random(std::max(1L, s.area.right - s.area.left));
    // The sign travels up and down through the clear columns, so a rocket that would start there
    // is moved to their right.
    if (x >= s.clear.left && x < s.clear.right) x = s.clear.right + Random(std::max(1L, s.area.right - s.clear.right));
    // The star and the ring spread up to 8 and 13 cells sideways, so they start that far from the
    // edges to stay inside the area.
    const int margin = pRocket->kind == 3 ? 8 * pRocket->scale : pRocket->kind == 4 ? 13 * pRocket->scale : 0;
    x = std::max<int>(x, s.area.left + margin);
    x = std::min<int>(x, s.area.right - margin);
    pRocket->x = x;
}

// Starts the next idle rocket in turn after the last one launched, and does nothing when all are
// in flight. From -1 the search begins at rocket 0; with a count of 0 the loop does not run, so
// there is no division by zero.
void Launch() {
    State &s = g_state;
    for (int i = 1; i <= s.rocketCount; ++i) {
        const int n = (s.lastLaunched + i) % s.rocketCount;
        if (s.rockets[n].age < 0) {
            s.rockets[n].age = 0;
            s.lastLaunched = n;
            return;
        }
    }
}

void Dot(HDC hDC, int x, int y, COLORREF colour) {
    ::SetPixelV(hDC, x, y, colour);
    ::SetPixelV(hDC, x + 1, y, colour);
}

// Draws (or erases with the background) the burst figure of the given age.
void Figure(HDC hDC, const Rocket &r, int age, bool erase) {
    const int over = age - r.rise;
    // The chance of a cell being left out grows with the cube of the time since the climb: 12 at
    // 50 ticks, 100 at 100 ticks, when no cell is drawn any more.
    const int threshold = std::min(100, over * over * over / 10000);
    // The figure opens by growing its cells from 1 pixel up to the rocket's scale, one pixel every
    // 4 ticks.
    const int cell = std::min(r.scale, 1 + over / 4);
    const int reach = r.kind == 3 ? 8 : 13;
    const int cx = r.x, cy = g_state.area.bottom - 4 * (r.rise + 2);
    // Seeding with the age makes the draws repeatable: erasing with the same age selects the very
    // cells that were drawn. The calls to Random below must therefore keep their number and order
    // whether the figure is drawn or erased.
    std::srand(static_cast<unsigned>(age));
    for (int y = -reach; y <= reach; ++y) {
        for (int x = -reach; x <= reach; ++x) {
            if (!(r.kind == 3 ? InStar(x, y) : InRing(x, y))) continue;
            const bool shown = Random(100) > threshold;
            const COLORREF colour = kColourSets[r.colourSet][Random(4)];
            if (shown) ::SetPixelV(hDC, cx + x * cell, cy - y * cell, erase ? BackgroundColour() : colour);
        }
    }
}

// Advances each flying rocket by one tick and draws straight to the window. Nothing here is kept
// for WM_PAINT, so every mark has to be erased by a later tick with the same geometry.
void Fireworks(HDC hDC) {
    State &s = g_state;
    const COLORREF back = BackgroundColour();
    for (int i = 0; i < s.rocketCount; ++i) {
        Rocket &r = s.rockets[i];
        if (r.age < 0) continue;
        ++r.age;
        const int bottom = s.area.bottom;
        // The two ticks beyond the climb draw nothing new; they let the erasing below catch up
        // with the end of the trail.
        if (r.age <= r.rise + 2) {
            const int y = bottom - 4 * r.age;
            if (r.age < r.rise) {
                static const COLORREF kRed[] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 255, 255)};
                static const COLORREF kWhite[] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                                  RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
                for (int dy : {0, 2})
                    Dot(hDC, r.x, y + dy, r.kind >= 3 ? kRed[Random(4)] : kWhite[Random(6)]);
            }
            // Two ticks ago the rocket was 8 pixels lower, so these two rows are exactly the pair
            // drawn then.
            Dot(hDC, r.x, y + 8, back);
            Dot(hDC, r.x, y + 10, back);
            continue;
        }
        if (r.age == r.rise + 6 && s.sound && s.soundData != nullptr)
            ::sndPlaySoundA(static_cast<const char *>(s.soundData), SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
        const int cy = bottom - 4 * (r.rise + 2);
        if (r.kind <= 2) {
            // Sparks advance every third tick: age rise + 3 gives step 1, rise + 6 gives step 2,
            // and so on.
            const int since = r.age - r.rise - 3;
            if (since % 3 != 0) continue;
            const int step = since / 3 + 1;
            for (int dir = 0; dir < 8; ++dir) {
                if (step <= 12) {
                    const POINT p = SparkOffset(r.kind, step, dir);
                    Dot(hDC, r.x + p.x * r.scale, cy - p.y * r.scale, kColourSets[r.colourSet][dir % 4]);
                }
                // The last five steps stay visible. Step 12 erases step 7; step 13 draws nothing
                // and erases 8 to 12 together, after which the rocket is free again.
                for (int old = step - 5; old <= (step > 12 ? 12 : step - 5); ++old) {
                    if (old < 1) continue;
                    const POINT p = SparkOffset(r.kind, old, dir);
                    Dot(hDC, r.x + p.x * r.scale, cy - p.y * r.scale, back);
                }
            }
            if (step > 12) Arm(&r);
        } else {
            // The figure first appears at age rise + 3, so there is no previous one to erase on
            // that tick.
            if (r.age - 1 > r.rise + 2) Figure(hDC, r, r.age - 1, true);
            const int over = r.age - r.rise;
            // Reached after 100 ticks, since 100 cubed / 10,000 is 100. The last figure was erased
            // just above, so the rocket can be rearmed at once.
            if (over * over * over / 10000 >= 100) {
                Arm(&r);
            } else {
                Figure(hDC, r, r.age, false);
            }
            // Figure leaves the generator seeded with a burst's age; reseeding from the tick keeps
            // later draws from repeating the same sequence at each burst of that age.
            std::srand(static_cast<unsigned>(s.tick));
        }
    }
}

/* ---- Variant set-up and tear-down ---- */

void FreeVariant() {
    State &s = g_state;
    for (HGDIOBJ *p : {reinterpret_cast<HGDIOBJ *>(&s.background), reinterpret_cast<HGDIOBJ *>(&s.signBrush),
                       reinterpret_cast<HGDIOBJ *>(&s.dither), reinterpret_cast<HGDIOBJ *>(&s.pen),
                       reinterpret_cast<HGDIOBJ *>(&s.pictureBitmap), reinterpret_cast<HGDIOBJ *>(&s.composite),
                       reinterpret_cast<HGDIOBJ *>(&s.stripBitmap), reinterpret_cast<HGDIOBJ *>(&s.falling[0]),
                       reinterpret_cast<HGDIOBJ *>(&s.falling[1]), reinterpret_cast<HGDIOBJ *>(&s.falling[2])}) {
        if (*p != nullptr) ::DeleteObject(*p);
        *p = nullptr;
    }
    // The font found in the new context goes back in before the context is deleted; the dialog
    // font selected there is not deleted here.
    if (s.memDC != nullptr) {
        ::SelectObject(s.memDC, s.oldFont);
        ::DeleteDC(s.memDC);
        s.memDC = nullptr;
    }
    if (s.marqueeFont != nullptr) ::DeleteObject(s.marqueeFont);
    s.marqueeFont = nullptr;
    s.ready = false;
}

// Chooses the line to follow previous: the next one, wrapping round, after a letter key, otherwise
// a random one. With no lines it answers 0, for which Line gives an empty string.
int PickLine(int previous) {
    const State &s = g_state;
    const int lines = LineCount(g_pCredits);
    if (lines <= 0) return 0;
    if (s.inOrder) return (previous + 1) % lines;
    for (;;) {
        const int n = std::rand() % lines;
        bool taken = false;
        // With more than ten lines at least two are outside the queue of nine, so the search ends.
        // With fewer, only an immediate repeat is refused, and a single line is accepted even
        // then.
        if (lines > 10) {
            for (int q : s.queue) taken = taken || q == n;
        } else {
            taken = n == previous;
        }
        if (!taken || lines == 1) return n;
    }
}

void FillQueue() {
    State &s = g_state;
    // The old entries are cleared first, or PickLine would treat lines of the previous queue as
    // taken.
    for (int i = 0; i < kQueueLength; ++i) s.queue[i] = -1;
    int previous = -1;
    for (int i = 0; i < kQueueLength; ++i) previous = s.queue[i] = PickLine(previous);
}

std::string MarqueeText() {
    std::string text;
    for (int q : g_state.queue) {
        // Tick measures the first line with the same four blanks; a different gap here would make
        // the marquee jump when a line leaves the queue.
        text += Line(g_pCredits, q) + "    ";
        if (text.size() >= 100) break;
    }
    return text.substr(0, 100);
}

// Sets up s.variant from nothing, at the start and at each automatic change. When the picture
// cannot be loaded it releases everything and answers false, and the dialog stays open showing
// only its background.
bool InitVariant(HWND hDlg) {
    State &s = g_state;
    FreeVariant();
    s.vx = s.vy = 0;
    s.phase = 1;
    s.lift = false;
    s.tick = 0;
    s.scrollStep = 1;
    s.key = 0;
    s.textScroll = 0;
    s.textScrolls = false;
    s.inOrder = false;
    FillQueue();

    const HINSTANCE hModule = UtilGetResourceModule();
    HDC hDC = ::GetDC(hDlg);
    s.background = ::CreateSolidBrush(BackgroundColour());
    s.signBrush = ::CreateSolidBrush(UiGetDisplayColors() > 15 ? RGB(255, 255, 128) : RGB(255, 255, 255));
    s.pen = ::CreatePen(PS_SOLID, 1, s.variant == 0 ? RGB(0, 0, 0) : RGB(128, 128, 128));
    // Rows of a monochrome bitmap are padded to 16 bits, so the 8 pixel rows take one word each.
    static const WORD kChecker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP hPattern = ::CreateBitmap(8, 8, 1, 1, kChecker);
    s.dither = ::CreatePatternBrush(hPattern);
    ::DeleteObject(hPattern);
    s.memDC = ::CreateCompatibleDC(hDC);
    s.oldFont = ::SelectObject(s.memDC, UiGetDialogFont());
    s.hand = ::LoadCursorA(hModule, MAKEINTRESOURCEA(IDC_CREDITS_HAND));
    s.grip = ::LoadCursorA(hModule, MAKEINTRESOURCEA(IDC_CREDITS_GRIP));
    s.pictureBitmap = static_cast<HBITMAP>(
        ::LoadImageA(hModule, MAKEINTRESOURCEA(IDB_CREDITS_PICTURE + s.variant), IMAGE_BITMAP, 0, 0, 0));
    if (s.pictureBitmap == nullptr) {
        ::ReleaseDC(hDlg, hDC);
        FreeVariant();
        return false;
    }
    BITMAP bm;
    ::GetObjectA(s.pictureBitmap, sizeof(bm), &bm);
    s.bitmapSize = {bm.bmWidth, bm.bmHeight};

    // The whole screen, the client area covering it.
    RECT rcWindow = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::AdjustWindowRectEx(&rcWindow, static_cast<DWORD>(::GetWindowLongA(hDlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(hDlg, GWL_EXSTYLE)));
    ::SetWindowPos(hDlg, HWND_TOP, rcWindow.left, rcWindow.top, rcWindow.right - rcWindow.left,
                   rcWindow.bottom - rcWindow.top, SWP_NOACTIVATE);
    ::GetClientRect(hDlg, &s.screen);

    // The frames lie side by side in one bitmap: three for the day balloon, and six for the night
    // one, whose second three are used while the burner is off.
    const int frames = s.variant == 0 ? 3 : s.variant == 1 ? 6 : 1;
    const int picW = bm.bmWidth / frames, picH = bm.bmHeight;
    s.picture = {0, 0, picW, picH};
    const int frameY = ::GetSystemMetrics(SM_CYDLGFRAME), frameX = ::GetSystemMetrics(SM_CXDLGFRAME);

    if (s.variant <= 1) {
        HGDIOBJ old = ::SelectObject(hDC, UiGetDialogFont());
        RECT rcText = {0, 0, s.screen.right, 0};
        ::DrawTextA(hDC, reinterpret_cast<const char *>(g_pCredits), -1, &rcText,
                    DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
        ::SelectObject(hDC, old);
        const int textW = rcText.right - rcText.left;
        s.textHeight = rcText.bottom - rcText.top;
        ::OffsetRect(&s.picture, (s.screen.right - picW) / 2, s.screen.bottom - picH);
        // The balloon starts on the bottom edge, so the sign, hanging 44 pixels below it, begins
        // outside the screen and comes into view as the balloon climbs.
        s.text = {(s.screen.right - textW) / 2, s.screen.bottom + 44, (s.screen.right + textW) / 2,
                  s.screen.bottom + 44 + s.textHeight};
        s.sign = s.text;
        ::InflateRect(&s.sign, 8, 1);
        // This is the height left under the balloon and its ropes when it touches the top. With a
        // screen of 768 and a picture of 200 it is 524; a taller sign is cut to fit and its text
        // scrolls.
        const int room = s.screen.bottom - picH - 44;
        if (s.sign.bottom - s.sign.top > room) {
            s.textScrolls = true;
            s.sign.bottom = s.sign.top + room - 2 * frameY;
            s.text.bottom = s.sign.bottom - 1;
        }
    } else {
        LOGFONTA lf = {};
        lf.lfHeight = 24;
        lf.lfWeight = FW_NORMAL;
        lstrcpyA(lf.lfFaceName, "Arial");
        s.marqueeFont = ::CreateFontIndirectA(&lf);
        HGDIOBJ old = ::SelectObject(hDC, s.marqueeFont);
        char face[LF_FACESIZE] = "";
        ::GetTextFaceA(hDC, sizeof(face), face);
        // GDI silently substitutes a font that is not installed, so the face really selected is
        // asked for before settling on it.
        if (lstrcmpiA(face, "Arial") != 0 && lstrcmpiA(face, "AvantGarde Md BT") != 0) {
            ::SelectObject(hDC, old);
            ::DeleteObject(s.marqueeFont);
            lstrcpyA(lf.lfFaceName, "AvantGarde Md BT");
            s.marqueeFont = ::CreateFontIndirectA(&lf);
            old = ::SelectObject(hDC, s.marqueeFont);
        }
        TEXTMETRICA tm;
        ::GetTextMetricsA(hDC, &tm);
        ::SelectObject(hDC, old);
        // The internal leading is left out of both the height and the baseline, so the strip has
        // no empty band above the letters.
        s.strip = {15, 58, 15 + picW - 40, 58 + tm.tmHeight - tm.tmInternalLeading};
        s.baseline = tm.tmAscent - tm.tmInternalLeading;
        // The picture starts at 0,0, so the strip lies inside it and these copies move along with
        // it. Tick's union of picture and sign is then just the picture.
        s.text = s.strip;
        s.sign = s.strip;
        s.composite = ::CreateCompatibleBitmap(hDC, picW, picH);
        s.stripBitmap = ::CreateCompatibleBitmap(hDC, picW, picH);
        // Negative, so the tick runs downward and carries the text to the left.
        s.scrollStep = -4;
    }

    if (s.variant == 0) {
        s.slotSize = {0, 0};
        for (int i = 0; i < 3; ++i) {
            s.falling[i] = static_cast<HBITMAP>(
                ::LoadImageA(hModule, MAKEINTRESOURCEA(IDB_CREDITS_FALLING + i), IMAGE_BITMAP, 0, 0, 0));
            if (s.falling[i] != nullptr && ::GetObjectA(s.falling[i], sizeof(bm), &bm)) {
                s.slotSize.cx = std::max(s.slotSize.cx, bm.bmWidth);
                s.slotSize.cy = std::max(s.slotSize.cy, bm.bmHeight);
            }
        }
        // The falling pictures use the middle of the free space on either side of the sign. Both
        // slots start at the screen's bottom, that is, idle.
        const int leftMid = s.sign.left / 2, rightMid = (s.sign.right + s.screen.right) / 2;
        for (int i = 0; i < 2; ++i) {
            const int cx = i == 0 ? leftMid : rightMid;
            s.slots[i].rc = {cx - s.slotSize.cx / 2, s.screen.bottom, cx + (s.slotSize.cx + 1) / 2,
                             s.screen.bottom + s.slotSize.cy};
            s.slots[i].picture = 0;
        }
        s.rocketCount = 0;
    } else {
        s.area = s.screen;
        if (s.variant == 1) {
            s.rocketCount = 20;
            s.clear = s.sign;
        } else {
            s.rocketCount = 30;
            // The picture bounces within the top two picture heights, and the fireworks keep below
            // that band.
            s.area.top = 2 * picH;
            s.clear = {0, 0, 0, 0};
        }
        s.area.top += 39;
        if (s.clear.right > s.clear.left) ::InflateRect(&s.clear, frameX + 39, 0);
        for (int i = 0; i < s.rocketCount; ++i) {
            // One rocket is the star and one the ring, so at most one of each is in the air; the
            // others get a spark burst at random.
            s.rockets[i].kind = i == s.rocketCount / 2 ? 3 : i == s.rocketCount - 1 ? 4 : Random(3);
            Arm(&s.rockets[i]);
        }
        s.lastLaunched = -1;
        // A locked resource stays in memory while its module is loaded, which the asynchronous
        // playing relies on. Without the resource the bursts are silent.
        s.soundData = nullptr;
        if (HRSRC hRes = ::FindResourceA(hModule, MAKEINTRESOURCEA(IDW_CREDITS_POP), "WAVE"))
            if (HGLOBAL hData = ::LoadResource(hModule, hRes)) s.soundData = ::LockResource(hData);
    }
    const int midX = (s.picture.left + s.picture.right) / 2;
    s.burner = {midX - 2, s.picture.bottom - 13, midX + 2, s.picture.bottom - 9};
    ::ReleaseDC(hDlg, hDC);
    s.ready = true;
    s.lastTick = ::GetTickCount();
    ::SetTimer(hDlg, kTimerId, 100, nullptr);
    return true;
}

/* ---- Painting ---- */

void PaintVariant2Picture(HDC hDC) {
    State &s = g_state;
    const int w = s.picture.right - s.picture.left, h = s.picture.bottom - s.picture.top;
    HDC hPic = ::CreateCompatibleDC(hDC);
    HGDIOBJ oldPic = ::SelectObject(hPic, s.pictureBitmap);
    HGDIOBJ oldMem = ::SelectObject(s.memDC, s.composite);
    ::BitBlt(s.memDC, 0, 0, w, h, hPic, 0, 0, SRCCOPY);
    HDC hStrip = ::CreateCompatibleDC(hDC);
    HGDIOBJ oldStrip = ::SelectObject(hStrip, s.stripBitmap);
    HGDIOBJ oldFont = ::SelectObject(hStrip, s.marqueeFont);
    ::PatBlt(hStrip, s.strip.left, s.strip.top, s.strip.right - s.strip.left, s.strip.bottom - s.strip.top,
             BLACKNESS);
    // The text starts at the strip's right edge plus the tick. In a strip 200 wide it enters at
    // tick 0 and reaches the left edge at tick -200.
    const std::string text = MarqueeText();
    ::SetBkMode(hStrip, TRANSPARENT);
    ::SetTextColor(hStrip, RGB(255, 255, 0));
    ::SetTextAlign(hStrip, TA_BASELINE | TA_LEFT);
    ::IntersectClipRect(hStrip, s.strip.left, s.strip.top, s.strip.right, s.strip.bottom);
    ::TextOutA(hStrip, s.strip.left + (s.strip.right - s.strip.left) + s.tick, s.strip.top + s.baseline, text.c_str(),
               static_cast<int>(text.size()));
    ::SelectClipRgn(hStrip, nullptr);
    ::SetTextColor(s.memDC, RGB(0, 0, 0));
    ::SetBkColor(s.memDC, RGB(255, 255, 255));
    // A one-bit pattern brush takes its colours from the context's text and background colours.
    // Black and white give the raster operation all-zero and all-one bits to work with.
    HGDIOBJ oldBrush = ::SelectObject(s.memDC, s.dither);
    ::BitBlt(s.memDC, s.strip.left, s.strip.top, s.strip.right - s.strip.left, s.strip.bottom - s.strip.top,
             hStrip, s.strip.left, s.strip.top, 0x00CA0749);
    ::SelectObject(s.memDC, oldBrush);
    ::BitBlt(hDC, s.picture.left, s.picture.top, w, h, s.memDC, 0, 0, SRCCOPY);
    ::SelectObject(hStrip, oldFont);
    ::SelectObject(hStrip, oldStrip);
    ::DeleteDC(hStrip);
    ::SelectObject(s.memDC, oldMem);
    ::SelectObject(hPic, oldPic);
    ::DeleteDC(hPic);
}

void PaintBalloon(HDC hDC) {
    State &s = g_state;
    // Successive ticks show the frames 0, 1, 0, 2.
    int frame = (s.tick & 1) ? 0 : (s.tick & 2) ? 1 : 2;
    if (s.variant == 1 && !s.lift) frame += 3;
    const int w = s.picture.right - s.picture.left;
    HDC hPic = ::CreateCompatibleDC(hDC);
    HGDIOBJ old = ::SelectObject(hPic, s.pictureBitmap);
    ::BitBlt(hDC, s.picture.left, s.picture.top, w, s.picture.bottom - s.picture.top, hPic, frame * w, 0, SRCCOPY);
    ::SelectObject(hPic, old);
    ::DeleteDC(hPic);
}

void Paint(HWND hDlg) {
    State &s = g_state;
    PAINTSTRUCT ps;
    HDC hDC = ::BeginPaint(hDlg, &ps);
    // BeginPaint and EndPaint run even when nothing is ready; otherwise the window would stay
    // invalid and WM_PAINT would keep coming.
    if (s.ready) {
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, RGB(0, 0, 255));
        HGDIOBJ oldPen = ::SelectObject(hDC, s.pen);
        if (s.variant <= 1) {
            PaintBalloon(hDC);
            const int midX = (s.picture.left + s.picture.right) / 2;
            ::MoveToEx(hDC, midX, s.picture.bottom, nullptr);
            ::LineTo(hDC, s.sign.left, s.sign.top);
            ::MoveToEx(hDC, midX, s.picture.bottom, nullptr);
            ::LineTo(hDC, s.sign.right - 1, s.sign.top);
            ::SetBrushOrgEx(hDC, 0, s.text.top, nullptr);
            HGDIOBJ oldBrush = ::SelectObject(hDC, s.signBrush);
            ::Rectangle(hDC, s.sign.left, s.sign.top, s.sign.right, s.sign.bottom);
            ::SelectObject(hDC, oldBrush);
            HGDIOBJ oldFont = ::SelectObject(hDC, UiGetDialogFont());
            const int saved = ::SaveDC(hDC);
            ::IntersectClipRect(hDC, s.sign.left + 8, s.sign.top + 1, s.sign.right - 8, s.sign.bottom - 1);
            // The second copy follows directly under the first, so a scrolled text runs round
            // without a gap. When the text fits, the second copy begins exactly at the clip's
            // lower edge and stays hidden.
            for (int copy = 0; copy < 2; ++copy) {
                RECT rc = {s.text.left, s.sign.top + 1 - s.textScroll + copy * s.textHeight, s.text.right, 0};
                rc.bottom = rc.top + s.textHeight;
                ::DrawTextA(hDC, reinterpret_cast<const char *>(g_pCredits), -1, &rc,
                            DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
            }
            ::RestoreDC(hDC, saved);
            ::SelectObject(hDC, oldFont);
            if (s.variant == 0) {
                HDC hPic = ::CreateCompatibleDC(hDC);
                for (const Slot &slot : s.slots) {
                    HBITMAP hBitmap = s.falling[slot.picture % 3];
                    BITMAP bm;
                    if (hBitmap == nullptr || !::GetObjectA(hBitmap, sizeof(bm), &bm)) continue;
                    HGDIOBJ oldBm = ::SelectObject(hPic, hBitmap);
                    const int x = (slot.rc.left + slot.rc.right - bm.bmWidth) / 2;
                    const int y = (slot.rc.top + slot.rc.bottom - bm.bmHeight) / 2;
                    // The counter picks the bitmap by its remainder and the direction by its
                    // second bit: 0 and 1 are drawn as they are, 2 and 3 mirrored, so a bitmap can
                    // return the other way round.
                    if (slot.picture & 2)
                        ::StretchBlt(hDC, x + bm.bmWidth - 1, y, -bm.bmWidth, bm.bmHeight, hPic, 0, 0, bm.bmWidth,
                                     bm.bmHeight, SRCCOPY);
                    else
                        ::BitBlt(hDC, x, y, bm.bmWidth, bm.bmHeight, hPic, 0, 0, SRCCOPY);
                    ::SelectObject(hPic, oldBm);
                }
                ::DeleteDC(hPic);
            }
        } else {
            PaintVariant2Picture(hDC);
        }
        ::SelectObject(hDC, oldPen);
    }
    ::EndPaint(hDlg, &ps);
}

/* ---- The tick ---- */

int Displacement(int v) {
    if (v >= 25) return -2;
    if (v >= 5) return -1;
    if (v >= -4) return 0;
    if (v >= -24) return 1;
    return 2;
}

bool AnyRocketFlying() {
    for (int i = 0; i < g_state.rocketCount; ++i)
        if (g_state.rockets[i].age >= 0) return true;
    return false;
}

bool FallingOnScreen() {
    for (const Slot &slot : g_state.slots)
        if (slot.rc.top < g_state.screen.bottom) return true;
    return false;
}

void StartFalling() {
    State &s = g_state;
    Slot &slot = s.slots[s.nextSlot];
    // The turn passes to the other slot even if this one is still busy, so the next call tries the
    // other side.
    s.nextSlot ^= 1;
    if (slot.rc.top < s.screen.bottom) return;  // still falling
    slot.picture = s.fallingCounter++;
    ::OffsetRect(&slot.rc, 0, s.screen.top - s.slotSize.cy - slot.rc.top);
}

// Flies the screen until the user takes over. It only sets lift or a starting speed and releases
// the falling pictures or rockets; Tick does the moving.
void Autopilot(HWND hDlg) {
    State &s = g_state;
    if (s.phase < 50) {
        // The count from 1 to 50 takes 49 ticks, about five seconds, before the pointer disappears
        // and the flight begins.
        if (++s.phase == 50) ::SetCursor(nullptr);
        return;
    }
    // The descent waits until the whole sign is on screen and the end of the text has been shown.
    // A sign that was not cut meets the second condition from the start.
    if (s.phase == 50 && s.sign.top >= s.screen.top && s.sign.bottom <= s.screen.bottom &&
        s.sign.top + 1 - s.textScroll + s.textHeight < s.sign.bottom && s.variant != 2) {
        s.phase = 51;
    } else if (s.phase == 51 && s.picture.bottom >= s.screen.bottom &&
               !(s.variant == 0 ? FallingOnScreen() : AnyRocketFlying())) {
        s.phase = 50;
        // Every second landing moves on, so each balloon flies twice. Variant 2 never enters phase
        // 51, so the automatic sequence ends with it.
        if (++s.cycles % 2 == 0) {
            s.variant = (s.variant + 1) % 3;
            InitVariant(hDlg);
            ::InvalidateRect(hDlg, nullptr, TRUE);
            return;
        }
    }
    if (s.variant <= 1) {
        const bool was = s.lift;
        if (s.phase == 50) {
            // The gap between the two limits keeps the speed between 5 and 24, which Displacement
            // turns into a steady one pixel up a tick. The descent below keeps it between -24 and
            // -5 in the same way.
            if (s.vy <= 5) s.lift = true;
            else if (s.vy >= 24) s.lift = false;
        } else {
            if (s.vy < -23) s.lift = true;
            else if (s.vy >= -5) s.lift = false;
        }
        // Only the night balloon has separate frames for burner on and off, so it is repainted
        // whole on a change.
        if (s.variant == 1 && was != s.lift) ::InvalidateRect(hDlg, &s.picture, FALSE);
    } else if (s.vx == 0 && s.vy == 0) {
        // 5 is the smallest speed that moves the picture, giving one pixel a tick on both axes.
        s.vx = s.vy = 5;
    }
    const int middle = (s.screen.top + s.screen.bottom) / 2;
    if (s.picture.top < middle) {
        const int line = s.late ? s.screen.bottom : middle;
        if (s.variant == 0) {
            // A new picture is released only when both slots have passed the line. Late ticks move
            // that line from the middle to the bottom of the screen, which leaves fewer pictures
            // falling at once.
            if (s.slots[0].rc.top > line && s.slots[1].rc.top > line) StartFalling();
        } else {
            int below = 0;
            for (int i = 0; i < s.rocketCount; ++i)
                if (s.rockets[i].age >= 0 && s.area.bottom - 4 * s.rockets[i].age > line) ++below;
            if (below < s.rocketCount / 2) Launch();
        }
    }
}

// One step of the animation. The order matters: the autopilot and the keys set the speed, the
// limits correct the displacement, the window is scrolled and updated, and only then are flame,
// marquee and fireworks drawn directly. Drawn earlier, they would be covered by the pending
// repaint.
void Tick(HWND hDlg) {
    State &s = g_state;
    if (!s.ready) return;
    s.tick += s.scrollStep;
    const DWORD now = ::GetTickCount();
    s.late = now - s.lastTick > 200;
    s.lastTick = now;
    if (s.phase != 0) Autopilot(hDlg);
    // The autopilot may have changed the variant, and when that set-up failed there is nothing
    // left to draw with.
    if (!s.ready) return;

    if (s.variant <= 1) {
        // The burner changes the speed, not the position, so the balloon answers with a delay.
        s.vy += s.lift ? 1 : -1;
    } else {
        const int lines = LineCount(g_pCredits);
        switch (s.key) {
            case VK_LEFT: ++s.vx; s.phase = 0; break;
            case VK_UP: ++s.vy; s.phase = 0; break;
            case VK_RIGHT: --s.vx; s.phase = 0; break;
            case VK_DOWN: --s.vy; s.phase = 0; break;
            // More negative is faster. The step stops at one strip width a tick, and the minus key
            // can slow it to 0 but not reverse it.
            case VK_ADD: s.scrollStep = std::max<int>(s.scrollStep - 2, -(s.strip.right - s.strip.left)); break;
            case VK_SUBTRACT: s.scrollStep = std::min(s.scrollStep + 2, 0); break;
            default:
                if (s.key >= 'A' && s.key <= 'Z' && lines > 0) {
                    int first = 0;
                    for (int n = 0; n < lines; ++n) {
                        const std::string line = Line(g_pCredits, n);
                        // Finds the first line whose initial is at or after the letter, so the
                        // lines are expected in alphabetical order. When none qualifies, the list
                        // starts from the top.
                        if (!line.empty() && std::toupper(static_cast<unsigned char>(line[0])) >= s.key) {
                            first = n;
                            break;
                        }
                    }
                    s.inOrder = true;
                    for (int i = 0; i < kQueueLength; ++i) s.queue[i] = (first + i) % lines;
                    // The chosen line enters at the right edge instead of at the old offset.
                    s.tick = 0;
                }
                break;
        }
    }
    // A key acts for one tick only, and of several pressed between two ticks the last one counts.
    s.key = 0;
    s.vx = std::max(-30, std::min(30, s.vx));
    s.vy = std::max(-30, std::min(30, s.vy));
    int dx = Displacement(s.vx), dy = Displacement(s.vy);

    const int picH = s.picture.bottom - s.picture.top;
    if (s.variant <= 1) {
        dx = 0;
        if (s.picture.bottom + dy > s.screen.bottom) {
            dy = s.screen.bottom - s.picture.bottom;
            // Shortens the time the burner needs to lift a balloon that has been resting on the
            // ground.
            if (s.vy < -25) s.vy = -25;
        }
        if (s.picture.top + dy < s.screen.top) dy = s.screen.top - s.picture.top;
    } else {
        if (s.picture.left + dx < s.screen.left || s.picture.right + dx > s.screen.right) {
            // Speed and step are both reversed, so the picture already moves away from the edge on
            // this tick.
            s.vx = -s.vx;
            dx = -dx;
        }
        if (s.picture.top + dy < s.screen.top || s.picture.bottom + dy > s.screen.top + 2 * picH) {
            s.vy = -s.vy;
            dy = -dy;
        }
    }

    // The sign's text: still while rising through the lower half, then scrolling up.
    bool textMoved = false;
    if (s.variant <= 1 && s.textScrolls) {
        const int before = s.textScroll;
        // On the ground the text returns to its beginning, ready for the next flight.
        if (s.picture.bottom >= s.screen.bottom && dy >= 0) {
            s.textScroll = 0;
        } else if (!(dy < 0 && s.sign.top > (s.screen.top + s.screen.bottom) / 2) &&
                   s.sign.top < s.screen.bottom - 44) {
            // Adding the descent makes up for the sign's own movement: when the sign sinks one
            // pixel the text scrolls two, and so still rises one on screen.
            s.textScroll += 1 + std::max(0, dy);
            if (s.textScroll > s.textHeight) s.textScroll -= s.textHeight;
        }
        textMoved = s.textScroll != before;
    }

    if (dx != 0 || dy != 0) {
        RECT common;
        ::UnionRect(&common, &s.picture, &s.sign);
        common.bottom = std::max(common.bottom, s.text.bottom);
        ::InflateRect(&common, 2, 2);
        ::ScrollWindowEx(hDlg, dx, dy, &common, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
        ::OffsetRect(&s.picture, dx, dy);
        ::OffsetRect(&s.sign, dx, dy);
        ::OffsetRect(&s.text, dx, dy);
        ::OffsetRect(&s.burner, dx, dy);
    }
    if (textMoved) {
        RECT inner = {s.sign.left + 8, s.sign.top + 1, s.sign.right - 8, s.sign.bottom - 1};
        ::InvalidateRect(hDlg, &inner, FALSE);
    }
    ::UpdateWindow(hDlg);

    HDC hDC = ::GetDC(hDlg);
    if (s.variant <= 1) {
        // Only the lower right part is refreshed for the changing frames. In a picture of 100 by
        // 200 it begins at 70, 140.
        RECT part = {s.picture.left + (s.picture.right - s.picture.left) * 7 / 10,
                     s.picture.top + picH * 7 / 10, s.picture.right, s.picture.bottom};
        ::InvalidateRect(hDlg, &part, FALSE);
        ::UpdateWindow(hDlg);
        if (s.lift) {
            // Draws a checkerboard of yellow and red whose colours swap each tick as flame changes
            // parity. Including the burner's corner keeps the pattern fixed to the balloon while
            // it moves.
            for (int y = s.burner.top; y < s.burner.bottom; ++y)
                for (int x = s.burner.left; x < s.burner.right; ++x)
                    ::SetPixelV(hDC, x, y,
                                ((s.flame ^ x ^ y ^ s.burner.top ^ s.burner.left) & 1) ? RGB(255, 255, 0)
                                                                                        : RGB(255, 0, 0));
            ++s.flame;
        }
    } else {
        // The marquee: a line that has scrolled out on the left makes room for the next.
        HGDIOBJ old = ::SelectObject(hDC, s.marqueeFont);
        const std::string first = Line(g_pCredits, s.queue[0]) + "    ";
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(hDC, first.c_str(), static_cast<int>(first.size()), &size);
        ::SelectObject(hDC, old);
        // True once the first line and its blanks have passed the left edge. With a strip of 200
        // and a line of 120 that happens at tick -324; adding 120 gives -204, so the next line
        // stays at -4, where it already was.
        if ((s.strip.right - s.strip.left) + s.tick + size.cx < 0) {
            s.tick += size.cx;
            for (int i = 0; i + 1 < kQueueLength; ++i) s.queue[i] = s.queue[i + 1];
            // After the shift the former last entry sits in the place before this one, so it is
            // the line to continue from.
            s.queue[kQueueLength - 1] = PickLine(s.queue[kQueueLength - 2]);
        }
        PaintVariant2Picture(hDC);
    }

    if (s.variant == 0) {
        for (Slot &slot : s.slots) {
            if (slot.rc.top >= s.screen.bottom) continue;  // idle
            // The old and the new place are repainted together, so the strip left behind is
            // erased.
            RECT both = slot.rc;
            ::OffsetRect(&slot.rc, 0, 4);
            ::UnionRect(&both, &both, &slot.rc);
            ::InvalidateRect(hDlg, &both, TRUE);
        }
    } else {
        Fireworks(hDC);
    }
    ::ReleaseDC(hDlg, hDC);
}

// Takes the balloon over from the autopilot for good; the burner stays on as long as the button is
// held.
void Press(HWND hDlg) {
    State &s = g_state;
    ::SetCapture(hDlg);
    ::SetCursor(s.grip);
    s.lift = true;
    s.phase = 0;
    if (s.variant == 1) ::InvalidateRect(hDlg, &s.picture, FALSE);
}

void Release(HWND hDlg) {
    State &s = g_state;
    s.lift = false;
    s.flame = 0;
    if (s.variant == 1) ::InvalidateRect(hDlg, &s.picture, FALSE);
}

}  // namespace

// The C library's generator gives 0 to RAND_MAX inclusive: dividing by RAND_MAX
// would answer n for its largest value and read past a table of n entries.
int CreditsRandom(int n) { return static_cast<int>(static_cast<long long>(n) * std::rand() / (RAND_MAX + 1LL)); }

// Joins the two blocks with a fixed byte after each, decodes them in place and builds the line
// table in the same pass. The caller owns the result and releases it with free; null means no
// memory or a wrong sum.
unsigned char *CreditsUnpack(const unsigned char *pBlock1, const unsigned char *pBlock2) {
    unsigned char *pBuffer = static_cast<unsigned char *>(std::calloc(1, kBufferSize));
    if (pBuffer == nullptr) return nullptr;
    std::memcpy(pBuffer, pBlock1, CREDITS_BLOCK1_SIZE);
    pBuffer[CREDITS_BLOCK1_SIZE] = kCreditsFixedByte;
    std::memcpy(pBuffer + CREDITS_BLOCK1_SIZE + 1, pBlock2, CREDITS_BLOCK2_SIZE);
    pBuffer[kTextSize - 2] = kCreditsFixedByte;
    pBuffer[kTextSize - 1] = 0;
    uint16_t nSum = 0, nEntries = 1, nStart = 0;
    std::memcpy(pBuffer + kTextSize + 2, &nStart, 2);
    // The loop stops before the terminating zero, which is neither decoded nor summed; DrawText
    // relies on it to find the end. The sum wraps at 16 bits.
    for (int i = 0; i < kTextSize - 1; ++i) {
        pBuffer[i] ^= kCreditsKey;
        nSum = static_cast<uint16_t>(nSum + pBuffer[i]);
        // Without this limit a text with very many newlines would write past the buffer; further
        // lines simply get no entry.
        if (pBuffer[i] == '\n' && nEntries < kTableEntries) {
            const uint16_t nNext = static_cast<uint16_t>(i + 1);
            std::memcpy(pBuffer + kTextSize + 2 + 2 * nEntries, &nNext, 2);
            ++nEntries;
        }
    }
    std::memcpy(pBuffer + kTextSize, &nEntries, 2);
    if (nSum != kCreditsSum) {
        std::free(pBuffer);
        return nullptr;
    }
    return pBuffer;
}

int CreditsPrepareText(HWND) {
    // Any earlier text is released first, so repeated calls do not leak. After a failure the
    // pointer is null, and the dialog tries once more when it opens.
    std::free(g_pCredits);
    g_pCredits = CreditsUnpack(kCreditsBlock1, kCreditsBlock2);
    return g_pCredits != nullptr ? 1 : 0;
}

void _CreditsStopSound(void) { ::sndPlaySoundA(nullptr, 0); }

INT_PTR CALLBACK _CreditsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    State &s = g_state;
    switch (message) {
        case WM_INITDIALOG: {
            if (g_pCredits == nullptr && !CreditsPrepareText(hDlg)) {
                ::EndDialog(hDlg, 0);
                return TRUE;
            }
            const bool alt = ::GetKeyState(VK_MENU) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
            // The text pointer is kept outside this structure, so the reset does not lose it.
            s = State();
            if (alt) {
                SYSTEMTIME now;
                ::GetLocalTime(&now);
                // From 8:00 to 17:59 the day balloon is shown, otherwise the night one. Shift
                // swaps the two, and without Alt the bouncing picture is chosen.
                s.variant = now.wHour < 8 || now.wHour > 17 ? 1 : 0;
                if (shift) s.variant ^= 1;
            } else {
                s.variant = 2;
            }
            // Holding Ctrl while the screen opens mutes the bursts.
            s.sound = ::GetKeyState(VK_CONTROL) >= 0;
            if (InitVariant(hDlg)) {
                BOOL active = FALSE;
                ::SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
                s.screenSaver = active != FALSE;
                // Only for the screen's life: the user's profile is not written.
                if (s.screenSaver) ::SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
            }
            return TRUE;
        }
        case WM_TIMER:
            if (wParam == kTimerId) Tick(hDlg);
            return TRUE;
        case WM_PAINT:
            Paint(hDlg);
            return TRUE;
        case WM_ERASEBKGND: {
            RECT rc;
            ::GetClipBox(reinterpret_cast<HDC>(wParam), &rc);
            // The brush is made here, so erasing also works when no variant is set up. A dialog
            // procedure has to pass the message's own result through DWLP_MSGRESULT.
            HBRUSH hBrush = ::CreateSolidBrush(BackgroundColour());
            ::FillRect(reinterpret_cast<HDC>(wParam), &rc, hBrush);
            ::DeleteObject(hBrush);
            ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Press(hDlg);
            return TRUE;
        case WM_LBUTTONUP:
            if (::GetCapture() == hDlg) ::ReleaseCapture();
            Release(hDlg);
            return TRUE;
        // Also covers a capture lost to another window, when no button-up arrives and the burner
        // would otherwise stay on. After a normal release Release runs twice, with the same
        // outcome.
        case WM_CAPTURECHANGED:
            Release(hDlg);
            return TRUE;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            if (s.variant == 0) StartFalling();
            else Launch();
            return TRUE;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(s.phase > 49 ? nullptr : ::GetCapture() == hDlg ? s.grip : s.hand);
                ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_GETDLGCODE:
            ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, DLGC_WANTARROWS | DLGC_WANTCHARS);
            return TRUE;
        case WM_KEYDOWN:
            // Only recorded here; the next tick acts on it, and only in variant 2.
            s.key = static_cast<int>(wParam);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(hDlg, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            ::KillTimer(hDlg, kTimerId);
            // The asynchronous sound is stopped before the rest is taken down. The text goes after
            // the variant, and the screen saver is switched back on only if it was active at the
            // start.
            if (s.variant != 0) _CreditsStopSound();
            FreeVariant();
            std::free(g_pCredits);
            g_pCredits = nullptr;
            if (s.screenSaver) ::SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
            s.screenSaver = false;
            return FALSE;
        default:
            return FALSE;
    }
}
