/* A pool of copied texts in 2000-byte blocks, freed only all together. The overlay
 * registry, each overlay's region table, the region bindings and the index cache keep
 * their keys and names in one. Texts are not shared: adding a text twice stores it
 * twice. A text that does not fit a block is kept whole in a block of its own. */
#ifndef NORVA_APP_STRPOOL_H
#define NORVA_APP_STRPOOL_H

#include <cstdint>

class CStringPool {
public:
    enum { BLOCK_SIZE = 2000, TABLE_STEP = 8 };

    CStringPool() = default;
    ~CStringPool() { Clear(); }
    CStringPool(const CStringPool &) = delete;
    CStringPool &operator=(const CStringPool &) = delete;

    /* The address of a copy of text (null reads as empty), valid until the pool is
     * cleared; null only when memory runs out. */
    const char *Add(const char *text);
    /* The same for the first `length` bytes of text, with a terminating zero. */
    const char *Add(const char *text, int length);
    /* Frees every block and the block table. */
    void Clear();
    /* Frees every block but the first and starts again after the first block's
     * empty text; every text handed out before is gone. */
    void Reset();

    /* Blocks allocated so far (the table may hold more null entries). */
    int GetBlockCount() const;

private:
    bool EnsureTable(int entries);

    char **m_blocks = nullptr;
    uint16_t m_tableSize = 0;
    uint16_t m_current = 0;
    uint16_t m_used = 0;
};

#endif
