// The map view's handle question on the active tool.
#include "objects/ui/tools/wtool.h"

BOOL WHandleTracker::IsOnHandle(WToolHandler *tool, POINT point) {
    return tool != nullptr && tool->HandleAtPoint(point, 5) > 0 ? TRUE : FALSE;
}
