/* The drop-down grid: a button-like control whose face shows recently used values as
 * owner-drawn cells and which, pressed, drops a popup holding a grid picker of all
 * values (with an optional extra button under it). One popup exists at a time in the
 * whole program.
 *
 * Notifications: WM_COMMAND (id, code, control window) to the notify window, codes
 * DDN_... below. Values are grid cell numbers, DDG_NONE for the none cell and
 * DDG_EXTRA after the extra button. */
#ifndef NORVA_DROPGRID_H
#define NORVA_DROPGRID_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/gridpick.h"

enum : DWORD {
    DDG_EXTRABUTTON = 0x400  // the popup shows a push button under the grid
};

#define DDG_NONE (-2)
#define DDG_EXTRA (-3)

#define DDN_SELECT 1
#define DDN_HOVER 2
#define DDN_DBLCLK 3
#define DDN_CLOSEUP 4
#define DDN_DROPDOWN 5
#define DDN_NOTIFY6 6
#define DDN_NOTIFY7 7
#define DDN_RIGHTSELECT 8
#define DDN_RIGHTSELECTNONE 9
#define DDN_SELECTNONE 10
#define DDN_EXTRABUTTON 11
#define DDN_RELEASEITEM 12

#define DDG_POPUP_GRID_ID 154
#define DDG_POPUP_BUTTON_ID 177
#define DDG_IDS_EXTRA 21807
#define DDG_EXTRA_HEIGHT 22

class WMruDropDn;

class WDropDnGrid : public CWnd {
    DECLARE_DYNCREATE(WDropDnGrid)
public:
    WDropDnGrid();
    ~WDropDnGrid() override;

    virtual void GetArrowRect(LPRECT lpRect) const;
    virtual void GetDropArea(LPRECT lpRect) const;
    virtual void OnSelect();
    virtual void OnRightSelect();
    virtual void OnHover();
    virtual void OnDoubleClick();
    virtual void OnCloseUp();
    virtual void OnDropDown();
    virtual void OnNotify6();
    virtual void OnNotify7();
    virtual void OnRightSelectNone();
    virtual void OnSelectNone();
    virtual void OnReleaseItem(void *pData);
    virtual void DrawCell(CDC *pDC, int nValue, const RECT &rect);
    virtual void DrawRecentCell(CDC *pDC, int nValue, const RECT &rect);
    virtual BOOL CreateControl(const RECT &rect, CWnd *pParent, UINT nID);
    virtual void OnExtraButton();

    /* The class library's creation: the parent becomes the notify window, the text
     * the extra button's caption (resource string 21807). */
    using CWnd::Create;
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                CWnd *pParentWnd, UINT nID, CCreateContext *pContext = nullptr) override;

    BOOL Initialize(const DropDnGridSpec &spec);
    void SetCurSel(int nValue, BOOL bNotify);
    int GetCurSel() const { return m_nCurrent; }
    void SetCount(int nCells);
    void SetRecentValues(const int *pValues, int nCount);
    void DropDown();
    void ClosePopup();

    int GetRightValue() const { return m_nRight; }
    int GetHotValue() const { return m_nHot; }
    int GetReleaseKey() const { return m_nReleaseKey; }
    BOOL IsReleasing() const { return m_bReleasing; }
    int GetRecentCount() const { return m_nRecentCount; }
    const int *GetRecentValues() const { return m_pRecent; }
    const DropDnGridSpec *GetSpec() const { return m_pSpec; }
    DWORD GetGridFlags() const { return m_dwGridFlags; }
    void SetNotifyWindow(HWND hWnd) { m_hWndNotify = hWnd; }
    void SetMagnifier(BOOL bOn, int nPercent) {
        m_nMagOn = bOn;
        m_nMagPercent = nPercent < 100 ? 100 : nPercent;
    }
    /* The popup of this control when it is open, else null. */
    WMruDropDn *GetPopup() const;
    /* The program's open popup, or null. */
    static WMruDropDn *GetOpenPopup();
    /* The recent value under a client point: a value, DDG_NONE, or -1 for nothing. */
    int RecentHitTest(CPoint point) const;
    /* The face: the client area less the arrow, inset by 3 on the other sides. */
    virtual void GetFaceRect(LPRECT lpRect) const;

    void Notify(int nCode);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    virtual void PaintFace(HDC hDC);
    void DrawArrow(HDC hDC, const RECT &rc, BOOL bPressed);
    void HandleLButtonDown(CPoint pt);
    void HandleLButtonUp(CPoint pt);
    void HandleContextMenu(CPoint pt, UINT message, WPARAM wParam, LPARAM lParam);

public:
    CWnd *m_pExtraWnd = nullptr;
    HWND m_hWndNotify = nullptr;
    void *m_pExtraBuffer = nullptr;
    int m_nCurrent = 0;
    int m_nRight = 0;
    int m_nHot = 0;
    DWORD m_dwGridFlags = 0;
    RECT m_rcA = {};
    RECT m_rcB = {};  // press area of the last left press
    BOOL m_bAutoDelete = FALSE;
    int m_nMagOn = 0;
    int m_nMagPercent = 0;
    int m_nReleaseKey = -1;
    BOOL m_bReleasing = FALSE;
    int m_nMaxRows = 0;
    BOOL m_bHasCurrent = FALSE;
    int *m_pRecent = nullptr;
    int m_nRecentCount = 1;
    DropDnGridSpec *m_pSpec = nullptr;
    CMapPtrToPtr m_itemMap{10};

protected:
    BOOL m_bPressed = FALSE;
    friend class WMruDropDn;
    friend class WGridDropDn;
};

/* The grid inside the popup: draws through the control and turns picks into its
 * notifications. */
class WGridDropDn : public WGridPicker {
    DECLARE_DYNCREATE(WGridDropDn)
public:
    WGridDropDn() = default;
    WDropDnGrid *m_pControl = nullptr;
    WMruDropDn *m_pPopup = nullptr;

    void DrawCell(CDC *pDC, int nCell, const RECT &rect) override;
    void OnPick() override;
    void OnHover() override;
    void OnDoubleClick() override;
    void OnRightPick() override;
    void OnRightPickNone() override;
    void OnPickNone() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/* The extra button under the popup's grid. */
class WDropDnButton : public CButton {
public:
    WMruDropDn *m_pPopup = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/* The popup window. */
class WMruDropDn : public CWnd {
    DECLARE_DYNCREATE(WMruDropDn)
public:
    WMruDropDn();
    ~WMruDropDn() override;

    BOOL CreatePopup(WDropDnGrid *pControl, const RECT &rect);
    /* Closes the popup: it posts itself WM_CLOSE. */
    void PostClose();
    WGridDropDn *GetGrid() const { return m_pGrid; }
    CButton *GetButton() { return &m_button; }

    DropDnGridSpec m_spec = {};
    DWORD m_dwGridFlags = 0;
    WDropDnGrid *m_pControl = nullptr;
    WGridDropDn *m_pGrid = nullptr;
    WDropDnButton m_button;
    BOOL m_bCloseOnDeactivate = TRUE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int HandleCreate();
};

#endif
