/*
 * Implements the string class on top of a std::string member, m_s, with lengths and positions
 * given as int. Most methods treat a null pointer as empty text and bring odd positions or counts
 * into range instead of failing. Steps that may allocate run through Alloc, so running out of
 * memory surfaces as the class library's own exception. Searching, cutting and comparing rest on a
 * few shared helpers, and formatting and resource loading fill the same member. Direct access
 * through GetBuffer must be closed with ReleaseBuffer, which sets the length again.
 */
#include "classlib/core/clsstring.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "classlib/core/clsexcept.h"

namespace {

/* Runs a step that may allocate and turns the standard library's allocation
 * failures into the class library's. */
template <class F>
auto Alloc(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        AfxThrowMemoryException();
    } catch (const std::length_error &) {
        // The standard string throws length_error when a size is beyond its maximum; callers see
        // that as lack of memory too.
        AfxThrowMemoryException();
    }
}

size_t SafeLen(LPCSTR lpsz) { return lpsz != nullptr ? std::strlen(lpsz) : 0; }

/* Letters of the ANSI code page folded to lower case, one table for the run. */
const unsigned char *FoldTable() {
    // Filled on first use by lowering each byte value in place; byte 0 is left out of the call and
    // stays 0. Callers must index it with unsigned bytes, as a plain char may be negative.
    static unsigned char table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
        CharLowerBuffA(reinterpret_cast<LPSTR>(table + 1), 255);
        ready = true;
    }
    return table;
}

// Comparison functions promise just the sign of their result, so it is brought to -1, 0 or 1.
int Sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

int CompareBytes(const char *a, size_t na, const char *b, size_t nb) {
    // Bytes compare as unsigned values over the shared length. If those are equal the shorter text
    // comes first: "ab" against "abc" gives -1.
    int r = std::memcmp(a, b, na < nb ? na : nb);
    if (r != 0) return Sign(r);
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool IsWhite(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// Needs lo <= hi; the callers here ensure this by passing 0 and a length or remainder that is not
// negative.
int Clamp(int n, int lo, int hi) { return n < lo ? lo : (n > hi ? hi : n); }

}  // namespace

CString::CString(LPCSTR lpsz) {
    // A pointer value below 65536 is a string resource number, as MAKEINTRESOURCE makes it. Null
    // would pass that test as well, so it is ruled out first. If loading fails the string stays
    // empty.
    if (lpsz != nullptr && IS_INTRESOURCE(lpsz)) {
        LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(lpsz)));
        return;
    }
    Alloc([&] { m_s.assign(lpsz != nullptr ? lpsz : ""); });
}

CString::CString(LPCSTR lpch, int nLength) {
    // Copies exactly nLength bytes, zero bytes included, so the source must have that many. A null
    // pointer or a count of 0 or less gives an empty string.
    if (lpch != nullptr && nLength > 0) Alloc([&] { m_s.assign(lpch, static_cast<size_t>(nLength)); });
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat > 0) Alloc([&] { m_s.assign(static_cast<size_t>(nRepeat), ch); });
}

CString &CString::operator=(const CString &other) {
    if (this != &other) Alloc([&] { m_s = other.m_s; });
    return *this;
}

CString &CString::operator=(CString &&other) noexcept {
    // Swapping needs no allocation, which lets this be noexcept; the source is left empty.
    m_s.swap(other.m_s);
    other.m_s.clear();
    return *this;
}

CString &CString::operator=(LPCSTR lpsz) {
    // Any pointer but null is read as text here; resource numbers work in the constructor only.
    Alloc([&] { m_s.assign(lpsz != nullptr ? lpsz : ""); });
    return *this;
}

CString &CString::operator=(char ch) {
    Alloc([&] { m_s.assign(1, ch); });
    return *this;
}

