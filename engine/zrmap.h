/* Maps: the map record and its overlay bindings, focus, scale and extents, the
 * projections and coordinate conversion, view selection and the overlay matrix,
 * and the initial focus and scale a map takes from its first overlay. */
#ifndef NORVA_ZRMAP_H
#define NORVA_ZRMAP_H

#include "engine/zroverlay.h"

#include <cstdint>

struct DlCallback;
struct DlState;
struct ZrLineLayer;

struct DlScreenLabel;
struct DlButtonPanel;
struct ZrClassStyle;
struct ZrLibraryMembers;

/* ---- Coordinate systems and scale units ------------------------------------------ */

enum {
    ZR_SYS_WINDOW = 1,   /* window NDC from the top-left corner, y down */
    ZR_SYS_FRACTION = 2, /* fractions of the window size from its centre, y up */
    ZR_SYS_CENTRED = 3,  /* NDC from the window centre, y up */
    ZR_SYS_MAP = 4,      /* map units of the map's projection */
    ZR_SYS_GEO = 5,      /* latitude, longitude in degrees */
    ZR_SYS_CELLS = 6,    /* character cells of font 2, counted from 1 */
};

enum {
    ZR_SCALE_NDC_PER_MAP = 0, /* the unit the map stores */
    ZR_SCALE_MILES_NDC = 1,
    ZR_SCALE_KM_NDC = 2,
    ZR_SCALE_FEET_NDC = 3,
    ZR_SCALE_MILES_PIXEL = 4,
    ZR_SCALE_KM_PIXEL = 5,
    ZR_SCALE_FEET_PIXEL = 6,
    ZR_SCALE_MILES_SIDE = 7,
    ZR_SCALE_KM_SIDE = 8,
    ZR_SCALE_FEET_SIDE = 9,
    ZR_SCALE_UNITS = 10,
};

/* Projection types. */
enum {
    ZR_PROJ_OBLIQUE = 0,
    ZR_PROJ_PLATE_CARREE = 1,
    ZR_PROJ_MERCATOR = 2,
    ZR_PROJ_POLAR_EQUIDISTANT = 3,
    ZR_PROJ_POLAR_EQUAL_AREA = 4,
    ZR_PROJ_POLYCONIC = 5,
    ZR_PROJ_TRANSVERSE_MERCATOR = 6,
    ZR_PROJ_UNDEFINED = 7,
    ZR_PROJ_LINEAR = 8,
};

/* ---- Style sheet (the parts the scale ranges need) ------------------------------ */

enum { ZR_STYLE_RANGES = 10 };

struct ZrStyleRange {
    double lower, upper; /* miles per NDC unit; lower <= upper */
    int32_t background, contrast, highlight;
    ZrClassStyle *styles; /* ended by an entry of class 0; null when none */
};

struct ZrStyleSheetRecord {
    int32_t count;   /* ranges in use */
    int32_t current; /* the selected range */
    ZrStyleRange ranges[ZR_STYLE_RANGES];
};

/* ---- Map-overlay binding -------------------------------------------------------- */

/* Draw flags of a binding: its own bits, then those the view selection sets. */
enum : uint32_t {
    ZR_BIND_DRAWABLE = 0x01,
    ZR_BIND_PICKABLE = 0x02,
    ZR_BIND_SERIES = 0x08,
    ZR_BIND_DRAW = 0x10,    /* draw it in this refresh or pick */
    ZR_BIND_VISIBLE = 0x20, /* visible series member */
    ZR_BIND_COVERS = 0x40,  /* visible and its data cover the whole view box */
};

/* Mode bits of the view selection, matched against a binding's own flags. */
enum : uint32_t { ZR_SELECT_DRAW = ZR_BIND_DRAWABLE, ZR_SELECT_PICK = ZR_BIND_PICKABLE };

struct ZrMapOverlay {
    ZrMapOverlay *next;                    /* the map's list, in the order of adding */
    ZrMapOverlay *seriesPrev, *seriesNext; /* series chain, by increasing unit scale */
    ZrOverlayRecord *overlay;
    ZrMapRecord *map;
    uint32_t drawFlags;
    DldbRecord *db;
    int32_t pickFields[2]; /* -1 and 0 */
    int16_t *classWords;
    uint8_t *colorMap; /* 256 entries, or null */
    double displayFactor;
    ZrLibraryMembers *members; /* library index bindings only */
    int32_t classWordCount;    /* words of the area classWords points at */
};

/* ---- Map ------------------------------------------------------------------------- */

enum : uint32_t { ZR_MAPFLAG_DRAW_LABELS = 0x1 };

/* The feature draw context of the drawing hooks. */
struct ZrFeatureContext {
    int16_t styleClass;
    ZrClassStyle *classStyles; /* the current range's list */
    ZrLineLayer *layers;       /* owned */
    uint32_t flags;            /* bit 0 a 'C' entry met, bit 1 a 'T' entry with a priority */
};

struct ZrMapRecord {
    double rotation; /* degrees */
    double scale;    /* NDC units per map unit */
    double focusX, focusY;
    double pickFocusX, pickFocusY; /* the focus at the last view selection */
    double homeX, homeY;
    double view[4];    /* visible x min, x max, y min, y max in map units */
    double extents[4]; /* of all overlays; empty when min > max */
    double offsetX, offsetY;
    double anchorX, anchorY;
    double matrix[6]; /* map units to window coordinates */
    ZrOverlayHeader *projection;
    ZrMapOverlay *overlays;
    double pickTolerance;
    DlState *refresh;
    ZrMapOverlay *picking;
    ZrClientRecord *client;
    int32_t runtimeDrawn;
    DlButtonPanel *buttons;
    DlScreenLabel *labels;
    ZrMapOverlay *headerBinding;
    ZrStyleSheetRecord *styleSheet;
    ZrFeatureContext feature;
    uint32_t flags; /* ZR_MAPFLAG_* */
    ZrOverlayHeader header;
};

