/* A sampling profile for the benchmarks: a second thread stops the measured thread
 * every millisecond while `active` is set and writes down its instruction pointer;
 * Stop() writes the addresses to a file, one a line, which engine/bench/profile.py
 * turns into functions. */
#ifndef NORVA_TESTSUPPORT_SAMPLER_H
#define NORVA_TESTSUPPORT_SAMPLER_H

#include <windows.h>

#include <cstdio>
#include <vector>

namespace testsupport {

struct Sampler {
    HANDLE target = nullptr, thread = nullptr;
    volatile LONG running = 0, active = 0;
    /* Filled while the measured thread is stopped, so nothing may allocate then: the
     * stopped thread may hold the heap's lock. */
    std::vector<DWORD> samples = std::vector<DWORD>(1 << 20);
    size_t count = 0;

    static DWORD WINAPI Loop(void *self) {
        auto *s = static_cast<Sampler *>(self);
        while (s->running) {
            Sleep(1);
            if (!s->active) continue;
            if (SuspendThread(s->target) == DWORD(-1)) continue;
            CONTEXT c;
            c.ContextFlags = CONTEXT_CONTROL;
            if (GetThreadContext(s->target, &c) && s->count < s->samples.size()) s->samples[s->count++] = c.Eip;
            ResumeThread(s->target);
        }
        return 0;
    }
    /* Called on the thread to be measured. */
    void Start() {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &target, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        running = 1;
        thread = CreateThread(nullptr, 0, Loop, this, 0, nullptr);
    }
    void Stop(const char *file) {
        running = 0;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(target);
        if (FILE *f = std::fopen(file, "w")) {
            for (size_t i = 0; i < count; ++i) std::fprintf(f, "%08lx\n", static_cast<unsigned long>(samples[i]));
            std::fclose(f);
        }
    }
};

}  // namespace testsupport

#endif
