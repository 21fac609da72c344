/* Graphic list box: window class, creation, item records, the operations and the
 * row drawing. Mouse work, the label editor and the messages are in glistinput.cpp. */
#include "ui/controls/glistbox.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/look/look.h"
#include "ui/framework/framework.h"

// Implements an owner-drawn list box whose rows hold a label, on/off cells in bitmap columns at
// the left and right, an optional picture box and text columns. A row is a heap record whose
// pointer is the list box's item data: PutItem builds and inserts it, Item fetches it and FreeItem
// releases it. The record's arrays are sized from the column counts, so columns can be set only
// while the list is empty. SetCell and SetLabel change the record, then repaint the part that
// shows it. Drawing takes its x positions from Layout, and questions to the parent go through
// Notify.
IMPLEMENT_DYNAMIC(CGraphicListBox, CListBox)

static const char kClassName[] = "VKX60_GraphicListbox";
static int g_classUses = 0;
static WNDPROC g_listboxProc = nullptr;

/* Colour of the column bitmaps that shows the window colour. */
static const uint32_t kTransparentColour = 0x800080;
/* Text cells grow by this many bytes. */
static const int kTextStep = 33;

// Window class --------------------------------------------------------------------

ATOM GraphicListBoxRegister() {
    // The count rises before any check, so a call that finds the class registered already, or
    // fails, also counts as a use.
    ++g_classUses;
    HINSTANCE module = WGetResourceInstance();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // A class of this name is accepted only when its procedure is ClassProc; one registered with
    // another procedure gives 0.
    if (GetClassInfoExA(module, kClassName, &wc)) return wc.lpfnWndProc == CGraphicListBox::ClassProc ? 1 : 0;
    wc = {};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(nullptr, "listbox", &wc)) return 0;
    // The system list box's procedure is kept because ClassProc falls back on it and hands it to
    // each object as m_pfnSuper.
    g_listboxProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CGraphicListBox::ClassProc;
    wc.hInstance = module;
    wc.lpszClassName = kClassName;
    // A copy of a system class must not claim to be one for every module.
    wc.style &= ~CS_GLOBALCLASS;
    return RegisterClassExA(&wc);
}

int GraphicListBoxUnregister() {
    // The class goes with the last counted use. Further calls leave the count at 0, and the result
    // is 1 in every case.
    if (g_classUses > 0 && --g_classUses == 0) UnregisterClassA(kClassName, WGetResourceInstance());
    return 1;
}

// Runs for the first message of a window made from the class by name, such as a control in a
// dialog template. It creates an object, attaches it to the window and swaps the window procedure
// for AfxWndProc, so later messages reach the object directly. If the object cannot be made or
// attached, the system list box procedure handles this message and the next one tries again.
LRESULT CALLBACK CGraphicListBox::ClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CGraphicListBox *list = new (std::nothrow) CGraphicListBox;
    if (list == nullptr || !list->Attach(hWnd)) {
        delete list;
        return CallWindowProcA(g_listboxProc, hWnd, message, wParam, lParam);
    }
    // No caller created this object, so PostNcDestroy has to delete it once the window is gone.
    list->m_autoDelete = TRUE;
    list->m_pfnSuper = g_listboxProc;
    SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    // The new procedure takes effect from the next message on, so the current one is forwarded by
    // hand.
    return AfxWndProc(hWnd, message, wParam, lParam);
}

// Life ----------------------------------------------------------------------------

CGraphicListBox::CGraphicListBox() { m_editor.m_pList = this; }

CGraphicListBox::CGraphicListBox(CWnd *pParent, const RECT &rect, UINT nID, DWORD dwStyle, int itemHeight) {
    m_editor.m_pList = this;
    m_itemHeight = itemHeight;
    // Keeps the default picture box inside the row: an item height of 16 gives 12, while 12 gives
    // 10, a pixel of margin above and below.
    m_pictureHeight = itemHeight > 12 ? 12 : itemHeight - 2;
    // A child from the start: the id would otherwise be taken for a menu.
    if (!CreateEx(0, "LISTBOX", nullptr, dwStyle | WS_CHILD, rect, pParent, nID)) return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
    if (font != nullptr && GetObjectType(font) == OBJ_FONT)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
}

CGraphicListBox::~CGraphicListBox() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    FreeAllItems();
    FreeColumns();
    FreeTextColumns();
    if (m_bitmapSet != 0) Ui3DTerm(m_bitmapSet);
}

void CGraphicListBox::PostNcDestroy() {
    if (m_autoDelete) delete this;
}

// Records ---------------------------------------------------------------------------

GraphicListItem *CGraphicListBox::Item(int index) const {
    // Bad indexes end here, so callers need only test the result for null. A row whose record was
    // freed has item data 0 and gives null as well.
    if (m_hWnd == nullptr || index < 0 || index >= GetCount()) return nullptr;
    LRESULT data = ::SendMessageA(m_hWnd, LB_GETITEMDATA, index, 0);
    if (data == LB_ERR) return nullptr;
    return reinterpret_cast<GraphicListItem *>(data);
}

int CGraphicListBox::FindColumn(int key) const {
    for (int i = 0; i < m_leftCount + m_rightCount; i++)
        if (m_columns[i].key == key) return i;
    return -1;
}

