/*
 * Gives the drawing-object wrappers their bodies and keeps the per-thread maps that lead from a
 * GDI handle back to its wrapper. Most creation functions go through MakeOwn, which checks that
 * the object is empty and the arguments usable, makes the handle, and passes it to Own and on to
 * Attach. The destructor runs DeleteObject, which detaches the handle before the system frees it.
 * FromHandle goes the other way: it looks for an owner first, then for a temporary wrapper, and
 * makes one when neither fits. Temporaries borrow their handles, so the clean-up empties them
 * before deleting them.
 */
#include "classlib/clsgdi.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "classlib/clscmd.h"
#include "classlib/core/clscore.h"
#include "classlib/clsmenu.h"
#include "classlib/clswnd.h"

#include "classlib/clsgdiprivate.h"

using namespace clsgdi;

// Each class needs a runtime class of its own, because the handle map compares runtime classes to
// see whether a temporary still fits the kind of its handle.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

/* The handle map of GDI objects. Unlike the generic map it makes each temporary
 * wrapper of the class that fits the object's kind, and it replaces a temporary whose
 * handle value has since been given to an object of another kind. */
class CGdiHandleMap : public CHandleMapBase {
public:
    CGdiObject *Permanent(HGDIOBJ h) const {
        auto it = m_permanent.find(h);
        return it == m_permanent.end() ? nullptr : it->second;
    }
    // A later owner of the same handle replaces the earlier one in the map.
    void SetPermanent(HGDIOBJ h, CGdiObject *p) { m_permanent[h] = p; }
    // The entry goes only if it still names p. Stock objects and system brushes are shared, so two
    // objects may hold one handle; the first to leave must not remove the entry of the other.
    void RemovePermanent(HGDIOBJ h, CGdiObject *p) {
        auto it = m_permanent.find(h);
        if (it != m_permanent.end() && it->second == p) m_permanent.erase(it);
    }

    // Looks up the owner first, so a temporary made before the handle was attached no longer
    // answers for it. The kind is asked from the system on each call that finds no owner, since a
    // handle value can be reused after its object is freed.
    CGdiObject *FromHandle(HGDIOBJ h) {
        if (h == nullptr) return nullptr;
        if (CGdiObject *p = Permanent(h)) return p;
        const Kind kind = KindOf(::GetObjectType(h));
        auto it = m_temporary.find(h);
        if (it != m_temporary.end()) {
            CGdiObject *p = it->second;
            // Both tests are needed: the wrapper's public handle field may have been changed
            // since, and the value may now stand for another kind. A value that was a pen and is
            // now a brush finds a CPen here, which does not match CBrush, so a new wrapper is
            // made.
            if (p->m_hObject == h && p->GetRuntimeClass() == kind.pClass) return p;
            // A caller may still hold the old pointer, so the wrapper is set aside until the next
            // clean-up instead of being deleted here.
            m_retired.push_back(p);
            m_temporary.erase(it);
        }
        CGdiObject *p = kind.make();
        p->m_hObject = h;
        m_temporary[h] = p;
        return p;
    }

    // Deletes the current and the retired temporaries together. Both containers are emptied before
    // the first delete, so the map holds no pointer to a wrapper that is already gone.
    void DeleteTemp() override {
        std::vector<CGdiObject *> old;
        old.swap(m_retired);
        for (auto &e : m_temporary) old.push_back(e.second);
        m_temporary.clear();
        for (CGdiObject *p : old) {
            // The destructor calls DeleteObject, which would free a handle that the wrapper merely
            // borrowed. With the field null it does nothing.
            p->m_hObject = nullptr;
            delete p;
        }
    }

private:
    /* The wrapper class that fits an object kind, and how to make one. */
    struct Kind {
        CRuntimeClass *pClass;
        // A plain function pointer to an instance of Make, so FromHandle can create the right
        // class without a second switch.
        CGdiObject *(*make)();
    };
    template <class T>
    static CGdiObject *Make() {
        return new T;
    }
    // Class and maker are paired in one place so that they cannot disagree. If make built another
    // class than pClass names, the test in FromHandle would fail every time and each lookup would
    // retire a wrapper.
    static Kind KindOf(DWORD type) {
        switch (type) {
            case OBJ_PEN:
            case OBJ_EXTPEN:
                return {RUNTIME_CLASS(CPen), Make<CPen>};
            case OBJ_BRUSH:
                return {RUNTIME_CLASS(CBrush), Make<CBrush>};
            case OBJ_FONT:
                return {RUNTIME_CLASS(CFont), Make<CFont>};
            case OBJ_BITMAP:
                return {RUNTIME_CLASS(CBitmap), Make<CBitmap>};
            case OBJ_PAL:
                return {RUNTIME_CLASS(CPalette), Make<CPalette>};
            case OBJ_REGION:
                return {RUNTIME_CLASS(CRgn), Make<CRgn>};
            // Other kinds, and a value the system does not know as an object (type 0), get the
            // plain base class.
            default:
                return {RUNTIME_CLASS(CGdiObject), Make<CGdiObject>};
        }
    }

