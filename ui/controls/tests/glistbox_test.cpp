// Graphic list box: the operations, the message table, drawing in four styles
// (checked by fixtures/glist_layout.py), and the mouse, menu, drag and label editor
// with real input on a dialog whose parent logs every notification and can refuse.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/glistbox.h"
#include "classlib/classlib.h"
#include "resources/resource.h"
#include "testsupport/surface.h"

namespace {

using controlhost::Button;
using controlhost::Key;
using controlhost::MoveTo;
using controlhost::Pump;
using controlhost::PumpUntil;

// One logged message. The text is copied into a string because n->text points into memory owned by
// the sender, and the tests read the record long after the notification has returned.
struct Record {
    int code;
    int item, key, value, target;
    std::string text;
};

// The dialog as a class-library window, so that owner drawing reaches the control;
// it logs every notification of the list and LBN_SELCHANGE, and refuses on demand.
class Host : public CWnd {
public:
    std::vector<Record> log;
    int refuse = 0;                 // a code to answer with allow 0
    const char *rewrite = nullptr;  // 32 bytes written over the edited label
    int cancels = 0;
    // The default of -2 matches no row: rows count from 0, and -1 already appears as the item of a
    // notification that concerns a whole column.
    int bitmapRow = -2;  // GLN_GETBITMAP: the row that gets a red bitmap
    std::vector<int> bitmapAsks;

    // Answers the control while it waits inside its own send, so a test must set refuse, rewrite
    // and bitmapRow before the action that triggers the notification. Returning 0 ends the
    // handling; whatever is not answered here falls through to the CWnd base.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            GraphicListNotify *n = reinterpret_cast<GraphicListNotify *>(lParam);
            // Bitmap requests come from drawing and can arrive at any repaint. They are kept in a
            // list of their own and return before the log is touched, because the tests compare
            // the log with exact sequences of codes.
            if (n->hdr.code == GLN_GETBITMAP) {
                bitmapAsks.push_back(n->item);
                if (n->item == bitmapRow) n->bitmap = RedBitmap();
                return 0;
            }
            // The range test relies on the numeric order of the GLN_ constants. A code added
            // outside these two ends would pass on to CWnd unlogged, and a refusal of it would
            // have no effect.
            if (n->hdr.code >= GLN_PICTURECLICK && n->hdr.code <= GLN_SELECTEDCOLUMNCHANGED &&
                n->hdr.code != GLN_GETBITMAP) {
                // Logging comes before the rewrite below, so the record shows the text the control
                // sent and not the text the host put in its place.
                log.push_back({static_cast<int>(n->hdr.code), n->item, n->columnKey, n->value, n->target,
                               n->text ? n->text : ""});
                // Copies a fixed 32 bytes without looking for a terminator, so rewrite must point
                // to at least 32 readable bytes, and the result may leave the buffer with no zero
                // in it. One test depends on exactly that.
                if (rewrite != nullptr && n->hdr.code == GLN_ENDLABELEDIT) memcpy(n->text, rewrite, 32);
                // Only a refusal writes to allow; otherwise the value the control preset stands.
                if (static_cast<int>(n->hdr.code) == refuse) n->allow = FALSE;
                return 0;
            }
        }
        if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE)
            log.push_back({LBN_SELCHANGE, 0, 0, 0, 0, ""});
        // A control that sends WM_COMMAND puts its handle in lParam and its notification code in
        // the high word of wParam. Comparing the whole wParam and a zero lParam therefore counts
        // only a plain cancel command, such as the one the dialog keyboard handling makes from
        // Esc.
        if (message == WM_COMMAND && wParam == IDCANCEL && lParam == 0) cancels++;
        if (message == WM_CONTEXTMENU) {
            log.push_back({WM_CONTEXTMENU, 0, 0, 0, 0, ""});
            // An arbitrary mark. A test that gets 77 back from sending WM_CONTEXTMENU to the list
            // knows that the parent's answer was passed through.
            return 77;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // 10 wide, two images of 8 rows: both red.
    static HBITMAP RedBitmap() {
        HDC screen = ::GetDC(nullptr);
        // The bitmap is made compatible with the screen and not with the memory DC, which starts
        // out holding a monochrome bitmap and would yield a monochrome one that cannot show red.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 16);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT r = {0, 0, 10, 16};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, red);
        DeleteObject(red);
        // The bitmap must leave this DC before it is handed out, since a bitmap can be selected
        // into only one DC at a time. Each call makes a new one and the host keeps no handle to
        // it.
        SelectObject(dc, old);
        DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        return bitmap;
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Record &r : log) codes.push_back(r.code);
        return codes;
    }
};

const char *const kLabels[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"};
// The keys differ from the column indexes 0 and 1, so code that confuses a key with a position
// fails. These arrays run in parallel with kBitmaps and kWidths: key 7 covers x 0 to 15 and key 8
// covers x 16 to 31.
const int kKeys[] = {7, 8};
const int kBitmaps[] = {IDB_GLIST_EYE, IDB_GLIST_PENCIL};
const int kWidths[] = {16, 16};

class GraphicListTest : public controlhost::ControlTest {
protected:
    // The base set-up runs first, then the resource handle is pointed at module_, and only then is
    // the window class registered. The teardown undoes these steps in the reverse order.
    static void SetUpTestSuite() {
        controlhost::ControlTest::SetUpTestSuite();
        AfxSetResourceHandle(module_);
        ASSERT_NE(GraphicListBoxRegister(), 0);
    }
    static void TearDownTestSuite() {
        GraphicListBoxUnregister();
        AfxSetResourceHandle(nullptr);
        controlhost::ControlTest::TearDownTestSuite();
    }
    void SetUp() override {
        controlhost::ControlTest::SetUp();
        // From here on, messages to the dialog pass through Host::WindowProc first, which is how
        // the notifications of the lists made as its children are seen.
        ASSERT_TRUE(host_.SubclassWindow(dialog_));
    }
    void TearDown() override {
        // Destroying the dialog also destroys the child lists that are still open. It happens
        // here, while host_ is still alive to receive their last messages, and not in the
        // fixture's destructor.
        DestroyWindow(dialog_);
        controlhost::ControlTest::TearDown();
    }
    // A list made by the window class, as a dialog template makes it.
    CGraphicListBox *Make(DWORD style, int w = 300, int h = 200, bool columns = true) {
        HWND list = CreateWindowExA(0, "VKX60_GraphicListbox", "", WS_CHILD | WS_VISIBLE | style, 10, 10, w,
                                    h, dialog_, reinterpret_cast<HMENU>(100), module_, nullptr);
        EXPECT_NE(list, nullptr);
        // The caller of CreateWindowExA gets only a handle; the C++ object was made by the window
        // class. The permanent map leads back to that object, and the cast checks that it has the
        // expected type.
        CGraphicListBox *box = dynamic_cast<CGraphicListBox *>(CWnd::FromHandlePermanent(list));
        EXPECT_NE(box, nullptr);
        // Tests that need other bitmaps or a different column split pass columns as false and
        // define their own before adding rows. The checks here are EXPECT because ASSERT cannot be
        // used in a function that returns a value, so callers must test the pointer themselves.
        if (box && columns) {
            EXPECT_EQ(box->SetColumns(kKeys, 2, kBitmaps, kWidths), 1);
        }
        return box;
    }
    // Reads the rows back through GetLabel to compare their order. The buffer of 40 holds the
    // longest label, 32 characters, with its terminator.
    std::vector<std::string> Labels(CGraphicListBox *box) {
        std::vector<std::string> out;
        char buffer[40];
        for (int i = 0; i < box->GetCount(); i++) {
            box->GetLabel(i, buffer, sizeof buffer);
            out.push_back(buffer);
        }
        return out;
    }
    // The centre of a row's label area in list client coordinates.
    static POINT LabelPoint(int row, int dx = 0) { return {100 + dx, row * 14 + 7}; }
    // Sends real mouse input, so the dialog must be in the foreground first. The pumps let the
    // press be handled before the release and the release before the caller looks. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void Click(HWND list, POINT p) {
        ASSERT_TRUE(controlhost::Foreground(dialog_));
        ASSERT_TRUE(MoveTo(list, p.x, p.y));
        Button(true);
        Pump(dialog_, 30);
        Button(false);
        Pump(dialog_, 30);
    }

    Host host_;
};

