/* The grid picker: a scrollable grid of square owner-drawn cells (colours, patterns,
 * line styles...) from which the user picks one. The caller draws the cells; the
 * picker does the layout, scrolling, selection frame, keyboard, an optional fixed
 * "none" cell, an optional magnifier and cell dragging.
 *
 * Picks go to the notify window as WM_COMMAND (id, code, picker window): code 1 a
 * left pick, 2 the hot cell changed, 3 a double click, right pick or none pick.
 * Clicks, hovers and drags also go to the parent as GPM_NOTIFY. */
#ifndef NORVA_GRIDPICK_H
#define NORVA_GRIDPICK_H

#include <windows.h>

#include "classlib/classlib.h"

/* Draws one cell: the DC object and its handle, the cell rectangle, the cell's number
 * (without the none cell) and the caller data. */
typedef void (*GridPickerDrawProc)(CDC *pDC, HDC hDC, const RECT *pRect, int nCell, DWORD_PTR dwData);

/* The nine-word description of a grid of cells, shared with the drop-down grid. */
struct DropDnGridSpec {
    GridPickerDrawProc pfnDraw;  // null: no drawing (or numbers, see GPF_NUMBERS)
    DWORD_PTR dwData;            // handed to pfnDraw
    LONG nCellSize;              // pixels; cells are square
    DWORD dwFlags;               // GPF_... / DDG_...
    LONG nCells;
    LONG nRows;     // 0: as many as the client height holds
    LONG nColumns;  // 0: as many as the client width holds
    LONG nFirst;    // first shown cell
    CMenu *pMenu;   // context menu, or null (the C interface passes an HMENU here)
};
static_assert(sizeof(DropDnGridSpec) == 36, "the description is nine 32-bit words");

enum : DWORD {
    GPF_NUMBERS = 0x1,     // no drawing function: cells show their numbers (flags exactly 1)
    GPF_THINFRAME = 0x4,   // thin selection frame
    GPF_3D = 0x8,          // raised cells, the selected one sunken
    GPF_NONECELL = 0x10,   // fixed "none" cell at the top left
    GPF_MAGNIFY = 0x20,    // magnifier available
    GPF_DRAGCELLS = 0x80,  // cells can be dragged onto others
    GPF_RIGHTPICK = 0x800  // right release on a cell picks; no context menu over cells
};

/* Message to the parent: wParam one of the GPN_ codes below. */
#define GPM_NOTIFY 0x40A
#define GPN_MOVED 0x40B    // lParam: low the old selection, high the cell dropped on
#define GPN_HOVER 0x40C    // lParam: the hot cell
#define GPN_RELEASE 0x40D  // lParam: low the cell, high 1 left / 0 right button

/* Notification codes in WM_COMMAND. */
#define GPN_PICK 1
#define GPN_HOTCHANGE 2
#define GPN_OTHERPICK 3

#define GP_SCROLLBAR_ID 201

/* Registers "VKX60_GridPicker" (dialog templates use it; the picker subclasses it). */
BOOL GridPickerRegisterClass();

class WGridMagnifier;

class WGridPicker : public CWnd {
    DECLARE_DYNCREATE(WGridPicker)
public:
    WGridPicker();
    ~WGridPicker() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    virtual void SetCount(int nCells);
    /* Hook before cells are drawn into a DC. */
    virtual void PrepareDC(CDC *pDC);
    virtual void DrawCells(CDC *pDC);
    /* Draws the contents of one cell (absolute index) into the rectangle. */
    virtual void DrawCell(CDC *pDC, int nCell, const RECT &rect);
    virtual void DrawSelection(CDC *pDC, BOOL bSelected);
    /* A cell was dragged onto another (caller numbers); returns 1. */
    virtual int MoveCell(int nFrom, int nTo);
    /* The area taken by the visible cells. */
    virtual void GetGridRect(LPRECT lpRect) const;
    virtual void OnPick();
    virtual void OnHover();
    virtual void OnDoubleClick();
    virtual void OnRightPick();
    virtual void OnRightPickNone();
    virtual void OnPickNone();
    /* Fits the rows and columns into the rectangle and shrinks it to the grid. */
    virtual void CalcSize(LPRECT lpRect);
    /* The absolute cell under a client point, or -1. */
    virtual int HitTest(CPoint point) const;
    /* The rectangle of the visible position (0 = top left). */
    virtual void GetCellRect(int nPos, LPRECT lpRect) const;

