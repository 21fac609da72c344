/* The print job driver: runs one job from its record to the last sheet. The job start
 * prepares the record's working structures (engine state, layout walk, page table), the
 * resource pre-pass draws every page once into a type-14 context to collect inks, fonts
 * and extents, and the output walks sheets, plates, tiles, bands and positions, calling
 * the caller's draw procedure for each page position. Functions answer 1 or 0. */
#ifndef NORVA_UI_PRINT_PRINTJOBDRV_H
#define NORVA_UI_PRINT_PRINTJOBDRV_H

#include <cstdint>

#include "print/job/job.h"
#include "base/base.h"

class UdxFront;
struct ClrXform;

/* The handle's fields as a fresh handle has them; the record gets its defaults (a new
   one is made when there is none) and is copied into the handle. */
void PrintJobSetHandleDefaults(PrintJob *handle);
/* The handle's fields alone, the record untouched. */
void PrintJobSetHandleFields(PrintJob *handle);

/* Job start and end: make and free the record's working structures (the caller applies
   the record's defaults before the handle's values when it has no printer yet). */
int PrintJobStart(PrintJobRecord *job, PrintJob *handle);
void PrintJobEnd(PrintJobRecord *job);
/* 1 when the record holds everything a run needs (engine state, page table and list,
   layout walk, sheet and position). */
int PrintJobIsPrepared(const PrintJobRecord *job);
/* pageCount from the handle and the list of page numbers counting up from firstPage. */
int PrintBuildPageList(PrintJobRecord *job, const PrintJob *handle);
/* Turns the printer to the document's orientation for a job that is not interactive. */
void PrintMatchOrientation(PrintJobRecord *job);

/* The resource pre-pass; with reset the page cells are computed again. Nothing when it
   has run already (printOptions bit 25). */
int PrintResourcePass(PrintJobRecord *job, int reset);
void PrintDiscardPrePass(PrintJobRecord *job);
/* Plates marked for printing (the four process plates with process-only printing). */
int32_t PrintCountPlates(PrintJobRecord *job);

/* Grey or black output through a tint, and the print filter device when the options
   leave things out. The tint (null when none) goes back to PrintPopColourConversion. */
ClrXform *PrintPushColourConversion(PrintJobRecord *job, UdxFront *context, int grey);
void PrintPopColourConversion(UdxFront *context, ClrXform *tint);

/* The sheets of the job through its output context; 0 when no context could be made. */
int PrintJobOutput(PrintJobRecord *job);
int PrintSheet(PrintJobRecord *job, int lastSheet);
int PrintPlates(PrintJobRecord *job, int lastSheet);
int PrintPage(PrintJobRecord *job, int plateIndex, int lastSheet);
int PrintPositions(PrintJobRecord *job, const WorldRect *band, int plateIndex);

/* The job's custom layout for layout kinds 1-7; other kinds leave it as it is. */
void LayoutPresetInit(PrintCustomLayout *layout, int32_t kind);
/* Puts the print filter device directly in front of the context's output driver. */
int InstallPrintFilter(UdxFront *context, PrintJobRecord *job);
/* Process-only printing: the process plates the document's spot colours need. */
void ProcessPlatesFromSpots(PrintJobRecord *job);

#endif