void CGraphicListBox::FreeItem(GraphicListItem *item) {
    if (item == nullptr) return;
    // Frees m_textCount texts, so the count must still be the one the row was built with.
    // SetTextColumns keeps this true by refusing to work on a filled list.
    if (item->textCells != nullptr)
        for (int i = 0; i < m_textCount; i++) free(item->textCells[i].text);
    free(item->textCells);
    free(item->cells);
    free(item->data);
    free(item);
}

void CGraphicListBox::FreeAllItems() {
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
    const int count = GetCount();
    for (int i = 0; i < count; i++) {
        // The item data is cleared right after the free, so that Item returns null, not a dangling
        // pointer, while the row is still in the list.
        FreeItem(Item(i));
        ::SendMessageA(m_hWnd, LB_SETITEMDATA, i, 0);
    }
}

void CGraphicListBox::FreeColumns() {
    free(m_columns);
    m_columns = nullptr;
    m_leftCount = m_rightCount = 0;
}

void CGraphicListBox::FreeTextColumns() {
    if (m_textDefaults != nullptr)
        for (int i = 0; i < m_textCount; i++) free(m_textDefaults[i]);
    free(m_textDefaults);
    free(m_textWidths);
    m_textDefaults = nullptr;
    m_textWidths = nullptr;
    m_textCount = m_textWidth = 0;
}

/* Grows a text cell by steps of 33 until it holds text and terminator, then copies. */
static bool PutCellText(GraphicListTextCell *cell, const char *text) {
    // The terminator counts: 32 characters fit into the first 33 bytes, 33 characters need 34 and
    // take the cell to 66. The capacity never shrinks, so a shorter text reuses the buffer.
    const int need = static_cast<int>(strlen(text)) + 1;
    int capacity = cell->capacity > 0 ? cell->capacity : kTextStep;
    while (capacity < need) capacity += kTextStep;
    if (capacity != cell->capacity || cell->text == nullptr) {
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // the old text in place.
        char *buffer = static_cast<char *>(malloc(capacity));
        if (buffer == nullptr) return false;
        free(cell->text);
        cell->text = buffer;
        cell->capacity = capacity;
    }
    memcpy(cell->text, text, need);
    return true;
}

// Builds the record of one row for the columns set now. When it returns null, *failure is -2 if
// the record itself could not be allocated and -1 if one of its arrays or texts could not. Because
// calloc zeroes the pointers, FreeItem can release a half-built record.
GraphicListItem *CGraphicListBox::BuildItem(const char *label, int *failure) {
    GraphicListItem *item = static_cast<GraphicListItem *>(calloc(1, sizeof(GraphicListItem)));
    if (item == nullptr) {
        *failure = -2;
        return nullptr;
    }
    *failure = -1;
    if (label == nullptr) label = "";
    // strncpy writes no terminator when the label has GLIST_LABEL_MAX characters or more, so the
    // next line adds it.
    strncpy(item->label, label, GLIST_LABEL_MAX);
    item->label[GLIST_LABEL_MAX] = '\0';
    item->editable = TRUE;
    const int columns = m_leftCount + m_rightCount;
    if (columns > 0) {
        item->cells = static_cast<GraphicListCell *>(calloc(columns, sizeof(GraphicListCell)));
        if (item->cells == nullptr) goto fail;
        const bool hasItems = GetCount() > 0;
        for (int i = 0; i < columns; i++) {
            item->cells[i].enabled = TRUE;
            // Cells start switched on, but in an exclusive column only the row added to an empty
            // list does: three rows added in turn start as 1, 0, 0.
            item->cells[i].value = (m_columns[i].exclusive && hasItems) ? 0 : 1;
        }
    }
    if (m_textCount > 0) {
        item->textCells =
            static_cast<GraphicListTextCell *>(calloc(m_textCount, sizeof(GraphicListTextCell)));
        if (item->textCells == nullptr) goto fail;
        if (m_textDefaults != nullptr)
            for (int i = 0; i < m_textCount; i++)
                if (!PutCellText(&item->textCells[i], m_textDefaults[i] ? m_textDefaults[i] : "")) goto fail;
    }
    return item;
fail:
    FreeItem(item);
    return nullptr;
}

int CGraphicListBox::PutItem(const char *label, int index) {
    if (m_hWnd == nullptr) return -1;
    int failure = -1;
    GraphicListItem *item = BuildItem(label, &failure);
    if (item == nullptr) return failure;
    // Index -1 appends. The record's pointer travels in place of a string and comes back through
    // LB_GETITEMDATA, which works only for an owner-drawn list without LBS_HASSTRINGS. On success
    // the list holds the record; on failure it is still ours to free.
    LRESULT at = ::SendMessageA(m_hWnd, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(item));
    if (at < 0) {
        FreeItem(item);
        return at == LB_ERRSPACE ? -2 : -1;
    }
    return static_cast<int>(at);
}

// Operations ---------------------------------------------------------------------------

