/*
 * Edits the widths and gutters of text columns in a modal dialog. The rule functions need no
 * window: they turn a record in internal units into a layout in inches, change the layout by
 * count, width or gutter, and turn it back. A committed box value runs through OnBoxChanged into
 * these rules, then into m_record, and from there back to the rows, scroll bar, enabling, total
 * and preview. m_updating blocks commits while the code itself fills the boxes. The caller's
 * record is replaced only after OK with a change noted in m_changed.
 */
#include "text/dialogs/columnsdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "base/base.h"
#include "text/dialogs/dlgshared.h"

namespace {

// In internal units, unlike the layout values: the width given to the single column of an empty
// record.
constexpr double kQuarterInch = 63500;
// In inches; amounts up to this count as zero, so floating-point residue neither starts an edit
// nor keeps a loop running.
constexpr double kTiny = 1e-9;
constexpr DWORD kColumnsBoxStyle = 0x30;
constexpr DWORD kUnitBoxStyle = 0x31;

// Indexed by visible row, not by column: row k shows column m_firstVisible + k, counted from 1.
const int kWidthBoxes[3] = {IDC_COLS_WIDTH1, IDC_COLS_WIDTH2, IDC_COLS_WIDTH3};
const int kGutterBoxes[3] = {IDC_COLS_GUTTER1, IDC_COLS_GUTTER2, IDC_COLS_GUTTER3};
const int kRowLabels[3] = {IDC_COLS_ROW1, IDC_COLS_ROW2, IDC_COLS_ROW3};
/* Enabling order of the row controls. */
const int kRowControls[9] = {IDC_COLS_ROW1, IDC_COLS_WIDTH1,  IDC_COLS_GUTTER1, IDC_COLS_ROW2,   IDC_COLS_WIDTH2,
                             IDC_COLS_GUTTER2, IDC_COLS_ROW3, IDC_COLS_WIDTH3, IDC_COLS_GUTTER3};

// Null means that the dialog runs modally.
ColumnsDialogRunner g_columnsRunner = nullptr;

int RunColumnsDialog(CDialog &dialog) { return g_columnsRunner ? g_columnsRunner(dialog) : static_cast<int>(dialog.DoModal()); }

/* Takes up to `need` from the values listed, 0.001 inch at a time, none below zero,
   walking the list again while anything could be taken. Answers what is still needed. */
double TakeInSteps(double *const *values, int n, double need) {
    // A pass that takes nothing ends the loop, so a need larger than the whole stock still
    // terminates. Need 0.0025 from 1.0 and 0.001: the first pass takes 0.001 from each, the second
    // takes 0.0005 from the first value, and 0 is left.
    bool took = true;
    while (need > kTiny && took) {
        took = false;
        for (int i = 0; i < n && need > kTiny; ++i) {
            const double t = std::min({COLUMN_STEP, need, *values[i]});
            // An emptied value must not set took, or the loop would go on without progress.
            if (t <= kTiny) continue;
            *values[i] -= t;
            need -= t;
            took = true;
        }
    }
    return need;
}

// Divides by n, so the list must not be empty; the caller checks that.
void ShareEqually(double *const *values, int n, double amount) {
    for (int i = 0; i < n; ++i) *values[i] += amount / n;
}

}  // namespace

/* ---- Rules ---- */

void ColumnsFromRecord(const TextColumnRecord &record, ColumnLayout *layout) {
    *layout = ColumnLayout{};
    // Any nonzero flag becomes 1.
    layout->equal = record.equal ? 1 : 0;
    // A layout has at least one column, because the rules read width[0] and divide by the count.
    if (record.count < 1) {
        layout->count = 1;
        layout->width[0] = kQuarterInch / UNIT_PER_INCH;
        return;
    }
    // The cap keeps the index inside the fixed arrays, whatever count the record holds.
    layout->count = std::min(record.count, TEXT_MAX_COLUMNS);
    for (int i = 0; i < layout->count; ++i) {
        layout->width[i] = record.columns[i][0] / UNIT_PER_INCH;
        // The last column has no gutter; its entry stays 0 from the reset above.
        if (i < layout->count - 1) layout->gutter[i] = record.columns[i][1] / UNIT_PER_INCH;
    }
}

