/*
 * Turns failures into typed C++ exceptions and turns those exceptions into English text. The throw
 * helpers at the end and ThrowOsError raise objects by value, so a handler should catch by
 * reference to keep the derived type and has nothing to delete. File errors go through
 * OsErrorToException, which reduces many system and OLE codes to a small set of causes, and that
 * cause later picks the message. The message methods of the derived classes end in CopyMessage,
 * which applies one set of buffer rules; file and archive messages first get their name filled in
 * by WithName.
 */
#include "classlib/core/clsexcept.h"

#include <cstring>

// The second name in each entry is the direct base, so it has to change together with the class
// declaration if a class is moved in the hierarchy.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// The help context is cleared before the buffer is checked, so it is set even when FALSE is
// returned. nMaxError counts the terminating null: with a size of 5, "Out of memory." is cut to
// "Out " plus the null, and the result is still TRUE.
BOOL CopyMessage(LPCSTR text, LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    lstrcpynA(lpszError, text, static_cast<int>(nMaxError));
    return TRUE;
}

/* Replaces "%1" with the file name, or with a neutral word when there is none. */
CString WithName(LPCSTR text, const CString &name) {
    CString out;
    // The pointer refers to a literal or to the caller's string, and both outlive the formatting
    // call.
    LPCSTR args[1] = {name.IsEmpty() ? "the file" : static_cast<LPCSTR>(name)};
    AfxFormatStrings(out, text, args, 1);
    return out;
}

}  // namespace

// The base class has no text of its own: it leaves an empty string in a usable buffer and returns
// FALSE, which GetErrorText turns into an empty CString.
BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError != nullptr && nMaxError > 0) *lpszError = '\0';
    return FALSE;
}

CString CException::GetErrorText() const {
    // Text longer than 511 characters is cut here, for instance when a message carries a very long
    // file name.
    char buf[512];
    if (!GetErrorMessage(buf, sizeof buf)) return CString();
    return CString(buf);
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return CopyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return CopyMessage("The operation is not supported.", lpszError, nMaxError, pnHelpContext);
}

BOOL CResourceException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return CopyMessage("A resource could not be loaded or created.", lpszError, nMaxError, pnHelpContext);
}

BOOL CInvalidArgException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return CopyMessage("An index or argument is out of range.", lpszError, nMaxError, pnHelpContext);
}

// Stores cause and system code as given, without checking that they agree; ThrowOsError is the
// route that derives one from the other.
CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

int CFileException::OsErrorToException(LONG lOsError) {
    // An OLE status that wraps a system error code means what the code means.
    if ((static_cast<DWORD>(lOsError) & 0xFFFF0000u) == 0x80070000u) lOsError = lOsError & 0xFFFF;
    // The switch works on DWORD because the STG_E_ codes have the top bit set and are negative as
    // signed values. Example: 0x80070005 was reduced to 5 above, which is ERROR_ACCESS_DENIED, and
    // gives accessDenied. The STG_E_ codes lie outside the 0x8007 range, so they arrive here whole
    // and need their own labels.
    switch (static_cast<DWORD>(lOsError)) {
        case NO_ERROR:
            return none;
        case ERROR_FILE_NOT_FOUND:
        case static_cast<DWORD>(STG_E_FILENOTFOUND):
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
        case static_cast<DWORD>(STG_E_PATHNOTFOUND):
        case static_cast<DWORD>(STG_E_INVALIDNAME):
            return badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
        case static_cast<DWORD>(STG_E_TOOMANYOPENFILES):
            return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
        case static_cast<DWORD>(STG_E_ACCESSDENIED):
        case static_cast<DWORD>(STG_E_WRITEFAULT):
            return accessDenied;
        // A bad handle and a damaged OLE file share one cause, which is why its message mentions
        // both cases.
        case ERROR_INVALID_HANDLE:
        case static_cast<DWORD>(STG_E_INVALIDHANDLE):
        case static_cast<DWORD>(STG_E_INVALIDHEADER):
        case static_cast<DWORD>(STG_E_DOCFILECORRUPT):
        case static_cast<DWORD>(STG_E_FILEALREADYEXISTS):
            return invalidFile;
        case ERROR_CURRENT_DIRECTORY:
            return removeCurrentDir;
        case ERROR_CANNOT_MAKE:
            return directoryFull;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK:
        case static_cast<DWORD>(STG_E_SEEKERROR):
            return badSeek;
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
        case static_cast<DWORD>(STG_E_READFAULT):
            return hardIO;
        case ERROR_SHARING_VIOLATION:
        case static_cast<DWORD>(STG_E_SHAREVIOLATION):
            return sharingViolation;
        case ERROR_LOCK_VIOLATION:
        case static_cast<DWORD>(STG_E_LOCKVIOLATION):
            return lockViolation;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case static_cast<DWORD>(STG_E_MEDIUMFULL):
            return diskFull;
        case ERROR_HANDLE_EOF:
            return endOfFile;
        default:
            // An unlisted code loses its meaning in the cause, but an exception thrown by
            // ThrowOsError still carries the number.
            return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    // The translation works on its own copy, so the exception keeps the code exactly as received,
    // including any OLE wrapping.
    throw CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    // Indexed directly by the cause, so the order must follow the enumerators through endOfFile; a
    // new cause needs its text at the same position.
    static const char *const texts[] = {
        "No error occurred with %1.",
        "An unexpected error occurred with %1.",
        "%1 was not found.",
        "%1 has a path that is not valid.",
        "%1 could not be opened: too many files are open.",
        "Access to %1 was denied.",
        "%1 is not a valid file or was used after it was closed.",
        "%1 is the current directory and cannot be removed.",
        "%1 could not be created: the directory is full.",
        "A seek in %1 went before its start.",
        "A hardware error occurred while accessing %1.",
        "A sharing violation occurred while accessing %1.",
        "A locking violation occurred while accessing %1.",
        "The disk is full while writing %1.",
        "%1 was read past its end.",
    };
    // Any int can be stored as the cause, so a value outside the table falls back to the generic
    // text instead of indexing past the array.
    int cause = m_cause >= 0 && m_cause <= endOfFile ? m_cause : genericException;
    // The formatted string is a temporary that lives until the end of this statement, long enough
    // for CopyMessage to copy it out.
    return CopyMessage(WithName(texts[cause], m_strFileName), lpszError, nMaxError, pnHelpContext);
}

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

BOOL CArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    // Follows the same rule as the file table: one text per cause, in enumerator order, with
    // tooDeep as the last.
    static const char *const texts[] = {
        "No error occurred with %1.",
        "An unexpected error occurred while reading or writing %1.",
        "An attempt was made to write to %1 while reading it.",
        "An attempt was made to read %1 past its end: it is short or damaged.",
        "An attempt was made to read from %1 while writing it.",
        "%1 refers to an object or class that it does not hold: it is damaged.",
        "%1 holds an object of an unknown or unexpected class.",
        "%1 holds an object of a version that this program cannot read.",
        "%1 holds objects nested too deeply.",
    };
    int cause = m_cause >= 0 && m_cause <= tooDeep ? m_cause : genericException;
    return CopyMessage(WithName(texts[cause], m_strFileName), lpszError, nMaxError, pnHelpContext);
}

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowNotSupportedException() { throw CNotSupportedException(); }

void AfxThrowResourceException() { throw CResourceException(); }

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }

// Takes a cause already chosen by the caller and does no translation; for a bare system code,
// ThrowOsError works out the cause.
void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    throw CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    throw CArchiveException(cause, lpszArchiveName);
}
