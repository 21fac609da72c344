// Intern lists, data caches and the start and stop of the fill and outline library.
#include "fills/wrclist.h"

#include <cstring>
#include <vector>

#include "classlib/core/clscore.h"
#include "base/base.h"
#include "fills/arrfile.h"
#include "fills/dashlib.h"

// Keeps one shared object per distinct fill or outline and one memory block per distinct content,
// and starts and stops the library around them. A new object goes through Intern, which lists it
// or folds it into an equal one; data blocks go through InternData in the same way. The first
// InitFillOutlineLibrary sets up the shared state, and the last ExitFillOutlineLibrary frees the
// blocks in both caches, so no cached handle may be used after it. The arrowhead and dash
// libraries have a flag of their own, apart from the use count.
IMPLEMENT_SERIAL(WRCOutlineList, CObject, 1)
IMPLEMENT_SERIAL(WRCFillList, CObject, 1)

namespace {

/* ---- Data caches ---- */

std::vector<uint32_t> &OutlineCache() {
    static std::vector<uint32_t> cache;
    return cache;
}

std::vector<uint32_t> &FillCache() {
    static std::vector<uint32_t> cache;
    return cache;
}

// Compares the sizes first, then the bytes under lock. A size of 0 never matches, so such a block
// gets a cache entry of its own. Each block is unlocked only if its own lock succeeded.
bool SameBytes(uint32_t a, uint32_t b) {
    const uint32_t size = MemGetSize(a);
    if (size == 0 || size != MemGetSize(b)) return false;
    const void *pa = MemLock(a, 0);
    const void *pb = MemLock(b, 0);
    const bool same = pa != nullptr && pb != nullptr && std::memcmp(pa, pb, size) == 0;
    if (pa != nullptr) MemUnlock(a);
    if (pb != nullptr) MemUnlock(b);
    return same;
}

uint32_t InternData(std::vector<uint32_t> &cache, uint32_t handle) {
    if (handle == 0) return 0;
    // The whole cache is searched by handle first: a cached handle passed in again would otherwise
    // match its own bytes, be freed and be returned dead.
    for (uint32_t entry : cache)
        if (entry == handle) return handle;
    for (uint32_t entry : cache) {
        if (SameBytes(entry, handle)) {
            MemFree(handle);
            return entry;
        }
    }
    cache.push_back(handle);
    return handle;
}

void EmptyCache(std::vector<uint32_t> &cache) {
    for (uint32_t entry : cache) MemFree(entry);
    cache.clear();
}

/* ---- Library state ---- */

struct LibraryState {
    ClrUIContext *colorContext = nullptr;
    FillUIContext *dialogContext = nullptr;
    int useCount = 0;
    bool outlineLibrariesLoaded = false;
    int lateReleases = 0;
    const FillDialogHooks *hooks = nullptr;
    // Set only when this library's own UtilLibInit succeeded, so that the last stop pairs it with
    // one UtilLibTerm.
    bool heldBaseServices = false;
};

LibraryState &State() {
    static LibraryState state;
    return state;
}

}  // namespace

/* ---- Lists ------------------------------------------------------------------------- */

template <class Item>
WRCListOf<Item>::WRCListOf() : m_items(10), m_ownsItems(1), m_count(0) {}

template <class Item>
WRCListOf<Item>::~WRCListOf() {
    if (m_ownsItems) RemoveAll(1);
}

template <class Item>
Item *WRCListOf<Item>::Intern(Item *object) {
    if (object == nullptr) return nullptr;
    for (POSITION pos = m_items.GetHeadPosition(); pos != nullptr;) {
        auto *item = static_cast<Item *>(m_items.GetNext(pos));
        // Identity is tested before equality: a listed object passed in again would otherwise have
        // its count doubled and then be deleted.
        if (item == object) return item;
        if (item->Equal(object)) {
            // The listed object takes over the duplicate's handles: counts 3 and 1 become 4. The
            // caller must go on with the returned pointer, since its own is deleted.
            item->m_refCount += object->m_refCount;
            delete object;
            return item;
        }
    }
    m_items.AddTail(object);
    ++m_count;
    return object;
}

template <class Item>
Item *WRCListOf<Item>::Remove(Item *object, int32_t destroy) {
    POSITION pos = m_items.Find(object);
    if (pos == nullptr) return nullptr;
    m_items.RemoveAt(pos);
    --m_count;
    if (destroy) {
        delete object;
        return nullptr;
    }
    return object;
}

