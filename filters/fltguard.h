/* The guard every filter API entry runs its work under. The compiler has no
 * structured exception blocks, so the guard arms a vectored exception handler for the
 * call: a hardware exception raised on the guarded thread is recorded and execution
 * resumes at the guard's own resume point (setjmp/longjmp), with the caller's
 * floating-point state and exception chain put back. The code becomes one of the
 * error numbers 24863 to 24866. */
#ifndef NORVA_FILTERS_FLTGUARD_H
#define NORVA_FILTERS_FLTGUARD_H

#include <windows.h>

#include <cstdint>

typedef uint32_t (*FltGuardedProc)(void *context);

/* Runs proc(context) and returns its result. A caught exception returns 0 and sets
 * *errorNumber by FltMapException (a C++ exception leaving proc returns 0 and leaves
 * it). *exceptionCode, when given, receives the code caught (0 when none). */
uint32_t FltGuardCall(FltGuardedProc proc, void *context, uint32_t *errorNumber, DWORD *exceptionCode = nullptr);

/* Error number for an exception code, or `current` for codes without one. */
uint32_t FltMapException(DWORD code, uint32_t current);

/* The text of error number `number` from `module` in a new block of movable,
 * zero-filled global memory sized to the text (at most 1024 characters), or null when
 * the module has no text for it. */
HGLOBAL FltLoadErrorText(HINSTANCE module, uint32_t number);

#endif
