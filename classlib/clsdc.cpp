// CDC and the window and metafile device contexts.
#include "classlib/clsgdiprivate.h"

using namespace clsgdi;

// Wraps GDI device contexts in C++ objects that hold two handles: m_hDC, which drawing goes to,
// and m_hAttribDC, which most queries are put to through Attrib(). Attach makes both the same
// handle; SetAttribDC and SetOutputDC let them differ, as when output is recorded while another
// device answers questions. Setters of state pass both handles to OnBoth, and drawing that moves
// the pen copies the new position across. Output handles are entered in DcMap(), where FromHandle
// looks them up. The window classes obtain a handle in the constructor and release it in the
// destructor; the metafile class ends in Close or CloseEnhanced.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CMetaFileDC, CDC)

/* ==== CDC ================================================================================= */

CDC::~CDC() {
    // A handle still held here is destroyed with ::DeleteDC. The derived classes whose handle
    // needs another ending detach or close it in their own destructors, which run first, so this
    // test then finds null.
    if (m_hDC != nullptr) DeleteDC();
}

CDC *CDC::FromHandle(HDC hDC) {
    CHandleMap<CDC, HDC> &map = DcMap();
    // The map's answer may be a permanent object, registered by RegisterHandle, or a temporary
    // one; the handle is put right in temporaries alone, so an attached object is never changed by
    // a lookup.
    CDC *p = map.FromHandle(hDC);
    // A temporary made for a handle that has since been attached elsewhere or
    // cleared by its user is given its handle again.
    if (p != nullptr && map.IsTemporary(hDC, p) && p->m_hDC != hDC) SetDcHandle(p, hDC);
    return p;
}

void CDC::DeleteTempMap() { DcMap().DeleteTemp(); }

// The output handle is the key in the map. An attribute handle that differs from it is not
// registered for this object.
void CDC::RegisterHandle() {
    if (m_hDC != nullptr) DcMap().SetPermanent(m_hDC, this);
}

// Must run while m_hDC still holds the old handle, because that is the key to remove. Every caller
// therefore unregisters first and clears or replaces the member afterwards.
void CDC::UnregisterHandle() {
    if (m_hDC != nullptr) DcMap().RemovePermanent(m_hDC, this);
}

BOOL CDC::Attach(HDC hDC) {
    // Refuses a null handle and refuses to replace one already held, so the result also tells the
    // Create functions and constructors whether they got a context.
    if (hDC == nullptr || m_hDC != nullptr) return FALSE;
    // One handle serves both roles until SetAttribDC, SetOutputDC or a release function parts
    // them.
    m_hDC = m_hAttribDC = hDC;
    RegisterHandle();
    return TRUE;
}

// Gives up both handles without destroying either and answers the output one, which the caller
// must now release or delete. A separate attribute handle is dropped without being returned, so
// whoever set it has to keep it.
HDC CDC::Detach() {
    HDC h = m_hDC;
    UnregisterHandle();
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

void CDC::SetAttribDC(HDC hDC) { m_hAttribDC = hDC; }

// Swaps the handle under a live object: the old one leaves the map before the member changes, the
// new one enters after. The old context is not deleted, and m_hAttribDC stays as it was. Null is
// accepted and leaves the object without output.
void CDC::SetOutputDC(HDC hDC) {
    UnregisterHandle();
    m_hDC = hDC;
    RegisterHandle();
}

void CDC::ReleaseAttribDC() { m_hAttribDC = nullptr; }

// Drops the output handle alone; queries can still go to the attribute context. Nothing is deleted
// here.
void CDC::ReleaseOutputDC() {
    UnregisterHandle();
    m_hDC = nullptr;
}

BOOL CDC::CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                   const DEVMODEA *lpInitData) {
    // Tested before the system call, because Attach would refuse a second handle and the context
    // just made would then have no owner.
    if (m_hDC != nullptr) return FALSE;
    HDC h = ::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData);
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CDC::CreateIC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                   const DEVMODEA *lpInitData) {
    if (m_hDC != nullptr) return FALSE;
    HDC h = ::CreateICA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData);
    if (h == nullptr) return FALSE;
    return Attach(h);
}

// The new memory context becomes this object's own and is deleted with it. As with any new memory
// context, it starts with a 1 by 1 monochrome bitmap, so a bitmap has to be selected before
// drawing.
BOOL CDC::CreateCompatibleDC(CDC *pDC) {
    if (m_hDC != nullptr) return FALSE;
    HDC h = ::CreateCompatibleDC(DcOf(pDC));
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) return FALSE;
    // Detach runs before ::DeleteDC because it supplies the argument, so the map entry is gone by
    // the time the handle becomes invalid. A separate attribute context is forgotten, not deleted.
    return ::DeleteDC(Detach());
}

