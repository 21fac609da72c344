/* Graphic list box: window class "VKX60_GraphicListbox", a list box whose rows show
 * a left group of two-state cell columns, the item's label, an optional picture box,
 * optional text columns and a right group of cell columns. The user toggles cells,
 * applies a cell's state to all or the selected rows from a context menu, reorders
 * rows by dragging and renames labels in place; the parent hears of each change
 * through WM_NOTIFY with a GraphicListNotify and may refuse most of them.
 *
 * Rows keep no strings in the system list box: its item data is the address of the
 * row's GraphicListItem. User-interface thread only. */
#ifndef NORVA_GLISTBOX_H
#define NORVA_GLISTBOX_H

#include <windows.h>

#include "classlib/classlib.h"
#include "base/base.h"
#include "resources/resource.h"

/* Style bits (the low 16 bits of the requested window style). */
#define GLS_EDITLABELS 0x001
#define GLS_COLUMNLINES 0x002
#define GLS_DRAGROWS 0x004
#define GLS_PICTURE 0x008
#define GLS_TEXTLINES 0x010
#define GLS_PICTURELINE 0x020
#define GLS_WIDEHIGHLIGHT 0x040
#define GLS_MULTIPLESEL 0x080
#define GLS_EXTENDEDSEL 0x100
#define GLS_DISABLENOSCROLL 0x200
#define GLS_FIXED (GLS_MULTIPLESEL | GLS_EXTENDEDSEL | GLS_DISABLENOSCROLL)

/* Notification codes. */
#define GLN_PICTURECLICK 0x408
#define GLN_SELECTEDCOLUMNCHANGING 0x409
#define GLN_CELLCHANGE 0x40A
#define GLN_MOVEITEM 0x40B
#define GLN_GETBITMAP 0x40C
#define GLN_ENDLABELEDIT 0x40D
#define GLN_CELLCHANGED 0x45A
#define GLN_SELECTEDCOLUMNCHANGED 0x45B

/* Messages; wParam and lParam as listed beside each. Write messages that answer 1 or
 * -1 turn an operation's 1/0 into 1/-1. */
#define GLM_TOGGLECELL 0x40E /* LOWORD key, HIWORD index */
#define GLM_ADDITEM 0x40F    /* 0, label */
#define GLM_DELETEITEM 0x410 /* index */
#define GLM_GETCOUNT 0x413
#define GLM_GETCURSEL 0x414
#define GLM_GETHORIZONTALEXTENT 0x415
#define GLM_GETITEMHEIGHT 0x416
#define GLM_GETITEMRECT 0x417 /* index, RECT * */
#define GLM_GETSEL 0x418      /* index */
#define GLM_GETLABEL 0x419    /* index, buffer of at least 33 bytes */
#define GLM_GETLABELLEN 0x41A /* index */
#define GLM_GETTOPINDEX 0x41B
#define GLM_INSERTITEM 0x41C /* index, label */
#define GLM_RESET 0x41D
#define GLM_SETCURSEL 0x41F           /* index */
#define GLM_SETHORIZONTALEXTENT 0x420 /* extent */
#define GLM_SETTOPINDEX 0x421         /* index */
#define GLM_SETCELL 0x422             /* LOWORD key, HIWORD index; value */
#define GLM_SETCELLENABLED 0x423      /* LOWORD key, HIWORD index; flag */
#define GLM_ADDITEMS 0x424            /* array of labels, count */
#define GLM_SETEXCLUSIVE 0x425        /* key */
#define GLM_GETCELL 0x426             /* key, index */
#define GLM_GETCELLENABLED 0x427      /* key, index */
#define GLM_SETITEMDATA 0x428         /* LOWORD index, HIWORD length; data */
/* index, destination: the destination must hold GLM_GETITEMDATALEN bytes; ask for
 * the length first, or use GLM_GETITEMDATABUF. */
