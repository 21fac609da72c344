#include "app/colordropdn.h"

#include "app/orsyleapp.h"
#include "app/prefs.h"
// The common dialogs' header after the application's: it brings the platform's colour
// macros.
#include "classlib/classlib.h"
#include "app/dlgseam.h"

namespace {

const CPreferences &ApplicationPreferences() {
    auto *pApp = dynamic_cast<COrsyleApp *>(AfxGetApp());
    if (pApp != nullptr && pApp->GetPreferences() != nullptr) return *pApp->GetPreferences();
    static CPreferences defaults;  // never loaded: the default colours
    return defaults;
}

}  // namespace

CColorDropDnGrid::CColorDropDnGrid() { TakeColors(ApplicationPreferences()); }

CColorDropDnGrid::CColorDropDnGrid(const CPreferences &prefs) { TakeColors(prefs); }

void CColorDropDnGrid::TakeColors(const CPreferences &prefs) {
    m_pPreferences = &prefs;
    for (int i = 0; i < COLOR_CELLS; ++i) m_colors[i] = prefs.GetLegendColor(i);
}

// Before the window exists the base records the cell too, so that the face shows it
// from the first paint.
void CColorDropDnGrid::ShowSelected() {
    SetCurSel(m_nSelected, FALSE);
    // The face may show the same cell number with a new colour.
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CColorDropDnGrid::SelectColor(COLORREF color) {
    int cell = -1;
    for (int i = 0; i < COLOR_CELLS && cell < 0; ++i)
        if (m_colors[i] == color) cell = i;
    if (cell < 0) {
        cell = 0;
        m_colors[0] = color;
    }
    m_nSelected = cell;
    ShowSelected();
}

COLORREF CColorDropDnGrid::GetSelectedColor() const { return m_colors[m_nSelected]; }

COLORREF CColorDropDnGrid::GetCellColor(int nCell) const { return IsCell(nCell) ? m_colors[nCell] : 0; }

void CColorDropDnGrid::OnSelect() {
    if (IsCell(GetCurSel())) m_nSelected = GetCurSel();
}

void CColorDropDnGrid::DrawCell(CDC *pDC, int nValue, const RECT &rect) {
    if (pDC == nullptr) return;
    HBRUSH brush = ::CreateSolidBrush(m_colors[IsCell(nValue) ? nValue : m_nSelected]);
    ::FillRect(pDC->GetSafeHdc(), &rect, brush);
    ::DeleteObject(brush);
}

void CColorDropDnGrid::OnExtraButton() {
    CColorDialog dialog(m_colors[m_nSelected], CC_RGBINIT, this);
    if (AppRunDialog(dialog) != IDOK) return;
    m_colors[m_nSelected] = dialog.GetColor();
    Notify(COLOR_GRID_CHANGED);
}

LRESULT CColorDropDnGrid::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = WDropDnGrid::WindowProc(message, wParam, lParam);
    // After the extra button the base makes its own value current; the face and the
    // picker go on showing the selected cell.
    if (message == WM_COMMAND && m_hWnd != nullptr && !IsCell(GetCurSel())) ShowSelected();
    return result;
}
