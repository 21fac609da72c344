/* Internal interface of the mapping engine: the records every device slot takes
 * (display state, client, window entry, device data, operation table), the engine's
 * switches, log, error record and file wrappers, and the device routing. */
#ifndef NORVA_ZRINT_H
#define NORVA_ZRINT_H

#include "engine/zr.h"

#include <cstddef>
#include <cstdint>

struct DldbRecord;      /* display-list data base */
struct DlHandlerTable;  /* instruction handlers */
struct DlState;

/* ---- Switches, debug log, error record, files ---------------------------------- */

extern int zr_debug_flag;  /* set at start-up when the ZrDebug switch exists */
extern int zr_trace_flag;  /* set at start-up when the dl_trace_on switch exists */

const char *_ZrGetSwitch(const char *name);
/* A numeric switch read with "%ld"; the default when missing, unparsable or not
 * positive. */
long _ZrGetLongSwitch(const char *name, long fallback);
void _ZrDeleteLog(void);
/* ZrDebug with a printf format; the line is cut to the log buffer. */
void _ZrDebugf(const char *format, ...) __attribute__((format(printf, 1, 2)));

enum {
    ZR_FILE_READ = 32,      /* OF_READ | OF_SHARE_DENY_WRITE */
    ZR_FILE_WRITE = 17,     /* OF_WRITE | OF_SHARE_EXCLUSIVE, created when missing */
    ZR_FILE_READWRITE = 18  /* OF_READWRITE | OF_SHARE_EXCLUSIVE, created, at the end */
};

/* Engine file handle: the platform's small-integer handle; 0 means no file. */
typedef int32_t ZrFile;

ZrFile _ZrOpenFile(const char *name, int32_t mode);
int _ZrCloseFile(ZrFile file);
int32_t _ZrReadBlock(void *buffer, int32_t size, int32_t count, ZrFile file);
int32_t _ZrWriteBlock(const void *buffer, int32_t size, int32_t count, ZrFile file);
int32_t _ZrWriteText(const char *text, ZrFile file);
/* Cuts the file at its start; 1 on success. */
int _ZrTruncateFile(ZrFile file);
/* Test seam: bytes the file layer still writes before writes come up short; -1
 * (the default) for no limit. */
extern int32_t zr_write_budget;
/* The engine's name and version line. */
extern const char zr_engine_version[];
int32_t _ZrSeek(ZrFile file, int32_t offset, int32_t origin);
int32_t _ZrTell(ZrFile file);
char *_ZrReadLine(char *buffer, int32_t size, ZrFile file);

/* Error record: 16 entries of 16 bytes, written round. */
struct ZrErrorHeader {
    uint32_t tag;          /* always ZR_ERROR_TAG */
    uint32_t code;
    const char *function;  /* name of the public function that recorded it */
    uint8_t prevChunks;    /* chunk count of the previous error */
    uint8_t chunks;        /* (length + 15) / 16 */
    uint16_t sequence;     /* sequence number of this header entry */
};
static_assert(sizeof(ZrErrorHeader) == 16, "error ring entries are 16 bytes");

enum { ZR_ERROR_TAG = 0x90080000u, ZR_ERROR_SLOTS = 16, ZR_ERROR_DATA_SIZE = 128 };

struct ZrErrorRing {
    uint8_t slots[ZR_ERROR_SLOTS][16];
    uint16_t sequence;
    uint8_t lastChunks;
};
extern ZrErrorRing zr_error_ring;
/* Filled by a failing reader before it records: first longword points at the text
 * that follows it. */
extern uint8_t zr_error_data[ZR_ERROR_DATA_SIZE];
/* Fills the error data area with a text (cut to what fits) and returns its length
 * as recorded: pointer plus text plus NUL. */
int32_t _ZrSetErrorText(const char *text);
void _ZrRecordError(const char *function, uint32_t code, int32_t length);

