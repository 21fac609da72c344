/* Start-up of the shared services, the resource library and the string ring. */
#include "base/utillib.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "base/errbox.h"
#include "base/memhandle.h"
#include "base/uimsgbox.h"
#include "base/utils.h"

namespace {

HINSTANCE util_resource_module = nullptr;
HINSTANCE util_class_module = nullptr;
int32_t util_users = 0;

// Parts of the libraries above (the look, the shared window classes) that start and
// stop with the services; added once, before the first start, by the application.
struct StartPart {
    UtilStartProc start;
    UtilStopProc stop;
};
constexpr int kMaxStartParts = 8;
StartPart util_parts[kMaxStartParts];
int util_part_count = 0;

void StopParts(int count) {
    while (count > 0) util_parts[--count].stop();
}

// The string ring: texts packed one after another, restarting once the write
// position passes kRingRestart, so the last text can still take 256 bytes.
constexpr size_t kRingSize = 2560;
constexpr size_t kRingRestart = 2304;
constexpr int kStringRoom = 256;
char util_ring[kRingSize];
size_t util_ring_pos = 0;

}  // namespace

HINSTANCE LoadResourceDll(const char *fileName) {
    HINSTANCE module = fileName ? LoadLibraryA(fileName) : nullptr;
    if (!module) {
        std::string text = std::string("Unable to load resource DLL \n") + (fileName ? fileName : "") + "!";
        UiMessageBox(nullptr, text.c_str(), "Initialization Error",
                     MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    }
    return module;
}

void UtilSetResourceModule(HINSTANCE module) { util_resource_module = module; }
HINSTANCE UtilGetResourceModule(void) { return util_resource_module; }
void UtilSetClassModule(HINSTANCE module) { util_class_module = module; }
HINSTANCE UtilGetClassModule(void) { return util_class_module; }

int UtilAddStartPart(UtilStartProc start, UtilStopProc stop) {
    if (!start || !stop) return 0;
    for (int i = 0; i < util_part_count; i++)
        if (util_parts[i].start == start) return 1;
    if (util_part_count == kMaxStartParts) return 0;
    util_parts[util_part_count++] = {start, stop};
    return 1;
}

int UtilLibInit(void) {
    if (util_users > 0) {
        util_users++;
        return 1;
    }
    // A failed step undoes the ones before it, so that a later call can start
    // cleanly (a class left registered would make every later attempt fail).
    if (!MemInit()) return 0;
    ErrorBoxInit();
    for (int i = 0; i < util_part_count; i++) {
        if (!util_parts[i].start()) {
            StopParts(i);
            MemTerm();
            return 0;
        }
    }
    WaitCursorLoad();
    InitCommonControls();
    util_users = 1;
    return 1;
}

void UtilLibTerm(void) {
    // An unmatched call does nothing: the count never goes below zero, or the next
    // UtilLibInit would not start the services.
    if (util_users <= 0 || --util_users > 0) return;
    WaitCursorFree();
    StopParts(util_part_count);
    MemTerm();
}

const char *LoadStr(UINT id) {
    char *text = util_ring + util_ring_pos;
    if (LoadStringA(util_resource_module, id, text, kStringRoom) <= 0) text[0] = '\0';
    text[kStringRoom - 1] = '\0';
    util_ring_pos += strlen(text) + 1;
    if (util_ring_pos > kRingRestart) util_ring_pos = 0;
    return text;
}
