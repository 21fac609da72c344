/* The paragraph format sheet: spacing, tabs and indents pages (left out when only
   effects are edited) and the effects page, over two copies of a text format record.
   The entry record is the caller's as handed in, which tells the pages what had one
   common value; the working record starts empty except for the paragraph groups and
   its mask collects exactly what the user changed. It goes back to the caller on OK. */
#ifndef NORVA_TEXT_DIALOGS_PARASHEET_H
#define NORVA_TEXT_DIALOGS_PARASHEET_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "text/dialogs/rulerstrip.h"
#include "text/textengine.h"
#include "ui/framework/framework.h"

class CPSheetPara;

/* The part of the sheet every page reaches through one pointer. */
struct ParaSheetBlock {
    int noParagraph;
    int effectsOnly;
    TextFormatRecord entry;
    TextFormatRecord work;
    uint16_t sheetUnit;      /* 1 to 4 */
    uint8_t shownRulerUnit;  /* 0 until the indents or tabs page opens */
    uint8_t bulletSizeUnit;
    int restrict;
    int kept;
    char helpFile[261];
};

/* ---- Tab table rules (plain values) ---- */

/* The first stop within 10 internal units of the position, or the next one when it is
   closer; -1 when none. */
int ParaFindNearStop(const TextTabTable &table, int32_t position);
/* Inserts or retypes a stop; its index, or -1 when 64 stops are already set. */
int ParaInsertStop(TextTabTable *table, int32_t position, int type, int leader);
void ParaDeleteStop(TextTabTable *table, int index);
/* The stop count a table can be trusted with: 0 to 64. */
int ParaStopCount(const TextTabTable &table);

/* What every page of the sheet holds. Help on a page shows the topic of its template. */
class ParaSheetPage : public WPropertyPage {
public:
    ParaSheetPage(UINT templateId, CPSheetPara *sheet);
    /* Takes the page's window; the pages' own set-up follows. */
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CPSheetPara *m_sheet;
    ParaSheetBlock *m_block;
    HWND m_page = nullptr;
    int m_initialising = 0;
};

/* A page with the ruler strip between its two scroll buttons, in indents or tabs mode:
   the strip's buttons, drawing and drags are handled here; the page takes the values
   when a drag of its markers ends (RulerDropped). */
class ParaRulerPage : public ParaSheetPage {
public:
    ParaRulerPage(UINT templateId, CPSheetPara *sheet, bool indents);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    RulerStrip m_ruler;

protected:
    /* The strip is refreshed; its values are the page's to read. */
    virtual void RulerDropped() = 0;

private:
    bool m_indents;
};

class CPageTabs : public ParaRulerPage {
    DECLARE_DYNAMIC(CPageTabs)
public:
    explicit CPageTabs(CPSheetPara *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillStopList(const TextTabTable &table);
    void UpdateButtons();
    /* The edit text of the stop list as a position in internal units; false when it is
       not a valid position. */
    bool ValidPosition(int32_t *position) const;
    int IndexOfPosition(int32_t position) const;
    void DeleteStop(int index);
    int InsertStop(int32_t position, int type, int leader);
    void AddEvery(int32_t step, int leader);
    void SelectStopFromEdit();
    void SetStopType(int type);
    void RefreshRuler();
    int PositionUnit() const;

    int m_current = -1;
    int m_type = 0;
    int m_leader = 0;
    TextTabTable m_rulerTabs = {};

private:
    void OnSet();
    void OnDelete();
    void OnClear();
    void OnEvery();
    void OnLeaderCharEdit();
    void OnSpacingEdit();
    void Mark();
    void PaintTypePictures();
    void RulerDropped() override;
};

class CPageSpacing : public ParaSheetPage {
    DECLARE_DYNAMIC(CPageSpacing)
public:
    explicit CPageSpacing(CPSheetPara *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    static int ButtonForAlignment(uint32_t code);
    void SelectAlignment(int button);
    void EnableHyphenation(int on);
    void DisableUndefined();
    void OnUnitModeChange();

    uint8_t m_hotZoneUnit = 1;
    uint32_t m_openUnitMode = 0;

private:
    void SetModeBoxes(int mode, const double values[3]);
    void StoreModeBoxes();
};

class CPageIndents : public ParaRulerPage {
    DECLARE_DYNAMIC(CPageIndents)
public:
    explicit CPageIndents(CPSheetPara *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void RefreshRuler();

    int32_t m_rulerBlock[16] = {};

private:
    void RulerDropped() override;
};

/* The bullet face's characters and the 5 x 5 grid that shows them. */
struct ParaGlyphRange {
    int face;
    int first, last;  /* codes the face has; the first not below 33 */
    int flags;
};
struct ParaGridState {
    int cellWidth, cellHeight;
    int topLeft;    /* code offset of the top-left cell */
    int highlight;  /* code offset of the highlighted cell, -1 none */
};
/* Highest first row of the grid for a range: never negative. */
int ParaGridMaxTopRow(int first, int last);
/* The top-left offset that shows a code's offset: unchanged when its row is visible, else
   its row at the top (not beyond the last full page of rows). */
int ParaGridScrollFor(int offset, int topLeft, int first, int last);

class CPageEffects : public ParaSheetPage {
    DECLARE_DYNAMIC(CPageEffects)
public:
    explicit CPageEffects(CPSheetPara *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void LoadGlyphRange(int face);
    void ShowValues();
    void EnableControls();
    void SetLabels();
    void ChooseEffect(int button);
    void DrawGrid(HDC dc);
    void ClickGrid(POINT point);
    void ScrollGrid(int code, int position);
    void WriteCode(int code, int byPage);
    void UpdateScrollBar();

    int m_effect = 271;
    ParaGlyphRange m_glyphs = {};
    ParaGridState m_grid = {};
    int m_writing = 0;
};

class CPSheetPara : public WPropertySheet {
    DECLARE_DYNAMIC(CPSheetPara)
public:
    CPSheetPara(int effectsOnly, LPCSTR caption, CWnd *parent, UINT firstPage = 0);
    ~CPSheetPara() override;
    void CopyIn(const TextFormatRecord *record, int noParagraph, int effectsOnly, int sheetUnit, int kept,
                int restrict);
    void CopyOut(TextFormatRecord *record) const;
    /* The help context of the active page: its template id, 0 for none. */
    UINT HelpContext() const;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    ParaSheetBlock m_block = {};
    CPageSpacing *m_spacing = nullptr;
    CPageTabs *m_tabs = nullptr;
    CPageIndents *m_indents = nullptr;
    CPageEffects *m_effects = nullptr;
};

/* Runs the sheet on the record; nonzero on OK (the record is then the working record). */
int RunParaFormatSheet(TextFormatRecord *record, int noParagraph, int effectsOnly, int sheetUnit, int kept,
                       HWND parent, int restrict);

/* The road by which the sheet is run, so that a test can answer in the user's place;
   null restores the default (DoModal). Answers the previous runner. */
typedef int (*ParaSheetRunner)(CPropertySheet &sheet);
ParaSheetRunner ParaSetSheetRunner(ParaSheetRunner runner);

#endif
