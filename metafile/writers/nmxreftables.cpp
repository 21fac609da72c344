// Reference tables of the binary metafile.
#include "metafile/writers/nmxreftables.h"

#include <algorithm>
#include <cstring>

#include "graphics/geometry/geometry.h"

/* ---- Array table ----------------------------------------------------------------------- */

NmxRefTable::NmxRefTable(uint32_t elementSize) : elementSize_(elementSize) {}

// The order is that of raw bytes, not of numeric values, and any padding counts. Keys should
// therefore be built from zeroed structures.
int NmxRefTable::Compare(const void *a, const void *b, uint32_t size) {
    const int r = std::memcmp(a, b, size);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// New elements are zeroed. The resize may move data_, so element pointers obtained before it go
// stale.
int NmxRefTable::Grow(int wanted) {
    if (wanted <= capacity_) return 1;
    if (wanted > NMX_MAX_ENTRIES) return 0;
    data_.resize(static_cast<size_t>(wanted) * elementSize_, 0);
    capacity_ = wanted;
    return 1;
}

// A negative index appends; any other addresses that slot and raises the count to include it. With
// 3 entries, Reserve(9) makes the count 10 and leaves slots 3 to 8 as the zeros from Grow.
void *NmxRefTable::Reserve(int index, int *outIndex) {
    if (index < 0) {
        if (count_ >= NMX_MAX_ENTRIES) return nullptr;
        if (count_ == capacity_ &&
            !Grow(capacity_ == 0 ? initialCapacity_ : std::min(2 * capacity_, NMX_MAX_ENTRIES)))
            return nullptr;
        index = count_;
    } else {
        if (index >= NMX_MAX_ENTRIES) return nullptr;
        // Writing just past the end doubles the capacity, while a farther jump grows exactly to
        // fit: from capacity 8, index 8 gives 16 and index 20 gives 21. The lower bound of 1
        // matters for index 0 in a table without storage, where doubling 0 would make Grow succeed
        // without allocating anything.
        if (index >= capacity_ && !Grow(index == capacity_ ? std::min(std::max(2 * capacity_, 1), NMX_MAX_ENTRIES) : index + 1))
            return nullptr;
    }
    if (index >= count_) count_ = index + 1;
    // The caller is about to write through the returned pointer, so an earlier sort can no longer
    // be relied on.
    sorted_ = 0;
    if (outIndex) *outIndex = index;
    return ElementAt(index);
}

void *NmxRefTable::At(int index) { return index >= 0 && index < count_ ? ElementAt(index) : nullptr; }

// Numbers count from 1 and indexes from 0. The number must be at least 1, because a lower one
// becomes the negative index that means append in Reserve.
int NmxRefTable::SetAt(int number, const void *data) {
    void *p = Reserve(number - 1, nullptr);
    if (!p) return 0;
    std::memcpy(p, data, elementSize_);
    return 1;
}

// Returns the new entry's number, counted from 1, or -1 when the table cannot grow.
int NmxRefTable::Append(const void *data) {
    int index = -1;
    void *p = Reserve(-1, &index);
    if (!p) return -1;
    std::memcpy(p, data, elementSize_);
    return index + 1;
}

// The division accepts a pointer to any byte of an element: with 12-byte elements, offset 30 lies
// in element 30 / 12 = 2, which is number 3. Pointers outside the used part give -1.
int NmxRefTable::NumberOf(const void *element) const {
    const uint8_t *p = static_cast<const uint8_t *>(element);
    if (p < data_.data() || p >= data_.data() + static_cast<size_t>(count_) * elementSize_) return -1;
    return static_cast<int>((p - data_.data()) / elementSize_) + 1;
}

// Returns an index counted from 0, unlike the numbers from Append and NumberOf. Without a compare
// function the raw bytes are compared.
int NmxRefTable::Find(const void *key, NmxCompareProc compare) {
    for (int i = 0; i < count_; ++i)
        if ((compare ? compare : Compare)(ElementAt(i), key, elementSize_) == 0) return i;
    return -1;
}

// Binary search, so the table must already be in the order of this same compare function; sorted_
// is not checked here. The element is passed first and the key second, and among equal elements it
// may return any one. The result is an index from 0.
int NmxRefTable::Search(const void *key, NmxCompareProc compare) {
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int r = compare(ElementAt(mid), key, elementSize_);
        if (r == 0) return mid;
        if (r < 0) lo = mid + 1; else hi = mid - 1;
    }
    return -1;
}

