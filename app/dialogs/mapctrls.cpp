/*
 * Draws and drives the small picture controls of the map and wizard pages. The hatch grid keeps
 * one selected cell, which code changes by style and the user through the base grid's selection,
 * and each cell is painted with a brush built for its style. The fitted button draws part of a
 * bitmap through a drawing list that must exist before its bitmap is loaded, and keeps its own
 * check state. The key-forwarding buttons hand keys to their parent, and a page can turn an arrow
 * key into the neighbouring layout preset with the helper here.
 */
#include "app/dialogs/mapctrls.h"

#include "ui/look/look.h"
#include "resources/resource.h"

/* ---- Hatch grid ----------------------------------------------------------------------- */

namespace {

// None, cross, forward diagonal, horizontal, backward diagonal, diagonal cross, vertical.
const int kHatchStyles[CHatchDropDnGrid::HATCH_CELLS] = {-1, HS_CROSS, HS_FDIAGONAL, HS_HORIZONTAL,
                                                         HS_BDIAGONAL, HS_DIAGCROSS, HS_VERTICAL};

}  // namespace

// Each grid carries its own copy of the styles, indexed by cell; with the selection starting at
// cell 0 a new grid reports -1, no hatch.
CHatchDropDnGrid::CHatchDropDnGrid() {
    for (int i = 0; i < HATCH_CELLS; ++i) m_styles[i] = kHatchStyles[i];
}

// A result of -1 can mean the cell for no hatch as well as a number outside the grid.
int CHatchDropDnGrid::CellStyle(int nCell) {
    return nCell >= 0 && nCell < HATCH_CELLS ? kHatchStyles[nCell] : -1;
}

// Looks the style up because cells are not in the order of the Windows constants: HS_HORIZONTAL,
// which is 0, sits in cell 3. The selection is noted even without a window, so it can be set
// before the control exists.
void CHatchDropDnGrid::SelectHatch(int style) {
    for (int i = 0; i < HATCH_CELLS; ++i) {
        if (m_styles[i] != style) continue;
        m_nSelected = i;
        if (m_hWnd != nullptr) SetCurSel(i, FALSE);
        return;
    }
}

void CHatchDropDnGrid::SetColor(COLORREF color) {
    m_color = color;
    // No erase is asked for, since DrawCell fills the whole rectangle of a cell.
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

// Takes over the base's current value only when it is a real cell, so m_nSelected can always be
// used as an index into m_styles.
void CHatchDropDnGrid::OnSelect() {
    const int cell = GetCurSel();
    if (cell >= 0 && cell < HATCH_CELLS) m_nSelected = cell;
}

void CHatchDropDnGrid::DrawCell(CDC *pDC, int nValue, const RECT &rect) {
    if (pDC == nullptr) return;
    // A value that is no cell draws the selected pattern instead.
    const int cell = nValue >= 0 && nValue < HATCH_CELLS ? nValue : m_nSelected;
    HDC dc = pDC->GetSafeHdc();
    HBRUSH brush = nullptr;
    // Style -1 is no hatch brush, so this cell needs a solid one.
    if (cell == 0) {
        brush = ::CreateSolidBrush(m_color);
    } else {
        // A white hatch on white would show nothing.
        const COLORREF ink = (m_color & 0xFFFFFF) == RGB(255, 255, 255) ? RGB(0, 0, 0) : m_color;
        // Windows paints the gaps of a hatch brush in the device's background colour, which is why
        // white and opaque mode are set before the fill. The brush is made for this one call and
        // deleted afterwards.
        brush = ::CreateHatchBrush(m_styles[cell], ink);
    }
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, OPAQUE);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

/* ---- Fitted bitmap button --------------------------------------------------------------- */

CBMPFitButton::CBMPFitButton() = default;

// The list exists only if SetSourceRect was called.
CBMPFitButton::~CBMPFitButton() {
    if (m_hDrawList != 0) Ui3DTerm(m_hDrawList);
}

// Call this before AutoLoad, which adds the bitmap to the drawing list only when there is one.
// Later calls move the source rectangle but keep the list of the first module.
void CBMPFitButton::SetSourceRect(HINSTANCE module, int left, int top, int width, int height) {
    if (m_hDrawList == 0) m_hDrawList = Ui3DInit(module);
    m_source[0] = left;
    m_source[1] = top;
    m_source[2] = width;
    m_source[3] = height;
}

BOOL CBMPFitButton::AutoLoad(UINT nID, CWnd *pParent, UINT nBitmapId) {
    // A newly attached button starts unlatched, so a check has to be set after loading, not
    // before.
    m_bLatched = FALSE;
    if (!SubclassDlgItem(nID, pParent)) return FALSE;
    if (!LoadBitmaps(nBitmapId)) return FALSE;
    m_nBitmapId = nBitmapId;
    if (m_hDrawList != 0) Ui3DLoadBitmap(m_hDrawList, nBitmapId);
    return TRUE;
}

void CBMPFitButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct == nullptr) return;
    HDC dc = lpDrawItemStruct->hDC;
    const RECT item = lpDrawItemStruct->rcItem;
    // Being pressed takes precedence over being disabled when both bits are set.
    uint32_t state = 0;
    if (lpDrawItemStruct->itemState & ODS_SELECTED)
        state = UI3D_CHECKED;
    else if (lpDrawItemStruct->itemState & ODS_DISABLED)
        state = UI3D_DISABLED;

    BITMAP info = {};
    HBITMAP normal = static_cast<HBITMAP>(m_bitmap.GetSafeHandle());
    // Until a normal bitmap with a real size is loaded nothing is drawn, not even the frame or the
    // focus.
    if (normal == nullptr || ::GetObjectA(normal, sizeof info, &info) != sizeof info || info.bmWidth == 0 ||
        info.bmHeight == 0)
        return;

    if (m_bLatched) {
        // The latched look ignores the pressed and disabled states: frame, white face one pixel
        // further in, then the picture with state 0 on top. The order matters, as each covers the
        // one before.
        Ui3DDrawButtonFrame(dc, &item, nullptr, UI3D_PRESSED);
        RECT inner = item;
        ::InflateRect(&inner, -1, -1);
        ::FillRect(dc, &inner, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        Ui3DDrawBitmap(m_hDrawList, dc, &item, m_nBitmapId, m_source[0], m_source[1], m_source[2], m_source[3], 0);
    } else {
        Ui3DDrawBitmapButton(m_hDrawList, dc, &item, m_nBitmapId, m_source[0], m_source[1], m_source[2],
                             m_source[3], state);
    }
    if (lpDrawItemStruct->itemState & ODS_FOCUS) {
        RECT focus = item;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(dc, &focus);
    }
}

