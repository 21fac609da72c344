/* Files of the class library: CFile over a Win32 file handle, CMemFile over a block of
 * memory that grows in steps, and CSharedFile over a global memory block that can be
 * handed to the clipboard or an OLE data object.
 *
 * All are binary. Failures raise CFileException (or CMemoryException when memory
 * cannot be had); Open is the one call that reports failure by its result. Positions
 * and lengths are 32-bit. */
#ifndef NORVA_CLSFILE_H
#define NORVA_CLSFILE_H

#include <windows.h>

#include "classlib/core/clsexcept.h"
#include "classlib/core/clsobject.h"
#include "classlib/core/clsstring.h"

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,  // accepted and ignored: every file is binary
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile();
    /* Wraps an open handle; the handle is not closed when the object is destroyed. */
    explicit CFile(HANDLE hFile);
    /* Opens the file or raises CFileException. */
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    CFile(const CFile &) = delete;
    CFile &operator=(const CFile &) = delete;

    /* FALSE when the file cannot be opened; the cause goes to pError when given. */
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr);

    virtual DWORD GetPosition() const;
    /* Returns the new position; a position before the start raises badSeek. */
    virtual LONG Seek(LONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual DWORD GetLength() const;
    virtual void SetLength(DWORD dwNewLen);

    /* Returns the bytes read: fewer than asked only at the end of the file. */
    virtual UINT Read(void *lpBuf, UINT nCount);
    virtual void Write(const void *lpBuf, UINT nCount);

    virtual void LockRange(DWORD dwPos, DWORD dwCount);
    virtual void UnlockRange(DWORD dwPos, DWORD dwCount);

    virtual void Flush();
    virtual void Close();
    /* Closes without raising anything. */
    virtual void Abort();

    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;
    void SetFilePath(LPCSTR lpszNewName) { m_strFileName = lpszNewName; }

    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    static void Remove(LPCSTR lpszFileName);

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

private:
    void CloseHandleQuietly();
};

/* A file in memory. The block grows in steps of nGrowBytes (rounded up to a whole
 * number of steps) and every byte the file has not written reads as zero. */
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    /* See Attach. */
    CMemFile(BYTE *lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    /* The file's contents become the nBufferSize bytes at lpBuffer. With nGrowBytes 0
     * the buffer is borrowed: it is never freed and the file cannot grow past it
     * (writing beyond raises CFileException diskFull). Otherwise the file owns it: it
     * must come from malloc, and the file may realloc and free it. */
    void Attach(BYTE *lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    /* Hands the block over to the caller (free it with free()) and leaves the file
     * empty. */
    BYTE *Detach();

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr) override;
    DWORD GetPosition() const override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetLength() const override;
    void SetLength(DWORD dwNewLen) override;
    UINT Read(void *lpBuf, UINT nCount) override;
    void Write(const void *lpBuf, UINT nCount) override;
    void LockRange(DWORD dwPos, DWORD dwCount) override;
    void UnlockRange(DWORD dwPos, DWORD dwCount) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    UINT GetGrowBytes() const { return m_nGrowBytes; }
    DWORD GetBufferSize() const { return m_nBufferSize; }

protected:
    /* Memory of the block; a derived class may keep it elsewhere. Null on failure. */
    virtual BYTE *Alloc(DWORD nBytes);
    virtual BYTE *Realloc(BYTE *lpMem, DWORD nBytes);
    virtual void Free(BYTE *lpMem);
    /* Whether the block may be enlarged. */
    virtual BOOL CanGrow() const { return m_nGrowBytes != 0; }
    virtual void GrowFile(DWORD dwNewLen);
    void FreeBlock();

    UINT m_nGrowBytes;
    DWORD m_nPosition;
    DWORD m_nBufferSize;
    DWORD m_nFileSize;
    BYTE *m_lpBuffer;
    BOOL m_bAutoDelete;
};

/* A memory file on a global memory block (GlobalAlloc with nAllocFlags, moveable and
 * shareable by default, growing in 4096-byte steps), for the clipboard and OLE. */
class CSharedFile : public CMemFile {
    DECLARE_DYNAMIC(CSharedFile)
public:
    explicit CSharedFile(UINT nAllocFlags = GMEM_MOVEABLE | GMEM_SHARE, UINT nGrowBytes = 4096);
    ~CSharedFile() override;

    /* Hands the block over to the caller, cut to the file's length, and leaves the
     * file empty. Null when the file has no block. */
    HGLOBAL Detach();
    /* The file takes over hGlobalMemory (and frees it when closed): its contents are
     * the whole block, GlobalSize bytes, which may end in slack bytes after the data
     * that was put in it. Without bAllowGrow the file cannot grow past the block. */
    void SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow = TRUE);
    /* A global block comes only through SetHandle. */
    void Attach(BYTE *lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0) = delete;

    void Close() override;
    void Abort() override;

protected:
    BYTE *Alloc(DWORD nBytes) override;
    BYTE *Realloc(BYTE *lpMem, DWORD nBytes) override;
    void Free(BYTE *lpMem) override;
    BOOL CanGrow() const override { return m_bAllowGrow && m_nGrowBytes != 0; }

    UINT m_nAllocFlags;
    HGLOBAL m_hGlobalMemory;
    BOOL m_bAllowGrow;
};

#endif
