/*
 * Records the colours, fonts and names a print job uses, in growable lists reached through memory
 * handles. The colour list starts with four fixed process entries and takes spot colours after
 * them; flags on the entries say what is printed and used, and PsResListSelectPlates derives the
 * plates from them. Fonts stay sorted, so one binary search serves lookup and insertion. A list
 * has to be unlocked before its block is resized and locked again before it is read, which is what
 * Locked and its Relock are for.
 */
#include "print/postscript/pslists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "print/job/job.h"

namespace {

const char kSource[] = "printman\\reslist";
const char kProgram[] = "Norva PostScript Engine";

// Returns 0 so that a function can report and fail in one return statement, whether it yields an
// int or a handle.
int Fail(int code, int line) {
    ErrorBox(code, kSource, line, kProgram, code == ERRBOX_NO_MEMORY);
    return 0;
}

/* A new zeroed block, locked; 0 (reported) when it cannot be had. */
MemHandle NewLocked(uint32_t size, void **address) {
    MemHandle handle = MemAlloc(0, 0, size);
    if (!handle) {
        Fail(ERRBOX_NO_MEMORY, __LINE__);
        return 0;
    }
    *address = MemLock(handle, 0);
    // On success the block goes back locked and the caller has to unlock it. If locking fails, the
    // block is freed here.
    if (!*address) {
        MemFree(handle);
        Fail(ERRBOX_NO_LOCK, __LINE__);
        return 0;
    }
    return handle;
}

// Leaves room for one entry more than asked: a request for 10 gets space for 11. The lists' own
// counters do not include the extra one.
uint32_t ColourListSize(int32_t entries) {
    return static_cast<uint32_t>(offsetof(PsColourList, entries) + sizeof(PsColourEntry) * (entries + 1));
}

uint32_t FontListSize(int32_t capacity) {
    return static_cast<uint32_t>(offsetof(PsFontList, entries) + sizeof(PsFontEntry) * (capacity + 1));
}

/* Locks a list for the length of a scope. */
template <typename T>
struct Locked {
    MemHandle handle;
    T *list;
    // A zero handle or a failed lock leaves list null, so users test list before reading through
    // it.
    explicit Locked(MemHandle h) : handle(h), list(h ? static_cast<T *>(MemLock(h, 0)) : nullptr) {}
    ~Locked() {
        if (list) MemUnlock(handle);
    }
    // Relock(0) only lets go, as a resize requires, and the destructor then has nothing to unlock.
    // Pointers taken under the earlier lock must be fetched again.
    void Relock(MemHandle h) {
        if (list) MemUnlock(handle);
        handle = h;
        list = h ? static_cast<T *>(MemLock(h, 0)) : nullptr;
    }
};

// Only the value at index 0 identifies a spot colour. Others, such as the one PsResListAddColour
// stores at index 2, play no part.
bool SameSpot(const ClrColor &a, const ClrColor &b) {
    return a.model == CLR_SPOT && b.model == CLR_SPOT && ClrGetShort(&a, 0) == ClrGetShort(&b, 0);
}

// Tells where the key belongs relative to the entry: -1 before it, 1 after it. Size decides first,
// then face, then the low 18 style bits; higher bits do not separate two fonts. A key of size 10
// against an entry of size 12 gives -1.
int CompareKeys(const PsFontEntry &e, const PsFontKey &k) {
    if (k.size != e.size) return k.size < e.size ? -1 : 1;
    if (k.faceId != e.faceId) return k.faceId < e.faceId ? -1 : 1;
    const uint32_t a = k.styleBits & 0x3FFFF, b = e.styleBits & 0x3FFFF;
    if (a != b) return a < b ? -1 : 1;
    return 0;
}

void StoreCode(PsFontEntry &e, uint16_t code) {
    // Runs before the room check, so a code already held does not mark the font full.
    for (int i = 0; i < e.codeCount; ++i)
        if (e.codes[i] == code) return;
    if (e.codeCount >= PS_FONT_MAX_CODES) {
        // No room for the code: the font is marked full, so its text is drawn as outlines
        // instead of through a downloaded font that would lack the character.
        e.flags |= PS_FONT_FULL;
        return;
    }
    e.codes[e.codeCount++] = code;
    e.flags |= PS_FONT_HAS_CODES;
    if (code > 32) e.flags |= PS_FONT_HAS_TEXT_CODES;
}

}  // namespace