    // Owners entered by Attach. The map does not delete these objects.
    std::unordered_map<HGDIOBJ, CGdiObject *> m_permanent;
    std::unordered_map<HGDIOBJ, CGdiObject *> m_temporary;
    // Temporaries displaced from m_temporary, kept alive until DeleteTemp.
    std::vector<CGdiObject *> m_retired;
};

/* The maps live as long as their thread: made on first use and never destroyed, so
 * that objects of static duration can still leave them at exit. */
CGdiHandleMap &GdiMap() {
    thread_local CGdiHandleMap *map = nullptr;
    if (map == nullptr) map = new CGdiHandleMap;
    return *map;
}

}  // namespace

namespace clsgdi {

// A context starts with one handle in both roles; a separate attribute context is set afterwards.
void SetDcHandle(CDC *pDC, HDC h) { pDC->m_hDC = pDC->m_hAttribDC = h; }

}  // namespace clsgdi

namespace {

// Counterpart of SetDcHandle, handed to the map with it. It clears both fields, so neither keeps a
// stale handle.
void ClearDcHandle(CDC *pDC) { pDC->m_hDC = pDC->m_hAttribDC = nullptr; }

}  // namespace

namespace clsgdi {

// Made on first use and kept as in GdiMap, one map for each thread.
CHandleMap<CDC, HDC> &DcMap() {
    thread_local CHandleMap<CDC, HDC> *map = nullptr;
    if (map == nullptr) map = new CHandleMap<CDC, HDC>(&SetDcHandle, &ClearDcHandle);
    return *map;
}

/* The previous object of a selection as a wrapper. Windows metafile contexts answer
 * TRUE instead of a handle; that is not an object. */
CGdiObject *WrapSelected(HGDIOBJ hOld) {
    // TRUE arrives here as the handle value 1, for which GetObjectType answers 0. HGDI_ERROR is
    // the failure answer of a selection and is no object either.
    if (hOld == nullptr || hOld == HGDI_ERROR || ::GetObjectType(hOld) == 0) return nullptr;
    return CGdiObject::FromHandle(hOld);
}

// These four accept a null wrapper and answer a null handle for it, so callers can test for a
// missing object and an empty one at once.
HGDIOBJ HandleOf(const CGdiObject *p) { return p != nullptr ? p->m_hObject : nullptr; }
HRGN RgnOf(const CRgn *p) { return p != nullptr ? static_cast<HRGN>(p->m_hObject) : nullptr; }
HBRUSH BrushOf(const CBrush *p) { return p != nullptr ? static_cast<HBRUSH>(p->m_hObject) : nullptr; }
// Answers the output context, not the attribute context.
HDC DcOf(const CDC *p) { return p != nullptr ? p->m_hDC : nullptr; }

/* Pixels per logical inch of a context, the screen's when the context has none (a
 * Windows metafile). */
void PixelsPerInch(HDC hDC, int &cx, int &cy) {
    cx = hDC ? ::GetDeviceCaps(hDC, LOGPIXELSX) : 0;
    cy = hDC ? ::GetDeviceCaps(hDC, LOGPIXELSY) : 0;
    // One missing value is enough to take both from the screen, so the pair always describes a
    // single device. A null hDC gives 0 for both and comes here too.
    if (cx <= 0 || cy <= 0) {
        HDC hScreen = ::GetDC(nullptr);
        cx = ::GetDeviceCaps(hScreen, LOGPIXELSX);
        cy = ::GetDeviceCaps(hScreen, LOGPIXELSY);
        ::ReleaseDC(nullptr, hScreen);
    }
}

}  // namespace clsgdi

