/* The stored credit lines: two scrambled blocks, each followed in the text by the
 * fixed byte, the one-byte key and the sum of the plain text. */
#ifndef NORVA_CREDITSDATA_H
#define NORVA_CREDITSDATA_H

#include <cstddef>

enum { CREDITS_BLOCK1_SIZE = 2000, CREDITS_BLOCK2_SIZE = 1532 };

extern const unsigned char kCreditsKey;
extern const unsigned char kCreditsFixedByte;
extern const unsigned short kCreditsSum;
extern const unsigned char (&kCreditsBlock1)[CREDITS_BLOCK1_SIZE];
extern const unsigned char (&kCreditsBlock2)[CREDITS_BLOCK2_SIZE];

/* A stored block as the compiler makes it from the block's own lines and the filler
 * repeated after them up to Size bytes (all scrambled): the program holds only the
 * scrambled block. */
template <std::size_t Size>
struct CreditsBlock {
    unsigned char bytes[Size];
};

template <std::size_t Size, std::size_t HeadSize, std::size_t FillerSize>
constexpr CreditsBlock<Size> CreditsFillBlock(const unsigned char (&head)[HeadSize],
                                              const unsigned char (&filler)[FillerSize]) {
    static_assert(HeadSize < Size, "the lines must leave room for the filler");
    CreditsBlock<Size> block{};
    for (std::size_t i = 0; i < Size; ++i) block.bytes[i] = i < HeadSize ? head[i] : filler[(i - HeadSize) % FillerSize];
    return block;
}

/* Builds the credits buffer from two stored blocks: unscrambles them and records the
 * line starts. Returns the buffer (free with std::free), or null when memory is short
 * or the sum differs. */
unsigned char *CreditsUnpack(const unsigned char *pBlock1, const unsigned char *pBlock2);

/* 0 to n - 1 from the C library's generator. */
int CreditsRandom(int n);

#endif
