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

/* The same for numerators below 2^31 and 2 <= d <= 2^31: one product with the reciprocal rounded
 * up to 32 bits and a shift, no correction. With 2^l < d <= 2^(l + 1) and m = ceil(2^(32 + l)
 * / d), the error m d - 2^(32 + l) is below d, so n m / 2^(32 + l) stays under the next whole
 * quotient for every n < 2^(32 + l) / d, which 2^31 is not above. */
class BmpDivider31 {
public:
    explicit BmpDivider31(uint32_t d) : shift_(0)
    {
        while ((2u << shift_) < d)
            ++shift_;
        multiplier_ = static_cast<uint32_t>(((1ull << (32 + shift_)) + d - 1) / d);
    }
    uint32_t operator()(uint32_t n) const
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier_) >> 32) >> shift_;
    }

private:
    uint32_t multiplier_;
    int shift_;
};

#endif

