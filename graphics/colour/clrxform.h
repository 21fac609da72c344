/* Colour transforms and chains of them: tint, filter, invert, brighten, colourise and
 * gradient maps over 24-bit pixels (blue, green, red, no row padding), single RGB
 * triples and colour records. A chain holds up to ten transforms, applied in order. */
#ifndef NORVA_COLOUR_CLRXFORM_H
#define NORVA_COLOUR_CLRXFORM_H

#include <cstdint>

#include "graphics/colour/clrcolor.h"

enum ClrXformKind : uint8_t {
    CLR_XFORM_TINT = 0,       /* toward the first colour */
    CLR_XFORM_FILTER = 1,     /* through the first colour */
    CLR_XFORM_ADD = 2,        /* add the first colour (also 6 and unknown kinds) */
    CLR_XFORM_INVERT = 3,
    CLR_XFORM_BRIGHTNESS = 4,
    CLR_XFORM_COLORIZE = 5,   /* by luminance, toward the first colour */
    CLR_XFORM_ADD2 = 6,
    CLR_XFORM_SPECTRAL = 7,
    CLR_XFORM_GRADIENT = 8,   /* first to second colour */
    CLR_XFORM_RAINBOW1 = 9,   /* round the hue circle, one way */
    CLR_XFORM_RAINBOW2 = 10,  /* and the other way */
};

enum { CLR_CHAIN_MAX = 10, CLR_XFORM_TABLE_SIZE = 257 };

struct ClrXform;
/* Applies the transform to count pixels; 1 applied, 0 failed. */
typedef int (*ClrXformProc)(ClrXform *xform, uint8_t *pixels, int count);

struct ClrXform {
    uint32_t key;    /* the caller's tag (ClrChainRemoveKey) */
    uint8_t kind;    /* ClrXformKind */
    int32_t red1, green1, blue1;
    int32_t red2, green2, blue2;
    int32_t amount;  /* nominally -999..1000 */
    int32_t weight;  /* from the amount: -256..256 */
    int32_t rest;    /* 256 - weight */
    ClrXformProc apply;
    uint32_t *table; /* gradient of kinds 8-10, built on first use */
};

struct ClrChain {
    ClrXform *xforms[CLR_CHAIN_MAX];
    int32_t count;
};

/* ---- Transforms ---------------------------------------------------------------------- */

/* Null without memory. Without a first colour it is grey 128; without a second, black. */
ClrXform *ClrXformCreate(const ClrColor *first, int amount, int kind);
ClrXform *ClrXformCreate2(const ClrColor *first, int amount, int kind, const ClrColor *second);
/* The transform of a colour lens: the lens mode is the kind, its rate the amount. A
 * colour record of model 0 is a lens colour left unset and counts as none (first colour
 * grey 128, second black), not as the colour model 0 converts to. Null without memory;
 * freed with ClrXformDestroy. */
ClrXform *ClrMakeLensTransform(const ClrColor *first, int amount, int kind, const ClrColor *second);
/* Derives weight and rest from the amount and picks the kind's procedure. */
void ClrXformSetup(ClrXform *xform);
/* Same fields, no gradient table (rebuilt on use); null without memory. */
ClrXform *ClrXformCopy(const ClrXform *xform);
void ClrXformDestroy(ClrXform *xform);
/* Each pixel takes the table entry at (offset + luminance) mod 256. Returns 1. */
int ClrXformApplyTable(const uint32_t *table, int offset, uint8_t *pixels, int count);
/* The 256 colour references of the spectral map, built once. */
const uint32_t *ClrSpectralTable(void);

/* ---- Chains -------------------------------------------------------------------------- */

ClrChain *ClrChainCreate(void);
void ClrChainDestroy(ClrChain *chain);
/* 1; 0 without a chain or when it is full (the transform stays the caller's). */
int ClrChainAdd(ClrChain *chain, ClrXform *xform);
/* The last transform, now the caller's; null for an empty or missing chain. */
ClrXform *ClrChainPop(ClrChain *chain);
int ClrChainClear(ClrChain *chain);
int ClrChainCount(const ClrChain *chain);
/* Destroys every transform with the key; the rest keep their order. */
void ClrChainRemoveKey(ClrChain *chain, uint32_t key);
/* Appends copies of the source's transforms while the destination has room. */
void ClrChainAppendCopies(ClrChain *destination, const ClrChain *source);
ClrChain *ClrChainCopy(const ClrChain *chain);
/* The colour through every transform; CMYK, CMY and YIQ colours come back in their
 * model, the others as RGB. 1, or 0 without a chain or when a transform fails. */
int ClrChainApplyColor(ClrChain *chain, const ClrColor *color, ClrColor *result);
/* The same on three values, each taken as its low byte. */
int ClrChainApplyRgb(ClrChain *chain, int32_t *red, int32_t *green, int32_t *blue);
/* Every transform over all pixels in turn; 0 at the first that fails. */
int ClrChainApplyRows(ClrChain *chain, uint8_t *pixels, int count);
/* 1 when every transform changes each channel on its own (no kind 5, 7-10). */
int ClrChainIsPerChannel(const ClrChain *chain);
int ClrChainIsPerChannel2(const ClrChain *chain);

#endif
