/* OLE documents: the item list, the linking document and the server document with the
 * embedding that containers talk to. */
#include "classlib/clsole.h"

#include <cstring>

#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "classlib/clsoleprivate.h"

namespace {

// The length is asked for with -1, so it counts the terminator: "abc" gives n = 4. A null pointer,
// a failed conversion (0) and an empty text (1) therefore all end in an empty CString, and the
// second call runs only for text with something in it.
CString Narrow(LPCOLESTR lpsz) {
    if (lpsz == nullptr) return CString();
    int n = ::WideCharToMultiByte(CP_ACP, 0, lpsz, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return CString();
    std::vector<char> buf(static_cast<size_t>(n));
    ::WideCharToMultiByte(CP_ACP, 0, lpsz, -1, buf.data(), n, nullptr, nullptr);
    return CString(buf.data());
}

// Null is read as an empty text. The buffer has at least one element and starts out zeroed, so
// data() can be handed on as a terminated string even if the conversion fails: "ab" gives three
// elements, a failure gives one zero.
std::vector<WCHAR> Wide(LPCSTR lpsz) {
    int n = ::MultiByteToWideChar(CP_ACP, 0, lpsz != nullptr ? lpsz : "", -1, nullptr, 0);
    std::vector<WCHAR> buf(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, lpsz != nullptr ? lpsz : "", -1, buf.data(), n);
    return buf;
}

// Holds a reference on the document for the length of a call that may let it go.
class DocHold {
public:
    // The hold is a local at the top of a method, so its destructor runs after the return value
    // has been worked out. Copying is deleted because a copy would give back a reference it had
    // not taken.
    explicit DocHold(CCmdTarget *p) : m_p(p) { m_p->InternalAddRef(); }
    ~DocHold() { m_p->InternalRelease(); }
    DocHold(const DocHold &) = delete;
    DocHold &operator=(const DocHold &) = delete;

private:
    CCmdTarget *m_p;
};

/* The advise holders (IOleAdviseHolder, IDataAdviseHolder) are made with the first
 * Advise: before that there is no connection to end and none to list. */
template <class THolder>
HRESULT UnadviseHolder(THolder *pHolder, DWORD dwConnection) {
    if (pHolder == nullptr) return OLE_E_NOCONNECTION;
    return pHolder->Unadvise(dwConnection);
}
template <class THolder>
HRESULT EnumHolder(THolder *pHolder, IEnumSTATDATA **ppenumAdvise) {
    if (ppenumAdvise == nullptr) return E_POINTER;
    *ppenumAdvise = nullptr;
    // With no holder the caller gets S_OK and a null enumerator, so an empty list does not count
    // as a failure.
    if (pHolder == nullptr) return S_OK;
    return pHolder->EnumAdvise(ppenumAdvise);
}

// The picture format that the embedding offers beside the formats of the item's data source. An
// lindex of -1 stands for the whole object; RenderMetafilePicture works on a copy of this
// constant.
const FORMATETC kMetafileFormat = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};

// Set while the document draws its picture for the container.
class DrawingFlag {
public:
    // The old value is kept and put back, not simply FALSE, so a drawing that starts inside
    // another one does not end the outer one's protection. SetModifiedFlag reads the flag.
    explicit DrawingFlag(BOOL &flag) : m_flag(flag), m_was(flag) { m_flag = TRUE; }
    ~DrawingFlag() { m_flag = m_was; }
    DrawingFlag(const DrawingFlag &) = delete;
    DrawingFlag &operator=(const DrawingFlag &) = delete;

private:
    // Refers straight to the document's member, so the guard must end before the document does.
    BOOL &m_flag;
    BOOL m_was;
};

}  // namespace

// ==== CDocItem, COleDocument, COleLinkingDoc ==================================================

IMPLEMENT_DYNAMIC(CDocItem, CCmdTarget)

CDocItem::~CDocItem() {
    // An item deleted on its own takes itself off the list. A document that is being destroyed
    // clears m_pDocument first, so nothing is called back from here in that case.
    if (m_pDocument != nullptr) m_pDocument->RemoveItem(this);
}

IMPLEMENT_DYNAMIC(COleDocument, CDocument)

COleDocument::COleDocument() = default;

COleDocument::~COleDocument() {
    // Items with automatic deletion go with the document; the others are only untied.
    while (!m_docItemList.IsEmpty()) {
        auto *pItem = static_cast<CDocItem *>(m_docItemList.RemoveHead());
        // Untied before the deletion, or the item's destructor would call RemoveItem on a document
        // that is already being taken apart.
        pItem->m_pDocument = nullptr;
        BOOL bDelete = TRUE;
        // Only server items carry m_bAutoDelete, so the kind is checked before the cast; every
        // other kind of item is deleted.
        if (pItem->IsKindOf(RUNTIME_CLASS(COleServerItem)))
            bDelete = static_cast<COleServerItem *>(pItem)->m_bAutoDelete;
        if (bDelete) delete pItem;
    }
}

void COleDocument::AddItem(CDocItem *pItem) {
    // An item already in this document is left alone, which keeps it from standing in the list
    // twice.
    if (pItem == nullptr || pItem->m_pDocument == this) return;
    // An item belongs to one document at a time, so the former owner lets go of it before the list
    // and the back pointer change here.
    if (pItem->m_pDocument != nullptr) pItem->m_pDocument->RemoveItem(pItem);
    m_docItemList.AddTail(pItem);
    pItem->m_pDocument = this;
}

void COleDocument::RemoveItem(CDocItem *pItem) {
    // Only the owner may untie an item; a call for null or for another document's item changes
    // nothing.
    if (pItem == nullptr || pItem->m_pDocument != this) return;
    POSITION pos = m_docItemList.Find(pItem);
    if (pos != nullptr) m_docItemList.RemoveAt(pos);
    pItem->m_pDocument = nullptr;
}

POSITION COleDocument::GetStartPosition() const { return m_docItemList.GetHeadPosition(); }

// Hands out the item at pos and moves pos to the one after it. pos must not be null on entry;
// GetNextServerItem tests it before each call.
CDocItem *COleDocument::GetNextItem(POSITION &pos) const {
    return static_cast<CDocItem *>(m_docItemList.GetNext(pos));
}

// Skips items of other kinds. pos can still be set when no server item is left, so a caller's loop
// has to test the returned pointer and not pos.
COleServerItem *COleDocument::GetNextServerItem(POSITION &pos) const {
    while (pos != nullptr) {
        CDocItem *pItem = GetNextItem(pos);
        if (pItem->IsKindOf(RUNTIME_CLASS(COleServerItem))) return static_cast<COleServerItem *>(pItem);
    }
    return nullptr;
}

IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)

COleLinkingDoc::COleLinkingDoc() = default;
COleLinkingDoc::~COleLinkingDoc() = default;

BOOL COleLinkingDoc::OnNewDocument() { return COleDocument::OnNewDocument(); }

BOOL COleLinkingDoc::OnOpenDocument(LPCSTR lpszPathName) {
    return COleDocument::OnOpenDocument(lpszPathName);
}

BOOL COleLinkingDoc::OnSaveDocument(LPCSTR lpszPathName) {
    return COleDocument::OnSaveDocument(lpszPathName);
}

void COleLinkingDoc::OnCloseDocument() { COleDocument::OnCloseDocument(); }

// ==== The embedding =================================================================================

/* The one object a container holds of a server document. Its references are the
 * document's; every method turns the class library's exceptions into status codes. */
