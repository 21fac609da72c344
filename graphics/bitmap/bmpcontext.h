/* The raster context (drawing state that no image holds), the mapping from
 * source coordinates to image pixels, inclusive rectangles and area-fill descriptors. */
#ifndef NORVA_BITMAP_BMPCONTEXT_H
#define NORVA_BITMAP_BMPCONTEXT_H

#include <cstdint>

#include "graphics/bitmap/bmpprogress.h"
#include "graphics/colour/colour.h"

struct BmpImage;
struct BmpBrush;

/* Inclusive on all sides; rows count upward, so top >= bottom when not empty. */
struct BmpRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

/* Serves for source coordinates and for image pixels alike; the parameter name (point or pixel)
   tells which is meant. */
struct BmpPoint {
    int32_t x;
    int32_t y;
};

/* The kind decides which parameters a fill stores: the angle for linear and conical, the centre
   for radial, rectangular and conical, the edge pad for linear, radial and rectangular. */
enum BmpFillKind : uint32_t {
    BMP_FILL_NONE = 1,
    BMP_FILL_UNIFORM = 2,
    BMP_FILL_LINEAR = 3,
    BMP_FILL_RADIAL = 4,
    BMP_FILL_RECTANGULAR = 5,
    BMP_FILL_CONICAL = 6,
    BMP_FILL_TILED = 7,
    BMP_FILL_CALLBACK = 8,
};

/* Sizes both arrays inside BmpFill, so raising it enlarges each fill record. */
constexpr int BMP_FILL_MAX_STEPS = 256;

typedef BmpImage *(*BmpFillImageProc)(uint32_t callbackData, int32_t width, int32_t height);

/* One record serves all kinds, so a field can hold a value that the current kind does not use.
   Check kind before reading the angle, centre, tile image or callback. */
struct BmpFill {
    uint32_t kind;
    uint32_t levelCount;
    int32_t edgePad;
    /* Both centre values lie between 0 and 100 once stored by the fill functions. */
    uint32_t centreX;
    uint32_t centreY;
    int32_t angle;
    /* Set to 50 on creation; BmpSetFillParams does not change it. */
    int32_t midpoint;
    ClrColor colourA;
    ClrColor colourB;
    BmpImage *tileImage; /* not owned */
    uint32_t windingRule;
    /* Entries of steps and stepPositions from this index on are not part of the fill and may be
       left from a longer list. */
    uint32_t stepCount;
    ClrColor steps[BMP_FILL_MAX_STEPS];
    uint32_t stepPositions[BMP_FILL_MAX_STEPS];
    /* Zero after creation. The fill functions take no argument for it, so it has to be written
       directly. */
    uint32_t callbackData;
    BmpFillImageProc imageCallback;
};

/* The extents, classes and factors form one group that BmpSetScale keeps consistent. Change them
   through it, or through BmpCopyMapping. */
struct BmpContext {
    /* Owned while it is set here; may be null. */
    BmpBrush *brush;
    void *clip;
    ClrColor foreColor;
    ClrColor backColor;
    int32_t ditherMode;
    int32_t resampleMode;
    int32_t mergeMode;
    int32_t paintOp;
    int32_t antiAlias;
    uint8_t opacity;
    /* Owned as well. BmpCreateContext supplies one, but BmpSetFill can leave it null. */
    BmpFill *fill;
    /* Image pixels, already mapped by BmpMoveTo. */
    int32_t currentX, currentY;
    /* Only signs and ratio matter to the mapping: 100 to 50 maps just like 2 to 1. */
    int32_t srcExtentX, srcExtentY;
    int32_t imgExtentX, imgExtentY;
    /* 0 to 6, telling how signs and scaling combine on the axis; 0 marks a zero extent. */
    int32_t mapClassX, mapClassY;
    /* Positive magnitudes, both 1.0 for classes 0 to 2. */
    double toSourceX, toSourceY;
    double toImageX, toImageY;
    /* The source origin maps exactly onto the image origin when the axis is not scaled; enlarging
       shifts it by the half cell, so at factor 2 it lands one pixel further. */
    int32_t sourceOriginX, sourceOriginY;
    int32_t imageOriginX, imageOriginY;
    BmpProgressProc progress;
    uintptr_t progressData;
};

