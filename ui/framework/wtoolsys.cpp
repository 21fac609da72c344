/*
 * Keeps the toolbar state that a program shares among its frames: the button and flyout tables,
 * image strips, font, drag cursors, toolbar definitions and a map from frame to list of live
 * toolbars. InitToolBarSystem fills it; before that, table lookups find no row and the image and
 * font getters return null. Definitions only describe toolbars, while live ones are found through
 * the list that SetFrameToolBars registers for a frame. The list functions accept a null frame and
 * then use GetToolBarFrame. Visibility changes for several toolbars end in a dock layout pass,
 * which runs under one shared guard.
 */
#include "ui/framework/wtoolsys.h"

#include "ui/framework/wdock.h"
#include "ui/framework/wframe.h"

#include "ui/look/look.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNAMIC(ToolBarDefinition, CObject)

namespace {

#define WIDC_TOOLBAR_MOVE 21671
#define WIDC_TOOLBAR_COPY 21672
#define WIDC_TOOLBAR_NODROP 21673

// The button and flyout tables are borrowed from the caller of InitToolBarSystem, whereas the
// images and the definitions are owned and deleted by ShutdownToolBarSystem.
struct ToolBarSystem {
    const ToolButtonDescriptor *pButtons = nullptr;
    int nButtons = 0;
    const ToolFlyoutDescriptor *pFlyouts = nullptr;
    int nFlyouts = 0;
    WButtonImages *pImages = nullptr;
    CFont font;
    HCURSOR cursors[3] = {};
    BOOL bLocked = FALSE;
    CString strText;
    CPtrArray definitions;
    CMapPtrToPtr lists;  // 17 buckets, keyed by the frame's address
    BOOL bDockLayoutRunning = FALSE;
    CFrameWnd *pToolBarFrame = nullptr;
};

// The state is a function-local static, so it is constructed on first use and does not depend on
// the order in which globals of different source files are initialised.
ToolBarSystem &System() {
    static ToolBarSystem s;
    return s;
}

// Makes the framework's toolbar known to the run-time class walk at program start.
const CRuntimeClass *const g_pToolBarClass = RUNTIME_CLASS(WNorvaToolBar);

ToolBarDefinition *DefinitionAt(INT_PTR i) { return static_cast<ToolBarDefinition *>(System().definitions[i]); }

}  // namespace

// Start and stop ----------------------------------------------------------------------------------

void InitToolBarSystem(const ToolButtonDescriptor *pButtons, int nButtons, UINT nBitmap1, UINT nBitmap2,
                       UINT nBitmap3, UINT nBitmap4, LPCSTR lpszText, const ToolFlyoutDescriptor *pFlyouts,
                       int nFlyouts, int, BOOL bLocked) {
    // Only the table pointers are stored, so both tables must outlive the toolbar system; the text
    // is copied. The call can be repeated: the old images are deleted and the old font handle is
    // let go first. The unnamed int parameter is ignored.
    ToolBarSystem &s = System();
    (void)g_pToolBarClass;
    s.bLocked = bLocked;
    s.strText = lpszText != nullptr ? lpszText : "";
    s.pButtons = pButtons;
    s.nButtons = nButtons;
    s.pFlyouts = pFlyouts;
    s.nFlyouts = nFlyouts;
    delete s.pImages;
    s.pImages = new WButtonImages;
    s.pImages->SetCellSizes(24, 24, 16, 16);
    // The order is application large, application small, framework large, framework small. The
    // cell sizes set just before are 24 x 24 for large strips and 16 x 16 for small ones.
    s.pImages->Load(nBitmap1, nBitmap2, nBitmap3, nBitmap4);
    // Attach expects an empty CFont. Detach gives the handle up without deleting the GDI font,
    // which comes from UiGetDialogFont and is not released here.
    if (s.font.m_hObject != nullptr) s.font.Detach();
    s.font.Attach(UiGetDialogFont());
    HINSTANCE hModule = AfxGetResourceHandle();
    s.cursors[0] = ::LoadCursorA(hModule, MAKEINTRESOURCEA(WIDC_TOOLBAR_MOVE));
    s.cursors[1] = ::LoadCursorA(hModule, MAKEINTRESOURCEA(WIDC_TOOLBAR_COPY));
    s.cursors[2] = ::LoadCursorA(hModule, MAKEINTRESOURCEA(WIDC_TOOLBAR_NODROP));
}