void ColumnsToRecord(const ColumnLayout &layout, TextColumnRecord *record) {
    *record = TextColumnRecord{};
    record->count = layout.count;
    record->equal = layout.equal;
    for (int i = 0; i < layout.count; ++i) {
        // Each value is rounded to the nearest unit on its own, so the sum of the record can
        // differ by a few units from the rounded total.
        record->columns[i][0] = static_cast<int32_t>(std::lround(layout.width[i] * UNIT_PER_INCH));
        if (i < layout.count - 1) record->columns[i][1] = static_cast<int32_t>(std::lround(layout.gutter[i] * UNIT_PER_INCH));
    }
}

// Gutters count only between columns, so a value left behind the last column would not alter the
// total.
double ColumnsTotal(const ColumnLayout &layout) {
    double total = 0;
    for (int i = 0; i < layout.count; ++i) total += layout.width[i] + (i < layout.count - 1 ? layout.gutter[i] : 0);
    return total;
}

// The first gutter serves as the common one and the widths share the rest: total 6 with three
// columns and gutter 0.5 gives widths of (6 - 1) / 3 = 1.667. A gutter too large for the total is
// cut and the widths fall to 0: gutter 4 becomes 3.
void ColumnsMakeEqual(ColumnLayout *layout, double total) {
    const int n = layout->count;
    double gutter = n > 1 ? layout->gutter[0] : 0;
    double width;
    if (n > 1 && gutter > total / (n - 1)) {
        gutter = total / (n - 1);
        width = 0;
    } else {
        width = (total - (n - 1) * gutter) / n;
    }
    for (int i = 0; i < n; ++i) {
        layout->width[i] = width;
        layout->gutter[i] = i < n - 1 ? gutter : 0;
    }
}

// Keeps the total. The new column copies the last width and gutter, and everything is scaled down
// to fit. Widths 2, 2 with gutter 0.5 make 4.5; one more column would make 7, so the scale 4.5 / 7
// gives three widths of 1.286 and two gutters of 0.321. The count must be below TEXT_MAX_COLUMNS
// on entry.
static void AddColumn(ColumnLayout *l) {
    const int n = l->count;
    const double total = ColumnsTotal(*l);
    if (n == 1) {
        // A column narrower than the new gutter gives all of it to the gutter.
        const double gutter = std::min(0.5, l->width[0]);
        l->gutter[0] = gutter;
        l->width[0] = l->width[1] = (total - gutter) / 2;
        l->gutter[1] = 0;
        l->count = 2;
        return;
    }
    const double grown = total + l->width[n - 1] + l->gutter[n - 2];
    // With all sizes 0 there is nothing to scale, and the division must be avoided.
    const double scale = grown > 0 ? total / grown : 1;
    for (int i = 0; i < n; ++i) {
        l->width[i] *= scale;
        l->gutter[i] *= scale;
    }
    // Copied after scaling, so the new column already has its final size.
    l->width[n] = l->width[n - 1];
    l->gutter[n - 1] = l->gutter[n - 2];
    l->gutter[n] = 0;
    l->count = n + 1;
}

static void RemoveColumn(ColumnLayout *l) {
    const int n = l->count;
    const double total = ColumnsTotal(*l);
    // The column that stays takes the whole total, gutter included.
    if (n == 2) {
        l->width[0] = total;
        l->gutter[0] = l->width[1] = 0;
        l->count = 1;
        return;
    }
    const double shrunk = total - l->width[n - 1] - l->gutter[n - 2];
    l->width[n - 1] = 0;
    l->gutter[n - 2] = 0;
    l->count = n - 1;
    if (shrunk <= 0) return;  // nothing left to scale up: the total cannot be kept
    const double scale = total / shrunk;
    for (int i = 0; i < n - 1; ++i) {
        l->width[i] *= scale;
        l->gutter[i] *= scale;
    }
}

