/* Record lists and keyed lists, each kept whole in one memory block. */
#include "base/reclist.h"

#include <cstring>
#include <vector>

#include "base/errbox.h"
#include "base/reclistpriv.h"

namespace {

// Stores variable-length records in one resizable block behind a handle, either in the caller's
// order or sorted by a 32-bit key. Places inside the block are kept as offsets, so it can move or
// be saved without repair. A change locks the block, reads its header into a view, enlarges the
// block if needed, moves records and index entries, and writes the new header before giving memory
// back. Appending goes through insertion, and removals from a record list share one routine, as
// keyed lookups share one search. Two checking functions test raw bytes before they are used as a
// list.
const char kRecListSource[] = "reclist.cpp";

// Copied byte by byte because the offset may be unaligned: a keyed list with a 5-byte header area
// has its index at offset 21.
uint32_t Get32(const uint8_t *block, uint32_t offset) {
    uint32_t value;
    memcpy(&value, block + offset, 4);
    return value;
}

void Put32(uint8_t *block, uint32_t offset, uint32_t value) { memcpy(block + offset, &value, 4); }

// The line comes from the public function and is passed down through the helpers, so the box
// points at the operation that failed and not at a shared helper.
void Fail(int code, int line) { ErrorBox(code, kRecListSource, line, nullptr, 0); }

// The list's block, or null after a box: 5002 for no list, 1001 for one that cannot
// be locked.
uint8_t *LockList(MemHandle list, int line) {
    if (!list) {
        Fail(ERRBOX_OUT_OF_RANGE, line);
        return nullptr;
    }
    void *block = MemLock(list, 0);
    if (!block) Fail(ERRBOX_NO_LOCK, line);
    return static_cast<uint8_t *>(block);
}

// A new list of the given size, locked at *block; 0 after a box when it cannot be made.
MemHandle NewList(uint32_t size, uint8_t **block, int line) {
    MemHandle list = MemAlloc(0, 0, size);
    if (!list) {
        Fail(ERRBOX_NO_MEMORY, line);
        return 0;
    }
    *block = static_cast<uint8_t *>(MemLock(list, 0));
    if (!*block) {
        Fail(ERRBOX_NO_LOCK, line);
        // The caller gets no handle in this case, so the block has to be freed here.
        MemFree(list);
        return 0;
    }
    return list;
}

// The block of a list to walk with a procedure, or null: after a 5002 box when there is no
// procedure, without one for no list or one that cannot be locked.
uint8_t *LockForEnum(MemHandle list, bool haveProc, int line) {
    if (!haveProc) {
        Fail(ERRBOX_OUT_OF_RANGE, line);
        return nullptr;
    }
    return list ? static_cast<uint8_t *>(MemLock(list, 0)) : nullptr;
}

// Resizes the list's block; its new address, or null after a box (the block is then
// as it was).
uint8_t *ResizeList(MemHandle list, uint32_t size, int line) {
    // The block may move, so a caller must go on with the returned address and put it into its
    // view as well. The header is left alone; the caller writes it once the records are in place.
    if (size > kRecListMaxBlock || !MemReAlloc(list, size, 0)) {
        Fail(ERRBOX_NO_RESIZE, line);
        return nullptr;
    }
    void *block = MemLock(list, 0);
    if (!block) Fail(ERRBOX_NO_LOCK, line);
    return static_cast<uint8_t *>(block);
}

// Shrinking only gives memory back; the header already tells the size in use, so a
// refusal leaves a consistent list with unused bytes at its end.
uint8_t *ShrinkList(MemHandle list, uint8_t *block, uint32_t size) {
    // Call it last, with the new header already stored. The callers here drop the result, so they
    // must not use their old block address afterwards.
    if (!MemReAlloc(list, size, 0)) return block;
    void *moved = MemLock(list, 0);
    return moved ? static_cast<uint8_t *>(moved) : block;
}

// Data that lies inside the block would move with it: such data is copied first.
const void *Detach(const uint8_t *block, uint32_t blockSize, const void *data, uint32_t size,
                   std::vector<uint8_t> &copy) {
    // Tests whether two half-open ranges overlap. For a block of 100 bytes at 1000, data at 1040
    // is copied, while data at 1100 starts just behind it and is used directly. The copy vector
    // belongs to the caller and must live as long as the returned pointer is in use.
    const uintptr_t p = reinterpret_cast<uintptr_t>(data), b = reinterpret_cast<uintptr_t>(block);
    if (p < b + blockSize && p + size > b) {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        copy.assign(bytes, bytes + size);
        return copy.data();
    }
    return data;
}

/* ---- Record-list block access ---- */

struct RecView {
    // Set again after a resize; Entry and SetEntry go through it. The other fields are copies
    // taken by ViewRec and keep the old values while a change is under way.
    uint8_t *b;
    uint32_t size, count, index;
    // Entry count is the end of the last record, so the size of record i is Entry(i + 1) -
    // Entry(i) for the last one too.
    uint32_t Entry(uint32_t i) const { return Get32(b, index + 4 * i); }
    void SetEntry(uint32_t i, uint32_t value) { Put32(b, index + 4 * i, value); }
    uint32_t IndexEnd() const { return index + 4 * (count + 1); }
};

// Reads the fields as they are, without checking them. Bytes from elsewhere have to pass
// RecListCheckBlock first.
RecView ViewRec(uint8_t *block) {
    RecView v;
    v.b = block;
    v.size = Get32(block, 0);
    v.count = Get32(block, 4);
    v.index = Get32(block, 8);
    return v;
}

// The index offset is not rewritten: it stays at the 12 that RecListCreate stored.
void StoreRecHeader(uint8_t *block, uint32_t size, uint32_t count) {
    Put32(block, 0, size);
    Put32(block, 4, count);
}

// Removes record `pos` of a locked list (a valid position); the new count.
int32_t RemoveLocked(MemHandle list, uint8_t *block, uint32_t pos, void *buffer, uint32_t bufferSize) {
    // Records of 3, 5 and 2 bytes have the entries 28, 31, 36, 38. Removing the second moves the
    // last one down to 31 and leaves 28, 31, 33; the shorter index ends at 24, so 4 bytes are now
    // spare. Removing the first as well finds those 4 spare, moves the remaining record down to
    // 24, and leaves 24, 26.
    RecView v = ViewRec(block);
    const uint32_t n = v.count;
    const uint32_t at = v.Entry(pos);
    const uint32_t recordSize = v.Entry(pos + 1) - at;
    const uint32_t spare = v.Entry(0) - v.IndexEnd();
    // Must come before the move below, which overwrites the record. The copy is cut to the buffer
    // without notice, since the result is the new count.
    if (buffer && bufferSize) memcpy(buffer, block + at, recordSize < bufferSize ? recordSize : bufferSize);

    uint32_t end = v.size;
    memmove(block + at, block + at + recordSize, end - at - recordSize);
    end -= recordSize;
    // Goes upwards because an entry is computed from its right neighbour, which must still hold
    // its old value.
    for (uint32_t j = pos; j < n; j++) v.SetEntry(j, v.Entry(j + 1) - recordSize);
    // The index lost an entry: its 4 bytes become spare, unless 4 were spare already.
    if (spare >= 4) {
        const uint32_t first = v.Entry(0);
        memmove(block + first - 4, block + first, end - first);
        for (uint32_t j = 0; j < n; j++) v.SetEntry(j, v.Entry(j) - 4);
        end -= 4;
    }
    StoreRecHeader(block, end, n - 1);
    ShrinkList(list, block, end);
    MemUnlock(list);
    return static_cast<int32_t>(n - 1);
}

/* ---- Keyed-list block access ---- */

struct KeyView {
    // Set again after a resize, as in RecView; the remaining fields are the header's values at the
    // time of ViewKey.
    uint8_t *b;
    uint32_t size, count, index, keys;
    uint32_t Entry(uint32_t i) const { return Get32(b, index + 4 * i); }
    void SetEntry(uint32_t i, uint32_t value) { Put32(b, index + 4 * i, value); }
    // Keys lie in memory in the reverse order of the records. For the keys 9, 5, 2 the array holds
    // 2, 5, 9, and Key(0) reads its last element, 9.
    uint32_t Key(uint32_t i) const { return Get32(b, keys + 4 * (count - 1 - i)); }
};

KeyView ViewKey(uint8_t *block) {
    KeyView v;
    v.b = block;
    v.size = Get32(block, 0);
    v.count = Get32(block, 4);
    v.index = Get32(block, 8);
    v.keys = Get32(block, 12);
    return v;
}

// Position of the key, or of the first smaller key (where it would go).
uint32_t FindKey(const KeyView &v, uint32_t key, bool *found) {
    // A linear search that relies on descending keys. Among 9, 5, 2, key 5 gives position 1 and
    // found; 7 gives 1 and not found; 1 gives 3, the count, whose index entry is the end of the
    // block.
    for (uint32_t i = 0; i < v.count; i++) {
        const uint32_t k = v.Key(i);
        if (k <= key) {
            *found = k == key;
            return i;
        }
    }
    *found = false;
    return v.count;
}

}  // namespace

