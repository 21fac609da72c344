/* The print router: the layer between the job driver and the two kinds of output, a
 * printer driven through GDI (output mode 0) and PostScript written by the engine
 * through the printer's pass-through escape (mode 1) or into a stream (mode 2). Mode 3
 * is a null output. Once the job's `failed` flag is set every document, sheet, page,
 * tile, band and marks operation does nothing and answers 0. */
#ifndef NORVA_UI_PRINT_PRINTROUTER_H
#define NORVA_UI_PRINT_PRINTROUTER_H

#include <windows.h>

#include <cstdint>

#include "print/job/job.h"

/* Starts the document (the memory manager, the font manager and the procedure library,
   the printer context or stream document); 1 when started. On failure the libraries
   this call started are stopped again, so a later PrintEndDoc stops none. */
int PrintStartDoc(HWND owner, PrintJobRecord *job);
/* Ends or aborts the document; 1 when it ended cleanly. */
int PrintEndDoc(PrintJobRecord *job);

int PrintBeginSheet(PrintJobRecord *job);
int PrintEndSheet(PrintJobRecord *job, int sheet);
/* 0 when the plate-index-th printed plate does not exist. */
int PrintBeginPage(PrintJobRecord *job, int plateIndex);
int PrintEndPage(PrintJobRecord *job);
/* The tile's rectangle (sheet coordinates) goes to *rect when it is not null. */
int PrintBeginTile(PrintJobRecord *job, int tile, WorldRect *rect);
int PrintEndTile(PrintJobRecord *job, int tile, int plateIndex);
/* *more = 1 while the printer gives another band; *rect (logical units) shrinks to the
   band, and becomes empty after the last one. */
int PrintNextBand(PrintJobRecord *job, int *more, WorldRect *rect);
int PrintBandDone(PrintJobRecord *job);

int PrintDrawMarks(PrintJobRecord *job, int value, int plateIndex);
int PrintDrawCropMarks(PrintJobRecord *job);
int PrintDrawPageInfo(PrintJobRecord *job);

/* Page number of the sheet's first page position; 0 when none or not a simple layout. */
int PrintSheetFirstPage(PrintJobRecord *job);
int PrintOrientationDiffers(PrintJobRecord *job, int page);
int PrintSwitchOrientation(PrintJobRecord *job);
/* Fills the GDI printer's device options in the engine state (mode 0 only). */
void PrintInitDeviceOptions(PrintJobRecord *job);
/* Replaces every Ctrl-D of the print-to-file output by a blank; 0 after telling the user
   it could not. */
int PrintStripCtrlD(PrintJobRecord *job);

/* The printer escapes of banding go through this hook when one is set (tests stand in for
   a driver that gives several bands); null restores Escape. The previous hook. */
typedef int (*PrintEscapeHook)(HDC dc, int escape, int inSize, const void *in, void *out);
PrintEscapeHook PrintSetEscapeHook(PrintEscapeHook hook);

/* Ends a PostScript job the user cancelled: closes an open string, then "%%Job cancelled"
   and "quit". */
int PsWriteCancelTrailer(PrintJobRecord *job);

#endif