class ClsEmbedding final : public IOleObject,
                           public IDataObject,
                           public IPersistStorage,
                           public IOleInPlaceObject,
                           public IOleInPlaceActiveObject,
                           public IViewObject2 {
public:
    // The document makes the embedding in its constructor and deletes it in its destructor, so the
    // pointer is kept without a reference. A counted one would keep the document alive for good.
    explicit ClsEmbedding(COleServerDoc *pDoc) : m_pDoc(pDoc) {}

    // The class inherits IUnknown through several interfaces, so one path has to be named. It is
    // the same path QueryInterface takes for IID_IUnknown, because COM compares that pointer to
    // tell whether two interfaces belong to one object.
    IUnknown *GetUnknown() { return static_cast<IOleObject *>(this); }

    // IUnknown -----------------------------------------------------------------------------
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        // Each interface needs its own cast, since every base has its own place in the object.
        // IPersist, IOleWindow and IViewObject are answered with the interfaces derived from them.
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
            *ppv = static_cast<IOleObject *>(this);
        else if (IsEqualIID(riid, IID_IDataObject))
            *ppv = static_cast<IDataObject *>(this);
        else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist))
            *ppv = static_cast<IPersistStorage *>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceObject) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceObject *>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject))
            *ppv = static_cast<IOleInPlaceActiveObject *>(this);
        else if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2))
            *ppv = static_cast<IViewObject2 *>(this);
        else if (IsEqualIID(riid, IID_IDispatch) && m_pDoc->IsAutomationEnabled()) {
            *ppv = m_pDoc->GetIDispatch(TRUE);
            // Leaves before the AddRef below: GetIDispatch(TRUE) has already counted the reference
            // that the caller receives.
            return S_OK;
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // There is no counter here. Interface pointers, DocHold and the document's own closing code
    // all work on the document's one count.
    STDMETHODIMP_(ULONG) AddRef() override { return m_pDoc->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pDoc->InternalRelease(); }

    // IOleObject ------------------------------------------------------------------------------
    STDMETHODIMP SetClientSite(IOleClientSite *pClientSite) override {
        // The new site is counted before the old one is released. If the container passes the site
        // already held, the other order could drop its last reference in between. Null just lets
        // the old site go.
        if (pClientSite != nullptr) pClientSite->AddRef();
        if (m_pDoc->m_lpClientSite != nullptr) m_pDoc->m_lpClientSite->Release();
        m_pDoc->m_lpClientSite = pClientSite;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite **ppClientSite) override {
        if (ppClientSite == nullptr) return E_POINTER;
        *ppClientSite = m_pDoc->m_lpClientSite;
        if (*ppClientSite != nullptr) (*ppClientSite)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override {
        // Narrow turns a null name into an empty string, so OnSetHostNames gets valid text from
        // this path. The converted strings live until the call returns.
        return Guard([&] { m_pDoc->OnSetHostNames(Narrow(szContainerApp), Narrow(szContainerObj)); });
    }
    STDMETHODIMP Close(DWORD dwSaveOption) override {
        // Closing tells the container, which may answer by dropping its references while the
        // document's code is still running.
        DocHold hold(m_pDoc);
        return Guard([&] { m_pDoc->OnClose(static_cast<OLECLOSE>(dwSaveOption)); });
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker *) override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **ppmk) override {
        if (ppmk != nullptr) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject **ppDataObject) override {
        if (ppDataObject != nullptr) *ppDataObject = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG iVerb, LPMSG, IOleClientSite *pActiveSite, LONG, HWND, LPCRECT) override {
        DocHold hold(m_pDoc);
        // The site passed with the verb is adopted only if none was set before; a site that is
        // already there stays. SetClientSite takes the reference.
        if (m_pDoc->m_lpClientSite == nullptr && pActiveSite != nullptr) SetClientSite(pActiveSite);
        return Guard([&] {
            COleServerItem *pItem = m_pDoc->GetEmbeddedItem();
            // Thrown inside Guard, so the container sees it as the status E_UNEXPECTED.
            if (pItem == nullptr) AfxThrowOleException(E_UNEXPECTED);
            pItem->OnDoVerb(iVerb);
        });
    }
    // Verbs, user types and status come from the registry. They are read here rather
    // than left to the container's handler (OLE_S_USEREG), which not every handler
    // follows.
    STDMETHODIMP EnumVerbs(IEnumOLEVERB **ppEnumOleVerb) override {
        if (ppEnumOleVerb == nullptr) return E_POINTER;
        *ppEnumOleVerb = nullptr;
        // If the registry gives nothing, the container's handler is told to look for itself.
        // OLE_S_USEREG is a success code, so callers have to compare it and not just test for
        // failure.
        HRESULT hr = ::OleRegEnumVerbs(m_pDoc->GetServerClassID(), ppEnumOleVerb);
        return SUCCEEDED(hr) ? hr : OLE_S_USEREG;
    }
    STDMETHODIMP Update() override {
        // Sends the notices at once instead of waiting for OnIdle, and NotifyChanged clears the
        // pending mark as it starts.
        return Guard([&] { m_pDoc->NotifyChanged(); });
    }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID *pClsid) override {
        if (pClsid == nullptr) return E_POINTER;
        *pClsid = m_pDoc->GetServerClassID();
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD dwFormOfType, LPOLESTR *pszUserType) override {
        if (pszUserType == nullptr) return E_POINTER;
        *pszUserType = nullptr;
        HRESULT hr = ::OleRegGetUserType(m_pDoc->GetServerClassID(), dwFormOfType, pszUserType);
        return SUCCEEDED(hr) ? hr : OLE_S_USEREG;
    }
    STDMETHODIMP SetExtent(DWORD dwDrawAspect, SIZEL *psizel) override {
        if (psizel == nullptr) return E_INVALIDARG;
        BOOL bDone = FALSE;
        // Three results are kept apart: an exception gives its own code, a missing item or one
        // that refuses the size gives E_FAIL, and an accepted size gives S_OK.
        HRESULT hr = Guard([&] {
            COleServerItem *pItem = m_pDoc->GetEmbeddedItem();
            bDone = pItem != nullptr &&
                    pItem->OnSetExtent(static_cast<DVASPECT>(dwDrawAspect), CSize(psizel->cx, psizel->cy));
        });
        return FAILED(hr) ? hr : bDone ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, SIZEL *psizel) override {
        if (psizel == nullptr) return E_INVALIDARG;
        BOOL bDone = FALSE;
        CSize size;
        // The size goes into a local first, so the caller's structure is written only after the
        // item has answered.
        HRESULT hr = Guard([&] {
            COleServerItem *pItem = m_pDoc->GetEmbeddedItem();
            bDone = pItem != nullptr && pItem->OnGetExtent(static_cast<DVASPECT>(dwDrawAspect), size);
        });
        if (FAILED(hr)) return hr;
        if (!bDone) return E_FAIL;
        psizel->cx = size.cx;
        psizel->cy = size.cy;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink *pAdvSink, DWORD *pdwConnection) override {
        // From the moment a data or view sink exists, changes are worth announcing, but this
        // holder is for save and close notices only; SetModifiedFlag does not look at it.
        if (m_pDoc->m_lpOleAdviseHolder == nullptr &&
            FAILED(::CreateOleAdviseHolder(&m_pDoc->m_lpOleAdviseHolder)))
            return E_OUTOFMEMORY;
        return m_pDoc->m_lpOleAdviseHolder->Advise(pAdvSink, pdwConnection);
    }
    STDMETHODIMP Unadvise(DWORD dwConnection) override {
        return UnadviseHolder(m_pDoc->m_lpOleAdviseHolder, dwConnection);
    }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA **ppenumAdvise) override {
        return EnumHolder(m_pDoc->m_lpOleAdviseHolder, ppenumAdvise);
    }
    STDMETHODIMP GetMiscStatus(DWORD dwAspect, DWORD *pdwStatus) override {
        if (pdwStatus == nullptr) return E_POINTER;
        *pdwStatus = 0;
        // Any success of the registry call is reported as plain S_OK. On failure the status stays
        // whatever the call left after the zero written above, and the handler is sent to the
        // registry.
        HRESULT hr = ::OleRegGetMiscStatus(m_pDoc->GetServerClassID(), dwAspect, pdwStatus);
        return SUCCEEDED(hr) ? S_OK : OLE_S_USEREG;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

    // IDataObject ------------------------------------------------------------------------------
    STDMETHODIMP GetData(FORMATETC *pformatetcIn, STGMEDIUM *pmedium) override {
        if (pformatetcIn == nullptr || pmedium == nullptr) return E_INVALIDARG;
        // A zeroed medium has the type TYMED_NULL and no release object, so a caller that frees it
        // after a failure frees nothing.
        memset(pmedium, 0, sizeof(*pmedium));
        if (pformatetcIn->cfFormat == CF_METAFILEPICT) {
            // tymed is a set of bits, as a caller may accept several media at once. A request for
            // TYMED_MFPICT | TYMED_ENHMF passes, one for TYMED_ENHMF alone gets DV_E_TYMED.
            if ((pformatetcIn->tymed & TYMED_MFPICT) == 0) return DV_E_TYMED;
            if (pformatetcIn->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
            HRESULT hr = E_UNEXPECTED;
            // The lambda stores the result of the drawing in hr. Passing &hr as well lets Guard
            // put the code of an exception in its place, so hr is right on both paths.
            Guard([&] { hr = m_pDoc->RenderMetafilePicture(pmedium); }, &hr);
            return hr;
        }
        // Every format but the picture comes from the item's data source. Without an item or a
        // source there is nothing else to offer.
        COleDataSource *pSource = ItemSource();
        return pSource != nullptr ? pSource->ClsGetData(pformatetcIn, pmedium) : DV_E_FORMATETC;
    }
    STDMETHODIMP GetDataHere(FORMATETC *pformatetc, STGMEDIUM *pmedium) override {
        if (pformatetc == nullptr || pmedium == nullptr) return E_INVALIDARG;
        // A metafile picture is handed over as a new handle and cannot be written into a medium
        // that the caller supplies.
        if (pformatetc->cfFormat == CF_METAFILEPICT) return DV_E_TYMED;
        COleDataSource *pSource = ItemSource();
        return pSource != nullptr ? pSource->ClsGetDataHere(pformatetc, pmedium) : DV_E_FORMATETC;
    }
    STDMETHODIMP QueryGetData(FORMATETC *pformatetc) override {
        if (pformatetc == nullptr) return E_INVALIDARG;
        // Applies the same tests as GetData in the same order, so that both give the same refusal,
        // but draws nothing.
        if (pformatetc->cfFormat == CF_METAFILEPICT) {
            if ((pformatetc->tymed & TYMED_MFPICT) == 0) return DV_E_TYMED;
            return pformatetc->dwAspect == DVASPECT_CONTENT ? S_OK : DV_E_DVASPECT;
        }
        COleDataSource *pSource = ItemSource();
        return pSource != nullptr ? pSource->ClsQueryGetData(pformatetc) : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *pformatetcOut) override {
        return clsole::SameFormatEtc(pformatetcOut);
    }
    STDMETHODIMP SetData(FORMATETC *pformatetc, STGMEDIUM *pmedium, BOOL fRelease) override {
        if (pformatetc == nullptr || pmedium == nullptr) return E_INVALIDARG;
        COleDataSource *pSource = ItemSource();
        return pSource != nullptr ? pSource->ClsSetData(pformatetc, pmedium, fRelease) : E_NOTIMPL;
    }
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC **ppenumFormatEtc) override {
        if (ppenumFormatEtc == nullptr) return E_POINTER;
        *ppenumFormatEtc = nullptr;
        // Only the formats that can be fetched are listed here; for the set direction the handler
        // is referred to the registry.
        if (dwDirection != DATADIR_GET) return OLE_S_USEREG;
        COleDataSource *pSource = ItemSource();
        if (pSource != nullptr) return pSource->ClsEnumFormatEtc(ppenumFormatEtc, &kMetafileFormat, 1);
        // With no item source the picture is still on offer, so an empty source is used to build a
        // list of that one format.
        COleDataSource empty;
        return empty.ClsEnumFormatEtc(ppenumFormatEtc, &kMetafileFormat, 1);
    }
    STDMETHODIMP DAdvise(FORMATETC *pformatetc, DWORD advf, IAdviseSink *pAdvSink,
                         DWORD *pdwConnection) override {
        // Making the holder also switches on change tracking: SetModifiedFlag marks nothing as
        // pending while there is neither this holder nor a view sink.
        if (m_pDoc->m_lpDataAdviseHolder == nullptr &&
            FAILED(::CreateDataAdviseHolder(&m_pDoc->m_lpDataAdviseHolder)))
            return E_OUTOFMEMORY;
        // A first picture (ADVF_PRIMEFIRST) is asked for from within.
        return m_pDoc->m_lpDataAdviseHolder->Advise(static_cast<IDataObject *>(this), pformatetc, advf,
                                                    pAdvSink, pdwConnection);
    }
    STDMETHODIMP DUnadvise(DWORD dwConnection) override {
        return UnadviseHolder(m_pDoc->m_lpDataAdviseHolder, dwConnection);
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **ppenumAdvise) override {
        return EnumHolder(m_pDoc->m_lpDataAdviseHolder, ppenumAdvise);
    }

    // IPersistStorage ---------------------------------------------------------------------------
    STDMETHODIMP GetClassID(CLSID *pClassID) override {
        if (pClassID == nullptr) return E_POINTER;
        *pClassID = m_pDoc->GetServerClassID();
        return S_OK;
    }
    // S_FALSE is a success code too, so the answer has to be compared with S_OK.
    STDMETHODIMP IsDirty() override { return m_pDoc->IsModified() ? S_OK : S_FALSE; }
    STDMETHODIMP InitNew(IStorage *pStg) override {
        if (pStg == nullptr) return E_INVALIDARG;
        // A storage already held means that InitNew or Load has run; an object may be initialized
        // once only.
        if (m_pDoc->m_lpRootStg != nullptr) return CO_E_ALREADYINITIALIZED;
        DocHold hold(m_pDoc);
        BOOL bDone = FALSE;
        HRESULT hr = Guard([&] { bDone = m_pDoc->OnNewEmbedding(pStg); });
        return FAILED(hr) ? hr : bDone ? S_OK : E_FAIL;
    }
    STDMETHODIMP Load(IStorage *pStg) override {
        if (pStg == nullptr) return E_INVALIDARG;
        // OnOpenEmbedding takes the storage only after the stream has been read, so a load that
        // failed while opening or reading does not trip this test on the next try.
        if (m_pDoc->m_lpRootStg != nullptr) return CO_E_ALREADYINITIALIZED;
        DocHold hold(m_pDoc);
        BOOL bDone = FALSE;
        HRESULT hr = Guard([&] { bDone = m_pDoc->OnOpenEmbedding(pStg); });
        return FAILED(hr) ? hr : bDone ? S_OK : E_FAIL;
    }
    STDMETHODIMP Save(IStorage *pStgSave, BOOL fSameAsLoad) override {
        if (pStgSave == nullptr) return E_INVALIDARG;
        DocHold hold(m_pDoc);
        BOOL bDone = FALSE;
        HRESULT hr = Guard([&] { bDone = m_pDoc->OnSaveEmbedding(pStgSave); });
        if (FAILED(hr)) return hr;
        if (!bDone) return STG_E_CANTSAVE;
        // Kept for SaveCompleted, which otherwise could not tell a save into the object's own
        // storage from a copy. It is set only after the data has been written.
        m_pDoc->m_bSameAsLoad = fSameAsLoad;
        return S_OK;
    }
    STDMETHODIMP SaveCompleted(IStorage *pStgNew) override {
        // Null means that the storage in use stays. A new one is counted before the old one is
        // released, since both may be the same.
        if (pStgNew != nullptr) {
            pStgNew->AddRef();
            if (m_pDoc->m_lpRootStg != nullptr) m_pDoc->m_lpRootStg->Release();
            m_pDoc->m_lpRootStg = pStgNew;
        }
        // A copy saved elsewhere leaves the document as modified as it was.
        if (pStgNew != nullptr || m_pDoc->m_bSameAsLoad) {
            m_pDoc->SetModifiedFlag(FALSE);
            m_pDoc->NotifySaved();
        }
        // The answer holds for one save only. After Save with fSameAsLoad FALSE and
        // SaveCompleted(nullptr), the document stays modified and no notice is sent; the value
        // then returns to TRUE for the next round.
        m_pDoc->m_bSameAsLoad = TRUE;
        return S_OK;
    }
    // The container needs its storage back, so the reference is dropped. The next one arrives
    // through SaveCompleted; until then m_lpRootStg is null.
    STDMETHODIMP HandsOffStorage() override {
        if (m_pDoc->m_lpRootStg != nullptr) {
            m_pDoc->m_lpRootStg->Release();
            m_pDoc->m_lpRootStg = nullptr;
        }
        return S_OK;
    }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ---------------------------------------
    STDMETHODIMP GetWindow(HWND *phwnd) override {
        if (phwnd == nullptr) return E_POINTER;
        *phwnd = m_pDoc->m_pInPlaceFrame != nullptr ? m_pDoc->m_pInPlaceFrame->m_hWnd : nullptr;
        // Outside in-place activation there is no window, and the caller gets null together with
        // E_FAIL.
        return *phwnd != nullptr ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override {
        // Deactivating calls out to the container's site, which may release the object before
        // OnDeactivate has finished its own cleanup.
        DocHold hold(m_pDoc);
        return Guard([&] {
            if (m_pDoc->IsInPlaceActive()) m_pDoc->OnDeactivate();
        });
    }
    STDMETHODIMP UIDeactivate() override {
        DocHold hold(m_pDoc);
        return Guard([&] {
            // Only the menus, bars and active-object role go; the in-place frame stays. FALSE
            // tells the container that there is no undo state to keep.
            if (m_pDoc->IsUIActive()) m_pDoc->OnDeactivateUI(FALSE);
        });
    }
    STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override {
        if (lprcPosRect == nullptr || lprcClipRect == nullptr) return E_INVALIDARG;
        return Guard([&] { m_pDoc->OnSetItemRects(lprcPosRect, lprcClipRect); });
    }
    STDMETHODIMP ReactivateAndUndo() override {
        BOOL bDone = FALSE;
        HRESULT hr = Guard([&] { bDone = m_pDoc->OnReactivateAndUndo(); });
        // A document that does not override OnReactivateAndUndo returns FALSE, which the container
        // sees as INPLACE_E_NOTUNDOABLE.
        return FAILED(hr) ? hr : bDone ? S_OK : INPLACE_E_NOTUNDOABLE;
    }
    // Keys reach a server in another process through its own message loop.
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL fActivate) override {
        return Guard([&] { m_pDoc->OnFrameWindowActivate(fActivate); });
    }
    STDMETHODIMP OnDocWindowActivate(BOOL fActivate) override {
        return Guard([&] { m_pDoc->OnDocWindowActivate(fActivate); });
    }
    STDMETHODIMP ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow *pUIWindow, BOOL fFrameWindow) override {
        return Guard([&] { m_pDoc->OnResizeBorder(prcBorder, pUIWindow, fFrameWindow); });
    }
    STDMETHODIMP EnableModeless(BOOL fEnable) override {
        // A container calls this around its modal dialogs, so the in-place frame takes no input
        // while one is open. When not active in place there is nothing to disable.
        if (m_pDoc->m_pInPlaceFrame != nullptr) m_pDoc->m_pInPlaceFrame->EnableWindow(fEnable);
        return S_OK;
    }

    // IViewObject2: drawing into a device context of a container in this process (a
    // container in another process draws its cache) -------------------------------------------
    STDMETHODIMP Draw(DWORD dwDrawAspect, LONG, void *, DVTARGETDEVICE *, HDC, HDC hdcDraw,
                      LPCRECTL lprcBounds, LPCRECTL, BOOL(STDMETHODCALLTYPE *)(ULONG_PTR),
                      ULONG_PTR) override {
        // Only the aspect, the context and the bounds are used. As in GetData, hr gets either the
        // result of the drawing or the code of an exception.
        if (hdcDraw == nullptr || lprcBounds == nullptr) return E_INVALIDARG;
        HRESULT hr = S_OK;
        Guard([&] { hr = m_pDoc->DrawIntoContext(static_cast<DVASPECT>(dwDrawAspect), hdcDraw, lprcBounds); },
              &hr);
        return hr;
    }
    STDMETHODIMP GetColorSet(DWORD, LONG, void *, DVTARGETDEVICE *, HDC, LOGPALETTE **ppColorSet) override {
        // S_FALSE with a null palette says that the object has no colour set of its own to ask
        // for.
        if (ppColorSet == nullptr) return E_POINTER;
        *ppColorSet = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void *, DWORD *pdwFreeze) override {
        if (pdwFreeze != nullptr) *pdwFreeze = 0;
        return E_NOTIMPL;
    }
    // Freeze hands out no key, so there is no frozen state that a key could name.
    STDMETHODIMP Unfreeze(DWORD) override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD advf, IAdviseSink *pAdvSink) override {
        // There is room for one view sink, as IViewObject defines it: a new one replaces the old
        // and null ends the connection. It is counted first in case the same sink is set again
        // with other flags.
        if (pAdvSink != nullptr) pAdvSink->AddRef();
        if (m_pDoc->m_lpViewAdviseSink != nullptr) m_pDoc->m_lpViewAdviseSink->Release();
        m_pDoc->m_lpViewAdviseSink = pAdvSink;
        m_pDoc->m_dwViewAdviseAspects = aspects;
        m_pDoc->m_dwViewAdviseFlags = advf;
        return S_OK;
    }
    // Each output is optional, and a sink that is handed out carries a reference for the caller.
    STDMETHODIMP GetAdvise(DWORD *pAspects, DWORD *pAdvf, IAdviseSink **ppAdvSink) override {
        if (pAspects != nullptr) *pAspects = m_pDoc->m_dwViewAdviseAspects;
        if (pAdvf != nullptr) *pAdvf = m_pDoc->m_dwViewAdviseFlags;
        if (ppAdvSink != nullptr) {
            *ppAdvSink = m_pDoc->m_lpViewAdviseSink;
            if (*ppAdvSink != nullptr) (*ppAdvSink)->AddRef();
        }
        return S_OK;
    }
    // IViewObject2 and IOleObject both have a GetExtent, told apart by their parameters. The index
    // and target device play no part, so both answer with the same size.
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE *, LPSIZEL lpsizel) override {
        return IOleObject_GetExtent(dwDrawAspect, lpsizel);
    }

