/* Stepping through 8-bit text of the system code page one character at a time, and
 * case mapping that never touches the trail byte of a double-byte character.
 * Private to the string and path helpers. */
#ifndef NORVA_MBCS_H
#define NORVA_MBCS_H

#include <windows.h>

namespace mbcs {

bool IsLead(unsigned char byte);

/* Next character; stays on the terminator. A lead byte before the terminator counts
 * as a one-byte character. */
inline char *Next(const char *p) {
    if (!*p) return const_cast<char *>(p);
    if (IsLead(static_cast<unsigned char>(*p)) && p[1]) return const_cast<char *>(p + 2);
    return const_cast<char *>(p + 1);
}

/* A backslash (or either path separator) that is a character of its own, not the trail
 * byte of a double-byte character. */
inline bool IsBackslash(const char *p) { return *p == '\\' && Next(p) == p + 1; }
inline bool IsPathSeparator(const char *p) { return (*p == '\\' || *p == '/') && Next(p) == p + 1; }

/* Start of the character before p (start when p is at or before start). */
char *Prev(const char *start, const char *p);

/* Start of the last character of text, or null for the empty text. */
char *Last(const char *text);

/* Locale-aware case mapping in place, character by character. */
void ToLower(char *text);
void ToUpper(char *text);

}  // namespace mbcs

#endif
