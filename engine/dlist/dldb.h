/* Display-list data bases: files and libraries of numbered structures, their
 * in-memory records and structure cache, the structure builder (edit records) and
 * the conversions into the executable form (file fix-up and structure writer).
 *
 * File format (all integers big-endian):
 *   0  magic 0x83000000 (data base) or 0x83000001 (library)
 *   4  version 2, sub-version 0 or 1
 *   8  slot count S, 12 used count U
 *   16 S directory entries (length | 0x80000000 when compressed, offset)
 *   16 + 8S  library only: S member names of 32 bytes
 */
#ifndef NORVA_DLDB_H
#define NORVA_DLDB_H

#include "engine/zrint.h"
#include "engine/dlist/dlinstr.h"

#include <cstddef>
#include <cstdint>

struct DlEditRecord;
struct ZrOverlayRecord;

enum : uint32_t {
    DLDB_MAGIC_DB = 0x83000000u,
    DLDB_MAGIC_LIBRARY = 0x83000001u,
    DLDB_COMPRESSED = 0x80000000u, /* directory length bit: stored compressed */
};
enum { DLDB_VERSION = 2, DLDB_HEADER_SIZE = 16, DLDB_ENTRY_SIZE = 8, DLDB_NAME_SIZE = 32 };

/* Error codes recorded with _ZrRecordError. */
enum : uint32_t {
    DLDB_ERR_OPEN = 0x23010001u,    /* opening or creating the file; data: the name */
    DLDB_ERR_MAGIC = 0x23010002u,   /* not the expected magic */
    DLDB_ERR_VERSION = 0x23010003u, /* version not 2 or sub-version not 0/1 */
    DLDB_ERR_ALLOC = 0x23010004u,   /* record allocation */
    DLDB_ERR_SLOT = 0x23010005u,    /* dldb_edit: slot not below the slot count */
    DLDB_ERR_EDIT_ALLOC = 0x23010006u,
};

struct DldbSlot {
    uint32_t length;    /* directory value, bit 31 included */
    uint32_t offset;    /* absolute file offset, 0 for an empty slot */
    uint32_t *buffer;   /* owned executable form once loaded */
    uint32_t *inUse;    /* == buffer while in use */
    DlEditRecord *edit; /* structure under construction, owned */
    int32_t longs;      /* longwords of the owned buffer, its closing guard not counted */
    uint32_t refused;   /* the stored length a load found damaged; such a load is not tried again */
};

struct DldbRecord {
    ZrFile file;                   /* 0 for a data base in memory */
    int32_t slotCount;             /* DldbSlots held */
    int32_t usedCount;             /* slots below it are in use */
    uint32_t endOfData;            /* relative to base; next write position of a file being written */
    int32_t base;                  /* file position of this data base's header */
    void *owner;                   /* the overlay record, set by the creator */
    char (*names)[DLDB_NAME_SIZE]; /* member names of a library, else null */
    DldbSlot *slots;
    int32_t writable; /* created, or opened for update: the header is finished at close */
    int32_t fileSize; /* bytes of the file when opened; bounds the structure reads */
};

/* ---- Files and records -------------------------------------------------------- */

DldbRecord *dldb_create_file(const char *name, uint32_t magic, int32_t requested);
DldbRecord *dldb_create_db(const char *name, int32_t requested);
DldbRecord *dldb_check(ZrFile file, uint32_t magic, int update, int closeOnError);
DldbRecord *dldb_open_file(const char *name, uint32_t magic, int update);
DldbRecord *dldb_open_db(const char *name, int update);
DldbRecord *dldb_open_library(const char *name, int update);
DldbRecord *dldb_open_member(DldbRecord *library, const char *name);

/* Pointer to the byte at offset within the slot's structure (executable form), or
 * null. Marks the structure in use. longs, when given, gets the structure's length
 * in longwords, its closing guard RET not counted. */
