/* Data sources, data objects, drop targets and the drag source. */
#include "classlib/clsole.h"

#include <cstring>
#include <vector>

#include "classlib/clsoleprivate.h"

// ==== Format enumerator ======================================================================

namespace {

const DWORD kAnyMedium =
    TYMED_HGLOBAL | TYMED_FILE | TYMED_ISTREAM | TYMED_ISTORAGE | TYMED_GDI | TYMED_MFPICT | TYMED_ENHMF;

DVTARGETDEVICE *CopyTargetDevice(const DVTARGETDEVICE *ptd) {
    if (ptd == nullptr) return nullptr;
    auto *p = static_cast<DVTARGETDEVICE *>(::CoTaskMemAlloc(ptd->tdSize));
    if (p != nullptr) memcpy(p, ptd, ptd->tdSize);
    return p;
}

// An enumerator over a copy of a list of formats. Target devices are copied out with
// the task allocator, as the receiver frees them.
class ClsFormatEnum final : public clsole::HeapObject<ClsFormatEnum, IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    ClsFormatEnum(std::vector<FORMATETC> formats, size_t nPos)
        : m_formats(std::move(formats)), m_nPos(nPos) {}

    STDMETHODIMP Next(ULONG celt, FORMATETC *rgelt, ULONG *pceltFetched) override {
        if (rgelt == nullptr) return E_INVALIDARG;
        if (celt != 1 && pceltFetched == nullptr) return E_INVALIDARG;
        ULONG n = 0;
        while (n < celt && m_nPos < m_formats.size()) {
            rgelt[n] = m_formats[m_nPos++];
            rgelt[n].ptd = CopyTargetDevice(rgelt[n].ptd);
            ++n;
        }
        if (pceltFetched != nullptr) *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        size_t nLeft = m_formats.size() - m_nPos;
        if (celt > nLeft) {
            m_nPos = m_formats.size();
            return S_FALSE;
        }
        m_nPos += celt;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_nPos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC **ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = new (std::nothrow) ClsFormatEnum(m_formats, m_nPos);
        return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<FORMATETC> m_formats;  // target devices stay with the data source
    size_t m_nPos;
};

// A copy of a cached medium for a receiver, who releases it.
HRESULT CopyMedium(CLIPFORMAT cf, const STGMEDIUM &src, STGMEDIUM *pDst) {
    memset(pDst, 0, sizeof(*pDst));
    switch (src.tymed) {
        case TYMED_HGLOBAL:
        case TYMED_MFPICT:
        case TYMED_ENHMF:
        case TYMED_GDI: {
            HANDLE h = ::OleDuplicateData(src.hGlobal,
                                          src.tymed == TYMED_MFPICT  ? CF_METAFILEPICT
                                          : src.tymed == TYMED_ENHMF ? CF_ENHMETAFILE
                                          : src.tymed == TYMED_GDI   ? CF_BITMAP
                                                                     : cf,
                                          GMEM_MOVEABLE);
            if (h == nullptr) return E_OUTOFMEMORY;
            pDst->tymed = src.tymed;
            pDst->hGlobal = static_cast<HGLOBAL>(h);
            return S_OK;
        }
        case TYMED_ISTREAM: {
            // A clone of its own, at the start, so that readers do not move each other.
            IStream *pClone = nullptr;
            HRESULT hr = src.pstm->Clone(&pClone);
            if (FAILED(hr)) return hr;
            LARGE_INTEGER zero = {};
            pClone->Seek(zero, STREAM_SEEK_SET, nullptr);
            pDst->tymed = TYMED_ISTREAM;
            pDst->pstm = pClone;
            return S_OK;
        }
        case TYMED_ISTORAGE:
            src.pstg->AddRef();
            pDst->tymed = TYMED_ISTORAGE;
            pDst->pstg = src.pstg;
            return S_OK;
        default:
            return DV_E_TYMED;
    }
}

}  // namespace

// ==== The data source's data object ==========================================================

class ClsDataObject final : public IDataObject {
public:
    explicit ClsDataObject(COleDataSource *pOwner) : m_pOwner(pOwner) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return clsole::QueryOne<IDataObject>(this, IID_IDataObject, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pOwner->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pOwner->InternalRelease(); }

