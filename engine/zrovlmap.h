/* Overlays on a map: bindings, colour maps and series chains; the system overlays,
 * runtime overlays and their features; library members opened on demand and the
 * search of a library's index. */
#ifndef NORVA_ZROVLMAP_H
#define NORVA_ZROVLMAP_H

#include "engine/zrmap.h"

#include <cstdint>

enum {
    ZR_SYSTEM_OVERLAYS = 6, /* five data bases and a null entry */
    ZR_LIB_MEMBERS = 500,
    ZR_LIB_MEMBER_NAME = 32,
    ZR_LIB_CACHE_DEFAULT = 5,
    ZR_RUNTIME_CLASS_WORDS = 256,
    ZR_MIN_CLASS_WORDS = 64,
};

/* Members of a library index binding for the current view. */
struct ZrLibraryMembers {
    int16_t count;  /* member names listed */
    int16_t cursor; /* -1 before the first member */
    int16_t open;   /* members open */
    ZrOverlayRecord *index;
    ZrOverlayRecord *current;
    char names[ZR_LIB_MEMBERS][ZR_LIB_MEMBER_NAME]; /* not NUL-terminated when 32 long */
    ZrOverlayRecord *members[ZR_LIB_MEMBERS];
};

/* The process-wide system overlay table: ZrFont, ZrSymbols, ZrFont2, ZrButtons,
 * ZrComplex and a null entry. */
extern DldbRecord *ZrSystemOverlays[ZR_SYSTEM_OVERLAYS];

int ZrAddOverlay(ZrMapRecord *map, ZrOverlayRecord *overlay);
/* ZrRemoveOverlay is declared with the maps. */

void _ZrLoadSystemOverlays(ZrClientRecord *client);
ZrOverlayRecord *_ZrNewRuntimeOverlay(void);
int32_t _ZrRuntimeSystemHeader(ZrOverlayRecord *overlay);

ZrOverlayRecord *_ZrMapLibraryMembers(ZrMapOverlay *binding, int32_t mode);
ZrOverlayRecord *_ZrMapNewLibOvl(ZrMapOverlay *binding, int32_t index);
int32_t _ZrListLibraryMembers(ZrOverlayRecord *index, double latitude, double longitude, double factor,
                              int32_t unit, double scale, char (*names)[ZR_LIB_MEMBER_NAME],
                              int32_t capacity);
void _ZrRestoreLibraryBindings(ZrMapRecord *map);
/* The binding's overlay (a library index binding may point at a member) and the
 * highlight colour index of its map's client. */
ZrOverlayRecord *_ZrBindingOverlay(const ZrMapOverlay *binding);
int32_t _ZrBindingHighlight(const ZrMapOverlay *binding);

/* ---- Runtime features ------------------------------------------------------------- */

/* An open feature of a runtime overlay; its two texts follow the record. */
struct ZrFeatureRecord {
    ZrFeatureRecord *enclosing;
    char *name;
    char *key;
    uint32_t *nameset;
    uint32_t *branch;
    uint32_t *bboxGroup;
    uint32_t *markerGroup;
    int16_t lowLevel, highLevel;
};

int ZrBeginFeature(ZrOverlayRecord *overlay, int32_t lowLevel, int32_t highLevel, const char *name,
                   const char *key);
int _ZrAddFeatureArea(ZrOverlayRecord *overlay, int32_t rendition, int32_t count, const double *points,
                      int32_t system);
int ZrClassifyFeature(ZrOverlayRecord *overlay);
/* The innermost open feature of a runtime overlay, or null. */
ZrFeatureRecord *_ZrOpenFeature(const ZrOverlayRecord *overlay);

/* ---- Library index search --------------------------------------------------------- */

/* The point is latitude and longitude (system 5). */
int dl_index_find(ZrMapRecord *map, ZrOverlayRecord *overlay, double latitude, double longitude);
/* square: x min, x max, y min, y max. The number of new candidates. */
int32_t dl_index_query(const double square[4], double cx, double cy, double side, uint32_t offset);
int dl_index_collect(ZrOverlayRecord *runtime, int keep);
ZrOverlayRecord *dl_index_overlay(ZrMapRecord *map, ZrOverlayRecord *overlay, double latitude,
                                  double longitude);
/* Frees the candidates of the last search. */
void dl_index_free(void);
/* The slot of an index overlay's spatial index (its outline records are in the slot
 * before), or -1 when its data base has none. */
int32_t dl_index_slot(const ZrOverlayRecord *overlay);

#endif
