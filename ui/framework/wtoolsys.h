/* The toolbar system: the process-wide registry and factory of the framework's
 * toolbars. The application starts it with its button table (the commands that may
 * stand on toolbars, each with its item kind and image) and its flyout table, defines
 * its built-in toolbars, and every frame that shows toolbars gets a list of them
 * (ToolBarList), registered under the frame's address. User-interface thread only. */
#ifndef NORVA_WTOOLSYS_H
#define NORVA_WTOOLSYS_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolitem.h"

typedef WToolItem *(*WToolItemCreateFn)();

/* One row of the application's button table (the table stays valid for the run). */
struct ToolButtonDescriptor {
    UINT nCommand;
    UINT nLinkedCommand;  // replaces it while docked vertically; 0 none
    WToolItemCreateFn pfnCreate;
    int nImageRow;
    int nImageIndex;
};

/* One row of the flyout table: the flyout button's command, the definition its flyout
 * bar shows, and the default current command (0 none). */
struct ToolFlyoutDescriptor {
    UINT nCommand;
    int nBarId;
    UINT nDefaultCommand;
};

/* Flags of a built-in definition. */
#define WTBDEF_SHOWN 0x1u
#define WTBDEF_FIXED 0x2u
#define WTBDEF_PRESSCAPTURE 0x4u
#define WTBDEF_LISTEDWHENVISIBLE 0x8u
#define WTBDEF_BOTTOM 0x100u
#define WTBDEF_LEFT 0x200u
#define WTBDEF_RIGHT 0x400u
#define WTBDEF_FLOATING 0x800u
/* A docked rectangle whose top is this has no saved position. */
#define WTB_NO_POSITION static_cast<LONG>(0x80000000u)

class ToolBarDefinition : public CObject {
    DECLARE_DYNAMIC(ToolBarDefinition)
public:
    CString m_strTitle;
    int m_nToolBarId = 0;
    BOOL m_bBuiltIn = TRUE;
    BOOL m_bFixedContents = FALSE;
    BOOL m_bShown = FALSE;
    BOOL m_bListedWhenVisible = FALSE;
    BOOL m_bPressCapture = FALSE;
    CRect m_rectDocked;
    CPoint m_ptFloating{100, 100};
    int m_nFloatingWidth = 0x7FFFFFFF;
    int m_nLayoutMode = 0;
    UINT m_nDockBarId = AFX_IDW_DOCKBAR_TOP;
    CDWordArray m_buttons;  // 0 a separator
    int m_nButtonCount = 0;
};

/* The toolbars of one frame in creation order, and the window that gets their commands. */
class ToolBarList : public CPtrArray {
public:
    CWnd *m_pOwnerFrame = nullptr;
    WNorvaToolBar *GetAt(INT_PTR i) const { return static_cast<WNorvaToolBar *>(CPtrArray::GetAt(i)); }
};

// Start and stop ----------------------------------------------------------------------------
void InitToolBarSystem(const ToolButtonDescriptor *pButtons, int nButtons, UINT nBitmap1, UINT nBitmap2,
                       UINT nBitmap3, UINT nBitmap4, LPCSTR lpszText, const ToolFlyoutDescriptor *pFlyouts,
                       int nFlyouts, int nUnused, BOOL bLocked);
void ShutdownToolBarSystem();
BOOL IsToolBarSystemLocked();
WButtonImages *GetToolBarImages();
CFont *GetToolBarFont();
/* 0 move, 1 copy, 2 no drop. */
HCURSOR GetToolBarDragCursor(int nKind);

// Definitions -------------------------------------------------------------------------------
void DefineToolBar(LPCSTR lpszTitle, int nToolBarId, const UINT *pButtons, int nCount, BOOL bShown,
                   BOOL bFixedContents, int nDockSide, const POINT *pPosition, int nFloatingWidth);
void AddToolBarDefinition(LPCSTR lpszTitle, int nToolBarId, const UINT *pButtons, int nCount, UINT nFlags,
                          const POINT *pPosition, int nFloatingWidth);
/* The title and a copy of the buttons (free with delete[]) of the first definition. */
BOOL GetToolBarDefinition(int nToolBarId, CString &rTitle, UINT **ppButtons, int *pCount);
const ToolBarDefinition *FindToolBarDefinition(int nToolBarId);
int GetToolBarDefinitionCount();
const ToolBarDefinition *GetToolBarDefinitionAt(int nIndex);

// Button and flyout tables -------------------------------------------------------------------
const ToolButtonDescriptor *FindButtonDescriptor(UINT nCommand);
WToolItem *CreateItemForCommand(UINT nCommand);
BOOL AttachItemFromTable(WNorvaToolBar *pToolBar, WToolItem *pItem, UINT nCommand, UINT nOtherCommand,
                         BOOL bHorizontal);
BOOL GetFlyoutBarId(UINT nFlyoutCommand, int *pId);
BOOL GetFlyoutDefaultCommand(UINT nFlyoutCommand, UINT *pCommand);

// Toolbar lists ------------------------------------------------------------------------------
/* The application's toolbar frame: the one set, else the main window, or its container
 * frame wrapper when the main window is an in-place frame. A set frame that is
 * destroyed is forgotten (the container frame wrapper clears itself). */
CFrameWnd *GetToolBarFrame();
void SetToolBarFrame(CFrameWnd *pFrame);
void SetFrameToolBars(CFrameWnd *pFrame, ToolBarList *pList);
ToolBarList *GetFrameToolBars(CFrameWnd *pFrame);
BOOL HasFrameToolBars(CFrameWnd *pFrame);
CWnd *GetToolBarOwnerFrame(CFrameWnd *pFrame);
void DestroyFrameToolBars(CFrameWnd *pFrame);
void AddToolBarToFrame(WNorvaToolBar *pToolBar);
void RemoveToolBarFromFrame(WNorvaToolBar *pToolBar);
WNorvaToolBar *FindToolBarById(int nId, CFrameWnd *pFrame);
WNorvaToolBar *FindToolBarByTitle(LPCSTR lpszTitle, CFrameWnd *pFrame);
int NewToolBarId(CFrameWnd *pFrame);

// Showing and hiding --------------------------------------------------------------------------
BOOL ShowToolBarById(int nId, BOOL bShow, CFrameWnd *pFrame);
void ShowFrameToolBars(const int *pShow, const int *pHide, CFrameWnd *pFrame);
void SaveOrRestoreToolBarVisibility(int nMode, CFrameWnd *pFrame);
/* Arranges the frame's docked toolbars (the pass comes with toolbar moving). */
void RecalcDockLayout(CFrameWnd *pFrame);
/* Places every toolbar of the frame at its loaded placement (a new list's pass). */
void ApplyLoadedDockLayout(CFrameWnd *pFrame);

// Made and removed by the user ------------------------------------------------------------------
BOOL CreateUserToolBar(CFrameWnd *pFrame, LPCSTR lpszTitle, int nMode, int x, int y, BOOL bVisible,
                       WToolItem *pCopyFrom);
BOOL DeleteToolBar(WNorvaToolBar *pToolBar);

// Dialog ---------------------------------------------------------------------------------------
void RunToolBarsDialog();

#endif
