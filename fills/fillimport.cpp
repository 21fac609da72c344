// The fill library's calls into the installed filter module.
#include "fills/fillimport.h"

#include <cstring>
#include <utility>

namespace {

// Forwards filter calls to whichever module is installed in this one pointer. Each forwarder
// checks the module, the entry it needs and its record arguments before calling, and otherwise
// answers 0 or does nothing. A session is started first, then requests are prepared and run, and
// the session is terminated last.
const FltManagerProcs *g_manager = nullptr;

}  // namespace

// Only the pointer is kept, so the table must outlive its installation. The previous one is
// returned so that a caller can put it back.
const FltManagerProcs *FltSetManager(const FltManagerProcs *procs) {
    return std::exchange(g_manager, procs);
}

const FltManagerProcs *FltGetManager() { return g_manager; }

int FltInitialize(const FltStartRecord *start) {
    return g_manager && g_manager->initialize && start ? g_manager->initialize(start) : 0;
}

int FltOpenFile(FltFileRequest *request) {
    return g_manager && g_manager->openFile && request ? g_manager->openFile(request) : 0;
}

int FltImportFile(FltFileRequest *request) {
    return g_manager && g_manager->importFile && request ? g_manager->importFile(request) : 0;
}

void FltCloseFile(FltFileRequest *request) {
    if (g_manager && g_manager->closeFile && request) g_manager->closeFile(request);
}

int FltRunFileDialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog) {
    return g_manager && g_manager->runFileDialog && request && dialog ? g_manager->runFileDialog(request, parent, dialog)
                                                                      : 0;
}

void FltTerminateSession() {
    if (g_manager && g_manager->terminate) g_manager->terminate();
}

int FltStartSession(uint32_t groupFlags, const char *applicationName, const char *settingsFile) {
    // The record lives only for this call, and the strings are passed on by address, not copied.
    FltStartRecord start;
    std::memset(&start, 0, sizeof start);
    start.size = sizeof start;
    start.groupFlags = groupFlags;
    start.application = applicationName != nullptr && applicationName[0] != '\0' ? applicationName : "Tessivane";
    start.settingsFile = settingsFile;
    return FltInitialize(&start);
}

void FltPrepareFileDialog(FltFileRequest *request, FltDialogRecord *dialog, HWND parent, uint32_t value,
                          uint32_t options) {
    // Wipes both records, so a start name, flags or file name must be set after this call.
    std::memset(request, 0, sizeof *request);
    request->size = sizeof *request;
    request->parent = parent;
    std::memset(dialog, 0, sizeof *dialog);
    dialog->value = value;
    dialog->options = options;
}
