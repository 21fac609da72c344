/*
 * Carries out the CFile operations on an IStream, turning failed OLE status codes into
 * CFileException. The stream comes from the caller, from a storage or from global memory, and the
 * object holds one reference until Detach or Close. Opening methods first drop the current stream,
 * then report failure by FALSE and an optional error object. The reading, writing and positioning
 * methods throw instead, and with no stream they throw E_HANDLE. The stream name is kept in
 * m_strFileName so that errors can carry it.
 */
#include "classlib/core/clsolefile.h"

#include <string>

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

namespace {

std::wstring Widen(LPCSTR lpsz) {
    if (lpsz == nullptr) return std::wstring();
    // Passing -1 makes the count include the terminator: "ab" gives 3, the buffer takes 3
    // characters, and the final resize drops it to 2.
    int n = MultiByteToWideChar(CP_ACP, 0, lpsz, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, lpsz, -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

DWORD StgMode(UINT nOpenFlags) {
    DWORD mode;
    // The low two bits hold the access mode; a value other than write or read-write opens for
    // reading. Sharing flags from the caller have no effect, as the mode returned is exclusive.
    switch (nOpenFlags & 3) {
        case CFile::modeWrite:
            mode = STGM_WRITE;
            break;
        case CFile::modeReadWrite:
            mode = STGM_READWRITE;
            break;
        default:
            mode = STGM_READ;
            break;
    }
    return mode | STGM_SHARE_EXCLUSIVE;
}

void Report(CFileException *pError, HRESULT hr, LPCSTR lpszName) {
    // A caller that passes no error object learns of the failure from the FALSE result alone.
    if (pError != nullptr) *pError = CFileException(CFileException::OsErrorToException(hr), hr, lpszName);
}

// One of a storage's streams, opened or made by `call` (given the stream's wide name), into
// *ppStream; a failure is told in *pError and leaves *ppStream alone.
template <class Call>
BOOL StorageStream(IStorage *pStorage, LPCSTR lpszStreamName, CFileException *pError, IStream **ppStream,
                   Call call) {
    if (pStorage == nullptr) {
        Report(pError, E_POINTER, lpszStreamName);
        return FALSE;
    }
    // The result goes into a local pointer first, so the caller's pointer changes only after
    // success.
    IStream *p = nullptr;
    HRESULT hr = call(Widen(lpszStreamName).c_str(), &p);
    if (FAILED(hr)) {
        Report(pError, hr, lpszStreamName);
        return FALSE;
    }
    *ppStream = p;
    return TRUE;
}

}  // namespace

COleStreamFile::COleStreamFile(IStream *pStream) : m_lpStream(pStream) {}

// During destruction this runs this class's own Abort, not an override in a derived class, and so
// releases the stream still held.
COleStreamFile::~COleStreamFile() { Abort(); }

void COleStreamFile::ThrowStatus(HRESULT hr) const { CFileException::ThrowOsError(hr, m_strFileName); }

void COleStreamFile::Attach(IStream *pStream) {
    // Releases the stream held so far; the new pointer is then stored without an AddRef.
    Abort();
    m_lpStream = pStream;
}

IStream *COleStreamFile::Detach() {
    IStream *p = m_lpStream;
    m_lpStream = nullptr;
    return p;
}

BOOL COleStreamFile::OpenStream(IStorage *pStorage, LPCSTR lpszStreamName, UINT nOpenFlags,
                                CFileException *pError) {
    // Dropping the old stream first means that a failed open leaves the object with no stream, not
    // with the previous one.
    Abort();
    m_strFileName = lpszStreamName;
    return StorageStream(pStorage, lpszStreamName, pError, &m_lpStream, [&](LPCOLESTR name, IStream **pp) {
        return pStorage->OpenStream(name, nullptr, StgMode(nOpenFlags), 0, pp);
    });
}

BOOL COleStreamFile::CreateStream(IStorage *pStorage, LPCSTR lpszStreamName, UINT nOpenFlags,
                                  CFileException *pError) {
    Abort();
    m_strFileName = lpszStreamName;
    // With modeCreate an existing stream of that name is replaced; without it the call fails if
    // the name is taken.
    DWORD mode = StgMode(nOpenFlags) | ((nOpenFlags & modeCreate) ? STGM_CREATE : STGM_FAILIFTHERE);
    return StorageStream(pStorage, lpszStreamName, pError, &m_lpStream, [&](LPCOLESTR name, IStream **pp) {
        return pStorage->CreateStream(name, mode, 0, 0, pp);
    });
}

BOOL COleStreamFile::CreateMemoryStream(CFileException *pError) {
    Abort();
    // A memory stream has no name, so later errors must not carry that of an earlier stream.
    m_strFileName.Empty();
    IStream *p = nullptr;
    // TRUE makes the global memory go away with the last reference to the stream.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &p);
    if (FAILED(hr)) {
        Report(pError, hr, nullptr);
        return FALSE;
    }
    m_lpStream = p;
    return TRUE;
}

BOOL COleStreamFile::Open(LPCSTR lpszFileName, UINT, CFileException *pError) {
    // A stream cannot be opened by file name. The call fails without touching the stream now held.
    Report(pError, E_NOTIMPL, lpszFileName);
    return FALSE;
}

DWORD COleStreamFile::GetPosition() const {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    // Moving by zero from the current place changes nothing but reports the position.
    HRESULT hr = m_lpStream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr)) ThrowStatus(hr);
    return pos.LowPart;
}