private:
    HRESULT IOleObject_GetExtent(DWORD dwDrawAspect, SIZEL *psizel) {
        return GetExtent(dwDrawAspect, psizel);
    }

    // The one place where exceptions become status codes, since none may cross a COM boundary.
    // Without phr the result is S_OK when f returns. With phr, f is expected to store its own
    // result there, and an exception overwrites it; the variable needs a value before the call.
    template <class F>
    HRESULT Guard(F f, HRESULT *phr = nullptr) {
        try {
            f();
            return phr != nullptr ? *phr : S_OK;
        } catch (CException &e) {
            HRESULT hr = COleException::Process(&e);
            if (phr != nullptr) *phr = hr;
            return hr;
        }
    }
    // Reaching the item may run the derived document's code. An exception there counts as having
    // no source, so the callers answer with their usual refusal for an unknown format.
    COleDataSource *ItemSource() {
        try {
            COleServerItem *pItem = m_pDoc->GetEmbeddedItem();
            return pItem != nullptr ? pItem->GetDataSource() : nullptr;
        } catch (CException &) {
            return nullptr;
        }
    }

    COleServerDoc *m_pDoc;
};

// ==== COleServerDoc ====================================================================================

IMPLEMENT_DYNAMIC(COleServerDoc, COleLinkingDoc)