int CGraphicListBox::SetColumns(const int *keys, int count, const int *bitmapIds, const int *widths,
                                int rightCount) {
    if (m_hWnd == nullptr || GetCount() > 0 || count < 0 || rightCount < 0 || rightCount > count) return 0;
    if (count > 0 && (keys == nullptr || bitmapIds == nullptr || widths == nullptr)) return 0;
    GraphicListColumn *columns = nullptr;
    if (count > 0) {
        columns = static_cast<GraphicListColumn *>(calloc(count, sizeof(GraphicListColumn)));
        if (columns == nullptr) return 0;
    }
    HINSTANCE module = WGetResourceInstance();
    for (int i = 0; i < count; i++) {
        GraphicListColumn &c = columns[i];
        c.key = keys[i];
        c.bitmapId = bitmapIds[i];
        c.width = widths[i];
        c.showLine = TRUE;
        if (c.bitmapId != 0) {
            // The bitmap is loaded just to record its dimensions for DrawCells and is then
            // deleted. Id 0 skips this, because the parent supplies that column's bitmap at
            // drawing time.
            HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(c.bitmapId));
            if (bitmap == nullptr) {
                free(columns);
                return 0;
            }
            GetObjectA(bitmap, sizeof c.bm, &c.bm);
            DeleteObject(bitmap);
        }
    }
    if (m_bitmapSet == 0) m_bitmapSet = Ui3DInit(module);
    // The old columns are freed only when nothing can fail any more, so a result of 0 leaves them
    // unchanged. A count of 0 arrives here with null and removes all columns.
    FreeColumns();
    m_columns = columns;
    // The arrays name the left columns first: a count of 5 with rightCount 2 makes entries 0 to 2
    // left columns and 3 and 4 right ones.
    m_leftCount = count - rightCount;
    m_rightCount = rightCount;
    Invalidate();
    return 1;
}

// Copies the widths and default texts, as BuildItem reads the defaults again for each row added
// later. The copies are complete before the old arrays are freed, so a failure returns 0 with the
// former columns intact. A count of 0 removes the text columns.
int CGraphicListBox::SetTextColumns(int count, const int *widths, const char *const *defaults) {
    if (m_hWnd == nullptr || GetCount() > 0 || count < 0 || (count > 0 && widths == nullptr)) return 0;
    int *w = nullptr;
    char **d = nullptr;
    int sum = 0;
    if (count > 0) {
        w = static_cast<int *>(calloc(count, sizeof(int)));
        if (w == nullptr) return 0;
        if (defaults != nullptr) {
            d = static_cast<char **>(calloc(count, sizeof(char *)));
            if (d == nullptr) {
                free(w);
                return 0;
            }
        }
        for (int i = 0; i < count; i++) {
            // A negative width counts as 0, so widths of 40, -5 and 30 give a sum of 70.
            w[i] = widths[i] > 0 ? widths[i] : 0;
            sum += w[i];
            if (d != nullptr && defaults[i] != nullptr) {
                d[i] = strdup(defaults[i]);
                if (d[i] == nullptr) {
                    for (int j = 0; j < i; j++) free(d[j]);
                    free(d);
                    free(w);
                    return 0;
                }
            }
        }
    }
    FreeTextColumns();
    m_textCount = count;
    m_textWidths = w;
    m_textDefaults = d;
    m_textWidth = sum;
    Invalidate();
    return 1;
}

void CGraphicListBox::SetPictureCallback(GraphicListPictureProc proc, DWORD_PTR user) {
    m_pictureCallback = proc;
    m_pictureCallbackData = user;
}

int CGraphicListBox::AddItem(const char *label) { return PutItem(label, -1); }

int CGraphicListBox::InsertItem(const char *label, int index) { return PutItem(label, index); }

// Stops at the first row that cannot be added and returns 0. The rows added before it stay in the
// list, and the selection is then left alone.
int CGraphicListBox::AddItems(const char *const *labels, int count) {
    if (labels == nullptr && count > 0) return 0;
    for (int i = 0; i < count; i++)
        if (PutItem(labels[i], -1) < 0) return 0;
    SelectItem(0);
    return 1;
}

int CGraphicListBox::RemoveItem(int index) {
    GraphicListItem *item = Item(index);
    if (item == nullptr) return -1;
    // The editor is discarded while the row and its record still exist, since its m_item refers to
    // this row.
    if (m_editor.m_item == index) m_editor.Discard();
    FreeItem(item);
    ::SendMessageA(m_hWnd, LB_SETITEMDATA, index, 0);
    // LB_DELETESTRING returns the number of rows left, so 0 here means that the last row went, not
    // that the call failed.
    return static_cast<int>(::SendMessageA(m_hWnd, LB_DELETESTRING, index, 0));
}

void CGraphicListBox::DeleteAllItems() {
    // The order matters: the editor refers to a row, and the records can be reached only while the
    // list still has its rows, so ResetContent comes last.
    m_editor.Discard();
    FreeAllItems();
    if (m_hWnd != nullptr) ResetContent();
}

void CGraphicListBox::Reset() {
    // Rows go first, because FreeItem needs the m_textCount that FreeTextColumns sets to 0.
    DeleteAllItems();
    FreeColumns();
    FreeTextColumns();
}

// Moves the mark of an exclusive column to `row`. Column and row must be valid, as the calls in
// SetCellValue and ToggleCell make sure. The search stops at the first row whose cell is on and
// switches it off; if there is none, the new cell is simply switched on. Only the old holder is
// repainted here, as SetCell repaints the new one.
void CGraphicListBox::MoveExclusive(int column, int row) {
    const int count = GetCount();
    int holder = -1;
    for (int i = 0; i < count && holder < 0; i++) {
        GraphicListItem *item = Item(i);
        if (item != nullptr && item->cells[column].value != 0) holder = i;
    }
    if (holder == row) return;
    if (holder >= 0) {
        Item(holder)->cells[column].value = 0;
        RedrawCells(holder, column);
    }
    Item(row)->cells[column].value = 1;
}