// Sorting moves entries to new positions, so numbers handed out earlier no longer name the same
// entries.
void NmxRefTable::Sort(NmxCompareProc compare) {
    // The elements are written back from this snapshot, because moving them directly within data_
    // would overwrite some that are still to be read.
    std::vector<uint8_t> copy(data_.begin(), data_.begin() + static_cast<size_t>(count_) * elementSize_);
    std::vector<int> order(count_);
    for (int i = 0; i < count_; ++i) order[i] = i;
    const uint32_t size = elementSize_;
    // Only the index array is sorted, and the stable sort keeps equal elements in their previous
    // order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compare(&copy[static_cast<size_t>(a) * size], &copy[static_cast<size_t>(b) * size], size) < 0;
    });
    for (int i = 0; i < count_; ++i) std::memcpy(ElementAt(i), &copy[static_cast<size_t>(order[i]) * size], size);
    sorted_ = 1;
}

/* ---- Paged table ----------------------------------------------------------------------- */

NmxRefList::NmxRefList(uint32_t elementSize, int elementsPerPage) : elementSize_(elementSize) {
    // A page holds at most 65536 bytes, so 12-byte elements give at most 5461 per page. A request
    // below 1 or above that limit gets the limit. The element size must lie between 1 and 65536,
    // or the division fails or yields pages of no elements.
    const int most = static_cast<int>(65536 / elementSize);
    perPage_ = elementsPerPage < 1 || elementsPerPage > most ? most : elementsPerPage;
    // One page exists from the start, so Append and FastFind can use the last page without testing
    // for an empty list.
    pages_.emplace_back();
}

int NmxRefList::GetCount() const {
    int n = 0;
    for (const Page &p : pages_) n += p.count;
    return n;
}

// With 100 elements per page, number 250 is index 249, found on page 2 in slot 49. Number 0 and
// numbers past the end give null.
const void *NmxRefList::At(int number) const {
    if (number < 1) return nullptr;
    const int index = number - 1, page = index / perPage_, slot = index % perPage_;
    if (page >= PageCount() || slot >= pages_[page].count) return nullptr;
    return pages_[page].elements.data() + static_cast<size_t>(slot) * elementSize_;
}

int NmxRefList::Append(const void *data) {
    if (GetCount() >= NMX_MAX_ENTRIES) return -1;
    if (pages_.back().count == perPage_) pages_.emplace_back();
    Page &p = pages_.back();
    // The page gets its full size at once, so later appends never resize its buffer. The pointers
    // that FastFind keeps in sorted depend on this.
    if (p.elements.empty()) p.elements.resize(static_cast<size_t>(perPage_) * elementSize_, 0);
    std::memcpy(p.elements.data() + static_cast<size_t>(p.count) * elementSize_, data, elementSize_);
    ++p.count;
    // A page is added only when the one before it is full, so the numbers run on without gaps
    // across pages.
    return (PageCount() - 1) * perPage_ + p.count;
}

