/* Start-up of the shared services, the resource library and its string ring.
 *
 * The application loads the resource library with LoadResourceDll, records it with
 * UtilSetResourceModule and its own module with UtilSetClassModule, adds the start
 * parts of the libraries above (UiKitInstall), then calls MemInit and UtilLibInit;
 * every other library pairs UtilLibInit with UtilLibTerm. */
#ifndef NORVA_UTILLIB_H
#define NORVA_UTILLIB_H

#include <windows.h>

/* The module handle, or null after telling the user that it could not be loaded. */
HINSTANCE LoadResourceDll(const char *fileName);

/* Module every text, cursor and bitmap of the shared services is loaded from. */
void UtilSetResourceModule(HINSTANCE module);
HINSTANCE UtilGetResourceModule(void);
/* Module the shared window classes are registered for. */
void UtilSetClassModule(HINSTANCE module);
HINSTANCE UtilGetClassModule(void);

/* Use-counted start and stop of the shared services. UtilLibInit returns 1, or 0
 * when a step fails (the steps done are undone and the call is not counted). */
int UtilLibInit(void);
void UtilLibTerm(void);

/* A part of a library above the services (the look, the shared window classes) that
 * starts and stops with them: UtilLibInit runs the start procedures after its own
 * steps, in the order added, and a failing one stops the parts before it and fails the
 * start; UtilLibTerm stops them in reverse. Add parts before the first UtilLibInit.
 * A start procedure added again is kept once. 0 when the table is full. */
typedef int (*UtilStartProc)(void);
typedef void (*UtilStopProc)(void);
int UtilAddStartPart(UtilStartProc start, UtilStopProc stop);

/* A copy of string resource `id` (at most 255 characters, empty when missing) in
 * a ring shared by all callers: valid for at least the next eight calls. One
 * thread at a time. */
const char *LoadStr(UINT id);

#endif
