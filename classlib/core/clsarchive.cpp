/*
 * Moves values, strings and linked objects between memory and a CFile through one buffer, whose
 * three pointers serve both directions. Numbers funnel into GetUnsigned or PutUnsigned, which
 * check the direction and pass the bytes to GetBytes or PutBytes. Object references add numbering
 * on top: the storing maps and the loading vectors must grow in the same order, or a number in the
 * file would name a different object or class. ReadObject also tracks which objects are half read
 * and who has met them, to decide whether one whose Serialize raises can be deleted.
 */
#include "classlib/core/clsarchive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

// Tags below 0x8000 concern object numbers and tags from 0x8000 up concern classes, so the readers
// can branch on one comparison with kNewClassTag.
const WORD kNullTag = 0x0000;
const WORD kBigObjectTag = 0x7FFF;
const WORD kNewClassTag = 0x8000;
const WORD kBigClassTag = 0xFFFF;
// Limits object and class numbers alike: 0x7FFF as an object tag would collide with kBigObjectTag,
// and 0x8000 + 0x7FFF gives 0xFFFF, which is kBigClassTag.
const DWORD kMaxSmallIndex = 0x7FFE;
const UINT kMaxClassName = 255;
const UINT kStringChunk = 65536;

}  // namespace

CArchive::CArchive(CFile *pFile, UINT nMode, int nBufSize, void *lpBuf)
    : m_pDocument(nullptr),
      m_pFile(pFile),
      m_bLoading((nMode & load) != 0),
      m_bNoFlushOnDelete((nMode & bNoFlushOnDelete) != 0),
      m_bClosed(FALSE),
      m_lpBufStart(nullptr),
      m_lpBufCur(nullptr),
      m_lpBufMax(nullptr),
      m_nBufSize(nBufSize < 16 ? 16u : static_cast<UINT>(nBufSize)),
      m_bSizeKnown(FALSE),
      m_nFilePos(0),
      m_nFileEnd(0),
      m_nObjectSchema(static_cast<UINT>(-1)),
      m_nDepth(0),
      m_nReferencesRead(0) {
    if (pFile == nullptr) AfxThrowArchiveException(CArchiveException::genericException);
    // A caller's buffer of fewer than 16 bytes is ignored and a 16-byte one is allocated instead,
    // because m_nBufSize has already been raised and would overrun it.
    if (lpBuf != nullptr && nBufSize >= 16) {
        m_lpBufStart = static_cast<BYTE *>(lpBuf);
    } else {
        try {
            m_ownBuffer.resize(m_nBufSize);
        } catch (const std::bad_alloc &) {
            AfxThrowMemoryException();
        }
        m_lpBufStart = m_ownBuffer.data();
    }
    m_lpBufCur = m_lpBufStart;
    // When loading, m_lpBufMax ends the bytes held, so it starts equal to m_lpBufCur and the first
    // read fills the buffer. When storing, it ends the room, so the whole buffer starts out free.
    m_lpBufMax = m_bLoading ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    if (m_bLoading) {
        try {
            // Both figures are taken once. Afterwards m_nFilePos follows only the archive's own
            // reads and seeks, so moving or growing the file from outside during loading would
            // falsify GetBytesRemaining.
            m_nFilePos = m_pFile->GetPosition();
            m_nFileEnd = m_pFile->GetLength();
            m_bSizeKnown = TRUE;
        } catch (const CException &) {
            m_bSizeKnown = FALSE;  // a file that cannot tell: reads stay chunked
        }
    }
}

CArchive::~CArchive() {
    if (m_bClosed) return;
    if (!m_bLoading && !m_bNoFlushOnDelete) {
        // An exception leaving a destructor would normally end the program, so it stops here;
        // Abort then detaches whether or not the write worked.
        try {
            FlushBuffer();
        } catch (...) {
        }
    }
    Abort();
}

