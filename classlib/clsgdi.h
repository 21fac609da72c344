/* Wrappers of the graphics device interface: device contexts (CDC and the window,
 * client-area, paint and metafile contexts) and drawing objects (CGdiObject with
 * CPen, CBrush, CFont, CBitmap, CPalette and CRgn).
 *
 * Ownership: an object that created or attached a handle owns it and frees it in its
 * destructor (DeleteObject, DeleteDC); Detach gives the handle back without freeing
 * it. Owning objects are entered in a per-thread map by handle, so FromHandle of a
 * handle that an object owns answers that object. For any other handle FromHandle
 * makes a temporary wrapper of the right class (a CPen for a pen and so on), which
 * never frees its handle and lives until the thread is next idle
 * (the handle maps' idle clean-up, CHandleMapBase::DeleteAllTemp). Do not keep such a
 * pointer across messages.
 *
 * A CDC has two handles: output (m_hDC) receives the drawing, attributes
 * (m_hAttribDC) answers the queries (text metrics, current position, mapping). They
 * are the same context except for a Windows metafile context, which has no attribute
 * context until one is set (SetAttribDC). State setters (mapping, colours, selections)
 * go to both. */
#ifndef NORVA_CLSGDI_H
#define NORVA_CLSGDI_H

#include <windows.h>
#include <commctrl.h>

#include "classlib/core/clscore.h"

class CWnd;
class CDC;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CPalette;
class CRgn;

/* Frees the temporary wrappers of GDI objects, device contexts and menus that
 * FromHandle made on this thread (a part of what the idle clean-up frees); the
 * handles themselves stay untouched. */
void AfxDeleteTempGdiObjects();

/* ==== Drawing objects ==================================================================== */

