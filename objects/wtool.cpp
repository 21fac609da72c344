// The selection tool's handle questions as far as the map view asks them, until the
// selection tool and its trackers are built.
#include "wtool.h"

#include <cstdlib>

SIZE WSelectTool::GetHandleExtent(WGraphicViewSite *site) {
    RECT r = {0, 0, 5, 5};
    if (site != nullptr) site->DeviceToGraphicsRect(r);
    SIZE size = {std::abs(r.right - r.left), std::abs(r.bottom - r.top)};
    return size;
}

BOOL WHandleTracker::IsOnHandle(WToolHandler *tool, POINT point) {
    return tool != nullptr && tool->HandleAtPoint(point, 5) > 0;
}