char CString::GetAt(int nIndex) const {
    // Reading outside the text gives a zero character and no error.
    return nIndex >= 0 && nIndex < GetLength() ? m_s[static_cast<size_t>(nIndex)] : '\0';
}

void CString::SetAt(int nIndex, char ch) {
    // A position outside the text is ignored; this call cannot lengthen the string.
    if (nIndex >= 0 && nIndex < GetLength()) m_s[static_cast<size_t>(nIndex)] = ch;
}

CString &CString::operator+=(const CString &other) {
    Alloc([&] { m_s += other.m_s; });
    return *this;
}

CString &CString::operator+=(LPCSTR lpsz) {
    if (lpsz != nullptr) Alloc([&] { m_s += lpsz; });
    return *this;
}

CString &CString::operator+=(char ch) {
    Alloc([&] { m_s += ch; });
    return *this;
}

int CString::Compare(LPCSTR lpsz) const {
    // The argument ends at its first zero byte, while this string counts in full, so one with a
    // zero byte inside differs from its visible part.
    return CompareBytes(m_s.data(), m_s.size(), lpsz != nullptr ? lpsz : "", SafeLen(lpsz));
}

int CString::Compare(const CString &other) const {
    return CompareBytes(m_s.data(), m_s.size(), other.m_s.data(), other.m_s.size());
}

int CString::CompareNoCase(LPCSTR lpsz) const {
    const unsigned char *fold = FoldTable();
    const unsigned char *a = reinterpret_cast<const unsigned char *>(m_s.c_str());
    const unsigned char *b = reinterpret_cast<const unsigned char *>(lpsz != nullptr ? lpsz : "");
    size_t na = m_s.size(), nb = SafeLen(lpsz);
    for (size_t i = 0; i < na && i < nb; ++i) {
        // Order follows the folded bytes, so "ABC" and "abc" are equal and "B" comes after "a".
        if (fold[a[i]] != fold[b[i]]) return fold[a[i]] < fold[b[i]] ? -1 : 1;
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Uses the language order of the user's locale, where Compare goes by byte values. The text is
// passed as a C string, so a zero byte ends it.
int CString::Collate(LPCSTR lpsz) const { return Sign(lstrcmpA(m_s.c_str(), lpsz != nullptr ? lpsz : "")); }

int CString::CollateNoCase(LPCSTR lpsz) const {
    return Sign(lstrcmpiA(m_s.c_str(), lpsz != nullptr ? lpsz : ""));
}

// The whole length is more than can follow nFirst, and the other overload cuts it down.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
    int len = GetLength();
    // The start is fixed first because the limit for the count depends on it. For "hello", Mid(3,
    // 10) keeps start 3, lowers the count to 2 and gives "lo".
    nFirst = Clamp(nFirst, 0, len);
    nCount = Clamp(nCount, 0, len - nFirst);
    return CString(m_s.data() + nFirst, nCount);
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
    // Without this, a count above the length would make the start negative. For "hello", Right(2)
    // starts at 3.
    nCount = Clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR lpszCharSet) const {
    // Finds the first character outside the set and keeps what is before it. Not found means that
    // the whole text qualifies; an empty or null set gives an empty result.
    size_t n = m_s.find_first_not_of(lpszCharSet != nullptr ? lpszCharSet : "");
    return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

CString CString::SpanExcluding(LPCSTR lpszCharSet) const {
    // Here an empty or null set stops nothing, so the whole text is returned.
    size_t n = m_s.find_first_of(lpszCharSet != nullptr ? lpszCharSet : "");
    return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

void CString::MakeUpper() {
    if (!m_s.empty()) CharUpperBuffA(&m_s[0], static_cast<DWORD>(m_s.size()));
}

void CString::MakeLower() {
    if (!m_s.empty()) CharLowerBuffA(&m_s[0], static_cast<DWORD>(m_s.size()));
}

void CString::MakeReverse() {
    // j is one past the character to swap, so an empty string does not run below zero. For "abc",
    // the outer two are swapped and then i = 1, j = 2 ends the loop with the middle left alone.
    for (size_t i = 0, j = m_s.size(); i + 1 < j; ++i, --j) std::swap(m_s[i], m_s[j - 1]);
}

int CString::Replace(char chOld, char chNew) {
    int n = 0;
    for (char &c : m_s) {
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    }
    return n;
}

int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew) {
    size_t nOld = SafeLen(lpszOld);
    // An empty search text would match everywhere without moving on, and the loop below would not
    // end.
    if (nOld == 0) return 0;
    std::string with = lpszNew != nullptr ? lpszNew : "";
    int n = 0;
    Alloc([&] {
        std::string out;
        size_t pos = 0, hit;
        // The result is built aside, so m_s stays whole while it is searched and inserted text is
        // not searched again: replacing "a" by "aa" in "aba" gives "aabaa" and returns 2.
        while ((hit = m_s.find(lpszOld, pos, nOld)) != std::string::npos) {
            out.append(m_s, pos, hit - pos);
            out += with;
            pos = hit + nOld;
            ++n;
        }
        if (n > 0) {
            out.append(m_s, pos, std::string::npos);
            m_s.swap(out);
        }
    });
    return n;
}

int CString::Remove(char ch) {
    size_t before = m_s.size();
    std::string out;
    Alloc([&] {
        // Room for the full text is taken at once, so the appends below need no further memory.
        out.reserve(before);
        for (char c : m_s) {
            if (c != ch) out += c;
        }
    });
    m_s.swap(out);
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int nIndex, char ch) {
    // A negative position inserts at the front and one past the end appends; both overloads return
    // the new length.
    nIndex = Clamp(nIndex, 0, GetLength());
    Alloc([&] { m_s.insert(static_cast<size_t>(nIndex), 1, ch); });
    return GetLength();
}

int CString::Insert(int nIndex, LPCSTR lpsz) {
    nIndex = Clamp(nIndex, 0, GetLength());
    if (lpsz != nullptr) Alloc([&] { m_s.insert(static_cast<size_t>(nIndex), lpsz); });
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    int len = GetLength();
    // Unlike Insert, a position outside the text changes nothing. The count is cut to what is
    // left: for "hello", Delete(3, 10) removes 2 characters and returns 3.
    if (nIndex >= 0 && nIndex < len && nCount > 0) {
        m_s.erase(static_cast<size_t>(nIndex), static_cast<size_t>(Clamp(nCount, 0, len - nIndex)));
    }
    return GetLength();
}

void CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsWhite(m_s[i])) ++i;
    m_s.erase(0, i);
}

