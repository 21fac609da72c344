#include "classlib/clscmd.h"

/* The IDispatch of a command target. It has no references of its own: AddRef and
 * Release are the target's, and every interface but IDispatch is the target's
 * controlling unknown's, so the object keeps one identity. */
class ClsDispatch final : public IDispatch {
public:
    explicit ClsDispatch(CCmdTarget *pTarget) : m_pTarget(pTarget) {}

    CCmdTarget *Target() const { return m_pTarget; }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (ppv == nullptr) return E_POINTER;
        IUnknown *pOuter = m_pTarget->GetControllingUnknown();
        if (IsEqualIID(riid, IID_IDispatch) || (pOuter == this && IsEqualIID(riid, IID_IUnknown))) {
            *ppv = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        if (pOuter != nullptr && pOuter != this) return pOuter->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pTarget->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pTarget->InternalRelease(); }

    // The map carries no type information.
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }

    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID, DISPID *rgDispId) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (cNames == 0) return S_OK;
        if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
        // Only members are named; the names of arguments are not known.
        HRESULT hr = S_OK;
        for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
        const CDispatchMapEntry *pEntry = nullptr;
        if (rgszNames[0] != nullptr) {
            char name[256];
            if (::WideCharToMultiByte(CP_ACP, 0, rgszNames[0], -1, name, sizeof name, nullptr, nullptr) > 0)
                pEntry = m_pTarget->FindDispatchEntry(name);
        }
        if (pEntry == nullptr) return DISP_E_UNKNOWNNAME;
        rgDispId[0] = pEntry->dispid;
        if (cNames > 1) hr = DISP_E_UNKNOWNNAME;
        return hr;
    }

    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS *pDispParams,
                        VARIANT *pVarResult, EXCEPINFO *, UINT *puArgErr) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (puArgErr != nullptr) *puArgErr = 0;
        const CDispatchMapEntry *pEntry = m_pTarget->FindDispatchEntry(dispIdMember);
        if (pEntry == nullptr) return DISP_E_MEMBERNOTFOUND;
        // The map lists methods; a property get or put of one is not a member.
        if ((wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (pDispParams == nullptr) pDispParams = &none;
        if (pDispParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        VARIANT ignored;
        ::VariantInit(&ignored);
        VARIANT *pResult = pVarResult != nullptr ? pVarResult : &ignored;
        if (pVarResult != nullptr) ::VariantInit(pVarResult);
        // The call may release the last reference other than the caller's.
        m_pTarget->InternalAddRef();
        HRESULT hr = (m_pTarget->*(pEntry->pfn))(pDispParams, pResult);
        ::VariantClear(&ignored);
        m_pTarget->InternalRelease();
        return hr;
    }

private:
    CCmdTarget *m_pTarget;
};

CCmdTarget::~CCmdTarget() { delete m_pDispatch; }

void CCmdTarget::EnableAutomation() {
    if (m_pDispatch == nullptr) m_pDispatch = new ClsDispatch(this);
}

IDispatch *CCmdTarget::GetIDispatch(BOOL bAddRef) {
    if (m_pDispatch == nullptr) return nullptr;
    if (bAddRef) m_pDispatch->AddRef();
    return m_pDispatch;
}

CCmdTarget *CCmdTarget::FromIDispatch(IDispatch *lpDispatch) {
    // Only an interface of this library may be read as ours: it is the one whose
    // table is ClsDispatch's.
    if (lpDispatch == nullptr) return nullptr;
    static ClsDispatch probe(nullptr);
    if (*reinterpret_cast<void **>(lpDispatch) != *reinterpret_cast<void **>(static_cast<IDispatch *>(&probe)))
        return nullptr;
    return static_cast<ClsDispatch *>(lpDispatch)->Target();
}

IUnknown *CCmdTarget::GetControllingUnknown() { return m_pDispatch; }

// The root of every dispatch map chain: no entries and no base.
const CDispatchMap *CCmdTarget::GetThisDispatchMap() {
    static const CDispatchMapEntry entries[] = {{nullptr, DISPID_UNKNOWN, nullptr}};
    static const CDispatchMap map = {nullptr, &entries[0]};
    return &map;
}

const CDispatchMap *CCmdTarget::GetDispatchMap() const { return GetThisDispatchMap(); }

namespace {

template <class Match>
const CDispatchMapEntry *FindInChain(const CDispatchMap *pMap, Match match) {
    for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr)
        for (const CDispatchMapEntry *pEntry = pMap->lpEntries; pEntry->lpszName != nullptr; ++pEntry)
            if (match(*pEntry)) return pEntry;
    return nullptr;
}

}  // namespace

const CDispatchMapEntry *CCmdTarget::FindDispatchEntry(LPCSTR lpszName) const {
    if (lpszName == nullptr) return nullptr;
    return FindInChain(GetDispatchMap(),
                       [&](const CDispatchMapEntry &entry) { return ::lstrcmpiA(entry.lpszName, lpszName) == 0; });
}

const CDispatchMapEntry *CCmdTarget::FindDispatchEntry(DISPID dispid) const {
    return FindInChain(GetDispatchMap(), [&](const CDispatchMapEntry &entry) { return entry.dispid == dispid; });
}