uint8_t *dldb_load_structure(DldbRecord *db, int32_t slot, uint32_t offset, int32_t *longs = nullptr);
void dldb_release_structure(DldbRecord *db, int32_t slot);
uint32_t dldb_peek(DldbRecord *db, int32_t slot, uint32_t offset);
int32_t dldb_read_data(DldbRecord *db, int32_t slot, uint32_t offset, int32_t first, int32_t most,
                       uint32_t *out);

/* Finishes a written file (used count, open tail) and closes it unless the record is
 * a library member, then frees the record. */
void dldb_close(DldbRecord *db);
void dldb_free(DldbRecord *db);
void dldb_drop_edited(DldbRecord *db);
ZrFile dldb_file_handle(const DldbRecord *db);

/* Appending to a data base file. */
int32_t dldb_next_slot(DldbRecord *db, int32_t slot);
int32_t dldb_tail_length(const DlEditRecord *edit);
int32_t dldb_chain_structure(DldbRecord *db, int32_t slot);

/* Copies an executable structure into the slot's owned buffer of a data base
 * (replacing what was there) and raises the used count. 1, or 0 on a bad slot or
 * allocation failure. */
int dldb_set_structure(DldbRecord *db, int32_t slot, const uint32_t *longs, int32_t count);
/* Appends an executable structure to a data base file in file byte order at the
 * end of data and writes its directory entry; the used count rises to slot + 1.
 * 1, or 0 when the record has no writable file or the slot is bad. */
int dldb_write_structure(DldbRecord *db, int32_t slot, const uint32_t *longs, int32_t count);

/* ---- Compression ------------------------------------------------------------- */

enum { DLDB_LZW_FIRST = 256, DLDB_LZW_LAST = 2048, DLDB_LZW_ENTRIES = 1793 };
/* No compressed structure expands beyond this, whatever its directory entry says. */
enum : uint32_t { DLDB_MAX_EXPANDED = 16u << 20 };

/* The most bytes a block of this method can expand to from stored bytes (and, for
 * LZW then run-length, an intermediate length), never above DLDB_MAX_EXPANDED; 0
 * for an unknown method. */
uint32_t dldb_expansion_bound(uint32_t algorithm, uint32_t stored, uint32_t intermediate);

/* Expands the compressed block at the file's position into buffer (size bytes).
 * 1 when the block expanded to exactly size bytes; 0 (logged) otherwise, with what
 * was written of the buffer left as it is and its first longword cleared when
 * nothing trustworthy came out. */
int dldb_uncompress(ZrFile file, uint8_t *buffer, int32_t size);
/* The decoding stages over memory. Each returns the number of bytes produced, or -1
 * for a damaged stream (output past the destination, a reference outside what was
 * written, a truncated token). */
int32_t dldb_rle_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size);
int32_t dldb_lzw_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size, uint32_t *table);
int32_t dldb_lz_decode(int32_t length, const uint8_t *in, uint8_t *out, int32_t size);

/* ---- Building ----------------------------------------------------------------- */

/* Group record: 10 longwords, kept inline in an edit record and as the data of a
 * group's opening instruction. Instruction data is only longword-aligned: read
 * and write it through dl_group_get / dl_group_put. */
struct DlGroupRecord {
    uint32_t *closing; /* closing pseudo-instruction header, or null */
    uint32_t *parent;  /* in instruction data: the enclosing group's data; inline: the current group */
    double box[4];     /* x min, x max, y min, y max */
};
static_assert(sizeof(void *) == 4, "instruction data hold pointers in longwords");
static_assert(sizeof(DlGroupRecord) == 40, "a group record is 10 longwords");

enum { DL_GROUP_LONGS = 10 };
#define DL_EMPTY_BOX_MIN 1000000.0
#define DL_EMPTY_BOX_MAX (-1000000.0)
/* Grows a box (x min, x max, y min, y max) to take in a point. */
inline void dl_extend_box(double box[4], double x, double y) {
    if (x < box[0]) box[0] = x;
    if (x > box[1]) box[1] = x;
    if (y < box[2]) box[2] = y;
    if (y > box[3]) box[3] = y;
}

