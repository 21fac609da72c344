/* The job record's flag words read and set by bit number, and the tests on them that the
 * print sources share. */
#ifndef NORVA_PRINT_JOB_JOBBITS_H
#define NORVA_PRINT_JOB_JOBBITS_H

#include <cstdint>

#include "print/job/printjob.h"
#include "print/job/printposition.h"

constexpr uint32_t PrintBit(int n) { return 1u << n; }

inline void PrintSetBit(uint32_t &word, int bit, bool on) { word = on ? (word | PrintBit(bit)) : (word & ~PrintBit(bit)); }

inline uint32_t PrintOutputMode(const PrintJobRecord *job) { return job->flags & PRINT_OUTPUT_MASK; }

inline bool PrintGdiOutput(const PrintJobRecord *job) { return PrintOutputMode(job) == PRINT_OUTPUT_GDI; }
inline bool PrintPsPrinterOutput(const PrintJobRecord *job) { return PrintOutputMode(job) == PRINT_OUTPUT_PS_PRINTER; }
/* PostScript through the printer driver or into a stream: a document the engine writes. */
inline bool PrintPsOutput(const PrintJobRecord *job) {
    return PrintPsPrinterOutput(job) || PrintOutputMode(job) == PRINT_OUTPUT_PS_STREAM;
}

inline bool PrintSeparating(const PrintJobRecord *job) { return (job->flags & PRINT_FLAG_SEPARATIONS) != 0; }

/* The drawing is printed in tiles (print options bit 5). */
inline bool PrintTiled(const PrintJobRecord *job) { return (job->printOptions & PrintBit(5)) != 0; }

/* The plates are printed negative (print options bit 6). */
inline bool PrintNegative(const PrintJobRecord *job) { return (job->printOptions & PrintBit(6)) != 0; }

/* The layout's current position (the record keeps it untyped). */
inline const PrintPosition *PrintJobPosition(const PrintJobRecord *job) { return static_cast<const PrintPosition *>(job->position); }
inline PrintPosition *PrintJobPosition(PrintJobRecord *job) { return static_cast<PrintPosition *>(job->position); }

#endif
