/* Fill and outline records: the byte layout every drawn thing carries to say how its
 * inside is painted and its outline stroked. Records are position independent and
 * compared byte by byte, so every field sits at a fixed offset (little-endian, as the
 * target is). Their operations are the fill library's (fills/fillrec.h). */
#ifndef NORVA_RECORDS_FILLRECORDS_H
#define NORVA_RECORDS_FILLRECORDS_H

#include <cstddef>
#include <cstdint>

#include "graphics/records/colourrecord.h"
#include "graphics/records/halftone.h"
#include "graphics/records/matrix.h"

enum FillType : uint16_t {
    FILL_NONE = 0,
    FILL_UNIFORM = 1,
    FILL_FOUNTAIN = 2,
    FILL_POSTSCRIPT = 6,
    FILL_MONOBITMAP1 = 7,
    FILL_MONOBITMAP2 = 8,
    FILL_COLORBITMAP = 9,
    FILL_VECTOR = 10,
    FILL_TEXTURE = 11,
};

enum FountainKind : uint16_t {
    FOUNTAIN_LINEAR = 1,
    FOUNTAIN_RADIAL = 2,
    FOUNTAIN_CONICAL = 3,
    FOUNTAIN_SQUARE = 4,
};

/* One colour stop of a fountain: position in per cent, 0 to 100. */
struct FountainStop {
    ClrColor color;
    uint16_t position;
    uint16_t reserved;
};
static_assert(sizeof(FountainStop) == 16, "a fountain stop is 16 bytes");

/* The fountain part of a fill record; offsets are from the start of the record. */
struct FountainFill {
    uint16_t kind;        /* FountainKind */
    uint16_t reserved0;
    HalftoneScreen screen;
    int16_t edgePad;      /* per cent of the extent given to the solid end bands */
    uint16_t reserved1;
    int32_t angle;        /* millionths of a degree */
    int32_t centreX;      /* per cent of the object's width */
    int32_t centreY;      /* per cent of the object's height */
    uint16_t steps;       /* 0: the device's default */
    uint16_t blend;       /* 0 direct, 1 and 2 hue circle, 3 custom */
    uint16_t midPointSwitch;
    uint16_t midPoint;
    uint16_t stopCount;
    uint16_t reserved2;
    FountainStop stops[101];
};

/* The two-colour pattern part of types 7 and 8. The 16 bytes from tileWidth to
 * tileFlags are the tiling values read and written as one unit. */
struct TwoColorPatternFill {
    uint32_t pattern;     /* MemHandle of the 1-bit pattern, owned by the fill data cache */
    int32_t tileWidth;    /* internal units, or per cent with FILL_TILE_RELATIVE */
    int32_t tileHeight;
    int16_t firstX;       /* per cent of the tile width */
    int16_t firstY;       /* per cent of the tile height */
    int16_t rowColOffset; /* per cent of the tile size */
    uint16_t tileFlags;
    ClrColor foreground;
    ClrColor background;
    HalftoneScreen screen;
};

/* Tile flags. */
enum : uint16_t {
    FILL_TILE_COLUMN_OFFSET = 0x0001, /* the offset shifts columns vertically */
    FILL_TILE_RELATIVE = 0x0004,      /* tile size in per cent of the object */
};

/* The PostScript part of type 6. */
struct PostScriptFill {
    uint16_t procedure;   /* global atom of the procedure's name */
    int16_t paramCount;   /* 0 to 5 */
    int16_t params[5];
};

/* The tiled part shared by types 9, 10 and 11 (44 bytes from offset 4). */
struct TiledFill {
    uint32_t tileData;    /* MemHandle of the FillTileData, owned by the record */
    int32_t tileWidth;
    int32_t tileHeight;
    int16_t firstX;
    int16_t firstY;
    int16_t rowColOffset;
    uint16_t tileFlags;
    int32_t pictureRect[4]; /* left, top, right, bottom; y grows upwards */
    uint32_t reserved;
    uint32_t picture;     /* BlockId of the tile picture, 0 none */
};

