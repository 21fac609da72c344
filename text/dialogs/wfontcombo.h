/* The owner-drawn font-name combo box: one entry per screen face (item data = face index,
   no strings), sorted by face name, with a preview of the face under the cursor while the
   list is open. It stands on a toolbar (OnAddToToolBar) or in a dialog (FillFaceList). */
#ifndef NORVA_TEXT_DIALOGS_WFONTCOMBO_H
#define NORVA_TEXT_DIALOGS_WFONTCOMBO_H

#include "classlib/classlib.h"
#include "text/dialogs/prevfnt.h"
#include "text/textengine.h"
#include "ui/framework/framework.h"

constexpr DWORD FONTCOMBO_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST |
                                  CBS_OWNERDRAWFIXED | CBS_AUTOHSCROLL | CBS_SORT;

class WFontCombo : public WNorvaToolBarCombo {
public:
    WFontCombo();
    ~WFontCombo() override;

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    int CompareItem(LPCOMPAREITEMSTRUCT item) override;
    BOOL OnDropDown() override;
    BOOL OnCloseUp() override;
    BOOL OnSelEndCancel() override { return 1; }
    BOOL OnSelEndOk() override { return 1; }
    /* The entry after `current` (wrapping, never `current`) whose name begins with the
       letter, or -1. */
    virtual int FindItemByLetter(int character, int current);
    /* The record to follow on refresh; none here. */
    virtual const TextFormatRecord *GetCurrentFormat() { return nullptr; }

    /* Creates the control on the toolbar (width 170, drop-down 200), fills it, then the
       base set-up. */
    int Attach(WNorvaToolBar *toolBar, BOOL horizontal, UINT horzCommand, UINT vertCommand, int imageRow,
               int imageIndex, int x, int y) override;
    int OnAddToToolBar(WNorvaToolBar *toolBar, int x, int y);
    void UpdateFromState() override;
    int FollowCurrentFormat();

    /* Creates the control in the dialog with m_nControlId, fills it with the screen faces
       and selects the current face; the screen face count. */
    int FillFaceList(CWnd *dialog, const RECT &rect);
    BOOL SelectFontIndex(int face);
    int UpdateSelectedFace();

    int32_t m_nControlId = 0;
    WPrevFnt *m_pPreview = nullptr;
    int32_t m_bPreviewEnabled = 1;
    int32_t m_nScreenFaces = 0;
    int32_t m_nFace = 0;
    int32_t m_nItemHeight = 18;
    /* The option its owner passes on every refresh. */
    int m_nOption = 1;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Refill();
    void SelectEntriesOf(int face, BOOL *found);
};

#endif
