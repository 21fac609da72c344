/* The modeless readout of the map view's distance measure (template 152): the last
 * measured distance and the running total in whole units, with the unit's name. Its
 * buttons do not act themselves: OK, Cancel (so also Enter and Escape) and 1084 post
 * ID_MAP_MEASURE_END to the view, 1083 posts ID_MAP_MEASURE_CLEAR, so the view handles
 * them after the dialog's handler has returned (ending the measure closes this
 * window). */
#ifndef NORVA_APP_DIALOGS_TOOLHINTDLG_H
#define NORVA_APP_DIALOGS_TOOLHINTDLG_H

#include "resources/resource.h"
#include "ui/framework/framework.h"

class CToolHintDialog : public WProdDialog {
public:
    enum { IDD = IDD_TOOL_HINT, MAX_READING = 999999 };

    explicit CToolHintDialog(CWnd *pView = nullptr);
    ~CToolHintDialog() override;

    /* With a window: the unit's name in labels 1092 and 1091 (string 62572 for unit 0,
     * 62573 for 1, 62574 for any other), and the readings into their fields. */
    void ShowModeText();

    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnStop();
    void OnClear();

    CWnd *m_pView;          // the view, which receives the commands; not owned
    int m_legReading = 0;   // field 1043
    int m_totalReading = 0; // field 1044
    int m_distanceUnit = 0; // 0 kilometres, 1 miles, else nautical miles

protected:
    DECLARE_MESSAGE_MAP()

private:
    void PostToView(UINT nCommand);
};

#endif
