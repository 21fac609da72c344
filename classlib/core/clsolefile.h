/* COleStreamFile: a CFile over an OLE stream (IStream), so that an archive can be
 * written into and read from a stream of a container's compound storage, or a stream
 * in memory.
 *
 * Reference rules: Attach (and the constructor) takes over the caller's reference on
 * the stream; Detach hands it back without releasing it; Close releases it. Errors of
 * the stream raise CFileException with the OLE status code in m_lOsError. */
#ifndef NORVA_CLSOLEFILE_H
#define NORVA_CLSOLEFILE_H

#include <windows.h>
#include <objidl.h>

#include "classlib/core/clsfile.h"

class COleStreamFile : public CFile {
    DECLARE_DYNAMIC(COleStreamFile)
public:
    explicit COleStreamFile(IStream *pStream = nullptr);
    ~COleStreamFile() override;

    void Attach(IStream *pStream);
    IStream *Detach();
    IStream *GetStream() const { return m_lpStream; }

    /* Open or create the stream lpszName of pStorage. nOpenFlags are CFile flags:
     * the access mode and modeCreate are used; streams of a compound storage are
     * always opened for exclusive use. */
    BOOL OpenStream(IStorage *pStorage, LPCSTR lpszStreamName,
                    UINT nOpenFlags = modeReadWrite | shareExclusive, CFileException *pError = nullptr);
    BOOL CreateStream(IStorage *pStorage, LPCSTR lpszStreamName,
                      UINT nOpenFlags = modeReadWrite | shareExclusive | modeCreate,
                      CFileException *pError = nullptr);
    /* A new empty stream on global memory. */
    BOOL CreateMemoryStream(CFileException *pError = nullptr);

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr) override;
    DWORD GetPosition() const override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetLength() const override;
    void SetLength(DWORD dwNewLen) override;
    UINT Read(void *lpBuf, UINT nCount) override;
    void Write(const void *lpBuf, UINT nCount) override;
    void LockRange(DWORD dwPos, DWORD dwCount) override;
    void UnlockRange(DWORD dwPos, DWORD dwCount) override;
    /* Commits the stream. */
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    [[noreturn]] void ThrowStatus(HRESULT hr) const;
    IStream *m_lpStream;
};

#endif
