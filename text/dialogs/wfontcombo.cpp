#include "text/dialogs/wfontcombo.h"

#include <cstring>

#include "graphics/fonts/fonts.h"
#include "text/dialogs/fontlist.h"
#include "ui/framework/framework.h"

WFontCombo::WFontCombo() = default;
WFontCombo::~WFontCombo() {
    delete m_pPreview;
    m_pPreview = nullptr;
}

void WFontCombo::DrawItem(LPDRAWITEMSTRUCT item) {
    DrawFontItem(item);
    if (m_pPreview) m_pPreview->DrawPreview(UpdateSelectedFace());
}

void WFontCombo::MeasureItem(LPMEASUREITEMSTRUCT item) { item->itemHeight = static_cast<UINT>(m_nItemHeight); }

int WFontCombo::CompareItem(LPCOMPAREITEMSTRUCT item) { return CompareFontItems(item); }

BOOL WFontCombo::OnDropDown() {
    const BOOL done = WNorvaToolBarCombo::OnDropDown();
    if (m_bPreviewEnabled && !m_pPreview) {
        m_pPreview = new WPrevFnt();
        RECT r;
        ::GetWindowRect(m_hWnd, &r);
        if (!m_pPreview->Open(this, r.left, r.top, r.right, r.bottom)) {
            delete m_pPreview;
            m_pPreview = nullptr;
            return done;
        }
        GetDefaultTextFont(&m_pPreview->m_font);
        m_pPreview->DrawPreview(-1);
    }
    return done;
}

BOOL WFontCombo::OnCloseUp() {
    delete m_pPreview;
    m_pPreview = nullptr;
    return WNorvaToolBarCombo::OnCloseUp();
}

int WFontCombo::FindItemByLetter(int character, int current) {
    const int letter = static_cast<int>(reinterpret_cast<UINT_PTR>(
                           ::CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(character & 0xFF))))) &
                       0xFF;
    const int count = GetCount();
    for (int step = 1; step < count; ++step) {
        const int i = (current + step) % count;
        if (i < 0) continue;
        FaceInfo info;
        if (!FMGetFaceInfo(static_cast<int>(GetItemData(i)), &info)) continue;
        char first[2] = {info.faceName[0], '\0'};
        ::CharUpperA(first);
        if ((first[0] & 0xFF) == letter) return i;
    }
    return -1;
}

void WFontCombo::Refill() {
    HWND parent = ::GetParent(m_hWnd);
    FontListFill(parent, ::GetDlgCtrlID(m_hWnd), 1, 0, 0);
    BOOL found;
    SelectEntriesOf(m_nFace, &found);
}

void WFontCombo::SelectEntriesOf(int face, BOOL *found) {
    *found = FALSE;
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(GetItemData(i)) == face) {
            SetCurSel(i);
            *found = TRUE;
        }
}

int WFontCombo::Attach(WNorvaToolBar *toolBar, BOOL horizontal, UINT horzCommand, UINT vertCommand, int imageRow,
                       int imageIndex, int x, int y) {
    if (!m_hWnd && toolBar) OnAddToToolBar(toolBar, x, y);
    return WNorvaToolBarCombo::Attach(toolBar, horizontal, horzCommand, vertCommand, imageRow, imageIndex, x, y);
}

int WFontCombo::OnAddToToolBar(WNorvaToolBar *toolBar, int x, int y) {
    CWnd *bar = toolBar;
    if (!bar || m_hWnd) return m_nScreenFaces;
    const RECT r = {x, y, x + 170, y + 200};
    if (!Create(FONTCOMBO_STYLE, r, bar, static_cast<UINT>(m_nControlId))) return 0;
    Refill();
    m_nScreenFaces = FMGetScreenFaceCount();
    return m_nScreenFaces;
}

void WFontCombo::UpdateFromState() {
    if (m_pPreview || !m_hWnd) return;
    const int faces = FMGetScreenFaceCount();
    if (faces != m_nScreenFaces) {
        m_nScreenFaces = faces;
        Refill();
    }
    FollowCurrentFormat();
}

int WFontCombo::FollowCurrentFormat() {
    const TextFormatRecord *format = GetCurrentFormat();
    if (!format) return 0;
    if (format->font.face == m_nFace) return 1;
    m_nFace = format->font.face;
    BOOL found;
    SelectEntriesOf(m_nFace, &found);
    return found;
}

int WFontCombo::FillFaceList(CWnd *dialog, const RECT &rect) {
    if (!m_hWnd && !Create(FONTCOMBO_STYLE, rect, dialog, static_cast<UINT>(m_nControlId))) return 0;
    ShowWindow(SW_SHOW);
    Refill();
    m_nScreenFaces = FMGetScreenFaceCount();
    return m_nScreenFaces;
}

BOOL WFontCombo::SelectFontIndex(int face) {
    if (face == m_nFace && GetCurSel() >= 0 && static_cast<int>(GetItemData(GetCurSel())) == face) return TRUE;
    m_nFace = face;
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(GetItemData(i)) == face) {
            SetCurSel(i);
            return TRUE;
        }
    return FALSE;
}

int WFontCombo::UpdateSelectedFace() {
    const int at = m_hWnd ? GetCurSel() : -1;
    if (at >= 0) m_nFace = static_cast<int>(GetItemData(at));
    return m_nFace;
}

BOOL WFontCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); if (pResult) *pResult = TRUE; return TRUE;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); if (pResult) *pResult = TRUE; return TRUE;
    case WM_COMPAREITEM: if (pResult) *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); return TRUE;
    default: return WNorvaToolBarCombo::OnChildNotify(message, wParam, lParam, pResult);
    }
}

LRESULT WFontCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FONTCHANGE && m_hWnd) Refill();
    if (message == WM_CHARTOITEM) return FindItemByLetter(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return WNorvaToolBarCombo::WindowProc(message, wParam, lParam);
}
