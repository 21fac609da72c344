/* The floating window that holds roll-ups and is stacked by its roll-up manager.
 *
 * A group shows one roll-up at a time under a small caption of its own (title, menu,
 * roll and close buttons), lists its roll-ups in a tree when it holds more than one,
 * rolls up to its caption and down again, and lets roll-ups be dragged from its tree
 * into another group or out into a new one (a Ctrl drag of the caption moves them
 * all). Its state, archive form and commands are in rollupgrp.cpp; the caption, the
 * frame and the mouse work in rollupgrpnc.cpp. */
#ifndef NORVA_ROLLUPGRP_H
#define NORVA_ROLLUPGRP_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/rollup.h"
#include "ui/framework/wdialog.h"

class WRollupManager;

/* Commands of a group (its menu and the manager's requests). */
enum : UINT {
    ID_WGROUP_CLOSE_ALL = 53253,
    ID_WGROUP_DOCK_ALL = 53254,
    ID_WGROUP_CLOSE = 53255,
    ID_WGROUP_ROLL_DOWN = 53256,
    ID_WGROUP_ROLL_UP = 53257,
    ID_WGROUP_DOCK = 53258,
    ID_WGROUP_KEEP_OPEN_ON = 53259,
    ID_WGROUP_KEEP_OPEN_OFF = 53260,
    ID_WGROUP_TREE_ON = 53261,
    ID_WGROUP_TREE_OFF = 53262,
    ID_WGROUP_HELP = 53263,
    ID_WGROUP_SPLIT = 53264,
};

/* Roll-up close query: lParam points to a 32-bit answer, 0 on entry; non-zero refuses. */
constexpr UINT WM_WROLLUP_CLOSEQUERY = 0x5020;
/* Height of a group's own caption. */
constexpr int WGROUP_CAPTION_HEIGHT = 20;

/* Hit code of the group menu button in the caption. */
constexpr int WGROUP_HT_MENU = 26;

/* Hit test of a group window (screen coordinates): the client area, the sizing border
 * (bThickFrame, nFrame pixels wide; corners reach nButton pixels along the edges), the
 * three caption buttons of width nButton in the band above the client area, the
 * caption, HTNOWHERE outside the window and HTERROR elsewhere. */
int WGroupHitTest(const RECT &rcWindow, const RECT &rcClient, POINT pt, BOOL bThickFrame, int nFrame,
                  int nButton, BOOL bRolledUp);
/* Width of the frame on each side: with a sizing frame the system's less 2 (at least
 * 2), else the border plus 1. */
int WGroupFrameWidth(BOOL bThickFrame);

class WGroup : public WDialog {
    DECLARE_SERIAL(WGroup)
public:
    WGroup();
    ~WGroup() override;

    void Serialize(CArchive &ar) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    /* Asks every roll-up window with the close query; TRUE when none refuses. With
     * bCurrentOnly only the current roll-up is asked. */
    BOOL QueryRollupsClose(BOOL bCurrentOnly);
    /* Shrinks the group to its caption (nothing when the current roll-up refuses). */
    void RollUp();
    /* Shows the current roll-up again (rolling another open docked group of the side
     * up first). */
    void RollDown();
    /* The window rectangle in the owner's client coordinates (empty without window). */
    CRect WindowRectInOwner() const;

