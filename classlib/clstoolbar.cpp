/* CToolBar: a control bar of bitmap buttons. */
#include "classlib/clsbarsprivate.h"

// CToolBar ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CANCELMODE()
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

static const int kSeparatorSize = 8;

// The default button is the default image plus 7 pixels each way (16 + 7, 15 + 7), the same margin
// LoadToolBar adds.
CToolBar::CToolBar() : m_sizeButton(23, 22), m_sizeImage(16, 15) {}

// The bar owns both the button array and the image bitmap. The window is destroyed first, while
// its handlers can still use them.
CToolBar::~CToolBar() {
    if (m_hWnd != nullptr) DestroyWindow();
    delete[] m_pButtons;
    if (m_hbmImages != nullptr) ::DeleteObject(m_hbmImages);
}

BOOL CToolBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    if (nID == AFX_IDW_TOOLBAR) dwStyle |= CBRS_HIDE_INPLACE;
    return CreateBar(pParentWnd, dwStyle, nID);
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    if (m_hWnd != nullptr) Invalidate();
}

// If the resource is not found, the current image strip stays in use.
BOOL CToolBar::LoadBitmap(UINT nIDBitmap) {
    HBITMAP hbm = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDBitmap));
    if (hbm == nullptr) return FALSE;
    return SetBitmap(hbm);
}

// Takes ownership: the bitmap is deleted when replaced or when the bar is destroyed, so the caller
// must not delete it. Passing the current handle again keeps it alive; passing null drops the
// images and returns FALSE.
BOOL CToolBar::SetBitmap(HBITMAP hbmImages) {
    if (m_hbmImages != nullptr && m_hbmImages != hbmImages) ::DeleteObject(m_hbmImages);
    m_hbmImages = hbmImages;
    if (m_hWnd != nullptr) Invalidate();
    return hbmImages != nullptr;
}

// Reads image size and ids from the resource, then passes them to SetButtons and SetSizes and
// loads the bitmap of the same id. If only the bitmap fails, the result is FALSE but the new
// buttons and sizes remain.
BOOL CToolBar::LoadToolBar(UINT nIDResource) {
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRsrc = ::FindResourceA(hInst, MAKEINTRESOURCEA(nIDResource), MAKEINTRESOURCEA(241));
    if (hRsrc == nullptr) return FALSE;
    HGLOBAL hGlobal = ::LoadResource(hInst, hRsrc);
    DWORD cbSize = ::SizeofResource(hInst, hRsrc);
    const BYTE *pBytes = hGlobal != nullptr ? static_cast<const BYTE *>(::LockResource(hGlobal)) : nullptr;
    if (pBytes == nullptr) return FALSE;
    // Two layouts are met: 16-bit fields (version 1, width, height, count, ids) and, from
    // some resource compilers, 32-bit fields without the version (width, height, count,
    // ids). Anything else, or a resource shorter than its count says, is refused.
    UINT cxImage = 0, cyImage = 0, nCount = 0;
    std::vector<UINT> ids;
    // Values are put together byte by byte, low byte first, so the data needs no alignment. The
    // index counts fields, not bytes, and callers must check cbSize before reading.
    auto word = [pBytes](DWORD i) { return static_cast<UINT>(pBytes[2 * i] | (pBytes[2 * i + 1] << 8)); };
    auto dword = [pBytes](DWORD i) {
        // The top byte is widened to UINT before its shift, since 0x80 or more shifted by 24 would
        // not fit a signed int.
        return static_cast<UINT>(pBytes[4 * i] | (pBytes[4 * i + 1] << 8) | (pBytes[4 * i + 2] << 16) |
                                 (static_cast<UINT>(pBytes[4 * i + 3]) << 24));
    };
    // The size check comes first so the header can be read, and the limit on the count keeps 4 *
    // count from wrapping. The size must match exactly: 3 ids need 24 bytes. A valid 16-bit
    // resource cannot pass, because its version 1 and nonzero width read together as one 32-bit
    // value of at least 65537, far above 255.
    if (cbSize >= 12 && dword(2) < 0x10000u && cbSize == 12u + 4u * dword(2) && dword(0) > 0 &&
        dword(0) < 256 && dword(1) > 0 && dword(1) < 256) {
        cxImage = dword(0);
        cyImage = dword(1);
        nCount = dword(2);
        for (UINT i = 0; i < nCount; ++i) ids.push_back(dword(3 + i));
    } else if (cbSize >= 8 && word(0) == 1 && cbSize >= 8u + 2u * word(3) && word(1) > 0 && word(2) > 0) {
        cxImage = word(1);
        cyImage = word(2);
        nCount = word(3);
        // Ids follow four 16-bit fields. Here the size test is a minimum, so padding after the
        // last id is accepted: 3 ids need at least 14 bytes.
        for (UINT i = 0; i < nCount; ++i) ids.push_back(word(4 + i));
    } else {
        return FALSE;
    }
    // An empty vector may have no storage, so null is passed along with a count of zero.
    if (!SetButtons(ids.empty() ? nullptr : ids.data(), static_cast<int>(nCount))) return FALSE;
    SetSizes(CSize(static_cast<int>(cxImage) + 7, static_cast<int>(cyImage) + 7),
             CSize(static_cast<int>(cxImage), static_cast<int>(cyImage)));
    return LoadBitmap(nIDResource);
}