int CGraphicListBox::SetCell(int column, int row, int value) {
    // Switching an exclusive cell off takes the other branch and changes that cell alone, which
    // can leave the column with no mark.
    if (m_columns[column].exclusive && value != 0)
        MoveExclusive(column, row);
    else
        Item(row)->cells[column].value = value;
    RedrawCells(row, column);
    return 1;
}

int CGraphicListBox::SetCellValue(int key, int index, int value) {
    const int column = FindColumn(key);
    if (column < 0 || Item(index) == nullptr) return 0;
    return SetCell(column, index, value);
}

int CGraphicListBox::ToggleCell(int key, int index) {
    const int column = FindColumn(key);
    GraphicListItem *item = Item(index);
    if (column < 0 || item == nullptr) return 0;
    // An exclusive cell can only be toggled on: toggling the holder leaves it on, and toggling
    // another row moves the mark there.
    const int value = m_columns[column].exclusive ? 1 : (item->cells[column].value == 0 ? 1 : 0);
    return SetCell(column, index, value);
}

int CGraphicListBox::GetCellValue(int key, int index) {
    const int column = FindColumn(key);
    GraphicListItem *item = Item(index);
    return column < 0 || item == nullptr ? -1 : item->cells[column].value;
}

int CGraphicListBox::SetCellEnabled(int key, int index, BOOL flag) {
    const int column = FindColumn(key);
    GraphicListItem *item = Item(index);
    if (column < 0 || item == nullptr) return 0;
    // Only the flag is stored. DrawCells does not read it, so there is nothing to repaint.
    item->cells[column].enabled = flag;
    return 1;
}

int CGraphicListBox::GetCellEnabled(int key, int index) {
    const int column = FindColumn(key);
    GraphicListItem *item = Item(index);
    return column < 0 || item == nullptr ? -1 : item->cells[column].enabled;
}

int CGraphicListBox::SetColumnExclusive(int key) {
    const int column = FindColumn(key);
    if (column < 0) return 0;
    // Rows already in the list keep their values. The flag takes effect for rows built later and
    // for later cell changes.
    m_columns[column].exclusive = TRUE;
    return 1;
}

int CGraphicListBox::SetColumnLine(int key, BOOL flag) {
    const int column = FindColumn(key);
    if (column < 0) return 0;
    m_columns[column].showLine = flag;
    Invalidate();
    return 1;
}

int CGraphicListBox::GetColumnWidth(int key) {
    const int column = FindColumn(key);
    return column < 0 ? -1 : m_columns[column].width;
}

int CGraphicListBox::SetLabel(int index, const char *text) {
    GraphicListItem *item = Item(index);
    if (item == nullptr) return 0;
    strncpy(item->label, text != nullptr ? text : "", GLIST_LABEL_MAX);
    item->label[GLIST_LABEL_MAX] = '\0';
    RedrawPart(index, 0);
    return 1;
}

/* Copies len bytes of src and a terminator into a buffer of size bytes, cut to fit. */
static void CopyCut(char *buffer, int size, const char *src, int len) {
    // One byte is reserved for the terminator: 5 characters into a buffer of 4 copy 3. The size
    // must be at least 1, which both callers check.
    const int n = len < size - 1 ? len : size - 1;
    memcpy(buffer, src, n);
    buffer[n] = '\0';
}

int CGraphicListBox::GetLabel(int index, char *buffer, int size) {
    GraphicListItem *item = Item(index);
    if (item == nullptr || buffer == nullptr || size <= 0) return -1;
    const int len = static_cast<int>(strlen(item->label));
    CopyCut(buffer, size, item->label, len);
    // The full length is returned even when the copy was cut, so a caller can tell that its buffer
    // was too small.
    return len;
}

int CGraphicListBox::GetLabelLength(int index) {
    GraphicListItem *item = Item(index);
    return item == nullptr ? -1 : static_cast<int>(strlen(item->label));
}

int CGraphicListBox::SetCellText(int index, int column, const char *text) {
    GraphicListItem *item = Item(index);
    if (item == nullptr || column < 0 || column >= m_textCount || item->textCells == nullptr) return 0;
    if (!PutCellText(&item->textCells[column], text != nullptr ? text : "")) return 0;
    RedrawPart(index, 2);
    return 1;
}

int CGraphicListBox::GetCellTextLength(int index, int column) {
    GraphicListItem *item = Item(index);
    if (item == nullptr || column < 0 || column >= m_textCount || item->textCells == nullptr ||
        item->textCells[column].text == nullptr)
        return -1;
    return static_cast<int>(strlen(item->textCells[column].text));
}

int CGraphicListBox::GetCellText(int index, int column, char *buffer, int size) {
    const int len = GetCellTextLength(index, column);
    if (len < 0 || buffer == nullptr || size <= 0) return -1;
    // A length of 0 or more means that GetCellTextLength found the row and its text, so both are
    // used here without another test.
    CopyCut(buffer, size, Item(index)->textCells[column].text, len);
    return len;
}

int CGraphicListBox::SetItemData(int index, const void *data, int length) {
    GraphicListItem *item = Item(index);
    if (item == nullptr || length < 0 || (length > 0 && data == nullptr)) return 0;
    void *copy = nullptr;
    if (length > 0) {
        // The copy is made before the old block is freed. A failed allocation therefore keeps the
        // old data, and `data` may even point into the item's own block.
        copy = malloc(length);
        if (copy == nullptr) return 0;
        memcpy(copy, data, length);
    }
    free(item->data);
    item->data = copy;
    item->dataLength = length;
    // The picture is drawn from these bytes, so new data means a new picture.
    if (m_style & GLS_PICTURE) RedrawPart(index, 1);
    return 1;
}

