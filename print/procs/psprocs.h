/* The named PostScript procedure library: fills and halftone spot functions kept in
 * one text file in the custom directory. The index (at most 100 procedures, sorted by
 * display name) is built on the first query of a use period; procedure texts are read
 * from the file on demand. Procedures are named by atoms of the local atom table whose
 * text is the kind letter ('F' fill, 'S' screen) followed by the name. One thread. */
#ifndef NORVA_PRINT_PROCS_PSPROCS_H
#define NORVA_PRINT_PROCS_PSPROCS_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/base.h"

enum : int {
    PSPROC_MAX_ENTRIES = 100,
    PSPROC_MAX_PARAMS = 5,
    PSPROC_NAME_ROOM = 21, /* 20 characters and the terminator */
    PSPROC_KIND_FILL = 1,
    PSPROC_KIND_SCREEN = 2,
};

/* A fill procedure draws in thousandths of an inch on an 8.5 x 11 inch page centred on
 * the internal origin (internal units), on the display and in printed documents alike:
 * its pattern starts at the same places on both. */
constexpr int32_t PSPROC_PAGE_HALF_WIDTH = 1079500, PSPROC_PAGE_HALF_HEIGHT = 1397000;

#pragma pack(push, 2)
struct PsProcEntry {
    uint16_t atom;
    uint16_t paramCount;
    int16_t defaults[PSPROC_MAX_PARAMS];
    char displayName[PSPROC_NAME_ROOM];
    char paramNames[PSPROC_MAX_PARAMS][PSPROC_NAME_ROOM];
};
#pragma pack(pop)
static_assert(sizeof(PsProcEntry) == 140, "an index entry is 140 bytes");
static_assert(offsetof(PsProcEntry, displayName) == 14, "display name at 14");

/* (atom, display name, caller data) -> 0 stops the enumeration. */
typedef int (*PsProcEnumProc)(uint16_t atom, const char *displayName, void *data);

/* Use-counted start and stop; both return 1. The index is read from the file on the
 * first query after the first start and kept until the last stop. */
int PsProcsInit(void);
int PsProcsTerm(void);
/* How many times this process has read the index from its file. */
int PsProcsIndexReads(void);

/* kinds: bit 0 fills, bit 1 screens. 1, or 0 when the index cannot be had. */
int PsProcsEnum(int kinds, PsProcEnumProc callback, void *data);
/* The atom of the n-th entry (from 0) among the kinds, or 0. */
uint16_t PsProcsGetByIndex(int kinds, int n);
/* The atom of a kind-prefixed name ("F/Hatch"), or 0. */
uint16_t PsProcsFind(const char *prefixedName);
/* Copies the kind-prefixed name (at most 150 characters and a terminator) and returns
 * its length; 0 for atom 0. */
int PsProcsGetName(uint16_t atom, char *buffer);
/* The parameter count; defaults and names beyond it are 0 and empty. Either output
 * may be null. 0 for an atom not in the index. */
int PsProcsGetParams(uint16_t atom, int16_t defaults[PSPROC_MAX_PARAMS],
                     char names[PSPROC_MAX_PARAMS][PSPROC_NAME_ROOM]);
/* 1 when the atom names a procedure of the index (of any kind), else 0. */
int PsProcsIsListed(uint16_t atom);
/* A block holding a 16-bit length and the procedure's text (name line first, CR LF
 * line ends), or 0 when the file does not open, memory is short, the procedure is
 * missing or its text would not fit the 16-bit length. The caller frees it. */
MemHandle PsProcsReadBody(uint16_t atom);

/* The full name of the library file (custom directory and file name); 1, or 0 when it
 * does not fit. */
int PsProcsGetFileName(char *buffer, int size);
/* The sort key of a display name: accented Latin-1 letters folded to their base
 * letters, then upper case. key holds at least PSPROC_NAME_ROOM characters. */
void PsProcsSortKey(const char *name, char *key);

#endif
