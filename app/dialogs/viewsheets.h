/* The settings dialogs and sheets of the map view's commands (the map property sheet
 * is in mappages.h). The view fills them before they run and reads them after OK.
 * - CZoomInFactorDialog (145), CZoomOutFactorDialog (146): one zoom step as a
 *   percentage text in a combo box;
 * - CZoomPercentDialog (184): the zoom as a whole percentage; the current one always
 *   stands selected in the list, appended when the list lacks it;
 * - CNumberComboDialog (196): the layout preset, offered by number and name; OK
 *   refuses a text that names none of the presets;
 * - CPropSheet: the backgrounds of the title, legend and map areas and of the map
 *   objects, one page each (156-159): none, the window colour, or an own colour with
 *   a hatch picked from a CHatchComboBox;
 * - CGridSheet: the graticule's frame (166), degree labels (167) and grid lines (168). */
#ifndef NORVA_APP_DIALOGS_VIEWSHEETS_H
#define NORVA_APP_DIALOGS_VIEWSHEETS_H

#include "resources/resource.h"
#include "ui/framework/framework.h"

/* ---- Zoom dialogs ------------------------------------------------------------------ */

/* The zoom steps the dialogs take, in percent. */
enum { ZOOM_IN_LEAST = 100, ZOOM_IN_MOST = 999, ZOOM_OUT_LEAST = 1, ZOOM_OUT_MOST = 100 };

/* One zoom step as a percentage text in a combo box. */
class CZoomStepDialog : public WProdDialog {
public:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    /* Refuses a changed text that is no percentage from the least to the most step. */
    void OnOK() override;

    CComboBox m_combo;
    CString m_percentText;  // the combo's text
    CString m_shownText;    // what it showed when the dialog opened

protected:
    /* maxChars 0: the text's length is not checked. */
    CZoomStepDialog(UINT nIDTemplate, int comboId, LPCSTR initialText, int least, int most, int maxChars,
                    CWnd *pParent);

private:
    int m_comboId;
    int m_least;
    int m_most;
    int m_maxChars;
};

/* Control 1038; "150%" at construction; ZOOM_IN_LEAST to ZOOM_IN_MOST. */
class CZoomInFactorDialog : public CZoomStepDialog {
public:
    explicit CZoomInFactorDialog(CWnd *pParent = nullptr);
};

/* Control 1076; "75%" at construction, at most MAX_TEXT characters; ZOOM_OUT_LEAST to
 * ZOOM_OUT_MOST. */
class CZoomOutFactorDialog : public CZoomStepDialog {
public:
    enum { MAX_TEXT = 10 };
    explicit CZoomOutFactorDialog(CWnd *pParent = nullptr);
};

class CZoomPercentDialog : public WProdDialog {
public:
    explicit CZoomPercentDialog(CWnd *pParent = nullptr);

    /* The percentage text becomes the number in decimal. */
    void SetPercent(int percent);
    /* The text's leading decimal number; 0 when it does not begin with digits. */
    int GetPercent() const;

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    CComboBox m_combo;  // control 1328
    CString m_percentText;
};

/* ---- Layout preset number ----------------------------------------------------------- */

class CNumberComboDialog : public WProdDialog {
public:
    explicit CNumberComboDialog(CWnd *pParent = nullptr);
    void DoDataExchange(CDataExchange *pDX) override;
    /* Lists the presets by number and name and selects the one m_text names. */
    BOOL OnInitDialog() override;
    /* Closes only on a text that begins with the number of a preset. */
    void OnOK() override;

    /* The text's leading decimal digits as a number; FALSE (value untouched) when the
     * text does not begin with a digit, which is no answer at all. */
    BOOL GetNumber(int *value) const;

    CComboBox m_combo;  // control 1315
    CString m_text;     // the preset's number, or an entry: number and name
};

/* ---- Area background sheet ---------------------------------------------------------- */

/* Seven owner-drawn items (no strings) whose data are the hatch values -1 (solid) and
 * the platform hatch styles 0 to 5; list index = value + 1. */
class CHatchComboBox : public CComboBox {
public:
    enum { ITEMS = 7, ITEM_HEIGHT = 15 };
    /* Adds the seven items and selects the second (value 0). */
    void FillHatches();