MemHandle PsResListNewColours() {
    PsColourList *list = nullptr;
    const MemHandle handle = NewLocked(ColourListSize(10), reinterpret_cast<void **>(&list));
    if (!handle) return 0;
    std::memset(list, 0, ColourListSize(10));
    // Entry i stands for process ink i, with 100 in that component alone and its own angle. Other
    // functions index entries 0 to 3 directly, so these four must stay in front.
    static const double kAngles[4] = {15, 75, 0, 45};
    for (int i = 0; i < 4; ++i) {
        PsColourEntry &e = list->entries[i];
        e.angle = kAngles[i];
        e.colour.model = CLR_CMYK_PERCENT;
        e.colour.paletteType = 5;
        e.colour.comp[i] = 100;
    }
    list->count = 4;
    list->free = 6;
    MemUnlock(handle);
    return handle;
}

MemHandle PsResListGrowColours(MemHandle handle, int32_t capacity) {
    Locked<PsColourList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    // Read while the list is still locked, since the lock is given up for the resize. With 10
    // entries and a capacity of 20, free becomes 10.
    const int32_t count = lock.list->count;
    lock.Relock(0);
    MemHandle grown = MemReAlloc(handle, ColourListSize(capacity), 0);
    if (!grown) return Fail(ERRBOX_NO_MEMORY, __LINE__);
    lock.Relock(grown);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    lock.list->free = capacity - count;
    return grown;
}

int PsResListFindColour(MemHandle handle, const ClrColor *colour) {
    if (colour->model == CLR_REGISTRATION) return 1;
    Locked<PsColourList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    for (int32_t i = 0; i < lock.list->count; ++i) {
        const ClrColor &c = lock.list->entries[i].colour;
        if (SameSpot(c, *colour) || std::memcmp(&c, colour, sizeof c) == 0) return 1;
    }
    return 0;
}

