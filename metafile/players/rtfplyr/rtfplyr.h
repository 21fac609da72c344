/* Rich text reader: turns a subset of the Rich Text Format into the drawing interface's
 * text-stream operations (BeginTextStream, BeginParagraph, CharInfo, Characters,
 * EndParagraph, EndTextStream). Control words are recognised by a hash of their first
 * seven letters; everything else is skipped or ignored.
 *
 * The text is untrusted: groups nest only to a fixed depth (deeper groups are skipped
 * whole), tables and runs are bounded, and the text is read from memory (or an open
 * file), never copied to a file of its own. */
#ifndef NORVA_METAFILE_PLAYERS_RTFPLYR_RTFPLYR_H
#define NORVA_METAFILE_PLAYERS_RTFPLYR_RTFPLYR_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/base.h"

class UdxFront;
struct TextFormatRecord;

enum : int {
    RTF_OK = 0,
    RTF_STOPPED = 1,     /* read in part: what was sent stays */
    RTF_NOT_RTF = 2,     /* no text, or it does not start with "{\rtf" */
    RTF_NO_MEMORY = 3,
    RTF_REFUSED = 4,     /* BeginTextStream refused */
};

/* Groups deeper than this are skipped whole. */
constexpr int RTF_MAX_DEPTH = 64;

/* The source of the bytes: a memory block or an open file. */
struct RtfSource {
    const uint8_t *data;
    size_t size;
    size_t position;
    HANDLE file; /* read when data is null */
};

/* Pastes the NUL-terminated rich text of a global memory block; always 0. The reading
 * tells `progress` (with the user value) 9 per cent once the text stream has ended and 90
 * when it is over; the answers are not read. */
int PasteRtfText(UdxFront *ctx, HGLOBAL text, ProgressCallback progress, int32_t userValue = 0);
/* Reads the rich text of an open file from its current position. */
int PasteRtfFile(UdxFront *ctx, HANDLE file, ProgressCallback progress, int32_t userValue = 0);
int RtfParse(RtfSource *source, UdxFront *ctx, ProgressCallback progress, int32_t userValue = 0);
/* The same over bytes in memory (up to a NUL or the size). */
int RtfParseBytes(const uint8_t *bytes, size_t size, UdxFront *ctx);

/* The defaults of the paragraphs' spacing, hyphenation and decorations come from the
 * text engine (SetTextFormatDefaults), handed in by the application's start; without it
 * those fields start from zero. */
typedef void (*RtfFormatDefaultsProc)(TextFormatRecord *record, int characterOnly);
void RtfSetFormatDefaultsProc(RtfFormatDefaultsProc proc);

/* The 14-based hash of a token's first seven letters (the text as read, backslash first). */
int32_t RtfHashWord(const char *word);

#endif
