// The fill library's calls into the installed filter module.
#include "fills/fillimport.h"

namespace {

const FltManagerProcs *g_manager = nullptr;

}  // namespace

const FltManagerProcs *FltSetManager(const FltManagerProcs *procs) {
    const FltManagerProcs *previous = g_manager;
    g_manager = procs;
    return previous;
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