void AfxDeleteTempGdiObjects() {
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
    CMenu::DeleteTempMap();
}

/* ==== CGdiObject ========================================================================= */

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject *CGdiObject::FromHandle(HGDIOBJ hObject) { return GdiMap().FromHandle(hObject); }

void CGdiObject::DeleteTempMap() { GdiMap().DeleteTemp(); }

// The map and the handle field go together into the shared helper, so that the field and the map
// entry change in step.
BOOL CGdiObject::Attach(HGDIOBJ hObject) { return ClsAttachHandle(GdiMap(), this, m_hObject, hObject); }

HGDIOBJ CGdiObject::Detach() { return ClsDetachHandle(GdiMap(), this, m_hObject); }

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    // Detach runs first: once the system frees the handle it may give the same value to a new
    // object, and this object must no longer claim it by then. The object is left empty whatever
    // the system answers.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    if (m_hObject == nullptr) return 0;
    // The ANSI form matches the LOGFONTA that CFont::GetLogFont passes.
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    if (m_hObject != nullptr) return FALSE;
    // Stock objects are never freed, so an owner of one must not delete it: it is
    // attached like any other and DeleteObject on a stock object does nothing.
    return Attach(::GetStockObject(nIndex));
}

namespace {

/* Takes a newly made handle into pObject, freeing it when the object cannot take
 * it (it already holds one). */
BOOL Own(CGdiObject *pObject, HGDIOBJ h) {
    // A failed creation call arrives here as a null handle, so callers need no check of their own.
    if (h == nullptr) return FALSE;
    if (!pObject->Attach(h)) {
        ::DeleteObject(h);
        return FALSE;
    }
    return TRUE;
}

/* Makes a handle with `make` and takes it into pObject, when the object holds none and
 * the arguments are `usable`; nothing is made otherwise. */
template <class Make>
BOOL MakeOwn(CGdiObject *pObject, bool usable, Make make) {
    // Tested before make runs, so nothing is created just to be thrown away, and the lambdas may
    // use pointers that `usable` has vouched for.
    if (pObject->m_hObject != nullptr || !usable) return FALSE;
    return Own(pObject, make());
}
// For creation functions that have no argument to check beforehand.
template <class Make>
BOOL MakeOwn(CGdiObject *pObject, Make make) {
    return MakeOwn(pObject, true, make);
}

}  // namespace

/* ==== CPen ================================================================================ */

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    // When this throws, the base class destructor still runs; it finds no handle and frees
    // nothing.
    if (!CreatePen(nPenStyle, nWidth, crColor)) AfxThrowResourceException();
}

CPen::CPen(int nPenStyle, int nWidth, const LOGBRUSH *pLogBrush, int nStyleCount, const DWORD *lpStyle) {
    if (!CreatePen(nPenStyle, nWidth, pLogBrush, nStyleCount, lpStyle)) AfxThrowResourceException();
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return MakeOwn(this, [&] { return ::CreatePen(nPenStyle, nWidth, crColor); });
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH *pLogBrush, int nStyleCount,
                     const DWORD *lpStyle) {
    // lpStyle is not checked, because null is normal for a pen without a dash pattern of its own.
    return MakeOwn(this, pLogBrush != nullptr,
                   [&] { return ::ExtCreatePen(nPenStyle, nWidth, pLogBrush, nStyleCount, lpStyle); });
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) {
    return MakeOwn(this, lpLogPen != nullptr, [&] { return ::CreatePenIndirect(lpLogPen); });
}

/* ==== CBrush ============================================================================== */

CBrush::CBrush(COLORREF crColor) {
    if (!CreateSolidBrush(crColor)) AfxThrowResourceException();
}

CBrush::CBrush(int nIndex, COLORREF crColor) {
    if (!CreateHatchBrush(nIndex, crColor)) AfxThrowResourceException();
}

CBrush::CBrush(CBitmap *pBitmap) {
    // A null or empty bitmap ends in the exception too, since CreatePatternBrush answers FALSE for
    // it.
    if (!CreatePatternBrush(pBitmap)) AfxThrowResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return MakeOwn(this, [&] { return ::CreateSolidBrush(crColor); });
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return MakeOwn(this, [&] { return ::CreateHatchBrush(nIndex, crColor); });
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH *lpLogBrush) {
    return MakeOwn(this, lpLogBrush != nullptr, [&] { return ::CreateBrushIndirect(lpLogBrush); });
}

