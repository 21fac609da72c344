/* Palette files: the binary form (written 0xDCCC, also read 0xCCCC) and the two text
 * forms, quoted-name lines and ink lines, read into the slots of a palette context. */
#ifndef NORVA_COLOUR_PALFILE_H
#define NORVA_COLOUR_PALFILE_H

#include <cstdio>

#include "graphics/colour/palctx.h"

enum : unsigned {
    PAL_MAGIC = 0xDCCC,     /* the form written: 12-byte record, name length, name */
    PAL_MAGIC_OLD = 0xCCCC, /* read only: 44-byte entries */
};

/* Text palette formats of PalOpenFile and PalCheckFile. */
enum { PAL_FORMAT_BINARY = 0, PAL_FORMAT_INKLINE = 1, PAL_FORMAT_QUOTED = 2 };

/* Characters of a text palette line that count; the rest of a longer line is skipped. */
enum { PAL_LINE_LENGTH = 79 };

/* Fills the slot of the type from its file: 5 the user palette (path, or by the user
 * palette file's extension one of the text forms), 1, 2, 7-11 the fixed palette file of
 * the data directory (path unused), 3 the ink palette. 1 loaded, 0 failed. */
int PalLoad(PalContext *context, int type, const char *path);
/* Makes path the user palette file and reads it in the format. */
int PalOpenFile(PalContext *context, const char *path, int format);
int PalCheckFile(const char *path, int format);
/* The extension of a file name without its dot; "" when the name has none. */
const char *PalFileExtension(const char *path);
int PalIsBinaryFile(const char *path);
int PalReadTextFile(PalContext *context, const char *path);
int PalReadTextFile2(PalContext *context, const char *path);
/* Writes the user palette in the binary form; nothing (and 1) for a text file name. */
int PalSaveUserPalette(PalContext *context);
/* Empties the user palette; without a path its file becomes the default one. */
void PalResetUserPalette(PalContext *context, const char *path);

/* Modes: 1 and 4097 write, 2 and 4098 update, others read; bit 4096 text mode. */
FILE *PalTextOpen(const char *path, int mode);
int PalTextClose(FILE *stream);
/* One line of at most PAL_LINE_LENGTH characters, without its end; the rest of a longer
 * line is read and dropped. 0 at the end of the file. */
int PalReadLine(FILE *stream, char *line);

/* Line parsing. Numbers are runs of decimal digits; other characters between them are
 * skipped. Values above 999999999 read as 999999999. */
int PalSkipSpace(const char *line, char *first);
int PalParseTwo(const char *text, unsigned long values[2]);
int PalParseFive(const char *text, unsigned long values[5]);
/* A name between double quotes (cut to 31 characters) and four numbers. */
int PalParseQuoted(const char *line, char *name, unsigned long values[4]);
int PalHasVisible(const char *name);

#endif