// The GLS_ bits passed at creation are kept by the object and read with GetStyleBits, while the
// window's own style is replaced by the list box styles they call for. The two values therefore
// differ and are checked apart.
TEST_F(GraphicListTest, ClassCreatesSelfDeletingObjectAndRewritesStyle) {
    CGraphicListBox *box = Make(GLS_EDITLABELS | GLS_MULTIPLESEL | 0x8000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetStyleBits(), static_cast<DWORD>(GLS_EDITLABELS | GLS_MULTIPLESEL | 0x8000));
    // The list box itself drops the scroll bar styles it does not need.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(*box, GWL_STYLE)) & ~(WS_VSCROLL | WS_HSCROLL), 0x50010119u);
    EXPECT_TRUE(GetWindowLongA(*box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(box->SendMessage(LB_GETITEMHEIGHT, 0, 0), 14);
    // The fixed bits do not change afterwards.
    box->SendMessage(GLM_SETSTYLE, GLS_EXTENDEDSEL | GLS_DRAGROWS, 0);
    // Traces which bits can change: the multiple selection mode chosen at creation stays although
    // extended was asked for, GLS_DRAGROWS is taken over, and GLS_EDITLABELS is gone because the
    // new value lacks it.
    EXPECT_EQ(box->SendMessage(GLM_GETSTYLE, 0, 0), GLS_MULTIPLESEL | GLS_DRAGROWS);
    // Registration is use-counted: a second one finds the class with its procedure.
    EXPECT_EQ(GraphicListBoxRegister(), 1);
    // Balances the extra registration above. The count returns to the one taken in SetUpTestSuite,
    // so the class stays usable for the tests that follow.
    EXPECT_EQ(GraphicListBoxUnregister(), 1);
    DestroyWindow(*box);  // the object deletes itself (no leak, no crash)
}

TEST_F(GraphicListTest, CodeConstructionTakesParentFont) {
    const LRESULT font = SendMessageA(dialog_, WM_GETFONT, 0, 0);
    ASSERT_NE(font, 0);
    RECT r = {10, 10, 200, 100};
    {
        // Here the test owns the object, unlike a list made by the window class: it lives on the
        // stack and goes away at the end of the block, before the second box is made.
        CGraphicListBox box(&host_, r, 101, GLS_PICTURE, 20);
        ASSERT_NE(box.GetSafeHwnd(), nullptr);
        EXPECT_EQ(box.SendMessage(WM_GETFONT, 0, 0), font);
        EXPECT_EQ(box.GetPictureHeight(), 12);
        EXPECT_EQ(box.SendMessage(LB_GETITEMHEIGHT, 0, 0), 20);
    }
    {
        CGraphicListBox small(&host_, r, 102, 0, 10);
        EXPECT_EQ(small.GetPictureHeight(), 8);
        // A refused height leaves the old one in force. In a row 10 high the picture starts at 8;
        // 11 is refused and 8 stays, while 10, the full row height, is accepted.
        EXPECT_EQ(small.SetPictureHeight(11), 0);
        EXPECT_EQ(small.GetPictureHeight(), 8);
        EXPECT_EQ(small.SetPictureHeight(10), 1);
    }
}

TEST_F(GraphicListTest, ItemsCellsAndColumns) {
    CGraphicListBox *box = Make(0);
    ASSERT_TRUE(box);
    // The column is made exclusive before there are rows, so the starting values checked below
    // come from adding rows under that rule: on in row 0, off in row 1.
    ASSERT_EQ(box->SetColumnExclusive(8), 1);
    EXPECT_EQ(box->SetColumnExclusive(99), 0);
    EXPECT_EQ(box->AddItem("0123456789012345678901234567890123456789"), 0);
    EXPECT_EQ(box->AddItem("second"), 1);
    char label[64];
    // The filler makes a missing terminator visible: without one, the string built from the buffer
    // would run on into 0xb0 bytes. The 40 character label is cut to 32, and GetLabel returns that
    // stored length.
    memset(label, 0xb0, sizeof label);
    EXPECT_EQ(box->GetLabel(0, label, sizeof label), 32);
    EXPECT_EQ(std::string(label), "01234567890123456789012345678901");
    // Ordinary cells start on; the exclusive one only in the first row.
    EXPECT_EQ(box->GetCellValue(7, 0), 1);
    EXPECT_EQ(box->GetCellValue(7, 1), 1);
    EXPECT_EQ(box->GetCellValue(8, 0), 1);
    EXPECT_EQ(box->GetCellValue(8, 1), 0);
    // The 1 returned means that the toggle was accepted and is not the new state; MessageTable
    // gets 1 as well when a cell goes off. The state is therefore read separately, and row 0 is
    // checked because the on state has to leave it.
    EXPECT_EQ(box->ToggleCell(8, 1), 1);
    EXPECT_EQ(box->GetCellValue(8, 0), 0);
    EXPECT_EQ(box->GetCellValue(8, 1), 1);
    EXPECT_EQ(box->ToggleCell(8, 1), 1);  // an exclusive cell cannot be turned off
    EXPECT_EQ(box->GetCellValue(8, 1), 1);
    // Row 5 does not exist. The method answers 0 here, while the message GLM_SETCELL answers -1
    // for a missing row in MessageTable, so callers of the two must test differently.
    EXPECT_EQ(box->SetCellValue(7, 5, 0), 0);
    EXPECT_EQ(box->GetCellValue(99, 0), -1);
    EXPECT_EQ(box->GetColumnWidth(8), 16);
    // A second definition is refused while rows exist, taken once they are gone.
    EXPECT_EQ(box->SetColumns(kKeys, 1, kBitmaps, kWidths), 0);
    // The result is the number of rows left, as with LB_DELETESTRING: two rows minus one gives 1.
    // An index that does not exist gives -1.
    EXPECT_EQ(box->RemoveItem(1), 1);
    EXPECT_EQ(box->RemoveItem(4), -1);
    box->DeleteAllItems();
    EXPECT_EQ(box->SetColumns(kKeys, 2, kBitmaps, kWidths, 1), 1);
    // The first bitmap exists and the second does not, so the call fails after a good entry. That
    // shows that the old columns are replaced only when the whole new set can be used.
    const int missing[] = {IDB_GLIST_EYE, 4321};
    EXPECT_EQ(box->SetColumns(kKeys, 2, missing, kWidths), 0);
    EXPECT_EQ(box->GetColumnWidth(8), 16);  // the failed call kept the columns
    // No notification from the operations.
    EXPECT_TRUE(host_.log.empty());
}

TEST_F(GraphicListTest, TextCellsAndDataAreReadIntoSizedBuffers) {
    CGraphicListBox *box = Make(0);
    ASSERT_TRUE(box);
    const int widths[] = {40, 30};
    // Text columns are addressed by index, not by key. A null default stands for an empty cell,
    // which is why column 1 of a new row reads back with length 0.
    const char *const defaults[] = {"one", nullptr};
    ASSERT_EQ(box->SetTextColumns(2, widths, defaults), 1);
    ASSERT_EQ(box->AddItem("a"), 0);
    char buf[80];
    EXPECT_EQ(box->GetCellText(0, 0, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(box->GetCellText(0, 1, buf, sizeof buf), 0);  // empty default
    EXPECT_EQ(box->SetCellText(0, 2, "x"), 0);
    const std::string longText(70, 'q');
    ASSERT_EQ(box->SetCellText(0, 1, longText.c_str()), 1);
    // A small buffer gets a cut, terminated copy and the full length.
    memset(buf, 0xb0, sizeof buf);
    // Reading text follows the pattern of a size query: the return value is the full length, 70,
    // while the buffer of 8 receives 7 characters and a terminator. The byte after it must keep
    // its filler.
    EXPECT_EQ(box->GetCellText(0, 1, buf, 8), 70);
    EXPECT_EQ(std::string(buf), "qqqqqqq");
    EXPECT_EQ(static_cast<unsigned char>(buf[8]), 0xb0);
    EXPECT_EQ(box->SendMessage(GLM_GETCELLTEXTLEN, 0, 1), 70);
    // The message form carries size and pointer together in a structure. A size of 5 gives 4
    // characters and the terminator, and the answer is still 70.
    GraphicListBuffer sized = {5, buf};
    EXPECT_EQ(box->SendMessage(GLM_GETCELLTEXTBUF, MAKEWPARAM(0, 1), reinterpret_cast<LPARAM>(&sized)), 70);
    EXPECT_STREQ(buf, "qqqq");
    const unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(box->SetItemData(0, data, 6), 1);
    unsigned char out[8];
    memset(out, 0xb0, sizeof out);
    // Item data is bytes and not text, so it is never cut: 4 is less than the 6 stored bytes, the
    // call fails and the filler stays. Callers must offer at least the stored length.
    EXPECT_EQ(box->GetItemData(0, out, 4), -1);  // too small: nothing written
    EXPECT_EQ(out[0], 0xb0);
    EXPECT_EQ(box->GetItemData(0, out, 6), 1);
    EXPECT_EQ(memcmp(out, data, 6), 0);
    sized = {3, out};
    EXPECT_EQ(box->SendMessage(GLM_GETITEMDATABUF, 0, reinterpret_cast<LPARAM>(&sized)), -1);
    sized = {4, buf};
    EXPECT_EQ(box->SendMessage(GLM_GETLABELBUF, 0, reinterpret_cast<LPARAM>(&sized)), 1);
}

// One message to send and the exact result expected. The name is shown by SCOPED_TRACE when the
// check fails.
struct MessageCase {
    const char *name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expected;
};

// Drives the control through its messages alone, as a program without the C++ class would. The
// cases share one list and run from top to bottom, so many depend on the state left by earlier
// ones; moving or inserting a case can change later results.
TEST_F(GraphicListTest, MessageTable) {
    CGraphicListBox *box = Make(GLS_MULTIPLESEL, 300, 200);
    ASSERT_TRUE(box);
    HWND w = *box;
    ASSERT_EQ(box->SetColumnExclusive(8), 1);
    for (const char *l : kLabels) ASSERT_GE(SendMessageA(w, GLM_ADDITEM, 0, reinterpret_cast<LPARAM>(l)), 0);
    static char label[40];
    static const char newLabel[] = "Renamed";
    static const int data[2] = {11, 22};
    static const char *extra[] = {"x1", "x2"};
    // Three traces for editing the table. Selecting 1 to 6 gives 6 rows, and deselecting 2 to 5
    // leaves rows 1 and 6, so 2. Eight rows of 14 end at y 112, so y 44 is row 3 and y 190 is no
    // row. Insert makes 9 rows, delete leaves 8, index 8 is then out of range, and two more make
    // 10.
    const MessageCase cases[] = {
        {"count", GLM_GETCOUNT, 0, 0, 8},
        {"toggle key 7 row 2", GLM_TOGGLECELL, MAKEWPARAM(7, 2), 0, 1},
        {"cell now off", GLM_GETCELL, 7, 2, 0},
        {"set cell key 7 row 2", GLM_SETCELL, MAKEWPARAM(7, 2), 1, 1},
        {"cell on again", GLM_GETCELL, 7, 2, 1},
        {"toggle unknown key", GLM_TOGGLECELL, MAKEWPARAM(3, 2), 0, -1},
        {"set cell unknown row", GLM_SETCELL, MAKEWPARAM(7, 40), 1, -1},
        {"disable cell", GLM_SETCELLENABLED, MAKEWPARAM(7, 1), 0, 1},
        {"cell disabled", GLM_GETCELLENABLED, 7, 1, 0},
        {"exclusive unknown", GLM_SETEXCLUSIVE, 99, 0, 0},
        {"unused 0x411", 0x411, 1, 1, 0},
        {"unused 0x41E", 0x41E, 1, 1, 0},
        {"item height", GLM_GETITEMHEIGHT, 0, 0, 14},
        {"label length", GLM_GETLABELLEN, 2, 0, 7},
        {"label length unknown", GLM_GETLABELLEN, 9, 0, -1},
        {"get label", GLM_GETLABEL, 3, reinterpret_cast<LPARAM>(label), 5},
        {"set label", GLM_SETLABEL, 3, reinterpret_cast<LPARAM>(newLabel), 1},
        {"set label unknown", GLM_SETLABEL, 30, reinterpret_cast<LPARAM>(newLabel), 0},
        {"label changed", GLM_GETLABELLEN, 3, 0, 7},
        {"column width", GLM_GETCOLUMNWIDTH, 8, 0, 16},
        {"column width unknown", GLM_GETCOLUMNWIDTH, 9, 0, -1},
        {"item value", GLM_SETITEMVALUE, 4, 77, 1},
        {"item value read", GLM_GETITEMVALUE, 4, 0, 77},
        {"item value unknown", GLM_SETITEMVALUE, 40, 77, -1},
        {"set data", GLM_SETITEMDATA, MAKEWPARAM(5, 8), reinterpret_cast<LPARAM>(data), 1},
        {"data length", GLM_GETITEMDATALEN, 5, 0, 8},
        {"data length unknown", GLM_GETITEMDATALEN, 50, 0, -1},
        {"editable", GLM_GETLABELEDITABLE, 1, 0, 1},
        {"not editable", GLM_SETLABELEDITABLE, 1, 0, 1},
        {"editable read", GLM_GETLABELEDITABLE, 1, 0, 0},
        {"editable unknown", GLM_SETLABELEDITABLE, 99, 0, -1},
        {"picture width", GLM_SETPICTUREWIDTH, 20, 0, 1},
        {"picture height too big", GLM_SETPICTUREHEIGHT, 15, 0, 0},
        {"picture height", GLM_SETPICTUREHEIGHT, 10, 0, 1},
        {"picture height read", GLM_GETPICTUREHEIGHT, 0, 0, 10},
        {"set sel 3", GLM_SETSEL, 3, 1, 0},
        {"row 3 selected", GLM_GETSEL, 3, 0, 1},
        {"select range 1-6", GLM_SELITEMRANGE, 1, MAKELPARAM(1, 6), 0},
        {"selected 7", GLM_GETSELCOUNT, 0, 0, 6},
        {"deselect 2-5", GLM_SELITEMRANGE, 0, MAKELPARAM(2, 5), 0},
        {"row 2 deselected", GLM_GETSEL, 2, 0, 0},
        {"row 5 deselected", GLM_GETSEL, 5, 0, 0},
        {"row 6 kept", GLM_GETSEL, 6, 0, 1},
        {"selected 2", GLM_GETSELCOUNT, 0, 0, 2},
        {"caret", GLM_SETCARETINDEX, 4, MAKELPARAM(0, 1), 0},
        {"caret read", GLM_GETCARETINDEX, 0, 0, 4},
        {"anchor", GLM_SETANCHORINDEX, 2, 0, 0},
        {"anchor read", GLM_GETANCHORINDEX, 0, 0, 2},
        {"top index", GLM_SETTOPINDEX, 0, 0, 0},
        {"top index read", GLM_GETTOPINDEX, 0, 0, 0},
        {"item from point", GLM_ITEMFROMPOINT, MAKEWPARAM(5, 3 * 14 + 2), 0, 3},
        {"item from point below", GLM_ITEMFROMPOINT, MAKEWPARAM(5, 190), 0, -1},
        {"item from point above", GLM_ITEMFROMPOINT, MAKEWPARAM(5, static_cast<WORD>(-20)), 0, -1},
        {"extent", GLM_SETHORIZONTALEXTENT, 500, 0, 0},
        {"extent read", GLM_GETHORIZONTALEXTENT, 0, 0, 500},
        {"column line", GLM_SETCOLUMNLINE, 7, 0, 1},
        {"column line unknown", GLM_SETCOLUMNLINE, 70, 0, 0},
        {"insert", GLM_INSERTITEM, 1, reinterpret_cast<LPARAM>("Inserted"), 1},
        {"delete", GLM_DELETEITEM, 1, 0, 8},
        {"delete unknown", GLM_DELETEITEM, 8, 0, -1},
        {"add items", GLM_ADDITEMS, reinterpret_cast<WPARAM>(extra), 2, 1},
        {"count after", GLM_GETCOUNT, 0, 0, 10},
        {"repaint", GLM_REPAINT, 0, 0, 0},
        {"delete all", GLM_DELETEALLITEMS, 0, 0, 0},
        {"count none", GLM_GETCOUNT, 0, 0, 0},
        {"reset", GLM_RESET, 0, 0, 0},
        {"no columns", GLM_GETCOLUMNWIDTH, 7, 0, -1},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendMessageA(w, c.message, c.wParam, c.lParam), c.expected);
        // Checked inside the loop, directly after its own message, because a table entry can
        // compare only the returned number and not the text in the buffer.
        if (c.message == GLM_GETLABEL) {
            EXPECT_STREQ(label, "Delta");
        }
        // Reads the bytes back at once, since later cases delete the rows. The high word of wParam
        // gave the size, 8 bytes for two ints.
        if (c.message == GLM_SETITEMDATA) {
            int back[2] = {0, 0};
            EXPECT_EQ(SendMessageA(w, GLM_GETITEMDATA, 5, reinterpret_cast<LPARAM>(back)), 1);
            EXPECT_EQ(back[1], 22);
        }
    }
}

TEST_F(GraphicListTest, PictureWidthShrinksInNarrowControl) {
    CGraphicListBox *box = Make(GLS_PICTURE, 60, 80);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->SendMessage(GLM_SETPICTUREWIDTH, 40, 0), 1);
    RECT client;
    GetClientRect(*box, &client);
    // The columns take 32 pixels and 4 more are kept free; the picture gets what remains. A client
    // area 56 wide would leave 20 of the 40 asked for. Setting the width still succeeds, because
    // only the effective width shrinks.
    const int expected = client.right - 32 - 4;
    EXPECT_EQ(box->SendMessage(GLM_GETPICTUREWIDTH, 0, 0), expected > 0 ? expected : 0);
    EXPECT_LT(box->SendMessage(GLM_GETPICTUREWIDTH, 0, 0), 40);
    // At 20 pixels the columns alone do not fit, so the difference is negative and the width must
    // stop at 0. The resize has to trigger the new calculation by itself.
    SetWindowPos(*box, nullptr, 0, 0, 20, 80, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(box->SendMessage(GLM_GETPICTUREWIDTH, 0, 0), 0);
}

// Rows in four styles, captured for the layout model in fixtures/glist_layout.py.
TEST_F(GraphicListTest, RowsInFourStylesMatchTheLayoutModel) {
    const char *binary = getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const std::string dir = std::string(binary) + "/testwork/glistbox_test";
    // The layout checker gets its input from this file: first the two system colours, then a line
    // for each picture. The folder must exist already, because fopen does not create it.
    FILE *params = fopen((dir + "/rows.txt").c_str(), "w");
    ASSERT_NE(params, nullptr);
    // A COLORREF keeps blue in the high byte and red in the low one, so the hexadecimal text reads
    // blue, green, red. Pure red would print as 0000ff.
    fprintf(params, "highlight %06lx window %06lx\n", GetSysColor(COLOR_HIGHLIGHT),
            GetSysColor(COLOR_WINDOW));
    const DWORD styles[] = {0x002, 0x010, 0x020, 0x040};
    for (DWORD style : styles) {
        SCOPED_TRACE(style);
        CGraphicListBox *box = Make(style | GLS_PICTURE, 260, 60, false);
        ASSERT_TRUE(box);
        ASSERT_EQ(box->SetColumns(kKeys, 2, kBitmaps, kWidths, 1), 1);
        const int textWidths[] = {40};
        const char *const defaults[] = {"T"};
        ASSERT_EQ(box->SetTextColumns(1, textWidths, defaults), 1);
        for (int i = 0; i < 3; i++) ASSERT_GE(box->AddItem(kLabels[i]), 0);
        // Row 1 is selected to match the fixed "selected 1" in the parameter line, so that the
        // picture holds both a highlighted row and plain ones.
        box->SetCurSel(1);
        box->SendMessage(GLM_REPAINT, 0, 0);
        Pump(dialog_);
        RECT client;
        GetClientRect(*box, &client);
        testsupport::DibSurface shot(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(*box, shot));
        char name[64];
        snprintf(name, sizeof name, "rows_%03lx.bmp", style);
        ASSERT_TRUE(shot.saveBmp(dir + "/" + name));
        // Most of these numbers are literals that repeat the set-up above: a change to kWidths,
        // textWidths or the selected row must be made here too. No call in this test sets the
        // picture sizes 15 and 12, so they have to agree with the control's defaults.
        fprintf(params,
                "%s style %lu width %ld height %ld item %d left 16 right 16 text 40 picture 15 pheight 12 "
                "selected 1\n",
                name, style | GLS_PICTURE, client.right, client.bottom, 14);
        // Each list sits at the same place in the dialog, so the old one must go before the next
        // is made and captured.
        DestroyWindow(*box);
    }
    fclose(params);
}

TEST_F(GraphicListTest, CellClickNotifiesWithoutChangingSelection) {
    CGraphicListBox *box = Make(GLS_DRAGROWS);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->SetColumnExclusive(8), 1);
    ASSERT_EQ(box->AddItems(kLabels, 8), 1);
    Pump(dialog_);
    host_.log.clear();
    Click(*box, {8, 2 * 14 + 7});
    // Waits until both notifications have come, then pumps a little longer so that an unwanted
    // third one would also be in the log when the exact sequence is compared.
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return host_.log.size() >= 2; }));
    Pump(dialog_, 50);
    ASSERT_EQ(host_.Codes(), (std::vector<int>{GLN_CELLCHANGE, GLN_CELLCHANGED}));
    EXPECT_EQ(host_.log[0].item, 2);
    EXPECT_EQ(host_.log[0].key, 7);
    // The cell started on, so the value in the notification is the new state, 0, and not the one
    // being left.
    EXPECT_EQ(host_.log[0].value, 0);
    EXPECT_EQ(box->GetCurSel(), 0);
    EXPECT_EQ(box->GetCellValue(7, 2), 0);
    // The exclusive cell of another row moves the on state there.
    host_.log.clear();
    // x 24 lies in the second column, from 16 to 31, and y 63 in row 4. Row 0 held the on state of
    // this exclusive column, so one click must change two rows.
    Click(*box, {24, 4 * 14 + 7});
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return host_.log.size() >= 2; }));
    EXPECT_EQ(host_.log[1].code, GLN_CELLCHANGED);
    EXPECT_EQ(host_.log[1].value, 1);
    EXPECT_EQ(box->GetCellValue(8, 0), 0);
    EXPECT_EQ(box->GetCellValue(8, 4), 1);
    EXPECT_EQ(box->GetCurSel(), 0);
    // A disabled cell does nothing.
    host_.log.clear();
    // Nothing can be awaited when no notification is expected, so this part pumps for a fixed time
    // before it looks at the empty log.
    box->SetCellEnabled(7, 5, FALSE);
    Click(*box, {8, 5 * 14 + 7});
    Pump(dialog_, 50);
    EXPECT_TRUE(host_.log.empty());
    EXPECT_EQ(box->GetCellValue(7, 5), 1);
}