void CArchive::Fail(int cause) const {
    CString name;
    if (m_pFile != nullptr) name = m_pFile->GetFilePath();
    throw CArchiveException(cause, name.IsEmpty() ? nullptr : static_cast<LPCSTR>(name));
}

void CArchive::CheckLoading() {
    // Close and Abort leave m_pFile null, so use of a finished archive ends here instead of
    // dereferencing it.
    if (m_pFile == nullptr) Fail(CArchiveException::genericException);
    if (!m_bLoading) Fail(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() {
    if (m_pFile == nullptr) Fail(CArchiveException::genericException);
    if (m_bLoading) Fail(CArchiveException::readOnly);
}

/* ---- buffer ---- */

void CArchive::FillBuffer() {
    // Overwrites the buffer from its start, so it may run only when the bytes held are used up.
    // When the file gives 0 bytes, current and end coincide, which Read takes as the end of the
    // data.
    UINT got = m_pFile->Read(m_lpBufStart, m_nBufSize);
    m_nFilePos += got;
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + got;
}

void CArchive::FlushBuffer() {
    if (m_lpBufCur > m_lpBufStart) {
        UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
        // The buffer is marked empty before the write, so if Write raises, a later flush does not
        // send the same bytes a second time.
        m_lpBufCur = m_lpBufStart;
        m_pFile->Write(m_lpBufStart, n);
    }
}

void CArchive::Flush() {
    if (m_pFile == nullptr) return;
    if (!m_bLoading) {
        FlushBuffer();
        return;
    }
    // With 512 bytes buffered and 100 consumed, 412 are unread: the buffer is emptied and the file
    // moves back by 412.
    UINT unread = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
    if (unread > 0) {
        try {
            m_pFile->Seek(-static_cast<LONG>(unread), CFile::current);
            // Follows the Seek so that a failed one leaves the count matching the file's unchanged
            // position. After a successful one the bytes taken out of the buffer count as still in
            // the file, and GetBytesRemaining gives the same result as before.
            m_nFilePos -= unread;
        } catch (const CException &) {
            // a file that cannot seek keeps its position after the buffered bytes
        }
    }
}

void CArchive::Close() {
    if (m_bClosed) return;
    try {
        Flush();
    } catch (...) {
        // Detaches before the error goes on, so the destructor finds the archive closed and does
        // not try to write again.
        Abort();
        throw;
    }
    m_pFile = nullptr;
    m_bClosed = TRUE;
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_bClosed = TRUE;
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
}

UINT CArchive::Read(void *lpBuf, UINT nMax) {
    CheckLoading();
    BYTE *dst = static_cast<BYTE *>(lpBuf);
    UINT total = 0;
    // Takes what is buffered first, then refills or goes to the file for the rest. With a 512-byte
    // buffer holding 100 bytes, a request for 200 copies 100, refills and copies 100 more; a
    // request for 1000 copies 100 and reads 900 directly.
    while (nMax > 0) {
        UINT avail = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (avail > 0) {
            UINT k = avail < nMax ? avail : nMax;
            std::memcpy(dst, m_lpBufCur, k);
            m_lpBufCur += k;
            dst += k;
            nMax -= k;
            total += k;
            continue;
        }
        // Reached only with an empty buffer, so bypassing it cannot skip bytes that come earlier
        // in the file.
        if (nMax >= m_nBufSize) {  // large blocks go straight from the file
            UINT got = m_pFile->Read(dst, nMax);
            m_nFilePos += got;
            if (got == 0) break;
            dst += got;
            nMax -= got;
            total += got;
            continue;
        }
        FillBuffer();
        if (m_lpBufMax == m_lpBufCur) break;
    }
    return total;
}

void CArchive::ReadExact(void *lpBuf, UINT nCount) {
    if (Read(lpBuf, nCount) != nCount) Fail(CArchiveException::endOfFile);
}

void CArchive::GetBytes(void *p, UINT n) {
    // The file and direction tests matter: in a storing archive the same pointer difference is
    // free room, not data. Anything that fails the test goes to ReadExact, where Read raises the
    // fitting exception or refills.
    if (static_cast<UINT>(m_lpBufMax - m_lpBufCur) >= n && m_pFile != nullptr && m_bLoading) {
        std::memcpy(p, m_lpBufCur, n);
        m_lpBufCur += n;
        return;
    }
    ReadExact(p, n);
}

void CArchive::Write(const void *lpBuf, UINT nMax) {
    CheckStoring();
    PutBytes(lpBuf, nMax);
}

void CArchive::PutBytes(const void *p, UINT n) {
    const BYTE *src = static_cast<const BYTE *>(p);
    // Needs an attached, storing archive, which callers establish through CheckStoring: after
    // Abort there is no room and flushing makes none, so the loop would not end. With 500 of 512
    // bytes used, 1000 new bytes fill the last 12, force a flush, and the remaining 988 go
    // directly to the file.
    while (n > 0) {
        UINT space = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (space == 0) {
            FlushBuffer();
            continue;
        }
        // A direct write is allowed only while the buffer is empty; otherwise these bytes would
        // reach the file ahead of older ones still waiting.
        if (m_lpBufCur == m_lpBufStart && n >= m_nBufSize) {
            m_pFile->Write(src, n);
            return;
        }
        UINT k = space < n ? space : n;
        std::memcpy(m_lpBufCur, src, k);
        m_lpBufCur += k;
        src += k;
        n -= k;
    }
}

ULONGLONG CArchive::GetUnsigned(int nBytes) {
    CheckLoading();
    BYTE b[8];
    GetBytes(b, static_cast<UINT>(nBytes));
    ULONGLONG v = 0;
    // Starts from the last byte, the most significant one: 34 12 becomes 0x12, then 0x1234.
    // Working by shifts keeps the result independent of the machine's byte order. nBytes must not
    // exceed the 8 bytes of b.
    for (int i = nBytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

void CArchive::PutUnsigned(ULONGLONG v, int nBytes) {
    CheckStoring();
    BYTE b[8];
    for (int i = 0; i < nBytes; ++i) {
        b[i] = static_cast<BYTE>(v & 0xFF);
        v >>= 8;
    }
    PutBytes(b, static_cast<UINT>(nBytes));
}

ULONGLONG CArchive::GetBytesRemaining() const {
    if (!m_bSizeKnown || !m_bLoading) return static_cast<ULONGLONG>(-1);
    // Bytes read ahead have left the file but not the archive, so both parts count. For a
    // 1000-byte file with 512 read and 12 of them consumed, 488 + 500 = 988 remain.
    ULONGLONG inFile = m_nFileEnd > m_nFilePos ? m_nFileEnd - m_nFilePos : 0;
    return inFile + static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
}

void CArchive::EnsureReadable(ULONGLONG nBytes) {
    CheckLoading();
    if (m_bSizeKnown && nBytes > GetBytesRemaining()) Fail(CArchiveException::endOfFile);
}

/* ---- values ---- */

CArchive &CArchive::operator<<(BYTE by) {
    PutUnsigned(by, 1);
    return *this;
}
CArchive &CArchive::operator<<(char ch) {
    PutUnsigned(static_cast<BYTE>(ch), 1);
    return *this;
}
CArchive &CArchive::operator<<(WORD w) {
    PutUnsigned(w, 2);
    return *this;
}
CArchive &CArchive::operator<<(short n) {
    // Negative numbers travel as two's complement: -2 becomes 0xFFFE, stored as FE FF, and the
    // matching operator>> casts it back through WORD to -2.
    PutUnsigned(static_cast<WORD>(n), 2);
    return *this;
}
CArchive &CArchive::operator<<(int n) {
    PutUnsigned(static_cast<DWORD>(n), 4);
    return *this;
}
CArchive &CArchive::operator<<(UINT u) {
    PutUnsigned(u, 4);
    return *this;
}
CArchive &CArchive::operator<<(LONG l) {
    PutUnsigned(static_cast<DWORD>(l), 4);
    return *this;
}
CArchive &CArchive::operator<<(DWORD dw) {
    PutUnsigned(dw, 4);
    return *this;
}
CArchive &CArchive::operator<<(LONGLONG ll) {
    PutUnsigned(static_cast<ULONGLONG>(ll), 8);
    return *this;
}
CArchive &CArchive::operator<<(ULONGLONG ull) {
    PutUnsigned(ull, 8);
    return *this;
}
CArchive &CArchive::operator<<(float f) {
    static_assert(sizeof(float) == 4, "IEEE single");
    DWORD bits;
    // Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    PutUnsigned(bits, 4);
    return *this;
}
CArchive &CArchive::operator<<(double d) {
    static_assert(sizeof(double) == 8, "IEEE double");
    ULONGLONG bits;
    std::memcpy(&bits, &d, 8);
    PutUnsigned(bits, 8);
    return *this;
}
CArchive &CArchive::operator<<(const POINT &pt) { return *this << pt.x << pt.y; }
CArchive &CArchive::operator<<(const SIZE &size) { return *this << size.cx << size.cy; }
CArchive &CArchive::operator<<(const RECT &rect) {
    return *this << rect.left << rect.top << rect.right << rect.bottom;
}

// The argument is assigned only after GetUnsigned has returned, so a failed read leaves it
// unchanged. The number operators below share this; POINT, SIZE and RECT are filled field by field
// and can be left partly read.
CArchive &CArchive::operator>>(BYTE &by) {
    by = static_cast<BYTE>(GetUnsigned(1));
    return *this;
}
CArchive &CArchive::operator>>(char &ch) {
    ch = static_cast<char>(GetUnsigned(1));
    return *this;
}
CArchive &CArchive::operator>>(WORD &w) {
    w = static_cast<WORD>(GetUnsigned(2));
    return *this;
}
CArchive &CArchive::operator>>(short &n) {
    n = static_cast<short>(static_cast<WORD>(GetUnsigned(2)));
    return *this;
}
CArchive &CArchive::operator>>(int &n) {
    n = static_cast<int>(static_cast<DWORD>(GetUnsigned(4)));
    return *this;
}
CArchive &CArchive::operator>>(UINT &u) {
    u = static_cast<UINT>(GetUnsigned(4));
    return *this;
}
CArchive &CArchive::operator>>(LONG &l) {
    l = static_cast<LONG>(static_cast<DWORD>(GetUnsigned(4)));
    return *this;
}
CArchive &CArchive::operator>>(DWORD &dw) {
    dw = static_cast<DWORD>(GetUnsigned(4));
    return *this;
}
CArchive &CArchive::operator>>(LONGLONG &ll) {
    ll = static_cast<LONGLONG>(GetUnsigned(8));
    return *this;
}
CArchive &CArchive::operator>>(ULONGLONG &ull) {
    ull = GetUnsigned(8);
    return *this;
}
CArchive &CArchive::operator>>(float &f) {
    DWORD bits = static_cast<DWORD>(GetUnsigned(4));
    std::memcpy(&f, &bits, 4);
    return *this;
}
CArchive &CArchive::operator>>(double &d) {
    ULONGLONG bits = GetUnsigned(8);
    std::memcpy(&d, &bits, 8);
    return *this;
}
CArchive &CArchive::operator>>(POINT &pt) { return *this >> pt.x >> pt.y; }
CArchive &CArchive::operator>>(SIZE &size) { return *this >> size.cx >> size.cy; }
CArchive &CArchive::operator>>(RECT &rect) {
    return *this >> rect.left >> rect.top >> rect.right >> rect.bottom;
}

/* ---- strings ---- */

CArchive &CArchive::operator<<(const CString &str) {
    CheckStoring();
    DWORD n = static_cast<DWORD>(str.GetLength());
    // A length of 254 is stored as FE, 255 as FF FF 00, and 65534 as FF FF FF FE FF 00 00. The
    // last takes the long form because the reader refuses 0xFFFE as a WORD length.
    if (n < 0xFF) {
        PutUnsigned(n, 1);
    } else if (n < 0xFFFE) {
        PutUnsigned(0xFF, 1);
        PutUnsigned(n, 2);
    } else {
        PutUnsigned(0xFF, 1);
        PutUnsigned(0xFFFF, 2);
        PutUnsigned(n, 4);
    }
    PutBytes(static_cast<LPCSTR>(str), n);
    return *this;
}

// A null pointer is stored like an empty string, so the two cannot be told apart on loading.
CArchive &CArchive::operator<<(LPCSTR lpsz) { return *this << CString(lpsz != nullptr ? lpsz : ""); }

CArchive &CArchive::operator>>(CString &str) {
    DWORD n = static_cast<DWORD>(GetUnsigned(1));
    if (n == 0xFF) {
        n = static_cast<DWORD>(GetUnsigned(2));
        if (n == 0xFFFF) {
            n = static_cast<DWORD>(GetUnsigned(4));
        } else if (n == 0xFFFE) {
            Fail(CArchiveException::genericException);
        }
    }
    EnsureReadable(n);
    // Matters when the file size is unknown and EnsureReadable lets any length pass:
    // GetBufferSetLength takes an int, which a larger n would turn negative.
    if (n > static_cast<DWORD>(INT_MAX)) Fail(CArchiveException::endOfFile);
    /* Taken in pieces so that a length the file cannot back is found out before it
     * has cost more memory than the bytes actually there. */
    CString text;
    DWORD done = 0;
    while (done < n) {
        DWORD k = n - done < kStringChunk ? n - done : kStringChunk;
        // The pointer is fetched anew for each piece, since growing the string may move its
        // characters. A length of 150000 is read as 65536, 65536 and 18928 bytes.
        LPSTR p = text.GetBufferSetLength(static_cast<int>(done + k));
        GetBytes(p + done, k);
        done += k;
    }
    // The caller's string is replaced only once the whole text has arrived, so an exception above
    // leaves it as it was.
    str = std::move(text);
    return *this;
}

/* ---- counts ---- */

void CArchive::WriteCount(DWORD dwCount) {
    // 65534 is stored as FE FF, while 65535 must take the long form, FF FF FF FF 00 00, because
    // its WORD is the marker itself.
    if (dwCount < 0xFFFF) {
        PutUnsigned(dwCount, 2);
    } else {
        PutUnsigned(0xFFFF, 2);
        PutUnsigned(dwCount, 4);
    }
}

DWORD CArchive::ReadCount(UINT nMinBytesPerItem) {
    DWORD n = static_cast<DWORD>(GetUnsigned(2));
    if (n == 0xFFFF) n = static_cast<DWORD>(GetUnsigned(4));
    // Widened before multiplying so the product cannot wrap: 0x40000000 items of 8 bytes would
    // come to 0 in 32 bits and pass the check.
    if (nMinBytesPerItem > 0) EnsureReadable(static_cast<ULONGLONG>(n) * nMinBytesPerItem);
    return n;
}

/* ---- classes and objects ---- */

void CArchive::WriteClassPart(const CRuntimeClass *pClassRef) {
    // Classes are told apart by the address of their CRuntimeClass. The third class met again is
    // written as 0x8003, without its name or schema.
    auto found = m_storedClasses.find(pClassRef);
    if (found != m_storedClasses.end()) {
        DWORD c = found->second;
        if (c <= kMaxSmallIndex) {
            PutUnsigned(kNewClassTag + c, 2);
        } else {
            PutUnsigned(kBigClassTag, 2);
            PutUnsigned(c, 4);
        }
        return;
    }
    size_t len = pClassRef->m_lpszClassName != nullptr ? std::strlen(pClassRef->m_lpszClassName) : 0;
    // Name and schema are checked before the first byte goes out, so a refused class leaves no
    // partial record behind.
    if (len == 0 || len > kMaxClassName) Fail(CArchiveException::badClass);
    UINT schema = pClassRef->GetSchemaNumber();
    if (schema > 0xFFFF) Fail(CArchiveException::badSchema);
    PutUnsigned(kNewClassTag, 2);
    PutUnsigned(schema, 2);
    PutUnsigned(len, 2);
    PutBytes(pClassRef->m_lpszClassName, static_cast<UINT>(len));
    try {
        // Numbered only after its record is written, as ReadClassPart numbers it only after
        // reading one; size() + 1 makes the first number 1.
        m_storedClasses.emplace(pClassRef, static_cast<DWORD>(m_storedClasses.size() + 1));
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
}

const CArchive::LoadedClass &CArchive::ReadClassPart(WORD wTag) {
    // Expects a tag of at least 0x8000, which both callers check first. The reference returned
    // points into m_loadedClasses and is invalid once another class is added, so callers copy the
    // entry before reading on.
    if (wTag == kNewClassTag) {
        UINT schema = static_cast<UINT>(GetUnsigned(2));
        UINT len = static_cast<UINT>(GetUnsigned(2));
        if (len == 0 || len > kMaxClassName) Fail(CArchiveException::badClass);
        char name[kMaxClassName + 1];
        GetBytes(name, len);
        name[len] = '\0';
        // A zero byte inside the name would cut it short for FromName and could match a different
        // class from the one the full length spells.
        if (std::memchr(name, '\0', len) != nullptr) Fail(CArchiveException::badClass);
        CRuntimeClass *pClass = CRuntimeClass::FromName(name);
        if (pClass == nullptr) Fail(CArchiveException::badClass);
        UINT own = pClass->GetSchemaNumber();
        // With an own schema of 3, a versionable class accepts 2 and 3 but not 4; a class that is
        // not versionable accepts only 3.
        if (schema != own && (!pClass->IsVersionable() || schema == CLS_NO_SCHEMA || schema > own)) {
            Fail(CArchiveException::badSchema);
        }
        try {
            m_loadedClasses.push_back(LoadedClass{pClass, schema});
        } catch (const std::bad_alloc &) {
            AfxThrowMemoryException();
        }
        return m_loadedClasses.back();
    }
    DWORD c =
        wTag == kBigClassTag ? static_cast<DWORD>(GetUnsigned(4)) : static_cast<DWORD>(wTag - kNewClassTag);
    if (c == 0 || c > m_loadedClasses.size()) Fail(CArchiveException::badIndex);
    return m_loadedClasses[c - 1];
}

void CArchive::WriteClass(const CRuntimeClass *pClassRef) {
    CheckStoring();
    if (pClassRef == nullptr) Fail(CArchiveException::badClass);
    WriteClassPart(pClassRef);
}

CRuntimeClass *CArchive::ReadClass(const CRuntimeClass *pClassRefRequested, UINT *pSchema) {
    WORD tag = static_cast<WORD>(GetUnsigned(2));
    if (tag < kNewClassTag) Fail(CArchiveException::badClass);
    LoadedClass cls = ReadClassPart(tag);
    if (pClassRefRequested != nullptr && !cls.pClass->IsDerivedFrom(pClassRefRequested)) {
        Fail(CArchiveException::badClass);
    }
    if (pSchema != nullptr) *pSchema = cls.nSchema;
    return cls.pClass;
}

void CArchive::SerializeClass(const CRuntimeClass *pClassRef) {
    // Loading is less strict than storing: ReadClass also accepts a class derived from pClassRef,
    // and a null pClassRef accepts any class, whereas WriteClass refuses null.
    if (IsStoring()) {
        WriteClass(pClassRef);
    } else {
        ReadClass(pClassRef);
    }
}

void CArchive::NotKept(const CObject *pOb) {
    auto reading = m_objectsBeingRead.find(pOb);
    // Only a mark left by the Serialize now running may be withdrawn; one left by a reader at
    // another depth stays.
    if (reading == m_objectsBeingRead.end() || reading->second.reader != m_nDepth) return;
    // As when this reader fails: the object above it may still have met it.
    reading->second.PassUpFrom(m_nDepth);
}

void CArchive::MapObject(const CObject *pOb) {
    if (pOb == nullptr) return;
    try {
        if (m_bLoading) {
            // Counts as a reference so that settle in ReadObject does not take its shortcut after
            // a Serialize that only mapped objects.
            ++m_nReferencesRead;
            CObject *p = const_cast<CObject *>(pOb);
            // A repeated object keeps its first number, just as the storing branch does, or the
            // numbers of later objects would drift apart. The search is linear, so its cost grows
            // with the number of objects loaded.
            if (std::find(m_loadedObjects.begin(), m_loadedObjects.end(), p) == m_loadedObjects.end()) {
                m_loadedObjects.push_back(p);
            }
        } else if (m_storedObjects.find(pOb) == m_storedObjects.end()) {
            m_storedObjects.emplace(pOb, static_cast<DWORD>(m_storedObjects.size() + 1));
        }
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
}

void CArchive::WriteObject(const CObject *pOb) {
    CheckStoring();
    if (pOb == nullptr) {
        PutUnsigned(kNullTag, 2);
        return;
    }
    auto found = m_storedObjects.find(pOb);
    if (found != m_storedObjects.end()) {
        DWORD n = found->second;
        if (n <= kMaxSmallIndex) {
            PutUnsigned(n, 2);
        } else {
            PutUnsigned(kBigObjectTag, 2);
            PutUnsigned(n, 4);
        }
        return;
    }
    // Tested only for objects not yet numbered, and before their class is written; null pointers
    // and back references add no nesting and pass at any depth.
    if (m_nDepth >= nMaxObjectDepth) Fail(CArchiveException::tooDeep);
    WriteClassPart(pOb->GetRuntimeClass());
    try {
        // Must come after the class part and before Serialize: a cycle inside the object's data
        // then finds its number, and ReadObject numbers at the same point.
        m_storedObjects.emplace(pOb, static_cast<DWORD>(m_storedObjects.size() + 1));
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    }
    ++m_nDepth;
    try {
        const_cast<CObject *>(pOb)->Serialize(*this);
    } catch (...) {
        --m_nDepth;
        throw;
    }
    --m_nDepth;
}

CObject *CArchive::ReadObject(const CRuntimeClass *pClassRefRequested) {
    // A failed read at the outermost level ends the numbering: the caller may let go of
    // what it was given, and what follows in the file is not to be trusted.
    const auto forgetAll = [this] {
        // Slots are nulled, not removed, so the old numbers stay taken: using one raises badIndex
        // instead of naming an object read later. Nested calls do nothing here, because an outer
        // Serialize may still catch the exception and go on.
        if (m_nDepth == 0) std::fill(m_loadedObjects.begin(), m_loadedObjects.end(), nullptr);
    };
    ++m_nReferencesRead;
    WORD tag = 0;
    try {
        tag = static_cast<WORD>(GetUnsigned(2));
    } catch (...) {
        forgetAll();
        throw;
    }
    if (tag == kNullTag) return nullptr;
    if (tag < kNewClassTag) {
        CObject *p = nullptr;
        try {
            DWORD n = tag == kBigObjectTag ? static_cast<DWORD>(GetUnsigned(4)) : tag;
            if (n == 0 || n > m_loadedObjects.size()) Fail(CArchiveException::badIndex);
            p = m_loadedObjects[n - 1];
            if (p == nullptr) Fail(CArchiveException::badIndex);  // deleted, or read before a failure
            if (pClassRefRequested != nullptr && !p->IsKindOf(pClassRefRequested))
                Fail(CArchiveException::badClass);
        } catch (...) {
            forgetAll();
            throw;
        }
        // An object still being read, handed to another (the innermost reader), which
        // may keep it.
        auto reading = m_objectsBeingRead.find(p);
        // Records who met the half-read object. If A at depth 1 holds B at 2 and B holds C at 3, a
        // reference from C to A sets A's reader to 3. An object that meets itself is not recorded,
        // as it does not outlive itself, and a shallower reader does not replace a deeper one.
        if (reading != m_objectsBeingRead.end() && reading->second.depth != m_nDepth &&
            reading->second.reader < m_nDepth)
            reading->second.reader = m_nDepth;
        return p;
    }

    LoadedClass cls{};
    CObject *p = nullptr;
    try {
        cls = ReadClassPart(tag);
        if (pClassRefRequested != nullptr && !cls.pClass->IsDerivedFrom(pClassRefRequested)) {
            Fail(CArchiveException::badClass);
        }
        if (!cls.pClass->IsSerializable()) Fail(CArchiveException::badClass);
        if (m_nDepth >= nMaxObjectDepth) Fail(CArchiveException::tooDeep);
        // Created last, after the class and depth checks, so none of the failures in this block
        // leaves an object to delete.
        p = cls.pClass->CreateObject();
        if (p == nullptr) Fail(CArchiveException::badClass);
    } catch (...) {
        forgetAll();
        throw;
    }
    const size_t slot = m_loadedObjects.size();
    const int depth = m_nDepth + 1;
    try {
        m_loadedObjects.push_back(p);
        m_objectsBeingRead.emplace(p, ObjectBeingRead{depth, 0, false});
    } catch (const std::bad_alloc &) {
        // Removes the entry if the vector had grown and only the map insertion failed. Serialize
        // has not run yet, so nothing else has been given p and it can be deleted.
        m_loadedObjects.resize(slot);
        delete p;
        forgetAll();
        AfxThrowMemoryException();
    }

    // The readers at this depth are done: what they met still being read is held when
    // they outlive the failure, else it passes to the object above them.
    const DWORD referencesBefore = m_nReferencesRead;
    // In the example of A, B and C, C finishing whole marks A as held, so A is kept if it fails
    // later. If C fails and is deleted, A's reader drops to 2, and if B fails too it becomes 0,
    // leaving A free to be deleted.
    const auto settle = [this, depth, referencesBefore](bool outlives) {
        // No reference read under this object means no mark at this depth, which spares a scan of
        // the open objects for each simple one.
        if (m_nReferencesRead == referencesBefore) return;
        for (auto &entry : m_objectsBeingRead) {
            ObjectBeingRead &met = entry.second;
            if (met.reader != depth) continue;
            if (outlives) {
                met.reader = 0;
                met.held = true;
            } else {
                met.PassUpFrom(depth);
            }
        }
    };
    // Saved because nested reads set their own value: an object stored with schema 2 must still
    // see 2 after reading a child stored with schema 5.
    UINT outerSchema = m_nObjectSchema;
    m_nObjectSchema = cls.nSchema;
    ++m_nDepth;
    try {
        p->Serialize(*this);
    } catch (...) {
        // Depth goes down before settle and forgetAll run, since forgetAll recognises the
        // outermost call by a depth of 0.
        --m_nDepth;
        m_nObjectSchema = outerSchema;
        // Fetched before the entry is erased. If p is held it survives, so whatever it met has to
        // be held as well, which is why the same flag goes to settle.
        const bool held = m_objectsBeingRead.at(p).held;
        m_objectsBeingRead.erase(p);
        settle(held);
        if (!held) {
            // Nothing that outlives it was given it: it goes with whatever it took, and
            // neither it nor anything read under it is handed out again.
            std::fill(m_loadedObjects.begin() + static_cast<std::ptrdiff_t>(slot), m_loadedObjects.end(), nullptr);
            delete p;
        }
        forgetAll();
        throw;
    }
    --m_nDepth;
    m_nObjectSchema = outerSchema;
    m_objectsBeingRead.erase(p);
    // A completed object may keep pointers to those it met, so objects still being read above it
    // can no longer be deleted if they fail.
    settle(true);
    return p;
}