    /* Makes the window from template IDD_WGROUP when it has none; FALSE when it
     * cannot be made. */
    BOOL CreateGroupWindow();
    /* Makes pRollup current and shows it (creating its window, laying the group out
     * around it). With bFocus the roll-up takes the focus. A roll-up without a
     * template sends its command id to the command target instead. */
    void ShowRollup(WRollup *pRollup, BOOL bFocus = TRUE, LPARAM lInitParam = 0);
    /* Appends a roll-up (the group becomes its owner) and lists it in the tree. */
    void AddRollup(WRollup *pRollup);
    /* Takes a roll-up out of the array and the tree (its window, if any, stays). */
    void RemoveRollup(WRollup *pRollup);
    /* Moves pRollup (hidden first) into pTarget and shows it there. */
    void MoveRollupTo(WRollup *pRollup, WGroup *pTarget);
    /* Moves every roll-up into pTarget, which shows this group's current one; this
     * group then leaves its manager and deletes itself. */
    void MergeInto(WGroup *pTarget);
    /* A new group on the same side at the screen point, sharing owner, manager and
     * command target; null when its window cannot be made. */
    WGroup *MakeSibling(POINT ptScreen);
    /* Asks the roll-ups, hides the shown ones and posts WM_CLOSE (53255). */
    void CloseGroup();
    /* Moves the current roll-up into a new group 20 pixels off (53264). */
    void Split();
    /* The group menu as it would be shown: menu IDR_WGROUP_MENU's first submenu with
     * the roll-up list and the items of the current state. The caller destroys it. */
    HMENU BuildGroupMenu();
    /* After a move of a docked group: back to rcBefore (screen) when it moved at most
     * 10 pixels sideways and a caption height up or down, else undocked. */
    void SettleAfterMove(const CRect &rcBefore);
    void ShowGroupMenu(POINT ptScreen);

    /* The roll-up at index i, or null (also for an element that is not a roll-up). */
    WRollup *RollupAt(int i) const;
    WRollup *CurrentRollup() const;
    WRollup *FindRollupById(int nId) const;
    WRollup *FindRollupByTitle(LPCSTR lpszTitle) const;
    /* Rebuilds the tree: the title as root, one item per roll-up, expanded. */
    void RebuildTree();
    /* Repaints the caption and frame. */
    void RedrawCaption();

    CWnd *m_pOwner = nullptr;
    WRollupManager *m_pManager = nullptr;
    CObArray m_rollups;  // in tree order
    CObject *m_pCurrent = nullptr;
    CString m_strTitle;
    int m_nId = 0;  // 16-bit, archived; -1 for a group made by splitting
    int m_nValue1 = 0;
    BOOL m_bCreated = FALSE;
    int m_nValue2 = 1;
    BOOL m_bRolledUp = TRUE;
    int m_nValue3 = 0;
    BOOL m_bCaptionDrag = FALSE;
    BOOL m_bTreeDrag = FALSE;
    BOOL m_bDocked = FALSE;
    BOOL m_bShowTree = TRUE;
    BOOL m_bKeepOpen = TRUE;
    int m_nSide = 1;  // 1 left, 2 right
    CRect m_rectClient;
    BOOL m_bOwnsRollups = TRUE;
    CWnd *m_pCommandTarget = nullptr;
    CRect m_rectCreate;  // screen; not empty while a new window is to be put there
    CRect m_rectSaved;   // owner's client coordinates, archived
    /* Id of the current roll-up as archived (roll-ups number themselves). */
    int m_nCurrentRollupId = 0;
    WRollupTree m_tree;
    BOOL m_bActive = FALSE;
    int m_nPressedHit = 0;         // the caption button held down, 0 for none
    BOOL m_bPressedLook = FALSE;   // it is drawn pressed
    WRollup *m_pDragRollup = nullptr;
    HTREEITEM m_hDragItem = nullptr;

protected:
    void PostNcDestroy() override;
    /* The handling of the messages the group draws or tracks itself. */
    BOOL NonClientProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    void PaintFrame();
    /* The screen rectangle of a caption button by hit code (26, 8/9 or 3). */
    CRect ButtonRect(int nHit) const;
    void InvertButton(int nHit);
    BOOL OnTreeNotify(NMHDR *pHdr, LRESULT *pResult);
    BOOL OnSysCommand(WPARAM wParam, LPARAM lParam);
    void EndDrag(POINT ptScreen, BOOL bDrop);
    /* The group whose window holds the screen point (other than this one), or null. */
    WGroup *GroupAtPoint(POINT ptScreen) const;
    void SetDragCursor(POINT ptScreen);
    /* Moves the window keeping a docked right group's right edge. */
    void SetGroupHeight(int cx, int cy);

private:
    BOOL m_bDeleteOnDestroy = FALSE;
};

/* The small caption font shared by every group; made on first use. */
HFONT WGroupCaptionFont();

#endif