// The same drag runs twice, first allowed and then refused by the parent. Both rounds must start
// from the same order with row 0 selected, which is why the first one restores the list at its
// end.
TEST_F(GraphicListTest, DraggingARowThreeDownMovesItUnlessRefused) {
    CGraphicListBox *box = Make(GLS_DRAGROWS);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 8), 1);
    Pump(dialog_);
    for (int refused = 0; refused < 2; refused++) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        host_.log.clear();
        host_.refuse = refused ? GLN_MOVEITEM : 0;
        const std::vector<std::string> before = Labels(box);
        // Each round presses elsewhere, so that no press makes a double click.
        POINT p = LabelPoint(0, 40 * refused);
        ASSERT_TRUE(controlhost::Foreground(dialog_));
        ASSERT_TRUE(MoveTo(*box, p.x, p.y));
        Button(true);
        Pump(dialog_, 30);
        // The pointer goes down one row at a time with a pump after each step, so that the list
        // handles a move over every row on the way, as in a drag by hand.
        for (int row = 1; row <= 3; row++) {
            p = LabelPoint(row);
            ASSERT_TRUE(MoveTo(*box, p.x, p.y));
            Pump(dialog_, 30);
        }
        Button(false);
        ASSERT_TRUE(PumpUntil(dialog_, [&] {
            for (const Record &r : host_.log)
                if (r.code == GLN_MOVEITEM) return true;
            return false;
        }));
        Pump(dialog_, 30);
        const Record *move = nullptr;
        for (const Record &r : host_.log)
            if (r.code == GLN_MOVEITEM) move = &r;
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->item, 0);
        EXPECT_EQ(move->target, 3);
        // The target is the row's index after the move. With target 3, Alpha is taken out first
        // and put in at 3, giving Bravo, Charlie, Delta, Alpha, Echo and so on. A refusal must
        // leave the order as it was.
        std::vector<std::string> expected = before;
        if (!refused) {
            expected.erase(expected.begin());
            expected.insert(expected.begin() + 3, before[0]);
        }
        EXPECT_EQ(Labels(box), expected);
        // The selection follows the moved row to its new place; after a refusal it remains on row
        // 0, where the press put it.
        EXPECT_EQ(box->GetCurSel(), refused ? 0 : 3);
        if (!refused) {
            // Put the first row back for the refused round.
            box->RemoveItem(3);
            box->InsertItem(before[0].c_str(), 0);
            box->SetCurSel(0);
        }
    }
}

