// Speed of typing: characters typed one by one into a 32000-character paragraph of frame
// text in a window, with the editing history on and the window brought up to date after
// each key, against the system's multi-line edit control taking the same characters by
// EM_REPLACESEL, in rounds taken in turn. The control's formatting rectangle is the
// engine's frame, so both wrap at the same width; the lines where both break alike are
// printed. Prints both totals, the time a key and the ratio; not a test. The edit control
// lays out the rest of a wrapped paragraph again for each line it rewraps, a second or
// more a key under the processor emulation, so the keys are few.
// Run it as: wine $BUILD_DIR/text/editbench.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "text/text.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "text/textundo.h"
#include "base/base.h"
#include "text/bench/benchenv.h"
#include "testsupport/benchorder.h"

namespace {

using benchenv::Now;
using benchenv::Words;

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

constexpr int kRounds = 5, kKeysARound = 20, kKeys = kRounds * kKeysARound;
constexpr int kWidth = 800, kHeight = 600;
// The frame the engine wraps in, in pixels at 96 per inch: 7 inches by 5.
constexpr int kFrameWidth = 672, kFrameHeight = 480;

}  // namespace

int main() {
    static benchenv::Engine engineEnv;
    if (const int failed = engineEnv.Start("DejaVu Sans")) return failed;
    const FaceInfo &info = engineEnv.info;
    TextStyleTable &table = engineEnv.table;
    TextEnvironment &env = engineEnv.env;
    const std::string text = Words(32000 - kKeys);
    const std::string typed = Words(kKeys);

    // The engine, drawing into a shown window; the caret stands in the visible part so
    // every key redraws what it changes.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return 3;
    Pump();
    TextFlowFrame d;
    std::memset(&d, 0, sizeof d);
    d.flowFlags = FLOW_RECTANGULAR;
    MtxIdentity(&d.placement);
    MtxSetLinear(&d.placement, 96.0 / 254000, 0, 0, -96.0 / 254000);
    d.columnCount = 1;
    d.equalColumns = 1;
    d.columns[0][0] = kFrameWidth * 254000 / 96;
    d.bottom = -kFrameHeight * 254000 / 96;
    TextObject *object = CreateTextObject(&env, &d, GetFrameTextStyle(&table), 0);
    if (!object || InsertTextString(object, text.c_str()) != 0) return 4;
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextFormatRecord r;
        std::memset(&r, 0, sizeof r);
        r.groupMask = TF_FACE | TF_SIZE;
        r.font.face = info.faceIndex;
        r.font.size = 42333;  // 12 points
        p->DeriveStyle(&r);
        p->Measure(0, p->charCount - 1);
    }
    MarkTextLines(object, 0, 3);
    CGIContext *ctx = CGIGetDC(window);
    object->editState->editFlags |= TEXT_EDIT_UNDO_ON;
    SetTextUndoLimit(object, 10);
    if (!SetTextEditMode(object, 1, 0, ctx, 0, 0, 0)) return 5;
    DrawTextRunLines(object, ctx, 0, 0, 1, 0, 0);
    // The caret on the window's lines, about halfway down.
    object->editState->selection = {0, 1000, 0, 1000};

    // The edit control with the same text, font size and width.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!edit) return 6;
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontA(-MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    ReleaseDC(nullptr, screen);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageA(edit, EM_SETLIMITTEXT, 64000, 0);
    // The control wraps in a formatting rectangle as wide and high as the engine's frame
    // (setting the font resets margins and rectangle, so this comes after it). The control
    // takes its border off the rectangle it is given: asked again, wider by what it took.
    SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
    RECT format = {0, 0, kFrameWidth, kFrameHeight};
    SendMessageA(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    RECT wider = {0, 0, 2 * kFrameWidth - (format.right - format.left),
                  2 * kFrameHeight - (format.bottom - format.top)};
    SendMessageA(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&wider));
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    SetWindowTextA(edit, text.c_str());
    SendMessageA(edit, EM_SETSEL, 1000, 1000);
    Pump();
    // The engine lays out the lines its frame shows; the control's line starts are compared
    // with those.
    const int engineLines = object->lines.count;
    int sameBreaks = 0;
    for (int k = 1; k < engineLines; ++k)
        sameBreaks += SendMessageA(edit, EM_LINEINDEX, k, 0) == object->lines.items[k - 1]->lastChar + 1;

    // The two windows lie on one another: the one typed into is raised first, outside
    // the time, so each draws into a window wholly shown.
    auto raise = [](HWND w) {
        SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(w);
        Pump();
    };
    double engine = 0, system = 0, ratios[kRounds];
    for (int r = 0; r < kRounds; ++r) {
        double e0 = 0, e1 = 0, s0 = 0, s1 = 0;
        testsupport::BenchSides(
            [&] {
                raise(window);
                e0 = Now();
                for (int k = r * kKeysARound; k < (r + 1) * kKeysARound; ++k) {
                    InsertTextChar(object, static_cast<uint8_t>(typed[k]), ctx, nullptr);
                    Pump();
                }
                e1 = Now();
            },
            [&] {
                raise(edit);
                s0 = Now();
                for (int k = r * kKeysARound; k < (r + 1) * kKeysARound; ++k) {
                    const char one[2] = {typed[k], 0};
                    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(one));
                    UpdateWindow(edit);
                    Pump();
                }
                s1 = Now();
            });
        engine += e1 - e0;
        system += s1 - s0;
        ratios[r] = s1 > s0 ? (e1 - e0) / (s1 - s0) : 0.0;
    }
    std::sort(ratios, ratios + kRounds);
    const bool engineOk = object->paragraphs.items[0]->charCount == static_cast<int32_t>(text.size()) + kKeys;
    const int systemLength = GetWindowTextLengthA(edit);
    LeaveTextEditMode(object, ctx, nullptr);
    CGIReleaseDC(window, ctx);
    DestroyTextObject(object);
    DestroyWindow(window);
    DestroyWindow(edit);
    DeleteObject(font);

    std::printf("typing %d characters into a %d-character paragraph, undo on, window redrawn, %d rounds in turn\n",
                kKeys, static_cast<int>(text.size()), kRounds);
    std::printf("engine:       %9.1f ms, %.2f ms a key%s\n", engine, engine / kKeys,
                engineOk ? "" : "  (characters missing)");
    std::printf("edit control: %9.1f ms, %.2f ms a key  (%d characters)\n", system, system / kKeys, systemLength);
    std::printf("wrap width: engine %d pixels, edit control %ld; of the engine's first %d line starts %d the same\n",
                kFrameWidth, format.right - format.left, engineLines - 1, sameBreaks);
    std::printf("ratio engine / edit control: %.3f (median of rounds %.3f)\n", system > 0 ? engine / system : 0.0,
                ratios[kRounds / 2]);
    return 0;
}