enum { ZR_CALL_SLOTS = 32 };
struct ZrCallRing {
    const char *slots[ZR_CALL_SLOTS];
    uint16_t depth;
    uint16_t mark;
};
extern ZrCallRing zr_call_ring;
void _ZrCallEnter(const char *function);
void _ZrCallLeave(void);
/* Enters a function's name in the call ring for the scope's life. */
struct ZrCallScope {
    explicit ZrCallScope(const char *name) { _ZrCallEnter(name); }
    ~ZrCallScope() { _ZrCallLeave(); }
    ZrCallScope(const ZrCallScope &) = delete;
    ZrCallScope &operator=(const ZrCallScope &) = delete;
};

/* The engine allocates from the runtime heap (its log texts call this ZrAllocate);
 * memory comes back zeroed. */
void *_ZrAllocate(size_t size);
void _ZrFree(void *block);

/* ---- Display state ------------------------------------------------------------- */

struct DlFixedMatrix {
    int16_t a, b, c, d;
    int32_t e, f;
    int16_t shiftX, shiftY;
};

struct DlCallback {
    int32_t user;
    void (*userInstruction)(DlState *state, int32_t user);
    void (*polyline)(DlState *state, int32_t user, int32_t count, const int16_t *points);
};

enum { DL_FONT_SLOTS = 16 };

/* State flags. */
enum : uint32_t {
    DL_FLAG_GREATER = 0x10,
    DL_FLAG_LESS = 0x20,
    DL_FLAG_EQUAL = 0x40,
    DL_FLAG_OUTSIDE = 0x80,
    DL_FLAG_CLIP_LEFT = 0x100,
    DL_FLAG_CLIP_RIGHT = 0x200,
    DL_FLAG_CLIP_LOWER = 0x400,
    DL_FLAG_CLIP_UPPER = 0x800,
    DL_FLAG_CLIP_ALL = 0xF00,
    DL_FLAG_FIXED_FAILED = 0x1000,
    DL_FLAG_HIDDEN = 0x8000,
};

/* Display modes. */
enum { DL_MODE_DRAW = 1, DL_MODE_HIT = 2, DL_MODE_RESOLVED = 3 };

struct DlState {
    int32_t depth;
    DlState *saved;             /* caller's level, null at the outermost */
    const uint32_t *ip;         /* current instruction, null to (re)load */
    int32_t structure;
    int32_t offset;             /* byte offset of the current instruction */
    const uint8_t *base;
    const uint32_t *end;        /* one past the loaded structure's closing RET; valid with base */
    int32_t runSteps;           /* instructions the whole run may still take, over every level */
    int32_t stepFloor;          /* runSteps at which this level has used its own budget; -1: set
                                 * at the next load */
    int32_t runFaults;          /* damage met by the run; only the first is logged */
    DldbRecord *db;
    uint16_t originX;
    int16_t originY;
    double matrix[6];           /* a, b, c, d, e, f */
    DlFixedMatrix fixed;
    int16_t winXMin, winXMax, winYMin, winYMax;  /* half device units */
    int16_t outX, outY;
    uint32_t flags;
    uint32_t modeFlags;
    int32_t lineFg, lineBg, fillFg, fillBg, outlineFg, outlineBg, textFg, textBg;
    int16_t lineStyle, fillStyle, outlineStyle, textAlign;
    DldbRecord *fonts[DL_FONT_SLOTS];
    int32_t extraColors[8];     /* four further colour pairs */
    double textMatrix[6];
    DlFixedMatrix textFixed;    /* made from textMatrix when text is drawn: see dl_text_fixed */
    bool textFixedStale;        /* textMatrix changed since textFixed was made */
    int16_t textDir[4];
    int16_t textWidth, textHeight, textShiftX, textShiftY;
    double glyphOffsetX, glyphOffsetY;
    double textScale;
    const DlHandlerTable *handlers;
    DlCallback *callback;
    uint32_t nameBits, nameShown, nameHidden;
    const int16_t *attributes;
    int32_t attributeCount;     /* 16-bit words of the attribute table */
    int16_t mode;
    int16_t modeAux;
    int32_t hit;
    int32_t window;
    void *levelBuffer;
};