// The bitmap must already hold a handle, and pBitmap goes on owning it.
BOOL CBrush::CreatePatternBrush(CBitmap *pBitmap) {
    return MakeOwn(this, pBitmap != nullptr && pBitmap->m_hObject != nullptr,
                   [&] { return ::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)); });
}

// Written out without MakeOwn because the memory has to be locked around the creation. The memory
// block stays the caller's; it is unlocked but not freed.
BOOL CBrush::CreateDIBPatternBrush(HGLOBAL hPackedDIB, UINT nUsage) {
    if (m_hObject != nullptr || hPackedDIB == nullptr) return FALSE;
    const void *p = ::GlobalLock(hPackedDIB);
    if (p == nullptr) return FALSE;
    // The address holds only while the block is locked, so the brush is made before the unlock.
    HBRUSH h = ::CreateDIBPatternBrushPt(p, nUsage);
    ::GlobalUnlock(hPackedDIB);
    return Own(this, h);
}

// HGLOBAL is itself a plain void pointer, so the address of a bitmap has to be passed as a pointer
// to const to reach this form instead of the global-memory one.
BOOL CBrush::CreateDIBPatternBrush(const void *lpPackedDIB, UINT nUsage) {
    return MakeOwn(this, lpPackedDIB != nullptr,
                   [&] { return ::CreateDIBPatternBrushPt(lpPackedDIB, nUsage); });
}

BOOL CBrush::CreateSysColorBrush(int nIndex) {
    if (m_hObject != nullptr) return FALSE;
    // System colour brushes belong to the system; DeleteObject ignores them.
    return Own(this, ::GetSysColorBrush(nIndex));
}

/* ==== CFont =============================================================================== */

BOOL CFont::CreateFontIndirect(const LOGFONTA *lpLogFont) {
    return MakeOwn(this, lpLogFont != nullptr, [&] { return ::CreateFontIndirectA(lpLogFont); });
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                       BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename) {
    return MakeOwn(this, [&] {
        return ::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                             cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                             lpszFacename);
    });
}

// Builds a LOGFONT whose height is in tenths of a point, not the usual logical units, and leaves
// the conversion to CreatePointFontIndirect. A request for 12 points passes 120.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC *pDC) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    // The cleared structure would otherwise ask for ANSI_CHARSET, whose value is 0.
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = nPointSize;
    if (lpszFaceName != nullptr) {
        // Copies one character less than the field holds; the last byte stays zero from the
        // memset, so a longer name is cut but still terminated.
        std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    }
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA *lpLogFont, CDC *pDC) {
    if (lpLogFont == nullptr) return FALSE;
    // Measures in the attribute context when there is one, as a Windows metafile's output context
    // answers no queries.
    HDC hDC = pDC != nullptr ? (pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC) : nullptr;
    HDC hScreen = nullptr;
    // hScreen is set only when the context was obtained here, and so marks what has to be released
    // below.
    if (hDC == nullptr) hDC = hScreen = ::GetDC(nullptr);
    // Works on a copy, so the caller's structure keeps its height in tenths of a point.
    LOGFONTA lf = *lpLogFont;
    // Tenths of a point to device pixels, then to the context's logical units; a
    // negative height asks for the character height rather than the cell height.
    int dpi = ::GetDeviceCaps(hDC, LOGPIXELSY);
    if (dpi <= 0) {
        int cx;
        // The null context makes PixelsPerInch take its screen branch; the horizontal value is not
        // used.
        PixelsPerInch(nullptr, cx, dpi);
    }
    // There are 720 tenths of a point to the inch: at 96 pixels per inch, 120 tenths give 96 * 120
    // / 720 = 16 pixels. Two points are converted so that their difference cancels any origin
    // offset of the mapping.
    POINT pt[2] = {{0, 0}, {0, ::MulDiv(dpi, lf.lfHeight, 720)}};
    ::DPtoLP(hDC, pt, 2);
    // The difference is negative in mapping modes whose y axis points up, hence the absolute
    // value. In the example with MM_TEXT the result is -16. An input of -120 gives the same, since
    // the sign is dropped.
    lf.lfHeight = -std::abs(static_cast<int>(pt[1].y - pt[0].y));
    // Released only now because DPtoLP above still needed the context.
    if (hScreen != nullptr) ::ReleaseDC(nullptr, hScreen);
    return CreateFontIndirect(&lf);
}

