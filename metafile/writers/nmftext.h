/* The token metafile's text writer: a callback table whose operations write each record
 * as text to an open multimedia-I/O file. One writer per process; its table is filled
 * once and rebound to a stream by each NmfTextWriterInit.
 *
 * Besides the plain text of every record the writer decides two things readers rely on:
 * raw pixel blocks carry their byte count ("[" H L, one blank, the bytes, "]"), and a
 * fountain whose stops name inks writes C, M, Y, K and position of every stop first,
 * then each stop's quoted name ("" for none) and tint. */
#ifndef NORVA_METAFILE_WRITERS_NMFTEXT_H
#define NORVA_METAFILE_WRITERS_NMFTEXT_H

#include <windows.h>
#include <mmsystem.h>

#include "metafile/writers/nmfcallbacks.h"

/* Strings are written in lines of at most this many characters, joined by a backslash
 * and a line end. */
constexpr int NMF_TEXT_LINE_WIDTH = 78;

/* Binds the writer to `stream` (written with mmioWrite at its current position) and
 * returns its table: slots 1..44 filled except 31, 34 and 39; slot 0 left as it is.
 * Operations return 0, NMF_ERR_WRITE when the stream takes fewer bytes than asked (what
 * was written stays), NMF_ERR_LOCK when an "@mbF" pixel block cannot be locked or is
 * smaller than its rows, NMF_ERR_BIT_DEPTH for a bitmap of other than 1, 8 or 24 bits
 * (nothing written). */
NmfCallbackTable *NmfTextWriterInit(HMMIO stream);

#endif