TEST_F(GraphicListTest, SecondClickOnCaretLabelEditsIt) {
    CGraphicListBox *box = Make(GLS_EDITLABELS);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 8), 1);
    Pump(dialog_);
    Click(*box, LabelPoint(1));
    EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);  // the first click selects
    Click(*box, LabelPoint(1, 40));                       // elsewhere: not a double click
    HWND edit = GetDlgItem(*box, GLIST_EDIT_ID);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(box->Editor().m_item, 1);
    ASSERT_TRUE(controlhost::Foreground(dialog_));
    // Tapped keys go to the window that has the focus, so the typing below means something only if
    // the editor took it when it opened.
    ASSERT_EQ(GetFocus(), edit);
    // 40 typed characters: the parent refuses first, the editor stays open.
    for (int i = 0; i < 40; i++) controlhost::Tap(dialog_, static_cast<WORD>('A' + i % 26));
    host_.log.clear();
    host_.refuse = GLN_ENDLABELEDIT;
    controlhost::Tap(dialog_, VK_RETURN);
    ASSERT_EQ(host_.Codes(), std::vector<int>{GLN_ENDLABELEDIT});
    // The editor takes 31 of the 40 typed characters, one fewer than the 32 a label added by code
    // can hold.
    EXPECT_EQ(host_.log[0].text.size(), 31u);
    EXPECT_NE(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    char label[40];
    box->GetLabel(1, label, sizeof label);
    EXPECT_STREQ(label, "Bravo");
    // Esc goes to the dialog as IDCANCEL and leaves the editor.
    controlhost::Tap(dialog_, VK_ESCAPE);
    EXPECT_EQ(host_.cancels, 1);
    EXPECT_NE(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    host_.refuse = 0;
    controlhost::Tap(dialog_, VK_RETURN);
    EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    box->GetLabel(1, label, sizeof label);
    // The refused text was still in the editor, so a second Return stores it without typing again.
    // The 31 characters are a to z, 26 of them, followed by a to e.
    EXPECT_EQ(std::string(label), std::string("abcdefghijklmnopqrstuvwxyzabcde"));
}

TEST_F(GraphicListTest, ParentRewritingTheBufferIsTerminated) {
    CGraphicListBox *box = Make(GLS_EDITLABELS);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 3), 1);
    // Unchanged text closes without asking.
    ASSERT_EQ(box->SendMessage(GLM_EDITLABEL, 2, 0), 1);
    HWND edit = GetDlgItem(*box, GLIST_EDIT_ID);
    ASSERT_NE(edit, nullptr);
    host_.log.clear();
    // The key is sent straight to the edit window, past the dialog's keyboard handling, so the
    // editor's own reaction to Return is tested without real input.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(host_.log.empty());
    EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    // Fills the 32 byte buffer to the end with no terminator. The control has to put one in the
    // last byte, so 31 letters remain in the label.
    static const char full[32] = {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z',
                                  'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z',
                                  'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
    host_.rewrite = full;
    ASSERT_EQ(box->EditLabel(2), 1);
    edit = GetDlgItem(*box, GLIST_EDIT_ID);
    SetWindowTextA(edit, "typed");
    // Text set from code does not count as typed, and an editor without the modified flag closes
    // without asking the parent. The flag is set by hand here and in the later tests for that
    // reason.
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    char label[40];
    EXPECT_EQ(box->GetLabel(2, label, sizeof label), 31);
    EXPECT_EQ(std::string(label), std::string(31, 'Z'));
    EXPECT_EQ(box->EditLabel(9), 0);
    // Editing another item drops the open editor's text without asking; so does the
    // list's destruction.
    host_.rewrite = nullptr;
    ASSERT_EQ(box->EditLabel(0), 1);
    edit = GetDlgItem(*box, GLIST_EDIT_ID);
    // With the focus in the editor, opening another one also takes the focus away, which would
    // normally store the text. The test shows that this route does not ask the parent either.
    SetFocus(edit);
    SetWindowTextA(edit, "dropped");
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    host_.log.clear();
    ASSERT_EQ(box->EditLabel(1), 1);
    EXPECT_EQ(box->Editor().m_item, 1);
    edit = GetDlgItem(*box, GLIST_EDIT_ID);
    SetFocus(edit);
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    // The list object deletes itself with its window, so box must not be used after this line. The
    // log belongs to the host and can still be read.
    DestroyWindow(*box);
    for (const Record &r : host_.log) EXPECT_NE(r.code, GLN_ENDLABELEDIT);
}