CWnd *CDC::GetWindow() const {
    if (m_hDC == nullptr) return nullptr;
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

int CDC::SaveDC() {
    int nSaved = 0;
    // The handles are compared so that a shared context is saved once, not twice. This level is
    // the answer only when there is no output context, since the output's level overwrites it
    // below.
    if (m_hAttribDC != nullptr && m_hAttribDC != m_hDC) nSaved = ::SaveDC(m_hAttribDC);
    if (m_hDC != nullptr) {
        // The output context's level is the one RestoreDC gets back.
        nSaved = ::SaveDC(m_hDC);
    }
    return nSaved;
}

// The same number goes to both contexts, so an absolute level fits both only if they were saved
// equally often; a relative one such as -1 undoes the latest save in each. With no context at all
// the answer is TRUE.
BOOL CDC::RestoreDC(int nSavedDC) {
    BOOL bResult = TRUE;
    if (m_hDC != nullptr) bResult = ::RestoreDC(m_hDC, nSavedDC);
    if (m_hAttribDC != nullptr && m_hAttribDC != m_hDC)
        bResult = ::RestoreDC(m_hAttribDC, nSavedDC) && bResult;
    return bResult;
}

/* -- Drawing objects. */

CGdiObject *CDC::SelectGdiObject(CGdiObject *pObject) {
    // A missing object or one without a handle selects nothing and answers null. Otherwise the
    // handle overload of SelectObject does the work, and the object it replaced comes back
    // wrapped, ready to be selected again later.
    HGDIOBJ h = HandleOf(pObject);
    if (h == nullptr) return nullptr;
    return WrapSelected(SelectObject(h));
}

CFont *CDC::SelectObject(CFont *pFont) { return static_cast<CFont *>(SelectGdiObject(pFont)); }

// Unlike the other overloads this answers the kind of the resulting region, not the previous
// object, because GDI copies a clip region instead of holding on to it. A null region is an ERROR
// here, whereas SelectClipRgn passes it on to remove the clipping.
int CDC::SelectObject(CRgn *pRgn) {
    HRGN h = RgnOf(pRgn);
    if (h == nullptr) return ERROR;
    return OnBoth(m_hDC, m_hAttribDC, [h](HDC dc) { return ::SelectClipRgn(dc, h); });
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    if (hObject == nullptr) return nullptr;
    return OnBoth(m_hDC, m_hAttribDC, [hObject](HDC dc) { return ::SelectObject(dc, hObject); });
}

CGdiObject *CDC::SelectStockObject(int nIndex) {
    // Stock objects belong to the system, so the handle is selected without anything here having
    // to delete it.
    HGDIOBJ h = ::GetStockObject(nIndex);
    if (h == nullptr) return nullptr;
    return WrapSelected(SelectObject(h));
}

CPen *CDC::GetCurrentPen() const {
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(Attrib(), OBJ_PEN)));
}

CBrush *CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(Attrib(), OBJ_BRUSH)));
}

CFont *CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(Attrib(), OBJ_FONT)));
}

CBitmap *CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(Attrib(), OBJ_BITMAP)));
}

CPalette *CDC::GetCurrentPalette() const {
    return CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(Attrib(), OBJ_PAL)));
}

CPalette *CDC::SelectPalette(CPalette *pPalette, BOOL bForceBackground) {
    // The handle is read from the object directly, and a palette without one leaves the selection
    // unchanged. The previous palette comes back wrapped.
    HPALETTE h = pPalette != nullptr ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr;
    if (h == nullptr) return nullptr;
    HPALETTE hOld = OnBoth(m_hDC, m_hAttribDC, [h, bForceBackground](HDC dc) {
        return ::SelectPalette(dc, h, bForceBackground);
    });
    return static_cast<CPalette *>(WrapSelected(hOld));
}

/* -- Colours and modes. */

COLORREF CDC::SetBkColor(COLORREF crColor) {
    return OnBoth(m_hDC, m_hAttribDC, [crColor](HDC dc) { return ::SetBkColor(dc, crColor); });
}

int CDC::SetBkMode(int nBkMode) {
    return OnBoth(m_hDC, m_hAttribDC, [nBkMode](HDC dc) { return ::SetBkMode(dc, nBkMode); });
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
    return OnBoth(m_hDC, m_hAttribDC, [crColor](HDC dc) { return ::SetTextColor(dc, crColor); });
}

int CDC::SetROP2(int nDrawMode) {
    return OnBoth(m_hDC, m_hAttribDC, [nDrawMode](HDC dc) { return ::SetROP2(dc, nDrawMode); });
}

int CDC::SetPolyFillMode(int nPolyFillMode) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [nPolyFillMode](HDC dc) { return ::SetPolyFillMode(dc, nPolyFillMode); });
}

int CDC::SetStretchBltMode(int nStretchMode) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [nStretchMode](HDC dc) { return ::SetStretchBltMode(dc, nStretchMode); });
}

// World transforms work only in GM_ADVANCED mode, so this has to be called with that mode before
// SetWorldTransform or ModifyWorldTransform can succeed.
int CDC::SetGraphicsMode(int iMode) {
    return OnBoth(m_hDC, m_hAttribDC, [iMode](HDC dc) { return ::SetGraphicsMode(dc, iMode); });
}

BOOL CDC::SetWorldTransform(const XFORM *pXform) {
    if (pXform == nullptr) return FALSE;
    return OnBoth(m_hDC, m_hAttribDC, [pXform](HDC dc) { return ::SetWorldTransform(dc, pXform); });
}

BOOL CDC::ModifyWorldTransform(const XFORM *pXform, DWORD iMode) {
    // A null pXform is passed on, not refused as in SetWorldTransform, because MWT_IDENTITY resets
    // the transform and ignores the matrix.
    return OnBoth(m_hDC, m_hAttribDC,
                  [pXform, iMode](HDC dc) { return ::ModifyWorldTransform(dc, pXform, iMode); });
}

/* -- Mapping. */