void dl_reset_state(DlState *state, int keepLevels);

/* ---- Devices, windows, clients ------------------------------------------------- */

enum { ZR_MAX_CLASSES = 5, ZR_MAX_INSTANCES = 5, ZR_MAX_WINDOWS = 20 };

/* Device data of an instance: allocated by slot 0, freed by the engine at close. */
struct ZrDeviceData {
    int32_t width, height;      /* pixels */
    uint32_t flags;             /* ZR_DEVFLAG_* */
    double aspect;              /* aspect divisor */
    double extent;              /* largest extent: pixels per NDC unit */
    double insets[4];           /* left, right, top, bottom (NDC) */
    double defaultBaseX, defaultBaseY, defaultReduceX, defaultReduceY;
    double physicalInches;      /* size of the longer side */
};
static_assert(offsetof(ZrDeviceData, aspect) == 16, "doubles follow the three words");

enum : uint32_t {
    ZR_DEVFLAG_WHOLE_PATHS = 0x1,  /* device takes unclipped polylines and polygons */
};

/* Window states. */
enum { ZR_WIN_FREE = 1, ZR_WIN_BUSY = 2, ZR_WIN_OPEN = 3 };

/* Window flags. */
enum : uint32_t {
    ZR_WINFLAG_CALLER = 0x01,    /* the platform window is the caller's */
    ZR_WINFLAG_MOTION = 0x08,    /* mouse-motion events are reported */
    ZR_WINFLAG_DC = 0x20,        /* a caller's device context is attached */
    ZR_WINFLAG_SIZABLE = 0x40,   /* the caller sets the client's size */
};

struct ZrEvent {
    ZrEvent *next;
    int32_t code;
    int16_t x, y;
};

struct ZrEventArgs {
    HWND hwnd;
    int32_t code;
    int32_t x, y;
};

/* Event codes. */
enum {
    ZR_EV_NONE = 256,
    ZR_EV_LEFT_UP = 320,
    ZR_EV_LEFT_DOWN = 321,
    ZR_EV_MIDDLE_UP = 322,
    ZR_EV_MIDDLE_DOWN = 323,
    ZR_EV_MOTION = 324,
    ZR_EV_CLOSE = 384,
    ZR_EV_REPAINT = 385,
};

struct ZrWindowEntry {
    int32_t state;
    int32_t instance;           /* -1 when free */
    ZrClientRecord *client;
    uint32_t flags;
    int16_t left, top, width, height;  /* device pixels */
    HDC dc;                     /* caller's attached context */
    HWND hwnd;
    ZrEvent *events;            /* head of the event queue */
    uint32_t deviceWord;
};

struct ZrInstanceEntry {
    int32_t userWindow;
    ZrDeviceData *data;         /* null marks a free entry */
    void *priv;
    int32_t devClass;           /* -1 when free */
};

extern ZrWindowEntry *zr_windows;      /* ZR_MAX_WINDOWS entries while running */
extern ZrInstanceEntry *zr_instances;  /* ZR_MAX_INSTANCES entries while running */
extern int zr_engine_state;            /* -1, 0, 1, 2 */

/* Client: a viewport with its own window and display state. */
struct ZrClientRecord {
    int32_t instance;
    ZrMapRecord *map;
    DlState *state;             /* points at dstate */
    double baseX, baseY;
    double sizeX, sizeY;
    double originX, originY;
    double insets[4];           /* two for x, then two for y */
    struct ZrSavedArea *savedImage;
    void *workBuffer;
    int32_t window;             /* -1 when none */
    int32_t background, highlight, contrast;
    DlState dstate;
};

/* One layer of a multi-layer line style; a width of 0 ends the list. */
struct ZrLineLayer {
    int16_t width;
    int16_t style;
    int32_t colour;
    int32_t background;
};
static_assert(sizeof(ZrLineLayer) == 12, "line layer record is 12 bytes");