    /* The item rectangle: yellow for -1, else a black hatch of the style; framed by
     * the same brush in black when selected, in yellow (solid) or the hatch when not. */
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) override;
};

/* One area page: template, first of its three radio buttons, hatch list and colour
 * button, and whether the colour dialog opens at the page's colour (else at black). */
struct AreaPageIds {
    UINT nTemplate;
    int modeRadio;
    int hatchList;
    int colorButton;
    BOOL dialogAtColor;
};

class CPropertyAreaPage : public WProdPage {
public:
    explicit CPropertyAreaPage(const AreaPageIds &ids);
    ~CPropertyAreaPage() override;

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnButton(UINT nID);
    void OnHatchChosen(UINT nID);
    const AreaPageIds &Ids() const { return m_ids; }

    CHatchComboBox m_hatchList;
    COLORREF m_color = 0;   // the own colour, set by the view
    int m_mode = 0;         // 0 no background, 1 window colour, 2 own colour
    int m_hatchIndex = -1;  // list index
    int m_hatchChanged = 0; // 1 once a hatch was chosen in the list

protected:
    DECLARE_MESSAGE_MAP()

private:
    AreaPageIds m_ids;
};

class CPropertyTitleArea : public CPropertyAreaPage {
public:
    CPropertyTitleArea();
};
class CPropertyLegendArea : public CPropertyAreaPage {
public:
    CPropertyLegendArea();
};
class CPropertyMapArea : public CPropertyAreaPage {
public:
    CPropertyMapArea();
};
class CPropertyMapObj : public CPropertyAreaPage {
public:
    CPropertyMapObj();
};

class CPropSheet : public WProdSheet {
public:
    enum { PAGE_COUNT = 4 };
    /* Adds the title, legend, map and map-object pages in this order. */
    CPropSheet(UINT nIDCaption, CWnd *pParent = nullptr, UINT iSelectPage = 0);
    ~CPropSheet() override;

    /* Page 0 title, 1 legend, 2 map, 3 map objects (the document's area order). */
    CPropertyAreaPage &Page(int i);

    CPropertyTitleArea m_titlePage;
    CPropertyLegendArea m_legendPage;
    CPropertyMapArea m_mapPage;
    CPropertyMapObj m_mapObjPage;
};

/* ---- Graticule sheet ---------------------------------------------------------------- */

class CGridFrame : public WProdPage {
public:
    CGridFrame();
    void DoDataExchange(CDataExchange *pDX) override;
    /* The colour dialog at the frame colour; OK also shows the frame. */
    void OnColor();

    COLORREF m_frameColor = 0;
    int m_frameShown = 1;  // check box 1120

protected:
    DECLARE_MESSAGE_MAP()
};

class CGridDegree : public WProdPage {
public:
    CGridDegree();
    void DoDataExchange(CDataExchange *pDX) override;
    /* The font dialog on the label font in screen pixels; OK takes the font back in
     * points (height negated), its colour, and shows the labels. */
    void OnFont();

    LOGFONT m_labelFont;  // lfHeight: the point size negated
    COLORREF m_labelColor = 0;
    int m_labelsShown = 1;  // check box 1122

protected:
    DECLARE_MESSAGE_MAP()
};

class CGridGrid : public WProdPage {
public:
    enum { MAX_INTERVAL_TEXT = 20 };
    CGridGrid();
    void DoDataExchange(CDataExchange *pDX) override;
    /* The colour dialog at the grid colour; OK also shows the grid. */
    void OnColor();

    COLORREF m_gridColor = 0;
    CComboBox m_secondBox;  // control 1039
    CComboBox m_firstBox;   // control 1038
    int m_automatic = 1;    // check box 1128
    int m_gridShown = 1;    // check box 1126
    CString m_firstInterval;
    CString m_secondInterval;

protected:
    DECLARE_MESSAGE_MAP()
};

class CGridSheet : public WProdSheet {
public:
    /* Adds the frame, degree and grid pages in this order. */
    CGridSheet(UINT nIDCaption, CWnd *pParent = nullptr, UINT iSelectPage = 0);
    ~CGridSheet() override;

    CGridFrame m_frame;
    CGridDegree m_degree;
    CGridGrid m_grid;
};

#endif
