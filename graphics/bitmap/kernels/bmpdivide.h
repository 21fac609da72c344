/* Truncating division of 32-bit numerators by a divisor fixed for a whole row or picture,
 * without a divide instruction a value: the product with floor(2^32 / d) falls short of the
 * quotient by at most one, and one comparison corrects it. */
#ifndef NORVA_BITMAP_KERNELS_BMPDIVIDE_H
#define NORVA_BITMAP_KERNELS_BMPDIVIDE_H

#include <cstdint>

class BmpDivider32 {
public:
    /* d >= 1. */
    explicit BmpDivider32(uint32_t d)
        : d_(d), inverse_(d > 1 ? static_cast<uint32_t>(0x100000000ull / d) : 0xFFFFFFFFu)
    {
    }
    uint32_t operator()(uint32_t n) const
    {
        uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(n) * inverse_) >> 32);
        if (n - q * d_ >= d_)
            ++q;
        return q;
    }

private:
    uint32_t d_;
    uint32_t inverse_;
};

#endif