BEGIN_MESSAGE_MAP(COleServerDoc, COleLinkingDoc)
ON_COMMAND(ID_FILE_UPDATE, OnFileUpdate)
ON_UPDATE_COMMAND_UI(ID_FILE_UPDATE, OnUpdateFileUpdate)
END_MESSAGE_MAP()

COleServerDoc::COleServerDoc() : m_pEmbedding(new ClsEmbedding(this)) {
    // A document served keeps the program running.
    AfxOleLockApp();
}

// The order matters: first the container's objects, then the items, and the embedding last. The
// count is not looked at here, so whoever deletes the document must be sure that its last user is
// gone.
COleServerDoc::~COleServerDoc() {
    if (m_lpInPlaceSite != nullptr) m_lpInPlaceSite->Release();
    if (m_lpClientSite != nullptr) m_lpClientSite->Release();
    if (m_lpRootStg != nullptr) m_lpRootStg->Release();
    if (m_lpOleAdviseHolder != nullptr) m_lpOleAdviseHolder->Release();
    if (m_lpDataAdviseHolder != nullptr) m_lpDataAdviseHolder->Release();
    if (m_lpViewAdviseSink != nullptr) m_lpViewAdviseSink->Release();
    // The pointers are cleared before the items are deleted. Code run by an item's destructor that
    // comes back to the document then finds null, which the notifying methods test for.
    m_lpViewAdviseSink = nullptr;
    m_lpInPlaceSite = nullptr;
    m_lpClientSite = nullptr;
    m_lpRootStg = nullptr;
    m_lpOleAdviseHolder = nullptr;
    m_lpDataAdviseHolder = nullptr;
    // The items go with the document (COleDocument), while the embedding is still whole.
    while (!m_docItemList.IsEmpty()) {
        auto *pItem = static_cast<CDocItem *>(m_docItemList.RemoveHead());
        // Untied first, so that ~CDocItem does not call RemoveItem during this loop. The loop in
        // ~COleDocument then finds the list empty.
        pItem->m_pDocument = nullptr;
        BOOL bDelete = !pItem->IsKindOf(RUNTIME_CLASS(COleServerItem)) ||
                       static_cast<COleServerItem *>(pItem)->m_bAutoDelete;
        if (bDelete) delete pItem;
    }
    m_pEmbeddedItem = nullptr;
    // Deleted outright and not released, since its Release would count on the document that is
    // being destroyed.
    delete m_pEmbedding;
    m_pEmbedding = nullptr;
    // Balances the AfxOleLockApp of the constructor; a missing or doubled call would leave the
    // program running or let it end too soon.
    AfxOleUnlockApp();
}

IUnknown *COleServerDoc::GetEmbeddingUnknown() { return m_pEmbedding->GetUnknown(); }

IUnknown *COleServerDoc::GetControllingUnknown() { return GetEmbeddingUnknown(); }

// The class comes from the object factory attached to the document's template. Without one the
// result is CLSID_NULL, which OnSaveEmbedding checks so as not to mark the storage with it.
CLSID COleServerDoc::GetServerClassID() const {
    CDocTemplate *pTemplate = GetDocTemplate();
    if (pTemplate != nullptr && pTemplate->m_pAttachedFactory != nullptr &&
        pTemplate->m_pAttachedFactory->IsKindOf(RUNTIME_CLASS(COleObjectFactory)))
        return static_cast<COleObjectFactory *>(pTemplate->m_pAttachedFactory)->GetClassID();
    return CLSID_NULL;
}

// Tries the template's name for new files, then its document name, then the title of the document.
// The activation code shows the result as the name of the active object.
CString COleServerDoc::GetShortTypeName() const {
    CString str;
    if (CDocTemplate *pTemplate = GetDocTemplate()) {
        pTemplate->GetDocString(str, CDocTemplate::fileNewName);
        if (str.IsEmpty()) pTemplate->GetDocString(str, CDocTemplate::docName);
    }
    if (str.IsEmpty()) str = GetTitle();
    return str;
}

// OnGetEmbeddedItem is asked until it delivers an item, which is then kept for later calls. The
// item may have tied itself to the document already, in which case it is not added again.
COleServerItem *COleServerDoc::GetEmbeddedItem() {
    if (m_pEmbeddedItem == nullptr) {
        COleServerItem *pItem = OnGetEmbeddedItem();
        if (pItem != nullptr && pItem->GetDocument() != this) AddItem(pItem);
        m_pEmbeddedItem = pItem;
    }
    return m_pEmbeddedItem;
}

void COleServerDoc::RemoveItem(CDocItem *pItem) {
    // Forgets the kept item before it is untied, so that GetEmbeddedItem does not hand out a
    // pointer to an item that may be about to be deleted.
    if (pItem == m_pEmbeddedItem) m_pEmbeddedItem = nullptr;
    COleLinkingDoc::RemoveItem(pItem);
}

void COleServerDoc::NotifyChanged() {
    // Cleared before the sinks are called, so a change made while they run is marked anew and not
    // lost.
    m_bChangePending = FALSE;
    if (m_lpDataAdviseHolder != nullptr)
        m_lpDataAdviseHolder->SendOnDataChange(static_cast<IDataObject *>(m_pEmbedding), 0, 0);
    if (m_lpViewAdviseSink != nullptr && (m_dwViewAdviseAspects & DVASPECT_CONTENT) != 0) {
        IAdviseSink *pSink = m_lpViewAdviseSink;
        // The sink may call SetAdvise from within its notice and so lose the document's reference;
        // this one keeps it alive until the end of the block.
        pSink->AddRef();
        pSink->OnViewChange(DVASPECT_CONTENT, -1);
        // A sink that asked for one notice only is let go after it.
        if ((m_dwViewAdviseFlags & ADVF_ONLYONCE) != 0 && m_lpViewAdviseSink == pSink) {
            // Reached only if the sink is still the one that was notified; one set during the call
            // keeps its place.
            m_lpViewAdviseSink->Release();
            m_lpViewAdviseSink = nullptr;
        }
        pSink->Release();
    }
}

// Maps the item's extent onto the bounds. With an extent of 2540 by 1270 and bounds from (100, 50)
// to (300, 150), the point (1270, 635) lands at 100 + 1270 * 200 / 2540 = 200 and 50 + 635 * 100 /
// 1270 = 100, the middle of the rectangle.
HRESULT COleServerDoc::DrawIntoContext(DVASPECT nDrawAspect, HDC hDC, LPCRECTL lprcBounds) {
    COleServerItem *pItem = GetEmbeddedItem();
    if (pItem == nullptr) return E_UNEXPECTED;
    DrawingFlag drawing(m_bDrawingPicture);
    CSize size;
    // An extent of zero cannot serve as a window extent for the mapping, so an item without a real
    // size counts as blank.
    if (!pItem->OnGetExtent(nDrawAspect, size) || size.cx <= 0 || size.cy <= 0) return OLE_E_BLANK;
    // The item's extent mapped onto the container's rectangle, as a played picture is.
    int nSaved = ::SaveDC(hDC);
    ::SetMapMode(hDC, MM_ANISOTROPIC);
    ::SetWindowOrgEx(hDC, 0, 0, nullptr);
    ::SetWindowExtEx(hDC, size.cx, size.cy, nullptr);
    ::SetViewportOrgEx(hDC, lprcBounds->left, lprcBounds->top, nullptr);
    ::SetViewportExtEx(hDC, lprcBounds->right - lprcBounds->left, lprcBounds->bottom - lprcBounds->top,
                       nullptr);
    CDC dc;
    dc.Attach(hDC);
    BOOL bDrawn = FALSE;
    try {
        bDrawn = pItem->OnDrawEx(&dc, nDrawAspect, size);
    } catch (CException &) {
        // The context belongs to the container. It has to be detached before dc is destroyed,
        // since a CDC deletes the context it holds, and restored before the exception travels on
        // to Guard.
        dc.Detach();
        ::RestoreDC(hDC, nSaved);
        throw;
    }
    dc.Detach();
    ::RestoreDC(hDC, nSaved);
    return bDrawn ? S_OK : DV_E_DVASPECT;
}

void COleServerDoc::NotifySaved() {
    if (m_lpOleAdviseHolder != nullptr) m_lpOleAdviseHolder->SendOnSave();
}

