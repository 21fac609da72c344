/* The sample and palette host windows of the fill panels, and the sample painter they
 * call. */
#include "fillhost.h"

#include "clrdevice.h"
#include "clrpalwnd.h"
#include "clsgdi.h"
#include "errbox.h"
#include "fountainpreview.h"
#include "palctx.h"

namespace {

// Paints the sample item and hosts the palette item of a fill panel. Both window classes hold no
// fill data of their own: they ask their parent panel for the FillDialogState kept in its user
// data, so that state must be attached before the items are painted or shown. The sample window
// passes the current fill to PaintFillSample, which picks a drawing by fill type. The palette item
// draws nothing itself; when shown, it creates a palette window over its area and records it in
// the shared state.
const char kSource[] = "fillhost.cpp";

void FillWhite(HDC dc, const RECT &r) { FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); }

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

// Null both for a null panel and for one whose user data is still 0, so callers test the result
// before use.
FillDialogState *FillStateOfPanel(HWND panel) {
    if (panel == nullptr) return nullptr;
    return reinterpret_cast<FillDialogState *>(GetWindowLongPtrA(panel, GWLP_USERDATA));
}

void PaintFillSample(HWND window, HDC dc, int currentButton, FillDialogState *state) {
    (void)currentButton;
    if (window == nullptr || dc == nullptr || state == nullptr) return;
    RECT r;
    GetClientRect(window, &r);
    PalContext *colours = state->context != nullptr ? state->context->colorContext : nullptr;
    if (colours != nullptr) PalSelect(colours, dc);
    const FillRecord &fill = state->currentFill;
    // The device context belongs to the caller, so its own pen is put back at the end; the stock
    // pen needs no deletion.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (fill.type == FILL_NONE) {
        FillWhite(dc, r);
        Line(dc, 0, 0, r.right, r.bottom);
    } else if (fill.type == FILL_UNIFORM && colours != nullptr) {
        // A uniform fill gets here only with a colour context; without one it falls through to the
        // crossed box below.
        HBRUSH brush = ClrCreateBrush(colours, dc, &fill.uniform.color, 0);
        if (brush != nullptr) {
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
    } else if (fill.type == FILL_FOUNTAIN) {
        const int steps = state->context != nullptr ? state->context->defaultSteps : FOUNTAIN_PREVIEW_MAX_BANDS;
        FountainPreview(dc, colours, 0, 0, r.right, r.bottom, steps, &fill);
    } else {
        // Kinds without a painter of their own yet: a crossed box.
        FillWhite(dc, r);
        Line(dc, 0, 0, r.right, r.bottom);
        // LineTo leaves out its end point, so the line aims one pixel past the corner. In a 100 by
        // 50 area it runs from (0,49) towards (100,-1), and the last pixel drawn is (99,0).
        Line(dc, 0, r.bottom - 1, r.right, -1);
    }
    SelectObject(dc, oldPen);
}

// ---- Sample window --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WFillSampleWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_PAINT()
END_MESSAGE_MAP()

WFillSampleWnd::~WFillSampleWnd() = default;

// Claims the background as erased, which avoids a flash of background colour before the sample is
// painted.
BOOL WFillSampleWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void WFillSampleWnd::OnNcPaint() { Default(); }

void WFillSampleWnd::OnPaint() {
    // Declared outside the block so that the error is raised only after the CPaintDC has ended the
    // painting.
    FillDialogState *state;
    {
        CPaintDC dc(this);  // ends the painting also when the painter throws
        state = FillStateOfPanel(::GetParent(m_hWnd));
        if (state != nullptr) PaintFillSample(m_hWnd, dc.m_hDC, state->currentButton, state);
    }
    if (state == nullptr) ErrorBox(ERRBOX_NO_LOCK, kSource, __LINE__, nullptr, 0);
}

// ---- Palette host ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WFillSpacerWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_PAINT()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

WFillSpacerWnd::~WFillSpacerWnd() = default;

BOOL WFillSpacerWnd::OnEraseBkgnd(CDC *) { return TRUE; }

/* The palette window lies over this item: drawing a frame would cover it. */
void WFillSpacerWnd::OnNcPaint() {}

// Constructing the CPaintDC validates the update region; without it Windows would keep sending
// paint messages.
void WFillSpacerWnd::OnPaint() { CPaintDC dc(this); }

// Runs for hiding as well as showing: either way the old palette window is destroyed, and only
// showing goes on to create a new one.
void WFillSpacerWnd::OnShowWindow(BOOL show, UINT) {
    Default();
    HWND panel = ::GetParent(m_hWnd);
    FillDialogState *state = FillStateOfPanel(panel);
    if (state == nullptr) {
        ErrorBox(ERRBOX_NO_LOCK, kSource, __LINE__, nullptr, 0);
        return;
    }
    // A window left from an earlier showing goes first, so that only one ever exists.
    if (state->paletteWindow != nullptr) {
        PalWndDestroy(state->paletteWindow);
        state->paletteWindow = nullptr;
    }
    if (!show || state->context == nullptr || state->context->colorContext == nullptr) return;
    PalContext *colours = state->context->colorContext;
    const int type = PalGetType(colours);
    const int selected = PalFindColor(colours, type, &state->currentFill.uniform.color, nullptr);
    HWND item = ::GetDlgItem(panel, FILL_ITEM_PALETTE);
    // The item's screen rectangle is turned into panel coordinates, because the new window is
    // placed relative to the panel. With the panel's client origin at (200,100), an item at
    // (250,180) gives (50,80).
    RECT area;
    ::GetWindowRect(item != nullptr ? item : m_hWnd, &area);
    ::MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&area), 2);
    state->paletteWindow = PalWndCreate(colours, panel, &area, type, selected, FILL_PALETTE_ROWS,
                                        FILL_PALETTE_COLUMNS, 0);
}
