/* Two small modal dialogs of the map view's commands, whose answers the view does not
 * read: CListInfoDialog (template 132) shows a list box, CCheckBoxesDialog (template
 * 144) three check boxes that open checked. */
#ifndef NORVA_APP_DIALOGS_SMALLDLGS_H
#define NORVA_APP_DIALOGS_SMALLDLGS_H

#include "resources/resource.h"
#include "ui/framework/framework.h"

class CListInfoDialog : public WProdDialog {
public:
    explicit CListInfoDialog(CWnd *pParent = nullptr);
    void DoDataExchange(CDataExchange *pDX) override;
    /* The Help button (id 9) does nothing. */
    void OnHelpButton();

    CListBox m_list;         // control 1095
    CString m_selectedText;  // the text of its selected line

protected:
    DECLARE_MESSAGE_MAP()
};

class CCheckBoxesDialog : public WProdDialog {
public:
    explicit CCheckBoxesDialog(CWnd *pParent = nullptr);
    void DoDataExchange(CDataExchange *pDX) override;
    /* Checks 1076, 1083 and 1081. */
    BOOL OnInitDialog() override;
    /* The template's other buttons do nothing. */
    void OnButton(UINT nID);

    CButton m_first;   // 1081
    CButton m_second;  // 1083
    CButton m_third;   // 1076

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