// Pointers obtained from GetToolBarImages, FindToolBarDefinition or GetToolBarDefinitionAt are
// dead after this call. Frame lists are not touched; DestroyFrameToolBars releases them frame by
// frame.
void ShutdownToolBarSystem() {
    ToolBarSystem &s = System();
    delete s.pImages;
    s.pImages = nullptr;
    for (INT_PTR i = 0; i < s.definitions.GetSize(); ++i) delete DefinitionAt(i);
    s.definitions.RemoveAll();
    // A CFont still holding a handle would delete the GDI font in its destructor, so the handle is
    // detached here.
    if (s.font.m_hObject != nullptr) s.font.Detach();
}

BOOL IsToolBarSystemLocked() { return System().bLocked; }
WButtonImages *GetToolBarImages() { return System().pImages; }
// Returns null rather than an empty CFont while no handle is attached.
CFont *GetToolBarFont() { return System().font.m_hObject != nullptr ? &System().font : nullptr; }
// Kind 0 is the move cursor, 1 copy and 2 no-drop; other values give null.
HCURSOR GetToolBarDragCursor(int nKind) { return nKind >= 0 && nKind < 3 ? System().cursors[nKind] : nullptr; }

// Definitions --------------------------------------------------------------------------------------

void DefineToolBar(LPCSTR lpszTitle, int nToolBarId, const UINT *pButtons, int nCount, BOOL bShown,
                   BOOL bFixedContents, int nDockSide, const POINT *pPosition, int nFloatingWidth) {
    // Translates the separate arguments into the flag word of AddToolBarDefinition. For example, a
    // shown toolbar with free contents docked left becomes WTBDEF_SHOWN | WTBDEF_LEFT.
    UINT nFlags = (bShown ? WTBDEF_SHOWN : 0u) | (bFixedContents ? WTBDEF_FIXED : 0u);
    switch (nDockSide) {
        // Top needs no flag because AddToolBarDefinition takes a missing side flag to mean top. A
        // side value outside the four cases makes the toolbar floating.
        case WDOCK_TOP: break;
        case WDOCK_BOTTOM: nFlags |= WTBDEF_BOTTOM; break;
        case WDOCK_LEFT: nFlags |= WTBDEF_LEFT; break;
        case WDOCK_RIGHT: nFlags |= WTBDEF_RIGHT; break;
        default: nFlags |= WTBDEF_FLOATING; break;
    }
    AddToolBarDefinition(lpszTitle, nToolBarId, pButtons, nCount, nFlags, pPosition, nFloatingWidth);
}

void AddToolBarDefinition(LPCSTR lpszTitle, int nToolBarId, const UINT *pButtons, int nCount, UINT nFlags,
                          const POINT *pPosition, int nFloatingWidth) {
    // The definition copies the title and button commands, so the caller's arrays may be
    // temporary. Ids are not checked for duplicates; FindToolBarDefinition returns the one added
    // first.
    ToolBarDefinition *pDef = new ToolBarDefinition;
    pDef->m_strTitle = lpszTitle != nullptr ? lpszTitle : "";
    pDef->m_nToolBarId = nToolBarId;
    pDef->m_bBuiltIn = TRUE;
    pDef->m_bFixedContents = (nFlags & WTBDEF_FIXED) != 0;
    pDef->m_bShown = (nFlags & WTBDEF_SHOWN) != 0;
    pDef->m_bListedWhenVisible = (nFlags & WTBDEF_LISTEDWHENVISIBLE) != 0;
    pDef->m_bPressCapture = (nFlags & WTBDEF_PRESSCAPTURE) != 0;
    // If several side flags are set, the first match wins in the order bottom, left, right,
    // floating.
    if (nFlags & WTBDEF_BOTTOM)
        pDef->m_nDockBarId = AFX_IDW_DOCKBAR_BOTTOM;
    else if (nFlags & WTBDEF_LEFT)
        pDef->m_nDockBarId = AFX_IDW_DOCKBAR_LEFT;
    else if (nFlags & WTBDEF_RIGHT)
        pDef->m_nDockBarId = AFX_IDW_DOCKBAR_RIGHT;
    else if (nFlags & WTBDEF_FLOATING)
        pDef->m_nDockBarId = AFX_IDW_DOCKBAR_FLOAT;
    else
        pDef->m_nDockBarId = AFX_IDW_DOCKBAR_TOP;
    // pPosition is the floating point for a floating toolbar and the docked corner for the others.
    if (pDef->m_nDockBarId == AFX_IDW_DOCKBAR_FLOAT) {
        pDef->m_rectDocked.SetRectEmpty();
        if (pPosition != nullptr) pDef->m_ptFloating = *pPosition;
    } else if (pPosition != nullptr) {
        // Only left and top carry information: a position of (40, 2) is stored as left 40, top 2,
        // right 0, bottom 0.
        pDef->m_rectDocked.SetRect(pPosition->x, pPosition->y, 0, 0);
    } else {
        pDef->m_rectDocked.SetRectEmpty();
        // With no position given, top holds the WTB_NO_POSITION marker, which keeps this case
        // apart from a toolbar placed at (0, 0).
        pDef->m_rectDocked.top = WTB_NO_POSITION;
    }
    pDef->m_nFloatingWidth = nFloatingWidth;
    pDef->m_nLayoutMode = 0;
    for (int i = 0; i < nCount; ++i) pDef->m_buttons.Add(pButtons[i]);
    pDef->m_nButtonCount = nCount;
    System().definitions.Add(pDef);
}

