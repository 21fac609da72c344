/* Dock sides and the dock layout pass of the framework's toolbars.
 *
 * A toolbar's loaded placement (m_loadedPlacement of WNorvaToolBar, filled when the
 * toolbar configuration is read) is: [0..3] the docked rectangle in the client
 * coordinates of its side's dock bar (top 0x80000000: no saved place), [4..5] the
 * floating position (screen), [6] the previous dock side, [7] the dock side.
 *
 * WDockLayout places a frame's docked toolbars row by row; for the left and right
 * sides every rectangle is transposed so that rows always run along x. */
#ifndef NORVA_WDOCK_H
#define NORVA_WDOCK_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wtoolbar.h"

class ToolBarList;

UINT DockSideToDockBarId(int nSide);
int DockBarIdToDockSide(UINT nDockBarId);
/* The frame's dock bar of the side, or null (floating, or no such bar). */
CDockBar *FindDockBar(CFrameWnd *pFrame, int nSide);

/* The toolbar's rectangle for a pass: the loaded one, or its window rectangle in the
 * client coordinates of its side's dock bar. */
CRect WGetDockRect(WNorvaToolBar *pBar, BOOL bLoaded);
inline CRect WTranspose(const CRect &r) { return CRect(r.top, r.left, r.bottom, r.right); }

class WDockLayoutPart : public CObject {
public:
    virtual void Add(WNorvaToolBar *pBar, BOOL bLoaded) = 0;
    virtual void ApplyLoaded() = 0;
    virtual void Wrap() = 0;
    virtual void Clear() = 0;
};

class WDockRow : public CObject {
public:
    struct Entry {
        WNorvaToolBar *pBar;
        CRect rect;  // transposed on the left and right sides
    };
    BOOL m_bHorizontal = TRUE;
    int m_nThickness = 0;
    CArray<Entry, const Entry &> m_bars;  // by left edge, ascending
    int Top() const { return m_bars.GetSize() > 0 ? m_bars[0].rect.top : 0; }
    void Insert(WNorvaToolBar *pBar, const CRect &rect);
};

class WDockSideLayout : public WDockLayoutPart {
public:
    ~WDockSideLayout() override { Clear(); }
    void Bind(CFrameWnd *pFrame, UINT nDockBarId);
    void Add(WNorvaToolBar *pBar, BOOL bLoaded) override;
    void ApplyLoaded() override;
    void Wrap() override;
    void Clear() override;

    CPtrArray m_rows;  // WDockRow *
    CFrameWnd *m_pFrame = nullptr;
    UINT m_nDockBarId = 0;

    BOOL IsVertical() const { return m_nDockBarId == AFX_IDW_DOCKBAR_LEFT || m_nDockBarId == AFX_IDW_DOCKBAR_RIGHT; }
    WDockRow *Row(INT_PTR i) const { return static_cast<WDockRow *>(m_rows[i]); }
    void AddRect(WNorvaToolBar *pBar, const CRect &rect);
};

class WDockFloatLayout : public WDockLayoutPart {
public:
    void Bind(CFrameWnd *pFrame) { m_pFrame = pFrame; }
    void Add(WNorvaToolBar *pBar, BOOL) override { m_bars.Add(pBar); }
    void ApplyLoaded() override;
    void Wrap() override {}
    void Clear() override { m_bars.RemoveAll(); }

    CFrameWnd *m_pFrame = nullptr;
    CPtrArray m_bars;
};

class WDockLayout : public CObject {
public:
    void Bind(CFrameWnd *pFrame, ToolBarList *pList);
    void ApplyLoaded() { Run(TRUE); }
    void Wrap() { Run(FALSE); }

    WDockSideLayout m_top, m_bottom, m_left, m_right;
    WDockFloatLayout m_float;
    ToolBarList *m_pList = nullptr;
    BOOL m_bBusy = FALSE;

private:
    void Run(BOOL bLoaded);
    WDockLayoutPart *PartFor(UINT nDockBarId);
};

#endif