void CString::TrimLeft(char chTarget) {
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == chTarget) ++i;
    m_s.erase(0, i);
}

void CString::TrimLeft(LPCSTR lpszTargets) {
    size_t i = m_s.find_first_not_of(lpszTargets != nullptr ? lpszTargets : "");
    // Not found means that the text has nothing but target characters, or is empty, so all of it
    // goes. An empty or null set matches at once and removes nothing.
    m_s.erase(0, i == std::string::npos ? m_s.size() : i);
}

void CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsWhite(m_s[n - 1])) --n;
    m_s.resize(n);
}

void CString::TrimRight(char chTarget) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == chTarget) --n;
    m_s.resize(n);
}

void CString::TrimRight(LPCSTR lpszTargets) {
    size_t i = m_s.find_last_not_of(lpszTargets != nullptr ? lpszTargets : "");
    // The position found is that of the last character to keep, hence the + 1: "abxx" trimmed of
    // "x" finds 1 and keeps 2 characters.
    m_s.resize(i == std::string::npos ? 0 : i + 1);
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0) nStart = 0;
    if (nStart >= GetLength()) return -1;
    size_t n = m_s.find(ch, static_cast<size_t>(nStart));
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

int CString::Find(LPCSTR lpszSub, int nStart) const {
    if (nStart < 0) nStart = 0;
    // A start equal to the length is allowed here, as an empty search text matches at the end. The
    // overload for one character refuses it, since no character is there.
    if (nStart > GetLength()) return -1;
    size_t n = m_s.find(lpszSub != nullptr ? lpszSub : "", static_cast<size_t>(nStart));
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

int CString::ReverseFind(char ch) const {
    size_t n = m_s.rfind(ch);
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

int CString::FindOneOf(LPCSTR lpszCharSet) const {
    // An empty or null set matches no character and gives -1.
    size_t n = m_s.find_first_of(lpszCharSet != nullptr ? lpszCharSet : "");
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

void CString::FormatV(LPCSTR lpszFormat, va_list argList) {
    if (lpszFormat == nullptr) {
        Empty();
        return;
    }
    va_list counting;
    // Counting uses up an argument list, so it works on a copy and leaves argList for the real
    // formatting.
    va_copy(counting, argList);
    int n = _vscprintf(lpszFormat, counting);
    va_end(counting);
    if (n < 0) {
        Empty();
        return;
    }
    Alloc([&] {
        // The count leaves out the terminator, so one more byte is needed: "Item %d" with 42
        // counts 7 and takes 8. Writing to a separate string keeps arguments that point into this
        // one valid until the swap.
        std::string out(static_cast<size_t>(n) + 1, '\0');
        _vsnprintf(&out[0], out.size(), lpszFormat, argList);
        out.resize(static_cast<size_t>(n));
        m_s.swap(out);
    });
}

void CString::Format(LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

void CString::Format(UINT nFormatID, ...) {
    CString format;
    // If the resource cannot be loaded, the format is empty and so is the result.
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR lpszFormat, ...) {
    CString more;
    va_list args;
    va_start(args, lpszFormat);
    // Formatting into a second string lets the arguments refer to this string's own text.
    more.FormatV(lpszFormat, args);
    va_end(args);
    *this += more;
}

BOOL CString::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    // Emptied first, so each failure below leaves an empty string.
    Empty();
    /* The wide call with no buffer hands out the resource text itself with its full
     * length, so no text is ever cut at a buffer size. */
    LPCWSTR text = nullptr;
    int nWide = LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&text), 0);
    if (nWide <= 0 || text == nullptr) return FALSE;
    // Resource text need not end in a zero, so its length is passed and the byte count has no
    // terminator in it. The first call measures in the ANSI code page; the second fills exactly
    // that many bytes.
    int nBytes = WideCharToMultiByte(CP_ACP, 0, text, nWide, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) return FALSE;
    Alloc([&] { m_s.assign(static_cast<size_t>(nBytes), '\0'); });
    WideCharToMultiByte(CP_ACP, 0, text, nWide, &m_s[0], nBytes, nullptr, nullptr);
    return TRUE;
}

LPSTR CString::GetBuffer(int nMinBufLength) {
    // Growing the string itself makes the whole buffer writable, but the added zero bytes count as
    // text until ReleaseBuffer. A smaller request does not shorten the string.
    if (nMinBufLength > GetLength()) Alloc([&] { m_s.resize(static_cast<size_t>(nMinBufLength)); });
    return &m_s[0];
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        // A negative length means up to the first zero byte. The search stops at the buffer's
        // size, so text that fills it completely is kept whole.
        nNewLength = static_cast<int>(strnlen(m_s.c_str(), m_s.size()));
    }
    // This can only shorten: a length beyond the buffer obtained is cut to its size.
    m_s.resize(static_cast<size_t>(Clamp(nNewLength, 0, GetLength())));
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0) nNewLength = 0;
    // Unlike GetBuffer, this sets the exact length, so a smaller value cuts the text.
    Alloc([&] { m_s.resize(static_cast<size_t>(nNewLength)); });
    return &m_s[0];
}

