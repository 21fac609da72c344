/* The colour drop-down of the map's pages and the options dialog: a drop-down grid of
 * sixteen colour cells, the preferences' default legend colours as they were when the
 * control was made.
 *
 * Stand-in: the map pages' own colour drop-down is not here yet. This holds only what
 * its users ask of it (make it over the legend colours, select a colour, read the
 * selected one); the popup's extra button chooses nothing and keeps the colour. */
#ifndef NORVA_APP_COLORDROPDN_H
#define NORVA_APP_COLORDROPDN_H

#include <windows.h>

#include "dropgrid.h"

class CPreferences;

class CColorDropDnGrid : public WDropDnGrid {
public:
    enum { COLOR_CELLS = 16 };

    /* The cells are the application's legend colours (the defaults without one). */
    CColorDropDnGrid();
    explicit CColorDropDnGrid(const CPreferences &prefs);

    /* Selects the cell holding the colour without notifying; an unknown colour
     * replaces cell 0. Repaints when the window exists. */
    void SelectColor(COLORREF color);
    /* The colour of the selected cell; after the extra button or the none cell, the
     * colour selected before. */
    COLORREF GetSelectedColor() const;
    /* The colour of a cell (0 to 15); 0 for other numbers. */
    COLORREF GetCellColor(int nCell) const;

    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override;
    void OnSelect() override;

private:
    void TakeColors(const CPreferences &prefs);
    static bool IsCell(int nValue) { return nValue >= 0 && nValue < COLOR_CELLS; }

    COLORREF m_colors[COLOR_CELLS];
    int m_nColorCell = 0;  // the last cell that was selected
};

#endif
