/* Nearest-colour matcher a palette carries as its lookup: a cache of 32 x 32 x 32 colour
 * cells, each filled on first use with the entries that can be nearest to some colour of
 * the cell, found through a tree of colour boxes whose nodes live in a bump pool. */
#ifndef NORVA_BITMAP_BMPMATCHER_H
#define NORVA_BITMAP_BMPMATCHER_H

#include <cstdint>

/* A pool block: a link to the previous block, the data area and its free pointer. */
constexpr int BMP_MATCHER_BLOCK_DATA = 16000;
struct BmpMatcherBlock {
    BmpMatcherBlock *previous;
    uint8_t *free;
    uint8_t data[BMP_MATCHER_BLOCK_DATA];
};

/* A box of the colour tree; the candidate bytes follow the header. */
struct BmpMatcherNode {
    BmpMatcherNode *parent;
    BmpMatcherNode *children[8];
    int32_t value;      /* the bound; 0x30000 until computed */
    int16_t depth;
    int16_t count;      /* candidates */
    int16_t low[3];     /* red, green, blue */
    int16_t high[3];
    int32_t bounded;
    uint8_t candidates[1];
};

struct BmpMatcher {
    int32_t entryCount;
    int32_t cellSize;
    int32_t bits;
    int32_t squares[511];
    int32_t *squareCentre;
    BmpMatcherNode *root;
    BmpMatcherBlock *pool;
    uint32_t cacheSize;
    uint8_t **cells;
    int32_t blockCount;
    int32_t blockLimit; /* 0: the pool may grow without limit */
};

constexpr int32_t BMP_MATCHER_FAR = 0x30000;

/* Null for fewer than 1 or more than 256 entries, or no memory. */
BmpMatcher *BmpMatcherCreate(int bits, int entryCount);
BmpMatcher *BmpMatcherCreateDefault(int entryCount);
void BmpMatcherDestroy(BmpMatcher *matcher);
/* Forgets everything learnt about the entries; 1 on success. */
int BmpMatcherReset(BmpMatcher *matcher);
/* Index of the entry nearest (squared RGB distance) to the colour; the first of equally
 * near entries of the cell's list. When the cell cannot be filled the answer comes from
 * a scan of all entries by the same rule. */
int BmpMatcherNearest(BmpMatcher *matcher, int red, int green, int blue, const uint8_t *triples);
uint8_t *BmpMatcherFillCell(BmpMatcher *matcher, int redLow, int redHigh, int greenLow, int greenHigh, int blueLow,
                            int blueHigh, const uint8_t *triples);
int32_t BmpMatcherGetTree(BmpMatcher *matcher, const uint8_t *triples);
int32_t *BmpMatcherInitSquares(BmpMatcher *matcher);
/* Caps the pool at a number of blocks (0 lifts the cap); the matcher still answers
 * exactly when the cap is reached. */
void BmpMatcherLimitPool(BmpMatcher *matcher, int blocks);

BmpMatcherBlock *BmpMatcherNewBlock(BmpMatcher *matcher, BmpMatcherBlock *previous);
void BmpMatcherFreeBlocks(BmpMatcherBlock *newest);
void *BmpMatcherPoolAlloc(BmpMatcher *matcher, uint32_t bytes);

/* The colour-box tree. */
BmpMatcherNode *BmpMatcherAllocNode(BmpMatcher *matcher, int capacity);
BmpMatcherNode *BmpMatcherNewNode(BmpMatcher *matcher, int entryCount);
BmpMatcherNode *BmpMatcherChildNode(BmpMatcher *matcher, BmpMatcherNode *node, int child);
int32_t BmpMatcherNodeBound(BmpMatcherNode *node, const uint8_t *triples);
void BmpMatcherNodeFilter(BmpMatcherNode *node, const uint8_t *triples);
int BmpMatcherBuildTree(BmpMatcher *matcher, BmpMatcherNode *node, const uint8_t *triples);
BmpMatcherNode *BmpMatcherFindLeaf(BmpMatcher *matcher, BmpMatcherNode *node, const uint8_t *bgr,
                                   const uint8_t *triples);
void BmpMatcherNodeNoop(BmpMatcherNode *node);

#endif