int CDC::SetMapMode(int nMapMode) {
    // The mapping mode decides whether extents count: SetWindowExt and SetViewportExt have an
    // effect only in MM_ISOTROPIC and MM_ANISOTROPIC, so the mode is set before them.
    return OnBoth(m_hDC, m_hAttribDC, [nMapMode](HDC dc) { return ::SetMapMode(dc, nMapMode); });
}

CPoint CDC::GetViewportOrg() const {
    // Preset so that a failed query answers (0, 0) and not stack contents; the other origin,
    // extent and position functions do the same.
    POINT pt = {0, 0};
    ::GetViewportOrgEx(Attrib(), &pt);
    return pt;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    // The lambda turns GDI's out parameter into a return value, the previous origin, which is the
    // form OnBoth hands back. The other origin and extent setters are built the same way.
    return OnBoth(m_hDC, m_hAttribDC, [x, y](HDC dc) {
        POINT pt = {0, 0};
        ::SetViewportOrgEx(dc, x, y, &pt);
        return CPoint(pt);
    });
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    return OnBoth(m_hDC, m_hAttribDC, [nWidth, nHeight](HDC dc) {
        POINT pt = {0, 0};
        ::OffsetViewportOrgEx(dc, nWidth, nHeight, &pt);
        return CPoint(pt);
    });
}

CSize CDC::GetViewportExt() const {
    SIZE size = {0, 0};
    ::GetViewportExtEx(Attrib(), &size);
    return size;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    return OnBoth(m_hDC, m_hAttribDC, [cx, cy](HDC dc) {
        SIZE size = {0, 0};
        ::SetViewportExtEx(dc, cx, cy, &size);
        return CSize(size);
    });
}

CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    // Each extent is multiplied by its numerator and then divided by its denominator: an x extent
    // of 100 with xNum 3 and xDenom 2 becomes 150. The answer is the extent before scaling. A zero
    // denominator makes GDI fail, which leaves the size at (0, 0).
    return OnBoth(m_hDC, m_hAttribDC, [=](HDC dc) {
        SIZE size = {0, 0};
        ::ScaleViewportExtEx(dc, xNum, xDenom, yNum, yDenom, &size);
        return CSize(size);
    });
}

CPoint CDC::GetWindowOrg() const {
    POINT pt = {0, 0};
    ::GetWindowOrgEx(Attrib(), &pt);
    return pt;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    return OnBoth(m_hDC, m_hAttribDC, [x, y](HDC dc) {
        POINT pt = {0, 0};
        ::SetWindowOrgEx(dc, x, y, &pt);
        return CPoint(pt);
    });
}

CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight) {
    return OnBoth(m_hDC, m_hAttribDC, [nWidth, nHeight](HDC dc) {
        POINT pt = {0, 0};
        ::OffsetWindowOrgEx(dc, nWidth, nHeight, &pt);
        return CPoint(pt);
    });
}

CSize CDC::GetWindowExt() const {
    SIZE size = {0, 0};
    ::GetWindowExtEx(Attrib(), &size);
    return size;
}

CSize CDC::SetWindowExt(int cx, int cy) {
    return OnBoth(m_hDC, m_hAttribDC, [cx, cy](HDC dc) {
        SIZE size = {0, 0};
        ::SetWindowExtEx(dc, cx, cy, &size);
        return CSize(size);
    });
}

CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    return OnBoth(m_hDC, m_hAttribDC, [=](HDC dc) {
        SIZE size = {0, 0};
        ::ScaleWindowExtEx(dc, xNum, xDenom, yNum, yDenom, &size);
        return CSize(size);
    });
}

CPoint CDC::GetBrushOrg() const {
    POINT pt = {0, 0};
    ::GetBrushOrgEx(Attrib(), &pt);
    return pt;
}

CPoint CDC::SetBrushOrg(int x, int y) {
    return OnBoth(m_hDC, m_hAttribDC, [x, y](HDC dc) {
        POINT pt = {0, 0};
        ::SetBrushOrgEx(dc, x, y, &pt);
        return CPoint(pt);
    });
}

namespace {

/* A size converted through a point conversion: the distance between the images of
 * the origin and of the size's corner, keeping the sign of each input component. */
void ConvertSize(HDC hDC, LPSIZE lpSize, BOOL(WINAPI *pfn)(HDC, LPPOINT, int)) {
    // Two points are converted, not one, so that the viewport and window origins cancel out in the
    // difference.
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    pfn(hDC, pts, 2);
    // The absolute value removes a flip made by the mapping mode. If the y axis points up at one
    // unit per pixel, a size of (-10, 20) has its corner mapped to (-10, -20); the distances are
    // 10 and 20, and restoring the input signs gives (-10, 20) again.
    const LONG cx = std::abs(static_cast<int>(pts[1].x - pts[0].x));
    const LONG cy = std::abs(static_cast<int>(pts[1].y - pts[0].y));
    lpSize->cx = lpSize->cx < 0 ? -cx : cx;
    lpSize->cy = lpSize->cy < 0 ? -cy : cy;
}

}  // namespace

void CDC::DPtoLP(LPSIZE lpSize) const {
    if (lpSize != nullptr) ConvertSize(Attrib(), lpSize, &::DPtoLP);
}

void CDC::LPtoDP(LPSIZE lpSize) const {
    if (lpSize != nullptr) ConvertSize(Attrib(), lpSize, &::LPtoDP);
}

