// The procedure library: index of the library file and procedure texts on demand.
#include "print/procs/psprocs.h"

#include <cstdio>
#include <cstring>

#include "base/base.h"

namespace {

// Reads a text file of PostScript procedures in two ways: into a sorted index of atoms, display
// names and parameter defaults that is kept between queries, and again from the start whenever the
// text of a procedure is wanted. The index queries go through LockIndex, which parses and sorts
// the file on first use, and unlock the index before they return. PsProcsFind relies on that parse
// having put the names into the atom table, and PsProcsReadBody compares names through
// PsProcsFind. PsProcsInit comes before the queries because it starts the memory layer; the last
// PsProcsTerm drops the index.
constexpr int kLineRoom = 150;       // lines are read up to 149 characters
constexpr int kNameRoom = 151;       // kind letter, name up to 149, terminator
constexpr uint32_t kBodyStep = 10000;
constexpr int kLibraryNameId = 13138;

// g_index, g_count and g_loaded belong together: the first g_count entries of the block are valid
// while g_loaded is true. g_indexReads survives PsProcsTerm.
int g_uses = 0;
MemHandle g_index = 0;
int g_count = 0;
bool g_loaded = false;
int g_indexReads = 0;

// strchr also matches the terminator of its list, so a zero byte ends a name too.
bool IsNameEnd(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || std::strchr("{[(%<", c) != nullptr; }

// Removes blanks, tabs, CRs and LFs in place.
void StripBlanks(char *text) {
    char *out = text;
    for (const char *p = text; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') *out++ = *p;
    *out = '\0';
}

// Copies up to the stop character or 20 characters; returns the position after what
// was copied (at the stop character or the end of the line).
const char *CopyField(const char *p, char stop, char *out) {
    int n = 0;
    while (*p && *p != stop) {
        // Characters past the twentieth are skipped, not left behind, so the caller still finds
        // the stop character at the returned position.
        if (n < PSPROC_NAME_ROOM - 1) out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    return p;
}

// A decimal integer at p (optional sign); *ok says whether digits were there.
long ReadNumber(const char *&p, bool *ok) {
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long value = 0;
    *ok = false;
    while (*p >= '0' && *p <= '9') {
        // Growth stops once the value has seven digits, so a long cannot overflow; further digits
        // are consumed and dropped.
        if (value < 1000000) value = value * 10 + (*p - '0');
        ++p;
        *ok = true;
    }
    return negative ? -value : value;
}

// The header fields of a stripped name line into the entry.
void ParseHeader(const char *line, PsProcEntry *entry) {
    // Cleared first so that the early returns leave empty fields. The slot may still hold a
    // procedure whose atom could not be added.
    std::memset(entry->displayName, 0, sizeof entry->displayName);
    std::memset(entry->paramNames, 0, sizeof entry->paramNames);
    std::memset(entry->defaults, 0, sizeof entry->defaults);
    entry->paramCount = 0;
    // "/Hatch{%Hatching,2,Angle=45,Spacing=10" gives display name "Hatching", count 2, then the
    // pairs Angle 45 and Spacing 10.
    const char *p = std::strchr(line, '%');
    if (!p) return;
    p = CopyField(p + 1, ',', entry->displayName);
    if (*p != ',') return;
    ++p;
    bool ok = false;
    long count = ReadNumber(p, &ok);
    if (!ok || static_cast<uint16_t>(count) == 65535 || count < 0) return;
    // A count of 7 is stored as 5, which keeps later loops over paramCount inside the arrays.
    entry->paramCount = static_cast<uint16_t>(count < long{PSPROC_MAX_PARAMS} ? count : long{PSPROC_MAX_PARAMS});
    for (int i = 0; i < entry->paramCount; ++i) {
        p = std::strchr(p, ',');
        // When the line has fewer pairs than its count says, the count stands and the remaining
        // names and defaults stay empty and 0.
        if (!p) return;
        p = CopyField(p + 1, '=', entry->paramNames[i]);
        if (*p != '=') return;
        ++p;
        entry->defaults[i] = static_cast<int16_t>(ReadNumber(p, &ok));
    }
}

bool IsHeaderLine(const char *line) { return line[0] == '%' && line[1] == '@'; }

FILE *OpenLibrary() {
    char path[MAX_PATH];
    if (!PsProcsGetFileName(path, sizeof path)) return nullptr;
    // Text mode turns CR LF into a single LF, which PsProcsReadBody expands again.
    return std::fopen(path, "r");
}

void ParseIndex(PsProcEntry *entries) {
    FILE *file = OpenLibrary();
    if (!file) return;
    char line[kLineRoom];
    while (std::fgets(line, sizeof line, file)) {
        if (!IsHeaderLine(line)) continue;
        if (g_count >= PSPROC_MAX_ENTRIES) break;
        // Taken before the next fgets overwrites the line. A letter other than s or S makes the
        // procedure a fill.
        char kind = (line[2] == 's' || line[2] == 'S') ? 'S' : 'F';
        if (!std::fgets(line, sizeof line, file)) break;
        StripBlanks(line);
        PsProcEntry *entry = &entries[g_count];
        ParseHeader(line, entry);
        char name[kNameRoom];
        name[0] = kind;
        int n = 1;
        for (const char *p = line; *p && !IsNameEnd(static_cast<unsigned char>(*p)) && n < kNameRoom - 1; ++p)
            name[n++] = *p;
        name[n] = '\0';
        entry->atom = AddAtomA(name);
        // Without an atom the slot is not counted, and the next procedure overwrites it.
        if (entry->atom) ++g_count;
    }
    std::fclose(file);
}

// A bubble sort over at most 100 entries. Exchanging only on "greater" keeps equal keys in file
// order and lets the loop end.
void SortIndex(PsProcEntry *entries) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 0; i + 1 < g_count; ++i) {
            char a[PSPROC_NAME_ROOM], b[PSPROC_NAME_ROOM];
            PsProcsSortKey(entries[i].displayName, a);
            PsProcsSortKey(entries[i + 1].displayName, b);
            if (lstrcmpA(a, b) > 0) {
                PsProcEntry t = entries[i];
                entries[i] = entries[i + 1];
                entries[i + 1] = t;
                exchanged = true;
            }
        }
    }
}

