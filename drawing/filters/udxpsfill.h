/* PostScript fills (fill type 6) drawn by the PostScript interpreter library: a small
 * PostScript document runs the fill's procedure over the object's bounds and the
 * interpreter draws the result into a drawing context. */
#ifndef NORVA_DRAWING_FILTERS_UDXPSFILL_H
#define NORVA_DRAWING_FILTERS_UDXPSFILL_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/base.h"

class UdxFront;
struct PostScriptFill;

/* The record handed to the interpreter's entry. */
struct UdxPsImportRequest {
    UdxFront *context;      /* receives the imported objects */
    const char *fileName;   /* 260 characters */
    uint32_t word2;
    const char *dataDir;    /* 260 characters */
    uint32_t word4;
    uint32_t word5;         /* 1 */
    uint32_t words6to9[4];
    int32_t pageWidth;      /* 2159000 */
    int32_t pageHeight;     /* 2794000 */
    uint32_t words12to14[3];
};
static_assert(sizeof(UdxPsImportRequest) == 60, "fifteen 32-bit words");

/* The interpreter library and its entry; 0 from the entry means drawn. */
#define UDX_PS_INTERPRETER "vkxpsi60.dll"
#define UDX_PS_INTERPRETER_ENTRY "QVXImportPostScript"
typedef int(WINAPI *UdxPsImportProc)(UdxPsImportRequest *request);

/* 1 when the fill was imported and drawn, 0 otherwise (the caller fills grey). */
int UdxDrawPostScriptFill(UdxFront *context, const PostScriptFill *fill, const WorldRect *bounds);
/* Writes the document into a new temporary file of the block store; 1, or 0 when the
 * file cannot be made. A procedure whose text cannot be read still gives a file. */
int UdxCreatePostScriptFillFile(const PostScriptFill *fill, const WorldRect *bounds, BlockId *id);
void UdxWritePostScriptFillHeader(HMMIO file, const WorldRect *bounds);
void UdxWritePostScriptFillFile(HMMIO file, const PostScriptFill *fill, const WorldRect *bounds);
void UdxWritePostScriptFillTrailer(HMMIO file);
/* Loads the interpreter for this one fill; 1 when its entry returned 0. A missing
 * library is reported in a message box. */
int UdxImportPostScriptFill(UdxFront *context, BlockId id);

#endif