TEST_F(GraphicListTest, PictureClickAndPressWhileEditing) {
    CGraphicListBox *box = Make(GLS_EDITLABELS | GLS_PICTURE | GLS_PICTURELINE);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 4), 1);
    Pump(dialog_);
    const GraphicListLayout lay = box->Layout();
    // A release inside the picture box tells the parent, for the caret row.
    host_.log.clear();
    // The position comes from the control's own layout, halfway across the picture, so it holds
    // when the widths change. y 35 is the middle of row 2.
    Click(*box, {lay.labelEnd + 3 + lay.P / 2, 2 * 14 + 7});
    ASSERT_TRUE(PumpUntil(
        dialog_, [&] { return !host_.Codes().empty() && host_.log.back().code == GLN_PICTURECLICK; }));
    EXPECT_EQ(host_.log.back().item, 2);
    EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    // With the editor open, a press on another row first stores the text; a refusal
    // swallows the press.
    ASSERT_EQ(box->EditLabel(1), 1);
    HWND edit = GetDlgItem(*box, GLIST_EDIT_ID);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Changed");
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    host_.log.clear();
    host_.refuse = GLN_ENDLABELEDIT;
    Click(*box, LabelPoint(3));
    EXPECT_EQ(host_.Codes(), std::vector<int>{GLN_ENDLABELEDIT});
    // The click before had chosen row 2, so a selection of 1 shows two things: opening the editor
    // selects the row it edits, and the refused press did not reach row 3.
    EXPECT_EQ(box->GetCurSel(), 1);
    EXPECT_NE(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    host_.refuse = 0;
    // Pressing 30 pixels away from the last click keeps the two from counting as a double click.
    Click(*box, LabelPoint(3, 30));
    EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
    EXPECT_EQ(box->GetCurSel(), 3);
    char label[40];
    box->GetLabel(1, label, sizeof label);
    EXPECT_STREQ(label, "Changed");
}