void COleServerDoc::NotifyClosed() {
    // Set first, so that OnCloseDocument does not announce the end again after OnClose has done
    // so.
    m_bClosed = TRUE;
    // Sinks that wanted the data when the object stops get it now.
    if (m_lpDataAdviseHolder != nullptr)
        m_lpDataAdviseHolder->SendOnDataChange(static_cast<IDataObject *>(m_pEmbedding), 0, ADVF_DATAONSTOP);
    // Sent after the data: a container may drop its connections on this notice, and the last
    // picture would then not reach it.
    if (m_lpOleAdviseHolder != nullptr) m_lpOleAdviseHolder->SendOnClose();
}

void COleServerDoc::UpdateAllItems(COleServerItem *pSender, LPARAM lHint, CObject *pHint,
                                   DVASPECT nDrawAspect) {
    POSITION pos = GetStartPosition();
    // pos has already moved on when OnUpdate runs, so the item being updated is no longer needed
    // to find the next. With a null pSender every server item is reached.
    while (COleServerItem *pItem = GetNextServerItem(pos))
        if (pItem != pSender) pItem->OnUpdate(pSender, lHint, pHint, nDrawAspect);
}

BOOL COleServerDoc::SaveEmbedding() {
    if (m_lpClientSite == nullptr) return FALSE;
    // SaveObject has the container call back into Save and SaveCompleted on the embedding, and it
    // may release references on the way.
    DocHold hold(this);
    // The container saves its cached picture: it must not be older than the data.
    if (m_bChangePending) UpdateAllItems(nullptr);
    return SUCCEEDED(m_lpClientSite->SaveObject());
}

void COleServerDoc::SetModifiedFlag(BOOL bModified) {
    COleLinkingDoc::SetModifiedFlag(bModified);
    // Only a container that listens hears of changes; what the picture's drawing marks is
    // in that picture (and a notice of it would ask for the next).
    if (!bModified || m_bDrawingPicture || (m_lpDataAdviseHolder == nullptr && m_lpViewAdviseSink == nullptr))
        return;
    m_bChangePending = TRUE;
    // A change made in a message sent from another program leaves the loop waiting, with
    // no idle time to come until the next message: this is that message.
    if (!m_bIdleKicked) m_bIdleKicked = ::PostThreadMessageA(::GetCurrentThreadId(), WM_KICKIDLE, 0, 0);
}

void COleServerDoc::OnIdle() {
    COleLinkingDoc::OnIdle();
    // Cleared before any early return, so that the next change can post a message again even when
    // nothing is sent this time.
    m_bIdleKicked = FALSE;
    if (!m_bChangePending) return;
    // A drag changes the document at every move: its picture goes when the button is up.
    if (::GetCapture() != nullptr || ::GetKeyState(VK_LBUTTON) < 0 || ::GetKeyState(VK_RBUTTON) < 0) return;
    // Cleared before the items are updated, so a change made by their code waits for the next idle
    // pass instead of vanishing.
    m_bChangePending = FALSE;
    DocHold hold(this);
    UpdateAllItems(nullptr);
}

HRESULT COleServerDoc::RenderMetafilePicture(LPSTGMEDIUM lpStgMedium) {
    COleServerItem *pItem = GetEmbeddedItem();
    if (pItem == nullptr) return E_UNEXPECTED;
    // Drawing may touch the document and call SetModifiedFlag. With this flag set such a call does
    // not mark a change as pending, which would lead to a picture after every picture.
    DrawingFlag drawing(m_bDrawingPicture);
    FORMATETC fe = kMetafileFormat;
    return pItem->GetMetafileData(&fe, lpStgMedium) ? S_OK : OLE_E_BLANK;
}

void COleServerDoc::DisconnectEmbedding() {
    // Cutting the connections releases the references that other processes hold, which may be the
    // last ones.
    DocHold hold(this);
    ::CoDisconnectObject(GetEmbeddingUnknown(), 0);
}

void COleServerDoc::OnSetHostNames(LPCSTR lpszHost, LPCSTR lpszHostObj) {
    // A null name is stored as an empty string. An empty object name leaves the title as it was.
    m_strHostName = lpszHost != nullptr ? lpszHost : "";
    m_strHostObj = lpszHostObj != nullptr ? lpszHostObj : "";
    // The frame of open editing shows the container's name for the object.
    if (!m_strHostObj.IsEmpty()) SetTitle(m_strHostObj);
}

// The steps depend on each other: in-place editing ends first, then the container saves, the
// windows go, the closing is announced, and only then is the client site released, since the
// earlier steps still call it.
void COleServerDoc::OnClose(OLECLOSE dwCloseOption) {
    DocHold hold(this);
    if (IsInPlaceActive()) OnDeactivate();
    // The document belongs to its container, which is asked to save it (a prompt is
    // the container's business).
    if (dwCloseOption != OLECLOSE_NOSAVE && IsModified() && m_lpClientSite != nullptr) SaveEmbedding();
    OnShowDocument(FALSE);
    NotifyClosed();
    // The object is back in the loaded state: the container's objects are let go.
    if (m_lpClientSite != nullptr) {
        m_lpClientSite->Release();
        m_lpClientSite = nullptr;
    }
}

void COleServerDoc::SendInitialUpdate() {
    if (m_bInitialUpdate) return;
    // Set before the views are updated, so a call from within that update returns at once. It is
    // set even with no view present; CreateInPlaceFrame sends the first update itself for a view
    // that it has made.
    m_bInitialUpdate = TRUE;
    POSITION pos = GetFirstViewPosition();
    CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
    CFrameWnd *pFrame = pView != nullptr ? pView->GetParentFrame() : nullptr;
    if (pFrame != nullptr && GetDocTemplate() != nullptr)
        GetDocTemplate()->InitialUpdateFrame(pFrame, this, FALSE);
}

BOOL COleServerDoc::OnNewEmbedding(LPSTORAGE lpStorage) {
    if (lpStorage == nullptr) return FALSE;
    lpStorage->AddRef();
    if (m_lpRootStg != nullptr) m_lpRootStg->Release();
    // Taken before OnNewDocument, so that code run there finds the storage. If that fails it is
    // given back, and InitNew can be called again.
    m_lpRootStg = lpStorage;
    m_bEmbedded = TRUE;
    if (!OnNewDocument()) {
        m_lpRootStg->Release();
        m_lpRootStg = nullptr;
        return FALSE;
    }
    SendInitialUpdate();
    return TRUE;
}