int CGraphicListBox::GetItemData(int index, void *dest, int size) {
    GraphicListItem *item = Item(index);
    // The data comes whole or not at all: a size below dataLength gives -1 and leaves `dest`
    // untouched. An item without data gives 1 and copies nothing.
    if (item == nullptr || size < item->dataLength || (item->dataLength > 0 && dest == nullptr)) return -1;
    if (item->dataLength > 0) memcpy(dest, item->data, item->dataLength);
    return 1;
}

namespace {

// A number of an item; -1 without the item.
int ItemNumber(const GraphicListItem *item, int GraphicListItem::*field) { return item == nullptr ? -1 : item->*field; }

// Sets a number of an item: 1, or -1 without the item.
int SetItemNumber(GraphicListItem *item, int GraphicListItem::*field, int value) {
    if (item == nullptr) return -1;
    item->*field = value;
    return 1;
}

}  // namespace

int CGraphicListBox::GetItemDataLength(int index) { return ItemNumber(Item(index), &GraphicListItem::dataLength); }

int CGraphicListBox::SetItemValue(int index, int value) {
    return SetItemNumber(Item(index), &GraphicListItem::value, value);
}

int CGraphicListBox::GetItemValue(int index) { return ItemNumber(Item(index), &GraphicListItem::value); }

int CGraphicListBox::SetLabelEditable(int index, BOOL flag) {
    return SetItemNumber(Item(index), &GraphicListItem::editable, flag);
}

int CGraphicListBox::GetLabelEditable(int index) { return ItemNumber(Item(index), &GraphicListItem::editable); }

int CGraphicListBox::SetPictureWidth(int width) {
    m_pictureWidth = width;
    return 1;
}

// Returns the width as drawn now, which Layout may have cut below the width that was set.
int CGraphicListBox::GetPictureWidth() { return Layout().P; }

int CGraphicListBox::SetPictureHeight(int height) {
    if (height > m_itemHeight) return 0;
    m_pictureHeight = height;
    return 1;
}

void CGraphicListBox::SetStyleBits(DWORD style) {
    // The GLS_FIXED bits keep their present values. The other low 16 bits are replaced as a whole,
    // so a bit missing from `style` is switched off.
    m_style = (style & ~GLS_FIXED & 0xFFFF) | (m_style & GLS_FIXED);
}

// Selects a row and tells the parent, since a list box sends no LBN_SELCHANGE for a selection made
// by message. The notification goes out even when the selection fails. In a multiple-selection
// list the row joins the selection and the other rows keep theirs.
int CGraphicListBox::SelectItem(int index) {
    LRESULT result;
    if (m_multiSelect) {
        ::SendMessageA(m_hWnd, LB_SETCARETINDEX, index, TRUE);
        result = ::SendMessageA(m_hWnd, LB_SETSEL, TRUE, index);
    } else {
        result = ::SendMessageA(m_hWnd, LB_SETCURSEL, index, 0);
    }
    ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(m_hWnd));
    return static_cast<int>(result);
}

int CGraphicListBox::ItemFromY(int, int y) {
    const int top = GetTopIndex();
    RECT rect;
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, top, reinterpret_cast<LPARAM>(&rect)) == LB_ERR ||
        m_itemHeight <= 0)
        return -1;
    // Rows share one height, so a division finds the row: with row 3 at the top at y 0 and a
    // height of 16, y 40 gives 3 + 2 = 5. A point below the last row gives -1.
    const int index = top + (y - rect.top) / m_itemHeight;
    return index < 0 || index >= GetCount() ? -1 : index;
}

// Returns a column number counted from 1, so the index into m_columns is one less. The middle of
// the row, from L up to Xr, gives m_leftCount + 1, the same number as the first right column;
// InCells tells the two apart.
int CGraphicListBox::ColumnFromX(int x, int) {
    const GraphicListLayout lay = Layout();
    int sum = 0;
    if (x < lay.L) {
        for (int i = 0; i < m_leftCount; i++) {
            sum += m_columns[i].width + lay.lineExtra;
            // With widths of 16 and 20 and column lines, the sums are 17 and 38, so x 16 is in
            // column 1 and x 17 in column 2.
            if (sum > x) return i + 1;
        }
        return m_leftCount;
    }
    sum = lay.Xr;
    for (int i = 0; i < m_rightCount; i++) {
        sum += m_columns[m_leftCount + i].width + lay.lineExtra;
        if (sum > x) return m_leftCount + i + 1;
    }
    return m_leftCount + m_rightCount + 1;
}