    STDMETHODIMP GetData(FORMATETC *pfe, STGMEDIUM *pmed) override {
        if (pfe == nullptr || pmed == nullptr) return E_INVALIDARG;
        return m_pOwner->ClsGetData(pfe, pmed);
    }
    STDMETHODIMP GetDataHere(FORMATETC *pfe, STGMEDIUM *pmed) override {
        if (pfe == nullptr || pmed == nullptr) return E_INVALIDARG;
        return m_pOwner->ClsGetDataHere(pfe, pmed);
    }
    STDMETHODIMP QueryGetData(FORMATETC *pfe) override {
        if (pfe == nullptr) return E_INVALIDARG;
        return m_pOwner->ClsQueryGetData(pfe);
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *pfeOut) override {
        return clsole::SameFormatEtc(pfeOut);
    }
    STDMETHODIMP SetData(FORMATETC *pfe, STGMEDIUM *pmed, BOOL fRelease) override {
        if (pfe == nullptr || pmed == nullptr) return E_INVALIDARG;
        return m_pOwner->ClsSetData(pfe, pmed, fRelease);
    }
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC **ppEnum) override {
        if (ppEnum == nullptr) return E_INVALIDARG;
        *ppEnum = nullptr;
        if (dwDirection != DATADIR_GET) return E_NOTIMPL;
        return m_pOwner->ClsEnumFormatEtc(ppEnum);
    }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **ppEnum) override {
        if (ppEnum != nullptr) *ppEnum = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    COleDataSource *m_pOwner;
};

// ==== COleDataSource ===========================================================================

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

COleDataSource *COleDataSource::s_pClipboardOwner = nullptr;

COleDataSource::COleDataSource() : m_pDataObject(new ClsDataObject(this)) {}

COleDataSource::~COleDataSource() {
    if (s_pClipboardOwner == this) s_pClipboardOwner = nullptr;
    Empty();
    delete m_pDataObject;
}

IDataObject *COleDataSource::GetDataObject(BOOL bAddRef) {
    if (bAddRef) m_pDataObject->AddRef();
    return m_pDataObject;
}

void COleDataSource::SetEntry(const FORMATETC &fe, const STGMEDIUM &med) {
    for (Entry &e : m_entries) {
        if (e.fe.cfFormat == fe.cfFormat && e.fe.dwAspect == fe.dwAspect && e.fe.lindex == fe.lindex) {
            if (e.med.tymed != TYMED_NULL) ::ReleaseStgMedium(&e.med);
            ::CoTaskMemFree(e.fe.ptd);
            e.fe = fe;
            e.fe.ptd = CopyTargetDevice(fe.ptd);
            e.med = med;
            return;
        }
    }
    Entry e;
    e.fe = fe;
    e.fe.ptd = CopyTargetDevice(fe.ptd);
    e.med = med;
    m_entries.push_back(e);
}

namespace {

FORMATETC MakeFormat(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc, DWORD tymed) {
    FORMATETC fe = {cfFormat, nullptr, DVASPECT_CONTENT, -1, tymed};
    if (lpFormatEtc != nullptr) {
        fe.ptd = lpFormatEtc->ptd;
        fe.dwAspect =
            lpFormatEtc->dwAspect != 0 ? lpFormatEtc->dwAspect : static_cast<DWORD>(DVASPECT_CONTENT);
        fe.lindex = lpFormatEtc->lindex;
        if (tymed == 0) tymed = lpFormatEtc->tymed;
    }
    fe.tymed = tymed != 0 ? tymed : static_cast<DWORD>(TYMED_HGLOBAL);
    return fe;
}

}  // namespace

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
    STGMEDIUM med = {};
    med.tymed = TYMED_HGLOBAL;
    med.hGlobal = hGlobal;
    SetEntry(MakeFormat(cfFormat, lpFormatEtc, TYMED_HGLOBAL), med);
}

