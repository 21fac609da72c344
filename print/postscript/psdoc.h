/* The frame of a PostScript document: header comments, option variables, the prolog
 * (copied from the data directory), the document setup, the graphics defaults, the
 * document's fonts and the trailer with its colour and font comments. File output is a
 * conforming document; printer output goes inside the driver's own document. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSDOC_H
#define NORVA_PRINT_POSTSCRIPT_PSDOC_H

#include "print/job/job.h"
#include "print/postscript/psstate.h"

int PsBeginDocument(PrintJobRecord *job);
int PsEndDocument(PrintJobRecord *job);
/* File output's header comments. The bounding box holds the ink of every sheet; when the
   sheets' ink differs, each page is to give its own box (PsWritePageBoundingBox). */
void PsWriteHeaderComments(PrintJobRecord *job);
/* keyword, then the box in points widened by a point on every side; "0 0 0 0" for a box
   whose sides are crossed (nothing drawn). */
void PsWriteBoxComment(PrintJobRecord *job, UINT keyword, const WorldRect *box);
/* "%%PageBoundingBox:" with the ink of the current sheet. */
void PsWritePageBoundingBox(PrintJobRecord *job);
/* Copies the prolog file of the data folder; a prolog that is missing, cannot be read or
   lacks its end line sets the failed flag with the reason PRINT_FAIL_PROLOG. */
void PsWriteProlog(PrintJobRecord *job);
/* 1 when the prolog file is there, can be read and ends with its end line (a prolog cut
   short does not): what a document needs before it is begun. */
int PsPrologIsWhole(void);
void PsWriteSetup(PrintJobRecord *job);
int PsWriteGraphicsDefaults(PrintJobRecord *job);
void PsWriteTrailer(PrintJobRecord *job);
void PsWriteColourComments(PrintJobRecord *job, const PsColourList *list);
void PsWriteFontComments(PrintJobRecord *job, const PsFontList *list);
void PsWritePagePlacement(PrintJobRecord *job, int32_t offsetX, int32_t offsetY, double scaleX, double scaleY);
/* The directory of a path (a drive gets its backslash), the file name through *file.
   The result lives in one static buffer until the next call. */
char *PsSplitPath(const char *path, char **file);
int PsParseInt(const char *text);
/* Downloads the document's fonts (the font download, psfontdl.cpp). */
int PsDownloadFonts(PrintJobRecord *job, int atSetup);

#endif
