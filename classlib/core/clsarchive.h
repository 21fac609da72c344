/* CArchive: binary persistence of values and object graphs on a CFile.
 *
 * An archive either stores (writes) or loads (reads); it works through a buffer of its
 * own (the callers use 512 bytes) and leaves the file open. Errors of the archive's
 * own raise CArchiveException; errors of the file come through as CFileException.
 *
 * ==== Byte layout ====================================================================
 * Maps kept in containers are read by every later build: this layout never changes.
 * There is no header; every number is little-endian without padding.
 *
 *  BYTE, char                    1 byte
 *  WORD, short                   2 bytes
 *  LONG, DWORD, int, UINT        4 bytes
 *  LONGLONG, ULONGLONG           8 bytes
 *  float                         4 bytes, IEEE 754 single precision
 *  double                        8 bytes, IEEE 754 double precision
 *  POINT / SIZE                  two LONGs: x, y / cx, cy
 *  RECT                          four LONGs: left, top, right, bottom
 *
 *  String (CString, LPCSTR): a length prefix, then the characters without terminator:
 *      n < 0xFF                  BYTE n
 *      n < 0xFFFE                BYTE 0xFF, WORD n
 *      otherwise                 BYTE 0xFF, WORD 0xFFFF, DWORD n
 *    (a WORD 0xFFFE after the byte 0xFF is not a length: the reader rejects it)
 *
 *  Count (WriteCount / ReadCount), the element count of a collection:
 *      n < 0xFFFF                WORD n
 *      otherwise                 WORD 0xFFFF, DWORD n
 *
 *  Object reference (WriteObject / ReadObject, << and >> of object pointers): a WORD
 *  tag, then what the tag says.
 *      0x0000                    the null pointer; nothing follows
 *      0x0001 .. 0x7FFE          the object numbered n (n = tag); nothing follows
 *      0x7FFF                    big object number: DWORD n follows (any n >= 1; the
 *                                writer uses it for n >= 0x7FFF)
 *      0x8000                    new object of a class not yet met in this archive:
 *                                  WORD  schema: the class's schema number without the
 *                                        versionable flag; 0xFFFF for a class that is
 *                                        not serialisable
 *                                  WORD  m, the length of the class name, 1 .. 255
 *                                  m bytes of the class name (ASCII, no terminator)
 *                                then the object's own data (its Serialize)
 *      0x8001 .. 0xFFFE          new object of the class numbered c (c = tag - 0x8000),
 *                                then the object's own data
 *      0xFFFF                    new object, big class number: DWORD c follows (the
 *                                writer uses it for c >= 0x7FFF), then the object's data
 *
 *  Numbering: objects and classes are numbered separately, each from 1 in the order
 *  of first appearance. An object takes its number when its tag is written, before
 *  its data, so an object referring back to itself or to an object still being
 *  written (a cycle) writes the plain back-reference. A class takes its number when
 *  its 0x8000 record is written. MapObject numbers an object without writing it
 *  (reader and writer must call it in the same order). WriteClass alone writes the
 *  class part of a tag: 0x8000 with its record, 0x8000 + c, or 0xFFFF with DWORD c.
 *
 * ==== Reading ========================================================================
 * Every length, count and index read is checked before it is used: a number that
 * points past the data, to an object or class not yet numbered, a class that is not
 * registered or not creatable, an object of another class than the one asked for, or
 * a schema the class does not accept raises CArchiveException (endOfFile, badIndex,
 * badClass, badSchema). Nothing is allocated for more bytes than the file still holds
 * and nothing is read past its end.
 *
 * A class accepts the stored schema when it equals its own; a versionable class also
 * accepts an older one and its Serialize learns it from GetObjectSchema. A newer
 * schema is always refused (the layout is unknown to this program).
 *
 * Objects nest (an object's data holds further object references) at most
 * nMaxObjectDepth levels deep, when storing and when loading; deeper raises tooDeep
 * rather than exhausting the stack on a hostile archive.
 *
 * An object created by ReadObject whose Serialize raises an exception is deleted there
 * unless an object read under it met it by a back reference and outlives the failure
 * (was read whole): nothing else can point to it, since everything read before it was
 * complete before it existed. Its class's destructor frees exactly what the stopped
 * Serialize took (objects read whole that it keeps), nothing it did not. Neither its
 * number nor those of objects read under it name anything afterwards (badIndex), nor,
 * once an exception leaves the outermost ReadObject, those read before (the caller may
 * let them go). A kept object stays unreclaimed; no pointer is left dangling. */
