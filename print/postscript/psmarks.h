/* Printer marks in PostScript output, drawn around the layout's current position: crop
 * marks, registration marks in five styles, file information, densitometer scales, the
 * colour bar and the page number; and the dispatch of the same marks to the GDI writers. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSMARKS_H
#define NORVA_PRINT_POSTSCRIPT_PSMARKS_H

#include "print/job/job.h"

/* The sheet's marks chosen by printOptions bits 16 and 19-21 (value is not read). */
void PsWriteMarks(PrintJobRecord *job, int value, int plateIndex);
/* Crop marks around the position: eight, or the outer edges of a cell of a larger layout. */
void PsWriteCropMarks(PrintJobRecord *job);
void PsWritePageNumber(PrintJobRecord *job);
void PsWriteRegistrationMarks(PrintJobRecord *job);
/* Copies the prolog procedure of the job's registration style; 1 for the long style. */
int PsGetRegistrationProc(const PrintJobRecord *job, char *name);
void PsWriteColourBar(PrintJobRecord *job);
/* place 0 lower left, 1 upper left, 2 upper right, any other lower right. */
void PsWriteDensitometer(PrintJobRecord *job, int place);
void PsWriteFileInfo(PrintJobRecord *job, int plateIndex);
/* Where the marks stand around a position's rectangle; the PostScript and the GDI writers
 * share these places. Angles in degrees. */
struct PsMarkPlace {
    int angle;
    double x, y;
};
/* Eight crop marks, each d away from a corner along one edge. */
void PsCropMarkPlaces(const WorldRect &rect, double d, PsMarkPlace places[8]);
/* Eight registration marks: the four outer ones first, then the four drawn the other way. */
void PsRegistrationPlaces(const WorldRect &rect, PsMarkPlace places[8]);
/* A densitometer scale's origin; place as for PsWriteDensitometer. */
void PsDensitometerOrigin(const WorldRect &rect, int place, double *x, double *y);

#endif
