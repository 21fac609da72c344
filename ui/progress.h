/* Progress of long operations: one progress run per thread, split into nested steps
 * that each cover a share of the enclosing step, shown in a modeless dialog with a
 * number, a label, a bar and a Cancel button, and mirrored to an optional callback.
 *
 * The callback receives (0, user value) when the run opens, (percentage of the
 * top-level range, user value) each time the shown number grows, and (-1, user
 * value) when the run closes; answering 0 to a report cancels the run.
 *
 * The callback's type is the base library's (base/progresscb.h).
 *
 * Every thread may run its own progress run; each operation acts on the calling
 * thread's run and, without one, does nothing and returns its neutral result. */
#ifndef NORVA_PROGRESS_H
#define NORVA_PROGRESS_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

/* Opens the calling thread's progress run over `range` top-level units (a negative
 * range means 100). Without a label text (null) the number is a percentage and the
 * label is the standard one; an empty label shows neither number nor label. When
 * parent is a window, the dialog `templateName` of the resource module is made with
 * it as owner, the parent is disabled while it exists, and it is shown when `show`
 * is set. Returns 1; 0 when the dialog or memory cannot be had, and 0 (after
 * closing the run) when the thread already had a run. */
int ProgressBegin(HWND parent, const char *title, const char *labelText, ProgressCallback callback,
                  int32_t userValue, int32_t range, int show, const char *templateName);
/* ProgressBegin with the standard dialog (IDD_PROGRESS). */
int ProgressBeginDefault(HWND parent, const char *title, const char *labelText, ProgressCallback callback,
                         int32_t userValue, int32_t range, int show);
/* Completes the bar when only the top level is open and the run was not cancelled,
 * tells the callback, enables the parent again and closes the dialog. */
void ProgressEnd(void);

/* Pumps the thread's messages, then moves the current step to `position` (in the
 * step's units; positions never go back). Returns 1 to go on, 0 once the run is
 * cancelled; 1 without a run. */
int ProgressSetPos(int32_t position);
/* Opens a step covering `percent` (1 to 100, anything else 100) of the current
 * step's range, limited to what is left of it; the new step counts 0 to 100. */
void ProgressBeginStep(int32_t percent);
/* Closes the current step and moves the enclosing step past the share it covered. */
void ProgressEndStep(void);
/* Replaces the current step's range (a negative range means 100); returns it, 0
 * without a run. */
int32_t ProgressSetRange(int32_t range);
int ProgressIsCancelled(void);
/* Shows or hides the dialog; returns whether it was visible. */
int ProgressShow(int show);
/* Null: the standard label; empty: no label; else its first 79 characters. */
void ProgressSetText(const char *labelText);
/* Whether Cancel asks first, and the question (null: the standard one); the text
 * is copied. Returns 1, 0 without a run. */
int ProgressSetCancelConfirm(int confirm, const char *question);

/* The progress callback that drives this window: moves the current step of the calling
 * thread's run to `value` per cent (ProgressSetPos; the user value is not read). The
 * window kit hands it to the operations below it that report progress. */
int32_t ProgressWindowCallback(int32_t value, int32_t userValue);

/* Sets where the current step ends, in its own units (a negative end means 100): the
 * same as replacing its range. Nothing without a run. */
void ProgressSetRangeEnd(int32_t end);

#endif
