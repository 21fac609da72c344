/* The choice among several sections of the thematic data file that hold data: a
 * modal dialog (template 246) listing up to twenty section names. The caller adds the
 * names before running it; after OK m_result holds the chosen name. */
#ifndef NORVA_APP_DATASECTIONDLG_H
#define NORVA_APP_DATASECTIONDLG_H

#include "classlib/classlib.h"

class CDataSectionChoiceDialog : public CDialog {
public:
    enum { MAX_NAMES = 20 };

    explicit CDataSectionChoiceDialog(CWnd *pParent = nullptr);

    /* Appends a name to the list; FALSE (nothing added) when it is full. */
    BOOL AddName(LPCSTR name);

    CString m_names[MAX_NAMES];
    int m_count;       // names in use; the dialog shows at most MAX_NAMES
    CString m_result;  // the chosen name (control 1345)

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnSelectionChange();
    void OnDoubleClick();

    DECLARE_MESSAGE_MAP()
};

#endif
