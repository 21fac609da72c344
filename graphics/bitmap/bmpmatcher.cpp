/*
 * Finds the palette entry nearest to a colour by squared distance, doing the costly work once per
 * colour cell. BmpMatcherNearest looks up the cell's candidate list; on a miss BmpMatcherFillCell
 * walks down a tree of colour boxes, which grows as needed, and copies the leaf's candidates into
 * a list. Each box is first bounded and then filtered from its parent's candidates, in that order.
 * Nodes and lists share a pool that is freed as a whole. Everything cached depends on the triples
 * first passed in, so changed entries call for BmpMatcherReset.
 */
#include "graphics/bitmap/bmpmatcher.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kNodeHeader = offsetof(BmpMatcherNode, candidates);

/* Squared distance from v to the farther end (far) or nearer point (near) of [low, high]. */
inline int FarSquare(int v, int low, int high)
{
    // For v = 100 in [0, 127] the farther end is 0, giving 100 squared; for v = 200 it is again 0,
    // giving 200 squared.
    int d = v < low ? high - v : v > high ? v - low : (v - low > high - v ? v - low : high - v);
    return d * d;
}

inline int NearSquare(int v, int low, int high)
{
    // Zero when v lies inside the interval; v = 200 against [0, 127] gives 73 squared.
    int d = v < low ? low - v : v > high ? v - high : 0;
    return d * d;
}

/* Entry order is blue, green, red; the box order red, green, blue. */
inline int Channel(const uint8_t *triples, int index, int axis)
{
    return triples[3 * index + 2 - axis];
}

int ScanAll(const BmpMatcher *matcher, int red, int green, int blue, const uint8_t *triples)
{
    // The largest possible distance is 3 * 255 * 255 = 195075, below BMP_MATCHER_FAR (196608), so
    // the first entry always replaces the start value. The strict comparison then keeps the lowest
    // index among equals.
    int best = BMP_MATCHER_FAR, answer = 0;
    for (int i = 0; i < matcher->entryCount; ++i) {
        const uint8_t *t = triples + 3 * i;
        int distance = (red - t[2]) * (red - t[2]) + (green - t[1]) * (green - t[1]) + (blue - t[0]) * (blue - t[0]);
        if (distance < best) {
            best = distance;
            answer = i;
        }
    }
    return answer;
}

} // namespace

int32_t *BmpMatcherInitSquares(BmpMatcher *matcher)
{
    for (int d = -255; d <= 255; ++d)
        matcher->squares[d + 255] = d * d;
    // Pointing at the middle lets a signed difference from -255 to 255 index the table directly:
    // squareCentre[-10] is squares[245], 100. The pointer leads into the matcher itself, so a
    // bytewise copy of the struct would still refer to the original.
    matcher->squareCentre = matcher->squares + 255;
    return matcher->squareCentre;
}

BmpMatcherBlock *BmpMatcherNewBlock(BmpMatcher *matcher, BmpMatcherBlock *previous)
{
    if (matcher->blockLimit > 0 && matcher->blockCount >= matcher->blockLimit)
        return nullptr;
    BmpMatcherBlock *block = static_cast<BmpMatcherBlock *>(std::malloc(sizeof(BmpMatcherBlock)));
    if (!block)
        return nullptr;
    // The block is linked to its predecessor only; making it the current pool is left to the
    // caller.
    block->previous = previous;
    block->free = block->data;
    ++matcher->blockCount;
    return block;
}

void BmpMatcherFreeBlocks(BmpMatcherBlock *newest)
{
    while (newest) {
        BmpMatcherBlock *previous = newest->previous;
        std::free(newest);
        newest = previous;
    }
}

void *BmpMatcherPoolAlloc(BmpMatcher *matcher, uint32_t bytes)
{
    // Keeps node headers aligned (pointer alignment, 4 on the target).
    constexpr uint32_t align = alignof(BmpMatcherNode);
    // Rounds up to a multiple of align: with 8, a request for 21 bytes takes 24. Lists are rounded
    // as well, so a node allocated after one still starts aligned.
    bytes = (bytes + align - 1) & ~(align - 1);
    if (bytes >= BMP_MATCHER_BLOCK_DATA)
        return nullptr;
    BmpMatcherBlock *block = matcher->pool;
    // A request that would exactly fill the block also moves on to a new one. The size test above
    // uses the same limit, so whatever passes it fits a fresh block. The unused tail of the old
    // block is given up.
    if (!block || block->free + bytes >= block->data + BMP_MATCHER_BLOCK_DATA) {
        block = BmpMatcherNewBlock(matcher, matcher->pool);
        if (!block)
            return nullptr;
        matcher->pool = block;
    }
    void *result = block->free;
    block->free += bytes;
    return result;
}

