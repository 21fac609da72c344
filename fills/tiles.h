/* The tile index of full-colour pattern fills: "tiles.ini" in the "tiles\" folder of
 * the custom directory, section [Tiles] with "nTiles", "defaultTile" and one key "%d"
 * per tile naming its image file (a path with a drive as it is, anything else relative
 * to the tiles folder). Images are read through the filter manager, whose session the
 * fill dialogs start with FillFilterSessionStart. */
#ifndef NORVA_FILLS_TILES_H
#define NORVA_FILLS_TILES_H

#include <windows.h>

#include <cstdint>

struct UdxImage;

/* The tiles folder, the tile index and the tile settings file ([Config] TessiDir +
 * "Tessivan.ini"). 1 when all three are set. The other calls set them up when needed. */
int TileSetupPaths();
const char *TileFolder();
const char *TileIndexPath();
const char *TileSettingsPath();

/* The full path of tile i; empty when its key is missing or empty. */
void TileGetPath(int index, char *path, int size);
/* The number of tiles, after dropping (from the last down) tiles whose key is empty or
 * whose file does not exist. */
int TileCount();
/* Removes tile i: later keys move down one, "defaultTile" follows. */
void TileRemove(int index);
/* Appends a tile: a file inside the tiles folder is stored by its name only, any other
 * by its full path. Answers the new tile's index, or -1. */
int TileAppend(const char *path);

/* The image of file `path` (null for an empty name, a missing file, no filter session
 * or a failed import). Answers 1 with an image, -1 for a missing file, else 0. */
int TileImportFile(const char *path, UdxImage **image);
UdxImage *TileLoad(int index);
/* A 48 by 48 thumbnail of tile i. */
UdxImage *TileLoadThumbnail(int index);
/* The tile [Tiles] "defaultTile" names (0 when missing). */
UdxImage *TileLoadDefault();
/* A full-colour fill's tiled part with the default tile as its picture, or none (no
 * index, no filters, a missing file). */
void InitFullColorFillFromTiles(struct TiledFill *part);
/* Starts the filter manager for the fill dialogs under the application's name
 * ("Tessivane" when none); non-zero when it runs. */
int FillFilterSessionStart(const char *applicationName);

#endif