// Replaces all buttons, which start enabled and unchecked. A null array gives nIDCount separators.
BOOL CToolBar::SetButtons(const UINT *lpIDArray, int nIDCount) {
    if (nIDCount < 0) return FALSE;
    Button *pNew = new Button[nIDCount > 0 ? nIDCount : 1];
    int iImage = 0;
    for (int i = 0; i < nIDCount; ++i) {
        UINT nID = lpIDArray != nullptr ? lpIDArray[i] : ID_SEPARATOR;
        pNew[i].nID = nID;
        pNew[i].rect = CRect(0, 0, 0, 0);
        if (nID == ID_SEPARATOR) {
            pNew[i].nStyle = TBBS_SEPARATOR;
            // For a separator this field holds its width, not an image index.
            pNew[i].iImage = kSeparatorSize;
        } else {
            pNew[i].nStyle = TBBS_BUTTON;
            // Only real buttons use up an image: for ids A, separator, B the images are 0 for A
            // and 1 for B.
            pNew[i].iImage = iImage++;
        }
    }
    delete[] m_pButtons;
    m_pButtons = pNew;
    m_nCount = nIDCount;
    // A held index would refer to the array just deleted.
    m_iButtonCapture = -1;
    if (m_hWnd != nullptr) {
        // A docked bar without alignment bits counts as horizontal. The width is nonzero only when
        // floating, and Layout wraps only for a width above zero.
        Layout(
            !IsFloating() ? (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || (m_dwStyle & CBRS_ALIGN_ANY) == 0 : TRUE,
            IsFloating() ? m_nMRUWidth : 0, TRUE);
        Invalidate();
    }
    return TRUE;
}

// Returns the first match, so with duplicate ids later buttons are not found this way.
int CToolBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_pButtons[i].nID == nIDFind) return i;
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return 0;
    return m_pButtons[nIndex].nID;
}

// A valid index can also give an empty rectangle: separators at which a floating row wraps have no
// place.
void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        ::SetRectEmpty(lpRect);
        return;
    }
    *lpRect = m_pButtons[nIndex].rect;
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return 0;
    return m_pButtons[nIndex].nStyle;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= m_nCount) return;
    // Command updates set the same style again and again; the comparison keeps them from
    // repainting the button.
    if (m_pButtons[nIndex].nStyle != nStyle) {
        m_pButtons[nIndex].nStyle = nStyle;
        InvalidateButton(nIndex);
    }
}

