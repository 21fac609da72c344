// Growable stack of fixed-size elements.
#include "metafile/writers/nmxrecstack.h"

#include <cstring>

// The block fields are overwritten without being freed, so call this only on a stack that holds no
// block.
void RecordStack::Init(uint32_t elementSize) {
    elementSize_ = rawSize_ = elementSize;
    capacity_ = count_ = 0;
    initialCapacity_ = 8;
    growthStep_ = 32;
    block_ = 0;
    address_ = nullptr;
}

// Integer division drops the remainder, so Align(10, 4) is 13 / 4 * 4 = 12.
uint32_t RecordStack::Align(int32_t a, int32_t b) {
    if (a < 1 || b < 1) return 0;
    return static_cast<uint32_t>((a + b - 1) / b * b);
}

int RecordStack::Configure(int kind, int32_t value) {
    switch (kind) {
    case 1: {
        // Elements already stored were placed by the old element size, so it must not change once
        // a block exists.
        if (block_) return 0;
        // Rounding starts from the raw size, so repeated calls do not add up: raw size 10 becomes
        // 16 for 8, then 12 for 4.
        const uint32_t size = Align(static_cast<int32_t>(rawSize_), value);
        if (!size) return 0;
        elementSize_ = size;
        return 1;
    }
    case 2:
        if (value < 1) return 0;
        initialCapacity_ = static_cast<uint32_t>(value);
        return 1;
    case 3:
        if (value < 1) return 0;
        growthStep_ = static_cast<uint32_t>(value);
        return 1;
    default:
        return 0;
    }
}

// Growing may replace address_, so element addresses from earlier calls must not be kept across a
// push.
void *RecordStack::Push(const void *element) {
    if (capacity_ == 0) {
        MemHandle h = 0;
        void *p = nullptr;
        if (!MemAllocLock(&h, &p, initialCapacity_ * elementSize_)) return nullptr;
        block_ = h;
        address_ = static_cast<uint8_t *>(p);
        capacity_ = initialCapacity_;
    } else if (count_ >= capacity_) {
        // Growth is linear: with the defaults the capacity goes 8, 40, 72.
        const uint32_t wanted = count_ + growthStep_;
        MemHandle h = block_;
        void *p = address_;
        if (!MemReAllocLock(&h, &p, wanted * elementSize_) || !p) return nullptr;
        block_ = h;
        address_ = static_cast<uint8_t *>(p);
        capacity_ = wanted;
    }
    uint8_t *top = address_ + count_ * elementSize_;
    // A null element reserves the slot with its contents unset, for the caller to fill.
    if (element) std::memcpy(top, element, rawSize_);
    ++count_;
    return top;
}

// The popped element's bytes stay in place until a later Push reuses the slot or Free releases the
// block.
void *RecordStack::Pop() {
    if (!count_) return nullptr;
    --count_;
    return address_ + count_ * elementSize_;
}

void *RecordStack::PopCopy(void *buffer) {
    void *p = Pop();
    if (p && buffer) std::memcpy(buffer, p, rawSize_);
    return p;
}

void *RecordStack::PeekAt(uint32_t depth) const {
    // This also refuses an empty stack, before the unsigned subtraction below could wrap.
    if (depth >= count_) return nullptr;
    return address_ + (count_ - 1 - depth) * elementSize_;
}

void *RecordStack::PeekCopy(uint32_t depth, void *buffer) const {
    void *p = PeekAt(depth);
    if (p && buffer) std::memcpy(buffer, p, rawSize_);
    return p;
}

void RecordStack::Free() {
    if (block_) MemUnlockFree(&block_);
    block_ = 0;
    address_ = nullptr;
    capacity_ = count_ = 0;
}