void ColumnsSetCount(ColumnLayout *layout, int count) {
    count = std::max(1, std::min(count, TEXT_MAX_COLUMNS));
    // Total and gutter are read before columns come or go, because each step rescales the gutters.
    const double total = ColumnsTotal(*layout);
    // Equal columns keep their common gutter (half an inch when there was none).
    const double gutter = layout->count > 1 ? layout->gutter[0] : 0.5;
    while (layout->count < count) AddColumn(layout);
    while (layout->count > count) RemoveColumn(layout);
    // Puts the old gutter back and lets the widths absorb the change: two columns of 3 with gutter
    // 0.5 become three of (6.5 - 1) / 3 = 1.833. For a single column ColumnsMakeEqual clears the
    // gutter again.
    if (layout->equal) {
        layout->gutter[0] = gutter;
        ColumnsMakeEqual(layout, total);
    }
}

// One edit applies to all columns here, so no index is needed. The value not being edited gives
// way.
static void EditEqual(ColumnLayout *l, bool isGutter, double value, bool keepTotal) {
    const int n = l->count;
    const double total = ColumnsTotal(*l);
    double width = l->width[0], gutter = n > 1 ? l->gutter[0] : 0;
    if (isGutter) gutter = value;
    else width = value;
    if (keepTotal) {
        if (isGutter) {
            // The gutters alone may use up the total; beyond that the width would turn negative.
            if (n > 1 && gutter > total / (n - 1)) {
                gutter = total / (n - 1);
                width = 0;
            } else {
                width = (total - (n - 1) * gutter) / n;
            }
        } else if (n > 1) {
            // The width stops where the gutters reach 0. Total 6 with three columns: width 1.8
            // leaves gutters of (6 - 5.4) / 2 = 0.3, width 2.5 is cut to 2 with gutters of 0.
            width = std::min(width, total / n);
            gutter = (total - n * width) / (n - 1);
        } else {
            gutter = 0;
        }
    } else {
        // The width is capped first, so that the limit less all widths is not negative when the
        // gutter is derived from it.
        width = std::min(width, COLUMN_FREE_LIMIT / n);
        if (n > 1 && n * width + (n - 1) * gutter > COLUMN_FREE_LIMIT) gutter = (COLUMN_FREE_LIMIT - n * width) / (n - 1);
    }
    for (int i = 0; i < n; ++i) {
        l->width[i] = width;
        l->gutter[i] = i < n - 1 ? gutter : 0;
    }
}

/* Keep-total edit of one value in individual mode. */
static void EditKeepingTotal(ColumnLayout *l, bool isGutter, int index, double value) {
    const int n = l->count;
    const double total = ColumnsTotal(*l);
    double *target = isGutter ? &l->gutter[index] : &l->width[index];
    const double d = value - *target;
    // An unchanged value must not disturb its neighbours.
    if (std::fabs(d) <= kTiny) return;
    double *list[2 * TEXT_MAX_COLUMNS];
    int k = 0;
    // A shrinking value gives the freed space away in equal parts: a width to the columns on its
    // right, the last width to the gutters, a gutter to the columns on its right. Widths 2, 2, 2
    // with the first set to 1.4 become 1.4, 2.3, 2.3.
    if (d < 0) {
        // A single column has nobody to give space to, so it keeps its width.
        if (!isGutter && n == 1) return;
        if (!isGutter && index == n - 1) {
            for (int i = 0; i < n - 1; ++i) list[k++] = &l->gutter[i];
        } else {
            for (int i = index + 1; i < n; ++i) list[k++] = &l->width[i];
        }
        *target = value;
        if (k) ShareEqually(list, k, -d);
    } else {
        // A growing value takes from its neighbours, one group after another; need carries over
        // what the earlier groups could not supply. The target itself is in none of the lists, and
        // it grows only by what was really taken. Widths 1 and 0.3 with gutter 0.5, first width
        // set to 2: 0.3 and 0.5 are taken, so it ends at 1.8.
        double need = d;
        auto take = [&](int from, int to, double *base) {
            k = 0;
            for (int i = from; i < to; ++i) list[k++] = &base[i];
            need = TakeInSteps(list, k, need);
        };
        if (isGutter) {
            take(index + 1, n, l->width);
            take(0, index + 1, l->width);
            take(0, index, l->gutter);
            take(index + 1, n - 1, l->gutter);
        } else {
            take(index + 1, n, l->width);
            take(0, n - 1, l->gutter);
            take(0, index, l->width);
        }
        *target += d - need;
    }
    // Many small subtractions leave a rounding error; the first gutter absorbs it, so the total
    // does not drift from edit to edit.
    if (n > 1) l->gutter[0] += total - ColumnsTotal(*l);
}