BmpMatcherNode *BmpMatcherAllocNode(BmpMatcher *matcher, int capacity)
{
    BmpMatcherNode *node = static_cast<BmpMatcherNode *>(
        BmpMatcherPoolAlloc(matcher, static_cast<uint32_t>(kNodeHeader + (capacity > 0 ? capacity : 1))));
    if (!node)
        return nullptr;
    // Only the header is cleared, which leaves parent and children null, count 0 and bounded 0;
    // the candidate bytes stay unset until count covers them.
    std::memset(node, 0, kNodeHeader);
    node->value = BMP_MATCHER_FAR;
    return node;
}

BmpMatcherNode *BmpMatcherNewNode(BmpMatcher *matcher, int entryCount)
{
    BmpMatcherNode *node = BmpMatcherAllocNode(matcher, entryCount);
    if (!node)
        return nullptr;
    // The root box spans the whole colour cube and lists every entry in index order. At most 256
    // entries keep each index within a byte.
    for (int axis = 0; axis < 3; ++axis) {
        node->low[axis] = 0;
        node->high[axis] = 255;
    }
    for (int i = 0; i < entryCount; ++i)
        node->candidates[i] = static_cast<uint8_t>(i);
    node->count = static_cast<int16_t>(entryCount);
    return node;
}

BmpMatcherNode *BmpMatcherChildNode(BmpMatcher *matcher, BmpMatcherNode *node, int child)
{
    // The parent's count is enough room because filtering only ever keeps a subset of the parent's
    // candidates. The parent must therefore have its list before a child is made.
    BmpMatcherNode *result = BmpMatcherAllocNode(matcher, node->count);
    if (!result)
        return nullptr;
    result->parent = node;
    result->depth = static_cast<int16_t>(node->depth + 1);
    for (int axis = 0; axis < 3; ++axis) {
        // The box 0 to 255 splits at 128 into 0-127 and 128-255. Bits 4, 2 and 1 of child choose
        // the upper half for red, green and blue, so child 5 is high red, low green, high blue.
        int mid = (node->low[axis] + node->high[axis] + 1) / 2;
        if (child & (4 >> axis)) {
            result->low[axis] = static_cast<int16_t>(mid);
            result->high[axis] = node->high[axis];
        } else {
            result->low[axis] = node->low[axis];
            result->high[axis] = static_cast<int16_t>(mid - 1);
        }
    }
    node->children[child] = result;
    return result;
}

int32_t BmpMatcherNodeBound(BmpMatcherNode *node, const uint8_t *triples)
{
    // For each parent candidate, takes the distance to the farthest corner of the box, and keeps
    // the smallest. Every colour in the box thus has some entry within that distance. Without a
    // parent the bound stays at BMP_MATCHER_FAR.
    int32_t best = BMP_MATCHER_FAR;
    const BmpMatcherNode *parent = node->parent;
    if (parent)
        for (int i = 0; i < parent->count; ++i) {
            int index = parent->candidates[i];
            int32_t sum = 0;
            for (int axis = 0; axis < 3; ++axis)
                sum += FarSquare(Channel(triples, index, axis), node->low[axis], node->high[axis]);
            if (sum < best)
                best = sum;
        }
    node->value = best;
    node->bounded = 1;
    return best;
}

void BmpMatcherNodeFilter(BmpMatcherNode *node, const uint8_t *triples)
{
    // Needs the bound from BmpMatcherNodeBound and the parent's finished list. It is not for the
    // root, whose list would be emptied because the count is cleared before the parent is looked
    // at.
    node->count = 0;
    const BmpMatcherNode *parent = node->parent;
    if (!parent)
        return;
    for (int i = 0; i < parent->count; ++i) {
        int index = parent->candidates[i];
        int32_t sum = 0;
        for (int axis = 0; axis < 3; ++axis)
            sum += NearSquare(Channel(triples, index, axis), node->low[axis], node->high[axis]);
        // An entry whose nearest point is no closer than the bound can at best tie with the entry
        // that set it, so it is dropped. Survivors keep ascending index order, which decides ties
        // later.
        if (sum < node->value)
            node->candidates[node->count++] = static_cast<uint8_t>(index);
    }
}

