// Bytes placed flush against a page that may not be touched, so that a kernel reading or
// writing one byte past them faults.
#ifndef NORVA_BITMAP_TESTS_BMPFLUSH_H
#define NORVA_BITMAP_TESTS_BMPFLUSH_H

#include <windows.h>

#include <cstdint>
#include <cstring>

class Flush {
public:
    Flush()
    {
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~Flush() { VirtualFree(base_, 0, MEM_RELEASE); }
    Flush(const Flush &) = delete;
    Flush &operator=(const Flush &) = delete;
    /* A copy of n bytes (at most 4096) ending where the page that faults begins. */
    uint8_t *Place(const uint8_t *bytes, size_t n)
    {
        std::memcpy(base_ + 4096 - n, bytes, n);
        return base_ + 4096 - n;
    }

private:
    uint8_t *base_;
};

#endif
