/* The two questions the map view asks before thematic data go: closing them
 * (template 284) and replacing edited data (template 1537). Both end with IDOK (go on
 * without saving), IDCANCEL, or IDC_DATA_QUERY_SAVE (save first), and open with the
 * focus on Cancel, so that a stray Enter loses nothing. */
#ifndef NORVA_APP_DATAQUERY_H
#define NORVA_APP_DATAQUERY_H

#include "resources/resource.h"
#include "ui/framework/framework.h"

class CDataCloseQueryDlg : public WProdDialog {
public:
    explicit CDataCloseQueryDlg(CWnd *pParent = nullptr);
    ~CDataCloseQueryDlg() override;

    BOOL OnInitDialog() override;
    void OnSaveFirst();

protected:
    DECLARE_MESSAGE_MAP()
};

class CDataSaveQueryDlg : public WProdDialog {
public:
    explicit CDataSaveQueryDlg(CWnd *pParent = nullptr);
    ~CDataSaveQueryDlg() override;

    /* The question asked before a domain is added. */
    void SetAddVariant() { m_variant = 1; }

    BOOL OnInitDialog() override;
    void OnSaveFirst();

    int m_variant;  // 0 the data are replaced, 1 a domain is added

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
