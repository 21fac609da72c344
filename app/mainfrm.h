/* The main frame and the in-place frame, kept to what start-up and a container's
 * activation need until the framework's frames and toolbars land. */
#ifndef NORVA_APP_MAINFRM_H
#define NORVA_APP_MAINFRM_H

#include "classlib.h"

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;
};

class CInPlaceFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CInPlaceFrame)
public:
    CInPlaceFrame() = default;
};

#endif
