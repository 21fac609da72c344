/* Picks from a library grid hosted in a dialog, for full-colour pattern fills: the
 * picked tile's image becomes the fill's picture. */
#ifndef NORVA_FILLS_TILEPICK_H
#define NORVA_FILLS_TILEPICK_H

#include <windows.h>

#include "fillrec.h"

/* Maps the grid's notification to an index (1 and 3: the grid's selection; 5: the
 * grid's number of cells is set to the count and -1 returned; others -1) and applies it to the
 * record: for type 9 the tile is loaded and, when it loads, becomes the record's
 * picture (the former one released). Answers the index, -1 for none; an index outside
 * 0 .. count - 1 changes nothing. Other fill types answer -1. */
int PickFromLibraryGrid(HWND dialog, int listItem, int gridItem, FillRecord *record, int count, int fromDialog,
                        int command, void *host);

#endif
