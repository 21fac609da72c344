/* Conversions between the bitmap records that metafile image chunks hold, each
 * starting with a two-letter mark: BM (the Windows bitmap file layout), RI (the bitmap
 * engine's image file, written and checked through the engine's RI layout) and PM (a
 * pixel map with every number big-endian: 14-byte lead "PM", size, 0, 14; the 52-byte
 * pixel-map header; a colour table of 8 + 8n bytes for 1, 4 and 8 bits; rows top
 * first, 24-bit pixels as 0, red, green, blue).
 *
 * RI records have one layout, the engine's: 14-byte lead, the 68-byte header of
 * seventeen 4-byte fields (width +8, height +12, bits +20, resolutions +36 and +40 in
 * pixels per kilometre), the palette record of 12 + 3n bytes (kind, count, 8 bytes, then
 * the entries blue, green, red from file byte 94), rows padded to 4, then the mask and
 * region records (bmpri.h).
 *
 * Every record is checked against its size before anything is allocated or copied. */
#ifndef NORVA_METAFILE_STREAM_BMPRECORD_H
#define NORVA_METAFILE_STREAM_BMPRECORD_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

/* Record kinds: the two mark characters as read from the file (first in the low byte). */
constexpr uint16_t BMREC_BM = 'B' | ('M' << 8);
constexpr uint16_t BMREC_RI = 'R' | ('I' << 8);
constexpr uint16_t BMREC_PM = 'P' | ('M' << 8);

/* One side of a conversion. For a source, size is the bytes of the record from the
 * handle's position (0: up to the end of the file); for a target the conversion sets it
 * to the bytes it wrote. */
struct BitmapRecordStream {
    uint16_t kind;
    uint16_t reserved;
    HMMIO file;
    uint32_t size;
};

/* Conversion flags. */
constexpr uint32_t BMREC_NO_TARGET_LEAD = 1;   /* write no 14-byte lead for the target */
constexpr uint32_t BMREC_SOURCE_LEAD = 2;      /* the source starts with its 14-byte lead */
constexpr uint32_t BMREC_PASS_ALONG = 4;       /* no effect */
constexpr uint32_t BMREC_ROWS_PAD2 = 8;        /* BM target rows padded to 2 bytes, not 4 */

/* Results of the conversions from PM. */
enum : int {
    BMREC_OK = 0,
    BMREC_FAILED = 100,
    BMREC_NO_MEMORY = 201,
    BMREC_BAD_DEPTH = 202,
    BMREC_UNSUPPORTED_PIXMAP = 259, /* packed, or a pixel type other than 0 and 16 */
    BMREC_WRITE_ERROR = 301,
    BMREC_READ_ERROR = 350,         /* read failure, damaged record or missing mark */
    BMREC_OUT_OF_RANGE = 353,       /* a size, depth or count the record cannot hold */
};

/* Write a PM record from a BM or RI record; 1 on success, 0 on failure. */
int BmToPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);
int RiToPixMap(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);
/* Write a BM or RI record from a PM record; 0 or one of the results above. */
int PixMapToBm(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);
int PixMapToRi(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);

#endif
