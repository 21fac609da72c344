/* Progress runs, one per thread, kept in a list (newest first) with the record last
 * found. The list and that pointer are shared by every thread and guarded by one
 * lock; a record's own fields are only touched by its thread, and no window work
 * is done under the lock.
 *
 * Records come from the C heap, not from memory handles: the handle table serves
 * one thread, while progress runs on any. */
#include "ui/progress.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/base.h"
#include "ui/look/look.h"
#include "resources/resource.h"

namespace {

constexpr int kLabelSize = 80;

// One level of nested progress. Level 0 is the whole run; each ProgressBeginStep puts a level on
// top whose full range is worth `span` units of the level below.
struct ProgressLevel {
    int64_t span;      // share of the enclosing level, in its units
    int64_t range;     // units of this level
    int64_t position;  // never decreasing, at most range
};

// State of one thread's run, from ProgressBegin to Discard. Handlers and callbacks can end the
// run, so code that pumps messages or calls back must look the record up again before using it.
struct ProgressRecord {
    DWORD threadId;
    bool active;
    bool cancelled;
    bool percentMode;
    bool confirmCancel;
    int threeD;
    char *confirmText;  // own copy, or null for the standard question
    // Highest overall position reached, in top-level units; the bar is drawn from it.
    int64_t lastPosition;
    // Highest number displayed, a percentage or a raw position depending on percentMode. Repaints
    // and callbacks happen only when it grows.
    int64_t shownValue;
    HWND dialog;
    HWND parent;
    char label[kLabelSize];
    ProgressCallback callback;
    int32_t userValue;
    ProgressLevel *levels;
    int32_t allocatedLevels;
    // Index into levels, or -1 while ProgressBegin is still setting up; steps and range changes
    // are ignored then.
    int32_t currentLevel;
    ProgressRecord *next;
};

// Slim locks are not recursive, so Find, Link and Discard must not be called with this lock held.
SRWLOCK progress_lock = SRWLOCK_INIT;
ProgressRecord *progress_list = nullptr;
ProgressRecord *progress_last = nullptr;

// Returns the calling thread's record, or null. The lock is taken exclusively even for a lookup
// because a hit in the list also updates progress_last.
ProgressRecord *Find(void) {
    const DWORD thread = GetCurrentThreadId();
    AcquireSRWLockExclusive(&progress_lock);
    ProgressRecord *found = nullptr;
    if (progress_last && progress_last->threadId == thread) {
        found = progress_last;
    } else {
        for (ProgressRecord *r = progress_list; r; r = r->next) {
            if (r->threadId == thread) {
                found = r;
                break;
            }
        }
        if (found) progress_last = found;
    }
    ReleaseSRWLockExclusive(&progress_lock);
    return found;
}

// Does not look for an existing record of the same thread; ProgressBegin has checked that with
// Find.
void Link(ProgressRecord *record) {
    AcquireSRWLockExclusive(&progress_lock);
    record->next = progress_list;
    progress_list = record;
    progress_last = record;
    ReleaseSRWLockExclusive(&progress_lock);
}

// Unlinks and frees; the dialog must be gone.
void Discard(ProgressRecord *record) {
    AcquireSRWLockExclusive(&progress_lock);
    // Walking the links instead of the records lets the head be removed like any other entry.
    for (ProgressRecord **link = &progress_list; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    // Without this, the next Find on the thread would read freed memory.
    if (progress_last == record) progress_last = nullptr;
    ReleaseSRWLockExclusive(&progress_lock);
    free(record->levels);
    free(record->confirmText);
    free(record);
}

// Straight from the resource module into the caller's buffer: the shared string
// ring is for one thread only.
void LoadText(UINT id, char *buffer, int size) {
    // A missing string gives an empty text, not leftover buffer contents.
    if (LoadStringA(UtilGetResourceModule(), id, buffer, size) <= 0) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

// Needs currentLevel to be at least 0. The reference becomes stale when ProgressBeginStep enlarges
// the array.
ProgressLevel &Current(ProgressRecord *r) { return r->levels[r->currentLevel]; }
int64_t TopRange(const ProgressRecord *r) { return r->levels[0].range; }

// The position in top-level units: each step's share carried up to the top.
int64_t AbsolutePosition(const ProgressRecord *r) {
    int64_t c = 0;
    for (int32_t i = r->currentLevel; i >= 1; i--) {
        const ProgressLevel &l = r->levels[i];
        c = l.range ? (c + l.position) * l.span / l.range : 0;
    }
    return c + r->levels[0].position;
}

int64_t Percent(int64_t absolute, int64_t range) { return range ? absolute * 100 / range : 0; }

// What the callback is told: the raw position when the range is already 100.
int32_t CallbackValue(int64_t absolute, int64_t range) {
    return static_cast<int32_t>(range == 100 ? absolute : Percent(absolute, range));
}

// Pixels of the bar that are done, for a bar `width` pixels wide.
int32_t BarDone(const ProgressRecord *r, int32_t width) {
    const int64_t range = TopRange(r);
    if (range <= 0 || width <= 0) return 0;
    int64_t done = static_cast<int64_t>(width) * r->lastPosition / range;
    if (done < 0) done = 0;
    if (done > width) done = width;
    return static_cast<int32_t>(done);
}

void ShowNumber(const ProgressRecord *r) {
    char text[24];
    snprintf(text, sizeof text, "%ld", static_cast<long>(r->shownValue));
    SetDlgItemTextA(r->dialog, IDC_PROGRESS_NUMBER, text);
}

// Centres the number and the label together on the number's line.
void Layout(ProgressRecord *r) {
    // ProgressBegin sets the text before the window exists; WM_INITDIALOG then calls this again to
    // place it.
    if (!r->dialog) return;
    if (!r->label[0]) {
        SetDlgItemTextA(r->dialog, IDC_PROGRESS_NUMBER, "");
        SetDlgItemTextA(r->dialog, IDC_PROGRESS_LABEL, "");
        return;
    }
    HFONT font = UiGetDialogFont();
    if (!font) font = reinterpret_cast<HFONT>(SendMessageA(r->dialog, WM_GETFONT, 0, 0));
    SIZE digits = {0, 0}, label = {0, 0};
    HDC dc = GetDC(r->dialog);
    if (dc) {
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        // Room for three digits is reserved whatever the number is, so the texts do not shift as
        // it grows.
        GetTextExtentPoint32A(dc, "000", 3, &digits);
        GetTextExtentPoint32A(dc, r->label, static_cast<int>(strlen(r->label)), &label);
        if (old) SelectObject(dc, old);
        ReleaseDC(r->dialog, dc);
    }
    RECT client, number;
    GetClientRect(r->dialog, &client);
    if (WinGetDlgItemRect(r->dialog, IDC_PROGRESS_NUMBER, &number)) {
        // With a client width of 300, digits 24 and label 96, x is 90: the number box covers 80 to
        // 114 and the label starts at 115.
        const int x = (client.right - label.cx - digits.cx) / 2;
        const int height = number.bottom - number.top;
        MoveWindow(GetDlgItem(r->dialog, IDC_PROGRESS_NUMBER), x - 10, number.top, digits.cx + 10, height, TRUE);
        MoveWindow(GetDlgItem(r->dialog, IDC_PROGRESS_LABEL), x + digits.cx + 1, number.top, label.cx + 10, height,
                   TRUE);
    }
    ShowNumber(r);
    SetDlgItemTextA(r->dialog, IDC_PROGRESS_LABEL, r->label);
}

void Repaint(ProgressRecord *r, bool atEnd) {
    if (!r->label[0]) return;
    ShowNumber(r);
    // No background erase is needed, since PaintBar fills the whole item; skipping it avoids
    // flicker.
    InvalidateRect(GetDlgItem(r->dialog, IDC_PROGRESS_BAR), nullptr, FALSE);
    // Painted at once at the end, because the dialog may be destroyed before the thread handles
    // another paint message.
    if (atEnd) RedrawWindow(r->dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Fills two adjoining rectangles that together cover the item. With an empty label the done part
// has no width and the bar stays in the face colour.
void PaintBar(const ProgressRecord *r, const DRAWITEMSTRUCT *item) {
    const RECT &all = item->rcItem;
    HBRUSH face = UiGetFaceBrush();
    if (!face) face = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH ink = UiGetTextBrush();
    if (!ink) ink = GetSysColorBrush(COLOR_BTNTEXT);
    RECT done = all;
    done.right = all.left + (r->label[0] ? BarDone(r, all.right - all.left) : 0);
    RECT rest = all;
    rest.left = done.right;
    if (done.right > done.left) FillRect(item->hDC, &done, ink);
    if (rest.right > rest.left) FillRect(item->hDC, &rest, face);
}

// Only sets the flag. The caller's work stops when it sees ProgressSetPos return 0 or asks
// ProgressIsCancelled.
void OnCancel(ProgressRecord *r) {
    if (!r->active || r->cancelled) return;
    if (r->confirmCancel) {
        char question[256], title[256];
        if (r->confirmText) {
            PathCopyBounded(question, r->confirmText, sizeof question);
        } else {
            LoadText(IDS_PROGRESS_CANCEL_ASK, question, sizeof question);
        }
        LoadText(IDS_PROGRESS_CANCEL_TITLE, title, sizeof title);
        const int answer = UiMessageBox(r->dialog, question, title, MB_YESNO | MB_ICONEXCLAMATION);
        // The box pumps messages: the run may have ended meanwhile.
        if (answer != IDYES || Find() != r) return;
    }
    r->cancelled = true;
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ProgressRecord *r = reinterpret_cast<ProgressRecord *>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Stored here already because Layout needs the window before CreateDialogParamA has
        // returned.
        r->dialog = dialog;
        r->threeD = CfgGet3DLook();
        UiApplyDialogFont(dialog, UtilGetResourceModule(), r->threeD);
        Layout(r);
        WinCenterOnParent(dialog);
        return TRUE;
    }
    ProgressRecord *r = reinterpret_cast<ProgressRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no record yet.
    if (!r) return FALSE;
    INT_PTR answer = 0;
    if (UiDialogLookAndHelp(message, wParam, lParam, r->threeD, 0, &answer)) return answer;
    switch (message) {
    case WM_DRAWITEM:
        if (wParam != IDC_PROGRESS_BAR) return FALSE;
        PaintBar(r, reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_COMMAND:
        // The Escape key and the close box arrive as IDCANCEL too.
        if (LOWORD(wParam) != IDCANCEL) return FALSE;
        OnCancel(r);
        return TRUE;
    default:
        return FALSE;
    }
}

// Takes the thread's waiting messages; a quit request is put back for the
// thread's own loop. Returns the record, or null when a handler ended the run.
ProgressRecord *Pump(ProgressRecord *r) {
    MSG msg;
    // A run without a dialog takes no messages here, and pumping stops as soon as the run is
    // cancelled. The null window filter lets the thread's other windows keep painting.
    while (r && r->dialog && !r->cancelled && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Leaving the loop is essential: the next PeekMessageA would fetch the reposted quit
            // again, without end.
            break;
        }
        if (!IsDialogMessageA(r->dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The dispatched message may have ended the run and freed the record.
        r = Find();
    }
    return r;
}

}  // namespace

// Starts the calling thread's run; returns 1 on success. Without a valid parent there is no dialog
// and progress goes to the callback only. A call while a run is open closes that run and returns 0
// without starting a new one.
int ProgressBegin(HWND parent, const char *title, const char *labelText, ProgressCallback callback,
                  int32_t userValue, int32_t range, int show, const char *templateName) {
    if (Find()) {
        ProgressEnd();
        return 0;
    }
    ProgressRecord *r = static_cast<ProgressRecord *>(calloc(1, sizeof(ProgressRecord)));
    if (!r) return 0;
    r->levels = static_cast<ProgressLevel *>(calloc(1, sizeof(ProgressLevel)));
    if (!r->levels) {
        free(r);
        return 0;
    }
    r->allocatedLevels = 1;
    r->threadId = GetCurrentThreadId();
    r->active = true;
    r->callback = callback;
    r->userValue = userValue;
    r->currentLevel = -1;
    r->percentMode = labelText == nullptr;
    // Must precede ProgressSetText, which finds the record through the list.
    Link(r);
    ProgressSetText(labelText);
    // The span of the top level is not used in the position sum. A negative range means 100, while
    // 0 is kept.
    r->levels[0] = {100, range < 0 ? 100 : range, 0};
    r->currentLevel = 0;

    if (parent && IsWindow(parent)) {
        r->parent = parent;
        HWND dialog = CreateDialogParamA(UtilGetResourceModule(), templateName, parent, ProgressDialogProc,
                                         reinterpret_cast<LPARAM>(r));
        if (!dialog) {
            // Nothing was reported yet, so nothing is reported at the close either.
            r->dialog = nullptr;
            Discard(r);
            return 0;
        }
        r->dialog = dialog;
        // Makes the dialog act as modal for the parent; ProgressEnd enables it again.
        EnableWindow(parent, FALSE);
        if (title && title[0]) SetWindowTextA(dialog, title);
        ShowWindow(dialog, show ? SW_SHOW : SW_HIDE);
        UpdateWindow(dialog);
    }
    if (r->callback) r->callback(0, r->userValue);
    return 1;
}

int ProgressBeginDefault(HWND parent, const char *title, const char *labelText, ProgressCallback callback,
                         int32_t userValue, int32_t range, int show) {
    return ProgressBegin(parent, title, labelText, callback, userValue, range, show,
                         MAKEINTRESOURCEA(IDD_PROGRESS));
}

void ProgressEnd(void) {
    ProgressRecord *r = Find();
    if (!r) return;
    // Brings an uncancelled run with no open steps to its full range, so the bar and the callback
    // see the end even if the caller stopped short.
    if (!r->cancelled && r->currentLevel == 0 && r->lastPosition != TopRange(r)) {
        ProgressSetPos(static_cast<int32_t>(TopRange(r)));
        if (Find() != r) return;  // ended by a handler while pumping
    }
    if (r->callback) {
        // The value -1 tells the callback that the run is closing; cancelled runs get it as well.
        r->callback(-1, r->userValue);
        if (Find() != r) return;
    }
    if (r->dialog) {
        HWND dialog = r->dialog;
        r->dialog = nullptr;
        // Enabled before the dialog goes; otherwise Windows would activate some other window, as a
        // disabled parent cannot take the focus.
        if (r->parent) EnableWindow(r->parent, TRUE);
        DestroyWindow(dialog);
    }
    // Comes after DestroyWindow, whose messages still reach the dialog procedure and read the
    // record.
    Discard(r);
}

// Moves the current level and handles waiting messages first, which is where a Cancel press gets
// in. Returns 0 once cancelled, otherwise 1, also when the thread has no run.
int ProgressSetPos(int32_t position) {
    ProgressRecord *r = Pump(Find());
    if (!r) return 1;
    if (r->cancelled) return 0;
    if (r->active) {
        ProgressLevel &level = Current(r);
        // Smaller positions are ignored and larger ones are cut to the range.
        if (position >= level.position) level.position = position < level.range ? position : level.range;
        const int64_t absolute = AbsolutePosition(r);
        const int64_t range = TopRange(r);
        if (absolute > r->lastPosition && absolute <= range) {
            r->lastPosition = absolute;
            const int64_t number = r->percentMode ? Percent(absolute, range) : absolute;
            // Holds back updates that would show the same number. In percent mode with range 1000,
            // position 15 gives 1, the same as 14, so the next update comes at 20.
            if (number > r->shownValue) {
                r->shownValue = number;
                if (r->dialog) Repaint(r, absolute == range);
                if (r->callback) {
                    const int32_t answer = r->callback(CallbackValue(absolute, range), r->userValue);
                    ProgressRecord *now = Find();
                    // The callback ended the run and r is freed, so its answer alone decides the
                    // result.
                    if (!now) return answer ? 1 : 0;
                    if (answer == 0) now->cancelled = true;
                    r = now;
                }
            }
        }
    }
    return r->cancelled ? 0 : 1;
}

// Has the form of a progress callback, so other code can report into this thread's run. The
// closing value -1 moves nothing, being below any position.
int32_t ProgressWindowCallback(int32_t value, int32_t) { return ProgressSetPos(value); }

// Opens a nested step worth `percent` of the current level; values outside 1 to 100 count as 100.
// ProgressEndStep closes it.
void ProgressBeginStep(int32_t percent) {
    ProgressRecord *r = Find();
    if (!r || r->currentLevel < 0) return;
    if (percent < 1 || percent > 100) percent = 100;
    const ProgressLevel &outer = Current(r);
    int64_t span = outer.range * percent / 100;
    // Cuts the step to what is left: at 150 of 200, 50 percent would be 100 units but becomes 50.
    if (outer.position + span > outer.range) span = outer.range - outer.position;
    if (span < 0) span = 0;
    if (r->currentLevel + 1 >= r->allocatedLevels) {
        void *grown = realloc(r->levels, sizeof(ProgressLevel) * (r->allocatedLevels + 1));
        // When realloc fails the old array stays valid and no level is opened.
        if (!grown) return;
        r->levels = static_cast<ProgressLevel *>(grown);
        r->allocatedLevels++;
    }
    r->levels[++r->currentLevel] = {span, 100, 0};
}

// Credits the whole span however far the step got: from position 50 with span 60, the outer level
// moves to 110.
void ProgressEndStep(void) {
    ProgressRecord *r = Find();
    if (!r || r->currentLevel < 1) return;
    const int64_t span = Current(r).span;
    // Dropped first, so that ProgressSetPos below acts on the outer level.
    r->currentLevel--;
    int64_t target = Current(r).position + span;
    if (target > INT32_MAX) target = INT32_MAX;
    ProgressSetPos(static_cast<int32_t>(target));
}

// Changes the current level only and keeps its position. Negative means 100; the result is 0 both
// for a zero range and when there is no run.
int32_t ProgressSetRange(int32_t range) {
    ProgressRecord *r = Find();
    if (!r || r->currentLevel < 0) return 0;
    if (range < 0) range = 100;
    Current(r).range = range;
    return range;
}

// Reads the flag without pumping, so a waiting Cancel click is not noticed until messages are
// handled.
int ProgressIsCancelled(void) {
    ProgressRecord *r = Find();
    return r && r->cancelled ? 1 : 0;
}

// Returns the previous visibility, and 0 also when there is no dialog.
int ProgressShow(int show) {
    ProgressRecord *r = Find();
    if (!r || !r->dialog) return 0;
    const int wasVisible = IsWindowVisible(r->dialog) ? 1 : 0;
    ShowWindow(r->dialog, show ? SW_SHOW : SW_HIDE);
    return wasVisible;
}

// Null selects the standard label, an empty string hides number and bar. The choice between
// percentage and raw position was made in ProgressBegin and stays.
void ProgressSetText(const char *labelText) {
    ProgressRecord *r = Find();
    if (!r) return;
    if (!labelText) {
        LoadText(IDS_PROGRESS_LABEL, r->label, kLabelSize);
    } else {
        PathCopyBounded(r->label, labelText, kLabelSize);
    }
    Layout(r);
}

int ProgressSetCancelConfirm(int confirm, const char *question) {
    ProgressRecord *r = Find();
    if (!r) return 0;
    char *copy = nullptr;
    if (question) {
        copy = static_cast<char *>(malloc(strlen(question) + 1));
        // If the allocation fails, the copy stays null and the standard question is asked.
        if (copy) strcpy(copy, question);
    }
    free(r->confirmText);
    r->confirmText = copy;
    r->confirmCancel = confirm != 0;
    return 1;
}

void ProgressSetRangeEnd(int32_t end) { ProgressSetRange(end); }
