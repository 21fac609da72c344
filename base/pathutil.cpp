// Path splitting, joining and shortening on double-byte-safe code-page text.
#include <cstring>
#include <string>

#include "base/mbcs.h"
#include "base/pathparts.h"
#include "resources/resource.h"
#include "base/utillib.h"
#include "base/utils.h"

namespace {

// String resource of the marker that stands for what PathShorten cuts.
constexpr UINT kIdsPathShortenMarker = IDS_PATH_SHORTEN_MARKER;
// Longest marker in bytes, not counting the terminator; PathShorten sizes its buffer one larger.
constexpr int kMarkerMax = 9;

// Byte offset of the first character boundary at or after offset.
size_t BoundaryAtOrAfter(const std::string &text, size_t offset) {
    // Steps from the start because a trailing byte cannot be told apart by looking at it alone.
    // With "ab" and a double-byte character, offset 3 gives 4, so the character goes whole; an
    // offset past the end gives the text's length.
    const char *start = text.c_str();
    const char *p = start;
    while (*p && static_cast<size_t>(p - start) < offset) p = mbcs::Next(p);
    return static_cast<size_t>(p - start);
}

}  // namespace

// A null path gives four empty parts. "C:\docs\a.tar.gz" becomes "C:", "\docs\", "a.tar" and
// ".gz"; joining the parts in that order gives the path back.
PathParts PathSplitParts(const char *path) {
    PathParts parts;
    if (!path) return parts;
    const char *p = path;
    // A double-byte first character is no drive, even with a colon behind it.
    if (p[0] && mbcs::Next(p) == p + 1 && p[1] == ':') {
        parts.drive.assign(p, 2);
        p += 2;
    }
    const char *lastSep = nullptr;
    for (const char *q = p; *q; q = mbcs::Next(q)) {
        if (mbcs::IsPathSeparator(q)) lastSep = q;
    }
    if (lastSep) {
        parts.dir.assign(p, lastSep + 1);
        p = lastSep + 1;
    }
    const char *lastDot = nullptr;
    // The search starts behind the last separator, so a dot in a directory name is not taken for
    // the extension's.
    for (const char *q = p; *q; q = mbcs::Next(q)) {
        if (*q == '.' && mbcs::Next(q) == q + 1) lastDot = q;
    }
    if (lastDot) {
        parts.name.assign(p, lastDot);
        parts.ext.assign(lastDot);
    } else {
        parts.name.assign(p);
    }
    return parts;
}

