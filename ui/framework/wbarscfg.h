/* The toolbar configuration file: the toolbars of a frame (placement, shape, flags and
 * buttons) kept between runs, one file per product in the configuration directory,
 * named by the product's short name and "bars.cfg". Written and read through the
 * class library's archive: a header (product name, second identity, file title, magic,
 * version), the toolbar count and one record per toolbar with its item commands.
 * User-interface thread only. */
#ifndef NORVA_WBARSCFG_H
#define NORVA_WBARSCFG_H

#include <windows.h>

#include "classlib/classlib.h"

#define BARSCFG_FILE_SUFFIX "bars.cfg"
#define BARSCFG_FILE_TITLE "Toolbar Configuration File"
#define BARSCFG_MAGIC 0x1CC95556u
#define BARSCFG_VERSION 5u
#define BARSCFG_BUFFER 512

/* The file is the user's: counts beyond these end reading as a damaged body does. */
#define BARSCFG_MAX_TOOLBARS 999u
#define BARSCFG_MAX_ITEMS 1000u

/* Error codes of ShowBarsConfigError. */
#define BARSCFG_ERR_OPEN 1
#define BARSCFG_ERR_BAD 2
#define BARSCFG_ERR_READONLY 3
#define BARSCFG_ERR_VERSION 4

/* The file's full path, or an empty text without a registered product record. */
CString GetBarsConfigPath();

/* An archive over the file positioned after the header, or null (after a message
 * unless the file is missing when loading). Saving writes a temporary file beside the
 * real one, which replaces it in CloseBarsConfigArchive. */
CArchive *OpenBarsConfigArchive(BOOL bLoading);
/* Closes and frees the archive and its file (null is allowed). When saving, flushes,
 * then replaces the real file with the temporary one; when that fails the saving error
 * is shown and the old file stays. */
void CloseBarsConfigArchive(CArchive *pArchive);
/* Drops a saving archive without touching the real file. */
void AbortBarsConfigArchive(CArchive *pArchive);

void ShowBarsConfigError(LPCSTR lpszPath, BOOL bLoading, int nCode);

/* Creates the frame's toolbar list (owned by pOwner, or by pFrame when null),
 * registers it for pFrame and fills it from the file, or from the built-in
 * definitions when the file is missing or unusable; then runs the dock layout pass.
 * FALSE when a toolbar window cannot be created. */
BOOL CreateFrameToolBars(CFrameWnd *pFrame, CWnd *pOwner);
/* Writes the toolbars of pFrame (null: the toolbar frame) to the file. */
BOOL SaveFrameToolBars(CFrameWnd *pFrame);

#endif
