/* The messages every fill dialog answers alike: help from the dialog's help map (F1 and
 * the context menu) and the control colours of the 3D look. */
#pragma once
#include <windows.h>

/* True when the message was one of them; *result is then the dialog procedure's answer. */
bool FillDialogCommonMessage(UINT message, WPARAM w, LPARAM l, DWORD helpMap, INT_PTR *result);

/* A dialog's answer to a message that comes before its record exists or after it is gone:
 * painting needs the record, so a paint reports the missing record (the source and line
 * given) and validates the dialog. */
INT_PTR FillDialogWithoutRecord(HWND dialog, UINT message, const char *source, int line);

/* Whether the message is the one a dialog posts itself once shown and a test hook is set;
 * the hook has then been called. */
bool FillDialogShown(HWND dialog, UINT message, UINT shownMessage, void (*hook)(HWND dialog));

/* A message box of two string resources, the text a format for the argument when there is
 * one; the box's answer. */
int FillMessageBox(HWND owner, UINT text, UINT caption, UINT style, const char *argument = nullptr);
