// Thread-local slots of the process. The static runtime's thread library takes one at each
// load of a library linked with it and never gives it back, and a process has only about a
// thousand: a library the program loads and frees over and over must take none after its
// first load.
#pragma once

#include <windows.h>

namespace testsupport {

// The first free thread-local slot of the process.
inline DWORD FirstFreeThreadSlot() {
    const DWORD slot = TlsAlloc();
    TlsFree(slot);
    return slot;
}

}  // namespace testsupport
