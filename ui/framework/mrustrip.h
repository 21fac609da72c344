/* The recently-used strip: a drop-down grid whose face is a row of recently used
 * cells (as many as its width holds) with the drop arrow at its right end. Clicking a
 * cell picks it; clicking the arrow drops the full grid.
 *
 * And the C interface: dialog code turns a dialog item (class "VKX60_MruControl")
 * into a drop-down grid drawn by plain functions and reaches it by window handle. */
#ifndef NORVA_MRUSTRIP_H
#define NORVA_MRUSTRIP_H

#include <windows.h>

#include "ui/framework/dropgrid.h"

class WMruCtrl : public WDropDnGrid {
    DECLARE_DYNCREATE(WMruCtrl)
public:
    WMruCtrl() = default;

    void GetDropArea(LPRECT lpRect) const override;
    void GetFaceRect(LPRECT lpRect) const override;

    LONG m_nLaidOutWidth = 0;
    LONG m_nLaidOutHeight = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintFace(HDC hDC) override;
    void Layout(int cx, int cy);
};

/* Draws one value: the control's window, the DC, the value, the rectangle and the
 * caller data word. */
typedef void(CALLBACK *DropDnGridDrawProc)(HWND hWnd, HDC hDC, int nValue, const RECT *pRect,
                                           DWORD_PTR dwData);

/* The drop-down grid behind a dialog item made by DropDnGridCreate[Ex]; it deletes
 * itself with its window. */
class WCDropDnGrid : public WDropDnGrid {
    DECLARE_DYNAMIC(WCDropDnGrid)
public:
    WCDropDnGrid();
    ~WCDropDnGrid() override;

    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override;
    void DrawRecentCell(CDC *pDC, int nValue, const RECT &rect) override;

    DropDnGridDrawProc m_pfnDraw = nullptr;
    DropDnGridDrawProc m_pfnDrawRecent = nullptr;
    DWORD_PTR m_dwRecentData = 0;
    CMenu m_menu;  // wraps the caller's menu handle; never destroys it
};

extern "C" {
/* Register "VKX60_MruControl"; nonzero when the class is (now) ours. */
BOOL WINAPI MruControlRegisterClass(void);
BOOL WINAPI DropDnGridRegisterClass(void);
/* Word 0 of the description is a DropDnGridDrawProc and word 8 an HMENU (or null).
 * Returns 1, or 0 when the item could not be taken over. */
BOOL WINAPI DropDnGridCreate(const DropDnGridSpec *pSpec, HWND hDlg, int nID);
BOOL WINAPI DropDnGridCreateEx(const DropDnGridSpec *pSpec, HWND hDlg, int nID, DropDnGridDrawProc pfnRecent,
                               DWORD_PTR dwRecentData);
/* The current value; -1 when the window is not a drop-down grid. */
int WINAPI DropDnGridGetCurSel(HWND hWnd);
/* Sets the value without notifying; 0 when the window is not a drop-down grid. */
BOOL WINAPI DropDnGridSetCurSel(HWND hWnd, int nValue);
void WINAPI DropDnGridSetCount(HWND hWnd, int nCells);
}

#endif