// Computes the positions afresh from the client width, so a resize leaves nothing stale. Take a
// client 200 wide, one left and one right column of 16 with GLS_COLUMNLINES, two text columns of
// 30 with GLS_TEXTLINES and a picture of 40 with GLS_PICTURE: L and R are 17, Xr is 183, T is 62,
// P is 40 and labelEnd is 183 - 62 - 44 = 77.
GraphicListLayout CGraphicListBox::Layout() {
    GraphicListLayout lay = {};
    RECT client = {};
    if (m_hWnd != nullptr) GetClientRect(&client);
    lay.lineExtra = (m_style & GLS_COLUMNLINES) ? 1 : 0;
    for (int i = 0; i < m_leftCount; i++) lay.L += m_columns[i].width + lay.lineExtra;
    for (int i = 0; i < m_rightCount; i++) lay.R += m_columns[m_leftCount + i].width + lay.lineExtra;
    lay.Xr = client.right - lay.R;
    lay.T = m_textWidth + ((m_style & GLS_TEXTLINES) ? m_textCount : 0);
    lay.P = m_pictureWidth;
    // The picture gives way when the row is narrow. With the same columns in a client 120 wide,
    // 103 - 62 - 17 - 4 leaves 20, so P falls from 40 to 20; labelEnd is then 17, equal to L, and
    // DrawLabel draws nothing.
    if (lay.Xr - lay.T - lay.L - 4 < lay.P) lay.P = lay.Xr - lay.T - lay.L - 4;
    if (lay.P < 0) lay.P = 0;
    lay.labelEnd = lay.Xr - lay.T - ((m_style & GLS_PICTURE) ? lay.P + 4 : 0);
    return lay;
}

BOOL CGraphicListBox::InCells(int x) {
    const GraphicListLayout lay = Layout();
    return x < lay.L || x >= lay.Xr;
}

GraphicListNotify CGraphicListBox::NotifyRecord(int item, int key) {
    GraphicListNotify record = {};
    record.item = item;
    record.columnKey = key;
    // Permission is the default, so a parent that ignores the notification allows the action.
    record.allow = TRUE;
    return record;
}

// SendMessageA returns only after the parent has handled the notification, so the record can live
// on the caller's stack. The parent answers by writing into it, and the callers then read fields
// such as `allow` or `bitmap`.
LRESULT CGraphicListBox::Notify(int code, GraphicListNotify *record) {
    record->hdr.hwndFrom = m_hWnd;
    record->hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    record->hdr.code = static_cast<UINT>(code);
    return ::SendMessageA(::GetParent(m_hWnd), WM_NOTIFY, record->hdr.idFrom,
                          reinterpret_cast<LPARAM>(record));
}

int CGraphicListBox::NotifyAllow(int code, int item, int key, int value, int target) {
    GraphicListNotify record = NotifyRecord(item, key);
    record.value = value;
    record.target = target;
    Notify(code, &record);
    return record.allow;
}

HFONT CGraphicListBox::Font() { return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)); }

BOOL CGraphicListBox::RowRect(int row, RECT *rect) {
    if (::SendMessageA(m_hWnd, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(rect)) == LB_ERR) return FALSE;
    return !IsRectEmpty(rect);
}

// Drawing -------------------------------------------------------------------------------

void CGraphicListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    mis->itemHeight = static_cast<UINT>(m_itemHeight);
}

void CGraphicListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An empty list box sends item -1 when only the focus is to be shown; there is no record to
    // draw.
    if (dis->itemID == static_cast<UINT>(-1)) return;
    const int row = static_cast<int>(dis->itemID);
    const BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
    const BOOL highlight = selected && !m_dragging;
    if (dis->itemAction & ODA_DRAWENTIRE) DrawRow(dis->hDC, row, dis->rcItem, highlight);
    if (m_dragging) return;
    // DrawFocusRect inverts pixels, so drawing the same rectangle a second time removes it. Its
    // bounds must therefore come out the same for gaining and losing the focus.
    if ((dis->itemAction & ODA_FOCUS) && selected && m_editor.m_hWnd == nullptr) {
        const GraphicListLayout lay = Layout();
        int right = lay.Xr;
        // The rectangle ends where the highlight ends: at Xr when it is wide or no line divides
        // the row, at labelEnd with a picture line, and before the text columns with text lines
        // alone.
        if (!(m_style & GLS_WIDEHIGHLIGHT)) {
            if (m_style & GLS_PICTURELINE)
                right = lay.labelEnd;
            else if (m_style & GLS_TEXTLINES)
                right = lay.Xr - lay.T;
        }
        RECT focus = {lay.L, dis->rcItem.top, right, dis->rcItem.bottom};
        DrawFocusRect(dis->hDC, &focus);
    }
    if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) DrawRow(dis->hDC, row, dis->rcItem, highlight);
}

void CGraphicListBox::DrawRow(HDC dc, int row, const RECT &rect, BOOL highlight) {
    const GraphicListLayout lay = Layout();
    DrawCells(dc, row, rect, FALSE);
    // The left cells already fill the row, so nothing to the right of them could show.
    if (lay.L >= rect.right) return;
    DrawLabel(dc, row, rect, highlight);
    int x = lay.Xr - lay.T;
    // DrawPicture returns the x where the text columns begin, one pixel further right with
    // GLS_PICTURELINE. RedrawPart repeats this sum for the text columns and has to change together
    // with it.
    if (m_style & GLS_PICTURE) x = DrawPicture(dc, row, rect, lay.labelEnd, highlight);
    if (m_textCount > 0) DrawTextColumns(dc, row, rect, x, highlight);
    if (m_rightCount > 0) DrawCells(dc, row, rect, TRUE);
}

// Draws down the whole client area and not just one row, so column lines continue below the last
// row. Saving and restoring the context keeps the pen and the clipping from leaking into the
// caller's drawing.
void CGraphicListBox::DrawColumnLine(HDC dc, int x) {
    RECT client;
    GetClientRect(&client);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, client.bottom);
    RestoreDC(dc, saved);
}