#define GLM_GETITEMDATA 0x429
#define GLM_SETLABEL 0x42A        /* index, text */
#define GLM_GETCOLUMNWIDTH 0x42C  /* key */
#define GLM_SETPICTUREWIDTH 0x42D /* width */
#define GLM_GETPICTUREWIDTH 0x42E
#define GLM_SETPICTUREHEIGHT 0x42F /* height */
#define GLM_GETPICTUREHEIGHT 0x430
#define GLM_SETITEMVALUE 0x431 /* index, value */
#define GLM_GETITEMVALUE 0x432 /* index */
#define GLM_SETSTYLE 0x433     /* style bits */
#define GLM_GETSTYLE 0x434
#define GLM_DELETEALLITEMS 0x435
#define GLM_SETCELLTEXT 0x436 /* LOWORD index, HIWORD text column; text */
/* LOWORD index, HIWORD text column; buffer: the buffer must hold GLM_GETCELLTEXTLEN
 * + 1 bytes; ask for the length first, or use GLM_GETCELLTEXTBUF. */
#define GLM_GETCELLTEXT 0x437
#define GLM_GETCELLTEXTLEN 0x438   /* index, text column */
#define GLM_EDITLABEL 0x439        /* index */
#define GLM_SETLABELEDITABLE 0x43A /* index, flag */
#define GLM_GETLABELEDITABLE 0x43B /* index */
#define GLM_SETSEL 0x43C           /* index, select flag */
#define GLM_GETCARETINDEX 0x43D
#define GLM_SETCARETINDEX 0x43E /* index, no-scroll flag */
#define GLM_GETSELCOUNT 0x43F
#define GLM_GETSELITEMS 0x440    /* maximum count, int array */
#define GLM_SELITEMRANGE 0x441   /* select flag; LOWORD first, HIWORD last */
#define GLM_SETANCHORINDEX 0x442 /* index */
#define GLM_GETANCHORINDEX 0x443
#define GLM_GETITEMDATALEN 0x444 /* index */
#define GLM_ITEMFROMPOINT 0x445  /* signed LOWORD x, HIWORD y */
#define GLM_SETCOLUMNLINE 0x446  /* key, flag */
#define GLM_REPAINT 0x447
/* Sized reads: lParam a GraphicListBuffer; results as the unsized forms. */
#define GLM_GETCELLTEXTBUF 0x448 /* LOWORD index, HIWORD text column */
#define GLM_GETITEMDATABUF 0x449 /* index */
#define GLM_GETLABELBUF 0x44A    /* index */

/* The menu of a cell and its commands. */
#define GLIST_MENU IDR_GLIST_MENU
#define GLIST_CMD_TOGGLE IDM_GLIST_TOGGLE
#define GLIST_CMD_ALL IDM_GLIST_ALL
#define GLIST_CMD_SELECTED IDM_GLIST_SELECTED
/* The control id of the label editor. */
#define GLIST_EDIT_ID 1359

/* The longest label, and the label editor's buffer (31 characters read back). */
#define GLIST_LABEL_MAX 32
#define GLIST_EDIT_BUFFER 32

struct GraphicListBuffer {
    int size; /* bytes at buffer */
    void *buffer;
};

/* Sent with WM_NOTIFY (wParam the control's id). Fields a code does not name are 0. */
struct GraphicListNotify {
    NMHDR hdr;
    int item; /* row concerned, -1 all rows */
    int columnKey;
    int value;
    int target;     /* destination row of a move */
    BOOL allow;     /* 1 when sent; the parent sets 0 to refuse */
    char *text;     /* GLN_ENDLABELEDIT: the edited label, GLIST_EDIT_BUFFER bytes */
    HBITMAP bitmap; /* GLN_GETBITMAP: set by the parent; the control deletes it */
};

struct GraphicListColumn {
    int key;
    BOOL exclusive;
    int bitmapId; /* 0: the parent supplies one through GLN_GETBITMAP */
    BITMAP bm;    /* two images of half the height: on above, off below */
    int width;
    int sourceX;
    BOOL showLine;
};

