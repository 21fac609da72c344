// Intern lists, data caches and the start and stop of the fill and outline library.
#include "fills/wrclist.h"
#include "fills/txrlib.h"

#include <cstring>
#include <new>
#include <vector>

#include "classlib/classlib.h"
#include "fills/clrui.h"
#include "base/base.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "ui/ui.h"
#include "fills/arrfile.h"
#include "fills/dashlib.h"
#include "fills/fillpage.h"
#include "fills/outlinepen.h"
#include "fills/ffmarkers.h"
#include "fills/patlib.h"
#include "fills/tiles.h"
#include "fills/vecpat.h"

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
    char applicationName[10] = "Tessivane";
    bool createdColorContext = false;
    bool createdDialogContext = false;
    ClrUIContext *colorContext = nullptr;
    FillUIContext *dialogContext = nullptr;
    int useCount = 0;
    bool outlineLibrariesLoaded = false;
    bool dialogResourcesStarted = false;
    bool startedOnce = false;
    int contextCount = 0;
    uint32_t bitmapSet = 0;
    int lateReleases = 0;
    int dialogResourceCount = 0;
    uint32_t dialogBitmapSet = 0;
};

LibraryState &State() {
    static LibraryState state;
    return state;
}

/* The fountain dialog's custom-markers window class. */
int RegisterMarkers(bool registering) {
    if (registering) return MarkersRegisterClass();
    MarkersUnregisterClass();
    return 1;
}
FillMarkersRegisterProc g_markersProc = RegisterMarkers;

HINSTANCE ModuleInstance() {
    HINSTANCE module = UtilGetResourceModule();
    return module != nullptr ? module : GetModuleHandleA(nullptr);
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
        if (item == object) return item;
        if (item->Equal(object)) {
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
    m_count = static_cast<int32_t>(m_items.GetCount());
}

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

int InitFillOutlineLibrary(ClrUIContext *colorContext, FillUIContext *fillContext) {
    LibraryState &s = State();
    if (s.useCount == 0) {
        // The drawing library is started by whoever draws (the drawing interface and
        // its callers): started here it would also hold the font manager for every
        // text environment, which must be able to run without it.
        if (colorContext == nullptr) {
            char ini[MAX_PATH] = "";
            CfgGetAppIniPath(ini, sizeof ini);
            colorContext = ClrUICreate(ini, 0, 5, 0);
            s.createdColorContext = colorContext != nullptr;
        }
        s.colorContext = colorContext;
        if (fillContext == nullptr) {
            fillContext = CreateFillUIContext(colorContext);
            s.createdDialogContext = fillContext != nullptr;
        }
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
        EmptyCache(FillCache());
        EmptyCache(OutlineCache());
        if (s.createdDialogContext) DestroyFillUIContext(s.dialogContext);
        if (s.createdColorContext) ClrUIDestroy(s.colorContext);
        s.createdDialogContext = false;
        s.createdColorContext = false;
        s.dialogContext = nullptr;
        s.colorContext = nullptr;
        // The once-only start made by the first pattern or texture edit ends here.
        if (s.startedOnce) {
            StopFillDialogResources();
            s.startedOnce = false;
        }
    }
    --s.useCount;
}

int FillOutlineUseCount() { return State().useCount; }
int FillOutlineLateReleases() { return State().lateReleases; }

void CountLateRelease() {
    if (State().useCount == 0) ++State().lateReleases;
}

ClrUIContext *FillLibraryColorContext() { return State().colorContext; }
FillUIContext *FillLibraryDialogContext() { return State().dialogContext; }

FillUIContext *CreateFillUIContext(ClrUIContext *colorContext) {
    auto *context = new (std::nothrow) FillUIContext;
    if (context == nullptr) return nullptr;
    std::memset(context, 0, sizeof *context);
    LibraryState &s = State();
    if (s.contextCount == 0) s.bitmapSet = Ui3DInit(ModuleInstance());
    ++s.contextCount;
    context->colorContext = colorContext;
    context->constrainAngle = 15000000;
    context->defaultSteps = 50;
    context->maxSteps = 256;
    context->widthUnit = 1;
    std::memcpy(context->applicationName, s.applicationName, sizeof s.applicationName);
    context->bitmapSet = s.bitmapSet;
    context->cursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(22529));
    return context;
}