// The other values stay as they are and the edited one is held to the room left under
// COLUMN_FREE_LIMIT. If the others already exceed the limit, the outer max gives 0.
static void EditIndividualFree(ColumnLayout *l, bool isGutter, int index, double value) {
    double *target = isGutter ? &l->gutter[index] : &l->width[index];
    const double others = ColumnsTotal(*l) - *target;
    *target = std::max(0.0, std::min(value, COLUMN_FREE_LIMIT - others));
}

// Common gate for width and gutter edits: an index outside the layout changes nothing and negative
// values become 0. The upper bound of a width depends on the mode and is left to the three
// functions called below.
static void Edit(ColumnLayout *l, bool isGutter, int index, double value, bool keepTotal) {
    if (index < 0 || index >= l->count) return;
    if (isGutter) {
        if (index >= l->count - 1) return;  // the last column has no gutter
        value = std::max(0.0, std::min(value, COLUMN_MAX_GUTTER));
    } else {
        value = std::max(0.0, value);
    }
    if (l->equal) EditEqual(l, isGutter, value, keepTotal);
    else if (keepTotal) EditKeepingTotal(l, isGutter, index, value);
    else EditIndividualFree(l, isGutter, index, value);
}

void ColumnsEditWidth(ColumnLayout *layout, int index, double value, bool keepTotal) {
    Edit(layout, false, index, value, keepTotal);
}

void ColumnsEditGutter(ColumnLayout *layout, int index, double value, bool keepTotal) {
    Edit(layout, true, index, value, keepTotal);
}

// Columns count from 1. The first row stops at count - 2 so that all three rows stay filled: with
// 5 columns a wish of 9 gives 3, with 2 columns the answer is 1.
int ColumnsClampFirstVisible(int first, int count) {
    return std::max(1, std::min(first, std::max(1, count - 2)));
}

// The answer is how many entries of kRowControls to enable from its start. Two columns from the
// first give 5: label, width and gutter of row one, label and width of row two. Equal columns are
// edited through the first row alone.
int ColumnsEnabledControls(int count, int first, int equal) {
    if (equal) return count > 1 ? 3 : 2;
    const int left = count - first + 1;
    if (left <= 1) return 2;
    if (left == 2) return 5;
    if (left == 3) return 8;
    return 9;
}

// The flags alternate width, gutter for each row. A gutter needs a following column, hence the
// strict comparison: with 3 columns from the first, the third row has a width but no gutter.
void ColumnsShownBoxes(int count, int first, bool shown[6]) {
    for (int k = 0; k < 3; ++k) {
        shown[2 * k] = first + k <= count;
        shown[2 * k + 1] = first + k < count;
    }
}

// Fits the columns into the middle 80 % of the page. Page width 200, widths 3 and 3, gutter 1: 160
// pixels are usable, truncation gives 68, 22 and 68, and the 2 missing pixels go to the widths.
// The spans are 20 to 89 and 111 to 180.
int ColumnsPreviewSpans(const TextColumnRecord &record, int pageWidth, int left[TEXT_MAX_COLUMNS],
                        int right[TEXT_MAX_COLUMNS]) {
    const int n = std::max(0, std::min(record.count, TEXT_MAX_COLUMNS));
    double total = 0;
    for (int i = 0; i < n; ++i) total += record.columns[i][0] + (i < n - 1 ? record.columns[i][1] : 0);
    if (n == 0 || total <= 0) return 0;  // nothing to scale: the page is drawn empty
    const int usable = static_cast<int>(pageWidth * 0.8);
    const double scale = usable / total;
    int widths[TEXT_MAX_COLUMNS], gutters[TEXT_MAX_COLUMNS], used = 0;
    for (int i = 0; i < n; ++i) {
        widths[i] = static_cast<int>(record.columns[i][0] * scale);
        gutters[i] = i < n - 1 ? static_cast<int>(record.columns[i][1] * scale) : 0;
        used += widths[i] + gutters[i];
    }
    // Pixels lost by truncation go to the widths from the left, at most one to each column.
    for (int i = 0; i < n && used < usable; ++i, ++used) ++widths[i];
    int x = static_cast<int>(pageWidth * 0.1);
    for (int i = 0; i < n; ++i) {
        left[i] = x;
        right[i] = x + widths[i];
        x = right[i] + gutters[i];
    }
    return n;
}

