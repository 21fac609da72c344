// The steps the framework's dialog and property page bases share to make their
// windows from a template; each passes its own dialog procedure.
#pragma once

#include <windows.h>

#include "classlib/classlib.h"

/* Makes the modeless window of pWnd from a template by name, pWnd hooked so that the
 * window's first messages reach it. FALSE when the window never reached the object:
 * what was made is destroyed, and the caller lets the object go. *phWnd (if given):
 * what the system returned. */
BOOL WCreateDialogWindow(CWnd *pWnd, HINSTANCE hInst, LPCSTR lpszTemplateName, CWnd *pParentWnd,
                         DLGPROC pfnProc, LPARAM lInitParam, HWND *phWnd);

/* Runs a dialog from a template in memory, lpTemplate or else hTemplate (locked for the
 * run), from hInst or else the program; -1 when there is neither template. */
INT_PTR WDialogBoxInMemory(HINSTANCE hInst, LPCDLGTEMPLATEA lpTemplate, HGLOBAL hTemplate, HWND hWndOwner,
                           DLGPROC pfnProc);

/* Runs pDialog's dialog modally from its template: the one by name when it has a name,
 * else the one in memory. hInst is the module for the form used (the caller asks only
 * for that one). */
INT_PTR WDialogBoxFromTemplate(const CDialog *pDialog, HINSTANCE hInst, HWND hWndOwner, DLGPROC pfnProc);
