/* The text columns dialog the text property page opens for a text frame: one to eight
   columns, each with a width and the gutter after it, all equal or individual, with the
   total width kept or free. The rules are plain functions over a layout in inches so
   that they can be checked without a window; the dialog only shows and feeds them. */
#ifndef NORVA_TEXT_DIALOGS_COLUMNSDLG_H
#define NORVA_TEXT_DIALOGS_COLUMNSDLG_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "text/textengine.h"  // TEXT_MAX_COLUMNS

/* The column record the text property page hands over: widths and gutters in internal
   units (0.1 micrometre), little-endian as stored; the last column's gutter is 0. */
struct TextColumnRecord {
    int32_t count;
    int32_t equal;
    int32_t columns[TEXT_MAX_COLUMNS][2]; /* width, gutter */
};
static_assert(sizeof(TextColumnRecord) == 72, "column record is 72 bytes");

/* ---- Rules (inches) ---- */

constexpr double COLUMN_FREE_LIMIT = 1000.0;  /* total width when it is not kept */
constexpr double COLUMN_MAX_GUTTER = 200.0;
constexpr double COLUMN_STEP = 0.001;         /* unit of the keep-total redistribution */

struct ColumnLayout {
    int count;
    int equal;
    double width[TEXT_MAX_COLUMNS];
    double gutter[TEXT_MAX_COLUMNS];
};

/* The dialog's working layout from a caller's record: a count below 1 opens as one
   quarter-inch column; the last gutter is always 0. */
void ColumnsFromRecord(const TextColumnRecord &record, ColumnLayout *layout);
/* Back to internal units (rounded); columns past the count are zero. */
void ColumnsToRecord(const ColumnLayout &layout, TextColumnRecord *record);
/* Sum of the widths and of all gutters but the last. */
double ColumnsTotal(const ColumnLayout &layout);
/* Adds or removes columns one at a time (count clamped to 1..8) keeping the total. */
void ColumnsSetCount(ColumnLayout *layout, int count);
/* Equal mode: every column takes the first column's gutter and the width that keeps the
   total; a gutter above total / (count - 1) is cut and the width becomes 0. */
void ColumnsMakeEqual(ColumnLayout *layout, double total);
/* Applies an edited width or gutter (inches) of column `index` (0-based).
   keepTotal: the total as it was is kept (redistribution); otherwise it may change up
   to COLUMN_FREE_LIMIT. */
void ColumnsEditWidth(ColumnLayout *layout, int index, double value, bool keepTotal);
void ColumnsEditGutter(ColumnLayout *layout, int index, double value, bool keepTotal);

/* First visible row for a wish: 1 .. max(1, count - 2). */
int ColumnsClampFirstVisible(int first, int count);
/* How many of the nine row controls (in the order label, width, gutter per row) are
   enabled for the first visible row. */
int ColumnsEnabledControls(int count, int first, int equal);
/* Which of the six row boxes show a value, in the order width 1, gutter 1, width 2,
   gutter 2, width 3, gutter 3. */
void ColumnsShownBoxes(int count, int first, bool shown[6]);

/* Preview geometry inside a page of `pageWidth` pixels: the left and right x of each
   column (relative to the page's left edge); the number of columns drawn, 0 when the
   total is 0. */
int ColumnsPreviewSpans(const TextColumnRecord &record, int pageWidth, int left[TEXT_MAX_COLUMNS],
                        int right[TEXT_MAX_COLUMNS]);

/* ---- The dialog ---- */

class CDlgTextPageOptions : public CDialog {
public:
    CDlgTextPageOptions(const TextColumnRecord *record, CWnd *owner, const uint8_t *unit);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ShowRows();
    void UpdateEnabling();
    void UpdateScrollBar();
    void ShowTotals();
    void Scroll(int code, int position);
    void DrawPreview(const DRAWITEMSTRUCT *item);
    void OnBoxChanged(int id);
    void SetLimits();

    TextColumnRecord m_record = {};
    ColumnLayout m_layout = {};
    uint32_t m_changed = 0;
    uint8_t m_unit = 1;
    int m_updating = 0;
    int m_keepTotal = 1;
    int m_firstVisible = 1;
    double m_openTotal = 0;
    double m_total = 0;
    double m_limit = 0;
    char m_helpFile[261] = {};
    CWnd *m_owner = nullptr;
};

/* Runs the dialog on a column record; on OK with a change the record takes the result.
   The unit shown is read from and stored through `unit` when given. Nonzero on OK. */
int RunTextPageSubDialog(TextColumnRecord *record, CWnd *owner, uint8_t *unit);

/* The road by which the dialog is run, so that a test can answer in the user's place;
   null restores the default (DoModal). Answers the previous runner. */
typedef int (*ColumnsDialogRunner)(CDialog &dialog);
ColumnsDialogRunner ColumnsSetDialogRunner(ColumnsDialogRunner runner);

#endif