/* The texture description that ends a texture fill: 202 bytes of fields and two
 * zero bytes. */
struct TextureSpec {
    uint32_t reserved;
    uint16_t resolution;   /* dots per inch */
    uint16_t maxTileWidth; /* pixels */
    char library[32];
    char texture[32];
    char style[32];
    uint16_t paramCount;   /* 0 to 12 */
    int16_t params[12][4];
    uint16_t padding;
};
static_assert(sizeof(TextureSpec) == 204, "a texture description takes 204 bytes");
static_assert(offsetof(TextureSpec, padding) == 202, "202 bytes of fields");

struct TextureFill {
    TiledFill tiled;
    TextureSpec description;
};

/* The common head of every fill record; the part of its type follows at offset 4. */
struct FillRecord {
    uint16_t type;       /* FillType */
    uint16_t extraWord;  /* travels with type 10, zero otherwise */
    union {
        FountainFill fountain;
        struct {
            ClrColor color;
            HalftoneScreen screen;
        } uniform;
        PostScriptFill postScript;
        TwoColorPatternFill twoColor;
        TiledFill tiled;
        TextureFill texture;
    };
};

static_assert(offsetof(FillRecord, fountain) == 4, "fill parts start at offset 4");
static_assert(offsetof(FillRecord, fountain.screen) == 8, "fountain screen at 8");
static_assert(offsetof(FillRecord, fountain.edgePad) == 24, "fountain edge pad at 24");
static_assert(offsetof(FillRecord, fountain.angle) == 28, "fountain angle at 28");
static_assert(offsetof(FillRecord, fountain.centreX) == 32, "fountain centre x at 32");
static_assert(offsetof(FillRecord, fountain.centreY) == 36, "fountain centre y at 36");
static_assert(offsetof(FillRecord, fountain.steps) == 40, "fountain steps at 40");
static_assert(offsetof(FillRecord, fountain.blend) == 42, "fountain blend at 42");
static_assert(offsetof(FillRecord, fountain.midPointSwitch) == 44, "mid-point switch at 44");
static_assert(offsetof(FillRecord, fountain.midPoint) == 46, "mid-point at 46");
static_assert(offsetof(FillRecord, fountain.stopCount) == 48, "stop count at 48");
static_assert(offsetof(FillRecord, fountain.stops) == 52, "stops from 52");
static_assert(offsetof(FillRecord, uniform.screen) == 16, "uniform screen at 16");
static_assert(offsetof(FillRecord, postScript.paramCount) == 6, "parameter count at 6");
static_assert(offsetof(FillRecord, postScript.params) == 8, "parameters from 8");
static_assert(offsetof(FillRecord, twoColor.tileWidth) == 8, "tile width at 8");
static_assert(offsetof(FillRecord, twoColor.firstX) == 16, "first tile offset at 16");
static_assert(offsetof(FillRecord, twoColor.tileFlags) == 22, "tile flags at 22");
static_assert(offsetof(FillRecord, twoColor.foreground) == 24, "foreground at 24");
static_assert(offsetof(FillRecord, twoColor.background) == 36, "background at 36");
static_assert(offsetof(FillRecord, twoColor.screen) == 48, "pattern screen at 48");
static_assert(sizeof(TwoColorPatternFill) == 60, "a two-colour part is 60 bytes");
static_assert(sizeof(PostScriptFill) == 14, "a PostScript part is 14 bytes");
static_assert(sizeof(TiledFill) == 44, "a tiled part is 44 bytes");
static_assert(offsetof(FillRecord, tiled.pictureRect) == 24, "picture rectangle at 24");
static_assert(offsetof(FillRecord, tiled.picture) == 44, "picture entry at 44");
static_assert(offsetof(FillRecord, texture.description) == 48, "texture description at 48");
static_assert(offsetof(FillRecord, texture.description.library) == 56, "texture library name at 56");
static_assert(sizeof(FillRecord) == 1668, "the largest fill record is a fountain with 101 stops");