void CToolBar::GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const {
    if (nIndex < 0 || nIndex >= m_nCount) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    nID = m_pButtons[nIndex].nID;
    nStyle = m_pButtons[nIndex].nStyle;
    iImage = m_pButtons[nIndex].iImage;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
    if (nIndex < 0 || nIndex >= m_nCount) return;
    m_pButtons[nIndex].nID = nID;
    m_pButtons[nIndex].nStyle = nStyle;
    m_pButtons[nIndex].iImage = iImage;
    if (m_hWnd != nullptr) Invalidate();
}

void CToolBar::InvalidateButton(int nIndex) {
    if (m_hWnd == nullptr || nIndex < 0 || nIndex >= m_nCount) return;
    CRect rect = m_pButtons[nIndex].rect;
    ::InvalidateRect(m_hWnd, &rect, TRUE);
}

// Computes the bar's outer size and, with bPlace, stores each button's rectangle. A positive
// nWidth wraps the buttons into rows; otherwise they form one row or one column according to
// bHorz. Trial calls without bPlace leave the rectangles alone but still rewrite the TBBS_WRAPPED
// bits.
CSize CToolBar::Layout(BOOL bHorz, int nWidth, BOOL bPlace) {
    CRect rectInside(0, 0, 0, 0);
    CalcInsideRect(rectInside, bHorz);
    const int xOrg = rectInside.left, yOrg = rectInside.top;
    // The inset of an empty rectangle has negative sizes; negated, they are the total margins
    // added to the result.
    const int cxExtra = -rectInside.Width(), cyExtra = -rectInside.Height();
    int cxMax = 0, cyMax = 0;
    if (nWidth > 0) {
        // Floating: rows no wider than the width (a button wider than it still stands alone).
        int cxAvail = nWidth - cxExtra;
        int i = 0;
        int y = 0;
        while (i < m_nCount) {
            int nRowStart = i;
            // A separator at the start of a row has no place.
            while (nRowStart < m_nCount && (m_pButtons[nRowStart].nStyle & TBBS_SEPARATOR)) {
                if (bPlace) m_pButtons[nRowStart].rect.SetRectEmpty();
                // Marked as wrapped and given no rectangle, so neither painting nor the row width
                // takes account of it.
                m_pButtons[nRowStart].nStyle |= TBBS_WRAPPED;
                ++nRowStart;
            }
            // Only separators were left, so no further row is counted.
            if (nRowStart >= m_nCount) break;
            // The first pass finds where the row ends; the second, below, places the buttons and
            // measures the row.
            int x = 0, nEnd = nRowStart, nLastSep = -1;
            for (; nEnd < m_nCount; ++nEnd) {
                BOOL bSep = (m_pButtons[nEnd].nStyle & TBBS_SEPARATOR) != 0;
                int cx = bSep ? kSeparatorSize : m_sizeButton.cx;
                // Only a button can end a row, never a separator. The first button is accepted
                // whatever its width, so each round moves forward and the loop ends.
                if (!bSep && nEnd > nRowStart && x + cx > cxAvail) break;
                if (bSep) nLastSep = nEnd;
                x += cx;
            }
            // Break after the last separator in the row, so groups stay together.
            if (nEnd < m_nCount && nLastSep > nRowStart) nEnd = nLastSep + 1;
            // With 100 pixels available, 23-pixel buttons and A B C | D E F, the first pass
            // reaches D at exactly 100 and stops at E. The break moves back to the separator, so A
            // B C form a row 69 pixels wide and D E F the next.
            int xRow = 0;
            for (int k = nRowStart; k < nEnd; ++k) {
                Button &b = m_pButtons[k];
                BOOL bSep = (b.nStyle & TBBS_SEPARATOR) != 0;
                b.nStyle &= ~TBBS_WRAPPED;
                int cx = bSep ? kSeparatorSize : m_sizeButton.cx;
                // The separator at which a row wraps disappears; one at the very end of the bar is
                // still placed, as no row follows.
                BOOL bTrailingSep = bSep && k == nEnd - 1 && nEnd < m_nCount;
                if (bTrailingSep) {
                    b.nStyle |= TBBS_WRAPPED;
                    if (bPlace) b.rect.SetRectEmpty();
                    continue;
                }
                if (bPlace)
                    b.rect.SetRect(xOrg + xRow, yOrg + y, xOrg + xRow + cx, yOrg + y + m_sizeButton.cy);
                xRow += cx;
            }
            // Separators that end the row do not count towards its width.
            int xUsed = xRow;
            // Wrapped separators were never added to xRow, so only placed ones are subtracted.
            for (int k = nEnd - 1; k >= nRowStart && (m_pButtons[k].nStyle & TBBS_SEPARATOR); --k)
                if (!(m_pButtons[k].nStyle & TBBS_WRAPPED)) xUsed -= kSeparatorSize;
            cxMax = std::max(cxMax, xUsed);
            y += m_sizeButton.cy;
            i = nEnd;
        }
        cyMax = y;
    } else if (bHorz) {
        int x = 0;
        for (int i = 0; i < m_nCount; ++i) {
            Button &b = m_pButtons[i];
            // Clears marks left by an earlier wrapped layout.
            b.nStyle &= ~TBBS_WRAPPED;
            int cx = (b.nStyle & TBBS_SEPARATOR) ? kSeparatorSize : m_sizeButton.cx;
            if (bPlace) b.rect.SetRect(xOrg + x, yOrg, xOrg + x + cx, yOrg + m_sizeButton.cy);
            x += cx;
        }
        cxMax = x;
        cyMax = m_nCount > 0 ? m_sizeButton.cy : 0;
    } else {
        int y = 0;
        for (int i = 0; i < m_nCount; ++i) {
            Button &b = m_pButtons[i];
            b.nStyle &= ~TBBS_WRAPPED;
            // In a column a separator is 8 pixels high and as wide as a button; DrawButton picks
            // the direction of its line from that shape.
            int cy = (b.nStyle & TBBS_SEPARATOR) ? kSeparatorSize : m_sizeButton.cy;
            if (bPlace) b.rect.SetRect(xOrg, yOrg + y, xOrg + m_sizeButton.cx, yOrg + y + cy);
            y += cy;
        }
        cyMax = y;
        cxMax = m_nCount > 0 ? m_sizeButton.cx : 0;
    }
    return CSize(cxMax + cxExtra, cyMax + cyExtra);
}