void DestroyFillUIContext(FillUIContext *context) {
    LibraryState &s = State();
    if (context != nullptr) {
        ReleaseFillDialogStates(context);
        if (context->workBlock != 0) MemFree(context->workBlock);
        delete context;
    }
    if (s.contextCount <= 0) return;
    if (s.contextCount == 1) {
        UnloadOutlineLibraries();
        UnloadFillDialogResources();
        VecPatSessionEnd();
        Ui3DTerm(s.bitmapSet);
        s.bitmapSet = 0;
    }
    --s.contextCount;
}

int FillUIContextCount() { return State().contextCount; }

int32_t EnsureOutlineLibraries() {
    LibraryState &s = State();
    if (s.outlineLibrariesLoaded) return 0;
    LoadArrowheadLibrary();
    DashLibLoad();
    const int32_t result = PenGlyphsLoad();
    s.outlineLibrariesLoaded = true;
    return result;
}

void UnloadOutlineLibraries() {
    LibraryState &s = State();
    if (!s.outlineLibrariesLoaded) return;
    PenGlyphsFree();
    DashLibFree();
    ReleaseArrowheadLibrary();
    s.outlineLibrariesLoaded = false;
}

void EnsureFillDialogResources() {
    LibraryState &s = State();
    if (s.dialogResourcesStarted) return;
    s.dialogResourcesStarted = true;
    PatLibOpen();
    StartFillDialogResources();
}

void UnloadFillDialogResources() {
    LibraryState &s = State();
    if (!s.dialogResourcesStarted) return;
    s.dialogResourcesStarted = false;
    PatLibClose();
    StopFillDialogResources();
}

FillMarkersRegisterProc SetFillMarkersRegisterProc(FillMarkersRegisterProc proc) {
    FillMarkersRegisterProc old = g_markersProc;
    g_markersProc = proc != nullptr ? proc : RegisterMarkers;
    return old;
}

int32_t StartFillDialogResources() {
    LibraryState &s = State();
    if (s.dialogResourceCount > 0) {
        ++s.dialogResourceCount;
        return 1;
    }
    s.dialogResourceCount = 1;
    MemInit();
    UiKitInstall();
    if (UtilLibInit()) {
        NumboxRegisterClass();
        s.dialogBitmapSet = Ui3DInit(ModuleInstance());
        if (s.dialogBitmapSet == 0) {
            UtilLibTerm();
            NumboxUnregisterClass();
        } else if (!g_markersProc(true)) {
            // Nothing stays started when the markers class cannot be had.
            Ui3DTerm(s.dialogBitmapSet);
            s.dialogBitmapSet = 0;
            UtilLibTerm();
            NumboxUnregisterClass();
        } else {
            // Quiet: a missing styles file is told when a texture is asked for, not at
            // every start of the dialogs.
            TxrLibInitQuiet();
            TileSetupPaths();
            return 1;
        }
    }
    MemTerm();
    s.dialogResourceCount = 0;
    return 0;
}

void StopFillDialogResources() {
    LibraryState &s = State();
    if (s.dialogResourceCount <= 0) return;
    if (s.dialogResourceCount == 1) {
        Ui3DTerm(s.dialogBitmapSet);
        s.dialogBitmapSet = 0;
        UtilLibTerm();
        NumboxUnregisterClass();
        MemTerm();
        g_markersProc(false);
    }
    --s.dialogResourceCount;
}

int FillDialogResourceCount() { return State().dialogResourceCount; }

void StartFillDialogResourcesOnce() {
    LibraryState &s = State();
    if (s.startedOnce) return;
    if (StartFillDialogResources()) s.startedOnce = true;
}
