/* A path taken apart into drive, directory, file name and extension, the way the
 * system splits paths, stepping over double-byte characters. Private to the path
 * and settings-file helpers. */
#ifndef NORVA_PATHPARTS_H
#define NORVA_PATHPARTS_H

#include <string>

struct PathParts {
    std::string drive;  // "C:" or empty
    std::string dir;    // with its leading and trailing separator, or empty
    std::string name;   // file name without extension
    std::string ext;    // with its dot, or empty
};

PathParts PathSplitParts(const char *path);

/* Copies text into a buffer of capacity bytes, cutting it at a character boundary
 * when it does not fit. Returns the length copied. */
int PathCopyBounded(char *out, const std::string &text, int capacity);

#endif
