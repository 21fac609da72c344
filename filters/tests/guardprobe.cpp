// A small filter library for the guard's tests: its entry faults on purpose.
#include <windows.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cstdint>

#include "filters/fltprotocol.h"

namespace {
volatile int g_zero = 0;
volatile double g_zeroDouble = 0.0;
int *volatile g_null = nullptr;
}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    switch (code) {
    case 1: return static_cast<uint32_t>(*g_null);  // read through a null pointer
    case 2: return static_cast<uint32_t>(100 / g_zero);
    case 3: {
        // Floating-point exceptions unmasked, as some filters leave them.
        unsigned int ignored;
        _controlfp_s(&ignored, 0, _MCW_EM);
        _mm_setcsr(_mm_getcsr() & ~0x1F80u);
        const double q = 1.0 / g_zeroDouble;
        return q > 0 ? 7 : 8;
    }
    case 4: RaiseException(request->width, 0, 0, nullptr); return 1;
    default: request->errorNumber = 0; return 42;
    }
}

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry07(uint32_t, FilterRequest *) { return 7; }
