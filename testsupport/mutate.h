// Damage for the mutation campaigns of the readers of outside data. Every case is made from
// its own number (CaseRng), so any one can be made again on any machine; each case applies
// one to three of the kinds below to a sound seed written by the project's writers or by a
// Python fixture writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A small generator whose sequence is the same everywhere (std's distributions are not).
class CaseRng {
public:
    explicit CaseRng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t operator()() {
        state_ ^= state_ >> 12, state_ ^= state_ << 25, state_ ^= state_ >> 27;
        return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    size_t Below(size_t n) { return n ? (*this)() % n : 0; }

private:
    uint64_t state_;
};

enum MutationKind {
    kBitsFlipped,
    kBytesSet,
    kBlockInserted,
    kBlockDeleted,
    kBlockDuplicated,
    kLengthExtreme,  // a 16- or 32-bit field, either byte order, set to a boundary value
    kCutShort,
    kMutationKinds
};

inline const char *MutationName(int kind) {
    static const char *const names[kMutationKinds] = {"bits flipped",      "bytes set",      "block inserted",
                                                      "block deleted",     "block duplicated", "length extreme",
                                                      "cut short"};
    return kind >= 0 && kind < kMutationKinds ? names[kind] : "?";
}

inline uint32_t BoundaryValue(CaseRng &rng, uint32_t near) {
    static const uint32_t values[] = {0,          1,          2,          0x7F,       0x80,       0xFF,
                                      0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x00100000, 0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (rng() % 4) {
        case 0: return near + 1;
        case 1: return near - 1;
        default: return values[rng.Below(sizeof values / sizeof values[0])];
    }
}

// Applies one to three mutations to `b`; `used`, when given, counts each kind applied.
inline void Mutate(std::vector<uint8_t> &b, CaseRng &rng, int *used = nullptr) {
    const int rounds = 1 + static_cast<int>(rng.Below(3));
    for (int r = 0; r < rounds; ++r) {
        const int kind = static_cast<int>(rng.Below(kMutationKinds));
        if (b.empty() && kind != kBlockInserted) continue;
        if (used) ++used[kind];
        switch (kind) {
            case kBitsFlipped:
                for (size_t k = 0, n = 1 + rng.Below(4); k < n; ++k) b[rng.Below(b.size())] ^= uint8_t(1u << rng.Below(8));
                break;
            case kBytesSet: {
                static const uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
                for (size_t k = 0, n = 1 + rng.Below(4); k < n; ++k)
                    b[rng.Below(b.size())] = rng() % 2 ? uint8_t(rng()) : bytes[rng.Below(sizeof bytes)];
                break;
            }
            case kBlockInserted: {
                const size_t at = rng.Below(b.size() + 1), n = 1 + rng.Below(64);
                std::vector<uint8_t> block(n);
                for (auto &v : block) v = uint8_t(rng());
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
                break;
            }
            case kBlockDeleted: {
                const size_t at = rng.Below(b.size()), n = std::min(b.size() - at, 1 + rng.Below(64));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case kBlockDuplicated: {
                const size_t from = rng.Below(b.size()), n = std::min(b.size() - from, 1 + rng.Below(128));
                const std::vector<uint8_t> block(b.begin() + static_cast<std::ptrdiff_t>(from),
                                                 b.begin() + static_cast<std::ptrdiff_t>(from + n));
                const size_t to = rng.Below(b.size() + 1);
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(to), block.begin(), block.end());
                break;
            }
            case kLengthExtreme: {
                const bool wide = rng() % 2, big = rng() % 2;
                const size_t width = wide ? 4 : 2;
                if (b.size() < width) break;
                const size_t at = rng.Below(b.size() - width + 1);
                uint32_t v = 0;
                for (size_t i = 0; i < width; ++i) v |= uint32_t(b[at + i]) << (8 * (big ? width - 1 - i : i));
                v = BoundaryValue(rng, v);
                for (size_t i = 0; i < width; ++i) b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
                break;
            }
            case kCutShort:
                b.resize(rng.Below(b.size()));
                break;
        }
    }
}

}  // namespace testsupport