namespace {

// A copy of a with b appended.
template <class A, class B>
CString Joined(const A &a, const B &b) {
    CString r(a);
    // The type of b picks the matching append operator, so one template serves text, strings and
    // single characters.
    r += b;
    return r;
}

}  // namespace

CString operator+(const CString &a, const CString &b) { return Joined(a, b); }
CString operator+(const CString &a, LPCSTR b) { return Joined(a, b); }
CString operator+(LPCSTR a, const CString &b) { return Joined(a, b); }
CString operator+(const CString &a, char b) { return Joined(a, b); }
CString operator+(char a, const CString &b) { return Joined(a, b); }

bool operator==(const CString &a, const CString &b) { return a.Compare(b) == 0; }
bool operator==(const CString &a, LPCSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCSTR a, const CString &b) { return b.Compare(a) == 0; }
bool operator!=(const CString &a, const CString &b) { return a.Compare(b) != 0; }
bool operator!=(const CString &a, LPCSTR b) { return a.Compare(b) != 0; }
bool operator!=(LPCSTR a, const CString &b) { return b.Compare(a) != 0; }
bool operator<(const CString &a, const CString &b) { return a.Compare(b) < 0; }
bool operator<(const CString &a, LPCSTR b) { return a.Compare(b) < 0; }
// With the plain text on the left, the operands are swapped and the test is turned round: a < b
// holds when b compares greater than a.
bool operator<(LPCSTR a, const CString &b) { return b.Compare(a) > 0; }
bool operator>(const CString &a, const CString &b) { return a.Compare(b) > 0; }
bool operator>(const CString &a, LPCSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCSTR a, const CString &b) { return b.Compare(a) < 0; }
bool operator<=(const CString &a, const CString &b) { return a.Compare(b) <= 0; }
bool operator<=(const CString &a, LPCSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCSTR a, const CString &b) { return b.Compare(a) >= 0; }
bool operator>=(const CString &a, const CString &b) { return a.Compare(b) >= 0; }
bool operator>=(const CString &a, LPCSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCSTR a, const CString &b) { return b.Compare(a) <= 0; }

