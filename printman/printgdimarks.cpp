// Least forms of the GDI mark writers: nothing is drawn yet.
#include "printgdimarks.h"

void PrintGdiRegistrationMarks(PrintJobRecord *) {}
void PrintGdiFileInfo(PrintJobRecord *, int, int) {}
void PrintGdiTintBar(PrintJobRecord *, int, int) {}
void PrintGdiColourBar(PrintJobRecord *) {}
void PrintGdiPreviewFileInfo(PrintJobRecord *) {}
void PrintGdiPreviewColourBar(PrintJobRecord *) {}
