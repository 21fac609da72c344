/* RecordStack: a growable stack of fixed-size elements in one memory block, used for
 * open chunks, open records, tagged sections and containers. */
#ifndef NORVA_METAFILE_WRITERS_NMXRECSTACK_H
#define NORVA_METAFILE_WRITERS_NMXRECSTACK_H

#include <cstdint>

#include "base/base.h"

class RecordStack {
public:
    RecordStack() { Init(4); }
    explicit RecordStack(uint32_t elementSize) { Init(elementSize); }
    ~RecordStack() { Free(); }
    RecordStack(const RecordStack &) = delete;
    RecordStack &operator=(const RecordStack &) = delete;

    void Init(uint32_t elementSize);
    /* kind 1: align the element size to a multiple of value (not once a block exists);
     * kind 2: initial capacity; kind 3: growth step. 1 or 0. */
    int Configure(int kind, int32_t value);
    /* Copies the raw element size bytes to the top; the element's address, 0 without room. */
    void *Push(const void *element);
    void *Pop();
    void *PopCopy(void *buffer);
    /* depth 0 is the top; 0 when out of range. */
    void *PeekAt(uint32_t depth) const;
    void *PeekCopy(uint32_t depth, void *buffer) const;
    uint32_t GetCount() const { return count_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetElementSize() const { return elementSize_; }
    void Free();

    /* a raised to the next multiple of b; 0 when either is below 1. */
    static uint32_t Align(int32_t a, int32_t b);

private:
    uint32_t elementSize_ = 0;
    uint32_t rawSize_ = 0;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t initialCapacity_ = 8;
    uint32_t growthStep_ = 32;
    MemHandle block_ = 0;
    uint8_t *address_ = nullptr;
};

#endif
