/* The one writer of all PostScript output: formatted text to the printer driver as
 * pass-through data or to the job's PostScript stream, with the job's output-failed
 * latch; and the small conversions every PostScript writer shares. Lines end with CR LF. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSWRITER_H
#define NORVA_PRINT_POSTSCRIPT_PSWRITER_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "print/job/job.h"

/* Longest text one call sends in one chunk (count, text and terminator fill 1024 bytes). */
constexpr int PS_PRINTF_MAX = 1021;

/* 1 when written; 0 when the output had already failed or this write failed. A longer
   text goes out in chunks of at most PS_PRINTF_MAX characters. */
int PsPrintf(PrintJobRecord *job, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Writes bytes as PsPrintf does (count in front for the printer, bytes alone to the
   stream); latches the failed flag on a short write. */
int PsWriteBytes(PrintJobRecord *job, const void *bytes, int count);

/* What the two collecting scopes below share: the job they act on, never copied. */
class PsCaptureScope {
public:
    PsCaptureScope(const PsCaptureScope &) = delete;
    PsCaptureScope &operator=(const PsCaptureScope &) = delete;

protected:
    explicit PsCaptureScope(PrintJobRecord *job) : job_(job) {}
    ~PsCaptureScope() = default;
    /* The job's engine state; null without a job or state. */
    PsJobState *State() const;
    /* Collected text straight to the output (nothing for none). */
    void Send(const std::string &text) const;

    PrintJobRecord *job_;
};

/* While one lives, what the writers write is collected and goes out in one write when it
   ends: an object of a few dozen pieces costs the output one call, not one a piece. The
   text is the same. One inside another adds to the outer one. */
class PsObjectText : public PsCaptureScope {
public:
    explicit PsObjectText(PrintJobRecord *job);
    ~PsObjectText();

private:
    std::string text_;
    bool collecting_ = false;
};

/* While one lives, writes go straight to the output again, after what was collected so
   far: for code of others (a host's fill drawing) that may reach the output by its own way. */
class PsObjectTextPause : public PsCaptureScope {
public:
    explicit PsObjectTextPause(PrintJobRecord *job);
    ~PsObjectTextPause();

private:
    std::string *held_ = nullptr;
};

double PsToPointsX(double x, double scale, const PrintJobRecord *job);
double PsToPointsY(double y, double scale, const PrintJobRecord *job);
/* A point in page points: each coordinate the shortest text that reads back, in an
 * interpreter's single-precision reals, as its five-decimal text does. */
void PsWritePoint(PrintJobRecord *job, POINT point, double scale);
/* The value to at most that many decimals, shortened as PsWritePoint says, trailing zeros
 * and point dropped; returns the length. */
int PsFormatCoordinate(char *out, double value, int decimals);
/* The clockwise perpendicular at length 256; a vector of length 0 stays. */
void PsPerpendicular256(POINT *vector);
/* Five points and node bytes of the rectangle as a closed figure. */
void PsMakeRectPath(POINT *points, uint8_t *nodes, const WorldRect *rect);
/* More than one node after the first has the closed-figure flag. */
int PsHasSeveralFigures(const uint8_t *nodes, int count);

constexpr double PS_POINTS_PER_UNIT = 72.0 / 254000.0;

#endif