// A floating bar keeps its stored wrap width and ignores bStretch. Nothing is placed here;
// OnWindowPosChanged does that once the window has its size.
CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    if (IsFloating()) return Layout(TRUE, m_nMRUWidth, FALSE);
    return ClsStretchBar(Layout(bHorz, 0, FALSE), bStretch, bHorz);
}

// Docked modes use the fixed layout. Otherwise a wrap width is chosen, from the stored one or from
// nLength, and only LM_COMMIT saves it to m_nMRUWidth, so a size can be tried out during a drag
// without effect on later placement.
CSize CToolBar::CalcDynamicLayout(int nLength, DWORD dwMode) {
    if (dwMode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZDOCK) != 0);
    int nWidth = m_nMRUWidth;
    if (!(dwMode & LM_MRUWIDTH) && nLength > 0) {
        if (dwMode & LM_LENGTHY) {
            // The narrowest width whose rows fit the height.
            int cxSingle = Layout(TRUE, 32767, FALSE).cx;
            nWidth = cxSingle;
            // Tries widths in steps of one button and stops at the first that fits. With 22-pixel
            // buttons, no margins and nLength 50, two rows (44) pass and three (66) do not. If no
            // step fits, the single-row width stays.
            for (int cx = m_sizeButton.cx; cx < cxSingle; cx += m_sizeButton.cx) {
                if (Layout(TRUE, cx, FALSE).cy <= nLength) {
                    nWidth = cx;
                    break;
                }
            }
        } else {
            nWidth = nLength;
        }
    }
    CSize size = Layout(TRUE, nWidth, FALSE);
    // OnWindowPosChanged places the buttons with this width, so it has to be the one the returned
    // size was computed for.
    if (dwMode & LM_COMMIT) m_nMRUWidth = nWidth;
    return size;
}

