/* The floating window that holds roll-ups and is stacked by its roll-up manager.
 *
 * This is the group's state, its archive form and the commands through which the
 * manager drives it (roll up, close, dock); the caption drawing, the tree and the
 * dragging of roll-ups between groups are not here yet. */
#ifndef NORVA_ROLLUPGRP_H
#define NORVA_ROLLUPGRP_H

#include <windows.h>

#include "classlib.h"
#include "wdialog.h"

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
/* Dialog template of a group window. */
constexpr UINT IDD_WGROUP = 21710;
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

    /* Asks every roll-up window with the close query; TRUE when none refuses. With
     * bCurrentOnly only the current roll-up is asked. */
    BOOL QueryRollupsClose(BOOL bCurrentOnly);
    /* Shrinks the group to its caption (nothing when the current roll-up refuses). */
    void RollUp();
    /* The window rectangle in the owner's client coordinates (empty without window). */
    CRect WindowRectInOwner() const;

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
    CRect m_rectCreate;
    CRect m_rectSaved;  // owner's client coordinates, archived
    /* Id of the current roll-up as archived (roll-ups number themselves). */
    int m_nCurrentRollupId = 0;
};

#endif
