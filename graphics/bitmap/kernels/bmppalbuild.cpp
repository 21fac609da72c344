/* Palette-building kernels: median cut of a 32 x 32 x 32 histogram, popularity of its
 * cells, and a colour tree of eight levels pruned by weight. */
#include "graphics/bitmap/kernels/bmppalbuild.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmppal.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Turns the pixels of a source into at most n palette triples, stored blue, green, red, by three
// independent routes. Box splitting and popularity share a histogram with five bits per channel:
// the first cuts the cell cube into boxes and averages each, the second keeps heavily filled
// cells. The colour tree works on full eight-bit values and must be created, filled, pruned in
// passes, collected and destroyed in that order. Each route reads the source once, frees its
// working memory before returning and reports the number of triples written, 0 on failure.
constexpr int kCells = 32768;
// Cells stop counting here, so their sum is at most 32768 * 65535 = 2147450880, which still fits
// the int32_t count of a box.
constexpr uint32_t kCounterLimit = 65535;

/* Counts the source's pixels into the cells; finish is called in every case. */
uint32_t *BuildHistogram(BmpPixelSource *source)
{
    auto *histogram = static_cast<uint32_t *>(BmpAlloc(kCells * sizeof(uint32_t)));
    if (!histogram) {
        source->finish(source);
        return nullptr;
    }
    std::memset(histogram, 0, kCells * sizeof(uint32_t));
    // A failed seek leaves the histogram empty, which makes both callers return 0; a missing row
    // keeps what was counted so far.
    if (source->seekRow(source, 0, 0)) {
        for (int y = 0; y < source->height; ++y) {
            const uint8_t *row = source->nextRow(source);
            if (!row)
                break;
            for (int x = 0; x < source->width; ++x, row += 3) {
                // Rows hold blue, green, red. Red 200, green 100, blue 50 become the indices 25,
                // 12, 6 and cell 25 * 1024 + 12 * 32 + 6 = 25990.
                uint32_t &cell = histogram[(row[2] >> 3) * 1024 + (row[1] >> 3) * 32 + (row[0] >> 3)];
                if (cell < kCounterLimit)
                    ++cell;
            }
        }
    }
    source->finish(source);
    return histogram;
}

int OccupiedCells(const uint32_t *histogram, uint64_t *total)
{
    int n = 0;
    uint64_t sum = 0;
    for (int i = 0; i < kCells; ++i) {
        n += histogram[i] != 0;
        sum += histogram[i];
    }
    if (total)
        *total = sum;
    return n;
}

} // namespace

/* ---- box splitting ---- */

struct BmpColourBox {
    // Sum of the histogram cells inside the box; each cut must keep it exact, because
    // BmpPalBoxColours divides by it.
    int32_t count;
    uint8_t low[3];  /* red, green, blue cell indices, inclusive */
    uint8_t high[3];
    uint8_t colour[3]; /* red, green, blue */
    // Cleared once all pixels of the box lie in a single cell, so the search passes it over.
    int32_t splittable;
};

static inline uint32_t Cell(const uint32_t *histogram, int r, int g, int b)
{
    return histogram[r * 1024 + g * 32 + b];
}

