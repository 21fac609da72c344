#include "app/strpool.h"

#include <cstdlib>
#include <cstring>

bool CStringPool::EnsureTable(int entries) {
    if (entries <= m_tableSize) return true;
    int size = m_tableSize;
    while (size < entries) size += TABLE_STEP;
    if (size > 0xFFFF) return false;
    char **table = static_cast<char **>(std::realloc(m_blocks, sizeof(char *) * static_cast<size_t>(size)));
    if (table == nullptr) return false;
    for (int i = m_tableSize; i < size; ++i) table[i] = nullptr;
    m_blocks = table;
    m_tableSize = static_cast<uint16_t>(size);
    return true;
}

const char *CStringPool::Add(const char *text) {
    if (text == nullptr) text = "";
    size_t n = std::strlen(text);
    // Longer than any block could hold: goes to a block of its own below.
    return Add(text, n > 0x7FFFFFF0u ? 0x7FFFFFF0 : static_cast<int>(n));
}

const char *CStringPool::Add(const char *text, int length) {
    if (text == nullptr || length < 0) length = 0;
    size_t n = static_cast<size_t>(length);
    // Block 0 starts with the empty text.
    if (m_blocks == nullptr || m_blocks[0] == nullptr) {
        if (!EnsureTable(1)) return nullptr;
        m_blocks[0] = static_cast<char *>(std::malloc(BLOCK_SIZE));
        if (m_blocks[0] == nullptr) return nullptr;
        m_blocks[0][0] = '\0';
        m_current = 0;
        m_used = 1;
    }
    if (n + 1 > BLOCK_SIZE) {
        // An oversize text gets a block of exactly its size, taken as full so the
        // next text starts a fresh block after it.
        if (!EnsureTable(m_current + 2)) return nullptr;
        char *big = static_cast<char *>(std::malloc(n + 1));
        if (big == nullptr) return nullptr;
        int slot = m_current + 1;
        std::free(m_blocks[slot]);
        m_blocks[slot] = big;
        m_current = static_cast<uint16_t>(slot);
        m_used = BLOCK_SIZE;
        std::memcpy(big, text, n);
        big[n] = '\0';
        return big;
    }
    if (m_used + n > BLOCK_SIZE - 1) {
        if (!EnsureTable(m_current + 2)) return nullptr;
        int slot = m_current + 1;
        if (m_blocks[slot] == nullptr) {
            m_blocks[slot] = static_cast<char *>(std::malloc(BLOCK_SIZE));
            if (m_blocks[slot] == nullptr) return nullptr;
        }
        m_current = static_cast<uint16_t>(slot);
        m_used = 0;
    }
    char *copy = m_blocks[m_current] + m_used;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    m_used = static_cast<uint16_t>(m_used + n + 1);
    return copy;
}

void CStringPool::Clear() {
    for (int i = 0; i < m_tableSize; ++i) std::free(m_blocks[i]);
    std::free(m_blocks);
    m_blocks = nullptr;
    m_tableSize = 0;
    m_current = 0;
    m_used = 0;
}

void CStringPool::Reset() {
    if (m_blocks == nullptr) return;
    // Every block after the first goes, oversize ones included; block 0 is always
    // a normal block, since it is made for the empty text before any other.
    for (int i = 1; i < m_tableSize; ++i) {
        std::free(m_blocks[i]);
        m_blocks[i] = nullptr;
    }
    m_current = 0;
    m_used = m_blocks[0] != nullptr ? 1 : 0;
}

int CStringPool::GetBlockCount() const {
    int count = 0;
    for (int i = 0; i < m_tableSize; ++i)
        if (m_blocks[i] != nullptr) ++count;
    return count;
}
