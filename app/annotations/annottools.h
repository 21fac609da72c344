/* The three annotation tools the map view makes itself: the selection tool, the text
 * tool with the map's default text size and face, and the label tool that writes the
 * name of the clicked feature as a red text. */
#ifndef NORVA_APP_ANNOTATIONS_ANNOTTOOLS_H
#define NORVA_APP_ANNOTATIONS_ANNOTTOOLS_H

#include "objects/ui/tools/objtools.h"

class CLayerSelectTool : public WSelectTool {
public:
    ~CLayerSelectTool() override;
};

class CLayerTextTool : public WTextTool {
public:
    /* The base's entry, then default attributes: 18 points and the view site's default
     * face when there is one. */
    int Enter(WGraphicViewSite *site) override;
};

class CLayerLabelTool : public WToolHandler {
public:
    CLayerLabelTool();
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    /* A text of the picked feature's name (index file 2) at the point, 10 points,
     * filled red; nothing when no feature is there. */
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
};

/* Text sizes of new texts, in 1/254000 inch. */
enum { ANNOT_TEXT_TOOL_SIZE = 63500, ANNOT_LABEL_SIZE = 35277 };

#endif