// Expects boxes[0] to cover the whole histogram and cuts the fullest box until n exist. With n no
// greater than the number of occupied cells, some box still holds two of them while fewer than n
// are made, so all n entries get filled; BmpPalBoxColours reads them all.
void BmpPalSplitBoxes(const uint32_t *histogram, BmpColourBox *boxes, int n)
{
    int made = 1;
    while (made < n) {
        int chosen = -1;
        for (int i = 0; i < made; ++i)
            if (boxes[i].splittable && boxes[i].count > 0 && (chosen < 0 || boxes[i].count > boxes[chosen].count))
                chosen = i;
        if (chosen < 0)
            return;
        BmpColourBox &box = boxes[chosen];
        // Pixel count of each plane along each axis. The box limits may be wider than its
        // contents, so the extent is measured from these sums and not from low and high.
        uint32_t axes[3][32] = {};
        for (int r = box.low[0]; r <= box.high[0]; ++r)
            for (int g = box.low[1]; g <= box.high[1]; ++g)
                for (int b = box.low[2]; b <= box.high[2]; ++b) {
                    const uint32_t c = Cell(histogram, r, g, b);
                    axes[0][r] += c, axes[1][g] += c, axes[2][b] += c;
                }
        int first[3], range[3];
        for (int a = 0; a < 3; ++a) {
            int lo = 0, hi = 31;
            while (lo < 31 && axes[a][lo] == 0)
                ++lo;
            while (hi > 0 && axes[a][hi] == 0)
                --hi;
            first[a] = lo;
            range[a] = hi > lo ? hi - lo : 0;
        }
        if (range[0] == 0 && range[1] == 0 && range[2] == 0) {
            box.splittable = 0;
            continue;
        }
        // The longest range wins and a tie goes to the later channel: 10, 10, 4 chooses green,
        // equal ranges choose blue.
        const int axis = range[0] > range[1] && range[0] > range[2] ? 0 : range[1] > range[2] ? 1 : 2;
        const uint32_t half = static_cast<uint32_t>(box.count) / 2;
        uint32_t sum = 0;
        int i = first[axis];
        for (; i < 32; ++i) {
            sum += axes[axis][i];
            if (sum >= half)
                break;
        }
        int split = i;
        // Reaching the full count means plane i is the last occupied one, and a cut after it would
        // leave the second box empty. With 1 pixel in plane 3 and 9 in plane 10, half is 5, the
        // walk stops at 10, and the cut moves to after plane 9 with sum 1.
        if (sum == static_cast<uint32_t>(box.count)) {
            split = i - 1;
            sum -= axes[axis][i];
        }
        BmpColourBox &added = boxes[made++];
        // Copied before the limits change, since the new box inherits the old high bound on the
        // cut axis.
        added = box;
        box.high[axis] = static_cast<uint8_t>(split);
        const int32_t whole = box.count;
        box.count = static_cast<int32_t>(sum);
        added.low[axis] = static_cast<uint8_t>(split + 1);
        added.count = whole - static_cast<int32_t>(sum);
    }
}

// Gives each box the mean cell index of its pixels, scaled from 0..31 to 0..255 and truncated: red
// index 16 throughout gives 16 * 255 / 31 = 131. The boxes are then reordered brightest first and
// written out.
void BmpPalBoxColours(const uint32_t *histogram, BmpColourBox *boxes, int n, uint8_t *entries)
{
    for (int k = 0; k < n; ++k) {
        BmpColourBox &box = boxes[k];
        uint64_t sums[3] = {0, 0, 0};
        for (int r = box.low[0]; r <= box.high[0]; ++r)
            for (int g = box.low[1]; g <= box.high[1]; ++g)
                for (int b = box.low[2]; b <= box.high[2]; ++b) {
                    const uint64_t c = Cell(histogram, r, g, b);
                    sums[0] += r * c, sums[1] += g * c, sums[2] += b * c;
                }
        for (int a = 0; a < 3; ++a)
            box.colour[a] = box.count > 0
                                ? static_cast<uint8_t>(sums[a] * 255 / (static_cast<uint64_t>(box.count) * 31))
                                : 0;
    }
    auto key = [](const BmpColourBox &b) { return 30 * b.colour[0] + 59 * b.colour[1] + 11 * b.colour[2]; };
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (key(boxes[j]) > key(boxes[i])) {
                const BmpColourBox t = boxes[i];
                boxes[i] = boxes[j];
                boxes[j] = t;
            }
    for (int k = 0; k < n; ++k) {
        entries[3 * k] = boxes[k].colour[2];
        entries[3 * k + 1] = boxes[k].colour[1];
        entries[3 * k + 2] = boxes[k].colour[0];
    }
}

int BmpPalBoxSplit(BmpPixelSource *source, uint8_t *triples, int n)
{
    if (!source || !triples || n < 1)
        return 0;
    uint32_t *histogram = BuildHistogram(source);
    if (!histogram)
        return 0;
    uint64_t total = 0;
    const int occupied = OccupiedCells(histogram, &total);
    // BmpPalSplitBoxes relies on this cap. An empty histogram makes n 0 and ends in the null check
    // below.
    n = n < occupied ? n : occupied;
    auto *boxes = n > 0 ? static_cast<BmpColourBox *>(BmpAlloc(static_cast<uint32_t>(n * sizeof(BmpColourBox))))
                        : nullptr;
    if (!boxes) {
        BmpFree(histogram);
        return 0;
    }
    boxes[0] = BmpColourBox{static_cast<int32_t>(total), {0, 0, 0}, {31, 31, 31}, {0, 0, 0}, 1};
    BmpPalSplitBoxes(histogram, boxes, n);
    BmpPalBoxColours(histogram, boxes, n, triples);
    BmpFree(boxes);
    BmpFree(histogram);
    return n;
}