/* ---- Dialog ---- */

CDlgTextPageOptions::CDlgTextPageOptions(const TextColumnRecord *record, CWnd *owner, const uint8_t *unit)
    : CDialog(IDD_TEXT_COLUMNS, owner), m_owner(owner) {
    ColumnsFromRecord(record ? *record : TextColumnRecord{}, &m_layout);
    // Converted back at once, so m_record holds the clamped form before any edit; the preview
    // draws from it.
    ColumnsToRecord(m_layout, &m_record);
    m_openTotal = ColumnsTotal(m_layout);
    // A missing or zero unit falls back to inches.
    m_unit = unit && *unit ? *unit : static_cast<uint8_t>(UNIT_INCH);
}

// m_limit is in inches while the boxes count in internal units. Must be called again whenever
// m_limit changes.
void CDlgTextPageOptions::SetLimits() {
    const double limit = m_limit * UNIT_PER_INCH;
    for (int k = 0; k < 3; ++k) {
        NumboxSetMaximum(m_hWnd, kWidthBoxes[k], limit, -1);
        NumboxSetMaximum(m_hWnd, kGutterBoxes[k], std::min(limit, COLUMN_MAX_GUTTER * UNIT_PER_INCH), -1);
    }
}

BOOL CDlgTextPageOptions::OnInitDialog() {
    CDialog::OnInitDialog();
    // Stays set until the end, so that commits sent while the boxes are being set up are not taken
    // for user edits.
    m_updating = 1;
    bool ok = NumboxInitialize(m_hWnd, IDC_COLS_COUNT, kColumnsBoxStyle, 0, 0, 0, nullptr) != 0;
    for (int k = 0; k < 3 && ok; ++k)
        ok = NumboxInitialize(m_hWnd, kWidthBoxes[k], k == 0 ? kUnitBoxStyle : kColumnsBoxStyle, 0, 0,
                              k == 0 ? IDC_COLS_UNITS : 0, nullptr) &&
             NumboxInitialize(m_hWnd, kGutterBoxes[k], kColumnsBoxStyle, 0, 0, 0, nullptr);
    // Without all its boxes the dialog cannot work, so it ends as if cancelled.
    if (!ok) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    NumboxSetup(m_hWnd, IDC_COLS_COUNT, 1, TEXT_MAX_COLUMNS, m_layout.count, nullptr, UNIT_PLAIN_21, 0.0, 1,
                UNIT_PLAIN_21);
    for (int k = 0; k < 3; ++k) {
        NumboxSetup(m_hWnd, kWidthBoxes[k], 0, COLUMN_FREE_LIMIT * UNIT_PER_INCH, 0, kTextDlgLengthUnits, m_unit, 0.0, 2540, -1);
        NumboxSetup(m_hWnd, kGutterBoxes[k], 0, COLUMN_MAX_GUTTER * UNIT_PER_INCH, 0, kTextDlgLengthUnits, m_unit, 0.0, 2540,
                    -1);
        NumboxSetDecimals(m_hWnd, kWidthBoxes[k], 3);
        NumboxSetDecimals(m_hWnd, kGutterBoxes[k], 3);
    }
    m_total = m_openTotal;
    m_firstVisible = 1;
    ::CheckDlgButton(m_hWnd, IDC_COLS_EQUAL, m_layout.equal ? BST_CHECKED : BST_UNCHECKED);
    m_keepTotal = 1;
    ::CheckRadioButton(m_hWnd, IDC_COLS_KEEP, IDC_COLS_FREE, IDC_COLS_KEEP);
    // The dialog opens in keep-total mode, where no single value may exceed the total.
    m_limit = m_openTotal;
    SetLimits();
    ShowRows();
    UpdateScrollBar();
    UpdateEnabling();
    ShowTotals();
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
    m_updating = 0;
    return TRUE;
}

