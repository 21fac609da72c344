// Product dialogs, sheets and pages: the context-help mark and system-menu item, the
// child found under a point, context menus chosen by control id (with the control-help
// item added), the help calls driven by the help maps of the resource library, the
// sheet's Help button giving the active page's help, and a sheet laid out by a frame
// template.
//
// The test resource library wtestres.dll stands for the resource library: it holds
// the templates, the help maps (type 0x1000), the context menus and the texts. Help
// calls are recorded through the services' help seam; menus are ended by a timer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/framework/wprod.h"
#include "ui/framework/tests/wtest_ids.h"
#include "ui/framework/tests/wtestlib.h"

// Rectangles in failure messages.
inline void PrintTo(const CRect &rc, std::ostream *os) {
    *os << "(" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << ")";
}

namespace {

class ProdTestApp : public CWinApp {
public:
    // The application object is defined ahead of g_env, whose initialiser takes its address for
    // the library environment.
    ProdTestApp() : CWinApp("WProd Test") {}
};
ProdTestApp theApp;

using wtest::g_helpCalls;
using wtest::HelpCall;

::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new wtest::LibraryEnvironment(&theApp, "product.hlp"));

// Menus -------------------------------------------------------------------------------------------

struct MenuItem {
    UINT id;
    std::string text;
    bool separator;
};
// What the last request showed: shown counts the menus that opened, while items holds the entries
// of the latest one only.
struct MenuSeen {
    int shown = 0;
    std::vector<MenuItem> items;
} g_menu;
// Zero means that no timer is running; NoteMenu and StopMenuTimer both rely on this.
UINT_PTR g_endTimer = 0;

// A menu runs its own message loop, which still dispatches timer messages, so this callback can
// close it from inside.
void CALLBACK EndMenuProc(HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); }

// Notes a menu that is about to show and ends it shortly (again and again until the
// request returns, so a menu cannot hang the run).
void NoteMenu(HMENU hMenu) {
    ++g_menu.shown;
    g_menu.items.clear();
    for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
        // The structure is set up anew for each item because GetMenuItemInfo overwrites cch with
        // the text length. A cleared buffer also leaves a separator with empty text.
        MENUITEMINFOA mii = {};
        char sz[64] = "";
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mii.dwTypeData = sz;
        mii.cch = sizeof(sz);
        ::GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &mii);
        g_menu.items.push_back({mii.wID, sz, (mii.fType & MFT_SEPARATOR) != 0});
    }
    // The timer has no window, so SetTimer ignores the id passed and returns a new one, which must
    // be kept for KillTimer. The zero test prevents a second timer when another menu opens in the
    // same request.
    if (g_endTimer == 0) g_endTimer = ::SetTimer(nullptr, 0, 30, EndMenuProc);
}
void StopMenuTimer() {
    if (g_endTimer != 0) ::KillTimer(nullptr, g_endTimer);
    g_endTimer = 0;
}

// Sends a context-help request the way the system does and returns its answer.
LRESULT Request(CWnd *pWnd, HWND hWndRequest, LPARAM lPoint) {
    // Starting from an empty record lets the caller see this request alone. SendMessage returns
    // after the menu has closed, so the timer can be stopped right after it.
    g_menu = MenuSeen();
    LRESULT lResult = pWnd->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWndRequest), lPoint);
    StopMenuTimer();
    return lResult;
}

LPARAM CentreOf(HWND hWnd) {
    RECT rc;
    ::GetWindowRect(hWnd, &rc);
    // The centre is in screen coordinates packed into two 16-bit halves. Edges 100 and 180 give
    // 140; a negative value survives only if the reader takes the half as signed.
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// The arguments of the latest OnCustomizeHelpMenu call, with the number of calls, so that a test
// can tell a call not made from one made with zeros.
struct Customised {
    int calls = 0;
    int x = 0, y = 0, id = 0;
    int items = 0;
};

// The menu is looked at as it opens, through the window it belongs to.
template <class Base>
class CWatched : public Base {
public:
    using Base::Base;
    Customised customised;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The message arrives before the popup is displayed, with the menu handle in wParam, so
        // the items are read in the state in which the user would see them.
        if (message == WM_INITMENUPOPUP) NoteMenu(reinterpret_cast<HMENU>(wParam));
        return Base::WindowProc(message, wParam, lParam);
    }
    int OnCustomizeHelpMenu(int x, int y, int nCtrlID, CMenu *pSubMenu) override {
        ++customised.calls;
        customised.x = x;
        customised.y = y;
        customised.id = nCtrlID;
        // The count is taken at the time of the call. The tests compare it with the full expected
        // list, so the separator and the control-help item must already be in the menu by then.
        customised.items = pSubMenu->GetMenuItemCount();
        return 0;
    }
};
using CTestDialog = CWatched<WProdDialog>;
using CTestSheet = CWatched<WProdSheet>;
using CTestPage = CWatched<WProdPage>;