#ifndef NORVA_CLSARCHIVE_H
#define NORVA_CLSARCHIVE_H

#include <windows.h>

#include <unordered_map>
#include <vector>

#include "classlib/core/clsexcept.h"
#include "classlib/core/clsfile.h"
#include "classlib/core/clsobject.h"
#include "classlib/core/clsstring.h"

class CDocument;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };
    enum { nMaxObjectDepth = 512 };

    /* nBufSize below 16 is raised to 16. lpBuf, when given, is used as the buffer and
     * must hold nBufSize bytes for the archive's life. */
    CArchive(CFile *pFile, UINT nMode, int nBufSize = 4096, void *lpBuf = nullptr);
    /* Flushes a storing archive that was not closed (unless bNoFlushOnDelete), but
     * swallows any error doing so: call Close to learn about it. */
    ~CArchive();

    CArchive(const CArchive &) = delete;
    CArchive &operator=(const CArchive &) = delete;

    BOOL IsLoading() const { return m_bLoading; }
    BOOL IsStoring() const { return !m_bLoading; }
    /* Loading: nothing read ahead is waiting. Storing: nothing waits to be written. */
    BOOL IsBufferEmpty() const { return m_bLoading ? m_lpBufCur == m_lpBufMax : m_lpBufCur == m_lpBufStart; }
    CFile *GetFile() const { return m_pFile; }

    /* While an object's Serialize runs under ReadObject: the schema stored for its
     * class. (UINT)-1 otherwise (and always when storing). */
    UINT GetObjectSchema() const { return m_nObjectSchema; }

    /* Storing: writes out the buffer. Loading: drops the buffer and moves the file
     * back to the archive's position, so the file continues where reading stopped. */
    void Flush();
    /* Flush, then detach from the file (which stays open). */
    void Close();
    /* Detach without flushing and without raising anything. */
    void Abort();

    /* Reads up to nMax bytes; fewer only at the end of the file. */
    UINT Read(void *lpBuf, UINT nMax);
    /* Reads exactly nCount bytes or raises endOfFile. */
    void ReadExact(void *lpBuf, UINT nCount);
    void Write(const void *lpBuf, UINT nMax);

    /* Raises endOfFile unless at least nBytes remain to be read. Used before
     * allocating for a count read from the archive. Does nothing when the file cannot
     * tell its length. */
    void EnsureReadable(ULONGLONG nBytes);
    /* The bytes that remain to be read, or (ULONGLONG)-1 when unknown. */
    ULONGLONG GetBytesRemaining() const;

    void WriteObject(const CObject *pOb);
    /* pClassRefRequested (may be null): the object read must be of that class or
     * derived from it. */
    CObject *ReadObject(const CRuntimeClass *pClassRefRequested);
    /* Loading: the Serialize running read pOb and keeps no pointer to it, so pOb,
     * when still being read, is not kept on that reader's account should its own
     * Serialize fail. */
    void NotKept(const CObject *pOb);
    void MapObject(const CObject *pOb);

    void WriteClass(const CRuntimeClass *pClassRef);
    /* Reads a class part; the schema stored with it goes to pSchema. */
    CRuntimeClass *ReadClass(const CRuntimeClass *pClassRefRequested = nullptr, UINT *pSchema = nullptr);
    void SerializeClass(const CRuntimeClass *pClassRef);

    void WriteCount(DWORD dwCount);
    /* The count read is checked against the remaining bytes, each element taking at
     * least nMinBytesPerItem (0 turns the check off). */
    DWORD ReadCount(UINT nMinBytesPerItem = 1);

    CArchive &operator<<(BYTE by);
    CArchive &operator<<(char ch);
    CArchive &operator<<(WORD w);
    CArchive &operator<<(short n);
    CArchive &operator<<(int n);
    CArchive &operator<<(UINT u);
    CArchive &operator<<(LONG l);
    CArchive &operator<<(DWORD dw);
    CArchive &operator<<(LONGLONG ll);
    CArchive &operator<<(ULONGLONG ull);
    CArchive &operator<<(float f);
    CArchive &operator<<(double d);
    CArchive &operator<<(const POINT &pt);
    CArchive &operator<<(const SIZE &size);
    CArchive &operator<<(const RECT &rect);
    CArchive &operator<<(const CString &str);
    CArchive &operator<<(LPCSTR lpsz);
    CArchive &operator<<(const CObject *pOb) {
        WriteObject(pOb);
        return *this;
    }
    /* Sizes must be explicit: a bool has no archive form. */
    CArchive &operator<<(bool) = delete;

    CArchive &operator>>(BYTE &by);
    CArchive &operator>>(char &ch);
    CArchive &operator>>(WORD &w);
    CArchive &operator>>(short &n);
    CArchive &operator>>(int &n);
    CArchive &operator>>(UINT &u);
    CArchive &operator>>(LONG &l);
    CArchive &operator>>(DWORD &dw);
    CArchive &operator>>(LONGLONG &ll);
    CArchive &operator>>(ULONGLONG &ull);
    CArchive &operator>>(float &f);
    CArchive &operator>>(double &d);
    CArchive &operator>>(POINT &pt);
    CArchive &operator>>(SIZE &size);
    CArchive &operator>>(RECT &rect);
    CArchive &operator>>(CString &str);
    CArchive &operator>>(CObject *&pOb) {
        pOb = ReadObject(nullptr);
        return *this;
    }
    CArchive &operator>>(const CObject *&pOb) {
        pOb = ReadObject(nullptr);
        return *this;
    }
    CArchive &operator>>(bool &) = delete;

    /* The document being stored or loaded, for objects that need it; set by the
     * caller. */
    CDocument *m_pDocument;

