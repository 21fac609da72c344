/* The two-colour pattern editor: a modal dialog (template 22533) that draws a 16, 32 or
 * 64 pixel square pattern cell by cell with a square pen of 1, 2, 4 or 8 cells (left
 * button black, right button white) and adds it to the pattern library on OK. */
#ifndef NORVA_FILLS_UI_PATEDITOR_H
#define NORVA_FILLS_UI_PATEDITOR_H

#include <windows.h>

#include "base/base.h"

/* Starts from *current when it is a square 16, 32 or 64 pixel pattern (else empty at
 * 32). The library index of the new pattern, or -1 (cancelled or failed). */
int PatternEditorRun(HWND owner, const MemHandle *current);

/* Called once the dialog is up, from inside its modal loop (tests work the dialog from
 * there). Answers the previous hook. */
typedef void (*PatternEditorShownHook)(HWND dialog);
PatternEditorShownHook PatternEditorSetShownHook(PatternEditorShownHook hook);

#endif
