#include "colordropdn.h"

#include "clsapp.h"
#include "orsyleapp.h"
#include "prefs.h"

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
    for (int i = 0; i < COLOR_CELLS; ++i) m_colors[i] = prefs.GetLegendColor(i);
}

void CColorDropDnGrid::SelectColor(COLORREF color) {
    color &= 0xFFFFFF;
    int cell = -1;
    for (int i = 0; i < COLOR_CELLS && cell < 0; ++i)
        if (m_colors[i] == color) cell = i;
    if (cell < 0) {
        cell = 0;
        m_colors[0] = color;
    }
    m_nColorCell = cell;
    SetCurSel(cell, FALSE);
    // The face may show the same cell number with a new colour.
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

COLORREF CColorDropDnGrid::GetSelectedColor() const {
    const int cell = IsCell(GetCurSel()) ? GetCurSel() : m_nColorCell;
    return m_colors[cell];
}

COLORREF CColorDropDnGrid::GetCellColor(int nCell) const { return IsCell(nCell) ? m_colors[nCell] : 0; }

void CColorDropDnGrid::DrawCell(CDC *pDC, int nValue, const RECT &rect) {
    if (pDC == nullptr || !IsCell(nValue)) return;
    HBRUSH brush = ::CreateSolidBrush(m_colors[nValue]);
    ::FillRect(pDC->GetSafeHdc(), &rect, brush);
    ::DeleteObject(brush);
}

void CColorDropDnGrid::OnSelect() {
    if (IsCell(GetCurSel())) m_nColorCell = GetCurSel();
    WDropDnGrid::OnSelect();
}