struct DlArea {
    DlArea *next;
    int32_t free; /* longwords */
    int32_t used; /* longwords */
    uint32_t *storage;
};

struct DlEditRecord {
    int32_t length; /* longwords of the executable form */
    int32_t slot;
    DldbRecord *db;
    int32_t requests;
    DlArea *firstArea, *lastArea;
    uint32_t *firstNode, *lastNode; /* node: next-node pointer longword, header, data */
    DlGroupRecord group;
    DlEditRecord *scratch;
};

/* Pseudo-instructions: class 0 with bit 15 of the count set. */
enum { DL_PSEUDO = 0x8000 };
enum DlPseudoCode : uint8_t {
    DL_PSEUDO_GROUP_OPEN = 0,
    DL_PSEUDO_GROUP_CLOSE = 1,
    DL_PSEUDO_BRANCH_TARGET = 2,
    DL_PSEUDO_REQUEST = 3,
};
enum { DL_SCALE_ALTERNATIVE = 0x9F98 };

DlEditRecord *dldb_edit(DldbRecord *db, int32_t slot);
void dl_free_edit(DlEditRecord *edit);
uint32_t *dl_alloc_area(DlEditRecord *edit, int32_t dataLongs); /* node start */
/* d1 and d2 are values or pointers by class (see the builder); pass pointers cast
 * to uintptr_t. */
uint32_t *dl_build_instruction(DlEditRecord *edit, int cls, int code, int count, uintptr_t d1, uintptr_t d2);
uint32_t *dl_open_bbox_group(DlEditRecord *edit);
uint32_t *dl_open_marker_group(DlEditRecord *edit);
uint32_t *dl_close_group(DlEditRecord *edit, uint32_t first, int32_t further, const uint32_t *more);
uint32_t *dl_close_group_simple(DlEditRecord *edit, uint32_t first);
uint32_t *dl_add_branch(DlEditRecord *edit, int32_t mask);
uint32_t *dl_add_branch_target(DlEditRecord *edit, uint32_t *branch);
uint32_t *dl_add_request(DlEditRecord *edit, int32_t longs, const uint32_t *data);
void dl_set_colours(ZrOverlayRecord *overlay, DlEditRecord *edit, int cls, int flag, int32_t spec);
void dl_end_rendition(ZrOverlayRecord *overlay, DlEditRecord *edit, int, int, int32_t spec);
void dl_get_data(const uint32_t *instruction, int32_t first, int32_t count, uint32_t *out);
void dl_set_data(uint32_t *instruction, int32_t first, int32_t count, const uint32_t *in);
const double *dl_extend_bbox(DlEditRecord *edit, const double rect[4]);
const double *dl_group_extent(const DlEditRecord *edit);
/* Converts count (x, y) points of a source coordinate system for an overlay's
 * builder: system 5 (latitude, longitude) is made continuous in longitude and
 * projected, any other system goes to map units. 1 when every point converted and
 * lies in the unit square. box, when given, gets x min, x max, y min, y max. */
int dl_project_points(ZrOverlayRecord *overlay, int32_t system, int32_t count, const double *in, double *out,
                      double box[4]);
void *dl_node_take(void);

/* Node navigation for the writer and for tests. */
inline uint32_t *dl_node_next(const uint32_t *header) {
    uint32_t *next;
    std::memcpy(&next, header - 1, sizeof next);
    return next ? next + 1 : nullptr;
}
inline uint32_t *dl_first_instruction(const DlEditRecord *edit) {
    return edit && edit->firstNode ? edit->firstNode + 1 : nullptr;
}
void dl_group_get(const uint32_t *data, DlGroupRecord *group);
void dl_group_put(uint32_t *data, const DlGroupRecord *group);

/* ---- Fix-up and writer -------------------------------------------------------- */