void COleDataSource::CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    if (lpStgMedium == nullptr || lpStgMedium->tymed == TYMED_NULL) AfxThrowInvalidArgException();
    SetEntry(MakeFormat(cfFormat, lpFormatEtc, lpStgMedium->tymed), *lpStgMedium);
}

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    STGMEDIUM med = {};
    SetEntry(MakeFormat(cfFormat, lpFormatEtc,
                        lpFormatEtc != nullptr ? lpFormatEtc->tymed : static_cast<DWORD>(TYMED_HGLOBAL)),
             med);
}

void COleDataSource::DelayRenderFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    STGMEDIUM med = {};
    DWORD tymed = lpFormatEtc != nullptr && lpFormatEtc->tymed != 0 ? lpFormatEtc->tymed
                                                                    : TYMED_ISTREAM | TYMED_HGLOBAL;
    SetEntry(MakeFormat(cfFormat, lpFormatEtc, tymed), med);
}

void COleDataSource::Empty() {
    for (Entry &e : m_entries) {
        if (e.med.tymed != TYMED_NULL) ::ReleaseStgMedium(&e.med);
        ::CoTaskMemFree(e.fe.ptd);
    }
    m_entries.clear();
}

int COleDataSource::GetFormatCount() const { return static_cast<int>(m_entries.size()); }

COleDataSource::Entry *COleDataSource::Lookup(LPFORMATETC lpFormatEtc, SCODE *pscNoMatch) {
    SCODE sc = DV_E_FORMATETC;
    for (Entry &e : m_entries) {
        if (e.fe.cfFormat != lpFormatEtc->cfFormat) continue;
        if (e.fe.dwAspect != lpFormatEtc->dwAspect) {
            sc = DV_E_DVASPECT;
            continue;
        }
        if (lpFormatEtc->lindex != -1 && e.fe.lindex != -1 && e.fe.lindex != lpFormatEtc->lindex) {
            sc = DV_E_LINDEX;
            continue;
        }
        if ((e.fe.tymed & lpFormatEtc->tymed) == 0) {
            sc = DV_E_TYMED;
            continue;
        }
        return &e;
    }
    if (pscNoMatch != nullptr) *pscNoMatch = sc;
    return nullptr;
}

HRESULT COleDataSource::ClsQueryGetData(LPFORMATETC lpFormatEtc) {
    SCODE sc = DV_E_FORMATETC;
    return Lookup(lpFormatEtc, &sc) != nullptr ? S_OK : sc;
}

HRESULT COleDataSource::ClsGetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    memset(lpStgMedium, 0, sizeof(*lpStgMedium));
    SCODE sc = DV_E_FORMATETC;
    Entry *e = Lookup(lpFormatEtc, &sc);
    if (e == nullptr) return sc;
    if (e->med.tymed != TYMED_NULL) return CopyMedium(e->fe.cfFormat, e->med, lpStgMedium);
    FORMATETC fe = *lpFormatEtc;
    fe.tymed &= e->fe.tymed;
    try {
        if (OnRenderData(&fe, lpStgMedium) && lpStgMedium->tymed != TYMED_NULL) return S_OK;
    } catch (CException &ex) {
        ::ReleaseStgMedium(lpStgMedium);
        memset(lpStgMedium, 0, sizeof(*lpStgMedium));
        return COleException::Process(&ex);
    }
    memset(lpStgMedium, 0, sizeof(*lpStgMedium));
    return DV_E_FORMATETC;
}