    BOOL Setup(const DropDnGridSpec &spec);
    void SetCurSel(int nCell);
    int GetCurSel() const { return m_nSel - m_nNoneOffset; }
    int GetHotCell() const { return m_nHot - m_nNoneOffset; }
    void SetMagnifier(BOOL bOn, int nPercent);
    void SetNotifyWindow(HWND hWnd) { m_hWndNotify = hWnd; }

    // Read-outs for owners and tests.
    int GetRows() const { return m_nRows; }
    int GetColumns() const { return m_nColumns; }
    int GetFirst() const { return m_nFirst; }
    int GetScrollPosition() const { return m_nScrollPos; }
    int GetScrollMax() const;
    BOOL IsScrollMode() const { return m_nScrollMode == 2; }
    int GetRightCell() const { return m_nRightCell - m_nNoneOffset; }
    BOOL IsMagnifierShown() const { return m_bMagShown; }
    HWND GetMagnifierWindow() const;
    int GetNoneOffset() const { return m_nNoneOffset; }
    /* The visible position of an absolute cell, or -1 when it is not shown. */
    int PosOfCell(int nCell) const;
    /* The absolute cell shown at a visible position, or -1. */
    int CellAtPos(int nPos) const;
    /* Draws one absolute cell, as the grid does, into a rectangle (the magnifier). */
    void DrawCellInto(CDC *pDC, int nCell, const RECT &rect);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    void Notify(int nCode);
    void NotifyParent(WPARAM wCode, LPARAM lParam);
    void UpdateScrollBar();
    void ScrollToPos(int nPos);
    void Paint(HDC hDC);
    void RedrawSelection();
    void OpenMagnifier();
    void MoveMagnifier();
    void CloseMagnifier();
    void CreatePens();
    void DeletePens();
    BOOL InCellArea(CPoint point, int nCell) const;
    void SizeWindow(int nCx, int nCy, BOOL bSetPos, WINDOWPOS *pPos);
    int RowsNeeded() const;

    void HandleLButtonDown(CPoint pt);
    void HandleMouseMove(UINT nFlags, CPoint pt);
    void HandleLButtonUp(CPoint pt);
    void HandleRButtonDown(CPoint pt);
    void HandleRButtonUp(CPoint pt);
    void HandleContextMenu(CPoint ptScreen, LRESULT *pResult, UINT message, WPARAM wParam, LPARAM lParam);
    void HandleKeyDown(UINT nChar);
    void HandleVScroll(UINT nCode, int nThumb);
    void HandleWindowPosChanging(WINDOWPOS *pPos);

public:
    BOOL m_bMagShown = FALSE;
    BOOL m_bMagOn = FALSE;
    int m_nMagPercent = 100;
    BOOL m_bScrollMade = FALSE;
    BOOL m_bMovedWithButton = TRUE;
    int m_nMarginX = 0, m_nMarginY = 0;
    int m_nHot = -1;
    RECT m_rcWindow = {};
    WGridMagnifier *m_pMagnifier = nullptr;
    HWND m_hWndNotify = nullptr;
    int m_nLastButton = -1;
    CMenu *m_pMenu = nullptr;
    BOOL m_bHasNone = FALSE;
    BOOL m_bNonePicked = FALSE;
    BOOL m_bPressed = FALSE;
    int m_nNoneOffset = 0;
    CPen *m_pPens = nullptr;  // shadow, text, highlight, face, face
    CScrollBar *m_pHScroll = nullptr;
    CScrollBar *m_pVScroll = nullptr;
    int m_nCellWidth = 16, m_nCellHeight = 16;
    int m_nRows = 1;
    int m_nColumns = 1;
    int m_nCells = 0;
    int m_nFirst = 0;
    DWORD m_dwFlags = 0;
    int m_nFrameKind = 0;
    DWORD_PTR m_dwData = 0;
    GridPickerDrawProc m_pfnDraw = nullptr;
    BOOL m_bTracking = FALSE;
    int m_nSel = -1;
    int m_nRightCell = -1;
    int m_nScrollPos = 0;
    int m_nScrollMode = 0;

private:
    BOOL m_bSizing = FALSE;  // our own resize is under way
};

#endif
