/* The user-interface kit's part of the services' start-up: the shared window classes. */
#include "ui/uikit.h"

#include <windows.h>

#include "ui/controls/controls.h"
#include "ui/look/look.h"
#include "base/base.h"

namespace {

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

}  // namespace

void UiKitInstall(void) {
    UiLookInstall();
    UtilAddStartPart(UtilRegisterClasses, UtilUnregisterClasses);
}

int UtilRegisterClasses(void) {
    const HINSTANCE classModule = UtilGetClassModule();
    for (int i = 0; i < kSharedCount; i++) {
        if (util_is_registered[i]) continue;  // already ours
        if (!kSharedClasses[i].registerClass(classModule)) {
            UtilUnregisterClasses();
            return 0;
        }
        util_registered[i] = classModule;
        util_is_registered[i] = true;
    }
    if (!util_arcball_registered) {
        const HINSTANCE resourceModule = UtilGetResourceModule();
        if (!ArcballRegisterClass(resourceModule)) {
            UtilUnregisterClasses();
            return 0;
        }
        util_arcball_module = resourceModule;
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
