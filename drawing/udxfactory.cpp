// The makers of drivers and filters, filled in by the modules that build them.
#include "drawing/udxfactory.h"

#include <new>

namespace {

// Keeps the function pointers from which a drawing context's chain is built, indexed by device
// type or filter kind, with slot 0 unused. Modules register their makers first; UdxMakeDriver and
// UdxMakeFilter look them up when a context is made or a filter is pushed. A missing driver gives
// null, while a missing filter gives a pass-through. The tables are shared by all contexts, so a
// change affects only devices made after it.
UdxDriverMaker g_drivers[UDX_DEV_TYPE_LIMIT];
UdxMiterSource g_miterSources[UDX_DEV_TYPE_LIMIT];
UdxFilterMaker g_filters[UDX_FILTER_KIND_COUNT];
UdxMetafilePlayer g_player = nullptr;
// These three handle region lists whose layout only the registering module knows. They are null
// until it registers, and the wrappers at the end test for that.
void *(*g_takeRegions)(UdxDevice *);
UdxRegionListProc g_copyRegions;
void (*g_freeRegions)(void *);

// A filter kind whose module is not in place: passes everything on, and answers the
// kind's own search so that the drawing context can find and remove it.
class MarkedFilter : public UdxPassThroughFilter {
public:
    MarkedFilter(int kind, UdxFront *owner, UdxDevice *next) : UdxPassThroughFilter(owner, next), kind_(kind) {}
    int Kind() const { return kind_; }
    UdxDevice *FindClipFilter() override { return kind_ == UDX_FILTER_CLIP ? this : UdxDevice::FindClipFilter(); }
    UdxDevice *FindTintFilter() override { return kind_ == UDX_FILTER_TINT ? this : UdxDevice::FindTintFilter(); }
    // Transform and mapping filters answer the same search, so pushes of the two kinds have to be
    // popped in reverse order.
    UdxDevice *FindTransformFilter() override {
        return kind_ == UDX_FILTER_TRANSFORM || kind_ == UDX_FILTER_MAPPING ? this : UdxDevice::FindTransformFilter();
    }

private:
    int kind_;
};

}  // namespace

// Null comes back both for a slot that was empty and for a type out of range, which is not stored.
UdxDriverMaker UdxRegisterDriver(int type, UdxDriverMaker maker) {
    if (type <= 0 || type >= UDX_DEV_TYPE_LIMIT) return nullptr;
    UdxDriverMaker previous = g_drivers[type];
    g_drivers[type] = maker;
    return previous;
}

UdxMiterSource UdxRegisterMiterSource(int type, UdxMiterSource source) {
    if (type <= 0 || type >= UDX_DEV_TYPE_LIMIT) return nullptr;
    UdxMiterSource previous = g_miterSources[type];
    g_miterSources[type] = source;
    return previous;
}

UdxMiterSource UdxGetMiterSource(int type) {
    return type > 0 && type < UDX_DEV_TYPE_LIMIT ? g_miterSources[type] : nullptr;
}

UdxFilterMaker UdxRegisterFilter(int kind, UdxFilterMaker maker) {
    if (kind <= 0 || kind >= UDX_FILTER_KIND_COUNT) return nullptr;
    UdxFilterMaker previous = g_filters[kind];
    g_filters[kind] = maker;
    return previous;
}

namespace {

/* Registers each row's maker where none is registered, and marks the rows it registered. */
template <class Row, class Maker>
void StartRows(Row *rows, int count, Maker (*reg)(int, Maker), int Row::*number) {
    for (int i = 0; i < count; ++i) {
        // Registering is also how the slot is read: the row's maker goes in first, and a maker
        // that was there before is put back.
        Maker previous = reg(rows[i].*number, rows[i].maker);
        rows[i].registered = previous == nullptr;
        if (previous) reg(rows[i].*number, previous);
    }
}

/* Takes back the makers the rows registered that are still in place. */
template <class Row, class Maker>
void StopRows(Row *rows, int count, Maker (*reg)(int, Maker), int Row::*number) {
    for (int i = 0; i < count; ++i) {
        if (!rows[i].registered) continue;
        // Storing null shows what the slot held. If maker B has replaced the row's maker A, B
        // comes back here, differs from A and is restored.
        Maker current = reg(rows[i].*number, nullptr);
        if (current != rows[i].maker) reg(rows[i].*number, current);
        // A second stop finds the mark cleared and skips the row.
        rows[i].registered = false;
    }
}

}  // namespace

void UdxStartDriverRows(UdxDriverRow *rows, int count) {
    StartRows(rows, count, UdxRegisterDriver, &UdxDriverRow::type);
}

void UdxStopDriverRows(UdxDriverRow *rows, int count) { StopRows(rows, count, UdxRegisterDriver, &UdxDriverRow::type); }

void UdxStartFilterRows(UdxFilterRow *rows, int count) {
    StartRows(rows, count, UdxRegisterFilter, &UdxFilterRow::kind);
}

void UdxStopFilterRows(UdxFilterRow *rows, int count) { StopRows(rows, count, UdxRegisterFilter, &UdxFilterRow::kind); }

UdxMetafilePlayer UdxRegisterMetafilePlayer(UdxMetafilePlayer player) {
    UdxMetafilePlayer previous = g_player;
    g_player = player;
    return previous;
}

UdxMetafilePlayer UdxGetMetafilePlayer(void) { return g_player; }

UdxDevice *UdxMakeDriver(int type, UdxFront *owner, void *deviceData) {
    if (type <= 0 || type >= UDX_DEV_TYPE_LIMIT || !g_drivers[type]) return nullptr;
    return g_drivers[type](owner, deviceData);
}

UdxDevice *UdxMakeFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    if (kind <= 0 || kind >= UDX_FILTER_KIND_COUNT || !next) return nullptr;
    if (g_filters[kind]) {
        // Makers can read the arguments without a null test. The record lives only for this call,
        // so a maker must copy what it needs.
        const UdxFilterArgs none = {};
        return g_filters[kind](kind, owner, next, args ? args : &none);
    }
    return new (std::nothrow) MarkedFilter(kind, owner, next);
}

// The cast gives null for a null pointer or another class, and 0 is free as the answer because
// kinds start at 1.
int UdxMarkedFilterKind(const UdxDevice *device) {
    const MarkedFilter *marked = dynamic_cast<const MarkedFilter *>(device);
    return marked ? marked->Kind() : 0;
}

void UdxRegisterRegionLists(void *(*take)(UdxDevice *), UdxRegionListProc copy, void (*release)(void *)) {
    g_takeRegions = take;
    g_copyRegions = copy;
    g_freeRegions = release;
}

void *UdxTakeRecordedRegions(UdxDevice *recordingFilter) {
    return g_takeRegions && recordingFilter ? g_takeRegions(recordingFilter) : nullptr;
}

void *UdxCopyRegionList(void *list) { return g_copyRegions && list ? g_copyRegions(list) : nullptr; }

// Null is accepted, so EndRecording can pass on a list that was never recorded.
void UdxFreeRegionList(void *list) {
    if (g_freeRegions && list) g_freeRegions(list);
}