// Each entry pairs a control id with the index of a submenu, and a zero control id ends the table.
// The edit gets submenu 0 and the button submenu 1.
const ContextMenuMap g_table[] = {{IDC_WT_EDIT, 0}, {IDC_WT_BUTTON, 1}, {0, 0}};
// The zero id in the first entry ends the table at once, so the edit's entry behind it has no
// effect and the edit gets only the control-help item.
const ContextMenuMap g_tableStartingWithZero[] = {{0, 0}, {IDC_WT_EDIT, 0}, {0, 0}};

std::vector<UINT> Ids(const std::vector<MenuItem> &items) {
    std::vector<UINT> ids;
    // A separator becomes 0 whatever id it carries, so one plain list can describe both the items
    // and the dividing lines.
    for (const MenuItem &item : items) ids.push_back(item.separator ? 0 : item.id);
    return ids;
}

// The create step -----------------------------------------------------------------------------------------

TEST(ProdCreate, ContextHelpStyleAndSystemMenuItem) {
    // Both settings go through the same checks: the caption mark must be there either way, and
    // only the system-menu item follows the flag.
    for (BOOL bSysMenuHelp : {FALSE, TRUE}) {
        SCOPED_TRACE(bSysMenuHelp ? "with the system-menu item" : "without it");
        CTestDialog dlg(IDD_WT_MAIN, 0, nullptr, bSysMenuHelp);
        ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr));
        EXPECT_TRUE(dlg.GetExStyle() & WS_EX_CONTEXTHELP);
        // FALSE asks for the window's own copy of the system menu; TRUE would reset it to the
        // default and lose an added item.
        HMENU hSys = ::GetSystemMenu(dlg.m_hWnd, FALSE);
        ASSERT_NE(hSys, nullptr);
        char sz[64] = "";
        int nLen = ::GetMenuStringA(hSys, ID_W_SYSMENU_HELP, sz, sizeof(sz), MF_BYCOMMAND);
        // GetMenuString returns 0 when no item has the id, so a positive length stands for the
        // item being present.
        EXPECT_EQ(nLen > 0, bSysMenuHelp == TRUE);
        if (bSysMenuHelp) {
            EXPECT_STREQ(sz, "&Help on this dialog");
        }
        // Before any context-help request the hit window is the dialog itself, with control id 0.
        // Help calls made from the menu at this stage therefore concern the whole dialog.
        EXPECT_EQ(dlg.m_hWndHit, dlg.m_hWnd);
        EXPECT_EQ(dlg.m_nHitCtrlID, 0);
        // The class library's command-help request is taken.
        EXPECT_EQ(dlg.SendMessage(WM_COMMANDHELP, 0, 0), TRUE);
        dlg.DestroyWindow();

        // The page is declared before the sheet that refers to it, so it is destroyed after the
        // sheet.
        CTestPage page(IDD_WT_PAGE_A);
        CTestSheet sheet("Product", 0, nullptr, bSysMenuHelp);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        EXPECT_TRUE(sheet.GetExStyle() & WS_EX_CONTEXTHELP);
        nLen = ::GetMenuStringA(::GetSystemMenu(sheet.m_hWnd, FALSE), ID_W_SYSMENU_HELP, sz, sizeof(sz),
                                MF_BYCOMMAND);
        EXPECT_EQ(nLen > 0, bSysMenuHelp == TRUE);
        EXPECT_EQ(sheet.SendMessage(WM_COMMANDHELP, 0, 0), TRUE);
        EXPECT_EQ(page.SendMessage(WM_COMMANDHELP, 0, 0), TRUE);
        // Pages have no window frame of their own: no mark.
        EXPECT_FALSE(page.GetExStyle() & WS_EX_CONTEXTHELP);
        // The windows are taken down while both C++ objects still exist.
        sheet.DestroyWindow();
    }
}

// The child under a point -------------------------------------------------------------------------