/* ---- popularity ---- */

int BmpPalCountCompare(const void *a, const void *b)
{
    // Larger counts sort first; comparing instead of subtracting avoids wraparound of unsigned
    // differences.
    const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return x > y ? -1 : x < y ? 1 : 0;
}

int BmpPalPopularity(BmpPixelSource *source, uint8_t *triples, int n)
{
    if (!source || !triples || n < 1)
        return 0;
    uint32_t *histogram = BuildHistogram(source);
    auto *sorted = static_cast<uint32_t *>(BmpAlloc(kCells * sizeof(uint32_t)));
    if (!histogram || !sorted) {
        BmpFree(histogram);
        BmpFree(sorted);
        return 0;
    }
    // Sorting loses the cell index, which encodes the colour, so only a copy is sorted and the
    // histogram is scanned afterwards.
    std::memcpy(sorted, histogram, kCells * sizeof(uint32_t));
    std::qsort(sorted, kCells, sizeof(uint32_t), BmpPalCountCompare);
    const int occupied = OccupiedCells(histogram, nullptr);
    const int result = n < occupied ? n : occupied;
    if (result > 0) {
        // Counts 9, 5, 5, 2 with n = 3 give a threshold of 5.
        const uint32_t threshold = sorted[result - 1];
        int written = 0;
        // Output follows the cell index, not popularity. At least result cells reach the threshold
        // and writing stops at n, so exactly result triples are written.
        for (int cell = 0; cell < kCells && written < n; ++cell) {
            if (histogram[cell] == 0 || histogram[cell] < threshold)
                continue;
            uint8_t *e = triples + 3 * written++;
            e[0] = static_cast<uint8_t>((cell & 31) * 255 / 31);
            e[1] = static_cast<uint8_t>((cell >> 5 & 31) * 255 / 31);
            e[2] = static_cast<uint8_t>((cell >> 10) * 255 / 31);
        }
    }
    BmpFree(sorted);
    BmpFree(histogram);
    return result;
}

/* ---- colour tree ---- */

struct BmpTreeNode {
    uint8_t indexInParent;
    uint8_t level;
    // Bit i is set while children[i] is non-null; 0 tells that the last child is gone.
    uint8_t childMask;
    uint8_t kind; /* 1 interior, 2 leaf */
    // Run lengths added on the way down through this node, shifted by the amount for its level;
    // pruning compares it with the threshold.
    uint32_t weight;
    // Pixels whose colour is held in this node itself; an interior node has 0 until a child is
    // merged into it.
    uint32_t count;
    /* 64-bit: one bright colour over many pixels overflows 32 bits (16 843 010 white
     * pixels already do). */
    uint64_t sums[3]; /* red, green, blue */
    // Also links the free list while the node is in a pool.
    BmpTreeNode *parent;
    BmpTreeNode *nextLeaf;
    BmpTreeNode *children[8];
};

struct BmpTreePool {
    struct Block {
        Block *next;
        BmpTreeNode nodes[1024];
    };
    Block *blocks = nullptr;
    BmpTreeNode *free = nullptr;
};

struct BmpColourTree {
    BmpTreeNode *root;
    BmpTreeNode *leaves;
    int depth;
    // Nodes that hold a colour of their own. Pruning lowers it but leaves leafCount alone.
    uint32_t colours;
    uint32_t threshold, nextMinimum, toRemove;
    uint32_t interiorCount, leafCount;
    uint32_t shift[9];
    BmpTreePool pools[2]; /* interior, leaf */
};

// Nodes come out zeroed, so they start without children, weight or pixels. Null means that no new
// block could be allocated.
static BmpTreeNode *PoolTake(BmpTreePool &pool)
{
    if (!pool.free) {
        auto *block = static_cast<BmpTreePool::Block *>(BmpAlloc(sizeof(BmpTreePool::Block)));
        if (!block)
            return nullptr;
        block->next = pool.blocks;
        pool.blocks = block;
        for (int i = 1023; i >= 0; --i) {
            block->nodes[i].parent = pool.free;
            pool.free = &block->nodes[i];
        }
    }
    BmpTreeNode *node = pool.free;
    pool.free = node->parent;
    std::memset(node, 0, sizeof *node);
    return node;
}

