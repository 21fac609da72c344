/* The stored credit lines: two scrambled blocks, each followed in the text by the
 * fixed byte, the one-byte key and the sum of the plain text. */
#ifndef NORVA_CREDITSDATA_H
#define NORVA_CREDITSDATA_H

enum { CREDITS_BLOCK1_SIZE = 2000, CREDITS_BLOCK2_SIZE = 1532 };

extern const unsigned char kCreditsKey;
extern const unsigned char kCreditsFixedByte;
extern const unsigned short kCreditsSum;
extern const unsigned char kCreditsBlock1[CREDITS_BLOCK1_SIZE];
extern const unsigned char kCreditsBlock2[CREDITS_BLOCK2_SIZE];

/* Builds the credits buffer from two stored blocks: unscrambles them and records the
 * line starts. Returns the buffer (free with std::free), or null when memory is short
 * or the sum differs. */
unsigned char *CreditsUnpack(const unsigned char *pBlock1, const unsigned char *pBlock2);

/* 0 to n - 1 from the C library's generator. */
int CreditsRandom(int n);

#endif
