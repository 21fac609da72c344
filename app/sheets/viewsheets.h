/* The settings dialogs and sheets of the map view's commands: the zoom-in and zoom-out
 * factor dialogs (templates 145, 146), the zoom percentage (184), the layout preset
 * number (196), the area background sheet and the graticule sheet (the map property
 * sheet is in mappages.h). The view fills them before they run and reads them after OK.
 *
 * For now they show nothing and end at once with OK, their values as the view gave
 * them. */
#ifndef NORVA_APP_SHEETS_VIEWSHEETS_H
#define NORVA_APP_SHEETS_VIEWSHEETS_H

#include <cstdlib>

#include "resource.h"
#include "mappages.h"
#include "wprod.h"

class COrsyleView;

class CZoomInFactorDialog : public WProdDialog {
public:
    explicit CZoomInFactorDialog(CWnd *pParent = nullptr);
    int DoModal() override;

    CString m_percentText;  // the combo box's text
};

class CZoomOutFactorDialog : public WProdDialog {
public:
    explicit CZoomOutFactorDialog(CWnd *pParent = nullptr);
    int DoModal() override;

    CString m_percentText;
};

class CZoomPercentDialog : public WProdDialog {
public:
    explicit CZoomPercentDialog(CWnd *pParent = nullptr);
    int DoModal() override;

    void SetPercent(int percent) { m_percentText.Format("%d", percent); }
    /* The text's leading whole number; 0 without one. */
    int GetPercent() const { return std::atoi(m_percentText); }

    CString m_percentText;
};

class CNumberComboDialog : public WProdDialog {
public:
    explicit CNumberComboDialog(CWnd *pParent = nullptr);
    int DoModal() override;

    CString m_text;
};

/* One page of the area background sheet. */
struct CAreaBackgroundPage {
    COLORREF m_color = 0;
    int m_mode = 0;          // 0 none, 1 the system window colour, 2 own colour
    int m_hatchIndex = -1;   // list index: the hatch style plus 1
    int m_hatchChanged = 0;  // a hatch was picked in the list
};

/* The backgrounds of the title, legend and map areas and of the map objects. */
class CPropSheet : public WProdSheet {
public:
    enum { PAGE_COUNT = 4 };
    CPropSheet(UINT nIDCaption, CWnd *pParent = nullptr, UINT iSelectPage = 0);
    int DoModal() override;

    CAreaBackgroundPage m_pages[PAGE_COUNT];
};

/* The graticule: frame, degree labels and grid lines. */
class CGridSheet : public WProdSheet {
public:
    CGridSheet(UINT nIDCaption, CWnd *pParent = nullptr, UINT iSelectPage = 0);
    int DoModal() override;

    // Frame page.
    COLORREF m_frameColor = 0;
    int m_frameShown = 1;
    // Degree page: the label font's height is its point size negated.
    LOGFONT m_labelFont;
    COLORREF m_labelColor = 0;
    int m_labelsShown = 1;
    // Grid page: the intervals in degrees, as typed.
    COLORREF m_gridColor = 0;
    int m_automatic = 1;
    int m_gridShown = 1;
    CString m_firstInterval;
    CString m_secondInterval;
};

#endif
