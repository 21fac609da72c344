/* Server items: what a container sees of a server document. */
#include "classlib/clsole.h"

#include <cstring>

#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"

namespace {

// The item's own formats, rendered by the item.
class ClsItemDataSource final : public COleDataSource {
public:
    // The item is not owned here. It creates this source in its constructor and deletes it in its
    // destructor. The overrides below hand each request to the item's method of the same name, so
    // rendering is written on the item.
    explicit ClsItemDataSource(COleServerItem *pItem) : m_pItem(pItem) {}
    BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) override {
        return m_pItem->OnRenderData(lpFormatEtc, lpStgMedium);
    }
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal) override {
        return m_pItem->OnRenderGlobalData(lpFormatEtc, phGlobal);
    }
    BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile *pFile) override {
        return m_pItem->OnRenderFileData(lpFormatEtc, pFile);
    }
    BOOL OnSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease) override {
        return m_pItem->OnSetData(lpFormatEtc, lpStgMedium, bRelease);
    }
    // The item's default rendering is the data source's own.
    BOOL BaseRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
        // The qualified call ends a round trip: OnRenderData above goes to the item, the item's
        // default comes back to this method, and an unqualified call would go round again without
        // end.
        return COleDataSource::OnRenderData(lpFormatEtc, lpStgMedium);
    }

private:
    COleServerItem *m_pItem;
};

}  // namespace

IMPLEMENT_DYNAMIC(COleServerItem, CDocItem)

COleServerItem::COleServerItem(COleServerDoc *pServerDoc, BOOL bAutoDelete)
    : m_bAutoDelete(bAutoDelete), m_pDataSource(new ClsItemDataSource(this)) {
    // A null document is accepted and leaves the item unattached, so the methods that need a
    // document test GetDocument() first.
    if (pServerDoc != nullptr) pServerDoc->AddItem(this);
}

COleServerItem::~COleServerItem() {
    // Leave the document before anything is torn down, so that it does not keep a pointer to a
    // dying item.
    if (m_pDocument != nullptr) m_pDocument->RemoveItem(this);
    delete m_pDataSource;
    m_pDataSource = nullptr;
}

BOOL COleServerItem::IsLinkedItem() const {
    COleServerDoc *pDoc = GetDocument();
    // Only the item the document names as its embedded one is not linked. An item without a
    // document counts as linked, too.
    return pDoc == nullptr || pDoc->m_pEmbeddedItem != this;
}

COleDataSource *COleServerItem::GetDataSource() { return m_pDataSource; }

void COleServerItem::NotifyChanged(DVASPECT) {
    COleServerDoc *pDoc = GetDocument();
    // Changes of a linked item stop here; only the embedded item's changes reach the document. The
    // aspect is not passed on.
    if (pDoc != nullptr && !IsLinkedItem()) pDoc->NotifyChanged();
}

void COleServerItem::OnFinalRelease() {
    // After the delete no member may be touched. An item built with bAutoDelete FALSE stays alive
    // for its owner to delete.
    if (m_bAutoDelete) delete this;
}

BOOL COleServerItem::OnDrawEx(CDC *pDC, DVASPECT nDrawAspect, CSize &rSize) {
    // Aspects other than content, such as an icon, report that nothing was drawn, and
    // GetMetafileData then discards its picture.
    return nDrawAspect == DVASPECT_CONTENT ? OnDraw(pDC, rSize) : FALSE;
}

BOOL COleServerItem::OnGetExtent(DVASPECT nDrawAspect, CSize &rSize) {
    // An extent counts as known only when both sides are positive: 5000 by 0 is refused. On FALSE
    // rSize keeps the caller's value, so callers must test the result.
    if (nDrawAspect != DVASPECT_CONTENT || m_sizeExtent.cx <= 0 || m_sizeExtent.cy <= 0) return FALSE;
    rSize = m_sizeExtent;
    return TRUE;
}

BOOL COleServerItem::OnSetExtent(DVASPECT nDrawAspect, const CSize &size) {
    if (nDrawAspect != DVASPECT_CONTENT) return FALSE;
    // The size is stored unchecked. A zero or negative side is accepted here and makes OnGetExtent
    // answer FALSE from then on.
    m_sizeExtent = size;
    return TRUE;
}