// Empties the document, reads it from the stream and takes the storage only at the end. A failure
// is thrown and not returned; FALSE comes back only for a null storage.
BOOL COleServerDoc::OnOpenEmbedding(LPSTORAGE lpStorage) {
    if (lpStorage == nullptr) return FALSE;
    m_bEmbedded = TRUE;
    DeleteContents();
    COleStreamFile file;
    CFileException fe;
    // The stream's status code is looked for in m_lOsError. A failure code is passed on as it is;
    // a success value, or -1, which would also pass FAILED, becomes STG_E_FILENOTFOUND.
    if (!file.OpenStream(lpStorage, CLS_OLE_NATIVE_STREAM, CFile::modeRead | CFile::shareExclusive, &fe))
        AfxThrowOleException(FAILED(static_cast<HRESULT>(fe.m_lOsError)) && fe.m_lOsError != -1
                                 ? static_cast<SCODE>(fe.m_lOsError)
                                 : STG_E_FILENOTFOUND);
    try {
        // bNoFlushOnDelete keeps the archive's destructor from working on the file when Serialize
        // throws. That is why Close is called by hand on the normal path.
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (CException &) {
        // Half a document is no document.
        file.Abort();
        DeleteContents();
        throw;
    }
    file.Close();
    lpStorage->AddRef();
    if (m_lpRootStg != nullptr) m_lpRootStg->Release();
    m_lpRootStg = lpStorage;
    // Serialize may have set the flag while filling the document, yet the content now equals what
    // the storage holds.
    SetModifiedFlag(FALSE);
    SendInitialUpdate();
    return TRUE;
}

// Writes the data but touches neither the modified flag nor m_lpRootStg. Both wait for
// SaveCompleted, when the container knows which storage is kept.
BOOL COleServerDoc::OnSaveEmbedding(LPSTORAGE lpStorage) {
    if (lpStorage == nullptr) return FALSE;
    CLSID clsid = GetServerClassID();
    if (!IsEqualCLSID(clsid, CLSID_NULL)) ::WriteClassStg(lpStorage, clsid);
    COleStreamFile file;
    CFileException fe;
    // CreateStream is asked for a new stream, so shorter data leaves no tail of an earlier save.
    // Errors are picked as in OnOpenEmbedding, with STG_E_CANTSAVE as the general answer.
    if (!file.CreateStream(lpStorage, CLS_OLE_NATIVE_STREAM,
                           CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, &fe))
        AfxThrowOleException(FAILED(static_cast<HRESULT>(fe.m_lOsError)) && fe.m_lOsError != -1
                                 ? static_cast<SCODE>(fe.m_lOsError)
                                 : STG_E_CANTSAVE);
    try {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        // The archive is closed before the file because closing it writes out what is still in its
        // buffer. Both can throw, so both stand inside the try.
        ar.Close();
        file.Close();
    } catch (CException &) {
        // Abort closes the file without throwing, so the exception under way is the one that
        // reaches the caller.
        file.Abort();
        throw;
    }
    return TRUE;
}

BOOL COleServerDoc::OnSaveDocument(LPCSTR lpszPathName) {
    // An embedded document has no file of its own, so a save without a path goes to the container.
    // With a path it writes a file like any other document and then tells the advise holder.
    if (IsEmbedded() && (lpszPathName == nullptr || *lpszPathName == '\0')) return SaveEmbedding();
    if (!COleLinkingDoc::OnSaveDocument(lpszPathName)) return FALSE;
    NotifySaved();
    return TRUE;
}

void COleServerDoc::OnChangedViewList() {
    if (!IsEmbedded()) {
        COleLinkingDoc::OnChangedViewList();
        return;
    }
    // The container, not the views, decides how long an embedded document lives...
    BOOL bAutoDelete = m_bAutoDelete;
    // The base class closes a document that has lost its last view while this flag is set. Moving
    // the view in and out of the in-place frame must not lead there.
    m_bAutoDelete = FALSE;
    COleLinkingDoc::OnChangedViewList();
    m_bAutoDelete = bAutoDelete;
    // ...unless the user closed the last window of a document open for editing: the
    // object closes for the container too.
    if (GetViewCount() == 0 && m_bAutoDelete && m_bShownOpen && !m_bClosing && !m_bInDeactivate &&
        m_pInPlaceFrame == nullptr && m_pOrigParent == nullptr)
        OnCloseDocument();
}

BOOL COleServerDoc::SaveModified() {
    if (!IsEmbedded()) return COleLinkingDoc::SaveModified();
    // There is no question to the user: a changed document goes to the container, and the TRUE
    // below lets the closing go on.
    if (IsModified() && m_lpClientSite != nullptr) SaveEmbedding();
    return TRUE;
}

void COleServerDoc::OnFileUpdate() {
    // Thrown rather than returned, because a command handler has no result through which to report
    // the failure.
    if (m_lpClientSite == nullptr) AfxThrowOleException(E_FAIL);
    // What the user sees is what the container keeps, whether or not it heard of it.
    UpdateAllItems(nullptr);
    if (!SaveEmbedding()) AfxThrowOleException(E_FAIL);
}

void COleServerDoc::OnUpdateFileUpdate(CCmdUI *pCmdUI) {
    pCmdUI->Enable(IsEmbedded() && m_lpClientSite != nullptr);
}

void COleServerDoc::OnFinalRelease() {
    // OnCloseDocument can bring the count to zero again, which would lead back here for a document
    // already on its way out.
    if (m_bFinalRelease) return;
    m_bFinalRelease = TRUE;
    // Closing may take and drop references again; none of that may end here a second
    // time.
    m_dwRef = 1;
    // Deletes the document if m_bAutoDelete is set, so nothing may touch a member after this call.
    // m_bFinalRelease being set also spares the disconnect there, as no one holds the object any
    // more.
    OnCloseDocument();
}

// Ends everything tied to the container while the client site is still there, then lets the base
// class close the views, and deletes the document itself as the last step.
void COleServerDoc::OnCloseDocument() {
    BOOL bAutoDelete = m_bAutoDelete;
    // Turned off so that the base class does not delete the document while this method still needs
    // it. The saved value decides at the end.
    m_bAutoDelete = FALSE;
    InternalAddRef();
    if (IsInPlaceActive()) OnDeactivate();
    if (m_bShownOpen && m_lpClientSite != nullptr) {
        // Cleared before the call, so that a container which closes the object from within
        // OnShowWindow does not get the notice twice.
        m_bShownOpen = FALSE;
        m_lpClientSite->OnShowWindow(FALSE);
    }
    // OnClose may have announced the end already; the sinks hear of it once.
    if (!m_bClosed) NotifyClosed();
    if (m_lpClientSite != nullptr) {
        m_lpClientSite->Release();
        m_lpClientSite = nullptr;
    }
    // Closed by the user while the container still holds the object: cut it loose.
    if (!m_bFinalRelease) ::CoDisconnectObject(GetEmbeddingUnknown(), 0);
    COleLinkingDoc::OnCloseDocument();
    m_bAutoDelete = bAutoDelete;
    // Takes back the reference from above without InternalRelease, which could start the final
    // release a second time. Coming from OnFinalRelease the count goes 1, 2, 1 and the deletion
    // follows directly.
    --m_dwRef;
    if (bAutoDelete) delete this;
}

// Showing ------------------------------------------------------------------------------------------------

namespace {

// Null if the document has no view or the view stands in no frame; the callers test for it.
CFrameWnd *FirstViewFrame(CDocument *pDoc) {
    POSITION pos = pDoc->GetFirstViewPosition();
    CView *pView = pos != nullptr ? pDoc->GetNextView(pos) : nullptr;
    return pView != nullptr ? pView->GetParentFrame() : nullptr;
}

// Does the MDI frame show a child other than hWndExcept?
BOOL HasVisibleChild(CWnd *pMainWnd, HWND hWndExcept) {
    // A main window that is no MDI frame has no document children, so nothing here keeps it in
    // sight.
    if (!pMainWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) return FALSE;
    HWND hWndClient = static_cast<CMDIFrameWnd *>(pMainWnd)->m_hWndMDIClient;
    if (hWndClient == nullptr) return FALSE;
    for (HWND h = ::GetWindow(hWndClient, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        if (h != hWndExcept && ::IsWindowVisible(h)) return TRUE;
    return FALSE;
}

}  // namespace

void COleServerDoc::OnShowDocument(BOOL bShow) {
    // While the view is lent to the in-place frame, its parent frame is that one and not the
    // document's own. Null keeps the code below from showing or hiding the wrong window.
    CFrameWnd *pFrame = m_pOrigParent == nullptr ? FirstViewFrame(this) : nullptr;
    CWinApp *pApp = AfxGetApp();
    CWnd *pMainWnd = pApp != nullptr ? pApp->m_pMainWnd : nullptr;
    if (bShow) {
        // Shown in place already: no window of its own.
        if (m_pOrigParent != nullptr) return;
        // The main window is brought up only if it is hidden, and not if it is the document's
        // frame too, which is activated further down.
        if (pMainWnd != nullptr && pMainWnd != pFrame && pMainWnd->m_hWnd != nullptr &&
            !pMainWnd->IsWindowVisible()) {
            // A frame activates itself: its bars may be made at its first showing.
            if (pMainWnd->IsFrameWnd())
                static_cast<CFrameWnd *>(pMainWnd)->ActivateFrame(SW_SHOW);
            else
                pMainWnd->ShowWindow(SW_SHOW);
            pMainWnd->UpdateWindow();
        }
        if (pFrame != nullptr) {
            pFrame->ActivateFrame(SW_SHOW);
            CWnd *pTop = pFrame->GetTopLevelParent();
            if (pTop != nullptr) pTop->SetForegroundWindow();
        }
        if (!m_bShownOpen && m_lpClientSite != nullptr) {
            // Set before the site is called. From here on ActivateInPlace refuses, and
            // OnChangedViewList treats the loss of the last window as the user's closing.
            m_bShownOpen = TRUE;
            m_lpClientSite->ShowObject();
            m_lpClientSite->OnShowWindow(TRUE);
        }
        return;
    }
    // The document's frame is hidden and not destroyed, so a later showing finds it with its view.
    // If it is also the main window, the next test decides.
    if (pFrame != nullptr && pFrame->m_hWnd != nullptr && pFrame != pMainWnd) pFrame->ShowWindow(SW_HIDE);
    // The main frame goes out of sight with the last document shown in it, unless
    // the user runs the program.
    if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMainWnd->IsWindowVisible() &&
        !AfxOleGetUserCtrl() && !HasVisibleChild(pMainWnd, pFrame != nullptr ? pFrame->m_hWnd : nullptr))
        pMainWnd->ShowWindow(SW_HIDE);
    // Sent only to balance an earlier OnShowWindow(TRUE); the flag keeps the two in pairs.
    if (m_bShownOpen && m_lpClientSite != nullptr) {
        m_bShownOpen = FALSE;
        m_lpClientSite->OnShowWindow(FALSE);
    }
}

// In place --------------------------------------------------------------------------------------------------

void COleServerDoc::GetItemPosition(LPRECT lpPosRect) const {
    // Outside in-place activation there is no position, and the caller gets an empty rectangle.
    if (m_pInPlaceFrame != nullptr)
        *lpPosRect = m_pInPlaceFrame->m_rectPos;
    else
        ::SetRectEmpty(lpPosRect);
}

void COleServerDoc::GetItemClipRect(LPRECT lpClipRect) const {
    if (m_pInPlaceFrame != nullptr)
        *lpClipRect = m_pInPlaceFrame->m_rectClip;
    else
        ::SetRectEmpty(lpClipRect);
}

// Gives the zoom as position size over natural size, both in pixels. Extents count 2540 units to
// the inch: at 96 dpi an extent of 2540 is 96 pixels wide, so a position 192 wide gives 192 over
// 96, twice the size. TRUE means that the two sizes differ.
BOOL COleServerDoc::GetZoomFactor(LPSIZE lpSizeNum, LPSIZE lpSizeDenom, LPCRECT lpPosRect) const {
    CRect rectPos;
    if (lpPosRect != nullptr)
        rectPos = *lpPosRect;
    else
        GetItemPosition(&rectPos);
    CSize sizeNum(rectPos.Width(), rectPos.Height());
    CSize sizeDenom(0, 0);
    // The item's natural size on the screen.
    COleServerItem *pItem = m_pEmbeddedItem;
    CSize sizeExtent;
    // Uses the item kept by GetEmbeddedItem and does not ask for one, as the method is const.
    // Until an item has been kept the zoom is 1 to 1.
    if (pItem != nullptr && pItem->OnGetExtent(DVASPECT_CONTENT, sizeExtent)) {
        HDC hDC = ::GetDC(nullptr);
        sizeDenom.cx = ::MulDiv(sizeExtent.cx, ::GetDeviceCaps(hDC, LOGPIXELSX), 2540);
        sizeDenom.cy = ::MulDiv(sizeExtent.cy, ::GetDeviceCaps(hDC, LOGPIXELSY), 2540);
        ::ReleaseDC(nullptr, hDC);
    }
    // An empty position, a missing item or an extent that rounds down to no pixels falls back to 1
    // over 1, so callers can divide by the result.
    if (sizeNum.cx <= 0 || sizeNum.cy <= 0 || sizeDenom.cx <= 0 || sizeDenom.cy <= 0)
        sizeNum = sizeDenom = CSize(1, 1);
    if (lpSizeNum != nullptr) *lpSizeNum = sizeNum;
    if (lpSizeDenom != nullptr) *lpSizeDenom = sizeDenom;
    return sizeNum != sizeDenom;
}

void COleServerDoc::RequestPositionChange(LPCRECT lpPosRect) {
    // This is a request only. The container decides and answers through SetObjectRects, which
    // moves the frame by way of OnSetItemRects.
    if (m_lpInPlaceSite != nullptr && lpPosRect != nullptr) m_lpInPlaceSite->OnPosRectChange(lpPosRect);
}

BOOL COleServerDoc::ScrollContainerBy(CSize sizeScroll) {
    return m_lpInPlaceSite != nullptr && SUCCEEDED(m_lpInPlaceSite->Scroll(sizeScroll));
}

BOOL COleServerDoc::DeactivateAndUndo() {
    return m_lpInPlaceSite != nullptr && SUCCEEDED(m_lpInPlaceSite->DeactivateAndUndo());
}

BOOL COleServerDoc::DiscardUndoState() {
    return m_lpInPlaceSite != nullptr && SUCCEEDED(m_lpInPlaceSite->DiscardUndoState());
}

// Negotiates with the container's site, creates the in-place frame, wraps the container's windows
// for the bars and then shows the frame. Every failure after the site has agreed has to undo what
// was done, so that FALSE leaves the document inactive.
BOOL COleServerDoc::ActivateInPlace(BOOL bUIActivate) {
    // If the frame is there already, only a missing UI activation is made up for.
    if (m_pInPlaceFrame != nullptr) return bUIActivate && !m_bUIActive ? UIActivate() : TRUE;
    // A document open in its own window stays there.
    if (m_lpClientSite == nullptr || m_bShownOpen) return FALSE;
    DocHold hold(this);
    IOleInPlaceSite *pSite = nullptr;
    if (FAILED(m_lpClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void **>(&pSite))) ||
        pSite == nullptr)
        return FALSE;
    // CanInPlaceActivate says no with S_FALSE, a success code, so it is compared with S_OK. Once
    // OnInPlaceActivate has succeeded, every way out has to send OnInPlaceDeactivate.
    if (pSite->CanInPlaceActivate() != S_OK || FAILED(pSite->OnInPlaceActivate())) {
        pSite->Release();
        return FALSE;
    }
    // The reference from QueryInterface passes to the member; OnDeactivate releases it.
    m_lpInPlaceSite = pSite;

    HWND hWndSite = nullptr;
    IOleInPlaceFrame *pFrame = nullptr;
    IOleInPlaceUIWindow *pDocWindow = nullptr;
    CRect rectPos, rectClip;
    OLEINPLACEFRAMEINFO frameInfo = {};
    // The container reads cb to learn the size of the structure, so it is set before the call.
    frameInfo.cb = sizeof(frameInfo);
    COleIPFrameWnd *pIPFrame = nullptr;
    if (SUCCEEDED(pSite->GetWindow(&hWndSite)) && hWndSite != nullptr &&
        SUCCEEDED(pSite->GetWindowContext(&pFrame, &pDocWindow, &rectPos, &rectClip, &frameInfo)) &&
        pFrame != nullptr) {
        try {
            pIPFrame = CreateInPlaceFrame(CWnd::FromHandle(hWndSite));
        } catch (CException &) {
            // An exception is treated like a frame that could not be made, so that the cleanup
            // below runs for both.
            pIPFrame = nullptr;
        }
    }
    if (pIPFrame == nullptr) {
        if (pFrame != nullptr) pFrame->Release();
        if (pDocWindow != nullptr) pDocWindow->Release();
        // Cleared before the site is told, so code that the container calls in reply finds no
        // site.
        m_lpInPlaceSite = nullptr;
        pSite->OnInPlaceDeactivate();
        pSite->Release();
        return FALSE;
    }
    // The references to the container's frame and document window pass to the in-place frame here.
    // From now on OnDeactivate is the way to undo the activation.
    m_pInPlaceFrame = pIPFrame;
    pIPFrame->m_pServerDoc = this;
    pIPFrame->m_lpFrame = pFrame;
    pIPFrame->m_lpDocFrame = pDocWindow;
    pIPFrame->m_frameInfo = frameInfo;
    pIPFrame->m_rectPos = rectPos;
    pIPFrame->m_rectClip = rectClip;

    // The container's windows, wrapped so that the bars can live there.
    auto *pMainFrame = new COleCntrFrameWnd(pIPFrame);
    HWND hWndFrame = frameInfo.hwndFrame;
    // The handle in the frame information is preferred; a container that left it empty is asked
    // for its window.
    if (hWndFrame == nullptr) pFrame->GetWindow(&hWndFrame);
    pMainFrame->AttachContainer(hWndFrame, pFrame);
    pIPFrame->m_pMainFrame = pMainFrame;
    HWND hWndDoc = nullptr;
    // A container with one window per document gives no document window, or the frame's own. It is
    // wrapped only if it is a window of its own, so that the bars are not laid out twice.
    if (pDocWindow != nullptr && SUCCEEDED(pDocWindow->GetWindow(&hWndDoc)) && hWndDoc != nullptr &&
        hWndDoc != hWndFrame) {
        auto *pDocFrame = new COleCntrFrameWnd(pIPFrame);
        pDocFrame->AttachContainer(hWndDoc, pDocWindow);
        pIPFrame->m_pDocFrame = pDocFrame;
    }

    BOOL bBars = FALSE;
    try {
        bBars = pIPFrame->OnCreateControlBars(pIPFrame->m_pMainFrame, pIPFrame->m_pDocFrame);
    } catch (CException &) {
        bBars = FALSE;
    }
    if (!bBars) {
        // The frame, the wrappers and the site are all in place by now, so the normal deactivation
        // can clear them away.
        OnDeactivate();
        return FALSE;
    }
    pIPFrame->RepositionFrame(&rectPos, &rectClip);
    pIPFrame->ShowWindow(SW_SHOWNOACTIVATE);
    if (bUIActivate && !UIActivate()) {
        OnDeactivate();
        return FALSE;
    }
    return TRUE;
}

BOOL COleServerDoc::UIActivate() {
    COleIPFrameWnd *pFrame = m_pInPlaceFrame;
    if (pFrame == nullptr || m_lpInPlaceSite == nullptr || pFrame->m_lpFrame == nullptr) return FALSE;
    if (m_bUIActive) return TRUE;
    // The site has to agree first: this is where the container takes the active state from another
    // object. Nothing has been changed yet if it refuses.
    if (FAILED(m_lpInPlaceSite->OnUIActivate())) return FALSE;
    // Set before the rest, as OnDeactivateUI does nothing without it and could not clean up
    // otherwise.
    m_bUIActive = TRUE;

    IOleInPlaceActiveObject *pActive = static_cast<IOleInPlaceActiveObject *>(m_pEmbedding);
    // Kept in a local so that the buffer outlives both SetActiveObject calls below.
    std::vector<WCHAR> name = Wide(GetShortTypeName());
    pFrame->m_lpFrame->SetActiveObject(pActive, name.data());
    if (pFrame->m_lpDocFrame != nullptr) pFrame->m_lpDocFrame->SetActiveObject(pActive, name.data());

    // The bars take their border space in the container's windows.
    OnShowControlBars(pFrame->m_pMainFrame, TRUE);
    if (pFrame->m_pDocFrame != nullptr) OnShowControlBars(pFrame->m_pDocFrame, TRUE);

    CDocTemplate *pTemplate = GetDocTemplate();
    // The merged menu goes to the container only if it could be built; otherwise the container's
    // own menu stays.
    if (pFrame->BuildSharedMenu(pTemplate != nullptr ? pTemplate->m_hMenuInPlaceServer : nullptr))
        pFrame->m_lpFrame->SetMenu(pFrame->m_hSharedMenu, pFrame->m_hOleMenu, pFrame->m_hWnd);

    if (CWinApp *pApp = AfxGetApp()) pApp->m_pActiveWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    // The focus comes last, once the frame that holds the view can be seen.
    if (CView *pView = pFrame->GetActiveView()) pView->SetFocus();
    return TRUE;
}

// Hides or shows this program's bars in one of the container's windows. The list m_barsHidden is
// shared by the frame and document wrappers, so each call has to pick out the bars of its own
// window.
void COleServerDoc::OnShowControlBars(CFrameWnd *pFrameWnd, BOOL bShow) {
    if (pFrameWnd == nullptr || pFrameWnd->m_hWnd == nullptr || m_pInPlaceFrame == nullptr) return;
    COleIPFrameWnd *pIPFrame = m_pInPlaceFrame;
    DWORD dwThread = ::GetCurrentThreadId();
    if (!bShow) {
        // Bars of this program that stand in the container's window: hidden, and
        // remembered for the next activation.
        for (HWND h = ::GetWindow(pFrameWnd->m_hWnd, GW_CHILD); h != nullptr;
             h = ::GetWindow(h, GW_HWNDNEXT)) {
            // Children made by another thread are the container's own windows and are left alone.
            // Bars already hidden are not noted, so they do not turn up at the next showing.
            if (::GetWindowThreadProcessId(h, nullptr) != dwThread || !::IsWindowVisible(h)) continue;
            // Finds only windows with a lasting object in this program, whose class can then be
            // checked.
            CWnd *pWnd = CWnd::FromHandlePermanent(h);
            if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CControlBar))) continue;
            pIPFrame->m_barsHidden.push_back(h);
            ::ShowWindow(h, SW_HIDE);
        }
        return;
    }
    for (HWND h : pIPFrame->m_barsHidden) {
        // Skips bars destroyed meanwhile and those that stand in the other container window.
        if (!::IsWindow(h) || ::GetParent(h) != pFrameWnd->m_hWnd) continue;
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar)) &&
            (static_cast<CControlBar *>(pWnd)->m_dwStyle & CBRS_HIDE_INPLACE) == 0)
            ::ShowWindow(h, SW_SHOWNOACTIVATE);
    }
    // Keeps the bars of the other window for its own call and drops the rest. With A in the frame
    // and B in the document window, a call for the frame shows A and leaves only B in the list.
    std::vector<HWND> kept;
    for (HWND h : pIPFrame->m_barsHidden)
        if (::IsWindow(h) && ::GetParent(h) != pFrameWnd->m_hWnd) kept.push_back(h);
    pIPFrame->m_barsHidden.swap(kept);
    // Runs even when no bar was hidden, as on the first activation, because the bars still need
    // their space in the container's window.
    pFrameWnd->RecalcLayout(TRUE);
}

