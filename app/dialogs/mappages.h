/* The map property sheet and its pages: layout (page 0), display (1), legend (2) and
 * grid (3). The view fills the pages' members before the sheet runs and reads them
 * after OK or Apply (COrsyleView::Load...Page and Store...Page); the pages never touch
 * the document, so Cancel leaves it as it was. Each page copies its members into its
 * controls when its window is made (lazily, on first show). */
#ifndef NORVA_APP_DIALOGS_MAPPAGES_H
#define NORVA_APP_DIALOGS_MAPPAGES_H

#include <windows.h>

#include "classlib/classlib.h"
#include "app/colordropdn.h"
#include "app/dialogs/mapctrls.h"
#include "ui/framework/framework.h"

class COrsyleView;

/* The view's message that applies the open sheet's pages. */
#define WM_APPLY_MAP_PROPERTIES (WM_USER + 1)

/* The drop-down grid descriptions of the pages: colours with and without the colour
 * dialog's button, and hatches. */
extern const DropDnGridSpec kMapColorGrid;
extern const DropDnGridSpec kMapPlainColorGrid;
extern const DropDnGridSpec kMapHatchGrid;

/* Points to pixels of the device context and back (font heights are negative). */
LONG MapPageHeightToPixels(LONG lfHeight, int pixelsPerInch);
LONG MapPageHeightToPoints(LONG lfHeight, int pixelsPerInch);
/* The common font dialog (screen fonts, effects) on a font whose height is in points,
 * shown at the page's resolution; TRUE, with font and colour replaced, after OK. */
// The colour of the font dialog's colour box nearest to the colour.
COLORREF MapPageFontDialogColour(COLORREF color);
BOOL MapPageChooseFont(CWnd *pPage, LOGFONT &font, COLORREF &color);

/* The graticule's interval fields at OK, parallels then meridians, unless the grid is
 * automatic: an interval the grid can draw is from one minute of arc to 90 degrees
 * between parallels, 180 between meridians. Anything else is refused: the message names
 * the field and the range, the field takes the focus and the exchange fails, so the page
 * stays. */
enum { MAP_PARALLEL_MAX_DEGREES = 90, MAP_MERIDIAN_MAX_DEGREES = 180 };
void MapPageCheckIntervals(CDataExchange *pDX, BOOL automatic, int parallelId, const CString &parallels,
                           int meridianId, const CString &meridians);

/* ---- Display page ------------------------------------------------------------------- */

class CDisplayPage : public WProdPage {
public:
    enum { ELEMENT_TITLE = 0, ELEMENT_SUBTITLE = 1, ELEMENT_LEGEND_TITLE = 2, ELEMENTS = 3 };
    enum { BG_TITLE = 0, BG_LEGEND = 1, BG_MAP = 2, BG_OBJECT = 3, BG_HIGHLIGHT = 4, BACKGROUNDS = 5 };

    CDisplayPage();
    ~CDisplayPage() override;

    // Elements: a get of the shown element's text takes the edit's text first.
    CString GetText(int element);
    void SetText(int element, const CString &text);
    const LOGFONT &GetFont(int element) const { return m_fonts[Clamp(element)]; }
    void SetFont(int element, const LOGFONT &font) { m_fonts[Clamp(element)] = font; }
    /* The size in points: minus lfHeight. A set truncates towards zero. */
    double GetSize(int element) const { return -static_cast<double>(m_fonts[Clamp(element)].lfHeight); }
    void SetSize(int element, double points);
    COLORREF GetColor(int element) const { return m_colors[Clamp(element)]; }
    void SetColor(int element, COLORREF color) { m_colors[Clamp(element)] = color; }
    /* TEXT_ALIGN_RIGHT (0), TEXT_ALIGN_LEFT (2) or TEXT_ALIGN_CENTRE (6). */
    int GetAlignment(int element) const { return m_aligns[Clamp(element)]; }
    void SetAlignment(int element, int alignment) { m_aligns[Clamp(element)] = alignment; }

