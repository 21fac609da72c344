/* Shared between the interpreter and its bounds pass only. */
#ifndef NORVA_NMFPLYR_NMFPRIVATE_H
#define NORVA_NMFPLYR_NMFPRIVATE_H

/* The process-wide drawn flag, which a nested run must leave as it found it. */
int NmfGetDrawnFlag();
void NmfSetDrawnFlag(int drawn);

#endif