void CDlgTextPageOptions::ShowRows() {
    const int n = m_layout.count;
    // Clamped here because the count may have dropped since the last call. UpdateScrollBar and
    // UpdateEnabling use the result, so they have to run after this method.
    m_firstVisible = ColumnsClampFirstVisible(m_firstVisible, n);
    bool shown[6];
    ColumnsShownBoxes(n, m_firstVisible, shown);
    // Saved and restored instead of cleared, because OnInitDialog calls this with the flag already
    // set.
    const int saved = m_updating;
    m_updating = 1;
    for (int k = 0; k < 3; ++k) {
        // Index of the column from 0. It can lie beyond the count; the shown flags then keep the
        // layout from being read.
        const int c = m_firstVisible + k - 1;
        char text[16] = "";
        if (c < n) std::snprintf(text, sizeof text, "%d", c + 1);
        ::SetDlgItemTextA(m_hWnd, kRowLabels[k], text);
        if (WNumbox *box = NumboxFromItem(m_hWnd, kWidthBoxes[k])) {
            if (shown[2 * k]) box->SetValue(m_layout.width[c] * UNIT_PER_INCH, -1);
            box->SetHasValue(shown[2 * k]);
        }
        if (WNumbox *box = NumboxFromItem(m_hWnd, kGutterBoxes[k])) {
            if (shown[2 * k + 1]) box->SetValue(m_layout.gutter[c] * UNIT_PER_INCH, -1);
            box->SetHasValue(shown[2 * k + 1]);
        }
    }
    m_updating = saved;
}

void CDlgTextPageOptions::UpdateEnabling() {
    // Starts from all disabled, so controls enabled for an earlier count or position do not
    // linger.
    for (int id : kRowControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    const int enabled = ColumnsEnabledControls(m_layout.count, m_firstVisible, m_layout.equal);
    for (int i = 0; i < enabled; ++i) ::EnableWindow(::GetDlgItem(m_hWnd, kRowControls[i]), TRUE);
}

void CDlgTextPageOptions::UpdateScrollBar() {
    const HWND bar = ::GetDlgItem(m_hWnd, IDC_COLS_SCROLL);
    // The range runs to n although the first row stops at n - 2: with 5 columns a thumb dragged to
    // 5 comes back to 3.
    const int n = m_layout.count;
    ::SetScrollRange(bar, SB_CTL, 1, std::max(n, 2), FALSE);
    ::SetScrollPos(bar, SB_CTL, m_firstVisible, TRUE);
    ::ShowWindow(bar, n > 3 ? SW_SHOW : SW_HIDE);
}

void CDlgTextPageOptions::ShowTotals() {
    m_total = ColumnsTotal(m_layout);
    const WNumbox *box = NumboxFromItem(m_hWnd, IDC_COLS_WIDTH1);
    // The first width box owns the unit list, so its unit is the one on display; m_unit serves if
    // the box is not found.
    const int32_t unit = box ? box->m_nUnit : m_unit;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f",
                  UnitFromInternal(static_cast<UnitKind>(unit), UNIT_DEFAULT_RESOLUTION, m_total * UNIT_PER_INCH));
    ::SetDlgItemTextA(m_hWnd, IDC_COLS_TOTAL, text);
    ::SetDlgItemTextA(m_hWnd, IDC_COLS_UNIT_NAME, UnitGetName(static_cast<UnitKind>(unit), UNIT_NAME_FIRST));
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_COLS_PREVIEW), nullptr, FALSE);
}

// A page is the three visible rows. The position matters only for thumb codes; others, such as the
// end of scrolling, are ignored.
void CDlgTextPageOptions::Scroll(int code, int position) {
    int first = m_firstVisible;
    switch (code) {
    case SB_LINEUP: first -= 1; break;
    case SB_LINEDOWN: first += 1; break;
    case SB_PAGEUP: first -= 3; break;
    case SB_PAGEDOWN: first += 3; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: first = position; break;
    default: return;
    }
    m_firstVisible = ColumnsClampFirstVisible(first, m_layout.count);
    ShowRows();
    UpdateScrollBar();
    UpdateEnabling();
}