TEST_F(GraphicListTest, ContextMenuInLabelAreaGoesToParent) {
    CGraphicListBox *box = Make(GLS_EXTENDEDSEL);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 5), 1);
    // Row 3 is selected and the menu is asked for on row 1, so that the selection has to move. A
    // click on a row already selected would not show the change.
    box->SendMessage(LB_SETSEL, TRUE, 3);
    host_.log.clear();
    POINT p = {150, 1 * 14 + 7};
    // WM_CONTEXTMENU carries screen coordinates, so the client point in the label area of row 1 is
    // converted first.
    ClientToScreen(*box, &p);
    EXPECT_EQ(box->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y)), 77);
    // The unselected row became the only selection before the parent heard of it.
    EXPECT_EQ(host_.Codes(), (std::vector<int>{LBN_SELCHANGE, WM_CONTEXTMENU}));
    EXPECT_EQ(box->SendMessage(LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(box->SendMessage(LB_GETSEL, 1, 0), 1);
    // From the keyboard it goes straight on.
    host_.log.clear();
    // An lParam of -1 is how Windows marks a menu opened from the keyboard. There is no point to
    // select a row by, so the selection message must be missing from the log.
    EXPECT_EQ(box->SendMessage(WM_CONTEXTMENU, 0, -1), 77);
    EXPECT_EQ(host_.Codes(), std::vector<int>{WM_CONTEXTMENU});
}

TEST_F(GraphicListTest, ParentSuppliedBitmapsAndBlankCells) {
    CGraphicListBox *box = Make(0, 300, 100, false);
    ASSERT_TRUE(box);
    // A bitmap id of 0 makes the control ask the parent for an image, row by row. The second
    // column uses a resource, to show that a missing image does not shift its neighbour.
    const int bitmaps[] = {0, IDB_GLIST_EYE};
    ASSERT_EQ(box->SetColumns(kKeys, 2, bitmaps, kWidths), 1);
    host_.bitmapRow = 0;
    ASSERT_EQ(box->AddItems(kLabels, 2), 1);
    box->SendMessage(GLM_REPAINT, 0, 0);
    Pump(dialog_);
    // Row 1 must have been asked about too: its cell is blank because the parent supplied nothing,
    // not because the question was left out.
    EXPECT_NE(std::find(host_.bitmapAsks.begin(), host_.bitmapAsks.end(), 1), host_.bitmapAsks.end());
    RECT client;
    GetClientRect(*box, &client);
    testsupport::DibSurface shot(client.right, client.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(*box, shot));
    // The image is 10 wide and one state is 8 high, half of the 16 row bitmap. Centred in a cell
    // of 16 by 14 it starts at 3, 3 and ends before 13, 11, which makes 80 red pixels.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Row 0: the parent's red image centred in its 16 pixels; row 1: a blank cell.
    EXPECT_EQ(shot.count(RGB(255, 0, 0), 3, 3, 13, 11), 80);
    EXPECT_EQ(shot.count(RGB(255, 0, 0), 0, 14, 16, 28), 0);
    EXPECT_EQ(shot.count(window, 0, 14, 16, 28), 16 * 14);
    // The next column is drawn at its usual place in both rows.
    for (int row = 0; row < 2; row++) EXPECT_LT(shot.count(window, 16, row * 14, 32, row * 14 + 14), 16 * 14);
}

TEST_F(GraphicListTest, FocusLeavingTheEditorStoresUnlessRefused) {
    CGraphicListBox *box = Make(GLS_EDITLABELS);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 3), 1);
    HWND other = Add("EDIT", 200, 0, 10, 250, 80, 20);
    ASSERT_NE(other, nullptr);
    // The refused round comes first on purpose: it leaves the editor open, and the second round
    // goes on with that same editor. That is why the editor is opened only if there is none.
    for (int refused = 1; refused >= 0; refused--) {
        SCOPED_TRACE(refused);
        if (GetDlgItem(*box, GLIST_EDIT_ID) == nullptr) {
            ASSERT_EQ(box->EditLabel(0), 1);
        }
        HWND edit = GetDlgItem(*box, GLIST_EDIT_ID);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        SetWindowTextA(edit, refused ? "Refused" : "Kept");
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
        host_.refuse = refused ? GLN_ENDLABELEDIT : 0;
        host_.log.clear();
        // SetFocus sends the focus messages before it returns, so the log and the editor can be
        // checked at once without pumping. A refusal keeps the editor open but does not pull the
        // focus back.
        SetFocus(other);
        EXPECT_EQ(host_.Codes(), std::vector<int>{GLN_ENDLABELEDIT});
        EXPECT_EQ(GetDlgItem(*box, GLIST_EDIT_ID) != nullptr, refused == 1);
        EXPECT_EQ(GetFocus(), other);
        char label[40];
        box->GetLabel(0, label, sizeof label);
        EXPECT_STREQ(label, refused ? "Alpha" : "Kept");
    }
    // Focus going to the list itself does not commit.
    ASSERT_EQ(box->EditLabel(1), 1);
    HWND edit = GetDlgItem(*box, GLIST_EDIT_ID);
    SetFocus(edit);
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    host_.log.clear();
    SetFocus(*box);
    EXPECT_TRUE(host_.log.empty());
    EXPECT_NE(GetDlgItem(*box, GLIST_EDIT_ID), nullptr);
}

