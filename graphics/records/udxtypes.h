/* The drawing interface's shared records and numbers: return codes, device types,
 * capability codes, the attribute, mapping and host-callback records, and the device
 * options record that the GDI drivers and the rendering library both read. */
#ifndef NORVA_GRAPHICS_RECORDS_UDXTYPES_H
#define NORVA_GRAPHICS_RECORDS_UDXTYPES_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/base.h"

struct CGIContext;
struct PalContext;
struct FillRecord;
struct OutlineRecord;
struct UdxLensRecord;
class UdxDevice;
class UdxFront;

/* Results of the operations; 0 is success. */
enum UdxResult : int {
    UDX_OK = 0,
    UDX_ERR_CANCELLED = 50,
    UDX_ERR_FAILED = 100,
    UDX_ERR_ORDER = 200,
    UDX_ERR_NO_MEMORY = 201,
    UDX_ERR_UNSUPPORTED = 202,
    UDX_ERR_META_WRITE = 301,
    UDX_ERR_META_PLAY = 350,
    UDX_ERR_THUMBNAIL = 356,
    UDX_ERR_CLIP = 600,
    UDX_ERR_TOKEN_GEN = 700,
    UDX_ERR_TOKEN_CLOSED = 701,
};

/* Device types of UdxCreate. */
enum UdxDeviceType : int {
    UDX_DEV_DISPLAY = 1,
    UDX_DEV_METAFILE_DC = 2,
    UDX_DEV_BINARY_META = 9,
    UDX_DEV_TOKEN_META = 10,
    UDX_DEV_RASTER = 11,
    UDX_DEV_CALLBACK = 12,
    UDX_DEV_SIMPLE_GDI = 13,
    UDX_DEV_RESOURCE = 14,
    UDX_DEV_POSTSCRIPT = 15,
    UDX_DEV_PRINTER = 16,
    UDX_DEV_RESOURCE2 = 18,
    UDX_DEV_SIMPLE_GDI_GREEK = 19,
    UDX_DEV_PREVIEW = 20,
    UDX_DEV_DISPLAY_NOCLIP = 21,
    UDX_DEV_TYPE_LIMIT = 32, /* types at or above have no driver */
};

/* Capability codes of QueryCapability: nonzero when the device does it itself. */
enum UdxCapability : int {
    UDX_CAP_POSTSCRIPT_FILLS = 3,
    UDX_CAP_CONTAINERS = 4,
    UDX_CAP_COMPLEX_FILLS = 5,
    UDX_CAP_CLIPPING = 6,
    UDX_CAP_TEXT_MATRIX = 7,
    UDX_CAP_OUTLINED_TEXT = 8,
    UDX_CAP_FILLED_TEXT = 9,
    UDX_CAP_IMAGE_CLIP = 11,
    UDX_CAP_COMPLEX_OBJECTS = 12,
    UDX_CAP_TINT = 13,
    UDX_CAP_TRANSFORM = 14,
    UDX_CAP_FILL_PATH = 15,
    UDX_CAP_MAPPING = 16,
    UDX_CAP_NESTED_CLIPS = 17,
    UDX_CAP_OUTLINE = 18,
    UDX_CAP_MASKED_IMAGES = 19,
    UDX_CAP_IMAGE_TYPES = 20,
    UDX_CAP_CASE_EFFECTS = 21,
    UDX_CAP_RELATIVE_TILES = 22,
    UDX_CAP_TEXT_STREAMS = 23,
    /* A hairline's dashes count in the device's own pixels; 0: in one screen pixel at
     * 100 %, where the picture shows a layout made on the screen (paper, the preview). */
    UDX_CAP_PIXEL_DASHES = 24,
};

/* The attributes of a drawing operation; null members are absent. */
struct UdxStyle {
    const FillRecord *fill;
    const OutlineRecord *outline;
    const UdxLensRecord *lens;
    const void *canvas;
    const void *container; /* the host draws the container's contents clipped to the path */
};
static_assert(sizeof(void *) != 4 || sizeof(UdxStyle) == 20, "five pointers");