int BmpMatcherBuildTree(BmpMatcher *matcher, BmpMatcherNode *node, const uint8_t *triples)
{
    int32_t largest = 0;
    for (int i = 0; i < 8; ++i) {
        BmpMatcherNode *child = node->children[i];
        if (!child && !(child = BmpMatcherChildNode(matcher, node, i)))
            return 0;
        if (!child->bounded)
            BmpMatcherNodeBound(child, triples);
        // Boxes are 32 wide at depth 3, where the recursion ends. The filter has to run before the
        // recursion: the grandchildren draw on this list, and the recursive call replaces
        // child->value, which the filter compares against.
        if (child->depth < 3) {
            if (child->count == 0)
                BmpMatcherNodeFilter(child, triples);
            if (!BmpMatcherBuildTree(matcher, child, triples))
                return 0;
        }
        if (child->value > largest)
            largest = child->value;
    }
    node->value = largest;
    return 1;
}

BmpMatcherNode *BmpMatcherFindLeaf(BmpMatcher *matcher, BmpMatcherNode *node, const uint8_t *bgr,
                                   const uint8_t *triples)
{
    // Starting at 256 wide, five halvings reach boxes 8 wide, where high - low is 7 and the walk
    // stops. The midpoint must be the one BmpMatcherChildNode uses, or the colour would end up
    // outside its box.
    while (node && node->high[0] - node->low[0] >= 8) {
        int child = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (bgr[2 - axis] >= (node->low[axis] + node->high[axis] + 1) / 2)
                child |= 4 >> axis;
        BmpMatcherNode *next = node->children[child];
        if (!next && !(next = BmpMatcherChildNode(matcher, node, child)))
            return nullptr;
        if (!next->bounded)
            BmpMatcherNodeBound(next, triples);
        // A count of 0 marks a node not yet filtered, such as the depth 3 boxes that
        // BmpMatcherBuildTree only bounds.
        if (next->count == 0)
            BmpMatcherNodeFilter(next, triples);
        node = next;
    }
    return node;
}

void BmpMatcherNodeNoop(BmpMatcherNode *)
{
}

BmpMatcher *BmpMatcherCreate(int bits, int entryCount)
{
    // An empty palette would leave every cell list with a count byte of 0 - 1; cells
    // coarser than the tree's 8 x 8 x 8 leaves would take one leaf's list for the whole cell.
    if (entryCount > 256 || entryCount < 1 || bits < 5 || bits > 8)
        return nullptr;
    BmpMatcher *matcher = new (std::nothrow) BmpMatcher;
    if (!matcher)
        return nullptr;
    // Clearing the struct makes every pointer null, so BmpMatcherDestroy can take a matcher that
    // was only partly built.
    std::memset(matcher, 0, sizeof(BmpMatcher));
    matcher->entryCount = entryCount;
    matcher->bits = bits;
    matcher->cellSize = 1 << (8 - bits);
    uint32_t cells = 1u << (3 * bits);
    matcher->cacheSize = static_cast<uint32_t>(cells * sizeof(uint8_t *));
    matcher->root = BmpMatcherNewNode(matcher, entryCount);
    matcher->cells = static_cast<uint8_t **>(std::calloc(cells, sizeof(uint8_t *)));
    BmpMatcherInitSquares(matcher);
    if (!matcher->pool)
        matcher->pool = BmpMatcherNewBlock(matcher, nullptr);
    if (!matcher->root || !matcher->cells || !matcher->pool) {
        BmpMatcherDestroy(matcher);
        return nullptr;
    }
    return matcher;
}

BmpMatcher *BmpMatcherCreateDefault(int entryCount)
{
    return BmpMatcherCreate(5, entryCount);
}

void BmpMatcherDestroy(BmpMatcher *matcher)
{
    if (!matcher)
        return;
    // Nodes and candidate lists all live in the pool blocks, so neither the tree nor the cells
    // need a walk of their own.
    BmpMatcherFreeBlocks(matcher->pool);
    std::free(matcher->cells);
    delete matcher;
}

void BmpMatcherLimitPool(BmpMatcher *matcher, int blocks)
{
    if (matcher)
        matcher->blockLimit = blocks > 0 ? blocks : 0;
}