HRESULT COleDataSource::ClsGetDataHere(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    FORMATETC fe = *lpFormatEtc;
    fe.tymed = lpStgMedium->tymed;
    SCODE sc = DV_E_FORMATETC;
    Entry *e = Lookup(&fe, &sc);
    if (e == nullptr) return sc;
    try {
        if (lpStgMedium->tymed == TYMED_HGLOBAL) {
            if (lpStgMedium->hGlobal == nullptr) return E_INVALIDARG;
            if (e->med.tymed == TYMED_HGLOBAL) {
                SIZE_T cbSrc = ::GlobalSize(e->med.hGlobal), cbDst = ::GlobalSize(lpStgMedium->hGlobal);
                if (cbDst < cbSrc) return STG_E_MEDIUMFULL;
                void *pSrc = ::GlobalLock(e->med.hGlobal);
                void *pDst = ::GlobalLock(lpStgMedium->hGlobal);
                if (pSrc != nullptr && pDst != nullptr) memcpy(pDst, pSrc, cbSrc);
                ::GlobalUnlock(lpStgMedium->hGlobal);
                ::GlobalUnlock(e->med.hGlobal);
                return pSrc != nullptr && pDst != nullptr ? S_OK : E_OUTOFMEMORY;
            }
            HGLOBAL h = lpStgMedium->hGlobal;
            return OnRenderGlobalData(&fe, &h) && h == lpStgMedium->hGlobal ? S_OK : STG_E_MEDIUMFULL;
        }
        if (lpStgMedium->tymed == TYMED_ISTREAM && lpStgMedium->pstm != nullptr) {
            if (e->med.tymed != TYMED_NULL) return DV_E_TYMED;
            lpStgMedium->pstm->AddRef();
            COleStreamFile file(lpStgMedium->pstm);
            BOOL bDone = OnRenderFileData(&fe, &file);
            file.Detach()->Release();
            return bDone ? S_OK : DV_E_FORMATETC;
        }
    } catch (CException &ex) {
        return COleException::Process(&ex);
    }
    return DV_E_TYMED;
}

HRESULT COleDataSource::ClsSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease) {
    try {
        return OnSetData(lpFormatEtc, lpStgMedium, bRelease) ? S_OK : E_NOTIMPL;
    } catch (CException &ex) {
        return COleException::Process(&ex);
    }
}

HRESULT COleDataSource::ClsEnumFormatEtc(IEnumFORMATETC **ppEnum, const FORMATETC *pExtra, int nExtra) {
    std::vector<FORMATETC> formats;
    for (int i = 0; i < nExtra; ++i) formats.push_back(pExtra[i]);
    for (const Entry &e : m_entries) formats.push_back(e.fe);
    *ppEnum = new (std::nothrow) ClsFormatEnum(std::move(formats), 0);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    if (lpFormatEtc->tymed & TYMED_HGLOBAL) {
        HGLOBAL h = nullptr;
        if (OnRenderGlobalData(lpFormatEtc, &h) && h != nullptr) {
            lpStgMedium->tymed = TYMED_HGLOBAL;
            lpStgMedium->hGlobal = h;
            lpStgMedium->pUnkForRelease = nullptr;
            return TRUE;
        }
    }
    if (lpFormatEtc->tymed & (TYMED_ISTREAM | TYMED_HGLOBAL)) {
        COleStreamFile file;
        if (!file.CreateMemoryStream()) return FALSE;
        if (!OnRenderFileData(lpFormatEtc, &file)) return FALSE;
        IStream *pStream = file.Detach();
        if (lpFormatEtc->tymed & TYMED_ISTREAM) {
            LARGE_INTEGER zero = {};
            pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
            lpStgMedium->tymed = TYMED_ISTREAM;
            lpStgMedium->pstm = pStream;
            lpStgMedium->pUnkForRelease = nullptr;
            return TRUE;
        }
        // Global memory asked for: the stream's bytes in a block of their exact size.
        STATSTG st = {};
        HGLOBAL h = nullptr;
        if (SUCCEEDED(pStream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.HighPart == 0) {
            h = ::GlobalAlloc(GMEM_MOVEABLE, st.cbSize.LowPart != 0 ? st.cbSize.LowPart : 1);
            void *p = h != nullptr ? ::GlobalLock(h) : nullptr;
            if (p != nullptr) {
                LARGE_INTEGER zero = {};
                pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
                ULONG cbRead = 0;
                pStream->Read(p, st.cbSize.LowPart, &cbRead);
                ::GlobalUnlock(h);
                if (cbRead != st.cbSize.LowPart) {
                    ::GlobalFree(h);
                    h = nullptr;
                }
            } else if (h != nullptr) {
                ::GlobalFree(h);
                h = nullptr;
            }
        }
        pStream->Release();
        if (h == nullptr) return FALSE;
        lpStgMedium->tymed = TYMED_HGLOBAL;
        lpStgMedium->hGlobal = h;
        lpStgMedium->pUnkForRelease = nullptr;
        return TRUE;
    }
    return FALSE;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL *) { return FALSE; }

BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile *) { return FALSE; }