TEST(ProdChildFromPoint, NearestLeftEdgeWinsAndALaterChildWinsATie) {
    CTestDialog dlg(IDD_WT_MAIN);
    ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr));
    HWND hGroup = ::GetDlgItem(dlg.m_hWnd, IDC_WT_GROUP);
    HWND hInside = ::GetDlgItem(dlg.m_hWnd, IDC_WT_INGROUP);
    RECT rcGroup, rcInside;
    ::GetWindowRect(hGroup, &rcGroup);
    ::GetWindowRect(hInside, &rcInside);
    // The first point lies in both the group box and the control within it; the control wins
    // because its left edge is nearer. The second is 3 pixels inside the group's lower left
    // corner, and the third is just outside that corner.
    struct Case {
        const char *label;
        int x, y;
        HWND expect;
    } cases[] = {
        {"a control inside a group box", (rcInside.left + rcInside.right) / 2,
         (rcInside.top + rcInside.bottom) / 2, hInside},
        {"the group box's empty part", rcGroup.left + 3, rcGroup.bottom - 3, hGroup},
        {"no child", rcGroup.left - 3, rcGroup.bottom + 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CWnd *pChild = WChildFromPoint(&dlg, c.x, c.y);
        // The result may be null, so handles are compared and a null child is matched with a null
        // handle.
        EXPECT_EQ(pChild != nullptr ? pChild->m_hWnd : nullptr, c.expect);
    }
    EXPECT_EQ(WChildFromPoint(nullptr, 0, 0), nullptr);

    // Two children with the same left edge over one point: the later one in the walk.
    RECT rcClient;
    ::GetClientRect(dlg.m_hWnd, &rcClient);
    // With a client width of 300 both children start at x = 260; one reaches to 290 and the other
    // to 280. The point tested, 5 pixels in from their corner, lies in both. Neither has
    // WS_VISIBLE, so a hidden child counts too.
    int x = rcClient.right - 40, y = 2;
    HWND h1 =
        ::CreateWindowExA(0, "STATIC", "", WS_CHILD, x, y, 30, 10, dlg.m_hWnd, nullptr, nullptr, nullptr);
    HWND h2 =
        ::CreateWindowExA(0, "STATIC", "", WS_CHILD, x, y, 20, 10, dlg.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h1 && h2);
    // The walk itself decides which of the two comes later, so the test does not depend on where
    // Windows puts a new sibling in the order.
    HWND hLater = nullptr;
    for (HWND h = ::GetWindow(dlg.m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        if (h == h1 || h == h2) hLater = h;
    // WChildFromPoint is given screen coordinates, as in the cases above, so the client point has
    // to be converted.
    POINT pt = {x + 5, y + 5};
    ::ClientToScreen(dlg.m_hWnd, &pt);
    CWnd *pChild = WChildFromPoint(&dlg, pt.x, pt.y);
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->m_hWnd, hLater);
    dlg.DestroyWindow();
}

// Context menus -----------------------------------------------------------------------------------

TEST(ProdContextMenu, ChosenByControlIdWithTheControlHelpItem) {
    // In these lists 0 stands for a separator, as Ids reports it. A submenu from the table is
    // followed by a separator and the control-help item; without a submenu the item stands alone,
    // with no separator.
    const std::vector<UINT> first = {ID_WT_ITEM_ONE, ID_WT_ITEM_TWO, 0, ID_W_CONTROL_HELP};
    const std::vector<UINT> second = {ID_WT_ITEM_THREE, 0, ID_W_CONTROL_HELP};
    const std::vector<UINT> helpOnly = {ID_W_CONTROL_HELP};
    const std::vector<UINT> none;
    // The first three places send the request for the control's own window. The last two send it
    // for the dialog, which must find the control from the point.
    enum Where { kEdit, kButton, kInside, kGroupFromDialog, kNothingFromDialog };
    struct Case {
        const char *label;
        UINT menu;
        const ContextMenuMap *table;
        Where where;
        // A reference, so the lists above must outlive the table of cases.
        const std::vector<UINT> &expectItems;
        int expectCtrl;
        // The customise call is expected only where a submenu was chosen from the table; a menu
        // with just the control-help item does not trigger it.
        bool expectCustomised;
    } cases[] = {
        {"the edit: submenu 0", IDM_WT_CONTEXT, g_table, kEdit, first, IDC_WT_EDIT, true},
        {"the button: submenu 1", IDM_WT_CONTEXT, g_table, kButton, second, IDC_WT_BUTTON, true},
        {"a control not in the table", IDM_WT_CONTEXT, g_table, kInside, helpOnly, IDC_WT_INGROUP, false},
        {"the dialog over a group box", IDM_WT_CONTEXT, g_table, kGroupFromDialog, helpOnly, IDC_WT_GROUP,
         false},
        {"the dialog over nothing", IDM_WT_CONTEXT, g_table, kNothingFromDialog, none, 0, false},
        {"a table starting with 0", IDM_WT_CONTEXT, g_tableStartingWithZero, kEdit, helpOnly, IDC_WT_EDIT,
         false},
        {"no menu id", 0, g_table, kEdit, helpOnly, IDC_WT_EDIT, false},
        {"no table", IDM_WT_CONTEXT, nullptr, kButton, helpOnly, IDC_WT_BUTTON, false},
        {"a menu the library lacks", 499, g_table, kEdit, none, IDC_WT_EDIT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new dialog for each case, so the hit window and control id of one request cannot pass
        // for the result of the next.
        CTestDialog dlg(IDD_WT_MAIN, c.menu, c.table);
        ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr));
        dlg.ShowWindow(SW_SHOW);
        // The two cases that ask from the dialog keep this handle and change only the point.
        HWND hRequest = dlg.m_hWnd;
        LPARAM lPoint = 0;
        RECT rc;
        switch (c.where) {
            case kEdit:
                hRequest = ::GetDlgItem(dlg.m_hWnd, IDC_WT_EDIT);
                lPoint = CentreOf(hRequest);
                break;
            case kButton:
                hRequest = ::GetDlgItem(dlg.m_hWnd, IDC_WT_BUTTON);
                lPoint = CentreOf(hRequest);
                break;
            case kInside:
                hRequest = ::GetDlgItem(dlg.m_hWnd, IDC_WT_INGROUP);
                lPoint = CentreOf(hRequest);
                break;
            case kGroupFromDialog:
                ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_WT_GROUP), &rc);
                // Three pixels inside the lower left corner, in the part of the group box that no
                // other control covers.
                lPoint = MAKELPARAM(rc.left + 3, rc.bottom - 3);
                break;
            case kNothingFromDialog:
                ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_WT_GROUP), &rc);
                // Three pixels to the right of the group box, where the dialog has no child, so no
                // menu is expected and the control id stays 0.
                lPoint = MAKELPARAM(rc.right + 3, rc.top + 3);
                break;
        }
        // The request is answered with 1 even when no menu opens, as over the empty part of the
        // dialog or with menu id 499, which the library lacks.
        EXPECT_EQ(Request(&dlg, hRequest, lPoint), 1);
        EXPECT_EQ(Ids(g_menu.items), c.expectItems);
        EXPECT_EQ(g_menu.shown, c.expectItems.empty() ? 0 : 1);
        if (!g_menu.items.empty()) {
            EXPECT_EQ(g_menu.items.back().text, "&What's This?");
        }
        EXPECT_EQ(dlg.m_nHitCtrlID, c.expectCtrl);
        EXPECT_EQ(dlg.customised.calls, c.expectCustomised ? 1 : 0);
        if (c.expectCustomised) {
            // The halves are widened as signed values. On a screen to the left of the main one, x
            // = -5 is packed as 65531, and the cast to short brings back -5.
            EXPECT_EQ(dlg.customised.x, static_cast<short>(LOWORD(lPoint)));
            EXPECT_EQ(dlg.customised.y, static_cast<short>(HIWORD(lPoint)));
            EXPECT_EQ(dlg.customised.id, c.expectCtrl);
            EXPECT_EQ(dlg.customised.items, static_cast<int>(c.expectItems.size()));
        }
        if (c.where == kNothingFromDialog) {
            EXPECT_EQ(dlg.m_hWndHit, dlg.m_hWnd);
        }
        dlg.DestroyWindow();
    }
}

