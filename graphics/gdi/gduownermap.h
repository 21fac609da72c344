/* Contexts whose device context keeps its owner's mapping. */
#ifndef NORVA_GDUOWNERMAP_H
#define NORVA_GDUOWNERMAP_H

struct CGIContext;

/* Whether the context's device units are the DC's logical units, which the DC's own
 * mapping (its owner's viewport: the printed page's, the preview's) takes to pixels: the
 * hardware-viewport form on a device or memory context. A metafile keeps its mapping for
 * the player. */
int GduOwnerMapsToPixels(CGIContext *ctx);

#endif
