/* The sample and palette host windows of the fill panels; the sample painter they call
 * is in fillsample.cpp. */
#include "fills/ui/fillhost.h"

#include "fills/ui/fillsample.h"

#include "ui/colour/colourui.h"
#include "classlib/classlib.h"
#include "base/base.h"
#include "graphics/colour/colour.h"

namespace {

const char kSource[] = "fillhost.cpp";

}  // namespace

FillDialogState *FillStateOfPanel(HWND panel) {
    if (panel == nullptr) return nullptr;
    return reinterpret_cast<FillDialogState *>(GetWindowLongPtrA(panel, GWLP_USERDATA));
}

// ---- Sample window --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WFillSampleWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL WFillSampleWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void WFillSampleWnd::OnNcPaint() { Default(); }

void WFillSampleWnd::OnPaint() {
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

BOOL WFillSpacerWnd::OnEraseBkgnd(CDC *) { return TRUE; }

/* The palette window lies over this item: drawing a frame would cover it. */
void WFillSpacerWnd::OnNcPaint() {}

void WFillSpacerWnd::OnPaint() { CPaintDC dc(this); }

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
    RECT area;
    ::GetWindowRect(item != nullptr ? item : m_hWnd, &area);
    ::MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&area), 2);
    state->paletteWindow = PalWndCreate(colours, panel, &area, type, selected, FILL_PALETTE_ROWS,
                                        FILL_PALETTE_COLUMNS, 0);
}