/* Allocated and used sizes by type. */
enum : uint32_t {
    FILL_SIZE_NONE = 4,
    FILL_SIZE_UNIFORM = 32,
    FILL_SIZE_FOUNTAIN = 1668,
    FILL_SIZE_POSTSCRIPT = 18,
    FILL_SIZE_TWOCOLOR = 64,
    FILL_SIZE_TILED = 48,
    FILL_SIZE_TEXTURE = 252,
};
static_assert(4 + sizeof(TextureFill) == FILL_SIZE_TEXTURE, "a texture record is 252 bytes");
static_assert(4 + sizeof(TiledFill) == FILL_SIZE_TILED, "a tiled record is 48 bytes");
static_assert(4 + sizeof(TwoColorPatternFill) == FILL_SIZE_TWOCOLOR, "a two-colour record is 64 bytes");

/* Bytes a fountain record uses (compared and archived) for a stop count. */
constexpr uint32_t FountainUsedSize(uint32_t stopCount) { return 52 + 16 * stopCount; }
constexpr uint32_t FOUNTAIN_MAX_STOPS = 101;

/* ---- Outline records ---- */


enum : uint16_t {
    OUTLINE_KIND_MASK = 0x0007,  /* 1 no outline, 2 drawn */
    OUTLINE_DASHED = 0x0004,
    OUTLINE_BEHIND_FILL = 0x0010,
    OUTLINE_NIB_TRANSFORMED = 0x0020,
    OUTLINE_ARROWS_AT_CURVES = 0x0040,
};

/* How a path's outline is stroked: pen, nib, colour, dashes and arrowheads. */
struct OutlineRecord {
    uint16_t flags;
    uint16_t join;          /* corner style: 0 miter, 1 round, 2 bevel */
    uint16_t cap;           /* line-end style: 0 butt, 1 round, 2 square */
    uint16_t reserved0;
    int32_t width;          /* page units */
    int16_t stretch;        /* per cent of the width along the nib's first axis */
    uint16_t reserved1;
    int32_t angle;          /* nib angle, millionths of a degree */
    uint32_t reserved2;
    AffineMatrix transform; /* the nib follows it with OUTLINE_NIB_TRANSFORMED */
    ClrColor color;
    HalftoneScreen screen;
    uint16_t dashCount;     /* 1 to 10 */
    uint16_t dashes[10];    /* in units of the width */
    uint16_t reserved3;
    uint32_t startArrow;    /* MemHandle of the arrowhead, 0 none */
    uint32_t endArrow;
    uint32_t reserved4;
};
static_assert(offsetof(OutlineRecord, join) == 2, "corner style at 2");
static_assert(offsetof(OutlineRecord, cap) == 4, "line-end style at 4");
static_assert(offsetof(OutlineRecord, color) == 72, "outline colour at 72");
static_assert(offsetof(OutlineRecord, dashCount) == 100, "dash count at 100");
static_assert(offsetof(OutlineRecord, startArrow) == 124, "start arrowhead at 124");
static_assert(offsetof(OutlineRecord, width) == 8, "outline width at 8");
static_assert(offsetof(OutlineRecord, stretch) == 12, "outline stretch at 12");
static_assert(offsetof(OutlineRecord, transform) == 24, "nib transform at 24");
static_assert(sizeof(OutlineRecord) == 136, "an outline record is 136 bytes");


/* ---- Tile data of tiled fills ---- */

/* The block a type 9, 10 or 11 record owns. Blocks of the fill page end before
 * `owner`; blocks of shared fills have it. */
struct FillTileData {
    char name[256];          /* vector pattern file, up to 255 characters */
    uint32_t imageEntry;     /* BlockId of a memory entry holding an image handle */
    uint32_t value;
    const FillRecord *source; /* record whose picture the dialogs' tile callback plays */
    int32_t destination[4];  /* left, top, right, bottom */
    void *owner;             /* the shared fill owning the record */
};
constexpr uint32_t FILL_TILE_DATA_PAGE_SIZE = offsetof(FillTileData, owner);
constexpr uint32_t FILL_TILE_DATA_SHARED_SIZE = sizeof(FillTileData);

#endif
