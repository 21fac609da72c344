/* Named paper sizes and the translation of printer paper codes (the DEVMODE
 * dmPaperSize field). Sizes are in the internal unit of 0.1 micrometre; the unit
 * says how a size is defined: 1 in inches, 2 in millimetres (0 for the two custom
 * entries 0 and 1). */
#ifndef NORVA_PAPER_H
#define NORVA_PAPER_H

#include <cstdint>

enum { PAPER_UNIT_NONE = 0, PAPER_UNIT_INCH = 1, PAPER_UNIT_MM = 2 };

struct PaperInfo {
    int32_t index;  /* table entry, 0 for an explicit size */
    char name[64];  /* the entry's name; left alone for explicit sizes */
    int32_t width;
    int32_t height;
    int32_t flag;   /* the entry's flag, 0 for explicit sizes */
    int32_t unit;
};

/* Fills the record from table entry 0 to 39 and returns its unit. Any other entry,
 * or no record, is refused: -1, the record untouched. */
int32_t PaperGetEntry(int32_t entry, PaperInfo *paper);
/* Fills the record from a printer paper code: a table entry, or an explicit size
 * (0 x 0 inches for a code without a size). Returns the unit; -1 without a record. */
int32_t PaperFromDmPaperSize(int32_t code, PaperInfo *paper);
/* An explicit size: index 0, flag 0, the name left as it was. Returns the unit;
 * -1 without a record. */
int32_t _PaperSetCustom(PaperInfo *paper, int32_t width, int32_t height, int32_t unit);

#endif
