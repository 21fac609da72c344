/*
 * Reads the program's domains from a catalogue profile file and answers name-to-value lookups from
 * the dBASE tables those domains point to. A lookup goes through EnsureIndex, which compares the
 * wanted domain and index number with the single process-wide cache and reads the file on a
 * mismatch; the records are then searched by position or through a name map made on demand.
 * COverlayRegistry keeps the domain list, filled by Load or extended by FindDomain. The cache is
 * shared state without a lock, so calls from several threads must take turns.
 */
#include "app/registry.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.h"
#include "app/datatable.h"
#include "resources/resource.h"

namespace {

// Texts of the catalogue's list section, from the resource library.
const UINT kListSectionId = 62547;   // the list section's name
const UINT kCountKeyId = 61465;      // the count key
const UINT kDomainPrefixId = 61463;  // "Domain" of "Domain1", "Domain2", ...

const int kListValueSize = 80;      // list-section values: 79 characters
const int kSectionValueSize = 511;  // domain-section values: 510 characters
const int kMaxListedDomains = 32767;

// The table stores its numbers low byte first, whatever the machine's own order: bytes 0x61 0x01
// give 0x0161, or 353.
uint16_t Read16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct IndexRecord {
    const char *name;
    const char *value;
};

// The one index file held in memory. The texts of the load before the current one
// are kept as well, so a text handed out stays valid across one further load (a
// caller comparing a key from index 1 with the names of index 2 needs both).
struct IndexCache {
    CRegistryDomain *domain = nullptr;
    int index = 0;
    std::vector<IndexRecord> records;
    CStringPool *texts = nullptr;
    CStringPool *previous = nullptr;
    std::vector<IndexRecord> previousRecords;
    // Record of each name (case of A to Z folded), the first of equal names; made on
    // the first lookup after a load.
    std::unordered_map<std::string, size_t> folded;
    bool foldedMade = false;

