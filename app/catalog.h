/* Catalogue items: a domain of the overlay catalogue and the overlay files it lists,
 * both answering the same operations (add to a map, remove from it, draw, pick and
 * colour the regions of a thematic map). A domain forwards each to its overlays.
 *
 * Each overlay keeps a region table: the regions it has met (through its class file
 * or picks), each with its key and the engine class the overlay gives that region
 * alone. A region's colour is written into the overlay's colour table for that
 * class. */
#ifndef NORVA_APP_CATALOG_H
#define NORVA_APP_CATALOG_H

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include "app/apparray.h"
#include "app/registry.h"
#include "app/strpool.h"
#include "app/zrmapwrap.h"

struct ZrOverlayRecord;
class CZrMap;
class CRegionBinding;
class CRegionBindingList;
class CRenditionAdapter;
class CCatalogOverlay;

/* One feature found by a pick, or the descriptor of a region. */
struct CPickRecord {
    const char *m_key;  // in the overlay's region table (or the caller's text)
    CRegistryDomain *m_owner;
    CCatalogOverlay *m_overlay;
    int32_t m_regionIndex;
};

/* Not owning: the caller frees the records with DeletePickList. */
typedef CAppPtrArray<CPickRecord> CPickList;
/* Deletes the list and its records (null allowed). */
void DeletePickList(CPickList *list);
/* Joins found (null allowed) to result: the first list found is the result, later
 * ones give it their records and are deleted. The joined list. */
CPickList *JoinPickLists(CPickList *result, CPickList *found);

enum {
    CATALOG_KIND_DOMAIN = 'D',
    CATALOG_KIND_OVERLAY = 'O',
};

/* Classification-system index 2 in bits 24 to 27 and bit 23: how the application
 * names an overlay's region classes to the engine's colour table. */
const int32_t CATALOG_CLASS_CODE = 0x02800000;
/* Half-width of the pick square, in the engine's normalised units. */
const double CATALOG_PICK_TOLERANCE = 0.00075;

class CCatalogItem {
public:
    CCatalogItem(char kind, CRegistryDomain *owner) : m_kind(kind), m_owner(owner), m_enabled(1) {}
    virtual ~CCatalogItem();
    virtual std::ostream &Dump(std::ostream &out) = 0;
    /* 1 when added / removed. */
    virtual int AddToMap(CZrMap &map);
    virtual int RemoveFromMap(CZrMap &map);
    /* 1 when the region key is known. */
    virtual int HasRegion(const char *key) = 0;
    /* Colours the binding's region. */
    virtual void SetClassRendition(CRegionBindingList &list, CRegionBinding &binding) = 0;
    /* 1 on success. */
    virtual int Draw(CRegionBindingList &list, CZrMap &map) = 0;
    /* Bindings made from the class files, or -1 when one cannot be opened. */
    virtual int ApplyClassRenditions(CRegionBindingList &list, CRenditionAdapter *adapter) = 0;
    /* The features near a view point; the caller owns the list (DeletePickList). */
    virtual CPickList *Pick(CZrMap &map, CRegionBindingList &list, int x, int y) = 0;

    char m_kind;
    CRegistryDomain *m_owner;
    int32_t m_enabled;  // 0 makes the selection's pick pass the item over
};

class CCatalogGroup : public CCatalogItem {
public:
    CCatalogGroup(char kind, CRegistryDomain *owner);
    ~CCatalogGroup() override;
    int AddToMap(CZrMap &map) override;
    int RemoveFromMap(CZrMap &map) override;
    int HasRegion(const char *key) override;
    void SetClassRendition(CRegionBindingList &list, CRegionBinding &binding) override;
    int Draw(CRegionBindingList &list, CZrMap &map) override;
    int ApplyClassRenditions(CRegionBindingList &list, CRenditionAdapter *adapter) override;
    CPickList *Pick(CZrMap &map, CRegionBindingList &list, int x, int y) override;

    CAppPtrArray<CCatalogItem> m_children;  // owning
};

/* A region of an overlay: its key (never freed by the item) and the number of the
 * engine class the overlay gives it. */
class CRegionClass : public CNamedItem {
public:
    explicit CRegionClass(const char *key, int32_t classNumber = 0)
        : CNamedItem(key), m_classNumber(classNumber) {}
    int32_t m_classNumber;
};

class CRegionTable {
public:
    CRegionTable();
    ~CRegionTable();
    CRegionTable(const CRegionTable &) = delete;
    CRegionTable &operator=(const CRegionTable &) = delete;

