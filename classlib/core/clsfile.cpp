/*
 * Implements three file classes behind one interface: over a Win32 handle, over a heap block, and
 * over a global memory block. In the handle class, failed system calls become exceptions carrying
 * the last error code, while its opening call returns FALSE instead. The memory class keeps a
 * position, a data size and a block size, and enlarges the block through overridable allocation
 * hooks before data is copied in. The global memory class replaces just those hooks and the
 * ownership calls, so reading, writing and seeking are inherited. Its block stays locked while the
 * file holds it and is unlocked before being resized, freed or handed over.
 */
#include "classlib/core/clsfile.h"

#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

[[noreturn]] void ThrowLastError(const CString &name) {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), name);
}

}  // namespace

/* ---- CFile ---- */

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The flag only restrains the destructor: Close, Abort and a second Open still close a wrapped
// handle.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

// Open does not throw by itself, so its failure is collected in a local exception and thrown by
// value.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) throw error;
}

// Closes without raising, since an exception must not leave a destructor.
CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) CloseHandleQuietly();
}

void CFile::CloseHandleQuietly() {
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError) {
    // Reopening drops the previous handle first, so a failed Open leaves the object closed rather
    // than on its old file.
    if (m_hFile != hFileNull) Abort();
    m_strFileName = lpszFileName;

    DWORD access;
    // The access mode is the low two bits; the value 3 names no mode and is refused before the
    // system is called.
    switch (nOpenFlags & 3) {
        case modeRead:
            access = GENERIC_READ;
            break;
        case modeWrite:
            access = GENERIC_WRITE;
            break;
        case modeReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            if (pError != nullptr)
                *pError = CFileException(CFileException::genericException, -1, lpszFileName);
            return FALSE;
    }
    DWORD share;
    // These three bits hold one sharing value, not separate flags, so they are compared as a
    // whole. The deny names are inverted into what others may still do: denying writes leaves
    // FILE_SHARE_READ.
    switch (nOpenFlags & 0x70) {
        case shareDenyWrite:
            share = FILE_SHARE_READ;
            break;
        case shareDenyRead:
            share = FILE_SHARE_WRITE;
            break;
        case shareDenyNone:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        default:  // compatibility and exclusive
            share = 0;
            break;
    }
    // The handle is inheritable by child processes unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, (nOpenFlags & modeNoInherit) == 0};
    DWORD creation = OPEN_EXISTING;
    // modeNoTruncate counts only together with modeCreate: it keeps the contents of an existing
    // file, where CREATE_ALWAYS would empty it.
    if (nOpenFlags & modeCreate) creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE h = CreateFileA(lpszFileName, access, share, &sa, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (pError != nullptr) {
            // The error code is fetched before the exception is built, because later calls could
            // replace it.
            LONG err = static_cast<LONG>(GetLastError());
            *pError = CFileException(CFileException::OsErrorToException(err), err, lpszFileName);
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

DWORD CFile::GetPosition() const {
    LONG high = 0;
    DWORD pos = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
    if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    return pos;
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
    DWORD method = nFrom == begin ? FILE_BEGIN : (nFrom == current ? FILE_CURRENT : FILE_END);
    // 0xFFFFFFFF can be a valid low part of a position as well as the failure value, so the last
    // error is cleared first and decides between the two.
    SetLastError(NO_ERROR);
    DWORD pos = SetFilePointer(m_hFile, lOff, nullptr, method);
    if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    return static_cast<LONG>(pos);
}

DWORD CFile::GetLength() const {
    DWORD size = GetFileSize(m_hFile, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) ThrowLastError(m_strFileName);
    return size;
}

void CFile::SetLength(DWORD dwNewLen) {
    DWORD pos = GetPosition();
    Seek(static_cast<LONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile)) ThrowLastError(m_strFileName);
    // SetEndOfFile cuts at the current position, so the pointer had to be moved. It goes back only
    // if the old position lies before the new end; after a cut it stays at the new end.
    if (pos < dwNewLen) Seek(static_cast<LONG>(pos), begin);
}

UINT CFile::Read(void *lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) ThrowLastError(m_strFileName);
    return got;
}

void CFile::Write(const void *lpBuf, UINT nCount) {
    if (nCount == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) ThrowLastError(m_strFileName);
    // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
    if (written != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void CFile::LockRange(DWORD dwPos, DWORD dwCount) {
    if (!LockFile(m_hFile, dwPos, 0, dwCount, 0)) ThrowLastError(m_strFileName);
}

void CFile::UnlockRange(DWORD dwPos, DWORD dwCount) {
    if (!UnlockFile(m_hFile, dwPos, 0, dwCount, 0)) ThrowLastError(m_strFileName);
}

void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    if (!FlushFileBuffers(m_hFile)) ThrowLastError(m_strFileName);
}

void CFile::Close() {
    BOOL failed = FALSE;
    if (m_hFile != hFileNull) failed = !CloseHandle(m_hFile);
    // The handle is forgotten even when closing failed, so the destructor does not try it again.
    // Nothing between CloseHandle and the throw may disturb the last error.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (failed) ThrowLastError(m_strFileName);
}

void CFile::Abort() { CloseHandleQuietly(); }

CString CFile::GetFileName() const {
    // Starting at -1 makes a name without separators come back whole, through Mid(0). For
    // "C:\dir\a.txt" the last separator is at 6, and Mid(7) gives "a.txt".
    int cut = -1;
    for (int i = 0; i < m_strFileName.GetLength(); ++i) {
        char c = m_strFileName[i];
        if (c == '\\' || c == '/' || c == ':') cut = i;
    }
    return m_strFileName.Mid(cut + 1);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (!MoveFileA(lpszOldName, lpszNewName)) ThrowLastError(lpszOldName);
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (!DeleteFileA(lpszFileName)) ThrowLastError(lpszFileName);
}

/* ---- CMemFile ---- */

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes),
      m_nPosition(0),
      m_nBufferSize(0),
      m_nFileSize(0),
      m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE *lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { FreeBlock(); }

// Frees an owned block, merely forgets a borrowed one, and returns to the empty state. The grow
// step is kept, so a file with a nonzero step can be written again afterwards.
void CMemFile::FreeBlock() {
    if (m_lpBuffer != nullptr && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::Attach(BYTE *lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    FreeBlock();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = m_nFileSize = lpBuffer != nullptr ? nBufferSize : 0;
    m_nGrowBytes = nGrowBytes;
    // One parameter decides both matters: a grow step of 0 means borrowed and fixed, any other
    // means owned and growable.
    m_bAutoDelete = nGrowBytes != 0;
}

BYTE *CMemFile::Detach() {
    BYTE *p = m_lpBuffer;
    // Clearing the pointer without calling Free is what passes ownership to the caller.
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return p;
}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException *pError) {
    if (pError != nullptr) *pError = CFileException(CFileException::genericException);
    return FALSE;
}

BYTE *CMemFile::Alloc(DWORD nBytes) { return static_cast<BYTE *>(std::malloc(nBytes)); }

BYTE *CMemFile::Realloc(BYTE *lpMem, DWORD nBytes) {
    return static_cast<BYTE *>(std::realloc(lpMem, nBytes));
}

void CMemFile::Free(BYTE *lpMem) { std::free(lpMem); }

// Ensures room for dwNewLen bytes but changes neither file size nor position. The block size is
// rounded up to whole steps: with a step of 1024, a length of 1025 gives (1025 + 1023) / 1024 = 2
// steps, so 2048 bytes.
void CMemFile::GrowFile(DWORD dwNewLen) {
    if (dwNewLen <= m_nBufferSize) return;
    if (!CanGrow()) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
    // Computed in 64 bits, since rounding up near the 32-bit limit would wrap to a small size.
    ULONGLONG steps = (static_cast<ULONGLONG>(dwNewLen) + m_nGrowBytes - 1) / m_nGrowBytes;
    ULONGLONG newSize = steps * m_nGrowBytes;
    if (newSize > 0xFFFFFFFFull) AfxThrowMemoryException();
    BYTE *p = m_lpBuffer != nullptr ? Realloc(m_lpBuffer, static_cast<DWORD>(newSize))
                                    : Alloc(static_cast<DWORD>(newSize));
    // The members are updated only after this check, so the sizes still describe the old block
    // when allocation fails.
    if (p == nullptr) AfxThrowMemoryException();
    std::memset(p + m_nBufferSize, 0, static_cast<size_t>(newSize - m_nBufferSize));
    m_lpBuffer = p;
    m_nBufferSize = static_cast<DWORD>(newSize);
}

DWORD CMemFile::GetPosition() const { return m_nPosition; }

LONG CMemFile::Seek(LONG lOff, UINT nFrom) {
    LONGLONG base = nFrom == begin ? 0 : (nFrom == current ? m_nPosition : m_nFileSize);
    LONGLONG pos = base + lOff;
    // A position past the end is allowed: Read returns 0 there, and Write fills the gap. The upper
    // limit keeps positions within a LONG.
    if (pos < 0 || pos > 0x7FFFFFFF) AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = static_cast<DWORD>(pos);
    return static_cast<LONG>(pos);
}

DWORD CMemFile::GetLength() const { return m_nFileSize; }

void CMemFile::SetLength(DWORD dwNewLen) {
    if (dwNewLen > m_nBufferSize) GrowFile(dwNewLen);
    // Shrinking leaves old bytes in the block, so growing must clear them. Cutting 10 bytes to 4
    // and then setting 10 again zeroes bytes 4 to 9.
    if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, dwNewLen - m_nFileSize);
    m_nFileSize = dwNewLen;
    if (m_nPosition > dwNewLen) m_nPosition = dwNewLen;
}

UINT CMemFile::Read(void *lpBuf, UINT nCount) {
    if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
    DWORD n = m_nFileSize - m_nPosition;
    if (nCount < n) n = nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void *lpBuf, UINT nCount) {
    if (nCount == 0) return;
    ULONGLONG end = static_cast<ULONGLONG>(m_nPosition) + nCount;
    if (end > 0x7FFFFFFF) AfxThrowMemoryException();
    // Growing comes before any change to position or size, so an exception here leaves both as
    // they were.
    if (end > m_nBufferSize) GrowFile(static_cast<DWORD>(end));
    // Clears the gap left by seeking past the end: with size 4 and position 10, writing 3 bytes
    // zeroes 4 to 9, stores at 10 to 12 and makes the size 13.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = static_cast<DWORD>(end);
    if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void CMemFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void CMemFile::Flush() {}

void CMemFile::Close() { FreeBlock(); }

void CMemFile::Abort() { FreeBlock(); }

/* ---- CSharedFile ---- */

CSharedFile::CSharedFile(UINT nAllocFlags, UINT nGrowBytes)
    : CMemFile(nGrowBytes), m_nAllocFlags(nAllocFlags), m_hGlobalMemory(nullptr), m_bAllowGrow(TRUE) {}

// Must run here: in the base destructor the virtual Free would already be the heap version, which
// is wrong for a global block.
CSharedFile::~CSharedFile() { Close(); }

BYTE *CSharedFile::Alloc(DWORD nBytes) {
    HGLOBAL h = GlobalAlloc(m_nAllocFlags, nBytes);
    if (h == nullptr) return nullptr;
    BYTE *p = static_cast<BYTE *>(GlobalLock(h));
    if (p == nullptr) {
        GlobalFree(h);
        return nullptr;
    }
    // The handle is recorded only once the lock has succeeded; on failure the new block has been
    // freed.
    m_hGlobalMemory = h;
    return p;
}

BYTE *CSharedFile::Realloc(BYTE *, DWORD nBytes) {
    if (!m_bAllowGrow) return nullptr;
    // Unlocked first so that the system may move the block while resizing it.
    GlobalUnlock(m_hGlobalMemory);
    HGLOBAL h = GlobalReAlloc(m_hGlobalMemory, nBytes, GMEM_MOVEABLE);
    if (h == nullptr) {  // the old block stays as it was
        // The unlocked block may have moved, so its address is taken again before failure is
        // reported.
        m_lpBuffer = static_cast<BYTE *>(GlobalLock(m_hGlobalMemory));
        return nullptr;
    }
    m_hGlobalMemory = h;
    return static_cast<BYTE *>(GlobalLock(h));
}

// Works from the handle and ignores the pointer, as global memory is released by handle.
void CSharedFile::Free(BYTE *) {
    if (m_hGlobalMemory == nullptr) return;
    GlobalUnlock(m_hGlobalMemory);
    GlobalFree(m_hGlobalMemory);
    m_hGlobalMemory = nullptr;
}

HGLOBAL CSharedFile::Detach() {
    HGLOBAL h = m_hGlobalMemory;
    if (h == nullptr) return nullptr;
    // Read before CMemFile::Detach resets it to 0.
    DWORD size = m_nFileSize;
    GlobalUnlock(h);
    if (size > 0) {  // no slack after the data for the receiver to read
        HGLOBAL cut = GlobalReAlloc(h, size, GMEM_MOVEABLE);
        // If the cut fails, the uncut block is still valid and is handed over instead.
        if (cut != nullptr) h = cut;
    }
    m_hGlobalMemory = nullptr;
    CMemFile::Detach();
    m_bAllowGrow = TRUE;
    return h;
}

void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow) {
    Close();
    if (hGlobalMemory == nullptr) return;
    BYTE *p = static_cast<BYTE *>(GlobalLock(hGlobalMemory));
    // Thrown before any member is set: the file stays empty and the handle remains the caller's.
    if (p == nullptr) AfxThrowMemoryException();
    m_hGlobalMemory = hGlobalMemory;
    m_lpBuffer = p;
    m_nBufferSize = m_nFileSize = static_cast<DWORD>(GlobalSize(hGlobalMemory));
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
    m_bAllowGrow = bAllowGrow;
}

void CSharedFile::Close() {
    FreeBlock();
    m_hGlobalMemory = nullptr;
    m_bAllowGrow = TRUE;
}

void CSharedFile::Abort() { Close(); }
