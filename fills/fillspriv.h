/* Small helpers the sources of the fill model and its dialogs share: file access at an
 * offset, the wait cursor held for a scope and fill-type tests. */
#ifndef NORVA_FILLS_FILLSPRIV_H
#define NORVA_FILLS_FILLSPRIV_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"
#include "fills/fillrec.h"

/* Reads count bytes at offset; false when the seek fails or fewer bytes come. */
inline bool FillReadAt(HANDLE file, uint32_t offset, void *buffer, uint32_t count) {
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

/* False unless every byte was written. */
inline bool FillWriteAll(HANDLE file, const void *buffer, uint32_t count) {
    DWORD put = 0;
    return WriteFile(file, buffer, count, &put, nullptr) && put == count;
}

/* The wait cursor, for the life of the scope. */
struct FillWaitCursor {
    FillWaitCursor() { WaitCursorBegin(); }
    ~FillWaitCursor() { WaitCursorEnd(); }
    FillWaitCursor(const FillWaitCursor &) = delete;
    FillWaitCursor &operator=(const FillWaitCursor &) = delete;
};

/* Fill types whose record holds the tiling values. */
inline bool FillTypeIsTiled(uint32_t type) { return type >= FILL_COLORBITMAP && type <= FILL_TEXTURE; }
/* The two-colour bitmap patterns. */
inline bool FillTypeIsTwoColour(int type) { return type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2; }

#endif
