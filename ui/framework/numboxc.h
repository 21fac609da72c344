/* The number box by dialog item id: the window class "VKX60_Numbox" that dialog
 * templates name, and one plain function per common operation. Items that are not
 * number boxes are tolerated: nothing happens and 0 is returned. */
#ifndef NORVA_NUMBOXC_H
#define NORVA_NUMBOXC_H

#include <windows.h>

#include <cstdint>

#include "ui/framework/numbox.h"

#define NUMBOX_CLASS_NAME "VKX60_Numbox"

extern "C" {

/* Counted: the first call registers the class under WGetResourceInstance's module;
 * a later one answers whether the existing class is the number box's. */
int WINAPI NumboxRegisterClass(void);
/* The call that brings the count back to 0 unregisters the class. Returns 1. */
int WINAPI NumboxUnregisterClass(void);

int WINAPI NumboxInitialize(HWND hDlg, int nId, DWORD dwStyle, int nLabelId, int nUnitLabelId, int nComboId,
                            NumboxValidateProc pfnValidate);
int WINAPI NumboxSetup(HWND hDlg, int nId, double dMin, double dMax, double dValue, const int32_t *pUnits,
                       int32_t nUnit, double dConversion, double dIncrement, int32_t nSourceUnit);
int WINAPI NumboxSetValue(HWND hDlg, int nId, double dValue, int32_t nUnit);
double WINAPI NumboxGetValue(HWND hDlg, int nId, int32_t nUnit);
void WINAPI NumboxSetReferenceAndUnit(HWND hDlg, int nId, int nComboId, double dReference);
int32_t WINAPI NumboxGetFormat(HWND hDlg, int nId);
int WINAPI NumboxSetMaximum(HWND hDlg, int nId, double dMax, int32_t nUnit);
int WINAPI NumboxEnable(HWND hDlg, int nId, BOOL bEnable);
int WINAPI NumboxShow(HWND hDlg, int nId, int nCmdShow);
int WINAPI NumboxSetDecimals(HWND hDlg, int nId, int nDecimals);
void WINAPI NumboxLimitText(HWND hDlg, int nId, int nLimit);

/* The creation procedure of the class (its first message makes the WNumbox). */
LRESULT CALLBACK NumboxCreateProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
}

/* The box of a dialog item, or null when it is not a number box. */
WNumbox *NumboxFromItem(HWND hDlg, int nId);

#endif
