/* The handle question the map view asks before giving a press to the active tool. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WTOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WTOOL_H

#include <windows.h>

#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wtoolbase.h"

class WHandleTracker {
public:
    /* Whether the client point lies on one of the tool's selection handles (handle
     * rectangles grown by 5 pixels). */
    static BOOL IsOnHandle(WToolHandler *tool, POINT point);
};

#endif