// The states of the menu's commands while it is open, read from a hook.
struct MenuRead {
    HMENU menu = nullptr;
    UINT state[3] = {0, 0, 0};
    bool seen = false;
};
// Global because a hook procedure is called by Windows with no pointer to the test. Each test
// resets it before opening a menu; otherwise seen stays true, and the hook neither reads nor
// closes the next menu.
MenuRead g_menuRead;

// Sees messages sent to windows of this thread while the menu runs its own loop. WM_INITMENUPOPUP
// gives the menu handle; the first WM_ENTERIDLE after it means the menu is up and waiting, so its
// items have their final state and can be read.
LRESULT CALLBACK MenuHook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT *m = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && m->message == WM_INITMENUPOPUP)
        g_menuRead.menu = reinterpret_cast<HMENU>(m->wParam);
    if (code == HC_ACTION && m->message == WM_ENTERIDLE && m->wParam == MSGF_MENU && g_menuRead.menu &&
        !g_menuRead.seen) {
        // Relies on the three command ids being consecutive, starting at GLIST_CMD_TOGGLE. An item
        // that is not in the menu reads as -1 converted to UINT.
        for (int i = 0; i < 3; i++)
            g_menuRead.state[i] = GetMenuState(g_menuRead.menu, GLIST_CMD_TOGGLE + i, MF_BYCOMMAND);
        g_menuRead.seen = true;
        // Closes the menu without choosing a command. Without this, the send that opened the menu
        // would not return until somebody used the mouse or keyboard.
        EndMenu();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A cell's situation and what the menu should show for it. The rules behind the rows: toggle is
// grayed for a disabled cell or an exclusive one that is on, the whole column command for a
// disabled cell or an exclusive column, and the command for selected rows exists only with
// multiple selection.
struct MenuCase {
    const char *name;
    DWORD style;
    bool exclusive, enabled, on, selected;
    int toggle, all, selectedCmd;  // 1 grayed, 0 enabled, -1 absent
};

TEST_F(GraphicListTest, CellMenuGraysByTheRules) {
    const MenuCase cases[] = {
        {"plain", 0, false, true, true, false, 0, 0, -1},
        {"disabled", 0, false, false, true, false, 1, 1, -1},
        {"exclusive on", 0, true, true, true, false, 1, 1, -1},
        {"exclusive off", 0, true, true, false, false, 0, 1, -1},
        {"multi unselected", GLS_MULTIPLESEL, false, true, true, false, 0, 0, 1},
        {"multi selected", GLS_MULTIPLESEL, false, true, true, true, 0, 0, 0},
        {"extended selected exclusive", GLS_EXTENDEDSEL, true, true, false, true, 0, 1, 1},
        {"multi selected disabled", GLS_MULTIPLESEL, false, false, false, true, 1, 1, 1},
    };
    // The hook is limited to this thread, so it needs no module handle. It must be in place before
    // the menu is opened, because the call that opens it returns only after the hook has closed
    // it.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MenuHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        CGraphicListBox *box = Make(c.style);
        ASSERT_TRUE(box);
        if (c.exclusive) box->SetColumnExclusive(7);
        ASSERT_EQ(box->AddItems(kLabels, 3), 1);
        // Sets the cell off first and then to the wanted state. In an exclusive column row 0 holds
        // the on state at the start, so setting row 1 on moves it there, and the "off" case leaves
        // row 1 off.
        box->SetCellValue(7, 1, 0);
        box->SetCellValue(7, 1, c.on ? 1 : 0);
        box->SetCellEnabled(7, 1, c.enabled);
        // LB_SETSEL works only in lists with multiple selection; the cases with style 0 are single
        // selection and skip it.
        if (c.style) box->SendMessage(LB_SETSEL, c.selected, 1);
        g_menuRead = MenuRead();
        POINT p = {8, 14 + 7};
        ClientToScreen(*box, &p);
        box->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box->GetSafeHwnd()), MAKELPARAM(p.x, p.y));
        ASSERT_TRUE(g_menuRead.seen);
        const int want[3] = {c.toggle, c.all, c.selectedCmd};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            if (want[i] < 0)
                EXPECT_EQ(g_menuRead.state[i], static_cast<UINT>(-1));
            else
                EXPECT_EQ((g_menuRead.state[i] & MF_GRAYED) != 0, want[i] == 1) << g_menuRead.state[i];
        }
        DestroyWindow(*box);
        Pump(dialog_);
    }
    UnhookWindowsHookEx(hook);
}