static void PoolGive(BmpColourTree *tree, BmpTreeNode *node)
{
    // The kind picks both pool and counter, so it must still be the one the node was created with.
    BmpTreePool &pool = tree->pools[node->kind == 2 ? 1 : 0];
    if (node->kind == 2)
        --tree->leafCount;
    else
        --tree->interiorCount;
    node->parent = pool.free;
    pool.free = node;
}

static BmpTreeNode *NewNode(BmpColourTree *tree, int kind)
{
    BmpTreeNode *node = PoolTake(tree->pools[kind == 2 ? 1 : 0]);
    if (!node)
        return nullptr;
    node->kind = static_cast<uint8_t>(kind);
    if (kind == 2)
        ++tree->leafCount;
    else
        ++tree->interiorCount;
    return node;
}

void BmpPalTreeDestroy(BmpColourTree *tree)
{
    if (!tree)
        return;
    // Freeing whole blocks covers nodes in use and free ones alike, so a half-built tree may be
    // passed too.
    for (BmpTreePool &pool : tree->pools)
        while (pool.blocks) {
            BmpTreePool::Block *next = pool.blocks->next;
            BmpFree(pool.blocks);
            pool.blocks = next;
        }
    BmpFree(tree);
}

BmpColourTree *BmpPalTreeCreate(int n, int depthArgument, uint32_t pixelTotal)
{
    auto *tree = static_cast<BmpColourTree *>(BmpAlloc(sizeof(BmpColourTree)));
    if (!tree)
        return nullptr;
    std::memset(static_cast<void *>(tree), 0, sizeof *tree);
    int depth;
    // Depth is 2 plus one for each limit below n: 256 gives 5, 257 gives 6.
    if (depthArgument <= 1) {
        depth = 2;
        for (uint32_t limit : {4u, 16u, 64u, 256u, 1024u, 4294967295u})
            depth += limit < static_cast<uint32_t>(n);
    } else {
        depth = depthArgument > 8 ? 8 : depthArgument;
    }
    tree->depth = depth;
    int bits = 0;
    for (uint32_t t = pixelTotal; t; t >>= 1)
        ++bits;
    // Spreads weights over the 32 bits: 1000 pixels need 10 bits, so shift[0] is 22 and shift[8]
    // is 14. A pixel weighs twice as much one level higher while the shift is above 0, and
    // pixelTotal pixels cannot overflow a weight below the root.
    tree->shift[0] = static_cast<uint32_t>(32 - bits);
    for (int level = 1; level <= 8; ++level)
        tree->shift[level] = tree->shift[level - 1] > 0 ? tree->shift[level - 1] - 1 : 0;
    tree->root = NewNode(tree, depth == 0 ? 2 : 1);
    if (!tree->root) {
        BmpPalTreeDestroy(tree);
        return nullptr;
    }
    tree->root->parent = tree->root;
    tree->root->weight = 0xFFFFFFFFu;
    return tree;
}

static void AddInto(BmpTreeNode *to, const BmpTreeNode *from)
{
    to->count += from->count;
    for (int a = 0; a < 3; ++a)
        to->sums[a] += from->sums[a];
}

// Moves the leaves one level up to release nodes. Of two siblings, the first is added to the
// parent and released; the second, now the last child, takes over the parent's totals and position
// and stays in the leaf list. The caller must lower depth and drop its pointers into the tree.
void BmpPalTreeFoldDeepest(BmpColourTree *tree)
{
    BmpTreeNode **link = &tree->leaves;
    while (BmpTreeNode *leaf = *link) {
        BmpTreeNode *parent = leaf->parent;
        parent->childMask = static_cast<uint8_t>(parent->childMask & ~(1u << leaf->indexInParent));
        parent->children[leaf->indexInParent] = nullptr;
        if (parent->childMask != 0 || parent == tree->root) {
            AddInto(parent, leaf);
            *link = leaf->nextLeaf;
            PoolGive(tree, leaf);
            continue;
        }
        // The last child takes its parent's place.
        AddInto(leaf, parent);
        leaf->level = parent->level;
        leaf->indexInParent = parent->indexInParent;
        // Must precede PoolGive, which reuses the parent's own parent field for the free list.
        leaf->parent = parent->parent;
        leaf->weight = parent->weight;
        leaf->parent->children[leaf->indexInParent] = leaf;
        PoolGive(tree, parent);
        link = &leaf->nextLeaf;
    }
}

