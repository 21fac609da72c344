/*
 * Ties region keys to the paint their regions are drawn with, and keeps those ties usable while
 * domains come and go and regions are highlighted. A selection registers with its store, borrows
 * the store's standard adapter and highlight rendition, and owns its domains and bindings. A
 * change of paint goes into a binding first; its overlay then rewrites the colour or, when there
 * is no overlay yet, the domains are asked to apply their class renditions. Highlighting moves a
 * binding's adapter and source into a saved pair, and a saved adapter that is not null marks the
 * region as highlighted.
 */
#include "app/seldomains.h"

#include <cstring>

#include "app/rendition.h"
#include "app/zrmapwrap.h"

/* ---- Adapters and the store ------------------------------------------------------ */

CRenditionAdapter::~CRenditionAdapter() = default;

int CRenditionAdapter::IsReady() { return 0; }

void CRenditionAdapter::Reset() {}

CStandardAdapter::~CStandardAdapter() = default;

int CStandardAdapter::GetSourceList() { return -1; }

RenditionDesc *CStandardAdapter::GetRendition(RenditionBase *source, int a, int b) {
    // There is no data row here, so the source gets a null value source, and the mask of -1 has
    // every bit set.
    return source != nullptr ? source->GetRendition(nullptr, a, b, -1) : nullptr;
}

int CStandardAdapter::SetRendition(RenditionBase *, int, int) { return 0; }

int CStandardAdapter::IsReady() { return 1; }

CRenditionStore::CRenditionStore()
    : m_renditions(20, true), m_adapters(1, true), m_selections(1, false), m_spare(1, true) {
    // GetStandardAdapter reads entry 0, so this must be the first adapter added.
    m_adapters.Add(new CStandardAdapter);
    m_spare.Add(nullptr);
}

CRenditionStore::~CRenditionStore() {
    // A selection that outlives its store must not reach back into it.
    for (int i = 0; i < m_selections.GetCount(); ++i)
        if (CSelectedDomains *s = m_selections.GetAt(i)) s->m_store = nullptr;
}

/* ---- Bindings ---------------------------------------------------------------------- */

CRegionBinding::CRegionBinding(const char *key, CRegistryDomain *owner)
    : CNamedItem(key),
      m_owner(owner),
      m_adapter(nullptr),
      m_source(nullptr),
      m_overlay(nullptr),
      m_regionIndex(0),
      m_savedAdapter(nullptr),
      m_savedSource(nullptr) {}

CRegionBinding::~CRegionBinding() = default;

CRegionBindingList::CRegionBindingList() : Base(1, true), m_boundCount(0) {}

// Members are destroyed before the base array, so without this call the key pool would go first
// while bindings still point into it.
CRegionBindingList::~CRegionBindingList() {
    // The bindings go before the pool that holds their keys.
    RemoveAll();
}

// An entry already in the map is left alone by emplace, so the lowest index wins as long as
// indexes are offered in rising order. Null entries are not indexed.
void CRegionBindingList::IndexAt(int i) {
    const CRegionBinding *b = GetAt(i);
    if (b != nullptr) m_first.emplace(KeyOwner{b->GetName(), b->m_owner}, i);
}

void CRegionBindingList::Reindex() {
    m_first.clear();
    for (int i = 0; i < GetCount(); ++i) IndexAt(i);
}

int CRegionBindingList::Add(CRegionBinding *binding) {
    int index = Base::Add(binding);
    if (index >= 0) IndexAt(index);
    return index;
}

// Inserting or removing before the end moves the later bindings: the index is made
// again (bindings are not taken out while a selection lives, so this is rare).
bool CRegionBindingList::InsertAt(int i, CRegionBinding *binding) {
    if (!Base::InsertAt(i, binding)) return false;
    // The count has already grown here. Inserting at 3 into three bindings gives a count of 4, and
    // 3 >= 3 means nothing moved, so one entry is indexed; inserting at 1 shifts later bindings
    // and needs the full rebuild.
    if (i >= GetCount() - 1)
        IndexAt(GetCount() - 1);
    else
        Reindex();
    return true;
}

void CRegionBindingList::RemoveAt(int i) {
    if (i < 0 || i >= GetCount()) return;
    Base::RemoveAt(i);
    Reindex();
}

void CRegionBindingList::RemoveAll() {
    Base::RemoveAll();
    m_first.clear();
}

