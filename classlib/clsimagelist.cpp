// CImageList.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Wraps common-controls image lists in an object that owns its handle. The Create overloads build
// a list through the ImageList API and pass it to OwnList, which attaches it to the object and to
// a map from handles to wrappers. Drawing and editing calls then forward to the API with the
// stored handle, and several test for an empty object first. The destructor ends at
// DeleteImageList, so a list lives as long as its wrapper unless it is detached. Drag calls work
// on state that the common controls hold, not on the object.
IMPLEMENT_DYNCREATE(CImageList, CObject)

/* ==== CImageList ========================================================================== */

namespace {

CHandleMap<CImageList, HIMAGELIST> &ImageListMap() {
    return ClsThreadHandleMap<CImageList, HIMAGELIST, &CImageList::m_hImageList>();
}

// A null wrapper becomes a null handle, which lets callers pass an optional mask straight through.
HBITMAP BitmapOf(const CBitmap *p) { return p != nullptr ? static_cast<HBITMAP>(p->m_hObject) : nullptr; }

}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

// The wrapper may be a temporary one, which DeleteTempMap discards, so use the pointer at once and
// don't store it.
CImageList *CImageList::FromHandle(HIMAGELIST hImageList) {
    return ClsFromHandle(ImageListMap(), hImageList, &CImageList::m_hImageList);
}

CImageList *CImageList::FromHandlePermanent(HIMAGELIST hImageList) {
    return ClsFromHandlePermanent(ImageListMap(), hImageList);
}

void CImageList::DeleteTempMap() { ImageListMap().DeleteTemp(); }

BOOL CImageList::Attach(HIMAGELIST hImageList) {
    return ClsAttachHandle(ImageListMap(), this, m_hImageList, hImageList);
}

HIMAGELIST CImageList::Detach() { return ClsDetachHandle(ImageListMap(), this, m_hImageList); }

// Detach runs before the destroy call, so the map no longer ties the handle to this object once
// Windows is free to reuse its value.
BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    return ImageList_Destroy(Detach());
}

namespace {

// Takes charge of h whatever happens: if attaching fails the list is destroyed here, so callers
// have nothing to clean up. A null h means the creating call failed.
BOOL OwnList(CImageList *pList, HIMAGELIST h) {
    if (h == nullptr) return FALSE;
    if (!pList->Attach(h)) {
        ImageList_Destroy(h);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// An object that already holds a list refuses a new one; call DeleteImageList first to reuse it.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    if (m_hImageList != nullptr) return FALSE;
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return OwnList(this, ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

// An ID of 0 turns into a null name, which the string overload rejects.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    return Create(MAKEINTRESOURCEA(nBitmapID), cx, nGrow, crMask);
}

// The image count follows from the bitmap's width: 64 pixels with cx 16 gives four images.
BOOL CImageList::Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
    if (m_hImageList != nullptr || lpszBitmapID == nullptr) return FALSE;
    EnsureCommonControls(ICC_WIN95_CLASSES);
    return OwnList(
        this, ImageList_LoadImageA(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, 0));
}

// Builds a new list holding one image, the second drawn over the first at offset dx, dy. Both
// source lists stay as they were.
BOOL CImageList::Create(CImageList &imagelist1, int nImage1, CImageList &imagelist2, int nImage2, int dx,
                        int dy) {
    if (m_hImageList != nullptr) return FALSE;
    return OwnList(
        this, ImageList_Merge(imagelist1.m_hImageList, nImage1, imagelist2.m_hImageList, nImage2, dx, dy));
}

int CImageList::GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
COLORREF CImageList::SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO *pImageInfo) const {
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}
BOOL CImageList::SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }

// Answers the index of the first image added, or -1. The pixels are copied, so the caller still
// owns both bitmaps.
int CImageList::Add(CBitmap *pbmImage, CBitmap *pbmMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return -1;
    return ImageList_Add(m_hImageList, BitmapOf(pbmImage), BitmapOf(pbmMask));
}
int CImageList::Add(CBitmap *pbmImage, COLORREF crMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return -1;
    return ImageList_AddMasked(m_hImageList, BitmapOf(pbmImage), crMask);
}
// Index -1 tells ImageList_ReplaceIcon to append.
int CImageList::Add(HICON hIcon) {
    if (m_hImageList == nullptr || hIcon == nullptr) return -1;
    return ImageList_ReplaceIcon(m_hImageList, -1, hIcon);
}
// Later images move down one place: after removing 1, the old image 2 is found at 1.
BOOL CImageList::Remove(int nImage) { return m_hImageList ? ImageList_Remove(m_hImageList, nImage) : FALSE; }
BOOL CImageList::Replace(int nImage, CBitmap *pbmImage, CBitmap *pbmMask) {
    if (m_hImageList == nullptr || BitmapOf(pbmImage) == nullptr) return FALSE;
    return ImageList_Replace(m_hImageList, nImage, BitmapOf(pbmImage), BitmapOf(pbmMask));
}
// Answers an index and not a BOOL, so 0 is success for the first image and -1 is failure.
int CImageList::Replace(int nImage, HICON hIcon) {
    if (m_hImageList == nullptr || hIcon == nullptr) return -1;
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
}
// The icon is a new one that the caller must free with DestroyIcon.
HICON CImageList::ExtractIcon(int nImage) {
    return m_hImageList ? ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL) : nullptr;
}
BOOL CImageList::Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle) {
    if (m_hImageList == nullptr || pDC == nullptr) return FALSE;
    return ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
}
BOOL CImageList::SetOverlayImage(int nImage, int nOverlay) {
    return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay);
}

// Starts a drag; DragEnter then shows the image, DragMove follows the mouse, and DragLeave and
// EndDrag finish it.
BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot) {
    return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
}
void CImageList::EndDrag() { ImageList_EndDrag(); }
BOOL CImageList::DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
BOOL CImageList::SetDragCursorImage(int nDrag, CPoint ptHotSpot) {
    return ImageList_SetDragCursorImage(m_hImageList, nDrag, ptHotSpot.x, ptHotSpot.y);
}
BOOL CImageList::DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
CImageList *CImageList::GetDragImage(LPPOINT lpPoint, LPPOINT lpPointHotSpot) {
    return FromHandle(ImageList_GetDragImage(lpPoint, lpPointHotSpot));
}
// The point is measured from the window's upper-left corner, borders and title included, not from
// its client area.
BOOL CImageList::DragEnter(CWnd *pWndLock, CPoint point) {
    return ImageList_DragEnter(CWnd::GetSafeHwnd(pWndLock), point.x, point.y);
}
BOOL CImageList::DragLeave(CWnd *pWndLock) { return ImageList_DragLeave(CWnd::GetSafeHwnd(pWndLock)); }