    // Backgrounds: document modes (0 none, 1 window colour, 2 own colour). The map
    // object and the highlight offer modes 1 and 2 as combo indexes 0 and 1.
    int GetMode(int background) const;
    void SetMode(int background, int mode);
    /* The colour selected in the background's grid. */
    COLORREF GetBackColor(int background);
    /* Remembers the colour as the background's own and selects it in the grid. */
    void SetBackColor(int background, COLORREF color);
    CColorDropDnGrid &GetGrid(int background) { return m_grids[ClampBg(background)]; }

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    void OnElementChosen();
    void OnTextChanged();
    void OnChooseFont();
    void OnAlignRight();
    void OnAlignCentre();
    void OnAlignLeft();
    void OnTitleModeChosen() { OnModeChosen(BG_TITLE); }
    void OnLegendModeChosen() { OnModeChosen(BG_LEGEND); }
    void OnMapModeChosen() { OnModeChosen(BG_MAP); }
    void OnObjectModeChosen() { OnModeChosen(BG_OBJECT); }
    void OnHighlightModeChosen() { OnModeChosen(BG_HIGHLIGHT); }
    void OnColorChanged() { SetModified(TRUE); }

    int m_nElement = 0;     // combo 1211
    CString m_strEdit;      // edit 1147: the shown element's text
    int m_nModes[BACKGROUNDS] = {0, 0, 0, 0, -1};  // combo indexes, background order
    CBMPFitButton m_alignRight, m_alignCentre, m_alignLeft;
    LOGFONT m_fonts[ELEMENTS];
    COLORREF m_colors[ELEMENTS] = {0, 0, 0};
    CColorDropDnGrid m_grids[BACKGROUNDS];
    CComboBox m_elementCombo;
    CString m_texts[ELEMENTS];
    int m_aligns[ELEMENTS] = {6, 6, 6};
    int m_nLastElement = 0;
    COLORREF m_loaded[BACKGROUNDS] = {0, 0, 0, 0, 0};

protected:
    DECLARE_MESSAGE_MAP()

private:
    static int Clamp(int element) { return element < 0 ? 0 : element >= ELEMENTS ? ELEMENTS - 1 : element; }
    static int ClampBg(int b) { return b < 0 ? 0 : b >= BACKGROUNDS ? BACKGROUNDS - 1 : b; }
    /* Own colour: mode 2 for the areas, index 1 for the map object and highlight. */
    BOOL IsOwnColor(int background) const;
    void ShowBackground(int background);
    void CheckAlignment(int alignment);
    void OnModeChosen(int background);
    BOOL m_bFilling = FALSE;  // controls are being filled: their changes are not the user's
};

/* ---- Layout page -------------------------------------------------------------------- */

class CLayoutPage : public WProdPage {
public:
    enum { PRESETS = 9 };
    /* Loads the buttons' pictures; a missing one raises the resource exception. */
    CLayoutPage();
    ~CLayoutPage() override;

    void SetPreset(int preset) { m_nPreset = preset; }
    /* 1 when no preset was chosen. */
    int GetPreset() const { return m_nPreset == 0 ? 1 : m_nPreset; }
    int GetRawPreset() const { return m_nPreset; }
    BOOL IsChanged() const { return m_bChanged; }
    /* The control of preset 1 to 9; 0 for others. */
    static int ButtonId(int preset);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    LRESULT OnPictureKey(WPARAM wParam, LPARAM lParam);
    void OnPresetClicked(UINT nID);
    /* Chooses the preset as a click on its button does. */
    void ChoosePreset(int preset);

    int m_nPreset = 0;
    BOOL m_bChanged = FALSE;
    CKeyForwardButton m_buttons[PRESETS];  // for controls 1233 down to 1225

protected:
    DECLARE_MESSAGE_MAP()
};

/* ---- Legend page -------------------------------------------------------------------- */

class CLegendPage;

/* The top and bottom range label edits: Tab moves through the ranges before it
 * leaves the list. */
class CLegendRowEdit : public CEdit {
public:
    CLegendRowEdit(int top, int list) : m_bTop(top), m_nList(list) {}
    int m_bTop;
    int m_nList;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CColorRampDialog : public WProdDialog {
public:
    explicit CColorRampDialog(CWnd *pParent = nullptr);
    void SetFromColor(COLORREF color) { m_from.SelectColor(color); }
    void SetToColor(COLORREF color) { m_to.SelectColor(color); }
    COLORREF GetFromColor() const { return m_from.GetSelectedColor(); }
    COLORREF GetToColor() const { return m_to.GetSelectedColor(); }
    BOOL OnInitDialog() override;

    CColorDropDnGrid m_from;  // 1219
    CColorDropDnGrid m_to;    // 1127
};

class CLegendPage : public WProdPage {
public:
    enum { ROWS = 6, MAX_RANGES = 16 };

    CLegendPage();
    ~CLegendPage() override;

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;

    /* Rows shown, hidden and enabled for N and H, the scroll bar set up. */
    void ShowAndEnableRows();
    /* Lists to controls. */
    void DisplayRows();
    /* Controls to lists. */
    void ReadRowsBack();
    /* The ramp's middle colours from colour 0 to colour N - 1 (N of 3 or more). */
    void ComputeRampPreview();