void CDC::DPtoHIMETRIC(LPSIZE lpSize) const {
    if (lpSize == nullptr) return;
    int cxPerInch, cyPerInch;
    PixelsPerInch(Attrib(), cxPerInch, cyPerInch);
    // An inch is 2540 HIMETRIC units of 0.01 mm, so at 96 pixels per inch 48 pixels give 48 * 2540
    // / 96 = 1270. MulDiv keeps a 64-bit product and rounds to nearest, which a plain int
    // expression would not.
    lpSize->cx = ::MulDiv(lpSize->cx, 2540, cxPerInch);
    lpSize->cy = ::MulDiv(lpSize->cy, 2540, cyPerInch);
}

void CDC::HIMETRICtoDP(LPSIZE lpSize) const {
    if (lpSize == nullptr) return;
    int cxPerInch, cyPerInch;
    PixelsPerInch(Attrib(), cxPerInch, cyPerInch);
    // The inverse, also rounded. At 96 pixels per inch one pixel becomes 26 units (26.46 rounded),
    // and 26 units come back as 0.98, rounded to one pixel.
    lpSize->cx = ::MulDiv(lpSize->cx, cxPerInch, 2540);
    lpSize->cy = ::MulDiv(lpSize->cy, cyPerInch, 2540);
}

void CDC::LPtoHIMETRIC(LPSIZE lpSize) const {
    // Goes by way of device pixels, since the HIMETRIC step knows only pixels per inch and not the
    // mapping mode. A null size needs no test here because both steps ignore it.
    LPtoDP(lpSize);
    DPtoHIMETRIC(lpSize);
}

void CDC::HIMETRICtoLP(LPSIZE lpSize) const {
    // The same two steps undone in reverse order: first to pixels, then through the mapping mode
    // to logical units.
    HIMETRICtoDP(lpSize);
    DPtoLP(lpSize);
}

/* -- Regions and clipping. */

BOOL CDC::FillRgn(CRgn *pRgn, CBrush *pBrush) {
    // GDI gets the region and brush only when both have handles; the region functions below answer
    // FALSE in the same way. They draw, so they go to the output context alone.
    if (RgnOf(pRgn) == nullptr || BrushOf(pBrush) == nullptr) return FALSE;
    return ::FillRgn(m_hDC, RgnOf(pRgn), BrushOf(pBrush));
}

BOOL CDC::FrameRgn(CRgn *pRgn, CBrush *pBrush, int nWidth, int nHeight) {
    if (RgnOf(pRgn) == nullptr || BrushOf(pBrush) == nullptr) return FALSE;
    return ::FrameRgn(m_hDC, RgnOf(pRgn), BrushOf(pBrush), nWidth, nHeight);
}

BOOL CDC::InvertRgn(CRgn *pRgn) {
    if (RgnOf(pRgn) == nullptr) return FALSE;
    return ::InvertRgn(m_hDC, RgnOf(pRgn));
}

BOOL CDC::PaintRgn(CRgn *pRgn) {
    if (RgnOf(pRgn) == nullptr) return FALSE;
    return ::PaintRgn(m_hDC, RgnOf(pRgn));
}

int CDC::SelectClipRgn(CRgn *pRgn) {
    // A null handle is passed on deliberately: to GDI it means no clip region, and InvertThrough
    // uses that to remove its clipping.
    HRGN h = RgnOf(pRgn);
    return OnBoth(m_hDC, m_hAttribDC, [h](HDC dc) { return ::SelectClipRgn(dc, h); });
}

int CDC::SelectClipRgn(CRgn *pRgn, int nMode) {
    HRGN h = RgnOf(pRgn);
    // A null region is valid only together with RGN_COPY, where it resets the clipping; the other
    // modes need a region to combine with.
    return OnBoth(m_hDC, m_hAttribDC, [h, nMode](HDC dc) { return ::ExtSelectClipRgn(dc, h, nMode); });
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    return OnBoth(m_hDC, m_hAttribDC, [=](HDC dc) { return ::ExcludeClipRect(dc, x1, y1, x2, y2); });
}

int CDC::ExcludeUpdateRgn(CWnd *pWnd) {
    // GDI needs a real window here, so a missing one is answered as ERROR before the call.
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == nullptr) return ERROR;
    return ::ExcludeUpdateRgn(m_hDC, pWnd->GetSafeHwnd());
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    return OnBoth(m_hDC, m_hAttribDC, [=](HDC dc) { return ::IntersectClipRect(dc, x1, y1, x2, y2); });
}

int CDC::OffsetClipRgn(int x, int y) {
    return OnBoth(m_hDC, m_hAttribDC, [x, y](HDC dc) { return ::OffsetClipRgn(dc, x, y); });
}

/* -- Lines. The attribute context follows the output's current position, so that
 * GetCurrentPosition answers where the pen is. */

CPoint CDC::GetCurrentPosition() const {
    POINT pt = {0, 0};
    ::GetCurrentPositionEx(Attrib(), &pt);
    return pt;
}

CPoint CDC::MoveTo(int x, int y) {
    // Both contexts are moved, so a later LineTo starts at this point and GetCurrentPosition
    // reports it. The answer is the position before the move.
    return OnBoth(m_hDC, m_hAttribDC, [x, y](HDC dc) {
        POINT pt = {0, 0};
        ::MoveToEx(dc, x, y, &pt);
        return CPoint(pt);
    });
}

