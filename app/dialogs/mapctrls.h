/* Controls of the map pages and the wizard's picture pages:
 * - CHatchDropDnGrid: a drop-down grid of seven fill patterns (none and the six
 *   platform hatch styles) for the legend's hatch classes;
 * - CBMPFitButton: an owner-drawn button showing one cell of a bitmap strip centred
 *   on it, doubled when the button is large enough; BM_SETCHECK latches it (drawn
 *   pushed in on a white face), which the display page's alignment buttons use;
 * - CKeyForwardButton, CWizardLayoutButton, CWizardChoiceButton: bitmap buttons that
 *   claim the arrow keys and report every key pressed on them to their parent as
 *   WM_PICTURE_KEY (the virtual-key code in wParam) before handling it themselves. */
#ifndef NORVA_APP_DIALOGS_MAPCTRLS_H
#define NORVA_APP_DIALOGS_MAPCTRLS_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"
#include "base/base.h"

/* Sent by the key-forwarding buttons to their parent; the pages answer 1. */
#define WM_PICTURE_KEY (WM_USER + 100)

/* The layout pages' three-by-three grid of presets 1 to 9, column-major: the preset an
 * arrow key moves to from `preset` (left and right a column, up and down a row); 0
 * when the move would leave the grid, for any other key and for a preset outside
 * 1 to 9. */
int LayoutPresetAfterKey(int preset, WPARAM key);
/* Gives a layout page's button the pictures of preset 1 to 9 (the down picture also when
 * focused); throws the resource exception when one does not load. */
void LayoutPresetLoadBitmaps(CBitmapButton &button, int preset);

class CHatchDropDnGrid : public WDropDnGrid {
public:
    enum { HATCH_CELLS = 7 };
    CHatchDropDnGrid();

    /* The cell of the style (-1 none, 0 to 5) becomes selected and, with a window,
     * the base's current value (no notification); other styles change nothing. */
    void SelectHatch(int style);
    int GetSelectedHatch() const { return m_styles[m_nSelected]; }
    int GetSelectedCell() const { return m_nSelected; }
    /* The colour the cells are drawn in; repaints. */
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    /* The style of a cell; -1 for numbers that are no cell. */
    static int CellStyle(int nCell);

    void OnSelect() override;
    /* Cell 0 a solid fill of the colour, the others a hatch brush of their style in
     * the colour (black when the colour is white) on white. */
    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override;

private:
    int m_styles[HATCH_CELLS];
    int m_nSelected = 0;
    COLORREF m_color = 0;
};

class CBMPFitButton : public CBitmapButton {
public:
    CBMPFitButton();
    ~CBMPFitButton() override;

    /* The cell of the strip to show (pixels); makes the drawing list of the module on
     * the first call. */
    void SetSourceRect(HINSTANCE module, int left, int top, int width, int height);
    /* Subclasses the parent's control and loads the strip from the resource library
     * as the normal bitmap; 0 when either fails. */
    virtual BOOL AutoLoad(UINT nID, CWnd *pParent, UINT nBitmapId);
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    BOOL IsLatched() const { return m_bLatched; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MemHandle m_hDrawList = 0;
    UINT m_nBitmapId = 0;
    BOOL m_bLatched = FALSE;
    int m_source[4] = {0, 0, 0, 0};  // left, top, width, height
};

#define NORVA_KEY_FORWARD_BUTTON(name)                 \
    class name : public CBitmapButton {                \
    public:                                            \
        name() = default;                              \
        ~name() override;                              \
        UINT OnGetDlgCode();                           \
        void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags); \
                                                       \
    protected:                                         \
        DECLARE_MESSAGE_MAP()                          \
    };

NORVA_KEY_FORWARD_BUTTON(CKeyForwardButton)
NORVA_KEY_FORWARD_BUTTON(CWizardLayoutButton)
NORVA_KEY_FORWARD_BUTTON(CWizardChoiceButton)
#undef NORVA_KEY_FORWARD_BUTTON

#endif