// Looks through the page still being filled one element at a time, then through the full pages
// from newest to oldest by binary search. Returns the number, or 0 when the key is absent.
int NmxRefList::FastFind(const void *key) {
    const uint32_t size = elementSize_;
    const int last = PageCount() - 1;
    const Page &filling = pages_[last];
    for (int i = 0; i < filling.count; ++i)
        if (std::memcmp(filling.elements.data() + static_cast<size_t>(i) * size, key, size) == 0)
            return last * perPage_ + i + 1;
    for (int pg = last - 1; pg >= 0; --pg) {
        Page &p = pages_[pg];
        // The sorted view is built the first time a search reaches this page. It needs no refresh,
        // since only the last page takes new elements. Sorting pointers rather than elements
        // leaves every element at its numbered position.
        if (p.sorted.empty()) {
            for (int i = 0; i < p.count; ++i) p.sorted.push_back(p.elements.data() + static_cast<size_t>(i) * size);
            std::sort(p.sorted.begin(), p.sorted.end(),
                      [size](const uint8_t *a, const uint8_t *b) { return std::memcmp(a, b, size) < 0; });
        }
        auto it = std::lower_bound(p.sorted.begin(), p.sorted.end(), static_cast<const uint8_t *>(key),
                                   [size](const uint8_t *a, const uint8_t *b) { return std::memcmp(a, b, size) < 0; });
        // lower_bound stops at the first element not less than the key, so equality must still be
        // tested. The slot, and from it the number, comes from the element's distance to the start
        // of the page.
        if (it != p.sorted.end() && std::memcmp(*it, key, size) == 0)
            return pg * perPage_ + static_cast<int>((*it - p.elements.data()) / size) + 1;
    }
    return 0;
}

// The added flag is set before the append is tried, so it is also true when a full list returns
// -1. Check the number first.
int NmxRefList::FindOrAdd(const void *key, bool *added) {
    if (added) *added = false;
    const int n = FastFind(key);
    if (n > 0) return n;
    if (added) *added = true;
    return Append(key);
}

int NmxRefList::SortedPages() const {
    int n = 0;
    for (const Page &p : pages_) n += !p.sorted.empty();
    return n;
}

/* ---- The tables of one metafile -------------------------------------------------------- */

ClrColor NmxNormalizeColour(const ClrColor &colour) {
    // The table of colours compares raw bytes, so components that the model does not use must be
    // zero or equal colours would get separate entries.
    ClrColor c = {};
    c.model = colour.model;
    c.paletteType = colour.paletteType;
    // This is the number of bytes of comp that carry meaning. Two colours of model 5 that differ
    // only after the third byte become one entry. For a model not listed nothing is copied, so
    // only model and palette type tell such colours apart.
    int used = 0;
    switch (colour.model) {
    case 1: case 2: case 3: case 6: case 7: case 8: used = 4; break;
    case 4: case 5: used = 3; break;
    case 9: used = 1; break;
    default: break;
    }
    std::memcpy(c.comp, colour.comp, used);
    return c;
}

NmxRefTables::NmxRefTables() = default;

namespace {
// These four kinds share the procedures_ vector and a single numbering.
bool ProcedureKind(int kind) { return kind == 4 || (kind >= 11 && kind <= 13); }
}  // namespace

// For the procedure kinds this is the count of all procedures together, not of the kind asked for.
int NmxRefTables::GetCount(int kind) const {
    switch (kind) {
    case 2: return static_cast<int>(pages_.size());
    case 4: case 11: case 12: case 13: return static_cast<int>(procedures_.size());
    case 5: return static_cast<int>(bitmaps_.size());
    case 6: return static_cast<int>(arrowheads_.size());
    case 7: return static_cast<int>(fonts_.size());
    case 8: return static_cast<int>(blocks_.size());
    case 15: return outlines.GetCount();
    case 16: return outlineTypes.GetCount();
    case 17: return arrowPairs.GetCount();
    case 18: return screens.GetCount();
    case 19: return pens.GetCount();
    case 20: return dashes.GetCount();
    case 21: return colours.GetCount();
    default: return 0;
    }
}