// The locked index, loading it on the first query; null when it cannot be had.
PsProcEntry *LockIndex() {
    // A non-null result is locked, and the caller must unlock g_index. A failed allocation is
    // tried again on the next query, but a file that does not open counts as loaded and leaves an
    // empty index until the last PsProcsTerm.
    if (!g_loaded) {
        PsProcEntry *entries = nullptr;
        if (!MemAllocLock(&g_index, &entries, PSPROC_MAX_ENTRIES * sizeof(PsProcEntry))) return nullptr;
        g_count = 0;
        ++g_indexReads;
        ParseIndex(entries);
        SortIndex(entries);
        g_loaded = true;
        return entries;
    }
    return static_cast<PsProcEntry *>(MemLock(g_index, 0));
}

// The result points into the index block, so it is to be used before the unlock. With duplicate
// names the first in sorted order is found.
const PsProcEntry *FindEntry(const PsProcEntry *entries, uint16_t atom) {
    for (int i = 0; i < g_count; ++i)
        if (entries[i].atom == atom) return &entries[i];
    return nullptr;
}

// The kind comes from the first letter of the atom's text: for a screen, 2 & 3 accepts and 2 & 1
// rejects.
bool KindAsked(uint16_t atom, int kinds) {
    char name[kNameRoom];
    if (GetAtomNameA(atom, name, sizeof name) <= 0) return false;
    return (name[0] == 'S' ? PSPROC_KIND_SCREEN : PSPROC_KIND_FILL) & kinds;
}

// Appends one character to the growing text block.
bool Store(MemHandle *block, char **text, uint32_t *used, char c) {
    // Growing can move the block, so the handle and the text pointer are both passed by address
    // and updated together.
    if (*used + 1 > MemGetSize(*block)) {
        if (!MemReAllocLock(block, text, MemGetSize(*block) + kBodyStep)) return false;
    }
    (*text)[(*used)++] = c;
    return true;
}

}  // namespace

