/* Options of the job-information output: which sections, and where the text file and
 * the page go. Owned by the job record, copied with it. */
#ifndef NORVA_PRINT_JOB_JOBINFO_H
#define NORVA_PRINT_JOB_JOBINFO_H

#include <cstdint>

enum : uint8_t {
    JOBINFO_GENERAL = 0x01,
    JOBINFO_PRINTER = 0x02,
    JOBINFO_SETTINGS = 0x04,
    JOBINFO_SEPARATIONS = 0x08,
    JOBINFO_FONTS = 0x10,
    JOBINFO_NAMES = 0x20,
    JOBINFO_WRITE_FILE = 0x40,
    JOBINFO_PRINT_PAGE = 0x80,
};

struct JobInfoOptions {
    uint8_t infoFlags;
    char *fileDirectory;
    char *textFileName;
    char *pageDevice;
    char *pageDriver;
    char *pageOutputFile;
};

JobInfoOptions *JobInfoOptionsNew(uint8_t flags);
/* A copy with its own strings; null when memory ran out (nothing half made is kept). */
JobInfoOptions *JobInfoOptionsCopy(const JobInfoOptions *options);
void JobInfoOptionsFree(JobInfoOptions *options);
/* Replaces one of the five strings by a copy (null clears it); 0 when out of memory. */
int JobInfoOptionsSetText(char **field, const char *text);

#endif
