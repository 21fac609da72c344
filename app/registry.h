/* The overlay catalogue as the program knows it: the list of installed domains read
 * from the catalogue file (a profile file in the configuration directory), each
 * domain's name, and the domain's dBASE index files, of which one is held in a
 * process-wide cache at a time.
 *
 * Catalogue file sections: the list section (string 62547) with the count (key
 * string 61465) and "Domain1".. (prefix string 61463); one section per domain with
 * "ZrFiles", "ZrFile%d", "Index1" and "Index2". */
#ifndef NORVA_APP_REGISTRY_H
#define NORVA_APP_REGISTRY_H

#include <cstdint>

#include "app/apparray.h"
#include "classlib/classlib.h"
#include "app/strpool.h"

class CDataTable;

/* Base of region classes, region bindings and registry domains: a name the item
 * never frees (kept in a string pool or elsewhere). */
class CNamedItem {
public:
    explicit CNamedItem(const char *name = nullptr) : m_name(name) {}
    virtual ~CNamedItem();
    /* The name; a null name reads as the empty text. */
    const char *GetName() const { return m_name != nullptr ? m_name : ""; }

    const char *m_name;
};

/* Field layout of the index files as far as they are read. */
enum {
    INDEX_HEADER_SIZE = 32,
    INDEX_DESCRIPTOR_SIZE = 32,
    INDEX_PREFIX_SIZE = INDEX_HEADER_SIZE + 2 * INDEX_DESCRIPTOR_SIZE,  // read at once
    INDEX_RECORD_VALID = ' ',
    INDEX_END_OF_TABLE = 0x1A,
};

class CRegistryDomain : public CNamedItem {
public:
    explicit CRegistryDomain(const char *name) : CNamedItem(name) {}
    /* Empties the index cache when it holds this domain's file. */
    ~CRegistryDomain() override;

    /* Loads index file n (1 or 2) into the cache: 1 when loaded; 0 without an
     * entry, when the file cannot be opened or when its header does not describe a
     * readable table (GetLastIndexError tells which); the cache keeps what it held
     * unless 1 is answered. */
    int LoadIndexFile(int n);
    /* The value of the first record of index n whose name equals key ignoring the
     * case of A to Z, or null (also when the index cannot be loaded). The texts of
     * the cache stay valid only until another index file is loaded. */
    const char *LookupIndex(const char *key, int n);
    const char *LookupIndex1(const char *key) { return LookupIndex(key, 1); }
    /* Records of index n, 0 when it cannot be loaded. */
    int GetIndexCount(int n);
    /* Record i (1 .. count) of index n: its name (what 1) or value (what 2); null
     * otherwise. */
    const char *GetIndexEntry(int n, int i, int what);
    /* The index-1 value for the region name of a row: null when the name is not in
     * the index (or the row does not exist), the empty name itself when it is empty,
     * an empty text when index 1 cannot be loaded. */
    const char *GetRowRegionKey(CDataTable *table, int row);
    /* With index 1 loaded (else -1): mode 0 answers 0 when row 0 names a region with
     * a non-empty key, else -1; mode 1 the first row whose name is empty or has no
     * key, else -1; other modes -1. */
    int FindTableRow(CDataTable *table, int mode);

    /* Why the last index file was refused (empty after a successful load). */
    static const char *GetLastIndexError();
    /* Empties the process-wide index cache. */
    static void FlushIndexCache();

private:
    /* Makes (this, n) the cache's entry; false when it cannot be loaded. */
    bool EnsureIndex(int n);
};

class COverlayRegistry {
public:
    COverlayRegistry();
    ~COverlayRegistry();
    COverlayRegistry(const COverlayRegistry &) = delete;
    COverlayRegistry &operator=(const COverlayRegistry &) = delete;

    /* Appends the domains the catalogue lists (empty names skipped, names already
     * present not checked); answers the number appended. */
    int Load();
    /* The first domain of that exact name, else a new one appended; null only when
     * memory runs out. */
    CRegistryDomain *FindDomain(const char *name);
    /* The first domain of that exact name, or null; nothing is added. */
    CRegistryDomain *LookupDomain(const char *name) const;
    /* Position of a domain in the list, or -1. */
    int IndexOf(const CRegistryDomain *domain) const;
    int GetCount() const { return m_domains.GetCount(); }
    CRegistryDomain *GetAt(int i) const { return m_domains.GetAt(i); }

    CAppPtrArray<CRegistryDomain> m_domains;
    CStringPool m_names;
    char m_cataloguePath[MAX_PATH];
};

/* The catalogue file: the configuration directory (however long) and string 61461. */
CString AppCataloguePath();

/* The application's registry (the application object's member; a process-wide
 * fallback when the running program has no application object). */
COverlayRegistry &AppGetOverlayRegistry();

#endif
