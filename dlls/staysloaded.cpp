// Linked into a library the program loads and frees as it needs it (norva_library_stays_loaded):
// the library keeps itself loaded from its first load to the end of the process. The static
// runtime's thread library takes a thread-local slot each time it is loaded and never gives
// it back, and a process has only about a thousand: pinned, a load after the first only
// counts a reference.
#include <windows.h>

namespace {

struct StayLoaded {
    StayLoaded() {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(this), &self);
    }
} stayLoaded;

}  // namespace
