/* A data object that puts data on the OLE clipboard lazily: the caller names the
 * formats it can give and a render callback, which is asked for a format only when
 * some program wants it, and told (mode 1) when the object dies. */
#ifndef NORVA_FILTERS_GENCLIP_H
#define NORVA_FILTERS_GENCLIP_H

#include <windows.h>
#include <ole2.h>

/* mode 0: the data of `format` as a global memory handle; set *keep nonzero when the
 * receiver is to own the handle. mode 1 (format 0): the object is being destroyed. */
typedef HGLOBAL (CALLBACK *ClipRenderProc)(int mode, UINT format, void *context, int *keep);

/* Creates the object and hands it to the OLE clipboard: 1, or 0 when the clipboard
 * refused it (the object is then released at once). */
int SetClipboardDataObject(const WORD *formats, int count, void *context, ClipRenderProc render);

/* The object itself, with one reference for the caller; null when out of memory. */
IDataObject *CreateGenericDataObject(const WORD *formats, int count, void *context, ClipRenderProc render);

/* Number of live format enumerators. */
int GenericFormatEnumeratorCount(void);

#endif