/* Window values in internal units, viewport values in device units. */
struct UdxMapping {
    int32_t windowOrgX, windowOrgY;
    int32_t windowExtX, windowExtY;
    int32_t viewportOrgX, viewportOrgY;
    int32_t viewportExtX, viewportExtY;
};
static_assert(sizeof(UdxMapping) == 32, "eight words");

/* (drawing context, host item id, user data) -> nonzero on success. */
typedef int (*UdxHostProc)(UdxFront *context, uint32_t item, uintptr_t userData);

/* The procedures through which a picture's host draws referenced items. */
struct UdxHostCallbacks {
    UdxHostProc draw;  /* into a fresh drawing context (DrawThroughHost) */
    UdxHostProc item1; /* into the chain's own drawing context (CallHostProc1) */
    UdxHostProc item2; /* the same, for objects beneath a lens (CallHostProc2) */
    UdxHostProc fourth;
    uintptr_t userData;
};
static_assert(sizeof(void *) != 4 || sizeof(UdxHostCallbacks) == 20, "five words");

/* Calls the point conversion of a path flattening: (count, source, destination, user data). */
typedef intptr_t (*UdxPointConvertProc)(int count, const POINT *source, POINT *destination, uintptr_t userData);
struct UdxPointConverter {
    uintptr_t userData;
    uintptr_t reserved;
    UdxPointConvertProc proc;
};

/* Draws a tiled fill's tile data (a MemHandle) through the context: (context, tile data,
 * user value) -> 0 on failure. */
typedef int (*UdxTileProc)(CGIContext *context, uint32_t tileData, uintptr_t userValue);

/* The device data of the display drivers (types 1, 2, 21) and of the GDI printer: 32
 * words, cleared and given their defaults by UdxInitDeviceOptions. The rendering
 * library reads the same record. */
struct UdxDeviceOptions {
    CGIContext *cgi;          /* output drawing context */
    int32_t outlineDetail;    /* 1; 0 strokes wide outlines with a round nib, no caps or joins */
    int32_t complexObjects;   /* 1: PostScript fills go to the complex-object filter */
    UdxTileProc tileProc;     /* draws one tile of a tiled fill (bitmap, vector, texture) */
    uintptr_t tileUser;       /* handed to tileProc */
    int32_t reserved5;
    PalContext *palette;      /* for brushes and colour references */
    int32_t bandTest;         /* raster printer driven band by band */
    WorldRect band;           /* the band being drawn */
    int32_t flattenLevel;     /* 0 and 1 full detail; each level more halves the pieces */
    int32_t miterLimit;       /* millionths of a degree */
    int32_t fillClipping;     /* use-clipping-for-fills bits as the print engine stores them */
    int32_t fountainSteps;    /* default band count of fountain fills */
    int32_t imageQuality;
    int32_t polyFillMode;     /* 1 alternate, 2 winding */
    int32_t smallGlyph;       /* device pixels; smaller text becomes bars */
    int32_t brushMode;        /* 2: device colour references without dithering */
    uintptr_t progressProc;
    uintptr_t progressArg;
    int32_t clippedText;      /* set by the drivers around clipped text */
    int32_t textAsPaths;      /* set by the drivers while text is drawn as paths */
    int32_t tiledFill;        /* set while a tiled fill is drawn */
    int32_t reserved25;
    UdxHostCallbacks host;    /* taken over by a display driver at creation */
    UdxDevice *clipDevice;    /* the chain's clip filter (or driver), or null */
};
static_assert(sizeof(void *) != 4 || sizeof(UdxDeviceOptions) == 128, "the options record is 32 words");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, palette) == 24, "palette context in word 6");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, band) == 32, "band rectangle in words 8 to 11");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, flattenLevel) == 48, "flattening in word 12");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, miterLimit) == 52, "mitre limit in word 13");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, polyFillMode) == 68, "fill mode in word 17");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, host) == 104, "host callbacks in words 26 to 30");
static_assert(sizeof(void *) != 4 || offsetof(UdxDeviceOptions, clipDevice) == 124, "clip device in word 31");

enum { UDX_DEFAULT_MITER = 45000000, UDX_UNITS_PER_DEVICE_UNIT = 2540 };

#endif