void COleServerDoc::OnDeactivateUI(BOOL bUndoable) {
    COleIPFrameWnd *pFrame = m_pInPlaceFrame;
    if (!m_bUIActive || pFrame == nullptr) return;
    DocHold hold(this);
    // Cleared at the start, so that a container calling UIDeactivate in reply to one of the steps
    // below does not begin it again.
    m_bUIActive = FALSE;
    OnShowControlBars(pFrame->m_pMainFrame, FALSE);
    if (pFrame->m_pDocFrame != nullptr) OnShowControlBars(pFrame->m_pDocFrame, FALSE);
    if (pFrame->m_lpFrame != nullptr && pFrame->m_hSharedMenu != nullptr)
        pFrame->m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
    // Destroyed only after the container has been told to drop the menu; otherwise its window
    // would still show a menu that no longer exists.
    pFrame->DestroySharedMenu();
    if (pFrame->m_lpDocFrame != nullptr) pFrame->m_lpDocFrame->SetActiveObject(nullptr, nullptr);
    if (pFrame->m_lpFrame != nullptr) pFrame->m_lpFrame->SetActiveObject(nullptr, nullptr);
    if (CWinApp *pApp = AfxGetApp())
        if (pApp->m_pActiveWnd == pFrame) pApp->m_pActiveWnd = nullptr;
    // Told last, when the bars, the menu and the active object are gone and the container can put
    // its own back.
    if (m_lpInPlaceSite != nullptr) m_lpInPlaceSite->OnUIDeactivate(bUndoable);
}