const ToolBarDefinition *FindToolBarDefinition(int nToolBarId) {
    for (INT_PTR i = 0; i < System().definitions.GetSize(); ++i)
        if (DefinitionAt(i)->m_nToolBarId == nToolBarId) return DefinitionAt(i);
    return nullptr;
}

// On success the caller receives its own copy of the commands and must free it with delete[]. On
// FALSE none of the output arguments is written.
BOOL GetToolBarDefinition(int nToolBarId, CString &rTitle, UINT **ppButtons, int *pCount) {
    const ToolBarDefinition *pDef = FindToolBarDefinition(nToolBarId);
    if (pDef == nullptr) return FALSE;
    rTitle = pDef->m_strTitle;
    UINT *pCopy = new UINT[static_cast<size_t>(pDef->m_nButtonCount) + 1];
    for (int i = 0; i < pDef->m_nButtonCount; ++i) pCopy[i] = pDef->m_buttons[i];
    *ppButtons = pCopy;
    *pCount = pDef->m_nButtonCount;
    return TRUE;
}

int GetToolBarDefinitionCount() { return static_cast<int>(System().definitions.GetSize()); }
// The index must lie between 0 and GetToolBarDefinitionCount() - 1; it is not checked here.
const ToolBarDefinition *GetToolBarDefinitionAt(int nIndex) { return DefinitionAt(nIndex); }

// Button and flyout tables ------------------------------------------------------------------------

const ToolButtonDescriptor *FindButtonDescriptor(UINT nCommand) {
    const ToolBarSystem &s = System();
    for (int i = 0; i < s.nButtons; ++i)
        if (s.pButtons[i].nCommand == nCommand) return &s.pButtons[i];
    return nullptr;
}

// The new item is not yet bound to a toolbar; AttachItemFromTable does that. Null means that the
// command has no row or its row has no creation function.
WToolItem *CreateItemForCommand(UINT nCommand) {
    const ToolButtonDescriptor *pRow = FindButtonDescriptor(nCommand);
    return pRow != nullptr && pRow->pfnCreate != nullptr ? pRow->pfnCreate() : nullptr;
}

// nCommand belongs to the toolbar's present orientation and nOtherCommand to the opposite one, 0
// meaning none. The image always comes from the row of nCommand.
BOOL AttachItemFromTable(WNorvaToolBar *pToolBar, WToolItem *pItem, UINT nCommand, UINT nOtherCommand,
                         BOOL bHorizontal) {
    const ToolButtonDescriptor *pRow = FindButtonDescriptor(nCommand);
    if (pRow == nullptr || pItem == nullptr) return FALSE;
    UINT nHorz, nVert;
    if (bHorizontal) {
        nHorz = nCommand;
        // Without an explicit partner, the row's linked command becomes the vertical one. So
        // command 100 linked to 200 gives horizontal 100 and vertical 200.
        nVert = nOtherCommand != 0 ? nOtherCommand : pRow->nLinkedCommand;
    } else if (nOtherCommand != 0) {
        nHorz = nOtherCommand;
        nVert = nCommand;
    } else {
        // The linked command is not consulted here: a vertical item without a partner uses the
        // same command both ways.
        nHorz = nVert = nCommand;
    }
    // Position 0, 0 is only a starting value. The font is set after Attach, when the item already
    // knows its toolbar.
    pItem->Attach(pToolBar, bHorizontal, nHorz, nVert, pRow->nImageRow, pRow->nImageIndex, 0, 0);
    pItem->SetFont(GetToolBarFont());
    return TRUE;
}

