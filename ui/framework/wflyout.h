/* Flyout bars: the small temporary toolbar a flyout button opens next to itself with
 * the buttons of a built-in definition. One is open at a time in the whole program; no
 * frame lists it. Any key, the loss of the focus, a chosen button or a release outside
 * closes it; dragging it by its background shows the definition's real toolbar at the
 * drop point instead. */
#ifndef NORVA_WFLYOUT_H
#define NORVA_WFLYOUT_H

#include <windows.h>

#include "ui/framework/wtoolbar.h"

class WFlyoutBar : public WNorvaToolBar {
    DECLARE_DYNAMIC(WFlyoutBar)
public:
    WFlyoutBar();
    ~WFlyoutBar() override;

    void EndBarDrag() override;
    void PostNcDestroy() override;

    void OnKillFocus(CWnd *pNewWnd);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnNcHitTest(CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnContextMenu(CWnd *pWnd, CPoint point);

    int m_nDefinitionId = 0;

    // The program's one open flyout, the button that opened it, and the flag that
    // keeps closing from running twice.
    static WFlyoutBar *s_pOpen;
    static WToolFlyoutItem *s_pOwner;
    static BOOL s_bClosing;

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
