// The print dialog's options page: its values into the job record, the option list's
// value control, and the dialog host's pages by index and key.
#include "ui/print/dialogs/printoptions.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ui/framework/framework.h"
#include "print/job/job.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// The longest screen-frequency text compared against the default texts.
constexpr int kFrequencyText = 10;

// An option is known by its row here: the row number is also its slot in the record's
// optionsPageState, so rows cannot be moved alone. PRINT_OPTION_LIVE_DRAG is 14 because the
// live-drag row is the fifteenth, and slot 16, one past the last row, holds the row being shown.
// For a list option the stored value is an index into valueIds, whose unused places are zero and
// so end the list.
const PrintOptionEntry kOptions[PRINT_OPTION_COUNT] = {
    {IDS_PRINTOPT_FONT_LIMIT1, {}, PRINT_OPTION_NUMBER, 8, 0, 100, PRINT_SETTING_FONT_THRESHOLD1},
    {IDS_PRINTOPT_FONT_LIMIT2, {}, PRINT_OPTION_NUMBER, 75, 0, 1000, PRINT_SETTING_FONT_THRESHOLD2},
    {IDS_PRINTOPT_CMYK_MARKS, {12658, 12659}, PRINT_OPTION_LIST, 0, 0, 1, PRINT_SETTING_CMYK_MARKS},
    {IDS_PRINTOPT_REWRITE_DSC, {12664, 12665}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_REWRITE_DSC},
    {IDS_PRINTOPT_MARKS_INSIDE, {12637, 12638}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_OUTPUT_OPTION5},
    {IDS_PRINTOPT_OVERPRINT_LIMIT, {}, PRINT_OPTION_NUMBER, 95, 0, 100, PRINT_SETTING_OVERPRINT_BLACK},
    {IDS_PRINTOPT_SMOOTHNESS, {12640, 12641}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_SET_SMOOTHNESS},
    {IDS_PRINTOPT_EPS_PREVIEW, {12667, 12668}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_EPS_PREVIEW},
    {IDS_PRINTOPT_REGISTRATION, {12643, 12644, 12645, 12646, 12650}, PRINT_OPTION_LIST, 1, 0, 5,
     PRINT_SETTING_REGISTRATION_STYLE},
    {IDS_PRINTOPT_LARGE_BITMAPS, {12625, 12626}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_LARGE_BITMAPS},
    {IDS_PRINTOPT_BANDING, {12648, 12649}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_APP_BANDING},
    {IDS_PRINTOPT_CHECK_JOB, {12634, 12635}, PRINT_OPTION_LIST, 1, 0, 1, 0},
    {IDS_PRINTOPT_ORIENTATION, {12655, 12656}, PRINT_OPTION_LIST, 1, 0, 1, PRINT_SETTING_ORIENTATION_ANSWER},
    {IDS_PRINTOPT_PREVIEW_CONTENTS, {12628, 12629}, PRINT_OPTION_LIST, 0, 0, 1, PRINT_SETTING_PREVIEW_CONTENTS},
    {IDS_PRINTOPT_LIVE_DRAG, {12652, 12653}, PRINT_OPTION_LIST, 1, 0, 1, 12497},
    {IDS_PRINTOPT_TEXT_OUTLINES, {12662, 12661}, PRINT_OPTION_LIST, 0, 0, 1, PRINT_SETTING_TEXT_AS_OUTLINES},
};

// Either the device's own capability or a PostScript output mode is enough, so a job written as a
// PostScript stream counts even when the device caps lack the bit. PrintOptionsPageApply picks its
// fountain step limit by this.
bool PostScriptDevice(const PrintJobRecord *record) {
    const uint32_t mode = record->flags & PRINT_OUTPUT_MASK;
    return (record->deviceCaps & PRINT_DEVCAPS_POSTSCRIPT) || mode == PRINT_OUTPUT_PS_PRINTER ||
           mode == PRINT_OUTPUT_PS_STREAM;
}

// The number box is shown and enabled through the Numbox calls, and only when one exists for the
// item; otherwise the item is handled as a plain window. A hidden control is disabled as well, so
// it takes no keyboard input while out of sight.
void ShowControl(HWND page, int id, bool on) {
    if (id == PRINT_OPT_NUMBER && NumboxFromItem(page, id)) {
        NumboxShow(page, id, on ? SW_SHOW : SW_HIDE);
        NumboxEnable(page, id, on);
        return;
    }
    if (HWND control = GetDlgItem(page, id)) {
        ShowWindow(control, on ? SW_SHOW : SW_HIDE);
        EnableWindow(control, on);
    }
}

