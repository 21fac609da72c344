/* Toolbar items: the objects a framework toolbar (WNorvaToolBar) holds in order and asks
 * to position, draw, hit-test, press, update, save and load themselves.
 *
 * WToolItem's operations keep a fixed slot order (0 the destructor to 32
 * OnTrackRelease); the button family adds GetCheck, SetPressed and HasFlyout after them,
 * the window family (child windows on a toolbar, such as combo boxes) TakeFocus,
 * OnEnterKey and OnEscapeKey. Items are made by the toolbar system from the
 * application's button table (wtoolsys.h) and owned by their toolbar.
 *
 * Image rows below 1000 draw from the application's strips; 1000 and above draw row
 * (row - 1000) of the framework's own strips (bitmaps 21519 and 21520 of the resource
 * library unless the start names others). */
#ifndef NORVA_WTOOLITEM_H
#define NORVA_WTOOLITEM_H

#include <windows.h>

#include "classlib/classlib.h"
#include "base/base.h"

class WNorvaToolBar;
class CArchive;

/* Button sizes of the three button size modes; a separator is 7 x 21. */
#define WTOOL_SEPARATOR_WIDTH 7
#define WTOOL_SEPARATOR_HEIGHT 21
CSize WToolButtonSize(int nMode);

class WToolItem {
public:
    WToolItem() = default;
    WToolItem(const WToolItem &) = delete;
    WToolItem &operator=(const WToolItem &) = delete;

    virtual ~WToolItem();                                                                    // 0
    virtual int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                       int nImageRow, int nImageIndex, int x, int y);                        // 1
    virtual BOOL WantsSeparators() const;                                                    // 2
    virtual BOOL IsSeparator() const;                                                        // 3
    virtual BOOL IsFocusable() const;                                                        // 4
    virtual DWORD IsTabStop() const;                                                         // 5
    virtual UINT GetId() const;                                                              // 6
    virtual UINT GetCommandId() const;                                                       // 7
    virtual void GetStatusText(CString &rText) const;                                        // 8
    virtual void GetToolTipText(CString &rText) const;                                       // 9
    virtual void Draw(CDC *pDC);                                                             // 10
    virtual void GetRect(RECT *pRect) const;                                                 // 11
    virtual void SetPosition(int x, int y);                                                  // 12
    virtual void SetHorizontal(BOOL bHorizontal);                                            // 13
    virtual void SetFont(CFont *pFont);                                                      // 14
    virtual void Show(BOOL bShow);                                                           // 15
    virtual void Enable(BOOL bEnable);                                                       // 16
    virtual BOOL IsEnabled() const;                                                          // 17
    virtual void SetCheck(int nCheck);                                                       // 18
    virtual void SetText(LPCSTR lpszText);                                                   // 19
    virtual BOOL SetCurrentCommand(UINT nCommand);                                           // 20
    virtual void UpdateFromState();                                                          // 21
    virtual BOOL Serialize(CArchive &ar);                                                    // 22
    virtual BOOL OnContextMenu(int x, int y);                                                // 23
    virtual BOOL OnLButtonDown(UINT nFlags, int x, int y);                                   // 24
    virtual BOOL OnLButtonUp(UINT nFlags, int x, int y);                                     // 25
    virtual BOOL OnLButtonDblClk(UINT nFlags, int x, int y);                                 // 26
    virtual BOOL OnRButtonDown(UINT nFlags, int x, int y);                                   // 27
    virtual BOOL OnRButtonUp(UINT nFlags, int x, int y);                                     // 28
    virtual BOOL OnRButtonDblClk(UINT nFlags, int x, int y);                                 // 29
    virtual BOOL OnMouseMove(UINT nFlags, int x, int y);                                     // 30
    virtual BOOL OnTrackOver(UINT nFlags, int x, int y);                                     // 31
    virtual BOOL OnTrackRelease(UINT nFlags, int x, int y);                                  // 32

    BOOL ContainsPoint(int x, int y) const;
    WNorvaToolBar *GetToolBar() const { return m_pToolBar; }

    UINT m_nCommand = 0;      // current: the horizontal one while m_bHorizontal, else the vertical
    UINT m_nHorzCommand = 0;  // used while the toolbar is horizontal or floating
    UINT m_nVertCommand = 0;  // used while docked left or right; 0 none
    int m_nImageRow = 0;
    int m_nImageIndex = 0;
    BOOL m_bHorizontal = FALSE;
    WNorvaToolBar *m_pToolBar = nullptr;

