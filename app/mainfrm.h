/* The server's two frames. CMainFrame is the application's MDI frame: made at start-up,
 * shown only when a container opens a map in its own window, when it gets its status
 * bar and toolbars. CInPlaceFrame is the frame of a map active in place: it carries the
 * resize border, accepts drops and puts the application's toolbars into the
 * container's frame window for the time of one activation. */
#ifndef NORVA_APP_MAINFRM_H
#define NORVA_APP_MAINFRM_H

#include "classlib/classlib.h"
#include "ui/framework/framework.h"

class CMainFrame : public WNorvaMDIFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    /* Makes the status bar and the toolbars at the first activation; a frame whose
     * bars could not be made is not activated. */
    void ActivateFrame(int nCmdShow = -1) override;

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();

    CStatusBar m_statusBar;
    CToolBar m_toolBar;  // never made into a window
    BOOL m_barsMade;

protected:
    DECLARE_MESSAGE_MAP()
};

class CInPlaceFrame : public WNorvaOleIPFrameWnd {
    DECLARE_DYNCREATE(CInPlaceFrame)
public:
    CInPlaceFrame();
    ~CInPlaceFrame() override;

    /* Wraps the container's frame, makes the toolbars there and shows the standard,
     * text and tools bars; FALSE ends the activation. */
    BOOL OnCreateControlBars(CFrameWnd *pWndFrame, CFrameWnd *pWndDoc) override;
    /* The in-place layout; the bars and the view keep their places while the layout
     * is held (until the toolbars exist). */
    void RecalcLayout(BOOL bNotify = TRUE) override;
    /* Keeps the container's zoom: the item's extent follows the new position
     * rectangle at the zoom the old one showed. */
    void RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect) override;

    /* Writes the container frame's toolbars to the configuration file once per
     * activation; answers whether they were written. */
    BOOL SaveToolBarsOnce();

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnHelpFinder();
    void OnHelpFinderHere();

    BOOL m_barsSaved;
    CToolBar m_toolBar;  // never made into a window
    COleResizeBar m_resizeBar;
    COleDropTarget m_dropTarget;
    BOOL m_layoutHeld;

protected:
    DECLARE_MESSAGE_MAP()
};

/* Lets the in-place frame of a document active in place save its toolbars once; FALSE
 * when the document is not in place in a frame of this program. */
BOOL SaveInPlaceToolBarsOnce(COleServerDoc *pDoc);

/* The extent in 0.01 mm of a position rectangle in pixels of pDC shown at the zoom
 * sizeNum / sizeDenom; FALSE when the rectangle is empty or a zoom term is not
 * positive, and the extent must stay as it is. */
BOOL ExtentAtZoom(const RECT &rectPos, CDC *pDC, SIZE sizeNum, SIZE sizeDenom, SIZE *pExtent);

#endif