namespace {

void FollowPosition(HDC hOut, HDC hAttrib) {
    // With a shared handle there is nothing to copy, and with either one missing there is nowhere
    // to copy from or to.
    if (hOut == nullptr || hAttrib == nullptr || hOut == hAttrib) return;
    POINT pt;
    // The position is read back from the output because the end point of a curve or a text is
    // worked out by GDI. If it can't be read, the attribute context keeps its old position.
    if (::GetCurrentPositionEx(hOut, &pt)) ::MoveToEx(hAttrib, pt.x, pt.y, nullptr);
}

}  // namespace

BOOL CDC::LineTo(int x, int y) {
    // The end point of a line is known beforehand, so the attribute context is moved straight to
    // it without asking the output as FollowPosition does.
    if (m_hAttribDC != nullptr && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, nullptr);
    return ::LineTo(m_hDC, x, y);
}

// Neither uses nor moves the current position, so unlike ArcTo it has nothing to pass on to the
// attribute context.
BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

BOOL CDC::Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd) {
    // The rectangle is read without a test, so lpRect must not be null. The same holds for the
    // rectangle forms of ArcTo, Chord, Pie and RoundRect.
    return Arc(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, ptStart.x, ptStart.y, ptEnd.x,
               ptEnd.y);
}

BOOL CDC::ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    BOOL b = ::ArcTo(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    // ArcTo leaves the pen at the end of the arc, a point on the ellipse that need not equal (x4,
    // y4), so it is fetched from the output context.
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

BOOL CDC::ArcTo(LPCRECT lpRect, POINT ptStart, POINT ptEnd) {
    return ArcTo(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, ptStart.x, ptStart.y, ptEnd.x,
                 ptEnd.y);
}

BOOL CDC::AngleArc(int x, int y, int nRadius, float fStartAngle, float fSweepAngle) {
    BOOL b = ::AngleArc(m_hDC, x, y, nRadius, fStartAngle, fSweepAngle);
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

int CDC::SetArcDirection(int nArcDirection) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [nArcDirection](HDC dc) { return ::SetArcDirection(dc, nArcDirection); });
}