BOOL COleDataSource::OnSetData(LPFORMATETC, LPSTGMEDIUM, BOOL) { return FALSE; }

void COleDataSource::SetClipboard() {
    HRESULT hr = ::OleSetClipboard(GetDataObject(FALSE));
    if (FAILED(hr)) {
        InternalRelease();
        AfxThrowOleException(hr);
    }
    s_pClipboardOwner = this;
    // The clipboard holds its own reference; the creator's goes.
    InternalRelease();
}

COleDataSource *COleDataSource::GetClipboardOwner() {
    if (s_pClipboardOwner == nullptr) return nullptr;
    if (::OleIsCurrentClipboard(s_pClipboardOwner->GetDataObject(FALSE)) != S_OK) return nullptr;
    return s_pClipboardOwner;
}

void COleDataSource::FlushClipboard() {
    if (GetClipboardOwner() != nullptr) ::OleFlushClipboard();
}

namespace {

class ClsDropSource final : public IDropSource {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return clsole::QueryOne<IDropSource>(this, IID_IDropSource, riid, ppv);
    }
    // Lives on the stack of the drag.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override {
        if (fEscapePressed) return DRAGDROP_S_CANCEL;
        if ((grfKeyState & (MK_LBUTTON | MK_RBUTTON)) == 0) return DRAGDROP_S_DROP;
        return S_OK;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag) {
    (void)lpRectStartDrag;  // the caller has decided that the drag begins
    ClsDropSource source;
    DWORD dwEffect = DROPEFFECT_NONE;
    HRESULT hr = ::DoDragDrop(GetDataObject(FALSE), &source, dwEffects, &dwEffect);
    InternalRelease();
    return hr == DRAGDROP_S_DROP ? dwEffect : DROPEFFECT_NONE;
}

// ==== COleDataObject ================================================================================

COleDataObject::COleDataObject() = default;

COleDataObject::~COleDataObject() { Release(); }

void COleDataObject::Attach(IDataObject *lpDataObject, BOOL bAutoRelease) {
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

IDataObject *COleDataObject::Detach() {
    if (m_lpEnumFormat != nullptr) {
        m_lpEnumFormat->Release();
        m_lpEnumFormat = nullptr;
    }
    IDataObject *p = m_lpDataObject;
    m_lpDataObject = nullptr;
    return p;
}

void COleDataObject::Release() {
    if (m_lpEnumFormat != nullptr) {
        m_lpEnumFormat->Release();
        m_lpEnumFormat = nullptr;
    }
    if (m_lpDataObject != nullptr && m_bAutoRelease) m_lpDataObject->Release();
    m_lpDataObject = nullptr;
}

BOOL COleDataObject::AttachClipboard() {
    IDataObject *p = nullptr;
    if (FAILED(::OleGetClipboard(&p)) || p == nullptr) return FALSE;
    Attach(p, TRUE);
    return TRUE;
}

IDataObject *COleDataObject::GetIDataObject(BOOL bAddRef) {
    if (bAddRef && m_lpDataObject != nullptr) m_lpDataObject->AddRef();
    return m_lpDataObject;
}

void COleDataObject::BeginEnumFormats() {
    if (m_lpEnumFormat != nullptr) {
        m_lpEnumFormat->Release();
        m_lpEnumFormat = nullptr;
    }
    if (m_lpDataObject != nullptr) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumFormat);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
    if (m_lpEnumFormat == nullptr || lpFormatEtc == nullptr) return FALSE;
    ULONG n = 0;
    return m_lpEnumFormat->Next(1, lpFormatEtc, &n) == S_OK && n == 1;
}

