/* The GDI printer's mark writers, called for a marks position on a GDI printer or in the
 * preview. These are their least forms: they draw nothing until the GDI marks are built. */
#ifndef NORVA_PRINTMAN_PRINTGDIMARKS_H
#define NORVA_PRINTMAN_PRINTGDIMARKS_H

struct PrintJobRecord;

void PrintGdiRegistrationMarks(PrintJobRecord *job);
void PrintGdiFileInfo(PrintJobRecord *job, int value, int plateIndex);
void PrintGdiTintBar(PrintJobRecord *job, int place, int kind);
void PrintGdiColourBar(PrintJobRecord *job);
void PrintGdiPreviewFileInfo(PrintJobRecord *job);
void PrintGdiPreviewColourBar(PrintJobRecord *job);

#endif
