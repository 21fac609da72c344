/* The job information: a summary of a finished job (document, printer, settings, plates,
 * fonts, other resources) built as text lines, then written to a text file and printed as
 * a page as the job's JobInfoOptions ask. JobInfoRun itself is declared in printjobui.h. */
#ifndef NORVA_UI_PRINT_DIALOGS_JOBINFOTEXT_H
#define NORVA_UI_PRINT_DIALOGS_JOBINFOTEXT_H

#include <cstdint>
#include <cstdio>

struct PrintJobRecord;

/* A line holds up to 255 characters; longer texts are cut there. */
constexpr int JOBINFO_LINE_SIZE = 256;
constexpr int JOBINFO_SECTION_COUNT = 8;

enum : int {
    JOBINFO_SECTION_GENERAL = 0,
    JOBINFO_SECTION_PRINTER = 1,
    JOBINFO_SECTION_SETTINGS = 2,
    JOBINFO_SECTION_SEPARATIONS = 3,
    JOBINFO_SECTION_FONTS_KIND1 = 4,
    JOBINFO_SECTION_FONTS_KIND2 = 5,
    JOBINFO_SECTION_FONTS_USED = 6,
    JOBINFO_SECTION_NAMES = 7,
};

struct JobInfoSection {
    char title[JOBINFO_LINE_SIZE];
    char (*lines)[JOBINFO_LINE_SIZE];
    int32_t lineCount;
    int32_t capacity;
};

struct JobInfoText {
    char heading[JOBINFO_LINE_SIZE];
    JobInfoSection sections[JOBINFO_SECTION_COUNT];
};

/* Builds the text of the job; null without memory. */
JobInfoText *JobInfoBuild(PrintJobRecord *job);
void JobInfoFree(JobInfoText *text);
/* 1 when the section goes out (file and page alike) for the job's flags and printer. */
int JobInfoSectionShown(const PrintJobRecord *job, int section);
/* The text file's contents into an open stream. */
void JobInfoWrite(const JobInfoText *text, const PrintJobRecord *job, FILE *file);
/* The text file; 1 when written. The current directory is the same afterwards. */
int JobInfoWriteFile(const JobInfoText *text, PrintJobRecord *job);
/* The printed page(s); 1 when printed. */
int JobInfoPrintPage(const JobInfoText *text, PrintJobRecord *job);

#endif
