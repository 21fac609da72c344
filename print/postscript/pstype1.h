/* Type 1 fonts made from a face's glyph outlines: a PFB file (clear text, eexec-encrypted
 * Private and CharStrings, 512 zeros) whose charstrings use only hsbw, rmoveto, rlineto,
 * rrcurveto, closepath and endchar, without hints or subroutines. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSTYPE1_H
#define NORVA_PRINT_POSTSCRIPT_PSTYPE1_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "print/job/job.h"
#include "print/postscript/psstate.h"

/* The running keys of the two Type 1 encryptions. */
struct PsType1Cipher {
    uint16_t eexec;
    uint16_t charString;
};

/* Where a font is written: the file, the running eexec key and a sticky failure. */
struct PsType1Writer {
    HMMIO file;
    PsType1Cipher cipher;
    int failed;
};

constexpr int PS_CHARSTRING_BUFFER = 3000;
constexpr int PS_CHARSTRING_LIMIT = 2980;  /* longer charstrings fail the font */
constexpr int PS_TYPE1_MAX_CODES = 256;

/* Encrypts one byte with the key (updated). */
uint8_t PsType1EncryptByte(uint8_t plain, uint16_t *key);
/* Encrypts in place with the charstring key (charStringKey != 0) or the eexec key; start
   resets that key first. */
void PsType1Encrypt(uint8_t *buffer, int length, int charStringKey, int start, PsType1Cipher *cipher);
/* The charstring number encoding: 1, 2 or 5 bytes written. */
int PsEncodeCharStringNumber(uint8_t *buffer, int32_t value);
/* The glyph name of a code 32-255 of a text font ("" for codes without one, and for codes
   outside that range). */
const char *PsType1GlyphName(int code);

/* A character's outline from the font manager, unpacked; 0 when it has none. */
int PsReadGlyphOutline(FontHandle font, uint16_t code, std::vector<POINT> *points, std::vector<uint8_t> *nodes);
/* The plain charstring of one glyph (lead bytes, hsbw, path, endchar) in out (at least
   PS_CHARSTRING_BUFFER bytes): its length, 0 for no points, -1 when it does not fit. */
int PsMakeCharString(const POINT *points, const uint8_t *nodes, int count, int32_t width, uint8_t *out);

int PsWriteType1Header(PsType1Writer *w, const char *fontName, int count, const uint16_t *codes, int symbol);
int PsWriteType1Private(PsType1Writer *w);
int PsWriteNotdefAndSpace(PsType1Writer *w, int symbol, int32_t width);
int PsBuildCharString(const POINT *points, const uint8_t *nodes, int count, int32_t width, int symbol, uint16_t code,
                      PsType1Writer *w);
int PsWriteType1CharStrings(PsType1Writer *w, FontHandle font, int count, const uint16_t *codes, int symbol);
int PsWriteType1Trailer(PsType1Writer *w);
/* The whole PFB file from the file's current start; 1, or 0 on any short write or a glyph
   that does not fit. */
int PsWriteGeneratedType1(const char *fontName, FontHandle font, int count, const uint16_t *codes, int symbol,
                          HMMIO file);

/* The codes above 32 (and below 256) of the entry, then those of later entries of the same
   face and style not yet present; at most PS_TYPE1_MAX_CODES. The count. */
int PsType1CharacterSet(const PsFontList *list, int index, uint16_t *codes);
/* Generates the entry's font from the face's outlines (handle made at size 1000) into a
   temporary file of the block store and copies it into the output; 1 done, 0 not (the
   entry then prints as outlines). */
int PsGenerateType1Font(PrintJobRecord *job, FontHandle font, PsFontList *list, int index, const FaceInfo *info);

#endif
