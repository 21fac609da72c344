/* The shape creation tool: a rectangle dragged in the view, with the future shape's
 * outline stretched into it, becomes a new shape of the tool's kind. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WSHAPETOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WSHAPETOOL_H

#include "objects/ui/tools/wtoolbase.h"

class WShapeCreateTool : public WFeedbackTool {
public:
    /* 1 rectangle, 2 ellipse, 3 star, 4 rounded rectangle, 5 a plain rectangle
     * reported to the attribute site instead of a shape. */
    enum Kind { RECTANGLE = 1, ELLIPSE = 2, STAR = 3, ROUNDED = 4, REPORT = 5 };

    explicit WShapeCreateTool(int32_t kind);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;

    /* The geometry of the kind on a world rectangle; none for kind 5. `outline` makes
     * the dragging outline (a star with the default point count). */
    static WGeoShape *MakeGeometry(int32_t kind, const RECT &world, bool outline);
    int32_t GetKind() const { return m_kind; }
    const RECT &GetResultRect() const { return m_result; }

private:
    static void Done(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);

    RECT m_result;
    int32_t m_kind;
};

#endif
