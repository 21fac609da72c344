/* Vector patterns: drawing files kept in the vector-pattern directory that fill type
 * 10 tiles. The program reads only two things from such a file itself, through the
 * small RIFF reader below: the preview picture it carries and its tile picture
 * rectangle. To use a drawing as a fill it imports the file through the filter manager
 * into a binary metafile held in a temporary entry of the block store.
 *
 * RIFF drawing files (little-endian): "RIFF", length, form type; chunks of id, length,
 * data and a pad byte after odd lengths; "LIST" chunks start with a list type and
 * nest chunks. Form types and versions: "VKX " 300; "VKX4", "VKST" 404; "VKX5", "VKT5"
 * 501; "vkx6", "vkt6" 600. Version 300 keeps its preview in LIST "page" / "imhd"
 * (14 bytes, then the bitmap); later ones in a top-level "DISP" chunk (the value 8,
 * then the bitmap). Versions 501 and 600 keep the tile picture rectangle in LIST
 * "doc " / "ptrt". */
#ifndef NORVA_FILLS_VECPAT_H
#define NORVA_FILLS_VECPAT_H

#include <windows.h>

#include <cstdint>

#include "fills/fillrec.h"
#include "base/base.h"

struct UdxImage;
struct WorldRect;

/* ---- Directory ---- */

/* [Directories] "ImportVector" of the application settings file (default: the custom
 * directory plus "PATTERNS\"), with a trailing backslash, in capitals. Answers the
 * length read (0 when it does not fit or cannot be read). */
int VecPatGetDir(char *path, int size);
/* Adds the trailing backslash, capitalises and stores the path (relative to the
 * settings file's directory when it lies below it). */
void VecPatSetDir(const char *path);
/* The installed Open dialog (vecpatseam.h) over the directory; 1 when a file was accepted
 * with OK (its name is then copied into `path`, `size` bytes), else 0 and `path` is
 * left alone. */
int VecPatBrowse(HWND parent, char *path, int size, const char *initialDir);

/* ---- Filter session of the fill dialogs ---- */

/* Starts the filter manager once (application name "Tessivane" when null); non-zero
 * when the session runs. */
int VecPatSessionStart(const char *applicationName);
/* Forgets the session, so that the next start initialises again. */
void VecPatSessionReset();
/* Ends a running session. */
void VecPatSessionEnd();
/* Non-zero while the session runs. */
int VecPatSessionStarted();

/* ---- Imports ---- */

enum {
    VECPAT_IMPORT_PICTURE = 0, /* the file as an image */
    VECPAT_IMPORT_DRAWING = 1, /* the file as a binary metafile in the record's picture entry */
};

/* The file's 48 by 48 preview through the filter manager; 1 with an image (one
 * reference, the caller's). Needs a started session and a path. */
int VecPatLoadPreview(const char *path, UdxImage **image);
/* Imports a file: `ask` 1 always shows the filter manager's file dialog, 2 only when
 * `path` is empty, 0 never. Mode 0 hands the picture back in *image; mode 1 draws the
 * file into a new binary metafile entry that replaces the record's picture, names the
 * file in the record's tile data (whose preview entry is dropped) and reads the
 * drawing's bounds into the tile picture rectangle. The record is unchanged on
 * failure. Non-zero on success. */
int VecPatImport(int mode, FillRecord *record, const char *path, int ask, HWND parent, UdxImage **image);

class UdxFront;
/* Draws a picture into the drawing context (a binary metafile writer); non-zero when it drew. */
typedef int (*VecPatDrawProc)(UdxFront *context, void *data);
/* Records what `draw` draws as a binary metafile in a new temporary entry of the block
 * store, the form a vector fill's picture takes; the entry, or 0 when recording or
 * drawing fails. */
uint32_t VecPatRecordPicture(VecPatDrawProc draw, void *data);

/* ---- RIFF reader ---- */

struct RiffReader;

/* A four-character code as stored in the file, read as a little-endian value. */
constexpr uint32_t RiffId(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum {
    RIFF_KIND_NONE = 0,   /* not a vector-pattern file */
    RIFF_KIND_V300 = 2,   /* version 300 */
    RIFF_KIND_LATER = 3,  /* version 404 and later */
};

/* Opens the file for reading (or reading and writing): buffered through the C
 * library (the path converted to the OEM character set), else through the multimedia
 * file services. 1 with a reader in *reader. */
int RiffOpen(const char *path, int readWrite, int buffered, RiffReader **reader);
/* Closes and frees the reader; 1 on success. */
int RiffClose(RiffReader *reader);
/* 1 when exactly n bytes were read. */
int RiffRead(RiffReader *reader, void *buffer, uint32_t n);
/* Moves forward n bytes (n plus the pad byte of an odd n); 1 on success. */
int RiffSkip(RiffReader *reader, uint32_t n);
int RiffSkipPadded(RiffReader *reader, uint32_t n);
/* Moves to a position from the start; 1 on success. */
int RiffSeek(RiffReader *reader, uint32_t position);
/* Reads min(bufferSize, chunkSize) bytes, zero-fills the rest of the buffer, skips the
 * chunk's bytes beyond the buffer and its pad byte. 1 on success. */
int RiffReadChunkData(RiffReader *reader, void *buffer, uint32_t bufferSize, uint32_t chunkSize);
/* Searches the chunks within *remaining bytes: plain chunks are compared with ids[0 ..
 * count - 1], LIST chunks by their list type with ids[count .. end - 1]. On a match:
 * 1, *index its position in ids, *size its data length (a list's less its type, the
 * reader standing at its first nested chunk), *remaining what is left after it. A
 * chunk larger than what remains, or a short read, fails (0). Without a match: 1 with
 * *index -1. */
int RiffFindChunk(RiffReader *reader, const uint32_t *ids, int end, int count, uint32_t *remaining, int *index,
                  uint32_t *size);
/* Reads "RIFF", the length and the form type: *length the data after the form type,
 * *version by the table above (0 for another form). 1 when the form is a known one. */
int RiffReadForm(RiffReader *reader, uint32_t *length, int *version);
/* RIFF_KIND_...; the reader is rewound for RIFF_KIND_NONE and stands after the form
 * type otherwise. */
int RiffGetFileKind(RiffReader *reader);
/* Reads the preview bitmap: *info a 40-byte information header and its colour table,
 * *pixels the pixel bytes (memory handles, the caller's). 1 on success; on failure
 * both are 0. The colour count and the image size are bounded by the chunk. */
int RiffReadPreview(RiffReader *reader, int kind, MemHandle *info, MemHandle *pixels);

/* The tile picture rectangle of a version 501 or 600 file (internal units); 1 when
 * read. */
int VecPatReadRect(const char *path, WorldRect *rect);
/* The file's rectangle as the record's picture rectangle; left as it was when the file
 * cannot be read. */
void VecPatSetPictureRect(FillRecord *record, const char *path);
/* Fills the largest square centred in the rectangle, inset by one pixel, with white;
 * with `draw` the preview is stretched into it (without its one-pixel border, inset by
 * two), otherwise an image of the preview is handed back in *image (null when the file
 * has none). 1 when the file could be opened. */
int VecPatDrawPreview(const char *path, HDC dc, const RECT *rect, int draw, UdxImage **image);

#endif