// The menu is opened once only to record which cell it belongs to, then the commands are sent
// directly. Each command asks the parent once for the whole change and reports once after it, not
// once for each row.
TEST_F(GraphicListTest, MenuCommandsAskTheParent) {
    CGraphicListBox *box = Make(GLS_MULTIPLESEL);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->AddItems(kLabels, 4), 1);
    box->SetCellEnabled(7, 3, FALSE);
    box->SendMessage(LB_SETSEL, TRUE, 2);
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MenuHook, nullptr, GetCurrentThreadId());
    POINT p = {8, 7};
    ClientToScreen(*box, &p);
    g_menuRead = MenuRead();
    box->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y));  // sets the menu point on row 0
    UnhookWindowsHookEx(hook);
    host_.log.clear();
    host_.refuse = GLN_CELLCHANGE;
    box->SendMessage(WM_COMMAND, GLIST_CMD_ALL, 0);
    EXPECT_EQ(host_.Codes(), std::vector<int>{GLN_CELLCHANGE});
    // The item is -1 because the command concerns the column and not one row.
    EXPECT_EQ(host_.log[0].item, -1);
    EXPECT_EQ(box->GetCellValue(7, 1), 1);
    host_.refuse = 0;
    host_.log.clear();
    // The clicked cell decides the new value: row 0 is on, so the column goes off. Row 1 follows
    // it, while the disabled cell in row 3 stays on.
    box->SendMessage(WM_COMMAND, GLIST_CMD_ALL, 0);
    EXPECT_EQ(host_.Codes(), (std::vector<int>{GLN_CELLCHANGE, GLN_CELLCHANGED}));
    EXPECT_EQ(box->GetCellValue(7, 1), 0);
    EXPECT_EQ(box->GetCellValue(7, 3), 1);  // disabled: kept
    host_.log.clear();
    // Row 0 is only where the value comes from. The rows changed are the selected ones, here row
    // 2, so row 1 remains off although it is in the same column.
    box->SendMessage(WM_COMMAND, GLIST_CMD_SELECTED, 0);  // row 0 is off now: v = 1
    EXPECT_EQ(host_.Codes(), (std::vector<int>{GLN_SELECTEDCOLUMNCHANGING, GLN_SELECTEDCOLUMNCHANGED}));
    EXPECT_EQ(box->GetCellValue(7, 2), 1);
    EXPECT_EQ(box->GetCellValue(7, 1), 0);
}

}  // namespace
