/* CString: a counted string of ANSI characters (the program's code page), always
 * followed by a terminating zero so that it converts to LPCSTR for the Windows calls.
 * It may hold zero bytes inside; length-aware operations (comparison, archive form)
 * see them, C-string ones stop at the first.
 *
 * A CString is not a trivially copyable type: pass it to printf-like functions as
 * (LPCSTR)s, which the compiler enforces. Allocation failure raises CMemoryException.
 * Indices and counts are clamped to the string: Mid(100) of a short string is empty,
 * GetAt past the end answers 0 and SetAt past the end does nothing. */
#ifndef NORVA_CLSSTRING_H
#define NORVA_CLSSTRING_H

#include <windows.h>

#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const CString &other) = default;
    CString(CString &&other) noexcept = default;
    /* A null pointer gives the empty string; MAKEINTRESOURCE(id) loads string id. */
    CString(LPCSTR lpsz);
    CString(LPCSTR lpch, int nLength);
    explicit CString(char ch, int nRepeat = 1);
    explicit CString(const std::string &s) : m_s(s) {}

    CString &operator=(const CString &other);
    CString &operator=(CString &&other) noexcept;
    CString &operator=(LPCSTR lpsz);
    CString &operator=(char ch);

    int GetLength() const { return static_cast<int>(m_s.size()); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    char GetAt(int nIndex) const;
    void SetAt(int nIndex, char ch);
    char operator[](int nIndex) const { return GetAt(nIndex); }
    operator LPCSTR() const { return m_s.c_str(); }
    const std::string &str() const { return m_s; }

    CString &operator+=(const CString &other);
    CString &operator+=(LPCSTR lpsz);
    CString &operator+=(char ch);

    /* Byte-wise comparisons: <0, 0, >0. NoCase folds letters of the ANSI code page. */
    int Compare(LPCSTR lpsz) const;
    int Compare(const CString &other) const;
    int CompareNoCase(LPCSTR lpsz) const;
    /* Locale-aware comparisons of the system. */
    int Collate(LPCSTR lpsz) const;
    int CollateNoCase(LPCSTR lpsz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR lpszCharSet) const;
    CString SpanExcluding(LPCSTR lpszCharSet) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    /* Each returns the number of replacements or removals. */
    int Replace(char chOld, char chNew);
    int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
    int Remove(char ch);
    /* Each returns the new length; an index past the end appends. */
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, LPCSTR lpsz);
    int Delete(int nIndex, int nCount = 1);

    /* Without an argument: white space (blank, tab, CR, LF, VT, FF). */
    void TrimLeft();
    void TrimLeft(char chTarget);
    void TrimLeft(LPCSTR lpszTargets);
    void TrimRight();
    void TrimRight(char chTarget);
    void TrimRight(LPCSTR lpszTargets);
    void Trim() {
        TrimRight();
        TrimLeft();
    }

    /* Index of the first match at or after nStart, or -1. */
    int Find(char ch, int nStart = 0) const;
    int Find(LPCSTR lpszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR lpszCharSet) const;

    /* printf formatting of the C runtime (so %ls and %I64d work as on Windows). The
     * compiler checks the arguments against the format, which also catches a CString
     * passed without its (LPCSTR) cast; write %s for narrow texts (the check takes %hs
     * for something else). */
    void Format(LPCSTR lpszFormat, ...) __attribute__((format(ms_printf, 2, 3)));
    void Format(UINT nFormatID, ...);
    void FormatV(LPCSTR lpszFormat, va_list argList);
    void AppendFormat(LPCSTR lpszFormat, ...) __attribute__((format(ms_printf, 2, 3)));

    /* String nID of the class library's resource module (AfxGetResourceHandle), or of
     * the given module. FALSE, and an empty string, when there is no such string. */
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    /* Direct access: a buffer of at least nMinBufLength characters plus the terminator;
     * ReleaseBuffer sets the length to nNewLength, or to the first zero with -1. */
    LPSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);
    void FreeExtra() { m_s.shrink_to_fit(); }
    LPSTR LockBuffer() { return &m_s[0]; }
    void UnlockBuffer() {}

private:
    std::string m_s;
};

CString operator+(const CString &a, const CString &b);
CString operator+(const CString &a, LPCSTR b);
CString operator+(LPCSTR a, const CString &b);
CString operator+(const CString &a, char b);
CString operator+(char a, const CString &b);

bool operator==(const CString &a, const CString &b);
bool operator==(const CString &a, LPCSTR b);
bool operator==(LPCSTR a, const CString &b);
bool operator!=(const CString &a, const CString &b);
bool operator!=(const CString &a, LPCSTR b);
bool operator!=(LPCSTR a, const CString &b);
bool operator<(const CString &a, const CString &b);
bool operator<(const CString &a, LPCSTR b);
bool operator<(LPCSTR a, const CString &b);
bool operator>(const CString &a, const CString &b);
bool operator>(const CString &a, LPCSTR b);
bool operator>(LPCSTR a, const CString &b);
bool operator<=(const CString &a, const CString &b);
bool operator<=(const CString &a, LPCSTR b);
bool operator<=(LPCSTR a, const CString &b);
bool operator>=(const CString &a, const CString &b);
bool operator>=(const CString &a, LPCSTR b);
bool operator>=(LPCSTR a, const CString &b);

/* Loads string nIDS and replaces %1 (and %2) in it by the arguments; "%%" stays, as
 * does a % followed by anything else. AfxFormatStrings takes nString arguments for
 * %1..%9. */
void AfxFormatString1(CString &rString, UINT nIDS, LPCSTR lpsz1);
void AfxFormatString2(CString &rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2);
void AfxFormatStrings(CString &rString, UINT nIDS, LPCSTR const *rglpsz, int nString);
void AfxFormatStrings(CString &rString, LPCSTR lpszFormat, LPCSTR const *rglpsz, int nString);

#endif
