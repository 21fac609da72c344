/* The domains a map document shows and the region bindings that colour its regions.
 *
 * A region binding ties a region key of one registry domain to a rendition source
 * (normally a legend range) through a rendition adapter; once an overlay that knows
 * the key binds it, the overlay writes the rendition into its colour table. The
 * document's rendition store holds the legend's sources (entry 0 the highlight) and
 * the adapters (entry 0 the standard one). */
#ifndef NORVA_APP_SELDOMAINS_H
#define NORVA_APP_SELDOMAINS_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/apparray.h"
#include "app/catalog.h"
#include "app/registry.h"
#include "app/strpool.h"

class CZrMap;
class RenditionBase;
class RenditionDesc;
class CSelectedDomains;

class CRenditionAdapter {
public:
    explicit CRenditionAdapter(char kind) : m_kind(kind), m_value(0) {}
    virtual ~CRenditionAdapter();
    /* Which source list the adapter reads, -1 for none. */
    virtual int GetSourceList() = 0;
    /* The rendition of a source for the arguments a and b, or null. */
    virtual RenditionDesc *GetRendition(RenditionBase *source, int a, int b) = 0;
    /* Gives a source a rendition; 0 when the adapter cannot. */
    virtual int SetRendition(RenditionBase *source, int a, int b) = 0;
    /* 1 when the adapter can answer GetRendition. */
    virtual int IsReady();
    virtual void Reset();

    char m_kind;
    int32_t m_value;
};

/* Asks the source itself (kind 'M'). */
class CStandardAdapter : public CRenditionAdapter {
public:
    CStandardAdapter() : CRenditionAdapter('M') {}
    ~CStandardAdapter() override;
    int GetSourceList() override;
    RenditionDesc *GetRendition(RenditionBase *source, int a, int b) override;
    int SetRendition(RenditionBase *source, int a, int b) override;
    int IsReady() override;
};

class CRenditionStore {
public:
    CRenditionStore();
    ~CRenditionStore();
    CRenditionStore(const CRenditionStore &) = delete;
    CRenditionStore &operator=(const CRenditionStore &) = delete;

    /* Entry 0 of each list, or null. */
    CRenditionAdapter *GetStandardAdapter() const { return m_adapters.GetAt(0); }
    RenditionBase *GetHighlightRendition() const { return m_renditions.GetAt(0); }

    CAppPtrArray<RenditionBase> m_renditions;     // owning; 0 is the highlight
    CAppPtrArray<CRenditionAdapter> m_adapters;   // owning; 0 is the standard adapter
    CAppPtrArray<CSelectedDomains> m_selections;  // not owning
    CAppPtrArray<RenditionBase> m_spare;          // owning, one null entry, unused
};

class CRegionBinding : public CNamedItem {
public:
    CRegionBinding(const char *key, CRegistryDomain *owner);
    ~CRegionBinding() override;
    bool IsHighlighted() const { return m_savedAdapter != nullptr; }

    CRegistryDomain *m_owner;
    CRenditionAdapter *m_adapter;
    RenditionBase *m_source;
    CCatalogOverlay *m_overlay;  // bound to, null when unbound
    int32_t m_regionIndex;
    CRenditionAdapter *m_savedAdapter;  // set while the region is highlighted
    RenditionBase *m_savedSource;
};

/* Owning; the keys of the bindings it makes live in its pool. The list keeps an
 * index by key and owner in step with every change made through it (the array's own
 * changes are not reachable from outside); a binding's key and owner therefore stay
 * as they were while it is in the list. */
class CRegionBindingList : private CAppPtrArray<CRegionBinding> {
    typedef CAppPtrArray<CRegionBinding> Base;

public:
    CRegionBindingList();
    ~CRegionBindingList();

    using Base::GetAt;
    using Base::GetCapacity;
    using Base::GetCount;
    using Base::Owns;
    using Base::Reserve;
    CRegionBinding *operator[](int i) const { return GetAt(i); }

    /* As the array's, keeping the index. */
    int Add(CRegionBinding *binding);
    bool InsertAt(int i, CRegionBinding *binding);
    void RemoveAt(int i);
    void RemoveAll();

    /* The first binding of that key (exact) and owner, from start on; -1 when none. */
    int Find(const char *key, const CRegistryDomain *owner, int start = 0) const;
    /* A new unbound binding with a pooled copy of key, appended; its index or -1. */
    int Make(const char *key, CRegistryDomain *owner);

    CStringPool m_keys;
    int32_t m_boundCount;  // bindings that overlays have bound

private:
    struct KeyOwner {
        std::string key;
        const CRegistryDomain *owner;
        bool operator==(const KeyOwner &o) const { return owner == o.owner && key == o.key; }
    };
    struct KeyOwnerHash {
        size_t operator()(const KeyOwner &k) const {
            return std::hash<std::string>()(k.key) ^ (std::hash<const void *>()(k.owner) * 31u);
        }
    };
    /* Indexes binding i unless an earlier one has its key and owner. */
    void IndexAt(int i);
    void Reindex();

    std::unordered_map<KeyOwner, int, KeyOwnerHash> m_first;  // key and owner: first index
};

class CSelectedDomains {
public:
    explicit CSelectedDomains(CRenditionStore *store);
    virtual ~CSelectedDomains();
    CSelectedDomains(const CSelectedDomains &) = delete;
    CSelectedDomains &operator=(const CSelectedDomains &) = delete;

    /* Takes d over and binds the existing bindings for it; 0 when one of its class
     * files cannot be opened (d stays selected). */
    int AddDomain(CCatalogDomain *d);
    /* Unbinds d's bindings (restoring highlighted ones) and deletes d; 0 when d is
     * not selected. */
    int RemoveDomain(CCatalogDomain *d);
    /* Adds every domain's overlays to the map, once per selection. */
    void AttachAll(CZrMap &map);
    /* 1 when every domain drew (or the map has no overlays). */
    int DrawAll(CZrMap &map);
    /* Lets every domain bind and colour from its class files; 1. */
    int ApplyAll(CRenditionAdapter *adapter);
    /* Makes or updates the binding for the descriptor's key and owner; 0 when it
     * existed and replace is 0. */
    int AddBinding(const CPickRecord &descriptor, RenditionBase *source, int replace);
    /* Gives binding i the standard adapter and the source; 1 (0 for a bad index). */
    int SetBindingSource(int index, RenditionBase *source);
    /* The features at a view point, from every enabled domain (only those of `only`
     * when it is given); the caller frees the list with DeletePickList. */
    CPickList *Pick(CZrMap &map, POINT point, CRegistryDomain *only);
    /* Puts the highlight on the region or takes it off; 1. */
    int ToggleHighlight(const CPickRecord &descriptor);
    /* New colour of the highlight; 1 when a highlighted region was recoloured. */
    int SetHighlightColour(COLORREF colour);

    int GetDomainCount() const { return m_domains.GetCount(); }
    CCatalogDomain *GetDomain(int i) const { return m_domains.GetAt(i); }

    CRegionBindingList m_bindings;
    CRenditionStore *m_store;
    CAppPtrArray<CCatalogDomain> m_domains;  // owning; entry 0 is always null
    int32_t m_attached;
};

#endif
