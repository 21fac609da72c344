// Blank trimming, character search, tokens and digit grouping on code-page text.
#include <cstring>
#include <string>

#include "base/mbcs.h"
#include "base/utils.h"

namespace {

// Edits and searches code-page text in place, where a character may take more than one byte. The
// walks go forward through mbcs::Next, so that a later byte of a character is not mistaken for a
// blank, a separator or the character sought. The callers own the buffers. StrToken takes a null
// text as a request to go on from its stored position; the other functions answer it with null or
// 0.
bool IsBlank(const char *p) { return *p == ' ' || *p == '\t'; }

// Where the next StrToken call with a null text goes on; null once no separator is left. There is
// one position for all callers, so starting on a second text drops the place in the first.
char *g_tokenPos = nullptr;

// Finds the first (or last) one-byte character equal to ch.
char *FindChar(const char *text, int ch, bool last) {
    if (!text) return nullptr;
    const char wanted = static_cast<char>(ch);
    char *found = nullptr;
    const char *p = text;
    for (; *p; p = mbcs::Next(p)) {
        // The length test rejects a longer character whose first byte happens to equal ch.
        if (*p == wanted && mbcs::Next(p) == p + 1) {
            found = const_cast<char *>(p);
            if (!last) return found;
        }
    }
    // As with strchr, looking for the terminator finds it.
    if (wanted == '\0') return const_cast<char *>(p);
    return found;
}

}  // namespace

char *StrRemoveBlanks(char *text) {
    if (!text) return text;
    char *out = text;
    for (char *p = text; *p;) {
        char *next = mbcs::Next(p);
        if (!IsBlank(p)) {
            while (p < next) *out++ = *p++;
        }
        p = next;
    }
    *out = '\0';
    return text;
}

char *StrTrimLeft(char *text) {
    if (!text) return text;
    char *p = text;
    while (IsBlank(p)) ++p;
    // The ranges overlap, hence memmove; the extra byte brings the terminator along.
    if (p != text) std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char *StrTrimRight(char *text) {
    if (!text) return text;
    char *end = text;  // just past the last character that is not a blank
    // Text made of blanks alone leaves end at the start and so becomes empty.
    for (char *p = text; *p; p = mbcs::Next(p)) {
        if (!IsBlank(p)) end = mbcs::Next(p);
    }
    *end = '\0';
    return text;
}

int StrCharCount(const char *text) {
    if (!text) return 0;
    int count = 0;
    for (const char *p = text; *p; p = mbcs::Next(p)) ++count;
    return count;
}

char *StrFindChar(const char *text, int ch) { return FindChar(text, ch, false); }

char *StrFindLastChar(const char *text, int ch) { return FindChar(text, ch, true); }

// With "a,b" and "," the first call returns "a" and stores the address of "b"; a call with null
// then returns "b" and stores nothing, so the third returns null.
char *StrToken(char *text, const char *separators) {
    char *start = text ? text : g_tokenPos;
    g_tokenPos = nullptr;
    if (!start) return nullptr;
    if (!separators) separators = "";
    for (char *p = start; *p; p = mbcs::Next(p)) {
        if (p == start) continue;
        char *next = mbcs::Next(p);
        const size_t len = static_cast<size_t>(next - p);
        for (const char *s = separators; *s; s = mbcs::Next(s)) {
            if (static_cast<size_t>(mbcs::Next(s) - s) == len && std::memcmp(s, p, len) == 0) {
                g_tokenPos = next;
                std::memset(p, 0, len);
                return start;
            }
        }
    }
    return start;
}

char *StrAddThousandsSeparators(char *number, int bufferSize) {
    if (!number) return number;
    char separator[4], decimal[4];
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator) ||
        !GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal)) {
        return number;
    }
    char *first = number;
    while (*first && !(*first >= '0' && *first <= '9')) first = mbcs::Next(first);
    // The integer digits end at the decimal separator or at anything else that is not
    // a digit, so text that is already grouped is left alone.
    char *end = first;
    while (*end >= '0' && *end <= '9') ++end;
    const int digits = static_cast<int>(end - first);
    if (digits < 3) return number;

    const int length = static_cast<int>(std::strlen(number));
    const int sepLength = static_cast<int>(std::strlen(separator));
    const int groups = digits / 3;
    // 1234567 has two groups, so two separators must fit besides the text and its terminator.
    if (bufferSize < groups * sepLength + length + 1) return number;

    std::string result(number, first);
    // The first group takes the odd digits: seven digits split into 1, 3 and 3, six into 3 and 3.
    int take = digits % 3 ? digits % 3 : 3;
    for (const char *d = first; d < end; take = 3) {
        result.append(d, take);
        d += take;
        if (d < end) result.append(separator);
    }
    result.append(end);
    std::memcpy(number, result.c_str(), result.size() + 1);
    return number;
}