void CGraphicListBox::DrawCells(HDC dc, int row, const RECT &rect, BOOL right) {
    GraphicListItem *item = Item(row);
    if (item == nullptr) return;
    const GraphicListLayout lay = Layout();
    const int first = right ? m_leftCount : 0;
    const int last = right ? m_leftCount + m_rightCount : m_leftCount;
    const int rowHeight = rect.bottom - rect.top;
    int x = right ? lay.Xr : 0;
    for (int i = first; i < last; i++) {
        GraphicListColumn &c = m_columns[i];
        const int next = x + c.width + lay.lineExtra;
        // A right column has its line at its left edge, so its cell starts one pixel later. A left
        // column has its line at its right edge, at x + width.
        const int cellX = (right && lay.lineExtra) ? x + 1 : x;
        // Rows are painted whole (the list box erases nothing): blank the cell first.
        RECT cell = {cellX, rect.top, cellX + c.width, rect.bottom};
        FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
        HBITMAP supplied = nullptr;
        if (c.bitmapId == 0) {
            // The parent is asked at each drawing and gives the bitmap away: it is deleted below
            // after use, so the parent must supply one it does not need to keep.
            GraphicListNotify record = NotifyRecord(row, c.key);
            Notify(GLN_GETBITMAP, &record);
            supplied = record.bitmap;
            if (supplied == nullptr || GetObjectA(supplied, sizeof c.bm, &c.bm) == 0) {
                if (supplied != nullptr) DeleteObject(supplied);
                // Without a usable bitmap the cell stays blank, but x still advances so that the
                // later columns keep their places.
                x = next;
                continue;
            }
        }
        const int h = c.bm.bmHeight / 2;
        const int y = rect.top + (rowHeight - h) / 2;
        int imageX = x, imageWidth = c.bm.bmWidth;
        // A bitmap wider than its column loses its right side. A narrower one is centred: 12
        // pixels in a column of 16 start 2 pixels in.
        if (c.width < c.bm.bmWidth)
            imageWidth = c.width;
        else
            imageX = x + (c.width - c.bm.bmWidth) / 2;
        const int sourceY = item->cells[i].value != 0 ? 0 : h;
        if (right && lay.lineExtra && c.showLine) DrawColumnLine(dc, x);
        if (right && lay.lineExtra) imageX += 1;
        if (supplied != nullptr) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, supplied);
            BitBlt(dc, imageX, y, imageWidth, h, memory, 0, sourceY, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(supplied);
        } else if (m_bitmapSet != 0) {
            Ui3DBlitBitmap(m_bitmapSet, dc, imageX, y, imageWidth, h, static_cast<uint32_t>(c.bitmapId),
                           c.sourceX, sourceY, kTransparentColour, COLOR_WINDOW);
        }
        if (!right && lay.lineExtra && c.showLine) DrawColumnLine(dc, x + c.width);
        x = next;
    }
}

/* The caret row is drawn without highlight while its label is edited. */
#define GLIST_EDITING_CARET() (GetCaretIndex() == m_editor.m_item && m_editor.m_item >= 0)