namespace {

FORMATETC RequestFormat(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc, DWORD tymedDefault) {
    FORMATETC fe = {cfFormat, nullptr, DVASPECT_CONTENT, -1, tymedDefault};
    if (lpFormatEtc != nullptr) {
        fe.ptd = lpFormatEtc->ptd;
        if (lpFormatEtc->dwAspect != 0) fe.dwAspect = lpFormatEtc->dwAspect;
        fe.lindex = lpFormatEtc->lindex;
        if (lpFormatEtc->tymed != 0) fe.tymed = lpFormatEtc->tymed;
    }
    return fe;
}

}  // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (m_lpDataObject == nullptr) return FALSE;
    FORMATETC fe = RequestFormat(cfFormat, lpFormatEtc, kAnyMedium);
    return m_lpDataObject->QueryGetData(&fe) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    if (m_lpDataObject == nullptr || lpStgMedium == nullptr) return FALSE;
    FORMATETC fe = RequestFormat(cfFormat, lpFormatEtc, kAnyMedium);
    memset(lpStgMedium, 0, sizeof(*lpStgMedium));
    return SUCCEEDED(m_lpDataObject->GetData(&fe, lpStgMedium));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (m_lpDataObject == nullptr) return nullptr;
    FORMATETC fe = RequestFormat(cfFormat, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM);
    STGMEDIUM med = {};
    if (FAILED(m_lpDataObject->GetData(&fe, &med))) return nullptr;
    HGLOBAL h = nullptr;
    if (med.tymed == TYMED_HGLOBAL) {
        if (med.pUnkForRelease == nullptr) {
            h = med.hGlobal;  // ours now
            med.hGlobal = nullptr;
        } else {
            h = static_cast<HGLOBAL>(::OleDuplicateData(med.hGlobal, cfFormat, GMEM_MOVEABLE));
        }
    } else if (med.tymed == TYMED_ISTREAM) {
        // The stream from where it stands to its end.
        std::vector<BYTE> bytes;
        BYTE buf[4096];
        ULONG cb = 0;
        while (SUCCEEDED(med.pstm->Read(buf, sizeof(buf), &cb)) && cb > 0)
            bytes.insert(bytes.end(), buf, buf + cb);
        h = ::GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        if (h != nullptr && !bytes.empty()) {
            void *p = ::GlobalLock(h);
            if (p != nullptr) {
                memcpy(p, bytes.data(), bytes.size());
                ::GlobalUnlock(h);
            }
        }
    }
    ::ReleaseStgMedium(&med);
    return h;
}

CFile *COleDataObject::GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (m_lpDataObject == nullptr) return nullptr;
    FORMATETC fe = RequestFormat(cfFormat, lpFormatEtc, TYMED_ISTREAM | TYMED_HGLOBAL);
    STGMEDIUM med = {};
    if (FAILED(m_lpDataObject->GetData(&fe, &med))) return nullptr;
    IStream *pStream = nullptr;
    if (med.tymed == TYMED_ISTREAM) {
        pStream = med.pstm;
        pStream->AddRef();
    } else if (med.tymed == TYMED_HGLOBAL) {
        HGLOBAL h = static_cast<HGLOBAL>(::OleDuplicateData(med.hGlobal, cfFormat, GMEM_MOVEABLE));
        if (h != nullptr && FAILED(::CreateStreamOnHGlobal(h, TRUE, &pStream))) {
            ::GlobalFree(h);
            pStream = nullptr;
        }
    }
    ::ReleaseStgMedium(&med);
    if (pStream == nullptr) return nullptr;
    return new COleStreamFile(pStream);
}

// ==== Drop targets
// ==========================================================================================

class ClsDropTarget final : public clsole::HeapObject<ClsDropTarget, IDropTarget, IID_IDropTarget> {
public:
    explicit ClsDropTarget(COleDropTarget *pOwner) : m_pOwner(pOwner) {}