protected:
    /* Invalidates the item's rectangle in its toolbar's window. */
    void Repaint(BOOL bErase) const;
    /* Posts WM_COMMAND (command, code 1, no control window) to the window. */
    static void PostCommand(HWND hWnd, UINT nCommand);
};

/* Press state (bits 0-1) and check state (bits 2-3) of a button's state word. */
#define WTOOL_PRESS_UP 1u
#define WTOOL_PRESS_DOWN 2u
#define WTOOL_PRESS_MASK 3u
#define WTOOL_CHECK_SHIFT 2

/* A plain button: drawn from its image cell, posts its command when clicked. */
class WToolButtonItem : public WToolItem {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    void Draw(CDC *pDC) override;
    void GetRect(RECT *pRect) const override;
    void SetPosition(int x, int y) override;
    void Enable(BOOL bEnable) override;
    BOOL IsEnabled() const override;
    void SetCheck(int nCheck) override;
    BOOL OnLButtonDown(UINT nFlags, int x, int y) override;
    BOOL OnLButtonUp(UINT nFlags, int x, int y) override;
    BOOL OnMouseMove(UINT nFlags, int x, int y) override;
    BOOL OnTrackOver(UINT nFlags, int x, int y) override;
    BOOL OnTrackRelease(UINT nFlags, int x, int y) override;
    virtual int GetCheck() const;           // 33: 0, 1, 2, or -1 for the value 3
    virtual void SetPressed(BOOL bPressed);  // 34
    virtual BOOL HasFlyout() const;          // 35

    BOOL IsDown() const { return (m_nState & WTOOL_PRESS_MASK) == WTOOL_PRESS_DOWN; }
    /* The state flags of the 3-D look for the current states. */
    UINT GetDrawFlags() const;

    int m_x = 0;
    int m_y = 0;
    BOOL m_bEnabled = FALSE;
    UINT m_nState = 0;

protected:
    /* Sets the press state; repaints when it changed. */
    void SetDown(BOOL bDown);
};

/* A button that opens the flyout bar its command names in the flyout table. */
class WToolFlyoutItem : public WToolButtonItem {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    BOOL OnLButtonDown(UINT nFlags, int x, int y) override;
    BOOL OnLButtonUp(UINT nFlags, int x, int y) override;
    BOOL OnMouseMove(UINT nFlags, int x, int y) override;
    BOOL OnTrackOver(UINT nFlags, int x, int y) override;
    BOOL OnTrackRelease(UINT nFlags, int x, int y) override;
    BOOL HasFlyout() const override;

    /* Opens the flyout bar below (horizontal toolbar) or beside the button. */
    void OpenFlyout();
    /* The flyout bar opened by this item, or null. */
    WNorvaToolBar *GetOwnFlyout() const;

    UINT m_nFlyoutCommand = 0;
};

/* A flyout button that runs its current command when clicked, shows that command's
 * image, and opens its flyout from its corner square or after the flyout delay. */
class WToolCurrentFlyoutItem : public WToolFlyoutItem {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    DWORD IsTabStop() const override;
    BOOL SetCurrentCommand(UINT nCommand) override;
    BOOL OnLButtonDown(UINT nFlags, int x, int y) override;
    BOOL OnLButtonUp(UINT nFlags, int x, int y) override;
    BOOL OnMouseMove(UINT nFlags, int x, int y) override;
    BOOL OnTrackOver(UINT nFlags, int x, int y) override;
    BOOL OnTrackRelease(UINT nFlags, int x, int y) override;