BOOL CDC::PolylineTo(const POINT *lpPoints, int nCount) {
    BOOL b = ::PolylineTo(m_hDC, lpPoints, nCount);
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

BOOL CDC::PolyBezierTo(const POINT *lpPoints, int nCount) {
    BOOL b = ::PolyBezierTo(m_hDC, lpPoints, nCount);
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

BOOL CDC::PolyDraw(const POINT *lpPoints, const BYTE *lpTypes, int nCount) {
    BOOL b = ::PolyDraw(m_hDC, lpPoints, lpTypes, nCount);
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

/* -- Simple drawing. */

void CDC::FillRect(LPCRECT lpRect, CBrush *pBrush) {
    if (lpRect != nullptr && BrushOf(pBrush) != nullptr) ::FillRect(m_hDC, lpRect, BrushOf(pBrush));
}

void CDC::FrameRect(LPCRECT lpRect, CBrush *pBrush) {
    if (lpRect != nullptr && BrushOf(pBrush) != nullptr) ::FrameRect(m_hDC, lpRect, BrushOf(pBrush));
}

// Leaves clr as the background colour of the output context, so a caller that then draws opaque
// text must set its own colour again.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    if (lpRect == nullptr) return;
    // An opaque text output of no characters fills the rectangle in the background
    // colour, which needs no brush.
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // Takes a width and height and makes the exclusive right and bottom edges GDI expects: x 5
    // with cx 10 fills pixels 5 to 14.
    RECT rect = {x, y, x + cx, y + cy};
    FillSolidRect(&rect, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    if (lpRect == nullptr) return;
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    // An empty or negative size draws nothing; without this test the edge arithmetic below would
    // place strips outside the rectangle.
    if (cx <= 0 || cy <= 0) return;
    // The top and left strips stop one pixel short, leaving the top right and bottom left corners
    // to the second colour. For 10 by 5 at (0, 0) the top covers x 0 to 8 and the left y 0 to 3,
    // while the right strip fills column 9 and the bottom strip row 4 in full.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

namespace {

/* The band of a drag frame: the rectangle less its inside shrunk by size. */
void FrameBand(CRgn &band, LPCRECT lpRect, SIZE size) {
    CRgn outside, inside;
    CRect rectInside(*lpRect);
    // Shrinks each side by the frame's thickness: (0, 0, 10, 10) with size 2 gives (2, 2, 8, 8),
    // so the band is 100 - 36 = 64 pixels.
    rectInside.InflateRect(-size.cx, -size.cy);
    // Keeps the inside within the rectangle. A frame thicker than half the rectangle turns the
    // inside over, and the intersection makes it empty, so the band is the whole rectangle; a
    // negative size would push the inside out, and it is cut back to the edge.
    rectInside.IntersectRect(rectInside, lpRect);
    outside.CreateRectRgnIndirect(lpRect);
    inside.CreateRectRgnIndirect(rectInside);
    // CombineRgn stores its result in an existing region, so the target has to be created first,
    // even if empty.
    band.CreateRectRgn(0, 0, 0, 0);
    band.CombineRgn(&outside, &inside, RGN_XOR);
}

// Inverts the pixels of a region with the brush pattern. PATINVERT combines by exclusive or, so
// the same call made a second time restores the picture; DrawDragRect relies on this to erase the
// last frame.
void InvertThrough(CDC &dc, CRgn &rgn, CBrush *pBrush) {
    dc.SelectClipRgn(&rgn);
    CRect rect;
    // The clip box comes back in logical units, which is what PatBlt takes, and the clip region
    // trims the fill to the frame's shape.
    dc.GetClipBox(&rect);
    CBrush *pOld = dc.SelectObject(pBrush);
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    // The previous brush goes back so that the caller's selection survives. The clipping is not
    // put back but removed, so a caller with a clip region of its own has to select it again
    // afterwards.
    if (pOld != nullptr) dc.SelectObject(pOld);
    dc.SelectClipRgn(nullptr);
}

}  // namespace

void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush *pBrush,
                       CBrush *pBrushLast) {
    // Call it with no last rectangle to draw the first frame, then with the previous rectangle,
    // size and brush on each move. The erasing works only if those match what was drawn, because
    // it is done by inverting the same pixels again.
    if (lpRect == nullptr) return;
    if (pBrush == nullptr) pBrush = GetHalftoneBrush();
    if (pBrushLast == nullptr) pBrushLast = pBrush;

    CRgn rgnNew;
    if (size.cx > 0 || size.cy > 0) {
        FrameBand(rgnNew, lpRect, size);
    } else {
        // A size with no positive part means no frame; an empty region still lets the steps below
        // run unchanged. Called with such a size and the last rectangle, the function just erases.
        rgnNew.CreateRectRgn(0, 0, 0, 0);
    }
    if (lpRectLast == nullptr) {
        InvertThrough(*this, rgnNew, pBrush);
        return;
    }
    CRgn rgnLast;
    if (sizeLast.cx > 0 || sizeLast.cy > 0) {
        FrameBand(rgnLast, lpRectLast, sizeLast);
    } else {
        rgnLast.CreateRectRgn(0, 0, 0, 0);
    }
    // The handles are compared, not the objects, since two objects may wrap the same brush. With
    // different brushes the patterns do not cancel in the overlap, so the old frame is erased in
    // full before the new one is drawn.
    if (pBrush->m_hObject == pBrushLast->m_hObject) {
        // One inversion of the symmetric difference: where the two frames overlap
        // nothing changes, so that part does not flicker.
        CRgn rgnUpdate;
        rgnUpdate.CreateRectRgn(0, 0, 0, 0);
        rgnUpdate.CombineRgn(&rgnLast, &rgnNew, RGN_XOR);
        InvertThrough(*this, rgnUpdate, pBrush);
    } else {
        InvertThrough(*this, rgnLast, pBrushLast);
        InvertThrough(*this, rgnNew, pBrush);
    }
}

CBrush *CDC::GetHalftoneBrush() {
    // Made once and kept for the life of the process.
    static CBrush *pBrush = [] {
        WORD pattern[8];
        // Rows alternate between 0x5555 and 0x5555 << 1 = 0xAAAA, so set and clear pixels form a
        // checkerboard. A row is eight pixels wide but takes a WORD, because CreateBitmap expects
        // rows aligned to 16 bits.
        for (int i = 0; i < 8; ++i) pattern[i] = static_cast<WORD>(0x5555 << (i & 1));
        CBrush *p = new CBrush;
        HBITMAP hBitmap = ::CreateBitmap(8, 8, 1, 1, pattern);
        if (hBitmap != nullptr) {
            // The brush keeps its own copy of the pattern, so the bitmap can be deleted at once.
            // If either step fails, the object is still returned, without a handle, and no later
            // call tries again.
            HBRUSH h = ::CreatePatternBrush(hBitmap);
            ::DeleteObject(hBitmap);
            if (h != nullptr) p->Attach(h);
        }
        return p;
    }();
    return pBrush;
}

BOOL CDC::Chord(LPCRECT lpRect, POINT ptStart, POINT ptEnd) {
    return Chord(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, ptStart.x, ptStart.y, ptEnd.x,
                 ptEnd.y);
}

BOOL CDC::Pie(LPCRECT lpRect, POINT ptStart, POINT ptEnd) {
    return Pie(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, ptStart.x, ptStart.y, ptEnd.x,
               ptEnd.y);
}

BOOL CDC::RoundRect(LPCRECT lpRect, POINT point) {
    return RoundRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, point.x, point.y);
}

/* -- Bitmaps. */

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, DcOf(pSrcDC), xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, DcOf(pSrcDC), xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::MaskBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, CBitmap &maskBitmap,
                  int xMask, int yMask, DWORD dwRop) {
    return ::MaskBlt(m_hDC, x, y, nWidth, nHeight, DcOf(pSrcDC), xSrc, ySrc,
                     static_cast<HBITMAP>(maskBitmap.m_hObject), xMask, yMask, dwRop);
}

BOOL CDC::PlgBlt(LPPOINT lpPoint, CDC *pSrcDC, int xSrc, int ySrc, int nWidth, int nHeight,
                 CBitmap &maskBitmap, int xMask, int yMask) {
    return ::PlgBlt(m_hDC, lpPoint, DcOf(pSrcDC), xSrc, ySrc, nWidth, nHeight,
                    static_cast<HBITMAP>(maskBitmap.m_hObject), xMask, yMask);
}

/* -- Text. */

namespace {

// Gives the text functions one rule for counts: a negative count means up to the terminating zero,
// and a null text has length 0 whatever count came with it.
int TextLength(LPCSTR lpsz, int nCount) {
    if (lpsz == nullptr) return 0;
    return nCount < 0 ? static_cast<int>(std::strlen(lpsz)) : nCount;
}

}  // namespace

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    nCount = TextLength(lpszString, nCount);
    BOOL b = ::TextOutA(m_hDC, x, y, lpszString != nullptr ? lpszString : "", nCount);
    // Text moves the current position when TA_UPDATECP is set in the text alignment; otherwise
    // this copies a position that has not changed.
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     LPINT lpDxWidths) {
    // With no text the call can still fill or clip by lpRect, so it goes ahead with a count of 0.
    // The count is unsigned here, so a negative length meaning "measure it" is not supported.
    if (lpszString == nullptr) nCount = 0;
    BOOL b = ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    FollowPosition(m_hDC, m_hAttribDC);
    return b;
}

