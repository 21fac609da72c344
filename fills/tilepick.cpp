// Library picks of dialog-hosted grids (full-colour tiles).
#include "tilepick.h"

#include "dropgrid.h"
#include "fillimage.h"
#include "mrustrip.h"
#include "tiles.h"

// Turns a grid notification into a tile index and puts the picked tile's image into the fill
// record.
int PickFromLibraryGrid(HWND dialog, int, int gridItem, FillRecord *record, int count, int, int command, void *) {
    if (record == nullptr || record->type != FILL_COLORBITMAP) return -1;
    HWND grid = GetDlgItem(dialog, gridItem);
    int index = -1;
    if (command == DDN_SELECT || command == DDN_DBLCLK) {
        index = DropDnGridGetCurSel(grid);
    } else if (command == DDN_DROPDOWN) {
        DropDnGridSetCount(grid, count);
        return -1;
    } else {
        return -1;
    }
    if (index < 0 || index >= count) return index;
    UdxImage *image = TileLoad(index);
    if (image == nullptr) return index;
    const uint32_t entry = FillAddImageEntry(image);
    if (entry == 0) return index;
    // The old picture is released only once the new entry exists, so a tile that cannot be loaded
    // or stored leaves the record with its former picture.
    if (record->tiled.picture != 0) FillReleaseImageEntry(record->tiled.picture);
    record->tiled.picture = entry;
    return index;
}
