/* Run-time class records and the common base of the class library's objects.
 *
 * Every class that wants its name, its base and dynamic creation known at run time
 * declares a static CRuntimeClass record with the DECLARE_ and IMPLEMENT_ macros below.
 * The records are plain aggregates (constant-initialised, so no static-order trouble)
 * and the IMPLEMENT_ macros also enter them in a process-wide registry by name, which
 * is how an archive finds the class of an object it reads.
 *
 * Schema numbers: the low 16 bits are the version of the class's archive layout. A
 * class that can still read the layouts of its older versions ORs in
 * VERSIONABLE_SCHEMA; its Serialize then asks CArchive::GetObjectSchema which version
 * it is reading. Classes declared only dynamic or creatable carry CLS_NO_SCHEMA and
 * cannot be created by an archive. */
#ifndef NORVA_CLSOBJECT_H
#define NORVA_CLSOBJECT_H

#include <windows.h>

class CObject;
class CArchive;
class CDumpContext;
class CFile;

#define VERSIONABLE_SCHEMA 0x80000000u
#define CLS_NO_SCHEMA 0xFFFFu

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // CLS_NO_SCHEMA when not serialisable
    CObject *(*m_pfnCreateObject)();  // null when not dynamically creatable
    CRuntimeClass *m_pBaseClass;      // null only for CObject
    CRuntimeClass *m_pNextClass;      // registry chain; set by Register

    /* A new object of the class, or null when the class is not creatable. Allocation
     * failure raises CMemoryException. */
    CObject *CreateObject() const;
    /* True for the class itself and every class derived from pBaseClass. */
    BOOL IsDerivedFrom(const CRuntimeClass *pBaseClass) const;
    /* Creatable and given a schema: an archive can store and recreate its objects. */
    BOOL IsSerializable() const;
    BOOL IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    UINT GetSchemaNumber() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }

    /* The registered class of that exact (case-sensitive) name, or null. */
    static CRuntimeClass *FromName(LPCSTR lpszClassName);
    /* Enters a record in the registry; done by the IMPLEMENT_ macros. A record is
     * entered once however often this is called. */
    static void Register(CRuntimeClass *pClass);
};

struct CClassRegistrar {
    explicit CClassRegistrar(CRuntimeClass *pClass) { CRuntimeClass::Register(pClass); }
};

class CObject {
public:
    virtual CRuntimeClass *GetRuntimeClass() const;
    virtual ~CObject() = default;
    /* Writes or reads the object's own data; CObject has none. */
    virtual void Serialize(CArchive &ar);
    /* Diagnostic hooks: a consistency check and a readable dump of the members. */
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext &dc) const;

    BOOL IsKindOf(const CRuntimeClass *pClass) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject &) = default;
    CObject &operator=(const CObject &) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

/* Exact-class test: run-time class records are unique, so pointers compare. */
inline BOOL IsExactClass(const CObject *pOb, const CRuntimeClass *pClass) {
    return pOb != nullptr && pOb->GetRuntimeClass() == pClass;
}

#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject *CreateObject();

/* The friend reading operator reads an object with a check that it is of this class
 * (or derived), raising CArchiveException badClass otherwise. */
#define DECLARE_SERIAL(class_name) \
    DECLARE_DYNCREATE(class_name)  \
    friend CArchive &operator>>(CArchive &ar, class_name *&pOb);

#define CLS_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                        \
    CRuntimeClass class_name::class##class_name = {                                                     \
        #class_name, sizeof(class_name), (wSchema), (pfnNew), RUNTIME_CLASS(base_class_name), nullptr}; \
    static const CClassRegistrar clsRegistrar_##class_name(RUNTIME_CLASS(class_name));                  \
    CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    CLS_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, CLS_NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
    CObject *class_name::CreateObject() { return new class_name; } \
    CLS_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, CLS_NO_SCHEMA, &class_name::CreateObject)

/* Needs the full CArchive: include clsarchive.h (or classlib.h) where it is used. */
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                  \
    CObject *class_name::CreateObject() { return new class_name; }                              \
    CLS_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, &class_name::CreateObject) \
    [[maybe_unused]] CArchive &operator>>(CArchive &ar, class_name *&pOb) {                     \
        pOb = static_cast<class_name *>(ar.ReadObject(RUNTIME_CLASS(class_name)));              \
        return ar;                                                                              \
    }

/* A new object of pClass when that class is creatable and derived from pBaseClass;
 * else null (an object of another kind is deleted again). Null pClass gives null. */
CObject *ClsCreateObjectOf(const CRuntimeClass *pClass, const CRuntimeClass *pBaseClass);

/* Diagnostic output for Dump: to the debugger (the default context, afxDump) or to a
 * file. */
class CDumpContext {
public:
    explicit CDumpContext(CFile *pFile = nullptr) : m_pFile(pFile) {}

    int GetDepth() const { return m_nDepth; }
    void SetDepth(int nNewDepth) { m_nDepth = nNewDepth; }

    CDumpContext &operator<<(LPCSTR lpsz);
    CDumpContext &operator<<(const void *lp);
    CDumpContext &operator<<(const CObject *pOb);
    CDumpContext &operator<<(const CObject &ob);
    CDumpContext &operator<<(BYTE by);
    CDumpContext &operator<<(WORD w);
    CDumpContext &operator<<(int n);
    CDumpContext &operator<<(UINT u);
    CDumpContext &operator<<(LONG l);
    CDumpContext &operator<<(DWORD dw);
    CDumpContext &operator<<(double d);
    /* Lines of nWidth bytes in hexadecimal, each starting with lpszLine. */
    void HexDump(LPCSTR lpszLine, const BYTE *pby, int nBytes, int nWidth);
    void Flush() {}

private:
    void OutputString(LPCSTR lpsz);
    CFile *m_pFile;
    int m_nDepth = 0;
};

extern CDumpContext afxDump;

/* The module that the class library loads strings (and its callers dialogs and
 * menus) from: the one set here; while none is set, the shared services' resource
 * module (UtilGetResourceModule); while neither is set, the program's own module.
 * AfxSetResourceHandle(nullptr) returns to that default. */
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

#endif