class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject &) = delete;
    CGdiObject &operator=(const CGdiObject &) = delete;

    HGDIOBJ m_hObject = nullptr;

    /* The object must exist; for a pointer that may be null use the static form. */
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    static HGDIOBJ GetSafeHandle(const CGdiObject *pObject) {
        return pObject != nullptr ? pObject->m_hObject : nullptr;
    }
    operator HGDIOBJ() const { return m_hObject; }

    /* The owning object of the handle, else a temporary wrapper of the class that
     * fits its kind; null for a null handle. */
    static CGdiObject *FromHandle(HGDIOBJ hObject);
    static void DeleteTempMap();

    /* Takes ownership; FALSE (and nothing changes) for a null handle or while this
     * object already holds one. */
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    /* Frees the handle; FALSE when there is none. */
    BOOL DeleteObject();

    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const { return m_hObject ? ::GetObjectType(m_hObject) : 0; }
    BOOL CreateStockObject(int nIndex);
    BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

    BOOL operator==(const CGdiObject &obj) const { return obj.m_hObject == m_hObject; }
    BOOL operator!=(const CGdiObject &obj) const { return obj.m_hObject != m_hObject; }
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    /* These raise CResourceException when the pen cannot be made. */
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    CPen(int nPenStyle, int nWidth, const LOGBRUSH *pLogBrush, int nStyleCount = 0,
         const DWORD *lpStyle = nullptr);

    static CPen *FromHandle(HPEN hPen) { return static_cast<CPen *>(CGdiObject::FromHandle(hPen)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }

    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, const LOGBRUSH *pLogBrush, int nStyleCount = 0,
                   const DWORD *lpStyle = nullptr);
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen);

    int GetLogPen(LOGPEN *pLogPen) const { return GetObject(sizeof(LOGPEN), pLogPen); }
    int GetExtLogPen(EXTLOGPEN *pLogPen) const { return GetObject(sizeof(EXTLOGPEN), pLogPen); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    /* These raise CResourceException when the brush cannot be made. */
    explicit CBrush(COLORREF crColor);
    CBrush(int nIndex, COLORREF crColor);  // hatched
    explicit CBrush(CBitmap *pBitmap);     // pattern

    static CBrush *FromHandle(HBRUSH hBrush) { return static_cast<CBrush *>(CGdiObject::FromHandle(hBrush)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }

    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreateBrushIndirect(const LOGBRUSH *lpLogBrush);
    BOOL CreatePatternBrush(CBitmap *pBitmap);
    /* A packed device-independent bitmap: in global memory, or at lpPackedDIB. */
    BOOL CreateDIBPatternBrush(HGLOBAL hPackedDIB, UINT nUsage);
    BOOL CreateDIBPatternBrush(const void *lpPackedDIB, UINT nUsage);
    BOOL CreateSysColorBrush(int nIndex);

    int GetLogBrush(LOGBRUSH *pLogBrush) const { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont *FromHandle(HFONT hFont) { return static_cast<CFont *>(CGdiObject::FromHandle(hFont)); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }

    BOOL CreateFontIndirect(const LOGFONTA *lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename);
    /* Heights in tenths of a point, converted to the logical units of pDC (the
     * screen when null). */
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC *pDC = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTA *lpLogFont, CDC *pDC = nullptr);

    int GetLogFont(LOGFONTA *pLogFont) const { return GetObject(sizeof(LOGFONTA), pLogFont); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap *FromHandle(HBITMAP hBitmap) {
        return static_cast<CBitmap *>(CGdiObject::FromHandle(hBitmap));
    }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }

    /* From the class library's resource module (AfxGetResourceHandle). */
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEA(nIDResource)); }
    BOOL LoadOEMBitmap(UINT nIDBitmap);
    /* The bitmap with its button colours replaced by the current system colours (or
     * by the given colour map). */
    BOOL LoadMappedBitmap(UINT nIDBitmap, UINT nFlags = 0, LPCOLORMAP lpColorMap = nullptr, int nMapSize = 0);

    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void *lpBits);
    BOOL CreateBitmapIndirect(LPBITMAP lpBitmap);
    BOOL CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight);
    BOOL CreateDiscardableBitmap(CDC *pDC, int nWidth, int nHeight);

    int GetBitmap(BITMAP *pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    DWORD SetBitmapBits(DWORD dwCount, const void *lpBits);
    DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const;
    CSize SetBitmapDimension(int nWidth, int nHeight);
    CSize GetBitmapDimension() const;
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    static CPalette *FromHandle(HPALETTE hPalette) {
        return static_cast<CPalette *>(CGdiObject::FromHandle(hPalette));
    }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }

    BOOL CreatePalette(LPLOGPALETTE lpLogPalette);
    BOOL CreateHalftonePalette(CDC *pDC);

    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const;
    UINT SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors);
    void AnimatePalette(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors);
    UINT GetNearestPaletteIndex(COLORREF crColor) const;
    BOOL ResizePalette(UINT nNumEntries);
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn *FromHandle(HRGN hRgn) { return static_cast<CRgn *>(CGdiObject::FromHandle(hRgn)); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }

    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    BOOL CreateEllipticRgnIndirect(LPCRECT lpRect);
    BOOL CreatePolygonRgn(const POINT *lpPoints, int nCount, int nMode);
    BOOL CreatePolyPolygonRgn(const POINT *lpPoints, const INT *lpPolyCounts, int nCount, int nPolyFillMode);
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL CreateFromPath(CDC *pDC);
    BOOL CreateFromData(const XFORM *lpXForm, int nCount, const RGNDATA *pRgnData);

    /* The region of this one set to a combination of the two (RGN_AND and so on);
     * answers the kind of the result (NULLREGION, SIMPLEREGION, COMPLEXREGION or
     * ERROR). */
    int CombineRgn(CRgn *pRgn1, CRgn *pRgn2, int nCombineMode);
    int CopyRgn(CRgn *pRgnSrc);
    BOOL EqualRgn(CRgn *pRgn) const;
    int GetRegionData(LPRGNDATA lpRgnData, int nCount) const;
    int GetRgnBox(LPRECT lpRect) const;
    int OffsetRgn(int x, int y);
    int OffsetRgn(POINT point) { return OffsetRgn(point.x, point.y); }
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
    BOOL RectInRegion(LPCRECT lpRect) const;
    void SetRectRgn(int x1, int y1, int x2, int y2);
    void SetRectRgn(LPCRECT lpRect);
};

/* ==== Device contexts ==================================================================== */