int PsProcsInit(void) {
    if (g_uses++ == 0) MemInit();
    return 1;
}

int PsProcsIndexReads(void) { return g_indexReads; }

int PsProcsTerm(void) {
    // Surplus stops are ignored. The index is freed before MemTerm ends the memory layer, and
    // clearing g_loaded makes the next use period read the file again.
    if (g_uses > 0 && --g_uses == 0) {
        if (g_index) MemFree(g_index);
        g_index = 0;
        g_count = 0;
        g_loaded = false;
        MemTerm();
    }
    return 1;
}

int PsProcsGetFileName(char *buffer, int size) {
    char dir[MAX_PATH];
    int n = CfgGetCustomDir(dir, sizeof dir);
    const char *file = LoadStr(kLibraryNameId);
    // The 1 is for the terminator. Nothing is put between the two parts, so the directory text
    // must bring its own separator.
    if (n <= 0 || !*file || n + static_cast<int>(std::strlen(file)) + 1 > size) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s", dir, file);
    return 1;
}

void PsProcsSortKey(const char *name, char *key) {
    int n = 0;
    // Read as unsigned bytes, or the comparisons with 0xC0 and above would fail where char is
    // signed.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p && n < PSPROC_NAME_ROOM - 1; ++p) {
        unsigned c = *p;
        if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xE0 && c <= 0xE6)) c = 'A';
        else if (c == 0xC7 || c == 0xE7) c = 'C';
        else if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) c = 'E';
        else if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) c = 'I';
        else if (c == 0xD1 || c == 0xF1) c = 'N';
        else if ((c >= 0xD2 && c <= 0xD8 && c != 0xD7) || (c >= 0xF2 && c <= 0xF8 && c != 0xF7)) c = 'O';
        else if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) c = 'U';
        else if (c == 0xDF) c = 'S';
        else if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        key[n++] = static_cast<char>(c);
    }
    key[n] = '\0';
}

// The callback runs while the index is locked and gets a pointer into it, so a name to be kept
// must be copied. An early stop still returns 1.
int PsProcsEnum(int kinds, PsProcEnumProc callback, void *data) {
    PsProcEntry *entries = LockIndex();
    if (!entries) return 0;
    for (int i = 0; i < g_count; ++i) {
        if (!KindAsked(entries[i].atom, kinds)) continue;
        if (callback && !callback(entries[i].atom, entries[i].displayName, data)) break;
    }
    MemUnlock(g_index);
    return 1;
}

uint16_t PsProcsGetByIndex(int kinds, int n) {
    PsProcEntry *entries = LockIndex();
    if (!entries) return 0;
    uint16_t atom = 0;
    // k counts the entries of the asked kinds only; a negative n skips the loop and gives 0.
    for (int i = 0, k = 0; i < g_count && n >= 0; ++i) {
        if (!KindAsked(entries[i].atom, kinds)) continue;
        if (k++ == n) {
            atom = entries[i].atom;
            break;
        }
    }
    MemUnlock(g_index);
    return atom;
}

// The index is locked just to make sure the names are in the atom table. That table can hold other
// atoms too, so a nonzero result does not prove that the procedure is listed; PsProcsIsListed
// does.
uint16_t PsProcsFind(const char *prefixedName) {
    // "#n" names an integer atom, never a procedure.
    if (!prefixedName || !*prefixedName || prefixedName[0] == '#' || !LockIndex()) return 0;
    MemUnlock(g_index);
    return FindAtomA(prefixedName);
}

// The buffer must hold kNameRoom characters, 151, whatever the length of the name.
int PsProcsGetName(uint16_t atom, char *buffer) {
    if (!atom || !buffer) return 0;
    if (!LockIndex()) return 0;
    MemUnlock(g_index);
    int n = static_cast<int>(GetAtomNameA(atom, buffer, kNameRoom));
    if (n <= 0) buffer[0] = '\0';
    return n > 0 ? n : 0;
}