const NmxRefTables::Page *NmxRefTables::GetPage(int number) const {
    return number >= 1 && number <= static_cast<int>(pages_.size()) ? &pages_[number - 1] : nullptr;
}
// The pointer leads into pages_, so it must not be kept across AddPage, which may move the pages.
NmxRefTables::Page *NmxRefTables::GetPage(int number) {
    return number >= 1 && number <= static_cast<int>(pages_.size()) ? &pages_[number - 1] : nullptr;
}
const NmxRefTables::Procedure *NmxRefTables::GetProcedure(int number) const {
    return number >= 1 && number <= static_cast<int>(procedures_.size()) ? &procedures_[number - 1] : nullptr;
}
const NmxRefTables::Resource *NmxRefTables::GetResource(int kind, int number) const {
    const std::vector<Resource> &v = kind == 5 ? bitmaps_ : arrowheads_;
    // Any kind other than 5 selects arrowheads_ above, so the kind has to be tested again here to
    // refuse the rest.
    return (kind == 5 || kind == 6) && number >= 1 && number <= static_cast<int>(v.size()) ? &v[number - 1] : nullptr;
}
const NmxRefTables::Font *NmxRefTables::GetFont(int number) const {
    return number >= 1 && number <= static_cast<int>(fonts_.size()) ? &fonts_[number - 1] : nullptr;
}
const NmxRefTables::Block *NmxRefTables::GetBlock(int number) const {
    return number >= 1 && number <= static_cast<int>(blocks_.size()) ? &blocks_[number - 1] : nullptr;
}

// Kinds 2 and 10 both address pages but read different fields, the chunk offset and the player
// value. A result of -1 stands for a missing entry as well as for an offset not yet set.
int32_t NmxRefTables::GetEntryValue(int kind, int number) const {
    if (kind == 2) { const Page *p = GetPage(number); return p ? p->chunkOffset : -1; }
    if (kind == 10) { const Page *p = GetPage(number); return p ? p->playerValue : -1; }
    if (ProcedureKind(kind)) { const Procedure *p = GetProcedure(number); return p ? p->chunkOffset : -1; }
    if (kind == 5 || kind == 6) { const Resource *r = GetResource(kind, number); return r ? r->chunkOffset : -1; }
    if (kind == 7) { const Font *f = GetFont(number); return f ? f->chunkOffset : -1; }
    if (kind == 8) { const Block *b = GetBlock(number); return b ? b->chunkOffset : -1; }
    return -1;
}

// The list belongs to the page or procedure, and the pointer is good only until another one is
// added to the same vector.
std::vector<NmxRefEntry> *NmxRefTables::GetEntryData(int kind, int number) {
    if (kind == 2) { Page *p = GetPage(number); return p ? &p->list : nullptr; }
    if (ProcedureKind(kind) && number >= 1 && number <= static_cast<int>(procedures_.size()))
        return &procedures_[number - 1].list;
    return nullptr;
}

std::vector<NmxRefEntry> *NmxRefTables::GetSubEntryData(int kind, int page, int number) {
    Page *p = GetPage(page);
    if (kind != 9 || !p || number < 1 || number > static_cast<int>(p->layers.size())) return nullptr;
    return &p->layers[number - 1].list;
}

// The value returned is the file offset of the entry's reference list, as stored by SetEntryList,
// or -1.
int32_t NmxRefTables::GetEntryNumber(int kind, int number) const {
    if (kind == 2) { const Page *p = GetPage(number); return p ? p->listOffset : -1; }
    if (ProcedureKind(kind)) { const Procedure *p = GetProcedure(number); return p ? p->listOffset : -1; }
    return -1;
}

int32_t NmxRefTables::GetSubEntryNumber(int kind, int page, int number) const {
    const Page *p = GetPage(page);
    if (kind != 9 || !p || number < 1 || number > static_cast<int>(p->layers.size())) return -1;
    return p->layers[number - 1].listOffset;
}

// A kind that has no list gives NMX_OUT_OF_RANGE, while a number without an entry gives 257.
int NmxRefTables::SetEntryList(int kind, int number, int32_t offset) {
    if (kind == 2) {
        Page *p = GetPage(number);
        if (!p) return 257;
        p->listOffset = offset;
        return NMX_OK;
    }
    if (!ProcedureKind(kind)) return NMX_OUT_OF_RANGE;
    if (number < 1 || number > static_cast<int>(procedures_.size())) return 257;
    procedures_[number - 1].listOffset = offset;
    return NMX_OK;
}

