/* The structuring-comments rewrite of a PostScript file printed through the printer
 * driver: the driver's document with the engine's inside it becomes one document with
 * one header ("%%Pages: (atend)"), the prolog and setup, the pages and one trailer that
 * counts the pages and lists the supplied and needed resources.
 *
 * The passes read the printed file as lines (a line keeps the CR and LF run after it;
 * a line longer than 255 characters comes in pieces) and write into a temporary file of
 * the block store. Each pass leaves the source at the start of the line it ended on. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSDSC_H
#define NORVA_PRINT_POSTSCRIPT_PSDSC_H

#include <windows.h>
#include <mmsystem.h>

#include "print/job/job.h"

/* Rewrites outputDirectory\outputFile in place: the new text is written completely
   first and then replaces the file, so on any failure the printed file stays as it was.
   1 when the file was replaced. */
int PsRewriteDsc(PrintJobRecord *job);

/* The four passes in order from source to target; 1 when all succeeded. */
int PsDscRewritePasses(PrintJobRecord *job, HMMIO source, HMMIO target);
/* The driver's header within the first 1024 bytes, up to "%%EndComments" or
   "%%BeginProlog"; 0 when it does not end there. */
int PsDscRewriteHeader(PrintJobRecord *job, HMMIO source, HMMIO target);
/* Prolog, setup and fonts, up to the engine's end-of-setup line. */
int PsDscRewriteBody(PrintJobRecord *job, HMMIO source, HMMIO target);
/* The pages: after the end-of-setup line up to the engine's end-of-pages line. */
int PsDscCopyPages(PrintJobRecord *job, HMMIO source, HMMIO target);
/* Everything after the end-of-pages line, with one trailer whose comments come from
   PsDscWriteTrailerComments, and "%%EOF" last. */
int PsDscRewriteTrailer(PrintJobRecord *job, HMMIO source, HMMIO target);

/* "%%Pages: n", the supplied procedure set and fonts and the needed fonts; 0 when a
   write failed. */
int PsDscWriteTrailerComments(PrintJobRecord *job, HMMIO target);
/* Gives the first font of the document's list with this name (up to a blank, CR or LF)
   the status supplied. */
void PsDscMarkFontSupplied(PrintJobRecord *job, const char *name);

#endif