/* ==== CBitmap ============================================================================= */

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
    if (m_hObject != nullptr || lpszResourceName == nullptr) return FALSE;
    return Own(this, ::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::LoadOEMBitmap(UINT nIDBitmap) {
    if (m_hObject != nullptr) return FALSE;
    // A null module asks for the bitmaps that the system itself supplies.
    return Own(this, ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(nIDBitmap)));
}

BOOL CBitmap::LoadMappedBitmap(UINT nIDBitmap, UINT nFlags, LPCOLORMAP lpColorMap, int nMapSize) {
    if (m_hObject != nullptr) return FALSE;
    return Own(this, ::CreateMappedBitmap(AfxGetResourceHandle(), nIDBitmap, nFlags, lpColorMap, nMapSize));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void *lpBits) {
    return MakeOwn(this, [&] { return ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits); });
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) {
    return MakeOwn(this, lpBitmap != nullptr, [&] { return ::CreateBitmapIndirect(lpBitmap); });
}

// The format follows what pDC has selected. A new memory context holds a monochrome bitmap, so
// take the window's or the screen's context to get a colour one.
BOOL CBitmap::CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight) {
    return MakeOwn(this, DcOf(pDC) != nullptr,
                   [&] { return ::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight); });
}

BOOL CBitmap::CreateDiscardableBitmap(CDC *pDC, int nWidth, int nHeight) {
    return MakeOwn(this, DcOf(pDC) != nullptr,
                   [&] { return ::CreateDiscardableBitmap(pDC->m_hDC, nWidth, nHeight); });
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void *lpBits) {
    if (m_hObject == nullptr) return 0;
    return ::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits);
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const {
    if (m_hObject == nullptr) return 0;
    return ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits);
}

// These dimensions are a note in tenths of a millimetre that GDI keeps with the bitmap; the pixel
// size does not change. Answers the previous values, or 0 by 0 without a handle.
CSize CBitmap::SetBitmapDimension(int nWidth, int nHeight) {
    SIZE old = {0, 0};
    if (m_hObject != nullptr) ::SetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), nWidth, nHeight, &old);
    return old;
}

CSize CBitmap::GetBitmapDimension() const {
    SIZE size = {0, 0};
    if (m_hObject != nullptr) ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return size;
}

/* ==== CPalette ============================================================================ */

BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette) {
    return MakeOwn(this, lpLogPalette != nullptr, [&] { return ::CreatePalette(lpLogPalette); });
}

// Uses the screen when pDC is null or empty. The borrowed screen context is released before the
// palette is attached, so no outcome leaves it open.
BOOL CPalette::CreateHalftonePalette(CDC *pDC) {
    if (m_hObject != nullptr) return FALSE;
    HDC hDC = DcOf(pDC);
    HDC hScreen = nullptr;
    if (hDC == nullptr) hDC = hScreen = ::GetDC(nullptr);
    HPALETTE h = ::CreateHalftonePalette(hDC);
    if (hScreen != nullptr) ::ReleaseDC(nullptr, hScreen);
    return Own(this, h);
}