    STDMETHODIMP DragEnter(IDataObject *pDataObj, DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) override {
        if (pdwEffect == nullptr) return E_INVALIDARG;
        m_dataObject.Release();
        if (m_pOwner == nullptr || pDataObj == nullptr) {
            *pdwEffect = DROPEFFECT_NONE;
            return S_OK;
        }
        pDataObj->AddRef();
        m_dataObject.Attach(pDataObj, TRUE);
        m_dwAllowed = *pdwEffect;
        *pdwEffect = Ask(TRUE, grfKeyState, pt);
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) override {
        if (pdwEffect == nullptr) return E_INVALIDARG;
        if (m_pOwner == nullptr || !m_dataObject.IsAttached()) {
            *pdwEffect = DROPEFFECT_NONE;
            return S_OK;
        }
        m_dwAllowed = *pdwEffect;
        *pdwEffect = Ask(FALSE, grfKeyState, pt);
        return S_OK;
    }
    STDMETHODIMP DragLeave() override {
        if (m_pOwner != nullptr && m_dataObject.IsAttached()) CallLeave();
        m_dataObject.Release();
        return S_OK;
    }
    STDMETHODIMP Drop(IDataObject *pDataObj, DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) override {
        if (pdwEffect == nullptr) return E_INVALIDARG;
        if (pDataObj != nullptr && m_dataObject.GetIDataObject(FALSE) != pDataObj) {
            pDataObj->AddRef();
            m_dataObject.Attach(pDataObj, TRUE);
        }
        DROPEFFECT dropEffect = DROPEFFECT_NONE;
        if (m_pOwner != nullptr && m_dataObject.IsAttached()) {
            m_dwAllowed = *pdwEffect;
            dropEffect = Ask(FALSE, grfKeyState, pt);
            if (dropEffect != DROPEFFECT_NONE) {
                CWnd *pWnd = m_pOwner->m_pWnd;
                CPoint point = ClientPoint(pt);
                BOOL bDropped = FALSE;
                try {
                    bDropped = m_pOwner->OnDrop(pWnd, &m_dataObject, dropEffect, point);
                } catch (CException &) {
                    bDropped = FALSE;
                }
                if (!bDropped) dropEffect = DROPEFFECT_NONE;
            } else {
                CallLeave();
            }
        }
        *pdwEffect = dropEffect;
        m_dataObject.Release();
        return S_OK;
    }

    COleDropTarget *m_pOwner;

private:
    CPoint ClientPoint(POINTL pt) const {
        POINT p = {pt.x, pt.y};
        if (m_pOwner->m_pWnd != nullptr) ::ScreenToClient(m_pOwner->m_pWnd->m_hWnd, &p);
        return CPoint(p);
    }
    // The handler's answer, narrowed to the effects the source allows (a scroll is
    // kept when the handler asked for it).
    DROPEFFECT Ask(BOOL bEnter, DWORD grfKeyState, POINTL pt) {
        DROPEFFECT dropEffect = DROPEFFECT_NONE;
        try {
            dropEffect =
                bEnter ? m_pOwner->OnDragEnter(m_pOwner->m_pWnd, &m_dataObject, grfKeyState, ClientPoint(pt))
                       : m_pOwner->OnDragOver(m_pOwner->m_pWnd, &m_dataObject, grfKeyState, ClientPoint(pt));
        } catch (CException &) {
            dropEffect = DROPEFFECT_NONE;
        }
        return (dropEffect & m_dwAllowed) | (dropEffect & DROPEFFECT_SCROLL);
    }
    void CallLeave() {
        try {
            m_pOwner->OnDragLeave(m_pOwner->m_pWnd);
        } catch (CException &) {
        }
    }

    COleDataObject m_dataObject;
    DWORD m_dwAllowed = DROPEFFECT_NONE;
};

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd *pWnd) {
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr || m_pTarget != nullptr) return FALSE;
    auto *pTarget = new ClsDropTarget(this);
    HRESULT hr = ::RegisterDragDrop(pWnd->m_hWnd, pTarget);
    if (FAILED(hr)) {
        pTarget->m_pOwner = nullptr;
        pTarget->Release();
        return FALSE;
    }
    m_pTarget = pTarget;
    m_pWnd = pWnd;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (m_pTarget == nullptr) return;
    if (m_pWnd != nullptr && m_pWnd->m_hWnd != nullptr && ::IsWindow(m_pWnd->m_hWnd))
        ::RevokeDragDrop(m_pWnd->m_hWnd);
    // A registration the system still holds (the window went first) finds no owner.
    m_pTarget->m_pOwner = nullptr;
    m_pTarget->Release();
    m_pTarget = nullptr;
    m_pWnd = nullptr;
}

IDropTarget *COleDropTarget::GetDropTarget() const { return m_pTarget; }

DROPEFFECT COleDropTarget::OnDragEnter(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }

DROPEFFECT COleDropTarget::OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }

BOOL COleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }

void COleDropTarget::OnDragLeave(CWnd *) {}
