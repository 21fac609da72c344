/* The map application's pointer list: count, capacity, a block of element pointers
 * and a flags word whose bit 0 makes the array own its elements. Appending beyond the
 * capacity reallocates the block to exactly the needed size. An owning array deletes
 * its non-null elements through their (virtual) destructors when it is destroyed or
 * emptied; owners archive their elements themselves.
 *
 * Out-of-range indices never touch memory outside the block: GetAt answers null,
 * operator[] a scratch slot that is cleared on every such call. */
#ifndef NORVA_APP_APPARRAY_H
#define NORVA_APP_APPARRAY_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

template <class T>
class CAppPtrArray {
public:
    enum { OWNS_ELEMENTS = 1 };

    explicit CAppPtrArray(int capacity = 0, bool owns = false) : m_flags(owns ? OWNS_ELEMENTS : 0) {
        Reserve(capacity);
    }
    ~CAppPtrArray() {
        RemoveAll();
        std::free(m_items);
    }
    CAppPtrArray(const CAppPtrArray &) = delete;
    CAppPtrArray &operator=(const CAppPtrArray &) = delete;

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    T *GetAt(int i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }
    T *&operator[](int i) {
        if (i >= 0 && i < m_count) return m_items[i];
        m_scratch = nullptr;
        return m_scratch;
    }
    T *operator[](int i) const { return GetAt(i); }

    /* The new element's index, or -1 when memory runs out (nothing changed). */
    int Add(T *item) {
        if (m_count == m_capacity && !Grow(m_count + 1)) return -1;
        m_items[m_count] = item;
        return m_count++;
    }
    /* Inserts before index i (clamped to 0 .. count); false when memory runs out. */
    bool InsertAt(int i, T *item) {
        if (m_count == m_capacity && !Grow(m_count + 1)) return false;
        if (i < 0) i = 0;
        if (i > m_count) i = m_count;
        std::memmove(m_items + i + 1, m_items + i, sizeof(T *) * static_cast<size_t>(m_count - i));
        m_items[i] = item;
        ++m_count;
        return true;
    }
    /* Takes element i out and closes the gap; the element is not deleted. */
    void RemoveAt(int i) {
        if (i < 0 || i >= m_count) return;
        std::memmove(m_items + i, m_items + i + 1, sizeof(T *) * static_cast<size_t>(m_count - i - 1));
        --m_count;
    }
    /* Empties the array, deleting the elements when it owns them; the block stays. */
    void RemoveAll() {
        int n = m_count;
        m_count = 0;
        if (Owns())
            for (int i = 0; i < n; ++i) delete m_items[i];
    }
    /* Index of the first element equal to item from start on, or -1. */
    int Find(const T *item, int start = 0) const {
        for (int i = start < 0 ? 0 : start; i < m_count; ++i)
            if (m_items[i] == item) return i;
        return -1;
    }

    void SetOwns(bool owns) { m_flags = owns ? (m_flags | OWNS_ELEMENTS) : (m_flags & ~OWNS_ELEMENTS); }
    bool Owns() const { return (m_flags & OWNS_ELEMENTS) != 0; }
    /* Makes room for `capacity` elements in all; false when memory runs out. */
    bool Reserve(int capacity) { return capacity <= m_capacity || Grow(capacity); }

private:
    bool Grow(int capacity) {
        if (capacity <= 0) return true;
        T **block = static_cast<T **>(std::malloc(sizeof(T *) * static_cast<size_t>(capacity)));
        if (block == nullptr) return false;
        if (m_count > 0) std::memcpy(block, m_items, sizeof(T *) * static_cast<size_t>(m_count));
        std::free(m_items);
        m_items = block;
        m_capacity = capacity;
        return true;
    }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    T **m_items = nullptr;
    uint32_t m_flags;
    T *m_scratch = nullptr;
};

#endif
