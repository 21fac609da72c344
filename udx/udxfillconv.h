/* Fill colours through a colour transform chain. Least form until the drawing
 * interface's colour conversion is built: the record kinds of the fills library are
 * copied, their colours passed through the chain. */
#ifndef NORVA_UDX_UDXFILLCONV_H
#define NORVA_UDX_UDXFILLCONV_H

struct FillRecord;
struct ClrChain;

/* 1. Uniform, fountain and two-colour records are copied with their colours through
 * the chain, a PostScript record is copied; types 9, 10 and 11 leave the destination
 * alone (the caller keeps its own copy of the tiled part); other types give type 0.
 * The destination has room for the source's type. */
int UdxConvertFillColors(const FillRecord *source, FillRecord *destination, ClrChain *chain);

#endif