// Rectangles are placed again on every position change, since docking or floating can alter the
// arrangement. The whole bar is repainted only if its size may have changed.
void CToolBar::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    CWnd::OnWindowPosChanged(lpWndPos);
    if (IsFloating())
        Layout(TRUE, m_nMRUWidth, TRUE);
    else
        Layout((m_dwStyle & CBRS_ORIENT_VERT) == 0, 0, TRUE);
    if ((lpWndPos->flags & SWP_NOSIZE) == 0) Invalidate();
}

// Draws in layers: face, dither for a checked button, edge, then the image. Later layers cover
// earlier ones, so their order matters.
void CToolBar::DrawButton(CDC *pDC, const Button &button) {
    HDC hDC = pDC->m_hDC;
    CRect rect = button.rect;
    if (button.nStyle & TBBS_SEPARATOR) {
        // Separators at a row wrap have an empty rectangle and draw nothing.
        if (rect.IsRectEmpty()) return;
        // An etched line across the middle of the gap.
        if (rect.Width() <= rect.Height()) {
            CRect line(rect.left + rect.Width() / 2 - 1, rect.top + 2, rect.left + rect.Width() / 2 + 1,
                       rect.bottom - 2);
            ::DrawEdge(hDC, &line, EDGE_ETCHED, BF_LEFT);
        } else {
            CRect line(rect.left + 2, rect.top + rect.Height() / 2 - 1, rect.right - 2,
                       rect.top + rect.Height() / 2 + 1);
            ::DrawEdge(hDC, &line, EDGE_ETCHED, BF_TOP);
        }
        return;
    }
    BOOL bDown = (button.nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    // While a checked button is held down, it shows the plain face.
    if (button.nStyle & TBBS_CHECKED && !(button.nStyle & TBBS_PRESSED)) {
        // A checked button shows a dithered face.
        CRect rectFace(rect);
        rectFace.DeflateRect(1, 1);
        HGDIOBJ hOld = ::SelectObject(hDC, CDC::GetHalftoneBrush()->m_hObject);
        // A monochrome pattern brush takes its two colours from the DC's text and background
        // colours, so both are set for the fill and restored afterwards.
        COLORREF crText = ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        COLORREF crBk = ::SetBkColor(hDC, ::GetSysColor(COLOR_BTNFACE));
        ::PatBlt(hDC, rectFace.left, rectFace.top, rectFace.Width(), rectFace.Height(), PATCOPY);
        ::SetTextColor(hDC, crText);
        ::SetBkColor(hDC, crBk);
        ::SelectObject(hDC, hOld);
    }
    ::DrawEdge(hDC, &rect, bDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (m_hbmImages == nullptr) return;
    // Centres the image and moves it one pixel right and down while the button is down: a 16-pixel
    // image in a 23-pixel button starts at offset 3, or 4 when pressed.
    int x = rect.left + (rect.Width() - m_sizeImage.cx) / 2 + (bDown ? 1 : 0);
    int y = rect.top + (rect.Height() - m_sizeImage.cy) / 2 + (bDown ? 1 : 0);
    HDC hMem = ::CreateCompatibleDC(hDC);
    if (hMem == nullptr) return;
    HGDIOBJ hOldBmp = ::SelectObject(hMem, m_hbmImages);
    if (button.nStyle & TBBS_DISABLED) {
        // The image cut out and drawn embossed by the system.
        HBITMAP hbmOne = ::CreateCompatibleBitmap(hDC, m_sizeImage.cx, m_sizeImage.cy);
        HDC hOne = ::CreateCompatibleDC(hDC);
        // If either object could not be made, the image is left out and whichever one exists is
        // still released below.
        if (hbmOne != nullptr && hOne != nullptr) {
            // Selected only for the copy: a bitmap can be in one DC at a time, so it is taken out
            // again before DrawStateA uses it and before it is deleted.
            HGDIOBJ hOldOne = ::SelectObject(hOne, hbmOne);
            ::BitBlt(hOne, 0, 0, m_sizeImage.cx, m_sizeImage.cy, hMem, button.iImage * m_sizeImage.cx, 0,
                     SRCCOPY);
            ::SelectObject(hOne, hOldOne);
            ::DrawStateA(hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(hbmOne), 0, x, y, m_sizeImage.cx,
                         m_sizeImage.cy, DST_BITMAP | DSS_DISABLED);
        }
        if (hOne != nullptr) ::DeleteDC(hOne);
        if (hbmOne != nullptr) ::DeleteObject(hbmOne);
    } else {
        ::BitBlt(hDC, x, y, m_sizeImage.cx, m_sizeImage.cy, hMem, button.iImage * m_sizeImage.cx, 0, SRCCOPY);
    }
    ::SelectObject(hMem, hOldBmp);
    ::DeleteDC(hMem);
}

void CToolBar::DoPaint(CDC *pDC) {
    CControlBar::DoPaint(pDC);
    CRect rectClip;
    ::GetClipBox(pDC->m_hDC, &rectClip);
    for (int i = 0; i < m_nCount; ++i) {
        CRect rectInter;
        // An empty rectangle intersects nothing, so separators without a place are skipped along
        // with buttons outside the clip area.
        if (rectInter.IntersectRect(&m_pButtons[i].rect, &rectClip)) DrawButton(pDC, m_pButtons[i]);
    }
}

// Separators never count as a hit, but disabled buttons do, so callers must test TBBS_DISABLED
// themselves.
int CToolBar::HitTestButton(CPoint point) const {
    for (int i = 0; i < m_nCount; ++i) {
        const Button &b = m_pButtons[i];
        if (b.nStyle & TBBS_SEPARATOR) continue;
        if (b.rect.PtInRect(point)) return i;
    }
    return -1;
}

// The base class answers first. Otherwise the result is the command id of the button under the
// point, disabled or not, and only the x of pptCentre is set, in screen coordinates.
int CToolBar::OnToolTipHitTest(CPoint point, CPoint *pptCentre) const {
    int nHit = CControlBar::OnToolTipHitTest(point, pptCentre);
    if (nHit != CLS_TOOL_NONE) return nHit;
    int i = HitTestButton(point);
    if (i < 0 || m_pButtons[i].nID == 0) return CLS_TOOL_NONE;
    if (pptCentre != nullptr) {
        CRect rect = m_pButtons[i].rect;
        ClientToScreen(&rect);
        pptCentre->x = rect.left + rect.Width() / 2;
    }
    return static_cast<int>(m_pButtons[i].nID);
}

// Starts a press that OnMouseMove follows and OnLButtonUp or OnCancelMode ends; m_iButtonCapture
// holds the button between them.
void CToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
    int i = HitTestButton(point);
    if (i < 0 || (m_pButtons[i].nStyle & TBBS_DISABLED)) {
        CControlBar::OnLButtonDown(nFlags, point);
        return;
    }
    m_iButtonCapture = i;
    // With the mouse captured, moves and the release arrive even when the pointer has left the
    // bar.
    SetCapture();
    m_pButtons[i].nStyle |= TBBS_PRESSED;
    InvalidateButton(i);
    UpdateWindow();
}

void CToolBar::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_iButtonCapture >= 0 && m_iButtonCapture < m_nCount) {
        Button &b = m_pButtons[m_iButtonCapture];
        BOOL bIn = b.rect.PtInRect(point);
        BOOL bWas = (b.nStyle & TBBS_PRESSED) != 0;
        // Repaints only when the pointer crosses the button's edge, so the button rises outside
        // and sinks again on return.
        if (bIn != bWas) {
            if (bIn)
                b.nStyle |= TBBS_PRESSED;
            else
                b.nStyle &= ~TBBS_PRESSED;
            InvalidateButton(m_iButtonCapture);
            UpdateWindow();
        }
        return;
    }
    CControlBar::OnMouseMove(nFlags, point);
}

