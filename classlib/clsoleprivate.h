// Private to the OLE sources: the IUnknown part their small COM objects share.
#ifndef CLSOLEPRIVATE_H
#define CLSOLEPRIVATE_H

#include <windows.h>
#include <ole2.h>

namespace clsole {

// QueryInterface of an object that answers IUnknown and the one interface iid, I: the
// pointer handed out is counted.
template <class I>
HRESULT QueryOne(I *pThis, REFIID iid, REFIID riid, void **ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
        *ppv = pThis;
        pThis->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The IUnknown of a COM object T made with new that offers one interface I (iid): it starts
// with the one reference its maker holds and deletes itself at its last release.
template <class T, class I, const IID &iid>
class HeapObject : public I {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return QueryOne<I>(this, iid, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = ::InterlockedDecrement(&m_nRef);
        if (n == 0) delete static_cast<T *>(this);
        return static_cast<ULONG>(n);
    }

private:
    LONG m_nRef = 1;
};

// IDataObject::GetCanonicalFormatEtc of a data object whose renderings do not depend on
// the target device: every format is its own canonical form.
inline HRESULT SameFormatEtc(FORMATETC *pfeOut) {
    if (pfeOut == nullptr) return E_INVALIDARG;
    pfeOut->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

}  // namespace clsole

#endif