/* The option list's current text. */
void CurrentOptionText(HWND page, char *text, int size) {
    // Emptied first, so that a page without the list yields an empty string rather than stale
    // bytes.
    text[0] = '\0';
    HWND list = GetDlgItem(page, PRINT_OPT_OPTION_LIST);
    if (!list) return;
    const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR) {
        // CB_GETLBTEXT takes no buffer size, so the entry is measured first. The length leaves out
        // the terminating null: with a buffer of 260, an entry of 259 characters still fits and
        // one of 260 does not.
        const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, selected, 0);
        if (length != CB_ERR && length < size) {
            SendMessageA(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
            return;
        }
    }
    // Reached with no selection or an entry too long for the buffer; this call cuts the text to
    // size.
    GetWindowTextA(list, text, size);
}

}  // namespace

const PrintOptionEntry *PrintOptionsTable() { return kOptions; }

// Leaves *value untouched when it returns 0. "120" gives 120, "40000" is refused as above 32767,
// and "12a" stops at the letter and is then compared with the default texts. A typed "0" gives the
// same result as a default text.
int PrintReadScreenFrequency(HWND page, int item, int32_t *value) {
    HWND control = GetDlgItem(page, item);
    if (!control || !value) return 0;
    // Longer texts are neither a frequency nor a default text; only as much is read as
    // is compared.
    if (GetWindowTextLengthA(control) > kFrequencyText) return 0;
    char text[kFrequencyText + 1] = {};
    GetWindowTextA(control, text, sizeof text);
    if (text[0]) {
        // At most ten digits get here, so the largest number, 9999999999, fits 64 bits but would
        // overflow 32.
        int64_t number = 0;
        const char *c = text;
        while (*c >= '0' && *c <= '9') number = number * 10 + (*c++ - '0');
        if (*c == '\0') {
            if (number > INT16_MAX) return 0;  // more than a screen record holds
            *value = static_cast<int32_t>(number);
            return 1;
        }
    }
    // The first text is compared without regard to case, the second must match exactly.
    if (lstrcmpiA(text, LoadStr(IDS_PRINT_SCREEN_DEFAULT)) == 0 || std::strcmp(text, LoadStr(IDS_PRINT_SCREEN_AUTO)) == 0) {
        *value = 0;
        return 1;
    }
    return 0;
}

