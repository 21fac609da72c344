/*
 * Links the class records into one chain through m_pNextClass and answers type questions by
 * walking pointers. Static registrars push records onto that chain, FromName searches it by name,
 * and IsDerivedFrom follows a separate chain of base pointers up to CObject. The object methods
 * reach their record through the virtual GetRuntimeClass, so they answer for the actual class.
 * Dump output passes through the stream operators, which turn values into text and end in
 * OutputString. The module handle for resources is also held here.
 */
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

// Null means that no module was set and AfxGetResourceHandle works out the default.
HINSTANCE g_resourceHandle = nullptr;

}  // namespace

// The null base pointer ends each walk in IsDerivedFrom; the null creation pointer makes a plain
// CObject not creatable.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), CLS_NO_SCHEMA, nullptr, nullptr, nullptr};
static const CClassRegistrar clsRegistrar_CObject(RUNTIME_CLASS(CObject));

CObject *CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr) return nullptr;
    try {
        // Besides the object's own memory, this covers allocations made by its constructor.
        return m_pfnCreateObject();
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
}

CObject *ClsCreateObjectOf(const CRuntimeClass *pClass, const CRuntimeClass *pBaseClass) {
    if (pClass == nullptr) return nullptr;
    CObject *pObject = pClass->CreateObject();
    // The null test must come first, as IsKindOf is called through the object.
    if (pObject == nullptr || pObject->IsKindOf(pBaseClass)) return pObject;
    delete pObject;
    return nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *pBaseClass) const {
    // Records are compared by address, not by name. A null pBaseClass gives FALSE, because the
    // loop ends before p could equal it.
    for (const CRuntimeClass *p = this; p != nullptr; p = p->m_pBaseClass) {
        if (p == pBaseClass) return TRUE;
    }
    return FALSE;
}

BOOL CRuntimeClass::IsSerializable() const {
    // The schema is compared without its VERSIONABLE_SCHEMA bit, so 0x80000001 counts as schema 1.
    return m_pfnCreateObject != nullptr && GetSchemaNumber() != CLS_NO_SCHEMA;
}

CRuntimeClass *CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    // The newest record is at the head, so of two classes with the same name the one registered
    // last is found.
    for (CRuntimeClass *p = g_firstClass; p != nullptr; p = p->m_pNextClass) {
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0) return p;
    }
    return nullptr;
}

void CRuntimeClass::Register(CRuntimeClass *pClass) {
    if (pClass == nullptr) return;
    // Entering the head record twice would make it point to itself, and searches for an unknown
    // name would not end.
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

namespace {

// One number as the dump writes it.
struct Formatted {
    template <class T>
    Formatted(const char *lpszFormat, T value) {
        // Longer results are cut to 39 characters and the terminator. The text lives in the
        // temporary object, so it must be used within the same expression.
        std::snprintf(text, sizeof text, lpszFormat, value);
    }
    char text[40];
};

}  // namespace

void CDumpContext::OutputString(LPCSTR lpsz) {
    if (lpsz == nullptr) lpsz = "(null)";
    if (m_pFile != nullptr) {
        // The length leaves out the terminator, so successive pieces join up in the file.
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
    return *this << Formatted("$%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(lp))).text;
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

CDumpContext &CDumpContext::operator<<(int n) { return *this << Formatted("%d", n).text; }

CDumpContext &CDumpContext::operator<<(UINT u) { return *this << Formatted("%u", u).text; }

CDumpContext &CDumpContext::operator<<(LONG l) { return *this << static_cast<int>(l); }

CDumpContext &CDumpContext::operator<<(DWORD dw) { return *this << static_cast<UINT>(dw); }

CDumpContext &CDumpContext::operator<<(double d) { return *this << Formatted("%g", d).text; }

void CDumpContext::HexDump(LPCSTR lpszLine, const BYTE *pby, int nBytes, int nWidth) {
    if (nWidth <= 0) nWidth = 16;
    // With 20 bytes and a width of 16, this writes one line of 16 bytes and one of 4.
    for (int i = 0; i < nBytes; i += nWidth) {
        OutputString(lpszLine);
        for (int j = i; j < nBytes && j < i + nWidth; ++j) OutputString(Formatted(" %02X", pby[j]).text);
        OutputString("\n");
    }
}

HINSTANCE AfxGetResourceHandle() {
    if (g_resourceHandle != nullptr) return g_resourceHandle;
    // The default is looked up on each call and not stored, so a resource module that appears
    // later is still picked up.
    HINSTANCE shared = UtilGetResourceModule();
    return shared != nullptr ? shared : GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_resourceHandle = hInstResource; }