LRESULT CBMPFitButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // An owner-drawn button keeps no check state of its own: the latch is it.
    if (message == BM_SETCHECK) {
        // Only BST_CHECKED latches; any other value, the indeterminate one included, releases the
        // button.
        const BOOL latched = wParam == BST_CHECKED;
        // Compared before the new state is stored, so setting the same check again causes no
        // repaint.
        if (latched != m_bLatched && m_hWnd != nullptr) Invalidate(FALSE);
        m_bLatched = latched;
        return 0;
    }
    if (message == BM_GETCHECK) return m_bLatched ? BST_CHECKED : BST_UNCHECKED;
    return CBitmapButton::WindowProc(message, wParam, lParam);
}

/* ---- Key-forwarding buttons ------------------------------------------------------------ */

int LayoutPresetAfterKey(int preset, WPARAM key) {
    if (preset < 1 || preset > 9) return 0;
    // Numbers run down the columns. Preset 6 is column 1, row 2: left gives 3, right 9, up 5, and
    // down gives 0 because it is the bottom row.
    const int column = (preset - 1) / 3, row = (preset - 1) % 3;
    switch (key) {
        case VK_LEFT:
            return column > 0 ? preset - 3 : 0;
        case VK_RIGHT:
            return column < 2 ? preset + 3 : 0;
        case VK_UP:
            return row > 0 ? preset - 1 : 0;
        case VK_DOWN:
            return row < 2 ? preset + 1 : 0;
        default:
            return 0;
    }
}

// The caller must pass 1 to 9, since the number indexes the tables directly. The final 0 means
// there is no picture for the disabled state.
void LayoutPresetLoadBitmaps(CBitmapButton &button, int preset) {
    static const UINT up[9] = {IDB_LAYOUT_UP_1, IDB_LAYOUT_UP_2, IDB_LAYOUT_UP_3,
                               IDB_LAYOUT_UP_4, IDB_LAYOUT_UP_5, IDB_LAYOUT_UP_6,
                               IDB_LAYOUT_UP_7, IDB_LAYOUT_UP_8, IDB_LAYOUT_UP_9};
    static const UINT down[9] = {IDB_LAYOUT_DOWN_1, IDB_LAYOUT_DOWN_2, IDB_LAYOUT_DOWN_3,
                                 IDB_LAYOUT_DOWN_4, IDB_LAYOUT_DOWN_5, IDB_LAYOUT_DOWN_6,
                                 IDB_LAYOUT_DOWN_7, IDB_LAYOUT_DOWN_8, IDB_LAYOUT_DOWN_9};
    if (!button.LoadBitmaps(up[preset - 1], down[preset - 1], down[preset - 1], 0))
        AfxThrowResourceException();
}

// DLGC_WANTARROWS is added to the base's answer because the dialog manager would otherwise use the
// arrows to move the focus. The parent is told with SendMessage, so it has finished with the key,
// and may have moved the focus, before the button handles it by default.
#define NORVA_KEY_FORWARD_BUTTON_BODY(name)                                                  \
    name::~name() = default;                                                                 \
    UINT name::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTARROWS; }    \
    void name::OnKeyDown(UINT nChar, UINT, UINT) {                                           \
        HWND parent = ::GetParent(m_hWnd);                                                   \
        if (parent != nullptr) ::SendMessageA(parent, WM_PICTURE_KEY, nChar, 0);             \
        Default();                                                                           \
    }                                                                                        \
    BEGIN_MESSAGE_MAP(name, CBitmapButton)                                                   \
    ON_WM_GETDLGCODE()                                                                       \
    ON_WM_KEYDOWN()                                                                          \
    END_MESSAGE_MAP()

NORVA_KEY_FORWARD_BUTTON_BODY(CKeyForwardButton)
NORVA_KEY_FORWARD_BUTTON_BODY(CWizardLayoutButton)
NORVA_KEY_FORWARD_BUTTON_BODY(CWizardChoiceButton)

#undef NORVA_KEY_FORWARD_BUTTON_BODY
