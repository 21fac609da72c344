// The filter manager's calls, forwarded to the installed module.
#include "fltmanager.h"

namespace {
const FltManagerProcs *g_manager = nullptr;
}

const FltManagerProcs *FltSetManager(const FltManagerProcs *procs) {
    const FltManagerProcs *previous = g_manager;
    g_manager = procs;
    return previous;
}

int FltInitialize(const FltStartRecord *start) {
    return g_manager != nullptr && g_manager->initialize != nullptr && start != nullptr ? g_manager->initialize(start)
                                                                                         : 0;
}

int FltOpenFile(FltFileRequest *request) {
    return g_manager != nullptr && g_manager->openFile != nullptr && request != nullptr ? g_manager->openFile(request)
                                                                                        : 0;
}

int FltImportFile(FltFileRequest *request) {
    return g_manager != nullptr && g_manager->importFile != nullptr && request != nullptr
               ? g_manager->importFile(request)
               : 0;
}

void FltCloseFile(FltFileRequest *request) {
    if (g_manager != nullptr && g_manager->closeFile != nullptr && request != nullptr) g_manager->closeFile(request);
}

int FltRunFileDialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog) {
    return g_manager != nullptr && g_manager->runFileDialog != nullptr && request != nullptr && dialog != nullptr
               ? g_manager->runFileDialog(request, parent, dialog)
               : 0;
}

void FltTerminate() {
    if (g_manager != nullptr && g_manager->terminate != nullptr) g_manager->terminate();
}