/* ---- Record lists ---- */

MemHandle RecListCreate(void) {
    uint8_t *block;
    MemHandle list = NewList(16, &block, __LINE__);
    if (!list) return 0;
    StoreRecHeader(block, 16, 0);
    Put32(block, 8, 12);
    // The single index entry of an empty list is its end, so the first insertion finds its offset
    // as any later one does.
    Put32(block, 12, 16);
    MemUnlock(list);
    return list;
}

void RecListDestroy(MemHandle list) {
    if (list) MemFree(list);
}

int32_t RecListAppend(MemHandle list, const void *data, uint32_t size) {
    return RecListInsert(list, -1, data, size);
}

int32_t RecListInsert(MemHandle list, int32_t position, const void *data, uint32_t size) {
    // Tested before data and the list, so an empty record gives -1 without a box even when data is
    // null.
    if (size == 0) return -1;
    if (!data) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return -1;
    }
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    RecView v = ViewRec(block);
    const uint32_t n = v.count;
    // The sign is tested before the cast, so a negative position means the end and not a huge
    // number.
    const uint32_t pos = position < 0 || static_cast<uint32_t>(position) >= n ? n : position;
    uint32_t first = v.Entry(0);
    const uint32_t spare = first - v.IndexEnd();
    // One more index entry takes 4 bytes, unless an earlier removal left them spare between the
    // index and the first record.
    const uint32_t grow = size + (spare < 4 ? 4 : 0);
    if (grow > kRecListMaxBlock - v.size) {
        Fail(ERRBOX_NO_RESIZE, __LINE__);
        MemUnlock(list);
        return -1;
    }
    std::vector<uint8_t> copy;
    data = Detach(block, v.size, data, size, copy);
    block = ResizeList(list, v.size + grow, __LINE__);
    if (!block) return -1;
    v.b = block;

    uint32_t end = v.size;
    // The first append of 5 bytes to an empty list goes this way: the block grows from 16 to 25,
    // entry 0 rises from 16 to 20, the record goes to 20, and entry 1 becomes 25.
    if (spare < 4) {  // room for one more index entry
        memmove(block + first + 4, block + first, end - first);
        for (uint32_t i = 0; i <= n; i++) v.SetEntry(i, v.Entry(i) + 4);
        first += 4;
        end += 4;
    }
    const uint32_t at = v.Entry(pos);
    memmove(block + at + size, block + at, end - at);
    memcpy(block + at, data, size);
    // Goes downwards because an entry is computed from its left neighbour. Entry pos keeps its
    // value, now the new record's offset. The last slot written lay in the spare bytes or under
    // the first record, so the records must have moved by now.
    for (uint32_t i = n + 1; i > pos; i--) v.SetEntry(i, v.Entry(i - 1) + size);
    StoreRecHeader(block, end + size, n + 1);
    MemUnlock(list);
    return static_cast<int32_t>(n + 1);
}