void CGraphicListBox::DrawLabel(HDC dc, int row, const RECT &rect, BOOL highlight) {
    const GraphicListLayout lay = Layout();
    GraphicListItem *item = Item(row);
    if (item == nullptr || lay.L >= lay.labelEnd) return;
    const int saved = SaveDC(dc);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    const int top = rect.top + (rect.bottom - rect.top - tm.tmHeight) / 2;
    if (highlight && !GLIST_EDITING_CARET()) {
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // ETO_OPAQUE fills the whole area with the background colour, which wipes out the old label,
    // and ETO_CLIPPED keeps a long label out of the picture and the text columns.
    RECT area = {lay.L, rect.top, lay.labelEnd, rect.bottom};
    ExtTextOutA(dc, lay.L + 5, top, ETO_OPAQUE | ETO_CLIPPED, &area, item->label,
                static_cast<UINT>(strlen(item->label)), nullptr);
    RestoreDC(dc, saved);
}

int CGraphicListBox::DrawPicture(HDC dc, int row, const RECT &rect, int x, BOOL highlight) {
    const GraphicListLayout lay = Layout();
    GraphicListItem *item = Item(row);
    const int saved = SaveDC(dc);
    // The strip starts at L at the earliest, so in a narrow client its fill does not cover the
    // left cells.
    RECT strip = {x > lay.L ? x : lay.L, rect.top, 0, rect.bottom};
    strip.right = strip.left + lay.P + 4;
    // A picture line confines the highlight to the label, unless GLS_WIDEHIGHLIGHT carries it
    // across the row.
    const BOOL lit = highlight && (!(m_style & GLS_PICTURELINE) || (m_style & GLS_WIDEHIGHLIGHT)) &&
                     !GLIST_EDITING_CARET();
    FillRect(dc, &strip, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int frameColour = lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    // The line is left out when Layout has narrowed the box.
    if ((m_style & GLS_PICTURELINE) && lay.P == m_pictureWidth) DrawColumnLine(dc, x);
    RECT box;
    // Without the line a box of 40 spans x + 2 to x + 42 and the method returns x + 44, which uses
    // up the 4 extra pixels that Layout reserves. A picture height of 12 in a row of 16 leaves 2
    // pixels above and below.
    box.left = x + ((m_style & GLS_PICTURELINE) ? 3 : 2);
    box.right = box.left + lay.P;
    box.top = rect.top + (rect.bottom - rect.top - m_pictureHeight) / 2;
    box.bottom = box.top + m_pictureHeight;
    if (lay.P > 0) {
        // The callback draws clipped to the box. Restoring this inner state undoes the pens,
        // colours or clipping it selected, before the frame is drawn on top.
        const int inner = SaveDC(dc);
        IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
        if (m_pictureCallback != nullptr && item != nullptr && item->data != nullptr) {
            m_pictureCallback(dc, &box, item->data, item->dataLength, m_pictureCallbackData);
        } else {
            // With no callback or no data, a crossed box stands in for the picture.
            FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
            SelectObject(dc, GetStockObject(BLACK_PEN));
            MoveToEx(dc, box.left, box.top, nullptr);
            LineTo(dc, box.right, box.bottom);
            MoveToEx(dc, box.left, box.bottom - 1, nullptr);
            LineTo(dc, box.right, box.top - 1);
        }
        RestoreDC(dc, inner);
        FrameRect(dc, &box, GetSysColorBrush(frameColour));
    }
    RestoreDC(dc, saved);
    return box.right + 2;
}

void CGraphicListBox::DrawTextColumns(HDC dc, int row, const RECT &rect, int x, BOOL highlight) {
    GraphicListItem *item = Item(row);
    if (item == nullptr) return;
    const int saved = SaveDC(dc);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    const int top = rect.top + (rect.bottom - rect.top - tm.tmHeight) / 2;
    for (int i = 0; i < m_textCount; i++) {
        if (m_style & GLS_TEXTLINES) {
            DrawColumnLine(dc, x);
            // The text starts after the line. This pixel per column is the m_textCount that Layout
            // adds to T.
            x++;
        }
        // The same rule as for the picture: a dividing line to the left of the text stops the
        // highlight, unless it is wide.
        if (highlight && !GLIST_EDITING_CARET() &&
            ((m_style & GLS_WIDEHIGHLIGHT) || !(m_style & (GLS_TEXTLINES | GLS_PICTURELINE)))) {
            SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        RECT cell = {x, rect.top, x + m_textWidths[i], rect.bottom};
        const char *text =
            item->textCells != nullptr && item->textCells[i].text ? item->textCells[i].text : "";
        const int len = static_cast<int>(strlen(text));
        SIZE extent = {};
        GetTextExtentPoint32A(dc, text, len, &extent);
        // Text is centred, so 30 pixels in a column of 40 start 5 pixels in. Text wider than the
        // column starts at the left edge, which keeps its beginning visible, and is clipped at the
        // right.
        const int textX =
            extent.cx > m_textWidths[i] ? cell.left : cell.left + (m_textWidths[i] - extent.cx) / 2;
        ExtTextOutA(dc, textX, top, ETO_OPAQUE | ETO_CLIPPED, &cell, text, static_cast<UINT>(len), nullptr);
        x = cell.right;
    }
    RestoreDC(dc, saved);
}

/* Draws one part of a row on a client device context in the control's font:
 * -1 the cells of a group (column given), 0 the label, 1 the picture box, 2 the
 * text columns. */
static void PrepareClientDC(HWND hWnd, HDC dc, HFONT font) {
    RECT client;
    GetClientRect(hWnd, &client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    // A context from GetDC starts with the system font, so without this the text and its measured
    // height would differ from what DrawItem paints.
    if (font != nullptr) SelectObject(dc, font);
}

// Repaints the whole left or right group that contains `column`, an index into m_columns, because
// DrawCells works group by group.
void CGraphicListBox::RedrawCells(int row, int column) {
    RECT rect;
    if (!RowRect(row, &rect)) return;
    HDC dc = ::GetDC(m_hWnd);
    PrepareClientDC(m_hWnd, dc, Font());
    DrawCells(dc, row, rect, column >= m_leftCount);
    ::ReleaseDC(m_hWnd, dc);
}

void CGraphicListBox::RedrawPart(int row, int part) {
    RECT rect;
    if (!RowRect(row, &rect)) return;
    HDC dc = ::GetDC(m_hWnd);
    PrepareClientDC(m_hWnd, dc, Font());
    const GraphicListLayout lay = Layout();
    if (part == 0) {
        DrawLabel(dc, row, rect, row == GetCaretIndex());
    } else {
        // LB_GETSEL gives a positive number for a selected row and the negative LB_ERR for a bad
        // one, so the test must be for more than 0. As in DrawItem, a drag suppresses the
        // highlight.
        const BOOL selected = ::SendMessageA(m_hWnd, LB_GETSEL, row, 0) > 0 && !m_dragging;
        if (part == 1)
            DrawPicture(dc, row, rect, lay.labelEnd, selected);
        else if (m_textCount > 0)
            DrawTextColumns(dc, row, rect,
                            (m_style & GLS_PICTURE)
                                ? lay.labelEnd + ((m_style & GLS_PICTURELINE) ? 3 : 2) + lay.P + 2
                                : lay.Xr - lay.T,
                            selected);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// Answers the reflected request for a background brush with the null brush, so the list box erases
// nothing before its rows are drawn. This avoids flicker, but each part of a row then has to fill
// its own background.
BOOL CGraphicListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message == WM_CTLCOLORLISTBOX) {
        if (pResult != nullptr) *pResult = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return TRUE;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

#undef GLIST_EDITING_CARET
