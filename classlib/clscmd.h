/* Command targets, message maps and command-user-interface updates.
 *
 * A class that handles messages or commands declares a message map with
 * DECLARE_MESSAGE_MAP() and lists its handlers between BEGIN_MESSAGE_MAP(class, base)
 * and END_MESSAGE_MAP(). A lookup walks the map of the object's class first, then the
 * maps of its bases, so a derived class overrides a handler by listing its own. The
 * entry macros check the handler's signature at compile time: a handler with the
 * wrong parameters does not compile.
 *
 * Commands (menu items, accelerators, toolbar buttons, control notifications) reach
 * OnCmdMsg with the command id and a code:
 *   CN_COMMAND (0)            a command; also a button's BN_CLICKED, which is 0 too
 *   other WORD values          a control's notification code (EN_CHANGE, LBN_DBLCLK, ...)
 *   CN_UPDATE_COMMAND_UI (-1)  a request to update the item's state; pExtra is a CCmdUI
 *   CLS_NOTIFY_CODE(code)      a WM_NOTIFY notification; pExtra is a CClsNotify
 * OnCmdMsg of a plain target looks only at its own map. Windows route a command
 * further: see CWnd::RouteCmdMsg for the order.
 *
 * Handle maps: CHandleMap ties system handles (windows, device contexts, GDI objects,
 * menus) to the objects that wrap them. A permanent entry belongs to an object that
 * owns or subclassed the handle; FromHandle makes a temporary wrapper for any other
 * handle, which lives until the next idle time (CHandleMapBase::DeleteAllTemp, called
 * by CWinApp::OnIdle). Callers must not keep temporary pointers across messages. */
#ifndef NORVA_CLSCMD_H
#define NORVA_CLSCMD_H

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <unordered_map>

#include "classlib/core/clscore.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CDC;
class CScrollBar;
class CListBox;

/* The class library's own window messages, in the range the system leaves to it. */
#define WM_SETMESSAGESTRING 0x0362  // wParam string id, or lParam a text; 0 and 0 is the idle prompt
#define WM_IDLEUPDATECMDUI 0x0363   // wParam TRUE: disable items without a handler
#define WM_COMMANDHELP 0x0365       // lParam help context; answer TRUE when handled
#define WM_HELPHITTEST 0x0366       // lParam client point; answer the help id or 0
#define WM_KICKIDLE 0x036A          // to a modal window when its loop is idle; lParam idle count

/* Command codes (see the top of this file). */
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define CLS_NOTIFY_CODE(code) static_cast<int>(MAKELONG(static_cast<WORD>(code), WM_NOTIFY))
#define CLS_IS_NOTIFY_CODE(nCode) (HIWORD(static_cast<DWORD>(nCode)) == WM_NOTIFY)

/* What a WM_NOTIFY handler receives through OnCmdMsg's pExtra. */
struct CClsNotify {
    NMHDR *pNMHDR;
    LRESULT *pResult;
};

/* Filled by OnCmdMsg, instead of calling the handler, when the caller only asks
 * whether one exists. */
struct CCmdHandlerInfo {
    CCmdTarget *pTarget;
    void (CCmdTarget::*pmf)();
};

typedef void (CCmdTarget::*ClsPMsg)();

/* The conversions between a handler of any signature and the stored form. Every
 * member pointer of CCmdTarget has the same size and layout; copying the bits is the
 * same conversion as a reinterpret_cast, which the compiler warns about. */
template <class F>
inline ClsPMsg ClsToPMsg(F pmf) {
    static_assert(sizeof(F) == sizeof(ClsPMsg), "member pointers of one size");
    ClsPMsg pmsg;
    std::memcpy(&pmsg, &pmf, sizeof(pmsg));
    return pmsg;
}
template <class F>
inline F ClsFromPMsg(ClsPMsg pmsg) {
    static_assert(sizeof(F) == sizeof(ClsPMsg), "member pointers of one size");
    F pmf;
    std::memcpy(&pmf, &pmsg, sizeof(pmf));
    return pmf;
}

/* The handler signatures a map entry can have. Each entry macro records one, and
 * the dispatcher casts the stored member pointer back to exactly that type. */