/* Saved window area (screen labels). */
struct ZrSavedArea {
    ZrClientRecord *client;
    int16_t x, y, width, height;
    HBITMAP bitmap;
};

#define ZR_ANY_CLIENT (reinterpret_cast<ZrClientRecord *>(-1))

/* The 30 device operations in their fixed slot order. */
struct ZrDeviceOps {
    int (*initialize)(int32_t instance, int32_t mode, int32_t flag);                  /* 0 */
    void (*terminate)(int32_t instance);                                              /* 1 */
    void (*showLogo)(ZrClientRecord *client);                                         /* 2 */
    void (*spare)(void);                                                              /* 3 */
    void (*queueEvent)(int32_t instance, const ZrEventArgs *event);                  /* 4 */
    int (*waitEvent)(ZrClientRecord **client, int16_t *x, int16_t *y, int32_t wait);  /* 5 */
    int (*drawText)(DlState *state, int32_t font, const uint16_t *chars, int32_t count); /* 6 */
    int (*textMetric)(DlState *state, int32_t font, int32_t metric);                 /* 7 */
    void (*drawPhase)(DlState *state, int32_t phase);                                 /* 8 */
    void (*enableMotion)(ZrClientRecord *client, int32_t on);                         /* 9 */
    void (*releaseDc)(DlState *state);                                                /* 10 */
    int (*createWindow)(ZrClientRecord *client);                                      /* 11 */
    int (*attachWindow)(ZrClientRecord *client, HWND hwnd);                           /* 12 */
    int (*clearWindow)(int32_t window);                                               /* 13 */
    void (*resizeWindow)(ZrClientRecord *client);                                     /* 14 */
    int (*deleteWindow)(ZrClientRecord *client);                                      /* 15 */
    void (*setBackground)(ZrClientRecord *client);                                    /* 16 */
    int (*allocColor)(int32_t instance, int32_t r, int32_t g, int32_t b, int32_t flag); /* 17 */
    int (*definePattern)(DlState *state, int32_t pattern, int32_t symbolSet, int32_t pattern2); /* 18 */
    void (*drawPolyline)(DlState *state, int32_t count, const int16_t *points);      /* 19 */
    void (*drawStyledPolyline)(DlState *state, int32_t count, const int16_t *points,
                               const ZrLineLayer *layers);                            /* 20 */
    void (*fillBox)(DlState *state, int32_t x1, int32_t y1, int32_t x2, int32_t y2);  /* 21 */
    void (*fillPolygon)(DlState *state, int32_t count, const int16_t *points);       /* 22 */
    void (*windowReady)(ZrClientRecord *client);                                      /* 23 */
    void (*drawBox)(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h); /* 24 */
    void (*showImage)(DlState *state);                                                /* 25 */
    ZrSavedArea *(*saveImage)(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h); /* 26 */
    ZrSavedArea *(*restoreImage)(ZrClientRecord *client, ZrSavedArea *area);         /* 27 */
    ZrSavedArea *(*freeImage)(ZrClientRecord *client, ZrSavedArea *area);            /* 28 */
    void (*setTransform)(DlState *state);                                             /* 29 */
};
static_assert(sizeof(ZrDeviceOps) == 30 * sizeof(void *), "30 slots");

/* The three device classes' tables. */
extern const ZrDeviceOps zr_windowless_ops;
extern const ZrDeviceOps zr_display_ops;
extern const ZrDeviceOps zr_postscript_ops;

/* Accessors. */
int32_t _ZrInstanceUserWindow(int32_t instance);
ZrDeviceData *_ZrInstanceData(int32_t instance);
void *_ZrInstancePrivate(int32_t instance);
ZrDeviceData *_ZrWindowDeviceData(int32_t window);
ZrClientRecord *_ZrWindowClient(int32_t window);
uint32_t _ZrClientWindowFlags(const ZrClientRecord *client);
ZrWindowEntry *_ZrWindow(int32_t window);  /* null for a bad number */
/* Device extents in NDC: the longer side spans 1.0. */
void _ZrDeviceExtents(int32_t instance, double *x, double *y);