class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    HDC m_hDC = nullptr;        // output
    HDC m_hAttribDC = nullptr;  // queries
    BOOL m_bPrinting = FALSE;

    /* The object must exist; for a pointer that may be null use the static form. */
    HDC GetSafeHdc() const { return m_hDC; }
    static HDC GetSafeHdc(const CDC *pDC) { return pDC != nullptr ? pDC->m_hDC : nullptr; }
    operator HDC() const { return m_hDC; }

    /* The owning object of the context, else a temporary wrapper; null for null. */
    static CDC *FromHandle(HDC hDC);
    static void DeleteTempMap();

    /* Takes ownership of hDC as both output and attribute context. FALSE for a null
     * handle or while this object already holds one. */
    BOOL Attach(HDC hDC);
    HDC Detach();
    virtual void SetAttribDC(HDC hDC);
    virtual void SetOutputDC(HDC hDC);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();

    BOOL CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                  const DEVMODEA *lpInitData);
    BOOL CreateIC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                  const DEVMODEA *lpInitData);
    /* A memory context compatible with pDC (the screen when null). */
    BOOL CreateCompatibleDC(CDC *pDC);
    BOOL DeleteDC();

    /* The window of a window's context, or null. */
    CWnd *GetWindow() const;
    BOOL IsPrinting() const { return m_bPrinting; }

    virtual int SaveDC();
    virtual BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(Attrib(), nIndex); }
    UINT SetBoundsRect(LPCRECT lpRectBounds, UINT flags) {
        return ::SetBoundsRect(m_hDC, lpRectBounds, flags);
    }
    UINT GetBoundsRect(LPRECT lpRectBounds, UINT flags) {
        return ::GetBoundsRect(Attrib(), lpRectBounds, flags);
    }

    /* -- Drawing objects. The previous object comes back as its owning object or a
     * temporary wrapper; null when nothing was selected (a null argument selects
     * nothing). */
    CPen *SelectObject(CPen *pPen) { return static_cast<CPen *>(SelectGdiObject(pPen)); }
    CBrush *SelectObject(CBrush *pBrush) { return static_cast<CBrush *>(SelectGdiObject(pBrush)); }
    virtual CFont *SelectObject(CFont *pFont);
    CBitmap *SelectObject(CBitmap *pBitmap) { return static_cast<CBitmap *>(SelectGdiObject(pBitmap)); }
    /* A region becomes the clipping region; answers its kind or ERROR. */
    int SelectObject(CRgn *pRgn);
    CGdiObject *SelectObject(CGdiObject *pObject) { return SelectGdiObject(pObject); }
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    virtual CGdiObject *SelectStockObject(int nIndex);

    CPen *GetCurrentPen() const;
    CBrush *GetCurrentBrush() const;
    CFont *GetCurrentFont() const;
    CBitmap *GetCurrentBitmap() const;
    CPalette *GetCurrentPalette() const;

    CPalette *SelectPalette(CPalette *pPalette, BOOL bForceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    void UpdateColors() { ::UpdateColors(m_hDC); }

    /* -- Colours and modes. */
    COLORREF GetBkColor() const { return ::GetBkColor(Attrib()); }
    virtual COLORREF SetBkColor(COLORREF crColor);
    int GetBkMode() const { return ::GetBkMode(Attrib()); }
    int SetBkMode(int nBkMode);
    COLORREF GetTextColor() const { return ::GetTextColor(Attrib()); }
    virtual COLORREF SetTextColor(COLORREF crColor);
    int GetROP2() const { return ::GetROP2(Attrib()); }
    int SetROP2(int nDrawMode);
    int GetPolyFillMode() const { return ::GetPolyFillMode(Attrib()); }
    int SetPolyFillMode(int nPolyFillMode);
    int GetStretchBltMode() const { return ::GetStretchBltMode(Attrib()); }
    int SetStretchBltMode(int nStretchMode);
    COLORREF GetNearestColor(COLORREF crColor) const { return ::GetNearestColor(Attrib(), crColor); }
    int GetGraphicsMode() const { return ::GetGraphicsMode(Attrib()); }
    int SetGraphicsMode(int iMode);
    BOOL SetWorldTransform(const XFORM *pXform);
    BOOL ModifyWorldTransform(const XFORM *pXform, DWORD iMode);
    BOOL GetWorldTransform(XFORM *pXform) const { return ::GetWorldTransform(Attrib(), pXform); }

    /* -- Mapping. Setters answer the previous value. */
    int GetMapMode() const { return ::GetMapMode(Attrib()); }
    virtual int SetMapMode(int nMapMode);
    CPoint GetViewportOrg() const;
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CSize GetViewportExt() const;
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    virtual CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint GetWindowOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CSize GetWindowExt() const;
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    virtual CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint GetBrushOrg() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT point) { return SetBrushOrg(point.x, point.y); }

    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(Attrib(), lpPoints, nCount); }
    void DPtoLP(LPRECT lpRect) const { ::DPtoLP(Attrib(), reinterpret_cast<LPPOINT>(lpRect), 2); }
    void DPtoLP(LPSIZE lpSize) const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(Attrib(), lpPoints, nCount); }
    void LPtoDP(LPRECT lpRect) const { ::LPtoDP(Attrib(), reinterpret_cast<LPPOINT>(lpRect), 2); }
    void LPtoDP(LPSIZE lpSize) const;
    /* Sizes between device units and hundredths of a millimetre, by the device's
     * pixels per logical inch. */
    void DPtoHIMETRIC(LPSIZE lpSize) const;
    void HIMETRICtoDP(LPSIZE lpSize) const;
    void LPtoHIMETRIC(LPSIZE lpSize) const;
    void HIMETRICtoLP(LPSIZE lpSize) const;

    /* -- Regions and clipping. */
    BOOL FillRgn(CRgn *pRgn, CBrush *pBrush);
    BOOL FrameRgn(CRgn *pRgn, CBrush *pBrush, int nWidth, int nHeight);
    BOOL InvertRgn(CRgn *pRgn);
    BOOL PaintRgn(CRgn *pRgn);
    virtual int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(Attrib(), lpRect); }
    /* Null removes the clipping region. */
    int SelectClipRgn(CRgn *pRgn);
    int SelectClipRgn(CRgn *pRgn, int nMode);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(LPCRECT lpRect) {
        return ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    int ExcludeUpdateRgn(CWnd *pWnd);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect) {
        return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    int OffsetClipRgn(int x, int y);
    int OffsetClipRgn(SIZE size) { return OffsetClipRgn(size.cx, size.cy); }
    virtual BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
    virtual BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

    /* -- Lines. */
    CPoint GetCurrentPosition() const;
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL ArcTo(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL AngleArc(int x, int y, int nRadius, float fStartAngle, float fSweepAngle);
    int GetArcDirection() const { return ::GetArcDirection(Attrib()); }
    int SetArcDirection(int nArcDirection);
    BOOL Polyline(const POINT *lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    BOOL PolylineTo(const POINT *lpPoints, int nCount);
    BOOL PolyPolyline(const POINT *lpPoints, const DWORD *lpPolyPoints, int nCount) {
        return ::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, nCount);
    }
    BOOL PolyBezier(const POINT *lpPoints, int nCount) { return ::PolyBezier(m_hDC, lpPoints, nCount); }
    BOOL PolyBezierTo(const POINT *lpPoints, int nCount);
    BOOL PolyDraw(const POINT *lpPoints, const BYTE *lpTypes, int nCount);

    /* -- Simple drawing. */
    void FillRect(LPCRECT lpRect, CBrush *pBrush);
    void FrameRect(LPCRECT lpRect, CBrush *pBrush);
    void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
    void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
    /* Fills with a solid colour without touching the selected brush (the background
     * colour is left at clr). */
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    /* A one-pixel frame: top and left in clrTopLeft, bottom and right in
     * clrBottomRight. */
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) {
        return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
    }
    /* The tracking frame of a drag: inverts the band between the previous frame
     * (lpRectLast, sizeLast) and draws the new one (lpRect, size) with the given
     * brushes (a halftone brush when null). A null lpRectLast only draws; an empty
     * size only erases. */
    void DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush *pBrush = nullptr,
                      CBrush *pBrushLast = nullptr);
    /* A shared brush of alternating pixels; owned by the class library. */
    static CBrush *GetHalftoneBrush();

    /* -- Ellipses and polygons. */
    BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        return ::Chord(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Chord(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
        return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Pie(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL Polygon(const POINT *lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    BOOL PolyPolygon(const POINT *lpPoints, const INT *lpPolyCounts, int nCount) {
        return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
    }
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT lpRect) {
        return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
        return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
    }
    BOOL RoundRect(LPCRECT lpRect, POINT point);

    /* -- Bitmaps. */
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
        return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
    }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    BOOL MaskBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, CBitmap &maskBitmap,
                 int xMask, int yMask, DWORD dwRop);
    BOOL PlgBlt(LPPOINT lpPoint, CDC *pSrcDC, int xSrc, int ySrc, int nWidth, int nHeight,
                CBitmap &maskBitmap, int xMask, int yMask);
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    BOOL SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
    BOOL SetPixelV(POINT point, COLORREF crColor) { return SetPixelV(point.x, point.y, crColor); }
    BOOL FloodFill(int x, int y, COLORREF crColor) { return ::FloodFill(m_hDC, x, y, crColor); }
    BOOL ExtFloodFill(int x, int y, COLORREF crColor, UINT nFillType) {
        return ::ExtFloodFill(m_hDC, x, y, crColor, nFillType);
    }

    /* -- Text. */
    virtual BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString &str) { return TextOut(x, y, str, str.GetLength()); }
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                            LPINT lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString &str, LPINT lpDxWidths) {
        return ExtTextOut(x, y, nOptions, lpRect, str, str.GetLength(), lpDxWidths);
    }
    virtual CSize TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                                LPINT lpnTabStopPositions, int nTabOrigin);
    /* nCount -1: up to the terminating zero. */
    virtual int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString &str, LPRECT lpRect, UINT nFormat) {
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    virtual BOOL GrayString(CBrush *pBrush, BOOL(CALLBACK *lpfnOutput)(HDC, LPARAM, int), LPARAM lpData,
                            int nCount, int x, int y, int nWidth, int nHeight);
    /* Extents in the attribute context, and in the output context. */
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString &str) const { return GetTextExtent(str, str.GetLength()); }
    CSize GetOutputTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetOutputTextExtent(const CString &str) const { return GetOutputTextExtent(str, str.GetLength()); }
    CSize GetTabbedTextExtent(LPCSTR lpszString, int nCount, int nTabPositions,
                              LPINT lpnTabStopPositions) const;
    UINT GetTextAlign() const { return ::GetTextAlign(Attrib()); }
    UINT SetTextAlign(UINT nFlags);
    int GetTextFace(int nCount, LPSTR lpszFacename) const {
        return ::GetTextFaceA(Attrib(), nCount, lpszFacename);
    }
    int GetTextFace(CString &rString) const;
    BOOL GetTextMetrics(LPTEXTMETRICA lpMetrics) const { return ::GetTextMetricsA(Attrib(), lpMetrics); }
    BOOL GetOutputTextMetrics(LPTEXTMETRICA lpMetrics) const { return ::GetTextMetricsA(m_hDC, lpMetrics); }
    int SetTextJustification(int nBreakExtra, int nBreakCount);
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(Attrib()); }
    int SetTextCharacterExtra(int nCharExtra);
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const {
        return ::GetCharWidthA(Attrib(), nFirstChar, nLastChar, lpBuffer);
    }
    BOOL GetCharABCWidths(UINT nFirstChar, UINT nLastChar, LPABC lpabc) const {
        return ::GetCharABCWidthsA(Attrib(), nFirstChar, nLastChar, lpabc);
    }
    DWORD GetKerningPairs(DWORD nPairs, LPKERNINGPAIR lpkrnpair) const {
        return ::GetKerningPairsA(Attrib(), nPairs, lpkrnpair);
    }
    UINT GetOutlineTextMetrics(UINT cbData, LPOUTLINETEXTMETRICA lpotm) const {
        return ::GetOutlineTextMetricsA(Attrib(), cbData, lpotm);
    }
    DWORD GetGlyphOutline(UINT nChar, UINT nFormat, LPGLYPHMETRICS lpgm, DWORD cbBuffer, LPVOID lpBuffer,
                          const MAT2 *lpmat2) const {
        return ::GetGlyphOutlineA(Attrib(), nChar, nFormat, lpgm, cbBuffer, lpBuffer, lpmat2);
    }
    DWORD GetFontData(DWORD dwTable, DWORD dwOffset, LPVOID lpData, DWORD cbData) const {
        return ::GetFontData(Attrib(), dwTable, dwOffset, lpData, cbData);
    }
    DWORD SetMapperFlags(DWORD dwFlag);

    /* -- Scrolling. */
    BOOL ScrollDC(int dx, int dy, LPCRECT lpRectScroll, LPCRECT lpRectClip, CRgn *pRgnUpdate,
                  LPRECT lpRectUpdate);

    /* -- Printing. */
    int Escape(int nEscape, int nCount, LPCSTR lpszInData, LPVOID lpOutData);
    int StartDoc(LPDOCINFOA lpDocInfo) { return ::StartDocA(m_hDC, lpDocInfo); }
    int StartDoc(LPCSTR lpszDocName);
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }
    int SetAbortProc(BOOL(CALLBACK *lpfn)(HDC, int)) { return ::SetAbortProc(m_hDC, lpfn); }

    /* -- Paths. */
    BOOL BeginPath() { return ::BeginPath(m_hDC); }
    BOOL EndPath() { return ::EndPath(m_hDC); }
    BOOL AbortPath() { return ::AbortPath(m_hDC); }
    BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
    BOOL FillPath() { return ::FillPath(m_hDC); }
    BOOL StrokePath() { return ::StrokePath(m_hDC); }
    BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }
    BOOL WidenPath() { return ::WidenPath(m_hDC); }
    BOOL FlattenPath() { return ::FlattenPath(m_hDC); }
    BOOL SelectClipPath(int nMode);
    int GetPath(LPPOINT lpPoints, LPBYTE lpTypes, int nCount) const {
        return ::GetPath(m_hDC, lpPoints, lpTypes, nCount);
    }
    float GetMiterLimit() const;
    BOOL SetMiterLimit(float fMiterLimit);

    /* -- Metafiles. */
    BOOL PlayMetaFile(HMETAFILE hMF) { return ::PlayMetaFile(m_hDC, hMF); }
    BOOL PlayMetaFile(HENHMETAFILE hEnhMetaFile, LPCRECT lpBounds) {
        return ::PlayEnhMetaFile(m_hDC, hEnhMetaFile, lpBounds);
    }
    BOOL AddMetaFileComment(UINT nDataSize, const BYTE *pCommentData) {
        return ::GdiComment(m_hDC, nDataSize, pCommentData);
    }

