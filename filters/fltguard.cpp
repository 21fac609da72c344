// Guard of the filter API entries: see fltguard.h.
#include "filters/fltguard.h"

#include <xmmintrin.h>

#include <cstring>

#include "filters/fltprotocol.h"

namespace {

// Runs a procedure so that a hardware fault inside it comes back as a result of 0. FltGuardCall
// puts a GuardFrame on a per-thread stack linked through prev, registers GuardHandler and enters
// the procedure through RunProc. On a fault the handler stores the code in the thread's top frame
// and rewrites the thread context so that ResumeGuard runs next, which jumps back into
// FltGuardCall. That second return restores the saved state, reports the code and pops the frame.
struct GuardFrame {
    void *jump[5];  // for __builtin_setjmp
    GuardFrame *prev;
    DWORD code;
    void *chainHead;  // the thread's exception chain at entry
    uint32_t mxcsr;
    uint16_t controlWord;
};

// One index serves the whole process, allocated on first use. Its value starts as null on each
// thread, which is how GuardHandler recognises a thread that is in no guard.
DWORD TlsIndex() {
    static const DWORD index = TlsAlloc();
    return index;
}

GuardFrame *Top() { return static_cast<GuardFrame *>(TlsGetValue(TlsIndex())); }
void SetTop(GuardFrame *frame) { TlsSetValue(TlsIndex(), frame); }

void *ChainHead() {
    void *head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(void *head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

uint16_t ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void RestoreFloatState(uint16_t controlWord, uint32_t mxcsr) {
    // Pending exceptions are cleared first, because loading a control word that unmasks one would
    // make a following floating-point instruction trap.
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
    _mm_setcsr(mxcsr);
}

}  // namespace

// Exceptions the guard takes: those with an error number, and the system's other
// error statuses. Software-defined codes (the customer bit) belong to whoever raised
// them, and a stack overflow leaves no stack to resume on.
static bool Catches(DWORD code) {
    // A code with a number passes whatever its severity: misalignment, 0x80000002, would fail the
    // next test. 0xE06D7363 is turned away by the customer bit, while 0xC000001D passes without a
    // number.
    if (FltMapException(code, 0) != 0) return true;
    if ((code & 0xC0000000u) != 0xC0000000u) return false;
    if (code & 0x20000000u) return false;
    return code != static_cast<DWORD>(STATUS_STACK_OVERFLOW);
}

namespace {

// Entered through the rewritten Eip and not by a call, so it takes no arguments and finds its
// frame in thread storage.
__attribute__((noreturn, noinline)) void ResumeGuard() {
    GuardFrame *frame = Top();
    __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS *pointers) {
    GuardFrame *frame = Top();
    if (!frame) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (!Catches(code)) return EXCEPTION_CONTINUE_SEARCH;
    frame->code = code;
    // Continue at the resume point, a little below the faulting stack pointer, with
    // the faulting floating-point state cleared so nothing pending traps again.
    CONTEXT *c = pointers->ContextRecord;
    // Ends 4 below a multiple of 16, as a called function finds the stack once its return address
    // is pushed: 0x0012F6B8 gives 0x0012F678, then 0x0012F670, then 0x0012F66C.
    c->Esp = ((c->Esp - 64) & ~15u) - 4;
    c->Eip = reinterpret_cast<DWORD>(&ResumeGuard);
    if ((c->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT) {
        c->FloatSave.ControlWord = frame->controlWord;
        c->FloatSave.StatusWord = 0;
        // Two set bits per register mark all eight as empty; the tag byte at fx[4] below has one
        // bit each, where 0 means empty.
        c->FloatSave.TagWord = 0xFFFF;
    }
    if ((c->ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
        uint8_t *fx = c->ExtendedRegisters;  // the processor's save-area layout
        std::memcpy(fx + 0, &frame->controlWord, 2);
        std::memset(fx + 2, 0, 2);
        fx[4] = 0;
        std::memcpy(fx + 24, &frame->mxcsr, 4);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) uint32_t RunProc(FltGuardedProc proc, void *context) {
    try {
        return proc(context);
    } catch (...) {
        return 0;
    }
}

}  // namespace

uint32_t FltMapException(DWORD code, uint32_t current) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return FLT_ERR_ACCESS;
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_PRIV_INSTRUCTION: return FLT_ERR_NONCONTINUABLE;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    // The SSE unit reports its floating-point faults under these two codes.
    case static_cast<DWORD>(STATUS_FLOAT_MULTIPLE_FAULTS):
    case static_cast<DWORD>(STATUS_FLOAT_MULTIPLE_TRAPS): return FLT_ERR_ARITHMETIC;
    case EXCEPTION_FLT_STACK_CHECK: return FLT_ERR_FP_STACK;
    default: return current;
    }
}

uint32_t FltGuardCall(FltGuardedProc proc, void *context, uint32_t *errorNumber, DWORD *exceptionCode) {
    GuardFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.prev = Top();
    frame.chainHead = ChainHead();
    frame.mxcsr = _mm_getcsr();
    frame.controlWord = ControlWord();
    if (exceptionCode) *exceptionCode = 0;
    SetTop(&frame);
    PVOID handler = AddVectoredExceptionHandler(1, GuardHandler);
    volatile uint32_t result = 0;
    if (__builtin_setjmp(frame.jump) == 0) {
        result = RunProc(proc, context);
    } else {
        GuardFrame *resumed = Top();
        // Registrations made inside proc lie in stack frames the jump has abandoned, so the list
        // must go back to its entry head.
        SetChainHead(resumed->chainHead);
        RestoreFloatState(resumed->controlWord, resumed->mxcsr);
        // A caught code without a number, such as 0xC000001D, leaves the caller's value as it was.
        if (errorNumber) *errorNumber = FltMapException(resumed->code, *errorNumber);
        if (exceptionCode) *exceptionCode = resumed->code;
        result = 0;
    }
    if (handler) RemoveVectoredExceptionHandler(handler);
    SetTop(Top()->prev);
    return result;
}

HGLOBAL FltLoadErrorText(HINSTANCE module, uint32_t number) {
    const int kMost = 1024;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMost + 1);
    if (!block) return nullptr;
    char *text = static_cast<char *>(GlobalLock(block));
    const int n = text ? LoadStringA(module, number, text, kMost + 1) : 0;
    if (text) GlobalUnlock(block);
    if (n <= 0) {
        GlobalFree(block);
        return nullptr;
    }
    // n leaves out the terminator, so a 20-character text shrinks to 21 bytes. If shrinking fails,
    // the larger block is still valid and is returned.
    HGLOBAL shrunk = GlobalReAlloc(block, n + 1, GMEM_MOVEABLE);
    return shrunk ? shrunk : block;
}

int FilterEntryName(int entry, char *name, int size) {
    // The longest name, "FilterEntry99", has 13 characters and a terminator, hence 14. wsprintfA
    // takes no buffer size, so this test is its bound; entry 7 gives "FilterEntry07".
    if (entry < 0 || entry > 99 || !name || size < 14) return 0;
    if (entry == 0)
        lstrcpynA(name, "FilterEntry", size);
    else
        wsprintfA(name, "FilterEntry%02d", entry);
    return 1;
}