struct GraphicListCell {
    int value;
    BOOL enabled;
};

struct GraphicListTextCell {
    int capacity; /* a multiple of 33 */
    char *text;
};

struct GraphicListItem {
    GraphicListCell *cells;
    void *data;
    int dataLength;
    char label[GLIST_LABEL_MAX + 1];
    int value;
    GraphicListTextCell *textCells;
    BOOL editable;
};

/* Draws a picture box from an item's data block, clipped to the box. */
typedef void (*GraphicListPictureProc)(HDC dc, const RECT *box, const void *data, int dataLength,
                                       DWORD_PTR user);

/* Where the parts of a row lie for a client width (client left = 0). */
struct GraphicListLayout {
    int lineExtra; /* 1 under GLS_COLUMNLINES */
    int L;         /* end of the left group */
    int R;         /* width of the right group */
    int Xr;        /* start of the right group */
    int T;         /* width of the text columns */
    int P;         /* effective picture width */
    int labelEnd;
};

/* Registers the class for the module of WGetResourceInstance, use-counted: its atom,
 * 1 when it was there with this control's procedure, 0 on failure. */
ATOM GraphicListBoxRegister();
int GraphicListBoxUnregister();

class CGraphicListBox;

/* The in-place label editor; its window exists only while a label is edited. */
class CGraphicListEdit : public CEdit {
    DECLARE_DYNAMIC(CGraphicListEdit)
public:
    CGraphicListEdit();
    ~CGraphicListEdit() override;

    /* Stores the text (asking the parent) and closes: 1 when closed, 0 refused. */
    BOOL Accept();
    /* Closes without storing the text. */
    void Discard();

