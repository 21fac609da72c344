/* Interactive tools of the graphic object model as far as the map view drives them: the
 * tool base, dispatcher and sites (tools/wtoolbase.h), and the two handle questions
 * the view asks before giving a press to a tool. The selection tool has no behaviour
 * of its own yet. */
#ifndef NORVA_OBJECTS_WTOOL_H
#define NORVA_OBJECTS_WTOOL_H

#include <windows.h>

#include "wtoolbase.h"

/* The selection tool. */
class WSelectTool : public WToolHandler {
public:
    /* A 5-by-5-pixel rectangle in annotation units through the site: its absolute
     * width and height. */
    static SIZE GetHandleExtent(WGraphicViewSite *site);
};

class WHandleTracker {
public:
    /* Whether the client point lies on one of the tool's selection handles (handle
     * rectangles grown by 5 pixels). */
    static BOOL IsOnHandle(WToolHandler *tool, POINT point);
};

#endif