int32_t RecListRemove(MemHandle list, int32_t position, void *buffer, uint32_t bufferSize) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    const uint32_t n = Get32(block, 4);
    // RemoveLocked does not check the position, so it has to be checked here.
    if (position < 0 || static_cast<uint32_t>(position) >= n) {
        MemUnlock(list);
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return -1;
    }
    return RemoveLocked(list, block, position, buffer, bufferSize);
}

int32_t RecListPop(MemHandle list, void *buffer, uint32_t bufferSize) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    const uint32_t n = Get32(block, 4);
    // Must be caught here: n - 1 would wrap for an empty list.
    if (n == 0) {
        MemUnlock(list);
        return -1;
    }
    return RemoveLocked(list, block, n - 1, buffer, bufferSize);
}

int32_t RecListPopFirst(MemHandle list, void *buffer, uint32_t bufferSize) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    if (Get32(block, 4) == 0) {
        MemUnlock(list);
        return -1;
    }
    // Moves the bytes and index entries of the remaining records, so emptying a long list from the
    // front costs more than with RecListPop.
    return RemoveLocked(list, block, 0, buffer, bufferSize);
}

int32_t RecListReplace(MemHandle list, int32_t position, const void *data, uint32_t size) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    RecView v = ViewRec(block);
    const uint32_t n = v.count;
    // Null data passes when size is 0, since that is a removal.
    if (position < 0 || static_cast<uint32_t>(position) >= n || (size && !data)) {
        MemUnlock(list);
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return -1;
    }
    const uint32_t pos = position;
    const uint32_t at = v.Entry(pos);
    const uint32_t oldSize = v.Entry(pos + 1) - at;
    if (size == oldSize) {
        // memmove, because data may point into this same block.
        memmove(block + at, data, size);
        MemUnlock(list);
        return static_cast<int32_t>(n);
    }
    if (size == 0) {
        RemoveLocked(list, block, pos, nullptr, 0);
        return -1;
    }
    // The same bytes as removing the record and inserting the new one, done in one
    // resize so that a failure leaves the old record in place: spare index bytes
    // are used up as an insertion would.
    const uint32_t first = v.Entry(0);
    // Removing and then inserting would leave no spare bytes, whichever way it began, so 4 spare
    // bytes are closed up here and the earlier records drop by 4.
    const uint32_t shift = first - v.IndexEnd() >= 4 ? 4 : 0;
    const uint32_t end = v.size;
    if (size > oldSize && size - oldSize > kRecListMaxBlock - end) {
        MemUnlock(list);
        Fail(ERRBOX_NO_RESIZE, __LINE__);
        return -1;
    }
    // In a 40-byte block, 5 bytes replaced by 9 with 4 spare bytes closed up gives 40 - 5 + 9 - 4
    // = 40, and no resize is needed.
    const uint32_t newEnd = end - oldSize + size - shift;
    std::vector<uint8_t> copy;
    data = Detach(block, end, data, size, copy);
    // Growing comes before the moves and shrinking after them, so the bytes being moved lie inside
    // the block throughout.
    if (newEnd > end) {
        block = ResizeList(list, newEnd, __LINE__);
        if (!block) return -1;
        v.b = block;
    }
    // The order matters: earlier records drop into the spare bytes, then the later ones move to
    // their new place, and then the new record fills the gap. Copying a longer record in sooner
    // would overwrite the one behind it.
    memmove(block + first - shift, block + first, at - first);
    memmove(block + at - shift + size, block + at + oldSize, end - at - oldSize);
    memcpy(block + at - shift, data, size);
    // Entries up to pos change by the shift alone; those behind it, the end included, also by the
    // difference in size.
    for (uint32_t j = 0; j <= n; j++) {
        v.SetEntry(j, j <= pos ? v.Entry(j) - shift : v.Entry(j) - oldSize + size - shift);
    }
    StoreRecHeader(block, newEnd, n);
    if (newEnd < end) ShrinkList(list, block, newEnd);
    MemUnlock(list);
    return static_cast<int32_t>(n);
}