enum ClsSig : UINT {
    ClsSig_end = 0,
    ClsSig_v_v,         // void ()
    ClsSig_b_v,         // BOOL ()
    ClsSig_u_v,         // UINT ()
    ClsSig_v_u,         // void (UINT)
    ClsSig_b_u,         // BOOL (UINT)                          command ex
    ClsSig_v_b,         // void (BOOL)
    ClsSig_b_b,         // BOOL (BOOL)
    ClsSig_cmdui,       // void (CCmdUI *)
    ClsSig_notify,      // void (NMHDR *, LRESULT *)
    ClsSig_b_notify,    // BOOL (NMHDR *, LRESULT *)            reflected notify ex
    ClsSig_notify_u,    // void (UINT, NMHDR *, LRESULT *)      notify range
    ClsSig_b_notify_u,  // BOOL (UINT, NMHDR *, LRESULT *)      notify ex
    ClsSig_l_wl,        // LRESULT (WPARAM, LPARAM)             ON_MESSAGE
    ClsSig_i_create,    // int (LPCREATESTRUCT)
    ClsSig_b_create,    // BOOL (LPCREATESTRUCT)
    ClsSig_v_u_pt,      // void (UINT, CPoint)                  mouse, client or screen point
    ClsSig_u_pt,        // UINT (CPoint)                        hit test
    ClsSig_v_uuu,       // void (UINT, UINT, UINT)              keys
    ClsSig_v_W,         // void (CWnd *)
    ClsSig_v_W_pt,      // void (CWnd *, CPoint)                context menu
    ClsSig_b_help,      // BOOL (HELPINFO *)
    ClsSig_v_scroll,    // void (UINT, UINT, CScrollBar *)
    ClsSig_v_scrollr,   // void (UINT, UINT)                    reflected scroll
    ClsSig_v_draw,      // void (int, LPDRAWITEMSTRUCT)
    ClsSig_v_measure,   // void (int, LPMEASUREITEMSTRUCT)
    ClsSig_i_compare,   // int (int, LPCOMPAREITEMSTRUCT)
    ClsSig_v_delete,    // void (int, LPDELETEITEMSTRUCT)
    ClsSig_v_drawr,     // void (LPDRAWITEMSTRUCT)              reflected
    ClsSig_v_measurer,  // void (LPMEASUREITEMSTRUCT)           reflected
    ClsSig_i_comparer,  // int (LPCOMPAREITEMSTRUCT)            reflected
    ClsSig_v_deleter,   // void (LPDELETEITEMSTRUCT)            reflected
    ClsSig_i_tolist,    // int (UINT, CListBox *, UINT)         char/vkey to item
    ClsSig_i_u_u,       // int (UINT, UINT)                     reflected char/vkey to item
    ClsSig_v_size,      // void (UINT, int, int)
    ClsSig_v_ii,        // void (int, int)                      move
    ClsSig_b_D,         // BOOL (CDC *)                         erase background
    ClsSig_v_wpos,      // void (WINDOWPOS *)
    ClsSig_v_b_u,       // void (BOOL, UINT)                    show window
    ClsSig_v_calcsize,  // void (BOOL, NCCALCSIZE_PARAMS *)
    ClsSig_i_W_uu,      // int (CWnd *, UINT, UINT)             mouse activate
    ClsSig_b_W_uu,      // BOOL (CWnd *, UINT, UINT)            set cursor
    ClsSig_hbr_ctl,     // HBRUSH (CDC *, CWnd *, UINT)         control colour
    ClsSig_hbr_ctlr,    // HBRUSH (CDC *, UINT)                 reflected control colour
    ClsSig_v_activate,  // void (UINT, CWnd *, BOOL)
    ClsSig_v_b_dw,      // void (BOOL, DWORD)                   activate app
    ClsSig_v_u_l,       // void (UINT, LPARAM)                  system command, parent notify
    ClsSig_v_minmax,    // void (MINMAXINFO *)
    ClsSig_v_M,         // void (CMenu *)
    ClsSig_v_M_u_b,     // void (CMenu *, UINT, BOOL)           init menu popup
    ClsSig_v_u_u_hm,    // void (UINT, UINT, HMENU)             menu select
    ClsSig_v_drop,      // void (HDROP)
    ClsSig_v_s,         // void (LPCSTR)                        setting change
    ClsSig_v_u_W,       // void (UINT, CWnd *)                  enter idle
    ClsSig_b_u_s_pt,    // BOOL (UINT, short, CPoint)           mouse wheel
};

/* One entry of a message map. nMessage is the window message (with CLS_REFLECT for a
 * message reflected back to the control that caused it); for WM_COMMAND and WM_NOTIFY
 * nCode and nID..nLastID select the command. */
struct CMessageMapEntry {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT nSig;
    ClsPMsg pfn;
};

struct CMessageMap {
    const CMessageMap *(*pfnGetBaseMap)();
    const CMessageMapEntry *lpEntries;
};

/* The flag that marks a reflected message in a map entry. */
#define CLS_REFLECT 0x10000u
/* Map entries for the 3.x style WM_CTLCOLOR: every WM_CTLCOLOR... message looks up
 * this one, with the kind (CTLCOLOR_...) as the third argument. */
#define CLS_WM_CTLCOLOR 0x0019u

#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const CMessageMap *GetThisMessageMap(); \
    const CMessageMap *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const CMessageMap *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const CMessageMap *theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                    \
        typedef baseClass TheBaseClass;                                                \
        static const CMessageMapEntry _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, ClsSig_end, nullptr }                                                            \
    }                                                                                              \
    ;                                                                                              \
    static const CMessageMap messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                            \
    }

/* The stored form of a handler: converted to a member of CCmdTarget of the given
 * signature (which fails to compile when the handler differs), then to ClsPMsg. */
#define CLS_PMSG(sigType, memberFxn) ClsToPMsg(static_cast<sigType>(&ThisClass::memberFxn))

/* Commands. */
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (id), (id), ClsSig_v_v, CLS_PMSG(void(CCmdTarget::*)(), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (id), (idLast), ClsSig_v_u, CLS_PMSG(void(CCmdTarget::*)(UINT), memberFxn)},
/* The handler gets the id and answers FALSE to let the command go on to the next
 * target. */
