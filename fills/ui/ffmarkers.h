/* The custom markers control of the fountain-fill dialog: the strip above the custom
 * blend bar showing the colour stops (end squares at 0 and 100, a triangle over every
 * inner stop) and letting the user select, add, move and delete them. It keeps no data
 * of its own: it works on its parent dialog's FountainDialogRecord (the dialog window's
 * data block). The stop operations are also used by the dialog's position box. */
#ifndef NORVA_FILLS_UI_FFMARKERS_H
#define NORVA_FILLS_UI_FFMARKERS_H

#include <windows.h>

#include "fills/ui/fountaindlg.h"
#include "graphics/colour/colour.h"

constexpr char MARKERS_CLASS_NAME[] = "VKX60_FFCustomMarkers";

/* Registered for the program instance; use-counted. 1 when the class exists. */
int MarkersRegisterClass();
void MarkersUnregisterClass();

/* Geometry for a control `width` pixels wide with half-width h: end squares h by h at
 * both ends, the track from 2h to width - 2h. */
void MarkersMeasure(FountainDialogRecord *record, int width, int h);
/* The x of a position, and the position of an x (clamped to the track, then to 1-99
 * so that the mouse never puts an inner stop on an end). */
int MarkersXFromPosition(const FountainDialogRecord *record, int position);
int MarkersPositionFromX(const FountainDialogRecord *record, int x);
/* The inner stop whose band [x - h, x + h] holds x and whose x is nearest (the later
 * one on a tie); -1 for none. */
int MarkersHitTest(const FountainDialogRecord *record, int x);

/* The first selected stop, 0 when none is. */
int MarkersFirstSelected(const FountainDialogRecord *record);
/* Only the stop i selected. */
void MarkersSelectOnly(FountainDialogRecord *record, int i);
/* Moves the first selected stop to p, merging it with a stop already there, sorts the
 * stops and selects the stop at p. End stops stay at their ends. 1 when moved. */
int MarkersMoveStop(FountainDialogRecord *record, int p);
/* Adds a stop at p with the blend's colour there (a copy of the end stop at either
 * end) and selects it; nothing at 101 stops. 1 when added. */
int MarkersAddStop(FountainDialogRecord *record, int p);
/* Removes inner stop i (end stops are never removed). 1 when removed. */
int MarkersDeleteStop(FountainDialogRecord *record, int i);
/* Removes every selected inner stop; the number removed. */
int MarkersDeleteSelected(FountainDialogRecord *record);

/* The blend of the fountain as 100 bands from left to right, framed in black. */
void FountainDrawBlendBar(HDC dc, PalContext *context, const RECT *rect, int defaultSteps,
                          const FountainFill *part);

#endif
