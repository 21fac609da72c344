/* The roll-up manager: keeps the roll-up groups of one owner frame, stacks the docked
 * ones at the frame's left and right edges, names new groups and archives the whole
 * arrangement. It also owns the drawing resources that all roll-up windows share. */
#ifndef NORVA_ROLLUPMGR_H
#define NORVA_ROLLUPMGR_H

#include <windows.h>

#include "classlib/classlib.h"
#include "resources/resource.h" /* the default group name, the caption bitmaps */

class WGroup;
class WRollup;

/* The drawing resources shared by every roll-up window of the process. */
struct WRollupShared {
    HBITMAP hbmRollDown = nullptr;
    HBITMAP hbmRollUp = nullptr;
    HBITMAP hbmClose = nullptr;
    HBITMAP hbmMenu = nullptr;
    int nButtonWidth = 0;  // half the width of the roll-down bitmap
    HFONT hCaptionFont = nullptr;
    int nLogPixelsX = 0;
    int nLogPixelsY = 0;
    SIZE rolledUpSize = {0, 0};  // a group reduced to its caption; 0 until measured
};
/* The shared resources; the bitmaps and the screen resolution are loaded on first use. */
WRollupShared &WRollupGetShared();
/* Frees the shared resources (the manager's destructor does it). */
void WRollupReleaseShared();
/* The rolled-up size, measured from pGroup's window (window less client height) when
 * not measured yet. */
SIZE WRollupRolledUpSize(CWnd *pGroup);

class WRollupManager : public CDocument {
    DECLARE_DYNCREATE(WRollupManager)
public:
    WRollupManager();
    explicit WRollupManager(CWnd *pOwnerFrame);
    ~WRollupManager() override;

    void Serialize(CArchive &ar) override;
    BOOL OnNewDocument() override;
    BOOL IsModified() override;
    BOOL SaveModified() override;
    /* Sets the two archived layout values; answers 1. */
    virtual int SetLayoutValues(int nValue1, int nValue2);

    WGroup *FindGroup(const CWnd *pWnd) const;
    /* Inserts the group into its side's array at nIndex; -1 or an index outside
     * 0..count appends. */
    void AddGroup(WGroup *pGroup, int nIndex = -1);
    /* Removes the group from its side's array; the old index, or -1. */
    int RemoveGroup(WGroup *pGroup);
    /* The last group of the side that is docked and not rolled up, or null. */
    WGroup *FindOpenDocked(int nSide) const;
    /* Places the docked groups of pGroup's side. */
    void Restack(WGroup *pGroup);
    /* Shows pRollup in pGroup (adding it there when it is not yet), making the group's
     * window when it has none; the roll-up, or null when the group window cannot be
     * made. lParam reaches the roll-up's WM_INITDIALOG when its window is made. */
    WRollup *ShowRollup(WGroup *pGroup, WRollup *pRollup, BOOL bTakeFocus, LPARAM lParam);
    /* A free default name "<base> <n>" in rName; 0 when the number taken is above 199
     * (rName still holds the name). */
    int MakeGroupName(CString &rName) const;
    void DockAll();
    void CloseAll();

    /* The dock rectangle (screen coordinates); empty until first needed. */
    CRect GetDockRect() const { return m_rectDock; }
    void SetDockRect(const RECT &rect) { m_rectDock = rect; }
    CWnd *GetOwnerFrame() const { return m_pOwnerFrame; }
    void SetOwnerFrame(CWnd *pOwnerFrame) { m_pOwnerFrame = pOwnerFrame; }

    CTypedPtrArray<CObArray, WGroup *> m_leftGroups;
    CTypedPtrArray<CObArray, WGroup *> m_rightGroups;
    CObArray m_rollups;  // owned; deleted with the manager
    int m_nLayoutValue1 = 0;
    int m_nLayoutValue2 = 0;
    int m_nMode = 2;

private:
    CTypedPtrArray<CObArray, WGroup *> &SideArray(int nSide) {
        return nSide == 2 ? m_rightGroups : m_leftGroups;
    }
    const CTypedPtrArray<CObArray, WGroup *> &SideArray(int nSide) const {
        return nSide == 2 ? m_rightGroups : m_leftGroups;
    }
    /* The dock rectangle, computed from the owner frame's client area when empty. */
    void EnsureDockRect();
    /* Checks a loaded arrangement: each group once, in the array of its side, each
     * roll-up in one group only. */
    static BOOL IsSoundArrangement(const CTypedPtrArray<CObArray, WGroup *> &left,
                                   const CTypedPtrArray<CObArray, WGroup *> &right);
    /* Deletes what a refused load made (each object once). */
    static void DeleteLoaded(CTypedPtrArray<CObArray, WGroup *> &left, CTypedPtrArray<CObArray, WGroup *> &right);
    /* Moves/sizes a group window given a screen position. */
    static void PlaceGroup(WGroup *pGroup, int x, int y, const SIZE *pSize);

    CRect m_rectDock;
    CWnd *m_pOwnerFrame = nullptr;
};

#endif