void COleServerDoc::OnDeactivate() {
    // Hiding and destroying windows or calling the site can lead back here; the flag lets only the
    // outer call do the work. OnChangedViewList reads it too, so that the moving view does not
    // close the document.
    if (m_pInPlaceFrame == nullptr || m_bInDeactivate) return;
    DocHold hold(this);
    m_bInDeactivate = TRUE;
    // The UI goes first, while the frame still holds the container interfaces that this step
    // calls.
    if (m_bUIActive) OnDeactivateUI(FALSE);
    COleIPFrameWnd *pFrame = m_pInPlaceFrame;
    // The frame's references to the container's windows are ours from here on.
    IOleInPlaceFrame *lpFrame = pFrame->m_lpFrame;
    IOleInPlaceUIWindow *lpDocFrame = pFrame->m_lpDocFrame;
    pFrame->m_lpFrame = nullptr;
    pFrame->m_lpDocFrame = nullptr;
    pFrame->ShowWindow(SW_HIDE);
    // Brings the view back to its former parent before the window is destroyed.
    DestroyInPlaceFrame(pFrame);
    m_pInPlaceFrame = nullptr;
    if (lpFrame != nullptr) lpFrame->Release();
    if (lpDocFrame != nullptr) lpDocFrame->Release();
    IOleInPlaceSite *pSite = m_lpInPlaceSite;
    // Cleared before the site hears of it, so that requests made from within its reply find no
    // site. The local copy still carries the reference for the release below.
    m_lpInPlaceSite = nullptr;
    if (pSite != nullptr) {
        pSite->OnInPlaceDeactivate();
        pSite->Release();
    }
    m_bInDeactivate = FALSE;
}

void COleServerDoc::OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    // The container may send rectangles when no frame is there; they are then ignored.
    if (m_pInPlaceFrame != nullptr) m_pInPlaceFrame->RepositionFrame(lpPosRect, lpClipRect);
}

BOOL COleServerDoc::OnReactivateAndUndo() { return FALSE; }

void COleServerDoc::OnFrameWindowActivate(BOOL) {}

void COleServerDoc::OnDocWindowActivate(BOOL bActivate) {
    COleIPFrameWnd *pFrame = m_pInPlaceFrame;
    // Without UI activation the container's frame shows nothing of this object, so there is
    // nothing to switch.
    if (pFrame == nullptr || !m_bUIActive || pFrame->m_lpFrame == nullptr) return;
    // The frame's tools and menus belong to the active document window only.
    if (bActivate) {
        OnShowControlBars(pFrame->m_pMainFrame, TRUE);
        std::vector<WCHAR> name = Wide(GetShortTypeName());
        pFrame->m_lpFrame->SetActiveObject(static_cast<IOleInPlaceActiveObject *>(m_pEmbedding), name.data());
        if (pFrame->m_hSharedMenu != nullptr)
            pFrame->m_lpFrame->SetMenu(pFrame->m_hSharedMenu, pFrame->m_hOleMenu, pFrame->m_hWnd);
    } else {
        // m_bUIActive stays set: the object remains active in its document window and only gives
        // up the shared frame. Its bars in the document window are not touched, and the branch
        // above brings the frame's back.
        OnShowControlBars(pFrame->m_pMainFrame, FALSE);
        pFrame->m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
        pFrame->m_lpFrame->SetActiveObject(nullptr, nullptr);
    }
}

void COleServerDoc::OnResizeBorder(LPCRECT, LPOLEINPLACEUIWINDOW, BOOL bFrame) {
    COleIPFrameWnd *pFrame = m_pInPlaceFrame;
    if (pFrame == nullptr || !m_bUIActive) return;
    // The document wrapper is missing in a container without a separate document window, so it is
    // tested before use.
    CFrameWnd *pWrapper = bFrame ? pFrame->m_pMainFrame : pFrame->m_pDocFrame;
    if (pWrapper != nullptr) pWrapper->RecalcLayout(TRUE);
}

COleIPFrameWnd *COleServerDoc::CreateInPlaceFrame(CWnd *pParentWnd) {
    CDocTemplate *pTemplate = GetDocTemplate();
    if (pTemplate == nullptr || pParentWnd == nullptr) return nullptr;
    POSITION pos = GetFirstViewPosition();
    CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
    // The last argument asks the template for a new view only if the document has none; otherwise
    // the existing view is moved in below.
    CFrameWnd *pFrameWnd = pTemplate->CreateOleFrame(pParentWnd, this, pView == nullptr);
    if (pFrameWnd == nullptr) return nullptr;
    // The template may be set up with another kind of frame. It has to be destroyed here, as the
    // caller would not learn of it.
    if (!pFrameWnd->IsKindOf(RUNTIME_CLASS(COleIPFrameWnd))) {
        pFrameWnd->DestroyWindow();
        return nullptr;
    }
    auto *pFrame = static_cast<COleIPFrameWnd *>(pFrameWnd);
    pFrame->m_pServerDoc = this;
    pFrame->m_hAccelInPlace = pTemplate->m_hAccelInPlaceServer;
    if (pView != nullptr) {
        // The view moves into the in-place frame; its own frame stays, hidden.
        HWND hWndParent = ::GetParent(pView->m_hWnd);
        CWnd *pParent = CWnd::FromHandlePermanent(hWndParent);
        m_pOrigParent = pParent != nullptr ? pParent : CWnd::FromHandle(hWndParent);
        // The view's styles are kept so that DestroyInPlaceFrame can give them back, whatever the
        // in-place frame does to them.
        m_dwOrigStyle = pView->GetStyle();
        m_dwOrigStyleEx = pView->GetExStyle();
        // The old frame must not go on treating as active a view that now lives in another window.
        if (m_pOrigParent->IsFrameWnd())
            static_cast<CFrameWnd *>(m_pOrigParent)->SetActiveView(nullptr, FALSE);
        pView->SetParent(pFrame);
        // This identifier marks the pane that a frame fills with its layout, and
        // DestroyInPlaceFrame also looks the view up by it.
        pView->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
        pView->ShowWindow(SW_SHOW);
        pFrame->SetActiveView(pView, FALSE);
    } else {
        // A view that has just been made has not had its first update. A view that was moved had
        // it in its old frame.
        pTemplate->InitialUpdateFrame(pFrame, this, FALSE);
    }
    return pFrame;
}

void COleServerDoc::DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd) {
    if (pFrameWnd == nullptr) return;
    // Set only if a view was moved in. A view made for this frame stays in it and goes with the
    // window.
    if (m_pOrigParent != nullptr) {
        CWnd *pPane = pFrameWnd->GetDlgItem(AFX_IDW_PANE_FIRST);
        CView *pView = pFrameWnd->GetActiveView();
        // If the frame names no active view, the pane itself is taken, provided that it is a view.
        if (pView == nullptr && pPane != nullptr && pPane->IsKindOf(RUNTIME_CLASS(CView)))
            pView = static_cast<CView *>(pPane);
        pFrameWnd->SetActiveView(nullptr, FALSE);
        // If the former parent is gone there is nowhere to go back to, and the view ends with the
        // in-place frame.
        if (pView != nullptr && m_pOrigParent->m_hWnd != nullptr && ::IsWindow(m_pOrigParent->m_hWnd)) {
            // Has to come before DestroyWindow below, which destroys every child still in the
            // frame.
            pView->SetParent(m_pOrigParent);
            ::SetWindowLongA(pView->m_hWnd, GWL_STYLE, static_cast<LONG>(m_dwOrigStyle));
            ::SetWindowLongA(pView->m_hWnd, GWL_EXSTYLE, static_cast<LONG>(m_dwOrigStyleEx));
            ::SetWindowPos(pView->m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            if (m_pOrigParent->IsFrameWnd()) {
                auto *pOrigFrame = static_cast<CFrameWnd *>(m_pOrigParent);
                pOrigFrame->SetActiveView(pView, FALSE);
                pOrigFrame->RecalcLayout(TRUE);
            }
        }
        // Null again means that the view is in its own frame, which is how OnShowDocument and
        // OnChangedViewList read it.
        m_pOrigParent = nullptr;
    }
    pFrameWnd->DestroyWindow();
}