// The first flyout row of the command, or null.
static const ToolFlyoutDescriptor *FindFlyoutRow(UINT nFlyoutCommand) {
    const ToolBarSystem &s = System();
    for (int i = 0; i < s.nFlyouts; ++i)
        if (s.pFlyouts[i].nCommand == nFlyoutCommand) return &s.pFlyouts[i];
    return nullptr;
}

// For an unknown command the output is set to 0 and FALSE is returned, so *pId is defined either
// way. GetFlyoutDefaultCommand follows the same rule.
BOOL GetFlyoutBarId(UINT nFlyoutCommand, int *pId) {
    const ToolFlyoutDescriptor *pRow = FindFlyoutRow(nFlyoutCommand);
    *pId = pRow != nullptr ? pRow->nBarId : 0;
    return pRow != nullptr;
}

BOOL GetFlyoutDefaultCommand(UINT nFlyoutCommand, UINT *pCommand) {
    const ToolFlyoutDescriptor *pRow = FindFlyoutRow(nFlyoutCommand);
    *pCommand = pRow != nullptr ? pRow->nDefaultCommand : 0;
    return pRow != nullptr;
}

// Toolbar lists -------------------------------------------------------------------------------------

CFrameWnd *GetToolBarFrame() {
    // A frame set by SetToolBarFrame takes precedence over the main window; setting null brings
    // the default search back.
    if (System().pToolBarFrame != nullptr) return System().pToolBarFrame;
    CWnd *pMain = AfxGetMainWnd();
    if (pMain == nullptr || !pMain->IsFrameWnd()) return nullptr;
    // Active in place, the toolbars live in the container's frame.
    if (pMain->IsKindOf(RUNTIME_CLASS(WNorvaOleIPFrameWnd)))
        if (CFrameWnd *pCntr = static_cast<WNorvaOleIPFrameWnd *>(pMain)->GetContainerFrame()) return pCntr;
    return reinterpret_cast<CFrameWnd *>(pMain);
}

void SetToolBarFrame(CFrameWnd *pFrame) { System().pToolBarFrame = pFrame; }

static CFrameWnd *FrameOrDefault(CFrameWnd *pFrame) { return pFrame != nullptr ? pFrame : GetToolBarFrame(); }

void SetFrameToolBars(CFrameWnd *pFrame, ToolBarList *pList) {
    ToolBarSystem &s = System();
    // InitHashTable may only be called while the map is empty, hence the count test. Registering a
    // frame again replaces its list pointer without deleting the previous list.
    if (s.lists.GetCount() == 0) s.lists.InitHashTable(17);
    s.lists.SetAt(pFrame, pList);
}

// Null means either that no frame could be determined or that the frame has no registered list.
ToolBarList *GetFrameToolBars(CFrameWnd *pFrame) {
    pFrame = FrameOrDefault(pFrame);
    void *pList = nullptr;
    if (pFrame == nullptr || !System().lists.Lookup(pFrame, pList)) return nullptr;
    return static_cast<ToolBarList *>(pList);
}

BOOL HasFrameToolBars(CFrameWnd *pFrame) { return GetFrameToolBars(pFrame) != nullptr; }

CWnd *GetToolBarOwnerFrame(CFrameWnd *pFrame) {
    ToolBarList *pList = GetFrameToolBars(pFrame);
    return pList != nullptr ? pList->m_pOwnerFrame : nullptr;
}

void DestroyFrameToolBars(CFrameWnd *pFrame) {
    pFrame = FrameOrDefault(pFrame);
    ToolBarList *pList = GetFrameToolBars(pFrame);
    if (pList == nullptr) return;
    // The key goes first, so a lookup for this frame made while its windows are being destroyed
    // finds no list and cannot change the array being walked.
    System().lists.RemoveKey(pFrame);
    for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
        WNorvaToolBar *pBar = pList->GetAt(i);
        // With m_bAutoDelete set, an MFC control bar deletes itself when its window is destroyed,
        // and the delete below would then free it a second time.
        pBar->m_bAutoDelete = FALSE;
        if (pBar->m_hWnd != nullptr) pBar->DestroyWindow();
        delete pBar;
    }
    delete pList;
}