TEST(ProdContextMenu, KeyboardRequestOpensAtTheCursor) {
    CTestDialog dlg(IDD_WT_MAIN, IDM_WT_CONTEXT, g_table);
    ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr));
    dlg.ShowWindow(SW_SHOW);
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_WT_EDIT);
    // The position is read before the request and compared afterwards, so the test counts on the
    // cursor staying still in between.
    POINT ptCursor;
    ::GetCursorPos(&ptCursor);
    // An lParam of -1 is how Windows marks a context-menu request made from the keyboard; it is
    // not a point.
    EXPECT_EQ(Request(&dlg, hEdit, -1), 1);
    EXPECT_EQ(g_menu.shown, 1);
    ASSERT_EQ(dlg.customised.calls, 1);
    EXPECT_EQ(dlg.customised.x, ptCursor.x);
    EXPECT_EQ(dlg.customised.y, ptCursor.y);
    dlg.DestroyWindow();
}

TEST(ProdContextMenu, ModalDialogAnswersARequestDuringItsRun) {
    struct CModal : CTestDialog {
        CModal() : CTestDialog(IDD_WT_MAIN, IDM_WT_CONTEXT, g_table) {}
        HWND hEdit = nullptr;
        BOOL OnInitDialog() override {
            CTestDialog::OnInitDialog();
            hEdit = ::GetDlgItem(m_hWnd, IDC_WT_EDIT);
            // Posted, not sent, so that it is handled by the running modal loop after
            // initialisation has finished.
            PostMessage(WM_APP + 1);
            return TRUE;
        }
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_APP + 1) {
                // Shown by now: the request, then the end of the run.
                Request(this, hEdit, CentreOf(hEdit));
                // Request has returned by now, so the menu is closed before the dialog's run is
                // ended.
                EndDialog(IDCANCEL);
                return 0;
            }
            return CTestDialog::WindowProc(message, wParam, lParam);
        }
    } dlg;
    g_menu = MenuSeen();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Ids(g_menu.items), (std::vector<UINT>{ID_WT_ITEM_ONE, ID_WT_ITEM_TWO, 0, ID_W_CONTROL_HELP}));
    EXPECT_EQ(dlg.m_nHitCtrlID, IDC_WT_EDIT);
}