BmpContext *BmpCreateContext();
int BmpDestroyContext(BmpContext *ctx);
BmpBrush *BmpSetBrush(BmpContext *ctx, BmpBrush *brush);
BmpBrush *BmpGetBrush(const BmpContext *ctx);
void BmpSetForeColor(ClrColor *old, BmpContext *ctx, const ClrColor *colour);
void BmpSetBackColor(ClrColor *old, BmpContext *ctx, const ClrColor *colour);
void BmpGetForeColor(ClrColor *out, const BmpContext *ctx);
void BmpGetBackColor(ClrColor *out, const BmpContext *ctx);
int BmpSetOpacity(BmpContext *ctx, int value);
int BmpGetOpacity(const BmpContext *ctx);
int BmpSetPaintOp(BmpContext *ctx, int op);
int BmpGetPaintOp(const BmpContext *ctx);
int BmpSetMergeMode(BmpContext *ctx, int mode);
int BmpGetMergeMode(const BmpContext *ctx);
int BmpSetResampleMode(BmpContext *ctx, int mode);
int BmpGetResampleMode(const BmpContext *ctx);
int BmpSetDitherMode(BmpContext *ctx, int mode);
BmpFill *BmpSetFill(BmpContext *ctx, BmpFill *fill);
BmpFill *BmpGetFill(const BmpContext *ctx);
/* 1 when neither axis has a zero extent (class 0). */
int BmpSetScale(BmpContext *ctx, int32_t srcExtentX, int32_t srcExtentY, int32_t imgExtentX, int32_t imgExtentY);
void BmpGetScale(const BmpContext *ctx, int32_t *srcExtentX, int32_t *srcExtentY, int32_t *imgExtentX,
                 int32_t *imgExtentY);
void BmpSetSourceOrigin(BmpPoint *old, BmpContext *ctx, const BmpPoint *point);
void BmpSetImageOrigin(BmpPoint *old, BmpContext *ctx, const BmpPoint *point);
void BmpGetSourceOrigin(BmpPoint *out, const BmpContext *ctx);
void BmpGetImageOrigin(BmpPoint *out, const BmpContext *ctx);
int BmpCopyMapping(BmpContext *ctx, const BmpContext *from);
int BmpMoveTo(BmpContext *ctx, const BmpPoint *point);

void BmpMapPoint(BmpPoint *out, const BmpContext *ctx, const BmpPoint *point);
/* Neither direction checks its pointers for null; only the array form does. */
void BmpUnmapPoint(BmpPoint *out, const BmpContext *ctx, const BmpPoint *pixel);
int BmpMapPointArray(BmpPoint *out, const BmpContext *ctx, const BmpPoint *points, int count);
int32_t BmpMapLengthX(const BmpContext *ctx, int32_t n);
int32_t BmpMapLengthY(const BmpContext *ctx, int32_t n);
void BmpMapRect(BmpRect *out, const BmpContext *ctx, int32_t x, int32_t y, int32_t width, int32_t height);
void BmpUnmapRect(const BmpContext *ctx, int32_t *x, int32_t *y, int32_t *width, int32_t *height,
                  const BmpRect *rect);
/* Keeps the corner order, so a mirrored axis gives left above right; BmpUnmapRect sorts. */
void BmpUnmapRectCorners(BmpRect *out, const BmpContext *ctx, const BmpRect *rect);
void BmpUnmapRectCover(BmpRect *out, const BmpContext *ctx, const BmpRect *rect);

/* Returns right. */
int32_t BmpMakeRect(BmpRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void BmpSetRect(BmpRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void BmpGetImageRect(BmpRect *rect, const BmpImage *image);
void BmpNormalizeRect(BmpRect *out, const BmpRect *rect);
int BmpRectIsEmpty(const BmpRect *rect);
int BmpRectEqual(const BmpRect *a, const BmpRect *b);
int BmpIntersectRect(BmpRect *out, const BmpRect *a, const BmpRect *b);
/* 0 when both are empty, and out is then not written. */
int BmpUnionRect(BmpRect *out, const BmpRect *a, const BmpRect *b);
int BmpOffsetRect(BmpRect *rect, int32_t dx, int32_t dy);
int BmpInflateRect(BmpRect *rect, int32_t dx, int32_t dy);
int BmpPointsBounds(BmpRect *out, const BmpPoint *points, int count);

BmpFill *BmpCreateFill(uint32_t kind, uint32_t levelCount, uint32_t stepCount, const ClrColor *steps,
                       const uint32_t *positions, const ClrColor *colourA, const ClrColor *colourB, int32_t angle,
                       uint32_t centreX, uint32_t centreY, int32_t edgePad, BmpImage *tileImage,
                       BmpFillImageProc imageCallback, uint32_t windingRule);
/* 0 for a null fill or too many steps, with nothing changed. Null steps or colours keep the
   present ones. */
int BmpSetFillParams(BmpFill *fill, uint32_t kind, uint32_t levelCount, uint32_t stepCount, const ClrColor *steps,
                     const uint32_t *positions, const ClrColor *colourA, const ClrColor *colourB, int32_t angle,
                     uint32_t centreX, uint32_t centreY, int32_t edgePad, BmpImage *tileImage,
                     BmpFillImageProc imageCallback, uint32_t windingRule);
int BmpSetFillStep(ClrColor *old, BmpFill *fill, const ClrColor *colour, uint32_t index);
int BmpGetFillStep(ClrColor *out, const BmpFill *fill, uint32_t index);
int BmpDestroyFill(BmpFill *fill);

#endif