void COleServerItem::OnDoVerb(LONG iVerb) {
    switch (iVerb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
            OnShow();
            break;
        case OLEIVERB_OPEN:
        // Verb 1 is the "&Open" entry that COleTemplateServer::UpdateRegistry writes under verb\1
        // for in-place servers.
        case 1:
            OnOpen();
            break;
        case OLEIVERB_HIDE:
            OnHide();
            break;
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_INPLACEACTIVATE: {
            COleServerDoc *pDoc = GetDocument();
            // Unlike OnShow there is no fallback to a window of its own: the caller asked for
            // in-place activation, so a refusal is thrown as a status. The argument is TRUE only
            // for the verb that also wants the user interface.
            if (pDoc == nullptr || !pDoc->ActivateInPlace(iVerb == OLEIVERB_UIACTIVATE))
                AfxThrowOleException(OLEOBJ_S_CANNOT_DOVERB_NOW);
            break;
        }
        default:
            // Negative numbers are verbs predefined by OLE, so an unhandled one such as
            // OLEIVERB_DISCARDUNDOSTATE (-6) is refused, while an unknown positive one such as 7
            // falls back to showing the item.
            if (iVerb < 0) AfxThrowOleException(E_NOTIMPL);
            // A verb this item does not know: the primary one.
            OnShow();
            break;
    }
}

void COleServerItem::OnShow() {
    COleServerDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // In-place activation is tried first; the document is shown in its own window only when that
    // is refused.
    if (!pDoc->ActivateInPlace(TRUE)) pDoc->OnShowDocument(TRUE);
}

void COleServerItem::OnOpen() {
    COleServerDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // End the in-place session before showing the document, so that it is not active in the
    // container and open separately at once.
    if (pDoc->IsInPlaceActive()) pDoc->OnDeactivate();
    pDoc->OnShowDocument(TRUE);
}

void COleServerItem::OnHide() {
    COleServerDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    if (pDoc->IsInPlaceActive()) pDoc->OnDeactivate();
    pDoc->OnShowDocument(FALSE);
}

void COleServerItem::OnUpdate(COleServerItem *, LPARAM, CObject *, DVASPECT nDrawAspect) {
    NotifyChanged(nDrawAspect);
}

BOOL COleServerItem::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    // The cast relies on the constructor having stored a ClsItemDataSource in m_pDataSource.
    // Another kind of source there would break it.
    return static_cast<ClsItemDataSource *>(m_pDataSource)->BaseRenderData(lpFormatEtc, lpStgMedium);
}

BOOL COleServerItem::OnRenderGlobalData(LPFORMATETC, HGLOBAL *) { return FALSE; }

BOOL COleServerItem::OnRenderFileData(LPFORMATETC, CFile *) { return FALSE; }

BOOL COleServerItem::OnSetData(LPFORMATETC, LPSTGMEDIUM, BOOL) { return FALSE; }

void COleServerItem::Serialize(CArchive &) {}

BOOL COleServerItem::GetMetafileData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    // tymed is a set of bits: a caller may offer several media, and one of them being TYMED_MFPICT
    // is enough.
    if (lpFormatEtc == nullptr || lpStgMedium == nullptr || (lpFormatEtc->tymed & TYMED_MFPICT) == 0)
        return FALSE;
    auto nAspect = static_cast<DVASPECT>(lpFormatEtc->dwAspect != 0 ? lpFormatEtc->dwAspect
                                                                    : static_cast<DWORD>(DVASPECT_CONTENT));
    CSize size;
    // Both sides are tested again because they become the window extent and the picture's size,
    // where zero or less makes no sense.
    if (!OnGetExtent(nAspect, size) || size.cx <= 0 || size.cy <= 0) return FALSE;

    CMetaFileDC dc;
    if (!dc.Create()) return FALSE;
    // Text is measured on the screen: the metafile answers no questions itself.
    HDC hIC = ::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (hIC != nullptr) dc.SetAttribDC(hIC);
    // The container plays the picture into its rectangle: logical units are the
    // extent's, from the origin.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    // With an extent of 5000 by 3000 the item draws in coordinates from (0,0) to (5000,3000),
    // whatever rectangle the container later plays the picture into.
    dc.SetWindowExt(size.cx, size.cy);
    BOOL bDrawn = FALSE;
    try {
        // OnDrawEx takes the size by reference. It gets a copy, so that a change it makes cannot
        // alter the extents stored in the picture below.
        CSize sizeDraw = size;
        bDrawn = OnDrawEx(&dc, nAspect, sizeDraw);
    } catch (CException &) {
        // The metafile DC must let go of the screen DC before that is deleted; the normal path
        // below keeps the same order.
        dc.ReleaseAttribDC();
        if (hIC != nullptr) ::DeleteDC(hIC);
        throw;
    }
    dc.ReleaseAttribDC();
    if (hIC != nullptr) ::DeleteDC(hIC);
    // Close even when nothing was drawn: it yields the handle by which the metafile can be
    // deleted.
    HMETAFILE hMF = dc.Close();
    if (hMF == nullptr) return FALSE;
    if (!bDrawn) {
        ::DeleteMetaFile(hMF);
        return FALSE;
    }
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    auto *pict = h != nullptr ? static_cast<METAFILEPICT *>(::GlobalLock(h)) : nullptr;
    if (pict == nullptr) {
        if (h != nullptr) ::GlobalFree(h);
        ::DeleteMetaFile(hMF);
        AfxThrowMemoryException();
    }
    pict->mm = MM_ANISOTROPIC;
    // For MM_ANISOTROPIC these extents are read as HIMETRIC units, 2540 to the inch: 2540 by 1270
    // suggests a picture one inch wide and half an inch high.
    pict->xExt = size.cx;
    pict->yExt = size.cy;
    pict->hMF = hMF;
    ::GlobalUnlock(h);
    // The medium is written only on success. Zeroing it leaves pUnkForRelease null, so its
    // receiver frees the metafile and the memory with ReleaseStgMedium.
    memset(lpStgMedium, 0, sizeof(*lpStgMedium));
    lpStgMedium->tymed = TYMED_MFPICT;
    lpStgMedium->hMetaFilePict = h;
    return TRUE;
}