// Help calls --------------------------------------------------------------------------------------

TEST(ProdHelp, HelpMapsWhosePairListDoesNotEndCountAsNone) {
    // The pair list must have its closing zero control id for a map to count. Maps 305 and 306 are
    // in the library but lack a proper list, and they are treated like an id that has no map.
    struct Case {
        const char *label;
        UINT id;
        bool found;
    } cases[] = {
        {"pairs ended by a zero control id", IDD_WT_MAIN, true},
        {"own context, then pairs", IDD_WT_OWNCONTEXT, true},
        {"pairs without an end", 305, false},
        {"own context without a pair list", 306, false},
        {"no such map", IDD_WT_NOHELP, false},
        {"id 0", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WFindHelpMap(c.id) != nullptr, c.found);
    }
}

TEST(ProdHelp, HelpMapsDriveEveryHelpCallOfTheDialog) {
    // A map either starts with its pairs, and then the dialog's template id serves as the help
    // context, or it names its own context first. In both forms the pair list handed on must begin
    // at the edit's entry.
    struct Case {
        const char *label;
        UINT id;
        bool map;
        DWORD ownContext;
        DWORD firstPairCtrl, firstPairContext;
    } cases[] = {
        {"pairs from the first value", IDD_WT_MAIN, true, IDD_WT_MAIN, IDC_WT_EDIT, 7001},
        {"own context in the second value", IDD_WT_OWNCONTEXT, true, WT_CTX_MAIN, IDC_WT_EDIT, 7301},
        {"no help map", IDD_WT_NOHELP, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WFindHelpMap(c.id) != nullptr, c.map);
        CTestDialog dlg(c.id, IDM_WT_CONTEXT, g_table, TRUE);
        ASSERT_TRUE(dlg.Create(c.id, nullptr));
        dlg.ShowWindow(SW_SHOW);
        HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_WT_EDIT);
        // For popup help the data is a pointer to pairs of control id and context id. The fatal
        // check leaves only the lambda, and it keeps a null pointer from being read.
        auto checkPairs = [&](const HelpCall &call) {
            const DWORD *pairs = reinterpret_cast<const DWORD *>(call.data);
            ASSERT_NE(pairs, nullptr);
            EXPECT_EQ(pairs[0], c.firstPairCtrl);
            EXPECT_EQ(pairs[1], c.firstPairContext);
        };

        // WM_HELP: the item's popup help; 0 without a map.
        g_helpCalls.clear();
        // The item handle and the control id both name the edit, as they would when F1 is pressed
        // with the focus there.
        HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, IDC_WT_EDIT, hEdit, 0, {0, 0}};
        EXPECT_EQ(dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), c.map ? 1 : 0);
        ASSERT_EQ(g_helpCalls.size(), c.map ? 1u : 0u);
        if (c.map) {
            // Popup help is asked for the control's window, not for the dialog that received the
            // message.
            EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
            EXPECT_EQ(g_helpCalls[0].file, "product.hlp");
            EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_WM_HELP));
            checkPairs(g_helpCalls[0]);
        }

        // The system-menu item before any request: the dialog's own window and context.
        g_helpCalls.clear();
        dlg.SendMessage(WM_SYSCOMMAND, ID_W_SYSMENU_HELP, 0);
        dlg.SendMessage(WM_COMMAND, ID_W_SYSMENU_HELP, 0);
        // The item is sent once as a system command and once as an ordinary command. Each must
        // give one call, hence two in all, or none without a map.
        ASSERT_EQ(g_helpCalls.size(), c.map ? 2u : 0u);
        for (const HelpCall &call : g_helpCalls) {
            EXPECT_EQ(call.hWnd, dlg.m_hWnd);
            EXPECT_EQ(call.command, static_cast<UINT>(HELP_CONTEXT));
            // With HELP_CONTEXT the data is the context number itself, not a pointer to pairs.
            EXPECT_EQ(call.data, c.ownContext);
        }

        // The Help button (command 9): the button's window, the own context.
        g_helpCalls.clear();
        dlg.SendMessage(WM_COMMAND, IDHELP, 0);
        ASSERT_EQ(g_helpCalls.size(), c.map ? 1u : 0u);
        if (c.map) {
            // The call names the button as its window, while the context is still that of the
            // whole dialog.
            EXPECT_EQ(g_helpCalls[0].hWnd, ::GetDlgItem(dlg.m_hWnd, IDHELP));
            EXPECT_EQ(g_helpCalls[0].data, c.ownContext);
        }

        // A right click on the edit, then its control-help item: the edit's popup help.
        Request(&dlg, hEdit, CentreOf(hEdit));
        // The hit window is recorded even for the dialog without a map, because finding the
        // control and finding its help are separate steps.
        EXPECT_EQ(dlg.m_hWndHit, hEdit);
        // The request above may not count as a help call, so the record starts empty for the
        // command that follows.
        g_helpCalls.clear();
        dlg.SendMessage(WM_COMMAND, ID_W_CONTROL_HELP, 0);
        ASSERT_EQ(g_helpCalls.size(), c.map ? 1u : 0u);
        if (c.map) {
            EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
            EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_WM_HELP));
            checkPairs(g_helpCalls[0]);
        }
        // The system-menu item now names the hit window.
        g_helpCalls.clear();
        dlg.SendMessage(WM_COMMAND, ID_W_SYSMENU_HELP, 0);
        if (c.map) {
            ASSERT_EQ(g_helpCalls.size(), 1u);
            // The hit window outlasts the request, so a later system-menu help call uses the edit
            // and not the dialog as its window.
            EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
        }
        dlg.DestroyWindow();
    }
}