/* Extents of a map without overlays. */
#define ZR_EMPTY_EXTENT_MIN 1000.0
#define ZR_EMPTY_EXTENT_MAX (-1000.0)

inline bool ZrExtentsEmpty(const double e[4]) { return !(e[0] <= e[1]) || !(e[2] <= e[3]); }

/* ---- Clients and maps ------------------------------------------------------------ */

ZrMapRecord *ZrCreateMap(ZrClientRecord *client, int32_t reserved);
int ZrDeleteMap(ZrMapRecord *map);
int ZrDeleteClient(ZrClientRecord *client);
int _ZrMapStyleSheet(ZrMapRecord *map);
/* Colour indices a style range sets; 0 for a null client. */
int ZrSetBackgroundColor(ZrClientRecord *client, int32_t index);
int ZrSetHighlightColor(ZrClientRecord *client, int32_t index);
int ZrSetContrastColor(ZrClientRecord *client, int32_t index);

/* ---- Focus, scale, extents and view ------------------------------------------------ */

int ZrSetMapScale(ZrMapRecord *map, int32_t unit, double value);
int ZrGetMapScale(ZrMapRecord *map, int32_t unit, double *value);
int _ZrConvertScale(ZrMapRecord *map, int32_t from, double value, int32_t to, double *out);
int ZrGetMapFocus(ZrMapRecord *map, int32_t system, double *x, double *y);
int ZrSetMapView(ZrMapRecord *map, int32_t system, double x, double y);
int ZrGetMapExtents(ZrMapRecord *map, ZrOverlayRecord *overlay, int32_t system, double *xMin, double *xMax,
                    double *yMin, double *yMax);
void ZrSetPickTolerance(ZrMapRecord *map, double tolerance);
int ZrSetOverlayFactor(ZrMapRecord *map, ZrOverlayRecord *overlay, double factor);
void _ZrSelectStyleRange(ZrMapRecord *map, ZrStyleSheetRecord *sheet);
/* The client's size less both insets on each axis. */
void _ZrClientUsableSize(const ZrClientRecord *client, double *width, double *height);
/* Kilometres per map unit of a projection, divided by 1,000,000 (0 when unknown). */
double _ZrKmPerMapUnit(const ZrOverlayHeader *header);

/* ---- Projections and coordinate conversion ------------------------------------------ */

int ZrConvertCoords(ZrMapRecord *map, int32_t from, double x, double y, int32_t to, double *outX,
                    double *outY);
int _ZrProjectForward(const ZrOverlayHeader *header, double latitude, double longitude, double *x, double *y);
int _ZrProjectInverse(const ZrOverlayHeader *header, double x, double y, double *latitude, double *longitude);
int _ZrConvertGeo(const ZrOverlayHeader *header, int32_t from, double a, double b, int32_t to, double *outA,
                  double *outB);
void _ZrNormaliseLatLon(double *latitude, double *longitude);

/* ---- View selection and overlay matrix ----------------------------------------------- */

int32_t _ZrSelectView(ZrMapRecord *map, ZrOverlayRecord *overlay, DlState *state, uint32_t mode);
void _ZrOverlayMatrix(DlState *state, ZrMapOverlay *binding);

/* ---- Initial focus and scale ------------------------------------------------------- */

void ZrInitMapScale(ZrMapOverlay *binding);

/* ---- Refresh and picking --------------------------------------------------------- */

/* Draws the map, or only what the view selection picks of one overlay; 1 when a
 * runtime overlay was drawn. */
int ZrRefresh(ZrMapRecord *map, ZrOverlayRecord *overlay);
int ZrPickStart(ZrMapRecord *map, int32_t system, double x, double y);
int ZrPickDisplayed(ZrMapRecord *map);
int ZrPickNext(ZrMapRecord *map);
ZrOverlayRecord *ZrPickOverlay(ZrMapRecord *map);
/* Name and key of the last hit, each cut to its buffer's size (NUL included). */
int ZrPickName(ZrMapRecord *map, int32_t reserved, char *name, int32_t nameSize, char *key, int32_t keySize);
/* systemName holds 9 characters. */
int ZrPickClass(ZrMapRecord *map, int32_t reserved, char *systemName, int32_t *classNumber);
/* Forgets the client's saved window image and clears its window. */
void _ZrClearClient(ZrClientRecord *client);

/* What refresh and picking share. */
void _ZrStoreViewParams(ZrMapOverlay *binding);
void _ZrFillCallback(DlCallback *callback, ZrMapRecord *map);
void _ZrPrepareBindingState(DlState *state, ZrMapOverlay *binding);
void _ZrEnterRuntime(DlState *state, ZrMapOverlay *binding);
/* After the Mercator pass at a focus: the next pass (1 left, 2 right) and its focus,
 * or -1 when no copy is left to draw. */
int _ZrNextWrapPass(const ZrMapRecord *map, const ZrOverlayRecord *o, int pass, double f, double *focus);

/* ---- Hooks into the code of overlays on maps, labels and style sheets ---------------- */

int ZrRemoveOverlay(ZrMapRecord *map, ZrOverlayRecord *overlay);
void dl_free_labels(ZrMapRecord *map);
ZrStyleSheetRecord *_ZrStyleSheetRead(ZrMapRecord *map, const char *name);
void _ZrStyleSheetFree(ZrStyleSheetRecord *sheet);
/* Clears the feature draw context; with freeLayers set the layer list is freed first. */
void dl_reset_rendition(ZrMapRecord *map, int freeLayers);

#endif