// The toolbar's direct parent must be a frame whose list is already registered, otherwise nothing
// is added. Add a toolbar only once: DestroyFrameToolBars deletes each entry, and duplicates are
// not filtered out.
void AddToolBarToFrame(WNorvaToolBar *pToolBar) {
    CWnd *pParent = pToolBar->GetParent();
    if (pParent == nullptr || !pParent->IsFrameWnd()) return;
    if (ToolBarList *pList = GetFrameToolBars(reinterpret_cast<CFrameWnd *>(pParent))) pList->Add(pToolBar);
}

// Only takes the pointer out of the list; the toolbar itself stays alive and remains the caller's
// to delete.
void RemoveToolBarFromFrame(WNorvaToolBar *pToolBar) {
    ToolBarList *pList = GetFrameToolBars(pToolBar->GetFrame());
    if (pList == nullptr) return;
    for (INT_PTR i = 0; i < pList->GetSize(); ++i)
        if (pList->GetAt(i) == pToolBar) {
            pList->RemoveAt(i);
            return;
        }
}

WNorvaToolBar *FindToolBarById(int nId, CFrameWnd *pFrame) {
    ToolBarList *pList = GetFrameToolBars(pFrame);
    if (pList == nullptr) return nullptr;
    for (INT_PTR i = 0; i < pList->GetSize(); ++i)
        if (pList->GetAt(i)->m_nToolBarId == nId) return pList->GetAt(i);
    return nullptr;
}

WNorvaToolBar *FindToolBarByTitle(LPCSTR lpszTitle, CFrameWnd *pFrame) {
    ToolBarList *pList = GetFrameToolBars(pFrame);
    if (pList == nullptr || lpszTitle == nullptr) return nullptr;
    for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
        CString strTitle;
        pList->GetAt(i)->GetWindowText(strTitle);
        // The comparison is case-sensitive and uses the current window text; with equal titles the
        // first in the list is returned.
        if (strTitle == lpszTitle) return pList->GetAt(i);
    }
    return nullptr;
}

int NewToolBarId(CFrameWnd *pFrame) {
    // Returns the lowest free id, so with 1, 2 and 4 in use the result is 3, and ids of deleted
    // toolbars are reused. 0 means that all of 1 to 999 are taken.
    for (int nId = 1; nId <= 999; ++nId)
        if (FindToolBarById(nId, pFrame) == nullptr) return nId;
    return 0;
}

// Showing and hiding ------------------------------------------------------------------------------

BOOL ShowToolBarById(int nId, BOOL bShow, CFrameWnd *pFrame) {
    WNorvaToolBar *pBar = FindToolBarById(nId, pFrame);
    if (pBar == nullptr) return FALSE;
    pBar->ShowToolBar(bShow, FALSE);
    return TRUE;
}

void ShowFrameToolBars(const int *pShow, const int *pHide, CFrameWnd *pFrame) {
    pFrame = FrameOrDefault(pFrame);
    // Both arrays end with a 0 and may be null; ids without a toolbar are skipped. Hiding comes
    // second, so an id in both arrays ends up hidden.
    for (const int *p = pShow; p != nullptr && *p != 0; ++p)
        if (WNorvaToolBar *pBar = FindToolBarById(*p, pFrame)) pBar->ShowToolBar(TRUE, TRUE);
    for (const int *p = pHide; p != nullptr && *p != 0; ++p)
        if (WNorvaToolBar *pBar = FindToolBarById(*p, pFrame)) pBar->ShowToolBar(FALSE, TRUE);
    // The layout is done once after both loops instead of once per toolbar.
    if (pFrame != nullptr) pFrame->RecalcLayout();
    RecalcDockLayout(pFrame);
}

void SaveOrRestoreToolBarVisibility(int nMode, CFrameWnd *pFrame) {
    ToolBarList *pList = GetFrameToolBars(pFrame);
    if (pList != nullptr) {
        for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
            WNorvaToolBar *pBar = pList->GetAt(i);
            // Mode 1 records the present visibility in m_bShownAtLoad; any other mode restores
            // from it. A restore therefore overwrites whatever was shown or hidden since the last
            // save.
            if (nMode == 1)
                pBar->m_bShownAtLoad = pBar->IsVisible();
            else
                pBar->ShowToolBar(pBar->m_bShownAtLoad, FALSE);
        }
    }
    RecalcDockLayout(pFrame);
}

