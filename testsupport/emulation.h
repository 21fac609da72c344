// Where the kernel cannot run 32-bit code, the tests run under user-mode processor
// emulation (scripts/emulate-i386.sh): floating point is many times slower there, and a
// processor fault reaches Wine without its trap number, so the exception code a program
// sees is not the processor's own.
#pragma once

#include <cstdlib>

namespace testsupport {

inline bool ProcessorIsEmulated() {
    const char *value = std::getenv("NORVA_CPU_EMULATED");
    return value && value[0] == '1';
}

}  // namespace testsupport
