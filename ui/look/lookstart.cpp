/* The look's part of the services' start-up, added by UiLookInstall. */
#include "ui/look/uilook.h"

#include "ui/look/ownermenu.h"
#include "ui/look/ui3d.h"
#include "base/base.h"

namespace {

// Starts the look, then its bitmap set, then the menu marks, and stops them in reverse order.
MemHandle look_3d_set = 0;

int StartLook(void) {
    if (!UiLookInit()) return 0;
    look_3d_set = Ui3DInit(UtilGetResourceModule());
    if (!look_3d_set) {
        UiLookTerm();
        return 0;
    }
    // The result does not decide the start: without its marks a menu still draws its text.
    OwnerMenuInit();
    return 1;
}

void StopLook(void) {
    OwnerMenuTerm();
    Ui3DTerm(look_3d_set);
    look_3d_set = 0;
    UiLookTerm();
}

}  // namespace

void UiLookInstall(void) { UtilAddStartPart(StartLook, StopLook); }