void AfxFormatStrings(CString &rString, LPCSTR lpszFormat, LPCSTR const *rglpsz, int nString) {
    CString out;
    for (LPCSTR p = lpszFormat != nullptr ? lpszFormat : ""; *p != '\0'; ++p) {
        // Replaces %1 to %9 by the arguments: "%1 of %2" with "3" and "7" gives "3 of 7". Inserted
        // text is not scanned again, so a "%2" within an argument stays as it is.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int i = p[1] - '1';
            if (i < nString && rglpsz != nullptr && rglpsz[i] != nullptr) {
                out += rglpsz[i];
                // Skips the digit; the loop's own step then moves past it, the percent sign having
                // been replaced too.
                ++p;
                continue;
            }
            if (i < nString) {  // a null argument stands for the empty text
                ++p;
                continue;
            }
        }
        // Ordinary characters land here, and so does the percent sign of a number beyond nString:
        // with two arguments, "%3" stays in the text.
        out += *p;
    }
    // Assigned at the end, so the format and arguments may point into rString.
    rString = out;
}

void AfxFormatStrings(CString &rString, UINT nIDS, LPCSTR const *rglpsz, int nString) {
    CString format;
    // A string that cannot be loaded leaves the format empty, and rString then becomes empty.
    format.LoadString(nIDS);
    AfxFormatStrings(rString, format, rglpsz, nString);
}

void AfxFormatString1(CString &rString, UINT nIDS, LPCSTR lpsz1) {
    // The single parameter serves as an array of one, so "%2" and higher are kept as text.
    AfxFormatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(CString &rString, UINT nIDS, LPCSTR lpsz1, LPCSTR lpsz2) {
    LPCSTR args[2] = {lpsz1, lpsz2};
    AfxFormatStrings(rString, nIDS, args, 2);
}