TEST(ProdHelp, SheetHelpButtonGivesTheActivePagesHelp) {
    // The pages are declared before the sheet, so they outlive it. Only page A gets a context menu
    // and a table.
    CTestPage a(IDD_WT_PAGE_A, IDM_WT_CONTEXT, g_table);
    CTestPage b(IDD_WT_PAGE_B);
    CTestSheet sheet("Product");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    ASSERT_TRUE(sheet.Create());
    sheet.ShowWindow(SW_SHOW);
    HWND hHelpButton = ::GetDlgItem(sheet.m_hWnd, CLS_ID_SHEET_HELP);
    ASSERT_NE(hHelpButton, nullptr);
    struct Case {
        const char *label;
        int page;
        DWORD expect;
    } cases[] = {{"page A: its template id", 0, IDD_WT_PAGE_A}, {"page B: its map's own context", 1, 7210}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(sheet.SetActivePage(c.page));
        g_helpCalls.clear();
        sheet.SendMessage(WM_COMMAND, CLS_ID_SHEET_HELP, 0);
        ASSERT_EQ(g_helpCalls.size(), 1u);
        // The window in the call is the sheet's own Help button, while the context comes from
        // whichever page is active.
        EXPECT_EQ(g_helpCalls[0].hWnd, hHelpButton);
        EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(g_helpCalls[0].data, c.expect);
    }
    // Without a frame template the sheet has no help map of its own.
    g_helpCalls.clear();
    HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, 0, sheet.m_hWnd, 0, {0, 0}};
    // The answer 0 together with an empty record shows that the sheet does not borrow the active
    // page's map for WM_HELP.
    EXPECT_EQ(sheet.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_TRUE(g_helpCalls.empty());

    // The page's own context menu and control help.
    ASSERT_TRUE(sheet.SetActivePage(0));
    HWND hEdit = ::GetDlgItem(a.m_hWnd, IDC_WT_EDIT);
    EXPECT_EQ(Request(&a, hEdit, CentreOf(hEdit)), 1);
    EXPECT_EQ(Ids(g_menu.items), (std::vector<UINT>{ID_WT_ITEM_ONE, ID_WT_ITEM_TWO, 0, ID_W_CONTROL_HELP}));
    EXPECT_EQ(a.m_nHitCtrlID, IDC_WT_EDIT);
    g_helpCalls.clear();
    a.SendMessage(WM_COMMAND, ID_W_CONTROL_HELP, 0);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_WM_HELP));
    // Index 1 is the context half of the first pair, so the value must come from page A's map.
    EXPECT_EQ(reinterpret_cast<const DWORD *>(g_helpCalls[0].data)[1], 7201u);
    // WM_HELP on the page: its own map, not the page base's context help.
    g_helpCalls.clear();
    // Only the handle changes; the control id in the structure is still 0 from the sheet's
    // request.
    info.hItemHandle = hEdit;
    EXPECT_EQ(a.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_WM_HELP));
    // A request on the sheet's Help button: not in a table, the control-help item alone.
    EXPECT_EQ(Request(&sheet, hHelpButton, CentreOf(hHelpButton)), 1);
    EXPECT_EQ(Ids(g_menu.items), std::vector<UINT>{ID_W_CONTROL_HELP});
    EXPECT_EQ(sheet.m_nHitCtrlID, CLS_ID_SHEET_HELP);
    sheet.DestroyWindow();
}