protected:
    HDC Attrib() const { return m_hAttribDC ? m_hAttribDC : m_hDC; }
    CGdiObject *SelectGdiObject(CGdiObject *pObject);
    void RegisterHandle();
    void UnregisterHandle();
};

/* The client area of a window (the screen for a null window); raise
 * CResourceException when the system gives no context. */
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd *pWnd);
    ~CClientDC() override;

    HWND m_hWnd;
};

/* The whole window, frame included (the screen for a null window). */
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd *pWnd);
    ~CWindowDC() override;

    HWND m_hWnd;
};

/* For WM_PAINT handlers: BeginPaint on construction and EndPaint on destruction. */
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC() override;

    HWND m_hWnd;
    PAINTSTRUCT m_ps;
};

/* Records drawing into a Windows metafile (Create) or an enhanced metafile
 * (CreateEnhanced). A Windows metafile answers no queries of its own: give it an
 * attribute context (SetAttribDC) before measuring text in it. A metafile context
 * still open at destruction is closed and its metafile deleted. */
class CMetaFileDC : public CDC {
    DECLARE_DYNAMIC(CMetaFileDC)
public:
    CMetaFileDC() = default;
    ~CMetaFileDC() override;

    /* In memory when lpszFilename is null. */
    BOOL Create(LPCSTR lpszFilename = nullptr);
    BOOL CreateEnhanced(CDC *pDCRef, LPCSTR lpszFileName, LPCRECT lpBounds, LPCSTR lpszDescription);
    HMETAFILE Close();
    HENHMETAFILE CloseEnhanced();

private:
    bool m_bEnhanced = false;
};

#endif