int32_t RecListGetCopy(MemHandle list, int32_t position, void *buffer, uint32_t bufferSize) {
    if (!list || !buffer) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return -1;
    }
    // Comes before the lock, so a buffer size of 0 gives 0 whatever the position is.
    if (bufferSize == 0) return 0;
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    RecView v = ViewRec(block);
    int32_t result = -1;
    if (position >= 0 && static_cast<uint32_t>(position) < v.count) {
        const uint32_t at = v.Entry(position);
        const uint32_t size = v.Entry(position + 1) - at;
        if (size > 0) {
            const uint32_t n = size < bufferSize ? size : bufferSize;
            memcpy(buffer, block + at, n);
            result = static_cast<int32_t>(n);
        }
    }
    MemUnlock(list);
    return result;
}

int32_t RecListGetCount(MemHandle list) {
    // Having no list is answered with -1 and no box, unlike in the operations that go through
    // LockList.
    void *block = list ? MemLock(list, 0) : nullptr;
    if (!block) return -1;
    const int32_t n = static_cast<int32_t>(Get32(static_cast<uint8_t *>(block), 4));
    MemUnlock(list);
    return n;
}

int32_t RecListEnum(MemHandle list, RecListEnumProc proc, void *user) {
    uint8_t *block = LockForEnum(list, proc != nullptr, __LINE__);
    if (!block) return -1;
    RecView v = ViewRec(block);
    // proc gets an address inside the locked block, and the count and index offset were read
    // beforehand, so proc must not change this list.
    for (uint32_t i = 0; i < v.count; i++) {
        const uint32_t at = v.Entry(i);
        const uint32_t size = v.Entry(i + 1) - at;
        if (size == 0) continue;
        if (!proc(block + at, size, static_cast<int32_t>(i), user)) {
            MemUnlock(list);
            // A result below the count tells that proc stopped the walk at that position.
            return static_cast<int32_t>(i);
        }
    }
    MemUnlock(list);
    return static_cast<int32_t>(v.count);
}