int CPalette::GetEntryCount() const {
    WORD nEntries = 0;
    // For a palette GetObject writes just a 16-bit entry count. An answer of 0 means nothing was
    // written.
    if (GetObject(sizeof nEntries, &nEntries) == 0) return 0;
    return nEntries;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const {
    if (m_hObject == nullptr) return 0;
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) {
    if (m_hObject == nullptr) return 0;
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

void CPalette::AnimatePalette(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) {
    if (m_hObject != nullptr)
        ::AnimatePalette(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const {
    // 0 would be a real palette index, so CLR_INVALID marks the missing palette.
    if (m_hObject == nullptr) return CLR_INVALID;
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), crColor);
}

BOOL CPalette::ResizePalette(UINT nNumEntries) {
    if (m_hObject == nullptr) return FALSE;
    return ::ResizePalette(static_cast<HPALETTE>(m_hObject), nNumEntries);
}

/* ==== CRgn ================================================================================ */

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return MakeOwn(this, [&] { return ::CreateRectRgn(x1, y1, x2, y2); });
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return MakeOwn(this, lpRect != nullptr, [&] { return ::CreateRectRgnIndirect(lpRect); });
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return MakeOwn(this, [&] { return ::CreateEllipticRgn(x1, y1, x2, y2); });
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect) {
    return MakeOwn(this, lpRect != nullptr, [&] { return ::CreateEllipticRgnIndirect(lpRect); });
}

BOOL CRgn::CreatePolygonRgn(const POINT *lpPoints, int nCount, int nMode) {
    return MakeOwn(this, lpPoints != nullptr, [&] { return ::CreatePolygonRgn(lpPoints, nCount, nMode); });
}

BOOL CRgn::CreatePolyPolygonRgn(const POINT *lpPoints, const INT *lpPolyCounts, int nCount,
                                int nPolyFillMode) {
    return MakeOwn(this, lpPoints != nullptr && lpPolyCounts != nullptr,
                   [&] { return ::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode); });
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
    return MakeOwn(this, [&] { return ::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3); });
}

// The path is taken from the output context, where BeginPath and EndPath record it. It must be
// finished with EndPath first, and the conversion uses it up.
BOOL CRgn::CreateFromPath(CDC *pDC) {
    return MakeOwn(this, DcOf(pDC) != nullptr, [&] { return ::PathToRegion(pDC->m_hDC); });
}

// nCount is the size of the data in bytes, not a number of rectangles. A null lpXForm is let
// through and means no transformation.
BOOL CRgn::CreateFromData(const XFORM *lpXForm, int nCount, const RGNDATA *pRgnData) {
    return MakeOwn(this, pRgnData != nullptr, [&] { return ::ExtCreateRegion(lpXForm, nCount, pRgnData); });
}

// Writes into the region this object already holds and makes no new handle, so an empty object
// must first be given a region, for example by CreateRectRgn(0, 0, 0, 0).
int CRgn::CombineRgn(CRgn *pRgn1, CRgn *pRgn2, int nCombineMode) {
    if (m_hObject == nullptr || RgnOf(pRgn1) == nullptr) return ERROR;
    // RGN_COPY reads just the first source, so pRgn2 may be null for that mode alone.
    if (nCombineMode != RGN_COPY && RgnOf(pRgn2) == nullptr) return ERROR;
    return ::CombineRgn(static_cast<HRGN>(m_hObject), RgnOf(pRgn1), RgnOf(pRgn2), nCombineMode);
}

// Like CombineRgn, needs a region in this object to receive the copy.
int CRgn::CopyRgn(CRgn *pRgnSrc) {
    if (m_hObject == nullptr || RgnOf(pRgnSrc) == nullptr) return ERROR;
    return ::CombineRgn(static_cast<HRGN>(m_hObject), RgnOf(pRgnSrc), nullptr, RGN_COPY);
}

// Two wrappers without a region count as unequal.
BOOL CRgn::EqualRgn(CRgn *pRgn) const {
    if (m_hObject == nullptr || RgnOf(pRgn) == nullptr) return FALSE;
    return ::EqualRgn(static_cast<HRGN>(m_hObject), RgnOf(pRgn));
}

// nCount is the buffer size in bytes. With a null buffer the system answers the size needed, so
// callers can ask first and allocate then.
int CRgn::GetRegionData(LPRGNDATA lpRgnData, int nCount) const {
    if (m_hObject == nullptr) return 0;
    return static_cast<int>(::GetRegionData(static_cast<HRGN>(m_hObject), nCount, lpRgnData));
}

int CRgn::GetRgnBox(LPRECT lpRect) const {
    if (m_hObject == nullptr || lpRect == nullptr) return ERROR;
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}

int CRgn::OffsetRgn(int x, int y) {
    if (m_hObject == nullptr) return ERROR;
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    if (m_hObject == nullptr) return FALSE;
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const {
    if (m_hObject == nullptr || lpRect == nullptr) return FALSE;
    return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect);
}

// Changes the existing region in place, so the handle stays the same; without a region nothing
// happens.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) {
    if (m_hObject != nullptr) ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect) {
    if (lpRect != nullptr) SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