#define ON_COMMAND_EX(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (id), (id), ClsSig_b_u, CLS_PMSG(BOOL(CCmdTarget::*)(UINT), memberFxn)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (id), (idLast), ClsSig_b_u, CLS_PMSG(BOOL(CCmdTarget::*)(UINT), memberFxn)},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                       \
    {WM_COMMAND,   static_cast<UINT>(CN_UPDATE_COMMAND_UI),           (id), (id), \
     ClsSig_cmdui, CLS_PMSG(void(CCmdTarget::*)(CCmdUI *), memberFxn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                             \
    {WM_COMMAND,   static_cast<UINT>(CN_UPDATE_COMMAND_UI),           (id), (idLast), \
     ClsSig_cmdui, CLS_PMSG(void(CCmdTarget::*)(CCmdUI *), memberFxn)},

/* Control notifications sent to the parent with WM_COMMAND. */
#define ON_CONTROL(wNotifyCode, id, memberFxn)   \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), \
     (id),       (id),                           \
     ClsSig_v_v, CLS_PMSG(void(CCmdTarget::*)(), memberFxn)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode),             \
     (id),       (idLast),                                   \
     ClsSig_v_u, CLS_PMSG(void(CCmdTarget::*)(UINT), memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_EN_ERRSPACE(id, memberFxn) ON_CONTROL(EN_ERRSPACE, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(EN_VSCROLL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_ERRSPACE(id, memberFxn) ON_CONTROL(LBN_ERRSPACE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_CBN_ERRSPACE(id, memberFxn) ON_CONTROL(CBN_ERRSPACE, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

/* WM_NOTIFY from common controls. */
#define ON_NOTIFY(wNotifyCode, id, memberFxn)       \
    {WM_NOTIFY,     static_cast<UINT>(wNotifyCode), \
     (id),          (id),                           \
     ClsSig_notify, CLS_PMSG(void(CCmdTarget::*)(NMHDR *, LRESULT *), memberFxn)},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY,                                             \
     static_cast<UINT>(wNotifyCode),                        \
     (id),                                                  \
     (idLast),                                              \
     ClsSig_notify_u,                                       \
     CLS_PMSG(void(CCmdTarget::*)(UINT, NMHDR *, LRESULT *), memberFxn)},
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY,                                  \
     static_cast<UINT>(wNotifyCode),             \
     (id),                                       \
     (id),                                       \
     ClsSig_b_notify_u,                          \
     CLS_PMSG(BOOL(CCmdTarget::*)(UINT, NMHDR *, LRESULT *), memberFxn)},
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY,                                                \
     static_cast<UINT>(wNotifyCode),                           \
     (id),                                                     \
     (idLast),                                                 \
     ClsSig_b_notify_u,                                        \
     CLS_PMSG(BOOL(CCmdTarget::*)(UINT, NMHDR *, LRESULT *), memberFxn)},

/* Any message, cracked by the handler itself. */
#define ON_MESSAGE(message, memberFxn) \
    {(message), 0, 0, 0, ClsSig_l_wl, CLS_PMSG(LRESULT(CCmdTarget::*)(WPARAM, LPARAM), memberFxn)},
/* A message registered at run time; the variable must be set before the map is
 * first used (which is when its class first handles a message). */
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) ON_MESSAGE(nMessageVariable, memberFxn)

/* Reflection: the parent of a control offers these messages to the control first
 * (CWnd::OnChildNotify); the control's own map handles them. The _EX forms answer
 * FALSE to let the parent handle the message as well. */
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {CLS_REFLECT | WM_COMMAND,                     \
     static_cast<UINT>(wNotifyCode),               \
     0,                                            \
     0xFFFFu,                                      \
     ClsSig_v_v,                                   \
     CLS_PMSG(void(CCmdTarget::*)(), memberFxn)},
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    {CLS_REFLECT | WM_COMMAND,                        \
     static_cast<UINT>(wNotifyCode),                  \
     0,                                               \
     0xFFFFu,                                         \
     ClsSig_b_v,                                      \
     CLS_PMSG(BOOL(CCmdTarget::*)(), memberFxn)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    {CLS_REFLECT | WM_NOTIFY,                     \
     static_cast<UINT>(wNotifyCode),              \
     0,                                           \
     0xFFFFFFFFu,                                 \
     ClsSig_notify,                               \
     CLS_PMSG(void(CCmdTarget::*)(NMHDR *, LRESULT *), memberFxn)},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn) \
    {CLS_REFLECT | WM_NOTIFY,                        \
     static_cast<UINT>(wNotifyCode),                 \
     0,                                              \
     0xFFFFFFFFu,                                    \
     ClsSig_b_notify,                                \
     CLS_PMSG(BOOL(CCmdTarget::*)(NMHDR *, LRESULT *), memberFxn)},
#define ON_WM_CTLCOLOR_REFLECT()    \
    {CLS_REFLECT | CLS_WM_CTLCOLOR, \
     0,                             \
     0,                             \
     0,                             \
     ClsSig_hbr_ctlr,               \
     CLS_PMSG(HBRUSH(CCmdTarget::*)(CDC *, UINT), CtlColor)},
#define ON_WM_DRAWITEM_REFLECT() \
    {CLS_REFLECT | WM_DRAWITEM,  \
     0,                          \
     0,                          \
     0,                          \
     ClsSig_v_drawr,             \
     CLS_PMSG(void(CCmdTarget::*)(LPDRAWITEMSTRUCT), DrawItem)},
#define ON_WM_MEASUREITEM_REFLECT() \
    {CLS_REFLECT | WM_MEASUREITEM,  \
     0,                             \
     0,                             \
     0,                             \
     ClsSig_v_measurer,             \
     CLS_PMSG(void(CCmdTarget::*)(LPMEASUREITEMSTRUCT), MeasureItem)},
#define ON_WM_COMPAREITEM_REFLECT() \
    {CLS_REFLECT | WM_COMPAREITEM,  \
     0,                             \
     0,                             \
     0,                             \
     ClsSig_i_comparer,             \
     CLS_PMSG(int(CCmdTarget::*)(LPCOMPAREITEMSTRUCT), CompareItem)},
#define ON_WM_DELETEITEM_REFLECT() \
    {CLS_REFLECT | WM_DELETEITEM,  \
     0,                            \
     0,                            \
     0,                            \
     ClsSig_v_deleter,             \
     CLS_PMSG(void(CCmdTarget::*)(LPDELETEITEMSTRUCT), DeleteItem)},
#define ON_WM_HSCROLL_REFLECT() \
    {CLS_REFLECT | WM_HSCROLL, 0, 0, 0, ClsSig_v_scrollr, CLS_PMSG(void(CCmdTarget::*)(UINT, UINT), HScroll)},
#define ON_WM_VSCROLL_REFLECT() \
    {CLS_REFLECT | WM_VSCROLL, 0, 0, 0, ClsSig_v_scrollr, CLS_PMSG(void(CCmdTarget::*)(UINT, UINT), VScroll)},
#define ON_WM_CHARTOITEM_REFLECT() \
    {CLS_REFLECT | WM_CHARTOITEM,  \
     0,                            \
     0,                            \
     0,                            \
     ClsSig_i_u_u,                 \
     CLS_PMSG(int(CCmdTarget::*)(UINT, UINT), CharToItem)},
#define ON_WM_VKEYTOITEM_REFLECT() \
    {CLS_REFLECT | WM_VKEYTOITEM,  \
     0,                            \
     0,                            \
     0,                            \
     ClsSig_i_u_u,                 \
     CLS_PMSG(int(CCmdTarget::*)(UINT, UINT), VKeyToItem)},

/* Window messages with their cracked handlers (the handlers are members of CWnd). */
#define CLS_ON_WM(msg, sig, type, fn) {(msg), 0, 0, 0, (sig), CLS_PMSG(type, fn)},

#define ON_WM_CREATE() CLS_ON_WM(WM_CREATE, ClsSig_i_create, int (CCmdTarget::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_NCCREATE() \
    CLS_ON_WM(WM_NCCREATE, ClsSig_b_create, BOOL (CCmdTarget::*)(LPCREATESTRUCT), OnNcCreate)
#define ON_WM_DESTROY() CLS_ON_WM(WM_DESTROY, ClsSig_v_v, void (CCmdTarget::*)(), OnDestroy)
#define ON_WM_NCDESTROY() CLS_ON_WM(WM_NCDESTROY, ClsSig_v_v, void (CCmdTarget::*)(), OnNcDestroy)
#define ON_WM_PAINT() CLS_ON_WM(WM_PAINT, ClsSig_v_v, void (CCmdTarget::*)(), OnPaint)
#define ON_WM_NCPAINT() CLS_ON_WM(WM_NCPAINT, ClsSig_v_v, void (CCmdTarget::*)(), OnNcPaint)
#define ON_WM_CLOSE() CLS_ON_WM(WM_CLOSE, ClsSig_v_v, void (CCmdTarget::*)(), OnClose)
#define ON_WM_CANCELMODE() CLS_ON_WM(WM_CANCELMODE, ClsSig_v_v, void (CCmdTarget::*)(), OnCancelMode)
#define ON_WM_SYSCOLORCHANGE() \
    CLS_ON_WM(WM_SYSCOLORCHANGE, ClsSig_v_v, void (CCmdTarget::*)(), OnSysColorChange)
#define ON_WM_CHILDACTIVATE() CLS_ON_WM(WM_CHILDACTIVATE, ClsSig_v_v, void (CCmdTarget::*)(), OnChildActivate)
#define ON_WM_FONTCHANGE() CLS_ON_WM(WM_FONTCHANGE, ClsSig_v_v, void (CCmdTarget::*)(), OnFontChange)
#define ON_WM_QUERYNEWPALETTE() \
    CLS_ON_WM(WM_QUERYNEWPALETTE, ClsSig_b_v, BOOL (CCmdTarget::*)(), OnQueryNewPalette)
#define ON_WM_QUERYENDSESSION() \
    CLS_ON_WM(WM_QUERYENDSESSION, ClsSig_b_v, BOOL (CCmdTarget::*)(), OnQueryEndSession)
#define ON_WM_ENDSESSION() CLS_ON_WM(WM_ENDSESSION, ClsSig_v_b, void (CCmdTarget::*)(BOOL), OnEndSession)
#define ON_WM_GETDLGCODE() CLS_ON_WM(WM_GETDLGCODE, ClsSig_u_v, UINT (CCmdTarget::*)(), OnGetDlgCode)
#define ON_WM_TIMER() CLS_ON_WM(WM_TIMER, ClsSig_v_u, void (CCmdTarget::*)(UINT), OnTimer)
#define ON_WM_ENABLE() CLS_ON_WM(WM_ENABLE, ClsSig_v_b, void (CCmdTarget::*)(BOOL), OnEnable)
#define ON_WM_NCACTIVATE() CLS_ON_WM(WM_NCACTIVATE, ClsSig_b_b, BOOL (CCmdTarget::*)(BOOL), OnNcActivate)

#define ON_WM_LBUTTONDOWN() \
    CLS_ON_WM(WM_LBUTTONDOWN, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() \
    CLS_ON_WM(WM_LBUTTONUP, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() \
    CLS_ON_WM(WM_LBUTTONDBLCLK, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() \
    CLS_ON_WM(WM_RBUTTONDOWN, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() \
    CLS_ON_WM(WM_RBUTTONUP, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() \
    CLS_ON_WM(WM_RBUTTONDBLCLK, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() \
    CLS_ON_WM(WM_MBUTTONDOWN, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnMButtonDown)
#define ON_WM_MBUTTONUP() \
    CLS_ON_WM(WM_MBUTTONUP, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() \
    CLS_ON_WM(WM_MBUTTONDBLCLK, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnMButtonDblClk)
#define ON_WM_MOUSEMOVE() \
    CLS_ON_WM(WM_MOUSEMOVE, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnMouseMove)
#define ON_WM_MOUSEWHEEL() \
    CLS_ON_WM(WM_MOUSEWHEEL, ClsSig_b_u_s_pt, BOOL (CCmdTarget::*)(UINT, short, CPoint), OnMouseWheel)
#define ON_WM_NCLBUTTONDOWN() \
    CLS_ON_WM(WM_NCLBUTTONDOWN, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() \
    CLS_ON_WM(WM_NCLBUTTONUP, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() \
    CLS_ON_WM(WM_NCLBUTTONDBLCLK, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() \
    CLS_ON_WM(WM_NCRBUTTONDOWN, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() \
    CLS_ON_WM(WM_NCRBUTTONUP, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcRButtonUp)
#define ON_WM_NCMOUSEMOVE() \
    CLS_ON_WM(WM_NCMOUSEMOVE, ClsSig_v_u_pt, void (CCmdTarget::*)(UINT, CPoint), OnNcMouseMove)
#define ON_WM_NCHITTEST() CLS_ON_WM(WM_NCHITTEST, ClsSig_u_pt, UINT (CCmdTarget::*)(CPoint), OnNcHitTest)

#define ON_WM_KEYDOWN() CLS_ON_WM(WM_KEYDOWN, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() CLS_ON_WM(WM_KEYUP, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_CHAR() CLS_ON_WM(WM_CHAR, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnChar)
#define ON_WM_DEADCHAR() \
    CLS_ON_WM(WM_DEADCHAR, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnDeadChar)
#define ON_WM_SYSKEYDOWN() \
    CLS_ON_WM(WM_SYSKEYDOWN, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnSysKeyDown)
#define ON_WM_SYSKEYUP() \
    CLS_ON_WM(WM_SYSKEYUP, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnSysKeyUp)
#define ON_WM_SYSCHAR() CLS_ON_WM(WM_SYSCHAR, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnSysChar)
#define ON_WM_SYSDEADCHAR() \
    CLS_ON_WM(WM_SYSDEADCHAR, ClsSig_v_uuu, void (CCmdTarget::*)(UINT, UINT, UINT), OnSysDeadChar)

#define ON_WM_SETFOCUS() CLS_ON_WM(WM_SETFOCUS, ClsSig_v_W, void (CCmdTarget::*)(CWnd *), OnSetFocus)
#define ON_WM_KILLFOCUS() CLS_ON_WM(WM_KILLFOCUS, ClsSig_v_W, void (CCmdTarget::*)(CWnd *), OnKillFocus)
#define ON_WM_PALETTECHANGED() \
    CLS_ON_WM(WM_PALETTECHANGED, ClsSig_v_W, void (CCmdTarget::*)(CWnd *), OnPaletteChanged)
#define ON_WM_PALETTEISCHANGING() \
    CLS_ON_WM(WM_PALETTEISCHANGING, ClsSig_v_W, void (CCmdTarget::*)(CWnd *), OnPaletteIsChanging)
#define ON_WM_CAPTURECHANGED() \
    CLS_ON_WM(WM_CAPTURECHANGED, ClsSig_v_W, void (CCmdTarget::*)(CWnd *), OnCaptureChanged)
#define ON_WM_CONTEXTMENU() \
    CLS_ON_WM(WM_CONTEXTMENU, ClsSig_v_W_pt, void (CCmdTarget::*)(CWnd *, CPoint), OnContextMenu)
#define ON_WM_HELPINFO() CLS_ON_WM(WM_HELP, ClsSig_b_help, BOOL (CCmdTarget::*)(HELPINFO *), OnHelpInfo)

#define ON_WM_HSCROLL() \
    CLS_ON_WM(WM_HSCROLL, ClsSig_v_scroll, void (CCmdTarget::*)(UINT, UINT, CScrollBar *), OnHScroll)
#define ON_WM_VSCROLL() \
    CLS_ON_WM(WM_VSCROLL, ClsSig_v_scroll, void (CCmdTarget::*)(UINT, UINT, CScrollBar *), OnVScroll)
#define ON_WM_DRAWITEM() \
    CLS_ON_WM(WM_DRAWITEM, ClsSig_v_draw, void (CCmdTarget::*)(int, LPDRAWITEMSTRUCT), OnDrawItem)
#define ON_WM_MEASUREITEM() \
    CLS_ON_WM(WM_MEASUREITEM, ClsSig_v_measure, void (CCmdTarget::*)(int, LPMEASUREITEMSTRUCT), OnMeasureItem)
#define ON_WM_COMPAREITEM() \
    CLS_ON_WM(WM_COMPAREITEM, ClsSig_i_compare, int (CCmdTarget::*)(int, LPCOMPAREITEMSTRUCT), OnCompareItem)
#define ON_WM_DELETEITEM() \
    CLS_ON_WM(WM_DELETEITEM, ClsSig_v_delete, void (CCmdTarget::*)(int, LPDELETEITEMSTRUCT), OnDeleteItem)
#define ON_WM_CHARTOITEM() \
    CLS_ON_WM(WM_CHARTOITEM, ClsSig_i_tolist, int (CCmdTarget::*)(UINT, CListBox *, UINT), OnCharToItem)
#define ON_WM_VKEYTOITEM() \
    CLS_ON_WM(WM_VKEYTOITEM, ClsSig_i_tolist, int (CCmdTarget::*)(UINT, CListBox *, UINT), OnVKeyToItem)

#define ON_WM_SIZE() CLS_ON_WM(WM_SIZE, ClsSig_v_size, void (CCmdTarget::*)(UINT, int, int), OnSize)
#define ON_WM_MOVE() CLS_ON_WM(WM_MOVE, ClsSig_v_ii, void (CCmdTarget::*)(int, int), OnMove)
#define ON_WM_ERASEBKGND() CLS_ON_WM(WM_ERASEBKGND, ClsSig_b_D, BOOL (CCmdTarget::*)(CDC *), OnEraseBkgnd)
#define ON_WM_WINDOWPOSCHANGING() \
    CLS_ON_WM(WM_WINDOWPOSCHANGING, ClsSig_v_wpos, void (CCmdTarget::*)(WINDOWPOS *), OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() \
    CLS_ON_WM(WM_WINDOWPOSCHANGED, ClsSig_v_wpos, void (CCmdTarget::*)(WINDOWPOS *), OnWindowPosChanged)
#define ON_WM_SHOWWINDOW() \
    CLS_ON_WM(WM_SHOWWINDOW, ClsSig_v_b_u, void (CCmdTarget::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_NCCALCSIZE() \
    CLS_ON_WM(WM_NCCALCSIZE, ClsSig_v_calcsize, void (CCmdTarget::*)(BOOL, NCCALCSIZE_PARAMS *), OnNcCalcSize)
#define ON_WM_MOUSEACTIVATE() \
    CLS_ON_WM(WM_MOUSEACTIVATE, ClsSig_i_W_uu, int (CCmdTarget::*)(CWnd *, UINT, UINT), OnMouseActivate)
#define ON_WM_SETCURSOR() \
    CLS_ON_WM(WM_SETCURSOR, ClsSig_b_W_uu, BOOL (CCmdTarget::*)(CWnd *, UINT, UINT), OnSetCursor)
#define ON_WM_CTLCOLOR() \
    CLS_ON_WM(CLS_WM_CTLCOLOR, ClsSig_hbr_ctl, HBRUSH (CCmdTarget::*)(CDC *, CWnd *, UINT), OnCtlColor)
#define ON_WM_ACTIVATE() \
    CLS_ON_WM(WM_ACTIVATE, ClsSig_v_activate, void (CCmdTarget::*)(UINT, CWnd *, BOOL), OnActivate)
#define ON_WM_ACTIVATEAPP() \
    CLS_ON_WM(WM_ACTIVATEAPP, ClsSig_v_b_dw, void (CCmdTarget::*)(BOOL, DWORD), OnActivateApp)
#define ON_WM_SYSCOMMAND() \
    CLS_ON_WM(WM_SYSCOMMAND, ClsSig_v_u_l, void (CCmdTarget::*)(UINT, LPARAM), OnSysCommand)
#define ON_WM_PARENTNOTIFY() \
    CLS_ON_WM(WM_PARENTNOTIFY, ClsSig_v_u_l, void (CCmdTarget::*)(UINT, LPARAM), OnParentNotify)
#define ON_WM_GETMINMAXINFO() \
    CLS_ON_WM(WM_GETMINMAXINFO, ClsSig_v_minmax, void (CCmdTarget::*)(MINMAXINFO *), OnGetMinMaxInfo)
#define ON_WM_INITMENU() CLS_ON_WM(WM_INITMENU, ClsSig_v_M, void (CCmdTarget::*)(CMenu *), OnInitMenu)
#define ON_WM_INITMENUPOPUP() \
    CLS_ON_WM(WM_INITMENUPOPUP, ClsSig_v_M_u_b, void (CCmdTarget::*)(CMenu *, UINT, BOOL), OnInitMenuPopup)
#define ON_WM_MENUSELECT() \
    CLS_ON_WM(WM_MENUSELECT, ClsSig_v_u_u_hm, void (CCmdTarget::*)(UINT, UINT, HMENU), OnMenuSelect)
#define ON_WM_DROPFILES() CLS_ON_WM(WM_DROPFILES, ClsSig_v_drop, void (CCmdTarget::*)(HDROP), OnDropFiles)
#define ON_WM_SETTINGCHANGE() \
    CLS_ON_WM(WM_SETTINGCHANGE, ClsSig_v_s, void (CCmdTarget::*)(LPCSTR), OnSettingChange)
#define ON_WM_ENTERIDLE() \
    CLS_ON_WM(WM_ENTERIDLE, ClsSig_v_u_W, void (CCmdTarget::*)(UINT, CWnd *), OnEnterIdle)

/* The base of every class that receives messages or commands. */
/* Automation. A target whose constructor calls EnableAutomation answers IDispatch
 * (GetIDispatch); the interface's references are the target's own, so the last
 * Release reaches OnFinalRelease. Names and ids come from the target's dispatch map,
 * declared with DECLARE_DISPATCH_MAP() and listed between BEGIN_DISPATCH_MAP(class,
 * base) and END_DISPATCH_MAP(); a lookup walks the bases' maps as the message map's
 * does. A method of the map takes the call's arguments and may fill the result. */
typedef HRESULT (CCmdTarget::*ClsDispMethod)(DISPPARAMS *pParams, VARIANT *pResult);

struct CDispatchMapEntry {
    LPCSTR lpszName;  // compared without regard to case; null ends the map
    DISPID dispid;
    ClsDispMethod pfn;
};

struct CDispatchMap {
    const CDispatchMap *(*pfnGetBaseMap)();
    const CDispatchMapEntry *lpEntries;
};

#define DECLARE_DISPATCH_MAP()                      \
protected:                                          \
    static const CDispatchMap *GetThisDispatchMap(); \
    const CDispatchMap *GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                           \
    const CDispatchMap *theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
    const CDispatchMap *theClass::GetThisDispatchMap() {                                  \
        typedef theClass ThisClass;                                                       \
        typedef baseClass TheBaseClass;                                                   \
        static_cast<void>(sizeof(ThisClass *)); /* an empty map names no member */         \
        static const CDispatchMapEntry _dispatchEntries[] = {
#define DISP_FUNCTION(name, dispid, memberFxn) {(name), (dispid), static_cast<ClsDispMethod>(&ThisClass::memberFxn)},
#define END_DISPATCH_MAP()                                                                              \
    { nullptr, DISPID_UNKNOWN, nullptr }                                                                \
    }                                                                                                   \
    ;                                                                                                   \
    static const CDispatchMap dispatchMap = {&TheBaseClass::GetThisDispatchMap, &_dispatchEntries[0]}; \
    return &dispatchMap;                                                                                \
    }

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;
    CCmdTarget(const CCmdTarget &) = delete;
    CCmdTarget &operator=(const CCmdTarget &) = delete;

    /* Looks the command up in this object's message map (walking the base classes'
     * maps) and calls the handler. With pHandlerInfo set, fills it and calls nothing.
     * Returns TRUE when a handler was found (and, for the _EX forms, answered TRUE). */
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo);
    /* Called when the last reference is released; the default deletes the object. */
    virtual void OnFinalRelease();

    DWORD InternalAddRef() { return ++m_dwRef; }
    /* Calls OnFinalRelease when the count reaches 0. */
    DWORD InternalRelease();

    /* The hourglass for a long operation; nests. RestoreWaitCursor puts it back after
     * something (a message box) changed the cursor. */
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    /* Finds the entry for a window message (nCode, nID only for WM_COMMAND and
     * WM_NOTIFY) in a map chain; null when there is none. */
    static const CMessageMapEntry *FindMessageEntry(const CMessageMap *pMap, UINT nMessage, UINT nCode,
                                                    UINT nID);

    /* Calls a command-kind entry's handler (commands, updates, notifications, reflected
     * commands); returns what OnCmdMsg returns. */
    static BOOL DispatchCmdMsg(CCmdTarget *pTarget, UINT nID, int nCode, const CMessageMapEntry *pEntry,
                               void *pExtra);

    static const CMessageMap *GetThisMessageMap();
    virtual const CMessageMap *GetMessageMap() const;

    // Automation -------------------------------------------------------------------------
    /* Makes the target answer IDispatch from its dispatch map. */
    void EnableAutomation();
    BOOL IsAutomationEnabled() const { return m_pDispatch != nullptr; }
    /* The target's IDispatch, null when automation is not enabled; with bAddRef the
     * caller holds a reference of its own. */
    IDispatch *GetIDispatch(BOOL bAddRef);
    /* The target behind an IDispatch that GetIDispatch gave; null for any other. */
    static CCmdTarget *FromIDispatch(IDispatch *lpDispatch);
    /* The object's identity for IDispatch::QueryInterface: the interface that answers
     * IUnknown and every interface but IDispatch. The base answers the dispatch
     * interface itself; an OLE document answers its embedding. No reference added. */
    virtual IUnknown *GetControllingUnknown();
    /* The entry of a name (without regard to case) or of an id in the map chain; null
     * when there is none. */
    const CDispatchMapEntry *FindDispatchEntry(LPCSTR lpszName) const;
    const CDispatchMapEntry *FindDispatchEntry(DISPID dispid) const;

    static const CDispatchMap *GetThisDispatchMap();
    virtual const CDispatchMap *GetDispatchMap() const;

protected:
    DWORD m_dwRef = 1;

private:
    class ClsDispatch *m_pDispatch = nullptr;
};

/* Updates the state of one user-interface item of a command: a menu item, a toolbar
 * button, a control. The menu form works on m_pMenu's item m_nIndex (m_hMenu is the
 * same menu's handle); the control form on m_pOther. Derived classes update other
 * kinds of item through the four virtual operations. */
class CCmdUI {
public:
    CCmdUI() = default;
    /* Not virtual: the four update operations are the whole table, and the objects
     * live on the stack of whoever updates. */
    ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu *m_pMenu = nullptr;     // the menu, or null when not a menu item
    CMenu *m_pSubMenu = nullptr;  // the pop-up the item opens, or null
    CWnd *m_pOther = nullptr;     // the control, or null
    UINT m_nIndexMax = 0;         // item count of the menu or bar
    HMENU m_hMenu = nullptr;      // the menu's handle when m_pMenu is set
    HMENU m_hSubMenu = nullptr;   // the pop-up's handle when m_pSubMenu is set
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);  // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);

    /* Called by an update handler that wants the next target asked as well. */
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    /* Asks pTarget (through CWnd::RouteCmdMsg when it is a window) to update this
     * item. When no update handler answers and bDisableIfNoHndler is set, the item is
     * disabled unless a command handler exists. Returns TRUE when a handler updated
     * the item. */
    BOOL DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler);
};

/* Ties handles to wrapper objects (see the top of this file). One instance per thread
 * and handle kind; DeleteAllTemp frees the temporary wrappers of every map of the
 * calling thread. */
class CHandleMapBase {
public:
    CHandleMapBase();
    virtual ~CHandleMapBase();
    CHandleMapBase(const CHandleMapBase &) = delete;
    CHandleMapBase &operator=(const CHandleMapBase &) = delete;

    virtual void DeleteTemp() = 0;
    static void DeleteAllTemp();

private:
    CHandleMapBase *m_pNextMap;
};

/* TObj must be default-constructible; pfnSetHandle gives a new temporary object its
 * handle and pfnClearHandle takes it back before the object is deleted (so that the
 * destructor does not destroy a handle the wrapper never owned). */
template <class TObj, class THandle>
class CHandleMap : public CHandleMapBase {
public:
    typedef void (*SetHandleFn)(TObj *pObj, THandle h);
    typedef void (*ClearHandleFn)(TObj *pObj);

    CHandleMap(SetHandleFn pfnSet, ClearHandleFn pfnClear) : m_pfnSet(pfnSet), m_pfnClear(pfnClear) {}
    ~CHandleMap() override { DeleteTemp(); }

    TObj *LookupPermanent(THandle h) const {
        auto it = m_permanent.find(h);
        return it == m_permanent.end() ? nullptr : it->second;
    }
    TObj *LookupTemporary(THandle h) const {
        auto it = m_temporary.find(h);
        return it == m_temporary.end() ? nullptr : it->second;
    }
    /* The permanent object, else the temporary one, else a new temporary one; null
     * for a null handle. */
    TObj *FromHandle(THandle h) {
        if (h == nullptr) return nullptr;
        if (TObj *p = LookupPermanent(h)) return p;
        if (TObj *p = LookupTemporary(h)) return p;
        TObj *p = new TObj;
        m_pfnSet(p, h);
        m_temporary[h] = p;
        return p;
    }
    void SetPermanent(THandle h, TObj *pObj) { m_permanent[h] = pObj; }
    /* Removes h's permanent entry when it belongs to pObj. */
    void RemovePermanent(THandle h, TObj *pObj) {
        auto it = m_permanent.find(h);
        if (it != m_permanent.end() && it->second == pObj) m_permanent.erase(it);
    }
    /* True when pObj is a temporary wrapper of this map. */
    BOOL IsTemporary(THandle h, const TObj *pObj) const { return h != nullptr && LookupTemporary(h) == pObj; }
    void DeleteTemp() override {
        // Taken out first: a destructor may look handles up again.
        std::unordered_map<THandle, TObj *> old;
        old.swap(m_temporary);
        for (auto &entry : old) {
            m_pfnClear(entry.second);
            delete entry.second;
        }
    }
    size_t GetPermanentCount() const { return m_permanent.size(); }
    size_t GetTemporaryCount() const { return m_temporary.size(); }

private:
    SetHandleFn m_pfnSet;
    ClearHandleFn m_pfnClear;
    std::unordered_map<THandle, TObj *> m_permanent;
    std::unordered_map<THandle, TObj *> m_temporary;
};

/* The calling thread's map of a wrapper kind whose handle is the member Slot; made on
 * first use and never destroyed, so that wrappers of static duration can still leave it
 * at exit. */
template <class TObj, class THandle, THandle TObj::*Slot>
CHandleMap<TObj, THandle> &ClsThreadHandleMap() {
    thread_local CHandleMap<TObj, THandle> *map = nullptr;
    if (map == nullptr)
        map = new CHandleMap<TObj, THandle>([](TObj *p, THandle h) { p->*Slot = h; },
                                            [](TObj *p) { p->*Slot = nullptr; });
    return *map;
}

/* A wrapper's FromHandle over map; a temporary wrapper whose slot lost the handle takes
 * it again. */
template <class TObj, class THandle>
TObj *ClsFromHandle(CHandleMap<TObj, THandle> &map, THandle h, THandle TObj::*slot) {
    TObj *p = map.FromHandle(h);
    if (p != nullptr && map.IsTemporary(h, p) && p->*slot != h) p->*slot = h;
    return p;
}

/* A wrapper's FromHandlePermanent: null for a null handle. */
template <class TObj, class THandle>
TObj *ClsFromHandlePermanent(const CHandleMap<TObj, THandle> &map, THandle h) {
    if (h == nullptr) return nullptr;
    return map.LookupPermanent(h);
}

/* A wrapper's Attach: h goes into the wrapper's empty handle slot and the wrapper
 * becomes h's permanent object in map. FALSE for a null handle or a wrapper that holds
 * one already. */
template <class TMap, class TObj, class THandle>
BOOL ClsAttachHandle(TMap &map, TObj *pObj, THandle &slot, THandle h) {
    if (h == nullptr || slot != nullptr) return FALSE;
    slot = h;
    map.SetPermanent(h, pObj);
    return TRUE;
}

/* A wrapper's Detach: empties its handle slot, ends its tie in map and hands the handle
 * back. */
template <class TMap, class TObj, class THandle>
THandle ClsDetachHandle(TMap &map, TObj *pObj, THandle &slot) {
    THandle h = slot;
    if (h != nullptr) map.RemovePermanent(h, pObj);
    slot = nullptr;
    return h;
}

#endif