void *RecListGetAt(void *block, int32_t position, uint32_t *size) {
    // Cleared first, so that a failure leaves a size of 0 with the null result.
    if (size) *size = 0;
    if (!block) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return nullptr;
    }
    RecView v = ViewRec(static_cast<uint8_t *>(block));
    if (position < 0 || static_cast<uint32_t>(position) >= v.count) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return nullptr;
    }
    const uint32_t at = v.Entry(position);
    if (size) *size = v.Entry(position + 1) - at;
    return v.b + at;
}

int32_t RecListCountLocked(const void *block) {
    return block ? static_cast<int32_t>(Get32(static_cast<const uint8_t *>(block), 4)) : 0;
}

uint32_t RecListBlockSize(const void *block) {
    return block ? Get32(static_cast<const uint8_t *>(block), 0) : 0;
}

int RecListCheckBlock(const void *data, uint32_t size) {
    const uint8_t *block = static_cast<const uint8_t *>(data);
    if (!block || size < 16 || size > kRecListMaxBlock) return 0;
    if (Get32(block, 0) != size || Get32(block, 8) != 12) return 0;
    const uint32_t n = Get32(block, 4);
    // An empty block is 16 bytes and a further record adds 4 of index, so 24 bytes allow a count
    // of 2 at most. Limiting the count first keeps the index sums below from wrapping and the
    // index reads inside the block.
    if (n > (size - 16) / 4) return 0;
    const uint32_t indexEnd = 12 + 4 * (n + 1);
    uint32_t previous = indexEnd;
    for (uint32_t i = 0; i <= n; i++) {
        const uint32_t entry = Get32(block, 12 + 4 * i);
        // Equal neighbours pass, so a record of size 0 is accepted here, as is a gap between the
        // index and the first record.
        if (entry < previous || entry > size) return 0;
        previous = entry;
    }
    return previous == size;
}

/* ---- Keyed lists ---- */

MemHandle KeyListCreate(int32_t headerSize) {
    // 20 is the 16 bytes of fixed fields plus the one index entry of an empty list.
    if (headerSize < 0 || static_cast<uint32_t>(headerSize) > kRecListMaxBlock - 20) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return 0;
    }
    const uint32_t h = headerSize;
    uint8_t *block;
    MemHandle list = NewList(h + 20, &block, __LINE__);
    if (!list) return 0;
    memset(block + KEYLIST_HEADER_AREA, 0, h);
    // With a header area of 8 bytes: size 28, index at 24, keys at 28, and the single entry holds
    // 28, the end.
    Put32(block, 0, h + 20);
    Put32(block, 4, 0);
    Put32(block, 8, h + 16);
    Put32(block, 12, h + 20);
    Put32(block, h + 16, h + 20);
    MemUnlock(list);
    return list;
}

void KeyListDestroy(MemHandle list) {
    if (list) MemFree(list);
}

