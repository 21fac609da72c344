// The clipboard data object and its format enumerator: see genclip.h.
#include "filters/genclip.h"

#include <cstring>
#include <new>

namespace {

// IUnknown of an object that answers one interface besides it. The last Release hands the
// object to Self::Destroy.
template <typename Interface, const IID &Own, typename Self>
class OneInterfaceObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Own)) {
            *out = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) static_cast<Self *>(this)->Destroy();
        return static_cast<ULONG>(n);
    }

protected:
    explicit OneInterfaceObject(LONG refs) : refs_(refs) {}
    ~OneInterfaceObject() = default;

private:
    LONG refs_;
};

LONG g_liveEnumerators = 0;

FORMATETC Descriptor(WORD format) {
    FORMATETC fe;
    fe.cfFormat = format;
    fe.ptd = nullptr;
    fe.dwAspect = DVASPECT_CONTENT;
    fe.lindex = -1;
    fe.tymed = TYMED_HGLOBAL;
    return fe;
}

// A copy of a descriptor with its own copy of the target device.
bool CopyDescriptor(FORMATETC *to, const FORMATETC &from) {
    *to = from;
    if (from.ptd) {
        to->ptd = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(from.ptd->tdSize));
        if (!to->ptd) return false;
        std::memcpy(to->ptd, from.ptd, from.ptd->tdSize);
    }
    return true;
}

class GenericFormatEnumerator final
    : public OneInterfaceObject<IEnumFORMATETC, IID_IEnumFORMATETC, GenericFormatEnumerator> {
public:
    // Made with the task allocator: see Create.
    static GenericFormatEnumerator *Create(const FORMATETC *descriptors, ULONG count, ULONG position) {
        void *memory = CoTaskMemAlloc(sizeof(GenericFormatEnumerator));
        if (!memory) return nullptr;
        GenericFormatEnumerator *e = new (memory) GenericFormatEnumerator();
        e->descriptors_ = static_cast<FORMATETC *>(CoTaskMemAlloc(sizeof(FORMATETC) * (count ? count : 1)));
        if (!e->descriptors_) {
            e->Release();
            return nullptr;
        }
        for (ULONG i = 0; i < count; ++i) {
            if (!CopyDescriptor(&e->descriptors_[i], descriptors[i])) {
                e->count_ = i;
                e->Release();
                return nullptr;
            }
        }
        e->count_ = count;
        e->position_ = static_cast<WORD>(position);
        return e;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC *out, ULONG *fetched) override {
        if (!out) return E_INVALIDARG;
        ULONG n = 0;
        while (n < celt && position_ < count_) {
            if (!CopyDescriptor(&out[n], descriptors_[position_])) break;
            ++n;
            ++position_;
        }
        if (fetched) *fetched = n;
        return n < celt ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
        ULONG n = 0;
        while (n < celt && position_ < count_) {
            ++n;
            ++position_;
        }
        return n < celt ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC **out) override {
        if (!out) return E_INVALIDARG;
        *out = Create(descriptors_, count_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    friend OneInterfaceObject;

    GenericFormatEnumerator() : OneInterfaceObject(1) { InterlockedIncrement(&g_liveEnumerators); }
    ~GenericFormatEnumerator() {
        if (descriptors_) {
            for (ULONG i = 0; i < count_; ++i) CoTaskMemFree(descriptors_[i].ptd);
            CoTaskMemFree(descriptors_);
        }
        InterlockedDecrement(&g_liveEnumerators);
    }
    // Made with the task allocator, so freed with it.
    void Destroy() {
        this->~GenericFormatEnumerator();
        CoTaskMemFree(this);
    }

    WORD position_ = 0;
    ULONG count_ = 0;
    FORMATETC *descriptors_ = nullptr;
};

class GenericDataObject final : public OneInterfaceObject<IDataObject, IID_IDataObject, GenericDataObject> {
public:
    GenericDataObject(FORMATETC *descriptors, int count, void *context, ClipRenderProc render)
        : OneInterfaceObject(0), descriptors_(descriptors), count_(count), context_(context), render_(render) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *asked, STGMEDIUM *medium) override {
        if (!medium) return QueryGetData(asked);
        const FORMATETC *offered = Offered(asked);
        if (!offered) return DV_E_FORMATETC;
        int keep = 0;
        HGLOBAL data = render_ ? render_(0, offered->cfFormat, context_, &keep) : nullptr;
        // No data is a failure: an empty medium would read as success.
        if (!data) return E_FAIL;
        medium->tymed = offered->tymed;
        medium->hGlobal = data;
        if (keep) {
            medium->pUnkForRelease = nullptr;
        } else {
            AddRef();
            medium->pUnkForRelease = static_cast<IDataObject *>(this);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *asked) override {
        return Offered(asked) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_FAIL;
        *out = GenericFormatEnumerator::Create(descriptors_, static_cast<ULONG>(count_), 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

private:
    friend OneInterfaceObject;

    ~GenericDataObject() = default;
    // The last reference tells the renderer its context is done with.
    void Destroy() {
        if (context_ && render_) {
            int keep = 0;
            render_(1, 0, context_, &keep);
        }
        delete[] descriptors_;
        delete this;
    }

    // The first offered descriptor of the asked format, when there is a context.
    const FORMATETC *Offered(const FORMATETC *asked) const {
        if (!asked || !context_) return nullptr;
        for (int i = 0; i < count_; ++i) {
            if (descriptors_[i].cfFormat == asked->cfFormat) return &descriptors_[i];
        }
        return nullptr;
    }

    FORMATETC *descriptors_;
    int count_;
    void *context_;
    ClipRenderProc render_;
};

}  // namespace

IDataObject *CreateGenericDataObject(const WORD *formats, int count, void *context, ClipRenderProc render) {
    if (count < 0 || (count > 0 && !formats)) return nullptr;
    FORMATETC *descriptors = new (std::nothrow) FORMATETC[count > 0 ? count : 1];
    if (!descriptors) return nullptr;
    for (int i = 0; i < count; ++i) descriptors[i] = Descriptor(formats[i]);
    GenericDataObject *object = new (std::nothrow) GenericDataObject(descriptors, count, context, render);
    if (!object) {
        delete[] descriptors;
        return nullptr;
    }
    object->AddRef();
    return object;
}

int SetClipboardDataObject(const WORD *formats, int count, void *context, ClipRenderProc render) {
    IDataObject *object = CreateGenericDataObject(formats, count, context, render);
    if (!object) return 0;
    const HRESULT hr = OleSetClipboard(object);
    object->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}

int GenericFormatEnumeratorCount(void) { return static_cast<int>(g_liveEnumerators); }
