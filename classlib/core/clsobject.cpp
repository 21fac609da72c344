#include "classlib/core/clsobject.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "classlib/core/clsexcept.h"
#include "classlib/core/clsfile.h"
#include "base/base.h"

namespace {

/* Head of the registry chain. Constant-initialised, so classes registered by static
 * constructors of any translation unit find it ready. */
CRuntimeClass *g_firstClass = nullptr;

HINSTANCE g_resourceHandle = nullptr;

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), CLS_NO_SCHEMA, nullptr, nullptr, nullptr};
static const CClassRegistrar clsRegistrar_CObject(RUNTIME_CLASS(CObject));

CObject *CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr) return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *pBaseClass) const {
    for (const CRuntimeClass *p = this; p != nullptr; p = p->m_pBaseClass) {
        if (p == pBaseClass) return TRUE;
    }
    return FALSE;
}

BOOL CRuntimeClass::IsSerializable() const {
    return m_pfnCreateObject != nullptr && GetSchemaNumber() != CLS_NO_SCHEMA;
}

CRuntimeClass *CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    for (CRuntimeClass *p = g_firstClass; p != nullptr; p = p->m_pNextClass) {
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0) return p;
    }
    return nullptr;
}

void CRuntimeClass::Register(CRuntimeClass *pClass) {
    if (pClass == nullptr) return;
    for (CRuntimeClass *p = g_firstClass; p != nullptr; p = p->m_pNextClass) {
        if (p == pClass) return;
    }
    pClass->m_pNextClass = g_firstClass;
    g_firstClass = pClass;
}

CRuntimeClass *CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive &) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext &dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void *>(this) << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass *pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

CDumpContext afxDump;

void CDumpContext::OutputString(LPCSTR lpsz) {
    if (lpsz == nullptr) lpsz = "(null)";
    if (m_pFile != nullptr) {
        m_pFile->Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
    } else {
        OutputDebugStringA(lpsz);
    }
}

CDumpContext &CDumpContext::operator<<(LPCSTR lpsz) {
    OutputString(lpsz);
    return *this;
}

CDumpContext &CDumpContext::operator<<(const void *lp) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "$%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(lp)));
    OutputString(buf);
    return *this;
}

CDumpContext &CDumpContext::operator<<(const CObject *pOb) {
    if (pOb == nullptr) {
        OutputString("NULL");
    } else {
        pOb->Dump(*this);
    }
    return *this;
}

CDumpContext &CDumpContext::operator<<(const CObject &ob) { return *this << &ob; }

CDumpContext &CDumpContext::operator<<(BYTE by) { return *this << static_cast<UINT>(by); }

CDumpContext &CDumpContext::operator<<(WORD w) { return *this << static_cast<UINT>(w); }

CDumpContext &CDumpContext::operator<<(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    OutputString(buf);
    return *this;
}

CDumpContext &CDumpContext::operator<<(UINT u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", u);
    OutputString(buf);
    return *this;
}

CDumpContext &CDumpContext::operator<<(LONG l) { return *this << static_cast<int>(l); }

CDumpContext &CDumpContext::operator<<(DWORD dw) { return *this << static_cast<UINT>(dw); }

CDumpContext &CDumpContext::operator<<(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", d);
    OutputString(buf);
    return *this;
}

void CDumpContext::HexDump(LPCSTR lpszLine, const BYTE *pby, int nBytes, int nWidth) {
    if (nWidth <= 0) nWidth = 16;
    for (int i = 0; i < nBytes; i += nWidth) {
        OutputString(lpszLine);
        for (int j = i; j < nBytes && j < i + nWidth; ++j) {
            char buf[8];
            std::snprintf(buf, sizeof buf, " %02X", pby[j]);
            OutputString(buf);
        }
        OutputString("\n");
    }
}

HINSTANCE AfxGetResourceHandle() {
    if (g_resourceHandle != nullptr) return g_resourceHandle;
    HINSTANCE shared = UtilGetResourceModule();
    return shared != nullptr ? shared : GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_resourceHandle = hInstResource; }
