/* The token metafile interpreter: reads the text form from a multimedia-I/O stream and
 * hands every record to an NmfCallbackTable. It knows nothing of drawing; the table does.
 *
 * The tokenizer and readers work one character at a time; pushing a character back seeks
 * the stream one byte back. Tables that take whole paths (slot 39) get them assembled in
 * an NmfPathBuffer; others get the path record by record.
 *
 * Process-wide state: the drawn flag and the pixel rows of the last two-colour pattern.
 * Both are saved and restored around nested runs (a table's operation may play another
 * stream, and the header reader runs the bounds pass), so only nested runs may overlap. */
#ifndef NORVA_NMFPLYR_NMFINTERP_H
#define NORVA_NMFPLYR_NMFINTERP_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "metafile/writers/mfwriters.h"

/* Token codes besides the keyword indices 0..40. */
enum : int {
    NMF_TOKEN_END = -1, /* end of stream or read error */
    NMF_TOKEN_OPEN = 41,
    NMF_TOKEN_CLOSE = 42,
    NMF_TOKEN_UNKNOWN = 10000,
};

/* Results of the interpreter; any other value is a table operation's status. */
enum : int {
    NMF_RESULT_OK = 0,
    NMF_RESULT_STOPPED = 1, /* progress said stop, or nothing was drawn */
    NMF_RESULT_BAD_STREAM = 101,
    NMF_RESULT_STREAM_IO = 105, /* flush or seek failed */
    NMF_RESULT_NO_MEMORY = 107,
};

/* Progress: called after every token with NMF_PROGRESS_CODE and the percentage read;
 * returning 0 stops the run with NMF_RESULT_STOPPED. */
constexpr int32_t NMF_PROGRESS_CODE = 8192;
typedef int (*NmfProgressProc)(int32_t code, int32_t *percent);

/* Reader flags. */
enum : int {
    NMF_BLOCK_OPEN = 1,  /* skip blanks and require the opening "<" or "[" first */
    NMF_BLOCK_CLOSE = 2, /* once the buffer is full, pass over the rest of the block */
};

/* Keyword index, NMF_TOKEN_OPEN/CLOSE, NMF_TOKEN_UNKNOWN or NMF_TOKEN_END. Everything that
 * is not a keyword or a brace is passed over. Outside a group a "{" and what follows up
 * to the next "}" are passed over too. */
int NmfNextToken(HMMIO stream, int inGroup);
/* 1 with the value, or 0 with the offending character pushed back. At most 10 characters;
 * the character that ends the number is consumed. */
int NmfReadNumber(HMMIO stream, int32_t *value);
/* Reads a quoted string with its escapes, keeping at most size - 1 characters (the rest
 * up to the closing quote is dropped) and always terminating. 0 when no quote follows. */
int NmfReadString(HMMIO stream, char *buffer, int size);
/* The next pair of hexadecimal digits, other characters passed over. 0 at ">" (pushed
 * back) or at the end. */
int NmfReadHexByte(HMMIO stream, uint8_t *byte);
/* Fills length bytes from a hex block. Packed blocks hold PackBits packets whose units
 * are 3 bytes (triplets, the pixels of 24-bit rows) or single bytes; each packet is read
 * whole and what it yields beyond length is dropped. 0 when the block ends first. */
int NmfReadHexBlock(HMMIO stream, uint8_t *buffer, uint32_t length, int flags, int packed, int triplets);
/* Reads length bytes of a binary block "[" H L bytes "]". The count left in the open
 * block is kept between calls, so a block can be read a row at a time. 0 when the block
 * has a negative or oversized count or holds fewer than length bytes; the rest of such a
 * block is passed over, so its bytes are never taken for records. */
int NmfReadBinaryBlock(HMMIO stream, uint8_t *buffer, uint32_t length, int flags);
/* Whether a "[" comes next (blanks passed over). */
int NmfAtBinaryBlock(HMMIO stream);
/* Passes over the rest of a group whose "{" has been read, up to its "}". */
void NmfSkipGroup(HMMIO stream);

/* A path as tables that take whole paths receive it: x, y pairs and one node byte per
 * point, in movable global memory kept locked while the buffer lives. */
struct NmfPathBuffer {
    HGLOBAL pointMemory;
    HGLOBAL nodeMemory;
    int32_t *points;
    uint8_t *nodes;
    int32_t count;
    int32_t capacity;
};

/* Node bytes of the paths the interpreter builds. */
enum : uint8_t {
    NMF_NODE_START = 0x04,
    NMF_NODE_LINE = 0x54,
    NMF_NODE_LINE_CUSP = 0x44,
    NMF_NODE_CONTROL = 0xC4,
    NMF_NODE_CURVE = 0x94,
    NMF_NODE_CURVE_CUSP = 0x84,
    NMF_NODE_CLOSED = 0x08,
};

void NmfPathInit(NmfPathBuffer *path);
void NmfPathFree(NmfPathBuffer *path);
/* kind is the keyword's token code: "@c"/"@C" append two control points and an end,
 * "@l"/"@L" a line end and "@m" a figure start (a, b); other kinds append nothing.
 * NMF_RESULT_NO_MEMORY (the buffer freed) when it cannot grow. */
int NmfPathAddPoint(NmfPathBuffer *path, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int kind);
/* Closes the last figure of three nodes or more, adding a cusp line back to its start
 * when it ends elsewhere. */
int NmfPathCloseFigure(NmfPathBuffer *path);

/* Reads "@NorvaMF" version x1 y1 x2 y2. An empty box (x1 == x2) is computed by the
 * bounds pass when a header operation is given. 101 for a bad header. */
int NmfReadHeader(NmfHeaderProc header, HMMIO stream, void *user);
/* Runs the records up to the closing "}" of the top level or the end of the stream,
 * and puts the stream back where it was. total is the length for the percentage. */
int NmfInterpret(HMMIO stream, const NmfCallbackTable *table, NmfProgressProc progress, int32_t total, void *user);
/* A whole stream: header, then the records. 1 when nothing was drawn. */
int NmfPlayWithTable(HMMIO stream, const NmfCallbackTable *table, NmfProgressProc progress, void *user);

#endif