// The index knows only the first binding of a key and owner. With matches at 2 and 7, a start of 0
// answers 2 from the index, while a start of 3 falls through to the scan and finds 7.
int CRegionBindingList::Find(const char *key, const CRegistryDomain *owner, int start) const {
    if (key == nullptr) return -1;
    auto it = m_first.find(KeyOwner{key, owner});
    if (it == m_first.end()) return -1;
    if (it->second >= start) return it->second;
    // Past the first binding of the key: the rest is searched as it lies.
    for (int i = start; i < GetCount(); ++i) {
        const CRegionBinding *b = GetAt(i);
        if (b != nullptr && b->m_owner == owner && std::strcmp(b->GetName(), key) == 0) return i;
    }
    return -1;
}

// The binding is given the pooled copy, so the caller's key need not outlive the call. If the
// append fails, the binding is deleted here because no list owns it.
int CRegionBindingList::Make(const char *key, CRegistryDomain *owner) {
    const char *copy = m_keys.Add(key);
    if (copy == nullptr) return -1;
    CRegionBinding *binding = new CRegionBinding(copy, owner);
    int index = Add(binding);
    if (index < 0) delete binding;
    return index;
}

/* ---- The selection ----------------------------------------------------------------- */

CSelectedDomains::CSelectedDomains(CRenditionStore *store)
    : m_store(store), m_domains(1, true), m_attached(0) {
    // Entry 0 stays null, which is why searches for a domain stop short of it and loops over the
    // whole list test for null.
    m_domains.Add(nullptr);
    if (m_store != nullptr) m_store->m_selections.Add(this);
}

CSelectedDomains::~CSelectedDomains() {
    // A store destroyed first has already set m_store to null, and then there is nothing to
    // unregister from.
    if (m_store != nullptr) m_store->m_selections.RemoveAt(m_store->m_selections.Find(this));
    m_domains.RemoveAll();
    m_bindings.RemoveAll();
}

// A 0 has two meanings for ownership: a domain that could not be appended is not held by the
// selection, but one whose class renditions failed is already in the owning list and must not be
// deleted by the caller.
int CSelectedDomains::AddDomain(CCatalogDomain *d) {
    if (d == nullptr) return 0;
    // A domain already selected is not taken twice (it would be deleted twice).
    if (m_domains.Find(d, 1) < 0 && m_domains.Add(d) < 0) return 0;
    return d->ApplyClassRenditions(m_bindings, nullptr) >= 0 ? 1 : 0;
}

int CSelectedDomains::RemoveDomain(CCatalogDomain *d) {
    if (d == nullptr) return 0;
    int at = -1;
    for (int i = m_domains.GetCount() - 1; i >= 1; --i)
        if (m_domains.GetAt(i) == d) {
            at = i;
            break;
        }
    if (at < 0) return 0;
    for (int i = 0; i < m_bindings.GetCount(); ++i) {
        CRegionBinding *b = m_bindings.GetAt(i);
        // Bindings hold no pointer to their domain, so they are matched by registry owner.
        if (b == nullptr || b->m_owner != d->m_owner) continue;
        // The count is of bindings that overlays bound; an unbound one was never in it.
        if (b->m_overlay != nullptr && m_bindings.m_boundCount > 0) --m_bindings.m_boundCount;
        // The binding stays in the list after d is deleted, so it must not keep the overlay.
        b->m_overlay = nullptr;
        if (b->m_savedAdapter != nullptr) {
            b->m_adapter = b->m_savedAdapter;
            b->m_source = b->m_savedSource;
            b->m_savedAdapter = nullptr;
            b->m_savedSource = nullptr;
        }
    }
    m_domains.RemoveAt(at);
    delete d;
    return 1;
}

// The flag belongs to the selection, not to a map or a domain: after the first call, later calls
// do nothing, even if a domain has been added since.
void CSelectedDomains::AttachAll(CZrMap &map) {
    if (m_attached) return;
    for (int i = 0; i < m_domains.GetCount(); ++i)
        if (CCatalogDomain *d = m_domains.GetAt(i)) d->AddToMap(map);
    m_attached = 1;
}

// The results are combined bit by bit, so one 0 makes the answer 0, yet the remaining domains
// still draw.
int CSelectedDomains::DrawAll(CZrMap &map) {
    if (map.m_overlayCount == 0) return 1;
    int result = 1;
    for (int i = 0; i < m_domains.GetCount(); ++i)
        if (CCatalogDomain *d = m_domains.GetAt(i)) result &= d->Draw(m_bindings, map);
    return result;
}

int CSelectedDomains::ApplyAll(CRenditionAdapter *adapter) {
    for (int i = 0; i < m_domains.GetCount(); ++i)
        if (CCatalogDomain *d = m_domains.GetAt(i)) d->ApplyClassRenditions(m_bindings, adapter);
    return 1;
}