void CToolBar::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_iButtonCapture < 0 || m_iButtonCapture >= m_nCount) {
        CControlBar::OnLButtonUp(nFlags, point);
        return;
    }
    int i = m_iButtonCapture;
    // Cleared before the capture is released, so any message that release sends finds no button
    // held.
    m_iButtonCapture = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Button &b = m_pButtons[i];
    // The click counts only if the mouse is released over the button that was pressed. The
    // disabled bit is tested again because a command update may have set it in the meantime.
    BOOL bClicked = b.rect.PtInRect(point) && !(b.nStyle & TBBS_DISABLED);
    b.nStyle &= ~TBBS_PRESSED;
    // A checkbox button flips at once, without waiting for a command update. Grouped buttons are
    // left for SetRadio or SetCheck to change.
    if (bClicked && (b.nStyle & TBBS_CHECKBOX) && !(b.nStyle & TBBS_GROUP)) b.nStyle ^= TBBS_CHECKED;
    InvalidateButton(i);
    UpdateWindow();
    if (bClicked) {
        // Posted like a menu command, so the frame tests the command's state first.
        CWnd *pOwner = GetOwner();
        // Without an owner, the parent window receives the command.
        HWND hTarget = pOwner != nullptr ? pOwner->m_hWnd : ::GetParent(m_hWnd);
        if (hTarget != nullptr) ::PostMessageA(hTarget, WM_COMMAND, MAKEWPARAM(b.nID, 0), 0);
    }
}