    void OnChooseFont();
    void OnMarkModified() { SetModified(TRUE); }
    void OnRestoreColors();
    void OnColorChanged();
    void OnEditChanged();
    void OnDefaultColors();
    void OnColorRamp();
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);

    CButton m_restoreButton;
    CEdit m_hatchLabels[ROWS];  // rows 0 to 5
    CScrollBar m_scrollBar;
    CEdit m_rangeLabels[ROWS];  // rows 1 to 4; rows 0 and 5 are the two below
    CLegendRowEdit m_topEdit{1, 1};
    CLegendRowEdit m_bottomEdit{0, 1};
    int m_nRadio = 1;
    CString m_strCount;
    int m_nScrollPos = 0;
    WMenuButton m_menuButton;
    CMenu m_menu;
    CColorDropDnGrid m_rangeGrids[ROWS];
    CHatchDropDnGrid m_hatchGrids[ROWS];
    int m_bPerValueOffered = 1;
    int m_nRanges = 0;  // N
    CArray<DWORD, DWORD> m_colors;
    CStringArray m_labels;  // N range labels, then H hatch labels
    CArray<DWORD, DWORD> m_hatches;
    int m_nHatches = 0;  // H
    int m_nColorMode = 2;
    LOGFONT m_entryFont;
    COLORREF m_entryColor = 0;
    COLORREF m_defaults[MAX_RANGES];
    COLORREF m_initial[MAX_RANGES];

protected:
    DECLARE_MESSAGE_MAP()

private:
    CWnd *RangeLabel(int row);
    CString LabelAt(int index) const { return index < m_labels.GetSize() ? m_labels[index] : CString(); }
    BOOL m_bFilling = FALSE;
};

/* ---- Grid page ---------------------------------------------------------------------- */

class CGrdPage : public WProdPage {
public:
    CGrdPage();
    ~CGrdPage() override;

    double GetLabelSize() const { return -static_cast<double>(m_labelFont.lfHeight); }
    void SetLabelSize(double points);
    COLORREF GetFrameColor();
    void SetFrameColor(COLORREF color);
    COLORREF GetParallelColor();
    void SetParallelColor(COLORREF color);
    COLORREF GetMeridianColor();
    void SetMeridianColor(COLORREF color);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnAutomaticClicked();
    void OnChooseFont();
    void OnLatitudeEdited();
    void OnLatitudeClosed();
    void OnLongitudeEdited();
    void OnLongitudeClosed();
    void OnColorChanged() { SetModified(TRUE); }

    int m_bAutomatic = 1;
    CString m_strLatitude;
    CString m_strLongitude;
    LOGFONT m_labelFont;
    COLORREF m_labelColor = 0;
    COLORREF m_frameColor = 0;
    COLORREF m_meridianColor = 0;
    COLORREF m_parallelColor = 0;
    CColorDropDnGrid m_frameGrid;     // 1215
    CColorDropDnGrid m_parallelGrid;  // 1127
    CColorDropDnGrid m_meridianGrid;  // 1128

protected:
    DECLARE_MESSAGE_MAP()

private:
    void EnableIntervals();
    void TakeListEntry(int id, CString &text);
};

/* ---- The sheet ---------------------------------------------------------------------- */

class CMapPropSheet : public WProdSheet {
public:
    enum { PAGE_LAYOUT = 0, PAGE_DISPLAY = 1, PAGE_LEGEND = 2, PAGE_GRID = 3 };
    CMapPropSheet(UINT nIDCaption, COrsyleView *pView, UINT iSelectPage = 0);
    ~CMapPropSheet() override;

    CDisplayPage &GetDisplayPage() { return m_displayPage; }
    CLayoutPage &GetLayoutPage() { return m_layoutPage; }
    CLegendPage &GetLegendPage() { return m_legendPage; }
    CGrdPage &GetGridPage() { return m_gridPage; }
    /* PAGE_... of the active page; -1 when it is none of the four. */
    int GetActivePageIndex() const;
    /* The view applies the pages (WM_APPLY_MAP_PROPERTIES); the pages are then
     * unchanged. */
    void OnApplyNow() override;

    CDisplayPage m_displayPage;
    CLayoutPage m_layoutPage;
    CLegendPage m_legendPage;
    CGrdPage m_gridPage;
    COrsyleView *m_pView;  // receives Apply; not owned
    UINT m_startPage;
};

#endif