// Both passes run under the one guard: a pass that docks or shows a toolbar does not
// start another.
static void RunDockLayout(CFrameWnd *pFrame, BOOL bLoaded) {
    ToolBarSystem &s = System();
    // The guard is shared by all frames, so a nested request for a different frame is dropped too,
    // not postponed.
    if (s.bDockLayoutRunning) return;
    pFrame = FrameOrDefault(pFrame);
    ToolBarList *pList = GetFrameToolBars(pFrame);
    // This return comes before the flag is set; leaving after that point without clearing it would
    // block later layout passes.
    if (pList == nullptr) return;
    s.bDockLayoutRunning = TRUE;
    WDockLayout layout;
    layout.Bind(pFrame, pList);
    if (bLoaded)
        layout.ApplyLoaded();
    else
        layout.Wrap();
    s.bDockLayoutRunning = FALSE;
}

void RecalcDockLayout(CFrameWnd *pFrame) { RunDockLayout(pFrame, FALSE); }

void ApplyLoadedDockLayout(CFrameWnd *pFrame) { RunDockLayout(pFrame, TRUE); }

// Made and removed by the user --------------------------------------------------------------------

BOOL CreateUserToolBar(CFrameWnd *pFrame, LPCSTR lpszTitle, int nMode, int x, int y, BOOL bVisible,
                       WToolItem *pCopyFrom) {
    pFrame = FrameOrDefault(pFrame);
    if (pFrame == nullptr) return FALSE;
    // Without a free id the toolbar would take id 0, whose menu entry runs the dialog.
    int nId = NewToolBarId(pFrame);
    if (nId == 0) return FALSE;
    WNorvaToolBar *pBar = new WNorvaToolBar;
    if (!pBar->Create(pFrame, nId, bVisible ? WTOOLBAR_STYLE_VISIBLE : WTOOLBAR_STYLE_HIDDEN, WTOOLBAR_WINDOW_ID)) {
        delete pBar;
        return FALSE;
    }
    pBar->EnableDocking(CBRS_ALIGN_ANY);
    pBar->m_nFloatingWidth = 0x7FFFFFFF;
    pBar->m_nLayoutMode = nMode;
    pBar->SetWindowText(lpszTitle != nullptr ? lpszTitle : "");
    pBar->m_bBuiltIn = FALSE;
    pBar->m_bFixedContents = FALSE;
    // Only the horizontal command of the source item is used, so the source item stays with its
    // own toolbar.
    if (pCopyFrom != nullptr) pBar->InsertItem(0, pCopyFrom->m_nHorzCommand, nullptr);
    pBar->RecalcLayouts();
    // The contents and layouts are prepared before the toolbar is floated at x, y; the dock side
    // and docked rectangle are then set to match the floating state.
    pFrame->FloatControlBar(pBar, CPoint(x, y), 0x2000u);
    pBar->SetDockSide(AFX_IDW_DOCKBAR_FLOAT);
    pBar->m_rectDocked.SetRectEmpty();
    pBar->m_nPrevDockSide = WDOCK_TOP;
    return TRUE;
}

BOOL DeleteToolBar(WNorvaToolBar *pToolBar) {
    // Only toolbars with m_bBuiltIn cleared, as CreateUserToolBar does, can be deleted.
    if (pToolBar == nullptr || pToolBar->m_bBuiltIn) return FALSE;
    RemoveToolBarFromFrame(pToolBar);
    // The floating frame has to be fetched while the toolbar's window still exists. The comparison
    // with GetFrame() below keeps the toolbar's own frame from being destroyed in its place.
    CFrameWnd *pFloat = pToolBar->IsFloating() ? pToolBar->GetParentFrame() : nullptr;
    pToolBar->m_bAutoDelete = FALSE;
    if (pFloat != nullptr && pFloat != pToolBar->GetFrame()) {
        pFloat->DestroyWindow();
    }
    // Destroying the floating frame also destroys its child windows, so m_hWnd may already be null
    // here; a docked toolbar still has its window.
    if (pToolBar->m_hWnd != nullptr) pToolBar->DestroyWindow();
    delete pToolBar;
    return TRUE;
}

// RunToolBarsDialog lives with the dialog (wtoolbarsdlg.cpp).

#undef WIDC_TOOLBAR_MOVE
#undef WIDC_TOOLBAR_COPY
#undef WIDC_TOOLBAR_NODROP