// A binding that already exists keeps its overlay and region index; only a new one takes them from
// the descriptor.
int CSelectedDomains::AddBinding(const CPickRecord &descriptor, RenditionBase *source, int replace) {
    if (descriptor.m_key == nullptr) return 0;
    int index = m_bindings.Find(descriptor.m_key, descriptor.m_owner);
    if (index >= 0) {
        if (replace == 0) return 0;
    } else {
        index = m_bindings.Make(descriptor.m_key, descriptor.m_owner);
        CRegionBinding *b = m_bindings.GetAt(index);
        if (b == nullptr) return 0;
        b->m_overlay = descriptor.m_overlay;
        b->m_regionIndex = descriptor.m_regionIndex;
    }
    return SetBindingSource(index, source);
}

int CSelectedDomains::SetBindingSource(int index, RenditionBase *source) {
    CRegionBinding *b = m_bindings.GetAt(index);
    if (b == nullptr) return 0;
    CRenditionAdapter *adapter = m_store != nullptr ? m_store->GetStandardAdapter() : nullptr;
    if (b->m_savedAdapter != nullptr) {
        // Highlighted: the new pair shows when the highlight is taken off.
        b->m_savedAdapter = adapter;
        b->m_savedSource = source;
        return 1;
    }
    b->m_adapter = adapter;
    b->m_source = source;
    // A known overlay recolours just this region. Without one, every domain gets the chance to
    // bind the key.
    if (b->m_overlay != nullptr)
        b->m_overlay->SetClassRendition(m_bindings, *b);
    else
        ApplyAll(adapter);
    return 1;
}

// Domains sharing the owner given in only are all searched, and their hits are joined into one
// list. The result is null when no domain qualifies.
CPickList *CSelectedDomains::Pick(CZrMap &map, POINT point, CRegistryDomain *only) {
    CPickList *result = nullptr;
    for (int i = 0; i < m_domains.GetCount(); ++i) {
        CCatalogDomain *d = m_domains.GetAt(i);
        if (d == nullptr || !d->m_enabled || (only != nullptr && d->m_owner != only)) continue;
        result = JoinPickLists(result, d->Pick(map, m_bindings, point.x, point.y));
    }
    return result;
}

int CSelectedDomains::ToggleHighlight(const CPickRecord &descriptor) {
    if (descriptor.m_key == nullptr) return 0;
    CRenditionAdapter *adapter = m_store != nullptr ? m_store->GetStandardAdapter() : nullptr;
    RenditionBase *highlight = m_store != nullptr ? m_store->GetHighlightRendition() : nullptr;
    int index = m_bindings.Find(descriptor.m_key, descriptor.m_owner);
    if (index < 0) {
        index = m_bindings.Make(descriptor.m_key, descriptor.m_owner);
        CRegionBinding *made = m_bindings.GetAt(index);
        if (made == nullptr) return 0;
        made->m_overlay = descriptor.m_overlay;
        made->m_regionIndex = descriptor.m_regionIndex;
        // The swap below saves this adapter, and a null one would leave the new binding looking
        // unhighlighted.
        made->m_adapter = adapter;
    }
    CRegionBinding *b = m_bindings.GetAt(index);
    // For a source S, the first toggle saves S and shows the highlight, and the second puts S
    // back. A binding made by this call has no source, so its second toggle returns it to null.
    if (b->m_savedAdapter != nullptr) {
        b->m_adapter = b->m_savedAdapter;
        b->m_source = b->m_savedSource;
        b->m_savedAdapter = nullptr;
        b->m_savedSource = nullptr;
    } else {
        b->m_savedAdapter = b->m_adapter;
        b->m_savedSource = b->m_source;
        b->m_adapter = adapter;
        b->m_source = highlight;
    }
    if (b->m_overlay != nullptr) b->m_overlay->SetClassRendition(m_bindings, *b);
    return 1;
}

int CSelectedDomains::SetHighlightColour(COLORREF colour) {
    RenditionBase *highlight = m_store != nullptr ? m_store->GetHighlightRendition() : nullptr;
    // Highlighted bindings share this one leaf, so replacing its description changes their paint
    // without touching the bindings. The leaf deletes the old description and owns the new one.
    if (highlight != nullptr && highlight->m_kind == REND_LEAF) {
        RendColor c = RendColorOf(colour);
        highlight->SetDescription(new AreaRend(c, c, REND_STYLE_SOLID));
    }
    int recoloured = 0;
    for (int i = 0; i < m_bindings.GetCount(); ++i) {
        CRegionBinding *b = m_bindings.GetAt(i);
        // Only highlighted regions with an overlay have a colour to rewrite.
        if (b == nullptr || b->m_savedAdapter == nullptr || b->m_overlay == nullptr) continue;
        b->m_overlay->SetClassRendition(m_bindings, *b);
        ++recoloured;
    }
    return recoloured > 0 ? 1 : 0;
}
