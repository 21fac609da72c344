/* Interning of fill and outline records behind reference-counted handles. */
#include "fillhandle.h"

#include <cstring>
#include <new>
#include <vector>

struct FillShared {
    FillRecord record;
    int refs;
};
struct OutlineShared {
    OutlineRecord record;
    int refs;
};

namespace {

int g_useCount = 0;
int g_lateReleases = 0;
int g_liveFills = 0;
int g_liveOutlines = 0;
std::vector<FillShared *> g_fills;
std::vector<OutlineShared *> g_outlines;

template <class Shared, class Record>
Shared *Intern(std::vector<Shared *> &table, const Record &record) {
    for (Shared *s : table) {
        if (std::memcmp(&s->record, &record, sizeof record) == 0) {
            ++s->refs;
            return s;
        }
    }
    Shared *s = new (std::nothrow) Shared;
    if (!s) return nullptr;
    std::memcpy(&s->record, &record, sizeof record);
    s->refs = 1;
    table.push_back(s);
    return s;
}

template <class Shared>
void Drop(std::vector<Shared *> &table, Shared *s) {
    if (!s || --s->refs > 0) return;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == s) {
            table.erase(table.begin() + static_cast<long>(i));
            break;
        }
    }
    delete s;
}

}  // namespace

int InitFillOutlineDefaults() {
    ++g_useCount;
    return 1;
}

void ExitFillOutlineLibrary() {
    if (g_useCount > 0) --g_useCount;
}

int FillOutlineUseCount() { return g_useCount; }
int FillOutlineLateReleases() { return g_lateReleases; }

WFillHandle *WFillHandle::ConstructDefault(int, int) {
    FillRecord record;
    std::memset(&record, 0, sizeof record);
    record.type = 1;
    return ConstructFromRecord(nullptr, &record, 1, 0);
}

WFillHandle *WFillHandle::ConstructCopy(void *, const WFillHandle *other) {
    if (!other) return nullptr;
    WFillHandle *h = new (std::nothrow) WFillHandle(other->m_shared);
    if (!h) return nullptr;
    ++other->m_shared->refs;
    ++g_liveFills;
    return h;
}

WFillHandle *WFillHandle::ConstructFromRecord(void *, const FillRecord *record, int, int) {
    if (!record) return nullptr;
    FillShared *s = Intern(g_fills, *record);
    if (!s) return nullptr;
    WFillHandle *h = new (std::nothrow) WFillHandle(s);
    if (!h) {
        Drop(g_fills, s);
        return nullptr;
    }
    ++g_liveFills;
    return h;
}

int WFillHandle::IsSameAs(const WFillHandle *handle, const WFillHandle *other) {
    if (!handle || !other) return handle == other;
    return handle->m_shared == other->m_shared;
}

const FillRecord *WFillHandle::GetRecord(const WFillHandle *handle) {
    return handle ? &handle->m_shared->record : nullptr;
}

WFillHandle::~WFillHandle() {
    if (!g_useCount) ++g_lateReleases;
    Drop(g_fills, m_shared);
    --g_liveFills;
}

int WFillHandle::LiveHandles() { return g_liveFills; }
int WFillHandle::InternedCount() { return static_cast<int>(g_fills.size()); }

WOutlineHandle *WOutlineHandle::ConstructDefault(int, int) {
    OutlineRecord record;
    std::memset(&record, 0, sizeof record);
    record.flags = 2;
    record.width = 0;
    record.stretch = 100;
    record.dashCount = 1;
    return ConstructFromRecord(nullptr, &record);
}

WOutlineHandle *WOutlineHandle::ConstructCopy(void *, const WOutlineHandle *other) {
    if (!other) return nullptr;
    WOutlineHandle *h = new (std::nothrow) WOutlineHandle(other->m_shared);
    if (!h) return nullptr;
    ++other->m_shared->refs;
    ++g_liveOutlines;
    return h;
}

WOutlineHandle *WOutlineHandle::ConstructFromRecord(void *, const OutlineRecord *record) {
    if (!record) return nullptr;
    OutlineShared *s = Intern(g_outlines, *record);
    if (!s) return nullptr;
    WOutlineHandle *h = new (std::nothrow) WOutlineHandle(s);
    if (!h) {
        Drop(g_outlines, s);
        return nullptr;
    }
    ++g_liveOutlines;
    return h;
}

int WOutlineHandle::IsSameAs(const WOutlineHandle *handle, const WOutlineHandle *other) {
    if (!handle || !other) return handle == other;
    return handle->m_shared == other->m_shared;
}

const OutlineRecord *WOutlineHandle::GetRecord(const WOutlineHandle *handle) {
    return handle ? &handle->m_shared->record : nullptr;
}

WOutlineHandle::~WOutlineHandle() {
    if (!g_useCount) ++g_lateReleases;
    Drop(g_outlines, m_shared);
    --g_liveOutlines;
}

int WOutlineHandle::LiveHandles() { return g_liveOutlines; }
int WOutlineHandle::InternedCount() { return static_cast<int>(g_outlines.size()); }
