/*
 * Answers 0 to each progress call, so copying goes on without a cancel.
 */
#include "printprogress.h"

int PrintUpdateProgress(PrintJobRecord *) { return 0; }