BOOL COleServerItem::GetEmbedSourceData(LPSTGMEDIUM lpStgMedium) {
    COleServerDoc *pDoc = GetDocument();
    if (pDoc == nullptr || lpStgMedium == nullptr) return FALSE;
    ILockBytes *pBytes = nullptr;
    // TRUE makes the memory block go with the last reference to the lock bytes.
    if (FAILED(::CreateILockBytesOnHGlobal(nullptr, TRUE, &pBytes))) AfxThrowMemoryException();
    IStorage *pStorage = nullptr;
    HRESULT hr = ::StgCreateDocfileOnILockBytes(pBytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                0, &pStorage);
    // The storage holds its own reference to the lock bytes, so this one can go at once, on
    // success and failure alike.
    pBytes->Release();
    if (FAILED(hr)) AfxThrowOleException(hr);
    try {
        ::WriteClassStg(pStorage, pDoc->GetServerClassID());
        COleStreamFile file;
        CFileException fe;
        if (!file.CreateStream(pStorage, CLS_OLE_NATIVE_STREAM,
                               CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, &fe))
            AfxThrowOleException(STG_E_CANTSAVE);
        // If Serialize throws, the archive is destroyed during unwinding; bNoFlushOnDelete keeps
        // its destructor from writing to the stream then.
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = pDoc;
        Serialize(ar);
        // The order matters: the archive empties its buffer into the stream, the stream closes,
        // and only then is the storage committed.
        ar.Close();
        file.Close();
        pStorage->Commit(STGC_DEFAULT);
    } catch (CException &) {
        // The archive and the stream are locals of the try block and are already destroyed here,
        // so the storage goes last.
        pStorage->Release();
        throw;
    }
    memset(lpStgMedium, 0, sizeof(*lpStgMedium));
    lpStgMedium->tymed = TYMED_ISTORAGE;
    // The one reference to the storage passes to the medium, whose receiver must release it.
    lpStgMedium->pstg = pStorage;
    return TRUE;
}

