/* One roll-up: a captionless modeless dialog shown inside a roll-up group, and the
 * tree through which a group lists, switches and drags its roll-ups.
 *
 * A roll-up may refuse to be hidden (close query), keeps its group open while busy,
 * can hand the focus back to the owner frame, takes context help from its template
 * id and is archived with its group. Its title is its template's caption; a caption
 * of two lines whose second line is the marker string makes a roll-up of kind 999,
 * titled by the first line. */
#ifndef NORVA_ROLLUP_H
#define NORVA_ROLLUP_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wdialog.h"
#include "ui/framework/wsheet.h" /* WPageHookProc, WM_PAGE_TEMPLATE_MODULE */

class WGroup;

/* Private messages of roll-ups. */
constexpr UINT WM_WROLLUP_QUERY = 0x5095;     // wParam, lParam -> WRollupQueryData
constexpr UINT WM_WROLLUP_BUSY_ON = 0x5097;
constexpr UINT WM_WROLLUP_BUSY_OFF = 0x5098;
/* A hook's answer meaning "not handled: let the class library have it". */
constexpr LRESULT WROLLUP_HOOK_UNHANDLED = static_cast<LRESULT>(0x80000000u);
/* Kind of a roll-up whose template caption carries the marker. */
constexpr int WROLLUP_KIND_MARKED = 999;
/* Longest roll-up title and longest text of a tree item or menu item. */
constexpr int WROLLUP_TITLE_MAX = 254;
constexpr int WROLLUP_ITEM_TEXT_MAX = 30;

/* What WM_WROLLUP_QUERY's lParam points to. */
struct WRollupQueryData {
    DWORD dwValue;
    DWORD dwAnswer;  // 0 on entry
};

/* The title of a template caption: the first line when the second line equals the
 * marker string (case ignored; *pbMarked set), else the whole caption; at most
 * WROLLUP_TITLE_MAX characters either way. */
CString WRollupTitleFromCaption(LPCSTR lpszCaption, BOOL *pbMarked);
/* The application's help file ("" when it names none); null without an application
 * object, when roll-ups give no help. */
LPCSTR WRollupHelpFile();
/* At most nMax characters of lpszText (null: empty). */
CString WRollupBoundedText(LPCSTR lpszText, int nMax);

class WRollup : public WDialog {
    DECLARE_SERIAL(WRollup)
public:
    WRollup();
    ~WRollup() override;

    void Serialize(CArchive &ar) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    /* What the hook names for WM_PAGE_TEMPLATE_MODULE; null without a hook. */
    HINSTANCE GetTemplateInstance() override;
    /* Sends WM_WROLLUP_QUERY to the roll-up's own window; the answer (0 without a
     * window or without anyone answering). */
    virtual DWORD Query(WPARAM wParam, DWORD dwValue);
    /* Lets the roll-up change its group's menu before it is shown; does nothing. */
    virtual void CustomizeGroupMenu(CMenu *pMenu);

    /* Makes the window from the template id (no parent: the application's main
     * window). */
    BOOL CreateRollup(UINT nTemplateId, CWnd *pParentWnd, LPARAM lInitParam);
    /* With give-focus-back 0, the group's owner frame takes the focus. */
    void GiveFocusBack();
    /* Sets the title, bounded to WROLLUP_TITLE_MAX characters. */
    void SetTitle(LPCSTR lpszTitle) { m_strCaption = WRollupBoundedText(lpszTitle, WROLLUP_TITLE_MAX); }
    const CString &GetTitle() const { return m_strCaption; }
    /* Reads the title from the template caption (the marker rule; the kind is kept). */
    void LoadTitle();
    /* Hides (destroy on hide 0) or saves the rectangle and destroys the window. */
    void Hide();
    /* TRUE when the close query is refused. */
    BOOL RefusesClose();

    int m_nHelpId = 0;
    WGroup *m_pGroup = nullptr;
    int m_nRollupId = 0;
    int m_nTemplateId = 0;
    int m_nCommandId = 0;
    BOOL m_bShown = FALSE;
    int m_nValue = 0;  // kept and archived
    BOOL m_bResizable = FALSE;
    CRect m_rectInitial;
    CRect m_rectSaved;  // the group's client coordinates
    BOOL m_bGiveFocusBack = TRUE;
    int m_nKind = 0;
    BOOL m_bDestroyOnHide = TRUE;
    WPageHookProc m_pfnHook = nullptr;
    BOOL m_bBusy = FALSE;
    CObArray m_extra;  // its second element is passed when the roll-up is shown

protected:
    /* The roll-up's own handling of a message (after the hook declined it). */
    LRESULT RollupProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnNcCreateStep(CREATESTRUCTA *pcs);
    void FocusFirstTabStop();
    /* The window rectangle in the parent's client coordinates. */
    CRect RectInParent() const;
};

/* The tree of a group: its title as the root item, its roll-ups under it. */
class WRollupTree : public CTreeCtrl {
    DECLARE_DYNAMIC(WRollupTree)
public:
    WRollupTree() = default;
    ~WRollupTree() override;

    /* The image list from bitmap 21511; called once the control has its window. */
    void InitImages();
    /* Deletes every item and inserts the root with the title. */
    void Reset(LPCSTR lpszTitle);
    /* Inserts the roll-up under the root, sorted; a roll-up without title reads its
     * template caption first. */
    HTREEITEM AddRollup(WRollup *pRollup);
    /* The first child of the root titled like the roll-up (first 30 characters, case
     * ignored), or null. */
    HTREEITEM FindRollupItem(const WRollup *pRollup) const;
    BOOL SelectRollup(WRollup *pRollup);
    BOOL DeleteRollup(const WRollup *pRollup);
    /* The roll-up of the selected item, or null. */
    WRollup *GetSelectedRollup() const;
    CString ItemText(HTREEITEM hItem) const { return GetItemText(hItem); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CImageList m_images;
};

#endif