// Index of the highest set bit; both 0 and 1 give 0.
static int HighestBit(uint32_t value)
{
    int h = 0;
    while (value > 1) {
        value >>= 1;
        ++h;
    }
    return h;
}

// Returns 1 only if each row arrived, the nodes could be allocated and finish reported 1.
int BmpPalTreeFill(BmpColourTree *tree, BmpPixelSource *source)
{
    if (!source->seekRow(source, 0, 0)) {
        source->finish(source);
        return 0;
    }
    bool failed = false;
    BmpTreeNode *current = tree->root;
    uint8_t previous[3] = {0, 0, 0}; // red, green, blue
    for (int y = 0; y < source->height && !failed; ++y) {
        const uint8_t *row = source->nextRow(source);
        if (!row) {
            failed = true;
            break;
        }
        for (int x = 0; x < source->width && !failed;) {
            const uint8_t *p = row + 3 * x;
            uint32_t run = 1;
            while (x + static_cast<int>(run) < source->width && std::memcmp(p + 3 * run, p, 3) == 0)
                ++run;
            x += static_cast<int>(run);
            const uint8_t colour[3] = {p[2], p[1], p[0]};
            // Folding may release the node that current points to, hence the restart at the root;
            // the lower depth puts new leaves on the level of the folded ones.
            if (tree->interiorCount + tree->leafCount > 65535) {
                BmpPalTreeFoldDeepest(tree);
                current = tree->root;
                --tree->depth;
            }
            BmpTreeNode *node = current;
            if (current != tree->root) {
                const int h = HighestBit((previous[0] ^ colour[0]) | (previous[1] ^ colour[1]) |
                                         (previous[2] ^ colour[2]));
                // Colours whose highest differing bit is h share the path down to level 7 - h,
                // which is level + h - 7 steps up. Red 200 then 204 differ in bit 2, so from level
                // 8 the climb is 3, to level 5, where bit 2 selects the child. Climbing one step
                // too far still ends at the right leaf.
                const int sum = current->level + h;
                int up = sum >= 9 && sum <= 14 ? sum - 7 : 1;
                if (sum == 15)
                    node = tree->root;
                else
                    while (up-- > 0 && node != tree->root)
                        node = node->parent;
            }
            while (node->level < tree->depth) {
                // Level 0 looks at bit 7, level 1 at bit 6 and so on. Red 200, green 100, blue 50
                // go to child 1, then child 3.
                const int shift = 7 - node->level;
                const int index = ((colour[0] >> shift) & 1) | ((colour[1] >> shift) & 1) << 1 |
                                  ((colour[2] >> shift) & 1) << 2;
                BmpTreeNode *child = node->children[index];
                if (!child) {
                    const bool leaf = node->level + 1 == tree->depth;
                    child = NewNode(tree, leaf ? 2 : 1);
                    if (!child) {
                        failed = true;
                        break;
                    }
                    child->level = static_cast<uint8_t>(node->level + 1);
                    child->indexInParent = static_cast<uint8_t>(index);
                    child->parent = node;
                    node->children[index] = child;
                    node->childMask = static_cast<uint8_t>(node->childMask | 1u << index);
                    if (leaf) {
                        child->nextLeaf = tree->leaves;
                        tree->leaves = child;
                    }
                }
                child->weight += run << tree->shift[child->level];
                node = child;
            }
            if (failed)
                break;
            node->count += run;
            for (int a = 0; a < 3; ++a)
                node->sums[a] += static_cast<uint64_t>(run) * colour[a];
            current = node;
            std::memcpy(previous, colour, 3);
        }
    }
    const int finished = source->finish(source);
    return !failed && finished == 1;
}

