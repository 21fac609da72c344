#include "ui/print/dialogs/sepspage.h"

#include <cstdint>

#include "base/base.h"
#include "ui/framework/framework.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"

int PlateListRead(HWND page, int listId, PrintJobRecord *job) {
    const MemHandle handle = job->engineState ? job->engineState->colourList : 0;
    PsColourList *list = handle ? static_cast<PsColourList *>(MemLock(handle, 0)) : nullptr;
    if (!list) return 0;
    // Process-only printing lists the four process inks; otherwise the list starts at the
    // first spot ink when the process inks are left out.
    const bool processOnly = (job->printOptions & PrintBit(11)) != 0;
    const int32_t first = !processOnly && (job->outputOptions & PrintBit(24)) ? 4 : 0;
    const int32_t last = processOnly ? (list->count < 4 ? list->count : 4) : list->count;
    HWND box = GetDlgItem(page, listId);
    const int rows = box ? static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0)) : 0;
    int selected = 0;
    // A row past the colour list (the host filled more rows than there are inks) stands for
    // no entry: it neither writes past the list nor counts as a chosen plate.
    for (int row = 0; row < rows && first + row < last; ++row) {
        const bool on = SendMessageA(box, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0;
        PrintSetBit(list->entries[first + row].flags, 0, on);
        if (on) ++selected;
    }
    MemUnlock(handle);
    return selected;
}

int SeparationsPageRead(HWND page, PrintJobRecord *job) {
    PrintSetBit(job->flags, 9, WinIsChecked(page, SEPS_SEPARATIONS));
    PrintSetBit(job->flags, 10, WinIsChecked(page, SEPS_COLOURED));
    PrintSetBit(job->flags, 11, WinIsChecked(page, SEPS_ALL_PLATES));
    PrintSetBit(job->printOptions, 11, WinIsChecked(page, SEPS_PROCESS_ONLY));
    PrintSetBit(job->flags, 13, WinIsChecked(page, SEPS_KEEP_SCREENS));
    job->plateCount = PlateListRead(page, SEPS_PLATE_LIST, job);
    const bool separations = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    if (separations && job->plateCount == 0) {
        UiMessageBox(page, LoadStr(IDS_PRINT_NO_PLATE), job->title, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
        return 0;
    }
    PrintSetBit(job->printOptions, 12, WinIsChecked(page, SEPS_OVERPRINT_BLACK));
    const bool spreading = WinIsChecked(page, SEPS_SPREADING);
    PrintSetBit(job->printOptions, 13, spreading);
    if (spreading) {
        job->spreadWidth = static_cast<int32_t>(NumboxGetValue(page, SEPS_SPREAD_WIDTH, -1));
        job->spreadTextAbove = static_cast<int32_t>(NumboxGetValue(page, SEPS_SPREAD_TEXT_ABOVE, -1));
    }
    if (separations) job->outputOptions &= ~(PrintBit(15) | PrintBit(16));
    return 1;
}