    ~IndexCache() { Flush(); }
    void Flush() {
        domain = nullptr;
        index = 0;
        records.clear();
        previousRecords.clear();
        ForgetNames();
        delete texts;
        delete previous;
        texts = previous = nullptr;
    }
    // The map holds positions in records, so it must be dropped whenever records changes; a stale
    // one would answer the wrong record.
    void ForgetNames() {
        folded.clear();
        foldedMade = false;
    }
    const IndexRecord *Lookup(const char *key);
};

IndexCache &Cache() {
    static IndexCache cache;
    return cache;
}

char g_lastIndexError[400] = "";

void SetIndexError(const char *path, const char *what) {
    std::snprintf(g_lastIndexError, sizeof g_lastIndexError, "Index file %s is damaged: %s.", path, what);
    OutputDebugStringA(g_lastIndexError);
    OutputDebugStringA("\n");
}

// The case of A to Z is ignored, nothing else.
std::string FoldCase(const char *text) {
    std::string folded(text);
    for (char &c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Fills the name map once per load. emplace leaves an existing entry alone, so with records "Main"
// and "MAIN", both folded to "MAIN", the key "main" finds the first.
const IndexRecord *IndexCache::Lookup(const char *key) {
    if (!foldedMade) {
        folded.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) folded.emplace(FoldCase(records[i].name), i);
        foldedMade = true;
    }
    auto it = folded.find(FoldCase(key));
    return it != folded.end() ? &records[it->second] : nullptr;
}

// Fields are filled up with blanks on the right, which are not part of the text. A field of
// nothing but blanks has length 0.
int TrimmedLength(const unsigned char *text, int length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

}  // namespace

CNamedItem::~CNamedItem() = default;

CString AppCataloguePath() {
    // The whole directory: one cut short names another file, and the map then has no
    // domains at all.
    char dir[MAX_PATH] = "";
    // Without a configuration there is no catalogue: a bare file name would make
    // the profile calls read the Windows folder's file instead.
    if (CfgGetConfigDir(dir, sizeof dir) <= 0 || dir[0] == '\0') return CString();
    return CString(dir) + LoadStr(IDS_APP_SETTINGS_FILE);
}

/* ---- Registry domains and the index cache --------------------------------------- */

CRegistryDomain::~CRegistryDomain() {
    // A later domain could be created at this same address, and EnsureIndex would then take the
    // old records for its own. A cache held by another domain is left alone.
    if (Cache().domain == this) Cache().Flush();
}

const char *CRegistryDomain::GetLastIndexError() { return g_lastIndexError; }

void CRegistryDomain::FlushIndexCache() { Cache().Flush(); }

int CRegistryDomain::LoadIndexFile(int n) {
    // Cleared first, so 0 with an empty text means no catalogue, no entry or a file that could not
    // be opened. A cache hit in EnsureIndex leaves an older text standing.
    g_lastIndexError[0] = '\0';
    CString catalogue = AppCataloguePath();
    if (catalogue.IsEmpty()) return 0;
    char key[16];
    std::snprintf(key, sizeof key, "Index%d", n);
    char path[kSectionValueSize] = "";
    GetPrivateProfileStringA(GetName(), key, "", path, sizeof path, catalogue);
    if (path[0] == '\0') return 0;

    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    // The header is checked before any record is read; a table it does not describe
    // is refused and the cache keeps what it held.
    unsigned char head[INDEX_PREFIX_SIZE] = {};
    size_t got = fileSize >= 0 ? std::fread(head, 1, sizeof head, file) : 0;
    const int minimumHeader = INDEX_HEADER_SIZE + INDEX_DESCRIPTOR_SIZE;
    char why[160] = "";
    // Header offsets: record count at 4, header length at 8, record length at 10. The first field
    // descriptor starts at 32 and has its length at offset 16, so at byte 48.
    uint32_t declared = Read32(head + 4);
    int headerLength = Read16(head + 8);
    int recordLength = Read16(head + 10);
    int fieldLength = head[INDEX_HEADER_SIZE + 16];
    // The first failing test supplies the message, and the later ones rely on bytes the first has
    // found to be there. Once all pass, the record length is at least 2 and the header ends within
    // the file, which the division and the field pointers below depend on.
    if (got < static_cast<size_t>(minimumHeader)) {
        std::snprintf(why, sizeof why, "the file is too short for a table header (%ld bytes)", fileSize);
    } else if (head[INDEX_HEADER_SIZE] == 0x0D) {
        std::snprintf(why, sizeof why, "the table has no fields");
    } else if (headerLength < minimumHeader) {
        std::snprintf(why, sizeof why, "the header length %d is less than a header with one field (%d)",
                      headerLength, minimumHeader);
    } else if (headerLength > fileSize) {
        std::snprintf(why, sizeof why, "the header length %d is beyond the end of the file (%ld bytes)",
                      headerLength, fileSize);
    } else if (fieldLength == 0) {
        std::snprintf(why, sizeof why, "the first field has no length");
    } else if (recordLength < 1 + fieldLength) {
        std::snprintf(why, sizeof why, "the first field (%d bytes) does not fit the record length %d",
                      fieldLength, recordLength);
    }
    if (why[0] != '\0') {
        std::fclose(file);
        SetIndexError(path, why);
        return 0;
    }
    // The record count is a 32-bit number; only what the file can hold is taken
    // (a table shorter than its header says ends at the end of the file).
    uint32_t available = static_cast<uint32_t>((fileSize - headerLength) / recordLength);
    uint32_t wanted = declared < available ? declared : available;

    CStringPool *texts = new CStringPool;
    std::vector<IndexRecord> records;
    records.reserve(wanted);
    std::vector<unsigned char> record(static_cast<size_t>(recordLength));
    bool ok = std::fseek(file, headerLength, SEEK_SET) == 0;
    while (ok && records.size() < wanted &&
           std::fread(record.data(), 1, record.size(), file) == record.size()) {
        if (record[0] == INDEX_END_OF_TABLE) break;
        // Records with another status byte, such as deleted ones marked '*', are passed over and
        // get no position in the index.
        if (record[0] != INDEX_RECORD_VALID) continue;
        const unsigned char *name = record.data() + 1;
        // The value is everything after the first field, even if the table divides it further.
        // With a record length of 41 and a first field of 20, the name is bytes 1 to 20 and the
        // value bytes 21 to 40.
        const unsigned char *value = name + fieldLength;
        int valueLength = recordLength - 1 - fieldLength;
        IndexRecord r;
        r.name = texts->Add(reinterpret_cast<const char *>(name), TrimmedLength(name, fieldLength));
        r.value = texts->Add(reinterpret_cast<const char *>(value), TrimmedLength(value, valueLength));
        if (r.name == nullptr || r.value == nullptr) {
            ok = false;
            break;
        }
        records.push_back(r);
    }
    std::fclose(file);
    if (!ok) {
        delete texts;
        std::snprintf(g_lastIndexError, sizeof g_lastIndexError, "Index file %s could not be read.", path);
        OutputDebugStringA(g_lastIndexError);
        OutputDebugStringA("\n");
        return 0;
    }

    IndexCache &cache = Cache();
    // The pool of two loads ago is freed, the current one takes its place, then the new one moves
    // in. In another order a pool would leak or a text die one load too early.
    delete cache.previous;
    cache.previous = cache.texts;
    cache.previousRecords.swap(cache.records);
    cache.texts = texts;
    cache.records.swap(records);
    cache.ForgetNames();
    cache.domain = this;
    cache.index = n;
    return 1;
}

// There is one entry, so switching between index 1 and 2, or between domains, reads a file at each
// switch. A failure is not remembered: the next call tries the file again.
bool CRegistryDomain::EnsureIndex(int n) {
    const IndexCache &cache = Cache();
    if (cache.domain == this && cache.index == n) return true;
    return LoadIndexFile(n) == 1;
}

// key may itself be a text of the cache: if loading index n replaces the file it came from, its
// pool is still held as the previous one while the search runs.
const char *CRegistryDomain::LookupIndex(const char *key, int n) {
    if (!EnsureIndex(n) || key == nullptr) return nullptr;
    const IndexRecord *r = Cache().Lookup(key);
    return r != nullptr ? r->value : nullptr;
}

int CRegistryDomain::GetIndexCount(int n) {
    return EnsureIndex(n) ? static_cast<int>(Cache().records.size()) : 0;
}

const char *CRegistryDomain::GetIndexEntry(int n, int i, int what) {
    if (!EnsureIndex(n)) return nullptr;
    const std::vector<IndexRecord> &records = Cache().records;
    if (i < 1 || i > static_cast<int>(records.size())) return nullptr;
    if (what == 1) return records[i - 1].name;
    if (what == 2) return records[i - 1].value;
    return nullptr;
}

const char *CRegistryDomain::GetRowRegionKey(CDataTable *table, int row) {
    if (!EnsureIndex(1)) return "";
    const char *name = table != nullptr ? table->GetRegionName(row) : nullptr;
    if (name == nullptr) return nullptr;
    if (name[0] == '\0') return name;
    return LookupIndex(name, 1);
}

// The modes ask opposite questions: in mode 0 the answer 0 means that row 0 has a key, in mode 1
// that row 0 is the first without one.
int CRegistryDomain::FindTableRow(CDataTable *table, int mode) {
    if (!EnsureIndex(1) || table == nullptr) return -1;
    if (mode == 0) {
        const char *name = table->GetRegionName(0);
        if (name == nullptr || name[0] == '\0') return -1;
        const char *key = LookupIndex(name, 1);
        return key != nullptr && key[0] != '\0' ? 0 : -1;
    }
    if (mode == 1) {
        for (int row = 0; row < table->GetRowCount(); ++row) {
            const char *name = table->GetRegionName(row);
            if (name == nullptr || name[0] == '\0') return row;
            const char *key = LookupIndex(name, 1);
            if (key == nullptr || key[0] == '\0') return row;
        }
    }
    return -1;
}

/* ---- The registry ------------------------------------------------------------------ */

COverlayRegistry::COverlayRegistry() : m_domains(0, true) { m_cataloguePath[0] = '\0'; }

// Members are destroyed in reverse order of declaration, so the texts in m_names go before
// m_domains. A domain's destructor must therefore not read its name.
COverlayRegistry::~COverlayRegistry() = default;

int COverlayRegistry::Load() {
    CString catalogue = AppCataloguePath();
    std::snprintf(m_cataloguePath, sizeof m_cataloguePath, "%s", static_cast<const char *>(catalogue));
    if (catalogue.IsEmpty()) return 0;
    // The resource texts are copied: the resource ring is reused by later calls.
    CString section = LoadStr(kListSectionId);
    CString countKey = LoadStr(kCountKeyId);
    CString prefix = LoadStr(kDomainPrefixId);
    if (section.IsEmpty() || countKey.IsEmpty() || prefix.IsEmpty()) return 0;
    int count = static_cast<int>(GetPrivateProfileIntA(section, countKey, 0, catalogue));
    if (count <= 0) return 0;
    if (count > kMaxListedDomains) count = kMaxListedDomains;
    m_domains.Reserve(m_domains.GetCount() + count);
    int added = 0;
    for (int i = 1; i <= count; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "%s%d", static_cast<const char *>(prefix), i);
        char name[kListValueSize] = "";
        GetPrivateProfileStringA(section, key, "", name, sizeof name, catalogue);
        // A gap does not end the list: with a count of 3 and no second name, the first and third
        // are added and 2 is answered.
        if (name[0] == '\0') continue;
        // A domain keeps just the pointer to its name, so it needs the pooled text; the local
        // buffer is gone after this pass.
        const char *pooled = m_names.Add(name);
        CRegistryDomain *domain = pooled != nullptr ? new CRegistryDomain(pooled) : nullptr;
        if (domain == nullptr) break;
        if (m_domains.Add(domain) < 0) {
            delete domain;
            break;
        }
        ++added;
    }
    return added;
}

// Names are compared exactly, case included, unlike the index lookup. Load can list a name twice,
// and then the first one is found.
CRegistryDomain *COverlayRegistry::LookupDomain(const char *name) const {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < m_domains.GetCount(); ++i) {
        CRegistryDomain *d = m_domains.GetAt(i);
        if (d != nullptr && std::strcmp(d->GetName(), name) == 0) return d;
    }
    return nullptr;
}

// A domain made here is not written to the catalogue; without a section of its name there, its
// index calls find no file. A null name gives null.
CRegistryDomain *COverlayRegistry::FindDomain(const char *name) {
    if (name == nullptr) return nullptr;
    if (CRegistryDomain *d = LookupDomain(name)) return d;
    const char *pooled = m_names.Add(name);
    if (pooled == nullptr) return nullptr;
    CRegistryDomain *domain = new CRegistryDomain(pooled);
    if (m_domains.Add(domain) < 0) {
        delete domain;
        return nullptr;
    }
    return domain;
}

int COverlayRegistry::IndexOf(const CRegistryDomain *domain) const { return m_domains.Find(domain); }
