/* The colour chooser of the map's pages, the colour-ramp dialog and the options
 * dialog: a drop-down grid of sixteen colour cells, the preferences' default legend
 * colours as they were when the control was made, and (flag DDG_EXTRABUTTON) a button
 * under the popup's grid that opens the common colour dialog for the selected cell.
 *
 * The control keeps its own selected cell, which outlives the base's current value:
 * the base records the extra button as a value of its own, and SelectColor works
 * before the window exists. */
#ifndef NORVA_APP_COLORDROPDN_H
#define NORVA_APP_COLORDROPDN_H

#include <windows.h>

#include "ui/framework/framework.h"

class CPreferences;

/* Notification code of the map pages' colour and hatch grids: the popup closed, or a
 * colour was chosen in the colour dialog. */
#define COLOR_GRID_CHANGED DDN_CLOSEUP

class CColorDropDnGrid : public WDropDnGrid {
public:
    enum { COLOR_CELLS = 16 };

    /* The cells are the application's legend colours (the defaults without one). */
    CColorDropDnGrid();
    explicit CColorDropDnGrid(const CPreferences &prefs);

    /* The first cell holding exactly the colour becomes the selected one; without
     * one, cell 0 takes the colour. The base's current value follows without a
     * notification; with a window the face is repainted. */
    void SelectColor(COLORREF color);
    /* The colour of the selected cell. */
    COLORREF GetSelectedColor() const;
    /* The colour of a cell (0 to 15); 0 for other numbers. */
    COLORREF GetCellColor(int nCell) const;
    int GetSelectedCell() const { return m_nSelected; }
    const CPreferences *GetPreferences() const { return m_pPreferences; }

    /* A cell picked in the popup becomes the selected one; nothing is sent. */
    void OnSelect() override;
    /* A solid fill of the cell's colour; values that are no cell (the extra button's)
     * show the selected cell. */
    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override;
    /* The colour dialog on the selected cell's colour; OK recolours the cell and
     * sends the notify window COLOR_GRID_CHANGED. */
    void OnExtraButton() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void TakeColors(const CPreferences &prefs);
    /* The base's current value back to the selected cell, without a notification. */
    void ShowSelected();
    static bool IsCell(int nValue) { return nValue >= 0 && nValue < COLOR_CELLS; }

    COLORREF m_colors[COLOR_CELLS];
    int m_nSelected = 0;
    const CPreferences *m_pPreferences = nullptr;
};

#endif
