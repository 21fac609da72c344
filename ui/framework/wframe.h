/* The framework's frame window bases: frames in which the framework's toolbars dock
 * and float like the class library's control bars, keep their visibility across
 * print preview and first show, and save their layout. */
#ifndef NORVA_WFRAME_H
#define NORVA_WFRAME_H

#include <windows.h>

#include "classlib/classlib.h"

/* The toolbar operations every frame of the framework has, over the class library's
 * frame class Base. */
template <class Base>
class WToolBarFrame : public Base {
public:
    using Base::Base;
    void EnableDocking(DWORD dwDockStyle);
    void DockToolBar(CControlBar *pBar, UINT nDockBarId, LPCRECT lpRect);
    void FloatToolBar(CControlBar *pBar, int x, int y, DWORD dwStyle);
};

/* A main frame also keeps its toolbars' visibility across print preview and gives it
 * back at its first show. */
template <class Base>
class WMainToolBarFrame : public WToolBarFrame<Base> {
public:
    void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState *pState) override;
    BOOL m_bRestorePending = TRUE;
};

class WNorvaMDIFrameWnd : public WMainToolBarFrame<CMDIFrameWnd> {
    DECLARE_DYNAMIC(WNorvaMDIFrameWnd)
public:
    void OnWindowPosChanged(WINDOWPOS *lpWndPos);

protected:
    DECLARE_MESSAGE_MAP()
};

class WNorvaSDIFrameWnd : public WMainToolBarFrame<CFrameWnd> {
    DECLARE_DYNAMIC(WNorvaSDIFrameWnd)
public:
    void OnWindowPosChanged(WINDOWPOS *lpWndPos);

protected:
    DECLARE_MESSAGE_MAP()
};

class WNorvaOleCntrFrameWnd : public WToolBarFrame<COleCntrFrameWnd> {
    DECLARE_DYNAMIC(WNorvaOleCntrFrameWnd)
public:
    explicit WNorvaOleCntrFrameWnd(COleIPFrameWnd *pInPlaceFrame) : WToolBarFrame(pInPlaceFrame) {}
    /* Stops being the toolbar frame: the wrapper goes with each in-place deactivation. */
    ~WNorvaOleCntrFrameWnd() override;
};

class WNorvaOleIPFrameWnd : public COleIPFrameWnd {
    DECLARE_DYNAMIC(WNorvaOleIPFrameWnd)
public:
    WNorvaOleIPFrameWnd() = default;
    ~WNorvaOleIPFrameWnd() override = default;
    /* Puts a wrapper of the framework's class in place of the container frame the
     * class library made (*ppFrame), so that toolbars dock in it. */
    void AttachContainerFrame(CFrameWnd **ppFrame);
    WNorvaOleCntrFrameWnd *GetContainerFrame() const;
    void OnSetFocus(CWnd *pOldWnd);
    BOOL m_bRestorePending = TRUE;

protected:
    DECLARE_MESSAGE_MAP()
};

/* Dock or float through the frame's own operation (SDI, MDI, container frame, in this
 * order); another frame is left alone. */
void DockFrameToolBar(CFrameWnd *pFrame, CControlBar *pBar, UINT nDockBarId, LPCRECT lpRect);
void FloatFrameToolBar(CFrameWnd *pFrame, CControlBar *pBar, int x, int y, DWORD dwStyle);

/* SaveFrameToolBars and CloseBarsConfigArchive: see wbarscfg.h. */

#endif
