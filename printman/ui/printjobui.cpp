// The preview control and the job information are not part of this build yet: the
// class is not registered and no job information is made.
#include "printjobui.h"

int RegisterPreviewCtrlClass(void) { return 0; }
int UnregisterPreviewCtrlClass(void) { return 0; }
int JobInfoRun(PrintJobRecord *) { return 1; }