namespace {

// The object descriptor (CF_OBJECTDESCRIPTOR) of a copy: class, aspect, size, offset,
// status and the two names after the record.
HGLOBAL MakeObjectDescriptor(REFCLSID clsid, SIZEL sizel, POINTL pointl, LPCWSTR lpszFullName,
                             LPCWSTR lpszSource) {
    size_t cchName = wcslen(lpszFullName) + 1, cchSource = wcslen(lpszSource) + 1;
    // Both counts include the terminator. The names "Doc" and "A" take 4 and 2 characters: 52
    // bytes of record plus 12 make 64, with the names at offsets 52 and 60.
    size_t cb = sizeof(OBJECTDESCRIPTOR) + (cchName + cchSource) * sizeof(WCHAR);
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    auto *pod = h != nullptr ? static_cast<OBJECTDESCRIPTOR *>(::GlobalLock(h)) : nullptr;
    if (pod == nullptr) {
        if (h != nullptr) ::GlobalFree(h);
        return nullptr;
    }
    pod->cbSize = static_cast<ULONG>(cb);
    pod->clsid = clsid;
    pod->dwDrawAspect = DVASPECT_CONTENT;
    pod->sizel = sizel;
    pod->pointl = pointl;
    DWORD dwStatus = 0;
    ::OleRegGetMiscStatus(clsid, DVASPECT_CONTENT, &dwStatus);
    pod->dwStatus = dwStatus;
    pod->dwFullUserTypeName = sizeof(OBJECTDESCRIPTOR);
    pod->dwSrcOfCopy = static_cast<DWORD>(sizeof(OBJECTDESCRIPTOR) + cchName * sizeof(WCHAR));
    BYTE *p = reinterpret_cast<BYTE *>(pod);
    memcpy(p + pod->dwFullUserTypeName, lpszFullName, cchName * sizeof(WCHAR));
    memcpy(p + pod->dwSrcOfCopy, lpszSource, cchSource * sizeof(WCHAR));
    ::GlobalUnlock(h);
    return h;
}

}  // namespace

void COleServerItem::GetClipboardData(COleDataSource *pDataSource, BOOL bIncludeLink, LPPOINT lpOffset,
                                      LPSIZE lpSize) {
    (void)bIncludeLink;  // links are not served
    if (pDataSource == nullptr) return;
    COleServerDoc *pDoc = GetDocument();

    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    // Each format is optional: when a rendering returns FALSE the copy simply goes without it.
    // Exceptions, however, leave the method.
    if (GetMetafileData(&fe, &med)) pDataSource->CacheData(CF_METAFILEPICT, &med, &fe);

    if (pDoc != nullptr) {
        auto cfEmbedSource = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Embed Source"));
        FORMATETC feStorage = {cfEmbedSource, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
        if (GetEmbedSourceData(&med)) pDataSource->CacheData(cfEmbedSource, &med, &feStorage);

        CSize size;
        // The caller's size wins, then the item's own extent; with neither, the descriptor says 0
        // by 0.
        if (lpSize != nullptr)
            size = *lpSize;
        else if (!OnGetExtent(DVASPECT_CONTENT, size))
            size = CSize(0, 0);
        SIZEL sizel = {size.cx, size.cy};
        POINTL pointl = {lpOffset != nullptr ? lpOffset->x : 0, lpOffset != nullptr ? lpOffset->y : 0};
        CLSID clsid = pDoc->GetServerClassID();
        LPOLESTR pszFull = nullptr;
        ::OleRegGetUserType(clsid, USERCLASSTYPE_FULL, &pszFull);
        std::vector<WCHAR> source(static_cast<size_t>(pDoc->GetTitle().GetLength()) + 1, L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, pDoc->GetTitle(), -1, source.data(),
                              static_cast<int>(source.size()));
        HGLOBAL hDesc =
            MakeObjectDescriptor(clsid, sizel, pointl, pszFull != nullptr ? pszFull : L"", source.data());
        ::CoTaskMemFree(pszFull);
        if (hDesc != nullptr)
            pDataSource->CacheGlobalData(
                static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Object Descriptor")), hDesc);
    }

    // The item's own formats, rendered now: the copy outlives the item.
    IEnumFORMATETC *pEnum = nullptr;
    IDataObject *pOwn = m_pDataSource->GetDataObject(FALSE);
    if (SUCCEEDED(pOwn->EnumFormatEtc(DATADIR_GET, &pEnum)) && pEnum != nullptr) {
        FORMATETC feOwn;
        ULONG n = 0;
        while (pEnum->Next(1, &feOwn, &n) == S_OK && n == 1) {
            STGMEDIUM medOwn = {};
            // A format that cannot be rendered is left out without stopping the others. The target
            // device of each enumerated format belongs to this loop and is freed either way.
            if (SUCCEEDED(m_pDataSource->ClsGetData(&feOwn, &medOwn)))
                pDataSource->CacheData(feOwn.cfFormat, &medOwn, &feOwn);
            ::CoTaskMemFree(feOwn.ptd);
        }
        pEnum->Release();
    }
}

void COleServerItem::CopyToClipboard(BOOL bIncludeLink) {
    auto *pDataSource = new COleDataSource;
    try {
        GetClipboardData(pDataSource, bIncludeLink);
    } catch (CException &) {
        // Until SetClipboard is called the new source belongs to this method, so a failed
        // rendering must delete it.
        delete pDataSource;
        throw;
    }
    pDataSource->SetClipboard();
}