CSize CDC::TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                         LPINT lpnTabStopPositions, int nTabOrigin) {
    nCount = TextLength(lpszString, nCount);
    LONG r = ::TabbedTextOutA(m_hDC, x, y, lpszString != nullptr ? lpszString : "", nCount, nTabPositions,
                              lpnTabStopPositions, nTabOrigin);
    FollowPosition(m_hDC, m_hAttribDC);
    // GDI packs the extent into one value, the width in the low word and the height in the high
    // word: 0x00100050 is 80 wide and 16 high.
    return CSize(LOWORD(r), HIWORD(r));
}

int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    // Needs both a text and a rectangle. The count goes to GDI unchanged, where -1 stands for a
    // zero-terminated text.
    if (lpszString == nullptr || lpRect == nullptr) return 0;
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

BOOL CDC::GrayString(CBrush *pBrush, BOOL(CALLBACK *lpfnOutput)(HDC, LPARAM, int), LPARAM lpData, int nCount,
                     int x, int y, int nWidth, int nHeight) {
    return ::GrayStringA(m_hDC, BrushOf(pBrush), lpfnOutput, lpData, nCount, x, y, nWidth, nHeight);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    SIZE size = {0, 0};
    nCount = TextLength(lpszString, nCount);
    // Measured with the font of the attribute context; GetOutputTextExtent is the counterpart for
    // the output context. An empty or null text makes no call and answers (0, 0).
    if (nCount > 0) ::GetTextExtentPoint32A(Attrib(), lpszString, nCount, &size);
    return size;
}

CSize CDC::GetOutputTextExtent(LPCSTR lpszString, int nCount) const {
    SIZE size = {0, 0};
    nCount = TextLength(lpszString, nCount);
    if (nCount > 0) ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTabbedTextExtent(LPCSTR lpszString, int nCount, int nTabPositions,
                               LPINT lpnTabStopPositions) const {
    nCount = TextLength(lpszString, nCount);
    if (nCount == 0) return CSize(0, 0);
    DWORD r = ::GetTabbedTextExtentA(Attrib(), lpszString, nCount, nTabPositions, lpnTabStopPositions);
    return CSize(LOWORD(r), HIWORD(r));
}

UINT CDC::SetTextAlign(UINT nFlags) {
    return OnBoth(m_hDC, m_hAttribDC, [nFlags](HDC dc) { return ::SetTextAlign(dc, nFlags); });
}

int CDC::GetTextFace(CString &rString) const {
    // Called without a buffer, GDI answers the size the face name needs, and the second call fills
    // a buffer of that size. If there is nothing to copy, the string is emptied so that no old
    // text remains.
    int n = ::GetTextFaceA(Attrib(), 0, nullptr);
    if (n <= 0) {
        rString.Empty();
        return 0;
    }
    int nCopied = ::GetTextFaceA(Attrib(), n, rString.GetBuffer(n));
    rString.ReleaseBuffer();
    return nCopied;
}

int CDC::SetTextJustification(int nBreakExtra, int nBreakCount) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [=](HDC dc) { return ::SetTextJustification(dc, nBreakExtra, nBreakCount); });
}

int CDC::SetTextCharacterExtra(int nCharExtra) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [nCharExtra](HDC dc) { return ::SetTextCharacterExtra(dc, nCharExtra); });
}

DWORD CDC::SetMapperFlags(DWORD dwFlag) {
    return OnBoth(m_hDC, m_hAttribDC, [dwFlag](HDC dc) { return ::SetMapperFlags(dc, dwFlag); });
}

BOOL CDC::ScrollDC(int dx, int dy, LPCRECT lpRectScroll, LPCRECT lpRectClip, CRgn *pRgnUpdate,
                   LPRECT lpRectUpdate) {
    return ::ScrollDC(m_hDC, dx, dy, lpRectScroll, lpRectClip, RgnOf(pRgnUpdate), lpRectUpdate);
}

int CDC::Escape(int nEscape, int nCount, LPCSTR lpszInData, LPVOID lpOutData) {
    return ::Escape(m_hDC, nEscape, nCount, lpszInData, lpOutData);
}

int CDC::StartDoc(LPCSTR lpszDocName) {
    DOCINFOA di;
    // The zeroed members leave the output name null, so the job goes to the device the context was
    // made for.
    std::memset(&di, 0, sizeof di);
    di.cbSize = sizeof di;
    di.lpszDocName = lpszDocName;
    return ::StartDocA(m_hDC, &di);
}

