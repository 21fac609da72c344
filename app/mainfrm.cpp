#include "mainfrm.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)