/* Window open and close for a client (slot 11 when hwnd is unused and engineOwned,
 * slot 12 otherwise). */
int _ZrOpenWindow(ZrClientRecord *client, int engineOwned, HWND hwnd);
int _ZrCloseWindow(ZrClientRecord *client);
/* Resizes every open window of a device instance (slot 14). */
void _ZrRelayoutWindows(int32_t instance);
/* Slot 14 of devices without windows of their own: the window's size back into the
 * client's NDC size, logged under the caller's name. */
void _md_resize_plain_window(ZrClientRecord *client, const char *who);

/* Routing of device operations: nothing happens (0, or -1 for text) without a device. */
void _md_queue_event_on(int32_t instance, const ZrEventArgs *event);
int _md_draw_text(DlState *state, int32_t font, const uint16_t *chars, int32_t count);
int _md_text_metric(DlState *state, int32_t font, int32_t metric);
void _md_draw_phase(DlState *state, int32_t phase);
void _md_release_dc(DlState *state);
int _md_clear_window(int32_t window);
void _md_resize_window(ZrClientRecord *client);
void _md_set_background(ZrClientRecord *client);
int _md_define_pattern(DlState *state, int32_t pattern, int32_t symbolSet, int32_t pattern2);
void _md_draw_polyline(DlState *state, int32_t count, const int16_t *points);
void _md_draw_styled_polyline(DlState *state, int32_t count, const int16_t *points,
                              const ZrLineLayer *layers);
void _md_fill_box(DlState *state, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void _md_fill_polygon(DlState *state, int32_t count, const int16_t *points);
void _md_window_ready(ZrClientRecord *client);
void _md_show_image(DlState *state);
ZrSavedArea *_md_save_image(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h);
ZrSavedArea *_md_restore_image(ZrClientRecord *client, ZrSavedArea *area);
ZrSavedArea *_md_free_image(ZrClientRecord *client, ZrSavedArea *area);
void _md_set_transform(DlState *state);
int _md_wait_event_on(int32_t instance, ZrClientRecord **client, int16_t *x, int16_t *y,
                      int32_t wait);
void _md_enable_motion(ZrClientRecord *client, int32_t on);
void _md_draw_box(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h);

/* Shared event queue of slots 4 and 5 (the display device's). */
void _md_queue_event(int32_t instance, const ZrEventArgs *event);
int _md_wait_event(ZrClientRecord **client, int16_t *x, int16_t *y, int32_t wait);
void _md_free_events(ZrWindowEntry *window);
/* Accelerator table the event pump translates through (the display device's). */
HACCEL _mdd_accelerators(int32_t instance);
/* Whether the display device gathers boxes and runs into batches inside a drawing
 * phase (the default); off, every box and run goes to GDI by itself, so tests can
 * draw the same picture both ways. */
void _mdd_set_batching(int on);
/* The colour of an index in the colour table of an instance the display device's
 * slots set up (entry 0's for an index outside it; black when it has none). */
COLORREF _mdd_index_colour(int32_t instance, int32_t index);

/* ---- Hooks into later engine parts --------------------------------------------- */

/* Closes every overlay and open library, then the system overlays. */
void _ZrCloseAllOverlays(void);
/* Shut-down report and release of the memory manager's tables. */
void _md_cleanup(void);
/* Attaches the system overlays (fonts) to a client's display state. */
void _ZrAttachSystemOverlays(ZrClientRecord *client);
/* Deletes a client's map (clients and maps). */
int _ZrDeleteClientMap(ZrClientRecord *client);
/* One 512 x 200 one-bit layer of the logo (64 bytes a row), or null. */
const uint8_t *dl_unpack_logo(int restart);

/* A client on an instance opened without the user-window flag, at an NDC rectangle. */
ZrClientRecord *_ZrCreateClientRect(int32_t instance, double baseX, double baseY, double sizeX,
                                    double sizeY);

#endif
