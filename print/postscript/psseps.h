/* Plates in PostScript output: the start and end of a page or separation plate, the n-th
 * printed ink of a colour list, the display names of inks and the screen of an ink. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSSEPS_H
#define NORVA_PRINT_POSTSCRIPT_PSSEPS_H

#include "graphics/colour/colour.h"
#include "print/job/job.h"
#include "print/postscript/psscreen.h"
#include "print/postscript/psstate.h"

/* The page or plate start (plate comments, negative and separation set-up with the ink's
   screen) and its end. Both return 1. */
int PsBeginPlate(PrintJobRecord *job);
int PsEndPlate(PrintJobRecord *job);
/* 1 when the list has an n-th (from 0) printed entry: its colour goes out. Otherwise 0;
   the colour is CMYK 0, 0, 0, 0 when the list is empty or missing. */
int PsGetNthPlate(int n, const PsColourList *list, ClrColor *colour);
/* As PsGetInkName, with the process inks' names from the resource library. */
void PsGetInkDisplayName(const ClrColor *colour, char *text);
/* The job's default screen, with the angle and frequency of the ink's colour-list entry
   when the list has the ink. */
void PsGetInkScreen(const PrintJobRecord *job, const ClrColor *colour, PsScreen *screen);

#endif