// A refused value does not end the reading: the remaining controls are still read, so the check
// box choices reach the record even when the result is 0. The caller must go by the result, not by
// whether the record changed.
int PrintOptionsPageApply(HWND page, PrintJobRecord *record) {
    if (!page || !record) return 0;
    int ok = 1;
    const int limit = PostScriptDevice(record) ? 2000 : 250;
    const double steps = NumboxGetValue(page, PRINT_OPT_FOUNTAIN_STEPS, -1);
    // With a limit of 250, an entry of 300 brings the message and puts 250 in the box, while the
    // record keeps its former step count until the page is applied again.
    if (steps > limit) {
        char text[300];
        std::snprintf(text, sizeof text, LoadStr(IDS_PRINT_FOUNTAIN_LIMIT), limit);
        UiMessageBox(page, text, record->title, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
        NumboxSetValue(page, PRINT_OPT_FOUNTAIN_STEPS, limit, -1);
        ok = 0;
    } else {
        record->fountainSteps = static_cast<int32_t>(std::lround(steps));
    }
    int32_t frequency = 0;
    if (!PrintReadScreenFrequency(page, PRINT_OPT_SCREEN_FREQUENCY, &frequency)) ok = 0;
    // The frequency is stored only if the steps were accepted too. The cast loses nothing, since
    // PrintReadScreenFrequency refuses numbers above INT16_MAX.
    if (ok) record->defaultScreen.frequency = static_cast<int16_t>(frequency);
    PrintSetBit(record->printOptions, 14, WinIsChecked(page, PRINT_OPT_JOB_INFO));
    PrintObjectOptionsApply(page, record);
    return ok;
}

void PrintObjectOptionsApply(HWND page, PrintJobRecord *record) {
    if (!page || !record) return;
    PrintSetBit(record->printOptions, 22, WinIsChecked(page, PRINT_OPT_SHRINK_SHEET));
    // These three bits are inverted: each is set when its box is unchecked, so with images,
    // vectors and text all checked they are all clear.
    PrintSetBit(record->outputOptions, 19, !WinIsChecked(page, PRINT_OPT_IMAGES));
    PrintSetBit(record->outputOptions, 21, !WinIsChecked(page, PRINT_OPT_VECTORS));
    PrintSetBit(record->outputOptions, 18, !WinIsChecked(page, PRINT_OPT_TEXT));
    PrintSetBit(record->outputOptions, 17, WinIsChecked(page, PRINT_OPT_TEXT_BLACK));
    // Bits 15 and 16 hold one choice between them: both clear for colour, 15 for greys, 16 for all
    // black. Each branch writes both, so an earlier choice cannot linger; with none of the three
    // checked, the bits stay as they were.
    if (WinIsChecked(page, PRINT_OPT_COLOUR)) {
        PrintSetBit(record->printOptions, 15, false);
        PrintSetBit(record->printOptions, 16, false);
    } else if (WinIsChecked(page, PRINT_OPT_GREYS)) {
        PrintSetBit(record->printOptions, 15, true);
        PrintSetBit(record->printOptions, 16, false);
    } else if (WinIsChecked(page, PRINT_OPT_ALL_BLACK)) {
        PrintSetBit(record->printOptions, 15, false);
        PrintSetBit(record->printOptions, 16, true);
    }
}

// The option is found by its name and not by its position in the combo box, so the box's order
// need not match the table's. The value control is filled first, then the one for the option's
// kind is shown and the other two are hidden.
void PrintOptionsShowOption(HWND page, PrintJobRecord *record) {
    if (!page || !record) return;
    char current[260];
    CurrentOptionText(page, current, sizeof current);
    int index = -1;
    for (int i = 0; i < PRINT_OPTION_COUNT && index < 0; ++i)
        if (std::strcmp(current, LoadStr(kOptions[i].nameId)) == 0) index = i;
    // A text that names no option leaves both the record and the visible controls as they were.
    if (index < 0) return;
    record->optionsPageState[PRINT_OPTION_SHOWN] = index;
    const PrintOptionEntry &option = kOptions[index];
    const int32_t value = record->optionsPageState[index];
    switch (option.kind) {
    case PRINT_OPTION_CHECK:
        SetDlgItemTextA(page, PRINT_OPT_CHECK, LoadStr(option.nameId));
        CheckDlgButton(page, PRINT_OPT_CHECK, value ? BST_CHECKED : BST_UNCHECKED);
        break;
    case PRINT_OPTION_LIST: {
        HWND list = GetDlgItem(page, PRINT_OPT_VALUE_LIST);
        if (!list) break;
        SendMessageA(list, CB_RESETCONTENT, 0, 0);
        // The bound of 7 stops the loop if an entry uses all its value places and has no closing
        // 0.
        for (int v = 0; v < 7 && option.valueIds[v]; ++v)
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(option.valueIds[v])));
        LRESULT selected = CB_ERR;
        // The value is turned into its text and the text looked up, so the selection is right even
        // if the list orders its rows differently. A value outside the array or without a text
        // selects nothing.
        if (value >= 0 && value < 7 && option.valueIds[value])
            selected = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(LoadStr(option.valueIds[value])));
        SendMessageA(list, CB_SETCURSEL, selected == CB_ERR ? static_cast<WPARAM>(-1) : selected, 0);
        break;
    }
    case PRINT_OPTION_NUMBER:
        NumboxSetup(page, PRINT_OPT_NUMBER, option.minimum, option.maximum, value, nullptr, 0, 0, 1, -1);
        break;
    default: break;
    }
    ShowControl(page, PRINT_OPT_VALUE_LIST, option.kind == PRINT_OPTION_LIST);
    ShowControl(page, PRINT_OPT_CHECK, option.kind == PRINT_OPTION_CHECK);
    ShowControl(page, PRINT_OPT_NUMBER, option.kind == PRINT_OPTION_NUMBER);
}

// Any nonzero liveDrag is stored as 1, because the value serves as an index into the option's two
// texts. The record is updated even with a null page; only the redisplay needs the window.
void PrintOptionsRefresh(HWND page, PrintJobRecord *record, int liveDrag) {
    if (!record) return;
    record->optionsPageState[PRINT_OPTION_LIVE_DRAG] = liveDrag ? 1 : 0;
    if (record->optionsPageState[PRINT_OPTION_SHOWN] == PRINT_OPTION_LIVE_DRAG) PrintOptionsShowOption(page, record);
}

// Three words are read without a count, so the property must point to at least that many.
int PrintTabIndex(HWND host, int32_t key) {
    const int32_t *keys = host ? static_cast<const int32_t *>(GetPropA(host, "PTA")) : nullptr;
    if (!keys) return -1;
    for (int i = 0; i < 3; ++i)
        if (keys[i] == key) return i;
    return -1;
}

HWND PrintTabPage(HWND host, int index) {
    if (!host || index < 0) return nullptr;
    const PrintHostPages *block = static_cast<const PrintHostPages *>(WinLockData(host));
    if (!block) return nullptr;
    // The windows run on past the declared array, as many as the count says.
    const HWND *pages = reinterpret_cast<const HWND *>(reinterpret_cast<const char *>(block) +
                                                       offsetof(PrintHostPages, pages));
    // The handle is copied out while the block is locked, as the block must not be read after the
    // unlock.
    HWND page = index < block->count ? pages[index] : nullptr;
    WinUnlockData(host);
    return page;
}

// An unknown key needs no check here: PrintTabIndex gives -1, which PrintTabPage turns into null.
HWND PrintTabPageByKey(HWND host, int32_t key) { return PrintTabPage(host, PrintTabIndex(host, key)); }

int32_t PrintLayoutCellsPerSheet(const PrintLayout *layout) { return layout ? layout->cellsPerSheet : 0; }

