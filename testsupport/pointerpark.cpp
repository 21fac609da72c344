// Linked into every test program: the mouse pointer of the shared X display starts in a
// corner, not wherever the previous test program left it. A window that opens under the
// pointer gets a mouse move (hover notifications and the like), so a test would otherwise
// pass or fail by the order ctest happens to run the programs in. Tests that need the
// pointer somewhere put it there themselves.
#include <windows.h>

namespace {

struct PointerPark {
    PointerPark() { SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, 0); }
} g_pointerPark;

}  // namespace
