/* Path simplification for the token metafile generator: adapts a path to what the
 * receiving device takes (fountains to bands of one colour, shaped outlines to filled
 * polygons, curves to lines, multi-figure fills to vertical strips, hatching and
 * clipping against what was already drawn on simple devices). Each step hands its
 * pieces back to NmfGenEmitPath, so every piece is checked again. Coordinates are
 * internal units; functions taking a context return 1 or -1 like the generator. */
#ifndef NORVA_METAFILE_WRITERS_NMFSIMPLIFY_H
#define NORVA_METAFILE_WRITERS_NMFSIMPLIFY_H

#include <windows.h>

#include <cstdint>

struct FillRecord;
struct OutlineRecord;
struct NmfGenContext;

/* Points of the flattening output and of the clip work space and accumulation. */
enum { NMF_FLATTEN_ROOM = 8192, NMF_CLIP_ROOM = 13000 };

int NmfGenFountainBands(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                        const FillRecord *fill, const OutlineRecord *outline);
int NmfGenStrokeOutline(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                        const FillRecord *fill, const OutlineRecord *outline);
/* Flattens and hands the result to the simple device's steps or to emission. */
int NmfGenFlatten(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                  const OutlineRecord *outline);
int NmfGenHatchFill(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                    const FillRecord *fill, const OutlineRecord *outline);
/* One set of hatch lines at `angle` (tenths of a degree) with the hatch outline. */
int NmfGenHatchLines(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, int angle,
                     const OutlineRecord *hatch);
int NmfGenAccumulateClip(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                         const FillRecord *fill, const OutlineRecord *outline);
int NmfGenSplitComplexFill(NmfGenContext *ctx, const POINT *points, const uint8_t *nodes, int count,
                           const FillRecord *fill);

/* ---- Pure helpers ---- */

/* De Casteljau halves of p[0..3] in integer arithmetic (arithmetic shifts). */
void NmfGenBezierSplit(const POINT *p, POINT *left, POINT *right);
/* Both control points within sqrt(squaredTolerance) thousandths of an inch of the chord
 * (of the chord's ends where the perpendicular's foot falls outside it). */
int NmfGenBezierFlat(const POINT *p, double squaredTolerance);
/* Where the line through a, b meets the line through c, d; 0 for (nearly) parallel
 * lines. */
int NmfGenLineIntersect(const POINT *a, const POINT *b, const POINT *c, const POINT *d, double *x, double *y);
/* The curves of a path as line ends, into out arrays of `room` nodes. tolerance:
 * thousandths of an inch (3 at least). The tolerance grows fourfold while the output
 * would not fit; when nothing fits, curves become their chords. The output count, or -1
 * when even the chords do not fit. */
int NmfGenFlattenPath(const POINT *points, const uint8_t *nodes, int count, int tolerance, POINT *outPoints,
                      uint8_t *outNodes, int room);
/* x where the segment a-b crosses the horizontal line y, rounded half away from zero
 * (a vertical segment gives its own x). */
int32_t NmfGenHatchCrossing(const POINT *a, const POINT *b, int32_t y);
/* Bounding box {left, bottom, right, top} of one figure: lines by their points, curves
 * by an 8-piece subdivision. */
void NmfGenFigureBox(const POINT *points, const uint8_t *nodes, int count, int32_t box[4]);
/* Grows box by the points of a 32-piece subdivision of p[0..3] (15 fractional bits). */
void NmfGenBezierBox(const POINT *p, int32_t box[4], int pieces);
/* A band's 0x00BBGGRR colour as a uniform CMYK-percent fill. */
void NmfGenBandFill(uint32_t rgb, FillRecord *fill);

#endif