    /* The square of a third of the width at the bottom-right corner. */
    CRect GetCornerSquare() const;

    UINT m_nOwnCommand = 0;
    UINT m_nCurrentCommand = 0;
    CPoint m_ptPress;

private:
    /* Runs the current command unless the item is already checked, and checks it. */
    void RunCurrentCommand();
};

class WToolSeparatorItem : public WToolItem {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    BOOL IsSeparator() const override;
    void GetRect(RECT *pRect) const override;
    void SetPosition(int x, int y) override;

    int m_x = 0;
    int m_y = 0;
    BOOL m_bEnabled = FALSE;
};

/* An item that is a child window of the toolbar. */
class WToolWindowItem : public WToolItem {
public:
    BOOL IsFocusable() const override;
    void GetRect(RECT *pRect) const override;
    void SetPosition(int x, int y) override;
    void SetFont(CFont *pFont) override;
    void Show(BOOL bShow) override;
    void Enable(BOOL bEnable) override;
    BOOL IsEnabled() const override;
    void SetText(LPCSTR lpszText) override;
    virtual void TakeFocus();    // 33
    virtual void OnEnterKey();   // 34
    virtual void OnEscapeKey();  // 35

    CWnd *m_pChildWnd = nullptr;  // not owned
};

/* Creation functions of the framework's item kinds (the button table's kind column). */
WToolItem *WCreateToolButtonItem();
WToolItem *WCreateToolFlyoutItem();
WToolItem *WCreateToolCurrentFlyoutItem();
WToolItem *WCreateToolSeparatorItem();

/* The four image strips buttons draw from. */
class WButtonImages {
public:
    WButtonImages();
    ~WButtonImages();
    WButtonImages(const WButtonImages &) = delete;
    WButtonImages &operator=(const WButtonImages &) = delete;

    void SetCellSizes(int cxLarge, int cyLarge, int cxSmall, int cySmall);
    /* The application's large and small strips, then the framework's (0 and 0: bitmaps
     * 21519 and 21520 of the resource library). */
    void Load(UINT nAppLarge, UINT nAppSmall, UINT nFrameLarge, UINT nFrameSmall);
    /* Draws the button face with the image cell (nRow >= 1000: framework strip). */
    void Draw(CDC *pDC, const RECT &rect, int nRow, int nIndex, UINT nFlags, BOOL bSmall) const;

    struct Strip {
        MemHandle set = 0;
        UINT nBitmap = 0;
        CSize sizeCell;
    };
    const Strip &GetStrip(BOOL bFramework, BOOL bSmall) const { return m_strips[(bFramework ? 2 : 0) + (bSmall ? 1 : 0)]; }

private:
    void Bind(Strip &strip, HINSTANCE hModule, UINT nBitmap);
    Strip m_strips[4];  // application large, small; framework large, small
};

/* The framework's default button strips in the resource library. */
#define WIDB_FRAMEWORK_LARGE 21519
#define WIDB_FRAMEWORK_SMALL 21520

/* The command-update object a toolbar feeds its items through. During a toolbar
 * update m_pMenu, m_pSubMenu and m_pOther are null and m_nIndexMax is the item
 * count: an update handler that sees exactly that may call SetCurrentCommand. */
class WToolItemCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetRadio(BOOL bOn = TRUE) override;
    void SetText(LPCSTR lpszText) override;
    virtual void SetCurrentCommand(UINT nCommand);

    /* TRUE when pCmdUI is a toolbar item's update (the convention above). */
    static BOOL IsToolBarUpdate(const CCmdUI *pCmdUI);

    WToolItem *m_pItem = nullptr;
};

#endif
