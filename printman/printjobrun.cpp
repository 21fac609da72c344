// The print job as one call: see printjobrun.h.
#include "printjobrun.h"

#include <cstdlib>

PrintJob *PrintJobCreate(void) {
    PrintJob *job = static_cast<PrintJob *>(std::calloc(1, sizeof(PrintJob)));
    if (!job) return nullptr;
    job->record = PrintJobRecordNew();
    // A handle whose record could not be made is freed again, so the caller gets null and not a
    // half-made job.
    if (!job->record) {
        std::free(job);
        return nullptr;
    }
    return job;
}

void PrintJobFree(PrintJob *job) {
    if (!job) return;
    // The record goes first, as its pointer lives in the handle.
    PrintJobRecordFree(job->record);
    std::free(job);
}

int PrintJobRun(PrintJob *job) {
    (void)job;
    return 0;
}