    int m_item = -1; /* row being edited, -1 when none */
    CGraphicListBox *m_pList = nullptr;
    BOOL m_closing = FALSE; /* set while Accept destroys the window */

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CGraphicListBox : public CListBox {
    DECLARE_DYNAMIC(CGraphicListBox)
public:
    CGraphicListBox();
    /* Creates the window in code: a list box with the given style, rectangle, parent,
     * id and row height, in the parent's font. */
    CGraphicListBox(CWnd *pParent, const RECT &rect, UINT nID, DWORD dwStyle, int itemHeight);
    ~CGraphicListBox() override;

    /* Defines the columns: the first count - rightCount form the left group, the
     * rest the right group. Accepted while the list has no rows (a second call then
     * replaces the columns); 0 with rows present, out of memory or a missing bitmap. */
    int SetColumns(const int *keys, int count, const int *bitmapIds, const int *widths, int rightCount = 0);
    /* Defines the text columns (count 0 removes them); defaults may be null. Only
     * while the list has no rows: 1, or 0. */
    int SetTextColumns(int count, const int *widths, const char *const *defaults);
    void SetPictureCallback(GraphicListPictureProc proc, DWORD_PTR user);

    int AddItem(const char *label);
    int InsertItem(const char *label, int index);
    int AddItems(const char *const *labels, int count);
    int RemoveItem(int index);
    void DeleteAllItems();
    void Reset();

    int SetCellValue(int key, int index, int value);
    int ToggleCell(int key, int index);
    int GetCellValue(int key, int index);
    int SetCellEnabled(int key, int index, BOOL flag);
    int GetCellEnabled(int key, int index);
    int SetColumnExclusive(int key);
    int SetColumnLine(int key, BOOL flag);
    int GetColumnWidth(int key);

    int SetLabel(int index, const char *text);
    /* The label into buffer (size bytes, terminator included, cut to fit): its full
     * length, or -1 (also for a buffer of no bytes). */
    int GetLabel(int index, char *buffer, int size);
    int GetLabelLength(int index);
    int SetCellText(int index, int column, const char *text);
    /* The text into buffer, cut to size - 1 and terminated: its full length, or -1. */
    int GetCellText(int index, int column, char *buffer, int size);
    int GetCellTextLength(int index, int column);
    int SetItemData(int index, const void *data, int length);
    /* Copies the data block when it fits in size bytes: 1, else -1. */
    int GetItemData(int index, void *dest, int size);
    int GetItemDataLength(int index);
    int SetItemValue(int index, int value);
    int GetItemValue(int index);
    int SetLabelEditable(int index, BOOL flag);
    int GetLabelEditable(int index);
    int SetPictureWidth(int width);
    int GetPictureWidth();
    int SetPictureHeight(int height);
    int GetPictureHeight() const { return m_pictureHeight; }
    void SetStyleBits(DWORD style);
    DWORD GetStyleBits() const { return m_style; }

    int SelectItem(int index);
    int ItemFromY(int x, int y);
    int ColumnFromX(int x, int y);
    GraphicListLayout Layout();

    int EditLabel(int item);
    const CGraphicListEdit &Editor() const { return m_editor; }

    /* Interaction (mouse, menu, reordering). */
    void ClickCell(int column, int row);
    void SetColumnForAll(int column, int value);
    void SetColumnForSelected(int column, int value);
    void ShowCellMenu(int x, int y);
    void BeginDrag();
    void DragOver(int x, int y);
    void EndDrag();
    BOOL DrawDropLine(int y, int row);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

    /* The class's window procedure: makes the object at a window's first message. */
    static LRESULT CALLBACK ClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    friend class CGraphicListEdit;
    GraphicListItem *Item(int index) const;
    int FindColumn(int key) const;
    GraphicListItem *BuildItem(const char *label, int *failure);
    void FreeItem(GraphicListItem *item);
    void FreeAllItems();
    void FreeColumns();
    void FreeTextColumns();
    int PutItem(const char *label, int index);
    void MoveExclusive(int column, int row);
    int SetCell(int column, int row, int value);
    /* A record about `item` (and the column `key`) that the parent may still refuse. */
    static GraphicListNotify NotifyRecord(int item, int key = 0);
    LRESULT Notify(int code, GraphicListNotify *record);
    int NotifyAllow(int code, int item, int key, int value, int target);
    BOOL InCells(int x);
    HFONT Font();
    BOOL RowRect(int row, RECT *rect);

    void DrawRow(HDC dc, int row, const RECT &rect, BOOL highlight);
    void DrawCells(HDC dc, int row, const RECT &rect, BOOL right);
    void DrawColumnLine(HDC dc, int x);
    void DrawLabel(HDC dc, int row, const RECT &rect, BOOL highlight);
    int DrawPicture(HDC dc, int row, const RECT &rect, int x, BOOL highlight);
    void DrawTextColumns(HDC dc, int row, const RECT &rect, int x, BOOL highlight);
    void RedrawCells(int row, int column);
    void RedrawPart(int row, int part);
    void BeginLabelEdit(const char *text, int item);
    int StoreEditedLabel();
    void PlaceEditor();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

    CGraphicListEdit m_editor;
    GraphicListColumn *m_columns = nullptr;
    int m_leftCount = 0;
    int m_rightCount = 0;
    int m_itemHeight = 14;
    int m_pressCaret = -1;
    int m_dragSource = -1;
    BOOL m_dragging = FALSE;
    BOOL m_armed = FALSE;
    int m_dropTarget = -1;
    BOOL m_dropAbove = FALSE;
    DWORD m_style = 0;
    BOOL m_autoDelete = FALSE;
    int m_pictureWidth = 15;
    int m_pictureHeight = 12;
    int m_textWidth = 0;
    int m_textCount = 0;
    int *m_textWidths = nullptr;
    char **m_textDefaults = nullptr;
    POINT m_menuPoint = {0, 0};
    BOOL m_multiSelect = FALSE;
    GraphicListPictureProc m_pictureCallback = nullptr;
    DWORD_PTR m_pictureCallbackData = 0;
    MemHandle m_bitmapSet = 0;
};

#endif