BOOL CDC::SelectClipPath(int nMode) {
    // The path lives in the output context; the attribute context gets the region
    // the path made.
    if (m_hAttribDC != nullptr && m_hAttribDC != m_hDC) {
        // PathToRegion uses up the path, so ::SelectClipPath could not follow it; the one region
        // is therefore applied to both contexts. It is in device units, as clip regions are.
        HRGN hRgn = ::PathToRegion(m_hDC);
        if (hRgn == nullptr) return FALSE;
        BOOL b = ::ExtSelectClipRgn(m_hDC, hRgn, nMode) != ERROR;
        // The call comes before && b so that the attribute context is clipped even if the output
        // failed. GDI works on a copy of the region, so it can be deleted afterwards.
        b = ::ExtSelectClipRgn(m_hAttribDC, hRgn, nMode) != ERROR && b;
        ::DeleteObject(hRgn);
        return b;
    }
    return ::SelectClipPath(m_hDC, nMode);
}

float CDC::GetMiterLimit() const {
    // The limit stays 0 if the query fails.
    FLOAT f = 0.0f;
    ::GetMiterLimit(Attrib(), &f);
    return f;
}

BOOL CDC::SetMiterLimit(float fMiterLimit) {
    return OnBoth(m_hDC, m_hAttribDC,
                  [fMiterLimit](HDC dc) { return ::SetMiterLimit(dc, fMiterLimit, nullptr); });
}

/* ==== Window contexts ===================================================================== */

CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr) {
    // With no window the handle is null and ::GetDC gives the context of the screen. Attach
    // refuses a null result, so a constructor that returns normally holds a context.
    if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}

CClientDC::~CClientDC() {
    // Detaching first keeps the base destructor from calling ::DeleteDC on a context that came
    // from GetDC and must go back through ReleaseDC. If the caller has already detached the
    // handle, releasing it is the caller's task.
    HDC h = Detach();
    if (h != nullptr) ::ReleaseDC(m_hWnd, h);
}

CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr) {
    // The context covers the whole window, frame and caption included, with its origin at the
    // window's top left corner.
    if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}

CWindowDC::~CWindowDC() {
    HDC h = Detach();
    if (h != nullptr) ::ReleaseDC(m_hWnd, h);
}

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr) {
    std::memset(&m_ps, 0, sizeof m_ps);
    // Unlike the other two classes this one requires a window, since painting has no meaning for
    // the screen as a whole; the null test comes first, so BeginPaint is not called without one.
    if (m_hWnd == nullptr || !Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
    // EndPaint releases the context recorded in m_ps, so the handle is only taken out of the
    // object here, which also keeps the base destructor from deleting it. The destructor runs only
    // after a constructor that succeeded, so each BeginPaint gets its EndPaint.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

/* ==== CMetaFileDC ========================================================================= */

CMetaFileDC::~CMetaFileDC() {
    // A recording nobody closed is finished and its metafile handle deleted. Both closing
    // functions clear m_hDC, so the base destructor has nothing left to delete.
    if (m_hDC == nullptr) return;
    if (m_bEnhanced) {
        ::DeleteEnhMetaFile(CloseEnhanced());
    } else {
        ::DeleteMetaFile(Close());
    }
}

BOOL CMetaFileDC::Create(LPCSTR lpszFilename) {
    if (m_hDC != nullptr) return FALSE;
    HDC h = ::CreateMetaFileA(lpszFilename);
    if (h == nullptr) return FALSE;
    // A Windows metafile context answers no queries: there is no attribute
    // context until the caller sets one.
    m_hDC = h;
    // This is why Attach is not used: it would make the metafile handle the attribute context as
    // well. Registration is therefore done by hand below.
    m_hAttribDC = nullptr;
    m_bEnhanced = false;
    RegisterHandle();
    return TRUE;
}

BOOL CMetaFileDC::CreateEnhanced(CDC *pDCRef, LPCSTR lpszFileName, LPCRECT lpBounds, LPCSTR lpszDescription) {
    if (m_hDC != nullptr) return FALSE;
    HDC h = ::CreateEnhMetaFileA(DcOf(pDCRef), lpszFileName, lpBounds, lpszDescription);
    if (h == nullptr) return FALSE;
    // An enhanced metafile context answers queries itself, as its reference device.
    m_bEnhanced = true;
    // Attach sets both handles to the new context, so queries work without a call to SetAttribDC.
    return Attach(h);
}

HMETAFILE CMetaFileDC::Close() {
    // Each closing function refuses the other kind of recording, because the two kinds of handle
    // need different system calls. A second call finds m_hDC null and answers null.
    if (m_hDC == nullptr || m_bEnhanced) return nullptr;
    HDC h = m_hDC;
    UnregisterHandle();
    m_hDC = m_hAttribDC = nullptr;
    // The caller owns the metafile handle returned and deletes it with ::DeleteMetaFile. The
    // context itself no longer exists after this call, which is why the object gave it up first.
    return ::CloseMetaFile(h);
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
    if (m_hDC == nullptr || !m_bEnhanced) return nullptr;
    // Detach takes the handle out of the map and clears both members before the context is closed.
    // The returned handle is the caller's, to be deleted with ::DeleteEnhMetaFile.
    HDC h = Detach();
    return ::CloseEnhMetaFile(h);
}
