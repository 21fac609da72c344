/*
 * Shows a sample of a typeface in a small pop-up beside a control without activating it. Open
 * places and creates the window and sets m_shown; until then DrawPreview returns at once. A direct
 * DrawPreview call and WM_PAINT take the same path: BeginSampleBox blanks the client area,
 * GetSampleText supplies the codes, and DrawFaceSample measures, centres and draws them. The
 * device context is then restored and released.
 */
#include "text/dialogs/prevfnt.h"

#include <cstring>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "resources/resource.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(WPrevFnt, CWnd)

namespace {
constexpr char kPreviewClass[] = "VKX60_FontPreview";
constexpr uint32_t kPositionBits = 3u << FM_SCRIPT_SHIFT;

const char *PreviewClass() {
    static bool registered = false;
    if (!registered) {
        // A class that already exists counts as registered, so a failed second registration still
        // yields a usable class name.
        registered = WinRegisterClass(::GetModuleHandleA(nullptr), kPreviewClass, ::DefWindowProcA, CS_SAVEBITS) ||
                     ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    return kPreviewClass;
}
}  // namespace

int SampleCodesFromString(UINT id, uint16_t *codes, int room) {
    const unsigned char *text = reinterpret_cast<const unsigned char *>(LoadStr(id));
    int n = 0;
    while (text && *text && n < room - 1) {
        // A lead byte directly before the terminator is stored as a single code; pairing it would
        // step past the end of the string.
        if (::IsDBCSLeadByte(*text) && text[1]) {
            codes[n++] = static_cast<uint16_t>(text[0] * 256 + text[1]);
            text += 2;
        } else {
            codes[n++] = *text++;
        }
    }
    codes[n] = 0;
    return n;
}

RECT PreviewPlacement(const RECT &owner, int width, int height, int screenWidth, int screenHeight,
                      int borderWidth, int borderHeight) {
    // The box overlaps the owner by one border width so that the two frames share a line. With
    // owner.right 1000, border 1, width 320 and screen width 1024, left starts at 999; 999 + 320
    // passes 1024, so left becomes owner.left + 1 - 320.
    RECT r = {owner.right - borderWidth, owner.bottom - borderHeight, 0, 0};
    if (r.left + width > screenWidth) r.left = owner.left + borderWidth - width;
    if (r.top + height > screenHeight) r.top = owner.top + borderHeight - height;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

int BeginSampleBox(HDC dc, const RECT &rect) {
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    return saved;
}

BOOL DrawFaceSample(HDC dc, RECT rect, int face, uint32_t style, const uint16_t *codes) {
    FaceInfo info;
    if (!FMGetFaceInfo(face, &info)) return FALSE;
    CGIContext *ctx = CGIAttachDC(dc);
    if (!ctx) return FALSE;
    ::InflateRect(&rect, -4, -7);
    const int h = rect.bottom - rect.top;
    BOOL done = FALSE;
    // The two bits at FM_SCRIPT_SHIFT are masked out, so the sample ignores them. A rectangle 14
    // pixels high or less has nothing left after the inset and gets no font.
    const FontHandle font = h > 0 ? FMCreateFont(ctx, face, style & ~kPositionBits, h, nullptr, 0, 1) : 0;
    if (font) {
        const int count = FMCodeStrLen(codes);
        std::vector<uint16_t> text(codes, codes + count);
        // This baseline is the fallback; the first character's measured box replaces it when
        // available. With h = 44 the fallback lies 12 pixels above the bottom, while ascent 30 and
        // descent 10 give 44 * 10 / 40 = 11.
        int baseline = rect.bottom - 3 * h / 11;
        CharBox box;
        if (count > 0 && FMGetCharBoxes(font, codes, 1, &box) && box.ascent + box.descent > 0)
            baseline = rect.bottom - h * box.descent / (box.ascent + box.descent);
        std::vector<int32_t> widths(count > 0 ? count : 1);
        if (count > 0 && !FMGetCharWidths(font, codes, count, widths.data())) widths.assign(count, 0);
        std::vector<int32_t> xy;
        int x = rect.left, placed = 0;
        for (; placed < count; ++placed) {
            if (x + widths[placed] > rect.right) break;
            xy.push_back(x);
            xy.push_back(baseline);
            x += widths[placed];
        }
        // x now stands after the last placed character, so half of the remaining space centres the
        // run.
        const int shift = (rect.right - x) / 2;
        for (size_t i = 0; i < xy.size(); i += 2) xy[i] += shift;
        if (placed > 0) FMDrawChars(font, placed, text.data(), xy.data());
        FMReleaseFont(font);
        done = TRUE;
    }
    CGIDetachDC(ctx);
    return done;
}

WPrevFnt::WPrevFnt() = default;
WPrevFnt::~WPrevFnt() {
    if (m_hWnd) DestroyWindow();
}

BOOL WPrevFnt::Open(CWnd *owner, int left, int top, int right, int bottom) {
    if (!owner || !owner->m_hWnd) return FALSE;
    const int h = 5 * HIWORD(::GetDialogBaseUnits());
    const RECT at = PreviewPlacement(RECT{left, top, right, bottom}, 4 * h, h, ::GetSystemMetrics(SM_CXSCREEN),
                                     ::GetSystemMetrics(SM_CYSCREEN), ::GetSystemMetrics(SM_CXBORDER),
                                     ::GetSystemMetrics(SM_CYBORDER));
    if (!CreateEx(0, PreviewClass(), "", WS_POPUP | WS_BORDER, at.left, at.top, at.right - at.left,
                  at.bottom - at.top, owner->m_hWnd, nullptr))
        return FALSE;
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    m_shown = 1;
    return TRUE;
}

void WPrevFnt::GetSampleText(uint16_t *codes) { SampleCodesFromString(IDS_CHAR_SAMPLE_TEXT, codes, 128); }

void WPrevFnt::DrawPreview(int face) {
    if (!m_shown || !m_hWnd) return;
    // Face -1 selects the record's face, and a record face below 1 becomes face 0.
    if (face == -1) face = m_font.face < 1 ? 0 : m_font.face;
    FaceInfo info;
    if (!FMGetFaceInfo(face, &info)) return;
    HDC dc = ::GetDC(m_hWnd);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int saved = BeginSampleBox(dc, client);
    uint16_t codes[128];
    GetSampleText(codes);
    DrawFaceSample(dc, client, face, m_font.styleWord, codes);
    ::RestoreDC(dc, saved);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT WPrevFnt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        ::BeginPaint(m_hWnd, &ps);
        ::EndPaint(m_hWnd, &ps);
        // BeginPaint and EndPaint have already validated the window, which stops further WM_PAINT
        // messages; the drawing then uses its own context, not one clipped to the update region.
        if (m_shown) DrawPreview(-1);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
