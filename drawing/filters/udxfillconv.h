/* Fill records through a colour transform chain or an affine matrix: the conversions
 * the tint and transform filters (and the fill handles) make of the fills they pass. */
#ifndef NORVA_DRAWING_FILTERS_UDXFILLCONV_H
#define NORVA_DRAWING_FILTERS_UDXFILLCONV_H

struct AffineMatrix;
struct FillRecord;
struct ClrChain;

enum { UDX_FOUNTAIN_EXPANDED_STOPS = 20 };

/* The destination becomes a copy of the source with its colours through the chain:
 * uniform and two-colour colours, every fountain stop (a fountain whose blend is
 * neither direct nor custom, or under a chain that mixes channels, is first expanded
 * to 20 custom stops 5 per cent apart); PostScript fills unchanged; the tiled types
 * copied as they are; any other type gives type 0. The destination has room for a
 * full fill record of the source's type. 1, or 0 when the expansion fails. */
int UdxConvertFillColors(const FillRecord *source, FillRecord *destination, ClrChain *chain);

/* The destination becomes a copy of the source; for types 7, 9, 10 and 11 the tile
 * size goes through the matrix's linear part. 1. */
int UdxTransformFill(const FillRecord *source, FillRecord *destination, const AffineMatrix *matrix);

#endif