// One pass over the leaf list merges nodes no heavier than threshold into their parents and notes
// the smallest weight left for the next pass. Merged nodes are only unlinked; their memory stays
// in the pool until the tree is destroyed.
void BmpPalTreePrune(BmpColourTree *tree)
{
    BmpTreeNode **link = &tree->leaves;
    while (BmpTreeNode *node = *link) {
        if (node->weight > tree->threshold) {
            if (node->weight < tree->nextMinimum)
                tree->nextMinimum = node->weight;
            link = &node->nextLeaf;
            continue;
        }
        if (tree->toRemove == 0)
            return;
        BmpTreeNode *parent = node->parent;
        parent->childMask = static_cast<uint8_t>(parent->childMask & ~(1u << node->indexInParent));
        parent->children[node->indexInParent] = nullptr;
        // Tested before AddInto changes it. The first child merged into an empty parent only moves
        // its colour up; each further one removes a colour, so three leaves become one colour with
        // two removals.
        if (parent->count != 0) {
            --tree->colours;
            --tree->toRemove;
        }
        AddInto(parent, node);
        *link = node->nextLeaf;
        if (parent->childMask == 0) {
            // The parent joins the list before the next node; this pass does not look at it.
            parent->nextLeaf = *link;
            *link = parent;
            link = &parent->nextLeaf;
            if (parent->weight < tree->nextMinimum)
                tree->nextMinimum = parent->weight;
        }
    }
}

// Children come before the node itself. Pruning can stop midway and leave an interior node with
// merged pixels beside remaining children, so such a node yields an entry too.
static void BmpPalTreeEmit(const BmpTreeNode *node, uint8_t *entries, int *written, int limit)
{
    for (int i = 0; i < 8; ++i)
        if (node->children[i])
            BmpPalTreeEmit(node->children[i], entries, written, limit);
    if (node->count == 0 || *written >= limit)
        return;
    uint8_t *e = entries + 3 * (*written)++;
    // Adding half rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
    const uint64_t half = node->count / 2;
    e[0] = static_cast<uint8_t>((node->sums[2] + half) / node->count);
    e[1] = static_cast<uint8_t>((node->sums[1] + half) / node->count);
    e[2] = static_cast<uint8_t>((node->sums[0] + half) / node->count);
}

int BmpPalTreeCollect(BmpColourTree *tree, uint8_t *entries, int limit)
{
    int written = 0;
    BmpPalTreeEmit(tree->root, entries, &written, limit);
    return written;
}

int BmpPalColourTree(BmpPixelSource *source, uint8_t *triples, int n)
{
    if (!source || !triples || n < 1)
        return 0;
    const uint64_t total = static_cast<uint64_t>(source->width > 0 ? source->width : 0) *
                           static_cast<uint64_t>(source->height > 0 ? source->height : 0);
    BmpColourTree *tree = BmpPalTreeCreate(n, 8, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total));
    if (!tree) {
        // BmpPalTreeFill normally finishes the source, but it is not reached on this path.
        source->finish(source);
        return 0;
    }
    if (!BmpPalTreeFill(tree, source)) {
        BmpPalTreeDestroy(tree);
        return 0;
    }
    // Each leaf holds at least one pixel after filling, so leaves and colours agree at this point.
    tree->colours = tree->leafCount;
    tree->nextMinimum = 1;
    while (tree->colours > static_cast<uint32_t>(n)) {
        tree->toRemove = tree->colours - static_cast<uint32_t>(n);
        tree->threshold = tree->nextMinimum;
        // Starts just below the root's weight, so no later threshold can reach the root and it is
        // never merged into itself.
        tree->nextMinimum = tree->root->weight - 1;
        const uint32_t before = tree->colours;
        BmpPalTreePrune(tree);
        // Every weight below the root's has been passed: nothing more can merge.
        if (tree->colours == before && tree->threshold >= 0xFFFFFFFEu)
            break;
    }
    const int written = BmpPalTreeCollect(tree, triples, n);
    // Collection runs from child 0 up, so black and white come out black first; reversing the
    // triples puts white first.
    for (int i = 0, j = written - 1; i < j; ++i, --j)
        for (int a = 0; a < 3; ++a) {
            const uint8_t t = triples[3 * i + a];
            triples[3 * i + a] = triples[3 * j + a];
            triples[3 * j + a] = t;
        }
    BmpPalTreeDestroy(tree);
    return written;
}