private:
    struct LoadedClass {
        CRuntimeClass *pClass;
        UINT nSchema;
    };

    void CheckLoading();
    void CheckStoring();
    [[noreturn]] void Fail(int cause) const;
    void FillBuffer();
    void FlushBuffer();
    void PutBytes(const void *p, UINT n);
    void GetBytes(void *p, UINT n);
    ULONGLONG GetUnsigned(int nBytes);
    void PutUnsigned(ULONGLONG v, int nBytes);
    void WriteClassPart(const CRuntimeClass *pClassRef);
    const LoadedClass &ReadClassPart(WORD wTag);

    CFile *m_pFile;
    BOOL m_bLoading;
    BOOL m_bNoFlushOnDelete;
    BOOL m_bClosed;

    std::vector<BYTE> m_ownBuffer;
    BYTE *m_lpBufStart;
    BYTE *m_lpBufCur;
    BYTE *m_lpBufMax;
    UINT m_nBufSize;

    /* Loading: where the file stands and where it ends, for the remaining-bytes
     * checks; unknown when the file cannot tell. */
    BOOL m_bSizeKnown;
    ULONGLONG m_nFilePos;
    ULONGLONG m_nFileEnd;

    UINT m_nObjectSchema;
    int m_nDepth;
    /* References read and objects mapped while loading: unchanged over a Serialize,
     * nobody read under that object can have met it again. */
    DWORD m_nReferencesRead;

    /* Loading: each object whose Serialize is running, with its depth, the depth of the
     * deepest reader still being read that met it by a back reference (0: none), and
     * whether a reader that outlives a failure may hold it. */
    struct ObjectBeingRead {
        int depth;
        int reader;
        bool held;
        /* Its reader at readerDepth ends without keeping it: it passes to the reader above
         * that one when that reader lies below it, else to none. */
        void PassUpFrom(int readerDepth) { reader = readerDepth - 1 > depth ? readerDepth - 1 : 0; }
    };
    std::unordered_map<const CObject *, ObjectBeingRead> m_objectsBeingRead;

    std::unordered_map<const CObject *, DWORD> m_storedObjects;
    std::unordered_map<const CRuntimeClass *, DWORD> m_storedClasses;
    std::vector<CObject *> m_loadedObjects;
    std::vector<LoadedClass> m_loadedClasses;
};

#endif
