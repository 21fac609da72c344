/* Feature drawing hooks: what the interpreter hands to a map's callback record
 * (user-defined instructions and clipped polylines), texts along lines and the
 * tiles of multi-resolution tile sets. */
#ifndef NORVA_ZRHOOKS_H
#define NORVA_ZRHOOKS_H

#include "engine/zrmap.h"
#include "engine/zrint.h"

#include <cstdint>

struct DlScreenLabel;

/* The FEATURE instruction last met: (structure << 20) | byte offset, -1 for none,
 * and the data base it is in. */
extern int32_t zr_current_feature;
extern DldbRecord *zr_current_feature_db;

/* Fills a callback record with the map as user value and the two hooks. */
void _ZrMapCallback(DlCallback *callback, ZrMapRecord *map);
void _ZrUserInstructionHook(DlState *state, int32_t user);
void _ZrPolylineHook(DlState *state, int32_t user, int32_t count, const int16_t *points);
void _ZrTextAlongLine(DlState *state, ZrMapRecord *map, int32_t count, const int16_t *points, int32_t mode,
                      int32_t repeat, int32_t ics, int32_t iss, int32_t angle, int32_t fg, int32_t bg,
                      int32_t offset, int32_t size, const char *text);

/* Direction of characters along a line for an angle in units of 3 degrees: sine and
 * cosine of (3a + 180) degrees scaled by 32767. */
void _ZrTextDirection(int32_t angle, int32_t *sine, int32_t *cosine);

/* CALL_SCALED data: structure, byte offset, x and y translation, scale. */
struct ZrScaledTarget {
    int32_t structure;
    int32_t offset;
    double x, y, scale;
};
static_assert(sizeof(ZrScaledTarget) == 32, "the data of a CALL_SCALED are 8 longwords");

/* A tile set as the EXECUTE instruction carries it, checked against its data. */
struct ZrTileSet {
    double xOrigin, yOrigin;
    int32_t factor;           /* k */
    int32_t levels;           /* L */
    int32_t tables;           /* T */
    const uint8_t *codes;     /* L display codes, then table 0, then the tables */
    const uint8_t *table[32]; /* table j (0 to T), 16-bit entries in memory order */
    int32_t size[32];         /* n_j */
};
/* Reads a tile set from the data of an EXECUTE (bytes of data); 0 when the counts
 * run past the data or cannot describe a set. */
int _ZrReadTileSet(const uint8_t *data, int32_t bytes, ZrTileSet *set);
int32_t _ZrTileAt(double start, double target, double x, double y, const ZrTileSet *set,
                  ZrScaledTarget *result);
const uint32_t *_ZrScaledCall(int32_t structure, int32_t offset, double scale, double x, double y);
/* The label the last MOBILE selected, or null. */
DlScreenLabel *_ZrCurrentLabel(void);

#endif