// Writes at most capacity bytes, terminator included. With no buffer or no capacity nothing is
// written, not even the terminator.
int PathCopyBounded(char *out, const std::string &text, int capacity) {
    if (!out || capacity <= 0) return 0;
    size_t length = text.size();
    if (length > static_cast<size_t>(capacity - 1)) {
        // Cut at the last character boundary that still fits.
        const char *start = text.c_str();
        const char *p = start;
        while (*p) {
            const char *next = mbcs::Next(p);
            // With capacity 4, "ab" and a double-byte character need 4 bytes where 3 fit: the walk
            // stops after "ab" and 2 is returned.
            if (static_cast<size_t>(next - start) > static_cast<size_t>(capacity - 1)) break;
            p = next;
        }
        length = static_cast<size_t>(p - start);
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<int>(length);
}

char *PathAddBackslash(char *path) {
    if (!path) return path;
    PathAddBackslashN(path, static_cast<int>(std::strlen(path)));
    return path;
}

// The length must be that of the text: the last character is looked up in the text itself, but the
// new bytes are written at length. The buffer needs room for one more byte.
int PathAddBackslashN(char *path, int length) {
    if (!path || length < 0) return length;
    const char *last = mbcs::Last(path);
    if (last && mbcs::IsBackslash(last)) return length;
    if (length >= MAX_PATH - 1) return length;  // no room in a path buffer
    path[length] = '\\';
    path[length + 1] = '\0';
    return length + 1;
}

int PathHasDriveAndName(const char *path) {
    const PathParts parts = PathSplitParts(path);
    return !parts.drive.empty() && !parts.name.empty();
}

// Both inputs are taken apart into copies before out is written, so out may be one of them. It
// must hold MAX_PATH bytes.
char *PathCombine(char *out, const char *dirPath, const char *namePath) {
    if (!out) return out;
    char dir[MAX_PATH];
    PathCopyBounded(dir, dirPath ? dirPath : "", MAX_PATH);
    // Without the separator the split would take the last directory for a file name, and "C:\out"
    // would lose its "out".
    PathAddBackslash(dir);
    const PathParts first = PathSplitParts(dir);
    const PathParts second = PathSplitParts(namePath);
    // The second path's own drive and directory are dropped: "C:\out" with "D:\in\a.txt" gives
    // "C:\out\a.txt".
    PathCopyBounded(out, first.drive + first.dir + second.name + second.ext, MAX_PATH);
    return out;
}

void PathSplit(const char *path, char *dirOut, char *nameOut) {
    const PathParts parts = PathSplitParts(path);
    if (dirOut) PathCopyBounded(dirOut, parts.drive + parts.dir, MAX_PATH);
    if (nameOut) PathCopyBounded(nameOut, parts.name + parts.ext, MAX_PATH);
}

char *PathGetFileName(char *path) {
    if (!path) return nullptr;
    char *lastBackslash = nullptr;
    for (char *p = path; *p; p = mbcs::Next(p)) {
        if (mbcs::IsBackslash(p)) lastBackslash = p;
    }
    if (!lastBackslash) return nullptr;
    // A path that ends in a backslash is changed in place: "C:\dir\" loses it, and the result
    // points at the new terminator, an empty string.
    if (lastBackslash[1] == '\0') {
        *lastBackslash = '\0';
        return lastBackslash;
    }
    return lastBackslash + 1;
}

// Needs 4 bytes at out. 'c' gives "c:/", its case kept; a value that is not a letter gives an
// empty string.
char *PathDriveRoot(int letter, char *out) {
    if (!out) return out;
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
        out[0] = static_cast<char>(letter);
        out[1] = ':';
        out[2] = '/';
        out[3] = '\0';
    } else {
        out[0] = '\0';
    }
    return out;
}

int PathShorten(char *path, int maxLength) {
    if (!path) return 0;
    const int length = static_cast<int>(std::strlen(path));
    int excess = length - maxLength;
    if (excess <= 0) return 0;

    char marker[kMarkerMax + 1];
    const char *loaded = LoadStr(kIdsPathShortenMarker);
    PathCopyBounded(marker, loaded ? loaded : "", sizeof marker);
    // The marker takes room too: 60 bytes to fit in 40 with a 3-byte marker means cutting 23.
    excess += static_cast<int>(std::strlen(marker));

    PathParts parts = PathSplitParts(path);
    if (parts.dir.size() >= static_cast<size_t>(excess)) {
        // Cut the directory at a component boundary.
        size_t at = BoundaryAtOrAfter(parts.dir, static_cast<size_t>(excess));
        // The cut moves on to the next backslash: in "\work\projects\notes\" an excess of 8 falls
        // inside "projects", and "\notes\" is left.
        const char *d = parts.dir.c_str();
        while (d[at] && !mbcs::IsBackslash(d + at)) at = static_cast<size_t>(mbcs::Next(d + at) - d);
        parts.dir.erase(0, at);
    } else {
        // The whole directory goes and counts towards the excess, the rest comes off the front of
        // the name, then of the extension. With 23 to cut and a 10-byte directory, the name loses
        // 13.
        excess -= static_cast<int>(parts.dir.size());
        parts.dir.clear();
        if (excess > 0) {
            if (parts.name.size() >= static_cast<size_t>(excess)) {
                parts.name.erase(0, BoundaryAtOrAfter(parts.name, static_cast<size_t>(excess)));
            } else {
                excess -= static_cast<int>(parts.name.size());
                parts.name.clear();
                parts.ext.erase(0, BoundaryAtOrAfter(parts.ext, static_cast<size_t>(excess)));
            }
        }
    }

    std::string result = parts.drive + marker + parts.dir;
    if (!parts.dir.empty() && !mbcs::IsPathSeparator(mbcs::Last(parts.dir.c_str()))) result += '\\';
    result += parts.name;
    if (!parts.ext.empty() && parts.ext[0] != '.') result += '.';
    result += parts.ext;
    // The caller's buffer is only known to hold the original path.
    PathCopyBounded(path, result, length + 1);
    return 1;
}