// The frame template ------------------------------------------------------------------------------

TEST(ProdSheetFrame, FrameTemplateGivesCaptionPlaceControlsAndHelpKey) {
    // The template as a plain dialog, for the places the sheet must copy.
    CDialog reference;
    // A dialog made straight from the template shows where Windows puts each control, so the
    // expected places are measured and not written down as numbers.
    ASSERT_TRUE(reference.Create(IDD_WT_FRAME, nullptr));
    CRect rcFrame, rcPlace, rcStatic, rcEdit, rcCombo, rcDropped;
    reference.GetWindowRect(&rcFrame);
    ::GetWindowRect(::GetDlgItem(reference.m_hWnd, IDC_WT_PLACE), &rcPlace);
    ::GetWindowRect(::GetDlgItem(reference.m_hWnd, IDC_WT_STATIC), &rcStatic);
    ::GetWindowRect(::GetDlgItem(reference.m_hWnd, IDC_WT_EDIT), &rcEdit);
    ::GetWindowRect(::GetDlgItem(reference.m_hWnd, IDC_WT_COMBO), &rcCombo);
    ::SendDlgItemMessageA(reference.m_hWnd, IDC_WT_COMBO, CB_GETDROPPEDCONTROLRECT, 0,
                          reinterpret_cast<LPARAM>(&rcDropped));
    // The rectangles were copied in screen coordinates, so they stay usable after the reference
    // window is gone.
    reference.DestroyWindow();

    CTestPage a(IDD_WT_PAGE_A);
    CTestPage b(IDD_WT_PAGE_B);
    // The caption given here must lose to the one in the frame template, which is checked below.
    CTestSheet sheet("Replaced caption", 0, nullptr, FALSE, IDD_WT_FRAME);
    sheet.SetButtonMask(0);
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    ASSERT_TRUE(sheet.Create());
    // The frame template's id becomes the sheet's help key, and the help calls at the end of this
    // test depend on it.
    EXPECT_EQ(sheet.m_nHelpKey, static_cast<UINT>(IDD_WT_FRAME));
    char sz[64] = "";
    ::GetWindowTextA(sheet.m_hWnd, sz, sizeof(sz));
    EXPECT_STREQ(sz, "Framed sheet");
    // The frame template's size; the class library then centres the sheet.
    CRect rcSheet;
    sheet.GetWindowRect(&rcSheet);
    EXPECT_EQ(rcSheet.Width(), rcFrame.Width());
    EXPECT_EQ(rcSheet.Height(), rcFrame.Height());

    // A place in the template dialog, moved along with the frame.
    auto toSheet = [&](CRect rc) {
        // The shift removes the difference between the two windows' positions. With the reference
        // at left 100 and the sheet at 300, a control at 120 is expected at 320, and is then
        // converted to the sheet's client coordinates.
        rc.OffsetRect(rcSheet.left - rcFrame.left, rcSheet.top - rcFrame.top);
        sheet.ScreenToClient(&rc);
        return rc;
    };
    auto placeOf = [&](HWND hWnd) {
        CRect rc;
        ::GetWindowRect(hWnd, &rc);
        // Measured places are converted in the same way as expected ones, so the two can be
        // compared directly.
        sheet.ScreenToClient(&rc);
        return rc;
    };
    CRect place = toSheet(rcPlace);
    CRect tabs = placeOf(sheet.m_tabRow.m_hWnd);
    EXPECT_EQ(tabs.left, place.left);
    EXPECT_EQ(tabs.top, place.top);
    EXPECT_EQ(tabs.Width(), place.Width());
    // The tab row's height is not prescribed; it only has to be positive, and the page area below
    // is worked out from it.
    EXPECT_GT(tabs.Height(), 0);
    CRect page = placeOf(a.m_hWnd);
    // Tab row and page share the placeholder's rectangle. For a placeholder of (10, 20, 210, 170)
    // and tabs 22 high, the page must be (10, 42, 210, 170).
    EXPECT_EQ(page, CRect(place.left, tabs.bottom, place.right, place.bottom));

    // The placeholder is not copied; the other controls are, in their places.
    EXPECT_EQ(::GetDlgItem(sheet.m_hWnd, IDC_WT_PLACE), nullptr);
    HWND hStatic = ::GetDlgItem(sheet.m_hWnd, IDC_WT_STATIC);
    ASSERT_NE(hStatic, nullptr);
    ::GetWindowTextA(hStatic, sz, sizeof(sz));
    EXPECT_STREQ(sz, "Above the pages");
    EXPECT_EQ(placeOf(hStatic), toSheet(rcStatic));
    HWND hEdit = ::GetDlgItem(sheet.m_hWnd, IDC_WT_EDIT);
    ASSERT_NE(hEdit, nullptr);
    EXPECT_EQ(placeOf(hEdit), toSheet(rcEdit));
    HWND hCombo = ::GetDlgItem(sheet.m_hWnd, IDC_WT_COMBO);
    ASSERT_NE(hCombo, nullptr);
    ::GetClassNameA(hCombo, sz, sizeof(sz));
    EXPECT_STREQ(sz, "ComboBox");
    CRect rcCopyDropped;
    ::SendMessageA(hCombo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rcCopyDropped));
    CRect rcCopy;
    ::GetWindowRect(hCombo, &rcCopy);
    // Only the corner is compared for the combo box; its height is judged through the dropped list
    // below.
    EXPECT_EQ(placeOf(hCombo).TopLeft(), toSheet(rcCombo).TopLeft());
    // The full list height: the dropped list ends as far below the field as the
    // template's does.
    // The full list height: a copy made with the field's height alone has no room for
    // its list.
    EXPECT_GE(rcCopyDropped.Height(), rcDropped.Height() - (rcCombo.Height() + 4));
    // A second bound that does not depend on the template: the dropped rectangle must be more than
    // 30 pixels taller than the closed field.
    EXPECT_GT(rcCopyDropped.Height(), rcCopy.Height() + 30);

    // Changing pages keeps the new page in the placeholder.
    ASSERT_TRUE(sheet.SetActivePage(1));
    // The rectangle was measured with page A active, so page B has to fill exactly the same area.
    EXPECT_EQ(placeOf(b.m_hWnd), page);

    // The help map of the frame template is the sheet's.
    g_helpCalls.clear();
    HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, IDC_WT_EDIT, hEdit, 0, {0, 0}};
    EXPECT_EQ(sheet.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    // The context half of the first pair, which must now come from the frame template's map and
    // not from that of the active page.
    EXPECT_EQ(reinterpret_cast<const DWORD *>(g_helpCalls[0].data)[1], 7401u);
    g_helpCalls.clear();
    sheet.SendMessage(WM_SYSCOMMAND, ID_W_SYSMENU_HELP, 0);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    // This map names no separate context, so the template id is passed, just as for a dialog whose
    // map starts with its pairs.
    EXPECT_EQ(g_helpCalls[0].data, static_cast<ULONG_PTR>(IDD_WT_FRAME));
    sheet.DestroyWindow();
}

}  // namespace