int PsResListAddColour(MemHandle handle, const ClrColor *colour, PalContext *context, int *allProcess) {
    if (colour->model == CLR_REGISTRATION) return 1;
    if (!handle) return 0;
    ClrColor c = *colour;
    if (c.model == CLR_NONE) return 0;
    {
        Locked<PsColourList> lock(handle);
        if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
        ClrValidate(&c);
        // Process colours get no entry of their own. Each ink above zero flags one of the first
        // four entries: 0, 40, 100, 0 marks entries 1 and 2. Flags from earlier calls count too,
        // so several colours together can set allProcess.
        if (c.model != CLR_SPOT) {
            ClrColor cmyk = {};
            ClrConvertInContext(context, &cmyk, CLR_TARGET_OUTPUT_CMYK, &c);
            int printed = 0;
            for (int i = 0; i < 4; ++i) {
                if (cmyk.comp[i] > 0) lock.list->entries[i].flags |= PS_COLOUR_PRINTED | PS_COLOUR_USED;
                if (lock.list->entries[i].flags & PS_COLOUR_PRINTED) ++printed;
            }
            if (printed == 4 && allProcess) *allProcess = 1;
            return 1;
        }
        for (int32_t i = 0; i < lock.list->count; ++i)
            if (SameSpot(lock.list->entries[i].colour, c)) return 0;
        if (lock.list->free > 0) {
            PsColourEntry &e = lock.list->entries[lock.list->count];
            std::memset(&e, 0, sizeof e);
            e.colour = c;
            ClrSetShort(&e.colour, 2, 100);
            e.angle = 45;
            e.flags = PS_COLOUR_PRINTED | PS_COLOUR_USED;
            ++lock.list->count;
            --lock.list->free;
            return 1;
        }
    }
    // Full: grow by ten and add it then.
    PsColourList *list = static_cast<PsColourList *>(MemLock(handle, 0));
    if (!list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    // The scoped lock above has ended by now, as the resize needs the list unlocked. A full list
    // of 10 asks for room for 20.
    const int32_t capacity = list->count + 10;
    MemUnlock(handle);
    const MemHandle grown = PsResListGrowColours(handle, capacity);
    if (!grown) return 0;
    return PsResListAddColour(handle, colour, context, allProcess);
}

int PsResListMergeColours(PrintJobRecord *job, MemHandle from, MemHandle to) {
    Locked<PsColourList> lock(from);
    if (!lock.list) return 0;
    for (int32_t i = 0; i < lock.list->count; ++i) {
        const PsColourEntry e = lock.list->entries[i];
        if (e.flags & PS_COLOUR_PRINTED) PsResListAddColour(to, &e.colour, job ? job->colourContext : nullptr, nullptr);
    }
    return 1;
}

void PsResListMarkUsedColours(PrintJobRecord *job) {
    if (!job || !job->engineState) return;
    Locked<PsColourList> lock(job->engineState->colourList);
    if (!lock.list) return;
    for (int32_t i = 0; i < lock.list->count; ++i) {
        PsColourEntry &e = lock.list->entries[i];
        // Makes the used flag a copy of the printed one. Run after PsResListSelectPlates, this
        // would drop the used inks that were not selected.
        e.flags = (e.flags & ~PS_COLOUR_USED) | ((e.flags & PS_COLOUR_PRINTED) ? static_cast<uint32_t>(PS_COLOUR_USED) : 0u);
    }
}

int PsResListSelectPlates(PrintJobRecord *job) {
    PsJobState *state = job ? job->engineState : nullptr;
    const PrintLayout *layout = job ? static_cast<const PrintLayout *>(job->layout) : nullptr;
    if (!state || !layout) return 0;
    Locked<PsColourList> document(state->colourList);
    if (!document.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    // The printed flag is cleared and then set again for chosen plates only, while the used flag
    // names the candidates.
    for (int32_t i = 0; i < document.list->count; ++i) document.list->entries[i].flags &= ~PS_COLOUR_PRINTED;
    const int32_t listLength = std::max(job->lastPage - job->firstPage + 1, job->pageCount);
    int32_t count = 0;
    bool ok = true;
    PrintLayout walk = *layout;  // the job's own walk stays where it is
    walk.positionCounter = 0;
    PrintPosition position;
    while (PrintLayoutNextPosition(&walk, &position)) {
        if (position.index < 0 || !ok) continue;
        const PrintPageEntry *entry = position.index < listLength && job->pageList
                                          ? PrintFindPageEntry(job, job->pageList[position.index])
                                          : nullptr;
        if (!entry || !entry->colourList) {
            ok = false;
            continue;
        }
        for (int32_t i = 0; i < document.list->count; ++i) {
            PsColourEntry &e = document.list->entries[i];
            // A plate chosen for an earlier page is skipped, so count rises once a plate however
            // many pages use it.
            if (!(e.flags & PS_COLOUR_USED) || (e.flags & PS_COLOUR_PRINTED)) continue;
            if ((job->flags & PRINT_FLAG_ALL_PLATES) ||
                PsResListInkOnPage(job, entry->colourList, state->colourList, &e.colour, i)) {
                e.flags |= PS_COLOUR_PRINTED;
                ++count;
            }
        }
    }
    job->plateCount = count;
    return ok ? 1 : 0;
}

int PsColourListHasSpots(const PsColourList *list) { return list && list->count > 4; }

int PsResListInkOnPage(PrintJobRecord *job, MemHandle pageHandle, MemHandle documentHandle, const ClrColor *colour,
                       int index) {
    if (colour->model == CLR_REGISTRATION) return 1;
    const bool processOnly = (job->printOptions & (1u << 11)) != 0;
    // Option bit 11 suppresses spot plates. Without it, a spot still needs an entry in the page's
    // own list.
    if (colour->model == CLR_SPOT) return !processOnly && PsResListFindColour(pageHandle, colour);
    if (index < 0 || index > 3) return 0;
    Locked<PsColourList> page(pageHandle);
    if (!page.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    if (page.list->entries[index].flags & PS_COLOUR_PRINTED) return 1;
    // With spot plates suppressed, a page that has spots counts for any process ink the document
    // uses, even if the page's own entry is not flagged.
    if (PsColourListHasSpots(page.list) && processOnly) {
        Locked<PsColourList> document(documentHandle);
        return document.list && (document.list->entries[index].flags & PS_COLOUR_USED) != 0;
    }
    return 0;
}

int32_t PsGetMaxScreenFrequency(PrintJobRecord *job) {
    if (!job || !job->engineState) return 0;
    Locked<PsColourList> lock(job->engineState->colourList);
    if (!lock.list) return 0;
    double most = 0;
    for (int32_t i = 0; i < lock.list->count; ++i)
        if (lock.list->entries[i].frequency > most) most = lock.list->entries[i].frequency;
    // Rounds to the nearest whole number: 52.5 gives 53 and 59.4 gives 59.
    return static_cast<int32_t>(std::floor(most + 0.5));
}

MemHandle PsResListNewFonts() {
    PsFontList *list = nullptr;
    const MemHandle handle = NewLocked(FontListSize(25), reinterpret_cast<void **>(&list));
    if (!handle) return 0;
    list->capacity = 25;
    list->count = 0;
    MemUnlock(handle);
    return handle;
}

int PsResListFindFont(const PsFontList *list, const PsFontKey *key, int32_t *position) {
    // Needs the list sorted by CompareKeys. On a miss, position is where the key must go in: with
    // sizes 8, 10 and 12, a key of size 11 tries entry 1, then entry 2, and ends with low at 2. An
    // empty list gives 0.
    int32_t low = 0, high = list->count - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int order = CompareKeys(list->entries[middle], *key);
        if (order == 0) {
            *position = middle;
            return 1;
        }
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    *position = low;
    return 0;
}

// Looks only at earlier entries, so a walk over the list can take each pair of dscStatus and
// faceName once.
bool PsResListFirstFace(const PsFontList *list, int32_t at) {
    for (int32_t k = 0; k < at; ++k)
        if (list->entries[k].dscStatus == list->entries[at].dscStatus &&
            std::strcmp(list->entries[k].faceName, list->entries[at].faceName) == 0)
            return false;
    return true;
}

int PsResListAddFont(MemHandle handle, const PsFontKey *key, uint16_t code, int plainText, int substituted,
                     const char *faceName) {
    Locked<PsFontList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    int32_t at = 0;
    if (PsResListFindFont(lock.list, key, &at)) {
        // The entry keeps its face name and substituted state from the first call; plainText can
        // only be switched on.
        PsFontEntry &e = lock.list->entries[at];
        StoreCode(e, code);
        if (!e.plainText && plainText) e.plainText = 1;
        return 1;
    }
    if (lock.list->count >= lock.list->capacity) {
        // Read before the lock is dropped. The position in at stays right across the resize,
        // because it is an index and not a pointer.
        const int32_t capacity = lock.list->capacity + 25;
        lock.Relock(0);
        const MemHandle grown = MemReAlloc(handle, FontListSize(capacity), 0);
        if (!grown) return Fail(ERRBOX_NO_RESIZE, __LINE__);
        lock.Relock(handle);
        if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
        lock.list->capacity = capacity;
    }
    PsFontList *list = lock.list;
    // Opens a gap at the found position, which keeps the order the binary search relies on. With 3
    // entries and at = 1, two entries move up.
    std::memmove(&list->entries[at + 1], &list->entries[at], sizeof(PsFontEntry) * (list->count - at));
    PsFontEntry &e = list->entries[at];
    // The slot may still hold the bytes of the entry that moved up, and StoreCode counts on
    // codeCount being 0.
    std::memset(&e, 0, sizeof e);
    e.faceId = key->faceId;
    e.size = key->size;
    e.styleBits = key->styleBits;
    e.substituted = substituted;
    if (substituted && faceName) lstrcpynA(e.faceName, faceName, sizeof e.faceName);
    StoreCode(e, code);
    e.plainText = plainText;
    ++list->count;
    return 1;
}

MemHandle PsResListNewNames() {
    PsNameList *list = nullptr;
    const MemHandle handle = NewLocked(sizeof(PsNameList), reinterpret_cast<void **>(&list));
    if (!handle) return 0;
    // PsResListGrowNames reads these three fields, so they must be set before it runs. It takes
    // its own lock, hence the unlock first.
    list->count = 0;
    list->free = 0;
    list->names = nullptr;
    MemUnlock(handle);
    if (!PsResListGrowNames(handle, 5)) {
        MemFree(handle);
        return 0;
    }
    return handle;
}

int PsResListGrowNames(MemHandle handle, int32_t total) {
    Locked<PsNameList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    PsNameList *list = lock.list;
    if (total < list->count) total = list->count;
    // The new set is built completely before the old one is touched, so running out of memory
    // leaves the list as it was. Free slots get buffers too, which lets PsResListAddName copy
    // straight into one.
    char **names = static_cast<char **>(std::calloc(static_cast<size_t>(total), sizeof(char *)));
    if (!names) return Fail(ERRBOX_NO_MEMORY, __LINE__);
    for (int32_t i = 0; i < total; ++i) {
        names[i] = static_cast<char *>(std::calloc(1, MAX_PATH));
        if (!names[i]) {
            for (int32_t k = 0; k < i; ++k) std::free(names[k]);
            std::free(names);
            return Fail(ERRBOX_NO_MEMORY, __LINE__);
        }
        if (i < list->count) std::memcpy(names[i], list->names[i], MAX_PATH);
    }
    for (int32_t i = 0; i < list->count + list->free; ++i) std::free(list->names[i]);
    std::free(list->names);
    list->names = names;
    list->free = total - list->count;
    return 1;
}

int PsResListHasName(MemHandle handle, const char *name) {
    Locked<PsNameList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    for (int32_t i = 0; i < lock.list->count; ++i)
        if (std::strcmp(lock.list->names[i], name) == 0) return 1;
    return 0;
}

int PsResListAddName(MemHandle handle, const char *name) {
    if (!name || PsResListHasName(handle, name)) return 0;
    {
        Locked<PsNameList> lock(handle);
        if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
        if (lock.list->free == 0) {
            const int32_t total = lock.list->count + 5;
            lock.Relock(0);
            if (!PsResListGrowNames(handle, total)) return 0;
        }
    }
    Locked<PsNameList> lock(handle);
    if (!lock.list) return Fail(ERRBOX_NO_LOCK, __LINE__);
    lstrcpynA(lock.list->names[lock.list->count], name, MAX_PATH);
    ++lock.list->count;
    --lock.list->free;
    return 1;
}

void PsResListFreeNames(MemHandle handle) {
    if (!handle) return;
    if (PsNameList *list = static_cast<PsNameList *>(MemLock(handle, 0))) {
        // The strings and their array live on the heap outside the block, so freeing the handle
        // alone would leave them behind. Unused slots have buffers as well, hence count + free.
        for (int32_t i = 0; i < list->count + list->free; ++i) std::free(list->names[i]);
        std::free(list->names);
        MemUnlock(handle);
    }
    MemFree(handle);
}