LONG COleStreamFile::Seek(LONG lOff, UINT nFrom) {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    // An nFrom other than begin or current is taken as relative to the end.
    DWORD origin = nFrom == begin ? STREAM_SEEK_SET : (nFrom == current ? STREAM_SEEK_CUR : STREAM_SEEK_END);
    LARGE_INTEGER off;
    off.QuadPart = lOff;
    /* A seek before the start is refused here: streams differ in how they take it. */
    if (origin != STREAM_SEEK_SET || lOff < 0) {
        // The sum is done in 64 bits so that it can go negative: at position 10 an offset of -15
        // gives -5 and raises badSeek.
        LONGLONG base =
            origin == STREAM_SEEK_SET ? 0 : (origin == STREAM_SEEK_CUR ? GetPosition() : GetLength());
        if (base + lOff < 0) AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    }
    ULARGE_INTEGER pos = {};
    HRESULT hr = m_lpStream->Seek(off, origin, &pos);
    if (FAILED(hr)) ThrowStatus(hr);
    return static_cast<LONG>(pos.LowPart);
}

DWORD COleStreamFile::GetLength() const {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    STATSTG stat = {};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    HRESULT hr = m_lpStream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) ThrowStatus(hr);
    // A length that does not fit 32 bits is reported as the largest DWORD, not as its low half.
    return stat.cbSize.HighPart != 0 ? 0xFFFFFFFFu : stat.cbSize.LowPart;
}

void COleStreamFile::SetLength(DWORD dwNewLen) {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    ULARGE_INTEGER size;
    size.QuadPart = dwNewLen;
    HRESULT hr = m_lpStream->SetSize(size);
    if (FAILED(hr)) ThrowStatus(hr);
}

UINT COleStreamFile::Read(void *lpBuf, UINT nCount) {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    if (nCount == 0) return 0;
    ULONG got = 0;
    HRESULT hr = m_lpStream->Read(lpBuf, nCount, &got);
    if (FAILED(hr)) ThrowStatus(hr);
    // At the end of the stream this can be less than nCount, or 0, without an exception.
    return got;
}

void COleStreamFile::Write(const void *lpBuf, UINT nCount) {
    if (m_lpStream == nullptr) ThrowStatus(E_HANDLE);
    if (nCount == 0) return;
    ULONG written = 0;
    HRESULT hr = m_lpStream->Write(lpBuf, nCount, &written);
    if (FAILED(hr)) ThrowStatus(hr);
    // A stream may report success and still take fewer bytes; that is treated as a full disk.
    if (written != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void COleStreamFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void COleStreamFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void COleStreamFile::Flush() {
    // With no stream this does nothing, unlike Read and Write, which throw.
    if (m_lpStream == nullptr) return;
    HRESULT hr = m_lpStream->Commit(STGC_DEFAULT);
    if (FAILED(hr)) ThrowStatus(hr);
}

void COleStreamFile::Close() {
    if (m_lpStream != nullptr) m_lpStream->Release();
    // Clearing the pointer makes a second Close, or the destructor after Close, harmless.
    m_lpStream = nullptr;
}

void COleStreamFile::Abort() { Close(); }