void CDlgTextPageOptions::OnBoxChanged(int id) {
    if (id == IDC_COLS_COUNT) {
        if (m_updating) return;
        m_changed |= 1;
        // The box delivers a double; rounding avoids losing a column to a value just below a whole
        // number.
        int count = static_cast<int>(std::lround(NumboxGetValue(m_hWnd, id, UNIT_PLAIN_21)));
        ColumnsSetCount(&m_layout, count);
    } else {
        int row = -1;
        bool gutter = false;
        for (int k = 0; k < 3; ++k) {
            if (kWidthBoxes[k] == id) row = k;
            if (kGutterBoxes[k] == id) row = k, gutter = true;
        }
        // Leaves out commits from unrelated controls and those caused by the dialog filling its
        // own boxes.
        if (row < 0 || m_updating) return;
        m_changed |= 1;
        const double inches = NumboxGetValue(m_hWnd, id, -1) / UNIT_PER_INCH;
        // Row to column index: with column 3 in the first row, the second row edits index 3, the
        // fourth column.
        const int column = m_firstVisible - 1 + row;
        if (gutter) ColumnsEditGutter(&m_layout, column, inches, m_keepTotal != 0);
        else ColumnsEditWidth(&m_layout, column, inches, m_keepTotal != 0);
    }
    // The record has to follow the layout before the preview is repainted. All rows are then
    // refilled, since one edit can change other columns and the typed value may have been cut.
    ColumnsToRecord(m_layout, &m_record);
    ShowRows();
    UpdateScrollBar();
    UpdateEnabling();
    ShowTotals();
}