// The search result and the size choose the case: a known key is removed, overwritten in place or
// resized, and a new key is inserted at the position FindKey gives. Size 0 for an absent key
// changes nothing and counts as success.
int32_t KeyListSet(MemHandle list, uint32_t key, const void *data, uint32_t size) {
    if (size && !data) {
        Fail(ERRBOX_OUT_OF_RANGE, __LINE__);
        return -1;
    }
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    KeyView v = ViewKey(block);
    const uint32_t n = v.count;
    bool found;
    const uint32_t pos = FindKey(v, key, &found);
    const uint32_t end = v.size;
    const uint32_t at = v.Entry(pos);  // entry n is the end

    if (found) {
        const uint32_t oldSize = v.Entry(pos + 1) - at;
        if (size == 0) {
            // Undo the insertion: index entry, key and record go.
            const uint32_t keys = v.keys;
            // For the keys 9, 5, 2 with records of 3, 4 and 1 bytes and no header area, the
            // entries are 44, 47, 51, 52. Removing key 5 gives 36, 39, 40: 8 less for the lost
            // index entry and key, and 4 less again behind the record. This must run before the
            // keys move, because they slide over the old last entry, which is read here.
            for (uint32_t j = 0; j < n; j++) {
                v.SetEntry(j, j < pos ? v.Entry(j) - 8 : v.Entry(j + 1) - 8 - oldSize);
            }
            const uint32_t lower = n - 1 - pos;  // keys below this one, in memory first
            // Keys below the removed one move down 4 bytes, into the slot the index gave up. Those
            // above it move 8, closing the gap of the removed key as well.
            memmove(block + keys - 4, block + keys, 4 * lower);
            memmove(block + keys - 4 + 4 * lower, block + keys + 4 * (lower + 1), 4 * pos);
            const uint32_t first = keys + 4 * n;
            // The lower part moves first: earlier records drop by 8 into room the keys have left,
            // and later ones then drop by 8 + oldSize.
            memmove(block + first - 8, block + first, at - first);
            memmove(block + at - 8, block + at + oldSize, end - at - oldSize);
            const uint32_t newEnd = end - 8 - oldSize;
            Put32(block, 0, newEnd);
            Put32(block, 4, n - 1);
            Put32(block, 12, keys - 4);
            ShrinkList(list, block, newEnd);
            MemUnlock(list);
            return 0;
        }
        if (size == oldSize) {
            // data may be this very record, read from the locked block, so the copy has to allow
            // overlap.
            memmove(block + at, data, size);
            MemUnlock(list);
            return 0;
        }
        if (size > oldSize && size - oldSize > kRecListMaxBlock - end) {
            MemUnlock(list);
            Fail(ERRBOX_NO_RESIZE, __LINE__);
            return -1;
        }
        const uint32_t newEnd = end - oldSize + size;
        std::vector<uint8_t> copy;
        data = Detach(block, end, data, size, copy);
        if (newEnd > end) {
            block = ResizeList(list, newEnd, __LINE__);
            if (!block) return -1;
            v.b = block;
        }
        // The records behind must move before the new data goes in; a longer record would
        // overwrite them.
        memmove(block + at + size, block + at + oldSize, end - at - oldSize);
        memcpy(block + at, data, size);
        // The count is unchanged, so index and keys stay where they are and entries up to pos keep
        // their values.
        for (uint32_t j = pos + 1; j <= n; j++) v.SetEntry(j, v.Entry(j) - oldSize + size);
        Put32(block, 0, newEnd);
        if (newEnd < end) ShrinkList(list, block, newEnd);
        MemUnlock(list);
        return 0;
    }

    if (size == 0) {
        MemUnlock(list);
        return 0;
    }
    if (size > kRecListMaxBlock - 8 - end) {
        MemUnlock(list);
        Fail(ERRBOX_NO_RESIZE, __LINE__);
        return -1;
    }
    std::vector<uint8_t> copy;
    data = Detach(block, end, data, size, copy);
    const uint32_t grow = 8 + size;
    block = ResizeList(list, end + grow, __LINE__);
    if (!block) return -1;
    v.b = block;
    // Everything after the index moves up: the records before the new one by 8 (an
    // index entry and a key), those after it by 8 + size.
    const uint32_t keys = v.keys;
    const uint32_t first = keys + 4 * n;
    // Runs from the end of the block downwards, so that nothing is overwritten before it has
    // moved. Adding key 7 with 2 bytes to the keys 9 and 2, with entries 36, 39, 40, moves the
    // last record from 39 to 49, the first from 36 to 44, and puts the new one at 47.
    memmove(block + at + grow, block + at, end - at);
    memmove(block + first + 8, block + first, at - first);
    memcpy(block + at + 8, data, size);
    const uint32_t lower = n - pos;  // keys below the new one, in memory first
    // Larger keys move up 8 and must go first; smaller ones move up 4, and the slot between them
    // takes the new key.
    memmove(block + keys + 4 * lower + 8, block + keys + 4 * lower, 4 * pos);
    memmove(block + keys + 4, block + keys, 4 * lower);
    Put32(block, keys + 4 + 4 * lower, key);
    // Comes after the key moves because entry n + 1 lies where the first key was. The entries
    // behind the new record are made from old values, so they precede the loop that raises entries
    // 0 to pos by 8. In the example above the result is 44, 47, 49, 50.
    for (uint32_t j = n + 1; j > pos; j--) v.SetEntry(j, v.Entry(j - 1) + grow);
    for (uint32_t j = 0; j <= pos; j++) v.SetEntry(j, v.Entry(j) + 8);
    Put32(block, 0, end + grow);
    Put32(block, 4, n + 1);
    Put32(block, 12, keys + 4);
    MemUnlock(list);
    return 0;
}