int BmpMatcherReset(BmpMatcher *matcher)
{
    if (!matcher)
        return 0;
    // The cells and the root point into the pool, so both are dropped before its blocks are freed.
    // The root is made again on the next use.
    std::memset(matcher->cells, 0, matcher->cacheSize);
    if (matcher->root)
        BmpMatcherNodeNoop(matcher->root);
    matcher->root = nullptr;
    BmpMatcherFreeBlocks(matcher->pool);
    matcher->pool = nullptr;
    // Zeroed before the new block is requested, or a pool that had reached its cap would be
    // refused it.
    matcher->blockCount = 0;
    matcher->pool = BmpMatcherNewBlock(matcher, nullptr);
    return matcher->pool ? 1 : 0;
}

uint8_t *BmpMatcherFillCell(BmpMatcher *matcher, int redLow, int, int greenLow, int, int blueLow, int,
                            const uint8_t *triples)
{
    if (!matcher->root && !(matcher->root = BmpMatcherNewNode(matcher, matcher->entryCount)))
        return nullptr;
    const uint8_t bgr[3] = {static_cast<uint8_t>(blueLow), static_cast<uint8_t>(greenLow),
                            static_cast<uint8_t>(redLow)};
    // The low corner alone picks the leaf: a cell is at most 8 wide and aligned to its size, so it
    // lies wholly inside one 8-wide leaf.
    BmpMatcherNode *leaf = BmpMatcherFindLeaf(matcher, matcher->root, bgr, triples);
    if (!leaf || leaf->count < 1)
        return nullptr;
    uint8_t *list = static_cast<uint8_t *>(BmpMatcherPoolAlloc(matcher, static_cast<uint32_t>(leaf->count + 1)));
    if (!list)
        return nullptr;
    // Stores the count less one, so that 256 candidates still fit a byte as 255.
    list[0] = static_cast<uint8_t>(leaf->count - 1);
    std::memcpy(list + 1, leaf->candidates, leaf->count);
    return list;
}

int32_t BmpMatcherGetTree(BmpMatcher *matcher, const uint8_t *triples)
{
    if (!matcher || !triples)
        return 0;
    if (!matcher->root && !(matcher->root = BmpMatcherNewNode(matcher, matcher->entryCount)))
        return 0;
    if (!matcher->root->bounded)
        BmpMatcherBuildTree(matcher, matcher->root, triples);
    // The largest of the bounds over the 32-wide boxes: no colour is farther than this squared
    // distance from its nearest entry.
    return matcher->root->value;
}

int BmpMatcherNearest(BmpMatcher *matcher, int red, int green, int blue, const uint8_t *triples)
{
    if (!matcher || !triples)
        return 0;
    red &= 255;
    green &= 255;
    blue &= 255;
    const int shift = 8 - matcher->bits;
    // With 5 bits, the colour (200, 100, 50) becomes (25, 12, 6) and cell 25 * 1024 + 12 * 32 + 6
    // = 25990.
    const uint32_t cell = static_cast<uint32_t>((red >> shift) << (2 * matcher->bits) |
                                                (green >> shift) << matcher->bits | (blue >> shift));
    uint8_t *list = matcher->cells[cell];
    if (!list) {
        // The negated size clears the low bits: with cells 8 wide, red 203 gives the range 200 to
        // 207.
        const int mask = -matcher->cellSize, size = matcher->cellSize - 1;
        list = BmpMatcherFillCell(matcher, red & mask, (red & mask) + size, green & mask, (green & mask) + size,
                                  blue & mask, (blue & mask) + size, triples);
        if (!list)
            return ScanAll(matcher, red, green, blue, triples); // the pool is spent: answer all the same
        matcher->cells[cell] = list;
    }
    // A stored count of 0 means a single candidate, which is nearest for the whole cell without
    // any arithmetic.
    if (list[0] == 0)
        return list[1];
    const int32_t *sq = matcher->squareCentre;
    int32_t best = BMP_MATCHER_FAR;
    int answer = list[1];
    for (int i = 0, n = list[0] + 1; i < n; ++i) {
        const uint8_t *t = triples + 3 * list[1 + i];
        int32_t sum = sq[red - t[2]];
        // Partial sums only grow, so an entry is abandoned once red, or red and green, already
        // reach the best distance.
        if (sum >= best)
            continue;
        sum += sq[green - t[1]];
        if (sum >= best)
            continue;
        sum += sq[blue - t[0]];
        if (sum < best) {
            best = sum;
            answer = list[1 + i];
        }
    }
    return answer;
}