int PsProcsIsListed(uint16_t atom) {
    if (!atom) return 0;
    PsProcEntry *entries = LockIndex();
    if (!entries) return 0;
    const int listed = FindEntry(entries, atom) != nullptr;
    MemUnlock(g_index);
    return listed;
}

int PsProcsGetParams(uint16_t atom, int16_t defaults[PSPROC_MAX_PARAMS],
                     char names[PSPROC_MAX_PARAMS][PSPROC_NAME_ROOM]) {
    // Cleared before anything can fail, so the outputs are defined even when 0 is returned.
    if (defaults) std::memset(defaults, 0, sizeof(int16_t) * PSPROC_MAX_PARAMS);
    if (names) std::memset(names, 0, PSPROC_MAX_PARAMS * PSPROC_NAME_ROOM);
    PsProcEntry *entries = LockIndex();
    if (!entries) return 0;
    const PsProcEntry *e = atom ? FindEntry(entries, atom) : nullptr;
    int count = 0;
    if (e) {
        count = e->paramCount;
        for (int i = 0; i < count; ++i) {
            if (defaults) defaults[i] = e->defaults[i];
            if (names) std::memcpy(names[i], e->paramNames[i], PSPROC_NAME_ROOM);
        }
    }
    MemUnlock(g_index);
    return count;
}

MemHandle PsProcsReadBody(uint16_t atom) {
    if (!atom) return 0;
    FILE *file = OpenLibrary();
    if (!file) return 0;
    MemHandle block = 0;
    char *text = nullptr;
    if (!MemAllocLock(&block, &text, kBodyStep)) {
        std::fclose(file);
        return 0;
    }
    uint32_t used = 2;  // the 16-bit length comes first
    bool found = false, failed = false;
    char line[kLineRoom];
    while (!found && !failed && std::fgets(line, sizeof line, file)) {
        // strchr finds the terminator as well, hence the separate test for a line that ends after
        // "%@". Unlike the index, this accepts no other kind letters.
        if (!IsHeaderLine(line) || !std::strchr("SsFf", line[2]) || !line[2]) continue;
        char name[kNameRoom];
        name[0] = line[2];
        int n = 1;
        // Drops the name stored for the previous procedure that did not match.
        used = 2;
        int c;
        while ((c = std::fgetc(file)) != EOF && !IsNameEnd(c)) {
            if (n < kNameRoom - 1) name[n] = static_cast<char>(c);
            // Counts on past the buffer so that an overlong name is recognised instead of being
            // compared in cut form.
            ++n;
            if (!Store(&block, &text, &used, static_cast<char>(c))) {
                failed = true;
                break;
            }
        }
        if (failed) break;
        if (n >= kNameRoom - 1) continue;  // longer than any atom: not this one
        name[n] = '\0';
        // The atom search ignores case, so a header letter f matches an atom stored with F.
        if (PsProcsFind(name) != atom) {
            // The character that ended the name may have been the line's end.
            if (c != '\n' && c != EOF) std::fgets(line, sizeof line, file);
            continue;
        }
        found = true;
        while ((c = std::fgetc(file)) != EOF) {
            if (c == '\n' && !Store(&block, &text, &used, '\r')) {
                failed = true;
                break;
            }
            if (!Store(&block, &text, &used, static_cast<char>(c))) {
                failed = true;
                break;
            }
            // Any "%@" ends the text, even inside a line, and is taken off again. The bound of 4
            // keeps the two length bytes out of the comparison.
            if (used >= 4 && text[used - 2] == '%' && text[used - 1] == '@') {
                used -= 2;
                break;
            }
        }
    }
    std::fclose(file);
    // The length does not count its own two bytes. It is checked before the cast below, which
    // would cut 72015 to 6479.
    uint32_t length = used - 2;
    if (!found || failed || length > 0xFFFF) {
        MemUnlockFree(&block);
        return 0;
    }
    uint16_t stored = static_cast<uint16_t>(length);
    std::memcpy(text, &stored, 2);
    MemUnlock(block);
    return block;
}
