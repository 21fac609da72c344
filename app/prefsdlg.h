/* The options dialog: the defaults for new maps (sample data and its labels, legend
 * ranges and their decimals, zoom steps, distance unit, background and highlight
 * colours). The view's options command fills it from the document through the
 * setters, runs it and applies the getters' values to the document after IDOK; when
 * the user agrees, OK also stores the values as the new defaults in the preferences.
 * A button restores what the preferences hold. */
#ifndef NORVA_APP_PREFSDLG_H
#define NORVA_APP_PREFSDLG_H

#include <windows.h>

#include "classlib/classlib.h"
#include "app/colordropdn.h"
#include "ui/framework/framework.h"

class CPreferences;

class COptionsDlg : public WProdDialog {
public:
    /* Takes the application's preferences. */
    explicit COptionsDlg(CWnd *pParent = nullptr);
    /* Works on the given preferences (null: the application's). */
    explicit COptionsDlg(CPreferences *pPreferences, CWnd *pParent = nullptr);
    ~COptionsDlg() override;

    void SetUseSampleData(int use) { m_useSampleData = use; }
    int GetUseSampleData() const { return m_useSampleData; }
    void SetDistanceUnit(int index) { m_distanceUnit = index; }
    int GetDistanceUnit() const { return m_distanceUnit; }
    void SetDecimalPlaces(int count) { m_decimalPlaces = count; }
    int GetDecimalPlaces() const { return m_decimalPlaces; }
    void SetZoomIn(double percent) { m_zoomIn = percent; }
    double GetZoomIn() const { return m_zoomIn; }
    void SetZoomOut(double percent) { m_zoomOut = percent; }
    double GetZoomOut() const { return m_zoomOut; }
    void SetLegendRanges(int count) { m_legendRanges = count; }
    int GetLegendRanges() const { return m_legendRanges; }
    void SetDimension(int index) { m_dimension = index; }
    int GetDimension() const { return m_dimension; }

    void SetTitleBackground(COLORREF c) { m_titleColor.SelectColor(c); }
    COLORREF GetTitleBackground() const { return m_titleColor.GetSelectedColor(); }
    void SetMapBackground(COLORREF c) { m_mapColor.SelectColor(c); }
    COLORREF GetMapBackground() const { return m_mapColor.GetSelectedColor(); }
    void SetMapObjectBackground(COLORREF c) { m_mapObjectColor.SelectColor(c); }
    COLORREF GetMapObjectBackground() const { return m_mapObjectColor.GetSelectedColor(); }
    void SetLegendBackground(COLORREF c) { m_legendColor.SelectColor(c); }
    COLORREF GetLegendBackground() const { return m_legendColor.GetSelectedColor(); }
    void SetHighlightColor(COLORREF c) { m_highlightColor.SelectColor(c); }
    COLORREF GetHighlightColor() const { return m_highlightColor.GetSelectedColor(); }

    CPreferences *GetPreferencesObject() const { return m_pPreferences; }

    CComboBox m_unitCombo;
    int m_useSampleData = 0;
    int m_distanceUnit = -1;
    int m_legendRanges = 0;
    int m_dimension = 0;
    CPreferences *m_pPreferences;
    int m_decimalPlaces = 0;
    double m_zoomIn = 0.0;
    double m_zoomOut = 0.0;
    CColorDropDnGrid m_titleColor;
    CColorDropDnGrid m_mapColor;
    CColorDropDnGrid m_mapObjectColor;
    CColorDropDnGrid m_legendColor;
    CColorDropDnGrid m_highlightColor;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSampleDataClicked();
    void OnRestorePreferences();
    /* Remembers a number box that brought a typed value into its range. */

    DECLARE_MESSAGE_MAP()

private:
    void EnableDimensionButtons();
    /* The four number boxes show the members, brought into their ranges. */
    void ShowNumbers();
    void KeepNumbersInRange();

};

#endif