template <class Item>
int32_t WRCListOf<Item>::RemoveAll(int32_t destroy) {
    while (!m_items.IsEmpty()) {
        CObject *item = m_items.RemoveHead();
        if (destroy) delete item;
    }
    m_count = 0;
    return 1;
}

template <class Item>
bool WRCListOf<Item>::Contains(const Item *object) const {
    return m_items.Find(const_cast<Item *>(object)) != nullptr;
}

template <class Item>
void WRCListOf<Item>::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_ownsItems);
    } else {
        LONG owns = 0;
        ar >> owns;
        m_ownsItems = owns;
    }
    m_items.Serialize(ar);
    // The count is not archived; it is taken from the list after its items are read.
    m_count = static_cast<int32_t>(m_items.GetCount());
}

// The member definitions are in this source file, so both instantiations are made here for other
// files to link against.
template class WRCListOf<WRefCountOutline>;
template class WRCListOf<WRefCountFill>;

WRCOutlineList *GlobalOutlineList() {
    static WRCOutlineList list;
    return &list;
}

WRCFillList *GlobalFillList() {
    static WRCFillList list;
    return &list;
}

uint32_t InternOutlineData(uint32_t handle) { return InternData(OutlineCache(), handle); }
uint32_t InternFillData(uint32_t handle) { return InternData(FillCache(), handle); }
int OutlineDataCacheCount() { return static_cast<int>(OutlineCache().size()); }
int FillDataCacheCount() { return static_cast<int>(FillCache().size()); }

/* ---- Library ----------------------------------------------------------------------- */

const FillDialogHooks *FillSetDialogHooks(const FillDialogHooks *hooks) {
    const FillDialogHooks *previous = State().hooks;
    // The pointer is kept, not a copy, so the table must live as long as it is installed.
    State().hooks = hooks;
    return previous;
}

const FillDialogHooks *FillGetDialogHooks() { return State().hooks; }

int InitFillOutlineLibrary(ClrUIContext *colorContext, FillUIContext *fillContext) {
    LibraryState &s = State();
    if (s.useCount == 0) {
        // The drawing library is started by whoever draws (the drawing interface and
        // its callers): started here it would also hold the font manager for every
        // text environment, which must be able to run without it.
        if (s.hooks != nullptr && s.hooks->start != nullptr) s.hooks->start(&colorContext, &fillContext);
        // A colour context comes with the base services (the memory manager the handles'
        // owners keep their lists in): without one the library holds them itself.
        s.heldBaseServices = colorContext == nullptr && UtilLibInit() != 0;
        // Stored after the start entry has run, since that may have replaced either pointer. Later
        // starts only raise the count, and the contexts they pass are ignored.
        s.colorContext = colorContext;
        s.dialogContext = fillContext;
    }
    ++s.useCount;
    return 1;
}

int InitFillOutlineDefaults() { return InitFillOutlineLibrary(nullptr, nullptr); }

void ExitFillOutlineLibrary() {
    LibraryState &s = State();
    if (s.useCount <= 0) return;
    if (s.useCount == 1) {
        // The cached blocks go first, while the dialogs and any base services held here are still
        // up.
        EmptyCache(FillCache());
        EmptyCache(OutlineCache());
        if (s.hooks != nullptr && s.hooks->stop != nullptr) s.hooks->stop();
        if (s.heldBaseServices) UtilLibTerm();
        s.heldBaseServices = false;
        s.dialogContext = nullptr;
        s.colorContext = nullptr;
    }
    // Lowered last: a handle released from within the stop entry still finds a count of 1 and is
    // not counted as late.
    --s.useCount;
}

int FillOutlineUseCount() { return State().useCount; }
int FillOutlineLateReleases() { return State().lateReleases; }

void CountLateRelease() {
    if (State().useCount == 0) ++State().lateReleases;
}

ClrUIContext *FillLibraryColorContext() { return State().colorContext; }
FillUIContext *FillLibraryDialogContext() { return State().dialogContext; }

int32_t EnsureOutlineLibraries() {
    LibraryState &s = State();
    if (s.outlineLibrariesLoaded) return 0;
    LoadArrowheadLibrary();
    DashLibLoad();
    s.outlineLibrariesLoaded = true;
    return 1;
}

void UnloadOutlineLibraries() {
    LibraryState &s = State();
    if (!s.outlineLibrariesLoaded) return;
    // Released in the reverse order of loading; the cleared flag lets EnsureOutlineLibraries load
    // both again.
    DashLibFree();
    ReleaseArrowheadLibrary();
    s.outlineLibrariesLoaded = false;
}