BOOL CDlgTextPageOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == NBXN_COMMIT) {
        OnBoxChanged(id);
        return TRUE;
    }
    switch (id) {
    case IDC_COLS_EQUAL:
        if (code != BN_CLICKED) break;
        m_layout.equal = ::IsDlgButtonChecked(m_hWnd, IDC_COLS_EQUAL) == BST_CHECKED;
        // While the total is kept, m_limit holds the total to fill. Clearing the check box leaves
        // the sizes alone and only lets them be edited one by one.
        if (m_layout.equal) ColumnsMakeEqual(&m_layout, m_keepTotal ? m_limit : ColumnsTotal(m_layout));
        m_changed |= 1;
        ColumnsToRecord(m_layout, &m_record);
        ShowRows();
        UpdateEnabling();
        ShowTotals();
        return TRUE;
    case IDC_COLS_KEEP:
    case IDC_COLS_FREE:
        if (code != BN_CLICKED) break;
        m_keepTotal = id == IDC_COLS_KEEP;
        // Choosing to keep the total freezes the current sum as the new limit; the free mode opens
        // the boxes up to COLUMN_FREE_LIMIT.
        m_limit = m_keepTotal ? ColumnsTotal(m_layout) : COLUMN_FREE_LIMIT;
        SetLimits();
        m_changed |= 1;
        return TRUE;
    case IDC_COLS_UNITS:
        if (code != CBN_SELCHANGE) break;
        {
            const UnitKind unit = UnitGetSelectedKind(m_hWnd, IDC_COLS_UNITS, kTextDlgLengthUnits, UNIT_CTL_COMBO);
            // Without a selected unit the boxes keep the one they have.
            if (unit == UNIT_NONE) break;
            for (int k = 0; k < 3; ++k) {
                if (WNumbox *box = NumboxFromItem(m_hWnd, kWidthBoxes[k])) box->SelectUnit(unit);
                if (WNumbox *box = NumboxFromItem(m_hWnd, kGutterBoxes[k])) box->SelectUnit(unit);
            }
            // Only the display changes, so m_changed is not set; RunTextPageSubDialog hands the
            // unit to the caller.
            m_unit = static_cast<uint8_t>(unit);
            ShowTotals();
        }
        return TRUE;
    case IDC_COLS_HELP:
        if (code == BN_CLICKED) HelpShowContext(m_helpFile, m_hWnd, IDD_TEXT_COLUMNS);
        return TRUE;
    case ID_HELP:
        HelpShowContext(m_helpFile, m_hWnd, IDD_TEXT_COLUMNS);
        return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgTextPageOptions::DrawPreview(const DRAWITEMSTRUCT *item) {
    const RECT rc = item->rcItem;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return;
    // Everything is drawn into a memory bitmap and copied in one go, which avoids flicker.
    const HDC mem = ::CreateCompatibleDC(item->hDC);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(item->hDC, w, h);
    // Kept so that the bitmap can be taken out of the DC before it is deleted; GDI does not delete
    // a bitmap that is still selected.
    const HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    RECT all = {0, 0, w, h};
    ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(mem, &all, EDGE_SUNKEN, BF_RECT);
    // Side margins of 15 %: a control 200 wide has its page from 30 to 170.
    const int pageLeft = w * 15 / 100, pageRight = w - w * 15 / 100;
    const int pageTop = h * 5 / 100, pageBottom = h - h * 5 / 100;
    const HGDIOBJ oldPen = ::SelectObject(mem, ::GetStockObject(BLACK_PEN));
    const HGDIOBJ oldBrush = ::SelectObject(mem, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(mem, pageLeft, pageTop, pageRight, pageBottom);
    int left[TEXT_MAX_COLUMNS], right[TEXT_MAX_COLUMNS];
    const int pageW = pageRight - pageLeft, pageH = pageBottom - pageTop;
    const int n = ColumnsPreviewSpans(m_record, pageW, left, right);
    // The 51 lines have 50 gaps between them. The step stays fractional, so rounding does not add
    // up down the page: height 90 gives 1.8.
    const double step = pageH / 50.0;
    for (int line = 0; line < 51 && n > 0; ++line) {
        const int y = pageTop + static_cast<int>((pageH - 50 * step) / 2 + line * step);
        // LineTo leaves out its end point, so right[i] is exclusive.
        for (int i = 0; i < n; ++i) {
            ::MoveToEx(mem, pageLeft + left[i], y, nullptr);
            ::LineTo(mem, pageLeft + right[i], y);
        }
    }
    ::SelectObject(mem, oldPen);
    ::SelectObject(mem, oldBrush);
    ::BitBlt(item->hDC, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
}

LRESULT CDlgTextPageOptions::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VSCROLL:
        // lParam holds the handle of the scroll bar control; messages of other bars go to the base
        // class.
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, IDC_COLS_SCROLL)) {
            Scroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return 0;
        }
        break;
    case WM_DRAWITEM:
        if (wParam == IDC_COLS_PREVIEW) {
            DrawPreview(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        }
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        HelpShowContext(m_helpFile, m_hWnd, IDD_TEXT_COLUMNS);
        return TRUE;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Returns the previous runner so that the caller can put it back; null restores the modal run.
ColumnsDialogRunner ColumnsSetDialogRunner(ColumnsDialogRunner runner) {
    return std::exchange(g_columnsRunner, runner);
}

int RunTextPageSubDialog(TextColumnRecord *record, CWnd *owner, uint8_t *unit) {
    if (!record) return 0;
    const HINSTANCE savedModule = AfxGetResourceHandle();
    // The dialog template is looked up through this handle, so it has to point to the resource
    // module until the dialog is gone. The inner block destroys the dialog before the handle is
    // restored.
    AfxSetResourceHandle(UtilGetResourceModule());
    int result;
    {
        CDlgTextPageOptions dialog(record, owner, unit);
        result = RunColumnsDialog(dialog);
        // OK without any change leaves the caller's record untouched, even where the layout had to
        // clamp it.
        if (result == IDOK && (dialog.m_changed & 1)) *record = dialog.m_record;
        // The unit goes back after Cancel as well; a unit of 0 comes back as inches if the user
        // chose no other.
        if (unit) *unit = dialog.m_unit;
    }
    AfxSetResourceHandle(savedModule);
    return result == IDOK ? 1 : 0;
}