int NmxRefTables::SetSubEntryList(int kind, int page, int number, int32_t offset) {
    if (kind != 9) return NMX_OUT_OF_RANGE;
    Page *p = GetPage(page);
    if (!p || number < 1 || number > static_cast<int>(p->layers.size())) return 257;
    p->layers[number - 1].listOffset = offset;
    return NMX_OK;
}

// A wrong kind, an unknown number and a full list all give the same NMX_OUT_OF_RANGE.
int NmxRefTables::AddListEntry(int kind, int number, const NmxRefEntry &entry) {
    std::vector<NmxRefEntry> *list = GetEntryData(kind, number);
    if (!list || list->size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return NMX_OUT_OF_RANGE;
    list->push_back(entry);
    return NMX_OK;
}

int NmxRefTables::AddSubListEntry(int kind, int page, int number, const NmxRefEntry &entry) {
    std::vector<NmxRefEntry> *list = GetSubEntryData(kind, page, number);
    if (!list || list->size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return NMX_OUT_OF_RANGE;
    list->push_back(entry);
    return NMX_OK;
}

void NmxRefTables::ReleaseList(int kind, int number) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    if (std::vector<NmxRefEntry> *l = GetEntryData(kind, number)) std::vector<NmxRefEntry>().swap(*l);
}
void NmxRefTables::ReleaseSubList(int kind, int page, int number) {
    if (std::vector<NmxRefEntry> *l = GetSubEntryData(kind, page, number)) std::vector<NmxRefEntry>().swap(*l);
}

// Most kinds need an entry that exists already, but kind 2 creates the page it is given an offset
// for.
int NmxRefTables::SetChunkOffset(int kind, int number, int32_t offset) {
    switch (kind) {
    case 2:
        // Pages must arrive in order: with 3 pages only number 4 is accepted, so an existing
        // page's offset cannot be replaced here.
        if (number != static_cast<int>(pages_.size()) + 1) return 257;
        return AddPage(offset) == number ? NMX_OK : 257;
    case 4: case 11: case 12: case 13:
        if (number < 1 || number > static_cast<int>(procedures_.size())) return 257;
        procedures_[number - 1].chunkOffset = offset;
        return NMX_OK;
    case 5: case 6: {
        std::vector<Resource> &v = kind == 5 ? bitmaps_ : arrowheads_;
        if (number < 1 || number > static_cast<int>(v.size())) return 257;
        v[number - 1].chunkOffset = offset;
        return NMX_OK;
    }
    case 7:
        if (number < 1 || number > static_cast<int>(fonts_.size())) return 257;
        fonts_[number - 1].chunkOffset = offset;
        return NMX_OK;
    case 8:
        if (number < 1 || number > static_cast<int>(blocks_.size())) return 257;
        blocks_[number - 1].chunkOffset = offset;
        return NMX_OK;
    case 10: {
        Page *p = GetPage(number);
        if (!p) return 257;
        p->playerValue = offset;
        return NMX_OK;
    }
    case 15: case 18: case 19: case 20: case 21:
        // Kinds 15 to 21 map to slots 0 to 6. These offsets belong to a whole table, so number is
        // ignored. The four tables below also keep their own copy, and both must stay equal.
        tableOffsets_[kind - 15] = offset;
        if (kind == 15) outlines.chunkOffset = offset;
        if (kind == 19) pens.chunkOffset = offset;
        if (kind == 20) dashes.chunkOffset = offset;
        if (kind == 21) colours.chunkOffset = offset;
        return NMX_OK;
    default:
        return 257;
    }
}

int32_t NmxRefTables::TableChunkOffset(int kind) const {
    return kind >= 15 && kind <= 21 ? tableOffsets_[kind - 15] : -1;
}

int NmxRefTables::AddPage(int32_t chunkOffset) {
    if (pages_.size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return -1;
    Page p;
    p.chunkOffset = chunkOffset;
    pages_.push_back(std::move(p));
    return static_cast<int>(pages_.size());
}

int32_t NmxRefTables::GetLayerIndexOffset(int page) const {
    const Page *p = GetPage(page);
    return p ? p->layerIndexOffset : -1;
}

int NmxRefTables::SetLayerIndexOffset(int page, int32_t offset) {
    Page *p = GetPage(page);
    if (!p) return 257;
    // The offset can be set once; -1 marks it as unset, and a second call fails rather than
    // replace it.
    if (p->layerIndexOffset != -1) return NMX_WRITE_FAILED;
    p->layerIndexOffset = offset;
    return NMX_OK;
}

// Layers are matched by name within one page, and a null name counts as the empty one. A hit keeps
// the record offset given when the layer was first added, ignoring the new one.
int NmxRefTables::FindOrAddLayer(int page, const char *name, int32_t recordOffset) {
    Page *p = GetPage(page);
    if (!p) return -1;
    const std::string key = name ? name : "";
    for (size_t i = 0; i < p->layers.size(); ++i)
        if (p->layers[i].name == key) return static_cast<int>(i) + 1;
    if (p->layers.size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return -1;
    Layer l;
    l.recordOffset = recordOffset;
    l.name = key;
    p->layers.push_back(std::move(l));
    return static_cast<int>(p->layers.size());
}

namespace {
/* Plain find-or-add: searched from the last entry; a hit counts one use. */
template <class Entry, class Same, class Make>
int FindOrAppend(std::vector<Entry> &v, Same same, Make make) {
    // The test comes before the decrement, so the body runs from the last index down to 0 and not
    // at all for an empty vector, although i is unsigned.
    for (size_t i = v.size(); i-- > 0;)
        if (same(v[i])) {
            ++v[i].uses;
            return static_cast<int>(i) + 1;
        }
    if (v.size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return -1;
    Entry e = make();
    e.uses = 1;
    v.push_back(std::move(e));
    return static_cast<int>(v.size());
}
}  // namespace

// The value takes no part in the match: a repeated call with the same kind and keys but another
// value returns the first entry with its first value.
int NmxRefTables::FindOrAddProcedure(int kind, uint32_t objectKey, uint32_t key, uint32_t value) {
    return FindOrAppend(
        procedures_, [&](const Procedure &p) { return p.kind == kind && p.key == key && p.objectKey == objectKey; },
        [&] {
            Procedure p;
            p.kind = kind;
            p.objectKey = objectKey;
            p.key = key;
            p.value = value;
            return p;
        });
}

// Lens entries are never shared, so this appends directly and sets the use count itself. The block
// is copied, and the caller keeps its own. The number returned belongs to the numbering shared
// with the other procedures.
int NmxRefTables::AddLens(const void *block, uint32_t size) {
    if (procedures_.size() >= static_cast<size_t>(NMX_MAX_ENTRIES)) return -1;
    Procedure p;
    p.kind = 13;
    p.uses = 1;
    p.key = static_cast<uint32_t>(procedures_.size() + 1); /* every lens entry is its own */
    const uint8_t *b = static_cast<const uint8_t *>(block);
    p.block.assign(b, b + size);
    procedures_.push_back(std::move(p));
    return static_cast<int>(procedures_.size());
}

namespace {
// Both handle and object key must agree, so one handle used under two object keys makes two
// entries.
int FindOrAddResource(std::vector<NmxRefTables::Resource> &v, uint32_t handle, uint32_t objectKey) {
    return FindOrAppend(
        v, [&](const NmxRefTables::Resource &r) { return r.handle == handle && r.objectKey == objectKey; },
        [&] {
            NmxRefTables::Resource r;
            r.handle = handle;
            r.objectKey = objectKey;
            return r;
        });
}
}  // namespace

int NmxRefTables::FindOrAddBitmap(uint32_t handle, uint32_t objectKey) { return FindOrAddResource(bitmaps_, handle, objectKey); }
int NmxRefTables::FindOrAddArrowhead(uint32_t handle, uint32_t objectKey) {
    return FindOrAddResource(arrowheads_, handle, objectKey);
}

int NmxRefTables::FindOrAddFont(int face, uint32_t style) {
    return FindOrAppend(
        fonts_, [&](const Font &f) { return f.face == face && f.style == style; },
        [&] {
            Font f;
            f.face = face;
            f.style = style;
            return f;
        });
}

// The block id is not compared, so a hit keeps the id from the first call.
int NmxRefTables::FindOrAddBlock(int sourceKind, uint32_t key, uint32_t value, int16_t blockId) {
    // Drawing objects (17) match only drawing objects; the other sources match each other.
    return FindOrAppend(
        blocks_,
        [&](const Block &b) { return (b.sourceKind == 17) == (sourceKind == 17) && b.value == value && b.key == key; },
        [&] {
            Block b;
            b.sourceKind = sourceKind;
            b.key = key;
            b.value = value;
            b.blockId = blockId;
            return b;
        });
}

// Where use counts are wanted, uses runs parallel to the table, with uses[i] belonging to number i
// + 1. Appending to such a table by another route would break that pairing.
int NmxRefTables::CountedFind(NmxRefTable &table, const void *key, std::vector<int> *uses) {
    // Searched from the last entry towards the first.
    for (int i = table.GetCount(); i-- > 0;)
        if (NmxRefTable::Compare(table.ElementAt(i), key, table.ElementSize()) == 0) {
            if (uses) ++(*uses)[i];
            return i + 1;
        }
    const int n = table.Append(key);
    // Nothing is added to the counts when the table is full and n is -1, so the two stay the same
    // length.
    if (n > 0 && uses) uses->push_back(1);
    return n;
}

int NmxRefTables::FindOrAddScreen(const HalftoneScreen &screen) { return CountedFind(screens, &screen, &screenUses); }

int NmxRefTables::FindOrAddColour(const ClrColor &colour) {
    const ClrColor c = NmxNormalizeColour(colour);
    bool added = false;
    const int n = colours.FindOrAdd(&c, &added);
    // This test must come before added is looked at, because FindOrAdd reports added even when the
    // append failed.
    if (n < 1) return -1;
    // Colour numbers are handed out one after another, so one push per new colour keeps
    // colourUses[n - 1] in step with number n.
    if (added) colourUses.push_back(1); else ++colourUses[n - 1];
    return n;
}

// Splits the outline into its parts, finds or adds each in its own table, and then looks up the
// resulting set of six numbers. Outlines with equal parts therefore share one number. On failure
// it returns -1, but parts already added stay in their tables and their counts stay raised.
int NmxRefTables::FindOrAddOutline(const OutlineRecord &o) {
    NmxOutlineEntry e = {};
    // With flags 0 or bit 0 set, all six numbers stay 0, so every such outline shares a single
    // entry whatever its width or colour.
    if (o.flags != 0 && !(o.flags & 1)) {
        // The cap goes into the high four bits and the join into the low ones: cap 1 and join 2
        // give 1 x 16 | 2 = 18.
        const uint8_t type[2] = {static_cast<uint8_t>(o.flags),
                                 static_cast<uint8_t>((o.cap * 16u) | (o.join & 0xFFu))};
        e.type = static_cast<int16_t>(CountedFind(outlineTypes, type, nullptr));
        e.screen = static_cast<int16_t>(FindOrAddScreen(o.screen));
        e.colour = static_cast<int16_t>(FindOrAddColour(o.color));
        // Number 0 means no arrowhead at that end and is valid, so only negative numbers count as
        // failure here, unlike the final test, which wants at least 1.
        const int start = o.startArrow ? FindOrAddArrowhead(o.startArrow, 0) : 0;
        const int end = o.endArrow ? FindOrAddArrowhead(o.endArrow, 0) : 0;
        if (start < 0 || end < 0) return -1;
        const int16_t pair[2] = {static_cast<int16_t>(start), static_cast<int16_t>(end)};
        e.arrows = static_cast<int16_t>(CountedFind(arrowPairs, pair, nullptr));
        // The pen table matches raw bytes, so the entry starts zeroed and equal pens find each
        // other.
        NmxPenEntry pen = {};
        pen.width = o.width;
        pen.stretch = o.stretch;
        pen.angle = o.angle;
        // The values 1 and 2 are the same marks that NmxPutMatrix writes for the identity and for
        // a full matrix.
        pen.matrixKind = MtxIsIdentity(&o.transform) ? 1 : 2;
        const double m[6] = {o.transform.a, o.transform.b, o.transform.c, o.transform.d, o.transform.tx, o.transform.ty};
        std::memcpy(pen.transform, m, sizeof m);
        e.pen = static_cast<int16_t>(pens.FindOrAdd(&pen));
        // Undashed outlines keep this zeroed entry, so all of them refer to one dash entry with
        // count 0, and the dash number is still at least 1.
        NmxDashEntry dash = {};
        if (o.flags & OUTLINE_DASHED) {
            // The count is checked before the loop fills elements; a longer pattern is refused,
            // not shortened.
            if (o.dashCount > 10) return -1;
            dash.count = static_cast<int16_t>(o.dashCount);
            for (int i = 0; i < dash.count; ++i) dash.elements[i] = static_cast<int16_t>(o.dashes[i]);
        }
        e.dash = static_cast<int16_t>(dashes.FindOrAdd(&dash));
        // The results of the table lookups are tested together here, since a full table returns -1
        // and no outline entry may be stored with such a number.
        if (e.type < 1 || e.screen < 1 || e.colour < 1 || e.arrows < 1 || e.pen < 1 || e.dash < 1) return -1;
    }
    return outlines.FindOrAdd(&e);
}

// Returns the number of the first entry whose chunk offset is still -1, or 0 when none is left.
// Once SetChunkOffset has stored an offset for that entry, the next call moves on to the following
// one.
int NmxRefTables::FirstPending(int kind, int procedureKind) const {
    int n = 0;
    switch (kind) {
    case 4: case 11: case 12: case 13:
        for (const Procedure &p : procedures_) {
            // Every procedure is counted, also those the filter passes over, so n remains a valid
            // number in the shared numbering. With procedures of kinds 11, 13, 11 all pending,
            // asking for procedureKind 13 gives 2. The kind argument itself does not filter;
            // procedureKind 0 accepts all.
            ++n;
            if (p.chunkOffset == -1 && (!procedureKind || p.kind == procedureKind)) return n;
        }
        return 0;
    case 5: case 6:
        for (const Resource &r : kind == 5 ? bitmaps_ : arrowheads_) {
            ++n;
            if (r.chunkOffset == -1) return n;
        }
        return 0;
    case 7:
        for (const Font &f : fonts_) {
            ++n;
            if (f.chunkOffset == -1) return n;
        }
        return 0;
    case 8:
        for (const Block &b : blocks_) {
            ++n;
            if (b.chunkOffset == -1) return n;
        }
        return 0;
    default:
        return 0;
    }
}

// Outlines, their types, arrow pairs, pens and dashes keep no use counts, so their kinds give 0
// just as an unknown number does.
int NmxRefTables::Uses(int kind, int number) const {
    switch (kind) {
    case 21: return number >= 1 && number <= static_cast<int>(colourUses.size()) ? colourUses[number - 1] : 0;
    case 18: return number >= 1 && number <= static_cast<int>(screenUses.size()) ? screenUses[number - 1] : 0;
    case 4: case 11: case 12: case 13: { const Procedure *p = GetProcedure(number); return p ? p->uses : 0; }
    case 5: case 6: { const Resource *r = GetResource(kind, number); return r ? r->uses : 0; }
    case 7: { const Font *f = GetFont(number); return f ? f->uses : 0; }
    case 8: { const Block *b = GetBlock(number); return b ? b->uses : 0; }
    default: return 0;
    }
}