// Ends a press without posting a command, for instance when a dialog opens while the mouse button
// is down.
void CToolBar::OnCancelMode() {
    if (m_iButtonCapture >= 0 && m_iButtonCapture < m_nCount) {
        m_pButtons[m_iButtonCapture].nStyle &= ~TBBS_PRESSED;
        InvalidateButton(m_iButtonCapture);
        m_iButtonCapture = -1;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    CControlBar::OnCancelMode();
}

namespace {

// Updates one toolbar button's state bits.
class CClsToolCmdUI : public CCmdUI {
public:
    CToolBar *m_pBar = nullptr;
    // Changes only the disabled bit; the current style is read back first so that pressed and
    // checked bits survive.
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        UINT nStyle = m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
        if (!bOn) nStyle |= TBBS_DISABLED;
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), nStyle);
    }
    void SetCheck(int nCheck) override {
        UINT nStyle =
            m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1) nStyle |= TBBS_CHECKED;
        if (nCheck == 2) nStyle |= TBBS_INDETERMINATE;
        // TBBS_CHECKBOX is added even for a check of 0, so once a handler has called SetCheck,
        // OnLButtonUp toggles the button on each click unless it is grouped.
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), nStyle | TBBS_CHECKBOX);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    // Buttons show only images, so text from a handler is dropped.
    void SetText(LPCSTR) override {}
};

}  // namespace

void CToolBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) {
    CClsToolCmdUI state;
    state.m_pBar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_nCount);
    for (int i = 0; i < m_nCount; ++i) {
        // The test is on the style, not the id, so a button turned into a separator by
        // SetButtonInfo is skipped too.
        if (m_pButtons[i].nStyle & TBBS_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = m_pButtons[i].nID;
        state.DoUpdate(reinterpret_cast<CCmdTarget *>(pTarget), bDisableIfNoHndler);
    }
}
