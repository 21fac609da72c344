/* The dash-style library file. */
#include "fills/dashlib.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "fills/outlineres.h"

namespace {

// Turns the text lines of the dash library file into a block of fixed-size dash styles that can be
// found by index or by content. Loading drops the old block, allocates a new one, reads the file
// into memory and has the parser fill the block line by line. The block handle and the count are
// shared state: freeing clears both, and a search works on whatever the last load left.
MemHandle g_block = 0;
int g_count = 0;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/* One line's style; false when the line gives none. */
bool ParseLine(const char *line, size_t length, DashStyle *style) {
    if (length > 80) length = 80;
    uint32_t numbers[1 + DASH_ELEMENTS] = {};
    int taken = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && Blank(line[i])) ++i;
        if (i == length) break;
        uint64_t value = 0;
        size_t digits = 0;
        while (i < length && line[i] >= '0' && line[i] <= '9') {
            // Adding digits stops once the value passes 65535, so a long run of digits cannot
            // overflow: 700001 stays at 70000 and is rejected below.
            if (value <= 65535) value = value * 10 + static_cast<uint64_t>(line[i] - '0');
            ++i, ++digits;
        }
        if (digits == 0 || (i < length && !Blank(line[i])) || value > 65535) return false;
        // Numbers past the eleventh must still be valid but are not stored.
        if (taken < 1 + DASH_ELEMENTS) numbers[taken] = static_cast<uint32_t>(value);
        ++taken;
    }
    if (taken == 0 || numbers[0] == 0) return false;
    // The style is written only after the whole line has passed. Zeroing it lets DashLibFind
    // compare all bytes: "2 5 3 7" gives count 2, elements 5 and 3, then zeros; the 7 is dropped.
    std::memset(style, 0, sizeof *style);
    style->count = static_cast<uint16_t>(numbers[0] > 9 ? 10 : numbers[0]);
    for (int k = 0; k < style->count; ++k) style->elements[k] = static_cast<uint16_t>(numbers[1 + k]);
    return true;
}

}  // namespace

int DashLibParse(const char *text, size_t length, DashStyle *styles, int max) {
    int count = 0;
    size_t start = 0;
    while (start < length && count < max) {
        const void *lf = std::memchr(text + start, '\n', length - start);
        const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - text) : length;
        // A rejected line leaves its slot to the next line, so the styles stay contiguous.
        if (ParseLine(text + start, end - start, &styles[count])) ++count;
        start = end + 1;
    }
    return count;
}

void DashLibPath(char *buffer, int size) {
    char name[MAX_PATH];
    if (LoadStringA(UtilGetResourceModule(), IDS_DASH_LIBRARY_FILE, name, sizeof name) <= 0)
        lstrcpynA(name, "DASHSTYL.TXT", sizeof name);
    char dir[MAX_PATH] = "";
    CfgGetCustomDir(dir, sizeof dir);
    // No separator is added between the two, so the directory must already end in one.
    std::snprintf(buffer, size, "%s%s", dir, name);
}

int DashLibLoad() {
    DashLibFree();
    DashStyle *styles = nullptr;
    if (!MemAllocLock(&g_block, &styles, DASH_STYLE_MAX * sizeof(DashStyle))) return 0;
    char path[MAX_PATH];
    DashLibPath(path, sizeof path);
    int read = 0;
    if (FILE *f = std::fopen(path, "rb")) {
        std::vector<char> text;
        char chunk[4096];
        size_t got;
        // The styles lie in the first lines; a huge file is not read past what 40 lines need.
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
            text.insert(text.end(), chunk, chunk + got);
        std::fclose(f);
        read = DashLibParse(text.data(), text.size(), styles, DASH_STYLE_MAX);
    }
    MemUnlock(g_block);
    // The count is 1 even when nothing was read; only the return value tells the two cases apart.
    g_count = read > 0 ? read : 1;
    return read > 0 ? 1 : 0;
}

void DashLibFree() {
    if (g_block != 0) MemFree(g_block);
    g_block = 0;
    g_count = 0;
}

MemHandle DashLibGetBlock() { return g_block; }

int DashLibGetCount() { return g_count; }

int DashLibFind(const DashStyle *style) {
    const auto *styles = static_cast<const DashStyle *>(MemLock(g_block, 0));
    if (styles == nullptr || style == nullptr) return -1;
    int found = -1;
    for (int i = 0; i < g_count && found < 0; ++i)
        if (std::memcmp(&styles[i], style, sizeof *style) == 0) found = i;
    MemUnlock(g_block);
    return found;
}
