/* Recording statistics of a binary metafile writer, and the unit, record and image
 * conversions shared by the writer, the player and the fills code.
 *
 * The statistics are switched on by the environment variable NORVABUDISTAT (or the
 * writer's options); the report "vezu<process id>.log" and the trace "vezu<process
 * id>.txt" go to the temporary directory. */
#ifndef NORVA_METAFILE_WRITERS_NMXSTATS_H
#define NORVA_METAFILE_WRITERS_NMXSTATS_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>

#include "metafile/stream/mfstream.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "drawing/drawing.h"

class NmxRefTables;

struct NmxStats {
    FILE *trace = nullptr;
    FILE *report = nullptr;
    long counts[UDX_INSTRUCTION_COUNT] = {};
    int containers = 0, clips = 0, mappings = 0, transforms = 0, tints = 0;
    long fills[12] = {};
    long fillTotal = 0;
    long noOutline = 0, solid = 0, dotDash = 0, behindFill = 0, scaledPens = 0, outlineTotal = 0;
    long lenses = 0, canvases = 0, containerFills = 0;
    double start = 0;
    const NmxRefTables *tables = nullptr;
};

/* Null when the report file cannot be opened (nothing is then counted or written). */
NmxStats *NmxStatsCreate(const NmxRefTables *tables);
void NmxStatsCountInstruction(NmxStats *stats, int code);
void NmxStatsCountAttributes(NmxStats *stats, const FillRecord *fill, const OutlineRecord *outline, int lens,
                             int canvas, int containerFill);
/* Writes the report, closes both files and frees the object. */
void NmxStatsDestroy(NmxStats *stats);
/* Full paths of the two files: this process's own. */
void NmxStatsFileNames(char report[MAX_PATH], char trace[MAX_PATH]);
double CurrentSeconds();

/* Thousandths of an inch and internal units (1/254000 inch). */
int32_t MilsToInternal(int32_t value);
int32_t InternalToMils(int32_t value);
void LegacyRectToInternal(const int16_t legacy[4], int32_t rect[4]);

/* The 16-bit records of the older format. */
#pragma pack(push, 1)
struct LegacyScreen {
    int16_t function;
    int16_t screenSwitch;
    int16_t angle; /* tenths of a degree */
    int16_t frequency;
    uint16_t procedure;
};
struct LegacyColour {
    int16_t kind;     /* 0 ink or black, 1 CMYK, 2 tinted CMYK */
    int16_t ink;      /* older ink index, -1 when none */
    int16_t tint;     /* per cent */
    uint8_t cmyk[4];  /* per cent */
    uint8_t black;
    uint8_t reserved;
};
struct LegacyFountainStop {
    ClrColor color;   /* black and white: the 16-bit value in comp[0..1] */
    uint16_t position;
};
struct LegacyFountain {
    int16_t kind;
    LegacyScreen screen;
    int16_t edgePad;
    int16_t angle; /* tenths of a degree */
    int16_t centreX, centreY;
    uint16_t steps, blend;
    uint16_t stopCount;
    LegacyFountainStop stops[FOUNTAIN_MAX_STOPS];
};
struct LegacyFountainColourStop {
    LegacyColour color;
    uint16_t position;
};
struct LegacyColourFountain {
    int16_t kind;
    LegacyScreen screen;
    int16_t edgePad;
    int16_t angle;
    int16_t centreX, centreY;
    uint16_t steps, blend;
    uint16_t stopCount;
    LegacyFountainColourStop stops[FOUNTAIN_MAX_STOPS];
};
#pragma pack(pop)
static_assert(sizeof(LegacyScreen) == 10, "an older screen is five 16-bit values");
static_assert(sizeof(LegacyColour) == 12, "an older colour is 12 bytes");

void LegacyScreenToScreen(const LegacyScreen *legacy, HalftoneScreen *screen);
void LegacyColourToColour(const LegacyColour *legacy, ClrColor *colour);
void LegacyFountainToFountain(const LegacyFountain *legacy, FillRecord *fill);
void LegacyFountainWithColours(const LegacyColourFountain *legacy, FillRecord *fill);

/* A 29-bit value in a 32-bit field (low 18 bits; the other bits kept) and the low 11
 * bits of a 16-bit field (bits 18 to 28). */
void PackLength29(uint32_t value, uint32_t *field32, uint16_t *field16);
void UnpackLength29(uint32_t field32, uint16_t field16, uint32_t *value);

/* Moves both rectangles so that a corner is the origin (the target's left and bottom,
 * or the source's left and top) and puts the translation by that corner after the
 * transform (which acts about the target's moved lower-left corner). */
void NormalizePlacementToFirst(int32_t source[4], int32_t target[4], AffineMatrix *transform);
void NormalizePlacementToSource(int32_t source[4], int32_t target[4], AffineMatrix *transform);

/* Image files: "BM" gives kind 8 and result 9, "RI" 16 and 17, "PM" 32 and 33, else 0.
 * The data size is the header's size minus 14; a size below 14 or beyond the file's
 * length is refused (result 0). The file position is restored. */
int NmxDetectImageKind(HMMIO file, int *kind, int32_t *dataSize);
/* 0, or 259 when the conversion failed, the marks are equal or the source mark is
 * unknown; an unknown target mark gives 0 and writes nothing. */
int NmxConvertImage(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);
/* Copies the source's size in runs of at most 256 bytes (with flags 1 and 2 both set,
 * after skipping its 14-byte header); the target's size becomes the bytes copied. */
int NmxCopyImageFile(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags);

#endif