/* Converts a structure read from a file into the executable form in place. An
 * instruction whose count runs past the structure, or a damaged compact record,
 * ends the structure there (a RET is put in its place). */
void dldb_fixup_structure(DldbRecord *db, uint32_t *structure, int32_t longs);
/* The reverse, for writing an executable structure to a file. */
void dl_structure_to_file(uint32_t *structure, int32_t longs);
int dl_fixup_special(uint32_t *instruction, DldbRecord *db);
/* Expands count packed points (bytes of packed data available) into 16-bit x, y
 * pairs; 0 when the packed data run out first. */
int dl_unpack_points(int32_t count, const uint8_t *packed, int32_t bytes, int16_t *out);
void dl_file_double(uint8_t bytes[8]);
void dl_double_to_file(uint8_t bytes[8]);

typedef void (*DlTransform)(void *user, double x, double y, double *outX, double *outY);

/* Writes the executable form of edit into output (capacity in longwords); returns
 * the longwords written, or -1 when the output would overflow. */
int32_t dl_flatten(DlEditRecord *edit, uint32_t *output, int32_t capacity, ZrFile file, DlTransform transform,
                   void *user, double tolerance);
/* A new executable structure (free with _ZrFree), or null; *longs gets its length
 * when given. */
uint32_t *dl_flatten_to_memory(DlEditRecord *edit, DlTransform transform, void *user,
                               int32_t *longs = nullptr);
int dldb_flatten_all(DldbRecord *db, DlTransform transform, void *user);
/* Buffer size in longwords for an edit record of length longwords. */
int32_t dl_flatten_capacity(int32_t length);
/* Pseudo-instruction handling while writing; non-zero when a group is dropped. */
int dl_request_dispatch(DlEditRecord *scratch, const uint32_t *header, uint32_t outcode, int32_t depth,
                        DlTransform transform, void *user);
int dl_clip_segment(double *x0, double *y0, double *x1, double *y1);
struct DlPointHolder {
    double *points; /* x, y pairs */
    int32_t room;   /* points that fit */
};
/* Clips a ring of (x, y) doubles to rect (x min, x max, y min, y max), edges
 * inside. The number of points written, 0 when nothing is left, -1 when two or
 * fewer remain or the holder has no room. */
int32_t dl_clip_polygon_rect(int32_t count, const double *points, const double rect[4], DlPointHolder *out);
void dl_prepare_runtime_overlay(ZrOverlayRecord *overlay, ZrMapRecord *map);

/* ---- Hooks into the overlay and rendition-table code -------------------------- */

/* CTABLE fix-up: converts a loaded class-to-rendition table and installs it. */
void _ZrFixup(uint32_t *instruction, DldbRecord *db);
void _ZrAllocVRend(ZrOverlayRecord *overlay, uint32_t identifier);
/* Owner (overlay record) updates made while a structure is loaded. */
void _ZrOverlaySetColorMap(void *owner, const uint8_t *data, int32_t bytes);
void _ZrOverlaySetFixedScale(void *owner, double scale);
void _ZrOverlaySetFixedAngle(void *owner, double angle);
/* The overlay's lower and upper scale levels for the writer; 0 when user is not an
 * overlay that has them. */
int _ZrOverlayScaleLevels(void *user, int32_t *lower, int32_t *upper);
/* Coordinate conversion with an overlay's header: 1 when converted. */
int _ZrOverlayConvert(ZrOverlayRecord *overlay, int32_t from, double a, double b, int32_t to, double *outA,
                      double *outB);
/* Forward projection of latitude and longitude with an overlay's header: 1 when the
 * result lies in the unit square. */
int _ZrOverlayProjectForward(ZrOverlayRecord *overlay, double latitude, double longitude, double *x,
                             double *y);
/* Remembers the slot that a chained structure continues in. */
void _ZrOverlaySetChainSlot(void *user, int32_t slot);

#endif