    /* The first index from start on whose key equals key (exact), or -1. */
    int Find(const char *key, int start = 0) const;
    /* Appends a region; with copy set the key is copied into the table's pool, else
     * the text itself is kept. The new index, or -1 when memory runs out. */
    int Append(const char *key, int32_t classNumber, bool copy);
    int GetCount() const { return m_regions.GetCount(); }
    CRegionClass *GetAt(int i) const { return m_regions.GetAt(i); }
    /* Makes room for `capacity` regions in all; false when memory runs out. */
    bool Reserve(int capacity) { return m_regions.Reserve(capacity); }

private:
    CAppPtrArray<CRegionClass> m_regions;  // owning; regions are only ever appended
    CStringPool m_keys;
    std::unordered_map<std::string, int> m_first;  // key: index of its first region
};

/* Many bindings made in a row (a whole theme): while one lives, each overlay looks at
 * its class file on disk once and takes what it read then for every binding made
 * meanwhile, and looks at each binding of a list once. Meanwhile bindings are only
 * added at the end of a list, none is unbound or taken out. Batches nest. */
class CBindingBatch {
public:
    CBindingBatch();
    ~CBindingBatch();
    CBindingBatch(const CBindingBatch &) = delete;
    CBindingBatch &operator=(const CBindingBatch &) = delete;

    /* A number of the batch open now (the outermost one), 0 when none is. */
    static unsigned Current();
};

/* An overlay's class file as last read, kept while the file stays as it was: for each
 * region key the first line that names it. The first line of the file gives the
 * separator; lines beginning with it, and lines without it, name no key. */
class CClassFile {
public:
    struct Line {
        int order;            // among the lines of the file
        int kind;             // first character of the class entry, 0 for none
        int32_t classNumber;  // read from the class entry, -1 when it names none
    };

    /* Reads the class file of the overlay file at overlayPath (its name followed by
     * "C") again, unless it was looked at in the batch open now or has the size and
     * time stamp it had when last read and was written well before that; false when
     * it cannot be opened (what was read before is forgotten). */
    bool Refresh(const char *overlayPath);
    /* The first line of a key, or null. */
    const Line *Find(const char *key) const;

private:
    unsigned m_batch = 0;  // the batch the file was last looked at in
    bool m_read = false;
    uint64_t m_size = 0;  // size and time of the last write, as read
    uint64_t m_written = 0;
    uint64_t m_readAt = 0;  // when it was read
    std::unordered_map<std::string, Line> m_lines;
};

class CCatalogOverlay : public CCatalogItem {
public:
    /* Reads the overlay file; a failed read leaves an overlay that draws, adds and
     * picks nothing. */
    CCatalogOverlay(CRegistryDomain *owner, const char *path);
    /* Closes the engine overlay (the engine keeps one that is still on a map). */
    ~CCatalogOverlay() override;

    std::ostream &Dump(std::ostream &out) override;
    int AddToMap(CZrMap &map) override;
    int RemoveFromMap(CZrMap &map) override;
    int HasRegion(const char *key) override;
    void SetClassRendition(CRegionBindingList &list, CRegionBinding &binding) override;
    int Draw(CRegionBindingList &list, CZrMap &map) override;
    int ApplyClassRenditions(CRegionBindingList &list, CRenditionAdapter *adapter) override;
    CPickList *Pick(CZrMap &map, CRegionBindingList &list, int x, int y) override;

    const char *GetPath() const { return m_path != nullptr ? m_path : ""; }
    ZrOverlayRecord *GetEngineOverlay() const { return m_overlay; }

    CZrEngineUse m_engineUse;
    ZrOverlayRecord *m_overlay;
    char *m_path;
    CRegionBindingList *m_colouringList;  // the one list allowed to colour this overlay
    CRegionTable m_regions;

private:
    CClassFile m_classFile;
    // In a batch, the bindings of a list before `count` have been looked at: none of
    // them is one the class file can bind any more.
    struct {
        unsigned batch;
        const CRegionBindingList *list;
        int count;
    } m_scanned = {0, nullptr, 0};

    /* Writes the rendition of the binding's source into the colour table for the
     * region's class and the kind letter. */
    void WriteRegionColour(CRegionBinding &binding, int regionIndex, int kindLetter);
};

class CCatalogDomain : public CCatalogGroup {
public:
    /* Makes one overlay per "ZrFile%d" entry of the owner's catalogue section. */
    explicit CCatalogDomain(CRegistryDomain *owner);
    ~CCatalogDomain() override;
    std::ostream &Dump(std::ostream &out) override;

    CCatalogOverlay *GetOverlay(int i) const { return static_cast<CCatalogOverlay *>(m_children.GetAt(i)); }
    /* The projection type of the first overlay that was read, or -1 without one. */
    int32_t Projection() const;
};

#endif
