/* Area-fill rendering and the clip record of a raster context. */
#ifndef NORVA_BITMAP_BMPAREAFILL_H
#define NORVA_BITMAP_BMPAREAFILL_H

/* Releases a context's clip record; 1 on success, null accepted. */
int BmpDestroyContextClip(void *record);

#endif
