/*
 * Manages heap-allocated job info options whose five strings belong to the record. Copying and
 * setting text both duplicate their input, so no two records share a string and freeing one leaves
 * the others intact. Records start zeroed, which lets a partly filled copy be freed like a full
 * one.
 */
#include "print/job/jobinfo.h"

#include <cstdlib>
#include <cstring>

namespace {
char *Duplicate(const char *text, bool *ok) {
    // Null text yields null without touching ok, so callers can tell an absent string from a
    // failed allocation.
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (!copy) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(copy, text, n);
    return copy;
}
}  // namespace

JobInfoOptions *JobInfoOptionsNew(uint8_t flags) {
    JobInfoOptions *options = static_cast<JobInfoOptions *>(std::calloc(1, sizeof(JobInfoOptions)));
    if (options) options->infoFlags = flags;
    return options;
}

JobInfoOptions *JobInfoOptionsCopy(const JobInfoOptions *options) {
    if (!options) return nullptr;
    JobInfoOptions *copy = JobInfoOptionsNew(options->infoFlags);
    if (!copy) return nullptr;
    bool ok = true;
    copy->fileDirectory = Duplicate(options->fileDirectory, &ok);
    copy->textFileName = Duplicate(options->textFileName, &ok);
    copy->pageDevice = Duplicate(options->pageDevice, &ok);
    copy->pageDriver = Duplicate(options->pageDriver, &ok);
    copy->pageOutputFile = Duplicate(options->pageOutputFile, &ok);
    if (ok) return copy;
    JobInfoOptionsFree(copy);
    return nullptr;
}

void JobInfoOptionsFree(JobInfoOptions *options) {
    if (!options) return;
    std::free(options->fileDirectory);
    std::free(options->textFileName);
    std::free(options->pageDevice);
    std::free(options->pageDriver);
    std::free(options->pageOutputFile);
    std::free(options);
}

int JobInfoOptionsSetText(char **field, const char *text) {
    bool ok = true;
    char *copy = Duplicate(text, &ok);
    if (!ok) return 0;
    // Freed only after the copy succeeded: a failure keeps the old value, and text may be the
    // field's own string. Null text clears the field.
    std::free(*field);
    *field = copy;
    return 1;
}
