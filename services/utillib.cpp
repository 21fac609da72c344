/* Start-up of the shared services, the resource library and the string ring. */
#include "utillib.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "controls/arcballrtn.h"
#include "controls/circle.h"
#include "controls/morebtn.h"
#include "controls/scrollslider.h"
#include "controls/slider.h"
#include "controls/tabctl.h"
#include "controls/unitnumbox.h"
#include "errbox.h"
#include "look/ownermenu.h"
#include "look/ui3d.h"
#include "look/uilook.h"
#include "memhandle.h"
#include "uimsgbox.h"
#include "utils.h"

namespace {

HINSTANCE util_resource_module = nullptr;
HINSTANCE util_class_module = nullptr;
int32_t util_users = 0;
MemHandle util_3d_set = 0;

struct SharedClass {
    int (*registerClass)(HINSTANCE);
    int (*unregisterClass)(HINSTANCE);
};

// Registered in this order for the class module; the arcball follows them.
const SharedClass kSharedClasses[] = {
    {TabCtlRegister, TabCtlUnregister},
    {MoreBtnRegister, MoreBtnUnregister},
    {UnitNumBoxRegister, UnitNumBoxUnregister},
    {SliderRegister, SliderUnregister},
    {ScrollSliderRegister, ScrollSliderUnregister},
    {CircleRegister, CircleUnregister},
};
constexpr int kSharedCount = sizeof kSharedClasses / sizeof kSharedClasses[0];

// What this module registered, and for which module, so that unregistering
// never takes away a class that someone else registered under the same name.
HINSTANCE util_registered[kSharedCount];
bool util_is_registered[kSharedCount];
HINSTANCE util_arcball_module = nullptr;
bool util_arcball_registered = false;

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

int UtilLibInit(void) {
    if (util_users > 0) {
        util_users++;
        return 1;
    }
    // A failed step undoes the ones before it, so that a later call can start
    // cleanly (a class left registered would make every later attempt fail).
    if (!MemInit()) return 0;
    if (!UiLookInit()) {
        MemTerm();
        return 0;
    }
    ErrorBoxInit();
    util_3d_set = Ui3DInit(util_resource_module);
    if (!util_3d_set) {
        UiLookTerm();
        MemTerm();
        return 0;
    }
    if (!UtilRegisterClasses()) {
        Ui3DTerm(util_3d_set);
        util_3d_set = 0;
        UiLookTerm();
        MemTerm();
        return 0;
    }
    WaitCursorLoad();
    OwnerMenuInit();
    InitCommonControls();
    util_users = 1;
    return 1;
}

void UtilLibTerm(void) {
    // An unmatched call does nothing: the count never goes below zero, or the next
    // UtilLibInit would not start the services.
    if (util_users <= 0 || --util_users > 0) return;
    OwnerMenuTerm();
    WaitCursorFree();
    UtilUnregisterClasses();
    Ui3DTerm(util_3d_set);
    util_3d_set = 0;
    UiLookTerm();
    MemTerm();
}

int UtilRegisterClasses(void) {
    for (int i = 0; i < kSharedCount; i++) {
        if (util_is_registered[i]) continue;  // already ours
        if (!kSharedClasses[i].registerClass(util_class_module)) {
            UtilUnregisterClasses();
            return 0;
        }
        util_registered[i] = util_class_module;
        util_is_registered[i] = true;
    }
    if (!util_arcball_registered) {
        if (!ArcballRegisterClass(util_resource_module)) {
            UtilUnregisterClasses();
            return 0;
        }
        util_arcball_module = util_resource_module;
        util_arcball_registered = true;
    }
    return 1;
}

void UtilUnregisterClasses(void) {
    for (int i = 0; i < kSharedCount; i++) {
        if (!util_is_registered[i]) continue;
        kSharedClasses[i].unregisterClass(util_registered[i]);
        util_is_registered[i] = false;
    }
    if (util_arcball_registered) {
        UnregisterClassA("VKX60_Arcball", util_arcball_module);
        util_arcball_registered = false;
    }
}

const char *LoadStr(UINT id) {
    char *text = util_ring + util_ring_pos;
    if (LoadStringA(util_resource_module, id, text, kStringRoom) <= 0) text[0] = '\0';
    text[kStringRoom - 1] = '\0';
    util_ring_pos += strlen(text) + 1;
    if (util_ring_pos > kRingRestart) util_ring_pos = 0;
    return text;
}