int32_t KeyListGet(MemHandle list, uint32_t key, void *buffer, uint32_t bufferSize) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return -1;
    uint32_t size;
    void *record = _KeyListFind(block, key, &size);
    uint32_t n = 0;
    if (record) {
        n = size < bufferSize ? size : bufferSize;
        // Without a buffer the result is 0 even when the key is there; KeyListGetSize gives the
        // record's size.
        if (buffer)
            memcpy(buffer, record, n);
        else
            n = 0;
    }
    MemUnlock(list);
    return static_cast<int32_t>(n);
}

uint32_t KeyListGetSize(MemHandle list, uint32_t key) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return 0;
    uint32_t size;
    // Sets size to 0 for an absent key. As KeyListSet stores no empty records, 0 cannot stand for
    // a present but empty one.
    _KeyListFind(block, key, &size);
    MemUnlock(list);
    return size;
}

int KeyListHasKey(MemHandle list, uint32_t key) {
    uint8_t *block = LockList(list, __LINE__);
    if (!block) return 0;
    const bool found = _KeyListFind(block, key, nullptr) != nullptr;
    MemUnlock(list);
    return found ? 1 : 0;
}

int32_t KeyListEnum(MemHandle list, KeyListEnumProc proc, void *user) {
    uint8_t *block = LockForEnum(list, proc != nullptr, __LINE__);
    if (!block) return -1;
    KeyView v = ViewKey(block);
    for (uint32_t i = 0; i < v.count; i++) {
        const uint32_t at = v.Entry(i);
        // proc must not change the list while its addresses are in use. Stopping early does not
        // show in the result, which is the count either way.
        if (!proc(block + at, v.Key(i), v.Entry(i + 1) - at, user)) break;
    }
    MemUnlock(list);
    return static_cast<int32_t>(v.count);
}

// The result points into the block, so the caller must keep the list locked while using it.
void *_KeyListFind(void *data, uint32_t key, uint32_t *size) {
    if (size) *size = 0;
    if (!data) return nullptr;
    KeyView v = ViewKey(static_cast<uint8_t *>(data));
    bool found;
    const uint32_t pos = FindKey(v, key, &found);
    if (!found) return nullptr;
    const uint32_t at = v.Entry(pos);
    if (size) *size = v.Entry(pos + 1) - at;
    return v.b + at;
}

uint32_t KeyListBlockSize(const void *block) {
    return block ? Get32(static_cast<const uint8_t *>(block), 0) : 0;
}

int KeyListCheckBlock(const void *data, uint32_t size, uint32_t headerSize) {
    const uint8_t *block = static_cast<const uint8_t *>(data);
    // The header size is limited before it enters the sum, so that a huge value cannot wrap round
    // and pass.
    if (!block || size > kRecListMaxBlock || headerSize > kRecListMaxBlock || size < 20 + headerSize) return 0;
    if (Get32(block, 0) != size) return 0;
    const uint32_t n = Get32(block, 4);
    const uint32_t index = 16 + headerSize;
    if (Get32(block, 8) != index) return 0;
    if (n > (size - index - 4) / 12) return 0;
    const uint32_t keys = index + 4 * (n + 1);
    if (Get32(block, 12) != keys) return 0;
    uint32_t previous = keys + 4 * n;
    // The records must begin right behind the keys; unlike a record list, a keyed list has no
    // spare bytes.
    if (Get32(block, index) != previous) return 0;
    for (uint32_t i = 1; i <= n; i++) {
        const uint32_t entry = Get32(block, index + 4 * i);
        // Equal neighbours fail here, since a keyed list holds no record of size 0.
        if (entry <= previous || entry > size) return 0;
        previous = entry;
    }
    if (previous != size) return 0;
    // FindKey stops at the first key not above the one sought, so keys out of order or repeated
    // would hide records from it.
    for (uint32_t i = 1; i < n; i++) {
        // Key of record i lies at keys + 4 (n - 1 - i); record 0 holds the largest.
        if (Get32(block, keys + 4 * (n - 1 - i)) >= Get32(block, keys + 4 * (n - i))) return 0;
    }
    return 1;
}
